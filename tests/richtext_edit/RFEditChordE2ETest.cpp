// End to end: rfedit's chords typed with the key codes a real keyboard sends (XTest) on Russian, Greek, French
// (AZERTY) and a two-group layout with its Russian group active. Each chord acts as on the US keyboard over the
// selected "Angebot" and types nothing of the layout; the selection survives every chord that keeps the text,
// Ctrl+B's bold too (a Delete after it shows what was selected). Each case is a fresh rfedit on the same document.
#include "tests/support/RFEditE2E.h"
#include "tests/support/XTestKeys.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/wait.h>

namespace qz {
namespace {

constexpr xcb_keycode_t kXShift = 50, kXHome = 110, kXRight = 114, kXDelete = 119, kXF12 = 96;

// A chord over "Angebot" selected in "Rechnung Angebot Auftrag", the clipboard holding "Neu": the saved text after
// it, whether "Angebot" is bold then, the text after a Delete that follows, and the clipboard.
struct RFEditChord {
  char letter;
  const char* text;
  bool bold;
  const char* deleted;
  const char* clipboard;
};

const RFEditChord kRFEditChords[] = {
    {'a', "Rechnung Angebot Auftrag", false, "Rechnung  Auftrag", "Neu"},  // the editor has no select-all key
    {'c', "Rechnung Angebot Auftrag", false, "Rechnung  Auftrag", "Angebot"},
    {'v', "Rechnung Neu Auftrag", false, "Rechnung NeuAuftrag", "Neu"},
    {'x', "Rechnung  Auftrag", false, "Rechnung Auftrag", "Angebot"},
    {'z', "Rechnung Angebot Auftrag", false, "Rechnung  Auftrag", "Neu"},
    {'b', "Rechnung Angebot Auftrag", true, "Rechnung  Auftrag", "Neu"},
    {'i', "Rechnung \t Auftrag", false, "Rechnung \tAuftrag", "Neu"},  // the editor's Ctrl+I is its tab, as Tab types it
    {'u', "Rechnung Angebot Auftrag", false, "Rechnung  Auftrag", "Neu"},
};

const char* const kRFEditLayouts[] = {"ru", "gr", "fr", "-layout us,ru -option grp:caps_toggle"};

// The document's text, a tab item as its character; and whether every item holding "Angebot" is bold (none: false).
std::string DocumentText(const TRFDocument& doc) {
  std::string text;
  for (int i = 0; i < doc.ItemCount(); ++i)
    text += doc.GetItem(i)->StyleNo == rfsTab ? std::string("\t") : std::string(doc.GetItem(i)->ItemText);
  return text;
}
bool AngebotBold(const TRFDocument& doc, TRFStyle& style) {
  bool bold = false;
  for (int i = 0; i < doc.ItemCount(); ++i) {
    const int no = doc.GetItem(i)->StyleNo;
    if (no >= 0 && std::string(doc.GetItem(i)->ItemText).find("Angebot") != std::string::npos)
      bold = style.TextStyles()->GetItem(no)->Style.Contains(fsBold);
  }
  return bold;
}

std::string CommandOutput(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

class RFEditChordE2E : public RFEditLineDocument {
 protected:
  // rfedit on out/doc.rff, saving into out/saved.rff, paced by out/sync; focused and settled.
  void Start() {
    std::remove((out + "/sync").c_str());
    settled_ = 0;
    pid_ = fork();
    if (pid_ == 0) {
      std::freopen((out + "/err.txt").c_str(), "a", stderr);
      execl(QZ_RFEDIT, QZ_RFEDIT, (out + "/doc.rff").c_str(), "--save", (out + "/saved.rff").c_str(), "--sync",
            (out + "/sync").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid_, 0);
    ASSERT_EQ(std::system("timeout 30 xdotool search --sync --onlyvisible --name '^rfedit' windowfocus --sync"), 0);
    Settle();
  }
  // F12, answered once rfedit has handled every key before it.
  void Settle() {
    keys_->Key(kXF12, true);
    keys_->Key(kXF12, false);
    ++settled_;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto lines = [this] {
      std::ifstream in(out + "/sync");
      int n = 0;
      for (std::string line; std::getline(in, line);) ++n;
      return n;
    };
    while (lines() < settled_ && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(lines(), settled_) << "rfedit did not answer F12: " << FileText(out + "/err.txt");
  }
  void Tap(xcb_keycode_t key) {
    keys_->Key(key, true);
    keys_->Key(key, false);
  }
  // Ctrl+S, and the saved document's text and whether "Angebot" is bold.
  std::pair<std::string, bool> Saved() {
    keys_->Chord(kXControl, keys_->KeyOfLetter('s'));
    Settle();
    TRFStyle style(nullptr);
    TRFDocument saved(&style);
    if (!LoadSaved(saved)) return {"(not saved)", false};
    return {DocumentText(saved), AngebotBold(saved, style)};
  }
  // Ctrl+Q; rfedit is ended where it does not close.
  void Quit() {
    keys_->Chord(kXControl, keys_->KeyOfLetter('q'));
    int status = 0;
    for (int waited = 0; waited < 200 && waitpid(pid_, &status, WNOHANG) == 0; ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      ADD_FAILURE() << "rfedit did not close on Ctrl+Q";
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }

  std::unique_ptr<XTestKeyboard> keys_;
  pid_t pid_ = 0;
  int settled_ = 0;
};

TEST_F(RFEditChordE2E, ChordsActOnEveryLayoutAndNeverType) {
  if (const char* why = RFEditE2ESkipReason("QZ_RFEDIT_CHORD_E2E")) GTEST_SKIP() << why;
  if (!HaveProgram("setxkbmap") || !HaveProgram("xclip")) GTEST_SKIP() << "setxkbmap or xclip missing";
  ExpectChildPassesUnderXvfb(QZ_WITH_XVFB, "QZ_RFEDIT_CHORD_CHILD=1", "RFEditChordE2E.Child");
}

TEST_F(RFEditChordE2E, Child) {
  if (!std::getenv("QZ_RFEDIT_CHORD_CHILD")) GTEST_SKIP() << "started by the test above";
  ASSERT_TRUE(WriteDocument());
  keys_ = std::make_unique<XTestKeyboard>(std::getenv("DISPLAY"));
  for (const char* layout : kRFEditLayouts) {
    SCOPED_TRACE(layout);
    ASSERT_TRUE(keys_->SetLayout(layout));
    for (const RFEditChord& chord : kRFEditChords) {
      SCOPED_TRACE(std::string("Ctrl+") + chord.letter);
      ASSERT_EQ(std::system("printf Neu | xclip -selection clipboard"), 0);
      Start();
      Tap(kXHome);
      for (int i = 0; i < 9; ++i) Tap(kXRight);
      keys_->Key(kXShift, true);
      for (int i = 0; i < 7; ++i) Tap(kXRight);
      keys_->Key(kXShift, false);
      keys_->Chord(kXControl, keys_->KeyOfLetter(chord.letter));
      Settle();
      const auto [text, bold] = Saved();
      EXPECT_EQ(text, chord.text);
      EXPECT_EQ(bold, chord.bold);
      EXPECT_EQ(CommandOutput("timeout 5 xclip -o -selection clipboard"), chord.clipboard);
      Tap(kXDelete);
      Settle();
      EXPECT_EQ(Saved().first, chord.deleted);
      Quit();
    }
  }
  std::system("setxkbmap us");
}

}  // namespace
}  // namespace qz
