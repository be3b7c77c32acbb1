/*
 * Tests the platform layer's Windows-style calls for global memory, clipboard formats, system
 * names, security descriptors, folders and document lookup on a POSIX system. Many checks concern
 * return conventions: which lengths count the terminator, and which error code tells two failures
 * apart. Folder and shell tests steer the code through environment variables, and FolderTest puts
 * back those changed through SetEnv before its base class tears down.
 */
#include "platform/os/ClipboardFormats.h"
#include "platform/os/GlobalMemory.h"
#include "platform/os/RuntimeFolder.h"
#include "platform/os/Security.h"
#include "platform/os/Shell.h"
#include "platform/os/SystemInfo.h"
#include "platform/rtl/LastError.h"
#include "tests/platform_os/OsTestSupport.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>

namespace qz {
namespace {

TEST(GlobalMemoryTest, MoveableBlocksLockResizeAndFree) {
  HGLOBAL block = GlobalAlloc(GHND, 100);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalSize(block), 100u);
  auto* bytes = static_cast<Byte*>(GlobalLock(block));
  EXPECT_EQ(std::count(bytes, bytes + 100, 0), 100);
  std::memcpy(bytes, "message", 7);
  EXPECT_NE(GlobalLock(block), nullptr);
  // Two locks are held here. The first unlock leaves one, so it returns true; the second reaches
  // zero and returns false with ERROR_SUCCESS; the third has nothing to release and returns false
  // with ERROR_NOT_LOCKED. The last error is what tells the two false results apart.
  EXPECT_TRUE(GlobalUnlock(block));
  EXPECT_FALSE(GlobalUnlock(block));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_FALSE(GlobalUnlock(block));
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);

  EXPECT_EQ(GlobalReAlloc(block, 5000, GMEM_MOVEABLE | GMEM_ZEROINIT), block);
  EXPECT_EQ(GlobalSize(block), 5000u);
  // The handle survives the resize but the address may not, so the block is locked again to get a
  // fresh pointer.
  bytes = static_cast<Byte*>(GlobalLock(block));
  EXPECT_EQ(std::memcmp(bytes, "message", 7), 0);
  EXPECT_EQ(bytes[4999], 0);
  GlobalUnlock(block);
  EXPECT_EQ(GlobalFree(block), nullptr);

  // A freed or made-up handle fails instead of touching memory.
  EXPECT_EQ(GlobalFree(block), block);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GlobalLock(block), nullptr);
  EXPECT_EQ(GlobalSize(block), 0u);
}

TEST(ClipboardFormatTest, RegisteredNamesShareOneNumberRegardlessOfCase) {
  UINT csv = RegisterClipboardFormat("CSV");
  EXPECT_GE(csv, 0xC000u);
  EXPECT_EQ(RegisterClipboardFormat("csv"), csv);
  UINT html = RegisterClipboardFormat("HTML Format");
  EXPECT_NE(html, csv);
  char name[64];
  // The first spelling is kept, and the count leaves out the terminator. With room for 5 bytes,
  // "HTML Format" below is cut to 4 characters plus the terminator.
  EXPECT_EQ(GetClipboardFormatName(csv, name, sizeof name), 3);
  EXPECT_STREQ(name, "CSV");
  EXPECT_EQ(GetClipboardFormatName(html, name, 5), 4);
  EXPECT_STREQ(name, "HTML");
  EXPECT_EQ(GetClipboardFormatName(CF_TEXT, name, sizeof name), 0);
  EXPECT_EQ(GetClipboardFormatName(0xFFFF, name, sizeof name), 0);
  EXPECT_EQ(RegisterClipboardFormat(""), 0u);
  EXPECT_EQ(RegisterClipboardFormat(nullptr), 0u);
  EXPECT_EQ(RegisterClipboardFormat(std::string(256, 'n').c_str()), 0u);
}

