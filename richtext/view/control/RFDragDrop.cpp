/*
 * Carries rich text, plain text and pictures across OLE drag and drop, in both directions. On the
 * way out, a drop source checks each requested format and renders the control's current selection
 * into a storage medium, or hands over one rendered beforehand. Its enumerator lists the same
 * formats by index. On the way in, a drop target decides on entry whether the data is acceptable,
 * remembers that for the following moves, and leaves caret and insertion to hooks of its owner.
 * Static readers turn a data object's media into streams, strings, bitmaps and metafiles that no
 * longer need the medium.
 */
#include "richtext/view/control/RFDragDrop.h"

#include "platform/classes/Streams.h"
#include "platform/controls/Metafile.h"
#include "platform/gui/DropFileList.h"
#include "platform/os/ClipboardFormats.h"
#include "platform/gui/Messages.h"
#include "platform/gui/WinUser.h"
#include "platform/os/GlobalMemory.h"
#include "richtext/model/RFUnicode.h"
#include "richtext/view/control/RFRFData.h"
#include "richtext/view/control/RichFlow.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qz {

namespace {

// Registering a name again yields the same identifier, so calling this for every comparison is
// consistent within and between processes.
UINT RFFFormat() { return RegisterClipboardFormat("RichFlow Format"); }
UINT RTFFormat() { return RegisterClipboardFormat("Rich Text Format"); }

bool IsTextFormat(UINT format) {
  return format == CF_TEXT || format == CF_UNICODETEXT || format == RFFFormat() || format == RTFFormat();
}

// The format a lone selected picture is dragged in: a bitmap as CF_BITMAP, a metafile as CF_ENHMETAFILE.
UINT PictureFormat(TGraphic* picture) {
  if (dynamic_cast<TBitmap*>(picture)) return CF_BITMAP;
  if (dynamic_cast<TMetafile*>(picture)) return CF_ENHMETAFILE;
  // Zero stands for no picture format; a null picture also ends here because it fits neither cast.
  return 0;
}

}  // namespace

// The zero for other formats makes the medium test in CheckFormat fail, whatever media the caller
// accepts.
DWORD RFDragMediumType(UINT format) {
  if (IsTextFormat(format)) return TYMED_HGLOBAL;
  if (format == CF_BITMAP) return TYMED_GDI;
  if (format == CF_METAFILEPICT) return TYMED_MFPICT;
  if (format == CF_ENHMETAFILE) return TYMED_ENHMF;
  return 0;
}

TRFDropSource::TRFDropSource(TCustomRichFlow* owner) : TRFScrollerInternalIfcObject(owner) {}

TRFDropSource::~TRFDropSource() {
  // The document is told first so that it keeps no pointer to a dead source; once the control is
  // gone there is no document to tell.
  if (TCustomRichFlow* rf = RichFlow()) rf->RFData()->ForgetDropSource(this);
  // A medium rendered in advance but never fetched still belongs to this object.
  if (mediumCached_) ReleaseStgMedium(&cached_);
}

// Null once ControlGone was called, so Owner is not used after that. Code that dereferences the
// result relies on an earlier OffersFormat or CheckFormat having refused that state.
TCustomRichFlow* TRFDropSource::RichFlow() const {
  return controlGone_ ? nullptr : static_cast<TCustomRichFlow*>(Owner);
}

HRESULT TRFDropSource::QueryInterface(const TGUID& iid, void** object) {
  // IDropSource is a second base with its own subobject, so it needs its own cast; other
  // interfaces are left to the first base. The reference is counted for the caller.
  if (iid == IDropSource::IID) {
    *object = static_cast<IDropSource*>(this);
    AddRef();
    return S_OK;
  }
  return TRFScrollerInternalIfcObject::QueryInterface(iid, object);
}

bool TRFDropSource::OffersFormat(UINT format) {
  if (!RichFlow()) return false;
  if (IsTextFormat(format)) return true;
  // Without a lone picture PictureFormat gives 0, so the test for 0 keeps a request for format 0
  // from matching it.
  return format != 0 && format == PictureFormat(RichFlow()->RFData()->GetSelectedImage());
}

