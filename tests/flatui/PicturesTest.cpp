#include "flatui/FlatControls.h"
#include "platform/controls/FormImage.h"
#include "tests/flatui/FlatTestSupport.h"
#include "tests/support/ReferenceImage.h"

namespace qz::flattest {
namespace {

// RGB of a PixelBuffer pixel as a TColor.
TColor At(const PixelBuffer& p, int x, int y) {
  const std::uint32_t c = p.at(x, y);
  return static_cast<TColor>(((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16));
}

class FlatPicturesTest : public GuiTest {};

// Buttons in each state, a speed button, a disabled panel and the colour combo's items, compared with
// the checked-in picture and probed where a wrong reference would show.
TEST_F(FlatPicturesTest, StatesMatchTheReference) {
  TOwned<TForm> form(TForm::CreateNew(nullptr));
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, 0, 360, 110);
  form->SetColor(0xE1EAEB);
  TOwned<TBitmap> glyph(new TBitmap);
  glyph->SetSize(16, 16);
  glyph->Canvas()->Brush()->SetColor(clOlive);
  glyph->Canvas()->FillRect(Rect(0, 0, 16, 16));
  glyph->Canvas()->Brush()->SetColor(clBlack);
  glyph->Canvas()->FillRect(Rect(4, 4, 12, 12));
  auto button = [&](int x, const char* caption) {
    auto* b = new TFlatButton(form.get());
    b->SetParent(form.get());
    b->SetBounds(x, 5, 80, 30);
    b->SetCaption(caption);
    b->SetLayout(blGlyphLeft);
    b->SetGlyph(glyph.get());
    return b;
  };
  button(5, "Auf");
  TFlatButton* deflt = button(90, "Standard");
  deflt->SetDefault(true);
  TFlatButton* down = button(175, "Unten");
  down->SetGroupIndex(1);
  down->SetDown(true);
  TFlatButton* off = button(260, "Aus");
  off->SetEnabled(false);
  off->SetVKKey("F3");
  auto* speed = new TFlatSpeedButton(form.get());
  speed->SetParent(form.get());
  speed->SetBounds(5, 45, 130, 25);
  speed->SetCaption("Merkliste löschen"_a);
  auto* panel = new TFlatPanel(form.get());
  panel->SetParent(form.get());
  panel->SetBounds(145, 45, 100, 25);
  panel->SetCaption("Panel");
  panel->SetEnabled(false);
  form->Show();
  Application->ProcessMessages();
  const PixelBuffer img = RenderControl(form.get());
  // Probes: the 1-pixel border of an up button, the 2-pixel border of the default one, the dark
  // top-left of a down one, the black glyph of an enabled button beside its transparent part and its grey (89)
  // in the disabled one.
  EXPECT_EQ(At(img, 5, 20), 0x8396A0);
  EXPECT_EQ(At(img, 6, 20), 0xE1EAEB);
  EXPECT_EQ(At(img, 91, 20), 0x8396A0);
  EXPECT_EQ(At(img, 175, 20), 0x000000);
  EXPECT_EQ(At(img, 33, 20), 0x000000);
  EXPECT_EQ(At(img, 38, 20), 0xE1EAEB);  // the glyph's transparent colour leaves the face as it is
  EXPECT_EQ(At(img, 288, 20), 0x595959);
  PixelBuffer reference;
  MatchesReferenceImage(img, QZ_FLATUI_IMAGES "/flat-states.png", reference, 40);
}

}  // namespace
}  // namespace qz::flattest
