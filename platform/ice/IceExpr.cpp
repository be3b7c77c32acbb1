/*
 * Turns the text of a filter or key expression into a typed tree and evaluates that tree against
 * the fields of a record. The IceExpr constructor runs the parser, which checks operand types
 * while building and notes which fields are read, so type errors surface before any record is
 * touched. Evaluation walks the tree recursively and fetches field values through the caller's
 * reader. KeyBytes goes one step further and encodes the result as bytes whose plain byte order
 * follows the order of the values.
 */
#include "platform/ice/IceExpr.h"

#include "platform/ice/IceErrors.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qz {

namespace {

constexpr Int64 kMsPerDay = 86400000;
constexpr double kMaxDays = 3652059;  // 1 January of year 1 to 31 December 9999

// Eval hands every operator without a case of its own to Compare, which takes what it does not
// know for Within. A new operator therefore needs its own case.
enum class Op {
  Constant, Field, Not, And, Or, Equal, ExactEqual, NotEqual, Less, LessEqual, Greater, GreaterEqual,
  Within, Add, Upper, Empty, Chr, Ctod, Ctot, Ctots, Contains,
};

// Bytes from 0xC0 up count as letters whatever the locale, so names may hold accented letters. The
// parameter is unsigned because isalpha is undefined for negative values.
bool IsIdentStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0xC0; }
bool IsIdentChar(unsigned char c) { return IsIdentStart(c) || std::isdigit(c); }

AnsiString TrimBlanksRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return AnsiString(s);
}

// A number argument converted to a whole number within [lo, hi]; anything else (NaN too) is a bad argument.
Int64 WholeArgument(double v, double lo, double hi, std::string_view function) {
  // Written as a negated test because each comparison with NaN is false. It must precede the cast,
  // which is undefined for a number outside the target's range.
  if (!(v >= lo && v <= hi)) IceFail(ICE_INVALID_ARGUMENT, "(argument of " + std::string(function) + ")");
  return static_cast<Int64>(v);
}

// Reads exactly n digits at pos; -1 when the text is too short or holds anything else there, signs
// and blanks included.
int Digits(std::string_view s, std::size_t pos, std::size_t n) {
  if (pos + n > s.size()) return -1;
  int v = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

}  // namespace

// The length and the separators choose the layout: YYYYMMDD, DD.MM.YYYY, MM/DD/YYYY or YYYY-MM-DD.
// So "03/04/2024" is 4 March, while "03.04.2024" is 3 April. Any other shape leaves the parts at
// -1 and answers 0, which stands for no date.
Int64 IceJulianOfText(std::string_view t) {
  char ymd[9] = {};
  int y = -1, m = -1, d = -1;
  if (t.size() == 8) {
    y = Digits(t, 0, 4), m = Digits(t, 4, 2), d = Digits(t, 6, 2);
  } else if (t.size() == 10 && t[2] == '.' && t[5] == '.') {
    d = Digits(t, 0, 2), m = Digits(t, 3, 2), y = Digits(t, 6, 4);
  } else if (t.size() == 10 && t[2] == '/' && t[5] == '/') {
    m = Digits(t, 0, 2), d = Digits(t, 3, 2), y = Digits(t, 6, 4);
  } else if (t.size() == 10 && t[4] == '-' && t[7] == '-') {
    y = Digits(t, 0, 4), m = Digits(t, 5, 2), d = Digits(t, 8, 2);
  }
  if (y < 0 || m < 0 || d < 0) return 0;
  std::snprintf(ymd, sizeof ymd, "%04d%02d%02d", y, m, d);
  return JulianFromDateText(ymd);
}

namespace {

// "HH:MM[:SS[.ZZZ]]"; -1 when the text holds no time.
Int64 MsOfText(std::string_view t) {
  const int h = Digits(t, 0, 2), m = t.size() >= 5 && t[2] == ':' ? Digits(t, 3, 2) : -1;
  int s = 0, z = 0;
  // How far the text has been understood. It must equal the text's length at the end, so trailing
  // characters make the time invalid.
  std::size_t end = 5;
  if (t.size() > 5 && t[5] == ':') s = Digits(t, 6, 2), end = 8;
  // A fraction needs exactly three digits: "12:30:15.2" is refused rather than read as 200 ms.
  if (t.size() > 8 && end == 8 && (t[8] == '.' || t[8] == ',')) z = Digits(t, 9, 3), end = 12;
  if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 || z < 0 || end != t.size()) return -1;
  // For "12:30:15.250": 12 * 60 + 30 = 750 minutes, 45015 seconds, 45015250 ms.
  return ((h * 60 + m) * 60 + s) * 1000 + z;
}

