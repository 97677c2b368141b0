# Fails unless the documents quote the program's lines as its tests expect
# them: README.md, man/filelen.1.in and windows/README.txt, in their tables of
# outcomes (the lines in order, failures first, then the count) and in their
# examples. The tests' lines are read where the tests hold them,
# src/test_support.h, by program_texts.cmake: the whole lines, and the failure
# forms ("WORD PATH: REASON") from the helpers that build them as
# "WORD " + path + ": ".
#
# The examples are compared whole with what the program, PROGRAM (run by
# EMULATOR, in the empty folder WORK_DIR), prints, where it runs on the system
# they show: on Linux, each failure line of README.md and the manual page is
# what the program prints for the path it shows (its C-style escapes decoded,
# a directory of that name made for a "read" line), and each example of the
# manual page that runs `filelen NAME` gives its lines, whole and in order.
# The Windows examples (and all, in a Windows build) are compared with the
# lines the tests expect: a count, or the notice and "open PATH: REASON" for
# the path typed, REASON the words of Windows for a missing file that
# src/test_support_win32.cc holds.
# A failure line may instead be what STATIC_PROGRAM, the static program,
# prints, whose C library words some failures otherwise.
# Run as: cmake -DSOURCE_DIR=... [-DPROGRAM=... -DSTATIC_PROGRAM=... -DEMULATOR=...
#   -DWORK_DIR=...] -P documented_texts_test.cmake

cmake_policy(VERSION 3.25)

# What the test finds wrong, a line each; a function, so that a backslash
# in a document's line stays one.
set(problems "")
function(problem text)
  set(problems "${problems}\n  ${text}" PARENT_SCOPE)
endfunction()

