# Fails unless the documents and packagings in SOURCE_DIR name the packages of
# packaging/build-deps, each as its kind there says: the install line of the
# README's quick start (the Debian names, in that order, and no others),
# debian/control's Build-Depends, debian/tests/control's Depends, the
# BuildRequires of packaging/filelen.spec, and the makedepends and
# checkdepends of packaging/arch/PKGBUILD, but those of the static program
# (musl's) the quick start and the RPM recipe only; and unless Build-Depends and the
# RPM and Arch Linux recipes ask for CMake MINIMUM_CMAKE (CMakeLists.txt's
# cmake_minimum_required) or newer.
# Run as: cmake -DSOURCE_DIR=... -DMINIMUM_CMAKE=... -P build_deps_test.cmake

cmake_policy(VERSION 3.25)

set(problems "")
macro(problem text)
  string(APPEND problems "\n  ${text}")
endmacro()

# The home: kind, Debian name, RPM name and Arch Linux name on each line.
file(STRINGS ${SOURCE_DIR}/packaging/build-deps lines REGEX "^[^#]")
set(kinds "")
set(debianNames "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "[ \t]+" ";" words "${line}")
  list(LENGTH words length)
  list(GET words 0 kind)
  if(NOT length EQUAL 4 OR NOT kind MATCHES "^(tool|compiler|test|static)$")
    message(FATAL_ERROR "packaging/build-deps: '${line}' is not KIND DEBIAN RPM ARCH")
  endif()
  list(GET words 1 debian)
  list(GET words 2 rpm)
  list(GET words 3 arch)
  list(APPEND kinds ${kind})
  list(APPEND debianNames ${debian})
  set(rpmName_${debian} ${rpm})
  set(archName_${debian} ${arch})
endforeach()

# The README's quick start: the Debian names, in their order.
set(installLine "sudo apt-get update && sudo apt-get install --no-install-recommends ")
file(STRINGS ${SOURCE_DIR}/README.md installs REGEX "^sudo apt-get update && sudo apt-get install ")
list(GET installs 0 install)
string(REPLACE ";" " " expected "${debianNames}")
if(NOT install STREQUAL "${installLine}${expected}")
  problem("README.md's quick start installs with\n    ${install}\n  not\n    ${installLine}${expected}")
endif()

# debian/control's Build-Depends: NAME [(VERSION)] [<PROFILES>], ...
file(READ ${SOURCE_DIR}/debian/control control)
if(NOT control MATCHES "\nBuild-Depends:([^\n]*(\n[ \t][^\n]*)*)")
  message(FATAL_ERROR "debian/control has no Build-Depends")
endif()
string(REGEX REPLACE "[ \t\n]+" " " field "${CMAKE_MATCH_1}")
string(REPLACE "," ";" entries "${field}")
foreach(entry IN LISTS entries)
  string(STRIP "${entry}" entry)
  string(REGEX MATCH "^[^ ]+" name "${entry}")
  set(buildDepends_${name} "${entry}")
endforeach()

# debian/tests/control's Depends.
file(STRINGS ${SOURCE_DIR}/debian/tests/control testDepends REGEX "^Depends:")
string(REGEX REPLACE "^Depends: *" "" testDepends "${testDepends}")
string(REGEX REPLACE " *, *" ";" testDepends "${testDepends}")

# The RPM recipe's BuildRequires, and which of them only the tests need.
file(STRINGS ${SOURCE_DIR}/packaging/filelen.spec rpmRecipe)
set(inTests FALSE)
foreach(line IN LISTS rpmRecipe)
  if(line MATCHES "^%if %{with tests}")
    set(inTests TRUE)
  elseif(line MATCHES "^%endif")
    set(inTests FALSE)
  elseif(line MATCHES "^BuildRequires: *([^ ]+)(.*)$")
    set(buildRequires_${CMAKE_MATCH_1} ${inTests})
    string(STRIP "${CMAKE_MATCH_2}" buildRequiresVersion_${CMAKE_MATCH_1})
  endif()
endforeach()

# The Arch Linux recipe's makedepends and checkdepends: NAME[>=VERSION] each,
# quoted, on one line.
file(STRINGS ${SOURCE_DIR}/packaging/arch/PKGBUILD archRecipe REGEX "^(make|check)depends=\\(")
foreach(line IN LISTS archRecipe)
  string(REGEX MATCH "^(make|check)depends=\\(([^)]*)\\)$" found "${line}")
  set(field ${CMAKE_MATCH_1}depends)
  string(REGEX MATCHALL "'[^']+'" entries "${CMAKE_MATCH_2}")
  foreach(entry IN LISTS entries)
    string(REGEX MATCH "^'([^'>=<]+)(.*)'$" found "${entry}")
    set(${field}_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endforeach()
endforeach()

foreach(debian kind IN ZIP_LISTS debianNames kinds)
  set(rpm ${rpmName_${debian}})
  set(arch ${archName_${debian}})
  if(kind STREQUAL "static")
    # The musl program's: the quick start's, and the RPM's, which ships it.
    if(rpm STREQUAL "-" OR NOT arch STREQUAL "-")
      problem("packaging/build-deps: ${debian}, for the static program only, needs an RPM name and no Arch Linux one")
    elseif(NOT DEFINED buildRequires_${rpm} OR buildRequires_${rpm})
      problem("packaging/filelen.spec lacks BuildRequires: ${rpm} for every build (the static program)")
    endif()
    if(DEFINED buildDepends_${debian} OR debian IN_LIST testDepends)
      problem("debian/ names ${debian}, which only the static program needs, not the .deb")
    endif()
    foreach(entry ${debian} clang lld libc++ musl)
      if(DEFINED makedepends_${entry} OR DEFINED checkdepends_${entry})
        problem("packaging/arch/PKGBUILD names ${entry}, which only the static program needs")
      endif()
    endforeach()
    continue()
  endif()
  if(kind STREQUAL "tool" AND NOT DEFINED makedepends_${arch})
    problem("packaging/arch/PKGBUILD's makedepends lacks ${arch}")
  elseif(kind STREQUAL "test" AND NOT DEFINED checkdepends_${arch})
    problem("packaging/arch/PKGBUILD's checkdepends lacks ${arch}")
  elseif(kind STREQUAL "compiler" AND (DEFINED makedepends_${arch} OR DEFINED checkdepends_${arch}))
    problem("packaging/arch/PKGBUILD names ${arch}, which base-devel brings")
  endif()
  if(NOT debian IN_LIST testDepends)
    problem("debian/tests/control's Depends lacks ${debian}")
  endif()
  set(entry "${buildDepends_${debian}}")
  if(kind STREQUAL "tool" AND (NOT entry OR entry MATCHES "<"))
    problem("debian/control's Build-Depends lacks ${debian} for every build (has '${entry}')")
  elseif(kind STREQUAL "test" AND NOT entry MATCHES "<!nocheck>$")
    problem("debian/control's Build-Depends lacks '${debian} <!nocheck>' (has '${entry}')")
  endif()
  if(NOT DEFINED buildRequires_${rpm})
    problem("packaging/filelen.spec has no BuildRequires: ${rpm}")
  elseif(kind STREQUAL "test" AND NOT buildRequires_${rpm})
    problem("packaging/filelen.spec requires ${rpm} for every build, not under %if %{with tests}")
  elseif(NOT kind STREQUAL "test" AND buildRequires_${rpm})
    problem("packaging/filelen.spec requires ${rpm} only under %if %{with tests}")
  endif()
endforeach()

# CMake's version, as CMakeLists.txt asks for it.
if(NOT buildDepends_cmake MATCHES "^cmake \\(>= ${MINIMUM_CMAKE}\\)$")
  problem("debian/control's Build-Depends has '${buildDepends_cmake}', not 'cmake (>= ${MINIMUM_CMAKE})'")
endif()
if(NOT buildRequiresVersion_cmake STREQUAL ">= ${MINIMUM_CMAKE}")
  problem("packaging/filelen.spec requires cmake '${buildRequiresVersion_cmake}', not '>= ${MINIMUM_CMAKE}'")
endif()
if(NOT makedepends_${archName_cmake} STREQUAL ">=${MINIMUM_CMAKE}")
  set(found "${archName_cmake}${makedepends_${archName_cmake}}")
  problem("packaging/arch/PKGBUILD's makedepends has '${found}', not '${archName_cmake}>=${MINIMUM_CMAKE}'")
endif()

if(problems)
  message(FATAL_ERROR "the packages of packaging/build-deps are not named as they should be:${problems}")
endif()
list(JOIN debianNames " " names)
message(STATUS "README.md, debian/control, debian/tests/control, packaging/filelen.spec and "
               "packaging/arch/PKGBUILD name the packages of packaging/build-deps: ${names}")
