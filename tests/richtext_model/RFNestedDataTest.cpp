#include "richtext/model/RFData.h"
#include "richtext/model/RFFHelpers.h"
#include "richtext/model/RFItems.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace qz {
namespace {

class CellLocation : public TRFSubDocLocation {
 public:
  explicit CellLocation(int no) : no_(no) {}
  int Compare(const TRFSubDocLocation& other) const override {
    return no_ - static_cast<const CellLocation&>(other).no_;
  }

 private:
  int no_;
};

// A document held by a table item of its parent.
class Cell : public TCustomRFData {
  QZ_CLASS(Cell, TCustomRFData)

 public:
  Cell(TCustomRFData* parent, TCustomRFItemInfo* holder, int no) : parent_(parent), holder_(holder), location_(no) {}
  TRFDocumentFlags GetDocumentFlags() override { return 0; }
  void SetDocumentFlags(TRFDocumentFlags) override {}
  TCustomRFData* GetParentDocument() override { return parent_; }
  TCustomRFData* GetRootDocument() override { return parent_->GetRootDocument(); }
  void GetParentInfo(int& itemNo, TRFSubDocLocation*& location) override {
    itemNo = parent_->GetItemNo(holder_);
    location = &location_;
  }

 private:
  TCustomRFData* parent_;
  TCustomRFItemInfo* holder_;
  CellLocation location_;
};

class Table : public TRFNonTextItemInfo {
  QZ_CLASS(Table, TRFNonTextItemInfo)

 public:
  using TRFNonTextItemInfo::TRFNonTextItemInfo;
  Cell* AddCell(TCustomRFData* parent) {
    cells_.emplace_back(new Cell(parent, this, static_cast<int>(cells_.size())));
    return cells_.back().get();
  }
  TCustomRFData* GetSubDocument(int& state, bool forward) override {
    const int n = static_cast<int>(cells_.size());
    state = state == -1 ? (forward ? 0 : n - 1) : state + (forward ? 1 : -1);
    if (state < 0 || state >= n) state = -1;
    return state == -1 ? nullptr : cells_[static_cast<std::size_t>(state)].get();
  }
  void SaveRFFSelection(TStream* stream, TCustomRFData*) const override { RFWriteString(stream, "cells\r\n"); }
  void SaveTextSelection(TStream* stream, TCustomRFData*, bool) const override { RFWriteString(stream, "cells"); }

 private:
  std::vector<TOwned<Cell>> cells_;
};

// A document with a cell edited in place or a table whose cells are selected.
class Editing : public TRFDocument {
 public:
  using TRFDocument::TRFDocument;
  TCustomRFData* Edited = nullptr;
  TCustomRFItemInfo* Holder = nullptr;
  TCustomRFData* GetInplaceEditedData() override { return Edited; }
  TCustomRFItemInfo* GetPartialSelectedItem() override { return Holder; }
};

class Mark : public TRFNonTextItemInfo {
  QZ_CLASS(Mark, TRFNonTextItemInfo)

 public:
  using TRFNonTextItemInfo::TRFNonTextItemInfo;
};

// main: 0 text, 1 mark A, 2 table T, 3 text
//   T cell c0: 0 mark B, 1 text;  T cell c1: 0 text, 1 table U
//     U cell u0: 0 text
class RFNestedData : public ::testing::Test {
 protected:
  RFNestedData() : style_(nullptr), main_(&style_) {
    RFRegisterItemClasses();
    main_.AddRawText("a", 0, 0);
    main_.AddItem("", markA_ = NewItem<Mark>());
    auto* t = table_ = NewItem<Table>();
    main_.AddItem("", t);
    main_.AddRawText("z", 0, 0);
    c0_ = t->AddCell(&main_);
    c1_ = t->AddCell(&main_);
    c0_->AddItem("", markB_ = NewItem<Mark>());
    c0_->AddRawText("b", 0, 0);
    c1_->AddRawText("c", 0, 0);
    auto* u = NewItem<Table>();
    c1_->AddItem("", u);
    u0_ = u->AddCell(c1_);
    u0_->AddRawText("d", 0, 0);
    names_ = {{&main_, "main"}, {c0_, "c0"}, {c1_, "c1"}, {u0_, "u0"}};
  }
  template <class T>
  static T* NewItem() {
    auto* item = new T();
    item->StyleNo = -160;
    item->ParaNo = 0;
    return item;
  }
  // The items the walk visits, until the callback clears its flag at stopAt.
  std::vector<std::string> Walk(const std::string& stopAt, bool& finished) {
    std::vector<std::string> seen;
    finished = main_.EnumItems([&](TCustomRFData* doc, int index, bool& cont) {
      seen.push_back(names_[doc] + "." + std::to_string(index));
      cont = seen.back() != stopAt;
    });
    return seen;
  }

