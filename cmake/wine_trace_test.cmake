# Under Wine, whose relay trace shows each call into the system with its
# arguments: what the program asks of the system before and as it opens a
# file, where Wine does not act on it so that no outcome can show it.
#
# - Critical-error dialogs are turned off (SEM_FAILCRITICALERRORS) before the
#   open: a drive without its medium fails the open instead of asking. The
#   error mode the program inherits is read first and kept: SetErrorMode is
#   given every bit that the first GetErrorMode (or SetErrorMode) returned,
#   so that bits its caller set, such as SEM_NOGPFAULTERRORBOX, stay.
#   Wine starts every program with a mode of 0, whatever its parent's, so
#   the trace cannot show a bit kept; it shows whether the mode was read.
# - The open asks for a security quality of service of identification only
#   (SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION), so that the server of
#   a named pipe cannot act as whoever measures it.
#
# Variables: EMULATOR (wine), PROGRAM (filelen.exe), FILE (a file to measure).
# A first run without the trace starts Wine's own services. Those that start
# again during the traced run (once Wine has stopped them, after a pause)
# write to the same trace: each line names its process (+pid), and only the
# program's own calls are read.
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${FILE} OUTPUT_QUIET ERROR_QUIET)

set(debug WINEDEBUG=-all,+pid,trace+relay)
# The emulator may set WINEDEBUG itself, for an environment of its own.
list(TRANSFORM EMULATOR REPLACE "^WINEDEBUG=.*" "${debug}" OUTPUT_VARIABLE traced)
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${debug} ${traced} ${PROGRAM} ${FILE}
                OUTPUT_VARIABLE out ERROR_VARIABLE trace)
get_filename_component(name ${FILE} NAME)
string(REPLACE "." "\\." name ${name})

# The trace shows each argument and return value as the whole 64-bit register;
# for a 32-bit one (a DWORD, a UINT), the upper half is whatever the register
# held before. Sets `var` to the lower half of the hex digits `digits`.
function(lower_half var digits)
  string(LENGTH "${digits}" length)
  if(length GREATER 8)
    math(EXPR start "${length} - 8")
    string(SUBSTRING "${digits}" ${start} 8 digits)
  endif()
  set(${var} ${digits} PARENT_SCOPE)
endfunction()

# Lines read "PROCESS:THREAD:Call DLL.FUNCTION(ARGUMENTS) ret=...".
string(REGEX MATCH
             "([0-9a-f]+):[0-9a-f]+:Call KERNEL32\\.CreateFileW\\([0-9a-f]+ L\"[^\"\n]*${name}\",[0-9a-f]+,[0-9a-f]+,[0-9a-f]+,[0-9a-f]+,([0-9a-f]+),"
             open "${trace}")
set(process ${CMAKE_MATCH_1})
lower_half(flags "${CMAKE_MATCH_2}")
if(NOT open)
  string(REGEX MATCHALL "[^\n]*(ErrorMode|CreateFileW)[^\n]*" calls "${trace}")
  message(FATAL_ERROR "no CreateFileW of ${FILE} in Wine's trace; the calls seen:\n${calls}")
endif()
string(REGEX MATCH "(^|\n)${process}:[0-9a-f]+:Call KERNEL32\\.SetErrorMode\\(([0-9a-f]+)\\)"
             setErrorMode "${trace}")
lower_half(mode "${CMAKE_MATCH_2}")
string(STRIP "${setErrorMode}" setErrorMode)
message(STATUS "${setErrorMode}\n${open}")

string(FIND "${trace}" "${open}" openAt)
string(FIND "${trace}" "${setErrorMode}" modeAt)
if(NOT setErrorMode OR modeAt GREATER openAt)
  message(FATAL_ERROR "no SetErrorMode of the program's before its open")
endif()
math(EXPR failCritical "0x${mode} & 0x1")
if(NOT failCritical EQUAL 1)
  message(FATAL_ERROR "SetErrorMode(0x${mode}) leaves critical-error dialogs on")
endif()
string(REGEX MATCH "Ret  KERNEL32\\.[GS]etErrorMode\\(\\) retval=([0-9a-f]+)" read "${trace}")
lower_half(inherited "${CMAKE_MATCH_1}")
string(FIND "${trace}" "${read}" readAt)
if(NOT read OR readAt GREATER modeAt)
  message(FATAL_ERROR "SetErrorMode(0x${mode}) replaces the error mode the program inherits "
                      "without reading it first (GetErrorMode): bits its caller set, such as "
                      "SEM_NOGPFAULTERRORBOX, are lost")
endif()
math(EXPR kept "0x${mode} & 0x${inherited}")
math(EXPR inherited "0x${inherited}")
if(NOT kept EQUAL inherited)
  message(FATAL_ERROR "SetErrorMode(0x${mode}) drops bits of the error mode the program "
                      "inherits (${inherited})")
endif()
# The impersonation level is bits 16 and 17 of the flags, read only with
# SECURITY_SQOS_PRESENT (bit 20).
math(EXPR asked "0x${flags} & 0x130000" OUTPUT_FORMAT HEXADECIMAL)
if(NOT asked STREQUAL "0x110000")
  message(FATAL_ERROR "the open passes flags 0x${flags}: its security quality of service is "
                      "${asked}, not identification only (0x110000)")
endif()
