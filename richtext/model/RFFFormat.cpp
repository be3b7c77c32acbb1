/*
 * Writes a rich-text document to a stream as RFF records and reads such records back into a
 * document. A record is a header line of space-separated fields followed by as many data lines as
 * the header announces. The public methods at the end build a writer or a reader for one call and
 * turn failures into a false result. The writer puts background, style, marker and layout blocks
 * before the items, because the reader works in one forward pass and needs the style maps before
 * it meets the items that use them. Binary data travels as hexadecimal lines or as length-prefixed
 * blocks.
 */
#include "richtext/model/RFFFormat.h"

#include "richtext/model/RFBackground.h"
#include "richtext/model/RFGraphicItems.h"
#include "richtext/model/RFMarkerItems.h"

#include "richtext/model/RFFHelpers.h"
#include "richtext/model/RFTextRun.h"
#include "richtext/model/RFUnicode.h"

#include "platform/classes/Filers.h"
#include "platform/controls/Graphics.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TryFinally.h"

#include <cstring>
#include <utility>
#include <vector>

namespace qz {

// ---- layout block --------------------------------------------------------------------------------------------

void TRFLayoutInfo::SaveToStream(TStream* stream, bool withSize, bool withoutMargins) const {
  // The cut fields are written only when one of the two cuts is set. No flag records this; the
  // loader infers it from the size, so size and fields must stay in step.
  const bool cut = FirstParaCut != 0 || LastParaCut != 0;
  const Integer kind = withoutMargins ? 1 : 0;
  // The margins part is six integers and one byte, 25 bytes; the cut part is four integers, 16
  // bytes. With both, size is 41.
  const Integer size = (withoutMargins ? 0 : 25) + (cut ? 16 : 0);
  auto put = [stream](Integer v) { stream->WriteBuffer(&v, 4); };
  // The prefix counts what follows it: the kind and size fields (8 bytes) and the body, so 49 for
  // a body of 41. In a binary record this same number serves as the length of the binary line.
  if (withSize) put(size + 8);
  put(kind);
  put(size);
  if (!withoutMargins) {
    for (Integer v : {LeftMargin, RightMargin, TopMargin, BottomMargin, MinTextWidth, MaxTextWidth}) put(v);
    const Byte bidi = static_cast<Byte>(BiDiMode);
    stream->WriteBuffer(&bidi, 1);
  }
  if (cut)
    for (Integer v : {FirstParaCut, LastParaCut, CutParaListNo, CutParaLevel}) put(v);
}

void TRFLayoutInfo::SaveTextToStream(TStream* stream, bool withoutMargins) const {
  TMemoryStream ms;
  // No size prefix here, because the end of the hexadecimal line already bounds the data;
  // LoadFromHex likewise reads without one.
  SaveToStream(&ms, false, withoutMargins);
  AnsiString hex;
  RFStreamToHex(&ms, hex);
  RFWriteLine(stream, hex);
}

// Reads the parts in the order SaveToStream wrote them and lowers size by what each consumed. A
// part that is absent leaves its fields as they were before the call.
void TRFLayoutInfo::LoadFromStream(TStream* stream, bool withSize) {
  auto get = [stream] {
    Integer v = 0;
    stream->ReadBuffer(&v, 4);
    return v;
  };
  // The total is read only to move past it; the inner size field governs the rest.
  if (withSize) get();
  const Integer kind = get();
  Integer size = get();
  if (kind == 0) {
    // A kind 0 block must hold at least the whole margins part, otherwise the reads below would
    // run into whatever follows the block.
    if (size < 25) throw ERichFlowError("Invalid RFF format");
    LeftMargin = get();
    RightMargin = get();
    TopMargin = get();
    BottomMargin = get();
    MinTextWidth = get();
    MaxTextWidth = get();
    Byte bidi = 0;
    stream->ReadBuffer(&bidi, 1);
    // A byte beyond the last direction is brought down to rfbdRightToLeft, so the cast cannot
    // yield a value outside the enumeration's range.
    BiDiMode = static_cast<TRFBiDiMode>(std::min<Byte>(bidi, rfbdRightToLeft));
    size -= 25;
  }
  // What remains after the margins tells whether cut fields follow: 41 - 25 = 16 means they do, 25
  // - 25 = 0 means they do not.
  if (size >= 16) {
    FirstParaCut = get();
    LastParaCut = get();
    CutParaListNo = get();
    CutParaLevel = get();
    size -= 16;
  }
  // Surplus bytes are skipped, so a longer block still leaves the stream positioned at its end.
  if (size > 0) stream->Seek(size, soCurrent);
  WasRead = true;
}

bool TRFLayoutInfo::LoadFromHex(std::string_view text) {
  TMemoryStream ms;
  if (!RFHexToStream(text, &ms)) return false;
  // Decoding leaves the position behind the bytes just written, so it must go back to the start
  // before loading.
  ms.SetPosition(0);
  LoadFromStream(&ms, false);
  return true;
}

void TRFLayoutInfo::LoadFromBinary(std::string_view bytes) {
  TMemoryStream ms;
  ms.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  ms.SetPosition(0);
  // The bytes come without a size prefix, since the reader has already used it up as the length of
  // the binary line.
  LoadFromStream(&ms, false);
}

namespace {

// Runs body with the document attached to the list styles, whose image lists then travel by tag.
template <class Body>
void WithListDocument(TRFListInfos* lists, TCustomRFData* document, Body body) {
  // The earlier document is kept and put back even when body throws, so the list styles do not go
  // on pointing at this one.
  TCustomRFData* before = std::exchange(lists->RFData, document);
  TryFinally(body, [&] { lists->RFData = before; });
}

// ---- writer --------------------------------------------------------------------------------------------------

// While it lives, a list marker's current number stands as its explicit start (a part of a document keeps
// the numbers the whole gave it).
class TNumberAsStart {
 public:
  // With active false, or for an item that is no list marker, marker_ stays null and both
  // constructor and destructor do nothing. This lets WriteItems create one for each non-text item
  // without testing its kind.
  TNumberAsStart(TCustomRFItemInfo* item, bool active)
      : marker_(active && item->StyleNo == rfsListMarker ? static_cast<TRFMarkerItemInfo*>(item) : nullptr) {
    if (!marker_) return;
    startFrom_ = marker_->StartFrom;
    reset_ = marker_->Reset;
    // A marker showing 7 is thus saved with start 7 and a reset, and reads back as 7 even when the
    // markers before it are left out.
    marker_->StartFrom = marker_->Counter;
    marker_->Reset = true;
  }
  // The item belongs to the live document, so its own start and reset values must come back once
  // it has been written, also when writing throws.
  ~TNumberAsStart() {
    if (!marker_) return;
    marker_->StartFrom = startFrom_;
    marker_->Reset = reset_;
  }
  TNumberAsStart(const TNumberAsStart&) = delete;
  TNumberAsStart& operator=(const TNumberAsStart&) = delete;

