# The compiler and linker flags that Debian builds its packages with, from
# dpkg-buildflags of the system that builds: hardening (all of it, bind-now
# included), optimisation, and the mapping of the source path out of the
# objects. They go before the build's own CMAKE_CXX_FLAGS and
# CMAKE_EXE_LINKER_FLAGS (from CXXFLAGS and LDFLAGS in the environment when the
# build was first configured), so that those still have the last word.

find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
# A cross build takes the flags of the Debian architecture it builds for,
# `debian_architecture` from CMakeLists.txt.
set(host_architecture "")
if(CMAKE_CROSSCOMPILING AND debian_architecture)
  set(host_architecture DEB_HOST_ARCH=${debian_architecture})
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
