# What the Windows program adds to the build, included once from
# CMakeLists.txt after the program and its tests are defined: its resources
# and header, its installation in a folder to unpack anywhere, its .zip, and
# the tests that only Windows (or Wine) has: the PE file, the console and the
# calls in Wine's relay trace.

# Resources: the manifest (long paths, the Windows versions it knows) and the
# version information that Explorer and PowerShell show.
enable_language(RC)
set(FILELEN_MANIFEST ${CMAKE_SOURCE_DIR}/windows/filelen.manifest)
string(REPLACE "\"" "\"\"" FILELEN_DESCRIPTION "${PROJECT_DESCRIPTION}")
string(REPLACE "\"" "\"\"" FILELEN_COPYRIGHT_RC "${FILELEN_COPYRIGHT}")
configure_file(${CMAKE_SOURCE_DIR}/windows/filelen.rc.in filelen.rc @ONLY)
target_sources(filelen PRIVATE ${CMAKE_BINARY_DIR}/filelen.rc)
set_source_files_properties(${CMAKE_BINARY_DIR}/filelen.rc PROPERTIES OBJECT_DEPENDS
                                                                     ${FILELEN_MANIFEST})
if(NOT MSVC)
  # The header asks for Windows Vista (6.0) or later, as its OS and its
  # subsystem version, and carries no link time, so that a build of one
  # version is byte for byte the same. Stack protector as in the .deb.
  target_link_options(
    filelen PRIVATE -Wl,--major-os-version,6 -Wl,--minor-os-version,0
    -Wl,--major-subsystem-version,6 -Wl,--minor-subsystem-version,0 -Wl,--no-insert-timestamp)
  target_compile_options(filelen_core PUBLIC -fstack-protector-strong)
  target_link_options(filelen_core PUBLIC -fstack-protector-strong)
endif()

# Installation: the program beside the README written for Windows users and
# the licence, with CRLF line ends, as Windows editors expect.
set(FILELEN_BIN_DIR .)
set(FILELEN_CRLF_DOCUMENTS README.txt LICENSE)
foreach(document windows/README.txt LICENSE)
  file(READ ${CMAKE_SOURCE_DIR}/${document} text)
  string(REPLACE "\n" "\r\n" text "${text}")
  cmake_path(GET document FILENAME name)
  file(CONFIGURE OUTPUT crlf/${name} CONTENT "@text@" @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/crlf/${name} DESTINATION .)
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/windows/README.txt
                                                              ${CMAKE_SOURCE_DIR}/LICENSE)
# strip rewrites the PE header with a time of its own: SOURCE_DATE_EPOCH, or
# else the current time. Zero, as the link leaves it, for installs and
# packages that strip the program.
install(CODE "set(ENV{SOURCE_DATE_EPOCH} 0)")
set(CPACK_GENERATOR ZIP)

if(NOT FILELEN_TESTS)
  return()
endif()

add_test(NAME pe_file COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP}
                              -DEXE=$<TARGET_FILE:filelen> -P
                              ${CMAKE_SOURCE_DIR}/cmake/check_pe_file.cmake)
target_compile_definitions(end_to_end_tests PRIVATE FILELEN_VERSION="${PROJECT_VERSION}"
                                                    FILELEN_COPYRIGHT="${FILELEN_COPYRIGHT}")
target_link_libraries(end_to_end_tests PRIVATE version)
# A program that frees memory with the wrong allocator's free, which the
# tests must see fail (src/heap_fault_win32.cc).
add_executable(heap_fault src/heap_fault_win32.cc)
target_link_libraries(heap_fault PRIVATE filelen_warnings)
add_dependencies(end_to_end_tests heap_fault)
target_compile_definitions(end_to_end_tests PRIVATE
                           FILELEN_HEAP_FAULT_PROGRAM="$<TARGET_FILE:heap_fault>")
target_link_libraries(test_support PUBLIC ntdll) # a child's error mode

if(NOT FILELEN_WINE_DIR)
  return()
