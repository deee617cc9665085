// The GIF recording: an animated GIF (89a, looping) whose palette is the
// screen's 16 colours, so every frame is the raster's own indices; each
// frame after the first is drawn over the one before it.
#include "capture/gif_recording.h"

#include <gif_lib.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "screen/palette.h"

namespace torvan {
namespace {

// Turns screen rasters into a GIF by handing giflib a write callback instead of a file, so all
// bytes go through write_bytes to the stream that begin borrows from the OutputFile. begin must
// succeed before put_frame or end, which use gif_ unchecked; put_frame then adds one rectangle at
// a time. The first failed write leaves its errno in write_error_, which the error messages prefer
// to giflib's own. After a failure in begin or put_frame the encoder stays open until drop or the
// destructor closes it.
class GifFormat final : public FrameFormat {
 public:
  ~GifFormat() override { drop(); }

  int ticks_per_second() const override { return gif_limits.ticks_per_second; }
  int shortest_delay() const override { return gif_limits.shortest_delay; }
  int longest_delay() const override { return gif_limits.longest_delay; }

  bool begin(OutputFile& file, std::string& why) override {
    stream_ = file.stream();
    write_error_ = 0;
    int error = 0;
    gif_ = EGifOpen(this, write_bytes, &error);
    if (gif_ == nullptr) {
      why = GifErrorString(error);
      return false;
    }
    GifColorType colours[16];
    for (std::size_t i = 0; i < 16; ++i) colours[i] = {vga_palette[i].r, vga_palette[i].g, vga_palette[i].b};
    ColorMapObject* map = GifMakeMapObject(16, colours);
    // The version comes first because giflib writes the file's header together with the screen
    // description.
    EGifSetGifVersion(gif_, true);
    const bool described = map != nullptr && EGifPutScreenDesc(gif_, screen_width, screen_height, 8, 0, map) == GIF_OK;
    // giflib keeps its own copy of the map, so this one is freed whether or not the description
    // was written.
    GifFreeMapObject(map);
    if (!described) return failed(why);

    // Played over and over, as shared animations are.
    static const char application[] = "NETSCAPE2.0";
    static const std::uint8_t forever[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 11, application) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 3, forever) == GIF_ERROR || EGifPutExtensionTrailer(gif_) == GIF_ERROR) {
      return failed(why);
    }
    return true;
  }

  bool put_frame(const Raster& screen, const FrameArea& area, int delay, std::string& why) override {
    // The picture before stays in place, so an area need only cover what changed. The delay is in
    // hundredths of a second: 2 shows the frame for 20 ms.
    const GraphicsControlBlock control{DISPOSE_DO_NOT, false, delay, NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    // The control block applies to the image that follows it, hence this order; the null map makes
    // that image use the global palette.
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_ERROR ||
        EGifPutImageDesc(gif_, area.left, area.top, area.width, area.height, false, nullptr) == GIF_ERROR) {
      return failed(why);
    }
    for (int y = area.top; y < area.top + area.height; ++y) {
      // The encoder masks the line it is given in place, so it gets a copy.
      const std::uint8_t* row = screen.data() + static_cast<std::size_t>(y) * screen_width + area.left;
      std::memcpy(line_.data(), row, static_cast<std::size_t>(area.width));
      if (EGifPutLine(gif_, line_.data(), area.width) == GIF_ERROR) return failed(why);
    }
    return true;
  }

  bool end(std::string& why) override {
    int error = 0;
    const int closed = EGifCloseFile(gif_, &error);
    // Cleared even on failure, since drop would otherwise close the encoder a second time.
    gif_ = nullptr;
    if (closed == GIF_ERROR || write_error_ != 0) {
      why = write_error_ != 0 ? std::strerror(write_error_) : GifErrorString(error);
      return false;
    }
    return true;
  }

  // Closing still writes the GIF's last byte through write_bytes, so an open encoder has to be
  // dropped while the stream is open.
  void drop() override {
    if (gif_ != nullptr) EGifCloseFile(gif_, nullptr);
    gif_ = nullptr;
  }

 private:
  static int write_bytes(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* self = static_cast<GifFormat*>(gif->UserData);
    const std::size_t wanted = static_cast<std::size_t>(count);
    const std::size_t written = std::fwrite(bytes, 1, wanted, self->stream_);
    // A short write may leave errno at 0, which would read as no error, so EIO stands in.
    if (written != wanted && self->write_error_ == 0) self->write_error_ = errno != 0 ? errno : EIO;
    return static_cast<int>(written);
  }

  bool failed(std::string& why) {
    why = write_error_ != 0 ? std::strerror(write_error_) : GifErrorString(gif_->Error);
    return false;
  }

  GifFileType* gif_ = nullptr;
  std::FILE* stream_ = nullptr;
  int write_error_ = 0;  // errno of the first write that failed
  // One row's scratch copy; an area can be at most screen_width wide.
  std::array<GifPixelType, screen_width> line_{};
};

}  // namespace

std::unique_ptr<FrameFormat> gif_format() { return std::make_unique<GifFormat>(); }

}  // namespace torvan
