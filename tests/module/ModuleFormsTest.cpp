// The module forms off screen: host values, markup of error texts, and the statement form without a host.
#include "data/memtable/UmtMemTable.h"
#include "data/memtable/UmtStreamFormat.h"
#include "edits/IFloatEdit.h"
#include "grid/ExtStringGrid.h"
#include "foundation/ui/ULookAndFeel.h"
#include "foundation/ui/UFormPlacement.h"
#include "foundation/UFileUtils.h"
#include "htmlmarkup/HTMLMarkup.h"
#include "htmlmarkup/HtmlMessage.h"
#include "htmlmarkup/oxMenus.h"
#include "module/forms/UFunction1.h"
#include "tests/module/StatementFormFixture.h"
#include "module/forms/UCustomCalc.h"
#include "module/forms/UTolvanChannel.h"
#include "module/forms/core/UBaseStore.h"
#include "module/forms/core/UPlaceholders.h"
#include "module/forms/core/UTolvanChannelClass.h"
#include "platform/controls/RichEdit.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Files.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/FormImage.h"
#include "platform/controls/StdCtrls.h"
#include "platform/controls/Clipbrd.h"
#include "platform/gui/Beep.h"
#include "flatui/FlatControls.h"
#include "tests/support/SimulatedInput.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace qz {
namespace {

TEST(HostValues, KeysAreReadAsTheHostMeansThem) {
  THostValues h;
  h.Read("ADRESSLONG", "Name\xAC\xACStra\xDF" "e", "");
  h.Read("ZConditionIndex", "x", "");
  h.Read("DATE", "31.02.2024", "");
  h.Read("CANCOMPRESS", "true", "");
  h.Read("CPSTEUERHIGH", "19,5", "");
  h.Read("Browse", "kein", "");
  h.Read("netto", "1", "");  // keys are case-sensitive
  h.Read("InfoFields-9", "neun", "");
  EXPECT_EQ(h.AdressLong, "Name\r\nStra\xDF" "e");
  EXPECT_EQ(h.AdressLongOneLine, "Name Stra\xDF" "e");
  EXPECT_EQ(h.ZConditionIndex, -1);
  EXPECT_EQ(h.Date, "");
  EXPECT_FALSE(h.CanCompress);
  EXPECT_EQ(h.SteuerHigh, TDecimal::FromUnits(195, 1));
  EXPECT_FALSE(h.Browse);
  EXPECT_FALSE(h.Netto);
  EXPECT_EQ(h.InfoFields[9], "neun");
  THostValues fresh;
  EXPECT_EQ(fresh.ZConditionIndex, 0);
}

TEST(Markup, EscapedErrorTextShowsWhole) {
  TBitmap bitmap;
  bitmap.SetSize(400, 100);
  TMarkupParams p;
  p.Profile = TMarkupProfile::Compact;
  p.Bounds = {0, 0, 400, 100};
  p.MeasureOnly = true;
  RenderMarkup(bitmap.Canvas(), "<B>M\xF6glicher Fehler:</B><BR>" + HtmlEscape("Wert <a href=x>klick</a> & mehr"), p);
  EXPECT_EQ(p.RunText, "M\xF6glicher Fehler:\rWert <a href=x>klick</a> & mehr");
  EXPECT_EQ(MarkupToPlainText("<B>Artikel</B>"), "Artikel");
}

using StatementForm = StatementFormFixture;

TEST_F(StatementForm, WithoutHostShowsEmptyGridAndDefaultTemplate) {
  EXPECT_EQ(form_->ADV->RowCount(), 5);
  EXPECT_EQ(form_->ADV->Cells(0, 0), "<B>Artikel</B>");
  EXPECT_EQ(form_->ADV->Cells(3, 0), "<B>\xA7 35a</B> Anhaken");
  EXPECT_EQ(form_->PH->Lines()->Text(), DefaultTemplateText());
  EXPECT_FALSE(form_->HasExchangeMap());
  EXPECT_FALSE(form_->SaveExchangeMap());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "Kalkulation kann nicht gespeichert werden:\r\nMap defekt.");
}

// The form answers for its drag-and-drop interface by the interface's identity, without counting references,
// and hands the calls to its binding.
TEST_F(StatementForm, AnswersForItsDragAndDropInterface) {
  IUnknown* unknown = static_cast<IFormDragDrop*>(form_.get());
  void* object = nullptr;
  ASSERT_EQ(unknown->QueryInterface(TGUID{0x24456FCD, 0x773A, 0x49B2, {0xA0, 0x55, 0x65, 0xE8, 0x63, 0xC6, 0x29, 0xAD}}, &object), S_OK);
  auto* dragDrop = static_cast<IFormDragDrop*>(object);
  EXPECT_EQ(dragDrop, static_cast<IFormDragDrop*>(form_.get()));
  EXPECT_EQ(dragDrop->Release(), static_cast<ULONG>(-1));
  EXPECT_EQ(unknown->QueryInterface(IDropTarget::IID, &object), E_NOINTERFACE);
  form_->LB->Items()->Add("[Steueranteil]");
  form_->LB->SetItemIndex(0);
  EXPECT_EQ(dragDrop->GetDragText(), "[Steueranteil]");
}

