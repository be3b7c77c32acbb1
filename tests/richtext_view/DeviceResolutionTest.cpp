// Formatting for a device of another resolution (a 600-dpi printer): styles and owner values given in
// screen pixels become device pixels, text is measured in the device's own.
#include "FormatFixture.h"

#include "platform/controls/Graphics.h"
#include "platform/gui/Gdi.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFLabelItems.h"
#include "richtext/model/RFParaStyles.h"
#include "richtext/model/RFTextStyles.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

using namespace test;

class DeviceFormatting : public Formatting {
 protected:
  DeviceFormatting() : dc_(CreateDCA(nullptr, "PDF", nullptr, nullptr)) {
    printer_.SetHandle(dc_);
    printer_.Font()->SetPixelsPerInch(GetDeviceCaps(dc_, LOGPIXELSY));
    doc_.Width = 8000;
    doc_.ScrollBarWanted = false;
    TFontInfo* spaced = style_.TextStyles()->Add();
    spaced->FontName = "Courier New";
    spaced->Size = 10;
    spacedNo_ = style_.TextStyles()->Count() - 1;
  }
  ~DeviceFormatting() override {
    printer_.SetHandle(nullptr);
    DeleteDC(dc_);
  }
  // Lays the document out on the screen's canvas (96) or the printer's (600).
  void FormatAt(int dpi) {
    ASSERT_EQ(GetDeviceCaps(dc_, LOGPIXELSX), 600);
    doc_.Format(false, true, 0, 1, false, dpi == 600 ? &printer_ : nullptr);
  }
  static Integer AtDpi(Integer screenPixels, int dpi) { return MulDiv(screenPixels, dpi, 96); }
  TFontInfo* Spaced() { return style_.TextStyles()->GetItem(spacedNo_); }

  HDC dc_;
  TCanvas printer_;
  int spacedNo_ = 0;
};

// Each character of a spaced style takes its spacing at the resolution laid out for: the difference to
// the same text without spacing is the spacing in device pixels per character; a paragraph with a
// direction of its own gets none.
TEST_F(DeviceFormatting, CharacterSpacingTakesTheDeviceResolution) {
  struct Case {
    int dpi;
    Integer spacing;
    TRFBiDiMode paraBiDi;
    Integer perChar;
  } cases[] = {
      {96, 3, rfbdUnspecified, 3},   {600, 3, rfbdUnspecified, 19},     {600, 4, rfbdUnspecified, 25},
      {600, -1, rfbdUnspecified, -6}, {600, 3, rfbdLeftToRight, 0}, {96, 3, rfbdLeftToRight, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpi << " dpi, spacing " << c.spacing << ", bidi " << int(c.paraBiDi));
    doc_.Clear();
    Spaced()->CharSpacing = c.spacing;
    Para(0)->BiDiMode = c.paraBiDi;
    doc_.AddAnsiText("abcdefgh", 0, {}, 0);
    doc_.AddAnsiText("abcdefgh", spacedNo_, {}, 0);
    doc_.AddAnsiText("abcdefgh", 0, {}, 0);  // the plain style again after the spaced one
    FormatAt(c.dpi);
    ASSERT_EQ(doc_.DrawItems()->Count(), 3);
    EXPECT_EQ(Draw(1)->Width - Draw(0)->Width, 8 * c.perChar);
    EXPECT_EQ(Draw(2)->Width, Draw(0)->Width);
  }
}

