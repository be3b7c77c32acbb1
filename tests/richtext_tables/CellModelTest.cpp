// Editing narrow table cells by keys, clicks and drags against a plain model: seeded random sequences of
// typed words, Space where a line wraps, BackSpace, Delete, Enter, Shift+Enter, caret keys, Tab, clicks into
// and out of cells, undo and redo, and words dragged within, between and out of cells (a nested table's too).
// After every step each cell (and the body) holds the model's text; undo then redo gives the document back
// byte for byte; once the editors are closed, the live-spelling marks are those of a fresh check.
// QZ_CELL_MODEL_SEEDS and QZ_CELL_MODEL_FIRST_SEED choose the seeds (11 to 23 by default).
#include "TableFixture.h"

#include "platform/classes/Threads.h"
#include "platform/gui/Ole.h"
#include "platform/gui/WinUser.h"
#include "richtext/tables/table/RFTInplace.h"
#include "richtext/view/control/RFClipboardFormats.h"
#include "richtext/view/edit/RFThread.h"
#include "richtext/view/format/RFWordPaint.h"
#include "tests/support/OwnDrag.h"
#include "tests/support/SimulatedInput.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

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
  ~CellModel() override {
    ed_->StopLiveSpelling();
    TableTabAddsRow = true;
  }

  // "Brief", a 3 x 3 table of narrow cells whose middle cell holds "inner:" and a table of two cells, "after".
  void Build() {
    TableTabAddsRow = false;
    table_ = InsertTable(3, 3, "Brief");
    table_->BestWidth = 330;
    TRFTableCellData* middle = table_->Cells(1, 1);
    SetText(middle, "inner:");
    nested_ = new TRFTableItemInfo(1, 2, middle);
    middle->AddItem("", nested_);
    Data()->AddRawText("after", 0, 0);
    table_->RequestWidthRecalc();
    ed_->Format();
    ed_->ClearUndo();
    units_ = {Data()};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) units_.push_back(table_->Cells(r, c));
    units_.push_back(nested_->Cells(0, 0));
    units_.push_back(nested_->Cells(0, 1));
    for (TCustomRFData* unit : units_) model_[unit] = Text(unit);
    ed_->OnSpellingCheck = TRFSpellingCheckEvent(&speller_, &ListSpeller::Check);
    ed_->SetFocus();
    ed_->StartLiveSpelling();
    Application->ProcessMessages();
  }

  // The text of a cell (or of the body): paragraphs "\r", line breaks "\n", a table "#".
  static std::string Text(TCustomRFData* unit) {
    TCustomRFData* doc = unit->GetEditingDocument();
    std::string text;
    for (int i = 0; i < doc->ItemCount(); ++i) text += Separator(doc, i) + ItemText(doc, i);
    return text;
  }
  static std::string Separator(TCustomRFData* doc, int i) {
    const TCustomRFItemInfo* item = doc->GetItem(i);
    if (i == 0) return "";
    return item->GetLineBreakBefore() ? "\n" : !item->GetContinuesPara() ? "\r" : "";
  }
  static std::string ItemText(TCustomRFData* doc, int i) {
    const TCustomRFItemInfo* item = doc->GetItem(i);
    if (item->StyleNo >= 0) return doc->GetItemTextA(i);
    return dynamic_cast<const TRFTableItemInfo*>(item) ? "#" : "?";
  }
  // The lines of a text: Enter on a line begun by Shift+Enter may give the new paragraph the line break.
  static std::string Lines(std::string text) {
    std::replace(text.begin(), text.end(), '\n', '\r');
    return text;
  }
  // The place before offset offs of item i in the text of doc.
  static int Linear(TCustomRFData* doc, int i, int offs) {
    int at = 0;
    for (int k = 0; k < i; ++k) at += static_cast<int>(Separator(doc, k).size() + ItemText(doc, k).size());
    at += static_cast<int>(Separator(doc, i).size());
    return at + (doc->GetItem(i)->StyleNo >= 0 ? offs - 1 : offs);
  }

  std::string Texts() {
    std::string all = "\n";
    for (TCustomRFData* unit : units_) all += Text(unit) + " / " + model_[unit] + "\n";
    return all;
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
  bool Typable(const Place& p) { return p.unit != Data() && model_[p.unit].find('#') == std::string::npos; }

  // The model's change for a key that edits text at the place.
  void Edit(const Place& p, const std::string& insert, int deleteBefore, int deleteAfter) {
    std::string& text = model_[p.unit];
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

  void Press(UINT vk, std::initializer_list<UINT> modifiers = {}, const AnsiString& text = {}) {
    PressKeys(GetFocus(), vk, modifiers, text);
  }
  // A character typed at the caret, which stands after it then.
  void TypeChar(char c) {
    const Place p = Current();
    Press(VkKeyScanEx(c, nullptr) & 0xFF, {}, AnsiString(1, c));
    Edit(p, std::string(1, c), 0, 0);
    const Place after = Current();
    const int expected = (p.selStart != p.selEnd ? p.selStart : p.caret) + 1;
    if (after.unit != p.unit || after.caret != expected)
      caretError_ += "'" + std::string(1, c) + "' left the caret at " + std::to_string(after.caret) + ", not " +
                     std::to_string(expected) + "; ";
  }
  void TypeWord(const std::string& word, bool space) {
    for (char c : word) TypeChar(c);
    if (space) TypeChar(' ');
  }
  // Letters typed until the next one would wrap, then a space, which stands where the line wraps, and a word.
  void SpaceAtWrap() {
    TRFEditRFData* doc = ed_->InnermostEditor()->EditData();
    auto caretTop = [doc] { return doc->DrawItems()->GetItems(doc->CaretDrawItemNo)->Top; };
    for (int i = 0; i < 40; ++i) {
      const Integer top = caretTop();
      TypeChar(static_cast<char>('a' + i % 26));
      if (caretTop() != top) {
        const Place p = Current();
        Press(VK_BACK);
        Edit(p, "", 1, 0);
        break;
      }
    }
    TypeWord(" und", false);
  }

  // The screen point before character `chars` of the first line of a cell (or the last line of the body).
  std::optional<POINT> PointIn(TCustomRFData* unit, int chars) {
    auto* doc = dynamic_cast<TCustomRFFormattedData*>(unit->GetEditingDocument());
    if (!doc || doc->DrawItems()->Count() == 0) return std::nullopt;
    const TRFDrawLineInfo* d = doc->DrawItems()->GetItems(unit == Data() ? doc->DrawItems()->Count() - 1 : 0);
    const Integer x = d->Left + std::min<Integer>(chars * 8, d->Width) + 1, y = d->Top + 2;
    if (auto* editor = dynamic_cast<TRFTableInplaceEdit*>(
            dynamic_cast<TRichFlowRFData*>(doc) ? static_cast<TRichFlowRFData*>(doc)->RichFlow() : nullptr))
      return editor->ClientToScreen(POINT{x - doc->GetHOffs(), y - doc->GetVOffs()});
    // A document painted by the outer editor: not a cell of the table nested in the cell being edited.
    if (unit != Data() && (nested_->Cells(0, 0) == unit || nested_->Cells(0, 1) == unit) && table_->CellEditor &&
        table_->CellEditor->Cell == table_->Cells(1, 1))
      return std::nullopt;
    Integer x0 = 0, y0 = 0;
    if (unit != Data()) doc->GetOrigin(x0, y0);
    return ed_->ClientToScreen(POINT{x0 + x - Data()->GetHOffs(), y0 + y - Data()->GetVOffs()});
  }
  void ClickAt(POINT screen) {
    const POINT p = ed_->ScreenToClient(screen);
    MouseAt(ed_->Handle(), p, MouseAction::Down);
    MouseAt(ed_->Handle(), p, MouseAction::Up);
    Application->ProcessMessages();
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
      const std::string t = doc->GetItemTextA(i);
      for (std::size_t k = 0; k < t.size(); ++k)
        if (t[k] != ' ' && (k == 0 || t[k - 1] == ' ')) words.emplace_back(i, static_cast<int>(k) + 1);
    }
    if (words.empty()) return false;
    const auto [item, start] = words[random() % words.size()];
    const std::string t = doc->GetItemTextA(item);
    int end = start;
    while (end <= static_cast<int>(t.size()) && t[static_cast<std::size_t>(end - 1)] != ' ') ++end;
    TCustomRFData* target = random() % 3 ? AnyUnit(random) : Data();
    const std::optional<POINT> p = PointIn(target, static_cast<int>(random() % 6));
    if (!p) return false;
    doc->SetSelectionBounds(item, start, item, end);
    const Place source = Current();
    const std::string word = t.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(end - start));
    const bool copy = random() % 3 == 0;
    log += " drag '" + word + "'" + (copy ? " copy" : "");
    DWORD effect = DROPEFFECT_NONE;
    std::optional<Place> dropAt;
    if (!DropSelection(*p, copy, dropAt, effect)) return false;
    auto index = [this](TCustomRFData* unit) {
      return std::to_string(std::find(units_.begin(), units_.end(), unit) - units_.begin());
    };
    log += "(" + index(source.unit) + ">" + (dropAt ? index(dropAt->unit) + "@" + std::to_string(dropAt->caret) : "-") +
           " effect " + std::to_string(effect) + ")";
    if (!dropAt || effect == DROPEFFECT_NONE) return true;
    const bool inside = dropAt->unit == source.unit && dropAt->caret >= source.selStart && dropAt->caret <= source.selEnd;
    if (inside) return true;
    if (!copy) {
      Edit(source, "", 0, 0);
      if (dropAt->unit == source.unit && dropAt->caret > source.selStart)
        dropAt->caret -= source.selEnd - source.selStart;
    }
    Edit(*dropAt, word, 0, 0);
    return true;
  }

  // Ctrl+Z n times, then Ctrl+Shift+Z n times (the redo list is empty before): the document as it was, byte
  // for byte.
  bool UndoRedoRestores(int n, std::string& log) {
    log += " undo-redo" + std::to_string(n);
    const std::string before = RFF();
    for (int i = 0; i < n; ++i) Press('Z', {VK_CONTROL});
    for (int i = 0; i < n; ++i) Press('Z', {VK_CONTROL, VK_SHIFT});
    Application->ProcessMessages();
    const std::string after = RFF();
    EXPECT_EQ(after, before) << log;
    return after == before;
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
  std::string caretError_;  // where typing left the caret elsewhere than after the character
  std::vector<TCustomRFData*> units_;
  std::map<TCustomRFData*, std::string> model_;
  ListSpeller speller_;
};

