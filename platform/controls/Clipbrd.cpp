/*
 * Moves text, pictures and raw data blocks between the program and the Windows clipboard. Calls
 * that touch the data wrap themselves in a nesting Open and Close, so just the outermost pair
 * opens and closes the system clipboard. Writes end in SetAsHandle, which empties the old contents
 * once per bracket; formats written inside one outer bracket therefore stay side by side. Pictures
 * go out as a DIB made from pixels and come back as a DIB or, for a metafile, from the enhanced or
 * older metafile format. Clipboard makes the shared object on first use, and SetClipboard swaps
 * it.
 */
#include "platform/controls/Clipbrd.h"

#include "platform/controls/Metafile.h"
#include "platform/os/GlobalMemory.h"
#include "platform/rtl/Cp1252.h"

#include <cstring>

namespace qz {

namespace {

const AnsiString SCannotOpenClipboard = "Zwischenablage kann nicht geöffnet werden"_a;
// Size of the header that starts a BMP file. CF_DIB data begins after it, so Assign skips these
// bytes.
constexpr std::size_t kBmpFileHeader = 14;

TClipboard* clipboard = nullptr;

// CF_ENHMETAFILE, else the metafile and extent of CF_METAFILEPICT; null when neither is there or readable.
TMetafile* ClipboardMetafile() {
  if (auto* enhanced = static_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE))) {
    // Without a buffer the call returns the size needed. The second call must then copy exactly
    // that many bytes, or the metafile counts as unreadable.
    TBytes bytes(GetEnhMetaFileBits(enhanced, 0, nullptr));
    if (bytes.empty() || GetEnhMetaFileBits(enhanced, static_cast<UINT>(bytes.size()), bytes.data()) != bytes.size())
      return nullptr;
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
    stream.SetPosition(0);
    TOwned<TMetafile> metafile(new TMetafile);
    metafile->LoadFromStream(&stream);
    return metafile.release();
  }
  HANDLE h = GetClipboardData(CF_METAFILEPICT);
  if (!h || GlobalSize(h) < sizeof(METAFILEPICT)) return nullptr;
  METAFILEPICT picture;
  // The structure is copied out so that the block can be unlocked before its metafile is read.
  std::memcpy(&picture, GlobalLock(h), sizeof picture);
  GlobalUnlock(h);
  TBytes bits(GetMetaFileBitsEx(picture.hMF, 0, nullptr));
  if (bits.empty() || GetMetaFileBitsEx(picture.hMF, static_cast<UINT>(bits.size()), bits.data()) != bits.size())
    return nullptr;
  return SetWinMetaFileBits(static_cast<UINT>(bits.size()), bits.data(), nullptr, &picture);
}

}  // namespace

TClipboard::TClipboard() = default;

// Unmatched Opens are closed before the window goes, since the clipboard was opened in that
// window's name.
TClipboard::~TClipboard() {
  while (openCount_ > 0) Close();
  if (window_) DeallocateHWnd(window_);
}

void TClipboard::Open() {
  // The count rises after OpenClipboard succeeded, so a throw leaves it at zero and needs no
  // Close.
  if (openCount_ == 0) {
    if (!window_) window_ = AllocateHWnd(TWndMethod(this, &TClipboard::WndProc));
    if (!OpenClipboard(window_)) throw EClipboardException(SCannotOpenClipboard);
    emptied_ = false;
  }
  ++openCount_;
}

void TClipboard::WndProc(TMessage& m) { m.Result = DefWindowProc(window_, m.Msg, m.WParam, m.LParam); }

void TClipboard::Close() {
  if (openCount_ == 0) return;
  if (--openCount_ == 0) CloseClipboard();
}

void TClipboard::Clear() {
  Open();
  EmptyClipboard();
  emptied_ = true;
  Close();
}

// Data added in one Open/Close bracket replaces what was there before.
void TClipboard::Adding() {
  if (!emptied_) {
    // EmptyClipboard also makes window_ the clipboard's owner, which SetClipboardData relies on.
    EmptyClipboard();
    emptied_ = true;
  }
}

bool TClipboard::HasFormat(UINT format) { return IsClipboardFormatAvailable(format) != FALSE; }

int TClipboard::FormatCount() { return CountClipboardFormats(); }

