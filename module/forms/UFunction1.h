// The § 35a statement form: lists the order's articles, lets the user tick the lines that count as
// labour cost and give a percentage per line, shows their sum, lets the user edit the statement template,
// and hands the filled template back to the host as the order's footer text.
#pragma once

#include "dragdrop/IDragDrop.h"
#include "module/forms/UCalcBasisPipeClass.h"
#include "module/forms/core/UPlaceholders.h"
#include "module/forms/core/UStatementCalc.h"

#include <memory>
#include <vector>

namespace qz {

class TBaseStore;
class TExtStringGrid;
class TFlatButton;
class TFlatSpeedButton;
class TBxRichToolBar;
class TI_CFloatEdit;
class TListBox;
class TMarkupLabel;
class TPageControl;
class TPanel;
class TRichEdit;
class TTabSheet;

// The template editor as the placeholder filling sees it.
class TRichTemplateEditor : public TTemplateEditor {
 public:
  explicit TRichTemplateEditor(TRichEdit* edit) : edit_(edit) {}
  int FindText(const AnsiString& text, int from) override;
  void Select(int start, int length) override;
  int ReplaceSelection(const AnsiString& text) override;
  int ReplaceSelectionRtf(TStream& rtf) override;

 private:
  // A blank before the text, NUL behind it.
  char CharAt(int position);
  TRichEdit* edit_;
};

class TFFunction1 : public TCalcBasisPipeClass, public IFormDragDrop {
  QZ_CLASS(TFFunction1, TCalcBasisPipeClass)

 public:
  explicit TFFunction1(TComponent* owner);
  ~TFFunction1() override;

  TPageControl* PageControl1 = nullptr;
  TTabSheet* TabSheet1 = nullptr;
  TTabSheet* TabSheet2 = nullptr;
  TMarkupLabel* MarkupLabel1 = nullptr;
  TMarkupLabel* MarkupLabel2 = nullptr;
  TMarkupLabel* MarkupLabel4 = nullptr;
  TExtStringGrid* ADV = nullptr;
  TPanel* Panel1 = nullptr;
  TPanel* Panel2 = nullptr;
  TPanel* Panel3 = nullptr;
  TPanel* Panel4 = nullptr;
  TPanel* Panel5 = nullptr;
  TI_CFloatEdit* SummeFloat = nullptr;
  TBxRichToolBar* BxRichToolBar1 = nullptr;
  TRichEdit* PH = nullptr;
  TListBox* LB = nullptr;
  TFlatSpeedButton* FlatSpeedButton1 = nullptr;
  TFlatButton* fca = nullptr;
  TFlatButton* fca_abort = nullptr;

  void FormCreate(TObject* Sender) override;
  void FormShow(TObject* Sender) override;
  void FormCloseQuery(TObject* Sender, bool& CanClose) override;
  void FormDestroy(TObject* Sender) override;
  void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void FormKeyPress(TObject* Sender, char& Key);
  void FormResize(TObject* Sender);
  void ADVCanEditCell(TObject* Sender, int ARow, int ACol, bool& CanEdit);
  void ADVCheckBoxClick(TObject* Sender, int ACol, int ARow, bool State);
  void ADVEditingDone(TObject* Sender);
  void ADVCellValidate(TObject* Sender, int ACol, int ARow, AnsiString& Value, bool& Valid);
  void PageControl1Change(TObject* Sender);
  void fcaClick(TObject* Sender);
  void fcaMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void fca_abortClick(TObject* Sender);
  void FlatSpeedButton1Click(TObject* Sender);
  void LBMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

  AnsiString GetPlacementName() override { return "_TAVOCDLL"; }
  void SendSettings() override {}
  void ApplyHostData(Integer number) override;
  bool WriteBack() override;

  void RecalcSum();
  void LoadTemplateAndList();
  // 0: the template; 1: the template and the remembered list; 2: the template, the list deleted. The
  // template is saved only when it was loaded from its file or edited in this run.
  void SaveTemplateAndList(int mode);
  AnsiString GetDragPlaceholder(TControl* control);
  void DropPlaceholder(TControl* target, const AnsiString& text);

