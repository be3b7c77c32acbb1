// Selection by the mouse in its modes, hyperlink clicks and hover, copying, checkpoints and scrolling into view.
#include "FormatFixture.h"

#include "platform/controls/Clipbrd.h"
#include "platform/gui/WinUser.h"
#include "platform/os/ClipboardFormats.h"
#include "platform/os/GlobalMemory.h"
#include "richtext/model/RFGraphicItems.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstring>

namespace qz {
namespace {

using namespace test;

// Fixture for mouse and selection tests. At turns a character position into a point, and Press,
// Move and Release send the events of a drag with the shift state a real mouse would give: the
// left button is held during the press and the moves and is gone at the release. Tests must call
// Format before At, since the point is taken from the draw items.
class Selecting : public Formatting {
 protected:
  Selecting() {
    // This replaces the whole option set, so a test that assigns Options again has to repeat
    // rfoAllowSelection.
    doc_.Options = rfoAllowSelection;
    Columns(40);
  }
  // The visible point of a character position of the draw item (its left edge, mid height).
  std::pair<Integer, Integer> At(int drawIndex, int offs) {
    // Offsets count from 1 and cw_ is one fixed character width, so offset 3 lies at Left + 2 *
    // cw_. The half height keeps the point clear of the neighbouring lines.
    return {Draw(drawIndex)->Left + (offs - 1) * cw_, Draw(drawIndex)->Top + Draw(drawIndex)->Height / 2};
  }
  void Press(std::pair<Integer, Integer> p, TShiftState shift = {}) {
    shift.Include(ssLeft);
    doc_.MouseDown(mbLeft, shift, p.first, p.second);
  }
  void Move(std::pair<Integer, Integer> p) { doc_.MouseMove(TShiftState{ssLeft}, p.first, p.second); }
  void Release(std::pair<Integer, Integer> p) { doc_.MouseUp(mbLeft, {}, p.first, p.second); }
};

TEST_F(Selecting, CharacterModeFollowsTheMouse) {
  style_.SelectionMode = rfsmChar;
  Add("Hello brave new world");
  Format();
  Press(At(0, 3));
  Move(At(0, 9));
  // The fields are the anchor's draw item and offset, followed by those of the moving end. The
  // anchor stays first even when the drag goes backwards.
  EXPECT_EQ(doc_.SelectionFields(), (std::vector<int>{0, 3, 0, 9}));
  Release(At(0, 12));
  EXPECT_EQ(doc_.SelectionFields(), (std::vector<int>{0, 3, 0, 12}));
  // The end offset is exclusive: 3 to 12 covers nine characters.
  EXPECT_EQ(doc_.GetSelectedText(false), "llo brave");
  // The move changed the selection too, yet one event is expected, reported for the finished drag
  // and not for each step.
  EXPECT_EQ(doc_.Events, (std::vector<std::string>{"select"}));
  // Shift extends from the anchor.
  Press(At(0, 15), TShiftState{ssShift});
  EXPECT_EQ(doc_.SelectionFields(), (std::vector<int>{0, 3, 0, 15}));
}

TEST_F(Selecting, WordModeSelectsWholeWordsUntilTheMouseComesBack) {
  style_.SelectionMode = rfsmWord;
  Add("alpha beta gamma");
  Format();
  Press(At(0, 3));  // inside "alpha"
  Move(At(0, 9));   // inside "beta"
  int s, so, e, eo;
  doc_.GetDrawItemSelectionBounds(s, so, e, eo);
  // These bounds are compared after widening to words. "alpha beta" has ten characters, so the end
  // lies at 11.
  EXPECT_EQ(std::vector<int>({so, eo}), std::vector<int>({1, 11}));  // "alpha beta" whole
  Move(At(0, 4));  // back into the press word: characters from the press point
  EXPECT_EQ(doc_.SelectionFields(), (std::vector<int>{0, 3, 0, 4}));
  Release(At(0, 4));

  // Dragging to the left selects the press word from its end.
  Press(At(0, 14));  // inside "gamma"
  Move(At(0, 8));    // inside "beta"
  // The text has 16 characters, so the anchor jumps to 17, behind "gamma", and the moving end to
  // 7, where "beta" starts. Anchoring at the press point would leave the tail of "gamma" out.
  EXPECT_EQ(doc_.SelectionFields(), (std::vector<int>{0, 17, 0, 7}));
}

TEST_F(Selecting, LinesFromTheLeftMarginAndParagraphMode) {
  Columns(5);
  Add("aaaa bbbb cccc dddd");
  Add("next paragraph");
  Format();
  // Each wrapped line is a draw item of its own and keeps its trailing space. Items 0 to 3 belong
  // to the first paragraph and 4 to 6 to the second; the indexes below rely on this.
  ASSERT_EQ(Lines(), (std::vector<std::string>{"aaaa ", "bbbb ", "cccc ", "dddd", "next ", "parag", "raph"}));
  doc_.MouseDown(mbLeft, TShiftState{ssLeft}, 1, Draw(1)->Top + 2);  // in the margin
  // A press beside the line selects all of it: "bbbb " has five characters, so the end is at 6.
  EXPECT_EQ(doc_.SelectionFields(), (std::vector<int>{1, 1, 1, Draw(1)->Length + 1}));
  doc_.MouseUp(mbLeft, {}, 1, Draw(1)->Top + 2);

  style_.SelectionMode = rfsmParagraph;
  Press(At(1, 2));
  Move(At(2, 2));  // one more line of the paragraph: nothing to widen yet
  EXPECT_EQ(doc_.SelectionFields(), (std::vector<int>{1, 2, 2, 2}));
  Move(At(5, 2));  // into the next paragraph: both paragraphs whole
  EXPECT_EQ(doc_.SelectionFields(), (std::vector<int>{0, 1, doc_.DrawItems()->Count() - 1, Draw(doc_.DrawItems()->Count() - 1)->Length + 1}));
}

TEST_F(Selecting, PressInsideTheSelectionThenReleaseCollapsesIt) {
  Add("Hello brave new world");
  Format();
  doc_.DragAllowed = true;
  doc_.Select(0, 1, 0, 12);
  // A press inside the selection may be the start of a drag, so the selection has to survive it.
  // The release without any move settles that it was a click, and the selection collapses then.
  Press(At(0, 4));
  EXPECT_TRUE(doc_.State[dsDragPending]);
  EXPECT_EQ(doc_.SelectionFields(), (std::vector<int>{0, 1, 0, 12}));
  Release(At(0, 4));
  EXPECT_FALSE(doc_.State[dsDragPending]);
  EXPECT_FALSE(doc_.SelectionExists(false));
  // Select raises no event of its own, so this one comes from the collapse.
  EXPECT_EQ(doc_.Events, std::vector<std::string>{"select"});
}

TEST_F(Selecting, WordsAndDoubleClick) {
  doc_.Options |= rfoDblClickSelectsWord;
  Add("one, two;three");
  Format();
  int w1, w2;
  doc_.GetWordBounds(0, 7, w1, w2);
  // "two" takes the offsets 6 to 8 and the end is exclusive, hence 9. The comma and the semicolon
  // both end a word.
  EXPECT_EQ(std::vector<int>({w1, w2}), std::vector<int>({6, 9}));
  EXPECT_TRUE(doc_.IsInWord(0, 7));
  EXPECT_FALSE(doc_.IsInWord(0, 5));  // after the comma
  // One pixel to the right puts the point inside character 12 and not on the edge it shares with
  // character 11.
  doc_.DblClick(At(0, 12).first + 1, At(0, 12).second);
  EXPECT_EQ(doc_.SelectionFields(), (std::vector<int>{0, 10, 0, 15}));
  // The word is selected before the double click is reported, so a handler already finds the
  // selection in place.
  EXPECT_EQ(doc_.Events, (std::vector<std::string>{"select", "dblclick three"}));
}

TEST_F(Selecting, HyperlinkFiresOnReleaseOverTheSameLinkWithoutSelection) {
  TFontInfo* link = style_.TextStyles()->Add();
  link->FontName = "Courier New";
  link->Jump = true;
  const Integer linkStyle = style_.TextStyles()->Count() - 1;
  Add("go ");
  doc_.AddTextTag("there", linkStyle, {}, -1);
  Add("and ");
  doc_.AddTextTag("back", linkStyle, {}, -1);
  // Both the flag and the first number are set before Format, after which the links are listed.
  // They are numbered in document order from FirstJumpNo: item 1 becomes 10 and item 3 becomes 11.
  doc_.Flags |= dfUseJumps;
  doc_.FirstJumpNo = 10;
  Format();
  ASSERT_EQ(doc_.Jumps()->Count(), 2);
  const auto first = At(1, 2), second = At(3, 2);
  doc_.MouseDown(mbLeft, {}, first.first, first.second);
  doc_.MouseUp(mbLeft, {}, first.first, first.second);
  doc_.MouseDown(mbLeft, {}, first.first, first.second);
  // Of the three clicks this one yields no event, because press and release hit different links.
  doc_.MouseUp(mbLeft, {}, second.first, second.second);  // released over another link
  doc_.MouseDown(mbLeft, {}, second.first, second.second);
  doc_.MouseUp(mbLeft, {}, second.first, second.second);
  EXPECT_EQ(doc_.Events, (std::vector<std::string>{"jump 10", "jump 11"}));
  doc_.Events.clear();
  // The same click on the same link stays silent when a selection exists, even though the link
  // lies outside the selected text.
  doc_.Select(0, 1, 0, 3);
  doc_.MouseDown(mbLeft, {}, first.first, first.second);
  doc_.MouseUp(mbLeft, {}, first.first, first.second);
  EXPECT_EQ(doc_.Events, std::vector<std::string>{});

  // Hover: the link number, once, then -1 when the mouse leaves every link.
  doc_.MouseMove({}, first.first, first.second);
  // One pixel further is still the same link, so no second event may follow. Moving on to the
  // plain "go " then gives -1.
  doc_.MouseMove({}, first.first + 1, first.second);
  EXPECT_TRUE(doc_.State[dsJumpHovered]);
  doc_.MouseMove({}, At(0, 1).first + 1, first.second);
  EXPECT_EQ(doc_.Events, (std::vector<std::string>{"move 10", "move -1"}));
  EXPECT_FALSE(doc_.State[dsJumpHovered]);
}

// Returns the raw bytes of one format. The length comes from GlobalSize and not from a terminator,
// since UTF-16 text contains zero bytes. An empty result means the format is absent, "<closed>"
// that the clipboard could not be opened. The handle stays the clipboard's property, so it is
// unlocked but not freed.
std::string ClipboardBytes(UINT format) {
  std::string r;
  if (!OpenClipboard(nullptr)) return "<closed>";
  if (HANDLE h = GetClipboardData(format)) {
    const char* p = static_cast<const char*>(GlobalLock(h));
    r.assign(p, GlobalSize(h));
    GlobalUnlock(h);
  }
  CloseClipboard();
  return r;
}

// Enumeration begins at 0, each call takes the previous format, and 0 ends it. Formats come in the
// order they were placed, with those the system derives after them, so the tests can check which
// one a reader meets first.
std::vector<UINT> ClipboardFormatsInOrder() {
  std::vector<UINT> r;
  OpenClipboard(nullptr);
  for (UINT f = EnumClipboardFormats(0); f != 0; f = EnumClipboardFormats(f)) r.push_back(f);
  CloseClipboard();
  return r;
}

TEST_F(Selecting, CopyPlacesEveryFormatInOrder) {
  Add("Hello brave");
  Add("new world");
  Format();
  // The selection is made backwards, from the second item to the first; the copied text must still
  // come out in document order.
  doc_.Select(1, 4, 0, 7);  // "brave" .. "new"
  doc_.Options = rfoAllowSelection | rfoAutoCopyText | rfoAutoCopyUnicodeText | rfoAutoCopyRFF | rfoAutoCopyRTF;
  ASSERT_TRUE(doc_.Copy(clNone));
  const UINT rff = RegisterClipboardFormat("RichFlow Format"), rtf = RegisterClipboardFormat("Rich Text Format");
  EXPECT_EQ(ClipboardFormatsInOrder(), (std::vector<UINT>{rff, CF_UNICODETEXT, rtf, CF_TEXT}));  // the last derived
  // Ten characters with the line break and a terminator make 11 units of two bytes, hence 22. The
  // explicit length is needed because the literal contains zero bytes.
  EXPECT_EQ(ClipboardBytes(CF_UNICODETEXT), std::string("b\0r\0a\0v\0e\0\r\0\n\0n\0e\0w\0\0\0", 22));
  const std::string block = ClipboardBytes(rff);
  ASSERT_GE(block.size(), 4u);
  std::uint32_t length;
  std::memcpy(&length, block.data(), 4);
  // The block opens with a 32-bit length that counts the bytes after it, not itself.
  EXPECT_EQ(length, block.size() - 4);
  EXPECT_NE(block.find("brave"), std::string::npos);
  // "Hello" and "world" share their items with selected text, so their absence shows that items at
  // both ends are cut to the selected part.
  EXPECT_EQ(block.find("Hello"), std::string::npos);
  EXPECT_EQ(block.find("world"), std::string::npos);
  const std::string rtfBytes = ClipboardBytes(rtf);
  EXPECT_NE(rtfBytes.find("brave"), std::string::npos);
  EXPECT_EQ(rtfBytes.find("Hello"), std::string::npos);
  EXPECT_EQ(rtfBytes.find("world"), std::string::npos);

  doc_.Options = rfoAllowSelection | rfoAutoCopyText;
  ASSERT_TRUE(doc_.Copy(clNone));
  EXPECT_EQ(ClipboardBytes(CF_TEXT), std::string("brave\r\nnew\0", 11));
  doc_.Options = rfoAllowSelection;
  doc_.EventsAssigned = false;
  // With no automatic format chosen and EventsAssigned off there is nothing to place, so Copy
  // reports false although the selection still exists.
  EXPECT_FALSE(doc_.Copy(clNone));  // nothing to copy
}

TEST_F(Selecting, PlainTextHoldsOnlyTheSelection) {
  Add("Hello brave");
  Add("new world");
  Format();
  doc_.Options = rfoAllowSelection | rfoAutoCopyText | rfoAutoCopyUnicodeText;
  struct Case {
    int s, so, e, eo;
    std::string text;
  } cases[] = {{0, 2, 0, 5, "ell"}, {0, 11, 1, 2, "e\r\nn"}, {1, 4, 0, 7, "brave\r\nnew"}};
  for (const Case& c : cases) {
    doc_.Select(c.s, c.so, c.e, c.eo);
    ASSERT_TRUE(doc_.Copy(clNone));
    EXPECT_EQ(ClipboardBytes(CF_TEXT), c.text + '\0');
    std::string wide;
    // For these ASCII characters the UTF-16 form is the byte followed by a zero, terminator
    // included.
    for (char ch : c.text + '\0') wide += std::string{ch, '\0'};
    EXPECT_EQ(ClipboardBytes(CF_UNICODETEXT), wide);
  }
}

// Characters x the copy options: another program reads the selection whole; the 8-bit text is put only where
// Windows-1252 holds it, else the Unicode text goes (the 8-bit one derived from it).
TEST_F(Selecting, CopiedTextReachesOtherProgramsWhole) {
  TFontInfo* added = nullptr;
  const Integer unicode = style_.TextStyles()->FindOrAddUnicodeCopy(0, added);
  const char16_t* const texts[] = {u"brave", u"\u00FC\u20AC", u"\u03A9", u"\u0416", u"\U0001F600", u"q\u0301",
                                   u"\u05E9\u05DC\u05D5\u05DD"};
  for (const char16_t* text : texts) {
    const std::u16string wide(text);
    // Windows-1252 has both the u umlaut and the euro sign. It lacks the other letters, the emoji
    // and the combining accent, so those texts must go out as Unicode even when the options ask
    // for plain text alone.
    const bool ansi = wide == u"brave" || wide == u"\u00FC\u20AC";
    for (TRFOptions options : {TRFOptions(rfoAutoCopyText), TRFOptions(rfoAutoCopyText | rfoAutoCopyUnicodeText)}) {
      SCOPED_TRACE(QString::fromStdU16String(wide).toStdString() + (options & rfoAutoCopyUnicodeText ? " Unicode" : ""));
      doc_.Clear();
      doc_.AddTextWithBreaksW(RFWideStringToRawUnicode(wide), unicode, 0, 0, {});
      Format();
      // Offsets count UTF-16 units: the emoji takes two, so its end offset is 3.
      doc_.Select(0, 1, 0, static_cast<int>(wide.size()) + 1);
      doc_.Options = rfoAllowSelection | options;
      ASSERT_TRUE(doc_.Copy(clNone));
      // Read through Qt and not through the clipboard calls used above, as another program would
      // see the text.
      EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->text().toStdU16String(), wide);
      EXPECT_EQ(ClipboardFormatsInOrder().front(), ansi && !(options & rfoAutoCopyUnicodeText) ? CF_TEXT : CF_UNICODETEXT);
    }
  }
}

TEST_F(Selecting, ACopyThatRaisesLeavesTheClipboardClosed) {
  Add("Hello");
  Format();
  doc_.Select(0, 1, 0, 4);
  doc_.ThrowOnCopy = true;
  // The exception has to reach the caller with the clipboard already closed; left open, it would
  // keep other programs from using it.
  EXPECT_THROW(doc_.Copy(clNone), ERichFlowError);
  EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
  ASSERT_TRUE(OpenClipboard(nullptr));
  CloseClipboard();
}

TEST_F(Selecting, AFullFormatDropsASelectionOfDrawItemsThatAreGone) {
  Columns(5);
  Add("aaaa bbbb cccc dddd");
  Format();
  doc_.Select(1, 1, 3, 3);
  // The selection names draw items 1 to 3 by index. The shortened text formats to a single draw
  // item, so those indexes lead nowhere afterwards, and the painting below must not follow them.
  doc_.GetItem(0)->ItemText = "a";
  Format();
  EXPECT_FALSE(doc_.SelectionExists(false));
  TBitmap b;
  b.SetSize(50, 50);
  doc_.PaintTo(b.Canvas(), TRect{0, 0, 50, 50}, 0, 0, false);
}

TEST_F(Selecting, ALonePictureCopiesAsAPicture) {
  Add("a");
  auto* bitmap = new TBitmap;
  bitmap->SetSize(6, 4);
  TRFGraphicItemInfo* picture = TRFGraphicItemInfo::CreateWithPicture(bitmap, 0);
  // A paragraph number of -1 continues the current line, so the picture stands between "a" and
  // "b".
  picture->ParaNo = -1;
  doc_.AddItem("", picture);
  doc_.AddTextTag("b", 0, {}, -1);
  Format();
  doc_.Options = rfoAllowSelection | rfoAutoCopyImage;
  // A picture has just two positions, 0 before it and 1 after it, while offsets in text start at
  // 1.
  doc_.Select(1, 0, 1, 1);
  // The same object is expected back, not a copy of it.
  EXPECT_EQ(doc_.GetSelectedImage(), bitmap);
  ASSERT_TRUE(doc_.Copy(clNone));
  EXPECT_EQ(ClipboardFormatsInOrder(), (std::vector<UINT>{CF_DIB, CF_BITMAP}));
  doc_.Select(1, 0, 2, 2);  // with a character: no picture
  EXPECT_EQ(doc_.GetSelectedImage(), nullptr);
  // The ends touch both neighbours without taking a character from either, so the picture still
  // counts as the whole selection.
  doc_.Select(0, 2, 2, 1);  // from after "a" to before "b": the picture alone
  EXPECT_EQ(doc_.GetSelectedImage(), bitmap);
}

TEST_F(Selecting, CheckpointOfTheFirstVisibleLine) {
  Columns(10);
  doc_.Height = 3 * lineHeight_;
  for (const char* name : {"a", "b"}) {
    doc_.AddNamedCheckpoint(name, true, {});
    Add(name);
    for (int i = 0; i < 5; ++i) Add("filler");
  }
  doc_.AddNamedCheckpoint("end", true, {});
  Format();
  doc_.CPEventKind = 2;
  // Each name is followed by five filler lines, so "b" is draw item 6. The view is three lines
  // high.
  const Integer b = Draw(6)->Top;
  // The steps share one document, and an event comes when the reported checkpoint changes. One
  // line down, "a" has left the view and "cp nil" follows; a pixel further nothing has changed.
  // One line above "b" the view already contains it, so it is reported without being the top line.
  struct Step {
    Integer vOffs;
    std::vector<std::string> events;
  } steps[] = {{0, {"cp a"}},
               {lineHeight_, {"cp nil"}},                  // no checkpoint in view
               {lineHeight_ + 1, {}},                       // still none: not repeated
               {b - lineHeight_, {"cp b"}},
               {doc_.DocumentHeight() - 2 * lineHeight_, {"cp end"}}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.vOffs);
    doc_.Events.clear();
    doc_.VOffs = step.vOffs;
    doc_.CheckCheckpointVisibility();
    EXPECT_EQ(doc_.Events, step.events);
  }
}

