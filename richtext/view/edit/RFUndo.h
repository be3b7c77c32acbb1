// Undo and redo: records of elementary changes, groups of records per user operation, and the undo and
// redo lists. Records never change the document themselves: they call the editing data's Do_ operations,
// which record the opposite change in the list the editing data names as destination.
#pragma once

#include "richtext/model/RFCommon.h"
#include "richtext/model/RFData.h"
#include "platform/rtl/Variants.h"

namespace qz {

class TCustomRFData;
class TRFEditRFData;
class TCustomRichFlowEdit;
class TRFUndoList;

// Record kinds.
constexpr Byte rfudkReformat = 0, rfudkDeleteItem = 1, rfudkDeleteItems = 2, rfudkDeleteText = 3,
               rfudkInsertItem = 4, rfudkInsertItems = 5, rfudkInsertText = 6, rfudkNewLine = 7, rfudkBR = 8,
               rfudkPara = 9, rfudkPageBreak = 10, rfudkTyping = 11, rfudkTag = 12, rfudkStyleNo = 13,
               rfudkCheckpoint = 14, rfudkModifyItem = 15, rfudkChangeText = 16;

// Group kinds (undo types).
constexpr Byte rfutNone = 0, rfutDelete = 1, rfutInsert = 2, rfutPara = 3, rfutInsertText = 4,
               rfutRemovePageBreak = 6, rfutTyping = 7, rfutStyleNo = 9, rfutModifyItem = 13;

// One elementary change.
class TRFUndoInfo : public TObject {
  QZ_CLASS(TRFUndoInfo, TObject)

 public:
  Byte RecordKind = 0;
  TRFUndoList* OwnerList = nullptr;

  virtual bool NeedsFullFormatBefore(TRFEditRFData*) { return false; }
  virtual bool NeedsFullFormatAfter(TRFEditRFData*) { return false; }
  virtual bool NeedsFormat() { return true; }
  virtual bool NeedsRootFormat() { return false; }
  virtual bool NeedsFullFormatNow() { return false; }
  virtual void Undo(TRFEditRFData*) {}
  virtual void GetItemRange(int& /*first*/, int& /*last*/, TRFEditRFData*) {}
  virtual int ItemCountDelta() { return 0; }
  // The document of the list that holds the record.
  TCustomRFData* GetRFData() const;
};

class TRFUndoItemNoInfo : public TRFUndoInfo {
  QZ_CLASS(TRFUndoItemNoInfo, TRFUndoInfo)

 public:
  int ItemNo = 0;
  int RangeEnd = -1;
  void GetItemRange(int& first, int& last, TRFEditRFData*) override;
};

class TRFUndoReformateRange : public TRFUndoItemNoInfo {
  QZ_CLASS(TRFUndoReformateRange, TRFUndoItemNoInfo)

 public:
  bool RootFormat = false;
  bool NeedsRootFormat() override { return RootFormat; }
  void Undo(TRFEditRFData* data) override;
};

class TRFUndoRawStringInfo : public TRFUndoItemNoInfo {
  QZ_CLASS(TRFUndoRawStringInfo, TRFUndoItemNoInfo)

 public:
  AnsiString Text;
};

class TRFUndoChangeTextInfo : public TRFUndoRawStringInfo {
  QZ_CLASS(TRFUndoChangeTextInfo, TRFUndoRawStringInfo)

 public:
  Integer OldMinWidth = 0;
  bool NeedsFullFormatAfter(TRFEditRFData* data) override;
  void Undo(TRFEditRFData* data) override;
};

class TRFUndoSubStringInfo : public TRFUndoRawStringInfo {
  QZ_CLASS(TRFUndoSubStringInfo, TRFUndoRawStringInfo)

 public:
  int CharIndex = 0;
};

class TRFUndoDeleteSubstringInfo : public TRFUndoSubStringInfo {
  QZ_CLASS(TRFUndoDeleteSubstringInfo, TRFUndoSubStringInfo)

 public:
  Integer OldMinWidth = 0;
  bool NeedsFullFormatAfter(TRFEditRFData* data) override;
  void Undo(TRFEditRFData* data) override;
};

// Characters taken away by undoing typing, the last typed first; CharIndex is the position after them.
class TRFRedoTypingInfo : public TRFUndoSubStringInfo {
  QZ_CLASS(TRFRedoTypingInfo, TRFUndoSubStringInfo)

