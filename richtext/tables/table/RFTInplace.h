// The editor a table lays over the cell being edited, and its document: an editor without border or scroll
// bars that belongs to the outer editor (read-only state, RTF settings, document parameters, undo it cannot
// serve), turns Tab and caret exits into moves between cells and passes clicks, hyperlinks and drags to the
// outer control as posted events.
#pragma once

#include "richtext/view/edit/RFEdit.h"

#include <functional>

namespace qz {

class TRFTableItemInfo;
class TRFTableCellData;
class TRFTableInplaceEdit;

// Messages of the cell editor: a move to a neighbouring cell (WParam: 0 left, 1 up, 2 right, 3 down, 4 start
// and 5 end of the document, 6 next and 7 previous cell), undo and redo posted by the cell-modify record,
// leaving into a cell selection (WParam: the arrow key) and the editor's delayed destruction.
constexpr UINT WM_RFCELLMOVE = 0x040A, WM_RFCELLUNDO = 0x040B, WM_RFCELLREDO = 0x040C, WM_RFCELLLEAVE = 0x040D,
               WM_RFDESTROYCELLEDITOR = 0xB021;

// Tab in the last cell of an editable table appends a row.
extern bool TableTabAddsRow;

class TRFTableInplaceRFData : public TRFEditRFData {
  QZ_CLASS(TRFTableInplaceRFData, TRFEditRFData)

 public:
  explicit TRFTableInplaceRFData(TCustomRichFlowEdit* editor) : TRFEditRFData(editor) {}

  // The area size was set since the table last asked; the table paints this document itself.
  bool Resized = false;
  bool PaintedByTable = false;

  TRFTableInplaceEdit* InplaceEditor() const;
  // The edited cell stands for this document in the outer document tree.
  TCustomRFData* GetStoredDocument() override;
  TCustomRFData* GetOuterParentDocument() override;
  TCustomRFData* GetOutermostDocument() override;
  void SetDocumentAreaSize(Integer width, Integer height, bool updateH) override;
  // Without a scrolled editor the outer document scrolls the rectangle into view.
  void ShowRectangle(Integer x, Integer y, Integer height, Integer width) override;
  // The edited cell asks for the targets of the hyperlinks, as it does for its own.
  void GetItemHintForHTML(int linkNo, TCustomRFData* rfData, int itemNo, int saveFormat, AnsiString& target,
                          AnsiString& extras) override;
  // The cell's picture, unless the cell is shown selected; else the editor's own background.
  TRFBackground* GetBackground() override;
  // What the cell shows under its content: its colour or picture; without a colour of its own the outer
  // document's background (while transparent), the table's picture or colour, then the cell's picture.
  void DrawBackground(TCanvas* canvas, const TRect& rect) override;
  // The edited cell answers the items' hints.
  void GetItemHint(TCustomRFData* rfData, int itemNo, const AnsiString& defaultHint, AnsiString& hint) override;
  // The edited cell's place in its table.
  void GetParentInfo(int& itemNo, TRFSubDocLocation*& location) override;
  // Where the cell lies in the outer document, less the paddings the editor's margins give.
  void GetOriginEx(Integer& x, Integer& y) override;
  // Hyperlink mode is the outer editor's: it numbers the links of the whole document, this one's among them.
  void EnableJumps(bool force) override;
  void DisableJumps() override;
  // Hyperlinks and double clicks reach the outer control as posted events.
  void DoJump(int id) override;
  void DoRFDblClick(const AnsiString& word, Integer styleNo) override;
  void ItemsFormatted(int firstItemNo, int lastItemNo, bool partial) override;
  // The hyperlinks of the edited cell, numbered here from FirstJumpNo on; their count.
  int BuildEditorJumps();
};

// The hidden editor in which a table works on its cells one after another (styles applied to cells, their undo):
// a child of the root editor whose document belongs to the root editor's document tree.
class TRFTableTemporalEditor : public TRichFlowEdit {
  QZ_CLASS(TRFTableTemporalEditor, TRichFlowEdit)

