// The statement form against a model of what its user sees. Sequences of steps (a percent text, something in
// between, an end of the edit) go through the window system's input; after every step the form must show
// what the model says: "Summe" the sum typed by hand since the last change of the lines, else the sum of the
// counted lines; one bell per refused text and per character the percent editor drops, none else; a typed
// character in the editor or in its cell unless a refusal or Esc dropped the edit; a percent cell never
// holding a text the check refuses; F3 writing what "Summe" shows once the open edit is committed, Esc and
// "&Abbrechen" writing nothing.
#include "edits/IFloatEdit.h"
#include "flatui/FlatControls.h"
#include "grid/ExtStringGrid.h"
#include "module/forms/UFunction1.h"
#include "module/forms/core/UStatementCalc.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/ComCtrls.h"
#include "platform/gui/Imm.h"
#include "platform/rtl/StrUtils.h"
#include "module/hostlink/UTolvanPipeConnect.h"
#include "tests/hostlink/HostLinkTestSupport.h"
#include "tests/module/StatementFormFixture.h"
#include "tests/support/SimulatedInput.h"
#include "tests/support/LongTests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace qz {
namespace {

constexpr int kLines = 30, kEditedLine = 2, kPercentCol = 2, kTickCol = 3;
// Each sequence is played twice: key by key and in bursts. The sanitizer build plays fewer. The sequences are
// played in slices side by side.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kKeyStreamSequences = 300;
#else
constexpr int kKeyStreamSequences = 2000;
#endif
constexpr int kKeyStreamSlices = 8;

enum class TFocus { Editor, Grid, Sum, Other };

// What the user sees of the form at one moment.
struct TSeen {
  bool open = false;
  std::vector<AnsiString> percent;  // per line, 1-based
  std::vector<bool> ticked;
  AnsiString sum;
  AnsiString written;  // the footer written back, empty while none
  bool editing = false;  // a text edit is open (its editor shown or scrolled out of view)
  bool editorShown = false;
  int line = 0, col = 0;  // the current cell
  AnsiString editorText;
  int selStart = 0, selLength = 0;
  TFocus focus = TFocus::Other;
  bool editorHoldsCell = false;  // the grid's editor holds the current cell
  AnsiString templateText;  // the template as its editor holds it, while the form is open
};

// The sum of the counted lines as the statement defines it: a ticked line adds its percentage of its price,
// its whole price without one.
double CountedSum(const TSeen& s, const std::vector<double>& prices) {
  double sum = 0;
  for (int line = 1; line <= kLines; ++line) {
    if (!s.ticked[line]) continue;
    AnsiString p = s.percent[line];
    for (char& c : p)
      if (c == ',') c = '.';
    const double percent = p.empty() ? 0 : std::stod(p);
    sum += percent > 0 ? prices[line] * percent / 100 : prices[line];
  }
  return sum;
}

// An amount as the sum field or the written footer show it ("1.234,5" or "1234,50").
double Amount(AnsiString text) {
  AnsiString plain;
  for (char c : text)
    if (c != '.') plain += c == ',' ? '.' : c;
  return plain.empty() ? 0 : std::stod(plain);
}

// The keys typed into an edit control: the selection gives way to the first character.
AnsiString Typed(const AnsiString& text, int selStart, int selLength, const AnsiString& chars) {
  return text.substr(0, selStart) + chars + text.substr(selStart + selLength);
}

// BackSpace, then Delete, each pressed n + 1 times from the selection given: the text before the last press
// that changed it, which an undo brings back; none when no press changed it.
std::optional<AnsiString> UndoAfterEmptying(AnsiString text, int start, int length, std::size_t n) {
  std::optional<AnsiString> undo;
  auto erase = [&](int at, int count) {
    undo = text;
    text.erase(static_cast<std::size_t>(at), static_cast<std::size_t>(count));
    length = 0;
  };
  for (bool back : {true, false})
    for (std::size_t i = 0; i <= n; ++i) {
      if (length > 0) erase(start, length);
      else if (back && start > 0) erase(--start, 1);
      else if (!back && start < static_cast<int>(text.size())) erase(start, 1);
    }
  return undo;
}

class StatementFormModel : public StatementFormWriting {
 protected:
  // One step: what it does, and how the model reads it.
  struct TStep {
    const char* name;
    std::function<void()> act;
    AnsiString typed{};              // characters typed into the focused control
    const char* replaced = nullptr;  // a text that replaces the editor's selection (a paste) or all of it
    bool wholeText = false;          // replaced is the editor's whole text
    bool drops = false;              // the Space end: dropped by the percent editor, a tick elsewhere
    bool esc = false, abort = false, handSum = false;
    bool paste = false;      // replaces the editor's selection by what the clipboard holds
    bool selectAll = false;  // Ctrl+A: the open edit's whole text selected
    bool copy = false;       // Ctrl+C: the open edit's selection on the clipboard
    bool undo = false;       // Ctrl+Z: the open edit's text as its undo leaves it
    bool asEnter = false;    // Ctrl+Enter: what Enter leaves in the same state
    bool takesOver = false;  // F3 and "&\xDC" "bernehmen": the form ends and writes unless a bell refused
  };

