/*
 * Checks the reader for order descriptions, from UTF-8 text to a THostOrder with Windows-1252
 * strings. One sample text covers the sections and escapes, a table of broken texts fixes the
 * error messages with their line numbers, and files are read to check the examples and the file
 * name in errors. The part list built from an order is also handed to the module's own reader, so
 * that both sides agree on the format.
 */
#include "module/forms/core/uPartListInterface.h"
#include "platform/rtl/Cp1252.h"
#include "tools/hostsim/HostOrder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace qz {
namespace {

// Starts with a UTF-8 byte order mark, which must not hide the comment behind it. One header line
// ends in "\r\n" and the others in "\n", so both line ends are covered. Adding or removing a line
// shifts the source line expected at the end of the next test.
const char* const Order =
    "\xEF\xBB\xBF# Kommentar\n"
    "[Auftrag]\n"
    "ADRESSNAME = Bäckerei Weiß \r\n"
    "Netto=1\n"
    "CalcFileName=C:\\neu\\a.calc\n"
    "\n"
    "[Fusstext]\n"
    "{\\rtf1 Summe \\'80\\par\n"
    "# kein Kommentar im RTF\n"
    "}\n"
    "[Spalten]\n"
    "Pos.|Bezeichnung1|Einzelbetrag|intern\n"
    "+Bezeichnung1|Stueck|Einzelbetrag\n"
    "[Positionen]\n"
    "1|Fliesen 5 € \\| Stück|12,50\n"
    "> erste Zeile\n"
    ">zweite Zeile\n"
    "2|Set|100\n"
    "+ Teil A|1|30\n"
    "+ Teil \"B\"; 100 %|2|35\n"
    "3|a\\nb \\\\ c:\\temp||roh\n";

TEST(HostOrderReader, ReadsHeaderFooterColumnsLinesLongTextsAndPartsAsWindows1252) {
  THostOrder order = ReadHostOrder(Order);
  ASSERT_EQ(order.Header.size(), 3u);
  EXPECT_EQ(*order.Value("ADRESSNAME"), "Bäckerei Weiß"_a);
  EXPECT_EQ(*order.Value("CalcFileName"), "C:\\neu\\a.calc");  // header values take no escapes
  EXPECT_EQ(order.Value("Browse"), nullptr);
  EXPECT_TRUE(order.HasFooter);
  // Inside the footer "#" starts no comment. The lines are joined with "\r\n", with none after the
  // last.
  EXPECT_EQ(order.Footer, "{\\rtf1 Summe \\'80\\par\r\n# kein Kommentar im RTF\r\n}");
  EXPECT_EQ(order.Columns, (std::vector<AnsiString>{"Pos.", "Bezeichnung1", "Einzelbetrag", "intern"}));
  EXPECT_EQ(order.PartColumns, (std::vector<AnsiString>{"Bezeichnung1", "Stueck", "Einzelbetrag"}));
  ASSERT_EQ(order.Lines.size(), 3u);
  // "\|" is a plain character and not a separator, so this line has three values; the fourth
  // column is filled with an empty text.
  EXPECT_EQ(order.Lines[0].Cells, (std::vector<AnsiString>{"1", "Fliesen 5 € | Stück"_a, "12,50", ""}));
  EXPECT_EQ(order.Lines[0].LongText, "erste Zeile\r\nzweite Zeile");
  EXPECT_EQ(order.Lines[1].Parts,
            (std::vector<std::vector<AnsiString>>{{"Teil A", "1", "30"}, {"Teil \"B\"; 100 %", "2", "35"}}));
  // In cells "\n" becomes a line break and "\\" one backslash, while an unknown escape such as
  // "\t" stays as written.
  EXPECT_EQ(order.Cell(order.Lines[2], "Bezeichnung1"), "a\r\nb \\ c:\\temp");
  EXPECT_EQ(order.Cell(order.Lines[2], "intern"), "roh");
  // Asking for a column the order does not have gives an empty text, not an error.
  EXPECT_EQ(order.Cell(order.Lines[2], "Rabatt"), "");
  EXPECT_EQ(order.Lines[2].SourceLine, 21);
}

TEST(HostOrderReader, RefusesMalformedDescriptionsWithTheLineNumber) {
  // Inputs are UTF-8 but messages are Windows-1252, hence \xFC and \xDF in them. The literal after
  // \xDF is split because the "e" that follows would be read as another hex digit. The two
  // encoding cases differ: a lone \xC3 is a cut-off sequence, while the arrow is valid UTF-8
  // without a Windows-1252 character. In the last case the line fills the column "intern" and has
  // parts too, which is refused; the sample order may have both because different lines use them.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "kein Auftrag: kein Abschnitt [Auftrag], [Fusstext], [Spalten] oder [Positionen]"},
      {"\xEF\xBB\xBF# nur ein Kommentar\r\n\r\n", "kein Auftrag: kein Abschnitt [Auftrag], [Fusstext], [Spalten] oder [Positionen]"},
      {"Netto=1\n", "Zeile 1: Text au\xDF" "erhalb eines Abschnitts"},
      {"[Auftrag]\nNetto\n", "Zeile 2: Schl\xFCssel=Wert erwartet"},
      {"[Auftrag]\nNetto=1\nNetto=0\n", "Zeile 3: Schl\xFCssel Netto doppelt"},
      {"[Auftrag]\nDATA=x\n", "Zeile 2: DATA kommt aus [Positionen] bzw. [Fusstext]"},
      {"[Auftrag]\nA=\xC3\n", "Zeile 2: kein UTF-8 oder Zeichen ohne Windows-1252-Entsprechung"},
      {"[Auftrag]\nA=\xE2\x86\x92\n", "Zeile 2: kein UTF-8 oder Zeichen ohne Windows-1252-Entsprechung"},
      {"[Spalten]\nA|B|A\n", "Zeile 2: Spalte \"A\" doppelt"},
      {"[Spalten]\nA|B\n+Stueck|Menge\n", "Zeile 3: unbekannte Teilespalte \"Menge\""},
      {"[Spalten]\nA\n[Positionen]\n1|2\n", "Zeile 4: 2 Werte, aber nur 1 Spalten"},
      {"[Positionen]\n1\n", "Zeile 2: [Spalten] muss vor den Positionen stehen"},
      {"[Spalten]\nA\n[Positionen]\n> Text\n", "Zeile 4: Langtext oder Teil ohne Position davor"},
      {"[Spalten]\nintern\n[Positionen]\nx\n+ Teil\n", "Zeile 5: Teile und eine eigene Spalte intern zugleich"},
  };
  for (const Case& c : cases) {
    try {
      ReadHostOrder(c.text);
      // Reached only when the text was accepted; the loop then continues with the next case.
      ADD_FAILURE() << c.text;
    } catch (const EHostOrderError& e) {
      EXPECT_EQ(e.Message(), c.message) << c.text;
    }
  }
}

