# Configures, builds and runs tests/embed/parent, which embeds the project,
# then installs the parent and checks that nothing of Vornak was installed.
#   cmake -DSOURCE= -DPARENT= -DWORK= -DGENERATOR= -DCC= -DCXX=
#         -P check_embed.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../run_or_fail.cmake)

file(REMOVE_RECURSE ${WORK})
# No build type: the embedded project must not choose one for the parent.
run(${CMAKE_COMMAND} -S ${PARENT} -B ${WORK}/build -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${CC} -DCMAKE_CXX_COMPILER=${CXX}
    -DVORNAK_SOURCE=${SOURCE})
run(${CMAKE_COMMAND} --build ${WORK}/build -j 4)
run(${WORK}/build/parent_host)
message(STATUS "embedded host: ${out}")

# The parent's tests are its own alone.
run(${CMAKE_COMMAND} -E chdir ${WORK}/build ctest -N)
if(NOT out MATCHES "Total Tests: 1\n")
  message(FATAL_ERROR "the parent gained tests:\n${out}")
endif()

# Installing the parent installs nothing of Vornak.
run(${CMAKE_COMMAND} --install ${WORK}/build --prefix ${WORK}/prefix)
file(GLOB_RECURSE installed RELATIVE ${WORK}/prefix ${WORK}/prefix/*)
if(NOT installed STREQUAL "bin/parent_host")
  message(FATAL_ERROR "installed besides the parent's host: ${installed}")
endif()