  void SetUp() override {
    StatementFormWriting::SetUp();
    prices_.assign(kLines + 1, 10);
    const double first[] = {600, 400, 540, 900};
    for (int i = 0; i < 4; ++i) prices_[i + 1] = first[i];
    Clipboard()->SetAsText("12,5");
  }

  // A fresh form of thirty lines, shown with the grid focused, lines `firstTicked` to 2 (400,00) ticked.
  void NewStatement(int firstTicked) {
    DeleteFile(form_->Store()->FileName());
    DeleteFile(PlacementFileName(""));  // each form at its stored size, whatever the one before saved
    NewForm("S=[\xA7 35a Summe Netto]");
    grid_ = form_->ADV;
    grid_->SetRowCount(kLines + 1);
    for (int line = 1; line <= kLines; ++line) {
      grid_->SetCells(0, line, "Artikel " + IntToStr(line));
      grid_->SetCells(1, line, IntToStr(static_cast<int>(prices_[line])) + ",00");
      grid_->AddCheckBox(kTickCol, line, line >= firstTicked && line <= kEditedLine, false);
    }
    form_->RecalcSum();
    form_->Show();
    grid_->SetFocus();
  }

  // A fresh form: thirty lines, line 2 (400,00) ticked at 10 %; its percent cell opened by a click.
  void Start() {
    NewStatement(kEditedLine);
    grid_->SetCells(kPercentCol, kEditedLine, "10");
    form_->RecalcSum();
    Application->ProcessMessages();
    handSum_.reset();
    undo_.reset();
    seen_ = See();
    clipboard_ = "12,5";
    Clipboard()->SetAsText(clipboard_);
    Do(clickCell("percent cell of line 2", kPercentCol, [] { return kEditedLine; }));
  }

  TSeen See() {
    TSeen s;
    s.open = form_->Visible();
    s.percent.assign(kLines + 1, "");
    s.ticked.assign(kLines + 1, false);
    for (int line = 1; line <= kLines; ++line) {
      s.percent[line] = grid_->Cells(kPercentCol, line);
      bool state = false;
      s.ticked[line] = grid_->GetCheckBoxState(kTickCol, line, state) && state;
    }
    s.sum = form_->SummeFloat->Text();
    if (s.open) s.templateText = form_->PH->Text();
    if (form_->LocateKey("RTFFOOT")) s.written = form_->MapKM()->FieldByName("ValueA")->AsString();
    if (!s.open && !s.written.empty()) {  // the template shows the written amount behind "S="
      TStringStream rtf(s.written);
      form_->PH->LoadFromStream(&rtf);
      s.written = form_->PH->Text();
    }
    s.editing = grid_->TextEditing();
    s.line = grid_->Row();
    s.col = grid_->Col();
    TInplaceEdit* editor = grid_->InplaceEditor();
    s.editorHoldsCell = grid_->EditOpen();
    if (editor && editor->HandleAllocated()) {
      s.editorShown = editor->IsShown();
      s.editorText = editor->Text();
      s.selStart = editor->SelStart();
      s.selLength = editor->SelLength();
    }
    const HWND focus = GetFocus();
    s.focus = editor && editor->HandleAllocated() && focus == editor->Handle() ? TFocus::Editor
              : focus == grid_->Handle()                                     ? TFocus::Grid
              : focus == form_->SummeFloat->Handle()                         ? TFocus::Sum
                                                                             : TFocus::Other;
    return s;
  }

  // The text of the edit open on the current line that differs from its cell; none without one.
  static std::optional<AnsiString> Pending(const TSeen& s) {
    if (!s.editing || s.col != kPercentCol || s.editorText == s.percent[s.line]) return std::nullopt;
    return s.editorText;
  }

  // The open edit goes on unchanged: its editor, cell and text, so also what an undo brings back.
  static bool SameEdit(const TSeen& a, const TSeen& b) {
    return a.editorHoldsCell && b.editorHoldsCell && b.editing && a.line == b.line && a.col == b.col &&
           a.editorText == b.editorText && a.percent == b.percent;
  }

  // Whether typing reaches the percent editor: it has the focus, or the grid has it on a percent cell.
  static bool TypesIntoPercent(const TSeen& s) {
    return s.col == kPercentCol && (s.focus == TFocus::Editor || s.focus == TFocus::Grid);
  }

