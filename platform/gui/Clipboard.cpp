// The clipboard: data blocks held by the process while it owns the clipboard, published to the desktop
// clipboard when the clipboard is closed after a change, and data of other programs read through the MIME
// mapping of the platform.
#include "platform/gui/ImageCodecs.h"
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

namespace {

constexpr DWORD ErrorClipboardNotOpen = 1418;
constexpr std::size_t BmpFileHeaderSize = 14;
const char* const QzMimePrefix = "application/x-qz-";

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
  const QMimeData* published = nullptr;
  std::vector<Entry> entries;
  std::vector<Entry> derived;  // converted on request; freed when the content changes
};

ClipboardState& St() {
  static ClipboardState state;
  return state;
}

UINT RtfFormat() { return RegisterClipboardFormat("Rich Text Format"); }
UINT HtmlFormat() { return RegisterClipboardFormat("HTML Format"); }

bool IsGdiFormat(UINT format) { return format == CF_BITMAP || format == CF_PALETTE; }

void FreeData(const Entry& e) {
  if (!e.data) return;
  if (IsGdiFormat(e.format)) DeleteObject(static_cast<HGDIOBJ>(e.data));
  else GlobalFree(e.data);
}

void FreeAll(std::vector<Entry>& list) {
  for (const Entry& e : list) FreeData(e);
  list.clear();
}

Entry* FindIn(std::vector<Entry>& list, UINT format) {
  auto it = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.format == format; });
  return it == list.end() ? nullptr : &*it;
}

// ---- data blocks ------------------------------------------------------------------------------------------

HANDLE MakeGlobal(const void* data, std::size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, std::max<std::size_t>(size, 1));
  if (!h) return nullptr;
  if (size) {
    std::memcpy(GlobalLock(h), data, size);
    GlobalUnlock(h);
  }
  return h;
}

QByteArray BlockBytes(HANDLE h) {
  SIZE_T size = GlobalSize(h);
  void* p = size ? GlobalLock(h) : nullptr;
  if (!p) return {};
  QByteArray bytes(static_cast<const char*>(p), static_cast<qsizetype>(size));
  GlobalUnlock(h);
  return bytes;
}

// The bytes up to the first zero (text formats).
QByteArray UpToZero(const QByteArray& bytes) {
  qsizetype end = bytes.indexOf('\0');
  return end < 0 ? bytes : bytes.left(end);
}

std::u16string WideUpToZero(const QByteArray& bytes) {
  std::u16string s(static_cast<std::size_t>(bytes.size()) / 2, u'\0');
  std::memcpy(s.data(), bytes.constData(), s.size() * 2);
  if (std::size_t end = s.find(u'\0'); end != std::u16string::npos) s.resize(end);
  return s;
}

HANDLE AnsiBlock(const AnsiString& text) { return MakeGlobal(text.c_str(), text.size() + 1); }
HANDLE WideBlock(const std::u16string& text) { return MakeGlobal(text.c_str(), (text.size() + 1) * 2); }

// ---- HTML Format: a header with the offsets of the HTML and of the fragment in it ----------------------------

QByteArray HtmlFromClipboardFormat(const QByteArray& data) {
  if (!data.startsWith("Version:")) return data;
  auto offset = [&](const char* key) -> qsizetype {
    qsizetype at = data.indexOf(key);
    if (at < 0) return -1;
    bool ok = false;
    qsizetype end = data.indexOf('\n', at);
    qsizetype v = data.mid(at + std::strlen(key), end < 0 ? -1 : end - at - std::strlen(key)).trimmed().toLongLong(&ok);
    return ok ? v : -1;
  };
  qsizetype start = offset("StartHTML:"), end = offset("EndHTML:");
  if (start < 0 || start > data.size()) return data;
  if (end < start || end > data.size()) end = data.size();
  return data.mid(start, end - start);
}

QByteArray HtmlToClipboardFormat(const QByteArray& html) {
  const QByteArray before = "<html><body><!--StartFragment-->", after = "<!--EndFragment--></body></html>";
  auto header = [](qsizetype sh, qsizetype eh, qsizetype sf, qsizetype ef) {
    return QByteArray("Version:0.9\r\nStartHTML:") + QByteArray::number(sh).rightJustified(10, '0') +
           "\r\nEndHTML:" + QByteArray::number(eh).rightJustified(10, '0') + "\r\nStartFragment:" +
           QByteArray::number(sf).rightJustified(10, '0') + "\r\nEndFragment:" +
           QByteArray::number(ef).rightJustified(10, '0') + "\r\n";
  };
  qsizetype h = header(0, 0, 0, 0).size();
  QByteArray body = before + html + after;
  return header(h, h + body.size(), h + before.size(), h + before.size() + html.size()) + body;
}

