/*
 * Keeps the ordered list of items that makes up a document, together with the checkpoints, the
 * numbering of markers and sequence fields, the style use and the plain text that depend on it.
 * Incoming text is cut at breaks and tabs, encoded for its style and wrapped in items; an item
 * then gets its paragraph flags and a waiting checkpoint, is attached and appended, and is
 * registered for numbering last. Removal first takes an item out of the numbering and checkpoint
 * chains, then frees it, then drops its list entry. Items can hold further documents, so searches
 * go down through GetSubDocument and up through GetParentInfo, while import services are passed to
 * the root document.
 */
#include "richtext/model/RFData.h"

#include "richtext/model/RFFHelpers.h"
#include "richtext/model/RFTextRun.h"
#include "richtext/model/RFUnicode.h"

#include "platform/rtl/Format.h"
#include "platform/rtl/TextFileEncoding.h"

#include <algorithm>
#include <functional>

namespace qz {

// The text is stored in the item itself before the item enters the list, so an entry is found with
// its text in place.
void TRFItemList::AddObject(AnsiString text, TCustomRFItemInfo* item) {
  item->ItemText = std::move(text);
  Add(item);
}

void TRFItemList::InsertObject(int index, AnsiString text, TCustomRFItemInfo* item) {
  item->ItemText = std::move(text);
  Insert(index, item);
}

TCustomRFData::TCustomRFData() : items_(new TRFItemList) {}

// The parts of derived classes are already destroyed here, so virtual calls made while clearing
// reach this class's versions. A derived class whose overrides must see the items go has to clear
// in its own destructor.
TCustomRFData::~TCustomRFData() { TCustomRFData::Clear(); }

TCustomRFItemInfo* TCustomRFData::GetItem(int index) const { return items_->GetItem(index); }

// An empty document gives 0, which is then no valid item number, so callers check ItemCount first.
// The empty case is split off because std::clamp must not be given a range of 0 to -1.
void TCustomRFData::ClampItemNo(int& index) const {
  index = ItemCount() == 0 ? 0 : std::clamp(index, 0, ItemCount() - 1);
}

// ---- adding ------------------------------------------------------------------------------------------------

void TCustomRFData::AttachAndAppend(const AnsiString& text, TCustomRFItemInfo* item) {
  // The copy is needed because AttachToDocument takes the text by reference and may change it;
  // what it leaves in s is what gets stored.
  AnsiString s = text;
  item->AttachToDocument(this, s);
  items_->AddObject(std::move(s), item);
  item->AfterAttach(this, ItemCount() - 1);
  // Registration comes after appending, since it looks backwards from the item's index for the
  // previous field or marker to find the place in the numbering list.
  RegisterSeqItem(ItemCount() - 1);
  RegisterMarkerItem(ItemCount() - 1);
}

// Takes ownership of the item and decides whether it continues the last paragraph. A ParaNo of -1
// asks for that; it is granted when there is a last item and that item doesn't answer
// QueryBool(0). Otherwise the item starts a new line, and a ParaNo still at -1 becomes 0.
void TCustomRFData::AddItem(const AnsiString& text, TCustomRFItemInfo* item) {
  // The guard frees the item if something below throws before the item is handed on.
  TOwned<TCustomRFItemInfo> guard(item);
  const bool empty = ItemCount() == 0;
  if (item->ParaNo == -1 && !empty && !GetItem(ItemCount() - 1)->QueryBool(0)) {
    item->SetContinuesPara(true);
    // Items of one paragraph carry the same paragraph number, so -1 never stays in the list by
    // this path.
    item->ParaNo = GetItem(ItemCount() - 1)->ParaNo;
  } else {
    // A marker that ends the document gets an empty text item after it before a new line starts,
    // so it isn't left alone in its paragraph. The call comes back through AddItem with -1 and so
    // continues the marker's paragraph.
    if (!empty && GetItem(ItemCount() - 1)->StyleNo == rfsListMarker) AddRawText("", 0, -1);
    // While new paragraphs are not allowed, an item that would start one becomes a line break
    // within the current paragraph.
    const bool lineBreak = item->GetLineBreakBefore() || !newParasAllowed_;
    item->SetContinuesPara(false);
    // The first item of a document has nothing to break from, and items answering QueryBool(0)
    // don't take line breaks, so both lose the flag.
    item->SetLineBreakBefore(lineBreak && !item->QueryBool(0) && ItemCount() > 0);
    if (item->ParaNo == -1) item->ParaNo = 0;
  }
  AddItemKeepingFlags(text, guard.release());
}

// Appends the item with its paragraph flags untouched, taking ownership. A checkpoint the item
// brings is made anew in this document from its name, event flag and tag, and the old record is
// freed.
void TCustomRFData::AddItemKeepingFlags(const AnsiString& text, TCustomRFItemInfo* item) {
  TOwned<TCustomRFItemInfo> guard(item);
  if (TRFCPInfo* own = item->Checkpoint) {
    item->Checkpoint = nullptr;
    TOwned<TRFCPInfo> freed(own);
    // When a checkpoint is already waiting, this call makes no second one: the waiting one goes to
    // the item and the item's own is dropped.
    AddNamedCheckpoint(own->Name, own->RaiseEvent, own->Tag);
  }
  // Linking after LastCheckpoint keeps the chain in item order, because the item is about to
  // become the last one.
  if (PendingCheckpoint) LinkPendingCheckpoint(item, LastCheckpoint);
  AttachAndAppend(text, guard.release());
}

// Attaches the items to the document they are going to while they still sit in this list. The text
// goes through a copy, since AttachToDocument may change it while also reading the item.
void TCustomRFData::PrepareItemsForInsert(TCustomRFData* target) {
  for (int i = 0; i < ItemCount(); ++i) {
    TCustomRFItemInfo* item = GetItem(i);
    AnsiString text = item->ItemText;
    item->AttachToDocument(target, text);
    item->ItemText = text;
  }
}

// Like AddItemKeepingFlags, but the item's own checkpoint record is reused rather than copied, so
// pointers to it stay valid. It must be counted here because it doesn't pass through
// AddNamedCheckpoint.
void TCustomRFData::AddItemAsIs(const AnsiString& text, TCustomRFItemInfo* item) {
  TOwned<TCustomRFItemInfo> guard(item);
  if (TRFCPInfo* own = item->Checkpoint) {
    item->Checkpoint = nullptr;
    TOwned<TRFCPInfo> freed(own);
    // A checkpoint already waiting wins; the item's own record is then freed at the end of this
    // block.
    if (!PendingCheckpoint) {
      PendingCheckpoint = freed.release();
      ++CheckpointCount;
    }
  }
  if (PendingCheckpoint) LinkPendingCheckpoint(item, LastCheckpoint);
  AttachAndAppend(text, guard.release());
}

// Builds a text item, brings its text into the encoding its style needs and passes it to AddItem.
// A negative style number becomes rfsDefStyle. Kind tells what the bytes are: AsIs text is taken
// to be in the style's encoding already, Ansi text is converted only for a Unicode style, and
// Unicode text is converted whenever there is a style sheet.
void TCustomRFData::AddTextItem(const AnsiString& text, Integer styleNo, const TRFTag& tag, Integer paraNo,
                                TAddedText kind, bool expandTabs) {
  TOwned<TCustomRFItemInfo> item(CreateRichFlowItem(styleNo < 0 ? rfsDefStyle : styleNo, this));
  item->ParaNo = paraNo;
  item->Tag = tag;
  AnsiString s = text;
  Integer resolved = item->StyleNo;
  bool unicode = false;
  if (TRFStyle* style = GetRFStyle()) {
    // the style of an item continuing the last paragraph is resolved with that paragraph
    const Integer para = paraNo == -1 ? (ItemCount() ? GetItem(ItemCount() - 1)->ParaNo : 0) : paraNo;
    resolved = GetActualStyleForPara(item->StyleNo, para);
    unicode = style->TextStyles()->GetItem(resolved)->Unicode;
  }
  if (GetRFStyle() && (kind == TAddedText::Unicode || (kind == TAddedText::Ansi && unicode))) {
    // The text is decoded to UTF-16 and encoded again for the style. TextForStyle may answer with
    // another style when the characters don't fit the code page of this one.
    const TRFStyledText styled = TextForStyle(resolved, ItemTextToWide(s, kind == TAddedText::Unicode, resolved));
    // The item's number is replaced only when the style really changed, so an item with
    // rfsDefStyle keeps following its paragraph's default style.
    if (styled.StyleNo != resolved) item->StyleNo = styled.StyleNo;
    s = styled.ItemText;
    unicode = styled.Unicode;
  }
  else if (kind == TAddedText::Unicode) s = RFRawUnicodeToAnsi(0, s);  // no style sheet to hold it
  if (unicode) item->ItemFlags |= rfioUnicode;
  // Tabs are expanded after the encoding is settled and the flag is set, because the replacement
  // has to know whether a character takes one byte or two.
  if (expandTabs) s = ExpandTabs(s, item->StyleNo, item->IsUnicode());
  AddItem(s, item.release());
}

void TCustomRFData::AddRawTextTag(const AnsiString& raw, Integer styleNo, const TRFTag& tag, Integer paraNo) {
  AddTextItem(raw, styleNo, tag, paraNo, TAddedText::AsIs, false);
}

void TCustomRFData::AddTextTag(const AnsiString& text, Integer styleNo, const TRFTag& tag, Integer paraNo) {
  AddTextItem(text, styleNo, tag, paraNo, TAddedText::AsIs, true);
}

void TCustomRFData::AddAnsiText(const AnsiString& text, Integer styleNo, const TRFTag& tag, Integer paraNo) {
  AddTextItem(text, styleNo, tag, paraNo, TAddedText::Ansi, true);
}

void TCustomRFData::AddAnsiTextNoTabs(const AnsiString& text, Integer styleNo, const TRFTag& tag, Integer paraNo) {
  AddTextItem(text, styleNo, tag, paraNo, TAddedText::Ansi, false);
}

// Without a style sheet a tab becomes 8 spaces.
AnsiString TCustomRFData::ExpandTabs(const AnsiString& text, Integer, bool unicode) {
  TRFStyle* style = GetRFStyle();
  const int n = style ? style->SpacesInTab : 8;
  return unicode ? RFReplaceTabsWithSpacesW(text, n) : RFReplaceTabsWithSpaces(text, n);
}

bool TCustomRFData::AddTextWithBreaks(const AnsiString& text, Integer styleNo, Integer firstParaNo, Integer paraNo,
                                      const TRFTag& tag) {
  return AddTextWithBreaksEx(text, styleNo, firstParaNo, paraNo, tag, false, TAddedText::Ansi);
}

bool TCustomRFData::AddTextWithBreaksW(const AnsiString& raw, Integer styleNo, Integer firstParaNo, Integer paraNo,
                                       const TRFTag& tag) {
  // This check stands outside the try block of AddTextWithBreaksEx, so an exception from it
  // reaches the caller instead of turning into a false result.
  RFCheckUnicodeLength(raw);
  return AddTextWithBreaksEx(raw, styleNo, firstParaNo, paraNo, tag, false, TAddedText::Unicode);
}

// Cuts the text into pieces and adds an item for each tab or stretch of text, remembering the
// break that precedes it. A firstParaNo of 0 or more starts a new paragraph with that number; a
// negative one continues the last paragraph. Later paragraphs get paraNo. An exception gives
// false, and the items added up to then stay in the document.
bool TCustomRFData::AddTextWithBreaksEx(const AnsiString& text, Integer styleNo, Integer firstParaNo, Integer paraNo,
                                        const TRFTag& tag, bool oneParagraph, TAddedText kind) {
  const bool oldAllowed = newParasAllowed_;
  TRFStyle* style = GetRFStyle();
  // With SpacesInTab below 1 tabs become tab items of their own; otherwise they stay in the text
  // and AddTextItem expands them.
  const bool tabItems = style && style->SpacesInTab < 1;
  // The values as used below: 0 is no break, 1 a new paragraph, 2 a line break, 3 a page break.
  int pending = firstParaNo >= 0 ? 1 : 0;  // the break before the next item, as a piece's
  bool first = true, ok = true;
  // The next item's paragraph: -1 (continuing) without a break, the last item's after a line break.
  auto nextPara = [&] {
    if (!pending) return Integer{-1};
    if (pending == 2) return ItemCount() > 0 ? GetItem(ItemCount() - 1)->ParaNo : Integer{-1};
    return first && firstParaNo >= 0 ? firstParaNo : paraNo;
  };
  auto added = [&](bool textItem) {
    TCustomRFItemInfo* item = GetItem(ItemCount() - 1);
    // The break flags are set once the item is in the list, because AddItem sets the line break
    // flag itself and would overwrite an earlier value.
    if (pending == 3) item->SetNewPageBefore(true);
    if (pending == 2 && ItemCount() > 1) item->SetLineBreakBefore(true);
    pending = 0;
    // With oneParagraph the first text item may still open a paragraph. From then on AddItem turns
    // new paragraphs into line breaks, so the whole text stays in one.
    if (first && oneParagraph && textItem) newParasAllowed_ = false;
    first = false;
  };
  try {
    // Raw Unicode text is held in a byte string, so the cutter must step by two bytes there.
    const std::size_t unit = kind == TAddedText::Unicode ? 2 : 1;
    for (const TRFTextPiece& p : RFCutTextRun(text, unit, tabItems, PageBreaksAllowed())) {
      // A piece without a break leaves an earlier pending one in force until an item has taken it.
      if (p.Break) pending = p.Break;
      if (p.Tab) {
        TOwned<TCustomRFItemInfo> tab(CreateRichFlowItem(rfsTab, this));
        tab->SetAssociatedTextStyleNo(styleNo);
        tab->ParaNo = nextPara();
        AddItem("", tab.release());
        added(false);
      } else if (!p.Text.empty() || pending) {
        // An empty piece still becomes an item when a break is pending, which keeps blank lines.
        // The tag is duplicated because several items may come from the one text, and none should
        // share a tag string with another.
        AddTextItem(p.Text, styleNo, RFDuplicateItemTag(tag, TagsArePChars()), nextPara(), kind, !tabItems);
        added(true);
      }
    }
  } catch (const Exception&) {
    ok = false;
  }
  // Reached after success and after failure alike, so the one-paragraph setting never outlasts the
  // call.
  newParasAllowed_ = oldAllowed;
  return ok;
}

// Inserts the item with its flags as they are; the neighbours' paragraph numbers and the
// checkpoint chain are not adjusted here. The result is always true.
bool TCustomRFData::InsertItemObject(int& index, const AnsiString& text, TCustomRFItemInfo* item) {
  AnsiString s = text;
  item->AttachToDocument(this, s);
  items_->InsertObject(index, std::move(s), item);
  item->AfterAttach(this, index);
  // The item must already be at its index, since the search for the previous numbered item starts
  // just before it.
  RegisterSeqItem(index);
  RegisterMarkerItem(index);
  return true;
}

// ---- removing ----------------------------------------------------------------------------------------------

void TCustomRFData::FreeItem(TCustomRFItemInfo* item) {
  UnregisterSeqItem(item, State[dsClearing]);
  UnregisterMarkerItem(item, State[dsClearing]);
  if (item->Checkpoint) FreeCheckpoint(item->Checkpoint, true, true);
  item->Free();
}

// Frees the item but leaves its list entry, which then points to freed memory. The caller must
// remove the entry before anything reads it.
void TCustomRFData::ReleaseItem(int index) {
  TCustomRFItemInfo* item = GetItem(index);
  ItemAction(rfiaDestroying, item, item->ItemText);  // the text goes with the item
  FreeItem(item);
}

void TCustomRFData::DeleteItems(int index, int count) {
  if (index >= ItemCount()) return;
  // With 5 items, index 3 and count 10, count becomes 2: items 3 and 4 are released, then position
  // 3 is deleted twice.
  count = std::min(count, ItemCount() - index);
  // Releasing in a pass of its own keeps the indexes steady; the second loop deletes at the same
  // index as the list closes up.
  for (int i = index; i < index + count; ++i) ReleaseItem(i);
  for (int i = 0; i < count; ++i) items_->Delete(index);
}

void TCustomRFData::Clear() {
  // The old state is put back at the end, so a clear within another clear doesn't switch the flag
  // off too early.
  const bool wasClearing = State[dsClearing];
  State[dsClearing] = true;
  State[dsFirstParaCut] = State[dsLastParaCut] = false;
  CutParaListNo = CutParaLevel = -1;
  for (int i = 0; i < ItemCount(); ++i) ReleaseItem(i);
  items_->Clear();
  // A waiting checkpoint is in no chain and on no item, so releasing the items didn't free it; it
  // needs no unlinking, but it was counted.
  if (PendingCheckpoint) FreeCheckpoint(PendingCheckpoint, false, true);
  FirstCheckpoint = LastCheckpoint = nullptr;
  if (TStringList* properties = GetDocProperties()) properties->Clear();
  SetStoredMarkers(nullptr);
  State[dsClearing] = wasClearing;
}

// The outermost document answers for nested ones, with rfData still naming the document that holds
// the item. The item's own hint wins; an empty one or a negative itemNo gives the default.
void TCustomRFData::GetItemHint(TCustomRFData* rfData, int itemNo, const AnsiString& defaultHint,
                                AnsiString& hint) {
  if (!IsOutermost()) return GetOutermostDocument()->GetItemHint(rfData, itemNo, defaultHint, hint);
  hint.clear();
  if (itemNo >= 0) rfData->GetItem(itemNo)->GetExtraStrProperty(rfespHint, hint);
  if (hint.empty()) hint = defaultHint;
}

// Takes ownership of the markers, which stand before this document's own in the numbering, and
// numbers the own markers again to follow on from them.
void TCustomRFData::SetStoredMarkers(TRFMarkerList* markers) {
  // The old list lives until the method ends, since the document's marker list may still refer to
  // it in the comparison below.
  TOwned<TRFMarkerList> old(storedMarkers_.release());
  storedMarkers_.reset(markers);
  TRFMarkerList* own = GetMarkerList(false);
  // A preceding list other than the stored one was set from elsewhere and is left in place.
  if (!own || (own->PrecedingList && own->PrecedingList != old.get())) return;
  own->PrecedingList = GetPrevMarkerList();
  std::vector<Integer> lists;  // each list renumbered from its first marker
  for (int i = 0; i < own->Count(); ++i) {
    // Renumbering starts once per list: markers with ListNo 0, 0, 2, 0 lead to a run from position
    // 0 and one from position 2.
    if (std::find(lists.begin(), lists.end(), own->GetItem(i)->ListNo) != lists.end()) continue;
    lists.push_back(own->GetItem(i)->ListNo);
    own->Renumber(i, GetRFStyle());
  }
}

// ---- moving, joining and style use ---------------------------------------------------------------------

void TCustomRFData::AppendFrom(TCustomRFData* source, bool keepFlags) {
  if (!source) return;
  if (TagsArePChars() != source->TagsArePChars())
    throw ERichFlowError("Can't assign RichFlow to RichFlow - tags types mismatch");
  for (int i = 0; i < source->ItemCount(); ++i) {
    TCustomRFItemInfo* item = source->GetItem(i);
    if (keepFlags) {
      AddItemKeepingFlags(item->ItemText, item);
      continue;
    }
    // AddItem recognises a continuing item by a ParaNo of -1, so the flag is translated back into
    // that number.
    if (item->GetContinuesPara()) item->ParaNo = -1;
    AddItem(item->ItemText, item);
  }
  if (PendingCheckpoint) {
    // Only one checkpoint can wait, and this document's stays. The source's is freed without
    // counting down, as its count is set to 0 below.
    if (source->PendingCheckpoint) source->FreeCheckpoint(source->PendingCheckpoint, false, false);
  } else {
    PendingCheckpoint = source->PendingCheckpoint;
  }
  source->PendingCheckpoint = nullptr;
  // The items now belong to this document and their old checkpoint records are gone, so the source
  // must forget both before Clear, which would otherwise free them a second time.
  source->items_->Clear();
  source->FirstCheckpoint = source->LastCheckpoint = nullptr;
  source->CheckpointCount = 0;
  const bool moved = source->State[dsItemsMoved];
  // Set around Clear so that code run by it can tell a move from a deletion; the earlier value
  // comes back afterwards.
  source->State[dsItemsMoved] = true;
  source->Clear();
  source->State[dsItemsMoved] = moved;
}

// Two text items can become one when b continues a's paragraph, or joinFreely waives that. An
// empty one joins whatever its style; two filled ones must agree in style, encoding, hint and tag,
// b must carry no checkpoint, and the style must not be protected against change or joining.
bool TCustomRFData::CanMergeTextItems(int, TCustomRFItemInfo* a, bool joinFreely, TCustomRFItemInfo* b) {
  if (!a || !b || a->StyleNo < 0 || b->StyleNo < 0) return false;
  const bool joinable = joinFreely || b->GetContinuesPara();
  if (a->ItemText.empty() || b->ItemText.empty()) return joinable;
  if (a->StyleNo != b->StyleNo || !joinable || a->IsUnicode() != b->IsUnicode() || a->Hint != b->Hint ||
      !RFTagsEqual(a->Tag, b->Tag, TagsArePChars()) || b->Checkpoint)
    return false;
  const TRFProtectOptions protection = GetRFStyle()->TextStyles()->GetItem(GetActualStyle(a))->Protection;
  return !protection.Contains(rfprModifyProtect) && !protection.Contains(rfprConcateProtect);
}

// Puts b's text into a and frees b. An empty a first takes over b's style and encoding flag, since
// the joined bytes are read by a's flag afterwards.
void TCustomRFData::MergeTextItems(int index, TCustomRFItemInfo* a, TCustomRFItemInfo* b) {
  if (a->ItemText.empty() && !b->ItemText.empty()) {
    a->StyleNo = b->StyleNo;
    a->ItemFlags = static_cast<Byte>((a->ItemFlags & ~rfioUnicode) | (b->ItemFlags & rfioUnicode));
    // The tags are swapped rather than copied, so one tag string never has two owners; b's freeing
    // then disposes of the empty one.
    if (a->Tag.Value == 0 && !a->Tag.Text) std::swap(a->Tag, b->Tag);
  }
  a->ItemText += b->ItemText;
  FreeItem(b);
  items_->Delete(index + 1);
}

void TCustomRFData::NormalizeRange(int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, ItemCount() - 1);
  // Going backwards, a merge at i only moves items already dealt with, and runs collapse: for "a",
  // "b", "c" the last two give "bc", then "a" takes it to "abc".
  for (int i = last; i > first; --i) {
    NormalizeSubDocuments(i);
    if (CanMergeTextItems(i - 1, GetItem(i - 1), false, GetItem(i))) MergeTextItems(i - 1, GetItem(i - 1), GetItem(i));
  }
  // The loop stops above first, so the documents nested in that item are still to be done.
  if (first <= last) NormalizeSubDocuments(first);
}

