/*
 * Holds a rich-text table as one document item: a grid whose slots hold a cell, itself a small
 * document, or null where a spanning cell lies over them. Changes go from the item's calls through
 * a TChange undo group to TRFTableRows, which logs its steps; undoing a record runs the opposite
 * step and leaves a record for redo. Formatting sizes columns, then cells, then rows, and
 * painting, hit tests and resizing read that layout. While a cell is edited its items live in the
 * CellEditor's document, so readers use GetEditingDocument, and EndEdit brings the items back.
 */
#include "richtext/tables/table/RFTable.h"
#include "richtext/tables/table/RFTablePrint.h"

#include "platform/classes/Consts.h"
#include "platform/controls/Forms.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TryFinally.h"
#include "richtext/model/RFFHelpers.h"
#include "richtext/model/RFHTMLExport.h"
#include "richtext/model/RFRTFExport.h"
#include "richtext/model/RFUnicode.h"
#include "richtext/tables/table/RFRTFTableImport.h"
#include "richtext/tables/table/RFTInplace.h"
#include "richtext/view/edit/RFChangeScope.h"
#include "richtext/view/edit/RFERFData.h"
#include "richtext/view/edit/RFEdit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace qz {

// Makes SaveRTF write \trautofit1 for tables of automatic width even when their options lack
// rftoRTFAllowAutofit.
bool TableRTFAlwaysAutofit = false;

namespace {

const char* const SInvalidIndex = "Invalid row or column index";
const char* const SWrongEndOfCells = "Wrong end of cells list";
// Cells hold tables in their text: a file may nest them only this deep.
constexpr int MaxCellNesting = 16;
// The number of LoadContent calls running inside one another on this thread, since a cell's
// content may hold tables with cells of their own. LoadContent lowers it on success and on
// exception alike, so a failed load leaves nothing counted.
thread_local int cellNesting = 0;
// The smallest entry of the cell list: two one-byte integers and an empty "TD" object.
constexpr Int64 MinCellEntrySize = 9;

[[noreturn]] void InvalidIndex() { throw ERichFlowError(SInvalidIndex); }

// Creates an object of the graphic's own run-time class and assigns the contents to it. TOwned
// frees the half-made copy when Assign throws; on success the caller owns the result. The argument
// must not be null.
TGraphic* CopyGraphic(TGraphic* graphic) {
  TOwned<TGraphic> copy(static_cast<TGraphic*>(graphic->ClassType()->Create()));
  copy->Assign(graphic);
  return copy.release();
}

// Brackets the records of one grid operation so that undoing formats the table once.
class TTerminator {
 public:
  // A negative item number, which GetUndoItemNo returns when nothing is to be recorded, leaves
  // data_ null and so turns both the opening and the closing mark into no-ops.
  TTerminator(TRFEditRFData* data, int itemNo) : data_(itemNo >= 0 ? data : nullptr), itemNo_(itemNo) {
    if (data_) data_->Do_ModifyTerminator(itemNo_, true);
  }
  ~TTerminator() {
    if (data_) data_->Do_ModifyTerminator(itemNo_, false);
  }
  TTerminator(const TTerminator&) = delete;
  TTerminator& operator=(const TTerminator&) = delete;

 private:
  TRFEditRFData* data_;
  int itemNo_;
};

// Adds an empty record of the given class to the list GetUndoDest names, so the same helper serves
// first-time recording and the opposite records made while undoing. The record is already in the
// list when the caller fills in its fields, and the caller must not free it. Null means that
// nothing is being recorded, and callers have to test for it.
TRFUndoTableInfo* AddTableUndoInfoOfClass(TRFEditRFData* data, TClass cls, int itemNo, bool changesSize,
                                          bool changesWidth) {
  if (!data || itemNo < 0) return nullptr;
  TRFUndoList* dest = data->GetUndoDest();
  if (!dest) return nullptr;
  auto* info = static_cast<TRFUndoTableInfo*>(cls->Create());
  info->RecordKind = rfudkModifyItem;
  info->ItemNo = itemNo;
  info->ChangesSize = changesSize;
  info->ChangesWidth = changesWidth;
  dest->AddInfo(info, nullptr);
  return info;
}

TBytes StreamBytes(TCustomMemoryStream& stream) {
  const auto* p = static_cast<const Byte*>(stream.Memory());
  return TBytes(p, p + stream.Size());
}

}  // namespace

// T names both the class that is created and the type of the cast, so the two cannot disagree.
template <class T>
T* AddTableUndoInfo(TRFEditRFData* data, int itemNo, bool changesSize, bool changesWidth) {
  return static_cast<T*>(AddTableUndoInfoOfClass(data, T::StaticClass(), itemNo, changesSize, changesWidth));
}

// ---- backgrounds ------------------------------------------------------------------------------------------

void TRFItemBackgroundHolder::FreeWhenEmpty() {
  // Keeps the rule that a holder without a picture and with the plain colour style has no
  // background object. The methods that change picture or style end with this call, and those that
  // need the object create it again.
  if (Background && !Background->GetImage() && Background->GetItemBackStyle() == rfbsColor) Background.reset();
}

void TRFItemBackgroundHolder::SetImage(TGraphic* graphic) {
  // The holder's own picture passed back in must leave here: further down it would be replaced
  // while it is still the source. A null or empty graphic removes the picture. Any other is
  // copied, so the caller keeps what it passed.
  if (graphic == GetImage()) return;
  if (graphic && !graphic->Empty()) {
    if (!Background) Background.reset(new TRFBackground(false));
    Background->SetImage(CopyGraphic(graphic));
  } else if (Background) {
    Background->SetImage(nullptr);
  }
  FreeWhenEmpty();
}

// Unlike SetImage this takes over the passed graphic itself and hands the old picture out as a
// copy the caller must free or keep. The copy is made first, because Background->SetImage replaces
// the picture it is made from. The undo records for pictures swap old and new through this call.
TGraphic* TRFItemBackgroundHolder::ExchangeImage(TGraphic* graphic) {
  TGraphic* old = GetImage() ? CopyGraphic(GetImage()) : nullptr;
  if (graphic && !Background) Background.reset(new TRFBackground(false));
  if (Background) Background->SetImage(graphic);
  FreeWhenEmpty();
  return old;
}

// A style other than plain colour needs a background object to be remembered in, even without a
// picture; going back to rfbsColor without a picture lets FreeWhenEmpty drop the object.
void TRFItemBackgroundHolder::SetStyle(TRFItemBackgroundStyle style) {
  if (style == GetStyle()) return;
  if (!Background) Background.reset(new TRFBackground(false));
  Background->SetItemBackStyle(style);
  FreeWhenEmpty();
}

// Writes the length of the class name in four bytes, the name, then the graphic's own data. A
// picture of class TBitmap starts with the number 7 and those seven letters; LoadImage reads the
// name back to know what object to create. No picture gives an empty block.
TBytes TRFItemBackgroundHolder::SaveImage() const {
  TGraphic* graphic = GetImage();
  if (!graphic) return {};
  TMemoryStream stream;
  const AnsiString name = graphic->ClassName();
  const auto length = static_cast<std::int32_t>(name.size());
  stream.WriteBuffer(&length, 4);
  stream.WriteBuffer(name.data(), length);
  RFWriteGraphicToStream(&stream, graphic);
  return StreamBytes(stream);
}

// Reads the block written by SaveImage. An empty block leaves the present picture as it is, and a
// short or unknown one throws before the picture is touched.
void TRFItemBackgroundHolder::LoadImage(const TBytes& data) {
  if (data.empty()) return;
  TMemoryStream stream;
  stream.WriteBuffer(data.data(), static_cast<Integer>(data.size()));
  stream.SetPosition(0);
  std::int32_t length = 0;
  stream.ReadBuffer(&length, 4);
  // Tested before the string is allocated: the length comes from the file and must fit in what is
  // left of the block. A length of 100 with 20 bytes remaining is a read error, as is a negative
  // one.
  if (length < 0 || length > stream.Size() - stream.Position()) throw EReadError(SReadError);
  AnsiString name(static_cast<std::size_t>(length), '\0');
  stream.ReadBuffer(name.data(), length);
  // The name is looked up among the registered classes and must belong to a descendant of
  // TGraphic, because the created object is used as one without a further check.
  TClass cls = GetClass(name);
  if (!cls || !cls->InheritsFrom(TGraphic::StaticClass())) throw EClassNotFound(Format(SClassNotFound, {name}));
  TOwned<TGraphic> graphic(static_cast<TGraphic*>(cls->Create()));
  RFReadGraphicFromStream(&stream, graphic.get());
  // SetImage takes a copy, so the graphic read here is freed at the end of the method.
  SetImage(graphic.get());
}

// ---- cells ------------------------------------------------------------------------------------------------

int TRFTableStoreSubRFData::Compare(const TRFSubDocLocation& other) const {
  // Orders places by row and then by column: row 2, column 5 comes before row 3, column 0. The
  // other location must be one of a table too, since it is cast without a test.
  const auto& o = static_cast<const TRFTableStoreSubRFData&>(other);
  return Row != o.Row ? Row - o.Row : Col - o.Col;
}

// A cell starts with one empty text item of style 0 and paragraph 0 instead of none. Reading
// relies on it: a cell whose content was not written keeps this item.
TRFTableCellData::TRFTableCellData(TRFTableRow* row) : TRFItemFormattedData(row), Row(row) { AddRawText("", 0, 0); }

// The items go while the cell still answers for its table (the base could no longer): their notification
// reaches the table's or the keeping record's document, and they leave the document's sequence and marker lists.
TRFTableCellData::~TRFTableCellData() {
  for (int i = 0; i < ItemCount(); ++i) {
    TCustomRFItemInfo* item = GetItem(i);
    try {
      ItemAction(rfiaDestroying, item, item->ItemText);
    } catch (...) {
      HandleControlException();  // the other items are reported and freed all the same
    }
    FreeItem(item);
  }
  // The loop has freed the items already; the list is emptied here so that the base destructor
  // finds none of them.
  Items()->Clear();
}

void TRFTableCellData::Publish(TPublisher<TRFTableCellData>& p) {
  using T = TRFTableCellData;
  p.Integer("Color", &T::Color, &T::Color).Default(clNone).Idents(&ColorToIdent, &IdentToColor);
  p.Integer("BorderColor", &T::BorderColor, &T::BorderColor).Default(clNone).Idents(&ColorToIdent, &IdentToColor);
  p.Integer("BorderLightColor", &T::BorderLightColor, &T::BorderLightColor)
      .Default(clNone)
      .Idents(&ColorToIdent, &IdentToColor);
  p.Integer("BestWidth", &T::BestWidth, &T::BestWidth).Default(0);
  p.Integer("BestHeight", &T::BestHeight, &T::BestHeight).Default(0);
  p.Object("VisibleBorders", [](T* t) { return t->VisibleBorders.get(); });
  p.Enum("VAlign", &T::VAlign, &T::VAlign).Default(rfcVDefault);
  // The picture is not streamed as a property. DefineProperties writes it as the BackgroundImg
  // block, with its class name in front.
  p.Object("BackgroundImage", &T::GetImage, &T::SetBackgroundImageProp).Stored(false);
  p.Enum("BackgroundStyle", &T::GetStyle, &T::SetBackgroundStyleProp).Default(rfbsColor);
  p.String("BackgroundImageFileName", &T::BackgroundImageFileName, &T::BackgroundImageFileName);
  p.String("Hint", &T::Hint, &T::Hint);
}

// Streams content and picture as binary blocks beside the published attributes. A cell holding
// just an empty text of style 0 and paragraph 0 writes no Data. SkipData, which WriteCells sets
// for cells outside a saved selection, leaves out both blocks while the attributes are still
// written, so the grid keeps its look.
void TRFTableCellData::DefineProperties(TFiler* filer) {
  TRFItemFormattedData::DefineProperties(filer);
  filer->DefineProperty(
      "Data", [this](TReader* reader) { LoadContent(reader->ReadBinary()); },
      [this](TWriter* writer) { writer->WriteBinary(SaveContent()); }, !SkipData && HasData(true));
  filer->DefineProperty(
      "BackgroundImg", [this](TReader* reader) { LoadImage(reader->ReadBinary()); },
      [this](TWriter* writer) { writer->WriteBinary(SaveImage()); }, !SkipData && HasBackground());
}

// Writes the cell's content in the document format, preceded by its size in four bytes. The source
// depends on what is being saved: the printed page of the cell when the table saves a part for
// printing, otherwise the editing document, which is the editor's while the cell is open.
TBytes TRFTableCellData::SaveContent() {
  TRFMemoryStream rff;
  const TRFTableItemInfo* table = GetTable();
  const TRFTableStreamSaveInfo* saving = table ? table->SaveInfo : nullptr;
  if (TCellPtblRFData* printed = saving && saving->Part ? saving->CellPrintData : nullptr) {
    // what is printed of the cell on its page
    if (saving->CellPageNo > 0 && printed->PageExists(saving->CellPageNo) &&
        !SavePageAsRFF(printed, &rff, saving->CellPageNo, clNone, nullptr, nullptr))
      throw EWriteError(SWriteError);
  } else {
    // while edited, the items are the editor's; a cell that cannot be written fails the whole save
    if (!GetEditingDocument()->SaveRFFToStream(&rff, nullptr)) throw EWriteError(SWriteError);
  }
  // The size goes in front so that LoadContent can check it against the block before it reads. A
  // printed cell with nothing on the page gives a block of just the size 0.
  TMemoryStream block;
  const auto size = static_cast<std::int32_t>(rff.Size());
  block.WriteBuffer(&size, 4);
  block.WriteBuffer(rff.Memory(), size);
  return StreamBytes(block);
}

void TRFTableCellData::LoadContent(const TBytes& data) {
  std::int32_t size = 0;
  // The order of the tests matters: four bytes must exist before the size is copied out, and a
  // negative size must be refused before it is compared as an unsigned number. The block may be
  // longer than the size says, but not shorter.
  if (data.size() < 4) throw EReadError(SReadError);
  std::memcpy(&size, data.data(), 4);
  if (size < 0 || static_cast<std::size_t>(size) > data.size() - 4) throw EReadError(SReadError);
  // A table in the content reads its own cells through this method again, so this bounds the
  // recursion. It is tested before Clear, so a refused cell keeps what it had.
  if (cellNesting >= MaxCellNesting) throw EReadError(SReadError);
  TRFMemoryStream rff;
  rff.WriteBuffer(data.data() + 4, size);
  rff.SetPosition(0);
  ++cellNesting;
  bool ok = false;
  try {
    // Removes the empty item the constructor made; otherwise the loaded text would follow a blank
    // paragraph.
    Clear();
    int index = 0;
    ok = InsertRFFFromStream(&rff, index, nullptr, false, false);
  } catch (...) {
    --cellNesting;
    throw;
  }
  --cellNesting;
  if (!ok) throw EReadError(SReadError);
}

// Null while an undo record keeps the cell and while it lies in no grid. Much of the class depends
// on this answer, so callers must be ready for null before they read paddings or the item number.
TRFTableItemInfo* TRFTableCellData::GetTable() const {
  if (KeptBy || !Row || !Row->Rows) return nullptr;
  return Row->Rows->Table;
}

// Opens the cell for editing if it can be and returns the document that then holds the content.
// The request is not forced: when the table lacks rftoEditing or a handler refuses, no editor
// appears and the cell itself comes back.
TCustomRFFormattedData* TRFTableCellData::Edit() {
  TRFTableItemInfo* table = GetTable();
  if (!EditorData && table) {
    int row, col;
    table->FindCell(this, row, col);
    if (row >= 0) table->StartEditingCell(row, col, false);
  }
  return EditorData ? EditorData : this;
}

// Two notions of empty. With ignoreEmptyPara an empty text counts as nothing just when its style
// and paragraph are both 0; without it an empty text of whatever style does. One empty text of
// style 3 is therefore data for saving, HasData(true), but not for merging, HasData(false), where
// it would add a blank paragraph.
bool TRFTableCellData::HasData(bool ignoreEmptyPara) {
  TCustomRFData* content = GetEditingDocument();
  if (content->ItemCount() != 1) return content->ItemCount() > 1;
  const TCustomRFItemInfo* item = content->GetItem(0);
  if (ignoreEmptyPara) return !(item->StyleNo == 0 && item->ParaNo == 0 && item->ItemText.empty());
  return !(item->StyleNo >= 0 && item->ItemText.empty());
}

// The cell's own alignment wins, then the row's, and where both are left at the default the
// content is centred.
TRFCellVAlign TRFTableCellData::GetRealVAlign() const {
  if (VAlign != rfcVDefault) return VAlign;
  return Row && Row->VAlign != rfcVDefault ? Row->VAlign : rfcMiddle;
}

// Gives the text style that a cell made from this one, or cleared, goes on with. Texts carrying a
// tag are passed over, and 0 is the answer when no plain text is found.
Integer TRFTableCellData::FirstUntaggedTextStyle() {
  for (int i = 0; i < ItemCount(); ++i) {
    const TCustomRFItemInfo* item = GetItem(i);
    if (item->StyleNo >= 0 && item->Tag.Value == 0 && !item->Tag.Text) return item->StyleNo;
  }
  return 0;
}

// The rest of the content is lost here without a record. Callers that must be undoable either use
// it on cells that are still empty or have moved the old cell into a record before.
void TRFTableCellData::ResetContent(Integer styleNo, Integer paraNo) {
  Clear();
  AddRawText("", styleNo, paraNo);
}

// Sets the Unicode flag of empty texts to what their style asks for. Texts with characters are
// skipped: their bytes are already in one encoding, and changing the flag alone would make them
// read wrongly.
void TRFTableCellData::TakeStyleEncoding() {
  TRFStyle* style = GetRFStyle();
  if (!style) return;
  for (int i = 0; i < ItemCount(); ++i) {
    TCustomRFItemInfo* item = GetItem(i);
    if (item->StyleNo < 0 || !item->ItemText.empty()) continue;
    const Integer styleNo = GetActualStyleForPara(item->StyleNo, item->ParaNo);
    if (styleNo < 0 || styleNo >= style->TextStyles()->Count()) continue;
    const bool unicode = style->TextStyles()->GetItem(styleNo)->Unicode;
    item->ItemFlags = static_cast<decltype(item->ItemFlags)>(unicode ? item->ItemFlags | rfioUnicode
                                                                     : item->ItemFlags & ~rfioUnicode);
  }
}

// Copies the look of a cell, not its content or spans, and records nothing. The divisors spread a
// size over the lines it covered: a source 90 wide over three columns gives 30 with a colDivisor
// of 3, and -50 percent over two gives -25. They must not be 0.
void TRFTableCellData::AssignAttributesFrom(TRFTableCellData* source, bool withSizes, Integer colDivisor,
                                            Integer rowDivisor) {
  Color = source->Color;
  BorderColor = source->BorderColor;
  BorderLightColor = source->BorderLightColor;
  VisibleBorders->Assign(source->VisibleBorders.get());
  VAlign = source->VAlign;
  SetImage(source->GetImage());
  SetStyle(source->GetStyle());
  BackgroundImageFileName = source->BackgroundImageFileName;
  Hint = source->Hint;
  if (!withSizes) return;
  BestWidth = source->BestWidth / colDivisor;
  BestHeight = source->BestHeight / rowDivisor;
}

// The root control's live-spelling thread leaves a cell that goes away.
void TRFTableCellData::TellSpellingItGoes() {
  if (auto* control = dynamic_cast<TCustomRichFlow*>(GetParentControl())) control->LiveSpellingCellRemoved(this);
}

// Hands the cell over to an undo record. The spelling thread and the items are told first, while
// the cell still finds its control and document through Row and Owner; after that GetTable answers
// null and the keeper's document stands in. The cell is not freed: the keeper must free it or give
// it back.
void TRFTableCellData::DetachItems(TRFUndoInfo* keeper) {
  TellSpellingItGoes();
  for (int i = 0; i < ItemCount(); ++i) GetItem(i)->DetachFromDocument(this);
  KeptBy = keeper;
  Row = nullptr;
  Owner = nullptr;
}

// The way back from DetachItems. The cell has to be in its row again before this call, since
// SetCell restores Row and Owner, and KeptBy is cleared first so that the items attach to a cell
// that finds its table.
void TRFTableCellData::ReattachItems() {
  KeptBy = nullptr;
  for (int i = 0; i < ItemCount(); ++i) GetItem(i)->ReattachToDocument(i, this);
}

// The laid-out width counts the padding on both sides, the content gets the rest: a cell 100 wide
// with a padding of 3 has 94 for its text.
Integer TRFTableCellData::GetWidth() {
  TRFTableItemInfo* table = GetTable();
  return Width - (table ? 2 * table->CellHPadding : 0);
}

Integer TRFTableCellData::GetHeight() {
  TRFTableItemInfo* table = GetTable();
  return Height - (table ? 2 * table->CellVPadding : 0);
}

// Gives the place of the content's top-left corner in the coordinates of the document that holds
// the table, before that document's scroll offsets. It fails when the cell lies in no table, or
// the holding document cannot tell where the item is, and then x and y must not be used.
bool TRFTableCellData::GetContentClientCoords(TCustomRFFormattedData*& document, Integer& x, Integer& y) {
  TRFTableItemInfo* table = GetTable();
  document = table ? dynamic_cast<TCustomRFFormattedData*>(table->Rows->HoldingDocument) : nullptr;
  if (!document || !document->GetItemCoords(table->GetOwnItemNo(), x, y)) return false;
  x += Left + table->CellHPadding;
  y += Top + table->CellVPadding + GetExtraVOffs();
  return true;
}

// Adds up the places outwards: the holding document may itself be a cell, and its GetOrigin then
// runs through this method again. A cell that cannot be placed reports 0, 0.
void TRFTableCellData::GetOrigin(Integer& x, Integer& y) {
  TCustomRFFormattedData* document;
  Integer cx, cy;
  x = y = 0;
  if (!GetContentClientCoords(document, cx, cy)) return;
  document->GetOrigin(x, y);
  x += cx;
  y += cy;
}

// A scroll offset that makes the cell paint at its place in the outer control. With the content at
// 40 and the document scrolled by 100 the offset is 60, so the content starts 60 pixels left of
// the visible edge. PaintCell takes these offsets out again.
Integer TRFTableCellData::GetHOffs() {
  TCustomRFFormattedData* document;
  Integer cx, cy;
  return GetContentClientCoords(document, cx, cy) ? document->GetHOffs() - cx : 0;
}

Integer TRFTableCellData::GetVOffs() {
  TCustomRFFormattedData* document;
  Integer cx, cy;
  return GetContentClientCoords(document, cx, cy) ? document->GetVOffs() - cy : 0;
}

// Of the editing document: while the cell is edited its items are the editor's.
Integer TRFTableCellData::GetMinWidth(const TRFScreenDeviceRes* res) {
  auto* content = static_cast<TCustomRFFormattedData*>(GetEditingDocument());
  if (content->ItemCount() == 0) return 0;
  const TCustomRFItemInfo* item = content->GetItem(0);
  // A cell with just an empty text needs no more than its paragraph's indents, so an empty column
  // can shrink almost to nothing. The indents are screen pixels and are converted when a device
  // resolution is given.
  if (content->ItemCount() == 1 && item->StyleNo >= 0 && item->ItemText.empty()) {
    TRFStyle* style = content->GetRFStyle();
    if (!style) return 0;
    const TParaInfo* para = style->ParaStyles()->GetItem(item->ParaNo);
    const Integer indents = para->LeftIndent + para->RightIndent + para->FirstIndent;
    return res ? RFScreenToDeviceX(indents, *res) : indents;
  }
  const Integer width = content->CalculateMinWidthFrom(0);
  // A measured width of 0 is raised to 10, except while the cell is open in its editor.
  return width || EditorData ? width : 10;
}

// BestHeight is a minimum: content 40 high with a best height of 25 gives 40. With ignoreContent
// the best height alone counts and the result is 25, but a best height of 0 still falls back to
// the content. The editor's margins are taken off because the cell's padding is added by the
// callers.
Integer TRFTableCellData::GetContentHeight(bool ignoreContent) {
  // an edited cell's content is in its editor
  const Integer height = EditorData ? EditorData->DocumentHeight() - EditorData->GetTopMargin() -
                                          EditorData->GetBottomMargin()
                                    : DocumentHeight();
  const Integer content = ignoreContent && BestHeight ? 0 : height;
  return std::max(content, BestHeight);
}

// Measured from the content's top; while the cell is edited, the editor's top from the cell's (its margins pad).
Integer TRFTableCellData::GetExtraVOffs() {
  TRFTableItemInfo* table = GetTable();
  const Integer padding = table && !EditorData ? table->CellVPadding : 0;
  // With a height of 60, a document of 20 and a padding of 2 the free space is 40. Centred gives
  // 18, which the caller adds to the padding to start at 20; at the bottom it gives 36, so the
  // text ends at 58 and leaves the padding below. An open editor has the paddings as margins,
  // hence no padding then.
  const Integer d = Height - (EditorData ? EditorData->DocumentHeight() : DocumentHeight());
  switch (GetRealVAlign()) {
    case rfcMiddle: return d / 2 - padding;
    case rfcBottom: return d - 2 * padding;
    default: return 0;
  }
}

// A cell kept by a record takes the options of the record's document, as it no longer has one of
// its own. rfoClientTextWidth is masked out because a cell's text is as wide as the table makes
// the cell, not as wide as the window.
TRFOptions TRFTableCellData::GetOptions() {
  TCustomRFData* keeper = KeptBy ? KeptBy->GetRFData() : nullptr;
  return (keeper ? keeper->GetOptions() : TRFItemFormattedData::GetOptions()) & ~rfoClientTextWidth;
}

// The outer documents may supply the hint, with the cell's own one as the default; an answer left
// blank falls back to the cell's.
void TRFTableCellData::GetItemHint(TCustomRFData* rfData, int itemNo, const AnsiString&, AnsiString& hint) {
  hint.clear();
  if (TCustomRFData* outer = GetOuterParentDocument()) outer->GetItemHint(rfData, itemNo, Hint, hint);
  if (hint.empty()) hint = Hint;
}

// For a kept cell the record's document is told, with action 1 turned into 4 and no item number,
// as the item has no place in a document then. Otherwise the outermost document is told; the
// comparison with this keeps the call from coming back to the same cell.
void TRFTableCellData::ControlAction(int action, TCustomRFItemInfo* item, int itemNo) {
  if (TCustomRFData* keeper = KeptBy ? KeptBy->GetRFData() : nullptr)
    return keeper->ControlAction(action == 1 ? 4 : action, item, -1);
  if (TCustomRFData* outermost = GetOutermostDocument(); outermost && outermost != this)
    outermost->ControlAction(action, item, itemNo);
}

void TRFTableCellData::ItemAction(TRFItemAction action, TCustomRFItemInfo* item, AnsiString& text) {
  if (TCustomRFData* target = KeptBy ? KeptBy->GetRFData() : GetParentDocument())
    target->ItemAction(action, item, text);
}

// Notes which cell of a table inside this cell is being edited. This cell is activated in its own
// table first, so the chain of active cells is complete from the outside in, and a different inner
// cell noted earlier is released before it is replaced.
void TRFTableCellData::SetInplaceEditedCell(TCustomRFFormattedData* inner, TCustomRFItemInfo* table) {
  if (TRFTableItemInfo* own = GetTable()) {
    int row = -1, col = -1;
    own->FindCell(this, row, col);
    if (row >= 0) own->ActivateCell(row, col);
  }
  if (editedInner_ && editedInner_ != inner) ReleaseInplaceEditedCell(editedInner_);
  editedInner_ = inner;
  editedInnerTable_ = table;
}

void TRFTableCellData::ReleaseInplaceEditedCell(TCustomRFFormattedData* inner) {
  TRFItemFormattedData::ReleaseInplaceEditedCell(inner);
  // The inner document may be named by the cell or by the document its editor holds, and both must
  // be recognised. A request about some other document, or one that comes while the content is
  // being cleared, changes nothing here.
  if (State[dsClearing] || !inner || !editedInner_) return;
  auto* innerCell = dynamic_cast<TRFTableCellData*>(editedInner_);
  if (inner != editedInner_ && (!innerCell || inner != innerCell->GetEditingDocument())) return;
  // taken out first: the deselection releases it again
  TCustomRFFormattedData* released = std::exchange(editedInner_, nullptr);
  released->Deselect(false);
  if (TCustomRFItemInfo* table = std::exchange(editedInnerTable_, nullptr)) table->InplaceCellReleased();
}

void TRFTableCellData::Deselect(bool makeEvent) {
  // Read before the base method runs, since it can change both. They tell whether this deselection
  // was started by the release below or the cell is meant to stay noted.
  const bool fromOutside = State[dsDeselecting], keeps = DeselectKeeps() != nullptr;
  TRFItemFormattedData::Deselect(makeEvent);
  TRFTableItemInfo* table = GetTable();
  auto* document = table ? dynamic_cast<TCustomRFFormattedData*>(table->Rows->HoldingDocument) : nullptr;
  if (fromOutside || keeps || !document || document->GetInplaceEditedData() != this) return;
  // The release deselects this cell again. With the flag set on the cell and on its editing
  // document that second call finds fromOutside true and returns, which ends the recursion.
  TRFStateScope deselecting(this, dsDeselecting), editing(GetEditingDocument(), dsDeselecting);
  document->ReleaseInplaceEditedCell(this);
}

TColor TRFTableCellData::GetColor() {
  TRFTableItemInfo* table = GetTable();
  return table ? table->GetCellColor(this) : Color;
}

// One item protected against deletion blocks the whole cell. Protection is a matter of styles, so
// a document without a style object allows it.
bool TRFTableCellData::CanDeleteContent() {
  auto* content = static_cast<TCustomRFFormattedData*>(GetEditingDocument());
  if (!content->GetRFStyle()) return true;
  for (int i = 0; i < content->ItemCount(); ++i)
    if (content->ItemHasProtection(i, rfprDeleteProtect)) return false;
  return true;
}

// The location points to a member that the next call overwrites, so the caller must neither free
// it nor keep it. An item number of -1 means that the table has no place in a document.
void TRFTableCellData::GetParentInfo(int& itemNo, TRFSubDocLocation*& location) {
  TRFTableItemInfo* table = GetTable();
  itemNo = table ? table->GetOwnItemNo() : -1;
  location = nullptr;
  if (itemNo < 0) return;
  table->FindCell(this, location_.Row, location_.Col);
  location = &location_;
}

// A table that is not yet an item of its document has no place in the numbering, so its cells get
// no list. AfterAttach registers their items later, once the place is known; the marker list
// follows the same rule.
TRFSeqList* TRFTableCellData::GetSeqList(bool create) {
  TRFTableItemInfo* table = GetTable();
  return table && table->GetOwnItemNo() >= 0 ? TRFItemFormattedData::GetSeqList(create) : nullptr;
}

TRFMarkerList* TRFTableCellData::GetMarkerList(bool create) {
  TRFTableItemInfo* table = GetTable();
  return table && table->GetOwnItemNo() >= 0 ? TRFItemFormattedData::GetMarkerList(create) : nullptr;
}

// ---- rows -------------------------------------------------------------------------------------------------

TRFTableRow::TRFTableRow(TRFTableRows* rows, int cellCount) : Rows(rows) {
  for (int i = 0; i < cellCount; ++i) Add(new TRFTableCellData(this));
}

TCustomRFData* TRFTableRow::GetContainingDocument() { return Rows ? Rows->HoldingDocument : nullptr; }

// Puts a cell into a slot and sets both of its back links, which DetachItems clears and which
// GetTable depends on. The slot's former cell is not freed, so callers must have dealt with it;
// null empties the slot.
void TRFTableRow::SetCell(int col, TRFTableCellData* cell) {
  Put(col, cell);
  if (!cell) return;
  cell->Row = this;
  cell->Owner = this;
}

// The slot is made first and filled through SetCell so that the links are set; null leaves it as a
// slot under a spanning cell.
void TRFTableRow::InsertCell(int col, TRFTableCellData* cell) {
  Insert(col, nullptr);
  SetCell(col, cell);
}

// Cells spanning several rows are left out, because their height does not belong to one row.
Integer TRFTableRow::GetBestHeight() const {
  Integer height = 0;
  for (int c = 0; c < Count(); ++c)
    if (const TRFTableCellData* cell = GetCell(c); cell && cell->RowsSpanned <= 1) height = std::max(height, cell->BestHeight);
  return height;
}

Integer TRFTableRow::GetContentHeight(bool ignoreContent) const {
  Integer height = 0;
  for (int c = 0; c < Count(); ++c)
    if (TRFTableCellData* cell = GetCell(c); cell && cell->RowsSpanned <= 1)
      height = std::max(height, cell->GetContentHeight(ignoreContent));
  // A row without a single-row cell of some height gets 10, so that it stays visible. Spanning
  // cells add what they need later, in GrowSpannedRows.
  return height ? height : 10;
}

// Tells whether a cell starting in this row ends inside the given block of rows. For three rows
// from row 2 the block ends with row 4: a cell in row 3 spanning two rows ends there and counts,
// one spanning three does not. Rows above the block never count.
bool TRFTableRow::HasCellEndingWithin(int rowIndex, int firstRow, int count) const {
  if (rowIndex < firstRow) return false;
  for (int c = 0; c < Count(); ++c)
    if (const TRFTableCellData* cell = GetCell(c); cell && rowIndex + cell->RowsSpanned - 1 <= firstRow + count - 1)
      return true;
  return false;
}

// ---- the grid ---------------------------------------------------------------------------------------------

Integer TRFTableRows::GetMinColWidth(int col, const TRFScreenDeviceRes* res) const {
  Integer width = 0;
  for (int r = 0; r < RowCount(); ++r)
    if (TRFTableCellData* cell = Cell(r, col); cell && cell->ColsSpanned <= 1)
      width = std::max(width, cell->GetMinWidth(res));
  return width;
}

// The largest pixel width asked for in the column, or 0 as soon as one of its single-column cells
// asks for a percentage: 40 and 70 give 70, while 40 and -20 give 0.
Integer TRFTableRows::GetPixelColWidth(int col) const {
  Integer width = 0;
  for (int r = 0; r < RowCount(); ++r)
    if (const TRFTableCellData* cell = Cell(r, col); cell && cell->ColsSpanned <= 1) {
      if (cell->BestWidth < 0) return 0;
      width = std::max(width, cell->BestWidth);
    }
  return width;
}

// Percentages are stored as negative widths, so -25 of a total of 400 gives 100. The largest one
// of the column wins, pixel widths are ignored.
Integer TRFTableRows::GetPercentColWidth(int col, Integer total) const {
  Integer width = 0;
  for (int r = 0; r < RowCount(); ++r)
    if (const TRFTableCellData* cell = Cell(r, col); cell && cell->ColsSpanned <= 1 && cell->BestWidth < 0)
      width = std::max(width, total * -cell->BestWidth / 100);
  return width;
}

// A percentage on a cell over several columns is charged to its last column: a cell at column 1
// spanning two with -50 makes column 2 a percent column, but not column 1.
bool TRFTableRows::IsPercentCol(int col) const {
  for (int r = 0; r < RowCount(); ++r) {
    int mr = 0, mc = 0;
    const TRFTableCellData* cell = GetMainCell(r, col, mr, mc);
    if (cell->BestWidth < 0 && mc + cell->ColsSpanned - 1 == col) return true;
  }
  return false;
}


// Finds the cell that covers a slot, going up row by row and in each row left to the nearest cell.
// For a 2 by 2 cell at 1, 1 and the slot 2, 2, row 2 meets a cell in column 0 that does not reach
// far enough, then row 1 finds it. Row and col come by value, so callers may pass the same
// variables for the results.
TRFTableCellData* TRFTableRows::GetMainCell(int row, int col, int& mainRow, int& mainCol) const {
  mainRow = row;
  mainCol = col;
  if (TRFTableCellData* cell = Cell(row, col)) return cell;
  for (; mainRow >= 0; --mainRow) {
    TRFTableRow* r = GetRow(mainRow);
    mainCol = col;
    while (!r->GetCell(mainCol) && mainCol > 0) --mainCol;
    TRFTableCellData* cell = r->GetCell(mainCol);
    if (cell && cell->ColsSpanned > col - mainCol && cell->RowsSpanned > row - mainRow) return cell;
  }
  // Reached when a null slot has no cell over it, which would break the grid's main rule. Methods
  // that free or insert cells have to keep that rule before somebody calls this.
  throw ERichFlowError("Internal error");
}

