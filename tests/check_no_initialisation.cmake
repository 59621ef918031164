# cmake -DOBJDUMP=objdump -DLIBRARY=libVornak.so -DBASELINE=libempty.so
#       -P check_no_initialisation.cmake
# Fails unless the library's constructor lists (.init_array on ELF, .CRT on
# PE) and zero-initialised data (.bss) are no larger than those of an empty
# library built and linked the same way, which hold the C runtime's own
# entries, and unless its symbol table names none of libgcc's CPU-model data
# or constructor.
function(section_sizes file out)
  execute_process(COMMAND ${OBJDUMP} -h ${file} OUTPUT_VARIABLE table
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -h failed on ${file}")
  endif()
  foreach(section init_array CRT bss)
    # Idx Name Size VMA ...
    if(table MATCHES "\n +[0-9]+ \\.${section} +([0-9a-f]+) ")
      math(EXPR size "0x${CMAKE_MATCH_1}")
    else()
      set(size 0)
    endif()
    set(${out}_${section} ${size} PARENT_SCOPE)
  endforeach()
endfunction()

section_sizes(${LIBRARY} got)
section_sizes(${BASELINE} want)
foreach(section init_array CRT bss)
  if(got_${section} GREATER want_${section})
    message(FATAL_ERROR ".${section} holds ${got_${section}} bytes, the "
            "runtime's own ${want_${section}}: the library initialises or "
            "stores something of its own")
  endif()
  message(STATUS ".${section}: ${got_${section}} bytes, the runtime's own "
                 "${want_${section}}")
endforeach()

execute_process(COMMAND ${OBJDUMP} -t ${LIBRARY} OUTPUT_VARIABLE symbols
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -t failed on ${LIBRARY}")
endif()
foreach(name __cpu_model __cpu_features2 __cpu_indicator_init)
  if(symbols MATCHES "[ \t]_?${name}\n")
    message(FATAL_ERROR "${name} is linked in: libgcc's CPU detection, "
                        "with its constructor and data")
  endif()
endforeach()