  // Runs a step and checks the model's invariants; false once the form is closed.
  bool Do(const TStep& step) {
    SCOPED_TRACE(AnsiString("step: ") + step.name);
    const TSeen before = seen_;
    const int bells = beeps_;
    step.act();
    const TSeen after = See();
    seen_ = after;
    const std::optional<AnsiString> pending = Pending(before);
    int expectedBells = 0;
    // Characters into the percent editor: digits and separators stay, anything else beeps and is dropped.
    std::optional<AnsiString> editorExpected;
    // A grid without an open edit opens one with the cell's text, all selected; a paste needs an open edit.
    const bool fresh = before.focus == TFocus::Grid && !before.editorHoldsCell;
    const bool paste = step.paste || (step.replaced && !step.wholeText);
    if (TypesIntoPercent(before) && (!step.typed.empty() || step.replaced || step.paste || step.drops) &&
        !(fresh && paste)) {
      const AnsiString text = fresh ? before.percent[before.line] : before.editorText;
      const int start = fresh ? 0 : before.selStart, length = fresh ? static_cast<int>(text.size()) : before.selLength;
      if (fresh) undo_.reset();  // the editor opens with nothing to undo
      if (step.wholeText) {
        editorExpected = AnsiString(step.replaced);
        const std::size_t n = std::max(before.editorText.size(), before.percent[before.line].size());
        if (auto undo = UndoAfterEmptying(text, start, length, n)) undo_ = undo;
      } else if (step.paste || step.replaced) {
        editorExpected = Typed(text, start, length, step.paste ? clipboard_ : AnsiString(step.replaced));
        undo_.reset();  // the grid's editor sets the pasted text: nothing to undo
      } else if (step.drops) {
        editorExpected = text, ++expectedBells;
      } else {
        editorExpected = Typed(text, start, length, step.typed);
        undo_ = Typed(text, start, length, step.typed.substr(0, step.typed.size() - 1));
      }
    }
    // Select all, copy and undo act on the open edit, wherever its cell is scrolled, and bring it into view.
    const bool editKey = step.selectAll || step.copy || step.undo;
    if (editKey && TypesIntoPercent(before) && before.editorHoldsCell) {
      editorExpected = before.editorText;
      if (step.undo && undo_) editorExpected = std::exchange(*undo_, before.editorText);
      EXPECT_TRUE(after.editorShown && after.focus == TFocus::Editor) << "the view does not follow the edit";
      if (step.selectAll) {
        EXPECT_TRUE(after.selStart == 0 && after.selLength == static_cast<int>(after.editorText.size()))
            << "select all left [" << after.selStart << "+" << after.selLength << "]";
      }
      if (step.copy && before.selLength > 0) clipboard_ = before.editorText.substr(before.selStart, before.selLength);
    }
    EXPECT_EQ(Clipboard()->AsText(), clipboard_) << "the clipboard";
    if (!editorExpected && !SameEdit(before, after)) undo_.reset();
    if (editorExpected) {
      EXPECT_TRUE(after.editing && after.line == before.line) << "the edit was closed by typing";
      EXPECT_EQ(after.editorText, *editorExpected) << "typed into the percent editor";
    }
    if (pending && !editorExpected) {
      const int line = before.line;
      const bool stored = after.percent[line] == *pending;
      const bool kept = after.editing && after.line == line && after.editorText == *pending;
      if (stored) {
        EXPECT_TRUE(IsPercentText(*pending)) << "a refused text was stored";
      } else if (!kept) {
        EXPECT_EQ(after.percent[line], before.percent[line]) << "line " << line;
        if (!step.esc) {
          EXPECT_FALSE(IsPercentText(*pending)) << "\"" << *pending << "\" typed into line " << line << " was dropped";
          ++expectedBells;
          // Refused: the editor back on the old text in view, or the edit ended as the focus left the grid.
          if (after.open && after.editing) {
            EXPECT_EQ(after.line, line);
            EXPECT_TRUE(after.editorShown) << "the view does not show the refused cell's editor";
            EXPECT_EQ(after.editorText, before.percent[line]);
          }
        }
      }
    }
    EXPECT_EQ(beeps_ - bells, expectedBells) << "bells";
    if (step.takesOver && beeps_ == bells) {
      EXPECT_FALSE(after.open) << "the statement was not taken over";
    }
    for (int line = 1; line <= kLines; ++line)
      EXPECT_TRUE(IsPercentText(after.percent[line])) << "line " << line << " holds \"" << after.percent[line] << "\"";
    // The sum typed by hand lasts until a line changes.
    if (after.percent != before.percent || after.ticked != before.ticked) handSum_.reset();
    if (step.handSum || (before.focus == TFocus::Sum && after.sum != before.sum)) handSum_ = after.sum;
    const double expected = handSum_ ? Amount(*handSum_) : CountedSum(after, prices_);
    if (after.open) {
      EXPECT_NEAR(Amount(after.sum), expected, 0.005) << "\"Summe\" shows " << after.sum;
      EXPECT_EQ(after.written, "") << "written while the form stays open";
    } else if (step.esc || step.abort) {
      EXPECT_EQ(after.written, "") << "written on closing without taking over";
    } else {
      EXPECT_NEAR(Amount(after.written.substr(after.written.find('=') + 1)), expected, 0.005)
          << "written: " << after.written;
    }
    return after.open;
  }