// ---- files ------------------------------------------------------------------------------------------------

QList<QUrl> UrlsFromDrop(const QByteArray& data) {
  QList<QUrl> urls;
  if (static_cast<std::size_t>(data.size()) < sizeof(DROPFILES)) return urls;
  DROPFILES header;
  std::memcpy(&header, data.constData(), sizeof header);
  if (header.pFiles > static_cast<DWORD>(data.size())) return urls;
  QByteArray names = data.mid(header.pFiles);
  if (header.fWide) {
    std::u16string all(static_cast<std::size_t>(names.size()) / 2, u'\0');
    std::memcpy(all.data(), names.constData(), all.size() * 2);
    for (std::size_t at = 0; at < all.size() && all[at];) {
      std::size_t end = all.find(u'\0', at);
      if (end == std::u16string::npos) end = all.size();
      urls.push_back(QUrl::fromLocalFile(QString::fromStdU16String(all.substr(at, end - at))));
      at = end + 1;
    }
  } else {
    for (qsizetype at = 0; at < names.size() && names[at];) {
      qsizetype end = names.indexOf('\0', at);
      if (end < 0) end = names.size();
      std::string name(names.constData() + at, static_cast<std::size_t>(end - at));
      urls.push_back(QUrl::fromLocalFile(QString::fromStdString(AnsiToUtf8(name))));
      at = end + 1;
    }
  }
  return urls;
}

HANDLE DropFromUrls(const QList<QUrl>& urls) {
  QByteArray data(sizeof(DROPFILES), '\0');
  DROPFILES header;
  std::memcpy(data.data(), &header, sizeof header);
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) continue;
    AnsiString name = Utf8ToAnsi(url.toLocalFile().toStdString());
    data.append(name.data(), static_cast<qsizetype>(name.size()));
    data.append('\0');
  }
  data.append('\0');
  return MakeGlobal(data.constData(), static_cast<std::size_t>(data.size()));
}

// ---- pictures ---------------------------------------------------------------------------------------------

QByteArray BmpFromDib(const QByteArray& dib) {
  PixelBuffer pixels;
  int bits = 24;
  if (!ReadDib(reinterpret_cast<const Byte*>(dib.constData()), static_cast<std::size_t>(dib.size()), pixels, &bits))
    return {};
  TBytes bmp = WriteBmp(pixels, pixels.hasAlpha ? 32 : 24);
  return QByteArray(reinterpret_cast<const char*>(bmp.data()), static_cast<qsizetype>(bmp.size()));
}

QByteArray BmpFromBitmap(HBITMAP bitmap) {
  PixelBuffer pixels;
  if (!GetBitmapPixels(bitmap, pixels)) return {};
  TBytes bmp = WriteBmp(pixels, pixels.hasAlpha ? 32 : 24);
  return QByteArray(reinterpret_cast<const char*>(bmp.data()), static_cast<qsizetype>(bmp.size()));
}

HANDLE DibFromBmp(const QByteArray& bmp) {
  if (static_cast<std::size_t>(bmp.size()) <= BmpFileHeaderSize) return nullptr;
  return MakeGlobal(bmp.constData() + BmpFileHeaderSize, static_cast<std::size_t>(bmp.size()) - BmpFileHeaderSize);
}

HANDLE BitmapFromBmp(const QByteArray& bmp) {
  PixelBuffer pixels;
  if (!ReadBmp(reinterpret_cast<const Byte*>(bmp.constData()), static_cast<std::size_t>(bmp.size()), pixels))
    return nullptr;
  return CreateBitmapFromPixels(pixels);
}