TEST_F(StatementForm, SumFieldIsRightAligned) {
  EXPECT_NE(GetWindowLong(form_->SummeFloat->Handle(), GWL_STYLE) & ES_RIGHT, 0);
}

TEST_F(StatementForm, RememberedListIsReleasedWithTheForm) {
#ifdef __SANITIZE_ADDRESS__
  for (const char* article : {"Fliesen", "Silikon", "Fugenmasse"}) form_->Store()->Put(Md5HexDigest(article), true, 30);
  ASSERT_EQ(form_->Store()->Count(), 3);
  form_.reset();
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#else
  GTEST_SKIP() << "needs LeakSanitizer";
#endif
}

TEST_F(StatementForm, SumFollowsTicksAndPercentages) {
  TExtStringGrid* grid = form_->ADV;
  grid->SetCells(1, 1, "100,00");
  grid->SetCells(2, 1, "30");
  grid->SetCells(1, 2, "1.000,00");
  grid->AddCheckBox(3, 1, false, false);
  grid->AddCheckBox(3, 2, false, false);
  auto tick = [grid](int row) {  // Space on the tick, as the user gives it
    grid->SetCol(3);
    grid->SetRow(row);
    SendMessage(grid->Handle(), WM_KEYDOWN, VK_SPACE, 0);
  };
  tick(1);
  EXPECT_EQ(form_->SummeFloat->Text(), "30,00");
  tick(2);
  EXPECT_EQ(form_->SummeFloat->Text(), "1030,00");
}

TEST_F(StatementForm, ResizeKeepsTheArticleColumnReadable) {
  form_->ADV->SetAlign(alNone);
  form_->ADV->SetWidth(100);
  form_->FormResize(form_.get());
  EXPECT_GE(form_->ADV->ColWidths(0), 60);
  form_->ADV->SetWidth(800);
  form_->FormResize(form_.get());
  int total = 0;
  for (int col = 0; col < 4; ++col) total += form_->ADV->ColWidths(col);
  EXPECT_EQ(total, 770);
}

// The module's own filling routine on the template editor: placeholders in table order as whole words with
// matching case, the previous footer inserted as rich text with its own format.
TEST_F(StatementForm, TemplateEditorFillsPlaceholdersWholeWordOnly) {
  const std::string rtf =
      "{\\rtf1{\\fonttbl{\\f0 Tahoma;}}\\f0\\fs26 Netto: {\\b [Summe total Netto]} \\'80, nochmals "
      "[Summe total Netto]; nicht [summe total netto] und [\\'a7 35a Summe] bleibt.\\par "
      "Steuer [\\'a7 35a Steueranteil] \\'80, Rest [Steueranteil] \\'80, nicht x[Steueranteil] und "
      "[Steueranteil]b.\\par [Originaltext]\\par Ende}";
  TStringStream templ(rtf);
  form_->PH->LoadFromStream(&templ);
  TStringStream footer("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs20\\i Alter Fu\\'df: [Summe total Brutto] und "
                       "[\\'a7 35a Summe Netto] und [Originaltext]\\par}");
  TRichTemplateEditor editor(form_->PH);
  ReplacePlaceholders(editor, PlaceholderValues(1000, TStatementTotals{true, 19, 5000, 5950, 0, 950}), footer);
  EXPECT_EQ(form_->PH->Text(),
            "Netto: 5.000,00 \x80, nochmals 5.000,00; nicht [summe total netto] und [\xA7 35a Summe] bleibt.\r\n"
            "Steuer 190,00 \x80, Rest 760,00 \x80, nicht x[Steueranteil] und [Steueranteil]b.\r\n"
            "Alter Fu\xDF: 5.950,00 und [\xA7 35a Summe Netto] und [Originaltext]\r\nEnde");
  auto styleAt = [this](const char* text) {
    form_->PH->SetSelStart(form_->PH->FindText(text, 0, 1000, {stMatchCase}));
    form_->PH->SetSelLength(1);
    return form_->PH->SelAttributes()->Style();
  };
  // The replaced text takes the format of what it replaced; the footer keeps its own.
  EXPECT_TRUE(styleAt("5.000,00").Contains(fsBold));
  EXPECT_TRUE(styleAt("Alter").Contains(fsItalic));
  EXPECT_EQ(form_->PH->SelAttributes()->Name(), "Arial");
  EXPECT_FALSE(styleAt("Ende").Contains(fsItalic));
  EXPECT_EQ(form_->PH->SelAttributes()->Name(), "Tahoma");
}

TEST_F(StatementForm, OnlyThePercentAndTickColumnsAreEditable) {
  ASSERT_TRUE(form_->ADV->OnCanEditCell);
  for (int col = 0; col < 4; ++col) {
    bool canEdit = true;
    form_->ADV->OnCanEditCell(form_->ADV, 1, col, canEdit);
    EXPECT_EQ(canEdit, col == 2 || col == 3) << col;
  }
}

// The remembered list and its file beside the program, removed again after the test.
class StatementFormFiles : public StatementFormFixture {
 protected:
  void TearDown() override {
    DeleteFile(form_->Store()->FileName());
    DeleteFile(TFFunction1::FilesFolder() + "_TAVOCDLL.RTF");
    StatementFormFixture::TearDown();
  }
};

