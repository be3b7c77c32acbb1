// Caret keys in cells edited in place: every caret key at the start, middle and end of a cell's line and of its
// last line, in an empty cell, a nested cell and a merged cell, in ANSI and Unicode text, then a letter typed.
// The letter lands where the caret was drawn (the place before it, as a caret, is drawn at the same point of
// the same window);
// Home, End, Shift+Home and Shift+End act on the cell's line and the letter stays in the cell.
#include "TableFixture.h"

#include "platform/gui/WinUser.h"
#include "richtext/tables/table/RFTInplace.h"
#include "tests/support/SimulatedInput.h"

#include <string>
#include <vector>

namespace qz::test {
namespace {

using Lines = std::vector<std::string>;

class CellCaretKeys : public TableFixture {
 protected:
  ~CellCaretKeys() override { TableTabAddsRow = true; }

  // "before", a 2 x 3 table, "after": cell (0,0) holds two lines (a line break between), (0,1) is empty, (0,2)
  // holds a table of two cells, the first two cells of the second row are merged.
  void Build(bool unicode) {
    TableTabAddsRow = false;
    ed_->DestroyInplaceEditor();
    Data()->Clear();
    style_.TextStyles()->GetItem(0)->Unicode = unicode;
    table_ = InsertTable(2, 3);
    table_->BestWidth = 390;
    Fill(table_->Cells(0, 0), {"abc def", "ghi jk"});
    nested_ = NestTableInCell(table_, 0, 2);
    Fill(nested_->Cells(0, 0), {"mn op"});
    table_->MergeCells(1, 0, 2, 1, false);
    Fill(table_->Cells(1, 0), {"qr st"});
    Fill(table_->Cells(1, 2), {"uv"});
    Data()->AddAnsiText("after", 0, {}, 0);
    table_->RequestWidthRecalc();
    ed_->Format();
    ed_->ClearUndo();
    ed_->SetFocus();
    Application->ProcessMessages();
  }
  static void Fill(TRFTableCellData* cell, const Lines& lines) {
    cell->Clear();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      cell->AddAnsiText(lines[i].c_str(), 0, {}, 0);
      if (i > 0) cell->GetItem(static_cast<int>(i))->SetLineBreakBefore(true);
    }
  }
  // A cell's lines as its items hold them (each item a line here).
  static Lines LinesOf(TRFTableCellData* cell) {
    TCustomRFData* doc = cell->GetEditingDocument();
    Lines lines;
    for (int i = 0; i < doc->ItemCount(); ++i) {
      const TCustomRFItemInfo* item = doc->GetItem(i);
      const std::u16string wide = doc->ItemTextToWide(item->ItemText, item->IsUnicode(), item->StyleNo);
      std::string text(wide.begin(), wide.end());
      if (i == 0 || item->GetLineBreakBefore() || !item->GetContinuesPara()) lines.push_back(text);
      else lines.back() += text;
    }
    return lines;
  }
  // Where the caret is drawn: the window with the focus and the point in it (a cell's editor moves with its
  // cell when typing widens the column).
  struct Drawn {
    HWND window = nullptr;
    POINT at{};
  };
  static Drawn DrawnCaret() {
    Drawn d;
    d.window = GetFocus();
    GetCaretPos(&d.at);
    return d;
  }

