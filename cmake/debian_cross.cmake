# The common part of the toolchain files for Debian's cross compilers: set
# FILELEN_TRIPLET (aarch64-linux-gnu, ...) and CMAKE_SYSTEM_PROCESSOR, and
# FILELEN_QEMU_CPU where qemu names the CPU otherwise (i386 for i686), then
# include this. It builds with FILELEN_TRIPLET-gcc and -g++, and runs what it
# builds under qemu-user, called directly, so that nothing depends on the build
# machine's binfmt_misc registration.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${FILELEN_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${FILELEN_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${FILELEN_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs load the C and C++ libraries they were linked against: the
# cross toolchain's own, in /usr/FILELEN_TRIPLET. The library path makes the
# loader take them before any that the build machine's /etc/ld.so.cache
# names: a C library of another version (libc6-i386 in /lib32, say) hangs a
# program that starts a thread.
if(NOT FILELEN_QEMU_CPU)
  set(FILELEN_QEMU_CPU ${CMAKE_SYSTEM_PROCESSOR})
endif()
find_program(FILELEN_QEMU qemu-${FILELEN_QEMU_CPU}-static NO_CMAKE_FIND_ROOT_PATH)
if(FILELEN_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${FILELEN_QEMU} -L /usr/${FILELEN_TRIPLET} -E
                                    LD_LIBRARY_PATH=/usr/${FILELEN_TRIPLET}/lib)
endif()
