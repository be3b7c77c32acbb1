// A formatted document on an off-screen canvas for the format tests, in Courier New of known advances.
#pragma once

#include "richtext/view/format/CRFFData.h"

#include "platform/controls/Graphics.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFParaStyles.h"
#include "richtext/model/RFStyle.h"
#include "richtext/model/RFTextStyles.h"
#include "richtext/model/RFUnicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz::test {

// A document shown in a window of its own size on an off-screen bitmap; a vertical scroll bar of 16
// pixels appears when the document is taller than the window.
class TTestData : public TCustomRFFormattedData {
 public:
  // GetCanvas hands out this bitmap's canvas for measuring, so the bitmap gets a size before the
  // first format.
  explicit TTestData(TRFStyle* style) : style_(style) { bitmap_.SetSize(10, 10); }
  // Clear has to run here, while the overrides below still answer: once the base destructor runs,
  // virtual calls no longer reach this class.
  ~TTestData() override { Clear(); }

  // The getters below answer from these public fields, so a test changes a field and formats again
  // to see its effect.
  Integer Width = 300, Height = 1000, Margin = 5, MaxLength = 0, VOffs = 0, HOffs = 0;
  TRFOptions Options = 0;
  // Read from a temporary TRFDocument, so the tests start from its defaults without repeating the
  // flags here.
  TRFFOptions RFFOptions = TRFDocument(nullptr).RFFOptions;
  bool DragAllowed = false, EventsAssigned = true;
  int CPEventKind = 0;
  // The events in order, e.g. "jump 3", "move -1", "select", "dblclick word", "cp name".
  std::vector<std::string> Events;
  TRFDocumentFlags Flags = dfUseStylePPI;
  // ScrollBar is the present state, set by SetDocumentAreaSize and read by GetWidth. With
  // ScrollBarWanted false it stays away however tall the document grows.
  bool ScrollBar = false, ScrollBarWanted = true;
  int AreaSizeCalls = 0;

  TRFOptions GetOptions() override { return Options; }
  TRFFOptions GetRFFOptions() override { return RFFOptions; }
  void SetRFFOptions(TRFFOptions value) override { RFFOptions = value; }
  TRFRTFOptions GetRTFOptions() override { return 0; }
  bool IsJumpAssigned() override { return EventsAssigned; }
  void DoJump(int id) override { Events.push_back("jump " + std::to_string(id)); }
  void DoRFMouseMove(int id) override { Events.push_back("move " + std::to_string(id)); }
  bool IsRFDblClickAssigned() override { return EventsAssigned; }
  void DoRFDblClick(const AnsiString& word, Integer) override { Events.push_back("dblclick " + word); }
  void DoSelect() override { Events.push_back("select"); }
  bool IsCheckpointVisibleAssigned() override { return EventsAssigned; }
  void DoCheckpointVisible(TRFCPInfo* cp) override { Events.push_back("cp " + (cp ? cp->Name : AnsiString("nil"))); }
  int GetCPEventKind() override { return CPEventKind; }
  bool IsDragAllowed() override { return DragAllowed; }
  // When true, IsCopyAssigned claims a handler and DoCopy throws, so a test can make copying fail
  // midway.
  bool ThrowOnCopy = false;
  bool IsCopyAssigned() override { return ThrowOnCopy; }
  void DoCopy() override {
    if (ThrowOnCopy) throw ERichFlowError("No memory");
  }
  bool CanStartDragging(Integer, Integer) override { return false; }
  TRFDragDropCaretInfo* DragDropCaret = nullptr;
  TRFDragDropCaretInfo* GetDragDropCaretInfo() override { return DragDropCaret; }
  TRFBiDiMode GetBiDiMode() override { return rfbdUnspecified; }
  TRFStyle* GetRFStyle() override { return style_; }
  TRFDocumentFlags GetDocumentFlags() override { return Flags; }
  void SetDocumentFlags(TRFDocumentFlags value) override { Flags = value; }
  Integer GetAreaWidth() override { return Width; }
  Integer GetAreaHeight() override { return Height; }
  Integer GetLeftMargin() override { return Margin; }
  Integer GetRightMargin() override { return Margin; }
  Integer GetTopMargin() override { return Margin; }
  Integer GetBottomMargin() override { return Margin; }
  Integer GetMinTextWidth() override { return 0; }
  Integer GetMaxTextWidth() override { return 0; }
  // A visible scroll bar narrows this width only, while GetAreaWidth keeps the whole: a Width of
  // 300 gives 284 here and 300 there.
  Integer GetWidth() override { return Width - (ScrollBar ? 16 : 0); }
  Integer GetHeight() override { return Height; }
  // The formatter reports its result here from inside Format. The bar is decided anew on each
  // call, and a document exactly as tall as the window gets none. The nested Format must be
  // ignored by the running pass, because a real pass would end in this method again.
  void SetDocumentAreaSize(Integer, Integer height, bool) override {
    ++AreaSizeCalls;
    ScrollBar = ScrollBarWanted && height > Height;
    Format(false, true, 0, 1, false, nullptr);  // what a scroll bar's resize asks for; swallowed
  }
  void AdjustVScrollUnits() override {}
  void ScrollTo(Integer y, bool) override { VOffs = y; }
  void HScrollTo(Integer x) override { HOffs = x; }
  Integer GetVOffs() override { return VOffs; }
  Integer GetHOffs() override { return HOffs; }
  Integer GetVSmallStep() override { return 10; }
  TCanvas* GetCanvas() override { return bitmap_.Canvas(); }
  Integer GetMaxLength() override { return MaxLength; }
  std::vector<int> SelectionFields() const { return {FSelStartNo, FSelStartOffs, FSelEndNo, FSelEndOffs}; }
  // Writes the four fields as given, without DoSelect or a repaint. The end may lie before the
  // start, which is how a selection dragged backwards is set up.
  void Select(int startNo, int startOffs, int endNo, int endOffs) {
    FSelStartNo = startNo;
    FSelStartOffs = startOffs;
    FSelEndNo = endNo;
    FSelEndOffs = endOffs;
  }

