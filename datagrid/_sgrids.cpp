// Extent arrays, cell rectangles, sparse lists and the row data objects of the grid family.
#include "datagrid/_sgrids.h"

#include "platform/classes/Consts.h"
#include "platform/classes/Filers.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Format.h"

#include <algorithm>
#include <cstdlib>

namespace qz {

// ---- extent arrays -----------------------------------------------------------------------------------

void RaiseGridError(const AnsiString& message) { throw EInvalidGridOperation(message); }

void ResizeExtents(TExtents& extents, int index, int amount, int def) {
  if (amount == 0) return;
  const int oldSize = static_cast<int>(extents.size());
  if (index < 0 || index > oldSize) RaiseGridError("Gitterindex außerhalb des zulässigen Bereichs"_a);
  // The sum is formed in 64 bits, since size plus a large amount could overflow int and slip past
  // both limit checks.
  const Int64 newSize = Int64{oldSize} + amount;
  if (newSize < 0) RaiseGridError("Zu viele Zeilen oder Spalten gelöscht"_a);
  if (newSize >= MaxExtentCount) RaiseGridError("Gitter zu groß für Operation"_a);
  if (amount > 0) {
    extents.insert(extents.begin() + index, static_cast<std::size_t>(amount), def);
  } else {
    // Removing at the end (index = count) takes the last entries.
    const auto first = extents.begin() + std::min<Int64>(index, newSize);
    // amount is negative here, so first - amount lies behind first. With 5 entries, index 4 and
    // amount -2, newSize is 3, first moves back to entry 3, and entries 3 and 4 go.
    extents.erase(first, first - amount);
  }
  if (extents.empty()) extents.shrink_to_fit();
}

void SetExtentCount(TExtents& extents, int newCount, int def) {
  const int oldCount = static_cast<int>(extents.size());
  ResizeExtents(extents, oldCount, newCount - oldCount, def);
}

// to is the item's final index, counted after the removal: moving 0 to 2 in 10, 20, 30, 40 gives
// 20, 30, 10, 40. Unless the array is empty, both indexes must lie within it.
void MoveExtent(TExtents& extents, int from, int to) {
  if (extents.empty() || from == to) return;
  const int value = extents[from];
  extents.erase(extents.begin() + from);
  extents.insert(extents.begin() + to, value);
}

bool ExtentsEqual(const TExtents& e1, const TExtents& e2) { return e1 == e2; }

// ---- cell rectangles ---------------------------------------------------------------------------------

bool PixelRectContains(int x, int y, const TRect& r) {
  return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}

// Builds four bands around the overlap i, within the bounding rectangle u: left, top, right and
// bottom. For (0,0,10,10) and (5,5,15,15) they are (0,0,5,10), (5,0,10,5), (10,5,15,15) and
// (5,10,10,15), together 150 units: 100 + 100 less twice the overlap of 25. Equal rectangles give
// four bands without area.
std::array<TRect, 4> XorRects(const TRect& r1, const TRect& r2) {
  std::array<TRect, 4> result{};
  TRect i{std::max(r1.left, r2.left), std::max(r1.top, r2.top), std::min(r1.right, r2.right),
          std::min(r1.bottom, r2.bottom)};
  if (i.left >= i.right || i.top >= i.bottom) {
    result[0] = r1;
    result[1] = r2;
    return result;
  }
  const TRect u{std::min(r1.left, r2.left), std::min(r1.top, r2.top), std::max(r1.right, r2.right),
                std::max(r1.bottom, r2.bottom)};
  // Edges must count, as the points tested lie on them: in the example above, (0,10) on the bottom
  // edge of r1 has to extend the left band.
  auto inside = [&](TPoint p) { return PixelRectContains(p.x, p.y, r1) || PixelRectContains(p.x, p.y, r2); };
  // The side's rectangle from three points along it; false when neither of the first two lies inside.
  auto build = [&](TRect& r, TPoint p1, TPoint p2, TPoint p3) {
    if (inside(p1)) r = {p1.x, p1.y, inside(p3) ? p3.x : p2.x, inside(p3) ? p3.y : p2.y};
    else if (inside(p2)) r = {p2.x, p2.y, p3.x, p3.y};
    else return false;
    return true;
  };
  if (build(result[0], {u.left, u.top}, {u.left, i.top}, {u.left, i.bottom})) result[0].right = i.left;
  if (build(result[1], {i.left, u.top}, {i.right, u.top}, {u.right, u.top})) result[1].bottom = i.top;
  if (build(result[2], {u.right, i.top}, {u.right, i.bottom}, {u.right, u.bottom})) result[2].left = i.right;
  if (build(result[3], {u.left, u.bottom}, {i.left, u.bottom}, {i.right, u.bottom})) result[3].top = i.bottom;
  return result;
}

// ---- sparse pointer array ----------------------------------------------------------------------------

TSparsePointerArray::TSparsePointerArray(TSPAQuantum quantum)
    : slotMask_(quantum == SPASmall ? 15 : 255), slotShift_(quantum == SPASmall ? 4 : 8) {}

TSparsePointerArray::~TSparsePointerArray() {
  for (std::uint32_t i = 0; i < dirCount_; ++i) std::free(directory_[i]);
  std::free(directory_);
}

// The high bits of the index pick the section, the low bits the slot: with 16 slots, index 37 is
// section 2, slot 5. A section that was never made reads as null and is not created. The last
// result, null included, is cached; a lastIndex_ of -1 marks the cache as empty, so indexes must
// not be negative.
void* TSparsePointerArray::Lookup(int index) {
  if (index == lastIndex_) return lastItem_;
  const std::uint32_t section = static_cast<std::uint32_t>(index) >> slotShift_;
  void* item = nullptr;
  if (section < dirCount_ && directory_[section]) item = static_cast<void**>(directory_[section])[index & slotMask_];
  lastIndex_ = index;
  lastItem_ = item;
  return item;
}

void** TSparsePointerArray::SlotAddress(int index) {
  const std::uint32_t section = static_cast<std::uint32_t>(index) >> slotShift_;
  if (section >= dirCount_) {
    auto** grown = static_cast<void**>(std::realloc(directory_, (section + 1) * sizeof(void*)));
    if (!grown) throw EOutOfMemory("Zu wenig Arbeitsspeicher"_a);
    std::fill(grown + dirCount_, grown + section + 1, nullptr);
    directory_ = grown;
    dirCount_ = section + 1;
  }
  if (!directory_[section]) {
    directory_[section] = std::calloc(static_cast<std::size_t>(slotMask_) + 1, sizeof(void*));
    if (!directory_[section]) throw EOutOfMemory("Zu wenig Arbeitsspeicher"_a);
  }
  topIndex_ = std::max(topIndex_, index);
  // The caller is about to write through the returned address, so a cached item for this index
  // would go stale.
  lastIndex_ = -1;
  return &static_cast<void**>(directory_[section])[index & slotMask_];
}

void TSparsePointerArray::Store(int index, void* item) {
  // Clearing an index that holds nothing skips SlotAddress, which could otherwise allocate a
  // section just to store null.
  if (item || Lookup(index)) *SlotAddress(index) = item;
  // SlotAddress only raises the top index, so after a clear the highest item left is found by a
  // walk over all sections.
  if (!item) RecalcTop();
}

int TSparsePointerArray::VisitItems(const TVisitor& visit) const {
  for (std::uint32_t s = 0; s < dirCount_; ++s) {
    auto* slots = static_cast<void**>(directory_[s]);
    if (!slots) continue;
    for (int i = 0; i <= slotMask_; ++i) {
      if (!slots[i]) continue;
      if (int r = visit(static_cast<int>((s << slotShift_) + static_cast<std::uint32_t>(i)), slots[i])) return r;
    }
  }
  return 0;
}

void TSparsePointerArray::RecalcTop() {
  int top = -1;
  VisitItems([&](int index, void*) {
    top = index;
    return 0;
  });
  topIndex_ = top;
}

// ---- sparse list -------------------------------------------------------------------------------------

T_SparseList::T_SparseList(TSPAQuantum quantum) : items_(new TSparsePointerArray(quantum)), quantum_(quantum) {}

void T_SparseList::Error(int index) { throw EListError(Format(SListIndexError, {index})); }

void* T_SparseList::Get(int index) {
  if (index < 0) Error(index);
  return items_->Lookup(index);
}

// The count follows the highest stored item, so it can fall: with items at 0 and 3, putting null
// at 3 lowers it from 4 to 1.
void T_SparseList::Put(int index, void* item) {
  if (index < 0) Error(index);
  items_->Store(index, item);
  count_ = items_->TopIndex() + 1;
}

void T_SparseList::Insert(int index, void* item) {
  if (index < 0) Error(index);
  for (int i = count_ - 1; i >= index; --i) items_->Store(i + 1, items_->Lookup(i));
  items_->Store(index, item);
  // Inserting past the end leaves a gap: index 7 in a list of 3 gives a count of 8. A null
  // inserted at the end is counted as well, until the next Put recomputes the count.
  count_ = std::max(count_, index) + 1;
}

// An index outside the list is ignored, where Get and Put raise for a negative one. The item
// itself is not freed; its owner has to do that first.
void T_SparseList::Delete(int index) {
  if (index < 0 || index >= count_) return;
  for (int i = index; i < count_ - 1; ++i) items_->Store(i, items_->Lookup(i + 1));
  items_->Store(count_ - 1, nullptr);
  --count_;
}

void T_SparseList::Exchange(int i, int j) {
  void* item = Get(i);
  Put(i, Get(j));
  Put(j, item);
}

void T_SparseList::Move(int from, int to) {
  if (from == to) return;
  void* item = Get(from);
  Delete(from);
  Insert(to, item);
}

void T_SparseList::Clear() {
  items_.reset(new TSparsePointerArray(quantum_));
  count_ = 0;
}

// ---- string sparse list ------------------------------------------------------------------------------

T_StringSparseList::T_StringSparseList(TSPAQuantum quantum) : list_(new T_SparseList(quantum)) {}

T_StringSparseList::~T_StringSparseList() {
  // Clear ends in Changed; with the handler gone, nobody is called back with a list that is being
  // destroyed.
  OnChange = nullptr;
  Clear();
}

AnsiString T_StringSparseList::Get(int index) const {
  TStrItem* item = Item(index);
  return item ? item->Text : AnsiString();
}

TObject* T_StringSparseList::GetObject(int index) const {
  TStrItem* item = Item(index);
  return item ? item->Object : nullptr;
}

// An existing item that keeps a text or an object is changed in place. An empty text for an item
// without an object removes it, and old frees it on return. With no item yet, one is made only for
// a text that is not empty. Changed runs in all three cases.
void T_StringSparseList::Put(int index, const AnsiString& s) {
  if (TStrItem* item = Item(index); item && (!s.empty() || item->Object)) {
    item->Text = s;  // in place: no new item for every write
    return Changed();
  }
  std::unique_ptr<TStrItem> old(Item(index));
  TObject* object = old ? old->Object : nullptr;
  std::unique_ptr<TStrItem> item(s.empty() && !object ? nullptr : new TStrItem{s, object});
  list_->Put(index, item.get());
  // Ownership passes to the list only once Put has returned; if Put raises, the new item is freed
  // here.
  item.release();
  Changed();
}

void T_StringSparseList::PutObject(int index, TObject* object) {
  if (TStrItem* item = Item(index)) item->Object = object;
  else if (object) {
    auto created = std::make_unique<TStrItem>(TStrItem{{}, object});
    list_->Put(index, created.get());
    created.release();
  }
  Changed();
}

void T_StringSparseList::Insert(int index, const AnsiString& s) {
  auto item = std::make_unique<TStrItem>(TStrItem{s, nullptr});
  list_->Insert(index, item.get());
  item.release();
  Changed();
}

void T_StringSparseList::Delete(int index) {
  if (index < 0 || index >= list_->Count()) return;
  delete Item(index);
  list_->Delete(index);
  Changed();
}

void T_StringSparseList::Exchange(int index1, int index2) {
  list_->Exchange(index1, index2);
  Changed();
}

void T_StringSparseList::Move(int curIndex, int newIndex) {
  list_->Move(curIndex, newIndex);
  Changed();
}

void T_StringSparseList::Clear() {
  list_->VisitItems([](int, void* item) {
    delete static_cast<TStrItem*>(item);
    return 0;
  });
  list_->Clear();
  Changed();
}

int T_StringSparseList::VisitItems(
    const std::function<int(int index, const AnsiString& text, TObject* object)>& visit) const {
  return list_->VisitItems([&](int index, void* p) {
    auto* item = static_cast<TStrItem*>(p);
    return visit(index, item->Text, item->Object);
  });
}

void T_StringSparseList::Changed() {
  if (OnChange) OnChange(this);
}

void T_StringSparseList::DefineProperties(TFiler* filer) {
  filer->DefineProperty(
      "List", [this](TReader* r) { ReadList(r); }, [this](TWriter* w) { WriteList(w); }, true);
}

// Adds to what the list already holds. WriteList sends ascending indexes, so in an empty list each
// insert lands at or past the end and nothing shifts: indexes 2 and 5 give counts of 3 and 6.
void T_StringSparseList::ReadList(TReader* reader) {
  const int count = reader->ReadInteger();
  for (int i = 0; i < count; ++i) {
    // Read in a statement of its own: the index precedes the text in the stream, and the order in
    // which call arguments are evaluated is not fixed.
    const int index = reader->ReadInteger();
    InsertObject(index, reader->ReadString(), nullptr);
  }
}

void T_StringSparseList::WriteList(TWriter* writer) {
  int count = 0;
  // Count() would include the gaps, so the stored items are counted in a pass of their own: with
  // items at 2 and 5 this gives 2, not 6.
  list_->VisitItems([&](int, void*) { return ++count, 0; });
  writer->WriteInteger(count);
  VisitItems([&](int index, const AnsiString& text, TObject*) {
    writer->WriteInteger(index);
    writer->WriteString(text);
    return 0;
  });
}

// ---- row data ----------------------------------------------------------------------------------------

TLongTextObject2::TLongTextObject2(T_StringGrid* grid, const TRowDataClass& rowDataClass)
    : grid_(grid), rowData_(rowDataClass ? rowDataClass(grid) : new TCustomL2Data(grid)) {}

TLongTextObject2::~TLongTextObject2() = default;

void TLongTextObject2::CopyFrom(TLongTextObject2* source) {
  text_ = source->text_;
  rowData_->AssignFrom(source->rowData_.get());
}

// ---- row-data hover ----------------------------------------------------------------------------------

namespace {

// One rectangle in screen coordinates, shared by all grids: RowDataHotRow writes it and
// ShowRowDataHoverHint passes it on, so it belongs to the last row tested, hot or not.
TRect& HotRect() {
  static TRect rect{};
  return rect;
}

}  // namespace

int RowDataHotRow(T_CustomGrid* grid, int x, int y) {
  auto* strings = dynamic_cast<T_StringGrid*>(grid);
  if (!strings || !strings->RowDataHandler) return -1;
  const int row = grid->CellAtPoint(x, y).Y;
  if (row < 0) return -1;
  TRect area = grid->SecondLineTextRect(row, true);
  area.right = area.left + strings->RowDataHandler->Indent();
  auto* longText = dynamic_cast<TLongTextObject2*>(strings->GetObjects(0, row));
  const bool inside = x >= area.left && x <= area.right && y >= area.top && y <= area.bottom;
  const TPoint topLeft = grid->ClientToScreen(TPoint{area.left, area.top});
  const TPoint bottomRight = grid->ClientToScreen(TPoint{area.right, area.bottom});
  HotRect() = TRect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
  return longText && longText->RowData()->HasData() && inside ? row : -1;
}

bool StartRowDataHover(T_CustomGrid* grid, TWinControl* control, int x, DWORD hoverTime, int y) {
  if (!grid || grid->HoverBusy) return false;
  // Recorded also when no hover follows, so a move off the area resets the row and
  // ShowRowDataHoverHint then does nothing.
  grid->HoverRow = RowDataHotRow(grid, x, y);
  if (grid->HoverRow <= 0) return false;
  TRACKMOUSEEVENT track;
  track.dwFlags = TME_HOVER;
  track.hwndTrack = control->Handle();
  track.dwHoverTime = hoverTime;
  TrackMouseEvent(&track);
  return true;
}

void ShowRowDataHoverHint(T_CustomGrid* grid) {
  auto* strings = dynamic_cast<T_StringGrid*>(grid);
  if (grid->HoverBusy || grid->HoverRow <= 0 || !strings || !strings->HoverHintClass) return;
  // While this is set, StartRowDataHover refuses, so HoverRow and the shared rectangle are not
  // changed through it while the hint is at work.
  grid->HoverBusy = true;
  try {
    // The hint is destroyed at the end of this block, before the flag is cleared, so its
    // destructor still runs under HoverBusy.
    TOwned<TObject> hint(strings->HoverHintClass(strings, HotRect(), strings->GetLongTextObject(grid->HoverRow)));
  } catch (...) {
    // Without this reset an error in the hint would leave the grid busy and block every later
    // hover.
    grid->HoverBusy = false;
    throw;
  }
  grid->HoverBusy = false;
}

}  // namespace qz
