# Warnings for every target of the project: tiger160_warnings(target).
function(tiger160_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 reports std::string assignments as overlapping copies (a false positive).
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(TIGER160_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