HRESULT TRFDropSource::CheckFormat(const FORMATETC* format) {
  if (!OffersFormat(format->cfFormat)) return DV_E_FORMATETC;
  if (format->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  // tymed is a bit mask: a caller accepting several media passes as long as the one used for this
  // format is among them.
  if (!(format->tymed & RFDragMediumType(format->cfFormat))) return DV_E_TYMED;
  return S_OK;
}

// The text formats of the selection: plain text with its zero, RFF with its length, RTF.
bool TRFDropSource::Render(UINT format, TMemoryStream& stream) {
  TRichFlowRFData* data = RichFlow()->RFData();
  const TColor color = RichFlow()->GetColor();
  if (format == CF_TEXT || format == CF_UNICODETEXT) {
    const bool unicode = format == CF_UNICODETEXT;
    // The terminator is as wide as a character: "ab" gives 3 bytes as CF_TEXT and 6 as
    // CF_UNICODETEXT.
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
  // Handing out the prepared medium also hands over its ownership. Clearing the cache keeps the
  // destructor from releasing it a second time, and later calls render afresh. This comes before
  // the format check because that check fails once the control is gone.
  if (mediumCached_) {
    *medium = cached_;
    cached_ = STGMEDIUM();
    mediumCached_ = false;
    return S_OK;
  }
  if (const HRESULT hr = CheckFormat(format); hr != S_OK) return hr;
  if (format->cfFormat == CF_BITMAP) {
    // own only wraps the handle that the selected picture keeps; the receiver gets a duplicate it
    // may release without harming the document.
    STGMEDIUM own;
    own.tymed = TYMED_GDI;
    own.hBitmap = static_cast<TBitmap*>(RichFlow()->RFData()->GetSelectedImage())->Handle();
    return CopyStgMedium(&own, medium);
  }
  if (format->cfFormat == CF_ENHMETAFILE) {
    Word clipFormat = 0;
    HANDLE handle = nullptr;
    HPALETTE palette = nullptr;
    static_cast<TMetafile*>(RichFlow()->RFData()->GetSelectedImage())->SaveToClipboardFormat(clipFormat, handle, palette);
    medium->tymed = TYMED_ENHMF;
    medium->hEnhMetaFile = static_cast<HENHMETAFILE>(handle);
    // With no releasing object named, the receiver frees the handle itself through
    // ReleaseStgMedium.
    medium->pUnkForRelease = nullptr;
    return handle ? S_OK : E_OUTOFMEMORY;
  }
  TMemoryStream stream;
  Render(format->cfFormat, stream);
  // The block can come out larger than requested. Zero filling keeps the surplus harmless, and
  // readers find the real end by the terminator or, for RFF, by the stored length.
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
  // Here the caller supplies the memory, so it is measured and never enlarged; a block that is too
  // small is left untouched.
  if (GlobalSize(medium->hGlobal) < static_cast<SIZE_T>(stream.Size())) return STG_E_MEDIUMFULL;
  std::memcpy(GlobalLock(medium->hGlobal), stream.Memory(), static_cast<std::size_t>(stream.Size()));
  GlobalUnlock(medium->hGlobal);
  return S_OK;
}

// A prepared medium counts as available without asking the control, matching what GetData would do
// next.
HRESULT TRFDropSource::QueryGetData(const FORMATETC* format) { return mediumCached_ ? S_OK : CheckFormat(format); }

HRESULT TRFDropSource::GetCanonicalFormatEtc(const FORMATETC*, FORMATETC* out) {
  // The device pointer is cleared even though the call fails, so the caller finds no stale pointer
  // in it.
  if (out) out->ptd = nullptr;
  return E_NOTIMPL;
}

HRESULT TRFDropSource::EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) {
  if (direction == DATADIR_SET) return E_NOTIMPL;
  if (direction != DATADIR_GET) return E_INVALIDARG;
  if (!RichFlow()) return E_UNEXPECTED;
  *enumerator = new TRFEnumFormatEtc(RichFlow()->RFData()->GetSelectedImage(), 0);
  return S_OK;
}

HRESULT TRFDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
  // Escape is tested first and therefore cancels even if the button is released at the same
  // moment. Only the left button keeps a drag going.
  if (escapePressed) return DRAGDROP_S_CANCEL;
  if (!(keyState & MK_LBUTTON)) return DRAGDROP_S_DROP;
  return S_OK;
}

