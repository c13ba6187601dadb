# What both Windows cross builds share (Debian's mingw-w64, posix thread
# model, so std::thread and std::mutex exist). The including toolchain file
# sets TIGER160_MINGW (the target triple) and CMAKE_SYSTEM_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${TIGER160_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TIGER160_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TIGER160_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TIGER160_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread go inside each binary, so the DLL and the
# executables need only system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# The static run-time libraries carry debug information; release binaries drop it.
set(CMAKE_SHARED_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
