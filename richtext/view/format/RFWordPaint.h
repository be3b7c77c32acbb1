// Decorations of character ranges of text items, drawn after the text (the live-spelling underline).
#pragma once

#include "richtext/model/RFCommon.h"

namespace qz {

class TCanvas;
class TRFDrawLineInfo;
class TCustomRFData;
class TCustomRFItemInfo;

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

// The misspelling painters of an item. Bit 0 of the item's state says that live spelling checked all its words.
constexpr Byte RFSpellCheckedBit = 1;
void RFAddMisspelling(TCustomRFItemInfo* item, int start, int length);
// Drops every misspelling painter and the checked bit.
void RFClearLiveSpelling(TCustomRFItemInfo* item);
// Whether the character at offset lies in a word flagged misspelt; its start and length.
bool RFIsMisspelledAt(const TCustomRFItemInfo* item, int offset);
bool RFGetMisspellingAt(const TCustomRFItemInfo* item, int offset, int& start, int& length);
// After ch was typed at pos of text (the item's text after typing): the painter the position touches goes,
// later ones move right. True when ch is a delimiter or a painter went.
bool RFAdjustWordPaintersOnInsert(TCustomRFItemInfo* item, int pos, const AnsiString& text, char ch,
                                  const AnsiString& delimiters);
// After count characters were deleted at pos: the painters the deletion touches go, later ones move left.
// True when a painter went.
bool RFAdjustWordPaintersOnDelete(TCustomRFItemInfo* item, int pos, int count);
// Clears the checked bit and drops the painters that end after character offs (all for 0).
void RFClearWordPaintersAfter(TCustomRFItemInfo* item, int offs);

}  // namespace qz
