// The viewer control as an off-screen window: defaults, formatting through its document data, painting
// (with and without a style sheet, a painting error), scrolling by wheel and by the auto-scroll timer,
// the step limit, WM_SETTEXT, deferred events (drag ones too) and shortcuts, mouse selection, copying, hyperlinks and the
// streaming of the published properties.
#include "richtext/view/control/RichFlow.h"

#include "platform/classes/Filers.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Menus.h"
#include "platform/controls/Metafile.h"
#include "platform/controls/StdActns.h"
#include "platform/gui/Ole.h"
#include "platform/gui/WinUser.h"
#include "platform/os/ClipboardFormats.h"
#include "platform/os/GlobalMemory.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/controls/StdCtrls.h"
#include "richtext/model/RFCommon.h"
#include "richtext/model/RFControlItems.h"
#include "richtext/model/RFGraphicItems.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFStyle.h"
#include "richtext/model/RFTextStyles.h"
#include "richtext/model/RFUnicode.h"
#include "richtext/view/control/RFRFData.h"
#include "tests/support/FormStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace qz {
namespace {

// A document whose colour request fails, so painting fails.
class TFailingData : public TRichFlowRFData {
 public:
  using TRichFlowRFData::TRichFlowRFData;
  // Stays false while the control is built and formatted; a test turns it on just around the
  // painting that is to fail.
  bool Fail = false;
  TColor GetColor() override {
    if (Fail) throw ERichFlowError("boom");
    return TRichFlowRFData::GetColor();
  }
};

// The using-declarations let the tests call the mouse methods directly with client coordinates,
// without building a window message for each step.
class TTestRichFlow : public TCustomRichFlow {
 public:
  using TCustomRichFlow::TCustomRichFlow;
  using TCustomRichFlow::MouseDown;
  using TCustomRichFlow::MouseMove;
  using TCustomRichFlow::MouseUp;

 protected:
  // Every viewer of this class gets a TFailingData, which is what makes the static_cast of
  // RFData() in the painting error test valid. The const_cast is needed because this method is
  // const while the data wants a viewer it can change.
  TRichFlowRFData* CreateData() const override { return new TFailingData(const_cast<TTestRichFlow*>(this)); }
};

// Gives each test a shown form of 400 by 300 with a viewer of 300 by 200 in its corner. The style
// sheet is prepared but not attached: Fill does that, or the test itself, so that the state
// without a style sheet can be tested as well.
class RichFlowControlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitGui();
    RFRegisterItemClasses();
  }
  RichFlowControlTest() : style_(nullptr) {
    TFontInfo* font = style_.TextStyles()->GetItem(0);
    // A fixed-width font: CharPos divides a piece's width evenly among its characters, which would
    // miss with a proportional one.
    font->FontName = "Courier New";
    font->Size = 10;
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetBounds(0, 0, 400, 300);
    // The form is passed as the owner, so the fixture keeps a plain pointer and does not delete
    // the viewer itself.
    rf_ = new TTestRichFlow(form_.get());
    rf_->SetParent(form_.get());
    rf_->SetBounds(0, 0, 300, 200);
    form_->Show();
    Application->ProcessMessages();
  }
  // The form goes first, while style_ still exists, because the viewer may refer to that style
  // sheet. The messages left over from the closing window are then handled here and not in the
  // next test.
  ~RichFlowControlTest() override {
    form_.reset();
    Application->ProcessMessages();
  }
  // Appends to what the document already holds, so a second call without Clear adds its lines to
  // the first ones: Fill(1) and then Fill(100) make 101 items. Each line is an item and a
  // paragraph of its own.
  void Fill(int lines) {
    rf_->SetStyle(&style_);
    for (int i = 0; i < lines; ++i) rf_->AddTextNL("line " + std::to_string(i), 0, 0, 0);
    rf_->Format();
  }
  // The bitmap belongs to the fixture and is replaced by the next call, so a pointer from an
  // earlier shot must not be used after a new one.
  TBitmap* Shot() {
    shot_.reset(new TBitmap);
    shot_->SetSize(rf_->Width(), rf_->Height());
    rf_->PaintTo(shot_->Canvas(), 0, 0);
    return shot_.get();
  }
  // Pixels of text (antialiased: any dark pixel).
  int CountDark(TBitmap* b, const TRect& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        const TColor c = b->Canvas()->Pixels(x, y);
        // Dark means that the three channels together stay below 300, an average below 100, so the
        // inner pixels of antialiased letters count and their pale edges do not.
        n += GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 100;
      }
    return n;
  }
  // Wants the exact colour, which suits filled areas and lines; blended edge pixels of text are
  // not counted. As in CountDark, the right and bottom bounds are excluded.
  int CountColor(TBitmap* b, TColor color, const TRect& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += b->Canvas()->Pixels(x, y) == color;
    return n;
  }

  TRFStyle style_;
  TOwned<TForm> form_;
  TTestRichFlow* rf_ = nullptr;
  TOwned<TBitmap> shot_;
};

TEST_F(RichFlowControlTest, StartsWithTheViewerDefaults) {
  EXPECT_EQ(rf_->Options, 326949u);
  // The number above and the flags here pin the same value twice: changing the default set breaks
  // both checks, while renumbering a flag breaks at least one of them.
  EXPECT_EQ(rf_->Options, rfoAllowSelection | rfoScrollToEnd | rfoShowPageBreaks | rfoAutoCopyText |
                              rfoAutoCopyRFF | rfoAutoCopyImage | rfoAutoCopyRTF | rfoFormatInvalidate |
                              rfoDblClickSelectsWord | rfoRClickDeselects | rfoFastFormatting);
  EXPECT_EQ(rf_->RFFOptions, rffoSavePicturesBody | rffoSaveControlsBody | rffoSaveBinary | rffoSaveDocProperties |
                                 rffoLoadDocProperties);
  EXPECT_EQ(rf_->RTFOptions, 14u);
  EXPECT_EQ(rf_->ControlFlags, 0x0D03);
  EXPECT_EQ(rf_->Delimiters.size(), 28u);
  EXPECT_EQ(rf_->Delimiters.back(), '\x84');
  EXPECT_EQ(rf_->BorderStyle(), bsSingle);
  EXPECT_EQ(rf_->TabNavigation(), rftnTab);
  EXPECT_EQ(rf_->NoteText, "?");
  // The control's own clNone means "not set". GetColor then takes the style sheet's colour, or
  // clWindow when there is no style sheet, and a colour set on the control wins over both.
  EXPECT_EQ(rf_->Color(), clNone);
  EXPECT_EQ(rf_->GetColor(), clWindow);
  rf_->SetStyle(&style_);
  style_.Color = clYellow;
  EXPECT_EQ(rf_->GetColor(), clYellow);
  rf_->SetColor(clAqua);
  EXPECT_EQ(rf_->GetColor(), clAqua);
  // The fixture has already resized its viewer, so the default size has to be read from a new one.
  TOwned<TTestRichFlow> fresh(new TTestRichFlow(nullptr));
  EXPECT_EQ(fresh->Width(), 100);
  EXPECT_EQ(fresh->Height(), 40);
  // Page parameters come on the first read and are not stored while they hold their defaults.
  EXPECT_FALSE(rf_->IsDocParametersAssigned());
  ASSERT_NE(rf_->GetDocParameters(), nullptr);
  EXPECT_FALSE(rf_->IsDocParametersStored());
}

TEST_F(RichFlowControlTest, RTFReadPropertiesAreMadeOnFirstReadAndReadIntoTheDocument) {
  EXPECT_FALSE(rf_->IsRTFReadPropertiesAssigned());
  TRFRTFReaderProperties* props = rf_->GetRTFReadProperties();
  EXPECT_TRUE(rf_->IsRTFReadPropertiesAssigned());
  EXPECT_EQ(rf_->GetRTFReadProperties(), props);
  TRFRTFReaderProperties other;
  other.UnicodeMode = rfruOnlyUnicode;
  // Setting copies the values into the object that is already there. The pointer taken before
  // stays valid, which the next two checks rely on.
  rf_->SetRTFReadProperties(&other);
  EXPECT_EQ(rf_->GetRTFReadProperties(), props);
  EXPECT_EQ(props->UnicodeMode, rfruOnlyUnicode);
  rf_->SetStyle(&style_);
  // The \par ends the first paragraph, so the text arrives as two items, "read" and "in".
  TStringStream rtf("{\\rtf1 read\\par in}");
  int index = 0;
  props->UnicodeMode = rfruNoUnicode;
  EXPECT_EQ(props->InsertFromStream(&rtf, rf_->RFData(), index), 0);
  EXPECT_EQ(rf_->RFData()->ItemCount(), 2);
  rf_->SetRTFReadProperties(nullptr);
  EXPECT_FALSE(rf_->IsRTFReadPropertiesAssigned());
}

