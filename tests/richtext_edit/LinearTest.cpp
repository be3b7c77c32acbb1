// The document as one string for the edit-control messages: text, length, selection and ranges.
#include "EditFixture.h"

#include "platform/gui/Messages.h"
#include "platform/richedit/RichEditMessages.h"
#include "richtext/model/RFGraphicItems.h"
#include "richtext/view/control/RFLinear.h"

namespace qz::test {
namespace {

// Reads and selects document text through edit-control messages, which see one flat string counted
// from 0, and checks it against item numbers and offsets. A paragraph break counts as one
// character, "\r", and text offsets within an item start at 1. Msg performs each message,
// WindowText and Sel unpack the answers, and the RFLinear functions are also called directly to
// convert positions both ways.
class LinearTest : public EditFixture {
 protected:
  LRESULT Msg(UINT msg, WPARAM w, LPARAM l) { return static_cast<TControl*>(ed_)->Perform(msg, w, l); }
  // "ab" / "cde".
  void TwoParagraphs() {
    Data()->AddRawText("ab", 0, 0);
    Data()->AddRawText("cde", 0, 0);
    ed_->Format();
  }
  // The size includes the closing zero, so 5 yields four characters. The result is cut to the
  // returned count, and the x filling would show up if the count were larger than what was
  // written.
  AnsiString WindowText(WPARAM size) {
    char buffer[64] = "xxxxxxxxxxxxxxxx";
    const LRESULT n = Msg(WM_GETTEXT, size, reinterpret_cast<LPARAM>(buffer));
    return AnsiString(buffer, static_cast<std::size_t>(n));
  }
  // The 99s would remain if a pointer were not written. The result packs the same range, end in
  // the high word and start in the low, so 2 to 4 gives 0x40002.
  std::pair<DWORD, DWORD> Sel() {
    DWORD start = 99, end = 99;
    const LRESULT r = Msg(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(static_cast<LRESULT>((end << 16) | start), r);
    return {start, end};
  }
};

TEST_F(LinearTest, TwoParagraphsAreOneStringWithOneSeparator) {
  TwoParagraphs();
  EXPECT_EQ("ab\rcde", WindowText(64));
  EXPECT_EQ(6, Msg(WM_GETTEXTLENGTH, 0, 0));
  EXPECT_EQ("ab\rc", WindowText(5));  // four characters and the zero
  EXPECT_EQ("", WindowText(0));
  Data()->SetCaretAt(1, 1, false);
  EXPECT_EQ(std::make_pair(DWORD{3}, DWORD{3}), Sel());
  // A count of -1 runs to the end of the text, and a count that is too large is cut there: from 5
  // only "e" is left.
  struct Case {
    int start, count;
    const char* text;
  } cases[] = {{0, -1, "ab\rcde"}, {2, -1, "\rcde"}, {1, 3, "b\rc"}, {4, 0, ""}, {6, -1, ""}, {5, 9, "e"}};
  for (const Case& c : cases)
    EXPECT_EQ(c.text, RFGetLinearText(ed_, c.start, c.count)) << c.start << "," << c.count;
  char range[16];
  TEXTRANGEA tr{{2, 4}, range};
  EXPECT_EQ(2, Msg(EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&tr)));
  EXPECT_STREQ("\rc", range);
  tr = {{1, -1}, range};
  EXPECT_EQ(5, Msg(EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&tr)));
  tr.lpstrText = nullptr;
  EXPECT_EQ(0, Msg(EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&tr)));
}

TEST_F(LinearTest, SetSelTakesLinearRangesAndAllOrNothing) {
  TwoParagraphs();
  // Linear 2 is the end of "ab", item 0 offset 3, and linear 4 is behind "c", item 1 offset 2.
  Msg(EM_SETSEL, 2, 4);  // the separator and "c"
  int a, ao, b, bo;
  Data()->GetItemSelectionBounds(a, ao, b, bo);
  EXPECT_EQ((std::vector<int>{0, 3, 1, 2}), (std::vector<int>{a, ao, b, bo}));
  EXPECT_EQ(std::make_pair(DWORD{2}, DWORD{4}), Sel());
  Msg(EM_SETSEL, 5, 1);  // backwards
  int start, length;
  RFGetLinearSelection(ed_, start, length);
  EXPECT_EQ(5, start);
  EXPECT_EQ(-4, length);
  EXPECT_EQ(std::make_pair(DWORD{1}, DWORD{5}), Sel());
  Msg(EM_SETSEL, 0, -1);
  EXPECT_EQ(std::make_pair(DWORD{0}, DWORD{6}), Sel());
  Msg(EM_SETSEL, 1, 40);  // an end past the text changes nothing
  EXPECT_EQ(std::make_pair(DWORD{0}, DWORD{6}), Sel());
}

