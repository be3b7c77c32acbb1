// The clipboard: data blocks held by the process while it owns the clipboard, published to the desktop
// clipboard when the clipboard is closed after a change, and data of other programs read through the MIME
// mapping of the platform.
#include "platform/gui/Beep.h"
#include "platform/gui/Metafiles.h"
#include "platform/gui/MimeTable.h"
#include "platform/gui/QtBridge.h"
#include "platform/os/GlobalMemory.h"
#include "platform/rtl/LastError.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cstring>

namespace qz {

using namespace gui;

namespace {

// Emulates the Windows clipboard calls on top of QClipboard. One static state records who has the
// clipboard open, who owns it and which blocks this process holds. A writer calls OpenClipboard,
// EmptyClipboard, SetClipboardData and CloseClipboard in that order: emptying makes the content
// local, and closing hands the held blocks to the desktop. Readers get held or converted blocks
// while the content is local, and otherwise data converted from the desktop's MIME object. A
// change signal from the desktop ends local ownership.
constexpr DWORD ErrorClipboardNotOpen = 1418;

struct Entry {
  UINT format = 0;
  HANDLE data = nullptr;  // null: promised, rendered by the owner on request
};

struct ClipboardState {
  bool open = false;
  HWND openWindow = nullptr;
  HWND owner = nullptr;
  bool changed = false;     // data set since the clipboard was opened
  bool local = false;       // `entries` are the clipboard's content (this process owns it)
  bool rendering = false;   // the owner answers WM_RENDERFORMAT
  bool publishing = false;  // our own change of the desktop clipboard
  bool connected = false;
  // Compared by address with the desktop's current object to see whether our content is still
  // there. Not owned here, since QClipboard takes the object over.
  const QMimeData* published = nullptr;
  std::vector<Entry> entries;
  std::vector<Entry> derived;  // converted on request; freed when the content changes
};

ClipboardState& St() {
  static ClipboardState state;
  return state;
}

bool IsGdiFormat(UINT format) { return format == CF_BITMAP || format == CF_PALETTE; }

// Picks the release call by format, because the handles are of different kinds. A promise has a
// null handle and nothing to free.
void FreeData(const Entry& e) {
  if (!e.data) return;
  if (IsGdiFormat(e.format)) return static_cast<void>(DeleteObject(static_cast<HGDIOBJ>(e.data)));
  if (e.format == CF_ENHMETAFILE) return static_cast<void>(DeleteEnhMetaFile(static_cast<HENHMETAFILE>(e.data)));
  // The block of a metafile picture only carries the handle of the metafile, which has to be
  // deleted before the block. The size check keeps a shorter block from being read as the
  // structure.
  if (e.format == CF_METAFILEPICT && GlobalSize(e.data) >= sizeof(METAFILEPICT)) {
    DeleteMetaFile(static_cast<const METAFILEPICT*>(GlobalLock(e.data))->hMF);
    GlobalUnlock(e.data);
  }
  GlobalFree(e.data);
}

void FreeAll(std::vector<Entry>& list) {
  for (const Entry& e : list) FreeData(e);
  list.clear();
}

Entry* FindIn(std::vector<Entry>& list, UINT format) {
  auto it = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.format == format; });
  return it == list.end() ? nullptr : &*it;
}

// ---- the desktop clipboard ---------------------------------------------------------------------------------

QClipboard* Desktop() {
  gui::EnsureGui();
  return QGuiApplication::clipboard();
}

void SendTo(HWND hwnd, UINT msg, WPARAM wParam) {
  if (hwnd && IsWindow(hwnd)) SendMessage(hwnd, msg, wParam, 0);
}

// Another program took the clipboard: our data goes, the owner is told.
void LoseOwnership() {
  ClipboardState& st = St();
  HWND owner = st.owner;
  bool wasLocal = st.local;
  FreeAll(st.entries);
  FreeAll(st.derived);
  st.local = false;
  st.owner = nullptr;
  st.published = nullptr;
  if (wasLocal) SendTo(owner, WM_DESTROYCLIPBOARD, 0);
}

// Connects once per process; a second connection would run the handler twice for one change.
void WatchDesktop() {
  ClipboardState& st = St();
  if (st.connected) return;
  st.connected = true;
  QObject::connect(Desktop(), &QClipboard::dataChanged, [] {
    ClipboardState& s = St();
    if (s.publishing) return;
    if (s.local && s.published && QGuiApplication::clipboard()->mimeData() != s.published) LoseOwnership();
    else if (!s.local) FreeAll(s.derived);  // another program's new content: nothing read of the old stays
  });
}