QByteArray BmpFromImage(const QImage& image) {
  QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  PixelBuffer pixels(argb.width(), argb.height());
  for (int y = 0; y < argb.height(); ++y)
    std::memcpy(&pixels.at(0, y), argb.constScanLine(y), static_cast<std::size_t>(argb.width()) * 4);
  pixels.hasAlpha = argb.hasAlphaChannel();
  TBytes bmp = WriteBmp(pixels, pixels.hasAlpha ? 32 : 24);
  return QByteArray(reinterpret_cast<const char*>(bmp.data()), static_cast<qsizetype>(bmp.size()));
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

void WatchDesktop() {
  ClipboardState& st = St();
  if (st.connected) return;
  st.connected = true;
  QObject::connect(Desktop(), &QClipboard::dataChanged, [] {
    ClipboardState& s = St();
    if (!s.publishing && s.local && s.published && QGuiApplication::clipboard()->mimeData() != s.published)
      LoseOwnership();
  });
}

// The formats another program offers, as clipboard formats.
std::vector<UINT> ForeignFormats() {
  std::vector<UINT> formats;
  auto add = [&](UINT f) {
    if (f && std::find(formats.begin(), formats.end(), f) == formats.end()) formats.push_back(f);
  };
  const QMimeData* mime = Desktop()->mimeData();
  if (!mime) return formats;
  for (const QString& type : mime->formats()) {
    if (type.startsWith(QzMimePrefix)) add(RegisterClipboardFormat(Utf8ToAnsi(type.mid(static_cast<qsizetype>(std::strlen(QzMimePrefix))).toStdString()).c_str()));
    else if (type.startsWith("text/plain")) add(CF_TEXT), add(CF_UNICODETEXT);
    else if (type == "text/rtf" || type == "text/richtext") add(RtfFormat());
    else if (type == "text/html") add(HtmlFormat());
    else if (type == "text/uri-list") add(CF_HDROP);
    else if (type.startsWith("image/") || type == "application/x-qt-image") add(CF_DIB), add(CF_BITMAP);
  }
  return formats;
}

// Formats that follow from those held: text in both encodings, pictures as DIB and bitmap.
std::vector<UINT> LocalFormats() {
  std::vector<UINT> formats;
  for (const Entry& e : St().entries) formats.push_back(e.format);
  auto has = [&](UINT f) { return std::find(formats.begin(), formats.end(), f) != formats.end(); };
  std::vector<UINT> extra;
  if (has(CF_TEXT) && !has(CF_UNICODETEXT)) extra.push_back(CF_UNICODETEXT);
  if (has(CF_UNICODETEXT) && !has(CF_TEXT)) extra.push_back(CF_TEXT);
  if (has(CF_DIB) && !has(CF_BITMAP)) extra.push_back(CF_BITMAP);
  if (has(CF_BITMAP) && !has(CF_DIB)) extra.push_back(CF_DIB);
  formats.insert(formats.end(), extra.begin(), extra.end());
  return formats;
}

std::vector<UINT> Formats() { return St().local ? LocalFormats() : ForeignFormats(); }

// Asks the owner to render a promised format.
HANDLE Rendered(UINT format) {
  ClipboardState& st = St();
  Entry* e = FindIn(st.entries, format);
  if (e && !e->data && st.owner) {
    st.rendering = true;
    SendTo(st.owner, WM_RENDERFORMAT, format);
    st.rendering = false;
    e = FindIn(st.entries, format);
  }
  return e ? e->data : nullptr;
}

// A format derived from another held locally.
HANDLE DeriveLocal(UINT format) {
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

HANDLE ConvertForeign(UINT format) {
  const QMimeData* mime = Desktop()->mimeData();
  if (!mime) return nullptr;
  if (format == CF_TEXT && mime->hasText()) return AnsiBlock(Utf8ToAnsi(mime->text().toStdString()));
  if (format == CF_UNICODETEXT && mime->hasText()) return WideBlock(mime->text().toStdU16String());
  if (format == CF_HDROP && mime->hasUrls()) return DropFromUrls(mime->urls());
  if (format == CF_DIB || format == CF_BITMAP) {
    QByteArray bmp = mime->data("image/bmp");
    if (bmp.isEmpty() && mime->hasImage()) bmp = BmpFromImage(qvariant_cast<QImage>(mime->imageData()));
    return format == CF_DIB ? DibFromBmp(bmp) : BitmapFromBmp(bmp);
  }
  if (format == HtmlFormat() && mime->hasHtml()) {
    QByteArray html = HtmlToClipboardFormat(mime->html().toUtf8());
    html.append('\0');
    return MakeGlobal(html.constData(), static_cast<std::size_t>(html.size()));
  }
  if (format == RtfFormat()) {
    QByteArray rtf = mime->data("text/rtf");
    if (rtf.isEmpty()) rtf = mime->data("text/richtext");
    rtf.append('\0');
    return MakeGlobal(rtf.constData(), static_cast<std::size_t>(rtf.size()));
  }
  AnsiString name = ClipboardFormatName(format);
  if (name.empty()) return nullptr;
  QByteArray bytes = mime->data(QzMimePrefix + QString::fromStdString(AnsiToUtf8(name)));
  return MakeGlobal(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Adds one held format to the data published on the desktop.
void PublishEntry(QMimeData& mime, const Entry& e) {
  if (!e.data) return;
  if (e.format == CF_BITMAP) {
    if (!mime.hasFormat("image/bmp")) mime.setData("image/bmp", BmpFromBitmap(static_cast<HBITMAP>(e.data)));
    return;
  }
  QByteArray bytes = BlockBytes(e.data);
  if (e.format == CF_TEXT || e.format == CF_OEMTEXT) {
    if (!mime.hasText()) mime.setText(QString::fromStdString(AnsiToUtf8(UpToZero(bytes).toStdString())));
  } else if (e.format == CF_UNICODETEXT) {
    if (!mime.hasText()) mime.setText(QString::fromStdU16String(WideUpToZero(bytes)));
  } else if (e.format == CF_DIB) {
    mime.setData("image/bmp", BmpFromDib(bytes));
  } else if (e.format == CF_HDROP) {
    mime.setUrls(UrlsFromDrop(bytes));
  } else if (e.format == RtfFormat()) {
    mime.setData("text/rtf", UpToZero(bytes));
  } else if (e.format == HtmlFormat()) {
    mime.setHtml(QString::fromUtf8(HtmlFromClipboardFormat(UpToZero(bytes))));
  } else if (AnsiString name = ClipboardFormatName(e.format); !name.empty()) {
    mime.setData(QzMimePrefix + QString::fromStdString(AnsiToUtf8(name)), bytes);
  }
}

void Publish() {
  ClipboardState& st = St();
  for (std::size_t i = 0; i < st.entries.size(); ++i) Rendered(st.entries[i].format);
  auto* mime = new QMimeData;
  for (const Entry& e : st.entries) PublishEntry(*mime, e);
  WatchDesktop();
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
  st.changed = false;
  return TRUE;
}

BOOL EmptyClipboard() {
  ClipboardState& st = St();
  if (!RequireOpen()) return FALSE;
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

HANDLE SetClipboardData(UINT format, HANDLE data) {
  ClipboardState& st = St();
  if (!st.rendering && !RequireOpen()) return nullptr;
  if (!st.local || format == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  FreeAll(st.derived);
  if (Entry* e = FindIn(st.entries, format)) {
    if (e->data != data) FreeData(*e);
    e->data = data;
  } else {
    st.entries.push_back(Entry{format, data});
  }
  st.changed = true;
  return data;
}

HANDLE GetClipboardData(UINT format) {
  ClipboardState& st = St();
  if (!RequireOpen()) return nullptr;
  if (st.local && FindIn(st.entries, format)) return Rendered(format);
  if (Entry* e = FindIn(st.derived, format)) return e->data;
  std::vector<UINT> formats = Formats();
  if (std::find(formats.begin(), formats.end(), format) == formats.end()) return nullptr;
  HANDLE h = st.local ? DeriveLocal(format) : ConvertForeign(format);
  if (h) st.derived.push_back(Entry{format, h});
  return h;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  std::vector<UINT> formats = Formats();
  return std::find(formats.begin(), formats.end(), format) != formats.end();
}

UINT EnumClipboardFormats(UINT format) {
  if (!RequireOpen()) return 0;
  SetLastError(ERROR_SUCCESS);
  std::vector<UINT> formats = Formats();
  if (format == 0) return formats.empty() ? 0 : formats.front();
  auto it = std::find(formats.begin(), formats.end(), format);
  return it == formats.end() || ++it == formats.end() ? 0 : *it;
}

int CountClipboardFormats() { return static_cast<int>(Formats().size()); }

HWND GetClipboardOwner() {
  ClipboardState& st = St();
  return st.local && st.owner && IsWindow(st.owner) ? st.owner : nullptr;
}

HWND GetOpenClipboardWindow() { return St().open ? St().openWindow : nullptr; }

BOOL MessageBeep(UINT) { return TRUE; }

}  // namespace qz