void TRFTableRows::Reset(int rowCount, int colCount) {
  Clear();
  for (int r = 0; r < rowCount; ++r) Add(new TRFTableRow(this, colCount));
}

// The new row has a cell in every slot. Where a spanning cell lies over the row the caller must
// free them again.
TRFTableRow* TRFTableRows::InsertNewRow(int index, int colCount) {
  auto* row = new TRFTableRow(this, colCount);
  Insert(index, row);
  return row;
}

// Null when the item number is negative or the document is no editing one; AddTableUndoInfo then
// makes no records, so the grid methods need no separate path for unrecorded changes.
TRFEditRFData* TRFTableRows::UndoData(int itemNo) const {
  return itemNo >= 0 ? dynamic_cast<TRFEditRFData*>(HoldingDocument) : nullptr;
}

// Sets one span with its undo record, and records nothing when the span stays as it is. It does
// not touch the slots the cell now covers or uncovers; the caller inserts, frees or removes those
// itself.
void TRFTableRows::SetSpan(int itemNo, int row, int col, Integer value, bool spansColumns) {
  TRFTableCellData* cell = Cell(row, col);
  Integer& span = spansColumns ? cell->ColsSpanned : cell->RowsSpanned;
  if (span == value) return;
  if (auto* info = AddTableUndoInfo<TRFUndoSpan>(UndoData(itemNo), itemNo, true, spansColumns)) {
    info->SpansColumns = spansColumns;
    info->Row = row;
    info->Col = col;
    info->OldSpanValue = span;
  }
  span = value;
}

// The record keeps just the two style numbers, not the content, so this may be called for empty
// cells only, such as those just inserted.
void TRFTableRows::ChangeEmptyCellStyles(int itemNo, int row, int col, Integer styleNo, Integer paraNo) {
  TRFTableCellData* cell = Cell(row, col);
  if (auto* info = AddTableUndoInfo<TRFUndoChangeEmptyCellStyles>(UndoData(itemNo), itemNo, true, true)) {
    info->Row = row;
    info->Col = col;
    info->StyleNo = cell->ItemCount() ? cell->GetItem(0)->StyleNo : 0;
    info->ParaNo = cell->FirstParaNo();
  }
  cell->ResetContent(styleNo, paraNo);
}

// The grid along rows or along columns: lines are rows (columns), the cross direction columns (rows).
struct TRFTableRows::TLines {
  const TRFTableRows* Rows;
  bool Cols;
  int Count() const { return Cols ? Rows->ColCount() : Rows->RowCount(); }
  int CrossCount() const { return Cols ? Rows->RowCount() : Rows->ColCount(); }
  static int Span(const TRFTableCellData* cell, bool cols) { return cols ? cell->ColsSpanned : cell->RowsSpanned; }
  int Span(const TRFTableCellData* cell) const { return Span(cell, Cols); }
  // The cell covering line `line` at cross position `cross`, with its row and column.
  TRFTableCellData* MainCell(int line, int cross, int& row, int& col) const {
    return Cols ? Rows->GetMainCell(cross, line, row, col) : Rows->GetMainCell(line, cross, row, col);
  }
  int Line(int row, int col) const { return Cols ? col : row; }
  int Cross(int row, int col) const { return Cols ? row : col; }
};

// Lengthens the cells that reach over the insertion point and tells which cross positions they
// cover. Inserting 2 rows at row 2 turns a cell over rows 1 to 3 into one spanning five, and its
// columns are marked. A cell starting exactly at the point just moves, and at the end of the grid
// nothing is covered.
std::vector<bool> TRFTableRows::GrowSpansAcross(const TLines& lines, int itemNo, int index, int count) {
  std::vector<bool> covered(static_cast<std::size_t>(lines.CrossCount()), false);
  if (index >= lines.Count()) return covered;
  for (int k = lines.CrossCount() - 1; k >= 0;) {
    int mr = 0, mc = 0;
    TRFTableCellData* cell = lines.MainCell(index, k, mr, mc);
    const int cross = lines.Cross(mr, mc);
    if (lines.Line(mr, mc) < index) {
      for (int i = cross; i < cross + TLines::Span(cell, !lines.Cols); ++i) covered[static_cast<std::size_t>(i)] = true;
      SetSpan(itemNo, mr, mc, lines.Span(cell) + count, lines.Cols);
    }
    // Jumps over the cross positions of the cell just handled, so a cell several columns wide
    // grows once and not once per column.
    k = cross - 1;
  }
  return covered;
}

// Inserts full rows and then adapts them: slots under grown cells are emptied, the others take
// look, styles and column span from the row copyIndex. With -1 the new cells stay plain. Each step
// leaves its own record, so undoing them backwards passes through the same states of the grid.
void TRFTableRows::InsertRows(int index, int count, int copyIndex, bool divideHeights) {
  if (index < 0 || index > RowCount() || copyIndex < -1 || copyIndex >= RowCount() || count < 0) InvalidIndex();
  if (count == 0) return;
  const int itemNo = Table->GetUndoItemNo();
  TRFEditRFData* data = UndoData(itemNo);
  TTerminator terminator(data, itemNo);
  // Has to look at the grid before the rows are inserted, since afterwards the row at index is a
  // new one.
  const std::vector<bool> covered = GrowSpansAcross(TLines{this, false}, itemNo, index, count);
  // The row copied from moves down when the new rows go in at or above it: with 2 rows inserted at
  // 1, row 1 is found at 3 from here on.
  if (copyIndex >= index) copyIndex += count;
  if (auto* info = AddTableUndoInfo<TRFUndoInsertTableRows>(data, itemNo, true, true)) {
    info->Row = index;
    info->Count = count;
  }
  const int colCount = ColCount();
  for (int i = 0; i < count; ++i) InsertNewRow(index, colCount);
  for (int c = 0; c < colCount;) {
    if (covered[static_cast<std::size_t>(c)]) {
      if (auto* info = AddTableUndoInfo<TRFUndoFreeEmptyCell>(data, itemNo, true, true)) {
        info->Row = index;
        info->Col = c;
        info->ColCount = 1;
        info->RowCount = count;
      }
      // The grown cell lies over these slots, so their new cells go and null remains, as
      // GetMainCell expects.
      FreeCells(index, c, 1, count);
      ++c;
      continue;
    }
    TRFTableCellData* source = copyIndex >= 0 ? Cell(copyIndex, c) : nullptr;
    // Null also when the copied row's slot lies under a cell that starts elsewhere. The new cell
    // then stays as it was made.
    if (!source) {
      ++c;
      continue;
    }
    if (divideHeights)
      Table->SetCellBestHeight(source->BestHeight * source->RowsSpanned / (source->RowsSpanned + count), copyIndex, c);
    // The copy spreads as wide as the source, but never over a column a spanning cell covers.
    int span = 1;
    while (span < source->ColsSpanned && !covered[static_cast<std::size_t>(c + span)]) ++span;
    const Integer styleNo = source->FirstUntaggedTextStyle(), paraNo = source->FirstParaNo();
    for (int r = index; r < index + count; ++r) {
      // Dividing by the source's row span turns the height of the spanning cell into that of one
      // row: 80 over two rows gives 40 for the new one.
      Table->AssignCellAttributes(itemNo, r, c, source, true, 1, source->RowsSpanned);
      ChangeEmptyCellStyles(itemNo, r, c, styleNo, paraNo);
      // Comes last: the neighbours freed here are still empty, so undoing can simply create them
      // anew instead of keeping them.
      if (span > 1) {
        if (auto* info = AddTableUndoInfo<TRFUndoSpreadOverEmptyCells>(data, itemNo, true, true)) {
          info->Row = r;
          info->Col = c;
          info->ColsSpanned = span;
        }
        SpreadCell(r, c, span);
      }
    }
    c += span;
  }
}

// Works row by row, as a column has no object of its own. Rows under a grown cell get null slots,
// the others get cells, and a copy of a cell over several rows covers the same rows, where null
// slots are put in and the loop then jumps past them.
void TRFTableRows::InsertCols(int index, int count, int copyIndex, bool divideWidths) {
  if (index < 0 || index > ColCount() || copyIndex < -1 || copyIndex >= ColCount() || count < 0) InvalidIndex();
  // A grid without rows has nowhere to put a column.
  if (count == 0 || RowCount() == 0) return;
  const int itemNo = Table->GetUndoItemNo();
  TRFEditRFData* data = UndoData(itemNo);
  TTerminator terminator(data, itemNo);
  const std::vector<bool> covered = GrowSpansAcross(TLines{this, true}, itemNo, index, count);
  for (int r = 0; r < RowCount();) {
    if (covered[static_cast<std::size_t>(r)]) {
      if (auto* info = AddTableUndoInfo<TRFUndoInsertEmptyCell>(data, itemNo, true, true)) {
        info->Row = r;
        info->Col = index;
        info->ColCount = count;
        info->RowCount = 1;
      }
      InsertNilSlots(r, index, count, 1);
      ++r;
      continue;
    }
    // Held as a pointer, not by position: inserting before it moves the source to another column
    // while the pointer stays good.
    TRFTableCellData* source = copyIndex >= 0 ? Cell(r, copyIndex) : nullptr;
    if (source && divideWidths)
      Table->SetCellBestWidth(source->BestWidth * source->ColsSpanned / (source->ColsSpanned + count), r, copyIndex);
    // The copy reaches as far down as the source, but never into a row a spanning cell covers.
    int span = 1;
    if (source)
      while (span < source->RowsSpanned && !covered[static_cast<std::size_t>(r + span)]) ++span;
    // Each new cell goes in at the same index and pushes the one before it to the right, which
    // makes no difference because the copies are alike.
    for (int i = 0; i < count; ++i) {
      if (auto* info = AddTableUndoInfo<TRFUndoInsertTableCell>(data, itemNo, true, true)) {
        info->Row = r;
        info->Col = index;
      }
      GetRow(r)->InsertNewCell(index);
      if (!source) continue;
      // Dividing by the source's column span gives a new column the width of one column: 90 over
      // three becomes 30.
      Table->AssignCellAttributes(itemNo, r, index, source, true, source->ColsSpanned, 1);
      ChangeEmptyCellStyles(itemNo, r, index, source->FirstUntaggedTextStyle(), source->FirstParaNo());
      SetSpan(itemNo, r, index, span, false);
    }
    if (!source) {
      ++r;
      continue;
    }
    // The rows below the copy get null slots for the part it spans, so that their columns stay in
    // line with this row.
    if (span > 1) {
      if (auto* info = AddTableUndoInfo<TRFUndoInsertEmptyCell>(data, itemNo, true, true)) {
        info->Row = r + 1;
        info->Col = index;
        info->ColCount = count;
        info->RowCount = span - 1;
      }
      InsertNilSlots(r + 1, index, count, span - 1);
    }
    r += span;
  }
}

void TRFTableRows::DeleteRows(int index, int count, bool heightReduction) {
  DeleteLines(TLines{this, false}, index, count, heightReduction);
}

void TRFTableRows::DeleteCols(int index, int count, bool widthReduction) {
  DeleteLines(TLines{this, true}, index, count, widthReduction);
}

// Deletes rows or columns in four steps: cells reaching out at the far side are split so their
// rest survives, cells coming in from before are shortened, the lines are taken out, and lines of
// the other direction left without a cell of their own go as well. After the first two steps no
// span crosses the edge of the deleted block.
void TRFTableRows::DeleteLines(const TLines& lines, int index, int count, bool reduction) {
  // From index 0 more lines than there are is an error, from a later index the count is just cut:
  // in five rows, index 3 with count 4 deletes two, index 0 with count 6 throws.
  if (index < 0 || index >= lines.Count() || count <= 0 || (index == 0 && lines.Count() < count)) InvalidIndex();
  count = std::min(count, lines.Count() - index);
  const int last = index + count - 1;
  const int itemNo = Table->GetUndoItemNo();
  TRFEditRFData* data = UndoData(itemNo);
  TTerminator terminator(data, itemNo);
  // Cells that start in the deleted lines and reach beyond them keep their far part.
  for (int k = lines.CrossCount() - 1; k >= 0;) {
    int mr = 0, mc = 0;
    TRFTableCellData* cell = lines.MainCell(last, k, mr, mc);
    const int start = lines.Line(mr, mc);
    // Deleting rows 1 and 2 from under a cell over rows 1 to 4 splits it at row 3: the new part
    // takes rows 3 and 4, the near part goes with the deleted rows.
    if (start >= index && start + lines.Span(cell) - 1 > last) {
      if (lines.Cols) {
        if (auto* info = AddTableUndoInfo<TRFUndoCellSpitVert>(data, itemNo, true, true)) {
          info->Row = mr;
          info->Col = mc;
          info->NewCol = index + count;
          info->WidthReduction = reduction;
          info->PrevBestWidth = cell->BestWidth;
        }
      } else if (auto* info = AddTableUndoInfo<TRFUndoCellSpitHorz>(data, itemNo, true, false)) {
        info->Row = mr;
        info->Col = mc;
        info->NewRow = index + count;
        info->HeightReduction = reduction;
        info->PrevBestHeight = cell->BestHeight;
      }
      // Runs after the record was filled, because the split changes the best size the record has
      // to remember.
      SplitCell(lines, mr, mc, index + count, reduction);
    }
    k = lines.Cross(mr, mc) - 1;
  }
  // Cells that start before the deleted lines and reach into them get shorter.
  for (int k = lines.CrossCount() - 1; k >= 0;) {
    int mr = 0, mc = 0;
    TRFTableCellData* cell = lines.MainCell(index, k, mr, mc);
    if (const int start = lines.Line(mr, mc); start < index) {
      const int span = lines.Span(cell);
      // With rows 1 and 2 deleted, a cell over rows 0 to 4 reaches past the block and goes from
      // five to three rows, while one over rows 0 and 1 ends inside it and keeps the single row
      // above.
      const int newSpan = start + span - 1 > last ? span - count : index - start;
      // The best size shrinks with the span: 100 over five lines becomes 60 over three.
      if (reduction && lines.Cols) Table->SetCellBestWidth(newSpan * cell->BestWidth / span, mr, mc);
      else if (reduction) Table->SetCellBestHeight(newSpan * cell->BestHeight / span, mr, mc);
      SetSpan(itemNo, mr, mc, newSpan, lines.Cols);
    }
    k = lines.Cross(mr, mc) - 1;
  }
  RemoveLines(lines, itemNo, index, count);
  // Taking out rows can leave a column in which no cell starts, and the other way round, so the
  // cross direction is checked.
  CutEmptyLines(TLines{this, !lines.Cols}, itemNo);
}

// With a record the removed lines are moved into it and undoing puts the same objects back;
// without one they are freed.
void TRFTableRows::RemoveLines(const TLines& lines, int itemNo, int index, int count) {
  TRFEditRFData* data = UndoData(itemNo);
  if (lines.Cols) {
    auto* info = AddTableUndoInfo<TRFUndoDeleteCols>(data, itemNo, true, true);
    if (info) {
      info->Col = index;
      info->Count = count;
    }
    RemoveCols(index, count, info ? &info->Cells : nullptr, info);
    return;
  }
  auto* info = AddTableUndoInfo<TRFUndoDeleteRows>(data, itemNo, true, true);
  if (info) {
    info->Row = index;
    info->Count = count;
  }
  RemoveRows(index, count, info ? &info->Rows : nullptr, info);
}

void TRFTableRows::CutEmptyLines(const TLines& lines, int itemNo) {
  for (int line = lines.Count() - 1; line > 0; --line) {
    if (HasMainCellOutside(lines, line, -1, -1)) continue;
    for (int k = lines.CrossCount() - 1; k >= 0;) {
      int mr = 0, mc = 0;
      // No cell starts in this line, so the cells met here come from earlier lines; each gets
      // shorter by the line that is about to go.
      TRFTableCellData* cell = lines.MainCell(line, k, mr, mc);
      SetSpan(itemNo, mr, mc, lines.Span(cell) - 1, lines.Cols);
      k = lines.Cross(mr, mc) - 1;
    }
    RemoveLines(lines, itemNo, line, 1);
  }
}

// Tells whether a cell starts in the line outside the cross range first to last. With -1 and -1
// the range is empty and the whole line counts.
bool TRFTableRows::HasMainCellOutside(const TLines& lines, int line, int first, int last) const {
  for (int k = 0; k < lines.CrossCount(); ++k)
    if ((k < first || k > last) && (lines.Cols ? Cell(k, line) : Cell(line, k))) return true;
  return false;
}

void TRFTableRows::SplitCellHorz(int row, int col, int newRow, bool heightReduction) {
  SplitCell(TLines{this, false}, row, col, newRow, heightReduction);
}

void TRFTableRows::SplitCellVert(int row, int col, int newCol, bool widthReduction) {
  SplitCell(TLines{this, true}, row, col, newCol, widthReduction);
}

// Cuts a cell in two at newLine. A cell at row 1 over four rows with a best height of 100, cut at
// row 3, leaves a new cell over two rows with 50. The old one keeps its 100, or drops to 50 with
// reduction. The new part takes the look but no content, and its slot must be null before.
void TRFTableRows::SplitCell(const TLines& lines, int row, int col, int newLine, bool reduction) {
  TRFTableCellData* cell = Cell(row, col);
  TRFTableRow* target = GetRow(lines.Cols ? row : newLine);
  auto* part = new TRFTableCellData(target);
  part->AssignAttributesFrom(cell, true, 1, 1);
  const int span = lines.Span(cell), partSpan = lines.Line(row, col) + span - newLine;
  (lines.Cols ? part->RowsSpanned : part->ColsSpanned) = TLines::Span(cell, !lines.Cols);
  (lines.Cols ? part->ColsSpanned : part->RowsSpanned) = partSpan;
  // A reference to the size of the old cell. The part's share is computed from it before the
  // reduction changes it.
  Integer& best = lines.Cols ? cell->BestWidth : cell->BestHeight;
  (lines.Cols ? part->BestWidth : part->BestHeight) = partSpan * best / span;
  target->SetCell(lines.Cols ? newLine : col, part);
  if (reduction) best = (span - partSpan) * best / span;
  (lines.Cols ? cell->ColsSpanned : cell->RowsSpanned) = span - partSpan;
}

void TRFTableRows::JoinCellHorz(int row, int col, int newRow, Integer prevBestHeight) {
  JoinCell(TLines{this, false}, row, col, newRow, prevBestHeight);
}

void TRFTableRows::JoinCellVert(int row, int col, int newCol, Integer prevBestWidth) {
  JoinCell(TLines{this, true}, row, col, newCol, prevBestWidth);
}

// The reverse of SplitCell: the best size returns from the record, the span grows by that of the
// part, and the part is freed. The part's span is read before FreeCells destroys it.
void TRFTableRows::JoinCell(const TLines& lines, int row, int col, int newLine, Integer prevBest) {
  TRFTableCellData* cell = Cell(row, col);
  const int partRow = lines.Cols ? row : newLine, partCol = lines.Cols ? newLine : col;
  (lines.Cols ? cell->BestWidth : cell->BestHeight) = prevBest;
  (lines.Cols ? cell->ColsSpanned : cell->RowsSpanned) += lines.Span(Cell(partRow, partCol));
  FreeCells(partRow, partCol, 1, 1);
}

// Frees the neighbours on the right, so they must hold nothing worth keeping; UnspreadCell creates
// plain ones in their place.
void TRFTableRows::SpreadCell(int row, int col, int span) {
  Cell(row, col)->ColsSpanned = span;
  FreeCells(row, col + 1, span - 1, 1);
}

void TRFTableRows::UnspreadCell(int row, int col, int span) {
  Cell(row, col)->ColsSpanned = 1;
  CreateCells(row, col + 1, span - 1, 1);
}

// The slots stay in their rows and become null, so a spanning cell has to cover them afterwards.
// The spelling thread is told before the cell is deleted, as it may be working in it.
void TRFTableRows::FreeCells(int row, int col, int colCount, int rowCount) {
  for (int r = row; r < row + rowCount; ++r)
    for (int c = col; c < col + colCount; ++c) {
      if (TRFTableCellData* cell = GetRow(r)->GetCell(c)) cell->TellSpellingItGoes();
      delete GetRow(r)->GetCell(c);
      GetRow(r)->Put(c, nullptr);
    }
}

// Meant for slots that are null: SetCell does not free what it replaces.
void TRFTableRows::CreateCells(int row, int col, int colCount, int rowCount) {
  for (int r = row; r < row + rowCount; ++r)
    for (int c = col; c < col + colCount; ++c) GetRow(r)->SetCell(c, new TRFTableCellData(GetRow(r)));
}

void TRFTableRows::InsertNilSlots(int row, int col, int colCount, int rowCount) {
  for (int r = row; r < row + rowCount; ++r)
    for (int i = 0; i < colCount; ++i) GetRow(r)->InsertNilSlot(col);
}

// Deletes at the same column again and again, since the slots behind close up after each deletion.
void TRFTableRows::DeleteSlots(int row, int col, int colCount, int rowCount) {
  for (int r = row; r < row + rowCount; ++r)
    for (int i = 0; i < colCount; ++i) GetRow(r)->Delete(col);
}

// Takes rows out at a fixed index, as the next one moves up each time. With a keeper the rows go
// into its list with their cells detached, without one they are freed. A keeper requires a list.
void TRFTableRows::RemoveRows(int index, int count, TList* list, TRFUndoInfo* keeper) {
  for (int i = 0; i < count; ++i) {
    TRFTableRow* row = GetRow(index);
    if (!keeper) {
      for (int c = 0; c < row->Count(); ++c)
        if (TRFTableCellData* cell = row->GetCell(c)) cell->TellSpellingItGoes();
      Delete(index);
      continue;
    }
    for (int c = 0; c < row->Count(); ++c)
      if (TRFTableCellData* cell = row->GetCell(c)) cell->DetachItems(keeper);
    list->Add(row);
    DeleteWithoutFree(index);
  }
}

// Puts the kept rows back. SetCell is called for cells that already lie in their slots because
// DetachItems cleared their links, and this has to happen before the items are reattached.
void TRFTableRows::RestoreRows(int index, TList* list) {
  for (int i = 0; i < list->Count(); ++i) {
    auto* row = static_cast<TRFTableRow*>(list->Get(i));
    Insert(index + i, row);
    row->Rows = this;
    for (int c = 0; c < row->Count(); ++c)
      if (TRFTableCellData* cell = row->GetCell(c)) {
        row->SetCell(c, cell);
        cell->ReattachItems();
      }
  }
  // From here on the grid owns the rows; the emptied list keeps the record's destructor from
  // freeing them.
  list->Clear();
}

// Stores the removed slots row by row, and within a row from the last column to the first, with
// null slots included. For columns 2 and 3 of two rows the list holds 0,3 then 0,2 then 1,3 then
// 1,2. RestoreCols depends on exactly this order.
void TRFTableRows::RemoveCols(int index, int count, TList* list, TRFUndoInfo* keeper) {
  for (int r = 0; r < RowCount(); ++r) {
    TRFTableRow* row = GetRow(r);
    for (int c = index + count - 1; c >= index; --c) {
      if (!keeper) {
        if (TRFTableCellData* cell = row->GetCell(c)) cell->TellSpellingItGoes();
        row->Delete(c);
        continue;
      }
      TRFTableCellData* cell = row->GetCell(c);
      if (cell) cell->DetachItems(keeper);
      list->Add(cell);
      row->DeleteWithoutFree(c);
    }
  }
}

// Inserts the slots at one and the same column: the first of a row is its last column, and those
// following push it to its place. Null entries come back as null slots, so the spans fit again.
void TRFTableRows::RestoreCols(int index, int count, TList* list) {
  int k = 0;
  for (int r = 0; r < RowCount(); ++r)
    for (int i = 0; i < count && k < list->Count(); ++i) {
      auto* cell = static_cast<TRFTableCellData*>(list->Get(k++));
      GetRow(r)->InsertCell(index, cell);
      if (cell) cell->ReattachItems();
    }
  list->Clear();
}

// Empties the listed cells. Without a list the content is just replaced by an empty text; with one
// the old cell goes to the record whole and a new cell of the same look, spans and styles takes
// its slot, so undoing restores the very same object.
void TRFTableRows::ClearCells(TList* list, const TRFIntegerList& rows, const TRFIntegerList& cols,
                              TRFUndoInfo* record) {
  for (int i = 0; i < rows.Count(); ++i) {
    TRFTableRow* row = GetRow(rows[i]);
    TRFTableCellData* cell = row->GetCell(cols[i]);
    const Integer styleNo = cell->FirstUntaggedTextStyle(), paraNo = cell->FirstParaNo();
    if (!list) {
      cell->ResetContent(styleNo, paraNo);
      continue;
    }
    // the document's edited cell becomes the new one, which stays the active cell
    auto* document = dynamic_cast<TCustomRFFormattedData*>(HoldingDocument);
    const bool edited = document && document->GetInplaceEditedData() == cell;
    // Remembered because releasing the old cell and noting the new one can change the table's
    // active cell.
    const int activeRow = Table->ActiveRow, activeCol = Table->ActiveCol;
    cell->Deselect(false);
    auto* fresh = new TRFTableCellData(row);
    fresh->AssignAttributesFrom(cell, true, 1, 1);
    // Place and size are taken over so that painting and hit tests work on the new cell until the
    // table is formatted again.
    fresh->Left = cell->Left;
    fresh->Top = cell->Top;
    fresh->Width = cell->Width;
    fresh->Height = cell->Height;
    fresh->RowsSpanned = cell->RowsSpanned;
    fresh->ColsSpanned = cell->ColsSpanned;
    fresh->ResetContent(styleNo, paraNo);
    cell->DetachItems(record);
    list->Add(cell);
    row->SetCell(cols[i], fresh);
    if (edited) {
      document->SetInplaceEditedCell(fresh, Table);
      Table->ActiveRow = activeRow;
      Table->ActiveCol = activeCol;
    }
  }
}

void TRFTableRows::RestoreClearedCells(TList* list, const TRFIntegerList& rows, const TRFIntegerList& cols) {
  for (int i = 0; i < rows.Count() && i < list->Count(); ++i) {
    TRFTableRow* row = GetRow(rows[i]);
    TRFTableCellData* fresh = row->GetCell(cols[i]);
    auto* cell = static_cast<TRFTableCellData*>(list->Get(i));
    row->SetCell(cols[i], cell);
    cell->ReattachItems();
    delete fresh;
  }
  list->Clear();
}

// Requires that cells touching the rectangle lie wholly inside it and that it holds at least one
// cell besides the one in its corner. Unless allowEmptyRowsCols is set it also refuses a merge
// that would leave a row or column without a cell of its own.
bool TRFTableRows::CanMergeCells(int row, int col, int colsSpanned, int rowsSpanned, bool allowEmptyRowsCols) const {
  bool other = false;
  for (int r = row; r < row + rowsSpanned; ++r)
    for (int c = col; c < col + colsSpanned; ++c) {
      int mr = 0, mc = 0;
      const TRFTableCellData* cell = GetMainCell(r, c, mr, mc);
      if (mr < row || mc < col || mr + cell->RowsSpanned > row + rowsSpanned || mc + cell->ColsSpanned > col + colsSpanned)
        return false;
      other = other || (mr == r && mc == c && (r != row || c != col));
    }
  if (!other) return false;
  if (allowEmptyRowsCols) return true;
  // The first column and row need no test, the merged cell starts there. In a table of 2 by 2,
  // merging all four cells fails here because nothing would start in column 1 any more.
  for (int c = col + 1; c < col + colsSpanned; ++c)
    if (!HasMainCellOutside(TLines{this, true}, c, row, row + rowsSpanned - 1)) return false;
  for (int r = row + 1; r < row + rowsSpanned; ++r)
    if (!HasMainCellOutside(TLines{this, false}, r, col, col + colsSpanned - 1)) return false;
  return true;
}

// Adds up the widths along each row of the rectangle and takes the largest sum, with percentages
// ahead of pixels. A row of 40 and 60 gives 100, another of -30 and -20 gives 50 percent, and the
// result is -50. In a row with a percentage its pixel widths do not count.
TRFHTMLLength TRFTableRows::CalcMergedBestWidth(int row, int col, int colsSpanned, int rowsSpanned) const {
  bool percent = false;
  Integer result = 0;
  for (int r = row; r < row + rowsSpanned; ++r) {
    bool rowPercent = false;
    Integer pixels = 0, percents = 0;
    for (int c = col; c < col + colsSpanned; ++c) {
      const TRFTableCellData* cell = Cell(r, c);
      if (!cell) continue;
      if (cell->BestWidth < 0) {
        rowPercent = true;
        percents -= cell->BestWidth;
      } else if (!rowPercent) {
        pixels += cell->BestWidth;
      }
    }
    const Integer value = rowPercent ? percents : pixels;
    // The first percent row replaces a pixel result whatever its size; afterwards pixel rows are
    // ignored and percent rows compete by value.
    if (rowPercent ? !percent || value > result : !percent && value > result) result = value;
    percent = percent || rowPercent;
  }
  return percent ? -result : result;
}

// Checks a merge and records it, then leaves the work to DoMerge. Spans are cut to the grid first,
// and a single slot or a cell already that large is left as it is. A refused merge gives a beep,
// not an exception. ReadCells uses it too, to rebuild the spans of a stored table.
void TRFTableRows::MergeCells(int topRow, int leftCol, int colsSpanned, int rowsSpanned, bool allowEmptyRowsCols,
                              bool setBestWidth) {
  rowsSpanned = std::min(rowsSpanned, RowCount() - topRow);
  colsSpanned = std::min(colsSpanned, GetRow(topRow)->Count() - leftCol);
  if (rowsSpanned <= 1 && colsSpanned <= 1) return;
  if (rowsSpanned < 1 || colsSpanned < 1) throw ERichFlowError("Parameters for cell merging are not correct");
  TRFTableCellData* cell = Cell(topRow, leftCol);
  if (!cell || (cell->RowsSpanned >= rowsSpanned && cell->ColsSpanned >= colsSpanned)) return;
  if (!CanMergeCells(topRow, leftCol, colsSpanned, rowsSpanned, allowEmptyRowsCols)) {
    Table->Beep();
    return;
  }
  const int itemNo = Table->GetUndoItemNo();
  TRFEditRFData* data = UndoData(itemNo);
  TTerminator terminator(data, itemNo);
  auto* info = AddTableUndoInfo<TRFUndoMerge>(data, itemNo, true, true);
  if (info) {
    info->Row = topRow;
    info->Col = leftCol;
    info->OldColsSpanned = cell->ColsSpanned;
    info->OldRowsSpanned = cell->RowsSpanned;
    info->NewColsSpanned = colsSpanned;
    info->NewRowsSpanned = rowsSpanned;
    // The width is the one size a merge may change, so it is remembered here while the cell still
    // has the old one.
    info->PrevBestWidth = cell->BestWidth;
  }
  DoMerge(topRow, leftCol, colsSpanned, rowsSpanned, setBestWidth, info);
}

// Moves the content of the other cells behind that of the corner cell, row by row, and empties
// their slots. With a record the emptied cells are kept, together with the number of items each
// one gave, from which UndoMerge deals the items out again.
void TRFTableRows::DoMerge(int row, int col, int colsSpanned, int rowsSpanned, bool setBestWidth,
                           TRFUndoMerge* record) {
  TRFTableCellData* merged = Cell(row, col);
  // Must come first: the sum needs the other cells in their slots.
  if (setBestWidth) merged->BestWidth = CalcMergedBestWidth(row, col, colsSpanned, rowsSpanned);
  for (int r = row; r < row + rowsSpanned; ++r)
    for (int c = col; c < col + colsSpanned; ++c) {
      TRFTableCellData* cell = Cell(r, c);
      if (!cell || cell == merged) continue;
      const bool hasData = cell->HasData(false);
      // Counted before AppendFrom moves the items away. Cells that are empty give nothing, keep
      // their own item and are noted with 0.
      const int itemCount = hasData ? cell->ItemCount() : 0;
      if (hasData) merged->AppendFrom(cell);
      if (!record) {
        FreeCells(r, c, 1, 1);
        continue;
      }
      auto* item = new TRFUndoMergeItem;
      item->Row = r;
      item->Col = c;
      item->Cell = cell;
      item->ItemCount = itemCount;
      record->MergedItems.Add(item);
      cell->DetachItems(record);
      GetRow(r)->Put(c, nullptr);
    }
  merged->ColsSpanned = colsSpanned;
  merged->RowsSpanned = rowsSpanned;
}

// Deals the items back from the end of the merged cell. With 7 items, of which cell A gave 3 and
// later cell B gave 2, B takes items 5 and 6, then A takes 2 to 4, and the first two remain. It
// depends on the merged cell holding just the items it had right after the merge.
void TRFTableRows::UndoMerge(int row, int col, Integer prevBestWidth, TRFList* mergedItems, int oldRowsSpanned,
                             int oldColsSpanned) {
  TRFTableCellData* merged = Cell(row, col);
  merged->BestWidth = prevBestWidth;
  int n = merged->ItemCount();
  for (int i = mergedItems->Count() - 1; i >= 0; --i) {
    auto* item = static_cast<TRFUndoMergeItem*>(mergedItems->Get(i));
    TRFTableCellData* cell = item->Cell;
    GetRow(item->Row)->SetCell(item->Col, cell);
    cell->ReattachItems();
    n -= item->ItemCount;
    for (int k = n; k < n + item->ItemCount; ++k) {
      TCustomRFItemInfo* moved = merged->GetItem(k);
      // A checkpoint is tied to the document its item lies in, so it is taken out of the merged
      // cell before the item changes over.
      if (moved->Checkpoint) merged->UnlinkCheckpoint(moved->Checkpoint, true);
      cell->AddItemAsIs(moved->ItemText, moved);
    }
    // Deletes at n repeatedly, as the list closes up; the items themselves now belong to the
    // restored cell.
    for (int k = 0; k < item->ItemCount; ++k) merged->Items()->Delete(n);
    // The grid owns the cell again; null keeps the record's destructor from deleting it.
    item->Cell = nullptr;
  }
  merged->ColsSpanned = oldColsSpanned;
  merged->RowsSpanned = oldRowsSpanned;
  mergedItems->Clear();
}

// ---- formatting info --------------------------------------------------------------------------------------

void TRFTableItemFormattingInfo::Clear() {
  // Width and height of the table are left alone: FormatColumns compares and sets the width itself
  // and then clears these lists.
  ColWidths.Clear();
  ColStarts.Clear();
  RowHeights.Clear();
  RowStarts.Clear();
}

// ---- the table item ---------------------------------------------------------------------------------------

namespace {

// An arrow pointing right (row selection) and one pointing down (column selection).
void LoadSelectionCursors() {
  static bool loaded = false;
  // Done once per program. Without a Screen the flag stays unset, so a table created later tries
  // again.
  if (loaded || !Screen) return;
  loaded = true;
  static const std::array<const char*, 32> row = {
      "", "", "", "", "      X", "      XX", "      X.X", "XXXXXXX..X", "X........X", "X.........X", "X........X",
      "XXXXXXX..X", "      X.X", "      XX", "      X"};
  static const std::array<const char*, 32> col = {
      "   XXXXX", "   X...X", "   X...X", "   X...X", "   X...X", "   X...X", "XXXX...XXXX", " X.......X",
      "  X.....X", "   X...X", "    X.X", "     X"};
  Screen->SetCursors(crRFSelectRow, RFMakeCursor(row, 10, 9));
  Screen->SetCursors(crRFSelectCol, RFMakeCursor(col, 5, 11));
}

}  // namespace

TRFTableItemInfo::TRFTableItemInfo(int rowCount, int colCount, TCustomRFData* document)
    : Rows(new TRFTableRows(this)) {
  StyleNo = rfsTable;
  Rows->Reset(rowCount, colCount);
  Rows->HoldingDocument = document;
  // Remembers that the cells' items are not yet registered for numbering and markers; AfterAttach
  // does that when the table gets a place in a document.
  StateFlags.Include(rftsNeedsItemsAttach);
  LoadSelectionCursors();
}

