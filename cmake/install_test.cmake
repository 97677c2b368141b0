# Installs the build tree BUILD_DIR into a fresh prefix below WORK_DIR (a path
# with a space), then runs the installed program (PROGRAM, relative to the
# prefix; through EMULATOR when that is set) on a file of 300 bytes, and
# checks that the man page MAN_PAGE (relative to the prefix; none when empty)
# is there, and that the documents CRLF_DOCUMENTS (a list, relative to the
# prefix) have CRLF line ends throughout. Then uninstalls it with BUILD_DIR/uninstall.cmake, which
# must leave the prefix as it was: only a file of someone else's there before.

set(prefix "${WORK_DIR}/a prefix")
file(REMOVE_RECURSE "${WORK_DIR}")
file(WRITE "${prefix}/bin/other" "someone else's")
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix "${prefix}"
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}): ${err}")
endif()

string(REPEAT "0123456789" 30 bytes)
file(WRITE "${WORK_DIR}/f300" "${bytes}")
execute_process(COMMAND ${EMULATOR} "${prefix}/${PROGRAM}" "${WORK_DIR}/f300"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out STREQUAL "300\n" OR NOT err STREQUAL "")
  message(FATAL_ERROR "installed ${PROGRAM}: status ${status}, output '${out}', errors '${err}'")
endif()

if(MAN_PAGE AND NOT EXISTS "${prefix}/${MAN_PAGE}")
  message(FATAL_ERROR "no man page at ${MAN_PAGE}")
endif()
foreach(document IN LISTS CRLF_DOCUMENTS)
  # file(READ) gives CRLF as a bare LF: every line ends in CRLF when the file
  # is longer than what was read by one byte a line.
  file(SIZE "${prefix}/${document}" size)
  file(READ "${prefix}/${document}" text)
  string(LENGTH "${text}" textLength)
  string(REPLACE "\n" "" unbroken "${text}")
  string(LENGTH "${unbroken}" unbrokenLength)
  math(EXPR lines "${textLength} - ${unbrokenLength}")
  math(EXPR crs "${size} - ${textLength}")
  if(lines EQUAL 0 OR NOT crs EQUAL lines)
    message(FATAL_ERROR "${document}: ${crs} of its ${lines} lines end in CRLF, not all")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} "-DPREFIX=${prefix}" -P "${BUILD_DIR}/uninstall.cmake"
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
file(GLOB_RECURSE left LIST_DIRECTORIES true RELATIVE "${prefix}" "${prefix}/*")
list(SORT left)
set(shared "")
if(MAN_PAGE)
  set(shared ";share;share/doc;share/man;share/man/man1")
endif()
if(NOT status EQUAL 0 OR NOT left STREQUAL "bin;bin/other${shared}")
  message(FATAL_ERROR "uninstall (status ${status}, errors '${err}') left: ${left}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