TEST_F(CellModel, CellsHoldWhatWasTypedUndoRedoIsExactAndSpellingMarksAreFresh) {
  const char* count = std::getenv("QZ_CELL_MODEL_SEEDS");
  const char* from = std::getenv("QZ_CELL_MODEL_FIRST_SEED");
  const int seeds = count ? std::max(1, std::atoi(count)) : 13, first = from ? std::atoi(from) : 11;
  const std::vector<std::string> words = {"eins", "zwei", "drei", "vier", "fuenf", "Haus", "Garten", "Gartn",
                                          "Xqzt", "Tisc", "ab", "Wort"};
  for (int seed = first; seed < first + seeds; ++seed) {
    std::mt19937 random(static_cast<unsigned>(seed));
    ed_->StopLiveSpelling();
    ed_->DestroyInplaceEditor();
    Data()->Clear();
    Build();
    std::string log = "seed " + std::to_string(seed) + ":";
    bool failed = false;
    for (int step = 0; step < 70 && !failed; ++step) {
      const Place p = Current();
      const bool typable = Typable(p);
      const unsigned kind = random() % 20;
      bool leftCell = false;
      if (!typable || kind == 0) {
        // into a cell that takes typing (a first click may only close an editor)
        TCustomRFData* unit = units_[1 + random() % (units_.size() - 1)];
        if (unit == table_->Cells(1, 1) || random() % 3 == 0) unit = nested_->Cells(0, random() % 2);
        log += " click";
        if (auto point = PointIn(unit, static_cast<int>(random() % 6))) ClickAt(*point);
        leftCell = typable;
      } else if (kind <= 4) {
        const std::string& word = words[random() % words.size()];
        const bool space = random() % 2;
        log += " type '" + word + (space ? " '" : "'");
        TypeWord(word, space);
      } else if (kind == 5) {
        log += " wrap-space";
        SpaceAtWrap();
      } else if (kind == 6 || kind == 7) {
        const bool back = kind == 6;
        log += back ? " BackSpace" : " Delete";
        Press(back ? VK_BACK : VK_DELETE);
        // Delete in an empty last line goes back, as Backspace
        const std::string& text = model_[p.unit];
        const bool emptyLast = p.caret == static_cast<int>(text.size()) && p.caret > 0 &&
                               (text.back() == '\r' || text.back() == '\n');
        Edit(p, "", back || emptyLast ? 1 : 0, back || emptyLast ? 0 : 1);
      } else if (kind == 8) {
        const bool shift = random() % 2;
        log += shift ? " Shift+Enter" : " Enter";
        Press(VK_RETURN, shift ? std::initializer_list<UINT>{VK_SHIFT} : std::initializer_list<UINT>{});
        Edit(p, shift ? "\n" : "\r", 0, 0);
      } else if (kind <= 11) {
        static const UINT keys[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_HOME, VK_END};
        const UINT key = keys[random() % 6];
        log += " key" + std::to_string(key);
        Press(key);
      } else if (kind == 12) {
        const bool shift = random() % 2;
        log += shift ? " Shift+Tab" : " Tab";
        Press(VK_TAB, shift ? std::initializer_list<UINT>{VK_SHIFT} : std::initializer_list<UINT>{});
        leftCell = true;
      } else if (kind == 13) {
        log += " click-out";
        ClickAt(*PointIn(Data(), 2));
        leftCell = true;
      } else if (kind <= 16) {
        failed = !UndoRedoRestores(1 + static_cast<int>(random() % 3), log);
      } else if (kind == 17) {
        // a misspelt word typed last into a cell with the walk done, the cell left at once
        static const char* misspelt[] = {"Gartn", "Xqzt", "Tisc"};
        EXPECT_TRUE(SpellingIdle());
        const std::string word = misspelt[random() % 3];
        log += " type '" + word + "'";
        TypeWord(word, false);
        const unsigned way = random() % 3;
        log += way == 0 ? " Tab" : way == 1 ? " Shift+Tab" : " click";
        if (way < 2) Press(VK_TAB, way ? std::initializer_list<UINT>{VK_SHIFT} : std::initializer_list<UINT>{});
        else if (auto point = PointIn(units_[1 + random() % (units_.size() - 1)], 1)) ClickAt(*point);
        leftCell = true;
      } else if (!Drag(random, log)) {
        log += "(none)";
      } else if (random() % 2) {
        failed = !UndoRedoRestores(1 + static_cast<int>(random() % 2), log);
      }
      EXPECT_EQ(caretError_, "") << log;
      failed = failed || !caretError_.empty();
      for (TCustomRFData* unit : units_) {
        if (failed) break;
        EXPECT_EQ(Lines(Text(unit)), Lines(model_[unit])) << log << Texts();
        failed = Lines(Text(unit)) != Lines(model_[unit]);
      }
      if (!failed && leftCell && random() % 2 == 0) {
        if (ed_->InplaceEdit()) ClickAt(*PointIn(Data(), 2));
        log += " spelling";
        const auto [live, fresh] = LiveAndFreshMarks();
        EXPECT_EQ(live, fresh) << log;
        failed = live != fresh;
      }
    }
    if (failed) break;
  }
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
  const std::string word = "abcdefghijklmnopqrstuvwxyz";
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
  TypeWord("Gartn", false);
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

}  // namespace
}  // namespace qz::test