TRFTableItemInfo::~TRFTableItemInfo() {
  ReleaseFromDocument();
  Rows->Clear();  // the cells go while the table still finds its item in its document
  Rows.reset();
}

void TRFTableItemInfo::ReleaseFromDocument() {
  // The document may hold several references to this table: its editor, the mouse capture of a
  // running resize, the item last under the mouse and the edited cell. Each is taken back here, so
  // that nothing in the document points to a table that goes away.
  DestroyInplaceEditor(false);
  if (!StateFlags.Contains(rftsInDocument)) return;
  if (auto* formatted = dynamic_cast<TCustomRFFormattedData*>(Rows->HoldingDocument)) {
    formatted->ReleaseMouseCapture(ResizeHandler());
    formatted->UnsetLastMouseItem(this);
    // the document must not keep standing for a cell of this table
    if (formatted->GetInplaceEditedItem() == this) formatted->ReleaseInplaceEditedData(nullptr);
  }
}

void TRFTableItemInfo::Publish(TPublisher<TRFTableItemInfo>& p) {
  using T = TRFTableItemInfo;
  // In an editable document an assignment is an undoable change (with its record's width and size flags).
  auto undoable = [&p](const char* name, auto field, bool changesWidth, bool changesSize) -> TPropInfo& {
    using V = std::decay_t<decltype(std::declval<T*>()->*field)>;
    // The setter works in two rounds. While the table is in a document it passes the value to
    // SetIntProperty, which takes the rftsInDocument flag away for a moment and sets the property
    // again; this time the value is stored, and PropertyStored tells an open editor.
    return p.Property(name, field, [=](T* t, V value) {
      if (t->StateFlags.Contains(rftsInDocument)) return t->SetIntProperty(name, static_cast<Integer>(value), changesSize, changesWidth);
      t->*field = value;
      t->PropertyStored(name);
    });
  };
  p.Set("Options", &T::Options, &T::Options)
      .Default(TRFTableOptions{rftoEditing, rftoRowSizing, rftoColSizing, rftoRowSelect, rftoColSelect});
  p.Set("PrintOptions", &T::PrintOptions, &T::PrintOptions).Default(TRFTablePrintOptions{rftoHalftoneBorders, rftoRowsSplit});
  undoable("BestWidth", &T::BestWidth, true, true).Default(0);
  undoable("Color", &T::Color, false, false).Default(clWindow).Idents(&ColorToIdent, &IdentToColor);
  p.Object("BackgroundImage", &T::GetImage, &T::SetBackgroundImage).Stored(false);
  p.Enum("BackgroundStyle", &T::GetStyle, [](T* t, TRFItemBackgroundStyle value) {
    if (t->StateFlags.Contains(rftsInDocument)) return t->SetIntProperty("BackgroundStyle", value, false, false);
    t->SetStyle(value);
  }).Default(rfbsColor);
  undoable("HeadingRowCount", &T::HeadingRowCount, false, false).Default(0);
  p.String("TextRowSeparator", &T::TextRowSeparator, &T::TextRowSeparator);
  p.String("TextColSeparator", &T::TextColSeparator, &T::TextColSeparator);
  undoable("BorderWidth", &T::BorderWidth, true, true).Default(0);
  undoable("BorderColor", &T::BorderColor, false, false).Default(clWindowText).Idents(&ColorToIdent, &IdentToColor);
  undoable("BorderLightColor", &T::BorderLightColor, false, false)
      .Default(clBtnHighlight)
      .Idents(&ColorToIdent, &IdentToColor);
  undoable("BorderStyle", &T::BorderStyle, false, false).Default(rftbRaised);
  undoable("BorderVSpacing", &T::BorderVSpacing, false, true).Default(2);
  undoable("BorderHSpacing", &T::BorderHSpacing, true, true).Default(2);
  p.Object("VisibleBorders", [](T* t) { return t->VisibleBorders.get(); });
  undoable("CellBorderWidth", &T::CellBorderWidth, true, true).Default(0);
  undoable("CellBorderColor", &T::CellBorderColor, false, false)
      .Default(clWindowText)
      .Idents(&ColorToIdent, &IdentToColor);
  undoable("CellBorderLightColor", &T::CellBorderLightColor, false, false)
      .Default(clBtnHighlight)
      .Idents(&ColorToIdent, &IdentToColor);
  undoable("CellHPadding", &T::CellHPadding, true, true).Default(1).Stored(&T::PaddingsDiffer);
  undoable("CellVPadding", &T::CellVPadding, true, true).Default(1).Stored(&T::PaddingsDiffer);
  p.Integer("CellPadding", &T::GetCellPadding, &T::SetCellPadding).Default(1).Stored(&T::PaddingsEqual);
  undoable("CellBorderStyle", &T::CellBorderStyle, false, false).Default(rftbLowered);
  undoable("VRuleWidth", &T::VRuleWidth, false, false).Default(0);
  undoable("VRuleColor", &T::VRuleColor, false, false).Default(clWindowText).Idents(&ColorToIdent, &IdentToColor);
  undoable("HRuleWidth", &T::HRuleWidth, false, false).Default(0);
  undoable("HRuleColor", &T::HRuleColor, false, false).Default(clWindowText).Idents(&ColorToIdent, &IdentToColor);
  undoable("CellVSpacing", &T::CellVSpacing, false, true).Default(2);
  undoable("CellHSpacing", &T::CellHSpacing, true, true).Default(2);
  undoable("VOutermostRule", &T::VOutermostRule, false, false).Default(false);
  undoable("HOutermostRule", &T::HOutermostRule, false, false).Default(false);
  p.Event("OnCellEditing", &T::OnCellEditing);
  p.Event("OnCellEndEdit", &T::OnCellEndEdit);
  p.Event("OnDrawBorder", &T::OnDrawBorder);
}

void TRFTableItemInfo::DefineProperties(TFiler* filer) {
  TRFFullLineItemInfo::DefineProperties(filer);
  filer->DefineProperty(
      "BackgroundImg", [this](TReader* reader) { LoadImage(reader->ReadBinary()); },
      [this](TWriter* writer) { writer->WriteBinary(SaveImage()); }, HasBackground());
}

// The mean of both paddings, with a half rounded to the even number: 2 and 3 give 2, 3 and 4 give
// 4.
Integer TRFTableItemInfo::GetCellPadding() const {
  return static_cast<Integer>(std::lrint((static_cast<double>(CellHPadding) + CellVPadding) / 2));
}

// Goes through the published setters, so in an editable document both changes are recorded.
void TRFTableItemInfo::SetCellPadding(Integer value) {
  SetPropValue(this, "CellHPadding", Variant(value));
  SetPropValue(this, "CellVPadding", Variant(value));
}

// In an editable document the change is recorded and made by the document; elsewhere the value is
// set directly. Either way the published setter runs again and must find rftsInDocument gone, or
// it would come back here without end.
void TRFTableItemInfo::SetIntProperty(const AnsiString& name, Integer value, bool changesSize, bool changesWidth) {
  if (TRFEditRFData* data = EditData()) {
    TChange change(this);  // the cell editor's groups first, then one group
    // the setter stores between BeforeUndoChangeProperty and AfterUndoChangeProperty
    data->Do_ModifyItemIntProperty(GetOwnItemNo(), nullptr, name, value, changesSize, changesWidth,
                                   TRFUndoModifyItemIntProperty::StaticClass());
    data->Invalidate();
  } else {
    // Puts the flag back when the block is left, also when the setter throws.
    struct TStoring {
      TRFTableStates& Flags;
      bool InDocument;
      ~TStoring() {
        if (InDocument) Flags.Include(rftsInDocument);
      }
    } storing{StateFlags, StateFlags.Contains(rftsInDocument)};
    StateFlags.Exclude(rftsInDocument);
    SetPropValue(this, name, Variant(value));
  }
  RequestWidthRecalc();
}

// Lets an open cell editor follow the stored value. Changed paddings are just flagged, since
// PlaceEditor sets the margins when the editor is next placed; a changed table colour shows at
// once through cells that have none of their own.
void TRFTableItemInfo::PropertyStored(const AnsiString& name) {
  if (!CellEditor) return;
  if (name == "CellHPadding" || name == "CellVPadding") StateFlags.Include(rftsEditorMarginsChanged);
  if (name == "Color" && CellEditor->Cell) {
    CellEditor->SetColor(GetCellColor(CellEditor->Cell));
    CellEditor->Invalidate();
  }
}

// Opens the time in which the setters store directly instead of recording another change;
// AfterUndoChangeProperty closes it. The two must come in pairs.
void TRFTableItemInfo::BeforeUndoChangeProperty() { StateFlags.Exclude(rftsInDocument); }

void TRFTableItemInfo::AfterUndoChangeProperty() {
  StateFlags.Include(rftsInDocument);
  RequestWidthRecalc();
}

void TRFTableItemInfo::SetBackgroundImage(TGraphic* graphic) { ChangeBackgroundImage(this, graphic, -1, -1); }

void TRFTableItemInfo::CheckCell(int row, int col) const {
  if (row < 0 || row >= RowCount() || col < 0 || col >= Rows->GetRow(row)->Count()) InvalidIndex();
}

// The indices are checked, but the result may still be null for a slot under a spanning cell.
TRFTableCellData* TRFTableItemInfo::Cells(int row, int col) const {
  CheckCell(row, col);
  return Rows->Cell(row, col);
}

// A linear search that gives -1 for both numbers when the cell is not in the grid, as with one
// that an undo record keeps.
void TRFTableItemInfo::FindCell(const TRFTableCellData* cell, int& row, int& col) const {
  for (row = 0; row < RowCount(); ++row) {
    col = Rows->GetRow(row)->IndexOfCell(const_cast<TRFTableCellData*>(cell));
    if (col >= 0) return;
  }
  row = col = -1;
}

// The table's own colour, then that of its paragraph, then the document's if asked.
// IsCellTransparent does not ask for the last one: a cell that shows merely the document's colour
// counts as transparent.
TColor TRFTableItemInfo::GetTableColor(bool askDocument) {
  if (Color != clNone) return Color;
  auto* document = dynamic_cast<TCustomRFFormattedData*>(Rows->HoldingDocument);
  if (!document || !document->GetRFStyle()) return clNone;
  const TColor paraColor = document->GetRFStyle()->ParaStyles()->GetItem(ParaNo)->Background()->Color;
  return paraColor != clNone || !askDocument ? paraColor : document->GetColor();
}

TColor TRFTableItemInfo::GetCellColor(TRFTableCellData* cell) {
  return cell->Color != clNone ? cell->Color : GetTableColor(true);
}

bool TRFTableItemInfo::IsCellTransparent(TRFTableCellData* cell) {
  return cell->Color == clNone && GetTableColor(false) == clNone;
}

int TRFTableItemInfo::GetOwnItemNo() {
  TCustomRFData* document = Rows->HoldingDocument;
  if (!document) return -1;
  // The remembered number is trusted just when the item at that place is still this table; items
  // inserted or deleted before it make the search run again.
  if (CachedItemNo >= 0 && CachedItemNo < document->ItemCount() && document->GetItem(CachedItemNo) == this)
    return CachedItemNo;
  CachedItemNo = document->GetItemNo(this);
  return CachedItemNo;
}

bool TRFTableItemInfo::InEditableDocument() const {
  return dynamic_cast<TRFEditRFData*>(Rows->HoldingDocument) != nullptr;
}

bool TRFTableItemInfo::UndoEnabled() const {
  if (!StateFlags.Contains(rftsInDocument)) return false;
  // The switch is read at the root document, however deep the table lies in cells.
  auto* root = dynamic_cast<TRFEditRFData*>(Rows->HoldingDocument->GetRootDocument());
  return root && root->UndoList->Records();  // also records kept only to be taken back
}

// Minus one switches off the recording in the grid methods, which pass this number on to their
// records. A table outside an editable document or with undo turned off therefore changes without
// records.
int TRFTableItemInfo::GetUndoItemNo() {
  return StateFlags.Contains(rftsInDocument) && InEditableDocument() && UndoEnabled() ? GetOwnItemNo() : -1;
}

TCustomRichFlowEdit* TRFTableItemInfo::ChangeEditor() const {
  auto* data = dynamic_cast<TRFEditRFData*>(Rows->HoldingDocument);
  return data ? data->Editor() : nullptr;
}

// Moves row and col to the neighbour: 0 left, 1 up, 2 right, 3 down, 6 next and 7 previous cell. A
// start under a spanning cell counts as that cell, and row and col are set to it even when there
// is no neighbour, so a caller has to look at the result.
bool TRFTableItemInfo::GetNeighbourCell(int& row, int& col, int direction, bool allowAppend, bool silent) {
  CheckCell(row, col);
  int mr = row, mc = col;
  const TRFTableCellData* cell = Rows->GetMainCell(row, col, row, col);
  auto none = [&] {
    if (!silent) Beep();
    return false;
  };
  switch (direction) {
    case 0:
      // Left of the first column goes on to the previous cell, on the first row it fails without a
      // sound. Going right from the last column does the same with the next cell.
      if (col == 0) return row > 0 && GetNeighbourCell(row, col, 7, allowAppend, silent);
      Rows->GetMainCell(row, col - 1, mr, mc);
      break;
    case 1:
      if (row == 0) return false;
      Rows->GetMainCell(row - 1, col, mr, mc);
      break;
    case 2:
      if (col + cell->ColsSpanned >= ColCount())
        return row + cell->RowsSpanned < RowCount() && GetNeighbourCell(row, col, 6, allowAppend, silent);
      Rows->GetMainCell(row, col + cell->ColsSpanned, mr, mc);
      break;
    case 3:
      if (row + cell->RowsSpanned >= RowCount()) return false;
      Rows->GetMainCell(row + cell->RowsSpanned, col, mr, mc);
      break;
    case 6:
      // Slots are counted along the rows: with three columns, slot 1, 2 is number 5 and the next
      // is 6, that is 2, 0. Slots under spanning cells are passed over.
      for (int k = row * ColCount() + col + 1;; ++k) {
        if (k >= RowCount() * ColCount()) {
          if (!allowAppend || !InEditableDocument()) return none();
          TRFChangeScope change(ChangeEditor(), true);
          if (!change) return none();
          // Appends a copy of the last row. The loop then looks again at the same number, which
          // now is the first slot of the new row.
          InsertRows(RowCount(), 1, RowCount() - 1);
        }
        if (Rows->Cell(k / ColCount(), k % ColCount())) {
          mr = k / ColCount();
          mc = k % ColCount();
          break;
        }
      }
      break;
    case 7:
      for (int k = row * ColCount() + col - 1;; --k) {
        if (k < 0) return none();
        if (Rows->Cell(k / ColCount(), k % ColCount())) {
          mr = k / ColCount();
          mc = k % ColCount();
          break;
        }
      }
      break;
    default: return false;
  }
  row = mr;
  col = mc;
  return true;
}

void TRFTableItemInfo::ReleaseSelectedEditedCell(TCustomRFFormattedData* document) {
  if (TCustomRFFormattedData* chosen = document->InplaceEditedData(); chosen && chosen->State[dsWholeSelected])
    document->ReleaseInplaceEditedCell(chosen);
}

void TRFTableItemInfo::ReleaseActiveCell() {
  auto* document = dynamic_cast<TCustomRFFormattedData*>(Rows->HoldingDocument);
  // The grid may have become smaller since the cell was made active, so the position is checked
  // before it is used.
  if (document && ActiveRow >= 0 && ActiveCol >= 0 && ActiveRow < RowCount() && ActiveCol < ColCount())
    if (TRFTableCellData* cell = Rows->Cell(ActiveRow, ActiveCol)) document->ReleaseInplaceEditedCell(cell);
  ActiveRow = ActiveCol = -1;
}

// After a change of the grid the active position may lie outside it or under a spanning cell; it
// is dropped in the first case and moved to the covering cell in the second.
void TRFTableItemInfo::ValidateActiveCell() {
  if (ActiveRow < 0 || ActiveCol < 0 || ActiveRow >= RowCount() || ActiveCol >= ColCount()) {
    ActiveRow = ActiveCol = -1;
    return;
  }
  Rows->GetMainCell(ActiveRow, ActiveCol, ActiveRow, ActiveCol);
}

// False when a cell reaches from the heading rows into the body, so the heading could not be
// repeated on its own. With two heading rows, a cell in row 0 over three rows ends in row 2 and
// spoils it.
bool TRFTableItemInfo::HeadingRowsAreSeparate() const {
  const int heading = std::min(HeadingRowCount, RowCount());
  if (heading <= 0) return false;
  const TRFTableRow* last = Rows->GetRow(heading - 1);
  for (int c = 0; c < last->Count(); ++c)
    if (const TRFTableCellData* cell = last->GetCell(c); cell && cell->RowsSpanned > 1) return false;
  for (int r = 0; r < heading - 1; ++r)
    for (int c = 0; c < ColCount(); ++c)
      if (const TRFTableCellData* cell = Rows->Cell(r, c); cell && r + cell->RowsSpanned > heading) return false;
  return true;
}

bool TRFTableItemInfo::HasPageBreakInRows(int first, int last) const {
  // The default range starts one row after the first body row, so a break before the body itself
  // is not counted.
  if (first < 0) first = HeadingRowCount + 1;
  if (last < 0) last = RowCount() - 1;
  for (int r = std::max(first, 0); r <= last && r < RowCount(); ++r)
    if (Rows->GetRow(r)->PageBreakBefore) return true;
  return false;
}

// Null outside an editing document. The change methods use it both as the target of their records
// and as the test for whether to record.
TRFEditRFData* TRFTableItemInfo::EditData() const {
  return StateFlags.Contains(rftsInDocument) ? dynamic_cast<TRFEditRFData*>(Rows->HoldingDocument) : nullptr;
}

void TRFTableItemInfo::Beep() const {
  TRFStyle* style = Rows->HoldingDocument ? Rows->HoldingDocument->GetRFStyle() : nullptr;
  if (style && style->UseSound) MessageBeep(0);
}

TRFTableItemInfo::TChange::TChange(TRFTableItemInfo* table) : table_(table) {
  // Changes nest, as when AssignCellAttributes calls the setters of single attributes. The counter
  // lets the outermost one alone open and close the undo group, so the whole operation is one undo
  // step.
  if (table_->structureDepth_++ > 0) return;
  table_->TransferUndo(false);  // what the cell editor did comes first
  if (TRFEditRFData* data = table_->EditData()) {
    data->BeginUndoSequence(rfutModifyItem, true);
    data->SetUndoGroupMode(true);
  }
}

TRFTableItemInfo::TChange::~TChange() {
  if (--table_->structureDepth_ > 0) return;
  if (TRFEditRFData* data = table_->EditData()) {
    data->SetUndoGroupMode(false);
    // Closes the group, and PopIfEmpty drops it when the operation recorded nothing, so the user
    // gets no undo step without effect.
    data->UndoState = 0;
    data->UndoList->PopIfEmpty();
  }
}

void TRFTableItemInfo::InsertRows(int index, int count, int copyIndex, bool select) {
  // The same test as in the grid method, made before the editor and the selection are closed, so a
  // wrong index leaves everything as it was.
  if (index < 0 || index > RowCount() || copyIndex < -1 || copyIndex >= RowCount() || count < 0) InvalidIndex();
  DestroyInplaceEditor(true);
  ClearCellSelection();
  {
    TChange change(this);
    Rows->InsertRows(index, count, copyIndex, false);
  }
  // Comes after the undo group is closed and before rows are selected, because selecting needs the
  // new grid.
  StructureChanged();
  if (select && count > 0) SelectRows(index, count);
}

void TRFTableItemInfo::InsertCols(int index, int count, int copyIndex, bool select) {
  if (index < 0 || index > ColCount() || copyIndex < -1 || copyIndex >= ColCount() || count < 0) InvalidIndex();
  DestroyInplaceEditor(true);
  ClearCellSelection();
  {
    TChange change(this);
    Rows->InsertCols(index, count, copyIndex, false);
  }
  StructureChanged();
  if (select && count > 0) SelectCols(index, count);
}

// Closes the editor and works out where to open it again. With rows 1 and 2 deleted, an editor in
// row 4 comes back in row 2, while one in row 1 stays at 1 and meets the row that moved up.
// Without an editor the first deleted line is taken.
void TRFTableItemInfo::EndEditingForDelete(bool rows, int index, int count, int& row, int& col) {
  row = rows ? index : 0;
  col = rows ? 0 : index;
  if (CellEditor) {
    row = CellEditor->Row;
    col = CellEditor->Col;
    if (int& line = rows ? row : col; line >= index + count) line -= count;
  }
  DestroyInplaceEditor(true);
  ClearCellSelection();
}

void TRFTableItemInfo::ReopenEditorAfterDelete(int row, int col) {
  if (Rows->Empty() || !Options.Contains(rftoEditing) || !InEditableDocument()) return;
  // The remembered place may lie past the new end or under a spanning cell, so it is cut to the
  // grid and moved to the cell covering it.
  Rows->GetMainCell(std::min(row, RowCount() - 1), std::min(col, ColCount() - 1), row, col);
  CreateInplaceEditor(-1, row, col, false, true, false, false, false);
}

void TRFTableItemInfo::DeleteRows(int index, int count, bool heightReduction) {
  if (Rows->Empty()) return;
  if (index < 0 || index >= RowCount() || count <= 0 || (index == 0 && count > RowCount())) InvalidIndex();
  int row = 0, col = 0;
  EndEditingForDelete(true, index, count, row, col);
  {
    TChange change(this);
    Rows->DeleteRows(index, count, heightReduction);
  }
  StructureChanged();
  ReopenEditorAfterDelete(row, col);
}

void TRFTableItemInfo::DeleteCols(int index, int count, bool widthReduction) {
  if (Rows->Empty()) return;
  if (index < 0 || index >= ColCount() || count <= 0 || (index == 0 && count > ColCount())) InvalidIndex();
  int row = 0, col = 0;
  EndEditingForDelete(false, index, count, row, col);
  {
    TChange change(this);
    Rows->DeleteCols(index, count, widthReduction);
  }
  StructureChanged();
  ReopenEditorAfterDelete(row, col);
}

void TRFTableItemInfo::MergeCells(int topRow, int leftCol, int colsSpanned, int rowsSpanned, bool allowEmptyRowsCols) {
  CheckCell(topRow, leftCol);
  ClearCellSelection();
  {
    // Clearing the selection has also closed the cell editor, so the items of the cells being
    // merged lie in the cells themselves by now.
    TChange change(this);
    Rows->MergeCells(topRow, leftCol, colsSpanned, rowsSpanned, allowEmptyRowsCols, true);
  }
  StructureChanged();
}

// Changes one published number of a cell by its name. Nothing happens when the value is the same,
// otherwise the old one goes into a record before it is overwritten. An itemNo below 0 stands for
// the table's own item number.
void TRFTableItemInfo::SetCellIntProperty(int itemNo, const AnsiString& name, Integer value, int row, int col,
                                          bool changesSize, bool changesWidth) {
  TRFTableCellData* cell = Cells(row, col);
  if (!cell) InvalidIndex();
  const Variant old = GetPropValue(cell, name, false);
  if (old.AsInteger() == value) return;
  if (TRFEditRFData* data = EditData()) {
    TChange change(this);
    if (auto* info = AddTableUndoInfo<TRFUndoModifyCellIntProperty>(data, itemNo < 0 ? GetOwnItemNo() : itemNo,
                                                                    changesSize, changesWidth)) {
      info->Row = row;
      info->Col = col;
      info->PropName = name;
      info->OldValue = old;
    }
  }
  SetPropValue(cell, name, Variant(value));
  StructureChanged();
}

void TRFTableItemInfo::SetCellStrProperty(int itemNo, const AnsiString& name, const AnsiString& value, int row,
                                          int col) {
  TRFTableCellData* cell = Cells(row, col);
  if (!cell) InvalidIndex();
  const Variant old = GetPropValue(cell, name, false);
  // An equal string ends here without a record, so AssignCellAttributes may set the strings
  // blindly.
  if (old.AsString() == value) return;
  if (TRFEditRFData* data = EditData()) {
    TChange change(this);
    if (auto* info = AddTableUndoInfo<TRFUndoModifyCellStrProperty>(data, itemNo < 0 ? GetOwnItemNo() : itemNo,
                                                                    false, false)) {
      info->Row = row;
      info->Col = col;
      info->PropName = name;
      info->OldValue = old;
    }
  }
  SetPropValue(cell, name, Variant(value));
  StructureChanged();
}

// The four sides are an object and not a single value, so they have a record type of their own
// that keeps them together.
void TRFTableItemInfo::SetCellVisibleBorders(int itemNo, bool left, bool top, bool right, bool bottom, int row,
                                             int col) {
  TRFTableCellData* cell = Cells(row, col);
  if (!cell) InvalidIndex();
  TRFBooleanRect* borders = cell->VisibleBorders.get();
  if (borders->IsEqualToValues(left, top, right, bottom)) return;
  if (TRFEditRFData* data = EditData()) {
    TChange change(this);
    if (auto* info = AddTableUndoInfo<TRFUndoModifyVisibleBorders>(data, itemNo < 0 ? GetOwnItemNo() : itemNo,
                                                                   false, false)) {
      info->Row = row;
      info->Col = col;
      info->Left = borders->Left;
      info->Top = borders->Top;
      info->Right = borders->Right;
      info->Bottom = borders->Bottom;
    }
  }
  borders->SetValues(left, top, right, bottom);
  StructureChanged();
}

void TRFTableItemInfo::SetCellBackgroundImage(TGraphic* graphic, int row, int col) {
  TRFTableCellData* cell = Cells(row, col);
  if (!cell) InvalidIndex();
  ChangeBackgroundImage(cell, graphic, row, col);
}

// Serves the table and its cells: row and col of -1 stand for the table itself, and the record
// finds its target the same way when undone.
void TRFTableItemInfo::ChangeBackgroundImage(TRFItemBackgroundHolder* holder, TGraphic* graphic, int row, int col) {
  if (graphic == holder->GetImage()) return;
  if (TRFEditRFData* data = EditData()) {
    TChange change(this);
    if (auto* info = AddTableUndoInfo<TRFUndoModifyBackgroundImage>(data, GetOwnItemNo(), false, false)) {
      info->Row = row;
      info->Col = col;
      // Taking the old picture out leaves the holder empty; SetImage below then stores a copy of
      // the new one.
      info->Image = holder->ExchangeImage(nullptr);  // the record keeps the old picture itself
    }
  }
  holder->SetImage(graphic);
  StructureChanged();
}

// Gives a cell the look of another through the undoable setters, inside one change. Without an
// editing document it copies directly. The divisors are those of AssignAttributesFrom.
void TRFTableItemInfo::AssignCellAttributes(int itemNo, int row, int col, TRFTableCellData* source, bool withSizes,
                                            Integer colDivisor, Integer rowDivisor) {
  TRFTableCellData* cell = Cells(row, col);
  if (!cell) InvalidIndex();
  TRFEditRFData* data = EditData();
  if (!data) {
    cell->AssignAttributesFrom(source, withSizes, colDivisor, rowDivisor);
    StructureChanged();
    return;
  }
  TChange change(this);
  const TRFBooleanRect* b = source->VisibleBorders.get();
  SetCellVisibleBorders(itemNo, b->Left, b->Top, b->Right, b->Bottom, row, col);
  SetCellBackgroundImage(source->GetImage(), row, col);
  SetCellStrProperty(itemNo, "BackgroundImageFileName", source->BackgroundImageFileName, row, col);
  SetCellStrProperty(itemNo, "Hint", source->Hint, row, col);
  std::vector<std::pair<AnsiString, Integer>> values{{"Color", source->Color},
                                                     {"BorderColor", source->BorderColor},
                                                     {"BorderLightColor", source->BorderLightColor},
                                                     {"VAlign", source->VAlign},
                                                     {"BackgroundStyle", source->GetStyle()}};
  if (withSizes) {
    values.emplace_back("BestWidth", source->BestWidth / colDivisor);
    values.emplace_back("BestHeight", source->BestHeight / rowDivisor);
  }
  // The numbers share one record instead of having one each, and their old values are read before
  // the loop below overwrites them.
  if (auto* info = AddTableUndoInfo<TRFUndoModifyCellIntProperties>(data, itemNo < 0 ? GetOwnItemNo() : itemNo,
                                                                    withSizes, withSizes)) {
    info->Row = row;
    info->Col = col;
    for (const auto& [name, value] : values) info->OldValues.emplace_back(name, GetPropValue(cell, name, false).AsInteger());
  }
  for (const auto& [name, value] : values) SetPropValue(cell, name, Variant(value));
  StructureChanged();
}

// ---- the table as an item ---------------------------------------------------------------------------------

bool TRFTableItemInfo::QueryBool(int n) const { return n != 6 && n != 7 && n != 8 && n != 10; }

// Called with a document or with null. The flags are worked out anew, with rftsInEditor depending
// on the root document and not on the one holding the table, and every cell gets its links, at
// least one item and the encoding flags of the new style.
void TRFTableItemInfo::AttachToDocument(TCustomRFData* document, AnsiString& text) {
  Rows->HoldingDocument = document;
  StateFlags.Exclude(rftsInDocument).Exclude(rftsInEditor);
  if (document) {
    StateFlags.Include(rftsInDocument);
    if (dynamic_cast<TRFEditRFData*>(document->GetRootDocument())) StateFlags.Include(rftsInEditor);
  }
  for (int r = 0; r < RowCount(); ++r) {
    TRFTableRow* row = Rows->GetRow(r);
    for (int c = 0; c < row->Count(); ++c)
      if (TRFTableCellData* cell = row->GetCell(c)) {
        // A cell without items could not be formatted or take the caret.
        if (cell->ItemCount() == 0) cell->AddRawText("", 0, 0);
        row->SetCell(c, cell);
        cell->TakeStyleEncoding();
      }
  }
  TRFFullLineItemInfo::AttachToDocument(document, text);
}

void TRFTableItemInfo::AfterAttach(TCustomRFData* document, int index) {
  TRFFullLineItemInfo::AfterAttach(document, index);
  if (!StateFlags.Contains(rftsNeedsItemsAttach)) return;
  // The table lies in a cell whose own table has no place in a document yet. The flag stays set,
  // so registration happens when the outer table is attached and passes the call on.
  if (!(document->GetDocumentFlags() & dfMainData)) {
    int parentItemNo = -1;
    TRFSubDocLocation* location = nullptr;
    document->GetParentInfo(parentItemNo, location);
    if (parentItemNo < 0) return;
  }
  struct TDone {
    TRFTableStates& flags;
    // Cleared after the registration, also when that throws, so the items are not registered
    // twice.
    ~TDone() { flags.Exclude(rftsNeedsItemsAttach); }
  } done{StateFlags};
  RegisterCellItems([](TRFTableCellData* cell, int i) { cell->GetItem(i)->AfterAttach(cell, i); });
}

void TRFTableItemInfo::InsertedNotify(int reason) {
  RegisterCellItems([reason](TRFTableCellData* cell, int i) { cell->GetItem(i)->InsertedNotify(reason); });
}

// Walks the cells along the rows, which is their order in the document and so the order in which
// numbered items count. The items join the lists before the callback runs.
void TRFTableItemInfo::RegisterCellItems(const std::function<void(TRFTableCellData*, int)>& then) {
  for (int r = 0; r < RowCount(); ++r)
    for (int c = 0; c < Rows->GetRow(r)->Count(); ++c)
      if (TRFTableCellData* cell = Rows->Cell(r, c))
        for (int i = 0; i < cell->ItemCount(); ++i) {
          cell->RegisterSeqItem(i);
          cell->RegisterMarkerItem(i);
          then(cell, i);
        }
}

void TRFTableItemInfo::AfterLoading(int format) {
  TRFFullLineItemInfo::AfterLoading(format);
  if (format == 2 || format == 3 || format == 5) StateFlags.Exclude(rftsNeedsItemsAttach);
}

void TRFTableItemInfo::DetachFromDocument(TCustomRFData* document) {
  // The editor hands its items back first, so that the loop below finds them in the cell.
  ReleaseFromDocument();
  if (auto* formatted = dynamic_cast<TCustomRFFormattedData*>(document);
      formatted && formatted->GetPartialSelectedItem() == this)
    formatted->UnassignPartialSelectedItem(nullptr);
  for (int r = 0; r < RowCount(); ++r)
    for (int c = 0; c < Rows->GetRow(r)->Count(); ++c)
      if (TRFTableCellData* cell = Rows->Cell(r, c))
        for (int i = 0; i < cell->ItemCount(); ++i) cell->GetItem(i)->DetachFromDocument(cell);
  // Cleared after the items were told, since the cells reach their documents through it.
  Rows->HoldingDocument = nullptr;
  StateFlags.Exclude(rftsInDocument).Exclude(rftsInEditor);
  TRFFullLineItemInfo::DetachFromDocument(document);
}

void TRFTableItemInfo::ReattachToDocument(int index, TCustomRFData* document) {
  // The opposite order to detaching: the document must be known before the items look for it.
  Rows->HoldingDocument = document;
  StateFlags.Include(rftsInDocument);
  if (dynamic_cast<TRFEditRFData*>(document->GetRootDocument())) StateFlags.Include(rftsInEditor);
  for (int r = 0; r < RowCount(); ++r)
    for (int c = 0; c < Rows->GetRow(r)->Count(); ++c)
      if (TRFTableCellData* cell = Rows->Cell(r, c))
        for (int i = 0; i < cell->ItemCount(); ++i) cell->GetItem(i)->ReattachToDocument(i, cell);
  TRFFullLineItemInfo::ReattachToDocument(index, document);
}

bool TRFTableItemInfo::SetExtraStrProperty(TRFExtraItemStrProperty key, const AnsiString& value) {
  if (key != rfespImageFileName) return TRFFullLineItemInfo::SetExtraStrProperty(key, value);
  BackgroundImageFileName = value;
  return true;
}

bool TRFTableItemInfo::GetExtraStrProperty(TRFExtraItemStrProperty key, AnsiString& value) const {
  if (key != rfespImageFileName) return TRFFullLineItemInfo::GetExtraStrProperty(key, value);
  value = BackgroundImageFileName;
  return true;
}

// SaveRFF announces this number in its header, so it has to match the lines SaveRFFExtraProperties
// writes.
int TRFTableItemInfo::GetRFFExtraPropertyCount() const {
  return TRFFullLineItemInfo::GetRFFExtraPropertyCount() + (BackgroundImageFileName.empty() ? 0 : 1);
}

void TRFTableItemInfo::SaveRFFExtraProperties(TStream* stream) const {
  TRFFullLineItemInfo::SaveRFFExtraProperties(stream);
  if (!BackgroundImageFileName.empty()) RFFWriteExtraStrProperty(stream, rfespImageFileName, BackgroundImageFileName);
}

// Writes a header and then the lines it counts: the item text, the extra properties, a line with 1
// and the table as a component, hence the 3 added to the number of properties. ReadRFFLine takes
// them apart by position.
void TRFTableItemInfo::SaveRFF(TStream* stream, TCustomRFData* document, int, int paraNo, bool forceSameAsPrev) const {
  const bool binary = document->GetRFFOptions() & rffoSaveBinary;
  WriteRFFHeader(stream, document, GetRFFExtraPropertyCount() + 3, paraNo,
                 RFFItemFlagsForSave(ItemFlags, forceSameAsPrev), binary ? 2 : 0);
  RFWriteLine(stream, ItemText);
  SaveRFFExtraProperties(stream);
  RFWriteLine(stream, "1");
  // The helper component carries the table through the component stream, where the grid is written
  // as its defined properties. Both output forms use it, one raw and one as a line of hex digits.
  TRFTableSW writer(const_cast<TRFTableItemInfo*>(this));
  if (binary) {
    RFWriteComponentToStream(stream, &writer);
    return;
  }
  AnsiString hex;
  RFSaveComponentToHex(&writer, hex);
  RFWriteLine(stream, hex);
}

