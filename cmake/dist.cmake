# Packs the sources in SOURCE_DIR, below the directory PREFIX (ending in "/"),
# into the .tar.gz OUTPUT, with the programs TAR (GNU tar, default tar), GZIP
# and, in a Git checkout, GIT.
#
# In a Git checkout the sources are the files Git tracks at HEAD, as
# `git archive` gives them (so packaging/source-commit names the commit, see
# .gitattributes); in an unpacked source package (no .git) they are the files
# of SOURCE_DIR but build/ and dist/. Either way they are packed the same way,
# so that the unpacked package packs back into the same bytes: entries sorted
# by name, every time the commit's (read from packaging/source-commit when
# there is no Git), modes 0644 and 0755, root as owner, and gzip records no
# name or time. The user's and the system's Git configuration are not read.
# Run as: cmake -DGIT=... -DGZIP=... -DSOURCE_DIR=... -DPREFIX=... -DOUTPUT=... -P dist.cmake

if(NOT TAR)
  set(TAR tar)
endif()
set(stage ${OUTPUT}.stage)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/${PREFIX})

if(GIT AND EXISTS ${SOURCE_DIR}/.git)
  set(ENV{GIT_CONFIG_NOSYSTEM} 1)
  set(ENV{GIT_CONFIG_GLOBAL} /dev/null)
  execute_process(
    COMMAND ${GIT} -C ${SOURCE_DIR} -c core.autocrlf=false -c core.eol=lf archive --format=tar HEAD
    COMMAND ${TAR} -xf - -C ${stage}/${PREFIX}
    RESULTS_VARIABLE statuses)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} log -1 --format=%ct HEAD
                  OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE)
else()
  file(READ ${SOURCE_DIR}/packaging/source-commit stamp)
  if(NOT stamp MATCHES "Commit-Time: ([0-9]+)")
    file(REMOVE_RECURSE ${stage})
    message(FATAL_ERROR "${SOURCE_DIR} is neither a Git checkout nor an unpacked source package: "
                        "packaging/source-commit names no commit time")
  endif()
  set(commit_time ${CMAKE_MATCH_1})
  file(GLOB entries LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/* ${SOURCE_DIR}/.*)
  list(REMOVE_ITEM entries build dist)
  set(statuses 0)
  foreach(entry IN LISTS entries)
    file(COPY ${SOURCE_DIR}/${entry} DESTINATION ${stage}/${PREFIX})
  endforeach()
endif()
if(NOT statuses MATCHES "^0(;0)*$" OR NOT commit_time MATCHES "^[0-9]+$")
  file(REMOVE_RECURSE ${stage})
  message(FATAL_ERROR "git archive | tar failed: ${statuses}")
endif()

execute_process(
  COMMAND ${TAR} -C ${stage} --sort=name --format=gnu --owner=0 --group=0 --numeric-owner
          --mode=u=rwX,go=rX --mtime=@${commit_time} -cf - ${PREFIX}
  COMMAND ${GZIP} -9 -n
  OUTPUT_FILE ${OUTPUT}.part
  RESULTS_VARIABLE statuses)
file(REMOVE_RECURSE ${stage})
if(NOT statuses MATCHES "^0;0$")
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "tar | gzip failed: ${statuses}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
