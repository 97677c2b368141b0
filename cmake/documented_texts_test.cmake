# Fails unless the documents quote the program's lines as its tests expect
# them: README.md, man/filelen.1.in and windows/README.txt, in their tables of
# outcomes (the lines in order, failures first, then the count) and in their
# examples, where every line the program prints must be a count, one of its
# whole lines, or a failure form. The tests' lines are read where the tests
# hold them, src/test_support.h, by program_texts.cmake: the whole lines, and
# the failure forms ("WORD PATH: REASON") from the helpers that build them as
# "WORD " + path + ": ".
# Run as: cmake -DSOURCE_DIR=... -P documented_texts_test.cmake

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

# A line the program prints, shown in an example.
function(check_output document line)
  shown("${line}" text)
  if(NOT text MATCHES "^[0-9]+$" AND NOT text IN_LIST wholeLines AND NOT line MATCHES "${formPattern}")
    problem("${document}: the example's line '${text}' is no line the program prints")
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
  elseif(part STREQUAL "example" AND line STREQUAL ".EE")
    set(part text)
  elseif(part STREQUAL "example" AND NOT line MATCHES "^\\$ ")
    roff_text("${line}" text)
    check_output(man/filelen.1.in "${text}")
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
    set(part example)
  elseif(part STREQUAL "example" AND line MATCHES "^  [^ ]")
    string(REGEX REPLACE "^  " "" text "${line}")
    check_output(windows/README.txt "${text}")
  elseif(part STREQUAL "example")
    set(part text)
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
