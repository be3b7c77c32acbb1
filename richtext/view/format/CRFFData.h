// The formatted document's companions: hyperlink rectangles, soft page breaks, the word and paragraph
// selection state of the mouse, and the line-building steps that formatting applies to draw items.
#pragma once

#include "platform/controls/Controls.h"
#include "richtext/model/RFCommon.h"
#include "richtext/model/RFParaProps.h"
#include "richtext/view/format/DLines.h"

#include <functional>
#include <vector>

namespace qz {

class TCustomRFData;
class TRFItemList;

// One hyperlink rectangle; ID is the number in its document (without FirstJumpNo).
class TRFJumpInfo : public TObject {
  QZ_CLASS(TRFJumpInfo, TObject)

 public:
  TCustomRFData* RFData = nullptr;
  Integer Left = 0, Top = 0, Width = 0, Height = 0;
  Integer ID = 0;
  Integer DrawIndex = 0;
  TCursor Cursor = 0;
};

// Where a printed page begins; ExtraData belongs to an item printed in parts.
class TRFSoftPageBreakInfo : public TObject {
  QZ_CLASS(TRFSoftPageBreakInfo, TObject)

 public:
  Integer ItemNo = 0, Offset = 0, ExtraData = 0;
};

class TRFSoftPageBreakList : public TRFList {
  QZ_CLASS(TRFSoftPageBreakList, TRFList)
};

// Selection by words or paragraphs while the mouse moves. SWordState: 0 the moving end is inside the
// press word, 1 it left it, 2 it came back, 3 paragraph mode; EWordState: 0 the end word is selected
// whole, 2 characters follow it.
class TRFSelectingInfo : public TObject {
  QZ_CLASS(TRFSelectingInfo, TObject)

 public:
  Integer DrawItemSOffs = 0, DrawItemEOffs = 0;
  Integer DrawItemSWordOffs1 = 0, DrawItemSWordOffs2 = 0;
  Integer DrawItemEWordOffs1 = 0, DrawItemEWordOffs2 = 0;
  Integer DrawItemSNo = 0, DrawItemENo = 0;
  Byte SWordState = 0, EWordState = 0;

  void InitE(Byte state);
  bool IsInSWord(Integer drawIndex, Integer offs) const;
  bool AfterSWord(Integer drawIndex, Integer offs) const;
  bool BeforeSWord(Integer drawIndex, Integer offs) const;
  bool IsEWord(Integer w1, Integer w2) const { return w1 == DrawItemEWordOffs1 && w2 == DrawItemEWordOffs2; }
  bool AreWordsChanged(Integer drawIndex, Integer offs) const;
};

// Characters of n that fit into room, found by interpolation over whole-text extents; measure(c) answers
// the width of the first c characters.
int RFFitByInterpolation(int n, Integer room, const std::function<Integer(int)>& measure);

// Exact and at-least line spacing: the line height h (at least 4) split 0.8 above, 0.2 below the
// baseline, the ascent rounded halves to even.
void RFExactLineSplit(Integer h, Integer& ascent, Integer& descent);

// A right or centre tab whose width waits for the text after it. Widens the tab's draw item so that the
// text ends at (right) or centres on (centre) the tab position, at most rightEdge; the draw items after
// it move along. Answers the x where the line's last draw item ends.
Integer RFSettlePendingTab(TRFDrawLines* drawItems, int tabDrawItemNo, TRFTabAlign align, Integer tabPos,
                           Integer rightEdge);

// Spreads free pixels over the line's pieces that begin with a space, after the line's last tab only;
// the first piece of the line never takes any. The pieces after the start are laid end to end.
void RFJustifyLine(TRFDrawLines* drawItems, const TRFItemList* items, int first, int last, Integer free);

// Visual order of a line of mixed directions: each piece with the direction of its first and last
// character (true: right to left). Pieces keep their gaps; the line starts where its first piece did.
struct TRFPieceDirections {
  bool StartRTL, EndRTL;
};
void RFReorderLine(TRFDrawLines* drawItems, int first, int last, const std::vector<TRFPieceDirections>& dirs,
                   bool paraRTL);

}  // namespace qz
