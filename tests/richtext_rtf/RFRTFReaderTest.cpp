// The RTF reader as bytes in and recorded events out.
#include "richtext/tables/rtf/RFRTF.h"

#include "richtext/model/RFTextRoutines.h"
#include "richtext/model/RFUnicode.h"

#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz {
namespace {

using namespace std::string_literals;

// Every event of a read as one line: "T:<position>:<text>" for text runs (Unicode runs as UTF-8 with "U"),
// "M" for marker updates, "E" for the end of parsing, and the other events by name.
class Recorder {
 public:
  // The handlers capture this, so a Recorder has to stay where it was built and must not be copied
  // or moved. Leaving out the Unicode handler is how a test makes the reader fall back to
  // substitute characters.
  explicit Recorder(bool unicode = true) : reader(nullptr) {
    reader.OnNewText = [this](TObject*, const AnsiString& text, TRFRTFPosition pos) {
      events.push_back("T" + std::to_string(pos) + ":" + text);
      // The state is copied because the reader goes on changing it. The Unicode handler takes no
      // copy, so LastState() shows the last run that came through OnNewText.
      last.Assign(reader.State());
    };
    if (unicode)
      reader.OnNewUnicodeText = [this](TObject*, const WideString& text, TRFRTFPosition pos) {
        events.push_back("U" + std::to_string(pos) + ":" + RFWideStringToUtf8(text));
      };
    reader.OnEndParsing = [this](TObject*) { events.push_back("E"); };
    reader.OnBookmarkStart = [this](TObject*, const AnsiString& name) { events.push_back("B:" + name); };
    reader.OnNote = [this](TObject*, TRFRTFNoteEventType what, TRFRTFPosition) {
      events.push_back("N" + std::to_string(what));
    };
    reader.OnTable = [this](TObject*, TRFRTFTableEventKind kind, bool&) { events.push_back("tbl" + std::to_string(kind)); };
    reader.OnNewSeq = [this](TObject*, TRFRTFPosition, const AnsiString& name, TRFRTFSeqType type, bool reset,
                             Integer start) {
      events.push_back("SEQ:" + name + ":" + std::to_string(type) + ":" + std::to_string(reset) + ":" +
                       std::to_string(start));
    };
  }
  // The state as the last text run found it.
  TRFRTFReaderState& LastState() { return last; }
  // Events are appended, not started afresh, so a test that reads twice with one Recorder has to
  // clear them or look at the newest entries. Whatever was delivered before a failure stays
  // recorded.
  TRFRTFErrorCode Read(const std::string& rtf) {
    TStringStream st(rtf);
    return reader.ReadFromStream(&st);
  }
  // The text runs only.
  std::vector<std::string> Runs() const {
    std::vector<std::string> runs;
    // The first letter decides. Table events begin with a lower-case "t" and so do not pass for
    // text runs.
    for (const std::string& e : events)
      if (e[0] == 'T' || e[0] == 'U') runs.push_back(e);
    return runs;
  }
  TRFRTFReader reader;
  std::vector<std::string> events;
  TRFRTFReaderState last;
};

using Runs = std::vector<std::string>;

TEST(RFRTFReader, KeywordTable) {
  const auto& rows = RFRTFKeywords();
  ASSERT_EQ(rows.size(), 393u);
  int kinds[5] = {};
  // Kind is used as an index into five counters, so a sixth kind needs a larger array. The five
  // counts expected below add up to the 393 rows, and a new keyword therefore changes both checks.
  for (const TRFRTFsymbol& row : rows) ++kinds[row.Kind];
  EXPECT_EQ(std::vector<int>(kinds, kinds + 5), (std::vector<int>{11, 11, 60, 308, 3}));
  for (const char* known : {"b", "ulnone", "pnuld", "'", "\\", "levelnumbers", "richflowtbw"})
    EXPECT_GE(RFRTFFindKeyword(known), 0) << known;
  // A bookmark's end is not a keyword of the table. The reader skips its group as an unknown
  // destination, which is why BookmarksNotesFieldsAndTables expects no event for it.
  EXPECT_EQ(RFRTFFindKeyword("bkmkend"), -1);
  EXPECT_EQ(RFRTFFindKeyword("B"), -1);  // case-sensitive
}

// The digit after "T" is the position: 2 opens a paragraph, 1 follows \line and 0 goes on in the
// same line. Two \par in a row therefore give an empty "T2:" for the paragraph between them. In
// the \bin3 case the three bytes after the space, "{}\", are taken as plain text and normal
// reading resumes at "y". Text behind the brace that closes the document is ignored, surplus
// braces included.
TEST(RFRTFReader, ResultCodesAndRuns) {
  struct Case {
    std::string rtf;
    TRFRTFErrorCode code;
    Runs runs;
  } cases[] = {
      {"", rtf_err_OK, {}},
      {"{\\rtf1 abc", rtf_err_UnclosedGroup, {"T2:abc"}},
      {"}", rtf_err_UnbalancedClose, {}},
      {"{\\rtf1 \\'4g}", rtf_err_InvalidHex, {}},
      {"{\\rtf1 a\\", rtf_err_EndInControlWord, {"T2:a"}},  // text before the fault is delivered
      {"{\\rtf1 a\\par\\par b}", rtf_err_OK, {"T2:a", "T2:", "T2:b"}},
      {"{\\rtf1 a\\line b}", rtf_err_OK, {"T2:a", "T1:b"}},
      {"{\\rtf1 a{\\*\\unknown skipped {x}}b}", rtf_err_OK, {"T2:ab"}},
      {"{\\rtf1 a\\unknown b}", rtf_err_OK, {"T2:ab"}},
      {"{\\rtf1 \\'e4\\'41}", rtf_err_OK, {"T2:\xE4" "A"}},
      {"{\\rtf1 x\\bin3 {}\\y}", rtf_err_OK, {"T2:x{}\\y"}},
      {"{\\rtf1 ok}trailing }}}", rtf_err_OK, {"T2:ok"}},
      {"{\\rtf1 \\{\\}\\\\\\~}", rtf_err_OK, {"T2:{}\\\xA0"}},
  };
  for (const Case& c : cases) {
    // Each row gets its own Recorder because events pile up over several reads.
    Recorder r;
    EXPECT_EQ(r.Read(c.rtf), c.code) << c.rtf;
    EXPECT_EQ(r.Runs(), c.runs) << c.rtf;
  }
}

TEST(RFRTFReader, UnicodeAndSubstitutes) {
  struct Case {
    std::string rtf;
    bool unicodeHandler;
    Runs runs;
  } cases[] = {
      {"{\\rtf1\\uc1\\u1055?x}", true, {"U2:\xD0\x9F", "T0:x"}},
      {"{\\rtf1\\uc1\\u1055?x}", false, {"T2:?x"}},
      {"{\\rtf1\\u-3913?}", true, {"U2:\xEF\x82\xB7"}},  // 61623
      {"{\\rtf1\\uc2\\u1055\\'3f\\'3fy}", true, {"U2:\xD0\x9F", "T0:y"}},
      {"{\\rtf1\\u65279?}", true, {"U2:\xEF\xBB\xBF"}},
      {"{\\rtf1 a\\emdash b}", true, {"T2:a", "U0:\xE2\x80\x94", "T0:b"}},
      {"{\\rtf1 a\\emdash b}", false, {"T2:a\x97" "b"}},
      {"{\\rtf1{\\upr{a}{\\*\\ud{\\u1055?}}}}", true, {"U2:\xD0\x9F"}},
  };
  for (const Case& c : cases) {
    // Without the Unicode handler the substitute stays in the ordinary run, "?x", and \emdash
    // becomes the byte 97 inside the run. With the handler the dash is a run of its own and splits
    // the text around it into two.
    Recorder r(c.unicodeHandler);
    EXPECT_EQ(r.Read(c.rtf), rtf_err_OK) << c.rtf;
    EXPECT_EQ(r.Runs(), c.runs) << c.rtf;
  }
}

TEST(RFRTFReader, TabsAsSeparateRunsAndGroupsRestoreFormatting) {
  Recorder r;
  r.reader.TabAsSeparateText = true;
  std::vector<bool> bold;
  // This replaces the Recorder's own handler, so the text is stored without its position and
  // LastState() is not updated.
  r.reader.OnNewText = [&](TObject*, const AnsiString& text, TRFRTFPosition) {
    r.events.push_back(text);
    bold.push_back(r.reader.State().CharProps.Style.Contains(fsBold));
  };
  EXPECT_EQ(r.Read("{\\rtf1 a\\tab b{\\b c}d}"), rtf_err_OK);
  // the end of the outermost group comes before its last text is delivered
  EXPECT_EQ(r.events, (std::vector<std::string>{"a", "\t", "b", "c", "E", "d"}));
  // The fourth run, "c", is still bold because it is delivered before the closing brace brings
  // back the outer state. The "d" after it has that state again.
  EXPECT_EQ(bold, (std::vector<bool>{false, false, false, true, false}));
}

TEST(RFRTFReader, CharacterAndParagraphProperties) {
  Recorder r;
  std::vector<TRFRTFCharProperties> chars;
  std::vector<TRFRTFParaProperties> paras;
  // One entry is kept per run, in the order of the letters a to j in the document, so index 0 is
  // "a" and index 9 is "j". Both property sets are copied since the reader reuses its state.
  r.reader.OnNewText = [&](TObject*, const AnsiString&, TRFRTFPosition) {
    chars.emplace_back();
    chars.back().Assign(r.reader.State().CharProps);
    paras.emplace_back();
    paras.back().Assign(r.reader.State().ParaProps);
  };
  ASSERT_EQ(r.Read("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue510;}"
                   "\\fs23 a\\fs25 b\\fs c\\ul\\ulnone5 d\\b0 e\\highlight3 f\\highlight0 g\\cf1 h\\cf9 i"
                   "\\par\\pard\\tx720\\tqc\\tx1440\\brdrb\\brdrs\\brdrdb\\li100\\shading5000\\cbpat1\\cfpat2 j}"),
            rtf_err_OK);
  ASSERT_EQ(chars.size(), 10u);
  // Font sizes come in half points: 23 is 11.5 and 25 is 12.5, and both end as 12. Rounding halves
  // up would turn the second into 13.
  for (int i : {0, 1, 2}) EXPECT_EQ(chars[i].Size, 12) << i;  // halves to even, no parameter 24
  EXPECT_FALSE(chars[3].Style.Contains(fsUnderline));
  EXPECT_FALSE(chars[4].Style.Contains(fsBold));
  // The document's colour table has three entries, so index 3 cannot come from it: highlight
  // numbers use a fixed palette. TColor keeps red in the lowest byte, which makes this value cyan.
  EXPECT_EQ(chars[5].BackColor, static_cast<TColor>(0xFFFF00));
  EXPECT_EQ(chars[6].BackColor, clNone);
  EXPECT_EQ(chars[7].Color, static_cast<TColor>(0x0000FF));
  EXPECT_EQ(chars[8].Color, static_cast<TColor>(0x0000FF));  // index 9 out of range: unchanged
  // The bare semicolon at the start of the table counts as an entry of its own, the automatic
  // colour at index 0. Red is therefore index 1 and blue index 2.
  EXPECT_EQ(r.reader.ColorTable().size(), 3u);
  EXPECT_EQ(r.reader.ColorTable()[0], rtf_AutoColor);
  EXPECT_EQ(r.reader.ColorTable()[2], static_cast<TColor>(0xFE0000));  // blue 510 kept to a byte
  const TRFRTFParaProperties& p = paras[9];
  EXPECT_EQ(p.LeftIndentTw, 100);
  ASSERT_TRUE(p.Tabs());
  ASSERT_EQ(p.Tabs()->size(), 2u);
  EXPECT_EQ((*p.Tabs())[0].PositionTw, 720);
  // An alignment word applies to the next \tx, so \tqc centres the stop at 1440 and leaves the one
  // at 720 alone.
  EXPECT_EQ((*p.Tabs())[1].Align, 2);
  const TRFRTFBorderSide* bottom = p.Border()->ExistingSide(3);
  ASSERT_TRUE(bottom);
  EXPECT_EQ(bottom->Style, 1);  // the first style word counts
  // No width word appears in the input; 10 is what a side gets without one.
  EXPECT_EQ(bottom->WidthTw, 10);
  // Shading counts in hundredths of a percent, so 5000 mixes the red background and the blue
  // pattern colour evenly. Red 255 gives 127.5, kept as 127 (7F), and blue 254 gives 127 too. The
  // result goes into Color, and the percentage is then 0 so that it is not applied a second time.
  EXPECT_EQ(p.Color, static_cast<TColor>(0x7F007F));  // red and blue half and half
  EXPECT_EQ(p.ShadingPct, 0);
}

TEST(RFRTFReader, ShadingIsClampedAndRowWords) {
  // Amounts beyond 0 to 10000 are held to the nearer end: 20000 yields the pattern colour, the
  // second argument, and -5 the background.
  EXPECT_EQ(RFRTFMixShading(0xFFFFFF, 0, 20000), static_cast<TColor>(0));
  EXPECT_EQ(RFRTFMixShading(0xFFFFFF, 0, -5), static_cast<TColor>(0xFFFFFF));
  Recorder r;
  ASSERT_EQ(r.Read("{\\rtf1\\trowd\\trrh-300\\clftsWidth2\\clwWidth2500\\cellx100\\clwWidth2500\\clftsWidth2"
                   "\\cellx200\\clftsWidth1\\cellx300 x}"),
            rtf_err_OK);
  TRFRTFRowProperties* row = r.LastState().RowProps.get();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->RowHeightTw, 300);
  // Three \cellx words leave four entries, so the size of Cells is not the number of cells
  // defined. The assertion also guards the indexing below.
  ASSERT_EQ(row->Cells.size(), 4u);
  // A percentage width is stored as a negative number, which tells it apart from a width in twips.
  // The first two cells give unit and width in opposite order and must agree, so the sign can be
  // settled only once both are known.
  EXPECT_EQ(row->Cells[0]->PreferredWidth, -2500);
  EXPECT_EQ(row->Cells[1]->PreferredWidth, -2500);
  EXPECT_EQ(row->Cells[2]->PreferredWidth, 0);
}

