// List markers (kind -11): the bullet or number in front of a paragraph of a list; the document's list of
// markers in document order, their numbering and its binary form.
#pragma once

#include "richtext/model/RFItems.h"
#include "richtext/model/RFListStyles.h"

namespace qz {

class TRFMarkerList;

class TRFMarkerItemInfo : public TRFRectItemInfo {
  QZ_CLASS(TRFMarkerItemInfo, TRFRectItemInfo)

 public:
  TRFMarkerItemInfo();
  static TRFMarkerItemInfo* CreateMarker(TCustomRFData* document, Integer listNo, Integer level, Integer startFrom,
                                         bool reset);

  Integer Width = 0, Height = 0, Descent = 0, HorzOffset = 0;
  Integer ListIndex = -1;
  Integer ListNo = -1;
  Integer Level = -1;
  Integer Counter = 1;
  bool Reset = false;
  Integer StartFrom = 0;
  AnsiString DisplayText;
  bool NoHTMLImageSize = false;

  // The level (the list's last one for a deeper Level); none without a list or levels.
  TRFListLevel* GetListLevel(TRFStyle* style) const;
  TRFListLevel* GetLevelAt(TRFStyle* style, int levelIndex) const;

  bool QueryBool(int n) const override { return n == 3 || n == 4 || TRFRectItemInfo::QueryBool(n); }
  bool QueryBoolInContext(int n, TRFStyle* style) const override;
  // The width its last measuring left.
  Integer GetMinWidth(const TRFScreenDeviceRes* res, TCanvas* canvas, TCustomRFData* document) const override;
  void Paint(Integer x, Integer y, const TRFDrawLineInfo* drawItem, TRFStyle* style, TRFItemDrawStates state,
             TCanvas* canvas) const override;
  void Print(TCanvas* canvas, Integer x, Integer y, Integer rightX, bool preview, bool previewCorrection,
             const TRFScreenDeviceRes& res, TControl* control, TRFDrawLineInfo* drawItem, int part,
             TRFColorMode colorMode, TCustomRFData* document) override;
  // The level's picture, image or text (in the level's font) at (x, y); nothing without a level.
  void DrawMarker(Integer x, Integer y, TRFColorMode colorMode, TRFStyle* style, TCanvas* canvas) const;
  // The level's font on the canvas as text markers are measured and drawn: its height from the text styles'
  // CustomPPI when they have one; no character extra, aligned left and top.
  static void ApplyLevelFont(TRFListLevel* level, TRFStyle* style, TCanvas* canvas);
  // The size of the level's picture or image-list image; 0 for the other levels.
  int GetImageWidth(TRFStyle* style) const override;
  int GetImageHeight(TRFStyle* style) const override;
  // The marker at (0, 0) in the printed document's style.
  bool CreatePrintImage(TBitmap* bitmap, bool preview, TControl* control, const TRFDrawLineInfo* drawItem, int part,
                        TRFColorMode colorMode, TCustomRFData* document) const override;
  void AssignItem(const TCustomRFItemInfo& source) override;
  // The marker's text and a blank ("* " for pictures).
  AnsiString AsText(int lineWidth, TCustomRFData* document, bool unicode) const override;
  void DetachFromDocument(TCustomRFData* document) override;
  void ReattachToDocument(int index, TCustomRFData* document) override;
  void FlagUsedStyles(TRFStyleUsage& usage) const override;
  void RemapStyleNumbers(const TRFStyleRenumbering& map) override;

  // "list level start reset": the list by number, or by quoted name with rffoUseStyleNames.
  void GetRFFHeaderParams(TCustomRFData* document, AnsiString& text) const override;
  bool ReadRFFHeaderParams(const char* rest, TCustomRFData* document, bool utf8) override;
  int GetRFFExtraPropertyCount() const override;
  void SaveRFFExtraProperties(TStream* stream) const override;
  void SaveRFF(TStream* stream, TCustomRFData* document, int itemNo, int paraNo, bool forceSameAsPrev) const override;
  bool SetExtraIntProperty(TRFExtraItemProperty key, Integer value) override;
  bool GetExtraIntProperty(TRFExtraItemProperty key, Integer& value) const override;

