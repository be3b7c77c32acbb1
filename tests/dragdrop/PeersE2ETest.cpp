// The roles of the peers run (peers-e2e.sh): a process that offers the formats on the clipboard or drags
// them, and processes that read the clipboard or take a drop and write what arrived into the run's folder.
#include "dragdrop/IDragDrop.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "platform/gui/Ole.h"
#include "platform/os/ClipboardFormats.h"
#include "platform/rtl/Cp1252.h"
#include "tests/dragdrop/FakeDataObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

namespace qz {
namespace {

using ddtest::FakeDataObject;
using ddtest::Rendered;

const char* Dir() { return std::getenv("QZ_PEER_DIR"); }
std::string Path(const std::string& name) { return std::string(Dir()) + "/" + name; }
bool Exists(const std::string& name) { return access(Path(name).c_str(), F_OK) == 0; }
void Write(const std::string& name, const std::string& bytes) { std::ofstream(Path(name), std::ios::binary) << bytes; }

// Handles every waiting message. F12 asks for a line in the file "sync", written once the queue is empty, so
// that the script knows every input before the key has been handled.
void Pump() {
  MSG m;
  int asked = 0;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_KEYDOWN && m.wParam == VK_F12) {
      ++asked;
      continue;
    }
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  if (asked == 0) return;
  std::ofstream sync(Path("sync"), std::ios::app);
  for (; asked > 0; --asked) sync << "idle\n";
}

// Serves the queue until `done` answers true (at most a minute).
void Serve(const std::function<bool()>& done) {
  for (int i = 0; i < 6000 && !done(); ++i) {
    Pump();
    MsgWaitForInput(10);
  }
}

// Until the script leaves the named file.
void ServeUntil(const std::string& name) { Serve([&] { return Exists(name); }); }

// Until the flag is set, and expects it set.
void ServeUntilSet(const bool& flag) {
  Serve([&] { return flag; });
  EXPECT_TRUE(flag);
}

std::string Wide(const std::u16string& s) { return std::string(reinterpret_cast<const char*>(s.c_str()), (s.size() + 1) * 2); }

// Wide names, as the file formats write them.
std::string Drop(const std::vector<std::string>& files) {
  DROPFILES header;
  header.fWide = TRUE;
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  for (const std::string& f : files) bytes += Wide(AnsiToWide(Utf8ToAnsi(f)));
  return bytes + std::string(2, '\0');
}

// A packed DIB of 2 x 2 pixels at 24 bits.
std::string Dib() {
  std::string d(40, '\0');
  auto put = [&](std::size_t at, std::uint32_t v) { std::memcpy(&d[at], &v, 4); };
  put(0, 40), put(4, 2), put(8, 2), put(12, 1 | (24u << 16));
  d += std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8) + std::string("\xFF\x00\x00\xFF\xFF\xFF\x00\x00", 8);
  return d;
}

std::string Block() {
  std::string b(64177, '\0');
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i * 7 + i / 251);
  return b;
}

struct Format {
  const char* file;  // the name of the file of its bytes in the run's folder
  UINT format;
  std::string bytes;
};

// What the source offers, in order.
std::vector<Format> Offer() {
  return {
      {"text", CF_TEXT, Utf8ToAnsi("Platzhalter äöü €") + '\0'},
      {"rtf", RegisterClipboardFormat("Rich Text Format"), std::string("{\\rtf1 a\\{b\\}\\par}") + '\0'},
      {"html", RegisterClipboardFormat("HTML Format"),
       std::string("Version:0.9\r\nStartHTML:00000097\r\nEndHTML:00000172\r\nStartFragment:00000129\r\n"
                   "EndFragment:00000140\r\n<html><body><!--StartFragment--><b>fett</b><!--EndFragment--></body></html>") + '\0'},
      {"files", CF_HDROP, Drop({Path("a b.txt"), Path("ü.txt")})},
      {"dib", CF_DIB, Dib()},
      {"block", RegisterClipboardFormat("CF_QZDragDropData"), Block()},
      {"url", RegisterClipboardFormat("UniformResourceLocator"), std::string("https://example.invalid/a?b=1") + '\0'},
  };
}

