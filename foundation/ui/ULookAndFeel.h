// The house look of every module form: rules applied through published properties when a form is
// announced, the screen's scale percentage, and the owner window of sizeable and dialog forms.
#pragma once

#include "foundation/RBTree.h"
#include "foundation/Ustrutils.h"
#include "platform/controls/Forms.h"

#include <vector>

namespace qz {

// One rule per line: key (class name, or owner class + "." + component name), then "<>" and
// property path "=" value settings.
extern const AnsiString LookAndFeelRules;

// Key (case-sensitive) -> settings "path=value"; the first line of a key wins.
class TLookAndFeelWrapper : public TObject {
  QZ_CLASS(TLookAndFeelWrapper, TObject)

 public:
  void ParseLookAndFeelRules(TStream& stream);
  void Clear();
  // nullptr when the key has no rule.
  TStringListEx* Rule(const AnsiString& key) const;
  void ApplyRulesByClass(TComponent* component);
  void ApplyRulesByName(TComponent* owner);
  void ApplyRule(TComponent* component, const AnsiString& key, const TStringListEx& rule);

 private:
  // The rule of the key, else (for a class named or derived from "ToxPopupMenu") that one's.
  TStringListEx* RuleFor(TComponent* component, const AnsiString& key, AnsiString& usedKey) const;
  TRBTObjectDictionary rules_;
  std::vector<TOwned<TStringListEx>> lists_;
};

// A colour identifier of the rules (71, without regard to case).
bool LookAndFeelColor(std::string_view ident, Integer& color);
void ApplyLookAndFeel(TComponent* component);
// The form-created hook; the kind has no effect.
void ScaleCreatedForm(TForm* form, Integer kind);
// Vertical pixels per inch / 96 * 100, rounded; DpiScalePercent reads the screen's once.
Integer DpiScalePercentOf(Integer pixelsPerInch);
Integer DpiScalePercent();
// The first other visible, not minimised, modal sizeable or dialog form; else the first such form
// without the modal condition; else nullptr.
TCustomForm* FindOwnerForm(TCustomForm* form);
// The owner window of a sizeable or dialog form without parent while the main form shows.
void LookAndFeelCreateParams(TCustomForm* form, TCreateParams& params);

// The option accessors of the menus the rules "ToxMenu" and "ToxPopupMenu" address: each menu has an
// option set for its menu bar and one for its pop-ups, each an option-flag byte and background settings.
struct TMenuOptionAccessors {
  Byte (*GetMenuBarOptions)(TComponent* menu);
  void (*SetMenuBarOptions)(TComponent* menu, Byte flags);
  TObject* (*GetMenuBarBackground)(TComponent* menu);
  Byte (*GetPopupOptions)(TComponent* menu);
  void (*SetPopupOptions)(TComponent* menu, Byte flags);
  TObject* (*GetPopupBackground)(TComponent* menu);
  void (*SetBackgroundStyle)(TObject* background, Byte style);
};

// Set at start-up by the libraries above: the menu unit's option accessors, and the themed border of rich
// edits and scroll boxes. Unset, the menu options and the border stay as they are.
extern const TMenuOptionAccessors* LookAndFeelMenuOptionsProc;
extern void (*DrawThemedBorderProc)(TWinControl* control);

// Adds the option bit 4 to the pop-up (popup true) or menu-bar option set and sets its background style 4.
void ApplyMenuOptions(TComponent* menu, bool popup);

// Sets and locks the hook, the scale provider, the create-parameters rule, the list boxes' answer to
// WM_PRINTCLIENT and the themed border after non-client painting; shutdown undoes them.
void InstallLookAndFeel();
void RemoveLookAndFeel();

}  // namespace qz