TEST_F(Selecting, ShowRectangleScrollsOnlyWhatIsOutOfView) {
  doc_.Height = 100;
  // A rectangle below the view is brought in with ten pixels to spare: 150 + 10 + 10 - 100 = 70.
  // One above it is aligned at the top. The last, 150 to 450, is taller than the view and already
  // fills 200 to 300, so nothing moves.
  struct Case {
    Integer vOffs, y, height, scrolledTo;
  } cases[] = {{0, 20, 10, 0}, {0, 150, 10, 150 + 10 + 10 - 100}, {200, 50, 10, 50}, {200, 150, 300, 200}};
  for (const Case& c : cases) {
    doc_.VOffs = c.vOffs;
    doc_.ShowRectangle(0, c.y, c.height, 1);
    EXPECT_EQ(doc_.VOffs, c.scrolledTo) << c.y;
  }
}

TEST_F(Selecting, InsertionIsRefusedWhereProtectionSaysSo) {
  style_.UseSound = false;
  TFontInfo* sticky = style_.TextStyles()->Add();
  sticky->Protection = {rfprSticking, rfprModifyProtect};
  const Integer stickyStyle = style_.TextStyles()->Count() - 1;
  Para(1)->Options = {rfpaoReadOnly};
  doc_.AddTextTag("ab", stickyStyle, {}, 0);
  doc_.AddTextTag("cd", stickyStyle, {}, -1);
  Add("ef");
  Add("locked", 1);
  // Offset 1 is the position before an item's first character, so row one asks about the seam
  // between "ab" and "cd". Inserting next to a protected item is allowed on its outer side, as the
  // third and fourth rows show.
  struct Case {
    int itemNo, offs;
    bool can;
  } cases[] = {{1, 1, false},   // between two sticking items
               {1, 2, false},   // inside a modify-protected item
               {2, 1, true},    // after the sticking pair
               {0, 1, true},    // before the first item
               {3, 2, false}};  // in a read-only paragraph
  for (const Case& c : cases) EXPECT_EQ(doc_.CanInsertAt(c.itemNo, c.offs), c.can) << c.itemNo << "," << c.offs;
  // Item 0 is followed by another sticking item, item 1 by the plain "ef".
  EXPECT_TRUE(doc_.IsSticking(0, true));
  EXPECT_FALSE(doc_.IsSticking(1, true));
}

