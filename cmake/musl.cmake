# Builds for the Linux architecture FILELEN_ARCH (Debian's name, a row of
# packaging/architectures) against musl: clang compiles with libc++'s headers
# and musl's (Debian's musl-dev, in /usr/include/MUSL), lld links musl's
# start-up code and libc.a (in /usr/lib/MUSL), MUSL being the row's musl
# triplet, and no C++ library: the program calls none. The result is the
# static program a release ships, linked as the row's link column says
# (static-pie, which needs musl's rcrt1.o, or static). FILELEN_ARCH is the
# cache variable's or else the environment's, and otherwise the machine's own
# (dpkg's, so that a 32-bit root on a 64-bit kernel builds for i386). Another
# architecture's program runs under qemu-QEMU-static
# (CMAKE_CROSSCOMPILING_EMULATOR). To build ARCH's static program:
#   cmake --workflow --preset release   # build/release/filelen, this machine's
#   FILELEN_ARCH=armhf cmake --preset release -B build/release-armhf && cmake --build build/release-armhf
# (the release preset names this file; --toolchain cmake/musl.cmake gives it
# to any other build). Needs clang, lld, libc++'s headers (libc++-dev) and
# musl-dev:ARCH, which brings the GNU cross compiler gcc-TRIPLET: its
# libgcc.a (C-library-neutral) gives what the processor lacks (64-bit
# division on the 32-bit ones, say), and its binutils' linker links where
# lld does not know the processor (s390x before lld 18).
# As a script (cmake -DFILELEN_ARCH=ARCH -P cmake/musl.cmake) it only checks
# that this machine has what it needs, failing with what it lacks: the test
# build asks it before building its musl program.
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/architectures.cmake)
if(NOT FILELEN_ARCH)
  set(FILELEN_ARCH "$ENV{FILELEN_ARCH}")
  if(NOT FILELEN_ARCH)
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE FILELEN_ARCH
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  set(FILELEN_ARCH "${FILELEN_ARCH}" CACHE STRING "The Debian architecture built for" FORCE)
endif()
filelen_architecture(filelen_musl debian "${FILELEN_ARCH}")
if(NOT filelen_musl_FOUND)
  filelen_architectures(known)
  message(FATAL_ERROR "cmake/musl.cmake: FILELEN_ARCH '${FILELEN_ARCH}' is not in packaging/architectures "
                      "(${known}); without dpkg, set it (in the environment, or with -D)")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES FILELEN_ARCH)

set(musl_lib /usr/lib/${filelen_musl_musl})
if(NOT EXISTS ${musl_lib}/libc.a)
  message(FATAL_ERROR "cmake/musl.cmake: no ${musl_lib}/libc.a: install musl-dev:${FILELEN_ARCH}")
endif()

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE machine OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET)
if(NOT FILELEN_ARCH STREQUAL machine)
  set(CMAKE_SYSTEM_NAME Linux)
  string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR ${filelen_musl_triplet})
  # The program is static: the emulator needs no libraries.
  find_program(FILELEN_QEMU NAMES qemu-${filelen_musl_qemu}-static qemu-${filelen_musl_qemu} NO_CMAKE_FIND_ROOT_PATH)
  if(FILELEN_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${FILELEN_QEMU})
  endif()
endif()

# The install's --strip with the binutils of the architecture's GNU cross
# compiler (binutils-TRIPLET, which gcc-TRIPLET brings): the machine's own
# strip leaves another architecture's program as it was, and llvm-strip is
# not among clang's packages.
if(EXISTS /usr/bin/${filelen_musl_triplet}-strip)
  set(CMAKE_STRIP /usr/bin/${filelen_musl_triplet}-strip)
endif()

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${filelen_musl_musl})
set(CMAKE_CXX_COMPILER_TARGET ${filelen_musl_musl})

