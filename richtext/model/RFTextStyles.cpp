/*
 * Holds the properties of text styles and moves them between objects, component streams, INI
 * files, CSS and RTF. TCustomRFFontInfo covers the look of the text; TFontInfo extends it with the
 * Unicode flag, the following style and the modified properties, calling the base method for the
 * rest. Styles are compared in two ways, by exact tests with an optional list of ignored
 * properties and by a similarity score. TFontInfos searches its styles with the exact tests.
 * NextStyleNo is an index into the collection, so it has to be mapped when styles are merged.
 */
#include "richtext/model/RFTextStyles.h"

#include "richtext/model/RFFHelpers.h"
#include "richtext/model/RFTextRoutines.h"
#include "richtext/model/RFUnicode.h"

#include "platform/classes/Filers.h"
#include "platform/rtl/CodePageConv.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <cmath>

namespace qz {

namespace {

// SaveToINI and LoadFromINI let only the lowest 13 protection bits through.
constexpr TRFProtectOptions kIniProtection = TRFProtectOptions::FromMask((1u << 13) - 1);

}  // namespace

AnsiString RFBiDiModeToCss(TRFBiDiMode mode) {
  switch (mode) {
    case rfbdLeftToRight: return "ltr";
    case rfbdRightToLeft: return "rtl";
    default: return "inherit";
  }
}

namespace {

// Gives a CSS font list with fallbacks for well-known fonts, compared without regard to case.
// Another name is returned alone in quotes, without a generic family.
AnsiString FontFamily(const AnsiString& name) {
  static const std::pair<const char*, const char*> families[] = {
      {"Arial", "'Arial', 'Helvetica', sans-serif"},
      {"Trebuchet MS", "'Trebuchet MS', 'Helvetica', sans-serif"},
      {"Times New Roman", "'Times New Roman', 'Times', serif"},
      {"Verdana", "'Verdana', 'Geneva', sans-serif"},
      {"Tahoma", "'Tahoma', 'Geneva', sans-serif"},
      {"MS Sans Serif", "'MS Sans Serif', 'Geneva', sans-serif"},
      {"Arial Black", "'Arial Black', 'Gadget', sans-serif"},
      {"MS Serif", "'MS Serif', 'New York', serif"},
      {"Book Antiqua", "'Book Antiqua', 'Palatino', serif"},
      {"Palatino Linotype", "'Palatino Linotype', 'Palatino', serif"},
      {"Georgia", "'Georgia', serif"},
      {"Lucida Console", "'Lucida Console', 'Monaco', monospace"},
      {"Courier New", "'Courier New', 'Courier', monospace"},
      {"Comic Sans MS", "'Comic Sans MS', cursive"},
      {"Impact", "'Impact', 'Charcoal', fantasy"},
      {"Arial Unicode MS", "'Arial Unicode MS', 'Arial', 'Helvetica', sans-serif"},
  };
  // Symbol is replaced by Unicode fonts, and its own name does not appear in the list.
  if (AnsiSameText(name, "Symbol")) return "'Arial Unicode MS', 'Lucida Sans Unicode', 'Arial', 'Helvetica', sans-serif";
  for (const auto& [font, list] : families)
    if (AnsiSameText(name, font)) return list;
  return "'" + name + "'";
}

// Indexed directly by UnderlineType in SaveRTFToStream, so the order must follow the enumeration
// and a new kind needs an entry here.
const char* const kRtfUnderline[] = {"ul",      "ulth",   "uldb",    "uld",      "ulthd",     "uldash",    "ulthdash",
                                     "ulldash", "ulthldash", "uldashd", "ulthdashd", "uldashdd", "ulthdashdd"};

// The flags of the font style bits and the StyleEx bits in property order.
constexpr std::pair<TRFFontInfoProperty, TFontStyle> kStyleBits[] = {
    {rffiBold, fsBold}, {rffiItalic, fsItalic}, {rffiUnderline, fsUnderline}, {rffiStrikeout, fsStrikeOut}};
// These tables pair a property flag with its set member, so that copying, comparing and scoring
// treat the bits in one loop each. A bit added here takes part in all of them, but the INI, CSS
// and RTF code names its bits one by one.
constexpr std::pair<TRFFontInfoProperty, TRFFontStyle> kStyleExBits[] = {{rffiOverline, rffsOverline},
                                                                         {rffiAllCaps, rffsAllCaps}};
constexpr std::pair<TRFFontInfoProperty, TRFTextOption> kOptionBits[] = {{rffiHTMLCode, rfteoHTMLCode},
                                                                         {rffiRTFCode, rfteoRTFCode}};

// Makes one member of dest the same as in src, set or cleared, and leaves the other members alone.
template <class S, class E>
void CopyBit(S& dest, const S& src, E e) {
  if (src.Contains(e)) dest.Include(e);
  else dest.Exclude(e);
}

}  // namespace

TCustomRFFontInfo::TCustomRFFontInfo(TCollection* collection) : TCustomRFInfo(collection) {
  // LoadFromINI passes the same name as the default for a style without one.
  StyleName = "Font Style";
}

// The defaults here are repeated in SaveToINI and LoadFromINI, so a changed one must be changed
// there too. A new property also needs a line in Assign, the comparisons and the INI methods.
void TCustomRFFontInfo::Publish(TPublisher<TCustomRFFontInfo>& p) {
  using T = TCustomRFFontInfo;
  p.Integer("Charset", &T::Charset, &T::Charset).Default(DEFAULT_CHARSET);
  p.String("FontName", &T::FontName, &T::FontName).Stored(true);
  p.Integer("Size", &T::Size, &T::Size).Default(10);
  p.Set("Style", &T::Style, &T::Style).Default(TFontStyles{});
  p.Integer("VShift", &T::VShift, &T::VShift).Default(0);
  p.Integer("Color", &T::Color, &T::Color).Default(clWindowText).Idents(&ColorToIdent, &IdentToColor);
  p.Integer("BackColor", &T::BackColor, &T::BackColor).Default(clNone).Idents(&ColorToIdent, &IdentToColor);
  p.Integer("HoverBackColor", &T::HoverBackColor, &T::HoverBackColor).Default(clNone).Idents(&ColorToIdent, &IdentToColor);
  p.Integer("HoverColor", &T::HoverColor, &T::HoverColor).Default(clNone).Idents(&ColorToIdent, &IdentToColor);
  p.Set("HoverEffects", &T::HoverEffects, &T::HoverEffects).Default(TRFHoverEffects{});
  p.Set("StyleEx", &T::StyleEx, &T::StyleEx).Default(TRFFontStyles{});
  p.Bool("Jump", &T::Jump, &T::Jump).Default(false);
  p.Integer("JumpCursor", &T::JumpCursor, &T::JumpCursor).Default(crJump);
  p.Integer("CharScale", &T::CharScale, &T::CharScale).Default(100);
  p.Integer("CharSpacing", &T::CharSpacing, &T::CharSpacing).Default(0);
  p.Enum("BiDiMode", &T::BiDiMode, &T::BiDiMode).Default(rfbdUnspecified);
  p.Enum("SubSuperScriptType", &T::SubSuperScriptType, &T::SubSuperScriptType).Default(rfsssNormal);
  p.Set("Protection", &T::Protection, &T::Protection).Default(TRFProtectOptions{});
  p.Set("Options", &T::Options, &T::Options).Default(TRFTextOptions{});
  p.Enum("UnderlineType", &T::UnderlineType, &T::UnderlineType).Default(rfutNormal);
  p.Integer("UnderlineColor", &T::UnderlineColor, &T::UnderlineColor).Default(clNone).Idents(&ColorToIdent, &IdentToColor);
  p.Integer("HoverUnderlineColor", &T::HoverUnderlineColor, &T::HoverUnderlineColor).Default(clNone).Idents(&ColorToIdent, &IdentToColor);
}

// Another style gives all of its properties, and the base class then copies its own. A TFont only
// knows name, size, colour, style and charset, so the other properties keep their values. Any
// other source is left to the base class.
void TCustomRFFontInfo::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TCustomRFFontInfo*>(source)) {
    Charset = s->Charset;
    FontName = s->FontName;
    Size = s->Size;
    Style = s->Style;
    VShift = s->VShift;
    Color = s->Color;
    BackColor = s->BackColor;
    HoverBackColor = s->HoverBackColor;
    HoverColor = s->HoverColor;
    HoverEffects = s->HoverEffects;
    StyleEx = s->StyleEx;
    Jump = s->Jump;
    JumpCursor = s->JumpCursor;
    CharScale = s->CharScale;
    CharSpacing = s->CharSpacing;
    BiDiMode = s->BiDiMode;
    SubSuperScriptType = s->SubSuperScriptType;
    Protection = s->Protection;
    Options = s->Options;
    UnderlineType = s->UnderlineType;
    UnderlineColor = s->UnderlineColor;
    HoverUnderlineColor = s->HoverUnderlineColor;
    TCustomRFInfo::Assign(source);
  } else if (auto* f = dynamic_cast<TFont*>(source)) {
    FontName = f->Name();
    Size = f->Size();
    Color = f->Color();
    Style = f->Style();
    Charset = f->Charset();
  } else {
    TCustomRFInfo::Assign(source);
  }
}

