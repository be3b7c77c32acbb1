// Panels, images, speed and bitmap buttons, the clipboard object, message and colour dialogs, and the picture of
// a form with one of each control compared with docs/images/controls.png.
#include "platform/controls/Buttons.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Menus.h"
#include "platform/controls/Metafile.h"
#include "platform/controls/StdCtrls.h"
#include "platform/db/DB.h"
#include "platform/os/GlobalMemory.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/Files.h"
#include "tests/platform_controls/ControlsTestSupport.h"
#include "tests/support/ReferenceImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace qz::ctltest {
namespace {

// Every test starts with a fresh form of its own in form_, and the tests that need it on screen
// show it themselves. Controls made with Add belong to that form, so they live exactly as long as
// it does and no test deletes one.
class ExtCtrlsTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetBounds(100, 100, 320, 240);
  }
  // The form goes before the base fixture is torn down, in the reverse order of SetUp.
  void TearDown() override {
    form_.reset();
    ControlsTest::TearDown();
  }
  // The form is the owner even when another parent is given: the parent decides only where the
  // control appears and what its coordinates are relative to.
  template <class T>
  T* Add(int x, int y, int w, int h, TWinControl* parent = nullptr) {
    auto* c = new T(form_.get());
    c->SetParent(parent ? parent : form_.get());
    c->SetBounds(x, y, w, h);
    return c;
  }
  // x and y are relative to the control. One without a window of its own, such as a speed button,
  // gets its mouse input through its parent's window, so its position is added: Click(b, 5, 5) on
  // a button at 40, 10 presses the form at 45, 15. A windowed control takes the point unchanged. A
  // windowless control must already have a parent here.
  void Click(TControl* c, int x, int y) {
    TWinControl* host = dynamic_cast<TWinControl*>(c) ? static_cast<TWinControl*>(c) : c->Parent();
    TPoint p = dynamic_cast<TWinControl*>(c) ? Point(x, y) : Point(c->Left() + x, c->Top() + y);
    SimulateMouse(host->Handle(), p, MouseAction::Down);
    SimulateMouse(host->Handle(), p, MouseAction::Up);
    // Whatever the press and release have posted is handled before the caller checks the result.
    Application->ProcessMessages();
  }
  TOwned<TForm> form_;
};

TEST_F(ExtCtrlsTest, PanelBevelsFrameTheCaptionAndInsetAlignedChildren) {
  auto* panel = Add<TPanel>(10, 10, 120, 60);
  panel->SetBevelInner(bvLowered);
  panel->SetBorderWidth(2);
  panel->SetCaption("Mitte");
  // The size given here does not matter, because alClient replaces it with the room the panel
  // leaves inside its frame.
  auto* child = Add<TTestPanel>(0, 0, 10, 10, panel);
  child->SetAlign(alClient);
  EXPECT_EQ(child->BoundsRect(), Rect(4, 4, 116, 56));  // bevel 1 + border 2 + bevel 1
  PixelBuffer img = RenderControl(panel);
  EXPECT_EQ(Rgb(img, 0, 0), Rgb(ColorToRGB(clBtnHighlight)));   // raised outer bevel
  // The last pixel of the 120 by 60 panel, where a raised bevel shows its dark side.
  EXPECT_EQ(Rgb(img, 119, 59), Rgb(ColorToRGB(clBtnShadow)));
  // Counting from the edge, pixel 0 is the outer bevel, 1 and 2 are the border and 3 is the inner
  // bevel. Lowered, it has the shadow at the top left, where the outer one has the highlight.
  EXPECT_EQ(Rgb(img, 3, 3), Rgb(ColorToRGB(clBtnShadow)));       // lowered inner bevel
  // The child covers the whole inside of the panel, so it is hidden before the caption is looked
  // for.
  child->SetVisible(false);
  img = RenderControl(panel);
  std::uint32_t face = Rgb(ColorToRGB(clBtnFace));
  EXPECT_GT(CountOther(img, Rect(40, 20, 80, 40), face), 20);    // the caption, centred
  // The strip between the inner bevel and the text must be bare, which a caption aligned to the
  // left would not leave.
  EXPECT_EQ(CountOther(img, Rect(5, 20, 30, 40), face), 0);
}

