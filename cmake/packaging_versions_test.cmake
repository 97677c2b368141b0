# Fails unless the packagings in SOURCE_DIR are for the project's VERSION,
# released on RELEASE_DATE (YYYY-MM-DD) by MAINTAINER, as CMakeLists.txt says:
# the top entry of debian/changelog (VERSION with a Debian revision, its
# trailer with MAINTAINER and the date at midnight UTC),
# packaging/filelen.spec's Version and its top %changelog entry (the date and
# MAINTAINER), and the other fields that name the maintainer: debian/control's
# Maintainer, debian/copyright's Upstream-Contact and
# debian/upstream/metadata's Contact. The packages take their versions from
# these files, not from CMakeLists.txt, and the Debian package its time
# (SOURCE_DATE_EPOCH) from the changelog's date. And unless every Copyright
# field of debian/copyright holds LICENSE's copyright line COPYRIGHT
# ("Copyright (c) YEARS HOLDER") as "YEARS HOLDER". And unless the packagings
# name the project's one-line summary SUMMARY (debian/control as SYNOPSIS, from
# a small letter) and its HOMEPAGE, with the releases in its folder releases/
# (debian/copyright's Source, debian/watch, the RPM recipe's Source0), and
# unless the RPM recipe's %description is debian/control's long Description.
# And unless the Arch Linux recipe, packaging/arch/PKGBUILD, and its .SRCINFO
# name the VERSION, the SUMMARY, the HOMEPAGE and the tarball in its releases/
# (the PKGBUILD names MAINTAINER too). And, at the first release (one entry in
# debian/changelog), unless the user's documents tell of no earlier version.
# Run as: cmake -DSOURCE_DIR=... -DVERSION=... -DRELEASE_DATE=... -DMAINTAINER=...
#         -DCOPYRIGHT=... -DSUMMARY=... -DSYNOPSIS=... -DHOMEPAGE=...
#         -P packaging_versions_test.cmake

cmake_policy(VERSION 3.25)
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

# Each file, one of its fields, what the field holds, and where that is set
# in CMakeLists.txt: the maintainer, the one-line summary (from a small letter
# as Debian's synopsis), the homepage and the releases' folder below it.
set(fields
    debian/control Maintainer "${MAINTAINER}" FILELEN_MAINTAINER
    debian/control Description "${SYNOPSIS}" "project(DESCRIPTION)"
    debian/control Homepage "${HOMEPAGE}" "project(HOMEPAGE_URL)"
    debian/copyright Upstream-Contact "${MAINTAINER}" FILELEN_MAINTAINER
    debian/copyright Source "${HOMEPAGE}releases/" "project(HOMEPAGE_URL)"
    debian/upstream/metadata Contact "${MAINTAINER}" FILELEN_MAINTAINER
    debian/upstream/metadata Documentation "${HOMEPAGE}" "project(HOMEPAGE_URL)"
    packaging/filelen.spec Summary "${SUMMARY}" "project(DESCRIPTION)"
    packaging/filelen.spec URL "${HOMEPAGE}" "project(HOMEPAGE_URL)"
    packaging/filelen.spec Source0 "%{url}releases/%{name}-%{version}.tar.gz" "project(HOMEPAGE_URL)")
while(fields)
  list(POP_FRONT fields document field value home)
  file(STRINGS ${SOURCE_DIR}/${document} found REGEX "^${field}:")
  string(REGEX REPLACE "^${field}: *" "" foundValue "${found}")
  if(NOT foundValue STREQUAL value)
    message(FATAL_ERROR "${document} has '${found}', not '${field}: ${value}' (${home} in CMakeLists.txt)")
  endif()
endwhile()
# The long description: debian/control's, each line after a space (" ." an
# empty one), which the RPM recipe's %description repeats.
file(READ ${SOURCE_DIR}/debian/control control)
if(NOT control MATCHES "\nDescription: [^\n]*\n(( [^\n]*\n)+)")
  message(FATAL_ERROR "debian/control has no long Description")
endif()
string(REPLACE "\n " "\n" debianDescription "\n${CMAKE_MATCH_1}")
string(REPLACE "\n.\n" "\n\n" debianDescription "${debianDescription}")
file(READ ${SOURCE_DIR}/packaging/filelen.spec recipe)
if(NOT recipe MATCHES "\n%description\n(([^%\n][^\n]*)?\n)+\n%")
  message(FATAL_ERROR "packaging/filelen.spec has no %description")
endif()
string(REGEX MATCH "\n%description\n(([^%\n][^\n]*)?\n)+" rpmDescription "${recipe}")
string(REGEX REPLACE "^\n%description" "" rpmDescription "${rpmDescription}")
string(REGEX REPLACE "\n\n+$" "\n" rpmDescription "${rpmDescription}")
if(NOT rpmDescription STREQUAL debianDescription)
  string(REPLACE "\n" "\n    " rpmDescription "${rpmDescription}")
  string(REPLACE "\n" "\n    " debianDescription "${debianDescription}")
  message(FATAL_ERROR "packaging/filelen.spec's %description is${rpmDescription}\nnot, as "
                      "debian/control's long Description,${debianDescription}")
