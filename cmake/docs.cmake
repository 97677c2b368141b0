# The documents that go with the program, made from the templates in man/ and
# packaging/ with the version, release date and maintainer set in
# CMakeLists.txt: the manual page, and the copyright file and changelog that a
# Debian package carries. On systems with manual pages, the target `docs`
# compresses the page and the changelog as Debian wants them: gzip -9 with no
# name or time stamp, so that builds of one version are byte for byte the same.

# Sets `out` to `date` (YYYY-MM-DD) in RFC 2822 form, at midnight UTC.
function(filelen_rfc2822_date date out)
  if(NOT date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "release date '${date}' is not YYYY-MM-DD")
  endif()
  set(year ${CMAKE_MATCH_1})
  math(EXPR month "1${CMAKE_MATCH_2} - 100")
  math(EXPR day "1${CMAKE_MATCH_3} - 100")
  # Sakamoto's day of the week, 0 for Sunday.
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  if(month LESS 3)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR weekday "(${year} + ${year} / 4 - ${year} / 100 + ${year} / 400 + ${offset} + ${day}) % 7")
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} weekdayName)
  list(GET months ${index} monthName)
  set(${out} "${weekdayName}, ${day} ${monthName} ${CMAKE_MATCH_1} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

configure_file(${CMAKE_SOURCE_DIR}/man/filelen.1.in ${CMAKE_BINARY_DIR}/filelen.1 @ONLY)

filelen_rfc2822_date(${FILELEN_RELEASE_DATE} release_date_rfc2822)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)

# The licence's terms, without its title and copyright line, in the layout of a
# machine-readable copyright file: each line indented, empty lines as " .".
file(READ ${CMAKE_SOURCE_DIR}/LICENSE license_text)
string(REGEX REPLACE "^.*\n(Permission is hereby granted)" "\\1" license_text "${license_text}")
string(STRIP "${license_text}" license_text)
string(REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REPLACE "\n" "\n " license_text " ${license_text}")
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright.in ${CMAKE_BINARY_DIR}/copyright @ONLY)

if(NOT WIN32)
  find_program(GZIP_PROGRAM gzip REQUIRED)
  foreach(document filelen.1 changelog)
    add_custom_command(OUTPUT ${document}.gz
                       COMMAND ${GZIP_PROGRAM} -9 -n -k -f ${document}
                       DEPENDS ${CMAKE_BINARY_DIR}/${document}
                       WORKING_DIRECTORY ${CMAKE_BINARY_DIR} VERBATIM)
  endforeach()
  add_custom_target(docs ALL DEPENDS filelen.1.gz changelog.gz)
endif()
