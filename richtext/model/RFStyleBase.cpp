/*
 * Holds what the style classes share: conversion of values to ini entries and font text, the
 * common style fields, and the merge of one style collection into another. The ini writers leave
 * out default values, so each reader has to supply the same default. A merge first finds or
 * appends a target style for each source style and records its index in a mapping. Only then does
 * it rewrite the links of the appended styles, since these still hold source numbers until the
 * mapping is complete.
 */
#include "richtext/model/RFStyleBase.h"

#include "platform/classes/Filers.h"
#include "platform/classes/StringLists.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

namespace qz {

// Both switches are global, so a change affects all collections.
bool ResetStandardOnMerge = true;
bool CompareStyleNames = false;

namespace {
// The length is not stored and the reader joins pieces of whatever size, so text written with
// another length still reads back.
constexpr std::size_t kPieceLength = 500;
}

void RFIniWriteInteger(TCustomIniFile* ini, std::string_view section, std::string_view key, Integer value, Integer def) {
  if (value != def) ini->WriteInteger(section, key, value);
}

void RFIniWriteBool(TCustomIniFile* ini, std::string_view section, std::string_view key, bool value, bool def) {
  if (value != def) ini->WriteString(section, key, value ? "Yes" : "No");
}

// A missing key gives def, but a present value counts as true only if it is "yes" in some letter
// case; "1" or "true" reads as false.
bool RFIniReadBool(TCustomIniFile* ini, std::string_view section, std::string_view key, bool def) {
  return UpperCase(ini->ReadString(section, key, def ? "Yes" : "No")) == "YES";
}

void RFIniWriteLongString(TCustomIniFile* ini, std::string_view section, std::string_view key, std::string_view text) {
  std::size_t piece = 0;
  for (std::size_t p = 0; p < text.size(); p += kPieceLength, ++piece)
    ini->WriteString(section, AnsiString(key) + "_" + IntToStr(static_cast<int>(piece)), text.substr(p, kPieceLength));
  // The reader stops at the first missing piece, so this removal ends the text. If 2000 characters
  // (_0 to _3) are replaced by 700, _0 and _1 are rewritten and _2 goes; _3 stays but is not
  // reached. Empty text removes _0.
  AnsiString next = AnsiString(key) + "_" + IntToStr(static_cast<int>(piece));
  if (ini->ValueExists(section, next)) ini->DeleteKey(section, next);
}

AnsiString RFIniReadLongString(TCustomIniFile* ini, std::string_view section, std::string_view key) {
  AnsiString result;
  for (int piece = 0;; ++piece) {
    AnsiString s = ini->ReadString(section, AnsiString(key) + "_" + IntToStr(piece), "");
    if (s.empty()) return result;
    result += s;
  }
}

AnsiString RFIniKey(std::string_view pattern, std::string_view name) { return Format(pattern, {AnsiString(name)}); }

AnsiString RFFontStyleToString(TFontStyles style) {
  AnsiString s;
  if (style.Contains(fsBold)) s += 'B';
  if (style.Contains(fsItalic)) s += 'I';
  if (style.Contains(fsUnderline)) s += 'U';
  if (style.Contains(fsStrikeOut)) s += 'S';
  return s;
}

// Letters may come in any order and case, and others are ignored: "ib" gives bold and italic,
// which is written back as "BI".
TFontStyles RFStringToFontStyle(std::string_view s) {
  TFontStyles style;
  for (char c : s) {
    switch (c) {
      case 'B': case 'b': style.Include(fsBold); break;
      case 'I': case 'i': style.Include(fsItalic); break;
      case 'U': case 'u': style.Include(fsUnderline); break;
      case 'S': case 's': style.Include(fsStrikeOut); break;
      default: break;
    }
  }
  return style;
}

AnsiString RFFontToString(TFont* font) {
  return Format("%s,%d,%s,%d,%s,%d", {font->Name(), font->Height(), RFFontStyleToString(font->Style()),
                                      static_cast<Integer>(font->Pitch()), ColorToString(font->Color()),
                                      static_cast<Integer>(font->Charset())});
}

// Fields are taken by position, in the order RFFontToString writes them. A short string leaves the
// rest of the font as it was: "Arial,-13" sets only name and height.
void RFStringToFont(std::string_view s, TFont* font) {
  std::vector<AnsiString> fields = SplitString(s, ",");
  if (fields.size() > 0) font->SetName(fields[0]);
  if (fields.size() > 1) font->SetHeight(StrToInt(fields[1]));
  if (fields.size() > 2) font->SetStyle(RFStringToFontStyle(fields[2]));
  if (fields.size() > 3) {
    const Integer pitch = StrToInt(fields[3]);
    font->SetPitch(pitch >= fpDefault && pitch <= fpFixed ? static_cast<TFontPitch>(pitch) : fpDefault);
  }
  if (fields.size() > 4) font->SetColor(StringToColor(fields[4]));
  if (fields.size() > 5) font->SetCharset(static_cast<TFontCharset>(StrToInt(fields[5])));
}

bool RFAreRectsEqual(const TRect& a, const TRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TCustomRFInfo::TCustomRFInfo(TCollection* collection) : TCollectionItem(collection) {}

void TCustomRFInfo::Publish(TPublisher<TCustomRFInfo>& p) {
  // These defaults must equal the initial values of the fields, because a value at its default is
  // not streamed and keeps what the constructor gave it.
  p.Integer("BaseStyleNo", &TCustomRFInfo::BaseStyleNo, &TCustomRFInfo::BaseStyleNo).Default(-1);
  p.String("StyleName", &TCustomRFInfo::StyleName, &TCustomRFInfo::StyleName).Stored(true);
  p.Bool("Standard", &TCustomRFInfo::Standard, &TCustomRFInfo::Standard).Default(true);
  p.Integer("StyleTemplateId", &TCustomRFInfo::StyleTemplateId, &TCustomRFInfo::StyleTemplateId).Default(-1);
}

void TCustomRFInfo::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TCustomRFInfo*>(source)) {
    StyleName = s->StyleName;
    BaseStyleNo = s->BaseStyleNo;
    Standard = s->Standard;
    StyleTemplateId = s->StyleTemplateId;
  } else {
    TCollectionItem::Assign(source);
  }
}

