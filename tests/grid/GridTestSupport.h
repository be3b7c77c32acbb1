// A form off screen holding a grid set up like the statement form's: 4 columns, 1 fixed row, percent and
// tick columns editable, ticks in column 3; helpers for keys, clicks and event counts.
#pragma once

#include "grid/ExtStringGrid.h"
#include "platform/controls/ControlClasses.h"
#include "platform/controls/FormImage.h"
#include "platform/controls/FormReader.h"
#include "platform/controls/Forms.h"
#include "tests/support/SimulatedInput.h"

#include <gtest/gtest.h>

#include <vector>

namespace qz::gridtest {

// Gives each grid test a freshly built form with known cells, and the simulated input to drive it.
// The suite's set-up registers the classes and this text once, then each test's set-up creates the
// form, takes the grid from it and fills the data rows. The events named in the text arrive at
// handlers that the form class publishes under the same names, and tests read the results from its
// counters. Tests call ShowFocused before sending keys or clicks, as the input is meant for a
// visible window with the focus.
inline const char* const kStatementGrid = R"(object F: TGridTestForm
  BorderStyle = bsNone
  ClientWidth = 574
  ClientHeight = 218
  object ADV: TExtStringGrid
    Left = 0
    Top = 0
    Width = 574
    Height = 218
    BorderStyle = bsNone
    ColCount = 4
    DefaultRowHeight = 22
    FixedCols = 0
    RowCount = 5
    Font.Height = -12
    Font.Name = 'Tahoma'
    Options = [goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goDrawFocusSelected, goColSizing, goEditing]
    ParentFont = False
    ScrollBars = ssNone
    GridLineColor = clSilver
    ActiveCellShow = True
    ActiveCellFont.Color = clBlue
    ActiveCellFont.Name = 'Tahoma'
    ActiveCellFont.Style = [fsBold]
    ActiveCellColor = clGray
    Bands.Active = True
    ControlLook.CheckSize = 15
    ControlLook.ControlStyle = csWinXP
    FixedRowHeight = 20
    FixedFont.Height = -11
    FixedFont.Name = 'Tahoma'
    FixedFont.Style = [fsBold]
    Navigation.AdvanceOnEnter = True
    MouseActions.DirectEdit = True
    ScrollProportional = True
    SelectionColor = clHighlight
    SelectionTextColor = clHighlightText
    WordWrap = False
    ColumnHeaders.Strings = (
      '<B>Artikel</B>'
      '<B>Preis</B>'
      '<B>Prozent</B>'
      '<B>'#167' 35a</B> Anhaken')
    OnCanEditCell = ADVCanEditCell
    OnCheckBoxClick = ADVCheckBoxClick
    OnEditingDone = ADVEditingDone
    ColWidths = (
      292
      76
      111
      64)
  end
end)";

// A form naming every published property and event of the grid; %GLYPH% stands for the hex data of a
// stored bitmap.
inline const char* const kEveryPublishedName = R"(object F: TGridTestForm
  object Bilder: TImageList
  end
  object Bildbox: TPictureContainer
  end
  object Pruefer: TExtStringGridCheck
  end
  object G: TExtStringGrid
    ActiveCellShow = True
    ActiveCellFont.Style = [fsBold]
    ActiveCellColor = clGray
    AnchorHint = True
    EditWithTags = True
    HTMLHint = True
    ExcelStyleDecimalSeparator = True
    SelectionRTFKeep = True
    HintShowCells = True
    HintShowLargeText = True
    HintShowSizing = True
    OemConvert = True
    Lookup = True
    LookupCaseSensitive = True
    LookupHistory = True
    URLEdit = True
    EnhTextSize = True
    AutoNumAlign = True
    SizeWithForm = True
    Multilinecells = True
    ScrollSynch = True
    FixedAsButtons = True
    FixedRowAlways = True
    FixedColAlways = True
    HideFocusRect = True
    EnableBlink = True
    EnhRowColMove = False
    EnableHTML = False
    EnableWheel = False
    IntelliZoom = False
    IntelliPan = ipBoth
    VAlignment = vtaCenter
    WordWrap = False
    Flat = True
    Look = glSoft
    HintColor = clYellow
    SelectionColor = clHighlight
    SelectionTextColor = clHighlightText
    SelectionRectangle = True
    SelectionResizer = True
    ShowSelection = False
    MaxEditLength = 40
    GridImages = Bilder
    PictureContainer = Bildbox
    CellChecker = Pruefer
    URLColor = clNavy
    URLShow = True
    URLFull = True
    ScrollType = ssFlat
    ScrollColor = clRed
    ScrollWidth = 17
    ScrollProportional = True
    ScrollHints = shBoth
    FixedFooters = 1
    FixedRightCols = 1
    FixedColWidth = 64
    FixedRowHeight = 20
    FixedFont.Name = 'Tahoma'
    FloatFormat = '%.3f'
    IntegralHeight = True
    ColumnHeaders.Strings = (
      'Artikel'
      'Preis')
    RowHeaders.Strings = (
      'eins')
    LookupItems.Strings = (
      'Fliesen')
    BackGround.Display = bdFixed
    RowIndicator.Data = {
      3E000000424D3E0000000000000036000000280000000200000001000000010018
      000000000008000000130B0000130B000000000000000000000000FF0000FF0000}
    Hovering = True
    FilterActive = False
    DefaultRowHeight = 22
    RowCount = 6
    ColCount = 4
    FixedRows = 1
    FixedCols = 1
    Cursor = crHandPoint
    Bands.Active = True
    SortSettings.Show = True
    SortSettings.IndexUpGlyph.Data = {%GLYPH%}
    SortSettings.IndexDownGlyph.Data = {%GLYPH%}
    DragDropSettings.OleDropSource = False
    FloatingFooter.Visible = False
    ControlLook.CheckSize = 15
    PrintSettings.Centered = False
    HTMLSettings.BorderSize = 2
    Navigation.AdvanceOnEnter = True
    ColumnSize.Stretch = False
    CellNode.Color = clSilver
    SizeWhileTyping.Height = False
    MouseActions.DirectEdit = True
    Grouping.Summary = False
    AutoSize = True
    OnGetCellColor = nil
    OnGetCellPrintColor = nil
    OnGetCellBorder = nil
    OnGetCellPrintBorder = nil
    OnGetCellBorderProp = nil
    OnGetAlignment = nil
    OnGetFormat = nil
    OnGetFloatFormat = nil
    OnGetCheckTrue = nil
    OnGetCheckFalse = nil
    OnGridHint = nil
    OnIsFixedCell = nil
    OnIsPasswordCell = nil
    OnCanEditCell = nil
    OnGetEditorType = nil
    OnCanAddRow = nil
    OnCanInsertRow = nil
    OnAutoAddRow = nil
    OnAutoInsertRow = nil
    OnAutoDeleteRow = nil
    OnAutoInsertCol = nil
    OnCellChanging = nil
    OnSelectionChanged = nil
    OnUpdateColumnSize = nil
    OnEndColumnSize = nil
    OnEndRowSize = nil
    OnFilterProgress = nil
    OnScrollHint = nil
    OnCustomCellDraw = nil
    OnEditingDone = nil
    OnRichEditSelectionChange = nil
    OnResize = nil
    OnCheckBoxClick = nil
    OnCustomCellSize = nil
    OnRowChanging = nil
    OnColChanging = nil
    OnCanDeleteRow = nil
    OnOleDrag = nil
    OnOleDragStart = nil
    OnOleDragStop = nil
    OnOleDragOver = nil
    OnOleDrop = nil
    OnOleDropped = nil
    OnOleDropCol = nil
    OnOleDropFile = nil
    OnClickSort = nil
    OnCanSort = nil
    OnBeforeExpandNode = nil
    OnBeforeContractNode = nil
    OnExpandNode = nil
    OnContractNode = nil
    OnCustomCompare = nil
    OnRawCompare = nil
    OnClipboardCopy = nil
    OnClipboardCut = nil
    OnClipboardPaste = nil
    OnClipboardBeforePasteCell = nil
    OnClipboardBeforePasteWideCell = nil
    OnClickCell = nil
    OnRightClickCell = nil
    OnDblClickCell = nil
    OnAnchorClick = nil
    OnAnchorEnter = nil
    OnAnchorExit = nil
    OnAnchorHint = nil
    OnControlClick = nil
    OnControlComboList = nil
    OnControlEditDone = nil
    OnCellValidate = nil
    OnCellValidateWide = nil
    OnCellsChanged = nil
    OnFileProgress = nil
    OnGetEditorProp = nil
    OnEllipsClick = nil
    OnButtonClick = nil
    OnCheckBoxMouseUp = nil
    OnRadioClick = nil
    OnRadioMouseUp = nil
    OnComboChange = nil
    OnComboObjectChange = nil
    OnComboCloseUp = nil
    OnSpinClick = nil
    OnFloatSpinClick = nil
    OnDateSpinClick = nil
    OnTimeSpinClick = nil
    OnColumnSize = nil
    OnColumnMove = nil
    OnRowSize = nil
    OnRowMove = nil
    OnSelectionResize = nil
  end
end)";