TEST_F(StatementFormFiles, MerklisteLoeschenAsksAndDeletesTheListOnYes) {
  int answer = IDNO;
  MessageBoxHandler = [&](const AnsiString& text, const AnsiString&, UINT flags) {
    messages_.push_back(text);
    EXPECT_NE(flags & MB_YESNO, 0u);
    return answer;
  };
  form_->Store()->Put(Md5HexDigest("Fliesen"), true, 30);
  form_->Store()->Save();
  ASSERT_TRUE(FileExists(form_->Store()->FileName()));
  for (int a : {IDNO, IDYES}) {
    answer = a;
    form_->FlatSpeedButton1->Click();
    EXPECT_EQ(messages_.back(), "Liste der \"\xA7 35a\" - Artikel l\xF6schen?");
    EXPECT_EQ(FileExists(form_->Store()->FileName()), a == IDNO);
    EXPECT_EQ(form_->Store()->Count(), a == IDNO ? 1 : 0);
  }
  EXPECT_EQ(messages_.size(), 2u);
}

// A ticked line of 400,00 whose percent cell is edited through the window system's key path, with the
// beeps counted.
class StatementFormPercent : public StatementFormFiles {
 protected:
  void SetUp() override {
    StatementFormFiles::SetUp();
    hadPlacement_ = FileExists(PlacementFileName(""));
    placement_ = FileBytes(PlacementFileName(""));
    MessageBeepHandler = [this](UINT) { ++beeps_; };
    ShowLine();
  }
  void ShowLine() {
    grid_ = form_->ADV;
    FillGrid();
    form_->Show();
    grid_->SetFocus();
    Application->ProcessMessages();
  }
  void TearDown() override {
    MessageBeepHandler = nullptr;
    StatementFormFiles::TearDown();
    // Closing the form saved its placement beside the program: the file goes back to what it was.
    if (hadPlacement_) std::ofstream(PlacementFileName(""), std::ios::binary | std::ios::trunc) << placement_;
    else DeleteFile(PlacementFileName(""));
  }
  virtual void FillGrid() {
    grid_->SetCells(0, 1, "Maler");
    grid_->SetCells(1, 1, "400,00");
    grid_->AddCheckBox(3, 1, true, false);
  }
  // Opens the percent editor with a click, as DirectEdit does.
  TInplaceEdit* OpenPercent(int row = 1) {
    const TRect r = grid_->CellRect(2, row);
    ClickAt(grid_->Handle(), Point(r.left + 10, r.top + 5));
    TInplaceEdit* editor = grid_->InplaceEditor();
    EXPECT_TRUE(editor && editor->IsShown() && editor->Focused());
    return editor;
  }
  AnsiString Remembered() {
    const TItem* item = form_->Store()->Find(Md5HexDigest("Maler"));
    return item ? FloatToStr(item->Percent) : AnsiString("(none)");
  }
  TExtStringGrid* grid_ = nullptr;
  int beeps_ = 0;
  bool hadPlacement_ = false;
  AnsiString placement_;
};

// Digits and one decimal separator stay; a blank, "%", a letter and a second separator beep and are
// dropped, so the cell counts what it shows. Ctrl+Enter stores it as Enter does, with the key state left as
// the user holds it (Ctrl down while the check runs); its line feed types and rings nothing.
TEST_F(StatementFormPercent, TheCellTakesDigitsAndOneSeparatorAtTheKey) {
  TInplaceEdit* editor = OpenPercent();
  TypeKeys(nullptr, "1 2%a,.5");
  EXPECT_EQ(editor->Text(), "12,5");
  EXPECT_EQ(beeps_, 4);
  const TCellValidateEvent validate = grid_->OnCellValidate;
  int ctrlHeld = 0, checks = 0;
  grid_->OnCellValidate = [&](TObject* sender, int col, int row, AnsiString& value, bool& valid) {
    ++checks;
    ctrlHeld += GetKeyState(VK_CONTROL) < 0;
    validate(sender, col, row, value, valid);
  };
  PressKeys(nullptr, VK_RETURN, {VK_CONTROL});
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(ctrlHeld, 1) << "the key state was rewritten";
  EXPECT_EQ(beeps_, 4);
  EXPECT_EQ(grid_->Col(), 3);
  EXPECT_EQ(grid_->Cells(2, 1), "12,5");
  EXPECT_EQ(form_->SummeFloat->Text(), "50,00");
}