TEST_F(ExtCtrlsTest, ImageDestinationFollowsStretchProportionalAndCenter) {
  auto* image = Add<TImage>(0, 0, 100, 50);
  TBitmap* b = image->Picture()->Bitmap();
  b->SetSize(40, 20);
  // With no option set, the picture keeps its own size in the top left corner.
  EXPECT_EQ(image->DestRect(), Rect(0, 0, 40, 20));
  image->SetCenter(true);
  // Half of the spare room goes on either side: (100 - 40) / 2 = 30 across and (50 - 20) / 2 = 15
  // down.
  EXPECT_EQ(image->DestRect(), Rect(30, 15, 70, 35));
  image->SetStretch(true);
  // Stretch fills the control although Center is still on.
  EXPECT_EQ(image->DestRect(), Rect(0, 0, 100, 50));
  image->SetProportional(true);
  // A square picture makes the two scales differ: 100 / 40 = 2.5 and 50 / 40 = 1.25. The smaller
  // one applies, giving 50 by 50, and the 50 pixels left across are halved to 25 on each side.
  b->SetSize(40, 40);
  EXPECT_EQ(image->DestRect(), Rect(25, 0, 75, 50));
  image->SetAutoSize(true);
  EXPECT_EQ(image->Width(), 40);
  image->Canvas()->Brush()->SetColor(clRed);
  image->Canvas()->FillRect(Rect(0, 0, 40, 40));
  // The form is rendered instead of the image, so this also covers the image being drawn as part
  // of its parent. The image sits at 0, 0, hence its pixel 20, 20 has the same coordinates on the
  // form.
  PixelBuffer img = RenderControl(form_.get());
  EXPECT_EQ(Rgb(img, 20, 20), Rgb(ColorToRGB(clRed)));
}

TEST_F(ExtCtrlsTest, SpeedButtonsOfAGroupStayDownOneAtATime) {
  form_->Show();
  auto* a = Add<TSpeedButton>(10, 10, 23, 22);
  auto* b = Add<TSpeedButton>(40, 10, 23, 22);
  int clicks = 0;
  // One counter serves both buttons, and a click counts even when it leaves the button's state as
  // it was: a, b, b again and b released make 4.
  a->OnClick = b->OnClick = [&](TObject*) { ++clicks; };
  // A group index other than 0 makes the buttons a group; both need the same one to release each
  // other.
  a->SetGroupIndex(1);
  b->SetGroupIndex(1);
  Click(a, 5, 5);
  EXPECT_TRUE(a->Down());
  Click(b, 5, 5);
  EXPECT_FALSE(a->Down());
  EXPECT_TRUE(b->Down());
  Click(b, 5, 5);
  EXPECT_TRUE(b->Down());  // without AllowAllUp one stays down
  a->SetAllowAllUp(true);  // shared by the group
  EXPECT_TRUE(b->AllowAllUp());
  Click(b, 5, 5);
  EXPECT_FALSE(b->Down());
  EXPECT_EQ(clicks, 4);
  // This button keeps group index 0, so it springs back after the click but still reports it.
  auto* plain = Add<TSpeedButton>(70, 10, 23, 22);
  plain->OnClick = [&](TObject*) { ++clicks; };
  Click(plain, 5, 5);
  EXPECT_FALSE(plain->Down());
  EXPECT_EQ(clicks, 5);
}

TEST_F(ExtCtrlsTest, BitBtnKindGivesCaptionResultAndGlyphAndClosesItsModalForm) {
  auto* ok = Add<TBitBtn>(10, 10, 90, 25);
  ok->SetKind(bkOK);
  EXPECT_EQ(ok->Caption(), "OK");
  EXPECT_EQ(ok->ModalResult(), mrOk);
  EXPECT_TRUE(ok->Default());
  EXPECT_FALSE(ok->Glyph()->Empty());
  auto* no = Add<TBitBtn>(110, 10, 90, 25);
  // The caption has to be set before the kind, so that SetKind meets a button that already has
  // one.
  no->SetCaption("Lieber nicht");
  no->SetKind(bkNo);
  EXPECT_EQ(no->Caption(), "Lieber nicht");  // a caption of its own stays
  EXPECT_EQ(no->ModalResult(), mrNo);
  // The glyph is checked by its colour, not its shape: the pixels that are exactly clGreen are
  // counted over the whole button.
  PixelBuffer img = RenderControl(ok);
  int green = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) green += Rgb(img, x, y) == Rgb(ColorToRGB(clGreen));
  EXPECT_GT(green, 10);  // the check mark
  // ShowModal does not return until the form closes, so the click has to come from a timer that
  // fires inside its message loop. The button's modal result then ends the loop and becomes the
  // value ShowModal returns.
  auto timer = TOwned<TTimer>(new TTimer(nullptr));
  timer->SetInterval(5);
  timer->SetOnTimer([&](TObject*) { Click(ok, 20, 10); });
  EXPECT_EQ(form_->ShowModal(), mrOk);
}