 private:
  TRFMarkerItemInfo* marker_;
  Integer startFrom_ = 0;
  bool reset_ = false;
};

// Writes one range of a document as records. Write settles the range and the leading blocks, then
// WriteItems moves through the items, each call returning the index to go on with. Text goes out
// through WriteTextRecord, other items write themselves. The members from mode_ onward carry the
// state of a single Write, so an object serves one call.
class TRFFWriter {
 public:
  TRFFWriter(TCustomRFData* document, TStream* stream)
      : doc_(document), stream_(stream), style_(document->GetRFStyle()), options_(document->GetRFFOptions()),
        binary_(options_ & rffoSaveBinary), tagsAreStrings_(document->TagsArePChars()) {}

  // Mode 0: the document; 1: the selection; 2: the selection as a part of the document (with the cut
  // paragraphs in the layout and the markers before it); 3: the document as a page.
  void Write(int mode, TRFLayoutInfo* layout, TRFBackground* background, TColor color) {
    // A selection inside an item being edited in place belongs to that item's own document, so a
    // second writer for that document takes over entirely.
    TCustomRFData* edited = mode == 1 ? doc_->InplaceEditingDocument() : nullptr;
    if (edited) return TRFFWriter(edited, stream_).Write(1, layout, background, color);
    TCustomRFItemInfo* holder = mode == 1 ? doc_->GetPartialSelectedItem() : nullptr;
    // An empty document yields no output at all, not even the version line.
    if (doc_->ItemCount() == 0) return;
    mode_ = mode;
    if (holder) {  // the item writes the part it holds after the header and the styles
      RFWriteLine(stream_, "-8 1 3");
      if (style_) WriteStyleBlocks();
      holder->SaveRFFSelection(stream_, doc_);
      return;
    }
    first_ = 0;
    // Whole-document bounds are set first; the selection modes then overwrite them.
    firstOffs_ = doc_->ItemStartOffset(0);
    last_ = doc_->ItemCount() - 1;
    lastOffs_ = doc_->ItemEndOffset(last_);
    if (mode == 1 || mode == 2) doc_->GetSelectionBounds(first_, firstOffs_, last_, lastOffs_);
    // The parts are those of the items at the range's ends; WriteItems hands them on so that such
    // an item can write just its part.
    if (mode == 2) doc_->GetSavedParts(startPart_, endPart_);
    if (first_ < 0 || last_ >= doc_->ItemCount() || first_ > last_) return;
    // Version 1.3 tells the reader that headers carry an options field and that tags are quoted.
    // The optional third number, the UTF-8 mark, is not written, so the reader's utf8_ stays
    // false.
    RFWriteLine(stream_, "-8 1 3");
    if (mode != 1 && (options_ & rffoSaveBack) && background) WriteBackground(*background, color);
    if (style_ && ((doc_->GetDocumentFlags() & dfMainData) || mode == 1)) WriteStyleBlocks();
    // WriteCuts must run before WriteLayout: it fills the cut fields of the same layout object
    // that WriteLayout then saves.
    if (mode == 2 && layout) WriteCuts(*layout);
    if (mode != 1 && (options_ & rffoSaveLayout) && layout) WriteLayout(*layout);
    if (first_ == last_ && doc_->GetItem(first_)->StyleNo >= 0) {
      // A range within one text item becomes a single record holding the characters between the
      // two offsets.
      WritePart(first_, firstOffs_, lastOffs_);
    } else {
      if (mode == 1) WriteMarkerBefore();
      // The step comes from WriteItems, because one record may cover several joined text items.
      for (int i = first_; i <= last_;) i = WriteItems(i);
    }
    if (doc_->PendingCheckpoint && last_ == doc_->ItemCount() - 1 && lastOffs_ == 1)
      WriteCheckpoint(*doc_->PendingCheckpoint);
  }

 private:
  AnsiString Tag(const TRFTag& tag) const {
    AnsiString text;
    RFFTagToText(tagsAreStrings_, tag, text);
    return text;
  }

  // A data line of bytes: hexadecimal in the text form, a length-prefixed block in the binary form.
  void WriteData(TMemoryStream& data) {
    if (binary_) {
      RFCopyStreamWithSize(&data, stream_);
      return;
    }
    AnsiString hex;
    RFStreamToHex(&data, hex);
    RFWriteLine(stream_, hex);
  }

  // The mode field of a header: 2 makes the reader take the record's last line as a
  // length-prefixed block, 0 as ordinary text.
  int Mode() const { return binary_ ? 2 : 0; }

  void WriteStyleBlock(int block, TCollection* collection) {
    // The fields are kind, line count, paragraph, options, mode, tag and block number. Text styles
    // in the text form give "-9 2 0 0 0 0 1", followed by the style name and the hexadecimal data;
    // the reader skips the name line.
    RFWriteLine(stream_, Format("-9 2 0 0 %d 0 %d", {Mode(), block}));
    RFWriteLine(stream_, style_->Name());
    TMemoryStream data;
    WriteCollectionToStream(&data, collection);
    WriteData(data);
  }

  // Text styles go first: when the reader merges paragraph and list styles, it passes along the
  // map built from the text styles.
  void WriteStyleBlocks() {
    if (options_ & rffoSaveTextStyles) WriteStyleBlock(1, style_->TextStyles());
    // Paragraph and list styles are written for a root document only, so a document nested in an
    // item does not repeat them.
    if ((options_ & rffoSaveParaStyles) && doc_->GetRootDocument() == doc_) {
      WriteStyleBlock(2, style_->ParaStyles());
      WithListDocument(style_->ListStyles(), doc_, [&] { WriteStyleBlock(4, style_->ListStyles()); });
    }
    if (mode_ == 2) return;
    TStringList* properties = doc_->GetDocProperties();
    if ((options_ & rffoSaveDocProperties) && properties && properties->Count() > 0) {
      // The line count must equal the lines that follow, because the reader counts lines to find
      // the next header. Each property is escaped so that it fits on one line.
      RFWriteLine(stream_, Format("-9 %d 0 0 0 0 5", {properties->Count()}));
      for (int i = 0; i < properties->Count(); ++i) {
        AnsiString escaped;
        RFFEscape(properties->Strings(i), escaped);
        RFWriteLine(stream_, escaped);
      }
    }
    TCustomRFDocParameters* parameters = doc_->GetDocParameters(false);
    if ((options_ & rffoSaveDocProperties) && parameters) {
      // GetRFFLineCount and SaveToRFF must agree on the number of lines, or the reader would take
      // a leftover line for a header.
      RFWriteLine(stream_, Format("-9 %d 0 0 0 0 7", {parameters->GetRFFLineCount()}));
      parameters->SaveToRFF(stream_);
    }
  }

  void WriteBackground(const TRFBackground& background, TColor color) {
    const TRFItemBackgroundStyle style = background.GetItemBackStyle();
    TGraphic* picture = background.GetImage();
    if (!picture || picture->Empty() || style == rfbsColor) {
      // Without a usable picture, or in the plain colour style, the record has no data lines and
      // carries just the style and colour in its header.
      RFWriteLine(stream_, Format("-7 0 -1 0 0 0 %d %d", {static_cast<int>(style), static_cast<int>(color)}));
      return;
    }
    RFWriteLine(stream_, Format("-7 2 0 0 %d 0 %d %d", {Mode(), static_cast<int>(style), static_cast<int>(color)}));
    // The class name comes before the data so that the reader knows which graphic to create for
    // it.
    RFWriteLine(stream_, picture->ClassName());
    if (binary_) {
      RFWriteGraphicToStream(stream_, picture);
      return;
    }
    AnsiString hex;
    RFGraphicToHex(picture, hex);
    RFWriteLine(stream_, hex);
  }

