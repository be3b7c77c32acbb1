/*
 * Converts text, fonts, colours and measurements between the editor's own form and HTML, CSS, RTF,
 * URL text and device pixels. The functions are mostly independent and keep no state between
 * calls, apart from the replaceable hooks and the pixel density override just below. Escaping
 * works in layers: small helpers in unnamed namespaces handle one character or one set of tags,
 * and the public functions walk the text and call them. Functions that open and close font tags
 * form pairs and must get the same arguments, or the markup they write will not balance.
 */
#include "richtext/model/RFTextRoutines.h"

#include "richtext/model/RFFHelpers.h"
#include "richtext/model/RFTextStyles.h"
#include "richtext/model/RFUnicode.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cwctype>
#include <locale.h>

namespace qz {

// Zero means no override; only a positive value replaces the screen's own density in
// RFGetScreenLogPixelsY.
Integer RFPixelsPerInchOverride = 0;
// Empty until a hook is assigned, so RFLooksLikeUrl tests it before calling it.
TRFCustomURLHook RFIsCustomURLHook;
bool RFUseHalftoneStretch = false;
// Creates a graphic through its class object and hands ownership to the caller; assign another
// function to control how graphics are made.
TRFGraphicCreator RFGraphicCreator = [](TClass graphicClass) {
  return TOwned<TGraphic>(static_cast<TGraphic*>(graphicClass->Create()));
};
// The default does nothing, so the hook can be called without first testing whether it is set.
TRFGraphicImportedHook RFGraphicImportedHook = [](TGraphic*) {};

// Copies only the half of the tag that is in use: the text with value 0, or the value with no
// text. RFTagsEqual likewise looks only at that half, so a copy compares equal to its source under
// the same setting.
TRFTag RFDuplicateItemTag(const TRFTag& tag, bool tagsAreStrings) {
  if (tagsAreStrings) return TRFTag{0, tag.Text};
  return TRFTag{tag.Value, std::nullopt};
}

bool RFTagsEqual(const TRFTag& a, const TRFTag& b, bool tagsAreStrings) {
  return tagsAreStrings ? a.Text == b.Text : a.Value == b.Value;
}

std::unique_ptr<OUTLINETEXTMETRIC> RFGetOutlineTextMetrics(TCanvas* canvas) {
  // Windows reports a size of 0 when the selected font is not an outline font, which gives the
  // caller a null result instead of metrics.
  const UINT size = GetOutlineTextMetrics(canvas->Handle(), 0, nullptr);
  if (size == 0) return nullptr;
  auto metrics = std::make_unique<OUTLINETEXTMETRIC>();
  if (!GetOutlineTextMetrics(canvas->Handle(), sizeof(OUTLINETEXTMETRIC), metrics.get())) return nullptr;
  return metrics;
}

// A bitmap answers for itself and a JPEG is never transparent; any other kind of graphic is
// assumed to be possibly transparent.
bool RFGraphicMayBeTransparent(TGraphic* graphic) {
  if (auto* bitmap = dynamic_cast<TBitmap*>(graphic)) return bitmap->Transparent();
  return !dynamic_cast<TJPEGImage*>(graphic);
}

void RFApplyPaletteToGraphic(TGraphic* graphic, const LOGPALETTE* logPalette) {
  if (!logPalette) return;
  // The JPEG is switched to 8-bit output first, because a palette only has meaning for indexed
  // pixels.
  if (auto* jpeg = dynamic_cast<TJPEGImage*>(graphic)) jpeg->PixelFormat = jf8Bit;
  HPALETTE palette = CreatePalette(logPalette);
  graphic->SetPalette(palette);
  // A graphic that took the palette now reports this very handle and keeps it. Otherwise the
  // handle still belongs to this function and would leak if it were not deleted.
  if (palette && graphic->Palette() != palette) DeleteObject(palette);
}

void RFDrawGraphic(TCanvas* canvas, int x, int y, bool stretch, TGraphic* graphic, const TRFScreenDeviceRes* res,
                   int height, int width) {
  // A negative size asks for the graphic's own size. This is settled before the scaling below, so
  // both given and default sizes are taken as screen pixels when res is passed.
  if (width < 0) width = graphic->Width();
  if (height < 0) height = graphic->Height();
  if (res) {
    width = RFScreenToDeviceX(width, *res);
    height = RFScreenToDeviceY(height, *res);
  }
  if (stretch || dynamic_cast<TBitmap*>(graphic)) canvas->StretchDraw(Rect(x, y, x + width, y + height), graphic);
}

// Returns a position counted from 1, with 0 for not found or a null text. Exactly count characters
// are open to the search, as a zero byte does not end it.
Integer RFCharPos(const char* text, char c, Integer count) {
  if (!text) return 0;
  for (Integer i = 0; i < count; ++i)
    if (text[i] == c) return i + 1;
  return 0;
}

// Each search starts again from the beginning, so matches formed by an earlier replacement are
// replaced too. For that reason newText must not contain oldText, or the loop would never end;
// RFReplaceAllForward handles that case.
void RFReplaceAll(AnsiString& s, std::string_view oldText, std::string_view newText) {
  if (oldText.empty()) return;
  for (int p = Pos(oldText, s); p > 0; p = Pos(oldText, s)) {
    Delete(s, p, static_cast<int>(oldText.size()));
    Insert(newText, s, p);
  }
}

void RFReplaceAllZ(AnsiString& s, std::string_view oldText, std::string_view newText) {
  for (int p = RFPos(oldText, s); p > 0; p = RFPos(oldText, s)) {
    Delete(s, p, static_cast<int>(oldText.size()));
    Insert(newText, s, p);
  }
}

void RFReplaceAllForward(AnsiString& s, std::string_view oldText, std::string_view newText) {
  if (oldText.empty()) return;
  // The search resumes behind the inserted text, so replacing "&" with "&amp;" does not find the
  // new ampersand again.
  for (std::size_t p = s.find(oldText); p != AnsiString::npos; p = s.find(oldText, p + newText.size()))
    s.replace(p, oldText.size(), newText);
}

AnsiString RFReplaceTabsWithSpaces(std::string_view text, int n) {
  AnsiString r;
  for (char c : text) {
    // A negative n is raised to 0, since the cast to an unsigned size would otherwise ask for a
    // huge run of spaces.
    if (c == '\t') r.append(static_cast<std::size_t>(std::max(n, 0)), ' ');
    else r += c;
  }
  return r;
}

AnsiString RFReplaceTabsWithSpacesW(std::string_view raw, int n) {
  AnsiString r;
  // Steps in whole two-byte units, low byte first, so a 9 that is the high byte of some other
  // character is not taken for a tab. An odd last byte is dropped.
  for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
    if (raw[i] == '\t' && raw[i + 1] == 0) {
      // The length 2 is given explicitly because the zero high byte would otherwise end the
      // literal after the space.
      for (int k = 0; k < n; ++k) r.append(" \0", 2);
    } else {
      r.append(raw.substr(i, 2));
    }
  }
  return r;
}

