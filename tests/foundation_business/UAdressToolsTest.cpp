#include "foundation/business/UAdressTools.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StrUtils.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

class AdressTools : public ::testing::Test {
 protected:
  void TearDown() override { AdressExtraSetup().Clear(); }
};

TEST_F(AdressTools, SalutationNameByNameOrder) {
  struct Case {
    Byte order;
    const char* name;
    const char* expected;
  } cases[] = {
      {1, "van der Berg Max", "van der Berg"}, {1, "Dr. Müller Hans", "Dr. Müller"},
      {2, "Hans van der Berg", "van der Berg"}, {2, "Prof. Hans Müller", "Prof. Müller"},
      {1, "Meier  Hans", "Meier"},               {2, "Hans Meier", "Meier"},
      {0, "Hans  Meier", "Hans  Meier"},         {7, "Hans Meier", "Hans Meier"},
      {1, "", ""},                                {1, "Dr.", "Dr."},
  };
  for (const Case& c : cases) {
    AdressExtraSetup().NameOrder = c.order;
    EXPECT_EQ(SalutationName(c.name), c.expected) << int(c.order) << " " << c.name;
  }
}

TEST_F(AdressTools, NameListFromAddressLines) {
  TStringList salutations;
  salutations.Add("Sehr geehrter Herr,");
  salutations.Add("Hallo");
  TStringList list;
  AdressExtraSetup().NameOrder = 2;
  EXPECT_FALSE(BuildNameList("Hr. Hans Meier,0711\r\nEva Schmidt\r\n", &list, &salutations));
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list[0], "Sehr geehrter Herr Meier,");
  EXPECT_EQ(list[1], "Hallo Meier,");
  EXPECT_EQ(list[3], "Hallo Schmidt,");
  EXPECT_TRUE(BuildNameList("Eva Schmidt", nullptr, &salutations));
  EXPECT_FALSE(BuildNameList("Eva Schmidt", &list, nullptr));
  EXPECT_EQ(list.Count(), 0);
  // Empty and partial lists.
  EXPECT_FALSE(BuildNameList("", &list, &salutations));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(BuildNameList(",0711\r\n\"", &list, &salutations));
  EXPECT_EQ(list.Count(), 0);
  // A name that holds a salutation is taken as it stands.
  EXPECT_FALSE(BuildNameList("Hallo Eva", &list, &salutations));
  EXPECT_EQ(list[0], "Hallo Eva,");
  AdressExtraSetup().NamesOnly = true;
  BuildNameList("Eva Schmidt,1\r\nEva Schmidt,2", &list, &salutations);
  EXPECT_EQ(list.Count(), 2);
}

TEST_F(AdressTools, SeparatedTextKeepsQuotesInTheRightColumns) {
  TAdressDataGrid grid(nullptr);
  grid.SetupColumns("");
  EXPECT_EQ(grid.ColCount(), 5);
  grid.LoadText("Eva \"E\" Schmidt@|@0711@|@@|@eva@x.de\r\nHans@|@1");
  EXPECT_EQ(grid.GetCell(1, 1), "Eva \"E\" Schmidt");
  EXPECT_EQ(grid.GetCell(2, 1), "0711");
  EXPECT_EQ(grid.GetCell(3, 1), "");
  EXPECT_EQ(grid.GetCell(4, 1), "eva@x.de");
  EXPECT_EQ(grid.GetCell(1, 2), "Hans");
  EXPECT_EQ(grid.RowCount(), 3);
}

TEST(AdressDates, IncMonths) {
  struct Case {
    Extended months;
    TDateTime date;
    TDateTime expected;
  } cases[] = {
      {1, EncodeDate(2024, 1, 31), EncodeDate(2024, 2, 29)},   {-1, EncodeDate(2024, 1, 15), EncodeDate(2023, 12, 15)},
      {2, EncodeDate(2023, 1, 31), EncodeDate(2023, 3, 31)},   {1, EncodeDate(2023, 1, 31), EncodeDate(2023, 2, 28)},
      {1, EncodeDate(2024, 3, 31), EncodeDate(2024, 4, 30)},   {-13, EncodeDate(2024, 1, 1), EncodeDate(2022, 12, 1)},
      {0.5, EncodeDate(2024, 1, 1) + 0.25, EncodeDate(2024, 1, 16) + 0.25},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(IncMonths(c.months, c.date), c.expected) << c.months;
  EXPECT_THROW(IncMonths(1, EncodeDate(9999, 12, 1)), EConvertError);
  EXPECT_THROW(IncMonths(-1e12, EncodeDate(2024, 1, 1)), EConvertError);
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
}

TEST(AdressDates, Placeholders) {
  auto text = [](const char* placeholder, TDateTime d) {
    for (const TDateHolder& h : DatePlaceholders)
      if (h.Placeholder == placeholder) return h.Text(d);
    return AnsiString("?");
  };
  EXPECT_EQ(text("[NJahr]", 0), IntToStr(YearOf(Date()) + 1));
  TDateTime d = EncodeDate(2024, 1, 10);
  EXPECT_EQ(text("[LJahr]", d), "2023");
  EXPECT_EQ(text("[LMonatJahr]", d), FormatSettings.LongMonthNames[11] + " 2023");
  EXPECT_EQ(text("[NMonat]", d), FormatSettings.LongMonthNames[1]);
  EXPECT_EQ(text("[Datum]", d), DateToStr(d));
  EXPECT_EQ(AdressPlaceholders[6].Placeholder, "[PLZ]");
  EXPECT_EQ(DeliveryPlaceholders[8].Placeholder, "[Liefer_Region]");
}

TEST(AdressSetup, DefaultsAndScaledFonts) {
  TAdressExtraSetup& s = AdressExtraSetup();
  s.Clear();
  s.EnsureDefaults();
  ASSERT_EQ(s.ColumnCount(), 5);
  EXPECT_EQ(s.GetColumn(1).Caption, "Name");
  EXPECT_TRUE(s.GetColumn(1).Style.Contains(fsBold));
  EXPECT_EQ(s.GetColumn(4).Number, 4);
  EXPECT_EQ(ScaledFontSize(8, 96), 8);
  EXPECT_EQ(ScaledFontSize(8, 48), 16);
  EXPECT_EQ(ScaledFontSize(8, 144), 8);
  s.Clear();
  EXPECT_EQ(s.ColumnCount(), 0);
}

}  // namespace
}  // namespace qz
