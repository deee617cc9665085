# The browser's build, configured through emcmake with Debian's emscripten.
# It uses none of emscripten's downloadable ports: its system libraries come
# prebuilt with the package, so the build works offline. The page needs no
# SDL, libpng or zlib; the console font is decompressed here and handed to the
# page as its data file.
set(TORVAN_WINDOW OFF CACHE BOOL "" FORCE)
set(TORVAN_BENCHMARKS OFF CACHE BOOL "" FORCE)

# WebAssembly's 128-bit vectors, which every browser of the last years runs:
# the step's and the frame's kernels use them (star_kernels_wasm.cpp,
# frame_wasm.cpp).
add_compile_options(-msimd128)
add_link_options(-msimd128)

# The program ends through exceptions (ProgramExit, FatalError).
add_compile_options(-fexceptions)
add_link_options(-fexceptions -sALLOW_MEMORY_GROWTH=1)

# The link step runs emscripten's JavaScript tools, which look for Debian's
# acorn there.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)

set(TORVAN_FONT_SOURCE /usr/share/consolefonts/default8x16.psf.gz CACHE FILEPATH "The gzip-compressed console font")
set(TORVAN_PAGE_DIR ${CMAKE_BINARY_DIR}/page)
set(TORVAN_PLAIN_FONT ${CMAKE_BINARY_DIR}/default8x16.psf)
find_program(TORVAN_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${TORVAN_PLAIN_FONT}
  COMMAND ${TORVAN_GZIP} -dc ${TORVAN_FONT_SOURCE} > ${TORVAN_PLAIN_FONT}
  DEPENDS ${TORVAN_FONT_SOURCE}
  COMMENT "Decompressing the console font for the page")
add_custom_target(torvan_plain_font DEPENDS ${TORVAN_PLAIN_FONT})

# long double is a 128-bit quad here: every real is the software extended
# format, which base/arithmetic.h chooses by itself; said here for the reader.
add_compile_definitions(TORVAN_SOFT_EXTENDED)

# The deflate of the page's PNG files: Debian's node-pako, a port of zlib's
# deflate that writes the same bytes, served beside the page.
find_file(TORVAN_PAKO_DEFLATE pako_deflate.min.js PATHS /usr/share/nodejs/pako/dist NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
# The GIF encoder of the page's recordings, from the npm registry, pinned by
# frontend/web/package-lock.json (scripts/web_setup.sh installs it).
find_file(TORVAN_GIFENC gifenc.esm.js PATHS ${PROJECT_SOURCE_DIR}/frontend/web/node_modules/gifenc/dist
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
