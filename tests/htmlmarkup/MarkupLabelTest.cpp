// The two labels on a form: sizing, vertical alignment, anchors, and what their links hand on.
#include "htmlmarkup/MarkupLabel.h"
#include "htmlmarkup/SB_markuplabel.h"
#include "platform/controls/ControlClasses.h"
#include "platform/classes/Streams.h"
#include "platform/controls/FormImage.h"
#include "platform/controls/FormReader.h"
#include "platform/controls/ImgList.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <vector>

namespace qz {
namespace {

// Sends mouse messages to labels, renders them into pixel buffers and checks sizes, anchors,
// events and the links handed on. A recording function takes the place of the one that opens links
// and stores each call in a shared list, so the fixture installs it and empties the list before a
// test runs. Automatic sizing takes effect on painting, so tests that check a size render the
// label first. The test of permitted links works without a form, but with real files, as the
// answer depends on what lies at the path.
std::vector<std::pair<AnsiString, bool>> opened;
void RecordOpen(const AnsiString& link, bool inFolder) { opened.push_back({link, inFolder}); }

class MarkupLabels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitGui();
    RegisterControlClasses();
  }
  void SetUp() override {
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetBounds(0, 0, 400, 300);
    opened.clear();
    LinkOpenProc = RecordOpen;
  }
  template <class T>
  T* Add(const AnsiString& markup, int width, int height) {
    // The form owns the label, so it goes with the form unless a test deletes it earlier.
    T* label = new T(form_.get());
    label->SetParent(form_.get());
    label->SetBounds(0, 0, width, height);
    label->SetHTMLText(markup);
    return label;
  }
  static void Move(TControl* c, int x, int y) { c->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }
  // Coordinates are relative to the control. No mouse move comes first, so a click must find its
  // anchor by itself and cannot rely on an earlier hover.
  static void Click(TControl* c, int x, int y) {
    c->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    c->Perform(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
  TOwned<TForm> form_;
};

TEST_F(MarkupLabels, AutoSizingFollowsTheTextAndTheAlignment) {
  // The line break in the source text is dropped when the markup is set; only the BR tags separate
  // lines, which gives three.
  TMarkupLabel* label = Add<TMarkupLabel>("a<BR>b<BR>\r\nc", 120, 10);
  EXPECT_EQ(label->HTMLText(), "a<BR>b<BR>c");
  label->SetAlign(alTop);
  // Asks for width and height, but the top alignment wins for the width.
  label->SetAutoSizeType(asBoth);
  label->SetAutoSizing(true);
  RenderControl(label);
  const int lineHeight = label->Canvas()->TextHeight("gh");
  // Three lines plus 6 pixels: with a line height of 13 that is 45. The picture test below finds
  // the same 6 pixels added.
  EXPECT_EQ(label->Height(), 3 * lineHeight + 6);
  EXPECT_EQ(label->Width(), 400);  // the alignment keeps the width
}

TEST_F(MarkupLabels, CentredTextIsFoundWhereItIsPainted) {
  TMarkupLabel* label = Add<TMarkupLabel>("<A href=\"x\">link</A>", 200, 100);
  EXPECT_EQ(label->AnchorAt(10, 4), "x");
  label->SetVAlignment(tvaCenter);
  // One line centred in 100 pixels lies around y = 50, so the place near the top is empty now. The
  // hit test must use the new alignment although nothing was painted in between.
  EXPECT_EQ(label->AnchorAt(10, 4), "");
  EXPECT_EQ(label->AnchorAt(10, 50), "x");
  label->SetHTMLText("<A href=\"x\">link</A><BR>2<BR>3<BR>4<BR>5<BR>6<BR>7<BR>8<BR>9<BR>10");
  // Ten lines in the height of eight. With a line height of 13, centring 130 pixels in 104 would
  // start at -13 and push the first line out of the label.
  label->SetHeight(8 * label->Canvas()->TextHeight("gh"));
  EXPECT_EQ(label->AnchorAt(10, 4), "x");  // the lines fill the label: from the top
}

TEST_F(MarkupLabels, AnchorEnterExitAndClicks) {
  TMarkupLabel* label = Add<TMarkupLabel>("<A href=\"one\">aaaa</A> <A href=\"mailto:a@b.de\">bbbb</A> cc", 300, 40);
  std::vector<AnsiString> events;
  label->OnAnchorEnter = [&](TObject*, const AnsiString& a) { events.push_back("enter " + a); };
  label->OnAnchorExit = [&](TObject*, const AnsiString& a) { events.push_back("exit " + a); };
  label->OnAnchorClick = [&](TObject*, const AnsiString& a) { events.push_back("click " + a); };
  // Positions are measured with the label's own canvas, so the test does not depend on the font.
  const int aaaa = label->Canvas()->TextWidth("aaaa");
  Move(label, 3, 5);
  EXPECT_EQ(label->Cursor(), crHandPoint);
  Move(label, aaaa + label->Canvas()->TextWidth(" ") + 4, 5);  // straight onto the second anchor
  Move(label, 290, 5);
  Move(label, 3, 5);
  // Going directly from one anchor to the other gives a second enter without an exit before it.
  // The exit comes on plain text, and with an empty name.
  EXPECT_EQ(events, (std::vector<AnsiString>{"enter one", "enter mailto:a@b.de", "exit ", "enter one"}));
  events.clear();
  Click(label, 3, 5);
  Click(label, aaaa + label->Canvas()->TextWidth(" ") + 4, 5);
  Click(label, 290, 5);
  // An ordinary anchor goes to the click handler and is not opened; the mailto link is opened
  // without an event; the click on plain text does neither.
  EXPECT_EQ(events, (std::vector<AnsiString>{"click one"}));
  EXPECT_EQ(opened, (std::vector<std::pair<AnsiString, bool>>{{"mailto:a@b.de", false}}));
}

TEST(MarkupLinks, OnlyWebMailAndPlainFilesAreHandedOn) {
  char dir[] = "/tmp/qzlinkXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const AnsiString folder = dir, doc = folder + "/doc.txt", script = folder + "/run.sh", fifo = folder + "/pipe";
  std::ofstream(doc) << "x";
  std::ofstream(script) << "#!/bin/sh\n";
  chmod(script.c_str(), 0755);
  // Nobody writes to this pipe, so a check that opened it for reading would block the test.
  mkfifo(fifo.c_str(), 0600);
  struct Case {
    AnsiString link;
    bool openable;
  };
  // Schemes count regardless of case. Existing plain files and folders pass; the executable
  // script, the pipe, the device and the missing file do not.
  const Case cases[] = {
      {"http://example.org", true}, {"HTTPS://example.org/a", true}, {"ftp://host/f", true},
      {"mailto:a@b.de", true},      {"file://" + doc, true},         {doc, true},
      {folder, true},               {"file://" + script, false},     {"file://" + fifo, false},
      {"file:///dev/zero", false},  {"smb://host/share", false},     {"file://" + folder + "/none", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsOpenableLink(c.link), c.openable) << c.link;
  // The files go first, since rmdir removes only an empty directory.
  for (const AnsiString& f : {doc, script, fifo}) std::remove(f.c_str());
  rmdir(dir);
}

TEST_F(MarkupLabels, CompactLabelHandsOnLinksAndTellsItsOwner) {
  char path[] = "/tmp/qzdocXXXXXX";
  // Creates the file as well as the name; only the existing file is needed, so the descriptor is
  // closed at once.
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  const AnsiString doc = path;
  struct Case {
    AnsiString link;
    std::vector<std::pair<AnsiString, bool>> opened;
    int linkOpened;
  };
  // The first two schemes hand on the bare path with the folder flag set; file and http links are
  // handed on in quotes without it. A plain word is no link, so neither the opener nor the owner
  // hears of it.
  const Case cases[] = {
      {"FileSelect://" + doc, {{doc, true}}, 1},
      {"shopenfolderandselectitems://" + doc, {{doc, true}}, 1},
      {"file://" + doc, {{"\"" + doc + "\"", false}}, 1},
      {"http://example.org", {{"\"http://example.org\"", false}}, 1},
      {"file:///bin/sh", {}, 1},  // refused, the box closes all the same
      {"word", {}, 0},
  };
  for (const Case& c : cases) {
    TSBHTM* label = Add<TSBHTM>("<A href=\"" + c.link + "\">link</A>", 200, 30);
    int linkOpened = 0;
    label->OnLinkOpened = [&](TObject* sender) {
      // The event comes without a sender, so a handler must not use it.
      EXPECT_EQ(sender, nullptr);
      ++linkOpened;
    };
    opened.clear();
    Click(label, 4, 5);
    EXPECT_EQ(opened, c.opened) << c.link;
    EXPECT_EQ(linkOpened, c.linkOpened) << c.link;
    // The handler refers to variables of this round of the loop, so the label must not live longer
    // than they do.
    delete label;
  }
  std::remove(path);
}

TEST_F(MarkupLabels, PicturesComeFromTheContainerAndTheLabelsCache) {
  TPictureContainer container(nullptr);
  TPictureItem* item = container.Items()->Add();
  // The markup asks for "red": names are matched regardless of case.
  item->Name = "Red";
  TMemoryStream bmp;
  const TBytes bytes = WriteBmp(PixelBuffer(30, 40, 0xFFFF0000));
  bmp.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  // Writing leaves the position at the end; loading starts from the current position and would
  // find nothing.
  bmp.SetPosition(0);
  item->Picture()->LoadFromStream(&bmp);

  TMarkupLabel* label = Add<TMarkupLabel>("<IMG SRC=\"red\"><IMG SRC=\"http://host/a.gif\">", 120, 10);
  label->SetPictureContainer(&container);
  label->SetAutoSizing(true);
  RenderControl(label);  // painting sizes the label
  EXPECT_EQ(label->Height(), 40 + 6);
  // Rendered a second time, now at the final height, so that the middle of the picture lies inside
  // the image.
  const PixelBuffer img = RenderControl(label);
  EXPECT_EQ(img.at(15, 20) & 0xFFFFFF, 0xFF0000u);
  // The cache holds just the picture with the web address; the one from the container is not
  // entered.
  EXPECT_EQ(label->PictureCache().Count(), 1);
}

// A form description sets the frame, the image list and the picture container by name, and gives the
// markup as lines, joined without separators.
TEST_F(MarkupLabels, StoredFormSetsPicturesFrameAndLines) {
  // Must come before reading, so that the class name TMarkupLabel in the description is known.
  RegisterHTMLControls();
  TOwned<TForm> form(TForm::CreateNew(nullptr));
  TFormReader reader(form.get());
  reader.Read(R"(object LabelForm: TForm
  object Bilder: TImageList
  end
  object Bildbox: TPictureContainer
  end
  object Label1: TMarkupLabel
    Width = 100
    Height = 40
    BorderStyle = bsSingle
    Images = Bilder
    PictureContainer = Bildbox
    HTMLText.Strings = (
      '<B>eins</B>'
      'zwei')
  end
end
)");
  reader.Finish();
  auto* label = static_cast<TMarkupLabel*>(form->FindComponent("Label1"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->HTMLText(), "<B>eins</B>zwei");
  EXPECT_EQ(label->BorderStyle(), bsSingle);
  EXPECT_EQ(label->Images(), form->FindComponent("Bilder"));
  EXPECT_EQ(label->PictureContainer(), form->FindComponent("Bildbox"));
  // The label must let go of a list that is deleted, or it would keep a pointer to freed memory.
  delete form->FindComponent("Bilder");
  EXPECT_EQ(label->Images(), nullptr);
}

// A new text looks its pictures up afresh; a change of the image list repaints the label.
TEST_F(MarkupLabels, NewTextEmptiesThePictureCacheAndImageChangesRepaint) {
  TMarkupLabel* label = Add<TMarkupLabel>("<IMG SRC=\"http://host/a.gif\">", 120, 30);
  RenderControl(label);
  EXPECT_EQ(label->PictureCache().Count(), 1);
  label->SetHTMLText("<IMG SRC=\"http://host/a.gif\">");
  // Even the same text empties the cache. Nothing has been rendered since, so it is not filled
  // again yet.
  EXPECT_EQ(label->PictureCache().Count(), 0);

  TOwned<TImageList> images(new TImageList(nullptr));
  label->SetImages(images.get());
  form_->Show();
  // Carries out the pending painting, so that the update region is empty and a later entry can
  // only stem from the image list.
  Application->ProcessMessages();
  RECT dirty{};
  EXPECT_FALSE(GetUpdateRect(form_->Handle(), &dirty, FALSE));
  images->Clear();
  EXPECT_TRUE(GetUpdateRect(form_->Handle(), &dirty, FALSE));
  // Taking the list away may itself ask for a repaint, so messages are processed once more before
  // the check that the list no longer has an effect.
  label->SetImages(nullptr);
  Application->ProcessMessages();
  images->Clear();  // no longer linked
  EXPECT_FALSE(GetUpdateRect(form_->Handle(), &dirty, FALSE));
}

}  // namespace
}  // namespace qz