void TCustomRFData::NormalizeSubDocuments(int index) {
  TCustomRFItemInfo* item = GetItem(index);
  int state = -1;
  for (TCustomRFData* sub = item->GetSubDocument(state, true); sub; sub = item->GetSubDocument(state, true))
    sub->NormalizeRange(0, sub->ItemCount() - 1);
}

void TCustomRFData::MarkItemStylesInUse(TRFStyleUsage& usage) {
  for (int i = 0; i < ItemCount(); ++i) GetItem(i)->FlagUsedStyles(usage);
}

namespace {

// Marks, from every used style, the styles it refers to, transitively; a reference out of range becomes -1.
void MarkReferencedStyles(TRFIntegerList* used, const std::function<std::vector<Integer*>(int)>& references) {
  // A worklist with a visited mark handles each style once, so styles that refer to each other in
  // a ring don't loop forever. With 3 styles where 0 is used and based on 2, and 2 is based on 7,
  // style 2 gets marked and its base becomes -1.
  const int n = used->Count();
  std::vector<bool> visited(static_cast<std::size_t>(n));
  std::vector<int> pending;
  for (int i = 0; i < n; ++i)
    if (used->Get(i)) pending.push_back(i);
  while (!pending.empty()) {
    const int i = pending.back();
    pending.pop_back();
    if (visited[static_cast<std::size_t>(i)]) continue;
    visited[static_cast<std::size_t>(i)] = true;
    for (Integer* ref : references(i)) {
      // The references are pointers into the styles, so this corrects the style itself and not
      // just the list.
      if (*ref >= n) *ref = -1;
      if (*ref < 0) continue;
      used->Put(*ref, 1);
      pending.push_back(*ref);
    }
  }
}

// The usage list of a kind: 0 for each style when it is examined, else 1; standard styles are used.
TOwned<TRFIntegerList> NewUsage(TCollection* styles, bool check) {
  TOwned<TRFIntegerList> list(TRFIntegerList::CreateFilled(styles->Count(), check ? 0 : 1));
  for (int i = 0; check && i < styles->Count(); ++i)
    if (static_cast<TCustomRFInfo*>(styles->Items(i))->Standard) list->Put(i, 1);
  return list;
}

void MarkDefUnicodeStyle(TRFStyle* style, TRFIntegerList* used) {
  if (style->DefUnicodeStyle >= used->Count()) style->DefUnicodeStyle = -1;
  RFMarkStyleInUse(used, style->DefUnicodeStyle);
}

}  // namespace

