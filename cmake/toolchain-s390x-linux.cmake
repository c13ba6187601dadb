# Linux on IBM Z (64-bit, big-endian): Debian's g++-s390x-linux-gnu, programs
# under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TIGER160_TRIPLET s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/QemuLinux.cmake)
