# cmake -DNM=nm -DLIBRARY=libVornak.so -P check_exports.cmake
# Fails unless the dynamic symbol table defines exactly the four routines.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE table RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${table}")
set(names)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* ([^ ]+)$" "\\1" name "${line}")
  list(APPEND names ${name})
endforeach()
list(SORT names)
set(want calcdd_ calcsc_ calcsx_ initcx_)
if(NOT names STREQUAL want)
  message(FATAL_ERROR "exported: '${names}', want: '${want}'\n${table}")
endif()
message(STATUS "exports: ${names}")
