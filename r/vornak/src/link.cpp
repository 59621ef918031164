// The package's glue is C; what it links when it builds the Vornak libraries
// from the sources it carries (static archives of C++ objects, see
// configure) needs the C++ runtime. A C++ source makes R link the package
// with its C++ compiler, which brings that runtime on every platform.
