/*
 * Builds and runs the modal message, login, file and colour dialogs from forms put together in
 * code. A message goes to the application's message box when its button set has system flags, and
 * otherwise to a form laid out here. The file and colour dialogs hand their form to
 * TCommonDialog::RunForm and take over the user's choice after it returned mrOk, so cancelling
 * leaves the old values in place. Forms shown here are held in TOwned for the length of the call,
 * while the two Create functions release theirs to the caller.
 */
#include "platform/controls/Dialogs.h"

#include "platform/controls/ControlsConsts.h"
#include "platform/controls/StdCtrls.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>

namespace qz {

namespace {

const AnsiString SMsgDlgWarning = "Warnung"_a;
const AnsiString SMsgDlgInformation = "Information"_a;
const AnsiString SMsgDlgConfirm = "Bestätigen"_a;
const AnsiString SFileNotFound = "Die Datei %s wurde nicht gefunden."_a;
const AnsiString SPathNotFound = "Der Pfad %s existiert nicht."_a;
const AnsiString SFileExistsReplace = "%s existiert bereits.\r\nMöchten Sie die Datei ersetzen?"_a;
const AnsiString SOpenTitle = "Öffnen"_a;
const AnsiString SSaveTitle = "Speichern unter"_a;
const AnsiString SColorTitle = "Farbe"_a;
const AnsiString SFolder = "Ordner:"_a;
const AnsiString SFileName = "Dateiname:"_a;
const AnsiString SFileType = "Dateityp:"_a;

struct ButtonInfo {
  // Plain UTF-8 bytes: CreateMessageDialog passes the caption through Utf8ToAnsi, which matters
  // for entries with an umlaut such as "Ja für &alle".
  const char* caption;
  TModalResult result;
};
// Indexed by the TMsgDlgBtn value, so the order must follow that enum: mbRetry is 5 and finds
// "&Wiederholen". Help carries mrNone, so its button sets no result that would end the dialog.
const ButtonInfo kButtons[] = {{"&Ja", mrYes},         {"&Nein", mrNo},        {"OK", mrOk},
                               {"Abbrechen", mrCancel}, {"&Abbrechen", mrAbort}, {"&Wiederholen", mrRetry},
                               {"&Ignorieren", mrIgnore}, {"&Alle", mrAll},      {"N&ein für alle", mrNoToAll},
                               {"Ja für &alle", mrYesToAll}, {"&Hilfe", mrNone}};

AnsiString TypeCaption(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return SMsgDlgWarning;
    case mtError: return SMsgDlgError;
    case mtInformation: return SMsgDlgInformation;
    case mtConfirmation: return SMsgDlgConfirm;
    case mtCustom: break;
  }
  // Only mtCustom gets here. Without an Application object, or with an empty title, the program's
  // file name serves: "/opt/kasse/kasse.exe" gives "kasse".
  AnsiString title = Application ? Application->Title() : AnsiString();
  return title.empty() ? ChangeFileExt(ExtractFileName(ParamStr(0)), "") : title;
}

UINT TypeIcon(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return MB_ICONWARNING;
    case mtError: return MB_ICONERROR;
    case mtInformation: return MB_ICONINFORMATION;
    case mtConfirmation: return MB_ICONQUESTION;
    case mtCustom: break;
  }
  // No icon flag for mtCustom, so the box shows the bare text.
  return 0;
}

// The system's message box flags of a button set, or false when it has none.
bool StandardFlags(TMsgDlgButtons b, UINT& flags) {
  // The sets are compared as wholes, so one button more or less is no match: Yes alone is not in
  // the table and gets a form of its own.
  const std::pair<TMsgDlgButtons, UINT> sets[] = {{{mbOK}, MB_OK},
                                                  {{mbOK, mbCancel}, MB_OKCANCEL},
                                                  {{mbYes, mbNo}, MB_YESNO},
                                                  {{mbYes, mbNo, mbCancel}, MB_YESNOCANCEL},
                                                  {{mbRetry, mbCancel}, MB_RETRYCANCEL},
                                                  {{mbAbort, mbRetry, mbIgnore}, MB_ABORTRETRYIGNORE}};
  // On a match the comma expression stores the flags and returns true; without one, flags keeps
  // the caller's value.
  for (auto& [set, f] : sets)
    if (set == b) return flags = f, true;
  return false;
}

