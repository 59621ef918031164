# Installs the build tree into a fresh prefix, checks what landed there, then
# builds and runs a consumer through find_package(Vornak) and through
# pkg-config, and runs the installed vornak-score.
#   cmake -DBUILD_DIR= -DWORK= -DCONSUMER= -DLIBDIR= -DGENERATOR= -DCC=
#         -DPKG_CONFIG= -DREADELF= -DCLI_INPUT= -P check_package.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../run_or_fail.cmake)

set(prefix ${WORK}/prefix)
file(REMOVE_RECURSE ${WORK})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# What is installed, and what is not.
set(lib ${prefix}/${LIBDIR})
foreach(path include/vornak.h include/vornak_version.h include/vornak_model.h
        ${LIBDIR}/libVornak.so.1.0.0 ${LIBDIR}/libVornakModel.so.1.0.0
        ${LIBDIR}/cmake/Vornak/VornakConfig.cmake
        ${LIBDIR}/cmake/Vornak/VornakConfigVersion.cmake
        ${LIBDIR}/cmake/Vornak/VornakTargets.cmake
        ${LIBDIR}/pkgconfig/vornak.pc ${LIBDIR}/pkgconfig/vornak-model.pc)
  if(NOT EXISTS ${prefix}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
foreach(link libVornak.so libVornak.so.1 libVornakModel.so
        libVornakModel.so.1)
  if(NOT IS_SYMLINK ${lib}/${link})
    message(FATAL_ERROR "not a symbolic link: ${LIBDIR}/${link}")
  endif()
endforeach()
file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
foreach(path IN LISTS installed)
  if(path MATCHES "\\.a$|internal|test")
    message(FATAL_ERROR "installed but internal: ${path}")
  endif()
endforeach()
if(READELF)
  foreach(name libVornak libVornakModel)
    run(${READELF} -d ${lib}/${name}.so.1.0.0)
    if(NOT out MATCHES "SONAME[^\n]*\\[${name}\\.so\\.1\\]")
      message(FATAL_ERROR "SONAME is not ${name}.so.1:\n${out}")
    endif()
  endforeach()
endif()

# CMake: find_package(Vornak 1.0) and Vornak::Vornak, run path from the target.
run(${CMAKE_COMMAND} -S ${CONSUMER} -B ${WORK}/cmake-consumer -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${CC} -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK}/cmake-consumer)
foreach(program consumer model_consumer)
  run(${WORK}/cmake-consumer/${program})
  message(STATUS "find_package ${program}: ${out}")
endforeach()

# pkg-config, with the compiler alone.
set(ENV{PKG_CONFIG_PATH} ${lib}/pkgconfig)
run(${PKG_CONFIG} --modversion vornak)
if(NOT out MATCHES "^1\\.0\\.0")
  message(FATAL_ERROR "vornak.pc has version ${out}")
endif()
run(${PKG_CONFIG} --cflags --libs vornak)
separate_arguments(flags UNIX_COMMAND "${out}")
run(${CC} ${CONSUMER}/main.c ${flags} -o ${WORK}/pc-consumer)
run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${lib} ${WORK}/pc-consumer)
message(STATUS "pkg-config consumer (${flags}): ${out}")
run(${PKG_CONFIG} --cflags --libs vornak-model)
separate_arguments(flags UNIX_COMMAND "${out}")
run(${CC} ${CONSUMER}/model.c ${flags} -lm -o ${WORK}/pc-model-consumer)
run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${lib} ${WORK}/pc-model-consumer)
message(STATUS "pkg-config model consumer (${flags}): ${out}")

# The installed command-line host finds the library by its run path.
if(CLI_INPUT)
  run(${prefix}/bin/vornak-score --x age --solve ${CLI_INPUT})
  if(NOT out MATCHES "estimate ")
    message(FATAL_ERROR "installed vornak-score printed:\n${out}")
  endif()
endif()
