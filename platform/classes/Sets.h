// Small sets over an enumeration (the class library's "set of" types up to 64 elements).
#pragma once

#include <cstdint>
#include <initializer_list>

namespace qz {

// The element with ordinal n is bit n of a single 64-bit word, so {1, 3} has mask 10. SetToString
// and StringToSet rely on this same layout when they pair bit i with the i-th name.
template <class E>
class TSet {
 public:
  using TElement = E;

  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> elements) {
    for (E e : elements) bits_ |= Bit(e);
  }
  // Takes the bits as they are, including those that match no element of E.
  static constexpr TSet FromMask(std::uint64_t mask) {
    TSet s;
    s.bits_ = mask;
    return s;
  }

  constexpr std::uint64_t Mask() const { return bits_; }
  constexpr bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr TSet& Include(E e) {
    bits_ |= Bit(e);
    return *this;
  }
  constexpr TSet& Exclude(E e) {
    bits_ &= ~Bit(e);
    return *this;
  }

  constexpr TSet operator+(TSet o) const { return FromMask(bits_ | o.bits_); }
  constexpr TSet operator-(TSet o) const { return FromMask(bits_ & ~o.bits_); }
  constexpr TSet operator*(TSet o) const { return FromMask(bits_ & o.bits_); }
  constexpr TSet& operator+=(TSet o) {
    bits_ |= o.bits_;
    return *this;
  }
  constexpr TSet& operator-=(TSet o) {
    bits_ &= ~o.bits_;
    return *this;
  }
  constexpr TSet& operator*=(TSet o) {
    bits_ &= o.bits_;
    return *this;
  }
  constexpr bool operator==(const TSet&) const = default;
  // a <= b: every element of a is in b.
  constexpr bool operator<=(TSet o) const { return (bits_ & ~o.bits_) == 0; }

 private:
  // The ordinal must be from 0 to 63, as a larger shift is undefined. The one is 64 bits wide
  // because a plain int could not reach the upper elements.
  static constexpr std::uint64_t Bit(E e) { return std::uint64_t{1} << static_cast<unsigned>(e); }
  std::uint64_t bits_ = 0;
};

}  // namespace qz