TEST(RFRTFReader, FontAndStyleTables) {
  Recorder r;
  ASSERT_EQ(r.Read("{\\rtf1\\deff1{\\fonttbl{\\f0\\fswiss\\fcharset161 Arial Greek;}{\\f1\\fcharset204 Arial Cyr;}"
                   "{\\f2\\fcharset300 Mac;}{\\f3\\fcharset238 CE;}}"
                   "{\\stylesheet{\\s0 Normal;}{\\*\\cs5\\additive\\sbasedon0 Strong;}}\\f7 x}"),
            rtf_err_OK);
  const TRFRTFFontList& fonts = r.reader.FontTable();
  ASSERT_EQ(fonts.size(), 4u);
  // The script suffix is cut from the name, since the charset already carries it, and the closing
  // semicolon goes as well.
  EXPECT_EQ(fonts[0].FontName, "Arial");
  EXPECT_EQ(fonts[0].FontFamily, 2);
  EXPECT_EQ(fonts[1].FontName, "Arial");
  // 300 does not fit into a byte. It becomes 77, the Mac charset, and is not truncated to 44.
  EXPECT_EQ(fonts[2].FontCharset, 77);
  EXPECT_EQ(fonts[3].FontName, "CE");  // not longer than the suffix
  EXPECT_EQ(r.LastState().CharProps.FontIndex, 1);  // font 7 unknown: the default font
  const TRFRTFStyleSheet& styles = r.reader.StyleSheet();
  ASSERT_EQ(styles.size(), 2u);
  EXPECT_EQ(styles[0]->StyleName, "Normal");
  EXPECT_EQ(styles[1]->StyleNo, 5);
  EXPECT_EQ(styles[1]->StyleKind, 0);
  EXPECT_TRUE(styles[1]->IsAdditive);
  // The number in \sbasedon is resolved to the style object itself, so the check compares
  // addresses. Position and number differ here: style 5 sits at index 1.
  EXPECT_EQ(styles[1]->BasedOn, styles[0].get());
}