// The hyphen shown where a line wraps at a soft hyphen, and a line that must not wrap (the document's
// minimal width), take the spacing at the device's resolution as the text does: with spacing at every
// character of monospaced text, a piece of n characters is n eighths of eight.
TEST_F(DeviceFormatting, HyphensAndUnbreakableLinesTakeTheDeviceSpacing) {
  Spaced()->CharSpacing = 3;
  Spaced()->Unicode = true;
  Para(1)->Options = {rfpaoNoWrap};
  for (int dpi : {96, 600})
    for (TRFBiDiMode bidi : {rfbdUnspecified, rfbdLeftToRight}) {
      SCOPED_TRACE(testing::Message() << dpi << " dpi, bidi " << int(bidi));
      Para(0)->BiDiMode = Para(1)->BiDiMode = bidi;
      doc_.Clear();
      doc_.Width = 8000;
      doc_.AddAnsiText("abcdefgh", spacedNo_, {}, 0);
      FormatAt(dpi);
      const Integer eight = Draw(0)->Width;

      // Room for six characters: "abcd" and the hyphen end the first line.
      doc_.Clear();
      doc_.Width = 2 * AtDpi(doc_.Margin, dpi) + eight * 6 / 8;
      doc_.AddAnsiText("abcd\xAD" "efgh", spacedNo_, {}, 0);
      FormatAt(dpi);
      ASSERT_EQ(doc_.DrawItems()->Count(), 2);
      EXPECT_EQ(Draw(0)->Width, eight * 5 / 8);

      // A window too narrow for the unbreakable line: the text area widens to it.
      doc_.Clear();
      doc_.Width = 2 * AtDpi(doc_.Margin, dpi) + 10;
      doc_.AddAnsiText("abcdefgh", spacedNo_, {}, 1);
      FormatAt(dpi);
      EXPECT_EQ(doc_.TextWidth(), eight);
    }
}

// The owner's margins, a break's height and a right-to-left paragraph's first indent are screen pixels:
// at 600 dpi they take 6.25 times as many device pixels.
TEST_F(DeviceFormatting, MarginsBreaksAndIndentsTakeTheDeviceResolution) {
  Para(1)->BiDiMode = rfbdRightToLeft;
  Para(1)->Alignment = rfaRight;
  Para(1)->FirstIndent = 8;
  doc_.AddAnsiText("first", 0, {}, 0);
  auto* rule = new TRFBreakItemInfo;
  rule->StyleNo = rfsBreak;
  doc_.AddItem("", rule);
  doc_.AddAnsiText("right", 0, {}, 1);
  for (int dpi : {96, 600}) {
    SCOPED_TRACE(dpi);
    FormatAt(dpi);
    ASSERT_EQ(doc_.DrawItems()->Count(), 3);
    const Integer margin = AtDpi(doc_.Margin, dpi);
    EXPECT_EQ(Draw(0)->Left, margin);
    EXPECT_EQ(doc_.TextWidth(), doc_.Width - 2 * margin);
    EXPECT_EQ(Draw(1)->Left, margin);
    EXPECT_EQ(Draw(1)->Height, 2 * AtDpi(5, dpi) + 1);
    EXPECT_EQ(Draw(2)->Left + Draw(2)->Width, margin + doc_.TextWidth() - AtDpi(8, dpi));
  }
}

// A label with a minimal width wider than its text: on the screen its draw item has the minimal width; at
// another resolution it is the text in the device's pixels (as wide as twice "ab" in a monospaced font).
// Either way it stands on the baseline of the text beside it.
TEST_F(DeviceFormatting, ALabelTakesItsTextsExtentAtTheDeviceResolution) {
  doc_.AddAnsiText("ab", 0, {}, 0);
  TRFLabelItemInfo* label = TRFLabelItemInfo::CreateLabel(&doc_, "abcd", 0);
  label->SetMinWidth(80);
  label->ParaNo = -1;
  doc_.AddItem("", label);
  ASSERT_LT(4 * cw_, 80);
  for (int dpi : {96, 192, 600}) {
    SCOPED_TRACE(dpi);
    DEVMODEA mode;
    mode.dmYResolution = static_cast<short>(dpi);
    HDC dc = CreateDCA(nullptr, "PDF", nullptr, &mode);
    TCanvas device;
    device.SetHandle(dc);
    device.Font()->SetPixelsPerInch(dpi);
    doc_.Format(false, true, 0, 1, false, dpi == 96 ? nullptr : &device);
    device.SetHandle(nullptr);
    DeleteDC(dc);
    ASSERT_EQ(doc_.DrawItems()->Count(), 2);
    EXPECT_EQ(Draw(1)->Width, dpi == 96 ? 80 : 2 * Draw(0)->Width);
    EXPECT_EQ(Draw(1)->Top, Draw(0)->Top);
    EXPECT_EQ(Draw(1)->Height, Draw(0)->Height);
  }
}

}  // namespace
}  // namespace qz
