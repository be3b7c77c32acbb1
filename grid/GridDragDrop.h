// The OLE drag and drop that the grid stands on: a reader of a dropped data object's formats, the drop
// target and drop source bases with their data object and format enumerator, the "Grid Column" format of a
// dragged column's index, the drop-position arrows and the floating caption button.
#pragma once

#include "platform/classes/StringLists.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/gui/Ole.h"

#include <utility>
#include <vector>

namespace qz {

// The registered numbers of "Rich Text Format" and "Grid Column" (registered on first use).
UINT RtfClipboardFormat();
UINT GridColumnClipboardFormat();
// RTF drops are accepted (a switch of the whole program).
extern bool RtfDropEnabled;

// The kinds of data a drag carries.
enum : int { dfText = 1, dfFiles = 2, dfColumn = 4, dfRtf = 8 };

// Reads a dropped data object: which formats it offers and their contents, each read bounded by its block.
class TEnumFormats {
 public:
  explicit TEnumFormats(IDataObject* data);
  ~TEnumFormats();
  TEnumFormats(const TEnumFormats&) = delete;
  TEnumFormats& operator=(const TEnumFormats&) = delete;
  bool HasFormat(UINT format);
  bool HasText() { return HasFormat(CF_TEXT); }
  bool HasRTF() { return HasFormat(RtfClipboardFormat()); }
  bool HasColumn() { return HasFormat(GridColumnClipboardFormat()); }
  bool HasFiles() { return HasFormat(CF_HDROP); }
  AnsiString Text() { return ReadText(CF_TEXT); }
  AnsiString RTF() { return ReadText(RtfClipboardFormat()); }
  // -1 without the format or with fewer than 4 bytes.
  int Column();
  // The dropped file names as the system gave them (DropFileList).
  std::vector<WideString> FileNames();

 private:
  // The format's bytes (global memory only).
  bool ReadBytes(UINT format, std::vector<Byte>& bytes);
  AnsiString ReadText(UINT format);
  IDataObject* data_;
};

// Answers the OLE drop target calls with the hooks below; Ctrl copies, else the drop moves, within the
// effects the source allows; a drag of files it accepts is copied, never moved.
class TESGDropTarget : public TOleObject<IDropTarget> {
 public:
  bool AcceptText = true, AcceptFiles = true, AcceptCols = false;
  bool Ok() const { return ok_; }

  HRESULT DragEnter(IDataObject* data, DWORD keyState, POINT screenPoint, DWORD* effect) override;
  HRESULT DragOver(DWORD keyState, POINT screenPoint, DWORD* effect) override;
  HRESULT DragLeave() override;
  HRESULT Drop(IDataObject* data, DWORD keyState, POINT screenPoint, DWORD* effect) override;

 protected:
  virtual void DropText(TPoint point, const AnsiString& text) {}
  virtual void DropCol(TPoint point, int column) {}
  virtual void DropRTF(TPoint point, const AnsiString& rtf) {}
  virtual void DropFiles(TPoint point, const std::vector<WideString>& files) {}
  virtual void DragMouseMove(TPoint point, bool& allow, int formats) {}
  virtual void DragMouseEnter() {}
  virtual void DragMouseLeave() {}

 private:
  DWORD Effect(DWORD keyState, DWORD allowed) const;
  bool ok_ = false;
  int formats_ = 0;
};

// Answers the OLE drop source calls and starts drags of text or of a column.
class TESGDropSource : public TOleObject<IDropSource> {
 public:
  HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
  HRESULT GiveFeedback(DWORD effect) override;
  HRESULT DragText(const AnsiString& text, const AnsiString& rtf, DWORD allowed, DWORD& effect);
  HRESULT DragColumn(int column, DWORD allowed, DWORD& effect);

 protected:
  virtual void CurrentEffect(DWORD effect) {}
  virtual void QueryDrag() {}

 private:
  HRESULT Run(IDataObject* data, DWORD allowed, DWORD& effect);
  bool noTarget_ = false;
};

// The data of a drag: text (CF_TEXT, CF_UNICODETEXT), RTF when there is some, or a column.
class TSourceDataObject : public TOleObject<IDataObject> {
 public:
  TSourceDataObject(const AnsiString& text, const AnsiString& rtf, int column)
      : text_(text), rtf_(rtf), column_(column) {}
  HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT GetDataHere(const FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
  HRESULT QueryGetData(const FORMATETC* format) override;
  HRESULT GetCanonicalFormatEtc(const FORMATETC* in, FORMATETC* out) override;
  HRESULT SetData(const FORMATETC*, STGMEDIUM*, BOOL) override { return DV_E_FORMATETC; }
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) override;

 private:
  AnsiString text_, rtf_;
  int column_;
};

// The formats a data object offers, in its order.
class TSourceEnumFormatEtc : public TOleObject<IEnumFORMATETC> {
 public:
  explicit TSourceEnumFormatEtc(std::vector<UINT> formats, ULONG position = 0)
      : formats_(std::move(formats)), position_(position) {}
  HRESULT Next(ULONG count, FORMATETC* formats, ULONG* fetched) override;
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumFORMATETC** enumerator) override;

 private:
  ULONG Count() const { return static_cast<ULONG>(formats_.size()); }
  std::vector<UINT> formats_;
  ULONG position_;
};

// A lime arrow marking a drop position: 0 up, 1 down, 2 right, 3 left.
class TGridArrowWindow : public TPanel {
  QZ_CLASS(TGridArrowWindow, TPanel)

 public:
  TGridArrowWindow(TComponent* owner, int kind);
  int Kind() const { return kind_; }

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;

 private:
  int kind_;
};

// The floating caption of a dragged column header.
class TPopupButton : public TCustomControl {
  QZ_CLASS(TPopupButton, TCustomControl)

 public:
  explicit TPopupButton(TComponent* owner);
  bool Flat = false;
  TColor GradFrom = clNone, GradTo = clNone;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void Paint() override;
};

}  // namespace qz