TEST(RFRTFReader, ListTables) {
  Recorder r;
  ASSERT_EQ(r.Read("{\\rtf1{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23\\leveljc1\\levelstartat3"
                   "{\\leveltext\\'02\\'00.xyz;}{\\levelnumbers\\'01;}\\fs20\\li720}{\\listlevel{\\leveltext\\'05ab;}}"
                   "\\listid99{\\listname Bullets;}}}"
                   "{\\*\\listoverridetable{\\listoverride\\listid99\\listoverridecount1{\\lfolevel\\listoverridestartat"
                   "\\levelstartat4}\\ls7}}\\ls7\\ilvl-2 x}"),
            rtf_err_OK);
  ASSERT_EQ(r.reader.ListTable().size(), 1u);
  const TRFRTFList97& list = *r.reader.ListTable()[0];
  EXPECT_EQ(list.ListID, 99);
  // List names keep their closing semicolon, unlike font and style names.
  EXPECT_EQ(list.ListName, "Bullets;");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->NumberingKind, 6);
  EXPECT_EQ(list[0]->MarkerAlign, 2);
  EXPECT_EQ(list[0]->StartValue, 3);
  // The first byte is the length. With 2 the level keeps that byte, the placeholder 00 and the
  // dot, and drops "xyz;". The expected value needs the s suffix because a plain literal would end
  // at the zero byte.
  EXPECT_EQ(list[0]->LevelTextA, "\x02" "\x00."s);
  EXPECT_EQ(list[0]->LevelNumberPos, "\x01" ";");
  EXPECT_EQ(list[0]->MarkerFontSize, 10);
  EXPECT_EQ(list[0]->LevelLeftTw, 720);
  EXPECT_EQ(list[1]->LevelTextA, "\x05" "ab;");  // a length past the text keeps what there is
  ASSERT_EQ(r.reader.ListOverrideTable().size(), 1u);
  const TRFRTFListOverride97& o = *r.reader.ListOverrideTable()[0];
  // ListIndex is the position of list 99 in the list table, not its ID. In the same way \ls7 in
  // the text becomes position 0 in the override table, and \ilvl-2 is raised to level 0.
  EXPECT_EQ(o.ListIndex, 0);
  EXPECT_EQ(o.OverrideNo, 7);
  ASSERT_EQ(o.size(), 1u);
  EXPECT_TRUE(o[0].UseStart);
  EXPECT_EQ(o[0].OverrideStart, 4);
  EXPECT_EQ(r.LastState().ParaProps.ListOverrideIndex, 0);
  EXPECT_EQ(r.LastState().ParaProps.ListLevel, 0);
}

