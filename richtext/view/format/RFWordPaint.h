// Decorations of character ranges of text items, drawn after the text (the live-spelling underline).
#pragma once

#include "richtext/model/RFCommon.h"

namespace qz {

class TCanvas;
class TRFDrawLineInfo;
class TCustomRFData;

class TRFWordPainter : public TObject {
  QZ_CLASS(TRFWordPainter, TObject)

 public:
  Integer StartOffset = 0;  // 1-based in the item text
  Integer Length = 0;
  virtual void Draw(TCanvas* canvas, TRFDrawLineInfo* drawItem, int index, const TRect& rect,
                    TCustomRFData* rfData) = 0;
};

// A misspelled word: a zigzag along the bottom of its rectangle in the style sheet's live-spelling colour.
class TRFWordMisspellPainter : public TRFWordPainter {
  QZ_CLASS(TRFWordMisspellPainter, TRFWordPainter)

 public:
  TRFWordMisspellPainter(Integer startOffset, Integer length);
  void Draw(TCanvas* canvas, TRFDrawLineInfo* drawItem, int index, const TRect& rect, TCustomRFData* rfData) override;
};

class TRFWordPainterList : public TRFList {
  QZ_CLASS(TRFWordPainterList, TRFList)

 public:
  TRFWordPainter* GetItems(int index) const { return static_cast<TRFWordPainter*>(Get(index)); }
};

}  // namespace qz
