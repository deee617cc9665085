# Cross-building for 64-bit Windows with Debian's MinGW-w64 compiler, the
# POSIX threading variant (std::thread needs it). Its long double is the x87
# extended format, as on x86-64 Linux. zlib is Debian's libz-mingw-w64-dev;
# libpng, giflib and SDL2 are built from Debian's sources by
# scripts/windows.sh into TORVAN_WINDOWS_PREFIX. Everything, the C++ run
# time among it, is linked statically, so the program is one file.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
if(DEFINED ENV{TORVAN_WINDOWS_PREFIX})
  set(TORVAN_WINDOWS_PREFIX "$ENV{TORVAN_WINDOWS_PREFIX}" CACHE PATH "The Windows libraries built from source")
endif()
# SDL2 is found through its pkg-config file, and only there.
set(ENV{PKG_CONFIG_LIBDIR} "${TORVAN_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(CMAKE_FIND_ROOT_PATH ${TORVAN_WINDOWS_PREFIX} /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static libraries only: no DLL to ship beside the program.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
# Debian's zlib for MinGW has an import library that also ends in .a.
set(ZLIB_LIBRARY /usr/x86_64-w64-mingw32/lib/libz.a CACHE FILEPATH "zlib, linked statically")
