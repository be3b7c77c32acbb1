// Draw items: the formatted pieces of a document's lines, and their list with the hole that partial
// reformatting fills.
#pragma once

#include "platform/classes/Lists.h"
#include "richtext/model/RFCommon.h"
#include "richtext/model/RFItemBase.h"
#include "richtext/model/RFTextRoutines.h"

#include <memory>
#include <vector>

namespace qz {

class TRFItemList;
class TRFFootnotePtblRFData;
class TRFRectItemInfo;

// The footnote documents of one printed page; not owned.
using TRFFootnoteRefList = std::vector<TRFFootnotePtblRFData*>;

// One formatted piece: characters of one text item on one line, or one whole non-text item. Geometry is
// in pixels of the canvas formatted for; Offs is 1-based in the item text (0 for non-text pieces).
class TRFDrawLineInfo : public TObject {
  QZ_CLASS(TRFDrawLineInfo, TObject)

 public:
  Integer SpaceBefore = 0;  // justification's share, included in Width
  Integer Left = 0, Top = 0, Width = 0, Height = 0;
  Integer ItemNo = 0;
  Integer Offs = 0, Length = 0;
  Integer ExtraSpaceBelow = 0, ExtraSpaceAbove = 0;
  bool FromNewLine = false;

  TRFDrawLineInfo() = default;
  TRFDrawLineInfo(Integer left, Integer top, Integer itemNo, bool fromNewLine, Integer width, Integer height);

  virtual void SetData(Integer left, Integer top, Integer itemNo, bool fromNewLine);
  virtual void SetSize(Integer width, Integer height);
  // Pieces that printing splits over pages override these: whether the piece will be split, whether it
  // may begin in height, and the next part for a page (true while more parts follow).
  virtual bool InitSplit(const TRFScreenDeviceRes& /*res*/) { return false; }
  virtual bool CanStartOnPage(Integer /*height*/, const TRFScreenDeviceRes& /*res*/, bool /*atPageTop*/,
                              bool /*hasFootnotes*/, bool /*countFootnotes*/) {
    return false;
  }
  virtual bool SplitOnPage(Integer /*height*/, const TRFScreenDeviceRes& /*res*/, bool /*atPageTop*/,
                           std::unique_ptr<TRFFootnoteRefList>& /*footnotes*/, Integer& /*pageHeight*/,
                           bool /*countFootnotes*/) {
    return false;
  }

  // The line box: from Top - ExtraSpaceAbove to Top + Height + ExtraSpaceBelow.
  Integer LineBoxTop() const { return Top - ExtraSpaceAbove; }
  Integer LineBoxBottom() const { return Top + Height + ExtraSpaceBelow; }
};

// A list marker's piece: a marker in a right-to-left paragraph is drawn ExtraShift pixels into it;
// HorzOffset is the shift its measuring for this document answered.
class TRFMarkerDrawLineInfo : public TRFDrawLineInfo {
  QZ_CLASS(TRFMarkerDrawLineInfo, TRFDrawLineInfo)

 public:
  using TRFDrawLineInfo::TRFDrawLineInfo;
  Integer ExtraShift = 0, HorzOffset = 0;
};

// A footnote's piece on a printed page that numbers its footnotes itself: pagination gives it the page's
// document of the footnote, which holds the footnote's number there.
class TRFFootnoteDrawItem : public TRFDrawLineInfo {
  QZ_CLASS(TRFFootnoteDrawItem, TRFDrawLineInfo)

 public:
  using TRFDrawLineInfo::TRFDrawLineInfo;
  TRFFootnotePtblRFData* FootnoteData = nullptr;
};

// The parts of a piece printed over pages, in page order; owned.
class TRFMultiDrawItemPartsList : public TRFList {
  QZ_CLASS(TRFMultiDrawItemPartsList, TRFList)

 public:
  TRFMultiDrawItemPart* GetPart(int index) const { return static_cast<TRFMultiDrawItemPart*>(Get(index)); }
  // Replaces the entry without freeing the old one.
  void SetPart(int index, TRFMultiDrawItemPart* part) { Put(index, part); }
};

// The draw item of an item printed in parts over several pages. The footnote operations keep the page's
// footnote list and height in step with the footnotes referenced inside the item.
class TRFMultiDrawItemInfo : public TRFDrawLineInfo {
  QZ_CLASS(TRFMultiDrawItemInfo, TRFDrawLineInfo)

