// Fonts from LOGFONT, text metrics, text measuring and TextOut/ExtTextOut.
#include "platform/gui/GdiQt.h"
#include "platform/rtl/CodePageConv.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/SymbolFont.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>

namespace qz {

namespace {

constexpr const char* kFontFolder = "/usr/share/wine/fonts/";

// The cast to unsigned char matters: std::tolower is undefined for the negative values that bytes
// above 0x7F have in a signed char.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Windows family names and what stands in for them.
const std::map<std::string, const char*>& FamilyMap() {
  // Keys must be lower case, because FamilyFor looks a face up by its Lower form.
  static const std::map<std::string, const char*> map = {
      {"tahoma", "Tahoma"},
      {"ms sans serif", "Tahoma"},
      {"ms shell dlg", "Tahoma"},
      {"ms shell dlg 2", "Tahoma"},
      {"microsoft sans serif", "Tahoma"},
      {"system", "Tahoma"},
      {"segoe ui", "Tahoma"},
      {"arial", "Liberation Sans"},
      {"arial narrow", "Liberation Sans"},
      {"helvetica", "Liberation Sans"},
      {"verdana", "DejaVu Sans"},
      {"times new roman", "Liberation Serif"},
      {"times", "Liberation Serif"},
      {"ms serif", "Liberation Serif"},
      {"georgia", "Liberation Serif"},
      {"courier new", "Liberation Mono"},
      {"courier", "Liberation Mono"},
      {"lucida console", "Liberation Mono"},
      {"consolas", "Liberation Mono"},
      {"fixedsys", "Liberation Mono"},
      {"terminal", "Liberation Mono"},
      {"symbol", "DejaVu Sans"},
      {"wingdings", "DejaVu Sans"},
      {"webdings", "DejaVu Sans"},
      {"marlett", "DejaVu Sans"},
  };
  return map;
}

// Remembers each answer, also a negative one, for the life of the process. A family added after it
// was first asked for therefore still counts as missing.
bool Installed(const QString& family) {
  static std::map<QString, bool> known;
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  auto it = known.find(family);
  if (it == known.end()) it = known.emplace(family, QFontDatabase::hasFamily(family)).first;
  return it->second;
}

}  // namespace

void InitFonts() {
  // The application object comes first (its start-up calls back here).
  if (!QCoreApplication::instance()) InitGui();
  // InitGui stays outside call_once: the nested InitFonts call from its start-up would otherwise
  // wait for the flag its own thread holds.
  static std::once_flag once;
  std::call_once(once, [] {
    for (const char* file : {"tahoma.ttf", "tahomabd.ttf"})
      QFontDatabase::addApplicationFont(QString::fromLatin1(kFontFolder) + QString::fromLatin1(file));
  });
}

QString FamilyFor(const LOGFONT& log) {
  // strnlen bounds the read, as a face name may fill the whole array without a terminator.
  const std::string face(log.lfFaceName, strnlen(log.lfFaceName, sizeof log.lfFaceName));
  const auto it = FamilyMap().find(Lower(face));
  if (it != FamilyMap().end()) return QString::fromLatin1(it->second);
  if (!face.empty()) {
    const QString family = QString::fromStdString(AnsiToUtf8(face));
    if (Installed(family)) return family;
  }
  // The low two bits hold the pitch and the high four the family, so each is masked before it is
  // compared.
  if ((log.lfPitchAndFamily & 0x03) == FIXED_PITCH || (log.lfPitchAndFamily & 0xF0) == FF_MODERN)
    return QStringLiteral("Liberation Mono");
  if ((log.lfPitchAndFamily & 0xF0) == FF_ROMAN) return QStringLiteral("Liberation Serif");
  return face.empty() ? QStringLiteral("Tahoma") : QStringLiteral("Liberation Sans");
}

namespace {

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int RoundI(double v) { return static_cast<int>(std::lround(v)); }

// Sets everything of the font but its size and stretch, which RealizeFont adds once the em size is
// known.
QFont BaseFont(const LOGFONT& log) {
  QFont font(FamilyFor(log));
  // Without shaping and kerning each character can be measured and placed alone. Without merging a
  // character the face lacks keeps glyph 0, which FontObject::Glyph detects to look for a fallback
  // face itself.
  int strategy = QFont::PreferNoShaping | QFont::NoFontMerging;
  if (log.lfQuality == NONANTIALIASED_QUALITY) strategy |= QFont::NoAntialias;
  font.setStyleStrategy(static_cast<QFont::StyleStrategy>(strategy));
  font.setKerning(false);
  font.setHintingPreference(QFont::PreferFullHinting);
  // Zero or a negative weight means normal; others are held to 100..900, so 1000 becomes 900.
  const int weight = log.lfWeight <= 0 ? FW_NORMAL : std::clamp<int>(log.lfWeight, 100, 900);
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setItalic(log.lfItalic != 0);
  return font;
}

// The em size in pixels: negative heights are character heights, positive ones cell heights.
int EmPixels(const LOGFONT& log, const QFont& base) {
  if (log.lfHeight < 0) return std::max(1, -log.lfHeight);
  if (log.lfHeight == 0) return 12;
  // A cell height covers ascent and descent, so the em is found from their ratio at a probe size
  // of 100 pixels. With a cell of 120 there, a height of 24 gives 24 * 100 / 120 = 20.
  QFont probe = base;
  probe.setPixelSize(100);
  const QRawFont raw = QRawFont::fromFont(probe);
  const double cell = raw.ascent() + raw.descent();
  return cell > 0 ? std::max(1, RoundI(log.lfHeight * 100.0 / cell)) : log.lfHeight;
}

// The vertical metrics GDI takes from a TrueType font: the OS/2 table's Windows ascent and descent.
struct FaceMetrics {
  // Stays 0 when the tables are missing or too short; RealizeFont then takes the toolkit's own
  // metrics.
  int unitsPerEm = 0;
  int winAscent = 0, winDescent = 0;
  // Used just for the external leading. The descent is signed and normally negative, as it lies
  // below the baseline.
  int hheaAscent = 0, hheaDescent = 0, lineGap = 0;
  int averageWidth = 0;
};

// Reads the values in font units straight from the big-endian tables. The Windows ascent and
// descent are unsigned, the hhea values signed.
FaceMetrics ReadFaceMetrics(const QRawFont& raw) {
  const QByteArray os2 = raw.fontTable("OS/2"), hhea = raw.fontTable("hhea");
  const auto u16 = [](const QByteArray& t, int at) {
    return (static_cast<unsigned char>(t[at]) << 8) | static_cast<unsigned char>(t[at + 1]);
  };
  const auto s16 = [&](const QByteArray& t, int at) { return static_cast<int>(static_cast<std::int16_t>(u16(t, at))); };
  FaceMetrics m;
  // The sizes cover the last fields read: bytes 76 and 77 of OS/2, bytes 8 and 9 of hhea. The
  // lambdas check no bounds.
  if (os2.size() < 78 || hhea.size() < 10 || raw.unitsPerEm() <= 0) return m;
  m.unitsPerEm = static_cast<int>(raw.unitsPerEm());
  m.averageWidth = s16(os2, 2);
  m.winAscent = u16(os2, 74);
  m.winDescent = u16(os2, 76);
  m.hheaAscent = s16(hhea, 4);
  m.hheaDescent = s16(hhea, 6);
  m.lineGap = s16(hhea, 8);
  return m;
}

// The bold face has the regular face's stems (a stand-in font without a true bold).
bool SameStems(const QRawFont& bold, QFont font) {
  // The font came by value, so the caller's copy keeps its bold weight.
  font.setWeight(QFont::Normal);
  const QRawFont regular = QRawFont::fromFont(font);
  // The outline width of "l" stands for the stem width; a face without that glyph gives 0.
  const auto stem = [](const QRawFont& raw) {
    const QList<quint32> glyphs = raw.glyphIndexesForString(QStringLiteral("l"));
    return glyphs.isEmpty() ? 0.0 : raw.pathForGlyph(glyphs[0]).boundingRect().width();
  };
  // With widths of 9 and 9 the bold is not a true one; with 14 against 9 it is. A width of 0
  // proves nothing and counts as a true bold.
  return stem(bold) > 0 && stem(bold) <= stem(regular);
}

// Turns the LOGFONT into a toolkit font, its raw face and the GDI metrics. The order matters: the
// em size needs the base font, the stretch needs the em size, and the raw face must be taken after
// both.
void RealizeFont(FontObject& f) {
  InitFonts();
  QFont font = BaseFont(f.log);
  const int em = EmPixels(f.log, font);
  font.setPixelSize(em);
  // The average is measured before any stretch is set, so the quotient is a percentage of the
  // natural width: a requested 6 against an average of 8 gives 75.
  if (f.log.lfWidth > 0) {
    const double average = QRawFont::fromFont(font).averageCharWidth();
    if (average > 0) font.setStretch(std::clamp(RoundI(f.log.lfWidth * 100.0 / average), 1, 4000));
  }
  f.font = font;
  f.raw = QRawFont::fromFont(font);
  f.symbolFace = Lower(std::string(f.log.lfFaceName, strnlen(f.log.lfFaceName, sizeof f.log.lfFaceName))) == "symbol";
  f.emboldened = font.weight() >= QFont::DemiBold && SameStems(f.raw, font);
  // Cached glyph indexes and face numbers belong to the previous raw face and would draw wrong
  // characters with the new one.
  f.glyphs.clear();
  f.fallbacks.clear();
  TEXTMETRIC& tm = f.metrics;
  const FaceMetrics face = ReadFaceMetrics(f.raw);
  if (face.unitsPerEm > 0) {
    // Pixels per font unit: an em of 16 over 2048 units makes a Windows ascent of 1854 come to
    // 14.48, so 14 pixels, and a descent of 434 come to 3.
    const double scale = static_cast<double>(em) / face.unitsPerEm;
    tm.tmAscent = RoundI(face.winAscent * scale);
    tm.tmDescent = RoundI(face.winDescent * scale);
    // The hhea line spacing less the Windows cell height. With hhea values 1854, -434 and 67 and a
    // Windows cell of 1854 + 434, 67 units remain, which is 0.52 and so 1 pixel at an em of 16. A
    // negative remainder counts as 0.
    const int lineGap = face.hheaAscent - face.hheaDescent + face.lineGap - face.winAscent - face.winDescent;
    tm.tmExternalLeading = std::max(0, RoundI(lineGap * scale));
    tm.tmAveCharWidth = std::max(1, RoundI(face.averageWidth * scale));
  } else {
    tm.tmAscent = RoundI(f.raw.ascent());
    tm.tmDescent = RoundI(f.raw.descent());
    tm.tmExternalLeading = std::max(0, RoundI(f.raw.leading()));
    tm.tmAveCharWidth = std::max(1, RoundI(f.raw.averageCharWidth()));
  }
  // A requested width is reported as asked for, not as the stretched face measures.
  if (f.log.lfWidth > 0) tm.tmAveCharWidth = f.log.lfWidth;
  // Summed from the rounded parts, so that height, ascent and descent agree to the pixel.
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  // What the cell has beyond the em: 14 + 3 - 16 = 1.
  tm.tmInternalLeading = std::max(0, static_cast<int>(tm.tmHeight - em));
  tm.tmMaxCharWidth = std::max<LONG>(tm.tmAveCharWidth, RoundI(f.raw.maxCharWidth()));
  tm.tmWeight = f.log.lfWeight <= 0 ? FW_NORMAL : f.log.lfWeight;
  tm.tmItalic = f.log.lfItalic ? 1 : 0;
  tm.tmUnderlined = f.log.lfUnderline ? 1 : 0;
  tm.tmStruckOut = f.log.lfStrikeOut ? 1 : 0;
  tm.tmCharSet = f.log.lfCharSet;
  const bool fixed = QFontInfo(font).fixedPitch();
  // As in GDI, the low bit is set for variable pitch; TrueType fonts carry 0x04.
  tm.tmPitchAndFamily = static_cast<Byte>((fixed ? 0 : 1) | 0x04 | (f.log.lfPitchAndFamily & 0xF0));
  // At least one pixel each, so that at small sizes the underline neither touches the baseline row
  // nor vanishes.
  f.underlinePos = std::max(1, RoundI(f.raw.underlinePosition()));
  f.lineWidth = std::max(1, RoundI(f.raw.lineThickness()));
  f.realized = true;
}

}  // namespace

// Realizes the font on first use and returns the same object. A later change to its log has no
// effect while the realized flag is set.
FontObject& Realized(FontObject& f) {
  if (!f.realized) RealizeFont(f);
  return f;
}

namespace {

// The face the toolkit draws a character from in text of the font: another face where the font lacks it; none where
// no face has it.
std::optional<QRawFont> FallbackFace(const QFont& font, char16_t c) {
  // Works on a copy with merging allowed again, so the layout may choose another face while the
  // caller's font stays strict.
  QFont merging = font;
  merging.setStyleStrategy(static_cast<QFont::StyleStrategy>(font.styleStrategy() & ~QFont::NoFontMerging));
  QTextLayout layout(QString(QChar(c)), merging);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  // Glyph 0 is the missing-character glyph, so a run that starts with it has found no face.
  for (const QGlyphRun& run : layout.glyphRuns())
    if (!run.glyphIndexes().isEmpty() && run.glyphIndexes().front() != 0) return run.rawFont();
  return std::nullopt;
}

// Looks up the first glyph of the character in this one face. Its advance is rounded to whole
// pixels here, so that measuring and drawing add up the same integers.
GlyphInfo GlyphOf(const QRawFont& face, const QString& character) {
  GlyphInfo info;
  const QList<quint32> indexes = face.glyphIndexesForString(character);
  if (indexes.isEmpty()) return info;
  info.glyph = indexes.front();
  const QList<QPointF> advances = face.advancesForGlyphIndexes(indexes);
  if (!advances.isEmpty()) info.advance = RoundI(advances.front().x());
  return info;
}

}  // namespace

// Finds the glyph in the font's own face, else in a fallback face, and caches the result by UTF-16
// unit. The face number kept with it tells DrawRun which raw font the glyph index belongs to.
const GlyphInfo& FontObject::Glyph(char16_t c) {
  auto it = glyphs.find(c);
  if (it != glyphs.end()) return it->second;
  const QString character(QChar(symbolFace ? SymbolFontCharacter(c) : c));
  GlyphInfo info = GlyphOf(raw, character);
  // Control characters, halves of surrogate pairs and the characters of a symbol face get no
  // fallback; they keep what the font's own face gives.
  const bool lacking = info.glyph == 0 && !symbolFace && !QChar::isSurrogate(c) && c >= 0x20;
  if (const std::optional<QRawFont> fallback = lacking ? FallbackFace(font, c) : std::nullopt) {
    // Each fallback face is stored once and new ones go to the end, so the face numbers in glyphs
    // already cached stay valid.
    auto known = std::find(fallbacks.begin(), fallbacks.end(), *fallback);
    if (known == fallbacks.end()) known = fallbacks.insert(fallbacks.end(), *fallback);
    info = GlyphOf(*known, character);
    info.face = static_cast<int>(known - fallbacks.begin());
  }
  return glyphs.emplace(c, info).first->second;
}

// Builds a separate, realized font with height and width scaled; weight, slant, escapement and the
// rest are copied as they are.
std::unique_ptr<FontObject> ScaledFont(const FontObject& font, double scale) {
  auto scaled = std::make_unique<FontObject>();
  scaled->log = font.log;
  scaled->log.lfHeight = RoundI(font.log.lfHeight * scale);
  // A height of 0 would select the default of 12 pixels, so a tiny font is held at one pixel. The
  // sign is kept because it decides between character and cell height: -12 at a scale of 0.04
  // becomes -1.
  if (scaled->log.lfHeight == 0 && font.log.lfHeight != 0) scaled->log.lfHeight = font.log.lfHeight < 0 ? -1 : 1;
  scaled->log.lfWidth = RoundI(font.log.lfWidth * scale);
  RealizeFont(*scaled);
  return scaled;
}

// Gives the DC's font in device pixels. At a scale of 1 it is the shared object and holder is left
// alone; otherwise holder owns it and must outlive the reference. A scaled font is built anew on
// each call, with an empty glyph cache.
FontObject& DeviceFont(DeviceContext& dc, std::unique_ptr<FontObject>& holder) {
  FontObject& font = *CurrentFont(dc);
  const double scale = std::abs(ScaleY(dc.state));
  if (scale == 1.0) return Realized(font);
  holder = ScaledFont(font, scale);
  return *holder;
}

// Replaces the whole style strategy, which drops BaseFont's PreferNoShaping so that letters can
// join.
QFont ShapingFont(const FontObject& font) {
  QFont f = font.font;
  f.setStyleStrategy(QFont::NoFontMerging);
  return f;
}

namespace {

// Whether the text has letters that join, which only the toolkit's layout orders and shapes (Arabic and the
// scripts written like it, with their presentation forms).
bool NeedsShaping(std::u16string_view text) {
  // One such character sends the whole text through the layout, Latin parts included. Hebrew lies
  // below 0x0600 and is placed character by character.
  return std::any_of(text.begin(), text.end(), [](char16_t c) {
    return (c >= 0x0600 && c <= 0x08FF) || (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
  });
}

// One line of the text as the toolkit's layout shapes it.
class ShapedLine {
 public:
  ShapedLine(const FontObject& font, std::u16string_view text)
      : layout_(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())), ShapingFont(font)) {
    layout_.beginLayout();
    line_ = layout_.createLine();
    // A width far beyond real text keeps the layout from wrapping, so all of it stays on this one
    // line.
    if (line_.isValid()) line_.setLineWidth(1e7);
    layout_.endLayout();
  }
  // The advance of each character: the width its cursor positions enclose.
  std::vector<int> Advances(std::size_t count) const {
    std::vector<int> advances(count, 0);
    if (!line_.isValid()) return advances;
    for (std::size_t i = 0; i < count; ++i) {
      // In right-to-left text the cursor moves left as the index grows, hence the larger position
      // less the smaller.
      const double a = line_.cursorToX(static_cast<int>(i)), b = line_.cursorToX(static_cast<int>(i + 1));
      // Positions are rounded, not widths, so errors do not add up: 0, 4.4, 8.8 and 13.2 give
      // advances of 4, 5 and 4, in total 13, where three rounded widths would give 12.
      advances[i] = RoundI(std::max(a, b)) - RoundI(std::min(a, b));
    }
    return advances;
  }
  void Draw(QPainter& p, int x, int baseline) const {
    if (!line_.isValid()) return;
    // Glyph positions count from the top of the layout, so its ascent is taken off to put them on
    // the GDI baseline.
    for (const QGlyphRun& run : layout_.glyphRuns()) p.drawGlyphRun(QPointF(x, baseline - line_.ascent()), run);
  }

