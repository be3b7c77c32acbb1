// End to end: rfedit inserts a table on a real X11 window under Xvfb, worked by xdotool (rfedit-table-e2e.sh):
// the insertion undone and redone, two cells typed into through the cell editor, merged from a cell selection
// and typed into, the merge undone and redone, two more cells typed into and one more after a single click,
// the document printed to PDF, those two cells selected by a drag and emptied by Delete, the document saved;
// the saved RFF holds the line and the table with its texts, the merged cell and the emptied cells, the PDF
// the texts on one page, and the window's picture shows the emptied cells empty and is compared with the
// kept one. A second session (rfedit-table-drop-e2e.sh) drags a word with the mouse into a cell: the letter
// typed next lands in that cell. A third (rfedit-drop-undo-e2e.sh) undoes and redoes drops after a paste and
// after typing in a cell, a fourth (rfedit-cell-drag-e2e.sh) drags a word within the cell being edited and out
// of it into the next cell. A fifth (rfedit-cell-typing-e2e.sh) types a sentence into two narrow cells, a sixth
// (rfedit-nested-move-e2e.sh) moves a word out of a nested table's cell and undoes and redoes that, a seventh
// (rfedit-cell-end-e2e.sh) works End, Shift+End, Home and Shift+Home in cells.
#include "tests/richtext_tables/TableFixture.h"

#include "platform/gui/ImageCodecs.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/RFEditE2E.h"
#include "tests/support/ReferenceImage.h"

#include <fstream>

