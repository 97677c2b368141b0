# The compiler and linker flags that Debian builds its packages with, from
# dpkg-buildflags of the system that builds: hardening (all of it, bind-now
# included), optimisation, and the mapping of the source path out of the
# objects. They go before the build's own CMAKE_CXX_FLAGS and
# CMAKE_EXE_LINKER_FLAGS (from CXXFLAGS and LDFLAGS in the environment when the
# build was first configured), so that those still have the last word.

find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
# A cross build takes the flags of the Debian architecture it builds for.
set(host_architecture "")
if(CMAKE_CROSSCOMPILING)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine OUTPUT_VARIABLE triplet
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND dpkg-architecture -t${triplet} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE architecture OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(host_architecture DEB_HOST_ARCH=${architecture})
endif()
foreach(flag CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${host_architecture}
            ${DPKG_BUILDFLAGS} --get ${flag}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE debian_${flag} OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-buildflags --get ${flag} failed")
  endif()
endforeach()
message(STATUS "Debian's flags: ${debian_CPPFLAGS} ${debian_CXXFLAGS}; ${debian_LDFLAGS}")
string(STRIP "${debian_CPPFLAGS} ${debian_CXXFLAGS} ${CMAKE_CXX_FLAGS}" CMAKE_CXX_FLAGS)
string(STRIP "${debian_LDFLAGS} ${CMAKE_EXE_LINKER_FLAGS}" CMAKE_EXE_LINKER_FLAGS)
