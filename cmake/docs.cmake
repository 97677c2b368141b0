# The manual page, made from man/filelen.1.in with the version and release
# date set in CMakeLists.txt. On systems with manual pages, the target `docs`
# compresses it as the distributions want it: gzip -9 with no name or time
# stamp, so that builds of one version are byte for byte the same.

configure_file(${CMAKE_SOURCE_DIR}/man/filelen.1.in ${CMAKE_BINARY_DIR}/filelen.1 @ONLY)

if(NOT WIN32)
  find_program(GZIP_PROGRAM gzip REQUIRED)
  add_custom_command(OUTPUT filelen.1.gz
                     COMMAND ${GZIP_PROGRAM} -9 -n -k -f filelen.1
                     DEPENDS ${CMAKE_BINARY_DIR}/filelen.1
                     WORKING_DIRECTORY ${CMAKE_BINARY_DIR} VERBATIM)
  add_custom_target(docs ALL DEPENDS filelen.1.gz)
endif()