// Marks the styles this document uses and then those they lead to. The usage lists are made only
// on the first call, so further calls with the same usage add to its marks. A kind that isn't
// examined counts as used throughout.
void TCustomRFData::MarkStylesInUse(TRFStyleUsage& usage) {
  TRFStyle* style = GetRFStyle();
  TFontInfos* texts = style->TextStyles();
  TParaInfos* paras = style->ParaStyles();
  TRFListInfos* lists = style->ListStyles();
  if (!usage.Initialized) {
    usage.TextStylesInUse = NewUsage(texts, usage.CheckTextStyles);
    usage.ParaStylesInUse = NewUsage(paras, usage.CheckParaStyles);
    usage.ListStylesInUse = NewUsage(lists, usage.CheckListStyles);
    if (usage.CheckTextStyles) MarkDefUnicodeStyle(style, usage.TextStylesInUse.get());
    usage.Initialized = true;
  }
  MarkItemStylesInUse(usage);
  TRFIntegerList* usedParas = usage.ParaStylesInUse.get();
  if (usage.CheckParaStyles)
    MarkReferencedStyles(usedParas, [&](int i) {
      TParaInfo* p = paras->GetItem(i);
      return std::vector<Integer*>{&p->BaseStyleNo, &p->NextParaNo};
    });
  if (usage.CheckTextStyles) {
    TRFIntegerList* usedTexts = usage.TextStylesInUse.get();
    for (int i = 0; i < usedParas->Count(); ++i)
      if (usedParas->Get(i)) RFMarkStyleInUse(usedTexts, paras->GetItem(i)->DefStyleNo);
    MarkDefUnicodeStyle(style, usedTexts);
    MarkReferencedStyles(usedTexts, [&](int i) {
      TFontInfo* f = texts->GetItem(i);
      return std::vector<Integer*>{&f->BaseStyleNo, &f->NextStyleNo};
    });
  }
  if (usage.CheckListStyles)
    MarkReferencedStyles(usage.ListStylesInUse.get(),
                         [&](int i) { return std::vector<Integer*>{&lists->GetItem(i)->BaseStyleNo}; });
}

