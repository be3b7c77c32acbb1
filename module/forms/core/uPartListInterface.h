// Part lists of set articles ("intern" cell of a set line) and the part-list plug-in that lists a set
// through its parts with the set's price spread over them.
#pragma once

#include "module/forms/core/UBookItem.h"
#include "module/forms/core/UDataGridSpooler.h"

#include <array>
#include <string_view>

namespace qz {

// Texts of 100,000 characters or more are not parsed.
constexpr std::size_t MaxPartListText = 100000;

class TGetDataGridDataPartList : public TGetDataGridData {
  QZ_CLASS(TGetDataGridDataPartList, TGetDataGridData)

 public:
  // Fields of a part line in this order: "UnUsed!", "Stueck", "Einheit", "Bezeichnung1", "Seriennummer",
  // "Artikelnummer", "Einzelbetrag", "ID_Artikel", "SummeBetrag", "Pos.", "Second", "intern".
  static constexpr int FieldCount = 12;
  using TPartLine = std::array<AnsiString, FieldCount>;
  enum : int { plQuantity = 1, plUnit = 2, plText = 3, plSerialNo = 4, plArticleNo = 5, plPrice = 6, plArticleId = 7 };

  TGetDataGridDataPartList() = default;

  // An optional header of name=value lines ended by character 8, then one line per part.
  void SetListText(const AnsiString& text);
  AnsiString GetListText() const;
  int LineCount() const override { return static_cast<int>(lines_.size()); }
  bool HasRows() const override { return true; }
  // Sum of quantity x unit price over all lines.
  Extended LinesCost() const;
  // The field of that column name in the line; empty for an unknown name or a line that is not there.
  AnsiString GetField(std::string_view columnName, int line) const;
  // Spreads the set price x over the lines' unit prices so that the lines add up to x.
  void DistributeSetPrice(bool reparse, Extended x);

  const std::vector<TPartLine>& Lines() const { return lines_; }
  bool PrintFlag() const { return print_; }
  bool AddPricesFlag() const { return addPrices_; }

 private:
  Extended Number(int line, int field) const;
  void SetNumber(int line, int field, Extended value);

  AnsiString text_;
  std::vector<TPartLine> lines_;
  bool print_ = false;
  bool addPrices_ = false;
};

class TPutPartList : public TPartListFunction {
  QZ_CLASS(TPutPartList, TPartListFunction)

 public:
  // No ISAM table class is part of this build: these answer as for a table that is none.
  TPartListResult GetPartListText(TDataSet* table, Integer articleId, bool withPrices) override { return {}; }
  void StorePartList(TDataSet* table, Integer articleId, const AnsiString& text) override {}
  bool CalcPartListCosts(TDataSet* table, const AnsiString& text, double& purchase, double setPrice, double& cost,
                         const TCostFunction& costFunction) override;
  // A set item becomes hidden, followed by one item per part priced from the set's net price.
  bool ExpandItem(PBookItem& item, const TAddBookItem& add) override;
};

// TGetDataGridDataPartList and TPutPartList.
void RegisterPartListClasses();

}  // namespace qz
