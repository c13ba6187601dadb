# The native x86-64 build, its programs run under qemu-x86_64 as a Westmere
# CPU: x86-64 without BMI1 (nor AVX), so the engine takes its portable path.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TIGER160_QEMU_CPU Westmere)
include(${CMAKE_CURRENT_LIST_DIR}/QemuLinux.cmake)
