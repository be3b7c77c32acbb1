/*
 * Stores, compares and exports list styles, where a style owns a collection of levels and a level
 * describes one marker with its indents, font and picture. A level finds its document by going up
 * through its style to the style collection, and that link decides how image lists are streamed.
 * Component streaming and INI storage are separate paths, each with a writer and a reader that
 * must agree on names and defaults. Fonts, pictures and list IDs come into being on demand, so
 * some getters change the object. Comparison exists both as strict equality and as a similarity
 * score.
 */
#include "richtext/model/RFListStyles.h"

#include "richtext/model/RFData.h"
#include "richtext/model/RFFHelpers.h"
#include "richtext/model/RFTextRoutines.h"

#include "platform/classes/Consts.h"
#include "platform/classes/Filers.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TryFinally.h"

#include <cstdint>
#include <mutex>
#include <random>
#include <utility>

namespace qz {

// DefineProperties leaves a format string equal to this out of the stream, so a new level has to
// start with the same value for it to survive a round trip.
const TRFMarkerFormatString RFDefaultMarkerFormat = "\xB7";
// While true, no list style writes its "LstID", and a style read back from such a stream draws a
// new ID when one is first asked for.
bool OmitListIDs = false;

// The range starts at 0, which GetListID takes as "no ID yet"; a caller that needs a real ID must
// draw again on 0, as it does.
Integer RFRandomId() {
  static std::mutex mutex;
  static std::mt19937 generator{std::random_device{}()};
  // C++ guards the initialisation of the statics, but drawing a number changes the generator's
  // state, so concurrent callers have to take turns.
  std::lock_guard lock(mutex);
  return std::uniform_int_distribution<Integer>(0, 2147483646)(generator);
}

TRFMarkerFont::TRFMarkerFont() {
  SetName("Arial");
  SetSize(8);
}

// These values must match what the constructor sets up, since FontEquals and SimilarityValue treat
// a font that passes here like no font at all. The name is compared ignoring case.
bool TRFMarkerFont::IsDefault() const {
  return Size() == 8 && Color() == clWindowText && Charset() == DEFAULT_CHARSET && Style().Empty() &&
         AnsiSameText(Name(), "Arial");
}

void TRFMarkerFont::Publish(TPublisher<TRFMarkerFont>& p) {
  p.Property("Charset", &TFont::Charset, &TFont::SetCharset).Default(DEFAULT_CHARSET);
  p.Integer("Color", &TFont::Color, &TFont::SetColor).Default(clWindowText).Idents(&ColorToIdent, &IdentToColor);
  p.Integer("Height", &TFont::Height, &TFont::SetHeight).NoDefault().Stored(&TRFMarkerFont::HeightStored);
  p.String("Name", &TFont::Name, &TFont::SetName).Stored(&TRFMarkerFont::NameStored);
}

// A value equal to its Default is not streamed, so each default here must equal the value a new
// level starts with; otherwise an omitted property would read back as something else.
void TRFListLevel::Publish(TPublisher<TRFListLevel>& p) {
  using T = TRFListLevel;
  p.Enum("ListType", &T::ListType, &T::ListType).Default(rflstBullet);
  p.Integer("StartFrom", &T::StartFrom, &T::StartFrom).Default(1);
  // Streamed as an object reference only for a level outside a document; with a document the
  // "ILTag" property in DefineProperties takes over.
  p.Object("ImageList", &T::ImageList, &T::ImageList).Stored(&T::ImageListStored);
  p.Integer("ImageIndex", &T::ImageIndex, &T::ImageIndex).Default(0);
  p.Integer("LeftIndent", &T::LeftIndent, &T::LeftIndent).Default(0);
  p.Integer("FirstIndent", &T::FirstIndent, &T::FirstIndent).Default(10);
  p.Integer("MarkerIndent", &T::MarkerIndent, &T::MarkerIndent).Default(0);
  p.Enum("MarkerAlignment", &T::MarkerAlignment, &T::MarkerAlignment).Default(rfmaLeft);
  p.Object("Picture", &T::Picture, &T::SetPicture).Stored(&T::PictureExists);
  p.Object("Font", &T::GetFont, &T::SetFont).Stored(&T::HasFont);
  p.Set("Options", &T::Options, &T::Options).Default(TRFListLevelOptions{rfloContinuous, rfloLevelReset});
}

// Climbs from the level's collection to the owning style and on to that style's collection. The
// result is null for a level that stands outside such a chain, so callers check it before using
// RFData.
TRFListInfos* TRFListLevel::ListInfos() const {
  auto* style = Collection() ? dynamic_cast<TRFListInfo*>(Collection()->GetOwner()) : nullptr;
  return style ? dynamic_cast<TRFListInfos*>(style->Collection()) : nullptr;
}

// The exact complement of the "ILTag" condition: a level with an image list writes either the
// reference or the tag, not both.
bool TRFListLevel::ImageListStored() const {
  TRFListInfos* infos = ListInfos();
  return ImageList && !(infos && infos->RFData);
}

void TRFListLevel::DefineProperties(TFiler* filer) {
  TCollectionItem::DefineProperties(filer);
  // image lists travel by tag with a document, which gives the list back for the tag
  TRFListInfos* infos = ListInfos();
  filer->DefineProperty(
      "ILTag",
      [this](TReader* reader) {
        const Integer tag = reader->ReadInteger();
        // Looked up again at read time, because the reader runs later than the registration.
        // Without a document the tag cannot be resolved and the level ends up without an image
        // list.
        TRFListInfos* lists = ListInfos();
        ImageList = lists && lists->RFData ? lists->RFData->RFFImageListNeeded(tag) : nullptr;
      },
      [this](TWriter* writer) { writer->WriteInteger(ImageList->Tag()); }, ImageList && infos && infos->RFData);
  filer->DefineProperty(
      "FormatStringWCode", [this](TReader* reader) { RFHexToWide(reader->ReadString(), FormatStringW); },
      [this](TWriter* writer) {
        AnsiString hex;
        RFWideToHex(FormatStringW, hex);
        writer->WriteString(hex);
      },
      !FormatStringW.empty());
  filer->DefineProperty(
      "FormatStringCode",
      [this](TReader* reader) {
        AnsiString hex = reader->ReadString(), bytes;
        // Masking off the lowest bit of the length drops an unpaired last digit, so "414" is
        // decoded as "41".
        RFHexToString(hex.substr(0, hex.size() & ~std::size_t{1}), bytes);
        // invalid digits end the text there
        std::size_t valid = 0;
        auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
        while (2 * valid + 1 < hex.size() && isHex(hex[2 * valid]) && isHex(hex[2 * valid + 1])) ++valid;
        // Keeps only the bytes decoded before the first bad pair: for "41G2" the loop stops at
        // valid = 1 and the text is "A".
        FormatString = bytes.substr(0, valid);
      },
      [this](TWriter* writer) {
        AnsiString hex;
        RFStringToHex(FormatString, hex);
        writer->WriteString(hex);
      },
      FormatString != RFDefaultMarkerFormat);
  // Read and thrown away, and never written: the property is still accepted in a stream but has no
  // effect on the level.
  filer->DefineProperty("FormatStringCodeW", [](TReader* reader) { reader->ReadString(); }, nullptr, false);
  // Read-only form of the picture, in which a bitmap's data has no leading size; writing goes
  // through the "Data" property of TRFListLevelPicture.
  filer->DefineProperty("PictureData", [this](TReader* reader) { ReadPictureData(reader->ReadBinary()); }, nullptr,
                        false);
}

namespace {

// The graphic named by its class, from the data after the name; sized: a bitmap's data led by its size.
void LoadPictureBytes(TPicture* picture, const TBytes& bytes, bool sized) {
  // The first byte is the length of the class name, so a 7-character name needs at least 8 bytes
  // in all.
  if (bytes.empty() || bytes[0] + 1u > bytes.size()) throw EReadError(SInvalidPropertyValue);
  const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  TClass cls = GetClass(all.substr(1, bytes[0]));
  // The name comes from the stream and could belong to a registered class of another kind, which
  // must not reach the graphic creator.
  if (!cls || !cls->InheritsFrom(TGraphic::StaticClass())) throw EReadError(SInvalidPropertyValue);
  TOwned<TGraphic> graphic = RFGraphicCreator(cls);
  std::string_view data = all.substr(1u + bytes[0]);
  if (sized && dynamic_cast<TBitmap*>(graphic.get())) {
    // Checked first because data.size() - 4 below is unsigned and would wrap to a huge number for
    // shorter data.
    if (data.size() < 4) throw EReadError(SInvalidPropertyValue);
    std::uint32_t size = 0;
    // The size is little-endian, so it is built from the last byte down: 10 01 00 00 (hex) gives
    // 0x110, that is 272. Bytes beyond that size are ignored.
    for (int i = 3; i >= 0; --i) size = size << 8 | static_cast<Byte>(data[static_cast<std::size_t>(i)]);
    if (size > data.size() - 4) throw EReadError(SInvalidPropertyValue);
    data = data.substr(4, size);
  }
  if (!RFLoadGraphicFromBinaryString(data, graphic.get())) throw EReadError(SInvalidPropertyValue);
  // Reached only once the data has loaded, so unreadable data raises an error and leaves the
  // picture's present graphic alone.
  picture->SetGraphic(graphic.get());
  picture->Graphic()->SetTransparent(true);
}

}  // namespace

// The layout is one byte of name length, the class name, for bitmaps a four-byte size with the
// lowest byte first, then the graphic's data. LoadPictureBytes with sized set reads exactly this,
// so the two must change together.
void TRFListLevelPicture::DefineProperties(TFiler* filer) {
  filer->DefineProperty(
      "Data", [this](TReader* reader) { LoadPictureBytes(this, reader->ReadBinary(), true); },
      [this](TWriter* writer) {
        TGraphic* graphic = Graphic();
        const AnsiString name = graphic->ClassName();
        AnsiString data, all = AnsiString(1, static_cast<char>(name.size())) + name;
        RFGraphicToBinaryString(graphic, data);
        if (dynamic_cast<TBitmap*>(graphic))
          for (int i = 0; i < 4; ++i) all += static_cast<char>(data.size() >> (8 * i));
        all += data;
        writer->WriteBinary(TBytes(all.begin(), all.end()));
      },
      Graphic() && !Graphic()->Empty());
}

void TRFListLevel::ReadPictureData(const TBytes& bytes) { LoadPictureBytes(Picture(), bytes, false); }

// Creates the picture on first use. Code that only wants to know whether there is one should test
// HasPicture or picture_, as the comparisons do, to avoid leaving an empty object behind.
TPicture* TRFListLevel::Picture() {
  if (!picture_) picture_.reset(new TRFListLevelPicture);
  return picture_.get();
}

// A null picture and one without a graphic both remove the level's own picture. Otherwise the
// content is copied with Assign, and the caller keeps its object.
void TRFListLevel::SetPicture(TPicture* value) {
  if (value && value->Graphic()) {
    Picture()->Assign(value);
    picture_->Graphic()->SetTransparent(true);
  } else {
    picture_.reset();
  }
}

TRFMarkerFont* TRFListLevel::GetFont() {
  if (!font_) font_.reset(new TRFMarkerFont);
  return font_.get();
}

// Null drops the font, so the level goes back to having none; otherwise the values are copied into
// a font created when needed.
void TRFListLevel::SetFont(TFont* value) {
  if (value) GetFont()->Assign(value);
  else font_.reset();
}

// Anything but a list level is left to the base class. The image list is shared by pointer, while
// picture and font are copied.
void TRFListLevel::Assign(TPersistent* source) {
  auto* s = dynamic_cast<TRFListLevel*>(source);
  if (!s) return TCollectionItem::Assign(source);
  ListType = s->ListType;
  StartFrom = s->StartFrom;
  ImageList = s->ImageList;
  ImageIndex = s->ImageIndex;
  FormatString = s->FormatString;
  FormatStringW = s->FormatStringW;
  LeftIndent = s->LeftIndent;
  FirstIndent = s->FirstIndent;
  MarkerIndent = s->MarkerIndent;
  MarkerAlignment = s->MarkerAlignment;
  Options = s->Options;
  // Passes the raw members instead of calling the getters, which would create an empty picture and
  // font in the source; null here clears the target's.
  SetPicture(s->picture_.get());
  SetFont(s->font_.get());
}

// The range test relies on the numbered text types standing next to each other in the enumeration,
// from rflstDecimal to rflstUpperRoman.
bool TRFListLevel::UsesFont() const {
  return ListType == rflstBullet || (ListType >= rflstDecimal && ListType <= rflstUpperRoman) ||
         ListType == rflstUnicodeBullet;
}

AnsiString TRFListLevel::GetDisplayName() {
  // Indexed directly by ListType, so the names must keep the order of the enumeration, and a new
  // type needs an entry here.
  static const char* const names[] = {"bullet",  "pic",      "image-list", "1,2,3", "a,b,c", "A,B,C", "i,ii,iii",
                                      "I,II,III", "image-list counter", "unicode bullet"};
  // The order is left, marker, first: a bullet level with LeftIndent 24, MarkerIndent 0 and
  // FirstIndent 10 shows as "bullet 24/0/10".
  return Format("%s %d/%d/%d", {AnsiString(names[ListType]), LeftIndent, MarkerIndent, FirstIndent});
}

// Two levels without pictures are equal, and one with a picture never equals one without. Class
// and dimensions are compared first because the final test serialises both graphics.
bool TRFListLevel::PictureEquals(TRFListLevel* v) const {
  TGraphic *a = HasPicture() ? picture_->Graphic() : nullptr, *b = v->HasPicture() ? v->picture_->Graphic() : nullptr;
  if (!a || !b) return a == b;
  if (a->ClassType() != b->ClassType() || a->Width() != b->Width() || a->Height() != b->Height()) return false;
  AnsiString da, db;
  RFGraphicToBinaryString(a, da);
  RFGraphicToBinaryString(b, db);
  return da == db;
}

// No font and a default font count as the same. A custom font against no font differs; when both
// objects exist, their attributes decide.
bool TRFListLevel::FontEquals(TRFListLevel* v) const {
  bool customA = font_ && !font_->IsDefault(), customB = v->font_ && !v->font_->IsDefault();
  if (!customA && !customB) return true;
  if (!font_ || !v->font_) return false;
  return font_->Height() == v->font_->Height() && font_->Style() == v->font_->Style() &&
         font_->Color() == v->font_->Color() && font_->Charset() == v->font_->Charset() &&
         AnsiSameText(font_->Name(), v->font_->Name());
}

// StartFrom is ignored for types without numbering, where it has no visible effect. Image lists
// are equal only when they are the same object.
bool TRFListLevel::IsSimpleEqual(TRFListLevel* v) {
  return ListType == v->ListType && (!HasNumbering() || StartFrom == v->StartFrom) && ImageList == v->ImageList &&
         ImageIndex == v->ImageIndex && FormatString == v->FormatString && FormatStringW == v->FormatStringW &&
         LeftIndent == v->LeftIndent && FirstIndent == v->FirstIndent && MarkerIndent == v->MarkerIndent &&
         MarkerAlignment == v->MarkerAlignment && FontEquals(v) && Options == v->Options && PictureEquals(v);
}

// Identical levels score 5000 + 9 * 100 + 200 + 100 + 100 = 6300. Without the same type the most
// is 1300, so a shared list type outweighs all other matches together.
Integer TRFListLevel::SimilarityValue(TRFListLevel* v) {
  Integer r = ListType == v->ListType ? 5000 : 0;
  for (bool equal : {StartFrom == v->StartFrom, ImageList == v->ImageList, ImageIndex == v->ImageIndex,
                     FormatString == v->FormatString, FormatStringW == v->FormatStringW, LeftIndent == v->LeftIndent,
                     MarkerIndent == v->MarkerIndent, MarkerAlignment == v->MarkerAlignment, Options == v->Options})
    if (equal) r += 100;
  if (FirstIndent == v->FirstIndent) r += 200;
  bool plainA = !font_ || font_->IsDefault(), plainB = !v->font_ || v->font_->IsDefault();
  if ((plainA && plainB) || (font_ && v->font_ && FontEquals(v))) r += 100;
  if (PictureEquals(v)) r += 100;
  return r;
}

// A marker left of the text hangs through a negative indent: MarkerIndent 0 and LeftIndent 24 give
// text-indent -24, padding 24, margin 0. With MarkerIndent 30 and LeftIndent 24 the first line is
// pushed in by 6 and no padding is needed.
void TRFListLevel::GetHTMLIndentCSS(AnsiString& text) const {
  if (MarkerIndent < LeftIndent)
    text = Format("text-indent: %dpx; padding-left: %dpx; margin-left: %dpx;",
                  {MarkerIndent - LeftIndent, LeftIndent - MarkerIndent, MarkerIndent});
  else
    text = Format("text-indent: %dpx; margin-left: %dpx;", {MarkerIndent - LeftIndent, LeftIndent});
}

void TRFListLevel::HTMLOpenTag(TStream* stream, bool useStyle) {
  AnsiString style;
  if (useStyle) {
    // HTML margins of nested lists add up, so only the step from the level before is written: with
    // left indents 24 and 48 the second level gets a margin of 24.
    Integer prev = Index() > 0 ? static_cast<TRFListLevel*>(Collection()->Items(Index() - 1))->LeftIndent : 0;
    AnsiString css = LeftIndent > MarkerIndent
                         ? Format("text-indent: %dpx; margin-left: %dpx; list-style-position: outside;",
                                  {FirstIndent, LeftIndent - prev})
                         : Format("text-indent: %dpx; margin-left: %dpx; list-style-position: inside;",
                                  {MarkerIndent - LeftIndent, LeftIndent - prev});
    style = " style=\"" + css + "\"";
  }
  if (HasNumbering()) {
    AnsiString type;
    switch (ListType) {
      case rflstLowerAlpha: type = " type=\"a\""; break;
      case rflstUpperAlpha: type = " type=\"A\""; break;
      case rflstLowerRoman: type = " type=\"i\""; break;
      case rflstUpperRoman: type = " type=\"I\""; break;
      // Decimal needs no attribute, as it is the default numbering of an ordered list.
      default: break;
    }
    RFWriteString(stream, Format("<ol%s%s>", {type, style}));
  } else {
    RFWriteString(stream, Format("<ul%s>", {style}));
  }
}

// Picks the tag by the same HasNumbering test as HTMLOpenTag, so ListType must not change between
// the two calls.
void TRFListLevel::HTMLCloseTag(TStream* stream) const { RFWriteString(stream, HasNumbering() ? "</ol>" : "</ul>"); }

// The default given with each value must match the one LoadFromINI assumes for an absent key, such
// as 10 for FirstIndent and true for both options.
void TRFListLevel::SaveToINI(TCustomIniFile* ini, std::string_view section, std::string_view pattern) {
  auto key = [&](std::string_view name) { return RFIniKey(pattern, name); };
  RFIniWriteInteger(ini, section, key("ListType"), ListType, 0);
  RFIniWriteInteger(ini, section, key("ImageIndex"), ImageIndex, 0);
  ini->WriteString(section, key("FormatString"), FormatString);
  RFIniWriteInteger(ini, section, key("LeftIndent"), LeftIndent, 0);
  RFIniWriteInteger(ini, section, key("FirstIndent"), FirstIndent, 10);
  RFIniWriteInteger(ini, section, key("MarkerIndent"), MarkerIndent, 0);
  RFIniWriteInteger(ini, section, key("MarkerAlignment"), MarkerAlignment, 0);
  if (HasPicture()) {
    ini->WriteString(section, key("GraphicClass"), picture_->Graphic()->ClassName());
    AnsiString hex;
    RFGraphicToHex(picture_->Graphic(), hex);
    RFIniWriteLongString(ini, section, key("Picture"), hex);
  }
  if (font_) ini->WriteString(section, key("Font"), RFFontToString(font_.get()));
  RFIniWriteBool(ini, section, key("Continuous"), Options.Contains(rfloContinuous), true);
  RFIniWriteBool(ini, section, key("LevelReset"), Options.Contains(rfloLevelReset), true);
  if (!FormatStringW.empty()) {
    AnsiString hex;
    // The wide text is stored as hex digits, and LoadFromINI turns it back with RFHexToWide.
    RFWideToHex(FormatStringW, hex);
    ini->WriteString(section, key("FormatStringW"), hex);
  }
}

// A picture that cannot be restored is dropped without failing the rest of the level. The data
// goes into a separate graphic first, so the level never holds a half-read one.
void TRFListLevel::LoadPictureFromINI(TCustomIniFile* ini, std::string_view section, std::string_view pattern) {
  TClass cls = GetClass(ini->ReadString(section, RFIniKey(pattern, "GraphicClass"), ""));
  if (!cls || !cls->InheritsFrom(TGraphic::StaticClass())) {  // unknown, or not a graphic at all
    picture_.reset();
    return;
  }
  try {
    TOwned<TGraphic> graphic = RFGraphicCreator(cls);
    if (!RFLoadGraphicFromHex(RFIniReadLongString(ini, section, RFIniKey(pattern, "Picture")), graphic.get()))
      throw EInvalidGraphic("bad picture data");
    Picture()->SetGraphic(graphic.get());
  } catch (const Exception&) {
    picture_.reset();
  }
}

void TRFListLevel::LoadFromINI(TCustomIniFile* ini, std::string_view section, std::string_view pattern) {
  auto key = [&](std::string_view name) { return RFIniKey(pattern, name); };
  // The last argument is the number of enumerators, one past the last; a type added after
  // rflstUnicodeBullet has to move this bound.
  ListType = RFIniReadEnum<TRFListType>(ini, section, key("ListType"), rflstUnicodeBullet + 1);
  ImageIndex = ini->ReadInteger(section, key("ImageIndex"), 0);
  FormatString = ini->ReadString(section, key("FormatString"), "");
  LeftIndent = ini->ReadInteger(section, key("LeftIndent"), 0);
  FirstIndent = ini->ReadInteger(section, key("FirstIndent"), 10);
  MarkerIndent = ini->ReadInteger(section, key("MarkerIndent"), 0);
  MarkerAlignment = RFIniReadEnum<TRFMarkerAlignment>(ini, section, key("MarkerAlignment"), rfmaCenter + 1);
  LoadPictureFromINI(ini, section, pattern);
  AnsiString font = ini->ReadString(section, key("Font"), "");
  if (font.empty()) {
    font_.reset();
  } else {
    try {
      RFStringToFont(font, GetFont());
    } catch (const EConvertError&) {  // a malformed value keeps what was read up to it
    }
  }
  // Cleared first, so the set afterwards depends on the two keys alone; an absent key switches its
  // option on.
  Options = {};
  if (RFIniReadBool(ini, section, key("Continuous"), true)) Options.Include(rfloContinuous);
  if (RFIniReadBool(ini, section, key("LevelReset"), true)) Options.Include(rfloLevelReset);
  RFHexToWide(ini->ReadString(section, key("FormatStringW"), ""), FormatStringW);
}

// Levels are compared by position, so the same levels in another order are not equal.
bool TRFListLevelCollection::IsSimpleEqual(TRFListLevelCollection* v) const {
  if (Count() != v->Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (!GetItem(i)->IsSimpleEqual(v->GetItem(i))) return false;
  return true;
}

TRFListInfo::TRFListInfo(TCollection* collection) : TCustomRFInfo(collection) { StyleName = "List Style"; }

void TRFListInfo::Publish(TPublisher<TRFListInfo>& p) {
  p.Object("Levels", &TRFListInfo::Levels, &TRFListInfo::SetLevels);
  p.Bool("OneLevelPreview", &TRFListInfo::OneLevelPreview, &TRFListInfo::OneLevelPreview).Default(false);
}

// The list ID is normally left alone, so a copied style stays a list of its own; it follows the
// source only while the owning collection has CopyListIDs set.
void TRFListInfo::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TRFListInfo*>(source)) {
    levels_->Assign(s->Levels());
    OneLevelPreview = s->OneLevelPreview;
    auto* infos = dynamic_cast<TRFListInfos*>(Collection());
    if (infos && infos->CopyListIDs) listID_ = s->listID_;
  }
  TCustomRFInfo::Assign(source);
}