# The lines of `file`, with semicolons and brackets as words that CMake's
# lists leave alone; `shown` turns them back.
function(lines_of file out)
  file(READ ${SOURCE_DIR}/${file} text)
  string(REPLACE ";" "<SC>" text "${text}")
  string(REPLACE "[" "<LB>" text "${text}")
  string(REPLACE "]" "<RB>" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()
function(shown text out)
  string(REPLACE "<SC>" ";" text "${text}")
  string(REPLACE "<LB>" "[" text "${text}")
  string(REPLACE "<RB>" "]" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The tests' whole lines, without their line feed, and the words of the
# failure forms, where the tests hold them.
include(${CMAKE_CURRENT_LIST_DIR}/program_texts.cmake)
program_texts(${SOURCE_DIR})
set(wholeLines "${missingArgumentLine}" "${openFailureNotice}")
list(JOIN formWords "|" formWordPattern)
set(formPattern "^(${formWordPattern}) .+: .+$")

# What each table of outcomes lists, in order: the whole lines, the failure
# forms (the open failure's after its notice), and the count, described in
# the documents' own words.
set(table "${missingArgumentLine}" "${openFailureNotice}")
foreach(word IN LISTS formWords)
  list(APPEND table "${word} PATH: REASON")
endforeach()
list(APPEND table "the length in bytes, as decimal digits")

# Windows' words for a missing file, as the Windows tests expect them.
file(READ ${SOURCE_DIR}/src/test_support_win32.cc supportWin32)
if(NOT supportWin32 MATCHES "{ERROR_FILE_NOT_FOUND, \"([^\"]+)\", \"[^\"]+\"}")
  message(FATAL_ERROR "src/test_support_win32.cc holds no words for ERROR_FILE_NOT_FOUND")
endif()
set(windowsNotFound "${CMAKE_MATCH_1}")

if(PROGRAM)
  file(REMOVE_RECURSE ${WORK_DIR})
  file(MAKE_DIRECTORY ${WORK_DIR})
endif()
# What the program prints for the arguments given, run in WORK_DIR
# (run_program_of: what the program given first prints).
function(run_program out)
  run_program_of(output ${PROGRAM} ${ARGN})
  set(${out} "${output}" PARENT_SCOPE)
endfunction()
function(run_program_of out program)
  execute_process(COMMAND ${EMULATOR} ${program} ${ARGN} WORKING_DIRECTORY ${WORK_DIR}
                  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "${program} ${ARGN}: status ${status}, on standard error '${errors}'")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

# The name that the path $shown stands for: without its double quotes, its
# C-style escapes decoded (an example on Linux shows no backslash of a name's
# own).
function(decoded shown out)
  string(REGEX REPLACE "^\"(.*)\"$" "\\1" name "${shown}")
  set(result "")
  while(name MATCHES "^([^\\\\]*)\\\\(.)(.*)$")
    set(before "${CMAKE_MATCH_1}")
    set(escape "${CMAKE_MATCH_2}")
    set(name "${CMAKE_MATCH_3}")
    if(escape STREQUAL "n")
      set(escape "\n")
    elseif(escape STREQUAL "t")
      set(escape "\t")
    elseif(escape MATCHES "^[0-7]$" AND name MATCHES "^([0-7][0-7])(.*)$")
      set(name "${CMAKE_MATCH_2}")
      string(SUBSTRING "${CMAKE_MATCH_1}" 0 1 second)
      string(SUBSTRING "${CMAKE_MATCH_1}" 1 1 third)
      math(EXPR code "${escape} * 64 + ${second} * 8 + ${third}")
      string(ASCII ${code} escape)
    endif()
    string(APPEND result "${before}${escape}")
  endwhile()
  set(${out} "${result}${name}" PARENT_SCOPE)
endfunction()

# A line the program prints, shown in an example of a document for Linux:
# a count, one of its whole lines, or a failure line, which must be what the
# program prints for the path it shows (up to an ellipsis for the reason), or
# (on Windows, in README.md) the same with Windows' words for a missing file.
function(check_output document line)
  shown("${line}" text)
  if(text MATCHES "^[0-9]+$" OR text IN_LIST wholeLines)
  elseif(NOT line MATCHES "${formPattern}")
    problem("${document}: the example's line '${text}' is no line the program prints")
  elseif(PROGRAM)
    string(REGEX MATCH "^([a-z]+) (.*): ([^:]*)$" parts "${text}")
    set(word "${CMAKE_MATCH_1}")
    set(reason "${CMAKE_MATCH_3}")
    decoded("${CMAKE_MATCH_2}" name)
    if(word STREQUAL "read")
      file(MAKE_DIRECTORY "${WORK_DIR}/${name}")
    endif()
    # The program as built, or the static one (STATIC_PROGRAM), whose C
    # library may word a failure otherwise: the documents show both.
    set(matched FALSE)
    set(printedLines "")
    foreach(program ${PROGRAM} ${STATIC_PROGRAM})
      run_program_of(output ${program} "${name}")
      string(REGEX REPLACE "\n$" "" output "${output}")
      string(REGEX REPLACE "^.*\n" "" printed "${output}")
      string(REGEX REPLACE ": [^:]*$" ": ${windowsNotFound}" onWindows "${printed}")
      if(reason MATCHES "^[.]+$")
        # An ellipsis for the reason: the rest as printed.
        string(REGEX REPLACE ": [^:]*$" ": ${reason}" printed "${printed}")
      endif()
      if(text STREQUAL printed OR (document STREQUAL "README.md" AND text STREQUAL onWindows))
        set(matched TRUE)
      endif()
      list(APPEND printedLines "'${printed}'")
    endforeach()
    if(NOT matched)
      list(JOIN printedLines " or " printed)
      problem("${document}: the example's line '${text}' is not the program's ${printed}")
    endif()
    if(word STREQUAL "read")
      file(REMOVE_RECURSE "${WORK_DIR}/${name}")
    endif()
  endif()
  set(problems "${problems}" PARENT_SCOPE)
endfunction()

# An example of the manual page: the command typed (after "$ ") and the
# lines printed. `filelen NAME`, of a NAME that needs no file, must print
# those lines, whole and in order; the others' lines are checked one by one.
function(check_man_example command lines)
  if(PROGRAM AND command MATCHES "^filelen ([A-Za-z0-9_.-]+)$")
    run_program(output ${CMAKE_MATCH_1})
    string(REPLACE "\n" ";" printed "${output}")
    list(POP_BACK printed)
    if(NOT lines STREQUAL printed)
      list(JOIN lines "\n    " shown)
      list(JOIN printed "\n    " expected)
      problem("man/filelen.1.in: the example of '${command}' shows\n    ${shown}\n  not\n    ${expected}")
    endif()
  else()
    foreach(line IN LISTS lines)
      check_output(man/filelen.1.in "${line}")
    endforeach()
  endif()
  set(problems "${problems}" PARENT_SCOPE)
endfunction()

# An example of windows/README.txt: after `C:\> filelen PATH`, a count, or
# the notice and the open failure of PATH in Windows' words for a missing
# file; after PS>, a count or nothing.
function(check_windows_example command lines)
  list(LENGTH lines count)
  if(count EQUAL 1 AND lines MATCHES "^[0-9]+$")
  elseif(command MATCHES "^C:\\\\> filelen ([^ \"]+)$")
    set(expected "${openFailureNotice}" "open ${CMAKE_MATCH_1}: ${windowsNotFound}")
    if(NOT lines STREQUAL expected)
      list(JOIN lines "\n    " shown)
      list(JOIN expected "\n    " expected)
      problem("windows/README.txt: the example of '${command}' shows\n    ${shown}\n  not\n    ${expected}")
    endif()
  elseif(NOT (command MATCHES "^PS> " AND count LESS_EQUAL 1 AND (count EQUAL 0 OR lines MATCHES "^[0-9]+$")))
    list(JOIN lines "' '" shown)
    problem("windows/README.txt: the example of '${command}' shows '${shown}', not what the program prints")
  endif()
  set(problems "${problems}" PARENT_SCOPE)
endfunction()

function(check_table document found)
  if(NOT found STREQUAL table)
    list(JOIN found "\n    " found)
    list(JOIN table "\n    " expected)
    problem("${document}'s table of outcomes lists\n    ${found}\n  not\n    ${expected}")
  endif()
  set(problems "${problems}" PARENT_SCOPE)
endfunction()

# README.md: the table's second column (its code spans, else the cell), and
# the failure lines it quotes in code spans.
lines_of(README.md lines)
set(found "")
set(inTable FALSE)
foreach(line IN LISTS lines)
  if(line STREQUAL "| Outcome | Lines on standard output |")
    set(inTable TRUE)
  elseif(inTable AND NOT line MATCHES "^\\|")
    set(inTable FALSE)
  elseif(inTable AND NOT line MATCHES "^\\|[-|]+\\|$")
    string(REGEX REPLACE "^\\|[^|]*\\|(.*)\\|$" "\\1" cell "${line}")
    string(REGEX MATCHALL "`[^`]*`" spans "${cell}")
    if(NOT spans)
      string(STRIP "${cell}" spans)
    endif()
    foreach(span IN LISTS spans)
      string(REGEX REPLACE "^`(.*)`$" "\\1" span "${span}")
      list(APPEND found "${span}")
    endforeach()
  endif()
  string(REGEX MATCHALL "`[^`]*`" spans "${line}")
  foreach(span IN LISTS spans)
    string(REGEX REPLACE "^`(.*)`$" "\\1" span "${span}")
    if(span MATCHES "^(${formWordPattern}) " AND NOT span MATCHES "PATH: REASON$")
      check_output(README.md "${span}")
    endif()
  endforeach()
endforeach()
check_table(README.md "${found}")

# The manual page in roff: its text as shown, the placeholders as PATH and
# REASON.
function(roff_text line out)
  string(REPLACE "\\fIpath\\fP" "PATH" line "${line}")
  string(REPLACE "\\fIreason\\fP" "REASON" line "${line}")
  string(REGEX REPLACE "\\\\f[BIPR]" "" line "${line}")
  string(REPLACE "\\(dq" "\"" line "${line}")
  string(REPLACE "\\-" "-" line "${line}")
  string(REPLACE "\\e" "\\" line "${line}")
  set(${out} "${line}" PARENT_SCOPE)
endfunction()

# Its table (tbl, between .TS and .TE: the options, the format up to its
# full stop, then the rows, text blocks T{ ... T} joined), its examples (.EX
# to .EE: a line after "$ " is a command, the others what the program prints)
# and the failure lines it sets in bold.
lines_of(man/filelen.1.in lines)
set(found "")
set(part text)
set(rows "")
foreach(line IN LISTS lines)
  if(part STREQUAL "text" AND line STREQUAL ".TS")
    set(part options)
  elseif(part STREQUAL "options" AND line MATCHES "<SC>$")
    set(part format)
  elseif(part STREQUAL "format" AND line MATCHES "\\.$")
    set(part rows)
  elseif(part STREQUAL "rows" AND line STREQUAL ".TE")
    set(part text)
  elseif(part STREQUAL "rows")
    string(APPEND rows "${line}\n")
  elseif(part STREQUAL "text" AND line STREQUAL ".EX")
    set(part example)
    set(command "")
    set(exampleLines "")
  elseif(part STREQUAL "example" AND line STREQUAL ".EE")
    set(part text)
    check_man_example("${command}" "${exampleLines}")
  elseif(part STREQUAL "example" AND line MATCHES "^\\$ ")
    roff_text("${line}" command)
    string(REGEX REPLACE "^\\$ " "" command "${command}")
  elseif(part STREQUAL "example")
    roff_text("${line}" text)
    list(APPEND exampleLines "${text}")
  elseif(part STREQUAL "text" AND line MATCHES "^\\.BR? \"?(${formWordPattern}) ")
    string(REGEX REPLACE "^\\.BR? \"?([^\"]*)\"?.*$" "\\1" text "${line}")
    roff_text("${text}" text)
    string(REGEX REPLACE "\\.$" "" text "${text}")
    check_output(man/filelen.1.in "${text}")
  endif()
endforeach()
string(REPLACE "T{\n" "" rows "${rows}")
string(REPLACE "\nT}" "" rows "${rows}")
string(REGEX REPLACE "\n$" "" rows "${rows}")
string(REPLACE "\n" ";" rows "${rows}")
# The first row heads the columns; "_" is a rule.
list(POP_FRONT rows)
foreach(row IN LISTS rows)
  if(NOT row STREQUAL "_")
    string(REGEX REPLACE "^[^|]*\\|" "" cell "${row}")
    roff_text("${cell}" cell)
    list(APPEND found "${cell}")
  endif()
endforeach()
check_table(man/filelen.1.in "${found}")

# windows/README.txt: the indented table after "What it prints", the outcome
# and its lines apart by two spaces or more, and the examples: after a prompt
# (C:\> or PS>), the indented lines up to the next prompt or an empty line.
lines_of(windows/README.txt lines)
set(found "")
set(part text)
foreach(line IN LISTS lines)
  if(part STREQUAL "text" AND line MATCHES "^What it prints")
    set(part beforeTable)
  elseif(part STREQUAL "beforeTable" AND line STREQUAL "")
    set(part table)
  elseif(part STREQUAL "table" AND line STREQUAL "")
    set(part text)
  elseif(part STREQUAL "table")
    string(REGEX REPLACE "^  ([^ ]+( [^ ]+)*)?  +" "" cell "${line}")
    list(APPEND found "${cell}")
  elseif(line MATCHES "^  (C:\\\\>|PS>) ")
    if(part STREQUAL "example")
      check_windows_example("${command}" "${exampleLines}")
    endif()
    set(part example)
    string(REGEX REPLACE "^  " "" command "${line}")
    set(exampleLines "")
  elseif(part STREQUAL "example" AND line MATCHES "^  [^ ]")
    string(REGEX REPLACE "^  " "" text "${line}")
    list(APPEND exampleLines "${text}")
  elseif(part STREQUAL "example")
    set(part text)
    check_windows_example("${command}" "${exampleLines}")
  endif()
endforeach()
check_table(windows/README.txt "${found}")

if(problems)
  message(FATAL_ERROR "the documents do not quote the program's lines as its tests expect them:"
                      "${problems}")
endif()
list(JOIN wholeLines "', '" whole)
list(JOIN formWords ", " words)
message(STATUS "README.md, man/filelen.1.in and windows/README.txt quote '${whole}' "
               "and the failures of ${words} as the tests expect them")
