// End to end: chords in the statement grid's percent editor typed with the key codes a real keyboard sends (XTest)
// on Russian, Greek, French (AZERTY) and a two-group layout with its Russian group active. Ctrl+A selects all,
// Ctrl+C copies and keeps the selection, Ctrl+X cuts, Ctrl+V pastes (the pasted text selected, as the grid does),
// Ctrl+Z finds nothing to undo; nothing of the layout is typed (the editor would beep at a letter and drop it) and
// the edit stays open. Each chord on a fresh form.
#include "grid/ExtStringGrid.h"
#include "platform/controls/Clipbrd.h"
#include "tests/module/StatementFormFixture.h"
#include "tests/support/SimulatedInput.h"
#include "tests/support/XTestKeys.h"
#include "tests/support/XvfbRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace qz {
namespace {

constexpr int kPercentCol = 2, kRow = 1;

// A chord over "2" selected in the open editor's "12,5", the clipboard holding "7": the editor's text and
// selection after it, and the clipboard.
struct PercentChord {
  char letter;
  const char* text;
  int selStart, selLength;
  const char* clipboard;
};

const PercentChord kPercentChords[] = {
    {'a', "12,5", 0, 4, "7"}, {'c', "12,5", 1, 1, "2"}, {'v', "17,5", 1, 1, "7"},
    {'x', "1,5", 1, 0, "2"},  {'z', "12,5", 1, 1, "7"},
};

const char* const kPercentLayouts[] = {"ru", "gr", "fr", "-layout us,ru -option grp:caps_toggle"};

class PercentChordE2E : public StatementFormWriting {
 protected:
  // A fresh form, focused, its percent editor open on "12,5" with "2" selected.
  void OpenEditor() {
    DeleteFile(form_->Store()->FileName());
    form_.reset();
    form_.reset(CreateForm<TFFunction1>(nullptr));
    TExtStringGrid* grid = form_->ADV;
    grid->SetRowCount(3);
    grid->SetCells(0, kRow, "Artikel");
    grid->SetCells(kPercentCol, kRow, "12,5");
    form_->SetCaption("percent-chord");
    form_->Show();
    PumpFor(100);
    ASSERT_EQ(std::system("xdotool search --sync --name '^percent-chord$' windowfocus --sync"), 0);
    PumpFor(50);
    const TRect r = grid->CellRect(kPercentCol, kRow);
    ClickAt(grid->Handle(), Point(r.left + 10, r.top + 5));
    ASSERT_TRUE(grid->EditOpen());
    grid->InplaceEditor()->SetSelStart(1);
    grid->InplaceEditor()->SetSelLength(1);
    PumpMessages();
  }
  std::string EditorText() { return std::string(form_->ADV->InplaceEditor()->Text()); }
};

TEST_F(PercentChordE2E, ChordsActOnEveryLayoutAndNeverType) {
  if (!std::getenv("QZ_PERCENT_CHORD_E2E")) GTEST_SKIP() << "run by the e2e label";
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool") || !HaveProgram("setxkbmap"))
    GTEST_SKIP() << "Xvfb, xdotool or setxkbmap missing";
  ExpectChildPassesUnderXvfb(QZ_WITH_XVFB, "QZ_PERCENT_CHORD_CHILD=1", "PercentChordE2E.Child");
}

TEST_F(PercentChordE2E, Child) {
  if (!std::getenv("QZ_PERCENT_CHORD_CHILD")) GTEST_SKIP() << "started by the test above";
  XTestKeyboard keys(std::getenv("DISPLAY"));
  for (const char* layout : kPercentLayouts) {
    SCOPED_TRACE(layout);
    ASSERT_TRUE(keys.SetLayout(layout));
    for (const PercentChord& chord : kPercentChords) {
      SCOPED_TRACE(std::string("Ctrl+") + chord.letter);
      Clipboard()->SetAsText("7");
      OpenEditor();
      if (HasFatalFailure()) return;
      TExtStringGrid* grid = form_->ADV;
      TInplaceEdit* editor = grid->InplaceEditor();
      beeps_ = 0;
      keys.Chord(kXControl, keys.KeyOfLetter(chord.letter));
      PumpUntil([&] { return EditorText() == chord.text && editor->SelStart() == chord.selStart &&
                             editor->SelLength() == chord.selLength; }, 2000);
      PumpFor(30);  // a character typed after the chord's effect would come meanwhile
      EXPECT_TRUE(grid->EditOpen());
      EXPECT_EQ(EditorText(), chord.text);
      EXPECT_EQ(editor->SelStart(), chord.selStart);
      EXPECT_EQ(editor->SelLength(), chord.selLength);
      EXPECT_EQ(std::string(Clipboard()->AsText()), chord.clipboard);
      EXPECT_EQ(beeps_, 0);
    }
  }
  std::system("setxkbmap us");
}

}  // namespace
}  // namespace qz
