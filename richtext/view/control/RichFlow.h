// The rich text viewer: a scroller that owns a document and its background, formats and paints it, scrolls
// it while the mouse selects beyond the window, runs the animation timer and raises the document's events.
#pragma once

#include "platform/classes/Threads.h"
#include "platform/controls/ImgList.h"
#include "platform/controls/StdCtrls.h"
#include "richtext/model/RFFFormat.h"
#include "richtext/model/RFItemBase.h"
#include "richtext/model/RFRTFExport.h"
#include "richtext/view/control/RFBackground.h"
#include "richtext/view/control/RFCtrlData.h"
#include "richtext/view/control/RFPopup.h"
#include "richtext/view/control/RFScroll.h"
#include "richtext/tables/rtf/RFRTFProps.h"
#include "richtext/view/format/RFDocParameters.h"

#include <atomic>
#include <functional>

namespace qz {

class TRichFlowRFData;
class TRFStyle;
class TCustomRFItemInfo;
class TRFCPInfo;

constexpr TRFOptions RFDefaultOptions = 326949;
constexpr TRFFOptions RFDefaultRFFOptions = 49219;
constexpr TRFRTFOptions RFDefaultRTFOptions = 14;

enum TRFAnimationMode { rfaniDisabled, rfaniManualStart, rfaniOnFormat };
QZ_ENUM_INFO(TRFAnimationMode, "rfaniDisabled", "rfaniManualStart", "rfaniOnFormat")
enum TRFLiveSpellingMode { rflspManualStart, rflspOnChange };
QZ_ENUM_INFO(TRFLiveSpellingMode, "rflspManualStart", "rflspOnChange")
QZ_ENUM_INFO(TRFFReaderStyleMode, "rff_sIgnore", "rff_sInsertMap", "rff_sInsertMerge")

// Element types of the option masks (bit n is the n-th name), for publishing them as sets.
enum TRFOption : int {};
QZ_ENUM_INFO(TRFOption, "rfoAllowSelection", "rfoSingleClick", "rfoScrollToEnd", "rfoClientTextWidth",
             "rfoShowCheckpoints", "rfoShowPageBreaks", "rfoShowSpecialCharacters", "rfoTagsArePChars",
             "rfoAutoCopyText", "rfoAutoCopyUnicodeText", "rfoAutoCopyRFF", "rfoAutoCopyImage", "rfoAutoCopyRTF",
             "rfoFormatInvalidate", "rfoDblClickSelectsWord", "rfoRClickDeselects", "rfoDisallowDrag",
             "rfoShowItemHints", "rfoFastFormatting")
enum TRFFOption : int {};
QZ_ENUM_INFO(TRFFOption, "rffoSavePicturesBody", "rffoSaveControlsBody", "rffoIgnoreUnknownPicFmt",
             "rffoIgnoreUnknownCtrls", "rffoConvUnknownStylesToZero", "rffoConvLargeImageIdxToZero",
             "rffoSaveBinary", "rffoUseStyleNames", "rffoSaveBack", "rffoLoadBack", "rffoSaveTextStyles",
             "rffoSaveParaStyles", "rffoSaveLayout", "rffoLoadLayout", "rffoSaveDocProperties",
             "rffoLoadDocProperties")
enum TRFRTFOption : int {};
QZ_ENUM_INFO(TRFRTFOption, "rfrtfSaveStyleSheet", "rfrtfDuplicateUnicode", "rfrtfSaveEMFAsWMF",
             "rfrtfSaveJpegAsJpeg", "rfrtfSaveBitmapDefault", "rfrtfSaveEMFDefault", "rfrtfSavePicturesBinary",
             "rfrtfPNGInsteadOfBitmap", "rfrtfSaveDocParameters", "rfrtfSaveHeaderFooter")

// Messages between the rich text controls.
constexpr UINT WM_RFEVENT = 0x040F, WM_RFSTARTDRAG = 0x0410;

// A deferred event posted with WM_RFEVENT; the handler frees it.
class TRFMessageData : public TObject {
  QZ_CLASS(TRFMessageData, TObject)

