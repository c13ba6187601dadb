# What `cmake --install` puts where: the plug-in in a folder of its own,
# tiger160sum and its man page, and libtiger160-core with its header, CMake
# package (find_package(tiger160), target tiger160::core) and pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS tiger160sum RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A plug-in, loaded by path: no version in its name, no symlinks.
install(TARGETS tiger160
        LIBRARY DESTINATION ${TIGER160_PLUGIN_INSTALL_DIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/host/tiger160sum.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/plugin/plugin_exports.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tiger160)

if(TARGET tiger160_core_shared)
  set(TIGER160_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tiger160)
  install(TARGETS tiger160_core_shared EXPORT tiger160Targets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tiger160)
  install(EXPORT tiger160Targets NAMESPACE tiger160:: DESTINATION ${TIGER160_CMAKE_DIR})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tiger160Config.cmake.in
                                ${PROJECT_BINARY_DIR}/tiger160Config.cmake
                                INSTALL_DESTINATION ${TIGER160_CMAKE_DIR})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/tiger160ConfigVersion.cmake
                                   COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/tiger160Config.cmake ${PROJECT_BINARY_DIR}/tiger160ConfigVersion.cmake
          DESTINATION ${TIGER160_CMAKE_DIR})
  # pkg-config: paths relative to the file, so an installation can move.
  file(RELATIVE_PATH TIGER160_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/tiger160.pc.in ${PROJECT_BINARY_DIR}/tiger160.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/tiger160.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
