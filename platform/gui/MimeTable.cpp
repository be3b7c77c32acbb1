// Clipboard formats to MIME types and back.
#include "platform/gui/MimeTable.h"

#include "platform/gui/ImageCodecs.h"
#include "platform/os/GlobalMemory.h"
#include "platform/rtl/CodePageConv.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Cp1252.h"

#include <QImage>
#include <QList>
#include <QUrl>

#include <algorithm>
#include <cstring>

namespace qz::gui {

namespace {

// Translates between clipboard data blocks and a QMimeData, in both directions. PutFormat stores a
// block under one or more MIME types; FormatsOf lists the clipboard formats a QMimeData can serve,
// and FormatFrom builds the block for one of them. Pictures pass through pixels or BMP bytes, and
// text through Unicode strings, with OwnTextType marking text that PutFormat stored. A named
// format without a case of its own travels as raw bytes under a private type made from its name.
constexpr std::size_t BmpFileHeaderSize = 14;
const char* const QzMimePrefix = "application/x-qz-";
const char* const FragmentStart = "<!--StartFragment-->";
const char* const FragmentEnd = "<!--EndFragment-->";
const char* const UnicodeTextMark = "unicode";  // OwnTextType's value for text put as CF_UNICODETEXT

UINT RtfFormat() { return RegisterClipboardFormat("Rich Text Format"); }
UINT HtmlFormat() { return RegisterClipboardFormat("HTML Format"); }
UINT UrlFormat() { return RegisterClipboardFormat("UniformResourceLocator"); }

bool IsText(UINT format) { return format == CF_TEXT || format == CF_OEMTEXT || format == CF_UNICODETEXT; }
bool IsPicture(UINT format) { return format == CF_DIB || format == CF_BITMAP; }

// OEM text in the system's OEM code page.
QString OemText(const QByteArray& bytes) {
  const std::array<char16_t, 256>& table = CodePageTable(static_cast<int>(GetOEMCP()));
  std::u16string text;
  // The cast keeps the index in 0 to 255; where char is signed, byte 0x80 would otherwise index at
  // -128.
  for (char c : bytes) text += table[static_cast<unsigned char>(c)];
  return QString::fromStdU16String(text);
}

// Every lone LF and lone CR becomes CR LF; CR LF stays.
QString WithSystemLineEnds(const QString& text) {
  std::u16string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  for (qsizetype i = 0, n = text.size(); i < n; ++i) {
    const char16_t c = text[i].unicode();
    if (c != u'\r' && c != u'\n') {
      out += c;
      continue;
    }
    out += u"\r\n";
    // Steps over the LF of a pair already written as one line end, so "a\r\nb\nc" becomes
    // "a\r\nb\r\nc" and not a doubled break.
    if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
  }
  return QString::fromStdU16String(out);
}

// The text of text/plain with the system's line ends.
QString PlainText(const QMimeData& mime) {
  // Text that PutFormat stored is handed back with the line ends it came with; other text is
  // normalised.
  return mime.hasFormat(OwnTextType) ? mime.text() : WithSystemLineEnds(mime.text());
}

QString QzType(UINT format) {
  AnsiString name = ClipboardFormatName(format);
  // An empty result means the format has no name and so no private type; the general branches test
  // for it.
  return name.empty() ? QString() : QzMimePrefix + QString::fromStdString(AnsiToUtf8(name));
}

QByteArray AsBytes(const TBytes& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

QByteArray BmpFromPixels(const PixelBuffer& pixels) { return AsBytes(WriteBmp(pixels, pixels.hasAlpha ? 32 : 24)); }

// The two formats carry different handles: CF_BITMAP a bitmap object, CF_DIB a global memory
// block. Hence a bitmap must not go through BlockBytes.
bool PixelsOf(UINT format, HANDLE data, PixelBuffer& pixels) {
  if (format == CF_BITMAP) return GetBitmapPixels(static_cast<HBITMAP>(data), pixels);
  QByteArray dib = BlockBytes(data);
  return ReadDib(reinterpret_cast<const Byte*>(dib.constData()), static_cast<std::size_t>(dib.size()), pixels);
}

// ---- HTML Format: a header with the byte offsets of the HTML and of the fragment in it ----------------------

QByteArray HtmlFromClipboardFormat(const QByteArray& data) {
  // Data without the header is taken to be bare HTML.
  if (!data.startsWith("Version:")) return data;
  // Reads the number between a key and the end of its line; trimming drops the CR, so
  // "StartHTML:00000097\r" gives 97. A missing key or a malformed number gives -1.
  auto offset = [&](const char* key) -> qsizetype {
    qsizetype at = data.indexOf(key);
    if (at < 0) return -1;
    at += static_cast<qsizetype>(std::strlen(key));
    qsizetype end = data.indexOf('\n', at);
    bool ok = false;
    qsizetype v = data.mid(at, end < 0 ? -1 : end - at).trimmed().toLongLong(&ok);
    return ok ? v : -1;
  };
  qsizetype start = offset("StartHTML:"), end = offset("EndHTML:");
  if (start < 0 || start > data.size()) return data;
  // A bad end is replaced by the end of the data, while a bad start returns everything. For 300
  // bytes with start 97 and end 500, bytes 97 to 300 remain.
  if (end < start || end > data.size()) end = data.size();
  return data.mid(start, end - start);
}

// The header is rebuilt around the HTML; the fragment is the marked part, or the whole HTML wrapped in a body.
QByteArray HtmlToClipboardFormat(QByteArray html) {
  qsizetype sf = html.indexOf(FragmentStart), ef = html.indexOf(FragmentEnd);
  if (sf < 0 || ef < sf) {
    html = QByteArray("<html><body>") + FragmentStart + html + FragmentEnd + "</body></html>";
    sf = html.indexOf(FragmentStart);
    // Searches from the back because the wrapped HTML may hold an end mark of its own; the last
    // one is the mark just added.
    ef = html.lastIndexOf(FragmentEnd);
  }
  // The fragment starts after its opening mark, whereas ef already points at the closing mark,
  // where the fragment ends.
  sf += static_cast<qsizetype>(std::strlen(FragmentStart));
  auto header = [](qsizetype sh, qsizetype eh, qsizetype f, qsizetype e) {
    // Padding to eight digits keeps the header's length the same for other offsets, which lets it
    // be measured with zeros first.
    auto n = [](qsizetype v) { return QByteArray::number(v).rightJustified(8, '0'); };
    return "Version:0.9\r\nStartHTML:" + n(sh) + "\r\nEndHTML:" + n(eh) + "\r\nStartFragment:" + n(f) +
           "\r\nEndFragment:" + n(e) + "\r\n";
  };
  const qsizetype h = header(0, 0, 0, 0).size();
  // The offsets count from the start of the header, which is 97 bytes long. For "<b>x</b>" the
  // wrapped HTML has 72 bytes, with the fragment at 32 to 40, so the header says StartHTML 97,
  // EndHTML 169, StartFragment 129 and EndFragment 137.
  return header(h, h + html.size(), h + sf, h + ef) + html;
}

// ---- files ------------------------------------------------------------------------------------------------

QList<QUrl> UrlsFromDrop(const QByteArray& data) {
  QList<QUrl> urls;
  if (static_cast<std::size_t>(data.size()) < sizeof(DROPFILES)) return urls;
  DROPFILES header;
  std::memcpy(&header, data.constData(), sizeof header);
  // pFiles is the offset of the names from the start of the block; one past the end gives an empty
  // list.
  if (header.pFiles > static_cast<DWORD>(data.size())) return urls;
  QByteArray names = data.mid(header.pFiles);
  if (header.fWide) {
    // Halving the size drops an odd last byte, so the copy below stays within names.
    std::u16string all(static_cast<std::size_t>(names.size()) / 2, u'\0');
    std::memcpy(all.data(), names.constData(), all.size() * 2);
    // Names are zero-terminated and an empty name ends the list: "A", zero, "B", zero, zero gives
    // two files. A last name without its zero runs to the end of the data.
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

// Wide names, as the file formats write them.
HANDLE DropFromUrls(const QList<QUrl>& urls) {
  DROPFILES header;
  header.fWide = TRUE;
  QByteArray data(reinterpret_cast<const char*>(&header), sizeof header);
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) continue;
    std::u16string name = url.toLocalFile().toStdU16String();
    // The extra unit copies the name's terminating zero, which separates it from the next one.
    data.append(reinterpret_cast<const char*>(name.c_str()), static_cast<qsizetype>((name.size() + 1) * 2));
  }
  // Two zero bytes form the empty wide name that closes the list. They are written even when no
  // URL was a local file.
  data.append(2, '\0');
  return MakeGlobal(data.constData(), static_cast<std::size_t>(data.size()));
}

// ---- links: text/x-moz-url is UTF-16 "url\ntitle" ---------------------------------------------------------

HANDLE UrlFromMoz(const QByteArray& moz) {
  // The size is in bytes and fromUtf16 counts 16-bit units.
  QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(moz.constData()), moz.size() / 2);
  return AnsiBlock(Utf8ToAnsi(text.section(u'\n', 0, 0).toStdString()));
}

// Tries the sources in order: BMP bytes as they are, then PNG, then the toolkit's own image. A PNG
// that cannot be read falls through to the image; an empty result means there is no picture.
QByteArray BmpFromMime(const QMimeData& mime) {
  QByteArray bmp = mime.data("image/bmp");
  if (!bmp.isEmpty()) return bmp;
  PixelBuffer pixels;
  QByteArray png = mime.data("image/png");
  if (!png.isEmpty() && ReadPng(reinterpret_cast<const Byte*>(png.constData()), static_cast<std::size_t>(png.size()), pixels))
    return BmpFromPixels(pixels);
  if (!mime.hasImage()) return {};
  // ARGB32 takes four bytes a pixel, which the row copies below rely on.
  QImage argb = qvariant_cast<QImage>(mime.imageData()).convertToFormat(QImage::Format_ARGB32);
  pixels = PixelBuffer(argb.width(), argb.height());
  for (int y = 0; y < argb.height(); ++y)
    std::memcpy(&pixels.at(0, y), argb.constScanLine(y), static_cast<std::size_t>(argb.width()) * 4);
  pixels.hasAlpha = argb.hasAlphaChannel();
  return BmpFromPixels(pixels);
}

}  // namespace

// ---- data blocks ------------------------------------------------------------------------------------------

HANDLE MakeGlobal(const void* data, std::size_t size) {
  // Asks for at least one byte, so that an empty payload still gets a block. The copy is then
  // skipped, and data may be null.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, std::max<std::size_t>(size, 1));
  if (!h) return nullptr;
  if (size) {
    std::memcpy(GlobalLock(h), data, size);
    GlobalUnlock(h);
  }
  return h;
}

// Returns the whole block as GlobalSize reports it, which can be longer than the text in it; text
// readers therefore cut at the first zero. A block of size 0 or one that cannot be locked gives an
// empty array.
QByteArray BlockBytes(HANDLE h) {
  SIZE_T size = GlobalSize(h);
  void* p = size ? GlobalLock(h) : nullptr;
  if (!p) return {};
  QByteArray bytes(static_cast<const char*>(p), static_cast<qsizetype>(size));
  GlobalUnlock(h);
  return bytes;
}

// Without a zero the bytes come back whole, so unterminated text is accepted.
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

// Both text blocks include the terminator that c_str guarantees: "abc" takes 4 bytes here and 8 in
// the wide form.
HANDLE AnsiBlock(const AnsiString& text) { return MakeGlobal(text.c_str(), text.size() + 1); }
HANDLE WideBlock(const std::u16string& text) { return MakeGlobal(text.c_str(), (text.size() + 1) * 2); }

// ---- pictures ---------------------------------------------------------------------------------------------

QByteArray BmpFromDib(const QByteArray& dib) {
  PixelBuffer pixels;
  if (!ReadDib(reinterpret_cast<const Byte*>(dib.constData()), static_cast<std::size_t>(dib.size()), pixels)) return {};
  return BmpFromPixels(pixels);
}

QByteArray BmpFromBitmap(HBITMAP bitmap) {
  PixelBuffer pixels;
  return GetBitmapPixels(bitmap, pixels) ? BmpFromPixels(pixels) : QByteArray();
}

HANDLE DibFromBmp(const QByteArray& bmp) {
  // A DIB is a BMP file without its 14-byte file header. The test also turns the empty array that
  // BmpFromMime gives on failure into null.
  if (static_cast<std::size_t>(bmp.size()) <= BmpFileHeaderSize) return nullptr;
  return MakeGlobal(bmp.constData() + BmpFileHeaderSize, static_cast<std::size_t>(bmp.size()) - BmpFileHeaderSize);
}

HANDLE BitmapFromBmp(const QByteArray& bmp) {
  PixelBuffer pixels;
  if (!ReadBmp(reinterpret_cast<const Byte*>(bmp.constData()), static_cast<std::size_t>(bmp.size()), pixels))
    return nullptr;
  return CreateBitmapFromPixels(pixels);
}

// ---- the table ----------------------------------------------------------------------------------------------

std::vector<QString> MimeTypesOf(UINT format) {
  if (IsText(format)) return {"text/plain", OwnTextType};
  if (IsPicture(format)) return {"image/png", "image/bmp"};
  if (format == CF_HDROP) return {"text/uri-list"};
  if (format == RtfFormat()) return {"text/rtf"};
  if (format == HtmlFormat()) return {"text/html"};
  if (format == UrlFormat()) return {"text/uri-list", QzType(format)};
  QString type = QzType(format);
  if (type.isEmpty()) return {};
  return {type};
}

// The first text put is kept, except that CF_UNICODETEXT may replace text from a narrow format.
// CF_TEXT followed by CF_UNICODETEXT ends with the Unicode text; in the opposite order CF_TEXT is
// refused.
bool TakesText(const QMimeData& mime, UINT format) {
  if (!IsText(format)) return false;
  return !mime.hasText() || (format == CF_UNICODETEXT && mime.data(OwnTextType) != UnicodeTextMark);
}

void PutFormat(QMimeData& mime, UINT format, HANDLE data) {
  if (!data) return;
  // Handled before BlockBytes because a CF_BITMAP handle is not a memory block. The first readable
  // picture wins: once image/bmp is there, a second picture format is skipped.
  if (IsPicture(format)) {
    PixelBuffer pixels;
    if (mime.hasFormat("image/bmp") || !PixelsOf(format, data, pixels)) return;
    mime.setData("image/png", AsBytes(WritePng(pixels)));
    mime.setData("image/bmp", BmpFromPixels(pixels));
    return;
  }
  QByteArray bytes = BlockBytes(data);
  if (IsText(format)) {
    if (!TakesText(mime, format)) return;
    if (format == CF_UNICODETEXT) mime.setText(QString::fromStdU16String(WideUpToZero(bytes)));
    else if (format == CF_OEMTEXT) mime.setText(OemText(UpToZero(bytes)));
    else mime.setText(QString::fromStdString(AnsiToUtf8(UpToZero(bytes).toStdString())));
    // Records which kind of text is held. TakesText compares the value on the next put, while
    // PlainText needs the type merely to be present.
    mime.setData(OwnTextType, format == CF_UNICODETEXT ? UnicodeTextMark : "1");
  } else if (format == CF_HDROP) {
    mime.setUrls(UrlsFromDrop(bytes));
  } else if (format == RtfFormat()) {
    mime.setData("text/rtf", UpToZero(bytes));
  } else if (format == HtmlFormat()) {
    mime.setData("text/html", HtmlFromClipboardFormat(UpToZero(bytes)));
  } else if (format == UrlFormat()) {
    // The toolkit offers other programs text/x-moz-url made from the first entry of text/uri-list: files,
    // when there are any, take precedence. The bytes travel whole to our processes.
    if (!mime.hasUrls()) mime.setUrls({QUrl(QString::fromStdString(AnsiToUtf8(UpToZero(bytes).toStdString())))});
    mime.setData(QzType(format), bytes);
  } else if (QString type = QzType(format); !type.isEmpty()) {
    mime.setData(type, bytes);
  }
}

std::vector<UINT> FormatsOf(const QMimeData& mime) {
  std::vector<UINT> formats;
  // Drops a format of 0 and repeats, keeping the first position, since several MIME types can lead
  // to the same format: image/png and image/bmp both ask for CF_DIB and CF_BITMAP.
  auto add = [&](UINT f) {
    if (f && std::find(formats.begin(), formats.end(), f) == formats.end()) formats.push_back(f);
  };
  // With this mark present, a URL list is not offered as CF_HDROP.
  const bool temporaryFiles = mime.hasFormat(TemporaryFilesType);
  for (const QString& type : mime.formats()) {
    // These two are marks between the functions here, not data to offer.
    if (type == TemporaryFilesType || type == OwnTextType) continue;
    // The format's name is what follows the prefix up to a semicolon:
    // "application/x-qz-Foo;index=0" registers "Foo".
    if (type.startsWith(QzMimePrefix))  // parameters such as ";index=0" aside
      add(RegisterClipboardFormat(Utf8ToAnsi(type.mid(static_cast<qsizetype>(std::strlen(QzMimePrefix))).section(u';', 0, 0).toStdString()).c_str()));
    else if (type.startsWith("text/plain")) add(CF_TEXT), add(CF_UNICODETEXT);
    else if (type == "text/rtf" || type == "text/richtext") add(RtfFormat());
    else if (type == "text/html") add(HtmlFormat());
    else if (type == "text/uri-list" && !temporaryFiles) add(CF_HDROP);
    else if (type == "text/x-moz-url") add(UrlFormat());
    else if (type.startsWith("image/") || type == "application/x-qt-image") add(CF_DIB), add(CF_BITMAP);
  }
  return formats;
}

HANDLE FormatFrom(const QMimeData& mime, UINT format) {
  if (format == CF_TEXT && mime.hasText()) return AnsiBlock(Utf8ToAnsi(PlainText(mime).toStdString()));
  if (format == CF_UNICODETEXT && mime.hasText()) return WideBlock(PlainText(mime).toStdU16String());
  if (format == CF_HDROP && mime.hasUrls()) return DropFromUrls(mime.urls());
  // This branch always returns, so a picture format never reaches the private types below.
  if (IsPicture(format)) {
    QByteArray bmp = BmpFromMime(mime);
    return format == CF_DIB ? DibFromBmp(bmp) : BitmapFromBmp(bmp);
  }
  if (format == HtmlFormat() && mime.hasFormat("text/html")) {
    QByteArray html = HtmlToClipboardFormat(mime.data("text/html"));
    // One byte more than the size takes in the zero that QByteArray keeps after its data, so the
    // block is terminated.
    return MakeGlobal(html.constData(), static_cast<std::size_t>(html.size()) + 1);
  }
  if (format == RtfFormat()) {
    const char* type = mime.hasFormat("text/rtf") ? "text/rtf" : mime.hasFormat("text/richtext") ? "text/richtext" : nullptr;
    if (!type) return nullptr;
    // Cuts at the first zero, then the block gets exactly one back, whether or not the source was
    // terminated.
    QByteArray rtf = UpToZero(mime.data(type));
    return MakeGlobal(rtf.constData(), static_cast<std::size_t>(rtf.size()) + 1);
  }
  // Comes before the link conversion below, so a link that PutFormat stored returns with its
  // original bytes instead of being rebuilt from text/x-moz-url.
  if (QString type = QzType(format); !type.isEmpty() && mime.hasFormat(type)) {
    QByteArray bytes = mime.data(type);
    return MakeGlobal(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  }
  if (format == UrlFormat() && mime.hasFormat("text/x-moz-url")) return UrlFromMoz(mime.data("text/x-moz-url"));
  return nullptr;
}

}  // namespace qz::gui
