/*
 * Supplies the default behaviour that document items inherit, and keeps the process-wide table
 * that maps a style number to the class to create. CreateRichFlowItem looks a number up there and
 * returns a new object; ReadRFFExtraProperty then routes name=value lines to the setters by the
 * same key tables that the writing functions use. Attaching and detaching are reported to the
 * document through ItemAction. Copying goes through AssignItem, which RFDuplicateItem completes
 * with tag and checkpoint. The table is guarded by a mutex, but RFTextItemClass is a plain global
 * read without it, so it must be set before text items are created.
 */
#include "richtext/model/RFItemBase.h"

#include "richtext/model/RFData.h"
#include "richtext/model/RFFHelpers.h"

#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <array>
#include <mutex>
#include <vector>

namespace qz {

TClass RFTextItemClass = nullptr;

namespace {

// The position is the numeric value of TRFExtraItemProperty, so the order must follow that enum:
// "spacing" at index 9 is rfepSpacing. Index 0 stands for the unknown key and is skipped by the
// search.
constexpr std::array<const char*, 15> IntKeys{"",         "vshift",          "vshiftabs", "width",
                                              "height",   "transparent",     "tmode",     "tcolor",
                                              "minheightonpage", "spacing",  "resizable", "unremovable",
                                              "nohtmlsize", "ainterval",     "visible"};
constexpr std::array<const char*, 4> StrKeys{"", "hint", "alt", "filename"};

struct TRichFlowItemTypeInfo {
  Integer StyleNo;
  TClass ClassRef;
};

struct Registry {
  std::mutex Lock;
  std::vector<TRichFlowItemTypeInfo> Entries;
  std::array<TClass, 13> BuiltIn{};  // by -StyleNo
};

Registry& ItemTypes() {
  // Created on the first call, so classes can be registered during static initialisation, whatever
  // order the source files are initialised in.
  static Registry registry;
  return registry;
}

}  // namespace

// Next, Prev, Item and ItemNo stay as they are, because they describe where the target itself is
// placed.
void TRFCPInfo::Assign(const TRFCPInfo& source, bool tagsAreStrings) {
  Name = source.Name;
  RaiseEvent = source.RaiseEvent;
  Tag = RFDuplicateItemTag(source.Tag, tagsAreStrings);
  Persistent = source.Persistent;
}

TRFCPInfo* TRFCPInfo::CreateCopy(const TRFCPInfo& source, bool tagsAreStrings) {
  auto* copy = new TRFCPInfo;
  copy->Assign(source, tagsAreStrings);
  return copy;
}

bool TCustomRFItemInfo::QueryBool(int n) const { return n == 1 || n == 2 || n >= 12; }

bool TCustomRFItemInfo::QueryBoolInContext(int n, TRFStyle*) const { return n == 1; }

void TCustomRFItemInfo::Print(TCanvas* canvas, Integer x, Integer y, Integer rightX, bool, bool,
                              const TRFScreenDeviceRes&, TControl*, TRFDrawLineInfo* drawItem, int,
                              TRFColorMode, TCustomRFData* document) {
  // State 0 prints the item without selection, focus or hover marks.
  if (QueryBool(0)) PaintFullLine(x, rightX, 0, 0, drawItem, document->GetRFStyle(), 0, canvas, y);
  else Paint(x, y, drawItem, document->GetRFStyle(), 0, canvas);
}

Integer TCustomRFItemInfo::GetMinWidth(const TRFScreenDeviceRes* res, TCanvas*, TCustomRFData*) const {
  return res ? RFScreenToDeviceX(20, *res) : 20;
}

bool TCustomRFItemInfo::ItemMouseMoveAt(TShiftState, Integer, Integer, int itemNo, TCustomRFData* document) {
  if (document->GetOptions() & rfoShowItemHints) {
    AnsiString hint;
    document->GetItemHint(document, itemNo, {}, hint);
    document->SetItemHint(hint);
  }
  // Showing a hint does not count as handling the event, so the answer stays false.
  return false;
}

void TCustomRFItemInfo::AttachToDocument(TCustomRFData* document, AnsiString& text) {
  if (document) document->ItemAction(rfiaInserting, this, text);
}

void TCustomRFItemInfo::AfterAttach(TCustomRFData* document, int) {
  if (!document) return;
  UpdateAnimator(document);
  AnsiString empty;
  document->ItemAction(rfiaInserted, this, empty);
}

void TCustomRFItemInfo::DetachFromDocument(TCustomRFData* document) {
  // A copy is passed, so ItemText keeps its value whatever happens to the argument.
  AnsiString text = ItemText;
  if (document) document->ItemAction(rfiaMovingToUndoList, this, text);
}

void TCustomRFItemInfo::GetRFFHeaderParams(TCustomRFData*, AnsiString& text) const { text.clear(); }

// Item records carry this count in their header, so it must match the number of lines
// SaveRFFExtraProperties writes.
int TCustomRFItemInfo::GetRFFExtraPropertyCount() const { return Hint.empty() ? 0 : 1; }

void TCustomRFItemInfo::SaveRFFExtraProperties(TStream* stream) const {
  if (!Hint.empty()) RFFWriteExtraStrProperty(stream, rfespHint, Hint);
}

void TCustomRFItemInfo::AssignItem(const TCustomRFItemInfo& source) {
  // The style number of a non-text item selects its class, so taking it over from another class
  // would make the two disagree.
  if (source.ClassType() == ClassType()) StyleNo = source.StyleNo;
  ParaNo = source.ParaNo;
  ItemFlags = source.ItemFlags;
  Hint = source.Hint;
}

AnsiString TCustomRFItemInfo::AsText(int, TCustomRFData*, bool) const { return {}; }

void RFMarkStyleInUse(TRFIntegerList* list, Integer n) {
  if (list && n >= 0 && n < list->Count()) list->Put(n, 1);
}

Integer RFRemapStyleNo(const TRFIntegerList* map, Integer n) {
  // With two styles deleted below number 5, map[5] is 3 and 5 becomes 5 + 1 - 3 = 3. Numbers
  // outside the map, such as -1 or rfsDefStyle, come back unchanged.
  return map && n >= 0 && n < map->Count() ? n + 1 - map->Get(n) : n;
}

void TCustomRFItemInfo::FlagUsedStyles(TRFStyleUsage& usage) const {
  RFMarkStyleInUse(usage.ParaStylesInUse.get(), ParaNo);
}

void TCustomRFItemInfo::RemapStyleNumbers(const TRFStyleRenumbering& map) {
  ParaNo = RFRemapStyleNo(map.ParaStyles.get(), ParaNo);
}

bool TCustomRFItemInfo::ReadRFFHeaderParams(const char*, TCustomRFData*, bool) { return true; }

bool TCustomRFItemInfo::ReadRFFLine(const AnsiString& line, TCustomRFData*, int, int, int, bool utf8) {
  ReadRFFExtraProperty(line, utf8);
  return true;
}

void TCustomRFItemInfo::SaveRFF(TStream*, TCustomRFData*, int, int, bool) const {}

bool TCustomRFItemInfo::SetExtraStrProperty(TRFExtraItemStrProperty key, const AnsiString& value) {
  if (key != rfespHint) return false;
  Hint = value;
  return true;
}

bool TCustomRFItemInfo::GetExtraStrProperty(TRFExtraItemStrProperty key, AnsiString& value) const {
  if (key != rfespHint) return false;
  value = Hint;
  return true;
}

void TCustomRFItemInfo::SetContinuesPara(bool value) {
  // Continuing a paragraph excludes a page break and a line break before the item: flags 0x04
  // become 0x01. Switching it off clears that one bit and does not bring the others back.
  if (value) ItemFlags = static_cast<Byte>((ItemFlags & ~(rfioPageBreakBefore | rfioBR)) | rfioSameAsPrev);
  else ItemFlags &= static_cast<Byte>(~rfioSameAsPrev);
}

void TCustomRFItemInfo::SetNewPageBefore(bool value) {
  if (value) ItemFlags = static_cast<Byte>((ItemFlags & ~(rfioSameAsPrev | rfioBR)) | rfioPageBreakBefore);
  else ItemFlags &= static_cast<Byte>(~rfioPageBreakBefore);
}

void TCustomRFItemInfo::SetLineBreakBefore(bool value) {
  // A whole-line item cannot follow a line break, so for it even true ends in the branch that
  // clears the bit.
  if (value && !QueryBool(0)) ItemFlags = static_cast<Byte>((ItemFlags & ~rfioSameAsPrev) | rfioBR);
  else ItemFlags &= static_cast<Byte>(~rfioBR);
}

Integer TCustomRFItemInfo::ResolveStyleNo(TRFStyle* style) const {
  if (StyleNo != rfsDefStyle) return StyleNo;
  // Reached only for rfsDefStyle, where style must not be null and ParaNo must be a valid index. A
  // paragraph style without a default text style falls back to style 0.
  const Integer def = style->ParaStyles()->GetItem(ParaNo)->DefStyleNo;
  return def < 0 ? 0 : def;
}

void TCustomRFItemInfo::ReadRFFExtraProperty(std::string_view line, bool utf8) {
  // The split is at the first "=", so "hint=a=b" gives the name hint and the value a=b.
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return;
  const std::string_view name = line.substr(0, eq), value = line.substr(eq + 1);
  // Integer keys are tried first, and a value that is no number counts as 0. The setters' answers
  // are ignored, so a key this item does not support is dropped without an error.
  if (const TRFExtraItemProperty key = RFFIntExtraPropertyIndex(name); key != rfepUnknown) {
    SetExtraIntProperty(key, StrToIntDef(value, 0));
    return;
  }
  AnsiString text;
  RFFUnescapeEx(value, utf8, text);
  if (const TRFExtraItemStrProperty key = RFFStrExtraPropertyIndex(name); key != rfespUnknown)
    SetExtraStrProperty(key, text);
  else
    SetExtraCustomProperty(AnsiString(name), text);
}

void RegisterRichFlowItemClass(Integer styleNo, TClass itemClass) {
  Registry& r = ItemTypes();
  std::lock_guard lock(r.Lock);
  if (styleNo < rfsDocProperty) {
    auto it = std::find_if(r.Entries.begin(), r.Entries.end(), [&](auto& e) { return e.StyleNo == styleNo; });
    if (it == r.Entries.end()) {
      r.Entries.push_back({styleNo, itemClass});
      return;
    }
    // Registering the same class again is accepted, which makes repeated start-up calls harmless;
    // another class for the number falls through to the exception.
    if (it->ClassRef == itemClass) return;
  }
  throw ERichFlowError("Can't register RichFlow item type - this StyleNo is already registered");
}

void RFSetBuiltInItemClass(Integer styleNo, TClass itemClass) {
  Registry& r = ItemTypes();
  std::lock_guard lock(r.Lock);
  // Number -12 goes to slot 12. A number outside 0 to -12 makes at() throw std::out_of_range
  // instead of writing beyond the array.
  r.BuiltIn.at(static_cast<std::size_t>(-styleNo)) = itemClass;
}

namespace {

TClass ItemClassOf(Integer styleNo) {
  if (styleNo >= 0) return RFTextItemClass;
  Registry& r = ItemTypes();
  std::lock_guard lock(r.Lock);
  // Numbers -1 to -8 and -10 to -12 are answered from the fixed array. -9 goes on to the list,
  // where registration refuses it, so the result is null.
  if (styleNo > rfsDocProperty || styleNo == rfsHotPicture || styleNo == rfsListMarker || styleNo == rfsTab)
    return r.BuiltIn[static_cast<std::size_t>(-styleNo)];
  for (const auto& e : r.Entries)
    if (e.StyleNo == styleNo) return e.ClassRef;
  return nullptr;
}

}  // namespace

TCustomRFItemInfo* CreateRichFlowItem(Integer styleNo, TCustomRFData*) {
  TClass cls = ItemClassOf(styleNo);
  if (!cls) return nullptr;
  auto* item = static_cast<TCustomRFItemInfo*>(cls->Create());
  item->StyleNo = styleNo;
  return item;
}

TCustomRFItemInfo* RFDuplicateItem(const TCustomRFItemInfo& source, TCustomRFData* target, bool copyCheckpoint) {
  TOwned<TCustomRFItemInfo> item(static_cast<TCustomRFItemInfo*>(source.ClassType()->Create()));
  item->StyleNo = source.StyleNo;
  item->AssignItem(source);
  // The target's tag mode decides how tags are duplicated; without a target they are treated as
  // plain values.
  const bool tagsAreStrings = target && target->TagsArePChars();
  if (copyCheckpoint && source.Checkpoint) {
    item->Checkpoint = TRFCPInfo::CreateCopy(*source.Checkpoint, tagsAreStrings);
    // CreateCopy leaves Item null, so the back pointer to the new item is set here. The copy is
    // not yet linked into a checkpoint list.
    item->Checkpoint->Item = item.get();
  }
  item->Tag = RFDuplicateItemTag(source.Tag, tagsAreStrings);
  return item.release();
}

TRFExtraItemProperty RFFIntExtraPropertyIndex(std::string_view name) {
  for (std::size_t i = 1; i < IntKeys.size(); ++i)
    if (name == IntKeys[i]) return static_cast<TRFExtraItemProperty>(i);
  return rfepUnknown;
}

TRFExtraItemStrProperty RFFStrExtraPropertyIndex(std::string_view name) {
  for (std::size_t i = 1; i < StrKeys.size(); ++i)
    if (name == StrKeys[i]) return static_cast<TRFExtraItemStrProperty>(i);
  return rfespUnknown;
}

void RFFWriteExtraIntProperty(TStream* stream, TRFExtraItemProperty key, Integer value) {
  RFWriteLine(stream, Format("%s=%d", {IntKeys[key], value}));
}

void RFFWriteExtraStrProperty(TStream* stream, TRFExtraItemStrProperty key, std::string_view value) {
  AnsiString escaped;
  // Escaping here is the counterpart of RFFUnescapeEx in ReadRFFExtraProperty.
  RFFEscape(value, escaped);
  RFWriteLine(stream, AnsiString(StrKeys[key]) + "=" + escaped);
}

AnsiString RFHTMLAlignAttribute(int vAlign, TRFHTMLSaveOptions options) {
  static constexpr std::array<const char*, 5> names{"", "middle", "abstop", "absbottom", "absmiddle"};
  // The check also protects the array access below. Value 2 gives align=abstop, or align="abstop"
  // with XHTML.
  if (vAlign < 1 || vAlign > 4) return {};
  const AnsiString value = names[vAlign];
  return " align=" + (options & rfsoXHTML ? "\"" + value + "\"" : value);
}

}  // namespace qz