  // Runs steps until the form closes; a form still open takes F3 last. Prints the sequence on a failure.
  // A sequence with Ctrl+Enter runs again up to its first one with Enter in its place, which must leave the
  // same texts, sum, written value and bells.
  void Run(const std::vector<const TStep*>& steps) {
    AnsiString name;
    for (const TStep* s : steps) name += AnsiString(name.empty() ? "" : " / ") + s->name;
    SCOPED_TRACE("sequence: " + name);
    Start();
    bool open = true;
    std::optional<std::pair<TSeen, int>> byCtrlEnter;
    for (std::size_t i = 0; i < steps.size() && open; ++i) {
      const int bells = beeps_;
      open = Do(*steps[i]);
      if (steps[i]->asEnter && !byCtrlEnter) byCtrlEnter.emplace(seen_, beeps_ - bells);
    }
    if (open) Do(f3_);
    if (!byCtrlEnter) return;
    SCOPED_TRACE("Enter in the place of Ctrl+Enter");
    Start();
    std::pair<TSeen, int> byEnter;
    for (const TStep* s : steps) {
      const int bells = beeps_;
      Do(s->asEnter ? enter_ : *s);
      byEnter = {seen_, beeps_ - bells};
      if (s->asEnter) break;
    }
    const TSeen &a = byCtrlEnter->first, &b = byEnter.first;
    EXPECT_EQ(a.percent, b.percent);
    EXPECT_EQ(a.editorText, b.editorText);
    EXPECT_EQ(a.editing, b.editing);
    EXPECT_EQ(Point(a.col, a.line), Point(b.col, b.line));
    EXPECT_EQ(a.sum, b.sum);
    EXPECT_EQ(a.written, b.written);
    EXPECT_EQ(byCtrlEnter->second, byEnter.second) << "bells";
  }

  // The user types into the grid only; the sum field gets its own step.
  bool GridFocused() {
    const HWND focus = GetFocus();
    TInplaceEdit* editor = grid_->InplaceEditor();
    return focus && (focus == grid_->Handle() || (editor && editor->HandleAllocated() && focus == editor->Handle()));
  }
  void TypeInGrid(const char* text) {
    if (GridFocused()) TypeKeys(nullptr, text);
  }
  // A key with Ctrl, pressed while the grid or its editor holds the focus.
  TStep ctrlKeyInGrid(const char* name, UINT vk) {
    return {name, [=, this] {
              if (GridFocused()) PressKeys(nullptr, vk, {VK_CONTROL});
            }};
  }
  // A key with at most one modifier held around it; text is the character it types.
  TStep key(const char* name, UINT vk, UINT modifier = 0, const AnsiString& text = {}) {
    return {name, [=] { modifier ? PressKeys(nullptr, vk, {modifier}, text) : PressKeys(nullptr, vk, {}, text); }};
  }
  void ClickCell(int col, int line) {
    const TRect r = grid_->CellRect(col, line);
    ClickAt(grid_->Handle(), Point(r.left + 10, r.top + 5));
  }
  TStep clickCell(const char* name, int col, std::function<int()> line) {
    return {name, [=, this] { ClickCell(col, line()); }};
  }
  // The vertical bar's parts, on the grid's non-client right edge: the bar tracks a press until its release.
  void BarPress(int y) {
    const TPoint at(grid_->Width() - 9, y < 0 ? grid_->Height() + y : y);
    SimulateMouse(grid_->Handle(), at, MouseAction::Down);
    SimulateMouse(grid_->Handle(), at, MouseAction::Up);
    Application->ProcessMessages();
  }
  void Track() { BarPress(-40); }

