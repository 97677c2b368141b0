# Fails unless every fingerprint that README.md and PACKAGING.md quote, and
# each quotes one at least, is that of the project's key,
# debian/upstream/signing-key.asc, as GPG (gpg) reads it from there: in groups
# of four hex digits, two spaces in the middle, as gpg shows it, or as one word
# of 40, as gpg takes it and sqv prints it, in capitals. A run of four or more
# groups of four hex digits, of either case, counts as a fingerprint, so that
# a digit lost or added, or a fingerprint in small letters, shows. gpg
# runs in a home of its own, WORK_DIR, made afresh. Where there is no gpg,
# says so in GoogleTest's words for a skipped test, which the test's
# SKIP_REGULAR_EXPRESSION matches.
# Run as: cmake -DSOURCE_DIR=... -DGPG=... -DWORK_DIR=... -P signing_key_test.cmake

cmake_policy(VERSION 3.25)

if(NOT GPG)
  message("signing_key_test.cmake: Skipped\n"
          "gpg is not installed: nothing to read the fingerprint of debian/upstream/signing-key.asc\n"
          "[  SKIPPED ] signing_key")
  return()
endif()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(CHMOD ${WORK_DIR} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(key ${SOURCE_DIR}/debian/upstream/signing-key.asc)
execute_process(COMMAND ${GPG} --homedir ${WORK_DIR} --no-options --batch --with-colons --show-keys
                        ${key}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
# The primary key's fingerprint: the first "fpr" record, right after "pub".
if(NOT status EQUAL 0 OR NOT out MATCHES "(^|\n)pub:[^\n]*\nfpr:::::::::([0-9A-F]+):")
  message(FATAL_ERROR "${GPG} --show-keys ${key}: status ${status}\n${out}${err}")
endif()
set(word ${CMAKE_MATCH_2})
string(LENGTH "${word}" length)
if(NOT length EQUAL 40)
  message(FATAL_ERROR "${key}'s fingerprint ${word} is not one of 40 hex digits")
endif()
string(REGEX REPLACE "(....)" "\\1 " groups "${word}")
string(REGEX REPLACE "^(.... .... .... .... .... )(.*) $" "\\1 \\2" groups "${groups}")

set(h "[0-9A-Fa-f]")
set(quad "${h}${h}${h}${h}")
set(problems "")
foreach(document README.md PACKAGING.md)
  file(READ ${SOURCE_DIR}/${document} text)
  string(REGEX MATCHALL "${quad} *${quad} *${quad}( *${quad})+" quoted "${text}")
  if(NOT quoted)
    string(APPEND problems "\n  ${document} quotes no fingerprint")
  endif()
  foreach(fingerprint IN LISTS quoted)
    if(NOT fingerprint STREQUAL word AND NOT fingerprint STREQUAL groups)
      string(APPEND problems "\n  ${document} quotes '${fingerprint}'")
    endif()
  endforeach()
endforeach()
if(problems)
  message(FATAL_ERROR "the documents quote other fingerprints than that of "
                      "debian/upstream/signing-key.asc,\n    ${groups}\n  or\n    ${word}${problems}")
endif()
message(STATUS "README.md and PACKAGING.md quote ${groups}, the fingerprint of ${key}")
