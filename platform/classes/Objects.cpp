/*
 * Implements the class records and the registry that finds them by name. A record links to its
 * parent, creates instances through its factory and builds its published tables on first use. The
 * registry functions share one list guarded by a mutex, and FindClass turns a failed GetClass
 * lookup into an exception.
 */
#include "platform/classes/Objects.h"

#include "platform/classes/Consts.h"
#include "platform/classes/DestroyNotice.h"
#include "platform/classes/Properties.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>

namespace qz {

TClassTables::TClassTables() = default;
TClassTables::~TClassTables() = default;

bool TClassInfo::InheritsFrom(TClass ancestor) const {
  for (TClass c = this; c; c = c->Parent)
    if (c == ancestor) return true;
  return false;
}

TObject* TClassInfo::Create(TObject* createArg) const {
  if (!Factory) throw EInvalidOperation(Format(SAbstractClass, {Name}));
  // Construct casts the argument unchecked, so its class is tested here; a null argument passes.
  if (createArg && CreateArgClass && !createArg->InheritsFrom(CreateArgClass()))
    throw EInvalidCast(SInvalidCast);
  return Factory(createArg);
}

const TClassTables& TClassInfo::Tables() const {
  // If Publish throws, the flag stays unset and the next call builds the tables afresh.
  std::call_once(tablesOnce_, [this] {
    tables_ = std::make_unique<TClassTables>();
    if (Publish) Publish(*tables_);
  });
  return *tables_;
}

TClass TObject::StaticClass() {
  static const TClassInfo info{"TObject", nullptr, &classes_detail::Construct<TObject>, nullptr, nullptr};
  return &info;
}

TObject::~TObject() { NotifyObjectDestroyed(this); }

void TObject::Free() {
  BeforeDestruction();
  delete this;
}

namespace {

struct TRegistry {
  std::mutex lock;
  std::vector<TClass> classes;
};

TRegistry& Registry() {
  static TRegistry registry;
  return registry;
}

// The caller must hold the registry lock.
TClass FindRegistered(const std::vector<TClass>& classes, std::string_view name) {
  auto it = std::find_if(classes.begin(), classes.end(), [&](TClass c) { return SameText(c->Name, name); });
  return it == classes.end() ? nullptr : *it;
}

}  // namespace

void RegisterClass(TClass cls) {
  auto& r = Registry();
  std::lock_guard guard(r.lock);
  TClass found = FindRegistered(r.classes, cls->Name);
  // Registering the same class again has no effect; a different class whose name matches, case
  // aside, raises EFilerError.
  if (found == cls) return;
  if (found) throw EFilerError(Format(SDuplicateClass, {cls->Name}));
  r.classes.push_back(cls);
}

void RegisterClasses(std::initializer_list<TClass> classes) {
  // An exception leaves the classes before the failing one registered.
  for (TClass c : classes) RegisterClass(c);
}

void UnRegisterClass(TClass cls) {
  auto& r = Registry();
  std::lock_guard guard(r.lock);
  std::erase(r.classes, cls);
}

TClass GetClass(std::string_view name) {
  auto& r = Registry();
  std::lock_guard guard(r.lock);
  return FindRegistered(r.classes, name);
}

TClass FindClass(std::string_view name) {
  TClass cls = GetClass(name);
  if (!cls) throw EClassNotFound(Format(SClassNotFound, {name}));
  return cls;
}

}  // namespace qz