  // With rfsoMarkersAsText the marker's text or picture (an img element) in front of the paragraph's text,
  // in a span of the level's font with css, else in font tags; nothing else.
  void SaveToHTML(TStream* stream, TCustomRFData* document, bool css, TRFHTMLSaveOptions options,
                  const TRFHTMLSaveContext& context) const override;
  // The declarations of its list element's style: the picture as list-style-image, the margin and the
  // indent where the paragraph's differ; empty without a level.
  AnsiString GetParaCSS(TCustomRFData* document, const TRFHTMLSaveContext& context) const;
  // The list text group ("\listtext"), then the list override and level of the paragraph.
  void SaveRTF(TStream* stream, TCustomRFData* document, TRFColorList* colors, int level,
               double twipsPerPixel) const override;
  void FillRTFTables(TRFColorList* colors) const override;
  // Closes the HTML lists of the levels from fromLevel down to toLevel + 1, then opens those up to toLevel.
  void WriteHTMLListTags(TStream* stream, int fromLevel, bool css, TRFStyle* style, int toLevel) const;
  // From the lists open for the previous marker (none: no list open) to this marker's.
  void SwitchHTMLList(TStream* stream, const TRFMarkerItemInfo* previous, bool css, TRFStyle* style) const;

  // DisplayText from Counter and the numbers of the markers above it.
  void UpdateDisplayText(TRFStyle* style, TRFMarkerList* list, int index);
  int GetIndexInList(TList* list);

 private:
  SIZE ImageSize(TRFStyle* style) const;
  // The image of an image-list level: ImageIndex, counted on for the counter kind.
  Integer ImageIndexOf(const TRFListLevel& level) const;
  bool HasImageOf(const TRFListLevel& level) const;
  // Where the picture of a picture or image-list level was saved for HTML (the application may answer
  // first); empty without a picture.
  AnsiString HTMLImageLocation(TCustomRFData* document, TRFListLevel& level,
                               const TRFHTMLSaveContext& context) const;
  // The marker's text as HTML: Unicode bullets and symbol fonts as character references.
  AnsiString TextHTML(TRFListLevel& level, TRFHTMLSaveOptions options, TRFStyle* style) const;
};

// The markers of a document in document order (not owned); numbering continues PrecedingList.
class TRFMarkerList : public TList {
  QZ_CLASS(TRFMarkerList, TList)

 public:
  TRFMarkerList* PrecedingList = nullptr;

  TRFMarkerItemInfo* GetItem(int index) const { return static_cast<TRFMarkerItemInfo*>(Get(index)); }
  int InsertAfter(TRFMarkerItemInfo* marker, TRFMarkerItemInfo* previous);
  // The nearest marker before index of the same list and a smaller level, searching on in the preceding
  // lists; -1 and none when there is none.
  void FindParent(int index, const TRFMarkerItemInfo* marker, int& foundIndex, TRFMarkerList*& foundList) const;
  void Renumber(int from, TRFStyle* style);
  // 17 bytes per marker (list, level, reset, start, counter) after 0 and the count; the size first when asked.
  void SaveToStream(TStream* stream, int count, bool withSize) const;
  void LoadFromStream(TStream* stream, TCustomRFData* document, bool withSize);
  void LoadFromBinary(std::string_view bytes, TCustomRFData* document);
  bool LoadFromHex(std::string_view hex, TCustomRFData* document);
  void SaveAsHexLine(TStream* stream, int count) const;
  // The owned markers that LoadFromStream made.
  ~TRFMarkerList() override;

 private:
  std::vector<TRFMarkerItemInfo*> loaded_;
};

// The level of a list (the list's last one for a deeper level); none without levels.
TRFListLevel* RFGetListLevelOf(TRFStyle* style, Integer listNo, Integer level);

}  // namespace qz
