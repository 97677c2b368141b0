# Installs the build tree BUILD_DIR into a fresh prefix below WORK_DIR, then
# runs the installed program (PROGRAM, relative to the prefix; through
# EMULATOR when that is set) on a file of 300 bytes, and checks that the man
# page MAN_PAGE (relative to the prefix; none when empty) is there.

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}): ${err}")
endif()

string(REPEAT "0123456789" 30 bytes)
file(WRITE ${WORK_DIR}/f300 "${bytes}")
execute_process(COMMAND ${EMULATOR} ${prefix}/${PROGRAM} ${WORK_DIR}/f300
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out STREQUAL "300\n" OR NOT err STREQUAL "")
  message(FATAL_ERROR "installed ${PROGRAM}: status ${status}, output '${out}', errors '${err}'")
endif()

if(MAN_PAGE AND NOT EXISTS ${prefix}/${MAN_PAGE})
  message(FATAL_ERROR "no man page at ${MAN_PAGE}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
