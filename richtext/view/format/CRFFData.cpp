/*
 * Turns a document's items into positioned draw items, then paints, hit-tests, selects, copies and
 * drags on that layout. Format lays out everything or the tail and FormatParas a changed range;
 * both reach LayOut, which carries one TRFFormattingState from item to item while StartNewLine,
 * BeginLine and FinishLine open and close lines. Selection ends are draw item numbers with
 * offsets, valid for the present layout alone, so Format can carry them over as item positions.
 * Text offsets are caret positions from 1 to length + 1; a non-text item has 0 before it and 1
 * after.
 */
#include "richtext/view/format/CRFFData.h"

#include "platform/classes/Streams.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/DestroyWatch.h"
#include "platform/controls/Graphics.h"
#include "platform/os/ClipboardFormats.h"
#include "platform/os/GlobalMemory.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TextFileEncoding.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/StringType.h"
#include "richtext/model/RFControlItems.h"
#include "richtext/model/RFData.h"
#include "richtext/model/RFItemBase.h"
#include "richtext/model/RFGraphicItems.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFLabelItems.h"
#include "richtext/model/RFListStyles.h"
#include "richtext/model/RFMarkerItems.h"
#include "richtext/model/RFParaStyles.h"
#include "richtext/model/RFStyle.h"
#include "richtext/model/RFTextMeasure.h"
#include "richtext/model/RFTextRoutines.h"
#include "richtext/model/RFTextStyleDraw.h"
#include "richtext/model/RFUnicode.h"
#include "richtext/view/format/RFWordPaint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qz {

// Makes the end word a copy of the start word, so the start fields must be filled in first. State
// 0 means the drag began inside a word, 2 that it began outside one, and 3 that whole paragraphs
// are selected; AdjustSelectionByMouse reaches state 1 once the mouse leaves the start word.
void TRFSelectingInfo::InitE(Byte state) {
  DrawItemEOffs = DrawItemSOffs;
  DrawItemENo = DrawItemSNo;
  DrawItemEWordOffs1 = DrawItemSWordOffs1;
  DrawItemEWordOffs2 = DrawItemSWordOffs2;
  SWordState = state;
  EWordState = state == 3 ? 3 : 0;
}

// Both bounds are caret positions and count as inside: for a word at characters 1 to 4 the bounds
// are 1 and 5, and offset 5 is still in the word. Bounds of -1, set when the drag began outside a
// word, hold no offset.
bool TRFSelectingInfo::IsInSWord(Integer drawIndex, Integer offs) const {
  return drawIndex == DrawItemSNo && DrawItemSWordOffs1 <= offs && offs <= DrawItemSWordOffs2;
}

bool TRFSelectingInfo::AfterSWord(Integer drawIndex, Integer offs) const {
  return drawIndex > DrawItemSNo || (drawIndex == DrawItemSNo && offs > DrawItemSWordOffs2);
}

bool TRFSelectingInfo::BeforeSWord(Integer drawIndex, Integer offs) const {
  return drawIndex < DrawItemSNo || (drawIndex == DrawItemSNo && offs < DrawItemSWordOffs1);
}

// True when the mouse turned back towards the start word since the last recorded end: it is before
// that word and moved right, or after it and moved left. Just the offsets are compared, so the
// caller first makes sure that both positions lie in the same draw item.
bool TRFSelectingInfo::AreWordsChanged(Integer drawIndex, Integer offs) const {
  return (BeforeSWord(drawIndex, offs) && offs > DrawItemEOffs) || (AfterSWord(drawIndex, offs) && offs < DrawItemEOffs);
}

// The guess is computed in 64 bits: a long text times a wide room overflows 32.
int RFFitByInterpolation(int n, Integer room, const std::function<Integer(int)>& measure) {
  // A long text is measured by a prefix that doubles until it no longer fits, so that a line costs about
  // what it holds, not the whole rest of the text.
  int probe = static_cast<int>(std::min<Int64>(n, std::max<Int64>(64, 2 * Int64(room))));
  while (probe < n && measure(probe) <= room) probe = static_cast<int>(std::min<Int64>(n, 2 * Int64(probe)));
  // From here on n is either the whole text or a prefix already known to be too wide, so the early
  // return below can answer with n only for the whole text. With n = 1000 and room 100 the first
  // probe is 200 characters.
  n = probe;
  Integer hiWidth = measure(n);
  if (hiWidth >= 0 && hiWidth <= room) return n;
  int lo = 0, hi = n;
  Integer loWidth = 0;
  // lo always fits and hi never does. With room 100 and 200 characters of width 1200 the first
  // guess is 100 * 200 / 1200 = 16; if those take 96, the next guess is again 16, is raised to 17,
  // and a width of 102 there ends the search at 16.
  while (lo + 1 < hi) {
    // Equal widths would make the divisor of the guess zero.
    if (hiWidth == loWidth) ++hiWidth;
    Int64 guess = lo + Int64(room - loWidth) * (hi - lo) / (hiWidth - loWidth);
    // Kept strictly between the bounds, so that each turn narrows the range even where the
    // interpolation points at one of its ends.
    int c = static_cast<int>(std::clamp<Int64>(guess, lo + 1, hi - 1));
    Integer w = measure(c);
    if (w == room) {
      // An exact hit ends the loop at once, since lo + 1 < hi no longer holds.
      lo = hi = c;
    } else if (w < room && w >= 0) {  // characters of no width (a soft hyphen) fit
      lo = c;
      loWidth = w;
    } else {
      hi = c;
      hiWidth = w;
    }
  }
  return lo;
}

namespace {

// Takes no room inside a line of Unicode text; where the line wraps after it, AddVisibleHyphen
// widens the piece by the width of a "-".
constexpr char16_t kSoftHyphen = 0xAD;

// A word that fills the line is cut where it stops fitting, never just before a soft hyphen (which may stand in
// the next item): the character before goes to the next line with it, or where the line would hold nothing,
// the soft hyphen stays on the line.
int CutWord(std::u16string_view text, int from, int count, int fit, bool emptyLine) {
  // An empty line has to take at least one character, or the caller would open new lines forever
  // without moving on in the text.
  const int least = emptyLine ? 1 : 0;
  int next = std::max(fit, least);
  if (from + next >= static_cast<int>(text.size()) || text[from + next] != kSoftHyphen) return next;
  // With fit 5 and a soft hyphen as the sixth character the cut moves to 4, so that the fifth
  // character and the hyphen go down together. With least 1 and just one character fitting, the
  // line below takes 2 instead and keeps the hyphen here, unless the piece has no more characters.
  if (next > least) return next - 1;
  return next < count ? next + 1 : next;
}

}  // namespace

// Decides how much of text[from, from + count) goes on the line when fit characters have room:
// Next is what the line takes, Shown the part that gets width, and the last flag says that
// trailing spaces were dropped. For "abc def" with fit 5 and a break allowed after the space, the
// line takes 4 characters, shows 3 with trim and reports hung spaces. The text is the whole run,
// so a break may depend on characters of the neighbouring items.
TRFLineCut RFCutLine(std::u16string_view text, int from, int count, int fit, int limit, int lineFrom, bool trim,
                     const std::function<bool(int)>& hyphenFits) {
  const int size = static_cast<int>(text.size());
  // Index of the first character without room; the loop below moves it over spaces, which may hang
  // beyond the line's edge, up to the line's character limit.
  int end = from + fit;
  while (end < from + limit && text[end] == u' ') ++end;
  int next = count;
  // Spaces that follow the piece hang with it.
  if (end < size && !(end == from + count && text[end] == u' ')) {
    int b = end - 1;  // spaces beyond the line's character limit go to the next line
    // Looks for the last break opportunity before end; b is the index of the last character that
    // would stay on the line. A soft hyphen whose "-" has no room is refused and the search goes
    // on from there. As end only moves down, the loop stops at the latest at the start of the
    // text, where b becomes -1.
    while (text[end] != u' ') {
      const char16_t* at = end > 0 ? RFFindLineBreak(text.data(), end, false) : nullptr;
      b = at ? static_cast<int>(at - text.data()) : -1;
      if (b < from || text[b] != kSoftHyphen || hyphenFits(b + 1 - from)) break;
      end = b;  // the hyphen shown there does not fit: an earlier opportunity
    }
    // Three outcomes: a break inside this piece; no break since the line's first character, so
    // that one word fills the line and is cut; or a break before this piece, so that at most its
    // leading spaces stay here.
    if (b >= from) {
      next = b + 1 - from;
    } else if (lineFrom >= 0 && b < lineFrom) {
      // Uses the smaller of fit and the distance to end, because refused soft hyphens may have
      // moved end back before what fits.
      next = CutWord(text, from, count, std::min(fit, end - from), from == lineFrom);
    } else {  // the spaces before the word end the line (after a non-text item)
      next = 0;
      while (next < end - from && text[from + next] == u' ') ++next;
    }
    // Nothing can stay. The caller opens a new line and asks again with lineFrom equal to from,
    // which leads to CutWord with an empty line and so to at least one character.
    if (next == 0) return {0, 0, false};
  }
  // At a wrap the trailing spaces take no room; where the text ends, those that fit keep theirs.
  int shown = next;
  if (trim && next < count) {
    while (shown > 0 && text[from + shown - 1] == u' ') --shown;
  } else if (trim) {
    shown = std::min(fit, next);
  }
  // True when the spaces were dropped right up to a visible character, or when the piece is spaces
  // alone. HangLineEnd and VisibleLineEnd then take the piece's width as it is instead of
  // measuring it without spaces again.
  const bool hung = shown < next && (shown == 0 || text[from + shown - 1] != u' ');
  return {next, shown, hung};
}

// Splits a fixed line height into 80 percent above the baseline and the rest below, so that the
// two parts add up to the height exactly. Heights under 4 count as 4: 20 gives 16 and 4, and 2
// gives 3 and 1.
void RFExactLineSplit(Integer h, Integer& ascent, Integer& descent) {
  h = std::max<Integer>(h, 4);
  ascent = static_cast<Integer>(std::nearbyint(0.8 * h));
  descent = h - ascent;
}

// Widens a right or centre tab once the text after it is complete. With the tab ending at 100, the
// text ending at 160 and the stop at 300, a right tab grows by 300 - 160 = 140, while a centre tab
// grows by (600 - 100 - 160) / 2 = 170, which puts the text at 270 to 330. The result is the new
// end of the line in document coordinates, so SettleTab subtracts LineLeft.
Integer RFSettlePendingTab(TRFDrawLines* drawItems, int tabDrawItemNo, TRFTabAlign align, Integer tabPos,
                           Integer rightEdge) {
  TRFDrawLineInfo* last = drawItems->GetItems(drawItems->Count() - 1);
  TRFDrawLineInfo* tab = drawItems->GetItems(tabDrawItemNo);
  // A stop beyond the line's right edge counts as that edge, so that the text does not leave the
  // line.
  const Integer pos = std::min(tabPos, rightEdge);
  const Integer lastEnd = last->Left + last->Width;
  Integer gap = align == rftaRight ? pos - lastEnd : (2 * pos - (tab->Left + tab->Width) - lastEnd) / 2;
  // Text that already reaches past its place stays directly after the tab.
  gap = std::max<Integer>(gap, 0);
  tab->Width += gap;
  for (int i = tabDrawItemNo + 1; i < drawItems->Count(); ++i) drawItems->GetItems(i)->Left += gap;
  return last->Left + last->Width;
}

namespace {

// An ANSI text as UTF-16 code units, one per byte, for the break table: through its code page, or, where
// that does not give one unit per byte (a double-byte code page), ASCII as it is and other bytes as letters.
std::u16string RFBreakChars(std::string_view text, unsigned codePage) {
  // Units not replaced below stay letters, so the break table sees them as parts of a word.
  std::u16string chars(text.size(), u'a');
  const bool ascii =
      std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const AnsiString raw = ascii ? AnsiString() : RFAnsiToRawUnicode(codePage, text);
  // Exactly one unit per byte is required, because positions in the run text are used as byte
  // offsets into the ANSI item; a conversion that merged two bytes would shift each later offset.
  if (!ascii && raw.size() == 2 * text.size()) {
    std::memcpy(chars.data(), raw.data(), raw.size());
    return chars;
  }
  for (std::size_t i = 0; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) < 0x80) chars[i] = static_cast<unsigned char>(text[i]);
  return chars;
}

// Justified text is placed word by word with the leading space in the same piece, so these pieces
// are where a justified line can put its free room. Offs is the 1-based position of the piece's
// first character in the item.
bool BeginsWithSpace(const TRFDrawLineInfo* d, const TRFItemList* items) {
  const TCustomRFItemInfo* item = items->GetItem(d->ItemNo);
  return item->StyleNo >= 0 && d->Length > 0 && RFItemCharIsSpace(item->ItemText, d->Offs, item->ItemFlags);
}

// A text piece with nothing to see: no characters, or spaces only.
bool SpacesOnly(const TRFDrawLineInfo* d, const TRFItemList* items) {
  // An empty text piece answers true and a non-text item false, so a picture or a tab at the end
  // of a line counts as visible content.
  const TCustomRFItemInfo* item = items->GetItem(d->ItemNo);
  if (item->StyleNo < 0) return false;
  for (int i = d->Offs; i < d->Offs + d->Length; ++i)
    if (!RFItemCharIsSpace(item->ItemText, i, item->ItemFlags)) return false;
  return true;
}

}  // namespace

// Spreads the free room over the pieces that begin with a space, after the last tab of the line,
// or after the first piece when there is no tab. What lies before a tab keeps its place, since the
// tab stop fixes it.
void RFJustifyLine(TRFDrawLines* drawItems, const TRFItemList* items, int first, int last, Integer free) {
  int start = last;
  while (start > first && items->GetItem(drawItems->GetItems(start)->ItemNo)->StyleNo != rfsTab) --start;
  // Spaces at the line's end take no share.
  int end = last;
  while (end > start && SpacesOnly(drawItems->GetItems(end), items)) --end;
  int count = 0;
  for (int i = start + 1; i <= end; ++i) count += BeginsWithSpace(drawItems->GetItems(i), items);
  for (int i = start + 1; i <= last; ++i) {
    TRFDrawLineInfo* d = drawItems->GetItems(i);
    if (count > 0 && i <= end && BeginsWithSpace(d, items)) {
      // Dividing by the number of pieces still to come spreads the remainder: 10 pixels over 3
      // spaces give 3, then 7 / 2 = 3, then 4, which adds up to 10.
      const Integer share = free / count;
      d->SpaceBefore = share;
      d->Width += share;
      free -= share;
      --count;
    }
    // Each piece is placed directly behind the one before it, so the loop has to run from left to
    // right, with the earlier widths already final.
    const TRFDrawLineInfo* prev = drawItems->GetItems(i - 1);
    d->Left = prev->Left + prev->Width;
  }
}

// Pieces are inserted in logical order at a moving index: a left-to-right run appends in a left-to-right
// paragraph and steps past the piece before in a right-to-left one; other runs stay put or go to the front.
void RFReorderLine(TRFDrawLines* drawItems, int first, int last, const std::vector<TRFPieceDirections>& dirs,
                   bool paraRTL) {
  std::vector<int> visual;
  std::vector<Integer> gaps;
  std::size_t at = 0;
  // The text before the line counts as having the paragraph's direction.
  bool prevEnd = paraRTL;
  for (int i = first; i <= last; ++i) {
    const TRFPieceDirections& d = dirs[i - first];
    // Where the end of the piece before and the start of this one agree, the piece continues in
    // that direction; where they differ, it starts a run in the paragraph's direction. In a
    // left-to-right paragraph the pieces A (left to right), B and C (both right to left) are
    // inserted at 0, 1 and 1, which gives the visual order A, C, B.
    const bool runRTL = prevEnd == d.StartRTL ? d.StartRTL : paraRTL;
    if (!runRTL) at = !paraRTL ? visual.size() : at < visual.size() ? at + 1 : at;
    else if (paraRTL) at = 0;
    visual.insert(visual.begin() + at, i);
    prevEnd = d.EndRTL;
    const TRFDrawLineInfo* p = drawItems->GetItems(i);
    const TRFDrawLineInfo* before = i > first ? drawItems->GetItems(i - 1) : nullptr;
    // The distance between a piece and its logical predecessor, such as the shift of a list
    // marker, must be read before the loop below changes the positions. It is added after the
    // piece, so that the line keeps its total width.
    gaps.push_back(before ? p->Left - before->Left - before->Width : 0);
  }
  // The line starts where its first piece stood after alignment; the caller must have shifted the
  // line before reordering it.
  Integer x = drawItems->GetItems(first)->Left;
  for (int i : visual) {
    TRFDrawLineInfo* p = drawItems->GetItems(i);
    p->Left = x;
    x += p->Width + gaps[i - first];
  }
}

// When set, FormatText cuts a line at the last character that fits and looks neither for break
// opportunities nor for a word going on in the next item.
bool BreakAnywhere = false;

// The formatted document.

namespace {

// False also for an item behind a forced line break inside a paragraph: it continues the paragraph
// but not the line. The callers that group items into lines depend on that difference.
bool ContinuesLine(const TCustomRFItemInfo* item) { return item->GetContinuesPara() && !item->GetLineBreakBefore(); }

// Also true for the at-least type, because both types work from the ExactAscent and ExactDescent
// that StartNewLine computes.
bool IsExact(const TParaInfo* p) {
  return p->LineSpacingType == rflsLineHeightAtLeast || p->LineSpacingType == rflsLineHeightExact;
}

}  // namespace

TCustomRFFormattedData::TCustomRFFormattedData() : drawItems_(std::make_unique<TRFDrawLines>()) {}

TCustomRFFormattedData::~TCustomRFFormattedData() { drawItems_->Clear(); }

// A nested document draws on the canvas of its root; the root itself gets null from this version.
TCanvas* TCustomRFFormattedData::GetCanvas() {
  auto* root = dynamic_cast<TCustomRFFormattedData*>(GetRootDocument());
  return root && root != this ? root->GetCanvas() : nullptr;
}

TCanvas* TCustomRFFormattedData::GetFormattingCanvas(TCanvas* canvas) {
  auto* root = dynamic_cast<TCustomRFFormattedData*>(GetRootDocument());
  return root && root != this ? root->GetFormattingCanvas(canvas) : canvas;
}

// Drops what refers to draw items by index or to items by pointer, since the numbers lose their
// meaning with the list. The selection ends are left alone: Format checks them against the new
// list and can restore them. With lastFormattedItemNo_ at -1 a following tail pass formats the
// whole document.
void TCustomRFFormattedData::ClearTemporal() {
  drawItems_->Clear();
  ClearJumps();
  jumpCount_ = 0;
  lastRaisedCP_ = nullptr;
  lastMouseItem_ = currentItem_ = nullptr;
  mouseDrawItemNo_ = clickedDrawItemNo_ = -1;
  State[dsMakingSelection] = State[dsLineSelection] = State[dsJumpHovered] = false;
  selectingInfo_.reset();
  lastFormattedItemNo_ = -1;
  documentHeight_ = GetTopMargin() + GetBottomMargin();
}

void TCustomRFFormattedData::ForceFormat(int resizeFlag) {
  Format(false, true, 0, resizeFlag, false, GetFormatCanvas(), 0, false);
}

// Answers the item's first piece, or -1, by going through the list; callers with a usable
// DrawIndex try that first. Empty entries are skipped, as they occur while a layout is being
// rebuilt.
int TCustomRFFormattedData::FindDrawItemOfItem(int itemNo) const {
  for (int i = 0; i < drawItems_->Count(); ++i)
    if (const TRFDrawLineInfo* d = drawItems_->GetItems(i); d && d->ItemNo == itemNo) return i;
  return -1;
}

bool TCustomRFFormattedData::GetItemCoords(int itemNo, Integer& x, Integer& y) const {
  x = y = 0;
  if (itemNo < 0 || itemNo >= ItemCount()) return false;
  // While formatting rebuilds the draw items some entries are empty.
  auto at = [&](int d) { return d >= 0 && d < drawItems_->Count() ? drawItems_->GetItems(d) : nullptr; };
  // The index stored in the item may be out of date after a partial change, so it is believed only
  // if the draw item there names the same item.
  const TRFDrawLineInfo* d = at(GetItem(itemNo)->DrawIndex);
  if (!d || d->ItemNo != itemNo) d = at(FindDrawItemOfItem(itemNo));
  if (!d) return false;
  x = d->Left;
  y = d->Top;
  return true;
}

// Mode 3 answers the last draw item needed to cover y; the other modes answer one that is early
// enough to start from. With one-piece lines at 0, 20, 40, 60 and 80 and y = 50, the search finds
// index 3, steps back to the start of the line before, 2, and returns 1. Starting early allows for
// pieces of one line that stand at different heights.
int TCustomRFFormattedData::GetDrawItemAtY(Integer y, int mode) const {
  const TRFDrawLines& d = *drawItems_;
  const int count = d.Count();
  if (count == 0 || d.GetItems(0)->Top >= y) return 0;
  if (mode == 3 && d.GetItems(count - 1)->Top < y) return count - 1;
  // The first draw item beginning at or below y after one that begins above it.
  int lo = 0, hi = count - 1;
  while (lo + 1 < hi) {
    const int mid = (lo + hi) / 2;
    if (d.GetItems(mid)->Top < y) lo = mid;
    else hi = mid;
  }
  int b = d.GetItems(hi)->Top >= y ? hi : count - 1;
  // Going forward by single steps corrects the binary search, since the tops of pieces within one
  // line need not rise steadily.
  if (mode == 3) {
    while (b < count - 1 && d.GetItems(b)->Top < y) ++b;
    return b;
  }
  auto lineStart = [&](int i) {
    while (i > 0 && !d.GetItems(i)->FromNewLine) --i;
    return i;
  };
  b = lineStart(b);
  if (b > 0) b = lineStart(b - 1);
  return std::max(b - 1, 0);
}

int TCustomRFFormattedData::GetFirstVisibleItemNo() {
  if (drawItems_->Count() == 0) return -1;
  return drawItems_->GetItems(GetDrawItemAtY(GetVOffs(), 1))->ItemNo;
}

int TCustomRFFormattedData::GetLastVisibleItemNo() {
  if (drawItems_->Count() == 0) return -1;
  return drawItems_->GetItems(GetDrawItemAtY(GetVOffs() + GetHeight(), 3))->ItemNo;
}

// Gives one piece a new width without a new layout and makes up for it in its own line. A
// right-aligned line moves the piece and those before it to the left, so the right edge stays; a
// justified line takes the difference from its spaces; otherwise the pieces behind just move.
void TCustomRFFormattedData::ChangeDrawItemWidth(int drawIndex, Integer newWidth) {
  TRFDrawLines& d = *drawItems_;
  TRFDrawLineInfo* item = d.GetItems(drawIndex);
  Integer delta = newWidth - item->Width;
  item->Width = newWidth;
  if (delta == 0) return;
  int first = drawIndex, last = drawIndex;
  while (first > 0 && !d.GetItems(first)->FromNewLine) --first;
  while (last + 1 < d.Count() && !d.GetItems(last + 1)->FromNewLine) ++last;
  TParaInfo* para = ParaOf(item->ItemNo);
  TRFAlignment align = para->Alignment;
  // Mirrors FinishLine, which sets a justified right-to-left paragraph against the right edge.
  if (align == rfaJustify) align = ParaBiDiModeOf(item->ItemNo) == rfbdRightToLeft ? rfaRight : rfaJustify;
  if (align == rfaRight) {
    for (int i = first; i <= drawIndex; ++i) d.GetItems(i)->Left -= delta;
    return;
  }
  if (align == rfaJustify) {
    // The justification space of the line gives the width back.
    int count = 0;
    for (int i = first; i <= last; ++i) count += BeginsWithSpace(d.GetItems(i), Items());
    // With a difference of 10 and three spaces they give back 3, 3 and 4, as far as each has that
    // much. A negative difference runs through the same arithmetic and widens the spaces instead.
    if (count > 0) {
      Integer taken = 0, rest = delta;
      for (int i = first; i <= last; ++i) {
        TRFDrawLineInfo* p = d.GetItems(i);
        // The space lies inside the piece's own width, so a piece moves by what the pieces before
        // it gave and not by its own share.
        p->Left -= taken;
        if (!BeginsWithSpace(p, Items())) continue;
        const Integer give = std::min(p->SpaceBefore, rest / count);
        p->SpaceBefore -= give;
        p->Width -= give;
        taken += give;
        rest -= give;
        --count;
      }
    }
  }
  // In a justified line this is the other half of the correction: later pieces went left by what
  // was taken and now go right by delta, so the end of the line stays where it was when the spaces
  // could give it all.
  for (int i = drawIndex + 1; i <= last; ++i) d.GetItems(i)->Left += delta;
}

// The indents of the line that holds the item, in a list by its level.
Integer TCustomRFFormattedData::GetLineIndents(int itemNo) {
  // The level hangs on the marker that begins the paragraph, not on the item that begins the line,
  // so the paragraph's first item is looked up separately.
  const int lineItem = GetFirstLineItem(itemNo);
  TParaInfo* para = ParaOf(lineItem);
  if (TRFListLevel* level = ParaListLevel(GetFirstParaItem(lineItem)))
    return DeviceX(level->LeftIndent + std::max<Integer>(level->FirstIndent, 0) +
                   (ParaBiDiModeOf(lineItem) == rfbdRightToLeft ? para->LeftIndent : para->RightIndent));
  Integer r = para->LeftIndent + para->RightIndent;
  // A negative first indent is left out, because the later lines of the paragraph still need the
  // full left indent. Items that fill a whole line do not take the first indent at all, as in
  // StartNewLine.
  if (para->FirstIndent >= 1 && !GetItem(lineItem)->QueryBool(0)) r += para->FirstIndent;
  return DeviceX(r);
}

// The item's own minimal width; the item after a list marker adds the marker's.
Integer TCustomRFFormattedData::ItemMinWidth(int itemNo, TCanvas* canvas) {
  // A marker and the item behind it stay on one line, as FormatText and FormatInline make sure
  // through FollowsMarker, so the narrowest line has to hold both widths together.
  auto* marker = dynamic_cast<TRFMarkerItemInfo*>(GetItem(itemNo));
  Integer w = marker && canvas ? MeasureMarker(marker, canvas, true).Width
                               : GetItem(itemNo)->GetMinWidth(&res_, canvas, this);
  if (FollowsMarker(itemNo)) w += ItemMinWidth(itemNo - 1, canvas);
  return w;
}

// The item's width on one line in its own style. The canvas keeps that style's font and spacing
// afterwards, so a caller that goes on measuring has to apply its own style again.
Integer TCustomRFFormattedData::TextItemWidth(int itemNo, TCanvas* canvas) {
  TCustomRFItemInfo* item = GetItem(itemNo);
  const Integer styleNo = GetActualStyle(item);
  const TRFBiDiMode paraBiDiMode = ParaBiDiModeOf(itemNo);
  GetRFStyle()->TextStyles()->GetItem(styleNo)->ApplyToCanvas(canvas, paraBiDiMode,
                                                               GetDocumentFlags() & dfUseStylePPI, 0, false);
  ApplyDeviceSpacing(canvas->Handle(), styleNo, paraBiDiMode);
  return TextExtent(canvas, item->ItemText, item->IsUnicode());
}

