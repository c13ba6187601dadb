# The Windows release zip, built by CPack from the installed files (`cpack`
# in the build folder). The Debian packages come from debian/ instead
# (dpkg-buildpackage).
if(NOT WIN32)
  return()
endif()
set(CPACK_PACKAGE_NAME tiger160)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "tiger160")
set(CPACK_PACKAGE_CONTACT "tiger160 developers <maintainers@tiger160.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tiger/160 hash plug-in and the tiger160sum tool")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
include(${PROJECT_SOURCE_DIR}/cmake/PackagingWin32.cmake)
include(CPack)
