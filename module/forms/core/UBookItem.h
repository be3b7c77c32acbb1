// Order items: one record per order line of the hidden order grid, with sets replaced by their parts
// through the part-list plug-in found by name.
#pragma once

#include "foundation/UDecimal.h"
#include "platform/classes/Components.h"
#include "platform/rtl/Types.h"

#include <functional>
#include <memory>
#include <vector>

namespace qz {

class TDataGrid;
class TDataSet;

// Quantities, prices and totals are exact decimals, read as the order's texts show them.
struct TBookItem {
  Integer ArticleId = -1;
  TDecimal Quantity;
  AnsiString SerialNo;
  AnsiString SerialKey;
  Extended TaxRate = 0;
  TDecimal UnitPrice;
  TDecimal Discount;  // percent
  AnsiString UnitName;
  AnsiString Text;
  Byte Hidden = 0;    // a set shown through its parts
  Byte IsSetPart = 0;
  AnsiString PartListText;
  Integer GridRow = 0;
  Byte FromSource = 0;
  Integer PackingUnit = 0;
  TDecimal LineTotal;  // a set part's: its share of the set, rounded to the cent as it is shown
  AnsiString ArticleNo;
  double StockOp = 0;
  Integer Reserved = 0;
};

using PBookItem = std::unique_ptr<TBookItem>;

PBookItem NewBookItem();
// The item of an order row. Prices and totals are read as amounts (thousands separators allowed).
PBookItem BookItemFromRow(const TDataGrid& grid, int row);

// Takes over an item that is to be listed.
using TAddBookItem = std::function<void(PBookItem item)>;

// The part-list plug-in interface; the implementation is registered by name as "TPutPartList".
class TPartListFunction : public TPersistent {
  QZ_CLASS(TPartListFunction, TPersistent)

 public:
  struct TPartListResult {
    AnsiString Text;
    double Cost = 0;
    Integer Count = 0;
  };
  using TCostFunction =
      std::function<double(Integer group, Integer found, double purchase, double unitPrice, double quantity)>;

  virtual TPartListResult GetPartListText(TDataSet* table, Integer articleId, bool withPrices) = 0;
  virtual void StorePartList(TDataSet* table, Integer articleId, const AnsiString& text) = 0;
  virtual bool CalcPartListCosts(TDataSet* table, const AnsiString& text, double& purchase, double setPrice,
                                 double& cost, const TCostFunction& costFunction) = 0;
  // When the item is a set: hands the set item (taken from item) and its parts to add and returns true;
  // otherwise leaves item alone and returns false.
  virtual bool ExpandItem(PBookItem& item, const TAddBookItem& add) = 0;
};

class TBookItemList {
 public:
  void Add(PBookItem item) { items_.push_back(std::move(item)); }
  int Count() const { return static_cast<int>(items_.size()); }
  TBookItem& operator[](int index) const { return *items_.at(index); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  Byte Flag = 0;  // set by Load, read by nothing

 private:
  std::vector<PBookItem> items_;
};

class TBookItems : public TObject {
  QZ_CLASS(TBookItems, TObject)

 public:
  explicit TBookItems(TDataGrid* grid) : grid_(grid) {}
  TDataGrid* Grid() const { return grid_; }
  // Every row that is neither special nor deleted, sets expanded into their parts.
  virtual void Load(Byte flag);

  TBookItemList Items;

 private:
  TDataGrid* grid_;
};

// Fills one TBookItems for one ExpandPartList call.
class TBookLoader {
 public:
  explicit TBookLoader(TBookItems& items) : items_(items) {}
  void AddBookItem(PBookItem item) { items_.Items.Add(std::move(item)); }
  TOwned<TPartListFunction> Plugin;

 private:
  TBookItems& items_;
};

// Lets the registered "TPutPartList" expand the item into items; false (item untouched) when the item is
// no set or no part-list plug-in is registered.
bool ExpandPartList(PBookItem& item, TBookItems& items);

void RegisterBookItemClasses();

}  // namespace qz
