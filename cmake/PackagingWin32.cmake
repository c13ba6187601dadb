# The Windows release: tiger160-<version>-win32.zip (or -win64.zip from the
# 64-bit build) holding tiger160.dll,
# tiger160sum.exe (which loads the DLL from its own folder), the README and a
# SHA-256 list of the three (SHA256SUMS, for `sha256sum -c`). Only the
# `win32zip` component goes into it.
install(TARGETS tiger160 tiger160sum RUNTIME DESTINATION . COMPONENT win32zip)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . COMPONENT win32zip)
# Checksums of the files as installed (after any stripping).
install(CODE "set(TIGER160_FILES tiger160.dll tiger160sum.exe README.md)"
        SCRIPT ${PROJECT_SOURCE_DIR}/cmake/WriteChecksums.cmake COMPONENT win32zip)

set(CPACK_GENERATOR ZIP)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win64)
else()
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win32)
endif()
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};win32zip;/")
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/ReproducibleZip.cmake)
