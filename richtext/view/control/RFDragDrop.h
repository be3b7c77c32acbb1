// Dragging the selection out of a viewer: the data object and drop source of one drag, and its format
// enumerator.
#pragma once

#include "platform/controls/Graphics.h"
#include "richtext/view/control/RFScroll.h"

#include <vector>

namespace qz {

class TCustomRichFlow;
class TMetafile;

// Offers the selection as "RichFlow Format", "Rich Text Format", CF_TEXT and CF_UNICODETEXT, and a lone
// selected bitmap as CF_BITMAP, a metafile as CF_ENHMETAFILE; the control's document forgets it when it goes.
class TRFDropSource : public TRFScrollerInternalIfcObject<IDataObject>, public IDropSource {
 public:
  explicit TRFDropSource(TCustomRichFlow* owner);

  HRESULT QueryInterface(const TGUID& iid, void** object) override;
  ULONG AddRef() override { return TRFScrollerInternalIfcObject::AddRef(); }
  ULONG Release() override { return TRFScrollerInternalIfcObject::Release(); }

  HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT GetDataHere(const FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT QueryGetData(const FORMATETC* format) override;
  HRESULT GetCanonicalFormatEtc(const FORMATETC* in, FORMATETC* out) override;
  HRESULT SetData(const FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) override;

  HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
  HRESULT GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

  bool OffersFormat(UINT format);
  // Renders the format in advance; the next GetData hands that medium out.
  bool PrepareData(UINT format);
  // The control went while the drag goes on (a cell editor the drop closed): only a medium rendered in
  // advance is left to give.
  void ControlGone() { controlGone_ = true; }

 protected:
  ~TRFDropSource() override;

 private:
  TCustomRichFlow* RichFlow() const;
  HRESULT CheckFormat(const FORMATETC* format);
  bool Render(UINT format, TMemoryStream& stream);

  STGMEDIUM cached_;
  bool mediumCached_ = false, controlGone_ = false;
};

// The formats of a drop source in order: RFF, RTF, CF_TEXT, CF_UNICODETEXT, then CF_BITMAP with a bitmap or
// CF_ENHMETAFILE with a metafile.
class TRFEnumFormatEtc : public TOleObject<IEnumFORMATETC> {
 public:
  TRFEnumFormatEtc(TGraphic* graphic, ULONG index) : Graphic(graphic), Index(index) {}
  HRESULT Next(ULONG count, FORMATETC* formats, ULONG* fetched) override;
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumFORMATETC** enumerator) override;

  TGraphic* const Graphic;
  ULONG Index;

 private:
  bool At(ULONG index, FORMATETC& format) const;
};

// The drop target of an editor window: the editor's hooks say which formats it takes, where the drop caret
// goes and how the data is inserted.
class TRFDropTarget : public TRFScrollerInternalIfcObject<IDropTarget> {
 public:
  using TRFScrollerInternalIfcObject::TRFScrollerInternalIfcObject;
  // The drag entered with acceptable data and the editor agreed.
  bool Accepting = false;

  virtual bool Register();
  virtual void Revoke();

  HRESULT DragEnter(IDataObject* data, DWORD keyState, POINT screenPoint, DWORD* effect) override;
  HRESULT DragOver(DWORD keyState, POINT screenPoint, DWORD* effect) override;
  HRESULT DragLeave() override;
  HRESULT Drop(IDataObject* data, DWORD keyState, POINT screenPoint, DWORD* effect) override;

  // Reading a data object; every medium is released after use.
  static bool HasFormat(IDataObject* data, UINT format);
  // Positioned at 0; null when the data cannot be had as global memory. "RichFlow Format": the RFF after
  // the 4-byte length, clamped to the block.
  static TMemoryStream* GetStream(IDataObject* data, UINT format);
  // Up to the first zero byte; up to the first zero UTF-16 unit (raw bytes).
  static AnsiString GetString(IDataObject* data, UINT format);
  static AnsiString GetRawUnicode(IDataObject* data, UINT format);
  // The names of a CF_HDROP block, as the system gave them (DropFileList).
  static std::vector<WideString> GetFileList(IDataObject* data);
  // With tryDIB a CF_DIB block (its header, masks, colour table and rows checked against the block), else or
  // when that gives nothing CF_BITMAP; null when neither can be had. The caller owns the bitmap.
  static TBitmap* GetBitmap(IDataObject* data, bool tryDIB);
  // CF_ENHMETAFILE as a metafile of the caller's; null when it cannot be had.
  static TMetafile* GetMetafile(IDataObject* data);

 protected:
  ~TRFDropTarget() override;

 private:
  POINT ClientPoint(POINT screenPoint) const;
  bool IsMove(DWORD keyState, DWORD allowed) const;
  DWORD ChooseEffect(DWORD keyState, DWORD allowed) const;
  bool HasAcceptableFormat(IDataObject* data) const;
};

// The medium type a drop source announces for a format (none: 0).
DWORD RFDragMediumType(UINT format);

}  // namespace qz