 public:
  Byte Event = 0;
};
class TRFClickMessageData : public TRFMessageData {
  QZ_CLASS(TRFClickMessageData, TRFMessageData)
};
class TRFDblClickMessageData : public TRFMessageData {
  QZ_CLASS(TRFDblClickMessageData, TRFMessageData)

 public:
  AnsiString ClickedWord;
  Integer StyleNo = 0;
};
class TRFJumpMessageData : public TRFMessageData {
  QZ_CLASS(TRFJumpMessageData, TRFMessageData)

 public:
  Integer id = 0;
};
class TRFMouseMoveMessageData : public TRFMessageData {
  QZ_CLASS(TRFMouseMoveMessageData, TRFMessageData)

 public:
  Integer X = 0, Y = 0, ItemNo = 0;
  Byte Shift = 0;
};
class TRFMouseUpDownMessageData : public TRFMouseMoveMessageData {
  QZ_CLASS(TRFMouseUpDownMessageData, TRFMouseMoveMessageData)

 public:
  Byte Button = 0;
};
class TRFDNDMessageData : public TRFMessageData {
  QZ_CLASS(TRFDNDMessageData, TRFMessageData)

 public:
  Integer X = 0, Y = 0;
  TObject* Obj = nullptr;
};

class TCustomRichFlow;
using TJumpEvent = TMethodEvent<void(TObject* Sender, Integer id)>;
using TRFSmartPopupClickEvent = TMethodEvent<void(TObject* Sender, TCustomControl* button)>;
using TRFMouseMoveEvent = TMethodEvent<void(TObject* Sender, Integer id)>;
using TRFDblClickEvent = TMethodEvent<void(TCustomRichFlow* Sender, const AnsiString& ClickedWord, Integer Style)>;
using TRFRightClickEvent =
    TMethodEvent<void(TCustomRichFlow* Sender, const AnsiString& ClickedWord, Integer Style, Integer X, Integer Y)>;
using TRFMouseEvent = TMethodEvent<void(TCustomRichFlow* Sender, TMouseButton Button, TShiftState Shift,
                                        Integer ItemNo, Integer X, Integer Y)>;
using TRFURLNeededEvent = TMethodEvent<void(TCustomRichFlow* Sender, Integer id, AnsiString& url)>;
using TRFPaintEvent = TMethodEvent<void(TCustomRichFlow* Sender, TCanvas* Canvas, bool Prepaint)>;
using TRFItemHintEvent =
    TMethodEvent<void(TCustomRichFlow* Sender, TCustomRFData* RFData, Integer ItemNo, AnsiString& HintText)>;
using TRFCheckpointVisibleEvent = TMethodEvent<void(TCustomRichFlow* Sender, TRFCPInfo* Checkpoint)>;
using TRFGetFormatCanvasEvent = TMethodEvent<void(TCustomRichFlow* Sender, TCanvas*& Canvas)>;
using TRFFPictureNeededEvent =
    TMethodEvent<void(TCustomRichFlow* Sender, const AnsiString& Name, Integer Tag, TGraphic*& gr)>;
using TRFFControlNeededEvent =
    TMethodEvent<void(TCustomRichFlow* Sender, const AnsiString& Name, Integer Tag, TControl*& ctrl)>;
using TRFWriteHyperlinkEvent = TMethodEvent<void(TCustomRichFlow* Sender, Integer id, TCustomRFData* RFData,
                                                 Integer ItemNo, Integer SaveFormat, AnsiString& Target,
                                                 AnsiString& Extras)>;
// A hyperlink read (DocFormat 2: RTF, 4: a dropped URL); may change the item's text style, tag and name.
using TRFReadHyperlinkEvent =
    TMethodEvent<void(TCustomRichFlow* Sender, const AnsiString& Target, const AnsiString& Extras, Integer DocFormat,
                      Integer& StyleNo, TRFTag& ItemTag, AnsiString& ItemName)>;
using TRFSaveHTMLExtraEvent = TMethodEvent<void(TCustomRichFlow* Sender, Integer Area, bool CSSVersion, AnsiString& HTMLCode)>;
using TRFSaveRTFExtraEvent = TMethodEvent<void(TCustomRichFlow* Sender, Integer Area, TObject* Obj, Integer Index1,
                                               Integer Index2, bool InStyleSheet, AnsiString& RTFCode)>;
using TRFHTMLParagraphCodeEvent = TMethodEvent<void(TCustomRichFlow* Sender, TCustomRFData* RFData, Integer ItemNo,
                                                    bool Opening, bool CSSVersion, AnsiString& HTMLCode)>;
using TRFSaveComponentToFileEvent = TMethodEvent<void(TCustomRichFlow* Sender, std::string_view Path, TPersistent* SaveMe,
                                                      Integer SaveFormat, AnsiString& OutStr)>;
using TRFHTMLSaveImageEvent = TMethodEvent<void(TCustomRichFlow* Sender, TCustomRFData* RFData, Integer ItemNo,
                                                AnsiString& Location, bool& DoDefault)>;
using TRFImportPictureEvent = TMethodEvent<void(TCustomRichFlow* Sender, const AnsiString& Location, Integer Width,
                                                Integer Height, TGraphic*& Graphic)>;
// A long operation of the document (reading RTF) and how far it got.
enum TRFLongOperation : Byte { rfloReading };
enum TRFProgressStage : Byte { rfprsStarting, rfprsRunning, rfprsEnding };
using TRFProgressEvent = TMethodEvent<void(TCustomRichFlow* Sender, TRFLongOperation Operation, TRFProgressStage Stage,
                                           Byte PercentDone)>;
// Save formats of the item and image events: 0 text, 1 HTML, 2 RTF.
using TRFSaveItemToFileEvent =
    TMethodEvent<void(TCustomRichFlow* Sender, std::string_view Path, TCustomRFData* RFData, Integer ItemNo,
                      Integer SaveFormat, bool Unicode, AnsiString& OutStr, bool& DoDefault)>;
using TRFSaveImage2Event =
    TMethodEvent<void(TCustomRichFlow* Sender, TGraphic* Graphic, Integer SaveFormat, std::string_view Path,
                      std::string_view ImagePrefix, Integer& ImageSaveNo, AnsiString& Location, bool& DoDefault)>;
using TRFControlActionEvent =
    TMethodEvent<void(TCustomRichFlow* Sender, Integer ControlAction, Integer ItemNo, TControl*& ctrl)>;
using TRFFImageListNeededEvent = TMethodEvent<void(TCustomRichFlow* Sender, Integer ImageListTag, TImageList*& il)>;
using TRFAddStyleEvent = TMethodEvent<void(TCustomRichFlow* Sender, TCustomRFInfo* StyleInfo)>;
using TRFItemActionEvent = TMethodEvent<void(TCustomRichFlow* Sender, TRFItemAction ItemAction,
                                             TCustomRFItemInfo* Item, AnsiString& Text, TCustomRFData* RFData)>;

// Asked on the live-spelling thread about each word of the document.
using TRFSpellingCheckEvent =
    TMethodEvent<void(TCustomRichFlow* Sender, const AnsiString& AWord, Integer StyleNo, bool& Misspelled)>;

// The live-spelling thread as the viewer drives it. The editor library's start-up sets the class that
// StartLiveSpelling makes (RFWordEnumThreadClass); without it the viewer has no live spelling.
class TRFCustomWordEnumThread : public TThread {
  QZ_CLASS(TRFCustomWordEnumThread, TThread)