// The separator goes in only between two non-empty parts, so appending in a loop leaves none at
// the start, at the end or doubled.
void RFAppendWithSeparator(AnsiString& s, std::string_view text, std::string_view separator) {
  if (s.empty()) {
    s.assign(text);
  } else if (!text.empty()) {
    s.append(separator);
    s.append(text);
  }
}

void RFAppendSpaced(AnsiString& s, std::string_view text) { RFAppendWithSeparator(s, text, " "); }

void RFReplaceCharsInSet(AnsiString& s, char c, const TRFCharSet& set) {
  for (char& x : s)
    if (set[static_cast<unsigned char>(x)]) x = c;
}

void RFPrefixCharsInSet(AnsiString& s, char c, const TRFCharSet& set) {
  AnsiString r;
  for (char x : s) {
    if (set[static_cast<unsigned char>(x)]) r += c;
    r += x;
  }
  s = std::move(r);
}

AnsiString RFBackslashesToSlashes(std::string_view text) {
  AnsiString r(text);
  for (char& c : r)
    if (c == '\\') c = '/';
  return r;
}

// Kind 1 gives an HTML title attribute and kind 2 an \o switch with a quoted argument. Double
// quotes in the hint become apostrophes, as they would end the quoted value early; for other kinds
// the hint comes back unchanged.
AnsiString RFMakeHintAttribute(int kind, std::string_view hint) {
  if (hint.empty() || (kind != 1 && kind != 2)) return AnsiString(hint);
  AnsiString h(hint);
  for (char& c : h)
    if (c == '"') c = '\'';
  return kind == 1 ? "title=\"" + h + "\"" : "\\o \"" + h + "\"";
}

AnsiString RFIntToRoman(Integer n) {
  if (n <= 0) return "?";
  // The table must stay in descending order with the subtractive pairs in place, because the loop
  // greedily takes the largest value that fits. For 1994 it takes 1000, 900, 90 and 4, giving
  // MCMXCIV. Values from 4000 on simply repeat M.
  static const std::pair<Integer, const char*> table[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"},
                                                          {100, "C"},  {90, "XC"},  {50, "L"},  {40, "XL"},
                                                          {10, "X"},   {9, "IX"},   {5, "V"},   {4, "IV"},
                                                          {1, "I"}};
  AnsiString r;
  for (const auto& [value, text] : table)
    for (; n >= value; n -= value) r += text;
  return r;
}

AnsiString RFIntToAlpha(Integer n) {
  AnsiString r;
  // Counts in base 26 without a zero digit, hence the n - 1 in both places. For 28, 27 % 26 = 1
  // gives B, then n = 27 / 26 = 1 gives A in front: AB. So 26 is Z, 27 is AA, and 0 or less gives
  // an empty string.
  for (; n > 0; n = (n - 1) / 26) r.insert(r.begin(), static_cast<char>('A' + (n - 1) % 26));
  return r;
}

// Two thirds of the size, rounded to the nearest whole number: 10 gives 7.
Integer RFReducedFontSize(Integer size) { return static_cast<Integer>(std::lround(size * 2.0 / 3.0)); }

// Maps points to the seven HTML font sizes by upper limits, so 12 gives 3 and 13 gives 4.
// Everything above 24 is 7, and zero or negative sizes fall into 1.
Integer RFFontSizeToHtmlSize(Integer points) {
  if (points <= 8) return 1;
  if (points <= 10) return 2;
  if (points <= 12) return 3;
  if (points <= 14) return 4;
  if (points <= 18) return 5;
  if (points <= 24) return 6;
  return 7;
}

Integer RFSign(Integer n) { return n > 0 ? 1 : n < 0 ? -1 : 0; }

// One pixel up to size 22, then one more for each further 15: sizes 23 to 37 give 2 and 38 gives
// 3.
Integer RFUnderlineWidth(Integer fontSize) { return fontSize <= 22 ? 1 : (fontSize - 23) / 15 + 2; }

