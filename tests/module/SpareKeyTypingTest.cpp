// Characters typed on a spare key code (auto-type tools, on-screen keyboards, remapped keys: no virtual key, only
// the text) reach every kind of control the module types into, as the same characters typed on ordinary keys do:
// the grid editors, the memo and the template editor (the rich text editor's case is with its keyboard tests).
#include "grid/ExtStringGrid.h"
#include "platform/controls/Grids.h"
#include "platform/controls/ControlClasses.h"
#include "platform/controls/StdCtrls.h"

#include "tests/support/SimulatedInput.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qz {
namespace {

// A control on a shown form: what it holds after typing, as a text to compare.
struct TTarget {
  TWinControl* control;      // gets the focus before the keys
  std::function<std::string()> held;
};

TTarget Memo(TForm* form) {
  auto* memo = new TMemo(form);
  memo->SetParent(form);
  return {memo, [memo] { return std::string(memo->Text()); }};
}

// A string grid's editor, opened by the first character and closed by Enter.
template <class Grid>
TTarget GridEditor(TForm* form) {
  auto* grid = new Grid(form);
  grid->SetParent(form);
  grid->SetOptions(grid->Options() + TGridOptions{goEditing});
  grid->SetCol(1);
  grid->SetRow(1);
  return {grid, [grid] {
            SimulateKey(nullptr, VK_RETURN, true, "\r");
            SimulateKey(nullptr, VK_RETURN, false);
            Application->ProcessMessages();
            return std::string(grid->Cells(1, 1));
          }};
}

// The template editor's class, by its registered name (its header and the statement grid's declare printer
// orientations of their own); its text in Windows-1252, "?" for what that lacks.
TTarget TemplateEditor(TForm* form) {
  auto* rich = static_cast<TWinControl*>(FindClass("TRichEdit")->Create());
  form->InsertComponent(rich);
  rich->SetParent(form);
  return {rich, [rich] {
            char text[64] = {};
            GetWindowText(rich->Handle(), text, sizeof text);
            return std::string(text);
          }};
}

TEST(SpareKeyTyping, EveryControlHoldsWhatTheSameCharactersOnTheirKeysLeave) {
  InitGui();
  RegisterControlClasses();
  const struct {
    const char* name;
    std::function<TTarget(TForm*)> make;
  } controls[] = {
      {"string grid editor", GridEditor<TStringGrid>},
      {"statement grid editor", GridEditor<TExtStringGrid>},
      {"memo", Memo},
      {"template editor", TemplateEditor},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    std::string held[2];
    for (const bool spare : {false, true}) {
      std::unique_ptr<TForm> form(TForm::CreateNew(nullptr));
      form->SetBounds(0, 0, 400, 300);
      const TTarget target = c.make(form.get());
      target.control->SetBounds(0, 0, 300, 200);
      form->Show();
      target.control->SetFocus();
      Application->ProcessMessages();
      QueueCharacterKeys({u"a", u"\u0416", u"\U0001F600", u"\u20AC", u"b"}, spare);
      Application->ProcessMessages();
      held[spare] = target.held();
    }
    EXPECT_EQ(held[1], held[0]);
    EXPECT_NE(held[0].find('b'), std::string::npos) << held[0];
  }
}

}  // namespace
}  // namespace qz
