// The string grid under the advanced grid: per-cell properties kept in the cell's object slot, merged
// blocks of cells, its own cell drawing with its own grid lines, a display-text hook and an undo recorder.
#pragma once

#include "platform/classes/Collections.h"
#include "platform/controls/Grids.h"

#include <algorithm>
#include <typeinfo>

namespace qz {

class TBaseGrid;

enum TEditorType {
  edNormal, edSpinEdit, edComboEdit, edComboList, edEditBtn, edCheckBox, edDateEdit, edDateEditUpDown,
  edTimeEdit, edButton, edDataCheckBox, edNumeric, edPositiveNumeric, edFloat, edCapital, edMixedCase,
  edPassword, edUnitEditBtn, edLowerCase, edUpperCase, edFloatSpinEdit, edTimeSpinEdit, edDateSpinEdit,
  edNumericEditBtn, edFloatEditBtn, edCustom, edRichEdit
};
QZ_ENUM_INFO(TEditorType, "edNormal", "edSpinEdit", "edComboEdit", "edComboList", "edEditBtn", "edCheckBox",
             "edDateEdit", "edDateEditUpDown", "edTimeEdit", "edButton", "edDataCheckBox", "edNumeric",
             "edPositiveNumeric", "edFloat", "edCapital", "edMixedCase", "edPassword", "edUnitEditBtn",
             "edLowerCase", "edUpperCase", "edFloatSpinEdit", "edTimeSpinEdit", "edDateSpinEdit",
             "edNumericEditBtn", "edFloatEditBtn", "edCustom", "edRichEdit")

enum TVAlignment { vtaTop, vtaCenter, vtaBottom };
QZ_ENUM_INFO(TVAlignment, "vtaTop", "vtaCenter", "vtaBottom")

// The properties of one cell, made on first use.
class TCellProperties : public TPersistent {
  QZ_CLASS(TCellProperties, TPersistent)

 public:
  TCellProperties(TBaseGrid* grid, int col, int row);
  ~TCellProperties() override;
  void Assign(TPersistent* source) override;

  bool IsBaseCell = true;
  int CellSpanX = -1;
  int CellSpanY = -1;
  int OwnerCol = 0;
  int OwnerRow = 0;
  TAlignment Alignment = taLeftJustify;
  TColor BorderColor = 0;
  int BorderWidth = 0;
  TColor BrushColor() const { return brushColor_; }
  void SetBrushColor(TColor v);
  TColor BrushColorTo() const { return brushColorTo_; }
  void SetBrushColorTo(TColor v);
  TBrushStyle BrushStyle = bsSolid;
  TObject* CellObject = nullptr;
  TColor FontColor = clNone;
  AnsiString FontName;
  int FontSize = 0;
  TFontStyles FontStyle;
  TEditorType Editor = edNormal;
  bool ReadOnly = false;
  TVAlignment VAlignment() const { return vAlignment_; }
  void SetVAlignment(TVAlignment v);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool v);
  int NodeLevel = 0;
  TControl* Control = nullptr;

  // The cell's graphic (check box, picture ...); owned unless shared between cells.
  TObject* Graphic() const { return graphic_; }
  void SetGraphic(TObject* graphic, bool owned);
  // Lets go of the graphic without freeing it.
  TObject* ReleaseGraphic();
  Byte FooterFunction = 0;
  int PaintStamp = -1;

  static void Publish(TPublisher<TCellProperties>& p);

 private:
  void Repaint();

  TBaseGrid* grid_;
  TColor brushColor_ = clNone;
  TColor brushColorTo_ = clNone;
  TVAlignment vAlignment_ = vtaTop;
  bool wordWrap_ = false;
  TObject* graphic_ = nullptr;
  bool ownsGraphic_ = false;
};

class TUndoRedoItem : public TCollectionItem {
  QZ_CLASS(TUndoRedoItem, TCollectionItem)

 public:
  using TCollectionItem::TCollectionItem;
  AnsiString Value;
  AnsiString OrigValue;
  int Col = 0;
  int Row = 0;
  static void Publish(TPublisher<TUndoRedoItem>& p);
};

// Records committed edits; nothing replays them.
class TExtGridUndoRedo : public TComponent {
  QZ_CLASS(TExtGridUndoRedo, TComponent)

 public:
  explicit TExtGridUndoRedo(TComponent* owner);
  int MaxLevel = 0;  // 0 or less: unlimited
  TCollection* Items() const { return items_.get(); }
  int Level() const { return level_; }
  TBaseGrid* Grid() const { return grid_; }
  void SetGrid(TBaseGrid* grid) { grid_ = grid; }
  virtual void RecordEdit(int col, int row, const AnsiString& origValue, const AnsiString& newValue);
  static void Publish(TPublisher<TExtGridUndoRedo>& p);

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TOwned<TCollection> items_;
  TBaseGrid* grid_ = nullptr;
  int level_ = 0;
};

using TGetDisplTextEvent = TMethodEvent<void(TObject* Sender, int ACol, int ARow, AnsiString& Value)>;

class TBaseGrid : public TStringGrid {
  QZ_CLASS(TBaseGrid, TStringGrid)

 public:
  explicit TBaseGrid(TComponent* owner);
  ~TBaseGrid() override;

  bool DefaultDrawing() const { return defaultDrawing_; }
  void SetDefaultDrawing(bool v);
  int GridLineWidth() const { return gridLineWidth_; }
  void SetGridLineWidth(int v);
  TColor GridLineColor() const { return gridLineColor_; }
  void SetGridLineColor(TColor v);
  TExtGridUndoRedo* UndoRedo() const { return undoRedo_; }
  void SetUndoRedo(TExtGridUndoRedo* v);
  TGetDisplTextEvent OnGetDisplText;

