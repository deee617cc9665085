# The fuzz targets and the library each needs, for both builds of them:
# `libfuzzer`, linked with clang's libFuzzer (fuzz/CMakeLists.txt), and
# `replay`, in the main build, where libFuzzer is absent: each a plain
# program with a small main (replay_main.cpp) that runs it once on every
# input of its seed corpus, as the test fuzz_corpus_TARGET.
set(TORVAN_FUZZ_TARGETS numeric_line line_editor picture font keys options program sweep_description run_deflate)

function(torvan_fuzz_targets kind)
  set(here ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  # The tests' scripted device stands in for the window, as in the unit tests.
  add_library(torvan_scripted_device STATIC ${here}/../tests/support/scripted_device.cpp)
  target_link_libraries(torvan_scripted_device PUBLIC torvan_keyboard torvan_screen torvan_base)
  set(library_numeric_line torvan_console torvan_scripted_device)
  set(library_line_editor torvan_console)
  set(library_picture torvan_base)
  set(library_font torvan_screen)
  set(library_keys torvan_keyboard)
  set(library_options torvan_app)
  set(library_program torvan_run torvan_scripted_device)
  set(library_sweep_description torvan_sweep)
  set(library_run_deflate torvan_capture ZLIB::ZLIB)
  if(kind STREQUAL replay)
    add_library(torvan_fuzz_replay_main STATIC ${here}/replay_main.cpp)
  endif()
  foreach(target ${TORVAN_FUZZ_TARGETS})
    add_executable(${target}_fuzz ${here}/${target}_fuzz.cpp)
    target_link_libraries(${target}_fuzz PRIVATE ${library_${target}})
    if(kind STREQUAL libfuzzer)
      target_link_options(${target}_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
    else()
      target_link_libraries(${target}_fuzz PRIVATE torvan_fuzz_replay_main)
      set_target_properties(${target}_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
      add_test(NAME fuzz_corpus_${target} COMMAND ${target}_fuzz ${here}/corpus/${target})
      set_tests_properties(fuzz_corpus_${target} PROPERTIES LABELS fuzz_corpus TIMEOUT 120)
    endif()
  endforeach()
endfunction()
