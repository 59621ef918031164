# Installs the public headers, the shared library, a CMake package
# (find_package(Vornak) -> Vornak::Vornak) and the pkg-config file vornak.pc.
# The model library joins the same export set from model/ (install(TARGETS
# VornakModel EXPORT VornakTargets ...)), so that the package gives
# Vornak::VornakModel as well.
include(CMakePackageConfigHelpers)

set(vornak_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Vornak)

install(TARGETS Vornak EXPORT VornakTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/vornak.h ${vornak_generated_include}/vornak_version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT VornakTargets NAMESPACE Vornak:: DESTINATION ${vornak_cmake_dir})

configure_package_config_file(cmake/VornakConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VornakConfig.cmake
  INSTALL_DESTINATION ${vornak_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VornakConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VornakConfig.cmake
              ${PROJECT_BINARY_DIR}/VornakConfigVersion.cmake
        DESTINATION ${vornak_cmake_dir})

# vornak.pc is written at install time so that it names the prefix actually
# installed into (cmake --install --prefix), not the one configured.
set(vornak_pc ${PROJECT_BINARY_DIR}/pkgconfig/vornak.pc)
install(CODE "
  set(pc_prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(pc_libdir \"${CMAKE_INSTALL_LIBDIR}\")
  set(pc_includedir \"${CMAKE_INSTALL_INCLUDEDIR}\")
  foreach(var pc_libdir pc_includedir)
    if(NOT IS_ABSOLUTE \"\${\${var}}\")
      set(\${var} \"\\\${prefix}/\${\${var}}\")
    endif()
  endforeach()
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/cmake/vornak.pc.in\" \"${vornak_pc}\" @ONLY)
")
install(FILES ${vornak_pc} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
