# cmake -DREADELF=readelf -DLIBRARY=libVornak.so -DBASELINE=libempty.so
#       -P check_no_initialisation.cmake
# Fails unless the library's .init_array and .bss are no larger than those of
# an empty library built by the same toolchain (the C runtime's own entries),
# and its symbol tables name none of libgcc's CPU-model data or constructor.
function(section_size file section out)
  execute_process(COMMAND ${READELF} -S -W ${file} OUTPUT_VARIABLE table
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${READELF} -S failed on ${file}")
  endif()
  # [Nr] Name Type Address Off Size ...: the size is the sixth field.
  string(REGEX MATCH " ${section} +[A-Z_]+ +[0-9a-f]+ +[0-9a-f]+ +([0-9a-f]+)"
         line "${table}")
  if(line)
    math(EXPR size "0x${CMAKE_MATCH_1}")
  else()
    set(size 0)
  endif()
  set(${out} ${size} PARENT_SCOPE)
endfunction()

foreach(section .init_array .bss)
  string(REPLACE "." "\\." pattern ${section})
  section_size(${LIBRARY} ${pattern} got)
  section_size(${BASELINE} ${pattern} want)
  if(got GREATER want)
    message(FATAL_ERROR "${section} holds ${got} bytes, the C runtime's own "
                        "${want}: the library initialises or stores something")
  endif()
  message(STATUS "${section}: ${got} bytes, the runtime's own ${want}")
endforeach()

execute_process(COMMAND ${READELF} -s -W ${LIBRARY} OUTPUT_VARIABLE symbols
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${READELF} -s failed on ${LIBRARY}")
endif()
foreach(name __cpu_model __cpu_features2 __cpu_indicator_init)
  if(symbols MATCHES "[ \t]${name}([@\n]|$)")
    message(FATAL_ERROR "${name} is linked in: libgcc's CPU detection, "
                        "with its constructor and data")
  endif()
endforeach()
