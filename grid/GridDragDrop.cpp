/*
 * Carries text, RTF, file names and a column index over OLE drag and drop, both into and out of
 * the grid. For a drop, DragEnter probes the data object and keeps a verdict and a set of format
 * bits; DragOver and Drop decide from these, so DragEnter has to come first, and Drop then reads
 * the contents and hands them to virtual hooks. For a drag, the text or the column index is
 * wrapped in a data object and stays there while DoDragDrop runs. Both directions share the
 * registered format numbers and pass contents as global memory blocks.
 */
#include "grid/GridDragDrop.h"

#include "grid/ExtUtil.h"
#include "platform/gui/DropFileList.h"
#include "platform/gui/WinUser.h"
#include "platform/os/ClipboardFormats.h"
#include "platform/os/GlobalMemory.h"
#include "platform/rtl/Cp1252.h"

#include <cstring>

namespace qz {

// Gates both directions: while it is false, RTF does not make a drag acceptable and
// TSourceDataObject does not offer its own.
bool RtfDropEnabled = false;

// Windows gives the same number to every program that registers the same name, which is how RTF
// from another process is recognised.
UINT RtfClipboardFormat() {
  static const UINT format = RegisterClipboardFormat("Rich Text Format");
  return format;
}

UINT GridColumnClipboardFormat() {
  static const UINT format = RegisterClipboardFormat("Grid Column");
  return format;
}

namespace {

// Sets only the format and the medium. The aspect stays at FORMATETC's initial value, which must
// be DVASPECT_CONTENT for QueryGetData to accept the result.
FORMATETC GlobalFormat(UINT format) {
  FORMATETC f;
  f.cfFormat = static_cast<CLIPFORMAT>(format);
  f.tymed = TYMED_HGLOBAL;
  return f;
}

// A block of the given bytes (GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT), null when it cannot be had.
HGLOBAL Block(const void* bytes, std::size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, size);
  if (!block) return nullptr;
  if (void* p = GlobalLock(block)) {
    std::memcpy(p, bytes, size);
    GlobalUnlock(block);
  }
  return block;
}

}  // namespace

// ---- the format reader ---------------------------------------------------------------------------------

TEnumFormats::TEnumFormats(IDataObject* data) : data_(data) {
  // The reader holds its own reference, so the data object outlives it. A null object is allowed,
  // and the reads then report nothing found.
  if (data_) data_->AddRef();
}

TEnumFormats::~TEnumFormats() {
  if (data_) data_->Release();
}

// Steps through the offered formats one at a time until one matches. Only the format number is
// compared, not the medium, so a true answer does not promise that ReadBytes will succeed.
bool TEnumFormats::HasFormat(UINT format) {
  IEnumFORMATETC* formats = nullptr;
  if (!data_ || data_->EnumFormatEtc(DATADIR_GET, &formats) != S_OK || !formats) return false;
  formats->Reset();
  FORMATETC f;
  ULONG fetched = 0;
  bool found = false;
  while (!found && formats->Next(1, &f, &fetched) == S_OK && fetched == 1) found = f.cfFormat == format;
  formats->Release();
  return found;
}

// On failure bytes keeps what it held, so callers must look at the result and not at the vector.
bool TEnumFormats::ReadBytes(UINT format, std::vector<Byte>& bytes) {
  const FORMATETC f = GlobalFormat(format);
  STGMEDIUM medium;
  if (!data_ || data_->QueryGetData(&f) != S_OK || data_->GetData(&f, &medium) != S_OK) return false;
  bool read = false;
  if (medium.tymed == TYMED_HGLOBAL) {
    if (const auto* p = static_cast<const Byte*>(GlobalLock(medium.hGlobal))) {
      // GlobalSize may be larger than the size the source asked for, so the copy can end in extra
      // bytes; ReadText and Column both allow for that.
      bytes.assign(p, p + GlobalSize(medium.hGlobal));
      GlobalUnlock(medium.hGlobal);
      read = true;
    }
  }
  // Must follow the copy, because it may free the block that p points into. It also runs for media
  // that were not read.
  ReleaseStgMedium(&medium);
  return read;
}

// Up to the first zero, never past the block.
AnsiString TEnumFormats::ReadText(UINT format) {
  std::vector<Byte> bytes;
  if (!ReadBytes(format, bytes)) return AnsiString();
  // A block without a zero gives the end, and the whole block becomes the text.
  const auto end = std::find(bytes.begin(), bytes.end(), Byte{0});
  return AnsiString(bytes.begin(), end);
}

