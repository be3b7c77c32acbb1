// A form of the I family's edits compared with docs/images/edits.png.
#include "edits/IComboBox.h"
#include "edits/IEditTools.h"
#include "edits/IFloatEdit.h"
#include "platform/controls/FormImage.h"
#include "tests/edits/EditsTestSupport.h"
#include "tests/support/ReferenceImage.h"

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

}  // namespace
}  // namespace qz::edittest
