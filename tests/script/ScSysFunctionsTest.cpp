// Every function of the system and math modules, called through its registered item the way a
// compiler would: found by name, arguments written into its parameters, the item read.
#include "script/ScSysFunctions.h"

#include "platform/controls/Forms.h"
#include "platform/controls/Mask.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Random.h"
#include "script/ScMathFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace qz;

namespace {

// Runs the registered functions of a freshly built script and compares value, variant type,
// written-back parameters or raised error with what is expected. The constructor fills the script,
// Function finds an item by name, and Call puts the arguments into its parameter items before
// reading the item, which runs the function. Most checks are tables of name, arguments and
// expectation looped through Call. The clock test also works on process-wide state, RandSeed and
// MessageBoxHandler, which it sets around its calls.
class ScFunctions : public ::testing::Test {
 protected:
  // script_ is declared further down but is initialised before this body runs, so the modules
  // register into a live script.
  ScFunctions() { script_->InstantiateModules(); }

  // An unknown name, or an item that is not a method, records a failure and gives nullptr without
  // ending the test, so callers must check the result.
  TscMethodHelper* Function(std::string_view name) {
    auto* f = dynamic_cast<TscMethodHelper*>(script_->Lookup(name));
    EXPECT_NE(f, nullptr) << name;
    return f;
  }

  // The result; the parameters' values after the call in params.
  Variant Call(std::string_view name, const std::vector<Variant>& args, std::vector<Variant>* params = nullptr) {
    TscMethodHelper* f = Function(name);
    if (!f) return Null();
    // Each table row thereby also fixes the function's parameter count; Pi, for example, must take
    // none.
    EXPECT_EQ(f->ParamCount(), static_cast<int>(args.size())) << name;
    for (std::size_t i = 0; i < args.size(); ++i) f->Params(static_cast<int>(i))->WriteValue(args[i]);
    // The read executes the function, so it happens exactly once and after all parameters are
    // written; reading again would make Inc add twice. Whatever the function raises passes through
    // to the test.
    const Variant result = f->ReadValue();
    // Parameters are collected after the run, because var parameters receive their new values
    // there. Values are appended, so the caller has to pass an empty vector.
    if (params)
      for (int i = 0; i < f->ParamCount(); ++i) params->push_back(f->Params(i)->Value);
    return result;
  }

  // googletest builds a new fixture for each test, so parameter values left by one test do not
  // reach the next.
  TOwned<TscScript> script_{new TscScript(nullptr)};
};

}  // namespace

TEST_F(ScFunctions, RegistrationsAndCategories) {
  std::map<AnsiString, int> categories;
  int functions = 0;
  for (int i = 0; i < script_->Count(); ++i) {
    // The script also lists types and constants; the cast picks out the callable items.
    if (auto* f = dynamic_cast<TscMethodHelper*>(script_->Items(i))) {
      ++functions;
      ++categories[f->Category];
      EXPECT_EQ(f->Description, f->Name);
    }
  }
  EXPECT_EQ(functions, 64 + 4);
  // Comparing whole maps also catches a function filed under an unexpected category. The counts
  // add up to the 68 above.
  EXPECT_EQ(categories, (std::map<AnsiString, int>{
                            {"ctConv", 11}, {"ctFormat", 4}, {"ctDate", 10}, {"ctString", 14}, {"ctMath", 13 + 4},
                            {"ctOther", 12}}));
  const std::pair<const char*, TscValueKind> types[] = {
      {"Byte", vkInteger}, {"TColor", vkInteger},   {"Boolean", vkBoolean}, {"TDateTime", vkFloat},
      {"Char", vkChar},    {"String", vkString},    {"Pointer", vkVariant}, {"Array", vkArray},
      {"Constructor", vkConstructor}};
  for (const auto& [name, kind] : types) EXPECT_EQ(script_->Lookup(name)->Kind, kind) << name;
  EXPECT_EQ(script_->Lookup("true")->Value, Variant(true));
  // nil equals 0, whereas Null below is the Null variant.
  EXPECT_EQ(script_->Lookup("NIL")->Value, Variant(0));
  EXPECT_TRUE(script_->Lookup("Null")->Value.IsNull());
  EXPECT_EQ(script_->Lookup("varByRef")->Value, Variant(16384));
  EXPECT_EQ(script_->Lookup("varStrArg")->Value, Variant(72));
  EXPECT_EQ(script_->Lookup("varString")->Kind, vkInteger);
  // A function's Kind is that of its result.
  EXPECT_EQ(script_->Lookup("IntToStr")->Kind, vkString);
  // The system module registers before the math module.
  auto* sys = dynamic_cast<TscRTTIModule*>(script_->Items(0));
  EXPECT_TRUE(sys != nullptr);
}

