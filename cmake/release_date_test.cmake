# Checks filelen_rfc2822_date on dates around the turns of months, years and
# centuries, where a day-of-week formula goes wrong first.
# Run as: cmake -P release_date_test.cmake

include(${CMAKE_CURRENT_LIST_DIR}/release_date.cmake)

set(cases
    "2026-12-15=Tue, 15 Dec 2026 00:00:00 +0000"
    "2000-01-01=Sat, 01 Jan 2000 00:00:00 +0000"
    "2000-02-29=Tue, 29 Feb 2000 00:00:00 +0000"
    "2028-03-01=Wed, 01 Mar 2028 00:00:00 +0000"
    "2100-03-01=Mon, 01 Mar 2100 00:00:00 +0000"
    "2026-09-08=Tue, 08 Sep 2026 00:00:00 +0000")
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "=" ";" case "${case}")
  list(GET case 0 date)
  list(GET case 1 expected)
  filelen_rfc2822_date(${date} got)
  if(NOT got STREQUAL expected)
    string(APPEND failures "\n  ${date}: got '${got}', expected '${expected}'")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "wrong RFC 2822 dates:${failures}")
endif()
