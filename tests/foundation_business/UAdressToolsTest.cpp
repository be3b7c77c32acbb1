/*
 * Tests the address helpers from plain text up to live windows. Names are first cut down to the
 * part used in a salutation, then combined with salutations into lists, and these lists fill a
 * popup menu whose overflow goes to a chooser window. The address grid is tested beside this, with
 * its column setup, fitting and saved widths. Many of these functions read one global setup
 * object, so the fixtures clear it after each test to keep name order and columns from leaking
 * into the next. The window tests drive message loops that block, so their input is prepared
 * before the call that opens the window.
 */
#include "foundation/business/UAdressTools.h"

#include "flatui/FlatControls.h"
#include "foundation/business/UManySalutations.h"
#include "foundation/ui/FormHook.h"
#include "platform/classes/Streams.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Menus.h"
#include "platform/controls/StdCtrls.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"

#include "tests/datagrid/GridWidths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace qz {
namespace {

class AdressTools : public ::testing::Test {
 protected:
  void TearDown() override { AdressExtraSetup().Clear(); }
};

// Order 1 has the surname first and drops the last word; order 2 has the first name first and
// drops that, keeping a leading title: "Prof. Hans Müller" gives "Prof. Müller". Other orders
// return the text untouched, double blanks included. A title with nothing after it is kept.
TEST_F(AdressTools, SalutationNameByNameOrder) {
  struct Case {
    Byte order;
    const char* name;
    const char* expected;
  } cases[] = {
      {1, "van der Berg Max", "van der Berg"}, {1, "Dr. Müller Hans", "Dr. Müller"},
      {2, "Hans van der Berg", "van der Berg"}, {2, "Prof. Hans Müller", "Prof. Müller"},
      {1, "Meier  Hans", "Meier"},               {2, "Hans Meier", "Meier"},
      {0, "Hans  Meier", "Hans  Meier"},         {7, "Hans Meier", "Hans Meier"},
      {1, "", ""},                                {1, "Dr.", "Dr."},
  };
  for (const Case& c : cases) {
    AdressExtraSetup().NameOrder = c.order;
    EXPECT_EQ(SalutationName(c.name), c.expected) << int(c.order) << " " << c.name;
  }
}

TEST_F(AdressTools, NameListFromAddressLines) {
  TStringList salutations;
  salutations.Add("Sehr geehrter Herr,");
  salutations.Add("Hallo");
  TStringList list;
  AdressExtraSetup().NameOrder = 2;
  // Two names times two salutations give four entries, grouped by name. What follows the comma in
  // a line is dropped, and so is the leading "Hr.". The salutation's own comma is not doubled,
  // because the name goes in front of it.
  EXPECT_FALSE(BuildNameList("Hr. Hans Meier,0711\r\nEva Schmidt\r\n", &list, &salutations));
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list[0], "Sehr geehrter Herr Meier,");
  EXPECT_EQ(list[1], "Hallo Meier,");
  EXPECT_EQ(list[3], "Hallo Schmidt,");
  // True is returned here, where there is no list to fill. Without salutations the result is
  // false, and a list that is passed gets emptied.
  EXPECT_TRUE(BuildNameList("Eva Schmidt", nullptr, &salutations));
  EXPECT_FALSE(BuildNameList("Eva Schmidt", &list, nullptr));
  EXPECT_EQ(list.Count(), 0);
  // Empty and partial lists.
  EXPECT_FALSE(BuildNameList("", &list, &salutations));
  EXPECT_EQ(list.Count(), 0);
  // Neither line holds a name: the first has nothing before its comma, the second is a lone quote.
  EXPECT_FALSE(BuildNameList(",0711\r\n\"", &list, &salutations));
  EXPECT_EQ(list.Count(), 0);
  // A name that holds a salutation is taken as it stands.
  EXPECT_FALSE(BuildNameList("Hallo Eva", &list, &salutations));
  EXPECT_EQ(list[0], "Hallo Eva,");
  AdressExtraSetup().NamesOnly = true;
  // With names only, two lines give two entries instead of four, and the same name in both lines
  // is not merged.
  BuildNameList("Eva Schmidt,1\r\nEva Schmidt,2", &list, &salutations);
  EXPECT_EQ(list.Count(), 2);
}