 private:
  QTextLayout layout_;
  QTextLine line_;
};

}  // namespace

// Gives one advance for each UTF-16 unit on both paths, in device pixels and without the character
// extra, so callers can index it by character.
std::vector<int> CharacterAdvances(FontObject& font, std::u16string_view text) {
  if (NeedsShaping(text)) return ShapedLine(font, text).Advances(text.size());
  std::vector<int> advances;
  advances.reserve(text.size());
  for (char16_t c : text) advances.push_back(font.Glyph(c).advance);
  return advances;
}

// The extra follows each character, the last one too: advances of 6, 6 and 5 with an extra of 2
// make 23.
int RunWidth(FontObject& font, std::u16string_view text, int charExtra) {
  int width = 0;
  for (int advance : CharacterAdvances(font, text)) width += advance + charExtra;
  return width;
}

// Draws a run with the top left of its cell at x, y, in device units. Glyphs are first gathered by
// face with their positions, then drawn, and the underline and strike-out follow from x to the
// final pen. A given dx needs an entry for each character and replaces both advance and extra.
void DrawRun(DcPainter& dp, FontObject& font, int x, int y, std::u16string_view text, const int* dx,
             int charExtra, COLORREF color, bool glyphIndexes) {
  if (text.empty()) return;
  // one run for each face: the font's own (-1) and the fallback faces of characters it lacks
  std::map<int, std::pair<QList<quint32>, QList<QPointF>>> runs;
  const int baseline = y + font.metrics.tmAscent;
  int pen = x;
  std::unique_ptr<ShapedLine> shaped;
  if (!glyphIndexes && NeedsShaping(text)) {
    // ordered and joined by the toolkit's layout over the run's width
    shaped = std::make_unique<ShapedLine>(font, text);
    // For shaped text the pen just marks where underline and strike-out end; the glyph positions
    // come from the layout.
    pen = x + (dx ? std::accumulate(dx, dx + text.size(), 0) : RunWidth(font, text, charExtra));
  }
  for (std::size_t i = 0; !shaped && i < text.size(); ++i) {
    if (glyphIndexes) {
      runs[-1].first.append(text[i]);
      runs[-1].second.append(QPointF(pen, baseline));
      // Glyph indexes are measured in the raw face directly, since the glyph cache is keyed by
      // character.
      pen += dx ? dx[i] : RoundI(font.raw.advancesForGlyphIndexes(QList<quint32>{text[i]}).value(0).x()) + charExtra;
      continue;
    }
    const GlyphInfo& g = font.Glyph(text[i]);
    runs[g.face].first.append(g.glyph);
    runs[g.face].second.append(QPointF(pen, baseline));
    pen += dx ? dx[i] : g.advance + charExtra;
  }
  QPainter& p = dp.p();
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setBackgroundMode(Qt::TransparentMode);  // opaque mode makes the toolkit ignore the translation of glyph runs
  p.setRenderHint(QPainter::TextAntialiasing,
                  !dp.surface().mono && font.log.lfQuality != NONANTIALIASED_QUALITY);
  p.setPen(dp.Color(color));
  // A face without a true bold is drawn a second time one pixel to the right. The advances stay
  // the same, so measured widths hold for both passes.
  for (int bold = 0; bold <= (font.emboldened ? 1 : 0); ++bold) {
    if (shaped) shaped->Draw(p, x + bold, baseline);
    for (const auto& [face, glyphsAndPositions] : runs) {
      QGlyphRun run;
      run.setRawFont(face < 0 ? font.raw : font.fallbacks[static_cast<std::size_t>(face)]);
      run.setGlyphIndexes(glyphsAndPositions.first);
      run.setPositions(glyphsAndPositions.second);
      p.drawGlyphRun(QPointF(bold, 0), run);
    }
  }
  const QColor line = dp.Color(color);
  if (font.log.lfUnderline) p.fillRect(QRect(x, baseline + font.underlinePos, pen - x, font.lineWidth), line);
  if (font.log.lfStrikeOut) {
    // A third of the ascent above the baseline: 4 pixels for an ascent of 14.
    const int strike = baseline - std::max(1, font.metrics.tmAscent / 3);
    p.fillRect(QRect(x, strike, pen - x, font.lineWidth), line);
  }
}