void TCustomRFData::UpdateItemStyles(const TRFStyleRenumbering& map) {
  for (int i = 0; i < ItemCount(); ++i) GetItem(i)->RemapStyleNumbers(map);
}

// Collects the colours an RTF header needs. With fill the tables are started anew from the fixed
// colours and the style sheet; without it only the items' own entries are added to what is there.
void TCustomRFData::CollectRTFTables(TRFColorList* colors, TRFIntegerList* listOverrides, bool fill) {
  if (fill) {
    colors->Clear();
    listOverrides->Clear();
    // These go in by plain Add, so they hold the first seventeen places in this order; the later
    // colours are added only if not yet present.
    for (TColor c : {clWindowText, 0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0xFF00FF, 0x0000FF, 0x00FFFF, 0xFFFFFF,
                     0x800000, 0x808000, 0x008000, 0x800080, 0x000080, 0x008080, 0x808080, 0xC0C0C0})
      colors->Add(c);
    TRFStyle* style = GetRFStyle();
    for (int i = 0; i < style->TextStyles()->Count(); ++i) {
      const TFontInfo* f = style->TextStyles()->GetItem(i);
      for (TColor c : {f->Color, f->BackColor, f->HoverBackColor, f->HoverColor, f->UnderlineColor,
                       f->HoverUnderlineColor})
        colors->AddUniqueColor(c);
    }
    for (int i = 0; i < style->ParaStyles()->Count(); ++i) {
      const TParaInfo* p = style->ParaStyles()->GetItem(i);
      if (p->Border()->Style != rfbNone) colors->AddUniqueColor(p->Border()->Color);
      colors->AddUniqueColor(p->Background()->Color);
    }
    for (int i = 0; i < style->ListStyles()->Count(); ++i) {
      TRFListInfo* list = style->ListStyles()->GetItem(i);
      // There is one entry for each list style, so both share their index.
      listOverrides->Add(1);
      for (int j = 0; j < list->Levels()->Count(); ++j) {
        TRFListLevel* level = list->Levels()->GetItem(j);
        if (level->UsesFont()) colors->AddUniqueColor(level->Font()->Color());
      }
    }
  }
  // Text items have no colours of their own: theirs came in with the text styles, so only other
  // items are asked.
  for (int i = 0; i < ItemCount(); ++i)
    if (GetItem(i)->StyleNo < 0) GetItem(i)->FillRTFTables(colors);
}