// Writes the bytes of each offered format the data object gives, and the order in which it names them.
void WriteArrived(IDataObject* data) {
  const std::vector<Format> offer = Offer();
  std::string order;
  IEnumFORMATETC* formats = nullptr;
  if (data->EnumFormatEtc(DATADIR_GET, &formats) == S_OK) {
    FORMATETC f;
    while (formats->Next(1, &f, nullptr) == S_OK) {
      for (const Format& o : offer)
        if (o.format == f.cfFormat) order += std::string(o.file) + "\n";
    }
    formats->Release();
  }
  for (const Format& f : offer) Write(std::string("got-") + f.file, Rendered(data, f.format));
  Write("order", order);
}

// The virtual files' contents by index.
void WriteArrivedContents(IDataObject* data) {
  for (int i = 0; i < 2; ++i)
    Write("got-contents" + std::to_string(i), Rendered(data, RegisterClipboardFormat("FileContents"), TYMED_HGLOBAL, i));
}

// Two virtual files: a descriptor naming them (only its count matters here) and their contents by index.
UINT Descriptor() { return RegisterClipboardFormat("FileGroupDescriptorW"); }
UINT Contents() { return RegisterClipboardFormat("FileContents"); }
std::string ContentsOf(int index) { return index ? std::string(70000, 'x') : std::string("Inhalt\0eins", 11); }

// Each offered format in a file, to compare with what arrived.
void WriteOffer() {
  for (const Format& f : Offer()) Write(std::string("want-") + f.file, f.bytes);
  for (int i = 0; i < 2; ++i) Write("want-contents" + std::to_string(i), ContentsOf(i));
}

FakeDataObject* Offered() {
  static FakeDataObject data;
  for (const Format& f : Offer()) data.Offer(f.format, f.bytes);
  data.Offer(Descriptor(), ddtest::Dword(2) + std::string(2 * 592, '\0'));
  data.Offer(Contents(), "");
  for (int i = 0; i < 2; ++i) data.Offer(Contents(), ContentsOf(i), i);
  WriteOffer();
  return &data;
}

class PeersE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Dir()) GTEST_SKIP() << "started by peers-e2e.sh";
    InitGui();
    OleInitialize(nullptr);
  }
  // A form at the given screen place, shown.
  TForm* ShowForm(int x, const char* caption) {
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetCaption(caption);
    form_->SetBounds(x, 0, 200, 200);
    form_->Show();
    Pump();
    return form_.get();
  }
  TOwned<TForm> form_;
};

TEST_F(PeersE2E, ClipboardSource) {
  ASSERT_EQ(OleSetClipboard(Offered()), S_OK);
  Write("ready", "1");
  ServeUntil("done");
}

// A link without files: other programs get it as text/x-moz-url.
TEST_F(PeersE2E, ClipboardLink) {
  static FakeDataObject link;
  link.Offer(RegisterClipboardFormat("UniformResourceLocator"), Utf8ToAnsi("https://example.invalid/ä") + '\0');
  ASSERT_EQ(OleSetClipboard(&link), S_OK);
  Write("ready", "1");
  ServeUntil("done");
}

TEST_F(PeersE2E, ClipboardReader) {
  IDataObject* data = nullptr;
  ASSERT_EQ(OleGetClipboard(&data), S_OK);
  WriteArrived(data);
  data->Release();
}

