// A character that opens the data grid's editor and a key that ends the edit, in one burst queued before the
// loop runs (a fast typist, a busy machine): they leave what the same keys leave one at a time, the character
// in its cell.
#include "datagrid/DataGrid.h"

#include "platform/controls/StdCtrls.h"
#include "platform/gui/KeyboardLayout.h"
#include "tests/datagrid/DataGridOnForm.h"
#include "tests/support/SimulatedInput.h"

#include <gtest/gtest.h>

#include <ostream>

namespace qz {
namespace {

constexpr int kTextCol = 1, kLine = 3;

struct TSeen {
  AnsiString cell;  // the cell the character was typed on
  int col = 0, row = 0;
  bool editing = false;
  AnsiString text;
  bool operator==(const TSeen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TSeen& s) {
  out << "cell \"" << s.cell << "\", current (" << s.col << "," << s.row << ")";
  if (s.editing) out << ", editing \"" << s.text << "\"";
  return out;
}

struct TEnd {
  const char* name;
  UINT vk;
  UINT modifier = 0;
  AnsiString text{};
};

// "5" on line 3's text cell with the grid focused and no editor shown, then the end, together or one at a time.
TSeen Play(const TEnd& end, bool together) {
  TOwned<TForm> form;
  TDataGrid* grid = NewDataGridOnForm(form, 400, 200, {"TColumn-1", "Text", "Notiz"});
  grid->SetRowCount(10);
  form->Show();
  grid->SetFocus();
  grid->SetCurrentCell(false, kTextCol, kLine, true, true);
  grid->HideEditor();
  Application->ProcessMessages();
  QueueKeys(nullptr, '5', {}, "5");
  if (!together) Application->ProcessMessages();
  end.modifier ? QueueKeys(nullptr, end.vk, {end.modifier}, end.text) : QueueKeys(nullptr, end.vk, {}, end.text);
  Application->ProcessMessages();
  TSeen s;
  s.cell = grid->GetCells(kTextCol, kLine);
  s.col = grid->Col();
  s.row = grid->Row();
  auto* editor = dynamic_cast<TCustomEdit*>(grid->Editor());
  s.editing = grid->EditorShown() && editor;
  if (s.editing) s.text = editor->Text();
  return s;
}

TEST(DataGridKeyBurst, ACharacterThatOpensTheEditorAndTheKeyThatEndsItLeaveWhatTheyLeaveOneAtATime) {
  InitGui();
  const TEnd ends[] = {{"Enter", VK_RETURN, 0, "\r"},
                       {"Tab", VK_TAB},
                       {"Shift+Tab", VK_TAB, VK_SHIFT},
                       {"Up", VK_UP},
                       {"Down", VK_DOWN},
                       {"Left", VK_LEFT},
                       {"Right", VK_RIGHT},
                       {"F3", VK_F3},
                       {"Alt+\xDC", static_cast<UINT>(VkKeyScanEx('\xDC', nullptr) & 0xFF), VK_MENU, "\xDC"},
                       {"Esc", VK_ESCAPE, 0, "\x1b"}};
  for (const TEnd& end : ends) {
    SCOPED_TRACE(end.name);
    const TSeen oneByOne = Play(end, false);
    EXPECT_EQ(oneByOne.cell, "5");
    EXPECT_EQ(Play(end, true), oneByOne);
  }
}

}  // namespace
}  // namespace qz