// Splits at the first blank into date and time. A date alone means midnight, but an invalid time
// voids the whole value to 0 instead of falling back to midnight.
Int64 TimeStampOfText(std::string_view t) {
  const std::size_t blank = t.find(' ');
  const Int64 day = IceJulianOfText(t.substr(0, blank));
  if (day == 0) return 0;
  const Int64 ms = blank == std::string_view::npos ? 0 : MsOfText(Trim(t.substr(blank + 1)));
  return ms < 0 ? 0 : day * kMsPerDay + ms;
}

template <class T>
void PutBigEndian(std::string& out, T v) {
  // Most significant byte first, so that comparing the bytes from the left compares the numbers. T
  // must be unsigned for this.
  for (int i = sizeof(T) - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

// A node owns its operands in args. Type and length of a field are copied in, so evaluation does
// not need the field list the expression was parsed with.
struct IceExpr::Node {
  Op op = Op::Constant;
  // Comparisons and logical operators leave this default in place, as their result is logical.
  IceExprKind kind = IceExprKind::Logical;
  bool caseless = false;  // text of a case-insensitive field
  IceExprValue value;
  std::size_t field = 0;
  UNSIGNED16 fieldType = 0;
  UNSIGNED32 fieldLength = 0;
  std::vector<Node> args;
};

namespace {

using Node = IceExpr::Node;

// Recursive descent with one method per precedence level, loosest first: Or, And, Not, Compare,
// Sum, Primary. "A=1 OR B=2 AND C=3" thus groups the last two comparisons. Each method starts at
// pos_ and leaves it behind what it consumed.
class Parser {
 public:
  Parser(std::string_view text, const std::vector<IceField>& fields, std::vector<std::size_t>& reads)
      : s_(text), fields_(fields), reads_(reads) {}

  Node Parse() {
    Node n = Or();
    Blanks();
    // Catches whatever no level could use, such as the second "=" in "A=1=2", since comparisons do
    // not chain.
    if (pos_ < s_.size()) Fail("unexpected text");
    return n;
  }

 private:
  // Parentheses, function arguments and negations nest; deeper than this they would exhaust the stack.
  static constexpr int kMaxNesting = 200;
  // Counts one level for as long as it lives. Or holds one, which covers parentheses and function
  // arguments, and Not holds one for each negation.
  class Nesting {
   public:
    explicit Nesting(Parser& p) : p_(p) {
      if (++p_.nesting_ > kMaxNesting) p_.Fail("expression nested too deeply");
    }
    ~Nesting() { --p_.nesting_; }

   private:
    Parser& p_;
  };

  [[noreturn]] void Fail(const char* why) const {
    // The position is reported from 1, as in "(unknown field at 5) " followed by the whole
    // expression.
    AnsiString detail(1, '(');
    detail.append(why).append(" at ").append(std::to_string(pos_ + 1)).append(") ").append(s_);
    IceFail(ICE_BAD_EXPRESSION, detail);
  }

  void Blanks() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' || s_[pos_] == '\n')) ++pos_;
  }

  // A word operator: ".AND." or "AND" followed by no identifier character.
  bool Word(std::string_view word) {
    Blanks();
    const std::string_view rest = s_.substr(pos_);
    AnsiString dotted(1, '.');
    dotted.append(word).push_back('.');
    if (rest.size() >= dotted.size() && SameText(rest.substr(0, dotted.size()), dotted)) {
      pos_ += dotted.size();
      return true;
    }
    // The check of the following character keeps a name such as ORDER from being read as OR. The
    // dotted form ends itself and needs no such check.
    if (rest.size() >= word.size() && SameText(rest.substr(0, word.size()), word) &&
        (rest.size() == word.size() || !IsIdentChar(static_cast<unsigned char>(rest[word.size()])))) {
      pos_ += word.size();
      return true;
    }
    return false;
  }

  // Matches a mere prefix: asked for "<" it also accepts the start of "<=", so callers must try
  // longer symbols first.
  bool Symbol(std::string_view sym) {
    Blanks();
    if (s_.substr(pos_, sym.size()) != sym) return false;
    pos_ += sym.size();
    return true;
  }

  Node Logical(Op op, std::vector<Node> args) {
    for (const auto& a : args)
      if (a.kind != IceExprKind::Logical) Fail("logical value expected");
    Node n;
    n.op = op;
    n.args = std::move(args);
    return n;
  }

  Node Or() {
    const Nesting nesting(*this);
    Node n = And();
    while (Word("OR")) n = Logical(Op::Or, Pair(std::move(n), And()));
    return n;
  }

  Node And() {
    Node n = Not();
    while (Word("AND")) n = Logical(Op::And, Pair(std::move(n), Not()));
    return n;
  }

  Node Not() {
    Blanks();
    // "!=" is left alone so that its first character is not taken for a negation.
    const bool bang = s_.substr(pos_, 1) == "!" && s_.substr(pos_, 2) != "!=";
    if (bang) ++pos_;
    if (bang || Word("NOT")) {
      const Nesting nesting(*this);
      std::vector<Node> args;
      // The operand is a whole comparison, so "NOT A = 1" negates "A = 1" and not A.
      args.push_back(Not());
      return Logical(Op::Not, std::move(args));
    }
    return Compare();
  }

  static std::vector<Node> Pair(Node a, Node b) {
    std::vector<Node> v;
    v.push_back(std::move(a));
    v.push_back(std::move(b));
    return v;
  }

  Node Compare() {
    Node left = Sum();
    // Tried in this order, so a symbol must come before its own prefix: with "=" ahead of "==",
    // the text "A == 1" would stop at the second "=".
    static constexpr std::pair<const char*, Op> kOps[] = {
        {"==", Op::ExactEqual}, {"<>", Op::NotEqual}, {"!=", Op::NotEqual}, {"<=", Op::LessEqual},
        {">=", Op::GreaterEqual}, {"=", Op::Equal}, {"#", Op::NotEqual}, {"<", Op::Less},
        {">", Op::Greater}, {"$", Op::Within}};
    for (const auto& [sym, op] : kOps) {
      if (!Symbol(sym)) continue;
      Node right = Sum();
      // No implicit conversion takes place: a date field is compared with CTOD("2024-01-31"), not
      // with the bare text. Order and Equal rely on both sides having one kind.
      if (left.kind != right.kind) Fail("values of different types compared");
      if (op == Op::Within && left.kind != IceExprKind::Text) Fail("text expected");
      if (left.kind == IceExprKind::Logical && op != Op::Equal && op != Op::ExactEqual && op != Op::NotEqual)
        Fail("logical values are only compared for equality");
      Node n;
      n.op = op;
      // One case-insensitive side is enough to make the whole comparison ignore case.
      n.caseless = left.caseless || right.caseless;
      n.args = Pair(std::move(left), std::move(right));
      return n;
    }
    return left;
  }

  Node Sum() {
    Node n = Primary();
    while (Symbol("+")) {
      Node right = Primary();
      // Text joins text, and a number may be added to a number or a date. The result takes the
      // left side's kind, so "number + date" is refused. There is no subtraction, but a negative
      // literal works: "D + -7" is a week earlier.
      const bool text = n.kind == IceExprKind::Text && right.kind == IceExprKind::Text;
      const bool number = right.kind == IceExprKind::Number &&
                          (n.kind == IceExprKind::Number || n.kind == IceExprKind::Date);
      if (!text && !number) Fail("values that cannot be added");
      Node sum;
      sum.op = Op::Add;
      sum.kind = n.kind;
      sum.caseless = n.caseless || right.caseless;
      sum.args = Pair(std::move(n), std::move(right));
      n = std::move(sum);
    }
    return n;
  }

  Node Constant(IceExprKind kind) {
    Node n;
    n.kind = kind;
    n.value.Kind = kind;
    return n;
  }

  Node Primary() {
    Blanks();
    if (pos_ >= s_.size()) Fail("value expected");
    const char c = s_[pos_];
    if (c == '(') {
      ++pos_;
      Node n = Or();
      if (!Symbol(")")) Fail("\")\" expected");
      return n;
    }
    if (c == '"' || c == '\'' || c == '[') return TextLiteral(c == '[' ? ']' : c);
    // A point followed by a digit starts a number such as .5; any other point is left for .T. and
    // its kin.
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && pos_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_ + 1]))))
      return NumberLiteral();
    // The minus sign belongs to a literal only; before a field or a parenthesis it fails with
    // "number expected".
    if (c == '-') {
      ++pos_;
      Node n = NumberLiteral();
      n.value.Number = -n.value.Number;
      return n;
    }
    if (c == '.') return LogicalLiteral();
    if (IsIdentStart(static_cast<unsigned char>(c))) return Name();
    Fail("value expected");
  }

  Node TextLiteral(char close) {
    const std::size_t start = ++pos_;
    // There is no escape for the closing character: a text containing one kind of quote has to be
    // enclosed in another.
    const std::size_t end = s_.find(close, start);
    if (end == std::string_view::npos) Fail("unterminated text");
    pos_ = end + 1;
    Node n = Constant(IceExprKind::Text);
    n.value.Text = std::string(s_.substr(start, end - start));
    return n;
  }

  // Digits with a decimal point or, as field texts write them, a decimal comma.
  Node NumberLiteral() {
    Blanks();
    std::string digits;
    const auto isDigit = [&](std::size_t i) { return i < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i])); };
    while (isDigit(pos_)) digits += s_[pos_++];
    // A comma counts as decimal only between digits, so "1,5" is 1.5. It does not clash with the
    // comma between arguments, because the only function with two, CONTAINS, takes texts.
    if (pos_ < s_.size() && (s_[pos_] == '.' || s_[pos_] == ',') && isDigit(pos_ + 1)) {
      digits += '.';
      ++pos_;
      while (isDigit(pos_)) digits += s_[pos_++];
    }
    if (digits.empty()) Fail("number expected");
    Node n = Constant(IceExprKind::Number);
    n.value.Number = std::strtod(digits.c_str(), nullptr);
    return n;
  }

  Node LogicalLiteral() {
    for (const auto& [word, value] : {std::pair{".TRUE.", 1}, {".FALSE.", 0}, {".T.", 1}, {".F.", 0}}) {
      const std::string_view w(word);
      if (s_.size() - pos_ >= w.size() && SameText(s_.substr(pos_, w.size()), w)) {
        pos_ += w.size();
        Node n = Constant(IceExprKind::Logical);
        n.value.Whole = value;
        return n;
      }
    }
    Fail("value expected");
  }

  Node Name() {
    const std::size_t start = pos_;
    while (pos_ < s_.size() && IsIdentChar(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    const std::string_view name = s_.substr(start, pos_ - start);
    // The parenthesis decides before fields are looked up, so a field may share a function's name.
    if (Symbol("(")) return Function(name);
    for (std::size_t i = 0; i < fields_.size(); ++i)
      if (SameText(fields_[i].Name, name)) return FieldNode(i);
    // Moves back so that the error names the position where the field name starts.
    pos_ = start;
    Fail("unknown field");
  }

  Node FieldNode(std::size_t i) {
    // Recorded for IceExpr::Reads. A field used twice is listed twice, which does no harm there.
    reads_.push_back(i);
    const IceField& f = fields_[i];
    Node n;
    n.op = Op::Field;
    n.field = i;
    n.fieldType = f.Type;
    n.fieldLength = f.Length;
    switch (f.Type) {
      case ICE_LOGICAL: n.kind = IceExprKind::Logical; break;
      case ICE_DATE:
      case ICE_COMPACTDATE: n.kind = IceExprKind::Date; break;
      case ICE_TIME: n.kind = IceExprKind::Time; break;
      case ICE_TIMESTAMP: n.kind = IceExprKind::TimeStamp; break;
      case ICE_STRING:
      case ICE_CISTRING:
      case ICE_MEMO:
      case ICE_VARCHAR:
      case ICE_RAW: n.kind = IceExprKind::Text; break;
      case ICE_BINARY:
      case ICE_IMAGE: Fail("binary fields have no value here");
      default: n.kind = IceExprKind::Number; break;
    }
    n.caseless = f.Type == ICE_CISTRING;
    return n;
  }

  Node Function(std::string_view name) {
    static constexpr struct {
      const char* name;
      Op op;
      IceExprKind result;
      int args;
      IceExprKind arg;  // of every argument but EMPTY's
    } kFunctions[] = {
        {"UPPER", Op::Upper, IceExprKind::Text, 1, IceExprKind::Text},
        {"EMPTY", Op::Empty, IceExprKind::Logical, 1, IceExprKind::Text},
        {"CHR", Op::Chr, IceExprKind::Text, 1, IceExprKind::Number},
        {"CTOD", Op::Ctod, IceExprKind::Date, 1, IceExprKind::Text},
        {"CTOT", Op::Ctot, IceExprKind::Time, 1, IceExprKind::Text},
        {"CTOTS", Op::Ctots, IceExprKind::TimeStamp, 1, IceExprKind::Text},
        {"CONTAINS", Op::Contains, IceExprKind::Logical, 2, IceExprKind::Text},
    };
    for (const auto& f : kFunctions) {
      if (!SameText(name, f.name)) continue;
      Node n;
      n.op = f.op;
      n.kind = f.result;
      for (int i = 0; i < f.args; ++i) {
        if (i > 0 && !Symbol(",")) Fail("\",\" expected");
        // An argument is a full expression parsed from the top level, so it nests and counts
        // towards the limit.
        n.args.push_back(Or());
        // EMPTY accepts every kind; the Text in its table row is not checked.
        if (f.op != Op::Empty && n.args.back().kind != f.arg) Fail("argument of the wrong type");
      }
      if (!Symbol(")")) Fail("\")\" expected");
      return n;
    }
    Fail("unknown function");
  }

  std::string_view s_;
  const std::vector<IceField>& fields_;
  std::vector<std::size_t>& reads_;
  std::size_t pos_ = 0;
  int nesting_ = 0;
};

IceExprValue FieldValue(const Node& n, const IceValue& v) {
  IceExprValue r;
  r.Kind = n.kind;
  if (n.kind == IceExprKind::Text) {
    if (const auto* s = std::get_if<std::string>(&v)) r.Text = *s;
    // Fixed-length text gets its blanks back: "AB" in a field of length 5 becomes "AB   ". Joined
    // fields thus keep their columns, and keys built from them sort by the first field, then by
    // the next.
    if (n.fieldType == ICE_STRING || n.fieldType == ICE_CISTRING) r.Text.resize(n.fieldLength, ' ');
  } else if (n.kind == IceExprKind::Number) {
    if (const auto* d = std::get_if<double>(&v)) r.Number = *d;
    if (const auto* i = std::get_if<Int64>(&v)) r.Number = static_cast<double>(*i);
  } else if (const auto* i = std::get_if<Int64>(&v)) {
    r.Whole = *i;
  }
  return r;
}

// Zero counts as blank, so EMPTY is also true for false and for midnight.
bool IsBlank(const IceExprValue& v) {
  switch (v.Kind) {
    case IceExprKind::Text: return v.Text.find_first_not_of(' ') == std::string::npos;
    case IceExprKind::Number: return v.Number == 0;
    default: return v.Whole == 0;
  }
}

int Order(const IceExprValue& a, const IceExprValue& b) {
  switch (a.Kind) {
    // Trailing blanks do not count, so a padded "AB   " equals the literal "AB".
    case IceExprKind::Text: return CompareStr(TrimBlanksRight(a.Text), TrimBlanksRight(b.Text));
    case IceExprKind::Number: return a.Number < b.Number ? -1 : a.Number > b.Number ? 1 : 0;
    default: return a.Whole < b.Whole ? -1 : a.Whole > b.Whole ? 1 : 0;
  }
}

bool Equal(const IceExprValue& a, const IceExprValue& b, bool exact) {
  // Inexact "=" asks whether the left text begins with the right one: "Smith" = "Sm" is true, "Sm"
  // = "Smith" is false, and an empty right side matches everything. Trailing blanks on the right
  // count here, unlike in Order.
  if (a.Kind == IceExprKind::Text && !exact) return a.Text.compare(0, b.Text.size(), b.Text) == 0;
  return Order(a, b) == 0;
}

IceExprValue Make(IceExprKind kind) {
  IceExprValue r;
  r.Kind = kind;
  return r;
}

IceExprValue Truth(bool b) {
  IceExprValue r = Make(IceExprKind::Logical);
  r.Whole = b ? 1 : 0;
  return r;
}

IceExprValue Eval(const Node& n, const IceFieldReader& read, bool exact);

IceExprValue Compare(const Node& n, const IceFieldReader& read, bool exact) {
  IceExprValue a = Eval(n.args[0], read, exact), b = Eval(n.args[1], read, exact);
  if (n.caseless) {
    a.Text = AnsiUpperCase(a.Text);
    b.Text = AnsiUpperCase(b.Text);
  }
  switch (n.op) {
    case Op::Equal: return Truth(Equal(a, b, exact));
    case Op::ExactEqual: return Truth(Order(a, b) == 0);
    case Op::NotEqual: return Truth(!Equal(a, b, exact));
    case Op::Less: return Truth(Order(a, b) < 0);
    case Op::LessEqual: return Truth(Order(a, b) <= 0);
    case Op::Greater: return Truth(Order(a, b) > 0);
    case Op::GreaterEqual: return Truth(Order(a, b) >= 0);
    // Looks for the left text inside the right one, with the left side's padding blanks as part of
    // what is sought.
    default: return Truth(b.Text.find(a.Text) != std::string::npos);  // Within
  }
}

IceExprValue Eval(const Node& n, const IceFieldReader& read, bool exact) {
  const auto arg = [&](std::size_t i) { return Eval(n.args[i], read, exact); };
  switch (n.op) {
    case Op::Constant: return n.value;
    case Op::Field: return FieldValue(n, read(n.field));
    case Op::Not: return Truth(!arg(0).Whole);
    // The right side is evaluated only when the left has not decided, so a bad argument there,
    // such as CHR(300), does not fail in that case. The same holds for Or.
    case Op::And: return Truth(arg(0).Whole && arg(1).Whole);
    case Op::Or: return Truth(arg(0).Whole || arg(1).Whole);
    case Op::Add: {
      IceExprValue a = arg(0);
      const IceExprValue b = arg(1);
      // An empty date (0) stays empty whatever is added. Otherwise the number is rounded to whole
      // days, so 1.5 adds 2, and a number beyond kMaxDays either way is a bad argument.
      if (a.Kind == IceExprKind::Text) a.Text += b.Text;
      else if (a.Kind == IceExprKind::Date) a.Whole = a.Whole == 0 ? 0 : a.Whole + WholeArgument(std::round(b.Number), -kMaxDays, kMaxDays, "+");
      else a.Number += b.Number;
      return a;
    }
    case Op::Upper: {
      IceExprValue a = arg(0);
      a.Text = AnsiUpperCase(a.Text);
      return a;
    }
    case Op::Empty: {
      const Node& a = n.args[0];
      // Asks the reader for the raw value first, because FieldValue no longer tells a null from an
      // ordinary value.
      if (a.op == Op::Field && std::holds_alternative<std::monostate>(read(a.field))) return Truth(true);
      return Truth(IsBlank(arg(0)));
    }
    case Op::Chr: {
      IceExprValue r = Make(IceExprKind::Text);
      r.Text = std::string(1, static_cast<char>(WholeArgument(arg(0).Number, 0, 255, "CHR")));
      return r;
    }
    case Op::Ctod: {
      IceExprValue r = Make(IceExprKind::Date);
      // Unreadable text gives the empty date instead of a failure.
      r.Whole = IceJulianOfText(Trim(arg(0).Text));
      return r;
    }
    case Op::Ctot: {
      IceExprValue r = Make(IceExprKind::Time);
      // MsOfText answers -1 for unreadable text, which becomes 0 here and so cannot be told from
      // midnight.
      r.Whole = std::max<Int64>(0, MsOfText(Trim(arg(0).Text)));
      return r;
    }
    case Op::Ctots: {
      IceExprValue r = Make(IceExprKind::TimeStamp);
      r.Whole = TimeStampOfText(Trim(arg(0).Text));
      return r;
    }
    case Op::Contains: {
      // Case is ignored whatever the field's type, and the trimmed word may stand inside another:
      // "art" is found in "Start". A blank word is found in every text.
      const AnsiString word = AnsiUpperCase(Trim(arg(1).Text));
      return Truth(AnsiUpperCase(arg(0).Text).find(word) != std::string::npos);
    }
    default: return Compare(n, read, exact);
  }
}

}  // namespace

