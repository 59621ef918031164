# cmake -DREFERENCE=prog -DHOSTS=prog;prog -DDATA=file.csv [-DEMULATOR=...]
#       -P same_bits.cmake
# Every host must print byte for byte what the C reference prints on DATA.
function(run program out)
  execute_process(COMMAND ${EMULATOR} ${program} ${DATA}
                  OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${program} ${DATA} failed: ${rc}")
  endif()
  string(REPLACE "\r" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

run(${REFERENCE} want)
# The reference itself: 69 observations, 41 groups, and the score at beta 0
# of the uncentred ages, 131.083817 (0x4303156E).
foreach(line "n 69" "ngroup 41" "score 00000000 00000000 4303156E")
  string(FIND "${want}" "${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the C reference lacks '${line}':\n${want}")
  endif()
endforeach()
foreach(host IN LISTS HOSTS)
  run(${host} got)
  if(NOT got STREQUAL want)
    file(WRITE ${host}.out "${got}")
    file(WRITE ${host}.want "${want}")
    message(FATAL_ERROR "${host} differs from the C reference: "
                        "diff ${host}.want ${host}.out")
  endif()
  message(STATUS "${host}: the C reference's bits")
endforeach()
