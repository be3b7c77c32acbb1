/*
 * Compares bytes with stored golden files and turns a table into text, so that a test can check
 * its whole structure with one string comparison. Both table functions walk the slots row by row
 * and rely on the same rule: a spanning cell sits in its top left slot, and the other slots it
 * covers are null. One lists what breaks that rule and is empty for a sound table; the other shows
 * texts and spans, such as "ad(2x2) -".
 */
#include "TableFixture.h"

#include "platform/classes/Streams.h"
#include "platform/rtl/Files.h"
#include "tests/support/GoldenFile.h"

#include <cstdlib>
#include <sstream>
#include <vector>

namespace qz::test {

void TableFixture::CompareWithGolden(const char* name, const std::string& bytes) {
  CompareWithGoldenFile(AnsiString(QZ_TABLES_GOLDEN) + "/" + name, bytes);
}

std::string TableFixture::Invariants(TRFTableItemInfo* table) {
  TRFTableRows* rows = table->Rows.get();
  const int rowCount = rows->RowCount(), colCount = rows->ColCount();
  std::vector<int> cover(static_cast<std::size_t>(rowCount * colCount), 0);
  std::vector<bool> rowStart(static_cast<std::size_t>(rowCount)), colStart(static_cast<std::size_t>(colCount));
  std::ostringstream faults;
  for (int r = 0; r < rowCount; ++r) {
    if (rows->GetRow(r)->Count() != colCount) faults << "row " << r << " has " << rows->GetRow(r)->Count() << " slots; ";
    for (int c = 0; c < colCount && c < rows->GetRow(r)->Count(); ++c) {
      TRFTableCellData* cell = rows->Cell(r, c);
      if (!cell) continue;
      if (cell->Row != rows->GetRow(r)) faults << "cell " << r << "," << c << " names another row; ";
      rowStart[static_cast<std::size_t>(r)] = colStart[static_cast<std::size_t>(c)] = true;
      // A span past the edge is reported and not counted, since its slots would index outside
      // cover. The slots it should fill are then also reported as covered 0x.
      if (cell->RowsSpanned < 1 || cell->ColsSpanned < 1 || r + cell->RowsSpanned > rowCount ||
          c + cell->ColsSpanned > colCount) {
        faults << "cell " << r << "," << c << " spans out; ";
        continue;
      }
      for (int rr = r; rr < r + cell->RowsSpanned; ++rr)
        for (int cc = c; cc < c + cell->ColsSpanned; ++cc) {
          ++cover[static_cast<std::size_t>(rr * colCount + cc)];
          if ((rr != r || cc != c) && rows->Cell(rr, cc)) faults << "slot " << rr << "," << cc << " not nil; ";
        }
    }
  }
  // Each slot has to be covered exactly once: 0 is a hole, 2 an overlap. The index is row *
  // colCount + column, so in a table of 3 columns slot 5 is row 1, column 2.
  for (int i = 0; i < rowCount * colCount; ++i)
    if (cover[static_cast<std::size_t>(i)] != 1)
      faults << "slot " << i / colCount << "," << i % colCount << " covered " << cover[static_cast<std::size_t>(i)] << "x; ";
  for (int r = 0; r < rowCount; ++r)
    if (!rowStart[static_cast<std::size_t>(r)]) faults << "row " << r << " starts no cell; ";
  for (int c = 0; c < colCount; ++c)
    if (!colStart[static_cast<std::size_t>(c)]) faults << "column " << c << " starts no cell; ";
  return faults.str();
}

std::string TableFixture::Grid(TRFTableItemInfo* table) {
  std::ostringstream out;
  for (int r = 0; r < table->RowCount(); ++r) {
    if (r) out << " | ";
    for (int c = 0; c < table->ColCount(); ++c) {
      if (c) out << ' ';
      TRFTableCellData* cell = table->Rows->Cell(r, c);
      if (!cell) {
        out << '-';
        continue;
      }
      for (int i = 0; i < cell->ItemCount(); ++i) out << cell->GetItem(i)->ItemText;
      out << '(' << cell->RowsSpanned << 'x' << cell->ColsSpanned << ')';
    }
  }
  return out.str();
}

}  // namespace qz::test
