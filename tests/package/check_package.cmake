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
foreach(path include/vornak.h include/vornak_version.h ${LIBDIR}/libVornak.so.1.0.0
        ${LIBDIR}/cmake/Vornak/VornakConfig.cmake
        ${LIBDIR}/cmake/Vornak/VornakConfigVersion.cmake
        ${LIBDIR}/cmake/Vornak/VornakTargets.cmake
        ${LIBDIR}/pkgconfig/vornak.pc)
  if(NOT EXISTS ${prefix}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
foreach(link libVornak.so libVornak.so.1)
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
  run(${READELF} -d ${lib}/libVornak.so.1.0.0)
  if(NOT out MATCHES "SONAME[^\n]*\\[libVornak\\.so\\.1\\]")
    message(FATAL_ERROR "SONAME is not libVornak.so.1:\n${out}")
  endif()
endif()

# CMake: find_package(Vornak 1.0) and Vornak::Vornak, run path from the target.
run(${CMAKE_COMMAND} -S ${CONSUMER} -B ${WORK}/cmake-consumer -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${CC} -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK}/cmake-consumer)
run(${WORK}/cmake-consumer/consumer)
message(STATUS "find_package consumer: ${out}")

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

# The installed command-line host finds the library by its run path.
if(CLI_INPUT)
  run(${prefix}/bin/vornak-score --x age --solve ${CLI_INPUT})
  if(NOT out MATCHES "estimate ")
    message(FATAL_ERROR "installed vornak-score printed:\n${out}")
  endif()
endif()