// The form is both owner and parent, so it frees the button and callers must not delete the
// returned pointer. The callers' layout arithmetic counts on the size of 75 by 25 set here.
TButton* AddButton(TForm* form, const AnsiString& caption, TModalResult result, int x, int y) {
  auto* b = new TButton(form);
  b->SetParent(form);
  b->SetCaption(caption);
  b->SetBounds(x, y, 75, 25);
  b->SetModalResult(result);
  return b;
}

}  // namespace

void RegisterDialogs() {
  RegisterClasses({TOpenDialog::StaticClass(), TSaveDialog::StaticClass(), TColorDialog::StaticClass()});
}

// ---- messages ------------------------------------------------------------------------------------------------

void ShowMessage(const AnsiString& message) { MessageDlg(message, mtCustom, {mbOK}); }

TModalResult MessageDlg(const AnsiString& message, TMsgDlgType type, TMsgDlgButtons buttons, int) {
  UINT flags = 0;
  // Help is taken out before the lookup, so Yes, No and Help together match the Yes/No entry and
  // appear as the system's box. Sets with no entry, such as Yes, No and All, fall through to the
  // form below.
  if (StandardFlags(buttons - TMsgDlgButtons{mbHelp}, flags)) {
    if (type == mtConfirmation && buttons.Contains(mbNo)) flags |= MB_DEFBUTTON1;
    return Application->MessageBox(message, TypeCaption(type), flags | TypeIcon(type));
  }
  // ShowModal only hides or ends the form; TOwned frees it when this function returns, also when
  // an exception passes through.
  TOwned<TForm> form(CreateMessageDialog(message, type, buttons));
  return form->ShowModal();
}