// ---- checkpoints -------------------------------------------------------------------------------------------

int TCustomRFData::AddNamedCheckpoint(const AnsiString& name, bool raiseEvent, const TRFTag& tag) {
  if (PendingCheckpoint) return CheckpointCount - 1;
  PendingCheckpoint = new TRFCPInfo;
  PendingCheckpoint->Name = name;
  PendingCheckpoint->RaiseEvent = raiseEvent;
  PendingCheckpoint->Tag = tag;
  return CheckpointCount++;
}

// Puts the waiting checkpoint into the chain behind after, or at the front when that is null, and
// ties it to the item in both directions. It must be waiting, as it is used unchecked; it was
// counted when made, so the count stays.
void TCustomRFData::LinkPendingCheckpoint(TCustomRFItemInfo* item, TRFCPInfo* after) {
  TRFCPInfo* cp = PendingCheckpoint;
  cp->Prev = after;
  cp->Next = after ? after->Next : FirstCheckpoint;
  if (cp->Next) cp->Next->Prev = cp;
  if (after) after->Next = cp;
  else FirstCheckpoint = cp;
  if (after == LastCheckpoint) LastCheckpoint = cp;
  item->Checkpoint = cp;
  cp->Item = item;
  PendingCheckpoint = nullptr;
}

void TCustomRFData::UnlinkCheckpoint(TRFCPInfo* cp, bool countOff) {
  if (cp->Prev) cp->Prev->Next = cp->Next;
  if (cp->Next) cp->Next->Prev = cp->Prev;
  if (FirstCheckpoint == cp) FirstCheckpoint = cp->Next;
  if (LastCheckpoint == cp) LastCheckpoint = cp->Prev;
  cp->Prev = cp->Next = nullptr;
  if (countOff) --CheckpointCount;
}

// The reference is cleared before the record dies, so neither the item nor the document keeps a
// dangling pointer. Unlink is for records in the chain and countOff for counted ones; a waiting
// record has no item yet.
void TCustomRFData::FreeCheckpoint(TRFCPInfo*& checkpoint, bool unlink, bool countOff) {
  TOwned<TRFCPInfo> freed(checkpoint);  // checkpoint may be the item's own reference
  checkpoint = nullptr;
  if (unlink) UnlinkCheckpoint(freed.get(), false);
  if (countOff) --CheckpointCount;
  if (freed->Item) freed->Item->Checkpoint = nullptr;
}

// Item numbers kept in checkpoints go stale when items are added or removed, so the methods that
// compare them call this first. The scan ends once all are found; a waiting checkpoint is counted
// but on no item, so then it runs through the whole list.
void TCustomRFData::UpdateCheckpointItemNos() {
  if (CheckpointCount == 0) return;
  int found = 0;
  for (int i = 0; i < ItemCount() && found < CheckpointCount; ++i)
    if (TRFCPInfo* cp = GetItem(i)->Checkpoint) {
      cp->ItemNo = i;
      ++found;
    }
}

// Links a checkpoint at the place its item's index gives; the item's own reference and the count
// are left to the caller. With checkpoints at 2, 5 and 9, index 6 goes behind the one at 5, and
// index 9 or more behind the last.
void TCustomRFData::InsertCheckpointSorted(TRFCPInfo* checkpoint, int index) {
  if (index == -1) return;
  UpdateCheckpointItemNos();
  checkpoint->ItemNo = index;
  TRFCPInfo* after = LastCheckpoint;
  if (!FirstCheckpoint || index < FirstCheckpoint->ItemNo) after = nullptr;
  else if (index < LastCheckpoint->ItemNo)
    for (TRFCPInfo* cp = FirstCheckpoint; cp; cp = cp->Next)
      if (cp->ItemNo > index) {
        after = cp->Prev;
        break;
      }
  checkpoint->Prev = after;
  checkpoint->Next = after ? after->Next : FirstCheckpoint;
  if (checkpoint->Next) checkpoint->Next->Prev = checkpoint;
  if (after) after->Next = checkpoint;
  else FirstCheckpoint = checkpoint;
  if (after == LastCheckpoint) LastCheckpoint = checkpoint;
}

// Strictly before: with checkpoints at 2, 5 and 9, index 5 gives the one at 2, and index 2 gives
// none.
TRFCPInfo* TCustomRFData::FindCheckpointBefore(int index) {
  UpdateCheckpointItemNos();
  TRFCPInfo* found = nullptr;
  for (TRFCPInfo* cp = FirstCheckpoint; cp && cp->ItemNo < index; cp = cp->Next) found = cp;
  return found;
}

// ---- item properties ---------------------------------------------------------------------------------------

Integer TCustomRFData::GetActualStyleForPara(Integer styleNo, Integer paraNo) {
  return RFActualStyleForPara(GetRFStyle(), styleNo, paraNo);
}

// Only rfsDefStyle is looked up. A missing style sheet, a paragraph number out of range or a
// paragraph style without a default text style all give text style 0.
Integer RFActualStyleForPara(TRFStyle* style, Integer styleNo, Integer paraNo) {
  if (styleNo != rfsDefStyle) return styleNo;
  if (!style || paraNo < 0 || paraNo >= style->ParaStyles()->Count()) return 0;
  return std::max<Integer>(0, style->ParaStyles()->GetItem(paraNo)->DefStyleNo);
}

TRFBiDiMode TCustomRFData::GetParaBiDiMode(Integer paraNo) {
  const TRFBiDiMode mode = GetRFStyle()->ParaStyles()->GetItem(paraNo)->BiDiMode;
  return mode != rfbdUnspecified ? mode : GetBiDiMode();
}

Integer TCustomRFData::GetActualStyle(const TCustomRFItemInfo* item) {
  return GetActualStyleForPara(item->StyleNo, item->ParaNo);
}

bool TCustomRFData::PageBreakBeforeItem(int index) const {
  if (index < 0 || index >= ItemCount()) throw ERichFlowError("Item index is out of bounds");
  return GetItem(index)->GetNewPageBefore();
}

void TCustomRFData::SetPageBreakBefore(int index, bool value) {
  if (index < 0 || index >= ItemCount()) throw ERichFlowError("Item index is out of bounds");
  // A list marker starts its paragraph, so for the item right after it the flag belongs on the
  // marker.
  if (index > 0 && GetItem(index - 1)->StyleNo == rfsListMarker) --index;
  GetItem(index)->SetNewPageBefore(value);
}

