# Flags for release-grade binaries, for every target of the project.
#
# Reproducible: the build folder and the source folder leave no trace in the
# binaries, and a Windows binary carries no link time stamp, so the same
# commit built in two folders gives the same bytes.
#
# Hardened (TIGER160_HARDENING, Linux and other ELF targets): position-
# independent executables, stack protector, stack clash protection,
# _FORTIFY_SOURCE=2 in optimised builds, read-only relocations bound at load
# time. Each flag only where the compiler takes it. No CET branch markers
# (-fcf-protection): Debian 12's own C start files carry none, so a program
# linked there cannot be marked whatever its own objects say.
# Windows binaries ask for address randomisation and a non-executable data
# area (DYNAMIC_BASE, NX_COMPAT; HIGH_ENTROPY_VA for 64-bit).
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

option(TIGER160_HARDENING "Build with the hardening flags" ON)

# Compiler flags go to C, C++ and assembly, never to the resource compiler.
function(tiger160_compile_flag_if_supported flag var)
  check_cxx_compiler_flag(${flag} ${var})
  if(${var})
    add_compile_options($<$<COMPILE_LANGUAGE:C,CXX,ASM>:${flag}>)
  endif()
endfunction()

function(tiger160_link_flag_if_supported flag var)
  check_linker_flag(CXX ${flag} ${var})
  if(${var})
    add_link_options(${flag})
  endif()
endfunction()

# Later maps are tried first: the build folder, then the sources around it.
tiger160_compile_flag_if_supported(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. TIGER160_HAS_PREFIX_MAP)
if(TIGER160_HAS_PREFIX_MAP)
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX,ASM>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=build>)
endif()

if(WIN32)
  tiger160_link_flag_if_supported(-Wl,--no-insert-timestamp TIGER160_HAS_NO_TIMESTAMP)
  if(TIGER160_HARDENING)
    tiger160_link_flag_if_supported(-Wl,--dynamicbase TIGER160_HAS_DYNAMICBASE)
    tiger160_link_flag_if_supported(-Wl,--nxcompat TIGER160_HAS_NXCOMPAT)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      tiger160_link_flag_if_supported(-Wl,--high-entropy-va TIGER160_HAS_HIGH_ENTROPY_VA)
    endif()
  endif()
  return()
endif()

if(NOT TIGER160_HARDENING)
  return()
endif()

# With CMAKE_POSITION_INDEPENDENT_CODE, executables are then linked as PIE.
check_pie_supported(LANGUAGES CXX)

tiger160_compile_flag_if_supported(-fstack-protector-strong TIGER160_HAS_STACK_PROTECTOR)
tiger160_compile_flag_if_supported(-fstack-clash-protection TIGER160_HAS_STACK_CLASH)
# Sanitizers replace the checked functions with their own.
if(NOT TIGER160_SANITIZE AND NOT TIGER160_FUZZ)
  add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
endif()
tiger160_link_flag_if_supported(-Wl,-z,relro TIGER160_HAS_RELRO)
tiger160_link_flag_if_supported(-Wl,-z,now TIGER160_HAS_NOW)