  void WriteLayout(const TRFLayoutInfo& layout) {
    // For a document nested in another the margins are left out; its layout then holds at most the
    // cut fields.
    const bool withoutMargins = doc_->GetRootDocument() != doc_;
    RFWriteLine(stream_, Format("-9 2 0 0 %d 0 3", {Mode()}));
    // An empty first line stands where style blocks have the name: the reader takes block data
    // from the second line.
    RFWriteLine(stream_, "");
    if (binary_) layout.SaveToStream(stream_, true, withoutMargins);
    else layout.SaveTextToStream(stream_, withoutMargins);
  }

  void WriteCheckpoint(const TRFCPInfo& cp) {
    // The two flags follow the tag, and the escaped name is the record's single data line. The
    // reader gives the checkpoint to the next item it inserts.
    RFWriteLine(stream_, Format("-2 1 0 0 0 %s %d %d", {Tag(cp.Tag), cp.RaiseEvent ? 1 : 0, cp.Persistent ? 1 : 0}));
    AnsiString escaped;
    RFFEscape(cp.Name, escaped);
    RFWriteLine(stream_, escaped);
  }

  // Text items that follow item first and can share its record.
  bool Joins(const TCustomRFItemInfo* first, const TCustomRFItemInfo* next) const {
    // One header speaks for all joined lines, so style, paragraph, flags, tag and hint must agree.
    // Continuing items stay apart because the reader lets the second and later lines of a record
    // start anew, and an item with a checkpoint needs that record directly before it.
    return next->StyleNo == first->StyleNo && !next->GetContinuesPara() && !first->GetContinuesPara() &&
           next->ParaNo == first->ParaNo && next->ItemFlags == first->ItemFlags &&
           RFTagsEqual(next->Tag, first->Tag, tagsAreStrings_) && next->Hint == first->Hint && !next->Checkpoint;
  }

  // The cut paragraphs at the range's ends and, in the root, the markers before the range (block 6).
  void WriteCuts(TRFLayoutInfo& layout) {
    const TCustomRFItemInfo* item = doc_->GetItem(first_);
    // The first paragraph is cut when the range starts inside its first item, or when that item
    // itself continues a paragraph begun earlier.
    layout.FirstParaCut = firstOffs_ > doc_->ItemStartOffset(first_) || !item->StartsParagraph();
    if (layout.FirstParaCut) {
      const TCustomRFItemInfo* paraStart = doc_->GetItem(doc_->GetFirstParaItem(first_));
      // The list and level of the paragraph's marker are noted, since the marker may lie outside
      // the range.
      if (paraStart->StyleNo == rfsListMarker) {
        const auto* marker = static_cast<const TRFMarkerItemInfo*>(paraStart);
        layout.CutParaListNo = marker->ListNo;
        layout.CutParaLevel = marker->Level;
      }
    }
    // The last paragraph is cut when the range ends before its last item does, or when the item
    // after the range still belongs to that paragraph.
    layout.LastParaCut = lastOffs_ < doc_->ItemEndOffset(last_) ||
                         (last_ + 1 < doc_->ItemCount() && !doc_->GetItem(last_ + 1)->StartsParagraph());
    TRFMarkerList* markers = doc_->GetMarkerList(false);
    if (doc_->GetRootDocument() != doc_ || !markers) return;
    // Counting stops at the first marker at or past first_, which relies on the marker list being
    // in item order.
    int count = 0;  // the markers before the range
    while (count < markers->Count() && doc_->GetItemNo(markers->GetItem(count)) < first_) ++count;
    RFWriteLine(stream_, Format("-9 2 0 0 %d 0 6", {Mode()}));
    RFWriteLine(stream_, "");
    if (binary_) {
      markers->SaveToStream(stream_, count, true);
    } else {
      markers->SaveAsHexLine(stream_, count);
    }
  }

  // In a selection, a list marker that begins the first paragraph before the range goes first; the range's
  // first record then continues its paragraph.
  void WriteMarkerBefore() {
    const int paraStart = doc_->GetFirstParaItem(first_);
    // The marker is outside when it precedes the first item, or when it is the first item but the
    // range begins at its end. Otherwise WriteItems writes it in the normal course.
    const bool outside = paraStart < first_ || firstOffs_ >= doc_->ItemEndOffset(first_);
    TCustomRFItemInfo* marker = doc_->GetItem(paraStart);
    if (!outside || marker->StyleNo != rfsListMarker) return;
    marker->SaveRFF(stream_, doc_, paraStart, marker->ParaNo, false);
    // Tells the next record to attach itself to this marker, whatever its own paragraph flags say.
    continueMarker_ = true;
  }

  // Outside the range: a first item the range starts after, a last item it ends before (an empty text is in).
  bool Outside(int index) const {
    const bool emptyText = doc_->GetItem(index)->StyleNo >= 0 && doc_->ItemLength(index) == 0;
    // An empty text has no width, so the offset tests below would drop it at either end of the
    // range.
    if (emptyText) return false;
    return (index == first_ && firstOffs_ >= doc_->ItemEndOffset(index)) ||
           (index == last_ && lastOffs_ <= doc_->ItemStartOffset(index));
  }

  bool PartlyCovered(int index) const {
    return (index == first_ && firstOffs_ > doc_->ItemStartOffset(index)) ||
           (index == last_ && lastOffs_ < doc_->ItemEndOffset(index));
  }

  // Writes the item at index, or a run of joined texts starting there, and returns the index after
  // what was handled.
  int WriteItems(int index) {
    if (Outside(index)) return index + 1;
    TCustomRFItemInfo* item = doc_->GetItem(index);
    // The checkpoint goes ahead of its item, as the reader holds it back for the next item
    // inserted.
    if (item->Checkpoint) WriteCheckpoint(*item->Checkpoint);
    if (item->StyleNo < 0) {
      // Must stay alive until SaveRFFPart has run; its destructor then restores the marker.
      const TNumberAsStart numbered(item, mode_ == 2 || mode_ == 3);
      // If one item is both first and last, the start part wins and the end part is used only when
      // there is no start part.
      TRFMultiDrawItemPart* part = index == first_ && startPart_ ? startPart_ : index == last_ ? endPart_ : nullptr;
      // After a marker written ahead, paragraph -1 makes the reader continue the previous item's
      // paragraph.
      item->SaveRFFPart(stream_, doc_, index, continueMarker_ ? -1 : item->ParaNo, continueMarker_, part);
      continueMarker_ = false;
      return index + 1;
    }
    // A cut text needs its own record because joined records copy whole item texts. A text that
    // continues a marker also stands alone, since the continuation must apply to it and to no
    // later line.
    if (PartlyCovered(index) || continueMarker_) {
      WritePart(index, index == first_ ? firstOffs_ : 1, index == last_ ? lastOffs_ : doc_->ItemEndOffset(index));
      return index + 1;
    }
    // With index 4 and three matching texts, end becomes 7 and the record announces 3 lines. A
    // last item that is only partly covered stops the run and is written by WritePart.
    int end = index + 1;
    while (end <= last_ && Joins(item, doc_->GetItem(end)) && !PartlyCovered(end)) ++end;
    WriteTextRecord(index, end, nullptr);
    return end;
  }