// The parser fills reads_ while root_ is being initialized, so the class must declare reads_
// before root_.
IceExpr::IceExpr(std::string_view text, const std::vector<IceField>& fields)
    : text_(text), root_(std::make_unique<Node>(Parser(text, fields, reads_).Parse())) {}

// Defined here because Node is complete only in this file, and destroying the unique_ptr to it
// needs the full type.
IceExpr::~IceExpr() = default;
IceExpr::IceExpr(IceExpr&&) noexcept = default;
IceExpr& IceExpr::operator=(IceExpr&&) noexcept = default;

IceExprKind IceExpr::Kind() const { return root_->kind; }

IceExprValue IceExpr::Evaluate(const IceFieldReader& read, bool exact) const { return Eval(*root_, read, exact); }

bool IceExpr::IsTrue(const IceFieldReader& read, bool exact) const {
  if (Kind() != IceExprKind::Logical) IceFail(ICE_BAD_EXPRESSION, "(not a logical expression) " + text_);
  return Evaluate(read, exact).Whole != 0;
}

std::string IceExpr::KeyBytes(const IceFieldReader& read) const {
  // Evaluated as exact whatever the table's setting, so that one record gives the same key through
  // every handle.
  IceExprValue v = Evaluate(read, true);
  // Keys of case-insensitive text are stored in upper case, so "abc" and "ABC" share one key. A
  // key to seek must be put in the same form.
  if (root_->caseless) v.Text = AnsiUpperCase(v.Text);
  return IceKeyBytes(v);
}

