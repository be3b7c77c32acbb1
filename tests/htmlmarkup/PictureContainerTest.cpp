// Pictures by bytes, by address and by name, and how markup places them.
#include "htmlmarkup/HTMLMarkup.h"
#include "platform/classes/Filers.h"
#include "platform/classes/Streams.h"
#include "platform/controls/Metafile.h"
#include "platform/rtl/Cp1252.h"
#include "platform/controls/ControlClasses.h"
#include "platform/controls/ShellAPI.h"
#include "tests/htmlmarkup/GifFixture.h"
#include "tests/htmlmarkup/RecordingCanvas.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace qz {
namespace {

namespace fs = std::filesystem;

// Feeds pictures of several formats to THTMLPicture from bytes, files and addresses, then checks
// how markup places them. Load passes bytes through a stream, Write puts them in a directory made
// for each test, and the container and the cache find pictures by name and by address. Tests on
// PictureMarkup render onto a recording canvas with both stores attached and compare extents and
// rectangles. Bad data shows one rule in two forms: loading from a stream throws, while loading
// from an address or through markup leaves the picture empty.
const std::vector<GifFrame> kThreeFrames{{0, 0, 20, 10, 1}, {4, 2, 6, 5, 2}, {1, 1, 3, 3, 3}};

TBytes Bmp(int width, int height) { return WriteBmp(PixelBuffer(width, height, 0xFF00FF00)); }

// A red w x h picture as a placeable (Windows) or an enhanced metafile, written by the platform's TMetafile.
TBytes Metafile(bool enhanced, int w, int h) {
  TMetafile metafile;
  metafile.SetWidth(w);
  metafile.SetHeight(h);
  {
    // The canvas records into the metafile and hands the drawing over when it is destroyed, so it
    // must be gone before the file is saved.
    TMetafileCanvas canvas(&metafile, nullptr);
    canvas.Brush()->SetColor(clRed);
    canvas.FillRect(Rect(0, 0, w, h));
  }
  // Chooses the format that SaveToStream writes, so it has to come before the saving.
  metafile.SetEnhanced(enhanced);
  TMemoryStream stream;
  metafile.SaveToStream(&stream);
  TBytes bytes(static_cast<std::size_t>(stream.Size()));
  stream.SetPosition(0);
  stream.ReadBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  return bytes;
}

// Low byte first, as both metafile formats store numbers: 0x7FFF becomes FF 7F. The caller must
// see to it that at + 1 lies inside the bytes.
void Put16(TBytes& bytes, std::size_t at, int v) {
  bytes[at] = static_cast<Byte>(v);
  bytes[at + 1] = static_cast<Byte>(v >> 8);
}

void Load(THTMLPicture& picture, const TBytes& bytes) {
  TMemoryStream stream;
  // An empty vector may have no data pointer to pass on; the picture then gets a stream of length
  // zero, which is a case of its own in the tests.
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  stream.SetPosition(0);
  picture.LoadFromStream(&stream);
}

class Pictures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitGui();
    RegisterControlClasses();
  }
  void SetUp() override {
    // The process number keeps test programs that run at the same time out of each other's
    // directory.
    dir_ = fs::temp_directory_path() / ("qz_pictures_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  AnsiString Write(const char* name, const TBytes& bytes) {
    const fs::path path = dir_ / name;
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // when its path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path.string();
  }
  fs::path dir_;
};