void TCustomRFFontInfo::DefineProperties(TFiler* filer) {
  TCustomRFInfo::DefineProperties(filer);
  // This property is only read: there is no writer, and a true value turns into two protection
  // options added to those already set. LoadFromINI treats its key of the same name alike.
  filer->DefineProperty(
      "SingleSymbols",
      [this](TReader* reader) {
        if (reader->ReadBoolean()) Protection += TRFProtectOptions{rfprStyleProtect, rfprDoNotAutoSwitch};
      },
      nullptr, false);
}

// The counterpart of the TFont branch in Assign, with the same five properties; back colour,
// spacing, scale and the rest have no place in a TFont.
void TCustomRFFontInfo::AssignTo(TPersistent* dest) {
  if (auto* f = dynamic_cast<TFont*>(dest)) {
    f->SetName(FontName);
    f->SetSize(Size);
    f->SetColor(Color);
    f->SetStyle(Style);
    f->SetCharset(Charset);
  } else {
    TCustomRFInfo::AssignTo(dest);
  }
}

// Copies only the properties named in props. The style sets are copied bit by bit, so with
// rffiBold alone an italic style stays italic and just its boldness follows s.
void TCustomRFFontInfo::AssignSelectedProperties(TCustomRFFontInfo* s, TRFFontInfoProperties props) {
  auto has = [&](TRFFontInfoProperty p) { return props.Contains(p); };
  if (has(rffiFontName)) FontName = s->FontName;
  if (has(rffiSize)) Size = s->Size;
  if (has(rffiCharset)) Charset = s->Charset;
  for (auto [p, bit] : kStyleBits)
    if (has(p)) CopyBit(Style, s->Style, bit);
  for (auto [p, bit] : kStyleExBits)
    if (has(p)) CopyBit(StyleEx, s->StyleEx, bit);
  if (has(rffiVShift)) VShift = s->VShift;
  if (has(rffiColor)) Color = s->Color;
  if (has(rffiBackColor)) BackColor = s->BackColor;
  if (has(rffiJump)) Jump = s->Jump;
  if (has(rffiHoverBackColor)) HoverBackColor = s->HoverBackColor;
  if (has(rffiHoverColor)) HoverColor = s->HoverColor;
  // Only the underline effect has a property flag, so other members of HoverEffects are not
  // touched.
  if (has(rffiHoverUnderline)) CopyBit(HoverEffects, s->HoverEffects, rfheUnderline);
  if (has(rffiJumpCursor)) JumpCursor = s->JumpCursor;
  if (has(rffiProtection)) Protection = s->Protection;
  if (has(rffiCharScale)) CharScale = s->CharScale;
  if (has(rffiBiDiMode)) BiDiMode = s->BiDiMode;
  if (has(rffiCharSpacing)) CharSpacing = s->CharSpacing;
  if (has(rffiSubSuperScriptType)) SubSuperScriptType = s->SubSuperScriptType;
  if (has(rffiUnderlineType)) UnderlineType = s->UnderlineType;
  if (has(rffiUnderlineColor)) UnderlineColor = s->UnderlineColor;
  if (has(rffiHoverUnderlineColor)) HoverUnderlineColor = s->HoverUnderlineColor;
  for (auto [p, bit] : kOptionBits)
    if (has(p)) CopyBit(Options, s->Options, bit);
}

