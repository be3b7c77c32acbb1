/*
 * Takes one module name through its whole life: a table of exported functions is registered under
 * it, loaded, looked up, replaced while in use, unloaded and removed. The steps build on one
 * another, because the load count and the registered tables carry over from one line to the next.
 */
#include "platform/os/Modules.h"
#include "platform/rtl/LastError.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

int One() { return 1; }
int Two() { return 2; }

TEST(BuiltinModules, LoadLookUpAndUnloadByName) {
  EXPECT_EQ(LoadLibrary("nothere.dll"), nullptr);
  EXPECT_EQ(GetLastError(), 126u);
  RegisterBuiltinModule("test.dll", {{"Value", reinterpret_cast<FARPROC>(&One)}});
  HMODULE a = LoadLibrary("C:\\Windows\\System32\\TEST.DLL");  // any folder, any case
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(LoadLibrary("test.dll"), a);
  EXPECT_EQ(reinterpret_cast<int (*)()>(GetProcAddress(a, "Value"))(), 1);
  EXPECT_EQ(GetProcAddress(a, "value"), nullptr);  // export names are exact
  EXPECT_EQ(GetLastError(), 127u);
  // A replacement serves later loads only; the loaded module stays until its last FreeLibrary.
  RegisterBuiltinModule("test.dll", {{"Value", reinterpret_cast<FARPROC>(&Two)}});
  EXPECT_EQ(LoadLibrary("test.dll"), a);
  // Three loads gave this handle, so it takes three releases; the fourth fails.
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_EQ(GetModuleHandle("test.dll"), nullptr);
  EXPECT_FALSE(FreeLibrary(a));
  EXPECT_EQ(GetProcAddress(a, "Value"), nullptr);
  HMODULE b = LoadLibrary("test.dll");
  EXPECT_EQ(reinterpret_cast<int (*)()>(GetProcAddress(b, "Value"))(), 2);
  FreeLibrary(b);
  // Removing the replacement uncovers the first table, so One answers again; a second removal
  // leaves nothing to load.
  RemoveBuiltinModule("test.dll");
  HMODULE c = LoadLibrary("test.dll");
  EXPECT_EQ(reinterpret_cast<int (*)()>(GetProcAddress(c, "Value"))(), 1);
  FreeLibrary(c);
  RemoveBuiltinModule("test.dll");
  EXPECT_EQ(LoadLibrary("test.dll"), nullptr);
}

}  // namespace
}  // namespace qz
