/*
 * Restyles the components of newly created forms from a built-in table of text rules, picks the
 * owner window of forms and supplies the DPI scale. InstallLookAndFeel connects these parts to the
 * platform's hooks, and RemoveLookAndFeel disconnects them. For a form passed to the form hook,
 * ApplyLookAndFeel parses the rules into a wrapper, then walks the tree of owned components twice,
 * first matching class names and then owner class plus component name. Matching settings are
 * written through published property information, so the rules need no knowledge of the component
 * types at compile time.
 */
#include "foundation/ui/ULookAndFeel.h"

#include "foundation/ui/FormHook.h"
#include "platform/controls/ControlSwitches.h"
#include "platform/controls/RichEdit.h"
#include "platform/controls/ScrollBox.h"
#include "platform/classes/Streams.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/StrUtils.h"

#include <cmath>

namespace qz {

// One rule per line: a key, then settings as path=value, all separated by "<>". A key without a
// dot is a class name; "TDataGrid.Title" means a component named Title that is owned by a
// TDataGrid. Of several lines with the same key the first counts.
const AnsiString LookAndFeelRules =
    "TDataGrid.SecondFont<>Font.Name=Tahoma<>Font.Size=10\r\n"
    "TDataGrid<>Font.Name=Tahoma<>Font.Size=10\r\n"
    "TDataGrid.Columns<>Font.Name=Tahoma<>Font.Size=10\r\n"
    "TDataGrid.Title<>Font.Name=Tahoma<>Font.Size=10\r\n"
    "TI_DBGrid<>Font.Name=Tahoma<>Font.Size=10\r\n"
    "TI_DBGrid.Columns<>Font.Name=Tahoma<>Font.Size=10\r\n"
    "TI_DBGrid.Title<>Font.Name=Tahoma<>Font.Size=10\r\n"
    "TFlatButton<>Color=clGold<>Font.Name=Tahoma<>Round=0\r\n"
    "TFlatSpeedButton<>Color=clGold<>Font.Name=Tahoma<>Round=0\r\n"
    "TTaskButton<>Color=clGold<>Font.Name=Verdana<>Font.Size=8\r\n"
    "TFlatPanel<>Color=clwhite<>Font.Name=Tahoma\r\n"
    "TPanel<>Color=clwhite<>Font.Name=Tahoma\r\n"
    "TVirtualStringTree<>Color=clwhite<>Font.Name=Tahoma\r\n"
    "TPopupMenu<>Font.Name=Tahoma\r\n"
    "TMenu<>Font.Name=Tahoma\r\n"
    "ToxPopupMenu<>Font.Name=Tahoma<>Color=clWhite<>Background.Gradient=clBtnShadow\r\n"
    "ToxMenu<>Font.Name=Tahoma<>Color=clWhite<>Background.Gradient=clBtnShadow\r\n"
    "TRichedit<>Color=clwhite<>Font.Name=Tahoma\r\n"
    "TRichEditWithLinks<>Color=clwhite<>Font.Name=Tahoma\r\n"
    "TListBox<>Color=clwhite<>Font.Name=Tahoma\r\n"
    "TECChoiceEdit<>Color=clwhite<>Font.Name=Tahoma<>Font.Color=clblack";

namespace {

// Ordinary colours hold red in the lowest byte, then green, then blue: clGold, 0x79E1FF, is red
// FF, green E1 and blue 79.
struct TColorIdent {
  const char* Name;
  std::uint32_t Value;
};

// Marks a value whose low byte is a system colour index rather than a red, green and blue triple.
// The values are unsigned here because they don't fit a positive Integer.
constexpr std::uint32_t Sys = 0x80000000;
constexpr std::uint32_t SysEx = 0xFF000000;

constexpr TColorIdent ColorIdents[] = {
    {"clBlack", 0},
    {"clMaroon", 0x80},
    {"clGreen", 0x8000},
    {"clOlive", 0x8080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0xFF},
    {"clLime", 0xFF00},
    {"clYellow", 0xFFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clScrollBar", Sys | 0x0},
    {"clBackground", Sys | 0x1},
    {"clActiveCaption", Sys | 0x2},
    {"clInactiveCaption", Sys | 0x3},
    {"clMenu", Sys | 0x4},
    {"clWindow", Sys | 0x5},
    {"clWindowFrame", Sys | 0x6},
    {"clMenuText", Sys | 0x7},
    {"clWindowText", Sys | 0x8},
    {"clCaptionText", Sys | 0x9},
    {"clActiveBorder", Sys | 0xA},
    {"clInactiveBorder", Sys | 0xB},
    {"clAppWorkSpace", Sys | 0xC},
    {"clHighlight", Sys | 0xD},
    {"clHighlightText", Sys | 0xE},
    {"clBtnFace", Sys | 0xF},
    {"clBtnShadow", Sys | 0x10},
    {"clGrayText", Sys | 0x11},
    {"clBtnText", Sys | 0x12},
    {"clInactiveCaptionText", Sys | 0x13},
    {"clBtnHighlight", Sys | 0x14},
    {"cl3DDkShadow", Sys | 0x15},
    {"cl3DLight", Sys | 0x16},
    {"clInfoText", Sys | 0x17},
    {"clInfoBk", Sys | 0x18},
    {"clHotLight", SysEx | 0x1A},
    {"clGradientActiveCaption", SysEx | 0x1B},
    {"clGradientInactiveCaption", SysEx | 0x1C},
    {"clMenuHighlight", SysEx | 0x1D},
    {"clMenuBar", SysEx | 0x1E},
    {"clDefault", 0x20000000},
    {"clNone", 0x1FFFFFFF},
    {"ecDarkBlue", 0x996633},
    {"ecBlue", 0xCF9030},
    {"ecLightBlue", 0xCFB78F},
    {"ecDarkRed", 0x302794},
    {"ecRed", 0x5F58B0},
    {"ecLightRed", 0x6963B6},
    {"ecDarkGreen", 0x385937},
    {"ecGreen", 0x518150},
    {"ecLightGreen", 0x93CAB1},
    {"ecDarkYellow", 0x4EB6CF},
    {"ecYellow", 0x57D1FF},
    {"ecLightYellow", 0xB3F8FF},
    {"ecDarkBrown", 0x394D4D},
    {"ecBrown", 0x555E66},
    {"ecLightBrown", 0x829AA2},
    {"ecDarkKaki", 0xD3D3D3},
    {"ecKaki", 0xC8D7D7},
    {"ecLightKaki", 0xE0E9EF},
    {"clGold", 0x79E1FF},
};

// Compares names up the parent chain, starting with the class itself, so a class can be recognised
// without linking to its type.
bool InheritsFromName(TClass cls, std::string_view name) {
  for (TClass c = cls; c; c = c->Parent)
    if (c->Name == name) return true;
  return false;
}

// Only a sizeable or dialog form follows the owner rule, and not while it is being destroyed. A
// form that isn't a TForm, or a null one, fails the cast and gives false.
bool IsOwnerRuleForm(TCustomForm* form) {
  auto* f = dynamic_cast<TForm*>(form);
  return f && (f->BorderStyle() == bsSizeable || f->BorderStyle() == bsDialog) &&
         !f->ComponentState().Contains(csDestroying);
}

// A minimized form is refused, since Windows hides owned windows together with a minimized owner.
// With modal set, only forms shown modally qualify.
bool IsCandidate(TCustomForm* f, TCustomForm* form, bool modal) {
  if (f == form || !f->Visible() || f->WindowState() == wsMinimized) return false;
  if (f->BorderStyle() != bsSizeable && f->BorderStyle() != bsDialog) return false;
  return !modal || f->FormState().Contains(fsModal);
}

}  // namespace

// Case does not matter, which the rules rely on: they write both clwhite and clWhite. For an
// unknown name color is left unchanged.
bool LookAndFeelColor(std::string_view ident, Integer& color) {
  for (const TColorIdent& c : ColorIdents)
    if (SameText(c.Name, ident)) {
      color = static_cast<Integer>(c.Value);
      return true;
    }
  return false;
}

// ---- rules ---------------------------------------------------------------------------------------------

void TLookAndFeelWrapper::Clear() {
  // rules_ holds plain pointers to the lists that lists_ owns, so the pointers go before the lists
  // are freed.
  rules_.Clear();
  lists_.clear();
}

void TLookAndFeelWrapper::ParseLookAndFeelRules(TStream& stream) {
  // Reads from the stream's current position, not from its start; a position past the end counts
  // as empty. The text is then cut to the number of bytes really read.
  AnsiString text(static_cast<std::size_t>(std::max<Int64>(stream.Size() - stream.Position(), 0)), '\0');
  text.resize(static_cast<std::size_t>(stream.Read(text.data(), static_cast<Integer>(text.size()))));
  TStringList lines;
  lines.SetText(text);
  for (int i = 0; i < lines.Count(); ++i) {
    TStringArray parts = SplitText("<>", lines[i]);
    // Skipping a known key keeps earlier rules in force, also across several calls without Clear
    // in between.
    if (parts.empty() || rules_.Find(parts[0])) continue;
    auto list = std::make_unique<TStringListEx>();
    for (std::size_t p = 1; p < parts.size(); ++p) {
      TStringArray setting = SplitText("=", parts[p]);
      // A setting that does not split into exactly a path and a value is dropped, while the rest
      // of its rule stays.
      if (setting.size() == 2) list->Add(setting[0] + "=" + setting[1]);
    }
    rules_.Add(parts[0], list.get());
    // lists_ takes over ownership; the pointer in rules_ stays usable until Clear or the end of
    // the wrapper.
    lists_.emplace_back(list.release());
  }
}

// The cast holds because ParseLookAndFeelRules puts nothing but TStringListEx objects into rules_.
TStringListEx* TLookAndFeelWrapper::Rule(const AnsiString& key) const {
  return static_cast<TStringListEx*>(rules_.Find(key));
}

// usedKey tells the caller under which key the rule was found, since ApplyRule treats some keys
// specially. Classes match by exact name, except that descendants of ToxPopupMenu fall back to its
// rule.
TStringListEx* TLookAndFeelWrapper::RuleFor(TComponent* component, const AnsiString& key, AnsiString& usedKey) const {
  usedKey = key;
  if (TStringListEx* rule = Rule(key)) return rule;
  if (!InheritsFromName(component->ClassType(), "ToxPopupMenu")) return nullptr;
  usedKey = "ToxPopupMenu";
  return Rule(usedKey);
}

void TLookAndFeelWrapper::ApplyRulesByClass(TComponent* component) {
  AnsiString key;
  if (TStringListEx* rule = RuleFor(component, component->ClassName(), key)) ApplyRule(component, key, *rule);
  // Follows ownership, not visual parents, so non-visual components such as menus are reached too.
  for (int i = 0; i < component->ComponentCount(); ++i) ApplyRulesByClass(component->Components(i));
}

void TLookAndFeelWrapper::ApplyRulesByName(TComponent* owner) {
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    TComponent* c = owner->Components(i);
    AnsiString key;
    // The key joins the direct owner's class and the component's name. Through the fallback in
    // RuleFor, popup menus get their class rule a second time here, which sets the same values
    // again.
    if (TStringListEx* rule = RuleFor(c, owner->ClassName() + "." + c->Name(), key)) ApplyRule(c, key, *rule);
    ApplyRulesByName(c);
  }
}

// While this is null, menus get their rule settings but their options and background style are
// left alone.
const TMenuOptionAccessors* LookAndFeelMenuOptionsProc = nullptr;
void (*DrawThemedBorderProc)(TWinControl* control) = nullptr;

void ApplyMenuOptions(TComponent* menu, bool popup) {
  const TMenuOptionAccessors* m = LookAndFeelMenuOptionsProc;
  if (!m) return;
  constexpr Byte OptionBit = 4;
  constexpr Byte BackgroundStyle = 4;
  if (popup) {
    // The bit is added to the options already set, whereas the background style below is replaced
    // as a whole.
    m->SetPopupOptions(menu, m->GetPopupOptions(menu) | OptionBit);
    m->SetBackgroundStyle(m->GetPopupBackground(menu), BackgroundStyle);
  } else {
    m->SetMenuBarOptions(menu, m->GetMenuBarOptions(menu) | OptionBit);
    m->SetBackgroundStyle(m->GetMenuBarBackground(menu), BackgroundStyle);
  }
}

void TLookAndFeelWrapper::ApplyRule(TComponent* component, const AnsiString& key, const TStringListEx& rule) {
  if (key == "ToxPopupMenu" || key == "ToxMenu") ApplyMenuOptions(component, key == "ToxPopupMenu");
  for (int i = 0; i < rule.Count(); ++i) {
    AnsiString path = rule.Names(i);
    AnsiString value = rule.ValueFromIndex(i);
    // A grid that publishes GlobalFontName takes the font through that one property, and the rule
    // ends there. As Font.Name comes first in these rules, their Font.Size is not applied to such
    // a grid.
    if ((key == "TI_DBGrid" || key == "TDataGrid") && path == "Font.Name") {
      const TPropInfo* global = GetPropInfo(component, "GlobalFontName");
      if (global && (global->Kind == tkString || global->Kind == tkWString)) {
        SetPropValue(component, *global, Variant(value));
        return;
      }
    }
    TObject* target = component;
    TStringArray segments = SplitText(".", path);
    // Walks all segments but the last through object properties: for "Font.Size" target becomes
    // the component's Font, and Size is then set on it.
    for (std::size_t s = 0; s + 1 < segments.size(); ++s) {
      const TPropInfo* p = GetPropInfo(target, segments[s]);
      if (p && p->Kind == tkClass)
        if (TObject* next = p->GetObject(target)) target = next;
    }
    const TPropInfo* prop = segments.empty() ? nullptr : GetPropInfo(target, segments.back());
    // A rule may name settings that a component lacks or can't change; they are passed over and
    // the next one is tried.
    if (!prop || prop->ReadOnly()) continue;
    if (prop->Kind == tkInteger) {
      Integer color = 0;
      // An integer property takes a colour name or a number: "clGold" gives 0x79E1FF, "10" gives
      // 10, and text that is neither gives 0.
      SetPropValue(target, *prop, Variant(LookAndFeelColor(value, color) ? color : StrToIntDef(value, 0)));
    } else if (prop->Kind == tkString || prop->Kind == tkWString) {
      SetPropValue(target, *prop, Variant(value));
    }
  }
}

void ApplyLookAndFeel(TComponent* component) {
  // The rules are parsed anew for each call, and the wrapper with its lists is freed on return.
  TOwned<TLookAndFeelWrapper> wrapper(new TLookAndFeelWrapper);
  wrapper->Clear();
  TStringStream rules(LookAndFeelRules);
  wrapper->ParseLookAndFeelRules(rules);
  wrapper->ApplyRulesByClass(component);
  // Runs after the class rules so that the more specific rule for a named component has the last
  // word.
  wrapper->ApplyRulesByName(component);
}

void ScaleCreatedForm(TForm* form, Integer) { ApplyLookAndFeel(form); }

// ---- scale and owner window ----------------------------------------------------------------------------

Integer DpiScalePercentOf(Integer pixelsPerInch) {
  // 96 pixels per inch are 100 percent, so 120 gives 125 and 144 gives 150. The floating-point
  // divisor keeps the fraction until the rounding.
  return static_cast<Integer>(std::lround(pixelsPerInch / 96.0 * 100));
}

Integer DpiScalePercent() {
  // Read once, at the first call; a change of the screen's resolution setting during the run is
  // not noticed.
  static const Integer ppi = [] {
    HDC dc = GetDC(nullptr);
    Integer v = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return v;
  }();
  return DpiScalePercentOf(ppi);
}

TCustomForm* FindOwnerForm(TCustomForm* form) {
  if (!Screen) return nullptr;
  // Modal forms are searched first, so a new window is owned by an open modal dialog rather than
  // ending up behind it. Within a pass the first match in the screen's order is taken.
  for (bool modal : {true, false})
    for (int i = 0; i < Screen->FormCount(); ++i)
      if (IsCandidate(Screen->Forms(i), form, modal)) return Screen->Forms(i);
  return nullptr;
}

void LookAndFeelCreateParams(TCustomForm* form, TCreateParams& params) {
  if (!IsOwnerRuleForm(form) || !Application) return;
  TCustomForm* main = Application->MainForm();
  // Without a visible main form, or with Application as the form's owner, the parameters stay as
  // the platform made them.
  if (!main || !main->Visible() || form->Owner() == Application) return;
  // For an embedded form WndParent is its real parent window and must not be replaced.
  if (form->Parent() || form->ParentWindow()) return;
  // An owner that has a window comes first; the search among open forms is only for other owners.
  // If that finds nothing either, params is unchanged.
  if (auto* owner = dynamic_cast<TWinControl*>(form->Owner())) {
    params.WndParent = owner->Handle();
  } else if (TCustomForm* other = FindOwnerForm(form)) {
    params.WndParent = other->Handle();
  }
}

// ---- start-up ------------------------------------------------------------------------------------------

namespace {

// Called for controls in general, so the types that get the themed border are picked out here.
void ThemedBorderAfterNcPaint(TWinControl* control) {
  if (DrawThemedBorderProc && (dynamic_cast<TCustomRichEdit*>(control) || dynamic_cast<TScrollBox*>(control)))
    DrawThemedBorderProc(control);
}

}  // namespace

// Has to run before the first form is created, since the form hooks don't reach back to existing
// forms.
void InstallLookAndFeel() {
  SetFormHook(&ScaleCreatedForm);
  SetFormHookLocked(&ScaleCreatedForm);
  SetScaleProvider(&DpiScalePercent);
  FormCreateParamsHook = &LookAndFeelCreateParams;
  ListBoxPrintsClient = true;
  AfterNcPaint = &ThemedBorderAfterNcPaint;
}

// Undoes the installation in reverse order, so that no hook still points here once shutdown goes
// on.
void RemoveLookAndFeel() {
  AfterNcPaint = nullptr;
  ListBoxPrintsClient = false;
  FormCreateParamsHook = nullptr;
  SetScaleProvider(nullptr);
  ClearFormHook();
}

}  // namespace qz
