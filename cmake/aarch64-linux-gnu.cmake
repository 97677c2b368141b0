# Cross-compiles for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu, and
# runs what it builds under qemu-aarch64-static.
set(FILELEN_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