TEST(SystemInfoTest, ComputerAndUserNameFollowTheBufferRules) {
  char host[HOST_NAME_MAX + 1] = {};
  gethostname(host, sizeof host - 1);
  char buffer[300];
  DWORD size = sizeof buffer;
  ASSERT_TRUE(GetComputerName(buffer, &size));
  EXPECT_STREQ(buffer, host);
  // On success the size leaves out the terminator, on overflow it includes it: for a host named
  // "box", 3 and then 4. GetUserName differs, counting the terminator on success and failing with
  // another error code.
  EXPECT_EQ(size, std::strlen(host));
  DWORD small = 1;
  EXPECT_FALSE(GetComputerName(buffer, &small));
  EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(small, std::strlen(host) + 1);

  size = sizeof buffer;
  ASSERT_TRUE(GetUserName(buffer, &size));
  EXPECT_STREQ(buffer, getpwuid(geteuid())->pw_name);
  EXPECT_EQ(size, std::strlen(buffer) + 1);
  small = 1;
  EXPECT_FALSE(GetUserName(buffer, &small));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(SystemInfoTest, WindowsFolderFollowsTheEnvironment) {
  const char* saved = std::getenv("QZ_WINDOWS_DIR");
  // Copied because setenv may invalidate the pointer getenv returned.
  const std::string keep = saved ? saved : "";
  setenv("QZ_WINDOWS_DIR", "/srv/win", 1);
  EXPECT_EQ(WindowsFolder(), "/srv/win");
  char buffer[16];
  // "/srv/win" has 8 characters. When it fits, 8 is returned; a buffer of 8 has no room for the
  // terminator, so the result is the size needed, 9.
  EXPECT_EQ(GetWindowsDirectory(buffer, sizeof buffer), 8u);
  EXPECT_STREQ(buffer, "/srv/win");
  EXPECT_EQ(GetWindowsDirectory(buffer, 8), 9u);
  unsetenv("QZ_WINDOWS_DIR");
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const AnsiString expected = config && *config ? AnsiString(config) + "/qz" : AnsiString(std::getenv("HOME")) + "/.config/qz";
  EXPECT_EQ(WindowsFolder(), expected);
  if (saved) setenv("QZ_WINDOWS_DIR", keep.c_str(), 1);
}

TEST(SystemInfoTest, SecurityDescriptorWithNullDaclIsAccepted) {
  SECURITY_DESCRIPTOR descriptor;
  EXPECT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
  // TRUE with a null pointer means a DACL is present but null, which differs from having no DACL;
  // the control flag records it.
  EXPECT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE));
  EXPECT_EQ(descriptor.Control & SE_DACL_PRESENT, SE_DACL_PRESENT);
  EXPECT_FALSE(InitializeSecurityDescriptor(&descriptor, 2));
  EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_REVISION);
}

