// A document whose selection the test sets.
#pragma once

#include "richtext/model/RFData.h"

namespace qz {

// A selection from item StartNo, offset StartOffs to item EndNo, offset EndOffs, and the output expected of it.
struct TSelection {
  int StartNo = 0, StartOffs = 0, EndNo = 0, EndOffs = 0;
  AnsiString Expected;
};

// A document whose selection the test sets.
class TSelectedDocument : public TRFDocument {
 public:
  using TRFDocument::TRFDocument;
  TSelection Bounds;
  void GetSelectionBounds(int& startNo, int& startOffs, int& endNo, int& endOffs) override {
    startNo = Bounds.StartNo;
    startOffs = Bounds.StartOffs;
    endNo = Bounds.EndNo;
    endOffs = Bounds.EndOffs;
  }
};

}  // namespace qz