AnsiString RFColorToHtml(TColor color, bool quoted) {
  // No colour gives an empty string even when quotes are asked for; RFColorToCss tests for clNone
  // itself to write "transparent" instead.
  if (color == clNone) return {};
  // The window text colour is written as black whatever the system's colour scheme says, so the
  // saved document does not depend on the machine.
  COLORREF rgb = color == clWindowText ? 0 : ColorToRGB(color);
  // A COLORREF holds red in its lowest byte while HTML wants red first, so the bytes are written
  // from low to high: 0x0000FF becomes #ff0000.
  AnsiString r = LowerCase(Format("#%.2x%.2x%.2x", {static_cast<Integer>(rgb & 0xFF), static_cast<Integer>(rgb >> 8 & 0xFF),
                                                    static_cast<Integer>(rgb >> 16 & 0xFF)}));
  return quoted ? "\"" + r + "\"" : r;
}

AnsiString RFColorToCss(TColor color) { return color == clNone ? "transparent" : RFColorToHtml(color); }

AnsiString RFEmptyTagEnd(TRFHTMLSaveOptions options) { return options & rfsoXHTML ? " /" : ""; }

// XHTML does not allow an attribute without a value, so there the name is repeated as the value.
AnsiString RFHtmlBoolAttr(std::string_view name, TRFHTMLSaveOptions options) {
  AnsiString n(name);
  return options & rfsoXHTML ? n + "=\"" + n + "\"" : n;
}

AnsiString RFIntToHtmlAttr(Integer n, TRFHTMLSaveOptions options) {
  return RFStrToHtmlAttr(IntToStr(n), options);
}

AnsiString RFStrToHtmlAttr(std::string_view text, TRFHTMLSaveOptions options) {
  // Text that already has quotes at both ends is left alone to avoid doubling them. The length
  // test keeps a single quote character from counting as both ends.
  bool quoted = text.size() >= 2 && text.front() == '"' && text.back() == '"';
  return (options & rfsoXHTML) && !quoted ? "\"" + AnsiString(text) + "\"" : AnsiString(text);
}

AnsiString RFTextToHtml(std::string_view text, bool isHtmlCode) {
  if (isHtmlCode) return AnsiString(text);
  AnsiString s(text);
  // Ampersands go first, since the later steps add entities whose own ampersands must stay as they
  // are.
  RFReplaceAllForward(s, "&", "&amp;");
  RFReplaceAll(s, ">", "&gt;");
  RFReplaceAll(s, "<", "&lt;");
  // Only the first space of each pair becomes a non-breaking one, which keeps the width but still
  // lets lines wrap. Three spaces turn into "&nbsp;" and two spaces, and the next pass, starting
  // over, turns those into "&nbsp;&nbsp; ".
  RFReplaceAll(s, "  ", "&nbsp; ");
  return s;
}

namespace {

// Looks up the entity for a Symbol-font code, without the ampersand and semicolon. Names beginning
// with # are numeric references, which work with the same wrapping. Null means the code has no
// entry and the caller must choose a substitute.
const char* SymbolEntity(unsigned char c) {
  static const std::pair<unsigned char, const char*> names[] = {
      {34, "forall"},  {36, "exist"},    {64, "cong"},    {65, "Alpha"},   {66, "Beta"},   {67, "Chi"},
      {68, "Delta"},   {69, "Epsilon"},  {70, "Phi"},     {71, "Gamma"},   {72, "Eta"},    {73, "Iota"},
      {74, "#977"},    {75, "Kappa"},    {76, "Lambda"},  {77, "Mu"},      {78, "Nu"},     {79, "Omicron"},
      {80, "Pi"},      {81, "Theta"},    {82, "Rho"},     {83, "Sigma"},   {84, "Tau"},    {85, "Upsilon"},
      {86, "sigmaf"},  {87, "Omega"},    {88, "Xi"},      {89, "Psi"},     {90, "Zeta"},   {92, "there4"},
      {94, "perp"},    {97, "alpha"},    {98, "beta"},    {99, "chi"},     {100, "delta"}, {101, "epsilon"},
      {102, "#981"},   {103, "gamma"},   {104, "eta"},    {105, "iota"},   {106, "phi"},   {107, "kappa"},
      {108, "lambda"}, {109, "mu"},      {110, "nu"},     {111, "omicron"}, {112, "pi"},   {113, "theta"},
      {114, "rho"},    {115, "sigma"},   {116, "tau"},    {117, "upsilon"}, {118, "#982"}, {119, "omega"},
      {120, "xi"},     {121, "psi"},     {122, "zeta"},   {161, "#978"},   {162, "prime"}, {163, "le"},
      {164, "frasl"},  {165, "infin"},   {166, "fnof"},   {167, "clubs"},  {168, "diams"}, {169, "hearts"},
      {170, "spades"}, {171, "harr"},    {172, "larr"},   {173, "uarr"},   {174, "rarr"},  {175, "darr"},
      {177, "plusmn"}, {178, "Prime"},   {179, "ge"},     {180, "times"},  {181, "prop"},  {182, "part"},
      {183, "#8226"},  {184, "divide"},  {185, "ne"},     {186, "equiv"},  {187, "asymp"}, {188, "hellip"},
      {191, "crarr"},  {192, "alefsym"}, {193, "image"},  {194, "real"},   {195, "weierp"}, {196, "otimes"},
      {197, "oplus"},  {198, "empty"},   {199, "cap"},    {200, "cup"},    {201, "sup"},   {202, "supe"},
      {203, "nsub"},   {204, "sub"},     {205, "sube"},   {206, "isin"},   {207, "notin"}, {208, "ang"},
      {209, "nabla"},  {210, "reg"},     {211, "copy"},   {212, "trade"},  {213, "prod"},  {214, "radic"},
      {215, "sdot"},   {216, "not"},     {217, "and"},    {218, "or"},     {219, "hArr"},  {220, "lArr"},
      {221, "uArr"},   {222, "rArr"},    {223, "dArr"},   {224, "loz"},    {225, "lang"},  {226, "reg"},
      {227, "copy"},   {228, "trade"},   {229, "sum"},    {240, "euro"},   {241, "rang"},  {242, "int"},
      {243, "#8992"},  {245, "#8993"},
  };
  for (const auto& [code, name] : names)
    if (code == c) return name;
  return nullptr;
}

// The HTML of one Symbol-font character from 32 to 254.
AnsiString SymbolCharToHtml(unsigned char c) {
  if (c >= 127 && c <= 160) return {};
  if (const char* name = SymbolEntity(c)) return "&" + AnsiString(name) + ";";
  // Codes without an entity are approximated with plain ASCII signs, so a bracket built of several
  // pieces is drawn with bars, slashes and braces.
  switch (c) {
    case 39: return "?";
    case 96: case 190: return "-";
    case 189: case 231: case 234: case 239: case 244: case 247: case 250: return "|";
    case 230: case 233: case 236: case 248: case 251: case 254: return "/";
    case 232: case 235: case 238: case 246: case 249: case 252: return "\\";
    case 237: return "{";
    case 253: return "}";
    default: return AnsiString(1, static_cast<char>(c));
  }
}

}  // namespace