struct LeftButtonSource final : IDropSource {
  HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT QueryContinueDrag(BOOL escape, DWORD keys) override {
    if (escape) return DRAGDROP_S_CANCEL;
    return keys & MK_LBUTTON ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

// Serves the queue until the first press, which starts a drag of the data; the effect that came back is
// written.
template <class Source>
void DragOnFirstPress(IDataObject* data, Source& source) {
  for (int i = 0; i < 6000; ++i) {
    MSG m;
    if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      MsgWaitForInput(10);
      continue;
    }
    if (m.message != WM_LBUTTONDOWN) {
      TranslateMessage(&m);
      DispatchMessage(&m);
      continue;
    }
    DWORD effect = DROPEFFECT_NONE;
    HRESULT hr = DoDragDrop(data, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
    Write("effect", (hr == DRAGDROP_S_DROP ? "drop " : "cancel ") + std::to_string(effect));
    break;
  }
}

// The form at x = 0 starts a drag on the first press.
TEST_F(PeersE2E, DragSource) {
  ShowForm(0, "Quelle");
  Write("ready", "1");
  LeftButtonSource source;
  DragOnFirstPress(Offered(), source);
  ServeUntil("done");
}

// A text drag of ours on the first press: the text source offers mail text and HTML beside its text forms.
TEST_F(PeersE2E, TextDragSource) {
  ShowForm(0, "Quelle");
  TDropTextSource source(nullptr);
  source.SetText("<b>fett</b>");
  Write("ready", "1");
  DragOnFirstPress(&source, source);
  ServeUntil("done");
}

// The text drag of TextDragSource whose data handler raises on every request; whether it was asked is written
// once the script is done, by a process that lived on.
TEST_F(PeersE2E, RaisingDragSource) {
  ShowForm(0, "Quelle");
  TDropTextSource source(nullptr);
  source.SetText("weg");
  bool asked = false;
  source.OnGetData = [&](TObject*, const FORMATETC&, STGMEDIUM&, bool&) {
    asked = true;
    throw Exception("kaputt");
  };
  Write("ready", "1");
  DragOnFirstPress(&source, source);
  ServeUntil("done");
  Write("alive", asked ? "asked" : "not asked");
}

// Virtual files alone: three names (a path, a name used twice, a name that climbs) and their contents.
TEST_F(PeersE2E, VirtualFilesSource) {
  static FakeDataObject data;
  std::string descriptor = ddtest::Dword(3);
  for (std::u16string name : {u"Brief.txt", u"Ordner\\Brief.txt", u"../x"}) {
    std::string d(592, '\0');
    std::memcpy(d.data() + 72, name.data(), name.size() * 2);
    descriptor += d;
  }
  data.Offer(Descriptor(), descriptor);
  for (int i = 0; i < 3; ++i) data.Offer(Contents(), i < 2 ? ContentsOf(i) : std::string(), i);
  WriteOffer();
  ShowForm(0, "Quelle");
  Write("ready", "1");
  LeftButtonSource source;
  DragOnFirstPress(&data, source);
  ServeUntil("done");
}

// Keeps what it was last asked while dragging and the largest effect it was told; with QZ_VETO set it
// refuses the drop on release.
struct WatchingSource final : IDropSource {
  HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT QueryContinueDrag(BOOL escape, DWORD keys) override {
    asked = std::to_string(escape) + " " + std::to_string(keys & MK_LBUTTON);
    if (escape) return DRAGDROP_S_CANCEL;
    if (keys & MK_LBUTTON) return S_OK;
    return std::getenv("QZ_VETO") ? DRAGDROP_S_CANCEL : DRAGDROP_S_DROP;
  }
  HRESULT GiveFeedback(DWORD effect) override {
    told = std::max(told, effect);
    return DRAGDROP_S_USEDEFAULTCURSORS;
  }
  std::string asked;
  DWORD told = 0;
};

// The drag of DragSource with a source that watches it; what it was asked and told is written.
TEST_F(PeersE2E, WatchedDragSource) {
  ShowForm(0, "Quelle");
  Write("ready", "1");
  WatchingSource source;
  DragOnFirstPress(Offered(), source);
  Write("asked", source.asked + " told " + std::to_string(source.told));
  ServeUntil("done");
}

struct Target final : IDropTarget {
  HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT DragEnter(IDataObject*, DWORD, POINT, DWORD* effect) override { return Answer(effect); }
  HRESULT DragOver(DWORD, POINT, DWORD* effect) override { return Answer(effect); }
  HRESULT DragLeave() override { return S_OK; }
  HRESULT Drop(IDataObject* data, DWORD, POINT, DWORD* effect) override {
    WriteArrived(data);
    WriteArrivedContents(data);
    dropped = true;
    return Answer(effect);
  }
  HRESULT Answer(DWORD* effect) {
    *effect &= DROPEFFECT_COPY;
    return S_OK;
  }
  bool dropped = false;
};

// The form at x = 400 takes a drop and writes what arrived.
TEST_F(PeersE2E, DropTarget) {
  TForm* form = ShowForm(400, "Ziel");
  Target target;
  ASSERT_EQ(RegisterDragDrop(form->Handle(), &target), S_OK);
  WriteOffer();
  Write("ready", "1");
  ServeUntilSet(target.dropped);
  RevokeDragDrop(form->Handle());
  Write("dropped", "1");
}

// The form at x = 400 with a text target takes a drop and writes the text it got.
TEST_F(PeersE2E, TextDropTarget) {
  TForm* form = ShowForm(400, "Ziel");
  TDropTextTarget target(nullptr);
  bool dropped = false;
  target.OnDrop = [&](TObject*, TShiftState, POINT, DWORD&) {
    Write("got-text", target.Text());
    dropped = true;
  };
  target.SetTarget(form);
  Write("ready", "1");
  ServeUntilSet(dropped);
  Write("dropped", "1");
}

// A form at x = 0 as the statement form has it: a list of placeholders whose press starts the binding's
// drag of the chosen one.
TEST_F(PeersE2E, BindingDragSource) {
  TForm* form = ShowForm(0, "Quelle");
  auto* list = new TListBox(form);
  list->SetParent(form);
  list->SetBounds(0, 0, 200, 200);
  list->Items()->Add("[§ 35a Summe Netto]"_a);
  list->SetItemIndex(0);
  TIDragDrop binding(form);
  binding.SetOnGetDragText([&](TControl*) { return list->Items()->Strings(list->ItemIndex()); });
  bool dragged = false;
  list->OnMouseDown = [&](TObject*, TMouseButton button, TShiftState shift, int x, int y) {
    dragged = binding.StartDragWithBlock(list, button, shift, x, y, TDragBlock{});
  };
  Pump();
  Write("ready", "1");
  ServeUntilSet(dragged);
  ServeUntil("done");
}

// A form at x = 400 with an edit and the binding: the text-drop callback's text is written (as UTF-8).
TEST_F(PeersE2E, BindingDropTarget) {
  TForm* form = ShowForm(400, "Ziel");
  auto* edit = new TEdit(form);
  edit->SetParent(form);
  edit->SetBounds(0, 0, 200, 200);
  TIDragDrop binding(form);
  bool dropped = false;
  binding.SetOnDropText([&](TControl* control, const AnsiString& text) {
    Write("got-text", (control == edit ? "edit " : "other ") + AnsiToUtf8(text));
    dropped = true;
  });
  Pump();
  Write("ready", "1");
  ServeUntilSet(dropped);
  Write("dropped", "1");
}

// The form at x = 400 serves a drag whose source goes away before the drop, until the script is done.
TEST_F(PeersE2E, DropTargetOutlivesItsPeer) {
  TForm* form = ShowForm(400, "Ziel");
  Target target;
  ASSERT_EQ(RegisterDragDrop(form->Handle(), &target), S_OK);
  WriteOffer();
  Write("ready", "1");
  ServeUntil("done");
  RevokeDragDrop(form->Handle());
  Write("alive", target.dropped ? "dropped" : "no drop");
}

}  // namespace
}  // namespace qz