// The width below which the line would overflow. A line that may not wrap needs its indents plus
// the full widths of its items, whatever first and last say; otherwise the widest unbreakable item
// counts. With indents of 20 and minimal widths 50 and 80 the result is 100.
Integer TCustomRFFormattedData::LineMinWidth(int lineStart, int first, int last, TCanvas* canvas) {
  int end = lineStart;
  while (end + 1 < ItemCount() && ContinuesLine(GetItem(end + 1))) ++end;
  TParaInfo* para = ParaOf(lineStart);
  const Integer indent = GetLineIndents(lineStart);
  Integer r = 0;
  if (para->Options.Contains(rfpaoNoWrap) || !GetWordWrap()) {  // the line is unbreakable: all of it
    r = indent;
    for (int i = lineStart; i <= end; ++i)
      r += GetItem(i)->StyleNo >= 0 ? TextItemWidth(i, canvas) : ItemMinWidth(i, canvas);
    return r;
  }
  for (int i = std::max(first, lineStart); i <= std::min(last, end); ++i) r = std::max(r, indent + ItemMinWidth(i, canvas));
  return r;
}

Integer TCustomRFFormattedData::CalculateMinWidth(int first, int last, TCanvas* canvas) {
  Integer r = 0;
  if (last < first || ItemCount() == 0) return 0;
  // Starts at the beginning of the line holding first, as a line is measured as a whole; items
  // that merely continue a line are skipped because LineMinWidth has counted them.
  for (int i = GetFirstLineItem(first); i <= last; ++i)
    if (i == 0 || !ContinuesLine(GetItem(i))) r = std::max(r, LineMinWidth(i, 0, ItemCount() - 1, canvas));
  return r;
}

Integer TCustomRFFormattedData::CalculateMinWidthFrom(int itemNo) {
  return CalculateMinWidth(itemNo, ItemCount() - 1, GetFormatCanvas());
}

Integer TCustomRFFormattedData::CalculateMinWidthBetween(int first, int last) {
  return CalculateMinWidth(first, last, GetFormatCanvas());
}

Integer TCustomRFFormattedData::CalculateMinItemWidth(int itemNo) {
  return LineMinWidth(GetFirstLineItem(itemNo), 0, ItemCount() - 1, GetFormatCanvas());
}

// The first line counts from first on, the last up to last.
Integer TCustomRFFormattedData::CalculateMinWidthOfRange(int first, int last) {
  // Measures in three parts: the line of first, the line of last if it is another one, and the
  // complete lines between them. Only the outer two are limited to the items of the range.
  if (last < first) return 0;
  TCanvas* canvas = GetFormatCanvas();
  const int firstLine = GetFirstLineItem(first), lastLine = GetFirstLineItem(last);
  Integer r = LineMinWidth(firstLine, first, last, canvas);
  if (lastLine != firstLine) r = std::max(r, LineMinWidth(lastLine, lastLine, last, canvas));
  // Moves to the start of the line after the first one, so that this line is not measured again in
  // full.
  int next = firstLine + 1;
  while (next < lastLine && ContinuesLine(GetItem(next))) ++next;
  if (next < lastLine) r = std::max(r, CalculateMinWidth(next, lastLine - 1, canvas));
  return r;
}

TParaInfo* TCustomRFFormattedData::ParaOf(int itemNo) {
  return GetRFStyle()->ParaStyles()->GetItem(GetItem(itemNo)->ParaNo);
}

void TCustomRFFormattedData::Format(bool keepScrollPosition, bool force, int reformatFlag, int resizeFlag,
                                    bool onlyTail, TCanvas* canvas, int depth, bool noScroll) {
  // Set around SetDocumentAreaSize, whose resizing may ask for formatting again; that one request
  // is used up here.
  if (skipNextFormat_) {
    skipNextFormat_ = false;
    return;
  }
  // A pass may repeat itself once, at depth 1, when its result changed the client size; a further
  // repeat at depth 2 ends here, so two sizes that cause each other cannot loop. A second
  // top-level call during a pass is refused as well.
  if (depth > 1 || !GetRFStyle() || (State[dsFormatting] && depth == 0)) return;
  if (onlyTail && lastFormattedItemNo_ >= ItemCount() - 1) return;
  if (!canvas) canvas = GetFormatCanvas();
  const bool top = depth == 0;
  // Clears the flag on every way out, also when measuring throws; otherwise later calls would be
  // taken for nested ones and do nothing.
  struct Guard {
    TCustomRFFormattedData* data;
    bool on;
    ~Guard() {
      if (on) data->State[dsFormatting] = false;
    }
  } guard{this, top};
  if (top) State[dsFormatting] = true;

  TRFFormattingState st;
  st.MaxLineChars = GetMaxLength();
  st.WordWrap = GetWordWrap();
  st.ReformatFlag = reformatFlag;
  st.ResizeFlag = resizeFlag;

  int keepItem = -1;
  // A table's cell finds its offsets through its table's place; formatting it whole needs none.
  Integer keepOffs = 0, keepVOffs = onlyTail ? GetVOffs() : 0;
  int selStartItem = -1, selStartOffs = 0, selEndItem = -1, selEndOffs = 0;
  // Taken as item positions, because the draw item numbers of the selection will not survive the
  // new layout. StoreSelBounds maps them back at the end.
  if (top && keepScrollPosition) GetItemSelectionBounds(selStartItem, selStartOffs, selEndItem, selEndOffs);
  if (top && keepScrollPosition && !noScroll && drawItems_->Count() > 0) {
    // The scroll position is remembered as a distance from the top of the first visible item's
    // first piece, so that the same text stays in view even if lines above it wrap differently.
    int d = FindDrawItemOfItem(drawItems_->GetItems(GetFirstVisibleDrawItem(GetVOffs()))->ItemNo);
    keepItem = drawItems_->GetItems(d)->ItemNo;
    keepOffs = GetVOffs() - drawItems_->GetItems(d)->Top;
  }

  const Integer oldTextWidth = textWidth_, oldDocumentWidth = documentWidth_;
  GetSADForFormatting(canvas, res_);
  int first = onlyTail ? lastFormattedItemNo_ + 1 : 0;
  // Long unbreakable content widens the document beyond the client; for a tail pass just the new
  // items are measured.
  const Integer minWidth = CalculateMinWidth(first, ItemCount() - 1, canvas);
  documentWidth_ = std::max<Integer>(std::max(GetWidth() - LeftMarginX() - RightMarginX(), minWidth),
                                     DeviceX(GetMinTextWidth()));
  // With this option the text wraps at the client width even where an unbreakable item makes the
  // document wider. Without it the text width follows the document width, limited by the maximal
  // text width when one is set.
  if (GetOptions() & rfoClientTextWidth)
    textWidth_ = std::max<Integer>(GetWidth() - LeftMarginX() - RightMarginX(), DeviceX(GetMinTextWidth()));
  else
    textWidth_ = GetMaxTextWidth() < 1 ? documentWidth_ : std::min(DeviceX(GetMaxTextWidth()), documentWidth_);

  // An unforced pass that keeps the scroll position and finds both widths unchanged keeps the
  // existing draw items and goes on to the scroll and control updates.
  if (force || !keepScrollPosition || oldTextWidth != textWidth_ || oldDocumentWidth != documentWidth_) {
    if (onlyTail && lastFormattedItemNo_ >= 0) {
      // Takes the bottom margin and the last paragraph's space after off the height again, which
      // leaves the bottom of the last line; StartNewLine adds the space after once more when it
      // opens the next paragraph.
      st.BaseLine = documentHeight_ - GetBottomMargin() - DeviceY(ParaOf(lastFormattedItemNo_)->SpaceAfter);
    } else {
      st.BaseLine = GetTopMargin();
      ClearTemporal();
      first = 0;
    }
    st.DrawItemCount = drawItems_->Count();
    LayOutWithFontCache(st, canvas, first, ItemCount() - 1);
    // Numbers past the end of the new list would be read out of range by painting, so the
    // selection is dropped here; with keepScrollPosition it is set again below from the item
    // positions.
    if (FSelStartNo >= drawItems_->Count() || FSelEndNo >= drawItems_->Count()) FSelStartNo = FSelEndNo = -1;
    documentHeight_ = GetBottomMargin() + st.BaseLine + st.LineDescent + lastExtra_ +
                      (ItemCount() > 0 ? DeviceY(ParaOf(ItemCount() - 1)->SpaceAfter) : 0);
  }
  AdjustVScrollUnits();
  AdjustJumpsCoords();

  const Integer width = GetWidth(), height = GetHeight();
  skipNextFormat_ = true;
  SetDocumentAreaSize(LeftMarginX() + documentWidth_ + RightMarginX(), documentHeight_, true);
  skipNextFormat_ = false;
  // Setting the document's size can change the client's, and with it the width that the lines were
  // wrapped for. The whole document is then laid out once more at the next depth, never just the
  // tail.
  if (width != GetWidth() || height != GetHeight()) {
    State[dsFormatting] = false;
    Format(keepScrollPosition, force, reformatFlag, resizeFlag, false, canvas, depth + 1, false);
    State[dsFormatting] = top;
  }
  // A repeated pass stops here; the top-level call restores the scroll position, the controls and
  // the selection once for both.
  if (!top) return;
  if (keepScrollPosition && !noScroll) {
    int d = keepItem >= 0 ? FindDrawItemOfItem(keepItem) : -1;
    ScrollTo(d < 0 ? 0 : drawItems_->GetItems(d)->Top + keepOffs, false);
  } else if (onlyTail) {
    ScrollTo(keepVOffs, false);
  }
  AdjustControlPlacement();
  if (keepScrollPosition && selStartItem >= 0) StoreSelBounds(selStartItem, selStartOffs, selEndItem, selEndOffs);
  lastFormattedItemNo_ = ItemCount() - 1;
  ItemsFormatted(0, ItemCount() - 1, false);
  AfterFullFormat();
}

// One pass over the items: text is cut into pieces, items that fill a whole line stand alone,
// others join the line. The last line has no successor to close it, so it is settled and finished
// after the loop.
void TCustomRFFormattedData::LayOut(TRFFormattingState& st, int firstItemNo, int lastItemNo) {
  lastExtra_ = 0;
  // A pass may begin in the middle of a paragraph; list indents are looked up through the
  // paragraph's first item.
  if (firstItemNo <= lastItemNo) st.FirstParaItemNo = GetFirstParaItem(firstItemNo);
  for (int i = firstItemNo; i <= lastItemNo; ++i) {
    TCustomRFItemInfo* item = GetItem(i);
    if (item->StartsParagraph()) st.FirstParaItemNo = i;
    if (item->StyleNo >= 0) FormatText(st, i);
    else if (item->QueryBool(0)) FormatWholeLine(st, i);
    else FormatInline(st, i);
  }
  // An open right or centre tab has to get its width first, because FinishLine aligns the line by
  // its final end.
  SettleTab(st);
  FinishLine(st, true);
}

// Lays out the lines around the draw items start to end again and moves the rest. The draw items
// still carry the item numbers from before the change: behind the change the present number is the
// old one plus itemsDelta, so after inserting one item the draw item of old number 5 belongs to
// item 6. The range first grows to the items that share its lines, since a change can move each
// wrap in them.
void TCustomRFFormattedData::FormatParas(int start, int end, bool updateView, int itemsDelta) {
  TRFDrawLines& d = *drawItems_;
  if (d.Count() == 0 || ItemCount() == 0) return;
  auto line = [&](int i) { return ContinuesLine(GetItem(d.GetItems(i)->ItemNo)); };
  while (start > 0 && (d.GetItems(start - 1)->ItemNo == d.GetItems(start)->ItemNo || line(start))) --start;
  auto continuesAfter = [&](int i) {
    const int itemNo = d.GetItems(i)->ItemNo + itemsDelta;
    return itemNo >= 0 && itemNo < ItemCount() && ContinuesLine(GetItem(itemNo));
  };
  while (end + 1 < d.Count() && (d.GetItems(end + 1)->ItemNo == d.GetItems(end)->ItemNo || continuesAfter(end + 1)))
    ++end;

  // The last number is corrected by itemsDelta and then clamped, as deleting items at the
  // document's end can leave it past the remaining ones.
  int first = d.GetItems(start)->ItemNo, last = d.GetItems(end)->ItemNo + itemsDelta;
  ClampItemNo(first);
  ClampItemNo(last);
  last = std::max(last, first);

  // Layout resumes under the previous line: its pieces are read back to the one that begins it,
  // taking the lowest box bottom. Without a previous line it starts at the top margin.
  Integer top = GetTopMargin();
  for (int i = start - 1; i >= 0; --i) {
    top = std::max(top, d.GetItems(i)->LineBoxBottom());
    if (d.GetItems(i)->FromNewLine) break;
  }
  // The top of the first line that stays, as the minimum over its pieces; its difference from the
  // new bottom is how far the rest of the document moves.
  Integer oldNextTop = -1;
  for (int i = end + 1; i < d.Count() && (i == end + 1 || !d.GetItems(i)->FromNewLine); ++i)
    oldNextTop = i == end + 1 ? d.GetItems(i)->LineBoxTop() : std::min(oldNextTop, d.GetItems(i)->LineBoxTop());
  const int oldCount = d.Count();
  const Integer oldVOffs = GetVOffs();
  TRect band{0, top - GetVOffs() - 10, GetWidth(), 0};
  State[dsPartialFormatting] = true;
  // Covers an exception in the layout; the normal way clears the flag itself before it repaints.
  struct Guard {
    std::bitset<40>& state;
    ~Guard() { state[dsPartialFormatting] = false; }
  } guard{State};

  TRFFormattingState st;
  // The state starts as if the previous line had just ended: the baseline at its bottom, and new
  // pieces inserted from start on.
  st.BaseLine = top;
  st.DrawItemCount = start;
  st.MaxLineChars = GetMaxLength();
  st.WordWrap = GetWordWrap();
  d.MarkDeleted(start, end);
  LayOutWithFontCache(st, GetFormatCanvas(), first, last);
  // The extra line spacing is normally added when the next line begins; here no next line follows,
  // so it goes into the baseline now and is zeroed to keep it from counting twice.
  st.BaseLine += lastExtra_;
  lastExtra_ = 0;
  d.RemoveHole();

  // The next line's top: the paragraph spacing, and a break's space before of paragraph style 0.
  Integer bottom = st.BaseLine + st.LineDescent;
  const bool hasNext = last + 1 < ItemCount();
  if (!hasNext || GetItem(last + 1)->StartsParagraph()) bottom += ParaOf(last)->SpaceAfter;
  if (hasNext && GetItem(last + 1)->StartsParagraph()) {
    bottom += ParaOf(last + 1)->SpaceBefore;
    if (GetItem(last + 1)->StyleNo == rfsBreak) bottom += GetRFStyle()->ParaStyles()->GetItem(0)->SpaceBefore;
  }

  band.bottom = bottom - GetVOffs() + 10;
  bool wholeClient = false;
  // With the same number of pieces, no change of item numbers and the same bottom, the rest of the
  // document is still right and is left untouched.
  if (itemsDelta != 0 || d.Count() != oldCount || bottom != oldNextTop) {
    const Integer shift = hasNext ? bottom - oldNextTop : 0;
    Integer newEnd = bottom;
    for (int i = st.DrawItemCount; i < d.Count(); ++i) {
      TRFDrawLineInfo* di = d.GetItems(i);
      di->Top += shift;
      di->ItemNo += itemsDelta;
      // Just the first piece of an item is recorded in the item, as during a full layout.
      if (i == 0 || d.GetItems(i - 1)->ItemNo != di->ItemNo) GetItem(di->ItemNo)->DrawIndex = i;
      newEnd = std::max(newEnd, di->LineBoxBottom());
    }
    if (hasNext) newEnd += ParaOf(ItemCount() - 1)->SpaceAfter;
    // Reaches to the lower of the old and new document ends, so that lines which moved up leave
    // nothing behind, but not past the view.
    band.bottom = std::min(std::max(newEnd - GetVOffs() + 10, documentHeight_ - GetBottomMargin() + 10), GetHeight());
    if (GetBottomMargin() + newEnd != documentHeight_) {
      documentHeight_ = GetBottomMargin() + newEnd;
      AdjustVScrollUnits();
      skipNextFormat_ = true;
      SetDocumentAreaSize(GetAreaWidth(), documentHeight_, false);
      skipNextFormat_ = false;
      // Setting the size may have moved the scroll offset, and then a band computed with the old
      // offset no longer covers what changed.
      wholeClient = GetVOffs() != oldVOffs;  // the document became shorter than the view
    }
  }
  // The list is cleared and numbered anew from the finished draw items, because indices and link
  // numbers behind the change have moved and FormatText has added entries of its own during the
  // pass.
  if (GetDocumentFlags() & dfUseJumps) {
    int startJumpNo = 0;
    BuildJumpsCoords(startJumpNo);
  }
  AdjustControlPlacement();
  lastFormattedItemNo_ = ItemCount() - 1;
  State[dsPartialFormatting] = false;
  if (wholeClient) Invalidate();
  else InvalidateRect(band);
  if (updateView)
    if (TWinControl* control = GetParentControl()) control->Update();
  ItemsFormatted(first, last, true);
}

// The document that asked for the cache frees it, though the outermost document created it; the
// reference is nulled so that a second call does nothing.
void TCustomRFFormattedData::EndFormatting(TRFFontInfoCache*& cache) {
  if (!cache || cache->RequesterData != this) return;
  delete cache;
  cache = nullptr;
}

// The outermost document decides which kind of cache is made and builds it, while the requester
// stays recorded as its owner.
TRFFontInfoCache* TCustomRFFormattedData::GetFontInfoCache(TCanvas* canvas, TCustomRFFormattedData* requester) {
  auto* outermost = dynamic_cast<TCustomRFFormattedData*>(GetOutermostDocument());
  if (outermost && outermost != this) return outermost->GetFontInfoCache(canvas, requester);
  return CreateFontInfoCache(canvas, requester);
}

TRFFontInfoCache* TCustomRFFormattedData::CreateFontInfoCache(TCanvas* canvas, TCustomRFFormattedData* requester) {
  const bool useStylePPI = GetDocumentFlags() & dfUseStylePPI;
  if ((GetOptions() & rfoFastFormatting) && RFIsWindowsNT)
    return new TRFFontInfoCacheFast(requester, useStylePPI, GetCanvas(), canvas, GetRFStyle());
  return new TRFFontInfoCacheLowResource(requester, useStylePPI, GetCanvas(), canvas, GetRFStyle());
}

// Lays the items out with the font cache of the pass, given back when the pass ends, also on failure.
void TCustomRFFormattedData::LayOutWithFontCache(TRFFormattingState& st, TCanvas* canvas, int firstItemNo,
                                                 int lastItemNo) {
  // FormatCanvas stays the canvas of the pass, while Canvas follows the font entry that
  // LoadMetrics picks and may become another one.
  st.FormatCanvas = st.Canvas = canvas;
  BeginFormatting(canvas);
  st.FontCache = GetFontInfoCache(canvas, this);
  struct Ending {
    TCustomRFFormattedData* data;
    TRFFontInfoCache*& cache;
    ~Ending() { data->EndFormatting(cache); }
  } ending{this, st.FontCache};
  LayOut(st, firstItemNo, lastItemNo);
}

// The cache is told the style loaded before, so that a shared canvas gets the font again after an item
// measured itself on it; the paragraph's direction decides the character spacing, as in painting.
void TCustomRFFormattedData::LoadMetrics(TRFFormattingState& st, Integer styleNo, TRFBiDiMode paraBiDiMode) {
  // Both the style and the direction must match to skip the load. Setting LastTextStyle to -1 is
  // the way other methods force the font to be loaded again.
  if (styleNo == st.LastTextStyle && paraBiDiMode == st.LastBiDiMode) return;
  st.FontCache->LastTextStyle = st.LastTextStyle;
  st.FontCache->CurParaBiDiMode = paraBiDiMode;
  st.FontInfo = st.FontCache->GetItems(styleNo);
  st.LastBiDiMode = paraBiDiMode;
  st.LastTextStyle = styleNo;
  st.TextMetric = st.FontInfo->TextMetric;
  st.VShift = st.FontInfo->VShiftPixels;
  st.Canvas = st.FontInfo->Canvas;
  ApplyDeviceSpacing(st.Canvas->Handle(), styleNo, paraBiDiMode);
}

// The style applies its spacing in screen pixels where neither it nor the paragraph has a direction;
// another device takes it at its own resolution, as printing draws it.
Integer TCustomRFFormattedData::DeviceSpacingGain(Integer styleNo, TRFBiDiMode paraBiDiMode) {
  // Answers how much wider each character gets on the device than the style already makes it: a
  // spacing of 2 that DeviceX turns into 12 gives 10. It is 0 without spacing, at screen
  // resolution, or when the style or the paragraph sets a direction.
  const TFontInfo* font = GetRFStyle()->TextStyles()->GetItem(styleNo);
  if (font->CharSpacing == 0 || (res_.ppixDevice == res_.ppixScreen && res_.ppiyDevice == res_.ppiyScreen) ||
      (font->BiDiMode == rfbdUnspecified ? paraBiDiMode : font->BiDiMode) != rfbdUnspecified)
    return 0;
  return DeviceX(font->CharSpacing) - font->CharSpacing;
}

void TCustomRFFormattedData::ApplyDeviceSpacing(HDC dc, Integer styleNo, TRFBiDiMode paraBiDiMode) {
  // The call replaces the spacing of the device context instead of adding to it, so the style's
  // own spacing is passed together with the gain. A gain of zero leaves what the style applied.
  if (const Integer gain = DeviceSpacingGain(styleNo, paraBiDiMode))
    SetTextCharacterExtra(dc, GetRFStyle()->TextStyles()->GetItem(styleNo)->CharSpacing + gain);
}

// The width of "-" in a style; the current font stays, or is loaded again where the canvas is shared.
Integer TCustomRFFormattedData::HyphenWidth(TRFFormattingState& st, Integer styleNo, TRFBiDiMode paraBiDiMode) {
  TRFFontInfoCache* cache = st.FontCache;
  cache->LastTextStyle = st.LastTextStyle;
  cache->CurParaBiDiMode = paraBiDiMode;
  cache->AskingHyphen = 1;
  const Integer width = cache->GetItems(styleNo)->HyphenWidth + DeviceSpacingGain(styleNo, paraBiDiMode);
  cache->AskingHyphen = 0;
  // The cache selected another font to measure the hyphen, so the current one is loaded again.
  // LastTextStyle is first set to -1, or LoadMetrics would take the style for loaded and return.
  if (cache->LastTextStyle != st.LastTextStyle && st.LastTextStyle >= 0) {
    const Integer current = st.LastTextStyle;
    st.LastTextStyle = -1;
    LoadMetrics(st, current, st.LastBiDiMode);
  }
  return width;
}

Integer TCustomRFFormattedData::Measure(TRFFormattingState& st, const AnsiString& text, int from, int count,
                                        bool unicode) {
  // Counts characters from a 0-based position with the font loaded last; for Unicode a character
  // is two bytes of the string. Zero or fewer characters measure 0 without touching the canvas.
  SIZE size{0, 0};
  if (count <= 0) return 0;
  if (unicode) RFGetWideTextExtent(st.Canvas, reinterpret_cast<const char16_t*>(text.data()) + from, count, size);
  else GetTextExtentPoint32(st.Canvas->Handle(), text.data() + from, count, &size);
  return size.cx;
}

void TCustomRFFormattedData::InsertDrawItem(TRFFormattingState& st, TRFDrawLineInfo* d) {
  // DrawItemCount is both the number of pieces before the insertion point and the point itself; in
  // a partial pass the pieces of the text behind follow it.
  drawItems_->Insert(st.DrawItemCount++, d);
}

void TCustomRFFormattedData::RaiseLineAscent(TRFFormattingState& st, Integer ascent) {
  // A taller piece moves the baseline down, and the pieces already on the line with it: ascent 20
  // in a line of ascent 12 shifts them by 8. A line of exact height does not grow.
  if (ascent <= st.LineAscent || st.LineSpacingExact) return;
  const Integer diff = ascent - st.LineAscent;
  for (int i = st.DrawItemCount - 1; i >= 0; --i) {
    TRFDrawLineInfo* d = drawItems_->GetItems(i);
    d->Top += diff;
    if (d->FromNewLine) break;
  }
  st.BaseLine += diff;
  st.LineAscent = ascent;
}

// Needs StartNewLine before it, which sets the line's spacing type and exact split. The baseline
// advances by the descent left from the line above, which includes any paragraph spacing, and by
// the new ascent: from 100 with descent 4 and ascent 12 it goes to 116, and the piece's top to
// 104.
void TCustomRFFormattedData::BeginLine(TRFFormattingState& st, TRFDrawLineInfo* piece, Integer ascent) {
  piece->FromNewLine = true;
  st.CurX = 0;
  st.BaseLine += lastExtra_;
  lastExtra_ = 0;
  st.LineAscent = ascent;
  // A fixed height puts the baseline at its own distance from the line's top, however tall the
  // piece is; an at-least height does so for smaller pieces.
  if (st.LineSpacingExact) st.LineAscent = st.ExactAscent;
  else if (st.LineSpacingAtLeast) st.LineAscent = std::max(st.LineAscent, st.ExactAscent);
  st.BaseLine += st.LineDescent + st.LineAscent;
  piece->Top = st.BaseLine - ascent;
}

void TCustomRFFormattedData::SettleTab(TRFFormattingState& st) {
  // Nothing waits unless a right or centre tab was placed on this line. Settling changes CurX, so
  // it has to happen before the line's room or end is used again.
  if (st.PendingTabDrawItemNo < 0) return;
  st.CurX = RFSettlePendingTab(drawItems_.get(), st.PendingTabDrawItemNo, st.PendingTabAlign, st.PendingTabPos,
                               st.LineLeft + st.LineWidth) -
            st.LineLeft;
  const TRFDrawLineInfo* d = drawItems_->GetItems(st.PendingTabDrawItemNo);
  static_cast<TRFTabItemInfo*>(GetItem(d->ItemNo))->Width = d->Width;
  st.PendingTabDrawItemNo = -1;
}

// A wrap after a soft hyphen shows it: the piece before grows by the width of "-" in its style.
void TCustomRFFormattedData::AddVisibleHyphen(TRFFormattingState& st) {
  // With special characters shown, the soft hyphen already has a width of its own, and so it has
  // in ANSI text, which the test below leaves out.
  if (st.DrawItemCount == 0 || SoftHyphensShown()) return;
  TRFDrawLineInfo* d = drawItems_->GetItems(st.DrawItemCount - 1);
  TCustomRFItemInfo* item = GetItem(d->ItemNo);
  if (item->StyleNo < 0 || !item->IsUnicode() || d->Length == 0) return;
  // Offs counts from 1 and the array from 0: a piece with Offs 1 and Length 5 ends at index 4.
  if (reinterpret_cast<const char16_t*>(item->ItemText.data())[d->Offs + d->Length - 2] != kSoftHyphen) return;
  d->Width += HyphenWidth(st, GetActualStyle(item), ParaBiDiModeOf(d->ItemNo));
}

