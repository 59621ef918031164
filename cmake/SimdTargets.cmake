# The vector targets of the kernels, each translation unit compiled for its
# own instruction set. Targets that cannot be built here stay out and report
# themselves unavailable at run time.
function(vornak_add_simd_targets target)
  if(MSVC)
    target_compile_definitions(${target} PRIVATE VORNAK_HAVE_PORTABLE=0
                                                 VORNAK_HAVE_X86_TARGETS=0)
    return()
  endif()
  target_sources(${target} PRIVATE src/portable/kernels.cpp)
  target_compile_definitions(${target} PRIVATE VORNAK_HAVE_PORTABLE=1)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|x64)$"
     AND CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(avx2_flags -mavx2 -mfma)
    set(avx512_flags -mavx512f -mavx512dq -mavx512vl -mavx512bw -mfma)
    if(MINGW)
      # The Win64 ABI keeps the stack 16-byte aligned only; GCC would still
      # spill 32- and 64-byte vectors with aligned moves.
      list(APPEND avx2_flags -Wa,-muse-unaligned-vector-move)
      list(APPEND avx512_flags -Wa,-muse-unaligned-vector-move)
    endif()
    target_sources(${target} PRIVATE src/avx2/kernels.cpp
                                     src/avx512/kernels.cpp)
    set_source_files_properties(src/avx2/kernels.cpp PROPERTIES
                                COMPILE_OPTIONS "${avx2_flags}")
    set_source_files_properties(src/avx512/kernels.cpp PROPERTIES
                                COMPILE_OPTIONS "${avx512_flags}")
    target_compile_definitions(${target} PRIVATE VORNAK_HAVE_X86_TARGETS=1)
  else()
    target_compile_definitions(${target} PRIVATE VORNAK_HAVE_X86_TARGETS=0)
  endif()
endfunction()
