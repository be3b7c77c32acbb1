/*
 * Draws the zigzag under misspelt words and keeps an item's list of flagged ranges in step with
 * edits to its text. Adding a range creates the list; the other functions remove or shift ranges
 * and release the list once it is empty, so an item without flagged words holds a null pointer.
 * Ranges are plain 1-based offsets, so the adjusting functions have to run for each edit.
 */
#include "richtext/view/format/RFWordPaint.h"

#include "platform/controls/Graphics.h"
#include "richtext/model/RFData.h"
#include "richtext/model/RFItemBase.h"
#include "richtext/model/RFStyle.h"

#include <vector>

namespace qz {

TRFWordMisspellPainter::TRFWordMisspellPainter(Integer startOffset, Integer length) {
  StartOffset = startOffset;
  Length = length;
}

void TRFWordMisspellPainter::Draw(TCanvas* canvas, TRFDrawLineInfo*, int, const TRect& rect, TCustomRFData* rfData) {
  std::vector<TPoint> points;
  // Points lie 2 pixels apart and alternate between bottom - 2 and bottom: with left 10 and right
  // 15 they fall at x 10, 12 and 14, and the last one then moves to 15 to meet the edge.
  for (int x = rect.left; x < rect.right && points.size() < 1024; x += 2)
    points.push_back(TPoint{x, points.size() % 2 ? rect.bottom : rect.bottom - 2});
  // A rectangle up to 2 pixels wide gives one point or none, too few for a line.
  if (points.size() < 2) return;
  points.back().x = rect.right;
  TPen* pen = canvas->Pen();
  // The pen is the canvas's own, so its settings are put back after drawing.
  const TColor color = pen->Color();
  const int width = pen->Width();
  const TPenStyle style = pen->Style();
  TRFStyle* rfStyle = rfData ? rfData->GetRFStyle() : nullptr;
  pen->SetColor(rfStyle ? rfStyle->LiveSpellingColor : clRed);
  pen->SetWidth(1);
  pen->SetStyle(psSolid);
  canvas->Polyline(points);
  pen->SetColor(color);
  pen->SetWidth(width);
  pen->SetStyle(style);
}

namespace {

// The cast is unchecked: WordPainters may hold nothing but a TRFWordPainterList. Null stays null,
// which the callers test.
TRFWordPainterList* PaintersOf(const TCustomRFItemInfo* item) {
  return static_cast<TRFWordPainterList*>(item->WordPainters.get());
}

// Runs last in its callers, because the reset leaves their list pointer dangling.
void FreeWhenEmpty(TCustomRFItemInfo* item) {
  if (item->WordPainters && item->WordPainters->Count() == 0) item->WordPainters.reset();
}

// Where char is signed, byte 146 reads as a negative number; the cast makes the comparison work.
bool IsApostrophe(char c) { return c == '\'' || static_cast<Byte>(c) == 146; }

}  // namespace

void RFAddMisspelling(TCustomRFItemInfo* item, int start, int length) {
  if (!item->WordPainters) item->WordPainters.reset(new TRFWordPainterList);
  item->WordPainters->Add(new TRFWordMisspellPainter(start, length));
}

void RFClearLiveSpelling(TCustomRFItemInfo* item) {
  item->WordPainters.reset();
  item->StateFlags &= static_cast<Byte>(~RFSpellCheckedBit);
}

// The range is half-open: start 5 and length 4 match offsets 5 to 8. Without a match, start and
// length stay untouched.
bool RFGetMisspellingAt(const TCustomRFItemInfo* item, int offset, int& start, int& length) {
  const TRFWordPainterList* painters = PaintersOf(item);
  for (int i = 0; painters && i < painters->Count(); ++i) {
    const TRFWordPainter* p = painters->GetItems(i);
    if (offset >= p->StartOffset && offset < p->StartOffset + p->Length) {
      start = p->StartOffset;
      length = p->Length;
      return true;
    }
  }
  return false;
}

bool RFIsMisspelledAt(const TCustomRFItemInfo* item, int offset) {
  int start = 0, length = 0;
  return RFGetMisspellingAt(item, offset, start, length);
}

bool RFAdjustWordPaintersOnInsert(TCustomRFItemInfo* item, int pos, const AnsiString& text, char ch,
                                  const AnsiString& delimiters) {
  const bool delimiter = ch == 0 || delimiters.find(ch) != AnsiString::npos;
  // An apostrophe before the position belongs to the word it follows.
  int at = pos;
  // With "don" flagged at 1 to 3 and x typed at 5 to give "don'x", at becomes 4, the end of the
  // range, and the letter drops it.
  if (at > 1 && at - 2 < static_cast<int>(text.size()) && IsApostrophe(text[static_cast<std::size_t>(at - 2)])) --at;
  bool dropped = false;
  TRFWordPainterList* painters = PaintersOf(item);
  // Goes backwards, so a deletion does not move entries still to be visited.
  for (int i = painters ? painters->Count() - 1 : -1; i >= 0; --i) {
    TRFWordPainter* p = painters->GetItems(i);
    const int end = p->StartOffset + p->Length;
    if (at >= p->StartOffset && (at < end || (at == end && !delimiter))) {
      painters->Delete(i);
      dropped = true;
    } else if (p->StartOffset >= pos) {
      ++p->StartOffset;
    }
  }
  FreeWhenEmpty(item);
  return delimiter || dropped;
}

bool RFAdjustWordPaintersOnDelete(TCustomRFItemInfo* item, int pos, int count) {
  bool dropped = false;
  TRFWordPainterList* painters = PaintersOf(item);
  for (int i = painters ? painters->Count() - 1 : -1; i >= 0; --i) {
    TRFWordPainter* p = painters->GetItems(i);
    // Ranges that merely adjoin the gap go too, since their word may have merged with its
    // neighbour. Deleting 3 characters at 5 drops a range ending at 4 or starting at 8; one
    // starting at 9 moves to 6.
    if (p->StartOffset + p->Length >= pos && p->StartOffset <= pos + count) {
      painters->Delete(i);
      dropped = true;
    } else if (p->StartOffset > pos) {
      p->StartOffset -= count;
    }
  }
  FreeWhenEmpty(item);
  return dropped;
}

void RFClearWordPaintersAfter(TCustomRFItemInfo* item, int offs) {
  item->StateFlags &= static_cast<Byte>(~RFSpellCheckedBit);
  TRFWordPainterList* painters = PaintersOf(item);
  // A range over characters 3 to 6 stays for offs 6 and goes for offs 5.
  for (int i = painters ? painters->Count() - 1 : -1; i >= 0; --i)
    if (offs <= 0 || painters->GetItems(i)->StartOffset + painters->GetItems(i)->Length - 1 > offs) painters->Delete(i);
  FreeWhenEmpty(item);
}

}  // namespace qz
