# Runs COMMAND (a list: Wine, its environment, the tests and their filter) in
# a pseudo-terminal made by SCRIPT (script(1)), under which Wine gives the
# program a console. Where no pseudo-terminal can be made, or there is no
# script(1), says so in GoogleTest's words for a skipped test, which the test's
# SKIP_REGULAR_EXPRESSION matches.

function(skip reason)
  message("console_test.cmake: Skipped\n${reason}\n[  SKIPPED ] console_tests")
endfunction()

if(NOT SCRIPT)
  skip("script(1) is not installed: no pseudo-terminal for Wine's console")
  return()
endif()
execute_process(COMMAND ${SCRIPT} -qec true /dev/null RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  string(STRIP "${err}${out}" why)
  skip("no pseudo-terminal to be had: ${why}")
  return()
endif()

# One command line for script's shell, each word in single quotes.
set(line "")
foreach(word IN LISTS COMMAND)
  string(REPLACE "'" "'\\''" word "${word}")
  string(APPEND line " '${word}'")
endforeach()
execute_process(COMMAND ${SCRIPT} -qec "${line}" /dev/null RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the console tests failed (${status})")
endif()
