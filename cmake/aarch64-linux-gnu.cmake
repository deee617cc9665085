# Cross-building for 64-bit ARM Linux with Debian's cross compiler; the tests
# run under user-mode emulation. The arm64 libraries come from Debian's arm64
# packages (dpkg --add-architecture arm64), installed beside the native ones.
# The emulator takes the dynamic loader from the cross compiler's C library
# (-L); the C library itself must be the same one, or starting a thread walks
# a list laid out by another version and hangs: so the libraries are looked
# up there first too (-E), not in the arm64 package's newer C library.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib)
