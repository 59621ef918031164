# Float arithmetic exactly as written: no contraction into fused multiply-add,
# no fast-math, no excess precision (SSE math, not x87, on 32-bit x86), and
# no folding that assumes round-to-nearest, since the routines run in the
# caller's rounding mode.
function(vornak_strict_float target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /fp:strict)
  else()
    target_compile_options(${target} PRIVATE
      -ffp-contract=off -fno-fast-math -frounding-math)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$"
       OR (CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$"
           AND CMAKE_SIZEOF_VOID_P EQUAL 4))
      target_compile_options(${target} PRIVATE -msse2 -mfpmath=sse)
    endif()
  endif()
endfunction()