bool IceExpr::Reads(const std::vector<bool>& fields) const {
  // Takes one flag per field; fields beyond the end of the list count as not flagged.
  return std::any_of(reads_.begin(), reads_.end(), [&](std::size_t i) { return i < fields.size() && fields[i]; });
}

// Each kind is encoded so that comparing bytes orders the keys like the values. Changing an
// encoding makes new keys incomparable with those already stored.
std::string IceKeyBytes(const IceExprValue& v) {
  std::string out;
  switch (v.Kind) {
    case IceExprKind::Text: return v.Text;
    case IceExprKind::Logical: return v.Whole ? "T" : "F";
    case IceExprKind::Date: {
      const AnsiString text = v.Whole ? DateTextFromJulian(static_cast<Integer>(v.Whole)) : AnsiString();
      // Eight blanks for an empty date, which sort before any digit.
      return text.empty() ? std::string(8, ' ') : text;
    }
    case IceExprKind::Number: {
      // Turns -0.0 into 0.0; the two are equal but differ in the sign bit and would get different
      // keys.
      const auto bits = std::bit_cast<std::uint64_t>(v.Number == 0 ? 0.0 : v.Number);
      // Negative numbers have all bits inverted, others get the top bit set. -2.0 (C000...)
      // becomes 3FFF..., -1.0 (BFF0...) becomes 400F..., 0 becomes 8000... and 1.0 (3FF0...)
      // becomes BFF0..., which is ascending.
      PutBigEndian(out, (bits >> 63) ? ~bits : bits | (std::uint64_t(1) << 63));
      return out;
    }
    case IceExprKind::Time:
      // Flipping the sign bit puts negative values below zero in unsigned byte order: -1 becomes
      // 7FFFFFFF and 0 becomes 80000000. Timestamps do the same in 64 bits.
      PutBigEndian(out, static_cast<std::uint32_t>(v.Whole) ^ 0x80000000u);
      return out;
    case IceExprKind::TimeStamp:
      PutBigEndian(out, static_cast<std::uint64_t>(v.Whole) ^ (std::uint64_t(1) << 63));
      return out;
  }
  return out;
}

}  // namespace qz