AnsiString RFSymbolTextToHtml(std::string_view text) {
  AnsiString r;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 32 && c <= 254) r += SymbolCharToHtml(c);
  }
  return r;
}

AnsiString RFSymbolRawUnicodeToHtml(std::string_view raw) {
  RFCheckUnicodeLength(raw);
  AnsiString r;
  for (char16_t c : RFRawUnicodeToWideString(raw)) {
    // Symbol fonts are often addressed through the private range that starts at 0xF000. Taking
    // that off makes 0xF061 into 97, which is written as &alpha;. The range test comes after this,
    // so the cast to one byte loses nothing.
    if (c >= 0xF000) c = static_cast<char16_t>(c - 0xF000);
    if (c >= 32 && c <= 254) r += SymbolCharToHtml(static_cast<unsigned char>(c));
  }
  return r;
}

// Translates a Windows font charset number to the name HTML uses for it. An unlisted number, the
// default charset 1 among them, gives an empty string.
AnsiString RFCharsetToHtmlCharset(Byte charset) {
  switch (charset) {
    case 0: return "Windows-1252";
    case 77: return "macintosh";
    case 128: return "shift_jis";
    case 129: return "EUC-KR";
    case 130: return "CP1361";
    case 134: return "gb2312";
    case 136: return "big5";
    case 161: return "Windows-1253";
    case 162: return "Windows-1254";
    case 163: return "Windows-1258";
    case 177: return "Windows-1255";
    case 178: return "Windows-1256";
    case 186: return "Windows-1257";
    case 204: return "Windows-1251";
    case 222: return "Windows-874";
    case 238: return "Windows-1250";
    case 255: return "ibm850";
    default: return {};
  }
}

namespace {

// This array and kTagNames run in parallel, and the loops of OpenTags and CloseTags count their
// four entries by hand, so all of them must change together. Closing goes through the entries
// backwards to nest the tags properly.
constexpr TFontStyle kTagOrder[] = {fsBold, fsItalic, fsUnderline, fsStrikeOut};
constexpr const char* kTagNames[] = {"b", "i", "u", "s"};

// Opening tags of the styles in `styles`, in the order b, i, u, s.
AnsiString OpenTags(TFontStyles styles) {
  AnsiString r;
  for (int i = 0; i < 4; ++i)
    if (styles.Contains(kTagOrder[i])) r += "<" + AnsiString(kTagNames[i]) + ">";
  return r;
}

// Closing tags of the styles in `styles`, in the order s, u, i, b.
AnsiString CloseTags(TFontStyles styles) {
  AnsiString r;
  for (int i = 3; i >= 0; --i)
    if (styles.Contains(kTagOrder[i])) r += "</" + AnsiString(kTagNames[i]) + ">";
  return r;
}

// Writes only the attributes flagged as different, and no tag at all when none is. The closing
// side must therefore apply the same comparisons before it writes an end tag.
AnsiString FontAttributes(Integer size, TColor color, std::string_view name, bool sizeDiffers, bool colorDiffers,
                          bool nameDiffers, TRFHTMLSaveOptions options) {
  AnsiString a;
  if (sizeDiffers) a += " size=" + RFIntToHtmlAttr(RFFontSizeToHtmlSize(size), options);
  if (colorDiffers) a += " color=" + RFColorToHtml(color, true);
  if (nameDiffers) a += " face=\"" + AnsiString(name) + "\"";
  return a.empty() ? a : "<font" + a + ">";
}

// An explicit subscript or superscript setting wins over the vertical shift, whose sign decides
// otherwise. Null means that no tag is needed, for opening as well as for closing.
const char* ScriptTag(const TCustomRFFontInfo& s) {
  switch (s.SubSuperScriptType) {
    case rfsssSubscript: return "sub";
    case rfsssSuperScript: return "sup";
    default: return s.VShift < 0 ? "sub" : s.VShift > 0 ? "sup" : nullptr;
  }
}

bool FontDiffers(const TCustomRFFontInfo& s, const TRFHTMLBaseFont& b) {
  return s.Size != b.Size || s.Color != b.Color || !AnsiSameText(s.FontName, b.Name);
}

}  // namespace