// The width of a text piece without the spaces that end it, measured with the piece's own style.
Integer TCustomRFFormattedData::WidthWithoutTrailingSpaces(TRFFormattingState& st, const TRFDrawLineInfo* d) {
  TCustomRFItemInfo* item = GetItem(d->ItemNo);
  if (item->StyleNo < 0 || d->Length == 0 ||
      !RFItemCharIsSpace(item->ItemText, d->Offs + d->Length - 1, item->ItemFlags))
    return d->Width;
  // The last character is known to be a space, so counting starts one before it. A piece of spaces
  // alone ends at 0 and keeps just its justification space.
  int shown = d->Length - 1;
  while (shown > 0 && RFItemCharIsSpace(item->ItemText, d->Offs + shown - 1, item->ItemFlags)) --shown;
  const Integer current = st.LastTextStyle;
  const TRFBiDiMode currentBiDi = st.LastBiDiMode;
  LoadMetrics(st, GetActualStyle(item), ParaBiDiModeOf(d->ItemNo));
  const Integer width =
      d->SpaceBefore + Measure(st, ShownText(item, item->ItemText, false), d->Offs - 1, shown, item->IsUnicode());
  // Measuring needed the piece's own style; the caller goes on with the font that was loaded
  // before.
  if (current >= 0) LoadMetrics(st, current, currentBiDi);
  return width;
}

// Where the line wraps, the spaces that end it stand at no width, however many pieces they span.
void TCustomRFFormattedData::HangLineEnd(TRFFormattingState& st) {
  // Walks back from the line's end: pieces of spaces alone shrink to their justification space,
  // and the first piece with something visible loses its trailing spaces and ends the walk. Left
  // stays as it is, as only the end of the line changes.
  for (int i = st.DrawItemCount - 1; i >= 0; --i) {
    TRFDrawLineInfo* d = drawItems_->GetItems(i);
    if (GetItem(d->ItemNo)->StyleNo < 0) return;
    if (!SpacesOnly(d, Items())) {
      // The last piece is left alone when RFCutLine has already measured it without its hung
      // spaces.
      if (i < st.DrawItemCount - 1 || !st.SpacesHang) d->Width = WidthWithoutTrailingSpaces(st, d);
      return;
    }
    d->Width = d->SpaceBefore;
    if (d->FromNewLine) return;
  }
}

// The right edge that alignment has to place, so that trailing spaces do not push centred or
// right-aligned text away from its place. A line of spaces alone answers the end of its last
// piece.
Integer TCustomRFFormattedData::VisibleLineEnd(TRFFormattingState& st, int first, int last) {
  for (int i = last; i >= first; --i) {
    const TRFDrawLineInfo* d = drawItems_->GetItems(i);
    if (SpacesOnly(d, Items())) continue;
    const bool hung = st.LineEndHung || (i == last && st.SpacesHang);
    return d->Left + (hung ? d->Width : WidthWithoutTrailingSpaces(st, d));
  }
  return drawItems_->GetItems(last)->Left + drawItems_->GetItems(last)->Width;
}

// First closes the line above and then loads the settings of the new one; the order matters
// because closing still reads the old LineLeft, LineWidth and spacing from the state. Widths
// become final first, hung spaces and the visible hyphen, then a waiting tab is settled by them,
// and FinishLine aligns the result.
void TCustomRFFormattedData::StartNewLine(TRFFormattingState& st, int itemNo, bool trimTrailingSpace) {
  // With dfTrimSpaces the spaces that end a wrapped line hang in it at no width; without, they keep theirs.
  st.LineEndHung = trimTrailingSpace && (GetDocumentFlags() & dfTrimSpaces);
  if (st.LineEndHung) HangLineEnd(st);
  if (trimTrailingSpace) AddVisibleHyphen(st);
  SettleTab(st);
  // When the item begins a paragraph or follows a forced line break, NewPara is set and the line
  // above counts as a last line, which justification leaves unstretched.
  FinishLine(st, st.NewPara);
  st.LineEndHung = false;

  TCustomRFItemInfo* item = GetItem(itemNo);
  TParaInfo* para = ParaOf(itemNo);
  // A forced line break sets NewPara too but begins no paragraph, so it gets neither the first
  // indent nor the marker indent.
  const bool firstLine = st.NewPara && !item->GetLineBreakBefore();
  Integer left = para->LeftIndent;
  if (firstLine && !item->QueryBool(0)) left += para->FirstIndent;
  st.RightIndent = para->RightIndent;
  st.TabOrigin = para->LeftIndent;
  // In a list the marker stands at the level's marker indent, the later lines at its left indent; a
  // right-to-left paragraph takes them on the right.
  if (TRFListLevel* level = ParaListLevel(st.FirstParaItemNo)) {
    const Integer listIndent = firstLine ? level->MarkerIndent : level->LeftIndent;
    if (ParaBiDiModeOf(itemNo) == rfbdRightToLeft) {
      st.RightIndent = listIndent;
      left = para->LeftIndent;
    } else {
      left = listIndent;
    }
  }
  left = DeviceX(left);
  st.RightIndent = DeviceX(st.RightIndent);
  st.TabOrigin = DeviceX(st.TabOrigin);
  // Paragraph spacing goes into the descent of the line above, which BeginLine adds to the
  // baseline. Between paragraphs with 6 after and 4 before, the gap grows by 10 at screen
  // resolution; the first item has just its space before.
  if (st.NewPara && !item->GetLineBreakBefore())
    st.LineDescent += DeviceY((itemNo > 0 ? ParaOf(itemNo - 1)->SpaceAfter : 0) + para->SpaceBefore);
  const bool wraps = st.WordWrap && !para->Options.Contains(rfpaoNoWrap);
  // Lines that may not wrap get the document's width instead of the text width, so that their
  // alignment has the full room.
  st.LineWidth = (wraps ? textWidth_ : documentWidth_) - st.RightIndent - left;
  st.LineLeft = LeftMarginX() + left;
  st.CharsOnLine = 0;
  st.HasLineAlignedItems = false;
  st.LineSpacingExact = para->LineSpacingType == rflsLineHeightExact;
  st.LineSpacingAtLeast = para->LineSpacingType == rflsLineHeightAtLeast;
  if (IsExact(para)) RFExactLineSplit(DeviceY(para->LineSpacing), st.ExactAscent, st.ExactDescent);
}

// Gives the open line its spacing and horizontal place once its pieces are known. The line is the
// pieces from the last one that begins a line up to DrawItemCount; a whole-line item at the end
// has placed itself and is skipped.
void TCustomRFFormattedData::FinishLine(TRFFormattingState& st, bool lastLineOfPara) {
  lastExtra_ = 0;
  if (st.SkipFinish) {
    st.SkipFinish = false;
    return;
  }
  if (st.DrawItemCount == 0) return;
  const int last = st.DrawItemCount - 1;
  if (GetItem(drawItems_->GetItems(last)->ItemNo)->QueryBool(0)) return;
  int first = last;
  while (first > 0 && !drawItems_->GetItems(first)->FromNewLine) --first;
  TParaInfo* para = ParaOf(drawItems_->GetItems(first)->ItemNo);
  // Comes first because such items can push the line down, and the heights below are read from the
  // final tops.
  const Integer alignedBelow = st.HasLineAlignedItems ? PlaceLineAlignedItems(st, first, last, IsExact(para)) : 0;

  // Line spacing.
  Integer minTop = INT32_MAX, maxBottom = INT32_MIN, textTop = INT32_MAX, textBottom = INT32_MIN;
  for (int i = first; i <= last; ++i) {
    const TRFDrawLineInfo* d = drawItems_->GetItems(i);
    minTop = std::min(minTop, d->Top);
    maxBottom = std::max(maxBottom, d->Top + d->Height);
    if (GetItem(d->ItemNo)->StyleNo >= 0) {
      textTop = std::min(textTop, d->Top);
      textBottom = std::max(textBottom, d->Top + d->Height);
    }
  }
  Integer extra = 0, above = 0;
  switch (para->LineSpacingType) {
    case rflsPercent:
      // Just text counts for the height: 20 pixels of text at 150 percent add 10, and at 80
      // percent take 4 away. A line without text has textTop above textBottom and gets nothing.
      if (para->LineSpacing != 100 && para->LineSpacing >= 50 && textTop <= textBottom)
        extra = (textBottom - textTop) * (para->LineSpacing - 100) / 100;
      break;
    case rflsSpaceBetween:
      if (para->LineSpacing >= 0) extra = DeviceY(para->LineSpacing);
      break;
    case rflsLineHeightAtLeast:
    case rflsLineHeightExact:
      // The difference between the wanted box and the one the pieces fill, above and below the
      // baseline. For an exact height it may be negative, when the pieces are taller than the
      // line; the at-least type drops that case below.
      above = st.ExactAscent - (st.BaseLine - minTop);
      extra = st.ExactDescent - (maxBottom - st.BaseLine);
      if (para->LineSpacingType == rflsLineHeightAtLeast) {
        above = std::max<Integer>(above, 0);
        extra = std::max<Integer>(extra, 0);
      }
      break;
  }
  for (int i = first; i <= last; ++i) {
    if (above != 0) drawItems_->GetItems(i)->ExtraSpaceAbove = above;
    if (extra != 0) drawItems_->GetItems(i)->ExtraSpaceBelow = extra;
  }
  // The next line's start adds this. Exact and at-least lines have their height in LineDescent
  // already and so pass on nothing.
  lastExtra_ = IsExact(para) ? 0 : extra + alignedBelow;

  // Horizontal placement, up to the last visible character.
  const TRFBiDiMode bidi = ParaBiDiModeOf(drawItems_->GetItems(first)->ItemNo);
  TRFAlignment align = para->Alignment;
  // After these two lines just paragraphs without a direction are still justified: right-to-left
  // ones are set to the right, left-to-right ones and last lines to the left.
  if (align == rfaJustify && bidi == rfbdRightToLeft) align = rfaRight;
  if (align == rfaJustify && (lastLineOfPara || bidi == rfbdLeftToRight)) align = rfaLeft;
  const Integer free = align == rfaLeft ? 0 : st.LineLeft + st.LineWidth - VisibleLineEnd(st, first, last);
  if (align == rfaJustify) {
    if (last > first) RFJustifyLine(drawItems_.get(), Items(), first, last, free);
    return;  // a justified line of one piece stays where it is
  }
  // A line wider than its room keeps its left edge when centred, but sticks out on the left when
  // aligned right, since that shift may be negative.
  const Integer shift = align == rfaRight ? free : align == rfaCenter ? std::max<Integer>(free / 2, 0) : 0;
  for (int i = first; i <= last; ++i) drawItems_->GetItems(i)->Left += shift;
  if (bidi != rfbdUnspecified) ReorderLine(first, last, para, bidi == rfbdRightToLeft);
}

// The direction of a piece's first and last character: the text style's when it has one, else the
// characters' classes; the paragraph's for non-text pieces and neutral characters.
TRFPieceDirections TCustomRFFormattedData::PieceDirections(int drawIndex, bool paraRTL) {
  TRFPieceDirections dirs{paraRTL, paraRTL};
  const TRFDrawLineInfo* d = drawItems_->GetItems(drawIndex);
  TCustomRFItemInfo* item = GetItem(d->ItemNo);
  if (item->StyleNo < 0 || d->Length < 1) return dirs;
  const TRFBiDiMode styleMode = GetRFStyle()->TextStyles()->GetItem(GetActualStyle(item))->BiDiMode;
  // A direction set in the style counts for the whole piece, so the characters are not examined.
  if (styleMode != rfbdUnspecified) return {styleMode == rfbdRightToLeft, styleMode == rfbdRightToLeft};
  AnsiString text = drawItems_->GetString(drawIndex, Items());
  if (!item->IsUnicode()) text = RFAnsiToRawUnicode(GetItemCodePageForItem(item), text);
  const auto* chars = reinterpret_cast<const char16_t*>(text.data());
  const int n = static_cast<int>(text.size() / 2);
  Word types[2] = {};
  GetStringTypeExW(0, CT_CTYPE2, chars, 1, &types[0]);
  GetStringTypeExW(0, CT_CTYPE2, chars + n - 1, 1, &types[1]);
  // Only the strong left-to-right and right-to-left classes change the result; digits, spaces and
  // punctuation keep the paragraph's direction set at the top.
  auto apply = [](Word type, bool& rtl) {
    if (type == C2_LEFTTORIGHT) rtl = false;
    else if (type == C2_RIGHTTOLEFT) rtl = true;
  };
  apply(types[0], dirs.StartRTL);
  apply(types[1], dirs.EndRTL);
  return dirs;
}

void TCustomRFFormattedData::ReorderLine(int first, int last, TParaInfo* para, bool paraRTL) {
  const TRFDrawLineInfo* head = drawItems_->GetItems(first);
  // On the first line of a right-to-left paragraph the indent belongs at the right edge, so the
  // line is moved left by it after having been aligned against that edge.
  if (paraRTL && !GetItem(head->ItemNo)->GetContinuesPara() && head->Offs <= 1) {
    // A list marker's line moves by the negated shift the marker's measuring for this document answered.
    const auto* marker = dynamic_cast<const TRFMarkerDrawLineInfo*>(head);
    const Integer shift = marker ? -marker->HorzOffset : DeviceX(para->FirstIndent);
    for (int i = first; i <= last; ++i) drawItems_->GetItems(i)->Left -= shift;
  }
  if (last == first) return;
  std::vector<TRFPieceDirections> dirs;
  for (int i = first; i <= last; ++i) dirs.push_back(PieceDirections(i, paraRTL));
  RFReorderLine(drawItems_.get(), first, last, dirs, paraRTL);
}

// Joins the neighbouring text items of a line into one string, so that a word split over several
// styles breaks as one word. Items "foo" and "bar baz" give "foobar baz" with starts 0 and 3;
// adding an offset in an item to its start gives the position in the run. The run is kept until an
// item outside it is asked for.
void TCustomRFFormattedData::MakeRun(TRFFormattingState& st, int itemNo) {
  if (itemNo >= st.RunFirst && itemNo <= st.RunLast) return;
  // An item joins the one before it when it is text and continues the line; the loop going back
  // also requires the item before it to be text.
  auto joins = [&](int i) { return GetItem(i)->StyleNo >= 0 && ContinuesLine(GetItem(i)); };
  int first = itemNo, last = itemNo;
  while (first > 0 && joins(first) && GetItem(first - 1)->StyleNo >= 0) --first;
  while (last + 1 < ItemCount() && joins(last + 1)) ++last;
  st.RunText.clear();
  st.RunStarts.clear();
  for (int i = first; i <= last; ++i) {
    const TCustomRFItemInfo* item = GetItem(i);
    const int length = RFItemTextLength(item->ItemText, item->ItemFlags);
    st.RunStarts.push_back(static_cast<int>(st.RunText.size()));
    if (item->IsUnicode()) st.RunText.append(reinterpret_cast<const char16_t*>(item->ItemText.data()), length);
    else st.RunText += RFBreakChars(std::string_view(item->ItemText).substr(0, length), GetItemCodePageForItem(item));
  }
  st.RunFirst = first;
  st.RunLast = last;
}

// Measures how much of a word sticks out into the following items: from the given run position to
// the next space or break opportunity, each part in the style of its own item. It stops once the
// limit is passed, so a result above the limit is not the full width and serves just for the
// comparison.
Integer TCustomRFFormattedData::WordTailWidth(TRFFormattingState& st, int from, Integer limit) {
  const std::u16string& t = st.RunText;
  const int size = static_cast<int>(t.size());
  int end = from + 1;
  while (end < size && t[end] != u' ' && RFFindLineBreak(t.data(), end, false) != t.data() + end - 1) ++end;
  const Integer current = st.LastTextStyle;
  const TRFBiDiMode currentBiDi = st.LastBiDiMode;
  Integer width = 0;
  for (int i = 0; i < static_cast<int>(st.RunStarts.size()) && width <= limit; ++i) {
    const int start = st.RunStarts[i];
    const int stop = i + 1 < static_cast<int>(st.RunStarts.size()) ? st.RunStarts[i + 1] : size;
    const int a = std::max(from, start), z = std::min(end, stop);
    if (a >= z) continue;
    const int itemNo = st.RunFirst + i;
    TCustomRFItemInfo* item = GetItem(itemNo);
    LoadMetrics(st, GetActualStyle(item), ParaBiDiModeOf(itemNo));
    width += Measure(st, ShownText(item, item->ItemText, false), a - start, z - a, item->IsUnicode());
    // If the word could break after a soft hyphen there, the line would also need room for the "-"
    // that appears.
    if (z == end && end < size && t[end - 1] == kSoftHyphen && item->IsUnicode() && !SoftHyphensShown())
      width += HyphenWidth(st, GetActualStyle(item), ParaBiDiModeOf(itemNo));
  }
  // The caller measures on with the font of its own item.
  if (current >= 0) LoadMetrics(st, current, currentBiDi);
  return width;
}

// Cuts a text item into pieces, one for each line it touches, or one for each word in a justified
// paragraph. The inner function does the work for a stretch of the item; its loop either places a
// piece or finds that nothing fits and goes round again on a new line.
void TCustomRFFormattedData::FormatText(TRFFormattingState& st, int itemNo) {
  TCustomRFItemInfo* item = GetItem(itemNo);
  const bool unicode = item->IsUnicode();
  const AnsiString& text = item->ItemText;
  const int length = RFItemTextLength(text, item->ItemFlags);
  if (!ContinuesLine(item)) {
    // Set for a forced line break as well; StartNewLine tells the two cases apart by the item's
    // own flag.
    st.NewPara = true;
    st.SpacesHang = false;
  }
  LoadMetrics(st, GetActualStyle(item), ParaBiDiModeOf(itemNo));
  // Widths are taken from the display text, while cutting counts in the item text; the same
  // positions are used in both.
  const AnsiString shown = ShownText(item, text, false);
  // A reference into the state: helpers that load another style on the way must load this one
  // again, or the pieces would get a foreign height.
  const TEXTMETRIC& tm = st.TextMetric;
  const Integer ascent = tm.tmAscent + st.VShift, descent = tm.tmDescent - st.VShift;
  const bool isJump = GetRFStyle()->TextStyles()->GetItem(GetActualStyle(item))->Jump;
  const bool useJumps = isJump && (GetDocumentFlags() & dfUseJumps);
  const TCursor jumpCursor = GetRFStyle()->TextStyles()->GetItem(GetActualStyle(item))->JumpCursor;
  auto charAt = [&](int i) -> char16_t {
    return unicode ? reinterpret_cast<const char16_t*>(text.data())[i] : static_cast<unsigned char>(text[i]);
  };
  const bool trim = GetDocumentFlags() & dfTrimSpaces;
  // A soft hyphen in ANSI text is drawn as its code page's glyph, in room of its own.
  const bool hyphenTakesRoom = SoftHyphensShown() || !unicode;
  const bool wraps = st.WordWrap && !ParaOf(itemNo)->Options.Contains(rfpaoNoWrap);
  // The next item goes on with the paragraph's text.
  const bool joinsNext =
      itemNo + 1 < ItemCount() && GetItem(itemNo + 1)->StyleNo >= 0 && ContinuesLine(GetItem(itemNo + 1));
  // Justified paragraphs place each word, with its leading space, as a piece of its own.
  const bool byWords = ParaOf(itemNo)->Alignment == rfaJustify;

  // Here pos counts from 0 within the item, while Offs in the draw item counts from 1. The last
  // argument says whether the stretch must start on a new line.
  auto place = [&](int pos, int count, bool needNewLine) {
    const int pos0 = pos, count0 = count;
    bool firstPiece = pos == 0;
    // An empty text still gets a piece of no width, so that the line has a height and the caret a
    // place. No link number is spent on it.
    if (count == 0) {
      auto* d = new TRFDrawLineInfo(0, 0, itemNo, false, 0, st.FontInfo->TextHeight);
      d->Offs = pos + 1;
      if (ContinuesLine(item) || !needNewLine) {
        RaiseLineAscent(st, ascent);
        d->Top = st.BaseLine - ascent;
        st.LineDescent = std::max<Integer>(st.LineDescent, descent);
      } else {
        StartNewLine(st, itemNo, false);
        BeginLine(st, d, ascent);
        st.LineDescent = descent;
        st.LineItem = itemNo;
        st.LineOffs = pos;
      }
      d->Left = st.CurX + st.LineLeft;
      if (firstPiece) item->DrawIndex = st.DrawItemCount;
      InsertDrawItem(st, d);
      if (isJump) item->LinkNo = -3;
      return;
    }
    while (count > 0) {
      if (needNewLine) {
        // Trailing spaces are trimmed only if the text goes on after a wrap; at the start of a
        // paragraph the line above ended by itself.
        StartNewLine(st, itemNo, !st.NewPara);
        st.CurX = 0;
      }
      const Integer room = std::max<Integer>(st.LineWidth - st.CurX, 0);
      int n = count;
      // A limit of characters per line counts those already placed by earlier items, and a
      // non-text item as one.
      if (wraps && st.MaxLineChars > 0) n = std::min<int>(n, std::max<int>(st.MaxLineChars - st.CharsOnLine, 0));
      int measured = -1;
      Integer measuredWidth = 0;
      // Remembers the last count measured, because the fitting, the hyphen test and the final
      // width often ask for the same one.
      auto measure = [&](int c) {
        if (c != measured) {
          measured = c;
          measuredWidth = Measure(st, shown, pos, c, unicode);
        }
        return measuredWidth;
      };
      const int fit = !wraps ? n : RFFitByInterpolation(n, room, measure);
      // On a fresh line, or right behind a list marker, at least one character has to be taken,
      // however narrow the room is. Moving on would not help in either case.
      const bool mustTake = needNewLine || (firstPiece && FollowsMarker(itemNo));
      const Integer hyphen = st.FontInfo->HyphenWidth + DeviceSpacingGain(st.LastTextStyle, st.LastBiDiMode);
      auto hyphenFits = [&](int c) { return hyphenTakesRoom || measure(c) + hyphen <= room; };
      // The whole rest fits, but the line may not end with it: the word goes on in the next item, or a soft
      // hyphen ends the item.
      bool endWraps = false;
      if (wraps && !BreakAnywhere && fit == count && pos + count == length && joinsNext) {
        MakeRun(st, itemNo);
        const int end = st.RunStarts[itemNo - st.RunFirst] + length;
        const char16_t* t = st.RunText.data();
        // No break is allowed after the item's last character, so its last word continues in the
        // next item. With room 100, 90 used and 20 still to come there, the line has to wrap
        // before that word.
        if (t[end - 1] != u' ' && RFFindLineBreak(t, end, false) != t + end - 1) {
          const Integer width = measure(count);
          endWraps = width + WordTailWidth(st, end, room - width) > room;
        } else if (t[end - 1] == kSoftHyphen) {
          endWraps = !hyphenFits(count);
        }
      }
      TRFLineCut cut{count, count, false};
      if (BreakAnywhere) {
        cut = fit > 0 ? TRFLineCut{fit, fit, false} : TRFLineCut{mustTake, mustTake, false};
      } else if (fit < count || endWraps) {
        MakeRun(st, itemNo);
        const int from = st.RunStarts[itemNo - st.RunFirst] + pos;
        const bool lineInRun = st.LineItem >= st.RunFirst && st.LineItem <= itemNo;
        // The run position of the line's first character, or -1 when the line holds a non-text
        // item or began outside this run. RFCutLine may cut a word in two only if it starts at
        // that place.
        const int lineFrom = mustTake ? from
                             : lineInRun ? st.RunStarts[st.LineItem - st.RunFirst] + st.LineOffs
                                         : -1;
        cut = RFCutLine(st.RunText, from, count, fit, n, lineFrom, trim, hyphenFits);
      }
      // The rest goes to a new line. NewPara is cleared first, because that line is a wrap inside
      // the paragraph even when the item began right behind a picture or marker.
      if (cut.Next == 0) {  // nothing of the text goes on this line
        st.NewPara = false;
        needNewLine = true;
        continue;
      }
      const int piece = cut.Next;
      const Integer width = measure(cut.Shown);
      // The width covers the shown characters, but Length below covers the hung spaces too, so
      // that the caret and the selection can still reach them.
      auto* d = new TRFDrawLineInfo(st.CurX + st.LineLeft, 0, itemNo, false, width, tm.tmHeight);
      d->Offs = pos + 1;
      d->Length = piece;
      if (needNewLine) {
        BeginLine(st, d, ascent);
        d->Left = st.LineLeft;
        st.LineDescent = descent;
        st.LineItem = itemNo;
        st.LineOffs = pos;
      } else {
        RaiseLineAscent(st, ascent);
        d->Top = st.BaseLine - ascent;
        st.LineDescent = std::max<Integer>(st.LineDescent, descent);
      }
      // A fixed line height sets the descent as well, so the next line starts at the same distance
      // whatever the pieces measure.
      if (st.LineSpacingExact) st.LineDescent = st.ExactDescent;
      else if (st.LineSpacingAtLeast) st.LineDescent = std::max(st.LineDescent, st.ExactDescent);
      st.CharsOnLine += piece;
      if (firstPiece) item->DrawIndex = st.DrawItemCount;
      // The pieces of one item share a link number. It is counted up after the item's first
      // stretch, so the later words of a justified item use the number before the current one.
      if (useJumps) AddJump(d, st.DrawItemCount, pos0 > 0 ? jumpCount_ - 1 : jumpCount_, jumpCursor);
      InsertDrawItem(st, d);
      st.CurX += width;
      st.NewPara = false;
      st.SpacesHang = cut.Hung;
      firstPiece = false;
      // Whatever is left of the stretch did not fit here and starts on the next line.
      needNewLine = true;
      pos += piece;
      count -= piece;
    }
    if (isJump && pos0 == 0 && count0 > 0) item->LinkNo = jumpCount_++;
  };

  if (!byWords) {
    place(0, length, !ContinuesLine(item));
    return;
  }
  if (length == 0) place(0, 0, !ContinuesLine(item));
  // Each piece begins with the space before its word: "the quick fox" becomes "the", " quick" and
  // " fox". RFJustifyLine finds its gaps by those leading spaces.
  for (int pos = 0; pos < length;) {
    int end = pos + 1;
    while (end < length && charAt(end) != u' ') ++end;
    place(pos, end - pos, pos == 0 && !ContinuesLine(item));
    pos = end;
  }
}

bool TCustomRFFormattedData::FollowsMarker(int itemNo) {
  return itemNo > 0 && GetItem(itemNo - 1)->StyleNo == rfsListMarker && GetItem(itemNo)->GetContinuesPara();
}