int TEnumFormats::Column() {
  std::vector<Byte> bytes;
  // A longer block is accepted, since the allocation may have been rounded up; only the first four
  // bytes count.
  if (!ReadBytes(GridColumnClipboardFormat(), bytes) || bytes.size() < sizeof(std::int32_t)) return -1;
  std::int32_t column = 0;
  std::memcpy(&column, bytes.data(), sizeof column);
  return column;
}

std::vector<WideString> TEnumFormats::FileNames() {
  std::vector<Byte> bytes;
  if (!ReadBytes(CF_HDROP, bytes)) return {};
  return DropFileList(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// ---- the drop target -----------------------------------------------------------------------------------

// Ctrl copies, else the drop moves, where the source allows both; else what the source allows of the two.
// Files are only read: they are copied or not taken.
DWORD TESGDropTarget::Effect(DWORD keyState, DWORD allowed) const {
  // With copy and move both allowed, a plain drag gives a move and Ctrl gives a copy; with only
  // copy allowed, it is a copy with or without Ctrl.
  if (!ok_) return DROPEFFECT_NONE;
  const bool copy = allowed & DROPEFFECT_COPY, move = allowed & DROPEFFECT_MOVE;
  // Comes before the general rule, so a file drag whose source allows only a move is refused even
  // if it also carries text.
  if (formats_ & dfFiles && AcceptFiles) return copy ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  if (copy && (!move || keyState & MK_CONTROL)) return DROPEFFECT_COPY;
  return move ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
}

HRESULT TESGDropTarget::DragEnter(IDataObject* data, DWORD keyState, POINT, DWORD* effect) {
  TEnumFormats formats(data);
  const bool text = formats.HasText(), files = formats.HasFiles(), rtf = formats.HasRTF(), column = formats.HasColumn();
  // RTF needs both the program's switch and AcceptText. Effect reads ok_ and formats_, so both
  // have to be set before it is called.
  ok_ = (text && AcceptText) || (files && AcceptFiles) || (rtf && RtfDropEnabled && AcceptText) || (column && AcceptCols);
  formats_ = (text ? dfText : 0) | (files ? dfFiles : 0) | (column ? dfColumn : 0) | (rtf ? dfRtf : 0);
  *effect = Effect(keyState, *effect);
  DragMouseEnter();
  return S_OK;
}

HRESULT TESGDropTarget::DragOver(DWORD keyState, POINT screenPoint, DWORD* effect) {
  *effect = Effect(keyState, *effect);
  bool allow = *effect != DROPEFFECT_NONE;
  // The hook can veto the drop but not force one: its answer is used only to turn the effect into
  // none.
  DragMouseMove(Point(screenPoint.x, screenPoint.y), allow, formats_);
  if (!allow) *effect = DROPEFFECT_NONE;
  return S_OK;
}

HRESULT TESGDropTarget::DragLeave() {
  DragMouseLeave();
  return S_OK;
}

HRESULT TESGDropTarget::Drop(IDataObject* data, DWORD keyState, POINT screenPoint, DWORD* effect) {
  // Worked out afresh, because Ctrl may have changed since the last DragOver.
  const DWORD chosen = Effect(keyState, *effect);
  if (chosen == DROPEFFECT_NONE) {
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  TEnumFormats formats(data);
  const TPoint at = Point(screenPoint.x, screenPoint.y);
  try {
    // Only one of column, RTF and text is delivered. The column must be tested before text,
    // because a column drag from TSourceDataObject lists CF_TEXT among its formats too.
    if (formats.HasColumn()) DropCol(at, formats.Column());
    else if (formats.HasRTF() && RtfDropEnabled) DropRTF(at, formats.RTF());
    else if (formats.HasText()) DropText(at, formats.Text());
    // Stands outside the chain above, so a drag that carries text and files reaches both hooks.
    if (formats.HasFiles())
      if (const std::vector<WideString> files = formats.FileNames(); !files.empty()) DropFiles(at, files);
  } catch (...) {
    DragMouseLeave();  // a failed drop takes along what the drag showed
    throw;
  }
  *effect = chosen;
  return S_OK;
}

// ---- the drop source -----------------------------------------------------------------------------------

HRESULT TESGDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
  QueryDrag();
  // Tested before the button, so Escape wins when both happen at once.
  if (escapePressed) return DRAGDROP_S_CANCEL;
  if (!(keyState & MK_LBUTTON)) return DRAGDROP_S_DROP;
  return S_OK;
}

HRESULT TESGDropSource::GiveFeedback(DWORD effect) {
  // Remembered for Run, which needs to know whether the last place under the mouse took the data.
  noTarget_ = effect == DROPEFFECT_NONE;
  CurrentEffect(effect);
  return DRAGDROP_S_USEDEFAULTCURSORS;
}

HRESULT TESGDropSource::DragText(const AnsiString& text, const AnsiString& rtf, DWORD allowed, DWORD& effect) {
  return Run(new TSourceDataObject(text, rtf, -1), allowed, effect);
}

HRESULT TESGDropSource::DragColumn(int column, DWORD allowed, DWORD& effect) {
  return Run(new TSourceDataObject(AnsiString(), AnsiString(), column), allowed, effect);
}

// Takes over the caller's reference to data and gives it up once DoDragDrop, which blocks for the
// whole drag, has returned.
HRESULT TESGDropSource::Run(IDataObject* data, DWORD allowed, DWORD& effect) {
  const HRESULT result = DoDragDrop(data, this, allowed, &effect);
  data->Release();
  // A drag that ended where nothing accepted it is reported as cancelled, whatever DoDragDrop
  // returned.
  return noTarget_ ? DRAGDROP_S_CANCEL : result;
}

// ---- the data object -----------------------------------------------------------------------------------

HRESULT TSourceDataObject::QueryGetData(const FORMATETC* format) {
  // tymed is a set of bits, so a request that names global memory among other media is accepted.
  if (!format || format->dwAspect != DVASPECT_CONTENT || !(format->tymed & TYMED_HGLOBAL)) return DV_E_FORMATETC;
  const UINT f = format->cfFormat;
  if (!text_.empty() && (f == CF_TEXT || f == CF_UNICODETEXT)) return S_OK;
  if (f == RtfClipboardFormat() && RtfDropEnabled && !rtf_.empty()) return S_OK;
  if (f == GridColumnClipboardFormat() && column_ != -1) return S_OK;
  return DV_E_FORMATETC;
}

HRESULT TSourceDataObject::GetData(const FORMATETC* format, STGMEDIUM* medium) {
  *medium = STGMEDIUM();
  // This check lets the branches below go without their own; the last one can only be the column
  // format.
  if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
  const UINT f = format->cfFormat;
  HGLOBAL block = nullptr;
  if (f == CF_TEXT) {
    block = Block(text_.c_str(), text_.size() + 1);
  } else if (f == CF_UNICODETEXT) {
    const WideString wide = AnsiToWide(text_);
    // The terminating zero goes along: "Ab" takes (2 + 1) * 2 = 6 bytes.
    block = Block(wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
  } else if (f == RtfClipboardFormat()) {
    block = Block(rtf_.c_str(), rtf_.size() + 1);
  } else {
    // Fixed at 32 bits, because Column reads exactly that many on the other side.
    const std::int32_t column = column_;
    block = Block(&column, sizeof column);
  }
  if (!block) return DV_E_FORMATETC;
  medium->tymed = TYMED_HGLOBAL;
  // From here the receiver owns the block and frees it with ReleaseStgMedium.
  medium->hGlobal = block;
  return S_OK;
}

HRESULT TSourceDataObject::GetCanonicalFormatEtc(const FORMATETC*, FORMATETC* out) {
  if (out) out->ptd = nullptr;
  return E_NOTIMPL;
}

HRESULT TSourceDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) {
  *enumerator = nullptr;
  if (direction != DATADIR_GET) return E_NOTIMPL;
  std::vector<UINT> formats = {CF_TEXT, CF_UNICODETEXT};
  const FORMATETC rtf = GlobalFormat(RtfClipboardFormat());
  // Asking QueryGetData keeps the list in step with RtfDropEnabled and leaves out empty RTF.
  if (QueryGetData(&rtf) == S_OK) formats.push_back(RtfClipboardFormat());
  if (column_ != -1) formats.push_back(GridColumnClipboardFormat());
  *enumerator = new TSourceEnumFormatEtc(std::move(formats));
  return S_OK;
}

// ---- the format enumerator -----------------------------------------------------------------------------

HRESULT TSourceEnumFormatEtc::Next(ULONG count, FORMATETC* formats, ULONG* fetched) {
  // With three formats, position 2 and a count of 2, one entry is written, fetched becomes 1 and
  // the result is S_FALSE.
  ULONG n = 0;
  for (; n < count && position_ < Count(); ++n, ++position_) formats[n] = GlobalFormat(formats_[position_]);
  if (fetched) *fetched = n;
  return n == count ? S_OK : S_FALSE;
}

HRESULT TSourceEnumFormatEtc::Skip(ULONG count) {
  // From position 1 of 3, skipping 5 stops at 3 with S_FALSE; skipping 2 reaches the same place
  // with S_OK.
  const bool beyond = position_ + count > Count();
  position_ = beyond ? Count() : position_ + count;
  return beyond ? S_FALSE : S_OK;
}

HRESULT TSourceEnumFormatEtc::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT TSourceEnumFormatEtc::Clone(IEnumFORMATETC** enumerator) {
  *enumerator = new TSourceEnumFormatEtc(formats_, position_);
  return S_OK;
}

// ---- the arrows and the caption button -----------------------------------------------------------------

TGridArrowWindow::TGridArrowWindow(TComponent* owner, int kind) : TPanel(owner), kind_(kind) {
  SetColor(static_cast<TColor>(0x00FF00));
  SetBevelOuter(bvNone);
  // The arrow outlines use coordinates 0 to 10, so 11 pixels each way hold them.
  SetBounds(0, 0, 11, 11);
  SetVisible(false);
}

void TGridArrowWindow::CreateParams(TCreateParams& params) {
  TPanel::CreateParams(params);
  // Assigned, not added, so the child style is dropped and the arrow can float outside its parent.
  params.Style = WS_POPUP;
}

void TGridArrowWindow::CreateWnd() {
  // Indexed by kind_, which must be 0 to 3. The tips lie at (5,0), (5,8), (8,5) and (0,5).
  static constexpr POINT kArrows[4][7] = {
      {{5, 0}, {10, 5}, {7, 5}, {7, 9}, {3, 9}, {3, 5}, {0, 5}},
      {{3, 0}, {7, 0}, {7, 4}, {9, 4}, {5, 8}, {1, 4}, {3, 4}},
      {{0, 3}, {0, 7}, {4, 7}, {4, 10}, {8, 5}, {4, 0}, {4, 3}},
      {{0, 5}, {4, 10}, {4, 7}, {8, 7}, {8, 3}, {4, 3}, {4, 0}},
  };
  TPanel::CreateWnd();
  // Set here because a recreated window starts without a region. The system owns the region
  // afterwards, so it must not be deleted.
  SetWindowRgn(Handle(), CreatePolygonRgn(kArrows[kind_], 7, WINDING), TRUE);
}

TPopupButton::TPopupButton(TComponent* owner) : TCustomControl(owner) {
  SetColor(clBtnFace);
  SetVisible(false);
}

void TPopupButton::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  // Disabled, so the floating caption takes no mouse input away from the drag it accompanies.
  params.Style = WS_POPUP | WS_DISABLED | WS_BORDER;
  params.WindowClass.style |= CS_SAVEBITS;
}

void TPopupButton::CreateWnd() {
  TCustomControl::CreateWnd();
  // The zeros are ignored because of the two flags; without SWP_NOACTIVATE the popup could take
  // activation from the grid's window.
  SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TPopupButton::Paint() {
  TCanvas* canvas = Canvas();
  TRect r = ClientRect();
  if (GradFrom != clNone) DrawGradient(canvas, GradFrom, GradTo, 64, r, false);
  if (!Flat) {
    // Light left and top edges and gray right and bottom ones look raised. The gray lines continue
    // from the corner where the white ones ended.
    canvas->Pen()->SetColor(clWhite);
    canvas->MoveTo(r.left, r.bottom - 1);
    canvas->LineTo(r.left, r.top);
    canvas->LineTo(r.right - 1, r.top);
    canvas->Pen()->SetColor(static_cast<TColor>(0x808080));
    canvas->LineTo(r.right - 1, r.bottom - 1);
    canvas->LineTo(r.left, r.bottom - 1);
  }
  canvas->Brush()->SetStyle(bsClear);
  RECT text = r;
  DrawText(canvas->Handle(), Caption().c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

}  // namespace qz
