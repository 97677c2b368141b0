# Packs the files Git tracks at HEAD in SOURCE_DIR, below the directory PREFIX
# (ending in "/"), into the .tar.gz OUTPUT, with the programs GIT and GZIP.
# The bytes depend on the commit alone: every entry has the commit's time,
# modes 0644 and 0755 (tar.umask), root as owner; the user's and the system's
# Git configuration are not read, and gzip records no name or time.
# Run as: cmake -DGIT=... -DGZIP=... -DSOURCE_DIR=... -DPREFIX=... -DOUTPUT=... -P dist.cmake

set(ENV{GIT_CONFIG_NOSYSTEM} 1)
set(ENV{GIT_CONFIG_GLOBAL} /dev/null)
execute_process(
  COMMAND ${GIT} -C ${SOURCE_DIR} -c tar.umask=0022 -c core.autocrlf=false -c core.eol=lf archive
          --format=tar --prefix=${PREFIX} HEAD
  COMMAND ${GZIP} -9 -n
  OUTPUT_FILE ${OUTPUT}.part
  RESULTS_VARIABLE statuses)
if(NOT statuses MATCHES "^0;0$")
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "git archive | gzip failed: ${statuses}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
