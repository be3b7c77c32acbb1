// A source and a target through the drag loop on the queue, the windows a target is registered on, a source's
// answers to raising handlers, and drag detection on a scripted queue.
#include "dragdrop/DragDetect.h"
#include "dragdrop/DragDropFile.h"
#include "dragdrop/DragDropInternet.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/Forms.h"
#include "platform/controls/ImgList.h"
#include "platform/controls/StdCtrls.h"
#include "tests/dragdrop/FakeDataObject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace qz {
namespace {

void Pump() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

class DragLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGui();
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetBounds(100, 100, 400, 300);
    left_ = new TEdit(form_.get());
    left_->SetParent(form_.get());
    left_->SetBounds(10, 10, 150, 24);
    right_ = new TEdit(form_.get());
    right_->SetParent(form_.get());
    right_->SetBounds(200, 10, 150, 24);
    form_->Show();
    Pump();
  }
  void TearDown() override {
    form_.reset();
    Pump();
  }
  // Press on the left edit, move onto the right one, then the rest of the script.
  void Script(bool escape, bool ctrl) {
    SimulateMouse(left_->Handle(), POINT{5, 5}, MouseAction::Down);
    Pump();
    if (ctrl) SimulateKey(nullptr, VK_CONTROL, true);
    SimulateMouse(left_->Handle(), POINT{60, 8}, MouseAction::Move);
    SimulateMouse(right_->Handle(), POINT{5, 5}, MouseAction::Move);
    SimulateMouse(right_->Handle(), POINT{8, 6}, MouseAction::Move);
    if (escape) SimulateKey(nullptr, VK_ESCAPE, true);
    else SimulateMouse(right_->Handle(), POINT{8, 6}, MouseAction::Up);
  }
  void Release(bool escape, bool ctrl) {
    if (escape) SimulateMouse(right_->Handle(), POINT{8, 6}, MouseAction::Up), SimulateKey(nullptr, VK_ESCAPE, false);
    if (ctrl) SimulateKey(nullptr, VK_CONTROL, false);
    Pump();
  }
  // A memo of 60 lines below the edits, with a vertical scroll bar.
  TMemo* LongMemo() {
    auto* memo = new TMemo(form_.get());
    memo->SetParent(form_.get());
    memo->SetBounds(10, 50, 200, 120);
    memo->SetScrollBars(ssVertical);
    for (int i = 0; i < 60; ++i) memo->Lines()->Add("Zeile " + std::to_string(i));
    return memo;
  }
  // The proxies among a control's children.
  static int Proxies(TWinControl* control) {
    int n = 0;
    for (int i = 0; i < control->ControlCount(); ++i) n += control->Controls(i)->Is<TWinControlProxy>();
    return n;
  }
  TOwned<TForm> form_;
  TEdit* left_ = nullptr;
  TEdit* right_ = nullptr;
};