// The document's first paragraph may continue a list begun earlier (a printed page).
TRFListLevel* TCustomRFFormattedData::ParaListLevel(int firstParaItemNo) {
  Integer listNo, level;
  if (firstParaItemNo == 0 && State[dsContinuesList] && GetItem(0)->StyleNo != rfsListMarker &&
      GetFirstParaListState(listNo, level))
    return RFGetListLevelOf(GetRFStyle(), listNo, level);
  if (firstParaItemNo < 0 || GetItem(firstParaItemNo)->StyleNo != rfsListMarker) return nullptr;
  return static_cast<TRFMarkerItemInfo*>(GetItem(firstParaItemNo))->GetListLevel(GetRFStyle());
}

// The size of a non-text item for this document: a marker as its measuring left it, a tab by its text
// style's font; any other item measures itself for the text width its paragraph's indents leave, and an
// item that does not size its draw item for the device takes its screen size.
void TCustomRFFormattedData::MeasureForDocument(TRFFormattingState& st, TCustomRFItemInfo* item,
                                                TRFDrawLineInfo* d, Integer& descent, Integer& xShift) {
  descent = 1;
  xShift = 0;
  if (auto* marker = dynamic_cast<TRFMarkerItemInfo*>(item)) {
    // Measures in full, not for the minimal width, as the draw item needs the offset and height
    // too.
    const TRFMarkerMeasure m = MeasureMarker(marker, st.FormatCanvas, false);
    d->SetSize(m.Width, m.Height);
    if (auto* md = dynamic_cast<TRFMarkerDrawLineInfo*>(d)) {
      md->ExtraShift = m.ExtraShift;
      md->HorzOffset = m.Offset;
    }
    descent = m.Descent;
    xShift = m.Offset;
    // A printing pass leaves the item's own fields alone, so they keep the values of the last pass
    // that was not for printing.
    if (!(GetDocumentFlags() & dfPrinting)) {
      marker->Width = m.Width;
      marker->Height = m.Height;
      marker->Descent = m.Descent;
      marker->HorzOffset = m.Offset;
    }
  } else if (item->StyleNo == rfsTab) {
    LoadMetrics(st, GetActualStyleForPara(item->GetAssociatedTextStyleNo(), item->ParaNo),
                GetParaBiDiMode(item->ParaNo));
    // A tab has no width yet; FormatInline finds it from the position on the line.
    d->SetSize(0, st.TextMetric.tmHeight);
    descent = st.TextMetric.tmDescent;
  } else {
    const TParaInfo* para = ParaOf(d->ItemNo);
    item->MeasureForDocument(TextWidth() - DeviceX(para->FirstIndent + para->LeftIndent + para->RightIndent), d,
                             st.ReformatFlag, st.ResizeFlag, descent, xShift, &res_, this, st.FormatCanvas,
                             GetDocumentFlags() & dfUseExtentEx);
    if (auto* rect = dynamic_cast<TRFRectItemInfo*>(item); rect && !rect->QueryBoolInContext(6, GetRFStyle()))
      d->SetSize(rect->GetWidth(), rect->GetHeight());
  }
}

// Left and right are how far the marker reaches to either side of its indent. With MarkerIndent
// 10, LeftIndent 40 and FirstIndent 0 the text starts at least 30 behind that indent. A bullet 12
// wide gives width 30 and offset 0 when aligned left, and width 42 with offset -12 when aligned
// right, where it ends at the indent.
TCustomRFFormattedData::TRFMarkerMeasure TCustomRFFormattedData::MeasureMarker(const TRFMarkerItemInfo* marker,
                                                                               TCanvas* canvas, bool minWidthMode) {
  TRFMarkerMeasure r;
  TRFListLevel* level = marker->ListNo < 0 || marker->Level < 0 ? nullptr : marker->GetListLevel(GetRFStyle());
  // An item without a list or level takes no room.
  if (!level) return r;
  Integer w = 0, h = 0;
  switch (level->ListType) {
    case rflstPicture: case rflstImageList: case rflstImageListCounter:
      w = DeviceX(marker->GetImageWidth(GetRFStyle()));
      h = DeviceY(marker->GetImageHeight(GetRFStyle()));
      break;
    default: {
      TRFMarkerItemInfo::ApplyLevelFont(level, GetRFStyle(), canvas);
      HDC dc = canvas->Handle();
      SIZE size{0, 0};
      if (level->ListType == rflstUnicodeBullet)
        GetTextExtentPoint32W(dc, level->FormatStringW.c_str(), int(level->FormatStringW.size()), &size);
      else
        GetTextExtentPoint32(dc, marker->DisplayText.data(), int(marker->DisplayText.size()), &size);
      TEXTMETRIC tm{};
      GetTextMetrics(dc, &tm);
      w = size.cx;
      h = size.cy;
      r.Descent = tm.tmDescent;
    }
  }
  Integer left = 0, right = w;
  if (level->MarkerAlignment == rfmaRight) std::swap(left, right);
  else if (level->MarkerAlignment == rfmaCenter) {
    right = w / 2;
    left = w - right;
  }
  const Integer least = DeviceX(level->FirstIndent + level->LeftIndent - level->MarkerIndent);
  // The minimal width counts just the part behind the indent, because what hangs to the left of it
  // does not narrow the text.
  if (minWidthMode) {
    r.Width = std::max(right, least);
    return r;
  }
  right = std::max(right, least);
  // In a right-to-left paragraph the parts swap sides: the offset becomes positive, and
  // ReorderLine later moves the line by its negative. ExtraShift takes the marker's drawing over
  // the room between text and marker.
  if (GetParaBiDiMode(marker->ParaNo) == rfbdRightToLeft) {
    r.Offset = left;
    r.ExtraShift = left + right - w;
  } else {
    r.Offset = -left;
  }
  r.Width = left + right;
  r.Height = h;
  return r;
}

// An item with a text style of its own shifts with it; others by their own shift, absolute or in percent
// of their height.
Integer TCustomRFFormattedData::InlineVShift(TRFFormattingState& st, TCustomRFItemInfo* item,
                                             const TRFDrawLineInfo* d) {
  if (item->GetAssociatedTextStyleNo() >= 0) {
    // Leaves this style loaded; the next text item compares it with its own and loads anew if they
    // differ.
    LoadMetrics(st, GetActualStyleForPara(item->GetAssociatedTextStyleNo(), item->ParaNo),
                GetParaBiDiMode(item->ParaNo));
    return st.VShift;
  }
  auto* rect = dynamic_cast<TRFRectItemInfo*>(item);
  if (!rect) return 0;
  // A relative shift is a percentage of the item's height: 25 at a height of 40 gives 10.
  return rect->VShiftAbs ? DeviceY(rect->VShift) : MulDiv(d->Height, rect->VShift, 100);
}

// Items aligned to the line's top, bottom or middle go into the box of the other pieces (of the exact
// line height); one that rises above it moves the line down. Answers how far they reach below the box.
Integer TCustomRFFormattedData::PlaceLineAlignedItems(TRFFormattingState& st, int first, int last, bool exact) {
  // Answers 0 for items that take part in the line's box; from 2 on the item is aligned to that
  // box instead: 2 to its top, 3 to its bottom, other values to its middle.
  auto aligned = [&](const TRFDrawLineInfo* d) {
    auto* rect = dynamic_cast<TRFRectItemInfo*>(GetItem(d->ItemNo));
    return rect && rect->VAlign >= 2 ? rect->VAlign : 0;
  };
  Integer top = st.BaseLine, bottom = st.BaseLine;
  if (exact) {
    top = st.BaseLine - st.ExactAscent;
    bottom = st.BaseLine + st.ExactDescent;
  }
  if (!st.LineSpacingExact)
    for (int i = first; i <= last; ++i) {
      const TRFDrawLineInfo* d = drawItems_->GetItems(i);
      if (aligned(d)) continue;
      top = std::min(top, d->Top);
      bottom = std::max(bottom, d->Top + d->Height);
    }
  Integer rise = 0;
  for (int i = first; i <= last; ++i) {
    TRFDrawLineInfo* d = drawItems_->GetItems(i);
    const Byte a = aligned(d);
    if (!a) continue;
    d->Top = a == 2 ? top : a == 3 ? bottom - d->Height : (top + bottom - d->Height) / 2;
    // For a box from 100 to 120 and an item 50 high aligned to the bottom, the item would start at
    // 70, so the line moves down by 30. Aligned to the top it starts at 100 and reaches 30 below
    // the box, which is the answer and becomes extra space.
    rise = std::max(rise, top - d->Top);
  }
  // A line of exact height keeps its place; such items then stick out of it.
  if (st.LineSpacingExact) rise = 0;
  Integer below = 0;
  for (int i = first; i <= last; ++i) {
    TRFDrawLineInfo* d = drawItems_->GetItems(i);
    d->Top += rise;
    if (aligned(d)) below = std::max(below, d->Top + d->Height - (bottom + rise));
  }
  st.BaseLine += rise;
  return below;
}

// Records the size and number of a link's piece; its position is filled in later by
// AdjustJumpsCoords, when the layout is final. With a list given, the entry goes there, which lets
// a nested document report into the list of the document that holds it.
void TCustomRFFormattedData::AddJump(const TRFDrawLineInfo* d, int drawIndex, int id, TCursor cursor, TRFList* list) {
  auto* jump = new TRFJumpInfo;
  jump->RFData = this;
  jump->Width = d->Width;
  jump->Height = d->Height;
  jump->ID = id;
  jump->DrawIndex = drawIndex;
  jump->Cursor = cursor;
  (list ? list : &jumps_)->Add(jump);
}

void TCustomRFFormattedData::AdjustJumpsCoords() {
  for (int i = 0; i < jumps_.Count(); ++i) {
    auto* jump = static_cast<TRFJumpInfo*>(jumps_.Get(i));
    // The entry may come from a nested document, so its draw item is looked up there and moved by
    // that document's origin.
    auto* data = static_cast<TCustomRFFormattedData*>(jump->RFData);
    Integer x0, y0;
    data->GetOrigin(x0, y0);
    const TRFDrawLineInfo* d = data->DrawItems()->GetItems(jump->DrawIndex);
    jump->Left = d->Left + x0;
    jump->Top = d->Top + y0 - GetVAlignOffset();
  }
}

// Numbers the links from startJumpNo on and leaves the next free number in it, so that nested
// documents continue one sequence: two links from 5 on get 5 and 6, and the value becomes 7. The
// positions are computed only by the call that owns the list.
void TCustomRFFormattedData::BuildJumpsCoords(int& startJumpNo, TRFList* list) {
  if (!list) jumps_.Clear();
  jumpCount_ = 0;
  TRFStyle* style = GetRFStyle();
  for (int i = 0; i < drawItems_->Count(); ++i) {
    const TRFDrawLineInfo* d = drawItems_->GetItems(i);
    TCustomRFItemInfo* item = GetItem(d->ItemNo);
    const bool text = item->StyleNo >= 0;
    // An item that is no link itself may hold links, as a table does; it adds them and moves the
    // count on by as many as it used.
    if (!text && !item->QueryBoolInContext(2, style)) {
      int next = startJumpNo + jumpCount_;
      item->BuildOwnJumps(list ? list : &jumps_, next);
      jumpCount_ = next - startJumpNo;
      continue;
    }
    if (text && (!style->TextStyles()->GetItem(GetActualStyle(item))->Jump || d->Length == 0)) continue;
    // A link that wraps has several pieces with one number, so the count rises at the first of
    // them only.
    const bool firstPiece = i == 0 || drawItems_->GetItems(i - 1)->ItemNo != d->ItemNo;
    if (firstPiece) ++jumpCount_;
    item->LinkNo = startJumpNo + jumpCount_ - 1;
    AddJump(d, i, item->LinkNo, text ? style->TextStyles()->GetItem(GetActualStyle(item))->JumpCursor : style->JumpCursor,
            list);
  }
  startJumpNo += jumpCount_;
  if (!list) AdjustJumpsCoords();
}

void TCustomRFFormattedData::ClearFocus() {
  if (focusedItemNo_ >= 0 && focusedItemNo_ < ItemCount()) GetItem(focusedItemNo_)->ClearFocus();
}

void TCustomRFFormattedData::AdjustControlPlacement() {
  TWinControl* control = GetParentControl();
  if ((GetDocumentFlags() & dfNoControlPlacement) || State[dsNoControlPlacement] || !control ||
      control->ControlCount() == 0)
    return;
  // Keeps the parent from arranging its children each time one of the embedded controls is moved.
  control->DisableAlign();
  for (int i = 0; i < drawItems_->Count(); ++i) {
    const TRFDrawLineInfo* d = drawItems_->GetItems(i);
    if (auto* item = dynamic_cast<TRFNonTextItemInfo*>(GetItem(d->ItemNo)))
      item->PlaceEmbeddedControls(d->Left - GetHOffs(), d->Top - GetVOffs(), true);
  }
  // The moves have marked an arrangement as needed; taking the mark away keeps EnableAlign from
  // carrying it out.
  control->SetControlState(control->ControlState() - TControlState{csAlignmentNeeded});
  control->EnableAlign();
  if (auto* outermost = dynamic_cast<TCustomRFFormattedData*>(GetOutermostDocument()))
    outermost->AfterPlacingControls(this);
}

void TCustomRFFormattedData::FormatInline(TRFFormattingState& st, int itemNo) {
  TCustomRFItemInfo* item = GetItem(itemNo);
  auto* rect = dynamic_cast<TRFRectItemInfo*>(item);
  TRFDrawLineInfo* d = nullptr;
  // printed pictures and controls may be cut over pages
  if (GetDocumentFlags() & dfPrinting) d = RFCreateMultiImagePrintInfo(item, res_);
  if (!d && (GetDocumentFlags() & dfPrinting)) d = RFCreateFootnoteDrawItem(item, GetRFStyle());
  if (d) d->SetData(0, 0, itemNo, false);
  else if (item->StyleNo == rfsListMarker) d = new TRFMarkerDrawLineInfo(0, 0, itemNo, false, 0, 0);
  else d = new TRFDrawLineInfo(0, 0, itemNo, false, 0, 0);
  Integer descent = 0, xShift = 0;
  MeasureForDocument(st, item, d, descent, xShift);
  if (!ContinuesLine(item)) st.NewPara = true;  // a paragraph begun by a marker or picture: its first line
  // Cutting a word is allowed only from a line start within the text run, so text behind this item
  // has to find another break.
  st.LineItem = -1;  // the line holds a non-text item
  // The item may have used the shared canvas for its own measuring; this makes the next text load
  // its font again.
  if (item->QueryBool(3)) st.LastTextStyle = -1;
  // Items sized in screen pixels take the device's size.
  if (!item->QueryBoolInContext(6, GetRFStyle())) {
    d->SetSize(DeviceX(d->Width), DeviceY(d->Height));
    descent = DeviceY(descent);
  }
  const bool isTab = item->StyleNo == rfsTab;
  TRFScreenDeviceRes res = res_;
  res.LeftMargin = LeftMarginX();
  int tabX = 0;
  AnsiString leader;
  TRFTabAlign tabAlign = rftaLeft;
  auto findTab = [&](Integer x) {
    GetRFStyle()->FindNextTabStop(item->ParaNo, x, res, tabX, leader, tabAlign, GetBiDiMode(), st.TabOrigin,
                                  st.RightIndent);
  };
  TParaInfo* para = ParaOf(itemNo);
  const bool wraps = st.WordWrap && !para->Options.Contains(rfpaoNoWrap);
  if (isTab) {
    // Text after an earlier right or centre tab ends at this tab, so that one is settled before
    // CurX is used to find the next stop.
    SettleTab(st);
    findTab(st.CurX + st.LineLeft);
    d->Width = tabX - st.CurX - st.LineLeft;
    // A right tab's stop says where the text ends, not where the tab does, so for the question
    // whether it stays on the line it takes no room.
    if (tabX <= st.LineLeft + st.LineWidth && tabAlign == rftaRight) d->Width = 0;
  }
  const Integer shift = InlineVShift(st, item, d);
  // The item stays if it continues the line and has room, if the line may not wrap, or if it
  // follows a list marker, which must not be left alone on its line.
  const bool stay = ContinuesLine(item) && ((st.LineWidth >= st.CurX + d->Width &&
                                             (st.MaxLineChars < 1 || st.CharsOnLine != st.MaxLineChars)) ||
                                            !wraps || FollowsMarker(itemNo));
  const Byte vAlign = rect ? rect->VAlign : 0;
  // The share of the height that stands above the baseline: all but the descent, or half for
  // middle alignment. Items aligned to the line itself count as 0 here and are placed by
  // FinishLine when the box is known.
  const Integer part = vAlign == 0 ? d->Height - descent : vAlign == 1 ? d->Height / 2 : 0;
  if (stay) {
    RaiseLineAscent(st, part + shift);
    d->Top = st.BaseLine - part - shift;
    if (vAlign < 2) st.LineDescent = std::max<Integer>(st.LineDescent, d->Height - part - shift);
    ++st.CharsOnLine;
  } else {
    StartNewLine(st, itemNo, item->GetContinuesPara());
    if (item->GetContinuesPara()) st.NewPara = false;
    BeginLine(st, d, part + shift);
    st.LineDescent = vAlign >= 2 ? 0 : d->Height - st.LineAscent;
    st.CharsOnLine = 1;
  }
  if (st.LineSpacingExact) st.LineDescent = st.ExactDescent;
  else if (st.LineSpacingAtLeast) st.LineDescent = std::max(st.LineDescent, st.ExactDescent);
  if (vAlign >= 2) st.HasLineAlignedItems = true;
  st.NewPara = false;
  d->Left = st.CurX + st.LineLeft + xShift;
  if (isTab) {
    // Searched again, since the tab may have moved to a new line and then starts somewhere else.
    findTab(d->Left);
    auto* tab = static_cast<TRFTabItemInfo*>(item);
    tab->Leader = leader;
    d->Width = std::max<Integer>(tabX - d->Left, 0);
    // Width 0 until the text behind it is complete; SettleTab then widens the tab and stores the
    // final width in the item.
    if (tabAlign != rftaLeft) {
      d->Width = 0;
      st.PendingTabDrawItemNo = st.DrawItemCount;
      st.PendingTabAlign = tabAlign;
      st.PendingTabPos = tabX;
    }
    tab->Width = d->Width;
    tab->Height = d->Height;
  }
  st.CurX += d->Width + xShift;
  item->DrawIndex = st.DrawItemCount;
  if (item->QueryBoolInContext(2, GetRFStyle())) {
    if (GetDocumentFlags() & dfUseJumps) AddJump(d, st.DrawItemCount, jumpCount_, GetRFStyle()->JumpCursor);
    // Counted also when links are not collected, so that LinkNo still tells the links apart.
    item->LinkNo = jumpCount_++;
  }
  InsertDrawItem(st, d);
}

void TCustomRFFormattedData::FormatWholeLine(TRFFormattingState& st, int itemNo) {
  SettleTab(st);
  // The line above ends here for good, so it counts as the last of its paragraph and is not
  // justified.
  FinishLine(st, true);
  st.BaseLine += lastExtra_;
  lastExtra_ = 0;
  st.SkipFinish = false;
  TCustomRFItemInfo* item = GetItem(itemNo);
  st.LineDescent += DeviceY((itemNo > 0 ? ParaOf(itemNo - 1)->SpaceAfter : 0) + ParaOf(itemNo)->SpaceBefore);
  TRFDrawLineInfo* d = nullptr;
  if (GetDocumentFlags() & dfPrinting) d = item->CreatePrintDrawItem(this, res_);
  if (d) d->SetData(LeftMarginX(), 0, itemNo, true);
  else d = new TRFDrawLineInfo(LeftMarginX(), 0, itemNo, true, textWidth_, 0);
  // A break has a fixed height of 11 pixels at screen resolution: 5 above its rule, the rule, and
  // 5 below. Baseline, ascent and descent are set so that the next line starts right beneath it.
  if (item->StyleNo == rfsBreak) {
    const Integer m = DeviceY(5);
    st.LineDescent += DeviceY(GetRFStyle()->ParaStyles()->GetItem(0)->SpaceBefore);
    d->Top = st.BaseLine + st.LineDescent;
    d->Height = 2 * m + 1;
    st.BaseLine += st.LineDescent + m + 1;
    st.LineAscent = st.LineDescent = m;
  } else {
    MeasureWholeLine(st, item, d);
    if (GetDocumentFlags() & dfUseJumps) {
      int next = jumpCount_;
      item->BuildOwnJumps(&jumps_, next);
      jumpCount_ = next;
    }
  }
  // Whatever follows an item that fills the line begins a line of its own.
  st.NewPara = true;
  item->DrawIndex = st.DrawItemCount;
  InsertDrawItem(st, d);
}

// A whole-line item other than a break sizes itself for the line between the paragraph's indents and
// stands there by the paragraph's alignment.
void TCustomRFFormattedData::MeasureWholeLine(TRFFormattingState& st, TCustomRFItemInfo* item, TRFDrawLineInfo* d) {
  const TParaInfo* para = ParaOf(d->ItemNo);
  const Integer lineWidth = textWidth_ - DeviceX(para->LeftIndent + para->RightIndent);
  d->Width = d->Height = 0;
  Integer descent = 0, xShift = 0;
  item->MeasureForDocument(lineWidth, d, st.ReformatFlag, st.ResizeFlag, descent, xShift, nullptr, this, st.FormatCanvas,
                           GetDocumentFlags() & dfUseExtentEx);
  if (item->QueryBool(3)) st.LastTextStyle = -1;
  Integer x = LeftMarginX() + DeviceX(para->LeftIndent);
  // Not left of 0, so that an item wider than the line stays within reach of scrolling.
  if (para->Alignment == rfaRight) x = std::max<Integer>(0, x + lineWidth - d->Width);
  else if (para->Alignment == rfaCenter) x = std::max<Integer>(0, x + (lineWidth - d->Width) / 2);
  d->Left = x + xShift;
  d->Top = st.BaseLine + st.LineDescent;
  // The baseline ends up at the item's bottom with no descent, so the next line adds just its own
  // spacing.
  st.BaseLine += st.LineDescent + d->Height;
  st.LineAscent = d->Height;
  st.LineDescent = 0;
}

void TCustomRFFormattedData::GetDrawItemSelectionBounds(int& startNo, int& startOffs, int& endNo,
                                                        int& endOffs) const {
  // FSelStart is where the selection began and FSelEnd the end that moves, so they may be in
  // either order; this answers them in document order. A start number below 0 means that nothing
  // is selected, and then the other values mean nothing.
  startNo = FSelStartNo;
  startOffs = FSelStartOffs;
  endNo = FSelEndNo;
  endOffs = FSelEndOffs;
  if (startNo < 0) return;
  if (endNo < startNo || (endNo == startNo && endOffs < startOffs)) {
    std::swap(startNo, endNo);
    std::swap(startOffs, endOffs);
  }
}

AnsiString TCustomRFFormattedData::ShownText(const TCustomRFItemInfo* item, const AnsiString& text, bool atLineEnd) {
  if (item->StyleNo < 0) return text;
  AnsiString shown;
  // Measuring, painting and hit-testing go through the same conversion, so that their widths
  // agree.
  RFPrepareDisplayText(text, GetRFStyle()->TextStyles()->GetItem(GetActualStyle(item)), atLineEnd, shown, false,
                       GetOptions() & rfoShowSpecialCharacters);
  return shown;
}

bool TCustomRFFormattedData::SoftHyphensShown() {
  return (GetOptions() & rfoShowSpecialCharacters) && (RFVisibleSpecialCharacters & 8);
}

bool TCustomRFFormattedData::IsDrawItemLineWrapped(int drawIndex) const {
  if (drawIndex + 1 >= drawItems_->Count()) return false;
  const TRFDrawLineInfo* next = drawItems_->GetItems(drawIndex + 1);
  return next->FromNewLine && !GetItem(next->ItemNo)->StartsParagraph();
}

// Measures with whatever font the canvas has, so the style must have been applied before.
Integer TCustomRFFormattedData::TextExtent(TCanvas* canvas, const AnsiString& text, bool unicode) {
  SIZE size{0, 0};
  if (unicode) RFGetWideTextExtent(canvas, reinterpret_cast<const char16_t*>(text.data()), int(text.size() / 2), size);
  else GetTextExtentPoint32(canvas->Handle(), text.data(), int(text.size()), &size);
  return size.cx;
}

// The first part of a piece carries its justification space; a later part starts after it. A selected
// part in the lines selection style fills the line's band first.
void TCustomRFFormattedData::DrawTextPart(TCanvas* canvas, int drawIndex, Integer x, Integer xs, Integer ys,
                                          const AnsiString& text, bool selected, bool firstPart, int startOffset) {
  // Draws text, a part of the piece that starts at the 1-based startOffset. Selected parts are
  // drawn by a second call over the piece, which is why the justification space belongs to the
  // first part alone.
  const TRFDrawLineInfo* d = drawItems_->GetItems(drawIndex);
  TCustomRFItemInfo* item = GetItem(d->ItemNo);
  const Integer styleNo = GetActualStyle(item);
  TRFStyle* style = GetRFStyle();
  TRFTextDrawStates state = paintState_ | (selected ? rftdsSelected : 0);
  if (State[dsJumpHovered] && hoverJumpID_ != -1 && hoverJumpID_ == item->LinkNo) state |= rftdsHover;
  style->ApplyStyleColor(canvas, styleNo, state, false, rfcmColor);
  // The position of the part's last character: a part of 5 characters from offset 1 ends at 5.
  // Only the part that reaches the end of a wrapped piece is prepared as a line end.
  const int partEnd = startOffset - 1 + int(item->IsUnicode() ? text.size() / 2 : text.size());
  const AnsiString shown = ShownText(item, text, partEnd == d->Length && IsDrawItemLineWrapped(drawIndex));
  Integer width = TextExtent(canvas, shown, item->IsUnicode());
  Integer spaceBefore = 0;
  if (firstPart) {
    spaceBefore = d->SpaceBefore;
    width += spaceBefore;
  } else {
    x += d->SpaceBefore;
  }
  if (selected && band_.Used && width > 0) {
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(TRect{x - xs - 1, band_.Top - ys, x - xs + width + 1, band_.Bottom - ys});
  }
  style->DrawStyleText(shown, canvas, d->ItemNo, startOffset + d->Offs - 1, styleNo, this, spaceBefore, x - xs,
                       d->Top - ys, width, d->Height, 0, state, false, false, rfcmColor, ParaBiDiModeOf(d->ItemNo),
                       nullptr);
}

// The selected characters from..to of a piece whose item has a bidi mode, drawn where the placed text shows
// them; false when the text cannot be placed (the caller draws them in reading order).
bool TCustomRFFormattedData::DrawSelectedPlacedText(TCanvas* canvas, int drawIndex, int from, int to, Integer xs,
                                                    Integer ys) {
  const TRFDrawLineInfo* d = drawItems_->GetItems(drawIndex);
  TCustomRFItemInfo* item = GetItem(d->ItemNo);
  if (GetItemBiDiMode(d->ItemNo) == rfbdUnspecified) return false;
  TRFTextDrawStates state = paintState_ | rftdsSelected;
  if (State[dsJumpHovered] && hoverJumpID_ != -1 && hoverJumpID_ == item->LinkNo) state |= rftdsHover;
  GetRFStyle()->ApplyStyleColor(canvas, GetActualStyle(item), state, false, rfcmColor);
  // The justification space lies in front of the placed text, so it is added to the position and
  // taken off the width.
  return RFDrawTextWithPlacement(d->Left + d->SpaceBefore - xs, d->Top - ys, d->Width - d->SpaceBefore, true,
                                 item->ItemFlags, from, to, canvas, canvas,
                                 ShownText(item, drawItems_->GetString(drawIndex, Items()), false), d->Height);
}