  // One record of the characters from offset 'from' up to 'to' of the text item.
  void WritePart(int index, int from, int to) {
    const TCustomRFItemInfo* item = doc_->GetItem(index);
    // Offsets that cross are taken as an empty text rather than a negative length.
    const AnsiString text = RFCopyItemText(item->ItemText, from, std::max(to - from, 0), item->ItemFlags);
    WriteTextRecord(index, index + 1, &text);
  }

  // The items from first to end as one record; a part replaces the single item's text.
  void WriteTextRecord(int first, int end, const AnsiString* part) {
    const TCustomRFItemInfo* item = doc_->GetItem(first);
    const bool unicode = item->IsUnicode();
    const bool continues = continueMarker_ || item->GetContinuesPara();
    // The low four flags are stored; the reader masks the options with the same 15.
    Byte flags = item->ItemFlags & 15;
    // Behind the marker the text must sit on the marker's line, so break flags are removed and the
    // flag for continuing is set.
    if (continueMarker_) flags = static_cast<Byte>((flags & ~(rfioPageBreakBefore | rfioBR)) | rfioSameAsPrev);
    // Cleared only after both uses above; the records that follow start paragraphs by their own
    // flags again.
    continueMarker_ = false;
    AnsiString styleText, para;
    RFFTextStyleToText(style_, style_ && (options_ & rffoUseStyleNames), item->StyleNo, styleText);
    RFFItemParaToText(item->ParaNo, doc_, continues, para);
    // Mode 3 marks UTF-16 text spelled in hexadecimal, used in the text form. In the binary form
    // the field is 0 and the UTF-16 units go out raw, with a separator the reader looks for.
    AnsiString header = Format("%s %d %s %d %d %s", {styleText, end - first, para, flags,
                                                      unicode && !binary_ ? 3 : 0, Tag(item->Tag)});
    // The hint comes after the tag, where the reader leaves the rest of the header to the item's
    // ReadRFFHeaderParams.
    if (!item->Hint.empty()) {
      AnsiString escaped;
      RFFEscape(item->Hint, escaped);
      header += ' ';
      header += AnsiQuotedStr(escaped, '"');
    }
    RFWriteLine(stream_, header);
    if (part) {
      RFWriteTextLine(stream_, *part, unicode, !binary_);
      return;
    }
    for (int i = first; i < end; ++i) RFWriteTextLine(stream_, doc_->GetItem(i)->ItemText, unicode, !binary_);
  }

  TCustomRFData* doc_;
  TStream* stream_;
  TRFStyle* style_;
  TRFFOptions options_;
  bool binary_;
  bool tagsAreStrings_;
  int mode_ = 0;
  // Range bounds: item indexes, both inclusive, each with an offset inside its item.
  int first_ = 0, firstOffs_ = 0, last_ = 0, lastOffs_ = 0;
  TRFMultiDrawItemPart *startPart_ = nullptr, *endPart_ = nullptr;
  // Set by WriteMarkerBefore and cleared by the first item record after it.
  bool continueMarker_ = false;
};

// ---- reader --------------------------------------------------------------------------------------------------

enum TLineKind { lkText, lkBinary, lkUnicode };

// The parsed header of one record, filled by ReadHeader and adjusted by MapNumbers before the data
// lines are read. Fields noted with a kind number are filled for that kind alone.
struct TRecord {
  Integer Kind = 0;
  // Set when the header gave a quoted style name. Kind then already is a number of this document
  // and must not pass through the map again; ParaByName works the same way for paragraphs.
  bool KindByName = false;
  Integer LineCount = 0;
  Integer ParaNo = 0;
  bool ParaByName = false;
  Integer Options = 0;
  // 2: the last data line is a length-prefixed block; 3: Unicode text lines are hexadecimal.
  Integer Mode = 0;
  TRFTag Tag;
  Integer Block = 0;       // -9
  Integer BackStyle = 0;   // -7
  Integer Color = 0;       // -7
  bool RaiseEvent = false;  // -2
  bool Persistent = false;  // -2
  // For a text record a template copied for each line, for other records the item to insert. It
  // stays null for version, checkpoint, background and property records.
  TOwned<TCustomRFItemInfo> Item;
};

// Ends the whole read. It does not derive from Exception, so the handler in ReadStyles, which
// turns an Exception into a warning, would let it pass through to Read.
class TRFFReadFailure {};

// Reads records into a document at index_. Read loops over ReadRecord: each header is parsed and
// its style numbers mapped, then its lines go to a block handler, an item or the text path.
// Inserted items all pass through InsertItem, which advances index_, and Finish links checkpoints
// and settles paragraphs, also after a failed read. An object serves one Read, since the buffer,
// position and maps are not reset.
class TRFFReader {
 public:
  TRFFReader(TCustomRFData* document, TStream* stream, int index, TRFLayoutInfo* layout, bool insertion,
             bool wholeDocument, TRFBackground* background, TColor* color)
      : doc_(document), style_(document->GetRFStyle()), options_(document->GetRFFOptions()), layout_(layout),
        background_(background), color_(color), insertion_(insertion), whole_(wholeDocument), index_(index), start_(index),
        tagsAreStrings_(document->TagsArePChars()) {
    // Everything from the current position to the end is taken into memory, so the stream is left
    // at its end even if a record fails early.
    const Int64 size = stream->Size() - stream->Position();
    data_ = AnsiString(static_cast<std::size_t>(std::max<Int64>(size, 0)), '\0');
    if (!data_.empty()) stream->ReadBuffer(data_.data(), static_cast<Integer>(data_.size()));
  }

  bool Read() {
    doc_->SetRFFReadWarnings(0);
    if (whole_ && doc_->GetDocProperties()) doc_->GetDocProperties()->Clear();
    // Tested before anything is inserted, when index_ still equals the start and ItemCount is the
    // old count.
    const bool toEnd = !insertion_ && index_ == doc_->ItemCount();
    // A checkpoint waiting at the end of the document becomes that of the first item added there.
    // The count drops here because InsertItem or Finish raises it again when the checkpoint finds
    // its place.
    if (toEnd && doc_->PendingCheckpoint) {
      pending_.reset(doc_->PendingCheckpoint);
      doc_->PendingCheckpoint = nullptr;
      --doc_->CheckpointCount;
    }
    bool ok = true;
    try {
      while (pos_ < data_.size()) ReadRecord();
    } catch (const TRFFReadFailure&) {
      // Items inserted before the failure remain in the document, which is why Finish runs in
      // either case.
      ok = false;
    } catch (const Exception&) {
      ok = false;
    }
    Finish(ok, toEnd);
    return ok;
  }

 private:
  [[noreturn]] static void Fail() { throw TRFFReadFailure(); }
  void Check(bool condition) {
    if (!condition) Fail();
  }
  // Warnings accumulate over the read; Read clears them at its start.
  void Warn(TRFFWarnings w) { doc_->SetRFFReadWarnings(doc_->GetRFFReadWarnings() | w); }