// Formats that follow from those held: text in both encodings, pictures as DIB and bitmap.
std::vector<UINT> LocalFormats() {
  std::vector<UINT> formats;
  for (const Entry& e : St().entries) formats.push_back(e.format);
  auto has = [&](UINT f) { return std::find(formats.begin(), formats.end(), f) != formats.end(); };
  // Collected apart and appended last, so held formats come first. Entries CF_TEXT and CF_DIB give
  // CF_TEXT, CF_DIB, CF_UNICODETEXT, CF_BITMAP.
  std::vector<UINT> extra;
  if (has(CF_TEXT) && !has(CF_UNICODETEXT)) extra.push_back(CF_UNICODETEXT);
  if (has(CF_UNICODETEXT) && !has(CF_TEXT)) extra.push_back(CF_TEXT);
  if (has(CF_DIB) && !has(CF_BITMAP)) extra.push_back(CF_BITMAP);
  if (has(CF_BITMAP) && !has(CF_DIB)) extra.push_back(CF_DIB);
  formats.insert(formats.end(), extra.begin(), extra.end());
  return formats;
}

std::vector<UINT> Formats() {
  if (St().local) return LocalFormats();
  const QMimeData* mime = Desktop()->mimeData();
  return mime ? FormatsOf(*mime) : std::vector<UINT>();
}

// Asks the owner to render a promised format.
HANDLE Rendered(UINT format) {
  ClipboardState& st = St();
  Entry* e = FindIn(st.entries, format);
  if (e && !e->data && st.owner) {
    // While this is set, SetClipboardData accepts the owner's answer without checking that the
    // clipboard is open.
    st.rendering = true;
    SendTo(st.owner, WM_RENDERFORMAT, format);
    st.rendering = false;
    // The answer may have added entries and moved the vector's storage, so the earlier pointer is
    // not used again. The data is still null if the owner set nothing.
    e = FindIn(st.entries, format);
  }
  return e ? e->data : nullptr;
}

// A format derived from another held locally.
HANDLE DeriveLocal(UINT format) {
  // Converts only from entries, not from earlier conversions; a source that is itself a promise is
  // rendered first.
  auto held = [](UINT f) -> HANDLE { return FindIn(St().entries, f) ? Rendered(f) : nullptr; };
  switch (format) {
    case CF_TEXT:
      if (HANDLE w = held(CF_UNICODETEXT)) return AnsiBlock(WideToAnsi(WideUpToZero(BlockBytes(w))));
      break;
    case CF_UNICODETEXT:
      if (HANDLE a = held(CF_TEXT)) return WideBlock(AnsiToWide(UpToZero(BlockBytes(a)).toStdString()));
      break;
    case CF_DIB:
      if (HANDLE b = held(CF_BITMAP)) return DibFromBmp(BmpFromBitmap(static_cast<HBITMAP>(b)));
      break;
    case CF_BITMAP:
      if (HANDLE d = held(CF_DIB)) return BitmapFromBmp(BmpFromDib(BlockBytes(d)));
      break;
  }
  return nullptr;
}

void Publish() {
  ClipboardState& st = St();
  // Asks for the promised formats before the MIME object is filled. The loop uses an index because
  // rendering can append entries, which would invalidate iterators.
  for (std::size_t i = 0; i < st.entries.size(); ++i) Rendered(st.entries[i].format);
  auto* mime = new QMimeData;
  for (const Entry& e : st.entries) PutFormat(*mime, e.format, e.data);
  WatchDesktop();
  // setMimeData can raise dataChanged while `published` still has the old pointer; without the
  // flag the handler would take the new object for another program's and free the entries.
  st.publishing = true;
  Desktop()->setMimeData(mime);
  st.publishing = false;
  st.published = mime;
}

bool RequireOpen() {
  if (St().open) return true;
  SetLastError(ErrorClipboardNotOpen);
  return false;
}

}  // namespace

BOOL OpenClipboard(HWND owner) {
  ClipboardState& st = St();
  // The window that has it open may open it again. Nothing is counted, so a single CloseClipboard
  // ends it.
  if (st.open && st.openWindow != owner) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  WatchDesktop();
  st.open = true;
  st.openWindow = owner;
  return TRUE;
}