TEST_F(DragLoopTest, TextTravelsWithEffectsByKeysVetoAndOptimizedMove) {
  struct Case {
    const char* name;
    TDragTypes sourceTypes, targetTypes;
    bool ctrl, escape, veto, optimized;
    TDragResult result;
    const char* dropped;
    DWORD performed;  // "Performed DropEffect" as the source got it
  } cases[] = {
      {"no key: move not allowed, copy", {dtCopy, dtMove}, {dtCopy, dtLink}, false, false, false, false, drCopy, "Hallo", 1},
      {"no key: move", {dtCopy, dtMove}, {dtCopy, dtMove}, false, false, false, false, drMove, "Hallo", 2},
      {"control: copy", {dtCopy, dtMove}, {dtCopy, dtMove}, true, false, false, false, drCopy, "Hallo", 1},
      {"escape", {dtCopy}, {dtCopy}, false, true, false, false, drCancel, "", 0},
      {"source vetoes", {dtCopy}, {dtCopy}, false, false, true, false, drCancel, "", 0},
      {"optimized move reports copy", {dtCopy, dtMove}, {dtMove}, false, false, false, true, drCopy, "Hallo", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDropTextSource source(nullptr);
    source.SetText("Hallo");
    source.DragTypes = c.sourceTypes;
    if (c.veto) source.OnDrop = [](TObject*, TDragType, bool& go) { go = false; };
    TDropTextTarget target(nullptr);
    target.DragTypes = c.targetTypes;
    target.OptimizedMove = c.optimized;
    target.SetTarget(right_);
    std::string dropped;
    target.OnDrop = [&](TObject*, TShiftState, POINT, DWORD&) { dropped = target.Text(); };
    Script(c.escape, c.ctrl);
    EXPECT_EQ(source.Execute(), c.result);
    EXPECT_EQ(dropped, c.dropped);
    EXPECT_EQ(source.GetPerformedDropEffect(), c.performed);
    EXPECT_FALSE(source.DragInProgress());
    Release(c.escape, c.ctrl);
  }
}

// A blue 20 x 10 drag image for the source, its left column the colour key.
void BlueDragImage(TObject*, IDragSourceHelper* helper, bool& handled) {
  PixelBuffer pixels(20, 10, 0xFF0000FF);
  for (int y = 0; y < 10; ++y) pixels.at(0, y) = 0xFFFF00FF;
  SHDRAGIMAGE image;
  image.sizeDragImage = SIZE{20, 10};
  image.ptOffset = POINT{-16, -16};
  image.hbmpDragImage = CreateBitmapFromPixels(pixels);
  image.crColorKey = 0xFF00FF;
  handled = helper->InitializeFromBitmap(&image, nullptr) == S_OK;
}

// The source's picture follows the pointer in a window of its own while the drag runs over our windows,
// its colour key left out, and goes when the drag ends.
TEST_F(DragLoopTest, TheDragImageFollowsThePointerAndGoesAfterTheDrop) {
  for (bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "escape" : "drop");
    TDropTextSource source(nullptr);
    source.SetText("Hallo");
    source.ShowImage = true;
    source.OnGetDragImage = BlueDragImage;
    TDropTextTarget target(nullptr);
    target.SetTarget(right_);
    HWND shown = nullptr;
    bool visible = false;
    RECT at{};
    COLORREF inside = 0, key = 0;
    auto look = [&] {
      shown = source.DragImageWindow();
      if (!shown) return;
      visible = IsWindowVisible(shown);
      GetWindowRect(shown, &at);
      HDC dc = GetDC(shown);
      inside = GetPixel(dc, 10, 5);
      key = GetPixel(dc, 0, 5);
      ReleaseDC(shown, dc);
    };
    target.OnDrop = [&](TObject*, TShiftState, POINT, DWORD&) { look(); };
    target.OnLeave = [&](TObject*) { if (!shown) look(); };
    Script(escape, false);
    EXPECT_EQ(source.Execute(), escape ? drCancel : drCopy);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(visible);
    POINT pointer{8, 6};
    ClientToScreen(right_->Handle(), &pointer);
    EXPECT_EQ(at.left, pointer.x + 16);
    EXPECT_EQ(at.top, pointer.y + 16);
    EXPECT_EQ(at.right - at.left, 20);
    EXPECT_EQ(at.bottom - at.top, 10);
    EXPECT_EQ(inside, COLORREF(0xFF0000));  // blue as COLORREF
    EXPECT_NE(key, COLORREF(0xFF00FF));
    EXPECT_EQ(source.DragImageWindow(), nullptr);
    EXPECT_FALSE(IsWindow(shown));
    Release(escape, false);
  }
}

