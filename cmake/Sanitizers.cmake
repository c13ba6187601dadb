# Sanitizer builds: TIGER160_SANITIZE is a -fsanitize= list, for example
# "address,undefined" or "thread". Every target of the build gets it; a
# finding stops the program (no recovery), so a test that trips one fails.
set(TIGER160_SANITIZE "" CACHE STRING "Sanitizers for every target (-fsanitize= list)")

if(TIGER160_SANITIZE)
  add_compile_options(-fsanitize=${TIGER160_SANITIZE} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${TIGER160_SANITIZE})
endif()

# Fuzzing builds (clang): coverage instrumentation everywhere, the libFuzzer
# driver only in the fuzz target.
option(TIGER160_FUZZ "Build the libFuzzer target (clang only)" OFF)
if(TIGER160_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