TEST_F(Selecting, SearchStartsAtTheMovingEnd) {
  Add("first");
  Add("second");
  Format();
  int itemNo, offs;
  doc_.GetSearchStartPosition(true, false, itemNo, offs);
  EXPECT_EQ(std::vector<int>({itemNo, offs}), std::vector<int>({0, 1}));
  doc_.GetSearchStartPosition(false, true, itemNo, offs);
  // "second" ends at offset 7; the search from the far end starts one further.
  EXPECT_EQ(std::vector<int>({itemNo, offs}), std::vector<int>({1, 8}));
  // Selected backwards, so the moving end is 0, 2 and the search starts there, not at the anchor.
  doc_.Select(1, 3, 0, 2);
  doc_.GetSearchStartPosition(true, false, itemNo, offs);
  EXPECT_EQ(std::vector<int>({itemNo, offs}), std::vector<int>({0, 2}));
  EXPECT_TRUE(doc_.IsItemPosInSelection(0, 4, false));
  // The end position 1, 3 belongs to the selection only if the last argument admits the edges; 0,
  // 4 lies inside and needs no such help.
  EXPECT_TRUE(doc_.IsItemPosInSelection(1, 3, true));
  EXPECT_FALSE(doc_.IsItemPosInSelection(1, 3, false));
}

