/*
 * Implements footnotes, endnotes and the reference that repeats a note's number inside the note's
 * own text. A note owns a nested document, NoteDocument, so attaching, detaching, style marking
 * and style renumbering are handled by the base item and then passed on to that document. The
 * nested text is stored as a complete RFF stream inside the note's last line, which makes loading
 * recursive: ReadRFFLine calls LoadNoteText, which may meet further notes. A reference keeps no
 * number of its own; it asks its document, which answers with the LabelText of the owning note.
 */
#include "richtext/model/RFNoteItems.h"

#include "richtext/model/RFFHelpers.h"
#include "richtext/model/RFHTMLExport.h"
#include "richtext/model/RFRTFExport.h"

#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

namespace qz {

namespace {

// Notes hold notes in their text: a file may nest them only this deep.
constexpr int MaxNoteNesting = 16;
// Depth of the LoadNoteText calls now running on this thread, shared by all notes. It must be back
// at its former value after each call, or later loads would be refused too early.
thread_local int noteNesting = 0;

}  // namespace

// Empty when the owner is missing or is not a note.
AnsiString TRFNoteData::GetNoteRefText() {
  auto* note = dynamic_cast<TCustomRFNoteItemInfo*>(OwnerItem);
  return note ? note->LabelText : AnsiString();
}

// ---- notes ---------------------------------------------------------------------------------------------------

TCustomRFNoteItemInfo::TCustomRFNoteItemInfo() : NoteDocument(new TRFNoteData(this, nullptr)) {}

// The parent is the outermost document, so a note within a note refers to the main document and
// not to the note around it. A null document leaves the former ParentDoc in place.
void TCustomRFNoteItemInfo::SetDocument(TCustomRFData* document) {
  TRFSeqItemInfo::SetDocument(document);
  if (NoteDocument && document) NoteDocument->ParentDoc = document->GetOutermostDocument();
}

// Copies the text by saving the source's document to memory and loading it here, so the two notes
// share no items. A source without a ParentDoc, or one that is not a note, gives no text; the base
// properties are assigned in either case.
void TCustomRFNoteItemInfo::AssignItem(const TCustomRFItemInfo& source) {
  auto* s = dynamic_cast<const TCustomRFNoteItemInfo*>(&source);
  if (s && s->NoteDocument->ParentDoc) {
    // Set before LoadRFF so that the text is loaded into a document with a parent; a parent
    // already present is kept.
    if (!NoteDocument->ParentDoc) NoteDocument->ParentDoc = s->NoteDocument->ParentDoc;
    TRFMemoryStream stream;
    s->NoteDocument->SaveRFF(&stream);
    stream.SetPosition(0);
    NoteDocument->LoadRFF(&stream);
  }
  TRFSeqItemInfo::AssignItem(source);
}

void TCustomRFNoteItemInfo::DetachFromDocument(TCustomRFData* document) {
  TRFSeqItemInfo::DetachFromDocument(document);
  NoteDocument->DetachItems();
}

void TCustomRFNoteItemInfo::ReattachToDocument(int index, TCustomRFData* document) {
  TRFSeqItemInfo::ReattachToDocument(index, document);
  NoteDocument->ReattachItems();
}

void TCustomRFNoteItemInfo::FlagUsedStyles(TRFStyleUsage& usage) const {
  TRFSeqItemInfo::FlagUsedStyles(usage);
  NoteDocument->MarkItemStylesInUse(usage);
}

void TCustomRFNoteItemInfo::RemapStyleNumbers(const TRFStyleRenumbering& map) {
  TRFSeqItemInfo::RemapStyleNumbers(map);
  NoteDocument->UpdateItemStyles(map);
}

// The note's text is written inside the main RTF, so what its items use must be entered in the
// same tables beforehand.
void TCustomRFNoteItemInfo::FillRTFTables(TRFColorList* colors) const {
  TRFSeqItemInfo::FillRTFTables(colors);
  for (int i = 0; i < NoteDocument->ItemCount(); ++i) NoteDocument->GetItem(i)->FillRTFTables(colors);
}

// Wraps the number in a link to the note's anchor, for example "#footnote3" for a footnote with
// ListIndex 3.
void TCustomRFNoteItemInfo::SaveToHTML(TStream* stream, TCustomRFData* document, bool css, TRFHTMLSaveOptions options,
                                       const TRFHTMLSaveContext& context) const {
  RFWriteString(stream, "<a href=\"#" + GetHTMLNoteAnchor() + "\">");
  TRFSeqItemInfo::SaveToHTML(stream, document, css, options, context);
  RFWriteString(stream, "</a>");
}

// Writes the automatic number, then the text as a group of its own; the closing brace ends the
// group that "{\footnote" opened.
void TCustomRFNoteItemInfo::SaveRTF(TStream* stream, TCustomRFData*, TRFColorList*, int, double) const {
  RFWriteString(stream, "\\chftn{\\footnote" + GetRTFNoteDestination());
  RFSaveRTFBody(NoteDocument.get(), stream);
  RFWriteString(stream, "}");
}

// With 16 loads already running the text is refused, and ReadRFFLine passes the false on to its
// caller.
bool TCustomRFNoteItemInfo::LoadNoteText(const AnsiString& bytes) {
  if (noteNesting >= MaxNoteNesting) return false;
  ++noteNesting;
  TRFMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  stream.SetPosition(0);
  bool ok = false;
  try {
    ok = NoteDocument->LoadRFF(&stream);
  } catch (...) {
    // LoadRFF may throw from deep inside nested notes; each level takes back its own count before
    // passing the exception on.
    --noteNesting;
    throw;
  }
  --noteNesting;
  return ok;
}

bool TCustomRFNoteItemInfo::ReadRFFLine(const AnsiString& line, TCustomRFData* document, int lineNo, int lineCount,
                                        int dataMode, bool utf8) {
  if (lineNo <= 3) {
    ReadStyleLine(lineNo, line, document, utf8);
  } else if (lineNo == 4) {
    // Anything but "0" counts as a reset.
    Reset = line != "0";
  } else if (lineNo == 5) {
    StartFrom = StrToInt(line);
  } else if (lineNo == 6) {
    ItemText = line;
    // Must come before the last line, since it gives NoteDocument the parent its text is loaded
    // with.
    SetDocument(document);
  } else if (lineNo < lineCount - 1) {
    ReadRFFExtraProperty(line, utf8);
  } else {
    // Mode 2 holds the raw bytes of the nested stream; the other modes hold two hex digits per
    // byte, so an odd length is rejected.
    if (dataMode == 2) return LoadNoteText(line);
    AnsiString bytes;
    if (line.size() % 2 != 0) return false;
    TMemoryStream decoded;
    if (!RFHexToStream(line, &decoded)) return false;
    return LoadNoteText(AnsiString(static_cast<const char*>(decoded.Memory()), static_cast<std::size_t>(decoded.Size())));
  }
  return true;
}

void TCustomRFNoteItemInfo::SaveRFF(TStream* stream, TCustomRFData* document, int, int paraNo,
                                    bool forceSameAsPrev) const {
  const bool binary = document->GetRFFOptions() & rffoSaveBinary;
  // The 8 are four style lines, reset, start, item text and the note's text. The reader finds the
  // text by this count, so a line added here must be counted too.
  WriteRFFHeader(stream, document, GetRFFExtraPropertyCount() + 8, paraNo,
                 RFFItemFlagsForSave(ItemFlags, forceSameAsPrev), binary ? 2 : 0);
  SaveStyleLines(stream, document);
  RFWriteLine(stream, Reset ? "1" : "0");
  RFWriteLine(stream, IntToStr(StartFrom));
  RFWriteLine(stream, ItemText);
  SaveRFFExtraProperties(stream);
  TRFMemoryStream text;
  NoteDocument->SaveRFF(&text);
  if (binary) {
    // Raw bytes may contain line breaks, so the size goes with them instead of a line end.
    RFCopyStreamWithSize(&text, stream);
    return;
  }
  AnsiString hex;
  RFStreamToHex(&text, hex);
  RFWriteLine(stream, hex);
}

namespace {

// A note of the kind, numbered from startFrom (anew where reset), in the text style, in the document.
template <class Note>
Note* NewNote(TCustomRFData* document, Integer textStyleNo, Integer startFrom, bool reset) {
  // The caller takes over the new note. SetDocument comes last and also links the note's text to
  // the outermost document.
  auto* note = new Note;
  note->TextStyleNo = textStyleNo;
  note->StartFrom = startFrom;
  note->Reset = reset;
  note->SetDocument(document);
  return note;
}

}  // namespace

TRFFootnoteItemInfo::TRFFootnoteItemInfo() {
  StyleNo = rfsFootnote;
  SeqName = "@footnote@";
}

TRFFootnoteItemInfo* TRFFootnoteItemInfo::CreateEx(TCustomRFData* document, Integer textStyleNo, Integer startFrom,
                                                   bool reset) {
  return NewNote<TRFFootnoteItemInfo>(document, textStyleNo, startFrom, reset);
}

// Decimal while no style can be reached.
TRFSeqType TRFFootnoteItemInfo::GetNumberType() const {
  TRFStyle* style = NoteStyle();
  return style ? style->FootnoteNumbering : rfseqDecimal;
}

AnsiString TRFFootnoteItemInfo::GetHTMLNoteAnchor() const { return "footnote" + IntToStr(ListIndex); }

// The number counted for the printed page wins; zero or less means there is none, and the label of
// the continuous numbering is printed.
AnsiString TRFFootnoteItemInfo::GetPrintText(TCustomRFData* document, const TRFDrawLineInfo* drawItem) const {
  const Integer number = document->GetPrintedFootnoteNumber(drawItem);
  return number > 0 ? FormatNumberText(number) : LabelText;
}

// Where numbering restarts on each page, the room is measured for the number 4 whatever number is
// printed later, so the layout does not depend on the page the note falls on.
AnsiString TRFFootnoteItemInfo::GetMeasureText(TCustomRFData*) const {
  TRFStyle* style = NoteStyle();
  return style && style->FootnotePageReset ? FormatNumberText(4) : LabelText;
}

TRFEndnoteItemInfo::TRFEndnoteItemInfo() {
  StyleNo = rfsEndnote;
  SeqName = "@endnote@";
}

TRFEndnoteItemInfo* TRFEndnoteItemInfo::CreateEx(TCustomRFData* document, Integer textStyleNo, Integer startFrom,
                                                 bool reset) {
  return NewNote<TRFEndnoteItemInfo>(document, textStyleNo, startFrom, reset);
}

// Lower-case Roman while no style can be reached.
TRFSeqType TRFEndnoteItemInfo::GetNumberType() const {
  TRFStyle* style = NoteStyle();
  return style ? style->EndnoteNumbering : rfseqLowerRoman;
}

AnsiString TRFEndnoteItemInfo::GetHTMLNoteAnchor() const { return "endnote" + IntToStr(ListIndex); }

// ---- note reference ------------------------------------------------------------------------------------------

TRFNoteReferenceItemInfo::TRFNoteReferenceItemInfo() { StyleNo = rfsNoteReference; }

// Accepts no document; the text is then empty until measuring fetches it.
TRFNoteReferenceItemInfo* TRFNoteReferenceItemInfo::CreateEx(TCustomRFData* document, Integer textStyleNo) {
  auto* item = new TRFNoteReferenceItemInfo;
  item->TextStyleNo = textStyleNo;
  item->LabelText = document ? document->GetNoteRefText() : AnsiString();
  item->SetDocument(document);
  return item;
}

// The owning note may have been renumbered since the last measuring. A changed number drops the
// cached size before the base measures, or the old width would stay.
void TRFNoteReferenceItemInfo::MeasureForDocument(Integer availableWidth, TRFDrawLineInfo* drawItem, int reformatFlag,
                                                  int resizeFlag, Integer& descent, Integer& xShift,
                                                  const TRFScreenDeviceRes* res, TCustomRFData* document,
                                                  TCanvas* canvas, bool printing) {
  const AnsiString number = document->GetNoteRefText();
  if (number != LabelText) {
    LabelText = number;
    SizeValid = false;
  }
  TRFLabelItemInfo::MeasureForDocument(availableWidth, drawItem, reformatFlag, resizeFlag, descent, xShift, res,
                                       document, canvas, printing);
}

// Asks the document again instead of using LabelText, which is only as fresh as the last
// measuring.
void TRFNoteReferenceItemInfo::SaveToHTML(TStream* stream, TCustomRFData* document, bool, TRFHTMLSaveOptions options,
                                          const TRFHTMLSaveContext&) const {
  const AnsiString html = RFTextToHtml(document->GetNoteRefText(), false);
  RFWriteString(stream, RFCodePageTextForHTML(html, document->GetStyleCodePage(TextStyleNo), options, document->GetRFStyle()));
}

void TRFNoteReferenceItemInfo::SaveRTF(TStream* stream, TCustomRFData*, TRFColorList*, int, double) const {
  RFWriteString(stream, "\\chftn ");
}

bool TRFNoteReferenceItemInfo::ReadRFFLine(const AnsiString& line, TCustomRFData* document, int lineNo, int, int,
                                           bool utf8) {
  if (lineNo <= 3) {
    ReadStyleLine(lineNo, line, document, utf8);
  } else if (lineNo == 4) {
    ItemText = line;
    SetDocument(document);
    LabelText = document->GetNoteRefText();
  } else {
    ReadRFFExtraProperty(line, utf8);
  }
  return true;
}

void TRFNoteReferenceItemInfo::SaveRFF(TStream* stream, TCustomRFData* document, int, int paraNo,
                                       bool forceSameAsPrev) const {
  // Four style lines and the item text make the 5.
  WriteRFFHeader(stream, document, GetRFFExtraPropertyCount() + 5, paraNo,
                 RFFItemFlagsForSave(ItemFlags, forceSameAsPrev));
  SaveStyleLines(stream, document);
  RFWriteLine(stream, ItemText);
  SaveRFFExtraProperties(stream);
}

// ---- search --------------------------------------------------------------------------------------------------

TCustomRFNoteItemInfo* RFFindNoteAfter(TCustomRFData* document, TCustomRFNoteItemInfo* after, TClass noteClass) {
  // Notes share this list with other sequence items, so the search passes over those of other
  // classes. Without a list there are no notes. noteClass must be a note class, because the match
  // is cast without a further check.
  TRFSeqList* list = document->GetSeqList(false);
  if (!list) return nullptr;
  for (int i = after ? after->GetIndexInList(list) + 1 : 0; i < list->Count(); ++i)
    if (list->GetItem(i)->InheritsFrom(noteClass)) return static_cast<TCustomRFNoteItemInfo*>(list->GetItem(i));
  return nullptr;
}

// Passing no note to start after begins the search at index 0.
TRFEndnoteItemInfo* RFFirstEndnoteOf(TCustomRFData* document) {
  return static_cast<TRFEndnoteItemInfo*>(RFFindNoteAfter(document, nullptr, TRFEndnoteItemInfo::StaticClass()));
}

TRFFootnoteItemInfo* RFFirstFootnoteOf(TCustomRFData* document) {
  return static_cast<TRFFootnoteItemInfo*>(RFFindNoteAfter(document, nullptr, TRFFootnoteItemInfo::StaticClass()));
}

}  // namespace qz