TEST_F(Pictures, GifFramesAreCountedAndTheChosenOneShown) {
  THTMLPicture gif;
  // A frame is given as left, top, width, height and colour, where 1 shows as red and 2 as green.
  // The first covers the whole 20 x 10 screen.
  Load(gif, Gif(20, 10, kThreeFrames));
  EXPECT_TRUE(gif.IsGIF());
  EXPECT_EQ(gif.FrameCount(), 3);
  EXPECT_EQ(gif.FrameWidth(), 20);
  EXPECT_EQ(gif.FrameHeight(), 10);
  EXPECT_EQ(gif.ToPixels().at(5, 5) & 0xFFFFFF, 0xFF0000u);

  int changes = 0;
  gif.OnFrameChange = [&](TObject*) { ++changes; };
  gif.SetFrame(2);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(gif.FrameXPos(), 4);
  EXPECT_EQ(gif.FrameYPos(), 2);
  // FrameWidth stays that of the GIF's screen, while Width follows the chosen frame, here 6.
  EXPECT_EQ(gif.FrameWidth(), 20);
  const PixelBuffer shown = gif.ToPixels();
  EXPECT_EQ(gif.Width(), 6);
  EXPECT_EQ(gif.Height(), 5);
  // Pixels are counted inside the frame: (5, 4) is the last one of 6 x 5.
  EXPECT_EQ(shown.at(5, 4) & 0xFFFFFF, 0x00FF00u);
  EXPECT_FALSE(gif.Empty());
}

TEST_F(Pictures, OtherFormatsHaveNoFramesAndPngFails) {
  THTMLPicture bmp;
  Load(bmp, Bmp(96, 30));
  // -1 marks a picture without frames; its frame size is then simply its own size.
  EXPECT_EQ(bmp.FrameCount(), -1);
  EXPECT_EQ(bmp.Width(), 96);  // 2540 HIMETRIC
  EXPECT_EQ(bmp.FrameWidth(), bmp.Width());
  EXPECT_EQ(bmp.FrameHeight(), 30);
  TMemoryStream saved;
  bmp.SaveToStream(&saved);
  EXPECT_EQ(saved.Size(), static_cast<Int64>(Bmp(96, 30).size()));

  THTMLPicture jpeg;
  Load(jpeg, WriteJpeg(PixelBuffer(8, 4, 0xFF0000FF)));
  EXPECT_EQ(jpeg.FrameCount(), -1);
  EXPECT_EQ(jpeg.Width(), 8);

  // A sound PNG, a bitmap cut off in its header and no data at all end in the same message.
  for (const TBytes& bad : {WritePng(PixelBuffer(4, 4)), TBytes{'B', 'M', 1, 2}, TBytes{}}) {
    THTMLPicture picture;
    try {
      Load(picture, bad);
      // Reached only if loading did not throw.
      ADD_FAILURE() << "loaded";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Could not load image. Invalid format");
    }
    EXPECT_TRUE(picture.Empty());
    EXPECT_EQ(picture.Width(), 0);
  }
}

TEST_F(Pictures, AFrameNeedsItsDescriptorInsideTheData) {
  const TBytes whole = Gif(20, 10, {{0, 0, 2, 2, 1}});
  const std::size_t frame = GifFrameOffsets(whole).at(0);
  struct Case {
    std::size_t size;
    // Counted from the frame's offset, 16 bytes are one too few for the frame to count and 17 are
    // enough.
    std::size_t frames;
  } cases[] = {{frame + 9, 0}, {frame + 16, 0}, {frame + 17, 1}};
  for (const Case& c : cases) {
    const TBytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.size));
    EXPECT_EQ(GifFrameOffsets(cut).size(), c.frames) << c.size;
  }
}