void TRFListInfo::AssignForMerge(TCustomRFInfo* source) {
  Assign(source);
  // Goes through GetListID so that a source without an ID gets one now, and both styles end up
  // sharing it.
  if (auto* s = dynamic_cast<TRFListInfo*>(source)) listID_ = s->GetListID();
}

void TRFListInfo::DefineProperties(TFiler* filer) {
  TCustomRFInfo::DefineProperties(filer);
  filer->DefineProperty(
      "LstID", [this](TReader* reader) { listID_ = reader->ReadInteger(); },
      [this](TWriter* writer) { writer->WriteInteger(GetListID()); }, !OmitListIDs);
}

// Zero means "not assigned". The first call fixes a random ID, so even a mere comparison or save
// through this getter can change the style.
Integer TRFListInfo::GetListID() {
  while (listID_ == 0) listID_ = RFRandomId();
  return listID_;
}

bool TRFListInfo::IsSimpleEqual(TCustomRFInfo* value, bool ignoreReferences, bool) {
  auto* v = dynamic_cast<TRFListInfo*>(value);
  // Unless references are ignored, two styles that have no ID yet are each given a random one here
  // and so compare as different in practice.
  return v && OneLevelPreview == v->OneLevelPreview && levels_->Count() == v->levels_->Count() &&
         (ignoreReferences || GetListID() == v->GetListID()) && levels_->IsSimpleEqual(v->Levels()) &&
         (!CompareStyleNames || StyleName == v->StyleName);
}