bool TRFTableItemInfo::ReadRFFLine(const AnsiString& line, TCustomRFData* document, int lineNo, int lineCount,
                                   int dataMode, bool utf8) {
  // With one extra property there are four lines: 0 is the text, 1 the property, 2 the fixed line,
  // which is skipped, and 3 the component.
  if (lineNo == 0) {
    ItemText = line;
  } else if (lineNo < lineCount - 2) {
    ReadRFFExtraProperty(line, utf8);
  } else if (lineNo == lineCount - 1) {
    // The cells read their styles through the document the table is read for.
    TCustomRFData* holding = std::exchange(Rows->HoldingDocument, document);
    TComponent* reader = new TRFTableSW(this);
    const bool ok = dataMode == 2 ? RFLoadComponentFromBinary(line, reader, "", nullptr)
                                  : RFLoadComponentFromHex(line, reader, "", nullptr);
    delete reader;
    // The table is not an item yet; what it had as its document before comes back, and attaching
    // sets the final one.
    Rows->HoldingDocument = holding;
    return ok;
  }
  return true;
}

namespace {

AnsiString CellText(TRFTableCellData* cell, bool unicode, int lineWidth) {
  TRFMemoryStream stream;
  // Reads the editing document, so text typed into an open cell is included.
  cell->GetEditingDocument()->SaveTextToStream("", &stream, false, unicode, false, lineWidth);
  return AnsiString(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
}

}  // namespace

AnsiString TRFTableItemInfo::AsText(int lineWidth, TCustomRFData* document, bool unicode) const {
  const unsigned codePage = document ? document->GetDefaultCodePage() : 1252;
  const AnsiString rowSeparator = RFTextToItemText(TextRowSeparator, unicode, codePage);
  const AnsiString colSeparator = RFTextToItemText(TextColSeparator, unicode, codePage);
  AnsiString text;
  for (int r = 0; r < RowCount(); ++r) {
    TRFTableRow* row = Rows->GetRow(r);
    for (int c = 0; c < row->Count(); ++c) {
      if (TRFTableCellData* cell = row->GetCell(c)) text += CellText(cell, unicode, lineWidth);
      // Slots under a spanning cell still get their separator, so the columns of the text stay in
      // line: a cell over two columns followed by another gives two separators between them. After
      // the last column stands just the row separator.
      if (c + 1 < row->Count()) text += colSeparator;
    }
    text += rowSeparator;
  }
  return text;
}

namespace {

// A length attribute value: nothing for 0, pixels, or the percent with "%" (in quotes when asked).
AnsiString HTMLLength(TRFHTMLLength value, bool quoted) {
  if (value == 0) return {};
  if (value > 0) return IntToStr(value);
  const AnsiString percent = IntToStr(-value) + "%";
  return quoted ? "\"" + percent + "\"" : percent;
}

AnsiString HTMLAttr(std::string_view name, const AnsiString& value, TRFHTMLSaveOptions options,
                    std::string_view defaultValue = {}) {
  // An empty value or one equal to the default gives no attribute, which is how colspan and
  // rowspan of 1 stay out of the HTML.
  if (value.empty() || value == defaultValue) return {};
  return " " + AnsiString(name) + "=" + RFStrToHtmlAttr(value, options);
}

AnsiString HTMLVAlign(TRFCellVAlign align) {
  switch (align) {
    case rfcTop: return "top";
    case rfcMiddle: return "middle";
    case rfcBottom: return "bottom";
    default: return {};
  }
}

// "border-top: none;" and so on for the hidden sides, in the order top, right, bottom, left.
void AppendHiddenSides(AnsiString& style, const TRFBooleanRect& sides) {
  if (!sides.Top) RFAppendSpaced(style, "border-top: none;");
  if (!sides.Right) RFAppendSpaced(style, "border-right: none;");
  if (!sides.Bottom) RFAppendSpaced(style, "border-bottom: none;");
  if (!sides.Left) RFAppendSpaced(style, "border-left: none;");
}

bool Centred(TRFItemBackgroundStyle style) { return style == rfbsStretched || style == rfbsCentered; }

}  // namespace

// The width is left out where the table's border attribute already gives the cells that width:
// with both borders equal at no more than 1, or with a cell border of 1 inside a wider table
// border.
AnsiString TRFTableItemInfo::HTMLCellBorderText(TColor color, TColor light) const {
  AnsiString text;
  if (!((BorderWidth == CellBorderWidth && CellBorderWidth <= 1) || (CellBorderWidth == 1 && BorderWidth > 1)))
    text = Format("border-width : %dpx;", {CellBorderWidth});
  if (CellBorderWidth <= 0) return text;
  const AnsiString c = RFColorToHtml(color), l = RFColorToHtml(light);
  switch (CellBorderStyle) {
    case rftbRaised: RFAppendSpaced(text, "border-style: outset;"); break;
    case rftbLowered: RFAppendSpaced(text, "border-style: inset;"); break;
    case rftbColor: RFAppendSpaced(text, "border-color: " + c + "; border-style: solid;"); break;
    case rftbRaisedColor:
      // CSS names the colours in the order top, right, bottom, left, so a raised border has the
      // light colour first and last, and the lowered one the other way round.
      RFAppendSpaced(text, "border-color : " + l + " " + c + " " + c + " " + l + "; border-style: solid;");
      break;
    case rftbLoweredColor:
      RFAppendSpaced(text, "border-color : " + c + " " + l + " " + l + " " + c + "; border-style: solid;");
      break;
  }
  return text;
}

AnsiString TRFTableItemInfo::HTMLPictureLocation(TCustomRFData* document, const TRFItemBackgroundHolder* holder,
                                                 const AnsiString& fileName, TColor color, int itemNo,
                                                 TRFHTMLSaveOptions options, const TRFHTMLSaveContext& context) const {
  // With the plain colour style a picture is held but not shown, so none is written.
  if (!holder->GetImage() || holder->GetStyle() == rfbsColor) return {};
  const bool byFileName = !fileName.empty() && (options & rfsoUseItemImageFileNames);
  // an own file name as seen from the folder the HTML goes to
  const AnsiString relative = !byFileName         ? AnsiString()
                              : context.Path.empty() ? fileName
                                                     : ExtractRelativePath(IncludeTrailingPathDelimiter(context.Path),
                                                                           NativePath(fileName));
  // The event gets the relative name as a proposal. It may put another one in its place and clear
  // doDefault; if it does not, its change is dropped and the default is worked out again.
  AnsiString location = relative;
  bool doDefault = true;
  document->HTMLSaveImage(itemNo, location, doDefault);
  if (doDefault)
    location = byFileName ? relative : RFSavePictureForHTMLFile(document, holder->GetImage(), color, context);
  if (location.empty()) return {};
  return RFTextForHTML(RFBackslashesToSlashes(location), options, document->GetRFStyle());
}

// Writes the table as HTML in two manners: with attributes such as bgcolor, or with styles when
// css is set. The page-break option adds styles for the borders to the attribute form, so a number
// of decisions depend on cssAttributes and others on css alone.
void TRFTableItemInfo::SaveToHTML(TStream* stream, TCustomRFData* document, bool css, TRFHTMLSaveOptions options,
                                  const TRFHTMLSaveContext& context) const {
  const bool cssAttributes = css || (options & rfsoPageBreaks);  // the bit also asks tables for CSS attributes
  const bool xhtml = options & rfsoXHTML;
  const Integer spacing = static_cast<Integer>(std::lrint((CellVSpacing + CellHSpacing) / 2.0));
  const AnsiString tableColor = RFColorToHtml(Color, true);
  const AnsiString picture = HTMLPictureLocation(document, this, BackgroundImageFileName, Color, context.ItemNo,
                                                 options, context);
  // With styled cell borders and no outer border the attribute is 1, since 0 would switch the
  // cells' borders off too; the style then sets the outer border to 0.
  AnsiString tag = "<table" + HTMLAttr("width", HTMLLength(BestWidth, true), options) + " border=" +
                   RFIntToHtmlAttr(cssAttributes && BorderWidth <= 0 && CellBorderWidth ? 1 : BorderWidth, options) +
                   HTMLAttr("cellpadding", IntToStr(CellVPadding), options);
  if (!css) {
    const AnsiString dark = RFColorToHtml(BorderColor, true), light = RFColorToHtml(BorderLightColor, true);
    if (BorderStyle == rftbColor) tag += HTMLAttr("bordercolor", dark, options);
    if (BorderStyle == rftbRaisedColor)
      tag += HTMLAttr("bordercolorlight", light, options) + HTMLAttr("bordercolordark", dark, options);
    if (BorderStyle == rftbLoweredColor)
      tag += HTMLAttr("bordercolorlight", dark, options) + HTMLAttr("bordercolordark", light, options);
  }
  tag += HTMLAttr("cellspacing", IntToStr(spacing), options);
  if (!css) {
    tag += HTMLAttr("bgcolor", tableColor, options);
    if (!picture.empty()) tag += " background=\"" + picture + "\"";
  }
  if (cssAttributes) {
    AnsiString style;
    const AnsiString dark = RFColorToHtml(BorderColor), light = RFColorToHtml(BorderLightColor);
    if (BorderWidth < 1) style = "border-width: 0px;";
    else if (BorderStyle == rftbLowered) style = "border-style: inset;";
    else if (BorderStyle == rftbRaisedColor)
      style = "border-color: " + light + " " + dark + " " + dark + " " + light + "; border-style: solid;";
    else if (BorderStyle == rftbLoweredColor)
      style = "border-color: " + dark + " " + light + " " + light + " " + dark + "; border-style: solid;";
    else if (BorderStyle == rftbColor && css) style = "border-color: " + dark + "; border-style: solid;";
    if (Centred(GetStyle())) RFAppendSpaced(style, "background-position: center center; background-repeat: no-repeat;");
    if (css && !picture.empty()) RFAppendSpaced(style, "background-image: url('" + picture + "');");
    if (Color != clNone) RFAppendSpaced(style, "background-color: " + RFColorToHtml(Color) + ";");
    // A negative spacing lets neighbouring borders overlap, which HTML cannot say in cellspacing;
    // collapsed borders come nearest to it.
    if (spacing < 0) RFAppendSpaced(style, "border-collapse: collapse;");
    if (BorderWidth > 0) AppendHiddenSides(style, *VisibleBorders);
    if (!style.empty()) tag += " style=\"" + style + "\"";
  }
  RFWriteLine(stream, tag + ">");
  const AnsiString sharedBorder = cssAttributes ? HTMLCellBorderText(CellBorderColor, CellBorderLightColor) : AnsiString();
  // A cell's content is written without head and tail of its own, whatever was asked for the
  // document.
  const TRFHTMLSaveOptions cellOptions = (options | rfsoOnlyBody) & ~(rfsoOnlyHead | rfsoOnlyTail);
  for (int r = 0; r < RowCount(); ++r) {
    TRFTableRow* row = Rows->GetRow(r);
    RFWriteLine(stream, "<tr" + HTMLAttr("valign", HTMLVAlign(row->VAlign), options) + ">");
    for (int c = 0; c < row->Count(); ++c) {
      TRFTableCellData* cell = row->GetCell(c);
      if (!cell) continue;
      auto* self = const_cast<TRFTableItemInfo*>(this);
      // The colour seen behind the content, taken from the table or the document if the cell has
      // none. The content is written against it, while the bgcolor attribute uses the cell's own
      // colour.
      const TColor cellColor = self->GetCellColor(cell);
      AnsiString td = "<td" + HTMLAttr("colspan", IntToStr(cell->ColsSpanned), options, "1") +
                      HTMLAttr("rowspan", IntToStr(cell->RowsSpanned), options, "1");
      // In XHTML with styles the sizes go into the style text further down instead.
      if (!(css && xhtml))
        td += HTMLAttr("width", HTMLLength(cell->BestWidth, true), options) +
              HTMLAttr("height", HTMLLength(cell->BestHeight, true), options);
      td += HTMLAttr("valign", HTMLVAlign(cell->VAlign), options);
      const AnsiString cellPicture = HTMLPictureLocation(document, cell, cell->BackgroundImageFileName, cellColor, -1,
                                                         options, context);
      if (!css) {
        td += HTMLAttr("bgcolor", RFColorToHtml(cell->Color, true), options, tableColor);
        if (!cellPicture.empty()) td += " background=\"" + cellPicture + "\"";
      }
      if (cssAttributes) {
        AnsiString style = cell->BorderColor == clNone && cell->BorderLightColor == clNone
                               ? sharedBorder
                               : HTMLCellBorderText(cell->BorderColor != clNone ? cell->BorderColor : CellBorderColor,
                                                    cell->BorderLightColor != clNone ? cell->BorderLightColor
                                                                                     : CellBorderLightColor);
        if (!cellPicture.empty()) {
          // A tiled cell picture has to say so when the table's style centres its own picture.
          if (Centred(cell->GetStyle()))
            RFAppendSpaced(style, "background-position: center center; background-repeat: no-repeat;");
          else if (Centred(GetStyle()))
            RFAppendSpaced(style, "background-position: left top; background-repeat: repeat;");
          if (css) RFAppendSpaced(style, "background-image: url('" + cellPicture + "');");
        }
        if (CellBorderWidth > 0) AppendHiddenSides(style, *cell->VisibleBorders);
        if (cell->Color != Color && cell->Color != clNone)
          RFAppendSpaced(style, "background-color: " + RFColorToHtml(cell->Color) + ";");
        if (css && xhtml) {
          if (!HTMLLength(cell->BestWidth, false).empty())
            RFAppendSpaced(style, "width: " + HTMLLength(cell->BestWidth, false) + ";");
          if (!HTMLLength(cell->BestHeight, false).empty())
            RFAppendSpaced(style, "height: " + HTMLLength(cell->BestHeight, false) + ";");
        }
        if (!style.empty()) td += " style=\"" + style + "\"";
      }
      RFWriteString(stream, td + ">");
      // An empty cell gets a line break, as browsers may otherwise draw it without borders or let
      // it collapse.
      if (!cell->HasData(true)) {
        RFWriteLine(stream, "<br" + RFEmptyTagEnd(options) + ">");
      } else if (css) {
        TColor current = cellColor;
        cell->GetEditingDocument()->SaveHTMLToStreamEx(stream, context.Path, "", context.ImagesPrefix, "", "", "", cellOptions, cellColor,
                                 current, 0, 0, 0, 0);
      } else {
        cell->GetEditingDocument()->SaveHTMLToStream(stream, context.Path, "", cellOptions, cellColor, 0, 0, 0, 0,
                                                     context.ImagesPrefix);
      }
      RFWriteLine(stream, "</td>");
    }
    RFWriteLine(stream, "</tr>");
  }
  RFWriteLine(stream, "</table>");
}

void TRFTableItemInfo::FillRTFTables(TRFColorList* colors) const {
  // The colours collected here have to cover those SaveRTF asks for, because a colour missing from
  // the table is written as index 0. Raised and lowered borders add system colours instead of the
  // ones set.
  auto addBorderColors = [colors](TRFTableBorderStyle style, TColor color, TColor light) {
    if (style == rftbRaised || style == rftbLowered)
      for (TColor c : {clBtnHighlight, clBtnShadow, clBtnFace}) colors->AddUniqueColor(c);
    if (style == rftbColor) colors->AddUniqueColor(color);
    if (style == rftbRaisedColor || style == rftbLoweredColor) {
      colors->AddUniqueColor(color);
      colors->AddUniqueColor(light);
    }
  };
  colors->AddUniqueColor(Color);
  addBorderColors(BorderStyle, BorderColor, BorderLightColor);
  addBorderColors(CellBorderStyle, CellBorderColor, CellBorderLightColor);
  if (VRuleWidth > 0) colors->AddUniqueColor(VRuleColor);
  if (HRuleWidth > 0) colors->AddUniqueColor(HRuleColor);
  TRFIntegerList listOverrides;  // counted by the outermost document only
  for (int r = 0; r < RowCount(); ++r)
    for (int c = 0; c < ColCount(); ++c)
      if (TRFTableCellData* cell = Rows->Cell(r, c)) {
        for (TColor color : {cell->Color, cell->BorderColor, cell->BorderLightColor}) colors->AddUniqueColor(color);
        cell->GetEditingDocument()->CollectRTFTables(colors, &listOverrides, false);
      }
}

namespace {

// A colour that was not collected gives IndexOf a negative result and is written as entry 0.
int RTFColorIndex(const TRFColorList* colors, TColor color) { return std::max(colors->IndexOf(color), 0); }

}  // namespace

// Writes the border of the table or of a cell, chosen by the prefix. A raised coloured border has
// the light colour at the left and top, a lowered one at the right and bottom. Widths are
// converted to twips: 2 pixels at 15 twips give 30. Null for the visible sides means all four.
void TRFTableItemInfo::SaveRTFBorders(TStream* stream, TRFColorList* colors, double twipsPerPixel,
                                      TRFTableBorderStyle style, Integer width, TColor color, const char* prefix,
                                      const TRFBooleanRect* visibleBorders, TColor lightColor) {
  if (width <= 0) return;
  const int w = static_cast<int>(std::nearbyint(width * twipsPerPixel));
  const TColor leftTop = style == rftbRaisedColor ? lightColor : color;
  const TColor rightBottom = style == rftbLoweredColor ? lightColor : color;
  auto border = [&](TColor sideColor) {
    if (style == rftbRaised) return Format("\\brdroutset\\brdrw%d", {w});
    if (style == rftbLowered) return Format("\\brdrinset\\brdrw%d", {w});
    return Format("\\brdrs\\brdrw%d\\brdrcf%d", {w, RTFColorIndex(colors, sideColor)});
  };
  const bool all = visibleBorders == nullptr;
  AnsiString text;
  if (all || visibleBorders->Left) text += Format("\\%sbrdrl", {prefix}) + border(leftTop);
  if (all || visibleBorders->Top) text += Format("\\%sbrdrt", {prefix}) + border(leftTop);
  if (all || visibleBorders->Right) text += Format("\\%sbrdrr", {prefix}) + border(rightBottom);
  if (all || visibleBorders->Bottom) text += Format("\\%sbrdrb", {prefix}) + border(rightBottom);
  RFWriteString(stream, text);
}

// Writes a row as its properties, then the definitions of its cells, then their contents. The
// definitions and the contents must list the same cells in the same order, or a reader puts text
// into the wrong columns. A cell covering several rows appears in each, with vertical merge marks.
void TRFTableItemInfo::SaveRTF(TStream* stream, TCustomRFData* document, TRFColorList* colors, int level,
                               double twipsPerPixel) const {
  if (RowCount() == 0) return;
  auto* self = const_cast<TRFTableItemInfo*>(this);
  // The cell edges are taken from the layout, so a table that was not laid out, or has other
  // columns since, is formatted here first.
  if (FormattingInfo->TableWidth == 0 || FormattingInfo->ColWidths.Count() != ColCount())
    self->FormatTable(600, FormattingInfo.get(), nullptr, true, false);
  const bool nested = level > 0;
  // The nesting level as RTF counts it, where a table in the text itself is level 1.
  const int itap = level + 1;
  auto T = [twipsPerPixel](double pixels) { return static_cast<int>(std::nearbyint(pixels * twipsPerPixel)); };
  auto put = [stream](const AnsiString& text) { RFWriteString(stream, text); };
  TParaInfos* paras = document->GetRFStyle()->ParaStyles();
  const TRFAlignment alignment = ParaNo < paras->Count() ? paras->GetItem(ParaNo)->Alignment : rfaLeft;
  const char* align = alignment == rfaRight ? "\\trqr" : alignment == rfaCenter ? "\\trqc" : "";
  const char* nest = nested ? "nest" : "";
  const TRFTableItemFormattingInfo& info = *FormattingInfo;
  for (int r = 0; r < RowCount(); ++r) {
    // The group opened here is closed after the row mark at the end of the loop body.
    put(nested ? "{\\*\\nesttableprops" : "{");
    put(Format("\\trowd%s\\trgaph%d\\trleft%d\\itap%d",
               {align, T(((CellHPadding + CellBorderWidth) * 2 + CellHSpacing) / 2.0), 0, itap}));
    if (r < HeadingRowCount) put("\\trhdr");
    // Just the height asked for by single-row cells; without one the reader finds the height from
    // the content.
    if (const Integer h = Rows->GetRow(r)->GetBestHeight(); h > 0) put(Format("\\trrh%d", {T(h)}));
    put(Format("\\trpaddl%d\\trpaddt%d\\trpaddr%d\\trpaddb%d\\trpaddfl3\\trpaddft3\\trpaddfr3\\trpaddfb3",
               {T(CellHPadding), T(CellVPadding), T(CellHPadding), T(CellVPadding)}));
    put(Format("\\trspdl%d\\trspdr%d\\trspdfl3\\trspdfr3", {T(CellHSpacing / 2.0), T(CellHSpacing / 2.0)}));
    put(Format("\\trspdt%d\\trspdft3", {T((r == 0 ? BorderVSpacing : CellVSpacing) / 2.0)}));
    put(Format("\\trspdb%d\\trspdfb3", {T((r == RowCount() - 1 ? BorderVSpacing : CellVSpacing) / 2.0)}));
    // RTF states percentages in fiftieths of a percent: a width of -50 becomes 2500 with unit 2.
    // Pixel widths go out in twips with unit 3.
    if (BestWidth > 0) put(Format("\\trwWidth%d\\trftsWidth3", {T(BestWidth + 2 * BorderWidth)}));
    else if (BestWidth < 0) put(Format("\\trwWidth%d\\trftsWidth2", {50 * -BestWidth}));
    else put(Options.Contains(rftoRTFAllowAutofit) || TableRTFAlwaysAutofit ? "\\trftsWidth1\\trautofit1"
                                                                             : "\\trftsWidth1");
    if (!PrintOptions.Contains(rftoRowsSplit)) put("\\trkeep\\trkeepfollow");
    if (!nested && r == RowCount() - 1) put("\\lastrow");
    // A keyword of the program's own that carries the width unrounded in its internal form,
    // negative percentages included; other readers skip it.
    put(Format("\\richflowtbw%d", {BestWidth}));
    SaveRTFBorders(stream, colors, twipsPerPixel, BorderStyle, BorderWidth, BorderColor, "tr", VisibleBorders.get(),
                   BorderLightColor);
    AnsiString extra;
    document->SaveRTFExtra(4, self, -1, r, false, extra);
    put(extra);
    for (int c = 0; c < ColCount(); ++c) {
      int mr = 0, mc = 0;
      TRFTableCellData* main = Rows->GetMainCell(r, c, mr, mc);
      // Slots under a cell that starts further left in the row give no definition, as that cell's
      // right edge covers them. Slots below a cell in the same column do, marked as merged.
      if (mc != c) continue;
      TRFTableCellData* own = Rows->Cell(r, c);
      if (!own) put("\\clvmrg");
      else if (main->RowsSpanned > 1) put("\\clvmgf");
      if (own) {
        if (main->BestWidth > 0)
          put(Options.Contains(rftoRTFSaveCellPixelBestWidth)
                  ? Format("\\clwWidth%d\\clftsWidth3", {T(main->BestWidth)}) : AnsiString("\\clwWidth0"));
        else if (main->BestWidth < 0) put(Format("\\clwWidth%d\\clftsWidth2", {50 * -main->BestWidth}));
        else put("\\clftsWidth1");
        put(Format("\\richflowcbw%d\\richflowcbh%d", {main->BestWidth, main->BestHeight}));
      }
      SaveRTFBorders(stream, colors, twipsPerPixel, CellBorderStyle, CellBorderWidth,
                     main->BorderColor != clNone ? main->BorderColor : CellBorderColor, "cl",
                     main->VisibleBorders.get(),
                     main->BorderLightColor != clNone ? main->BorderLightColor : CellBorderLightColor);
      if (const TColor color = GetCellRTFColor(main); color != clNone)
        put(Format("\\clcbpat%d", {RTFColorIndex(colors, color)}));
      const TRFCellVAlign valign = main->GetRealVAlign();
      if (valign == rfcMiddle) put("\\clvertalc");
      if (valign == rfcBottom) put("\\clvertalb");
      extra.clear();
      document->SaveRTFExtra(3, self, c, r, false, extra);
      put(extra);
      // The last column the cell covers. With that column starting at 10, 100 wide and a spacing
      // of 2, the edge lies at 111 pixels, or 1665 at 15 twips.
      const int e = mc + main->ColsSpanned - 1;
      put(Format("\\cellx%d", {static_cast<int>(std::nearbyint(info.ColStarts.Get(e) * twipsPerPixel +
                                                                info.ColWidths.Get(e) * twipsPerPixel +
                                                                CellHSpacing / 2.0 * twipsPerPixel))}));
    }
    put(Format("\\pard\\intbl\\itap%d{", {itap}));
    for (int c = 0; c < ColCount(); ++c) {
      int mr = 0, mc = 0;
      Rows->GetMainCell(r, c, mr, mc);
      // Must skip the same slots as the definitions above, so that the number of cell marks equals
      // the number of \cellx.
      if (mc != c) continue;
      put("{");
      // A slot merged from above gets its cell mark but no text; the text was written in the row
      // the cell starts in.
      if (TRFTableCellData* own = Rows->Cell(r, c)) RFSaveRTFBody(own->GetEditingDocument(), stream, itap);
      put(Format("\\%scell}", {nest}));
    }
    put(Format("}\\pard\\intbl\\itap%d\\%srow}", {itap, nest}));
  }
  RFRTFSkipNextParBreak();
}

void TRFTableItemInfo::FlagUsedStyles(TRFStyleUsage& usage) const {
  TRFFullLineItemInfo::FlagUsedStyles(usage);
  for (int r = 0; r < RowCount(); ++r)
    for (int c = 0; c < Rows->GetRow(r)->Count(); ++c)
      if (TRFTableCellData* cell = Rows->Cell(r, c)) cell->GetEditingDocument()->MarkItemStylesInUse(usage);
}

void TRFTableItemInfo::RemapStyleNumbers(const TRFStyleRenumbering& map) {
  TRFFullLineItemInfo::RemapStyleNumbers(map);
  for (int r = 0; r < RowCount(); ++r)
    for (int c = 0; c < Rows->GetRow(r)->Count(); ++c)
      if (TRFTableCellData* cell = Rows->Cell(r, c)) cell->GetEditingDocument()->UpdateItemStyles(map);
}

// Steps through the cells along the rows, or backwards. A negative state starts at the near end,
// the state returned is the slot number to go on from, and -1 with null ends the walk. Slots under
// spanning cells are left out.
TCustomRFData* TRFTableItemInfo::GetSubDocument(int& state, bool forward) {
  const int cols = ColCount(), total = RowCount() * cols;
  const int step = forward ? 1 : -1;
  for (int k = state < 0 ? (forward ? 0 : total - 1) : state + step; k >= 0 && k < total; k += step)
    if (TRFTableCellData* cell = Rows->Cell(k / cols, k % cols)) {
      state = k;
      return cell->GetEditingDocument();
    }
  state = -1;
  return nullptr;
}

// ---- the component stream ---------------------------------------------------------------------------------

std::vector<int> TRFTableItemInfo::SavedRows() const {
  // The rows a save writes: the repeated heading rows, then the chosen ones. One heading row and
  // three rows from 5 on give 0, 5, 6, 7. WriteCells and the row properties use this same list, so
  // their entries match.
  const TRFTableStreamSaveInfo part = SavedPart();
  std::vector<int> rows;
  for (int r = 0; r < part.HeadingRows; ++r) rows.push_back(r);
  for (int r = part.StartRow; r < part.StartRow + part.RowCount; ++r) rows.push_back(r);
  return rows;
}

bool TRFTableItemInfo::RowVAlignStored() const {
  for (int r : SavedRows())
    if (Rows->GetRow(r)->VAlign != rfcTop) return true;
  return false;
}

bool TRFTableItemInfo::RowPageBreakBeforeStored() const {
  for (int r : SavedRows())
    if (Rows->GetRow(r)->PageBreakBefore) return true;
  return false;
}

// Writes the grid as row and column counts followed by a list with the spans and the component of
// each cell. Saving a part cuts the spans to the rectangle written, so that the stored piece is a
// complete grid of its own.
void TRFTableItemInfo::WriteCells(TWriter* writer) {
  ++BusyCount;
  // While the count is above 0 the mouse handlers leave the table alone; it is lowered also when
  // writing throws.
  struct TBusy {
    int& count;
    ~TBusy() { --count; }
  } busy{BusyCount};
  const TRFTableStreamSaveInfo part = SavedPart();
  writer->WriteInteger(part.HeadingRows + part.RowCount);
  if (part.HeadingRows + part.RowCount <= 0) return;
  writer->WriteInteger(part.ColCount);
  writer->WriteListBegin();
  TD td;
  const int endCol = part.StartCol + part.ColCount;
  for (int r : SavedRows()) {
    // The heading rows written in front are a rectangle of their own.
    const bool heading = r < part.HeadingRows;
    const int top = heading ? 0 : part.StartRow, endRow = heading ? part.HeadingRows : part.StartRow + part.RowCount;
    for (int c = part.StartCol; c < endCol; ++c) {
      // A cell goes at the first slot of the rectangle it covers, its spans cut to the rectangle.
      int mr = r, mc = c;
      TRFTableCellData* cell = Rows->Cell(r, c);
      if (!cell && SaveInfo) cell = Rows->GetMainCell(r, c, mr, mc);
      // A cell over rows 3 to 6, in a part that starts at row 5, is written at its slot in row 5
      // with the two rows that are left of it. At other slots it covers nothing is written, and
      // ReadCells expects nothing there.
      if (!cell || r != std::max(mr, top) || c != std::max(mc, part.StartCol)) continue;
      writer->WriteInteger(std::min(cell->ColsSpanned + mc - c, endCol - c));
      writer->WriteInteger(std::min(cell->RowsSpanned + mr - r, endRow - r));
      if (part.Part) SetPrintedCell(r, mr, mc);
      // For a saved selection, cells inside the rectangle but not selected are written without
      // content. The flag belongs to the cell, so it is taken back after writing and in the
      // exception path.
      cell->SkipData = part.SelectionOnly && !IsCellSelected(mr, mc);
      td.C = cell;
      try {
        writer->WriteComponent(&td);
      } catch (...) {
        cell->SkipData = false;
        throw;
      }
      cell->SkipData = false;
    }
  }
  writer->WriteListEnd();
}

// Rebuilds the grid: a full one is made first, and merging by the stored spans empties the covered
// slots, so the loop expects an entry just for the slots that still have a cell. That matches what
// WriteCells put out.
void TRFTableItemInfo::ReadCells(TReader* reader) {
  FormattingInfo->Clear();
  const Integer rowCount = reader->ReadInteger();
  if (rowCount == 0) {
    Rows->Clear();
    return;
  }
  const Integer colCount = reader->ReadInteger();
  // Every row and every column has a cell starting in it, and every cell needs an entry of the list, which
  // the stream must have room for.
  const Int64 room = reader->Stream()->Size();
  // The counts come from the file and would decide how many objects are made, so they are held
  // against the stream's size before Reset. The product is formed in 64 bits to keep two large
  // counts from overflowing.
  if (rowCount < 0 || colCount < 0 || rowCount > room / MinCellEntrySize || colCount > room / MinCellEntrySize ||
      Int64{rowCount} * colCount > 16 * room)
    throw EReadError(SWrongEndOfCells);
  Rows->Reset(rowCount, colCount);
  reader->ReadListBegin();
  TD td;
  for (int r = 0; r < rowCount; ++r)
    for (int c = 0; c < colCount; ++c) {
      if (!Rows->Cell(r, c)) continue;
      if (reader->EndOfList()) throw EReadError(SWrongEndOfCells);
      const Integer colsSpanned = reader->ReadInteger();
      const Integer rowsSpanned = reader->ReadInteger();
      // Empty rows and columns are allowed because a stored grid may have them. The width the
      // merge works out does not matter, the cell's own properties are read right after it.
      Rows->MergeCells(r, c, colsSpanned, rowsSpanned, true, true);
      Byte flags = 0;
      Integer childPos = 0;
      // The component is read by hand, prefix, class name, name and properties, so one TD object
      // serves for all cells with the current cell set in it.
      reader->ReadPrefix(flags, childPos);
      const AnsiString className = reader->ReadStr();
      if (!SameText(className, "TD")) throw EClassNotFound(Format(SClassNotFound, {className}));
      reader->ReadStr();
      td.C = Rows->Cell(r, c);
      reader->ReadProperties(&td);
      reader->ReadListEnd();
    }
  // Entries left over mean that spans and counts do not fit together, which is as wrong as too
  // few.
  if (!reader->EndOfList()) throw EReadError(SWrongEndOfCells);
  reader->ReadListEnd();
}

void TRFTableSW::Publish(TPublisher<TRFTableSW>& p) { p.Object("T", &TRFTableSW::T); }

void TRFTableSW::DefineProperties(TFiler* filer) {
  TComponent::DefineProperties(filer);
  // The grid is defined before the row properties: those are applied to rows that must exist when
  // they are read.
  filer->DefineProperty(
      "C", [this](TReader* reader) { T->ReadCells(reader); }, [this](TWriter* writer) { T->WriteCells(writer); },
      true);
  filer->DefineProperty(
      "RowVAlign",
      [this](TReader* reader) {
        reader->ReadListBegin();
        // Reads to the end of the list even when it is longer than the grid; surplus values are
        // read and dropped so the stream stays in step.
        for (int r = 0; !reader->EndOfList(); ++r) {
          const Integer value = reader->ReadInteger();
          // Tested before the cast, so that no number outside the enumeration reaches a row.
          if (value < rfcTop || value > rfcVDefault) throw EReadError(SReadError);
          if (r < T->RowCount()) T->Rows->GetRow(r)->VAlign = static_cast<TRFCellVAlign>(value);
        }
        reader->ReadListEnd();
      },
      [this](TWriter* writer) {
        writer->WriteListBegin();
        for (int r : T->SavedRows()) writer->WriteInteger(T->Rows->GetRow(r)->VAlign);
        writer->WriteListEnd();
      },
      T->RowVAlignStored());
  filer->DefineProperty(
      "RowPageBreakBefore",
      [this](TReader* reader) {
        reader->ReadListBegin();
        for (int r = 0; !reader->EndOfList(); ++r) {
          const bool value = reader->ReadBoolean();
          if (r < T->RowCount()) T->Rows->GetRow(r)->PageBreakBefore = value;
        }
        reader->ReadListEnd();
      },
      [this](TWriter* writer) {
        writer->WriteListBegin();
        for (int r : T->SavedRows()) writer->WriteBoolean(T->Rows->GetRow(r)->PageBreakBefore);
        writer->WriteListEnd();
      },
      T->RowPageBreakBeforeStored());
}

void TD::Publish(TPublisher<TD>& p) { p.Object("C", &TD::C); }

// ---- undo records -----------------------------------------------------------------------------------------

TRFTableItemInfo* TRFUndoTableInfo::Table(TRFEditRFData* data) const {
  // The number was valid when the record was made. Records are undone in reverse order, so the
  // document is back in that state when it is used; if the item is no table the undo stops with an
  // exception.
  auto* table = ItemNo >= 0 && ItemNo < data->ItemCount() ? dynamic_cast<TRFTableItemInfo*>(data->GetItem(ItemNo))
                                                           : nullptr;
  if (!table) throw EInvalidCast(SInvalidCast);
  return table;
}

// Makes a record of the same class for the other direction. The flipped RedoSide lets one Undo
// method serve both: it takes the change back when the flag is unset and makes it again when set.
template <class T>
T* TRFUndoTableInfo::Opposite(TRFEditRFData* data, bool changesSize, bool changesWidth) const {
  auto* info = static_cast<T*>(AddTableUndoInfoOfClass(data, ClassType(), ItemNo, changesSize, changesWidth));
  if (info) info->RedoSide = !RedoSide;
  return info;
}

// Follows the pattern of the value records: the present value goes into the opposite record first,
// then the old one is put back. The other way round, redo would restore what is already there.
void TRFUndoModifyCellIntProperty::Undo(TRFEditRFData* data) {
  TRFTableItemInfo* table = Table(data);
  TRFTableCellData* cell = table->Rows->Cell(Row, Col);
  Target = cell;
  if (auto* info = Opposite<TRFUndoModifyCellIntProperty>(data, ChangesSize, ChangesWidth)) {
    info->Row = Row;
    info->Col = Col;
    info->PropName = PropName;
    info->OldValue = GetPropValue(cell, PropName, false);
  }
  SetPropValue(cell, PropName, OldValue);
  table->RequestWidthRecalc();
}

void TRFUndoModifyCellIntProperties::Undo(TRFEditRFData* data) {
  TRFTableItemInfo* table = Table(data);
  TRFTableCellData* cell = table->Rows->Cell(Row, Col);
  Target = cell;
  if (auto* info = Opposite<TRFUndoModifyCellIntProperties>(data, ChangesSize, ChangesWidth)) {
    info->Row = Row;
    info->Col = Col;
    for (const auto& [name, value] : OldValues)
      info->OldValues.emplace_back(name, GetPropValue(cell, name, false).AsInteger());
  }
  for (const auto& [name, value] : OldValues) SetPropValue(cell, name, Variant(value));
  table->RequestWidthRecalc();
}

void TRFUndoModifyVisibleBorders::Undo(TRFEditRFData* data) {
  TRFTableItemInfo* table = Table(data);
  // A negative row or column stands for the table's own frame.
  TRFTableCellData* cell = Row < 0 || Col < 0 ? nullptr : table->Rows->Cell(Row, Col);
  Target = cell;
  TRFBooleanRect* borders = cell ? cell->VisibleBorders.get() : table->VisibleBorders.get();
  if (auto* info = Opposite<TRFUndoModifyVisibleBorders>(data, false, false)) {
    info->Row = Row;
    info->Col = Col;
    info->Left = borders->Left;
    info->Right = borders->Right;
    info->Top = borders->Top;
    info->Bottom = borders->Bottom;
  }
  borders->SetValues(Left, Top, Right, Bottom);
  table->RequestWidthRecalc();
}

void TRFUndoModifyBackgroundImage::Undo(TRFEditRFData* data) {
  TRFTableItemInfo* table = Table(data);
  TRFItemBackgroundHolder* holder = table;
  if (Row >= 0 && Col >= 0) holder = table->Rows->Cell(Row, Col);
  auto* info = Opposite<TRFUndoModifyBackgroundImage>(data, false, false);
  // The picture itself changes hands: Image is emptied as it is passed on, so the record's end
  // does not free it, and the one taken out goes to the opposite record or, without one, is
  // deleted.
  TGraphic* old = holder->ExchangeImage(std::exchange(Image, nullptr));
  if (info) {
    info->Row = Row;
    info->Col = Col;
    info->Image = old;
  } else {
    delete old;
  }
  table->RequestWidthRecalc();
}

// Works for cells that are empty at this point. The content is not kept, just the style numbers
// change places.
void TRFUndoChangeEmptyCellStyles::Undo(TRFEditRFData* data) {
  TRFTableItemInfo* table = Table(data);
  TRFTableCellData* cell = table->Rows->Cell(Row, Col);
  if (auto* info = Opposite<TRFUndoChangeEmptyCellStyles>(data, ChangesSize, ChangesWidth)) {
    info->Row = Row;
    info->Col = Col;
    info->StyleNo = cell->ItemCount() ? cell->GetItem(0)->StyleNo : 0;
    info->ParaNo = cell->FirstParaNo();
  }
  cell->ResetContent(StyleNo, ParaNo);
  table->RequestWidthRecalc();
}

// Rows can be deleted and made anew instead of being kept: the records that followed the insertion
// are undone by now, so the rows hold fresh cells.
void TRFUndoInsertTableRows::Undo(TRFEditRFData* data) {
  TRFTableItemInfo* table = Table(data);
  if (auto* info = Opposite<TRFUndoInsertTableRows>(data, ChangesSize, ChangesWidth)) {
    info->Row = Row;
    info->Count = Count;
  }
  const int colCount = table->ColCount();
  // Stays at the same index in both directions, since rows close up after a deletion and move down
  // after an insertion.
  for (int i = 0; i < Count; ++i) {
    if (RedoSide) table->Rows->InsertNewRow(Row, colCount);
    else table->Rows->Delete(Row);
  }
  table->RequestWidthRecalc();
}

void TRFUndoInsertTableCell::Undo(TRFEditRFData* data) {
  TRFTableItemInfo* table = Table(data);
  if (auto* info = Opposite<TRFUndoInsertTableCell>(data, ChangesSize, ChangesWidth)) {
    info->Row = Row;
    info->Col = Col;
  }
  // Redoing inserts a plain cell; look, styles and span come back with the records that follow.
  if (RedoSide) table->Rows->GetRow(Row)->InsertNewCell(Col);
  else table->Rows->GetRow(Row)->Delete(Col);
  table->RequestWidthRecalc();
}

void TRFUndoSpreadOverEmptyCells::Undo(TRFEditRFData* data) {
  TRFTableItemInfo* table = Table(data);
  if (auto* info = Opposite<TRFUndoSpreadOverEmptyCells>(data, ChangesSize, ChangesWidth)) {
    info->Row = Row;
    info->Col = Col;
    info->ColsSpanned = ColsSpanned;
  }
  // Spreading frees the neighbours and undoing creates empty ones, which loses nothing because
  // they were new when the record was made.
  if (RedoSide) table->Rows->SpreadCell(Row, Col, ColsSpanned);
  else table->Rows->UnspreadCell(Row, Col, ColsSpanned);
  table->RequestWidthRecalc();
}

void TRFUndoSpan::Undo(TRFEditRFData* data) {
  TRFTableItemInfo* table = Table(data);
  TRFTableCellData* cell = table->Rows->Cell(Row, Col);
  Integer& span = SpansColumns ? cell->ColsSpanned : cell->RowsSpanned;
  if (auto* info = Opposite<TRFUndoSpan>(data, true, SpansColumns)) {
    info->SpansColumns = SpansColumns;
    info->Row = Row;
    info->Col = Col;
    info->OldSpanValue = span;
  }
  // Changes the number alone. The slots under the cell are put right by the records next to this
  // one in the group.
  span = OldSpanValue;
  table->RequestWidthRecalc();
}

void TRFUndoFreeEmptyCell::Undo(TRFEditRFData* data) {
  TRFTableItemInfo* table = Table(data);
  if (auto* info = Opposite<TRFUndoFreeEmptyCell>(data, ChangesSize, ChangesWidth)) {
    info->Row = Row;
    info->Col = Col;
    info->ColCount = ColCount;
    info->RowCount = RowCount;
  }
  // Undoing gives the slots plain cells again, so that the rows are full when the record of their
  // insertion deletes them.
  if (RedoSide) table->Rows->FreeCells(Row, Col, ColCount, RowCount);
  else table->Rows->CreateCells(Row, Col, ColCount, RowCount);
  table->RequestWidthRecalc();
}

void TRFUndoInsertEmptyCell::Undo(TRFEditRFData* data) {
  TRFTableItemInfo* table = Table(data);
  if (auto* info = Opposite<TRFUndoInsertEmptyCell>(data, ChangesSize, ChangesWidth)) {
    info->Row = Row;
    info->Col = Col;
    info->ColCount = ColCount;
    info->RowCount = RowCount;
  }
  if (RedoSide) table->Rows->InsertNilSlots(Row, Col, ColCount, RowCount);
  else table->Rows->DeleteSlots(Row, Col, ColCount, RowCount);
  table->RequestWidthRecalc();
}

void TRFUndoCellSpitHorz::Undo(TRFEditRFData* data) {
  TRFTableItemInfo* table = Table(data);
  if (auto* info = Opposite<TRFUndoCellSpitHorz>(data, true, false)) {
    info->HeightReduction = HeightReduction;
    info->Row = Row;
    info->Col = Col;
    info->NewRow = NewRow;
    info->PrevBestHeight = PrevBestHeight;
  }
  // Redoing splits with the same reduction flag as before; undoing joins the parts and needs the
  // old height, which cannot be computed back from the rounded shares.
  if (RedoSide) table->Rows->SplitCellHorz(Row, Col, NewRow, HeightReduction);
  else table->Rows->JoinCellHorz(Row, Col, NewRow, PrevBestHeight);
  table->RequestWidthRecalc();
}

void TRFUndoCellSpitVert::Undo(TRFEditRFData* data) {
  TRFTableItemInfo* table = Table(data);
  if (auto* info = Opposite<TRFUndoCellSpitVert>(data, true, true)) {
    info->WidthReduction = WidthReduction;
    info->Row = Row;
    info->Col = Col;
    info->NewCol = NewCol;
    info->PrevBestWidth = PrevBestWidth;
  }
  if (RedoSide) table->Rows->SplitCellVert(Row, Col, NewCol, WidthReduction);
  else table->Rows->JoinCellVert(Row, Col, NewCol, PrevBestWidth);
  table->RequestWidthRecalc();
}

// The cells report their items to this record's document as they go.
TRFUndoDeleteRows::~TRFUndoDeleteRows() {
  // Rows still in the list belong to the record. After an undo the list is empty and nothing is
  // freed here.
  for (int i = 0; i < Rows.Count(); ++i) delete static_cast<TRFTableRow*>(Rows.Get(i));
}

void TRFUndoDeleteRows::Undo(TRFEditRFData* data) {
  TRFTableItemInfo* table = Table(data);
  auto* info = Opposite<TRFUndoDeleteRows>(data, ChangesSize, ChangesWidth);
  if (info) {
    info->Row = Row;
    info->Count = Count;
  }
  // The opposite record becomes the keeper of the rows removed again, so these objects travel
  // between grid and records and are not copied.
  if (RedoSide) table->Rows->RemoveRows(Row, Count, info ? &info->Rows : nullptr, info);
  else table->Rows->RestoreRows(Row, &Rows);
  table->RequestWidthRecalc();
}

TCustomRFUndoWithCells::~TCustomRFUndoWithCells() {
  // Frees the cells the record still keeps. Null entries, which stand for slots under spanning
  // cells, are harmless to delete.
  for (int i = 0; i < Cells.Count(); ++i) delete static_cast<TRFTableCellData*>(Cells.Get(i));
}

void TRFUndoDeleteCols::Undo(TRFEditRFData* data) {
  TRFTableItemInfo* table = Table(data);
  auto* info = Opposite<TRFUndoDeleteCols>(data, ChangesSize, ChangesWidth);
  if (info) {
    info->Col = Col;
    info->Count = Count;
  }
  if (RedoSide) table->Rows->RemoveCols(Col, Count, info ? &info->Cells : nullptr, info);
  else table->Rows->RestoreCols(Col, Count, &Cells);
  table->RequestWidthRecalc();
}

void TRFUndoCellsClear::Undo(TRFEditRFData* data) {
  TRFTableItemInfo* table = Table(data);
  auto* info = Opposite<TRFUndoCellsClear>(data, ChangesSize, ChangesWidth);
  if (info) {
    info->Rows.Assign(Rows);
    info->Cols.Assign(Cols);
  }
  if (RedoSide) table->Rows->ClearCells(info ? &info->Cells : nullptr, Rows, Cols, info);
  else table->Rows->RestoreClearedCells(&Cells, Rows, Cols);
  table->RequestWidthRecalc();
}

TRFUndoMerge::~TRFUndoMerge() {
  // After an undo the entries have been cleared, so just the cells still kept by the record are
  // freed here.
  for (int i = 0; i < MergedItems.Count(); ++i) delete static_cast<TRFUndoMergeItem*>(MergedItems.Get(i))->Cell;
}

void TRFUndoMerge::Undo(TRFEditRFData* data) {
  TRFTableItemInfo* table = Table(data);
  auto* info = Opposite<TRFUndoMerge>(data, ChangesSize, ChangesWidth);
  if (info) {
    info->Row = Row;
    info->Col = Col;
    info->OldColsSpanned = OldColsSpanned;
    info->OldRowsSpanned = OldRowsSpanned;
    info->NewColsSpanned = NewColsSpanned;
    info->NewRowsSpanned = NewRowsSpanned;
    info->PrevBestWidth = PrevBestWidth;
  }
  // Redoing repeats the merge with the recorded spans and works the width out again; undoing needs
  // the item counts stored in MergedItems.
  if (RedoSide) table->Rows->DoMerge(Row, Col, NewColsSpanned, NewRowsSpanned, true, info);
  else table->Rows->UndoMerge(Row, Col, PrevBestWidth, &MergedItems, OldRowsSpanned, OldColsSpanned);
  table->RequestWidthRecalc();
}

// ---- styles of cells ---------------------------------------------------------------------------------------

namespace {

// The cell's items go into the editor's document, formatted and selected whole; and back.
void LoadCellIntoEditor(TCustomRichFlowEdit* editor, TRFTableCellData* cell) {
  editor->RFData()->Clear();
  // The items are moved, not copied. Until MoveEditorItemsToCell runs the cell is empty, so the
  // two calls have to stay paired.
  editor->RFData()->AppendFrom(cell, true);
  editor->Format();
  editor->SelectAll();
}

void MoveEditorItemsToCell(TCustomRichFlowEdit* editor, TRFTableCellData* cell) {
  editor->RFData()->Deselect(false);
  cell->Clear();
  cell->AppendFrom(editor->RFData(), true);
  editor->RFData()->Clear();
}

// Moves the first count groups of one list to the end of another.
void MoveUndoGroups(TRFUndoList* from, TRFUndoList* to, int count) {
  // Takes the first group each time and adds it at the end, which keeps the order. The group is
  // unlinked without being freed and bound to its new list.
  for (int i = 0; i < count && from->Count(); ++i) {
    auto* group = from->GetGroup(0);
    from->DeleteWithoutFree(0);
    group->BindTo(to);
    to->Add(group);
  }
}

// The mode numbers follow a rule ApplyStyleToCells relies on: even ones work on paragraphs, odd
// ones on text styles. An unknown mode does nothing.
void RunStyleOperation(TCustomRichFlowEdit* editor, Integer param, int mode) {
  switch (mode) {
    case 0: editor->ApplyParaStyle(param); break;
    case 1: editor->ApplyTextStyle(param); break;
    case 2: editor->ApplyParaStyleConversion(param); break;
    case 3: editor->ApplyStyleConversion(param); break;
    case 4: editor->ApplyParaStyleTemplate(param); break;
    case 5: editor->ApplyTextStyleTemplate(param, false); break;
    default: break;
  }
}

}  // namespace

// An editor that is not shown and runs the usual editing commands on a cell's items. It takes
// style, options and direction from the root editor, so the commands act as they would there.
// Without a root editor a plain one is returned. The caller owns it.
TCustomRichFlowEdit* TRFTableItemInfo::CreateTemporalEditor() {
  TRFEditRFData* data = EditData();
  TCustomRichFlowEdit* root = data && data->Editor() ? data->Editor()->RootEditor() : nullptr;
  if (!root) return new TRichFlowEdit(nullptr);
  auto* editor = new TRFTableTemporalEditor(root);
  editor->Options = root->Options;
  editor->EditorOptions = root->EditorOptions;
  editor->SetStyle(root->Style());
  editor->SetBiDiMode(root->BiDiMode());
  // An undo limit of 0 stays 0 and another becomes -1, as the groups gathered here are parts of
  // one outer record and not steps of their own.
  editor->SetUndoLimit(root->UndoLimit() != 0 ? -1 : 0);
  editor->SetBounds(0, 0, std::max(root->Width(), 100), std::max(root->Height(), 100));
  return editor;
}

// Runs a style command on one cell after another in a hidden editor and gathers the editor's undo
// groups into a single record. With selectedOnly it is a complete user action with permission,
// undo group, reformatting and notification; without it the caller sees to these.
bool TRFTableItemInfo::ApplyStyleToCells(Integer param, bool selectedOnly, int mode) {
  if (!Options.Contains(rftoEditing)) return false;
  TRFEditRFData* data = EditData();
  TCustomRichFlowEdit* root = data && data->Editor() ? data->Editor()->RootEditor() : nullptr;
  if (!root || !root->Style()) return false;
  if (selectedOnly && !NormalizeSelection()) return false;
  std::optional<TRFChangeScope> allowed;
  if (selectedOnly && !allowed.emplace(root, true)) return false;
  const int itemNo = GetOwnItemNo();
  Integer minWidth = 0;
  // The minimum width before the change, which ReformatItem needs afterwards to judge whether more
  // than the table has to be formatted.
  if (selectedOnly) data->GetItemMinWidth(itemNo, minWidth);
  std::optional<TChange> change;
  if (selectedOnly) change.emplace(this);
  TOwned<TCustomRichFlowEdit> editor(CreateTemporalEditor());
  auto* record = AddTableUndoInfo<TRFUndoMultiCellsModify>(data, GetUndoItemNo(), true, true);
  if (mode == 2) editor->OnParaStyleConversion = root->OnParaStyleConversion;
  if (mode == 3) editor->OnStyleConversion = root->OnStyleConversion;
  for (int r = 0; r < RowCount(); ++r)
    for (int c = 0; c < ColCount(); ++c) {
      TRFTableCellData* cell = Rows->Cell(r, c);
      if (!cell || (selectedOnly && !IsCellSelected(r, c))) continue;
      bool allow = true;
      if (OnCellEditing) OnCellEditing(this, r, c, true, allow);
      if (!allow) continue;
      LoadCellIntoEditor(editor.get(), cell);
      // Loading the items must not count as a change; what the list holds after the command is the
      // command's own work.
      editor->ClearUndo();
      RunStyleOperation(editor.get(), param, mode);
      TRFUndoList* groups = editor->EditData()->UndoList.get();
      if (groups->Count()) {
        if (record) {
          record->Rows.Add(r);
          record->Cols.Add(c);
          // The groups of the cells lie one after another in InnerList. This count tells how many
          // belong to the cell, and Undo cuts the list apart by it.
          record->GroupCounts.Add(groups->Count());
          MoveUndoGroups(groups, record->InnerList, groups->Count());
        }
        RequestWidthRecalc();
      }
      // Also when the command changed nothing, since the items have to return to their cell in any
      // case.
      MoveEditorItemsToCell(editor.get(), cell);
    }
  editor.reset();
  if (mode % 2 == 1) RestartSpelling();
  if (selectedOnly) {
    // Reformatted while the change is still open, then the undo group is closed and the owner is
    // told.
    if (StateFlags.Contains(rftsNeedsWidthRecalc)) data->ReformatItem(itemNo, minWidth);
    change.reset();
    data->Changed();
  }
  return true;
}

void TRFUndoMultiCellsModify::Undo(TRFEditRFData* data) {
  TRFTableItemInfo* table = Table(data);
  auto* opposite = Opposite<TRFUndoMultiCellsModify>(data, ChangesSize, ChangesWidth);
  TOwned<TCustomRichFlowEdit> editor(table->CreateTemporalEditor());
  // Takes the cells from the front of the three lists, with the groups that belong to them, and
  // uses the record up on the way. For each cell the groups go into the hidden editor, are undone
  // there, and what the editor then offers for redo goes to the opposite record.
  while (InnerList->Count() && Rows.Count()) {
    const int row = Rows.Get(0), col = Cols.Get(0);
    TRFTableCellData* cell = table->Rows->Cell(row, col);
    LoadCellIntoEditor(editor.get(), cell);
    editor->ClearUndo();
    MoveUndoGroups(InnerList, editor->EditData()->UndoList.get(), GroupCounts.Get(0));
    editor->Undo();
    TRFUndoList* redo = editor->EditData()->RedoList.get();
    if (opposite) {
      opposite->Rows.Add(row);
      opposite->Cols.Add(col);
      opposite->GroupCounts.Add(redo->Count());
      MoveUndoGroups(redo, opposite->InnerList, redo->Count());
    }
    MoveEditorItemsToCell(editor.get(), cell);
    Rows.Delete(0);
    Cols.Delete(0);
    GroupCounts.Delete(0);
  }
  table->RequestWidthRecalc();
}

// ---- the selected cells as a selection ----------------------------------------------------------------------

void TRFTableItemInfo::SaveRFFWith(TRFTableStreamSaveInfo& part, TStream* stream, TCustomRFData* document,
                                   int paraNo, bool forceSameAsPrev) const {
  auto* self = const_cast<TRFTableItemInfo*>(this);
  // SaveInfo points to the caller's object for the time of the call. The earlier value is put back
  // also when saving throws, so no pointer to a finished call remains.
  TRFTableStreamSaveInfo* previous = std::exchange(self->SaveInfo, &part);
  try {
    SaveRFF(stream, document, 0, paraNo, forceSameAsPrev);
  } catch (...) {
    self->SaveInfo = previous;
    throw;
  }
  self->SaveInfo = previous;
}

// Writes the rectangle around the selection as a table of its own. Nothing is written when no
// cells are selected.
void TRFTableItemInfo::SaveRFFSelection(TStream* stream, TCustomRFData* document) const {
  TRFTableStreamSaveInfo part;
  part.SelectionOnly = true;
  if (!const_cast<TRFTableItemInfo*>(this)->GetSelectionBounds(false, part.StartRow, part.StartCol, part.ColCount,
                                                                part.RowCount))
    return;
  SaveRFFWith(part, stream, document, ParaNo, false);
}

void TRFTableItemInfo::SaveTextSelection(TStream* stream, TCustomRFData* document, bool unicode) const {
  auto* self = const_cast<TRFTableItemInfo*>(this);
  if (!self->NormalizeSelection()) return;
  const unsigned codePage = document ? document->GetDefaultCodePage() : 1252;
  const AnsiString rowSeparator = RFTextToItemText(TextRowSeparator, unicode, codePage);
  const AnsiString colSeparator = RFTextToItemText(TextColSeparator, unicode, codePage);
  AnsiString text;
  for (int r = 0; r < RowCount(); ++r) {
    bool written = false;
    for (int c = 0; c < ColCount(); ++c) {
      TRFTableCellData* cell = Rows->Cell(r, c);
      if (!cell || !self->IsCellSelected(r, c)) continue;
      // The separator goes between selected cells of a row, so slots under spanning cells add
      // none, unlike AsText. Rows without a selected cell leave no line.
      if (written) text += colSeparator;
      text += CellText(cell, unicode, 80);
      written = true;
    }
    if (written) text += rowSeparator;
  }
  stream->WriteBuffer(text.data(), static_cast<Integer>(text.size()));
}

// ---- layout: column widths --------------------------------------------------------------------------------

namespace {

enum TColumnKind { ckFree, ckFixed, ckPercent };

// Sets the table's printing resolution for a call and gives the previous one back.
class TPrintResScope {
 public:
  TPrintResScope(TRFTableItemInfo* table, const TRFScreenDeviceRes* res) : table_(table), saved_(table->PrintRes) {
    table->PrintRes = res;
  }
  ~TPrintResScope() { table_->PrintRes = saved_; }
  TPrintResScope(const TPrintResScope&) = delete;
  TPrintResScope& operator=(const TPrintResScope&) = delete;