 public:
  Integer OldMinWidth = 0;
  bool IsUnicode = false;
  int CharCount() const { return static_cast<int>(Text.size()) / (IsUnicode ? 2 : 1); }
  bool NeedsFullFormatAfter(TRFEditRFData* data) override;
  void Undo(TRFEditRFData* data) override;
};

// An item out of the document, owned by the record until undo gives it back.
class TRFUndoItemInfo : public TRFUndoRawStringInfo {
  QZ_CLASS(TRFUndoItemInfo, TRFUndoRawStringInfo)

 public:
  TCustomRFItemInfo* Item = nullptr;
  ~TRFUndoItemInfo() override;
};

class TRFUndoDeleteItemInfo : public TRFUndoItemInfo {
  QZ_CLASS(TRFUndoDeleteItemInfo, TRFUndoItemInfo)

 public:
  bool FullFormat = false;
  int ItemCountDelta() override { return 1; }
  bool NeedsFullFormatAfter(TRFEditRFData* data) override;
  void Undo(TRFEditRFData* data) override;
};

// Items out of the document (with their texts), owned by the record.
class TRFUndoItemListInfo : public TRFUndoInfo {
  QZ_CLASS(TRFUndoItemListInfo, TRFUndoInfo)

 public:
  TRFItemList* List = new TRFItemList;
  ~TRFUndoItemListInfo() override;
};

class TRFUndoItemRangeInfo : public TRFUndoItemListInfo {
  QZ_CLASS(TRFUndoItemRangeInfo, TRFUndoItemListInfo)

 public:
  int FirstItemNo = 0;
  int RangeEnd = -1;
  void GetItemRange(int& first, int& last, TRFEditRFData*) override;
};

// Deleted items in reverse document order.
class TRFUndoDeleteItemsInfo : public TRFUndoItemRangeInfo {
  QZ_CLASS(TRFUndoDeleteItemsInfo, TRFUndoItemRangeInfo)

 public:
  int LastItemNo = 0;
  bool FullFormat = false;
  int ItemCountDelta() override { return List->Count(); }
  bool NeedsFullFormatAfter(TRFEditRFData* data) override;
  void Undo(TRFEditRFData* data) override;
};

class TRFUndoListInfo : public TRFUndoInfo {
  QZ_CLASS(TRFUndoListInfo, TRFUndoInfo)

 public:
  TRFIntegerList* List = new TRFIntegerList;
  ~TRFUndoListInfo() override { delete List; }
};

// The old paragraph style of each item of a range.
class TRFUndoParaListInfo : public TRFUndoListInfo {
  QZ_CLASS(TRFUndoParaListInfo, TRFUndoListInfo)

 public:
  bool FullFormat = false;
  int FirstItemNo = 0;
  void GetItemRange(int& first, int& last, TRFEditRFData*) override;
  bool NeedsFullFormatAfter(TRFEditRFData*) override { return FullFormat; }
  void Undo(TRFEditRFData* data) override;
};

// One old paragraph style for a range.
class TRFUndoParaInfo : public TRFUndoItemNoInfo {
  QZ_CLASS(TRFUndoParaInfo, TRFUndoItemNoInfo)

 public:
  bool FullFormat = false;
  Integer OldParaNo = 0;
  int ItemCount = 0;
  void GetItemRange(int& first, int& last, TRFEditRFData*) override;
  bool NeedsFullFormatAfter(TRFEditRFData*) override { return FullFormat; }
  void Undo(TRFEditRFData* data) override;
};

class TRFUndoStyleNoInfo : public TRFUndoItemNoInfo {
  QZ_CLASS(TRFUndoStyleNoInfo, TRFUndoItemNoInfo)

 public:
  Integer OldMinWidth = 0;
  Integer OldStyleNo = 0;
  bool NeedsFullFormatAfter(TRFEditRFData* data) override;
  void Undo(TRFEditRFData* data) override;
};

class TRFUndoAssociatedTextStyleNoInfo : public TRFUndoStyleNoInfo {
  QZ_CLASS(TRFUndoAssociatedTextStyleNoInfo, TRFUndoStyleNoInfo)

