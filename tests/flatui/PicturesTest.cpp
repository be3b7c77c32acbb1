#include "flatui/FlatControls.h"
#include "platform/controls/FormImage.h"
#include "tests/flatui/FlatTestSupport.h"
#include "tests/support/ReferenceImage.h"

namespace qz::flattest {
namespace {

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
  EXPECT_EQ(PixelAt(img, 5, 20), 0x8396A0);
  EXPECT_EQ(PixelAt(img, 6, 20), 0xE1EAEB);
  EXPECT_EQ(PixelAt(img, 91, 20), 0x8396A0);
  EXPECT_EQ(PixelAt(img, 175, 20), 0x000000);
  EXPECT_EQ(PixelAt(img, 33, 20), 0x000000);
  EXPECT_EQ(PixelAt(img, 38, 20), 0xE1EAEB);  // the glyph's transparent colour leaves the face as it is
  EXPECT_EQ(PixelAt(img, 288, 20), 0x595959);
  PixelBuffer reference;
  MatchesReferenceImage(img, QZ_FLATUI_IMAGES "/flat-states.png", reference, 40);
}

// The hint's four arrows (one per quarter of the screen) and the items of the combo boxes' selection
// fields, side by side in one picture.
TEST_F(FlatPicturesTest, HintArrowsAndComboItemsMatchTheReference) {
  TOwned<TForm> form(TForm::CreateNew(nullptr));
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, 0, 440, 30);
  form->SetColor(clWhite);
  TFlatHint* hint = new TFlatHint(form.get());
  hint->Font()->SetName("Tahoma");
  auto combo = [&](auto* box, int x, int width) {
    box->SetParent(form.get());
    box->SetBounds(x, 4, width, 21);
    box->HandleNeeded();
    return box;
  };
  combo(new TFlatColorComboBox(form.get()), 4, 90)->SetValue(0xFF0000);
  TFlatColorComboBox* boxOnly = combo(new TFlatColorComboBox(form.get()), 100, 50);
  boxOnly->SetShowNames(false);
  boxOnly->SetValue(clRed);
  TFlatFontComboBox* fonts = combo(new TFlatFontComboBox(form.get()), 156, 150);
  fonts->SetShowStyle(ssFontNameAndSample);
  fonts->SetFontName("Tahoma");
  form->Show();
  Application->ProcessMessages();
  const PixelBuffer combos = RenderControl(form.get());
  // Probes: the colour box of "blau" and the narrow red box of the nameless combo beside their black
  // frames, and the TrueType picture before "Tahoma".
  EXPECT_EQ(PixelAt(combos, 12, 14), 0xFF0000);
  EXPECT_EQ(PixelAt(combos, 105, 14), 0x000000);
  EXPECT_EQ(PixelAt(combos, 106, 14), 0x0000FF);
  EXPECT_EQ(PixelAt(combos, 170, 14), 0x000000);

  const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  const TPoint cursors[] = {{cx - 200, 50}, {200, 50}, {cx - 200, cy - 50}, {200, cy - 50}};
  PixelBuffer img(440, 30 + 4 * 30, 0xFFFFFFFF);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 440; ++x) img.at(x, y) = combos.at(x, y);
  for (int arrow = 0; arrow < 4; ++arrow) {
    SetCursorPos(cursors[arrow].x, cursors[arrow].y);
    TOwned<TFlatHintWindow> window(new TFlatHintWindow(nullptr));
    window->ActivateHint(Rect(0, 0, 0, 0), "Hinweis");
    Application->ProcessMessages();
    ASSERT_EQ(window->ArrowPosition(), arrow);
    const PixelBuffer shot = RenderControl(window.get());
    // The strip of the arrow: left for the arrows of the left half, right otherwise; the arrow in its
    // corner, the strip's colour in the corner across.
    const bool stripLeft = arrow == 1 || arrow == 3, bottom = arrow >= 2;
    const int stripX = stripLeft ? 1 : shot.width - 15;
    EXPECT_EQ(PixelAt(shot, stripX + 1, bottom ? 2 : shot.height - 3), 0x53D2FF) << arrow;
    EXPECT_EQ(PixelAt(shot, stripLeft ? 4 : shot.width - 5, bottom ? shot.height - 5 : 4), 0x000000) << arrow;
    for (int y = 0; y < std::min(shot.height, 28); ++y)
      for (int x = 0; x < std::min(shot.width, 440); ++x) img.at(x, 31 + 30 * arrow + y) = shot.at(x, y);
  }
  PixelBuffer reference;
  MatchesReferenceImage(img, QZ_FLATUI_IMAGES "/flat-hints-combos.png", reference, 40);
}

}  // namespace
}  // namespace qz::flattest
