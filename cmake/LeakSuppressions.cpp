// Linked into the test programs of leak-checking builds: allocations that libraries keep for the
// process's life are not leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
