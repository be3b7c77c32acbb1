// The conversion registry, effect conversions and the byte layouts of the formats, read and written.
#include "dragdrop/DragDropFile.h"
#include "dragdrop/DragDropGraphics.h"
#include "dragdrop/DragDropInternet.h"
#include "dragdrop/DragDropPIDL.h"
#include "dragdrop/DropSource.h"
#include "dragdrop/DropTarget.h"
#include "platform/rtl/Files.h"
#include "platform/gui/ImageCodecs.h"
#include "platform/rtl/Cp1252.h"
#include "tests/dragdrop/FakeDataObject.h"

#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocation hooks (its header comes with clang only).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <utility>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace qz {

// Classes only the registry test uses.
class TRegTestData : public TCustomDataFormat {
  QZ_CLASS(TRegTestData, TCustomDataFormat)
 public:
  TRegTestData() : TCustomDataFormat(nullptr) {}
};
// The generated classes share format number 1 on purpose: the registry keeps them as separate
// entries, so it must tell them apart by class and not by number. Their names differ in the last
// letter, which Order picks out.
#define QZ_REG_FORMAT(N)                           \
  class N : public TClipboardFormat {              \
    QZ_CLASS(N, TClipboardFormat)                  \
   public:                                         \
    Word GetClipboardFormat() override { return 1; } \
  };
QZ_REG_FORMAT(TRegA)
QZ_REG_FORMAT(TRegB)
QZ_REG_FORMAT(TRegC)
QZ_REG_FORMAT(TRegD)
QZ_REG_FORMAT(TRegE)
#undef QZ_REG_FORMAT