// ---- font objects ---------------------------------------------------------------------------------------------

HFONT CreateFontIndirect(const LOGFONT* font) {
  if (!font) return nullptr;
  // Stores the description alone; the face is loaded and measured when Realized first meets the
  // font.
  auto f = std::make_unique<FontObject>();
  f->log = *font;
  // Ends the name here, because the caller's array may be full without a terminator.
  f->log.lfFaceName[sizeof f->log.lfFaceName - 1] = '\0';
  return RegisterObject(std::move(f));
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                 DWORD quality, DWORD pitchAndFamily, const char* faceName) {
  LOGFONT log;
  log.lfHeight = height;
  log.lfWidth = width;
  log.lfEscapement = escapement;
  log.lfOrientation = orientation;
  log.lfWeight = weight;
  // The flags are compared with 0 before they are narrowed: a plain cast to a byte would turn
  // 0x100 into 0.
  log.lfItalic = static_cast<Byte>(italic != 0);
  log.lfUnderline = static_cast<Byte>(underline != 0);
  log.lfStrikeOut = static_cast<Byte>(strikeOut != 0);
  log.lfCharSet = static_cast<Byte>(charSet);
  log.lfOutPrecision = static_cast<Byte>(outPrecision);
  log.lfClipPrecision = static_cast<Byte>(clipPrecision);
  log.lfQuality = static_cast<Byte>(quality);
  log.lfPitchAndFamily = static_cast<Byte>(pitchAndFamily);
  // Cuts a name that is too long and still terminates it.
  if (faceName) std::snprintf(log.lfFaceName, sizeof log.lfFaceName, "%s", faceName);
  return CreateFontIndirect(&log);
}

