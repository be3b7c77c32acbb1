/*
 * Checks start-up and shutdown by what they leave behind: clipboard formats, OLE on this thread,
 * the named mutex, registered classes and the canonical settings. The fixture points two
 * environment variables at a fresh temporary folder before the test body calls the start-up, so
 * the documents tree is created there. The first test shuts down by itself and the fixture then
 * does so again, so a second shutdown has to be harmless.
 */
#include "foundation/ui/FoundationStartup.h"
#include "foundation/UCanonical.h"
#include "foundation/UClipboardFormats.h"
#include "foundation/ui/UOleStartup.h"
#include "foundation/UProcessMutex.h"

#include "platform/classes/Objects.h"
#include "platform/gui/Ole.h"
#include "platform/os/ClipboardFormats.h"
#include "platform/os/Handles.h"
#include "platform/os/Mutex.h"
#include "platform/rtl/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace qz {
namespace {

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qz-startup-XXXXXX";
    // mkdtemp writes the final name into its argument, hence the writable array instead of a
    // string literal.
    dir_ = mkdtemp(pattern);
    setenv("QZ_COMMON_DOCUMENTS", (dir_ + "/docs").c_str(), 1);
    setenv("QZ_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
  }
  void TearDown() override {
    // Runs before the variables and the folder go, so the shutdown still sees the paths the
    // start-up used.
    FoundationShutdown();
    unsetenv("QZ_COMMON_DOCUMENTS");
    unsetenv("QZ_RUNTIME_DIR");
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string dir_;
};

TEST_F(Startup, RegistersFormatsCreatesTheMutexAndLoadsTheCanonicalSettings) {
  FoundationStartup();
  ASSERT_NE(Canonical(), nullptr);
  EXPECT_TRUE(DirectoryExists(dir_ + "/docs/QZ-ClientRoot/default"));

  const std::pair<UINT, const char*> formats[] = {
      {CF_HTML, "HTML Format"},     {CF_RTF, "Rich Text Format"},
      {CF_CSV, "CSV"},              {CF_QZANYDATA, "QZAnyData"},
      {CF_DATAGRIDDATA, "CF_DATAGRIDDATA"}, {CF_URL, "UniformResourceLocator"},
      {CF_FILEGROUPDESCRIPTOR, "FileGroupDescriptor"}, {CF_FILECONTENTS, "FileContents"},
  };
  for (const auto& [number, name] : formats) {
    // Registered formats are numbered from 0xC000 upwards; a failed registration gives 0.
    EXPECT_GE(number, 0xC000u) << name;
    EXPECT_EQ(ClipboardFormatName(number), name);
  }
  EXPECT_EQ(CF_OLE_HTML, CF_HTML);
  // S_FALSE still counts as a successful initialisation, so it needs its own OleUninitialize.
  EXPECT_EQ(OleInitialize(nullptr), S_FALSE);  // the start-up initialised OLE on this thread
  OleUninitialize();

  EXPECT_NE(ProcessMutex(), nullptr);
  HANDLE seen = OpenMutex(SYNCHRONIZE, FALSE, ProcessMutexName);
  EXPECT_NE(seen, nullptr);
  // A handle left open would keep the mutex alive and make the last check of this test fail.
  if (seen) CloseHandle(seen);
  EXPECT_NE(GetClass("TFTolvanMathFunction"), nullptr);
  EXPECT_NE(GetClass("TCustomExtraCalcProvider"), nullptr);

  FoundationShutdown();
  EXPECT_EQ(Canonical(), nullptr);
  EXPECT_EQ(OleInitialize(nullptr), S_OK);
  OleUninitialize();
  EXPECT_EQ(OpenMutex(SYNCHRONIZE, FALSE, ProcessMutexName), nullptr);
}

TEST_F(Startup, AnUnusableClientFolderDoesNotStopTheStart) {
  // With a plain file at this path, no folder can be created below it.
  std::ofstream(dir_ + "/docs") << "a file where the documents folder belongs";
  EXPECT_NO_THROW(FoundationStartup());
  ASSERT_NE(Canonical(), nullptr);
  EXPECT_EQ(Canonical()->Entry(0, 0), "");
}

}  // namespace
}  // namespace qz
