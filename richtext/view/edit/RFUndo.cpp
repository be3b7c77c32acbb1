/*
 * Holds the steps a user can take back or repeat and carries them out. A record keeps the old
 * value of one change, and its Undo hands that value to the document's matching Do_ method; typed
 * characters are changed here directly. Records gather in groups, and a list performs its last
 * group: TRFUndoInfos::Perform works out the items concerned, runs the records from last to first
 * and formats what they touched. Redo takes the same path, with an undo sequence opened in place
 * of a redo one. Typing and composite groups are performed piece by piece and leave the list once
 * used up.
 */
#include "richtext/view/edit/RFUndo.h"

#include "richtext/view/format/RFWordPaint.h"

#include "richtext/model/RFUnicode.h"
#include "richtext/view/control/RFScroll.h"
#include "richtext/view/edit/RFERFData.h"

#include <algorithm>

namespace qz {

// OwnerList must be set; AddInfo, AddTyping, AddUntyping and BindTo see to that. The destructors
// below allow for null.
TCustomRFData* TRFUndoInfo::GetRFData() const { return OwnerList->RFData; }

// Frees an item that a record still owns. Without a document the notices are left out, but the
// item and its checkpoint are freed all the same.
void RFFreeUndoItem(TCustomRFItemInfo* item, TCustomRFData* rfData) {
  if (!item) return;
  AnsiString text = item->ItemText;
  if (rfData) {
    rfData->ItemAction(rfiaDestroying, item, text);
    if (TCustomRFData* outermost = rfData->GetOutermostDocument()) outermost->ControlAction(2, item, -1);
  }
  delete item->Checkpoint;
  item->Checkpoint = nullptr;
  item->Free();
}

// Used in a pair: a record's Undo stores the item's minimum width before its change, and
// NeedsFullFormatAfter, which Perform calls right after, compares it with the width now. Reading
// the old width after the change would hide every difference.
bool RFWidthChangeNeedsFullFormat(int itemNo, Integer prevWidth, TRFEditRFData* data) {
  return data->WidthChangeNeedsFull(prevWidth, data->CalculateMinItemWidth(itemNo));
}

void TRFUndoItemNoInfo::GetItemRange(int& first, int& last, TRFEditRFData*) {
  // A record without an item leaves both values as the caller set them, so it does not widen
  // Perform's range.
  if (ItemNo < 0) return;
  first = ItemNo;
  last = RangeEnd >= 0 ? RangeEnd : ItemNo;
}

void TRFUndoReformateRange::Undo(TRFEditRFData* data) { data->Do_ReformateRange(ItemNo, RangeEnd, RootFormat); }

bool TRFUndoChangeTextInfo::NeedsFullFormatAfter(TRFEditRFData* data) {
  return RFWidthChangeNeedsFullFormat(ItemNo, OldMinWidth, data);
}

void TRFUndoChangeTextInfo::Undo(TRFEditRFData* data) {
  OldMinWidth = data->CalculateMinItemWidth(ItemNo);
  data->Do_ChangeText(ItemNo, Text);
}

bool TRFUndoDeleteSubstringInfo::NeedsFullFormatAfter(TRFEditRFData* data) {
  return RFWidthChangeNeedsFullFormat(ItemNo, OldMinWidth, data);
}

void TRFUndoDeleteSubstringInfo::Undo(TRFEditRFData* data) {
  OldMinWidth = data->CalculateMinItemWidth(ItemNo);
  data->Do_InsertSubstring(ItemNo, CharIndex, Text);
}

bool TRFRedoTypingInfo::NeedsFullFormatAfter(TRFEditRFData* data) {
  return RFWidthChangeNeedsFullFormat(ItemNo, OldMinWidth, data);
}

// Brings back one character per call, the last in Text, because AddUntyping appends them in the
// order they were undone. With "abc" typed at 5 and two characters undone, CharIndex is 8 and Text
// is "cb": the call takes "b" and puts it at 8 - 2 = 6.
void TRFRedoTypingInfo::Undo(TRFEditRFData* data) {
  OldMinWidth = data->CalculateMinItemWidth(ItemNo);
  const int unit = IsUnicode ? 2 : 1;
  const AnsiString ch = Text.substr(Text.size() - unit);
  const int position = CharIndex - CharCount();
  Text.resize(Text.size() - unit);
  TCustomRFItemInfo* item = data->GetItem(ItemNo);
  RFInsertItemText(ch, item->ItemText, position, IsUnicode ? rfioUnicode : 0);
  data->AfterItemTextChange(ItemNo, position, true);
  // The undo record for the typing still ends just before this position, so AddTyping lengthens it
  // again instead of starting a new step.
  data->UndoList->AddTyping(ItemNo, position, data->Editor(), IsUnicode);
}

TRFUndoItemInfo::~TRFUndoItemInfo() {
  // Item is set here just while the record owns it; Undo clears it when the document takes the
  // item over.
  if (Item) RFFreeUndoItem(Item, OwnerList ? OwnerList->RFData : nullptr);
}

bool TRFUndoDeleteItemInfo::NeedsFullFormatAfter(TRFEditRFData* data) {
  // An item that just fits does not widen the document, hence the strict comparison. Records that
  // remove items compare with >= instead, since an item exactly as wide as the document may be
  // what holds it at that width.
  return FullFormat || data->CalculateMinItemWidth(ItemNo) > data->DocumentWidth();
}

void TRFUndoDeleteItemInfo::Undo(TRFEditRFData* data) {
  AnsiString text = Text;
  TCustomRFItemInfo* item = Item;
  // Ownership passes to the document. Without this the destructor would free an item that is in
  // use.
  Item = nullptr;
  data->Do_InsertItem(ItemNo, text, item, true, FullFormat);
}

TRFUndoItemListInfo::~TRFUndoItemListInfo() {
  for (int i = 0; i < List->Count(); ++i) RFFreeUndoItem(List->GetItem(i), OwnerList ? OwnerList->RFData : nullptr);
  delete List;
}

void TRFUndoItemRangeInfo::GetItemRange(int& first, int& last, TRFEditRFData*) {
  first = FirstItemNo;
  // The range reaches one past the restored items, so the item behind them is formatted too: three
  // items from 4 give 4 to 7. Perform cuts it at the document's end.
  last = RangeEnd != -1 ? RangeEnd : FirstItemNo + List->Count();
}

bool TRFUndoDeleteItemsInfo::NeedsFullFormatAfter(TRFEditRFData* data) {
  return FullFormat || data->CalculateMinWidthOfRange(FirstItemNo, LastItemNo) > data->DocumentWidth();
}

void TRFUndoDeleteItemsInfo::Undo(TRFEditRFData* data) {
  const int count = List->Count();
  data->Do_InsertItems(FirstItemNo, List, FullFormat, true);
  // NeedsFullFormatAfter measures the items up to LastItemNo, which is known once they are back.
  LastItemNo = FirstItemNo + count - 1;
  // The document has the items now; an emptied list leaves the destructor nothing to free.
  List->Clear();
}

void TRFUndoParaListInfo::GetItemRange(int& first, int& last, TRFEditRFData*) {
  first = FirstItemNo;
  last = FirstItemNo + List->Count();
}

void TRFUndoParaListInfo::Undo(TRFEditRFData* data) { data->Do_ParaList(FirstItemNo, List, FullFormat); }

void TRFUndoParaInfo::GetItemRange(int& first, int& last, TRFEditRFData*) {
  first = ItemNo;
  last = ItemNo + ItemCount;
}

void TRFUndoParaInfo::Undo(TRFEditRFData* data) {
  // Do_Para takes the last item itself, so this is one less than the range reported for
  // formatting.
  data->Do_Para(ItemNo, ItemNo + ItemCount - 1, OldParaNo, FullFormat);
}

bool TRFUndoStyleNoInfo::NeedsFullFormatAfter(TRFEditRFData* data) {
  return RFWidthChangeNeedsFullFormat(ItemNo, OldMinWidth, data);
}

void TRFUndoStyleNoInfo::Undo(TRFEditRFData* data) {
  OldMinWidth = data->CalculateMinItemWidth(ItemNo);
  data->Do_StyleNo(ItemNo, OldStyleNo);
}

void TRFUndoAssociatedTextStyleNoInfo::Undo(TRFEditRFData* data) {
  OldMinWidth = data->CalculateMinItemWidth(ItemNo);
  data->Do_AssociatedTextStyleNo(ItemNo, OldStyleNo);
}

void TRFUndoNewLineInfo::Undo(TRFEditRFData* data) { data->Do_NewLine(ItemNo, WasContinuing, FullFormat, OldParaNo); }

void TRFUndoBRInfo::Undo(TRFEditRFData* data) {
  bool full = false;
  data->Do_BR(ItemNo, HadLineBreak, full);
}

void TRFUndoPageBreakInfo::Undo(TRFEditRFData* data) { data->Do_PageBreak(ItemNo, HadPageBreak); }

bool TRFUndoExtraIntProperty::NeedsFullFormatAfter(TRFEditRFData* data) {
  return RFWidthChangeNeedsFullFormat(ItemNo, OldMinWidth, data);
}

void TRFUndoExtraIntProperty::Undo(TRFEditRFData* data) {
  OldMinWidth = data->CalculateMinItemWidth(ItemNo);
  data->Do_ExtraIntProperty(ItemNo, Property, SavedValue);
}

bool TRFUndoResizeInfo::NeedsFullFormatAfter(TRFEditRFData* data) {
  return RFWidthChangeNeedsFullFormat(ItemNo, OldMinWidth, data);
}

void TRFUndoResizeInfo::Undo(TRFEditRFData* data) {
  OldMinWidth = data->CalculateMinItemWidth(ItemNo);
  data->Do_Resize(ItemNo, SavedWidth, SavedHeight, false);
}

void TRFUndoExtraStrProperty::Undo(TRFEditRFData* data) { data->Do_ExtraStrProperty(ItemNo, Property, SavedValue); }

bool TRFUndoInsertSubstringInfo::NeedsFullFormatAfter(TRFEditRFData* data) {
  return RFWidthChangeNeedsFullFormat(ItemNo, OldMinWidth, data);
}

void TRFUndoInsertSubstringInfo::Undo(TRFEditRFData* data) {
  OldMinWidth = data->CalculateMinItemWidth(ItemNo);
  data->Do_DeleteSubstring(ItemNo, CharIndex, CharCount);
}

bool TRFUndoTypingInfo::NeedsFullFormatAfter(TRFEditRFData* data) {
  return RFWidthChangeNeedsFullFormat(ItemNo, TypingOldMinWidth, data);
}

// Takes back one character per call, the last one typed, and passes it to the redo list. The
// record stays in use until CharCount reaches 0.
void TRFUndoTypingInfo::Undo(TRFEditRFData* data) {
  TypingOldMinWidth = data->CalculateMinItemWidth(ItemNo);
  if (ItemNo < 0 || ItemNo >= data->ItemCount()) throw Exception("Undo error");
  AnsiString& text = data->GetItem(ItemNo)->ItemText;
  const int unit = IsUnicode ? 2 : 1;
  // CharIndex counts from 1. Three characters typed at 5 put the last at 7, which is index 5 + 3 -
  // 2 = 6 in the text, or byte 12 with two bytes a character.
  const std::size_t at = static_cast<std::size_t>(CharIndex + CharCount - 2) * unit;
  // The text no longer holds what was typed. The exception makes the list drop the whole group and
  // format the document anew.
  if (CharCount <= 0 || at + unit > text.size()) throw Exception("Undo error");
  const AnsiString removed = text.substr(at, unit);
  text.erase(at, unit);
  --CharCount;
  data->AfterItemTextChange(ItemNo, CharIndex + CharCount, true);
  // The redo position is one past the removed character: CharCount has already gone down, so 5 + 2
  // + 1 = 8 for the character at 7.
  data->RedoList->AddUntyping(removed, ItemNo, data->Editor(), CharIndex + CharCount + 1);
}

bool TRFUndoInsertItemsInfo::NeedsFullFormatBefore(TRFEditRFData* data) {
  // Asked before the items go, while they can still be measured.
  return data->CalculateMinWidthOfRange(ItemNo, ItemNo + ItemCount - 1) >= data->DocumentWidth();
}

void TRFUndoInsertItemsInfo::Undo(TRFEditRFData* data) { data->Do_DeleteItems(ItemNo, ItemNo + ItemCount - 1, FullFormat); }

bool TRFUndoInsertItemInfo::NeedsFullFormatBefore(TRFEditRFData* data) {
  return data->CalculateMinItemWidth(ItemNo) >= data->DocumentWidth();
}

void TRFUndoInsertItemInfo::Undo(TRFEditRFData* data) { data->Do_DeleteItem(ItemNo, FullFormat); }

void TRFUndoTagInfo::Undo(TRFEditRFData* data) { data->Do_Tag(ItemNo, OldTag, false); }

void TRFUndoAddCPInfo::Undo(TRFEditRFData* data) { data->Do_DeleteCP(ItemNo); }

void TRFUndoDeleteCPInfo::Undo(TRFEditRFData* data) {
  TRFCPInfo* cp = Checkpoint;
  // The document takes the checkpoint over, so the record must let go of it first.
  Checkpoint = nullptr;
  data->Do_AddCP(ItemNo, cp);
}

// Also stores the width that NeedsFullFormatAfter compares with, so it must run before the
// properties change. An item at least as wide as the document may narrow it when it shrinks.
bool TRFUndoModifyItemProps::NeedsFullFormatBefore(TRFEditRFData* data) {
  if (!ChangesSize || !ChangesWidth) return false;
  OldMinWidth = data->CalculateMinItemWidth(ItemNo);
  return OldMinWidth >= data->DocumentWidth();
}

bool TRFUndoModifyItemProps::NeedsFullFormatAfter(TRFEditRFData* data) {
  if (!ChangesSize || !ChangesWidth) return false;
  const Integer now = data->CalculateMinItemWidth(ItemNo);
  // An unchanged width needs no full format, even for an item wider than the document.
  return now != OldMinWidth && now > data->DocumentWidth();
}

TRFUndoModifyItemTerminator::TRFUndoModifyItemTerminator() {
  ChangesWidth = ChangesSize = true;
  RecordKind = rfudkModifyItem;
}

// Records run backwards, so the closing terminator comes first and has to open the pair in the
// opposite direction.
void TRFUndoModifyItemTerminator::Undo(TRFEditRFData* data) { data->Do_ModifyTerminator(ItemNo, !IsOpening); }

void TRFUndoModifyItemIntProperty::Undo(TRFEditRFData* data) {
  if (auto* redo = data->Do_ModifyItemIntProperty(ItemNo, Target, PropName, SavedValue.AsInteger(), ChangesSize,
                                                  ChangesWidth, RedoClass()))
    FillRedoRecord(redo);
}

void TRFUndoModifyItemIntProperties::Undo(TRFEditRFData* data) {
  if (auto* redo = data->Do_ModifyItemIntProperties(ItemNo, Target, Props, ChangesSize, ChangesWidth, RedoClass()))
    FillRedoRecord(redo);
}

TRFCompositeUndo::TRFCompositeUndo() : InnerList(new TRFUndoList(nullptr)) {}
TRFCompositeUndo::~TRFCompositeUndo() { delete InnerList; }

// Performs one group of the inner list per call. IsFinished keeps the outer group in its list
// until the inner one is empty.
void TRFCompositeUndo::Undo(TRFEditRFData* data) { InnerList->Undo(data); }

// Groups.

void TRFUndoInfos::BindTo(TRFUndoList* list) {
  // Records that come from another list must point to the one that owns them now, because their
  // destructors reach the document through it.
  for (int i = 0; i < Count(); ++i) GetInfo(i)->OwnerList = list;
}

void TRFUndoInfos::Undo(TRFEditRFData* data, bool reformat) {
  data->BeginRedoSequence(GroupType, Title);
  Perform(data, reformat);
}

void TRFUndoInfos::Redo(TRFEditRFData* data, bool reformat) {
  data->BeginNamedUndoSequence(GroupType, Title, false);
  Perform(data, reformat);
}

// The first record alone decides, as a typing or composite record is the first of its group.
// Typing "abc" takes three undos to finish; a group of another kind is finished after one.
bool TRFUndoInfos::IsFinished() const {
  if (Count() == 0) return true;
  TRFUndoInfo* first = GetInfo(0);
  if (auto* typing = dynamic_cast<TRFUndoTypingInfo*>(first)) return typing->CharCount == 0;
  if (auto* redo = dynamic_cast<TRFRedoTypingInfo*>(first)) return redo->Text.empty();
  if (auto* composite = dynamic_cast<TRFCompositeUndo*>(first)) return composite->InnerList->Count() == 0;
  return true;
}

void TRFUndoInfos::Perform(TRFEditRFData* data, bool reformat) {
  if (Count() == 0) return;
  data->Deselect(false);
  bool needsFormat = false, needsRoot = false;
  // Starts as an empty range, first item high and last item low, which the first record with a
  // range replaces.
  int start = data->ItemCount() - 1, end = 0, delta = 0;
  for (int i = Count() - 1; i >= 0; --i) {
    TRFUndoInfo* info = GetInfo(i);
    needsFormat = needsFormat || info->NeedsFormat();
    needsRoot = needsRoot || info->NeedsRootFormat();
    int first = start, last = end;
    info->GetItemRange(first, last, data);
    // Earlier records number the items as they will be once the later ones are undone, so items
    // restored so far push the end back. A record that restores two items at 3 gives delta 2; a
    // following one for item 1 then reports 1 to 3.
    if (delta > 0) last += delta;
    const int d = info->ItemCountDelta();
    if (d > 0) last += d;
    delta += d;
    start = std::min(start, first);
    end = std::max(end, last);
  }
  // If no record named a range, start is still the last item and end the first; swapped, they
  // cover the whole document.
  if (end < start) std::swap(start, end);
  start = std::max(start, 0);
  end = std::max(end, start);
  // At least one item must remain in the range after a removal. Taking out items 4 to 6 gives
  // delta -3 and would end at 3, so end becomes 4 + 3 = 7 and the item left there is number 4.
  if (end + delta < start) end = start - delta;
  end = std::min(end, data->ItemCount() - 1);

  // Draw items are looked up before any record runs, while they still match the items. FormatParas
  // later gets these old numbers together with delta.
  int startDrawNo = -1, endDrawNo = -1, offs = 0;
  // The rebuilt part starts in an item the records leave in place.
  const int startItem = std::max(start - 1, 0);
  if (startItem < data->ItemCount()) data->ItemToDrawItem(startItem, 1, startDrawNo, offs);
  if (end >= 0 && end < data->ItemCount()) data->ItemToDrawItem(end, 1, endDrawNo, offs);
  if (startDrawNo < 0) startDrawNo = 0;
  if (endDrawNo < 0) endDrawNo = data->DrawItems()->Count() - 1;

  bool full = false;
  int depth = 0;
  Integer savedWidth = 0;
  for (int i = Count() - 1; i >= 0; --i) {
    TRFUndoInfo* info = GetInfo(i);
    // Records between two terminators change one item in several steps, so widths are judged for
    // the pair as a whole and not inside it.
    if (depth == 0) full = needsFormat && (full || info->NeedsFullFormatBefore(data));
    if (auto* terminator = dynamic_cast<TRFUndoModifyItemTerminator*>(info)) {
      if (terminator->IsOpening) {
        // The closing terminator, met first, measured the item before the changes; its width goes
        // to the opening one, whose NeedsFullFormatAfter compares across the whole pair. With 300
        // saved, 500 now and a document 400 wide, the answer is a full format.
        if (--depth == 0) terminator->OldMinWidth = savedWidth;
      } else {
        if (depth == 0) savedWidth = terminator->OldMinWidth;
        ++depth;
      }
    }
    if (info->NeedsFullFormatNow()) {
      // This record needs the layout up to date before it runs. The format at the end is then
      // dropped, along with the full flag.
      data->ForceFormat(0);
      needsFormat = false;
    }
    info->Undo(data);
    if (depth == 0) full = needsFormat && (full || info->NeedsFullFormatAfter(data));
  }

  // From here on the items are numbered as they are after the change, so the end moves by delta.
  int first = std::clamp(start, 0, std::max(data->ItemCount() - 1, 0));
  int last = std::clamp(end + delta, first, std::max(data->ItemCount() - 1, 0));
  for (int i = first; i <= last && i < data->ItemCount(); ++i) RFClearLiveSpelling(data->GetItem(i));
  data->AfterItemTextChange(first, 0, false);

  // A full format is worth its cost just when the minimum width really differs from the document's
  // width, or when there is nothing to format in part. Otherwise the paragraphs between the saved
  // draw items are enough.
  if (reformat && needsFormat) {
    if (data->ItemCount() == 0 || data->DrawItems()->Count() == 0 ||
        (full && data->CalculateMinWidthFrom(0) != data->DocumentWidth()))
      data->Format(false, true, 0, 0, false, nullptr);
    else
      data->FormatParas(startDrawNo, endDrawNo, true, delta);
  }
  // a cell editor opened by a record keeps the caret
  auto* control = dynamic_cast<TRFScroller*>(data->GetParentControl());
  if (!control || !control->InplaceEditor) data->SetCaretAt(CaretItem, CaretOffset, true);
  data->Invalidate();
  if (needsRoot)
    if (auto* root = dynamic_cast<TCustomRFFormattedData*>(data->GetRootDocument()))
      root->Format(false, true, 0, 0, false, nullptr);
}

// Lists.

bool TRFUndoList::LastIsTyping() const {
  TRFUndoInfos* last = LastGroup();
  return last && last->Count() == 1 && last->GetInfo(0)->RecordKind == rfudkTyping;
}

bool TRFUndoList::BeginItem(Byte groupType, const AnsiString& title, int caretItem, int caretOffset,
                            TCustomRichFlowEdit*) {
  if (!Records()) return false;
  if (GroupOpen()) return true;
  auto* group = new TRFUndoInfos;
  group->GroupType = groupType;
  group->Title = title;
  group->CaretItem = caretItem;
  group->CaretOffset = caretOffset;
  // A group that was begun but got no record is replaced. Its title and caret place pass to the
  // new one, so the step still starts where the user was.
  if (TRFUndoInfos* last = LastGroup(); last && last->Count() == 0) {
    group->Title = last->Title;
    group->CaretItem = last->CaretItem;
    group->CaretOffset = last->CaretOffset;
    DeleteLastEmpty();
  }
  overLimit_.Clear();  // the last group is kept
  // The oldest groups go for the limit once the new group is kept: an operation that records nothing costs
  // no earlier step.
  while (MaxGroups > 0 && Count() >= MaxGroups) {
    overLimit_.Add(Get(0));
    // The group lives on in overLimit_, from where DeleteLastEmpty can put it back. With a limit
    // of 3 and three groups, the oldest moves out and the new one makes three again. A limit below
    // zero means none.
    DeleteWithoutFree(0);
  }
  Add(group);
  return true;
}

void TRFUndoList::Clear() {
  overLimit_.Clear();
  TRFList::Clear();
}

// The list owns the record from the call on, so it is deleted before each exception. A typing
// group takes no second record, because its undo goes character by character.
void TRFUndoList::AddInfo(TRFUndoInfo* info, TCustomRichFlowEdit*) {
  if (Count() == 0) {
    delete info;
    throw ERichFlowError("Can't modify empty undo list");
  }
  if (LastIsTyping()) {
    delete info;
    throw ERichFlowError("Incorrect adding into undo list");
  }
  info->OwnerList = this;
  LastGroup()->Add(info);
}

void TRFUndoList::AddInfos(TRFUndoInfos* infos, TCustomRichFlowEdit*) {
  infos->BindTo(this);
  Add(infos);
}

void TRFUndoList::DeleteLastEmpty() {
  if (TRFUndoInfos* last = LastGroup(); !last || last->Count() > 0) return;
  Delete(Count() - 1);
  // Goes from the newest to the oldest, each put in front, so that they end up in their old order.
  for (int i = overLimit_.Count() - 1; i >= 0; --i) {
    Insert(0, overLimit_.Get(i));
    overLimit_.DeleteWithoutFree(i);
  }
}

void TRFUndoList::AddTyping(int itemNo, int position, TCustomRichFlowEdit* editor, bool isUnicode) {
  if (!Records()) return;
  if (GroupOpen()) {
    // An open group takes the character as an ordinary insertion: it stays one step, neither emptied out
    // nor joined to the step before, whatever is recorded after it.
    auto* inserted = new TRFUndoInsertSubstringInfo;
    inserted->RecordKind = rfudkInsertText;
    inserted->ItemNo = itemNo;
    inserted->CharIndex = position;
    inserted->CharCount = 1;
    return AddInfo(inserted, editor);
  }
  if (MaxGroups == 0) return;
  // An empty group at the end would keep the character from joining the typing before it.
  DeleteLastEmpty();
  if (TRFUndoInfos* last = LastGroup(); last && last->Count() > 0) {
    auto* typing = dynamic_cast<TRFUndoTypingInfo*>(last->GetInfo(0));
    // Joins only a character typed right behind the last one: a record from 5 with 2 characters
    // takes position 7. Anything else starts a new step.
    if (typing && typing->ItemNo == itemNo && typing->CharIndex + typing->CharCount == position) {
      ++typing->CharCount;
      ++last->CaretOffset;
      return;
    }
  }
  BeginItem(rfutTyping, "", itemNo, position, editor);
  auto* typing = new TRFUndoTypingInfo;
  typing->RecordKind = rfudkTyping;
  typing->ItemNo = itemNo;
  typing->CharIndex = position;
  typing->CharCount = 1;
  typing->IsUnicode = isUnicode;
  typing->OwnerList = this;
  LastGroup()->Add(typing);
}

// The counterpart of AddTyping for characters taken back, which come from right to left. After "c"
// is undone at 7 the record has CharIndex 8; "b" then arrives with position 7 = 8 - 1 and joins
// it.
void TRFUndoList::AddUntyping(const AnsiString& text, int itemNo, TCustomRichFlowEdit* editor, int position) {
  if (MaxGroups == 0) return;
  DeleteLastEmpty();
  if (TRFUndoInfos* last = LastGroup(); last && last->Count() > 0) {
    auto* redo = dynamic_cast<TRFRedoTypingInfo*>(last->GetInfo(0));
    if (redo && redo->ItemNo == itemNo && redo->CharIndex - redo->CharCount() == position) {
      redo->Text += text;
      --last->CaretOffset;
      return;
    }
  }
  BeginItem(rfutTyping, "", itemNo, position, editor);
  auto* redo = new TRFRedoTypingInfo;
  redo->RecordKind = rfudkTyping;
  redo->ItemNo = itemNo;
  redo->CharIndex = position;
  redo->Text = text;
  // The text is one character here, so two bytes mean Unicode.
  redo->IsUnicode = text.size() > 1;
  redo->OwnerList = this;
  LastGroup()->Add(redo);
}

void TRFUndoList::Perform(TRFEditRFData* data, bool redo) {
  if (Count() == 0) throw ERichFlowError("Undo buffer is empty");
  TRFUndoInfos* group = LastGroup();
  try {
    if (redo) group->Redo(data, FormatLock <= 0);
    else group->Undo(data, FormatLock <= 0);
  } catch (...) {
    // A half-performed group cannot be performed again: drop it and what was recorded for it.
    Delete(IndexOf(group));
    data->RedoList->Clear();
    data->UndoState = 0;
    // The records may have stopped half-way, leaving the draw items out of step with the items, so
    // everything is formatted before the exception goes on.
    data->Format(false, true, 0, 0, false, nullptr);
    throw;
  }
  AfterPerform(group);
}

void TRFUndoList::Undo(TRFEditRFData* data) { Perform(data, false); }
void TRFUndoList::Redo(TRFEditRFData* data) { Perform(data, true); }

void TRFUndoList::AfterPerform(TRFUndoInfos* group) {
  const int index = IndexOf(group);
  // Performing the group may already have taken it out of the list.
  if (index < 0) return;
  // An unfinished group stays for the next call, with its caret place moved by one: back for
  // typing, forward for the rest.
  if (group->IsFinished()) Delete(index);
  else if (dynamic_cast<TRFUndoTypingInfo*>(group->GetInfo(0))) --group->CaretOffset;
  else ++group->CaretOffset;
}

void TRFUndoList::ChangeGroupMode(bool on) {
  GroupDepth += on ? 1 : -1;
  if (!on) KeepStep();
}

void TRFUndoList::KeepStep() {
  if (GroupDepth > 0) return;
  // The step now has records, so the old groups set aside for the limit can go for good. Until
  // then they may still come back.
  if (TRFUndoInfos* last = LastGroup(); last && last->Count() > 0) overLimit_.Clear();
}

bool TRFUndoList::EndGroupMode(int mark) {
  --GroupDepth;  // the step is kept by the change it reports, which may still be taken back
  // Compared before PopIfEmpty, which may delete this group. If mark was 2 and the group still has
  // 2 records, nothing was recorded; a negative mark always reports a record.
  const TRFUndoInfos* last = LastGroup();
  const bool recorded = mark < 0 || !last || last->Count() != mark;
  PopIfEmpty();
  return recorded;
}

void TRFUndoList::PopIfEmpty() {
  // Inside an open group an empty step must stay, since its records are still to come.
  if (GroupDepth <= 0) DeleteLastEmpty();
}

void TRFUndoList::DeleteLastIfEmpty() { DeleteLastEmpty(); }

// Drops records without performing them: with first 2 of five records, 0 and 1 stay. The tail's
// caret place does not matter, as the tail is deleted at once.
void TRFUndoList::ForgetRecordsFrom(int first) {
  if (first < 0 || !LastGroup()) return;
  SplitLastGroup(first, 0, 0);
  Delete(Count() - 1);
  PopIfEmpty();
}

// Moves the records from first on into a new last group, which is then the first to be undone. The
// title stays with the earlier part.
void TRFUndoList::SplitLastGroup(int first, int caretItem, int caretOffset) {
  TRFUndoInfos* group = LastGroup();
  if (!group) return;
  auto* tail = new TRFUndoInfos;
  tail->GroupType = group->GroupType;
  tail->CaretItem = caretItem;
  tail->CaretOffset = caretOffset;
  while (group->Count() > first) {
    // The index stays the same because each removal moves the next record into its place, which
    // also keeps their order.
    tail->Add(group->Get(first));
    group->DeleteWithoutFree(first);
  }
  Add(tail);
}

}  // namespace qz