TEST_F(AdressTools, SeparatedTextKeepsQuotesInTheRightColumns) {
  TAdressDataGrid grid(nullptr);
  grid.SetupColumns("");
  EXPECT_EQ(grid.ColCount(), 5);
  // Cells are split at the three characters "@|@", so the single @ in the mail address stays. Two
  // separators in a row leave column 3 empty. Filling starts at column 1, and the row count
  // includes the header: 1 + 2 = 3.
  grid.LoadText("Eva \"E\" Schmidt@|@0711@|@@|@eva@x.de\r\nHans@|@1");
  EXPECT_EQ(grid.GetCell(1, 1), "Eva \"E\" Schmidt");
  EXPECT_EQ(grid.GetCell(2, 1), "0711");
  EXPECT_EQ(grid.GetCell(3, 1), "");
  EXPECT_EQ(grid.GetCell(4, 1), "eva@x.de");
  EXPECT_EQ(grid.GetCell(1, 2), "Hans");
  EXPECT_EQ(grid.RowCount(), 3);
}

// A day the target month lacks becomes its last day: 31 January plus one month is 29 February in
// 2024 and 28 February in 2023. Half a month adds 15 days, and the time of day, here 0.25, is
// kept. Results outside the date range raise EConvertError.
TEST(AdressDates, IncMonths) {
  struct Case {
    Extended months;
    TDateTime date;
    TDateTime expected;
  } cases[] = {
      {1, EncodeDate(2024, 1, 31), EncodeDate(2024, 2, 29)},   {-1, EncodeDate(2024, 1, 15), EncodeDate(2023, 12, 15)},
      {2, EncodeDate(2023, 1, 31), EncodeDate(2023, 3, 31)},   {1, EncodeDate(2023, 1, 31), EncodeDate(2023, 2, 28)},
      {1, EncodeDate(2024, 3, 31), EncodeDate(2024, 4, 30)},   {-13, EncodeDate(2024, 1, 1), EncodeDate(2022, 12, 1)},
      {0.5, EncodeDate(2024, 1, 1) + 0.25, EncodeDate(2024, 1, 16) + 0.25},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(IncMonths(c.months, c.date), c.expected) << c.months;
  EXPECT_THROW(IncMonths(1, EncodeDate(9999, 12, 1)), EConvertError);
  EXPECT_THROW(IncMonths(-1e12, EncodeDate(2024, 1, 1)), EConvertError);
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
}

TEST(AdressDates, Placeholders) {
  auto text = [](const char* placeholder, TDateTime d) {
    for (const TDateHolder& h : DatePlaceholders)
      if (h.Placeholder == placeholder) return h.Text(d);
    // Matches no expected text, so a misspelt or removed placeholder fails its comparison.
    return AnsiString("?");
  };
  // A zero date stands for today, so the next year is counted from the current one.
  EXPECT_EQ(text("[NJahr]", 0), IntToStr(YearOf(Date()) + 1));
  TDateTime d = EncodeDate(2024, 1, 10);
  EXPECT_EQ(text("[LJahr]", d), "2023");
  // The month before January wraps to December, index 11 of the names, and takes the year back
  // with it.
  EXPECT_EQ(text("[LMonatJahr]", d), FormatSettings.LongMonthNames[11] + " 2023");
  EXPECT_EQ(text("[NMonat]", d), FormatSettings.LongMonthNames[1]);
  EXPECT_EQ(text("[Datum]", d), DateToStr(d));
  EXPECT_EQ(AdressPlaceholders[6].Placeholder, "[PLZ]");
  EXPECT_EQ(DeliveryPlaceholders[8].Placeholder, "[Liefer_Region]");
}

TEST(AdressSetup, DefaultsAndScaledFonts) {
  TAdressExtraSetup& s = AdressExtraSetup();
  // Cleared first because this test has no fixture and must not depend on columns left by another.
  s.Clear();
  s.EnsureDefaults();
  ASSERT_EQ(s.ColumnCount(), 5);
  EXPECT_EQ(s.GetColumn(1).Caption, "Name");
  EXPECT_TRUE(s.GetColumn(1).Style.Contains(fsBold));
  EXPECT_EQ(s.GetColumn(4).Number, 4);
  EXPECT_EQ(ScaledFontSize(8, 96), 8);
  // The size grows as the resolution falls, 8 * 96 / 48 = 16, but is not reduced above 96: at 144
  // the same formula would give about 5, yet 8 stays.
  EXPECT_EQ(ScaledFontSize(8, 48), 16);
  EXPECT_EQ(ScaledFontSize(8, 144), 8);
  s.Clear();
  EXPECT_EQ(s.ColumnCount(), 0);
}

// ---- the address grid on a given grid ---------------------------------------------------------------------

class AdressGrid : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGui();
    // The process id keeps test runs at the same time out of each other's folder. The folder is
    // only named here, not created.
    folder_ = std::filesystem::temp_directory_path() / ("qz-adress-" + std::to_string(getpid()));
    form_->SetClientSize(500, 300);
    grid_->SetParent(form_.get());
    grid_->SetBounds(0, 0, 400, 200);
  }
  void TearDown() override {
    AdressExtraSetup().Clear();
    std::filesystem::remove_all(folder_);
  }
  std::vector<int> Widths() const {
    std::vector<int> w;
    for (int i = 0; i < grid_->Columns().Count(); ++i) w.push_back(grid_->Columns().GetItem(i)->Width());
    return w;
  }
  std::filesystem::path folder_;
  TOwned<TForm> form_{TForm::CreateNew(nullptr)};
  // The form owns the grid and frees it. It must be declared before the grid, whose initializer
  // already uses it.
  TDataGrid* grid_ = new TDataGrid(form_.get());  // on a form: an off-screen grid does not fit its columns
};

