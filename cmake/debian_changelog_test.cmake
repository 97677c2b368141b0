# Fails unless the top entry of debian/changelog in SOURCE_DIR is for the
# project's VERSION (with a Debian revision), made by MAINTAINER on the
# release date RELEASE_DATE (YYYY-MM-DD, midnight UTC), and unless
# debian/control names the same maintainer: the Debian package builds with
# the changelog's date as its time (SOURCE_DATE_EPOCH), and takes its version
# from there, not from CMakeLists.txt.
# Run as: cmake -DSOURCE_DIR=... -DVERSION=... -DRELEASE_DATE=... -DMAINTAINER=...
#         -P debian_changelog_test.cmake

include(${CMAKE_CURRENT_LIST_DIR}/release_date.cmake)

file(STRINGS ${SOURCE_DIR}/debian/changelog lines)
list(GET lines 0 heading)
if(NOT heading MATCHES "^filelen \\(([^)]+)\\) [a-z-]+; urgency=[a-z]+$")
  message(FATAL_ERROR "debian/changelog begins with '${heading}', not an entry for filelen")
endif()
set(debianVersion ${CMAKE_MATCH_1})
string(REPLACE "." "\\." escapedVersion "${VERSION}")
if(NOT debianVersion MATCHES "^${escapedVersion}-[0-9][0-9a-z.+~]*$")
  message(FATAL_ERROR "debian/changelog's top entry is for ${debianVersion}, not ${VERSION}-REVISION")
endif()

# The top entry ends at its first trailer line.
set(trailer "")
foreach(line IN LISTS lines)
  if(line MATCHES "^ -- ")
    set(trailer "${line}")
    break()
  endif()
endforeach()
filelen_rfc2822_date(${RELEASE_DATE} date)
if(NOT trailer STREQUAL " -- ${MAINTAINER}  ${date}")
  message(FATAL_ERROR "debian/changelog's top entry ends with\n'${trailer}', not\n"
                      "' -- ${MAINTAINER}  ${date}'")
endif()

file(STRINGS ${SOURCE_DIR}/debian/control maintainers REGEX "^Maintainer:")
if(NOT maintainers STREQUAL "Maintainer: ${MAINTAINER}")
  message(FATAL_ERROR "debian/control has '${maintainers}', not 'Maintainer: ${MAINTAINER}'")
endif()
