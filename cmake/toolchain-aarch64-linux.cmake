# Linux on 64-bit ARM: Debian's g++-aarch64-linux-gnu, programs under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TIGER160_TRIPLET aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/QemuLinux.cmake)
