# The Windows release: tiger160-<version>-win32.zip (or -win64.zip from the
# 64-bit build) holding tiger160.dll,
# tiger160sum.exe, a README for Windows users (README.txt, not the
# project's README.md) and a SHA-256 list of the three (SHA256SUMS, for
# `sha256sum -c`). Only the `win32zip` component goes into it.
install(TARGETS tiger160 tiger160sum RUNTIME DESTINATION . COMPONENT win32zip)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(TIGER160_ZIP_BITS 64)
else()
  set(TIGER160_ZIP_BITS 32)
endif()
# CRLF line ends, which every Notepad shows as lines.
configure_file(${CMAKE_CURRENT_LIST_DIR}/README-Windows.txt ${PROJECT_BINARY_DIR}/README.txt @ONLY
               NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION . COMPONENT win32zip)
# Checksums of the files as installed (after any stripping).
install(CODE "set(TIGER160_FILES tiger160.dll tiger160sum.exe README.txt)"
        SCRIPT ${PROJECT_SOURCE_DIR}/cmake/WriteChecksums.cmake COMPONENT win32zip)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win${TIGER160_ZIP_BITS})
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};win32zip;/")
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/ReproducibleZip.cmake)
