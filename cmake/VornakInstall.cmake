# Installs the public headers, the shared libraries, a CMake package
# (find_package(Vornak) -> Vornak::Vornak and Vornak::VornakModel) and the
# pkg-config files vornak.pc and vornak-model.pc.
include(CMakePackageConfigHelpers)

set(vornak_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Vornak)

install(TARGETS Vornak VornakModel EXPORT VornakTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/vornak.h include/vornak_model.h
        ${vornak_generated_include}/vornak_version.h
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

# The .pc files are written at install time so that they name the prefix
# actually installed into (cmake --install --prefix), not the one configured.
set(vornak_pc_dir ${PROJECT_BINARY_DIR}/pkgconfig)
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
  foreach(pc vornak vornak-model)
    configure_file(\"${PROJECT_SOURCE_DIR}/cmake/\${pc}.pc.in\"
                   \"${vornak_pc_dir}/\${pc}.pc\" @ONLY)
  endforeach()
")
install(FILES ${vornak_pc_dir}/vornak.pc ${vornak_pc_dir}/vornak-model.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