TEST_F(Pictures, FileAddressesReadRegularFilesOnly) {
  const AnsiString gif = Write("a.gif", Gif(20, 10, kThreeFrames));
  THTMLPictureCache cache;
  // The scheme works in both spellings. Each address gets a picture of its own, although both name
  // the same file, so the cache ends with two.
  for (const AnsiString& url : {"FILE://" + gif, "file://" + gif}) {
    THTMLPicture* picture = cache.AddPicture();
    picture->LoadFromURL(url);
    EXPECT_EQ(picture->URL, url);
    EXPECT_FALSE(picture->Empty()) << url;
    EXPECT_EQ(cache.FindPicture(url), picture);
  }
  EXPECT_EQ(cache.Count(), 2);

  // Opening a FIFO for reading waits until somebody writes, and /dev/zero never ends, so either
  // would hang the test if the kind of file were not checked before reading.
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const AnsiString& path : {fifo.string(), AnsiString("/dev/zero"), dir_.string(), (dir_ / "none").string(),
                                 Write("bad.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 2, 3})}) {
    THTMLPicture picture;
    // No exception may come out here, not even for the damaged GIF, whose bytes would make
    // LoadFromStream throw.
    picture.LoadFromURL("FILE://" + path);
    EXPECT_TRUE(picture.Empty()) << path;
  }
}

// Both metafile forms decode with their size in HIMETRIC and draw; placeable ones start with their key,
// enhanced ones with record 1 and " EMF" at byte 40.
TEST_F(Pictures, MetafilesDecodeWithTheirSize) {
  for (bool enhanced : {false, true}) {
    const TBytes bytes = Metafile(enhanced, 30, 20);
    // Guards the look at the first byte below.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], enhanced ? 1 : 0xD7);
    THTMLPicture picture;
    Load(picture, bytes);
    EXPECT_FALSE(picture.Empty()) << enhanced;
    EXPECT_EQ(picture.Width(), 30) << enhanced;
    EXPECT_EQ(picture.Height(), 20) << enhanced;
    EXPECT_EQ(picture.FrameCount(), -1);
    EXPECT_EQ(picture.FrameWidth(), 30);
    const PixelBuffer pixels = picture.ToPixels();
    EXPECT_EQ(pixels.width, 30);
    EXPECT_EQ(pixels.at(15, 10) & 0xFFFFFF, 0xFF0000u) << enhanced;
    // The picture keeps the bytes as they were loaded, which is what storing it again relies on.
    EXPECT_EQ(picture.Data(), bytes);
  }
}

// A damaged header or an absurd size is an invalid format, and nothing of that size is made.
TEST_F(Pictures, DamagedOrAbsurdMetafilesAreInvalid) {
  TBytes huge = Metafile(false, 30, 20);
  // The box becomes 32767 inches wide and high, over three million pixels a side at 96 pixels an
  // inch.
  Put16(huge, 10, 0x7FFF);  // right and bottom of the box, in units of 1 per inch
  Put16(huge, 12, 0x7FFF);
  Put16(huge, 14, 1);
  TBytes hugeEmf = Metafile(true, 30, 20);
  // The edge is a 32-bit number with its low half at 32 and its high half at 34, so 0xFFFF and
  // 0x7FFF join to 0x7FFFFFFF.
  Put16(hugeEmf, 32, 0xFFFF);  // the frame's right edge: 0x7FFFFFFF hundredths of a millimetre
  Put16(hugeEmf, 34, 0x7FFF);
  TBytes reversed = Metafile(true, 30, 20);
  Put16(reversed, 32, 0);
  Put16(reversed, 34, 0);
  // 60 bytes cannot hold an enhanced header, which takes at least 88.
  const TBytes cutEmf(hugeEmf.begin(), hugeEmf.begin() + 60);
  const TBytes keyOnly{0xD7, 0xCD, 0xC6, 0x9A, 0, 0};
  for (const TBytes& bad : {huge, hugeEmf, reversed, cutEmf, keyOnly}) {
    THTMLPicture picture;
    try {
      Load(picture, bad);
      ADD_FAILURE() << "loaded " << bad.size();
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Could not load image. Invalid format");
    }
    EXPECT_TRUE(picture.Empty());
    EXPECT_EQ(picture.Width(), 0);
    // An empty picture gives an empty buffer here and does not throw.
    EXPECT_TRUE(picture.ToPixels().pixels.empty());
  }
}

// Names, tags, bytes and the published picture settings survive a stored form.
TEST_F(Pictures, ContainerRoundTripsItsItems) {
  TPictureContainer written(nullptr);
  written.SetName("Bildbox");
  struct Item {
    const char* name;
    int tag;
    TBytes bytes;
  } items[] = {{"logo", 3, Bmp(3, 2)}, {"plan", 0, Metafile(false, 30, 20)}, {"film", 9, Gif(20, 10, kThreeFrames)}};
  for (const Item& i : items) {
    TPictureItem* item = written.Items()->Add();
    item->Name = i.name;
    item->Tag = i.tag;
    Load(*item->Picture(), i.bytes);
  }
  // Set on one item alone, so the check after reading also shows that the setting does not spread
  // to its neighbours.
  written.Items()->Items(1)->Picture()->Stretch = true;
  written.Items()->Items(2)->Picture()->SetFrame(2);
  TMemoryStream stream;
  WriteComponentToStream(&stream, &written);
  stream.SetPosition(0);
  TPictureContainer read(nullptr);
  ReadComponentFromStream(&stream, &read);
  // The loop below indexes three items, so a wrong count has to stop the test.
  ASSERT_EQ(read.Items()->Count(), 3);
  for (int i = 0; i < 3; ++i) {
    const TPictureItem* item = read.Items()->Items(i);
    EXPECT_EQ(item->Name, items[i].name);
    EXPECT_EQ(item->Tag, items[i].tag);
    EXPECT_EQ(item->Picture()->Data(), items[i].bytes) << i;
    EXPECT_FALSE(item->Picture()->Empty()) << i;
  }
  EXPECT_TRUE(read.Items()->Items(1)->Picture()->Stretch);
  EXPECT_FALSE(read.Items()->Items(0)->Picture()->Stretch);
  EXPECT_EQ(read.Items()->Items(2)->Picture()->Frame(), 2);
  // The position belongs to frame 2, so the stored frame number was applied to the GIF's data and
  // not just read back.
  EXPECT_EQ(read.Items()->Items(2)->Picture()->FrameXPos(), 4);
}

TEST_F(Pictures, OtherAddressesStayEmpty) {
  THTMLPicture sync;
  // Without waiting in the background the address is taken over into URL, yet the picture stays
  // empty.
  sync.Asynch = false;
  sync.LoadFromURL("http://host/a.gif");
  EXPECT_EQ(sync.URL, "http://host/a.gif");
  EXPECT_TRUE(sync.Empty());
  THTMLPicture async;
  async.LoadFromURL("http://host/a.gif");
  // Loading in the background is the default. While it is pending the address stands in
  // DownloadURL and URL remains empty.
  EXPECT_TRUE(async.Downloading);
  EXPECT_EQ(async.DownloadURL, "http://host/a.gif");
  EXPECT_TRUE(async.URL.empty());
  THTMLPicture resource;
  resource.LoadFromURL("RES://NO_SUCH_PICTURE");
  EXPECT_TRUE(resource.Empty());
}

TEST_F(Pictures, ContainerFindsNamesInAnyCaseAndItemsCopy) {
  TPictureContainer container(nullptr);
  TPictureItem* item = container.Items()->Add();
  item->Name = "Logo";
  item->Tag = 7;
  Load(*item->Picture(), Bmp(3, 2));
  // The container gives out the item's own picture, not a copy, so changes made through this
  // pointer reach the item.
  EXPECT_EQ(container.FindPicture("lOGO"), item->Picture());
  // The whole name has to match; a stored name that is just its beginning does not count.
  EXPECT_EQ(container.FindPicture("Logo2"), nullptr);
  TPictureItem* copy = container.Items()->Add();
  copy->Assign(item);
  EXPECT_EQ(copy->Tag, 7);
  EXPECT_EQ(copy->Picture()->Data(), item->Picture()->Data());
  EXPECT_EQ(copy->Picture()->Width(), 3);
}

// Adds a container, a cache and a recording canvas that live through one test. The canvas collects
// over several renderings, so tests that loop over cases clear its lists before each call.
class PictureMarkup : public Pictures {
 protected:
  TRecordingCanvas canvas;
  TPictureContainer container{nullptr};
  THTMLPictureCache cache;
  // Container and cache are passed by address and belong to the fixture, so pictures loaded by one
  // rendering are there for the next.
  TMarkupParams Params(TMarkupProfile profile = TMarkupProfile::Grid) {
    TMarkupParams p;
    p.Profile = profile;
    p.Bounds = {0, 0, 200, 100};
    p.PictureContainer = &container;
    p.PictureCache = &cache;
    return p;
  }
  void AddNamed(const char* name, const TBytes& bytes) {
    TPictureItem* item = container.Items()->Add();
    item->Name = name;
    Load(*item->Picture(), bytes);
  }
};

TEST_F(PictureMarkup, NamedPicturesTakeTheirSizeOrTheGivenOne) {
  AddNamed("logo", Bmp(30, 40));
  struct Case {
    const char* markup;
    TMarkupProfile profile;
    int extentY;  // the text line is 13 high on the recording canvas
    std::vector<TRect> drawn;
  } cases[] = {
      {"<IMG SRC=\"LOGO\">", TMarkupProfile::Grid, 40, {{1, 0, 31, 40}}},
      {"<IMG SRC=\"logo\" WIDTH=\"10\" HEIGHT=\"50\">", TMarkupProfile::Label, 50, {{1, 0, 11, 50}}},
      {"<IMG SRC=\"logo\" WIDTH=\"10\">", TMarkupProfile::Grid, 40, {{1, 0, 31, 40}}},
      {"<IMG SRC=\"logo\">", TMarkupProfile::Compact, 13, {}},
      {"<IMG SRC=\"other\">", TMarkupProfile::Grid, 13, {}},
  };
  for (const Case& c : cases) {
    canvas.graphics.clear();
    TMarkupParams p = Params(c.profile);
    RenderMarkup(canvas, c.markup, p);
    EXPECT_EQ(p.ExtentY, c.extentY) << c.markup;
    EXPECT_EQ(canvas.graphics, c.drawn) << c.markup;
  }
}

TEST_F(PictureMarkup, AddressesLoadOnceAndFramesDrawInsideTheirScreen) {
  const AnsiString url = "FILE://" + Write("a.gif", Gif(20, 10, kThreeFrames));
  TMarkupParams measure = Params(TMarkupProfile::Label);  // the other profiles upper-case SRC
  measure.MeasureOnly = true;
  RenderMarkup(canvas, "<IMG SRC=\"" + url + "\"><IMG SRC=\"http://host/x.gif\">", measure);
  // The GIF takes the 20 pixels of its screen, and the address that was not loaded takes none.
  EXPECT_EQ(measure.ExtentX, 20);
  ASSERT_EQ(cache.Count(), 2);
  EXPECT_TRUE(cache.Items(1)->Empty());

  cache.FindPicture(url)->SetFrame(2);
  TMarkupParams p = Params(TMarkupProfile::Label);
  canvas.fills.clear();
  RenderMarkup(canvas, "<IMG SRC=\"" + url + "\"><IMG SRC=\"http://host/x.gif\">", p);
  // Measuring has already entered both addresses, so drawing reuses them, the empty one included.
  EXPECT_EQ(cache.Count(), 2);
  ASSERT_EQ(canvas.graphics.size(), 1u);
  const THTMLPicture* gif = cache.Items(0);
  // The frame's offset (4, 2) is added to the picture's place at (1, 0). The frame is 6 x 5, so it
  // runs from (5, 2) to (11, 7).
  EXPECT_EQ(canvas.graphics[0], TRect(1 + 4, 2, 1 + 4 + gif->Width(), 2 + gif->Height()));
  // The full 20 x 10 screen is filled as well, so the part around the smaller frame does not show
  // what lay behind.
  EXPECT_NE(std::find_if(canvas.fills.begin(), canvas.fills.end(),
                         [](const auto& f) { return f.first == TRect(1, 0, 21, 10); }),
            canvas.fills.end());
}

// SSYS and LSYS show the shell's icon of a file from the small or the large system image list: by the file
// itself, by its name when it does not exist, or by an index already in the list.
TEST_F(PictureMarkup, ShellIconsComeFromTheSystemImageLists) {
  const AnsiString file = Write("notes.txt", {'x'});
  TImageList* small = SystemImageList(true);
  TImageList* large = SystemImageList(false);
  struct Case {
    AnsiString src;
    TImageList* list;
    // Small icons are 16 high and large ones 32. An index beyond the list shows nothing, which
    // leaves the text's 13.
    int extentY;
  } cases[] = {
      {"SSYS:" + file, small, 16},
      {"LSYS:/nowhere/other.txt", large, 32},
      {"SSYS:" + AnsiString(dir_.string()), small, 16},
      {"SSYS:0", small, 16},
      {"SSYS:9999", nullptr, 13},
  };
  // Takes one entry for each case that shows an icon, in the order of the table; the comparisons
  // after the loop rely on that order.
  std::vector<int> indexes;
  for (const Case& c : cases) {
    canvas.imageIndexes.clear();
    TMarkupParams p = Params(TMarkupProfile::Label);
    RenderMarkup(canvas, "<IMG SRC=\"" + c.src + "\">x", p);
    EXPECT_EQ(p.ExtentY, c.extentY) << c.src;
    if (!c.list) {
      EXPECT_TRUE(canvas.imageIndexes.empty()) << c.src;
      continue;
    }
    ASSERT_EQ(canvas.imageIndexes.size(), 1u) << c.src;
    EXPECT_EQ(canvas.imageIndexes[0].first, c.list) << c.src;
    indexes.push_back(canvas.imageIndexes[0].second);
  }
  // One index comes from the small list and the other from the large one. They can be compared
  // because both lists keep the same icon at the same place.
  EXPECT_EQ(indexes[0], indexes[1]);  // two texts: one kind of file
  EXPECT_NE(indexes[0], indexes[2]);  // a folder
  EXPECT_EQ(indexes[3], 0);
  EXPECT_EQ(small->Count(), large->Count());
}

// Metafiles show by container name and by "FILE://" with their sizes.
TEST_F(PictureMarkup, MetafilesShowByNameAndByFile) {
  AddNamed("wmf", Metafile(false, 30, 20));
  AddNamed("emf", Metafile(true, 40, 25));
  const AnsiString wmf = "FILE://" + Write("plan.wmf", Metafile(false, 30, 20));
  const AnsiString emf = "FILE://" + Write("plan.emf", Metafile(true, 40, 25));
  struct Case {
    // The second name is in capitals while the item is stored in small letters, so the lookup
    // ignores case here too.
    AnsiString src;
    TRect drawn;
  } cases[] = {{"wmf", {1, 0, 31, 20}}, {"EMF", {1, 0, 41, 25}}, {wmf, {1, 0, 31, 20}}, {emf, {1, 0, 41, 25}}};
  for (const Case& c : cases) {
    canvas.graphics.clear();
    TMarkupParams p = Params(TMarkupProfile::Label);
    RenderMarkup(canvas, "<IMG SRC=\"" + c.src + "\">", p);
    EXPECT_EQ(p.ExtentY, c.drawn.bottom) << c.src;
    EXPECT_EQ(canvas.graphics, std::vector<TRect>{c.drawn}) << c.src;
  }
}

// The grid's markup upper-cases "FILE://" addresses: each part of the path is then found ignoring case.
// A part matching several names or none, and a FIFO, a device or a folder, leave the picture empty at once.
TEST_F(PictureMarkup, UpperCasedFileAddressesFindTheirFile) {
  Write("bild.bmp", Bmp(30, 40));
  // The address further down gives this letter as the single Windows-1252 byte E4, so the path has
  // to be converted before it can match. The height of 20 tells this file from the first one.
  Write(("bild_" + std::string("\xC3\xA4") + ".bmp").c_str(), Bmp(30, 20));  // "ä" on disk in UTF-8
  // Two names that differ in case alone, which needs a file system that keeps them apart. Written
  // exactly, dup.bmp is found; Dup.bmp fits both and so gives nothing.
  Write("dup.bmp", Bmp(30, 40));
  Write("DUP.bmp", Bmp(30, 40));
  ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  const AnsiString dir = AnsiString(dir_.string()) + "/";
  struct Case {
    AnsiString url;
    TMarkupProfile profile;
    int extentY;
  } cases[] = {
      {"FILE://" + dir + "bild.bmp", TMarkupProfile::Grid, 40},
      {"file://" + dir + "Bild_" + "\xE4" + ".BMP", TMarkupProfile::Label, 20},
      {"FILE://" + dir + "dup.bmp", TMarkupProfile::Label, 40},  // as given
      {"FILE://" + dir + "Dup.bmp", TMarkupProfile::Label, 13},
      {"FILE://" + dir + "none/bild.bmp", TMarkupProfile::Grid, 13},
      {"FILE://" + dir + "pipe", TMarkupProfile::Grid, 13},
      {"FILE://" + dir, TMarkupProfile::Grid, 13},
      {"FILE:///DEV/ZERO", TMarkupProfile::Grid, 13},
  };
  for (const Case& c : cases) {
    // Empties the cache so that each case has to look for its file again.
    cache.ClearPictures();
    TMarkupParams p = Params(c.profile);
    RenderMarkup(canvas, "<IMG SRC=\"" + c.url + "\">", p);
    EXPECT_EQ(p.ExtentY, c.extentY) << c.url;
  }
}

TEST_F(PictureMarkup, CorruptPicturesTakeNoRoomAndThrowNothing) {
  // Ends inside a graphic control block: the introducer 21 F9 and the length 4 are there, the four
  // bytes are not.
  const AnsiString gif = "FILE://" + Write("bad.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x21, 0xF9, 0x04});
  const AnsiString jpeg = "FILE://" + Write("bad.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0});
  TBytes absurd = Metafile(false, 30, 20);
  Put16(absurd, 10, 0x7FFF);  // a box 32767 units wide at one unit per inch
  Put16(absurd, 14, 1);
  const AnsiString wmf = "FILE://" + Write("bad.wmf", absurd);
  TMarkupParams p = Params(TMarkupProfile::Label);
  EXPECT_NO_THROW(RenderMarkup(canvas, "x<IMG SRC=\"" + gif + "\"><IMG SRC=\"" + jpeg + "\"><IMG SRC=\"" + wmf + "\">", p));
  EXPECT_TRUE(canvas.graphics.empty());
  // The x keeps a text line of 13, and none of the three pictures may add to it.
  EXPECT_EQ(p.ExtentY, 13);
}

TEST_F(PictureMarkup, BodyBackgroundTilesTheBounds) {
  AddNamed("tile", Bmp(80, 60));
  TMarkupParams p = Params();
  RenderMarkup(canvas, "<BODY BACKGROUND=\"tile\">x", p);
  // The bounds are 200 x 100, so three columns of 80 and two rows of 60 are needed, drawn row by
  // row. The outer tiles run past the bounds, to 240 and 120, and are not shortened. The tiling
  // starts at 0, not at the text's left of 1.
  const std::vector<TRect> tiles{{0, 0, 80, 60}, {80, 0, 160, 60}, {160, 0, 240, 60},
                                 {0, 60, 80, 120}, {80, 60, 160, 120}, {160, 60, 240, 120}};
  EXPECT_EQ(canvas.graphics, tiles);
}

}  // namespace
}  // namespace qz
