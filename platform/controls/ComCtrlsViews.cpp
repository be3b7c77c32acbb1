// The tree view and the list view with their nodes, items and columns.
#include "platform/controls/ComCtrls.h"

#include "platform/classes/Consts.h"
#include "platform/rtl/Format.h"

#include <algorithm>

namespace qz {

namespace {

// Side of the square check box in pixels. It also gives list rows their minimum height (13 + 2 =
// 15) and shifts text beside a box by 13 + 6 = 19.
constexpr int kCheckSize = 13;

// Draws one vertically centred line that ends in an ellipsis when r is too narrow; an ampersand
// shows as a character. Callers pass just the horizontal alignment in format.
void DrawTextIn(TCanvas* c, TRect r, const AnsiString& text, UINT format) {
  // The brush is still clear after the call, which is why FillSelection sets bsSolid again before
  // it fills.
  c->Brush()->SetStyle(bsClear);
  DrawText(c->Handle(), text.c_str(), -1, &r, format | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// Fills r and picks the font colour for the text drawn next. An unselected row keeps the colour
// the font has, so callers assign the control's font first; otherwise the highlight colour of the
// row before would carry over.
void FillSelection(TCanvas* c, const TRect& r, bool selected, TColor background) {
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(selected ? clHighlight : background);
  c->FillRect(r);
  c->Font()->SetColor(selected ? TColor(clHighlightText) : c->Font()->Color());
}

// Marked noreturn so that the Item methods can index straight after their range check.
[[noreturn]] void IndexError(int index) { throw EListError(Format(SListIndexError, {index})); }

void Erase(std::vector<TTreeNode*>& nodes, TTreeNode* node) { nodes.erase(std::remove(nodes.begin(), nodes.end(), node), nodes.end()); }

}  // namespace

// ---- in-place text editor ---------------------------------------------------------------------------------------

TViewTextEdit::TViewTextEdit(TWinControl* view, const TRect& bounds, const AnsiString& text, TCommit commit)
    : TEdit(nullptr), view_(view), commit_(std::move(commit)) {
  // The parent has to be set before SetFocus, which looks for the form through the parent chain.
  // Selecting the whole text lets the first typed character replace it.
  SetParent(view);
  SetBounds(bounds.left, bounds.top, RectWidth(bounds), RectHeight(bounds));
  SetText(text);
  SetFocus();
  SelectAll();
}

// Return commits the text and Escape drops it. The key is then set to 0, which stops the window's
// default handling of it.
void TViewTextEdit::KeyDown(Word& key, TShiftState shift) {
  if (key == VK_RETURN || key == VK_ESCAPE) {
    Finish(key == VK_RETURN);
    key = 0;
    return;
  }
  TEdit::KeyDown(key, shift);
}

// Losing the focus commits like Return does. If Finish has already run, for example when it moved
// the focus itself, the second call returns at once.
void TViewTextEdit::DoExit() {
  TEdit::DoExit();
  Finish(true);
}

// The commit runs once; the focus goes back to the view when the box had it.
void TViewTextEdit::Finish(bool commit) {
  // An empty commit_ marks an edit that is already over.
  if (!commit_) return;
  // The callback is taken out before the focus moves, because SetFocus can lead to DoExit and from
  // there back into Finish.
  const TCommit done = std::move(commit_);
  commit_ = nullptr;
  if (Focused() && view_->CanFocus()) view_->SetFocus();
  SetVisible(false);
  if (commit) done(Text());
}

namespace {

// Opens the editor over r unless the view is hidden or has no parent.
bool OpenEditor(TWinControl* view, TOwned<TViewTextEdit>& editor, const TRect& r, const AnsiString& text,
                TViewTextEdit::TCommit commit) {
  if (!view->Parent() || !view->Showing()) return false;
  // A box still open is cancelled before reset frees it.
  if (editor) editor->Cancel();
  editor.reset(new TViewTextEdit(view, r, text, std::move(commit)));
  return true;
}

}  // namespace

// ---- tree nodes -------------------------------------------------------------------------------------------------

TTreeNode::TTreeNode(TTreeNodes* owner, TTreeNode* parent, const AnsiString& text)
    : owner_(owner), parent_(parent), text_(text) {}

// Each child unlinks itself from children_ in its own destructor, which is what ends the loop. The
// node then leaves its parent's list, or the roots, and reports itself to the owner.
TTreeNode::~TTreeNode() {
  while (!children_.empty()) delete children_.back();
  if (parent_) Erase(parent_->children_, this);
  else Erase(owner_->roots_, this);
  // Comes after the unlinking, so the view may compare the pointer but won't find the node in the
  // tree.
  owner_->Removed(this);
}

// The index counts direct children; one outside 0 to Count() - 1 raises EListError.
TTreeNode* TTreeNode::Item(int index) const {
  if (index < 0 || index >= Count()) IndexError(index);
  return children_[static_cast<std::size_t>(index)];
}

// Position among the siblings, found by a linear search; root nodes are searched in the owner's
// roots_.
int TTreeNode::Index() const {
  const auto& siblings = parent_ ? parent_->children_ : owner_->roots_;
  return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

void TTreeNode::Changed() { owner_->Changed(); }

void TTreeNode::SetText(const AnsiString& v) {
  text_ = v;
  Changed();
}

void TTreeNode::SetImageIndex(int v) {
  imageIndex_ = v;
  Changed();
}

void TTreeNode::SetSelectedIndex(int v) {
  selectedIndex_ = v;
  Changed();
}

void TTreeNode::SetStateIndex(int v) {
  stateIndex_ = v;
  Changed();
}

void TTreeNode::SetExpanded(bool v) {
  expanded_ = v;
  Changed();
}

// The node frees itself together with its subtree, so the pointer is dead after the call.
void TTreeNode::Delete() { delete this; }

bool TTreeNode::EditText() { return owner_->owner_ && owner_->owner_->EditNode(this); }

TTreeNodes::~TTreeNodes() {
  // The extra count keeps the EndUpdate in Clear from reaching 0, so a collection being freed asks
  // for no repaint. The view still hears of each removed node.
  ++updateCount_;
  Clear();
}

// The new node goes to the end of the sibling's level, not next to the sibling. A null sibling
// adds a root.
TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const AnsiString& text) {
  return AddChild(sibling ? sibling->parent_ : nullptr, text);
}

// A null parent adds a root. The node belongs to the list it is pushed into and is freed by
// Delete, by Clear or along with its parent.
TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const AnsiString& text) {
  auto* node = new TTreeNode(this, parent, text);
  (parent ? parent->children_ : roots_).push_back(node);
  Changed();
  return node;
}

void TTreeNodes::Delete(TTreeNode* node) { node->Delete(); }

// Each deleted root removes itself from roots_, so the loop shrinks the list from the back. The
// update bracket folds the repaint requests into one.
void TTreeNodes::Clear() {
  BeginUpdate();
  while (!roots_.empty()) delete roots_.back();
  EndUpdate();
}

// Update brackets nest: the repaint comes when the outermost one brings the count back to 0.
void TTreeNodes::EndUpdate() {
  if (--updateCount_ == 0) Changed();
}

namespace {

// Lists a node before its descendants, in display order. With A holding B and C, followed by D,
// the result is A, B, C, D; with visibleOnly and A collapsed it is A, D. In the visible list a
// node's position is its row number.
void Flatten(const std::vector<TTreeNode*>& nodes, std::vector<TTreeNode*>& out, bool visibleOnly) {
  for (TTreeNode* node : nodes) {
    out.push_back(node);
    if (!visibleOnly || node->Expanded()) {
      std::vector<TTreeNode*> children;
      for (int i = 0; i < node->Count(); ++i) children.push_back(node->Item(i));
      Flatten(children, out, visibleOnly);
    }
  }
}

}  // namespace

// Counts the nodes of all levels, those under collapsed parents too, by walking the tree on each
// call.
int TTreeNodes::Count() const {
  std::vector<TTreeNode*> all;
  Flatten(roots_, all, false);
  return static_cast<int>(all.size());
}

// The index follows the display order of the fully expanded tree, so expanding or collapsing
// doesn't change it.
TTreeNode* TTreeNodes::Item(int index) const {
  std::vector<TTreeNode*> all;
  Flatten(roots_, all, false);
  if (index < 0 || index >= static_cast<int>(all.size())) IndexError(index);
  return all[static_cast<std::size_t>(index)];
}

void TTreeNodes::Changed() {
  if (updateCount_ == 0 && owner_) owner_->Invalidate();
}

void TTreeNodes::Removed(TTreeNode* node) {
  // The view is told even during an update bracket, since it has to drop its pointers to the node
  // before the memory goes.
  if (owner_) owner_->NodeRemoved(node);
  Changed();
}

// ---- tree view --------------------------------------------------------------------------------------------------

TTreeView::TTreeView(TComponent* owner) : TCustomControl(owner), items_(new TTreeNodes(this)) {
  // csOpaque makes Invalidate skip the background erase; Paint fills the whole client area itself.
  controlStyle_ = {csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque};
  SetColor(clWindow);
  SetParentColor(false);
  SetBounds(0, 0, 121, 97);
  SetTabStop(true);
}

// The editor is cancelled and the nodes are cleared here, while the members that NodeRemoved reads
// still exist.
TTreeView::~TTreeView() {
  if (editor_) editor_->Cancel();
  selected_ = nullptr;
  items_->Clear();
}

// Forgets a node that is being freed. Losing the selection this way doesn't raise OnChange.
void TTreeView::NodeRemoved(TTreeNode* node) {
  if (selected_ == node) selected_ = nullptr;
  // The editor's commit callback holds the node's raw pointer, so the edit must end with the node.
  if (editing_ == node && editor_) editor_->Cancel();
}

// Selects the node, scrolls it into view if needed and lays the editor over its text. Returns
// false when no editor could be opened.
bool TTreeView::EditNode(TTreeNode* node) {
  SetSelected(node);
  auto nodes = VisibleNodes();
  const int row = static_cast<int>(std::find(nodes.begin(), nodes.end(), node) - nodes.begin());
  const int h = RowHeight();
  // The row must fit completely. With a frame of 2, rows of 16, top row 2 and the node in row 5,
  // its bottom is 2 + 4 * 16 = 66, which may not exceed the client height.
  if (row < topRow_ || Frame() + (row - topRow_ + 1) * h > ClientHeight()) SetTopItem(node);
  // Computed after the possible scroll, because SetTopItem changes topRow_.
  const int x = NodeLeft(node), y = Frame() + (row - topRow_) * h;
  // One pixel taller than the row on both sides and at least 40 wide, even for a node that starts
  // near the right edge.
  const TRect r = Rect(x, y - 1, std::max(x + 40, ClientWidth() - Frame()), y + h + 1);
  if (!OpenEditor(this, editor_, r, node->Text(), [node](const AnsiString& text) { node->SetText(text); })) return false;
  editing_ = node;
  return true;
}

// Selecting the current node again does nothing. A null node clears the selection and raises
// OnChange as well.
void TTreeView::SetSelected(TTreeNode* node) {
  if (node == selected_) return;
  selected_ = node;
  // Opens the ancestors so that the node gets a row. The field is written directly, which leaves a
  // single repaint for the whole chain.
  for (TTreeNode* p = node ? node->Parent() : nullptr; p; p = p->Parent()) p->expanded_ = true;
  Invalidate();
  if (OnChange) OnChange(this, node);
}

std::vector<TTreeNode*> TTreeView::VisibleNodes() const {
  std::vector<TTreeNode*> nodes;
  Flatten(items_->roots_, nodes, true);
  return nodes;
}

// Null when topRow_ lies past the last visible row, as it can after nodes were collapsed or
// removed.
TTreeNode* TTreeView::TopItem() {
  auto nodes = VisibleNodes();
  return topRow_ < static_cast<int>(nodes.size()) ? nodes[static_cast<std::size_t>(topRow_)] : nullptr;
}

// A node hidden under a collapsed parent has no row, so the request is ignored.
void TTreeView::SetTopItem(TTreeNode* node) {
  auto nodes = VisibleNodes();
  auto it = std::find(nodes.begin(), nodes.end(), node);
  if (it == nodes.end()) return;
  topRow_ = static_cast<int>(it - nodes.begin());
  Invalidate();
}

void TTreeView::SetIndent(int v) {
  indent_ = v;
  Invalidate();
}

void TTreeView::SetShowButtons(bool v) {
  showButtons_ = v;
  Invalidate();
}

void TTreeView::SetShowRoot(bool v) {
  showRoot_ = v;
  Invalidate();
}

void TTreeView::SetBorderStyle(TBorderStyle v) {
  borderStyle_ = v;
  Invalidate();
}

// Items are numbered independently of their expansion, so expanding nodes inside the loop doesn't
// shift the index.
void TTreeView::FullExpand() {
  for (int i = 0; i < items_->Count(); ++i) items_->Item(i)->expanded_ = true;
  Invalidate();
}

void TTreeView::FullCollapse() {
  for (int i = 0; i < items_->Count(); ++i) items_->Item(i)->expanded_ = false;
  // Just the roots keep their rows, so the old scroll position may lie past the end.
  topRow_ = 0;
  Invalidate();
}

// Measures letters that reach above and below the line, plus 2 pixels. The call also resets the
// canvas font to the control's font.
int TTreeView::RowHeight() {
  Canvas()->Font()->Assign(Font());
  return Canvas()->TextHeight("Ag") + 2;
}

// Left edge of the node's text; the indent_ pixels before it hold the button. With a frame of 2,
// an indent of 19 and ShowRoot on, a level 1 node starts at 2 + 2 + 2 * 19 = 42.
int TTreeView::NodeLeft(const TTreeNode* node) const {
  return Frame() + 2 + (node->Level() + (showRoot_ ? 1 : 0)) * indent_;
}

// The row alone decides: x is ignored, so a point right of the text still finds the node.
TTreeNode* TTreeView::GetNodeAt(int x, int y) {
  const int row = topRow_ + (y - Frame()) / RowHeight();
  auto nodes = VisibleNodes();
  // The check of y is needed because integer division rounds towards zero: with a frame of 2, y =
  // 0 would give -2 / 16 = 0 and hit the top row.
  if (y < Frame() || row >= static_cast<int>(nodes.size())) return nullptr;
  return nodes[static_cast<std::size_t>(row)];
}

void TTreeView::Paint() {
  TCanvas* c = Canvas();
  TRect all = ClientRect();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
  c->FillRect(all);
  const int h = RowHeight();
  auto nodes = VisibleNodes();
  for (int row = topRow_; row < static_cast<int>(nodes.size()); ++row) {
    TTreeNode* node = nodes[static_cast<std::size_t>(row)];
    const int y = Frame() + (row - topRow_) * h;
    if (y > all.bottom) break;
    const int x = NodeLeft(node);
    // Without ShowRoot the roots have no indent column on their left, so they get no button.
    if (showButtons_ && node->Count() > 0 && (showRoot_ || node->Level() > 0)) {
      // A 9 by 9 box in the middle of the indent column. For x = 42 and an indent of 19 it starts
      // at 42 - 9 - 4 = 29.
      TRect box = Bounds(x - indent_ / 2 - 4, y + h / 2 - 4, 9, 9);
      c->Brush()->SetColor(Color());
      c->Pen()->SetColor(clGrayText);
      c->Rectangle(box);
      c->Pen()->SetColor(clWindowText);
      c->MoveTo(box.left + 2, box.top + 4), c->LineTo(box.right - 2, box.top + 4);
      // The upright stroke turns the minus of an open node into the plus of a collapsed one.
      if (!node->Expanded()) c->MoveTo(box.left + 4, box.top + 2), c->LineTo(box.left + 4, box.bottom - 2);
    }
    c->Font()->Assign(Font());
    TRect text = Rect(x, y, x + c->TextWidth(node->Text()) + 4, y + h);
    FillSelection(c, text, node == selected_, Color());
    DrawTextIn(c, Rect(text.left + 2, text.top, text.right, text.bottom), node->Text(), DT_LEFT);
    if (node == selected_ && Focused()) c->DrawFocusRect(text);
  }
  // Drawn last so that the rows can't paint over the border.
  if (borderStyle_ == bsSingle) DrawEdge(c->Handle(), &all, EDGE_SUNKEN, BF_RECT);
}

// A press in the indent column of a node with children toggles it without selecting it; elsewhere
// in the row it selects the node. A press below the last row leaves the selection as it is.
void TTreeView::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (CanFocus()) SetFocus();
  TTreeNode* node = GetNodeAt(x, y);
  if (!node) return;
  if (node->Count() > 0 && x >= NodeLeft(node) - indent_ && x < NodeLeft(node)) return node->SetExpanded(!node->Expanded());
  SetSelected(node);
}

// Toggles the selected node, whatever lies under the pointer.
void TTreeView::DblClick() {
  TCustomControl::DblClick();
  if (selected_ && selected_->Count() > 0) selected_->SetExpanded(!selected_->Expanded());
}

void TTreeView::KeyDown(Word& key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  auto nodes = VisibleNodes();
  if (nodes.empty()) return;
  // With nothing selected the search ends at nodes.size(), which is greater than last. Up and Down
  // then both pick the first row.
  const int row = static_cast<int>(std::find(nodes.begin(), nodes.end(), selected_) - nodes.begin());
  const int last = static_cast<int>(nodes.size()) - 1;
  switch (key) {
    case VK_UP: SetSelected(nodes[static_cast<std::size_t>(row > last ? 0 : std::max(0, row - 1))]); break;
    case VK_DOWN: SetSelected(nodes[static_cast<std::size_t>(row > last ? 0 : std::min(last, row + 1))]); break;
    // The first press collapses an expanded node; the next one moves to its parent.
    case VK_LEFT:
      if (selected_ && selected_->Expanded()) selected_->SetExpanded(false);
      else if (selected_ && selected_->Parent()) SetSelected(selected_->Parent());
      break;
    case VK_RIGHT:
      if (selected_ && selected_->Count() > 0) selected_->SetExpanded(true);
      break;
    // Other keys leave here with their value kept, so the default handling still gets them.
    default: return;
  }
  key = 0;
}

void TTreeView::Publish(TPublisher<TTreeView>& p) {
  PublishColorAndFont(p);
  PublishMouseEvents(p);
  PublishKeyEvents(p);
  PublishPopupMenu(p);
  p.Enum("BorderStyle", &TTreeView::BorderStyle, &TTreeView::SetBorderStyle).Default(bsSingle);
  p.Integer("Indent", &TTreeView::Indent, &TTreeView::SetIndent).Default(19);
  p.Bool("ShowButtons", &TTreeView::ShowButtons, &TTreeView::SetShowButtons).Default(true);
  p.Bool("ShowRoot", &TTreeView::ShowRoot, &TTreeView::SetShowRoot).Default(true);
  p.Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder).Stored(false);
  // The default repeats the constructor's SetTabStop(true); the two have to change together.
  p.Bool("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
  p.Event("OnChange", &TTreeView::OnChange);
}

// ---- list columns, items and icon options ----------------------------------------------------------------------

void TListColumn::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TListColumn*>(source);
  // A source of another type goes to the base class. For a column the fields are copied directly,
  // with a single change report at the end.
  if (!other) return TCollectionItem::Assign(source);
  caption_ = other->caption_;
  width_ = other->width_;
  alignment_ = other->alignment_;
  Changed(false);
}

