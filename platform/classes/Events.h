// Events: nullable callables with an Assigned test, bound to an object's method or to any callable.
#pragma once

#include "platform/classes/Objects.h"

#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>

namespace qz {

// The code part of a bound method: the member pointer's bytes, comparable without knowing its type.
struct TMethodCode {
  unsigned char Bytes[16] = {};
  bool operator==(const TMethodCode&) const = default;

  template <class M>
  static TMethodCode Of(M method) {
    static_assert(sizeof(M) <= sizeof(Bytes));
    TMethodCode code;
    std::memcpy(code.Bytes, &method, sizeof(M));
    return code;
  }
};

template <class Sig>
class TMethodEvent;

// An event of signature R(A...): unassigned, a method of an object (remembered as instance and code,
// so that it can be compared and named), or any other callable.
template <class R, class... A>
class TMethodEvent<R(A...)> {
 public:
  using TSignature = R(A...);

  TMethodEvent() = default;
  TMethodEvent(std::nullptr_t) {}  // NOLINT

  template <class C, class CC>
    requires std::is_base_of_v<CC, C>
  TMethodEvent(C* object, R (CC::*method)(A...))
      : fn_([object, method](A... a) -> R { return (object->*method)(std::forward<A>(a)...); }),
        code_(TMethodCode::Of(method)) {
    if constexpr (std::is_convertible_v<C*, TObject*>) instance_ = object;
  }

  template <class F>
    requires(!std::is_same_v<std::decay_t<F>, TMethodEvent> && !std::is_same_v<std::decay_t<F>, std::nullptr_t> &&
             std::is_invocable_r_v<R, F&, A...>)
  TMethodEvent(F f) : fn_(std::move(f)) {}  // NOLINT

  bool Assigned() const { return static_cast<bool>(fn_); }
  explicit operator bool() const { return Assigned(); }
  R operator()(A... a) const { return fn_(std::forward<A>(a)...); }

  // The object of a bound method (nullptr for other callables) and the method's code.
  TObject* Instance() const { return instance_; }
  const TMethodCode& Code() const { return code_; }
  // Both bound to the same method of the same object.
  bool SameMethod(const TMethodEvent& o) const { return instance_ && instance_ == o.instance_ && code_ == o.code_; }

 private:
  std::function<R(A...)> fn_;
  TObject* instance_ = nullptr;
  TMethodCode code_;
};

template <class Sig>
bool Assigned(const TMethodEvent<Sig>& event) {
  return event.Assigned();
}
template <class T>
bool Assigned(const T* p) {
  return p != nullptr;
}

using TNotifyEvent = TMethodEvent<void(TObject* Sender)>;

}  // namespace qz
