// Format: the class library's printf-like formatting of texts, numbers and pointers.
#pragma once

#include "platform/rtl/Currency.h"
#include "platform/rtl/FormatSettings.h"

#include <initializer_list>
#include <string_view>

namespace qz {

// One argument of Format; converts implicitly from the usual value types.
class TVarRec {
 public:
  enum Kind { vtInteger, vtInt64, vtExtended, vtCurrency, vtChar, vtString, vtBoolean, vtPointer };

  TVarRec(int v) : kind_(vtInteger), i_(v) {}                                        // NOLINT
  TVarRec(unsigned v) : kind_(vtInt64), i_(v) {}                                     // NOLINT
  TVarRec(long v) : kind_(vtInt64), i_(v) {}                                         // NOLINT
  TVarRec(long long v) : kind_(vtInt64), i_(v) {}                                    // NOLINT
  TVarRec(unsigned long v) : kind_(vtInt64), i_(static_cast<Int64>(v)) {}           // NOLINT
  TVarRec(unsigned long long v) : kind_(vtInt64), i_(static_cast<Int64>(v)) {}      // NOLINT
  TVarRec(short v) : TVarRec(static_cast<int>(v)) {}                                 // NOLINT
  TVarRec(unsigned short v) : TVarRec(static_cast<int>(v)) {}                        // NOLINT
  TVarRec(signed char v) : TVarRec(static_cast<int>(v)) {}                           // NOLINT
  TVarRec(unsigned char v) : TVarRec(static_cast<int>(v)) {}                         // NOLINT
  TVarRec(double v) : kind_(vtExtended), e_(v) {}                                    // NOLINT
  TVarRec(float v) : kind_(vtExtended), e_(v) {}                                     // NOLINT
  TVarRec(long double v) : kind_(vtExtended), e_(v) {}                               // NOLINT
  TVarRec(Currency v) : kind_(vtCurrency), i_(v.Raw()) {}                            // NOLINT
  TVarRec(char c) : kind_(vtChar), c_(c) {}                                          // NOLINT
  TVarRec(bool v) : kind_(vtBoolean), i_(v) {}                                       // NOLINT
  TVarRec(const char* s) : kind_(vtString), s_(s ? s : "") {}                        // NOLINT
  TVarRec(char* s) : TVarRec(static_cast<const char*>(s)) {}                         // NOLINT
  TVarRec(std::string_view s) : kind_(vtString), s_(s) {}                            // NOLINT
  TVarRec(const AnsiString& s) : kind_(vtString), s_(s) {}                           // NOLINT
  TVarRec(const void* p) : kind_(vtPointer), p_(p) {}                                // NOLINT

  Kind kind() const { return kind_; }
  Int64 AsInt64() const { return i_; }
  Extended AsExtended() const { return e_; }
  char AsChar() const { return c_; }
  std::string_view AsString() const { return s_; }
  const void* AsPointer() const { return p_; }

 private:
  Kind kind_;
  Int64 i_ = 0;
  Extended e_ = 0;
  char c_ = 0;
  std::string_view s_;
  const void* p_ = nullptr;
};

// Directives: "%" [index ":"] ["-"] [width] ["." precision] type, with type one of d u x e f g n m p s;
// width and precision may be "*" (taken from the arguments); "%%" is a percent sign.
// A bad directive or argument raises EConvertError "Format '%s' ungültig oder nicht kompatibel mit Argument".
AnsiString Format(std::string_view format, std::initializer_list<TVarRec> args);
AnsiString Format(std::string_view format, std::initializer_list<TVarRec> args, const TFormatSettings& fs);
AnsiString Format(std::string_view format, const TVarRec* args, std::size_t count, const TFormatSettings& fs);

}  // namespace qz