 private:
  // Not owned. The style must outlive the document, which the fixture ensures by declaring its
  // style before its document.
  TRFStyle* style_;
  TBitmap bitmap_;
};

// Expected values in the derived tests are multiples of cw_ and lineHeight_, so they hold whatever
// pixel size the font comes out at.
class Formatting : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RFRegisterItemClasses(); }
  // Measures style 0 on a scratch bitmap. One "x" gives the advance of every character because
  // Courier New has a fixed pitch; a test that changes the font can no longer count text in cw_.
  Formatting() : style_(nullptr), doc_(&style_) {
    TFontInfo* font = style_.TextStyles()->GetItem(0);
    font->FontName = "Courier New";
    font->Size = 10;
    TBitmap b;
    b.SetSize(10, 10);
    font->ApplyToCanvas(b.Canvas(), rfbdUnspecified, true, 0, false);
    cw_ = b.Canvas()->TextWidth("x");
    lineHeight_ = b.Canvas()->TextHeight("x");
  }
  // Adds styles until number n exists, so a test may ask for Para(3) straight away.
  TParaInfo* Para(int n) {
    while (style_.ParaStyles()->Count() <= n) style_.ParaStyles()->Add();
    return style_.ParaStyles()->GetItem(n);
  }
  // A window whose text area holds exactly chars characters.
  void Columns(int chars) { doc_.Width = chars * cw_ + 2 * doc_.Margin; }
  // Begins a new paragraph of style para. Pieces that continue a paragraph are added through
  // AddTextTag with -1 instead.
  void Add(const char* text, int para = 0) { doc_.AddAnsiText(text, 0, {}, para); }
  void Format() { doc_.Format(false, true, 0, 1, false, nullptr); }
  // Lines of text as the draw items show them; pieces of one line joined by "|".
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    TRFDrawLines* d = doc_.DrawItems();
    for (int i = 0; i < d->Count(); ++i) {
      // Items with a negative style number are not text and show as "<>". Unicode text is turned
      // into code page 1252 so that both kinds compare with plain literals.
      const TCustomRFItemInfo* item = doc_.GetItem(d->GetItems(i)->ItemNo);
      std::string piece = item->StyleNo < 0 ? "<>"
                          : item->IsUnicode() ? RFRawUnicodeToAnsi(1252, d->GetString(i, doc_.Items()))
                                              : d->GetString(i, doc_.Items());
      // The test for an empty list keeps back() from being called before there is a line.
      if (d->GetItems(i)->FromNewLine || lines.empty()) lines.push_back(piece);
      else lines.back() += "|" + piece;
    }
    return lines;
  }
  TRFDrawLineInfo* Draw(int i) { return doc_.DrawItems()->GetItems(i); }

  TRFStyle style_;
  TTestData doc_;
  int cw_ = 0, lineHeight_ = 0;
};

// Paints the document's top 200 × height pixels on white.
class Painting : public Formatting {
 protected:
  explicit Painting(int height = 30) { bitmap_.SetSize(200, height); }
  // White is laid down first, so a test can take each pixel of another colour as ink. Painting
  // uses this bitmap, while formatting measures on the document's own.
  void Paint() {
    const TRect all{0, 0, bitmap_.Width(), bitmap_.Height()};
    bitmap_.Canvas()->Brush()->SetStyle(bsSolid);
    bitmap_.Canvas()->Brush()->SetColor(clWhite);
    bitmap_.Canvas()->FillRect(all);
    doc_.PaintTo(bitmap_.Canvas(), all, 0, 0, false);
  }
  std::vector<TColor> Column(int x) {
    std::vector<TColor> c;
    for (int y = 0; y < bitmap_.Height(); ++y) c.push_back(bitmap_.Canvas()->Pixels(x, y));
    return c;
  }
  // One matching pixel is enough, since glyph ink may cover others in the column. ColorToRGB is
  // needed because a colour may be a system index, while Pixels returns plain RGB.
  bool Highlighted(int x) {
    for (TColor p : Column(x))
      if (p == static_cast<TColor>(ColorToRGB(style_.SelColor))) return true;
    return false;
  }
  TBitmap bitmap_;
};

}  // namespace qz::test