TEST(RFRTFReader, BookmarksNotesFieldsAndTables) {
  Recorder r;
  ASSERT_EQ(r.Read("{\\rtf1 a{\\*\\bkmkstart top}{\\*\\bkmkend top}b{\\super\\chftn}{\\footnote\\ftnalt{\\super\\chftn} c}"
                   "{\\field{\\*\\fldinst SEQ Figure \\\\* ROMAN \\\\r 5}{\\fldrslt skipped}}"
                   "{\\field{\\*\\fldinst SYMBOL 183 \\\\f \"Symbol\"}{\\fldrslt r}}"
                   "\\par\\intbl x\\cell\\row\\pard y}"),
            rtf_err_OK);
  // N0 is a note reference character, once in the text and once inside the note; N1 and N3 enclose
  // the note, and N2 comes from \ftnalt. The SEQ event replaces the field's result, while SYMBOL
  // lets its result "r" through. The table opens with tbl0 before its first text and closes with
  // tbl1 once \pard has left it.
  EXPECT_EQ(r.events, (std::vector<std::string>{"T2:a", "B:top", "T0:b", "N0", "N1", "N2", "N0", "T0: c", "N3",
                                                "SEQ:Figure:4:1:5", "T0:r", "tbl0", "T2:x", "tbl4", "tbl3", "tbl1",
                                                "E", "T2:y"}));
}

