# Cross build for 32-bit Windows. Tests run under wine.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TIGER160_MINGW i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)

# SSE2 at most. Callers built by other compilers may keep the stack aligned to
# only 4 bytes: -mstackrealign (Debian's default for this target, stated here
# for other toolchains) realigns it in every function that needs more.
set(CMAKE_C_FLAGS_INIT "-msse2 -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mstackrealign")

find_program(TIGER160_WINE NAMES wine)
if(TIGER160_WINE)
  # Quiet: wine's own diagnostics would bury the tests' output. A UTF-8
  # locale, so wine can map non-ASCII ANSI names to host file names also
  # where the environment sets none.
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all LC_ALL=C.UTF-8 ${TIGER160_WINE})
endif()
