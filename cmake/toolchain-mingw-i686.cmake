# Cross build for 32-bit Windows with Debian's mingw-w64 (posix thread model,
# so std::thread and std::mutex exist). Tests run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TIGER160_MINGW i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TIGER160_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TIGER160_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TIGER160_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TIGER160_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# SSE2 at most. Callers built by other compilers may keep the stack aligned to
# only 4 bytes: -mstackrealign (Debian's default for this target, stated here
# for other toolchains) realigns it in every function that needs more.
# libgcc, libstdc++ and winpthread go inside each binary, so the DLL and the
# executables need only system DLLs.
set(CMAKE_C_FLAGS_INIT "-msse2 -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mstackrealign")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

find_program(TIGER160_WINE NAMES wine)
if(TIGER160_WINE)
  # Quiet: wine's own diagnostics would bury the tests' output. A UTF-8
  # locale, so wine can map non-ASCII ANSI names to host file names also
  # where the environment sets none.
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all LC_ALL=C.UTF-8 ${TIGER160_WINE})
endif()

# The static run-time libraries carry debug information; release binaries drop it.
set(CMAKE_SHARED_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
