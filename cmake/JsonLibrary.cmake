# nlohmann/json (Debian's nlohmann-json3-dev, headers only), which reads the
# host's JSON Lines lists: target tiger160_json. A native build takes the
# package's CMake files. A cross build (Windows, 32-bit x86, other
# architectures) takes the same headers through a folder holding only them:
# the package's folder, /usr/include, also holds the build machine's C
# library headers, which must not come before the target's own.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(nlohmann_json 3.10 REQUIRED)
  add_library(tiger160_json INTERFACE)
  target_link_libraries(tiger160_json INTERFACE nlohmann_json::nlohmann_json)
else()
  find_path(TIGER160_JSON_INCLUDE_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
            REQUIRED)
  set(TIGER160_JSON_LINKS ${CMAKE_BINARY_DIR}/json-include)
  file(MAKE_DIRECTORY ${TIGER160_JSON_LINKS})
  file(CREATE_LINK ${TIGER160_JSON_INCLUDE_DIR}/nlohmann ${TIGER160_JSON_LINKS}/nlohmann SYMBOLIC)
  add_library(tiger160_json INTERFACE)
  target_include_directories(tiger160_json SYSTEM INTERFACE ${TIGER160_JSON_LINKS})
endif()
