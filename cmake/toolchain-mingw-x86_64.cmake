# Cross build for 64-bit Windows. Tests run under 64-bit wine in a prefix of
# its own (the default one is 32-bit and refuses 64-bit programs);
# scripts/test-windows64.sh creates it.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TIGER160_MINGW x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)

find_program(TIGER160_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(TIGER160_WINE)
  set(TIGER160_WINEPREFIX "$ENV{HOME}/.wine64" CACHE PATH "64-bit wine prefix for the tests")
  # As for 32-bit: quiet, and a UTF-8 locale for non-ASCII ANSI names.
  set(TIGER160_WINE_ENV WINEDEBUG=-all LC_ALL=C.UTF-8 WINEARCH=win64 WINEPREFIX=${TIGER160_WINEPREFIX})
  set(CMAKE_CROSSCOMPILING_EMULATOR env ${TIGER160_WINE_ENV} ${TIGER160_WINE})
endif()