 public:
  void Undo(TRFEditRFData* data) override;
};

class TRFUndoNewLineInfo : public TRFUndoItemNoInfo {
  QZ_CLASS(TRFUndoNewLineInfo, TRFUndoItemNoInfo)

 public:
  bool FullFormat = false;
  bool WasContinuing = false;
  Integer OldParaNo = 0;
  bool NeedsFullFormatAfter(TRFEditRFData*) override { return FullFormat; }
  void Undo(TRFEditRFData* data) override;
};

class TRFUndoBRInfo : public TRFUndoItemNoInfo {
  QZ_CLASS(TRFUndoBRInfo, TRFUndoItemNoInfo)

 public:
  bool HadLineBreak = false;
  void Undo(TRFEditRFData* data) override;
};

class TRFUndoPageBreakInfo : public TRFUndoItemNoInfo {
  QZ_CLASS(TRFUndoPageBreakInfo, TRFUndoItemNoInfo)

 public:
  bool HadPageBreak = false;
  void Undo(TRFEditRFData* data) override;
};

class TRFUndoExtraIntProperty : public TRFUndoItemNoInfo {
  QZ_CLASS(TRFUndoExtraIntProperty, TRFUndoItemNoInfo)

 public:
  Integer OldMinWidth = 0;
  Integer SavedValue = 0;
  TRFExtraItemProperty Property = rfepUnknown;
  bool NeedsFullFormatAfter(TRFEditRFData* data) override;
  void Undo(TRFEditRFData* data) override;
};

// An inserted control's size.
class TRFUndoResizeInfo : public TRFUndoItemNoInfo {
  QZ_CLASS(TRFUndoResizeInfo, TRFUndoItemNoInfo)

 public:
  Integer OldMinWidth = 0;
  Integer SavedWidth = 0, SavedHeight = 0;
  bool NeedsFullFormatAfter(TRFEditRFData* data) override;
  void Undo(TRFEditRFData* data) override;
};

class TRFUndoExtraStrProperty : public TRFUndoItemNoInfo {
  QZ_CLASS(TRFUndoExtraStrProperty, TRFUndoItemNoInfo)

 public:
  AnsiString SavedValue;
  TRFExtraItemStrProperty Property = rfespUnknown;
  bool NeedsFormat() override { return false; }
  void Undo(TRFEditRFData* data) override;
};

class TRFUndoInsertSubstringInfo : public TRFUndoItemNoInfo {
  QZ_CLASS(TRFUndoInsertSubstringInfo, TRFUndoItemNoInfo)

 public:
  Integer OldMinWidth = 0;
  int CharIndex = 0;
  int CharCount = 0;
  bool NeedsFullFormatAfter(TRFEditRFData* data) override;
  void Undo(TRFEditRFData* data) override;
};

// Characters typed one by one: CharIndex .. CharIndex + CharCount - 1.
class TRFUndoTypingInfo : public TRFUndoInsertSubstringInfo {
  QZ_CLASS(TRFUndoTypingInfo, TRFUndoInsertSubstringInfo)

 public:
  Integer TypingOldMinWidth = 0;
  bool IsUnicode = false;
  bool NeedsFullFormatAfter(TRFEditRFData* data) override;
  void Undo(TRFEditRFData* data) override;
};

class TRFUndoInsertItemsInfo : public TRFUndoItemNoInfo {
  QZ_CLASS(TRFUndoInsertItemsInfo, TRFUndoItemNoInfo)

 public:
  bool FullFormat = false;
  int ItemCount = 0;
  int ItemCountDelta() override { return -ItemCount; }
  bool NeedsFullFormatBefore(TRFEditRFData* data) override;
  bool NeedsFullFormatAfter(TRFEditRFData*) override { return FullFormat; }
  void Undo(TRFEditRFData* data) override;
};

class TRFUndoInsertItemInfo : public TRFUndoItemNoInfo {
  QZ_CLASS(TRFUndoInsertItemInfo, TRFUndoItemNoInfo)

