# The AVX-512 target: 64-bit x86 only.
set(target_builds ${vornak_x86_64})
set(target_flags -mavx512f -mavx512dq -mavx512vl -mavx512bw -mfma
                 ${vornak_wide_vector_flags})