TEST(RFRTFReader, NestingCapAndClear) {
  Recorder r;
  EXPECT_EQ(r.Read(std::string(RFRTFMaxGroupDepth + 1, '{')), rtf_err_StateNotCreated);
  // a read that failed inside a hexadecimal escape in a skipped destination leaves nothing behind
  EXPECT_EQ(r.Read("{\\rtf1{\\*\\x \\'4"), rtf_err_UnclosedGroup);
  // Events of the failed reads would otherwise mix with those of the next one.
  r.events.clear();
  EXPECT_EQ(r.Read("plain"), rtf_err_OK);
  EXPECT_EQ(r.Runs(), (Runs{"T2:plain"}));
  // A nesting level beyond the cap is lowered to it, and the read still succeeds.
  EXPECT_EQ(r.Read("{\\rtf1\\itap1000\\intbl x}"), rtf_err_OK);
  EXPECT_EQ(r.LastState().ParaProps.NestingLevel, RFRTFMaxTableLevel);
}

TEST(RFRTFReader, ProgressOnlyAboveTheThreshold) {
  for (std::size_t size : {20480u, 20481u}) {
    Recorder r;
    std::vector<int> stages;
    r.reader.OnProgress = [&](TObject*, TRFRTFProgressStage stage, Byte) { stages.push_back(stage); };
    // The 8 stands for the seven characters of the opening "{\rtf1 " and the closing brace, so the
    // document has exactly the wanted size.
    const std::string rtf = "{\\rtf1 " + std::string(size - 8, 'x') + "}";
    ASSERT_EQ(rtf.size(), size);
    EXPECT_EQ(r.Read(rtf), rtf_err_OK);
    // 20480 bytes are five full blocks and still report nothing. One byte more makes a sixth
    // block, hence one start, six steps and one end.
    if (size == 20480) EXPECT_TRUE(stages.empty());
    else EXPECT_EQ(stages, (std::vector<int>{0, 1, 1, 1, 1, 1, 1, 2}));  // six blocks of 4096 bytes
  }
}