class FolderTest : public test::RuntimeFolderTest {
 protected:
  void SetEnv(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    // nullopt marks a variable that was unset, as opposed to empty, so TearDown knows to remove
    // it. Call this once per name in a test: values are restored in the order saved, so a second
    // record would win. The name pointer is stored as is and must outlive the test body.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value.c_str(), 1);
  }
  void TearDown() override {
    for (auto& [name, value] : saved_) value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    RuntimeFolderTest::TearDown();
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(FolderTest, RuntimeFolderIsPrivate) {
  EXPECT_EQ(RuntimeFolder(), runtime_);
  struct stat st;
  ASSERT_EQ(stat(runtime_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  unsetenv("QZ_RUNTIME_DIR");
  SetEnv("XDG_RUNTIME_DIR", base_ + "/xdg");
  EXPECT_EQ(RuntimeFolder(), base_ + "/xdg/qz");
  ASSERT_EQ(stat((base_ + "/xdg/qz").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  std::string file = base_ + "/plain-file";
  std::fclose(std::fopen(file.c_str(), "w"));
  setenv("QZ_RUNTIME_DIR", file.c_str(), 1);
  EXPECT_EQ(RuntimeFolder(), "");
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(FolderTest, SpecialAndTemporaryFolders) {
  SetEnv("QZ_COMMON_DOCUMENTS", base_ + "/common");
  char path[MAX_PATH];
  EXPECT_TRUE(SHGetSpecialFolderPath(nullptr, path, CSIDL_COMMON_DOCUMENTS, FALSE));
  EXPECT_EQ(std::string(path), base_ + "/common");
  // Removing one variable at a time shows the order of precedence: QZ_COMMON_DOCUMENTS, then
  // XDG_DATA_HOME, then .local/share below HOME.
  unsetenv("QZ_COMMON_DOCUMENTS");
  SetEnv("XDG_DATA_HOME", base_ + "/data");
  EXPECT_EQ(SHGetFolderPath(nullptr, CSIDL_COMMON_DOCUMENTS | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
  EXPECT_EQ(std::string(path), base_ + "/data");
  EXPECT_TRUE(std::filesystem::is_directory(base_ + "/data"));
  unsetenv("XDG_DATA_HOME");
  SetEnv("HOME", base_ + "/home");
  EXPECT_TRUE(SHGetSpecialFolderPath(nullptr, path, CSIDL_COMMON_DOCUMENTS, FALSE));
  EXPECT_EQ(std::string(path), base_ + "/home/.local/share");
  EXPECT_TRUE(SHGetSpecialFolderPath(nullptr, path, CSIDL_PROFILE, FALSE));
  EXPECT_EQ(std::string(path), base_ + "/home");
  EXPECT_EQ(SHGetFolderPath(nullptr, 0x7F, nullptr, 0, path), E_INVALIDARG);

  SetEnv("TMPDIR", base_);
  char temp[MAX_PATH];
  // The added slash makes the length base_.size() + 1; when the buffer is too small the terminator
  // is counted as well, giving + 2.
  EXPECT_EQ(GetTempPath(sizeof temp, temp), base_.size() + 1);
  EXPECT_EQ(std::string(temp), base_ + "/");
  EXPECT_EQ(GetTempPath(3, temp), base_.size() + 2);
  unsetenv("TMPDIR");
  EXPECT_EQ(TempPath(), "/tmp/");
}

TEST_F(FolderTest, ShellFindsExecutablesAndRefusesMissingFiles) {
  // Point the search at scratch folders without associations, so programs installed on the machine
  // cannot change the results.
  SetEnv("XDG_DATA_HOME", base_ + "/data");
  SetEnv("XDG_DATA_DIRS", base_ + "/none");
  SetEnv("XDG_CONFIG_HOME", base_ + "/config");
  SetEnv("XDG_CONFIG_DIRS", base_ + "/none");
  char program[MAX_PATH];
  EXPECT_GT(reinterpret_cast<INT_PTR>(FindExecutable("/bin/sh", nullptr, program)), 32);
  EXPECT_STREQ(program, "/bin/sh");
  std::string document = base_ + "/a.txt";
  std::fclose(std::fopen(document.c_str(), "w"));
  EXPECT_EQ(reinterpret_cast<INT_PTR>(FindExecutable(document.c_str(), nullptr, program)), SE_ERR_NOASSOC);
  EXPECT_STREQ(program, "");
  // The relative name is resolved against base_: had the file not been found, the result would be
  // SE_ERR_FNF.
  EXPECT_EQ(reinterpret_cast<INT_PTR>(FindExecutable("a.txt", base_.c_str(), program)), SE_ERR_NOASSOC);
  EXPECT_EQ(reinterpret_cast<INT_PTR>(FindExecutable((base_ + "/none").c_str(), nullptr, program)), SE_ERR_FNF);
  EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecute(nullptr, "open", (base_ + "/none").c_str(), nullptr, nullptr, 1)),
            SE_ERR_FNF);
  EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecute(nullptr, "print", document.c_str(), nullptr, nullptr, 1)),
            SE_ERR_NOASSOC);
  EXPECT_FALSE(OpenFolderAndSelectItem((base_ + "/none").c_str()));
}

void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
  chmod(path.c_str(), mode);
}

// A document's program comes from the XDG default application when its Exec line is a program and one
// file field code.
TEST_F(FolderTest, DocumentsFindTheDefaultApplicationsProgram) {
  SetEnv("XDG_DATA_HOME", base_ + "/data");
  SetEnv("XDG_DATA_DIRS", base_ + "/shared");
  SetEnv("XDG_CONFIG_HOME", base_ + "/config");
  SetEnv("XDG_CONFIG_DIRS", base_ + "/none");
  // With PATH reduced to this folder, a bare viewer resolves to base_/bin/viewer and nothere to
  // nothing.
  SetEnv("PATH", base_ + "/bin");
  WriteFile(base_ + "/bin/viewer", "#!/bin/sh\n", 0755);
  // Fields are weight, type, pattern and flags. y.tar.pdf matches two patterns and weight 55 beats
  // 50, so it becomes text/x-long; *.C is case-sensitive, so x.c has no type, while a b.PDF still
  // matches *.pdf.
  WriteFile(base_ + "/shared/mime/globs2",
            "50:application/pdf:*.pdf\n50:text/x-readme:README\n60:text/x-c:*.C:cs\n55:text/x-long:*.tar.pdf\n"
            "50:image/png:*.png\n50:text/csv:*.csv\n50:text/x-tex:*.tex\n50:text/x-mail:*.eml\n");
  auto desktop = [&](const std::string& id, const std::string& exec) {
    // The Exec in the action group is a decoy: the one under [Desktop Entry] must be used.
    WriteFile(base_ + "/data/applications/" + id, "[Desktop Action x]\nExec=other %f\n[Desktop Entry]\nExec=" + exec + "\n");
  };
  desktop("viewer.desktop", "viewer %U");
  desktop("args.desktop", "viewer --new %f");
  desktop("shell.desktop", "sh -c \"viewer %f\"");
  desktop("missing.desktop", "nothere %f");
  desktop("quoted.desktop", "\"" + base_ + "/bin/viewer\" %F");
  // For PDF, the added association would give args.desktop, but defaults go first; gone.desktop
  // does not exist, so viewer.desktop is taken. The png, csv and tex defaults are refused for an
  // extra argument, a shell command and a program that is missing.
  WriteFile(base_ + "/config/mimeapps.list",
            "[Added Associations]\napplication/pdf=args.desktop;\n[Default Applications]\n"
            "application/pdf=gone.desktop;viewer.desktop\nimage/png=args.desktop\ntext/csv=shell.desktop\n"
            "text/x-tex=missing.desktop\ntext/x-long=quoted.desktop\n");
  // README has no default above, so its program comes from this cache.
  WriteFile(base_ + "/shared/applications/mimeinfo.cache", "[MIME Cache]\ntext/x-readme=viewer.desktop;\n");
  // x.eml has a type but no application, x.unknown not even a type.
  struct Case {
    const char* name;
    bool found;
  } cases[] = {
      {"x.pdf", true},   {"a b.PDF", true},  {"README", true},    {"y.tar.pdf", true}, {"x.png", false},
      {"x.csv", false},  {"x.tex", false},   {"x.c", false},      {"x.eml", false},    {"x.unknown", false},
  };
  for (const Case& c : cases) {
    std::string document = base_ + "/" + c.name;
    WriteFile(document, "");
    char program[MAX_PATH];
    auto result = reinterpret_cast<INT_PTR>(FindExecutable(document.c_str(), nullptr, program));
    EXPECT_EQ(result > 32, c.found) << c.name;
    EXPECT_EQ(std::string(program), c.found ? base_ + "/bin/viewer" : "") << c.name;
  }
}

}  // namespace
}  // namespace qz
