/*
 * Checks text styles as they are written to CSS, RTF and INI, compared, searched and merged
 * between collections. One helper fills a style with unusual values so that a property lost on the
 * way shows up, and another turns the CSS stream into a string. Searches and merges work with
 * indexes into a collection, and a merge reports through a map where each source style ended up.
 * The switch for comparing style names is global and is set back after use.
 */
#include "richtext/model/RFTextStyles.h"

#include "richtext/model/RFTextRoutines.h"

#include "platform/classes/IniFiles.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

// A style with every property set away from its default.
void SetEveryProperty(TCustomRFFontInfo& s) {
  s.Charset = 204;
  s.FontName = "Courier New";
  s.Size = 12;
  s.Style = {fsBold, fsItalic, fsUnderline, fsStrikeOut};
  s.Color = 0x0000FF;
  s.BackColor = 0x00FF00;
  s.HoverBackColor = 0x111111;
  s.HoverColor = 0x222222;
  s.HoverEffects = {rfheUnderline};
  s.StyleEx = {rffsOverline, rffsAllCaps};
  s.Jump = true;
  s.JumpCursor = 5;
  s.CharScale = 120;
  s.CharSpacing = 2;
  s.BiDiMode = rfbdRightToLeft;
  s.SubSuperScriptType = rfsssSuperScript;
  s.Protection = {rfprModifyProtect, rfprStickToBottom};
  s.Options = {rfteoHTMLCode};
  s.UnderlineType = rfutThickDotted;
  s.UnderlineColor = 0xFF0000;
  s.HoverUnderlineColor = 0x333333;
  s.StyleName = "Every";
  s.BaseStyleNo = 3;
  s.Standard = false;
}

// Without a base the full description is written; with one, only what differs from it.
AnsiString Css(TCustomRFFontInfo& s, TCustomRFFontInfo* base, bool multiline = true) {
  TStringStream st;
  s.SaveCSSToStream(&st, base, multiline, false);
  return st.DataString();
}

TEST(RFTextStyles, CssOfDefaultAndFullStyle) {
  TCustomRFFontInfo d(nullptr);
  // The multi-line form leaves out a transparent background, while the single-line form below
  // writes it.
  EXPECT_EQ(Css(d, nullptr),
            " font-size: 10pt;\r\n font-family: 'Arial', 'Helvetica', sans-serif;\r\n font-style: normal;\r\n"
            " font-weight: normal;\r\n color: #000000;\r\n text-decoration: none;\r\n");
  EXPECT_EQ(Css(d, nullptr, false),
            " font-size: 10pt; font-family: 'Arial', 'Helvetica', sans-serif; font-style: normal;"
            " font-weight: normal; color: #000000; background-color: transparent; text-decoration: none;");
  TCustomRFFontInfo f(nullptr);
  SetEveryProperty(f);
  // The size of 12 is written as 8pt, because a superscript is reduced to two thirds. The
  // underline is a dotted bottom border, which can carry its own colour and thickness, so
  // text-decoration does not name it.
  EXPECT_EQ(Css(f, nullptr, false),
            " font-size: 8pt; direction: rtl; font-family: 'Courier New', 'Courier', monospace; font-style: italic;"
            " font-weight: bold; color: #ff0000; letter-spacing: 2px; text-transform: uppercase;"
            " background-color: #00ff00; vertical-align: super; text-decoration: line-through overline;"
            " border-bottom: dotted 2px #0000ff;");
  // against a base only the differences, and none against itself but the hyperlink's decoration
  EXPECT_EQ(Css(d, &f, false),
            " font-size: 10pt; direction: inherit; font-family: 'Arial', 'Helvetica', sans-serif; font-style: normal;"
            " font-weight: normal; color: #000000; letter-spacing: 0px; text-transform: none;"
            " background-color: transparent; vertical-align: ; text-decoration: none;");
  EXPECT_EQ(Css(f, &f, false), "");
  TCustomRFFontInfo sym(nullptr);
  // The lower-case name is still recognised as the Symbol font and Unicode faces are put before
  // the usual list.
  sym.FontName = "symbol";
  EXPECT_NE(Css(sym, &d, false).find("'Arial Unicode MS', 'Lucida Sans Unicode', 'Arial', 'Helvetica', sans-serif"),
            AnsiString::npos);
}

TEST(RFTextStyles, RtfCharacterProperties) {
  TCustomRFFontInfo f(nullptr);
  SetEveryProperty(f);
  TRFColorList colors;
  for (TColor c : {0x0000FF, 0x00FF00, 0xFF0000}) colors.Add(c);
  TRFIntegerList fonts;
  // Style 0 uses entry 0 of this list, which holds font number 3, hence \f3.
  fonts.Add(3);
  TStringStream st;
  // The last argument is the number of twips in a pixel, so a spacing of 2 becomes \expndtw30.
  // Sizes are in half points: 12 gives \fs24, unreduced here, as \super leaves that to the reader.
  f.SaveRTFToStream(&st, 0, &colors, &fonts, 15);
  EXPECT_EQ(st.DataString(),
            "\\f3\\b\\i\\ulthd\\ulc2\\strike\\super\\charscalex120\\expndtw30\\caps\\rtlch\\lang1049\\fs24"
            "\\chcbpat1\\cf0");
  struct Shift {
    Integer vshift;
    const char* rtf;
  };
  for (const Shift& s : {Shift{-30, "\\f3\\dn6\\fs20"}, Shift{25, "\\f3\\up5\\fs20"}}) {
    TCustomRFFontInfo v(nullptr);
    v.VShift = s.vshift;
    TStringStream out;
    v.SaveRTFToStream(&out, 0, &colors, &fonts, 15);
    EXPECT_EQ(out.DataString(), s.rtf);
  }
}