 private:
  TRFTableItemInfo* table_;
  const TRFScreenDeviceRes* saved_;
};

Integer RoundHalfEven(double value) { return static_cast<Integer>(std::nearbyint(value)); }

}  // namespace

// The state of one sizing of the columns.
struct TRFTableItemInfo::TColumnRun {
  // Content widths of the columns, without paddings, growing from the minimums to the final
  // values.
  std::vector<Integer> Widths;
  std::vector<int> Kinds;
  // Spare is the width still to be given out, MinSum the sum of the minimum widths. Pad is the
  // padding of one column, and Gap what lies between the contents of two neighbouring columns, so
  // that a spanning cell can count the gaps it covers as its own room.
  Integer Spare = 0, MinSum = 0, ColumnArea = 0, ContentArea = 0, Pad = 0, Gap = 0;
  bool AllFixed = false, SpannedDone = false;
  bool Any(int kind) const { return std::find(Kinds.begin(), Kinds.end(), kind) != Kinds.end(); }
};

// What the table needs besides column contents and paddings. Three columns with a spacing of 2, a
// border of 1, a border spacing of 2 and cell borders of 1 give 4 + 6 + 6 = 16.
Integer TRFTableItemInfo::GetHorzOverhead() const {
  const Integer cols = ColCount();
  return ScaleX((cols - 1) * CellHSpacing + 2 * (BorderWidth + BorderHSpacing) + cols * 2 * CellBorderWidth);
}

// Widens the columns under a spanning cell until its need fits. With distribute the extra width is
// taken from Spare and given in proportion to the present widths; without it the columns are
// minimums being raised, and the narrow ones are brought up first.
void TRFTableItemInfo::WidenSpannedColumns(TColumnRun& run, int row, int col, Integer need, bool distribute,
                                           int maxKind, int depth) const {
  if (need == 0 || (!distribute && need < 0)) return;
  const TRFTableCellData* cell = Rows->Cell(row, col);
  const int last = col + cell->ColsSpanned - 1;
  Integer span = -ScaleX(CellHSpacing + 2 * CellBorderWidth);
  // The inner width the columns give the cell now, gaps included. Contents of 40 and 30 with a gap
  // of 6, less a spacing and two borders of together 4, make 78. A need of 100 plus a padding of 2
  // is then short by 24.
  for (int c = col; c <= last; ++c) span += run.Widths[c] + run.Gap;
  std::vector<int> eligible;
  auto collect = [&](auto accept) {
    for (int c = col; c <= last; ++c)
      if (accept(run.Kinds[c])) eligible.push_back(c);
  };
  if (!distribute) collect([](int) { return true; });
  else {
    // Free columns grow first. If there are none, fixed ones do, and percent columns give way just
    // when the cell asking is allowed to stretch them.
    collect([](int kind) { return kind == ckFree; });
    if (eligible.empty()) collect([](int kind) { return kind != ckPercent; });
    if (eligible.empty() && maxKind == ckPercent) collect([](int) { return true; });
  }
  if (eligible.empty() || span >= need + run.Pad) return;
  Integer deficit = need + run.Pad - span;
  // Here the width comes out of the spare width, so a cell cannot get more than is left. A table
  // with fixed columns has no such limit and grows instead.
  if (distribute && !run.AllFixed) {
    deficit = std::min(deficit, run.Spare);
    run.Spare -= deficit;
    for (int c : eligible)
      if (run.Widths[c] + run.Pad == 0) --run.Spare;
  }
  auto setWidth = [&](int c, Integer width) {
    if (!distribute && width > run.Widths[c]) run.MinSum += width - run.Widths[c];
    run.Widths[c] = width;
  };
  // Shares in proportion while target and sum shrink along the way, so rounding leaves nothing
  // over. Columns of 30 and 60 short by 30 have a target of 120: the first gets 40, the second all
  // of the remaining 80. The levelling below also ends here when it has gone round too often.
  if (distribute || depth > 30) {
    Integer sum = 0;
    for (int c : eligible) sum += std::max<Integer>(run.Widths[c] + run.Pad, 1);
    Integer target = sum + deficit;
    for (int c : eligible) {
      const Integer old = run.Widths[c] + run.Pad;
      const Integer t = MulDiv(std::max<Integer>(old, 1), target, sum);
      setWidth(c, t - run.Pad);
      target -= t;
      sum -= old;
    }
    return;
  }
  // Levels the narrow columns. For 10, 50 and 30 short by 30 the average is 40; 50 is above it and
  // drops out, and the other two share the remaining 70 with 35 each.
  Integer target = deficit;
  for (int c : eligible) target += run.Widths[c] + run.Pad;
  auto n = static_cast<Integer>(eligible.size());
  for (std::size_t i = 0; i < eligible.size() && n > 0 && target > 0; ++i)
    if (const Integer w = run.Widths[eligible[i]] + run.Pad; w >= RoundHalfEven(double(target) / n)) {
      target -= w;
      --n;
    }
  for (std::size_t i = 0; i < eligible.size() && n > 0 && target > 0; ++i) {
    const Integer a = RoundHalfEven(double(target) / n);
    if (run.Widths[eligible[i]] + run.Pad >= a) continue;
    setWidth(eligible[i], a - run.Pad);
    target -= a;
    --n;
  }
  // Repeated because rounding, or a column that dropped out late, can leave a little missing; it
  // ends when the need is met or at the depth limit above.
  WidenSpannedColumns(run, row, col, need, distribute, maxKind, depth + 1);
}

Integer TRFTableItemInfo::GetMinWidth(const TRFScreenDeviceRes* res, TCanvas* canvas, TCustomRFData*) const {
  return const_cast<TRFTableItemInfo*>(this)->CalcMinWidth(res, canvas, true);
}

// The least width the table can have: column minimums, raised for spanning cells, plus paddings
// and overhead. With useBestWidths the asked pixel widths count as minimums too, those of the
// cells just as long as the table has no width of its own.
Integer TRFTableItemInfo::CalcMinWidth(const TRFScreenDeviceRes* res, TCanvas*, bool useBestWidths) {
  TPrintResScope scope(this, res);
  if (Rows->Empty()) return ScaleX(2 * (BorderWidth + BorderHSpacing));
  const bool ignoreContent = Options.Contains(rftoIgnoreContentWidth);
  const bool bestWidths = useBestWidths && BestWidth == 0;
  TColumnRun run;
  run.Pad = ScaleX(2 * CellHPadding);
  run.Gap = ScaleX(CellHSpacing + 2 * CellHPadding + 2 * CellBorderWidth);
  run.Kinds.assign(ColCount(), ckFree);
  for (int c = 0; c < ColCount(); ++c) {
    Integer width = ignoreContent ? 0 : Rows->GetMinColWidth(c, res);
    if (bestWidths) width = std::max(width, ScaleX(Rows->GetPixelColWidth(c)));
    run.Widths.push_back(width);
  }
  for (int r = 0; r < RowCount(); ++r)
    for (int c = 0; c < ColCount(); ++c)
      if (TRFTableCellData* cell = Rows->Cell(r, c); cell && cell->ColsSpanned > 1) {
        Integer need = ignoreContent ? 0 : cell->GetMinWidth(res);
        // A percentage is negative and so drops out in the maximum.
        if (bestWidths) need = std::max(need, ScaleX(cell->BestWidth));
        WidenSpannedColumns(run, r, c, need, false, ckPercent, 0);
      }
  Integer width = ScaleX(ColCount() * 2 * CellHPadding) + GetHorzOverhead();
  for (Integer w : run.Widths) width += w;
  return useBestWidths ? std::max(width, ScaleX(BestWidth)) : width;
}

// True when the cells fix the width of each column in pixels: a cell starts in each, no percentage
// occurs, and a cell of pixel width ends in each. Such a table is as wide as its columns and
// ignores the width on offer.
bool TRFTableItemInfo::AllColumnsFixed() const {
  for (int c = 0; c < ColCount(); ++c) {
    bool starts = false;
    for (int r = 0; r < RowCount() && !starts; ++r) starts = Rows->Cell(r, c);
    if (!starts) return false;
  }
  for (int c = 0; c < ColCount(); ++c) {
    bool fixed = false;
    for (int r = 0; r < RowCount(); ++r) {
      int mr = 0, mc = 0;
      const TRFTableCellData* cell = Rows->GetMainCell(r, c, mr, mc);
      if (cell->BestWidth < 0) return false;
      fixed = fixed || (mc + cell->ColsSpanned - 1 == c && cell->BestWidth > 0);
    }
    if (!fixed) return false;
  }
  return true;
}

void TRFTableItemInfo::WidenForSpannedMinimums(TColumnRun& run) {
  // Runs at most once per sizing. Two places call it, before the spare width is known and at the
  // end; tables with fixed columns reach just the second, after their pixel widths are set.
  if (run.SpannedDone || Options.Contains(rftoIgnoreContentWidth)) return;
  run.SpannedDone = true;
  for (int r = 0; r < RowCount(); ++r)
    for (int c = 0; c < ColCount(); ++c)
      if (TRFTableCellData* cell = Rows->Cell(r, c); cell && cell->ColsSpanned > 1)
        WidenSpannedColumns(run, r, c, cell->GetMinWidth(PrintRes), false, ckPercent, 0);
}

// Lays the table out: column widths, cells formatted to them, row heights from the cells, then the
// places of the rows. Each step needs the results of the one before. Sizes in info are those of
// the screen or, with PrintRes set, of the printer.
void TRFTableItemInfo::FormatTable(Integer availableWidth, TRFTableItemFormattingInfo* info, TCanvas* canvas,
                                   bool forceCells, bool reformatEditor) {
  if (Rows->Empty()) {
    info->TableWidth = ScaleX(2 * (BorderWidth + BorderHSpacing));
    info->TableHeight = ScaleY(2 * (BorderWidth + BorderVSpacing));
    return;
  }
  // The width is as before and nothing is forced, so the layout stands. Going on would add the
  // rows to the lists a second time.
  if (!FormatColumns(availableWidth, info, canvas, forceCells)) return;
  PlaceColumns(info);
  FormatCells(forceCells, reformatEditor);
  const Integer rows = RowCount();
  info->TableHeight = ScaleY(2 * (rows * CellVPadding + BorderWidth + BorderVSpacing) + (rows - 1) * CellVSpacing +
                             rows * 2 * CellBorderWidth);
  for (int r = 0; r < rows; ++r) {
    const Integer height = ScaleY(Rows->GetRow(r)->GetContentHeight(Options.Contains(rftoIgnoreContentHeight)));
    info->RowHeights.Add(height);
    info->TableHeight += height;
  }
  // After the heights of single-row cells are known, a spanning cell adds what it lacks. It runs
  // from the top, so a later cell sees rows already raised by earlier ones.
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < ColCount(); ++c)
      if (TRFTableCellData* cell = Rows->Cell(r, c); cell && cell->RowsSpanned > 1)
        GrowSpannedRows(info, r, c,
                        ScaleY(cell->GetContentHeight(Options.Contains(rftoIgnoreContentHeight)) + 2 * CellVPadding));
  PlaceRows(info);
}

// Decides the table's width and with it the column widths. A pixel width is taken as it is, -50
// percent of 600 on offer gives 300, and an automatic table fills the offer unless its content
// needs more. False means that the earlier layout is still good.
bool TRFTableItemInfo::FormatColumns(Integer availableWidth, TRFTableItemFormattingInfo* info, TCanvas* canvas,
                                     bool forceCells) {
  TColumnRun run;
  run.AllFixed = BestWidth == 0 && AllColumnsFixed();
  Integer width = 0;
  if (BestWidth > 0) width = ScaleX(BestWidth);
  else if (BestWidth < 0) width = availableWidth * -BestWidth / 100;
  else if (!run.AllFixed) width = std::max(CalcMinWidth(PrintRes, canvas, true), availableWidth);
  // A width of 0 stands for fixed columns, whose sum is not known yet, so those tables are sized
  // each time. MeasureForDocument sets TableWidth to 0 to get past this test.
  if (width != 0 && width == info->TableWidth && !forceCells) return false;
  info->TableWidth = width;
  info->Clear();
  run.Pad = ScaleX(2 * CellHPadding);
  run.Gap = ScaleX(CellHSpacing + 2 * CellHPadding + 2 * CellBorderWidth);
  if (!run.AllFixed) {
    run.ColumnArea = width - GetHorzOverhead();
    run.ContentArea = run.ColumnArea - ScaleX(ColCount() * 2 * CellHPadding);
  }
  run.Kinds.assign(ColCount(), ckFree);
  for (int c = 0; c < ColCount(); ++c) {
    run.Widths.push_back(Options.Contains(rftoIgnoreContentWidth) ? 0 : Rows->GetMinColWidth(c, PrintRes));
    run.MinSum += run.Widths.back();
  }
  // The width below which the contents do not fit. If the table is wider the rest is shared out;
  // if not, the columns keep their minimums and the table becomes as wide as they need, beyond the
  // width asked for.
  const Integer minWidth = run.AllFixed ? 0 : CalcMinWidth(PrintRes, canvas, false);
  if (run.AllFixed || minWidth < width) SizeColumns(run);
  else {
    WidenForSpannedMinimums(run);
    info->TableWidth = minWidth;
  }
  if (run.AllFixed) {
    info->TableWidth = GetHorzOverhead() + ScaleX(ColCount() * 2 * CellHPadding);
    for (Integer w : run.Widths) info->TableWidth += w;
  }
  for (Integer w : run.Widths) info->ColWidths.Add(w);
  return true;
}