// The two flags about references and IDs have no use at this level; TFontInfo evaluates the first
// of them. A null value or one of another class is not equal.
bool TCustomRFFontInfo::IsSimpleEqual(TCustomRFInfo* value, bool, bool) {
  auto* v = dynamic_cast<TCustomRFFontInfo*>(value);
  if (!v) return false;
  bool equal = Size == v->Size && Charset == v->Charset && Style == v->Style && StyleEx == v->StyleEx &&
               AnsiSameText(FontName, v->FontName) && VShift == v->VShift && Color == v->Color &&
               BackColor == v->BackColor && Jump == v->Jump && Protection == v->Protection &&
               Options == v->Options && CharScale == v->CharScale && CharSpacing == v->CharSpacing &&
               BiDiMode == v->BiDiMode && SubSuperScriptType == v->SubSuperScriptType &&
               UnderlineType == v->UnderlineType && UnderlineColor == v->UnderlineColor;
  // Hover properties matter only for links. Jump is already known to be the same on both sides, so
  // testing one is enough.
  if (equal && Jump)
    equal = HoverColor == v->HoverColor && HoverEffects == v->HoverEffects && HoverBackColor == v->HoverBackColor &&
            HoverUnderlineColor == v->HoverUnderlineColor && JumpCursor == v->JumpCursor;
  return equal && (!CompareStyleNames || StyleName == v->StyleName);
}

// Like IsSimpleEqual, but a property in ignore counts as equal whatever its values. It also
// compares BaseStyleNo, and HoverUnderlineColor even for styles that are no links. v must not be
// null.
bool TCustomRFFontInfo::IsEqual(TCustomRFFontInfo* v, TRFFontInfoProperties ignore) {
  auto check = [&](TRFFontInfoProperty p, bool equal) { return ignore.Contains(p) || equal; };
  bool equal = check(rffiSize, Size == v->Size) && check(rffiCharset, Charset == v->Charset) &&
               check(rffiFontName, AnsiSameText(FontName, v->FontName)) && check(rffiVShift, VShift == v->VShift) &&
               check(rffiColor, Color == v->Color) && check(rffiBackColor, BackColor == v->BackColor) &&
               check(rffiJump, Jump == v->Jump) && check(rffiProtection, Protection == v->Protection) &&
               check(rffiCharScale, CharScale == v->CharScale) && check(rffiCharSpacing, CharSpacing == v->CharSpacing) &&
               check(rffiBiDiMode, BiDiMode == v->BiDiMode) &&
               check(rffiSubSuperScriptType, SubSuperScriptType == v->SubSuperScriptType) &&
               check(rffiUnderlineType, UnderlineType == v->UnderlineType) &&
               check(rffiUnderlineColor, UnderlineColor == v->UnderlineColor) &&
               check(rffiHoverUnderlineColor, HoverUnderlineColor == v->HoverUnderlineColor) &&
               check(rffiBaseStyleNo, BaseStyleNo == v->BaseStyleNo);
  for (auto [p, bit] : kStyleBits) equal = equal && check(p, Style.Contains(bit) == v->Style.Contains(bit));
  for (auto [p, bit] : kStyleExBits) equal = equal && check(p, StyleEx.Contains(bit) == v->StyleEx.Contains(bit));
  for (auto [p, bit] : kOptionBits) equal = equal && check(p, Options.Contains(bit) == v->Options.Contains(bit));
  if (equal && Jump)
    equal = check(rffiHoverColor, HoverColor == v->HoverColor) &&
            check(rffiHoverBackColor, HoverBackColor == v->HoverBackColor) &&
            check(rffiHoverUnderline, HoverEffects == v->HoverEffects) && check(rffiJumpCursor, JumpCursor == v->JumpCursor);
  return equal && (!CompareStyleNames || StyleName == v->StyleName);
}