 public:
  // The word at the caret was left unchecked while the user typed.
  std::atomic<bool> CaretWordPending = false;
  // The current item keeps its misspelling painters: it is scanned again, its flagged words skipped.
  std::atomic<bool> KeepPainters = false;
  virtual void Reset(TCustomRichFlow* control) = 0;
  virtual void Stop(bool forgetPosition) = 0;
  virtual void Continue() = 0;
  virtual void Finish() = 0;
  virtual void SetBackTo(TCustomRFData* data, int itemNo, int offset) = 0;
  virtual void CheckRestart(TCustomRFData* data, int itemNo) = 0;
  virtual bool IsPositionChecked(TCustomRFData* data, int itemNo) = 0;
  virtual void CellRemoved(TCustomRFData* cellData) = 0;
};
using TRFWordEnumThreadClass = TRFCustomWordEnumThread* (*)();
extern TRFWordEnumThreadClass RFWordEnumThreadClass;

class TCustomRichFlow : public TRFScroller {
  QZ_CLASS(TCustomRichFlow, TRFScroller)

 public:
  explicit TCustomRichFlow(TComponent* owner);
  ~TCustomRichFlow() override;

  // The document, made by CreateData on first use.
  TRichFlowRFData* RFData() const;
  TRFBackground* Background() const { return background_.get(); }
  TRFStyle* Style() const { return style_; }
  virtual void SetStyle(TRFStyle* value);
  // Color, or the style sheet's colour when it is clNone, or clWindow without a style sheet.
  TColor GetColor();

