# Under Wine: the program's open asks for a security quality of service of
# identification only, so that the server of a named pipe cannot act as
# whoever measures it. Wine itself lets every server impersonate its client,
# but its trace shows the flags each CreateFileW is given.
#
# Variables: EMULATOR (wine), PROGRAM (filelen.exe), FILE (a file to measure).
execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEDEBUG=-all,trace+file ${EMULATOR} ${PROGRAM}
                        ${FILE} OUTPUT_VARIABLE out ERROR_VARIABLE trace)
get_filename_component(name ${FILE} NAME)
string(REGEX MATCH "CreateFileW L\"[^\n]*${name}\"[^\n]* attributes 0x([0-9a-fA-F]+)" open
             "${trace}")
if(NOT open)
  message(FATAL_ERROR "no CreateFileW of ${name} in Wine's trace:\n${trace}")
endif()
math(EXPR asked "0x${CMAKE_MATCH_1} & 0x130000" OUTPUT_FORMAT HEXADECIMAL)
# SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, of the impersonation bits.
if(NOT asked STREQUAL "0x110000")
  message(FATAL_ERROR "the open asks for ${asked} of SECURITY_SQOS_PRESENT and the "
                      "impersonation level, not identification only: ${open}")
endif()
message(STATUS "${open}")