// A text that passed the keys another way is refused by the commit of Enter and of "&Übernehmen" (F3, the
// mouse) with one bell each: the cell keeps its text, the editor stays on it and takes the next keys,
// nothing is remembered. A valid text goes through the click.
TEST_F(StatementFormPercent, AnOutOfRangeOrPastedTextIsRefusedAtTheCommit) {
  auto f3 = [] { PressKey(VK_F3); };
  auto altU = [] { PressKeys(nullptr, VkKeyScanEx('\xDC', nullptr) & 0xFF, {VK_MENU}, "\xDC"); };
  auto click = [this] { ClickAt(form_->fca->Handle(), Point(20, 10)); };
  struct Case {
    const char* name;
    const char* pasted;
    std::function<void()> commit;
  } cases[] = {
      {"Enter", "150", [] { PressKey(VK_RETURN); }}, {"F3", "-5", f3}, {"F3", "abc", f3}, {"Alt+Ü", "150", altU},
      {"click", "100,5", click},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(AnsiString(c.name) + " " + c.pasted);
    TInplaceEdit* editor = OpenPercent();
    Clipboard()->SetAsText(c.pasted);
    PressKeys(nullptr, 'V', {VK_CONTROL}, "\x16");
    ASSERT_EQ(editor->Text(), c.pasted);
    c.commit();
    EXPECT_TRUE(form_->Visible());
    EXPECT_TRUE(editor->IsShown() && editor->Focused());
    EXPECT_EQ(grid_->Col(), 2);
    EXPECT_EQ(grid_->Cells(2, 1), "");
    EXPECT_FALSE(FileExists(form_->Store()->FileName()));
    EXPECT_EQ(form_->SummeFloat->Text(), "400,00");
    TypeKeys(nullptr, "25");
    EXPECT_EQ(editor->Text(), "25");
    PressKey(VK_ESCAPE, "\x1b");  // closes the form
    EXPECT_FALSE(form_->Visible());
    form_.reset(CreateForm<TFFunction1>(nullptr));
    ShowLine();
  }
  OpenPercent();
  TypeKeys(nullptr, "25");
  click();
  EXPECT_FALSE(form_->Visible());
  EXPECT_EQ(Remembered(), "25");
  EXPECT_EQ(beeps_, 5);
}

// A remembered percentage is put into the cell as it was saved, also above 100, and counts until it is edited.
TEST_F(StatementFormPercent, ARememberedPercentageCountsUnchecked) {
  grid_->SetCells(2, 1, "150");
  form_->RecalcSum();
  EXPECT_EQ(form_->SummeFloat->Text(), "600,00");
  OpenPercent();
  PressKey(VK_F3);
  EXPECT_FALSE(form_->Visible());
  EXPECT_EQ(Remembered(), "150");
}

// The order 600,00 / 400,00 / 540,00 / 900,00 with the second line ticked; its percent cell is edited.
class StatementFormExits : public StatementFormPercent {
 protected:
  void FillGrid() override {
    const char* prices[] = {"600,00", "400,00", "540,00", "900,00"};
    grid_->SetRowCount(5);
    for (int row = 1; row < 5; ++row) {
      grid_->SetCells(0, row, "Artikel " + IntToStr(row));
      grid_->SetCells(1, row, prices[row - 1]);
      grid_->AddCheckBox(3, row, row == 2, false);
    }
    form_->RecalcSum();
  }
  void ClickCell(int col, int row, int dy = 0) {
    const TRect r = grid_->CellRect(col, row);
    ClickAt(grid_->Handle(), Point(r.left + 10, r.top + 5 + dy));
  }
  // The cell the editor is open on; (-1, -1) when it is closed.
  TPoint EditorCell() {
    TInplaceEdit* editor = grid_->InplaceEditor();
    return editor && editor->IsShown() ? Point(grid_->Col(), grid_->Row()) : Point(-1, -1);
  }
};