TEST(HostOrderReader, PartListTextIsWhatTheModulesPartListReaderReadsAndWritesAgain) {
  THostOrder order = ReadHostOrder(Order);
  AnsiString text = PartListText(order.PartColumns, order.Lines[1].Parts);
  // Each part becomes one line with fixed places, whatever the order of the part columns: the
  // quantity comes first although the order names it second. The \x08 stands once, at the start of
  // the whole list.
  EXPECT_EQ(text, "\x08;\"1\";;\"Teil A\";;;\"30\";;;;;\r\n;\"2\";;\"Teil \"\"B\"\"; 100 %%\";;;\"35\";;;;;\r\n");
  TGetDataGridDataPartList parts;
  parts.SetListText(text);
  ASSERT_EQ(parts.LineCount(), 2);
  // Part lines count from 0, so this is the second part; the doubled quotes and percent sign are
  // single again.
  EXPECT_EQ(parts.GetField("Bezeichnung1", 1), "Teil \"B\"; 100 %");
  EXPECT_EQ(parts.GetField("Stueck", 1), "2");
  EXPECT_EQ(parts.GetField("Einzelbetrag", 0), "30");
  // Writing the list again must give the same bytes, or passing it through the module would change
  // the order.
  EXPECT_EQ(parts.GetListText(), text);
}

TEST(HostOrderReader, TheExamplesAreValid) {
  for (const char* name : {"auftrag-bad.txt", "auftrag-heizung.txt", "auftrag-ansicht.txt"}) {
    THostOrder order = LoadHostOrder(std::string(QZ_EXAMPLES) + "/" + name);
    EXPECT_FALSE(order.Lines.empty()) << name;
    EXPECT_TRUE(order.HasFooter) << name;
  }
}

TEST(HostOrderReader, FileErrorsNameTheFile) {
  const std::string dir = ::testing::TempDir();
  const std::string missing = dir + "fehlt.txt", broken = dir + "kaputt.txt";
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // read.
  std::ofstream(broken) << "[Auftrag]\nNetto=1\nNetto\n";
  struct Case {
    std::string file, message;
  } cases[] = {{missing, missing + ": nicht vorhanden oder nicht lesbar"},
               {broken, broken + ": Zeile 3: Schl\xFCssel=Wert erwartet"},
               {dir, dir + ": kein Auftrag: kein Abschnitt [Auftrag], [Fusstext], [Spalten] oder [Positionen]"}};
  // The directory in the last case counts as a text without sections, and so gets the message for
  // an empty order and not the one for an unreadable file.
  for (const Case& c : cases) {
    try {
      LoadHostOrder(c.file);
      ADD_FAILURE() << c.file;
    } catch (const EHostOrderError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  std::remove(broken.c_str());
}

}  // namespace
}  // namespace qz