endif()

# debian/watch, where uscan looks for new releases.
file(STRINGS ${SOURCE_DIR}/debian/watch urls REGEX "^ +[a-z]+://")
string(STRIP "${urls}" url)
string(FIND "${url}" "${HOMEPAGE}releases/ " at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "debian/watch looks in '${url}', not in ${HOMEPAGE}releases/ "
                      "(project(HOMEPAGE_URL) in CMakeLists.txt)")
endif()

file(STRINGS ${SOURCE_DIR}/packaging/filelen.spec versions REGEX "^Version:")
if(NOT versions MATCHES "^Version: +${escapedVersion}$")
  message(FATAL_ERROR "packaging/filelen.spec has '${versions}', not version ${VERSION}")
endif()
# "Tue, 15 Dec 2026 ..." as the RPM changelog's "Tue Dec 15 2026".
string(REGEX REPLACE "^(...), (..) (...) (....) .*" "\\1 \\3 \\2 \\4" rpmDate "${date}")
file(STRINGS ${SOURCE_DIR}/packaging/filelen.spec entries REGEX "^\\* ")
list(GET entries 0 entry)
if(NOT entry MATCHES "^\\* ${rpmDate} (.*) - ${escapedVersion}-[^ ]+$")
  message(FATAL_ERROR "packaging/filelen.spec's %changelog begins with '${entry}', "
                      "not an entry of ${rpmDate} for ${VERSION}")
endif()
if(NOT "${CMAKE_MATCH_1}" STREQUAL "${MAINTAINER}")
  message(FATAL_ERROR "packaging/filelen.spec's %changelog begins with an entry by\n"
                      "'${CMAKE_MATCH_1}', not\n'${MAINTAINER}' (FILELEN_MAINTAINER in CMakeLists.txt)")
endif()

# The Arch Linux recipe and its .SRCINFO (which makepkg --printsrcinfo
# prints from the recipe; CI's arch step compares them whole): each line they
# must hold, and where its value is set in CMakeLists.txt.
set(lines
    packaging/arch/PKGBUILD "pkgver=${VERSION}" "project(VERSION)"
    packaging/arch/PKGBUILD "# Maintainer: ${MAINTAINER}" FILELEN_MAINTAINER
    packaging/arch/PKGBUILD "pkgdesc=\"${SUMMARY}\"" "project(DESCRIPTION)"
    packaging/arch/PKGBUILD "url=\"${HOMEPAGE}\"" "project(HOMEPAGE_URL)"
    packaging/arch/PKGBUILD "source=(\"\${url}releases/\$pkgname-\$pkgver.tar.gz\")" "project(HOMEPAGE_URL)"
    packaging/arch/.SRCINFO "\tpkgver = ${VERSION}" "project(VERSION)"
    packaging/arch/.SRCINFO "\tpkgdesc = ${SUMMARY}" "project(DESCRIPTION)"
    packaging/arch/.SRCINFO "\turl = ${HOMEPAGE}" "project(HOMEPAGE_URL)"
    packaging/arch/.SRCINFO "\tsource = ${HOMEPAGE}releases/filelen-${VERSION}.tar.gz" "project(HOMEPAGE_URL)")
while(lines)
  list(POP_FRONT lines document line home)
  file(STRINGS ${SOURCE_DIR}/${document} held)
  list(FIND held "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${document} has no line '${line}' (${home} in CMakeLists.txt)")
  endif()
endwhile()

if(NOT COPYRIGHT MATCHES "^Copyright \\(c\\) (.+)$")
  message(FATAL_ERROR "LICENSE's copyright line is '${COPYRIGHT}', not 'Copyright (c) YEARS HOLDER'")
endif()
set(holder "${CMAKE_MATCH_1}")
file(STRINGS ${SOURCE_DIR}/debian/copyright copyrights REGEX "^Copyright:")
if(NOT copyrights)
  message(FATAL_ERROR "debian/copyright has no Copyright field")
endif()
foreach(copyright IN LISTS copyrights)
  if(NOT copyright STREQUAL "Copyright: ${holder}")
    message(FATAL_ERROR "debian/copyright has '${copyright}', not 'Copyright: ${holder}' as LICENSE says")
  endif()
endforeach()

# The first release, while debian/changelog holds one entry: the user's
# documents then tell of no earlier version of the program.
file(STRINGS ${SOURCE_DIR}/debian/changelog entries REGEX "^filelen \\(")
list(LENGTH entries releases)
if(releases EQUAL 1)
  foreach(document README.md man/filelen.1.in windows/README.txt)
    file(READ ${SOURCE_DIR}/${document} text)
    string(REGEX REPLACE "[ \n]+" " " text "${text}")
    string(TOLOWER "${text}" text)
    if(text MATCHES "(earlier|older|previous|former) versions? (printed|showed|did|were|was|had|of filelen)")
      message(FATAL_ERROR "${document} tells of an earlier version ('${CMAKE_MATCH_0}'), "
                          "but ${VERSION} is the first release (debian/changelog)")
    endif()
  endforeach()
endif()