endif()
# The prefix the tests share, made by wineboot before any test starts Wine,
# and its server kept until the last is done (windows/wine_prefix.sh): every
# test that runs Wine in it needs the fixture, also when CTest runs tests side
# by side.
foreach(step ready done)
  add_test(NAME wine_prefix_${step}
           COMMAND ${FILELEN_ENV} -i ${FILELEN_WINE_ENVIRONMENT} bash
                   ${CMAKE_SOURCE_DIR}/windows/wine_prefix.sh ${WINE} ${step})
endforeach()
set_tests_properties(wine_prefix_ready PROPERTIES FIXTURES_SETUP wine_prefix)
set_tests_properties(wine_prefix_done PROPERTIES FIXTURES_CLEANUP wine_prefix)
# The tests that run Wine in the prefix, once all are defined (install is
# defined after this file).
function(filelen_need_wine_prefix)
  set_tests_properties(unit_tests end_to_end_tests console_tests heap_complaints wine_trace install
                       PROPERTIES FIXTURES_REQUIRED wine_prefix)
endfunction()
cmake_language(DEFER CALL filelen_need_wine_prefix)
# Wine's heap warnings are on (FILELEN_WINE_ENVIRONMENT): a block freed by
# the wrong allocator, which ends the process on Windows, is only such a
# warning under Wine. A child's goes to its standard error, which the tests
# see; the tests' own fail the test here.
set_tests_properties(unit_tests end_to_end_tests PROPERTIES FAIL_REGULAR_EXPRESSION
                                                            "(err|warn):heap:")
# That such a warning shows where those tests are read: a child of the
# tests that frees wrongly (MainWin32Test.WrongFreeIsSeen).
add_test(NAME heap_complaints
         COMMAND ${FILELEN_ENV} -i ${FILELEN_WINE_ENVIRONMENT} FILELEN_HEAP_FAULT_TEST=1 ${WINE}
                 $<TARGET_FILE:end_to_end_tests> --gtest_filter=*WrongFreeIsSeen)
set_tests_properties(heap_complaints PROPERTIES PASS_REGULAR_EXPRESSION "(err|warn):heap:"
                                                FAIL_REGULAR_EXPRESSION "\\[  (FAILED|SKIPPED) \\]")
