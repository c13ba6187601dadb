# tiger160_static_cxx_runtime(target): the target carries the parts of the
# C++ runtime (libstdc++, libgcc) that it uses, so that starting tiger160sum
# or loading the plug-in maps and relocates no libstdc++.so, a large part of
# a short run's time. Unused sections are left out (--gc-sections: a
# smaller binary with fewer relocations). The plug-in
# exports Init and GetHash only, so its copy stays its own; each copy gives
# its memory back when its binary ends or is unloaded
# (platform/StaticRuntime.cpp). Linux (GCC's runtime); Windows binaries are
# linked statically by their toolchain and only get the release. Not in
# sanitizer or fuzzing builds, whose runtimes stand in for parts of libstdc++.
include(CheckLinkerFlag)

if(NOT WIN32 AND NOT TIGER160_SANITIZE AND NOT TIGER160_FUZZ)
  check_linker_flag(CXX "-static-libstdc++" TIGER160_HAS_STATIC_LIBSTDCXX)
  check_linker_flag(CXX "-static-libgcc" TIGER160_HAS_STATIC_LIBGCC)
  check_linker_flag(CXX "-Wl,--gc-sections" TIGER160_HAS_GC_SECTIONS)
endif()

# The release, compiled once for every binary that links it.
if(TIGER160_HAS_STATIC_LIBSTDCXX OR (WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"))
  add_library(tiger160_static_runtime OBJECT ${PROJECT_SOURCE_DIR}/platform/StaticRuntime.cpp)
  tiger160_warnings(tiger160_static_runtime)
endif()

function(tiger160_static_cxx_runtime target)
  if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Linked statically by the toolchain already: only the release.
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:tiger160_static_runtime>)
    return()
  endif()
  if(TIGER160_HAS_STATIC_LIBSTDCXX)
    target_link_options(${target} PRIVATE -static-libstdc++)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:tiger160_static_runtime>)
  endif()
  if(TIGER160_HAS_STATIC_LIBGCC)
    target_link_options(${target} PRIVATE -static-libgcc)
  endif()
  if(TIGER160_HAS_STATIC_LIBSTDCXX AND TIGER160_HAS_GC_SECTIONS)
    target_link_options(${target} PRIVATE -Wl,--gc-sections)
  endif()
endfunction()