// ---- measuring -------------------------------------------------------------------------------------------------

namespace {

// Converts lengths, not positions: the absolute scale keeps them positive on a mirrored axis. At a
// scale of 2, 15 device pixels give 7.5 and so 8.
int ToLogicalX(const DcState& s, int device) { return RoundI(device / std::abs(ScaleX(s))); }
int ToLogicalY(const DcState& s, int device) { return RoundI(device / std::abs(ScaleY(s))); }
int DeviceExtra(const DcState& s) { return RoundI(s.charExtra * std::abs(ScaleX(s))); }

}  // namespace

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics) {
  auto* d = DcOf(dc);
  if (!d || !metrics) return FALSE;
  std::unique_ptr<FontObject> holder;
  *metrics = DeviceFont(*d, holder).metrics;
  // A filled holder means the font was scaled, so its lengths are device pixels and must go back
  // to logical units. Weight, pitch and character set pass unchanged.
  if (holder) {
    const TEXTMETRIC& tm = holder->metrics;
    for (auto field : {&TEXTMETRIC::tmHeight, &TEXTMETRIC::tmAscent, &TEXTMETRIC::tmDescent,
                       &TEXTMETRIC::tmInternalLeading, &TEXTMETRIC::tmExternalLeading})
      metrics->*field = ToLogicalY(d->state, tm.*field);
    metrics->tmAveCharWidth = ToLogicalX(d->state, tm.tmAveCharWidth);
    metrics->tmMaxCharWidth = ToLogicalX(d->state, tm.tmMaxCharWidth);
  }
  return TRUE;
}