TEST(RFTextStyles, ComparisonsAndSimilarity) {
  TFontInfo a(nullptr), b(nullptr);
  b.HoverColor = clRed;
  // Hover colours do not count while neither style is a hyperlink; once both are, as below, the
  // same difference matters.
  EXPECT_TRUE(a.IsSimpleEqual(&b, false, false));
  a.Jump = b.Jump = true;
  EXPECT_FALSE(a.IsSimpleEqual(&b, false, false));
  // The set names properties to leave out of the comparison.
  EXPECT_TRUE(a.IsEqual(&b, {rffiHoverColor}));
  b.HoverColor = clNone;
  b.NextStyleNo = 4;
  EXPECT_FALSE(a.IsSimpleEqual(&b, false, false));
  EXPECT_TRUE(a.IsSimpleEqual(&b, true, false));
  // Font names are equal regardless of case.
  b.FontName = "ARIAL";
  EXPECT_TRUE(a.IsEqual(&b, {rffiNextStyleNo}));
  // Style names count only while this global switch is on. It has to be cleared again, or
  // comparisons in later tests would change.
  CompareStyleNames = true;
  b.StyleName = "Other";
  EXPECT_FALSE(a.IsEqual(&b, {rffiNextStyleNo}));
  CompareStyleNames = false;
  TFontInfo c(nullptr), d(nullptr);
  // sizes 12300, colours 3000 + 80000, reading order 1000, script 50000, name 10000, style bits 300000,
  // both plain 50000, options 100000, charset 50000
  EXPECT_EQ(c.SimilarityValue(&d), 656300);
  d.Protection = {rfprModifyProtect};
  // One differing protection flag costs 100000: 656300 - 100000 = 556300.
  EXPECT_EQ(c.SimilarityValue(&d), 556300);
}

TEST(RFTextStyles, IniRoundTripKeepsEveryFlag) {
  // The file exists in memory only, so the path need not be valid.
  TMemIniFile ini("/nonexistent/rf.ini");
  TFontInfo f(nullptr);
  SetEveryProperty(f);
  f.NextStyleNo = 2;
  f.Unicode = true;
  f.SaveToINI(&ini, "S", "%s");
  // Flags are stored as a sum of bits: 4100 is 4096 + 4, one bit for each of the two protection
  // options set.
  EXPECT_EQ(ini.ReadString("S", "Protection", ""), "4100");
  EXPECT_EQ(ini.ReadString("S", "Jump", ""), "Yes");
  TFontInfo g(nullptr);
  // The defaults 101 and false differ from the stored cursor 5 and true, so a value that was not
  // read back would show.
  g.LoadFromINI(&ini, "S", "%s", 101, false);
  TFontInfo expected(nullptr);
  expected.Assign(&f);
  EXPECT_TRUE(g.IsEqual(&expected, {}));
  // Checked apart, since the comparison passes over style names while the global switch is off.
  EXPECT_EQ(g.StyleName, "Every");
  EXPECT_FALSE(g.Standard);
  // no "Jump" key: the caller's defaults; malformed numbers: the defaults; the legacy switch
  ini.WriteString("T", "Size", "x");
  ini.WriteString("T", "SingleSymbols", "yes");
  ini.WriteString("T", "UnderlineType", "99");
  TFontInfo h(nullptr);
  h.LoadFromINI(&ini, "T", "%s", 7, true);
  EXPECT_TRUE(h.Jump);
  EXPECT_EQ(h.JumpCursor, 7);
  EXPECT_EQ(h.Size, 10);
  // 99 is a valid number but no underline type, so it falls back to the normal one.
  EXPECT_EQ(h.UnderlineType, rfutNormal);
  // The old single switch is read as two of the present protection options.
  EXPECT_EQ(h.Protection, (TRFProtectOptions{rfprStyleProtect, rfprDoNotAutoSwitch}));
  EXPECT_EQ(h.StyleName, "Font Style");
}