# libc++'s headers, where clang finds them for this machine (their
# configuration, __config_site, is the same for every architecture), set up
# for musl.
execute_process(COMMAND clang++ -stdlib=libc++ -xc++ -E -v /dev/null OUTPUT_QUIET ERROR_VARIABLE search
                RESULT_VARIABLE failed)
string(REPLACE "\n" ";" libcxx_dirs "${search}")
list(FILTER libcxx_dirs INCLUDE REGEX "^ /[^ ]*/c\\+\\+/v1$")
list(TRANSFORM libcxx_dirs STRIP)
if(failed OR NOT libcxx_dirs)
  message(FATAL_ERROR "cmake/musl.cmake: clang++ finds no libc++ headers: install clang and libc++-dev")
endif()
list(TRANSFORM libcxx_dirs PREPEND "-isystem " OUTPUT_VARIABLE includes)
list(JOIN includes " " includes)
set(flags "-nostdlibinc -nostdinc++ ${includes} -isystem /usr/include/${filelen_musl_musl} -D_LIBCPP_HAS_MUSL_LIBC")

# Static-pie where musl can start such a program (rcrt1.o), else at a fixed
# address: as the table's link column says, which this holds to musl-dev.
if(EXISTS ${musl_lib}/rcrt1.o)
  set(can static-pie)
else()
  set(can static)
endif()
if(NOT filelen_musl_link STREQUAL can)
  message(FATAL_ERROR "cmake/musl.cmake: packaging/architectures links ${FILELEN_ARCH} ${filelen_musl_link}, "
                      "but ${musl_lib} makes ${can} programs")
endif()
if(can STREQUAL "static-pie")
  set(start ${musl_lib}/rcrt1.o)
  string(APPEND flags " -fPIE")
  set(link -static-pie)
else()
  set(start ${musl_lib}/crt1.o)
  string(APPEND flags " -fno-pie")
  set(link -static)
endif()
set(CMAKE_C_FLAGS_INIT "${flags}")
set(CMAKE_CXX_FLAGS_INIT "${flags}")

# The compiler's builtins from GCC's libgcc.a, of the GNU cross compiler
# that musl-dev brings (the machine's own compiler for the machine's own).
execute_process(COMMAND ${filelen_musl_triplet}-gcc -print-libgcc-file-name OUTPUT_VARIABLE libgcc
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
if(failed OR NOT EXISTS "${libgcc}")
  message(FATAL_ERROR "cmake/musl.cmake: no libgcc.a from ${filelen_musl_triplet}-gcc: install "
                      "gcc-${filelen_musl_triplet} (musl-dev:${FILELEN_ARCH} depends on it)")
endif()

# lld, where it knows the processor (an empty program links); else (lld 14
# and s390x, which lld has from version 18) the GNU linker of the cross
# compiler's binutils-TRIPLET.
execute_process(COMMAND clang --target=${filelen_musl_musl} -fuse-ld=lld -nostdlib -x c /dev/null -o /dev/null
                RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
if(failed)
  set(linker --ld-path=/usr/bin/${filelen_musl_triplet}-ld)
else()
  set(linker -fuse-ld=lld)
endif()

# Musl's start-up objects around the program's, then libc.a and the builtins,
# in every program linked (CMake's own checks too); the flags of compiling
# (the headers) unused there, unsaid.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Qunused-arguments ${linker} -nostdlib ${link}")
foreach(lang C CXX)
  set(CMAKE_${lang}_LINK_EXECUTABLE
      "<CMAKE_${lang}_COMPILER> <FLAGS> <CMAKE_${lang}_LINK_FLAGS> <LINK_FLAGS> ${start} ${musl_lib}/crti.o "
      "<OBJECTS> -o <TARGET> <LINK_LIBRARIES> ${musl_lib}/libc.a ${libgcc} ${musl_lib}/crtn.o")
  string(REPLACE ";" "" CMAKE_${lang}_LINK_EXECUTABLE "${CMAKE_${lang}_LINK_EXECUTABLE}")
endforeach()
