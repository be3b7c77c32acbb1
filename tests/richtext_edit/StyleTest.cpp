// Applying a text style to the selection: splitting an item into head, middle and tail, whole items, and
// neighbours of the same style joining again; every case undone to the saved bytes.
#include "EditFixture.h"

namespace qz::test {
namespace {

class StyleTest : public EditFixture {
 protected:
  std::string Runs() const {
    std::string s;
    for (int i = 0; i < Data()->ItemCount(); ++i) {
      const TCustomRFItemInfo* item = Data()->GetItem(i);
      s += (i ? (item->GetContinuesPara() ? "|" : "/") : "") + std::string(item->ItemText) +
           (item->StyleNo == Bold ? "*" : "");
    }
    return s;
  }
};

struct StyleCase {
  const char* Name;
  int FromItem, FromOffs, ToItem, ToOffs;
  const char* Runs;  // "*" marks bold items
};

TEST_F(StyleTest, BoldSplitsItemsAndJoinsNeighboursOfTheSameStyle) {
  const StyleCase cases[] = {
      {"middle", 2, 7, 2, 11, "one |two*/three |four*| |five*/six"},
      {"tail joins the next bold item", 2, 7, 2, 12, "one |two*/three |four five*/six"},
      {"head", 2, 1, 2, 6, "one |two*/three*| four |five*/six"},
      {"whole item joins both sides", 0, 1, 0, 5, "one two*/three four |five*/six"},
      {"over items", 0, 3, 4, 2, "on|e two*/three four five*/s*|ix"},
      {"backwards", 2, 11, 2, 7, "one |two*/three |four*| |five*/six"},
  };
  for (const StyleCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Data()->Clear();
    FillWords();
    const std::string before = RFF();
    Data()->SetSelectionBounds(c.FromItem, c.FromOffs, c.ToItem, c.ToOffs);
    ed_->EditData()->ApplyTextStyle(Bold);
    EXPECT_EQ(c.Runs, Runs());
    EXPECT_EQ(rfutStyleNo, ed_->UndoAction());
    EXPECT_EQ(Bold, ed_->CurTextStyleNo());
    const std::string styled = RFF();
    ed_->Undo();
    EXPECT_EQ(before, RFF());
    EXPECT_EQ(FullLayout(), Layout());
    ed_->Redo();
    EXPECT_EQ(styled, RFF());
  }
}

TEST_F(StyleTest, WithoutASelectionOnlyTheCurrentStyleChanges) {
  FillWords();
  const std::string before = RFF();
  Data()->SetCaretAt(2, 3, false);
  ed_->EditData()->ApplyTextStyle(Large);
  EXPECT_EQ(Large, ed_->CurTextStyleNo());
  EXPECT_EQ(before, RFF());
  EXPECT_EQ(rfutNone, ed_->UndoAction());
}

}  // namespace
}  // namespace qz::test
