// Linked into the ThreadSanitizer test programs: Qt is not instrumented, so the locks of the pool threads it
// starts for painting are invisible; its own memory calls are left unchecked, the project's code is not.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libQt6Core.so\ncalled_from_lib:libQt6Gui.so\n";
}
