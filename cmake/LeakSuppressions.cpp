// Linked into the test programs (and the viewer they start) of leak-checking builds: allocations
// that libraries keep for the process's life are not leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