TEST(RFTextStyles, CollectionPlaceholderAndSearches) {
  TFontInfos infos(TFontInfo::StaticClass(), nullptr);
  // An index outside the collection yields a placeholder instead of null. White on red makes it
  // stand out, and it is one shared object for different bad indexes.
  TFontInfo* empty = infos.GetItem(0);
  EXPECT_EQ(empty->Color, clWhite);
  EXPECT_EQ(empty->BackColor, clRed);
  EXPECT_EQ(empty->FontName, "Arial");
  EXPECT_EQ(infos.GetItem(-1), infos.GetItem(5));
  TFontInfo* s0 = infos.Add();
  TFontInfo* s1 = infos.Add();
  s1->Style = {fsBold};
  TFontInfo* s2 = infos.Add();
  s2->Style = {fsBold};
  s2->Charset = 204;
  TFontInfo probe(nullptr);
  // Only properties named in the mask are taken from the probe; the others come from the base
  // style. The size of 30 must therefore not disturb the searches for bold.
  probe.Style = {fsBold};
  probe.Size = 30;
  EXPECT_EQ(infos.FindMatchingStyle(0, &probe, {rffiBold}), 1);
  // Starting from style 2, charset 204 has to be kept, so the bold style 1 does not match and the
  // style itself is returned.
  EXPECT_EQ(infos.FindMatchingStyle(2, &probe, {rffiBold}), 2);
  EXPECT_EQ(infos.FindMatchingStyle(2, &probe, {}), 2);
  // Style 0 with a size of 30 does not exist, and the search reports -1 rather than adding it.
  EXPECT_EQ(infos.FindMatchingStyle(0, &probe, {rffiSize}), -1);
  EXPECT_EQ(infos.FindSameStyleInCharset(1, 204), 2);
  // Style 2 has the charset but is bold, so style 0 has no counterpart there.
  EXPECT_EQ(infos.FindSameStyleInCharset(0, 204), -1);
  EXPECT_EQ(infos.FindSameStyleInCharset(0, 1), 0);
  (void)s0;
}

TEST(RFTextStyles, MergeModes) {
  // Builds a collection with one style for each set given, in that order, so a list position is
  // also the style's index.
  auto make = [](std::initializer_list<TFontStyles> styles) {
    auto* infos = new TFontInfos(TFontInfo::StaticClass(), nullptr);
    for (TFontStyles s : styles) infos->Add()->Style = s;
    return std::unique_ptr<TFontInfos>(infos);
  };
  TRFIntegerList map;
  auto dest = make({{}, {fsBold}});
  auto src = make({{fsBold}, {fsItalic}, {}});
  // These links are indexes within the source and must be translated when the italic style moves
  // to the other collection.
  src->Items(1)->BaseStyleNo = 0;
  static_cast<TFontInfo*>(src->Items(1))->NextStyleNo = 2;
  // Mode 0 reuses equal styles and appends the rest. Bold is found at 1 and plain at 0, while
  // italic is new and lands at 2.
  dest->MergeWith(src.get(), 0, nullptr, nullptr, &map);
  ASSERT_EQ(map.Count(), 3);
  EXPECT_EQ(map[0], 1);
  EXPECT_EQ(map[1], 2);
  EXPECT_EQ(map[2], 0);
  ASSERT_EQ(dest->Count(), 3);
  EXPECT_FALSE(dest->Items(2)->Standard);
  // Source style 0 is now 1 and source style 2 is now 0, so the links of the moved style go
  // through the map.
  EXPECT_EQ(dest->Items(2)->BaseStyleNo, 1);
  EXPECT_EQ(static_cast<TFontInfo*>(dest->Items(2))->NextStyleNo, 0);
  // merging a collection into an equal one adds nothing
  auto same = make({{}, {fsBold}});
  auto same2 = make({{}, {fsBold}});
  same->MergeWith(same2.get(), 0, nullptr, nullptr, &map);
  EXPECT_EQ(same->Count(), 2);
  EXPECT_EQ(map[1], 1);
  // mode 1: the closest style, the lower index on a tie; -1 into an empty collection
  auto twins = make({{fsItalic}, {fsItalic}, {fsBold}});
  auto probe = make({{fsItalic, fsUnderline}});
  twins->MergeWith(probe.get(), 1, nullptr, nullptr, &map);
  EXPECT_EQ(map[0], 0);
  auto jumps = make({{fsItalic}, {}});
  static_cast<TFontInfo*>(jumps->Items(1))->Jump = true;
  // Both are hyperlinks now, which outweighs the shared italics: the plain link at 1 is closer
  // than the italic text at 0.
  static_cast<TFontInfo*>(probe->Items(0))->Jump = true;
  jumps->MergeWith(probe.get(), 1, nullptr, nullptr, &map);
  EXPECT_EQ(map[0], 1);
  auto none = make({});
  none->MergeWith(probe.get(), 1, nullptr, nullptr, &map);
  EXPECT_EQ(map[0], -1);
  // mode 2 appends all; an empty source changes nothing
  dest->MergeWith(src.get(), 2, nullptr, nullptr, &map);
  // Three styles plus three appended make six, so the last source style lands at 5.
  EXPECT_EQ(dest->Count(), 6);
  EXPECT_EQ(map[2], 5);
  dest->MergeWith(none.get(), 0, nullptr, nullptr, &map);
  // The map is emptied even when there is nothing to merge, so no entries from the merge before
  // remain.
  EXPECT_EQ(map.Count(), 0);
  EXPECT_EQ(dest->Count(), 6);
}

}  // namespace
}  // namespace qz