  TRFStyle style_;
  Editing main_;
  Table* table_ = nullptr;
  Mark *markA_ = nullptr, *markB_ = nullptr;
  Cell *c0_ = nullptr, *c1_ = nullptr, *u0_ = nullptr;
  std::map<TCustomRFData*, std::string> names_;
};

TEST_F(RFNestedData, EnumItemsWalksDepthFirstAndStops) {
  bool finished = false;
  EXPECT_EQ(Walk("", finished), (std::vector<std::string>{"main.0", "main.1", "main.2", "c0.0", "c0.1", "c1.0",
                                                          "c1.1", "u0.0", "main.3"}));
  EXPECT_TRUE(finished);
  // Stopping at the table does not enter its cells; stopping inside a cell ends the outer walk too.
  EXPECT_EQ(Walk("main.2", finished), (std::vector<std::string>{"main.0", "main.1", "main.2"}));
  EXPECT_FALSE(finished);
  EXPECT_EQ(Walk("u0.0", finished).back(), "u0.0");
  EXPECT_FALSE(finished);
}

TEST_F(RFNestedData, FindItemContaining) {
  EXPECT_EQ(main_.FindItemContaining(0, u0_->GetItem(0)), 2);
  EXPECT_EQ(main_.FindItemContaining(0, markA_), 1);
  EXPECT_EQ(main_.FindItemContaining(3, u0_->GetItem(0)), -1);
  EXPECT_EQ(c0_->FindItemContaining(0, markA_), -1);
}

TEST_F(RFNestedData, FindPrevItemOfClassGoesBackInDocumentOrder) {
  const TClass mark = Mark::StaticClass();
  EXPECT_EQ(main_.FindPrevItemOfClass(4, mark), markB_);  // the table's last cells are searched first
  EXPECT_EQ(main_.FindPrevItemOfClass(2, mark), markA_);
  EXPECT_EQ(main_.FindPrevItemOfClass(1, mark), nullptr);  // the item at the index itself is not counted
  EXPECT_EQ(c0_->FindPrevItemOfClass(0, mark), markA_);    // climbs out of the cell
  // From a table in the second cell: the first cell comes before it, not only what precedes the table.
  EXPECT_EQ(u0_->FindPrevItemOfClass(1, mark), markB_);
  EXPECT_EQ(main_.FindPrevItemOfClass(4, TRFTabItemInfo::StaticClass()), nullptr);
}

TEST_F(RFNestedData, CompareDocPositions) {
  struct Case {
    TCustomRFData* doc1;
    int index1;
    TCustomRFData* doc2;
    int index2;
    int sign;
  };
  const Case cases[] = {
      {&main_, 1, &main_, 3, -1},
      {c0_, 0, c0_, 0, 0},
      {c0_, 1, c1_, 0, -1},  // two cells of one table: by their locations
      {c1_, 0, c0_, 1, 1},
      {&main_, 2, c0_, 0, -1},  // the table comes before its cells
      {c0_, 0, &main_, 2, 1},
      {u0_, 0, c1_, 0, 1},  // the nested table's cell lies after the text before it in the outer cell
      {c1_, 0, u0_, 0, -1},
      {u0_, 0, &main_, 3, -1},
  };
  for (const Case& c : cases) {
    const int r = TCustomRFData::CompareDocPositions(c.doc1, c.index1, c.doc2, c.index2);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << names_[c.doc1] << c.index1 << " " << names_[c.doc2] << c.index2;
  }
  TRFDocument other(&style_);
  EXPECT_THROW(TCustomRFData::CompareDocPositions(u0_, 0, &other, 0), ERichFlowError);
}

// Saving the selection: a cell edited in place saves its own selection as RFF and RTF; a table with selected
// cells saves the part it holds as RFF and plain text; the whole document saves neither.
TEST_F(RFNestedData, SelectionHeldInsideAnItem) {
  auto save = [](TCustomRFData& doc, bool selection) {
    TStringStream rff, text, rtf;
    EXPECT_TRUE(doc.SaveRFFToStream(&rff, selection, nullptr, nullptr, clNone));
    EXPECT_TRUE(doc.SaveTextToStream("", &text, false, false, false, selection, 80));
    EXPECT_TRUE(doc.SaveRTFToStream(&rtf, selection, clNone));
    return std::vector<AnsiString>{rff.DataString(), text.DataString(), rtf.DataString()};
  };
  const std::vector<AnsiString> whole = save(main_, false);
  main_.Edited = c0_;
  const std::vector<AnsiString> cell = save(*c0_, true), edited = save(main_, true);
  EXPECT_EQ(edited[0], cell[0]);  // RFF and RTF; the plain text is the table's to give (below)
  EXPECT_EQ(edited[2], cell[2]);
  EXPECT_NE(cell[2].find("b\\par}"), AnsiString::npos) << cell[2];
  EXPECT_EQ(save(main_, false), whole);

  main_.Edited = nullptr;
  main_.Holder = table_;
  const std::vector<AnsiString> held = save(main_, true);
  EXPECT_EQ(held[0].substr(0, 8), "-8 1 3\r\n");
  EXPECT_EQ(held[0].substr(held[0].size() - 7), "cells\r\n");
  EXPECT_EQ(held[1], "cells");
  EXPECT_EQ(save(main_, false), whole);
}

}  // namespace
}  // namespace qz
