# Warnings for the project's own C and C++ code: -Wall -Wextra, and with
# VORNAK_WERROR (on in CI) as errors. Set for this directory and below, never
# for a parent; third-party code built here (GoogleTest from source) is added
# without them.
option(VORNAK_WERROR "Make the project's compiler warnings errors" OFF)
if(NOT MSVC)
  set(vornak_warning_flags -Wall -Wextra)
  if(VORNAK_WERROR)
    list(APPEND vornak_warning_flags -Werror)
  endif()
  foreach(flag IN LISTS vornak_warning_flags)
    add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:${flag}>)
  endforeach()
endif()