  TBaseStore* Store() const { return store_.get(); }
  TIDragDrop* DragDrop() const { return dragDrop_.get(); }
  using TCalcBasisPipeClass::DragDrop;

  // IFormDragDrop: every call goes to the binding; the form's lifetime follows its owner, not references.
  HRESULT QueryInterface(const TGUID& iid, void** object) override;
  ULONG AddRef() override { return static_cast<ULONG>(-1); }
  ULONG Release() override { return static_cast<ULONG>(-1); }
  void SourceGetDragImage(TObject* sender, IDragSourceHelper* helper, bool& handled) override;
  void TargetGetDropEffect(TObject* sender, TShiftState shift, POINT point, DWORD& effect) override;
  void TargetDragOver(TObject* sender, TShiftState shift, POINT point, DWORD& effect) override;
  void TargetDrop(TObject* sender, TShiftState shift, POINT point, DWORD& effect) override;
  AnsiString GetDragText() override;
  TGetDragTextHandler GetOnGetDragText() override;
  void SetOnGetDragText(TGetDragTextHandler handler) override;
  TDropTextHandler GetOnDropText() override;
  void SetOnDropText(TDropTextHandler handler) override;
  TDropOtherHandler GetOnDropOther() override;
  void SetOnDropOther(TDropOtherHandler handler) override;
  void SetOnDragOver(TDragOverHandler handler) override;
  TDragOverHandler GetOnDragOver() override;
  void SetOnDragLeave(TDragLeaveHandler handler) override;
  TDragLeaveHandler GetOnDragLeave() override;
  bool StartDrag(TControl* control, TMouseButton button, TShiftState shift, int x, int y, TObject* source,
                 const AnsiString& firstText, const AnsiString& secondText, TDragBlockFiller filler) override;
  bool StartDragWithBlock(TControl* control, TMouseButton button, TShiftState shift, int x, int y,
                          TDragBlock block) override;
  void TrackControl(TCustomEdit* control) override;
  // The folder of the template and list files (the program's folder).
  static AnsiString FilesFolder();

  static void Publish(TPublisher<TFFunction1>& p);

 private:
  void InitTemplate();
  void SaveTemplate();
  void SaveScreenshot();
  TStatementTotals Totals() const;
  bool IsTicked(int row) const;
  // Price, percent and tick of every grid row, as the sum counts them.
  TStatementRow CountedRow(int row) const;
  std::vector<TStatementRow> CountedRows() const;
  void RecalcSumIfChanged();
  void RecalcSumForRow(int row);
  // Commits an open cell edit through the grid's check and ends it; false when the check refused it.
  bool CommitOpenEdit();
  // What "&Übernehmen" takes: the open cell edit, then the sum as the field shows it; the grid or the field
  // when it refused (the old value back), else none. BackTo then puts the focus where it was refused.
  TWinControl* RefusedInput();
  void BackTo(TWinControl* refused);

  TOwned<TBaseStore> store_;
  TOwned<TIDragDrop> dragDrop_;
  bool templateKept_ = false;  // the template came from its file or was saved in this run
  TWinControl* pressRefused_ = nullptr;  // the grid or the sum field, refused by the press on "&Übernehmen"
  // The first end decides: set by a take-over and by every close (Esc, "&Abbrechen", the window's close, the
  // session's end), until the form is shown again. Nothing writes after it.
  bool ended_ = false;
  TStatementSum counted_;  // the rows the shown sum was computed from, and that sum
};

// Registers the module forms' classes and the controls their descriptions use.
void RegisterModuleForms();
// Once the window system is up: the graphics library, themed borders, the form classes, the edit controls,
// the message box and the HTML menu captions, the program chooser. ModuleGuiShutdown ends them after the
// message loop.
void ModuleGuiStartup();
void ModuleGuiShutdown();

}  // namespace qz
