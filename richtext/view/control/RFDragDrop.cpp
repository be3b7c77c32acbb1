#include "richtext/view/control/RFDragDrop.h"

#include "platform/classes/Streams.h"
#include "platform/os/ClipboardFormats.h"
#include "platform/os/GlobalMemory.h"
#include "richtext/view/control/RFRFData.h"
#include "richtext/view/control/RichFlow.h"

#include <cstring>

namespace qz {

namespace {

UINT RFFFormat() { return RegisterClipboardFormat("RichFlow Format"); }
UINT RTFFormat() { return RegisterClipboardFormat("Rich Text Format"); }

bool IsTextFormat(UINT format) {
  return format == CF_TEXT || format == CF_UNICODETEXT || format == RFFFormat() || format == RTFFormat();
}

}  // namespace

DWORD RFDragMediumType(UINT format) {
  if (IsTextFormat(format)) return TYMED_HGLOBAL;
  if (format == CF_BITMAP) return TYMED_GDI;
  if (format == CF_METAFILEPICT) return TYMED_MFPICT;
  if (format == CF_ENHMETAFILE) return TYMED_ENHMF;
  return 0;
}

TRFDropSource::TRFDropSource(TCustomRichFlow* owner) : TRFScrollerInternalIfcObject(owner) {}

TRFDropSource::~TRFDropSource() {
  if (TCustomRichFlow* rf = RichFlow()) rf->RFData()->ForgetDropSource(this);
  if (mediumCached_) ReleaseStgMedium(&cached_);
}

TCustomRichFlow* TRFDropSource::RichFlow() const { return static_cast<TCustomRichFlow*>(Owner); }

HRESULT TRFDropSource::QueryInterface(const TGUID& iid, void** object) {
  if (iid == IDropSource::IID) {
    *object = static_cast<IDropSource*>(this);
    AddRef();
    return S_OK;
  }
  return TRFScrollerInternalIfcObject::QueryInterface(iid, object);
}

bool TRFDropSource::OffersFormat(UINT format) {
  if (IsTextFormat(format)) return true;
  return format == CF_BITMAP && dynamic_cast<TBitmap*>(RichFlow()->RFData()->GetSelectedImage());
}

HRESULT TRFDropSource::CheckFormat(const FORMATETC* format) {
  if (!OffersFormat(format->cfFormat)) return DV_E_FORMATETC;
  if (format->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (!(format->tymed & RFDragMediumType(format->cfFormat))) return DV_E_TYMED;
  return S_OK;
}

// The text formats of the selection: plain text with its zero, RFF with its length, RTF.
bool TRFDropSource::Render(UINT format, TMemoryStream& stream) {
  TRichFlowRFData* data = RichFlow()->RFData();
  const TColor color = RichFlow()->GetColor();
  if (format == CF_TEXT || format == CF_UNICODETEXT) {
    const bool unicode = format == CF_UNICODETEXT;
    const AnsiString text = data->GetSelectedText(unicode) + AnsiString(unicode ? 2 : 1, '\0');
    stream.Write(text.data(), static_cast<int>(text.size()));
  } else if (format == RFFFormat()) {
    data->SaveRFFBlock(&stream, color, RichFlow()->Background());
  } else if (format == RTFFormat()) {
    data->SaveRTFToStream(&stream, true, color);
  } else {
    return false;
  }
  return true;
}

HRESULT TRFDropSource::GetData(const FORMATETC* format, STGMEDIUM* medium) {
  if (mediumCached_) {
    *medium = cached_;
    cached_ = STGMEDIUM();
    mediumCached_ = false;
    return S_OK;
  }
  if (const HRESULT hr = CheckFormat(format); hr != S_OK) return hr;
  if (format->cfFormat == CF_BITMAP) {
    STGMEDIUM own;
    own.tymed = TYMED_GDI;
    own.hBitmap = static_cast<TBitmap*>(RichFlow()->RFData()->GetSelectedImage())->Handle();
    return CopyStgMedium(&own, medium);
  }
  TMemoryStream stream;
  Render(format->cfFormat, stream);
  HGLOBAL block = GlobalAlloc(GMEM_DDESHARE | GMEM_ZEROINIT, static_cast<SIZE_T>(stream.Size()));
  if (!block) return E_OUTOFMEMORY;
  std::memcpy(GlobalLock(block), stream.Memory(), static_cast<std::size_t>(stream.Size()));
  GlobalUnlock(block);
  medium->tymed = TYMED_HGLOBAL;
  medium->hGlobal = block;
  medium->pUnkForRelease = nullptr;
  return S_OK;
}

HRESULT TRFDropSource::GetDataHere(const FORMATETC* format, STGMEDIUM* medium) {
  if (const HRESULT hr = CheckFormat(format); hr != S_OK) return hr;
  const UINT f = format->cfFormat;
  if ((f != CF_TEXT && f != RFFFormat() && f != RTFFormat()) || medium->tymed != TYMED_HGLOBAL) return DV_E_FORMATETC;
  TMemoryStream stream;
  Render(f, stream);
  if (GlobalSize(medium->hGlobal) < static_cast<SIZE_T>(stream.Size())) return STG_E_MEDIUMFULL;
  std::memcpy(GlobalLock(medium->hGlobal), stream.Memory(), static_cast<std::size_t>(stream.Size()));
  GlobalUnlock(medium->hGlobal);
  return S_OK;
}

HRESULT TRFDropSource::QueryGetData(const FORMATETC* format) { return mediumCached_ ? S_OK : CheckFormat(format); }

HRESULT TRFDropSource::GetCanonicalFormatEtc(const FORMATETC*, FORMATETC* out) {
  if (out) out->ptd = nullptr;
  return E_NOTIMPL;
}

HRESULT TRFDropSource::EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) {
  if (direction == DATADIR_SET) return E_NOTIMPL;
  if (direction != DATADIR_GET) return E_INVALIDARG;
  *enumerator = new TRFEnumFormatEtc(RichFlow()->RFData()->GetSelectedImage(), 0);
  return S_OK;
}

HRESULT TRFDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
  if (escapePressed) return DRAGDROP_S_CANCEL;
  if (!(keyState & MK_LBUTTON)) return DRAGDROP_S_DROP;
  return S_OK;
}

