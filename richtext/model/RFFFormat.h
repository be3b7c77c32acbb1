// RFF, the document format of the engine: the layout block and the writer and reader of whole documents
// (text and binary form).
#pragma once

#include "richtext/model/RFData.h"

namespace qz {

// The layout block of RFF: margins, text widths, reading order and the cut paragraphs of a saved part.
class TRFLayoutInfo : public TObject {
  QZ_CLASS(TRFLayoutInfo, TObject)

 public:
  Integer LeftMargin = 0, RightMargin = 0, TopMargin = 0, BottomMargin = 0;
  Integer MinTextWidth = 0, MaxTextWidth = 0;
  TRFBiDiMode BiDiMode = rfbdUnspecified;
  Integer FirstParaCut = 0, LastParaCut = 0;
  Integer CutParaListNo = -1, CutParaLevel = 0;
  bool WasRead = false;

  void SaveToStream(TStream* stream, bool withSize, bool withoutMargins) const;
  void SaveTextToStream(TStream* stream, bool withoutMargins) const;
  // ERichFlowError "Invalid RFF format" for a full block shorter than 25 bytes; EReadError past the end.
  void LoadFromStream(TStream* stream, bool withSize);
  bool LoadFromHex(std::string_view text);
  void LoadFromBinary(std::string_view bytes);
};

}  // namespace qz