bool TCustomRFFormattedData::IsDrawItemParaStart(int drawIndex) const {
  if (drawIndex == 0) return true;
  const TRFDrawLineInfo* d = drawItems_->GetItems(drawIndex);
  return drawItems_->GetItems(drawIndex - 1)->ItemNo != d->ItemNo && GetItem(d->ItemNo)->StartsParagraph();
}

Integer TCustomRFFormattedData::GetLineTop(int drawIndex) const {
  int i = drawIndex;
  while (i > 0 && !drawItems_->GetItems(i)->FromNewLine) --i;
  Integer top = drawItems_->GetItems(i)->Top;
  for (++i; i < drawItems_->Count() && !drawItems_->GetItems(i)->FromNewLine; ++i)
    top = std::min(top, drawItems_->GetItems(i)->Top);
  return top;
}

// Backgrounds and borders of the paragraphs that have them, from the paragraph of the first painted draw
// item to the first line below the area.
void TCustomRFFormattedData::PaintParaBacks(TCanvas* canvas, int first, Integer docBottom, Integer xs, Integer ys) {
  TRFStyle* style = GetRFStyle();
  const TRFDrawLines& d = *drawItems_;
  // The first painted line may lie inside a paragraph, whose background and border still have to
  // be drawn from its top.
  int i = first;
  while (i > 0 && !IsDrawItemParaStart(i)) --i;
  while (i < d.Count() && !(d.GetItems(i)->FromNewLine && d.GetItems(i)->LineBoxTop() > docBottom)) {
    int j = i;
    while (j + 1 < d.Count() && !IsDrawItemParaStart(j + 1)) ++j;
    TCustomRFItemInfo* item = GetItem(d.GetItems(i)->ItemNo);
    TParaInfo* para = ParaOf(d.GetItems(i)->ItemNo);
    if (item->StyleNo != rfsBreak &&
        (para->Border()->Style != rfbNone || para->Background()->Color != clNone || style->OnDrawParaBack)) {
      TRect r;
      // A negative first indent lets the first line hang out to the left, and the box has to
      // include it.
      r.left = GetLeftMargin() + para->LeftIndent + std::min<Integer>(para->FirstIndent, 0);
      if (GetOptions() & rfoClientTextWidth) r.right = GetWidth() - GetRightMargin() - para->RightIndent;
      else if (GetMaxTextWidth() < 1) r.right = GetAreaWidth() - GetRightMargin() - para->RightIndent;
      else r.right = GetLeftMargin() + GetMaxTextWidth() - para->RightIndent;
      r.top = INT32_MAX;
      r.bottom = INT32_MIN;
      for (int k = i; k <= j; ++k) {
        const TRFDrawLineInfo* p = d.GetItems(k);
        r.right = std::max(r.right, p->Left + p->Width);
        r.top = std::min(r.top, p->LineBoxTop());
        r.bottom = std::max(r.bottom, p->LineBoxBottom());
      }
      r = TRect{r.left - xs, r.top - ys, r.right - xs, r.bottom - ys};
      // The background may change its rectangle while preparing, and the border still needs the
      // original.
      TRect back = r;
      para->Background()->PrepareDraw(back);
      // The style hands these fields to a drawing event, so they must be set before DrawParaBack
      // is called.
      style->ItemNo = d.GetItems(j)->ItemNo;
      style->RFData = this;
      style->DrawParaBack(canvas, item->ParaNo, back, false, rfcmColor);
      para->Border()->Draw(r, canvas);
    }
    i = j + 1;
  }
}

// After the last piece of an item that a new line or the document's end follows: the pilcrow, or before a
// line break inside the paragraph the return mark in Symbol.
void TCustomRFFormattedData::DrawParaMark(TCanvas* canvas, int drawIndex, Integer styleNo, Integer xs, Integer ys) {
  const TRFDrawLines& lines = *drawItems_;
  const TRFDrawLineInfo* d = lines.GetItems(drawIndex);
  const bool atEnd = drawIndex + 1 >= lines.Count();
  if (!atEnd) {
    const TRFDrawLineInfo* next = lines.GetItems(drawIndex + 1);
    if (next->ItemNo == d->ItemNo || ContinuesLine(GetItem(next->ItemNo))) return;
  }
  TRFStyle* style = GetRFStyle();
  // A non-text item passes -1 and uses style 0. The canvas is left with the font of the mark, so
  // PaintTo applies the next piece's style again.
  style->ApplyStyle(canvas, std::max<Integer>(styleNo, 0), ParaBiDiModeOf(d->ItemNo),
                    GetDocumentFlags() & dfUseStylePPI, 0, false);
  style->ApplyStyleColor(canvas, std::max<Integer>(styleNo, 0), 0, false, rfcmColor);
  TFont* font = canvas->Font();
  // These fonts show a symbol at the code of the pilcrow, so a text font replaces them.
  if (font->Charset() == SYMBOL_CHARSET || AnsiSameText(font->Name(), "Symbol") ||
      AnsiSameText(font->Name(), "Wingdings")) {
    font->SetName("Arial");
    font->SetCharset(1);
  }
  const bool lineBreak = !atEnd && GetItem(lines.GetItems(drawIndex + 1)->ItemNo)->GetLineBreakBefore();
  const AnsiString mark(1, lineBreak ? '\xBF' : '\xB6');
  if (lineBreak) {
    font->SetName("Symbol");
    font->SetCharset(SYMBOL_CHARSET);
  }
  const Integer w = canvas->TextWidth(mark), h = canvas->TextHeight(mark);
  const Integer x = ParaBiDiModeOf(d->ItemNo) == rfbdRightToLeft ? d->Left - w : d->Left + d->Width;
  canvas->Brush()->SetStyle(bsClear);
  canvas->TextOut(x - xs, d->Top + d->Height - h - ys, mark);
}

// The x-range of the item characters from..to (1-based, inclusive) within the piece, clipped to it.
TRect TCustomRFFormattedData::GetCharRangeRect(TCanvas* canvas, int drawIndex, int from, int to) {
  const TRFDrawLineInfo* d = drawItems_->GetItems(drawIndex);
  const bool unicode = GetItem(d->ItemNo)->IsUnicode();
  from = std::max<int>(from, d->Offs);
  to = std::min<int>(to, d->Offs + d->Length - 1);
  const TCustomRFItemInfo* item = GetItem(d->ItemNo);
  // Entry k is the caret position before character k + 1 of the piece, so the range from 2 to 3 of
  // a piece with Offs 1 lies between entries 1 and 3. In right-to-left text the second may be the
  // smaller one, hence the ordering.
  if (std::vector<int> p; GetPieceCaretPositions(drawIndex, p)) {
    const auto [left, right] = std::minmax(p[static_cast<std::size_t>(from - d->Offs)],
                                           p[static_cast<std::size_t>(to - d->Offs + 1)]);
    return TRect{left + d->SpaceBefore, 0, right + d->SpaceBefore, d->Height};
  }
  // Without caret positions the prefix and the range are measured with the canvas font, so the
  // caller must have applied the item's style. The result counts from the piece's left edge and
  // top.
  const Integer left =
      from == d->Offs
          ? 0
          : TextExtent(canvas, ShownText(item, drawItems_->GetSubString(drawIndex, Items(), from - d->Offs, 1), false),
                       unicode);
  const Integer width = TextExtent(
      canvas, ShownText(item, drawItems_->GetSubString(drawIndex, Items(), to - from + 1, from - d->Offs + 1), false),
      unicode);
  return TRect{left + d->SpaceBefore, 0, left + width + d->SpaceBefore, d->Height};
}

bool TCustomRFFormattedData::GetMisspellingRect(int itemNo, int offs, TRect& rect) {
  if (itemNo < 0 || itemNo >= ItemCount()) return false;
  TCustomRFItemInfo* item = GetItem(itemNo);
  int start = 0, length = 0;
  if (item->StyleNo < 0 || !RFGetMisspellingAt(item, offs, start, length)) return false;
  int i = FindDrawItemOfItem(itemNo);
  if (i < 0) return false;
  // Finds the piece that holds the first character of the misspelling; a word wrapped over two
  // lines is answered with its part in that piece.
  while (i + 1 < drawItems_->Count() && drawItems_->GetItems(i + 1)->ItemNo == itemNo &&
         drawItems_->GetItems(i)->Offs + drawItems_->GetItems(i)->Length <= start)
    ++i;
  TCanvas* canvas = GetFormatCanvas();
  GetRFStyle()->ApplyStyle(canvas, GetActualStyle(item), ParaBiDiModeOf(itemNo), GetDocumentFlags() & dfUseStylePPI,
                           0, false);
  const TRFDrawLineInfo* d = drawItems_->GetItems(i);
  const TRect r = GetCharRangeRect(canvas, i, start, start + length - 1);
  rect = TRect{d->Left + r.left, d->Top, d->Left + r.right, d->Top + d->Height};
  return true;
}

void TCustomRFFormattedData::PaintWordPainters(TCanvas* canvas, int first, int last, Integer xs, Integer ys) {
  Integer lastStyle = -1;
  for (int i = first; i <= last; ++i) {
    const TRFDrawLineInfo* d = drawItems_->GetItems(i);
    TCustomRFItemInfo* item = GetItem(d->ItemNo);
    if (item->StyleNo < 0 || !item->WordPainters || d->Length == 0) continue;
    const Integer styleNo = GetActualStyle(item);
    if (styleNo != lastStyle) {
      GetRFStyle()->ApplyStyle(canvas, styleNo, ParaBiDiModeOf(d->ItemNo), GetDocumentFlags() & dfUseStylePPI, 0,
                               false);
      lastStyle = styleNo;
    }
    auto* painters = static_cast<TRFWordPainterList*>(item->WordPainters.get());
    for (int k = 0; k < painters->Count(); ++k) {
      TRFWordPainter* painter = painters->GetItems(k);
      // Skips painters that do not touch the piece: with the piece at 11 to 20, a painter of
      // length 6 from 5 on ends before 11 and is left out.
      if (painter->StartOffset >= d->Offs + d->Length || painter->StartOffset + painter->Length <= d->Offs) continue;
      TRect r = GetCharRangeRect(canvas, i, painter->StartOffset, painter->StartOffset + painter->Length - 1);
      r = TRect{r.left + d->Left - xs, r.top + d->Top - ys, r.right + d->Left - xs, r.bottom + d->Top - ys};
      painter->Draw(canvas, const_cast<TRFDrawLineInfo*>(d), k, r, this);
    }
  }
}

// Where printed pages begin, between the first painted draw item and the last; none at the very start.
void TCustomRFFormattedData::AddSoftPageBreak(Integer itemNo, Integer offset, Integer extraData) {
  // Breaks have to be added in document order, as drawing stops at the first one behind the
  // painted area. A negative ExtraData means a break before the whole line, other values a place
  // inside the item.
  if (!softPageBreaks_) softPageBreaks_.reset(new TRFSoftPageBreakList);
  auto* pb = new TRFSoftPageBreakInfo;
  pb->ItemNo = itemNo;
  pb->Offset = offset;
  pb->ExtraData = extraData;
  softPageBreaks_->Add(pb);
}

bool TCustomRFFormattedData::ClearSoftPageBreaks() {
  // The result tells whether there was a list to remove, so that a caller can leave out a repaint.
  if (State[dsKeepSoftPageBreaks] || !softPageBreaks_) return false;
  softPageBreaks_.reset();
  for (int i = 0; i < ItemCount(); ++i) GetItem(i)->ClearOwnSoftPageBreaks();
  return true;
}

void TCustomRFFormattedData::DrawSoftPageBreaks(TCanvas* canvas, int first, Integer docBottom, Integer xs, Integer ys) {
  int last = first;
  while (last + 1 < drawItems_->Count() &&
         !(drawItems_->GetItems(last + 1)->FromNewLine && drawItems_->GetItems(last + 1)->LineBoxTop() > docBottom))
    ++last;
  TControl* control = GetParentControl();
  for (int i = 0; i < softPageBreaks_->Count(); ++i) {
    const auto* pb = static_cast<TRFSoftPageBreakInfo*>(softPageBreaks_->Get(i));
    if (pb->ItemNo < drawItems_->GetItems(first)->ItemNo) continue;
    int drawIndex = -1, drawOffs = 0;
    ItemToDrawItem(pb->ItemNo, pb->Offset, drawIndex, drawOffs);
    if (drawIndex > last) break;
    // A break before the document's very first line separates nothing and is not drawn.
    if (drawIndex < 0 || (drawIndex == 0 && pb->ExtraData < 0)) continue;
    const Integer y = pb->ExtraData < 0 ? GetLineTop(drawIndex)
                                        : drawItems_->GetItems(drawIndex)->Top +
                                              GetItem(pb->ItemNo)->GetSoftPageBreakY(pb->ExtraData);
    GetRFStyle()->DrawPageBreak(canvas, y - ys - 1, xs, 0, control, this, pb->ItemNo);
  }
}

// A whole-line item between the margins of the area (of the client with rfoClientTextWidth, at most the
// text width), an inline item at its draw item.
void TCustomRFFormattedData::PaintNonTextItem(TCanvas* canvas, int drawIndex, bool selected, Integer xs, Integer ys,
                                              Integer xShift, Integer yShift, bool showSpecial) {
  const TRFDrawLineInfo* d = drawItems_->GetItems(drawIndex);
  TCustomRFItemInfo* item = GetItem(d->ItemNo);
  TRFItemDrawStates state = (paintState_ & rftdsControlFocused) | (selected ? rfidsSelected : 0);
  if (item == currentItem_) state |= rfidsCurrent;
  if (State[dsJumpHovered] && hoverJumpID_ != -1 && hoverJumpID_ == item->LinkNo) state |= rfidsHover;
  if (GetDocumentFlags() & dfUseStylePPI) state |= rfidsStylePPI;
  if (ParaBiDiModeOf(d->ItemNo) == rfbdRightToLeft) state |= rfidsRTL;
  if (showSpecial) state |= rfidsShowSpecialCharacters;
  if (!item->QueryBool(0)) {
    const auto* md = dynamic_cast<const TRFMarkerDrawLineInfo*>(d);
    // A marker in a right-to-left paragraph is drawn at the far side of the room reserved for it.
    item->Paint(d->Left - xs + (md ? md->ExtraShift : 0), d->Top - ys, d, GetRFStyle(), state, canvas);
    return;
  }
  Integer w = GetAreaWidth();
  if (GetOptions() & rfoClientTextWidth) w = GetWidth();
  else if (GetMaxTextWidth() > 0) w = std::min(w, GetMaxTextWidth() + GetLeftMargin() + GetRightMargin());
  item->PaintFullLine(d->Left - xs + xShift, w - GetRightMargin() - xs + xShift, yShift, xShift, d, GetRFStyle(),
                      state, canvas, d->Top - ys + yShift);
}

Integer TCustomRFFormattedData::PaintExtent(TCanvas* canvas, const AnsiString& text, bool unicode) {
  // Widths for positions inside a piece come from the canvas the layout was measured on, so that
  // the selected part lands over the same characters; the font, the alignment and the spacing are
  // copied over for the measurement and the reference font is put back.
  if (!refCanvas_ || refCanvas_ == canvas) return TextExtent(canvas, text, unicode);
  HDC ref = refCanvas_->Handle(), dc = canvas->Handle();
  SetTextAlign(ref, GetTextAlign(dc));
  SetTextCharacterExtra(ref, GetTextCharacterExtra(dc));
  TFont saved;
  saved.Assign(refCanvas_->Font());
  refCanvas_->Font()->Assign(canvas->Font());
  const Integer w = TextExtent(refCanvas_, text, unicode);
  refCanvas_->Font()->Assign(&saved);
  return w;
}

// The item's image painted into a bitmap of its size, the bitmap drawn inside the item's spacing.
void TCustomRFFormattedData::PaintItemAsImage(TCanvas* canvas, Integer x, Integer y, const TRFDrawLineInfo* d,
                                              TCustomRFItemInfo* item) {
  auto* rect = dynamic_cast<TRFRectItemInfo*>(item);
  if (!rect || rect->GetImageWidth(GetRFStyle()) <= 0 || rect->GetImageHeight(GetRFStyle()) <= 0) return;
  TBitmap image;
  image.SetSize(rect->GetImageWidth(GetRFStyle()), rect->GetImageHeight(GetRFStyle()));
  // Painted shifted by the spacing, so that the bitmap holds the image without the empty border
  // around it.
  item->Paint(-rect->Spacing, -rect->Spacing, d, GetRFStyle(), 0, image.Canvas());
  RFDrawGraphic(canvas, x + rect->Spacing, y + rect->Spacing, false, &image, nullptr, image.Height(), image.Width());
}

// Paints in layers: paragraph backgrounds, page breaks, text backgrounds, then the pieces with
// their selection, and word painters over them. The loops end at the first line that begins below
// the area, as no later line can be visible.
void TCustomRFFormattedData::PaintTo(TCanvas* canvas, const TRect& clipRect, Integer yShift, Integer xShift,
                                     bool asImage, bool useRefCanvas, bool strictBottom, bool strictTop) {
  TRFDrawLines& lines = *drawItems_;
  TRFStyle* style = GetRFStyle();
  if (lines.Count() == 0 || !style) return;
  // Subtracted from document coordinates to get canvas coordinates: the scroll offset, the clip
  // corner and the caller's shift together.
  const Integer xs = GetHOffs() + clipRect.left + xShift, ys = GetVOffs() + clipRect.top + yShift;
  const Integer docBottom = clipRect.bottom + GetVOffs() + yShift;
  const TRFOptions options = GetOptions();
  TWinControl* control = GetParentControl();
  canvas->Brush()->SetStyle(bsClear);
  int sNo, sOffs, eNo, eOffs;
  GetDrawItemSelectionBounds(sNo, sOffs, eNo, eOffs);
  const bool showSpecial = (options & rfoShowSpecialCharacters) && !asImage;
  const bool paraMarks = showSpecial && (RFVisibleSpecialCharacters & 4);
  paintState_ = control && control->Focused() ? rftdsControlFocused : 0;
  band_ = {};
  const int first = GetFirstVisibleDrawItem(GetVOffs() + clipRect.top + yShift);
  const Integer docTop = GetVOffs() + clipRect.top + yShift;
  TCanvas* ref = useRefCanvas ? GetFormattingCanvas(GetCanvas()) : nullptr;
  refCanvas_ = ref != canvas ? ref : nullptr;
  // The pointer is borrowed for this call and must not outlive it, also when painting throws.
  struct ForgetRef {
    TCanvas*& ref;
    ~ForgetRef() { ref = nullptr; }
  } forgetRef{refCanvas_};
  bool skipLine = false;
  PaintParaBacks(canvas, first, docBottom, xs, ys);
  if (softPageBreaks_ && (options & rfoShowPageBreaks)) DrawSoftPageBreaks(canvas, first, docBottom, xs, ys);
  if (style->OnDrawTextBack)
    for (int i = first; i < lines.Count(); ++i) {
      const TRFDrawLineInfo* d = lines.GetItems(i);
      if (d->FromNewLine && d->LineBoxTop() > docBottom) break;
      TCustomRFItemInfo* item = GetItem(d->ItemNo);
      if (item->StyleNo < 0) continue;
      const bool hot = State[dsJumpHovered] && hoverJumpID_ != -1 && hoverJumpID_ == item->LinkNo;
      style->DrawTextBack(canvas, d->ItemNo, GetActualStyle(item), d->Left - xs, d->Top - ys, d->Width, d->Height,
                          this, hot ? rftdsHover : 0);
    }
  // Remembers the style on the canvas to save applying it again; it goes back to -1 whenever
  // something else has drawn in between.
  Integer lastStyle = -1;
  int last = first - 1;
  for (int i = first; i < lines.Count(); ++i) {
    const TRFDrawLineInfo* d = lines.GetItems(i);
    if (d->FromNewLine && d->LineBoxTop() > docBottom) break;
    if (strictBottom && d->Top + d->Height > docBottom) break;
    // Decided once at the start of each line, so a line is left out as a whole even if some of its
    // pieces lie inside the area.
    if (d->FromNewLine) skipLine = strictTop && GetLineTop(i) < docTop;
    if (skipLine) continue;
    last = i;
    TCustomRFItemInfo* item = GetItem(d->ItemNo);
    TParaInfo* para = ParaOf(d->ItemNo);
    const bool itemStart = i == 0 || lines.GetItems(i - 1)->ItemNo != d->ItemNo;
    if (d->FromNewLine) {
      // Computed at each line start and used by each of its pieces: the band runs over the whole
      // line height and the paragraph spacing, so that selected lines join without gaps.
      band_.Used = sNo >= 0 && style->SelectionStyle == rfssLines && ParaBiDiModeOf(d->ItemNo) == rfbdUnspecified;
      if (band_.Used) {
        int last = i;
        while (last + 1 < lines.Count() && !lines.GetItems(last + 1)->FromNewLine) ++last;
        band_.Top = GetLineTop(i);
        band_.Bottom = INT32_MIN;
        for (int k = i; k <= last; ++k) band_.Bottom = std::max(band_.Bottom, lines.GetItems(k)->LineBoxBottom());
        if (IsDrawItemParaStart(i)) band_.Top -= para->SpaceBefore;
        if (last + 1 >= lines.Count() || IsDrawItemParaStart(last + 1)) band_.Bottom += para->SpaceAfter;
      }
    }
    if (itemStart && item->GetNewPageBefore() && (options & rfoShowPageBreaks)) {
      style->DrawPageBreak(canvas, GetLineTop(i) - ys - 1, xs, 1, control, this, d->ItemNo);
      lastStyle = -1;
    }
    if (itemStart && !asImage && item->Checkpoint && (options & rfoShowCheckpoints)) {
      style->DrawCheckpoint(canvas, d->Left - xs, d->Top - ys, 0, control ? control->Width() : GetWidth(), this,
                            d->ItemNo, xs, item->Checkpoint->RaiseEvent, control);
      lastStyle = -1;
    }
    if (item->StyleNo < 0) {
      // Non-text items paint themselves; the lines style gives a selected one the band behind it.
      const bool selected = !asImage && ((sNo >= 0 && i >= sNo && i <= eNo && !(i == eNo && eOffs == 0) &&
                                          !(i == sNo && sOffs == 1)) ||
                                         State[dsWholeSelected]);
      if (selected && band_.Used && item->StyleNo != rfsListMarker) {
        const TColor color = (paintState_ & rftdsControlFocused) ? style->SelColor : style->InactiveSelColor;
        if (color != clNone) {
          canvas->Brush()->SetStyle(bsSolid);
          canvas->Brush()->SetColor(color);
          canvas->FillRect(TRect{d->Left - xs, band_.Top - ys, d->Left - xs + d->Width, band_.Bottom - ys});
        }
      }
      if (asImage && item->QueryBoolInContext(1, style) && !item->QueryBool(0))
        PaintItemAsImage(canvas, d->Left - xs, d->Top - ys, d, item);
      else
        PaintNonTextItem(canvas, i, selected, xs, ys, xShift, yShift, showSpecial);
      lastStyle = -1;
      if (paraMarks) DrawParaMark(canvas, i, lastStyle, xs, ys);
      continue;
    }
    const Integer styleNo = GetActualStyle(item);
    if (styleNo != lastStyle) {
      style->ApplyStyle(canvas, styleNo, ParaBiDiModeOf(d->ItemNo), GetDocumentFlags() & dfUseStylePPI, 0, false);
      lastStyle = styleNo;
    }
    const AnsiString text = lines.GetString(i, Items());
    // Offsets are caret positions, so an end at 1 or less covers no character of the piece, and
    // neither does a start beyond its length.
    const bool outside = !State[dsWholeSelected] && (asImage || sNo < 0 || i < sNo || i > eNo ||
                                                     (i == eNo && eOffs <= 1) || (i == sNo && sOffs > d->Length));
    const bool whole = !asImage && (State[dsWholeSelected] ||
                                    (!outside && (i > sNo || sOffs <= 1) && (i < eNo || eOffs > d->Length)));
    // The whole piece is drawn first, in the selected look if the selection covers all of it; a
    // partial selection is drawn over it below.
    DrawTextPart(canvas, i, d->Left, xs, ys, text, whole, true, 1);
    if (!outside && !whole) {
      // The end offset stands behind the last selected character: offsets 3 and 7 select the
      // characters 3 to 6, and the two before them are measured to find where the part begins.
      const int from = i == sNo ? sOffs : 1, to = i == eNo ? eOffs - 1 : d->Length;
      if (to >= from && !DrawSelectedPlacedText(canvas, i, from, to, xs, ys)) {
        const bool unicode = item->IsUnicode();
        const Integer prefix =
            from < 2 ? 0 : PaintExtent(canvas, ShownText(item, lines.GetSubString(i, Items(), from - 1, 1), false), unicode);
        DrawTextPart(canvas, i, d->Left + prefix, xs, ys, lines.GetSubString(i, Items(), to - from + 1, from), true,
                     false, from);
      }
    }
    if (paraMarks) {
      DrawParaMark(canvas, i, styleNo, xs, ys);
      lastStyle = -1;
    }
  }
  // Drawn after all pieces, so that text painted later does not cover the marks; an image of the
  // content goes without them.
  if (!asImage) PaintWordPainters(canvas, first, last, xs, ys);
  // The checkpoint after the last item.
  if (!asImage && PendingCheckpoint && (options & rfoShowCheckpoints))
    style->DrawCheckpoint(canvas, -1, documentHeight_ - ys - GetBottomMargin(), 0,
                          control ? control->Width() : GetWidth(), this, -1, xs, PendingCheckpoint->RaiseEvent, control);
}

int TCustomRFFormattedData::GetOffsBeforeDrawItem(int drawIndex) const {
  return GetItem(drawItems_->GetItems(drawIndex)->ItemNo)->StyleNo >= 0 ? 1 : 0;
}

int TCustomRFFormattedData::GetOffsAfterDrawItem(int drawIndex) const {
  const TRFDrawLineInfo* d = drawItems_->GetItems(drawIndex);
  return GetItem(d->ItemNo)->StyleNo >= 0 ? d->Length + 1 : 1;
}

void TCustomRFFormattedData::DrawItemToItem(int drawIndex, int drawItemOffs, int& itemNo, int& itemOffs) const {
  if (drawIndex < 0 || drawIndex >= drawItems_->Count()) {
    // Numbers outside the list give -1 for both, so a missing selection is passed on as missing.
    itemNo = itemOffs = -1;
    return;
  }
  const TRFDrawLineInfo* d = drawItems_->GetItems(drawIndex);
  itemNo = d->ItemNo;
  // The third position in a piece that begins at character 11 of its item is item offset 11 + 3 -
  // 1 = 13.
  itemOffs = GetItem(itemNo)->StyleNo >= 0 ? d->Offs + drawItemOffs - 1 : drawItemOffs;
}

