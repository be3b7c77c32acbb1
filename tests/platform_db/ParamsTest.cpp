/*
 * Checks how TParams rewrites named placeholders in SQL as question marks and how values reach the
 * parameters found. The parse cases compare the rewritten text and the parameters' names in order.
 * The second test sets values by name, then copies them into a list parsed from another statement.
 */
#include "platform/db/DBConsts.h"
#include "platform/db/Params.h"

#include <gtest/gtest.h>

namespace qz::test {
namespace {

// names has one entry for each placeholder, in order and with repeats: "(:a,:a)" gives a twice.
struct ParseCase {
  const char* sql;
  const char* parsed;
  std::vector<std::string> names;
};

class ParseSQLTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseSQLTest, PlaceholdersBecomeQuestionMarks) {
  const ParseCase& c = GetParam();
  TParams params;
  EXPECT_EQ(c.parsed, params.ParseSQL(c.sql, true));
  std::vector<std::string> names;
  for (int i = 0; i < params.Count(); ++i) {
    names.push_back(params[i]->Name());
    EXPECT_EQ(ptInput, params[i]->ParamType());
    EXPECT_EQ(ftUnknown, params[i]->DataType());
  }
  EXPECT_EQ(c.names, names);
}

// A doubled colon stands for a single literal one: "a::int" becomes "a:int", and ":p::text"
// becomes "?:text" with the parameter p. A colon before "=" or a space stays, as does one within
// quotes, even unclosed ones.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseSQLTest,
    ::testing::Values(ParseCase{"select * from t where a = :a and b = :b2", "select * from t where a = ? and b = ?",
                                {"a", "b2"}},
                      ParseCase{"where x = ':no' and y = \":no\" and z = :yes", "where x = ':no' and y = \":no\" and z = ?",
                                {"yes"}},
                      ParseCase{"select a::int, :p::text", "select a:int, ?:text", {"p"}},
                      ParseCase{"where n = :\"long name\" or m = :a", "where n = ? or m = ?", {"long name", "a"}},
                      ParseCase{"values (:a,:a)", "values (?,?)", {"a", "a"}},
                      ParseCase{"a := 1; b : c", "a := 1; b : c", {}},
                      ParseCase{"'unterminated :x", "'unterminated :x", {}}));

TEST(Params, ValuesAndLookup) {
  TParams params;
  params.ParseSQL("insert into t values (:Id, :Name, :When)", true);
  // Lookup ignores case: "id" finds the parameter parsed as "Id".
  params.ParamByName("id")->SetAsInteger(5);
  params.ParamByName("NAME")->SetAsString("x");
  EXPECT_EQ(ftInteger, params[0]->DataType());
  EXPECT_TRUE(params[0]->Bound());
  EXPECT_EQ("5", params[0]->AsString());
  EXPECT_FALSE(params[2]->Bound());
  EXPECT_TRUE(params[2]->IsNull());
  EXPECT_EQ(nullptr, params.FindParam("Nope"));
  try {
    params.ParamByName("Nope");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(Format(SParameterNotFound, {"Nope"}), e.Message());
  }

  TParams fresh;
  fresh.ParseSQL("select :Name, :Other", true);
  // Values are matched by name, not position: Name takes "x", while Other has no counterpart and
  // stays unbound.
  fresh.AssignValues(&params);
  EXPECT_EQ("x", fresh[0]->AsString());
  EXPECT_FALSE(fresh[1]->Bound());
}

}  // namespace
}  // namespace qz::test
