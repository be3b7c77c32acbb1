// Published properties and methods (run-time type information), declared once per class:
//
//   class TFoo : public TComponent {
//     QZ_CLASS(TFoo, TComponent)
//    public:
//     static void Publish(TPublisher<TFoo>& p) {
//       p.Integer("Width", &TFoo::Width, &TFoo::SetWidth).Default(64);
//       p.Enum("Align", &TFoo::align_, &TFoo::SetAlign).Default(alNone);
//       p.Object("Font", &TFoo::Font, &TFoo::SetFont);
//       p.Event("OnClick", &TFoo::OnClick);
//       p.Method("ButtonClick", &TFoo::ButtonClick);
//     }
//   };
//
// Getters are data members, member functions or callables taking T*; setters are data members,
// member functions taking the value, callables taking (T*, value), or nullptr (read-only).
#pragma once

#include "platform/classes/Events.h"
#include "platform/classes/Objects.h"
#include "platform/classes/Sets.h"
#include "platform/rtl/Variants.h"

#include <any>
#include <cstdint>
#include <functional>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace qz {

QZ_DECLARE_EXCEPTION(EPropertyError, Exception);
QZ_DECLARE_EXCEPTION(EPropertyConvertError, Exception);

enum TTypeKind {
  tkUnknown,
  tkInteger,
  tkChar,
  tkEnumeration,
  tkFloat,
  tkString,
  tkSet,
  tkClass,
  tkMethod,
  tkWString,
  tkVariant,
  tkInt64,
  tkBoolean,
};

// Value names of an enumeration (also the element type of a set); values count from 0.
struct TEnumInfo {
  AnsiString Name;
  std::vector<AnsiString> Names;
  int IndexOf(std::string_view name) const;  // -1 when unknown; names compare without regard to case
  AnsiString NameOf(int value) const;        // empty when out of range
};

