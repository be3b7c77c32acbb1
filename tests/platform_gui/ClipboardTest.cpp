// The clipboard calls: ownership, data blocks, derived formats, delayed rendering, and the desktop bridge.
#include "platform/gui/Beep.h"
#include "platform/gui/ImageCodecs.h"
#include "platform/gui/WinUser.h"
#include "platform/os/GlobalMemory.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Cp1252.h"
#include "tests/platform_gui/WmTestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qz {
namespace {

// No caller frees the block: each hands it on to SetClipboardData.
HGLOBAL Block(const void* data, std::size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(h), data, size);
  GlobalUnlock(h);
  return h;
}

// The extra byte carries the terminating NUL, at which readers such as ClipboardText stop.
HGLOBAL TextBlock(const AnsiString& s) { return Block(s.c_str(), s.size() + 1); }

// Takes the length from GlobalSize, so NULs within the data are kept, unlike in ClipboardText.
std::string BlockBytes(HANDLE h) {
  std::string s(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
  GlobalUnlock(h);
  return s;
}

// The two markers tell a clipboard that could not be opened from a format that is not there. The
// text is copied before the clipboard closes, as the block belongs to the clipboard.
AnsiString ClipboardText(UINT format = CF_TEXT) {
  if (!OpenClipboard(nullptr)) return "<closed>";
  HANDLE h = GetClipboardData(format);
  AnsiString s = h ? AnsiString(static_cast<const char*>(GlobalLock(h))) : "<none>";
  if (h) GlobalUnlock(h);
  CloseClipboard();
  return s;
}

// A failed ASSERT leaves only this helper, not the test that calls it; the test runs on with the
// failure recorded.
void PutText(const AnsiString& text) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_NE(SetClipboardData(CF_TEXT, TextBlock(text)), nullptr);
  ASSERT_TRUE(CloseClipboard());
}

class ClipboardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitGui();
    wmtest::RegisterTestClass("ClipTestWindow");
  }
  // Closes a clipboard that a failed ASSERT left open, so that the next test can open it. When it
  // is closed already, the call merely returns false.
  void TearDown() override { CloseClipboard(); }
};

int bells = 0;

// A beep no handler takes rings the desktop's bell through the toolkit; a handler (the tests') takes it
// instead.
TEST_F(ClipboardTest, ABeepRingsTheDesktopsBellUnlessAHandlerTakesIt) {
  ASSERT_NE(DesktopBell, nullptr);
  DesktopBell();  // the toolkit's bell, which the test platform does not sound
  // Both hooks are global and outlive the test, so their values are kept here and put back at the
  // end.
  const auto toolkitBell = DesktopBell;
  const auto handler = MessageBeepHandler;
  DesktopBell = [] { ++bells; };
  std::vector<UINT> handled;
  // The first round has no handler and counts one bell. In the second the handler records the type
  // and the count stays 0, so handled ends with a single entry.
  for (bool withHandler : {false, true}) {
    bells = 0;
    MessageBeepHandler = nullptr;
    if (withHandler) MessageBeepHandler = [&](UINT type) { handled.push_back(type); };
    EXPECT_TRUE(MessageBeep(0x10));  // MB_ICONHAND
    EXPECT_EQ(bells, withHandler ? 0 : 1);
  }
  EXPECT_EQ(handled, std::vector<UINT>{0x10});
  DesktopBell = toolkitBell;
  MessageBeepHandler = handler;
}

TEST_F(ClipboardTest, TextRoundTripAndDerivedUnicode) {
  PutText("Größe 10 €"_a);
  EXPECT_EQ(ClipboardText(), "Größe 10 €"_a);
  // Only CF_TEXT was set; the Unicode text is derived from it. The "€" shows a real conversion: it
  // is 0x80 in Windows-1252 but U+20AC in Unicode, so widening byte by byte would fail.
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE w = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(w))), u"Größe 10 €");
  GlobalUnlock(w);
  CloseClipboard();
}