  // ---- lines ----

  AnsiString ReadLine(TLineKind kind) {
    // A length-prefixed line: the length must be non-negative and fit in the remaining data.
    // Nothing is searched for, so the block may hold any bytes, including line ends.
    if (kind == lkBinary) {
      Check(data_.size() - pos_ >= 4);
      Integer length = 0;
      std::memcpy(&length, data_.data() + pos_, 4);
      pos_ += 4;
      Check(length >= 0 && static_cast<std::size_t>(length) <= data_.size() - pos_);  // no read past the data
      AnsiString line = data_.substr(pos_, static_cast<std::size_t>(length));
      pos_ += static_cast<std::size_t>(length);
      return line;
    }
    if (kind == lkUnicode) {  // up to and past U+2029 or a zero unit, or to the end (an odd last byte is dropped)
      // Units are little-endian: bytes 41 00 29 20 give 0x0041 and then the separator 0x2029, so
      // the line is 2 bytes long and pos_ moves by 4.
      auto unit = [this](std::size_t i) { return static_cast<Byte>(data_[i]) | static_cast<Byte>(data_[i + 1]) << 8; };
      std::size_t end = pos_;
      while (end + 1 < data_.size() && unit(end) != 0x2029 && unit(end) != 0) end += 2;
      AnsiString line = data_.substr(pos_, end - pos_);
      pos_ = end + 1 < data_.size() ? end + 2 : data_.size();
      return line;
    }
    std::size_t end = pos_;
    while (end < data_.size() && data_[end] != 0 && data_[end] != '\r' && data_[end] != '\n') ++end;
    AnsiString line = data_.substr(pos_, end - pos_);
    pos_ = end;
    if (pos_ < data_.size() && data_[pos_] == 0) {  // a zero byte ends the line and is stepped over
      ++pos_;
      return line;
    }
    // CR LF counts as one line end, as does either alone. For "ab" CR LF "cd" the line is "ab" and
    // pos_ lands on "c".
    if (pos_ < data_.size() && data_[pos_] == '\r') ++pos_;
    if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
    return line;
  }

  // ---- header ----

  bool QuotedTags() const { return version_ > 1 || subVersion_ > 2; }

  // Takes the fields strictly in the order written, with p advancing over each one; a missing
  // mandatory field ends the read.
  void ReadHeader(const AnsiString& line, TRecord& r) {
    const char* p = line.c_str();
    if (style_ && *p == '"') Check(RFReadTextStyleRef(style_, p, r.Kind, r.KindByName, utf8_));
    else Check(RFGetNumber(p, r.Kind));
    // A version record has no line count or further common fields, so parsing stops here. Its
    // numbers steer how all later headers are read.
    if (r.Kind == rfsVersionInfo) {
      Integer utf8 = 0;
      Check(RFGetNumber(p, version_) && RFGetNumber(p, subVersion_));
      if (RFGetNumber(p, utf8)) utf8_ = utf8 >= 1;
      return;
    }
    Check(RFGetNumber(p, r.LineCount) && r.LineCount >= 0);
    if (style_ && *p == '"') Check(RFReadParaStyleRef(style_, p, r.ParaNo, r.ParaByName, utf8_));
    else Check(RFGetNumber(p, r.ParaNo));
    if (r.Kind != rfsCheckpoint && r.Kind != rfsBack && r.Kind != rfsDocProperty) {
      // Other kinds get their item now, so that the rest of the header and the data lines can be
      // handed to it.
      r.Item.reset(CreateRichFlowItem(r.Kind, doc_));
      if (r.Item) r.Item->BeforeLoading(3);
    }
    // The options field exists from version 1.2 on: a 1.3 stream has it, while without a version
    // record version_ is 0 and the next number is taken as the mode.
    if (version_ >= 1 && subVersion_ >= 2) Check(RFGetNumber(p, r.Options));
    Check(RFGetNumber(p, r.Mode));
    Check(RFReadTag(p, tagsAreStrings_, QuotedTags(), utf8_, r.Tag));
    if (r.Kind == rfsDocProperty) {
      Check(RFGetNumber(p, r.Block));
      // Reset when the header is met, before any line of the block, so that old parameters do not
      // mix with those read.
      if (r.Block == 7 && whole_ && (options_ & rffoLoadDocProperties))
        if (TCustomRFDocParameters* parameters = doc_->GetDocParameters(true)) parameters->Reset();
    } else if (r.Kind == rfsBack) {
      Check(RFGetNumber(p, r.BackStyle) && RFGetNumber(p, r.Color));
      const bool loadBack = options_ & rffoLoadBack;
      if (loadBack && whole_) TakeBackground(r);
      else if (loadBack && color_) *color_ = static_cast<TColor>(r.Color);  // an insertion: the colour only
    } else if (r.Kind == rfsCheckpoint) {
      Integer raise = 0, persistent = 0;
      // Both flags are optional and count as 0 when absent; the second is looked for only if the
      // first was there.
      if (RFGetNumber(p, raise)) RFGetNumber(p, persistent);
      r.RaiseEvent = raise != 0;
      r.Persistent = persistent != 0;
    } else if (r.Item) {
      r.Item->Tag = r.Tag;
      r.Item->ItemFlags = static_cast<Byte>(r.Options & 15);
      Check(r.Item->ReadRFFHeaderParams(p, doc_, utf8_));
    }
  }

  // ---- style numbers ----

  // Through the map of this read, then checked against the count; false when out of range.
  static bool TryMap(Integer& number, const TRFIntegerList* map, int count) {
    // With a map the number is an index into it; without one it is taken as the document's own.
    // Map 3, 5 and a count of 6 turn 1 into 5, while 2 is refused. The number may have been
    // replaced even when the result is false.
    if (map) {
      if (number < 0 || number >= map->Count()) return false;
      number = map->Get(number);
    }
    return number >= 0 && number < count;
  }

  // Out of range: a warning, then 0 or a failed read.
  Integer MapStyle(Integer number, const TRFIntegerList* map, int count, bool convert) {
    if (TryMap(number, map, count)) return number;
    Warn(rffwUnknownStyles);
    // When conversion is not allowed the read ends here, with the warning already recorded.
    Check(convert);
    return 0;
  }

  Integer MapTextStyle(Integer number) {
    // rfsDefStyle is a reserved value, not an index, so it must not go through the map.
    if (!style_ || number == rfsDefStyle) return number;
    return MapStyle(number, textMap_.get(), style_->TextStyles()->Count(), options_ & rffoConvUnknownStylesToZero);
  }

  void MapNumbers(TRecord& r) {
    if (!style_) return;
    // Negative kinds are not text styles and stay as they are, as does paragraph -1, which means
    // continuing the previous item.
    if (r.Kind >= 0 && !r.KindByName) r.Kind = MapTextStyle(r.Kind);
    if (r.ParaNo >= 0 && !r.ParaByName) {
      if (paraMap_) {
        // A paragraph number past the end of the map ends the read whatever the conversion option
        // says; the fallback to 0 applies only to the count check below.
        if (r.ParaNo >= paraMap_->Count()) {
          Warn(rffwUnknownStyles);
          Fail();
        }
        r.ParaNo = paraMap_->Get(r.ParaNo);
      }
      r.ParaNo = MapStyle(r.ParaNo, nullptr, style_->ParaStyles()->Count(), options_ & rffoConvUnknownStylesToZero);
    }
  }

