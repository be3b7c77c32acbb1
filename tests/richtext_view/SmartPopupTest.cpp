// The smart popup button of the viewer: placed at its item's draw item by the settings' position and kept
// inside the document area, placed again after formatting, clicked by its shortcut and by the mouse (the
// viewer's event, the menu dropped down below it), freed with the document, painted in the settings' colours.
#include "richtext/view/control/RichFlow.h"

#include "platform/controls/Forms.h"
#include "platform/controls/Menus.h"
#include "platform/gui/Messages.h"
#include "richtext/model/RFCommon.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFStyle.h"
#include "richtext/model/RFTextStyles.h"
#include "richtext/view/control/RFRFData.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

class TKeyRichFlow : public TCustomRichFlow {
 public:
  using TCustomRichFlow::KeyDown;
  using TCustomRichFlow::TCustomRichFlow;
};

// A menu that notes where it would drop down instead of tracking the mouse.
class TNotingMenu : public TPopupMenu {
 public:
  using TPopupMenu::TPopupMenu;
  void Popup(int x, int y) override { shown.push_back(TPoint(x, y)); }
  std::vector<TPoint> shown;
};

class SmartPopupTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitGui();
    RFRegisterItemClasses();
  }
  SmartPopupTest() : style_(nullptr) {
    TFontInfo* font = style_.TextStyles()->GetItem(0);
    font->FontName = "Courier New";
    font->Size = 10;
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetBounds(0, 0, 400, 300);
    rf_ = new TKeyRichFlow(form_.get());
    rf_->SetParent(form_.get());
    rf_->SetBounds(0, 0, 300, 200);
    rf_->SetStyle(&style_);
    form_->Show();
    for (const char* text : {"first", "second", "third"}) rf_->AddTextNL(text, 0, 0, 0);
    rf_->Format();
    Application->ProcessMessages();
  }
  ~SmartPopupTest() override {
    form_.reset();
    Application->ProcessMessages();
  }
  TRichFlowRFData* Data() { return rf_->RFData(); }
  TRFSmartPopupButton* Show(int itemNo) {
    Data()->ShowSmartPopupButton(Data(), itemNo);
    return Data()->SmartPopupButton();
  }
  const TRFDrawLineInfo& DrawItemOf(int itemNo) {
    return *Data()->DrawItems()->GetItems(Data()->FindDrawItemOfItem(itemNo));
  }

  TRFStyle style_;
  TOwned<TForm> form_;
  TKeyRichFlow* rf_ = nullptr;
};

TEST_F(SmartPopupTest, PlacedAtItsItemByPositionAndKeptInsideTheArea) {
  TRFSmartPopupProperties* props = rf_->GetSmartPopupProperties();
  TRFSmartPopupButton* button = Show(1);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(props->Button, button);
  EXPECT_EQ(button->Parent(), rf_);
  EXPECT_TRUE(button->Visible());
  EXPECT_EQ(button->Item(), rf_->GetItem(1));
  // 16 pixels square and the drop-down arrow's 9.
  EXPECT_EQ(button->Width(), 25);
  EXPECT_EQ(button->Height(), 16);

  const TRFDrawLineInfo& d = DrawItemOf(1);
  struct Case {
    TRFSmartPopupPosition position;
    int left, top;
  } cases[] = {
      {rfsppTopLeft, d.Left - 25, d.Top - 16},
      {rfsppTopRight, d.Left + d.Width, d.Top - 16},
      {rfsppBottomRight, d.Left + d.Width, d.Top + d.Height},
      {rfsppBottomLeft, d.Left - 25, d.Top + d.Height},
  };
  for (const Case& c : cases) {
    props->Position = c.position;
    rf_->Format();
    EXPECT_EQ(button->Left(), c.left) << c.position;
    EXPECT_EQ(button->Top(), c.top) << c.position;
    EXPECT_EQ(button->Tag(), c.top) << c.position;
  }

  // Past the right edge of the area the button keeps inside it; a scrolled document moves it by the offset.
  rf_->AddTextNL(AnsiString(200, 'x'), 0, 0, 0);
  for (int i = 0; i < 40; ++i) rf_->AddTextNL("more", 0, 0, 0);
  rf_->Format();
  props->Position = rfsppBottomRight;
  button = Show(3);
  const TRFDrawLineInfo& wide = DrawItemOf(3);
  ASSERT_GT(wide.Left + wide.Width + 25, rf_->ClientWidth());
  EXPECT_EQ(button->Left(), std::max(rf_->XSize(), rf_->ClientWidth()) - 25);
  EXPECT_EQ(button->Top(), wide.Top + wide.Height);
  rf_->SetVScrollPos(2);
  EXPECT_EQ(button->Top(), wide.Top + wide.Height - 2 * rf_->VSmallStep());
  rf_->SetVScrollPos(0);

  // Items inserted before it: found again after formatting; its item deleted: the button goes.
  int at = 0;
  auto* rule = new TRFBreakItemInfo;
  rule->StyleNo = rfsBreak;
  Data()->InsertItemObject(at, "", rule);
  rf_->Format();
  ASSERT_NE(Data()->SmartPopupButton(), nullptr);
  EXPECT_EQ(button->ItemNo, 4);
  EXPECT_EQ(button->Top(), DrawItemOf(4).Top + DrawItemOf(4).Height);
  Data()->DeleteItems(4, 1);
  rf_->Format();
  EXPECT_EQ(Data()->SmartPopupButton(), nullptr);
  EXPECT_EQ(props->Button, nullptr);
}

