// The module's message and question box: the text is markup shown by a compact label, the answer buttons are
// flat buttons; one box per call, shown modally.
#pragma once

#include "edits/ECChoice.h"
#include "flatui/FlatButton.h"
#include "flatui/FlatPanel.h"
#include "htmlmarkup/HtmlMessage.h"
#include "htmlmarkup/SB_markuplabel.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"

namespace qz {

// The input field's class. CreateInputField (sb.cpp) makes it with its stored settings.
using TFSB_InputField = TECComboBox;

class TFSB_BOX : public TForm {
  QZ_CLASS(TFSB_BOX, TForm)

 public:
  explicit TFSB_BOX(TComponent* owner) : TForm(owner) {}

  TFlatPanel* Pinput = nullptr;
  TFlatPanel* FlatPanel1 = nullptr;
  TLabel* Label1 = nullptr;
  TFSB_InputField* FINPE = nullptr;
  TFlatButton* FB_HELPI = nullptr;
  TPanel* Panel3 = nullptr;
  TFlatButton* FB_ICANCEL = nullptr;
  TFlatButton* FB_IOK = nullptr;
  TFlatPanel* Pquestion = nullptr;
  TImage* Image2 = nullptr;
  TFlatButton* FBhelpQ = nullptr;
  TPanel* Panel1 = nullptr;
  TFlatButton* FB_BREAK1 = nullptr;
  TFlatButton* FB_OK = nullptr;
  TFlatPanel* Pmsg = nullptr;
  TImage* Image1 = nullptr;
  TFlatButton* FBhelpS = nullptr;
  TPanel* Panel2 = nullptr;
  TFlatButton* FB_BREAK2 = nullptr;
  TFlatPanel* FP_help = nullptr;

  TSBHTM* MessageLabel = nullptr;
  TSBHTM* HelpLabel = nullptr;
  AnsiString HelpText;
  bool LinkOpened = false;
  // The answer button that has the focus when the box shows.
  TWinControl* FirstAnswer = nullptr;

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void FormKeyPress(TObject* Sender, char& Key);
  void FormDeactivate(TObject* Sender);
  void FBhelpQClick(TObject* Sender);
  void FB_OKClick(TObject* Sender);
  void FB_IOKClick(TObject* Sender);
  void FB_BREAK1Click(TObject* Sender);
  void FB_ICANCELClick(TObject* Sender);
  void FB_OKSelectNext(TWinControl*& Source, TWinControl*& Dest, Word CharCode, bool& Accept);
  void FB_BREAK1SelectNext(TWinControl*& Source, TWinControl*& Dest, Word CharCode, bool& Accept);
  void FB_BREAK2SelectNext(TWinControl*& Source, TWinControl*& Dest, Word CharCode, bool& Accept);
  // The flat buttons swallow Left and Right; they hand them here to toggle between the two answers.
  void AnswerLeftRight(TObject* Sender, bool Right);
  void FINPEKeyPress(TObject* Sender, char& Key);
  void FINPEDrawItem(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State);
  void LabelLinkOpened(TObject* Sender);

  // FormCreate's part that depends on the screen: wider screens than 800 pixels get larger fonts and
  // buttons; the box never grows beyond 70 % of the screen's height.
  void FitToScreen(int screenWidth, int screenHeight);

  static void Publish(TPublisher<TFSB_BOX>& p);

 private:
  // Left and Right: the focus goes to the other answer button of the visible panel.
  void ToggleAnswer();
  bool ListDroppedDown() const;
};

// A new box, owned by the application unless the form-created hook is locked.
TFSB_BOX* CreateHtmlBox();

// From now on ShowHtmlMessage and AskHtmlQuestion (HtmlMessage.h) open the box. With QZ_MESSAGE_LOG set, the
// plain text of each message and question is appended to that file (UTF-8), for runs nobody watches. A set
// MessageBoxHandler gets the plain text instead of a box.
void HtmlBoxStartup();

}  // namespace qz