  // ---- records ----

  void ReadRecord() {
    TRecord r;
    const AnsiString header = ReadLine(lkText);
    // An empty rest at the very end, such as after a final zero byte, is no record.
    if (header.empty() && pos_ >= data_.size()) return;
    ReadHeader(header, r);
    if (r.Kind == rfsVersionInfo) return;
    MapNumbers(r);
    if (r.Kind >= 0) return ReadTextRecord(r);
    AnsiString backClass;
    for (int i = 0; i < r.LineCount; ++i) {
      // Just the last line of a mode 2 record is a block; the lines before it, such as a name, are
      // text.
      const bool binaryLine = r.Mode == 2 && i == r.LineCount - 1;
      Check(pos_ < data_.size());
      // Lines are consumed even when no branch below wants them, so an unrecognised item kind is
      // skipped and the next header is still found.
      const AnsiString line = ReadLine(binaryLine ? lkBinary : lkText);
      if (r.Kind == rfsCheckpoint) ReadCheckpoint(r, line);
      else if (r.Kind == rfsDocProperty) ReadBlockLine(r, i, line, binaryLine);
      else if (r.Kind == rfsBack) ReadBackgroundLine(i, line, binaryLine, backClass);
      else if (r.Item && r.Item->QueryBool(2)) {
        Check(r.Item->ReadRFFLine(line, doc_, i, r.LineCount, r.Mode, utf8_));
      }
    }
    if (r.Item) {
      // Copied while r still owns the item, because InsertItem takes the item over.
      const AnsiString name = r.Item->ItemText;
      InsertItem(r.Item.release(), r.ParaNo, name);
    }
  }

  // The checkpoint of the next item, unless one is pending already.
  void ReadCheckpoint(const TRecord& r, const AnsiString& line) {
    // Also makes the first data line the name: later lines of the same record find pending_ set.
    if (pending_) return;
    pending_.reset(new TRFCPInfo);
    RFFUnescapeEx(line, utf8_, pending_->Name);
    pending_->RaiseEvent = r.RaiseEvent;
    pending_->Persistent = r.Persistent;
    pending_->Tag = r.Tag;
  }

  void ReadTextRecord(TRecord& r) {
    TCustomRFItemInfo* templ = r.Item.get();
    // The kind is set again because MapNumbers may have changed it since the item was created from
    // the header.
    templ->StyleNo = r.Kind;
    templ->ParaNo = r.ParaNo;
    const bool unicode = templ->IsUnicode();
    for (int i = 0; i < r.LineCount; ++i) {
      Check(pos_ < data_.size());
      // Unicode text in any mode but 3 is raw UTF-16, which must not be split at CR or LF bytes as
      // a text line would be.
      AnsiString text = ReadLine(unicode && r.Mode != 3 ? lkUnicode : lkText);
      if (unicode && r.Mode == 3) {
        AnsiString raw;
        Check(RFHexToString(text, raw));
        text = raw;
      }
      TOwned<TCustomRFItemInfo> item(RFDuplicateItem(*templ, doc_, false));
      item->BeforeLoading(3);
      Integer paraNo = r.ParaNo;
      if (i > 0) {  // the later lines start their own paragraph or line
        item->ItemFlags &= static_cast<Byte>(~rfioSameAsPrev);
        // With paragraph -1 and three lines, the first line continues the previous item, and the
        // others start paragraphs with the number of the item inserted just before them.
        if (paraNo == -1) paraNo = index_ > 0 ? doc_->GetItem(index_ - 1)->ParaNo : 0;
      }
      InsertTextLine(item, paraNo, text);
    }
  }

  // A text line as items: one for each piece between the breaks it holds (line and paragraph separators, VT,
  // CR, LF, FF are breaks, never item text), each in the style that holds it (TextForStyle). A zero character (a
  // hexadecimal line may spell one) is no text: no line holding it could be written.
  void InsertTextLine(TOwned<TCustomRFItemInfo>& item, Integer paraNo, const AnsiString& text) {
    if (!style_) return InsertItem(item.release(), paraNo, text);
    Integer styleNo = doc_->GetActualStyle(item.get());
    // On an insertion, text in a style with this protection is left out without a warning; the
    // caller's item is freed with its owner.
    if (insertion_ && style_->TextStyles()->GetItem(styleNo)->Protection.Contains(rfprRFFInsertProtect)) return;
    const bool unicode = item->IsUnicode();
    // The short way: the text already has the encoding of its style and holds nothing to split, so
    // it goes in unchanged.
    if (unicode == style_->TextStyles()->GetItem(styleNo)->Unicode && PlainItemText(text, unicode))
      return InsertItem(item.release(), paraNo, text);
    WideString wide = doc_->ItemTextToWide(text, unicode, styleNo);
    // Zeros are removed before cutting, so that none ends up in a piece.
    std::erase(wide, u'\0');
    const std::vector<TRFTextPiece> pieces = RFCutTextRun(RFWideStringToRawUnicode(wide), 2, false, true);
    for (std::size_t n = 0; n < pieces.size(); ++n) {
      // Earlier pieces are copies and the last takes the original, which must therefore stay owned
      // until the final round.
      TOwned<TCustomRFItemInfo> piece(n + 1 < pieces.size() ? RFDuplicateItem(*item, doc_, false) : item.release());
      if (n > 0) {
        // Each later piece begins anew: break 2 makes it a new line, break 3 a new page, other
        // breaks a plain new paragraph. Its paragraph number is that of the piece inserted before
        // it.
        piece->ItemFlags &= static_cast<Byte>(~(rfioSameAsPrev | rfioBR | rfioPageBreakBefore));
        if (pieces[n].Break == 2) piece->ItemFlags |= rfioBR;
        if (pieces[n].Break == 3) piece->ItemFlags |= rfioPageBreakBefore;
        paraNo = index_ > 0 ? doc_->GetItem(index_ - 1)->ParaNo : 0;
      }
      const TRFStyledText styled =
          doc_->TextForStyle(styleNo, RFRawUnicodeToWideString(pieces[n].Text));
      if (styled.Unicode != unicode) Warn(styled.Unicode ? rffwConvToUnicode : rffwConvFromUnicode);
      piece->StyleNo = styled.StyleNo;
      // The Unicode flag must match the encoding TextForStyle chose, or the item's bytes would be
      // read in the wrong way.
      piece->ItemFlags = static_cast<Byte>((piece->ItemFlags & ~rfioUnicode) | (styled.Unicode ? rfioUnicode : 0));
      InsertItem(piece.release(), paraNo, styled.ItemText);
    }
  }

