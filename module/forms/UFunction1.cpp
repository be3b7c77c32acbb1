#include "module/forms/UFunction1.h"

#include "datagrid/DataGrid.h"
#include "dragdrop/IDragDrop.h"
#include "edits/IFloatEdit.h"
#include "flatui/FlatControls.h"
#include "foundation/UFileUtils.h"
#include "foundation/ui/FormHook.h"
#include "foundation/ui/SizeGrip.h"
#include "grid/ExtStringGrid.h"
#include "htmlmarkup/MarkupLabel.h"
#include "htmlmarkup/box/sb.h"
#include "module/forms/UDataGridView.h"
#include "module/forms/core/UBaseStore.h"
#include "module/forms/core/UBookItem.h"
#include "module/forms/core/UStatementCalc.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/FormImage.h"
#include "platform/controls/FormReader.h"
#include "platform/controls/RichEdit.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/FloatFormat.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

QZ_FORM_RESOURCE(UFunction1)

namespace qz {

namespace {

constexpr int ArticleCol = 0, PriceCol = 1, PercentCol = 2, TickCol = 3;
// FormResize never makes the article column narrower than this.
constexpr int MinArticleWidth = 60;

}  // namespace

// ---- form ----------------------------------------------------------------------------------------------

TFFunction1::TFFunction1(TComponent* owner) : TCalcBasisPipeClass(owner) {}

TFFunction1::~TFFunction1() = default;

AnsiString TFFunction1::FilesFolder() { return GetExeDir(); }

void TFFunction1::FormCreate(TObject* Sender) {
  TCalcBasisPipeClass::FormCreate(Sender);
  InitTemplate();
  BxRichToolBar1->sBullet->SetVisible(false);
  new TSizeGripXP(Panel4);  // owned by the panel, which it sizes the form from
  store_.reset(new TBaseStore(FilesFolder()));
  OrderGrid()->SetUseSecondLine(true);
  ADV->CtrlEnterAsEnter = true;
  PageControl1->SetActivePage(TabSheet1);
  SetDoubleBuffered(true);
  NotifyFormCreated(this, 1);
  dragDrop_.reset(new TIDragDrop(this));
  dragDrop_->SetOnDropText([this](TControl* target, const AnsiString& text) { DropPlaceholder(target, text); });
  dragDrop_->SetOnGetDragText([this](TControl* source) { return GetDragPlaceholder(source); });
  counted_.Reset(CountedRows());  // the field's "0,00" is the sum of the empty grid
}

void TFFunction1::FormShow(TObject* Sender) {
  TCalcBasisPipeClass::FormShow(Sender);
  ended_ = false;
  SetForegroundWindow(Handle());
  SaveScreenshot();
}

void TFFunction1::SaveScreenshot() {
  const char* path = std::getenv("QZ_SCREENSHOT");
  if (!path || !*path) return;
  try {
    SaveControlImage(this, path);
  } catch (const Exception&) {
  }
}

void TFFunction1::ApplyHostData(Integer number) {
  TCalcBasisPipeClass::ApplyHostData(number);
  if (!HasExchangeMap()) return;  // the host data could not be read; the form is closing
  SetCaption(Host().AdressName);
  ADV->SetRowCount(2);
  for (int col = 0; col < ADV->ColCount(); ++col) ADV->SetCells(col, 1, "");
  ADV->RemoveCellGraphic(TickCol, 1);
  TBookItems items(OrderGrid());
  items.Load(0);
  bool firstFree = true;
  for (const TStatementLine& line : StatementLines(*OrderGrid(), items)) {
    int row = 1;
    if (!firstFree) {
      row = ADV->RowCount();
      ADV->SetRowCount(row + 1);
    }
    firstFree = false;
    ADV->SetCells(ArticleCol, row, line.Article);
    ADV->SetCells(PriceCol, row, line.Price);
    ADV->AddCheckBox(TickCol, row, false, false);
  }
  LoadTemplateAndList();
  SaveScreenshot();
}

void TFFunction1::RecalcSum() {
  counted_.Reset(CountedRows());
  SummeFloat->SetDecimalValue(counted_.Sum());
}

TStatementRow TFFunction1::CountedRow(int row) const {
  return {ADV->Cells(PriceCol, row), ADV->Cells(PercentCol, row), IsTicked(row)};
}

std::vector<TStatementRow> TFFunction1::CountedRows() const {
  std::vector<TStatementRow> rows;
  rows.reserve(static_cast<std::size_t>(std::max(ADV->RowCount() - 1, 0)));
  for (int row = 1; row < ADV->RowCount(); ++row) rows.push_back(CountedRow(row));
  return rows;
}

// An edit that changed no tick or percentage keeps the sum, also one typed by hand.
void TFFunction1::RecalcSumIfChanged() {
  if (CountedRows() != counted_.Rows()) RecalcSum();
}

// A tick takes one row's amount out of the kept sum or puts it in.
void TFFunction1::RecalcSumForRow(int row) {
  if (row < 1 || static_cast<std::size_t>(row) > counted_.Rows().size() ||
      counted_.Rows().size() != static_cast<std::size_t>(ADV->RowCount() - 1))
    return RecalcSum();
  counted_.SetRow(static_cast<std::size_t>(row - 1), CountedRow(row));
  SummeFloat->SetDecimalValue(counted_.Sum());
}

bool TFFunction1::IsTicked(int row) const {
  bool state = false;
  return ADV->GetCheckBoxState(TickCol, row, state) && state;
}

TStatementTotals TFFunction1::Totals() const {
  const THostValues& h = Host();
  return TStatementTotals{h.Netto, h.SteuerHigh, h.SummeNetto, h.SummeBrutto, h.SummeSteuerLow, h.SummeSteuerHigh};
}

void TFFunction1::ADVCanEditCell(TObject*, int, int ACol, bool& CanEdit) { CanEdit = ACol == PercentCol || ACol == TickCol; }

void TFFunction1::ADVCheckBoxClick(TObject*, int, int ARow, bool) { RecalcSumForRow(ARow); }

void TFFunction1::ADVEditingDone(TObject*) { RecalcSumIfChanged(); }

// An edited percentage counts as it shows, or it is refused and the editor stays open on the cell.
void TFFunction1::ADVCellValidate(TObject*, int ACol, int, AnsiString& Value, bool& Valid) {
  if (ACol == PercentCol) Valid = IsPercentText(Value);
}

void TFFunction1::FormKeyDown(TObject*, Word& Key, TShiftState) {
  pressRefused_ = nullptr;  // a key clicks "&Übernehmen" without a press (F3, Alt+Ü, Space on the button)
  if (Key == VK_ESCAPE) Close();
  else if (Key == VK_F3) fca->Click();
}

// The percent editor takes digits and one decimal separator; every other character beeps and is dropped.
// Backspace, Enter, Esc and the clipboard, undo and select-all keys pass: what they bring is checked by
// ADVCellValidate. (The grid acts on Ctrl+Enter as on Enter; the line feed of Ctrl+Enter and Ctrl+J types
// nothing there.)
void TFFunction1::FormKeyPress(TObject*, char& Key) {
  constexpr std::string_view editingKeys = "\x01\x03\b\r\x16\x18\x1a\x1b";
  TInplaceEdit* editor = ADV ? ADV->InplaceEditor() : nullptr;
  if (!editor || !editor->Focused() || ADV->RealCol() != PercentCol || editingKeys.find(Key) != std::string_view::npos)
    return;
  if (IsPercentChar(editor->Text(), editor->SelStart(), editor->SelLength(), Key)) return;
  MessageBeep(0);
  Key = 0;
}

void TFFunction1::FormResize(TObject*) {
  if (!ADV) return;
  auto total = [this] {
    int sum = 0;
    for (int col = 0; col < 4; ++col) sum += ADV->ColWidths(col);
    return sum;
  };
  const int target = ADV->Width() - 30;
  while (total() > target && ADV->ColWidths(0) > MinArticleWidth) ADV->SetColWidths(0, ADV->ColWidths(0) - 1);
  while (total() < target) ADV->SetColWidths(0, ADV->ColWidths(0) + 1);
}

void TFFunction1::PageControl1Change(TObject*) {
  if (PageControl1->ActivePage() == TabSheet2) {
    LB->Clear();
    for (const AnsiString& name : Placeholders()) LB->Items()->Add(name);
    LB->SetItemIndex(0);
  } else {
    SaveTemplateAndList(0);
  }
}

bool TFFunction1::CommitOpenEdit() {
  if (!ADV->CommitOpenEdit()) return false;
  ADV->SetEditorMode(false);
  RecalcSumIfChanged();  // before the write, also when no editing-done followed the commit
  return true;
}

// A sum the field cannot read as it shows (or hold exactly) is refused like a percentage.
TWinControl* TFFunction1::RefusedInput() {
  if (!CommitOpenEdit()) return ADV;
  return SummeFloat->RefuseUnreadableText() ? SummeFloat : nullptr;
}

// The form stays: the editor back on a refused cell, or the focus in the sum field.
void TFFunction1::BackTo(TWinControl* refused) {
  if (refused->CanFocus()) refused->SetFocus();
  if (refused == ADV) ADV->SetEditorMode(true);
}

// The press moves the focus to the button, which ends the cell edit and leaves the sum field before the
// click: their checks run first.
void TFFunction1::fcaMouseDown(TObject*, TMouseButton Button, TShiftState, int, int) {
  if (Button == mbLeft && !ended_) pressRefused_ = RefusedInput();
}

// Every way to the write-back comes here (F3, Alt+Ü, the button); after a take-over or a close nothing follows.
void TFFunction1::fcaClick(TObject*) {
  TWinControl* refused = std::exchange(pressRefused_, nullptr);
  if (ended_) return;
  if (!refused) refused = RefusedInput();
  if (refused) return BackTo(refused);
  ended_ = true;
  SaveTemplateAndList(1);
  if (Host().Browse)
    ShowHtmlMessage(
        "Zum <b>Übernehmen</b> muss der Auftrag im Bearbeitungsmodus sein.<br>Ihre Eingaben sind aber nicht verloren."_a);
  else
    WriteBack();
  Close();
}

void TFFunction1::fca_abortClick(TObject*) { Close(); }

void TFFunction1::FlatSpeedButton1Click(TObject*) {
  if (AskHtmlQuestion("Liste der \"§ 35a\" - Artikel <b>löschen</B>?"_a)) SaveTemplateAndList(2);
}

void TFFunction1::FormCloseQuery(TObject* Sender, bool& CanClose) {
  ended_ = true;  // what comes while the query waits for its commands to leave writes nothing
  SaveTemplateAndList(0);
  TCalcBasisPipeClass::FormCloseQuery(Sender, CanClose);
}

void TFFunction1::FormDestroy(TObject* Sender) {
  TCalcBasisPipeClass::FormDestroy(Sender);
  store_.reset();
  dragDrop_.reset();
}

void TFFunction1::LBMouseDown(TObject*, TMouseButton Button, TShiftState Shift, int X, int Y) {
  dragDrop_->StartDragWithBlock(LB, Button, Shift, X, Y, TDragBlock{});
}

void TFFunction1::SourceGetDragImage(TObject* sender, IDragSourceHelper* helper, bool& handled) {
  dragDrop_->SourceGetDragImage(sender, helper, handled);
}
void TFFunction1::TargetGetDropEffect(TObject* sender, TShiftState shift, POINT point, DWORD& effect) {
  dragDrop_->TargetGetDropEffect(sender, shift, point, effect);
}
void TFFunction1::TargetDragOver(TObject* sender, TShiftState shift, POINT point, DWORD& effect) {
  dragDrop_->TargetDragOver(sender, shift, point, effect);
}
void TFFunction1::TargetDrop(TObject* sender, TShiftState shift, POINT point, DWORD& effect) {
  dragDrop_->TargetDrop(sender, shift, point, effect);
}
HRESULT TFFunction1::QueryInterface(const TGUID& iid, void** object) {
  *object = iid == IFormDragDrop::IID || iid == IUnknownIID ? static_cast<IFormDragDrop*>(this) : nullptr;
  return *object ? S_OK : E_NOINTERFACE;
}
AnsiString TFFunction1::GetDragText() { return dragDrop_->GetDragText(); }
TGetDragTextHandler TFFunction1::GetOnGetDragText() { return dragDrop_->GetOnGetDragText(); }
void TFFunction1::SetOnGetDragText(TGetDragTextHandler handler) { dragDrop_->SetOnGetDragText(std::move(handler)); }
TDropTextHandler TFFunction1::GetOnDropText() { return dragDrop_->GetOnDropText(); }
void TFFunction1::SetOnDropText(TDropTextHandler handler) { dragDrop_->SetOnDropText(std::move(handler)); }
TDropOtherHandler TFFunction1::GetOnDropOther() { return dragDrop_->GetOnDropOther(); }
void TFFunction1::SetOnDropOther(TDropOtherHandler handler) { dragDrop_->SetOnDropOther(std::move(handler)); }
void TFFunction1::SetOnDragOver(TDragOverHandler handler) { dragDrop_->SetOnDragOver(std::move(handler)); }
TDragOverHandler TFFunction1::GetOnDragOver() { return dragDrop_->GetOnDragOver(); }
void TFFunction1::SetOnDragLeave(TDragLeaveHandler handler) { dragDrop_->SetOnDragLeave(std::move(handler)); }
TDragLeaveHandler TFFunction1::GetOnDragLeave() { return dragDrop_->GetOnDragLeave(); }
bool TFFunction1::StartDrag(TControl* control, TMouseButton button, TShiftState shift, int x, int y, TObject* source,
                            const AnsiString& firstText, const AnsiString& secondText, TDragBlockFiller filler) {
  return dragDrop_->StartDrag(control, button, shift, x, y, source, firstText, secondText, std::move(filler));
}
bool TFFunction1::StartDragWithBlock(TControl* control, TMouseButton button, TShiftState shift, int x, int y,
                                     TDragBlock block) {
  return dragDrop_->StartDragWithBlock(control, button, shift, x, y, block);
}
void TFFunction1::TrackControl(TCustomEdit* control) { dragDrop_->TrackControl(control); }

AnsiString TFFunction1::GetDragPlaceholder(TControl*) {
  const int index = LB->ItemIndex();
  return index >= 0 && index < LB->Items()->Count() ? LB->Items()->Strings(index) : AnsiString();
}

void TFFunction1::Publish(TPublisher<TFFunction1>& p) {
  p.Object("PageControl1", &TFFunction1::PageControl1, &TFFunction1::PageControl1);
  p.Object("TabSheet1", &TFFunction1::TabSheet1, &TFFunction1::TabSheet1);
  p.Object("TabSheet2", &TFFunction1::TabSheet2, &TFFunction1::TabSheet2);
  p.Object("MarkupLabel1", &TFFunction1::MarkupLabel1, &TFFunction1::MarkupLabel1);
  p.Object("MarkupLabel2", &TFFunction1::MarkupLabel2, &TFFunction1::MarkupLabel2);
  p.Object("MarkupLabel4", &TFFunction1::MarkupLabel4, &TFFunction1::MarkupLabel4);
  p.Object("ADV", &TFFunction1::ADV, &TFFunction1::ADV);
  p.Object("Panel1", &TFFunction1::Panel1, &TFFunction1::Panel1);
  p.Object("Panel2", &TFFunction1::Panel2, &TFFunction1::Panel2);
  p.Object("Panel3", &TFFunction1::Panel3, &TFFunction1::Panel3);
  p.Object("Panel4", &TFFunction1::Panel4, &TFFunction1::Panel4);
  p.Object("Panel5", &TFFunction1::Panel5, &TFFunction1::Panel5);
  p.Object("SummeFloat", &TFFunction1::SummeFloat, &TFFunction1::SummeFloat);
  p.Object("BxRichToolBar1", &TFFunction1::BxRichToolBar1, &TFFunction1::BxRichToolBar1);
  p.Object("PH", &TFFunction1::PH, &TFFunction1::PH);
  p.Object("LB", &TFFunction1::LB, &TFFunction1::LB);
  p.Object("FlatSpeedButton1", &TFFunction1::FlatSpeedButton1, &TFFunction1::FlatSpeedButton1);
  p.Object("fca", &TFFunction1::fca, &TFFunction1::fca);
  p.Object("fca_abort", &TFFunction1::fca_abort, &TFFunction1::fca_abort);
  p.Method("FormKeyDown", &TFFunction1::FormKeyDown);
  p.Method("FormKeyPress", &TFFunction1::FormKeyPress);
  p.Method("FormResize", &TFFunction1::FormResize);
  p.Method("ADVCanEditCell", &TFFunction1::ADVCanEditCell);
  p.Method("ADVCheckBoxClick", &TFFunction1::ADVCheckBoxClick);
  p.Method("ADVEditingDone", &TFFunction1::ADVEditingDone);
  p.Method("ADVCellValidate", &TFFunction1::ADVCellValidate);
  p.Method("PageControl1Change", &TFFunction1::PageControl1Change);
  p.Method("fcaClick", &TFFunction1::fcaClick);
  p.Method("fcaMouseDown", &TFFunction1::fcaMouseDown);
  p.Method("fca_abortClick", &TFFunction1::fca_abortClick);
  p.Method("FlatSpeedButton1Click", &TFFunction1::FlatSpeedButton1Click);
  p.Method("LBMouseDown", &TFFunction1::LBMouseDown);
}

}  // namespace qz