// An item holding the mouse draws XOR feedback: erased before each move, drawn again at the new place.
class Capturer : public TObject {
  QZ_CLASS(Capturer, TObject)

 public:
  std::vector<std::string> Calls;
  // The handler is given y before x; the record turns them round to match the arguments of
  // MouseMove.
  void Feedback(TCustomRFFormattedData*, int, Integer y, Integer x) {
    Calls.push_back(std::to_string(x) + "," + std::to_string(y));
  }
};

TEST_F(Selecting, MouseCaptureDrawsItsFeedbackOnce) {
  Add("text");
  Format();
  Capturer capturer;
  const TCustomRFFormattedData::TRFMouseCaptureHandler handler(&capturer, &Capturer::Feedback);
  doc_.SetMouseCapture(handler);
  // A handler built anew from the same object and method counts as the same capture.
  EXPECT_TRUE(doc_.HasMouseCapture(TCustomRFFormattedData::TRFMouseCaptureHandler(&capturer, &Capturer::Feedback)));
  doc_.MouseMove({}, 10, 12);
  doc_.MouseMove({}, 20, 22);
  // The first move has nothing to erase and draws once. The second repeats 10,12, which removes
  // the XOR drawing, and then draws at 20,22. Releasing adds a fourth call at the last place, so
  // no feedback remains on the screen.
  EXPECT_EQ(capturer.Calls, (std::vector<std::string>{"10,12", "10,12", "20,22"}));
  doc_.ReleaseMouseCapture(handler);  // erases what is drawn
  EXPECT_EQ(capturer.Calls.back(), "20,22");
  EXPECT_EQ(capturer.Calls.size(), 4u);
  EXPECT_FALSE(doc_.HasMouseCapture(handler));
}

