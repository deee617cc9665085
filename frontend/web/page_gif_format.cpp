// The GIF recording in the page, which has no giflib: capture/gif_recording.h's
// gif_format is met here, and the recorder's frames
// are encoded by the page's GIF encoder (gifenc, from the npm registry,
// loaded by the page when a recording is asked for) and written through the
// output file module like every other file. That encoder writes only whole
// frames, so each frame is the whole screen as it is after the step: what a
// viewer shows is the same as the desktop's recording, frame for frame and
// delay for delay, in more bytes.
#include <emscripten.h>

#include <cstdio>
#include <vector>

#include "capture/gif_recording.h"
#include "screen/palette.h"

namespace torvan {
namespace {

// The encoder's bytes for one frame (the first with the screen's
// description, the palette and the loop), or for the end, copied to `out`;
// their count, -1 when the page has no encoder, or more than `room` when
// they do not fit.
EM_JS(int, page_gif_bytes, (const std::uint8_t* raster, const std::uint8_t* palette, int delay_cs, int first, int last, std::uint8_t* out, int room), {
  const GIFEncoder = Module['torvanGifEncoder'];
  if (!GIFEncoder) return -1;
  if (first) Module['torvanGif'] = GIFEncoder({auto: false});
  const gif = Module['torvanGif'];
  if (!gif) return -1;
  if (last) {
    gif.finish();
  } else {
    const colours = [];
    for (let i = 0; i < 16; ++i) colours.push([HEAPU8[palette + i * 3], HEAPU8[palette + i * 3 + 1], HEAPU8[palette + i * 3 + 2]]);
    if (first) gif.writeHeader();
    gif.writeFrame(HEAPU8.subarray(raster, raster + 640 * 480), 640, 480,
                   {palette: first ? colours : null, first: !!first, repeat: 0, delay: delay_cs * 10});
  }
  const bytes = gif.bytesView();
  if (bytes.length <= room) HEAPU8.set(bytes, out);
  gif.reset();
  if (last) Module['torvanGif'] = null;
  return bytes.length;
});

class PageGifFormat final : public FrameFormat {
 public:
  int ticks_per_second() const override { return gif_limits.ticks_per_second; }
  int shortest_delay() const override { return gif_limits.shortest_delay; }
  int longest_delay() const override { return gif_limits.longest_delay; }

  bool begin(OutputFile& file, std::string& why) override {
    stream_ = file.stream();
    first_ = true;
    for (int i = 0; i < 16; ++i) {
      palette_[i * 3] = vga_palette[i].r;
      palette_[i * 3 + 1] = vga_palette[i].g;
      palette_[i * 3 + 2] = vga_palette[i].b;
    }
    if (EM_ASM_INT({ return Module['torvanGifEncoder'] ? 1 : 0; }) == 0) {
      why = "the page's GIF encoder is not loaded";
      return false;
    }
    return true;
  }

  bool put_frame(const Raster& screen, const FrameArea&, int delay, std::string& why) override {
    const int size = page_gif_bytes(screen.data(), palette_, delay, first_ ? 1 : 0, 0, bytes_.data(), room);
    first_ = false;
    return put(size, why);
  }

  bool end(std::string& why) override {
    return put(page_gif_bytes(nullptr, palette_, 0, 0, 1, bytes_.data(), room), why);
  }

  void drop() override { EM_ASM({ Module['torvanGif'] = null; }); }

 private:
  // A frame of 640 x 480 indices takes at most 12 bits an index in LZW.
  static constexpr int room = 640 * 480 * 2;

  bool put(int size, std::string& why) {
    if (size < 0 || size > room) {
      why = "the page's GIF encoder failed";
      return false;
    }
    if (std::fwrite(bytes_.data(), 1, static_cast<std::size_t>(size), stream_) != static_cast<std::size_t>(size)) {
      why = "the page's memory is full";
      return false;
    }
    return true;
  }

  std::FILE* stream_ = nullptr;
  bool first_ = true;
  std::uint8_t palette_[48] = {};
  // The bytes of one frame, made once, so that a frame allocates nothing here.
  std::vector<std::uint8_t> bytes_ = std::vector<std::uint8_t>(room);
};

}  // namespace

std::unique_ptr<FrameFormat> gif_format() { return std::make_unique<PageGifFormat>(); }

}  // namespace torvan