  AnsiString NoteText = "?";
  // The document's default mouse cursor (the platform's Cursor is the window's).
  TCursor DocumentCursor = crDefault;
  TRFOptions Options = RFDefaultOptions;
  TRFRTFOptions RTFOptions = RFDefaultRTFOptions;
  TRFFOptions RFFOptions = RFDefaultRFFOptions;
  TRFFWarnings RFFReadWarnings = 0;
  TRFFReaderStyleMode RFFTextStylesReadMode = rff_sInsertMerge, RFFParaStylesReadMode = rff_sInsertMerge;
  AnsiString Delimiters;
  Integer MaxLength = 0;
  Integer MinTextWidth = 0, MaxTextWidth = 0;
  Integer LeftMargin = 5, RightMargin = 5, TopMargin = 5, BottomMargin = 5;
  bool WordWrap = true;
  TTextLayout VAlign = tlTop;
  Byte CheckpointEventMode = 0;
  TRFLiveSpellingMode LiveSpellingMode = rflspManualStart;
  TStringList* DocProperties() const { return docProperties_.get(); }
  // The document flags its data answers.
  TRFDocumentFlags ControlFlags = dfUseJumps | dfTrimSpaces | dfMainData | dfUseStylePPI | dfTextMessages;

  TJumpEvent OnJump;
  TRFSmartPopupClickEvent OnSmartPopupClick;
  TRFMouseMoveEvent OnRFMouseMove;
  TRFDblClickEvent OnRFDblClick;
  TRFRightClickEvent OnRFRightClick;
  TRFMouseEvent OnRFMouseDown, OnRFMouseUp;
  TRFURLNeededEvent OnURLNeeded;
  TNotifyEvent OnCopy, OnSelect, OnBiDiModeChange;
  TRFPaintEvent OnPaint;
  TRFItemHintEvent OnItemHint;
  TRFCheckpointVisibleEvent OnCheckpointVisible;
  TRFGetFormatCanvasEvent OnGetFormatCanvas;
  TRFFPictureNeededEvent OnRFFPictureNeeded;
  TRFFControlNeededEvent OnRFFControlNeeded;
  TRFItemActionEvent OnItemAction;
  // A style was added to the style sheet (by the editor or an import).
  TRFAddStyleEvent OnAddStyle;
  TRFWriteHyperlinkEvent OnWriteHyperlink;
  TRFReadHyperlinkEvent OnReadHyperlink;
  TRFSaveHTMLExtraEvent OnSaveHTMLExtra;
  TRFSaveRTFExtraEvent OnSaveRTFExtra;
  TRFHTMLParagraphCodeEvent OnHTMLParagraphCode;
  TRFSaveComponentToFileEvent OnSaveComponentToFile;
  TRFHTMLSaveImageEvent OnHTMLSaveImage;
  // No writer of this system asks for it: it streams and is copied to cell editors.
  TRFSaveImage2Event OnSaveImage2;
  TRFSaveItemToFileEvent OnSaveItemToFile;
  TRFImportPictureEvent OnImportPicture;
  TRFProgressEvent OnProgress;
  TRFControlActionEvent OnControlAction;
  TRFFImageListNeededEvent OnRFFImageListNeeded;
  TRFSpellingCheckEvent OnSpellingCheck;

