# Cross-compiles for 64-bit ARM Windows with clang, on the toolchain that
# packaging/windows-arm64-toolchain makes (FILELEN_WINDOWS_ARM64_TOOLCHAIN,
# its folder): mingw-w64's headers and C runtime on the UCRT, compiler-rt,
# libunwind and libc++. It sets up nothing to run what it builds: the tests
# that run a program of the build need a Wine for ARM64 (Debian 13's, under
# qemu-user).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ARM64)

set(FILELEN_WINDOWS_ARM64_TOOLCHAIN /opt/aarch64-w64-mingw32
    CACHE PATH "The folder packaging/windows-arm64-toolchain made the toolchain in")
# The test builds that CMake makes as it looks at the compiler use it too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES FILELEN_WINDOWS_ARM64_TOOLCHAIN)
set(filelen_toolchain_bin ${FILELEN_WINDOWS_ARM64_TOOLCHAIN}/bin/aarch64-w64-mingw32)
if(NOT EXISTS ${filelen_toolchain_bin}-clang++)
  message(FATAL_ERROR "No toolchain in ${FILELEN_WINDOWS_ARM64_TOOLCHAIN}: "
                      "packaging/windows-arm64-toolchain ${FILELEN_WINDOWS_ARM64_TOOLCHAIN} makes it")
endif()
set(CMAKE_C_COMPILER ${filelen_toolchain_bin}-clang)
set(CMAKE_CXX_COMPILER ${filelen_toolchain_bin}-clang++)
set(CMAKE_RC_COMPILER ${filelen_toolchain_bin}-windres)
set(CMAKE_AR ${filelen_toolchain_bin}-ar)
set(CMAKE_RANLIB ${filelen_toolchain_bin}-ranlib)
set(CMAKE_OBJDUMP ${filelen_toolchain_bin}-objdump)

set(CMAKE_FIND_ROOT_PATH ${FILELEN_WINDOWS_ARM64_TOOLCHAIN}/aarch64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A fresh Windows has none of the compiler's runtime DLLs: link them in.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
