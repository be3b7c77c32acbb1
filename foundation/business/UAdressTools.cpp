/*
 * Turns address rows given as CSV text into ready salutations and offers them in a popup menu.
 * BuildNameList loads the text into an off-screen grid, joins the name cells of each row and
 * combines them with the salutations; AddNameMenuItems makes menu items of the result and passes a
 * surplus to the chooser. The columns and the form of the names come from one shared setup,
 * created on first use. SetupColumns must run before LoadText, which finds columns by their field
 * names. Date arithmetic and the placeholder tables for letters follow, and InitAdressTools and
 * DoneAdressTools open and close the whole.
 */
#include "foundation/business/UAdressTools.h"

#include "foundation/UCSVReader.h"
#include "foundation/Ustrutils.h"
#include "foundation/business/UManySalutations.h"
#include "platform/classes/Properties.h"
#include "platform/classes/Streams.h"
#include "platform/controls/Resources.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Files.h"
#include "platform/os/ClipboardFormats.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/StrUtils.h"

#include <cmath>

// The picture that NewMenuItem loads by this name.
QZ_BINARY_RESOURCE(UIADRESS0)

namespace qz {

namespace {

// Filled by AdressExtraSetup on first use and emptied by DoneAdressTools; a later use would start
// with a new, cleared setup.
TOwned<TAdressExtraSetup>& Setup() {
  static TOwned<TAdressExtraSetup> setup;
  return setup;
}

// Words is the number of blank-separated words in Text. SalutationName uses it as the index of the
// first word behind a leading particle.
struct TExtraChars {
  const char* Text;
  int Words;
};
// The first match wins, so longer particles must stand before shorter ones. With "van" in front,
// "van der Berg" would count as one particle word, and "der" would be taken for the name.
constexpr TExtraChars NameParticles[] = {{"van der", 2}, {"van de", 2}, {"von", 1},      {"van", 1},
                                         {"Dr.", 1},     {"Professor", 1}, {"Prof.", 1}};

AnsiString WithoutCommas(const AnsiString& s) { return StringReplace(s, ",", "", rfReplaceAll); }

AnsiString SingleBlanks(const AnsiString& s) { return StringReplace(s, "  ", " ", rfReplaceAll | rfIgnoreCase); }

// The text of the name columns of a row, trimmed and without the titles "hr." and "fr.".
AnsiString NameOfRow(const TAdressDataGrid& grid, int row) {
  TDataGrid* g = grid.Grid();
  const TStringList& wanted = AdressExtraSetup().NameColumns;
  AnsiString text;
  // Without chosen columns, each column whose caption looks like a name contributes, in grid
  // order. Chosen columns contribute in the order of the setup, and for each the first column with
  // that caption is taken. Column 0, the narrow one without a caption, is left out in both cases.
  if (wanted.Count() == 0) {
    for (int col = 1; col < grid.ColCount(); ++col)
      if (IsNameColumn(g->Columns().GetItem(col)->Title()->Caption())) text += " " + grid.GetCell(col, row);
  } else {
    for (int i = 0; i < wanted.Count(); ++i)
      for (int col = 1; col < grid.ColCount(); ++col)
        if (AnsiLowerCase(g->Columns().GetItem(col)->Title()->Caption()) == AnsiLowerCase(wanted[i])) {
          text += " " + grid.GetCell(col, row);
          break;
        }
  }
  text = Trim(text);
  for (const char* title : {"hr.", "fr."}) text = StringReplace(text, title, "", rfReplaceAll | rfIgnoreCase);
  return text;
}

// Without a screen object 96 is assumed, at which ScaledFontSize leaves the size unchanged.
Integer ScreenPixelsPerInch() { return Screen ? Screen->PixelsPerInch() : 96; }

// Western character set, black, 8 points scaled for the screen, Tahoma.
void SetColumnFont(TFont* font, TFontStyles style) {
  font->SetCharset(0);
  font->SetColor(clBlack);
  font->SetSize(ScaledFontSize(8, ScreenPixelsPerInch()));
  font->SetName("Tahoma");
  font->SetStyle(style);
}

void SetColumnDefaults(TColumn* column) {
  column->SetCheckField(false);
  column->SetNumericDigits(2);
  column->SetNumericKind(deInteger);
  column->SetNumericPrecision(2);
  column->SetButtonExists(false);
  column->SetIntern(false);
  column->SetStreaming(false);
}

// Months count from 1, the name table from 0.
AnsiString MonthName(TDateTime date) { return FormatSettings.LongMonthNames[MonthOf(date) - 1]; }
AnsiString MonthYear(TDateTime date) { return MonthName(date) + " " + IntToStr(YearOf(date)); }

}  // namespace

// ---- setup ---------------------------------------------------------------------------------------------

void TAdressExtraSetup::Clear() {
  NamesOnly = false;
  NameOrder = 0;
  NameColumns.Clear();
  columns_.clear();
}

// Acts only while there are no columns, so columns set earlier survive and the defaults return
// after Clear. Number becomes the column's field name, which ties it to the CSV: the second field
// of a line goes to number 2, "Telefon".
void TAdressExtraSetup::EnsureDefaults() {
  if (!columns_.empty()) return;
  auto add = [this](const char* caption, Integer width, TFontStyles style, Integer number) {
    TColProp c;
    c.Caption = caption;
    c.Width = width;
    c.Style = style;
    c.Number = number;
    columns_.push_back(c);
  };
  // SetupColumns treats the first entry specially, as the narrow column without a caption, so it
  // has to stay in front.
  add("", 0, {}, 0);
  add("Name", 100, {fsBold}, 1);
  add("Telefon", 60, {}, 2);
  add("Fax", 60, {}, 3);
  add("Email", 60, {}, 4);
}

TAdressExtraSetup& AdressExtraSetup() {
  if (!Setup()) Setup().reset(new TAdressExtraSetup);
  return *Setup();
}

// The result is not smaller than size. At 120 pixels per inch 8 / 1.25 gives 6, so 8 is kept; at
// 72 it is 8 / 0.75, rounded down to 10. A resolution of 0 or less returns size and avoids the
// division by zero.
Integer ScaledFontSize(Integer size, Integer pixelsPerInch) {
  if (pixelsPerInch <= 0) return size;
  auto scaled = static_cast<Integer>(std::floor(size / (pixelsPerInch / 96.0)));
  return std::max(size, scaled);
}

// ---- grid ----------------------------------------------------------------------------------------------

TAdressDataGrid::TAdressDataGrid(TDataGrid* grid) : grid_(grid ? grid : TDataGrid::CreateOffScreen()), given_(grid) {}

TAdressDataGrid::~TAdressDataGrid() {
  // A grid passed in belongs to the caller; only the off-screen one made by the constructor is
  // freed.
  if (!given_) grid_->Free();
}

// Rebuilds all columns from the setup. Clearing comes first, so a second call does not add them
// twice. Afterwards colCount_ holds the number that NameOfRow relies on through ColCount.
void TAdressDataGrid::SetupColumns(const AnsiString& layoutFile) {
  if (given_) grid_->BeginUpdate();
  TAdressExtraSetup& setup = AdressExtraSetup();
  TDataGridColumns& columns = grid_->Columns();
  columns.Clear();
  setup.EnsureDefaults();
  const int count = setup.ColumnCount();
  for (int i = 0; i < count; ++i) {
    const TColProp& prop = setup.Columns()[static_cast<std::size_t>(i)];
    TColumn* column = columns.Add();
    column->SetLimitToList(true);
    SetColumnFont(column->Font(), prop.Style);
    column->Title()->SetCaption(i == 0 ? AnsiString() : prop.Caption);
    SetColumnFont(column->Title()->Font(), i == 0 ? TFontStyles{} : prop.Style);
    if (i == 0) {
      column->SetWidth(15);
      column->SetFieldName("0");
    } else {
      // An equal share of the grid's width. An off-screen grid keeps it; for a given grid the
      // setup's widths replace it below.
      column->SetWidth(grid_->Width() / count);
      column->SetFieldName(IntToStr(prop.Number));
    }
    SetColumnDefaults(column);
  }
  colCount_ = columns.Count();
  // What follows concerns a grid that the user sees; the off-screen grid only stores cells.
  if (!given_) return;
  // Each step overrides the one before: the setup's widths, then the widths saved in layoutFile if
  // there are any, then the fit to the grid's width. Another order would lose the saved widths.
  for (int i = 1; i < std::min(count, columns.Count()); ++i)
    columns.GetItem(i)->SetWidth(setup.Columns()[static_cast<std::size_t>(i)].Width);
  LoadSaveColumnWidths(grid_, layoutFile, false);
  if (columns.Count() > 1) grid_->FitColumnsToWidth(-1, true);
  grid_->SetGridReadOnly(true);
  grid_->EndUpdate(false);
  using Options = T_CustomGrid::TGridOptions;
  grid_->SetOptions(grid_->Options() - Options{T_CustomGrid::goRowMoving} + Options{T_CustomGrid::goColSizing});
}

void TAdressDataGrid::LoadText(const AnsiString& text) {
  if (given_) grid_->BeginUpdate();
  try {
    grid_->ClearRows();
    AnsiString csv = text;
    // Text with "@|@" between its fields is first turned into quoted CSV, so fields may contain
    // commas. Quotes inside the text are doubled before any are added, otherwise the added ones
    // would be doubled too. The line a@|@b with its line break becomes "a","b", and the next line
    // starts with an opening quote.
    if (csv.find("@|@") != AnsiString::npos) {
      csv = "\"" + StringReplace(csv, "\"", "\"\"", rfReplaceAll);
      csv = StringReplace(csv, "\r\n", "\"\r\n\"", rfReplaceAll);
      csv = StringReplace(csv, "@|@", "\",\"", rfReplaceAll);
    }
    TStringStream stream(csv);
    TCSVReader reader(stream, ',');
    reader.First();
    // The reader reports the end together with a last line that has no line break: that line counts.
    for (int row = 1; reader.FieldCount() > 0 || !reader.Eof(); ++row) {
      // Grows the grid as lines arrive, since their number is not known beforehand. Filling starts
      // at row 1.
      if (row >= grid_->RowCount()) grid_->SetRowCount(row + 1);
      for (int i = 0; i < reader.FieldCount(); ++i) {
        // Fields count from 0, field names from 1. A field for which the setup has no column is
        // skipped.
        int col = grid_->ColumnIndexByFieldName(IntToStr(i + 1));
        if (col < 0) continue;
        AnsiString field = reader.GetField(i);
        grid_->SetCells(col, row, field.empty() ? AnsiString() : UnescapeCSVField(field));
      }
      if (reader.Eof()) break;
      reader.Next();
    }
  } catch (...) {
    // Balances BeginUpdate before the error goes on; a given grid would otherwise stay locked.
    if (given_) grid_->EndUpdate(false);
    throw;
  }
  if (given_) grid_->EndUpdate(false);
}

void LoadSaveColumnWidths(TDataGrid* grid, const AnsiString& fileName, bool save) {
  if (fileName.empty()) return;
  // Errors of the library's own kind end here, so SetupColumns carries on with the widths the grid
  // has by then. The folder is created for loading as well as for saving.
  try {
    ForceDirectories(ExtractFilePath(fileName));
    if (save) {
      TMemoryStream widths;
      grid->Columns().SaveWidths(widths);
      widths.SaveToFile(fileName);  // replaces the file only once written whole
    } else if (FileExists(fileName)) {
      TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
      grid->Columns().LoadWidths(file, true);
    }
  } catch (const Exception&) {
  }
}

// ---- names ---------------------------------------------------------------------------------------------

bool IsNameColumn(const AnsiString& title) {
  static const char* const keywords[] = {"name", "nachname", "lastname", "vname", "vorname",
                                         "firstname", "ansprech", "contact", "anrede", "title"};
  AnsiString lower = AnsiLowerCase(title);
  for (const char* k : keywords)
    if (lower.find(k) != AnsiString::npos) return true;
  return false;
}

// Commas and double blanks are removed on both sides, so the salutation "Herr," is found in "Herr
// Meier". Upper and lower case must agree. An empty salutation is passed over.
bool ContainsSalutation(const AnsiString& name, const TStrings& salutations) {
  AnsiString n = SingleBlanks(WithoutCommas(name));
  for (int i = 0; i < salutations.Count(); ++i) {
    AnsiString s = SingleBlanks(WithoutCommas(salutations[i]));
    if (!s.empty() && AnsiPos(s, n) > 0) return true;
  }
  return false;
}

// Shortens a name according to NameOrder: 1 takes the first word behind a leading particle, 2 the
// last word, and other values return the name as it is. The particle itself is kept in front. "Dr.
// Hans Meier" gives "Dr. Hans" for 1 and "Dr. Meier" for 2.
AnsiString SalutationName(const AnsiString& name) {
  Byte order = AdressExtraSetup().NameOrder;
  if (order != 1 && order != 2) return name;
  AnsiString n = SingleBlanks(name);
  TStringArray words = SplitText(" ", n);
  AnsiString result;
  int index = 0;
  for (const TExtraChars& p : NameParticles) {
    AnsiString text = p.Text;
    if (Pos(text + " ", n) > 0 || Pos(" " + text, n) > 0) {
      result = text + " ";
      index = p.Words;
      break;
    }
  }
  if (order == 1 && index < static_cast<int>(words.size())) result += words[static_cast<std::size_t>(index)];
  if (order == 2 && !words.empty()) result += words.back();
  return result;
}

// Works in two ways. With a null list it only answers whether there is a name, and stops with true
// at the first one. With a list it fills the list, and the result is false even when names were
// found, so the caller has to look at the list.
bool BuildNameList(const AnsiString& addressText, TStrings* list, const TStrings* salutations) {
  if (list) list->Clear();
  if (!salutations) return false;
  // Off-screen and local, so no visible grid changes and it is freed on every way out.
  TAdressDataGrid grid(nullptr);
  grid.SetupColumns("");
  grid.LoadText(addressText);
  const TAdressExtraSetup& setup = AdressExtraSetup();
  for (int row = 0; row < grid.RowCount(); ++row) {
    AnsiString text = NameOfRow(grid, row);
    if (text.empty()) continue;
    text = WithoutCommas(text);
    // Names alone need no salutation text, and equal names are all kept here.
    if (setup.NamesOnly) {
      if (!list) return true;
      list->Add(text + ",");
      continue;
    }
    for (int i = 0; i < salutations->Count(); ++i) {
      // A name that already contains a salutation gets none in front. With "Herr" and "Frau" and a
      // NameOrder of 0, "Hans Meier" gives "Herr Hans Meier," and "Frau Hans Meier,".
      AnsiString entry = ContainsSalutation(text, *salutations)
                             ? text + ","
                             : WithoutCommas((*salutations)[i]) + " " + SalutationName(text) + ",";
      if (!list) return true;
      // A name with its own salutation yields the same entry in each round of this loop; the test
      // keeps it from being listed repeatedly.
      if (list->IndexOf(entry) < 0) list->Add(entry);
    }
  }
  return false;
}

// ---- names menu ----------------------------------------------------------------------------------------

namespace {

TOwned<TManySalutations>& Salutations() {
  static TOwned<TManySalutations> salutations;
  return salutations;
}

// Marks items that stand for a name, which sets them apart from "Mehr Namen..".
constexpr std::intptr_t NameItemTag = 10;

// No popup component, none with a published "ReadOnly", or one that is read-only.
bool IsReadOnly(TPopupMenu* menu) {
  TComponent* component = menu->PopupComponent();
  const TPropInfo* prop = component ? GetPropInfo(component, "ReadOnly") : nullptr;
  return !prop || GetPropValue(component, "ReadOnly", false).AsBoolean();
}

// Every item of the names menu carries the address-card picture.
TMenuItem* NewMenuItem(TPopupMenu* menu, const AnsiString& caption, const TNotifyEvent& onClick) {
  // The menu owns the item and frees it.
  auto* item = new TMenuItem(menu);
  item->Bitmap()->LoadFromResourceName(HInstance, "UIADRESS0");
  item->Bitmap()->SetTransparent(true);
  item->SetCaption(caption);
  item->SetEnabled(!IsReadOnly(menu));
  item->OnClick = onClick;
  return item;
}

TMenuItem* NewNameItem(TPopupMenu* menu, const AnsiString& name, const TNotifyEvent& onClick) {
  // A caption is a single line, so line breaks are taken out.
  TMenuItem* item = NewMenuItem(menu, StringReplace(name, "\r\n", "", rfReplaceAll), onClick);
  item->SetTag(NameItemTag);
  return item;
}

}  // namespace

// Remembers where the menu was opened, because the chooser appears only after a click, when the
// cursor may be elsewhere. It also drops the names of the previous menu. The target is null when
// the popup component is not a windowed control, so this must run before Target is asked.
void TManySalutations::Prepare(TPopupMenu* menu) {
  names_.Clear();
  auto* control = dynamic_cast<TWinControl*>(menu->PopupComponent());
  target_ = control ? control->Handle() : nullptr;
  POINT p{};
  GetCursorPos(&p);
  cursor_ = Point(p.x, p.y);
}

// Shows the surplus names at the remembered cursor position. The name is copied out inside the
// block, so the form is gone before the text is sent.
void TManySalutations::ShowChooser(TObject*) {
  AnsiString name;
  {
    TOwned<TManySalutationsFrm> form(CreateForm<TManySalutationsFrm>(nullptr));
    form->SetLeft(cursor_.x);
    form->SetTop(cursor_.y);
    form->LB->Items()->Assign(&names_);
    if (form->ShowModal() == mrOk) name = form->SelectedName();
  }
  // Replaces the selection in the target, or inserts at the caret when nothing is selected. FALSE
  // means that the control cannot undo it.
  if (!name.empty() && target_) SendMessage(target_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(name.c_str()));
}

TManySalutations* ManySalutations() {
  if (!Salutations()) Salutations().reset(new TManySalutations);
  return Salutations().get();
}

void AddNameMenuItems(TPopupMenu* menu, const AnsiString& addressText, const TStrings* salutations,
                      const AnsiString& defaultCaption, const TNotifyEvent& onClick) {
  // Without salutations the menu gets nothing, not even the default item.
  if (!salutations) return;
  TStringList names;
  BuildNameList(addressText, &names, salutations);
  TManySalutations* many = ManySalutations();
  // Has to come before the loop, which asks for the target and adds names to the list cleared
  // here.
  many->Prepare(menu);
  TMenuItem* more = nullptr;
  for (int i = 0; i < names.Count(); ++i) {
    // The first ten names go straight into the menu.
    if (i < 10) {
      menu->Items()->Add(NewNameItem(menu, names[i], onClick));
    } else {
      // Created with the eleventh name, so a short list has no such item.
      if (!more) {
        more = NewMenuItem(menu, "Mehr Namen..", TNotifyEvent(many, &TManySalutations::ShowChooser));
        menu->Items()->Add(more);
      }
      // With a target the surplus goes to the chooser, which can write into it. Without one the
      // names become a submenu whose items call onClick like the others.
      if (many->Target()) many->Add(names[i]);
      else more->Add(NewNameItem(menu, names[i], onClick));
    }
    // Limits the submenu: entries 10 to 51 make 42 there, 52 names together with the first ten.
    // The chooser's list has no such limit.
    if (!many->Target() && i == 51) break;
  }
  if (defaultCaption.empty()) return;
  TMenuItem* item = NewNameItem(menu, defaultCaption, onClick);
  // Goes to the top although it is added last.
  menu->Items()->Insert(0, item);
  item->SetDefault(true);
}

// ---- dates ---------------------------------------------------------------------------------------------

Word YearOf(TDateTime date) {
  Word y, m, d;
  DecodeDate(date, y, m, d);
  return y;
}

Word MonthOf(TDateTime date) {
  Word y, m, d;
  DecodeDate(date, y, m, d);
  return m;
}

// Whole months move the calendar month, and a fraction counts as days of a 30-day month: 1.5 is
// one month and 15 days. The time of day is kept. A day that the new month lacks becomes its last
// day, so 31 January 2023 plus 1 gives 28 February.
TDateTime IncMonths(Extended months, TDateTime date) {
  Word y, m, d;
  DecodeDate(date, y, m, d);
  Extended whole = std::trunc(months);
  Extended total = static_cast<Extended>(y) * 12 + (m - 1) + whole;
  // Rounding down also serves steps back over the new year. January 2024 minus 1 is 2024 * 12 + 0
  // - 1 = 24287, which gives year 2023 and a remainder of 11, hence month 12.
  Extended year = std::floor(total / 12);
  int month = static_cast<int>(total - year * 12) + 1;
  // A year outside 1..9999 makes EncodeDate raise its conversion error.
  Word y2 = year < 1 || year > 9999 ? Word{0} : static_cast<Word>(year);
  bool leap = y2 != 0 && IsLeapYear(y2);
  if (month == 2 && leap && d >= 30) d = 29;
  if (month == 2 && !leap && d > 28) d = 28;
  if ((month == 4 || month == 6 || month == 9 || month == 11) && d == 31) d = 30;
  TDateTime time = date - std::trunc(date);
  return EncodeDate(y2, static_cast<Word>(month), d) + static_cast<double>((months - whole) * 30) + time;
}

// 0 stands for "no date given", so that day itself cannot be passed.
TDateTime DateOrToday(TDateTime date) { return date == 0 ? Date() : date; }

// ---- placeholders --------------------------------------------------------------------------------------

const std::array<TSubHolder, 11> AdressPlaceholders = {{{"Anrede", "[Anrede]"},
                                                        {"Anrede2", "[Anrede2]"},
                                                        {"Abt", "[Abt]"},
                                                        {"VName", "[VName]"},
                                                        {"NName", "[NName]"},
                                                        {"Strasse", "[Strasse]"},
                                                        {"ADR_42_", "[PLZ]"},
                                                        {"Ort", "[Ort]"},
                                                        {"ADR_44_", "[Region]"},
                                                        {"KNR", "[KNR]"},
                                                        {"match0", "[Suchbegriff]"}}};

// The size is part of the type: a new entry needs a higher count here and in the declaration.
const std::array<TSubHolder, 9> DeliveryPlaceholders = {{{"Liefer Anrede1", "[Liefer_Anrede1]"},
                                                         {"Liefer Anrede2", "[Liefer_Anrede2]"},
                                                         {"Liefer VName", "[Liefer_VName]"},
                                                         {"Liefer NName", "[Liefer_NName]"},
                                                         {"Liefer Firma", "[Liefer_Firma]"},
                                                         {"Liefer Strasse", "[Liefer_Strasse]"},
                                                         {"Liefer PLZ", "[Liefer_PLZ]"},
                                                         {"Liefer Ort", "[Liefer_Ort]"},
                                                         {"Liefer Region/Land", "[Liefer_Region]"}}};

// Each entry carries the function that makes its text from a date, with today in place of 0.
// Months are stepped through IncMonths, which shortens the day: 31 March 2023 less one month is 28
// February and so names the right month. The year changes along with it, so the previous month of
// January 2024 is December 2023. The time entry ignores the date and uses the clock.
const std::array<TDateHolder, 11> DatePlaceholders = {{
    {"Aktuelles Datum", "[Datum]", [](TDateTime d) { return DateToStr(DateOrToday(d)); }},
    {"Aktueller Monat", "[AMonat]", [](TDateTime d) { return MonthName(DateOrToday(d)); }},
    {"Letzter Monat", "[LMonat]", [](TDateTime d) { return MonthName(IncMonths(-1, DateOrToday(d))); }},
    {"Nächster Monat"_a, "[NMonat]", [](TDateTime d) { return MonthName(IncMonths(1, DateOrToday(d))); }},
    {"Aktueller Monat+Jahr", "[AMonatJahr]", [](TDateTime d) { return MonthYear(DateOrToday(d)); }},
    {"Letzter Monat+Jahr", "[LMonatJahr]", [](TDateTime d) { return MonthYear(IncMonths(-1, DateOrToday(d))); }},
    {"Nächster NMonat+Jahr"_a, "[NMonatJahr]", [](TDateTime d) { return MonthYear(IncMonths(1, DateOrToday(d))); }},
    {"Aktuelles Jahr", "[Jahr]", [](TDateTime d) { return IntToStr(YearOf(DateOrToday(d))); }},
    {"Letztes Jahr", "[LJahr]", [](TDateTime d) { return IntToStr(YearOf(DateOrToday(d)) - 1); }},
    {"Nächstes Jahr"_a, "[NJahr]", [](TDateTime d) { return IntToStr(YearOf(DateOrToday(d)) + 1); }},
    {"Aktuelle Zeit", "[Zeit]", [](TDateTime) { return FormatDateTime(FormatSettings.LongTimeFormat, Time()); }},
}};

// ---- start-up ------------------------------------------------------------------------------------------

TBuildNameListProc BuildNameListProc = nullptr;
// Null before InitAdressTools and after DoneAdressTools, as is the pointer above.
TAddNameMenuItemsProc AddNameMenuItemsProc = nullptr;

void InitAdressTools() {
  AddNameMenuItemsProc = &AddNameMenuItems;
  BuildNameListProc = &BuildNameList;
  // Creates the shared object now rather than at the first menu; the result is not needed.
  ManySalutations();
  // Registering the same name again returns the same number, so the number need not be kept.
  RegisterClipboardFormat("CF_ADRESSDATAGRIDDATA");
}

// The pointers are cleared before the objects go, so nobody can enter through them and create the
// objects anew.
void DoneAdressTools() {
  AddNameMenuItemsProc = nullptr;
  BuildNameListProc = nullptr;
  Salutations().reset();
  Setup().reset();
}

}  // namespace qz
