// A form of the I family's edits compared with docs/images/edits.png; the open calculator and the error
// balloon compared with docs/images/edits-calculator.png and edits-balloon.png.
#include "edits/ICalculator.h"
#include "edits/IComboBox.h"
#include "edits/IEditTools.h"
#include "edits/IFloatEdit.h"
#include "edits/IMessageWindow.h"
#include "platform/controls/FormImage.h"
#include "tests/edits/EditsTestSupport.h"
#include "tests/support/ReferenceImage.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace qz::edittest {
namespace {

constexpr int MaxDifferingPixels = 8;

bool Dark(std::uint32_t p) { return ((p >> 16) & 0xFF) < 96 && ((p >> 8) & 0xFF) < 96 && (p & 0xFF) < 96; }

// Dark pixels in the band of `c` between the relative x bounds.
int DarkPixels(const PixelBuffer& img, TControl* c, int fromX, int toX) {
  int n = 0;
  for (int y = c->Top() + 3; y < c->Top() + c->Height() - 3; ++y)
    for (int x = c->Left() + fromX; x < c->Left() + toX; ++x) n += Dark(img.at(x, y));
  return n;
}

class EditsFormTest : public CommaEditsTest {
 protected:
  void SetUp() override {
    CommaEditsTest::SetUp();
    InitEditControls();
    form_->SetBounds(100, 100, 260, 130);
    form_->SetCaption("Eingaben");
    AddLabel(8, 12, "Datum");
    date_ = Add<TI_ParentEdit>(90, 8, 150, 21);
    date_->SetEditMask("00!.00!.0000");
    date_->SetText("12.03.2026");
    AddLabel(8, 42, "Summe");
    sum_ = Add<TI_FloatEdit>(90, 38, 150, 21);
    sum_->DataType()->SetKind(deCurrency);
    sum_->DataType()->SetPrecision(20);
    sum_->DataType()->SetDigits(2);
    sum_->SetFloatValue(1234.5);
    AddLabel(8, 72, "Ort");
    place_ = Add<TI_CustomComboBox>(90, 68, 150, 21);
    for (const char* s : {"Basel", "Bern", "Biel"}) place_->Items()->Add(s);
    place_->SetText("Bern");
  }
  void AddLabel(int x, int y, const char* caption) {
    auto* l = new TLabel(form_.get());
    l->SetParent(form_.get());
    l->SetBounds(x, y, 70, 15);
    l->SetCaption(caption);
  }
  TI_ParentEdit* date_ = nullptr;
  TI_FloatEdit* sum_ = nullptr;
  TI_CustomComboBox* place_ = nullptr;
};

TEST_F(EditsFormTest, PictureMatchesTheCheckedInImage) {
  PixelBuffer img = RenderControl(form_.get());
  PixelBuffer expected;
  if (!MatchesReferenceImage(img, QZ_EDITS_IMAGE, expected, MaxDifferingPixels)) return;

  // The sum stands on the right, left of the calculator button; the date on the left.
  const int buttonLeft = sum_->Width() - sum_->ChoiceButtonWidth() - 2;
  EXPECT_EQ(DarkPixels(img, sum_, 3, sum_->Width() / 3), 0);
  EXPECT_GT(DarkPixels(img, sum_, sum_->Width() / 3, buttonLeft), 0);
  EXPECT_GT(DarkPixels(img, date_, 3, date_->Width() / 2), 0);
  EXPECT_EQ(DarkPixels(img, date_, date_->Width() * 3 / 4, date_->Width() - 3), 0);
  // The comparison sees a lost digit.
  date_->SetText("12.03.202");
  EXPECT_GT(DifferingPixels(RenderControl(form_.get()), expected), MaxDifferingPixels);
}

// A shown popup as its window holds it, frame and caption included.
PixelBuffer WindowImage(TWinControl* popup) {
  Application->ProcessMessages();
  // Tests of this program run side by side as processes of their own: one file each.
  const std::string file = ::testing::TempDir() + "edits_popup_" + std::to_string(getpid()) + ".png";
  PixelBuffer img;
  if (!SaveWindowImage(popup->Handle(), file)) return img;
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(file.c_str());
  ReadPng(reinterpret_cast<const Byte*>(bytes.data()), bytes.size(), img);
  return img;
}

// Whether two images differ beyond the tolerance (in size, or in their pixels).
bool Differ(const PixelBuffer& a, const PixelBuffer& b) {
  return a.width != b.width || a.height != b.height || DifferingPixels(a, b) > MaxDifferingPixels;
}

// Dark pixels of the image inside the rectangle.
int DarkPixels(const PixelBuffer& img, const TRect& r) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += Dark(img.at(x, y));
  return n;
}

TEST_F(EditsFormTest, OpenCalculatorMatchesTheCheckedInImage) {
  form_->Show();
  sum_->SetFocus();
  sum_->PressDropDownButton();
  TI_CustomCalculator* calculator = sum_->Calculator();
  ASSERT_NE(calculator, nullptr);
  for (const char* key : {"$BT_5", "$BT_ADD", "$BT_3", "$BT_ADD", "$BT_2", "$BT_RES"}) calculator->ClickKey(key);
  ASSERT_EQ(calculator->Display(), "10");
  PixelBuffer img = WindowImage(calculator);
  PixelBuffer expected;
  if (!MatchesReferenceImage(img, QZ_EDITS_CALCULATOR_IMAGE, expected, MaxDifferingPixels)) return;

  // The result stands at the right of the display line, below the caption bar.
  const int displayTop = calculator->Height() - calculator->ClientHeight() - 2;
  const int displayBottom = displayTop + calculator->DisplayHeight() + 8;
  EXPECT_GT(DarkPixels(img, TRect{img.width * 3 / 4, displayTop, img.width - 4, displayBottom}), 0);
  EXPECT_EQ(DarkPixels(img, TRect{8, displayTop + 4, img.width / 2, displayBottom - 4}), 0);
  // The comparison sees another result.
  calculator->ClickKey("$BT_7");
  EXPECT_TRUE(Differ(WindowImage(calculator), expected));
}

TEST_F(EditsFormTest, ErrorBalloonMatchesTheCheckedInImage) {
  date_->SetCanEmpty(false);
  date_->OnGetErrorHint = [](TObject*, int, AnsiString& hint) { hint = "Bitte ein Datum eingeben"; };
  date_->SetText("");
  form_->Show();
  date_->SetFocus();
  sum_->SetFocus();  // refused: the text is empty
  Application->ProcessMessages();
  ASSERT_TRUE(date_->Focused());
  ASSERT_NE(CurrentBalloon, nullptr);
  PixelBuffer img = WindowImage(CurrentBalloon);
  PixelBuffer expected;
  if (!MatchesReferenceImage(img, QZ_EDITS_BALLOON_IMAGE, expected, MaxDifferingPixels)) return;

  // Text right of the picture; the comparison sees another text.
  EXPECT_GT(DarkPixels(img, TRect{img.width / 2, 0, img.width, img.height}), 0);
  CurrentBalloon->SetText("Bitte ein Datum angeben");
  EXPECT_TRUE(Differ(WindowImage(CurrentBalloon), expected));
}

}  // namespace
}  // namespace qz::edittest