// A position at a wrap belongs to the upper line; one in a space dropped at the wrap goes to the next piece.
void TCustomRFFormattedData::ItemToDrawItem(int itemNo, int offs, int& drawIndex, int& drawItemOffs) const {
  drawIndex = -1;
  drawItemOffs = offs;
  if (itemNo < 0 || itemNo >= ItemCount()) return;
  int i = GetItem(itemNo)->DrawIndex;
  // The stored index is checked before use, since a partial change may have left it out of date.
  if (i < 0 || i >= drawItems_->Count() || drawItems_->GetItems(i)->ItemNo != itemNo) i = FindDrawItemOfItem(itemNo);
  if (i < 0) return;
  if (GetItem(itemNo)->StyleNo < 0) {
    drawIndex = i;
    return;
  }
  // The comparison is strict: for a first piece with Offs 1 and Length 10, offset 11 stays at the
  // end of the upper line and 12 is the first to move on.
  while (i + 1 < drawItems_->Count() && drawItems_->GetItems(i + 1)->ItemNo == itemNo &&
         offs > drawItems_->GetItems(i)->Offs + drawItems_->GetItems(i)->Length)
    ++i;
  const TRFDrawLineInfo* d = drawItems_->GetItems(i);
  drawIndex = i;
  drawItemOffs = offs - d->Offs + 1;
  if (drawItemOffs > d->Length + 1 && i + 1 < drawItems_->Count()) {
    drawIndex = i + 1;
    drawItemOffs = GetOffsBeforeDrawItem(i + 1);
  }
}

// Takes document coordinates. The strict search answers a piece only if the point lies in it, and
// -1 otherwise; the other always finds a piece when there is one, by going to the nearest line and
// side.
void TCustomRFFormattedData::FindDrawItemAtPos(Integer x, Integer y, bool strict, int& offs, int& drawIndex) {
  TRFDrawLines& lines = *drawItems_;
  drawIndex = -1;
  offs = 0;
  if (lines.Count() == 0) return;
  // The line by y: the last piece beginning at or above y, then its whole line.
  int found = 0;
  if (y >= lines.GetItems(0)->Top + lines.GetItems(0)->Height) {
    int lo = 1, hi = lines.Count() - 1;
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      if (lines.GetItems(mid)->LineBoxTop() <= y) {
        found = mid;
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
  }
  int first = found;
  while (first > 0 && !lines.GetItems(first)->FromNewLine) --first;
  auto lineEnd = [&](int start) {
    int e = start;
    while (e + 1 < lines.Count() && !lines.GetItems(e + 1)->FromNewLine) ++e;
    return e;
  };
  int last = lineEnd(first);
  // Pieces of one line may start at different heights, so the lines after the one found are tried
  // as long as one of their pieces begins at or above y.
  for (bool next = true; next && last + 1 < lines.Count();) {
    next = false;
    for (int i = last + 1; i <= lineEnd(last + 1); ++i)
      if (lines.GetItems(i)->LineBoxTop() <= y) next = true;
    if (next) {
      first = last + 1;
      last = lineEnd(first);
    }
  }
  for (int i = first; i <= last; ++i) {
    const TRFDrawLineInfo* d = lines.GetItems(i);
    if (strict) {
      if (d->Left <= x && x < d->Left + d->Width && d->LineBoxTop() <= y && y <= d->Top + d->Height) drawIndex = i;
    } else if (d->Left <= x && (drawIndex < 0 || d->Left >= lines.GetItems(drawIndex)->Left)) {
      drawIndex = i;
    }
  }
  if (drawIndex < 0 && !strict) drawIndex = first;
  if (drawIndex < 0) return;
  const TRFDrawLineInfo* d = lines.GetItems(drawIndex);
  TCustomRFItemInfo* item = GetItem(d->ItemNo);
  // A marker is no place for the caret: the text after it begins.
  if (!strict && item->StyleNo == rfsListMarker && drawIndex + 1 < lines.Count()) {
    ++drawIndex;
    offs = GetOffsBeforeDrawItem(drawIndex);
    return;
  }
  const TRFBiDiMode bidi = ParaBiDiModeOf(d->ItemNo);
  const bool rtl = bidi == rfbdRightToLeft;
  if (item->StyleNo < 0) {  // before in the left half, after in the right; mirrored right to left
    // With left-to-right text the left half answers 0 and the right half 1; comparing with rtl
    // swaps the two.
    offs = (x - d->Left < d->Width / 2) == rtl ? 1 : 0;
    return;
  }
  if (d->Length == 0) {
    offs = 1;
    return;
  }
  const Integer x0 = d->Left + d->SpaceBefore;
  int best = 0;
  // The caret positions of the placed text: the nearest, the earlier on a tie.
  if (std::vector<int> positions; GetPieceCaretPositions(drawIndex, positions)) {
    for (int i = 1; i <= d->Length; ++i)
      if (std::abs(x - (x0 + positions[i])) < std::abs(x - (x0 + positions[best]))) best = i;
    offs = best + 1;
    return;
  }
  TCanvas* canvas = GetFormatCanvas();
  GetRFStyle()->ApplyStyle(canvas, GetActualStyle(item), bidi, GetDocumentFlags() & dfUseStylePPI, 0, false);
  // The nearest caret position; on a tie the later one only when x is at or right of it (left of it in a
  // right-to-left paragraph).
  Integer bestDistance = std::abs(x - d->Left);
  // Each position is measured as a whole prefix rather than by adding up single characters, since
  // widths of characters in a run need not add up to that of the run.
  for (int i = 1; i <= d->Length; ++i) {
    const Integer at =
        x0 + TextExtent(canvas, ShownText(item, lines.GetSubString(drawIndex, Items(), i, 1), false), item->IsUnicode());
    const Integer distance = std::abs(x - at);
    if (distance < bestDistance || (distance == bestDistance && (rtl ? x < at : x >= at))) {
      best = i;
      bestDistance = distance;
    }
  }
  offs = best + 1;
}

TRFBiDiMode TCustomRFFormattedData::GetItemBiDiMode(int itemNo) {
  // The text style's direction comes before the paragraph's; a non-text item has just the
  // paragraph's.
  TCustomRFItemInfo* item = GetItem(itemNo);
  if (item->StyleNo >= 0)
    if (const TRFBiDiMode mode = GetRFStyle()->TextStyles()->GetItem(GetActualStyle(item))->BiDiMode;
        mode != rfbdUnspecified)
      return mode;
  return ParaBiDiModeOf(itemNo);
}

bool TCustomRFFormattedData::GetPieceCaretPositions(int drawIndex, std::vector<int>& positions) {
  const TRFDrawLineInfo* d = drawItems_->GetItems(drawIndex);
  TCustomRFItemInfo* item = GetItem(d->ItemNo);
  // False sends the callers to measuring prefixes, which is enough for text without a direction.
  // Otherwise the Length + 1 positions count from the text's start, behind the justification
  // space, and the format canvas keeps the item's style.
  if (item->StyleNo < 0 || d->Length == 0 || GetItemBiDiMode(d->ItemNo) == rfbdUnspecified) return false;
  TCanvas* canvas = GetFormatCanvas();
  GetRFStyle()->ApplyStyle(canvas, GetActualStyle(item), ParaBiDiModeOf(d->ItemNo),
                           GetDocumentFlags() & dfUseStylePPI, 0, false);
  positions.assign(static_cast<std::size_t>(d->Length) + 1, 0);
  return RFGetCaretPositions(canvas, ShownText(item, drawItems_->GetString(drawIndex, Items()), false),
                             positions.data(), d->Width - d->SpaceBefore, item->ItemFlags);
}

}  // namespace qz

namespace qz {

// Compared as single bytes; IsDelimiter looks up ANSI bytes and Unicode characters up to 255 in
// it.
const char RFDefaultDelimiters[] = " .;,:(){}\"/\\<>!?[]\x91\x92\x93\x94-+*=\xA0\x84";

// Events and settings of the owner.

TCustomRFFormattedData* TCustomRFFormattedData::Outer() {
  auto* outer = dynamic_cast<TCustomRFFormattedData*>(GetOutermostDocument());
  // Null in the outermost document, so the forwarding methods below end there with a neutral
  // answer instead of calling themselves.
  return outer && outer != this ? outer : nullptr;
}

bool TCustomRFFormattedData::IsJumpAssigned() { return Outer() && Outer()->IsJumpAssigned(); }
void TCustomRFFormattedData::DoJump(int id) {
  if (Outer()) Outer()->DoJump(id);
}
void TCustomRFFormattedData::DoRFMouseMove(int id) {
  if (Outer()) Outer()->DoRFMouseMove(id);
}
bool TCustomRFFormattedData::IsRFDblClickAssigned() { return Outer() && Outer()->IsRFDblClickAssigned(); }
void TCustomRFFormattedData::DoRFDblClick(const AnsiString& word, Integer styleNo) {
  if (Outer()) Outer()->DoRFDblClick(word, styleNo);
}
void TCustomRFFormattedData::LiveSpellingCheckCurrent() {
  if (!(GetDocumentFlags() & dfMainData) && Outer()) Outer()->LiveSpellingCheckCurrent();
}
bool TCustomRFFormattedData::IsRFRightClickAssigned() { return Outer() && Outer()->IsRFRightClickAssigned(); }
void TCustomRFFormattedData::DoRFRightClick(const AnsiString& word, Integer styleNo, Integer x, Integer y) {
  if (Outer()) Outer()->DoRFRightClick(word, styleNo, x, y);
}
bool TCustomRFFormattedData::IsRFMouseDownAssigned() { return Outer() && Outer()->IsRFMouseDownAssigned(); }
bool TCustomRFFormattedData::IsRFMouseUpAssigned() { return Outer() && Outer()->IsRFMouseUpAssigned(); }
void TCustomRFFormattedData::DoRFMouseDown(TMouseButton button, TShiftState shift, int itemNo, Integer x, Integer y) {
  if (Outer()) Outer()->DoRFMouseDown(button, shift, itemNo, x, y);
}
void TCustomRFFormattedData::DoRFMouseUp(TMouseButton button, TShiftState shift, int itemNo, Integer x, Integer y) {
  if (Outer()) Outer()->DoRFMouseUp(button, shift, itemNo, x, y);
}
void TCustomRFFormattedData::DoSelect() {
  if (Outer()) Outer()->DoSelect();
}
bool TCustomRFFormattedData::IsCheckpointVisibleAssigned() {
  return Outer() && Outer()->IsCheckpointVisibleAssigned();
}
void TCustomRFFormattedData::DoCheckpointVisible(TRFCPInfo* checkpoint) {
  if (Outer()) Outer()->DoCheckpointVisible(checkpoint);
}
int TCustomRFFormattedData::GetCPEventKind() { return Outer() ? Outer()->GetCPEventKind() : 0; }
bool TCustomRFFormattedData::IsCopyAssigned() { return Outer() && Outer()->IsCopyAssigned(); }
void TCustomRFFormattedData::DoCopy() {
  if (Outer()) Outer()->DoCopy();
}
TCursor TCustomRFFormattedData::GetNormalCursor() { return Outer() ? Outer()->GetNormalCursor() : crIBeam; }
void TCustomRFFormattedData::SetCursor(TCursor cursor) {
  if (TWinControl* control = GetParentControl()) control->SetCursor(cursor);
}
void TCustomRFFormattedData::SetItemHint(const AnsiString& hint) {
  if (Outer()) Outer()->SetItemHint(hint);
}
bool TCustomRFFormattedData::IsDragAllowed() { return Outer() && Outer()->IsDragAllowed(); }
void TCustomRFFormattedData::SetClickCoords(Integer x, Integer y) {
  if (Outer()) Outer()->SetClickCoords(x, y);
}
bool TCustomRFFormattedData::CanStartDragging(Integer x, Integer y) {
  return Outer() && Outer()->CanStartDragging(x, y);
}
AnsiString TCustomRFFormattedData::GetDelimiters() {
  // Asks the root document, not the outermost one, so a chain ends at the document that has the
  // settings.
  auto* root = dynamic_cast<TCustomRFFormattedData*>(GetRootDocument());
  return root && root != this ? root->GetDelimiters() : AnsiString(RFDefaultDelimiters);
}

void TCustomRFFormattedData::Invalidate() {
  if (TWinControl* control = GetParentControl()) control->Invalidate();
}

void TCustomRFFormattedData::Refresh() {
  if (TWinControl* control = GetParentControl()) control->Refresh();
}

void TCustomRFFormattedData::InvalidateRect(const TRect& rect) {
  TWinControl* control = GetParentControl();
  // Without a window there is nothing to repaint yet. The rectangle is in client coordinates, and
  // the background is not erased, which avoids flicker.
  if (!control || !control->HandleAllocated()) return;
  const RECT r{rect.left, rect.top, rect.right, rect.bottom};
  ::qz::InvalidateRect(control->Handle(), &r, FALSE);
}

void TCustomRFFormattedData::InvalidateDrawItem(int drawIndex, Integer margin) {
  // A nested document's offsets already count its place in the outermost one.
  const TRFDrawLineInfo* d = drawItems_->GetItems(drawIndex);
  const Integer left = d->Left - GetHOffs(), top = d->Top - GetVOffs();
  InvalidateRect(TRect{left - margin, top - margin, left + d->Width + margin, top + d->Height + margin});
}

// Selection.

void TCustomRFFormattedData::GetItemSelectionBounds(int& startItemNo, int& startOffs, int& endItemNo,
                                                    int& endOffs) const {
  // The ends come in the order in which they were selected, not in document order, and as -1 when
  // there is no selection.
  DrawItemToItem(FSelStartNo, FSelStartOffs, startItemNo, startOffs);
  DrawItemToItem(FSelEndNo, FSelEndOffs, endItemNo, endOffs);
}

void TCustomRFFormattedData::StoreSelBounds(int startItemNo, int startOffs, int endItemNo, int endOffs) {
  ItemToDrawItem(startItemNo, startOffs, FSelStartNo, FSelStartOffs);
  ItemToDrawItem(endItemNo, endOffs, FSelEndNo, FSelEndOffs);
  // Both ends must have a draw item; if one has none, the whole selection goes, as the other
  // methods test just one of them.
  if (FSelStartNo < 0 || FSelEndNo < 0) FSelStartNo = FSelEndNo = -1;
}

bool TCustomRFFormattedData::SelectionExists(bool allowReset) {
  // While a cell is edited in place its own document holds the selection, so the question goes
  // there.
  if (TCustomRFFormattedData* inner = InplaceEditingData()) return inner->SelectionExists(allowReset);
  if (State[dsMakingSelection]) allowReset = false;
  if (FSelStartNo < 0 || FSelEndNo < 0) return false;
  if (FSelStartNo == FSelEndNo && FSelStartOffs == FSelEndOffs) {
    // An empty selection is dropped on request, but not while the mouse is selecting, when it
    // still marks the place where the drag began.
    if (allowReset) DeselectKeeping(partialSelectedItem_, false);
    return false;
  }
  return true;
}

void TCustomRFFormattedData::GetSelAnchor(int& drawIndex, int& offs) {
  // Called for its side effect: an empty selection may be dropped first, and then the answer is
  // -1.
  SelectionExists(true);
  drawIndex = FSelStartNo;
  offs = FSelStartOffs;
}

bool TCustomRFFormattedData::IsPosInSelection(int drawIndex, int offs, bool inclusive) {
  if (FSelStartNo < 0 || FSelEndNo < 0 || (FSelStartNo == FSelEndNo && FSelStartOffs == FSelEndOffs)) return false;
  int sNo, sOffs, eNo, eOffs;
  GetDrawItemSelectionBounds(sNo, sOffs, eNo, eOffs);
  // Exclusive comparison leaves out both ends, so a click exactly at the edge of the selection
  // starts a new one instead of a drag; the mouse cursor is chosen with the edges included.
  auto before = [&](int aNo, int aOffs, int bNo, int bOffs) {  // a before b (or at b when inclusive)
    return aNo < bNo || (aNo == bNo && (inclusive ? aOffs <= bOffs : aOffs < bOffs));
  };
  return before(sNo, sOffs, drawIndex, offs) && before(drawIndex, offs, eNo, eOffs);
}

TCustomRFFormattedData* TCustomRFFormattedData::InplaceEditedData() {
  return dynamic_cast<TCustomRFFormattedData*>(GetInplaceEditedData());
}

TCustomRFFormattedData* TCustomRFFormattedData::InplaceEditingData() {
  return dynamic_cast<TCustomRFFormattedData*>(InplaceEditingDocument());
}

void TCustomRFFormattedData::ReleaseInplaceEditedData(const TCustomRFItemInfo* except) {
  TCustomRFFormattedData* inner = InplaceEditedData();
  // Ends editing in a cell unless it belongs to the excepted item.
  if (inner && GetInplaceEditedItem() != except) ReleaseInplaceEditedCell(inner);
}

void TCustomRFFormattedData::AssignPartialSelectedItem(TCustomRFItemInfo* item) {
  if (item == partialSelectedItem_) return;
  UnassignPartialSelectedItem(nullptr);
  DeselectKeeping(item, false);  // the item's own cell edited in place stays (its text selection may be under way)
  partialSelectedItem_ = item;
  DoSelect();
}

void TCustomRFFormattedData::UnassignPartialSelectedItem(const TCustomRFItemInfo* except) {
  TCustomRFItemInfo* item = partialSelectedItem_;
  if (!item || item == except) return;
  // Cleared before the item is told, so that a call back into this document finds no partly
  // selected item any more.
  partialSelectedItem_ = nullptr;
  item->ClearPartialSelection();
}

void TCustomRFFormattedData::DeselectKeeping(const TCustomRFItemInfo* item, bool makeEvent) {
  // Deselect has just one parameter, so the item to keep is passed in a field; the guard clears it
  // when the call ends, also by an exception.
  deselectKeeps_ = item;
  struct TKeep {
    const TCustomRFItemInfo*& Keeps;
    ~TKeep() { Keeps = nullptr; }
  } keep{deselectKeeps_};
  Deselect(makeEvent);
}

void TCustomRFFormattedData::Deselect(bool makeEvent) {
  // Giving up the focus can lead back here, and the flag ends such a call. The cell editor and the
  // item's own selection are released before the flag is set.
  if (State[dsDeselecting]) return;
  ReleaseInplaceEditedData(deselectKeeps_);
  UnassignPartialSelectedItem(deselectKeeps_);
  State[dsDeselecting] = true;
  State[dsMakingSelection] = false;
  State[dsLineSelection] = false;
  FSelStartNo = FSelEndNo = -1;
  FSelStartOffs = FSelEndOffs = 0;
  ClearFocus();
  focusedItemNo_ = -1;
  State[dsDeselecting] = false;
  if (makeEvent) DoSelect();
}

void TCustomRFFormattedData::SelectAll() {
  const int count = drawItems_->Count();
  if (count == 0) return;
  LiveSpellingCheckCurrent();
  ReleaseInplaceEditedData(nullptr);
  UnassignPartialSelectedItem(nullptr);
  // Runs from before the first piece to after the last, so the moving end is at the document's
  // end.
  FSelStartNo = 0;
  FSelStartOffs = GetOffsBeforeDrawItem(0);
  FSelEndNo = count - 1;
  FSelEndOffs = GetOffsAfterDrawItem(count - 1);
  AfterSelectionChange(false);
  DoSelect();
}

void TCustomRFFormattedData::NormalizeSelectionOffsets() {
  if (FSelStartNo < 0) return;
  // Brings the offsets into the range of their pieces: 1 to length + 1 for text, 0 to 1 otherwise.
  // Both ends must have a draw item, as StoreSelBounds makes sure of.
  FSelStartOffs = std::clamp(FSelStartOffs, GetOffsBeforeDrawItem(FSelStartNo), GetOffsAfterDrawItem(FSelStartNo));
  FSelEndOffs = std::clamp(FSelEndOffs, GetOffsBeforeDrawItem(FSelEndNo), GetOffsAfterDrawItem(FSelEndNo));
}

// An end on a list marker moves to the text after it.
void TCustomRFFormattedData::SetSelectionBounds(int fromItemNo, int fromOffs, int toItemNo, int toOffs) {
  auto offMarker = [&](int& itemNo, int& offs) {
    if (itemNo >= 0 && itemNo + 1 < ItemCount() && GetItem(itemNo)->StyleNo == rfsListMarker) {
      ++itemNo;
      offs = GetItem(itemNo)->StyleNo >= 0 ? 1 : 0;
    }
  };
  LiveSpellingCheckCurrent();
  ReleaseInplaceEditedData(nullptr);
  UnassignPartialSelectedItem(nullptr);
  offMarker(fromItemNo, fromOffs);
  offMarker(toItemNo, toOffs);
  StoreSelBounds(fromItemNo, fromOffs, toItemNo, toOffs);
  NormalizeSelectionOffsets();
  AfterSelectionChange(true);
  DoSelect();
}

void TCustomRFFormattedData::SelectItemRange(int itemNo, int offs, int length, bool caretAtStart) {
  LiveSpellingCheckCurrent();
  UnassignPartialSelectedItem(nullptr);
  // The second position is the moving end, where the caret stands, so selecting backwards leaves
  // it at the start of the range.
  if (caretAtStart) StoreSelBounds(itemNo, offs + length, itemNo, offs);
  else StoreSelBounds(itemNo, offs, itemNo, offs + length);
  if (FSelStartNo >= 0) {
    const TRFDrawLineInfo* d = drawItems_->GetItems(FSelStartNo);
    ShowRectangle(d->Left, d->Top, d->Height, d->Width);
  }
  Invalidate();
  AfterSelectionChange(true);
  DoSelect();
}

void TCustomRFFormattedData::ExpandSelectionToLines(bool startOnly) {
  if (FSelStartNo < 0) return;
  // At the first click the selection is reduced to its start and then grown to that one line.
  if (startOnly) {
    FSelEndNo = FSelStartNo;
    FSelEndOffs = FSelStartOffs;
  }
  const TRFDrawLines& d = *drawItems_;
  auto lineStart = [&](int i) {
    while (i > 0 && !d.GetItems(i)->FromNewLine) --i;
    return i;
  };
  auto lineEnd = [&](int i) {
    while (i + 1 < d.Count() && !d.GetItems(i + 1)->FromNewLine) ++i;
    return i;
  };
  const bool forward = startOnly || FSelEndNo > FSelStartNo || (FSelEndNo == FSelStartNo && FSelEndOffs >= FSelStartOffs);
  // References to the fields themselves, so that each end grows outwards and the direction of the
  // selection stays as it was.
  int& upperNo = forward ? FSelStartNo : FSelEndNo;
  int& upperOffs = forward ? FSelStartOffs : FSelEndOffs;
  int& lowerNo = forward ? FSelEndNo : FSelStartNo;
  int& lowerOffs = forward ? FSelEndOffs : FSelStartOffs;
  upperNo = lineStart(upperNo);
  upperOffs = GetOffsBeforeDrawItem(upperNo);
  lowerNo = lineEnd(lowerNo);
  lowerOffs = GetOffsAfterDrawItem(lowerNo);
}

bool TCustomRFFormattedData::ExpandSelectionToParagraphs(bool onlyWhenMultiPara) {
  if (!SelectionExists(false)) return false;
  int sNo, sOffs, eNo, eOffs;
  GetDrawItemSelectionBounds(sNo, sOffs, eNo, eOffs);
  auto paraStart = [&](int i) {
    return i == 0 || (drawItems_->GetItems(i)->FromNewLine && GetItem(drawItems_->GetItems(i)->ItemNo)->StartsParagraph() &&
                      drawItems_->GetItems(i - 1)->ItemNo != drawItems_->GetItems(i)->ItemNo);
  };
  // Stops when no paragraph begins behind the selection's first piece up to its last, so a
  // selection within one paragraph stays exact to the character.
  if (onlyWhenMultiPara) {
    bool multi = false;
    for (int i = sNo + 1; i <= eNo && !multi; ++i) multi = paraStart(i);
    if (!multi) return false;
  }
  while (sNo > 0 && !paraStart(sNo)) --sNo;
  while (eNo + 1 < drawItems_->Count() && !paraStart(eNo + 1)) ++eNo;
  // The growing was done in document order; the result goes back into the fields in the direction
  // the user selected.
  const bool forward = FSelStartNo < FSelEndNo || (FSelStartNo == FSelEndNo && FSelStartOffs <= FSelEndOffs);
  const int startOffs = GetOffsBeforeDrawItem(sNo), endOffs = GetOffsAfterDrawItem(eNo);
  if (forward) {
    FSelStartNo = sNo, FSelStartOffs = startOffs, FSelEndNo = eNo, FSelEndOffs = endOffs;
  } else {
    FSelStartNo = eNo, FSelStartOffs = endOffs, FSelEndNo = sNo, FSelEndOffs = startOffs;
  }
  return true;
}

bool TCustomRFFormattedData::IsDelimiter(const TCustomRFItemInfo* item, int index) {
  const AnsiString delimiters = GetDelimiters();
  char16_t c;
  if (item->IsUnicode()) {
    c = reinterpret_cast<const char16_t*>(item->ItemText.data())[index - 1];
    // The delimiters are single bytes, so a character above 255 cannot be among them and counts as
    // part of a word.
    if (c > 255) return false;
  } else {
    c = static_cast<unsigned char>(item->ItemText[index - 1]);
  }
  return delimiters.find(static_cast<char>(c)) != AnsiString::npos;
}

bool TCustomRFFormattedData::IsInWord(int drawIndex, int offs) {
  const TRFDrawLineInfo* d = drawItems_->GetItems(drawIndex);
  const TCustomRFItemInfo* item = GetItem(d->ItemNo);
  // The edges of the piece do not count as inside a word, as the word may go on in another piece.
  if (item->StyleNo < 0 || offs <= 1 || offs >= d->Length + 1) return false;
  const int at = d->Offs + offs - 1;  // in the item text, 1-based
  // Both neighbours must belong to a word: in "foo bar" offset 2 is inside, while offset 4 stands
  // before the space and is not.
  return !IsDelimiter(item, at - 1) && !IsDelimiter(item, at);
}

void TCustomRFFormattedData::GetWordBounds(int drawIndex, int offs, int& wordStart, int& wordEnd) {
  const TRFDrawLineInfo* d = drawItems_->GetItems(drawIndex);
  const TCustomRFItemInfo* item = GetItem(d->ItemNo);
  // Answers caret positions within this piece: for offset 2 in "foo bar" they are 1 and 4. A word
  // that goes on in the next piece is cut at the piece's edge.
  wordStart = wordEnd = offs;
  while (wordStart > 1 && !IsDelimiter(item, d->Offs + wordStart - 2)) --wordStart;
  while (wordEnd <= d->Length && !IsDelimiter(item, d->Offs + wordEnd - 1)) ++wordEnd;
}

// Looks strictly under the point and follows it into nested documents; wordData receives the
// innermost one, to which itemNo and offs belong. The answer is true with an empty word when the
// point is on a delimiter, and a non-text item gives its name text.
bool TCustomRFFormattedData::GetWordAt(Integer x, Integer y, bool clientCoords, AnsiString& word, int& itemNo,
                                       int& offs, Integer& styleNo, TCustomRFFormattedData** wordData) {
  word.clear();
  itemNo = -1;
  styleNo = 0;
  if (wordData) *wordData = this;
  // The conversion happens in the first call only; the call for a nested document passes
  // coordinates that SubDocAt has already moved.
  if (clientCoords) {
    Integer x0, y0;
    GetOrigin(x0, y0);
    x = DocX(x) - x0;
    y = DocY(y) - y0;
  }
  int drawIndex, drawOffs;
  FindDrawItemAtPos(x, y, true, drawOffs, drawIndex);
  if (drawIndex < 0) return false;
  DrawItemToItem(drawIndex, drawOffs, itemNo, offs);
  TCustomRFItemInfo* item = GetItem(itemNo);
  if (TCustomRFFormattedData* sub = SubDocAt(drawIndex, x, y))
    return sub->GetWordAt(x, y, false, word, itemNo, offs, styleNo, wordData);
  styleNo = item->StyleNo;
  if (item->StyleNo < 0) {
    word = item->ItemText;
    return true;
  }
  const int length = RFItemTextLength(item->ItemText, item->ItemFlags);
  if (offs > length || IsDelimiter(item, offs)) return true;
  int start = offs, end = offs;
  while (start > 1 && !IsDelimiter(item, start - 1)) --start;
  while (end < length && !IsDelimiter(item, end + 1)) ++end;
  word = RFCopyItemText(item->ItemText, start, end - start + 1, item->ItemFlags);
  return true;
}

// Extends the selection to the mouse and tells whether it changed. Within the start word it works
// by characters; once the mouse leaves that word, the start snaps to the word's edge and the end
// to whole words. Moving back into a word already taken switches that end to single characters
// again, so that a part of it can be chosen.
bool TCustomRFFormattedData::AdjustSelectionByMouse(Integer x, Integer y) {
  const int oldSNo = FSelStartNo, oldSOffs = FSelStartOffs, oldENo = FSelEndNo, oldEOffs = FSelEndOffs;
  int pNo, pOffs;
  FindDrawItemAtPos(DocX(x), DocY(y), false, pOffs, pNo);
  if (pNo < 0) return false;
  if (TRFSelectingInfo* si = selectingInfo_.get()) {
    if (si->SWordState == 3) {
      si->DrawItemENo = pNo;
      si->DrawItemEOffs = pOffs;
      // The expansion below overwrites both ends, so each move starts again from the place of the
      // click.
      FSelStartNo = si->DrawItemSNo;
      FSelStartOffs = si->DrawItemSOffs;
      FSelEndNo = pNo;
      FSelEndOffs = pOffs;
      ExpandSelectionToParagraphs(true);
    } else {
      bool extend = si->SWordState == 2;
      if (si->SWordState == 0) {
        if (si->BeforeSWord(pNo, pOffs) || si->AfterSWord(pNo, pOffs)) {
          si->SWordState = 1;
          FSelStartNo = si->DrawItemSNo;
          // The start moves to the edge away from the mouse, so that the word in which the drag
          // began is selected whole in either direction.
          FSelStartOffs = si->BeforeSWord(pNo, pOffs) ? si->DrawItemSWordOffs2 : si->DrawItemSWordOffs1;
          extend = true;
        }
      } else if (si->SWordState == 1) {
        if (si->IsInSWord(pNo, pOffs)) {
          // Back in the start word: the start returns to the exact place of the click, and state 2
          // keeps it from snapping again.
          si->SWordState = 2;
          FSelStartNo = si->DrawItemSNo;
          FSelStartOffs = si->DrawItemSOffs;
        } else {
          extend = true;
        }
      }
      if (extend && IsInWord(pNo, pOffs)) {
        int w1, w2;
        GetWordBounds(pNo, pOffs, w1, w2);
        bool stays = false;
        if (si->DrawItemENo == pNo && si->IsEWord(w1, w2)) {
          if (si->EWordState == 2) {
            stays = true;
          } else if (si->AreWordsChanged(pNo, pOffs)) {
            // The mouse turned back inside the last word, so from now on the end follows it
            // exactly until it enters another word.
            si->EWordState = 2;
            stays = true;
          } else {
            si->DrawItemEOffs = pOffs;
          }
        } else {
          si->EWordState = 0;
          si->DrawItemENo = pNo;
          si->DrawItemEWordOffs1 = w1;
          si->DrawItemEWordOffs2 = w2;
          si->DrawItemEOffs = pOffs;
        }
        if (!stays) {
          // The end goes to the far edge of its word, seen from the start word.
          if (si->BeforeSWord(pNo, pOffs)) pOffs = w1;
          else if (si->AfterSWord(pNo, pOffs)) pOffs = w2;
        }
      } else if (extend) {
        // Outside a word there is no end word to return to; the next word entered counts as new.
        si->DrawItemEWordOffs1 = si->DrawItemEWordOffs2 = -1;
      }
      FSelEndNo = pNo;
      FSelEndOffs = pOffs;
    }
  } else {
    FSelEndNo = pNo;
    FSelEndOffs = pOffs;
  }
  return oldSNo != FSelStartNo || oldSOffs != FSelStartOffs || oldENo != FSelEndNo || oldEOffs != FSelEndOffs;
}

bool TCustomRFFormattedData::AdjustLineSelectionByMouse(Integer x, Integer y) {
  const int oldSNo = FSelStartNo, oldSOffs = FSelStartOffs, oldENo = FSelEndNo, oldEOffs = FSelEndOffs;
  int pNo, pOffs;
  FindDrawItemAtPos(DocX(x), DocY(y), false, pOffs, pNo);
  if (pNo < 0) return false;
  FSelEndNo = pNo;
  FSelEndOffs = pOffs;
  // Grows both ends to whole lines; the start has been on a line edge since the click, so it stays
  // in place when the drag goes on in the same direction.
  ExpandSelectionToLines(false);
  if (GetRFStyle()->SelectionMode == rfsmParagraph) ExpandSelectionToParagraphs(true);
  return oldSNo != FSelStartNo || oldSOffs != FSelStartOffs || oldENo != FSelEndNo || oldEOffs != FSelEndOffs;
}

// Mouse.

int TCustomRFFormattedData::GetDrawItemAt(Integer x, Integer y) {
  const TRFDrawLines& d = *drawItems_;
  auto holds = [&](int i) {
    const TRFDrawLineInfo* p = d.GetItems(i);
    return p->Left <= x && x < p->Left + p->Width && p->LineBoxTop() <= y && y < p->Top + p->Height;
  };
  if (d.Count() == 0) return -1;
  if (holds(0)) return 0;
  int lo = 0, hi = d.Count() - 1;
  while (lo < hi) {
    // Rounding up lets lo = mid make progress when just two candidates are left.
    const int mid = (lo + hi + 1) / 2;
    if (d.GetItems(mid)->LineBoxTop() <= y) lo = mid;
    else hi = mid - 1;
  }
  // A tall piece earlier in the list may still reach down to y, so the scan starts before the
  // piece found.
  int from = lo;
  while (from > 0 && d.GetItems(from - 1)->Top + d.GetItems(from - 1)->Height > d.GetItems(lo)->LineBoxTop()) --from;
  for (int i = from; i < d.Count() && d.GetItems(i)->LineBoxTop() <= y; ++i)
    if (holds(i)) return i;
  return -1;
}

void TCustomRFFormattedData::UpdateMouseDrawItem(Integer x, Integer y) {
  // While an item holds the mouse, the draw item under it stays fixed even if the pointer leaves
  // it.
  if (lastMouseItem_) return;
  const Integer dx = DocX(x), dy = DocY(y);
  if (mouseDrawItemNo_ >= 0 && mouseDrawItemNo_ < drawItems_->Count()) {
    const TRFDrawLineInfo* p = drawItems_->GetItems(mouseDrawItemNo_);
    if (p->Left <= dx && dx < p->Left + p->Width && p->LineBoxTop() <= dy && dy < p->Top + p->Height) return;
  }
  mouseDrawItemNo_ = GetDrawItemAt(dx, dy);
}

// Takes client coordinates. Pressing and releasing count the right and bottom edges as inside;
// hovering does not.
TRFJumpInfo* TCustomRFFormattedData::JumpAt(Integer x, Integer y, bool edgesIncluded) {
  const Integer dx = DocX(x), dy = DocY(y);
  for (int i = 0; i < jumps_.Count(); ++i) {
    auto* j = static_cast<TRFJumpInfo*>(jumps_.Get(i));
    const bool inside = edgesIncluded ? j->Left <= dx && dx <= j->Left + j->Width && j->Top <= dy && dy <= j->Top + j->Height
                                      : j->Left <= dx && dx < j->Left + j->Width && j->Top <= dy && dy < j->Top + j->Height;
    if (inside) return j;
  }
  return nullptr;
}

void TCustomRFFormattedData::ClampMouse(Integer& x, Integer& y) {
  if (GetDocumentFlags() & dfNoMouseClamp) return;
  x = std::clamp<Integer>(x, 0, std::max<Integer>(GetWidth(), 0));
  y = std::clamp<Integer>(y, 0, std::max<Integer>(GetHeight(), 0));
}

void TCustomRFFormattedData::CollapseSelectionAt(Integer x, Integer y) {
  int pNo, pOffs;
  FindDrawItemAtPos(DocX(x), DocY(y), false, pOffs, pNo);
  FSelStartNo = FSelEndNo = pNo;
  FSelStartOffs = FSelEndOffs = pOffs;
  AfterSelectionChange(true);
  Refresh();
  DoSelect();
}

// Works through the click in a fixed order: editors and partial selections elsewhere are closed,
// the event and the pressed link are recorded, and only then a drag or a new selection begins. The
// selection itself is completed by MouseMove and MouseUp.
void TCustomRFFormattedData::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  LiveSpellingCheckCurrent();
  UpdateMouseDrawItem(x, y);
  clickedDrawItemNo_ = mouseDrawItemNo_;
  const int itemNo = mouseDrawItemNo_ >= 0 ? drawItems_->GetItems(mouseDrawItemNo_)->ItemNo : -1;
  // only the item under the mouse keeps its cell edited in place and its own selection
  ReleaseInplaceEditedData(itemNo >= 0 ? GetItem(itemNo) : nullptr);
  UnassignPartialSelectedItem(itemNo >= 0 ? GetItem(itemNo) : nullptr);
  if (TWinControl* control = GetParentControl(); control && !shift.Contains(ssDouble) && control->CanFocus())
    control->SetFocus();
  if (IsRFMouseDownAssigned()) DoRFMouseDown(button, shift, itemNo, x, y);
  if (button == mbLeft) {
    TRFJumpInfo* jump = JumpAt(x, y, true);
    // MouseUp follows the link only if the button is released over the same one.
    pressedJumpID_ = jump ? jump->ID : -1;
  }
  if (lastMouseItem_) {  // the item holding the mouse selects, not the document
    if (mouseDrawItemNo_ >= 0) {
      FSelStartNo = FSelEndNo = mouseDrawItemNo_;
      FSelStartOffs = FSelEndOffs = 1;
    }
    AfterSelectionChange(true);
    return;
  }
  TCustomRFData* outermost = GetOutermostDocument();
  // The second click of a double click must not replace the word that DblClick has just selected.
  if (button != mbLeft || State[dsDblClickSelected] || outermost->State[dsDragPending]) return;
  const TRFOptions options = GetOptions();
  if ((options & rfoSingleClick) && IsRFDblClickAssigned()) {
    AnsiString word;
    int wordItemNo, offs;
    Integer styleNo;
    if (GetWordAt(x, y, true, word, wordItemNo, offs, styleNo)) DoRFDblClick(word, styleNo);
  }
  if (!(options & rfoAllowSelection) || !shift.Contains(ssLeft)) return;
  State[dsLineSelection] = false;
  int anchorNo, anchorOffs;
  GetSelAnchor(anchorNo, anchorOffs);
  int pNo, pOffs, strictNo, strictOffs;
  FindDrawItemAtPos(DocX(x), DocY(y), false, pOffs, pNo);
  FindDrawItemAtPos(DocX(x), DocY(y), true, strictOffs, strictNo);
  // A press inside the selection may begin a drag, so the selection is kept for now. MouseMove
  // starts the drag when the pointer has moved, and MouseUp sets the caret there if it has not.
  if (pNo >= 0 && strictNo >= 0 && IsPosInSelection(pNo, pOffs, false) && !shift.Contains(ssShift) &&
      DocX(x) > GetLeftMargin() && IsDragAllowed()) {
    outermost->State[dsDragPending] = true;
    SetClickCoords(x, y);
    return;
  }
  FSelEndNo = pNo;
  FSelEndOffs = pOffs;
  // With Shift the old start is kept and just the end moves; without one there is nothing to
  // extend.
  if (!shift.Contains(ssShift) || anchorNo < 0) {
    FSelStartNo = pNo;
    FSelStartOffs = pOffs;
  }
  selectingInfo_.reset();
  State[dsMakingSelection] = pNo >= 0;
  if (pNo >= 0) {
    TRFStyle* style = GetRFStyle();
    // A press in the left margin selects whole lines, starting with the one beside the pointer.
    if (style->LineSelectCursor != -1 && GetBiDiMode() != rfbdRightToLeft && DocX(x) < GetLeftMargin() &&
        !shift.Contains(ssShift)) {
      State[dsLineSelection] = true;
      ExpandSelectionToLines(true);
    } else if (style->SelectionMode != rfsmChar) {
      selectingInfo_ = std::make_unique<TRFSelectingInfo>();
      TRFSelectingInfo* si = selectingInfo_.get();
      si->DrawItemSNo = FSelStartNo;
      si->DrawItemSOffs = FSelStartOffs;
      if (style->SelectionMode == rfsmParagraph) {
        si->InitE(3);
        if (shift.Contains(ssShift)) AdjustSelectionByMouse(x, y);
      } else if (IsInWord(FSelStartNo, FSelStartOffs)) {
        GetWordBounds(FSelStartNo, FSelStartOffs, si->DrawItemSWordOffs1, si->DrawItemSWordOffs2);
        si->InitE(0);
      } else {
        // No start word: the impossible bounds and state 2 make the start stay exact while the end
        // still takes whole words.
        si->DrawItemSWordOffs1 = si->DrawItemSWordOffs2 = -1;
        si->InitE(2);
      }
    }
  }
  AfterSelectionChange(true);
  Invalidate();
}

