// Whether a rich text document keeps its text through each writer and the reader of what it wrote: RFF, RTF
// and plain text. Shared by the ordinary suite and the fuzz targets of the readers.
#pragma once

#include "richtext/model/RFData.h"
#include "richtext/model/RFFFormat.h"
#include "richtext/model/RFItemsText.h"
#include "richtext/model/RFNoteItems.h"
#include "richtext/model/RFTextRun.h"
#include "richtext/model/RFUnicode.h"
#include "richtext/tables/rtf/RFRTF.h"

#include "platform/classes/Streams.h"

#include <string>

namespace qz::test {

// The characters of the document's text items, those of nested documents (table cells) too, in order.
inline std::u16string ItemCharacters(TCustomRFData& doc) {
  std::u16string chars;
  doc.EnumItems([&](TCustomRFData* d, int i, bool&) {
    const TCustomRFItemInfo* item = d->GetItem(i);
    if (item->StyleNo >= 0) chars += d->ItemTextToWide(item->ItemText, item->IsUnicode(), d->GetActualStyle(item));
  });
  return chars;
}

// Whether an item of the document holds a break character (which only breaks stand for).
inline bool HoldsBreakCharacter(TCustomRFData& doc) {
  bool found = false;
  doc.EnumItems([&](TCustomRFData* d, int i, bool& cont) {
    const TCustomRFItemInfo* item = d->GetItem(i);
    if (item->StyleNo < 0) return;
    for (char16_t c : d->ItemTextToWide(item->ItemText, item->IsUnicode(), d->GetActualStyle(item)))
      if ((c >= 10 && c <= 13) || c == 0x2028 || c == 0x2029) found = true, cont = false;
  });
  return found;
}

inline std::string Utf8(const std::u16string& s) { return RFWideStringToUtf8(s); }

// Whether the document's RFF reads back into `into`, with the document's options.
inline bool ReadRFFBack(TRFDocument& doc, TRFDocument& into) {
  TMemoryStream rff;
  if (!doc.SaveRFFToStream(&rff, nullptr)) return false;
  rff.SetPosition(0);
  into.Options = doc.Options;
  TRFLayoutInfo layout;
  return into.LoadRFFFromStream(&rff, &layout);
}

// What RTF states of a numbered field: a sequence's name, numbering and restart, a note as an automatic number.
// It has no place for a sequence's own format text, nor for a single note's restart (its reader numbers the notes
// on). The characters RTF keeps are those of the document with these two left out (and numbered anew by reading).
inline std::u16string CharsAsRTFStatesThem(TRFDocument& doc, const std::u16string& chars) {
  const auto unstated = [](TCustomRFData& d, bool leaveOut) {
    bool found = false;
    d.EnumItems([&](TCustomRFData* in, int i, bool&) {
      auto* seq = dynamic_cast<TRFSeqItemInfo*>(in->GetItem(i));
      auto* note = dynamic_cast<TCustomRFNoteItemInfo*>(seq);
      if (!seq || (seq->FormatString.empty() && !(note && note->Reset))) return;
      found = true;
      if (!leaveOut) return;
      seq->FormatString.clear();
      if (note) note->Reset = false;
    });
    return found;
  };
  if (!unstated(doc, false)) return chars;
  TRFStyle style(nullptr), statedStyle(nullptr);
  TRFDocument copy(&style), stated(&statedStyle);
  if (!ReadRFFBack(doc, copy)) return chars;
  unstated(copy, true);
  return ReadRFFBack(copy, stated) ? RFItemsText(stated) : chars;
}

// Empty when the document keeps its text; else what went wrong. RFF (text and binary form) and plain text keep
// the plain text, RTF the text of its items, each paragraph on a line (a table's layout of them may differ).
inline std::string RoundTripFault(TRFDocument& doc) {
  if (HoldsBreakCharacter(doc)) return "an item holds a break character";
  const std::u16string plain = doc.GetPlainText(80), chars = RFItemsText(doc);
  const TRFFOptions options = doc.RFFOptions;
  for (TRFFOptions binary : {TRFFOptions{0}, rffoSaveBinary}) {
    const char* form = binary ? "binary RFF" : "RFF";
    TMemoryStream rff;
    doc.RFFOptions = static_cast<TRFFOptions>((options & ~rffoSaveBinary) | binary);
    const bool written = doc.SaveRFFToStream(&rff, nullptr);
    doc.RFFOptions = options;
    if (!written) return std::string(form) + " not written";
    rff.SetPosition(0);
    TRFStyle style(nullptr);
    TRFDocument back(&style);
    back.Options = doc.Options;  // tags read as they were written: numbers or texts
    TRFLayoutInfo layout;
    if (!back.LoadRFFFromStream(&rff, &layout)) return std::string("the written ") + form + " does not read";
    if (back.GetPlainText(80) != plain) return form + (": " + Utf8(back.GetPlainText(80))) + " for " + Utf8(plain);
  }
  {
    TMemoryStream rtf;
    if (!doc.SaveRTFToStream(&rtf, clNone)) return "RTF not written";
    rtf.SetPosition(0);
    TRFStyle style(nullptr);
    TRFDocument back(&style);
    TRFRTFReaderProperties props;
    props.UnicodeMode = rfruMixed;
    props.TextStyleMode = props.ParaStyleMode = rfrsAddIfNeeded;
    int index = 0;
    if (props.InsertFromStream(&rtf, &back, index) != rtf_err_OK) return "the written RTF does not read";
    const std::u16string read = RFItemsText(back), kept = CharsAsRTFStatesThem(doc, chars);
    if (read != kept) return "RTF: " + Utf8(read) + " for " + Utf8(kept);
  }
  {
    TMemoryStream text;
    if (!doc.SaveTextFileToStream(&text, 80)) return "text not written";
    TRFStyle style(nullptr);
    TRFDocument back(&style);
    const std::string bytes(static_cast<const char*>(text.Memory()), static_cast<std::size_t>(text.Size()));
    if (!back.AddTextWithBreaksW(RFWideStringToRawUnicode(RFTextFileText(bytes)), 0, 0, 0, {}))
      return "the written text does not read";
    if (back.GetPlainText(80) != plain) return "text: " + Utf8(back.GetPlainText(80)) + " for " + Utf8(plain);
  }
  return {};
}

}  // namespace qz::test
