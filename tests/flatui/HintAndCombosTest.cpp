#include "flatui/FlatControls.h"
#include "platform/controls/FormImage.h"
#include "tests/flatui/FlatTestSupport.h"

namespace qz::flattest {
namespace {

TEST(FlatHintPlacement, QuartersAndMonitors) {
  const SIZE screen{1000, 800}, size{100, 40};
  const std::vector<TRect> one = {Rect(0, 0, 1000, 800)};
  struct Case {
    TPoint cursor;
    int arrow;
    TRect rect;
  } cases[] = {
      {{100, 100}, 1, Rect(112, 112, 212, 152)},  // upper left: 12 right of and below the cursor
      {{900, 100}, 0, Rect(795, 105, 895, 145)},  // upper right
      {{100, 700}, 3, Rect(105, 655, 205, 695)},  // lower left
      {{700, 600}, 2, Rect(595, 555, 695, 595)},  // lower right: above and left, 5 pixels away
      {{499, 399}, 1, Rect(511, 411, 611, 451)},  // the halves are cut with truncation
  };
  for (const Case& c : cases) {
    int arrow = -1;
    const TRect r = PlaceFlatHint(c.cursor, size, screen, one, arrow);
    EXPECT_EQ(arrow, c.arrow);
    EXPECT_EQ(r.left, c.rect.left) << c.cursor.x;
    EXPECT_EQ(r.top, c.rect.top) << c.cursor.y;
    EXPECT_EQ(r.right, c.rect.right);
    EXPECT_EQ(r.bottom, c.rect.bottom);
  }
  int arrow;
  // Near the right edge of the second monitor: pushed left to end at its edge.
  const std::vector<TRect> two = {Rect(0, 0, 1000, 800), Rect(1000, 0, 1600, 800)};
  TRect r = PlaceFlatHint({1550, 100}, size, screen, two, arrow);
  EXPECT_EQ(arrow, 0);  // quarters of the primary screen
  EXPECT_EQ(r.left, 1445);
  r = PlaceFlatHint({300, 100}, {100, 40}, screen, {Rect(250, 0, 350, 800)}, arrow);
  EXPECT_EQ(r.right, 350);
  // Wider than the monitor: cut to its width; above the top: moved down.
  r = PlaceFlatHint({100, 10}, {900, 40}, screen, {Rect(0, 0, 500, 800)}, arrow);
  EXPECT_EQ(RectWidth(r), 500);
  EXPECT_EQ(r.left, 0);
  r = PlaceFlatHint({900, 20}, size, screen, {Rect(0, 100, 1000, 800)}, arrow);
  EXPECT_EQ(r.top, 100);
  // No monitor: the rectangle as placed.
  r = PlaceFlatHint({100, 100}, size, screen, {}, arrow);
  EXPECT_EQ(r.left, 112);
}

class FlatHintTest : public GuiTest {};

TEST_F(FlatHintTest, FirstFormWinsAndAFreedHintIsLetGo) {
  TOwned<TForm> a(TForm::CreateNew(nullptr)), b(TForm::CreateNew(nullptr));
  TFlatHint* ha = new TFlatHint(a.get());
  TFlatHint* hb = new TFlatHint(b.get());
  EXPECT_EQ(Application->HintWindowClass(), TFlatHintWindow::StaticClass());
  EXPECT_EQ(Application->HintHidePause, 5000);
  EXPECT_EQ(FindFlatHint(), ha);
  int shown = 0;
  hb->OnShowHint = [&](AnsiString&, bool&, THintInfo&) { ++shown; };
  AnsiString text = "x";
  bool canShow = true;
  THintInfo info;
  Application->OnShowHint(text, canShow, info);
  EXPECT_EQ(shown, 1);  // the event is bound to the last flat hint made
  delete hb;
  EXPECT_FALSE(Application->OnShowHint.Assigned());
  delete ha;
  EXPECT_EQ(FindFlatHint(), nullptr);
  // Without a flat hint the window shows nothing.
  TOwned<TFlatHintWindow> window(new TFlatHintWindow(nullptr));
  window->ActivateHint(Rect(0, 0, 50, 20), "Hinweis");
  EXPECT_FALSE(window->Active());
}

TEST(FlatCombos, FontFilter) {
  struct Face {
    const char* name;
    Byte pitch;
  } faces[] = {{"Tahoma", 0x05}, {"Courier New", 0x04}, {"Fixedsys", 0x00}, {"MS Sans Serif", 0x01},
               {"MS Serif", 0x05}, {"Small Fonts", 0x01}};
  auto list = [&](TFontType type) {
    std::vector<std::string> out;
    for (const Face& f : faces)
      if (AcceptsFontFace(f.name, f.pitch, type)) out.push_back(f.name);
    return out;
  };
  EXPECT_EQ(list(ftAll), (std::vector<std::string>{"Tahoma", "Courier New", "Fixedsys", "Small Fonts"}));
  EXPECT_EQ(list(ftTrueType), (std::vector<std::string>{"Tahoma", "Courier New", "MS Serif"}));
  EXPECT_EQ(list(ftFixedPitch), (std::vector<std::string>{"Courier New", "Fixedsys"}));
  EXPECT_TRUE(list(ftPrinter).empty());
}

TEST(FlatCombos, FontSizesText) {
  struct Case {
    const char* text;
    int size;
  } cases[] = {{"100", 72}, {"abc", 8}, {"", 8}, {"3", 5}, {"13", 13}, {"72", 72}};
  for (const Case& c : cases) EXPECT_EQ(TBxRichToolBar::FontSizeOf(c.text), c.size) << c.text;
}

class FlatComboTest : public GuiTest {
 protected:
  void SetUp() override {
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetBounds(0, 0, 300, 200);
  }
  TOwned<TForm> form_;
};

// The drop-down list's colour request is answered with the combo's colour and one brush of it.
TEST_F(FlatComboTest, ListTakesTheComboColour) {
  auto* combo = new TFlatComboBox(form_.get());
  combo->SetParent(form_.get());
  combo->Items()->Add("eins");
  auto ask = [&](TColor color) {
    combo->SetColor(color);
    HDC dc = GetDC(combo->Handle());
    auto brush = reinterpret_cast<HBRUSH>(SendMessage(combo->Handle(), WM_CTLCOLORLISTBOX,
                                                      reinterpret_cast<WPARAM>(dc),
                                                      reinterpret_cast<LPARAM>(combo->ListHandle())));
    EXPECT_EQ(GetBkColor(dc), static_cast<COLORREF>(color));
    ReleaseDC(combo->Handle(), dc);
    LOGBRUSH lb{};
    EXPECT_EQ(GetObject(brush, sizeof lb, &lb), static_cast<int>(sizeof lb));
    EXPECT_EQ(lb.lbColor, static_cast<COLORREF>(color));
  };
  ask(0xE1EAEB);
  ask(clYellow);
  // Painted: the list shows that colour below its item.
  combo->SetDroppedDown(true);
  Application->ProcessMessages();
  RECT r;
  GetClientRect(combo->ListHandle(), &r);
  HDC dc = GetDC(combo->ListHandle());
  EXPECT_EQ(GetPixel(dc, r.right - 4, r.bottom - 3), static_cast<COLORREF>(clYellow));
  ReleaseDC(combo->ListHandle(), dc);
  combo->SetDroppedDown(false);
}

// Between the field and the flat frame (columns ClientWidth - 19 to - 16) only the combo's colour shows,
// never the platform's own drop button; the edit child keeps the flat size where it stands, also after
// a size change, and is never negative; a dropped drop-down combo frames its field in clWindow.
TEST_F(FlatComboTest, PlatformButtonStaysHiddenAndTheEditKeepsItsSize) {
  form_->SetColor(clWhite);
  auto add = [&](TFlatComboFrame* combo, int top) {
    combo->SetParent(form_.get());
    combo->SetBounds(10, top, 120, 21);
    combo->SetColor(0xE1EAEB);
    combo->HandleNeeded();
    return combo;
  };
  auto* plain = static_cast<TFlatComboBox*>(add(new TFlatComboBox(form_.get()), 10));
  plain->Items()->Add("eins");
  TFlatComboFrame* colors = add(new TFlatColorComboBox(form_.get()), 40);
  form_->Show();
  Application->ProcessMessages();
  const PixelBuffer img = RenderControl(form_.get());
  for (TFlatComboFrame* combo : {static_cast<TFlatComboFrame*>(plain), colors})
    for (int x = combo->ClientWidth() - 19; x <= combo->ClientWidth() - 16; ++x)
      for (int y = 3; y < combo->Height() - 3; ++y)
        ASSERT_EQ(PixelAt(img, combo->Left() + x, combo->Top() + y), 0xE1EAEB) << x << "," << y;

  auto editRect = [&] {
    RECT r;
    GetWindowRect(plain->EditHandle(), &r);
    MapWindowPoints(nullptr, plain->Handle(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  const RECT before = editRect();
  EXPECT_EQ(before.right - before.left, plain->ClientWidth() - 19);
  EXPECT_EQ(before.bottom - before.top, plain->Height() - 6);
  plain->SetBounds(10, 10, 150, 25);
  const RECT after = editRect();
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right - after.left, plain->ClientWidth() - 19);
  EXPECT_EQ(after.bottom - after.top, 25 - 6);
  plain->SetBounds(10, 10, 15, 5);
  const RECT tiny = editRect();
  EXPECT_EQ(tiny.right - tiny.left, 0);
  EXPECT_EQ(tiny.bottom - tiny.top, 0);

  plain->SetBounds(10, 10, 120, 21);
  plain->SetColor(clWindow);
  plain->SetDroppedDown(true);
  Application->ProcessMessages();
  const PixelBuffer dropped = RenderControl(form_.get());
  for (int y = 2; y < plain->Height() - 2; ++y)
    EXPECT_EQ(PixelAt(dropped, plain->Left() + 2, plain->Top() + y), ColorToRGB(clWindow)) << y;
  plain->SetDroppedDown(false);
}

TEST_F(FlatComboTest, ColorValueRules) {
  auto* combo = new TFlatColorComboBox(form_.get());
  combo->SetParent(form_.get());
  int changes = 0;
  combo->OnChange = [&](TObject*) { ++changes; };
  combo->HandleNeeded();
  ASSERT_EQ(combo->Items()->Count(), 17);
  EXPECT_EQ(combo->Items()->Strings(2), "grün"_a);
  EXPECT_EQ(combo->Items()->Strings(16), "Anpassen");
  EXPECT_EQ(combo->ItemIndex(), 0);
  combo->SetValue(0x123456);
  EXPECT_EQ(combo->ItemIndex(), 16);
  EXPECT_EQ(combo->ItemColor(16), 0x123456);
  EXPECT_EQ(combo->Value(), 0x123456);
  combo->SetValue(0xFF0000);
  EXPECT_EQ(combo->ItemIndex(), 12);  // "blau"
  combo->SetValue(0x123456);
  combo->SetValue(0);  // "Anpassen" holds 0x123456; black is the first match anyway
  EXPECT_EQ(combo->ItemIndex(), 0);
  const int before = changes;
  combo->SetValue(0);  // selected and unchanged: nothing
  EXPECT_EQ(changes, before);
  // The custom entry with the dialog cancelled keeps value and selection.
  combo->ColorDialog()->SetColor(clRed);
  combo->SetItemIndex(16);
  combo->HandleNeeded();
}

TEST_F(FlatComboTest, FontListAndName) {
  auto* combo = new TFlatFontComboBox(form_.get());
  combo->SetParent(form_.get());
  combo->HandleNeeded();
  ASSERT_GT(combo->Items()->Count(), 0);
  combo->SetFontName("Tahoma");
  EXPECT_EQ(combo->FontName(), "Tahoma");
  ASSERT_NE(combo->SelectedFont(), nullptr);
  EXPECT_EQ(combo->SelectedFont()->Size(), 8);
  combo->SetFontName("No Such Face");
  EXPECT_EQ(combo->FontName(), "");
  EXPECT_EQ(combo->SelectedFont(), nullptr);
  combo->SetFontName("Tahoma");
  combo->SetFontType(ftPrinter);  // the window is made anew: an empty list
  combo->HandleNeeded();
  EXPECT_EQ(combo->Items()->Count(), 0);
  combo->SetFontType(ftAll);
  combo->HandleNeeded();
  EXPECT_EQ(combo->FontName(), "");  // the name kept was the empty selection of the printer list
}

}  // namespace
}  // namespace qz::flattest