void TCustomRFInfo::LoadFromINI(TCustomIniFile* ini, std::string_view section, std::string_view defaultName,
                                std::string_view keyPattern) {
  StyleName = ini->ReadString(section, RFIniKey(keyPattern, "StyleName"), defaultName);
  BaseStyleNo = ini->ReadInteger(section, RFIniKey(keyPattern, "BaseStyleNo"), -1);
  Standard = ini->ReadInteger(section, RFIniKey(keyPattern, "Standard"), 1) != 0;
}

void TCustomRFInfo::SaveToINI(TCustomIniFile* ini, std::string_view section, std::string_view keyPattern) {
  ini->WriteString(section, RFIniKey(keyPattern, "StyleName"), StyleName);
  RFIniWriteInteger(ini, section, RFIniKey(keyPattern, "BaseStyleNo"), BaseStyleNo, -1);
  RFIniWriteInteger(ini, section, RFIniKey(keyPattern, "Standard"), Standard ? 1 : 0, 1);
}

// BaseStyleNo is still a source index here. If source style 2 went to target style 7, a base of 2
// becomes 7; a negative base means none and stays.
void TCustomRFInfo::RenumberAfterMerge(const TRFIntegerList& mapping, const TRFIntegerList*) {
  if (BaseStyleNo >= 0) BaseStyleNo = mapping.Get(BaseStyleNo);
}

void TCustomRFInfos::AssignTo(TPersistent* dest) {
  if (auto* strings = dynamic_cast<TStrings*>(dest)) {
    strings->Clear();
    // Names are added in index order, so a position in the list is the style number.
    for (int i = 0; i < Count(); ++i) strings->Add(Items(i)->StyleName);
  } else {
    TCollection::AssignTo(dest);
  }
}