// Adds up points for what two styles have in common, so a higher value means a closer match. Bold,
// italic and the other style bits weigh more than the font name: each is worth 50000, the name
// 10000. The value can only be compared with others from this method. A value of another class
// gives 0.
Integer TCustomRFFontInfo::SimilarityValue(TCustomRFInfo* value) {
  auto* v = dynamic_cast<TCustomRFFontInfo*>(value);
  if (!v) return 0;
  Integer r = ColorComponentSimilarity(v->Size, Size, 10000) + ColorComponentSimilarity(v->VShift, VShift, 1000) +
              ColorComponentSimilarity(v->CharScale, CharScale, 300) +
              ColorComponentSimilarity(v->CharSpacing, CharSpacing, 1000);
  r += ColorSimilarity(v->Color, Color, 3333, 3000) + ColorSimilarity(v->BackColor, BackColor, 10000, 50000);
  if (v->BiDiMode == BiDiMode) r += 1000;
  if (v->SubSuperScriptType == SubSuperScriptType) r += 50000;
  if (AnsiSameText(v->FontName, FontName)) r += 10000;
  for (auto [p, bit] : kStyleBits)
    if (Style.Contains(bit) == v->Style.Contains(bit)) r += 50000;
  for (auto [p, bit] : kStyleExBits)
    if (StyleEx.Contains(bit) == v->StyleEx.Contains(bit)) r += 50000;
  bool plain = Style.Empty() && StyleEx.Empty(), vPlain = v->Style.Empty() && v->StyleEx.Empty();
  // Styles that both have no style bits, or both have some, get a bonus. A bold style against a
  // plain one therefore loses 100000: 50000 for the bit and 50000 here.
  if (plain == vPlain) r += 50000;
  // Hover properties count only when both are links, and their colours at half weight.
  if (Jump && v->Jump) {
    if (HoverEffects == v->HoverEffects) r += 10000;
    if (JumpCursor == v->JumpCursor) r += 5000;
    r += ColorSimilarity(v->HoverColor, HoverColor, 3333, 3000) / 2;
    r += ColorSimilarity(v->HoverBackColor, HoverBackColor, 10000, 50000) / 2;
  }
  // Different protection costs points instead of just earning none, which sets such a style far
  // back.
  if (Protection != v->Protection) r -= 100000;
  for (auto [p, bit] : kOptionBits)
    if (Options.Contains(bit) == v->Options.Contains(bit)) r += 50000;
  if (Charset == v->Charset) r += 50000;
  else if (Charset == DEFAULT_CHARSET || v->Charset == DEFAULT_CHARSET) r += 12500;
  return r;
}

// Every key is built from pattern by RFIniKey, so many styles can share a section. The default
// passed with a value has to be the one LoadFromINI assumes for a missing key.
void TCustomRFFontInfo::SaveToINI(TCustomIniFile* ini, std::string_view section, std::string_view pattern) {
  TCustomRFInfo::SaveToINI(ini, section, pattern);
  auto key = [&](std::string_view name) { return RFIniKey(pattern, name); };
  auto writeInt = [&](std::string_view name, Integer v, Integer def) { RFIniWriteInteger(ini, section, key(name), v, def); };
  auto writeBool = [&](std::string_view name, bool v) { RFIniWriteBool(ini, section, key(name), v, false); };
  ini->WriteString(section, key("Name"), FontName);
  // Written in both cases, because LoadFromINI takes a missing key as a request for the caller's
  // defaults and not as "No".
  ini->WriteString(section, key("Jump"), Jump ? "Yes" : "No");
  writeInt("Size", Size, 10);
  writeInt("Color", Color, clWindowText);
  writeInt("BackColor", BackColor, clNone);
  writeInt("HoverBackColor", HoverBackColor, clNone);
  writeInt("HoverColor", HoverColor, clNone);
  writeBool("HoverUnderline", HoverEffects.Contains(rfheUnderline));
  writeInt("JumpCursor", JumpCursor, crJump);
  writeInt("Charset", Charset, DEFAULT_CHARSET);
  writeInt("CharScale", CharScale, 100);
  writeInt("CharSpacing", CharSpacing, 0);
  writeInt("BiDiMode", BiDiMode, 0);
  writeBool("Bold", Style.Contains(fsBold));
  writeBool("Underline", Style.Contains(fsUnderline));
  writeBool("StrikeOut", Style.Contains(fsStrikeOut));
  writeBool("Italic", Style.Contains(fsItalic));
  writeBool("Overline", StyleEx.Contains(rffsOverline));
  writeBool("Caps", StyleEx.Contains(rffsAllCaps));
  writeInt("Protection", static_cast<Integer>((Protection * kIniProtection).Mask()), 0);
  writeBool("RTFCode", Options.Contains(rfteoRTFCode));
  writeBool("HTMLCode", Options.Contains(rfteoHTMLCode));
  writeInt("VShift", VShift, 0);
  writeInt("Script", SubSuperScriptType, 0);
  writeInt("UnderlineType", UnderlineType, 0);
  writeInt("UnderlineColor", UnderlineColor, clNone);
  writeInt("HoverUnderlineColor", HoverUnderlineColor, clNone);
}

