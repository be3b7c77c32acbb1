// The data grid in stored forms: a text form configures grid, columns and events and writes back equal;
// bad counts fail the load with the grid's texts.
#include "datagrid/DataGrid.h"
#include "foundation/ui/ULookAndFeel.h"

#include "platform/classes/Filers.h"
#include "platform/classes/Streams.h"
#include "platform/controls/FormReader.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Cp1252.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qz {
namespace {

// The root that the stored forms are read into and written from. Publish makes its two handlers
// known by name, so that a line such as "OnUserHeigth = GridUserHeigth" in a form text can be
// bound to a method of this object.
class TGridHolder : public TComponent {
  QZ_CLASS(TGridHolder, TComponent)

 public:
  using TComponent::TComponent;
  // Calls of GridUserHeigth so far, the test's proof that the event was bound by the load.
  int Heights = 0;
  void GridUserHeigth(TObject*) { ++Heights; }
  void GridBeforeSetcell(TObject*, int, int, AnsiString& value, const AnsiString&) { value += "!"; }
  // Passes on the owned components in owner order and ignores the second argument. The grid in
  // these forms is owned by the holder but gets no parent, so the owner list is where writing
  // finds it.
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent*) override {
    for (int i = 0; i < ComponentCount(); ++i) proc(Components(i));
  }
  static void Publish(TPublisher<TGridHolder>& p) {
    p.Method("GridUserHeigth", &TGridHolder::GridUserHeigth);
    p.Method("GridBeforeSetcell", &TGridHolder::GridBeforeSetcell);
  }
};

class DataGridForm : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitGui();
    // The form text names its classes as plain words, so both must be registered before the first
    // Load.
    RegisterClasses({TDataGrid::StaticClass(), TGridHolder::StaticClass()});
  }
  // Wraps the given lines in the grid's object block. Each line has to end with a line feed,
  // because "  end" is appended directly behind them. The grid belongs to the holder, and an
  // exception from reading passes through to the caller, which the test of bad counts relies on.
  TDataGrid* Load(TGridHolder& holder, const std::string& gridProperties) {
    TFormReader reader(&holder);
    reader.Read("object H: TGridHolder\n  object G: TDataGrid\n" + gridProperties + "  end\nend\n");
    reader.Finish();
    return dynamic_cast<TDataGrid*>(holder.FindComponent("G"));
  }
  // The stored form as one string, so that two forms can be compared byte by byte.
  static std::string Written(TGridHolder& holder) {
    TStringStream stream;
    WriteComponentToStream(&stream, &holder);
    return stream.DataString();
  }
};

