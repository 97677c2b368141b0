# The program's texts, read where the tests hold them, src/test_support.h, for
# what needs them outside C++ (the documents' test, CI's arch step, the
# installer's test): its whole lines, the C++ string literals that the file
# defines missingArgumentLine and openFailureNotice as, adjacent ones joined
# however the lines are wrapped, without their line feed; and the words of the
# failure forms, those the helpers there put before a path and ": " ("WORD " +
# path + ": ").
#
# include()d, program_texts(SOURCE_DIR) sets missingArgumentLine,
# openFailureNotice and formWords (sorted) in the caller's scope. Run as
#   cmake -DSOURCE_DIR=... -DTEXT=openFailureNotice -P program_texts.cmake
# it prints that text and a line feed on standard output.

cmake_policy(VERSION 3.25)

function(program_texts source_dir)
  file(READ ${source_dir}/src/test_support.h support)
  foreach(name missingArgumentLine openFailureNotice)
    if(NOT support MATCHES "std::string ${name} =([^;]*);")
      message(FATAL_ERROR "src/test_support.h defines no std::string ${name} = \"...\"")
    endif()
    string(REGEX MATCHALL "\"([^\"\\\\]|\\\\.)*\"" pieces "${CMAKE_MATCH_1}")
    set(value "")
    foreach(piece IN LISTS pieces)
      string(REGEX REPLACE "^\"(.*)\"$" "\\1" piece "${piece}")
      string(APPEND value "${piece}")
    endforeach()
    if(NOT value MATCHES "^(([^\\\\]|\\\\[\"'])*)\\\\n$")
      message(FATAL_ERROR "src/test_support.h's ${name} is \"${value}\", not one line ended by \\n")
    endif()
    string(REGEX REPLACE "\\\\([\"'])" "\\1" line "${CMAKE_MATCH_1}")
    set(${name} "${line}" PARENT_SCOPE)
  endforeach()

  string(REGEX MATCHALL "\"[a-z]+ \" \\+ [A-Za-z_.]+ \\+ \": \"" forms "${support}")
  set(words "")
  foreach(form IN LISTS forms)
    string(REGEX MATCH "^\"([a-z]+) " form "${form}")
    list(APPEND words ${CMAKE_MATCH_1})
  endforeach()
  list(REMOVE_DUPLICATES words)
  list(SORT words)
  if(NOT words)
    message(FATAL_ERROR "src/test_support.h builds no failure as \"WORD \" + path + \": \"")
  endif()
  set(formWords "${words}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  program_texts(${SOURCE_DIR})
  if(NOT TEXT MATCHES "^(missingArgumentLine|openFailureNotice|formWords)$")
    message(FATAL_ERROR "-DTEXT= names no text: missingArgumentLine, openFailureNotice, formWords")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${${TEXT}}" COMMAND_ERROR_IS_FATAL ANY)
endif()
