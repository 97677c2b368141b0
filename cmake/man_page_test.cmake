# Renders the man page PAGE with the man program MAN and fails on any warning.

# man's words in English, whatever the user's language.
set(ENV{LANGUAGE} "")
set(ENV{LC_ALL} C.UTF-8)
execute_process(COMMAND ${MAN} --warnings -l ${PAGE} RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT err STREQUAL "" OR NOT out MATCHES "EXIT STATUS")
  message(FATAL_ERROR "man --warnings -l ${PAGE}: status ${status}\n${err}")
endif()