// Reports the face name asked for in the LOGFONT, not the family standing in for it. The result
// counts the terminator: with a null buffer it is the size needed, and "Tahoma" with a count of 6
// gives "Tahom" and 6.
int GetTextFace(HDC dc, int count, char* faceName) {
  auto* d = DcOf(dc);
  if (!d) return 0;
  const char* face = CurrentFont(*d)->log.lfFaceName;
  const int length = static_cast<int>(strnlen(face, sizeof(LOGFONT::lfFaceName)));
  if (!faceName) return length + 1;
  if (count <= 0) return 0;
  const int n = std::min(length, count - 1);
  std::memcpy(faceName, face, n);
  faceName[n] = '\0';
  return n + 1;
}

// Measures the whole text whatever maxExtent is; the limit affects just the fit count. The outputs
// fit, extents and size may each be null.
BOOL GetTextExtentExPointW(HDC dc, const char16_t* text, int count, int maxExtent, int* fit, int* extents,
                           SIZE* size) {
  auto* d = DcOf(dc);
  if (!d || count < 0 || (count > 0 && !text)) return FALSE;
  std::unique_ptr<FontObject> holder;
  FontObject& font = DeviceFont(*d, holder);
  const int extra = DeviceExtra(d->state);
  int width = 0, fitted = 0;
  const std::vector<int> advances = CharacterAdvances(font, std::u16string_view(text ? text : u"", static_cast<std::size_t>(count)));
  for (int i = 0; i < count; ++i) {
    width += advances[static_cast<std::size_t>(i)] + extra;
    // The running device total is converted, not the single advance, so rounding errors do not
    // pile up along the text.
    const int logical = ToLogicalX(d->state, width);
    if (extents) extents[i] = logical;
    // Counts an unbroken prefix: once a character passes the limit, fitted falls behind i and
    // stays there. Totals of 6, 12 and 18 against a limit of 15 give 2.
    if (logical <= maxExtent && fitted == i) fitted = i + 1;
  }
  if (fit) *fit = fitted;
  if (size) *size = SIZE{ToLogicalX(d->state, width), ToLogicalY(d->state, font.metrics.tmHeight)};
  return TRUE;
}