  std::vector<TStep> texts_ = [this] {
    std::vector<TStep> texts = {
      {"25", [this] { TypeInGrid("25"); }, "25"},
      {"150", [this] { TypeInGrid("150"); }, "150"},
      {"unchanged", [] {}},
      {"emptied",  // BackSpace and Delete as often as the text is long, wherever the caret stands
       [this] {
         if (!GridFocused()) return;
         const std::size_t n = std::max(grid_->InplaceEditor() ? grid_->InplaceEditor()->Text().size() : 0,
                                        grid_->Cells(kPercentCol, grid_->Row()).size());
         for (std::size_t i = 0; i <= n; ++i) PressKey(VK_BACK, "\b");
         for (std::size_t i = 0; i <= n; ++i) PressKey(VK_DELETE);
       },
       {}, "", true},
      {"pasted",
       [this] {
         if (GridFocused()) PressKeys(nullptr, 'V', {VK_CONTROL}, "\x16");
       }},
    };
    texts.back().paste = true;
    return texts;
  }();
  std::vector<TStep> betweens_ = {
      {"nothing", [] {}},
      {"the bar's arrow", [this] { BarPress(-5); }},
      {"the bar's track", [this] { Track(); }},
      {"the thumb",
       [this] {
         BarPress(25);
         SendMessage(grid_->Handle(), WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 64), 0);
         SendMessage(grid_->Handle(), WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
         Application->ProcessMessages();
       }},
      {"the wheel",
       [this] {
         SimulateMouse(grid_->Handle(), Point(300, 60), MouseAction::Wheel, MouseButton::None, -120);
         Application->ProcessMessages();
       }},
      {"a resize",
       [this] {
         form_->SetWidth(form_->Width() + 37);
         Application->ProcessMessages();
       }},
  };
  // The editing keys that follow a between.
  std::vector<TStep> keys_ = [this] {
    std::vector<TStep> keys = {ctrlKeyInGrid("Ctrl+A", 'A'), ctrlKeyInGrid("Ctrl+Z", 'Z'),
                               ctrlKeyInGrid("Ctrl+C", 'C'), ctrlKeyInGrid("Ctrl+Enter", VK_RETURN)};
    keys[0].selectAll = true;
    keys[1].undo = true;
    keys[2].copy = true;
    keys[3].asEnter = true;
    return keys;
  }();
  static TStep TakingOver(TStep step) {
    step.takesOver = true;
    return step;
  }
  TStep f3_ = TakingOver({"F3", [] { PressKey(VK_F3); }});
  // The grid's keys that move the current cell.
  std::vector<TStep> moves_ = {
      key("Ctrl+Home", VK_HOME, VK_CONTROL), key("Ctrl+End", VK_END, VK_CONTROL), key("Home", VK_HOME),
      key("End", VK_END), key("PageUp", VK_PRIOR), key("PageDown", VK_NEXT), key("Ctrl+PageUp", VK_PRIOR, VK_CONTROL),
      key("Ctrl+PageDown", VK_NEXT, VK_CONTROL), key("Up", VK_UP), key("Down", VK_DOWN), key("Left", VK_LEFT),
      key("Right", VK_RIGHT), key("Tab", VK_TAB), key("Shift+Tab", VK_TAB, VK_SHIFT)};
  TStep enter_ = key("Enter", VK_RETURN, 0, "\r");
  std::vector<TStep> ends_ = [this] {
    auto visible = [this] { return grid_->TopRow() + 3; };
    // A line brought into view by the track first (a scroll: no end of the edit).
    auto scrolledIn = [this](const char* name, int col) {
      return TStep{name, [=, this] {
                     Track();
                     ClickCell(col, grid_->TopRow() + 3);
                   }};
    };
    std::vector<TStep> ends = moves_;
    ends.insert(ends.end(), {
        enter_, key("F2", VK_F2), clickCell("article", 0, visible), clickCell("price", 1, visible), clickCell("tick", kTickCol, visible),
        clickCell("percent", kPercentCol, visible), scrolledIn("scrolled-in article", 0),
        scrolledIn("scrolled-in price", 1), scrolledIn("scrolled-in tick", kTickCol),
        scrolledIn("scrolled-in percent", kPercentCol), clickCell("header", kPercentCol, [] { return 0; }),
        {"Summe", [this] { ClickAt(form_->SummeFloat->Handle(), Point(5, 5)); }},
        {"Einstellungen and back",
         [this] {
           for (int page : {1, 0}) {
             const TRect tab = form_->PageControl1->TabRect(page);
             ClickAt(form_->PageControl1->Handle(), Point((tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2));
           }
         }},
        f3_,
        TakingOver(key("Alt+\xDC", VkKeyScanEx('\xDC', nullptr) & 0xFF, VK_MENU, "\xDC")),
        TakingOver({"\xDC" "bernehmen", [this] { ClickAt(form_->fca->Handle(), Point(20, 10)); }}),
    });
    TStep esc = key("Esc", VK_ESCAPE, 0, "\x1b");
    esc.esc = true;
    TStep abort{"Abbrechen", [this] { ClickAt(form_->fca_abort->Handle(), Point(20, 10)); }};
    abort.abort = true;
    TStep space{"Space", [this] {
                  if (GridFocused()) PressKey(VK_SPACE, " ");
                }};
    space.drops = true;
    TStep digit{"5", [this] { TypeInGrid("5"); }, "5"};
    TStep hand{"a sum by hand",
               [this] {
                 ClickAt(form_->SummeFloat->Handle(), Point(5, 5));
                 PressKey(VK_END);
                 PressKeys(nullptr, VK_HOME, {VK_SHIFT});
                 TypeKeys(nullptr, "500");
               }};
    hand.handSum = true;
    for (TStep* s : {&esc, &abort, &space, &digit, &hand}) ends.push_back(*s);
    return ends;
  }();

  TExtStringGrid* grid_ = nullptr;
  AnsiString clipboard_;  // what a paste brings
  std::vector<double> prices_;
  TSeen seen_;
  std::optional<AnsiString> handSum_;
  std::optional<AnsiString> undo_;  // the open edit's text before its last typed change; none to undo
};

// Every pair of a between and an end, and of a text and an end, once, an editing key after the between;
// then seeded random sequences of six to ten steps of the whole alphabet.
TEST_F(StatementFormModel, WhatTheFormShowsFollowsTheModelAfterEveryStep) {
  for (std::size_t e = 0; e < ends_.size(); ++e)
    for (std::size_t b = 0; b < betweens_.size(); ++b)
      Run({&texts_[(b + e) % texts_.size()], &betweens_[b], &keys_[(e + 2 * b) % keys_.size()], &ends_[e]});
  std::vector<const TStep*> alphabet;
  for (const auto* steps : {&texts_, &betweens_, &keys_, &ends_})
    for (const TStep& s : *steps) alphabet.push_back(&s);
  std::mt19937 random(82);
  for (int n = 0; n < 36; ++n) {
    std::vector<const TStep*> steps(6 + random() % 5);
    for (const TStep*& s : steps) s = alphabet[random() % alphabet.size()];
    Run(steps);
  }
}

// A refused and a valid text, typed into the open editor or waiting while the grid holds the focus after the
// bar's arrow, then each key that moves the current cell, then one F3: one bell for the refusal, whatever
// asked for it, with the stored text back, and that F3 takes the statement over unless it was the one to
// refuse: a key that moved nothing (Ctrl+PageUp on the top row) or that the editor keeps (Home, End, Left,
// Right, also with Ctrl) leaves the typed text to the F3.
TEST_F(StatementFormModel, EveryKeyThatMovesTheCurrentCellEndsTheEditAsEveryExitDoes) {
  for (const TStep& text : {texts_[0], texts_[1]})
    for (const TStep* between : {&betweens_[0], &betweens_[1]})
      for (const TStep& move : moves_) {
        SCOPED_TRACE(AnsiString(text.name) + " / " + between->name + " / " + move.name);
        Start();
        const int bells = beeps_;
        for (const TStep* step : {&text, between, &move}) Do(*step);
        const std::optional<AnsiString> pending = Pending(seen_);
        Do(f3_);
        EXPECT_EQ(beeps_ - bells, text.typed == "150" ? 1 : 0) << "bells";
        EXPECT_EQ(seen_.open, pending && !IsPercentText(*pending)) << "one F3 after the key";
      }
}

// The keys the statement form takes (on their keys, on a spare key code or composed by an input method), in bursts
// of one to four queued before the loop runs (as a fast typist or a busy machine gives them), against the same keys
// handled one at a time: the form must hold, show and write the
// same after every burst, with the same bells; a percent cell never holds a refused text; what F3 writes is the
// sum shown.
class StatementFormKeyStream : public StatementFormModel, public ::testing::WithParamInterface<int> {
 protected:
  // A key typed on its key, on a spare key code (no virtual key, only its text) or composed by an input method.
  enum class TWay { Key, Spare, Composed };
  struct TKey {
    const char* name;
    UINT vk;
    UINT modifier = 0;
    AnsiString text{};
    TWay way = TWay::Key;
    const char16_t* typed = u"";
  };
  using TBursts = std::vector<std::vector<const TKey*>>;
  struct TState {
    TSeen seen;
    int bells = 0;
    int writes = 0;  // write-backs so far: without an area each one reports "Map defekt."
  };

