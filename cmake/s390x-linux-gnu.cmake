# Cross-compiles for 64-bit big-endian IBM Z Linux with Debian's
# g++-s390x-linux-gnu, and runs what it builds under qemu-s390x-static.
set(FILELEN_TRIPLET s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
