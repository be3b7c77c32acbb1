/*
 * Registers a script's built-in names and carries out calls to its built-in functions. The
 * constructor adds types, constants, two helper objects and, group by group, declarations bound to
 * one of six handlers. A handler finds the function by comparing the name it is given with
 * upper-case literals, reads the arguments from the caller by position and returns a Variant;
 * results for var parameters are written back through the caller. A new function therefore needs a
 * declaration in the constructor and a branch in the handler it is bound to; without the branch a
 * call yields Null.
 */
#include "script/ScSysFunctions.h"

#include "platform/controls/Dialogs.h"
#include "platform/controls/Mask.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/MathUtils.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/VariantOps.h"

#include <cmath>
#include <string_view>

namespace qz {

using namespace std::string_view_literals;  // names compare by length first

namespace {

constexpr long double PiValue = 3.1415926535897932385L;

// The low 32 bits, as the 32-bit result types keep them.
Integer Low32(Int64 v) { return static_cast<Integer>(static_cast<std::uint32_t>(v)); }

// Keeps the low 16 bits, so a script number outside 0..65535 wraps instead of failing: 67560
// becomes 2024 and -1 becomes 65535.
Word WordOf(const Variant& v) { return static_cast<Word>(v.AsInteger()); }

// Lowers the whole text, then raises the first character and each one after a blank. Characters
// are read from s and written to r at the same index, which relies on AnsiLowerCase keeping the
// length. "aNNA von-berg" becomes "Anna Von-berg", since a hyphen starts no new word.
AnsiString NameCase(const AnsiString& s) {
  AnsiString r = AnsiLowerCase(s);
  if (!r.empty()) r[0] = AnsiUpperChar(s[0]);
  // Written as i + 1 < size because size is unsigned: size - 1 would wrap around for an empty
  // text. The bound also covers a blank at the very end.
  for (std::size_t i = 0; i + 1 < s.size(); ++i)
    if (s[i] == ' ') r[i + 1] = AnsiUpperChar(s[i + 1]);
  return r;
}

// Texts are cut or filled with #0; arrays get the high bound L - 1 in their last dimension.
Variant SetLengthOf(Variant v, Integer length) {
  if (v.IsArray()) {
    VarArrayRedim(v, length - 1);
    return v;
  }
  // A value that is neither array nor text counts as empty, so the number 123 set to length 2
  // gives two #0 characters, not "12". A negative length is raised to 0, because the cast to
  // size_t would make it huge.
  AnsiString s = VarIsStr(v) ? v.AsString() : AnsiString();
  s.resize(static_cast<std::size_t>(std::max(length, 0)), '\0');
  return s;
}

// Returns 0 for a month outside 1..12, which also keeps month - 1 within the table. Year 2024 and
// month 2 read MonthDays[1][1], 29 days; 2023 gives 28.
Integer DaysInMonth(Integer year, Integer month) {
  if (month < 1 || month > 12) return 0;
  return MonthDays[IsLeapYear(static_cast<Word>(year)) ? 1 : 0][month - 1];
}

// Collects the bounds as plain ints for VarArrayCreate, which takes them in low and high pairs:
// the script array [0, 4, 1, 3] asks for two dimensions, 0..4 and 1..3. Anything but a
// one-dimensional array leaves the list empty, and the empty list is still passed on.
Variant ArrayFromBounds(const Variant& bounds, Integer type) {
  std::vector<int> list;
  if (VarArrayDimCount(bounds) == 1)
    for (int i = VarArrayLowBound(bounds, 1); i <= VarArrayHighBound(bounds, 1); ++i)
      list.push_back(bounds.GetElement(i).AsInteger());
  return VarArrayCreate(list, static_cast<TVarType>(type));
}

}  // namespace

// The handlers bind this module, which must therefore live as long as the script may call them.
TscSysFunctions::TscSysFunctions(TscScript* script) : TscRTTIModule(script) {
  // Kinds are coarser than type names: these six share vkInteger, so the kind alone does not tell
  // a Byte from an Integer. The date types share vkFloat with Double in the same way.
  for (const char* name : {"Byte", "Word", "Integer", "Longint", "Cardinal", "TColor"}) script->AddTypeName(name, vkInteger);
  script->AddTypeName("Boolean", vkBoolean);
  for (const char* name : {"Real", "Single", "Double", "Extended", "Currency", "TDate", "TTime", "TDateTime"})
    script->AddTypeName(name, vkFloat);
  script->AddTypeName("Char", vkChar);
  script->AddTypeName("String", vkString);
  script->AddTypeName("Variant", vkVariant);
  script->AddTypeName("Pointer", vkVariant);
  script->AddTypeName("Array", vkArray);
  script->AddTypeName("Constructor", vkConstructor);

  script->AddConstant("True", "Boolean", true);
  script->AddConstant("False", "Boolean", false);
  // nil is the number 0 held in a Variant, while Null is the Null variant, so the two are
  // different values.
  script->AddConstant("nil", "Variant", 0);
  script->AddConstant("Null", "Variant", Null());

  script->AddObject("__StringHelper", new TscStringHelper);
  script->AddObject("__ArrayHelper", new TscArrayHelper);

  const TscMethodCallHandler conv(this, &TscSysFunctions::CallConv);
  for (const char* d : {"function IntToStr(i: Integer): String", "function FloatToStr(e: Extended): String",
                        "function DateToStr(e: Extended): String", "function TimeToStr(e: Extended): String",
                        "function DateTimeToStr(e: Extended): String"})
    script->AddFunction(d, conv, catConv_);
  // Listed with the conversions but answered by CallOther, so its branch is there and not in
  // CallConv.
  script->AddFunction("function VarToStr(v: Variant): String", TscMethodCallHandler(this, &TscSysFunctions::CallOther),
                      catConv_);
  for (const char* d : {"function StrToInt(s: String): Integer", "function StrToFloat(s: String): Extended",
                        "function StrToDate(s: String): Extended", "function StrToTime(s: String): Extended",
                        "function StrToDateTime(s: String): Extended"})
    script->AddFunction(d, conv, catConv_);

  const TscMethodCallHandler format(this, &TscSysFunctions::CallFormat);
  for (const char* d : {"function Format(Fmt: String; Args: array): String",
                        "function FormatFloat(Fmt: String; Value: Extended): String",
                        "function FormatDateTime(Fmt: String; DateTime: TDateTime): String",
                        "function FormatMaskText(EditMask: string; Value: string): string"})
    script->AddFunction(d, format, catFormat_);

  const TscMethodCallHandler date(this, &TscSysFunctions::CallDate);
  for (const char* d : {"function EncodeDate(Year, Month, Day: Word): TDateTime",
                        "procedure DecodeDate(Date: TDateTime; var Year, Month, Day: Word)",
                        "function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime",
                        "procedure DecodeTime(Time: TDateTime; var Hour, Min, Sec, MSec: Word)",
                        "function Date: TDateTime", "function Time: TDateTime", "function Now: TDateTime",
                        "function DayOfWeek(aDate: TDateTime): Integer", "function IsLeapYear(Year: Word): Boolean",
                        "function DaysInMonth(nYear, nMonth: Integer): Integer"})
    script->AddFunction(d, date, catDate_);

  const TscMethodCallHandler str(this, &TscSysFunctions::CallString);
  for (const char* d : {"function Length(s: Variant): Integer", "function Copy(s: String; from, count: Integer): String",
                        "function Pos(substr, s: String): Integer",
                        "procedure Delete(var s: String; from, count: Integer)",
                        "procedure DeleteStr(var s: String; from, count: Integer)",
                        "procedure Insert(s: String; var s2: String; pos: Integer)",
                        "function Uppercase(s: String): String", "function Lowercase(s: String): String",
                        "function Trim(s: String): String", "function NameCase(s: String): String",
                        "function CompareText(s, s1: String): Integer", "function Chr(i: Integer): Char",
                        "function Ord(ch: Char): Integer", "procedure SetLength(var S: Variant; L: Integer)"})
    script->AddFunction(d, str, catString_);

  const TscMethodCallHandler math(this, &TscSysFunctions::CallMath);
  for (const char* d : {"function Round(e: Extended): Integer", "function Trunc(e: Extended): Integer",
                        "function Int(e: Extended): Integer", "function Frac(X: Extended): Extended",
                        "function Sqrt(e: Extended): Extended", "function Abs(e: Extended): Extended",
                        "function Sin(e: Extended): Extended", "function Cos(e: Extended): Extended",
                        "function ArcTan(X: Extended): Extended", "function Tan(X: Extended): Extended",
                        "function Exp(X: Extended): Extended", "function Ln(X: Extended): Extended",
                        "function Pi: Extended"})
    script->AddFunction(d, math, catMath_);

  const TscMethodCallHandler other(this, &TscSysFunctions::CallOther);
  // Inc and Dec declare a default step of 1. CallOther reads parameter 1 without asking whether
  // the script gave it, so it counts on the default being filled in.
  for (const char* d : {"procedure Inc(var i: Integer; incr: Integer = 1)",
                        "procedure Dec(var i: Integer; decr: Integer = 1)", "procedure RaiseException(Param: String)",
                        "procedure ShowMessage(Msg: Variant)", "procedure Randomize", "function Random: Extended",
                        "function ValidInt(cInt: String): Boolean", "function ValidFloat(cFlt: String): Boolean",
                        "function ValidDate(cDate: String): Boolean",
                        "function CreateOleObject(ClassName: String): Variant",
                        "function VarArrayCreate(Bounds: Array; Typ: Integer): Variant",
                        "function VarType(V: Variant): Integer"})
    script->AddFunction(d, other, catOther_);

  // The codes a script compares with the result of VarType. varArray is a flag added to the
  // element type, and varTypeMask strips it: an array of variants has 8192 + 12 = 8204, and 8204
  // masked with 4095 is 12 again.
  const std::pair<const char*, Integer> varTypes[] = {
      {"varEmpty", 0},      {"varNull", 1},     {"varSmallint", 2},  {"varInteger", 3},  {"varSingle", 4},
      {"varDouble", 5},     {"varCurrency", 6}, {"varDate", 7},      {"varOleStr", 8},   {"varDispatch", 9},
      {"varError", 10},     {"varBoolean", 11}, {"varVariant", 12},  {"varUnknown", 13}, {"varShortInt", 16},
      {"varByte", 17},      {"varWord", 18},    {"varLongWord", 19}, {"varInt64", 20},   {"varStrArg", 72},
      {"varString", 256},   {"varAny", 257},    {"varTypeMask", 4095}, {"varArray", 8192}, {"varByRef", 16384},
  };
  for (const auto& [name, value] : varTypes) script->AddConstant(name, "Integer", value);
}

// Parameter 0 is read once, since each of these functions has exactly one. The StrTo functions
// take it through VarToStr first, so they accept a non-text value as well; text that cannot be
// converted raises an error rather than giving a default.
Variant TscSysFunctions::CallConv(TObject*, TClass, const AnsiString& name, TscMethodHelper* caller) {
  const Variant p0 = caller->ParamValue(0);
  if (name == "INTTOSTR"sv) return IntToStr(p0.AsInt64());
  if (name == "FLOATTOSTR"sv) return FloatToStr(p0.AsDouble());
  if (name == "DATETOSTR"sv) return DateToStr(p0.AsDouble());
  if (name == "TIMETOSTR"sv) return TimeToStr(p0.AsDouble());
  if (name == "DATETIMETOSTR"sv) return DateTimeToStr(p0.AsDouble());
  if (name == "STRTOINT"sv) return StrToInt(VarToStr(p0));
  if (name == "STRTOFLOAT"sv) return static_cast<double>(StrToFloat(VarToStr(p0)));
  if (name == "STRTODATE"sv) return Variant::FromDateTime(StrToDate(VarToStr(p0)));
  if (name == "STRTOTIME"sv) return Variant::FromDateTime(StrToTime(VarToStr(p0)));
  if (name == "STRTODATETIME"sv) return Variant::FromDateTime(StrToDateTime(VarToStr(p0)));
  return Null();
}

Variant TscSysFunctions::CallFormat(TObject*, TClass, const AnsiString& name, TscMethodHelper* caller) {
  const AnsiString fmt = VarToStr(caller->ParamValue(0));
  const Variant p1 = caller->ParamValue(1);
  if (name == "FORMAT"sv) {
    // args has to stay alive until Format returns, as Data() and Count() describe the values it
    // holds.
    const TscArguments args(p1);
    return Format(fmt, args.Data(), args.Count(), FormatSettings);
  }
  // The value goes through text, so a script may pass a numeric text as well as a number. Text
  // that is no number is formatted as 0 instead of raising an error.
  if (name == "FORMATFLOAT"sv) return FormatFloat(fmt, StrToFloatDef(VarToStr(p1), 0));
  if (name == "FORMATDATETIME"sv) return FormatDateTime(fmt, p1.AsDouble());
  if (name == "FORMATMASKTEXT"sv) return FormatMaskText(fmt, VarToStr(p1));
  return Null();
}

Variant TscSysFunctions::CallDate(TObject*, TClass, const AnsiString& name, TscMethodHelper* caller) {
  if (name == "DATE"sv) return Variant::FromDateTime(Date());
  if (name == "TIME"sv) return Variant::FromDateTime(Time());
  if (name == "NOW"sv) return Variant::FromDateTime(Now());
  // Read after Date, Time and Now, because those have no parameters. A new function without
  // parameters belongs above this line too.
  const Variant p0 = caller->ParamValue(0);
  if (name == "ENCODEDATE"sv)
    return Variant::FromDateTime(EncodeDate(WordOf(p0), WordOf(caller->ParamValue(1)), WordOf(caller->ParamValue(2))));
  if (name == "ENCODETIME"sv)
    return Variant::FromDateTime(EncodeTime(WordOf(p0), WordOf(caller->ParamValue(1)), WordOf(caller->ParamValue(2)),
                                            WordOf(caller->ParamValue(3))));
  if (name == "DECODEDATE"sv) {
    Word y, m, d;
    DecodeDate(p0.AsDouble(), y, m, d);
    caller->SetParamValue(1, y);
    caller->SetParamValue(2, m);
    caller->SetParamValue(3, d);
    return Null();
  }
  if (name == "DECODETIME"sv) {
    Word h, n, s, ms;
    DecodeTime(p0.AsDouble(), h, n, s, ms);
    caller->SetParamValue(1, h);
    caller->SetParamValue(2, n);
    caller->SetParamValue(3, s);
    caller->SetParamValue(4, ms);
    return Null();
  }
  if (name == "DAYOFWEEK"sv) return DayOfWeek(p0.AsDouble());
  if (name == "ISLEAPYEAR"sv) return IsLeapYear(WordOf(p0));
  if (name == "DAYSINMONTH"sv) return DaysInMonth(p0.AsInteger(), caller->ParamValue(1).AsInteger());
  return Null();
}

// Arguments are turned into text with VarToStr, so a number works where a string is declared:
// Length(123) is 3. The procedures change a local copy and store it back with SetParamValue;
// without that the script's variable would stay as it was.
Variant TscSysFunctions::CallString(TObject*, TClass, const AnsiString& name, TscMethodHelper* caller) {
  const Variant p0 = caller->ParamValue(0);
  if (name == "LENGTH"sv) {
    if (p0.IsArray()) return VarArrayHighBound(p0, 1) - VarArrayLowBound(p0, 1) + 1;
    return static_cast<Integer>(VarToStr(p0).size());
  }
  if (name == "COPY"sv) return Copy(VarToStr(p0), caller->ParamValue(1).AsInteger(), caller->ParamValue(2).AsInteger());
  if (name == "POS"sv) return Pos(VarToStr(p0), VarToStr(caller->ParamValue(1)));
  if (name == "DELETE"sv || name == "DELETESTR"sv) {
    AnsiString s = VarToStr(p0);
    Delete(s, caller->ParamValue(1).AsInteger(), caller->ParamValue(2).AsInteger());
    caller->SetParamValue(0, s);
    return Null();
  }
  if (name == "INSERT"sv) {
    // The target is parameter 1 here, not 0, so the changed text goes back to index 1.
    AnsiString s2 = VarToStr(caller->ParamValue(1));
    Insert(VarToStr(p0), s2, caller->ParamValue(2).AsInteger());
    caller->SetParamValue(1, s2);
    return Null();
  }
  if (name == "UPPERCASE"sv) return AnsiUpperCase(VarToStr(p0));
  if (name == "LOWERCASE"sv) return AnsiLowerCase(VarToStr(p0));
  if (name == "TRIM"sv) return Trim(VarToStr(p0));
  if (name == "NAMECASE"sv) return NameCase(VarToStr(p0));
  if (name == "COMPARETEXT"sv) return AnsiCompareText(VarToStr(p0), VarToStr(caller->ParamValue(1)));
  // Keeps the low byte, so 321 gives the character 65, "A".
  if (name == "CHR"sv) return AnsiString(1, static_cast<char>(p0.AsInteger() & 0xFF));
  if (name == "ORD"sv) {
    const AnsiString s = VarToStr(p0);
    // The cast through unsigned char keeps codes above 127 positive: byte 0xE4 gives 228, not -28.
    // An empty text gives 0, as there is no first character to read.
    return s.empty() ? 0 : static_cast<Integer>(static_cast<unsigned char>(s[0]));
  }
  if (name == "SETLENGTH"sv) {
    caller->SetParamValue(0, SetLengthOf(p0, caller->ParamValue(1).AsInteger()));
    return Null();
  }
  return Null();
}

Variant TscSysFunctions::CallMath(TObject*, TClass, const AnsiString& name, TscMethodHelper* caller) {
  if (name == "PI"sv) return static_cast<double>(PiValue);
  const long double e = caller->ParamValue(0).AsDouble();
  // The result is cut to 32 bits, not limited to their range. In Trunc below, 4294967301.7 becomes
  // 4294967301, whose low 32 bits are 5.
  if (name == "ROUND"sv) return Low32(Round(e));
  if (name == "TRUNC"sv) return Low32(Trunc(e));
  if (name == "INT"sv) return static_cast<double>(Int(e));
  if (name == "FRAC"sv) return static_cast<double>(Frac(e));
  // The standard functions report a bad argument through the value and not by an exception:
  // Sqrt(-1) and Ln(-1) give NaN, Ln(0) gives minus infinity.
  if (name == "SQRT"sv) return static_cast<double>(std::sqrt(e));
  if (name == "ABS"sv) return static_cast<double>(std::fabs(e));
  if (name == "SIN"sv) return static_cast<double>(std::sin(e));
  if (name == "COS"sv) return static_cast<double>(std::cos(e));
  if (name == "ARCTAN"sv) return static_cast<double>(std::atan(e));
  if (name == "TAN"sv) return static_cast<double>(std::sin(e) / std::cos(e));
  if (name == "EXP"sv) return static_cast<double>(std::exp(e));
  if (name == "LN"sv) return static_cast<double>(std::log(e));
  return Null();
}

Variant TscSysFunctions::CallOther(TObject*, TClass, const AnsiString& name, TscMethodHelper* caller) {
  // Randomize and Random take no parameters, so they are handled before parameter 0 is read.
  if (name == "RANDOMIZE"sv) {
    Randomize();
    return Null();
  }
  if (name == "RANDOM"sv) return static_cast<double>(Random());
  const Variant p0 = caller->ParamValue(0);
  if (name == "VARTOSTR"sv) return VarToStr(p0);
  if (name == "INC"sv) {
    caller->SetParamValue(0, p0 + caller->ParamValue(1));
    return Null();
  }
  if (name == "DEC"sv) {
    caller->SetParamValue(0, p0 - caller->ParamValue(1));
    return Null();
  }
  if (name == "RAISEEXCEPTION"sv) throw Exception(VarToStr(p0));
  if (name == "SHOWMESSAGE"sv) {
    ShowMessage(VarToStr(p0));
    return Null();
  }
  // The Valid functions try the conversion and drop the converted value, so a script can test a
  // text before calling StrToInt, StrToFloat or StrToDate, which raise an error.
  if (name == "VALIDINT"sv) {
    Integer i;
    return TryStrToInt(VarToStr(p0), i);
  }
  if (name == "VALIDFLOAT"sv) {
    Extended f;
    return TryStrToFloat(VarToStr(p0), f);
  }
  if (name == "VALIDDATE"sv) {
    TDateTime d;
    return TryStrToDate(VarToStr(p0), d);
  }
  if (name == "CREATEOLEOBJECT"sv)
    throw Exception(Format("Automation is not available here: '%s' cannot be created", {VarToStr(p0)}));
  if (name == "VARARRAYCREATE"sv) return ArrayFromBounds(p0, caller->ParamValue(1).AsInteger());
  if (name == "VARTYPE"sv) return static_cast<Integer>(p0.VarType());
  return Null();
}

}  // namespace qz