TEST_F(DragLoopTest, RegisterAddsOrReplacesByMultiTargetAndSettingTargetReplacesAll) {
  struct Case {
    const char* name;
    bool multi, loading;
    std::function<void(TCustomDropTarget&, TEdit*, TEdit*)> steps;
    bool aRegistered, bRegistered;
  } cases[] = {
      {"register a, b", false, false, [](auto& t, auto* a, auto* b) { t.Register(a), t.Register(b); }, false, true},
      {"register a, b, multi", true, false, [](auto& t, auto* a, auto* b) { t.Register(a), t.Register(b); }, true, true},
      {"target a, b", false, false, [](auto& t, auto* a, auto* b) { t.SetTarget(a), t.SetTarget(b); }, false, true},
      {"target a, b, multi", true, false, [](auto& t, auto* a, auto* b) { t.SetTarget(a), t.SetTarget(b); }, false, true},
      {"register a, none", false, false, [](auto& t, auto* a, auto*) { t.Register(a), t.Register(nullptr); }, false, false},
      {"register a, none, multi", true, false, [](auto& t, auto* a, auto*) { t.Register(a), t.Register(nullptr); }, true, false},
      {"register a, b while loading", false, true, [](auto& t, auto* a, auto* b) { t.Register(a), t.Register(b); }, true, true},
      {"target a, b while loading, multi", true, true, [](auto& t, auto* a, auto* b) { t.SetTarget(a), t.SetTarget(b); }, true, true},
      {"unknown control unregistered", false, false, [](auto& t, auto* a, auto* b) { t.Register(a), t.Unregister(b); }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDropTextTarget target(nullptr);
    target.MultiTarget = c.multi;
    target.SetLoading(c.loading);
    c.steps(target, left_, right_);
    IDropTarget* self = &target;
    EXPECT_EQ(RegisteredDropTarget(left_->Handle()) == self, c.aRegistered);
    EXPECT_EQ(RegisteredDropTarget(right_->Handle()) == self, c.bRegistered);
    EXPECT_EQ(target.TargetCount(), int{c.aRegistered} + int{c.bRegistered});
  }
  EXPECT_EQ(Proxies(left_) + Proxies(right_), 0);  // every target took its proxies along
}

// The proxy registers the target again on the window a new border style makes; without it the form is deaf.
TEST_F(DragLoopTest, AFormMadeAnewStillTakesDropsThroughItsProxy) {
  for (bool autoRegister : {true, false}) {
    SCOPED_TRACE(autoRegister ? "AutoRegister" : "on the handle");
    TDropTextSource source(nullptr);
    source.SetText("Hallo");
    TDropTextTarget target(nullptr);
    target.AutoRegister = autoRegister;
    target.SetTarget(form_.get());
    EXPECT_EQ(Proxies(form_.get()), autoRegister ? 1 : 0);
    std::string dropped;
    target.OnDrop = [&](TObject*, TShiftState, POINT, DWORD&) { dropped = target.Text(); };
    HWND before = form_->Handle();
    form_->SetBorderStyle(form_->BorderStyle() == bsSizeable ? bsSingle : bsSizeable);
    Pump();
    ASSERT_NE(form_->Handle(), before);
    Script(false, false);
    EXPECT_EQ(source.Execute(), autoRegister ? drCopy : drCancel);
    Release(false, false);
    EXPECT_EQ(dropped, autoRegister ? "Hallo" : "");
    target.Unregister(form_.get());
    EXPECT_EQ(Proxies(form_.get()), 0);
    EXPECT_EQ(RegisteredDropTarget(form_->Handle()), nullptr);
    EXPECT_EQ(target.TargetCount(), 0);
  }
}

TEST_F(DragLoopTest, AssignTakesClipboardTextAndASourcesDataAndRefusesOtherObjects) {
  TDropTextTarget target(nullptr);
  Clipboard()->SetAsText("vom Klemmbrett");
  target.Assign(Clipboard());
  EXPECT_EQ(target.Text(), "vom Klemmbrett");
  EXPECT_EQ(target.DataObject(), nullptr);

  TDropTextSource source(nullptr);
  source.SetText("aus der Quelle");
  target.Assign(&source);
  EXPECT_EQ(target.Text(), "aus der Quelle");
  EXPECT_EQ(target.DataObject(), nullptr);

  TFont font;
  try {
    target.Assign(&font);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TFont kann nicht zu TDropTextTarget zugewiesen werden");
  }
  EXPECT_EQ(target.Text(), "aus der Quelle");  // the data stay

  TDropTextSource empty(nullptr);  // a data object without data: the assignment error, the data object gone
  EXPECT_THROW(target.Assign(&empty), EConvertError);
  EXPECT_EQ(target.DataObject(), nullptr);
}

TEST(DropSourceImages, SettersKeepTheIndexWithinTheList) {
  InitGui();
  auto list = [](int count) {
    auto* images = new TImageList(nullptr);
    TBitmap bitmap;
    bitmap.FromPixels(PixelBuffer(16, 16, 0xFF00FF00));
    for (int i = 0; i < count; ++i) images->Add(&bitmap, nullptr);
    return images;
  };
  TOwned<TImageList> three(list(3)), one(list(1)), none(list(0));
  struct Case {
    const char* name;
    TImageList* images;
    int index;
    bool loading;
    int expected;
  } cases[] = {
      {"in the list", three.get(), 2, false, 2},
      {"past the list: ignored", three.get(), 5, false, 0},
      {"negative", three.get(), -3, false, -1},
      {"no list", nullptr, 1, false, -1},
      {"empty list", none.get(), 0, false, -1},
      {"loading keeps any index", nullptr, 7, true, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDropTextSource source(nullptr);
    EXPECT_EQ(source.ImageIndex(), -1);
    EXPECT_EQ(source.ImageHotSpotX, 16);
    source.SetImages(three.get());
    source.SetImageIndex(0);
    source.SetImages(c.images);
    source.SetLoading(c.loading);
    source.SetImageIndex(c.index);
    EXPECT_EQ(source.ImageIndex(), c.expected);
  }
  // A new list without an image at the index resets it; a freed list leaves none.
  TDropTextSource source(nullptr);
  source.SetImages(three.get());
  source.SetImageIndex(2);
  source.SetImages(one.get());
  EXPECT_EQ(source.ImageIndex(), -1);
  TImageList* doomed = list(2);
  source.SetImages(doomed);
  source.SetImageIndex(1);
  delete doomed;
  EXPECT_EQ(source.Images(), nullptr);
}

TEST(DropSourceAsync, SwitchingTheTransferOffEndsTheAsynchronousMode) {
  TDropTextSource source(nullptr);
  EXPECT_EQ(source.SetAsyncMode(TRUE), E_NOTIMPL);
  source.SetAllowAsyncTransfer(true);
  BOOL async = FALSE;
  ASSERT_EQ(source.SetAsyncMode(TRUE), S_OK);
  ASSERT_EQ(source.StartOperation(nullptr), S_OK);
  source.SetAllowAsyncTransfer(false);
  source.GetAsyncMode(&async);
  EXPECT_EQ(async, 0);
  EXPECT_FALSE(source.InAsyncOperation());
}

// The list's image shows at the hot spot, its masked pixels left out; a handler of the source's own wins.
TEST_F(DragLoopTest, TheImageListsImageIsTheDefaultDragImage) {
  TImageList images(nullptr);
  PixelBuffer pixels(16, 16, 0xFF00A000);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) pixels.at(x, y) = 0xFFFF00FF;  // the masked corner
  TBitmap bitmap;
  bitmap.FromPixels(pixels);
  images.AddMasked(&bitmap, clFuchsia);
  struct Case {
    const char* name;
    int index;
    bool handler;
    bool shown;
    COLORREF at;  // the window's pixel under the pointer less the hot spot plus (8, 8)
  } cases[] = {
      {"the list's image", 0, false, true, RGB(0, 0xA0, 0)},
      {"the handler's image", 0, true, true, RGB(0, 0, 0xFF)},
      {"no index", -1, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDropTextSource source(nullptr);
    source.SetText("Hallo");
    source.ShowImage = true;
    source.SetImages(&images);
    source.SetImageIndex(c.index);
    source.ImageHotSpotX = source.ImageHotSpotY = 4;
    if (c.handler)
      source.OnGetDragImage = [](TObject*, IDragSourceHelper* helper, bool& handled) {
        SHDRAGIMAGE image;
        image.sizeDragImage = SIZE{16, 16};
        image.ptOffset = POINT{4, 4};
        image.hbmpDragImage = CreateBitmapFromPixels(PixelBuffer(16, 16, 0xFF0000FF));
        image.crColorKey = 0xFF00FF;
        handled = helper->InitializeFromBitmap(&image, nullptr) == S_OK;
      };
    TDropTextTarget target(nullptr);
    target.SetTarget(right_);
    HWND shown = nullptr;
    RECT at{};
    COLORREF inside = 0, corner = 0;
    target.OnDrop = [&](TObject*, TShiftState, POINT, DWORD&) {
      if (!(shown = source.DragImageWindow())) return;
      GetWindowRect(shown, &at);
      HDC dc = GetDC(shown);
      inside = GetPixel(dc, 8, 8);
      corner = GetPixel(dc, 1, 1);
      ReleaseDC(shown, dc);
    };
    Script(false, false);
    EXPECT_EQ(source.Execute(), drCopy);
    EXPECT_EQ(shown != nullptr, c.shown);
    if (shown) {
      POINT pointer{8, 6};
      ClientToScreen(right_->Handle(), &pointer);
      EXPECT_EQ(at.left, pointer.x - 4);
      EXPECT_EQ(at.top, pointer.y - 4);
      EXPECT_EQ(inside, c.at);
      if (!c.handler) {
        EXPECT_NE(corner, c.at);
      }
    }
    Release(false, false);
  }
  // An image gone when the drag starts: a drag without image.
  TDropTextSource source(nullptr);
  source.SetText("Hallo");
  source.ShowImage = true;
  source.SetImages(&images);
  source.SetImageIndex(0);
  images.Clear();
  TDropTextTarget target(nullptr);
  target.SetTarget(right_);
  bool shown = true;
  target.OnDrop = [&](TObject*, TShiftState, POINT, DWORD&) { shown = source.DragImageWindow() != nullptr; };
  Script(false, false);
  EXPECT_EQ(source.Execute(), drCopy);
  EXPECT_FALSE(shown);
  Release(false, false);
}

// A target may carry the transfer on after the drop when both sides allow it: on a thread of its own, the
// source learning the result once, from EndOperation; the end step comes back to the GUI thread.
TEST_F(DragLoopTest, TransferTakenOverByTheTargetEndsTheOperationOnce) {
  const std::thread::id gui = std::this_thread::get_id();
  for (bool sourceAllows : {true, false}) {
    SCOPED_TRACE(sourceAllows ? "both allow" : "the source does not");
    TDropTextSource source(nullptr);
    source.SetText("Hallo");
    source.SetAllowAsyncTransfer(sourceAllows);
    std::vector<TDragResult> afterDrop;
    source.OnAfterDrop = [&](TObject*, TDragResult r, bool) { afterDrop.push_back(r); };
    TDropTextTarget target(nullptr);
    target.AllowAsyncTransfer = true;
    target.SetTarget(right_);
    std::string log, dropped;
    bool endOnGui = false;
    target.OnStartAsyncTransfer = [&](TObject*) { log += "start "; };
    target.OnEndAsyncTransfer = [&](TObject*) {
      log += "end ";
      endOnGui = std::this_thread::get_id() == gui;
    };
    target.OnDrop = [&](TObject*, TShiftState, POINT, DWORD&) {
      dropped = target.Text();
      log += std::this_thread::get_id() == gui ? "drop " : "drop(thread) ";
    };
    Script(false, false);
    EXPECT_EQ(source.Execute(), drCopy);
    for (int i = 0; i < 500 && sourceAllows && target.AsyncTransferRunning(); ++i) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(target.AsyncTransferRunning());
    EXPECT_EQ(dropped, "Hallo");
    EXPECT_EQ(log, sourceAllows ? "start drop(thread) end " : "drop ");
    EXPECT_EQ(endOnGui, sourceAllows);
    EXPECT_EQ(afterDrop, std::vector<TDragResult>{drCopy});
    EXPECT_FALSE(source.InAsyncOperation());
    EXPECT_EQ(target.Text(), "");  // cleared after the transfer
    Release(false, false);
  }
}

// An asynchronous start returns at once; the drag runs from the queue once the caller gets back to it,
// ending as a synchronous one does, once.
TEST_F(DragLoopTest, AsynchronousDragRunsFromTheQueue) {
  TDropTextSource source(nullptr);
  source.SetText("Hallo");
  std::vector<TDragResult> afterDrop;
  source.OnAfterDrop = [&](TObject*, TDragResult r, bool) { afterDrop.push_back(r); };
  TDropTextTarget target(nullptr);
  target.SetTarget(right_);
  std::string dropped;
  target.OnDrop = [&](TObject*, TShiftState, POINT, DWORD&) { dropped = target.Text(); };
  SimulateMouse(left_->Handle(), POINT{5, 5}, MouseAction::Down);
  Pump();
  EXPECT_EQ(source.Execute(true), drAsync);
  EXPECT_TRUE(source.DragInProgress());
  EXPECT_THROW(
      try { source.Execute(); } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "A drag and drop operation is already in progress");
        throw;
      },
      Exception);
  SimulateMouse(left_->Handle(), POINT{60, 8}, MouseAction::Move);
  SimulateMouse(right_->Handle(), POINT{5, 5}, MouseAction::Move);
  SimulateMouse(right_->Handle(), POINT{8, 6}, MouseAction::Up);
  EXPECT_EQ(dropped, "");
  EXPECT_TRUE(afterDrop.empty());
  Pump();
  Pump();
  EXPECT_EQ(dropped, "Hallo");
  EXPECT_EQ(afterDrop, std::vector<TDragResult>{drCopy});
  EXPECT_EQ(source.GetPerformedDropEffect(), DWORD(DROPEFFECT_COPY));
  EXPECT_FALSE(source.DragInProgress());
}