// With relative set, only differences from the base font are written; without it, the full font
// tag and all styles are. For italic text on a bold base the styles give "</b><i>" here and
// "</i><b>" in RFFontTagClose.
AnsiString RFFontTagOpen(const TCustomRFFontInfo& s, const TRFHTMLBaseFont& b, bool relative,
                         TRFHTMLSaveOptions options) {
  AnsiString r = FontAttributes(s.Size, s.Color, s.FontName, !relative || s.Size != b.Size,
                                !relative || s.Color != b.Color, !relative || !AnsiSameText(s.FontName, b.Name), options);
  if (relative) r += CloseTags(b.Style - s.Style) + OpenTags(s.Style - b.Style);
  else r += OpenTags(s.Style);
  if (const char* tag = ScriptTag(s)) r += "<" + AnsiString(tag) + ">";
  return r;
}

AnsiString RFFontTagClose(const TCustomRFFontInfo& s, const TRFHTMLBaseFont& b, bool relative) {
  AnsiString r;
  // The script tag was opened last, so it is closed first; the styles and the font tag follow in
  // reverse order of opening.
  if (const char* tag = ScriptTag(s)) r += "</" + AnsiString(tag) + ">";
  if (relative) r += CloseTags(s.Style - b.Style) + OpenTags(b.Style - s.Style);
  else r += CloseTags(s.Style);
  // Without relative, a font tag was always opened. With it, one exists only if size, colour or
  // name differs, which FontDiffers tests just as the opening did.
  if (!relative || FontDiffers(s, b)) r += "</font>";
  return r;
}

// Always works relative to the base font. With compareFace off, a different font name neither
// writes a face nor counts as a difference, so RFMarkerFontTagClose needs the same flag to know
// whether a font tag is open.
AnsiString RFMarkerFontTagOpen(TFont* f, const TRFHTMLBaseFont& b, bool compareFace, TRFHTMLSaveOptions options) {
  return FontAttributes(f->Size(), f->Color(), f->Name(), f->Size() != b.Size, f->Color() != b.Color,
                        compareFace && !AnsiSameText(f->Name(), b.Name), options) +
         CloseTags(b.Style - f->Style()) + OpenTags(f->Style() - b.Style);
}

AnsiString RFMarkerFontTagClose(TFont* f, const TRFHTMLBaseFont& b, bool compareFace) {
  AnsiString r = CloseTags(f->Style() - b.Style) + OpenTags(b.Style - f->Style());
  if (f->Size() != b.Size || f->Color() != b.Color || (compareFace && !AnsiSameText(f->Name(), b.Name)))
    r += "</font>";
  return r;
}

AnsiString RFCSSEscapedText(std::string_view text) {
  AnsiString s;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 128) s += c;
    else {
      static constexpr char digits[] = "0123456789abcdef";
      const unsigned u = Cp1252ToUnicode(static_cast<unsigned char>(c));
      s += '\\';
      // Always writes six hex digits, the most a CSS escape may have, so a following letter or
      // digit cannot be read as part of it. The euro sign, byte 0x80, becomes \0020ac.
      for (int shift = 20; shift >= 0; shift -= 4) s += digits[(u >> shift) & 15];
    }
  }
  return s;
}

AnsiString RFMarkerFontToCss(TFont* f, bool withFamily) {
  AnsiString r;
  if (f->Style().Contains(fsBold)) RFAppendSpaced(r, "font-weight: bold;");
  if (f->Style().Contains(fsItalic)) RFAppendSpaced(r, "font-style: italic;");
  // A size below 1 cannot be written in points, so the font's height in pixels is used instead.
  if (f->Size() >= 1) RFAppendSpaced(r, Format("font-size: %dpt;", {f->Size()}));
  else RFAppendSpaced(r, Format("font-size: %dpx;", {f->Height()}));
  if (withFamily) {
    // Symbol and Wingdings are replaced with fonts that have many Unicode signs, as the browser is
    // to show real characters and not the codes of a symbol font.
    AnsiString family = AnsiSameText(f->Name(), "Symbol") || AnsiSameText(f->Name(), "Wingdings")
                            ? AnsiString("'Arial Unicode MS', 'Lucida Sans Unicode', 'Arial'")
                            : "'" + f->Name() + "'";
    RFAppendSpaced(r, Format("font-family: %s;", {family}));
  }
  // Both line styles are collected first because CSS takes them in one property; a second
  // text-decoration would override the first.
  AnsiString decoration;
  if (f->Style().Contains(fsUnderline)) RFAppendSpaced(decoration, "underline");
  if (f->Style().Contains(fsStrikeOut)) RFAppendSpaced(decoration, "line-through");
  if (!decoration.empty()) r = Format("%s text-decoration: %s;", {r, decoration});
  return Format("%s color: %s;", {r, RFColorToHtml(f->Color())});
}

