// A shared library without the package descriptor: loading it must fail and name it.
extern "C" __attribute__((visibility("default"))) int not_a_package(void) { return 42; }
