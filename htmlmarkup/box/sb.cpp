/*
 * Shows markup text in a modal box as a message or a question, with an input panel as a third
 * layout. HtmlBoxStartup routes HtmlMessageProc to RunBox, which logs the text, lets
 * MessageBoxHandler answer if one is set, and otherwise fills a form from CreateHtmlBox.
 * FormCreate must have run before RunBox touches the form, because it creates the labels, the
 * field and the glyphs. FormShow then fits the height to the text, and the key, button and link
 * handlers end the box by setting its modal result.
 */
#include "htmlmarkup/box/sb.h"

#include "flatui/FlatUtilitys.h"
#include "foundation/Ustrutils.h"
#include "foundation/ui/ForceForeground.h"
#include "foundation/ui/FormHook.h"
#include "foundation/ui/UFormPlacement.h"
#include "htmlmarkup/HTMLMarkup.h"
#include "platform/controls/FormReader.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/StrUtils.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>

QZ_FORM_RESOURCE(sb)

namespace qz {

namespace {

// No shape drawn below uses this colour, so background pixels stay distinct from the picture.
constexpr TColor MaskColor = clFuchsia;

// A picture of the given size on the mask colour, drawn by `draw`.
template <class Draw>
TOwned<TBitmap> Picture(int width, int height, Draw draw) {
  // The whole area is filled before `draw` runs, since the shapes cover only part of it.
  TOwned<TBitmap> b(new TBitmap);
  b->SetWidth(width);
  b->SetHeight(height);
  TCanvas* c = b->Canvas();
  c->Brush()->SetColor(MaskColor);
  c->FillRect(Rect(0, 0, width, height));
  draw(c);
  return b;
}

// Colours are written blue, green, red: 0x0000E0 is a red and 0xFFF4E8 a pale blue.
void Outlined(TCanvas* c, TColor fill, TColor line) {
  c->Brush()->SetColor(fill);
  c->Pen()->SetColor(line);
}

// Yes, Close and Accept: a green arrow to the right.
TOwned<TBitmap> ArrowGlyph() {
  return Picture(16, 16, [](TCanvas* c) {
    Outlined(c, 0x00B000, 0x006000);
    const std::array<TPoint, 7> arrow{Point(1, 6), Point(8, 6), Point(8, 2), Point(14, 8), Point(8, 14),
                                      Point(8, 10), Point(1, 10)};
    c->Polygon(arrow);
  });
}

// No and Cancel: a red cross.
TOwned<TBitmap> CrossGlyph() {
  return Picture(16, 16, [](TCanvas* c) {
    Outlined(c, 0x0000E0, 0x000080);
    const std::array<TPoint, 12> cross{Point(2, 4), Point(4, 2), Point(8, 6), Point(12, 2), Point(14, 4),
                                       Point(10, 8), Point(14, 12), Point(12, 14), Point(8, 10), Point(4, 14),
                                       Point(2, 12), Point(6, 8)};
    c->Polygon(cross);
  });
}

// Help: a yellow disc with a question mark, beside its greyed twin for the disabled state.
TOwned<TBitmap> HelpGlyph() {
  TOwned<TBitmap> mark = Picture(18, 18, [](TCanvas* c) {
    Outlined(c, 0x00E0FF, 0x0080A0);
    c->Ellipse(1, 1, 17, 17);
    c->Font()->SetName("Tahoma");
    c->Font()->SetHeight(-12);
    c->Font()->SetStyle(TFontStyles{fsBold});
    c->Font()->SetColor(clBlack);
    // Without the clear brush the text would paint its own background over the disc.
    c->Brush()->SetStyle(bsClear);
    // Centred on (9, 9), the middle of the 18 pixel picture: a mark 6 wide starts at x = 6.
    c->TextOut(9 - c->TextWidth("?") / 2, 9 - c->TextHeight("?") / 2, "?");
  });
  TOwned<TBitmap> grey = CreateDisabledGlyph(mark.get());
  return Picture(36, 18, [&](TCanvas* c) {
    c->Draw(0, 0, mark.get());
    c->Draw(18, 0, grey.get());
  });
}

// The message and question picture: a speech bubble.
TOwned<TBitmap> BubblePicture() {
  return Picture(24, 24, [](TCanvas* c) {
    Outlined(c, 0xFFF4E8, 0x905020);
    const std::array<TPoint, 3> tail{Point(6, 14), Point(4, 22), Point(12, 16)};
    c->Polygon(tail);
    // Drawn after the tail so that the bubble covers the tail's upper corners at (6, 14) and (12,
    // 16).
    c->Ellipse(1, 2, 23, 18);
    c->Brush()->SetColor(0x905020);
    for (int x : {7, 11, 15}) c->FillRect(Rect(x, 9, x + 2, 11));
  });
}

// The input field with its stored settings: drop-down style with a check box, the list as wide as the field.
TFSB_InputField* CreateInputField(TFSB_BOX* box) {
  auto* field = new TFSB_InputField(box);
  field->SetName("FINPE");
  field->SetParent(box->FlatPanel1);
  field->SetBounds(116, 2, 289, 21);
  field->SetStyle(csDropDown);
  field->SetDrawStyle(IEditTypes::fsFlat);
  field->SetItemHeight(19);
  field->SetEmptyText("Eingabe");
  field->SetDataDraggingEnabled(false);
  field->SetShowCheckBox(true);
  field->SetDropDownWidth(0);
  field->SetTabOrder(0);
  field->OnKeyPress = TKeyPressEvent(box, &TFSB_BOX::FINPEKeyPress);
  field->OnDrawItem = TDrawItemEvent(box, &TFSB_BOX::FINPEDrawItem);
  return field;
}

// Serves both the message label, which sits on the box itself, and the help label inside FP_help.
// Both report to LabelLinkOpened, so a link in either one closes the box.
TSBHTM* CreateBoxLabel(TFSB_BOX* box, TWinControl* parent) {
  auto* label = new TSBHTM(box);
  label->SetParent(parent);
  label->SetAlign(alTop);
  label->SetTop(0);
  label->SetAutoSizeType(asVertical);
  label->SetAutoSizing(true);
  label->OnLinkOpened = TNotifyEvent(box, &TFSB_BOX::LabelLinkOpened);
  return label;
}

// An empty caption falls back to the application's title; without an Application it stays empty.
AnsiString BoxCaption(const AnsiString& caption) {
  return caption.empty() && Application ? Application->Title() : caption;
}

// The markup as plain text with the escapes of HtmlEscape undone.

void LogBoxText(const AnsiString& markup) {
  // The variable names the log file; when it is unset or empty nothing is written.
  const char* log = std::getenv("QZ_MESSAGE_LOG");
  if (!log || !*log) return;
  // Binary mode and the replaced line ends keep every break a single "\n". The temporary stream
  // appends one entry and closes at the end of the statement; if the file can't be opened, the
  // text is dropped silently.
  std::ofstream(log, std::ios::app | std::ios::binary)
      << AnsiToUtf8(StringReplace(HtmlPlainText(markup), "\r\n", "\n", rfReplaceAll)) << '\n';
}

// Fills a new box for one text and panel, shows it modally and frees it; the modal result.
TModalResult RunBox(const AnsiString& text, const AnsiString& helpText, const AnsiString& caption, bool question) {
  // Logging comes first so that texts answered by the handler are recorded too.
  LogBoxText(text);
  if (MessageBoxHandler) {  // a front end without windows answers every message box itself
    const int answer = MessageBoxHandler(HtmlPlainText(text), BoxCaption(caption),
                                         question ? MB_YESNO | MB_ICONQUESTION : MB_OK | MB_ICONINFORMATION);
    // Yes and OK both count as mrOk, any other answer as mrCancel, so callers need not know who
    // answered.
    return answer == IDYES || answer == IDOK ? mrOk : mrCancel;
  }
  // The box is freed when this function returns, after ShowModal has delivered its result by
  // value.
  TOwned<TFSB_BOX> box(CreateHtmlBox());
  box->HelpText.clear();
  box->FP_help->Hide();
  box->MessageLabel->SetHTMLText(TextToHtmlLines(text));
  (question ? box->Pquestion : box->Pmsg)->Show();
  box->SetCaption(BoxCaption(caption));
  (question ? box->FBhelpQ : box->FBhelpS)->SetVisible(!helpText.empty());
  box->HelpText = helpText;
  // FormShow gives this button the focus: the yes button for a question, the single button for a
  // message.
  box->FirstAnswer = question ? box->FB_OK : box->FB_BREAK2;
  return box->ShowModal();
}

}  // namespace


TFSB_BOX* CreateHtmlBox() {
  // The caller has to free the box; RunBox does so through its TOwned.
  TFSB_BOX* box = CreateForm<TFSB_BOX>(IsFormHookLocked() ? nullptr : Application);
  box->SetColor(clWhite);
  PlaceFormOnMonitor(box, false);
  return box;
}

void HtmlBoxStartup() {
  HtmlMessageProc = [](const AnsiString& text, const AnsiString& helpText, const AnsiString& caption, bool question) {
    // Only mrOk gives true, so a question that is cancelled, or left through a link, counts as no.
    return RunBox(text, helpText, caption, question) == mrOk;
  };
}

// ---- the box ------------------------------------------------------------------------------------------------

void TFSB_BOX::FormCreate(TObject*) {
  LinkOpened = false;
  // The labels must exist before FitToScreen sets their fonts, and the field before its height is
  // used for FlatPanel1.
  MessageLabel = CreateBoxLabel(this, this);
  HelpLabel = CreateBoxLabel(this, FP_help);
  FINPE = CreateInputField(this);
  const TOwned<TBitmap> arrow = ArrowGlyph(), cross = CrossGlyph(), help = HelpGlyph(), bubble = BubblePicture();
  for (TFlatButton* b : {FB_OK, FB_BREAK2, FB_IOK}) b->SetGlyph(arrow.get());
  for (TFlatButton* b : {FB_BREAK1, FB_ICANCEL}) b->SetGlyph(cross.get());
  for (TFlatButton* b : {FBhelpQ, FBhelpS, FB_HELPI}) b->SetGlyph(help.get());
  // Only buttons that have a counterpart get the arrow keys; FB_BREAK2 stands alone in its panel.
  for (TFlatButton* b : {FB_OK, FB_BREAK1, FB_IOK, FB_ICANCEL}) {
    b->OnLeftRightKeyPressed = TLeftRightKeyPressed(this, &TFSB_BOX::AnswerLeftRight);
  }
  for (TImage* image : {Image1, Image2}) image->Picture()->Bitmap()->Assign(bubble.get());
  FitToScreen(Screen->Width(), Screen->Height());
  // The field starts at y = 2, so 4 extra pixels leave 2 above and 2 below: a height of 21 gives
  // 25.
  FlatPanel1->SetHeight(FINPE->Height() + 4);
  for (TFlatPanel* panel : {Pmsg, Pinput, Pquestion}) panel->SetColor(clBtnFace);
  if (ScalePercent() != 100) NotifyDialogCreated(this, 1);
}

// Screens wider than 800 pixels get larger fonts and buttons; the height limit applies to every
// screen. The sizes are scaled from their current values, so a second call would enlarge them
// again.
void TFSB_BOX::FitToScreen(int screenWidth, int screenHeight) {
  if (screenWidth > 800) {
    MessageLabel->Font()->SetSize(10);
    HelpLabel->Font()->SetSize(10);
    Font()->SetSize(9);
    // Multiplying before dividing keeps the integer result close: 75 * 11 / 10 is 82. The button
    // below is sized from the widened panel, with 2 pixels free on each side.
    Panel2->SetWidth(Panel2->Width() * 11 / 10);
    FB_BREAK2->SetLeft(2);
    FB_BREAK2->SetWidth(Panel2->Width() - 4);
    Panel3->SetWidth(Panel3->Width() * 12 / 10);
    FB_ICANCEL->SetLeft(7);
    FB_ICANCEL->SetWidth(FB_ICANCEL->Width() * 12 / 10);
    // Needs the new width of FB_ICANCEL: a button once 75 wide is now 90, so this one starts at 7
    // + 90 + 4 = 101.
    FB_IOK->SetLeft(FB_ICANCEL->Left() + FB_ICANCEL->Width() + 4);
    FB_IOK->SetWidth(FB_IOK->Width() * 12 / 10);
  }
  // At most 70 percent of the screen height, rounded: 768 gives 538.
  Constraints()->SetMaxHeight(static_cast<int>(std::lround(screenHeight * 0.7)));
}

// Lays the box out from the height of the message. A label 100 high puts the visible panel at 102
// and makes the client area 137 high, or 170 with the input panel.
void TFSB_BOX::FormShow(TObject*) {
  if (FirstAnswer) SetActiveControl(FirstAnswer);
  SetColor(clWhite);
  // Must come before the height is read, as everything below is placed from it.
  MessageLabel->FitToText();
  const int h = MessageLabel->Height();
  TFlatPanel* panel = Pquestion->Visible() ? Pquestion : Pinput->Visible() ? Pinput : Pmsg;
  panel->SetTop(h + 2);
  SetClientHeight(h + (Pinput->Visible() ? 70 : 37));
  if (ScalePercent() != 100) {
    // At 150 percent a client height of 137 becomes 205. The box is centred again because its
    // height has changed since CreateHtmlBox placed it.
    SetClientHeight(ClientHeight() * ScalePercent() / 100);
    CenterOnWorkArea(this);
  }
  ForceForegroundWindow(Handle());
}

// Unfolds the help below the answer panel by growing the form by the height of the help panel: a
// label 60 high makes the panel 65 and the client area 65 higher.
void TFSB_BOX::FBhelpQClick(TObject* Sender) {
  if (HelpText.empty()) return;
  HelpLabel->SetHTMLText(TextToHtmlLines(HelpText));
  HelpLabel->FitToText();
  FP_help->SetHeight(HelpLabel->Height() + 5);
  SetClientHeight(ClientHeight() + FP_help->Height());
  // Disabling the pressed button keeps a second click from adding the height again.
  if (auto* button = dynamic_cast<TControl*>(Sender)) button->SetEnabled(false);
  FP_help->Show();
}

bool TFSB_BOX::ListDroppedDown() const { return FINPE->IsPopupOpen(); }

// Moves the focus to the other button of the pair, yes and no or accept and cancel. Focus anywhere
// else, such as in the input field, stays where it is.
void TFSB_BOX::ToggleAnswer() {
  TWinControl* focused = ActiveControl();
  if (focused == FB_OK) {
    FB_BREAK1->SetFocus();
  } else if (focused == FB_BREAK1) {
    // The cancel button may be hidden, so it is asked first whether it can take the focus.
    FB_OK->SetFocus();
  } else if (focused == FB_IOK && FB_ICANCEL->CanFocus()) {
    FB_ICANCEL->SetFocus();
  } else if (focused == FB_ICANCEL) {
    FB_IOK->SetFocus();
  }
}

// The direction does not matter: with two buttons either arrow leads to the other one.
void TFSB_BOX::AnswerLeftRight(TObject*, bool) { ToggleAnswer(); }

void TFSB_BOX::FormKeyDown(TObject*, Word& Key, TShiftState Shift) {
  // F1 is swallowed in every layout, before it could close a message.
  if (Key == VK_F1) {
    Key = 0;
    return;
  }
  const bool messageForm = !Pinput->Visible() && !Pquestion->Visible();
  // A plain message closes on any other key pressed without Shift, Ctrl or Alt. With one of them
  // held, the key goes on to the switch below.
  if (messageForm && !Shift.Contains(ssShift) && !Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt)) {
    SetModalResult(mrCancel);
    return;
  }
  switch (Key) {
    case VK_RETURN:
      // Return cancels when the focused control has Tag 20, and accepts otherwise, also when
      // nothing has the focus.
      SetModalResult(ActiveControl() && ActiveControl()->Tag() == 20 ? mrCancel : mrOk);
      break;
    case VK_ESCAPE:
      // An input box without a cancel button can only be accepted, so Escape gives mrOk there.
      // Elsewhere Escape cancels, unless the list is open; then the box stays.
      if (Pinput->Visible() && !FB_ICANCEL->Visible()) {
        SetModalResult(mrOk);
      } else if (!ListDroppedDown()) {
        SetModalResult(mrCancel);
      }
      break;
    case VK_LEFT:
    case VK_RIGHT: ToggleAnswer(); break;
    default: break;
  }
}

