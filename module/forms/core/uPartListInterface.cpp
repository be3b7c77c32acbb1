#include "module/forms/core/uPartListInterface.h"

#include "foundation/UCSVReader.h"
#include "foundation/UNumberFormats.h"
#include "foundation/Ustrutils.h"

#include "platform/classes/StringLists.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/MathUtils.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <vector>

namespace qz {

namespace {

const char Backspace = '\x08';
const char PrintName[] = "Printable_pn_print";
const char AddPricesName[] = "Printable_pn_addprices";
const char* const FieldNames[TGetDataGridDataPartList::FieldCount] = {
    "UnUsed!", "Stueck", "Einheit", "Bezeichnung1", "Seriennummer", "Artikelnummer",
    "Einzelbetrag", "ID_Artikel", "SummeBetrag", "Pos.", "Second", "intern"};

// One field from p: quoted with doubled quotes, or up to the next ";"; p ends behind the ";".
AnsiString NextField(std::string_view line, std::size_t& p) {
  AnsiString field;
  if (p < line.size() && line[p] == '"') {
    for (++p; p < line.size(); ++p) {
      if (line[p] == '"') {
        if (p + 1 < line.size() && line[p + 1] == '"') ++p;
        else break;
      }
      field.push_back(line[p]);
    }
    p = std::min(line.find(';', p), line.size());
  } else {
    std::size_t end = std::min(line.find(';', p), line.size());
    field.assign(line.substr(p, end - p));
    p = end;
  }
  if (p < line.size()) ++p;
  return UnescapeCSVField(field);
}

TGetDataGridDataPartList::TPartLine ParseLine(std::string_view line) {
  TGetDataGridDataPartList::TPartLine fields;
  std::size_t p = 0;
  for (int i = 0; i < TGetDataGridDataPartList::FieldCount && p < line.size(); ++i) fields[i] = NextField(line, p);
  return fields;
}

}  // namespace

void TGetDataGridDataPartList::SetListText(const AnsiString& text) {
  text_ = text;
  ResetSettings();
  lines_.clear();
  const std::size_t bodyStart = text.find(Backspace);
  TStringList header;
  if (bodyStart != AnsiString::npos) header.SetText(std::string_view(text).substr(0, bodyStart));
  print_ = header.Values(PrintName) == "1";
  addPrices_ = header.Values(AddPricesName) == "1";
  if (text.size() >= MaxPartListText) return;
  std::string_view body = std::string_view(text).substr(bodyStart == AnsiString::npos ? 0 : bodyStart + 1);
  std::size_t p = 0;
  while (p < body.size()) {
    std::size_t end = std::min(body.find_first_of(std::string_view("\r\n\0", 3), p), body.size());
    if (end > p) lines_.push_back(ParseLine(body.substr(p, end - p)));
    p = end + 1;
  }
}

AnsiString TGetDataGridDataPartList::GetListText() const {
  AnsiString text;
  if (print_) text += AnsiString(PrintName) + "=1\r\n";
  if (addPrices_) text += AnsiString(AddPricesName) + "=1\r\n";
  text += Backspace;
  for (const TPartLine& line : lines_) {
    for (int i = 0; i < FieldCount; ++i) {
      if (i > 0) text += ';';
      if (!line[i].empty()) text += QuoteCSVField(EscapeCSVField(line[i]), true);
    }
    text += "\r\n";
  }
  return text;
}

Extended TGetDataGridDataPartList::Number(int line, int field) const { return SafeStrToFloat(lines_[line][field]); }

void TGetDataGridDataPartList::SetNumber(int line, int field, Extended value) { lines_[line][field] = FloatToStr(value); }

Extended TGetDataGridDataPartList::LinesCost() const {
  Extended cost = 0;
  for (int i = 0; i < LineCount(); ++i) cost += Number(i, plQuantity) * Number(i, plPrice);
  return cost;
}

AnsiString TGetDataGridDataPartList::GetField(std::string_view columnName, int line) const {
  if (line < 0 || line >= LineCount()) return {};
  for (int i = 0; i < FieldCount; ++i) {
    if (columnName == FieldNames[i]) return lines_[line][i];
  }
  return {};
}

void TGetDataGridDataPartList::DistributeSetPrice(bool reparse, Extended x) {
  if (reparse) SetListText(text_);
  const int n = LineCount();
  if (n == 0) return;
  std::vector<Extended> amounts(n);
  Extended total = 0, quantities = 0;
  auto measure = [&] {
    total = quantities = 0;
    for (int i = 0; i < n; ++i) {
      amounts[i] = Number(i, plPrice) * Number(i, plQuantity);
      total += amounts[i];
      quantities += Number(i, plQuantity);
    }
  };
  measure();
  if (x == 0) {
    for (TPartLine& line : lines_) line[plPrice].clear();
    return;
  }
  if (x == total) return;
  const bool noQuantities = quantities == 0, noTotal = total == 0;
  if (noQuantities) {
    for (TPartLine& line : lines_) line[plQuantity] = "1";
  }
  if (noTotal) {
    for (int i = 0; i < n; ++i) {
      if (Number(i, plQuantity) != 0) SetNumber(i, plPrice, x / n);
    }
  }
  if (noQuantities || noTotal) measure();
  for (int i = 0; i < n; ++i) {
    if (total != 0) amounts[i] = x * amounts[i] / total;
    const Extended quantity = Number(i, plQuantity);
    if (quantity != 0) SetNumber(i, plPrice, amounts[i] / quantity);
  }
}

bool TPutPartList::CalcPartListCosts(TDataSet* table, const AnsiString& text, double& purchase, double setPrice,
                                     double& cost, const TCostFunction& costFunction) {
  purchase = cost = 0;
  return false;
}

namespace {

// The parts are shown rounded to the cent; the last part with a quantity takes what the rounding of the
// others lost or gained, so that the shown parts add up to the set.
void GiveRoundingToLastPart(std::vector<PBookItem>& parts, Extended setTotal) {
  auto last = std::find_if(parts.rbegin(), parts.rend(), [](const PBookItem& p) { return p->Quantity != 0; });
  if (last == parts.rend()) return;
  Extended others = 0;
  for (const PBookItem& part : parts) {
    if (part != *last) others += SimpleRoundTo(part->UnitPrice * part->Quantity);
  }
  TBookItem& item = **last;
  item.UnitPrice = (SimpleRoundTo(setTotal) - others) / item.Quantity;
  item.LineTotal = item.UnitPrice * item.Quantity;
}

}  // namespace

bool TPutPartList::ExpandItem(PBookItem& item, const TAddBookItem& add) {
  const Extended netPrice = SubtractPercent(item->UnitPrice, item->Discount, true);
  TGetDataGridDataPartList parts;
  parts.SetListText(item->PartListText);
  if (parts.LineCount() == 0) return false;

  const double setQuantity = item->Quantity;
  const Extended taxRate = item->TaxRate;
  const AnsiString setName = LeftStr(item->Text, 20);
  const AnsiString setAmount = FormatFloat(GetDecimalFormat(), item->UnitPrice * setQuantity);
  item->Hidden = 1;
  item->Text = LeftStr(item->Text, 40) + "[SET=" + setAmount + "]";
  add(std::move(item));

  parts.DistributeSetPrice(false, netPrice);
  std::vector<PBookItem> partItems;
  for (const auto& line : parts.Lines()) {
    PBookItem part = NewBookItem();
    part->IsSetPart = 1;
    part->ArticleId = StrToIntDef(line[TGetDataGridDataPartList::plArticleId], -1);
    part->Quantity = static_cast<double>(SafeStrToFloat(line[TGetDataGridDataPartList::plQuantity]) * setQuantity);
    part->SerialNo = line[TGetDataGridDataPartList::plSerialNo];
    part->SerialKey = AnsiUpperCase(part->SerialNo);
    part->TaxRate = taxRate;
    part->UnitPrice = SafeStrToFloat(line[TGetDataGridDataPartList::plPrice]);
    part->UnitName = line[TGetDataGridDataPartList::plUnit];
    part->Text = LeftStr(line[TGetDataGridDataPartList::plText], 40) + "[" + setName + "]";
    part->ArticleNo = line[TGetDataGridDataPartList::plArticleNo];
    part->LineTotal = part->UnitPrice * part->Quantity;
    partItems.push_back(std::move(part));
  }
  if (netPrice != 0) GiveRoundingToLastPart(partItems, netPrice * setQuantity);
  for (PBookItem& part : partItems) add(std::move(part));
  return true;
}

void RegisterPartListClasses() {
  RegisterClasses({TGetDataGridDataPartList::StaticClass(), TPutPartList::StaticClass()});
}

}  // namespace qz
