# Renders the man page PAGE with the man program MAN and fails on any warning.

execute_process(COMMAND ${MAN} --warnings -l ${PAGE} RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT err STREQUAL "" OR NOT out MATCHES "EXIT STATUS")
  message(FATAL_ERROR "man --warnings -l ${PAGE}: status ${status}\n${err}")
endif()