TEST_F(ExtCtrlsTest, ClipboardObjectCarriesTextRegisteredDataAndPictures) {
  TClipboard* cb = Clipboard();
  cb->SetAsText("Zwischenablage äöü"_a);
  EXPECT_TRUE(cb->HasFormat(CF_TEXT));
  EXPECT_EQ(cb->AsText(), "Zwischenablage äöü"_a);
  char buffer[8];
  // Eight bytes hold seven characters and the closing zero, so the text is cut after "Zwische" and
  // the count leaves the zero out.
  EXPECT_EQ(cb->GetTextBuf(buffer, sizeof buffer), 7);
  EXPECT_STREQ(buffer, "Zwische");

  UINT format = RegisterClipboardFormat("CF_QZDragDropData");
  // The zero bytes inside the data show that its length comes from the size passed in and not from
  // a terminator.
  const char data[] = {1, 0, 2, 0, 3};
  cb->Open();
  cb->SetAsText("beides");
  cb->SetBuffer(format, data, sizeof data);  // one bracket: both formats stay
  cb->Close();
  EXPECT_TRUE(cb->HasFormat(format));
  EXPECT_EQ(cb->AsText(), "beides");
  // The handle still belongs to the clipboard: it is locked for reading and unlocked again, but
  // not freed.
  HANDLE h = cb->GetAsHandle(format);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(h)), GlobalSize(h)), std::string(data, sizeof data));
  GlobalUnlock(h);
  EXPECT_EQ(cb->Formats(0), CF_TEXT);  // in the order they were set
  EXPECT_EQ(cb->Formats(1), format);
  cb->SetAsText("neu");  // a new bracket replaces everything
  EXPECT_FALSE(cb->HasFormat(format));

  TOwned<TPicture> picture(new TPicture);
  picture->Bitmap()->SetSize(4, 3);
  picture->Bitmap()->Canvas()->Brush()->SetColor(clBlue);
  picture->Bitmap()->Canvas()->FillRect(Rect(0, 0, 4, 3));
  // One assignment offers the picture in two formats, so a reader can take either.
  cb->Assign(picture.get());
  EXPECT_TRUE(cb->HasFormat(CF_DIB));
  EXPECT_TRUE(cb->HasFormat(CF_BITMAP));
  TOwned<TBitmap> back(new TBitmap);
  back->Assign(cb);
  ASSERT_EQ(back->Width(), 4);
  // The last pixel of the 4 by 3 bitmap, so the far corner came through as well as the size.
  EXPECT_EQ(back->Canvas()->Pixels(3, 2), clBlue);
  cb->Clear();
  EXPECT_EQ(cb->FormatCount(), 0);
}