// Reads what SaveToINI writes. Every property gets a value, from its key or its default, so
// nothing of the earlier state is left in them.
void TCustomRFFontInfo::LoadFromINI(TCustomIniFile* ini, std::string_view section, std::string_view pattern,
                                    TCursor defJumpCursor, bool defJump) {
  TCustomRFInfo::LoadFromINI(ini, section, "Font Style", pattern);
  auto key = [&](std::string_view name) { return RFIniKey(pattern, name); };
  auto readInt = [&](std::string_view name, Integer def) { return ini->ReadInteger(section, key(name), def); };
  auto readBool = [&](std::string_view name) { return RFIniReadBool(ini, section, key(name), false); };
  FontName = ini->ReadString(section, key("Name"), "Arial");
  AnsiString jump = UpperCase(ini->ReadString(section, key("Jump"), "?"));
  // Without the key the caller decides whether the style is a link and which cursor it has; the
  // JumpCursor key is then not read.
  if (jump == "?") {
    Jump = defJump;
    JumpCursor = defJumpCursor;
  } else {
    Jump = jump == "YES";
    JumpCursor = static_cast<TCursor>(readInt("JumpCursor", crJump));
  }
  Size = readInt("Size", 10);
  Color = readInt("Color", clWindowText);
  BackColor = readInt("BackColor", clNone);
  HoverBackColor = readInt("HoverBackColor", clNone);
  HoverColor = readInt("HoverColor", clNone);
  // The sets are emptied first since the lines after only add members; a bit set before the load
  // would otherwise stay.
  HoverEffects = {};
  if (readBool("HoverUnderline")) HoverEffects.Include(rfheUnderline);
  Charset = static_cast<TFontCharset>(readInt("Charset", DEFAULT_CHARSET));
  CharScale = readInt("CharScale", 100);
  CharSpacing = readInt("CharSpacing", 0);
  // The last argument is the number of values in the enumeration and has to grow with it, as for
  // Script and UnderlineType below.
  BiDiMode = RFIniReadEnum<TRFBiDiMode>(ini, section, key("BiDiMode"), 3);
  Style = {};
  StyleEx = {};
  Options = {};
  if (readBool("Bold")) Style.Include(fsBold);
  if (readBool("Underline")) Style.Include(fsUnderline);
  if (readBool("StrikeOut")) Style.Include(fsStrikeOut);
  if (readBool("Italic")) Style.Include(fsItalic);
  if (readBool("Overline")) StyleEx.Include(rffsOverline);
  if (readBool("Caps")) StyleEx.Include(rffsAllCaps);
  if (readBool("RTFCode")) Options.Include(rfteoRTFCode);
  if (readBool("HTMLCode")) Options.Include(rfteoHTMLCode);
  Protection = TRFProtectOptions::FromMask(static_cast<std::uint32_t>(readInt("Protection", 0))) * kIniProtection;
  // This must follow the reading of Protection, which would overwrite the two added options.
  if (readBool("SingleSymbols")) Protection += TRFProtectOptions{rfprStyleProtect, rfprDoNotAutoSwitch};
  VShift = readInt("VShift", 0);
  SubSuperScriptType = RFIniReadEnum<TRFSubSuperScriptType>(ini, section, key("Script"), 3);
  UnderlineType = RFIniReadEnum<TRFUnderlineType>(ini, section, key("UnderlineType"), 13);
  UnderlineColor = readInt("UnderlineColor", clNone);
  HoverUnderlineColor = readInt("HoverUnderlineColor", clNone);
}

// Subscripts and superscripts are written with a reduced size, as vertical-align alone does not
// make CSS text smaller.
Integer TCustomRFFontInfo::CssSize() const {
  return SubSuperScriptType == rfsssNormal ? Size : RFReducedFontSize(Size);
}

// A script type wins over VShift. Of the shift only the direction is kept, so 10 and 50 both give
// "super"; an empty result means normal text.
AnsiString TCustomRFFontInfo::CssVerticalAlign() const {
  switch (SubSuperScriptType) {
    case rfsssSubscript: return "sub";
    case rfsssSuperScript: return "super";
    default: return VShift > 0 ? "super" : VShift < 0 ? "sub" : "";
  }
}

AnsiString TCustomRFFontInfo::GetCSSTextDecoration(bool hover) const {
  AnsiString r;
  // Only an underline without a kind or colour of its own can be a text decoration here. Any other
  // is left to GetCSSUnderline, which tests the opposite condition, so an underline is not written
  // twice. A hover colour alone is enough to choose the border, even for the normal state.
  bool plainUnderline = UnderlineType == rfutNormal && UnderlineColor == clNone && HoverUnderlineColor == clNone;
  if ((Underlined() || (hover && HoverEffects.Contains(rfheUnderline))) && plainUnderline) RFAppendSpaced(r, "underline");
  if (Style.Contains(fsStrikeOut)) RFAppendSpaced(r, "line-through");
  if (StyleEx.Contains(rffsOverline)) RFAppendSpaced(r, "overline");
  // An explicit "none" lets SaveCSSToStream cancel a decoration of the base style.
  return r.empty() ? "none" : r;
}