bool TCustomRFFormattedData::HoverJumps(Integer x, Integer y) {
  TRFJumpInfo* jump = JumpAt(x, y, false);
  if (!jump) return false;
  SetCursor(jump->Cursor);
  auto* data = static_cast<TCustomRFFormattedData*>(jump->RFData);
  // Nothing is repainted while the pointer stays on the same link. On a change the old link loses
  // its look first, and then the new one gets it.
  if (hoverJumpID_ != jump->ID || hoverJumpRFData_ != data) {
    if (hoverJumpRFData_ && hoverJumpID_ >= 0) {
      hoverJumpRFData_->State[dsJumpHovered] = false;
      InvalidateJumpRect(hoverJumpID_);
    }
    // Link numbers are reported to the outside counted from FirstJumpNo, while the list uses its
    // own numbers.
    DoRFMouseMove(FirstJumpNo + jump->ID);
    hoverJumpID_ = jump->ID;
    hoverJumpRFData_ = data;
    if (!data->State[dsJumpHovered]) {
      data->State[dsJumpHovered] = true;
      InvalidateJumpRect(jump->ID);
    }
  }
  return true;
}

void TCustomRFFormattedData::MouseMove(TShiftState shift, Integer x, Integer y) {
  TRFStyle* style = GetRFStyle();
  if (!style) return;
  // The button was released where this document could not see it, so the selection ends here.
  if (State[dsMakingSelection] && !shift.Contains(ssLeft)) {
    State[dsMakingSelection] = false;
    selectingInfo_.reset();
  }
  // The feedback has to be erased at its old place before anything is repainted or scrolled; the
  // guard below draws it again at the new one.
  EraseXORDrawing();
  struct Feedback {  // the capture handler's feedback at the new place, however the handler ends
    TCustomRFFormattedData* data;
    Integer x, y;
    ~Feedback() { data->SetLastMousePos(x, y); }
  } feedback{this, x, y};
  // while an item holds the mouse only the item test runs
  if (!lastMouseItem_) {
    TCustomRFData* outermost = GetOutermostDocument();
    if (outermost->State[dsDragPending]) {
      if (CanStartDragging(x, y)) {
        TWinControl* control = GetParentControl();
        // Posted rather than called, so that this handler has returned before the window deals
        // with it.
        if (control && control->HandleAllocated()) PostMessage(control->Handle(), 0x0410, 0, 0);
        return;
      }
    }
    if (State[dsMakingSelection]) {
      Integer cx = x, cy = y;
      ClampMouse(cx, cy);
      if (State[dsLineSelection]) {
        if (AdjustLineSelectionByMouse(cx, cy)) {
          ExpandSelectionToLines(false);
          AfterSelectionChange(false);
          Refresh();
        }
      } else if (AdjustSelectionByMouse(cx, cy)) {
        AfterSelectionChange(true);
        Refresh();
      }
    }
    if (style->LineSelectCursor != -1 && !State[dsMakingSelection] && GetBiDiMode() != rfbdRightToLeft &&
        DocX(x) < GetLeftMargin() && (GetOptions() & rfoAllowSelection)) {
      SetItemHint("");
      SetCursor(style->LineSelectCursor);
      return;
    }
    if ((GetDocumentFlags() & dfUseJumps) && HoverJumps(x, y)) return;
    // The pointer has left the link; -1 tells the owner so, once.
    if (hoverJumpID_ >= 0) {
      const int id = hoverJumpID_;
      if (hoverJumpRFData_) hoverJumpRFData_->State[dsJumpHovered] = false;
      InvalidateJumpRect(id);
      hoverJumpID_ = -1;
      hoverJumpRFData_ = nullptr;
      DoRFMouseMove(-1);
    }
  }
  UpdateMouseDrawItem(x, y);
  if (mouseDrawItemNo_ < 0) {
    SetItemHint("");
    SetCursor(GetNormalCursor());
    return;
  }
  int strictNo, strictOffs;
  FindDrawItemAtPos(DocX(x), DocY(y), true, strictOffs, strictNo);
  const bool overSelection = strictNo >= 0 && !shift.Contains(ssShift) && IsDragAllowed() &&
                             IsPosInSelection(strictNo, strictOffs, true);
  SetCursor(overSelection ? crArrow : GetNormalCursor());
}

// A nested document that got a selection of its own tells the item holding it (a table activates the cell),
// unless it is the document its parent edits in place or an editor's document.
void TCustomRFFormattedData::TellEnclosingItem() {
  TCustomRFData* parent = GetParentDocument();
  if (!parent || (GetOutermostDocument()->GetDocumentFlags() & dfEditorData) ||
      parent->GetInplaceEditedData() == this)
    return;
  int itemNo;
  TRFSubDocLocation* location;
  GetParentInfo(itemNo, location);
  if (itemNo >= 0 && itemNo < parent->ItemCount()) parent->GetItem(itemNo)->ChildSelected(location);
}

void TCustomRFFormattedData::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  TCustomRFData* outermost = GetOutermostDocument();
  // The button came up before a drag began, so the press was an ordinary click into the selection,
  // and the caret goes there.
  if (button == mbLeft && outermost->State[dsDragPending]) {
    outermost->State[dsDragPending] = false;
    CollapseSelectionAt(x, y);
  }
  // an item's own selection counts first, so that an empty text selection beside it takes none of it away
  const bool hadSelection =
      (partialSelectedItem_ && partialSelectedItem_->HasPartialSelection()) || SelectionExists(true);
  // the item holding the mouse ends its own selection
  if (!lastMouseItem_) {
    State[dsDblClickSelected] = false;
    // Takes the last pointer position once more, as no move need have come before the release, and
    // then ends the selecting state.
    if (State[dsMakingSelection] && button == mbLeft) {
      Integer cx = x, cy = y;
      ClampMouse(cx, cy);
      if (State[dsLineSelection]) AdjustLineSelectionByMouse(cx, cy);
      else AdjustSelectionByMouse(cx, cy);
      State[dsMakingSelection] = false;
      State[dsLineSelection] = false;
      selectingInfo_.reset();
      UpdateMouseDrawItem(x, y);
      AfterSelectionChange(true);
      if (SelectionExists(false)) TellEnclosingItem();
      Invalidate();
      DoSelect();
    } else if ((GetOptions() & rfoRClickDeselects) && button == mbRight) {
      int pNo, pOffs;
      FindDrawItemAtPos(DocX(x), DocY(y), false, pOffs, pNo);
      // A right click inside the selection keeps it, so that a context menu can work on it.
      if (!IsPosInSelection(pNo, pOffs, true)) CollapseSelectionAt(x, y);
    }
  }
  UpdateMouseDrawItem(x, y);
  if (lastMouseItem_) return;
  const int itemNo = mouseDrawItemNo_ >= 0 ? drawItems_->GetItems(mouseDrawItemNo_)->ItemNo : -1;
  if (!hadSelection && (button == mbLeft || button == mbRight) && itemNo >= 0 && !Outer() && FocusesItems() &&
      GetItem(itemNo)->QueryBoolInContext(3, GetRFStyle())) {
    SetFocusedItem(itemNo);
    GetItem(itemNo)->Focus();
  }
  if (IsRFMouseUpAssigned()) DoRFMouseUp(button, shift, itemNo, x, y);
  // a control's own document reports the right click (the outermost one with the word of a nested document
  // under the point, a cell editor's the word of its cell)
  if (button == mbRight && (!Outer() || (GetDocumentFlags() & dfMainData)) && IsRFRightClickAssigned()) {
    AnsiString word;
    int wordItemNo, offs;
    Integer styleNo;
    GetWordAt(x, y, true, word, wordItemNo, offs, styleNo);
    DoRFRightClick(word, styleNo, x, y);
  }
  if (button != mbLeft) return;
  // A link is followed only if no selection existed at the release, so dragging over a link
  // selects its text instead.
  if (pressedJumpID_ != -1 && IsJumpAssigned() && !hadSelection) {
    TRFJumpInfo* jump = JumpAt(x, y, true);
    if (jump && jump->ID == pressedJumpID_) DoJump(FirstJumpNo + jump->ID);
    else clickedDrawItemNo_ = -1;
  }
  pressedJumpID_ = -1;
}

void TCustomRFFormattedData::DblClick(Integer x, Integer y) {
  const TRFOptions options = GetOptions();
  // Nothing to do when a double click neither selects a word nor is reported separately; with the
  // single-click option MouseDown has reported it.
  if (!(options & rfoDblClickSelectsWord) && ((options & rfoSingleClick) || !IsRFDblClickAssigned())) return;
  AnsiString word;
  int itemNo, offs;
  Integer styleNo;
  TCustomRFFormattedData* data = this;
  if (!GetWordAt(x, y, true, word, itemNo, offs, styleNo, &data)) return;
  if ((options & rfoDblClickSelectsWord) && (options & rfoAllowSelection)) {
    TCustomRFItemInfo* item = data->GetItem(itemNo);
    if (item->StyleNo < 0) {
      data->SetSelectionBounds(itemNo, 0, itemNo, 1);
    } else if (!word.empty()) {
      // The word is known, but the click may lie anywhere in it, so its beginning is found again
      // from the offset.
      int start = offs;
      while (start > 1 && !data->IsDelimiter(item, start - 1)) --start;
      const int length = item->IsUnicode() ? int(word.size() / 2) : int(word.size());
      data->SetSelectionBounds(itemNo, start, itemNo, start + length);
    }
    data->TellEnclosingItem();
    // Set in the document that holds the word and in this one, so that the next press does not
    // begin a new selection; MouseUp clears it.
    data->State[dsDblClickSelected] = true;
    State[dsMakingSelection] = false;
    Invalidate();
    DoRFDblClick(word, styleNo);
    State[dsDblClickSelected] = true;
  } else {
    DoRFDblClick(word, styleNo);
  }
}

// Hyperlinks.

void TCustomRFFormattedData::ClearHoverState() {
  // The document that owns the hovered link may be a nested one, so its flag is cleared as well as
  // this one's.
  if (hoverJumpRFData_) {
    hoverJumpRFData_->State[dsJumpHovered] = false;
    if (hoverJumpID_ >= 0) hoverJumpRFData_->DoRFMouseMove(-1);
  }
  State[dsJumpHovered] = false;
  hoverJumpID_ = pressedJumpID_ = -1;
  hoverJumpRFData_ = nullptr;
}

void TCustomRFFormattedData::ResetHover() {
  if (!(GetDocumentFlags() & dfUseJumps)) return;
  // The number is saved before it is cleared, because the repaint must come after the state has
  // changed.
  const int id = hoverJumpID_;
  ClearHoverState();
  if (id >= 0) InvalidateJumpRect(id);
}

void TCustomRFFormattedData::SetCaretHoverJump(int linkNo) {
  if (linkNo < 0 ? !State[dsJumpHovered] : State[dsJumpHovered] && hoverJumpID_ == linkNo) return;
  hoverJumpID_ = linkNo;
  hoverJumpRFData_ = linkNo < 0 ? nullptr : this;
  State[dsJumpHovered] = linkNo >= 0;
  Invalidate();
}

void TCustomRFFormattedData::InsertAnimator(TRFAnimator*& animator) {
  auto* root = dynamic_cast<TCustomRFFormattedData*>(GetRootDocument());
  if (root && root != this) root->InsertAnimator(animator);
}

void TCustomRFFormattedData::SetCurrentItem(TCustomRFItemInfo* item) {
  if (item == currentItem_) return;
  currentItem_ = item;
  Invalidate();
}

void TCustomRFFormattedData::ClearJumps() {
  jumps_.Clear();
  ClearHoverState();
}

// A link may cover several pieces under one number, and each of them is repainted with a margin of
// 5 pixels around it.
void TCustomRFFormattedData::InvalidateJumpRect(int id) {
  if (GetRFStyle()->FullRedraw) {
    Invalidate();
  } else {
    for (int i = 0; i < jumps_.Count(); ++i) {
      auto* j = static_cast<TRFJumpInfo*>(jumps_.Get(i));
      if (j->ID != id) continue;
      const Integer left = j->Left - GetHOffs() - 5, top = j->Top - GetVOffs() - 5;
      InvalidateRect(TRect{left, top, left + j->Width + 10, top + j->Height + 10});
    }
  }
  if (TWinControl* control = GetParentControl()) control->Update();
}

// Scrolling into view, checkpoints, focus.

void TCustomRFFormattedData::ShowRectangle(Integer x, Integer y, Integer height, Integer width) {
  // Scrolls sideways so far that the rectangle begins a quarter of the view from the left, which
  // leaves some text before it visible.
  if (x < GetHOffs() || x + width > GetHOffs() + GetWidth()) HScrollTo(x - GetWidth() / 4);
  const Integer top = GetVOffs(), step = GetVSmallStep(), bottom = y + height;
  if (bottom > top + GetHeight() - 2 * step && y < top + step) return;  // it spans the view
  // Leaves one small step below the rectangle: a bottom of 520 with step 10 and a view of 400
  // scrolls to 130.
  if (bottom > top + GetHeight()) ScrollTo(bottom + step - GetHeight(), true);
  else if (y < top) ScrollTo(y, true);
}