// Declares the value names of an enumeration; use it in the enumeration's namespace:
//   enum TAlign { alNone, alTop }; QZ_ENUM_INFO(TAlign, "alNone", "alTop")
#define QZ_ENUM_INFO(Enum, ...)                                        \
  inline const ::qz::TEnumInfo& EnumInfoOf(Enum) {                     \
    static const ::qz::TEnumInfo info{#Enum, {__VA_ARGS__}};           \
    return info;                                                       \
  }

// A published method: binds an event property of that signature to an instance by name.
struct TMethodInfo {
  AnsiString Name;
  const std::type_info* Signature = nullptr;  // typeid of R(A...)
  TMethodCode Code;
  std::function<std::any(TObject* instance)> MakeEvent;  // a TMethodEvent<Sig> bound to the instance
};

// The value of an event property: the bound object and the method's code (both empty when unassigned,
// instance empty for events that are not bound to an object's method).
struct TMethodValue {
  bool Assigned = false;
  TObject* Instance = nullptr;
  TMethodCode Code;
};

struct TPropInfo {
  AnsiString Name;
  TTypeKind Kind = tkUnknown;
  TClass OwnerClass = nullptr;           // the declaring class
  const TEnumInfo* EnumType = nullptr;   // enumeration, boolean-free; element type of a set
  TClass PropClass = nullptr;            // class kinds
  const std::type_info* Signature = nullptr;  // method kinds

  // Scalar kinds (enumerations as ordinal, sets as bit mask, booleans as bool).
  std::function<Variant(TObject*)> GetValue;
  std::function<void(TObject*, const Variant&)> SetValue;
  // Class kinds.
  std::function<TObject*(TObject*)> GetObject;
  std::function<void(TObject*, TObject*)> SetObject;
  // Method kinds: SetMethod(obj, nullptr) clears the event.
  std::function<TMethodValue(TObject*)> GetMethod;
  std::function<void(TObject*, const std::any* event)> SetMethod;

  // Integer values that have identifiers (colours, cursors) are streamed as the identifier.
  bool (*IntToIdent)(Integer value, AnsiString& ident) = nullptr;
  bool (*IdentToInt)(std::string_view ident, Integer& value) = nullptr;

  bool HasDefault = false;
  Variant DefaultValue;
  bool StoredConst = true;
  std::function<bool(TObject*)> StoredFn;

  bool ReadOnly() const { return !SetValue && !SetObject && !SetMethod; }
  // The property is stored (written to a form description) for this object.
  bool IsStored(TObject* obj) const { return StoredFn ? StoredFn(obj) : StoredConst; }
  // The value equals the default (ordinals: the declared default; floats, strings, int64: 0 or empty;
  // events: unassigned; objects: never).
  bool IsDefaultValue(TObject* obj) const;
  // A class property whose class is a component refers to a component by name; any other class
  // property is a nested object stored inline.
  bool IsComponentReference() const;

  TPropInfo& Default(const Variant& value) {
    HasDefault = true;
    DefaultValue = value;
    return *this;
  }
  template <class E>
    requires std::is_enum_v<E>
  TPropInfo& Default(E value) {
    return Default(Variant(static_cast<int>(value)));
  }
  template <class E>
  TPropInfo& Default(TSet<E> value) {
    return Default(Variant(static_cast<Int64>(value.Mask())));
  }
  TPropInfo& Idents(bool (*toIdent)(Integer, AnsiString&), bool (*fromIdent)(std::string_view, Integer&)) {
    IntToIdent = toIdent;
    IdentToInt = fromIdent;
    return *this;
  }
  TPropInfo& NoDefault() {
    HasDefault = false;
    return *this;
  }
  TPropInfo& Stored(bool stored) {
    StoredConst = stored;
    StoredFn = nullptr;
    return *this;
  }
  template <class C>
  TPropInfo& Stored(bool (C::*isStored)() const) {
    StoredFn = [isStored](TObject* o) { return (static_cast<C*>(o)->*isStored)(); };
    return *this;
  }
};

// Lookup by name up the class chain (names compare without regard to case); nullptr when unknown.
const TPropInfo* GetPropInfo(TClass cls, std::string_view name);
inline const TPropInfo* GetPropInfo(const TObject* obj, std::string_view name) {
  return GetPropInfo(obj->ClassType(), name);
}
// All published properties, ancestors' first; a property published again replaces the ancestor's.
std::vector<const TPropInfo*> GetPropList(TClass cls);
// Published methods: by name up the class chain, and the name of a method's code ("" when unknown).
const TMethodInfo* FindMethodInfo(TClass cls, std::string_view name);
AnsiString FindMethodName(TClass cls, const TMethodCode& code);

// Property paths ("Font.Name"): every segment but the last names a class property holding an object.
// Returns the last segment's property and the object that has it, or nullptr when the path does not resolve.
const TPropInfo* ResolvePropPath(TObject* obj, std::string_view path, TObject*& target);

// Access by name or path; EPropertyError "Eigenschaft %s existiert nicht" for an unknown property.
// Scalar values: enumerations and sets are returned as names ("alClient", "[akLeft,akTop]") when
// preferStrings is set; they are accepted as names or ordinals/masks when written.
Variant GetPropValue(TObject* obj, std::string_view path, bool preferStrings = true);
void SetPropValue(TObject* obj, std::string_view path, const Variant& value);
void SetPropValue(TObject* obj, const TPropInfo& prop, const Variant& value);
TObject* GetObjectProp(TObject* obj, std::string_view path);
void SetObjectProp(TObject* obj, std::string_view path, TObject* value);
TMethodValue GetMethodProp(TObject* obj, std::string_view path);
// Binds the event property to the published method methodName of instance (empty name clears it);
// EPropertyError when the method is unknown or its signature differs from the event's.
void SetMethodProp(TObject* obj, std::string_view path, TObject* instance, std::string_view methodName);
void SetMethodProp(TObject* obj, const TPropInfo& prop, TObject* instance, const TMethodInfo* method);
// The published name of the method an event property is bound to ("" when unassigned or unpublished).
AnsiString GetMethodPropName(TObject* obj, const TPropInfo& prop);

// Enumeration and set texts; EPropertyConvertError for an unknown name.
AnsiString GetEnumName(const TEnumInfo& info, int value);
int GetEnumValue(const TEnumInfo& info, std::string_view name);  // -1 when unknown
AnsiString SetToString(const TEnumInfo& info, std::uint64_t mask, bool brackets = true);
std::uint64_t StringToSet(const TEnumInfo& info, std::string_view text);  // "[a,b]" or "a,b"

namespace classes_detail {

template <class T, class G>
decltype(auto) Read(T* obj, const G& get) {
  if constexpr (std::is_member_object_pointer_v<G>) return (obj->*get);
  else return std::invoke(get, obj);
}

template <class T, class S, class V>
void Write(T* obj, const S& set, V&& value) {
  if constexpr (std::is_member_object_pointer_v<S>) obj->*set = std::forward<V>(value);
  else std::invoke(set, obj, std::forward<V>(value));
}

template <class T, class G>
using ValueOf = std::decay_t<decltype(Read(std::declval<T*>(), std::declval<const G&>()))>;

template <class V>
struct IsSet : std::false_type {};
template <class E>
struct IsSet<TSet<E>> : std::true_type {
  using Element = E;
};

template <class V>
struct IsEvent : std::false_type {};
template <class Sig>
struct IsEvent<TMethodEvent<Sig>> : std::true_type {
  using Signature = Sig;
};

template <class V>
V FromVariant(const TPropInfo& prop, const Variant& v);

// Ordinal of an enumeration given as name or number.
int EnumOrdinal(const TPropInfo& prop, const Variant& v);
std::uint64_t SetMask(const TPropInfo& prop, const Variant& v);

template <class V>
V FromVariant(const TPropInfo& prop, const Variant& v) {
  if constexpr (std::is_same_v<V, bool>) return v.AsBoolean();
  else if constexpr (std::is_same_v<V, char>) {
    if (VarIsStr(v)) {
      AnsiString s = v.AsString();
      return s.empty() ? '\0' : s[0];
    }
    return static_cast<char>(v.AsInteger());
  } else if constexpr (std::is_enum_v<V>) return static_cast<V>(EnumOrdinal(prop, v));
  else if constexpr (IsSet<V>::value) return V::FromMask(SetMask(prop, v));
  else if constexpr (std::is_integral_v<V>) return static_cast<V>(v.AsInt64());
  else if constexpr (std::is_floating_point_v<V>) return static_cast<V>(v.AsDouble());
  else if constexpr (std::is_same_v<V, AnsiString>) return v.AsString();
  else if constexpr (std::is_same_v<V, WideString>) return v.AsWideString();
  else if constexpr (std::is_same_v<V, Variant>) return v;
  else static_assert(sizeof(V) == 0, "unsupported property type");
}

template <class V>
Variant ToVariant(const V& value) {
  if constexpr (std::is_enum_v<V>) return Variant(static_cast<int>(value));
  else if constexpr (IsSet<V>::value) return Variant(static_cast<Int64>(value.Mask()));
  else return Variant(value);
}

template <class V>
constexpr TTypeKind KindOf() {
  if constexpr (std::is_same_v<V, bool>) return tkBoolean;
  else if constexpr (std::is_same_v<V, char>) return tkChar;
  else if constexpr (std::is_enum_v<V>) return tkEnumeration;
  else if constexpr (IsSet<V>::value) return tkSet;
  else if constexpr (std::is_integral_v<V> && sizeof(V) > 4) return tkInt64;
  else if constexpr (std::is_integral_v<V>) return tkInteger;
  else if constexpr (std::is_floating_point_v<V>) return tkFloat;
  else if constexpr (std::is_same_v<V, AnsiString>) return tkString;
  else if constexpr (std::is_same_v<V, WideString>) return tkWString;
  else if constexpr (std::is_same_v<V, Variant>) return tkVariant;
  else if constexpr (IsEvent<V>::value) return tkMethod;
  else if constexpr (std::is_pointer_v<V>) return tkClass;
  else return tkUnknown;
}

}  // namespace classes_detail

// Declares the published properties and methods of class T.
template <class T>
class TPublisher {
 public:
  explicit TPublisher(TClassTables& tables) : tables_(tables) {}

  // Any property; the kind follows from the value type: bool, char, enumerations (with QZ_ENUM_INFO),
  // TSet<E>, integers (int64 for 64-bit ones), floating point, AnsiString, WideString, Variant,
  // pointers to TObject descendants, TMethodEvent<Sig>.
  template <class G, class S = std::nullptr_t>
  TPropInfo& Property(std::string_view name, G get, S set = nullptr) {
    using V = classes_detail::ValueOf<T, G>;
    constexpr TTypeKind kind = classes_detail::KindOf<V>();
    static_assert(kind != tkUnknown, "unsupported property type");
    TPropInfo& p = Add(name, kind);
    if constexpr (kind == tkClass) {
      using C = std::remove_pointer_t<V>;
      p.PropClass = C::StaticClass();
      p.GetObject = [get](TObject* o) -> TObject* { return classes_detail::Read(static_cast<T*>(o), get); };
      if constexpr (!std::is_null_pointer_v<S>)
        p.SetObject = [set](TObject* o, TObject* v) {
          classes_detail::Write(static_cast<T*>(o), set, ObjectAs<C>(v));
        };
    } else if constexpr (kind == tkMethod) {
      using Sig = typename classes_detail::IsEvent<V>::Signature;
      p.Signature = &typeid(Sig);
      p.GetMethod = [get](TObject* o) {
        const V& e = classes_detail::Read(static_cast<T*>(o), get);
        return TMethodValue{e.Assigned(), e.Instance(), e.Code()};
      };
      if constexpr (!std::is_null_pointer_v<S>)
        p.SetMethod = [set](TObject* o, const std::any* event) {
          classes_detail::Write(static_cast<T*>(o), set, event ? std::any_cast<V>(*event) : V());
        };
    } else {
      if constexpr (kind == tkEnumeration) p.EnumType = &EnumInfoOf(V{});
      if constexpr (kind == tkSet) p.EnumType = &EnumInfoOf(typename classes_detail::IsSet<V>::Element{});
      p.GetValue = [get](TObject* o) { return classes_detail::ToVariant<V>(classes_detail::Read(static_cast<T*>(o), get)); };
      if constexpr (!std::is_null_pointer_v<S>)
        p.SetValue = [set, &p](TObject* o, const Variant& v) {
          classes_detail::Write(static_cast<T*>(o), set, classes_detail::FromVariant<V>(p, v));
        };
    }
    return p;
  }

  // Short names that say the kind at the declaration (the value type must fit it).
  template <class G, class S = std::nullptr_t>
  TPropInfo& Integer(std::string_view name, G get, S set = nullptr) { return Checked<tkInteger>(name, get, set); }
  template <class G, class S = std::nullptr_t>
  TPropInfo& Int64(std::string_view name, G get, S set = nullptr) { return Checked<tkInt64>(name, get, set); }
  template <class G, class S = std::nullptr_t>
  TPropInfo& Float(std::string_view name, G get, S set = nullptr) { return Checked<tkFloat>(name, get, set); }
  template <class G, class S = std::nullptr_t>
  TPropInfo& String(std::string_view name, G get, S set = nullptr) { return Checked<tkString>(name, get, set); }
  template <class G, class S = std::nullptr_t>
  TPropInfo& Bool(std::string_view name, G get, S set = nullptr) { return Checked<tkBoolean>(name, get, set); }
  template <class G, class S = std::nullptr_t>
  TPropInfo& Enum(std::string_view name, G get, S set = nullptr) { return Checked<tkEnumeration>(name, get, set); }
  template <class G, class S = std::nullptr_t>
  TPropInfo& Set(std::string_view name, G get, S set = nullptr) { return Checked<tkSet>(name, get, set); }
  template <class G, class S = std::nullptr_t>
  TPropInfo& Object(std::string_view name, G get, S set = nullptr) { return Checked<tkClass>(name, get, set); }
  // An event held in a data member (read and written directly).
  template <class V>
  TPropInfo& Event(std::string_view name, V T::*field) { return Checked<tkMethod>(name, field, field); }
  template <class G, class S>
  TPropInfo& Event(std::string_view name, G get, S set) { return Checked<tkMethod>(name, get, set); }

  // A published method that form descriptions bind to event properties by name.
  template <class R, class C, class... A>
  TMethodInfo& Method(std::string_view name, R (C::*method)(A...)) {
    static_assert(std::is_base_of_v<C, T>);
    auto info = std::make_unique<TMethodInfo>();
    info->Name = AnsiString(name);
    info->Signature = &typeid(R(A...));
    info->Code = TMethodCode::Of(method);
    info->MakeEvent = [method](TObject* instance) {
      return std::any(TMethodEvent<R(A...)>(static_cast<T*>(instance), method));
    };
    tables_.Methods.push_back(std::move(info));
    return *tables_.Methods.back();
  }

 private:
  template <TTypeKind K, class G, class S>
  TPropInfo& Checked(std::string_view name, G get, S set) {
    static_assert(classes_detail::KindOf<classes_detail::ValueOf<T, G>>() == K, "value type does not fit the kind");
    return Property(name, get, set);
  }

  TPropInfo& Add(std::string_view name, TTypeKind kind) {
    auto p = std::make_unique<TPropInfo>();
    p->Name = AnsiString(name);
    p->Kind = kind;
    p->OwnerClass = T::StaticClass();
    tables_.Properties.push_back(std::move(p));
    return *tables_.Properties.back();
  }

  TClassTables& tables_;
};

namespace classes_detail {
template <class T>
void PublishTables(TClassTables& tables) {
  TPublisher<T> publisher(tables);
  T::Publish(publisher);
}
}  // namespace classes_detail

}  // namespace qz