TEST_F(DataGridForm, ATextFormConfiguresTheGridAndWritesBackEqual) {
  TGridHolder holder(nullptr);
  TDataGrid* grid = Load(holder, R"(    ColCount = 3
    RowCount = 4
    FixedCols = 1
    DefaultRowHeight = 20
    Options = [goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goEditing, goTabs]
    BorderStyle = bsNone
    UseSecondLine = True
    LeftStartSecond = 1
    RightEndSecond = 2
    MaxSecondHeight = 300
    RowCountMin = 3
    DataGridOptions = [dgoAppendRow, dgoDeleteRow]
    OnUserHeigth = GridUserHeigth
    OnBeforeSetcell = GridBeforeSetcell
    Columns = <
      item
        FieldName = 'TColumn-1'
        Width = 16
      end
      item
        FieldName = 'Bezeichnung1'
        Title.Caption = 'Bezeichnung'
        Font.Name = 'Courier New'
        Width = 200
      end
      item
        Format = cfNumber
        NumericKind = deFloat
        EditMask = '0.00'
        DisplayMask = '#,##0.00'
        FieldName = 'Einzelbetrag'
        Title.Caption = 'Preis'
        Title.Alignment = taRightJustify
        Alignment = taRightJustify
      end>
)");
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->ColCount(), 3);
  EXPECT_EQ(grid->RowCount(), 4);
  EXPECT_EQ(grid->DefaultRowHeight(), 20);
  EXPECT_EQ(grid->BorderStyle(), bsNone);
  EXPECT_TRUE(grid->Options().Contains(T_CustomGrid::goTabs));
  EXPECT_EQ(grid->MaxSecondHeight(), 100);  // clamped
  EXPECT_EQ(grid->DataGridOptions, (TDataGridOptions{dgoAppendRow, dgoDeleteRow}));
  TColumn* name = grid->Columns().GetItem(1);
  EXPECT_EQ(name->Title()->Caption(), "Bezeichnung");
  EXPECT_EQ(name->Font()->Name(), "Courier New");
  EXPECT_EQ(name->Width(), 200);
  TColumn* price = grid->Columns().GetItem(2);
  EXPECT_EQ(price->Format(), cfNumber);
  EXPECT_EQ(price->DisplayMask(), "#,##0.00");
  EXPECT_EQ(price->Title()->Alignment(), taRightJustify);
  EXPECT_EQ(price->Font()->Name(), grid->Font()->Name());  // not stored: the grid's
  // The value runs through the loaded OnBeforeSetcell handler, which appends "!" before the cell
  // is stored: "1,5" becomes "1,5!".
  grid->SetCells(2, 1, "1,5");
  EXPECT_EQ(grid->GetCells(2, 1), "1,5!");
  grid->SetRowHeights(1, 40);
  // One changed height gives a count of one, so neither the load nor SetCells raised the event.
  EXPECT_EQ(holder.Heights, 1);

  const std::string form = Written(holder);
  TStringStream stream(form);
  // The second holder starts empty and takes everything from the stream. A property lost, added or
  // altered while reading shows up as a difference when this copy is written again.
  TGridHolder copy(nullptr);
  ReadComponentFromStream(&stream, &copy);
  EXPECT_EQ(Written(copy), form);
}

TEST_F(DataGridForm, BadCountsAndUnknownNamesFailTheLoad) {
  struct Case {
    const char* properties;
    // A part of the expected message: the grid's own text for bad counts, just the property's name
    // for an unknown property or value.
    AnsiString message;
  };
  const Case cases[] = {
      {"    FixedCols = -1\n", "Gitterindex außerhalb des zulässigen Bereichs"_a},
      {"    ColCount = 3\n    FixedCols = 3\n", "Die Anzahl fester Spalten muß kleiner sein als die Spaltenanzahl"_a},
      {"    RowCount = 2\n    FixedRows = 2\n", "Die Anzahl fester Zeilen muß kleiner sein als die Zeilenanzahl"_a},
      {"    Colour = 1\n", "Colour"},
      {"    BorderStyle = bsDouble\n", "BorderStyle"},
  };
  for (const Case& c : cases) {
    // A new holder for each case keeps a half-loaded grid out of the next one.
    TGridHolder holder(nullptr);
    try {
      Load(holder, c.properties);
      // Reached when the load went through although it had to fail.
      ADD_FAILURE() << c.properties;
    } catch (const EReadError& e) {
      EXPECT_THAT(e.Message(), ::testing::HasSubstr(c.message)) << c.properties;
    }
  }
}

TEST_F(DataGridForm, TheLookAndFeelFontRuleReachesTheColumns) {
  TOwned<TForm> form(TForm::CreateNew(nullptr));
  auto* grid = new TDataGrid(form.get());
  grid->SetName("Grid");
  grid->SetParent(form.get());
  // The columns exist before the look and feel is applied, so the rule has columns to reach.
  grid->SetColCount(2);
  ApplyLookAndFeel(form.get());
  EXPECT_EQ(grid->GlobalFontName(), "Tahoma");
  grid->Font()->SetName("Arial");  // the rule's font is the columns' own now
  EXPECT_EQ(grid->Columns().GetItem(1)->Font()->Name(), "Tahoma");
  EXPECT_EQ(grid->Columns().GetItem(1)->Title()->Font()->Name(), "Tahoma");
}

}  // namespace
}  // namespace qz