bool TRFListInfo::IsSimpleEqualEx(TCustomRFInfo* value, TRFIntegerList*) { return IsSimpleEqual(value, true, false); }

// A matching ID adds only 50, less than any single matching property.
Integer TRFListInfo::SimilarityValue(TCustomRFInfo* value) {
  auto* v = dynamic_cast<TRFListInfo*>(value);
  if (!v) return 0;
  Integer r = (GetListID() == v->GetListID() ? 50 : 0) + (OneLevelPreview == v->OneLevelPreview ? 100 : 0);
  const int n = std::min(levels_->Count(), v->levels_->Count());
  for (int i = 0; i < n; ++i) r += levels_->GetItem(i)->SimilarityValue(v->levels_->GetItem(i));
  // Each level without a counterpart costs 100: styles with 9 and 7 levels compare the first 7 and
  // lose 200. The total can fall below zero when there is little to match.
  return r - 100 * (std::max(levels_->Count(), v->levels_->Count()) - n);
}

bool TRFListInfo::HasNumberedLevel() const {
  for (int i = 0; i < levels_->Count(); ++i)
    if (levels_->GetItem(i)->HasNumbering()) return true;
  return false;
}

bool TRFListInfo::HasTextNumberedLevel() const {
  for (int i = 0; i < levels_->Count(); ++i)
    if (levels_->GetItem(i)->HasTextNumbering()) return true;
  return false;
}