TEST_F(ExtCtrlsTest, ClipboardMetafilesFillAMetafile) {
  TMetafile drawn;
  drawn.SetWidth(20);
  drawn.SetHeight(10);
  { TMetafileCanvas(&drawn, nullptr).FillRect(Rect(0, 0, 20, 10)); }
  // Saves a metafile to memory and copies the bytes out, because the stream and its memory are
  // gone when the lambda returns.
  auto bytesOf = [](TMetafile& m) {
    TMemoryStream s;
    m.SaveToStream(&s);
    const auto* p = static_cast<const Byte*>(s.Memory());
    return TBytes(p, p + s.Size());
  };
  // The enhanced bytes must be taken before SetEnhanced(false), which turns the same metafile to
  // the older format for the second copy.
  const TBytes emf = bytesOf(drawn);
  drawn.SetEnhanced(false);
  const TBytes wmf = bytesOf(drawn);
  // The saved older format starts with a placeable header of 22 bytes that SetMetaFileBitsEx does
  // not understand, so both the pointer and the size skip it.
  constexpr std::size_t placeable = 22;
  // In this mapping mode the extents are hundredths of a millimetre: 2540 is 25.4 mm or one inch,
  // which is 96 pixels at 96 dpi, and 1270 is half of that.
  const METAFILEPICT picture{MM_ANISOTROPIC, 2540, 1270,  // 96 x 48 pixels
                             SetMetaFileBitsEx(static_cast<UINT>(wmf.size() - placeable), wmf.data() + placeable)};
  // The clipboard wants a movable block that holds the structure itself, with the metafile handle
  // inside it.
  HGLOBAL pict = GlobalAlloc(GMEM_MOVEABLE, sizeof picture);
  std::memcpy(GlobalLock(pict), &picture, sizeof picture);
  GlobalUnlock(pict);
  struct Case {
    UINT format;
    HANDLE data;
    int width, height;
  } cases[] = {
      {CF_ENHMETAFILE, SetEnhMetaFileBits(static_cast<UINT>(emf.size()), emf.data()), 20, 10},
      {CF_METAFILEPICT, pict, 96, 48},
  };
  TClipboard* cb = Clipboard();
  for (const Case& c : cases) {
    // Once set, the handle belongs to the clipboard, so the test does not delete it. Clearing
    // first keeps the format of the previous case from being the one that is read back.
    cb->Open();
    cb->Clear();
    cb->SetAsHandle(c.format, c.data);
    cb->Close();
    TMetafile back;
    back.Assign(cb);
    // The second case expects 96 by 48 although the drawing is 20 by 10: the extents in the
    // clipboard structure decide the size.
    EXPECT_EQ(back.Width(), c.width) << c.format;
    EXPECT_EQ(back.Height(), c.height) << c.format;
  }
  cb->Clear();  // frees the metafile handles with their blocks
  TMetafile none;
  // Assigning from an empty clipboard must neither raise an error nor leave anything in the
  // metafile.
  none.Assign(cb);
  EXPECT_TRUE(none.Empty());
}

