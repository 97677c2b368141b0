# The release's static program, built against musl by cmake/musl.cmake (in
# BUILD/musl, an external project of this source tree with the release's
# settings, since one build has one compiler) beside the test build's own, for
# the end-to-end tests to run too (the test end_to_end_tests_musl), with
# musl's descriptions of failures from its error_texts; it is also the static
# program of the tests of start-up (FILELEN_STATIC_PROGRAM). Included by
# CMakeLists.txt, it sets FILELEN_MUSL_PROGRAM and FILELEN_MUSL_ERROR_TEXTS,
# or FILELEN_MUSL_WHY_NOT where this machine cannot build it (no musl-dev for
# the architecture, say: Debian 12 has none for riscv64). Run as a script
# (cmake -DREASON=... -P), it says in GoogleTest's words that the tests of
# that program are skipped, and why.
if(CMAKE_SCRIPT_MODE_FILE)
  message("end_to_end_tests_musl: Skipped\n${REASON}\n[  SKIPPED ] end_to_end_tests_musl")
  return()
endif()

option(FILELEN_TEST_MUSL "Build the static program against musl too, and run the end-to-end tests on it" ON)
set(FILELEN_MUSL_PROGRAM "")
set(FILELEN_MUSL_WHY_NOT "")
if(NOT FILELEN_TEST_MUSL)
  return()
endif()
if(NOT target_FOUND)
  set(FILELEN_MUSL_WHY_NOT "the build's target ${target_triplet} is not in packaging/architectures")
  return()
endif()
# What this machine lacks, in cmake/musl.cmake's words.
execute_process(COMMAND ${CMAKE_COMMAND} -DFILELEN_ARCH=${target_debian} -P ${CMAKE_SOURCE_DIR}/cmake/musl.cmake
                RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE why)
if(failed)
  string(REGEX MATCH "cmake/musl.cmake: [^\n]*(\n  [^\n]+)*" why "${why}")
  string(REGEX REPLACE "\n +" " " why "${why}")
  set(FILELEN_MUSL_WHY_NOT "no musl program for ${target_debian} (${why})")
  message(STATUS "The end-to-end tests skip the static program: ${FILELEN_MUSL_WHY_NOT}")
  return()
endif()

# Configured with the release's settings alone: flags for the system's
# compiler and C library in the environment (a distribution's CXXFLAGS, say)
# are not the release's, nor meant for clang and musl.
include(ExternalProject)
set(dir ${CMAKE_BINARY_DIR}/musl)
ExternalProject_Add(
  filelen_musl
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${dir}
  PREFIX ${CMAKE_BINARY_DIR}/musl-project
  CONFIGURE_COMMAND
    ${CMAKE_COMMAND} -E env --unset=CFLAGS --unset=CXXFLAGS --unset=CPPFLAGS --unset=LDFLAGS
    ${CMAKE_COMMAND} -S <SOURCE_DIR> -B <BINARY_DIR> -G ${CMAKE_GENERATOR}
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/musl.cmake -DFILELEN_ARCH=${target_debian}
    -DCMAKE_BUILD_TYPE=Release -DFILELEN_STATIC=ON -DFILELEN_TESTS=OFF -DFILELEN_ERROR_TEXTS=ON
    -DCMAKE_COMPILE_WARNING_AS_ERROR=${CMAKE_COMPILE_WARNING_AS_ERROR}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${dir} --target filelen error_texts
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${dir}/filelen ${dir}/error_texts
  INSTALL_COMMAND "")
add_dependencies(test_support filelen_musl)
set(FILELEN_MUSL_PROGRAM ${dir}/filelen)
set(FILELEN_MUSL_ERROR_TEXTS ${dir}/error_texts)
target_compile_definitions(test_support PRIVATE FILELEN_STATIC_PROGRAM="${FILELEN_MUSL_PROGRAM}")