TEST_F(Selecting, EmptyAndZeroSizedDocumentsAnswerNothing) {
  doc_.Width = 0;
  doc_.Height = 0;
  doc_.Options = rfoAllowSelection | rfoAutoCopyText | rfoDblClickSelectsWord;
  // The first round has no item at all, the second one empty text item. The mouse calls, the
  // checkpoint check and the painting have no result to compare; they just have to get through a
  // document without size.
  for (bool withText : {false, true}) {
    SCOPED_TRACE(withText);
    doc_.Clear();
    if (withText) Add("");
    Format();
    doc_.MouseDown(mbLeft, TShiftState{ssLeft}, 5, 5);
    doc_.MouseMove(TShiftState{ssLeft}, 50, 50);
    doc_.MouseUp(mbLeft, {}, 50, 50);
    doc_.DblClick(5, 5);
    doc_.SelectAll();
    EXPECT_FALSE(doc_.SelectionExists(false));
    EXPECT_FALSE(doc_.Copy(clNone));
    EXPECT_EQ(doc_.GetSelectedText(false), "");
    EXPECT_EQ(doc_.GetSelectedImage(), nullptr);
    int offs, drawIndex;
    doc_.FindDrawItemAtPos(3, 3, true, offs, drawIndex);
    // No draw item is found even in the round that has an item, so callers must be ready for -1.
    EXPECT_EQ(drawIndex, -1);
    doc_.CheckCheckpointVisibility();
    TBitmap b;
    b.SetSize(10, 10);
    doc_.PaintTo(b.Canvas(), TRect{0, 0, 10, 10}, 0, 0, false);
  }
}

}  // namespace
}  // namespace qz
