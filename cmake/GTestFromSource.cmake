# GoogleTest built from source for the target: a cross build cannot link the
# host's prebuilt libraries. Debian's libgtest-dev ships the sources.
set(VORNAK_GTEST_SOURCE /usr/src/googletest
    CACHE PATH "GoogleTest sources, built when cross-compiling")
if(NOT EXISTS ${VORNAK_GTEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "no GoogleTest sources in ${VORNAK_GTEST_SOURCE}")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# Third-party code: built without the project's warning options.
get_directory_property(vornak_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
add_subdirectory(${VORNAK_GTEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest
                 EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${vornak_options}")
foreach(lib gtest gtest_main gmock gmock_main)
  if(TARGET ${lib} AND NOT TARGET GTest::${lib})
    add_library(GTest::${lib} ALIAS ${lib})
  endif()
endforeach()