TEST_F(AdressGrid, SetupFillsTheWidthAndLocksTheLayout) {
  TAdressDataGrid adress(grid_);
  // Both options are switched on beforehand, so their absence later shows that the setup removed
  // them.
  grid_->SetOptions(grid_->Options() + T_CustomGrid::TGridOptions{T_CustomGrid::goRowMoving, T_CustomGrid::goRowSizing});
  adress.SetupColumns("");
  // Column 0 keeps 15; the others share the rest of the width.
  std::vector<int> w = Widths();
  EXPECT_EQ(w[0], 15);
  EXPECT_EQ(UsedWidth(*grid_), grid_->ClientWidth());
  for (int c = 1; c < 5; ++c) EXPECT_GE(w[c], 15) << c;
  EXPECT_EQ(w[1], 100);  // the fit scales the columns after the fixed one only
  EXPECT_TRUE(grid_->GridReadOnly());
  // An update left open by the setup would keep the grid from repainting.
  EXPECT_FALSE(grid_->IsUpdating());
  T_CustomGrid::TGridOptions options = grid_->Options();
  EXPECT_TRUE(options.Contains(T_CustomGrid::goColSizing));
  EXPECT_FALSE(options.Contains(T_CustomGrid::goRowMoving));
  EXPECT_FALSE(options.Contains(T_CustomGrid::goRowSizing));
  TColumn* name = grid_->Columns().GetItem(1);
  // The field name is the column's index as text, and the same text is the key in the layout file.
  EXPECT_EQ(name->FieldName(), "1");
  EXPECT_EQ(name->Title()->Caption(), "Name");
  EXPECT_TRUE(name->Title()->Font()->Style().Contains(fsBold));
  EXPECT_TRUE(name->Font()->Style().Contains(fsBold));
  EXPECT_EQ(name->Font()->Name(), "Tahoma");
  EXPECT_EQ(name->Title()->Font()->Size(), 8);
  EXPECT_EQ(name->Font()->Color(), clBlack);
  EXPECT_TRUE(name->LimitToList());
  EXPECT_EQ(name->NumericKind(), deInteger);
  EXPECT_FALSE(name->ButtonExists());
  EXPECT_FALSE(name->CheckField());
  TColumn* first = grid_->Columns().GetItem(0);
  EXPECT_EQ(first->FieldName(), "0");
  EXPECT_EQ(first->Title()->Caption(), "");
  EXPECT_TRUE(first->Title()->Font()->Style().Empty());
}

TEST_F(AdressGrid, ColumnWidthsSurviveInTheLayoutFile) {
  TAdressDataGrid adress(grid_);
  adress.SetupColumns("");
  AnsiString file = (folder_ / "layout" / "widths.txt").string();
  grid_->Columns().GetItem(1)->SetWidth(200);
  // The last argument chooses the direction: true saves, false loads. Saving also creates the
  // missing "layout" folder.
  LoadSaveColumnWidths(grid_, file, true);
  EXPECT_TRUE(FileExists(file));
  // An empty file name does nothing, and loading from a missing file must not create it.
  LoadSaveColumnWidths(grid_, "", true);
  LoadSaveColumnWidths(grid_, (folder_ / "none.txt").string(), false);
  EXPECT_FALSE(FileExists((folder_ / "none.txt").string()));
  adress.SetupColumns(file);
  std::vector<int> w = Widths();
  // The stored wide column stays the widest after the fit to the grid's width.
  EXPECT_GT(w[1], std::max({w[2], w[3], w[4]}));
  EXPECT_EQ(UsedWidth(*grid_), grid_->ClientWidth());
  // A width that is no number, below 10, column 0 and unknown names.
  std::ofstream(file) << "2=abc\r\n3=4\r\n0=99\r\nnone=50\r\n3=70\r\n4=30\r\n";
  // Without a form the columns are not fitted, so the widths can be compared exactly as loaded.
  TDataGrid plain(nullptr);
  TAdressDataGrid(&plain).SetupColumns("");
  // A width of -1 must survive loading, even though the file has a valid 30 for this column.
  plain.Columns().GetItem(4)->SetWidth(-1);
  LoadSaveColumnWidths(&plain, file, false);
  EXPECT_EQ(plain.Columns().GetItem(0)->Width(), 15);
  EXPECT_EQ(plain.Columns().GetItem(2)->Width(), 20);
  EXPECT_EQ(plain.Columns().GetItem(3)->Width(), 10);
  EXPECT_EQ(plain.Columns().GetItem(4)->Width(), -1);
}