// The form that owns the grid and counts its events.
class TGridTestForm : public TForm {
  QZ_CLASS(TGridTestForm, TForm)

 public:
  explicit TGridTestForm(TComponent* owner) : TForm(owner) {}
  // Published under the object name used in the statement text, which is how the created form's
  // grid gets here. The second text names its grid G, so nothing in it matches this field.
  TExtStringGrid* ADV = nullptr;
  int CheckClicks = 0;
  // Counts from the creation of the form. A test that wants the effect of one key takes the value
  // before it and compares the difference, as the spin test does around Enter.
  int EditingDone = 0;
  // Grows in step with CheckClicks, one entry for each click in order: ticking a box and unticking
  // it again leaves {true, false} and a count of 2.
  std::vector<bool> ClickStates;
  // Decides by the column alone and overwrites whatever the grid passed in: column 2 gives true,
  // column 1 gives false in every row. The float spin test relies on this when it clicks cell (1,
  // 4) to leave an editor without opening another.
  void ADVCanEditCell(TObject*, int, int ACol, bool& CanEdit) { CanEdit = ACol == 2 || ACol == 3; }
  void ADVCheckBoxClick(TObject*, int, int, bool State) {
    ++CheckClicks;
    ClickStates.push_back(State);
  }
  void ADVEditingDone(TObject*) { ++EditingDone; }
  // The strings must match the object and handler names in the statement text letter for letter,
  // because the text refers to them only by name. A handler newly named there needs its entry here
  // too.
  static void Publish(TPublisher<TGridTestForm>& p) {
    p.Object("ADV", &TGridTestForm::ADV, &TGridTestForm::ADV);
    p.Method("ADVCanEditCell", &TGridTestForm::ADVCanEditCell);
    p.Method("ADVCheckBoxClick", &TGridTestForm::ADVCheckBoxClick);
    p.Method("ADVEditingDone", &TGridTestForm::ADVEditingDone);
  }
};