// Other programs get each 8-bit text format in its own code page: the OEM text of "§" is not "õ".
TEST_F(ClipboardTest, EightBitTextsReachTheMimeDataInTheirCodePages) {
  struct Case {
    UINT format;
    AnsiString bytes;
  } cases[] = {{CF_OEMTEXT, AnsiToOem("[§ 35a] für"_a)}, {CF_TEXT, "[§ 35a] für"_a}};
  for (const Case& c : cases) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Leaves the case's own format as the only source of the text Qt reads below.
    EmptyClipboard();
    SetClipboardData(c.format, TextBlock(c.bytes));
    CloseClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("[§ 35a] für")) << c.format;
  }
}

// Text another program puts on the desktop clipboard is read anew after each change.
TEST_F(ClipboardTest, EachChangeByAnotherProgramIsReadAnew) {
  PutText("ours");
  for (const char* text : {"eins", "zwei"}) {
    // Setting the text through Qt goes round the clipboard calls, as another program's change
    // would. The second round shows that the text read in the first is not kept.
    QGuiApplication::clipboard()->setText(QString::fromLatin1(text));
    EXPECT_EQ(ClipboardText(), text);
  }
}

// Another program's text/plain reaches the text formats with the system's line ends: each lone LF and lone CR
// becomes CR LF; a NUL still ends the text. Text that a process of ours published stays as it is.
TEST_F(ClipboardTest, TextOfOtherProgramsGetsTheSystemsLineEnds) {
  const auto wide = [] {
    std::u16string s;
    if (OpenClipboard(nullptr)) {
      if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        s = static_cast<const char16_t*>(GlobalLock(h));
        GlobalUnlock(h);
      }
      CloseClipboard();
    }
    return s;
  };
  // In the mixed case "\n\r" is two lone ends and gives two CR LF. In "\r\r\n" the first CR is
  // lone and the rest already a pair, which again gives two. The last case needs its explicit
  // length 6, or the string would end at the NUL.
  struct Case {
    std::string given, read;
  } cases[] = {
      {"a\nb", "a\r\nb"},
      {"a\rb", "a\r\nb"},
      {"a\r\nb", "a\r\nb"},
      {"a\nb\r\nc\rd\n\re\r\r\n", "a\r\nb\r\nc\r\nd\r\n\r\ne\r\n\r\n"},
      {"", ""},
      {"Fliese äöü", "Fliese äöü"},
      {"Fliese\t12,50\nKleber\t7,25\n", "Fliese\t12,50\r\nKleber\t7,25\r\n"},
      {"a\r", "a\r\n"},
      {std::string("a\nb\0c\n", 6), "a\r\nb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    QGuiApplication::clipboard()->setText(QString::fromUtf8(c.given.data(), static_cast<qsizetype>(c.given.size())));
    EXPECT_EQ(ClipboardText(), Utf8ToAnsi(c.read));
    EXPECT_EQ(wide(), QString::fromStdString(c.read).toStdU16String());
  }
  // 10 MB of LF in one pass.
  QGuiApplication::clipboard()->setText(QString(10'000'000, u'\n'));
  const std::u16string big = wide();
  // Each LF becomes two characters, so 10 million give 20 million. The checks below allow only CR
  // and LF and no two alike in a row, so the two must alternate throughout.
  ASSERT_EQ(big.size(), 20'000'000u);
  EXPECT_EQ(big.find_first_not_of(u"\r\n"), std::u16string::npos);
  EXPECT_EQ(big.find(u"\n\n"), std::u16string::npos);
  EXPECT_EQ(big.find(u"\r\r"), std::u16string::npos);

  // What our process published, as another process of ours gets it.
  PutText("Zeile\nmit\rEnden");
  const QMimeData* published = QGuiApplication::clipboard()->mimeData();
  auto* ours = new QMimeData;
  // Copies every published format, so that whatever marks the data as ours has to travel in the
  // formats themselves. The clipboard takes ownership of the new object.
  for (const QString& type : published->formats()) ours->setData(type, published->data(type));
  QGuiApplication::clipboard()->setMimeData(ours);
  EXPECT_EQ(ClipboardText(), "Zeile\nmit\rEnden");
}