  TGraphic* BackgroundBitmap() const { return background_->GetImage(); }
  void SetBackgroundBitmap(TGraphic* value);
  TBackgroundStyle BackgroundStyle() const { return background_->Style; }
  void SetBackgroundStyle(TBackgroundStyle value);
  TRFTabNavigationType TabNavigation() const;
  void SetTabNavigation(TRFTabNavigationType value);
  Integer FirstJumpNo() const;
  void SetFirstJumpNo(Integer value);
  TRFAnimationMode AnimationMode() const { return animationMode_; }
  void SetAnimationMode(TRFAnimationMode value);

  void SetBiDiMode(TRFBiDiMode value) override;
  // The bidi mode changed without formatting the document for it.
  void SetBiDiModeUnformatted(TRFBiDiMode value);
  void SetVSmallStep(Integer value) override;
  // Invalidates the control and each nested in-place editor with a window.
  void InvalidateChain();
  // After scrolling: the control repainted (refreshSelf) and, with FullRedraw (a fixed background), the in-place
  // editor's chain; a cell editor passes it on only while it is transparent.
  virtual void RefreshInplaceChain(bool refreshSelf);
  // The Sender of the control's events: the control itself; the root editor for a cell editor.
  virtual TCustomRichFlow* EventSender() { return this; }
  virtual void ClearTemporal();
  virtual TCanvas* GetFormatCanvas(TCanvas* canvas);
  bool AutoScrollActive() const { return autoScroll_; }
  void StartAutoScrollTimer(bool slow);
  void StopAutoScrollTimer();
  // Vertical steps the auto-scroll timer scrolls at each tick.
  void SetAutoScrollDelta(Integer dy) { scrollDeltaY_ = dy; }