void TCustomRFInfos::SaveToStream(TStream* stream) { WriteCollectionToStream(stream, this); }

void TCustomRFInfos::LoadFromStream(TStream* stream) {
  TOwned<TCustomRFInfos> read = NewReadCollection();
  ReadCollectionFromStream(stream, read.get());
  TakeRead(read.get());
}

TOwned<TCustomRFInfos> TCustomRFInfos::NewReadCollection() {
  return TOwned<TCustomRFInfos>(new TCustomRFInfos(ItemClass(), Owner()));
}

int TCustomRFInfos::MergeFind(TCustomRFInfo* s, int index, TRFIntegerList* mapping, const TRFIntegerList& used) {
  auto fits = [&](int i) { return Items(i)->IsSimpleEqualEx(s, mapping) && used.IndexOf(i) < 0; };
  // The same position is tried first, so merging equal collections maps each style to its own
  // number even when there are duplicates.
  if (index < Count() && fits(index)) return index;
  for (int i = 0; i < Count(); ++i)
    if (fits(i)) return i;
  return -1;
}

// An earlier pass wins whatever the similarity: a fit in pass 0 with value 5 beats one in pass 3
// with 90. Within a pass the highest value wins, and a tie keeps the lowest index. The result is
// -1 if nothing fits, as in an empty collection.
int TCustomRFInfos::MapClosest(TCustomRFInfo* s) {
  for (int pass = 0; pass < 4; ++pass) {
    int best = -1;
    Integer bestValue = 0;
    for (int i = 0; i < Count(); ++i) {
      if (!s->FitsMergePass(Items(i), pass)) continue;
      Integer v = s->SimilarityValue(Items(i));
      if (best < 0 || v > bestValue) {
        best = i;
        bestValue = v;
      }
    }
    if (best >= 0) return best;
  }
  return -1;
}

TCustomRFInfo* TCustomRFInfos::AppendCopy(TCustomRFInfo* s, TCustomRFData* rfData) {
  auto* copy = static_cast<TCustomRFInfo*>(Add());
  copy->AssignForMerge(s);
  // The document is told once the copy is filled, but before Standard is reset and the links are
  // renumbered.
  if (rfData) NotifyStyleAdded(rfData, copy);
  return copy;
}

// The source must be another collection: the loop reads its count anew each round, and mode 2 adds
// an item per round.
void TCustomRFInfos::MergeWith(TCustomRFInfos* source, int mode, TCustomRFData* rfData,
                               const TRFIntegerList* textStyleMapping, TRFIntegerList* mapping) {
  const int oldCount = Count();
  mapping->Clear();
  mapping->SetCapacity(source->Count());
  TRFIntegerList used;
  for (int i = 0; i < source->Count(); ++i) {
    TCustomRFInfo* s = source->Items(i);
    switch (mode) {
      case 0: {
        int index = MergeFind(s, i, mapping, used);
        if (index < 0) index = AppendCopy(s, rfData)->Index();
        mapping->Add(index);
        // Stops a second numbered source style from matching the same target, so two identical
        // numbered lists stay separate.
        if (s->IsNumberedForMerge()) used.Add(index);
        break;
      }
      case 1: mapping->Add(MapClosest(s)); break;
      case 2:
        // The count before the append is the index of the copy: with 3 styles present, source
        // style 0 becomes 3.
        mapping->Add(Count());
        AppendCopy(s, rfData);
        break;
      default: return;
    }
  }
  // Waits for the full mapping, since a style may be based on a later one. Styles from before the
  // merge keep their links, and mode 1 adds nothing to visit.
  for (int i = oldCount; i < Count(); ++i) {
    TCustomRFInfo* added = Items(i);
    if (ResetStandardOnMerge) added->Standard = false;
    added->RenumberAfterMerge(*mapping, textStyleMapping);
  }
}

}  // namespace qz