namespace {

// The length of the run of percent escapes at i that spells, in UTF-8, one character Windows-1252 lacks (given in
// character); 0 when there is none.
std::size_t EscapedCharacterLength(std::string_view s, std::size_t i, WideString* character = nullptr) {
  auto byte = [&](std::size_t k, unsigned& b) {
    // Requires a percent sign and two hex digits within the text, so a sequence cut off at the end
    // is refused without reading past it.
    if (k + 2 >= s.size() || s[k] != '%' || !std::isxdigit(static_cast<unsigned char>(s[k + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(s[k + 2])))
      return false;
    b = static_cast<unsigned>(RFHexDigitValue(s[k + 1]) * 16 + RFHexDigitValue(s[k + 2]));
    return true;
  };
  unsigned lead = 0;
  // A UTF-8 sequence of several bytes can only start with 0xC2 to 0xF4. The lead byte also fixes
  // the length, and each following byte must have the form 10xxxxxx.
  if (!byte(i, lead) || lead < 0xC2 || lead > 0xF4) return 0;
  const std::size_t count = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  std::string utf8(1, static_cast<char>(lead));
  for (std::size_t n = 1; n < count; ++n) {
    unsigned b = 0;
    if (!byte(i + 3 * n, b) || (b & 0xC0) != 0x80) return 0;
    utf8 += static_cast<char>(b);
  }
  WideString w = RFUtf8ToWideString(utf8);
  // Characters that Windows-1252 does have are turned down, since they can be held as a single
  // byte. %D0%96 is U+0416, which it lacks, so the result is 6; %E2%82%AC is the euro sign, which
  // it has, so the result is 0. A surrogate pair has two units and is accepted.
  if (w.empty() || (w.size() == 1 && UnicodeToCp1252(w[0]) != '?')) return 0;
  if (character) *character = std::move(w);
  return 3 * count;
}

}  // namespace

// Decodes escapes to single bytes but keeps the ones that spell a character the 8-bit text could
// not hold. RFPercentEscapedToWide can later turn those into real characters.
AnsiString RFDecodePercentEscapes(std::string_view text, bool allowLineBreaks) {
  AnsiString s(text);
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  for (std::size_t i = 0; i + 2 < s.size(); ++i) {
    if (s[i] != '%' || !hex(s[i + 1]) || !hex(s[i + 2])) continue;
    if (const std::size_t kept = EscapedCharacterLength(s, i)) {
      // Skips the entire run, less the one step the loop adds, so its later bytes are not decoded
      // on their own.
      i += kept - 1;
      continue;
    }
    char b = static_cast<char>(RFHexDigitValue(s[i + 1]) * 16 + RFHexDigitValue(s[i + 2]));
    // A refused line break stays in its escaped form and is not removed.
    if ((b == '\r' || b == '\n') && !allowLineBreaks) continue;
    // Three characters shrink to one and the loop moves past it, so nothing is decoded twice:
    // %2541 becomes %41 and stays that way.
    s.replace(i, 3, 1, b);
  }
  return s;
}

WideString RFPercentEscapedToWide(std::string_view text) {
  WideString w;
  w.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    WideString character;
    if (text[i] == '%')
      if (const std::size_t n = EscapedCharacterLength(text, i, &character)) {
        w += character;
        i += n - 1;
        continue;
      }
    // Anything else, including a percent sign that starts no such run, is copied as one
    // Windows-1252 character.
    w += Cp1252ToUnicode(static_cast<unsigned char>(text[i]));
  }
  return w;
}

// Goes the other way from RFPercentEscapedToWide: characters of Windows-1252 become one byte,
// others the percent escapes of their UTF-8 form, so U+0416 gives %D0%96.
AnsiString RFPercentEscapedText(std::u16string_view text) {
  AnsiString s;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const char b = UnicodeToCp1252(c);
    // The conversion answers '?' for a character it lacks, so a real question mark has to be told
    // apart by looking at the source.
    if (b != '?' || c == u'?') {
      s += b;
      continue;
    }
    // Both halves of a surrogate pair must be converted together, as UTF-8 encodes the whole
    // character in one sequence.
    const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    for (const char u : RFWideStringToUtf8(text.substr(i, pair ? 2 : 1))) {
      static const char digits[] = "0123456789ABCDEF";
      s += '%';
      s += digits[static_cast<unsigned char>(u) >> 4];
      s += digits[static_cast<unsigned char>(u) & 15];
    }
    if (pair) ++i;
  }
  return s;
}

bool RFLooksLikeUrl(std::string_view word) {
  if (RFIsCustomURLHook && RFIsCustomURLHook(word)) return true;
  static const char* const prefixes[] = {"http://", "ftp://",  "file://", "gopher://", "mailto:", "https://",
                                         "news:",   "telnet:", "wais:",   "www.",      "ftp."};
  AnsiString lower = AnsiLowerCase(word);
  for (const char* p : prefixes) {
    std::string_view pv(p);
    if (lower.size() > pv.size() && lower.compare(0, pv.size(), pv) == 0) return true;
  }
  return false;
}

bool RFLooksLikeEmail(std::string_view word) {
  std::size_t at = word.find('@'), dot = word.rfind('.');
  return at != std::string_view::npos && dot != std::string_view::npos && at < dot;
}

namespace {

// A character outside 32..127 as RTF: a special word (with specials) or its code as \'hh.
void AppendRTFEscaped(AnsiString& out, unsigned char c, bool withSpecials) {
  if (withSpecials && c == 149) {
    out += "\\bullet ";
  } else if (withSpecials && c == 160) {
    out += "\\~";
  } else {
    static constexpr char digits[] = "0123456789abcdef";
    const char hex[4] = {'\\', '\'', digits[c >> 4], digits[c & 15]};
    out.append(hex, 4);
  }
}

}  // namespace

// Escapes only characters outside 32 to 127. Backslashes and braces pass through, so the text must
// already have them escaped where they are not RTF code. Text with nothing to escape is left
// untouched without a copy.
void RFEscapeRTFCharacters(AnsiString& s, bool withSpecials) {
  std::size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) >= 32 && static_cast<unsigned char>(s[i]) < 128) ++i;
  if (i == s.size()) return;
  AnsiString out(s, 0, i);
  for (; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 32 && c < 128) out += s[i];
    else AppendRTFEscaped(out, c, withSpecials);
  }
  s = std::move(out);
}