  static void Queue(const TKey& k) {
    if (k.way == TWay::Spare) {
      SimulateSpareKey(nullptr, k.typed, true);
      SimulateSpareKey(nullptr, k.typed, false);
    } else if (k.way == TWay::Composed) {
      SimulateInputMethodCommit(nullptr, k.typed);
    } else {
      k.modifier ? QueueKeys(nullptr, k.vk, {k.modifier}, k.text) : QueueKeys(nullptr, k.vk, {}, k.text);
    }
  }

  // A fresh form, lines 1 and 2 ticked, the grid on line 2's percent cell reached by Left, no editor open; the
  // bursts, each queued whole or key by key; then F3, and Esc when F3 was refused. The state after each burst.
  std::vector<TState> Play(const TBursts& bursts, bool together) {
    NewStatement(1);
    grid_->SetCol(kTickCol);
    grid_->SetRow(2);
    Application->ProcessMessages();
    PressKey(VK_LEFT);
    template_ = form_->PH->Text();
    std::vector<TState> states;
    const int bells = beeps_;
    messages_.clear();
    auto run = [&](const std::vector<const TKey*>& keys) {
      for (const TKey* k : keys) {
        Queue(*k);
        if (!together) Application->ProcessMessages();
      }
      Application->ProcessMessages();
      const auto writes = std::count_if(messages_.begin(), messages_.end(),
                                        [](const AnsiString& m) { return m.find("Map defekt.") != AnsiString::npos; });
      states.push_back({See(), beeps_ - bells, static_cast<int>(writes)});
    };
    for (const auto& burst : bursts)
      if (form_->Visible()) run(burst);
    if (form_->Visible()) run({&f3Key_});
    if (form_->Visible()) run({&escKey_});
    return states;
  }

