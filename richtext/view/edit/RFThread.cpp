/*
 * Walks the items of a document and of the cells inside it, cuts their text into words and has the
 * misspelt ones marked. Execute repeats Step, which does one small piece of work at a time, so a
 * stop request is met between two words. The main thread calls Stop, changes the document, passes
 * the place touched to SetBackTo and calls Continue, where ApplyPending moves the walk back before
 * the thread runs on. CurData, ItemNo, Text and ScanPos hold the walk's place and have no lock, so
 * the main thread moves them while the thread stands.
 */
#include "richtext/view/edit/RFThread.h"

#include "richtext/model/RFStyle.h"
#include "richtext/model/RFTextRoutines.h"
#include "richtext/model/RFTextStyles.h"
#include "richtext/model/RFUnicode.h"
#include "richtext/view/control/RFRFData.h"
#include "richtext/view/control/RichFlow.h"
#include "richtext/view/format/RFWordPaint.h"

#include <algorithm>
#include <chrono>

namespace qz {

namespace {

// Byte 146 is the curly apostrophe in Windows code pages such as 1252. The cast matters where char
// is signed: there the byte reads as -110.
bool IsApostrophe(char c) { return c == '\'' || static_cast<Byte>(c) == 146; }

// The walk reads a document's items where they are: a cell's in its editor's document while it is edited.
// Positions name the stored document (the cell), which stays while editors open and close.
TCustomRFData* Holder(TCustomRFData* data) { return data->GetStoredDocument()->GetEditingDocument(); }

// The document that holds this one: for a cell editor's, the one that holds its cell.
TCustomRFData* ParentOf(TCustomRFData* data) { return data->GetStoredDocument()->GetParentDocument(); }

}  // namespace

TRFWordEnumThread::TRFWordEnumThread() {
  SetFreeOnTerminate(true);
  SetPriority(tpLowest);
}

void TRFWordEnumThread::Reset(TCustomRichFlow* control) {
  Control = control;
  if (!control) return;
  delimiters_ = control->Delimiters;
  CurData = control->RFData();
  ItemNo = 0;
  TextLoaded = ResetRequested = false;
  CaretWordPending = KeepPainters = false;
  PendingData = nullptr;
  PendingItemNo = PendingOffset = -1;
}

bool TRFWordEnumThread::IsDelimiter(char c) const { return c == 0 || delimiters_.find(c) != AnsiString::npos; }

bool TRFWordEnumThread::IsBoundary(char c) const { return IsApostrophe(c) || IsDelimiter(c) || c == '&'; }

// An apostrophe cannot start a word but may stand inside one. With a space as delimiter, "don't
// 'stop'" gives "don't" (WordStart 1, WordLength 5) and then "stop" (8 and 4): the last apostrophe
// ends the text, so it closes a quotation.
AnsiString TRFWordEnumThread::GetNextWord() {
  const TCustomRFItemInfo* item = CurData->GetItem(ItemNo);
  bool atBoundary = true;
  std::size_t start = AnsiString::npos;
  for (; ScanPos < Text.size(); ++ScanPos) {
    if (IsBoundary(Text[ScanPos])) {
      atBoundary = true;
    } else if (atBoundary) {
      atBoundary = false;
      // With KeepPainters a word already marked is passed over without asking again. Positions in
      // painters count from 1, ScanPos from 0.
      if (!(KeepPainters && RFIsMisspelledAt(item, static_cast<int>(ScanPos) + 1))) {
        start = ScanPos;
        break;
      }
    }
  }
  if (start == AnsiString::npos) {
    // KeepPainters holds just for the rest of one item; the items after it are checked afresh.
    KeepPainters = false;
    return {};
  }
  for (++ScanPos; ScanPos < Text.size(); ++ScanPos) {
    const char c = Text[ScanPos];
    if (IsDelimiter(c) || c == '&') break;
    if (IsApostrophe(c) && (ScanPos + 1 == Text.size() || IsDelimiter(Text[ScanPos + 1]))) break;
  }
  WordStart = static_cast<int>(start) + 1;
  WordLength = static_cast<int>(ScanPos - start);
  return Text.substr(start, ScanPos - start);
}

void TRFWordEnumThread::Execute() {
  try {
    while (!Terminated()) Step();
  } catch (...) {
  }
  // Set on an exception too, so that Stop and Finish return at once instead of waiting for a
  // thread that has ended.
  State = 3;
  Text.clear();
}

void TRFWordEnumThread::Step() {
  if (Delayed) {
    // Cleared before the sleep, so a Continue during it is noticed. With 50 ms and a Continue
    // after 30, the walk sleeps a second full period and goes on at 100 ms.
    DelayAgain = false;
    std::this_thread::sleep_for(QuietPeriod);
    Delayed = DelayAgain.load();
    return;
  }
  if (State != 0) {
    int requested = 1;
    // Swaps 1 for 2 and nothing else: if Continue has set 0 meanwhile, a plain store would leave
    // the walk standing.
    State.compare_exchange_strong(requested, 2);
    std::this_thread::yield();
    return;
  }
  if (!Control || !CurData) return std::this_thread::yield();
  if (ItemNo >= CurData->ItemCount()) {
    if (ParentOf(CurData)) return LeaveSubDocument();
    // The whole document is checked once every painter queued before is in place.
    if (!Terminated()) Synchronize([] {});
    // With a stop requested meanwhile the thread does not suspend here; the next Step acknowledges
    // the request.
    if (State == 0) Suspend();
    return;
  }
  TCustomRFItemInfo* item = CurData->GetItem(ItemNo);
  // Such an item has no text to scan now. The walk enters its first sub-document if it has one,
  // else goes to the next item.
  if (item->StyleNo < 0 || (!KeepPainters && (item->StateFlags & RFSpellCheckedBit))) {
    int state = -1;
    if (TCustomRFData* sub = item->GetSubDocument(state, true)) {
      CurData = sub;
      ItemNo = 0;
    } else {
      ++ItemNo;
    }
    return;
  }
  const Integer styleNo = CurData->GetActualStyle(item);
  if (!TextLoaded) {
    Text = CurData->GetItemTextA(ItemNo);
    const TFontInfo* font = Control->Style()->TextStyles()->GetItem(styleNo);
    // Addresses in hyperlinks and text in symbol fonts are not words. Text is emptied for them, so
    // GetNextWord ends at once and the item still gets its checked bit.
    const bool noWords = (font->Jump && (RFLooksLikeUrl(Text) || RFLooksLikeEmail(Text))) || font->Charset == SYMBOL_CHARSET;
    if (noWords || !KeepPainters) Synchronize([item] { RFClearLiveSpelling(item); });
    if (noWords) Text.clear();
    ScanPos = 0;
    TextLoaded = true;
  }
  const AnsiString word = GetNextWord();
  if (word.empty()) {
    item->StateFlags |= RFSpellCheckedBit;
    ++ItemNo;
    TextLoaded = false;
    return;
  }
  bool misspelled = false;
  // The handler runs on this thread, not on the main one; just the marking is synchronised.
  if (Control->OnSpellingCheck) Control->OnSpellingCheck(Control, word, styleNo, misspelled);
  if (misspelled) Synchronize([this] { SyncProc(); });
}

// Stored documents are compared, because an editor may have opened or closed on the cell during
// the walk and CurData may be either document. The enumeration then goes on from the matching cell
// through the same state variable.
void TRFWordEnumThread::LeaveSubDocument() {
  int parentItemNo = -1;
  TRFSubDocLocation* location = nullptr;
  CurData->GetParentInfo(parentItemNo, location);
  TCustomRFData* parent = Holder(ParentOf(CurData));
  if (parentItemNo < 0 || parentItemNo >= parent->ItemCount()) {
    // The cell left its table meanwhile: the walk starts again.
    Reset(Control);
    return;
  }
  TCustomRFItemInfo* holder = parent->GetItem(parentItemNo);
  int state = -1;
  TCustomRFData* sub = holder->GetSubDocument(state, true);
  while (sub && sub->GetStoredDocument() != CurData->GetStoredDocument()) sub = holder->GetSubDocument(state, true);
  TCustomRFData* next = sub ? holder->GetSubDocument(state, true) : nullptr;
  if (next) {
    CurData = next;
    ItemNo = 0;
  } else {
    CurData = parent;
    ItemNo = parentItemNo + 1;
  }
}

void TRFWordEnumThread::SyncProc() {
  try {
    RFAddMisspelling(CurData->GetItem(ItemNo), WordStart, WordLength);
    int first, last;
    GetWordDrawRange(first, last);
    if (first < 0 || last < first) return;
    auto* data = static_cast<TCustomRFFormattedData*>(CurData);  // it has draw items
    for (int i = first; i <= std::min(last, data->DrawItems()->Count() - 1); ++i) data->InvalidateDrawItem(i, 3);
  } catch (...) {
  }
}

// A word can wrap over lines, so its start and the offset just past its end may lie in different
// draw items.
void TRFWordEnumThread::GetWordDrawRange(int& first, int& last) {
  first = last = -1;
  auto* data = dynamic_cast<TCustomRFFormattedData*>(CurData);
  if (!data || data->DrawItems()->Count() == 0) return;
  int offs;
  data->ItemToDrawItem(ItemNo, WordStart, first, offs);
  data->ItemToDrawItem(ItemNo, WordStart + WordLength, last, offs);
}

// The thread may be blocked in Synchronize when the stop comes. Without CheckSynchronize here each
// side would wait for the other for ever.
void TRFWordEnumThread::WaitWhileStopping() {
  while (State == 1 && !Suspended()) CheckSynchronize(1);
}

void TRFWordEnumThread::Stop(bool forgetPosition) {
  if (State == 3) return;
  if (forgetPosition) {
    PendingData = nullptr;
    PendingItemNo = PendingOffset = -1;
  }
  if (Suspended()) return;
  State = 1;
  // A sleeping thread reads no document, so there is nothing to wait for. State is set first: a
  // sleep that ends just now leads to a Step that sees the stop. The higher priority lets the
  // thread reach its acknowledgement soon on a busy machine.
  if (!Delayed) {
    SetPriority(tpNormal);
    WaitWhileStopping();
  }
  if (!Suspended()) Suspend();
  if (forgetPosition && CurData && ItemNo < CurData->ItemCount()) RFClearLiveSpelling(CurData->GetItem(ItemNo));
  TextLoaded = false;
  SetPriority(tpLowest);
}

void TRFWordEnumThread::Continue() {
  // The order counts: the place is moved while the thread stands, and the delay is armed before
  // State lets it run, or it would start reading without the quiet period.
  ApplyPending();
  Delayed = true;
  DelayAgain = true;
  State = 0;
  if (Suspended()) Resume();
}

void TRFWordEnumThread::Finish() {
  if (State == 3) return;
  State = 1;
  SetPriority(tpNormal);
  WaitWhileStopping();
  Terminate();
  // A suspended thread must run once more to see Terminated and leave Execute. It then frees
  // itself, so the caller must not use it afterwards.
  if (Suspended()) Resume();
}

void TRFWordEnumThread::SetBackTo(TCustomRFData* data, int itemNo, int offset) {
  // Within one document the earliest place wins: after item 5, offset 10, a call with offset 3
  // replaces it and one with item 7 does not. A place in another document replaces it outright.
  if (!PendingData || data != PendingData || itemNo < PendingItemNo ||
      (itemNo == PendingItemNo && offset < PendingOffset)) {
    PendingData = data;
    PendingItemNo = itemNo;
    PendingOffset = offset;
  }
}

bool TRFWordEnumThread::WalkAttached() const {
  if (!Control || !CurData) return false;
  TCustomRFData* doc = CurData->GetStoredDocument();
  while (TCustomRFData* parent = doc->GetParentDocument()) doc = parent->GetStoredDocument();
  return doc == Control->RFData()->GetStoredDocument();
}

void TRFWordEnumThread::ApplyPending() {
  if (PendingData && !WalkAttached()) ResetRequested = true;
  if (!PendingData) {
    if (ResetRequested) Reset(Control);
  } else {
    TCustomRFData* data = Holder(PendingData);
    const int itemNo = PendingItemNo, offset = PendingOffset;
    PendingData = nullptr;
    PendingItemNo = PendingOffset = -1;
    const int r = ResetRequested ? 1 : TCustomRFData::CompareDocPositions(CurData, ItemNo, data, itemNo);
    // A place ahead of the walk (r < 0) needs nothing, since the walk still comes to it. The item
    // may also have been deleted since SetBackTo.
    if (r >= 0 && itemNo < data->ItemCount()) {
      CurData = data;
      ItemNo = itemNo;
      TCustomRFItemInfo* item = data->GetItem(itemNo);
      item->StateFlags &= ~RFSpellCheckedBit;
      if (r > 0) {
        // In "one two three", offset 6 is the "w": ScanPos goes from 5 back to 3, the space before
        // "two", and the words before it are not asked about again.
        TextLoaded = offset > 1;
        if (TextLoaded) {
          // The scan resumes at the start of the word that holds the offset.
          Text = data->GetItemTextA(itemNo);
          ScanPos = std::min<std::size_t>(static_cast<std::size_t>(offset - 1), Text.size());
          if (ScanPos > 0) --ScanPos;
          while (ScanPos > 0 && !IsDelimiter(Text[ScanPos])) --ScanPos;
        }
      } else {
        if (!KeepPainters) RFClearLiveSpelling(item);
        TextLoaded = false;
      }
    }
  }
  ResetRequested = false;
}

void TRFWordEnumThread::CheckRestart(TCustomRFData* data, int itemNo) {
  if (!CaretWordPending) return;
  data = Holder(data);
  CaretWordPending = false;
  if (!WalkAttached()) Reset(Control);
  const int r = TCustomRFData::CompareDocPositions(CurData, ItemNo, data, itemNo);
  // The walk has yet to reach this item and will check it in its turn.
  if (r < 0) return;
  if (r > 0) RFClearLiveSpelling(data->GetItem(itemNo));
  PendingData = data;
  PendingItemNo = itemNo;
  PendingOffset = 0;
  KeepPainters = false;
  ApplyPending();
}

void TRFWordEnumThread::CellRemoved(TCustomRFData* cellData) {
  if (cellData != CurData) return;
  // The walk leaves at once: the document may be freed before the thread goes on.
  CurData = Control->RFData();
  ItemNo = 0;
  TextLoaded = false;
  ResetRequested = true;
}

bool TRFWordEnumThread::IsPositionChecked(TCustomRFData* data, int itemNo) {
  if (!WalkAttached()) return false;
  // The item being scanned counts as checked too.
  return TCustomRFData::CompareDocPositions(CurData, ItemNo, data, itemNo) >= 0;
}

namespace {

TRFCustomWordEnumThread* MakeWordEnumThread() { return new TRFWordEnumThread; }

}  // namespace

void RFThreadStartup() { RFWordEnumThreadClass = MakeWordEnumThread; }

std::string RFSpellingWordToUtf8(TCustomRichFlow* sender, const AnsiString& word, Integer styleNo) {
  // The same byte differs by code page: 233 is "é" in 1252 but "й" in 1251.
  return RFAnsiToUtf8(sender->RFData()->GetStyleCodePage(styleNo), word);
}

}  // namespace qz