void TListColumn::SetCaption(const AnsiString& v) {
  caption_ = v;
  Changed(false);
}

void TListColumn::SetWidth(int v) {
  width_ = v;
  // Passes true because a new width moves the columns to its right as well.
  Changed(true);
}

void TListColumn::SetAlignment(TAlignment v) {
  alignment_ = v;
  Changed(false);
}

void TListColumn::Publish(TPublisher<TListColumn>& p) {
  p.Enum("Alignment", &TListColumn::Alignment, &TListColumn::SetAlignment).Default(taLeftJustify);
  p.String("Caption", &TListColumn::Caption, &TListColumn::SetCaption);
  p.Integer("Width", &TListColumn::Width, &TListColumn::SetWidth).Default(50);
}

TListColumns::TListColumns(TListView* owner) : TOwnedCollection(owner, TListColumn::StaticClass()), view_(owner) {}

// Repaints the whole view, whichever column changed.
void TListColumns::Update(TCollectionItem*) { view_->Invalidate(); }

TListItem::TListItem(TListItems* owner) : owner_(owner), subItems_(new TStringList) {
  // Routes edits of the sub-item strings to the item.
  subItems_->OnChange = TNotifyEvent(this, &TListItem::SubItemsChanged);
}

TListItem::~TListItem() { owner_->Removed(this); }

