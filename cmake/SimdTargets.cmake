# The vector targets of the kernels, from the table in src/target_table.h:
# each row's folder src/<name>/ holds kernels.cpp and target.cmake, which
# sets target_builds (whether it builds here) and target_flags (its compiler
# flags). Targets that cannot be built here stay out, and dispatch knows
# through VORNAK_BUILT_<name> (1 or 0).
#   vornak_add_simd_targets(<target> [SOURCES <dir>])
# adds the kernels, or with SOURCES each row's <dir>/<name>.cpp where there
# is one (other code compiled per target with the same flags).

# The names of the table's rows, best first.
function(vornak_target_names out)
  file(READ ${PROJECT_SOURCE_DIR}/src/target_table.h table)
  string(REGEX MATCHALL "\n  X\\([a-z0-9_]+," rows "${table}")
  set(names "")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "^\n  X\\(([a-z0-9_]+),$" "\\1" name "${row}")
    list(APPEND names ${name})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

function(vornak_add_simd_targets target)
  cmake_parse_arguments(arg "" "SOURCES" "" ${ARGN})
  vornak_target_names(names)
  set(vornak_x86_64 OFF)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|x64)$"
     AND CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(vornak_x86_64 ON)
  endif()
  set(vornak_wide_vector_flags "")
  if(MINGW)
    # The Win64 ABI keeps the stack 16-byte aligned only; GCC would still
    # spill 32- and 64-byte vectors with aligned moves.
    set(vornak_wide_vector_flags -Wa,-muse-unaligned-vector-move)
  endif()
  foreach(name IN LISTS names)
    set(target_builds OFF)
    set(target_flags "")
    include(${PROJECT_SOURCE_DIR}/src/${name}/target.cmake)
    if(MSVC)
      set(target_builds OFF)  # the kernel bodies use GCC vector extensions
    endif()
    set(source ${PROJECT_SOURCE_DIR}/src/${name}/kernels.cpp)
    if(arg_SOURCES)
      set(source ${arg_SOURCES}/${name}.cpp)
      if(NOT EXISTS ${source})
        set(target_builds OFF)
      endif()
    endif()
    if(target_builds)
      target_sources(${target} PRIVATE ${source})
      set_source_files_properties(${source} PROPERTIES
                                  COMPILE_OPTIONS "${target_flags}")
      target_compile_definitions(${target} PRIVATE VORNAK_BUILT_${name}=1)
    else()
      target_compile_definitions(${target} PRIVATE VORNAK_BUILT_${name}=0)
    endif()
  endforeach()
endfunction()
