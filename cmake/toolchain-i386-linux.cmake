# 32-bit x86 Linux build on an x86-64 Debian host with Debian's cross compiler
# (g++-i686-linux-gnu; g++-multilib would conflict with the other cross
# compilers), i386 libraries from the i386 architecture.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TIGER160_I386_TRIPLET i686-linux-gnu)
if(NOT CMAKE_C_COMPILER)
  set(CMAKE_C_COMPILER ${TIGER160_I386_TRIPLET}-gcc)
endif()
if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER ${TIGER160_I386_TRIPLET}-g++)
endif()
# clang (the 32-bit fuzzing build) targets the same triplet and uses the
# cross compiler's libraries.
if(CMAKE_CXX_COMPILER MATCHES "clang")
  set(CMAKE_C_COMPILER_TARGET ${TIGER160_I386_TRIPLET})
  set(CMAKE_CXX_COMPILER_TARGET ${TIGER160_I386_TRIPLET})
  set(CMAKE_ASM_COMPILER_TARGET ${TIGER160_I386_TRIPLET})
endif()
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
# Never pick up the 64-bit libraries.
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu)