TEST_F(SmartPopupTest, ShortcutAndClickRaiseTheEventAndDropTheMenuDown) {
  TRFSmartPopupProperties* props = rf_->GetSmartPopupProperties();
  auto* menu = new TNotingMenu(form_.get());
  props->Menu = menu;
  std::vector<std::pair<TObject*, TCustomControl*>> clicks;
  rf_->OnSmartPopupClick = [&](TObject* sender, TCustomControl* b) { clicks.emplace_back(sender, b); };

  Word key = VK_DOWN;
  rf_->KeyDown(key, TShiftState{ssCtrl, ssShift});  // no button shown: nothing
  EXPECT_TRUE(clicks.empty());
  TRFSmartPopupButton* button = Show(0);
  rf_->KeyDown(key, TShiftState{ssCtrl});
  EXPECT_TRUE(clicks.empty());
  rf_->KeyDown(key, TShiftState{ssCtrl, ssShift});
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].first, rf_);
  EXPECT_EQ(clicks[0].second, button);
  ASSERT_EQ(menu->shown.size(), 1u);
  EXPECT_EQ(menu->shown[0], button->ClientToScreen(TPoint(0, button->Height())));
  EXPECT_EQ(menu->PopupComponent(), button);

  // Another shortcut; a mouse click; a simple button raises only the event.
  props->ShortCut = ShortCut(VK_F2, TShiftState{});
  key = VK_F2;
  rf_->KeyDown(key, TShiftState{});
  button->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  button->Perform(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
  EXPECT_EQ(clicks.size(), 3u);
  EXPECT_EQ(menu->shown.size(), 3u);
  props->ButtonType = rfsptSimple;
  rf_->KeyDown(key, TShiftState{});
  EXPECT_EQ(clicks.size(), 4u);
  EXPECT_EQ(menu->shown.size(), 3u);
}

// Clearing, hiding, a second Show and the control's end each free the button once (the sanitizer checks).
TEST_F(SmartPopupTest, FreedWithTheDocument) {
  TRFSmartPopupProperties* props = rf_->GetSmartPopupProperties();
  Show(0);
  Show(1);
  EXPECT_EQ(rf_->ControlCount(), 1);
  rf_->Clear();
  EXPECT_EQ(Data()->SmartPopupButton(), nullptr);
  EXPECT_EQ(props->Button, nullptr);
  EXPECT_EQ(rf_->ControlCount(), 0);

  rf_->AddTextNL("again", 0, 0, 0);
  rf_->Format();
  Show(0);
  rf_->HideSmartPopup();
  EXPECT_EQ(rf_->ControlCount(), 0);

  // Settings made anew while a button shows know it; the control's end frees the button.
  TRFSmartPopupButton* button = Show(0);
  rf_->SetSmartPopupProperties(nullptr);
  EXPECT_EQ(rf_->GetSmartPopupProperties()->Button, button);
  form_.reset();
}

TEST_F(SmartPopupTest, PaintedInTheSettingsColoursWithTheArrow) {
  TRFSmartPopupProperties* props = rf_->GetSmartPopupProperties();
  props->SetColor(clYellow);
  props->SetLineColor(clRed);
  props->SetHoverColor(clAqua);
  props->SetHoverLineColor(clBlue);
  TRFSmartPopupButton* button = Show(0);
  TOwned<TBitmap> shot(new TBitmap);
  shot->SetSize(button->Width(), button->Height());
  auto pixel = [&](int x, int y) {
    button->PaintTo(shot->Canvas(), 0, 0);
    return shot->Canvas()->Pixels(x, y);
  };
  const int arrowX = 16 + 4, arrowY = 8;
  EXPECT_EQ(pixel(0, 0), clRed);
  EXPECT_EQ(pixel(24, 15), clRed);
  EXPECT_EQ(pixel(8, 8), clYellow);
  EXPECT_EQ(pixel(arrowX, arrowY), clRed);
  EXPECT_EQ(pixel(arrowX, arrowY + 4), clYellow);
  button->Perform(CM_MOUSEENTER, 0, 0);
  EXPECT_TRUE(button->Hovered());
  EXPECT_EQ(pixel(0, 0), clBlue);
  EXPECT_EQ(pixel(8, 8), clAqua);
  EXPECT_EQ(pixel(arrowX, arrowY), clBlue);
  button->Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(pixel(8, 8), clYellow);

  // The viewer's picture shows the button over the document.
  TOwned<TBitmap> view(new TBitmap);
  view->SetSize(rf_->Width(), rf_->Height());
  rf_->PaintTo(view->Canvas(), 0, 0);
  int yellow = 0;
  for (int y = 0; y < rf_->Height(); ++y)
    for (int x = 0; x < rf_->Width(); ++x) yellow += view->Canvas()->Pixels(x, y) == clYellow;
  EXPECT_EQ(yellow, (25 - 2) * (16 - 2) - 1 - 3 - 5);  // inside the frame, less the arrow's rows
}

}  // namespace
}  // namespace qz
