# The settings the project's shared libraries share:
#   vornak_shared_library(<target> EXPORTS <version script>)
# the project's version and SONAME (its major version) and strict float
# arithmetic; on Windows no "lib" prefix and, with MinGW, the C++ runtime
# linked in, so that the DLL needs only system DLLs and the project's own;
# on ELF platforms the version script as the export list, --as-needed and
# --no-undefined.
function(vornak_shared_library target)
  cmake_parse_arguments(arg "" "EXPORTS" "" ${ARGN})
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
  vornak_strict_float(${target})
  if(WIN32)
    set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX "")
    if(MINGW)
      target_link_options(${target} PRIVATE -static)
    endif()
  elseif(NOT APPLE)
    target_link_options(${target} PRIVATE
      "LINKER:--version-script=${arg_EXPORTS}" "LINKER:--as-needed")
    # Clang's sanitizers put their runtime into the executables only, so a
    # sanitized library leaves its references to it for the loader.
    if(NOT (CMAKE_CXX_COMPILER_ID MATCHES "Clang"
            AND CMAKE_CXX_FLAGS MATCHES "-fsanitize"))
      target_link_options(${target} PRIVATE "LINKER:--no-undefined")
    endif()
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${arg_EXPORTS})
  endif()
endfunction()