void TFSB_BOX::FormKeyPress(TObject*, char& Key) {
  // 27 is the Escape character. It is dropped here except while the list is open, when it is let
  // through.
  if (Key == 27 && !ListDroppedDown()) Key = 0;
}

void TFSB_BOX::FormDeactivate(TObject*) {
  // Takes the foreground back when another window gets it, except after a link was opened, so that
  // the link's window can stay in front.
  if (!LinkOpened) SetForegroundWindow(Handle());
}

void TFSB_BOX::FB_OKClick(TObject*) { SetModalResult(mrOk); }
void TFSB_BOX::FB_IOKClick(TObject*) { SetModalResult(mrOk); }
void TFSB_BOX::FB_BREAK1Click(TObject*) { SetModalResult(mrCancel); }
void TFSB_BOX::FB_ICANCELClick(TObject*) { SetModalResult(mrCancel); }

void TFSB_BOX::FB_OKSelectNext(TWinControl*&, TWinControl*&, Word CharCode, bool&) {
  if (CharCode == VK_RETURN) SetModalResult(mrOk);
  if (CharCode == VK_ESCAPE) SetModalResult(mrCancel);
}

// Return cancels here, since this is the refusing button; on FB_OK and FB_BREAK2 it accepts.
void TFSB_BOX::FB_BREAK1SelectNext(TWinControl*&, TWinControl*&, Word CharCode, bool&) {
  if (CharCode == VK_RETURN || CharCode == VK_ESCAPE) SetModalResult(mrCancel);
}

