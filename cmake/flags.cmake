# The compiler flags of every build of TORVAN: the program with its tests,
# and the fuzz targets (fuzz/CMakeLists.txt), so that what is fuzzed is
# compiled as what is shipped.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

option(TORVAN_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

# Every stored real is computed in the x87 extended format and rounded once at
# the store; contraction into fused multiply-adds would change the last bit.
add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math)
if(TORVAN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