// Gives an underline with a kind or colour of its own as a bottom border. It is empty when there
// is no underline, or when GetCSSTextDecoration already covers it.
AnsiString TCustomRFFontInfo::GetCSSUnderline(bool hover) const {
  if (!Underlined() && !(hover && HoverEffects.Contains(rfheUnderline))) return {};
  // The hover colour applies only to the hover state and only when it is set.
  TColor color = hover && HoverUnderlineColor != clNone ? HoverUnderlineColor : UnderlineColor;
  AnsiString r;
  if (UnderlineType != rfutNormal || UnderlineColor != clNone || HoverUnderlineColor != clNone) {
    const Integer w = RFUnderlineWidth(Size);
    switch (UnderlineType) {
      case rfutNormal: r = Format("solid %dpx", {w}); break;
      case rfutThick: r = Format("solid %dpx", {2 * w}); break;
      case rfutDouble: r = "double"; break;
      case rfutDotted: r = Format("dotted %dpx", {w}); break;
      case rfutThickDotted: r = Format("dotted %dpx", {2 * w}); break;
      // CSS borders have no dash-dot patterns, so these kinds all become dashed. A thick kind has
      // twice the width: 1 pixel becomes 2.
      case rfutThickDashed: case rfutThickLongDashed: case rfutThickDashDotted: case rfutThickDashDotDotted:
        r = Format("dashed %dpx", {2 * w});
        break;
      default: r = Format("dashed %dpx", {w}); break;
    }
  }
  // Without a colour here the border takes the colour of the text.
  if (color != clNone) RFAppendSpaced(r, RFColorToHtml(color));
  return r.empty() ? r : "border-bottom: " + r;
}

// With a base style only the differences from it are written, for a rule that builds on the base's
// rule. Without one the main properties are written in full, and those such as direction or letter
// spacing only when they are set.
void TCustomRFFontInfo::SaveCSSToStream(TStream* stream, TCustomRFFontInfo* base, bool multiline, bool utf8) {
  auto write = [&](const AnsiString& text) { RFWriteCSSProperty(stream, text, multiline); };
  if (!base || CssSize() != base->CssSize()) write(Format(" font-size: %dpt;", {CssSize()}));
  if ((!base && BiDiMode != rfbdUnspecified) || (base && BiDiMode != base->BiDiMode))
    write(Format(" direction: %s;", {RFBiDiModeToCss(BiDiMode)}));
  if (!base || !AnsiSameText(FontName, base->FontName)) {
    AnsiString family = FontFamily(FontName);
    // The font name is ANSI text: it is converted for a UTF-8 file, and otherwise escaped so that
    // the encoding of the file does not matter.
    write(Format(" font-family: %s;", {utf8 ? RFAnsiToUtf8(CP_ACP, family) : RFCSSEscapedText(family)}));
  }
  if (!base || Style.Contains(fsItalic) != base->Style.Contains(fsItalic))
    write(Format(" font-style: %s;", {AnsiString(Style.Contains(fsItalic) ? "italic" : "normal")}));
  if (!base || Style.Contains(fsBold) != base->Style.Contains(fsBold))
    write(Format(" font-weight: %s;", {AnsiString(Style.Contains(fsBold) ? "bold" : "normal")}));
  if (!base || Color != base->Color) write(Format(" color: %s;", {RFColorToHtml(Color)}));
  if ((!base && CharSpacing != 0) || (base && CharSpacing != base->CharSpacing))
    write(Format(" letter-spacing: %dpx;", {CharSpacing}));
  bool caps = StyleEx.Contains(rffsAllCaps);
  if (caps && (!base || !base->StyleEx.Contains(rffsAllCaps))) write(" text-transform: uppercase;");
  // Upper case from the base has to be switched off explicitly, as leaving the property out would
  // keep it.
  if (!caps && base && base->StyleEx.Contains(rffsAllCaps)) write(" text-transform: none;");
  // Without a base a missing background is still written when the output is not multiline.
  if ((!base && (BackColor != clNone || !multiline)) || (base && BackColor != base->BackColor))
    write(Format(" background-color: %s;", {RFColorToCss(BackColor)}));
  AnsiString align = CssVerticalAlign();
  if ((!base && !align.empty()) || (base && align != base->CssVerticalAlign()))
    write(Format(" vertical-align: %s;", {align}));
  AnsiString decoration = GetCSSTextDecoration(false);
  // Browsers underline links by themselves, so a link without decoration says "none" even when its
  // base does too.
  if (!base || decoration != base->GetCSSTextDecoration(false) || (Jump && decoration == "none"))
    write(Format(" text-decoration: %s;", {decoration}));
  AnsiString underline = GetCSSUnderline(false);
  if (!underline.empty() && (!base || underline != base->GetCSSUnderline(false))) write(" " + underline + ";");
}