TEST_F(ScFunctions, ResultsUnderTheProcessFormats) {
  const TDateTime day = EncodeDate(2024, 3, 5);
  const TDateTime moment = day + EncodeTime(13, 4, 5, 0);
  // Makes the Format result 309 characters long, which shows that it is not cut at 255.
  const AnsiString longText(300, 'z');
  // Expectations use a decimal comma, a point for thousands and day.month.year. String positions
  // count from 1: Copy of "abcdef" from 2 for 3 gives "bcd", and a count past the end is clipped.
  // Chr keeps the low byte, so 321 - 256 = 65 gives "A". Round takes halves to the even neighbour,
  // 2.5 to 2 and 3.5 to 4, and 4294967297 is 2^32 + 1, of which 32 bits leave 1. LogN takes the
  // base first.
  const struct {
    const char* name;
    std::vector<Variant> args;
    Variant result;
  } cases[] = {
      {"IntToStr", {-42}, "-42"},
      {"FloatToStr", {1.5}, "1,5"},
      {"FloatToStr", {0.1 + 0.2}, "0,3"},
      {"DateToStr", {day}, "05.03.2024"},
      {"TimeToStr", {moment}, "13:04:05"},
      {"DateTimeToStr", {moment}, "05.03.2024 13:04:05"},
      {"VarToStr", {Null()}, ""},
      {"VarToStr", {2.5}, "2,5"},
      {"StrToInt", {"$1F"}, 31},
      {"StrToInt", {"x10"}, 16},
      {"StrToInt", {" -7"}, -7},
      {"StrToFloat", {"1,25"}, 1.25},
      {"StrToDate", {"05.03.2024"}, Variant::FromDateTime(day)},
      {"StrToTime", {"13:04:05"}, Variant::FromDateTime(EncodeTime(13, 4, 5, 0))},
      {"StrToDateTime", {"05.03.2024 13:04:05"}, Variant::FromDateTime(moment)},
      {"Format", {"%s-%d-%.2f-%s", VarArrayOf({"a", 5, 1.5, longText})}, "a-5-1,50-" + longText},
      {"FormatFloat", {"#,##0.00", 1234.5}, "1.234,50"},
      {"FormatFloat", {"0.0", "kein Wert"}, "0,0"},
      {"FormatDateTime", {"yyyy-mm-dd hh:nn", moment}, "2024-03-05 13:04"},
      {"FormatMaskText", {"00/00;0;_", "1234"}, FormatMaskText("00/00;0;_", "1234")},
      {"EncodeDate", {2024, 3, 5}, Variant::FromDateTime(day)},
      {"EncodeTime", {13, 4, 5, 0}, Variant::FromDateTime(EncodeTime(13, 4, 5, 0))},
      {"DayOfWeek", {day}, 3},  // a Tuesday
      {"IsLeapYear", {2000}, true},
      {"IsLeapYear", {1900}, false},
      {"DaysInMonth", {2000, 2}, 29},
      {"DaysInMonth", {1900, 2}, 28},
      {"DaysInMonth", {2023, 12}, 31},
      {"DaysInMonth", {2023, 13}, 0},
      {"Length", {"hello"}, 5},
      {"Length", {VarArrayCreate({1, 3}, varVariant)}, 3},
      {"Length", {12345}, 5},
      {"Copy", {"abcdef", 2, 3}, "bcd"},
      {"Copy", {"abc", 3, 10}, "c"},
      {"Copy", {"abc", 9, 1}, ""},
      {"Pos", {"cd", "abcdef"}, 3},
      {"Pos", {"x", "abc"}, 0},
      {"Uppercase", {"straße äö"_a}, "STRAßE ÄÖ"_a},
      {"Lowercase", {"ÄB"_a}, "äb"_a},
      {"Trim", {" \t x \r\n"}, "x"},
      {"NameCase", {"hans MÜLLER"_a}, "Hans Müller"_a},
      {"NameCase", {"a b "}, "A B "},
      {"NameCase", {""}, ""},
      {"CompareText", {"abc", "ABC"}, 0},
      {"Chr", {321}, "A"},
      {"Ord", {"ä"_a}, 0xE4},
      {"Ord", {""}, 0},
      {"Round", {2.5}, 2},
      {"Round", {3.5}, 4},
      {"Round", {-2.5}, -2},
      {"Round", {4294967297.0}, 1},  // kept to 32 bits
      {"Trunc", {-1.7}, -1},
      {"Int", {-1.7}, -1.0},
      {"Frac", {-1.75}, -0.75},
      {"Sqrt", {2.25}, 1.5},
      {"Abs", {-3}, 3.0},
      {"Sin", {0.0}, 0.0},
      {"Cos", {0.0}, 1.0},
      {"ArcTan", {1.0}, static_cast<double>(std::atan(1.0L))},
      {"Tan", {1.0}, static_cast<double>(std::sin(1.0L) / std::cos(1.0L))},
      {"Exp", {0}, 1.0},
      {"Ln", {1}, 0.0},
      {"Pi", {}, 3.141592653589793},
      {"ValidInt", {"12"}, true},
      {"ValidInt", {"1,5"}, false},
      {"ValidFloat", {"1,5"}, true},
      {"ValidFloat", {"1.5x"}, false},
      {"ValidDate", {"31.12.2024"}, true},
      {"ValidDate", {"31.02.2024"}, false},
      {"VarType", {"s"}, Integer{varString}},
      {"VarType", {Null()}, Integer{varNull}},
      {"VarType", {2.5}, Integer{varDouble}},
      {"Log10", {1000}, 3.0},
      {"LogN", {2, 8}, 3.0},
      {"Ceil", {1.2}, 2},
      {"Ceil", {-1.2}, -1},
      {"Floor", {-1.2}, -2},
  };
  for (const auto& c : cases) {
    const Variant r = Call(c.name, c.args);
    EXPECT_EQ(r, c.result) << c.name << "(" << (c.args.empty() ? AnsiString() : VarToStr(c.args[0])) << ") = "
                           << VarToStr(r);
    // The type is checked apart from the value: Abs of -3 has to be a double, while Trunc of -1.7
    // has to be an integer.
    EXPECT_EQ(r.VarType(), c.result.VarType()) << c.name;
  }
}

