// Linked into every test program: fontconfig keeps its caches until the process ends; libfreexl loses a
// block of its own on some malformed .xls files.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\nleak:libfreexl\n"; }
