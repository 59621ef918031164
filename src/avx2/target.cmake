# The AVX2 target: 64-bit x86 only.
set(target_builds ${vornak_x86_64})
set(target_flags -mavx2 -mfma ${vornak_wide_vector_flags})
