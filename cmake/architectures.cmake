# Reads packaging/architectures, the table of the architectures filelen is
# built for. filelen_architecture(PREFIX COLUMN VALUE) finds the row whose
# COLUMN (debian, triplet, qemu, rpm, archive) is VALUE and sets PREFIX_debian,
# PREFIX_triplet, PREFIX_qemu, PREFIX_rpm, PREFIX_deb, PREFIX_archive,
# PREFIX_link and PREFIX_machine in the caller's scope, or PREFIX_FOUND to false where no row
# has it. filelen_architectures(VAR) sets VAR to the list of the Debian
# architectures, in the table's order.
set(FILELEN_ARCHITECTURES_TABLE ${CMAKE_CURRENT_LIST_DIR}/../packaging/architectures)
set(filelen_architecture_columns debian triplet qemu rpm deb archive link)

function(filelen_architecture_rows var)
  file(STRINGS ${FILELEN_ARCHITECTURES_TABLE} rows REGEX "^[^# ]")
  set(${var} "${rows}" PARENT_SCOPE)
endfunction()

function(filelen_architecture prefix column value)
  filelen_architecture_rows(rows)
  list(FIND filelen_architecture_columns ${column} wanted)
  if(wanted LESS 0)
    message(FATAL_ERROR "filelen_architecture: no column ${column} in ${FILELEN_ARCHITECTURES_TABLE}")
  endif()
  foreach(row IN LISTS rows)
    # Seven words, then the machine's name, which may hold spaces.
    if(NOT row MATCHES "^([^ ]+) +([^ ]+) +([^ ]+) +([^ ]+) +([^ ]+) +([^ ]+) +([^ ]+) +(.+)$")
      message(FATAL_ERROR "${FILELEN_ARCHITECTURES_TABLE}: a row of fewer than eight fields: ${row}")
    endif()
    set(fields ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4}
               ${CMAKE_MATCH_5} ${CMAKE_MATCH_6} ${CMAKE_MATCH_7})
    set(machine "${CMAKE_MATCH_8}")
    list(GET fields ${wanted} field)
    if(field STREQUAL value)
      foreach(name field IN ZIP_LISTS filelen_architecture_columns fields)
        set(${prefix}_${name} ${field} PARENT_SCOPE)
      endforeach()
      set(${prefix}_machine "${machine}" PARENT_SCOPE)
      set(${prefix}_FOUND TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${prefix}_FOUND FALSE PARENT_SCOPE)
endfunction()

function(filelen_architectures var)
  filelen_architecture_rows(rows)
  list(TRANSFORM rows REPLACE " .*" "")
  set(${var} "${rows}" PARENT_SCOPE)
endfunction()