// An item that isn't text counts as one position, so offset 0 lies before it and offset 1 after
// it.
int TCustomRFData::ItemLength(int index) const {
  const TCustomRFItemInfo* item = GetItem(index);
  return item->StyleNo < 0 ? 1 : RFItemTextLength(item->ItemText, item->ItemFlags);
}

AnsiString TCustomRFData::GetItemTextA(int index) {
  const TCustomRFItemInfo* item = GetItem(index);
  if (item->StyleNo >= 0 && item->IsUnicode()) return RFRawUnicodeToAnsi(GetItemCodePage(index), item->ItemText);
  return item->ItemText;
}

void TCustomRFData::CheckItemClass(int index, TClass itemClass) const {
  if (!GetItem(index)->InheritsFrom(itemClass))
    throw ERichFlowError("Can't get or set this kind of information for this item");
}

// The code page comes from the style's charset. The sheet's default code page serves for a style
// number out of range and for DEFAULT_CHARSET; without a style sheet the result is 0.
unsigned TCustomRFData::GetStyleCodePage(Integer styleNo) {
  TRFStyle* style = GetRFStyle();
  if (!style) return 0;
  if (styleNo < 0 || styleNo >= style->TextStyles()->Count()) return static_cast<unsigned>(style->DefCodePage);
  const Byte charset = style->TextStyles()->GetItem(styleNo)->Charset;
  return charset == DEFAULT_CHARSET ? static_cast<unsigned>(style->DefCodePage) : RFCharsetToCodePage(charset);
}

unsigned TCustomRFData::GetDefaultCodePage() {
  TRFStyle* style = GetRFStyle();
  return style ? static_cast<unsigned>(style->DefCodePage) : 0;
}

// ---- paragraphs --------------------------------------------------------------------------------------------

int TCustomRFData::GetFirstParaItem(int index) const {
  while (index > 0 && !IsParaStart(index)) --index;
  return index;
}

int TCustomRFData::GetFirstLineItem(int index) const {
  while (index > 0 && GetItem(index)->GetContinuesPara()) --index;
  // An item after a line break doesn't continue its paragraph in this sense, so the walk stops
  // there as it does at a paragraph start.
  return index;
}

// Gives the items from the start of the paragraph holding index up to the next paragraph start the
// number of the first one. Call it after changes that may have left a paragraph with mixed
// numbers.
void TCustomRFData::NormalizeParas(int index) {
  if (ItemCount() == 0) return;
  ClampItemNo(index);
  index = GetFirstParaItem(index);
  const Integer para = GetItem(index)->ParaNo;
  for (int i = index + 1; i < ItemCount() && !IsParaStart(i); ++i) GetItem(i)->ParaNo = para;
}

// ---- plain text --------------------------------------------------------------------------------------------

