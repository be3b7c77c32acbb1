// HTML menu captions and the option sets of menus.
#include "foundation/ui/ULookAndFeel.h"
#include "htmlmarkup/UHTMLDraw.h"
#include "platform/controls/ControlClasses.h"
#include "tests/support/ReferenceImage.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

// Checks menu captions written as HTML and the option sets stored for menus. Draw and Measure wrap
// the two caption functions, so the tests can compare the pixels or sizes of one caption with
// those of another instead of with stored numbers. The remaining tests work on state shared by the
// process: they install the caption drawer or call StartMenus, change options of a menu, read the
// effect back and finish with StopMenus.
class MenuHtml : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitGui();
    RegisterControlClasses();
  }
  static PixelBuffer Draw(const AnsiString& caption, bool enabled = true) {
    TBitmap bitmap;
    bitmap.SetSize(80, 16);
    TCanvas* canvas = bitmap.Canvas();
    canvas->Brush()->SetColor(clWhite);
    canvas->FillRect({0, 0, 80, 16});
    canvas->Font()->SetColor(clBlack);
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(DrawMenuHtml(canvas, enabled, caption, {0, 0, 80, 16}, false));
    return bitmap.ToPixels();
  }
  static TRect Measure(const AnsiString& caption, bool enabled = true) {
    TBitmap bitmap;
    // An empty rectangle away from the origin: measuring has to keep left and top and move right
    // and bottom.
    TRect r{5, 7, 5, 7};
    EXPECT_TRUE(MeasureMenuHtml(bitmap.Canvas(), enabled, caption, r, 0));
    return r;
  }
  static bool SamePixels(const PixelBuffer& a, const PixelBuffer& b) { return DifferingPixels(a, b) == 0; }
};

TEST_F(MenuHtml, AcceleratorMarksGoOnlyBeforeTwoMoreCharactersAndNoBlank) {
  struct Case {
    const char* caption;
    const char* shown;
  } cases[] = {{"&Datei", "Datei"}, {"Da&tei && mehr", "Datei  mehr"}, {"Date&i", "Date&i"},
               {"Datei&", "Datei&"}, {"& Datei", "& Datei"}};
  for (const Case& c : cases) EXPECT_TRUE(SamePixels(Draw(c.caption), Draw(c.shown))) << c.caption;
  // Captions that keep their mark are compared with themselves above, so this line proves that a
  // kept mark is really visible.
  EXPECT_FALSE(SamePixels(Draw("Datei&"), Draw("Datei")));
}

TEST_F(MenuHtml, DisabledCaptionIsGreyAndKeepsItsBoldWord) {
  const PixelBuffer img = Draw("<B>Datei</B>", false);
  // The smallest value stands for the darkest pixel, as the text is grey on white. Any black left
  // in the caption would bring it below 0x808080.
  std::uint32_t darkest = 0xFFFFFF;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) darkest = std::min(darkest, img.at(x, y) & 0xFFFFFF);
  EXPECT_EQ(darkest, 0x808080u);
  EXPECT_EQ(Measure("<B>Datei</B>", false).right, Measure("<B>Datei</B>").right);
  EXPECT_GT(Measure("<B>Datei</B>").right, Measure("Datei").right);
}

TEST_F(MenuHtml, MeasuringLaysOutOneLineInTwoThousandPixelsUnlessBroken) {
  // Two words of 300 characters with a blank between them could break there; the same height as a
  // single word shows that they stay on one line.
  const AnsiString longCaption(300, 'x');
  const TRect one = Measure(longCaption + " " + longCaption);
  EXPECT_GT(one.right - one.left, 600);
  EXPECT_EQ(one.left, 5);
  EXPECT_EQ(one.top, 7);
  const TRect single = Measure("Datei");
  EXPECT_EQ(one.bottom, single.bottom);
  const TRect two = Measure("Datei<BR>Ende");
  EXPECT_EQ(two.bottom - 7, 2 * (single.bottom - 7));
}

TEST_F(MenuHtml, InstalledDrawerDrawsThroughTheCompactProfile) {
  InstallMenuHtml();
  ASSERT_NE(MenuHtmlClass, nullptr);
  std::unique_ptr<TAbstractMenuHtml> drawer = MenuHtmlClass();
  TMenuItem item(nullptr);
  item.SetEnabled(false);
  TBitmap bitmap;
  TRect r{5, 7, 5, 7};
  drawer->MeasureCaption(&item, bitmap.Canvas(), r, "<B>x</B>", 0);
  EXPECT_EQ(r, Measure("<B>x</B>", false));
  StopMenus();
}

TEST_F(MenuHtml, OptionSetsChangeOnlyOnADifferentValue) {
  StartMenus();
  TMainMenu menu(nullptr);
  TMenuBitmaps* bits = MenuBitmaps();
  // The flags are set by hand, so that a later false can only come from a changed option. Storing
  // the present value must leave them alone; a new one clears both, although just the popup's set
  // was changed.
  bits->MenuBar.Valid = bits->Popup.Valid = true;
  SetPopupOptions(&menu, GetPopupOptions(&menu));
  EXPECT_TRUE(bits->Popup.Valid);
  EXPECT_FALSE(MenuOptionSet(&menu, 1).Changed);
  SetPopupOptions(&menu, 3);
  EXPECT_EQ(GetPopupOptions(&menu), 3);
  EXPECT_TRUE(MenuOptionSet(&menu, 1).Changed);
  EXPECT_FALSE(bits->MenuBar.Valid || bits->Popup.Valid);

  // Adding 1 makes the value differ in each round, since an equal one would change nothing. The
  // order 2, 0, 1 has owner drawing go on, off and on again.
  for (Byte mode : {Byte(2), Byte(0), Byte(1)}) {
    MenuOptionSet(&menu, 0).OwnerDrawMode = mode;
    SetMenuBarOptions(&menu, GetMenuBarOptions(&menu) + 1);
    EXPECT_EQ(menu.OwnerDraw(), mode != 0) << int(mode);
  }

  int changes = 0;
  TMenuBackground* background = GetPopupBackground(&menu);
  background->OnChange = [&](TObject*) { ++changes; };
  SetBackgroundStyle(background, 4);
  // The second call stores the style already there and must not raise OnChange again.
  SetBackgroundStyle(background, 4);
  EXPECT_EQ(changes, 1);
  StopMenus();
}

TEST_F(MenuHtml, LookAndFeelRulesReachTheOptionSets) {
  StartMenus();
  TPopupMenu menu(nullptr);
  ApplyMenuOptions(&menu, true);
  ApplyMenuOptions(&menu, false);
  EXPECT_EQ(GetPopupOptions(&menu), 4);
  EXPECT_EQ(GetMenuBarOptions(&menu), 4);
  EXPECT_EQ(GetPopupBackground(&menu)->Style, 4);
  EXPECT_EQ(GetMenuBarBackground(&menu)->Style, 4);
  StopMenus();
  // Stopping also has to take the hook back, or it would stay set for tests that run later in the
  // process.
  EXPECT_EQ(LookAndFeelMenuOptionsProc, nullptr);
}

}  // namespace
}  // namespace qz