// Every way out of an edit of line 2's percent cell, with a valid changed text, the text unchanged and a
// refused one. Moves within the grid commit first and happen only when the commit took the text; the focus
// leaving the grid puts a refused text's old value back. Every refusal beeps once. The sum follows the cells.
TEST_F(StatementFormExits, EveryExitCommitsThroughTheCheckAndTheSumFollowsTheCells) {
  struct Exit {
    const char* name;
    std::function<void()> leave;
    TPoint moved;       // the current cell after a taken commit; (-1, -1): the focus left the grid
    bool edits = false;  // the editor opens on the cell moved to
    bool ticks = false;  // line 3 (540,00) is ticked by it
  } exits[] = {
      {"Enter", [] { PressKey(VK_RETURN, "\r"); }, Point(3, 2)},
      {"Down", [] { PressKey(VK_DOWN); }, Point(2, 3)},
      {"Up", [] { PressKey(VK_UP); }, Point(2, 1)},
      {"PageDown", [] { PressKey(VK_NEXT); }, Point(2, 4)},
      {"PageUp", [] { PressKey(VK_PRIOR); }, Point(2, 1)},
      {"wheel", [this] {
         SimulateMouse(grid_->Handle(), Point(300, 60), MouseAction::Wheel, MouseButton::None, -120);
         Application->ProcessMessages();
       },
       Point(2, 3)},  // from the editor one row
      {"click on a price", [this] { ClickCell(1, 3); }, Point(1, 3)},
      {"click on a percent cell", [this] { ClickCell(2, 3); }, Point(2, 3), true},
      {"click on a tick", [this] { ClickCell(3, 3); }, Point(3, 3), false, true},
      {"click on the header", [this] { ClickCell(2, 0); }, Point(2, 2)},
      {"click below the lines", [this] { ClickCell(2, 4, 40); }, Point(2, 2)},
      {"Tab", [] { PressKey(VK_TAB); }, Point(-1, -1)},
      {"Shift+Tab", [] { PressKeys(nullptr, VK_TAB, {VK_SHIFT}); }, Point(-1, -1)},
      {"click on the sum", [this] { ClickAt(form_->SummeFloat->Handle(), Point(5, 5)); }, Point(-1, -1)},
      {"click on the page Einstellungen",
       [this] {
         const TRect tab = form_->PageControl1->TabRect(1);
         ClickAt(form_->PageControl1->Handle(), Point((tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2));
       },
       Point(-1, -1)},
  };
  for (const Exit& e : exits) {
    for (const char* typed : {"25", "", "150"}) {
      SCOPED_TRACE(AnsiString(e.name) + " \"" + typed + "\"");
      const AnsiString text = typed;
      const bool refused = text == "150", left = e.moved.x < 0;
      TInplaceEdit* editor = OpenPercent(2);
      TypeKeys(nullptr, typed);
      beeps_ = 0;
      e.leave();
      const int line2 = text == "25" ? 100 : 400, line3 = e.ticks && !refused ? 540 : 0;
      EXPECT_EQ(grid_->Cells(2, 2), refused ? "" : typed);
      EXPECT_EQ(form_->SummeFloat->Text(), IntToStr(line2 + line3) + ",00");
      const TPoint current = refused || left ? Point(2, 2) : e.moved;
      EXPECT_EQ(Point(grid_->Col(), grid_->Row()), current);
      EXPECT_EQ(EditorCell(), (refused && !left) || e.edits ? current : Point(-1, -1));
      if (refused && !left) {
        EXPECT_EQ(editor->Text(), "");
      }
      EXPECT_EQ(beeps_, refused ? 1 : 0);
      form_.reset(CreateForm<TFFunction1>(nullptr));
      ShowLine();
    }
  }
}

// A sum typed by hand stays for the write when the edit that followed changed nothing; a percentage typed
// and still open when F3 is pressed counts before the write.
TEST_F(StatementFormExits, AnEditThatChangedNothingKeepsASumTypedByHand) {
  for (const char* typed : {"", "25"}) {
    SCOPED_TRACE(typed);
    ClickAt(form_->SummeFloat->Handle(), Point(5, 5));
    PressKey(VK_END);
    PressKeys(nullptr, VK_HOME, {VK_SHIFT});
    TypeKeys(nullptr, "123,45");
    ASSERT_EQ(form_->SummeFloat->Text(), "123,45");
    OpenPercent(2);
    TypeKeys(nullptr, typed);
    PressKey(VK_F3);
    EXPECT_FALSE(form_->Visible());
    EXPECT_EQ(form_->SummeFloat->Text(), *typed ? "100,00" : "123,45");
    form_.reset(CreateForm<TFFunction1>(nullptr));
    ShowLine();
  }
}

// The scroll bar moves no current cell: the typed text stays pending while its line is out of view, and
// F3 commits it (the sum follows before the write) or, refused, keeps the form open on the cell.
TEST_F(StatementFormExits, TheScrollBarKeepsTheTypedText) {
  for (const char* typed : {"25", "150"}) {
    SCOPED_TRACE(typed);
    grid_->SetRowCount(41);
    for (int row = 5; row < 41; ++row) grid_->SetCells(0, row, "Artikel " + IntToStr(row));
    TInplaceEdit* editor = OpenPercent(2);
    TypeKeys(nullptr, typed);
    const TPoint downArrow(grid_->Width() - 9, grid_->Height() - 5);  // the bar's bottom square
    for (int i = 0; i < 3; ++i) {  // the bar tracks the press until the release, which is queued with it
      SimulateMouse(grid_->Handle(), downArrow, MouseAction::Down);
      SimulateMouse(grid_->Handle(), downArrow, MouseAction::Up);
      Application->ProcessMessages();
    }
    ASSERT_GT(grid_->TopRow(), 2);
    EXPECT_EQ(Point(grid_->Col(), grid_->Row()), Point(2, 2));
    EXPECT_EQ(editor->Text(), typed);
    PressKey(VK_F3);
    const bool valid = AnsiString(typed) == "25";
    EXPECT_EQ(form_->Visible(), !valid);
    EXPECT_EQ(grid_->Cells(2, 2), valid ? "25" : "");
    EXPECT_EQ(form_->SummeFloat->Text(), valid ? "100,00" : "400,00");
    if (!valid) {
      EXPECT_EQ(EditorCell(), Point(2, 2));
      PressKey(VK_ESCAPE, "\x1b");
    }
    form_.reset(CreateForm<TFFunction1>(nullptr));
    ShowLine();
  }
}

// Thirty lines, so that the grid shows its scroll bar.
class StatementFormScrollExits : public StatementFormExits {
 protected:
  void FillGrid() override {
    StatementFormExits::FillGrid();
    grid_->SetRowCount(31);
    for (int row = 5; row < 31; ++row) grid_->SetCells(0, row, "Artikel " + IntToStr(row));
  }
  // One click on the vertical bar's down arrow or on its track below the thumb. The bar tracks the press
  // until the release, which is queued with it.
  void ClickScrollBar(const AnsiString& part) {
    const TPoint at(grid_->Width() - 9, grid_->Height() - (part == "arrow" ? 5 : 40));
    SimulateMouse(grid_->Handle(), at, MouseAction::Down);
    SimulateMouse(grid_->Handle(), at, MouseAction::Up);
    Application->ProcessMessages();
  }
};

// A click on the scroll bar (the arrow, the track) takes the focus from the editor to the grid and keeps the
// typed text pending.
// Leaving the grid then commits it through the check as leaving the editor does: a valid text counts at
// once, a refused one gives way to the old value with a beep. F3 commits it, or beeps and stays on the
// refused cell; a sum typed by hand afterwards is what F3 writes.
TEST_F(StatementFormScrollExits, AfterTheScrollBarEveryExitCommitsThroughTheCheck) {
  auto clickSum = [this] { ClickAt(form_->SummeFloat->Handle(), Point(5, 5)); };
  struct Exit {
    const char* name;
    std::function<void()> leave;
    bool f3 = false;       // ends with F3
    bool handSum = false;  // types 500 into "Summe" first
  } exits[] = {
      {"click on the sum", clickSum},
      {"click on the page Einstellungen",
       [this] {
         const TRect tab = form_->PageControl1->TabRect(1);
         ClickAt(form_->PageControl1->Handle(), Point((tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2));
       }},
      {"Shift+Tab", [] { PressKeys(nullptr, VK_TAB, {VK_SHIFT}); }},
      {"F3", [] { PressKey(VK_F3); }, true},
      {"a sum by hand, F3",
       [clickSum] {
         clickSum();
         PressKey(VK_END);
         PressKeys(nullptr, VK_HOME, {VK_SHIFT});
         TypeKeys(nullptr, "500");
         PressKey(VK_F3);
       },
       true, true},
  };
  for (const char* part : {"arrow", "track"}) {
    for (const char* typed : {"25", "150"}) {
      for (const Exit& e : exits) {
        SCOPED_TRACE(AnsiString(part) + " \"" + typed + "\" " + e.name);
        const bool valid = AnsiString(typed) == "25";
        TInplaceEdit* editor = OpenPercent(2);
        TypeKeys(nullptr, typed);
        ClickScrollBar(part);
        ASSERT_GT(grid_->TopRow(), 1);
        ASSERT_EQ(editor->Text(), typed);
        beeps_ = 0;
        e.leave();
        const bool stays = e.f3 && !valid && !e.handSum;  // the refused cell keeps the form open
        EXPECT_EQ(form_->Visible(), !e.f3 || stays);
        EXPECT_EQ(grid_->Cells(2, 2), valid ? "25" : "");
        EXPECT_EQ(form_->SummeFloat->Text(), e.handSum ? "500" : valid ? "100,00" : "400,00");
        EXPECT_EQ(Point(grid_->Col(), grid_->Row()), Point(2, 2));
        EXPECT_EQ(EditorCell(), stays ? Point(2, 2) : Point(-1, -1));
        EXPECT_EQ(beeps_, valid ? 0 : 1);
        const TItem* line2 = form_->Store()->Find(Md5HexDigest("Artikel 2"));
        EXPECT_EQ(line2 ? FloatToStr(line2->Percent) : AnsiString("(none)"), !e.f3 || stays ? "(none)" : valid ? "25" : "0");
        if (stays) PressKey(VK_ESCAPE, "\x1b");
        DeleteFile(form_->Store()->FileName());
        form_.reset(CreateForm<TFFunction1>(nullptr));
        ShowLine();
      }
    }
  }
}

// Enter in the percent cell of an unticked line ticks it on the way to its tick, which is drawn at once:
// the cell's inner pixels are not all of one colour.
TEST_F(StatementFormExits, TheTickThatEntersAdvanceSetsIsDrawn) {
  OpenPercent(1);
  TypeKeys(nullptr, "25");
  PressKey(VK_RETURN, "\r");
  ASSERT_EQ(Point(grid_->Col(), grid_->Row()), Point(3, 1));
  ASSERT_EQ(form_->SummeFloat->Text(), "550,00");
  const PixelBuffer image = RenderControl(grid_);
  const TRect r = grid_->CellRect(3, 1);
  std::set<std::uint32_t> colours;
  for (int y = r.top + 2; y < r.bottom - 2; ++y)
    for (int x = r.left + 2; x < r.right - 2; ++x) colours.insert(image.at(x, y));
  EXPECT_GT(colours.size(), 1u);
}

TEST_F(StatementFormFiles, ThePageChangeListsThePlaceholdersAndSavesTheTemplateOnLeaving) {
  const AnsiString file = TFFunction1::FilesFolder() + "_TAVOCDLL.RTF";
  DeleteFile(file);
  form_->PageControl1->SelectNextPage(true);
  ASSERT_EQ(form_->PageControl1->ActivePage(), form_->TabSheet2);
  ASSERT_EQ(form_->LB->Items()->Count(), PlaceholderCount);
  for (int i = 0; i < PlaceholderCount; ++i) EXPECT_EQ(form_->LB->Items()->Strings(i), Placeholders()[i]);
  EXPECT_EQ(form_->LB->ItemIndex(), 0);
  form_->PH->SetSelStart(0);
  form_->PH->SetSelText("Vorlage ");
  form_->PageControl1->SelectNextPage(true);
  ASSERT_EQ(form_->PageControl1->ActivePage(), form_->TabSheet1);
  ASSERT_TRUE(FileExists(file));
  EXPECT_NE(FileBytes(file).find("Vorlage Der Lohnanteil"), AnsiString::npos);
}

// The settings page's tool bar lists the fonts once the page is shown, with the template's face selected.
TEST_F(StatementFormFiles, SettingsToolBarListsTheFontsWhenItsPageIsShown) {
  form_->Show();
  Application->ProcessMessages();
  TFlatFontComboBox* fonts = form_->BxRichToolBar1->FontName;
  auto listed = [&] { return SendMessage(fonts->ListHandle(), LB_GETCOUNT, 0, 0); };  // the list window itself
  EXPECT_EQ(listed(), 0);
  form_->PageControl1->SelectNextPage(true);
  Application->ProcessMessages();
  EXPECT_GT(listed(), 5);
  EXPECT_EQ(fonts->FontName(), "Tahoma");  // the template's face
}

// The stored form against the statement form's component list: name, class and parent (the size grip has
// no name and is found by its class among its panel's components).
TEST_F(StatementForm, StoredFormHoldsTheStatementComponents) {
  struct Component {
    const char* name;
    const char* className;
    const char* parent;
  };
  const Component expected[] = {
      {"PageControl1", "TPageControl", "FFunction1"},   {"TabSheet1", "TTabSheet", "PageControl1"},
      {"MarkupLabel1", "TMarkupLabel", "TabSheet1"},    {"ADV", "TExtStringGrid", "TabSheet1"},
      {"Panel2", "TPanel", "TabSheet1"},                {"MarkupLabel2", "TMarkupLabel", "Panel2"},
      {"Panel5", "TPanel", "Panel2"},                   {"SummeFloat", "TI_CFloatEdit", "Panel5"},
      {"TabSheet2", "TTabSheet", "PageControl1"},       {"BxRichToolBar1", "TBxRichToolBar", "TabSheet2"},
      {"PH", "TRichEdit", "TabSheet2"},                 {"Panel3", "TPanel", "TabSheet2"},
      {"LB", "TListBox", "Panel3"},                     {"MarkupLabel4", "TMarkupLabel", "Panel3"},
      {"Panel1", "TPanel", "FFunction1"},               {"FlatSpeedButton1", "TFlatSpeedButton", "Panel1"},
      {"Panel4", "TPanel", "Panel1"},                   {"fca_abort", "TFlatButton", "Panel4"},
      {"fca", "TFlatButton", "Panel4"},                 {"", "TSizeGripXP", "Panel4"},
      {"FlatHint1", "TFlatHint", ""},                   {"mtCSVStreamFormat1", "TmtCSVStreamFormat", ""},
      {"MapKM", "TmtMemTable", ""},                     {"MapKMIdent", "TStringField", "MapKM"},
      {"MapKMValueA", "TBlobField", "MapKM"},           {"MapKMValueB", "TStringField", "MapKM"},
  };
  auto find = [this](const Component& c) -> TComponent* {
    if (*c.name) return form_->FindComponent(c.name);
    TComponent* owner = form_->FindComponent(c.parent);
    for (int i = 0; owner && i < owner->ComponentCount(); ++i)
      if (owner->Components(i)->ClassName() == c.className) return owner->Components(i);
    return nullptr;
  };
  for (const Component& c : expected) {
    SCOPED_TRACE(c.className);
    TComponent* component = find(c);
    ASSERT_NE(component, nullptr) << c.name;
    EXPECT_EQ(component->ClassName(), c.className);
    if (auto* control = dynamic_cast<TControl*>(component)) {
      ASSERT_NE(control->Parent(), nullptr);
      EXPECT_EQ(control->Parent()->Name(), c.parent);
    }
    if (auto* field = dynamic_cast<TField*>(component)) {
      EXPECT_EQ(field->DataSet(), form_->MapKM());
    }
  }
  // The exchange table comes open from the stored form, in the CSV format the host writes.
  TmtMemTable* map = form_->MapKM();
  EXPECT_TRUE(map->Active());
  EXPECT_FALSE(map->DefaultFields());
  EXPECT_EQ(map->FieldByName("Ident")->Size(), 200);
  ASSERT_NE(map->DefaultFormat(), nullptr);
  EXPECT_EQ(map->DefaultFormat()->Name(), "mtCSVStreamFormat1");
  EXPECT_TRUE(map->DefaultFormat()->sfDef.Empty());

  EXPECT_EQ(form_->ClientWidth(), 582);
  EXPECT_EQ(form_->ClientHeight(), 394);
  EXPECT_TRUE(form_->KeyPreview());
  EXPECT_EQ(form_->TabSheet1->Caption(), "Kalkulation");
  EXPECT_EQ(form_->TabSheet2->Caption(), "Einstellungen");
  EXPECT_EQ(form_->fca->Caption(), "&\xDC" "bernehmen");
  EXPECT_EQ(form_->fca_abort->Caption(), "&Abbrechen");
  EXPECT_EQ(form_->FlatSpeedButton1->Caption(), "Merkliste l\xF6schen");
  EXPECT_EQ(form_->ADV->ColCount(), 4);
  EXPECT_EQ(form_->ADV->FixedRows(), 1);
  EXPECT_EQ(form_->ADV->FixedCols(), 0);
  const int widths[] = {292, 76, 111, 64};
  for (int col = 0; col < 4; ++col) EXPECT_EQ(form_->ADV->ColWidths(col), widths[col]) << col;
  EXPECT_EQ(form_->ADV->Cells(1, 0), "<B>Preis</B>");
  EXPECT_EQ(form_->ADV->Cells(2, 0), "<B>Prozent</B>");
  EXPECT_EQ(form_->SummeFloat->Text(), "0,00");
  EXPECT_EQ(form_->LB->ItemHeight(), 21);
}

class TFTestChannel : public TFTolvanChannel {
  QZ_CLASS(TFTestChannel, TFTolvanChannel)

 public:
  using TFTolvanChannel::TFTolvanChannel;
  void ChannelStart() override { ChannelPost("gestartet", 1, 2); }
};

TEST(PluginClasses, ChannelFormsAreFoundByNameAndPostToTheirHandler) {
  InitGui();
  RegisterModuleForms();
  RegisterClass(TFTestChannel::StaticClass());
  TClass cls = nullptr;
  EXPECT_TRUE(FindPluginClass("TFTolvanChannel", cls));
  EXPECT_FALSE(FindPluginClass("TFFunction1", cls));  // a form, but no plug-in
  EXPECT_EQ(cls, TFFunction1::StaticClass());
  ASSERT_TRUE(FindPluginClass("TFTestChannel", cls));

  // Made by name like a plug-in: a form without a stored description.
  TOwned<TFTolvanChannel> channel(CreateClassByName<TFTolvanChannel>("TFTestChannel"));
  channel->AfterConstruction();
  std::vector<std::tuple<AnsiString, Integer, Integer>> posted;
  channel->ChannelStart();  // no handler yet: nothing happens
  channel->OnChannel = [&](const AnsiString& text, Integer a, Integer b) { posted.emplace_back(text, a, b); };
  channel->ChannelStart();
  channel->ChannelPost("Text", 3, -4);
  EXPECT_EQ(posted, (std::vector<std::tuple<AnsiString, Integer, Integer>>{{"gestartet", 1, 2}, {"Text", 3, -4}}));
}

class TInstallingCalc : public TCustomCalc {
  QZ_CLASS(TInstallingCalc, TCustomCalc)

 public:
  using TCustomCalc::TCustomCalc;
  bool HandlesInstall() override { return true; }
};

// Created with "INSTALL", only a form that handles it copies the host's colour scheme beside the program.
TEST(ModuleForm, AFormThatHandlesInstallTakesOverTheColourSchemeWhenCreated) {
  InitGui();
  RegisterModuleForms();
  std::vector<AnsiString> saved;
  for (int i = 0; i <= ParamCount(); ++i) saved.push_back(ParamStr(i));
  const AnsiString folder = GetExeDir(), copy = folder + ExtractFileName(ParamStr(0)) + ".SKM";
  std::ofstream(folder + "SHEMA.INI") << "[ASHEMA]\r\nVALUE=blau\r\n";
  std::ofstream(folder + "COLORSHEMA_Blau.DAT") << "scheme";
  std::vector<char*> args = {saved[0].data(), const_cast<char*>("INSTALL")};
  SetCommandLine(2, args.data());
  {
    TOwned<TCustomCalc> plain(CreateForm<TCustomCalc>(nullptr));
    EXPECT_FALSE(FileExists(copy));
    TOwned<TCustomCalc> installing(CreateForm<TInstallingCalc>(nullptr));
    EXPECT_EQ(FileBytes(copy), "scheme");
  }
  args.clear();
  for (AnsiString& arg : saved) args.push_back(arg.data());
  SetCommandLine(static_cast<int>(args.size()), args.data());
  for (const AnsiString& file : {folder + "SHEMA.INI", folder + "COLORSHEMA_Blau.DAT", copy}) DeleteFile(file);
}

// The module's GUI start-up installs the HTML menu captions and hands the menu option accessors to the
// look-and-feel rules beside the message box; its shutdown takes them back.
TEST(ModuleGuiStartup, InstallsAndRemovesMenuCaptionsAndMessageBox) {
  InitGui();
  ModuleGuiStartup();
  EXPECT_NE(MenuHtmlClass, nullptr);
  EXPECT_NE(LookAndFeelMenuOptionsProc, nullptr);
  EXPECT_NE(HtmlMessageProc, nullptr);
  ASSERT_NE(MenuHtmlClass, nullptr);
  EXPECT_NE(MenuHtmlClass(), nullptr);
  ModuleGuiShutdown();
  EXPECT_EQ(MenuHtmlClass, nullptr);
  EXPECT_EQ(LookAndFeelMenuOptionsProc, nullptr);
  EXPECT_EQ(HtmlMessageProc, nullptr);
}

}  // namespace
}  // namespace qz
