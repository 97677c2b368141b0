# Reads packaging/architectures, the table of the architectures filelen is
# built for, by the names of its columns (its header row), never by their
# position. filelen_architecture(PREFIX COLUMN VALUE) finds the row whose
# COLUMN (debian, triplet, ...) is VALUE and sets PREFIX_NAME for each column
# NAME in the caller's scope, and PREFIX_FOUND to whether a row has it.
# filelen_architectures(VAR) sets VAR to the list of the Debian architectures,
# in the table's order.
set(FILELEN_ARCHITECTURES_TABLE ${CMAKE_CURRENT_LIST_DIR}/../packaging/architectures)

# Sets VAR_columns to the columns' names and VAR_rows to the rows, each a list
# of as many fields (the last column takes the rest of the line, spaces and
# all; a row's fields are joined by "|" so that a list can hold them).
function(filelen_architecture_table var)
  file(STRINGS ${FILELEN_ARCHITECTURES_TABLE} lines REGEX "^[^# ]")
  list(POP_FRONT lines header)
  string(REGEX REPLACE " +" ";" columns "${header}")
  list(LENGTH columns count)
  math(EXPR before_last "${count} - 1")
  set(rows "")
  foreach(line IN LISTS lines)
    set(fields "")
    set(rest "${line}")
    foreach(i RANGE 1 ${before_last})
      if(NOT rest MATCHES "^([^ ]+) +(.+)$")
        message(FATAL_ERROR "${FILELEN_ARCHITECTURES_TABLE}: a row of fewer than ${count} fields: ${line}")
      endif()
      string(APPEND fields "${CMAKE_MATCH_1}|")
      set(rest "${CMAKE_MATCH_2}")
    endforeach()
    list(APPEND rows "${fields}${rest}")
  endforeach()
  set(${var}_columns "${columns}" PARENT_SCOPE)
  set(${var}_rows "${rows}" PARENT_SCOPE)
endfunction()

function(filelen_architecture prefix column value)
  filelen_architecture_table(table)
  list(FIND table_columns ${column} wanted)
  if(wanted LESS 0)
    message(FATAL_ERROR "filelen_architecture: no column ${column} in ${FILELEN_ARCHITECTURES_TABLE}")
  endif()
  foreach(row IN LISTS table_rows)
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields ${wanted} field)
    if(field STREQUAL value)
      foreach(name field IN ZIP_LISTS table_columns fields)
        set(${prefix}_${name} "${field}" PARENT_SCOPE)
      endforeach()
      set(${prefix}_FOUND TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${prefix}_FOUND FALSE PARENT_SCOPE)
endfunction()

function(filelen_architectures var)
  filelen_architecture_table(table)
  list(TRANSFORM table_rows REPLACE "\\|.*" "")
  set(${var} "${table_rows}" PARENT_SCOPE)
endfunction()
