// OLE transfer: the stream on global memory, media, drop target registration and the drag loop on the queue.
#include "platform/gui/ImageCodecs.h"
#include "platform/gui/Ole.h"
#include "platform/gui/QtBridge.h"
#include "platform/classes/Components.h"
#include "platform/os/ClipboardFormats.h"
#include "platform/os/Modules.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/LastError.h"
#include "tests/platform_gui/WmTestSupport.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QClipboard>
#include <QMimeData>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace qz {
namespace {

using namespace wmtest;

// The base of the fakes below: it implements the three IUnknown calls by counting alone. Release
// deletes nothing, because the fakes live on the stack or in the fixture, so a test can still read
// `refs` after the code under test has let go. FormatList, which lives on the heap, overrides
// Release to delete itself.
template <class I>
class Counted : public I {
 public:
  // No other interface is on offer; the result pointer is cleared so that a caller who ignores the
  // return value doesn't use a stray one.
  HRESULT QueryInterface(const TGUID&, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  // Starts at 1 for the test that owns the object. A registered drop target therefore shows 2, and
  // 1 again after it is revoked; a higher count would mean a reference nobody gave back.
  ULONG refs = 1;
};

// A target that logs its calls and answers with a fixed effect; the call named by `raising` raises.
struct LoggingTarget : Counted<IDropTarget> {
  // A mask over the effects offered to the target: with copy and move offered and DROPEFFECT_COPY
  // here, the caller gets copy. DROPEFFECT_NONE refuses everything.
  DWORD answer = DROPEFFECT_COPY;
  // One of the letters E, O, L and D that the calls log; 0 matches none of them, so nothing
  // raises.
  char raising = 0;
  std::string log;
  POINT dropPoint{};
  DWORD dropKeys = 0;
  HRESULT DragEnter(IDataObject*, DWORD, POINT, DWORD* effect) override {
    Log('E');
    *effect &= answer;
    return S_OK;
  }
  HRESULT DragOver(DWORD, POINT, DWORD* effect) override {
    Log('O');
    *effect &= answer;
    return S_OK;
  }
  // Leaving has no effect to answer with, so the log entry, or the raise, is all a test can see of
  // it.
  HRESULT DragLeave() override {
    Log('L');
    return S_OK;
  }
  // Point and keys are kept only when the call doesn't raise. The point is in screen coordinates,
  // which the drop test checks against the window positions.
  HRESULT Drop(IDataObject*, DWORD keys, POINT pt, DWORD* effect) override {
    Log('D');
    dropPoint = pt;
    dropKeys = keys;
    *effect &= answer;
    return S_OK;
  }
  // The letter goes into the log before the raise, so the raising call itself shows up there. The
  // callers log before they touch `*effect`, so a raise leaves the offered effect as it came in.
  void Log(char call) {
    log += call;
    if (call == raising) throw Exception("kaputt");
  }
};

// Ends the drag by the usual rules and records every effect it is shown, so that tests can check
// what the user would have seen first and last.
struct PlainSource : Counted<IDropSource> {
  std::vector<DWORD> feedback;
  // Escape is tested first and so wins over a button released at the same time. Either the left or
  // the right button keeps the drag alive; with both up, the answer is to drop.
  HRESULT QueryContinueDrag(BOOL escape, DWORD keys) override {
    if (escape) return DRAGDROP_S_CANCEL;
    return keys & (MK_LBUTTON | MK_RBUTTON) ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT GiveFeedback(DWORD effect) override {
    feedback.push_back(effect);
    return DRAGDROP_S_USEDEFAULTCURSORS;
  }
};

// Has nothing to give. It serves the drag tests, where LoggingTarget ignores the data object and
// only the order of the calls matters.
struct NoData : Counted<IDataObject> {
  HRESULT GetData(const FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
  HRESULT GetDataHere(const FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(const FORMATETC*) override { return DV_E_FORMATETC; }
  HRESULT GetCanonicalFormatEtc(const FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(const FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
};

// Makes a global block of exactly these bytes, with no zero added; text formats that need one must
// bring it along. The caller owns the handle until it goes to a medium, a stream or the clipboard.
HGLOBAL Block(const std::string& bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  return h;
}

// Copies the whole block as GlobalSize reports it, including zeros inside it. The handle stays
// with the caller, who still has to free it.
std::string Bytes(HGLOBAL h) {
  std::string s(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
  GlobalUnlock(h);
  return s;
}

// The position runs through all the steps: 4 after the first read, 6 after the short one, 9 after
// the write. Seeking 3 back from the end gives 6, so CopyTo finds 3 bytes although 100 were asked
// for.
TEST(OleStream, ReadsWritesSeeksAndGrowsOverGlobalMemory) {
  IStream* s = nullptr;
  // TRUE hands the block over to the stream, which frees it on its last Release; the test must not
  // free it itself.
  ASSERT_EQ(CreateStreamOnHGlobal(Block("abcdef"), TRUE, &s), S_OK);
  char buf[8] = {};
  ULONG n = 0;
  EXPECT_EQ(s->Read(buf, 4, &n), S_OK);
  EXPECT_EQ(std::string(buf, n), "abcd");
  EXPECT_EQ(s->Read(buf, 4, &n), S_FALSE);  // a short read tells how much came
  EXPECT_EQ(std::string(buf, n), "ef");
  EXPECT_EQ(s->Write("XYZ", 3, &n), S_OK);  // past the end: the block grows
  STATSTG st;
  ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.cbSize, 9u);
  // A position before the start is refused. The next seek counts from the end, so it doesn't
  // depend on where this failure left the position.
  EXPECT_NE(s->Seek(-1, STREAM_SEEK_SET, nullptr), S_OK);
  std::uint64_t pos = 0;
  ASSERT_EQ(s->Seek(-3, STREAM_SEEK_END, &pos), S_OK);
  EXPECT_EQ(pos, 6u);
  IStream* copy = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &copy), S_OK);
  std::uint64_t read = 0, written = 0;
  EXPECT_EQ(s->CopyTo(copy, 100, &read, &written), S_OK);
  EXPECT_EQ(read, 3u);
  EXPECT_EQ(written, 3u);
  // CopyTo left the copy's position behind the bytes it wrote, so without this rewind the read
  // would find nothing.
  copy->Seek(0, STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(copy->Read(buf, 8, &n), S_FALSE);
  EXPECT_EQ(std::string(buf, n), "XYZ");
  copy->Release();
  s->Release();
}

TEST(OleMedium, CopyOwnsItsDataAndReleaseEmptiesTheMedium) {
  ASSERT_EQ(OleInitialize(nullptr), S_OK);
  EXPECT_EQ(OleInitialize(nullptr), S_FALSE);  // counted per thread
  OleUninitialize();
  // CopyStgMedium is fetched by name from the library as well as called directly further down, so
  // both ways to reach it are covered.
  HMODULE urlmon = LoadLibrary("urlmon.dll");
  ASSERT_NE(urlmon, nullptr);
  auto copyMedium = reinterpret_cast<HRESULT (*)(const STGMEDIUM*, STGMEDIUM*)>(GetProcAddress(urlmon, "CopyStgMedium"));
  ASSERT_NE(copyMedium, nullptr);
  STGMEDIUM m, c;
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = Block("data");
  ASSERT_EQ(copyMedium(&m, &c), S_OK);
  // Different handles show a copy of the data rather than a shared block; the bytes are read again
  // only after the original is released.
  EXPECT_NE(c.hGlobal, m.hGlobal);
  ReleaseStgMedium(&m);
  EXPECT_EQ(m.tymed, TYMED_NULL);
  EXPECT_EQ(Bytes(c.hGlobal), "data");
  ReleaseStgMedium(&c);
  ReleaseStgMedium(&c);  // an empty medium: nothing happens
  STGMEDIUM gdi;
  gdi.tymed = TYMED_MFPICT;
  EXPECT_EQ(CopyStgMedium(&gdi, &c), DV_E_TYMED);

  // A bitmap or a palette is copied whole; the copy outlives the original.
  PixelBuffer pixels(2, 1, 0xFF102030);
  // Two different colours, so that a copy that repeated the first pixel or swapped the two would
  // be noticed.
  pixels.at(1, 0) = 0xFFA0B0C0;
  gdi.tymed = TYMED_GDI;
  gdi.hBitmap = CreateBitmapFromPixels(pixels);
  ASSERT_EQ(copyMedium(&gdi, &c), S_OK);
  EXPECT_NE(c.hBitmap, gdi.hBitmap);
  ReleaseStgMedium(&gdi);
  PixelBuffer copied;
  ASSERT_TRUE(GetBitmapPixels(c.hBitmap, copied));
  EXPECT_EQ(copied.pixels, pixels.pixels);
  ReleaseStgMedium(&c);
  // LOGPALETTE has room for one entry; `more` lies directly behind it and serves as the second,
  // which makes a count of 2 valid.
  struct {
    LOGPALETTE head;
    PALETTEENTRY more;
  } palette;
  palette.head.palNumEntries = 2;
  palette.head.palPalEntry[0] = PALETTEENTRY{1, 2, 3, 0};
  palette.more = PALETTEENTRY{4, 5, 6, 0};
  gdi.tymed = TYMED_GDI;
  // The palette travels in the bitmap member under the same TYMED_GDI, so the medium alone doesn't
  // say which kind of object it holds; the copy has to find that out from the handle.
  gdi.hBitmap = static_cast<HBITMAP>(CreatePalette(&palette.head));
  ASSERT_EQ(copyMedium(&gdi, &c), S_OK);
  ReleaseStgMedium(&gdi);
  PALETTEENTRY entries[2]{};
  ASSERT_EQ(GetPaletteEntries(static_cast<HPALETTE>(c.hBitmap), 0, 2, entries), 2u);
  EXPECT_EQ(entries[1].peGreen, 5);
  ReleaseStgMedium(&c);
  gdi.tymed = TYMED_GDI;
  gdi.hBitmap = nullptr;
  EXPECT_EQ(copyMedium(&gdi, &c), DV_E_TYMED);  // no object to copy
  FreeLibrary(urlmon);
}

// The shortest metafile: the 18-byte header and the end record.
std::string Wmf() {
  // Twelve words, 24 bytes: nine for the header and three for the end record. The header gives the
  // total size in words too, hence the 12, and the longest record as 3.
  const Word words[] = {1, 9, 0x300, 12, 0, 0, 3, 0, 0, 3, 0, 0};
  return std::string(reinterpret_cast<const char*>(words), sizeof words);
}

// The shortest enhanced metafile: an 88-byte header record and the end-of-file record.
std::string Emf() {
  // The offsets count bytes from the start: the header fills 0 to 87 and the end record 88 to 107,
  // which gives the total of 108 stored at 48. The count of records, 2, stands at 52, and the end
  // record repeats its own size of 20 in its last four bytes.
  std::string emf(108, '\0');
  auto put = [&](std::size_t at, DWORD v) { std::memcpy(emf.data() + at, &v, 4); };
  put(0, 1), put(4, 88), put(40, 0x464D4520), put(44, 0x10000), put(48, 108), put(52, 2);
  put(88, 14), put(92, 20), put(104, 20);
  return emf;
}

TEST(OleMedium, MetafilesAreHeldByHandleCopiedAndFreed) {
  const std::string wmf = Wmf(), emf = Emf();
  auto bytes = [](const std::string& s) { return reinterpret_cast<const Byte*>(s.data()); };
  // Bytes of the other form, or too few, make no handle.
  EXPECT_EQ(SetMetaFileBitsEx(static_cast<UINT>(emf.size()), bytes(emf)), nullptr);
  EXPECT_EQ(SetEnhMetaFileBits(static_cast<UINT>(wmf.size()), bytes(wmf)), nullptr);
  // 40 of 108 bytes do not even cover the 88-byte header. The error code checked next belongs to
  // this call, so no other call may come between them.
  EXPECT_EQ(SetEnhMetaFileBits(40, bytes(emf)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  STGMEDIUM enh, copy;
  enh.tymed = TYMED_ENHMF;
  enh.hEnhMetaFile = SetEnhMetaFileBits(static_cast<UINT>(emf.size()), bytes(emf));
  ASSERT_NE(enh.hEnhMetaFile, nullptr);
  ASSERT_EQ(CopyStgMedium(&enh, &copy), S_OK);
  // Releasing the medium empties it, so the handle is saved first; afterwards type 0 shows that it
  // no longer names an object.
  const HENHMETAFILE original = enh.hEnhMetaFile;
  ReleaseStgMedium(&enh);
  EXPECT_EQ(GetObjectType(original), 0u);
  // With no buffer the call returns the size needed, here 108. That sizes the string for the real
  // read, while a claimed size of 10 must give 0 rather than a part of the data.
  std::string back(GetEnhMetaFileBits(copy.hEnhMetaFile, 0, nullptr), '\0');
  EXPECT_EQ(GetEnhMetaFileBits(copy.hEnhMetaFile, 10, reinterpret_cast<Byte*>(back.data())), 0u);  // too small
  EXPECT_EQ(GetEnhMetaFileBits(copy.hEnhMetaFile, static_cast<UINT>(back.size()), reinterpret_cast<Byte*>(back.data())),
            emf.size());
  EXPECT_EQ(back, emf);
  EXPECT_EQ(GetMetaFileBitsEx(copy.hEnhMetaFile, 0, nullptr), 0u);  // not an old-style metafile
  ReleaseStgMedium(&copy);

  // A picture record: the copy holds a metafile of its own; releasing frees record and metafile.
  METAFILEPICT pict{8, 2540, 1270, SetMetaFileBitsEx(static_cast<UINT>(wmf.size()), bytes(wmf))};
  ASSERT_NE(pict.hMF, nullptr);
  STGMEDIUM picture;
  picture.tymed = TYMED_MFPICT;
  // The block holds the record's bytes, and the record holds the metafile's handle. `pict` keeps
  // that handle, so the test can ask after it once the medium is gone.
  picture.hMetaFilePict = Block(std::string(reinterpret_cast<const char*>(&pict), sizeof pict));
  ASSERT_EQ(CopyStgMedium(&picture, &copy), S_OK);
  ReleaseStgMedium(&picture);
  EXPECT_EQ(GetObjectType(pict.hMF), 0u);
  METAFILEPICT copied;
  // The record is copied out for the same reason: its handle must still be known after the copy is
  // released, to check that the metafile went with it.
  std::memcpy(&copied, GlobalLock(copy.hMetaFilePict), sizeof copied);
  GlobalUnlock(copy.hMetaFilePict);
  EXPECT_EQ(copied.xExt, 2540);
  EXPECT_EQ(GetMetaFileBitsEx(copied.hMF, 0, nullptr), wmf.size());
  ReleaseStgMedium(&copy);
  EXPECT_EQ(GetObjectType(copied.hMF), 0u);
  picture.tymed = TYMED_MFPICT;
  picture.hMetaFilePict = Block("short");  // a record too small to hold a metafile
  EXPECT_EQ(CopyStgMedium(&picture, &copy), DV_E_TYMED);
  // Freed as a plain block, since there is no metafile in it that would have to go along.
  GlobalFree(picture.hMetaFilePict);
}

// A data object offering a bitmap and a palette as GDI objects, as a picture source does.
struct PictureData : Counted<IDataObject> {
  PixelBuffer pixels{2, 1, 0xFF102030};
  std::vector<FORMATETC> Formats() const {
    return {FORMATETC{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI},
            FORMATETC{CF_PALETTE, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI}};
  }
  // Makes a new GDI object on each call, which belongs to the caller through the medium. Storage
  // is checked before the format, so a request for global memory gets DV_E_TYMED even for a format
  // that is listed.
  HRESULT GetData(const FORMATETC* f, STGMEDIUM* m) override {
    if (!(f->tymed & TYMED_GDI)) return DV_E_TYMED;
    m->tymed = TYMED_GDI;
    if (f->cfFormat == CF_BITMAP) {
      m->hBitmap = CreateBitmapFromPixels(pixels);
    } else if (f->cfFormat == CF_PALETTE) {
      LOGPALETTE palette;
      palette.palNumEntries = 1;
      palette.palPalEntry[0] = PALETTEENTRY{7, 8, 9, 0};
      m->hBitmap = static_cast<HBITMAP>(CreatePalette(&palette));
    } else {
      return DV_E_FORMATETC;
    }
    return S_OK;
  }
  HRESULT GetDataHere(const FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(const FORMATETC*) override { return E_NOTIMPL; }
  HRESULT GetCanonicalFormatEtc(const FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(const FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC** out) override;
};

// An enumerator for the data objects below and above. It must be made with `new`: the count of 1
// it starts with belongs to whoever asked for the enumeration, and the last Release deletes it.
struct FormatList final : Counted<IEnumFORMATETC> {
  explicit FormatList(std::vector<FORMATETC> f) : formats(std::move(f)) {}
  // Gives one format at a time whatever number was asked for, and reports 1 through `fetched`. At
  // the end it returns S_FALSE and leaves both outputs untouched.
  HRESULT Next(ULONG, FORMATETC* out, ULONG* fetched) override {
    if (at == formats.size()) return S_FALSE;
    *out = formats[at++];
    if (fetched) *fetched = 1;
    return S_OK;
  }
  HRESULT Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT Reset() override { return E_NOTIMPL; }
  HRESULT Clone(IEnumFORMATETC**) override { return E_NOTIMPL; }
  // The count is read into a local because the member is gone after the delete.
  ULONG Release() override {
    const ULONG left = --refs;
    if (!left) delete this;
    return left;
  }
  std::vector<FORMATETC> formats;
  std::size_t at = 0;
};

// Defined out here because it creates a FormatList, which has to be complete by then. The caller
// gets the enumerator's one reference.
HRESULT PictureData::EnumFormatEtc(DWORD, IEnumFORMATETC** out) {
  *out = new FormatList(Formats());
  return S_OK;
}

// Sends both objects through the clipboard and back, then asks for a format the source never
// listed, which has to be made from its bitmap.
TEST(OleClipboard, BitmapsAndPalettesTravelAsGdiObjects) {
  InitGui();
  PictureData source;
  ASSERT_EQ(OleSetClipboard(&source), S_OK);
  IDataObject* clipboard = nullptr;
  ASSERT_EQ(OleGetClipboard(&clipboard), S_OK);
  FORMATETC f{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  EXPECT_EQ(clipboard->QueryGetData(&f), DV_E_TYMED);  // a bitmap is no global memory
  f.tymed = TYMED_GDI;
  STGMEDIUM m;
  ASSERT_EQ(clipboard->GetData(&f, &m), S_OK);
  PixelBuffer got;
  ASSERT_TRUE(GetBitmapPixels(m.hBitmap, got));
  EXPECT_EQ(got.pixels, source.pixels.pixels);
  ReleaseStgMedium(&m);
  f.cfFormat = CF_PALETTE;
  ASSERT_EQ(clipboard->GetData(&f, &m), S_OK);
  PALETTEENTRY entry{};
  EXPECT_EQ(GetPaletteEntries(static_cast<HPALETTE>(m.hBitmap), 0, 1, &entry), 1u);
  EXPECT_EQ(entry.peBlue, 9);
  ReleaseStgMedium(&m);
  f = FORMATETC{CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};  // derived from the bitmap
  ASSERT_EQ(clipboard->GetData(&f, &m), S_OK);
  // Two pixels of 3 bytes make 6, and a row is padded to a multiple of 4, so 8 bytes follow the
  // 40-byte header.
  EXPECT_EQ(Bytes(m.hGlobal).size(), 40u + 8);  // a packed DIB of one row of two 24-bit pixels
  ReleaseStgMedium(&m);
  clipboard->Release();
  // The source is on the stack, so the clipboard has to let go of it before the test returns.
  OleSetClipboard(nullptr);
}

// A data object that lists formats, some of which its QueryGetData refuses (as the enumerated FORMATETC asks).
struct ListingData : Counted<IDataObject> {
  // What the enumeration shows; `accepted` may hold less, which is the mismatch the test is about.
  std::vector<FORMATETC> listed;
  std::vector<UINT> accepted;
  HRESULT GetData(const FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
  HRESULT GetDataHere(const FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  // Besides the format, the aspect, index and storage must match the enumerated values. A caller
  // that asked with a half-filled FORMATETC would be refused everything.
  HRESULT QueryGetData(const FORMATETC* f) override {
    const bool ok = f->dwAspect == DVASPECT_CONTENT && f->lindex == -1 && (f->tymed & TYMED_HGLOBAL) &&
                    std::find(accepted.begin(), accepted.end(), f->cfFormat) != accepted.end();
    return ok ? S_OK : DV_E_FORMATETC;
  }
  HRESULT GetCanonicalFormatEtc(const FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(const FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC** out) override {
    *out = new FormatList(listed);
    return S_OK;
  }
};

// Another program is offered the types of those formats of our drag that the data object's QueryGetData
// accepts, asked with the enumerated FORMATETC.
TEST(OleToolkitDrag, OffersTheTypesOfTheFormatsQueryGetDataAccepts) {
  // Each case lists the same three formats and varies only which are accepted. CF_TEXT stands for
  // two types, so refusing RTF takes one of four away, and the order of the others stays.
  InitGui();
  const UINT rtf = RegisterClipboardFormat("Rich Text Format"), html = RegisterClipboardFormat("HTML Format");
  const auto listed = [](UINT f) { return FORMATETC{static_cast<CLIPFORMAT>(f), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; };
  struct Case {
    const char* name;
    std::vector<UINT> accepted;
    QStringList types;
  } cases[] = {
      {"all", {CF_TEXT, rtf, html}, {"text/plain", "application/x-qz-own-text", "text/rtf", "text/html"}},
      {"RTF refused", {CF_TEXT, html}, {"text/plain", "application/x-qz-own-text", "text/html"}},
      {"none", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListingData data;
    data.listed = {listed(CF_TEXT), listed(rtf), listed(html)};
    data.accepted = c.accepted;
    std::unique_ptr<QMimeData> mime(gui::DragMimeData(&data));
    EXPECT_EQ(mime->formats(), c.types);
    // The mime data goes before the count is checked: any reference it took on the data object
    // must be back by then.
    mime.reset();
    EXPECT_EQ(data.refs, 1u);
  }
}

// A data object holding texts as a control puts them: each format's bytes with their zero, in order.
struct TextData : Counted<IDataObject> {
  // The order matters: formats are enumerated as they were put, and the test puts the 8-bit text
  // before and after the Unicode one.
  std::vector<std::pair<UINT, std::string>> texts;
  // Only the format is compared. Each call fills a new block, so the receiver may free it without
  // harming later calls.
  HRESULT GetData(const FORMATETC* f, STGMEDIUM* m) override {
    for (const auto& [format, bytes] : texts) {
      if (format != f->cfFormat) continue;
      m->tymed = TYMED_HGLOBAL;
      m->hGlobal = Block(bytes);
      return S_OK;
    }
    return DV_E_FORMATETC;
  }
  HRESULT GetDataHere(const FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(const FORMATETC* f) override {
    return std::any_of(texts.begin(), texts.end(), [&](const auto& t) { return t.first == f->cfFormat; }) ? S_OK
                                                                                                         : DV_E_FORMATETC;
  }
  HRESULT GetCanonicalFormatEtc(const FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(const FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC** out) override {
    std::vector<FORMATETC> listed;
    for (const auto& t : texts) listed.push_back(FORMATETC{static_cast<CLIPFORMAT>(t.first), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
    *out = new FormatList(listed);
    return S_OK;
  }
};

// Characters x the text formats a control puts, in every order x the ways to the desktop (the clipboard, a
// drag): other programs read the Unicode text whenever one was put, else the 8-bit text.
TEST(DesktopText, IsTheUnicodeTextWheneverOneWasPut) {
  InitGui();
  // From letters an 8-bit code page may hold to a surrogate pair, a letter with a combining
  // accent, right-to-left letters and a line break, which must come through unchanged.
  const char* const characters[] = {"ü", "€", "Ω", "Ж", "\xF0\x9F\x98\x80", "e\xCC\x81", "שלום", "a\r\nb"};
  const std::vector<std::vector<UINT>> puts = {{CF_TEXT, CF_UNICODETEXT}, {CF_UNICODETEXT, CF_TEXT},
                                               {CF_OEMTEXT, CF_UNICODETEXT}, {CF_UNICODETEXT}, {CF_TEXT}};
  for (const char* utf8 : characters) {
    const QString text = QString::fromUtf8(utf8);
    const std::u16string wide = text.toStdU16String();
    const auto bytes = [&](UINT format) {
      // One more unit than the text has, for the closing zero: a single letter gives 4 bytes, a
      // surrogate pair 6.
      if (format == CF_UNICODETEXT) return std::string(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * 2);
      const AnsiString ansi = WideToAnsi(wide);
      return std::string(format == CF_OEMTEXT ? AnsiToOem(ansi) : ansi) + '\0';
    };
    for (const std::vector<UINT>& formats : puts) {
      const bool unicode = std::find(formats.begin(), formats.end(), UINT(CF_UNICODETEXT)) != formats.end();
      // With no Unicode text put, the best to hope for is what survives the way to 8 bits and
      // back, so the expectation takes that way too instead of demanding the original.
      const QString expected = unicode ? text : QString::fromStdU16String(AnsiToWide(WideToAnsi(wide)));
      SCOPED_TRACE(std::string(utf8) + " put as " + ::testing::PrintToString(formats));
      ASSERT_TRUE(OpenClipboard(nullptr));
      // Clears the formats of the previous case; a Unicode text left over would hide the 8-bit
      // one.
      EmptyClipboard();
      TextData data;
      for (UINT f : formats) {
        const std::string b = bytes(f);
        // The clipboard takes over the block, so it isn't freed here. The drag's data object gets
        // the same bytes, so both ways start alike.
        SetClipboardData(f, Block(b));
        data.texts.emplace_back(f, b);
      }
      CloseClipboard();
      const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
      EXPECT_EQ(clipboard->text(), expected) << "clipboard";
      EXPECT_EQ(QString::fromUtf8(clipboard->data("text/plain")), expected) << "clipboard";
      std::unique_ptr<QMimeData> drag(gui::DragMimeData(&data));
      EXPECT_EQ(QString::fromUtf8(drag->data("text/plain")), expected) << "drag";
    }
  }
}

// Four windows for the drags: `left` and `right` side by side in `top`, and `inner` inside
// `right`. Targets are registered on `left` or `right`, never on `inner`, so a point over `inner`
// must find its parent's target.
class OleDragTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGui();
    ReleaseCapture();
    RegisterTestClass("OleDragTestWindow");
    // Earlier tests of the program may leave a handler of the test windows or a button pressed, which would
    // make the press a size grip's or keep the drag going.
    TestHandler() = nullptr;
    // A popup without a frame at (100, 100), so a screen point is the client point plus 100. One
    // test also finds the toolkit's window by this position.
    top = CreateWindowEx(0, "OleDragTestWindow", "", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr,
                         nullptr, nullptr);
    left = CreateWindowEx(0, "OleDragTestWindow", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, top, nullptr,
                          nullptr, nullptr);
    right = CreateWindowEx(0, "OleDragTestWindow", "", WS_CHILD | WS_VISIBLE, 150, 10, 100, 100, top, nullptr,
                           nullptr, nullptr);
    inner = CreateWindowEx(0, "OleDragTestWindow", "", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, right, nullptr,
                           nullptr, nullptr);
    for (MouseButton b : {MouseButton::Left, MouseButton::Right, MouseButton::Middle})
      SimulateMouse(top, POINT{1, 1}, MouseAction::Up, b);
    Pump();
  }
  void TearDown() override {
    // Done for every test, whether or not it registered `right`. The target is a member of the
    // fixture, so its registration must end before the fixture goes.
    RevokeDragDrop(right);
    DestroyWindow(top);
    Pump();
  }
  // A press on `left`, then the script, then the drag.
  HRESULT Drag(const std::vector<std::pair<HWND, POINT>>& moves, bool release, bool escape, DWORD ok, DWORD* effect) {
    // The press is pumped, so it has been handled before the drag starts, and the button counts as
    // down.
    SimulateMouse(left, POINT{5, 5}, MouseAction::Down);
    Pump();
    // From here nothing is pumped: the moves and the ending wait in the queue for DoDragDrop's own
    // loop. A script with neither escape nor release would give that loop no end.
    for (auto& [w, p] : moves) SimulateMouse(w, p, MouseAction::Move);
    if (escape) SimulateKey(nullptr, VK_ESCAPE, true);
    // Released where the last move went, so `moves` must not be empty when `release` is set.
    if (release) SimulateMouse(moves.back().first, moves.back().second, MouseAction::Up);
    return DoDragDrop(&data, &source, ok, effect);
  }
  HWND top = nullptr, left = nullptr, right = nullptr, inner = nullptr;
  NoData data;
  PlainSource source;
  LoggingTarget target;
};

TEST_F(OleDragTest, RegistrationRefusesBadWindowsTwiceAndUnknownRevokes) {
  EXPECT_EQ(RegisterDragDrop(nullptr, &target), DRAGDROP_E_INVALIDHWND);
  EXPECT_EQ(RegisterDragDrop(right, &target), S_OK);
  EXPECT_EQ(target.refs, 2u);
  EXPECT_EQ(RegisterDragDrop(right, &target), DRAGDROP_E_ALREADYREGISTERED);
  EXPECT_EQ(RevokeDragDrop(left), DRAGDROP_E_NOTREGISTERED);
  EXPECT_EQ(RevokeDragDrop(right), S_OK);
  // Back to 1: the refused second registration kept no reference either.
  EXPECT_EQ(target.refs, 1u);
}

// The drag starts over a window without a target, then moves to `inner`, whose registered parent
// must be entered. The calls between the first and the last are not counted, only that E starts
// and D ends the log.
TEST_F(OleDragTest, DropOnAChildReachesTheRegisteredParentWithScreenPointAndEffect) {
  RegisterDragDrop(right, &target);
  DWORD effect = 99;
  EXPECT_EQ(Drag({{left, {50, 50}}, {inner, {5, 5}}, {inner, {6, 6}}}, true, false, DROPEFFECT_COPY | DROPEFFECT_MOVE,
                 &effect),
            DRAGDROP_S_DROP);
  EXPECT_EQ(effect, DROPEFFECT_COPY);
  EXPECT_EQ(target.log.substr(0, 1), "E");
  EXPECT_EQ(target.log.back(), 'D');
  // The windows' offsets add up to the screen point: 100 for `top`, 150 for `right`, 10 for
  // `inner` and 6 inside it make 266.
  EXPECT_EQ(target.dropPoint.x, 100 + 150 + 10 + 6);
  EXPECT_EQ(target.dropKeys & MK_LBUTTON, 0u);
  // One reference for the fixture and one for the registration, which is still in force.
  EXPECT_EQ(target.refs, 2u);  // the loop let go of its reference
  ASSERT_FALSE(source.feedback.empty());
  EXPECT_EQ(source.feedback.front(), DROPEFFECT_NONE);  // started over the unregistered window
  EXPECT_EQ(source.feedback.back(), DROPEFFECT_COPY);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(OleDragTest, AReleaseNoWindowSawEndsTheDrag) {
  RegisterDragDrop(right, &target);
  SimulateMouse(left, POINT{5, 5}, MouseAction::Down);
  Pump();
  SimulateMouse(inner, POINT{5, 5}, MouseAction::Move);
  SetCapture(nullptr);
  SetCapture(inner);
  DestroyWindow(inner);  // the capture window goes: the release reaches no window
  SimulateMouse(right, POINT{5, 5}, MouseAction::Up);
  DWORD effect = 0;
  HRESULT hr = DoDragDrop(&data, &source, DROPEFFECT_COPY, &effect);
  // Either ending will do; the point is that the loop returns at all once the window with the
  // capture is gone.
  EXPECT_TRUE(hr == DRAGDROP_S_DROP || hr == DRAGDROP_S_CANCEL);
  inner = nullptr;
}

// In the third case the source says to drop, but a target that answered with no effect gets a
// leave instead, and the drag counts as cancelled. A single move enters the target without a
// DragOver, hence no O in the logs.
TEST_F(OleDragTest, CancelCases) {
  struct Case {
    const char* name;
    bool overTarget, escape;
    DWORD answer;
    const char* log;
  } cases[] = {
      {"escape over the target", true, true, DROPEFFECT_COPY, "EL"},
      {"release beside any target", false, false, DROPEFFECT_COPY, ""},
      {"target refuses every effect", true, false, DROPEFFECT_NONE, "EL"},
  };
  RegisterDragDrop(right, &target);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target.log.clear();
    target.answer = c.answer;
    DWORD effect = 99;
    HWND w = c.overTarget ? inner : left;
    EXPECT_EQ(Drag({{w, {5, 5}}}, !c.escape, c.escape, DROPEFFECT_COPY, &effect), DRAGDROP_S_CANCEL);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    EXPECT_EQ(target.log, c.log);
    // An escaped drag ends with the button and the key still down; both are let go so that the
    // next case starts clean.
    if (c.escape) {
      SimulateMouse(w, POINT{5, 5}, MouseAction::Up);
      SimulateKey(nullptr, VK_ESCAPE, false);
      Pump();
    }
  }
}

// A target call that raises ends the drag as refused, whichever it is: DoDragDrop returns with no effect, a
// target whose enter or move raised is told to leave, the loop lets go of the target and of the capture it
// took, and the error reaches the application's handler once, when the queue is served after the drag.
TEST_F(OleDragTest, ARaisingTargetEndsTheDragRefusedAndIsReportedOnceAfterIt) {
  struct Case {
    char raising;
    const char* log;
  } cases[] = {{'E', "EL"}, {'O', "EOL"}, {'D', "EOD"}};
  std::vector<std::string> reported;
  // Called while the exception is being handled, so a bare rethrow brings it back to read its
  // message. The suffix is added if the capture is still held, so the later comparison with the
  // bare "kaputt" checks that as well.
  ApplicationHandleException = [&](TObject*) {
    try {
      throw;
    } catch (const Exception& e) {
      reported.push_back(e.Message() + (GetCapture() ? " captured" : ""));
    }
  };
  RegisterDragDrop(right, &target);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raising);
    target.log.clear();
    target.raising = c.raising;
    source.feedback.clear();
    reported.clear();
    DWORD effect = 99;
    // (70, 70) lies in `right` outside `inner`, but both points lead to the same target, so the
    // second move is a DragOver and not another enter. After a raise on entering it must not come,
    // hence "EL".
    EXPECT_EQ(Drag({{inner, {5, 5}}, {right, {70, 70}}}, true, false, DROPEFFECT_COPY, &effect), DRAGDROP_S_CANCEL);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    EXPECT_EQ(target.log, c.log);
    EXPECT_EQ(target.refs, 2u);
    EXPECT_EQ(GetCapture(), nullptr);
    // A raising Drop comes after the moves have shown their feedback, so only a raise on enter or
    // move has to end with the refused one.
    if (c.raising != 'D') {
      EXPECT_EQ(source.feedback.back(), DROPEFFECT_NONE);
    }
    EXPECT_TRUE(reported.empty());  // not while the drag's caller has not had its answer
    Pump();
    EXPECT_EQ(reported, std::vector<std::string>{"kaputt"});
  }
  // The handler refers to `reported`, a local, so it must be gone before the test returns.
  ApplicationHandleException = nullptr;
}

// Another program's drag over the window of two targets, sent as the toolkit's drag events: a target that
// raises (the left one leaving, the right one entering or moving) refuses the rest of the drag without being
// asked again, every target entered is told to leave, and the error is reported once, after the drag dropped
// or left the window.
TEST_F(OleDragTest, AnotherProgramsDragOverTwoTargetsReportsARaiseOnceItEndsAndLeavesNoTargetEntered) {
  QWindow* window = nullptr;
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (w->isVisible() && w->geometry().topLeft() == QPoint(100, 100)) window = w;
  ASSERT_TRUE(window);
  QMimeData mime;
  mime.setText("Rohr");
  // Points in the window: `left` covers 10 to 109 across, `right` 150 to 249. Of the three moves
  // at 200, 205 and 210, the first two hit `inner`, which ends at 209, and the last hits `right`
  // itself; all belong to the same target.
  const QPoint overLeft(50, 50), overRight(200, 50);
  // Whether the toolkit's event was accepted.
  auto send = [&](QEvent::Type type, QPoint at) {
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    if (type == QEvent::DragLeave) {
      QDragLeaveEvent leave;
      QGuiApplication::sendEvent(window, &leave);
      // A leave has no acceptance to report, so it always shows as "-" in the expected strings.
      return false;
    }
    std::unique_ptr<QDropEvent> e;
    if (type == QEvent::DragEnter) e = std::make_unique<QDragEnterEvent>(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    else if (type == QEvent::DragMove) e = std::make_unique<QDragMoveEvent>(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    else e = std::make_unique<QDropEvent>(QPointF(at), actions, &mime, Qt::NoButton, Qt::NoModifier);
    QGuiApplication::sendEvent(window, e.get());
    return e->isAccepted();
  };
  std::vector<std::string> reported;
  ApplicationHandleException = [&](TObject*) {
    try {
      throw;
    } catch (const Exception& e) {
      reported.push_back(e.Message());
    }
  };
  LoggingTarget other;
  RegisterDragDrop(left, &other);
  RegisterDragDrop(right, &target);
  struct Case {
    const char* name;
    char leftRaises, rightRaises;
    QEvent::Type end;
    const char *leftLog, *rightLog;
    // For example "++---" with "EOL": entering `left` and then `right` is accepted, the second
    // move raises, the third is refused without a call, and the closing leave gives the last sign.
    std::string accepted;  // enter over the left, three moves over the right, the end ("+" accepted)
    std::size_t reports;
  } cases[] = {
      {"nothing raises", 0, 0, QEvent::Drop, "EL", "EOOD", "+++++", 0},
      {"the left one leaves raising", 'L', 0, QEvent::Drop, "EL", "", "+----", 1},
      {"the right one enters raising", 0, 'E', QEvent::Drop, "EL", "EL", "+----", 1},
      {"the right one moves raising", 0, 'O', QEvent::DragLeave, "EL", "EOL", "++---", 1},
      {"the right one leaves raising", 0, 'L', QEvent::DragLeave, "EL", "EOOL", "++++-", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    other.log.clear();
    other.raising = c.leftRaises;
    target.log.clear();
    target.raising = c.rightRaises;
    reported.clear();
    std::string accepted;
    auto step = [&](QEvent::Type type, QPoint at) {
      accepted += send(type, at) ? '+' : '-';
      // The queue is served after every event, so an error posted too early would be reported at
      // once and caught by the check inside the drag.
      Pump();
    };
    step(QEvent::DragEnter, overLeft);
    for (int x : {0, 5, 10}) {
      step(QEvent::DragMove, overRight + QPoint(x, 0));
      EXPECT_TRUE(reported.empty());  // not while the user still drags
    }
    step(c.end, overRight);
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(other.log, c.leftLog);
    EXPECT_EQ(target.log, c.rightLog);
    EXPECT_EQ(other.refs, 2u);
    EXPECT_EQ(target.refs, 2u);
    EXPECT_EQ(reported.size(), c.reports);
  }
  // `other` is a local of this test, so its registration ends here; TearDown sees to `right`
  // alone.
  RevokeDragDrop(left);
  ApplicationHandleException = nullptr;
}

}  // namespace
}  // namespace qz