namespace qz::test {
namespace {

class RFEditTableE2E : public RFEditLineDocument {
 protected:
  // Runs `sh SCRIPT RFEDIT out/NAME out` under Xvfb on a document of the given bytes in a folder of its own;
  // answers the script's exit code.
  int RunScriptOn(const char* script, const std::string& name, const std::string& bytes) {
    char dir[] = "/tmp/qz-rfedit-XXXXXX";
    if (!mkdtemp(dir)) return -1;
    out = dir;
    RFRegisterItemClasses();
    std::ofstream(out + "/" + name, std::ios::binary) << bytes;
    return RunUnderXvfb(QZ_WITH_XVFB, std::string("sh '") + script + "' '" + QZ_RFEDIT + "' '" + out + "/" + name +
                                          "' '" + out + "'");
  }
  // The document saved by the Nth Ctrl+S.
  bool LoadNthSaved(int n, TRFDocument& doc) {
    TMemoryStream in;
    in.LoadFromFile(out + "/saved-" + std::to_string(n) + ".rff");
    return doc.LoadRFFFromStream(&in, nullptr, nullptr, nullptr);
  }
};

TEST_F(RFEditTableE2E, TableInsertedUndoneRedonePrintedAndSaved) {
  if (const char* why = RFEditE2ESkipReason("QZ_RFEDIT_TABLE_E2E")) GTEST_SKIP() << why;
  RFTableStartup();
  ASSERT_EQ(RunScript(QZ_RFEDIT_TABLE_SCRIPT), 0) << FileText(out + "/err.txt");

  TRFStyle style(nullptr);
  TRFDocument saved(&style);
  ASSERT_TRUE(LoadSaved(saved));
  ASSERT_EQ(saved.ItemCount(), 2) << FileText(out + "/err.txt");
  EXPECT_EQ(std::string(saved.GetItem(0)->ItemText), "Rechnung Angebot Auftrag");
  auto* table = dynamic_cast<TRFTableItemInfo*>(saved.GetItem(1));
  ASSERT_TRUE(table) << "the redone insertion";
  ASSERT_EQ(table->RowCount(), 3);
  ASSERT_EQ(table->ColCount(), 3);
  // Typed into the first two cells, the second merged with the one right of it.
  const auto text = [&](int r, int c) { return std::string(table->Rows->Cell(r, c)->GetItem(0)->ItemText); };
  EXPECT_EQ(text(0, 0), "Lohn");
  EXPECT_EQ(text(0, 1), "+Material") << "typed into the merged cell";
  EXPECT_EQ(text(2, 2), "Q") << "one click into another cell while a cell was edited";
  EXPECT_EQ(table->Rows->Cell(0, 1)->ColsSpanned, 2);
  EXPECT_FALSE(table->Rows->Cell(0, 2));
  for (int r = 1; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(table->Rows->Cell(r, c)) << r << c;
  // Typed into, printed, then selected and emptied by Delete: the grid stays.
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(table->Rows->Cell(1, c)->ItemCount(), 1) << c;
    EXPECT_EQ(text(1, c), "") << c;
  }

  const std::string pdf = out + "/printed.pdf";
  EXPECT_NE(CommandOutput("pdfinfo '" + pdf + "'").find("Pages:           1"), std::string::npos);
  const std::string printed = CommandOutput("pdftotext -layout '" + pdf + "' -");
  EXPECT_NE(printed.find("Rechnung Angebot Auftrag"), std::string::npos);
  EXPECT_NE(printed.find("Lohn"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Material"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Zeile"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Summe"), std::string::npos) << printed;

  const std::string png = FileText(out + "/shot.png");
  PixelBuffer shot;
  ASSERT_TRUE(ReadPng(reinterpret_cast<const Byte*>(png.data()), png.size(), shot));
  // The table's frame (grey 3D borders) below the line, 300 pixels wide: lines down its left and right edges,
  // the typed text, the merged cell without a border inside it; nothing beyond the table or below it.
  const auto probe = [](const PixelBuffer& picture) {
    const auto greyPixels = [&](int left, int top, int right, int bottom) {
      int grey = 0;
      for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) grey += (picture.at(x, y) & 0xFF) < 0xE0;
      return grey;
    };
    EXPECT_GT(greyPixels(3, 30, 9, 95), 60) << "the left edge";
    EXPECT_GT(greyPixels(299, 30, 307, 95), 60) << "the right edge";
    EXPECT_GT(greyPixels(9, 31, 60, 47), 20) << "Lohn";
    EXPECT_EQ(greyPixels(200, 31, 298, 47), 0) << "no border inside the merged cell";
    EXPECT_GT(greyPixels(190, 55, 298, 71), 10) << "the column border in the row below";
    EXPECT_EQ(greyPixels(11, 55, 110, 72), 0) << "the emptied first cell of the second row";
    EXPECT_EQ(greyPixels(118, 55, 192, 72), 0) << "the emptied second cell of the second row";
    EXPECT_GT(greyPixels(200, 80, 215, 97), 10) << "Q in the last cell";
    EXPECT_EQ(greyPixels(312, 25, 600, 110), 0);
    EXPECT_EQ(greyPixels(0, 110, 600, 400), 0);
  };
  probe(shot);
  PixelBuffer reference;
  if (MatchesReferenceImage(shot, QZ_RFEDIT_TABLE_IMAGE, reference, 300)) probe(reference);
}

// The drop opens the cell's editor with the focus in it; the drop's end repaints the editor without taking the
// focus away, so the letter typed right after replaces the dropped word in the cell.
TEST_F(RFEditTableE2E, ALetterTypedAfterADropIntoACellLandsInTheCell) {
  if (const char* why = RFEditE2ESkipReason("QZ_RFEDIT_TABLE_E2E")) GTEST_SKIP() << why;
  RFTableStartup();
  ASSERT_EQ(RunScript(QZ_RFEDIT_TABLE_DROP_SCRIPT), 0) << FileText(out + "/err.txt");

  TRFStyle style(nullptr);
  TRFDocument saved(&style);
  ASSERT_TRUE(LoadSaved(saved));
  ASSERT_EQ(saved.ItemCount(), 2) << FileText(out + "/err.txt");
  EXPECT_EQ(std::string(saved.GetItem(0)->ItemText), " Angebot Auftrag") << "the word moved";
  auto* table = dynamic_cast<TRFTableItemInfo*>(saved.GetItem(1));
  ASSERT_TRUE(table);
  TRFTableCellData* cell = table->Rows->Cell(0, 0);
  ASSERT_EQ(cell->ItemCount(), 1);
  EXPECT_EQ(std::string(cell->GetItem(0)->ItemText), "X");
}

// A drop after another step is one undo step and one redo step of its own: a copy dragged after a paste, a
// word moved out of a table cell after typing there, and a word of a second rfedit dropped onto a cell whose
// editor is still open after typing there (rfedit-drop-undo-e2e.sh). Each undo and redo is seen in the document
// saved right after it.
TEST_F(RFEditTableE2E, ADropAfterAPasteOrAfterTypingInACellIsUndoneAndRedoneAlone) {
  if (const char* why = RFEditE2ESkipReason("QZ_RFEDIT_TABLE_E2E")) GTEST_SKIP() << why;
  RFTableStartup();
  ASSERT_EQ(RunScript(QZ_RFEDIT_DROP_UNDO_SCRIPT), 0) << FileText(out + "/err.txt");
  // The line's text (its items up to the table) and the text of the first cell in the row, "-" without a table.
  const auto saved = [&](int n, int row = 0) {
    TRFStyle style(nullptr);
    TRFDocument doc(&style);
    TMemoryStream in;
    in.LoadFromFile(out + "/saved-" + std::to_string(n) + ".rff");
    EXPECT_TRUE(doc.LoadRFFFromStream(&in, nullptr, nullptr, nullptr)) << n;
    std::string line, cell = "-";
    for (int i = 0; i < doc.ItemCount(); ++i) {
      if (auto* table = dynamic_cast<TRFTableItemInfo*>(doc.GetItem(i))) {
        TRFTableCellData* first = table->Rows->Cell(row, 0);
        cell.clear();
        for (int j = 0; j < first->ItemCount(); ++j) cell += first->GetItem(j)->ItemText;
        break;
      }
      line += doc.GetItem(i)->ItemText;
    }
    return line + " | " + cell;
  };
  EXPECT_EQ(saved(1), "Rechnung Angebot AuftragAuftrag | -") << "one undo took back the copy alone, not the paste";
  EXPECT_EQ(saved(2), "Rechnung Angebot AuftragAuftragRechnung | -") << "one redo gave it back";
  EXPECT_EQ(saved(3), "Rechnung Angebot AuftragAuftragRechnung | Zelle") << "the cell's typing stayed";
  EXPECT_EQ(saved(4), "Rechnung Angebot AuftragAuftragRechnungZelle | ") << "the move redone in one step";
  const std::string line = "Rechnung Angebot AuftragAuftragRechnungZelle | ";
  EXPECT_EQ(saved(5, 1), line + "ZelleWort") << "the word went into the cell being edited";
  EXPECT_EQ(saved(6, 1), line + "Zelle") << "one undo took back the drop alone, not the typing";
  EXPECT_EQ(saved(7, 1), line + "ZelleWort") << "one redo gave it back";
}

// Drags with the mouse in the cell being edited (rfedit-cell-drag-e2e.sh): "Wort" nudged within itself stays
// as it was; dragged into the next cell it moves there, and one Ctrl+Z puts it back.
TEST_F(RFEditTableE2E, AWordNudgedWithinItselfStaysAndDraggedIntoTheNextCellMoves) {
  if (const char* why = RFEditE2ESkipReason("QZ_RFEDIT_TABLE_E2E")) GTEST_SKIP() << why;
  RFTableStartup();
  ASSERT_EQ(RunScript(QZ_RFEDIT_CELL_DRAG_SCRIPT), 0) << FileText(out + "/err.txt");
  // The texts of the first two cells.
  const auto saved = [&](int n) {
    TRFStyle style(nullptr);
    TRFDocument doc(&style);
    TMemoryStream in;
    in.LoadFromFile(out + "/saved-" + std::to_string(n) + ".rff");
    EXPECT_TRUE(doc.LoadRFFFromStream(&in, nullptr, nullptr, nullptr)) << n;
    auto* table = doc.ItemCount() == 2 ? dynamic_cast<TRFTableItemInfo*>(doc.GetItem(1)) : nullptr;
    if (!table) return std::string("no table");
    std::string cells;
    for (int c = 0; c < 2; ++c) {
      TRFTableCellData* cell = table->Rows->Cell(0, c);
      cells += c ? " | " : "";
      for (int j = 0; j < cell->ItemCount(); ++j) cells += cell->GetItem(j)->ItemText;
    }
    return cells;
  };
  EXPECT_EQ(saved(1), "Zelle Wort | ") << "nudged within itself: nothing changed";
  EXPECT_EQ(saved(2), "Zelle  | Wort") << "moved into the next cell";
  EXPECT_EQ(saved(3), "Zelle Wort | ") << "one undo took the move back";
}

// A sentence that wraps several times typed into a narrow cell of a table inserted under "Brief", at a typist's
// pace and into the next cell a key at a time (rfedit-cell-typing-e2e.sh): each cell holds it as typed, every
// space in its place.
TEST_F(RFEditTableE2E, ASentenceTypedIntoANarrowCellStaysAsTyped) {
  if (const char* why = RFEditE2ESkipReason("QZ_RFEDIT_TABLE_E2E")) GTEST_SKIP() << why;
  RFTableStartup();
  ASSERT_EQ(RunScriptOn(QZ_RFEDIT_CELL_TYPING_SCRIPT, "brief.rtf", "{\\rtf1 Brief\\par Ende\\par}"), 0)
      << FileText(out + "/err.txt");
  TRFStyle style(nullptr);
  TRFDocument doc(&style);
  ASSERT_TRUE(LoadNthSaved(1, doc));
  auto* table = doc.ItemCount() == 3 ? dynamic_cast<TRFTableItemInfo*>(doc.GetItem(1)) : nullptr;
  ASSERT_TRUE(table) << FileText(out + "/err.txt");
  for (int c = 0; c < 2; ++c) {
    TRFTableCellData* cell = table->Rows->Cell(0, c);
    std::string text;
    for (int j = 0; j < cell->ItemCount(); ++j) text += cell->GetItem(j)->ItemText;
    EXPECT_EQ(text, "eins zwei drei vier fuenf sechs sieben acht neun zehn elf zwoelf") << c;
  }
}

// End, Shift+End, Home and Shift+Home by real keys in two cells of a table inserted under "Brief"
// (rfedit-cell-end-e2e.sh): each acts on the cell's line, and what is typed next lands in the cell, where the
// caret stood; the line "Ende" after the table stays as it was.
TEST_F(RFEditTableE2E, EndAndShiftEndInACellKeepTheCaretInTheCell) {
  if (const char* why = RFEditE2ESkipReason("QZ_RFEDIT_TABLE_E2E")) GTEST_SKIP() << why;
  RFTableStartup();
  ASSERT_EQ(RunScriptOn(QZ_RFEDIT_CELL_END_SCRIPT, "brief.rtf", "{\\rtf1 Brief\\par Ende\\par}"), 0)
      << FileText(out + "/err.txt");
  TRFStyle style(nullptr);
  TRFDocument doc(&style);
  ASSERT_TRUE(LoadNthSaved(1, doc));
  ASSERT_EQ(doc.ItemCount(), 3) << FileText(out + "/err.txt");
  EXPECT_EQ(std::string(doc.GetItem(2)->ItemText), "Ende");
  auto* table = dynamic_cast<TRFTableItemInfo*>(doc.GetItem(1));
  ASSERT_TRUE(table);
  const auto text = [&](int c) {
    TRFTableCellData* cell = table->Rows->Cell(0, c);
    std::string all;
    for (int j = 0; j < cell->ItemCount(); ++j) all += cell->GetItem(j)->ItemText;
    return all;
  };
  EXPECT_EQ(text(0), "abYQQ");
  EXPECT_EQ(text(1), "g");
}

// "Ab" typed into the cell of the table nested under "inner:" in the tables document and dragged onto the line
// "after" (rfedit-nested-move-e2e.sh): it moves; one Ctrl+Z puts it back into the cell, one Ctrl+Shift+Z moves it
// again.
TEST_F(RFEditTableE2E, AWordMovedOutOfANestedCellIsUndoneAndRedone) {
  if (const char* why = RFEditE2ESkipReason("QZ_RFEDIT_TABLE_E2E")) GTEST_SKIP() << why;
  RFTableStartup();
  ASSERT_EQ(RunScriptOn(QZ_RFEDIT_NESTED_MOVE_SCRIPT, "tables.rtf", FileText(QZ_TABLES_GOLDEN "/tables.rtf")), 0)
      << FileText(out + "/err.txt");
  // The nested table's first cell and the text after the last table.
  const auto saved = [&](int n) {
    TRFStyle style(nullptr);
    TRFDocument doc(&style);
    EXPECT_TRUE(LoadNthSaved(n, doc)) << n;
    auto* table = doc.ItemCount() > 2 ? dynamic_cast<TRFTableItemInfo*>(doc.GetItem(1)) : nullptr;
    TRFTableCellData* middle = table ? table->Rows->Cell(2, 1) : nullptr;
    TRFTableItemInfo* nested = nullptr;
    for (int i = 0; middle && i < middle->ItemCount() && !nested; ++i)
      nested = dynamic_cast<TRFTableItemInfo*>(middle->GetItem(i));
    if (!nested) return std::string("no nested table");
    std::string cell, line;
    TRFTableCellData* first = nested->Rows->Cell(0, 0);
    for (int j = 0; j < first->ItemCount(); ++j) cell += first->GetItem(j)->ItemText;
    for (int i = doc.ItemCount() - 1; i >= 0 && doc.GetItem(i)->StyleNo >= 0; --i) line = doc.GetItem(i)->ItemText + line;
    return cell + " | " + line;
  };
  EXPECT_EQ(saved(1), " | afterAb") << "moved";
  EXPECT_EQ(saved(2), "Ab | after") << "one undo put it back";
  EXPECT_EQ(saved(3), " | afterAb") << "one redo moved it again";
}

}  // namespace
}  // namespace qz::test