TEST(RFRTFReader, PicturesReachTheHandler) {
  Recorder r;
  std::vector<std::string> pictures, kinds;
  r.reader.OnNewPicture = [&](TObject*, TRFRTFPicture* picture, TGraphic* graphic, TRFRTFPosition,
                              const AnsiString&, bool& inserted) {
    kinds.push_back(graphic ? graphic->ClassName() : "");
    pictures.push_back(std::to_string(picture ? picture->PicType : -1) + ":" +
                       (graphic ? std::to_string(graphic->Width()) + "x" + std::to_string(graphic->Height()) : "none") +
                       ":" + std::to_string(picture ? picture->SuggestedWidth : 0));
    // With false the handler leaves the graphic to the reader. Handlers that answer true take it
    // over and have to free it.
    inserted = false;
  };
  // a 2x1 24-bit bitmap without its file header
  const std::string dib = "28000000020000000100000001001800000000000800000000000000000000000000000000000000"
                          "0000FFFFFFFF0000";
  // a 4x4 white Windows metafile as the engine's RTF writer writes it
  const std::string wmf = "0100090000035000000000003A0000000000050000000B0200000000050000000C02040004003A000000430F"
                          "2000CC00000004000400000000000400040000000000280000000400000004000000010018000000000030000000"
                          "C40E0000C40E00000000000000000000" + std::string(96, 'F') + "030000000000";
  r.reader.PixelsPerInch = 96;
  std::string huge = dib;
  // Two hexadecimal digits make a byte, so offset 8 is byte 4 of the bitmap header, where the
  // width stands with its low byte first.
  huge.replace(8, 8, "A0860100");  // the width 100000
  ASSERT_EQ(r.Read("{\\rtf1{\\pict\\dibitmap0\\picw2\\pich1\\picwgoal30\\pichgoal15 " + dib +
                   "}{\\pict\\wmetafile1\\picw4\\pich4 " + wmf + "}{\\pict\\wmetafile8\\picw2540\\pich1270 " + wmf +
                   "}{\\pict\\wbitmap0 00}{\\pict\\wbitmap0\\picw2\\pich1\\wbmbitspixel24\\wbmwidthbytes6 0000FFFFFFFF}"
                   "{\\pict\\dibitmap0 " + huge + "}}"),
            rtf_err_OK);
  ASSERT_EQ(pictures.size(), 4u);  // a device bitmap without a size and one past the cap are left out
  // A picture that cannot be built is counted and skipped; the read itself still returns OK.
  EXPECT_EQ(r.reader.DamagedPictures(), 2);
  // The entries read type, size and suggested width. The goal of 30 twips at 96 pixels per inch
  // gives 30 * 96 / 1440 = 2.
  EXPECT_EQ(pictures[0], "6:2x1:2");
  EXPECT_EQ(pictures[1], "5:4x4:0");
  EXPECT_EQ(kinds[1], "TBitmap");  // the metafile only wraps a bitmap
  r.reader.ExtractMetafileBitmaps = false;
  ASSERT_EQ(r.Read("{\\rtf1{\\pict\\wmetafile1\\picw4\\pich4 " + wmf + "}}"), rtf_err_OK);
  EXPECT_EQ(kinds.back(), "TMetafile");
  // The size in the middle is cut out of this check. In mapping mode 8 the extent counts in
  // hundredths of a millimetre, so 2540 is 25.4 mm, or 96 pixels. This entry and the next still
  // come from the first read.
  EXPECT_EQ(pictures[2].substr(0, 2) + pictures[2].substr(pictures[2].rfind(':')), "5::96");  // 1 inch wide
  EXPECT_EQ(pictures[3], "7:2x1:0");
  EXPECT_EQ(r.Read("{\\rtf1{\\pict\\wmetafile8 0102}}"), rtf_err_OK);  // left out, counted
  // The count starts again with each read: it was 2 after the first one.
  EXPECT_EQ(r.reader.DamagedPictures(), 1);
  EXPECT_EQ(r.Read("{\\rtf1{\\pict{\\pict 00}}}"), rtf_err_BadPicture);
}

