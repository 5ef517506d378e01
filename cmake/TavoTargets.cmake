# One place for warnings, determinism flags and sanitizers, and the helpers
# that turn a folder of module pairs into a library, a test or a benchmark.

function(tavo_settings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wformat=2 -Wno-missing-field-initializers
    # Every build gives the same numbers: no contraction into fused multiply-add.
    -ffp-contract=off -fno-fast-math)
  if(TAVO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # Every test executable carries its own copy of the game library's debug
  # information: compressed, and for the sanitizer builds line tables only,
  # a build fits in a few gigabytes instead of tens.
  target_compile_options(${target} PRIVATE -gz)
  target_link_options(${target} PRIVATE -gz)
  if(TAVO_DEBUG_LINES)
    target_compile_options(${target} PRIVATE -g1)
  endif()
  if(TAVO_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=${TAVO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(${target} PRIVATE -fsanitize=${TAVO_SANITIZE})
    target_compile_definitions(${target} PRIVATE TAVO_SANITIZED=1)
    # The undefined-behaviour checks' records are data with pointers in
    # them: a position-independent executable carries a relocation for
    # each, a third of every sanitized test program. (ThreadSanitizer's
    # memory map wants position-independent programs.)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" AND TAVO_SANITIZE MATCHES "undefined")
      target_link_options(${target} PRIVATE -no-pie)
    endif()
  endif()
  if(TAVO_FUZZ)
    # Coverage feedback from the libraries too, not only from the fuzz target.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

# tavo_library(NAME DIRS dir... [DEPS lib...])
# A static library of every .cpp in the given folders (recursively).
function(tavo_library name)
  cmake_parse_arguments(A "" "" "DIRS;DEPS" ${ARGN})
  set(srcs)
  foreach(d ${A_DIRS})
    file(GLOB_RECURSE s CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.c)
    list(APPEND srcs ${s})
  endforeach()
  if(NOT srcs)
    # An area whose modules are still to come: keep the target so others can link it.
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${srcs})
  tavo_settings(${name})
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
endfunction()

# tavo_tests(AREA DIR LIBS lib...)
# Each <name>_test.cpp in DIR becomes the executable <area>_<name>_test.
# A line "// ctest-labels: a;b" in a test source labels its tests (CI selects
# "threads" for the ThreadSanitizer run). A line "// ctest-cost: N" gives its
# tests the cost N, so that ctest starts the long ones first even in a fresh
# build that has no timings of its own yet.
function(tavo_tests area)
  cmake_parse_arguments(A "" "DIR" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${A_DIR}/*_test.cpp)
  foreach(src ${srcs})
    get_filename_component(stem ${src} NAME_WE)
    set(exe ${area}_${stem})
    add_executable(${exe} ${src})
    tavo_settings(${exe})
    target_link_libraries(${exe} PRIVATE ${A_LIBS} tavo_testsupport GTest::gtest GTest::gmock)
    file(STRINGS ${src} lbl REGEX "^// ctest-labels:")
    # Discovered tests take one label, so extra labels are joined to the
    # area's with '-': "ctest -L threads" and "ctest -L host" both select
    # "host-threads" (ctest matches labels by regular expression).
    set(labels ${area})
    if(lbl)
      string(REGEX REPLACE "^// ctest-labels:[ ]*" "" lbl "${lbl}")
      string(REGEX REPLACE "[ ;,]+" "-" lbl "${lbl}")
      set(labels "${area}-${lbl}")
    endif()
    file(STRINGS ${src} cost REGEX "^// ctest-cost:")
    set(cost_property)
    if(cost)
      string(REGEX REPLACE "^// ctest-cost:[ ]*([0-9]+).*" "\\1" cost "${cost}")
      set(cost_property COST ${cost})
    endif()
    gtest_discover_tests(${exe}
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      PROPERTIES LABELS "${labels}" ENVIRONMENT "TAVO2000_BUILD=${CMAKE_BINARY_DIR}" ${cost_property})
  endforeach()
endfunction()

# tavo_benchmarks(DIR LIBS lib...): each <name>_bench.cpp becomes bench_<name>.
function(tavo_benchmarks)
  cmake_parse_arguments(A "" "DIR" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${A_DIR}/*_bench.cpp)
  foreach(src ${srcs})
    get_filename_component(stem ${src} NAME_WE)
    string(REGEX REPLACE "_bench$" "" stem ${stem})
    add_executable(bench_${stem} ${src})
    tavo_settings(bench_${stem})
    target_link_libraries(bench_${stem} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
    set_target_properties(bench_${stem} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  endforeach()
endfunction()

# tavo_fuzzers(DIR LIBS lib...): each <name>_fuzz.cpp becomes fuzz_<name> (libFuzzer).
function(tavo_fuzzers)
  cmake_parse_arguments(A "" "DIR" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${A_DIR}/*_fuzz.cpp)
  foreach(src ${srcs})
    get_filename_component(stem ${src} NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" stem ${stem})
    add_executable(fuzz_${stem} ${src})
    tavo_settings(fuzz_${stem})
    target_compile_options(fuzz_${stem} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${stem} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${stem} PRIVATE ${A_LIBS})
    set_target_properties(fuzz_${stem} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endforeach()
endfunction()
