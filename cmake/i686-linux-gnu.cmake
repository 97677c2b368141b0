# Cross-compiles for 32-bit x86 Linux with Debian's g++-i686-linux-gnu, and
# runs what it builds under qemu-i386-static, so that the 32-bit program is
# tested whether or not the kernel runs 32-bit programs itself.
set(FILELEN_TRIPLET i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(FILELEN_QEMU_CPU i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