TEST_F(LinearTest, PicturesAreSpacesTabsAreTabsAndPositionsRoundTrip) {
  Data()->AddRawText("one", 0, 0);
  auto* bitmap = new TBitmap;
  bitmap->SetSize(8, 8);
  TRFGraphicItemInfo* picture = TRFGraphicItemInfo::CreateWithPicture(bitmap, 0);
  picture->ParaNo = -1;
  Data()->AddItem("", picture);
  Data()->AddRawText("two", 0, -1);
  auto* tab = new TRFTabItemInfo;
  tab->StyleNo = rfsTab;
  tab->ParaNo = 0;
  Data()->AddItem("", tab);
  Data()->AddRawText("x", 0, -1);
  ed_->Format();
  EXPECT_EQ("one two\r\tx", WindowText(64));
  EXPECT_EQ(10, Msg(WM_GETTEXTLENGTH, 0, 0));
  TRichFlowRFData* d = Data();
  for (int linear = 0; linear <= 10; ++linear) {
    int position = linear, offset = 0, itemNo = 0;
    TCustomRFData* data = nullptr;
    ASSERT_TRUE(RFLinearToItemPosition(d, position, offset, itemNo, data)) << linear;
    int back = 0;
    // An end of one item and the start of the next can share a linear position, so only the number
    // is required to come back, not a particular item and offset.
    ASSERT_TRUE(RFGetLinearPosition(d, data, back, offset, itemNo));
    EXPECT_EQ(linear, back) << linear << " -> " << itemNo << ":" << offset;
  }
  int position = 11, offset, itemNo;
  TCustomRFData* data;
  EXPECT_FALSE(RFLinearToItemPosition(d, position, offset, itemNo, data));
}

TEST_F(LinearTest, EachCountedCharacterGivesOneByte) {
  TFontInfo* wide = style_.TextStyles()->Add();
  wide->Unicode = true;
  // "ä", "€", U+4E2D (not in Windows-1252), U+1F600 (a surrogate pair counted as two).
  const char16_t units[] = {0x00E4, 0x20AC, 0x4E2D, 0xD83D, 0xDE00};
  AnsiString raw;
  for (char16_t u : units) {
    raw += static_cast<char>(u & 0xFF);
    raw += static_cast<char>(u >> 8);
  }
  Data()->AddRawText(raw, style_.TextStyles()->Count() - 1, 0);
  Data()->GetItem(0)->ItemFlags |= rfioUnicode;
  Data()->AddRawText("z", 0, 0);
  ed_->Format();
  EXPECT_EQ(7, Msg(WM_GETTEXTLENGTH, 0, 0));
  // A character without a Windows-1252 byte becomes one "?" for each UTF-16 unit, so the pair
  // gives two and the text has the 7 characters that WM_GETTEXTLENGTH reports.
  EXPECT_EQ("\xE4\x80???\rz", WindowText(64));
  Data()->SetCaretAt(1, 1, false);
  EXPECT_EQ(std::make_pair(DWORD{6}, DWORD{6}), Sel());
}

TEST_F(LinearTest, EmptyDocumentAndViewerWithoutTextMessages) {
  EXPECT_EQ(0, Msg(WM_GETTEXTLENGTH, 0, 0));
  EXPECT_EQ("", WindowText(64));
  TwoParagraphs();
  ed_->ControlFlags &= ~dfTextMessages;
  EXPECT_NE(6, Msg(WM_GETTEXTLENGTH, 0, 0));
}

}  // namespace
}  // namespace qz::test