BOOL GetTextExtentPoint32W(HDC dc, const char16_t* text, int count, SIZE* size) {
  if (!size) return FALSE;
  return GetTextExtentExPointW(dc, text, count, 0, nullptr, nullptr, size);
}

namespace {

// The code page of the DC's font when its character set has single bytes only (Cyrillic, Greek, Hebrew ...),
// else 0 (Windows-1252).
unsigned FontCodePage(HDC dc) {
  auto* d = DcOf(dc);
  const unsigned codePage = d ? CharsetCodePage(CurrentFont(*d)->log.lfCharSet) : 0;
  // Multi-byte code pages are excluded because FontText maps every byte to exactly one character.
  return codePage != 0 && IsSingleByteCodePage(codePage) ? codePage : 0;
}

}  // namespace

// The result has one character for each byte, which GetTextExtentExPoint and ExtTextOut rely on
// when they pass the byte count along with it. Byte 0xC0 is U+0410 in a Cyrillic font and U+00C0
// in a Western one.
WideString FontText(HDC dc, std::string_view text) {
  const unsigned codePage = FontCodePage(dc);
  if (codePage == 0) return AnsiToWide(text);
  const std::array<char16_t, 256>& table = CodePageTable(static_cast<int>(codePage));
  WideString wide(text.size(), u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) wide[i] = table[static_cast<unsigned char>(text[i])];
  return wide;
}

