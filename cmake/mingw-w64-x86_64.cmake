# Cross-compiles for 64-bit Windows with mingw-w64, and runs what it builds
# under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix thread model gives std::mutex, which GoogleTest needs.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A fresh Windows has none of the compiler's runtime DLLs: link them in.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

find_program(WINE NAMES wine wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
find_program(FILELEN_ENV env NO_CMAKE_FIND_ROOT_PATH)
if(WINE AND FILELEN_ENV)
  # Wine runs in an environment of the build's own, not the caller's: its
  # prefix, home and runtime directory in the build directory (made by
  # cmake/windows.cmake), no debugging output but the heap's errors and
  # warnings (a wrong free, which Windows would end the process for, is only
  # a warning under Wine: cmake/windows.cmake), no .NET or HTML engine to
  # install into the prefix, and one locale; and what a preset adds in
  # FILELEN_WINE_EXTRA_ENVIRONMENT (gcov's GCOV_PREFIX for the coverage build).
  set(FILELEN_WINE_DIR ${CMAKE_BINARY_DIR}/wine)
  set(FILELEN_WINE_ENVIRONMENT
      PATH=/usr/bin:/bin HOME=${FILELEN_WINE_DIR}/home WINEPREFIX=${FILELEN_WINE_DIR}/prefix
      XDG_RUNTIME_DIR=${FILELEN_WINE_DIR}/runtime WINEDEBUG=-all,err+heap,warn+heap "WINEDLLOVERRIDES=mscoree,mshtml="
      LC_ALL=C.UTF-8 ${FILELEN_WINE_EXTRA_ENVIRONMENT})
  set(CMAKE_CROSSCOMPILING_EMULATOR ${FILELEN_ENV} -i ${FILELEN_WINE_ENVIRONMENT} ${WINE})
  # The same, for the console case in a pseudo-terminal, which expects a console there.
  set(FILELEN_WINE_CONSOLE_EMULATOR ${FILELEN_ENV} -i ${FILELEN_WINE_ENVIRONMENT}
                                    FILELEN_CONSOLE_TEST=1 ${WINE})
endif()
