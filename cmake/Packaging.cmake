# Packages built by CPack from the installed files: `cpack` in the build
# folder. One block per platform below; the common settings come first.
set(CPACK_PACKAGE_NAME tiger160)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "tiger160")
set(CPACK_PACKAGE_CONTACT "tiger160 developers <tiger160@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tiger/160 hash plug-in, the tiger160sum tool and libtiger160-core")
set(CPACK_PACKAGE_DESCRIPTION
    "A hash plug-in exporting Init and GetHash that adds Tiger/160 (the 1996 Tiger hash cut to 160 bits) to a file-hashing host; tiger160sum, a sha1sum-like command that loads it; and libtiger160-core, the engine as a C library.")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  include(${PROJECT_SOURCE_DIR}/cmake/PackagingWin32.cmake)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
endif()

include(CPack)