void TCustomRFFormattedData::ReportCheckpoint(TRFCPInfo* checkpoint) {
  // Reports changes only, so scrolling within the range of one checkpoint raises no repeated
  // event.
  if (checkpoint == lastRaisedCP_) return;
  lastRaisedCP_ = checkpoint;
  DoCheckpointVisible(checkpoint);
}

// Relies on the checkpoints being linked in document order: the first one at or below the view's
// top decides. If it lies inside the view it is reported; if below, the last one above the view is
// reported for kind 1 and none for other kinds.
void TCustomRFFormattedData::CheckCheckpointVisibility() {
  const int kind = GetCPEventKind();
  if (!IsCheckpointVisibleAssigned() || kind == 0) return;
  const Integer top = GetVOffs(), bottom = top + GetHeight();
  TRFCPInfo* before = nullptr;
  for (TRFCPInfo* cp = FirstCheckpoint; cp; cp = cp->Next) {
    if (!cp->RaiseEvent) continue;
    // Its item's first draw item; an item without one ends the check.
    const int drawIndex = cp->Item ? cp->Item->DrawIndex : -1;
    // Without a valid draw item the positions are not known, as during a new layout, so the check
    // ends without reporting anything.
    if (drawIndex < 0 || drawIndex >= drawItems_->Count()) return;
    const TRFDrawLineInfo* d = drawItems_->GetItems(drawIndex);
    if (d->ItemNo < 0 || d->ItemNo >= ItemCount() || GetItem(d->ItemNo) != cp->Item) return;
    const Integer at = d->Top;
    if (at < top) {
      before = cp;
      continue;
    }
    if (at < bottom) ReportCheckpoint(cp);
    else ReportCheckpoint(kind == 1 ? before : nullptr);
    return;
  }
  TRFCPInfo* end = PendingCheckpoint && PendingCheckpoint->RaiseEvent ? PendingCheckpoint : nullptr;
  if (end && documentHeight_ < bottom) ReportCheckpoint(end);
  else ReportCheckpoint(kind == 1 ? before : nullptr);
}

// Finds the next item that can take the focus, also inside items such as tables, and gives the
// innermost place in topData and topItemNo. A negative itemNo starts from the document's edge, and
// -1 is answered when nothing follows.
int TCustomRFFormattedData::GetNextFocusItem(int itemNo, bool goForward, TCustomRFData** topData, int* topItemNo) {
  TRFStyle* style = GetRFStyle();
  if (focusedItemNo_ >= ItemCount()) focusedItemNo_ = -1;
  auto canFocus = [&](int i) { return GetItem(i)->QueryBoolInContext(3, style); };
  auto found = [&](int i) {
    TCustomRFData* data = this;
    int inner = i;
    if (!canFocus(i) && !GetItem(i)->FindNextFocus(goForward, data, inner)) return false;
    if (topData) *topData = data;
    if (topItemNo) *topItemNo = inner;
    return true;
  };
  if (goForward) {
    // An item that takes the focus itself is passed over, but one that merely contains focusable
    // places is asked again, as it may have another one left.
    for (int i = itemNo < 0 || canFocus(itemNo) ? itemNo + 1 : itemNo; i < ItemCount(); ++i)
      if (found(i)) return i;
  } else {
    int from = itemNo < 0 ? ItemCount() - 1 : itemNo >= ItemCount() || canFocus(itemNo) ? itemNo - 1 : itemNo;
    for (int i = std::min(from, ItemCount() - 1); i >= 0; --i)
      if (found(i)) return i;
  }
  return -1;
}

}  // namespace qz

namespace qz {

// Copying.

AnsiString TCustomRFFormattedData::GetSelectedText(bool unicode) {
  if (TCustomRFFormattedData* inner = InplaceEditingData()) return inner->GetSelectedText(unicode);
  if (!AnySelectionExists()) return {};
  TMemoryStream stream;
  if (!SaveTextToStream("", &stream, false, unicode, false, true, 80)) return {};
  // For Unicode the string holds raw two-byte units, so its size is twice the number of
  // characters.
  return AnsiString(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
}

// The one picture that the selection holds: from before it to after it, alone.
TGraphic* TCustomRFFormattedData::GetSelectedImage() {
  if (TCustomRFFormattedData* inner = InplaceEditingData()) return inner->GetSelectedImage();
  if (!SelectionExists(true)) return nullptr;
  int s, so, e, eo;
  GetItemSelectionBounds(s, so, e, eo);
  if (e < s || (e == s && eo < so)) {
    std::swap(s, e);
    std::swap(so, eo);
  }
  auto startOffs = [&](int i) { return GetItem(i)->StyleNo >= 0 ? 1 : 0; };
  auto endOffs = [&](int i) {
    return GetItem(i)->StyleNo >= 0 ? RFItemTextLength(GetItem(i)->ItemText, GetItem(i)->ItemFlags) + 1 : 1;
  };
  int picked = -1;
  // The picture may be selected by itself, from the end of the item before, up to the start of the
  // item after, or between the ends of both neighbours. Any selected character beside it rules it
  // out.
  if (e == s && so <= 0 && eo > 0) picked = s;
  else if (e == s + 1 && so > startOffs(s) && so >= endOffs(s) && eo >= endOffs(e)) picked = e;
  else if (e == s + 1 && so == startOffs(s) && eo == startOffs(e)) picked = s;
  else if (e == s + 2 && so == endOffs(s) && eo == startOffs(e)) picked = s + 1;
  if (picked < 0) return nullptr;
  auto* picture = dynamic_cast<TRFGraphicItemInfo*>(GetItem(picked));
  return picture ? picture->Image.get() : nullptr;
}

// A movable shared block; "No memory" when it cannot be had.
void TCustomRFFormattedData::CopyToClipboard(unsigned format, const void* data, std::size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_DDESHARE | GMEM_MOVEABLE, size);
  if (!block) throw ERichFlowError("No memory");
  std::memcpy(GlobalLock(block), data, size);
  GlobalUnlock(block);
  // The clipboard takes the block over, so it is not freed here.
  Clipboard()->SetAsHandle(format, block);
}

// Where Windows-1252 cannot hold the selection's text, the Unicode text goes instead (the 8-bit one is derived
// from it), so that no character leaves as "?".
void TCustomRFFormattedData::CopyText() {
  if (!AnySelectionExists()) return;
  if (!Cp1252HoldsText(RFRawUnicodeToWideString(GetSelectedText(true)))) return CopyTextW();
  const AnsiString text = GetSelectedText(false);
  // The terminating zero belongs to the clipboard's text format and is counted in; for Unicode
  // text two zero bytes are added instead.
  CopyToClipboard(CF_TEXT, text.c_str(), text.size() + 1);
}

void TCustomRFFormattedData::CopyTextW() {
  if (!AnySelectionExists()) return;
  const AnsiString text = GetSelectedText(true) + AnsiString(2, '\0');
  CopyToClipboard(CF_UNICODETEXT, text.data(), text.size());
}

void TCustomRFFormattedData::CopyImage() {
  TGraphic* graphic = GetSelectedImage();
  if (!graphic) return;
  try {
    Clipboard()->Assign(graphic);
  } catch (...) {  // a picture that cannot go to the clipboard is left out
  }
}

void TCustomRFFormattedData::GetSelectionBounds(int& startNo, int& startOffs, int& endNo, int& endOffs) {
  if (!SelectionExists(false)) {
    // Without a selection the base class decides, so callers can ask in either case.
    TCustomRFData::GetSelectionBounds(startNo, startOffs, endNo, endOffs);
    return;
  }
  GetItemSelectionBounds(startNo, startOffs, endNo, endOffs);
  if (endNo < startNo || (endNo == startNo && endOffs < startOffs)) {
    std::swap(startNo, endNo);
    std::swap(startOffs, endOffs);
  }
}

void TCustomRFFormattedData::SaveRFFBlock(TMemoryStream* stream, TColor color, TRFBackground* background) {
  const Integer placeholder = 0;
  // Keeps room for the block's length, which is known only after saving. The stream must be empty
  // at the start, since the length is written at its very beginning.
  stream->Write(&placeholder, 4);
  SaveRFFToStream(stream, true, nullptr, background, color);
  const std::uint32_t length = static_cast<std::uint32_t>(stream->Size() - 4);
  // Lowest byte first on every machine: a length of 300 is written as 44, 1, 0, 0.
  const Byte le[4] = {Byte(length), Byte(length >> 8), Byte(length >> 16), Byte(length >> 24)};
  std::memcpy(stream->Memory(), le, 4);
}

void TCustomRFFormattedData::CopyRFF(TColor color, TRFBackground* background) {
  TMemoryStream stream;
  SaveRFFBlock(&stream, color, background);
  CopyToClipboard(RegisterClipboardFormat("RichFlow Format"), stream.Memory(), std::size_t(stream.Size()));
}

void TCustomRFFormattedData::CopyRTF(TColor color) {
  TMemoryStream stream;
  SaveRTFToStream(&stream, true, color);
  CopyToClipboard(RegisterClipboardFormat("Rich Text Format"), stream.Memory(), std::size_t(stream.Size()));
}

// The clipboard is closed again whatever a format raises.
bool TCustomRFFormattedData::Copy(TColor color, TRFBackground* background) {
  if (TCustomRFFormattedData* inner = InplaceEditingData()) return inner->Copy(clNone, nullptr);
  const TRFOptions options = GetOptions();
  const bool something = (options & (rfoAutoCopyText | rfoAutoCopyUnicodeText | rfoAutoCopyRFF | rfoAutoCopyImage |
                                     rfoAutoCopyRTF)) ||
                         IsCopyAssigned();
  // Checked before the clipboard is opened, so a copy that would produce nothing leaves the old
  // contents there.
  if (!something || !AnySelectionExists()) return false;
  TClipboard* clipboard = Clipboard();
  clipboard->Open();
  try {
    clipboard->Clear();
    // The owner adds its own formats after the clearing and before the standard ones.
    DoCopy();
    if (options & rfoAutoCopyRFF) CopyRFF(color, background);
    if ((options & rfoAutoCopyText) && !(options & rfoAutoCopyUnicodeText)) CopyText();
    if (options & rfoAutoCopyImage) CopyImage();
    if (options & rfoAutoCopyUnicodeText) CopyTextW();
    if (options & rfoAutoCopyRTF) CopyRTF(color);
  } catch (...) {
    clipboard->Close();
    throw;
  }
  clipboard->Close();
  return true;
}

}  // namespace qz

namespace qz {

// The same test as IsPosInSelection, but in item positions, so it can be asked with offsets of the
// document instead of the layout.
bool TCustomRFFormattedData::IsItemPosInSelection(int itemNo, int offs, bool inclusive) {
  if (!SelectionExists(false)) return false;
  int s, so, e, eo;
  GetItemSelectionBounds(s, so, e, eo);
  if (s < 0) return false;
  if (e < s || (e == s && eo < so)) {
    std::swap(s, e);
    std::swap(so, eo);
  }
  auto before = [&](int aNo, int aOffs, int bNo, int bOffs) {
    return aNo < bNo || (aNo == bNo && (inclusive ? aOffs <= bOffs : aOffs < bOffs));
  };
  return before(s, so, itemNo, offs) && before(itemNo, offs, e, eo);
}

void TCustomRFFormattedData::GetSearchStartPosition(bool forward, bool wholeDocument, int& itemNo, int& offs) {
  auto startOf = [&](int i) { return GetItem(i)->StyleNo >= 0 ? 1 : 0; };
  auto endOf = [&](int i) {
    const TCustomRFItemInfo* item = GetItem(i);
    return item->StyleNo >= 0 ? RFItemTextLength(item->ItemText, item->ItemFlags) + 1 : 1;
  };
  if (ItemCount() == 0) {
    itemNo = offs = 0;
    return;
  }
  // Searching backwards starts one behind the last position, so that the document's end is
  // included.
  if (wholeDocument) {
    itemNo = forward ? 0 : ItemCount() - 1;
    offs = forward ? startOf(itemNo) : endOf(itemNo) + 1;
    return;
  }
  if (SelectionExists(false)) {
    // Goes on from the moving end of the selection, where the last match ended; without a
    // selection the search starts at the visible part.
    DrawItemToItem(FSelEndNo, FSelEndOffs, itemNo, offs);
  } else if (forward) {
    itemNo = std::max(GetFirstVisibleItemNo(), 0);
    offs = startOf(itemNo);
  } else {
    itemNo = std::max(GetLastVisibleItemNo(), 0);
    offs = endOf(itemNo) + 1;
  }
  itemNo = std::max(itemNo, 0);
}

bool TCustomRFFormattedData::ParaHasOption(int paraNo, TRFParaOption option) {
  return GetRFStyle()->ParaStyles()->GetItem(paraNo)->Options.Contains(option);
}

bool TCustomRFFormattedData::IsParaProtected(int itemNo) { return ParaHasOption(GetItem(itemNo)->ParaNo, rfpaoReadOnly); }

bool TCustomRFFormattedData::ItemHasProtection(int itemNo, TRFProtectOption option) {
  if (static_cast<int>(option) > 15) return false;
  const TCustomRFItemInfo* item = GetItem(itemNo);
  Integer styleNo = item->StyleNo >= 0 ? GetActualStyle(item) : item->GetAssociatedTextStyleNo();
  // A non-text item has its own protection against deletion and otherwise follows the text style
  // associated with it; without one it is not protected.
  if (item->StyleNo < 0) {
    if (option == rfprDeleteProtect) {
      auto* nonText = dynamic_cast<const TRFNonTextItemInfo*>(item);
      if (nonText && nonText->DeleteProtect) return true;
    }
    if (styleNo < 0) return false;
    styleNo = GetActualStyleForPara(styleNo, item->ParaNo);
  }
  return GetRFStyle()->TextStyles()->GetItem(styleNo)->Protection.Contains(option);
}

bool TCustomRFFormattedData::IsSticking(int itemNo, bool noSound) {
  bool r;
  // The question concerns the place between itemNo and the next item: -1 stands for the document's
  // start and the last item for its end. Between two items both have to carry the same kind of
  // sticking.
  if (itemNo < 0) r = ItemCount() > 0 && ItemHasProtection(0, rfprStickToTop);
  else if (itemNo >= ItemCount() - 1) r = itemNo == ItemCount() - 1 && ItemHasProtection(itemNo, rfprStickToBottom);
  else
    r = (ItemHasProtection(itemNo, rfprSticking) && ItemHasProtection(itemNo + 1, rfprSticking)) ||
        (ItemHasProtection(itemNo, rfprSticking2) && ItemHasProtection(itemNo + 1, rfprSticking2)) ||
        (ItemHasProtection(itemNo, rfprSticking3) && ItemHasProtection(itemNo + 1, rfprSticking3));
  if (r && !noSound && GetRFStyle()->UseSound) MessageBeep(0);
  return r;
}

bool TCustomRFFormattedData::CanInsertAt(int itemNo, int offs) {
  if (IsParaProtected(itemNo)) return false;
  const TCustomRFItemInfo* item = GetItem(itemNo);
  const int start = item->StyleNo >= 0 ? 1 : 0;
  const int end = item->StyleNo >= 0 ? RFItemTextLength(item->ItemText, item->ItemFlags) + 1 : 1;
  // At an item's edge the insertion would separate two neighbours, so sticking decides; inside a
  // text its own protection against changes does.
  if (offs <= start) return !IsSticking(itemNo - 1, true);
  if (offs < end) return !ItemHasProtection(itemNo, rfprModifyProtect);
  return !IsSticking(itemNo, true);
}

bool TCustomRFFormattedData::InitDragging(IDropSource*& dropSource, DWORD& okEffects) {
  dropSource = nullptr;
  okEffects = 0;
  return Outer() && Outer()->InitDragging(dropSource, okEffects);
}

void TCustomRFFormattedData::DoneDragging(bool moved) {
  if (Outer()) Outer()->DoneDragging(moved);
}

void TCustomRFFormattedData::StartDragging() {
  TCustomRFData* outermost = GetOutermostDocument();
  // From here on the drag counts as running; whatever ends it early clears the flag, which is read
  // again after the drop.
  outermost->State[dsDragPending] = false;
  outermost->State[dsDragging] = true;
  IDropSource* source = nullptr;
  DWORD okEffects = 0;
  if (!InitDragging(source, okEffects) || !source) {
    outermost->State[dsDragging] = false;
    return;
  }
  IDataObject* data = nullptr;
  source->QueryInterface(IDataObject::IID, reinterpret_cast<void**>(&data));
  DWORD effect = DROPEFFECT_NONE;
  // the drop may free this document (a cell editor it closes) or the whole control
  const TDestroyWatch watch{this, outermost};
  if (data) {
    // Runs its own message loop until the drop, so that anything may have happened to the
    // documents when it returns.
    DoDragDrop(data, source, okEffects, &effect);
    data->Release();
  }
  if (watch.Destroyed(outermost)) return;
  // A move counts only if the drag was still marked as running; otherwise the source is not told
  // to remove its text.
  const bool moved = effect == DROPEFFECT_MOVE && outermost->State[dsDragging];
  outermost->State[dsDragging] = false;
  if (!watch.Destroyed(this)) DoneDragging(moved);  // a document that went ended its drag as it went
}

}  // namespace qz

namespace qz {

void TCustomRFFormattedData::Clear() {
  State[dsClearing] = true;
  softPageBreaks_.reset();
  // The selection goes while items and draw items still exist; then the layout goes, and the items
  // last, so that no draw item refers to a freed item.
  Deselect(true);
  ClearTemporal();
  TCustomRFData::Clear();
  State[dsClearing] = false;
}

void TCustomRFFormattedData::DeleteItems(int index, int count) {
  // Selection ends refer to draw items of the items about to go, so the selection is cleared
  // first.
  Deselect(true);
  TCustomRFData::DeleteItems(index, count);
}

void TCustomRFFormattedData::FreeItem(TCustomRFItemInfo* item) {
  // The pointers to the item are dropped before it is freed, so that later mouse moves and
  // painting do not reach it.
  UnsetLastMouseItem(item);
  if (item == currentItem_) currentItem_ = nullptr;
  TCustomRFData::FreeItem(item);
}

void TCustomRFFormattedData::SetMouseCapture(const TRFMouseCaptureHandler& handler) {
  // The old handler erases its own feedback before it is replaced, since another one would not
  // draw the same shape.
  EraseXORDrawing();
  captureMouseHandler_ = handler;
}

void TCustomRFFormattedData::ReleaseMouseCapture(const TRFMouseCaptureHandler& handler) {
  // Only the holder can release the capture; a late call from another one has no effect.
  if (!HasMouseCapture(handler)) return;
  EraseXORDrawing();
  captureMouseHandler_ = nullptr;
}

bool TCustomRFFormattedData::HasMouseCapture(const TRFMouseCaptureHandler& handler) const {
  return captureMouseHandler_ && handler && captureMouseHandler_.SameMethod(handler);
}

// Drawn twice the feedback is gone again.
void TCustomRFFormattedData::XORDrawing() {
  if (!captureMouseHandler_) return;
  // Draws at the stored position, so the erasing call must come before that position changes, as
  // MouseMove arranges.
  captureMouseHandler_(this, 0, lastMouseY_, lastMouseX_);
  xorDrawn_ = !xorDrawn_;
}

bool TCustomRFFormattedData::EraseXORDrawing() {
  if (!xorDrawn_) return false;
  XORDrawing();
  return true;
}

void TCustomRFFormattedData::SetLastMousePos(Integer x, Integer y) {
  // The old feedback must already be erased; otherwise the toggle would take the new drawing for
  // the removal of the old one.
  lastMouseX_ = x;
  lastMouseY_ = y;
  XORDrawing();
}

bool TCustomRFFormattedData::GetMouseItemCoords(TCustomRFItemInfo* item, Integer& left, Integer& top) {
  left = top = 0;
  const int itemNo = GetItemNo(item);
  if (itemNo < 0) return false;
  auto ofItem = [&](int d) { return d >= 0 && d < drawItems_->Count() && drawItems_->GetItems(d)->ItemNo == itemNo; };
  // A piece of the right item under the mouse is kept, and the item's first piece is used only
  // when there is none.
  if (!ofItem(mouseDrawItemNo_)) mouseDrawItemNo_ = FindDrawItemOfItem(itemNo);
  if (mouseDrawItemNo_ < 0) return false;
  // More than a query: from now on the item holds the mouse, and the document neither selects nor
  // looks for another item until UnsetLastMouseItem.
  lastMouseItem_ = item;
  const TRFDrawLineInfo* d = drawItems_->GetItems(mouseDrawItemNo_);
  left = d->Left - GetHOffs();
  top = d->Top - GetVOffs();
  return true;
}

void TCustomRFFormattedData::UnsetLastMouseItem(const TCustomRFItemInfo* item) {
  if (lastMouseItem_ == item) lastMouseItem_ = nullptr;
}

}  // namespace qz

namespace qz {

TRFDragDropCaretInfo* TCustomRFFormattedData::GetDragDropCaretInfo() {
  return Outer() ? Outer()->GetDragDropCaretInfo() : nullptr;
}

void TCustomRFFormattedData::ComputeDragDropCaret(int itemNo, int offs) {
  // Turns an item position into a rectangle for the drop caret. The document and position are
  // stored first, so they are known even when the item has no draw item to give coordinates.
  TRFDragDropCaretInfo* caret = GetDragDropCaretInfo();
  if (!caret) return;
  caret->RFData = this;
  caret->ItemNo = itemNo;
  caret->Offs = offs;
  int drawIndex, drawOffs;
  ItemToDrawItem(itemNo, offs, drawIndex, drawOffs);
  if (drawIndex < 0) return;
  const TRFDrawLineInfo* d = drawItems_->GetItems(drawIndex);
  caret->X = d->Left;
  caret->Y = d->Top;
  caret->Height = d->Height;
  TCustomRFItemInfo* item = GetItem(d->ItemNo);
  if (item->StyleNo < 0) {
    if (drawOffs > 0) caret->X += d->Width;
    return;
  }
  if (d->Length == 0) return;
  if (std::vector<int> positions; GetPieceCaretPositions(drawIndex, positions)) {
    // Offset 1 is the first entry; the clamp keeps an offset outside the piece at one of its ends.
    caret->X += d->SpaceBefore + positions[static_cast<std::size_t>(std::clamp(drawOffs - 1, 0, int(d->Length)))];
    return;
  }
  // Before the first character the caret stands at the piece's left edge, in front of any
  // justification space.
  if (drawOffs <= 1) return;
  TCanvas* canvas = GetFormatCanvas();
  GetRFStyle()->ApplyStyle(canvas, GetActualStyle(item), ParaBiDiModeOf(d->ItemNo),
                           GetDocumentFlags() & dfUseStylePPI, 0, false);
  caret->X += d->SpaceBefore +
              TextExtent(canvas, ShownText(item, drawItems_->GetSubString(drawIndex, Items(), drawOffs - 1, 1), false),
                         item->IsUnicode());
}

void TCustomRFFormattedData::DrawDragDropCaret(TCanvas* canvas, bool inner) {
  TRFDragDropCaretInfo* caret = GetDragDropCaretInfo();
  if (!caret || !caret->RFData || !canvas) return;
  if (caret->RFData != this) {
    // The caret is drawn by the document it stands in, on that document's canvas; the flag stops a
    // second handing on.
    if (!inner) caret->RFData->DrawDragDropCaret(caret->RFData->GetCanvas(), true);
    return;
  }
  Integer x0, y0;
  GetOrigin(x0, y0);
  // The window's own document: a cell's editor scrolls apart from the document that holds the table.
  auto* root = static_cast<TCustomRFFormattedData*>(GetRootDocument());
  const Integer x = caret->X + x0 - root->GetHOffs();
  const Integer y = caret->Y + y0 - GetVAlignOffset() - root->GetVOffs();
  TPen* pen = canvas->Pen();
  // Inverts the pixels, so drawing the caret again at the same place removes it. Screen rows
  // decide which dashes are drawn, so both times the same pixels are hit.
  pen->SetMode(pmNot);
  pen->SetWidth(1);
  pen->SetStyle(psDot);
  canvas->Brush()->SetStyle(bsClear);
  for (Integer row = y; row <= y + caret->Height; ++row)
    if (row % 2 == 0) {
      canvas->MoveTo(x, row);
      canvas->LineTo(x + 2, row);
    }
  pen->SetStyle(psSolid);
  pen->SetMode(pmCopy);
}

// The document under a point of a draw item (a table's cell) with the point moved into its coordinates;
// none when the item has none there.
TCustomRFFormattedData* TCustomRFFormattedData::SubDocAt(int drawIndex, Integer& x, Integer& y) {
  const TRFDrawLineInfo* d = drawItems_->GetItems(drawIndex);
  auto* sub = dynamic_cast<TCustomRFFormattedData*>(GetItem(d->ItemNo)->GetSubDocAt(x - d->Left, y - d->Top));
  if (!sub) return nullptr;
  Integer x0, y0, subX, subY;
  GetOriginEx(x0, y0);
  sub->GetOriginEx(subX, subY);
  // Changed only when a nested document was found, so after null the caller can go on with its own
  // coordinates.
  x += x0 - subX;
  y += y0 - subY;
  return sub;
}

// The drop caret at the position nearest to a point of this document, in the innermost document under it
// (a table's cell); forbidden: the item there refuses drops.
void TCustomRFFormattedData::FindDropPosition(Integer x, Integer y, bool& forbidden) {
  int drawIndex, drawOffs;
  FindDrawItemAtPos(x, y, false, drawOffs, drawIndex);
  if (drawIndex < 0) return;
  int itemNo, offs;
  DrawItemToItem(drawIndex, drawOffs, itemNo, offs);
  TCustomRFItemInfo* item = GetItem(itemNo);
  // The innermost document decides, and its item alone sets forbidden; the items around it are not
  // asked.
  if (TCustomRFFormattedData* sub = SubDocAt(drawIndex, x, y)) return sub->FindDropPosition(x, y, forbidden);
  forbidden = item->QueryBool(9);
  ComputeDragDropCaret(itemNo, offs);
}

void TCustomRFFormattedData::MoveDragDropCaret(Integer x, Integer y) {
  TRFDragDropCaretInfo* caret = GetDragDropCaretInfo();
  if (!caret) return;
  HideDragDropCaret();
  Integer x0, y0;
  GetOrigin(x0, y0);
  bool forbidden = false;
  // The point is given relative to this document's origin, as the layout lookup expects.
  FindDropPosition(DocX(x) - x0, DocY(y) - y0, forbidden);
  HideDragDropCaret();  // drawn again at its new place
  // Brings the caret into view in its own document, which may be a cell that scrolls apart from
  // this one.
  if (!forbidden && caret->RFData) caret->RFData->ShowRectangle(caret->X, caret->Y, caret->Height, 1);
}

}  // namespace qz