 public:
  bool FullFormat = false;
  int ItemCountDelta() override { return -1; }
  bool NeedsFullFormatBefore(TRFEditRFData* data) override;
  bool NeedsFullFormatAfter(TRFEditRFData*) override { return FullFormat; }
  void Undo(TRFEditRFData* data) override;
};

class TRFUndoTagInfo : public TRFUndoItemNoInfo {
  QZ_CLASS(TRFUndoTagInfo, TRFUndoItemNoInfo)

 public:
  TRFTag OldTag;
  bool TagIsText = false;
  bool NeedsFormat() override { return false; }
  void Undo(TRFEditRFData* data) override;
};

class TRFUndoAddCPInfo : public TRFUndoItemNoInfo {
  QZ_CLASS(TRFUndoAddCPInfo, TRFUndoItemNoInfo)

 public:
  void Undo(TRFEditRFData* data) override;
};

class TRFUndoDeleteCPInfo : public TRFUndoItemNoInfo {
  QZ_CLASS(TRFUndoDeleteCPInfo, TRFUndoItemNoInfo)

 public:
  TRFCPInfo* Checkpoint = nullptr;
  bool TagIsText = false;
  ~TRFUndoDeleteCPInfo() override { delete Checkpoint; }
  void Undo(TRFEditRFData* data) override;
};

// A change of an item's properties that may change its size.
class TRFUndoModifyItemProps : public TRFUndoItemNoInfo {
  QZ_CLASS(TRFUndoModifyItemProps, TRFUndoItemNoInfo)

 public:
  Integer OldMinWidth = 0;
  bool ChangesWidth = false;
  bool ChangesSize = false;
  TObject* Target = nullptr;
  bool NeedsFormat() override { return ChangesSize; }
  bool NeedsFullFormatBefore(TRFEditRFData* data) override;
  bool NeedsFullFormatAfter(TRFEditRFData* data) override;
  virtual TClass RedoClass() { return ClassType(); }
  virtual void FillRedoRecord(TRFUndoModifyItemProps*) {}
};

// Brackets a change of one item made in several steps.
class TRFUndoModifyItemTerminator : public TRFUndoModifyItemProps {
  QZ_CLASS(TRFUndoModifyItemTerminator, TRFUndoModifyItemProps)

 public:
  TRFUndoModifyItemTerminator();
  bool IsOpening = false;
  void Undo(TRFEditRFData* data) override;
};

// One published property of the item (or of its Target) by name: its old value (a text for string
// properties).
class TRFUndoModifyItemIntProperty : public TRFUndoModifyItemProps {
  QZ_CLASS(TRFUndoModifyItemIntProperty, TRFUndoModifyItemProps)

 public:
  AnsiString PropName;
  Variant SavedValue;
  void Undo(TRFEditRFData* data) override;
};

// Several ordinal published properties: names with their old values.
class TRFUndoModifyItemIntProperties : public TRFUndoModifyItemProps {
  QZ_CLASS(TRFUndoModifyItemIntProperties, TRFUndoModifyItemProps)

 public:
  std::vector<std::pair<AnsiString, Integer>> Props;
  void Undo(TRFEditRFData* data) override;
};

class TRFUndoInfos;

// Groups of an inner editor inside one record: each undo performs one inner group.
class TRFCompositeUndo : public TRFUndoInfo {
  QZ_CLASS(TRFCompositeUndo, TRFUndoInfo)

 public:
  TRFCompositeUndo();
  ~TRFCompositeUndo() override;
  int ItemNo = 0;
  bool IsRedo = false;
  TRFUndoList* InnerList;
  bool NeedsFormat() override { return false; }
  void GetItemRange(int& first, int& last, TRFEditRFData*) override { first = last = ItemNo; }
  void Undo(TRFEditRFData* data) override;
};

// One user operation: its records in the order they were made.
class TRFUndoInfos : public TRFList {
  QZ_CLASS(TRFUndoInfos, TRFList)

 public:
  AnsiString Title;
  Byte GroupType = 0;
  int CaretItem = 0, CaretOffset = 0;

