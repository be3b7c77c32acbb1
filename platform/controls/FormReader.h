// Stored form descriptions: the text form ("object Name: TClass ... end"), its parser, the reader that
// builds components from it, and the registry of descriptions compiled into the program.
//
// A description lies beside the form's code as <Unit>.dfm and is compiled in by the CMake function
//   qz_form_resources(<target> <Unit>.dfm ...)
// which embeds each file as the byte array qzForm_<Unit>; the form's .cpp registers it with
//   QZ_FORM_RESOURCE(<Unit>)
// under the class named in its first line. Forms read the descriptions of their class chain, base class
// first, when they are created (TCustomForm::AfterConstruction).
#pragma once

#include "platform/classes/Components.h"
#include "platform/rtl/Variants.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace qz {

QZ_DECLARE_EXCEPTION(EParserError, EReadError);

// One value of a description.
struct TDescriptionValue {
  enum TKind { vaInteger, vaFloat, vaString, vaIdent, vaSet, vaList, vaCollection, vaBinary, vaNil };
  struct TItem {
    std::vector<std::pair<AnsiString, TDescriptionValue>> Properties;
  };
  TKind Kind = vaNil;
  Int64 Integer = 0;
  long double Float = 0;
  AnsiString String;                      // vaString (Windows-1252), vaIdent
  std::vector<AnsiString> Elements;       // vaSet
  std::vector<TDescriptionValue> List;    // vaList
  std::vector<TItem> Items;               // vaCollection
  TBytes Binary;                          // vaBinary
  int Line = 0;
  // Declared here and defaulted below: an inline default would need TItem's destructor while
  // std::pair<AnsiString, TDescriptionValue> is still being instantiated (clang rejects the cycle).
  TDescriptionValue();
};
inline TDescriptionValue::TDescriptionValue() = default;

// A parsed description: "object" / "inherited" / "inline", the name, the class, properties, children.
struct TDescriptionNode {
  AnsiString Kind;
  AnsiString Name;
  AnsiString ClassName;
  std::vector<std::pair<AnsiString, TDescriptionValue>> Properties;
  std::vector<TDescriptionNode> Children;
  int Line = 0;
};

// Parses the text (UTF-8; quoted strings become Windows-1252, #nnn are character codes).
// EParserError "<what> in Zeile <n>" for bad syntax.
TDescriptionNode ParseFormDescription(std::string_view text);

// The graphic class of a picture's data by its name (the standard ones and registered TGraphic classes);
// nullptr when there is none.
TClass GraphicClassOfName(std::string_view name);

// Unpublished data a class reads from a description ("Strings" of string lists, "Data" of pictures):
// handler(object, value). Registered handlers apply to the class and its descendants.
using TDefinedPropertyReader = std::function<void(TObject* object, const TDescriptionValue& value)>;
void RegisterDefinedProperty(TClass cls, const AnsiString& name, TDefinedPropertyReader reader);

// Reads descriptions into an existing root component: creates the components by class name (class
// registry), sets their properties (paths such as "Font.Name"), binds events to the root's published
// methods, resolves component references, and calls Loaded. Unknown classes raise EClassNotFound,
// unknown properties and handlers EReadError; the message names them.
class TFormReader {
 public:
  explicit TFormReader(TComponent* root);
  ~TFormReader();
  // One description of the root's class chain (call once per class, base class first).
  void Read(std::string_view text);
  void Read(const TDescriptionNode& node);
  // Resolves references and calls Loaded on everything read.
  void Finish();

 private:
  struct Fixup {
    TObject* Instance;
    const struct TPropInfo* Prop;
    AnsiString Name;
    AnsiString Context;
  };
  void ReadNode(const TDescriptionNode& node, TComponent* component);
  TComponent* ReadChild(const TDescriptionNode& node, TComponent* parent);
  void ReadProperty(TObject* object, const AnsiString& context, const AnsiString& path, const TDescriptionValue& value);
  void SetValue(TObject* target, const TPropInfo& prop, const AnsiString& context, const TDescriptionValue& value);
  TComponent* FindReference(const AnsiString& name);

  TComponent* root_;
  std::vector<TComponent*> loaded_;
  std::vector<Fixup> fixups_;
};

// Registers a description compiled into the program under the class named in its first line.
bool RegisterFormResource(const char* text, std::size_t size);
bool RegisterFormResource(std::string_view text);
void UnregisterFormResource(std::string_view className);
// The description of a class, or nullptr.
const AnsiString* FindFormResource(std::string_view className);

// Reads the descriptions of the root's class chain (base class first) into it; false when none exists.
bool InitInheritedComponent(TComponent* root, TClass rootAncestor);

}  // namespace qz

#define QZ_FORM_RESOURCE(Unit)                                                                    \
  extern const unsigned char qzForm_##Unit[];                                                     \
  extern const std::size_t qzFormSize_##Unit;                                                     \
  static const bool qzFormRegistered_##Unit [[maybe_unused]] =                                    \
      ::qz::RegisterFormResource(reinterpret_cast<const char*>(qzForm_##Unit), qzFormSize_##Unit);
