/*
 * Checks how a page set-up object turns its values into RFF lines and RTF words, and how it reads
 * RFF lines back. The helpers write an object into a memory stream and return the bytes, so the
 * tables can compare whole texts. RFF holds just the values that differ from their defaults, in
 * the current unit, while RTF gets the page words in twips even for a fresh object. The other
 * tests cover unit conversion, refused input and copying.
 */
#include "richtext/view/format/RFDocParameters.h"

#include "platform/classes/Streams.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "richtext/model/RFTextRoutines.h"

#include <gtest/gtest.h>

#include <functional>

namespace qz {
namespace {

// There are 1440 twips to the inch: the default width 8.2677165354 gives 11905.5, written as
// 11906, and margl1800 is a margin of 1.25 inches.
const char* const kDefaultRTF = "\\paperw11906\\paperh16838\\margl1800\\margr1800\\margt1440\\margb1440"
                                "\\viewscale100\\viewzk0\r\n";

std::string RFF(const TRFDocParameters& p) {
  TMemoryStream ms;
  p.SaveToRFF(&ms);
  return std::string(static_cast<const char*>(ms.Memory()), ms.Size());
}

std::string RTF(const TRFDocParameters& p) {
  TMemoryStream ms;
  p.SaveToRTF(&ms);
  return std::string(static_cast<const char*>(ms.Memory()), ms.Size());
}

// Counts line ends, so a last line without one would not count. The step of 2 moves past the pair
// just found.
int Lines(const std::string& s) {
  int n = 0;
  for (std::size_t p = 0; (p = s.find("\r\n", p)) != std::string::npos; p += 2) ++n;
  return n;
}

TEST(RFDocParameters, FreshObjectIsDefaultAndWritesTheDefaultWords) {
  TRFDocParameters p;
  EXPECT_TRUE(p.AreAllDefault());
  EXPECT_EQ(p.GetRFFLineCount(), 0);
  EXPECT_EQ(RFF(p), "");
  EXPECT_EQ(RTF(p), kDefaultRTF);
}

TEST(RFDocParameters, WritesRFFLinesAndRTFWordsByteForByte) {
  struct Case {
    const char* name;
    std::function<void(TRFDocParameters&)> set;
    const char* rff;
    const char* rtf;
  };
  const Case cases[] = {
      {"exact default width", [](auto& p) { p.PageWidth = 8.2677165354L; }, "", kDefaultRTF},
      {"width off in the 15th digit", [](auto& p) { p.PageWidth = 8.26771653540001L; },
       "PageWidth=8.26771653540001\r\n", kDefaultRTF},
      {"height before width",
       [](auto& p) {
         // 8.5 * 1440 = 12240 and 11 * 1440 = 15840. The height is assigned last here but comes
         // first in the RFF, so the writer sets the order.
         p.PageWidth = 8.5;
         p.PageHeight = 11;
       },
       "PageHeight=11\r\nPageWidth=8.5\r\n",
       "\\paperw12240\\paperh15840\\margl1800\\margr1800\\margt1440\\margb1440\\viewscale100\\viewzk0\r\n"},
      {"footer only",
       [](auto& p) { p.FooterY = 0.75; },
       "FooterY=0.75\r\n",
       "\\paperw11906\\paperh16838\\margl1800\\margr1800\\margt1440\\margb1440\\footery1080\\viewscale100"
       "\\viewzk0\r\n"},
      {"centimetres, no conversion on the unit change",
       [](auto& p) {
         // The untouched values keep their numbers and now count as centimetres: the right margin
         // 1.25 / 2.54 * 1440 = 708.7 becomes 709.
         p.Units = rfuCentimeters;
         p.LeftMargin = 2.54L;
       },
       "Units=1\r\nLeftMargin=2.54\r\n",
       "\\paperw4687\\paperh6629\\margl1440\\margr709\\margt567\\margb567\\viewscale100\\viewzk0\r\n"},
      {"points, halves to even",
       [](auto& p) {
         // A point is 20 twips, so 0.125 gives 2.5 and 0.375 gives 7.5; rounding halves to even
         // makes them 2 and 8.
         p.Units = rfuPoints;
         p.LeftMargin = 0.125;
         p.RightMargin = 0.375;
         p.TopMargin = 72;
         p.BottomMargin = 72;
       },
       "Units=5\r\nLeftMargin=0.125\r\nRightMargin=0.375\r\nTopMargin=72\r\nBottomMargin=72\r\n",
       "\\paperw165\\paperh234\\margl2\\margr8\\margt1440\\margb1440\\viewscale100\\viewzk0\r\n"},
      {"everything changed",
       [](auto& p) {
         p.Orientation = poLandscape;
         p.PageHeight = 8.5;
         p.PageWidth = 11;
         p.LeftMargin = p.RightMargin = 0.5;
         p.TopMargin = p.BottomMargin = 0.25;
         p.HeaderY = 0.2;
         p.FooterY = 0.3;
         p.ZoomPercent = 75;
         // The two formats number the zoom modes differently: page width is ZoomMode=1 in RFF but
         // viewzk2 in RTF, and full page is 0 and viewzk1.
         p.ZoomMode = rfzmPageWidth;
         p.MirrorMargins = true;
       },
       "Orientation=1\r\nPageHeight=8.5\r\nPageWidth=11\r\nLeftMargin=0.5\r\nRightMargin=0.5\r\nTopMargin=0.25\r\n"
       "BottomMargin=0.25\r\nHeaderY=0.2\r\nFooterY=0.3\r\nZoomPercent=75\r\nZoomMode=1\r\nMirrorMargins=1\r\n",
       "\\landscape\\paperw15840\\paperh12240\\margl720\\margr720\\margt360\\margb360\\headery288\\footery432"
       "\\viewscale75\\viewzk2\\margmirror\r\n"},
      {"full page zoom", [](auto& p) { p.ZoomMode = rfzmFullPage; }, "ZoomMode=0\r\n",
       "\\paperw11906\\paperh16838\\margl1800\\margr1800\\margt1440\\margb1440\\viewscale100\\viewzk1\r\n"},
      {"zoom mode out of range writes no zoom word", [](auto& p) { p.ZoomMode = static_cast<TRFZoomMode>(7); },
       "ZoomMode=7\r\n",
       "\\paperw11906\\paperh16838\\margl1800\\margr1800\\margt1440\\margb1440\\viewscale100\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRFDocParameters p;
    c.set(p);
    const std::string rff = RFF(p);
    EXPECT_EQ(rff, c.rff);
    EXPECT_EQ(RTF(p), c.rtf);
    EXPECT_EQ(p.GetRFFLineCount(), Lines(rff));
    // AreAllDefault has to agree with the RFF, not with the RTF: a width off in the 15th digit
    // leaves the RTF words alone but still counts as changed.
    EXPECT_EQ(p.AreAllDefault(), rff.empty());
  }
}

TEST(RFDocParameters, UnitChangeReinterpretsTheNumbers) {
  TRFDocParameters p;
  p.Units = rfuCentimeters;
  p.LeftMargin = 2.54L;
  // 2.54 cm is one inch, 1440 twips. Read as inches, the same number gives 2.54 * 1440 = 3657.6,
  // rounded to 3658.
  EXPECT_EQ(p.UnitsToTwips(p.LeftMargin), 1440);
  p.Units = rfuInches;
  EXPECT_EQ(p.UnitsToTwips(p.LeftMargin), 3658);
}

TEST(RFDocParameters, ReadsLinesBackWhateverTheLocale) {
  // The separator is a global that other tests share, so it is put back at the end.
  const char saved = DecimalSeparator;
  for (char separator : {'.', ','}) {
    SCOPED_TRACE(separator);
    DecimalSeparator = separator;
    TRFDocParameters written;
    written.LeftMargin = 2.5;
    written.PageWidth = 8.26771653540001L;
    written.Units = rfuMillimeters;
    written.ZoomPercent = 150;
    written.MirrorMargins = true;
    const std::string rff = RFF(written);
    EXPECT_EQ(rff, "Units=2\r\nPageWidth=8.26771653540001\r\nLeftMargin=2.5\r\nZoomPercent=150\r\nMirrorMargins=1\r\n");
    TRFDocParameters read;
    // Cuts the text at each line end and passes the line without it; e + 2 is the start of the
    // next line.
    for (std::size_t b = 0, e; (e = rff.find("\r\n", b)) != std::string::npos; b = e + 2)
      read.ReadRFFLine(std::string_view(rff).substr(b, e - b));
    EXPECT_EQ(RFF(read), rff);
    EXPECT_EQ(read.LeftMargin, 2.5L);
  }
  DecimalSeparator = saved;
}

TEST(RFDocParameters, ReadLineTable) {
  struct Case {
    const char* line;
    const char* rff;  // what the object writes afterwards
  };
  // Names must match in case, and a line with an unknown name or without an equals sign changes
  // nothing. For MirrorMargins, 0 means false, while an empty value or a word means true. 258 is
  // 256 + 2, so one byte keeps 2.
  const Case cases[] = {
      {"Units=2", "Units=2\r\n"},
      {"units=2", ""},
      {"Margin=2", ""},
      {"=2", ""},
      {"Units", ""},
      {"MirrorMargins=0", ""},
      {"MirrorMargins=", "MirrorMargins=1\r\n"},
      {"MirrorMargins=yes", "MirrorMargins=1\r\n"},
      {"Units=258", "Units=2\r\n"},  // kept in one byte
      {"Orientation=5", "Orientation=5\r\n"},
      {"TopMargin=1=2", nullptr},
      {"HeaderY=0.5", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TRFDocParameters p;
    // A null rff marks a line whose number is refused: "1=2" is what follows the first equals
    // sign. The object must still hold its defaults afterwards.
    if (!c.rff) {
      EXPECT_THROW(p.ReadRFFLine(c.line), EConvertError);
      EXPECT_EQ(RFF(p), "");
    } else {
      p.ReadRFFLine(c.line);
      EXPECT_EQ(RFF(p), c.rff);
    }
  }
}

TEST(RFDocParameters, BadNumbersRaiseAndKeepTheValue) {
  TRFDocParameters p;
  p.LeftMargin = 2;
  // Caught by hand because the message text is compared too; ADD_FAILURE is reached when nothing
  // was thrown.
  try {
    p.ReadRFFLine("LeftMargin=abc");
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(AnsiString(e.Message()), "'abc' ist kein g\xFCltiger Gleitkommawert");
  }
  EXPECT_EQ(p.LeftMargin, 2);
  // The zoom is a whole number, so a fraction is refused rather than rounded.
  EXPECT_THROW(p.ReadRFFLine("ZoomPercent=1.5"), EConvertError);
  EXPECT_EQ(p.ZoomPercent, 100);
}

TEST(RFDocParameters, UnitConversions) {
  TRFDocParameters p;
  p.Units = rfuMillimeters;
  EXPECT_NEAR(p.TwipsToUnits(1440), 25.4L, 1e-12L);
  p.Units = rfuPicas;
  // A pica is 240 twips, so 720 twips are 3.
  EXPECT_EQ(p.TwipsToUnits(720), 3);
  // A unit outside the enumeration converts like inches.
  p.Units = static_cast<TRFUnits>(9);
  EXPECT_EQ(p.UnitsToTwips(1), 1440);
  p.Units = rfuPixels;
  const Integer saved = RFPixelsPerInchOverride;
  // An override of 0 means the screen's own resolution; with 120, one inch of 1440 twips is 120
  // pixels.
  RFPixelsPerInchOverride = 0;
  EXPECT_EQ(p.TwipsToUnits(1440), RFGetScreenLogPixelsY());
  RFPixelsPerInchOverride = 120;
  EXPECT_EQ(p.TwipsToUnits(1440), 120);
  RFPixelsPerInchOverride = saved;
}

// A page in twips goes into the current units and comes back the same, written as the same RTF words.
TEST(RFDocParameters, PageInTwipsRoundTripsInEveryUnit) {
  // Sizes such as 1 and 2881 twips have no short value in inches (2881 / 1440 = 2.000694...), so
  // they come back equal only if the conversion rounds to the nearest twip.
  TRFPageTwips page;
  page.PaperWidth = 15840;
  page.PaperHeight = 12240;
  page.LeftMargin = 567;
  page.RightMargin = 1134;
  page.TopMargin = 1;
  page.BottomMargin = 2881;
  page.Landscape = page.MirrorMargins = true;
  page.ViewScale = 75;
  page.ViewZoomKind = 1;
  for (TRFUnits units : {rfuInches, rfuCentimeters, rfuMillimeters, rfuPicas, rfuPoints}) {
    TRFDocParameters p;
    p.Units = units;
    p.SetPageTwips(page);
    EXPECT_TRUE(p.GetPageTwips() == page) << units;
    EXPECT_EQ(RTF(p), "\\landscape\\paperw15840\\paperh12240\\margl567\\margr1134\\margt1\\margb2881\\viewscale75"
                      "\\viewzk1\\margmirror\r\n")
        << units;
  }
}

TEST(RFDocParameters, AssignCopiesEveryValue) {
  TRFDocParameters source;
  source.Units = rfuPoints;
  source.Orientation = poLandscape;
  source.PageWidth = 600;
  source.PageHeight = 800;
  source.LeftMargin = source.RightMargin = source.TopMargin = source.BottomMargin = 36;
  source.HeaderY = 18;
  source.FooterY = 20;
  source.ZoomPercent = 50;
  source.ZoomMode = rfzmFullPage;
  source.MirrorMargins = true;
  TRFDocParameters copy;
  copy.Assign(&source);
  // All 13 values set above differ from their defaults, so each one must give a line; a field left
  // out of Assign would lower the count.
  EXPECT_EQ(copy.GetRFFLineCount(), 13);
  EXPECT_EQ(RFF(copy), RFF(source));
  TPersistent other;
  EXPECT_THROW(copy.Assign(&other), EConvertError);
}

}  // namespace
}  // namespace qz