  // Whether an item text holds only characters its encoding keeps (no break, no zero, no lone surrogate, no odd
  // byte).
  static bool PlainItemText(const AnsiString& text, bool unicode) {
    // Zero bytes need no test here: a non-Unicode line comes from ReadLine's text branch, which
    // ends at a zero.
    if (!unicode) return text.find_first_of("\n\v\f\r") == AnsiString::npos;
    if (text.size() % 2) return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
      const auto c = static_cast<char16_t>(static_cast<Byte>(text[i]) | static_cast<Byte>(text[i + 1]) << 8);
      const bool breakOrZero = c == 0 || (c >= 10 && c <= 13) || c == 0x2028 || c == 0x2029;
      // Any surrogate unit counts, even half of a valid pair; such text takes the longer way
      // through InsertTextLine.
      if (breakOrZero || (c >= 0xD800 && c < 0xE000)) return false;
    }
    return true;
  }


  // ---- blocks ----

  AnsiString DataBytes(const AnsiString& line, bool binaryLine) {
    if (binaryLine) return line;
    // Two digits make a byte, so an odd number of characters ends the read.
    Check(line.size() % 2 == 0);
    TMemoryStream ms;
    Check(RFHexToStream(line, &ms));
    return AnsiString(static_cast<const char*>(ms.Memory()), static_cast<std::size_t>(ms.Size()));
  }

  void ReadStyles(TCustomRFInfos* target, TRFFReaderStyleMode mode, const AnsiString& bytes,
                  TOwned<TRFIntegerList>& map) {
    // Tested ahead of the mode, so empty data or another first byte ends the read even where
    // styles are to be ignored.
    Check(!bytes.empty() && bytes[0] == 14);
    // The map stays null, so the stream's numbers are then taken as the document's own.
    if (mode == rff_sIgnore) return;
    try {
      TMemoryStream ms;
      ms.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
      ms.SetPosition(0);
      // an image list stored by reference (Owner.Name) has no root to be found under: left out
      TOwned<TCustomRFInfos> read = target->NewReadCollection();
      ReadCollectionFromStream(&ms, read.get(), [this](const AnsiString&) { Warn(rffwInvalidStyles); });
      // A whole document brings its own styles, so its numbers hold as they are and no map is
      // made.
      if (whole_) return target->TakeRead(read.get());
      map.reset(new TRFIntegerList);
      target->MergeWith(read.get(), mode == rff_sInsertMap ? 1 : 0, doc_, textMap_.get(), map.get());
    } catch (const Exception&) {
      // Styles that cannot be read cost a warning, not the read; the records that follow are still
      // processed.
      Warn(rffwInvalidStyles);
    }
  }

  void ReadBlockLine(const TRecord& r, int lineNo, const AnsiString& line, bool binaryLine) {
    if (r.Block == 7) {
      if (whole_ && (options_ & rffoLoadDocProperties))
        if (TCustomRFDocParameters* parameters = doc_->GetDocParameters(true)) parameters->ReadRFFLine(line);
      return;
    }
    if (r.Block == 5) {
      if (whole_ && (options_ & rffoLoadDocProperties) && doc_->GetDocProperties()) {
        AnsiString text;
        RFFUnescapeEx(line, utf8_, text);
        doc_->GetDocProperties()->Add(text);
      }
      return;
    }
    if (lineNo != 1) return;
    if (style_ && r.Block == 1)
      ReadStyles(style_->TextStyles(), doc_->GetRFFTextStylesReadMode(), DataBytes(line, binaryLine), textMap_);
    else if (style_ && r.Block == 2)
      ReadStyles(style_->ParaStyles(), doc_->GetRFFParaStylesReadMode(), DataBytes(line, binaryLine), paraMap_);
    else if (style_ && r.Block == 4)
      WithListDocument(style_->ListStyles(), doc_, [&] {
        ReadStyles(style_->ListStyles(), doc_->GetRFFParaStylesReadMode(), DataBytes(line, binaryLine), listMap_);
      });
    else if (r.Block == 3 && whole_ && (options_ & rffoLoadLayout) && layout_)
      ReadLayout(DataBytes(line, binaryLine));
    else if (r.Block == 6 && whole_ && (options_ & rffoLoadLayout))
      ReadStoredMarkers(DataBytes(line, binaryLine));
  }

  // The markers before the part this stream holds: they stay apart from the document's own markers, which
  // continue their numbering.
  void ReadStoredMarkers(const AnsiString& bytes) {
    TOwned<TRFMarkerList> markers(new TRFMarkerList);
    markers->LoadFromBinary(bytes, doc_);
    for (int i = 0; i < markers->Count(); ++i) {
      TRFMarkerItemInfo* m = markers->GetItem(i);
      // A list number that matches no list style becomes -1 and the read goes on, unlike the style
      // numbers of items.
      if (!style_ || !TryMap(m->ListNo, listMap_.get(), style_->ListStyles()->Count())) m->ListNo = -1;
    }
    // The document takes over the list.
    doc_->SetStoredMarkers(markers.release());
  }

  // The block without its size prefix (a binary line has it as its length).
  void ReadLayout(const AnsiString& bytes) {
    layout_->LoadFromBinary(bytes);
    if (layout_->CutParaListNo >= 0 && listMap_ && layout_->CutParaListNo < listMap_->Count())
      layout_->CutParaListNo = listMap_->Get(layout_->CutParaListNo);
  }

  void TakeBackground(const TRecord& r) {
    if (color_) *color_ = static_cast<TColor>(r.Color);
    if (!background_) return;
    // The stored number is held within the enumeration, so 99 would become rfbsCentered.
    background_->SetItemBackStyle(static_cast<TRFItemBackgroundStyle>(std::clamp<Integer>(r.BackStyle, 0, rfbsCentered)));
    // The old picture goes at once, because the record may have no data lines and then nothing
    // would replace it.
    background_->FreeImage();
  }

  // The picture goes into a graphic of the named class (a bitmap when the name is no graphic class).
  void ReadBackgroundLine(int lineNo, const AnsiString& line, bool binaryLine, AnsiString& className) {
    if (lineNo == 0) {
      className = line;
      return;
    }
    const AnsiString bytes = DataBytes(line, binaryLine);
    if (!(options_ & rffoLoadBack)) return;
    TClass graphicClass = RFFindGraphicClass(className);
    TOwned<TGraphic> picture = graphicClass ? RFCreateGraphicOfClass(graphicClass) : TOwned<TGraphic>(new TBitmap);
    // Decoding happens for an insertion too, so a broken picture ends that read as well, though
    // only a whole document keeps the picture.
    Check(RFLoadGraphicFromBinaryString(bytes, picture.get()));
    if (whole_ && background_) background_->SetImage(picture.release());
  }

  // ---- inserting ----