 public:
  using TRFDrawLineInfo::TRFDrawLineInfo;
  TRFMultiDrawItemPartsList Parts;

  virtual void ResetParts(std::unique_ptr<TRFFootnoteRefList>& /*footnotes*/, Integer& /*pageHeight*/,
                          bool /*countFootnotes*/) {
    Parts.Clear();
  }
  virtual void RemoveLastPart(std::unique_ptr<TRFFootnoteRefList>& /*footnotes*/, Integer& /*pageHeight*/,
                              bool /*countFootnotes*/) {}
  virtual void CollectFootnotes(std::unique_ptr<TRFFootnoteRefList>& /*footnotes*/, Integer& /*pageHeight*/,
                                bool /*countFootnotes*/) {}
  virtual void ReserveFootnoteSpace(Integer& /*pageHeight*/, bool& /*separatorCounted*/) {}
  virtual void ReleaseFootnotes(std::unique_ptr<TRFFootnoteRefList>& /*footnotes*/, Integer /*pageHeight*/,
                                bool /*countFootnotes*/) {}
};

// One printed slice of a picture or control: rows SliceTop to SliceTop + SliceHeight of its image (screen
// pixels); PartHeight is the slice with the item's spacing above and below, in device pixels.
class TRFImagePrintPart : public TRFMultiDrawItemPart {
  QZ_CLASS(TRFImagePrintPart, TRFMultiDrawItemPart)

 public:
  Integer SliceTop = 0, SliceHeight = 0;
  Integer GetImageHeight() const override { return SliceHeight; }
};

// The printed form of a picture or control printed through an image that may be cut into slices over
// pages: each slice keeps at least the item's MinHeightOnPage.
class TRFMultiImagePrintInfo : public TRFMultiDrawItemInfo {
  QZ_CLASS(TRFMultiImagePrintInfo, TRFMultiDrawItemInfo)

 public:
  TRFMultiImagePrintInfo(TRFRectItemInfo* item, Integer width, Integer height);
  TRFRectItemInfo* const Item;

  TRFImagePrintPart* GetSlice(int index) const { return static_cast<TRFImagePrintPart*>(Parts.GetPart(index)); }
  // Starts again with one slice: the whole image.
  bool InitSplit(const TRFScreenDeviceRes& res) override;
  bool CanStartOnPage(Integer height, const TRFScreenDeviceRes& res, bool atPageTop, bool hasFootnotes,
                      bool countFootnotes) override;
  // Cuts the last slice at the room left on the page; the rest becomes the next slice.
  bool SplitOnPage(Integer height, const TRFScreenDeviceRes& res, bool atPageTop,
                   std::unique_ptr<TRFFootnoteRefList>& footnotes, Integer& pageHeight, bool countFootnotes) override;

 private:
  void AddSlice(Integer sliceTop, Integer sliceHeight, const TRFScreenDeviceRes& res);
};

// The draw item of a printed document for a picture or control with a MinHeightOnPage that prints through
// an image (a picture at its graphic's own height); nil for other items.
TRFMultiImagePrintInfo* RFCreateMultiImagePrintInfo(TCustomRFItemInfo* item, const TRFScreenDeviceRes& res);
// The printed piece of a footnote whose numbers restart on every page (the style's FootnotePageReset);
// none for other items.
TRFFootnoteDrawItem* RFCreateFootnoteDrawItem(TCustomRFItemInfo* item, TRFStyle* style);

// The draw items in document order; owns them. MarkDeleted frees a range but keeps its slots as a hole
// that later insertions at the hole's start overwrite in increasing order; RemoveHole closes the rest.
class TRFDrawLines : public TList {
  QZ_CLASS(TRFDrawLines, TList)

 public:
  ~TRFDrawLines() override;

  TRFDrawLineInfo* GetItems(int index) const { return static_cast<TRFDrawLineInfo*>(Get(index)); }
  void MarkDeleted(int first, int last);
  void Insert(int index, TRFDrawLineInfo* drawItem);
  void Delete(int index);
  void RemoveHole();
  void Clear() override;
  int HoleStart() const { return holeStart_; }
  int HoleCount() const { return holeCount_; }

  // The characters of a text piece; from its start-th character (1-based) at most count of them.
  AnsiString GetString(int index, const TRFItemList* items) const;
  AnsiString GetSubString(int index, const TRFItemList* items, int count, int start) const;

 private:
  int holeStart_ = -1;
  int holeCount_ = 0;
};

}  // namespace qz