TEST_F(ScFunctions, VarParametersAreWrittenBack) {
  // The after list names all parameters, so inputs that must stay unchanged are checked too.
  // Delete from 2 for 3 takes "bcd" out of "abcdef" and leaves "aef"; an Insert position past the
  // end appends.
  const struct {
    const char* name;
    std::vector<Variant> args;
    std::vector<Variant> after;
  } cases[] = {
      {"Inc", {5, 2}, {7, 2}},
      {"Dec", {5, 2}, {3, 2}},
      {"Inc", {5, 1}, {6, 1}},
      {"Delete", {"abcdef", 2, 3}, {"aef", 2, 3}},
      {"DeleteStr", {"abc", 3, 9}, {"ab", 3, 9}},
      {"Insert", {"XY", "abc", 2}, {"XY", "aXYbc", 2}},
      {"Insert", {"!", "abc", 9}, {"!", "abc!", 9}},
      {"SetLength", {"abcdef", 2}, {"ab", 2}},
      {"SetLength", {"ab", 4}, {AnsiString("ab\0\0", 4), 4}},  // new characters are #0
      {"DecodeDate", {EncodeDate(2024, 3, 5), 0, 0, 0}, {EncodeDate(2024, 3, 5), Word{2024}, Word{3}, Word{5}}},
      {"DecodeTime", {EncodeTime(13, 4, 5, 6), 0, 0, 0, 0}, {EncodeTime(13, 4, 5, 6), Word{13}, Word{4}, Word{5}, Word{6}}},
  };
  for (const auto& c : cases) {
    std::vector<Variant> after;
    // These are procedures: reading them yields Null, and their effect shows only in the
    // parameters.
    EXPECT_TRUE(Call(c.name, c.args, &after).IsNull()) << c.name;
    EXPECT_EQ(after, c.after) << c.name;
  }
  std::vector<Variant> after;
  // For an array the high bound becomes the length minus one and the low bound stays: 1..3 with
  // length 5 turns into 1..4.
  Call("SetLength", {VarArrayCreate({1, 3}, varVariant), 5}, &after);
  EXPECT_EQ(VarArrayLowBound(after[0], 1), 1);
  EXPECT_EQ(VarArrayHighBound(after[0], 1), 4);
}