AnsiString FontBytes(HDC dc, std::u16string_view text) {
  const unsigned codePage = FontCodePage(dc);
  if (codePage == 0) return WideToAnsi(text);
  // One byte for each UTF-16 unit is room enough, as the code page has single bytes only; the
  // string then shrinks to what was written.
  AnsiString bytes(text.size(), '\0');
  const int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                                    static_cast<int>(bytes.size()), nullptr, nullptr);
  bytes.resize(static_cast<std::size_t>(n));
  return bytes;
}

BOOL GetTextExtentExPoint(HDC dc, const char* text, int count, int maxExtent, int* fit, int* extents,
                          SIZE* size) {
  // Tested before the view is built, where a negative count would turn into a huge length.
  if (count < 0 || (count > 0 && !text)) return FALSE;
  const WideString wide = FontText(dc, std::string_view(text ? text : "", static_cast<std::size_t>(count)));
  return GetTextExtentExPointW(dc, wide.data(), count, maxExtent, fit, extents, size);
}

BOOL GetTextExtentPoint32(HDC dc, const char* text, int count, SIZE* size) {
  if (!size) return FALSE;
  return GetTextExtentExPoint(dc, text, count, 0, nullptr, nullptr, size);
}

// Fills last - first + 1 entries. Codes below 256 are bytes in the font's code page, higher ones
// UTF-16 units, so in a Cyrillic font 0xC0 and 0x410 measure the same letter.
BOOL GetCharWidth32(HDC dc, UINT first, UINT last, int* widths) {
  auto* d = DcOf(dc);
  if (!d || !widths || last < first || last > 0xFFFF) return FALSE;
  std::unique_ptr<FontObject> holder;
  FontObject& font = DeviceFont(*d, holder);
  for (UINT c = first; c <= last; ++c) {
    const char byte = static_cast<char>(c);
    const char16_t ch = c < 256 ? FontText(dc, std::string_view(&byte, 1))[0] : static_cast<char16_t>(c);
    widths[c - first] = ToLogicalX(d->state, font.Glyph(ch).advance);
  }
  return TRUE;
}