// The cells formatted whole; their documents place no controls meanwhile, and the outermost document knows
// that it is formatted in part.
void TRFTableItemInfo::FormatCells(bool forceCells, bool reformatEditor) {
  TCustomRFData* outermost = Rows->HoldingDocument ? Rows->HoldingDocument->GetOutermostDocument() : nullptr;
  // Puts the flags back also when a cell's formatting throws. dsPartialFormatting is cleared just
  // when it was not set by an outer call already.
  struct TStates {
    TCustomRFData* Outermost;
    bool WasPartial;
    TRFTableCellData* Cell = nullptr;
    ~TStates() {
      if (Outermost && !WasPartial) Outermost->State[dsPartialFormatting] = false;
      if (Cell) Cell->State[dsNoControlPlacement] = false;
    }
  } states{outermost, outermost && outermost->State[dsPartialFormatting]};
  if (outermost) outermost->State[dsPartialFormatting] = true;
  for (int r = 0; r < RowCount(); ++r)
    for (int c = 0; c < ColCount(); ++c)
      if (TRFTableCellData* cell = Rows->Cell(r, c)) {
        // An open cell has no items of its own to format; its editor takes the new width instead.
        if (cell->EditorData) {
          FormatEditedCell(cell, reformatEditor);
          continue;
        }
        states.Cell = cell;
        cell->State[dsNoControlPlacement] = true;
        cell->ForceFormat(forceCells ? 1 : 0);
        cell->State[dsNoControlPlacement] = false;
        states.Cell = nullptr;
      }
}

// Gives each column its left edge and each cell its left edge and width. Paddings, borders and
// spacings are scaled as one sum and then divided, because scaling them singly for a printer would
// add up rounding errors.
void TRFTableItemInfo::PlaceColumns(TRFTableItemFormattingInfo* info) {
  const Integer cols = ColCount();
  const Integer spread = ScaleX(cols * (2 * (CellHPadding + CellBorderWidth) + CellHSpacing));
  Integer x = ScaleX(BorderWidth + BorderHSpacing + CellBorderWidth), rest = spread;
  info->ColStarts.Clear();
  for (int c = 0; c < cols; ++c) {
    info->ColStarts.Add(x);
    // Divides what is left by the columns still to come: 20 over three columns gives 6, 7 and 7,
    // with nothing lost.
    const Integer share = rest / (cols - c);
    rest -= share;
    x += info->ColWidths[c] + share;
  }
  for (int r = 0; r < RowCount(); ++r)
    for (int c = 0; c < cols; ++c)
      if (TRFTableCellData* cell = Rows->Cell(r, c)) {
        cell->Left = info->ColStarts[c];
        // A cell over several columns also gets the gaps between them, as its share of the common
        // sum.
        cell->Width = ScaleX(2 * CellHPadding) + MulDiv(spread, cell->ColsSpanned - 1, cols);
        for (int k = c; k < c + cell->ColsSpanned; ++k) cell->Width += info->ColWidths[k];
      }
}

// Makes the rows under a spanning cell high enough. Two rows of 20 with a gap of 4 each and a
// spacing of 2 taken off give 46; a need of 60 is short by 14, and both rows grow by 7.
void TRFTableItemInfo::GrowSpannedRows(TRFTableItemFormattingInfo* info, int row, int col, Integer need) {
  TRFTableCellData* cell = Rows->Cell(row, col);
  const int span = cell->RowsSpanned;
  Integer present = -ScaleY(CellVSpacing + 2 * CellBorderWidth);
  const Integer gap = ScaleY(CellVSpacing + 2 * CellVPadding + 2 * CellBorderWidth);
  for (int r = row; r < row + span; ++r) present += info->RowHeights[r] + gap;
  if (present >= need) return;
  Integer deficit = need - present;
  info->TableHeight += deficit;
  // Rows in which no cell ends inside the span take it all, when there are such rows.
  std::vector<int> growing;
  for (int r = row; r < row + span; ++r)
    if (!Rows->GetRow(r)->HasCellEndingWithin(r, row, span)) growing.push_back(r);
  if (growing.empty())
    for (int r = row; r < row + span; ++r) growing.push_back(r);
  Integer sum = 0;
  for (int r : growing) sum += info->RowHeights[r];
  // Shares by the present heights, with deficit and sum reduced as it goes, so the last row takes
  // the exact rest.
  for (int r : growing) {
    const Integer height = info->RowHeights[r];
    const Integer share = MulDiv(height, deficit, sum);
    info->RowHeights.Put(r, height + share);
    deficit -= share;
    sum -= height;
  }
}

// The counterpart of PlaceColumns for rows, run last because heights may have grown for spanning
// cells until now.
void TRFTableItemInfo::PlaceRows(TRFTableItemFormattingInfo* info) {
  const Integer rows = RowCount();
  const Integer spread = ScaleY(rows * (2 * (CellVPadding + CellBorderWidth) + CellVSpacing));
  Integer y = ScaleY(BorderWidth + BorderVSpacing + CellBorderWidth), rest = spread;
  info->RowStarts.Clear();
  for (int r = 0; r < rows; ++r) {
    info->RowStarts.Add(y);
    for (int c = 0; c < ColCount(); ++c)
      if (TRFTableCellData* cell = Rows->Cell(r, c)) {
        cell->Top = y;
        cell->Height = ScaleY(2 * CellVPadding) + MulDiv(spread, cell->RowsSpanned - 1, rows);
        for (int k = r; k < r + cell->RowsSpanned; ++k) cell->Height += info->RowHeights[k];
      }
    const Integer share = rest / (rows - r);
    y += info->RowHeights[r] + share;
    rest -= share;
  }
}

void TRFTableItemInfo::MeasureForDocument(Integer availableWidth, TRFDrawLineInfo* drawItem, int reformatFlag,
                                          int resizeFlag, Integer& descent, Integer& xShift,
                                          const TRFScreenDeviceRes*, TCustomRFData*, TCanvas* canvas, bool printing) {
  descent = xShift = 0;
  if (auto* printInfo = dynamic_cast<TRFTablePrintInfo*>(drawItem); printInfo && printing) {
    FormatForPrinting(availableWidth, printInfo, canvas);
    return;
  }
  // A change of structure or size only sets the flag. It is honoured here by forgetting the width,
  // which forces FormatColumns to lay out anew even for the same offer.
  if (StateFlags.Contains(rftsNeedsWidthRecalc)) {
    StateFlags.Exclude(rftsNeedsWidthRecalc);
    FormattingInfo->TableWidth = 0;
  }
  FormatTable(availableWidth, FormattingInfo.get(), canvas, resizeFlag != 0, reformatFlag != 0);
  drawItem->Width = GetWidth();
  drawItem->Height = GetHeight();
}

TCustomRFData* TRFTableItemInfo::GetSubDocAt(Integer x, Integer y) {
  for (int r = 0; r < RowCount(); ++r)
    for (int c = 0; c < ColCount(); ++c)
      if (TRFTableCellData* cell = Rows->Cell(r, c);
          cell && x >= cell->Left && x < cell->Left + cell->Width && y >= cell->Top && y < cell->Top + cell->Height)
        return cell->GetEditingDocument();
  return nullptr;
}

// A row number past the end gives the bottom of the table, so the last row's end can be asked for
// like the others.
Integer TRFTableItemInfo::GetSoftPageBreakY(Integer row) const {
  const TRFIntegerList& starts = FormattingInfo->RowStarts;
  return row >= 0 && row < starts.Count() ? starts[row] : GetHeight();
}

// Moves the keyboard focus to the next item that takes it, through the cells in order. It goes on
// from the item focused last, or starts at the first or last cell. False means the table is left
// behind, and the remembered place is then cleared.
bool TRFTableItemInfo::FindNextFocus(bool goForward, TCustomRFData*& data, int& itemNo) {
  if (Rows->Empty()) return false;
  int row = FocusedRow, col = FocusedCol;
  int from = -1;
  if (row >= 0 && row < RowCount() && col >= 0 && col < ColCount() && Rows->Cell(row, col)) {
    from = Rows->Cell(row, col)->FocusedItemNo();
  } else if (goForward) {
    row = col = 0;
  } else {
    Rows->GetMainCell(RowCount() - 1, ColCount() - 1, row, col);
  }
  for (;;) {
    TRFTableCellData* cell = Rows->Cell(row, col);
    const int found = cell->GetNextFocusItem(from, goForward);
    cell->SetFocusedItem(found);
    if (found >= 0) {
      FocusedRow = row;
      FocusedCol = col;
      data = cell;
      itemNo = found;
      return true;
    }
    if (!GetNeighbourCell(row, col, goForward ? 6 : 7, false, true)) break;
    // In the next cell the search begins at its end, not after an item number of the cell before.
    from = -1;
  }
  FocusedRow = FocusedCol = -1;
  return false;
}

bool TRFTableItemInfo::OwnsControl(TControl* control) {
  for (int r = 0; r < RowCount(); ++r)
    for (int c = 0; c < ColCount(); ++c)
      if (TRFTableCellData* cell = Rows->Cell(r, c))
        for (int i = 0; i < cell->ItemCount(); ++i)
          if (cell->GetItem(i)->OwnsControl(control)) {
            // Finding the control also makes its item the focused one, so FindNextFocus goes on
            // from there.
            FocusedRow = r;
            FocusedCol = c;
            cell->SetFocusedItem(i);
            return true;
          }
  return false;
}

void TRFTableItemInfo::ClearFocus() {
  if (FocusedRow >= 0 && FocusedRow < RowCount() && FocusedCol >= 0 && FocusedCol < ColCount())
    if (TRFTableCellData* cell = Rows->Cell(FocusedRow, FocusedCol)) {
      cell->ClearFocus();
      cell->SetFocusedItem(-1);
    }
  FocusedRow = FocusedCol = -1;
}

// Makes a cell the active one for its document and, in an editor, opens it, carrying the cell's
// selection over. It is also reached from inside, when something in the cell becomes active.
void TRFTableItemInfo::ActivateCell(int row, int col) {
  CheckCell(row, col);
  TRFTableCellData* cell = Rows->Cell(row, col);
  auto* document = dynamic_cast<TCustomRFFormattedData*>(Rows->HoldingDocument);
  // Activating notes the cell in the outer document, which may activate cells again; a cell that
  // already is active ends the round here.
  if (row == ActiveRow && col == ActiveCol && (!document || document->GetInplaceEditedData() == cell)) return;
  int startItem, startOffs, endItem, endOffs;
  // Read before the document's own selection is moved to the table, as that can deselect the cell.
  cell->GetItemSelectionBounds(startItem, startOffs, endItem, endOffs);
  const int itemNo = GetOwnItemNo();
  if (document && itemNo >= 0) {
    document->SetSelectionBounds(itemNo, 1, itemNo, 1);
    document->SetInplaceEditedCell(cell, this);
  }
  ActiveRow = row;
  ActiveCol = col;
  if (StateFlags.Contains(rftsInDocument) && StateFlags.Contains(rftsInEditor)) StartEditingCell(row, col, false);
  // the selection goes where the content is: into the cell editor when one took the cell
  TCustomRFFormattedData* content = cell->EditorData ? cell->EditorData : cell;
  // The items are the same ones in the cell and in the editor, so the numbers still fit; they are
  // checked because the content may have changed in between.
  if (startItem >= 0 && startItem < content->ItemCount() && endItem < content->ItemCount())
    content->SetSelectionBounds(startItem, startOffs, endItem, endOffs);
  content->Invalidate();
}

void TRFTableItemInfo::StartEditingCell(int row, int col, bool forced) {
  if (!StateFlags.Contains(rftsInDocument)) return;
  TRFTableCellData* cell = Cells(row, col);
  // In a viewer nothing is opened, the document just notes the cell as the one holding the
  // selection.
  if (!StateFlags.Contains(rftsInEditor)) {
    if (auto* document = dynamic_cast<TCustomRFFormattedData*>(Rows->HoldingDocument))
      document->SetInplaceEditedCell(cell, this);
    return;
  }
  if (!forced && !Options.Contains(rftoEditing)) return;
  // a table in a cell that is not edited: that cell's table edits it first
  if (auto* outerCell = dynamic_cast<TRFTableCellData*>(Rows->HoldingDocument)) {
    TRFTableItemInfo* outer = outerCell->GetTable();
    int outerRow = -1, outerCol = -1;
    if (outer) outer->FindCell(outerCell, outerRow, outerCol);
    // An enclosing cell that its own table does not know would mean broken links.
    if (outerRow < 0) throw ERichFlowError("Internal error");
    // Opens the enclosing cells from the outside in, as an editor can only be created inside a
    // document that is itself being edited.
    outer->StartEditingCell(outerRow, outerCol, forced);
  }
  CreateInplaceEditor(-1, row, col, false, true, false, false, false);
}

// The caret comes into the table from outside: 0 enters at the first cell, 1 at the end of the
// last, 2 and 3 from above and below at the column under x. False sends the caret past the table,
// as when x hits no column or a handler refused the cell.
bool TRFTableItemInfo::EnterItem(int direction, Integer x) {
  if (Rows->Empty() || !Options.Contains(rftoEditing)) return false;
  int row = 0, col = 0;
  if (direction == 1) {
    Rows->GetMainCell(RowCount() - 1, ColCount() - 1, row, col);
  } else if (direction == 2 || direction == 3) {
    const int c = GetColAt(x);
    if (c < 0) return false;
    Rows->GetMainCell(direction == 2 ? 0 : RowCount() - 1, c, row, col);
  } else if (direction != 0) {
    return false;
  }
  const bool atEnd = direction == 1 || direction == 3;
  CreateInplaceEditor(-1, row, col, false, !atEnd, atEnd, false, false);
  return CellEditor != nullptr;
}

// Shift with an arrow key moves the far end of the selection by one slot while the start stays.
// The end is kept inside the grid. Back at the start the cell selection is over, unless the mouse
// is still selecting.
void TRFTableItemInfo::PartialSelectionKey(Word key) {
  TCustomRFFormattedData* document = FormattedDocument();
  if (!StateFlags.Contains(rftsCellsSelected) || !document || !(document->GetOptions() & rfoAllowSelection) ||
      Options.Contains(rftoNoCellSelect))
    return;
  switch (key) {
    case VK_LEFT:
      if (SelStartCol + SelColOffs > 0) --SelColOffs;
      break;
    case VK_UP:
      if (SelStartRow + SelRowOffs > 0) --SelRowOffs;
      break;
    case VK_RIGHT:
      if (SelStartCol + SelColOffs < ColCount() - 1) ++SelColOffs;
      break;
    case VK_DOWN:
      if (SelStartRow + SelRowOffs < RowCount() - 1) ++SelRowOffs;
      break;
    default: return;
  }
  if (SelRowOffs || SelColOffs) StateFlags.Include(rftsCellsSelected);
  else if (!MouseSelecting) StateFlags.Exclude(rftsCellsSelected);
  UpdateSelectedStates();
  document->Invalidate();
  if (!StateFlags.Contains(rftsCellsSelected)) MouseSelecting = false;
}

// Numbers the hyperlinks of the cells in their order in the document, jumpNo being the count so
// far.
void TRFTableItemInfo::BuildOwnJumps(TRFList* list, int& jumpNo) {
  TCustomRFData* document = Rows->HoldingDocument;
  const Integer first = document ? document->FirstJumpNo : 0;
  for (int r = 0; r < RowCount(); ++r)
    for (int c = 0; c < ColCount(); ++c)
      if (TRFTableCellData* cell = Rows->Cell(r, c)) {
        cell->FirstJumpNo = first;
        if (CellEditor && CellEditor->Cell == cell) {
          // the editor numbers the cell's hyperlinks itself, in their place among the document's
          TRFTableInplaceRFData* data = CellEditor->InplaceData();
          // The editor counts in absolute numbers, jumpNo is relative to the document's first.
          // With a first number of 100 and 5 links so far the editor starts at 105; three links
          // there bring jumpNo to 8.
          data->FirstJumpNo = jumpNo + first;
          jumpNo = data->FirstJumpNo + data->BuildEditorJumps() - first;
        } else {
          cell->BuildJumpsCoords(jumpNo, list);
        }
      }
}

void TRFTableItemInfo::ChildSelected(TRFSubDocLocation* location) {
  if (auto* place = dynamic_cast<TRFTableStoreSubRFData*>(location)) ActivateCell(place->Row, place->Col);
}

// Shares out the table's width by rank: percent columns, spanning percent cells, pixel columns,
// spanning pixel cells, and whatever is left in ShareSpareWidth. Minimums are kept throughout.
// Fixed tables skip the sharing and take their pixel widths or minimums, whichever is larger.
void TRFTableItemInfo::SizeColumns(TColumnRun& run) {
  // Lets the accepted spanning cells widen their columns. Columns without a kind then take that of
  // the cell, so later steps do not treat them as free.
  auto spannedCells = [&](auto accept, auto apply) {
    for (int r = 0; r < RowCount(); ++r)
      for (int c = 0; c < ColCount(); ++c)
        if (TRFTableCellData* cell = Rows->Cell(r, c); cell && cell->ColsSpanned > 1 && accept(cell)) {
          apply(r, c, cell);
          for (int k = c; k < c + cell->ColsSpanned; ++k)
            if (run.Kinds[k] == ckFree) run.Kinds[k] = cell->BestWidth < 0 ? ckPercent : ckFixed;
        }
  };
  if (!run.AllFixed) {
    WidenForSpannedMinimums(run);
    // Percent columns take their share of the spare width; later ones keep at least their minimums.
    run.Spare = run.ContentArea - run.MinSum;
    std::vector<Integer> percent(ColCount());
    Integer minimums = 0, sum = 0;
    for (int c = 0; c < ColCount(); ++c) {
      // A percentage refers to the whole column, padding included: 25 percent of 400 less a
      // padding of 2 leaves 98 for the content.
      percent[c] = std::max<Integer>(Rows->GetPercentColWidth(c, run.ColumnArea) - run.Pad, 0);
      if (run.Widths[c] >= percent[c]) {
        // A percentage below the minimum keeps the minimum; the column still counts as percent.
        if (percent[c] != 0) run.Kinds[c] = ckPercent;
        continue;
      }
      // The minimums of growing columns return to the spare width and are given out again as part
      // of their share; minimums holds what must still be kept for columns not yet served.
      run.Spare += run.Widths[c];
      minimums += run.Widths[c];
      sum += percent[c];
    }
    if (sum != 0) {
      // Shares of 50 and 150 with 300 to spare get exactly that, since 300 is used as the sum.
      // With just 100 to spare the sum stays 200 and they shrink to 25 and 75.
      sum = std::max(sum, run.Spare);
      for (int c = 0; c < ColCount(); ++c) {
        if (percent[c] == 0 || run.Widths[c] >= percent[c]) continue;
        Integer share = MulDiv(percent[c], run.Spare, sum);
        if (share > 0) run.Kinds[c] = ckPercent;
        // Not below the column's own minimum, and not so much that a later percent column would
        // lose its minimum.
        share = std::max(std::min(share, run.Widths[c] + run.Spare - minimums), run.Widths[c]);
        minimums -= run.Widths[c];
        sum -= percent[c];
        run.Spare -= share;
        run.Widths[c] = share;
        if (run.Spare == 0 && minimums == 0) break;
      }
    }
    if (run.Spare > 0)
      spannedCells([](const TRFTableCellData* cell) { return cell->BestWidth < 0; },
                   [&](int r, int c, const TRFTableCellData* cell) {
                     WidenSpannedColumns(run, r, c, MulDiv(-cell->BestWidth, run.ColumnArea, 100) - run.Pad, true,
                                         ckPercent, 0);
                   });
  }
  if (run.AllFixed) {
    for (int c = 0; c < ColCount(); ++c)
      if (const Integer q = ScaleX(Rows->GetPixelColWidth(c)); run.Kinds[c] == ckFree && q > 0) {
        // In a fixed table a pixel width is a wish that the content can exceed.
        run.Kinds[c] = ckFixed;
        run.Widths[c] = std::max(run.Widths[c], q);
      }
  } else if (run.Spare > 0) {
    // Columns of a pixel width share what is left in proportion to it, keeping their minimums.
    std::vector<int> growing;
    Integer sum = 0;
    for (int c = 0; c < ColCount(); ++c)
      if (const Integer q = ScaleX(Rows->GetPixelColWidth(c)); run.Kinds[c] == ckFree && q > 0) {
        run.Kinds[c] = ckFixed;
        if (run.Widths[c] >= q) continue;
        run.Spare += run.Widths[c];
        sum += q;
        growing.push_back(c);
      }
    // If the pixel widths fit they are met, else they shrink in proportion: 100 and 200 with 150
    // to share get 50 and 100.
    Integer n = std::min(run.Spare, sum);
    for (int c : growing) {
      const Integer q = ScaleX(Rows->GetPixelColWidth(c));
      const Integer width = std::max(std::min(MulDiv(q, n, sum), run.Spare), run.Widths[c]);
      run.Spare -= width;
      n -= width;
      sum -= q;
      run.Widths[c] = width;
    }
  }
  if (run.AllFixed || run.Spare > 0)
    spannedCells([](const TRFTableCellData* cell) { return cell->BestWidth > 0; },
                 [&](int r, int c, const TRFTableCellData* cell) {
                   WidenSpannedColumns(run, r, c, ScaleX(cell->BestWidth), true, ckFixed, 0);
                 });
  WidenForSpannedMinimums(run);
  if (!run.AllFixed) ShareSpareWidth(run);
}

// Gives out the remaining width until none is left. Free columns take it all in equal parts;
// without them it goes to the others by weight, in repeated rounds because rounding may leave a
// few pixels.
void TRFTableItemInfo::ShareSpareWidth(TColumnRun& run) const {
  while (run.Spare > 0) {
    if (run.Any(ckFree)) {
      auto left = static_cast<Integer>(std::count(run.Kinds.begin(), run.Kinds.end(), ckFree));
      for (int c = 0; c < ColCount() && run.Spare > 0; ++c)
        if (run.Kinds[c] == ckFree) {
          // Dividing by the columns still to come makes the parts add up: 10 over three columns is
          // 3, 3 and 4.
          const Integer share = run.Spare / left--;
          run.Widths[c] += share;
          run.Spare -= share;
        }
      continue;
    }
    // Percent columns by their percentages while no column is fixed, else the others by their pixel widths.
    const bool byPercent = !run.Any(ckFixed);
    std::vector<Integer> weights(ColCount());
    Integer sum = 0;
    for (int c = 0; c < ColCount(); ++c) {
      if (Rows->IsPercentCol(c) != byPercent) continue;
      weights[c] = std::max<Integer>(
          byPercent ? Rows->GetPercentColWidth(c, run.ColumnArea) - run.Pad : Rows->GetPixelColWidth(c), 1);
      sum += weights[c];
    }
    // No column is entitled to more, so the rest stays unused; without this the loop would not
    // end.
    if (sum == 0) return;
    for (int c = 0; c < ColCount() && run.Spare >= 1; ++c) {
      if (weights[c] == 0) continue;
      const Integer share = std::min(MulDiv(run.Spare, weights[c], sum), run.Spare);
      run.Widths[c] += share;
      run.Spare -= share;
      sum -= weights[c];
    }
  }
}

// Registers the table class for the item number rfsTable, by which readers find the class of an
// item, and sets up the RTF import of tables. It has to run before a document with tables is
// loaded.
void RFTableStartup() {
  RegisterRichFlowItemClass(rfsTable, TRFTableItemInfo::StaticClass());
  RFRTFTableImportStartup();
}

// ---- painting ----

TPenStyle TableGridEditPenStyle = psDot, TableGridViewPenStyle = psClear;
// The colour of the thin lines that DrawBorder puts where a border is missing or hidden. They
// appear on the screen only.
TColor TableGridColor = clBtnFace;

namespace {

// Narrows the clip region to a rectangle and puts the previous region back when it goes.
class TClipScope {
 public:
  TClipScope(HDC dc, const TRect& r) : dc_(dc), saved_(CreateRectRgn(0, 0, 0, 0)) {
    // A result of 1 means that a region was set. Without one saved_ becomes null, and selecting
    // null at the end removes the clipping altogether, which is the state found here.
    if (GetClipRgn(dc, saved_) != 1) {
      DeleteObject(saved_);
      saved_ = nullptr;
    }
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
  }
  ~TClipScope() {
    SelectClipRgn(dc_, saved_);
    if (saved_) DeleteObject(saved_);
  }
  TClipScope(const TClipScope&) = delete;
  TClipScope& operator=(const TClipScope&) = delete;