// Writes the character properties as RTF control words. fontTable is indexed by style number and
// gives the font number. Colours are written as their positions in colorList, so both lists must
// be filled before the call.
void TCustomRFFontInfo::SaveRTFToStream(TStream* stream, int styleNo, TRFColorList* colorList,
                                        TRFIntegerList* fontTable, double twipsPerPixel) {
  AnsiString r = "\\f" + IntToStr(fontTable->Get(styleNo));
  if (Style.Contains(fsBold)) r += "\\b";
  if (Style.Contains(fsItalic)) r += "\\i";
  if (Underlined()) {
    r += "\\" + AnsiString(kRtfUnderline[UnderlineType]);
    if (UnderlineColor != clNone) r += "\\ulc" + IntToStr(colorList->IndexOf(UnderlineColor));
  }
  if (Style.Contains(fsStrikeOut)) r += "\\strike";
  if (SubSuperScriptType == rfsssSubscript) r += "\\sub";
  else if (SubSuperScriptType == rfsssSuperScript) r += "\\super";
  // VShift is a percentage of the size and RTF counts in half-points, hence the division by 50: a
  // shift of 30 at size 10 gives 6, which is 3 points.
  if (VShift > 0) r += "\\up" + IntToStr(static_cast<int>(std::nearbyint(VShift * Size / 50.0)));
  else if (VShift < 0) r += "\\dn" + IntToStr(static_cast<int>(std::nearbyint(-VShift * Size / 50.0)));
  if (CharScale != 100) r += "\\charscalex" + IntToStr(CharScale);
  // Pixels become twips: 2 pixels at 15 twips each give 30.
  if (CharSpacing != 0) r += "\\expndtw" + IntToStr(static_cast<int>(std::nearbyint(CharSpacing * twipsPerPixel)));
  if (StyleEx.Contains(rffsAllCaps)) r += "\\caps";
  if (BiDiMode == rfbdLeftToRight) r += "\\ltrch";
  else if (BiDiMode == rfbdRightToLeft) r += "\\rtlch";
  auto* infos = dynamic_cast<TFontInfos*>(Collection());
  Word lang = RFCharsetToLanguage(Charset);
  // The language is written only where the charset differs from that of the first style, or when
  // the style is in no TFontInfos. The default charset and one without a known language write
  // nothing.
  if (Charset != DEFAULT_CHARSET && (!infos || infos->GetItem(0)->Charset != Charset) && lang != 0)
    r += "\\lang" + IntToStr(lang);
  // RTF font sizes are in half-points, so size 10 is written as 20.
  r += "\\fs" + IntToStr(2 * Size);
  if (BackColor != clNone) r += "\\chcbpat" + IntToStr(colorList->IndexOf(BackColor));
  // The window text colour is left out, so the reader uses its automatic colour.
  if (Color != clWindowText) r += "\\cf" + IntToStr(colorList->IndexOf(Color));
  RFWriteString(stream, r);
}

void TFontInfo::Publish(TPublisher<TFontInfo>& p) {
  // -1 means that no particular style follows.
  p.Integer("NextStyleNo", &TFontInfo::NextStyleNo, &TFontInfo::NextStyleNo).Default(-1);
  p.Bool("Unicode", &TFontInfo::Unicode, &TFontInfo::Unicode).Default(false);
  p.Set("ModifiedProperties", &TFontInfo::ModifiedProperties, &TFontInfo::ModifiedProperties)
      .Default(TRFFontInfoProperties{});
}

// When the source is a font or another kind of style, these three properties keep their values and
// only the base part is assigned.
void TFontInfo::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TFontInfo*>(source)) {
    NextStyleNo = s->NextStyleNo;
    Unicode = s->Unicode;
    ModifiedProperties = s->ModifiedProperties;
  }
  TCustomRFFontInfo::Assign(source);
}

// NextStyleNo is an index, which says nothing between two collections; ignoreReferences leaves it
// out for such comparisons.
bool TFontInfo::IsSimpleEqual(TCustomRFInfo* value, bool ignoreReferences, bool ignoreID) {
  auto* v = dynamic_cast<TFontInfo*>(value);
  return TCustomRFFontInfo::IsSimpleEqual(value, ignoreReferences, ignoreID) && v && Unicode == v->Unicode &&
         ModifiedProperties == v->ModifiedProperties && StyleTemplateId == v->StyleTemplateId &&
         (ignoreReferences || NextStyleNo == v->NextStyleNo);
}

// Compares with a style of another collection whose indexes mapping translates into this one's.
// The first test ignores NextStyleNo, because the raw numbers cannot be compared. If mapping holds
// 4 at index 2, a candidate followed by style 2 matches a style followed by 4.
bool TFontInfo::IsSimpleEqualEx(TCustomRFInfo* value, TRFIntegerList* mapping) {
  if (!IsSimpleEqual(value, true, false)) return false;
  auto* v = dynamic_cast<TFontInfo*>(value);
  if (!v || v->NextStyleNo < 0) return true;
  // An index beyond the mapping cannot be translated. It is reset in the candidate itself, so this
  // call can change its argument.
  if (v->NextStyleNo >= mapping->Count()) {
    v->NextStyleNo = -1;
    return true;
  }
  return mapping->Get(v->NextStyleNo) == NextStyleNo;
}

bool TFontInfo::IsEqual(TCustomRFFontInfo* value, TRFFontInfoProperties ignoreList) {
  if (!TCustomRFFontInfo::IsEqual(value, ignoreList)) return false;
  auto* v = dynamic_cast<TFontInfo*>(value);
  // A value without the TFontInfo properties is judged by the base comparison alone.
  if (!v) return true;
  return (ignoreList.Contains(rffiUnicode) || Unicode == v->Unicode) &&
         (ignoreList.Contains(rffiNextStyleNo) || NextStyleNo == v->NextStyleNo) &&
         StyleTemplateId == v->StyleTemplateId && ModifiedProperties == v->ModifiedProperties;
}

