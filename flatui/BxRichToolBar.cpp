/*
 * Keeps a row of buttons and combo boxes in step with one rich edit control, in both directions. A
 * selection change in the editor runs MirrorSelection, which sets the buttons and combos from the
 * selection's formatting. The formatting handlers go the other way: they test Ready and write to
 * the selection or its paragraph. The updating_ flag keeps the two apart, because Ready is false
 * while mirroring runs. SetRichEditor joins the bar to an editor it does not own, and Notification
 * lets go of an editor that is destroyed first.
 */
#include "flatui/BxRichToolBar.h"

#include "module/forms/core/UTolvanChannelClass.h"
#include "platform/classes/Properties.h"
#include "platform/controls/FormReader.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>

QZ_FORM_RESOURCE(BxRichToolBar)

namespace qz {

namespace {

enum TGlyphKind { gkCut, gkCopy, gkPaste, gkBold, gkItalic, gkUnderline, gkLeft, gkCentre, gkRight, gkTable, gkUndo };

// The buttons' 16 x 16 pictures, drawn on olive (the bottom-left pixel is the transparent colour).
void DrawToolGlyph(TGlyphKind kind, TBitmap* b) {
  b->SetSize(16, 16);
  TCanvas* c = b->Canvas();
  c->Brush()->SetColor(clOlive);
  c->FillRect(Rect(0, 0, 16, 16));
  c->Pen()->SetColor(clBlack);
  c->Brush()->SetColor(clWhite);
  // Draws one line per span, 3 pixels apart from y = 3, so four spans end at y = 12. LineTo leaves
  // out its end point: {2, 14} covers columns 2 to 13.
  auto lines = [&](std::initializer_list<std::pair<int, int>> spans) {
    int y = 3;
    for (auto [left, right] : spans) {
      c->MoveTo(left, y);
      c->LineTo(right, y);
      y += 3;
    }
  };
  auto letter = [&](const char* text, TFontStyles style) {
    c->Font()->SetName("Times New Roman");
    c->Font()->SetHeight(-13);
    c->Font()->SetStyle(style.Include(fsBold));
    c->Font()->SetColor(clBlack);
    // A clear brush keeps the olive behind the letter; an opaque text background would cut a box
    // out of the transparent area.
    c->Brush()->SetStyle(bsClear);
    TRect r = Rect(0, 0, 16, 16);
    DrawText(c->Handle(), text, 1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  };
  switch (kind) {
    case gkCut:
      c->Ellipse(2, 10, 7, 15);
      c->Ellipse(9, 10, 14, 15);
      c->MoveTo(5, 10);
      c->LineTo(11, 1);
      c->MoveTo(11, 10);
      c->LineTo(5, 1);
      break;
    case gkCopy:
      c->Rectangle(1, 1, 9, 11);
      c->Rectangle(6, 5, 14, 15);
      break;
    case gkPaste:
      c->Brush()->SetColor(clGray);
      c->Rectangle(2, 2, 12, 15);
      c->Brush()->SetColor(clWhite);
      c->Rectangle(7, 6, 15, 15);
      break;
    case gkBold: letter("B", {}); break;
    case gkItalic: letter("I", {fsItalic}); break;
    case gkUnderline: letter("U", {fsUnderline}); break;
    case gkLeft: lines({{2, 14}, {2, 10}, {2, 14}, {2, 10}}); break;
    case gkCentre: lines({{2, 14}, {4, 12}, {2, 14}, {4, 12}}); break;
    case gkRight: lines({{2, 14}, {6, 14}, {2, 14}, {6, 14}}); break;
    case gkTable:
      c->Rectangle(1, 2, 15, 14);
      c->MoveTo(1, 6);
      c->LineTo(15, 6);
      c->MoveTo(1, 10);
      c->LineTo(15, 10);
      c->MoveTo(8, 2);
      c->LineTo(8, 14);
      break;
    case gkUndo: {
      const TPoint arrow[] = {{4, 2}, {2, 6}, {6, 7}};
      const TPoint bow[] = {{3, 5}, {8, 4}, {12, 6}, {13, 10}, {10, 13}};
      c->Polyline(arrow);
      c->Polyline(bow);
      break;
    }
  }
}

}  // namespace

// The stored form is read in this body and not in the base constructor: the child pointers'
// nullptr initialisers run after the base constructor and would wipe anything set there.
TBxRichToolBar::TBxRichToolBar(TComponent* owner) : TToolBarBox(owner, TStoredForm{}) { CreateFromStoredForms(); }

TBxRichToolBar::~TBxRichToolBar() {
  // The event is cleared only while it still points here, so a handler that someone else has put
  // in its place survives.
  if (richEditor_ && richEditor_->OnSelectionChange.Instance() == this) richEditor_->OnSelectionChange = nullptr;
}

int TBxRichToolBar::FontSizeOf(const AnsiString& text) { return std::clamp(StrToIntDef(text, 8), 5, 72); }

// Needs an editor; the callers test richEditor_ first.
bool TBxRichToolBar::Locked() const {
  return richEditor_->ReadOnly() || richEditor_->SelAttributes()->Protected();
}

void TBxRichToolBar::SetRichEditor(TCustomRichEdit* editor) {
  if (editor == richEditor_) return;
  if (richEditor_) richEditor_->RemoveFreeNotification(this);
  richEditor_ = editor;
  if (editor) {
    editor->FreeNotification(this);
    editor->OnSelectionChange = TNotifyEvent(this, &TBxRichToolBar::MirrorSelection);
    FontName->OnChange = TNotifyEvent(this, &TBxRichToolBar::FontNameChange);
    MirrorSelection();
    EnableControls(true);
  } else {
    FontName->OnChange = nullptr;
    EnableControls(false);
  }
}

void TBxRichToolBar::Notification(TComponent* component, TOperation operation) {
  TToolBarBox::Notification(component, operation);
  if (operation == opRemove && component == richEditor_) {
    // The editor is going: its event dies with it.
    richEditor_ = nullptr;
    if (FontName) FontName->OnChange = nullptr;
    EnableControls(false);
  }
}

void TBxRichToolBar::EnableControls(bool enabled) {
  // The children are switched only when OwnerIsWinControlForm is false; the bar's visibility
  // follows in both cases.
  if (!OwnerIsWinControlForm())
    for (int i = 0; i < ControlCount(); ++i) Controls(i)->SetEnabled(enabled);
  SetVisible(enabled);
}

void TBxRichToolBar::BxRichToolBarCreate(TObject*) {
  static constexpr std::pair<TFlatSpeedButton* TBxRichToolBar::*, TGlyphKind> kGlyphs[] = {
      {&TBxRichToolBar::scut, gkCut},       {&TBxRichToolBar::scopy, gkCopy},   {&TBxRichToolBar::spaste, gkPaste},
      {&TBxRichToolBar::sbold, gkBold},     {&TBxRichToolBar::sitalic, gkItalic},
      {&TBxRichToolBar::sunderline, gkUnderline}, {&TBxRichToolBar::sl, gkLeft}, {&TBxRichToolBar::sc, gkCentre},
      {&TBxRichToolBar::sr, gkRight},       {&TBxRichToolBar::sBullet, gkTable}, {&TBxRichToolBar::sundo, gkUndo}};
  // The callback holds its own copy of kind, because it may run after the loop variable is gone.
  for (auto [button, kind] : kGlyphs)
    (this->*button)->SetGlyphLater([kind = kind](TBitmap* glyph) { DrawToolGlyph(kind, glyph); });
  EnableControls(false);
  if (OwnerIsWinControlForm()) return;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* control = Controls(i);
    // A child may grow by a fifth of its present width: 100 allows 120, and 23 allows 27 because
    // the fraction is cut.
    control->Constraints()->SetMaxWidth(static_cast<int>(control->Width() * 1.2));
  }
}

// ---- mirroring ----------------------------------------------------------------------------------------------

void TBxRichToolBar::MirrorSelection(TObject*) {
  if (updating_ || !richEditor_) return;
  // Setting the combos can raise their change events; with the flag up these do nothing, so
  // mirrored values are not written back to the text.
  updating_ = true;
  try {
    TTextAttributes* attributes = richEditor_->SelAttributes();
    const TFontStyles style = attributes->Style();
    sbold->SetDown(style.Contains(fsBold));
    sitalic->SetDown(style.Contains(fsItalic));
    sunderline->SetDown(style.Contains(fsUnderline));
    lastFontSize_ = attributes->Size();
    TStrings* sizes = FontSizes->Items();
    for (int i = 0; i < sizes->Count(); ++i)
      if (StrToIntDef(sizes->Strings(i), 0) == lastFontSize_) {
        FontSizes->SetItemIndex(i);
        break;
      }
    // The text is set even when no item matched, so a size that is not in the list is still shown.
    FontSizes->SetText(IntToStr(lastFontSize_));
    FontName->SelectListedFace(attributes->Name());
    for (int i = 0; i < FontColorButton->Items()->Count(); ++i)
      if (FontColorButton->ItemColor(i) == attributes->Color()) {
        FontColorButton->SetItemIndex(i);
        break;
      }
    switch (richEditor_->Paragraph()->Alignment()) {
      case taLeftJustify: sl->SetDown(true); break;
      case taRightJustify: sr->SetDown(true); break;
      case taCenter: sc->SetDown(true); break;
    }
  } catch (...) {
    // Without this reset an exception would leave Ready false for good and the formatting handlers
    // without effect.
    updating_ = false;
    throw;
  }
  updating_ = false;
}

// ---- handlers -----------------------------------------------------------------------------------------------

void TBxRichToolBar::scutClick(TObject*) {
  if (richEditor_ && !Locked()) richEditor_->CutToClipboard();
}

void TBxRichToolBar::scopyClick(TObject*) {
  if (richEditor_) richEditor_->CopyToClipboard();
}

void TBxRichToolBar::spasteClick(TObject*) {
  if (richEditor_ && !Locked()) richEditor_->PasteFromClipboard();
}

// The button's state after the click decides whether the style is added or removed. Starting from
// the selection's present set keeps the other styles: bold text with italic pressed becomes bold
// and italic.
void TBxRichToolBar::ToggleStyle(TFontStyle style, TFlatSpeedButton* button) {
  if (!Ready()) return;
  TFontStyles styles = richEditor_->SelAttributes()->Style();
  if (button->Down())
    styles.Include(style);
  else
    styles.Exclude(style);
  richEditor_->SelAttributes()->SetStyle(styles);
}

void TBxRichToolBar::sboldClick(TObject*) { ToggleStyle(fsBold, sbold); }
void TBxRichToolBar::sitalicClick(TObject*) { ToggleStyle(fsItalic, sitalic); }
void TBxRichToolBar::sunderlineClick(TObject*) { ToggleStyle(fsUnderline, sunderline); }

void TBxRichToolBar::Align(TAlignment alignment) {
  if (!Ready()) return;
  richEditor_->Paragraph()->SetAlignment(alignment);
  // Reads the alignment back, so the buttons show what the paragraph really has.
  MirrorSelection();
}

void TBxRichToolBar::slClick(TObject*) { Align(taLeftJustify); }
void TBxRichToolBar::scClick(TObject*) { Align(taCenter); }
void TBxRichToolBar::srClick(TObject*) { Align(taRightJustify); }

void TBxRichToolBar::sundoClick(TObject*) {
  if (richEditor_ && !Locked() && richEditor_->HandleAllocated()) SendMessage(richEditor_->Handle(), EM_UNDO, 0, 0);
}

// Opens a helper window whose class is looked up by name at run time. Nothing is shown when the
// class is not found or is not a form, and an exception on the way ends the click quietly.
void TBxRichToolBar::sBulletClick(TObject*) {
  if (!Ready()) return;
  try {
    TClass cls = nullptr;
    if (!FindPluginClass("TFSimpleRTFAddonClass", cls)) return;
    auto* window = dynamic_cast<TCustomForm*>(cls->Create(nullptr));
    if (!window) return;
    SetObjectProp(window, "TargetEditor", richEditor_);
    const TPoint p = ClientToScreen(Point(sBullet->Left(), sBullet->Top() + sBullet->Height()));
    window->SetLeft(p.x);
    window->SetTop(p.y);
    window->Show();
  } catch (...) {
  }
}

void TBxRichToolBar::FontColorButtonClick(TObject*) {
  if (Ready()) richEditor_->SelAttributes()->SetColor(FontColorButton->Value());
}

void TBxRichToolBar::FontNameChange(TObject*) {
  if (!Ready()) return;
  KeepSelectionVisible(true);
  // While the list is open the user may still be browsing; the font is applied once the list is
  // closed and an item is chosen.
  if (!FontName->DroppedDown() && FontName->ItemIndex() >= 0)
    richEditor_->SelAttributes()->SetName(FontName->Items()->Strings(FontName->ItemIndex()));
}

void TBxRichToolBar::FontSizesChange(TObject*) {
  if (!Ready()) return;
  KeepSelectionVisible(true);
  // Applies whatever the box holds: the text "1" sets size 5 through the clamp, "12" sets 12.
  richEditor_->SelAttributes()->SetSize(FontSizeOf(FontSizes->Text()));
}

void TBxRichToolBar::KeepSelectionVisible(bool visible) {
  // The message's first argument means hide, hence the inversion: 0 shows the selection and 1
  // hides it.
  if (richEditor_ && richEditor_->HandleAllocated())
    SendMessage(richEditor_->Handle(), EM_HIDESELECTION, visible ? 0 : 1, 1);
}

// The focus has left the editor for a combo, and the selection must stay visible to show which
// text a choice will affect.
void TBxRichToolBar::ComboEnter(TObject*) { KeepSelectionVisible(true); }

void TBxRichToolBar::ComboExit(TObject*) {
  // When the focus went back to the editor the selection has to stay visible, so it is hidden only
  // otherwise.
  if (richEditor_ && !richEditor_->Focused()) KeepSelectionVisible(false);
}

void TBxRichToolBar::Publish(TPublisher<TBxRichToolBar>& p) {
  using T = TBxRichToolBar;
  p.Object("RichEditor", &T::RichEditor, &T::SetRichEditor);
  // The strings are the names by which the stored form finds children and handlers, so a renamed
  // member must keep its string. The buttons share one pointer type and fit in one list; the
  // combos differ in type and follow singly.
  for (auto [name, field] : {std::pair{"scut", &T::scut}, std::pair{"scopy", &T::scopy}, std::pair{"spaste", &T::spaste},
                             std::pair{"sbold", &T::sbold}, std::pair{"sitalic", &T::sitalic},
                             std::pair{"sunderline", &T::sunderline}, std::pair{"sl", &T::sl}, std::pair{"sc", &T::sc},
                             std::pair{"sr", &T::sr}, std::pair{"sBullet", &T::sBullet}, std::pair{"sundo", &T::sundo}})
    p.Object(name, field, field);
  p.Object("FontColorButton", &T::FontColorButton, &T::FontColorButton);
  p.Object("FontName", &T::FontName, &T::FontName);
  p.Object("FontSizes", &T::FontSizes, &T::FontSizes);
  p.Method("BxRichToolBarCreate", &T::BxRichToolBarCreate);
  p.Method("scutClick", &T::scutClick);
  p.Method("scopyClick", &T::scopyClick);
  p.Method("spasteClick", &T::spasteClick);
  p.Method("sboldClick", &T::sboldClick);
  p.Method("sitalicClick", &T::sitalicClick);
  p.Method("sunderlineClick", &T::sunderlineClick);
  p.Method("slClick", &T::slClick);
  p.Method("scClick", &T::scClick);
  p.Method("srClick", &T::srClick);
  p.Method("sBulletClick", &T::sBulletClick);
  p.Method("sundoClick", &T::sundoClick);
  p.Method("FontColorButtonClick", &T::FontColorButtonClick);
  p.Method("FontNameChange", &T::FontNameChange);
  p.Method("FontSizesChange", &T::FontSizesChange);
  p.Method("ComboEnter", &T::ComboEnter);
  p.Method("ComboExit", &T::ComboExit);
}

}  // namespace qz