TEST_F(RichFlowControlTest, WithoutStyleSheetPaintsTheMessage) {
  rf_->SetName("Viewer1");
  TBitmap* b = Shot();
  const TRect client = rf_->ClientRect();
  // The client area is the window colour with the dark text of the two-line message.
  EXPECT_GT(CountDark(b, Rect(2, 2, 200, 40)), 20);
  // Asks for more white pixels than 100 full rows of the client area hold, so the message may take
  // its part but the background has to fill the rest.
  EXPECT_GT(CountColor(b, clWhite, Rect(2, 2, RectWidth(client), RectHeight(client))), RectWidth(client) * 100);
  EXPECT_EQ(b->Canvas()->Pixels(0, 100), clWhite);
  EXPECT_TRUE(GetWindowLong(rf_->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);

  // Without the 3-D look: a plain border, and the message is framed in the window text colour.
  rf_->SetCtl3D(false);
  // The border moves from the extended style to the plain style bits. Both are read from the
  // window itself, so the change has to reach the existing window.
  EXPECT_FALSE(GetWindowLong(rf_->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  EXPECT_TRUE(GetWindowLong(rf_->Handle(), GWL_STYLE) & WS_BORDER);
  const TRect flat = rf_->ClientRect();
  b = Shot();
  // One point on each side of the frame: left, right, top and bottom. The last column and row are
  // width - 1 and height - 1, because coordinates start at 0.
  for (TPoint p : {Point(0, 100), Point(RectWidth(flat) - 1, 100), Point(100, 0), Point(100, RectHeight(flat) - 1)})
    EXPECT_EQ(b->Canvas()->Pixels(p.x, p.y), clBlack) << p.x << "," << p.y;
}

TEST_F(RichFlowControlTest, FormatsThroughItsDataAndPaintsTheText) {
  Fill(3);
  EXPECT_EQ(rf_->GetItemCount(), 3);
  EXPECT_GT(rf_->GetDocumentHeight(), 3 * 10);
  EXPECT_EQ(rf_->RFData()->GetWidth(), rf_->ClientWidth());
  // Each short line fits the width, so no item is broken up and there is one draw item per item.
  // Other tests build on this when they use a line number as a draw item index.
  EXPECT_EQ(rf_->RFData()->DrawItems()->Count(), 3);
  EXPECT_EQ(rf_->RFData()->DrawItems()->GetItems(0)->Left, 5);  // the left margin
  TBitmap* b = Shot();
  EXPECT_GT(CountDark(b, Rect(5, 5, 80, 60)), 30);
  // The lines have just six characters and end well before x = 150, so ink here would mean text
  // drawn in the wrong place.
  EXPECT_EQ(CountDark(b, Rect(150, 5, 250, 60)), 0);
  // The background colour under the text.
  rf_->SetColor(clAqua);
  rf_->Repaint();
  b = Shot();
  EXPECT_EQ(b->Canvas()->Pixels(200, 100), clAqua);
}

TEST_F(RichFlowControlTest, PaintingErrorShowsItsMessageInRed) {
  Fill(2);
  static_cast<TFailingData*>(rf_->RFData())->Fail = true;
  TBitmap* b = Shot();
  // PaintTo returns normally: the exception raised by GetColor is caught during painting and its
  // text is drawn at the top left of the window.
  EXPECT_GT(CountColor(b, clRed, Rect(0, 0, 150, 20)), 20);
  // Turned off again so that later painting, for example while the form closes, does not fail too.
  static_cast<TFailingData*>(rf_->RFData())->Fail = false;
}

TEST_F(RichFlowControlTest, WheelAndPageKeysScrollInSteps) {
  Fill(100);
  EXPECT_EQ(rf_->VSmallStep(), 10);
  // The scroll range is counted in steps of 10 pixels and must cover the whole height, so a rest
  // smaller than a step still needs a step of its own.
  EXPECT_EQ(rf_->YSize() * 10 >= rf_->GetDocumentHeight(), true);
  // The high word of wParam carries the wheel movement, and a negative one turns towards the user.
  // One notch scrolls 2 steps, which is 2 * 10 = 20 pixels of offset.
  rf_->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<Word>(-WHEEL_DELTA)), 0);
  EXPECT_EQ(rf_->VPos(), 2);
  EXPECT_EQ(rf_->RFData()->GetVOffs(), 20);
  rf_->Perform(WM_KEYDOWN, VK_END, 0);
  // The last position is the range less one page, so the end of the document stands at the bottom
  // of the window and not at its top.
  EXPECT_EQ(rf_->VPos(), rf_->YSize() - rf_->VScrollPage());
}

// Scrolling reports the checkpoint in view: mode 2 the first visible one (nil when none), mode 1 the one whose
// section is at the top, mode 0 none; a checkpoint is not reported twice in a row.
TEST_F(RichFlowControlTest, ScrollingReportsTheVisibleCheckpoint) {
  rf_->SetStyle(&style_);
  const std::pair<int, const char*> marks[] = {{0, "a"}, {50, "b"}, {51, "c"}};
  for (int i = 0; i < 100; ++i) {
    for (const auto& [line, name] : marks)
      if (line == i) rf_->RFData()->AddNamedCheckpoint(name, true, {});
    rf_->AddTextNL("line " + std::to_string(i), 0, 0, 0);
  }
  rf_->Format();
  std::vector<std::string> reported;
  rf_->OnCheckpointVisible = [&](TCustomRichFlow* sender, TRFCPInfo* cp) {
    EXPECT_EQ(sender, rf_);
    // Copies the name at once, since cp may be null and the list is compared only after all the
    // scrolling.
    reported.push_back(cp ? std::string(cp->Name) : "nil");
  };
  auto lineTop = [&](int line) { return rf_->RFData()->DrawItems()->GetItems(line)->Top; };
  ASSERT_EQ(rf_->VSmallStep(), 10);
  ASSERT_GT(lineTop(51) - lineTop(50), 10);
  // b in view; b just above the top and c in view; none in view; a above the top; a in view.
  const Integer positions[] = {lineTop(45) / 10, lineTop(50) / 10 + 1, lineTop(70) / 10, lineTop(10) / 10, 0};
  const struct {
    Byte mode;
    std::vector<std::string> reported;
  } cases[] = {{0, {}}, {2, {"b", "c", "nil", "a"}}, {1, {"b", "c", "a"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    rf_->CheckpointEventMode = c.mode;
    // Only the list is emptied; the viewer keeps its last report. Mode 2 ends with a and mode 1
    // starts with b, so the rule against repeats hides nothing between the cases.
    reported.clear();
    for (Integer pos : positions) rf_->SetVPos(pos, true);
    EXPECT_EQ(reported, c.reported);
  }
}

TEST_F(RichFlowControlTest, DraggingBeyondTheWindowScrollsByTheTimer) {
  Fill(200);
  // Starts in the middle of the document so that there is room to scroll both ways.
  rf_->SetVScrollPos(100);
  rf_->MouseDown(mbLeft, TShiftState{ssLeft}, 10, 10);
  EXPECT_TRUE(rf_->AutoScrollActive());
  // The speed grows with the distance from the window: 10 pixels outside give 1 step per tick, 30
  // pixels give 10, and inside the window nothing moves. Above the window the steps are negative.
  struct Case {
    int y, steps;
  } cases[] = {{-30, -10}, {-10, -1}, {50, 0}, {rf_->ClientHeight() + 10, 1}, {rf_->ClientHeight() + 30, 10}};
  for (Case c : cases) {
    const Integer before = rf_->VPos();
    rf_->MouseMove(TShiftState{ssLeft}, 10, c.y);
    // Sends one tick by hand, so each case shows the steps of a single tick without waiting for
    // the clock.
    rf_->Perform(WM_TIMER, 1, 0);
    EXPECT_EQ(rf_->VPos() - before, c.steps) << c.y;
  }
  // The timer itself runs every 100 ms: 30 pixels above, about 10 steps per tick.
  rf_->MouseMove(TShiftState{ssLeft}, 10, -30);
  // The five cases add up to 0, so the view is back at step 100 and the ticks below cannot reach
  // the top of the document.
  const Integer before = rf_->VPos();
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(450)) {
    Application->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const Integer moved = before - rf_->VPos();
  // The bounds allow two to five ticks of 10 steps in 450 ms, which leaves room for a slow
  // machine. The remainder check shows that no tick was cut short.
  EXPECT_GE(moved, 20);
  EXPECT_LE(moved, 50);
  EXPECT_EQ(moved % 10, 0);
  rf_->MouseUp(mbLeft, TShiftState{}, 10, -30);
  EXPECT_FALSE(rf_->AutoScrollActive());
}

TEST_F(RichFlowControlTest, StepStaysWithin32000StepsOfTheDocument) {
  // A step of 0 is refused and the default of 10 stays.
  rf_->SetVSmallStep(0);
  EXPECT_EQ(rf_->VSmallStep(), 10);
  Fill(1);
  // Twelve and a half times 32000 pixels: 12 would leave 33333 steps, 13 keeps within.
  struct Case {
    // 400000 / 32000 = 12.5, so the step becomes 13; 700000 / 32000 = 21.9 gives 22. The last case
    // shows that a raised step falls back to 10 once the document is short again.
    Integer height, step;
  } cases[] = {{400000, 13}, {700000, 22}, {1000, 10}};
  for (Case c : cases) {
    // Reaches the wanted height through the top margin alone. With a height of 50, of which 5 are
    // margin, a target of 1000 needs a margin of 1000 - 50 + 5 = 955. The height read here must
    // come from the latest Format.
    rf_->TopMargin = c.height - rf_->GetDocumentHeight() + rf_->TopMargin;
    rf_->Format();
    EXPECT_EQ(rf_->GetDocumentHeight(), c.height);
    EXPECT_EQ(rf_->VSmallStep(), c.step) << c.height;
    EXPECT_LE(rf_->YSize(), 32000);
  }
  rf_->TopMargin = 700000;
  rf_->Format();
  const Integer step = rf_->VSmallStep();
  // With steps of 10 the 700000 pixels would need 70000 steps, over the limit of 32000, so the
  // request leaves the step as it was.
  rf_->SetVSmallStep(10);  // too many steps
  EXPECT_EQ(rf_->VSmallStep(), step);
}

TEST_F(RichFlowControlTest, SetTextTakesTheLengthButStopsAtTheZero) {
  rf_->SetStyle(&style_);
  // Joins the items with a bar, so "one|two" shows that the line break in the text made two items.
  auto text = [this] {
    AnsiString all;
    for (int i = 0; i < rf_->GetItemCount(); ++i) all += (i ? "|" : "") + rf_->RFData()->GetItemTextA(i);
    return all;
  };
  const char unterminated[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
  // The length counts the closing zero: "one\r\ntwo" has 8 characters and is sent with 9, and a
  // length of 4 takes just "abc" from the buffer without a zero. The first zero ends the text even
  // when the length goes further.
  struct Case {
    const char* buffer;
    WPARAM length;
    LRESULT result;
    AnsiString items;
  } cases[] = {
      {"one\r\ntwo", 9, 1, "one|two"},
      {unterminated, 4, 1, "abc"},
      {"ab\0cd", 6, 1, "ab"},
      {"kept", 0, 0, "ab"},  // nothing changes
      {nullptr, 5, 0, "ab"},
  };
  // The cases build on each other: the last two are refused with result 0 and must find the "ab"
  // left by the third, so their order matters.
  for (const Case& c : cases) {
    EXPECT_EQ(rf_->Perform(WM_SETTEXT, c.length, reinterpret_cast<LPARAM>(c.buffer)), c.result);
    EXPECT_EQ(text(), c.items);
  }
  EXPECT_GT(rf_->RFData()->DrawItems()->Count(), 0);  // formatted
}

TEST_F(RichFlowControlTest, DeferredEventsReachTheHandlersAndAreFreed) {
  std::vector<Integer> jumps;
  rf_->OnJump = [&](TObject* sender, Integer id) {
    EXPECT_EQ(sender, rf_);
    jumps.push_back(id);
  };
  AnsiString word;
  rf_->OnRFDblClick = [&](TCustomRichFlow*, const AnsiString& w, Integer) { word = w; };
  // The record is made with new and its pointer travels in wParam. The control takes it over and
  // frees it after the event, so the test must not delete it or use it after Perform.
  auto* jump = new TRFJumpMessageData;
  jump->Event = 1;
  jump->id = 7;
  rf_->Perform(WM_RFEVENT, reinterpret_cast<WPARAM>(jump), 0);
  auto* dbl = new TRFDblClickMessageData;
  dbl->ClickedWord = "Wort";
  rf_->Perform(WM_RFEVENT, reinterpret_cast<WPARAM>(dbl), 0);
  // An event number without a meaning calls no handler; both lists of results below must be
  // unchanged by it.
  auto* unknown = new TRFMessageData;
  unknown->Event = 9;
  rf_->Perform(WM_RFEVENT, reinterpret_cast<WPARAM>(unknown), 0);
  EXPECT_EQ(jumps, std::vector<Integer>{7});
  EXPECT_EQ(word, "Wort");
  // A drop and a drag's end that happened in an inner editor: the control's drag methods, with the other control.
  std::vector<std::string> drags;
  rf_->OnDragDrop = [&](TObject* sender, TObject* source, int x, int y) {
    // The two digits are 1 when the other control and the sender are the expected ones, so "drop
    // 11 12,34" checks both objects and the point in one text.
    drags.push_back("drop " + std::to_string(source == form_.get()) + std::to_string(sender == rf_) + " " +
                    std::to_string(x) + "," + std::to_string(y));
  };
  rf_->OnEndDrag = [&](TObject* sender, TObject* target, int x, int y) {
    drags.push_back("end " + std::to_string(target == form_.get()) + std::to_string(sender == rf_) + " " +
                    std::to_string(x) + "," + std::to_string(y));
  };
  // 7 is the drop and 8 the end of a drag. Both use the same record type, and Event alone decides
  // which handler is called.
  for (Byte event : {7, 8}) {
    auto* dnd = new TRFDNDMessageData;
    dnd->Event = event;
    dnd->X = 12;
    dnd->Y = 34;
    dnd->Obj = form_.get();
    rf_->Perform(WM_RFEVENT, reinterpret_cast<WPARAM>(dnd), 0);
  }
  EXPECT_EQ(drags, (std::vector<std::string>{"drop 11 12,34", "end 11 12,34"}));
  // A handler that raises still gets its record freed.
  rf_->OnJump = [](TObject*, Integer) { throw ERichFlowError("jump failed"); };
  auto* failing = new TRFJumpMessageData;
  failing->Event = 1;
  // The exception is not swallowed: it passes through Perform to the caller.
  EXPECT_THROW(rf_->Perform(WM_RFEVENT, reinterpret_cast<WPARAM>(failing), 0), ERichFlowError);
}

TEST_F(RichFlowControlTest, ShortcutsAndAlignment) {
  // The modifiers must fit exactly: Ctrl+Alt+C is not a copy. Insert means copy with Ctrl but
  // paste with Shift.
  struct Case {
    Word key;
    TShiftState shift;
    bool copy, cut, paste;
  } cases[] = {
      {'C', {ssCtrl}, true, false, false},         {VK_INSERT, {ssCtrl}, true, false, false},
      {'C', {ssCtrl, ssAlt}, false, false, false}, {'X', {ssCtrl}, false, true, false},
      {VK_DELETE, {ssShift}, false, true, false},  {'V', {ssCtrl}, false, false, true},
      {VK_INSERT, {ssShift}, false, false, true},  {'C', {}, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RFIsCopyShortCut(c.key, c.shift), c.copy) << c.key;
    EXPECT_EQ(RFIsCutShortCut(c.key, c.shift), c.cut) << c.key;
    EXPECT_EQ(RFIsPasteShortCut(c.key, c.shift), c.paste) << c.key;
  }
  Fill(1);
  const Integer h = rf_->GetDocumentHeight();
  // The offset follows the property at once, without a new Format: half of the free height for the
  // centre, all of it for the bottom.
  rf_->VAlign = tlCenter;
  EXPECT_EQ(rf_->RFData()->GetVAlignOffset(), (rf_->ClientHeight() - h) / 2);
  rf_->VAlign = tlBottom;
  EXPECT_EQ(rf_->RFData()->GetVAlignOffset(), rf_->ClientHeight() - h);
  // The scroll offset includes the alignment with the opposite sign, so a document pushed down in
  // an unscrolled window has a negative offset.
  EXPECT_EQ(rf_->RFData()->GetVOffs(), -(rf_->ClientHeight() - h));
  Fill(100);
  EXPECT_EQ(rf_->RFData()->GetVAlignOffset(), 0);  // taller than the window
}

// A paragraph without a bidi mode of its own takes the viewer's: in a right-to-left viewer the line's second
// Hebrew run stands left of the first. Applying a layout block deselects and leaves formatting to the caller.
TEST_F(RichFlowControlTest, RightToLeftViewerLaysOutParagraphsWithoutOwnModeRightToLeft) {
  rf_->SetStyle(&style_);
  std::vector<Integer> styles;
  // Each run gets a colour of its own, because the order of the runs on the line is read from the
  // painted pixels.
  for (TColor color : {clRed, clBlue}) {
    TFontInfo* font = style_.TextStyles()->Add();
    font->FontName = "DejaVu Sans";
    font->Size = 12;
    font->Unicode = true;
    font->Color = color;
    styles.push_back(style_.TextStyles()->Count() - 1);
  }
  // The paragraph number 0 starts a paragraph and the -1 of the next call continues it, so both
  // runs stand on one line. The style has Unicode set, and the text is handed over as the raw
  // bytes of its UTF-16 form.
  rf_->RFData()->AddTextTag(RFWideStringToRawUnicode(u"\u05D0\u05D1\u05D2"), styles[0], {}, 0);
  rf_->RFData()->AddTextTag(RFWideStringToRawUnicode(u"\u05D3\u05D4\u05D5"), styles[1], {}, -1);
  rf_->Format();
  // The leftmost column of the line holding ink mostly of the colour (antialiased text).
  auto leftmost = [&](TColor color) {
    TBitmap* b = Shot();
    for (int x = 0; x < b->Width(); ++x)
      for (int y = 0; y < 40; ++y) {
        const TColor c = b->Canvas()->Pixels(x, y);
        const bool red = GetRValue(c) > 0xC0 && GetGValue(c) < 0x80 && GetBValue(c) < 0x80;
        const bool blue = GetBValue(c) > 0xC0 && GetRValue(c) < 0x80 && GetGValue(c) < 0x80;
        if (color == clRed ? red : blue) return x;
      }
    return -1;
  };
  // Checked first because a run that was not painted gives -1, which would pass the comparison
  // below.
  ASSERT_GE(leftmost(clRed), 0);
  ASSERT_GE(leftmost(clBlue), 0);
  EXPECT_LT(leftmost(clRed), leftmost(clBlue));

  rf_->SelectAll();
  TOwned<TRFLayoutInfo> layout(rf_->CreateLayoutInfo());
  layout->BiDiMode = rfbdRightToLeft;
  rf_->ApplyLayoutInfo(layout.get());
  EXPECT_EQ(rf_->BiDiMode(), rfbdRightToLeft);
  EXPECT_FALSE(rf_->SelectionExists());
  EXPECT_LT(leftmost(clRed), leftmost(clBlue));  // not formatted yet
  rf_->Format();
  EXPECT_GT(leftmost(clRed), leftmost(clBlue));
}

TEST_F(RichFlowControlTest, FixedBackgroundPicturesRepaintWholeOnScroll) {
  TBitmap picture;
  picture.SetSize(16, 16);
  rf_->SetBackgroundBitmap(&picture);
  rf_->SetBackgroundStyle(bsCentered);
  // A centred picture stays in place while the text scrolls, so shifting the old pixels would drag
  // the picture along. A picture that is tiled and scrolled moves with the text and needs no full
  // repaint.
  EXPECT_TRUE(rf_->FullRedraw);
  rf_->SetBackgroundStyle(bsTiledAndScrolled);
  EXPECT_FALSE(rf_->FullRedraw);
  // The viewer keeps a copy, so the local bitmap may go out of scope before the viewer does.
  EXPECT_NE(rf_->BackgroundBitmap(), &picture);
  EXPECT_EQ(rf_->BackgroundBitmap()->Width(), 16);
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

TEST_F(RichFlowControlTest, DocumentRequestsBecomeTheControlsEvents) {
  Fill(1);
  TRichFlowRFData* data = rf_->RFData();
  rf_->OnURLNeeded = [](TCustomRichFlow*, Integer id, AnsiString& url) { url = "https://example.org/" + std::to_string(id); };
  // Both start with a value, so the test sees that the request overwrites them even when there is
  // nothing to fill in.
  AnsiString target = "old", extras = "old";
  data->GetItemHintForHTML(4, data, 0, 1, target, extras);
  EXPECT_EQ(target, "https://example.org/4");
  EXPECT_EQ(extras, "");  // the item has no hint
  // With this handler set, its target is what comes out, although OnURLNeeded is still assigned:
  // id 5 and format 2 give "#5/2".
  rf_->OnWriteHyperlink = [](TCustomRichFlow*, Integer id, TCustomRFData*, Integer, Integer format, AnsiString& t,
                             AnsiString&) { t = "#" + std::to_string(id) + "/" + std::to_string(format); };
  data->GetItemHintForHTML(5, data, 0, 2, target, extras);
  EXPECT_EQ(target, "#5/2");
  AnsiString code = "stale";
  data->SaveHTMLExtra(0, true, code);
  EXPECT_EQ(code, "");  // cleared without a handler
  code = "stale";
  data->SaveRTFExtra(5, nullptr, 0, 0, false, code);
  EXPECT_EQ(code, "");
  rf_->OnSaveRTFExtra = [](TCustomRichFlow*, Integer area, TObject*, Integer, Integer, bool, AnsiString& c) {
    c = "{\\area" + std::to_string(area) + "}";
  };
  data->SaveRTFExtra(5, nullptr, 0, 0, false, code);
  EXPECT_EQ(code, "{\\area5}");
  rf_->OnHTMLSaveImage = [](TCustomRichFlow*, TCustomRFData*, Integer itemNo, AnsiString& location, bool& doDefault) {
    EXPECT_TRUE(doDefault);
    location = "pic" + std::to_string(itemNo) + ".png";
    doDefault = false;
  };
  AnsiString location;
  // The caller's false does not reach the handler: the control sets the flag to true before the
  // call, and the false seen afterwards is the handler's own answer.
  bool doDefault = false;
  data->HTMLSaveImage(3, location, doDefault);
  EXPECT_EQ(location, "pic3.png");
  EXPECT_FALSE(doDefault);
  // The style sheet going away leaves the viewer without one.
  TRFStyle* style = new TRFStyle(nullptr);
  // A style sheet on the heap, because the fixture's one cannot be deleted in the middle of a
  // test. The viewer has to drop its pointer when the style sheet is destroyed.
  rf_->SetStyle(style);
  delete style;
  EXPECT_EQ(rf_->Style(), nullptr);
}

// The middle of the offs-th character of the draw item, in client coordinates.
POINT CharPos(TCustomRichFlow* rf, int drawIndex, int offs) {
  // Characters count from 1 and are taken to be equally wide. For "go there" with a width of 64,
  // each has 8 pixels; character 5 then lies at Left + 8 * 4 + 4 = Left + 36, the middle of the h.
  TRFDrawLineInfo* d = rf->RFData()->DrawItems()->GetItems(drawIndex);
  const int advance = d->Width / int(rf->GetItem(d->ItemNo)->ItemText.size());
  return POINT{d->Left + advance * (offs - 1) + advance / 2, d->Top + d->Height / 2};
}

TEST_F(RichFlowControlTest, MouseSelectsWordsCopiesAndFollowsHyperlinks) {
  TFontInfo* link = style_.TextStyles()->Add();
  link->FontName = "Courier New";
  link->Size = 10;
  link->Jump = true;
  rf_->SetStyle(&style_);
  rf_->AddTextNL("go there", 0, 0, 0);
  rf_->RFData()->AddTextTag("link", style_.TextStyles()->Count() - 1, {}, -1);
  rf_->Format();
  ASSERT_EQ(rf_->RFData()->DrawItems()->Count(), 2);
  std::vector<std::string> events;
  rf_->OnJump = [&](TObject*, Integer id) { events.push_back("jump " + std::to_string(id)); };
  rf_->OnSelect = [&](TObject*) { events.push_back("select"); };

  // A double click selects the word under the cursor; Ctrl+C and WM_COPY copy it.
  const POINT there = CharPos(rf_, 0, 5);
  const TPoint screen = rf_->ClientToScreen(TPoint(there.x, there.y));
  // The real cursor is put where the messages say it is, so code that asks for the cursor position
  // sees the same point.
  SetCursorPos(screen.x, screen.y);
  // The sequence Windows sends for a double click: the second press arrives as WM_LBUTTONDBLCLK in
  // place of a second WM_LBUTTONDOWN.
  rf_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(there.x, there.y));
  rf_->Perform(WM_LBUTTONUP, 0, MAKELPARAM(there.x, there.y));
  rf_->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(there.x, there.y));
  rf_->Perform(WM_LBUTTONUP, 0, MAKELPARAM(there.x, there.y));
  ASSERT_TRUE(rf_->SelectionExists());
  EXPECT_EQ(rf_->GetSelText(), "there");
  Clipboard()->SetAsText("old");
  Word key = 'C';
  rf_->Perform(WM_KEYDOWN, key, 0);  // without Ctrl: nothing
  EXPECT_EQ(Clipboard()->AsText(), "old");
  // The shortcut and the copying are checked apart: the function decides about Ctrl+C, and WM_COPY
  // does the work.
  EXPECT_TRUE(RFIsCopyShortCut(key, TShiftState{ssCtrl}));
  rf_->Perform(WM_COPY, 0, 0);
  EXPECT_EQ(Clipboard()->AsText(), "there");

  // A selection swallows the click on a link; without one the click jumps, FirstJumpNo counted in.
  const POINT onLink = CharPos(rf_, 1, 2);
  rf_->MouseDown(mbLeft, TShiftState{ssLeft}, onLink.x, onLink.y);
  rf_->MouseUp(mbLeft, TShiftState{}, onLink.x, onLink.y);
  EXPECT_FALSE(rf_->SelectionExists());
  // The first link of the document has number 0, and the base is added to it, so its click reports
  // 7.
  rf_->SetFirstJumpNo(7);
  // Drops what the earlier clicks recorded, so the count below belongs to the next click alone. It
  // counts the jumps and does not compare the list, because selection events may stand beside
  // them.
  events.clear();
  rf_->MouseDown(mbLeft, TShiftState{ssLeft}, onLink.x, onLink.y);
  rf_->MouseUp(mbLeft, TShiftState{}, onLink.x, onLink.y);
  EXPECT_EQ(std::count(events.begin(), events.end(), "jump 7"), 1);
  // Hovering: the link's cursor, the document's cursor elsewhere.
  rf_->MouseMove(TShiftState{}, onLink.x + 1, onLink.y);
  EXPECT_EQ(rf_->Cursor(), crJump);
  rf_->DocumentCursor = crIBeam;
  rf_->MouseMove(TShiftState{}, there.x, there.y);
  EXPECT_EQ(rf_->Cursor(), crIBeam);

  // SelectAll, Deselect; nothing selected copies nothing.
  rf_->SelectAll();
  // The link continues the paragraph of the first item, so no line break stands between the two
  // texts.
  EXPECT_EQ(rf_->GetSelText(), "go therelink");
  EXPECT_TRUE(rf_->CopyDef());
  rf_->Deselect();
  EXPECT_FALSE(rf_->SelectionExists());
  EXPECT_FALSE(rf_->CopyDef());
}

// Hovering an item shows its hint (the application may change it) only with the option; off the text, none.
TEST_F(RichFlowControlTest, HoveredItemsShowTheirHintsWithTheOption) {
  Fill(2);
  rf_->RFData()->GetItem(1)->SetExtraStrProperty(rfespHint, "Zeile zwei");
  const POINT first = CharPos(rf_, 0, 1), second = CharPos(rf_, 1, 1);
  rf_->MouseMove(TShiftState{}, second.x, second.y);
  EXPECT_EQ(rf_->Hint(), "");
  // The earlier move over the same item gave no hint, so the option alone makes the difference. It
  // is read at each move and needs no new Format.
  rf_->Options = rf_->Options | rfoShowItemHints;
  rf_->MouseMove(TShiftState{}, second.x, second.y);
  EXPECT_EQ(rf_->Hint(), "Zeile zwei");
  rf_->MouseMove(TShiftState{}, first.x, first.y);
  EXPECT_EQ(rf_->Hint(), "");
  // The handler gets the item's own hint by reference, so it can supply one for an item that has
  // none, as here for item 0.
  rf_->OnItemHint = [](TCustomRichFlow*, TCustomRFData*, Integer itemNo, AnsiString& hint) {
    if (itemNo == 0) hint = "Zeile eins";
  };
  rf_->MouseMove(TShiftState{}, first.x, first.y);
  EXPECT_EQ(rf_->Hint(), "Zeile eins");
  // y = 190 is far below the two lines, so no item is hit and the hint of the item left behind
  // must be cleared.
  rf_->MouseMove(TShiftState{}, 5, 190);
  EXPECT_EQ(rf_->Hint(), "");
}

// The standard copy action: enabled while the focused viewer has a selection; carried out, it copies.
TEST_F(RichFlowControlTest, CopyActionFollowsTheSelection) {
  Fill(3);
  TEditCopy copy(nullptr);
  TEditCut cut(nullptr);
  // Starts disabled, so the Enabled check below proves that Update turned the action on.
  copy.SetEnabled(false);
  rf_->SelectAll();
  EXPECT_FALSE(rf_->UpdateAction(&copy));  // not focused
  rf_->SetFocus();
  ASSERT_TRUE(rf_->Focused());
  EXPECT_TRUE(copy.Update());
  EXPECT_TRUE(copy.Enabled());
  Clipboard()->SetAsText("old");
  EXPECT_TRUE(copy.Execute());
  // Line breaks stand between the paragraphs but not after the last one.
  EXPECT_EQ(Clipboard()->AsText(), "line 0\r\nline 1\r\nline 2");
  EXPECT_FALSE(cut.Execute());  // the viewer cuts nothing
  rf_->Deselect();
  // Update returns true although nothing is selected: the viewer answers for the action and
  // switches it off.
  EXPECT_TRUE(copy.Update());
  EXPECT_FALSE(copy.Enabled());
}

// Tab walks the hyperlinks and inserted controls: a link gets the focus rectangle and Return follows it,
// a control takes the keyboard focus; past the last item the focus goes to the next control of the form.
TEST_F(RichFlowControlTest, TabMovesTheFocusThroughLinksAndInsertedControls) {
  TFontInfo* link = style_.TextStyles()->Add();
  link->FontName = "Courier New";
  link->Size = 10;
  link->Jump = true;
  rf_->SetStyle(&style_);
  rf_->AddTextNL("text ", 0, 0, 0);
  rf_->RFData()->AddTextTag("link", style_.TextStyles()->Count() - 1, {}, -1);
  auto* inner = new TEdit(form_.get());
  inner->SetBounds(0, 0, 60, 20);
  rf_->RFData()->AddItem("", TRFControlItemInfo::CreateWithControl(inner, 0));
  auto* after = new TEdit(form_.get());
  after->SetParent(form_.get());
  after->SetBounds(0, 250, 60, 20);
  rf_->Format();
  rf_->SetFirstJumpNo(10);
  std::vector<Integer> jumps;
  rf_->OnJump = [&](TObject*, Integer id) { jumps.push_back(id); };
  TRichFlowRFData* data = rf_->RFData();

  // Without this flag, taking the focus would move straight to the first link, as the later
  // SetFocus does. Since that later call does navigate, the flag holds for one focus change only.
  data->State[dsSkipFocusNavigation] = true;  // focused by a click: no navigation yet
  rf_->SetFocus();
  ASSERT_TRUE(rf_->Focused());
  EXPECT_EQ(data->FocusedItemNo(), -1);
  Word key = VK_TAB;
  rf_->Perform(WM_KEYDOWN, key, 0);
  // Item 0 is plain text and is passed over; the link is item 1.
  EXPECT_EQ(data->FocusedItemNo(), 1);
  EXPECT_EQ(data->FocusedInnerItemNo, 1);
  // While a link has the focus the viewer asks for all keys. Otherwise the form's dialog handling
  // could take Return before the viewer can follow the link.
  EXPECT_TRUE(rf_->Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS);
  rf_->Perform(WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(jumps, std::vector<Integer>{10});

  // The rectangle goes around the link's piece, one pixel out; drawn again it is gone.
  TBitmap b;
  b.SetSize(rf_->Width(), rf_->Height());
  b.Canvas()->Brush()->SetColor(clWhite);
  b.Canvas()->FillRect(Rect(0, 0, b.Width(), b.Height()));
  const TRFDrawLineInfo* d = data->DrawItems()->GetItems(1);
  data->DrawFocusRects(b.Canvas());
  const TRect around{d->Left - 1, d->Top - 1, d->Left + d->Width + 1, d->Top + d->Height + 1};
  // The focus rectangle is dotted, about every second pixel. Half of the top and bottom edges
  // together makes about d->Width pixels, and the two sides add the rest.
  EXPECT_GT(CountColor(&b, clBlack, around), 2 * d->Width / 2);
  EXPECT_EQ(CountColor(&b, clBlack, Rect(around.left + 1, around.top + 1, around.right - 1, around.bottom - 1)), 0);
  // The rectangle is drawn by inverting, so a second call at the same place restores the pixels.
  // Calls therefore have to come in pairs with no repaint between them.
  data->DrawFocusRects(b.Canvas());
  EXPECT_EQ(CountColor(&b, clBlack, around), 0);

  rf_->Perform(WM_KEYDOWN, key, 0);  // on to the inserted control
  EXPECT_EQ(data->FocusedItemNo(), 2);
  EXPECT_TRUE(inner->Focused());
  data->TabNavigate(false, inner);  // back from it: nothing after it, so the form's next control
  EXPECT_TRUE(after->Focused());
  EXPECT_EQ(data->FocusedItemNo(), -1);

  // Focus coming from another control starts at the first item; the selection takes the focus away, a
  // click on a link gives it back.
  rf_->SetFocus();
  EXPECT_EQ(data->FocusedItemNo(), 1);
  rf_->SelectAll();
  rf_->Deselect();
  // Both numbers are cleared together; one left behind would point at an item that no longer has
  // the focus.
  EXPECT_EQ(std::vector<Integer>({data->FocusedItemNo(), data->FocusedInnerItemNo}), std::vector<Integer>({-1, -1}));
  const POINT onLink = CharPos(rf_, 1, 2);
  rf_->MouseDown(mbLeft, TShiftState{ssLeft}, onLink.x, onLink.y);
  rf_->MouseUp(mbLeft, TShiftState{}, onLink.x, onLink.y);
  EXPECT_EQ(std::vector<Integer>({data->FocusedItemNo(), data->FocusedInnerItemNo}), std::vector<Integer>({1, 1}));
}

// Return clicks a focused inserted control; in the form's tab order the viewer comes again before each
// inserted control from the third entry on and once more at the end, unless tab navigation is off.
TEST_F(RichFlowControlTest, ReturnClicksTheFocusedControlAndTabOrderReturnsToTheViewer) {
  Fill(1);
  auto* first = new TButton(form_.get());
  auto* second = new TButton(form_.get());
  rf_->RFData()->AddItem("", TRFControlItemInfo::CreateWithControl(first, 0));
  rf_->RFData()->AddItem("", TRFControlItemInfo::CreateWithControl(second, 0));
  auto* after = new TEdit(form_.get());
  after->SetParent(form_.get());
  rf_->Format();
  int clicks = 0;
  second->OnClick = [&](TObject*) { ++clicks; };
  TRichFlowRFData* data = rf_->RFData();
  // Item 0 is the text line and items 1 and 2 are the buttons, so Return has to click the second
  // one.
  data->SetFocusedItem(2, data, 2);
  rf_->Perform(WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(clicks, 1);

  auto order = [&] {
    std::vector<TWinControl*> list;
    form_->GetTabOrderList(list);
    return list;
  };
  using L = std::vector<TWinControl*>;
  // The plain order is viewer, first, second, after. The viewer comes back before second and once
  // more behind it, which lets Tab leave an inserted control through the viewer.
  EXPECT_EQ(order(), (L{rf_, first, rf_, second, rf_, after}));
  rf_->SetTabNavigation(rftnNone);
  EXPECT_EQ(order(), (L{rf_, first, second, after}));
}

// The smart popup settings: made on first read, copied from another object, freed by nil; the control
// drops the image list and menu that go away; a setting repaints a shown button.
TEST_F(RichFlowControlTest, SmartPopupPropertiesAreMadeCopiedAndForgotten) {
  TRFSmartPopupProperties* props = rf_->GetSmartPopupProperties();
  EXPECT_EQ(props->RichFlow, rf_);
  EXPECT_EQ(std::vector<int>({props->ImageIndex(), int(props->Color()), int(props->HoverLineColor()),
                              int(props->LineColor()), int(props->HoverColor()), props->ShortCut,
                              props->ButtonType, props->Position}),
            std::vector<int>({0, int(clWindow), int(clInfoText), int(clHighlight), int(clInfoBk), 24616,
                              rfsptDropDown, rfsppBottomRight}));
  // An empty hint is its default and is not streamed; once a text is set, the same check further
  // down gives true.
  EXPECT_FALSE(GetPropInfo(props, "Hint")->IsStored(props));

  auto* images = new TImageList(form_.get());
  auto* menu = new TPopupMenu(form_.get());
  TRFSmartPopupProperties other;
  other.SetImageList(images);
  other.Menu = menu;
  other.SetImageIndex(3);
  other.SetLineColor(clRed);
  other.SetHint("more");
  other.ShortCut = 0;
  other.ButtonType = rfsptSimple;
  other.Position = rfsppTopLeft;
  // Like the other settings objects, the values are copied into the existing one. The image list
  // and the menu are taken over as pointers and stay the property of the form.
  rf_->SetSmartPopupProperties(&other);
  EXPECT_EQ(rf_->GetSmartPopupProperties(), props);
  EXPECT_EQ(props->ImageList(), images);
  EXPECT_EQ(props->Menu, menu);
  EXPECT_EQ(std::vector<int>({props->ImageIndex(), int(props->LineColor()), props->ShortCut, props->ButtonType,
                              props->Position}),
            std::vector<int>({3, int(clRed), 0, rfsptSimple, rfsppTopLeft}));
  EXPECT_EQ(props->Hint(), "more");
  EXPECT_TRUE(GetPropInfo(props, "Hint")->IsStored(props));
  rf_->SetSmartPopupProperties(props);  // itself: nothing changes
  EXPECT_EQ(props->Hint(), "more");
  TPersistent plain;
  EXPECT_THROW(props->Assign(&plain), EConvertError);

  auto* button = new TCustomControl(form_.get());
  button->SetParent(form_.get());
  // With a button attached, a new hint is passed on to it at once. The pointer is taken back
  // afterwards so that later changes do not reach the button.
  props->Button = button;
  props->SetHint("shown");
  EXPECT_EQ(button->Hint(), "shown");
  props->Button = nullptr;

  // Deleting the two while the settings still point at them is the case under test: both pointers
  // must become null and not dangle.
  delete images;
  delete menu;
  EXPECT_EQ(props->ImageList(), nullptr);
  EXPECT_EQ(props->Menu, nullptr);
  rf_->SetSmartPopupProperties(nullptr);
  props = rf_->GetSmartPopupProperties();  // a new one, with the defaults (it may reuse the old address)
  EXPECT_EQ(props->Hint(), "");
  EXPECT_EQ(std::vector<int>({props->ImageIndex(), int(props->LineColor()), props->ButtonType, props->Position}),
            std::vector<int>({0, int(clHighlight), rfsptDropDown, rfsppBottomRight}));
}

// Copies the whole block, closing zeros included, since its length is the size of the memory and
// not the end of a text. The medium still belongs to the caller, who has to release it.
std::string MediumBytes(const STGMEDIUM& m) {
  std::string r(static_cast<const char*>(GlobalLock(m.hGlobal)), GlobalSize(m.hGlobal));
  GlobalUnlock(m.hGlobal);
  return r;
}

// One drag's data object: the selection in the four text formats, the format tests of OLE, a rendering
// made in advance; one drag at a time.
TEST_F(RichFlowControlTest, DropSourceOffersTheSelection) {
  Fill(2);
  rf_->SelectAll();
  TRichFlowRFData* data = rf_->RFData();
  IDropSource* source = nullptr;
  DWORD effects = 0;
  ASSERT_TRUE(data->InitDragging(source, effects));
  EXPECT_EQ(effects, DWORD(DROPEFFECT_COPY));
  EXPECT_FALSE(data->IsDragAllowed());
  IDropSource* again = nullptr;
  // A second drag is refused while the first is under way; DoneDragging at the end allows dragging
  // again.
  EXPECT_FALSE(data->InitDragging(again, effects));
  IDataObject* object = nullptr;
  // The drop source also serves as the data object. The reference gained here is given back with
  // Release before DoneDragging.
  ASSERT_EQ(source->QueryInterface(IDataObject::IID, reinterpret_cast<void**>(&object)), S_OK);

  IEnumFORMATETC* formats = nullptr;
  ASSERT_EQ(object->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
  FORMATETC f[6];
  ULONG fetched = 0;
  // Asking for 6 formats when there are 4 gives S_FALSE, and the real number stands in fetched.
  EXPECT_EQ(formats->Next(6, f, &fetched), S_FALSE);
  formats->Release();
  const UINT rff = RegisterClipboardFormat("RichFlow Format"), rtf = RegisterClipboardFormat("Rich Text Format");
  ASSERT_EQ(fetched, 4u);
  EXPECT_EQ(std::vector<UINT>({f[0].cfFormat, f[1].cfFormat, f[2].cfFormat, f[3].cfFormat}),
            std::vector<UINT>({rff, rtf, CF_TEXT, CF_UNICODETEXT}));

  STGMEDIUM m;
  ASSERT_EQ(object->GetData(&f[2], &m), S_OK);
  // 6 + 2 + 6 characters and the closing zero make 15 bytes. The length is given because a plain
  // literal would stop at the zero.
  EXPECT_EQ(MediumBytes(m), std::string("line 0\r\nline 1\0", 15));
  ReleaseStgMedium(&m);
  ASSERT_EQ(object->GetData(&f[0], &m), S_OK);
  const std::string block = MediumBytes(m);
  std::uint32_t length = 0;
  // The RFF block starts with its own length in 4 bytes, which do not count themselves.
  std::memcpy(&length, block.data(), 4);
  EXPECT_EQ(length, block.size() - 4);
  ReleaseStgMedium(&m);

  // Each request is spoilt in one respect to get its own error: the aspect, then the medium, then
  // a format that is not on offer. TYMED_GDI would be right for a bitmap, so the last answer is
  // about the format alone.
  FORMATETC wrong = f[2];
  wrong.dwAspect = 4;
  EXPECT_EQ(object->QueryGetData(&wrong), DV_E_DVASPECT);
  wrong = f[2];
  wrong.tymed = TYMED_GDI;
  EXPECT_EQ(object->QueryGetData(&wrong), DV_E_TYMED);
  wrong.cfFormat = CF_BITMAP;  // no picture selected
  EXPECT_EQ(object->QueryGetData(&wrong), DV_E_FORMATETC);
  STGMEDIUM small;
  small.tymed = TYMED_HGLOBAL;
  // 4 bytes cannot take the 15 of the text, and GetDataHere must not enlarge a block that belongs
  // to the caller.
  small.hGlobal = GlobalAlloc(GMEM_MOVEABLE, 4);
  EXPECT_EQ(object->GetDataHere(&f[2], &small), STG_E_MEDIUMFULL);
  EXPECT_EQ(object->GetDataHere(&f[3], &small), DV_E_FORMATETC);  // no Unicode into a given block
  ReleaseStgMedium(&small);

  // Escape cancels even with the button still down; without it, releasing the button drops, and
  // holding it goes on.
  EXPECT_EQ(source->QueryContinueDrag(TRUE, MK_LBUTTON), DRAGDROP_S_CANCEL);
  EXPECT_EQ(source->QueryContinueDrag(FALSE, 0), DRAGDROP_S_DROP);
  EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_LBUTTON), S_OK);

  // Rendered in advance, the medium is handed out once whatever is asked next.
  ASSERT_TRUE(data->DropSource()->PrepareData(CF_UNICODETEXT));
  rf_->Deselect();
  // Asks for CF_TEXT but gets the Unicode text prepared above: "l\0i\0" is the start of "line" in
  // two-byte characters. It also still holds the selection that Deselect has just removed.
  ASSERT_EQ(object->GetData(&f[2], &m), S_OK);
  EXPECT_EQ(MediumBytes(m).substr(0, 4), std::string("l\0i\0", 4));
  ReleaseStgMedium(&m);
  EXPECT_EQ(object->GetData(&f[2], &m), S_OK);  // rendered now: the selection is gone
  // An empty selection still gives a valid text, a closing zero alone.
  EXPECT_EQ(MediumBytes(m), std::string(1, '\0'));
  ReleaseStgMedium(&m);

  object->Release();
  data->DoneDragging(false);
  EXPECT_EQ(data->DropSource(), nullptr);
  EXPECT_TRUE(data->IsDragAllowed());
}

// A lone selected picture is dragged in its own form as well: a bitmap as CF_BITMAP, a metafile as
// CF_ENHMETAFILE; a picture of another kind adds nothing.
TEST_F(RichFlowControlTest, DropSourceOffersALonePictureAsBitmapOrMetafile) {
  rf_->SetStyle(&style_);
  struct Case {
    TGraphic* picture;
    UINT format;
    DWORD tymed;
  };
  auto* metafile = new TMetafile;
  metafile->SetWidth(20);
  metafile->SetHeight(10);
  {
    // The inner block ends the canvas before the metafile is used, because the drawing is
    // completed in the metafile when its canvas is destroyed.
    TMetafileCanvas canvas(metafile, nullptr);
    canvas.Brush()->SetColor(clRed);
    canvas.FillRect(Rect(0, 0, 20, 10));
  }
  auto* bitmap = new TBitmap;
  bitmap->SetSize(20, 10);
  // The icon's format of 0 means that no fifth format is expected.
  const Case cases[] = {{bitmap, CF_BITMAP, TYMED_GDI}, {metafile, CF_ENHMETAFILE, TYMED_ENHMF}, {new TIcon, 0, 0}};
  for (const Case& c : cases) {
    // Clearing first leaves the new picture as the only item, so SelectAll selects it alone; with
    // other content beside it the picture format would not be offered.
    rf_->Clear();
    rf_->RFData()->AddItem("", TRFGraphicItemInfo::CreateWithPicture(c.picture, 0));
    rf_->Format();
    rf_->SelectAll();
    TRichFlowRFData* data = rf_->RFData();
    IDropSource* source = nullptr;
    DWORD effects = 0;
    ASSERT_TRUE(data->InitDragging(source, effects));
    IDataObject* object = nullptr;
    ASSERT_EQ(source->QueryInterface(IDataObject::IID, reinterpret_cast<void**>(&object)), S_OK);
    IEnumFORMATETC* formats = nullptr;
    ASSERT_EQ(object->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
    FORMATETC f[6];
    ULONG fetched = 0;
    formats->Next(6, f, &fetched);
    formats->Release();
    ASSERT_EQ(fetched, c.format ? 5u : 4u);
    if (c.format) {
      EXPECT_EQ(f[4].cfFormat, c.format);
      EXPECT_EQ(f[4].tymed, c.tymed);
      STGMEDIUM m;
      ASSERT_EQ(object->GetData(&f[4], &m), S_OK);
      EXPECT_EQ(m.tymed, c.tymed);
      if (c.format == CF_ENHMETAFILE) {
        // The first call, without a buffer, returns the size needed and the second one fills the
        // bytes.
        TBytes bytes(GetEnhMetaFileBits(m.hEnhMetaFile, 0, nullptr));
        GetEnhMetaFileBits(m.hEnhMetaFile, static_cast<UINT>(bytes.size()), bytes.data());
        TMemoryStream stream;
        stream.WriteBuffer(bytes.data(), static_cast<int>(bytes.size()));
        stream.SetPosition(0);
        TMetafile back;
        back.LoadFromStream(&stream);
        EXPECT_EQ(back.Width(), 20);
        // Index 5 * 20 + 5 is row 5, column 5 of a picture 20 pixels wide, well inside the red
        // area. The mask leaves out the top byte.
        EXPECT_EQ(back.ToPixels().pixels[5 * 20 + 5] & 0xFFFFFFu, 0xFF0000u);  // red
      }
      ReleaseStgMedium(&m);
    }
    object->Release();
    data->DoneDragging(false);
  }
}

TEST_F(RichFlowControlTest, DragStartsAfterHalfTheSystemDistance) {
  TRichFlowRFData* data = rf_->RFData();
  // Rounds the half up: a system distance of 5 gives 3. One pixel less must not start a drag. The
  // last check moves upwards, so the direction does not matter and one axis is enough.
  const int half = (GetSystemMetrics(SM_CXDRAG) + 1) / 2;
  data->SetClickCoords(50, 50);
  EXPECT_FALSE(data->CanStartDragging(50 + half - 1, 50));
  EXPECT_TRUE(data->CanStartDragging(50 + half, 50));
  EXPECT_TRUE(data->CanStartDragging(50, 50 - (GetSystemMetrics(SM_CYDRAG) + 1) / 2));
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

TEST_F(RichFlowControlTest, PicturesForHTMLGetNumberedFiles) {
  char dir[] = "/tmp/qz-rfhtml-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  // The slash is part of the folder because the returned names, which come without a path, are
  // appended to it directly.
  const std::string folder = std::string(dir) + "/";
  TBitmap picture;
  picture.SetSize(4, 4);
  rf_->ImagePrefix = "img";
  const AnsiString first = rf_->SavePictureForHTML(0, folder, &picture);
  // The same picture with the same arguments must get a new name, or the second file would replace
  // the first.
  const AnsiString second = rf_->SavePictureForHTML(0, folder, &picture);
  EXPECT_NE(first, second);
  for (const AnsiString& name : {first, second}) EXPECT_TRUE(FileExists(folder + name)) << name;
  std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

TEST_F(RichFlowControlTest, EmptyDocumentsAndZeroSizedWindows) {
  Fill(50);
  rf_->SetVScrollPos(20);
  rf_->Clear();
  rf_->Format();
  EXPECT_EQ(rf_->VPos(), 0);  // an empty document at the top
  EXPECT_EQ(rf_->RFData()->DrawItems()->Count(), 0);
  // Painting with no draw items must simply work; the picture itself is not looked at.
  Shot();
  // With no width or height the page size and scroll range have nothing to divide up. Formatting,
  // the wheel and Page Down must still run through, and the position must not go below 0.
  rf_->SetBounds(0, 0, 0, 0);
  Application->ProcessMessages();
  Fill(5);
  rf_->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<Word>(-WHEEL_DELTA)), 0);
  rf_->Perform(WM_KEYDOWN, VK_NEXT, 0);
  EXPECT_GE(rf_->VPos(), 0);
  Application->ProcessMessages();
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

// The viewer's page set-up travels in its document's RFF; a viewer without one writes none.
TEST_F(RichFlowControlTest, PageParametersTravelInTheDocumentsRFF) {
  Fill(1);
  TMemoryStream plain;
  ASSERT_TRUE(rf_->SaveRFFToStream(&plain, false));
  // Saving asks whether page parameters exist and does not fetch them, since GetDocParameters
  // would create them and the document would then carry them.
  EXPECT_FALSE(rf_->IsDocParametersAssigned());

  rf_->GetDocParameters()->LeftMargin = 2.5;
  rf_->GetDocParameters()->MirrorMargins = true;
  TMemoryStream withPage;
  ASSERT_TRUE(rf_->SaveRFFToStream(&withPage, false));
  EXPECT_GT(withPage.Size(), plain.Size());

  // Declared on the stack, so it is destroyed at the end of the test, before the fixture deletes
  // the form that owns it.
  TTestRichFlow other(form_.get());
  other.SetParent(form_.get());
  other.SetStyle(&style_);
  // Writing leaves the position at the end of the stream, so it has to go back to the start before
  // reading.
  withPage.SetPosition(0);
  ASSERT_TRUE(other.RFData()->LoadRFFFromStream(&withPage, nullptr));
  ASSERT_TRUE(other.IsDocParametersAssigned());
  EXPECT_EQ(other.GetDocParameters()->LeftMargin, 2.5);
  EXPECT_TRUE(other.GetDocParameters()->MirrorMargins);
}

// Owns viewers and writes them as its children; publishes a handler for their events.
class TViewerHolder : public TComponent {
  QZ_CLASS(TViewerHolder, TComponent)

 public:
  using TComponent::TComponent;
  Integer JumpedTo = -1;
  std::vector<std::string> Dragged;
  void ViewerJump(TObject*, Integer id) { JumpedTo = id; }
  void ViewerDragDrop(TObject*, TObject*, int, int) { Dragged.push_back("drop"); }
  void ViewerDragOver(TObject*, TObject*, int, int, TDragState, bool&) { Dragged.push_back("over"); }
  void ViewerStartDrag(TObject*, TDragObject*&) { Dragged.push_back("start"); }
  void ViewerEndDrag(TObject*, TObject*, int, int) { Dragged.push_back("end"); }
  // Reports each owned component, which is how the viewers get into the stream although they have
  // no parent window.
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent*) override {
    for (int i = 0; i < ComponentCount(); ++i) proc(Components(i));
  }
  // Makes the handlers known by name, because a form stream stores an event as the name of a
  // method and the reader looks it up in the object it is filling.
  static void Publish(TPublisher<TViewerHolder>& p) {
    p.Method("ViewerJump", &TViewerHolder::ViewerJump);
    p.Method("ViewerDragDrop", &TViewerHolder::ViewerDragDrop);
    p.Method("ViewerDragOver", &TViewerHolder::ViewerDragOver);
    p.Method("ViewerStartDrag", &TViewerHolder::ViewerStartDrag);
    p.Method("ViewerEndDrag", &TViewerHolder::ViewerEndDrag);
  }
};

TEST_F(RichFlowControlTest, PublishedPropertiesAndEventsSurviveStreamingAndDefaultsAreNotWritten) {
  // The reader creates components from the class name in the stream, so the class must be
  // registered before reading.
  RegisterClasses({TCustomRichFlow::StaticClass()});
  const std::vector<const char*> props = {"LeftMargin", "TopMargin", "Options", "RTFOptions", "RFFOptions",
                                          "BorderStyle", "Color", "VAlign", "Delimiters", "AnimationMode",
                                          "RFFTextStylesReadMode", "FirstJumpNo", "WordWrap", "SingleClick",
                                          "Ctl3D", "ParentCtl3D", "DragKind", "DragMode"};
  auto values = [&](TObject* object) { return PropertyTexts(object, props); };

  TViewerHolder written(nullptr);
  auto* plain = new TCustomRichFlow(&written);
  plain->SetName("Plain");
  auto* changed = new TCustomRichFlow(&written);
  changed->SetName("Changed");
  changed->LeftMargin = 12;
  changed->TopMargin = 0;
  // Changes the set in both directions, two flags added and one removed, so a reader that only
  // added flags to the defaults would be noticed.
  changed->Options = (changed->Options | rfoSingleClick | rfoShowItemHints) & ~rfoAutoCopyRTF;
  changed->RTFOptions = rfrtfSaveStyleSheet;
  changed->RFFOptions = 0;
  changed->SetBorderStyle(bsNone);
  changed->SetColor(0x00A0FF);
  changed->VAlign = tlBottom;
  changed->Delimiters = " ,";
  changed->SetAnimationMode(rfaniOnFormat);
  changed->RFFTextStylesReadMode = rff_sIgnore;
  changed->SetFirstJumpNo(7);
  changed->WordWrap = false;
  changed->SetCtl3D(false);
  changed->SetDragKind(dkDock);
  changed->SetDragMode(dmAutomatic);
  SetMethodProp(changed, "OnJump", &written, "ViewerJump");
  for (const char* event : {"OnDragDrop", "OnDragOver", "OnStartDrag", "OnEndDrag"})
    SetMethodProp(changed, event, &written, std::string("Viewer") + (event + 2));

  TStringStream stream;
  WriteComponentToStream(&stream, &written);
  const std::string form = stream.DataString();
  // Properties at their defaults (and the views of Options) are written by neither viewer.
  const std::size_t plainEnd = form.find("Changed");
  // The text before the name "Changed" covers the first viewer alone. This relies on Plain being
  // created first and written first.
  for (const char* name : props) EXPECT_FALSE(FormHoldsProperty(form.substr(0, plainEnd), name)) << name;
  // These names must be missing for the second viewer too, although its SingleClick flag was set:
  // the flag travels in Options, and writing the view as well would store it twice.
  for (const char* name : {"AllowSelection", "SingleClick", "DocParameters", "SmartPopupProperties"})
    EXPECT_FALSE(FormHoldsProperty(form, name)) << name;

  stream.SetPosition(0);
  TViewerHolder read(nullptr);
  ReadComponentFromStream(&stream, &read);
  auto* copy = dynamic_cast<TCustomRichFlow*>(read.FindComponent("Changed"));
  auto* plainCopy = dynamic_cast<TCustomRichFlow*>(read.FindComponent("Plain"));
  ASSERT_TRUE(copy && plainCopy);
  EXPECT_EQ(values(copy), values(changed));
  EXPECT_EQ(values(plainCopy), values(plain));
  EXPECT_EQ(copy->Options, changed->Options);
  EXPECT_TRUE(copy->OnJump.Assigned());
  // Called through the copy, the event must reach the holder that was read: JumpedTo changes in
  // read, so the handler was bound by name to the new object and not to the old one.
  copy->OnJump(copy, 3);
  EXPECT_EQ(read.JumpedTo, 3);
  TDragObject* object = nullptr;
  bool accept = false;
  copy->OnStartDrag(copy, object);
  copy->OnDragOver(copy, nullptr, 0, 0, dsDragMove, accept);
  copy->OnDragDrop(copy, nullptr, 0, 0);
  copy->OnEndDrag(copy, nullptr, 0, 0);
  EXPECT_EQ(read.Dragged, (std::vector<std::string>{"start", "over", "drop", "end"}));
}

}  // namespace
}  // namespace qz
