# Cross-compiles for the Linux architecture FILELEN_ARCH (Debian's name:
# arm64, armhf, i386, ppc64el, riscv64, s390x, ...) with Debian's cross
# compiler, and runs what it builds under qemu-user, called directly, so that
# nothing depends on the build machine's binfmt_misc registration. The GNU
# triplet and qemu's name for the CPU come from packaging/architectures.
# FILELEN_ARCH is the cache variable's or, where it has none, the
# environment's, so that any preset crosses:
#   FILELEN_ARCH=armhf cmake --workflow --preset cross   # build/test-armhf
#   FILELEN_ARCH=armhf cmake --preset release -B build/release-armhf --toolchain cmake/cross.cmake
# Under the emulator the tests of resource limits (they would bind qemu, not
# the program) and of strace's fault injection (it would see qemu's system
# calls) are skipped, each saying why; all else runs, the large sparse files
# on the 32-bit targets too, each test once. qemu-user before 8.0 (Debian
# 12's qemu-user-static 7.2) can leave the child of a program with threads
# waiting for ever between fork and exec, which the end-to-end tests do at
# every run of the program: under one, they are skipped, saying so
# (CMakeLists.txt); qemu-user of bookworm-backports (10.0, its programs
# qemu-CPU, static) runs them.
include(${CMAKE_CURRENT_LIST_DIR}/architectures.cmake)
if(NOT FILELEN_ARCH)
  set(FILELEN_ARCH "$ENV{FILELEN_ARCH}" CACHE STRING "The Debian architecture cross-built for" FORCE)
endif()
if(NOT FILELEN_ARCH)
  message(FATAL_ERROR "cmake/cross.cmake: set FILELEN_ARCH (in the environment, or with -D) to a Debian "
                      "architecture of packaging/architectures")
endif()
filelen_architecture(filelen_cross debian ${FILELEN_ARCH})
if(NOT filelen_cross_FOUND)
  filelen_architectures(known)
  message(FATAL_ERROR "cmake/cross.cmake: FILELEN_ARCH ${FILELEN_ARCH} is not in packaging/architectures "
                      "(${known})")
endif()
# The projects that try_compile makes read this file again, with these.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES FILELEN_ARCH)

set(CMAKE_SYSTEM_NAME Linux)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR ${filelen_cross_triplet})
set(CMAKE_C_COMPILER ${filelen_cross_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${filelen_cross_triplet}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${filelen_cross_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A qemu found before and since removed (qemu-user-static, replaced by
# qemu-user) is looked for again.
if(FILELEN_QEMU AND NOT EXISTS "${FILELEN_QEMU}")
  unset(FILELEN_QEMU CACHE)
endif()
find_program(FILELEN_QEMU NAMES qemu-${filelen_cross_qemu}-static qemu-${filelen_cross_qemu} NO_CMAKE_FIND_ROOT_PATH)
# The programs load the C and C++ libraries they were linked against: the
# cross toolchain's own, in /usr/TRIPLET. The library path makes the loader
# take them before any that the build machine's /etc/ld.so.cache names: a C
# library of another version (libc6-i386 in /lib32, say) hangs a program that
# starts a thread.
if(FILELEN_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${FILELEN_QEMU} -L /usr/${filelen_cross_triplet} -E
                                    LD_LIBRARY_PATH=/usr/${filelen_cross_triplet}/lib)
endif()