// ---- the names menu and the chooser ---------------------------------------------------------------------

class NamesMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGui();
    RegisterFlatControls();
    InitAdressTools();
    AdressExtraSetup().NamesOnly = true;
    salutations_.Add("Hallo");
    edit_->SetParent(form_.get());
    // The edit becomes the target window: its handle receives a chosen name, and its read-only
    // state decides whether the items are enabled.
    menu_->SetPopupComponent(edit_);
  }
  void TearDown() override {
    DoneAdressTools();
    AdressExtraSetup().Clear();
  }
  static AnsiString Names(int count) {
    AnsiString text;
    for (int i = 0; i < count; ++i) text += "Person " + IntToStr(i) + "\r\n";
    return text;
  }
  TOwned<TForm> form_{TForm::CreateNew(nullptr)};
  TEdit* edit_ = new TEdit(form_.get());
  TOwned<TPopupMenu> menu_{new TPopupMenu(nullptr)};
  TStringList salutations_;
  int clicks_ = 0;
  TNotifyEvent onClick_ = [this](TObject*) { ++clicks_; };
};

TEST_F(NamesMenu, TenNamesThenTheChooserOrSubItems) {
  // One default item, ten names and the overflow item make 12. Names 10 and 11 go to the chooser.
  // The line break after "Firma" does not reach the caption.
  AddNameMenuItems(menu_.get(), Names(12), &salutations_, "Firma\r\n", onClick_);
  TMenuItem* items = menu_->Items();
  ASSERT_EQ(items->Count(), 12);  // default item, ten names, "Mehr Namen.."
  EXPECT_EQ(items->Items(0)->Caption(), "Firma");
  EXPECT_TRUE(items->Items(0)->Default());
  EXPECT_EQ(items->Items(1)->Caption(), "Person 0,");
  EXPECT_EQ(items->Items(1)->Tag(), 10);
  EXPECT_TRUE(items->Items(1)->Enabled());
  EXPECT_EQ(items->Items(11)->Caption(), "Mehr Namen..");
  EXPECT_EQ(items->Items(11)->Count(), 0);
  EXPECT_EQ(ManySalutations()->Names().Text(), "Person 10,\r\nPerson 11,\r\n");
  EXPECT_EQ(ManySalutations()->Target(), edit_->Handle());
  items->Items(1)->Click();
  EXPECT_EQ(clicks_, 1);

  // Without a target window: names 10 to 51 under "Mehr Namen..", nothing in the chooser.
  menu_->Items()->Clear();
  menu_->SetPopupComponent(nullptr);
  // Names 0 to 9 stay in the menu and 42 more go below the overflow item; 52 to 59 are left out.
  // The empty default text adds no item, hence 11 at the top level.
  AddNameMenuItems(menu_.get(), Names(60), &salutations_, "", onClick_);
  ASSERT_EQ(items->Count(), 11);
  TMenuItem* more = items->Items(10);
  ASSERT_EQ(more->Count(), 42);
  EXPECT_EQ(more->Items(41)->Caption(), "Person 51,");
  EXPECT_FALSE(more->Items(0)->Enabled());  // no popup component counts as read-only
  EXPECT_EQ(ManySalutations()->Names().Count(), 0);

  menu_->Items()->Clear();
  // Without salutations no item is added, not even the default one.
  AddNameMenuItems(menu_.get(), Names(3), nullptr, "Firma", onClick_);
  EXPECT_EQ(items->Count(), 0);
}