BOOL CloseClipboard() {
  ClipboardState& st = St();
  if (!RequireOpen()) return FALSE;
  if (st.changed && st.local) Publish();
  st.open = false;
  st.openWindow = nullptr;
  // Cleared after Publish, because rendering a promise runs SetClipboardData, which sets the flag
  // again.
  st.changed = false;
  return TRUE;
}

BOOL EmptyClipboard() {
  ClipboardState& st = St();
  if (!RequireOpen()) return FALSE;
  // Saved before the fields are overwritten: the previous owner is told only if the content was
  // local and another window is taking over.
  HWND oldOwner = st.owner;
  bool wasLocal = st.local;
  FreeAll(st.entries);
  FreeAll(st.derived);
  if (wasLocal && oldOwner != st.openWindow) SendTo(oldOwner, WM_DESTROYCLIPBOARD, 0);
  st.owner = st.openWindow;
  st.local = true;
  st.changed = true;
  return TRUE;
}

// Takes the block over, so the caller must not free it after success. Null data stores a promise,
// which Rendered resolves on the first request or at publishing.
HANDLE SetClipboardData(UINT format, HANDLE data) {
  ClipboardState& st = St();
  if (!st.rendering && !RequireOpen()) return nullptr;
  // Data can be added only once EmptyClipboard has made the content local. Format 0 is refused
  // because EnumClipboardFormats uses it as start and end mark.
  if (!st.local || format == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Conversions may stem from the data being replaced, so handles handed out for them end here.
  FreeAll(st.derived);
  if (Entry* e = FindIn(st.entries, format)) {
    // Setting the handle already held must not free it, as the entry goes on using it.
    if (e->data != data) FreeData(*e);
    e->data = data;
  } else {
    st.entries.push_back(Entry{format, data});
  }
  st.changed = true;
  return data;
}

// Looks at held entries, then at earlier conversions, then converts. The result stays the
// clipboard's property and lasts until the content changes.
HANDLE GetClipboardData(UINT format) {
  ClipboardState& st = St();
  if (!RequireOpen()) return nullptr;
  if (st.local && FindIn(st.entries, format)) return Rendered(format);
  if (Entry* e = FindIn(st.derived, format)) return e->data;
  std::vector<UINT> formats = Formats();
  if (std::find(formats.begin(), formats.end(), format) == formats.end()) return nullptr;
  const QMimeData* mime = st.local ? nullptr : Desktop()->mimeData();
  HANDLE h = st.local ? DeriveLocal(format) : mime ? FormatFrom(*mime, format) : nullptr;
  // Stored after the conversion, because rendering its source can empty `derived`. A repeated
  // request then gets the same handle.
  if (h) st.derived.push_back(Entry{format, h});
  return h;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  std::vector<UINT> formats = Formats();
  return std::find(formats.begin(), formats.end(), format) != formats.end();
}

UINT EnumClipboardFormats(UINT format) {
  if (!RequireOpen()) return 0;
  // Zero means both end of list and failure; a cleared error code lets the caller tell them apart.
  SetLastError(ERROR_SUCCESS);
  std::vector<UINT> formats = Formats();
  if (format == 0) return formats.empty() ? 0 : formats.front();
  auto it = std::find(formats.begin(), formats.end(), format);
  // With CF_TEXT and CF_UNICODETEXT listed, CF_TEXT yields CF_UNICODETEXT and that yields 0, as
  // does a format not listed.
  return it == formats.end() || ++it == formats.end() ? 0 : *it;
}

int CountClipboardFormats() { return static_cast<int>(Formats().size()); }

HWND GetClipboardOwner() {
  ClipboardState& st = St();
  // The owner window may have been destroyed since it emptied the clipboard, hence the check.
  return st.local && st.owner && IsWindow(st.owner) ? st.owner : nullptr;
}

HWND GetOpenClipboardWindow() { return St().open ? St().openWindow : nullptr; }

std::function<void(UINT)> MessageBeepHandler;

void (*DesktopBell)() = RingXBell;

// An installed handler replaces the desktop bell, and only the handler learns the type.
BOOL MessageBeep(UINT type) {
  if (MessageBeepHandler) MessageBeepHandler(type);
  else if (DesktopBell) DesktopBell();
  return TRUE;
}

}  // namespace qz