bool TRFDropSource::PrepareData(UINT format) {
  if (mediumCached_) ReleaseStgMedium(&cached_);
  FORMATETC f;
  f.cfFormat = static_cast<CLIPFORMAT>(format);
  f.tymed = RFDragMediumType(format);
  // The flag has to drop before GetData runs, or GetData would return the medium just released
  // instead of rendering a new one. If rendering fails it stays false and nothing is released
  // later.
  mediumCached_ = false;
  mediumCached_ = GetData(&f, &cached_) == S_OK;
  return mediumCached_;
}

// Indexes 0 to 3 are the text formats and 4 is the picture, if there is one. The first index
// without a format ends the enumeration, so a selected bitmap makes five entries and no picture
// makes four.
bool TRFEnumFormatEtc::At(ULONG index, FORMATETC& format) const {
  const UINT formats[] = {RFFFormat(), RTFFormat(), CF_TEXT, CF_UNICODETEXT};
  UINT f = 0;
  if (index < 4) f = formats[index];
  else if (index == 4) f = PictureFormat(Graphic);
  if (!f) return false;
  format = FORMATETC();
  format.cfFormat = static_cast<CLIPFORMAT>(f);
  format.tymed = RFDragMediumType(f);
  return true;
}

// Index advances only past entries delivered. Asking for 10 from the start with a bitmap selected
// delivers 5 and returns S_FALSE; fetched may be null.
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

// The copy continues from the current index and then moves independently.
HRESULT TRFEnumFormatEtc::Clone(IEnumFORMATETC** enumerator) {
  *enumerator = new TRFEnumFormatEtc(Graphic, Index);
  return S_OK;
}

}  // namespace qz