TEST_F(NamesMenu, EveryItemCarriesTheAddressCardAndThePopUpPaintsIt) {
  AddNameMenuItems(menu_.get(), Names(12), &salutations_, "Firma", onClick_);
  TMenuItem* items = menu_->Items();
  for (int i : {0, 1, 10, 11}) {  // the default item, names, "Mehr Namen.."
    TBitmap* picture = items->Items(i)->Bitmap();
    EXPECT_EQ(picture->Width(), 16) << i;
    EXPECT_EQ(picture->Height(), 16) << i;
  }

  // The picture column of the first name: the card's 13 pixels wide title bar, nothing of the magenta
  // that stands for transparent.
  form_->Show();
  // Starts at -1 so that a popup that was never examined fails both checks, since 0 would pass as
  // "no magenta".
  int titleBar = -1;
  int magenta = -1;
  TOwned<TTimer> timer(new TTimer(nullptr));
  timer->SetInterval(5);
  // Popup does not return while the menu is open, so the timer examines it from inside the menu's
  // loop. The second condition limits this to one pass.
  timer->SetOnTimer([&](TObject*) {
    if (!PopupMenuActive() || titleBar >= 0) return;
    HWND popup = PopupMenuWindow(items);
    // Forces pending painting now, otherwise the pixels could be read before the item is drawn.
    UpdateWindow(popup);
    const TRect r = PopupItemRect(items->Items(1));
    POINT origin{0, 0};
    ClientToScreen(popup, &origin);
    titleBar = magenta = 0;
    HDC dc = GetDC(popup);
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        // The item's rectangle is in screen coordinates while GetPixel expects client ones, so the
        // window's origin is subtracted.
        const COLORREF pixel = GetPixel(dc, x - origin.x, y - origin.y);
        // Counted only in the first 20 columns, so the same colour further right, outside the
        // picture, does not add to the 13.
        titleBar += pixel == RGB(48, 96, 176) && x < r.left + 20;
        magenta += pixel == RGB(255, 0, 255);
      }
    ReleaseDC(popup, dc);
    // Closes the menu, which lets Popup return and the test go on.
    SimulateKey(form_->Handle(), VK_ESCAPE, true);
    SimulateKey(form_->Handle(), VK_ESCAPE, false);
  });
  menu_->Popup(150, 150);
  EXPECT_EQ(titleBar, 13);
  EXPECT_EQ(magenta, 0);
}

TEST_F(NamesMenu, ReadOnlyPopupComponentDisablesTheItems) {
  struct Case {
    TComponent* component;
    bool readOnly;
    // Enabled needs a component that is known to be writable: the form has no read-only state and
    // disables the items like a read-only edit.
    bool enabled;
  } cases[] = {{edit_, false, true}, {edit_, true, false}, {form_.get(), false, false}};
  for (const Case& c : cases) {
    menu_->Items()->Clear();
    edit_->SetReadOnly(c.readOnly);
    menu_->SetPopupComponent(c.component);
    AddNameMenuItems(menu_.get(), Names(1), &salutations_, "", onClick_);
    ASSERT_EQ(menu_->Items()->Count(), 1);
    EXPECT_EQ(menu_->Items()->Items(0)->Enabled(), c.enabled) << c.component->ClassName() << c.readOnly;
  }
}

// The chooser answers keys posted to its list: Down and Enter insert the second name, Esc nothing.
TEST_F(NamesMenu, ChooserInsertsTheChosenNameAtTheCaret) {
  // Static because the hook lambda has no captures. The keys are filled in before each click, as
  // the hook reads them while the chooser opens.
  static std::vector<Word> keys;
  static AnsiString caption;
  SetFormHook([](TForm* form, Integer) {
    auto* chooser = dynamic_cast<TManySalutationsFrm*>(form);
    caption = chooser->Caption();
    // Posted, not sent, so the keys wait in the queue until the chooser's own message loop takes
    // them.
    for (Word key : keys) PostMessage(chooser->LB->Handle(), WM_KEYDOWN, key, 0);
  });
  edit_->SetText("Sehr geehrte ");
  // 13 is the length of the text, so the caret stands at its end and the name is appended.
  edit_->SetSelStart(13);
  AddNameMenuItems(menu_.get(), Names(13), &salutations_, "", onClick_);
  // There is no default item, so the overflow item follows the ten names at index 10. The chooser
  // then holds Person 10 to 12, and one Down moves from the first to Person 11.
  TMenuItem* more = menu_->Items()->Items(10);
  keys = {VK_ESCAPE};
  more->Click();
  EXPECT_EQ(edit_->Text(), "Sehr geehrte ");
  EXPECT_EQ(caption, "Auswahl");
  keys = {VK_DOWN, VK_RETURN};
  more->Click();
  EXPECT_EQ(edit_->Text(), "Sehr geehrte Person 11,");
  // The hook is global and would act on forms opened by later tests.
  ClearFormHook();
}

}  // namespace
}  // namespace qz
