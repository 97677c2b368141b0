# Fails unless the Windows program EXE imports only DLLs that every Windows
# has, and its header asks for Windows Vista (6.0) or later, as its OS and its
# subsystem version, and carries no link time.
# Run as: cmake -DOBJDUMP=... -DEXE=... -P check_pe_file.cmake

# objdump's words in the C locale, and times in UTC, whatever the user's.
set(ENV{LANGUAGE} "")
set(ENV{LC_ALL} C)
set(ENV{TZ} UTC)
execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} -p ${EXE} failed")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
if(NOT imports)
  message(FATAL_ERROR "no imports found in ${EXE}")
endif()
foreach(import IN LISTS imports)
  string(REPLACE "DLL Name: " "" dll "${import}")
  string(TOLOWER "${dll}" dll)
  if(NOT dll MATCHES "^(kernel32|msvcrt|advapi32|user32|ntdll|ucrtbase|api-ms-win-.*)\\.dll$")
    message(FATAL_ERROR "${EXE} needs ${dll}, which a fresh Windows does not have")
  endif()
  message(STATUS "imports ${dll}")
endforeach()

foreach(field MajorOSystemVersion=6 MinorOSystemVersion=0 MajorSubsystemVersion=6
              MinorSubsystemVersion=0 "Time/Date=Thu Jan  1 00:00:00 1970")
  string(REPLACE "=" ";" field "${field}")
  list(GET field 0 name)
  list(GET field 1 want)
  if(NOT dump MATCHES "\n${name}[\t ]+([^\n]*)\n")
    message(FATAL_ERROR "${EXE}: no ${name} in its header")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL want)
    message(FATAL_ERROR "${EXE}: ${name} is ${CMAKE_MATCH_1}, not ${want}")
  endif()
endforeach()