void TFontInfo::SaveToINI(TCustomIniFile* ini, std::string_view section, std::string_view pattern) {
  TCustomRFFontInfo::SaveToINI(ini, section, pattern);
  RFIniWriteInteger(ini, section, RFIniKey(pattern, "NextStyleNo"), NextStyleNo, -1);
  RFIniWriteBool(ini, section, RFIniKey(pattern, "Unicode"), Unicode, false);
}

void TFontInfo::LoadFromINI(TCustomIniFile* ini, std::string_view section, std::string_view pattern,
                            TCursor defJumpCursor, bool defJump) {
  TCustomRFFontInfo::LoadFromINI(ini, section, pattern, defJumpCursor, defJump);
  NextStyleNo = ini->ReadInteger(section, RFIniKey(pattern, "NextStyleNo"), -1);
  Unicode = RFIniReadBool(ini, section, RFIniKey(pattern, "Unicode"), false);
}

// The passes go from strict to loose: 0 wants the same link state and Unicode flag, 1 the link
// state, 2 the Unicode flag, and 3 accepts anything. A candidate of another class fits only the
// last.
bool TFontInfo::FitsMergePass(TCustomRFInfo* candidate, int pass) {
  auto* c = dynamic_cast<TFontInfo*>(candidate);
  if (!c) return pass == 3;
  switch (pass) {
    case 0: return c->Jump == Jump && c->Unicode == Unicode;
    case 1: return c->Jump == Jump;
    case 2: return c->Unicode == Unicode;
    default: return true;
  }
}

void TFontInfo::RenumberAfterMerge(const TRFIntegerList& mapping, const TRFIntegerList* textStyleMapping) {
  TCustomRFInfo::RenumberAfterMerge(mapping, textStyleMapping);
  // mapping gives the new index for each old one. A negative number means no next style and must
  // not be looked up.
  if (NextStyleNo >= 0) NextStyleNo = mapping.Get(NextStyleNo);
}

// The invalid item is created without a collection, so the collection does not free it.
TFontInfos::~TFontInfos() { delete invalidItem_; }

// An index out of range gives the invalid item instead of null, so callers can use the result
// without a test. All bad indexes share this one object, and a change to it shows in all of them.
TFontInfo* TFontInfos::GetItem(int index) {
  if (index < 0 || index >= Count()) return GetInvalidItem();
  return static_cast<TFontInfo*>(Items(index));
}

TFontInfo* TFontInfos::GetInvalidItem() {
  // Created on first use as a copy of the first style at that moment; later changes of that style
  // do not reach it. The colours are set after the copy, which would overwrite them, and make text
  // with a bad style number stand out.
  if (!invalidItem_) {
    invalidItem_ = static_cast<TFontInfo*>(ItemClass()->Create(nullptr));
    if (Count() > 0) invalidItem_->Assign(Items(0));
    invalidItem_->BackColor = clRed;
    invalidItem_->Color = clWhite;
  }
  return invalidItem_;
}

// Only the properties in mask have to match, apart from those that IsEqual always compares. The
// style at baseStyleNo is tried first, so an equally good one with a lower index does not replace
// it. The result is -1 when none matches.
int TFontInfos::FindMatchingStyle(int baseStyleNo, TCustomRFFontInfo* style, TRFFontInfoProperties mask) {
  const TRFFontInfoProperties ignore = RFAllFontInfoProperties - mask;
  if (baseStyleNo >= 0 && baseStyleNo < Count() && style->IsEqual(GetItem(baseStyleNo), ignore)) return baseStyleNo;
  for (int i = 0; i < Count(); ++i)
    if (i != baseStyleNo && style->IsEqual(GetItem(i), ignore)) return i;
  return -1;
}

// Finds a style that is not Unicode, has the charset and is otherwise like the given one, which is
// itself returned if it qualifies. Nothing is added; -1 means there is no such style.
int TFontInfos::FindSameStyleInCharset(int styleNo, TFontCharset charset) {
  TFontInfo* s = GetItem(styleNo);
  if (s->Charset == charset && !s->Unicode) return styleNo;
  for (int i = 0; i < Count(); ++i) {
    TFontInfo* c = GetItem(i);
    if (i != styleNo && !c->Unicode && c->Charset == charset && s->IsEqual(c, {rffiCharset, rffiUnicode})) return i;
  }
  return -1;
}

// Returns the index of a Unicode style equal to the given one and adds it when there is none.
// added is set only for a new style, so the caller can tell the two cases apart. A style that is
// already Unicode matches at its own index at the latest.
int TFontInfos::FindOrAddUnicodeCopy(int styleNo, TFontInfo*& added) {
  added = nullptr;
  TFontInfo* s = GetItem(styleNo);
  for (int i = 0; i < Count(); ++i)
    if (GetItem(i)->Unicode && s->IsEqual(GetItem(i), {rffiUnicode})) return i;
  added = Add();
  added->Assign(s);
  added->Standard = false;
  // Set after Assign, which copies the flag of the source. The new style is the last one, hence
  // the index below.
  added->Unicode = true;
  return Count() - 1;
}

}  // namespace qz