TEST(RFRTFReader, IncludePictureLoadsOnlyLocalFiles) {
  const AnsiString folder = AnsiString(::testing::TempDir()) + "rfrtf/";
  ForceDirectories(folder);
  TBitmap bitmap;
  bitmap.SetSize(3, 2);
  bitmap.SaveToFile(folder + "pic.bmp");
  Recorder r;
  r.reader.BasePath = folder;
  std::vector<std::string> asked, delivered;
  // The handler is asked before anything is loaded and gets the name already joined to BasePath.
  // As it supplies no graphic, the reader loads the local file itself, while the web address
  // brings no picture and the field's result text is kept.
  r.reader.OnImportPicture = [&](TObject*, const AnsiString& location, TGraphic*&, bool&) { asked.push_back(location); };
  r.reader.OnNewPicture = [&](TObject*, TRFRTFPicture* picture, TGraphic* graphic, TRFRTFPosition,
                              const AnsiString& name, bool& inserted) {
    // A picture from a file arrives without a TRFRTFPicture, which is how the two sources are told
    // apart here.
    delivered.push_back((picture ? "pict:" : "file:") + name + ":" + (graphic ? std::to_string(graphic->Width()) : "-"));
    TOwned<TGraphic> taken(graphic);
    inserted = true;
  };
  std::vector<int> imported;  // every picture made passes the graphic-imported hook
  const TRFGraphicImportedHook saved = RFGraphicImportedHook;
  RFGraphicImportedHook = [&imported](TGraphic* graphic) { imported.push_back(graphic->Width()); };
  ASSERT_EQ(r.Read("{\\rtf1{\\field{\\*\\fldinst INCLUDEPICTURE \\\\d \"pic.bmp\"}{\\fldrslt{\\pict\\pngblip 00}}}"
                   "{\\field{\\*\\fldinst INCLUDEPICTURE \"http://example.com/x.bmp\"}{\\fldrslt r}}"
                   "{\\pict\\wbitmap0\\picw2\\pich1\\wbmbitspixel24\\wbmwidthbytes6 0000FFFFFFFF}}"),
            rtf_err_OK);
  RFGraphicImportedHook = saved;
  EXPECT_EQ(asked, (std::vector<std::string>{folder + "pic.bmp", "http://example.com/x.bmp"}));
  EXPECT_EQ(delivered, (std::vector<std::string>{"file:" + folder + "pic.bmp:3", "pict::2"}));  // the result's picture dropped
  // The widths show which graphics were made: 3 for the loaded file and 2 for the device bitmap.
  // The picture in the first field's result was not turned into one.
  EXPECT_EQ(imported, (std::vector<int>{3, 2}));
  EXPECT_EQ(r.Runs(), (Runs{"T0:r"}));
}