int TListItem::Index() const { return owner_->IndexOf(this); }

// Reaches OnChange of the view as well as the repaint, and isn't held back by the update count of
// the list.
void TListItem::Changed() { owner_->owner_->ItemChanged(this); }

void TListItem::SetCaption(const AnsiString& v) {
  caption_ = v;
  Changed();
}

void TListItem::SetChecked(bool v) {
  checked_ = v;
  Changed();
}

void TListItem::SetSelected(bool v) {
  if (v == selected_) return;
  // In single selection the others are cleared first, with an OnChange for each item that loses
  // its selection.
  if (v && !owner_->owner_->MultiSelect()) owner_->owner_->SelectOnly(nullptr);
  selected_ = v;
  Changed();
}

void TListItem::SetImageIndex(int v) {
  imageIndex_ = v;
  Changed();
}

void TListItem::SetStateIndex(int v) {
  stateIndex_ = v;
  Changed();
}

void TListItem::Delete() { delete this; }

bool TListItem::EditCaption() { return owner_->owner_ && owner_->owner_->EditItem(this); }

TListItems::~TListItems() {
  // Keeps the count above 0 during Clear, so no repaint is asked of a view that is going away.
  ++updateCount_;
  Clear();
}

TListItem* TListItems::Add() {
  items_.push_back(new TListItem(this));
  Changed();
  return items_.back();
}

// Item checks the range, and the item's destructor takes it out of the list.
void TListItems::Delete(int index) { delete Item(index); }

void TListItems::Clear() {
  BeginUpdate();
  while (!items_.empty()) delete items_.back();
  EndUpdate();
}

void TListItems::EndUpdate() {
  if (--updateCount_ == 0) Changed();
}

TListItem* TListItems::Item(int index) const {
  if (index < 0 || index >= Count()) IndexError(index);
  return items_[static_cast<std::size_t>(index)];
}

// Returns -1 for an item that isn't in the list.
int TListItems::IndexOf(const TListItem* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TListItems::Changed() {
  if (updateCount_ == 0) owner_->Invalidate();
}

// The view hears of the removal while the item is still in the list, then the item is erased.
void TListItems::Removed(TListItem* item) {
  if (owner_) owner_->ItemRemoved(item);
  items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
  Changed();
}

TPersistent* TIconOptions::GetOwner() { return owner_; }

void TIconOptions::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TIconOptions*>(source);
  if (!other) return TPersistent::Assign(source);
  autoArrange_ = other->autoArrange_;
  wrapText_ = other->wrapText_;
  // The last field goes through its setter, which gives one repaint for the three values.
  SetArrangement(other->arrangement_);
}

void TIconOptions::SetArrangement(TIconArrangement v) {
  arrangement_ = v;
  owner_->Invalidate();
}

void TIconOptions::Publish(TPublisher<TIconOptions>& p) {
  p.Enum("Arrangement", &TIconOptions::Arrangement, &TIconOptions::SetArrangement).Default(iaTop);
  p.Bool("AutoArrange", &TIconOptions::AutoArrange, &TIconOptions::SetAutoArrange).Default(false);
  p.Bool("WrapText", &TIconOptions::WrapText, &TIconOptions::SetWrapText).Default(true);
}

// ---- list view --------------------------------------------------------------------------------------------------

TListView::TListView(TComponent* owner)
    : TCustomControl(owner),
      columns_(new TListColumns(this)),
      items_(new TListItems(this)),
      iconOptions_(new TIconOptions(this)) {
  controlStyle_ = {csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque};
  SetColor(clWindow);
  SetParentColor(false);
  SetBounds(0, 0, 250, 150);
  SetTabStop(true);
}

TListView::~TListView() {
  if (editor_) editor_->Cancel();
  editor_.reset();  // before the items, which would report their removal to it
}

void TListView::ItemRemoved(TListItem* item) {
  // The commit callback holds the raw pointer of the item, so the edit ends before the item is
  // freed.
  if (editing_ == item && editor_) editor_->Cancel();
}

// The editor covers the caption: below the icon in icon style, else beside the check box (in report style
// within the first column).
bool TListView::EditItem(TListItem* item) {
  const int index = item->Index();
  SelectOnly(item);
  TRect r = ItemRect(index);
  // Stops the editor at the first column: with a row 400 wide and a column of 50 it is at most 50
  // wide.
  if (viewStyle_ == vsReport && columns_->Count() > 0) r.right = std::min<LONG>(r.right, r.left + columns_->Items(0)->Width());
  // The same band that DrawItem uses for the caption in icon style, so the two have to stay in
  // step.
  if (viewStyle_ == vsIcon) r.top = r.bottom - RowHeight() - 2;
  else r.left += checkboxes_ ? kCheckSize + 6 : 2;
  if (!OpenEditor(this, editor_, r, item->Caption(), [item](const AnsiString& text) { item->SetCaption(text); })) return false;
  editing_ = item;
  return true;
}

void TListView::SetViewStyle(TViewStyle v) {
  viewStyle_ = v;
  Invalidate();
}

void TListView::SetCheckboxes(bool v) {
  checkboxes_ = v;
  Invalidate();
}

void TListView::SetMultiSelect(bool v) {
  multiSelect_ = v;
  // Keeps the selected item with the lowest index, which is the one Selected finds.
  if (!v && SelCount() > 1) SelectOnly(Selected());
}

void TListView::SetShowColumnHeaders(bool v) {
  showColumnHeaders_ = v;
  Invalidate();
}

void TListView::SetBorderStyle(TBorderStyle v) {
  borderStyle_ = v;
  Invalidate();
}

// The selection lives in the items' own flags. With several selected, the lowest index is
// returned, and ItemIndex follows from that.
TListItem* TListView::Selected() const {
  for (int i = 0; i < items_->Count(); ++i)
    if (items_->Item(i)->Selected()) return items_->Item(i);
  return nullptr;
}

void TListView::SetSelected(TListItem* item) { SelectOnly(item); }

int TListView::ItemIndex() const {
  TListItem* item = Selected();
  return item ? item->Index() : -1;
}

// An index out of range clears the selection where Item would throw.
void TListView::SetItemIndex(int v) { SelectOnly(v >= 0 && v < items_->Count() ? items_->Item(v) : nullptr); }

int TListView::SelCount() const {
  int n = 0;
  for (int i = 0; i < items_->Count(); ++i) n += items_->Item(i)->Selected() ? 1 : 0;
  return n;
}

// Clears the other items first, then sets the given one, and reports those whose flag really
// changes. A null item clears everything. The flags are written directly because
// TListItem::SetSelected itself calls this method.
void TListView::SelectOnly(TListItem* item) {
  for (int i = 0; i < items_->Count(); ++i) {
    TListItem* other = items_->Item(i);
    if (other != item && other->selected_) {
      other->selected_ = false;
      ItemChanged(other);
    }
  }
  if (item && !item->selected_) {
    item->selected_ = true;
    ItemChanged(item);
  }
}

// OnChange covers captions, checks and images as well as the selection.
void TListView::ItemChanged(TListItem* item) {
  Invalidate();
  if (OnChange) OnChange(this, item);
}

int TListView::RowHeight() {
  Canvas()->Font()->Assign(Font());
  // At least 15 pixels, so that the check box fits even with a small font.
  return std::max(Canvas()->TextHeight("Ag") + 2, kCheckSize + 2);
}

// A height of 0 means there is no header; Paint uses it as the test.
int TListView::HeaderHeight() {
  return viewStyle_ == vsReport && showColumnHeaders_ ? RowHeight() + 4 : 0;
}

// In icon style a cell is 32 pixels plus two rows high: 62 with rows of 15. A report row is as
// wide as its columns together, but at least fills the space inside the frame.
SIZE TListView::CellSize() {
  const int h = RowHeight();
  switch (viewStyle_) {
    case vsIcon: return {75, 32 + 2 * h};
    case vsList: case vsSmallIcon: return {120, h};
    case vsReport: break;
  }
  int width = 0;
  for (int i = 0; i < columns_->Count(); ++i) width += columns_->Items(i)->Width();
  return {std::max(width, ClientWidth() - 2 * Frame()), h};
}

// Position of an item from its index alone. Painting, hit testing and the editor share it, so they
// agree on where an item is.
TRect TListView::ItemRect(int index) {
  const SIZE cell = CellSize();
  const int f = Frame();
  TRect area = Rect(f, f + HeaderHeight(), ClientWidth() - f, ClientHeight() - f);
  if (viewStyle_ == vsReport) return Bounds(area.left, area.top + index * cell.cy, cell.cx, cell.cy);
  // Icons fill rows (columns with iaLeft); the list fills columns.
  const bool byColumns = viewStyle_ == vsList || (viewStyle_ == vsIcon && iconOptions_->Arrangement() == iaLeft);
  if (byColumns) {
    // At least 1, or an area lower than one cell would cause a division by zero. With a height of
    // 100 and cells of 15 a column holds 6, so index 8 lands in column 1, row 2.
    const int perColumn = std::max(1, static_cast<int>(RectHeight(area) / cell.cy));
    return Bounds(area.left + (index / perColumn) * cell.cx, area.top + (index % perColumn) * cell.cy, cell.cx, cell.cy);
  }
  // With a width of 246 and cells of 75 a row holds 3, so index 7 lands in column 1, row 2.
  const int perRow = std::max(1, static_cast<int>(RectWidth(area) / cell.cx));
  return Bounds(area.left + (index % perRow) * cell.cx, area.top + (index / perRow) * cell.cy, cell.cx, cell.cy);
}

// In the upper left corner of an icon cell, otherwise centred in the row: in a row of 17 it starts
// (17 - 13) / 2 = 2 pixels down.
TRect TListView::CheckRect(int index) {
  TRect r = ItemRect(index);
  if (viewStyle_ == vsIcon) return Bounds(r.left + 2, r.top + 2, kCheckSize, kCheckSize);
  return Bounds(r.left + 2, r.top + (RectHeight(r) - kCheckSize) / 2, kCheckSize, kCheckSize);
}

// PtInRect leaves out the right and bottom edges, so a point between two neighbouring cells
// belongs to one of them.
TListItem* TListView::GetItemAt(int x, int y) {
  for (int i = 0; i < items_->Count(); ++i)
    if (PtInRect(ItemRect(i), Point(x, y))) return items_->Item(i);
  return nullptr;
}

void TListView::DrawItem(TCanvas* c, int index) {
  TListItem* item = items_->Item(index);
  TRect r = ItemRect(index);
  c->Font()->Assign(Font());
  if (checkboxes_) {
    TRect check = CheckRect(index);
    DrawFrameControl(c->Handle(), &check, DFC_BUTTON, DFCS_BUTTONCHECK | (item->Checked() ? UINT(DFCS_CHECKED) : 0));
  }
  const int left = checkboxes_ ? kCheckSize + 6 : 2;
  if (viewStyle_ == vsIcon) {
    TRect text = Rect(r.left, r.bottom - RowHeight() - 2, r.right, r.bottom - 2);
    FillSelection(c, text, item->Selected(), Color());
    DrawTextIn(c, text, item->Caption(), DT_CENTER);
  } else if (viewStyle_ != vsReport || columns_->Count() == 0) {
    // The highlight is as wide as the caption but is cut off at the cell's right edge.
    TRect text = Rect(r.left + left, r.top, std::min<LONG>(r.right, r.left + left + c->TextWidth(item->Caption()) + 4), r.bottom);
    FillSelection(c, text, item->Selected(), Color());
    DrawTextIn(c, Rect(text.left + 2, text.top, text.right, text.bottom), item->Caption(), DT_LEFT);
  } else {
    // In a report the highlight covers the first column alone, beginning after the check box.
    FillSelection(c, Rect(r.left + left, r.top, r.left + columns_->Items(0)->Width(), r.bottom), item->Selected(), Color());
    int x = r.left;
    for (int col = 0; col < columns_->Count(); ++col) {
      TListColumn* column = columns_->Items(col);
      // Column 0 shows the caption and column n the sub-item n - 1; a column without a sub-item is
      // blank.
      AnsiString text = col == 0 ? item->Caption()
                        : col - 1 < item->SubItems()->Count() ? item->SubItems()->Strings(col - 1) : AnsiString();
      // FillSelection may have left the highlight text colour in the font, and the later columns
      // have no highlight behind them.
      if (col == 1) c->Font()->SetColor(Font()->Color());
      const UINT align = column->Alignment() == taCenter ? DT_CENTER : column->Alignment() == taRightJustify ? DT_RIGHT : DT_LEFT;
      DrawTextIn(c, Rect(x + (col == 0 ? left + 2 : 6), r.top, x + column->Width() - 6, r.bottom), text, align);
      x += column->Width();
    }
  }
  if (item->Selected() && Focused()) c->DrawFocusRect(r);
}

void TListView::Paint() {
  TCanvas* c = Canvas();
  TRect all = ClientRect();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
  c->FillRect(all);
  if (HeaderHeight() > 0) {
    int x = Frame();
    c->Font()->Assign(Font());
    for (int col = 0; col < columns_->Count(); ++col) {
      TRect head = Bounds(x, Frame(), columns_->Items(col)->Width(), HeaderHeight());
      c->Brush()->SetStyle(bsSolid);
      c->Brush()->SetColor(clBtnFace);
      c->FillRect(head);
      // DrawEdge takes a pointer to a modifiable rectangle, so it gets a copy and head stays as
      // the base for the caption.
      TRect edge = head;
      DrawEdge(c->Handle(), &edge, EDGE_RAISED, BF_RECT);
      DrawTextIn(c, Rect(head.left + 6, head.top, head.right - 6, head.bottom), columns_->Items(col)->Caption(), DT_LEFT);
      x += columns_->Items(col)->Width();
    }
  }
  for (int i = 0; i < items_->Count(); ++i) DrawItem(c, i);
  if (borderStyle_ == bsSingle) DrawEdge(c->Handle(), &all, EDGE_SUNKEN, BF_RECT);
}

// The check box is tested first and toggles without selecting. Ctrl then toggles one item in
// multiple selection. Otherwise the hit item alone is selected, and a press on empty space clears
// the selection.
void TListView::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (CanFocus()) SetFocus();
  TListItem* item = GetItemAt(x, y);
  if (item && checkboxes_ && PtInRect(CheckRect(item->Index()), Point(x, y))) return item->SetChecked(!item->Checked());
  if (item && multiSelect_ && shift.Contains(ssCtrl)) return item->SetSelected(!item->Selected());
  SelectOnly(item);
}

void TListView::KeyDown(Word& key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  const int index = ItemIndex();
  switch (key) {
    case VK_UP: SetItemIndex(std::max(0, index - 1)); break;
    // Without a selection the index is -1, so Down goes to item 0. In an empty list the result is
    // -1, which selects nothing.
    case VK_DOWN: SetItemIndex(std::min(items_->Count() - 1, index + 1)); break;
    case VK_SPACE:
      // Toggles the first selected item. Space is used up here even when the list shows no check
      // boxes.
      if (checkboxes_ && Selected()) Selected()->SetChecked(!Selected()->Checked());
      break;
    default: return;
  }
  key = 0;
}

void TListView::Publish(TPublisher<TListView>& p) {
  PublishColorAndFont(p);
  PublishMouseEvents(p);
  PublishKeyEvents(p);
  PublishPopupMenu(p);
  p.Enum("BorderStyle", &TListView::BorderStyle, &TListView::SetBorderStyle).Default(bsSingle);
  p.Bool("Checkboxes", &TListView::Checkboxes, &TListView::SetCheckboxes).Default(false);
  p.Object("Columns", &TListView::Columns, &TListView::SetColumns);
  p.Object("IconOptions", &TListView::IconOptions, &TListView::SetIconOptions);
  p.Bool("MultiSelect", &TListView::MultiSelect, &TListView::SetMultiSelect).Default(false);
  p.Bool("ShowColumnHeaders", &TListView::ShowColumnHeaders, &TListView::SetShowColumnHeaders).Default(true);
  p.Enum("ViewStyle", &TListView::ViewStyle, &TListView::SetViewStyle).Default(vsIcon);
  p.Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder).Stored(false);
  p.Bool("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
  p.Event("OnChange", &TListView::OnChange);
}

}  // namespace qz
