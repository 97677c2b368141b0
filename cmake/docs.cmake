# The manual page, made from man/filelen.1.in with the version, release date
# and one-line summary set in CMakeLists.txt. On systems with manual pages,
# the target `docs` compresses it as the distributions want it: gzip -9 with
# no name or time stamp, so that builds of one version are byte for byte the
# same.

# The one-line summary from a small letter, as a manual page's NAME and a
# Debian package's synopsis begin; in roff, hyphens and backslashes escaped.
string(SUBSTRING "${PROJECT_DESCRIPTION}" 0 1 first)
string(TOLOWER "${first}" first)
string(SUBSTRING "${PROJECT_DESCRIPTION}" 1 -1 rest)
set(FILELEN_SYNOPSIS "${first}${rest}")
string(REPLACE "\\" "\\e" FILELEN_MAN_SYNOPSIS "${FILELEN_SYNOPSIS}")
string(REPLACE "-" "\\-" FILELEN_MAN_SYNOPSIS "${FILELEN_MAN_SYNOPSIS}")

configure_file(${CMAKE_SOURCE_DIR}/man/filelen.1.in ${CMAKE_BINARY_DIR}/filelen.1 @ONLY)

if(NOT WIN32)
  find_program(GZIP_PROGRAM gzip REQUIRED)
  add_custom_command(OUTPUT filelen.1.gz
                     COMMAND ${GZIP_PROGRAM} -9 -n -k -f filelen.1
                     DEPENDS ${CMAKE_BINARY_DIR}/filelen.1
                     WORKING_DIRECTORY ${CMAKE_BINARY_DIR} VERBATIM)
  add_custom_target(docs ALL DEPENDS filelen.1.gz)
endif()
