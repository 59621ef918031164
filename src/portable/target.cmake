# The portable target: generic vectors in the baseline instruction set, on
# every processor GCC and Clang build for.
set(target_builds ON)
set(target_flags "")
