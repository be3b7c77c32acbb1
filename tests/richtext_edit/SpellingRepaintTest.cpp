// A word that the live-spelling thread flags is painted again where it stands, not the whole window.
#include "EditFixture.h"

#include "platform/gui/WinUser.h"
#include "richtext/tables/table/RFTable.h"
#include "richtext/view/edit/RFThread.h"

#include <chrono>

namespace qz::test {
namespace {

struct OneWordSpeller : TObject {
  void Check(TCustomRichFlow*, const AnsiString& word, Integer, bool& misspelled) { misspelled = word == "Fehlr"; }
};

class SpellingRepaint : public EditFixture {
 protected:
  // Checks the whole document on a thread of the test's own and ends it; only the thread's synchronised
  // calls run meanwhile, no painting.
  void CheckAll() {
    ed_->OnSpellingCheck = TRFSpellingCheckEvent(&speller_, &OneWordSpeller::Check);
    auto* thread = new TRFWordEnumThread;
    thread->Reset(ed_);
    thread->Continue();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool checked = false;
    while (!checked && std::chrono::steady_clock::now() < until) {
      CheckSynchronize(5);
      checked = thread->Suspended() && thread->State == 0 && !thread->Delayed;
    }
    thread->Finish();
    for (int i = 0; i < 50; ++i) CheckSynchronize(2);
    ASSERT_TRUE(checked);
  }
  OneWordSpeller speller_;
};

// The flagged word's piece, grown by 3 pixels, in the visible area; lines above it and a scrolled view
// move it.
TEST_F(SpellingRepaint, OnlyTheFlaggedWordsPieceIsInvalidated) {
  struct Case {
    int linesBefore;
    Integer scrollY;
  } cases[] = {{0, 0}, {4, 0}, {30, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.linesBefore << " lines before, scrolled to " << c.scrollY);
    ed_->Clear();
    for (int i = 0; i < c.linesBefore; ++i) Data()->AddRawText("Zeile", 0, 0);
    Data()->AddRawText("Ein", 0, 0);
    Data()->AddRawText(" Fehlr", Bold, -1);
    Data()->AddRawText(" hier", 0, -1);
    for (int i = 0; i < 20; ++i) Data()->AddRawText("Zeile", 0, 0);
    ed_->Format();
    ed_->ScrollTo(c.scrollY);
    ed_->Update();
    RECT r{};
    ASSERT_FALSE(GetUpdateRect(ed_->Handle(), &r, FALSE));
    CheckAll();
    const TRFDrawLineInfo* d = Data()->DrawItems()->GetItems(c.linesBefore + 1);
    ASSERT_EQ(d->ItemNo, c.linesBefore + 1);
    ASSERT_NE(d->Width, 0);
    ASSERT_TRUE(GetUpdateRect(ed_->Handle(), &r, FALSE));
    const Integer left = d->Left - Data()->GetHOffs(), top = d->Top - Data()->GetVOffs();
    EXPECT_EQ(r.left, left - 3);
    EXPECT_EQ(r.top, top - 3);
    EXPECT_EQ(r.right, left + d->Width + 3);
    EXPECT_EQ(r.bottom, top + d->Height + 3);
  }
}

// In a table cell the piece stands where the cell shows it: inside the table's place, in its second
// column.
TEST_F(SpellingRepaint, AFlaggedWordInACellIsInvalidatedWhereTheCellShowsIt) {
  RFTableStartup();
  Data()->AddRawText("davor", 0, 0);
  auto* table = new TRFTableItemInfo(1, 2, Data());
  table->Rows->Cell(0, 0)->Clear();
  table->Rows->Cell(0, 0)->AddRawText("Haus", 0, 0);
  table->Rows->Cell(0, 1)->Clear();
  table->Rows->Cell(0, 1)->AddRawText("Fehlr", 0, 0);
  Data()->AddItem("", table);
  ed_->Format();
  ed_->Update();
  RECT r{};
  ASSERT_FALSE(GetUpdateRect(ed_->Handle(), &r, FALSE));
  CheckAll();
  ASSERT_TRUE(GetUpdateRect(ed_->Handle(), &r, FALSE));
  const TRFDrawLineInfo* piece = table->Rows->Cell(0, 1)->DrawItems()->GetItems(0);
  EXPECT_EQ(r.right - r.left, piece->Width + 6);
  EXPECT_EQ(r.bottom - r.top, piece->Height + 6);
  const TRFDrawLineInfo* place = Data()->DrawItems()->GetItems(1);
  const Integer left = place->Left - Data()->GetHOffs(), top = place->Top - Data()->GetVOffs();
  EXPECT_GE(r.left, left + place->Width / 2 - 3);
  EXPECT_LE(r.right, left + place->Width + 3);
  EXPECT_GE(r.top, top - 3);
  EXPECT_LE(r.bottom, top + place->Height + 3);
}

}  // namespace
}  // namespace qz::test