void DragsWithABlueImage(TDropTextSource& source) {
  source.SetText("Hallo");
  source.ShowImage = true;
  source.OnGetDragImage = BlueDragImage;
}

// The image's pixels show: its window is there and visible, and blue inside.
bool ImagePixelsShow(TCustomDropSource& source) {
  HWND w = source.DragImageWindow();
  if (!w || !IsWindowVisible(w)) return false;
  HDC dc = GetDC(w);
  const COLORREF inside = GetPixel(dc, 10, 5);
  ReleaseDC(w, dc);
  return inside == COLORREF(0xFF0000);
}

// Mouse input given to the drag loop one message at a time (queued moves would be merged): the next step
// goes when the source hears the feedback of the one before.
struct MouseSteps {
  struct Step {
    TWinControl* over;
    POINT at;
    MouseAction action;
  };
  std::vector<Step> steps;
  std::size_t next = 0;
  void Give() {
    if (next < steps.size()) SimulateMouse(steps[next].over->Handle(), steps[next].at, steps[next].action), ++next;
  }
};

// A target without an image hides the source's image while the pointer is over it; outside it the image
// shows again.
TEST_F(DragLoopTest, ATargetThatShowsNoImageHidesTheSourcesImageOverIt) {
  TDropTextSource source(nullptr);
  DragsWithABlueImage(source);
  TDropTextTarget target(nullptr);
  target.SetShowImage(false);
  target.SetTarget(right_);
  MouseSteps input{{{left_, {60, 8}, MouseAction::Move},
                    {right_, {5, 5}, MouseAction::Move},
                    {right_, {8, 6}, MouseAction::Move},
                    {left_, {60, 8}, MouseAction::Move},
                    {left_, {60, 8}, MouseAction::Up}}};
  std::string seen;  // per feedback: over the target (T) or outside it (O), image pixels shown (+) or not (-)
  source.OnFeedback = [&](TObject*, DWORD, bool&) {
    const DWORD pos = GetMessagePos();
    const POINT pt{static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
    seen += WindowFromPoint(pt) == right_->Handle() ? "T" : "O";
    seen += ImagePixelsShow(source) ? "+" : "-";
    input.Give();
  };
  SimulateMouse(left_->Handle(), POINT{5, 5}, MouseAction::Down);
  Pump();
  EXPECT_EQ(source.Execute(), drCancel);
  EXPECT_EQ(seen, "O+O+T-T-O+");
  Pump();
}

// A target that scrolls under a resting pointer hides the source's image while each line scrolls.
TEST_F(DragLoopTest, AScrollingTargetHidesTheImageWhileItScrolls) {
  TMemo* memo = LongMemo();
  Pump();
  TDropTextSource source(nullptr);
  DragsWithABlueImage(source);
  TDropTextTarget target(nullptr);
  target.SetTarget(memo);
  std::string whileScrolling, between;
  TWndMethod old = memo->WindowProc;
  memo->WindowProc = [&](TMessage& m) {
    if (m.Msg == WM_VSCROLL) whileScrolling += ImagePixelsShow(source) ? "+" : "-";
    old(m);
  };
  POINT rest{20, memo->ClientHeight() - 4};
  MouseSteps input{{{left_, {60, 8}, MouseAction::Move}, {memo, rest, MouseAction::Move}, {memo, rest, MouseAction::Move}}};
  source.OnFeedback = [&](TObject*, DWORD, bool&) {
    between += ImagePixelsShow(source) ? "+" : "-";
    input.Give();
  };
  ClientToScreen(memo->Handle(), &rest);
  SetCursorPos(rest.x, rest.y);
  TTimer release(nullptr);  // the pointer rests, then the button goes up outside the memo
  release.SetInterval(400);
  release.SetOnTimer([&](TObject*) {
    release.SetEnabled(false);
    SimulateMouse(left_->Handle(), POINT{60, 8}, MouseAction::Up);
  });
  SimulateMouse(left_->Handle(), POINT{5, 5}, MouseAction::Down);
  Pump();
  source.Execute();
  memo->WindowProc = old;
  EXPECT_GE(whileScrolling.size(), 2u);
  EXPECT_EQ(whileScrolling.find('+'), std::string::npos) << whileScrolling;
  EXPECT_EQ(between, "++++");  // shown over the memo between the steps
  Pump();
}

// A pointer resting near the bottom of a control with a vertical scroll bar scrolls it a line every 50 ms;
// one that moves faster than 20 pixels a second does not.
TEST_F(DragLoopTest, ARestingPointerNearAnEdgeScrollsTheTarget) {
  TMemo* memo = LongMemo();
  TDropTextTarget target(nullptr);
  target.SetTarget(memo);
  ddtest::FakeDataObject data;
  data.Offer(CF_TEXT, std::string("x\0", 2));
  auto firstLine = [&] { return SendMessage(memo->Handle(), EM_GETFIRSTVISIBLELINE, 0, 0); };
  for (bool resting : {true, false}) {
    SCOPED_TRACE(resting ? "resting" : "moving");
    SendMessage(memo->Handle(), WM_VSCROLL, SB_TOP, 0);
    POINT pt{20, memo->ClientHeight() - 4};
    ClientToScreen(memo->Handle(), &pt);
    SetCursorPos(pt.x, pt.y);
    DWORD effect = DROPEFFECT_COPY;
    ASSERT_EQ(target.DragEnter(&data, MK_LBUTTON, pt, &effect), S_OK);
    EXPECT_EQ(effect, DROPEFFECT_COPY | DROPEFFECT_SCROLL);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    for (int step = 0; std::chrono::steady_clock::now() < end; ++step) {
      if (!resting) pt.x += step % 2 ? 40 : -40;
      SetCursorPos(pt.x, pt.y);
      effect = DROPEFFECT_COPY;
      target.DragOver(MK_LBUTTON, pt, &effect);
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    if (resting) EXPECT_GE(firstLine(), 3);
    else EXPECT_EQ(firstLine(), 0);
    target.DragLeave();
  }
  // In the middle nothing scrolls.
  POINT middle{20, memo->ClientHeight() / 2};
  ClientToScreen(memo->Handle(), &middle);
  DWORD effect = DROPEFFECT_COPY;
  target.DragEnter(&data, MK_LBUTTON, middle, &effect);
  EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});
  target.DragLeave();
}