  void InsertItem(TCustomRFItemInfo* raw, Integer paraNo, const AnsiString& text) {
    TOwned<TCustomRFItemInfo> item(raw);
    if (item->StyleNo < 0) {
      Integer assoc = item->GetAssociatedTextStyleNo();
      if (style_ && assoc >= 0 && assoc != rfsDefStyle) {
        if (!TryMap(assoc, textMap_.get(), style_->TextStyles()->Count())) {
          Warn(rffwUnknownStyles);
          if (!(options_ & rffoConvUnknownStylesToZero)) return;  // dropped
          assoc = 0;
        }
        item->SetAssociatedTextStyleNo(assoc);
      }
      if (item->InheritsFrom(TRFMarkerItemInfo::StaticClass()))
        MapListNo(*static_cast<TRFMarkerItemInfo*>(item.get()));
      if (!item->QueryBool(1)) return;
    }
    item->ParaNo = paraNo;
    TCustomRFItemInfo* prev = index_ > 0 ? doc_->GetItem(index_ - 1) : nullptr;
    if (item->ParaNo == -1) {
      // Paragraph -1 joins the previous item unless there is none or it fills its line; then the
      // item starts a paragraph with number 0.
      if (prev && !prev->QueryBool(0)) {
        item->SetContinuesPara(true);
        item->ParaNo = prev->ParaNo;
      } else {
        item->SetContinuesPara(false);
        item->ParaNo = 0;
      }
    }
    // A full-line item (a line, a table) has its paragraph to itself: nothing continues into it or out of it.
    if (item->GetContinuesPara() && (!prev || prev->QueryBool(0) || item->QueryBool(0))) item->SetContinuesPara(false);
    if (pending_) {
      // The item now holds the checkpoint; readCheckpoints_ keeps a plain pointer for the linking
      // in Finish.
      item->Checkpoint = pending_.release();
      item->Checkpoint->Item = item.get();
      ++doc_->CheckpointCount;
      readCheckpoints_.push_back(item->Checkpoint);
    }
    TCustomRFItemInfo* inserted = item.release();
    // The first item goes through the document's own InsertItemObject; later ones name the
    // TCustomRFData method directly, which bypasses any override.
    if (first_) doc_->InsertItemObject(index_, text, inserted);
    else doc_->TCustomRFData::InsertItemObject(index_, text, inserted);
    first_ = false;
    ++index_;
    if (!doc_->State[dsLoadingBlock]) inserted->AfterLoading(3);
  }

  // Never ends the read: a number outside the map or the styles gives a warning and list 0, or -1
  // when the document has no list styles.
  void MapListNo(TRFMarkerItemInfo& marker) {
    if (!style_) return;
    Integer n = marker.ListNo;
    const int count = style_->ListStyles()->Count();
    if (listMap_) {
      if (n >= 0 && n < listMap_->Count()) {
        n = listMap_->Get(n);
      } else {
        Warn(rffwUnknownStyles);
        n = 0;
      }
    }
    if (n < 0 || n >= count) {
      Warn(rffwUnknownStyles);
      n = count > 0 ? 0 : -1;
    }
    marker.ListNo = n;
  }

  // A marker read last that ends its paragraph gets an empty text after it.
  void CompleteTrailingMarker() {
    if (index_ <= start_ || doc_->GetItem(index_ - 1)->StyleNo != rfsListMarker) return;
    if (index_ < doc_->ItemCount() && !doc_->GetItem(index_)->GetContinuesPara()) return;
    TCustomRFItemInfo* text = CreateRichFlowItem(0, doc_);
    text->ParaNo = doc_->GetItem(index_ - 1)->ParaNo;
    text->SetContinuesPara(true);
    doc_->TCustomRFData::InsertItemObject(index_, "", text);
    // Keeps index_ just past the last inserted item, which Finish compares with the item count.
    ++index_;
  }

  void Finish(bool ok, bool toEnd) {
    CompleteTrailingMarker();
    if (!insertion_ && doc_->ItemCount() > 0) doc_->NormalizeParas(start_);
    // A checkpoint with no item after it becomes the document's pending one, provided the read
    // succeeded and reached the end; otherwise the reset below frees it.
    if (pending_ && ok && toEnd && index_ == doc_->ItemCount() && !doc_->PendingCheckpoint) {
      doc_->PendingCheckpoint = pending_.release();
      ++doc_->CheckpointCount;
    }
    pending_.reset();
    if (insertion_) return;
    if (!doc_->FirstCheckpoint) {  // the read's checkpoints are in item order: linked one after the other
      for (TRFCPInfo* cp : readCheckpoints_) {
        // Each checkpoint is appended to the list: the previous last one, or the list's head if
        // there is none, is made to point at it.
        cp->Prev = doc_->LastCheckpoint;
        (cp->Prev ? cp->Prev->Next : doc_->FirstCheckpoint) = cp;
        doc_->LastCheckpoint = cp;
      }
      return;
    }
    // The document already has linked checkpoints, so each new one is placed by the number of its
    // item.
    for (TRFCPInfo* cp : readCheckpoints_) doc_->InsertCheckpointSorted(cp, doc_->GetItemNo(cp->Item));
  }

  TCustomRFData* doc_;
  TRFStyle* style_;
  TRFFOptions options_;
  TRFLayoutInfo* layout_;
  TRFBackground* background_;
  TColor* color_;
  bool insertion_, whole_;
  // index_ is where the next item goes and moves with each insertion; start_ stays at the first
  // position.
  int index_, start_;
  bool tagsAreStrings_;
  AnsiString data_;
  // Never exceeds the size of data_, which the subtractions in ReadLine rely on.
  std::size_t pos_ = 0;
  Integer version_ = 0, subVersion_ = 0;
  bool utf8_ = false;
  bool first_ = true;
  TOwned<TRFCPInfo> pending_;
  // Not owned: the items hold these checkpoints.
  std::vector<TRFCPInfo*> readCheckpoints_;
  // Stream number to document number, for text, paragraph and list styles. A null map means the
  // numbers are used unchanged.
  TOwned<TRFIntegerList> textMap_, paraMap_, listMap_;
};

}  // namespace

bool TCustomRFData::SaveRFFToStream(TStream* stream, bool selectionOnly, TRFLayoutInfo* layout,
                                    TRFBackground* background, TColor color) {
  // The page state is asked of the outermost document, so a document nested in an item is saved in
  // the same mode as the whole.
  const bool page = GetOutermostDocument()->State[dsSavingPage];
  return SaveRFFToStreamEx(stream, selectionOnly ? 1 : page ? 3 : 0, layout, background, color);
}

bool TCustomRFData::SaveRFFToStreamEx(TStream* stream, int mode, TRFLayoutInfo* layout, TRFBackground* background,
                                      TColor color) {
  try {
    TRFFWriter(this, stream).Write(mode, layout, background, color);
    // True also when there was nothing to write. After a failure the stream may already hold the
    // records written before it.
    return true;
  } catch (const Exception&) {
    return false;
  }
}

bool TCustomRFData::InsertRFFFromStream(TStream* stream, int& index, TRFLayoutInfo* layout, bool insertion,
                                        bool wholeDocument, TRFBackground* background, TColor* color) {
  // An index out of range is brought to the nearest end. The reader works on a copy, so on return
  // index still names the position where insertion began.
  index = std::clamp(index, 0, ItemCount());
  TRFFReader reader(this, stream, index, layout, insertion, wholeDocument, background, color);
  return reader.Read();
}

bool TCustomRFData::LoadRFFFromStream(TStream* stream, TRFLayoutInfo* layout, TRFBackground* background,
                                      TColor* color) {
  // The old content goes before reading starts, so a failed load leaves whatever was read up to
  // the failure, not the earlier document.
  Clear();
  int index = 0;
  return InsertRFFFromStream(stream, index, layout, false, true, background, color);
}

}  // namespace qz
