// The object model: TObject, class references (TClass) and the class registry.
#pragma once

#include "platform/classes/Consts.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Types.h"

#include <initializer_list>
#include <memory>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qz {

class TObject;
struct TClassInfo;
struct TPropInfo;
struct TMethodInfo;
template <class T>
class TPublisher;

// A class reference: the per-class info record, one per class, made on first use.
using TClass = const TClassInfo*;

// The published tables of one class (its own entries only); built on first use.
struct TClassTables {
  std::vector<std::unique_ptr<TPropInfo>> Properties;
  std::vector<std::unique_ptr<TMethodInfo>> Methods;
  TClassTables();
  ~TClassTables();
};

struct TClassInfo {
  using TFactory = TObject* (*)(TObject* createArg);
  using TPublish = void (*)(TClassTables& tables);

  using TClassGetter = TClass (*)();

  TClassInfo(const char* name, TClass parent, TFactory factory, TClassGetter createArgClass, TPublish publish)
      : Name(name), Parent(parent), Factory(factory), CreateArgClass(createArgClass), Publish(publish) {}
  TClassInfo(const TClassInfo&) = delete;
  TClassInfo& operator=(const TClassInfo&) = delete;

  const char* Name;
  TClass Parent;
  TFactory Factory;  // nullptr for abstract classes and classes without a suitable constructor
  TClassGetter CreateArgClass;  // class the factory's argument must inherit from (owner, collection)
  TPublish Publish;  // nullptr when the class publishes nothing of its own

  AnsiString ClassName() const { return Name; }
  bool InheritsFrom(TClass ancestor) const;
  // A new instance (the argument is the owner of a component, the collection of an item);
  // EInvalidOperation for an abstract class, EInvalidCast when the argument has the wrong class.
  TObject* Create(TObject* createArg = nullptr) const;
  // The class's own published entries.
  const TClassTables& Tables() const;

 private:
  mutable std::once_flag tablesOnce_;
  mutable std::unique_ptr<TClassTables> tables_;
};

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  // Tells the destroy notices (DestroyNotice.h) that the object is gone.
  virtual ~TObject();

  static TClass StaticClass();
  virtual TClass ClassType() const { return StaticClass(); }
  AnsiString ClassName() const { return ClassType()->Name; }
  TClass ClassParent() const { return ClassType()->Parent; }
  bool InheritsFrom(TClass ancestor) const { return ClassType()->InheritsFrom(ancestor); }
  template <class T>
  bool Is() const { return InheritsFrom(T::StaticClass()); }

  // Runs BeforeDestruction while the whole object still exists, then deletes it.
  void Free();
  // Called by Free before the destructors run (threads wait for their end here).
  virtual void BeforeDestruction() {}
};

// Frees the object and clears the variable first (FreeAndNil).
template <class T>
void FreeAndNil(T*& object) {
  T* o = object;
  object = nullptr;
  if (o) o->Free();
}

// unique_ptr deleter that frees through TObject::Free.
struct TObjectFree {
  void operator()(TObject* o) const {
    if (o) o->Free();
  }
};
template <class T>
using TOwned = std::unique_ptr<T, TObjectFree>;

// Cast with the class library's check: nullptr stays nullptr, a wrong class raises EInvalidCast.
template <class T>
T* ObjectAs(TObject* o) {
  if (!o) return nullptr;
  T* r = dynamic_cast<T*>(o);
  if (!r) throw EInvalidCast(SInvalidCast);
  return r;
}

namespace classes_detail {

template <class T>
TObject* Construct(TObject* arg) {
  if constexpr (requires { typename T::TCreateArg; }) {
    return new T(static_cast<typename T::TCreateArg*>(arg));
  } else {
    return new T();
  }
}

template <class T>
constexpr TClassInfo::TFactory FactoryOf() {
  if constexpr (std::is_abstract_v<T>) {
    return nullptr;
  } else if constexpr (requires { typename T::TCreateArg; }) {
    if constexpr (std::is_constructible_v<T, typename T::TCreateArg*>) return &Construct<T>;
    else return nullptr;
  } else if constexpr (std::is_default_constructible_v<T>) {
    return &Construct<T>;
  } else {
    return nullptr;
  }
}

template <class A>
TClass StaticClassOf() {
  return A::StaticClass();
}

template <class T>
constexpr TClassInfo::TClassGetter CreateArgClassOf() {
  if constexpr (requires { typename T::TCreateArg; }) return &StaticClassOf<typename T::TCreateArg>;
  else return nullptr;
}

template <class T>
void PublishTables(TClassTables& tables);

template <class T>
constexpr TClassInfo::TPublish PublishOf() {
  if constexpr (requires { static_cast<void (*)(TPublisher<T>&)>(&T::Publish); }) return &PublishTables<T>;
  else return nullptr;
}

}  // namespace classes_detail

// Declares a class's info record; put it first in the class body (QZ_CLASS_NAMED gives the class a
// name other than its C++ name):
//   class TFoo : public TComponent { QZ_CLASS(TFoo, TComponent) ... };
// A class publishes properties and methods by a static member `static void Publish(TPublisher<TFoo>& p)`.
#define QZ_CLASS_NAMED(Name, Parent, Text)                                                      \
 public:                                                                                        \
  using inherited = Parent;                                                                     \
  static ::qz::TClass StaticClass() {                                                           \
    static const ::qz::TClassInfo info{Text, Parent::StaticClass(),                             \
                                       ::qz::classes_detail::FactoryOf<Name>(),                 \
                                       ::qz::classes_detail::CreateArgClassOf<Name>(),     \
                                       ::qz::classes_detail::PublishOf<Name>()};                \
    return &info;                                                                               \
  }                                                                                             \
  ::qz::TClass ClassType() const override { return StaticClass(); }                             \
                                                                                                \
 private:

#define QZ_CLASS(Name, Parent) QZ_CLASS_NAMED(Name, Parent, #Name)

// The class registry: classes found and created by name.
void RegisterClass(TClass cls);
void RegisterClasses(std::initializer_list<TClass> classes);
void UnRegisterClass(TClass cls);
// nullptr when no class of that name is registered (names compare without regard to case).
TClass GetClass(std::string_view name);
// EClassNotFound "Klasse %s nicht gefunden" when no class of that name is registered.
TClass FindClass(std::string_view name);

// Creates a registered class by name after checking that it derives from Base;
// EClassNotFound for an unknown name, EInvalidCast for a class outside Base's tree.
template <class Base>
Base* CreateClassByName(std::string_view name, TObject* createArg = nullptr) {
  TClass cls = FindClass(name);
  if (!cls->InheritsFrom(Base::StaticClass())) throw EInvalidCast(SInvalidCast);
  return static_cast<Base*>(cls->Create(createArg));
}

}  // namespace qz