# Wine's home and runtime directory, which Wine 10 wants private.
file(MAKE_DIRECTORY ${FILELEN_WINE_DIR}/home ${FILELEN_WINE_DIR}/runtime)
file(CHMOD ${FILELEN_WINE_DIR}/runtime PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
# Under Wine, which gives a program a console only under a terminal: the
# console case runs again in a pseudo-terminal made by script(1), and is
# skipped, with the reason, where none can be made.
find_program(SCRIPT_PROGRAM script)
add_test(NAME console_tests
         COMMAND ${CMAKE_COMMAND} "-DSCRIPT=${SCRIPT_PROGRAM}"
                 "-DCOMMAND=${FILELEN_WINE_CONSOLE_EMULATOR};$<TARGET_FILE:end_to_end_tests>;--gtest_filter=*Console*"
                 -P ${CMAKE_SOURCE_DIR}/cmake/console_test.cmake)
set_tests_properties(console_tests PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\] console_tests")
# The installer: the MSI of this build, made by packaging/make-msi from the
# program installed as the release installs it, and the same program as an
# older version, 0.9.0, with a README of its own, for the upgrade and the
# downgrade; installed, run, upgraded and removed under Wine
# (windows/msi_test.sh), which skips, with the reason, where the build finds
# nothing to make them with.
find_program(WIXL wixl NO_CMAKE_FIND_ROOT_PATH)
find_program(MSIBUILD msibuild NO_CMAKE_FIND_ROOT_PATH)
file(GLOB LIBFAKETIME /usr/lib/*/faketime/libfaketime.so.1)
set(msi_dir ${CMAKE_BINARY_DIR}/msi)
set(msi ${msi_dir}/filelen-${PROJECT_VERSION}-x64.msi)
set(older_version 0.9.0)
set(older_msi ${msi_dir}/filelen-${older_version}-x64.msi)
if(WIXL AND MSIBUILD AND LIBFAKETIME)
  file(WRITE ${msi_dir}/older-README.txt "filelen ${older_version}, the older version of the installer's tests\r\n")
  add_custom_command(
    OUTPUT ${msi} ${older_msi}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${msi_dir}/installed ${msi_dir}/older
    COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${msi_dir}/installed --strip
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${msi_dir}/installed ${msi_dir}/older
    COMMAND ${CMAKE_COMMAND} -E copy ${msi_dir}/older-README.txt ${msi_dir}/older/README.txt
    COMMAND ${CMAKE_SOURCE_DIR}/packaging/make-msi ${msi_dir}/installed ${PROJECT_VERSION} ${msi}
    COMMAND ${CMAKE_SOURCE_DIR}/packaging/make-msi ${msi_dir}/older ${older_version} ${older_msi}
    DEPENDS filelen ${CMAKE_SOURCE_DIR}/packaging/make-msi ${CMAKE_SOURCE_DIR}/packaging/facts.sh
            ${CMAKE_SOURCE_DIR}/windows/filelen.wxs ${CMAKE_BINARY_DIR}/crlf/README.txt
            ${CMAKE_BINARY_DIR}/crlf/LICENSE
    VERBATIM)
  add_custom_target(msi ALL DEPENDS ${msi} ${older_msi})
else()
  file(REMOVE ${msi} ${older_msi})
endif()
add_test(NAME msi
         COMMAND ${FILELEN_ENV} -i ${FILELEN_WINE_ENVIRONMENT} bash ${CMAKE_SOURCE_DIR}/windows/msi_test.sh
                 ${WINE} ${msi} ${PROJECT_VERSION} ${msi_dir}/installed ${older_msi} ${older_version}
                 ${msi_dir}/prefixes ${CMAKE_COMMAND})
set_tests_properties(msi PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\] msi")
# The MSI's tables, read with msiinfo, against what Windows Installer
# documents of them, which Wine does not hold an installer to
# (windows/msi_tables_test.sh).
find_program(MSIINFO msiinfo NO_CMAKE_FIND_ROOT_PATH)
add_test(NAME msi_tables COMMAND bash ${CMAKE_SOURCE_DIR}/windows/msi_tables_test.sh
                                 "${MSIINFO}" ${msi})
set_tests_properties(msi_tables PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\] msi_tables")

# The .zip, made by cpack as the package step makes it, installed by the cmd
# lines of windows/README.txt and found on PATH by a new cmd
# (windows/zip_test.sh).
add_test(NAME zip_steps
         COMMAND ${FILELEN_ENV} -i ${FILELEN_WINE_ENVIRONMENT} bash ${CMAKE_SOURCE_DIR}/windows/zip_test.sh
                 ${WINE} ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR}/CPackConfig.cmake ${PROJECT_VERSION}
                 ${CMAKE_SOURCE_DIR}/windows/README.txt ${CMAKE_BINARY_DIR}/zip_steps)

# What the program asks of the system where Wine does not act on it.
add_test(NAME wine_trace
         COMMAND ${CMAKE_COMMAND} "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                 -DPROGRAM=$<TARGET_FILE:filelen> -DFILE=${CMAKE_SOURCE_DIR}/README.md -P
                 ${CMAKE_SOURCE_DIR}/cmake/wine_trace_test.cmake)
# The same check reading a trace whose 32-bit values came with garbage in the
# upper halves of their registers, as Wine shows them.
add_test(NAME wine_trace_upper_halves
         COMMAND ${CMAKE_COMMAND} "-DEMULATOR=sh;-c;cat \"$1\" >&2;sh"
                 -DPROGRAM=${CMAKE_SOURCE_DIR}/cmake/wine_trace_upper_halves.txt -DFILE=README.md -P
                 ${CMAKE_SOURCE_DIR}/cmake/wine_trace_test.cmake)
