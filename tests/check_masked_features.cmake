# cmake -DPROGRAM=target_bits -P check_masked_features.cmake
# Runs PROGRAM as it is and with glibc's tunables masking CPU features: each
# masked run must choose a target that needs none of the masked features,
# another one where the unmasked run's needed them, and give the same bits.
cmake_minimum_required(VERSION 3.16)
function(run_program tunables out_target out_digest)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "GLIBC_TUNABLES=${tunables}"
                          ${PROGRAM}
                  OUTPUT_VARIABLE output RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT output MATCHES "^([a-z0-9_]+) ([0-9a-f]+)\n$")
    message(FATAL_ERROR "${PROGRAM} under '${tunables}' failed: ${rc} ${output}")
  endif()
  set(${out_target} ${CMAKE_MATCH_1} PARENT_SCOPE)
  set(${out_digest} ${CMAKE_MATCH_2} PARENT_SCOPE)
endfunction()

run_program("" target digest)
message(STATUS "unmasked: ${target} ${digest}")
# The masks and the targets each rules out.
set(masks "-AVX512F" "-AVX512F,-AVX2")
set(excluded_0 avx512)
set(excluded_1 avx512 avx2)
set(i 0)
foreach(mask IN LISTS masks)
  run_program("glibc.cpu.hwcaps=${mask}" masked masked_digest)
  message(STATUS "${mask}: ${masked} ${masked_digest}")
  if(masked IN_LIST excluded_${i})
    message(FATAL_ERROR "with ${mask} the target is still ${masked}")
  endif()
  if(NOT masked_digest STREQUAL digest)
    message(FATAL_ERROR "with ${mask} (${masked}) the bits differ from "
                        "${target}'s")
  endif()
  math(EXPR i "${i} + 1")
endforeach()
