# The documents that go with the program, made from the templates in man/ and
# packaging/ with the version, release date and maintainer set in
# CMakeLists.txt: the manual page, and the copyright file and changelog that a
# Debian package carries. On systems with manual pages, the target `docs`
# compresses the page and the changelog as Debian wants them: gzip -9 with no
# name or time stamp, so that builds of one version are byte for byte the same.

include(${CMAKE_CURRENT_LIST_DIR}/release_date.cmake)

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