// A picture field inside a hyperlink's result is delivered while the live instruction is the hyperlink's,
// whether it loaded at once or waited for the end of its field.
TEST(RFRTFReader, APictureFieldInAHyperlinkSeesTheHyperlinksInstruction) {
  Recorder r;
  r.reader.OnImportPicture = [](TObject*, const AnsiString& location, TGraphic*& graphic, bool& invalid) {
    auto* bitmap = new TBitmap;
    bitmap->SetSize(2, 2);
    graphic = bitmap;
    // BasePath is not set, so the location arrives just as the field wrote it.
    invalid = location == "bad.bmp";
  };
  std::vector<std::string> seen;
  r.reader.OnNewPicture = [&](TObject*, TRFRTFPicture*, TGraphic* graphic, TRFRTFPosition, const AnsiString& name,
                              bool& inserted) {
    seen.push_back(name + "|" + Trim(r.reader.State().FieldInstruction));
    TOwned<TGraphic> taken(graphic);
    inserted = true;
  };
  ASSERT_EQ(r.Read("{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"http://a\"}{\\fldrslt{\\field{\\*\\fldinst INCLUDEPICTURE "
                   "\"ok.bmp\"}{\\fldrslt }}{\\field{\\*\\fldinst INCLUDEPICTURE \"bad.bmp\"}{\\fldrslt }}}}"
                   "{\\field{\\*\\fldinst INCLUDEPICTURE \"ok.bmp\"}{\\fldrslt }}}"),
            rtf_err_OK);
  // The picture marked invalid is the one that waits, and it comes without a name. The last field
  // stands in no other field, so its instruction part is empty.
  EXPECT_EQ(seen, (std::vector<std::string>{"ok.bmp|HYPERLINK \"http://a\"", "|HYPERLINK \"http://a\"", "ok.bmp|"}));
}

}  // namespace
}  // namespace qz
