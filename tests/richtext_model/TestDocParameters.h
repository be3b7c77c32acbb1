// Page parameters of a test: Name=Value lines kept as they are; a line "bad" raises.
#pragma once

#include "richtext/model/RFData.h"
#include "richtext/model/RFFHelpers.h"

#include <vector>

namespace qz {

// Keeps page parameters in memory: ReadRFFLine appends to Lines, and SaveToRFF writes them back in
// the same order. Page is held apart from them, so setting it changes no line.
class TTestDocParameters : public TCustomRFDocParameters {
 public:
  std::vector<AnsiString> Lines;
  void Reset() override { Lines.clear(); }
  Integer GetRFFLineCount() const override { return static_cast<Integer>(Lines.size()); }
  void SaveToRFF(TStream* stream) const override {
    for (const AnsiString& line : Lines) RFWriteLine(stream, line);
  }
  void ReadRFFLine(std::string_view line) override {
    // Thrown before the append, so Lines keeps just what was read earlier.
    if (line == "bad") throw ERichFlowError("bad line");
    Lines.emplace_back(line);
  }
  // Fixed output, whatever Lines and Page hold.
  void SaveToRTF(TStream* stream) const override { RFWriteString(stream, "\\paperw100"); }
  TRFPageTwips Page;
  TRFPageTwips GetPageTwips() const override { return Page; }
  void SetPageTwips(const TRFPageTwips& page) override { Page = page; }
};

}  // namespace qz
