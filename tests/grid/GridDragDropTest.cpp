// OLE drag and drop of the grid: the formats a drag offers and their bytes, the drop target's verdicts and
// effects, reads bounded by their block, and what the grid does with dropped text, RTF, files and columns.
#include "grid/GridDragDrop.h"
#include "tests/dragdrop/FakeDataObject.h"
#include "tests/grid/GridTestSupport.h"
#include "platform/os/ClipboardFormats.h"
#include "platform/rtl/Cp1252.h"
#include "platform/os/GlobalMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace qz::gridtest {
namespace {

// A data object with one global-memory block of given bytes.
class TBlockData : public TOleObject<IDataObject> {
 public:
  TBlockData(UINT format, std::string bytes) : format_(format), bytes_(std::move(bytes)) {}
  HRESULT GetData(const FORMATETC* f, STGMEDIUM* m) override {
    if (QueryGetData(f) != S_OK) return DV_E_FORMATETC;
    m->tymed = TYMED_HGLOBAL;
    m->hGlobal = GlobalAlloc(GMEM_MOVEABLE, bytes_.size());
    std::memcpy(GlobalLock(m->hGlobal), bytes_.data(), bytes_.size());
    GlobalUnlock(m->hGlobal);
    return S_OK;
  }
  HRESULT GetDataHere(const FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(const FORMATETC* f) override { return f->cfFormat == format_ ? S_OK : DV_E_FORMATETC; }
  HRESULT GetCanonicalFormatEtc(const FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(const FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC** e) override {
    *e = new TOneFormat(format_);
    return S_OK;
  }

 private:
  class TOneFormat : public TOleObject<IEnumFORMATETC> {
   public:
    explicit TOneFormat(UINT format) : format_(format) {}
    HRESULT Next(ULONG count, FORMATETC* f, ULONG* fetched) override {
      const ULONG n = done_ || !count ? 0 : 1;
      if (n) f->cfFormat = static_cast<CLIPFORMAT>(format_), f->tymed = TYMED_HGLOBAL;
      done_ = true;
      if (fetched) *fetched = n;
      return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG) override { return S_FALSE; }
    HRESULT Reset() override { done_ = false; return S_OK; }
    HRESULT Clone(IEnumFORMATETC**) override { return E_NOTIMPL; }
   private:
    UINT format_;
    bool done_ = false;
  };
  UINT format_;
  std::string bytes_;
};

std::string BlockOf(IDataObject* data, UINT format) {
  FORMATETC f;
  f.cfFormat = static_cast<CLIPFORMAT>(format);
  f.tymed = TYMED_HGLOBAL;
  STGMEDIUM m;
  if (data->GetData(&f, &m) != S_OK) return "<none>";
  std::string bytes(static_cast<const char*>(GlobalLock(m.hGlobal)), GlobalSize(m.hGlobal));
  GlobalUnlock(m.hGlobal);
  ReleaseStgMedium(&m);
  return bytes;
}

// The formats a drag enumerates, in order.
std::vector<UINT> Enumerated(IDataObject* data) {
  IEnumFORMATETC* formats = nullptr;
  EXPECT_EQ(data->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
  std::vector<UINT> listed;
  FORMATETC f;
  ULONG fetched = 0;
  while (formats->Next(1, &f, &fetched) == S_OK && fetched == 1) listed.push_back(f.cfFormat);
  formats->Release();
  return listed;
}

// Text drags list RTF only when it can be had: with RTF drops on and RTF there.
TEST(GridDragDropFormatsTest, ADragListsTextRtfWhenItCanBeHadAndTheColumn) {
  const UINT rtf = RtfClipboardFormat(), column = GridColumnClipboardFormat();
  struct Case {
    const char* name;
    bool rtfOn;
    const char* rtfText;
    int column;
    std::vector<UINT> listed;
  } cases[] = {
      {"RTF on, RTF there", true, "{\\rtf1 ab}", -1, {CF_TEXT, CF_UNICODETEXT, rtf}},
      {"RTF off", false, "{\\rtf1 ab}", -1, {CF_TEXT, CF_UNICODETEXT}},
      {"RTF on, none there", true, "", -1, {CF_TEXT, CF_UNICODETEXT}},
      {"a column", true, "", 7, {CF_TEXT, CF_UNICODETEXT, column}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RtfDropEnabled = c.rtfOn;
    auto* data = new TSourceDataObject(c.column == -1 ? "ab" : "", c.rtfText, c.column);
    EXPECT_EQ(Enumerated(data), c.listed);
    const FORMATETC f{static_cast<CLIPFORMAT>(rtf), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(data->QueryGetData(&f) == S_OK, std::count(c.listed.begin(), c.listed.end(), rtf) == 1);
    data->Release();
  }
  RtfDropEnabled = false;
}

TEST(GridDragDropFormatsTest, ADragGivesItsFormatsBytesAndEnumeratesInSteps) {
  RtfDropEnabled = true;
  auto* text = new TSourceDataObject("ab", "{\\rtf1 ab}", -1);
  IEnumFORMATETC* formats = nullptr;
  ASSERT_EQ(text->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
  FORMATETC f[4];
  ULONG fetched = 0;
  EXPECT_EQ(formats->Next(3, f, &fetched), S_OK);
  EXPECT_EQ(fetched, 3u);
  EXPECT_EQ(formats->Next(1, f, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  formats->Release();
  EXPECT_EQ(text->EnumFormatEtc(DATADIR_SET, &formats), E_NOTIMPL);
  EXPECT_EQ(BlockOf(text, CF_TEXT), std::string("ab\0", 3));
  EXPECT_EQ(BlockOf(text, CF_UNICODETEXT), std::string("a\0b\0\0\0", 6));
  EXPECT_EQ(BlockOf(text, RtfClipboardFormat()), std::string("{\\rtf1 ab}\0", 11));
  EXPECT_EQ(BlockOf(text, GridColumnClipboardFormat()), "<none>");
  RtfDropEnabled = false;
  EXPECT_EQ(BlockOf(text, RtfClipboardFormat()), "<none>");
  text->Release();

  auto* column = new TSourceDataObject("", "", 7);
  column->EnumFormatEtc(DATADIR_GET, &formats);
  EXPECT_EQ(formats->Skip(2), S_OK);
  EXPECT_EQ(formats->Next(2, f, &fetched), S_FALSE);
  EXPECT_EQ(f[0].cfFormat, GridColumnClipboardFormat());
  formats->Release();
  EXPECT_EQ(BlockOf(column, GridColumnClipboardFormat()), std::string("\7\0\0\0", 4));
  EXPECT_EQ(BlockOf(column, CF_TEXT), "<none>");
  column->Release();
}

// Reads stop at the block's end: a text without its zero, a column of two bytes, a file list cut short.
TEST(GridDragDropFormatsTest, ReadsAreBoundedByTheirBlock) {
  auto read = [](UINT format, const std::string& bytes, auto what) {
    auto* data = new TBlockData(format, bytes);
    TEnumFormats formats(data);
    data->Release();
    return what(formats);
  };
  EXPECT_EQ(read(CF_TEXT, "abc", [](TEnumFormats& f) { return f.Text(); }), "abc");
  EXPECT_EQ(read(CF_TEXT, std::string("ab\0cd", 5), [](TEnumFormats& f) { return f.Text(); }), "ab");
  EXPECT_EQ(read(GridColumnClipboardFormat(), "\2\0", [](TEnumFormats& f) { return f.Column(); }), -1);
  EXPECT_EQ(read(GridColumnClipboardFormat(), std::string("\2\0\0\0", 4), [](TEnumFormats& f) { return f.Column(); }), 2);
  DROPFILES header;
  std::string drop(reinterpret_cast<const char*>(&header), sizeof header);
  const auto files = [&](const std::string& names) {
    return read(CF_HDROP, drop + names, [&](TEnumFormats& f) { return f.FileNames(); });
  };
  EXPECT_EQ(files(std::string("a.csv\0b.xls\0\0", 13)), (std::vector<WideString>{u"a.csv", u"b.xls"}));
  EXPECT_EQ(files(std::string("a.csv\0b.x", 9)), std::vector<WideString>{u"a.csv"});  // the cut name is dropped
  EXPECT_EQ(files(""), std::vector<WideString>{});
}

class GridDragDropTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    grid_->SetColCount(6);
    grid_->SetRowCount(10);
    ShowFocused();
    grid_->OnCanEditCell = [](TObject*, int, int, bool& canEdit) { canEdit = true; };
    grid_->SetCol(1);  // pasting needs editing on, which the current cell decides
  }
  TPoint CellPoint(int col, int row) {
    const TRect r = grid_->CellRect(col, row);
    return grid_->ClientToScreen(Point(r.left + 3, r.top + 3));
  }
};

// Through the registered target: Ctrl copies, else the drop moves, within the effects the source allows (copy
// alone copies, move alone moves); RTF alone needs OleDropRTF; a column with text reaches only OnOleDropCol.
TEST_F(GridDragDropTest, TheRegisteredTargetDecidesEffectsAndWhatToDrop) {
  grid_->DragDropSettings()->OleColumnDragDrop = true;
  grid_->DragDropSettings()->SetOleDropTarget(true);
  ASSERT_TRUE(grid_->DropTargetRegistered());
  IDropTarget* target = RegisteredDropTarget(grid_->Handle());
  ASSERT_TRUE(target);
  std::vector<int> droppedCols;
  grid_->OnOleDropCol = [&](TObject*, int, int, int column) { droppedCols.push_back(column); };
  constexpr DWORD both = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  struct TCase {
    AnsiString text;
    int column, row;
    bool rtfOnly, dropRtf;
    DWORD keys, allowed, effect;
  } cases[] = {
      {"x", -1, 3, false, false, MK_CONTROL, both, DROPEFFECT_COPY},
      {"x", -1, 3, false, false, 0, both, DROPEFFECT_MOVE},
      {"c", -1, 5, false, false, 0, DROPEFFECT_COPY, DROPEFFECT_COPY},  // copying only
      {"m", -1, 6, false, false, MK_CONTROL, DROPEFFECT_MOVE, DROPEFFECT_MOVE},  // moving only
      {"l", -1, 7, false, false, 0, DROPEFFECT_LINK, DROPEFFECT_NONE},
      {"", -1, 4, true, false, 0, both, DROPEFFECT_NONE},  // only RTF, OleDropRTF off
      {"", -1, 4, true, true, MK_CONTROL, both, DROPEFFECT_COPY},
      {"", 3, 0, false, false, 0, both, DROPEFFECT_MOVE},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << c.rtfOnly << c.column << " allowed " << c.allowed);
    IDataObject* data = c.rtfOnly ? static_cast<IDataObject*>(new TBlockData(RtfClipboardFormat(), std::string("{\\rtf1 r}\0", 10)))
                                  : new TSourceDataObject(c.text, "", c.column);
    grid_->DragDropSettings()->SetOleDropRTF(c.dropRtf);
    const POINT at = CellPoint(2, c.row);
    DWORD effect = c.allowed;
    target->DragEnter(data, c.keys, at, &effect);
    EXPECT_EQ(effect, c.effect);
    effect = c.allowed;
    target->DragOver(c.keys, at, &effect);
    EXPECT_EQ(effect, c.effect);
    effect = c.allowed;
    target->Drop(data, c.keys, at, &effect);
    EXPECT_EQ(effect, c.effect);
    data->Release();
  }
  EXPECT_EQ(grid_->Cells(2, 3), "x");
  EXPECT_EQ(grid_->Cells(2, 4), "{\\rtf1 r}");
  EXPECT_EQ(grid_->Cells(2, 5), "c");
  EXPECT_EQ(grid_->Cells(2, 6), "m");
  EXPECT_EQ(grid_->Cells(2, 7), "");  // nothing dropped where nothing is answered
  EXPECT_EQ(droppedCols, std::vector<int>{3});
  grid_->DragDropSettings()->SetOleDropRTF(false);
  // Over the fixed row a text drop is refused.
  auto* data = new TSourceDataObject("y", "", -1);
  DWORD effect = DROPEFFECT_MOVE;
  target->DragEnter(data, 0, CellPoint(2, 3), &effect);
  effect = DROPEFFECT_MOVE;
  target->DragOver(0, CellPoint(2, 0), &effect);
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  target->DragLeave();
  data->Release();
  grid_->DragDropSettings()->SetOleDropTarget(false);
  EXPECT_FALSE(RegisteredDropTarget(grid_->Handle()));
}

TEST_F(GridDragDropTest, DroppedTextLandsAtTheCellAndIsSelected) {
  TGridRect dropped{};
  grid_->OnOleDropped = [&](TObject*, TGridRect r) { dropped = r; };
  const TRect r = grid_->CellRect(2, 5);
  grid_->OleDropText(Point(r.left + 3, r.top + 3), "a\tb\tc\r\nd\te\tf\r\n");
  EXPECT_EQ(grid_->Cells(2, 5), "a");
  EXPECT_EQ(grid_->Cells(4, 6), "f");
  EXPECT_EQ(dropped, (TGridRect{2, 5, 4, 7}));  // one row below the last dropped row
  EXPECT_EQ(grid_->Selection(), dropped);

  grid_->DragDropSettings()->OleInsertRows = true;
  grid_->SetCells(0, 3, "stays");
  const TRect r2 = grid_->CellRect(1, 2);
  grid_->OleDropText(Point(r2.left + 3, r2.top + 3), "p\r\nq\r\n");
  EXPECT_EQ(grid_->RowCount(), 12);
  EXPECT_EQ(grid_->Cells(1, 2), "p");
  EXPECT_EQ(grid_->Cells(0, 5), "stays");

  bool refuse = true;
  grid_->OnOleDrop = [&](TObject*, int, int, const AnsiString&, bool& allow) { allow = !refuse; };
  grid_->OleDropText(Point(r2.left + 3, r2.top + 3), "z");
  EXPECT_EQ(grid_->Cells(1, 2), "p");
}

TEST_F(GridDragDropTest, OneDroppedFileLoadsByItsName) {
  std::vector<AnsiString> asked;
  grid_->OnOleDropFile = [&](TObject*, int, int, const AnsiString& name, bool&) { asked.push_back(name); };
  const AnsiString csv = AnsiString(::testing::TempDir()) + "dropped.CsV";
  {
    TStringList lines;
    lines.Add("x;y");
    lines.SaveToFile(csv);
  }
  grid_->OleDropFiles(Point(5, 30), {AnsiToWide(csv), u"b.csv"});  // two files: nothing
  EXPECT_TRUE(asked.empty());
  grid_->OleDropFiles(Point(5, 30), {u"notes.txt"});
  EXPECT_EQ(asked, std::vector<AnsiString>{"notes.txt"});
  grid_->OleDropFiles(Point(5, 30), {AnsiToWide(csv)});
  EXPECT_EQ(asked.back(), csv);
  EXPECT_EQ(grid_->Cells(0, 0), "x");
  EXPECT_EQ(grid_->Cells(1, 0), "y");
}

// The file list of a drop of one file.
std::string OneFile(const AnsiString& name) {
  DROPFILES header;
  return std::string(reinterpret_cast<const char*>(&header), sizeof header) + name + '\0' + '\0';
}

// A drag of files the grid takes is copied, never moved (the grid only reads them): with Ctrl or without, with
// text beside them or not, while the source allows copying; a source that allows only moving is refused. Text
// keeps Ctrl for copying.
TEST_F(GridDragDropTest, AFileDragIsCopiedWhateverTheKeysOrRefused) {
  grid_->DragDropSettings()->SetOleDropTarget(true);
  IDropTarget* target = RegisteredDropTarget(grid_->Handle());
  ASSERT_TRUE(target);
  const AnsiString csv = AnsiString(::testing::TempDir()) + "copied.csv";
  {
    TStringList lines;
    lines.Add("x;y");
    lines.SaveToFile(csv);
  }
  constexpr DWORD both = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  struct TCase {
    const char* name;
    bool text, files;
    DWORD keys, allowed, effect;
  } cases[] = {
      {"files", false, true, 0, both, DROPEFFECT_COPY},
      {"files with Ctrl", false, true, MK_CONTROL, both, DROPEFFECT_COPY},
      {"files and text", true, true, 0, both, DROPEFFECT_COPY},
      {"files, copying only", false, true, 0, DROPEFFECT_COPY, DROPEFFECT_COPY},
      {"files, moving only", false, true, MK_CONTROL, DROPEFFECT_MOVE, DROPEFFECT_NONE},
      {"text", true, false, 0, both, DROPEFFECT_MOVE},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    grid_->SetColCount(6);
    grid_->SetRowCount(10);
    grid_->SetCells(0, 0, "");
    ddtest::FakeDataObject data;
    if (c.text) data.Offer(CF_TEXT, std::string("t\0", 2));
    if (c.files) data.Offer(CF_HDROP, OneFile(csv));
    const POINT at = CellPoint(2, 3);
    DWORD effect = c.allowed;
    target->DragEnter(&data, c.keys, at, &effect);
    EXPECT_EQ(effect, c.effect);
    effect = c.allowed;
    target->DragOver(c.keys, at, &effect);
    EXPECT_EQ(effect, c.effect);
    effect = c.allowed;
    target->Drop(&data, c.keys, at, &effect);
    EXPECT_EQ(effect, c.effect);
    EXPECT_EQ(grid_->Cells(0, 0), c.files && c.effect ? "x" : "");
  }
  grid_->DragDropSettings()->SetOleDropTarget(false);
}

// A workbook that cannot be read raises out of the drop with the drop marker gone and the cells kept.
TEST_F(GridDragDropTest, AFailedImportRaisesOutOfTheDropAndHidesTheMarker) {
  grid_->DragDropSettings()->SetOleDropTarget(true);
  IDropTarget* target = RegisteredDropTarget(grid_->Handle());
  ASSERT_TRUE(target);
  grid_->SetCells(2, 3, "bleibt");
  const auto markers = [&] {
    int shown = 0;
    for (int i = 0; i < grid_->ComponentCount(); ++i) {
      const auto* arrow = dynamic_cast<TGridArrowWindow*>(grid_->Components(i));
      shown += arrow && arrow->Visible();
    }
    return shown;
  };
  ddtest::FakeDataObject data;
  data.Offer(CF_HDROP, OneFile(QZ_GRID_DATA "/damaged.xls"));
  const POINT at = CellPoint(2, 3);
  DWORD effect = DROPEFFECT_COPY;
  target->DragEnter(&data, 0, at, &effect);
  effect = DROPEFFECT_COPY;
  target->DragOver(0, at, &effect);
  EXPECT_EQ(markers(), 1);
  effect = DROPEFFECT_COPY;
  EXPECT_THROW(target->Drop(&data, 0, at, &effect), Exception);
  EXPECT_EQ(markers(), 0);
  EXPECT_EQ(grid_->Cells(2, 3), "bleibt");
  grid_->DragDropSettings()->SetOleDropTarget(false);
}

// A drag of the selection within a grid that does not edit (in an editing grid a press edits): input queued
// before the drag loop runs it. A move clears the dragged cells except those the drop filled.
TEST_F(GridDragDropTest, ASelectionDraggedWithinTheGridMovesItsCells) {
  grid_->SetOptions(grid_->Options() - TGridOptions{goEditing});
  grid_->Navigation()->AllowClipboardAlways = true;  // the drop writes into cells the grid does not edit
  grid_->DragDropSettings()->OleDropSource = true;
  grid_->DragDropSettings()->SetOleDropTarget(true);
  std::vector<int> stops;
  grid_->OnOleDragStop = [&](TObject*, int effect) { stops.push_back(effect); };
  struct TCase {
    int toCol, toRow;
    std::vector<AnsiString> col1, col3;  // rows 1..3 of columns 1 and 3 afterwards
  } cases[] = {
      {3, 1, {"", "", ""}, {"a", "b", ""}},
      {1, 2, {"", "a", "b"}, {"", "", ""}},  // overlapping its source
  };
  int dx = 0;
  for (const TCase& c : cases) {
    dx += 12;  // no double click
    for (int col : {1, 3})
      for (int row = 1; row <= 3; ++row) grid_->SetCells(col, row, "");
    grid_->SetCells(1, 1, "a");
    grid_->SetCells(1, 2, "b");
    grid_->SetSelection(TGridRect{1, 1, 1, 2});
    const TRect from = grid_->CellRect(1, 1), to = grid_->CellRect(c.toCol, c.toRow);
    const POINT press{from.left + dx, from.top + 5}, drop{to.left + 10, to.top + 5};
    SimulateMouse(grid_->Handle(), press, MouseAction::Down);
    SimulateMouse(grid_->Handle(), POINT{press.x + 8, press.y + 1}, MouseAction::Move);
    SimulateMouse(grid_->Handle(), drop, MouseAction::Move);
    SimulateMouse(grid_->Handle(), drop, MouseAction::Up);
    Application->ProcessMessages();
    for (int row = 1; row <= 3; ++row) {
      EXPECT_EQ(grid_->Cells(1, row), c.col1[row - 1]) << c.toCol << "," << c.toRow << " row " << row;
      EXPECT_EQ(grid_->Cells(3, row), c.col3[row - 1]) << c.toCol << "," << c.toRow << " row " << row;
    }
  }
  EXPECT_EQ(stops, (std::vector<int>{DROPEFFECT_MOVE, DROPEFFECT_MOVE}));
}

// In a drag-source grid a click on the current cell still does what a click does there: it unticks a tick,
// chooses a radio item, opens a node, opens the editor. A press elsewhere in the selection starts a drag
// unless the grid edits, selects whole columns, or the press is near a sizing column border.
TEST_F(GridDragDropTest, ClicksOnTheCurrentCellOfADragSourceActAsInAnyGrid) {
  grid_->DragDropSettings()->OleDropSource = true;
  int x = 0;  // the clicks lie apart so that none is a double click
  const auto clickInside = [&](int col, int row, int dx, int dy) {
    const TRect r = grid_->CellRect(col, row);
    Click(r.left + dx + (x++ % 3), r.top + dy);
  };
  ClickCell(3, 1);
  ASSERT_TRUE(Ticked(1));
  clickInside(3, 1, 20, 8);
  EXPECT_FALSE(Ticked(1));

  TStringList items;
  items.Add("ja");
  items.Add("nein");
  grid_->AddRadio(2, 2, false, &items);
  grid_->SetRow(2);
  grid_->SetCol(2);
  clickInside(2, 2, 8, 4);
  EXPECT_EQ(grid_->Cells(2, 2), "ja");

  grid_->SetRow(3);
  grid_->SetCol(1);
  ASSERT_FALSE(grid_->InplaceEditor() && grid_->InplaceEditor()->Visible());
  clickInside(1, 3, 20, 8);  // DirectEdit
  ASSERT_TRUE(grid_->InplaceEditor());
  EXPECT_TRUE(grid_->InplaceEditor()->Visible());
  grid_->EndCellEdit();

  grid_->AddNode(5, 2);
  grid_->SetOptions(grid_->Options() + TGridOptions{goRowSelect});
  grid_->SetRow(5);
  clickInside(0, 5, 6, 8);
  EXPECT_TRUE(grid_->IsNodeContracted(5));
  grid_->SetOptions(grid_->Options() - TGridOptions{goRowSelect});

  int drags = 0;
  grid_->OnOleDrag = [&](TObject*, int, int, const AnsiString&, bool& allow) {
    ++drags;
    allow = false;
  };
  grid_->OnCanEditCell = [](TObject*, int, int, bool& canEdit) { canEdit = false; };
  struct TCase {
    bool editing, colSelect;
    int dx;  // from the cell's left border
    int drags;
  } cases[] = {{false, false, 20, 1}, {true, false, 20, 0}, {false, true, 20, 0}, {false, false, 2, 0}};
  for (const TCase& c : cases) {
    grid_->SetSelection(TGridRect{1, 6, 2, 7});
    grid_->SetOptions(c.editing ? grid_->Options() + TGridOptions{goEditing} : grid_->Options() - TGridOptions{goEditing});
    grid_->MouseActions()->ColSelect = c.colSelect;
    drags = 0;
    const TRect r = grid_->CellRect(2, 6);
    const TPoint press = Point(r.left + c.dx, r.top + 8);
    MouseAt(grid_->Handle(), press, MouseAction::Down);
    MouseAt(grid_->Handle(), Point(press.x + 8, press.y + 6), MouseAction::Move, MouseButton::Left);
    MouseAt(grid_->Handle(), Point(press.x + 8, press.y + 6), MouseAction::Up);
    EXPECT_EQ(drags, c.drags) << c.editing << c.colSelect << c.dx;
  }
}

// A click inside the selection that does not become a drag makes the pressed cell (or its row) the selection
// at the release, and reports that.
TEST_F(GridDragDropTest, AClickThatDoesNotDragReportsTheShrunkSelection) {
  grid_->DragDropSettings()->OleDropSource = true;
  grid_->SetOptions(grid_->Options() - TGridOptions{goEditing});
  std::vector<TGridRect> reported;
  grid_->OnSelectionChanged = [&](TObject*, int l, int t, int r, int b) { reported.push_back(TGridRect{l, t, r, b}); };
  struct TCase {
    bool rowSelect;
    TGridRect selection, after;
  } cases[] = {{false, {1, 1, 2, 3}, {2, 2, 2, 2}}, {true, {0, 1, 5, 3}, {0, 2, 5, 2}}};
  int dx = 0;  // no double click
  for (const TCase& c : cases) {
    grid_->SetOptions(c.rowSelect ? grid_->Options() + TGridOptions{goRowSelect} : grid_->Options() - TGridOptions{goRowSelect});
    grid_->SetSelection(c.selection);
    reported.clear();
    ClickCell(2, 2, dx += 12);
    EXPECT_EQ(grid_->Selection(), c.after) << c.rowSelect;
    EXPECT_EQ(reported, std::vector<TGridRect>{c.after}) << c.rowSelect;
  }
}

// With header dragging a press near a column border of the header sizes that column; away from the border
// the press drags the column.
TEST_F(GridDragDropTest, AHeaderBorderOfAColumnDraggingGridSizesTheColumn) {
  grid_->DragDropSettings()->OleDropSource = true;
  grid_->DragDropSettings()->OleColumnDragDrop = true;
  std::vector<int> dragged;
  grid_->OnOleDrag = [&](TObject*, int, int col, const AnsiString&, bool& allow) {
    dragged.push_back(col);
    allow = false;
  };
  const int width = grid_->ColWidths(1);
  const auto pressAndMove = [&](TPoint press, int dx) {
    MouseAt(grid_->Handle(), press, MouseAction::Down);
    MouseAt(grid_->Handle(), Point(press.x + dx, press.y), MouseAction::Move, MouseButton::Left);
    MouseAt(grid_->Handle(), Point(press.x + dx, press.y), MouseAction::Up);
    Application->ProcessMessages();
  };
  const TRect r = grid_->CellRect(1, 0);
  pressAndMove(Point(r.right - 2, r.top + 8), 30);
  EXPECT_EQ(grid_->ColWidths(1), width + 30);
  EXPECT_TRUE(dragged.empty());
  const TRect header = grid_->CellRect(2, 0);
  pressAndMove(Point((header.left + header.right) / 2, header.top + 8), 8);
  EXPECT_EQ(dragged, std::vector<int>{2});
  EXPECT_EQ(grid_->ColWidths(1), width + 30);
}

// A drag that OnOleDrag refuses selects a range from the pressed cell instead.
TEST_F(GridDragDropTest, ARefusedDragSelectsARange) {
  grid_->DragDropSettings()->OleDropSource = true;
  grid_->SetOptions(grid_->Options() - TGridOptions{goEditing});
  grid_->OnOleDrag = [](TObject*, int, int, const AnsiString&, bool& allow) { allow = false; };
  grid_->SetSelection(TGridRect{1, 1, 1, 2});
  const TRect from = grid_->CellRect(1, 1), to = grid_->CellRect(2, 3);
  const POINT press{from.left + 10, from.top + 5}, end{to.left + 10, to.top + 5};
  SimulateMouse(grid_->Handle(), press, MouseAction::Down);
  SimulateMouse(grid_->Handle(), POINT{press.x + 8, press.y + 1}, MouseAction::Move, MouseButton::Left);
  Application->ProcessMessages();
  EXPECT_EQ(grid_->GridState(), gsSelecting);
  SimulateMouse(grid_->Handle(), end, MouseAction::Move, MouseButton::Left);
  SimulateMouse(grid_->Handle(), end, MouseAction::Up);
  Application->ProcessMessages();
  EXPECT_EQ(grid_->Selection(), (TGridRect{1, 1, 2, 3}));
}

// A moved row selection with OleRemoveRows takes the disjunct rows away, not the range. The grid edits no
// cell (a press in an editing grid edits); the drop writes with AllowClipboardAlways.
TEST_F(GridDragDropTest, AMoveRemovesTheDisjunctRows) {
  grid_->OnCanEditCell = [](TObject*, int, int, bool& canEdit) { canEdit = false; };
  grid_->Navigation()->AllowClipboardAlways = true;
  grid_->DragDropSettings()->OleDropSource = true;
  grid_->DragDropSettings()->OleRemoveRows = true;
  grid_->DragDropSettings()->SetOleDropTarget(true);
  grid_->SetOptions(grid_->Options() - TGridOptions{goEditing} + TGridOptions{goRowSelect});
  grid_->MouseActions()->SetDisjunctRowSelect(true);
  grid_->SetRowCount(7);
  grid_->SetSelection(TGridRect{0, 1, 3, 1});
  grid_->SetRowSelect(1, true);
  grid_->SetRowSelect(3, true);
  const TRect from = grid_->CellRect(1, 1), to = grid_->CellRect(0, 5);
  const POINT press{from.left + 10, from.top + 5}, drop{to.left + 10, to.top + 5};
  SimulateMouse(grid_->Handle(), press, MouseAction::Down);
  SimulateMouse(grid_->Handle(), POINT{press.x + 8, press.y + 1}, MouseAction::Move);
  SimulateMouse(grid_->Handle(), drop, MouseAction::Move);
  SimulateMouse(grid_->Handle(), drop, MouseAction::Up);
  Application->ProcessMessages();
  EXPECT_EQ(grid_->RowCount(), 5);
  EXPECT_EQ(grid_->Cells(0, 1), "Silikon");
  EXPECT_EQ(grid_->Cells(0, 2), "Anfahrt");
  EXPECT_EQ(grid_->Cells(0, 3), "Fliesen");  // the dropped rows
  EXPECT_EQ(grid_->Cells(0, 4), "Fugenmasse");
}

TEST(GridDragTextTest, TextDimensions) {
  struct TCase {
    const char* text;
    int fields, lines;
  } cases[] = {{"a", 1, 1}, {"a\tb\tc\r\nd\r\n", 3, 2}, {"a\r\nb\tc\td", 3, 1}, {"", 1, 1}};
  for (const TCase& c : cases) {
    int fields = 0, lines = 0;
    TExtStringGrid::TextDimensions(c.text, fields, lines);
    EXPECT_EQ(fields, c.fields) << c.text;
    EXPECT_EQ(lines, c.lines) << c.text;
  }
}

TEST_F(GridDragDropTest, TheDragTextJoinsTheSelectionAndReadsRtfCells) {
  grid_->SetCells(1, 1, "a");
  grid_->SetCells(2, 1, "{\\rtf1 bold}");
  grid_->SetCells(1, 2, "c");
  grid_->SetSelection(TGridRect{1, 1, 2, 2});
  EXPECT_EQ(grid_->GetDragText(), "a\tbold\r\nc\t");
  grid_->MouseActions()->SetDisjunctRowSelect(true);
  grid_->SetRowSelect(2, true);
  EXPECT_EQ(grid_->GetDragText(), "c\t");
}

}  // namespace
}  // namespace qz::gridtest