 public:
  explicit TRFTableTemporalEditor(TCustomRichFlowEdit* outerEditor);
  ~TRFTableTemporalEditor() override;

 protected:
  TRichFlowRFData* CreateData() const override;
};

class TRFTableTemporalEditorData : public TRFEditRFData {
  QZ_CLASS(TRFTableTemporalEditorData, TRFEditRFData)

 public:
  explicit TRFTableTemporalEditorData(TCustomRichFlowEdit* editor) : TRFEditRFData(editor) {}
  // The document of the editor's parent (none without one) and its outermost document.
  TCustomRFData* GetOuterParentDocument() override;
  TCustomRFData* GetOutermostDocument() override;
};

class TRFTableInplaceEdit : public TRichFlowEdit {
  QZ_CLASS(TRFTableInplaceEdit, TRichFlowEdit)

 public:
  explicit TRFTableInplaceEdit(TComponent* owner);
  ~TRFTableInplaceEdit() override;

  TCustomRFData* OuterDocument = nullptr;
  TRFTableItemInfo* Table = nullptr;
  int TableItemNo = -1;
  TRFTableCellData* Cell = nullptr;
  int Row = -1, Col = -1;
  bool TableClosing = false;
  bool MouseDownInEditor = false;
  TColor SavedColor = clNone;
  bool Transparent = false;
  // The message time and screen point of the click that opened the editor; time 0 afterwards.
  DWORD OpenTime = 0;
  DWORD OpenPos = 0;
  bool Scrolled = false;
  std::function<void(bool clearRedo)> ChangeCallback;
  std::function<void()> AfterFormatCallback;

  TRFTableInplaceRFData* InplaceData() const { return static_cast<TRFTableInplaceRFData*>(RFData()); }
  // The outer document's editor; none when the table is not in an editing document.
  TCustomRichFlowEdit* OuterEditor() const;
  // The control the outer document is shown in.
  TCustomRichFlow* OuterControl() const;
  void SetOuterDocument(TCustomRFData* document);
  void SetCell(int row, int col, TRFTableItemInfo* table, Integer hPadding, Integer vPadding);
  void SetTableClosing() { TableClosing = true; }
  // A point of this editor in the client coordinates of the outer control.
  POINT ToOuter(int x, int y) const;
  // Posts a deferred event to the outer control (WM_RFEVENT); the data goes with the message.
  void PostToOuterData(TRFMessageData* data);
  bool TestAndClearResized();
  // A press the table passes on (editor coordinates): the editor takes the mouse capture and the press.
  void PressAt(TMouseButton button, TShiftState shift, int x, int y);
  // OnCaretGetOut: without Shift a move to the neighbouring cell, with Shift a cell selection from this one;
  // Ctrl+Home and Ctrl+End to the root document's start or end, Home and End nowhere.
  void CaretGetOut(TCustomRichFlowEdit* sender, TRFGetOutDirection direction);
  // The look of a cell in a cell selection: the style's selection colour.
  void SetSelectedLook(bool on);

  void SetVPos(Integer pos, bool redraw) override;
  void SetHPos(Integer) override {}
  // Only a transparent editor shows what moves behind it.
  void RefreshInplaceChain(bool refreshSelf) override;
  TRFRTFReaderProperties* GetRTFReadProperties() override;
  TRFDocParameters* GetDocParameters() override;
  void SetReadOnly(bool value) override;
  bool ReadOnly() const override;
  bool BeforeChange(bool allowPartialSelection) override;
  void DoChange(bool clearRedo) override;
  void Undo() override;
  void Redo() override;

 protected:
  TRichFlowRFData* CreateData() const override;
  void WndProc(TMessage& m) override;
  void Dispatch(TMessage& m) override;
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void Click() override;

 private:
  void MoveToCell(int direction);
  void DrawGridLines();
};

}  // namespace qz