TEST_F(DragLoopTest, EnumerationOffersEachFormatOnceAndSetDataKeepsUnknownFormats) {
  TDropTextSource source(nullptr);
  source.SetText("abcde");
  IEnumFORMATETC* e = nullptr;
  ASSERT_EQ(source.EnumFormatEtc(DATADIR_GET, &e), S_OK);
  std::vector<CLIPFORMAT> formats;
  FORMATETC f;
  while (e->Next(1, &f, nullptr) == S_OK) formats.push_back(f.cfFormat);
  e->Release();
  const CLIPFORMAT rtf = static_cast<CLIPFORMAT>(RegisterClipboardFormat("Rich Text Format"));
  const CLIPFORMAT preferred = static_cast<CLIPFORMAT>(RegisterClipboardFormat("Preferred DropEffect"));
  const CLIPFORMAT mail = static_cast<CLIPFORMAT>(RegisterClipboardFormat("Internet Message (rfc822/rfc1522)"));
  const CLIPFORMAT html = static_cast<CLIPFORMAT>(RegisterClipboardFormat("HTML Format"));
  // The feedback format has no data yet; the text offers its forms in registry order, mail text and HTML
  // (priorities 2 and 3) after them.
  EXPECT_EQ(formats, (std::vector<CLIPFORMAT>{CF_OEMTEXT, CF_LOCALE, CF_TEXT, rtf, CF_UNICODETEXT, mail, html}));
  EXPECT_EQ(ExtractHtmlClipboardPart(ddtest::Rendered(&source, html), 0), "abcde\r\n");
  EXPECT_EQ(source.EnumFormatEtc(7, &e), E_NOTIMPL);
  source.SetPreferredDropEffect(DROPEFFECT_MOVE);
  ASSERT_EQ(source.EnumFormatEtc(DATADIR_GET, &e), S_OK);
  FORMATETC two[2];
  ASSERT_EQ(e->Next(2, two, nullptr), S_OK);
  // Equal priorities: the later registration first; only the formats a target reads are offered.
  EXPECT_EQ(two[0].cfFormat, RegisterClipboardFormat("InShellDragLoop"));
  EXPECT_EQ(two[1].cfFormat, preferred);
  e->Release();

  FORMATETC any{static_cast<CLIPFORMAT>(RegisterClipboardFormat("Some Private")), nullptr, 1, -1, TYMED_HGLOBAL};
  STGMEDIUM m;
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = GlobalAlloc(GMEM_MOVEABLE, 3);
  std::memcpy(GlobalLock(m.hGlobal), "abc", 3);
  GlobalUnlock(m.hGlobal);
  ASSERT_EQ(source.SetData(&any, &m, TRUE), S_OK);
  STGMEDIUM back;
  ASSERT_EQ(source.GetData(&any, &back), S_OK);
  EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(back.hGlobal)), GlobalSize(back.hGlobal)), "abc");
  GlobalUnlock(back.hGlobal);
  ReleaseStgMedium(&back);
}