AnsiString RFMakeRTFString(std::string_view text, bool isRtfCode, bool withSpecials) {
  AnsiString s;
  RFAppendRTFString(s, text, isRtfCode, withSpecials);
  return s;
}

// Alternates between copying a run of plain characters in one piece and escaping the single
// character that ended it. With isRtfCode set, backslashes and braces count as plain and reach the
// output as they are. The text must not be a view into s, whose buffer may move in the reserve.
void RFAppendRTFString(AnsiString& s, std::string_view text, bool isRtfCode, bool withSpecials) {
  s.reserve(s.size() + text.size() + text.size() / 8 + 8);
  auto plain = [isRtfCode](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 32 && u < 128 && (isRtfCode || (c != '\\' && c != '{' && c != '}'));
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t start = i;
    while (i < text.size() && plain(text[i])) ++i;
    s.append(text.substr(start, i - start));
    if (i == text.size()) break;
    const auto u = static_cast<unsigned char>(text[i]);
    if (u >= 32 && u < 128) {  // a group or escape character
      s += '\\';
      s += text[i];
    } else {
      AppendRTFEscaped(s, u, withSpecials);
    }
  }
}

AnsiString RFMakeRTFStringPlain(std::string_view text) { return RFMakeRTFString(text, false, false); }

AnsiString RFMakeRTFFieldString(std::string_view text) {
  AnsiString s;
  for (char c : text) {
    // Four backslashes, because RTF reading halves them to two and the field instruction inside
    // treats a backslash as an escape once more.
    if (c == '\\') s += "\\\\\\\\";
    else if (c == '{' || c == '}') s += AnsiString("\\") + c;
    else s += c;
  }
  // Runs after the loop and leaves the backslashes just added alone, since it touches only
  // characters outside 32 to 127.
  RFEscapeRTFCharacters(s, false);
  return s;
}

WideString RFMakeRTFIdentifier(std::u16string_view text) {
  // Created once and kept for the life of the program, so letters are recognised whatever locale
  // the program runs in. If it cannot be created, only ASCII letters and digits are accepted.
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  WideString s;
  s.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    // Joins the halves into one code point for the letter test. A pair that is not a letter then
    // gives one underscore rather than two.
    if (pair) c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
    const bool letter = unicode ? iswalnum_l(static_cast<wint_t>(c), unicode) != 0 : c < 128 && std::isalnum(static_cast<int>(c));
    if (!letter) s += u'_';
    else s.append(text.substr(i, pair ? 2 : 1));
    if (pair) ++i;
  }
  return s;
}

namespace {

const char* RtfSpecialWord(char16_t c) {
  switch (c) {
    case 149: return "\\bullet ";
    case 160: return "\\~";
    case 173: return "\\-";
    case 8194: return "\\enspace ";
    case 8195: return "\\emspace ";
    case 8197: return "\\qmspace ";
    case 8211: return "\\endash ";
    case 8212: return "\\emdash ";
    case 8216: return "\\lquote ";
    case 8217: return "\\rquote ";
    case 8220: return "\\ldblquote ";
    case 8221: return "\\rdblquote ";
    default: return nullptr;
  }
}

}  // namespace

void RFWriteRawUnicodeRTF(TStream* stream, std::string_view raw, unsigned codePage, bool doubleBackslash,
                          bool isRtfCode, bool forceAnsiCopy, bool duplicateUnicode) {
  const bool copy = duplicateUnicode || forceAnsiCopy;
  const int defaultUc = duplicateUnicode ? 1 : 0;
  int uc = defaultUc;
  AnsiString out;
  out.reserve(raw.size() / 2 + raw.size() / 8 + 8);
  char number[16];
  for (char16_t c : RFRawUnicodeToWideString(raw)) {
    if (c >= 1 && c <= 127) {
      const char a = static_cast<char>(c);
      if (!isRtfCode && doubleBackslash && a == '\\') {
        out += "\\\\\\\\";
      } else if (c >= 32) {  // printable: only the group and escape characters need a backslash
        if (!isRtfCode && (a == '\\' || a == '{' || a == '}')) out += '\\';
        out += a;
      } else {
        AppendRTFEscaped(out, static_cast<unsigned char>(a), true);
      }
      continue;
    }
    if (!isRtfCode) {
      if (const char* word = RtfSpecialWord(c)) {
        out += word;
        continue;
      }
    }
    AnsiString ansi;
    if (copy) {
      ansi = RFRawUnicodeToAnsi(codePage, RFWideStringToRawUnicode(std::u16string_view(&c, 1)));
      if (static_cast<int>(ansi.size()) != uc) {
        uc = static_cast<int>(ansi.size());
        out += Format("\\uc%d", {uc});
      }
    }
    out += "\\u";
    out.append(number, static_cast<std::size_t>(std::to_chars(number, number + sizeof number, int{c}).ptr - number));
    // The space ends the number and is swallowed by the reader; without it, a digit that follows
    // would be read as part of the number.
    out += ' ';
    if (copy) out += RFMakeRTFString(ansi, false, true);
  }
  // Puts back the count that the surrounding RTF relies on.
  if (uc != defaultUc) out += Format("\\uc%d", {defaultUc});
  if (!out.empty()) stream->WriteBuffer(out.data(), static_cast<Integer>(out.size()));
}