void TRFListInfo::SaveToINI(TCustomIniFile* ini, std::string_view section, std::string_view pattern) {
  TCustomRFInfo::SaveToINI(ini, section, pattern);
  RFIniWriteInteger(ini, section, RFIniKey(pattern, "LevelsCount"), levels_->Count(), 0);
  // Under the pattern, so that list styles sharing a section keep their own values.
  RFIniWriteBool(ini, section, RFIniKey(pattern, "OneLevelPreview"), OneLevelPreview, false);
  // Writes the field itself, so unlike "LstID" in a stream this does not create an ID; a stored 0
  // is replaced when GetListID is first called after loading.
  RFIniWriteInteger(ini, section, RFIniKey(pattern, "ListId"), listID_, 0);
  const AnsiString prefix = RFIniKey(pattern, "");
  // Each level gets a pattern of its own: with the prefix "L", level 2 uses "LLvl%s2". LoadFromINI
  // must build the same text to find the values.
  for (int i = 0; i < levels_->Count(); ++i) levels_->GetItem(i)->SaveToINI(ini, section, prefix + "Lvl%s" + IntToStr(i));
}

void TRFListInfo::LoadFromINI(TCustomIniFile* ini, std::string_view section, std::string_view pattern) {
  TCustomRFInfo::LoadFromINI(ini, section, "List Style", pattern);
  // The bare keys of older files stand in for missing patterned ones.
  auto key = [&](std::string_view name) {
    AnsiString k = RFIniKey(pattern, name);
    return ini->ValueExists(section, k) ? k : AnsiString(name);
  };
  OneLevelPreview = RFIniReadBool(ini, section, key("OneLevelPreview"), false);
  listID_ = ini->ReadInteger(section, key("ListId"), 0);
  // Unlike the two keys above, the count has no bare fallback; without it the style loads with no
  // levels.
  const Integer count = ini->ReadInteger(section, RFIniKey(pattern, "LevelsCount"), 0);
  const AnsiString prefix = RFIniKey(pattern, "");
  levels_->Clear();
  for (int i = 0; i < count; ++i) levels_->Add()->LoadFromINI(ini, section, prefix + "Lvl%s" + IntToStr(i));
}

TOwned<TCustomRFInfos> TRFListInfos::NewReadCollection() {
  auto* read = new TRFListInfos(ItemClass(), Owner());
  // Levels read into the temporary collection need the document to turn an "ILTag" into an image
  // list; without it they would lose their lists.
  read->RFData = RFData;
  return TOwned<TCustomRFInfos>(read);
}

// Turns CopyListIDs on for the assignment so that the styles keep the IDs just read, and puts the
// former setting back even when Assign throws.
void TRFListInfos::TakeRead(TCustomRFInfos* read) {
  const bool copy = std::exchange(CopyListIDs, true);
  TryFinally([&] { Assign(read); }, [&] { CopyListIDs = copy; });
}

// Clears the pointer in every level of every style, so none of them still refers to the list once
// it is gone.
void TRFListInfos::RemoveImageList(TImageList* imageList) {
  for (int i = 0; i < Count(); ++i) {
    TRFListLevelCollection* levels = GetItem(i)->Levels();
    for (int j = 0; j < levels->Count(); ++j)
      if (levels->GetItem(j)->ImageList == imageList) levels->GetItem(j)->ImageList = nullptr;
  }
}

}  // namespace qz