// ---- text output ------------------------------------------------------------------------------------------------

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, const char16_t* text, UINT count,
                 const int* dx) {
  auto* d = DcOf(dc);
  if (!d || (count > 0 && !text)) return FALSE;
  Surface probe;
  // A DC without a surface fails here, before the current position can move.
  if (!SurfaceOf(*d, probe)) return FALSE;
  DcState& s = d->state;
  std::unique_ptr<FontObject> holder;
  FontObject& font = DeviceFont(*d, holder);
  const std::u16string_view str(text ? text : u"", count);
  std::vector<int> deviceDx;
  if (dx) {
    for (UINT i = 0; i < count; ++i) deviceDx.push_back(RoundI(dx[i] * std::abs(ScaleX(s))));
  }
  const bool glyphIndexes = options & ETO_GLYPH_INDEX;
  const int width = dx ? std::accumulate(deviceDx.begin(), deviceDx.end(), 0)
                       : glyphIndexes ? 0 : RunWidth(font, str, DeviceExtra(s));
  // With TA_UPDATECP the text starts at the DC's current position, and x and y are ignored.
  const bool updateCp = (s.textAlign & TA_UPDATECP) != 0;
  const QPoint ref = updateCp ? ToDevice(s, s.pos.x, s.pos.y) : ToDevice(s, x, y);
  // Offsets of the text box from the reference point, along the (possibly rotated) baseline.
  int left = 0;
  // TA_CENTER contains the TA_RIGHT bit, so the full mask is compared first; the other order would
  // take centred text for right-aligned.
  if ((s.textAlign & TA_CENTER) == TA_CENTER)
    left = -width / 2;
  else if (s.textAlign & TA_RIGHT)
    left = -width;
  int top = 0;
  // The same holds here: TA_BASELINE contains the TA_BOTTOM bit.
  if ((s.textAlign & TA_BASELINE) == TA_BASELINE)
    top = -font.metrics.tmAscent;
  else if (s.textAlign & TA_BOTTOM)
    top = -font.metrics.tmHeight;
  {
    DcPainter dp(*d);
    if (dp.ok()) {
      QPainter& p = dp.p();
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
      // The rectangle is filled and set as the clip before the painter is moved and turned, so it
      // stays upright in device coordinates whatever the escapement.
      if (rect) {
        const QRect box = ToDeviceRect(s, *rect);
        if (options & ETO_OPAQUE) p.fillRect(box, dp.Color(s.bkColor));
        if (options & ETO_CLIPPED) p.setClipRect(box, Qt::IntersectClip);
      }
      p.translate(ref);
      // Escapement counts tenths of a degree counter-clockwise, while the painter turns clockwise
      // in degrees: 900 becomes -90.
      if (font.log.lfEscapement % 3600) p.rotate(-font.log.lfEscapement / 10.0);
      // Drawn after the rotation, so the background box turns with the text.
      if (s.bkMode == OPAQUE && count > 0) p.fillRect(QRect(left, top, width, font.metrics.tmHeight), dp.Color(s.bkColor));
      DrawRun(dp, font, left, top, str, dx ? deviceDx.data() : nullptr, DeviceExtra(s), s.textColor, glyphIndexes);
    }
  }
  // Centred text shares the TA_RIGHT bit, so like right-aligned text it leaves the position where
  // it was.
  if (updateCp && !(s.textAlign & TA_RIGHT)) s.pos.x += ToLogicalX(s, width);
  return TRUE;
}

// The entries of dx go by byte and still match after the conversion, as FontText keeps the count.
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, UINT count,
                const int* dx) {
  if (count > 0 && !text) return FALSE;
  const WideString wide = FontText(dc, std::string_view(text ? text : "", count));
  return ExtTextOutW(dc, x, y, options, rect, wide.data(), count, dx);
}

BOOL TextOut(HDC dc, int x, int y, const char* text, int count) {
  // Refused before the cast, which would make a huge unsigned count of it.
  if (count < 0) return FALSE;
  return ExtTextOut(dc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

BOOL TextOutW(HDC dc, int x, int y, const char16_t* text, int count) {
  if (count < 0) return FALSE;
  return ExtTextOutW(dc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

}  // namespace qz

namespace qz {

// Calls proc for each installed family, or just for the named one, with metrics measured on a
// temporary DC; the DC passed in is not used. A result of 0 from proc stops the loop. The return
// value is proc's last result, or 1 if it was not called.
int EnumFontFamilies(HDC, const char* family, FONTENUMPROC proc, LPARAM data) {
  InitFonts();
  HDC dc = CreateCompatibleDC(nullptr);
  int result = 1;
  for (const QString& name : QFontDatabase::families()) {
    const std::string utf8 = name.toStdString();
    const AnsiString face = Utf8ToAnsi(utf8);
    // The name must survive the way to 8 bits and back, and leave room for its terminator.
    if (AnsiToUtf8(face) != utf8 || face.size() >= sizeof(LOGFONT::lfFaceName)) continue;  // no 8-bit name
    if (family && Lower(face) != Lower(family)) continue;
    // Zeroed, so the name copied in without its terminator still ends properly.
    LOGFONT log{};
    log.lfHeight = -12;
    log.lfCharSet = DEFAULT_CHARSET;
    std::memcpy(log.lfFaceName, face.data(), face.size());
    HFONT font = CreateFontIndirect(&log);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRIC metrics{};
    GetTextMetrics(dc, &metrics);
    // The old font goes back in first, as GDI does not allow deleting an object that is still
    // selected.
    SelectObject(dc, old);
    DeleteObject(font);
    log.lfPitchAndFamily = (metrics.tmPitchAndFamily & 1) ? VARIABLE_PITCH : FIXED_PITCH;
    const DWORD type = QFontDatabase::isSmoothlyScalable(name) ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE;
    // RealizeFont sets the TrueType bit for every font, so it is cleared again for one that does
    // not scale smoothly.
    if (!(type & TRUETYPE_FONTTYPE)) metrics.tmPitchAndFamily &= ~0x04;
    result = proc(&log, &metrics, type, data);
    if (result == 0) break;
  }
  DeleteDC(dc);
  return result;
}

}  // namespace qz