// A handler or a format that raises while a target reads or sets data: the call answers E_UNEXPECTED and
// leaves no medium behind (a medium the handler filled is released).
TEST(DropSourceErrors, RaisingHandlersAndFormatsAnswerUnexpected) {
  InitGui();
  auto filled = [](const char* bytes) {
    STGMEDIUM m;
    m.tymed = TYMED_HGLOBAL;
    m.hGlobal = GlobalAlloc(GMEM_MOVEABLE, std::strlen(bytes));
    std::memcpy(GlobalLock(m.hGlobal), bytes, std::strlen(bytes));
    GlobalUnlock(m.hGlobal);
    return m;
  };
  const FORMATETC text{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  TCustomDropSource source(nullptr);
  source.OnGetData = [&](TObject*, const FORMATETC&, STGMEDIUM& medium, bool&) {
    medium = filled("halb");
    throw Exception("kaputt");
  };
  source.OnSetData = [](TObject*, const FORMATETC&, STGMEDIUM&, bool&) { throw Exception("kaputt"); };
  STGMEDIUM got;
  EXPECT_EQ(source.GetData(&text, &got), E_UNEXPECTED);
  EXPECT_EQ(got.tymed, DWORD{TYMED_NULL});
  EXPECT_EQ(got.hGlobal, nullptr);
  STGMEDIUM given = filled("neu");
  EXPECT_EQ(source.SetData(&text, &given, TRUE), E_UNEXPECTED);
  EXPECT_EQ(given.tymed, DWORD{TYMED_NULL});  // released once, as the caller asked

  // A file name that is not absolute has no shell item list: "Invalid filename" while rendering.
  TCustomDropMultiSource files(nullptr);
  auto* names = new TFileDataFormat(&files);
  names->Files()->Add(u"relativ.txt");
  const FORMATETC idList{static_cast<CLIPFORMAT>(RegisterClipboardFormat("Shell IDList Array")), nullptr,
                         DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  EXPECT_EQ(files.GetData(&idList, &got), E_UNEXPECTED);
  EXPECT_EQ(got.tymed, DWORD{TYMED_NULL});
}

// A handler that raises in a call of the drag: OnDrop cancels the drag, OnFeedback leaves the default cursors,
// OnAfterDrop at the end of a transfer still ends the operation; nothing leaves the call. In the loop the drag
// ends as cancelled (the target told to leave) or lands.
TEST_F(DragLoopTest, RaisingHandlersCancelKeepTheDefaultCursorsAndEndTheOperation) {
  const auto raisingDrop = [](TObject*, TDragType, bool&) { throw Exception("kaputt"); };
  const auto raisingFeedback = [](TObject*, DWORD, bool& useDefault) {
    useDefault = false;
    throw Exception("kaputt");
  };
  {
    TDropTextSource source(nullptr);
    source.DragTypes = {dtCopy};
    source.OnDrop = raisingDrop;
    source.OnFeedback = raisingFeedback;
    source.OnAfterDrop = [](TObject*, TDragResult, bool) { throw Exception("kaputt"); };
    EXPECT_EQ(source.GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
    EXPECT_EQ(source.QueryContinueDrag(FALSE, 0), DRAGDROP_S_CANCEL);
    source.SetAllowAsyncTransfer(true);
    source.SetAsyncMode(TRUE);
    ASSERT_EQ(source.StartOperation(nullptr), S_OK);
    EXPECT_EQ(source.EndOperation(S_OK, nullptr, DROPEFFECT_COPY), S_OK);
    EXPECT_FALSE(source.InAsyncOperation());
  }
  for (bool inDrop : {true, false}) {
    SCOPED_TRACE(inDrop ? "OnDrop" : "OnFeedback");
    TDropTextSource source(nullptr);
    source.SetText("Hallo");
    source.DragTypes = {dtCopy};
    if (inDrop) source.OnDrop = raisingDrop;
    else source.OnFeedback = raisingFeedback;
    TDropTextTarget target(nullptr);
    target.SetTarget(right_);
    std::string log;
    target.OnLeave = [&](TObject*) { log += "leave "; };
    target.OnDrop = [&](TObject*, TShiftState, POINT, DWORD&) { log += "drop " + target.Text(); };
    Script(false, false);
    EXPECT_EQ(source.Execute(), inDrop ? drCancel : drCopy);
    EXPECT_EQ(log, inDrop ? "leave " : "drop Hallo");
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(source.DragInProgress());
    Release(false, false);
  }
}

class DetectTest : public DragLoopTest {
 protected:
  HWND Press() {
    SimulateMouse(left_->Handle(), POINT{20, 10}, MouseAction::Down);
    Pump();
    return left_->Handle();
  }
  int Ups() {
    int n = 0;
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_LBUTTONUP) ++n;
      DispatchMessage(&m);
    }
    return n;
  }
};

TEST_F(DetectTest, NoButtonMeansNoDragAndNoCapture) {
  EXPECT_FALSE(DetectDragStart(left_->Handle(), POINT{20, 10}));
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(DetectTest, ReleaseEscapeAndEarlyMovesEndWithoutDrag) {
  HWND w = Press();
  SimulateMouse(left_->Handle(), POINT{20, 10}, MouseAction::Up);
  EXPECT_FALSE(DetectDragStart(w, POINT{20, 10}));
  EXPECT_EQ(Ups(), 1);  // the release still reaches the window
  EXPECT_EQ(GetCapture(), nullptr);

  w = Press();
  SimulateMouse(left_->Handle(), POINT{120, 10}, MouseAction::Move);  // outside, but before the delay
  SimulateKey(nullptr, VK_ESCAPE, true);
  EXPECT_FALSE(DetectDragStart(w, POINT{20, 10}));
  SimulateKey(nullptr, VK_ESCAPE, false);
  SimulateMouse(left_->Handle(), POINT{20, 10}, MouseAction::Up);
  Ups();
}

TEST_F(DetectTest, AMoveAfterTheDelayOrRestingTheHoldTimeStartsTheDrag) {
  HWND w = Press();
  SimulateMouse(left_->Handle(), POINT{120, 10}, MouseAction::Move);  // queued before detection: too early
  std::thread later([w] {
    std::this_thread::sleep_for(std::chrono::milliseconds(260));
    PostMessage(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(120, 10));
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(DetectDragStart(w, POINT{20, 10}));
  later.join();
  // The hold cannot end detection before DragHoldTime has passed since the early move: sooner, the move did.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(DragHoldTime));
  EXPECT_EQ(GetCapture(), nullptr);

  start = std::chrono::steady_clock::now();
  EXPECT_TRUE(DetectDragStart(w, POINT{20, 10}));  // button still down, no input
  // The hold is counted in whole ticks of GetTickCount: up to one millisecond less on the steady clock.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(DragHoldTime - 1));
  SimulateMouse(left_->Handle(), POINT{20, 10}, MouseAction::Up);
  Ups();
}

}  // namespace
}  // namespace qz
