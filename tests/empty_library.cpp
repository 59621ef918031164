// An empty shared library but for the one C runtime function the library
// calls, exp: what the runtime alone puts into a library's constructor
// lists and .bss (on MinGW, exp brings the math-error handler's pointer),
// the baseline of no_initialisation.
#include <cmath>

double empty_library_exp(double v) { return std::exp(v); }