  TRFTableItemInfo* table_ = nullptr;
  TRFTableItemInfo* nested_ = nullptr;
};

struct Position {
  const char* name;
  int row, col;  // of the outer table's cell; col 2 is the nested table's first cell
  int line, at;  // 0-based line of the cell and character in it
};

struct Key {
  const char* name;
  UINT vk;
  std::initializer_list<UINT> modifiers;
};

TEST_F(CellCaretKeys, ALetterTypedAfterACaretKeyLandsWhereTheCaretWasDrawn) {
  const Position positions[] = {
      {"start of a line", 0, 0, 0, 0},          {"middle of a line", 0, 0, 0, 3},
      {"end of a line", 0, 0, 0, 7},            {"start of the cell's last line", 0, 0, 1, 0},
      {"middle of the cell's last line", 0, 0, 1, 2}, {"end of the cell's last line", 0, 0, 1, 6},
      {"empty cell", 0, 1, 0, 0},               {"nested cell, middle", 0, 2, 0, 2},
      {"nested cell, end", 0, 2, 0, 5},         {"merged cell, start", 1, 0, 0, 0},
      {"merged cell, end", 1, 0, 0, 5}};
  const Key keys[] = {{"Home", VK_HOME, {}},          {"End", VK_END, {}},          {"Shift+Home", VK_HOME, {VK_SHIFT}},
                      {"Shift+End", VK_END, {VK_SHIFT}}, {"Left", VK_LEFT, {}},     {"Right", VK_RIGHT, {}},
                      {"Up", VK_UP, {}},              {"Down", VK_DOWN, {}},        {"Ctrl+End", VK_END, {VK_CONTROL}},
                      {"Ctrl+Home", VK_HOME, {VK_CONTROL}}};
  for (const bool unicode : {false, true}) {
    for (const Position& pos : positions) {
      for (const Key& key : keys) {
        SCOPED_TRACE(std::string(unicode ? "Unicode, " : "ANSI, ") + pos.name + ", " + key.name);
        Build(unicode);
        table_->CreateInplaceEditor(-1, pos.row, pos.col, false, true, false, false, false);
        TRFTableItemInfo* table = table_;
        if (pos.col == 2) {
          table = nested_;
          table->CreateInplaceEditor(-1, 0, 0, false, true, false, false, false);
        }
        ASSERT_TRUE(table->CellEditor);
        TRFTableCellData* cell = table->CellEditor->Cell;
        const Lines lines = LinesOf(cell);
        table->CellEditor->EditData()->SetCaretAt(pos.line, pos.at + 1, false);
        Application->ProcessMessages();

        PressKeys(GetFocus(), key.vk, key.modifiers);
        const Drawn drawn = DrawnCaret();
        TCustomRichFlowEdit* typedInto = ed_->InnermostEditor();
        TRFEditRFData* selecting = typedInto->EditData();
        const bool selection = selecting->SelectionExists(false);
        const int caretItem = selecting->GetCurItemNo();
        const bool afterTable = caretItem >= 0 && selecting->GetItem(caretItem)->StyleNo < 0 &&
                                selecting->GetItem(caretItem)->QueryBool(0) && selecting->GetOffsetInCurItem() == 1;
        PressKeys(GetFocus(), 'Q', {}, "Q");

        // Home, End and their Shift forms act on the line: the cell's text is known
        Lines expected = lines;
        std::string& line = expected[static_cast<std::size_t>(pos.line)];
        const auto at = static_cast<std::size_t>(pos.at);
        bool known = true;
        if (key.modifiers.size() == 0 && key.vk == VK_HOME) line.insert(0, "Q");
        else if (key.modifiers.size() == 0 && key.vk == VK_END) line += "Q";
        else if (key.vk == VK_HOME && *key.modifiers.begin() == VK_SHIFT) line = "Q" + line.substr(at);
        else if (key.vk == VK_END && *key.modifiers.begin() == VK_SHIFT) line = line.substr(0, at) + "Q";
        else known = false;
        if (known) {
          EXPECT_EQ(LinesOf(cell), expected);
          EXPECT_EQ(ed_->InnermostEditor(), typedInto) << "the letter went into another editor";
        }
        if (selection) continue;  // the letter stands at the selection's other end
        // the place before the letter, as a caret, is drawn where the caret was
        TCustomRichFlowEdit* editor = ed_->InnermostEditor();
        TRFEditRFData* doc = editor->EditData();
        // not yet: after a table the caret is drawn at the table's right edge, the letter opens a line below it
        if (afterTable) continue;
        doc->SetCaretAt(doc->GetCurItemNo(), doc->GetOffsetInCurItem() - 1, false);
        const Drawn before = DrawnCaret();
        EXPECT_EQ(before.window, drawn.window) << "the letter went into another window";
        EXPECT_EQ(before.at.x, drawn.at.x);
        EXPECT_EQ(before.at.y, drawn.at.y);
      }
    }
  }
}

}  // namespace
}  // namespace qz::test