TEST_F(ClipboardTest, CallsNeedTheClipboardOpenAndOneOpenerAtATime) {
  // With the clipboard closed, each of these calls must refuse.
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_EQ(SetClipboardData(CF_TEXT, nullptr), nullptr);
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
  EXPECT_FALSE(CloseClipboard());
  HWND a = CreateWindowEx(0, "ClipTestWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, HInstance, nullptr);
  HWND b = CreateWindowEx(0, "ClipTestWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, HInstance, nullptr);
  ASSERT_TRUE(OpenClipboard(a));
  EXPECT_TRUE(OpenClipboard(a));
  EXPECT_FALSE(OpenClipboard(b));
  EXPECT_EQ(GetOpenClipboardWindow(), a);
  // One close is enough although a opened twice: opens by the same window are not counted, and b
  // gets in next.
  CloseClipboard();
  EXPECT_TRUE(OpenClipboard(b));
  CloseClipboard();
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST_F(ClipboardTest, RegisteredFormatKeepsItsBytesAndFormatsEnumerateInOrder) {
  UINT mine = RegisterClipboardFormat("CF_QZTestData");
  std::string payload("\x00\x01\x02zero\x00inside", 13);
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  SetClipboardData(mine, Block(payload.data(), payload.size()));
  SetClipboardData(CF_TEXT, TextBlock("x"));
  ASSERT_TRUE(CloseClipboard());

  EXPECT_TRUE(IsClipboardFormatAvailable(mine));
  EXPECT_EQ(CountClipboardFormats(), 3);  // mine, CF_TEXT and the derived CF_UNICODETEXT
  ASSERT_TRUE(OpenClipboard(nullptr));
  // Passing 0 starts the walk, and each format returned is passed in to get the next, until 0 ends
  // it. The formats come in the order they were set, the derived one last.
  EXPECT_EQ(EnumClipboardFormats(0), mine);
  EXPECT_EQ(EnumClipboardFormats(mine), CF_TEXT);
  EXPECT_EQ(EnumClipboardFormats(CF_TEXT), CF_UNICODETEXT);
  EXPECT_EQ(EnumClipboardFormats(CF_UNICODETEXT), 0u);
  // The payload holds NULs, so the block's size has to carry its length.
  EXPECT_EQ(BlockBytes(GetClipboardData(mine)), payload);
  CloseClipboard();
}

TEST_F(ClipboardTest, EmptyingTellsTheOldOwner) {
  HWND a = CreateWindowEx(0, "ClipTestWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, HInstance, nullptr);
  HWND b = CreateWindowEx(0, "ClipTestWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, HInstance, nullptr);
  ASSERT_TRUE(OpenClipboard(a));
  // Emptying makes the window that opened the clipboard its owner, which is why a is the one told
  // later.
  EmptyClipboard();
  SetClipboardData(CF_TEXT, TextBlock("a"));
  CloseClipboard();
  EXPECT_EQ(GetClipboardOwner(), a);
  // Static, so that the lambda below can reach it without a capture; cleared because it would keep
  // its entries if the test ran again in the same process.
  static std::vector<HWND> told;
  told.clear();
  wmtest::TestHandler() = [](HWND hwnd, UINT msg, WPARAM, LPARAM, bool&) -> LRESULT {
    if (msg == WM_DESTROYCLIPBOARD) told.push_back(hwnd);
    return 0;
  };
  ASSERT_TRUE(OpenClipboard(b));
  EmptyClipboard();
  CloseClipboard();
  // Taken off before the windows go, so that their last messages no longer reach it.
  wmtest::TestHandler() = nullptr;
  EXPECT_EQ(GetClipboardOwner(), b);
  EXPECT_EQ(told, std::vector<HWND>{a});
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  DestroyWindow(a);
  DestroyWindow(b);
}

// Answers the owner's request to deliver promised text. It neither opens nor empties the
// clipboard: whoever asks for the data has it open already, and emptying would drop the other
// formats.
LRESULT RenderOnRequest(HWND, UINT msg, WPARAM wParam, LPARAM, bool& handled) {
  if (msg != WM_RENDERFORMAT || wParam != CF_TEXT) return 0;
  handled = true;
  SetClipboardData(CF_TEXT, TextBlock("rendered"));
  return 0;
}

TEST_F(ClipboardTest, PromisedFormatIsRenderedByTheOwner) {
  HWND a = CreateWindowEx(0, "ClipTestWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, HInstance, nullptr);
  wmtest::TestHandler() = RenderOnRequest;
  ASSERT_TRUE(OpenClipboard(a));
  EmptyClipboard();
  // A null handle promises the format for later. The call returns null here even though it
  // succeeds, so the next line checks the promise by the format's availability.
  EXPECT_EQ(SetClipboardData(CF_TEXT, nullptr), nullptr);
  ASSERT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  // GetClipboardData makes the owner render: RenderOnRequest stores the block before this call
  // returns.
  EXPECT_EQ(AnsiString(static_cast<const char*>(GlobalLock(GetClipboardData(CF_TEXT)))), "rendered");
  CloseClipboard();
  wmtest::TestHandler() = nullptr;
  DestroyWindow(a);
}

TEST_F(ClipboardTest, DibAndBitmapConvertIntoEachOther) {
  PixelBuffer pixels(3, 2, 0xFF000000);
  // One coloured pixel in the bottom right corner, with three different channel values, reveals
  // flipped rows or swapped channels.
  pixels.at(2, 1) = 0xFF123456;
  TBytes bmp = WriteBmp(pixels);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // CF_DIB begins at the bitmap info header, so the 14 bytes of the BMP file header are left out.
  SetClipboardData(CF_DIB, Block(bmp.data() + 14, bmp.size() - 14));
  CloseClipboard();
  ASSERT_TRUE(OpenClipboard(nullptr));
  auto bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  ASSERT_NE(bitmap, nullptr);
  PixelBuffer back;
  ASSERT_TRUE(GetBitmapPixels(bitmap, back));
  CloseClipboard();
  ASSERT_EQ(back.width, 3);
  // The mask drops the alpha byte; only the colour is compared.
  EXPECT_EQ(back.at(2, 1) & 0xFFFFFF, 0x123456u);
}

// ---- across processes (Xvfb) ----------------------------------------------------------------------------------

bool Have(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Quotes a script for sh -c. The four escaped characters keep their meaning within double quotes:
// without the backslash, the outer shell would expand "$copy" or "$(seq 1 200)" before the inner
// one sees them.
std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '$' || c == '\\' || c == '`') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The copying child keeps the clipboard until the pasting child has read it.
TEST(ClipboardE2E, TextCopiedInOneProcessIsPastedInAnother) {
  if (!std::getenv("QZ_CLIPBOARD_E2E")) GTEST_SKIP() << "run by the e2e label";
  if (!Have("Xvfb") || !Have("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  // readlink writes no terminating NUL; the zeroed buffer and the spare byte provide it.
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
  std::string dir = ::testing::TempDir() + "clipboard_e2e_" + std::to_string(getpid());
  // Only the copying child runs in the background. The script waits up to 200 x 0.05 s = 10 s for
  // the file "copied", runs the pasting child, then creates "done" to release the copying one. It
  // exits with the pasting child's code, saved in rc before touch and wait overwrite it.
  std::string script = "mkdir -p '" + dir + "'; export QT_QPA_PLATFORM=xcb QZ_CLIPBOARD_DIR='" + dir + "'; '" +
                       self + "' --gtest_filter=ClipboardE2E.Copy > '" + dir + "/copy.log' 2>&1 & copy=$!; " +
                       "for i in $(seq 1 200); do [ -e '" + dir + "/copied' ] && break; sleep 0.05; done; '" + self +
                       "' --gtest_filter=ClipboardE2E.Paste > '" + dir + "/paste.log' 2>&1; rc=$?; touch '" + dir +
                       "/done'; wait $copy; exit $rc";
  int rc = std::system((QZ_WITH_XVFB " sh -c " + Quoted(script)).c_str());
  // Both logs are read before the directory is removed, so that a failure can show them.
  std::ifstream in(dir + "/paste.log"), copyLog(dir + "/copy.log");
  std::stringstream output;
  output << in.rdbuf() << copyLog.rdbuf();
  std::system(("rm -rf '" + dir + "'").c_str());
  EXPECT_EQ(rc, 0) << output.str();
  EXPECT_NE(output.str().find("[  PASSED  ] 1 test"), std::string::npos) << output.str();
}

TEST(ClipboardE2E, Copy) {
  const char* dir = std::getenv("QZ_CLIPBOARD_DIR");
  if (!dir) GTEST_SKIP() << "started by TextCopiedInOneProcessIsPastedInAnother";
  InitGui();
  UINT mine = RegisterClipboardFormat("CF_QZTestData");
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(CF_TEXT, TextBlock("Zwischen\rablage\näöü"_a));
  SetClipboardData(mine, Block("\x01\x00\x02", 3));
  // The offsets count bytes from the start of the text: the header is 105 long and the fragment
  // "<b>fett</b>" 11, which gives the end 116. A change to either needs new numbers.
  SetClipboardData(RegisterClipboardFormat("HTML Format"), TextBlock("Version:0.9\r\nStartHTML:0000000105\r\n"
      "EndHTML:0000000116\r\nStartFragment:0000000105\r\nEndFragment:0000000116\r\n<b>fett</b>"));
  ASSERT_TRUE(CloseClipboard());
  // Created only after the clipboard is closed, since the file starts the pasting child.
  std::ofstream(std::string(dir) + "/copied") << "1";
  std::string done = std::string(dir) + "/done";
  // Keeps handling events, as an X client that owns the clipboard must itself answer requests for
  // the data. It gives up after 2000 waits of up to 10 ms, about 20 s.
  for (int i = 0; i < 2000 && access(done.c_str(), F_OK) != 0; ++i) {
    wmtest::Pump();
    MsgWaitForInput(10);
  }
  EXPECT_EQ(access(done.c_str(), F_OK), 0);
}

TEST(ClipboardE2E, Paste) {
  if (!std::getenv("QZ_CLIPBOARD_DIR")) GTEST_SKIP() << "started by TextCopiedInOneProcessIsPastedInAnother";
  InitGui();
  // The name links the two processes; each registers it to get its own number for the format.
  UINT mine = RegisterClipboardFormat("CF_QZTestData");
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_EQ(ClipboardText(), "Zwischen\rablage\näöü"_a);  // line ends of ours stay as they are
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(mine);
  EXPECT_EQ(data ? BlockBytes(data) : "", std::string("\x01\x00\x02", 3));
  HANDLE html = GetClipboardData(RegisterClipboardFormat("HTML Format"));
  // Copied before the clipboard closes, after which the block may no longer be used.
  std::string htmlText = html ? static_cast<const char*>(GlobalLock(html)) : "";
  CloseClipboard();
  EXPECT_EQ(htmlText.rfind("Version:", 0), 0u);
  // The copied text had no fragment markers; they are added around the fragment on the way.
  EXPECT_NE(htmlText.find("<!--StartFragment--><b>fett</b><!--EndFragment-->"), std::string::npos) << htmlText;
}

}  // namespace
}  // namespace qz