 private:
  HDC dc_;
  HRGN saved_;
};

// The end point is not drawn, which is why callers that need it pass a coordinate one further.
void Line(TCanvas* canvas, Integer x1, Integer y1, Integer x2, Integer y2) {
  canvas->MoveTo(x1, y1);
  canvas->LineTo(x2, y2);
}

// Rectangles that merely share an edge do not intersect.
bool Intersects(const TRect& a, const TRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

// What one painting of the table shares: the canvas, the flags and the areas in canvas coordinates.
struct TRFTableItemInfo::TPaintRun {
  TCanvas* Canvas;
  TRFStyle* Style;
  TRFItemDrawStates Flags;
  TRFColorMode ColorMode;
  bool Printing, Editing, ShowGrid;
  TRect Clip, Table;
};

bool TRFTableItemInfo::EditingAllowed() const {
  // Asks the editor of the root document, so a table in a cell follows the read-only state of the
  // whole document.
  TCustomRFData* document = Rows->HoldingDocument;
  auto* data = document ? dynamic_cast<TRFEditRFData*>(document->GetRootDocument()) : nullptr;
  return data && data->Editor() && !data->Editor()->ReadOnly();
}

// Null until the document has been formatted, so callers can invalidate or ask for places without
// a test of their own.
TCustomRFFormattedData* TRFTableItemInfo::FormattedDocument() const {
  auto* document = dynamic_cast<TCustomRFFormattedData*>(Rows->HoldingDocument);
  return StateFlags.Contains(rftsInDocument) && document && document->DrawItems()->Count() ? document : nullptr;
}

// Happens when an open cell's text has outgrown the editor's window; PaintCell then hatches the
// cell.
bool TRFTableItemInfo::EditorOverflows(TRFTableCellData* cell) {
  TCustomRFFormattedData* editor = cell->EditorData;
  return editor && editor->DocumentHeight() > editor->GetHeight();
}

void TRFTableItemInfo::PaintFullLine(Integer left, Integer, Integer yShift, Integer xShift,
                                     const TRFDrawLineInfo* drawItem, TRFStyle* style, TRFItemDrawStates state,
                                     TCanvas* canvas, Integer top) const {
  if (dynamic_cast<const TRFTablePrintInfo*>(drawItem)) return;  // printed through Print
  RECT box{};
  GetClipBox(canvas->Handle(), &box);
  // The clip box is in canvas coordinates and is moved to those of the document here; PaintTable
  // moves it back while setting up its run.
  const TRect clip{box.left + xShift, box.top + yShift, box.right + xShift, box.bottom + yShift};
  auto* self = const_cast<TRFTableItemInfo*>(this);
  self->PaintTable(left, top, xShift, yShift, clip, self->FormattingInfo.get(), rfcmColor, false, style, state, canvas);
}

// Paints from back to front: background, rules, the table's border, then cell by cell. On the
// screen it starts at the first visible row and stops behind the last, so long tables cost no more
// than what is seen.
void TRFTableItemInfo::PaintTable(Integer left, Integer top, Integer xShift, Integer yShift, const TRect& clipRect,
                                  TRFTableItemFormattingInfo* info, TRFColorMode colorMode, bool printing,
                                  TRFStyle* style, TRFItemDrawStates flags, TCanvas* canvas) {
  // Remembered for DrawResizeLine, which runs outside painting and needs the table's place.
  PaintLeft = left;
  PaintTop = top;
  TPaintRun run{canvas, style, flags, colorMode, printing, EditingAllowed(), !Options.Contains(rftoHideGridLines),
                TRect{clipRect.left - xShift, clipRect.top - yShift, clipRect.right - xShift, clipRect.bottom - yShift},
                TRect{left - xShift, top - yShift, left - xShift + info->TableWidth, top - yShift + info->TableHeight}};
  const bool white = printing && PrintOptions.Contains(rftoWhiteBackground);
  const TRect area{std::max(run.Table.left, run.Clip.left), std::max(run.Table.top, run.Clip.top),
                   std::min(run.Table.right, run.Clip.right), std::min(run.Table.bottom, run.Clip.bottom)};
  const TColor back = white ? clWhite : RFBackColorForColorMode(Color, colorMode);
  if (area.left < area.right && area.top < area.bottom)
    PaintItemBackground(*this, canvas, area, run.Table, back, printing && PrintRes, nullptr, 0);
  // A layout made for another grid (the table changed since) paints no cells.
  if (Rows->Empty() || info->RowStarts.Count() != RowCount() || info->ColStarts.Count() != ColCount()) return;
  int first = 0;
  // Printing begins with row 0 whatever the clip, since the layout passed in covers just the page.
  if (!printing) {
    const Integer y = clipRect.top - top - ScaleY(BorderWidth);
    // The last row starting above y, by bisection.
    int lo = 0, hi = RowCount() - 1;
    while (lo < hi) {
      const int mid = (lo + hi + 1) / 2;
      if (info->RowStarts[mid] < y) lo = mid;
      else hi = mid - 1;
    }
    first = lo;
  }
  canvas->Pen()->SetWidth(1);
  canvas->Pen()->SetStyle(psSolid);
  std::vector<Integer> rowStarts;
  // The rule above the first painted row is left out; those below are drawn by the starts of the
  // rows following it.
  for (int r = first + 1; r < RowCount(); ++r) rowStarts.push_back(info->RowStarts[r]);
  PaintRules(canvas, run.Table, run.Clip, info->ColStarts, rowStarts, first <= 1 || printing);
  TCustomRFData* document = Rows->HoldingDocument;
  DrawBorder(canvas, run.Table.left, run.Table.top, run.Table.right, run.Table.bottom, BorderWidth, BorderLightColor,
             BorderColor, document ? document->GetColor() : clNone, BorderStyle, run.ShowGrid, run.Editing, printing,
             run.Clip, VisibleBorders.get(), -1, -1, colorMode);
  const Integer b = ScaleY(CellBorderWidth);
  if (first > 0)
    for (int c = ColCount() - 1; c >= 0; --c) {
      int mr = 0, mc = 0;
      Rows->GetMainCell(first, c, mr, mc);
      // Cells starting above the first visible row but reaching into it or beyond would be missed
      // by the main loop, so they are painted first.
      if (mr < first) PaintCell(run, mr, mc, run.Table.left + info->ColStarts[mc], run.Table.top + info->RowStarts[mr]);
      // Continues left of the covering cell, so a wide one is painted once.
      c = mc;
    }
  TCustomRFFormattedData* formatted = FormattedDocument();
  for (int r = first; r < RowCount(); ++r) {
    const Integer rowTop = run.Table.top + info->RowStarts[r];
    // A cell's border lies outside its rectangle, hence the allowance of b before a row counts as
    // out of sight.
    if (rowTop - b > run.Clip.bottom) break;
    for (int c = 0; c < ColCount(); ++c) {
      if (run.Table.left + info->ColStarts[c] - b > run.Clip.right) break;
      if (Rows->Cell(r, c)) PaintCell(run, r, c, run.Table.left + info->ColStarts[c], rowTop);
    }
    // The mark for a page break belongs to the screen, and a break before row 0 would lie outside
    // the table.
    if (r > 0 && formatted && !printing && (formatted->GetOptions() & rfoShowPageBreaks) &&
        Rows->GetRow(r)->PageBreakBefore)
      style->DrawPageBreak(canvas, rowTop - b, xShift, 1, formatted->GetParentControl(), formatted, GetOwnItemNo());
  }
  canvas->Pen()->SetWidth(1);
}

void TRFTableItemInfo::PaintRules(TCanvas* canvas, const TRect& table, const TRect& clip,
                                  const TRFIntegerList& colStarts, const std::vector<Integer>& rowStarts,
                                  bool topRule) {
  const bool vRules = VRuleWidth != 0 && VRuleColor != clNone, hRules = HRuleWidth != 0 && HRuleColor != clNone;
  if (vRules) {
    const Integer r = ScaleX(VRuleWidth);
    // With outermost horizontal rules the vertical ones end at them instead of running to the
    // table's edge.
    const Integer inset = hRules && HOutermostRule ? ScaleY(BorderWidth + BorderVSpacing / 2) : 0;
    // Long lines are cut to just outside the clip, so a very tall table does not ask for lines of
    // its full length.
    const Integer top = std::max(table.top + inset, clip.top - 1);
    const Integer bottom = std::min(table.bottom - inset, clip.bottom + 1);
    canvas->Pen()->SetColor(VRuleColor);
    auto rule = [&](Integer x) {
      // Draws a rule of r pixels as r thin lines around x: for r = 3 at x - 1, x and x + 1.
      for (Integer i = 0; i < r; ++i) Line(canvas, x - r / 2 + i, top, x - r / 2 + i, bottom);
    };
    if (VOutermostRule) rule(table.left + ScaleX(BorderWidth + BorderHSpacing / 2));
    // Half the gap between two cells with their borders, so the rule runs down the middle of it.
    const Integer half = (ScaleX(CellHSpacing + 2 * CellBorderWidth) + 1) / 2;
    for (int c = 1; c < colStarts.Count(); ++c) {
      const Integer x = table.left + colStarts[c] - half;
      if (x > clip.right + r) break;
      rule(x);
    }
    if (VOutermostRule) rule(table.right - ScaleX(BorderWidth + BorderHSpacing / 2) - r % 2);
  }
  if (hRules) {
    const Integer r = ScaleY(HRuleWidth);
    const Integer inset = vRules && VOutermostRule ? ScaleX(BorderWidth + BorderHSpacing / 2) : 0;
    canvas->Pen()->SetColor(HRuleColor);
    auto rule = [&](Integer y) {
      for (Integer i = 0; i < r; ++i) Line(canvas, table.left + inset, y - r / 2 + i, table.right - inset, y - r / 2 + i);
    };
    if (HOutermostRule && topRule) rule(table.top + ScaleY(BorderWidth + BorderVSpacing / 2));
    const Integer half = (ScaleY(CellVSpacing + 2 * CellBorderWidth) + 1) / 2;
    for (const Integer start : rowStarts) {
      const Integer y = table.top + start - half;
      if (y > clip.bottom + r) break;
      rule(y);
    }
    if (HOutermostRule) rule(table.bottom - ScaleY(BorderWidth + BorderVSpacing / 2) - 1 + (r % 2 == 0));
  }
}

// Paints a picture, or failing that a colour, over rect. areaRect is the full area the picture is
// laid out in, so a partly visible table shows the right piece of it. clNone without a picture
// paints nothing and lets what is behind show.
void TRFTableItemInfo::PaintItemBackground(const TRFItemBackgroundHolder& holder, TCanvas* canvas, const TRect& rect,
                                           const TRect& areaRect, TColor color, bool scaled,
                                           TRFPageBackPainter* printData, int part) const {
  if (holder.HasBackground() && scaled) {
    holder.Background->PaintScaled(canvas, rect, areaRect, *PrintRes, color, false, nullptr, printData, part);
  } else if (holder.HasBackground()) {
    holder.Background->Draw(canvas, rect, 0, 0, areaRect.left, areaRect.top, areaRect.right - areaRect.left,
                            areaRect.bottom - areaRect.top, color, true, false);
  } else if (color != clNone) {
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(color);
    canvas->FillRect(rect);
  }
}

TColor TRFTableItemInfo::PrintedBackColor(TColor color, TRFColorMode colorMode) const {
  if (color == clNone) return clNone;
  return PrintOptions.Contains(rftoWhiteBackground) ? clWhite : RFBackColorForColorMode(color, colorMode);
}

// With rftoCellBelowBorders the background reaches under the cell's borders; otherwise it ends at
// their inner edge.
TRect TRFTableItemInfo::CellBackRect(const TRect& rect) const {
  if (!Options.Contains(rftoCellBelowBorders)) return rect;
  const Integer bx = ScaleX(CellBorderWidth), by = ScaleY(CellBorderWidth);
  return TRect{rect.left - bx, rect.top - by, rect.right + bx, rect.bottom + by};
}

// Paints background, content and border of one cell at a place on the canvas. A selection colour
// comes before the cell's own, and a cell without a colour stays clear so the table's background
// shows.
void TRFTableItemInfo::PaintCell(const TPaintRun& run, int row, int col, Integer cellLeft, Integer cellTop) {
  TRFTableCellData* cell = Rows->Cell(row, col);
  TCanvas* canvas = run.Canvas;
  const TRect rect{cellLeft, cellTop, cellLeft + cell->Width, cellTop + cell->Height};
  TColor color = clNone;
  const bool wholeSelected = run.Flags & rfidsSelected;
  if (wholeSelected || (!run.Printing && IsCellSelected(row, col)))
    color = TRFRectItemInfo::SelectionColor(run.Style, run.Flags);
  if (color == clNone) color = cell->Color;
  const bool hatched = !run.Printing && EditorOverflows(cell);
  // The hatching needs an opaque ground, so a clear cell gets the window colour for it.
  if (hatched && color == clNone) color = clWindow;
  // When the whole table is selected the cell has to paint its text as selected. The flag is lent
  // for the time of painting and taken back below, so the cell's real state does not change.
  const bool setWhole = wholeSelected && !cell->State[dsWholeSelected];
  if (setWhole) cell->State.set(dsWholeSelected);
  if (color != clNone || cell->HasBackground()) {
    const TColor back = RFBackColorForColorMode(
        run.Printing && PrintOptions.Contains(rftoWhiteBackground) ? clWhite : color, run.ColorMode);
    const TRect r = CellBackRect(rect);
    HDC dc = canvas->Handle();
    if (hatched) {
      canvas->Brush()->SetColor(CellBorderColor);
      canvas->Brush()->SetStyle(bsFDiagonal);
      SetBkColor(dc, ColorToRGB(back));
      SetBkMode(dc, OPAQUE);
      SetBrushOrgEx(dc, rect.left, rect.top, nullptr);
      canvas->FillRect(r);
    } else {
      PaintItemBackground(*cell, canvas, r, r, back, run.Printing && PrintRes, nullptr, 0);
    }
    canvas->Brush()->SetStyle(bsSolid);
  }
  if (Intersects(rect, run.Clip)) {
    // Content higher than its cell must not run into the neighbours. The scope ends before the
    // border is drawn, since the border lies outside rect.
    TClipScope clip(canvas->Handle(), rect);
    const Integer x = cellLeft + ScaleX(CellHPadding), y = cellTop + ScaleY(CellVPadding) + cell->GetExtraVOffs();
    // The cell's own scroll offsets place it in its control; here the table's place on the canvas counts.
    cell->PaintTo(canvas, TRect{run.Clip.left - x, run.Clip.top - y, run.Clip.right - x, run.Clip.bottom - y},
                  -cell->GetVOffs(), -cell->GetHOffs(), false);
  }
  const Integer b = ScaleY(CellBorderWidth);
  DrawBorder(canvas, rect.left - b, rect.top - b, rect.right + b, rect.bottom + b, CellBorderWidth,
             cell->BorderLightColor != clNone ? cell->BorderLightColor : CellBorderLightColor,
             cell->BorderColor != clNone ? cell->BorderColor : CellBorderColor, Color, CellBorderStyle, run.ShowGrid,
             run.Editing, run.Printing, run.Clip, cell->VisibleBorders.get(), row, col, run.ColorMode);
  if (setWhole) cell->State.reset(dsWholeSelected);
}

// side: 0 left, 1 top, 2 right, 3 bottom.
bool TRFTableItemInfo::NeighbourBorderCovers(int row, int col, int side) const {
  // The table's outer frame is drawn with -1, -1 and has no neighbour.
  if (row < 0 || col < 0) return false;
  // Only a negative spacing lets borders of neighbouring cells overlap; the vertical spacing
  // decides for top and bottom, the horizontal one for the sides.
  if ((side % 2 == 1 && CellVSpacing >= 0) || (side % 2 == 0 && CellHSpacing >= 0)) return false;
  const TRFTableCellData* cell = Rows->Cell(row, col);
  int r = row, c = col;
  switch (side) {
    case 0: --c; break;
    case 1: --r; break;
    case 2: c += cell->ColsSpanned; break;
    default: r += cell->RowsSpanned; break;
  }
  if (r < 0 || c < 0 || r >= RowCount() || c >= ColCount()) return false;
  int mr = 0, mc = 0;
  const TRFBooleanRect* visible = Rows->GetMainCell(r, c, mr, mc)->VisibleBorders.get();
  switch (side) {
    // Looks at the facing side of the neighbour: to the left of a cell lies its neighbour's right
    // border. If that is visible, a grid line here would be drawn over it.
    case 0: return visible->Right;
    case 1: return visible->Bottom;
    case 2: return visible->Left;
    default: return visible->Top;
  }
}

// Draws the frame of the table or of a cell: grid lines where borders are missing, then the border
// in one of its styles. A handler may take over the whole of it. Row and col of -1 stand for the
// table.
void TRFTableItemInfo::DrawBorder(TCanvas* canvas, Integer left, Integer top, Integer right, Integer bottom,
                                  Integer width, TColor lightColor, TColor color, TColor backgroundColor,
                                  TRFTableBorderStyle style, bool showGrid, bool editing, bool printing,
                                  const TRect& clipRect, TRFBooleanRect* visibleBorders, int row, int col,
                                  TRFColorMode colorMode) {
  if (!Intersects(TRect{left, top, right, bottom}, clipRect)) return;
  if (OnDrawBorder) {
    bool doDefault = true;
    OnDrawBorder(this, canvas, left, top, right, bottom, width, lightColor, color, backgroundColor, style, printing,
                 visibleBorders, row, col, doDefault);
    if (!doDefault) return;
  }
  const TPenStyle gridStyle = editing ? TableGridEditPenStyle : TableGridViewPenStyle;
  const bool grid = showGrid && !printing && gridStyle != psClear;
  TPen* pen = canvas->Pen();
  pen->SetWidth(1);
  const TRFBooleanRect& v = *visibleBorders;
  // Without a border the full rectangle is outlined. With some sides hidden just these get a line,
  // and not where a neighbour's border shows in the same place.
  if (grid && (width == 0 || !(v.Left && v.Top && v.Right && v.Bottom))) {
    pen->SetStyle(gridStyle);
    pen->SetColor(TableGridColor);
    if (width == 0) {
      canvas->Brush()->SetStyle(bsClear);
      canvas->Rectangle(left, top, right, bottom);
      canvas->Brush()->SetStyle(bsSolid);
    } else {
      const Integer vTop = std::max(top, clipRect.top - 1), vBottom = std::min(bottom, clipRect.bottom + 1);
      if (!v.Top && !NeighbourBorderCovers(row, col, 1)) Line(canvas, left, top, right, top);
      if (!v.Bottom && !NeighbourBorderCovers(row, col, 3)) Line(canvas, left, bottom - 1, right, bottom - 1);
      if (!v.Left && !NeighbourBorderCovers(row, col, 0)) Line(canvas, left, vTop, left, vBottom);
      if (!v.Right && !NeighbourBorderCovers(row, col, 2)) Line(canvas, right - 1, vTop, right - 1, vBottom);
    }
  }
  pen->SetStyle(psSolid);
  if (width <= 0) return;
  Integer thick = ScaleY(width);
  // On a printer finer than the screen the border gets one device pixel more and starts one
  // earlier at the left and top.
  if (printing && PrintRes && PrintRes->ppiyDevice > PrintRes->ppiyScreen) {
    ++thick;
    --left;
    --top;
  }
  const bool halftone = printing && PrintOptions.Contains(rftoHalftoneBorders);
  // Sides as bands of the full thickness: top, left, bottom, right.
  auto bands = [&](TColor light, TColor dark) {
    auto band = [&](TColor c, const TRect& r) {
      canvas->Brush()->SetStyle(bsSolid);
      canvas->Brush()->SetColor(c);
      canvas->FillRect(r);
    };
    if (v.Top) band(light, TRect{left, top, right, top + thick});
    if (v.Left) band(light, TRect{left, top, left + thick, bottom});
    if (v.Bottom) band(dark, TRect{left, bottom - thick, right, bottom});
    if (v.Right) band(dark, TRect{right - thick, top, right, bottom});
  };
  if (style == rftbColor || style > rftbLoweredColor) {
    if (color == clNone) return;
    const TColor c = RFTextColorForColorMode(color, colorMode);
    // Full bands may overlap at the corners, which shows no difference when all sides have one
    // colour. With a side hidden the frame is drawn line by line instead.
    if (halftone || Options.Contains(rftoOverlappingCorners) || (v.Left && v.Top && v.Right && v.Bottom)) {
      bands(c, c);
      return;
    }
    pen->SetColor(c);
    // Draws rings from the outside in, each shorter by one pixel at both ends, so a side that ends
    // next to a hidden one is cut at a slant.
    for (Integer i = 0; i < thick; ++i) {
      const Integer l = left + i, t = top + i, r = right - 1 - i, bt = bottom - 1 - i;
      if (v.Top) Line(canvas, l, t, r + 1, t);
      if (v.Left) Line(canvas, l, t, l, bt + 1);
      if (v.Bottom) Line(canvas, l, bt, r + 1, bt);
      if (v.Right) Line(canvas, r, t, r, bt + 1);
    }
    return;
  }
  const bool onHighlight = ColorToRGB(backgroundColor) == ColorToRGB(clBtnHighlight);
  // A highlight line on a background of the same colour would be invisible, so the face colour
  // takes its place.
  const TColor highlight = onHighlight ? clBtnFace : clBtnHighlight;
  TColor light = clNone, dark = clNone;
  switch (style) {
    case rftbRaised: light = highlight, dark = clBtnShadow; break;
    case rftbLowered: light = clBtnShadow, dark = highlight; break;
    case rftbRaisedColor: light = lightColor, dark = color; break;
    default: light = color, dark = lightColor; break;
  }
  light = RFTextColorForColorMode(light, colorMode);
  dark = RFTextColorForColorMode(dark, colorMode);
  if (halftone) {
    bands(light, dark);
    return;
  }
  const Integer r0 = right - 1, b0 = bottom - 1;
  pen->SetColor(light);
  // Left and top in one colour, right and bottom in the other, with the lines getting shorter
  // inwards so that the colours meet on the diagonal.
  for (Integer i = 0; i < thick; ++i) {
    if (v.Top) Line(canvas, left + i, top + i, r0 - i + 1, top + i);
    if (v.Left) Line(canvas, left + i, top + i, left + i, b0 - i + 1);
  }
  pen->SetColor(dark);
  for (Integer i = 0; i < thick; ++i) {
    if (v.Bottom) Line(canvas, left + i, b0 - i, r0 - i + 1, b0 - i);
    if (v.Right) Line(canvas, r0 - i, top + i, r0 - i, b0 - i + 1);
  }
}

// ---- cell selection ----

void TRFTableItemInfo::SelectCells(int startRow, int startCol, int rowOffs, int colOffs) {
  CheckCell(startRow, startCol);
  // Both corners must exist before the editor is closed and the selection set; the offsets may be
  // negative.
  CheckCell(startRow + rowOffs, startCol + colOffs);
  DestroyInplaceEditor(true);
  TCustomRFFormattedData* document = FormattedDocument();
  if (!document || !(document->GetOptions() & rfoAllowSelection)) return;
  // The document shows the cells as its selection from here on, in place of text. The states of
  // the cells are updated once start and offsets are complete.
  document->AssignPartialSelectedItem(this);
  StateFlags.Include(rftsCellsSelected);
  SelStartRow = startRow;
  SelStartCol = startCol;
  SelRowOffs = rowOffs;
  SelColOffs = colOffs;
  UpdateSelectedStates();
  ReleaseSelectedEditedCell(document);
  document->Invalidate();
  document->DoSelect();
}

void TRFTableItemInfo::ClearCellSelection() {
  // Closing the editor comes first, since the selection belongs to the cells and not to an open
  // one.
  DestroyInplaceEditor(true);
  ClearSelectedState();
}

void TRFTableItemInfo::ClearSelectedState() {
  if (auto* document = dynamic_cast<TCustomRFFormattedData*>(Rows->HoldingDocument);
      document && document->GetPartialSelectedItem() == this)
    document->UnassignPartialSelectedItem(nullptr);
  StateFlags.Exclude(rftsCellsSelected);
  // Set before UpdateSelectedStates, which then finds no start cell to spare and deselects the
  // text in all of them.
  SelStartRow = SelStartCol = -1;
  SelRowOffs = SelColOffs = 0;
  MouseSelecting = false;
  UpdateSelectedStates();
  ReleaseActiveCell();
  if (TCustomRFFormattedData* document = FormattedDocument()) {
    document->Invalidate();
    document->DoSelect();
  }
}

bool TRFTableItemInfo::StartCellSelection(int row, int col, bool fromKeyboard) {
  TCustomRFData* document = Rows->HoldingDocument;
  if (!document || !(document->GetOptions() & rfoAllowSelection) || Options.Contains(rftoNoCellSelect)) return false;
  // Remembers caret or selection of the open cell, so that it can be restored if the editor has to
  // close.
  SaveEditorState();
  SelStartRow = row;
  SelStartCol = col;
  SelRowOffs = SelColOffs = 0;
  // From the keyboard the start cell is selected at once. With the mouse the flag stays off until
  // the pointer reaches another cell, because a press inside one cell begins an ordinary text
  // selection.
  if (fromKeyboard) StateFlags.Include(rftsCellsSelected);
  else StateFlags.Exclude(rftsCellsSelected);
  if (TCustomRFFormattedData* formatted = FormattedDocument()) {
    // the cells, not the start cell's text, are the document's selection from now on
    formatted->AssignPartialSelectedItem(this);
    if (!fromKeyboard) formatted->GetMouseItemCoords(this, ClientX, ClientY);
  }
  UpdateSelectedStates();
  MouseSelecting = !fromKeyboard;
  return true;
}

TRFTableCellData* TRFTableItemInfo::FindEditedCell(int& row, int& col) const {
  for (row = 0; row < RowCount(); ++row)
    for (col = 0; col < ColCount(); ++col)
      if (TRFTableCellData* cell = Rows->Cell(row, col); cell && cell->EditorData) return cell;
  row = col = -1;
  return nullptr;
}

// The grid may have lost rows or columns since the selection was made. If an end lies outside now,
// the selection is dropped and the answer is false.
bool TRFTableItemInfo::NormalizeSelection() {
  auto inGrid = [&](int row, int col) { return row >= 0 && col >= 0 && row < RowCount() && col < ColCount(); };
  if (StateFlags.Contains(rftsCellsSelected) &&
      !(inGrid(SelStartRow, SelStartCol) && inGrid(SelStartRow + SelRowOffs, SelStartCol + SelColOffs))) {
    StateFlags.Exclude(rftsCellsSelected);
    MouseSelecting = false;
  }
  return StateFlags.Contains(rftsCellsSelected);
}

bool TRFTableItemInfo::GetEditedCellBounds(int& topRow, int& leftCol, int& colCount, int& rowCount) const {
  const TRFTableCellData* cell = FindEditedCell(topRow, leftCol);
  if (!cell) return false;
  rowCount = cell->RowsSpanned;
  colCount = cell->ColsSpanned;
  return true;
}

// The rectangle between the two corner cells with their spans. From a start at 3, 2 with offsets
// -2 and -1 it begins at row 1, column 1. Cells that stick out along the edges are not followed;
// GetFullSelectionBounds does that. With useEditor an open cell stands in when nothing is
// selected.
bool TRFTableItemInfo::GetSelectionBounds(bool useEditor, int& topRow, int& leftCol, int& colCount, int& rowCount) {
  if (!NormalizeSelection()) return useEditor && GetEditedCellBounds(topRow, leftCol, colCount, rowCount);
  int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
  const TRFTableCellData* a = Rows->GetMainCell(SelStartRow, SelStartCol, r1, c1);
  const TRFTableCellData* b = Rows->GetMainCell(SelStartRow + SelRowOffs, SelStartCol + SelColOffs, r2, c2);
  topRow = std::min(r1, r2);
  leftCol = std::min(c1, c2);
  rowCount = std::max(r1 + a->RowsSpanned, r2 + b->RowsSpanned) - topRow;
  colCount = std::max(c1 + a->ColsSpanned, c2 + b->ColsSpanned) - leftCol;
  return true;
}

bool TRFTableItemInfo::GetFullSelectionBounds(bool useEditor, int& topRow, int& leftCol, int& colCount,
                                              int& rowCount) {
  if (!NormalizeSelection()) return useEditor && GetEditedCellBounds(topRow, leftCol, colCount, rowCount);
  // Starts inside out, so the first cell sets all four bounds.
  int top = RowCount(), left = ColCount(), bottom = -1, right = -1;
  auto grow = [&](int row, int col) {
    int mr = 0, mc = 0;
    const TRFTableCellData* cell = Rows->GetMainCell(row, col, mr, mc);
    top = std::min(top, mr);
    left = std::min(left, mc);
    bottom = std::max(bottom, mr + cell->RowsSpanned - 1);
    right = std::max(right, mc + cell->ColsSpanned - 1);
  };
  const int endRow = SelStartRow + SelRowOffs, endCol = SelStartCol + SelColOffs;
  // Looking along the four edges is enough: a cell that sticks out of the rectangle has to cross
  // one of them.
  for (int c = std::min(SelStartCol, endCol); c <= std::max(SelStartCol, endCol); ++c) {
    grow(SelStartRow, c);
    grow(endRow, c);
  }
  for (int r = std::min(SelStartRow, endRow); r <= std::max(SelStartRow, endRow); ++r) {
    grow(r, SelStartCol);
    grow(r, endCol);
  }
  topRow = top;
  leftCol = left;
  rowCount = bottom - top + 1;
  colCount = right - left + 1;
  return true;
}

bool TRFTableItemInfo::IsCellSelected(int row, int col) {
  if (!StateFlags.Contains(rftsCellsSelected)) return false;
  int top = 0, left = 0, cols = 0, rows = 0;
  if (!GetSelectionBounds(false, top, left, cols, rows)) return false;
  int mr = 0, mc = 0;
  const TRFTableCellData* cell = Rows->GetMainCell(row, col, mr, mc);
  // A cell counts as selected when its rectangle overlaps the selected one, so spanning cells that
  // reach in count as well.
  return mr < top + rows && top < mr + cell->RowsSpanned && mc < left + cols && left < mc + cell->ColsSpanned;
}

void TRFTableItemInfo::UpdateSelectedStates() {
  for (int r = 0; r < RowCount(); ++r)
    for (int c = 0; c < ColCount(); ++c) {
      TRFTableCellData* cell = Rows->Cell(r, c);
      if (!cell) continue;
      if (IsCellSelected(r, c)) {
        cell->State.set(dsWholeSelected);
        continue;
      }
      // The start cell keeps its text selection, because dragging back into it continues the
      // selection of text there.
      if (r != SelStartRow || c != SelStartCol) cell->Deselect(false);
      cell->State.reset(dsWholeSelected);
    }
  if (TCustomRFFormattedData* document = FormattedDocument()) document->Invalidate();
}

bool TRFTableItemInfo::CanClearSelectedCells() {
  if (!Options.Contains(rftoEditing)) return false;
  // Without selected cells there is nothing here to forbid; the protection of a text selection is
  // tested elsewhere.
  if (!StateFlags.Contains(rftsCellsSelected) || !InEditableDocument()) return true;
  for (int r = 0; r < RowCount(); ++r)
    for (int c = 0; c < ColCount(); ++c) {
      TRFTableCellData* cell = Rows->Cell(r, c);
      if (cell && IsCellSelected(r, c) && !cell->CanDeleteContent()) return false;
    }
  return true;
}

// Empties the selected cells as one undo step. False means it could not begin, for want of an
// editor, a selection or permission. True is returned even when a handler refused every cell.
bool TRFTableItemInfo::ClearSelectedCells() {
  TRFEditRFData* data = EditData();
  if (!data || !StateFlags.Contains(rftsCellsSelected)) return false;
  TRFChangeScope allowed(ChangeEditor(), true);
  if (!allowed) return false;
  TRFIntegerList rows, cols;
  for (int r = 0; r < RowCount(); ++r)
    for (int c = 0; c < ColCount(); ++c) {
      if (!Rows->Cell(r, c) || !IsCellSelected(r, c)) continue;
      bool allow = true;
      // Handlers are asked before anything changes, so a refused cell is simply left out of the
      // record.
      if (OnCellEditing) OnCellEditing(this, r, c, true, allow);
      if (!allow) continue;
      rows.Add(r);
      cols.Add(c);
    }
  if (rows.Count() == 0) return true;
  const int itemNo = GetOwnItemNo();
  Integer minWidth = 0;
  // Measured before the clearing, for the comparison ReformatItem makes.
  data->GetItemMinWidth(itemNo, minWidth);
  {
    TChange change(this);
    auto* record = AddTableUndoInfo<TRFUndoCellsClear>(data, GetUndoItemNo(), true, true);
    if (record) {
      record->Rows.Assign(rows);
      record->Cols.Assign(cols);
    }
    Rows->ClearCells(record ? &record->Cells : nullptr, rows, cols, record);
  }
  RequestWidthRecalc();
  data->ReformatItem(itemNo, minWidth);
  RestartSpelling();
  data->Changed();
  return true;
}

void TRFTableItemInfo::RestartSpelling() {
  TRFEditRFData* data = EditData();
  if (!StateFlags.Contains(rftsInDocument) || !data || !data->Editor()) return;
  // Spelling is checked from the root editor, from the table's place on.
  data->Editor()->RootEditor()->LiveSpellingRestartFrom(Rows->HoldingDocument, GetOwnItemNo(), 0);
}

// ---- hit tests and resizing ----

bool TRFTableItemInfo::FindCellAt(Integer x, Integer y, int& row, int& col) {
  const TRFTableItemFormattingInfo* info = FormattingInfo.get();
  row = col = -1;
  // After a change of the grid the old layout has other counts and cannot be used.
  if (Rows->Empty() || info->RowStarts.Count() != RowCount() || info->ColStarts.Count() != ColCount()) return false;
  const TRFTableCellData* first = Rows->Cell(0, 0);
  // The outer frame is as wide as the first cell's left and top edge, so both sides of it are
  // taken off. A rim of one pixel inside belongs to the borders.
  if (!RFPointInBounds(x, y, first->Left + 1, first->Top + 1, info->TableWidth - 2 * first->Left - 2,
                       info->TableHeight - 2 * first->Top - 2))
    return false;
  int r = 0, c = 0;
  while (r + 1 < RowCount() && info->RowStarts[r + 1] <= y) ++r;
  while (c + 1 < ColCount() && info->ColStarts[c + 1] <= x) ++c;
  const TRFTableCellData* cell = Rows->GetMainCell(r, c, row, col);
  return RFPointInBounds(x, y, cell->Left + 1, cell->Top + 1, cell->Width - 2, cell->Height - 2);
}

// Mouse moves mostly stay in one cell, so the last hit is tried first. It is checked against the
// grid and the point again, as both may have changed.
bool TRFTableItemInfo::GetCellAt(Integer x, Integer y, int& row, int& col) {
  if (HitRow >= 0 && HitRow < RowCount() && HitCol >= 0 && HitCol < ColCount())
    if (const TRFTableCellData* cell = Rows->Cell(HitRow, HitCol);
        cell && RFPointInBounds(x, y, cell->Left + 1, cell->Top + 1, cell->Width - 2, cell->Height - 2)) {
      row = HitRow;
      col = HitCol;
      return true;
    }
  const bool found = FindCellAt(x, y, row, col);
  HitRow = row;
  HitCol = col;
  return found;
}

// Finds the border near a position: 0 is the outer one at the start, k the one between lines k - 1
// and k, the count the one at the end, and -1 none. prevStart gives the start of the line before
// the border, from which a resize measures.
int TRFTableItemInfo::BorderAt(Integer pos, Integer extent, Integer outer, Integer inner, const TRFIntegerList& starts,
                               Integer& prevStart, Integer& borderPos) const {
  if (pos < 0 || pos > extent) return -1;
  // A border can be caught within half its width, but at least 2 pixels to either side, so thin
  // ones can still be grabbed. With an inner width of 4 before a column at 60 the middle is 58 and
  // 56 to 60 count.
  auto near = [&](Integer middle, Integer width) { return std::abs(middle - pos) <= std::max<Integer>(width / 2, 2); };
  if (near(outer / 2, outer)) {
    prevStart = -1;
    borderPos = outer / 2;
    return 0;
  }
  const int count = starts.Count();
  if (near(extent - outer / 2, outer)) {
    prevStart = starts[count - 1];
    borderPos = extent - outer / 2;
    return count;
  }
  for (int k = 1; k < count; ++k)
    if (near(starts[k] - inner / 2, inner)) {
      prevStart = starts[k - 1];
      borderPos = starts[k] - (inner + 1) / 2;
      return k;
    }
  return -1;
}

int TRFTableItemInfo::GetColBorderAt(Integer x, Integer& prevStart, Integer& borderX) const {
  return BorderAt(x, FormattingInfo->TableWidth, BorderWidth + BorderHSpacing + CellBorderWidth,
                  2 * CellBorderWidth + CellHSpacing, FormattingInfo->ColStarts, prevStart, borderX);
}

int TRFTableItemInfo::GetRowBorderAt(Integer y, Integer& prevStart, Integer& borderY) const {
  return BorderAt(y, FormattingInfo->TableHeight, BorderWidth + BorderVSpacing + CellBorderWidth,
                  2 * CellBorderWidth + CellVSpacing, FormattingInfo->RowStarts, prevStart, borderY);
}

namespace {

// Positions in the gaps give -1. The starts grow, so the search ends at the first one beyond the
// position.
int IndexAt(Integer pos, const TRFIntegerList& starts, const TRFIntegerList& sizes) {
  for (int i = 0; i < starts.Count() && starts[i] <= pos; ++i)
    if (pos <= starts[i] + sizes[i]) return i;
  return -1;
}

}  // namespace

int TRFTableItemInfo::GetColAt(Integer x) const { return IndexAt(x, FormattingInfo->ColStarts, FormattingInfo->ColWidths); }

int TRFTableItemInfo::GetRowAt(Integer y) const { return IndexAt(y, FormattingInfo->RowStarts, FormattingInfo->RowHeights); }

bool TRFTableItemInfo::IsOnCellContent(const TRFTableCellData* cell, Integer x, Integer y) const {
  return RFPointInBounds(x, y, cell->Left + CellHPadding, cell->Top + CellVPadding, cell->Width - 2 * CellHPadding,
                         cell->Height - 2 * CellVPadding);
}

// Stores a new width in the cells after a drag. newWidth runs from the column's start to the
// border. With keepTotal the next column takes up the difference, so the table's right edge stays
// where it is.
void TRFTableItemInfo::ResizeColumn(int col, Integer newWidth, bool keepTotal) {
  const TRFTableItemFormattingInfo* info = FormattingInfo.get();
  const bool last = col == ColCount() - 1;
  {
    TChange change(this);
    // The cells starting in the column, and those spanning into it from the left and ending in it.
    auto apply = [&](int column, Integer own, const std::function<Integer(const TRFTableCellData*)>& spanned) {
      // If the column has a cell of its own, that cell holds the width and the spanning ones get
      // 0, which leaves them free; two sources could contradict each other.
      bool unspanned = false;
      for (int r = 0; r < RowCount(); ++r)
        if (const TRFTableCellData* cell = Rows->Cell(r, column); cell && cell->ColsSpanned == 1) {
          unspanned = true;
          SetCellBestWidth(own, r, column);
        }
      if (!spanned) return;
      for (int r = 0; r < RowCount(); ++r) {
        int mr = 0, mc = 0;
        TRFTableCellData* cell = Rows->GetMainCell(r, column, mr, mc);
        if (mr == r && mc < column && mc + cell->ColsSpanned - 1 == column)
          SetCellBestWidth(unspanned ? 0 : spanned(cell), r, mc);
      }
    };
    if (Rows->IsPercentCol(col)) {
      // The width dragged is up to the middle of the border, so the border's half and the spacing
      // are taken off before the percentage is worked out.
      const Integer w = last ? newWidth - (BorderWidth + BorderHSpacing + CellBorderWidth) / 2
                             : newWidth - CellBorderWidth - CellHSpacing / 2;
      // Columns sharing no width (a table not laid out since) keep theirs.
      const Integer shared = info->TableWidth - GetHorzOverhead();
      if (shared > 0) {
        const Integer right = info->ColStarts[col] + w;
        // 150 of 600 shared pixels become -25. The bound of -1 keeps a very narrow column from
        // turning into 0, which would mean no width at all.
        apply(col, std::min<Integer>(w * -100 / shared, -1), [&](const TRFTableCellData* cell) {
          return std::min<Integer>((cell->Left - right) * 100 / shared, -1);
        });
      }
    } else {
      auto pixels = [&](int column, Integer width) {
        // At the last column the part to take off is half of the outer frame, elsewhere half of
        // the gap between columns. The result is at least 1, since 0 stands for automatic.
        const Integer rest = column == ColCount() - 1 ? (BorderWidth + BorderHSpacing + CellBorderWidth + 1) / 2
                                                      : CellBorderWidth + CellHSpacing / 2;
        return std::max<Integer>(width - 2 * CellHPadding - rest, 1);
      };
      apply(col, pixels(col, newWidth), [&](const TRFTableCellData* cell) {
        return std::max<Integer>(cell->Width + newWidth - 2 * CellHPadding - info->ColWidths[col], 1);
      });
      if (keepTotal && !last && !Rows->IsPercentCol(col + 1)) {
        const Integer inner = 2 * CellBorderWidth + CellHSpacing;
        // Where the next column ends now. Its new width is what remains from its moved start to
        // there.
        const Integer nextBorder = col + 2 < ColCount()
                                       ? info->ColStarts[col + 2] - (inner + 1) / 2
                                       : info->TableWidth - (BorderWidth + BorderHSpacing + CellBorderWidth) / 2;
        const Integer nextStart = info->ColStarts[col] + newWidth + (inner + 1) / 2;
        // Null for the spanning part: cells reaching into the next column keep their width.
        apply(col + 1, pixels(col + 1, nextBorder - nextStart), nullptr);
      }
    }
  }
  AfterResize(1, col);
}

void TRFTableItemInfo::ResizeRow(int row, Integer newHeight) {
  const TRFTableItemFormattingInfo* info = FormattingInfo.get();
  {
    TChange change(this);
    const Integer rest = row == RowCount() - 1 ? (BorderWidth + BorderVSpacing + CellBorderWidth + 1) / 2
                                               : CellVSpacing / 2 + CellBorderWidth;
    // A row may go down to 0, unlike a column, because the content still gives it its height.
    const Integer height = std::max<Integer>(newHeight - 2 * CellVPadding - rest, 0);
    bool unspanned = false;
    for (int c = 0; c < ColCount(); ++c)
      if (const TRFTableCellData* cell = Rows->Cell(row, c); cell && cell->RowsSpanned == 1) {
        unspanned = true;
        SetCellBestHeight(height, row, c);
      }
    for (int c = 0; c < ColCount(); ++c) {
      // A cell that spans rows and ends in this one gets the height from its own top to the new
      // border, unless a cell of the row itself took it.
      int mr = 0, mc = 0;
      const TRFTableCellData* cell = Rows->GetMainCell(row, c, mr, mc);
      if (mc == c && mr < row && mr + cell->RowsSpanned - 1 == row)
        SetCellBestHeight(unspanned ? 0 : std::max<Integer>(info->RowStarts[row] + newHeight - cell->Top, 0), mr, c);
    }
  }
  AfterResize(0, row);
}

// Kind 0 is a row and 1 a column, with index as the number of the line. Forgetting the table's
// width makes the next formatting lay everything out.
void TRFTableItemInfo::AfterResize(int kind, int index) {
  FormattingInfo->TableWidth = 0;
  RequestWidthRecalc();
  TRFEditRFData* data = EditData();
  if (!data) return;
  if (kind == 0) {  // a column's width waits for the full reformat that follows
    data->ReformatFromItem(false, true, false, GetOwnItemNo(), false);
    data->Invalidate();
  }
  data->Changed();
  if (TCustomRichFlowEdit* editor = data->Editor(); editor && editor->OnItemResize)
    editor->OnItemResize(editor->RootEditor(), data, GetOwnItemNo(), kind, index);
}

// ---- the mouse ----

TCustomRFFormattedData::TRFMouseCaptureHandler TRFTableItemInfo::ResizeHandler() {
  return TCustomRFFormattedData::TRFMouseCaptureHandler(this, &TRFTableItemInfo::DrawResizeLine);
}

// Passes a move on to the item under the pointer, in coordinates of that item. Where there is none
// the hint is cleared, or the last one would stay.
void TRFTableItemInfo::CellItemMouseMove(TRFTableCellData* cell, TShiftState shift, Integer x, Integer y) {
  if (cell->State[dsMakingSelection]) return;
  const Integer cx = x - cell->Left - CellHPadding, cy = y - cell->Top - CellVPadding - cell->GetExtraVOffs();
  const int d = cell->GetDrawItemAt(cx, cy);
  if (d < 0 || d >= cell->DrawItems()->Count()) return cell->SetItemHint("");
  const TRFDrawLineInfo* drawItem = cell->DrawItems()->GetItems(d);
  cell->GetItem(drawItem->ItemNo)->ItemMouseMoveAt(shift, cx - drawItem->Left, cy - drawItem->Top, drawItem->ItemNo, cell);
}

bool TRFTableItemInfo::ItemMouseMoveAt(TShiftState shift, Integer x, Integer y, int, TCustomRFData* rfData) {
  auto* document = static_cast<TCustomRFFormattedData*>(rfData);
  // While a border is dragged the document draws the line, and the table does not react to moves.
  if (Rows->Empty() || document->HasMouseCapture(ResizeHandler())) return false;
  if (BusyCount > 0) return true;
  int row = -1, col = -1;
  if (GetCellAt(x, y, row, col)) {
    // The far end of the selection follows the pointer. Cells are repainted just when the end
    // changed slots, not on each move within one.
    if (MouseSelecting && shift.Contains(ssLeft)) {
      const int rowOffs = row - SelStartRow, colOffs = col - SelStartCol;
      const bool changed = rowOffs != SelRowOffs || colOffs != SelColOffs;
      SelRowOffs = rowOffs;
      SelColOffs = colOffs;
      if (rowOffs || colOffs) StateFlags.Include(rftsCellsSelected);
      else StateFlags.Exclude(rftsCellsSelected);
      if (changed) {
        UpdateSelectedStates();
        document->Invalidate();
        if (CellEditor) CellEditor->SetSelectedLook(StateFlags.Contains(rftsCellsSelected));
      }
    }
    TRFTableCellData* cell = Rows->Cell(row, col);
    // During a cell selection the cells do not get the moves, since they would select text of
    // their own.
    if (!(MouseSelecting && StateFlags.Contains(rftsCellsSelected)) && IsOnCellContent(cell, x, y)) {
      cell->MouseMove(shift, x, y);
      CellItemMouseMove(cell, shift, x, y);
      return true;
    }
  } else {
    const bool selecting = document->GetOptions() & rfoAllowSelection, sizing = EditingAllowed();
    Integer prev = 0, at = 0;
    const int c = GetColBorderAt(x, prev, at);
    TCursor cursor = crArrow;
    // The cursor tells what a press would do: select rows at the left edge, columns at the top, or
    // resize at the other borders. ItemMouseDownAt checks the same conditions, so the two have to
    // be changed together.
    if (c == 0 && Options.Contains(rftoRowSelect) && selecting) cursor = crRFSelectRow;
    else if (c > 0 && Options.Contains(rftoColSizing) && sizing) cursor = crHSplit;
    else if (const int r = GetRowBorderAt(y, prev, at); r == 0 && Options.Contains(rftoColSelect) && selecting)
      cursor = crRFSelectCol;
    else if (r > 0 && Options.Contains(rftoRowSizing) && sizing) cursor = crVSplit;
    document->SetCursor(cursor);
    return true;
  }
  document->SetCursor(crArrow);
  return true;
}

// Handles a press in three places: a cell that can be edited opens its editor, a cell that cannot
// begins a selection, and a border begins a resize or selects a row or column.
bool TRFTableItemInfo::ItemMouseDownAt(TMouseButton button, TShiftState shift, Integer x, Integer y, int itemNo,
                                       TCustomRFData* rfData) {
  auto* document = static_cast<TCustomRFFormattedData*>(rfData);
  if (Rows->Empty() || BusyCount > 0 || document->State[dsDblClickSelected]) return false;
  const bool editing = EditingAllowed();
  auto focus = [&] {
    if (TWinControl* control = document->GetParentControl(); editing && control && control->CanFocus())
      control->SetFocus();
  };
  int row = -1, col = -1;
  if (GetCellAt(x, y, row, col) && (button == mbLeft || button == mbRight) && InEditableDocument() &&
      Options.Contains(rftoEditing))
    return EditCellByMouse(button, shift, x, y, row, col, itemNo);
  if (GetCellAt(x, y, row, col)) {
    DestroyInplaceEditor(true);
    focus();
    TRFTableCellData* cell = Rows->Cell(row, col);
    if (button == mbLeft) {
      document->SetInplaceEditedCell(cell, this);
      ActiveRow = row;
      ActiveCol = col;
    }
    if (IsOnCellContent(cell, x, y)) cell->MouseDown(button, shift, x, y);
    // The selection starts merely as a possibility and becomes real when the pointer reaches
    // another cell. With a drag pending the press belongs to that.
    if (button == mbLeft && !document->GetOutermostDocument()->State[dsDragPending] &&
        StartCellSelection(row, col, false))
      document->Invalidate();
    return false;
  }
  const bool colSizing = editing && Options.Contains(rftoColSizing), rowSizing = editing && Options.Contains(rftoRowSizing);
  if (button != mbLeft || !(Options.Contains(rftoRowSizing) || Options.Contains(rftoColSizing) ||
                            Options.Contains(rftoRowSelect) || Options.Contains(rftoColSelect))) {
    focus();
    return false;
  }
  Integer prev = 0, at = 0;
  auto startResize = [&](int index, Integer pos, bool column) {
    CloseEditorSaving();  // reopened with its caret after the drop
    ResizeIndex = index;
    ResizeStart = prev;
    // The distance from the pointer to the border, added again at the release. A border at 100
    // caught at 102 gives -2, so letting go at 150 puts it at 148 and it does not jump.
    ResizeOffset = at - pos;
    ResizeDownPos = pos;
    if (column) StateFlags.Include(rftsResizingColumn);
    else StateFlags.Exclude(rftsResizingColumn);
    if (shift.Contains(ssShift)) StateFlags.Include(rftsResizeWithShift);
    else StateFlags.Exclude(rftsResizeWithShift);
    document->SetMouseCapture(ResizeHandler());
    document->GetMouseItemCoords(this, ClientX, ClientY);
  };
  // Both calls write prev and at. The column is tested and used before the row test overwrites
  // them.
  const int e = colSizing || Options.Contains(rftoRowSelect) ? GetColBorderAt(x, prev, at) : -1;
  if (e > 0 && colSizing) {
    startResize(e, x, true);
    return false;
  }
  const int r = rowSizing || Options.Contains(rftoColSelect) ? GetRowBorderAt(y, prev, at) : -1;
  if (r > 0 && rowSizing) {
    startResize(r, y, false);
    return false;
  }
  // a selection holds the mouse until the release
  auto hold = [&] { document->GetMouseItemCoords(this, ClientX, ClientY); };
  if (r == 0 && Options.Contains(rftoColSelect)) {
    if (const int c = GetColAt(x); c >= 0) {
      SelectCols(c, 1);
      hold();
    }
  } else if (e == 0 && Options.Contains(rftoRowSelect)) {
    if (const int rr = GetRowAt(y); rr >= 0) {
      SelectRows(rr, 1);
      hold();
    }
  }
  return false;
}

void TRFTableItemInfo::DrawResizeLine(TCustomRFFormattedData* document, int, Integer y, Integer x) {
  TCanvas* canvas = document->GetCanvas();
  if (!canvas) return;
  TPen* pen = canvas->Pen();
  // Inverts the pixels, so drawing the same line a second time removes it.
  pen->SetMode(pmNot);
  pen->SetWidth(1);
  pen->SetStyle(psSolid);
  canvas->Brush()->SetStyle(bsClear);
  // Every 8 pixels three single pixels, at +0, +2 and +4.
  if (StateFlags.Contains(rftsResizingColumn)) {
    // The line cannot go left of the start of the column being resized. Table and scroll offsets
    // turn that start into a place in the window.
    const Integer pos = std::max(x, ResizeStart + PaintLeft - document->GetHOffs());
    for (Integer i = 0; i < document->GetHeight(); i += 8)
      for (Integer d : {0, 2, 4}) Line(canvas, pos, i + d, pos, i + d + 1);
  } else {
    const Integer pos = std::max(y, ResizeStart + PaintTop - document->GetVOffs());
    for (Integer i = 0; i < document->GetWidth(); i += 8)
      for (Integer d : {0, 2, 4}) Line(canvas, i + d, pos, i + d + 1, pos);
  }
  pen->SetMode(pmCopy);
}

// Ends what the press began. A resize changes the column or row before the border, a selection is
// completed, and other releases go to the cell under the pointer.
bool TRFTableItemInfo::ItemMouseUpAt(TMouseButton button, TShiftState shift, Integer x, Integer y, int itemNo,
                                     TCustomRFData* rfData) {
  auto* document = static_cast<TCustomRFFormattedData*>(rfData);
  if (Rows->Empty() || BusyCount > 0) return false;
  int row = -1, col = -1;
  const bool onCell = GetCellAt(x, y, row, col);
  TRFTableCellData* cell = onCell ? Rows->Cell(row, col) : nullptr;
  if (button == mbLeft && document->HasMouseCapture(ResizeHandler())) {
    document->ReleaseMouseCapture(ResizeHandler());
    if (TRFChangeScope change(ChangeEditor(), true); change) {
      // A release where the press was changes nothing, so a mere click on a border leaves no undo
      // step.
      if (StateFlags.Contains(rftsResizingColumn) && x != ResizeDownPos) {
        // The border's number is one more than that of the column before it. Width is counted from
        // that column's start, with the offset of the press added.
        ResizeColumn(ResizeIndex - 1, x + ResizeOffset - ResizeStart, !StateFlags.Contains(rftsResizeWithShift));
        if (TRFEditRFData* data = EditData()) {
          data->ReformatFromItem(true, true, false, itemNo, false);
          data->Invalidate();
        }
      } else if (!StateFlags.Contains(rftsResizingColumn) && y != ResizeDownPos)
        ResizeRow(ResizeIndex - 1, y + ResizeOffset - ResizeStart);
    }
    document->UnsetLastMouseItem(this);
    // Also after a refused or empty resize, because the press closed the editor in any case.
    ReopenSavedEditor();
    return false;
  }
  if (button == mbLeft) {
    if (MouseSelecting && !CellEditor) {
      // The start cell took the press, so it gets the release, wherever the pointer is now.
      if (SelStartRow >= 0 && SelStartRow < RowCount() && SelStartCol >= 0 && SelStartCol < ColCount())
        if (TRFTableCellData* start = Rows->Cell(SelStartRow, SelStartCol)) start->MouseUp(button, shift, x, y);
      ReleaseSelectedEditedCell(document);
    } else if (!CellEditor && cell && IsOnCellContent(cell, x, y)) {
      cell->MouseUp(button, shift, x, y);
    }
    document->UnsetLastMouseItem(this);
    // No resize was running, so the remembered caret has no use any more.
    SavedEditorState.Valid = false;
    MouseSelecting = false;
    return false;
  }
  if (cell && IsOnCellContent(cell, x, y)) cell->MouseUp(button, shift, x, y);
  // (a cell standing for an edited cell of a table nested in it keeps that)
  if (button == mbRight && cell && (document->GetOptions() & rfoRClickDeselects) && !IsCellSelected(row, col) &&
      !document->IsItemPosInSelection(itemNo, 0, true) &&
      !(row == ActiveRow && col == ActiveCol && cell->SelectionExists(false)) && !cell->GetInplaceEditedItem())
    document->SetSelectionBounds(itemNo, 1, itemNo, 1);
  return false;
}

// ---- cell editing ----

namespace {

// The table's top-left corner in the client area of its document's control.
bool TableClientCoords(TCustomRFFormattedData* document, int itemNo, Integer& x, Integer& y) {
  // The item's place is in document coordinates; the scroll offsets turn it into one in the
  // window.
  if (!document->GetItemCoords(itemNo, x, y)) return false;
  x -= document->GetHOffs();
  y -= document->GetVOffs();
  return true;
}

}  // namespace

// Opens a cell in an editor laid over it. First the handler is asked and the old editor closed,
// then the new one takes settings and items, is placed and shown. An itemNo below 0 is looked up.
// It can end without an editor, so callers must test CellEditor afterwards.
void TRFTableItemInfo::CreateInplaceEditor(int itemNo, int row, int col, bool enableJumps, bool caretAtStart,
                                           bool caretAtEnd, bool forMouse, bool noEvent) {
  auto* document = dynamic_cast<TRFEditRFData*>(Rows->HoldingDocument);
  if (!StateFlags.Contains(rftsInDocument) || !document || !document->Editor()) return;
  CheckCell(row, col);
  // Asked before anything is closed, so a refusal leaves the present editor and selection as they
  // are. Reopening after undo or a resize passes noEvent and does not ask.
  if (!noEvent && OnCellEditing) {
    bool allow = true;
    OnCellEditing(this, row, col, false, allow);
    if (!allow) return;
  }
  if (itemNo < 0) itemNo = GetOwnItemNo();
  // the cell's items move into the editor's document: live spelling stands still and leaves the cell
  TCustomRichFlowEdit* root = document->Editor()->RootEditor();
  TRFLiveSpellingPause spelling(root);
  DestroyInplaceEditor(true);
  ClearCellSelection();
  document->StoreSelBounds(itemNo, 1, itemNo, 1);
  document->AfterSelectionChange(false);
  TRFTableCellData* cell = Rows->Cell(row, col);
  // Has to be measured while the cell still has its items; below they move to the editor.
  editorOffset_ = cell->GetExtraVOffs();
  TCustomRichFlowEdit* outer = document->Editor();
  if (outer->ReadOnly()) enableJumps = true;
  // Kept, like CachedEditorMinWidth further down, for FollowEditorSize, which compares with it to
  // see how much must be formatted anew.
  CachedMinItemWidth = document->CalculateMinItemWidth(itemNo);

  auto* editor = new TRFTableInplaceEdit(nullptr);
  CellEditor = editor;
  // Changes in the cell run through the table, so the outer document follows in size and counts as
  // changed.
  editor->ChangeCallback = [this](bool clearRedo) { EditorChanged(clearRedo); };
  editor->OnCaretGetOut = TRFCaretGetOutEvent(editor, &TRFTableInplaceEdit::CaretGetOut);
  editor->SetBiDiModeUnformatted(outer->BiDiMode());  // the empty editor is not formatted for it
  editor->AssignProperties(outer);
  editor->SetCursor(outer->Cursor());
  editor->Delimiters = outer->Delimiters;
  editor->RFFTextStylesReadMode = outer->RFFTextStylesReadMode;
  editor->RFFParaStylesReadMode = outer->RFFParaStylesReadMode;
  editor->EditorOptions = outer->EditorOptions;
  editor->EditorOptions.Include(rfoWantTabs);
  editor->CustomCaretInterval = outer->CustomCaretInterval;
  editor->SetUndoLimit(outer->UndoLimit() != 0 ? -1 : 0);
  if (dynamic_cast<TCustomRichFlow*>(document->GetParentControl())) {
    editor->OnRFMouseDown = TRFMouseEvent(this, &TRFTableItemInfo::EditorRFMouseDown);
    editor->OnRFMouseUp = TRFMouseEvent(this, &TRFTableItemInfo::EditorRFMouseUp);
    editor->OnMouseMove = TMouseMoveEvent(this, &TRFTableItemInfo::EditorMouseMove);
    editor->OnDragOver = TDragOverEvent(this, &TRFTableItemInfo::EditorDragOver);
    editor->OnDragDrop = TDragDropEvent(this, &TRFTableItemInfo::EditorDragDrop);
  }
  editor->SetColor(GetCellColor(cell));
  editor->Transparent = IsCellTransparent(cell);
  editor->SetOuterDocument(document);
  editor->SetCell(row, col, this, CellHPadding, CellVPadding);
  root->LiveSpellingCellRemoved(cell);
  // Moves the items and then points EditorData to their new document. Between these two lines the
  // content would be found in neither place by those who ask the cell, so nothing may come
  // between.
  editor->EditData()->AppendFrom(cell, true);
  cell->EditorData = editor->EditData();

  // Parented after it is filled, and shown after it is placed and formatted, so it does not appear
  // half done.
  editor->SetParent(outer);
  editor->SetVScrollVisible(false);
  editor->SetHScrollVisible(false);
  TableClientCoords(document, itemNo, ClientX, ClientY);
  PlaceEditor(ClientX + cell->Left, ClientY + cell->Top + editorOffset_, cell->Width, cell->Height - editorOffset_);
  editor->Format();
  if (editor->ClientHeight() < editor->EditData()->DocumentHeight()) editor->Scrolled = true;

  if (forMouse) {
    // Identifies the click that opened the editor, so that it can be told from a later one.
    editor->OpenTime = GetMessageTime();
    editor->OpenPos = GetMessagePos();
  }
  if (enableJumps) editor->EditData()->EnableJumps(true);
  editor->SetVisible(true);
  document->SetInplaceEditedCell(cell, this);
  outer->OpenInplaceEditor(editor);
  ActiveRow = row;
  ActiveCol = col;
  CachedEditorMinWidth = editor->EditData()->CalculateMinWidthFrom(0);

  TRFEditRFData* data = editor->EditData();
  // Without either flag the caret is left alone, for callers that set it themselves, such as a
  // mouse press or an undo. If both are given the end wins.
  if (caretAtEnd || caretAtStart) {
    const int last = data->ItemCount() - 1;
    if (caretAtEnd) data->SetCaretAt(last, data->ItemEndOffset(last), false);
    else data->SetCaretAt(0, data->ItemStartOffset(0), false);
    editor->CurTextStyleChanged();
    editor->CurParaStyleChanged();
  }
  {
    // the outer editor keeps its hyperlink mode and caret state while the focus moves into the cell
    TCustomRFData* outermost = document->GetOutermostDocument();
    outermost->State[dsKeepOnKillFocus] = true;
    TryFinally([&] { TRFScroller::SetControlFocus(editor); },
               [&] { outermost->State[dsKeepOnKillFocus] = false; });
  }
  // The focus may have been refused, and a caret should blink in the focused editor alone.
  if (editor->Focused()) data->StartCustomCaretTimer();
}

// Closes the open editor. With notify the document gives the cell up first; without it the table
// itself is going away and the editor is told so.
void TRFTableItemInfo::DestroyInplaceEditor(bool notify) {
  TRFTableInplaceEdit* editor = CellEditor;
  if (!editor || editorDestroying_) return;
  // Releasing the cell and deleting the editor can lead back here; the flag ends the second call,
  // which would delete the editor twice. It is reset also on an exception.
  editorDestroying_ = true;
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{editorDestroying_};
  if (notify) {
    if (auto* document = dynamic_cast<TCustomRFFormattedData*>(Rows->HoldingDocument))
      document->ReleaseInplaceEditedCell(editor->Cell);
  } else {
    editor->SetTableClosing();
  }
  delete editor;
}

// Takes the content back from the editor into its cell, hands the undo steps outwards, formats the
// cell and clears the references to the editor. With clearing, for a document that is emptied or
// has no window, formatting and repainting are left out.
void TRFTableItemInfo::EndEdit(bool clearing) {
  TRFTableInplaceEdit* editor = CellEditor;
  if (!editor) return;
  auto* document = dynamic_cast<TRFEditRFData*>(Rows->HoldingDocument);
  TWinControl* control = document ? document->GetParentControl() : nullptr;
  if (!document || document->GetOutermostDocument()->State[dsClearing] || !control || !control->HandleAllocated())
    clearing = true;
  // Comes before the items leave the editor, since the records note its caret and the numbers of
  // its items.
  TransferUndo(true);
  TRFTableCellData* cell = editor->Cell;
  const int row = editor->Row, col = editor->Col;
  TRFEditRFData* data = editor->EditData();
  int startItem = -1, startOffs = 0, endItem = -1, endOffs = 0;
  // Read from the editor before its items move, to be set in the cell at the end.
  data->GetItemSelectionBounds(startItem, startOffs, endItem, endOffs);
  // Reset first, so the cell stands for its own content again when the items arrive.
  cell->EditorData = nullptr;
  cell->AppendFrom(data, true);
  if (!clearing) {
    // Formatting has to see the cell as one without an editor; the pointer is set again until the
    // selection is restored.
    CellEditor = nullptr;
    TCustomRFData* outermost = document->GetOutermostDocument();
    struct TPartial {
      TCustomRFData* Outermost;
      bool Was;
      ~TPartial() { Outermost->State[dsPartialFormatting] = Was; }
    } partial{outermost, outermost->State[dsPartialFormatting]};
    outermost->State[dsPartialFormatting] = true;
    cell->ForceFormat(0);
    CellEditor = editor;
    // The selection is restored only if both ends still lie in the content.
    if (startItem >= 0 && startItem < cell->ItemCount() && endItem < cell->ItemCount())
      cell->StoreSelBounds(startItem, startOffs, endItem, endOffs);
  }
  CellEditor = nullptr;
  // The outer control may have a different editor by now, which must not be lost.
  if (auto* scroller = dynamic_cast<TRFScroller*>(control); scroller && scroller->InplaceEditor == editor)
    scroller->InplaceEditor = nullptr;
  if (!clearing) {
    document->Invalidate();
    if (TCustomRichFlowEdit* outer = document->Editor()) {
      outer->DoCaretMove();
      // In a read-only document hyperlinks work without Ctrl, so they are switched on again after
      // the editor is gone.
      if (outer->ReadOnly()) document->EnableJumps(true);
    }
  }
  if (OnCellEndEdit) OnCellEndEdit(this, row, col, clearing);
}

namespace {
// Whether the undo (redo) list of an editor around the document's, up to the root editor, keeps a group open.
bool GroupOpenFurtherOut(TRFEditRFData* document, bool redo) {
  // Climbs from cell editor to cell editor up to the root and stops at the first list with an open
  // group.
  TCustomRichFlowEdit* editor = document->Editor();
  while (auto* cell = dynamic_cast<TRFTableInplaceEdit*>(editor)) {
    editor = cell->OuterEditor();
    if (!editor) return false;
    TRFEditRFData* data = editor->EditData();
    const TRFUndoList* list = redo ? static_cast<TRFUndoList*>(data->RedoList.get()) : data->UndoList.get();
    if (list->GroupDepth > 0) return true;
  }
  return false;
}
}  // namespace

// Packs what the cell editor can undo and redo into one record for each of the two lists of the
// outer document, so that the steps survive the editor. A later undo outside opens the cell again
// and gives the steps back.
void TRFTableItemInfo::TransferUndo(bool) {
  TRFEditRFData* outer = EditData();
  if (!CellEditor || !outer) return;
  TRFEditRFData* inner = CellEditor->EditData();
  inner->CommitInplaceUndo();  // a nested cell's editor hands its groups over first, in their order
  auto transfer = [&](auto& innerList, TRFUndoList* outerList, bool redo) {
    using TList = std::remove_reference_t<decltype(*innerList)>;
    // Nothing to hand over. An outer group that was begun and stayed empty is removed on this
    // occasion.
    if (innerList->Count() == 0) {
      outerList->PopIfEmpty();
      return;
    }
    // Beginning a sequence changes the outer state, while this may run in the midst of an outer
    // undo that still needs it.
    const Byte state = outer->UndoState;
    const bool joining = outerList->GroupDepth > 0;  // a group kept open takes the record
    // A group kept open further out takes it with the cell editor's record holding it: all go at once.
    const bool atOnce = joining || GroupOpenFurtherOut(outer, redo);
    const bool opened =
        redo ? outer->BeginRedoSequence(rfutModifyItem, "") : outer->BeginUndoSequence(rfutModifyItem, false);
    outer->UndoState = state;
    if (!opened) return;
    auto* record = new TRFUndoCellModify;
    record->RecordKind = rfudkModifyItem;
    record->Row = CellEditor->Row;
    record->Col = CellEditor->Col;
    // The caret at this moment is where the user left the cell; undoing brings it back there
    // first.
    record->CaretItem = inner->GetCurItemNo();
    record->CaretOffset = inner->GetOffsetInCurItem();
    record->ItemNo = GetUndoItemNo();
    record->IsRedo = redo;
    record->AtOnce = atOnce;
    // the editor goes on with an empty list (after the last transfer until it goes)
    auto* fresh = new TList(innerList->RFData);
    // The new list has to keep the editor's limit, as the editor may go on being used.
    fresh->MaxGroups = innerList->MaxGroups;
    delete record->InnerList;
    record->InnerList = innerList.release();
    innerList.reset(fresh);
    outerList->AddInfo(record, outer->Editor());
    // A group made for this record takes the caret of the cell's last step. A group that was
    // already open keeps its own.
    if (TRFUndoInfos* last = record->InnerList->LastGroup(); last && !joining) {
      outerList->LastGroup()->CaretItem = last->CaretItem;
      outerList->LastGroup()->CaretOffset = last->CaretOffset;
    }
  };
  transfer(inner->UndoList, outer->UndoList.get(), false);
  transfer(inner->RedoList, outer->RedoList.get(), true);
}

// Remembers cell and selection, or just the caret, by item numbers. It stays valid as long as the
// cell's content does not change.
void TRFTableItemInfo::SaveEditorState() {
  if (!CellEditor) return;
  TSavedEditorState& s = SavedEditorState;
  CellEditor->EditData()->GetLinearSelectionBounds(s.StartItem, s.StartOffs, s.EndItem, s.EndOffs);  // or the caret
  s.Row = CellEditor->Row;
  s.Col = CellEditor->Col;
  s.Valid = true;
}

void TRFTableItemInfo::CloseEditorSaving() {
  SavedEditorState.Valid = false;
  if (!CellEditor) return;
  // The editor would be deleted in the middle of its own mouse press.
  if (CellEditor->MouseDownInEditor) throw ERFTableInplaceError("Cannot destroy cell inplace editor at this time");
  SaveEditorState();
  DestroyInplaceEditor(true);
}

void TRFTableItemInfo::ReopenSavedEditor() {
  if (!SavedEditorState.Valid) return;
  // Copied and marked as used before the editor is created, since that runs other code of the
  // table that may save a state again.
  const TSavedEditorState s = SavedEditorState;
  SavedEditorState.Valid = false;
  // The resize between may have gone with other changes; the cell must still exist and not lie
  // under a spanning one.
  if (s.Row >= RowCount() || s.Col >= ColCount() || !Rows->Cell(s.Row, s.Col)) return;
  CreateInplaceEditor(-1, s.Row, s.Col, false, true, false, false, true);
  if (!CellEditor) return;
  TRFEditRFData* data = CellEditor->EditData();
  const bool fits = s.StartItem >= 0 && s.StartItem < data->ItemCount() && s.EndItem < data->ItemCount();
  // Equal ends are a caret and not a selection, and the two are set by different calls. Numbers
  // that no longer fit leave the caret at the start.
  if (fits && s.StartItem == s.EndItem && s.StartOffs == s.EndOffs) data->SetCaretAt(s.StartItem, s.StartOffs, true);
  else if (fits) data->SetSelectionBounds(s.StartItem, s.StartOffs, s.EndItem, s.EndOffs);
  CellEditor->Invalidate();
}

void TRFTableItemInfo::RefreshSavedState() {
  // Renews the remembered state just when it belongs to the cell that is open now.
  if (SavedEditorState.Valid && CellEditor && SavedEditorState.Row == CellEditor->Row &&
      SavedEditorState.Col == CellEditor->Col)
    SaveEditorState();
}

// Gives the editor its window rectangle. A cell higher than 10000 gets an editor of that height
// which scrolls its text and is redrawn whole. Padding changes noted by PropertyStored become
// margins here and are then ticked off.
void TRFTableItemInfo::PlaceEditor(Integer left, Integer top, Integer width, Integer height) {
  TRFTableInplaceEdit* editor = CellEditor;
  editor->Scrolled = height > 10000;
  editor->FullRedraw = editor->Scrolled;
  height = std::min<Integer>(height, 10000);
  editor->SetBounds(left, top, width, height);
  if (StateFlags.Contains(rftsEditorMarginsChanged)) {
    editor->LeftMargin = editor->RightMargin = CellHPadding;
    editor->TopMargin = editor->BottomMargin = CellVPadding;
    editor->Format();
  }
  if (editor->EditData()->DocumentHeight() > height) editor->Scrolled = true;
  StateFlags.Exclude(rftsEditorMarginsChanged);
}

// Called when the document places its controls after scrolling or formatting. It remembers the
// table's place in the window and moves the open editor with its cell.
void TRFTableItemInfo::PlaceEmbeddedControls(Integer x, Integer y, bool reformatted) {
  TRFFullLineItemInfo::PlaceEmbeddedControls(x, y, reformatted);
  ClientX = x;
  ClientY = y;
  if (!CellEditor || !CellEditor->Cell) return;
  TRFTableCellData* cell = CellEditor->Cell;
  editorOffset_ = cell->GetExtraVOffs();  // the editor's document may have grown or shrunk
  const Integer top = editorOffset_ + y + cell->Top;
  // The real top goes into the tag, and the window's top is worked out from it, so the place is
  // known even where the window cannot be put there.
  CellEditor->SetTag(top);
  PlaceEditor(x + cell->Left, TRFScroller::GetControlTagTop(CellEditor), cell->Width, cell->Height - editorOffset_);
}

// The table is fitted before the change is announced, so handlers see the new layout.
void TRFTableItemInfo::EditorChanged(bool clearRedo) {
  TRFEditRFData* document = EditData();
  if (!document) return;
  FollowEditorSize();
  document->Change(clearRedo);
}

// Lets the table grow or shrink with the text typed into the open cell, and formats as little as
// possible around it. The flag rftsPlacingEditor keeps it from being entered again while it moves
// the editor itself.
void TRFTableItemInfo::FollowEditorSize() {
  TRFEditRFData* document = EditData();
  if (document && !StateFlags.Contains(rftsPlacingEditor) && CellEditor && CellEditor->TestAndClearResized()) {
    FormattingInfo->TableWidth = 0;
    TPlacingEditor placing(StateFlags);
    const TRect before = CellEditor->BoundsRect();
    const int itemNo = GetOwnItemNo();
    bool full = false;
    const Integer editorMin = CellEditor->EditData()->CalculateMinWidthFrom(0);
    if (editorMin != CachedEditorMinWidth) {
      CachedEditorMinWidth = editorMin;
      const Integer itemMin = document->CalculateMinItemWidth(itemNo);
      // The whole document is formatted only when the table's minimum width changed and counts for
      // the document's. At a width of 600, going from 550 to 580 touches the table's paragraph
      // alone, going from 580 to 650 everything.
      full = itemMin != CachedMinItemWidth &&
             (CachedMinItemWidth >= document->DocumentWidth() || itemMin > document->DocumentWidth());
      CachedMinItemWidth = itemMin;
    }
    if (full) {
      document->Format(false, true, 0, 0, false, nullptr);
    } else if (const int drawNo = document->FindDrawItemOfItem(itemNo); drawNo >= 0) {
      document->FormatParas(drawNo, drawNo, true, 0);
    }
    // The formatting above has sized the editor again. That is its result and not a new request.
    CellEditor->TestAndClearResized();
    if (TableClientCoords(document, itemNo, ClientX, ClientY)) PlaceEmbeddedControls(ClientX, ClientY, true);
    // The rectangles are compared so that typing within a line does not repaint the outer control.
    if (CellEditor->BoundsRect() != before)
      if (TWinControl* control = document->GetParentControl()) control->Refresh();
  }
}

// The edited cell of an editing document: the editor follows the cell's new width.
void TRFTableItemInfo::FormatEditedCell(TRFTableCellData* cell, bool reformatEditor) {
  TRFTableInplaceEdit* editor = CellEditor;
  // A table is formatted in several situations; just the editor of this very cell may follow.
  if (!editor || editor->Cell != cell) return;
  TPlacingEditor placing(StateFlags);
  // a new width formats the editor (keeping its caret)
  if (editor->Width() != cell->Width) editor->SetWidth(cell->Width);
  else if (reformatEditor) editor->Reformat();
}

// Opens the cell under the pointer, or uses the editor already there, and passes the press on so
// that the caret lands where the user clicked.
bool TRFTableItemInfo::EditCellByMouse(TMouseButton button, TShiftState shift, Integer x, Integer y, int row,
                                       int col, int itemNo) {
  TRFTableCellData* cell = Rows->Cell(row, col);
  auto* document = dynamic_cast<TCustomRFFormattedData*>(Rows->HoldingDocument);
  // A right click on selected cells, or with the table inside a text selection, keeps that
  // selection for the commands that follow.
  if (button == mbRight && (IsCellSelected(row, col) || (document && document->IsItemPosInSelection(itemNo, 0, true) &&
                                                         document->IsItemPosInSelection(itemNo, 1, true))))
    return false;
  const bool wasOpen = CellEditor && CellEditor->Cell == cell;
  if (!wasOpen) CreateInplaceEditor(itemNo, row, col, shift.Contains(ssCtrl), false, false, button == mbLeft, false);
  TRFTableInplaceEdit* editor = CellEditor;
  if (!editor || editor->Cell != cell) return false;
  const Integer textStyle = editor->CurTextStyleNo(), paraStyle = editor->CurParaStyleNo();
  editor->PressAt(button, shift, x - cell->Left, y - cell->Top - editorOffset_);
  // The press runs handlers that may have closed the editor or opened another, so the old pointer
  // is compared and not used.
  if (wasOpen || CellEditor != editor) return false;
  // A new editor has to announce the styles at its caret. If the press changed a style it was
  // announced then; if not, it is done here.
  if (editor->CurTextStyleNo() == textStyle) editor->CurTextStyleChanged();
  if (editor->CurParaStyleNo() == paraStyle) editor->CurParaStyleChanged();
  return false;
}

void TRFTableItemInfo::PostEditorMouse(Byte event, TMouseButton button, TShiftState shift, Integer x, Integer y) {
  if (!CellEditor || !dynamic_cast<TCustomRFFormattedData*>(Rows->HoldingDocument)) return;
  // the item of the outermost document that holds the table, through enclosing cells
  int itemNo = GetOwnItemNo();
  // For a table inside cells the loop ends with the item of the outermost document, since the
  // receiver knows only its own items.
  for (TCustomRFData* document = Rows->HoldingDocument; document && document->GetParentDocument();
       document = document->GetParentDocument()) {
    TRFSubDocLocation* location = nullptr;
    document->GetParentInfo(itemNo, location);
  }
  const POINT p = CellEditor->ToOuter(x, y);
  auto* data = new TRFMouseUpDownMessageData;
  data->Event = event;
  data->X = p.x;
  data->Y = p.y;
  data->ItemNo = itemNo;
  data->Shift = static_cast<Byte>(shift.Mask());
  data->Button = static_cast<Byte>(button);
  CellEditor->PostToOuterData(data);
}

void TRFTableItemInfo::EditorRFMouseDown(TCustomRichFlow*, TMouseButton button, TShiftState shift, Integer,
                                         Integer x, Integer y) {
  PostEditorMouse(3, button, shift, x, y);
}

void TRFTableItemInfo::EditorRFMouseUp(TCustomRichFlow*, TMouseButton button, TShiftState shift, Integer, Integer x,
                                       Integer y) {
  PostEditorMouse(2, button, shift, x, y);
}

void TRFTableItemInfo::EditorMouseMove(TObject*, TShiftState shift, int x, int y) {
  if (!CellEditor) return;
  // Coordinates are moved from the editor to the outer control, which then appears as the sender.
  if (TCustomRichFlow* outer = CellEditor->OuterControl(); outer && outer->OnMouseMove)
    outer->OnMouseMove(outer, shift, x + CellEditor->Left(), y + CellEditor->Top());
}

// Without a handler of its own the outer control refuses, as it would itself.
void TRFTableItemInfo::EditorDragOver(TObject*, TObject* source, int x, int y, TDragState state, bool& accept) {
  TCustomRichFlow* outer = CellEditor ? CellEditor->OuterControl() : nullptr;
  accept = outer && outer->OnDragOver;
  if (accept) outer->OnDragOver(outer, source, x + CellEditor->Left(), y + CellEditor->Top(), state, accept);
}

void TRFTableItemInfo::EditorDragDrop(TObject*, TObject* source, int x, int y) {
  if (!CellEditor) return;
  if (TCustomRichFlow* outer = CellEditor->OuterControl(); outer && outer->OnDragDrop)
    outer->OnDragDrop(outer, source, x + CellEditor->Left(), y + CellEditor->Top());
}

// Gives the steps packed by TransferUndo back to an editor of the same cell, opening it if
// necessary, and has them undone there. Nothing happens when the item is no longer a table or no
// editor can be opened.
void TRFUndoCellModify::Undo(TRFEditRFData* data) {
  auto* table = dynamic_cast<TRFTableItemInfo*>(data->GetItem(ItemNo));
  if (!table) return;
  TRFUndoList* opposite = data->GetUndoDest();  // the outer group this undoing fills
  // Opened without asking the handler and without setting the caret, as the record does that
  // itself.
  if (!table->CellEditor || table->CellEditor->Row != Row || table->CellEditor->Col != Col)
    table->CreateInplaceEditor(ItemNo, Row, Col, false, false, false, false, true);
  TRFTableInplaceEdit* editor = table->CellEditor;
  if (!editor) return;
  TRFEditRFData* inner = editor->EditData();
  TRFUndoList* target = IsRedo ? static_cast<TRFUndoList*>(inner->RedoList.get()) : inner->UndoList.get();
  const int groups = InnerList->Count();
  // The groups go over in their order and the record is left with an empty list.
  while (InnerList->Count()) {
    auto* group = InnerList->GetGroup(0);
    InnerList->DeleteWithoutFree(0);
    target->AddInfos(group, editor);
  }
  if (AtOnce) return PerformAtOnce(table, groups, opposite);
  if (CaretItem >= 0 && CaretItem < inner->ItemCount()) inner->SetCaretAt(CaretItem, CaretOffset, false);
  // The step itself is posted and runs after the outer undo has finished. Until then the editor
  // takes no input that would come before it.
  editor->SetReadOnlyRaw(true);
  if (editor->HandleAllocated()) PostMessage(editor->Handle(), IsRedo ? WM_RFCELLREDO : WM_RFCELLUNDO, 0, 0);
}

// Undoes the steps immediately, for records inside a larger outer group whose parts must go
// together. The editor writes its redo groups to its own list; they are gathered from there into
// an opposite record for the outer one.
void TRFUndoCellModify::PerformAtOnce(TRFTableItemInfo* table, int groups, TRFUndoList* opposite) {
  TRFTableInplaceEdit* editor = table->CellEditor;
  TRFEditRFData* inner = editor->EditData();
  TRFUndoList* from = IsRedo ? static_cast<TRFUndoList*>(inner->RedoList.get()) : inner->UndoList.get();
  TRFUndoList* back = IsRedo ? inner->UndoList.get() : static_cast<TRFUndoList*>(inner->RedoList.get());
  back->DeleteLastIfEmpty();
  // Groups already in the list belong to other steps. What is added behind this number comes from
  // the steps performed now.
  const int kept = back->Count();
  for (int i = 0; i < groups && from->Count() > 0; ++i) {
    if (IsRedo) from->Redo(inner);
    else from->Undo(inner);
  }
  inner->UndoState = 0;
  // The change callback is not relied on here, so the table is fitted to the new content directly.
  table->FollowEditorSize();
  auto* record = new TRFUndoCellModify;
  record->RecordKind = RecordKind;
  record->Row = Row;
  record->Col = Col;
  record->CaretItem = inner->GetCurItemNo();
  record->CaretOffset = inner->GetOffsetInCurItem();
  record->ItemNo = ItemNo;
  record->IsRedo = !IsRedo;
  record->AtOnce = true;
  record->InnerList->RFData = back->RFData;
  // Takes the new groups from the same index, as the list closes up, which keeps their order.
  while (back->Count() > kept) {
    auto* group = back->GetGroup(kept);
    back->DeleteWithoutFree(kept);
    record->InnerList->AddInfos(group, nullptr);
  }
  // Without an outer group to fill, or with nothing gathered, the record would belong to nobody,
  // so it is freed together with what it holds.
  if (opposite && opposite->Count() > 0 && record->InnerList->Count() > 0) opposite->AddInfo(record, editor);
  else delete record;
}

}  // namespace qz
