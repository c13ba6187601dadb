# RapidJSON (Debian's rapidjson-dev, headers only), which reads the host's
# JSON Lines lists: target tiger160_json. Every build, native or cross
# (Windows, 32-bit x86, other architectures), takes the package's headers
# through a folder holding only them: the package's folder, /usr/include,
# also holds the build machine's C library headers, which must not come
# before a cross target's own.
find_path(TIGER160_JSON_INCLUDE_DIR rapidjson/reader.h PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
          REQUIRED)
set(TIGER160_JSON_LINKS ${CMAKE_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${TIGER160_JSON_LINKS})
file(CREATE_LINK ${TIGER160_JSON_INCLUDE_DIR}/rapidjson ${TIGER160_JSON_LINKS}/rapidjson SYMBOLIC)
add_library(tiger160_json INTERFACE)
target_include_directories(tiger160_json SYSTEM INTERFACE ${TIGER160_JSON_LINKS})
