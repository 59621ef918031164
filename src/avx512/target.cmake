# The AVX-512 target: 64-bit x86 only. AVX-512 F alone, the one AVX-512
# feature that every such processor has and that Windows reports.
set(target_builds ${vornak_x86_64})
set(target_flags -mavx512f -mfma ${vornak_wide_vector_flags})