  // Document operations.
  void Format();
  void Reformat();
  void Clear();
  void AddTextNL(const AnsiString& text, Integer styleNo, Integer firstParaNo, Integer otherParaNo);
  int GetItemCount() const;
  TCustomRFItemInfo* GetItem(int itemNo) const;
  Integer GetItemStyle(int itemNo) const;
  bool IsFromNewLine(int itemNo) const;
  int GetOffsBeforeItem(int itemNo) const;
  int GetOffsAfterItem(int itemNo) const;
  Integer GetDocumentHeight() const;
  bool GetItemExtraIntProperty(int itemNo, TRFExtraItemProperty prop, Integer& value) const;
  bool GetItemExtraStrProperty(int itemNo, TRFExtraItemStrProperty prop, AnsiString& value) const;
  // Saves a picture for HTML (format 1: JPEG, otherwise bitmap) and answers its location.
  virtual AnsiString SavePictureForHTML(int imageFormat, std::string_view path, TGraphic* graphic);
  // Picture files for HTML: their name prefix, whether an existing writable file may be replaced, and the
  // colour under pictures saved as bitmaps.
  AnsiString ImagePrefix;
  bool OverwriteImages = false;
  TColor ImageBackColor = clWhite;
  // RFF with the layout, the background and Color (kept with rffoSaveBack); RTF as a complete document.
  bool SaveRFFToStream(TStream* stream, bool selectionOnly);
  bool SaveRTFToStream(TStream* stream, bool selectionOnly);
  // Plain text in the 8-bit code page or UTF-16 (W); a selection is that of the innermost document edited
  // in place.
  bool SaveTextToStream(std::string_view path, TStream* stream, int lineWidth, bool selectionOnly, bool textOnly);
  bool SaveTextToStreamW(std::string_view path, TStream* stream, int lineWidth, bool selectionOnly, bool textOnly);
  TRFLayoutInfo* CreateLayoutInfo();
  virtual void ApplyLayoutInfo(TRFLayoutInfo* layout);
  virtual TRFDocParameters* GetDocParameters();
  void SetDocParameters(TRFDocParameters* value);
  bool IsDocParametersStored() const { return docParameters_ && !docParameters_->AreAllDefault(); }
  bool IsDocParametersAssigned() const { return docParameters_ != nullptr; }
  // The options of reading RTF into the document, made on first read; nil frees them, other values are copied.
  virtual TRFRTFReaderProperties* GetRTFReadProperties();
  void SetRTFReadProperties(TRFRTFReaderProperties* value);
  bool IsRTFReadPropertiesAssigned() const { return rtfReadProperties_ != nullptr; }
  // The smart popup button's settings, made on first read; nil frees them, other values are copied.
  TRFSmartPopupProperties* GetSmartPopupProperties();
  void SetSmartPopupProperties(TRFSmartPopupProperties* value);
  bool IsSmartPopupPropertiesAssigned() const { return smartPopupProperties_ != nullptr; }
  // Frees the smart popup button the document shows.
  void HideSmartPopup();
  // The client point just below the misspelt word at the caret, where a popup of suggestions goes; a viewer
  // has no caret, the editor answers. False when no misspelt word lies there.
  virtual bool GetMisspellingPopupPoint(TPoint& point) { return (void)point, false; }
  // Shows the smart popup button at the caret's item; a viewer has no caret, the editor answers.
  virtual void ShowSmartPopup() {}
  // The selection.
  void SelectAll();
  void Deselect();
  void SetSelectionBounds(int fromItemNo, int fromOffs, int toItemNo, int toOffs);
  // A selection of the document, of an item inside it (selected cells) or of the cell edited in place.
  bool SelectionExists();
  AnsiString GetSelText();
  // The picture selected alone, in the innermost document edited in place first; none otherwise.
  TGraphic* GetSelectedImage();
  // The document's soft page breaks go (repainting when there were any).
  void ClearSoftPageBreaks();
  // Copies the selection in the formats of the auto-copy options; answers whether anything was copied.
  bool CopyDef();
  void StartAnimation();
  void StopAnimation();
  void ResetAnimation();
  // Live spelling: the thread checks the words of the document in the background and marks the misspelt
  // ones; the editor stops it around its changes and moves it back to where the document changed.
  void StartLiveSpelling();
  void StopLiveSpelling();
  void ClearLiveSpellingResults();
  void LiveSpellingContinue();
  void LiveSpellingRestartFrom(TCustomRFData* rfData, int itemNo, int offs);
  void LiveSpellingCellRemoved(TCustomRFData* cell);
  // A character typed at, or count characters deleted at, offs of the item's ANSI text (where the marks are).
  void LiveSpellingCharInserted(TCustomRFData* rfData, int itemNo, int offs);
  void LiveSpellingCharsDeleted(TCustomRFData* rfData, int itemNo, int offs, int count);
  void LiveSpellingRecheckPendingWord(TCustomRFData* rfData, int itemNo);
  // The caret leaves itemNo of rfData: a word held back while typing there is checked now.
  void LiveSpellingCheckCurrent(TCustomRFData* rfData, int itemNo);
  TRFCustomWordEnumThread* SpellingThread() const { return spellingThread_; }
  // Copies the other control's event handlers into this one.
  void AssignProperties(TCustomRichFlow* source);
  // The standard copy action copies the selection; while focused it is enabled exactly with a selection.
  bool ExecuteAction(TBasicAction* action) override;
  bool UpdateAction(TBasicAction* action) override;

  static void Publish(TPublisher<TCustomRichFlow>& p);