class GridTest : public ::testing::Test {
 protected:
  // GoogleTest runs this once before the first test of each suite built on the fixture, so the
  // registrations are repeated for every such suite in one program. They have to precede the first
  // CreateForm, since the form text names its classes.
  static void SetUpTestSuite() {
    InitGui();
    RegisterControlClasses();
    RegisterExtStringGrid();
    RegisterClass(TGridTestForm::StaticClass());
    RegisterFormResource(kStatementGrid);
  }
  // Runs before each test, so no cell, option or counter carries over. A derived fixture that
  // overrides it must call this version first, because grid_ is null until then.
  void SetUp() override {
    form_.reset(CreateForm<TGridTestForm>(nullptr));
    grid_ = form_->ADV;
    const char* articles[] = {"Fliesen", "Silikon", "Fugenmasse", "Anfahrt"};
    const char* prices[] = {"100,00", "10,00", "20,00", "50,00"};
    // Row 0 is the fixed header row, so data starts at row 1 and the arrays are read one lower:
    // row 3 takes articles[2], "Fugenmasse". Column 2 stays empty here for the tests to fill.
    for (int row = 1; row < 5; ++row) {
      grid_->SetCells(0, row, articles[row - 1]);
      grid_->SetCells(1, row, prices[row - 1]);
      grid_->AddCheckBox(3, row, false, false);
    }
  }
  void TearDown() override {
    form_.reset();
    // Handles messages still queued after the form has gone, so that they do not run into the next
    // test. grid_ is not cleared and must not be used from here on.
    Application->ProcessMessages();
  }
  // The assertion is fatal only to this helper: on failure it returns, and the calling test
  // carries on unless it checks HasFatalFailure itself.
  void ShowFocused() {
    // A window must be visible before it can take the focus, so showing comes first.
    form_->Show();
    grid_->SetFocus();
    Application->ProcessMessages();
    ASSERT_TRUE(grid_->Focused());
  }
  // Names no window, unlike Click, so the same helper also serves tests that focus another grid or
  // an editor. The text is the character that goes with the key, such as "\r" for Enter.
  void Key(UINT vk, const AnsiString& text = AnsiString()) { PressKey(vk, text); }
  void Type(const AnsiString& text) { TypeText(text); }
  void Click(int x, int y) { ClickAt(grid_->Handle(), Point(x, y)); }
  // Centre of a cell: fixed row 20 + 1 pixel, data rows 22 + 1.
  void ClickCell(int col, int row, int dx = 0) {
    // All cells fit without scrolling: the rows need 21 + 4 * 23 = 113 of 218 pixels and the
    // column widths add up to 543 of 574. A different dx moves repeated clicks apart, so that they
    // do not count as a double click.
    TRect r = grid_->CellRect(col, row);
    Click((r.left + r.right) / 2 + dx, (r.top + r.bottom) / 2);
  }
  // False means either an unticked box or a cell whose state could not be read, so a false result
  // does not prove that a box is there.
  bool Ticked(int row) {
    bool state = false;
    return grid_->GetCheckBoxState(3, row, state) && state;
  }

  TOwned<TGridTestForm> form_;
  // Borrowed from form_, and valid only as long as that form lives.
  TExtStringGrid* grid_ = nullptr;
};

}  // namespace qz::gridtest