  std::vector<TKey> keys_ = [] {
    std::vector<TKey> keys;
    static const char* const digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ","};
    for (const char* d : digits) keys.push_back({d, static_cast<UINT>(VkKeyScanEx(*d, nullptr) & 0xFF), 0, d});
    keys.insert(keys.end(), {{"Enter", VK_RETURN, 0, "\r"}, {"Tab", VK_TAB}, {"Shift+Tab", VK_TAB, VK_SHIFT},
                             {"Up", VK_UP}, {"Down", VK_DOWN}, {"Left", VK_LEFT}, {"Right", VK_RIGHT},
                             {"Home", VK_HOME}, {"End", VK_END}, {"Ctrl+Home", VK_HOME, VK_CONTROL},
                             {"Ctrl+End", VK_END, VK_CONTROL}, {"PageUp", VK_PRIOR}, {"PageDown", VK_NEXT},
                             {"Ctrl+PageUp", VK_PRIOR, VK_CONTROL}, {"Ctrl+PageDown", VK_NEXT, VK_CONTROL},
                             {"Space", VK_SPACE, 0, " "}, {"F2", VK_F2}, {"F3", VK_F3}, {"Esc", VK_ESCAPE, 0, "\x1b"},
                             {"spare 5", 0, 0, {}, TWay::Spare, u"5"}, {"spare \u0416", 0, 0, {}, TWay::Spare, u"\u0416"},
                             {"composed 2", 0, 0, {}, TWay::Composed, u"2"},
                             {"composed \u00E9", 0, 0, {}, TWay::Composed, u"\u00E9"}});
    return keys;
  }();
  TKey f3Key_{"F3", VK_F3}, escKey_{"Esc", VK_ESCAPE, 0, "\x1b"};
  TKey altUKey_{"Alt+\xDC", static_cast<UINT>(VkKeyScanEx('\xDC', nullptr) & 0xFF), VK_MENU, "\xDC"};
  AnsiString template_;  // the template's text as the last played form opened with it
};

TEST_P(StatementFormKeyStream, KeysInBurstsLeaveWhatTheSameKeysOneAtATimeLeave) {
  std::mt19937 random(97);
  for (int n = 0; n < kKeyStreamSequences; ++n) {
    TBursts bursts(6 + random() % 5);
    AnsiString name;
    for (auto& burst : bursts) {
      burst.resize(1 + random() % 4);
      name += " |";
      for (const TKey*& k : burst) {
        k = &keys_[random() % keys_.size()];
        name += AnsiString(" ") + k->name;
      }
    }
    if (!test::InSlice(n, kKeyStreamSequences, GetParam(), kKeyStreamSlices)) continue;
    SCOPED_TRACE("sequence " + IntToStr(n) + ":" + name);
    const std::vector<TState> oneByOne = Play(bursts, false), together = Play(bursts, true);
    ASSERT_EQ(together.size(), oneByOne.size());
    bool templateKept = true;  // keys typed into the template may stand beside its placeholder
    for (std::size_t i = 0; i < together.size(); ++i) {
      SCOPED_TRACE("after burst " + IntToStr(static_cast<int>(i) + 1));
      const TSeen &a = oneByOne[i].seen, &b = together[i].seen;
      EXPECT_EQ(b.percent, a.percent);
      EXPECT_EQ(b.ticked, a.ticked);
      EXPECT_EQ(b.sum, a.sum);
      EXPECT_EQ(b.written, a.written);
      EXPECT_EQ(b.open, a.open);
      EXPECT_EQ(Point(b.col, b.line), Point(a.col, a.line));
      EXPECT_EQ(b.editing, a.editing);
      if (a.editing) {
        EXPECT_EQ(b.editorText, a.editorText);
      }
      EXPECT_EQ(b.focus, a.focus);
      EXPECT_EQ(together[i].bells, oneByOne[i].bells) << "bells";
      for (int line = 1; line <= kLines; ++line)
        EXPECT_TRUE(IsPercentText(b.percent[line])) << "line " << line << " holds \"" << b.percent[line] << "\"";
      if (b.open) templateKept = templateKept && b.templateText == template_;
      if (!b.open && !b.written.empty() && templateKept) {
        EXPECT_NEAR(Amount(b.written.substr(b.written.find('=') + 1)), Amount(b.sum), 0.005) << "written: " << b.written;
      }
    }
    if (HasFailure()) break;
  }
}
INSTANTIATE_TEST_SUITE_P(Slices, StatementFormKeyStream, ::testing::Range(0, kKeyStreamSlices));

// The key stream with a host to tell: each close query waits for its commands to leave the pipe and handles
// the keys that come meanwhile.
class StatementFormKeyStreamLinked : public StatementFormKeyStream {
 protected:
  void SetUp() override {
    server_ = std::make_unique<test::TestPipeServer>();
    StatementFormKeyStream::SetUp();
  }
  void TearDown() override {
    StatementFormKeyStream::TearDown();
    server_.reset();
  }
  std::unique_ptr<test::TestPipeServer> server_;
};

// An end key (F3, Alt+\xDC, Esc), then any keys, queued at once after bursts without an end: the first end
// decides. When the end key alone closes the form, the keys behind it change nothing: the same text written, once
// or not at all. (An F3 that a refused percentage holds back is no end; such sequences are not counted.)
TEST_F(StatementFormKeyStreamLinked, TheFirstEndDecides) {
  ASSERT_TRUE(HasHostConnection());
  std::vector<const TKey*> others;
  for (const TKey& k : keys_)
    if (k.vk != VK_F3 && k.vk != VK_ESCAPE) others.push_back(&k);
  std::vector<const TKey*> any(others);
  const TKey* ends[] = {&f3Key_, &altUKey_, &escKey_};
  any.insert(any.end(), std::begin(ends), std::end(ends));
  std::mt19937 random(109);
  int decided = 0;
  for (int n = 0; n < kKeyStreamSequences / 5; ++n) {
    TBursts bursts(random() % 4);
    AnsiString name;
    for (auto& burst : bursts) {
      burst.resize(1 + random() % 4);
      name += " |";
      for (const TKey*& k : burst) {
        k = others[random() % others.size()];
        name += AnsiString(" ") + k->name;
      }
    }
    const TKey* end = ends[random() % std::size(ends)];
    TBursts alone = bursts;
    alone.push_back({end});
    bursts.push_back({end});
    name += AnsiString(" | ") + end->name;
    for (std::size_t i = 1 + random() % 4; i > 0; --i) {
      bursts.back().push_back(any[random() % any.size()]);
      name += AnsiString(" ") + bursts.back().back()->name;
    }
    SCOPED_TRACE("sequence " + IntToStr(n) + ":" + name);
    const std::vector<TState> byEnd = Play(alone, true);
    if (byEnd.size() < alone.size() || byEnd[alone.size() - 1].seen.open) continue;
    ++decided;
    const std::vector<TState> all = Play(bursts, true);
    ASSERT_EQ(all.size(), bursts.size());
    const TState &a = byEnd.back(), &b = all.back();
    EXPECT_FALSE(b.seen.open);
    EXPECT_EQ(b.seen.written, a.seen.written);
    EXPECT_EQ(b.writes, a.writes) << "write-backs";
    EXPECT_EQ(a.writes, end == &escKey_ ? 0 : 1) << "write-backs of the end alone";
    if (HasFailure()) break;
  }
  EXPECT_GT(decided, kKeyStreamSequences / 10) << "sequences whose end key ended the form";
}

// Digits typed on a spare key code or committed by an input method, in bursts among the other keys, leave what the
// same digits typed on their keys leave: none is lost, none overtakes a key typed before it.
TEST_F(StatementFormKeyStream, SpareAndComposedDigitsLeaveWhatTheirKeysLeave) {
  std::vector<std::pair<const TKey*, const TKey*>> digits;  // the digit's other way, its key
  for (const TKey& k : keys_)
    if (k.way != TWay::Key && k.typed[0] >= u'0' && k.typed[0] <= u'9') digits.emplace_back(&k, &keys_[k.typed[0] - u'0']);
  ASSERT_EQ(digits.size(), 2u);
  std::mt19937 random(102);
  for (int n = 0; n < kKeyStreamSequences / 10; ++n) {
    TBursts other(4 + random() % 4), plain;
    AnsiString name;
    for (auto& burst : other) {
      burst.resize(1 + random() % 4);
      name += " |";
      for (const TKey*& k : burst) {
        k = random() % 3 ? &keys_[random() % keys_.size()] : digits[random() % digits.size()].first;
        name += AnsiString(" ") + k->name;
      }
      plain.push_back(burst);
      for (const TKey*& k : plain.back())
        for (const auto& [way, key] : digits)
          if (k == way) k = key;
    }
    SCOPED_TRACE("sequence " + IntToStr(n) + ":" + name);
    const std::vector<TState> a = Play(plain, true), b = Play(other, true);
    ASSERT_EQ(b.size(), a.size());
    for (std::size_t i = 0; i < b.size(); ++i) {
      SCOPED_TRACE("after burst " + IntToStr(static_cast<int>(i) + 1));
      EXPECT_EQ(b[i].seen.percent, a[i].seen.percent);
      EXPECT_EQ(b[i].seen.sum, a[i].seen.sum);
      EXPECT_EQ(b[i].seen.written, a[i].seen.written);
      EXPECT_EQ(b[i].seen.editorText, a[i].seen.editorText);
      EXPECT_EQ(b[i].bells, a[i].bells) << "bells";
    }
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace qz