 protected:
  // The document's class (the editor's and the printable control's are others).
  virtual TRichFlowRFData* CreateData() const;
  void Loaded() override;
  void Notification(TComponent* component, TOperation operation) override;
  void Paint() override;
  void Dispatch(TMessage& m) override;
  void KeyDown(Word& key, TShiftState shift) override;
  // The smart popup button's shortcut clicks a shown button.
  void SmartPopupKeyDown(Word key, TShiftState shift);
  // With tab navigation the viewer comes again before each inserted control and after the last one.
  void GetTabOrderList(std::vector<TWinControl*>& list) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void DblClick() override;
  void VScrolled() override;
  void HScrolled() override;
  void ResetScrollPositions() override;
  void UpdateScrollBarsForClientArea() override;
  void UpdatePaletteInfo() override;
  void WMGetDlgCode(TMessage& m) override;
  // A mouse move where the mouse is, so that the cursor follows a changed document or state.
  void ResendMouseMove();

 private:
  void DoFormat(bool keepScrollPosition, bool force, int reformatFlag, int resizeFlag);
  // The item under a point of the client area, with the point in its coordinates; none: nil.
  TCustomRFItemInfo* MouseItemAt(int x, int y, int& itemNo, Integer& itemX, Integer& itemY);
  void PaintMessage(const AnsiString& text);
  void BackgroundChanged(TObject* sender);
  void WMTimer(TMessage& m);
  void WMSetText(TMessage& m);
  // WM_GETTEXT, WM_GETTEXTLENGTH, EM_GETSEL, EM_SETSEL and EM_GETTEXTRANGE over the linear text.
  void WMTextMessage(TMessage& m);
  void WMRFEvent(TMessage& m);
  void FreePendingEvents();
  void InvalidateForSelectionColours();
  bool IsDelimitersStored() const;

  mutable TOwned<TRichFlowRFData> rfData_;
  TOwned<TRFBackground> background_;
  TOwned<TStringList> docProperties_;
  TOwned<TRFDocParameters> docParameters_;
  TOwned<TRFRTFReaderProperties> rtfReadProperties_;
  TOwned<TRFSmartPopupProperties> smartPopupProperties_;
  TRFStyle* style_ = nullptr;
  TRFAnimationMode animationMode_ = rfaniManualStart;
  bool autoScroll_ = false;
  Integer scrollDeltaY_ = 0, scrollDeltaX_ = 0;
  int imageNumber_ = 0;
  TRFCustomWordEnumThread* spellingThread_ = nullptr;
  // The control that owns the root document of rfData, of its cell's for a cell editor's (this one when none
  // does).
  TCustomRichFlow* RootControlOf(TCustomRFData* rfData);
  // After typing or deleting inside item itemNo: adjustPainters moves its marks and answers whether one went,
  // which has the item checked again keeping the others; else the word at the caret waits.
  void LiveSpellingTextEdited(TCustomRFData* rfData, int itemNo, const std::function<bool()>& adjustPainters);
};

// Holds a control's running live-spelling thread still for a scope in which documents change outside an edit
// (a cell's items move into its editor or back) and lets it go on afterwards; a thread that stands already is
// left to whoever stopped it.
class TRFLiveSpellingPause {
 public:
  explicit TRFLiveSpellingPause(TCustomRichFlow* control);
  ~TRFLiveSpellingPause();
  TRFLiveSpellingPause(const TRFLiveSpellingPause&) = delete;
  TRFLiveSpellingPause& operator=(const TRFLiveSpellingPause&) = delete;

 private:
  TCustomRichFlow* control_;
  TRFCustomWordEnumThread* paused_ = nullptr;
};

// Copy, cut and paste shortcuts (Ctrl without Alt with C or Insert; ...).
bool RFIsCopyShortCut(Word key, TShiftState shift);
bool RFIsCutShortCut(Word key, TShiftState shift);
bool RFIsPasteShortCut(Word key, TShiftState shift);

}  // namespace qz