// Each call of EnumClipboardFormats takes the previous format and gives the next, so index 2 needs
// three calls. An index past the end returns 0.
UINT TClipboard::Formats(int index) {
  Open();
  UINT format = 0;
  for (int i = 0; i <= index; ++i) {
    format = EnumClipboardFormats(format);
    if (!format) break;
  }
  Close();
  return format;
}

// To read the data behind the handle, hold an Open around the call and the reading; otherwise the
// clipboard is closed again on return.
HANDLE TClipboard::GetAsHandle(UINT format) {
  Open();
  HANDLE h = GetClipboardData(format);
  Close();
  return h;
}

void TClipboard::SetAsHandle(UINT format, HANDLE value) {
  Open();
  try {
    Adding();
    SetClipboardData(format, value);
  } catch (...) {
    Close();
    throw;
  }
  Close();
}

void TClipboard::SetBuffer(UINT format, const void* buffer, std::size_t size) {
  // GlobalAlloc with size 0 gives a discarded block, so empty data gets one byte.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
  if (size) {
    std::memcpy(GlobalLock(h), buffer, size);
    GlobalUnlock(h);
  }
  SetAsHandle(format, h);
}

AnsiString TClipboard::AsText() {
  Open();
  AnsiString text;
  if (HANDLE h = GetClipboardData(CF_TEXT)) {
    const char* p = static_cast<const char*>(GlobalLock(h));
    // The search for the terminating zero stops at the block's size, in case the data has none.
    if (p) text.assign(p, strnlen(p, GlobalSize(h)));
    GlobalUnlock(h);
  }
  Close();
  return text;
}

void TClipboard::SetAsText(const AnsiString& text) { SetBuffer(CF_TEXT, text.c_str(), text.size() + 1); }

void TClipboard::SetTextBuf(const char* buffer) { SetAsText(buffer ? buffer : ""); }

int TClipboard::GetTextBuf(char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  AnsiString text = AsText();
  // One byte is kept for the zero: 10 characters with size 4 give 3 characters and the zero.
  int n = std::min(static_cast<int>(text.size()), size - 1);
  std::memcpy(buffer, text.data(), static_cast<std::size_t>(n));
  buffer[n] = 0;
  return n;
}

void TClipboard::Assign(TPersistent* source) {
  TGraphic* graphic = nullptr;
  if (auto* picture = dynamic_cast<TPicture*>(source)) graphic = picture->Graphic();
  else graphic = dynamic_cast<TGraphic*>(source);
  if (!graphic) return TPersistent::Assign(source);
  PixelBuffer pixels = graphic->ToPixels();
  TBytes bmp = WriteBmp(pixels, pixels.hasAlpha ? 32 : 24);
  if (bmp.size() <= kBmpFileHeader) return;
  SetBuffer(CF_DIB, bmp.data() + kBmpFileHeader, bmp.size() - kBmpFileHeader);
}

void TClipboard::AssignTo(TPersistent* dest) {
  if (auto* metafile = dynamic_cast<TMetafile*>(dest)) {
    Open();
    TOwned<TMetafile> read;
    try {
      read.reset(ClipboardMetafile());
    } catch (...) {
      Close();
      throw;
    }
    Close();
    // Without a readable metafile the destination keeps its contents.
    if (read) metafile->Assign(read.get());
    return;
  }
  auto* picture = dynamic_cast<TPicture*>(dest);
  auto* bitmap = picture ? picture->Bitmap() : dynamic_cast<TBitmap*>(dest);
  if (!bitmap) return TPersistent::AssignTo(dest);
  Open();
  PixelBuffer pixels;
  bool ok = false;
  if (HANDLE h = GetClipboardData(CF_DIB)) {
    auto* p = static_cast<const Byte*>(GlobalLock(h));
    ok = p && ReadDib(p, GlobalSize(h), pixels);
    GlobalUnlock(h);
  }
  Close();
  if (ok) bitmap->FromPixels(pixels);
}

TClipboard* Clipboard() {
  if (!clipboard) clipboard = new TClipboard;
  return clipboard;
}

TClipboard* SetClipboard(TClipboard* newClipboard) {
  TClipboard* old = clipboard;
  // After a null the next call of Clipboard makes a new object.
  clipboard = newClipboard;
  return old;
}

}  // namespace qz