namespace qz {

namespace {

// Unlike RFDragMediumType, an unlisted format is requested as global memory, which suits CF_HDROP
// and CF_DIB as well as text. The index -1 asks for the whole content.
FORMATETC RequestFormat(UINT format) {
  FORMATETC f{};
  f.cfFormat = static_cast<CLIPFORMAT>(format);
  f.dwAspect = DVASPECT_CONTENT;
  f.lindex = -1;
  f.tymed = format == CF_BITMAP ? TYMED_GDI
            : format == CF_METAFILEPICT ? TYMED_MFPICT
            : format == CF_ENHMETAFILE ? TYMED_ENHMF
                                       : TYMED_HGLOBAL;
  return f;
}

// The whole global block of the format; false when it cannot be had.
bool GetBlock(IDataObject* data, UINT format, std::string& block) {
  const FORMATETC f = RequestFormat(format);
  STGMEDIUM medium;
  if (data->GetData(&f, &medium) != S_OK) return false;
  const bool ok = medium.tymed == TYMED_HGLOBAL && medium.hGlobal;
  if (ok) {
    const auto* bytes = static_cast<const char*>(GlobalLock(medium.hGlobal));
    // The size is that of the allocation, so the copy may carry bytes beyond the actual data. A
    // block that cannot be locked counts as had, but empty.
    block.assign(bytes ? bytes : "", bytes ? GlobalSize(medium.hGlobal) : 0);
    GlobalUnlock(medium.hGlobal);
  }
  ReleaseStgMedium(&medium);
  return ok;
}

// Looks at byte pairs, since one zero byte is normal inside UTF-16: 61 00 62 00 00 00 stops at 4
// bytes. Without a zero unit everything is kept except an odd last byte.
AnsiString UpToZeroUnit(const std::string& block) {
  std::size_t n = 0;
  while (n + 1 < block.size() && (block[n] || block[n + 1])) n += 2;
  return block.substr(0, n);
}

}  // namespace

TRFDropTarget::~TRFDropTarget() { Owner->ReleaseOleDropTarget(); }

bool TRFDropTarget::Register() {
  // Registration belongs to a window handle, so a control without a window is left alone.
  if (Owner->HandleAllocated()) RegisterDragDrop(Owner->Handle(), this);
  return true;
}

void TRFDropTarget::Revoke() {
  if (Owner->HandleAllocated()) RevokeDragDrop(Owner->Handle());
}

POINT TRFDropTarget::ClientPoint(POINT screenPoint) const {
  return Owner->ScreenToClient(screenPoint);
}

// Moving needs three things: Ctrl is up, the source permits it and the drag began in this same
// control. Text from elsewhere is therefore not moved.
bool TRFDropTarget::IsMove(DWORD keyState, DWORD allowed) const {
  return !(keyState & MK_CONTROL) && (allowed & DROPEFFECT_MOVE) && Owner->OleDragStartedHere();
}

// With copy and move both allowed, a drag within the control moves, and holding Ctrl turns it into
// a copy. Link is the answer when copying is not permitted.
DWORD TRFDropTarget::ChooseEffect(DWORD keyState, DWORD allowed) const {
  if (IsMove(keyState, allowed)) return DROPEFFECT_MOVE;
  return allowed & DROPEFFECT_COPY ? DROPEFFECT_COPY : DROPEFFECT_LINK;
}

bool TRFDropTarget::HasAcceptableFormat(IDataObject* data) const {
  IEnumFORMATETC* formats = nullptr;
  if (data->EnumFormatEtc(DATADIR_GET, &formats) != S_OK || !formats) return false;
  bool accepted = false;
  FORMATETC f;
  // Asks for one entry at a time, so the S_FALSE at the end of the list stops the loop.
  while (formats->Next(1, &f, nullptr) == S_OK)
    if (Owner->OleCanAcceptFormat(f.cfFormat)) accepted = true;
  formats->Release();
  return accepted;
}

HRESULT TRFDropTarget::DragEnter(IDataObject* data, DWORD keyState, POINT screenPoint, DWORD* effect) {
  // effect brings in what the source allows and takes out the choice, so the allowed set is saved
  // before it is overwritten.
  const DWORD allowed = *effect;
  const POINT p = ClientPoint(screenPoint);
  // Reset first, so that the verdict on an earlier drag cannot carry over to this one.
  Accepting = false;
  *effect = HasAcceptableFormat(data) ? ChooseEffect(keyState, allowed) : DROPEFFECT_NONE;
  Owner->CallOleDragEnterEvent(data, keyState, p, allowed, *effect);
  if (*effect != DROPEFFECT_NONE) {
    Accepting = Owner->OleDragEnterHook(p.x, p.y);
    if (!Accepting) *effect = DROPEFFECT_NONE;
  }
  return S_OK;
}

HRESULT TRFDropTarget::DragOver(DWORD keyState, POINT screenPoint, DWORD* effect) {
  const POINT p = ClientPoint(screenPoint);
  // A move brings no data object, so the verdict from DragEnter stands in for the format check;
  // the hook is not asked once the drag was refused.
  if (Accepting && Owner->OleDragOverHook(p.x, p.y)) {
    const DWORD allowed = *effect;
    *effect = ChooseEffect(keyState, allowed);
    Owner->CallOleDragOverEvent(keyState, p, allowed, *effect);
  } else {
    *effect = DROPEFFECT_NONE;
  }
  return S_OK;
}

HRESULT TRFDropTarget::DragLeave() {
  Owner->OleDragLeave();
  return S_OK;
}

HRESULT TRFDropTarget::Drop(IDataObject* data, DWORD keyState, POINT screenPoint, DWORD* effect) {
  const DWORD result = Owner->OleDropHook(data, IsMove(keyState, *effect), keyState, ClientPoint(screenPoint), *effect);
  *effect = result == DROPEFFECT_COPY && !(*effect & DROPEFFECT_COPY) ? DWORD(DROPEFFECT_LINK) : result;
  return S_OK;
}

bool TRFDropTarget::HasFormat(IDataObject* data, UINT format) {
  const FORMATETC f = RequestFormat(format);
  // Asks only whether the format is available; nothing is rendered or has to be released.
  return data->QueryGetData(&f) == S_OK;
}

TMemoryStream* TRFDropTarget::GetStream(IDataObject* data, UINT format) {
  std::string block;
  if (!GetBlock(data, format, block)) return nullptr;
  std::size_t from = 0, count = block.size();
  if (format == RFFFormat()) {
    std::uint32_t length = 0;
    if (block.size() >= 4) std::memcpy(&length, block.data(), 4);
    from = std::min<std::size_t>(4, block.size());
    // The stored length is capped by what follows it: in a 16-byte block a length of 10 gives 10
    // bytes, a length of 100 gives 12. A block under 4 bytes leaves length 0 and an empty stream.
    count = std::min<std::size_t>(length, block.size() - from);
  }
  // The caller owns the stream. Formats other than RFF get the whole block, including any
  // terminator and surplus bytes.
  auto* stream = new TMemoryStream;
  if (count) stream->WriteBuffer(block.data() + from, static_cast<Integer>(count));
  stream->SetPosition(0);
  return stream;
}

AnsiString TRFDropTarget::GetString(IDataObject* data, UINT format) {
  std::string block;
  if (!GetBlock(data, format, block)) return {};
  // Without a zero byte find returns npos and the whole block is taken.
  return block.substr(0, block.find('\0'));
}

AnsiString TRFDropTarget::GetRawUnicode(IDataObject* data, UINT format) {
  std::string block;
  return GetBlock(data, format, block) ? UpToZeroUnit(block) : AnsiString();
}

std::vector<WideString> TRFDropTarget::GetFileList(IDataObject* data) {
  std::string block;
  return GetBlock(data, CF_HDROP, block) ? DropFileList(block) : std::vector<WideString>();
}

TBitmap* TRFDropTarget::GetBitmap(IDataObject* data, bool tryDIB) {
  std::string block;
  PixelBuffer pixels;
  if (tryDIB && GetBlock(data, CF_DIB, block) &&
      ReadDib(reinterpret_cast<const Byte*>(block.data()), block.size(), pixels)) {
    auto* bitmap = new TBitmap;
    bitmap->FromPixels(pixels);
    return bitmap;
  }
  const FORMATETC f = RequestFormat(CF_BITMAP);
  STGMEDIUM medium;
  if (data->GetData(&f, &medium) != S_OK) return nullptr;
  TOwned<TBitmap> bitmap(new TBitmap);
  try {
    if (medium.tymed != TYMED_GDI) bitmap.reset();
    else bitmap->LoadFromClipboardFormat(CF_BITMAP, medium.hBitmap, nullptr);
  } catch (const EInvalidGraphic&) {
    bitmap.reset();
  }
  ReleaseStgMedium(&medium);
  return bitmap.release();
}

TMetafile* TRFDropTarget::GetMetafile(IDataObject* data) {
  const FORMATETC f = RequestFormat(CF_ENHMETAFILE);
  STGMEDIUM medium;
  if (data->GetData(&f, &medium) != S_OK) return nullptr;
  TBytes bytes;
  if (medium.tymed == TYMED_ENHMF && medium.hEnhMetaFile) {
    // The first call only returns the size and the second fills the buffer; a differing count
    // discards the bytes. This private copy lets the medium go before the metafile is parsed.
    bytes.resize(GetEnhMetaFileBits(medium.hEnhMetaFile, 0, nullptr));
    if (GetEnhMetaFileBits(medium.hEnhMetaFile, static_cast<UINT>(bytes.size()), bytes.data()) != bytes.size())
      bytes.clear();
  }
  ReleaseStgMedium(&medium);
  if (bytes.empty()) return nullptr;
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  stream.SetPosition(0);
  TOwned<TMetafile> metafile(new TMetafile);
  try {
    metafile->LoadFromStream(&stream);
  } catch (const EInvalidGraphic&) {
    return nullptr;
  }
  return metafile.release();
}

}  // namespace qz