  TRFUndoInfo* GetInfo(int index) const { return static_cast<TRFUndoInfo*>(Get(index)); }
  void BindTo(TRFUndoList* list);
  void Undo(TRFEditRFData* data, bool reformat);
  void Redo(TRFEditRFData* data, bool reformat);
  void Perform(TRFEditRFData* data, bool reformat);
  bool IsFinished() const;
};

// Groups, the oldest first.
class TRFUndoList : public TRFList {
  QZ_CLASS(TRFUndoList, TRFList)

 public:
  explicit TRFUndoList(TCustomRFData* rfData) : RFData(rfData) {}
  // The groups go while this is still an undo list: their records reach the document through it.
  ~TRFUndoList() override { Clear(); }
  void Clear() override;
  int FormatLock = 0;
  TCustomRFData* RFData;
  int MaxGroups = -1;
  int GroupDepth = 0;
  // With MaxGroups 0 records are kept all the same, for an operation that takes them back when it fails.
  bool TakeBackOnly = false;
  bool Records() const { return MaxGroups != 0 || TakeBackOnly; }

  TRFUndoInfos* GetGroup(int index) const { return static_cast<TRFUndoInfos*>(Get(index)); }
  TRFUndoInfos* LastGroup() const { return Count() ? GetGroup(Count() - 1) : nullptr; }
  bool BeginItem(Byte groupType, const AnsiString& title, int caretItem, int caretOffset, TCustomRichFlowEdit* editor);
  void AddInfo(TRFUndoInfo* info, TCustomRichFlowEdit* editor);
  void AddInfos(TRFUndoInfos* infos, TCustomRichFlowEdit* editor);
  void AddTyping(int itemNo, int position, TCustomRichFlowEdit* editor, bool isUnicode);
  void AddUntyping(const AnsiString& text, int itemNo, TCustomRichFlowEdit* editor, int position);
  void Undo(TRFEditRFData* data);
  void Redo(TRFEditRFData* data);
  Byte CurrentUndoType() const { return Count() ? LastGroup()->GroupType : rfutNone; }
  // Ending group mode ends an application's or a table's step: kept when it holds records (KeepStep).
  void ChangeGroupMode(bool on);
  // The last group is a step kept (outside group mode, with records): what its opening set aside for
  // MaxGroups goes.
  void KeepStep();
  // The records of the last group, taken by an operation once its group is open; -1 when nothing is recorded.
  int RecordMark() const { return Records() && Count() ? LastGroup()->Count() : -1; }
  // Ends the group mode an operation began: a group of its own left empty goes, an open group of the
  // application's or a drop's stays. Answers whether the operation recorded anything after its mark (true
  // when it cannot tell).
  bool EndGroupMode(int mark);
  void PopIfEmpty();
  void DeleteLastIfEmpty();
  // Records kept for a take-back only (undo off) go: the last group's from `first` on, and the group when
  // that leaves it empty outside group mode.
  void ForgetRecordsFrom(int first);
  // The last group's records from `first` on become a group of their own, with the caret before them; the
  // last group stays, emptied when `first` is 0.
  void SplitLastGroup(int first, int caretItem, int caretOffset);

 private:
  bool LastIsTyping() const;
  // Group mode with a group to join: what is recorded goes into the last group.
  bool GroupOpen() const { return GroupDepth >= 1 && Count() > 0 && !LastIsTyping(); }
  // An empty last group goes; the groups its opening set aside come back.
  void DeleteLastEmpty();
  void Perform(TRFEditRFData* data, bool redo);
  // The oldest groups set aside for MaxGroups when the last group opened: freed once that group is kept
  // (KeepStep, a group opening after it, the list cleared), back in the list when it goes empty.
  TRFList overLimit_;
  void AfterPerform(TRFUndoInfos* group);
};

class TRFRedoList : public TRFUndoList {
  QZ_CLASS(TRFRedoList, TRFUndoList)

 public:
  using TRFUndoList::TRFUndoList;
};

// Frees an item that an undo record holds, with the removal notifications of the document.
void RFFreeUndoItem(TCustomRFItemInfo* item, TCustomRFData* rfData);

// Whether a change of the item's minimal width from prevWidth needs the whole document formatted.
bool RFWidthChangeNeedsFullFormat(int itemNo, Integer prevWidth, TRFEditRFData* data);

}  // namespace qz