TForm* CreateMessageDialog(const AnsiString& message, TMsgDlgType type, TMsgDlgButtons buttons) {
  constexpr int kMargin = 12, kGap = 6, kButtonWidth = 75, kButtonHeight = 25;
  // Held in TOwned while it is built, so an exception on the way frees the form together with the
  // controls it owns.
  TOwned<TForm> form(TForm::CreateNew(nullptr));
  form->SetBorderStyle(bsDialog);
  form->SetPosition(poScreenCenter);
  form->SetCaption(TypeCaption(type));
  auto* text = new TLabel(form.get());
  text->SetParent(form.get());
  text->SetName("Message");
  text->SetCaption(message);
  // The canvas must carry the form's font before the text is measured, or the label's size would
  // belong to another font.
  form->Canvas()->Font()->Assign(form->Font());
  // 400 pixels is the width at which the text wraps. DT_CALCRECT draws nothing: it shrinks or
  // grows the rectangle to the text, and the rest of the layout is derived from it.
  TRect r = Rect(0, 0, 400, 0);
  DrawText(form->Canvas()->Handle(), message.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  text->SetBounds(kMargin, kMargin, RectWidth(r), RectHeight(r));
  std::vector<const ButtonInfo*> list;
  // Walking the enum from mbYes to mbHelp fixes the order of the buttons on screen; the order in
  // which the caller named them plays no part.
  for (int i = mbYes; i <= mbHelp; ++i)
    if (buttons.Contains(static_cast<TMsgDlgBtn>(i))) list.push_back(&kButtons[i]);
  // The last button has no gap behind it: three buttons take 3 * (75 + 6) - 6 = 237 pixels.
  int rowWidth = static_cast<int>(list.size()) * (kButtonWidth + kGap) - kGap;
  int width = std::max(RectWidth(r), rowWidth) + 2 * kMargin;
  form->SetClientSize(width, RectHeight(r) + 3 * kMargin + kButtonHeight);
  // The button row is centred below the text. With text 100 wide and three buttons the client
  // width is 237 + 24 = 261, and the row starts at (261 - 237) / 2 = 12.
  int x = (width - rowWidth) / 2, y = RectHeight(r) + 2 * kMargin;
  bool first = true;
  for (const ButtonInfo* info : list) {
    TButton* b = AddButton(form.get(), Utf8ToAnsi(info->caption), info->result, x, y);
    if (first) b->SetDefault(true);
    // Escape answers with Cancel or No. A single button takes the role whatever it stands for, so
    // that a plain OK form can be closed by Escape too.
    if (info->result == mrCancel || info->result == mrNo || list.size() == 1) b->SetCancel(true);
    first = false;
    x += kButtonWidth + kGap;
  }
  // Ownership passes to the caller, as MessageDlg shows by wrapping the result in TOwned again.
  return form.release();
}

// ---- database login ------------------------------------------------------------------------------------------

TForm* CreateLoginDialog(const AnsiString& databaseName, const AnsiString& userName) {
  constexpr int kMargin = 12, kLabelWidth = 90, kEditWidth = 180, kRow = 28;
  TOwned<TForm> form(TForm::CreateNew(nullptr));
  form->SetBorderStyle(bsDialog);
  form->SetPosition(poScreenCenter);
  form->SetCaption("Datenbank-Anmeldung");
  // 24 + 90 + 180 = 294 wide and 84 + 24 + 25 = 133 high: three rows, the margins and the button
  // row.
  form->SetClientSize(2 * kMargin + kLabelWidth + kEditWidth, 3 * kRow + 2 * kMargin + 25);
  const auto addLabel = [&](const AnsiString& name, const AnsiString& caption, int x, int row) {
    auto* label = new TLabel(form.get());
    label->SetParent(form.get());
    label->SetName(name);
    label->SetCaption(caption);
    // The x position tells the two columns apart: a label at the margin is a caption of 90 pixels,
    // one further right shows a value and is as wide as the edits. The 3 pixels added lower its
    // text towards that of the edit beside it.
    label->SetBounds(x, kMargin + row * kRow + 3, x == kMargin ? kLabelWidth : kEditWidth, 17);
  };
  const auto addEdit = [&](const AnsiString& name, const AnsiString& text, int row) {
    auto* edit = new TEdit(form.get());
    edit->SetParent(form.get());
    edit->SetName(name);
    edit->SetText(text);
    edit->SetBounds(kMargin + kLabelWidth, kMargin + row * kRow, kEditWidth, 21);
    return edit;
  };
  addLabel("DatabaseLabel", "Datenbank:", kMargin, 0);
  // The database name is a label, so the user can read it but not change it.
  addLabel("DatabaseName", databaseName, kMargin + kLabelWidth, 0);
  addLabel("UserNameLabel", "&Benutzername:", kMargin, 1);
  TEdit* user = addEdit("UserName", userName, 1);
  addLabel("PasswordLabel", "&Passwort:", kMargin, 2);
  TEdit* password = addEdit("Password", "", 2);
  password->SetPasswordChar('*');
  // The buttons end at the right margin: with a client width of 294, right is 282, OK starts at
  // 126 and Cancel at 207, with 6 pixels between them.
  const int y = kMargin + 3 * kRow + kMargin / 2, right = form->ClientWidth() - kMargin;
  AddButton(form.get(), "OK", mrOk, right - 2 * 75 - 6, y)->SetDefault(true);
  AddButton(form.get(), "Abbrechen", mrCancel, right - 75, y)->SetCancel(true);
  // The first field still to be filled in gets the focus: the password when a user name was handed
  // over.
  TWinControl* first = userName.empty() ? user : password;
  TForm* shown = form.get();
  // The focus is set when the form is shown, not while it is being built. The captured pointers
  // are the form itself and an edit it owns, so they live as long as the handler.
  form->OnShow = [shown, first](TObject*) { shown->SetActiveControl(first); };
  return form.release();
}

bool LoginDialog(const AnsiString& databaseName, AnsiString& userName, AnsiString& password) {
  TOwned<TForm> form(CreateLoginDialog(databaseName, userName));
  // On any answer but OK both parameters stay as the caller passed them.
  if (form->ShowModal() != mrOk) return false;
  // The casts rely on CreateLoginDialog giving these names to TEdit controls it creates with the
  // form as owner. Renaming one there without changing it here would make FindComponent miss it.
  userName = static_cast<TEdit*>(form->FindComponent("UserName"))->Text();
  password = static_cast<TEdit*>(form->FindComponent("Password"))->Text();
  return true;
}

// ---- common dialogs -------------------------------------------------------------------------------------------

TModalResult TCommonDialog::RunForm(TForm* form) {
  // Form() answers with this pointer while the handlers and the modal loop run, so OnShow can
  // already reach the form's controls.
  form_ = form;
  TModalResult result = mrCancel;
  try {
    if (OnShow) OnShow(this);
    result = form->ShowModal();
    // Runs after the modal loop but before form_ is cleared, so the handler can still read the
    // form. An exception from OnShow or ShowModal skips it.
    if (OnClose) OnClose(this);
  } catch (...) {
    // The caller's TOwned frees the form while the exception travels on, so the pointer has to go
    // first.
    form_ = nullptr;
    throw;
  }
  form_ = nullptr;
  return result;
}

// ---- file dialogs ----------------------------------------------------------------------------------------------

namespace {

// The dialog's form: the folder, its entries, the name field, the filter and the two buttons.
class TFileDialogForm : public TForm {
 public:
  TFileDialogForm(TOpenDialog* dialog, bool save) : TForm(nullptr, true), dialog_(dialog) {
    AfterConstruction();
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientSize(420, 300);
    // The dialog's own title wins; without one, save picks between the two standard captions.
    SetCaption(!dialog->Title().empty() ? dialog->Title() : save ? SSaveTitle : SOpenTitle);
    FolderLabel = Add<TLabel>("FolderLabel", 8, 8, 404, 15);
    Files = Add<TListBox>("FileList", 8, 28, 404, 180);
    // A double click goes through Take, which opens a folder or confirms a file, while a single
    // click just copies a file's name into the edit.
    Files->OnDblClick = [this](TObject*) { Take(Files->ItemIndex()); };
    Files->OnClick = [this](TObject*) {
      int i = Files->ItemIndex();
      // Folder rows are left out, so browsing past them keeps the name typed so far.
      if (i >= 0 && !IsFolderEntry(i)) FileName->SetText(Files->Items()->Strings(i));
    };
    Add<TLabel>("FileNameLabel", 8, 220, 80, 15)->SetCaption(SFileName);
    FileName = Add<TEdit>("FileNameEdit", 90, 216, 240, 21);
    Add<TLabel>("FilterLabel", 8, 250, 80, 15)->SetCaption(SFileType);
    Filter = Add<TComboBox>("FilterCombo", 90, 246, 240, 21);
    Filter->SetStyle(csDropDownList);
    Filter->OnChange = [this](TObject*) { Fill(); };
    // mrNone keeps the button itself from closing the form; Confirm sets mrOk once the name has
    // been accepted.
    TButton* ok = AddButton(this, SMsgDlgOK, mrNone, 337, 214);
    ok->SetName("OKButton");
    ok->SetDefault(true);
    ok->OnClick = [this](TObject*) { Confirm(); };
    TButton* cancel = AddButton(this, SMsgDlgCancel, mrCancel, 337, 244);
    cancel->SetName("CancelButton");
    cancel->SetCancel(true);

    AnsiString filter = dialog->Filter();
    std::size_t at = 0;
    // Reads pairs of name and masks. In "Text (*.txt)|*.txt|Alle (*.*)|*.*" the first bar is at 12
    // and the next at 18, which gives "Text (*.txt)" with "*.txt"; the second pair starts at 19
    // and runs to the end of the string. A name with no bar behind it gets the mask "*".
    while (at < filter.size()) {
      std::size_t bar = filter.find('|', at);
      std::size_t end = bar == AnsiString::npos ? AnsiString::npos : filter.find('|', bar + 1);
      AnsiString name = filter.substr(at, bar == AnsiString::npos ? AnsiString::npos : bar - at);
      AnsiString masks = bar == AnsiString::npos ? "*" : filter.substr(bar + 1, end == AnsiString::npos ? AnsiString::npos : end - bar - 1);
      Filter->Items()->Add(name);
      masks_.push_back(masks);
      if (end == AnsiString::npos) break;
      at = end + 1;
    }
    // An empty filter string leaves the combo box empty but still gives Fill one mask to work
    // with, which matches everything.
    if (masks_.empty()) masks_.push_back("*");
    // FilterIndex counts from 1, the combo box from 0. Values out of range are pulled in: 5 with
    // two filters selects the second.
    Filter->SetItemIndex(std::clamp(dialog->FilterIndex() - 1, 0, static_cast<int>(masks_.size()) - 1));
    AnsiString start = dialog->FileName();
    // The initial folder wins over the path inside the file name, and the current directory is the
    // last resort.
    folder_ = !dialog->InitialDir().empty() ? dialog->InitialDir()
              : !ExtractFilePath(start).empty() ? ExtractFilePath(start) : GetCurrentDir();
    folder_ = IncludeTrailingPathDelimiter(ExpandFileName(folder_));
    FileName->SetText(ExtractFileName(start));
    // Has to come last, as it reads folder_, masks_ and the combo box's selection.
    Fill();
  }

  TLabel* FolderLabel;
  TListBox* Files;
  TEdit* FileName;
  TComboBox* Filter;
  AnsiString Chosen;
  int ChosenFilter = 1;

 private:
  template <class T>
  T* Add(const char* name, int x, int y, int w, int h) {
    auto* c = new T(this);
    c->SetName(name);
    c->SetParent(this);
    c->SetBounds(x, y, w, h);
    return c;
  }

  // Fill puts the folders in front, so comparing with their number is enough to tell a folder from
  // a file.
  bool IsFolderEntry(int i) { return i >= 0 && i < folderCount_; }

  void Fill() {
    FolderLabel->SetCaption(SFolder + " " + folder_);
    Files->Items()->Clear();
    std::vector<AnsiString> folders, files;
    // ItemIndex is -1 while nothing is selected; the first masks are used then.
    AnsiString masks = masks_[static_cast<std::size_t>(std::max(Filter->ItemIndex(), 0))];
    TSearchRec rec;
    if (FindFirst(folder_ + "*", faDirectory, rec) == 0) {
      do {
        if (rec.Name == "." || rec.Name == "..") continue;
        // Folders skip the mask test, so the user can reach subfolders under any filter.
        if (rec.Attr & faDirectory) {
          folders.push_back(rec.Name);
          continue;
        }
        // The masks are separated by semicolons, with blanks around them allowed, as in "*.bmp;
        // *.jpg". The first match ends the loop, so a file that fits two masks is listed once.
        std::size_t at = 0;
        for (;;) {
          std::size_t semi = masks.find(';', at);
          AnsiString mask = Trim(masks.substr(at, semi == AnsiString::npos ? AnsiString::npos : semi - at));
          if (!mask.empty() && MatchesMask(rec.Name, mask)) {
            files.push_back(rec.Name);
            break;
          }
          if (semi == AnsiString::npos) break;
          at = semi + 1;
        }
      } while (FindNext(rec) == 0);
      // Closes the search opened by FindFirst; it is needed just when that call succeeded.
      FindClose(rec);
    }
    auto byName = [](const AnsiString& a, const AnsiString& b) { return CompareText(a, b) < 0; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    // The root is nothing but a delimiter and becomes empty without it. It has no parent, so there
    // the "[..]" row is left out.
    bool root = ExcludeTrailingPathDelimiter(folder_).empty();
    // Must equal the number of bracketed rows added below: with three subfolders it is 4, or 3 in
    // the root.
    folderCount_ = static_cast<int>(folders.size()) + (root ? 0 : 1);
    if (!root) Files->Items()->Add("[..]");
    for (auto& f : folders) Files->Items()->Add("[" + f + "]");
    for (auto& f : files) Files->Items()->Add(f);
  }

  void Enter(const AnsiString& folder) {
    // ExpandFileName resolves "..", so going up from "/a/b/" gives "/a/". The trailing delimiter
    // is part of what folder_ promises: the other methods append names to it directly.
    folder_ = IncludeTrailingPathDelimiter(ExpandFileName(folder));
    Fill();
  }

  void Take(int i) {
    if (i < 0) return;
    AnsiString entry = Files->Items()->Strings(i);
    // Strips the brackets Fill added: "[src]" gives "src", and "[..]" gives "..", which Enter
    // resolves to the parent.
    if (IsFolderEntry(i)) return Enter(folder_ + entry.substr(1, entry.size() - 2));
    FileName->SetText(entry);
    Confirm();
  }

  // The name field: a folder opens, a file name closes the dialog when the dialog accepts it.
  void Confirm() {
    AnsiString name = Trim(FileName->Text());
    if (name.empty()) return;
    // A name starting with a slash is taken as a full path, anything else relative to the folder
    // shown.
    AnsiString full = !name.empty() && name[0] == '/' ? name : folder_ + name;
    if (DirectoryExists(full)) {
      FileName->SetText("");
      return Enter(full);
    }
    // Comes before CanClose, so the checks and the overwrite question see the final name. "txt"
    // and ".txt" as DefaultExt both turn "brief" into "brief.txt"; a name with an extension of its
    // own keeps it.
    if (ExtractFileExt(full).empty() && !dialog_->DefaultExt().empty()) {
      AnsiString ext = dialog_->DefaultExt();
      full += ext[0] == '.' ? ext : "." + ext;
    }
    // The virtual call lets a save dialog ask its own question. On false the form stays open with
    // the typed name.
    if (!dialog_->CanClose(full)) return;
    Chosen = full;
    ChosenFilter = Filter->ItemIndex() + 1;
    SetModalResult(mrOk);
  }

  // Not owned. The dialog creates this form inside its Execute and so outlives it.
  TOpenDialog* dialog_;
  AnsiString folder_;
  // Runs parallel to the items of Filter, except that an empty filter leaves one mask here and no
  // item there.
  std::vector<AnsiString> masks_;
  int folderCount_ = 0;
};

}  // namespace

TOpenDialog::TOpenDialog(TComponent* owner) : TCommonDialog(owner), files_(new TStringList) {}

bool TOpenDialog::CanClose(const AnsiString& fullName) {
  AnsiString path = ExtractFilePath(fullName);
  // A name without a path part is not checked against ofPathMustExist.
  if (options_.Contains(ofPathMustExist) && !path.empty() && !DirectoryExists(path)) {
    MessageDlg(Format(SPathNotFound, {path}), mtWarning, {mbOK});
    return false;
  }
  if (options_.Contains(ofFileMustExist) && !FileExists(fullName)) {
    MessageDlg(Format(SFileNotFound, {fullName}), mtWarning, {mbOK});
    return false;
  }
  return true;
}

bool TSaveDialog::CanClose(const AnsiString& fullName) {
  // The inherited checks come first, so the user is not asked about replacing a file whose path
  // has just been refused.
  if (!TOpenDialog::CanClose(fullName)) return false;
  // Only a Yes lets the dialog close; after a No the user can type another name.
  if (Options().Contains(ofOverwritePrompt) && FileExists(fullName))
    return MessageDlg(Format(SFileExistsReplace, {fullName}), mtWarning, {mbYes, mbNo}) == mrYes;
  return true;
}

bool TOpenDialog::Execute() {
  TOwned<TFileDialogForm> form(new TFileDialogForm(this, IsSaveDialog()));
  if (RunForm(form.get()) != mrOk) return false;
  // The fields are copied while the form is alive. Files is refilled to hold the one chosen name,
  // and InitialDir stays as it was set.
  fileName_ = form->Chosen;
  filterIndex_ = form->ChosenFilter;
  files_->Clear();
  files_->Add(fileName_);
  return true;
}

void TOpenDialog::Publish(TPublisher<TOpenDialog>& p) {
  p.String("DefaultExt", &TOpenDialog::DefaultExt, &TOpenDialog::SetDefaultExt);
  p.String("FileName", &TOpenDialog::FileName, &TOpenDialog::SetFileName);
  p.String("Filter", &TOpenDialog::Filter, &TOpenDialog::SetFilter);
  p.Integer("FilterIndex", &TOpenDialog::FilterIndex, &TOpenDialog::SetFilterIndex).Default(1);
  p.String("InitialDir", &TOpenDialog::InitialDir, &TOpenDialog::SetInitialDir);
  // These defaults repeat the initialisers of the fields in the class; change both together.
  p.Set("Options", &TOpenDialog::Options, &TOpenDialog::SetOptions)
      .Default(TOpenOptions{ofHideReadOnly, ofEnableSizing});
  p.String("Title", &TCommonDialog::Title, &TCommonDialog::SetTitle);
}

// ---- colour dialog ------------------------------------------------------------------------------------------------

namespace {

constexpr int kCell = 22, kColumns = 8, kRows = 6;

// Turns 0xRRGGBB, as the table is written, into the Windows order with red in the low byte:
// 0xFF8040 becomes 0x004080FF.
TColor Rgb(int rgb) { return static_cast<TColor>(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF)); }

// Row by row, eight to a row, so the index is also the cell number in the grid.
const TColor kBasicColors[TColorDialog::BasicColorCount] = {
    Rgb(0xFF8080), Rgb(0xFFFF80), Rgb(0x80FF80), Rgb(0x00FF80), Rgb(0x80FFFF), Rgb(0x0080FF), Rgb(0xFF80C0), Rgb(0xFF80FF),
    Rgb(0xFF0000), Rgb(0xFFFF00), Rgb(0x80FF00), Rgb(0x00FF40), Rgb(0x00FFFF), Rgb(0x0080C0), Rgb(0x8080C0), Rgb(0xFF00FF),
    Rgb(0x804040), Rgb(0xFF8040), Rgb(0x00FF00), Rgb(0x008080), Rgb(0x004080), Rgb(0x8080FF), Rgb(0x800040), Rgb(0xFF0080),
    Rgb(0x800000), Rgb(0xFF8000), Rgb(0x008000), Rgb(0x008040), Rgb(0x0000FF), Rgb(0x0000A0), Rgb(0x800080), Rgb(0x8000FF),
    Rgb(0x400000), Rgb(0x804000), Rgb(0x004000), Rgb(0x004040), Rgb(0x000080), Rgb(0x000040), Rgb(0x400040), Rgb(0x400080),
    Rgb(0x000000), Rgb(0x808000), Rgb(0x808040), Rgb(0x808080), Rgb(0x408080), Rgb(0xC0C0C0), Rgb(0x400040), Rgb(0xFFFFFF)};

// The grid of colour cells; a click chooses, a double click chooses and confirms.
class TColorGrid : public TCustomControl {
 public:
  explicit TColorGrid(TComponent* owner) : TCustomControl(owner) {
    SetTabStop(true);
    SetBounds(0, 0, kColumns * kCell, kRows * kCell);
  }
  // The chosen cell, or -1 while none is.
  int Selected = -1;
  TNotifyEvent OnConfirm;

  int CellAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= kColumns * kCell || y >= kRows * kCell) return -1;
    // With cells of 22 pixels the point (50, 30) lies in row 1, column 2, which is cell 10.
    return (y / kCell) * kColumns + x / kCell;
  }

 protected:
  void Paint() override {
    TCanvas* c = Canvas();
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(ClientRect());
    for (int i = 0; i < TColorDialog::BasicColorCount; ++i) {
      // A 16 by 16 colour field sits inside the 22 pixel cell, leaving 3 pixels around it for the
      // sunken edge and the frame.
      TRect r = Bounds((i % kColumns) * kCell + 3, (i / kColumns) * kCell + 3, kCell - 6, kCell - 6);
      TRect edge = Rect(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1);
      DrawEdge(c->Handle(), &edge, BDR_SUNKENOUTER, BF_RECT);
      c->Brush()->SetColor(kBasicColors[i]);
      c->FillRect(r);
      if (i == Selected) {
        c->Brush()->SetColor(clBlack);
        // Drawn at the outer border of the cell, clear of the sunken edge.
        c->FrameRect(Rect(r.left - 3, r.top - 3, r.right + 3, r.bottom + 3));
      }
    }
  }
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override {
    TCustomControl::MouseDown(button, shift, x, y);
    // Takes the focus so that the arrow keys work after a click.
    if (CanFocus()) SetFocus();
    if (int i = CellAt(x, y); i >= 0) {
      Selected = i;
      Invalidate();
      if (shift.Contains(ssDouble) && OnConfirm) OnConfirm(this);
    }
  }
  void KeyDown(Word& key, TShiftState shift) override {
    TCustomControl::KeyDown(key, shift);
    // With nothing chosen yet the keys start from cell 0, so Right then selects cell 1.
    int s = std::max(Selected, 0);
    switch (key) {
      // The cells form a ring of 48: adding 47 steps back by one without going negative. Left from
      // 0 leads to 47, and Up from 3 to 43, the same column in the last row.
      case VK_LEFT: s = (s + 47) % 48; break;
      case VK_RIGHT: s = (s + 1) % 48; break;
      case VK_UP: s = (s + 48 - kColumns) % 48; break;
      case VK_DOWN: s = (s + kColumns) % 48; break;
      default: return;
    }
    Selected = s;
    Invalidate();
    // A key of zero counts as used up. Keys not handled here leave through the default branch
    // unchanged.
    key = 0;
  }
  // Without this answer the arrow keys would go to dialog navigation and move the focus instead of
  // the selection.
  void WMGetDlgCode(TMessage& m) override { m.Result = DLGC_WANTARROWS; }
};

}  // namespace

