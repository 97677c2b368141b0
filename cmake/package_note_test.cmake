# Reads the package note (.note.package) of PROGRAM back with readelf --notes
# (READELF) and fails unless it holds one well-formed note whose JSON names
# the package NAME, with its TYPE, VERSION and ARCHITECTURE, and unless
# VERSION is the project's (PROJECT_VERSION, followed by a packaging revision
# or nothing).
# Run as: cmake -DREADELF=... -DPROGRAM=... -DTYPE=... -DNAME=... -DVERSION=...
#         -DPROJECT_VERSION=... -DARCHITECTURE=... -P package_note_test.cmake

# readelf's words in the C locale, whatever the user's.
set(ENV{LANGUAGE} "")
set(ENV{LC_ALL} C)
if(NOT READELF)
  message(FATAL_ERROR "no readelf: CMake found none for this toolchain")
endif()
execute_process(COMMAND ${READELF} --notes ${PROGRAM} RESULT_VARIABLE status
                OUTPUT_VARIABLE notes ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "${READELF} --notes ${PROGRAM}: status ${status}\n${err}")
endif()
# readelf names the note's type and prints its text when the owner, the
# type and the lengths are right; a note it cannot read it shows in hex.
# Other notes may stand beside the program's in the section: Debian 13's
# cross toolchains put their own in the start-up objects they link in.
string(REGEX MATCHALL "FDO +0x[0-9a-f]+\tFDO_PACKAGING_METADATA[\t\n ]+Packaging Metadata: [^\n]*"
             found "${notes}")
set(ours "")
foreach(note IN LISTS found)
  string(REGEX REPLACE ".*Packaging Metadata: " "" text "${note}")
  string(JSON name ERROR_VARIABLE jsonError GET "${text}" name)
  if(name STREQUAL NAME)
    list(APPEND ours "${text}")
  else()
    message(STATUS "${PROGRAM} also carries a note of another package: ${text}")
  endif()
endforeach()
list(LENGTH ours count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "${PROGRAM} has ${count} packaging notes of ${NAME} that readelf can read, "
                      "not one:\n${notes}")
endif()
set(json "${ours}")
message(STATUS "${PROGRAM}: ${json}")
string(JSON members ERROR_VARIABLE jsonError LENGTH "${json}")
if(jsonError)
  message(FATAL_ERROR "the package note is not JSON (${jsonError}): ${json}")
endif()
set(expected "type=${TYPE};name=${NAME};version=${VERSION};architecture=${ARCHITECTURE}")
list(LENGTH expected expectedMembers)
if(NOT members EQUAL expectedMembers)
  message(FATAL_ERROR "the package note has ${members} members, not ${expectedMembers}: ${json}")
endif()
foreach(pair IN LISTS expected)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 member)
  list(GET pair 1 want)
  string(JSON got ERROR_VARIABLE jsonError GET "${json}" ${member})
  if(jsonError OR NOT got STREQUAL want)
    message(FATAL_ERROR "the package note's ${member} is '${got}', not '${want}': ${json}")
  endif()
endforeach()
string(REPLACE "." "\\." escapedVersion "${PROJECT_VERSION}")
if(NOT VERSION MATCHES "^${escapedVersion}(-[^-]+)?$")
  message(FATAL_ERROR "the package note names version ${VERSION}, which is not ${PROJECT_VERSION}")
endif()
