// The built-in message box: a small modal dialog with the text and the buttons the flags ask for.
#include "platform/controls/Clipbrd.h"
#include "platform/controls/ControlsConsts.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Menus.h"

#include <vector>

namespace qz {

namespace {

// A hand-painted button. A click only stores its result as the modal result of the form it sits
// on, and ShowMessageBox returns what ShowModal then yields.
class TMsgButton : public TCustomControl {
 public:
  TMsgButton(TComponent* owner, const AnsiString& caption, int result) : TCustomControl(owner), result_(result) {
    SetCaption(caption);
  }
  int Result() const { return result_; }

 protected:
  void Paint() override {
    TRect r = ClientRect();
    Canvas()->Brush()->SetColor(clBtnFace);
    Canvas()->FillRect(r);
    DrawEdge(Canvas()->Handle(), &r, EDGE_RAISED, BF_RECT);
    Canvas()->Font()->Assign(Font());
    // The brush turns clear only after the fill, so that the caption is drawn over the face
    // without a box of its own.
    Canvas()->Brush()->SetStyle(bsClear);
    AnsiString text = Caption();
    DrawText(Canvas()->Handle(), text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  void Click() override {
    if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(result_);
  }

 private:
  int result_;
};

class TMessageForm : public TForm {
 public:
  TMessageForm() : TForm(nullptr, true) {}
  AnsiString Text;
  AnsiString ButtonCaptions;
  int DefaultResult = IDOK;
  // 0 means that no button stands for cancel, as with MB_YESNO; KeyDown then leaves Escape to
  // TForm.
  int CancelResult = 0;

 protected:
  void Paint() override {
    TRect r = textRect_;
    Canvas()->Font()->Assign(Font());
    Canvas()->Brush()->SetStyle(bsClear);
    DrawText(Canvas()->Handle(), Text.c_str(), -1, &r, DT_WORDBREAK | DT_NOPREFIX);
  }
  // Sees the keys before the buttons because ShowMessageBox turns key preview on. A handled key is
  // set to 0 so that nothing processes it again.
  void KeyDown(Word& key, TShiftState shift) override {
    if (key == VK_RETURN) SetModalResult(DefaultResult);
    else if (key == VK_ESCAPE && CancelResult) SetModalResult(CancelResult);
    else if ((key == 'C' || key == VK_INSERT) && shift == TShiftState{ssCtrl}) Clipboard()->SetAsText(CopyText());
    else return TForm::KeyDown(key, shift);
    key = 0;
  }

 private:
  // Ctrl+C copies caption, text and buttons between dashed lines, as the system's message box does.
  AnsiString CopyText() {
    const AnsiString rule = AnsiString(27, '-') + "\r\n";
    return rule + Caption() + "\r\n" + rule + Text + "\r\n" + rule + ButtonCaptions + "\r\n" + rule;
  }

 public:
  TRect textRect_;
};

// Buttons from left to right. The list is never empty, since unknown types fall back to OK;
// ShowMessageBox relies on that when it picks the default.
std::vector<std::pair<AnsiString, int>> ButtonsOf(UINT flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{SMsgDlgOK, IDOK}, {SMsgDlgCancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE: return {{SMsgDlgAbort, IDABORT}, {SMsgDlgRetry, IDRETRY}, {SMsgDlgIgnore, IDIGNORE}};
    case MB_YESNOCANCEL: return {{SMsgDlgYes, IDYES}, {SMsgDlgNo, IDNO}, {SMsgDlgCancel, IDCANCEL}};
    case MB_YESNO: return {{SMsgDlgYes, IDYES}, {SMsgDlgNo, IDNO}};
    case MB_RETRYCANCEL: return {{SMsgDlgRetry, IDRETRY}, {SMsgDlgCancel, IDCANCEL}};
    default: return {{SMsgDlgOK, IDOK}};
  }
}

}  // namespace

int ShowMessageBox(const AnsiString& text, const AnsiString& caption, UINT flags) {
  constexpr int kMargin = 12, kButtonWidth = 75, kButtonHeight = 23, kGap = 6;
  TOwned<TMessageForm> form(new TMessageForm);
  form->AfterConstruction();
  form->SetBorderStyle(bsDialog);
  form->SetPosition(poScreenCenter);
  form->SetCaption(caption);
  form->Text = text;
  form->SetKeyPreview(true);
  if (flags & MB_TOPMOST) form->SetFormStyle(fsStayOnTop);
  auto buttons = ButtonsOf(flags);
  // The default button's number sits in bits 8 and 9: MB_DEFBUTTON3 (0x200) gives 2, which for the
  // two buttons of MB_YESNO is cut to 1, the No button.
  int defaultIndex = std::min<int>((flags >> 8) & 3, static_cast<int>(buttons.size()) - 1);
  form->DefaultResult = buttons[defaultIndex].second;
  // Escape answers with Cancel where there is such a button; a lone OK of MB_OK also serves, so
  // Escape then gives IDOK.
  for (auto& [label, result] : buttons)
    if (result == IDCANCEL || ((flags & MB_TYPEMASK) == MB_OK)) form->CancelResult = result;

  TRect r = Rect(0, 0, 400, 0);
  form->Canvas()->Font()->Assign(form->Font());
  // Only measures: the text wraps at 400 pixels and r takes its size. The font and the wrapping
  // flags must be those of TMessageForm::Paint, or the drawn text would not fit textRect_.
  DrawText(form->Canvas()->Handle(), text.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  // The gap after the last button is taken off again: three buttons give 3 * 81 - 6 = 237, so the
  // client area is at least 261 wide.
  int rowWidth = static_cast<int>(buttons.size()) * (kButtonWidth + kGap) - kGap;
  int width = std::max(RectWidth(r), rowWidth) + 2 * kMargin;
  form->textRect_ = Bounds(kMargin, kMargin, RectWidth(r), RectHeight(r));
  form->SetClientSize(width, RectHeight(r) + 3 * kMargin + kButtonHeight);
  int x = (width - rowWidth) / 2;
  for (auto& [label, result] : buttons) {
    auto* b = new TMsgButton(form.get(), label, result);
    form->ButtonCaptions += StripHotkey(label) + "   ";
    b->SetBounds(x, RectHeight(r) + 2 * kMargin, kButtonWidth, kButtonHeight);
    // Click finds the form through this parent.
    b->SetParent(form.get());
    x += kButtonWidth + kGap;
  }
  return form->ShowModal();
}

}  // namespace qz