namespace {

using namespace ddtest;

// Reads the process-wide table in its stored order and keeps the entries of one data class, one
// letter per clipboard class. Registrations made by other units therefore do not disturb the
// result.
std::string Order(TClass data) {
  std::string s;
  for (const auto& e : DataFormatMap().Entries())
    if (e.DataClass == data) s += e.ClipboardClass->ClassName().back();
  return s;
}

TEST(Registry, PrioritiesOrderARunAndARepeatedPairMovesWithTheUnionOfSides) {
  // A data class of its own keeps these registrations away from the real formats, because the
  // table outlives the test.
  TClass d = TRegTestData::StaticClass();
  const TConversionSides both{cvTarget, cvSource};
  TCustomDataFormat::RegisterCompatibleFormat(d, TRegA::StaticClass(), -1, both);
  TCustomDataFormat::RegisterCompatibleFormat(d, TRegB::StaticClass(), -1, both);
  TCustomDataFormat::RegisterCompatibleFormat(d, TRegC::StaticClass(), 0, both);
  TCustomDataFormat::RegisterCompatibleFormat(d, TRegD::StaticClass(), -1, both);
  TCustomDataFormat::RegisterCompatibleFormat(d, TRegE::StaticClass(), 0, both);
  // Lower priorities come first, and within one priority the latest registration leads. At -1, A,
  // B and D end up as D, B, A; at 0, C and E end up as E, C.
  EXPECT_EQ(Order(d), "DBAEC");
  // Again, target side only: the priority stays (-1), the entry is re-sorted as the latest of its priority.
  TCustomDataFormat::RegisterCompatibleFormat(d, TRegA::StaticClass(), 5, {cvTarget});
  EXPECT_EQ(Order(d), "ADBEC");
  // This time the source side is named, so the new priority 5 takes effect and A moves behind the
  // two entries of priority 0.
  TCustomDataFormat::RegisterCompatibleFormat(d, TRegA::StaticClass(), 5, {cvSource});
  EXPECT_EQ(Order(d), "DBECA");
  int at = DataFormatMap().FindEntry(d, TRegA::StaticClass());
  // Stops here on a negative index, which the cast below would turn into a huge one.
  ASSERT_GE(at, 0);
  // The last call named the source side alone, yet both sides remain: a repeated registration adds
  // sides and removes none.
  EXPECT_EQ(DataFormatMap().Entries()[static_cast<std::size_t>(at)].Sides, both);
  // The text format's own registrations fix the order a target reads and a source offers; a text target
  // registers mail text and HTML too, after them.
  TDropTextTarget target(nullptr);
  std::string text;
  // This order depends on the registrations made at start-up as well as on the target above, so a
  // new text format or a changed priority has to be reflected in the expected list.
  for (const auto& e : DataFormatMap().Entries())
    if (e.DataClass == TTextDataFormat::StaticClass()) text += e.ClipboardClass->ClassName() + " ";
  EXPECT_EQ(text,
            "TOEMTextClipboardFormat TLocaleClipboardFormat TAnsiTextClipboardFormat TRichTextClipboardFormat "
            "TUnicodeTextClipboardFormat TRFC822ClipboardFormat THTMLClipboardFormat ");
}

TEST(Conversions, KeysGiveEffectsAndNamesOfFormats) {
  // The value 7 allows copy, move and link together. No key asks for a move, Ctrl for a copy and
  // Ctrl with Shift for a link. If the wanted effect is not allowed, the answer is none unless
  // fallback is set; then an allowed one is taken, with copy before move.
  struct Case {
    TShiftState shift;
    DWORD allowed;
    bool fallback;
    DWORD effect;
  } cases[] = {
      {{}, DROPEFFECT_COPY, false, DROPEFFECT_NONE},
      {{}, DROPEFFECT_COPY, true, DROPEFFECT_COPY},
      {{}, 7, false, DROPEFFECT_MOVE},
      {{ssCtrl}, 7, false, DROPEFFECT_COPY},
      {{ssCtrl, ssShift}, 7, false, DROPEFFECT_LINK},
      {{ssCtrl, ssShift}, DROPEFFECT_COPY | DROPEFFECT_MOVE, true, DROPEFFECT_COPY},
      {{ssShift}, DROPEFFECT_LINK, true, DROPEFFECT_LINK},
  };
  for (const Case& c : cases) EXPECT_EQ(ShiftStateToDropEffect(c.shift, c.allowed, c.fallback), c.effect);
  EXPECT_EQ(KeysToShiftState(DWORD{MK_CONTROL | MK_LBUTTON | MK_ALT}), (TShiftState{ssCtrl, ssLeft, ssAlt}));
  // Copy is 1 and link is 4, so the two together give 5.
  EXPECT_EQ(DragTypesToDropEffect({dtCopy, dtLink}), 5u);
  EXPECT_EQ(ClipboardFormatToName(15), "CF_HDROP");
  EXPECT_EQ(ClipboardFormatToName(RegisterClipboardFormat("CF_QZDragDropData")), "CF_QZDragDropData");
  // The list is made without an owner, and the message accordingly has nothing in front of the 's.
  // The whole text is compared, so a change in its wording shows up here.
  TClipboardFormats list(nullptr, true);
  try {
    list.GetFormat(TFileClipboardFormat::StaticClass());
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Clipboard format TFileClipboardFormat does not exist in 's list of copatible formats");
  }
}

// Writes a format's data the way a source renders it.
std::string Written(TCustomSimpleClipboardFormat& f) {
  // The buffer is prefilled with 0x55, so a byte that WriteData leaves untouched shows up in a
  // comparison and does not pass for a zero. The size comes from GetSize, as WriteData expects; a
  // failed write returns the word refused, which no expected layout equals.
  std::string bytes(f.GetSize(), '\x55');
  if (!f.WriteData(reinterpret_cast<Byte*>(bytes.data()), bytes.size())) return "refused";
  return bytes;
}

bool Read(TCustomSimpleClipboardFormat& f, const std::string& bytes) {
  // Hands over exactly the bytes given. The zero that std::string keeps behind them is not
  // counted, so a reader that needs a terminator has to cope with its absence.
  return f.ReadData(reinterpret_cast<const Byte*>(bytes.data()), bytes.size());
}

TEST(FileFormats, HdropIsWrittenWideAndReadInBothFormsWithinItsBytes) {
  TFileClipboardFormat f;
  f.Files()->Add(u"C:\\a");
  f.Files()->Add(u"C:\\bc");
  // Header of 20 bytes, then the names in UTF-16 with a zero unit after each and one more to end
  // the list. The size is 20 + 10 + 12 + 2 = 44: four characters and a zero, five characters and a
  // zero, and the final zero.
  std::string golden = Dword(20) + std::string(12, '\0') + Dword(0xFFFFFFFF) + Wide(u"C:\\a") + std::string(2, '\0') +
                       Wide(u"C:\\bc") + std::string(4, '\0');
  EXPECT_EQ(f.GetSize(), 44u);
  EXPECT_EQ(Written(f), golden);

  // Offsets have to lie between the end of the 20-byte header and the end of the data. In the wide
  // case U+0100 has a zero low byte, so a reader looking for single zero bytes would cut the name
  // short. Its flag is 1 where the writer uses 0xFFFFFFFF: a nonzero value is enough. An empty
  // first name means no files and counts as a failed read.
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    std::u16string files;
  } cases[] = {
      {"8-bit names", Dword(20) + std::string(12, '\0') + Dword(0) + "x\xE4\0y\0\0"s, true, u"x\u00E4\r\ny"},
      {"wide, a zero low byte", Dword(20) + std::string(12, '\0') + Dword(1) + Wide(u"\u0100\u4E00") + "\0\0\0\0"s,
       true, u"\u0100\u4E00"},
      {"unterminated name ends at the data", Dword(20) + std::string(12, '\0') + Dword(0) + "abc", true, u"abc"},
      {"offset past the end", Dword(4000) + std::string(12, '\0') + Dword(0) + "abc\0\0"s, false, u""},
      {"offset inside the header", Dword(2) + std::string(12, '\0') + Dword(0) + "abc\0\0"s, false, u""},
      {"20 bytes only", Dword(20) + std::string(16, '\0'), false, u""},
      {"first name empty", Dword(20) + std::string(12, '\0') + Dword(0) + "\0x\0\0"s, false, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new format for each case, so a refused read cannot show the names of the case before it.
    TFileClipboardFormat r;
    EXPECT_EQ(Read(r, c.bytes), c.ok);
    EXPECT_EQ(r.Files()->Text(), c.files);
  }
}

TEST(FileFormats, DescriptorsKeepTheirLayoutAndRefuseLyingCounts) {
  TAnsiFileGroupDescriptorClipboardFormat a;
  a.Allocate(2);
  a.SetName(1, std::string(300, 'n'));  // cut to 259 and a zero
  // A count of 4 bytes, then 332 bytes for each 8-bit descriptor; the wide one takes 592, because
  // its 260 name characters need two bytes each.
  EXPECT_EQ(a.GetSize(), 4u + 2 * 332);
  EXPECT_EQ(a.GetName(1), std::string(259, 'n'));
  // Two descriptors were allocated, so index 2 is the first one outside and raises.
  EXPECT_THROW(a.GetName(2), Exception);
  TUnicodeFileGroupDescriptorClipboardFormat w;
  w.Allocate(1);
  w.SetName(0, "b\xE4r");
  std::string block = Written(w);
  ASSERT_EQ(block.size(), 4u + 592);
  // The name starts 72 bytes into a descriptor, after the 4-byte count. Eight bytes cover its
  // three UTF-16 units and the zero that ends it.
  EXPECT_EQ(block.substr(4 + 72, 8), Wide(u"b\u00E4r") + std::string(2, '\0'));

  // An 8-bit block becomes UTF-16 descriptors; the names view shows them again as 8-bit text.
  TAnsiFileGroupDescriptorClipboardFormat in;
  std::string ansi = Dword(1) + std::string(332, '\0');
  // Attributes sit at offset 36 of a descriptor in both forms, since the 8-bit and the wide layout
  // differ in the name alone. That is why the same index 36 is checked after the conversion.
  ansi[4 + 36] = 0x20;  // attributes are copied
  ansi.replace(4 + 72, 5, "\xC4rger");
  ASSERT_TRUE(Read(in, ansi));
  TCustomDropMultiTarget owner(nullptr);
  TVirtualFileStreamDataFormat v(&owner);
  ASSERT_TRUE(v.Assign(&in));
  ASSERT_EQ(v.Descriptors().size(), 1u);
  EXPECT_EQ(v.Descriptors()[0][36], 0x20);
  EXPECT_EQ(v.FileNames()->Strings(0), "\xC4rger");
  v.FileNames()->Insert(0, "ignored");  // only appending adds
  EXPECT_EQ(v.FileNames()->Count(), 1);

  // A count of 2 with a single descriptor, a huge count with ten bytes behind it, and three bytes
  // that cannot even hold the count. The count must be checked against the bytes that came, and a
  // refusal must leave no descriptors behind.
  for (const std::string& lying : {Dword(2) + std::string(332, '\0'), Dword(0xFFFFFFFF) + std::string(10, '\0'),
                                   std::string(3, '\1')}) {
    TAnsiFileGroupDescriptorClipboardFormat r;
    EXPECT_FALSE(Read(r, lying));
    EXPECT_FALSE(r.HasData());
  }
}

TEST(SimpleFormats, StringListsDwordsAndShortStreams) {
  TCSVClipboardFormat csv;
  ASSERT_TRUE(Read(csv, "a\r\nb\0"s));
  EXPECT_EQ(csv.Lines()->Count(), 2);
  ASSERT_TRUE(Read(csv, "a\r\nb"));  // no zero: nothing is lost
  EXPECT_EQ(csv.Lines()->Strings(1), "b");
  Byte buf[8];
  EXPECT_FALSE(csv.WriteData(buf, 3));  // only the text length plus one
  TLocaleClipboardFormat locale;
  // Two bytes are too short for a DWORD and are refused; the four bytes of the next line are
  // accepted.
  EXPECT_FALSE(Read(locale, "\x07\x04"));
  EXPECT_TRUE(Read(locale, Dword(0x0407)));
  EXPECT_EQ(locale.Value(), 0x0407u);

  // A stream shorter than its size hands over only what it held.
  TCSVClipboardFormat fromStream;
  STGMEDIUM m;
  m.tymed = TYMED_ISTREAM;
  // The stream claims 100 bytes and delivers 3. Sizing the text by the claim would put 97 foreign
  // bytes behind it.
  m.pstm = new ShortStream("x;y", 100);
  EXPECT_TRUE(fromStream.DoGetData(nullptr, m));
  // Text of a string list closes every line with a line break, so one appears here that the stream
  // did not contain.
  EXPECT_EQ(fromStream.Lines()->Text(), "x;y\r\n");
  // DoGetData leaves the medium to its caller, which has to release the stream.
  ReleaseStgMedium(&m);
}

TEST(TextFormats, PlainTextBecomesRtf) {
  // The converter opens the document with this head and closes it with one brace, hence the extra
  // closing brace at the end of the converted cases.
  const std::string head = "{\\rtf1\\ansi {\\*\\generator qz dragdrop}";
  struct Case {
    std::string text, rtf;
  } cases[] = {
      {"a{b}", head + "a\\{b\\}}"},
      {"1\r\n2\t\\", head + "1\\par \\'0a2\\tab \\\\}"},
      {"\xE4", head + "\\u228\xE4}"},
      {"\x80", head + "\\u8364\x80}"},  // the code point of the euro sign, not its byte
      {"{\\RTF1 kept}", "{\\RTF1 kept}"},
  };
  // Braces and backslashes get a backslash, a carriage return becomes a paragraph, the line feed
  // after it an escaped byte, and a tab its control word. Characters beyond ASCII are written as
  // their code point in decimal followed by the Windows-1252 byte, so 0xE4 gives 228. Text that
  // already starts as RTF, in either case, passes unchanged.
  for (const Case& c : cases) EXPECT_EQ(PlainTextToRtf(c.text), c.rtf);
}

TEST(TextFormats, DroppedTextEndsAtItsFirstZero) {
  TUnicodeTextClipboardFormat u;
  // The data goes on after the first zero unit and ends in half a unit; neither the second word
  // nor the odd byte may reach the text.
  ASSERT_TRUE(Read(u, Wide(u"ab") + std::string(2, '\0') + Wide(u"cd") + "x"));
  EXPECT_EQ(u.Text(), u"ab");
  TAnsiTextClipboardFormat a;
  ASSERT_TRUE(Read(a, "ab\0cd"s));
  EXPECT_EQ(a.Text(), "ab");
  a.SetText("");
  // An empty text takes no bytes at all, not even the one for its terminator.
  EXPECT_EQ(a.GetSize(), 0u);
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

TEST(InternetFormats, HtmlHeaderOffsetsAndTheirReading) {
  AnsiString html = MakeHtmlClipboardText("abcde");
  // The lines take 13 + 20 + 18 + 24 + 22 = 97 bytes. The values are padded to eight digits, so
  // the header keeps this length whatever the offsets are. With 36 bytes before the fragment it
  // starts at 133, its 7 bytes end at 140, and 36 more bytes lead to 176.
  const std::size_t header = 97;  // five header lines, four eight-digit values
  EXPECT_EQ(html.substr(0, header),
            "Version:0.9\r\nStartHTML:00000097\r\nEndHTML:00000176\r\nStartFragment:00000133\r\nEndFragment:00000140\r\n");
  EXPECT_EQ(html.size(), 176u);
  EXPECT_EQ(html.substr(133, 7), "abcde\r\n");
  // Text that already starts with the html tag is passed on without a header.
  EXPECT_EQ(MakeHtmlClipboardText("<html>x"), "<html>x");
  struct Case {
    const char* name;
    std::string text;
    int which;
    std::string part;
  } cases[] = {
      {"fragment", html, 0, "abcde\r\n"},
      {"html part", html, 1, html.substr(97)},
      {"no fragment names: the whole text", "StartHTML:2\r\nx", 0, "StartHTML:2\r\nx"},
      {"offsets past the end end there", "StartFragment:30 EndFragment:99999999999999999999", 0, std::string(19, '9')},
      {"end before start", "StartFragment:10 EndFragment:2", 0, ""},
  };
  // Part 0 is the fragment and part 1 the html section. In the case with the long number, 29
  // characters precede its 20 digits and offset 30 skips the first of them, so 19 nines remain.
  // That end offset does not fit in 64 bits and has to stop at the end of the text without
  // wrapping round.
  for (const Case& c : cases) EXPECT_EQ(ExtractHtmlClipboardPart(c.text, c.which), c.part) << c.name;
}

TEST(InternetFormats, ShortcutNamesAndText) {
  struct Case {
    const char* url;
    const char* file;
  } cases[] = {{"http://www.example.org/a/b.html", "www.example.org.url"},
               {"MAILTO:jo@ex.de", "jo@ex.de.url"},
               {"http://", "untitled.url"},
               {"a::b:/x", "a b.url"},
               {"host:", "host.url"}};
  for (const Case& c : cases) EXPECT_EQ(UrlToShortcutFileName(c.url), c.file);
  AnsiString url;
  // The section and the key match without regard to case, while the line before the section and
  // the other key are passed over.
  EXPECT_TRUE(ReadUrlShortcutText("x\r\n[internetshortcut]\r\nIconIndex=1\r\nurl=http://q.z/\r\n", url));
  EXPECT_EQ(url, "http://q.z/");
  // The key counts only inside its own section: here the next section has begun before it appears.
  EXPECT_FALSE(ReadUrlShortcutText("[InternetShortcut]\r\n[Other]\r\nURL=x\r\n", url));
  // The address has 11 characters; the section line, the key and the closing line break add 26.
  EXPECT_EQ(UrlShortcutText("http://q.z/").size(), 11u + 26);
}

// Builds the fields the offset calculation depends on and leaves the rest zero: bits per pixel at
// 14, compression at 16, colours used at 32. The size must be at least 36 for the last copy to
// fit; the cases use 40 and 124.
std::string DibHeader(DWORD size, Word bits, DWORD compression, DWORD used) {
  std::string h(size, '\0');
  std::memcpy(h.data(), &size, 4);
  std::memcpy(h.data() + 14, &bits, 2);
  std::memcpy(h.data() + 16, &compression, 4);
  std::memcpy(h.data() + 32, &used, 4);
  return h;
}

TEST(GraphicsFormats, PixelOffsetsComeFromTheHeader) {
  // Offsets count from the start of a bitmap file, so 14 bytes of file header come on top of the
  // DIB. A full 8-bit table adds 256 * 4 = 1024 bytes, 16 used colours add 64, and three masks
  // after a 40-byte header add 12, giving 66. An answer of 0 means that the header cannot be used.
  struct Case {
    const char* name;
    std::string dib;
    std::size_t offset;
  } cases[] = {
      {"8 bits, full colour table", DibHeader(40, 8, 0, 0) + std::string(1100, '\0'), 14 + 40 + 1024},
      {"8 bits, 16 colours used", DibHeader(40, 8, 0, 16) + std::string(100, '\0'), 14 + 40 + 64},
      {"8 bits, run-length: no masks", DibHeader(40, 8, 1, 0) + std::string(1100, '\0'), 14 + 40 + 1024},
      {"32 bits with masks", DibHeader(40, 32, 3, 0) + std::string(16, '\0'), 66},
      {"a larger header holds its masks", DibHeader(124, 32, 3, 0) + std::string(4, '\0'), 14 + 124},
      {"shorter than a header", std::string(20, '\0'), 0},
      {"header size lies", DibHeader(40, 24, 0, 0).replace(0, 4, Dword(5000)), 0},
      {"colour table past the end", DibHeader(40, 8, 0, 0), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DibPixelOffset(reinterpret_cast<const Byte*>(c.dib.data()), c.dib.size()), c.offset) << c.name;

  InitGui();
  TDIBClipboardFormat out;
  out.Bitmap()->SetPixelFormat(pf24bit);
  out.Bitmap()->SetSize(3, 2);
  STGMEDIUM m;
  FORMATETC f = out.FormatEtc();
  ASSERT_TRUE(out.RenderToMedium(f, m));
  // The bytes are copied out before the medium is read back below, because GetDataFromMedium
  // releases it. A row of three 24-bit pixels is 9 bytes, padded to 12.
  std::string dib(static_cast<const char*>(GlobalLock(m.hGlobal)), GlobalSize(m.hGlobal));
  GlobalUnlock(m.hGlobal);
  EXPECT_EQ(dib.size(), 40u + 2 * 12);  // a packed DIB: header, then rows of 12 bytes
  TDIBClipboardFormat in;
  ASSERT_TRUE(in.GetDataFromMedium(nullptr, m));
  EXPECT_EQ(in.Bitmap()->Width(), 3);
  EXPECT_EQ(in.Bitmap()->Height(), 2);
}

TEST(GraphicsFormats, ABitmapTravelsAsDibBitmapAndPaletteInRegistryOrder) {
  InitGui();
  TBitmapDataFormat source(nullptr);
  source.FillFor(cvSource);
  // Black everywhere except one marked pixel at (1, 0), off the diagonal, so swapped axes or a
  // flipped image would move it and fail the comparison.
  PixelBuffer pixels(3, 2, 0xFF000000);
  pixels.at(1, 0) = 0xFF102030;
  source.Bitmap()->FromPixels(pixels);
  // LOGPALETTE has room for a single entry. The second entry follows it directly in memory, so a
  // count of 2 covers both.
  struct {
    LOGPALETTE head;
    PALETTEENTRY more;
  } palette;
  palette.head.palNumEntries = 2;
  palette.head.palPalEntry[0] = PALETTEENTRY{1, 2, 3, 0};
  palette.more = PALETTEENTRY{4, 5, 6, 0};
  source.Bitmap()->SetPalette(CreatePalette(&palette.head));

  std::vector<Word> offered;
  for (int i = 0; i < source.CompatibleFormats().Count(); ++i) {
    TClipboardFormat* out = source.CompatibleFormats().Items(i);
    offered.push_back(out->GetClipboardFormat());
    ASSERT_TRUE(source.AssignTo(out));
    STGMEDIUM m;
    ASSERT_TRUE(out->RenderToMedium(out->FormatEtc(), m)) << out->ClassName();
    EXPECT_EQ(m.tymed, out->GetClipboardFormat() == CF_DIB ? DWORD{TYMED_HGLOBAL} : DWORD{TYMED_GDI});
    // A fresh object of the same class does the reading, so what arrives has come through the
    // medium and not from the writer's own state.
    std::unique_ptr<TClipboardFormat> in(static_cast<TClipboardFormat*>(out->ClassType()->Create()));
    ASSERT_TRUE(in->GetDataFromMedium(nullptr, m));
    TBitmapDataFormat target(nullptr);
    ASSERT_TRUE(target.Assign(in.get()));
    // The palette format carries colours and no picture, so it is checked by its second entry; the
    // two others have to bring the marked pixel across.
    if (out->GetClipboardFormat() == CF_PALETTE) {
      PALETTEENTRY entries[2]{};
      ASSERT_EQ(GetPaletteEntries(target.Bitmap()->Palette(), 0, 2, entries), 2u);
      EXPECT_EQ(entries[1].peGreen, 5);
    } else {
      EXPECT_EQ(target.Bitmap()->ToPixels().at(1, 0), 0xFF102030u) << out->ClassName();
    }
  }
  // The order in which a source offers its formats matters, since a receiver may take the first
  // one it can use.
  EXPECT_EQ(offered, (std::vector<Word>{CF_DIB, CF_PALETTE, CF_BITMAP}));

  // Media of the wrong object: a bitmap where a palette belongs, no bitmap at all.
  STGMEDIUM wrong;
  wrong.tymed = TYMED_GDI;
  wrong.hBitmap = CreateBitmapFromPixels(pixels);
  EXPECT_FALSE(TPaletteClipboardFormat().GetDataFromMedium(nullptr, wrong));
  // Set again, because the read before it released the medium and cleared its type.
  wrong.tymed = TYMED_GDI;
  EXPECT_FALSE(TBitmapClipboardFormat().GetDataFromMedium(nullptr, wrong));
}

TEST(GraphicsFormats, MetafilesArriveAsEnhancedMetafiles) {
  InitGui();
  // The smallest valid metafile: nine words of header and an end record of three, which is why the
  // total size field says 12 and the largest record 3.
  const Word words[] = {1, 9, 0x300, 12, 0, 0, 3, 0, 0, 3, 0, 0};  // header and end record
  HMETAFILE wmf = SetMetaFileBitsEx(sizeof words, reinterpret_cast<const Byte*>(words));
  ASSERT_NE(wmf, nullptr);
  // Packs the record into global memory as a source would. The metafile handle inside it is handed
  // over as well, so wmf must not be deleted after the read.
  auto pictMedium = [](const METAFILEPICT& pict) {
    STGMEDIUM m;
    m.tymed = TYMED_MFPICT;
    m.hMetaFilePict = GlobalAlloc(GMEM_MOVEABLE, sizeof pict);
    std::memcpy(GlobalLock(m.hMetaFilePict), &pict, sizeof pict);
    GlobalUnlock(m.hMetaFilePict);
    return m;
  };
  TMetaFileDataFormat target(nullptr);
  target.FillFor(cvTarget);
  ASSERT_EQ(target.CompatibleFormats().Count(), 2);
  // Registered for the target side only, both keep priority 0: the later one is tried first.
  EXPECT_EQ(target.CompatibleFormats().Items(0)->GetClipboardFormat(), CF_METAFILEPICT);

  TMetaFileClipboardFormat old;
  // Mapping mode 8 is the anisotropic one, in which the extents give the picture's size in
  // hundredths of a millimetre: 5080 by 2540 is 50.8 mm by 25.4 mm. The enhanced metafile has to
  // keep both numbers.
  STGMEDIUM m = pictMedium(METAFILEPICT{8, 5080, 2540, wmf});
  ASSERT_TRUE(old.GetDataFromMedium(nullptr, m));  // frees the record and the metafile
  ASSERT_TRUE(target.Assign(&old));
  EXPECT_TRUE(target.Metafile()->Enhanced());
  EXPECT_EQ(target.Metafile()->MMWidth(), 5080);
  EXPECT_EQ(target.Metafile()->MMHeight(), 2540);

  // The enhanced metafile's bytes come through its own format unchanged.
  TMemoryStream emf;
  target.Metafile()->SaveToStream(&emf);
  STGMEDIUM e;
  e.tymed = TYMED_ENHMF;
  // A second metafile is built from the saved bytes, so the medium owns a handle of its own and
  // the target's picture stays untouched when the medium is released.
  e.hEnhMetaFile = SetEnhMetaFileBits(static_cast<UINT>(emf.Size()), static_cast<const Byte*>(emf.Memory()));
  ASSERT_NE(e.hEnhMetaFile, nullptr);
  TEnhMetaFileClipboardFormat enhanced;
  ASSERT_TRUE(enhanced.GetDataFromMedium(nullptr, e));
  TMemoryStream again;
  enhanced.Metafile()->SaveToStream(&again);
  EXPECT_EQ(again.Size(), emf.Size());
  EXPECT_EQ(std::memcmp(again.Memory(), emf.Memory(), static_cast<std::size_t>(emf.Size())), 0);

  // A record without a metafile raises the system error; a record too short to be one reads nothing.
  m = pictMedium(METAFILEPICT{8, 10, 10, nullptr});
  EXPECT_THROW(old.GetDataFromMedium(nullptr, m), EOSError);
  EXPECT_EQ(m.tymed, DWORD{TYMED_NULL});  // released all the same
  m.tymed = TYMED_MFPICT;
  // Four bytes cannot hold the record, so the size of the memory has to be checked before its
  // fields are read.
  m.hMetaFilePict = GlobalAlloc(GMEM_MOVEABLE, 4);
  EXPECT_FALSE(old.GetDataFromMedium(nullptr, m));
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

using namespace ddtest;

// Builds an 8-bit descriptor block: the count, then 332 bytes per file with the name at offset 72.
// Names must stay below 260 bytes, so that a zero is left to end them.
std::string AnsiDescriptors(const std::vector<std::string>& names) {
  std::string block = Dword(static_cast<DWORD>(names.size()));
  for (const std::string& name : names) {
    std::string d(332, '\0');
    d.replace(72, name.size(), name);
    block += d;
  }
  return block;
}

// Enters with the data object and drops it on a target that has no control: the result, the effect.
std::pair<HRESULT, DWORD> Dropped(TCustomDropTarget& target, IDataObject* data) {
  // The effect is set again before Drop, because DragEnter overwrites it with its own answer. The
  // result and the effect both come from Drop; what DragEnter returned is not looked at.
  DWORD effect = DROPEFFECT_COPY;
  target.DragEnter(data, 0, POINT{-5000, -5000}, &effect);
  effect = DROPEFFECT_COPY;
  HRESULT hr = target.Drop(data, 0, POINT{-5000, -5000}, &effect);
  return {hr, effect};
}

// Text goes out as UTF-8: the offsets count its bytes; the fragment comes back in Windows-1252.
TEST(InternetFormats, HtmlOfTextIsUtf8AndItsOffsetsCountUtf8Bytes) {
  AnsiString html = MakeHtmlClipboardText("[\xA7 35a] f\xFCr"); // "[§ 35a] für"
  // The section sign and the u with its dots take two bytes each in UTF-8, so the fragment has 15
  // bytes where the 8-bit text with its line break has 13. It runs from 133 to 148, and 36 closing
  // bytes give 184.
  const std::string fragment = "[\xC2\xA7 35a] f\xC3\xBCr\r\n";
  EXPECT_EQ(html.substr(0, 97),
            "Version:0.9\r\nStartHTML:00000097\r\nEndHTML:00000184\r\nStartFragment:00000133\r\nEndFragment:00000148\r\n");
  EXPECT_EQ(html.substr(133, 15), fragment);
  EXPECT_EQ(html.size(), 184u);
  // Text that brings its own html tag gets no header but is converted to UTF-8 all the same.
  EXPECT_EQ(MakeHtmlClipboardText("<html>\xA7"), "<html>\xC2\xA7");
  // A text source renders it so.
  TDropTextSource source(nullptr);
  source.SetText("[\xA7 35a] f\xFCr");
  // The format keeps its text as lines, so rendering adds a line break and a final zero behind the
  // block.
  EXPECT_EQ(Rendered(&source, RegisterClipboardFormat("HTML Format")), std::string(html) + "\r\n" + '\0');
}

TEST(InternetFormats, AnHtmlOnlyDropReachesTheTextIn1252OrIsRefused) {
  // The fragment in <html></html> under a header, a line feed before it; `end` moves EndFragment.
  auto block = [](const std::string& fragment, int end = 0) {
    // The tag with its line feed and the closing tag take 7 bytes each, which makes 14 around the
    // fragment and puts its start at 97 + 7 = 104.
    const int size = int(97 + 14 + fragment.size()), from = 97 + 7;
    char h[120];
    std::snprintf(h, sizeof h, "Version:0.9\r\nStartHTML:00000097\r\nEndHTML:%08d\r\nStartFragment:%08d\r\nEndFragment:%08d\r\n",
                  size, from, from + int(fragment.size()) + end);
    return h + ("<html>\n" + fragment + "</html>");
  };
  // The euro sign has a place in Windows-1252 at 0x80, while the Chinese character has none and
  // becomes a question mark. Bytes that are not UTF-8 and an end offset beyond the block refuse
  // the whole drop, although ExtractHtmlClipboardPart by itself would cut such an offset at the
  // end of the text.
  struct Case {
    const char* name;
    std::string offered;
    const char* text;  // nullptr: refused, the target gets nothing
  } cases[] = {
      {"UTF-8", block("f\xC3\xBCr Gr\xC3\xBC\xC3\x9F" "e"), "f\xFCr Gr\xFC\xDF" "e"},
      {"what 1252 lacks", block("\xE2\x82\xAC \xE6\x9D\xB1"), "\x80 ?"},
      {"not UTF-8", block("f\xFCr"), nullptr},
      {"an offset beyond the block", block("abc", 500), nullptr},
      {"no offsets: the whole text", "<html>x</html>", "<html>x</html>"},
      {"line feeds in it", block("x\ny"), "x\ny"},
      {"made by MakeHtmlClipboardText", MakeHtmlClipboardText("<b>fett</b>"), "<b>fett</b>\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDropTextTarget target(nullptr);
    // Kept apart from the text, so that a refused drop differs from one that delivers an empty
    // text.
    bool dropped = false;
    std::string text;
    target.OnDrop = [&](TObject*, TShiftState, POINT, DWORD&) { dropped = true, text = target.Text(); };
    FakeDataObject data;
    data.Offer(RegisterClipboardFormat("HTML Format"), c.offered + '\0');
    const HRESULT result = Dropped(target, &data).first;
    EXPECT_EQ(dropped, c.text != nullptr);
    if (c.text) {
      EXPECT_EQ(result, S_OK);
      EXPECT_EQ(text, c.text);
    }
  }
}

TEST(InternetFormats, LinksComeFromEachFormatAndRenderAsShortcuts) {
  const UINT url = RegisterClipboardFormat("UniformResourceLocator");
  const UINT descriptor = RegisterClipboardFormat("FileGroupDescriptor");
  const UINT contents = RegisterClipboardFormat("FileContents");
  // The process id keeps test runs that happen at the same time out of each other's folder.
  const std::string folder = "/tmp/qz-dnd-url-" + std::to_string(getpid());
  ForceDirectories(folder);
  const std::string file = folder + "/Beispiel.url";
  {
    std::ofstream out(file, std::ios::binary);
    out << "[InternetShortcut]\r\nURL=http://www.example.org/\r\n";
  }
  auto hdrop = [](const std::string& name) { return Dword(20) + std::string(12, '\0') + Dword(0) + name + "\0\0"s; };
  // The title comes from the file name without its extension, whose case does not matter. It stays
  // even if the contents turn out to be no shortcut and the link is empty. A text that begins with
  // :// has no scheme in front of it and gives no link. A descriptor block with a count of 0 gives
  // neither link nor title.
  struct Case {
    const char* name;
    std::vector<std::pair<UINT, std::pair<std::string, LONG>>> offered;
    const char* link;
    const char* title;
  } cases[] = {
      {"UniformResourceLocator", {{url, {"http://a.b/\0"s, -1}}}, "http://a.b/", ""},
      {"text with ://", {{CF_TEXT, {"ftp://q.z/x\0"s, -1}}}, "ftp://q.z/x", ""},
      {"text without ://", {{CF_TEXT, {"://nur Text\0"s, -1}}}, "", ""},
      {"a .url file", {{CF_HDROP, {hdrop(file), -1}}}, "http://www.example.org/", "Beispiel"},
      {"descriptor and contents",
       {{descriptor, {AnsiDescriptors({"Seite.URL"}), -1}},
        {contents, {"[InternetShortcut]\r\nURL=http://c.d/\r\n", 0}}},
       "http://c.d/",
       "Seite"},
      {"contents that are no shortcut", {{descriptor, {AnsiDescriptors({"Seite.url"}), -1}}, {contents, {"x", 0}}}, "",
       "Seite"},
      {"no descriptor", {{descriptor, {Dword(0), -1}}}, "", ""},
  };
  TCustomDropMultiTarget owner(nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDataObject data;
    for (const auto& [format, bytes] : c.offered) data.Offer(format, bytes.first, bytes.second);
    // The format is made anew for each case, so a link or title left over from the case before
    // cannot pass.
    TURLDataFormat link(&owner);
    link.GetData(&data);
    EXPECT_EQ(link.URL(), c.link);
    EXPECT_EQ(WideToAnsi(link.Title()), c.title);
  }

  // A .url file that cannot be opened: the error reaches the drop.
  FakeDataObject missing;
  missing.Offer(CF_HDROP, hdrop(folder + "/fehlt.url"));
  TCustomDropMultiTarget target(nullptr);
  // The constructor attaches the format to the target, which then fills it during the drop.
  new TURLDataFormat(&target);
  // The exception from opening the file must not leave the target's interface: Drop turns it into
  // an error result and reports no effect to the source.
  EXPECT_EQ(Dropped(target, &missing), std::make_pair(HRESULT{E_UNEXPECTED}, DWORD{DROPEFFECT_NONE}));
  std::remove(file.c_str());
  RemoveDir(folder);

  TCustomDropMultiSource source(nullptr);
  auto* out = new TURLDataFormat(&source);
  out->SetURL("http://www.example.org/a/b.html");
  const std::string shortcut = Rendered(&source, contents, TYMED_HGLOBAL, 0);
  EXPECT_EQ(shortcut, "[InternetShortcut]\r\nURL=http://www.example.org/a/b.html\r\n");
  const std::string block = Rendered(&source, descriptor);
  ASSERT_EQ(block.size(), 4u + 332);
  EXPECT_EQ(block.substr(0, 8), Dword(1) + Dword(0x8040));
  // The file size field at offset 68 has to match the shortcut rendered above: 31 characters of
  // address plus 26 around it make 57.
  EXPECT_EQ(block.substr(4 + 68, 4), Dword(31 + 26));
  // The name has 19 characters, so 20 bytes include the zero that ends it.
  EXPECT_EQ(block.substr(4 + 72, 20), "www.example.org.url"s + '\0');
  EXPECT_EQ(Rendered(&source, url), "http://www.example.org/a/b.html"s + '\0');
}

TEST(InternetFormats, HtmlLinesTravelThroughTheirFormat) {
  THTMLDataFormat out(nullptr);
  out.HTML()->Add("<HTML><BODY>");
  out.HTML()->Add("Zeile \xC3\xA4");  // HTML Format is UTF-8
  out.HTML()->Add("</BODY></HTML>");
  THTMLClipboardFormat format;
  ASSERT_TRUE(out.AssignTo(&format));
  THTMLClipboardFormat in;
  // The bytes pass through a second format object, so the lines that come back were read from the
  // written block.
  ASSERT_TRUE(Read(in, Written(format)));
  THTMLDataFormat back(nullptr);
  ASSERT_TRUE(back.Assign(&in));
  EXPECT_EQ(back.HTML()->Text(), out.HTML()->Text());
}

TEST(StreamFormats, FileContentsBecomeNamedStreams) {
  const UINT descriptor = RegisterClipboardFormat("FileGroupDescriptor");
  const UINT contents = RegisterClipboardFormat("FileContents");
  auto read = [](TStream* stream) {
    // Relies on Size being the number of bytes that really arrived. If a stream kept the claimed 4
    // GB, this would ask for a string of that size.
    std::string bytes(static_cast<std::size_t>(stream->Size()), '\0');
    stream->ReadBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
    return bytes;
  };
  TCustomDropMultiTarget owner(nullptr);
  struct Case {
    const char* name;
    bool descriptors;
    StreamFault fault;
    bool global;
    std::string streams;  // name=bytes;...
  } cases[] = {
      {"two named files, the second claiming 4 GB", true, StreamFault::None, false, "eins.txt=AAA;zwei.txt=BB;"},
      {"no descriptor: one unnamed file", false, StreamFault::None, false, "=CCC;"},
      {"statistics fail: skipped", false, StreamFault::Stat, false, ""},
      {"an answer in global memory: skipped", false, StreamFault::None, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDataObject data;
    if (c.descriptors) {
      data.Offer(descriptor, AnsiDescriptors({"eins.txt", "zwei.txt"}));
      data.OfferStream(contents, 0, "AAA", 3);
      data.OfferStream(contents, 1, "BB", 0xFFFFFFFFull);
    } else if (c.global) {
      // The format asks for a stream, but with this switch the data object answers in global
      // memory. The receiver has to look at the type of the medium it got and not at the one it
      // asked for.
      data.anyMedium = true;
      data.Offer(contents, "DDD");
    } else {
      data.OfferStream(contents, -1, "CCC", 3, c.fault);
    }
    TDataStreamDataFormat streams(&owner);
    // The result says whether a stream came out, so it is false where the expected list is empty.
    EXPECT_EQ(streams.GetData(&data), !c.streams.empty());
    std::string got;
    for (int i = 0; i < streams.Streams()->Count(); ++i)
      got += streams.Streams()->Names(i) + "=" + read(streams.Streams()->Streams(i)) + ";";
    EXPECT_EQ(got, c.streams);
  }
  // A descriptor count of 0 reads nothing; a failing read fails the drop, which the source survives.
  FakeDataObject none;
  none.Offer(descriptor, Dword(0));
  // Contents without an index are on offer here, yet they are not taken: a descriptor that lists
  // no files outweighs them, while a missing descriptor lets them through.
  none.OfferStream(contents, -1, "CCC", 3);
  TDataStreamDataFormat empty(&owner);
  EXPECT_FALSE(empty.GetData(&none));
  FakeDataObject failing;
  failing.OfferStream(contents, -1, "EEE", 3, StreamFault::Read);
  TCustomDropMultiTarget target(nullptr);
  new TDataStreamDataFormat(&target);
  EXPECT_EQ(Dropped(target, &failing), std::make_pair(HRESULT{E_UNEXPECTED}, DWORD{DROPEFFECT_NONE}));
}

// Memory with a release owner stays the owner's: the stream reads a copy of its own.
TEST(StreamFormats, GetStreamCopiesMemoryThatHasAReleaseOwner) {
  const UINT descriptor = RegisterClipboardFormat("FileGroupDescriptorW");
  const UINT contents = RegisterClipboardFormat("FileContents");
  for (bool owned : {true, false}) {
    SCOPED_TRACE(owned ? "release owner" : "no release owner");
    CountingOwner owner;
    FakeDataObject data;
    if (owned) data.releaseOwner = &owner;
    std::string block = Dword(1) + std::string(592, '\0');
    block.replace(4 + 72, 2, "a\0"s);
    data.Offer(descriptor, block);
    data.Offer(contents, "Inhalt", 0);
    TCustomDropMultiTarget target(nullptr);
    auto* files = new TVirtualFileStreamDataFormat(&target);
    DWORD effect = DROPEFFECT_COPY;
    ASSERT_EQ(target.DragEnter(&data, 0, POINT{-5000, -5000}, &effect), S_OK);
    // Entering may already have returned memory to the owner, so the count restarts and covers
    // GetStream alone.
    owner.releases = 0;
    IStream* stream = files->FileContentsClipboardFormat()->GetStream(0);
    ASSERT_NE(stream, nullptr);
    // One release means that the memory went back to its owner during the call. What is read below
    // must therefore come from a copy.
    EXPECT_EQ(owner.releases, owned ? 1 : 0);
    char bytes[16]{};
    ULONG n = 0;
    stream->Seek(0, STREAM_SEEK_SET, nullptr);
    stream->Read(bytes, sizeof bytes, &n);
    EXPECT_EQ(std::string(bytes, n), "Inhalt");
    // A count of 0 shows that the caller held the sole reference, so whoever calls GetStream has
    // to release the stream.
    EXPECT_EQ(stream->Release(), 0u);
    EXPECT_EQ(files->FileContentsClipboardFormat()->GetStream(1), nullptr);  // refused
    target.DragLeave();
  }
}

// A bitmap source on the clipboard hands its data over before its picture changes.
TEST(GraphicsFormats, ABitmapSourceOffersDibAndFlushesTheClipboardOnAChange) {
  InitGui();
  TCustomDropMultiSource source(nullptr);
  auto* bitmap = new TBitmapDataFormat(&source);
  bitmap->Bitmap()->FromPixels(PixelBuffer(3, 2, 0xFF102030));
  FORMATETC dib{CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  EXPECT_EQ(source.QueryGetData(&dib), S_OK);
  ASSERT_TRUE(source.CopyToClipboard());
  EXPECT_EQ(OleIsCurrentClipboard(&source), S_OK);
  // Resizing through the bitmap itself is enough to trigger the hand-over. Afterwards the source
  // is no longer the clipboard's current object, which the S_FALSE shows.
  bitmap->Bitmap()->SetSize(5, 5);
  EXPECT_EQ(OleIsCurrentClipboard(&source), S_FALSE);
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

TEST(PidlFormats, ShellItemListsOfNamesAndTheirBytes) {
  TUnicodeStringList names;
  names.Add(u"/a/x");
  names.Add(u"/a/y");
  TPIDLClipboardFormat f;
  ASSERT_TRUE(FilenamesToPidls(names, *f.Pidls()));
  // A count of 2, then three offsets: the common folder and one per file. The table takes 4 + 3 *
  // 4 = 16 bytes. Each list is one item, a 2-byte size that counts itself and one letter, followed
  // by two zero bytes, so 5 bytes: 16, 21, 26, and 31 for the whole.
  const std::string golden = Dword(2) + Dword(16) + Dword(21) + Dword(26) + "\3\0a\0\0"s + "\3\0x\0\0"s + "\3\0y\0\0"s;
  EXPECT_EQ(f.GetSize(), 31u);
  EXPECT_EQ(Written(f), golden);
  EXPECT_EQ(f.Filenames()->Text(), u"/a/x\r\n/a/y");
  // The folder's list does not count as a file name: of three lists, two are files, and index 2 is
  // out of range.
  EXPECT_THROW(f.Filenames()->Get(2), Exception);

  names.Clear();
  names.Add(u"/c/a/x/f");
  names.Add(u"/c/b/y/g");
  ASSERT_TRUE(FilenamesToPidls(names, *f.Pidls()));
  EXPECT_EQ(f.Pidls()->Bytes(0), "\3\0c\0\0"s);
  // The two paths share no more than /c, so that becomes the parent and the file's list holds the
  // remaining three items, closed by one end mark.
  EXPECT_EQ(f.Pidls()->Bytes(1), "\3\0a\3\0x\3\0f\0\0"s);
  names.Add(u"relative");  // its folder cannot be parsed
  try {
    FilenamesToPidls(names, *f.Pidls());
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Invalid filename: ");
  }

  // In the last case (0x40000000 + 1) offsets of 4 bytes would wrap to 4 in 32-bit arithmetic and
  // seem to fit. With the parent only, the read fails for lack of files, but the parent's list has
  // already been stored, hence a count of 1.
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    int lists;
  } cases[] = {
      {"as written", golden, true, 3},
      {"the parent only", Dword(0) + Dword(8) + "\0\0"s, false, 1},
      {"n = 0 in 4 bytes", Dword(0), false, 0},
      {"offset past the end", Dword(1) + Dword(12) + Dword(400) + "\0\0"s, false, 0},
      {"list without its end", Dword(1) + Dword(12) + Dword(14) + "\0\0\5\0abc"s, false, 0},
      {"count larger than the data", Dword(0x40000000) + Dword(8), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPIDLClipboardFormat r;
    EXPECT_EQ(Read(r, c.bytes), c.ok);
    EXPECT_EQ(r.Pidls()->Count(), c.lists);
  }
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

using namespace ddtest;

// The largest single allocation while `run` runs; 0 without the sanitizer's allocation hooks.
template <class F>
std::size_t LargestAllocation(F run) {
  // The hooks are plain functions without captures, so they can reach static variables only. These
  // are atomic because an allocation may come from another thread.
  static std::atomic<bool> watching{false};
  static std::atomic<std::size_t> largest{0};
#if defined(__SANITIZE_ADDRESS__)
  // A static initialiser runs once, so repeated calls do not install the hooks again.
  static const bool hooked = __sanitizer_install_malloc_and_free_hooks(
      [](const volatile void*, std::size_t size) {
        if (watching && size > largest) largest = size;
      },
      [](const volatile void*) {});
  (void)hooked;
#endif
  // Cleared before watching starts, so that a result from an earlier call does not count.
  largest = 0;
  watching = true;
  run();
  watching = false;
  return largest;
}

// A stream that claims far more than it holds is read as far as it goes, without reserving its claim.
TEST(SimpleFormats, AStreamClaiming2GBAndHolding10BytesGivesThe10Bytes) {
  TGenericClipboardFormat format;
  STGMEDIUM m;
  m.tymed = TYMED_ISTREAM;
  m.pstm = new ShortStream("0123456789", 0x80000000ull);
  bool read = false;
  const std::size_t largest = LargestAllocation([&] { read = format.DoGetData(nullptr, m); });
  ReleaseStgMedium(&m);
  EXPECT_TRUE(read);
  EXPECT_EQ(format.Data(), "0123456789");
  // Two megabytes leave room for reading in chunks and lie far below the 2 GB claimed. Without the
  // sanitizer's hooks the value is 0 and this line holds in any case.
  EXPECT_LE(largest, 2u * 1048576);  // a chunk, not the claim
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_GT(largest, 0u);  // the hooks saw the reading
#endif
}

// The adapter a simple format hands out as a stream: read from the start without a seek, CopyTo of
// everything from the start when the position is at the end, a short write fails, no name.
TEST(SimpleFormats, TheStreamAdapterReadsAndCopiesFromTheStart) {
  auto make = [] {
    auto* bytes = new TMemoryStream;
    bytes->WriteBuffer("abcdef", 6);  // the position at the end
    return new TFixedStreamAdapter(bytes);
  };
  IStream* s = make();
  char buf[8] = {};
  ULONG n = 0;
  ASSERT_EQ(s->Read(buf, 4, &n), S_OK);
  EXPECT_EQ(std::string(buf, n), "abcd");
  // Four bytes are asked for and two are left: a short read still answers S_OK, and the count
  // tells the caller how much arrived.
  ASSERT_EQ(s->Read(buf, 4, &n), S_OK);
  EXPECT_EQ(std::string(buf, n), "ef");
  STATSTG st;
  ASSERT_EQ(s->Stat(&st, 0), S_OK);
  EXPECT_EQ(st.cbSize, 6u);
  s->Release();

  IStream* copy = make();
  IStream* into = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &into), S_OK);
  std::uint64_t read = 0, written = 0;
  copy->Seek(0, STREAM_SEEK_END, nullptr);
  // The largest 64-bit value asks for everything. Although the position was just moved to the end,
  // all 6 bytes have to arrive.
  ASSERT_EQ(copy->CopyTo(into, static_cast<std::uint64_t>(-1), &read, &written), S_OK);
  EXPECT_EQ(read, 6u);
  EXPECT_EQ(written, 6u);
  into->Seek(0, STREAM_SEEK_SET, nullptr);
  into->Read(buf, 8, &n);
  EXPECT_EQ(std::string(buf, n), "abcdef");
  into->Release();

  struct ShortWrites final : TOleObject<IStream> {
    HRESULT Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    // Reports success after taking half of the bytes. CopyTo therefore has to compare the count
    // with what it passed on and cannot rely on the result code.
    HRESULT Write(const void*, ULONG size, ULONG* done) override { return *done = size / 2, S_OK; }
    HRESULT Seek(std::int64_t, DWORD, std::uint64_t*) override { return E_NOTIMPL; }
    HRESULT SetSize(std::uint64_t) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, std::uint64_t, std::uint64_t*, std::uint64_t*) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  };
  auto* half = new ShortWrites;
  copy->Seek(0, STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(copy->CopyTo(half, 4, &read, &written), E_FAIL);
  // Even a failed copy reports how much got through: half of the 4 bytes.
  EXPECT_EQ(written, 2u);
  half->Release();
  copy->Release();
}

// Clearing releases the image; a pointer to the bitmap that a handler kept stays valid.
TEST(GraphicsFormats, ClearKeepsTheBitmapObjectAndReleasesItsImage) {
  TBitmapDataFormat data(nullptr);
  TBitmapClipboardFormat clip;
  for (TBitmap* kept : {data.Bitmap(), clip.Bitmap()}) {
    kept->SetSize(4, 4);
    ASSERT_FALSE(kept->Empty());
  }
  TBitmap* keptData = data.Bitmap();
  TBitmap* keptClip = clip.Bitmap();
  data.Clear();
  clip.Clear();
  EXPECT_EQ(data.Bitmap(), keptData);
  EXPECT_EQ(clip.Bitmap(), keptClip);
  EXPECT_TRUE(keptData->Empty());
  EXPECT_FALSE(data.HasData());
  EXPECT_FALSE(clip.HasData());
  // Filling the bitmap through the old pointer gives the format data again, which shows that both
  // still share the same object.
  keptData->SetSize(2, 2);  // still the format's own
  EXPECT_TRUE(data.HasData());
}

// A target that names its class through "TargetCLSID" is heard by the source.
TEST(SourceFeedback, TheTargetsClassIdReachesTheSource) {
  TDropTextSource source(nullptr);
  EXPECT_EQ(source.GetTargetClassId(), TGUID{});
  TTargetCLSIDClipboardFormat clsid;
  const TGUID id{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
  clsid.SetClsid(id);
  STGMEDIUM m;
  // Writes the class id through the source's SetData, the way a target answers the source it
  // received data from.
  ASSERT_TRUE(clsid.WriteToDataObject(&source, clsid.FormatEtc(), m));
  EXPECT_EQ(source.GetTargetClassId(), id);
}

// The names view keeps an object per name: appended, moved along by a delete, taken over by Assign.
TEST(FileFormats, TheNamesViewKeepsAnObjectPerName) {
  TCustomDropMultiTarget owner(nullptr);
  TVirtualFileStreamDataFormat v(&owner);
  TStrings* names = v.FileNames();
  TObject a, b;
  names->AddObject("a.txt", &a);
  names->AddObject("b.txt", &b);
  names->Add("c.txt");
  EXPECT_EQ(names->Objects(0), &a);
  EXPECT_EQ(names->Objects(2), nullptr);
  // The objects must move up together with the names; otherwise b.txt would now show the object of
  // a.txt.
  names->Delete(0);
  EXPECT_EQ(names->Objects(0), &b);
  TStringList other;
  other.AddObject("x", &a);
  other.AddObject("y", nullptr);
  names->Assign(&other);
  ASSERT_EQ(names->Count(), 2);
  EXPECT_EQ(names->Strings(0), "x");
  EXPECT_EQ(names->Objects(0), &a);
  EXPECT_EQ(names->Objects(1), nullptr);
  v.Clear();
  names->Add("z");
  // The first slot held an object before Clear, so a null here shows that no old entry is given to
  // the new name.
  EXPECT_EQ(names->Objects(0), nullptr);
  EXPECT_THROW(names->Objects(1), Exception);
}

// Each unit registers its formats at start-up: in a fresh process, a bare format on the first target made
// reads its data.
TEST(StartupDeathTest, BareFormatsOnTheFirstTargetReadTheirData) {
  // The threadsafe style starts the test program afresh for the child. A child that was merely
  // forked would inherit registrations made by tests that ran earlier, and a missing one at
  // start-up would go unnoticed.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TCustomDropMultiTarget target(nullptr);
        auto* files = new TVirtualFileStreamDataFormat(&target);
        auto* text = new TTextDataFormat(&target);
        FakeDataObject data;
        std::string descriptor = Dword(1) + std::string(592, '\0');
        descriptor.replace(4 + 72, 18, Wide(u"Brief.txt"));
        data.Offer(RegisterClipboardFormat("FileGroupDescriptorW"), descriptor);
        data.Offer(RegisterClipboardFormat("FileContents"), "Inhalt", 0);
        data.Offer(CF_TEXT, "Hallo\0"s);
        std::string got;
        target.OnDrop = [&](TObject*, TShiftState, POINT, DWORD&) {
          // The parts are joined into one string that the child compares with Brief.txt=Inhalt
          // Hallo. Exit code 0 is its only way to report success, as expectations set in the child
          // do not reach the parent.
          got = files->FileNames()->Strings(0) + "=";
          if (IStream* s = files->FileContentsClipboardFormat()->GetStream(0)) {
            char buf[16];
            ULONG n = 0;
            s->Read(buf, sizeof buf, &n);
            got += std::string(buf, n);
            s->Release();
          }
          got += " " + text->Text();
        };
        Dropped(target, &data);
        std::fprintf(stderr, "[%s]\n", got.c_str());
        std::exit(got == "Brief.txt=Inhalt Hallo" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qz