void RFWideStringToRTF(std::u16string_view s, unsigned codePage, bool isRtfCode, AnsiString& text,
                       bool forceAnsiCopy, bool duplicateUnicode) {
  TRFMemoryStream ms;
  RFWriteRawUnicodeRTF(&ms, RFWideStringToRawUnicode(s), codePage, false, isRtfCode, forceAnsiCopy, duplicateUnicode);
  text.assign(static_cast<const char*>(ms.Memory()), static_cast<std::size_t>(ms.Size()));
}

void RFWriteCSS(TStream* stream, std::string_view text) { RFWriteString(stream, text); }

void RFWriteCSSLine(TStream* stream, std::string_view text) { RFWriteLine(stream, text); }

void RFWriteCSSProperty(TStream* stream, std::string_view text, bool multiline) {
  RFWriteString(stream, text);
  if (multiline) RFWriteString(stream, RFCrLf);
}

void RFInitScreenDeviceRes(TRFScreenDeviceRes& res, TCanvas* canvas) {
  res.ppixDevice = GetDeviceCaps(canvas->Handle(), LOGPIXELSX);
  res.ppiyDevice = GetDeviceCaps(canvas->Handle(), LOGPIXELSY);
  // A memory device context made from null matches the screen, so its density is the screen's. It
  // was created here and must be deleted, not released.
  HDC screen = CreateCompatibleDC(nullptr);
  res.ppixScreen = GetDeviceCaps(screen, LOGPIXELSX);
  res.ppiyScreen = GetDeviceCaps(screen, LOGPIXELSY);
  DeleteDC(screen);
}

// These four scale by the ratio of densities; MulDiv rounds to the nearest number and keeps a wide
// intermediate product. From a 96 dpi screen to a 600 dpi device, 100 pixels become 625.
// Converting there and back may differ by rounding.
Integer RFScreenToDeviceX(Integer v, const TRFScreenDeviceRes& r) { return MulDiv(v, r.ppixDevice, r.ppixScreen); }
Integer RFScreenToDeviceY(Integer v, const TRFScreenDeviceRes& r) { return MulDiv(v, r.ppiyDevice, r.ppiyScreen); }
Integer RFDeviceToScreenX(Integer v, const TRFScreenDeviceRes& r) { return MulDiv(v, r.ppixScreen, r.ppixDevice); }
Integer RFDeviceToScreenY(Integer v, const TRFScreenDeviceRes& r) { return MulDiv(v, r.ppiyScreen, r.ppiyDevice); }

// Converts the edges and not the width and height, so two rectangles that share an edge still
// share it afterwards.
void RFDeviceToScreenRect(TRect& rect, const TRFScreenDeviceRes& r) {
  rect.left = RFDeviceToScreenX(rect.left, r);
  rect.right = RFDeviceToScreenX(rect.right, r);
  rect.top = RFDeviceToScreenY(rect.top, r);
  rect.bottom = RFDeviceToScreenY(rect.bottom, r);
}

Integer RFGetScreenLogPixelsY() {
  if (RFPixelsPerInchOverride > 0) return RFPixelsPerInchOverride;
  HDC screen = GetDC(nullptr);
  Integer ppi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return ppi;
}

// The right and bottom edges do not belong to the area, so a point between adjacent areas lies in
// just one of them, and an area of zero width or height holds none.
bool RFPointInBounds(int x, int y, int left, int top, int width, int height) {
  return left <= x && x < left + width && top <= y && y < top + height;
}

Integer RFColorLuminance(TColor color) {
  COLORREF c = ColorToRGB(color);
  return static_cast<Integer>(std::nearbyint(0.30 * (c & 0xFF) + 0.59 * (c >> 8 & 0xFF) + 0.11 * (c >> 16 & 0xFF)));
}

// Puts the luminance into all three colour bytes. Pure green gives 0.59 * 255 = 150.45, rounded to
// 150, hence 0x969696. No colour is passed through so that it stays transparent.
TColor RFColorToGray(TColor color) {
  if (color == clNone) return color;
  Integer l = std::min(RFColorLuminance(color), 255);
  return l | l << 8 | l << 16;
}

// Gives common system colours fixed values, so that a printout does not follow the colour scheme
// of the screen. Other colours pass unchanged.
TColor RFSystemColorToPrintColor(TColor color) {
  if (color == clScrollBar || color == clBtnFace) return 0xC0C0C0;
  if (color == clWindow || color == clBtnHighlight) return 0xFFFFFF;
  if (color == clWindowText) return 0;
  if (color == clBtnShadow) return 0x808080;
  return color;
}

TColor RFTextColorForColorMode(TColor color, TRFColorMode mode) {
  if (color == clNone) return color;
  switch (mode) {
    case rfcmColor: return color;
    case rfcmPrinterColor: return RFSystemColorToPrintColor(color);
    // The print mapping must come first, as the gray conversion would resolve system colours
    // through the current scheme.
    case rfcmGrayScale: return RFColorToGray(RFSystemColorToPrintColor(color));
    // In the remaining modes white text stays white and every other colour becomes black.
    default: return color == 0xFFFFFF ? color : 0;
  }
}

TColor RFBackColorForColorMode(TColor color, TRFColorMode mode) {
  if (color == clNone) return color;
  // Both modes drop background colours for plain white, but a transparent background was already
  // returned above and stays transparent.
  if (mode == rfcmBlackAndWhite || mode == rfcmBlackOnWhite) return 0xFFFFFF;
  return RFTextColorForColorMode(color, mode);
}

}  // namespace qz