bool TCustomRFData::SaveTextToStream(std::string_view path, TStream* stream, bool bom, bool unicode, bool textOnly,
                                     bool selectionOnly, int lineWidth) {
  if (TCustomRFData* edited = selectionOnly ? InplaceEditingDocument() : nullptr)
    return edited->SaveTextToStream(path, stream, bom, unicode, textOnly, true, lineWidth);
  try {
    // When the selection lies inside a single item, that item writes its selected part itself.
    if (TCustomRFItemInfo* holder = selectionOnly ? GetPartialSelectedItem() : nullptr) {
      holder->SaveTextSelection(stream, this, unicode);
      return true;
    }
    if (ItemCount() == 0) return true;
    int first = 0, firstOffs = ItemStartOffset(0), last = ItemCount() - 1, lastOffs = ItemEndOffset(last);
    if (selectionOnly) GetSelectionBounds(first, firstOffs, last, lastOffs);
    if (first < 0 || last >= ItemCount() || first > last) return true;
    // An empty document or selection has already returned, so it gets no byte order mark.
    if (unicode && bom) RFWriteString(stream, "\xFF\xFE");
    const AnsiString lineBreak = unicode ? RFWideStringToRawUnicode(u"\r\n") : AnsiString("\r\n");
    const int lineStart = GetFirstLineItem(first);
    // The marker's text is written first when the selection begins later on its line or right
    // behind the marker itself. In the latter case the loop then skips the marker, since firstOffs
    // is at least 1, and it isn't written twice.
    const bool markerBefore = lineStart < first || firstOffs >= ItemEndOffset(first);
    if (selectionOnly && markerBefore && GetItem(lineStart)->StyleNo == rfsListMarker)
      RFWriteString(stream, ItemTextForExport(path, lineStart, 1, 1, unicode, textOnly, lineWidth));
    for (int i = first; i <= last; ++i) {
      TCustomRFItemInfo* item = GetItem(i);
      if (i > first && !item->GetContinuesPara())
        RFWriteString(stream, item->GetNewPageBefore() && RFTextPageBreaks ? (unicode ? RFWideStringToRawUnicode(u"\f")
                                                                                      : AnsiString("\f"))
                                                                           : lineBreak);
      if (item->StyleNo < 0 && ((i == first && firstOffs >= 1) || (i == last && lastOffs <= 0)))
        continue;  // the range starts after the item or ends before it
      const int from = i == first ? firstOffs : ItemStartOffset(i), to = i == last ? lastOffs : ItemEndOffset(i);
      RFWriteString(stream, ItemTextForExport(path, i, from, to, unicode, textOnly, lineWidth));
    }
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// Goes through the raw Unicode bytes of the text export, without a byte order mark, and turns them
// into a wide string.
WideString TCustomRFData::GetPlainText(int lineWidth) {
  TMemoryStream text;
  SaveTextToStream("", &text, false, true, false, lineWidth);
  return RFRawUnicodeToWideString(std::string_view(static_cast<const char*>(text.Memory()), static_cast<std::size_t>(text.Size())));
}

bool TCustomRFData::SaveTextFileToStream(TStream* stream, int lineWidth) {
  try {
    RFWriteString(stream, WideToTextFile(GetPlainText(lineWidth)));
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// The plain text of item index, of a text item the characters from offset 'from' up to 'to'.
AnsiString TCustomRFData::ItemTextForExport(std::string_view path, int index, int from, int to, bool unicode,
                                            bool textOnly, int lineWidth) {
  TCustomRFItemInfo* item = GetItem(index);
  AnsiString text;
  if (item->StyleNo >= 0) {
    // The application's own text for the item comes first; the built-in text is used only when it
    // supplies none.
    if (!SaveItemToFile(path, this, index, 0, unicode, text)) {
      text = RFCopyItemText(item->ItemText, from, std::max(to - from, 0), item->ItemFlags);
      if (item->IsUnicode() && !unicode) text = RFRawUnicodeToAnsi(GetDefaultCodePage(), text);
      else if (!item->IsUnicode() && unicode) text = RFAnsiToRawUnicode(GetItemCodePage(index), text);
    }
  } else if (!textOnly || item->QueryBool(5)) {
    if (!SaveItemToFile(path, this, index, 0, unicode, text)) {
      text = item->AsText(lineWidth, this, unicode);
      // An item answering QueryBool(4) has already returned Unicode, and converting it again would
      // garble the text.
      if (unicode && !item->QueryBool(4)) text = RFAnsiToRawUnicode(GetDefaultCodePage(), text);
    }
  }
  return text;
}

// Off by default: page breaks are then written to plain text as ordinary line breaks.
bool RFTextPageBreaks = false;

// Visits an item before the documents nested in it. Once the callback clears cont, the false
// result passes up through the nesting and stops the outer walks too.
bool TCustomRFData::EnumItems(const TRFEnumItemsProc& proc) {
  bool cont = true;
  for (int i = 0; cont && i < ItemCount(); ++i) {
    proc(this, i, cont);
    TCustomRFItemInfo* item = GetItem(i);
    int state = -1;
    for (TCustomRFData* sub = cont ? item->GetSubDocument(state, true) : nullptr; sub && cont;
         sub = item->GetSubDocument(state, true))
      cont = sub->EnumItems(proc);
  }
  return cont;
}

// Gives an index in this document even when the item sits deeper: the result is then the item here
// whose nested documents hold it.
int TCustomRFData::FindItemContaining(int from, TCustomRFItemInfo* item) {
  for (int i = std::max(from, 0); i < ItemCount(); ++i) {
    TCustomRFItemInfo* candidate = GetItem(i);
    if (candidate == item) return i;
    int state = -1;
    for (TCustomRFData* sub = candidate->GetSubDocument(state, true); sub;
         sub = candidate->GetSubDocument(state, true))
      if (sub->FindItemContaining(0, item) >= 0) return i;
  }
  return -1;
}

// Backwards from before - 1 within this document: an item's nested documents (last first), then the item.
TCustomRFItemInfo* TCustomRFData::FindLastItemOfClass(int before, TClass itemClass) {
  for (int i = std::min(before, ItemCount()) - 1; i >= 0; --i) {
    TCustomRFItemInfo* item = GetItem(i);
    int state = -1;
    for (TCustomRFData* sub = item->GetSubDocument(state, false); sub; sub = item->GetSubDocument(state, false))
      if (TCustomRFItemInfo* found = sub->FindLastItemOfClass(sub->ItemCount(), itemClass)) return found;
    if (item->InheritsFrom(itemClass)) return item;
  }
  return nullptr;
}

// Looks backwards in document order: first this document before index, then the holder's earlier
// documents, then the parent before the holder. The holder item itself is not tested.
TCustomRFItemInfo* TCustomRFData::FindPrevItemOfClass(int index, TClass itemClass) {
  if (TCustomRFItemInfo* found = FindLastItemOfClass(index, itemClass)) return found;
  int itemNo = -1;
  TRFSubDocLocation* location = nullptr;
  GetParentInfo(itemNo, location);
  TCustomRFData* parent = GetParentDocument();
  if (!parent || itemNo < 0) return nullptr;
  // The holder's documents before this one come first.
  TCustomRFItemInfo* holder = parent->GetItem(itemNo);
  // The holder's documents come last first, so those met after this one in the walk are the ones
  // that precede it.
  bool passed = false;
  int state = -1;
  for (TCustomRFData* sub = holder->GetSubDocument(state, false); sub; sub = holder->GetSubDocument(state, false)) {
    if (passed)
      if (TCustomRFItemInfo* found = sub->FindLastItemOfClass(sub->ItemCount(), itemClass)) return found;
    passed = passed || sub == this;
  }
  return parent->FindPrevItemOfClass(itemNo, itemClass);
}

namespace {

int NestingDepth(TCustomRFData* document) {
  int depth = 0;
  for (TCustomRFData* p = document->GetParentDocument(); p; p = p->GetParentDocument()) ++depth;
  return depth;
}

// (document, index) becomes the parent's stored document and the index of the holding item.
void ClimbToParent(TCustomRFData*& document, int& index, TRFSubDocLocation*& location) {
  // The parent is fetched before document is changed, since GetParentInfo must still be asked of
  // the nested one.
  TCustomRFData* parent = document->GetParentDocument();
  document->GetParentInfo(index, location);
  document = parent->GetStoredDocument();
}

}  // namespace

// The deeper position climbs (the second at equal depth), so the two meet at their nearest common document.
int TCustomRFData::CompareDocPositions(TCustomRFData* doc1, int index1, TCustomRFData* doc2, int index2) {
  doc1 = doc1->GetStoredDocument();
  doc2 = doc2->GetStoredDocument();
  int depth1 = NestingDepth(doc1), depth2 = NestingDepth(doc2);
  TRFSubDocLocation *location1 = nullptr, *location2 = nullptr;
  while (doc1 != doc2) {
    if (depth2 > 0 && depth2 >= depth1) {
      ClimbToParent(doc2, index2, location2);
      depth2 = NestingDepth(doc2);
    } else if (depth1 > 0) {
      ClimbToParent(doc1, index1, location1);
      depth1 = NestingDepth(doc1);
    } else {
      throw ERichFlowError("Error when comparing positions in the document");
    }
  }
  // With equal indexes in the common document, a position that never climbed is the holder item
  // itself and comes before one inside it. Two positions inside the same holder are ordered by
  // their locations.
  if (index1 != index2) return index1 - index2;
  if (!location1) return location2 ? -1 : 0;
  return location2 ? location1->Compare(*location2) : 1;
}

// A continuing item is written with paragraph "-1", the same value AddItem takes as a request to
// continue.
void RFFItemParaToText(Integer paraNo, TCustomRFData* document, bool continues, AnsiString& text) {
  if (continues) text = "-1";
  else RFFParaStyleToText(document->GetRFStyle(), document->GetRFFOptions() & rffoUseStyleNames, paraNo, text);
}

// The list is made on first demand; with create false a missing list stays missing and null is
// returned.
TRFSeqList* TRFDocument::GetSeqList(bool create) {
  if (!seqList_ && create) seqList_.reset(new TRFSeqList);
  return seqList_.get();
}

// Puts a sequence field into the numbering list behind the previous one in document order and
// renumbers from there. A field already listed is left alone, so registering twice does no harm.
void TCustomRFData::RegisterSeqItem(int index) {
  if (GetItem(index)->StyleNo >= 0 || !GetItem(index)->InheritsFrom(TRFSeqItemInfo::StaticClass())) return;
  auto* item = static_cast<TRFSeqItemInfo*>(GetItem(index));
  TRFSeqList* list = GetSeqList(true);
  if (!list || item->GetIndexInList(list) >= 0) return;
  auto* previous = static_cast<TRFSeqItemInfo*>(FindPrevItemOfClass(index, TRFSeqItemInfo::StaticClass()));
  list->Renumber(list->InsertAfter(item, previous));
}

// Takes the field out of the list and drops the list when it becomes empty. The item must still be
// alive, because its sequence is compared below.
void TCustomRFData::UnregisterSeqItem(TCustomRFItemInfo* item, bool keepNumbering) {
  auto* seq = item->StyleNo < 0 && item->InheritsFrom(TRFSeqItemInfo::StaticClass()) ? static_cast<TRFSeqItemInfo*>(item)
                                                                                     : nullptr;
  TRFSeqList* list = seq ? GetSeqList(false) : nullptr;
  const int position = seq ? seq->GetIndexInList(list) : -1;
  if (position < 0) return;
  list->Delete(position);
  seq->ListIndex = -1;
  if (list->Count() == 0) {
    DestroySeqList();
    return;
  }
  if (keepNumbering) return;
  // the fields of the removed field's sequence after it
  for (int i = position; i < list->Count(); ++i)
    if (list->GetItem(i)->SameSequence(*seq)) return list->Renumber(i);
}

TRFMarkerList* TRFDocument::GetMarkerList(bool create) {
  if (!markerList_ && create) markerList_.reset(new TRFMarkerList);
  return markerList_.get();
}

void TCustomRFData::RegisterMarkerItem(int index) {
  if (GetItem(index)->StyleNo >= 0 || !GetItem(index)->InheritsFrom(TRFMarkerItemInfo::StaticClass())) return;
  auto* marker = static_cast<TRFMarkerItemInfo*>(GetItem(index));
  TRFMarkerList* list = GetMarkerList(true);
  if (!list || marker->GetIndexInList(list) >= 0) return;
  // A document's first marker ties its list to the one before it, so that numbering can carry on
  // from there.
  if (!list->PrecedingList) list->PrecedingList = GetPrevMarkerList();
  auto* previous = static_cast<TRFMarkerItemInfo*>(FindPrevItemOfClass(index, TRFMarkerItemInfo::StaticClass()));
  list->Renumber(list->InsertAfter(marker, previous), GetRFStyle());
}

void TCustomRFData::UnregisterMarkerItem(TCustomRFItemInfo* item, bool keepNumbering) {
  auto* marker = item->StyleNo < 0 && item->InheritsFrom(TRFMarkerItemInfo::StaticClass())
                     ? static_cast<TRFMarkerItemInfo*>(item)
                     : nullptr;
  TRFMarkerList* list = marker ? GetMarkerList(false) : nullptr;
  const int position = marker ? marker->GetIndexInList(list) : -1;
  if (position < 0) return;
  list->Delete(position);
  marker->ListIndex = -1;
  if (list->Count() == 0) {
    DestroyMarkerList();
    return;
  }
  if (keepNumbering) return;
  // Only markers of the same list depend on the removed one, so renumbering starts at the next of
  // them.
  for (int i = position; i < list->Count(); ++i)
    if (list->GetItem(i)->ListNo == marker->ListNo) return list->Renumber(i, GetRFStyle());
}

void TRFDocument::ItemAction(TRFItemAction action, TCustomRFItemInfo* item, AnsiString& text) {
  if (OnItemAction) OnItemAction(action, item, text);
}

// ---- import services -----------------------------------------------------------------------------------------

TRFStyledText TCustomRFData::TextForStyle(Integer styleNo, std::u16string_view text, Integer unicodeStyleNo) {
  WideString chars(text);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const bool high = chars[i] >= 0xD800 && chars[i] < 0xDC00, low = chars[i] >= 0xDC00 && chars[i] < 0xE000;
    // A valid surrogate pair is stepped over whole; a lone half of one is replaced by U+FFFD, so
    // the result is well-formed UTF-16.
    if (high && i + 1 < chars.size() && chars[i + 1] >= 0xDC00 && chars[i + 1] < 0xE000) ++i;
    else if (high || low) chars[i] = 0xFFFD;
  }
  TFontInfos* styles = GetRFStyle()->TextStyles();
  TRFStyledText result{styleNo, {}, styles->GetItem(styleNo)->Unicode};
  if (!result.Unicode) {
    const unsigned codePage = GetStyleCodePage(styleNo);
    if (RFTextFitsCodePage(codePage, chars)) {
      result.ItemText = RFRawUnicodeToAnsi(codePage, RFWideStringToRawUnicode(chars));
      return result;
    }
    result.Unicode = true;
    if (unicodeStyleNo >= 0 && unicodeStyleNo < styles->Count() && styles->GetItem(unicodeStyleNo)->Unicode) {
      result.StyleNo = unicodeStyleNo;
    } else {
      TFontInfo* added = nullptr;
      result.StyleNo = styles->FindOrAddUnicodeCopy(styleNo, added);
      // Only a style that was really created is announced; a copy found in the sheet is already
      // known.
      if (added) DoAddStyle(added);
    }
  }
  result.ItemText = RFWideStringToRawUnicode(chars);
  return result;
}

WideString TCustomRFData::ItemTextToWide(const AnsiString& itemText, bool unicode, Integer styleNo) {
  // An odd last byte can't form a UTF-16 unit and is cut off: 5 bytes give 2 characters.
  if (unicode) return RFRawUnicodeToWideString(std::string_view(itemText).substr(0, itemText.size() & ~std::size_t{1}));
  return RFRawUnicodeToWideString(RFAnsiToRawUnicode(GetStyleCodePage(styleNo), itemText));
}

void TCustomRFData::DoAddStyle(TCustomRFInfo* style) {
  // The base versions of these services pass the call to the root document; the comparison with
  // this ends the climb there, where an override does the work.
  if (GetRootDocument() != this) GetRootDocument()->DoAddStyle(style);
}

void TCustomRFData::ReadHyperlink(const AnsiString& target, const AnsiString& extras, const AnsiString& itemText,
                                  TRFTag& tag, Integer& styleNo, int format) {
  if (GetRootDocument() != this) return GetRootDocument()->ReadHyperlink(target, extras, itemText, tag, styleNo, format);
  // An item that gets a link needs its clickable kind, so a bullet becomes a hotspot and a picture
  // a hot picture; other styles stay as they are.
  if (styleNo == rfsBullet) styleNo = rfsHotspot;
  else if (styleNo == rfsPicture) styleNo = rfsHotPicture;
}

TGraphic* TCustomRFData::ImportPicture(const AnsiString& location) {
  return GetRootDocument() != this ? GetRootDocument()->ImportPicture(location) : nullptr;
}

bool TCustomRFData::IsProgressAssigned() {
  return GetRootDocument() != this && GetRootDocument()->IsProgressAssigned();
}

void TCustomRFData::DoProgress(int operation, int stage, Byte percent) {
  if (GetRootDocument() != this) GetRootDocument()->DoProgress(operation, stage, percent);
}

// Does nothing for an item that isn't a marker or isn't in the numbering list.
void TCustomRFData::RenumberMarkersFrom(int index) {
  if (!GetItem(index)->InheritsFrom(TRFMarkerItemInfo::StaticClass())) return;
  TRFMarkerList* list = GetMarkerList(false);
  const int position = list ? static_cast<TRFMarkerItemInfo*>(GetItem(index))->GetIndexInList(list) : -1;
  if (position >= 0) list->Renumber(position, GetRFStyle());
}

void TRFDocument::ReadHyperlink(const AnsiString& target, const AnsiString& extras, const AnsiString& itemText,
                                TRFTag& tag, Integer& styleNo, int format) {
  // The inherited step runs first, so the event gets the style number already changed to the
  // clickable kind.
  TCustomRFData::ReadHyperlink(target, extras, itemText, tag, styleNo, format);
  if (OnReadHyperlink) OnReadHyperlink(target, extras, itemText, tag, styleNo);
}

void TRFDocument::GetItemHintForHTML(int linkNo, TCustomRFData* rfData, int itemNo, int saveFormat,
                                     AnsiString& target, AnsiString& extras) {
  // The event comes after the inherited step and so gets the target and extras as that step left
  // them.
  TCustomRFData::GetItemHintForHTML(linkNo, rfData, itemNo, saveFormat, target, extras);
  if (OnWriteHyperlink) OnWriteHyperlink(rfData, itemNo, saveFormat, target, extras);
}

}  // namespace qz
