// The one table between clipboard formats and MIME types, shared by the clipboard and drag and drop: the
// standard formats travel as the types other desktop programs read, every other registered format as
// application/x-qz-<name> with its bytes unchanged. Only .cpp files of platform/gui include this header.
#pragma once

#include "platform/gui/WinUser.h"

#include <QByteArray>
#include <QMimeData>
#include <QString>

#include <string>
#include <vector>

namespace qz::gui {

// A new global block with the bytes (never of size 0).
HANDLE MakeGlobal(const void* data, std::size_t size);
QByteArray BlockBytes(HANDLE h);
// Text blocks end at their first zero.
QByteArray UpToZero(const QByteArray& bytes);
std::u16string WideUpToZero(const QByteArray& bytes);
HANDLE AnsiBlock(const AnsiString& text);
HANDLE WideBlock(const std::u16string& text);

// Pictures between the packed DIB, bitmaps and BMP files; empty or null when malformed.
QByteArray BmpFromDib(const QByteArray& dib);
QByteArray BmpFromBitmap(HBITMAP bitmap);
HANDLE DibFromBmp(const QByteArray& bmp);
HANDLE BitmapFromBmp(const QByteArray& bmp);

// Marks a text/uri-list of temporary files written for virtual files: our processes take the virtual files.
inline const char* const TemporaryFilesType = "application/x-qz-temporary-files";

// Marks the text/plain of our processes, whose line ends are the system's CR LF already: it is taken as it
// is, while another program's lone LF and CR become CR LF.
inline const char* const OwnTextType = "application/x-qz-own-text";

// The MIME types the format travels as (empty: the format does not travel).
std::vector<QString> MimeTypesOf(UINT format);
// Whether the text format's data becomes the MIME data's text: the first text put, and the Unicode text over
// an 8-bit one put before it, whatever the order (the desktop's text is the Unicode one whenever there is
// one). False for any other format.
bool TakesText(const QMimeData& mime, UINT format);
// Adds the format's data (a global block; a bitmap for CF_BITMAP) under its types; types already set stay,
// but for a text that TakesText.
void PutFormat(QMimeData& mime, UINT format, HANDLE data);
// The formats the MIME data gives, in the order of its types.
std::vector<UINT> FormatsOf(const QMimeData& mime);
// A new block (a bitmap for CF_BITMAP) of the format made from the MIME data; null when it has none.
HANDLE FormatFrom(const QMimeData& mime, UINT format);

}  // namespace qz::gui