void TFSB_BOX::FB_BREAK2SelectNext(TWinControl*&, TWinControl*&, Word CharCode, bool&) {
  if (CharCode == VK_RETURN) SetModalResult(mrOk);
  if (CharCode == VK_ESCAPE) SetModalResult(mrCancel);
}

void TFSB_BOX::FINPEKeyPress(TObject*, char& Key) {
  if (Key != '\r') return;
  // Cleared so that the field does not process the Return that already accepts the box.
  Key = 0;
  FB_IOKClick(this);
}

// Paints one row of the drop-down list: highlighted when selected or focused, otherwise white on
// even rows and pale yellow on odd ones.
void TFSB_BOX::FINPEDrawItem(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State) {
  auto* list = dynamic_cast<TCustomListBox*>(Control);
  if (!list) return;
  TCanvas* c = list->Canvas();
  if (State.Contains(odSelected) || State.Contains(odFocused)) {
    c->Brush()->SetColor(clHighlight);
    c->Font()->SetColor(clHighlightText);
  } else {
    c->Brush()->SetColor(Index % 2 ? TColor(0xBCF5FE) : clWhite);
  }
  c->FillRect(Rect);
  // The qualifier is needed because the parameter Rect hides the function of that name.
  TRect text = qz::Rect(Rect.left + 5, Rect.top + 1, Rect.right - 1, Rect.bottom);
  AnsiString item = list->Items()->Strings(Index);
  // Set only after the fill, which needs the solid brush; the text then leaves the row's colour
  // untouched.
  c->Brush()->SetStyle(bsClear);
  // DT_NOPREFIX shows an '&' in an item as it is, and a text too long for the row ends in an
  // ellipsis.
  DrawText(c->Handle(), item.c_str(), -1, &text, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
}

void TFSB_BOX::LabelLinkOpened(TObject*) {
  // Set before the box starts to close, so that FormDeactivate no longer pulls it to the front.
  LinkOpened = true;
  SetModalResult(mrCancel);
}

// Ties names to the fields and handlers of the form, so a renamed member needs its string checked
// against the stored form. FINPE and the two labels are absent because FormCreate makes them and
// connects their events in code.
void TFSB_BOX::Publish(TPublisher<TFSB_BOX>& p) {
  p.Object("Pinput", &TFSB_BOX::Pinput, &TFSB_BOX::Pinput);
  p.Object("FlatPanel1", &TFSB_BOX::FlatPanel1, &TFSB_BOX::FlatPanel1);
  p.Object("Label1", &TFSB_BOX::Label1, &TFSB_BOX::Label1);
  p.Object("FB_HELPI", &TFSB_BOX::FB_HELPI, &TFSB_BOX::FB_HELPI);
  p.Object("Panel3", &TFSB_BOX::Panel3, &TFSB_BOX::Panel3);
  p.Object("FB_ICANCEL", &TFSB_BOX::FB_ICANCEL, &TFSB_BOX::FB_ICANCEL);
  p.Object("FB_IOK", &TFSB_BOX::FB_IOK, &TFSB_BOX::FB_IOK);
  p.Object("Pquestion", &TFSB_BOX::Pquestion, &TFSB_BOX::Pquestion);
  p.Object("Image2", &TFSB_BOX::Image2, &TFSB_BOX::Image2);
  p.Object("FBhelpQ", &TFSB_BOX::FBhelpQ, &TFSB_BOX::FBhelpQ);
  p.Object("Panel1", &TFSB_BOX::Panel1, &TFSB_BOX::Panel1);
  p.Object("FB_BREAK1", &TFSB_BOX::FB_BREAK1, &TFSB_BOX::FB_BREAK1);
  p.Object("FB_OK", &TFSB_BOX::FB_OK, &TFSB_BOX::FB_OK);
  p.Object("Pmsg", &TFSB_BOX::Pmsg, &TFSB_BOX::Pmsg);
  p.Object("Image1", &TFSB_BOX::Image1, &TFSB_BOX::Image1);
  p.Object("FBhelpS", &TFSB_BOX::FBhelpS, &TFSB_BOX::FBhelpS);
  p.Object("Panel2", &TFSB_BOX::Panel2, &TFSB_BOX::Panel2);
  p.Object("FB_BREAK2", &TFSB_BOX::FB_BREAK2, &TFSB_BOX::FB_BREAK2);
  p.Object("FP_help", &TFSB_BOX::FP_help, &TFSB_BOX::FP_help);
  p.Method("FormCreate", &TFSB_BOX::FormCreate);
  p.Method("FormShow", &TFSB_BOX::FormShow);
  p.Method("FormKeyDown", &TFSB_BOX::FormKeyDown);
  p.Method("FormKeyPress", &TFSB_BOX::FormKeyPress);
  p.Method("FormDeactivate", &TFSB_BOX::FormDeactivate);
  p.Method("FBhelpQClick", &TFSB_BOX::FBhelpQClick);
  p.Method("FB_OKClick", &TFSB_BOX::FB_OKClick);
  p.Method("FB_IOKClick", &TFSB_BOX::FB_IOKClick);
  p.Method("FB_BREAK1Click", &TFSB_BOX::FB_BREAK1Click);
  p.Method("FB_ICANCELClick", &TFSB_BOX::FB_ICANCELClick);
  p.Method("FB_OKSelectNext", &TFSB_BOX::FB_OKSelectNext);
  p.Method("FB_BREAK1SelectNext", &TFSB_BOX::FB_BREAK1SelectNext);
  p.Method("FB_BREAK2SelectNext", &TFSB_BOX::FB_BREAK2SelectNext);
}

}  // namespace qz