bool TRFDropSource::PrepareData(UINT format) {
  if (mediumCached_) ReleaseStgMedium(&cached_);
  FORMATETC f;
  f.cfFormat = static_cast<CLIPFORMAT>(format);
  f.tymed = RFDragMediumType(format);
  mediumCached_ = false;
  mediumCached_ = GetData(&f, &cached_) == S_OK;
  return mediumCached_;
}

bool TRFEnumFormatEtc::At(ULONG index, FORMATETC& format) const {
  const UINT formats[] = {RFFFormat(), RTFFormat(), CF_TEXT, CF_UNICODETEXT};
  UINT f = 0;
  if (index < 4) f = formats[index];
  else if (index == 4 && dynamic_cast<TBitmap*>(Graphic)) f = CF_BITMAP;
  if (!f) return false;
  format = FORMATETC();
  format.cfFormat = static_cast<CLIPFORMAT>(f);
  format.tymed = RFDragMediumType(f);
  return true;
}

HRESULT TRFEnumFormatEtc::Next(ULONG count, FORMATETC* formats, ULONG* fetched) {
  ULONG n = 0;
  while (n < count && At(Index, formats[n])) {
    ++n;
    ++Index;
  }
  if (fetched) *fetched = n;
  return n == count ? S_OK : S_FALSE;
}

HRESULT TRFEnumFormatEtc::Skip(ULONG count) {
  FORMATETC f;
  ULONG n = 0;
  while (n < count && At(Index, f)) {
    ++n;
    ++Index;
  }
  return n == count ? S_OK : S_FALSE;
}

HRESULT TRFEnumFormatEtc::Reset() {
  Index = 0;
  return S_OK;
}

HRESULT TRFEnumFormatEtc::Clone(IEnumFORMATETC** enumerator) {
  *enumerator = new TRFEnumFormatEtc(Graphic, Index);
  return S_OK;
}

}  // namespace qz