TEST_F(ExtCtrlsTest, MessageDlgUsesTheMessageBoxForStandardButtonsAndItsOwnFormOtherwise) {
  AnsiString caption;
  UINT flags = 0;
  // Stands in for the message box and keeps what it was asked to show. Its answer is IDNO, so the
  // mrNo expected below proves that the box's result is passed on.
  MessageBoxHandler = [&](const AnsiString& text, const AnsiString& c, UINT f) {
    boxes_.push_back(text);
    caption = c;
    flags = f;
    return IDNO;
  };
  EXPECT_EQ(MessageDlg("Speichern?", mtConfirmation, {mbYes, mbNo}), mrNo);
  EXPECT_EQ(caption, "Bestätigen"_a);
  // The flags are packed into groups of four bits: the lowest group is the set of buttons, and the
  // next one, masked with 0xF0, is the icon.
  EXPECT_EQ(flags & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
  EXPECT_EQ(flags & 0xF0, static_cast<UINT>(MB_ICONQUESTION));
  Application->SetTitle("Modul");
  ShowMessage("Hallo");
  EXPECT_EQ(caption, "Modul");
  // The title belongs to the shared Application object and would otherwise carry over into later
  // tests.
  Application->SetTitle("");

  // The message box has no "yes to all" button, so this set needs the dialog's own form. It is
  // only built here, not shown.
  TOwned<TForm> dialog(CreateMessageDialog("Alle ersetzen?", mtWarning, {mbYes, mbNo, mbYesToAll}));
  EXPECT_EQ(dialog->Caption(), "Warnung");
  std::vector<AnsiString> captions;
  // The form's components include more than buttons, so they are filtered by type; the captions
  // come out in the order the buttons were created.
  for (int i = 0; i < dialog->ComponentCount(); ++i)
    if (auto* b = dynamic_cast<TButton*>(dialog->Components(i))) captions.push_back(b->Caption());
  EXPECT_EQ(captions, (std::vector<AnsiString>{"&Ja", "&Nein", "Ja für &alle"_a}));
}

TEST_F(ExtCtrlsTest, LoginDialogIsTheDatabaseLoginAndGivesBothTextsOnlyOnOk) {
  // The database code asks for a login through this pointer, so the calls below take the same way
  // as a real connection.
  ASSERT_EQ(LoginDialogProc, &LoginDialog);
  // the form while it is shown: OK after typing (TModalResult to give), or Cancel after typing
  TModalResult answer = mrOk;
  AnsiString shownName, focused;
  auto timer = TOwned<TTimer>(new TTimer(nullptr));
  timer->SetInterval(5);
  // The dialog is created inside the call and no variable here reaches it, so the timer searches
  // the screen's forms for the modal one. The focus is read before anything is typed. The lambda
  // holds answer by reference, which lets the second call be cancelled with the same timer.
  timer->SetOnTimer([&](TObject*) {
    for (int i = 0; i < Screen->FormCount(); ++i) {
      auto* f = static_cast<TForm*>(Screen->Forms(i));
      if (!f->FormState().Contains(fsModal)) continue;
      shownName = static_cast<TLabel*>(f->FindComponent("DatabaseName"))->Caption();
      focused = f->ActiveControl() ? f->ActiveControl()->Name() : "";
      static_cast<TEdit*>(f->FindComponent("UserName"))->SetText("Meister");
      static_cast<TEdit*>(f->FindComponent("Password"))->SetText("geheim");
      f->SetModalResult(answer);
    }
  });
  AnsiString user = "Gast", password = "alt";
  EXPECT_TRUE(LoginDialogProc("Werkstatt", user, password));
  EXPECT_EQ(shownName, "Werkstatt");
  EXPECT_EQ(focused, "Password");  // a user name is given
  EXPECT_EQ(user, "Meister");
  EXPECT_EQ(password, "geheim");
  answer = mrCancel;
  // With no user name given, the focus must start in that field instead of the password.
  user = "";
  EXPECT_FALSE(LoginDialogProc("Werkstatt", user, password));
  EXPECT_EQ(focused, "UserName");
  // "Meister" was typed this time too, but Cancel leaves the caller's variable alone.
  EXPECT_EQ(user, "");
  EXPECT_EQ(password, "geheim");
  TOwned<TForm> dialog(CreateLoginDialog("Werkstatt", ""));
  EXPECT_EQ(static_cast<TEdit*>(dialog->FindComponent("Password"))->PasswordChar(), '*');
}

TEST_F(ExtCtrlsTest, ColorDialogChoosesABasicColour) {
  TOwned<TColorDialog> dialog(new TColorDialog(nullptr));
  dialog->SetColor(clRed);
  auto timer = TOwned<TTimer>(new TTimer(nullptr));
  timer->SetInterval(5);
  int step = 0;
  timer->SetOnTimer([&](TObject*) {
    // There is no form until Execute has made one, so a tick that comes earlier is ignored and
    // does not use up a step.
    TForm* f = dialog->Form();
    if (!f) return;
    auto* grid = static_cast<TWinControl*>(f->FindComponent("ColorGrid"));
    // The first tick picks the colour and a later one confirms it. Cells are 22 pixels apart, so 4
    // * 22 + 10 = 98 and 3 * 22 + 10 = 76 fall inside the fifth column and the fourth row.
    if (step++ == 0) {
      // Row 4, column 5: blue.
      SimulateMouse(grid->Handle(), Point(4 * 22 + 10, 3 * 22 + 10), MouseAction::Down);
      SimulateMouse(grid->Handle(), Point(4 * 22 + 10, 3 * 22 + 10), MouseAction::Up);
    } else {
      f->SetModalResult(mrOk);
    }
  });
  ASSERT_TRUE(dialog->Execute());
  EXPECT_EQ(ColorToRGB(dialog->Color()), ColorToRGB(clBlue));
  EXPECT_EQ(TColorDialog::BasicColors()[8], static_cast<TColor>(RGB(255, 0, 0)));
}

TEST_F(ExtCtrlsTest, OpenDialogListsFoldersAndFilteredFilesAndChecksTheName) {
  // The process number in the name keeps test runs at the same time out of each other's folder.
  AnsiString dir = IncludeTrailingPathDelimiter(::testing::TempDir() + "opendialog_" + std::to_string(getpid()));
  ForceDirectories(dir + "Unterordner");
  // The upper-case extension must pass the *.txt filter, and b.csv must not. Each stream is a
  // temporary that closes at the end of its statement, so the files are complete before the dialog
  // lists them.
  for (const char* name : {"a.txt", "b.csv", "c.TXT"}) std::ofstream(dir + name) << "x";
  TOwned<TOpenDialog> dialog(new TOpenDialog(nullptr));
  dialog->SetInitialDir(dir);
  dialog->SetFilter("Text (*.txt)|*.txt|Alle Dateien|*.*");
  dialog->SetOptions({ofFileMustExist});
  std::vector<AnsiString> listed;
  int step = 0;
  auto timer = TOwned<TTimer>(new TTimer(nullptr));
  timer->SetInterval(5);
  timer->SetOnTimer([&](TObject*) {
    TForm* f = dialog->Form();
    if (!f) return;
    auto* files = static_cast<TListBox*>(f->FindComponent("FileList"));
    auto* name = static_cast<TEdit*>(f->FindComponent("FileNameEdit"));
    auto* ok = static_cast<TButton*>(f->FindComponent("OKButton"));
    // One step for each tick: the refused name leaves the dialog open, so the next tick can enter
    // a good one. Later ticks match no case and do nothing.
    switch (step++) {
      case 0:
        for (int i = 0; i < files->Items()->Count(); ++i) listed.push_back(files->Items()->Strings(i));
        name->SetText("fehlt.txt");
        ok->Click();  // refused: the file does not exist
        break;
      case 1:
        name->SetText("c.TXT");
        ok->Click();
        break;
    }
  });
  ASSERT_TRUE(dialog->Execute());
  // Folders come first, in brackets, then the files that pass the filter.
  EXPECT_EQ(listed, (std::vector<AnsiString>{"[..]", "[Unterordner]", "a.txt", "c.TXT"}));
  EXPECT_EQ(boxes_.size(), 1u);
  // Only the bare name was typed; the dialog puts the folder in front of it.
  EXPECT_EQ(dialog->FileName(), dir + "c.TXT");
  EXPECT_EQ(dialog->Files()->Count(), 1);
  // A folder must be empty before it can be removed, so the files go first, then the inner folder,
  // then the outer one.
  DeleteFile(dir + "a.txt");
  DeleteFile(dir + "b.csv");
  DeleteFile(dir + "c.TXT");
  RemoveDir(dir + "Unterordner");
  RemoveDir(dir);
}

// ---- the controls picture --------------------------------------------------------------------------------------

// A form with one of each control, at fixed dates so that the picture does not change.
TOwned<TForm> ControlsForm() {
  TOwned<TForm> f(TForm::CreateNew(nullptr));
  f->SetClientSize(560, 360);
  // Returns the control as a plain TControl, which is why callers cast it back to the type they
  // have just created.
  auto add = [&](TControl* c, int x, int y, int w, int h, TWinControl* parent = nullptr) {
    c->SetParent(parent ? parent : f.get());
    c->SetBounds(x, y, w, h);
    return c;
  };
  auto* pc = static_cast<TPageControl*>(add(new TPageControl(f.get()), 8, 8, 260, 150));
  auto* s1 = new TTabSheet(f.get());
  s1->SetCaption("Kalkulation");
  s1->SetPageControl(pc);
  auto* s2 = new TTabSheet(f.get());
  s2->SetCaption("Einstellungen");
  s2->SetPageControl(pc);
  // Only the active page is visible, so the page that carries the controls is the one to show.
  pc->SetActivePage(s2);
  auto* label = static_cast<TLabel*>(add(new TLabel(f.get()), 8, 8, 120, 15, s2));
  label->SetCaption("Beschriftung");
  static_cast<TEdit*>(add(new TEdit(f.get()), 8, 28, 120, 21, s2))->SetText("Eingabe");
  static_cast<TCheckBox*>(add(new TCheckBox(f.get()), 140, 8, 100, 17, s2))->SetCaption("Ankreuzen");
  // The check box is the newest component of the form, hence the last one. This must stay ahead of
  // the next control created, or the cast would hit a different type.
  auto* check = static_cast<TCheckBox*>(f->Components(f->ComponentCount() - 1));
  check->SetChecked(true);
  static_cast<TRadioButton*>(add(new TRadioButton(f.get()), 140, 30, 100, 17, s2))->SetCaption("Auswahl");
  auto* list = static_cast<TListBox*>(add(new TListBox(f.get()), 8, 56, 120, 60, s2));
  for (const char* s : {"Eins", "Zwei", "Drei"}) list->Items()->Add(s);
  auto* combo = static_cast<TComboBox*>(add(new TComboBox(f.get()), 140, 56, 100, 21, s2));
  combo->SetText("Liste");

  auto* panel = static_cast<TPanel*>(add(new TPanel(f.get()), 280, 8, 130, 40));
  panel->SetCaption("Panel");
  panel->SetBevelInner(bvLowered);
  auto* bitBtn = static_cast<TBitBtn*>(add(new TBitBtn(f.get()), 420, 8, 90, 25));
  bitBtn->SetKind(bkOK);
  static_cast<TButton*>(add(new TButton(f.get()), 420, 40, 90, 25))->SetCaption("Knopf");
  auto* speed = static_cast<TSpeedButton*>(add(new TSpeedButton(f.get()), 520, 8, 25, 25));
  speed->SetCaption("S");
  auto* shape = static_cast<TShape*>(add(new TShape(f.get()), 280, 56, 50, 40));
  shape->SetShape(stEllipse);
  shape->Brush()->SetColor(clYellow);
  auto* bevel = static_cast<TBevel*>(add(new TBevel(f.get()), 340, 56, 60, 40));
  bevel->SetShape(bsFrame);
  auto* image = static_cast<TImage*>(add(new TImage(f.get()), 410, 72, 32, 32));
  image->Canvas()->Brush()->SetColor(clTeal);
  image->Canvas()->FillRect(Rect(0, 0, 32, 32));
  image->Canvas()->Brush()->SetColor(clWhite);
  image->Canvas()->Ellipse(6, 6, 26, 26);
  auto* paint = static_cast<TPaintBox*>(add(new TPaintBox(f.get()), 450, 72, 60, 32));
  // The pointer is captured by value: the handler runs when the form is rendered, long after this
  // function and its locals are gone.
  paint->OnPaint = [paint](TObject*) {
    paint->Canvas()->Pen()->SetColor(clMaroon);
    paint->Canvas()->MoveTo(0, 0);
    paint->Canvas()->LineTo(60, 32);
  };
  auto* group = static_cast<TGroupBox*>(add(new TGroupBox(f.get()), 280, 110, 130, 48));
  group->SetCaption("Gruppe");
  static_cast<TScrollBar*>(add(new TScrollBar(f.get()), 420, 120, 130, 17));
  auto* picker = static_cast<TDateTimePicker*>(add(new TDateTimePicker(f.get()), 8, 170, 150, 21));
  picker->SetDateTime(EncodeDate(2024, 5, 17));
  auto* calendar = static_cast<TMonthCalendar*>(add(new TMonthCalendar(f.get()), 8, 198, 10, 10));
  calendar->SetDate(EncodeDate(2024, 5, 17));
  // The calendar's size depends on its font, so it is placed with a stopgap size first and then
  // given the size it asks for.
  SIZE s = calendar->MinimumSize();
  calendar->SetBounds(8, 198, s.cx, s.cy);
  auto* memo = static_cast<TMemo*>(add(new TMemo(f.get()), 280, 170, 150, 60));
  memo->Lines()->Add("Mehrzeilig");
  memo->Lines()->Add("Text");
  return f;
}

// Fewer than a check mark's pixels: the picture is drawn by the same code on the same fonts every time.
constexpr int MaxDifferingPixels = 8;

TEST_F(ExtCtrlsTest, PictureOfEveryControlMatchesTheCheckedInImage) {
  TOwned<TForm> f = ControlsForm();
  PixelBuffer img = RenderControl(f.get());
  PixelBuffer expected;
  // The check below needs the expected picture, so the test ends here when the comparison fails.
  if (!MatchesReferenceImage(img, QZ_CONTROLS_IMAGE, expected, MaxDifferingPixels)) return;

  // The comparison sees a lost check mark.
  for (int i = 0; i < f->ComponentCount(); ++i)
    if (auto* check = dynamic_cast<TCheckBox*>(f->Components(i))) check->SetChecked(false);
  // Clearing the check mark must change more pixels than the tolerance of 8 forgives; otherwise
  // the comparison above would pass without it.
  EXPECT_GT(DifferingPixels(RenderControl(f.get()), expected), MaxDifferingPixels);
}

}  // namespace
}  // namespace qz::ctltest
