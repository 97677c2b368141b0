# Removes from the prefix PREFIX exactly what `cmake --install BUILD_DIR
# --prefix PREFIX` puts there: the files that an install of the same build
# into a scratch prefix makes, then the folders of the program's own
# (share/doc/filelen) once they are empty. Other folders (bin, share/man/man1)
# stay, since other programs may use them. Paths may hold spaces.
# Run as: cmake -D PREFIX=... -P BUILD_DIR/uninstall.cmake, which sets BUILD_DIR.

if(NOT PREFIX OR NOT IS_DIRECTORY "${PREFIX}")
  message(FATAL_ERROR "uninstall: PREFIX (${PREFIX}) is not a folder")
endif()
string(RANDOM LENGTH 12 tag)
set(stage "${BUILD_DIR}/CMakeFiles/uninstall-${tag}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${stage}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  file(REMOVE_RECURSE "${stage}")
  message(FATAL_ERROR "uninstall: cannot list what ${BUILD_DIR} installs")
endif()
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${stage}" "${stage}/*")
file(GLOB_RECURSE folders LIST_DIRECTORIES true RELATIVE "${stage}" "${stage}/*")
file(REMOVE_RECURSE "${stage}")
foreach(file IN LISTS files)
  if(EXISTS "${PREFIX}/${file}" OR IS_SYMLINK "${PREFIX}/${file}")
    file(REMOVE "${PREFIX}/${file}")
    message(STATUS "Removed ${PREFIX}/${file}")
  endif()
endforeach()
# The program's own folders, deepest first.
list(FILTER folders INCLUDE REGEX "(^|/)filelen(/|$)")
list(SORT folders ORDER DESCENDING)
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY "${PREFIX}/${folder}")
    file(GLOB left "${PREFIX}/${folder}/*")
    if(NOT left) # hidden files count too
      file(REMOVE_RECURSE "${PREFIX}/${folder}")
    endif()
  endif()
endforeach()
