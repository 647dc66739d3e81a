// Settings the sanitizers read at start, so that a program run by hand fails as it does under ctest; the
// environment's ASAN_OPTIONS and UBSAN_OPTIONS still come after them.
extern "C" const char* __asan_default_options() { return "detect_leaks=1:halt_on_error=1"; }
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }
