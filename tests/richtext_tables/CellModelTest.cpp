// Editing table cells by keys, clicks and drags against a plain model: seeded random sequences of typed words
// (German and non-Latin too), Space where a line wraps, BackSpace, Delete, Ctrl+BackSpace, Ctrl+Delete, Enter,
// Shift+Enter, caret keys, Shift+arrow selections, cut, copy and paste, Tab, clicks into and out of cells, undo
// and redo, and words dragged within, between and out of cells, in tables of several widths (wider than the
// view too), with merged cells, nested two deep, in ANSI and Unicode styles. After every step each cell (and
// the body) holds the model's text (Ctrl+BackSpace and Ctrl+Delete: what the same key takes from a body
// paragraph holding the cell's items); Ctrl+Z k times gives the document k steps back and Ctrl+Shift+Z the
// steps forward, byte for byte; each seed's document reads back; once the editors are closed, the
// live-spelling marks are those of a fresh check. A click that misses its cell is reported as a test fault.
// QZ_CELL_MODEL_SEEDS and QZ_CELL_MODEL_FIRST_SEED choose the seeds (11 to 23 by default; CI runs a window more,
// cell-model-window.sh); a failing seed is told with the command that runs it again.
#include "TableFixture.h"

#include "platform/classes/Threads.h"
#include "platform/gui/Ole.h"
#include "platform/gui/WinUser.h"
#include "richtext/model/RFUnicode.h"
#include "richtext/tables/table/RFTInplace.h"
#include "richtext/view/control/RFClipboardFormats.h"
#include "richtext/view/edit/RFThread.h"
#include "richtext/view/format/RFWordPaint.h"
#include "tests/support/OwnDrag.h"
#include "tests/support/SimulatedInput.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace qz::test {
namespace {

// Flags the words of a small list as misspelt (asked on the spelling thread).
struct ListSpeller : TObject {
  void Check(TCustomRichFlow*, const AnsiString& word, Integer, bool& misspelled) {
    misspelled = word == "Gartn" || word == "Xqzt" || word == "Tisc";
  }
};

// Tells whether a component (the editor a drag started in) was freed meanwhile.
class FreeWatch : public TComponent {
 public:
  explicit FreeWatch(TComponent* watched) : TComponent(nullptr), watched_(watched) { watched->FreeNotification(this); }
  ~FreeWatch() override {
    if (!Gone) watched_->RemoveFreeNotification(this);
  }
  bool Gone = false;

 protected:
  void Notification(TComponent* component, TOperation operation) override {
    if (component == watched_ && operation == opRemove) Gone = true;
    TComponent::Notification(component, operation);
  }

 private:
  TComponent* watched_;
};

using Chars = std::u16string;

std::string Show(const Chars& text) { return RFWideStringToUtf8(text); }

// The document's shape for one seed: the table's width (narrow to wider than the view), style 0 Unicode or
// not, two cells of the last row merged, a table nested in the nested table's second cell.
struct Shape {
  Integer width = 330;
  bool unicode = false, merged = false, deep = false;
};

class CellModel : public TableFixture {
 protected:
  static void SetUpTestSuite() {
    TableFixture::SetUpTestSuite();
    RFRegisterClipboardFormats();
    // the walk goes on soon after a change: the test waits for it after every cell left
    RFWordEnumThreadClass = []() -> TRFCustomWordEnumThread* {
      auto* thread = new TRFWordEnumThread;
      thread->QuietPeriod = std::chrono::milliseconds(2);
      return thread;
    };
  }
  static void TearDownTestSuite() { RFThreadStartup(); }
  CellModel() {
    oracle_ = new TRichFlowEdit(form_.get());
    oracle_->SetParent(form_.get());
    oracle_->SetBounds(0, 305, 400, 90);
    oracle_->SetStyle(&style_);
  }
  ~CellModel() override {
    ed_->StopLiveSpelling();
    TableTabAddsRow = true;
  }

  // "Brief", a 3 x 3 table of narrow cells whose middle cell holds "inner:" and a table of two cells, "after".
  void Build(const Shape& shape = {}) {
    TableTabAddsRow = false;
    style_.TextStyles()->GetItem(0)->Unicode = shape.unicode;
    Data()->AddAnsiText("Brief", 0, {}, 0);
    ed_->Format();
    Data()->SetCaretAt(0, 6, false);
    table_ = new TRFTableItemInfo(3, 3, Data());
    EXPECT_TRUE(ed_->InsertItem(table_, ""));
    table_->BestWidth = shape.width;
    if (shape.merged) table_->MergeCells(2, 1, 2, 1, false);
    TRFTableCellData* middle = table_->Cells(1, 1);
    middle->Clear();
    middle->AddAnsiText("inner:", 0, {}, 0);
    nested_ = new TRFTableItemInfo(1, 2, middle);
    middle->AddItem("", nested_);
    deep_ = shape.deep ? NestTableInCell(nested_, 0, 1) : nullptr;
    Data()->AddAnsiText("after", 0, {}, 0);
    table_->RequestWidthRecalc();
    ed_->Format();
    ed_->ClearUndo();
    units_ = {Data()};
    for (TRFTableItemInfo* table : {table_, nested_, deep_})
      for (int r = 0; table && r < table->RowCount(); ++r)
        for (int c = 0; c < table->ColCount(); ++c)
          if (TRFTableCellData* cell = table->Cells(r, c)) units_.push_back(cell);
    model_.clear();
    for (TCustomRFData* unit : units_) model_[unit] = Text(unit);
    states_ = {RFF()};
    models_ = {model_};
    clipboard_.reset();
    ed_->OnSpellingCheck = TRFSpellingCheckEvent(&speller_, &ListSpeller::Check);
    ed_->SetFocus();
    ed_->StartLiveSpelling();
    Application->ProcessMessages();
  }

  // The text of a cell (or of the body): paragraphs "\r", line breaks "\n", a table "#".
  static Chars Text(TCustomRFData* unit) {
    TCustomRFData* doc = unit->GetEditingDocument();
    Chars text;
    for (int i = 0; i < doc->ItemCount(); ++i) text += Separator(doc, i) + ItemText(doc, i);
    return text;
  }
  static Chars Separator(TCustomRFData* doc, int i) {
    const TCustomRFItemInfo* item = doc->GetItem(i);
    if (i == 0) return u"";
    return item->GetLineBreakBefore() ? u"\n" : !item->GetContinuesPara() ? u"\r" : u"";
  }
  static Chars ItemText(TCustomRFData* doc, int i) {
    const TCustomRFItemInfo* item = doc->GetItem(i);
    if (item->StyleNo >= 0) return doc->ItemTextToWide(item->ItemText, item->IsUnicode(), item->StyleNo);
    return dynamic_cast<const TRFTableItemInfo*>(item) ? u"#" : u"?";
  }
  // The lines of a text: Enter on a line begun by Shift+Enter may give the new paragraph the line break.
  static Chars Lines(Chars text) {
    std::replace(text.begin(), text.end(), u'\n', u'\r');
    return text;
  }
  // The place before offset offs of item i in the text of doc.
  static int Linear(TCustomRFData* doc, int i, int offs) {
    int at = 0;
    for (int k = 0; k < i; ++k) at += static_cast<int>(Separator(doc, k).size() + ItemText(doc, k).size());
    at += static_cast<int>(Separator(doc, i).size());
    return at + (doc->GetItem(i)->StyleNo >= 0 ? offs - 1 : offs);
  }

  std::string Texts() { return Against(model_); }
  // Each cell's items (and the body's) with their flags, paragraph and style numbers: "[flags/para/style]text".
  std::string Items() {
    std::string all = "\n";
    for (TCustomRFData* unit : units_) {
      TCustomRFData* doc = unit->GetEditingDocument();
      for (int i = 0; i < doc->ItemCount(); ++i) {
        const TCustomRFItemInfo* item = doc->GetItem(i);
        all += "[" + std::to_string(item->ItemFlags) + "/" + std::to_string(item->ParaNo) + "/" +
               std::to_string(item->StyleNo) + "]" + Show(ItemText(doc, i));
      }
      all += "\n";
    }
    return all;
  }
  // Each cell's text (and the body's) beside the one expected.
  std::string Against(std::map<TCustomRFData*, Chars>& expected) {
    std::string all = "\n";
    for (TCustomRFData* unit : units_) all += Show(Text(unit)) + " / " + Show(expected[unit]) + "\n";
    return all;
  }
  int Index(TCustomRFData* unit) const {
    return static_cast<int>(std::find(units_.begin(), units_.end(), unit) - units_.begin());
  }
  // Where typing goes: the innermost editor's cell (or the body), its caret and selection.
  struct Place {
    TCustomRFData* unit = nullptr;
    int caret = 0, selStart = 0, selEnd = 0;
  };
  Place Current() {
    TRFEditRFData* doc = ed_->InnermostEditor()->EditData();
    Place p;
    p.unit = doc->GetStoredDocument();
    p.caret = p.selStart = p.selEnd = Linear(doc, doc->GetCurItemNo(), doc->GetOffsetInCurItem());
    int si = -1, so = 0, ei = -1, eo = 0;
    doc->GetItemSelectionBounds(si, so, ei, eo);
    if (si >= 0 && ei >= 0) {
      const int a = Linear(doc, si, so), b = Linear(doc, ei, eo);
      p.selStart = std::min(a, b);
      p.selEnd = std::max(a, b);
    }
    return p;
  }
  // Only plain text is typed into: a cell or paragraph without a table in it.
  bool Typable(const Place& p) { return p.unit != Data() && model_[p.unit].find(u'#') == Chars::npos; }

  // The model's change for a key that edits text at the place.
  void Edit(const Place& p, const Chars& insert, int deleteBefore, int deleteAfter) {
    Chars& text = model_[p.unit];
    int at = p.caret;
    if (p.selStart != p.selEnd) {
      text.erase(static_cast<std::size_t>(p.selStart), static_cast<std::size_t>(p.selEnd - p.selStart));
      at = p.selStart;
    } else {
      const int before = std::min(deleteBefore, at);
      at -= before;
      const int after = std::min(deleteAfter, static_cast<int>(text.size()) - at);
      text.erase(static_cast<std::size_t>(at), static_cast<std::size_t>(before + after));
    }
    text.insert(static_cast<std::size_t>(at), insert);
  }
  Chars Selected(const Place& p) {
    return model_[p.unit].substr(static_cast<std::size_t>(p.selStart), static_cast<std::size_t>(p.selEnd - p.selStart));
  }

  void Press(UINT vk, std::initializer_list<UINT> modifiers = {}, const AnsiString& text = {}) {
    PressKeys(GetFocus(), vk, modifiers, text);
  }
  // A key that types over a selection deletes it first, a step of its own, whose bytes the test does not see:
  // the state is known by its texts.
  void MarkDeletion(const Place& p) {
    if (p.selStart == p.selEnd) return;
    std::map<TCustomRFData*, Chars> deleted = model_;
    deleted[p.unit].erase(static_cast<std::size_t>(p.selStart), static_cast<std::size_t>(p.selEnd - p.selStart));
    states_.emplace_back();
    models_.push_back(std::move(deleted));
  }
  // Whether the document is state j: its bytes, or where they are not known its texts.
  bool IsState(std::size_t j) {
    if (!states_[j].empty()) return RFF() == states_[j];
    for (TCustomRFData* unit : units_)
      if (Lines(Text(unit)) != Lines(models_[j][unit])) return false;
    return true;
  }
  // The document after a step: a new state when it changed, which Ctrl+Z takes back alone.
  // A paste over a selection is a step even where it puts back the same text.
  void Mark(bool step = false) {
    std::string now = RFF();
    if (!step && (now == states_.back() || (states_.back().empty() && IsState(states_.size() - 1)))) {
      states_.back() = std::move(now);
      return;
    }
    states_.push_back(std::move(now));
    models_.push_back(model_);
  }
  // A character typed at the caret, which stands after it then: one undo step.
  void TypeChar(char16_t c) {
    const Place p = Current();
    MarkDeletion(p);
    if (c < 128) {
      Press(VkKeyScanEx(static_cast<char>(c), nullptr) & 0xFF, {}, AnsiString(1, static_cast<char>(c)));
    } else {  // a letter of another layout, as a remapped key types it
      SimulateKey(GetFocus(), 'A', true, WideString(1, c));
      SimulateKey(GetFocus(), 'A', false);
      Application->ProcessMessages();
    }
    Edit(p, Chars(1, c), 0, 0);
    Mark();
    const Place after = Current();
    const int expected = (p.selStart != p.selEnd ? p.selStart : p.caret) + 1;
    if (after.unit != p.unit || after.caret != expected)
      caretError_ += "'" + Show(Chars(1, c)) + "' left the caret at " + std::to_string(after.caret) + ", not " +
                     std::to_string(expected) + "; ";
  }
  void TypeWord(const Chars& word, bool space) {
    for (char16_t c : word) TypeChar(c);
    if (space) TypeChar(u' ');
  }
  // Letters typed until the next one would wrap, then a space, which stands where the line wraps, and a word.
  void SpaceAtWrap() {
    TRFEditRFData* doc = ed_->InnermostEditor()->EditData();
    auto caretTop = [doc] { return doc->DrawItems()->GetItems(doc->CaretDrawItemNo)->Top; };
    for (int i = 0; i < 40; ++i) {
      const Integer top = caretTop();
      TypeChar(static_cast<char16_t>(u'a' + i % 26));
      if (caretTop() != top) {
        const Place p = Current();
        Press(VK_BACK);
        Edit(p, u"", 1, 0);
        Mark();
        break;
      }
    }
    TypeWord(u" und", false);
  }
  // Ctrl+Backspace or Ctrl+Delete: what it takes is what it takes from a body paragraph of the cell's width
  // holding the same items with the caret at the same place.
  void WordKey(UINT vk) {
    const Place p = Current();
    TCustomRichFlowEdit* editor = ed_->InnermostEditor();
    TRFEditRFData* doc = editor->EditData();
    Chars expected;
    if (p.selStart != p.selEnd) {
      expected = model_[p.unit];
      expected.erase(static_cast<std::size_t>(p.selStart), static_cast<std::size_t>(p.selEnd - p.selStart));
    } else {
      TRFMemoryStream rff;
      ASSERT_TRUE(doc->SaveRFFToStream(&rff, nullptr));
      rff.SetPosition(0);
      oracle_->SetBounds(0, 305, editor->ClientWidth(), 90);
      ASSERT_TRUE(oracle_->EditData()->LoadRFFFromStream(&rff, nullptr));
      oracle_->Format();
      oracle_->EditData()->SetCaretAt(doc->GetCurItemNo(), doc->GetOffsetInCurItem(), false);
      PressKeys(oracle_->Handle(), vk, {VK_CONTROL});
      expected = Text(oracle_->EditData());
      editor->SetFocus();
    }
    Press(vk, {VK_CONTROL});
    model_[p.unit] = expected;
    Mark();
  }

  // The screen point before character `chars` of the first line of a cell (or the last line of the body),
  // none where it is not in sight: outside its editor's client area or under a cell's editor.
  std::optional<POINT> PointIn(TCustomRFData* unit, int chars) {
    auto* doc = dynamic_cast<TCustomRFFormattedData*>(unit->GetEditingDocument());
    if (!doc || doc->DrawItems()->Count() == 0) return std::nullopt;
    const TRFDrawLineInfo* d = doc->DrawItems()->GetItems(unit == Data() ? doc->DrawItems()->Count() - 1 : 0);
    const Integer x = d->Left + std::min<Integer>(chars * 8, d->Width) + 1, y = d->Top + std::max<Integer>(2, d->Height / 2);
    auto visible = [](TControl* control, POINT p) -> std::optional<POINT> {
      const TRect r = control->ClientRect();
      if (p.x < r.left || p.y < r.top || p.x >= r.right || p.y >= r.bottom) return std::nullopt;
      return control->ClientToScreen(p);
    };
    if (auto* editor = dynamic_cast<TRFTableInplaceEdit*>(
            dynamic_cast<TRichFlowRFData*>(doc) ? static_cast<TRichFlowRFData*>(doc)->RichFlow() : nullptr))
      return visible(editor, POINT{x - doc->GetHOffs(), y - doc->GetVOffs()});
    // A document painted by the outer editor: not a cell inside the cell being edited.
    if (TRFTableInplaceEdit* open = dynamic_cast<TRFTableInplaceEdit*>(ed_->InplaceEdit()))
      if (Within(unit, open->Cell)) return std::nullopt;
    Integer x0 = 0, y0 = 0;
    if (unit != Data()) doc->GetOrigin(x0, y0);
    return visible(ed_, POINT{x0 + x - Data()->GetHOffs(), y0 + y - Data()->GetVOffs()});
  }
  // Whether a cell lies in another (or is it).
  static bool Within(TCustomRFData* unit, TCustomRFData* cell) {
    for (TCustomRFData* d = unit; d;) {
      if (d == cell) return true;
      auto* c = dynamic_cast<TRFTableCellData*>(d);
      TRFTableItemInfo* table = c ? c->GetTable() : nullptr;
      if (!table || !table->Rows->HoldingDocument) return false;
      TCustomRFData* holder = table->Rows->HoldingDocument->GetStoredDocument();
      if (holder == d) return false;
      d = holder;
    }
    return false;
  }
  void ClickAt(POINT screen) {
    const POINT p = ed_->ScreenToClient(screen);
    MouseAt(ed_->Handle(), p, MouseAction::Down);
    MouseAt(ed_->Handle(), p, MouseAction::Up);
    Application->ProcessMessages();
  }
  // A click into a cell that takes typing: a first click may only close an editor, a second lands. A click that
  // does not land where it aims is a fault of the test: told and counted, and the step is no step.
  void ClickInto(TCustomRFData* unit, int chars, std::string& log) {
    ++clicks_;
    for (int i = 0; i < 2 && Current().unit != unit; ++i) {
      const std::optional<POINT> point = PointIn(unit, chars);
      if (!point) return;  // out of sight: no click
      ClickAt(*point);
    }
    if (Current().unit == unit) return;
    ++missed_;
    log += "(missed)";
    std::cout << "test fault: a click aimed at unit " << Index(unit) << " landed in unit " << Index(Current().unit)
              << "\n";
  }
  // The cell editors closed by a click into the body's first line, scrolled into sight.
  bool ClickOut(std::string& log) {
    ed_->SetHPos(0);
    ed_->SetVPos(0, true);
    Application->ProcessMessages();
    const TRFDrawLineInfo* d = Data()->DrawItems()->GetItems(0);
    const POINT at{d->Left + 9 - Data()->GetHOffs(), d->Top + d->Height / 2 - Data()->GetVOffs()};
    ClickAt(ed_->ClientToScreen(at));
    TCustomRichFlowEdit* open = ed_->InplaceEdit();
    if (!open) return true;
    const TRect r = open->BoundsRect();
    ADD_FAILURE() << "test fault: a click into the body at (" << at.x << ", " << at.y << ") left a cell editor open at ("
                  << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")" << log;
    return false;
  }
  TCustomRFData* AnyUnit(std::mt19937& random) { return units_[random() % units_.size()]; }

  // The innermost editor's selection dragged to a screen point and dropped, moved or (with Ctrl) copied: where
  // the drop caret stood (none outside any document) and the drop's effect. False when no drag began.
  bool DropSelection(POINT p, bool copy, std::optional<Place>& dropAt, DWORD& effect) {
    TCustomRichFlowEdit* editor = ed_->InnermostEditor();
    std::optional<FreeWatch> watch;
    if (editor != ed_) watch.emplace(editor);
    OwnDrag drag(editor->EditData());
    HWND window = WindowFromPoint(p);
    while (window && !RegisteredDropTarget(window)) window = GetParent(window);
    if (!drag.Data || !window) return false;
    IDropTarget* dropTarget = RegisteredDropTarget(window);
    const DWORD keys = copy ? DWORD(MK_LBUTTON | MK_CONTROL) : DWORD(MK_LBUTTON);
    effect = drag.OkEffects;
    dropTarget->DragEnter(drag.Data, keys, p, &effect);
    effect = drag.OkEffects;
    dropTarget->DragOver(keys, p, &effect);
    const TRFDragDropCaretInfo* caret = Data()->GetDragDropCaretInfo();
    if (caret && caret->RFData) {
      dropAt = Place{};
      dropAt->unit = caret->RFData->GetStoredDocument();
      dropAt->caret = dropAt->selStart = dropAt->selEnd = Linear(caret->RFData, caret->ItemNo, caret->Offs);
    }
    effect = drag.OkEffects;
    dropTarget->Drop(drag.Data, keys, p, &effect);
    if (watch && watch->Gone) drag.DocumentWent();
    drag.End(effect);
    Application->ProcessMessages();
    return true;
  }

  // A word of the innermost editor's text dragged to a cell or the body, moved or (with Ctrl) copied.
  bool Drag(std::mt19937& random, std::string& log) {
    TCustomRichFlowEdit* editor = ed_->InnermostEditor();
    TRFEditRFData* doc = editor->EditData();
    // a word of one text item
    std::vector<std::pair<int, int>> words;  // item, offset
    for (int i = 0; i < doc->ItemCount(); ++i) {
      if (doc->GetItem(i)->StyleNo < 0) continue;
      const Chars t = ItemText(doc, i);
      for (std::size_t k = 0; k < t.size(); ++k)
        if (t[k] != u' ' && (k == 0 || t[k - 1] == u' ')) words.emplace_back(i, static_cast<int>(k) + 1);
    }
    if (words.empty()) return false;
    const auto [item, start] = words[random() % words.size()];
    const Chars t = ItemText(doc, item);
    int end = start;
    while (end <= static_cast<int>(t.size()) && t[static_cast<std::size_t>(end - 1)] != u' ') ++end;
    TCustomRFData* target = random() % 3 ? AnyUnit(random) : Data();
    const std::optional<POINT> p = PointIn(target, static_cast<int>(random() % 6));
    if (!p) return false;
    doc->SetSelectionBounds(item, start, item, end);
    const Place source = Current();
    const Chars word = t.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(end - start));
    const bool copy = random() % 3 == 0;
    log += " drag '" + Show(word) + "'" + (copy ? " copy" : "");
    DWORD effect = DROPEFFECT_NONE;
    std::optional<Place> dropAt;
    if (!DropSelection(*p, copy, dropAt, effect)) return false;
    log += "(" + std::to_string(Index(source.unit)) + ">" +
           (dropAt ? std::to_string(Index(dropAt->unit)) + "@" + std::to_string(dropAt->caret) : "-") + " effect " +
           std::to_string(effect) + ")";
    if (dropAt && effect != DROPEFFECT_NONE &&
        !(dropAt->unit == source.unit && dropAt->caret >= source.selStart && dropAt->caret <= source.selEnd)) {
      if (!copy) {
        Edit(source, u"", 0, 0);
        if (dropAt->unit == source.unit && dropAt->caret > source.selStart)
          dropAt->caret -= source.selEnd - source.selStart;
      }
      // a word dropped before or after a table stands in a paragraph of its own
      const Chars& into = model_[dropAt->unit];
      const auto at = static_cast<std::size_t>(dropAt->caret);
      const bool beforeTable = at < into.size() && into[at] == u'#';
      const bool afterTable = at > 0 && into[at - 1] == u'#';
      Edit(*dropAt, beforeTable ? word + u"\r" : afterTable ? u"\r" + word : word, 0, 0);
    }
    Mark();
    return true;
  }

  // Cut, copy or paste by its keys: the clipboard holds the selection the model had.
  void Clipboard(std::mt19937& random, std::string& log) {
    const Place p = Current();
    const unsigned way = random() % 3;
    if (way < 2) {
      log += way == 0 ? " cut" : " copy";
      Press(way == 0 ? 'X' : 'C', {VK_CONTROL});
      if (p.selStart == p.selEnd) return;
      clipboard_ = Selected(p);
      if (way == 0) Edit(p, u"", 0, 0);
    } else {
      log += " paste";
      if (!clipboard_) return;
      Press('V', {VK_CONTROL});
      Edit(p, *clipboard_, 0, 0);
      Mark(p.selStart != p.selEnd);
      return;
    }
    Mark();
  }

  // Ctrl+Z k times: each the state one step further back, byte for byte; then Ctrl+Shift+Z k times, each the
  // state one step forward, or (without redo) the steps after it forgotten, as a new step forgets them.
  bool UndoSteps(int k, bool redo, std::string& log) {
    const int n = static_cast<int>(states_.size());
    k = std::min(k, n - 1);
    log += " undo" + std::to_string(k) + (redo ? "-redo" : "");
    for (int i = 1; i <= k; ++i) {
      Press('Z', {VK_CONTROL});
      Application->ProcessMessages();
      if (!IsState(static_cast<std::size_t>(n - 1 - i))) {
        ADD_FAILURE() << "Ctrl+Z x " << i << " is not the state " << i << " steps back" << log
                      << Against(models_[static_cast<std::size_t>(n - 1 - i)]);
        return false;
      }
    }
    if (!redo) {
      states_.resize(static_cast<std::size_t>(n - k));
      models_.resize(static_cast<std::size_t>(n - k));
      model_ = models_.back();
      return true;
    }
    for (int i = 1; i <= k; ++i) {
      Press('Z', {VK_CONTROL, VK_SHIFT});
      Application->ProcessMessages();
      if (!IsState(static_cast<std::size_t>(n - 1 - k + i))) {
        ADD_FAILURE() << "Ctrl+Shift+Z x " << i << " is not the state " << i << " steps forward" << log
                      << Against(models_[static_cast<std::size_t>(n - 1 - k + i)]);
        return false;
      }
    }
    return true;
  }

  // The document saved and read back into another editor: it opens and saves to the same bytes.
  bool ReadsBack(std::string& log) {
    const std::string saved = RFF();
    TRFMemoryStream stream;
    stream.WriteBuffer(saved.data(), static_cast<Integer>(saved.size()));
    stream.SetPosition(0);
    const bool read = oracle_->EditData()->LoadRFFFromStream(&stream, nullptr);
    TRFMemoryStream again;
    const bool written = read && oracle_->EditData()->SaveRFFToStream(&again, nullptr);
    const bool same = written && std::string(static_cast<const char*>(again.Memory()),
                                             static_cast<std::size_t>(again.Size())) == saved;
    EXPECT_TRUE(same) << "the save does not read back (read " << read << ", written " << written << ")" << log;
    oracle_->EditData()->Clear();
    return same;
  }

  // The misspelt words of the document, each cell's (and the body's) text with them in brackets.
  std::string Marks() {
    std::string marks;
    for (TCustomRFData* unit : units_) {
      TCustomRFData* doc = unit->GetEditingDocument();
      for (int i = 0; i < doc->ItemCount(); ++i) {
        if (doc->GetItem(i)->StyleNo < 0) continue;
        const std::string t = doc->GetItemTextA(i);
        for (std::size_t k = 0; k < t.size(); ++k) {
          const bool in = RFIsMisspelledAt(doc->GetItem(i), static_cast<int>(k) + 1);
          const bool prev = k > 0 && RFIsMisspelledAt(doc->GetItem(i), static_cast<int>(k));
          if (in && !prev) marks += '[';
          if (!in && prev) marks += ']';
          marks += t[k];
        }
        if (!t.empty() && RFIsMisspelledAt(doc->GetItem(i), static_cast<int>(t.size()))) marks += ']';
        marks += '|';
      }
      marks += '\n';
    }
    return marks;
  }
  bool SpellingIdle() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      Application->ProcessMessages();
      CheckSynchronize(2);
      auto* thread = static_cast<TRFWordEnumThread*>(ed_->SpellingThread());
      if (thread && thread->Suspended() && thread->State == 0 && !thread->Delayed)
        return true;
      if (std::chrono::steady_clock::now() > until) return false;
    }
  }
  // The marks live spelling left against a fresh check of the same text.
  std::pair<std::string, std::string> LiveAndFreshMarks() {
    EXPECT_TRUE(SpellingIdle());
    const std::string live = Marks();
    ed_->StopLiveSpelling();
    ed_->StartLiveSpelling();
    EXPECT_TRUE(SpellingIdle());
    return {live, Marks()};
  }

  TRFTableItemInfo* table_ = nullptr;
  TRFTableItemInfo* nested_ = nullptr;
  TRFTableItemInfo* deep_ = nullptr;  // in the nested table's second cell, in some shapes
  TRichFlowEdit* oracle_ = nullptr;   // a body paragraph the word keys are checked in, and the reader of saves
  std::string caretError_;  // where typing left the caret elsewhere than after the character
  std::vector<TCustomRFData*> units_;
  std::map<TCustomRFData*, Chars> model_;
  // The document after every step and the model then; Ctrl+Z k times gives the state k steps back.
  std::vector<std::string> states_;
  std::vector<std::map<TCustomRFData*, Chars>> models_;
  std::optional<Chars> clipboard_;  // what a cut or copy took
  int clicks_ = 0, missed_ = 0;     // clicks into cells, and those that missed
  ListSpeller speller_;
};


// The command that runs one seed again.
std::string Reproduce(int seed) {
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0) std::snprintf(self, sizeof(self), "test_richtext_tables");
  return "QZ_CELL_MODEL_FIRST_SEED=" + std::to_string(seed) + " QZ_CELL_MODEL_SEEDS=1 " + self +
         " --gtest_filter='CellModel.CellsHold*'";
}

TEST_F(CellModel, CellsHoldWhatWasTypedUndoGivesTheStatesBackAndSpellingMarksAreFresh) {
  const char* count = std::getenv("QZ_CELL_MODEL_SEEDS");
  const char* from = std::getenv("QZ_CELL_MODEL_FIRST_SEED");
  const int seeds = count ? std::max(1, std::atoi(count)) : 13, first = from ? std::atoi(from) : 11;
  const std::vector<Chars> words = {u"eins", u"zwei", u"drei", u"Haus", u"Garten", u"Gartn", u"Xqzt", u"Tisc",
                                    u"ab", u"Wort", u"Gr\u00F6\u00DFe", u"Stra\u00DFe", u"\u03A9\u03BC\u03AD\u03B3\u03B1",
                                    u"\u043C\u0438\u0440"};
  static const Integer widths[] = {120, 330, 520};  // the view is 400 wide
  for (int seed = first; seed < first + seeds; ++seed) {
    std::mt19937 random(static_cast<unsigned>(seed));
    Shape shape;
    shape.width = widths[random() % 3];
    shape.unicode = random() % 2;
    shape.merged = random() % 2;
    shape.deep = random() % 2;
    ed_->StopLiveSpelling();
    ed_->DestroyInplaceEditor();
    Data()->Clear();
    Build(shape);
    std::string log = "\nseed " + std::to_string(seed) + " (width " + std::to_string(shape.width) +
                      (shape.unicode ? ", style 0 Unicode" : "") + (shape.merged ? ", merged" : "") +
                      (shape.deep ? ", nested two deep" : "") + "):";
    bool failed = false;
    std::string items = Items();  // after the last step
    for (int step = 0; step < 70 && !failed; ++step) {
      const Place p = Current();
      const bool typable = Typable(p);
      const unsigned kind = random() % 24;
      bool leftCell = false;
      if (!typable || kind == 0) {
        // into a cell that takes typing
        TCustomRFData* unit = units_[1 + random() % (units_.size() - 1)];
        for (int i = 0; i < 4 && !Typable(Place{unit}); ++i) unit = units_[1 + random() % (units_.size() - 1)];
        log += " click" + std::to_string(Index(unit));
        ClickInto(unit, static_cast<int>(random() % 6), log);
        leftCell = typable;
      } else if (kind <= 4) {
        const Chars& word = words[random() % words.size()];
        const bool space = random() % 2;
        log += " type '" + Show(word) + (space ? " '" : "'");
        TypeWord(word, space);
      } else if (kind == 5) {
        log += " wrap-space";
        SpaceAtWrap();
      } else if (kind == 6 || kind == 7) {
        const bool back = kind == 6;
        log += back ? " BackSpace" : " Delete";
        Press(back ? VK_BACK : VK_DELETE);
        // Delete in an empty last line goes back, as Backspace
        const Chars& text = model_[p.unit];
        const bool emptyLast = p.caret == static_cast<int>(text.size()) && p.caret > 0 &&
                               (text.back() == u'\r' || text.back() == u'\n');
        Edit(p, u"", back || emptyLast ? 1 : 0, back || emptyLast ? 0 : 1);
        Mark();
      } else if (kind == 8) {
        const bool shift = random() % 2;
        log += shift ? " Shift+Enter" : " Enter";
        MarkDeletion(p);
        Press(VK_RETURN, shift ? std::initializer_list<UINT>{VK_SHIFT} : std::initializer_list<UINT>{});
        Edit(p, shift ? u"\n" : u"\r", 0, 0);
        Mark();
      } else if (kind <= 10) {
        static const UINT keys[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_HOME, VK_END};
        const UINT key = keys[random() % 6];
        log += " key" + std::to_string(key);
        Press(key);
      } else if (kind == 11) {
        // a selection by Shift with arrows (and Ctrl: by words), which the next key takes
        const UINT key = random() % 2 ? VK_LEFT : VK_RIGHT;
        const bool ctrl = random() % 2;
        const int times = 1 + static_cast<int>(random() % 3);
        log += std::string(" Shift+") + (ctrl ? "Ctrl+" : "") + (key == VK_LEFT ? "Left" : "Right") + "x" +
               std::to_string(times);
        for (int i = 0; i < times; ++i)
          Press(key, ctrl ? std::initializer_list<UINT>{VK_SHIFT, VK_CONTROL} : std::initializer_list<UINT>{VK_SHIFT});
      } else if (kind == 12) {
        const bool back = random() % 2;
        log += back ? " Ctrl+BackSpace" : " Ctrl+Delete";
        WordKey(back ? VK_BACK : VK_DELETE);
      } else if (kind == 13) {
        Clipboard(random, log);
      } else if (kind == 14) {
        const bool shift = random() % 2;
        log += shift ? " Shift+Tab" : " Tab";
        Press(VK_TAB, shift ? std::initializer_list<UINT>{VK_SHIFT} : std::initializer_list<UINT>{});
        leftCell = true;
      } else if (kind == 15) {
        log += " click-out";
        failed = !ClickOut(log);
        leftCell = true;
      } else if (kind <= 18) {
        failed = !UndoSteps(1 + static_cast<int>(random() % 4), random() % 3 != 0, log);
      } else if (kind == 19) {
        // a misspelt word typed last into a cell with the walk done, the cell left at once
        static const char16_t* misspelt[] = {u"Gartn", u"Xqzt", u"Tisc"};
        EXPECT_TRUE(SpellingIdle());
        const Chars word = misspelt[random() % 3];
        log += " type '" + Show(word) + "'";
        TypeWord(word, false);
        const unsigned way = random() % 3;
        log += way == 0 ? " Tab" : way == 1 ? " Shift+Tab" : " click";
        if (way < 2) Press(VK_TAB, way ? std::initializer_list<UINT>{VK_SHIFT} : std::initializer_list<UINT>{});
        else if (auto point = PointIn(units_[1 + random() % (units_.size() - 1)], 1)) ClickAt(*point);
        leftCell = true;
      } else if (!Drag(random, log)) {
        log += "(none)";
      } else if (random() % 2) {
        failed = !UndoSteps(1 + static_cast<int>(random() % 2), true, log);
      }
      EXPECT_EQ(caretError_, "") << log;
      failed = failed || !caretError_.empty();
      for (TCustomRFData* unit : units_) {
        if (failed) break;
        EXPECT_EQ(Show(Lines(Text(unit))), Show(Lines(model_[unit]))) << log << Texts();
        failed = Lines(Text(unit)) != Lines(model_[unit]);
      }
      if (!failed && !IsState(states_.size() - 1)) {
        ADD_FAILURE() << "a step that is no change changed the document" << log << "\nitems before:" << items
                      << "items now:" << Items();
        failed = true;
      }
      if (states_.back().empty()) states_.back() = RFF();
      items = Items();
      if (!failed && leftCell && random() % 2 == 0) {
        if (ed_->InplaceEdit()) failed = !ClickOut(log);
        log += " spelling";
        const auto [live, fresh] = LiveAndFreshMarks();
        EXPECT_EQ(live, fresh) << log;
        failed = failed || live != fresh;
      }
    }
    failed = failed || !ReadsBack(log);
    if (failed) {
      ADD_FAILURE() << "seed " << seed << " fails; again by: " << Reproduce(seed);
      break;
    }
  }
  // the test's own faults stay rare, so that the steps are what they mean to be
  EXPECT_LE(missed_ * 20, clicks_) << missed_ << " of " << clicks_ << " clicks missed their cell";
}

// Backspace and Delete where they take nothing, and Ctrl+X with nothing selected, right after typing in the
// body or in a cell: live spelling, stopped for the change while it waits to go on after the typing, goes on.
TEST_F(CellModel, AKeyThatChangesNothingLeavesLiveSpellingGoingOn) {
  Build();
  struct Case {
    const char* name;
    bool inCell;
    UINT key;
    bool ctrl;
  } cases[] = {{"Delete at the document's end", false, VK_DELETE, false},
               {"Backspace at its start", false, VK_BACK, false},
               {"Ctrl+X with nothing selected", false, 'X', true},
               {"Delete at a cell's end", true, VK_DELETE, false},
               {"Backspace at a cell's start", true, VK_BACK, false},
               {"Ctrl+X with nothing selected in a cell", true, 'X', true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(SpellingIdle());
    if (c.inCell) ClickAt(*PointIn(table_->Cells(0, 0), 0));
    else Press(VK_END, {VK_CONTROL});
    TypeChar('x');
    if (c.key == VK_BACK) Press(VK_HOME, c.inCell ? std::initializer_list<UINT>{} : std::initializer_list<UINT>{VK_CONTROL});
    const std::string before = RFF();
    Press(c.key, c.ctrl ? std::initializer_list<UINT>{VK_CONTROL} : std::initializer_list<UINT>{});
    EXPECT_EQ(RFF(), before);
    EXPECT_EQ(static_cast<TRFWordEnumThread*>(ed_->SpellingThread())->State, 0);
    ed_->DestroyInplaceEditor();
  }
}

// Delete where a long word is cut across the lines of a narrow cell takes the character after the caret,
// at the end of a line as inside it.
TEST_F(CellModel, DeleteInACutWordTakesTheCharacterAfterTheCaret) {
  Build();
  ClickAt(*PointIn(nested_->Cells(0, 0), 0));
  const Chars word = u"abcdefghijklmnopqrstuvwxyz";
  TypeWord(word, false);
  TRFEditRFData* doc = ed_->InnermostEditor()->EditData();
  ASSERT_GT(doc->DrawItems()->Count(), 2);
  for (int k = 0; k < static_cast<int>(word.size()); ++k) {
    doc->SetCaretAt(0, k + 1, false);
    const std::string at = doc->IsCaretAtLineEnd() ? "at a line's end" : "inside a line";
    Press(VK_DELETE);
    EXPECT_EQ(Text(nested_->Cells(0, 0)), word.substr(0, k) + word.substr(k + 1)) << "Delete after " << k << ", " << at;
    Press('Z', {VK_CONTROL});
  }
}

// A word copied by a drag from one cell into another, undone and redone: the cell editor the records leave open
// is the table's edited cell still, so what is typed in it and a word then dragged out are steps of their own,
// and undo then redo of the drag gives the document back.
TEST_F(CellModel, ADragOutOfACellEditorThatUndoOpenedIsOneStep) {
  Build();
  ClickAt(*PointIn(table_->Cells(0, 2), 0));
  TypeWord(u"Gartn", false);
  std::optional<Place> dropAt;
  DWORD effect = DROPEFFECT_NONE;
  ed_->InnermostEditor()->EditData()->SetSelectionBounds(0, 1, 0, 6);
  ASSERT_TRUE(DropSelection(*PointIn(table_->Cells(1, 0), 0), true, dropAt, effect));
  ASSERT_EQ(effect, DWORD(DROPEFFECT_COPY));
  for (int i = 0; i < 2; ++i) Press('Z', {VK_CONTROL});
  for (int i = 0; i < 2; ++i) Press('Z', {VK_CONTROL, VK_SHIFT});
  Application->ProcessMessages();
  TCustomRFData* cell = Current().unit;
  ASSERT_NE(cell, Data());
  Press(VK_END, {VK_CONTROL});
  for (char c : std::string(" Wort")) Press(VkKeyScanEx(c, nullptr) & 0xFF, {}, AnsiString(1, c));
  Press(VK_RETURN);
  const std::string typed = RFF();
  TRFEditRFData* doc = ed_->InnermostEditor()->EditData();
  doc->SetSelectionBounds(0, doc->ItemEndOffset(0) - 4, 0, doc->ItemEndOffset(0));
  ASSERT_TRUE(DropSelection(*PointIn(Data(), 2), false, dropAt, effect));
  ASSERT_EQ(effect, DWORD(DROPEFFECT_MOVE));
  const std::string dragged = RFF();
  Press('Z', {VK_CONTROL});
  EXPECT_EQ(RFF(), typed);
  Press('Z', {VK_CONTROL, VK_SHIFT});
  Application->ProcessMessages();
  EXPECT_EQ(RFF(), dragged);
}

// In a cell of a table nested two deep, Tab to the next cell, then Ctrl+Z: the first takes back the last letter
// typed in the cell before, and Ctrl+Shift+Z gives it back (the editor of the nested cell, which has nothing to
// undo, hands the step to the editor around it).
TEST_F(CellModel, UndoAfterTabInATableNestedTwoDeepActsAtOnce) {
  Shape shape;
  shape.deep = true;
  Build(shape);
  std::string log;
  ClickInto(deep_->Cells(0, 0), 0, log);
  ASSERT_EQ(missed_, 0);
  TypeWord(u"Xqzt", false);
  Press(VK_TAB);
  ASSERT_EQ(Current().unit, deep_->Cells(0, 1));
  for (const char16_t* expected : {u"Xqz", u"Xq"}) {
    Press('Z', {VK_CONTROL});
    Application->ProcessMessages();
    EXPECT_EQ(Show(Text(deep_->Cells(0, 0))), Show(expected));
  }
  Press('Z', {VK_CONTROL, VK_SHIFT});
  Application->ProcessMessages();
  EXPECT_EQ(Show(Text(deep_->Cells(0, 0))), "Xqz");
}


// A word moved by a drag from a cell of a table nested two deep into the outer table's cell around it: the
// deletion and the insertion are one step, undone and redone whole.
TEST_F(CellModel, AWordMovedOutOfATableNestedTwoDeepIsRedoneWhole) {
  Shape shape;
  shape.deep = true;
  Build(shape);
  std::string log;
  ClickInto(deep_->Cells(0, 1), 0, log);
  ASSERT_EQ(missed_, 0);
  TypeWord(u"Wort", true);
  TypeWord(u"eins", false);
  const std::string typed = RFF();
  ed_->InnermostEditor()->EditData()->SetSelectionBounds(0, 1, 0, 5);
  std::optional<Place> dropAt;
  DWORD effect = DROPEFFECT_NONE;
  ASSERT_TRUE(DropSelection(*PointIn(table_->Cells(1, 1), 2), false, dropAt, effect));
  ASSERT_EQ(effect, DWORD(DROPEFFECT_MOVE));
  ASSERT_EQ(Show(Text(table_->Cells(1, 1))), "inWortner:\r#");
  const std::string dragged = RFF();
  Press('Z', {VK_CONTROL});
  Application->ProcessMessages();
  EXPECT_EQ(RFF(), typed);
  Press('Z', {VK_CONTROL, VK_SHIFT});
  Application->ProcessMessages();
  EXPECT_EQ(RFF(), dragged);
  EXPECT_EQ(Show(Text(table_->Cells(1, 1))), "inWortner:\r#");
}

}  // namespace
}  // namespace qz::test
