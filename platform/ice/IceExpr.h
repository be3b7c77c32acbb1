// The engine's expression language, one for index keys, conditions, scopes, filters and evaluated
// expressions: fields, literals, logical constants, comparisons, AND/OR/NOT, "+", UPPER, EMPTY,
// CTOD/CTOT/CTOTS, CHR and CONTAINS. An expression is parsed once against a table's fields.
#pragma once

#include "platform/ice/IceRecord.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

enum class IceExprKind { Logical, Number, Text, Date, Time, TimeStamp };

// A value met while evaluating: a number, a text, or a whole number (logical 0/1, Julian day,
// milliseconds of a time or a timestamp).
struct IceExprValue {
  IceExprKind Kind = IceExprKind::Logical;
  double Number = 0;
  Int64 Whole = 0;
  std::string Text;
};

// Reads a field's stored value (empty when the field is empty) by its index in the field list.
using IceFieldReader = std::function<IceValue(std::size_t)>;

class IceExpr {
 public:
  struct Node;

  // Parses the text; fails (bad expression) with the place where it went wrong.
  IceExpr(std::string_view text, const std::vector<IceField>& fields);
  ~IceExpr();
  IceExpr(IceExpr&&) noexcept;
  IceExpr& operator=(IceExpr&&) noexcept;

  const AnsiString& Text() const { return text_; }
  IceExprKind Kind() const;
  // exact: text "=" compares whole values (trailing blanks ignored); otherwise the left side need only
  // begin with the right one.
  IceExprValue Evaluate(const IceFieldReader& read, bool exact) const;
  bool IsTrue(const IceFieldReader& read, bool exact) const;
  // The value's key bytes; text of case-insensitive fields folded to upper case.
  std::string KeyBytes(const IceFieldReader& read) const;
  // Whether the expression reads one of the fields flagged.
  bool Reads(const std::vector<bool>& fields) const;

 private:
  AnsiString text_;
  std::vector<std::size_t> reads_;
  std::unique_ptr<Node> root_;
};

// The Julian day of "DD.MM.YYYY", "MM/DD/YYYY", "YYYY-MM-DD" or "YYYYMMDD"; 0 when the text holds none.
Int64 IceJulianOfText(std::string_view text);

// The bytes a value adds to an index key; they sort as the values do.
std::string IceKeyBytes(const IceExprValue& value);

}  // namespace qz
