// Dialogs: messages (ShowMessage, MessageDlg), the database login, opening and saving files, choosing a
// colour.
#pragma once

#include "platform/classes/StringLists.h"
#include "platform/controls/Forms.h"

namespace qz {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
QZ_ENUM_INFO(TMsgDlgType, "mtWarning", "mtError", "mtInformation", "mtConfirmation", "mtCustom")
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };
QZ_ENUM_INFO(TMsgDlgBtn, "mbYes", "mbNo", "mbOK", "mbCancel", "mbAbort", "mbRetry", "mbIgnore", "mbAll", "mbNoToAll",
             "mbYesToAll", "mbHelp")
using TMsgDlgButtons = TSet<TMsgDlgBtn>;

// The message in a box with an OK button, captioned with the application's title.
void ShowMessage(const AnsiString& message);
// The message with the type's caption ("Warnung", "Fehler", "Information", "Bestätigen"; mtCustom: the
// application's title) and the buttons ("&Ja", "&Nein", "OK", "Abbrechen", ...); the answer as modal result.
// Button sets the system's message box knows go through TApplication::MessageBox (and MessageBoxHandler).
TModalResult MessageDlg(const AnsiString& message, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext = 0);
// The dialog form of MessageDlg for any button set (the caller shows and frees it).
TForm* CreateMessageDialog(const AnsiString& message, TMsgDlgType type, TMsgDlgButtons buttons);

// The database login: the database's name, the user name and the password ("UserName", "Password"), OK and
// Cancel. LoginDialog shows it and takes both texts over on OK; it is DB's LoginDialogProc.
TForm* CreateLoginDialog(const AnsiString& databaseName, const AnsiString& userName);
bool LoginDialog(const AnsiString& databaseName, AnsiString& userName, AnsiString& password);

class TCommonDialog : public TComponent {
  QZ_CLASS(TCommonDialog, TComponent)

 public:
  explicit TCommonDialog(TComponent* owner) : TComponent(owner) {}
  // Shows the dialog modally; true when the user confirmed it.
  virtual bool Execute() = 0;
  // The dialog's form while it is shown (nullptr otherwise).
  TForm* Form() const { return form_; }
  AnsiString Title() const { return title_; }
  void SetTitle(const AnsiString& v) { title_ = v; }

  TNotifyEvent OnShow;
  TNotifyEvent OnClose;

 protected:
  // Runs the form modally with OnShow and OnClose around it.
  TModalResult RunForm(TForm* form);
  AnsiString title_;

 private:
  TForm* form_ = nullptr;
};

enum TOpenOption {
  ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate, ofAllowMultiSelect,
  ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt, ofShareAware, ofNoReadOnlyReturn,
  ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames, ofOldStyleDialog, ofNoDereferenceLinks, ofEnableIncludeNotify,
  ofEnableSizing, ofDontAddToRecent, ofForceShowHidden
};
QZ_ENUM_INFO(TOpenOption, "ofReadOnly", "ofOverwritePrompt", "ofHideReadOnly", "ofNoChangeDir", "ofShowHelp",
             "ofNoValidate", "ofAllowMultiSelect", "ofExtensionDifferent", "ofPathMustExist", "ofFileMustExist",
             "ofCreatePrompt", "ofShareAware", "ofNoReadOnlyReturn", "ofNoTestFileCreate", "ofNoNetworkButton",
             "ofNoLongNames", "ofOldStyleDialog", "ofNoDereferenceLinks", "ofEnableIncludeNotify", "ofEnableSizing",
             "ofDontAddToRecent", "ofForceShowHidden")
using TOpenOptions = TSet<TOpenOption>;

// A modal form listing the folders and the files of the current folder that match the chosen filter
// ("Text (*.txt)|*.txt|Alle (*.*)|*.*"); a double click opens a folder or takes a file, the name field takes
// typed names (relative to the folder shown).
class TOpenDialog : public TCommonDialog {
  QZ_CLASS(TOpenDialog, TCommonDialog)

 public:
  explicit TOpenDialog(TComponent* owner);
  bool Execute() override;

  AnsiString FileName() const { return fileName_; }
  void SetFileName(const AnsiString& v) { fileName_ = v; }
  TStrings* Files() const { return files_.get(); }
  AnsiString Filter() const { return filter_; }
  void SetFilter(const AnsiString& v) { filter_ = v; }
  // 1-based, as the filter pairs count.
  int FilterIndex() const { return filterIndex_; }
  void SetFilterIndex(int v) { filterIndex_ = v; }
  AnsiString InitialDir() const { return initialDir_; }
  void SetInitialDir(const AnsiString& v) { initialDir_ = v; }
  AnsiString DefaultExt() const { return defaultExt_; }
  void SetDefaultExt(const AnsiString& v) { defaultExt_ = v; }
  TOpenOptions Options() const { return options_; }
  void SetOptions(TOpenOptions v) { options_ = v; }

  // Checks a chosen name (the file dialog calls it when OK is pressed): false keeps the dialog open.
  virtual bool CanClose(const AnsiString& fullName);

  static void Publish(TPublisher<TOpenDialog>& p);

 protected:
  virtual bool IsSaveDialog() const { return false; }

 private:
  AnsiString fileName_;
  TOwned<TStringList> files_;
  AnsiString filter_;
  int filterIndex_ = 1;
  AnsiString initialDir_;
  AnsiString defaultExt_;
  TOpenOptions options_{ofHideReadOnly, ofEnableSizing};
};

class TSaveDialog : public TOpenDialog {
  QZ_CLASS(TSaveDialog, TOpenDialog)

 public:
  explicit TSaveDialog(TComponent* owner) : TOpenDialog(owner) {}
  bool CanClose(const AnsiString& fullName) override;

 protected:
  bool IsSaveDialog() const override { return true; }
};

// A modal form with the 48 basic colours (6 rows of 8); Color is the chosen one.
class TColorDialog : public TCommonDialog {
  QZ_CLASS(TColorDialog, TCommonDialog)

 public:
  explicit TColorDialog(TComponent* owner) : TCommonDialog(owner) {}
  bool Execute() override;
  TColor Color() const { return color_; }
  void SetColor(TColor v) { color_ = v; }
  // The basic colours in the order of the grid (row by row).
  static const TColor* BasicColors();
  static constexpr int BasicColorCount = 48;

  static void Publish(TPublisher<TColorDialog>& p);

 private:
  TColor color_ = clBlack;
};

// Registers the dialogs for form descriptions (RegisterControlClasses does it for the whole layer).
void RegisterDialogs();

}  // namespace qz