TEST_F(ScFunctions, ClockRandomAndMessages) {
  const TDateTime before = Now();
  const Variant now = Call("Now", {});
  const Variant date = Call("Date", {});
  const Variant time = Call("Time", {});
  EXPECT_EQ(now.VarType(), varDate);
  EXPECT_GE(now.AsDouble(), before);
  EXPECT_LE(now.AsDouble(), Now());
  // A date is a whole number of days and a time a fraction of one day, hence the floor and the
  // range from 0 to below 1.
  EXPECT_EQ(date.AsDouble(), std::floor(date.AsDouble()));
  EXPECT_GE(time.AsDouble(), 0);
  EXPECT_LT(time.AsDouble(), 1);

  RandSeed = 0;
  Call("Randomize", {});
  RandSeed = 99;
  const Variant r = Call("Random", {});
  // Restoring the seed must repeat the number, which shows that Random draws from the shared
  // RandSeed.
  RandSeed = 99;
  EXPECT_EQ(Call("Random", {}), r);
  EXPECT_GE(r.AsDouble(), 0);
  EXPECT_LT(r.AsDouble(), 1);

  InitGui();
  AnsiString shown;
  MessageBoxHandler = [&](const AnsiString& text, const AnsiString&, UINT) {
    shown = text;
    return 1;
  };
  Call("ShowMessage", {3.5});
  // The handler refers to the local variable shown, so it must be removed before this test
  // returns.
  MessageBoxHandler = nullptr;
  EXPECT_EQ(shown, "3,5");
}

TEST_F(ScFunctions, BadInputRaisesThePlatformsErrors) {
  const struct {
    const char* name;
    std::vector<Variant> args;
    const char* message;  // nullptr: only the exception's class is checked
  } conversions[] = {
      {"StrToInt", {"12a"}, "'12a' ist kein gültiger Integerwert"},
      {"StrToFloat", {"1.5"}, "'1.5' ist kein gültiger Gleitkommawert"},
      {"StrToDate", {"kein Datum"}, nullptr},
      {"EncodeDate", {2023, 2, 29}, "Ungültiges Argument zum Codieren des Datums"},
      {"EncodeTime", {25, 0, 0, 0}, nullptr},
      {"Format", {"%d", VarArrayOf({"text"})}, nullptr},
  };
  for (const auto& c : conversions) {
    try {
      Call(c.name, c.args);
      ADD_FAILURE() << c.name;
    } catch (const EConvertError& e) {
      if (c.message) {
        // The expected text is UTF-8 in the source and is converted to the ANSI bytes the message
        // holds.
        EXPECT_EQ(e.Message(), Utf8ToAnsi(c.message)) << c.name;
      }
    }
  }
  EXPECT_THROW(Call("IntToStr", {"abc"}), Exception);
  // Bounds come in pairs of low and high, so a single number is rejected.
  EXPECT_THROW(Call("VarArrayCreate", {VarArrayOf({1}), varVariant}), EVariantError);
  try {
    Call("RaiseException", {"Stop here"});
    ADD_FAILURE();
  } catch (const Exception& e) {
    // The catch would also accept descendants; typeid demands exactly Exception.
    EXPECT_EQ(typeid(e), typeid(Exception));
    EXPECT_EQ(e.Message(), "Stop here");
  }
  try {
    Call("CreateOleObject", {"excel.application"});
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("excel.application"), AnsiString::npos);
  }
  // Two pairs, 0..2 and 1..2, give two dimensions.
  const Variant a = Call("VarArrayCreate", {VarArrayOf({0, 2, 1, 2}), varInteger});
  EXPECT_EQ(VarArrayDimCount(a), 2);
  EXPECT_EQ(VarArrayElementType(a), varInteger);
}