const TColor* TColorDialog::BasicColors() { return kBasicColors; }

bool TColorDialog::Execute() {
  TOwned<TForm> form(TForm::CreateNew(nullptr));
  form->SetBorderStyle(bsDialog);
  form->SetPosition(poScreenCenter);
  form->SetCaption(title_.empty() ? SColorTitle : title_);
  auto* grid = new TColorGrid(form.get());
  grid->SetName("ColorGrid");
  grid->SetParent(form.get());
  grid->SetLeft(8);
  grid->SetTop(8);
  // Compares resolved RGB values, so a system colour can also find its cell. When a colour occurs
  // twice in the table, such as 0x400040 in cells 38 and 46, the later cell is marked.
  COLORREF current = ColorToRGB(color_);
  for (int i = 0; i < BasicColorCount; ++i)
    if (ColorToRGB(kBasicColors[i]) == current) grid->Selected = i;
  int y = grid->Top() + grid->Height() + 8;
  TButton* ok = AddButton(form.get(), SMsgDlgOK, mrOk, 8, y);
  ok->SetName("OKButton");
  ok->SetDefault(true);
  TButton* cancel = AddButton(form.get(), SMsgDlgCancel, mrCancel, 8 + 75 + 6, y);
  cancel->SetName("CancelButton");
  cancel->SetCancel(true);
  // Lets a double click do the same as OK. The form owns the grid, so the captured pointer is
  // valid whenever the handler runs.
  grid->OnConfirm = [f = form.get()](TObject*) { f->SetModalResult(mrOk); };
  form->SetClientSize(grid->Width() + 16, y + 25 + 8);
  if (RunForm(form.get()) != mrOk) return false;
  // With no cell chosen, OK still returns true and keeps the colour, which may be one that the
  // grid does not offer.
  if (grid->Selected >= 0) color_ = kBasicColors[grid->Selected];
  return true;
}

void TColorDialog::Publish(TPublisher<TColorDialog>& p) {
  p.Integer("Color", &TColorDialog::Color, &TColorDialog::SetColor).Default(clBlack);
  p.String("Title", &TCommonDialog::Title, &TCommonDialog::SetTitle);
}

}  // namespace qz
