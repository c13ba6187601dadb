# Shared by the Linux toolchains whose programs run under qemu-user, called by
# name since no binfmt handler is registered. The including file sets
# CMAKE_SYSTEM_PROCESSOR (qemu's name for it), and TIGER160_TRIPLET for a
# Debian cross compiler or TIGER160_QEMU_CPU for a CPU model of the native
# architecture.
#
# TIGER160_TARGET_ROOT (cache or environment): a folder holding the target's
# Debian library packages unpacked (libgcrypt for the oracle tests); searched
# for libraries and headers, and its libraries found at run time.
set(CMAKE_SYSTEM_NAME Linux)

set(TIGER160_QEMU_ARGS)
if(TIGER160_TRIPLET)
  set(CMAKE_C_COMPILER ${TIGER160_TRIPLET}-gcc)
  set(CMAKE_CXX_COMPILER ${TIGER160_TRIPLET}-g++)
  # The cross toolchain's root: the target's C and C++ run-time libraries.
  set(TIGER160_SYSROOT /usr/${TIGER160_TRIPLET})
  list(APPEND TIGER160_QEMU_ARGS -L ${TIGER160_SYSROOT})

  if(NOT TIGER160_TARGET_ROOT AND DEFINED ENV{TIGER160_TARGET_ROOT})
    set(TIGER160_TARGET_ROOT $ENV{TIGER160_TARGET_ROOT})
  endif()
  set(CMAKE_FIND_ROOT_PATH ${TIGER160_SYSROOT} ${TIGER160_TARGET_ROOT})
  set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
  if(TIGER160_TARGET_ROOT)
    # Its libraries' own dependencies (libgpg-error), for the linker and at run time.
    set(libs ${TIGER160_TARGET_ROOT}/usr/lib/${TIGER160_TRIPLET}:${TIGER160_TARGET_ROOT}/lib/${TIGER160_TRIPLET})
    set(CMAKE_EXE_LINKER_FLAGS_INIT -Wl,-rpath-link,${libs})
    list(APPEND TIGER160_QEMU_ARGS -E LD_LIBRARY_PATH=${libs})
  endif()
else()
  set(CMAKE_C_COMPILER gcc)
  set(CMAKE_CXX_COMPILER g++)
endif()
if(TIGER160_QEMU_CPU)
  list(APPEND TIGER160_QEMU_ARGS -cpu ${TIGER160_QEMU_CPU})
endif()

find_program(TIGER160_QEMU qemu-${CMAKE_SYSTEM_PROCESSOR} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TIGER160_QEMU} ${TIGER160_QEMU_ARGS})
