// An empty shared library: what the C and C++ runtimes alone put into a
// library's .init_array and .bss, the baseline of no_initialisation.