  // Cells: a cell of a merged block reads and writes its base cell; data rows pass the display-text hook.
  AnsiString GetCells(int col, int row);
  AnsiString Cells(int col, int row) { return GetCells(col, row); }
  virtual void SetCells(int col, int row, const AnsiString& text);
  AnsiString RawCells(int col, int row) const { return TStringGrid::Cells(col, row); }
  void SetRawCells(int col, int row, const AnsiString& text) { TStringGrid::SetCells(col, row, text); }
  // A raw write that leaves an editor showing the cell as it is.
  void SetRawCellsUnderEditor(int col, int row, const AnsiString& text) { WriteEditedCell(col, row, text); }

  bool HasCellProperties(int col, int row) const;
  TCellProperties* CellProperties(int col, int row);
  TCellProperties* GetCellPropertiesRaw(int col, int row) const {
    TObject* object = Objects(col, row);  // the slot holds cell properties only
    return object && typeid(*object) == typeid(TCellProperties) ? static_cast<TCellProperties*>(object) : nullptr;
  }
  void SetCellPropertiesRaw(int col, int row, TCellProperties* props) { SetObjects(col, row, props); }
  void ReplaceCellProperties(int col, int row, TCellProperties* props);
  TObject* GetGraphicObject(int col, int row) const;
  void SetGraphicObject(int col, int row, TObject* graphic, bool owned = true);
  void FreeCellProperties(int fromCol, int fromRow, int toCol, int toRow);
  // Visits (col, row) for each cell of the range inside the grid that was ever written to: no other cell holds
  // a text or properties, so a grid sized far beyond its texts costs no more than one that just holds them.
  template <class TVisit>
  void VisitWrittenCells(int left, int top, int right, int bottom, TVisit visit) {
    const int lastRow = std::min({bottom, RowCount() - 1, WrittenRowCount() - 1});
    for (int row = std::max(top, 0); row <= lastRow; ++row) {
      const int lastCol = std::min({right, ColCount() - 1, WrittenColCount(row) - 1});
      for (int col = std::max(left, 0); col <= lastCol; ++col) visit(col, row);
    }
  }
  void ClearColumnCells(int col);
  void ClearRowCells(int row);
  void ClearCell(int col, int row);

  TPoint BaseCell(int col, int row) const;
  bool IsBaseCell(int col, int row) const;
  bool IsMergedCell(int col, int row) const;
  bool IsXMergedCell(int col, int row) const;
  bool IsYMergedCell(int col, int row) const;
  TPoint CellSpan(int col, int row) const;
  TPoint CellSize(int col, int row);
  bool RowsInSameMerge(int row1, int row2) const;
  void RepaintCell(int col, int row);
  int FixedColsWidth() const;
  int FixedRowsHeight() const;
  // Rectangles of the grid's layout (column 0 at the left); MirrorRect gives their client place.
  TRect FullCellRect(int col, int row);
  TRect MergedCellRect(int col, int row);

  virtual void MergeCells(int col, int row, int spanX, int spanY);
  virtual void SplitCells(int col, int row);

  int PaintCounter() const { return paintCounter_; }
  bool FooterRowFlag() const { return footerRow_; }
  void SetFooterRowFlag(bool v) { footerRow_ = v; }
  int DisplTextRowLimit() const { return displTextRowLimit_; }
  void SetDisplTextRowLimit(int v) { displTextRowLimit_ = v; }

  static void Publish(TPublisher<TBaseGrid>& p);

 protected:
  virtual bool IsFixedCellAt(int col, int row) { return false; }
  virtual int NodeIndent(int row) { return 0; }
  virtual bool HasNodes() { return false; }
  virtual void DrawCellContent(TCanvas* canvas, int col, int row, TRect rect, TGridDrawState state);
  virtual void LastRowWritten() {}
  virtual void GetCellDrawAttributes(int col, int row, TGridDrawState& state, TBrush* brush, TColor& colorTo,
                                     TFont* font) {}
  virtual void GetDisplText(int col, int row, AnsiString& value);

  void Notification(TComponent* component, TOperation operation) override;
  void Paint() override;
  void DrawCell(int col, int row, TRect rect, TGridDrawState state) override;
  bool SelectCell(int col, int row) override;
  void KeyDown(Word& key, TShiftState shift) override;
  bool DoMouseWheelDown(TShiftState shift, TPoint mousePos) override;
  bool DoMouseWheelUp(TShiftState shift, TPoint mousePos) override;
  void TopLeftChanged() override;
  void CellObjectDropped(TObject* object) override;

  // Set while a cell is drawn onto another canvas (the footer strip): it keeps the given rectangle and is
  // neither clipped to the scrolling area nor drawn as part of a merged block.
  bool drawingElsewhere_ = false;

 private:
  void RepaintBlock(int col, int row);
  void SnapToBaseCell();
  void DrawGridLines(TCanvas* canvas, int col, int row, TRect& rect, bool fixed);

  bool defaultDrawing_ = false;
  int gridLineWidth_ = 1;
  TColor gridLineColor_ = clSilver;
  TExtGridUndoRedo* undoRedo_ = nullptr;
  int paintCounter_ = 0;
  bool footerRow_ = false;
  int displTextRowLimit_ = 0;
};

}  // namespace qz
