// Forms loaded from their descriptions: off-screen rendering, alignment, the modal loop with timers, closing,
// keyboard and mouse input, and the default error display.
#include "platform/controls/Clipbrd.h"
#include "platform/controls/DestroyWatch.h"
#include "platform/gui/QtBridge.h"
#include "platform/rtl/Files.h"
#include "tests/platform_controls/TestForms.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace qz::ctltest {
namespace {

class FormsTest : public ControlsTest {
 protected:
  TOwned<TTestMainForm> NewForm() { return TOwned<TTestMainForm>(CreateForm<TTestMainForm>(nullptr)); }
  // A form placed at 40, 50 as designed, its description's client size kept.
  TOwned<TTestMainForm> NewPlacedForm() {
    auto form = NewForm();
    form->SetPosition(poDesigned);
    form->SetBounds(40, 50, form->Width(), form->Height());
    return form;
  }
  // The form's window, bounds and client area under the desktop's frame.
  static void ExpectFramed(TForm* form, const RECT& frame, const TRect& bounds, int clientWidth, int clientHeight) {
    RECT window;
    GetWindowRect(form->Handle(), &window);
    EXPECT_EQ(TRect(window), bounds);
    EXPECT_EQ(form->BoundsRect(), bounds);
    EXPECT_EQ(form->ClientWidth(), clientWidth);
    EXPECT_EQ(form->ClientHeight(), clientHeight);
    EXPECT_EQ(form->ClientOrigin(), Point(window.left + frame.left, window.top + frame.top));
  }
};

TEST_F(FormsTest, DescriptionBuildsTheFormAndRendersLabelAndBottomPanelWhereItSays) {
  auto form = NewForm();
  EXPECT_EQ(form->Created, 1);
  EXPECT_EQ(form->Caption(), "Pr\xFC" "fung");
  EXPECT_EQ(form->ClientWidth(), 300);
  EXPECT_EQ(form->ClientHeight(), 200);
  EXPECT_TRUE(form->KeyPreview());
  ASSERT_TRUE(form->Label1 && form->Panel1 && form->Box1 && form->Timer1);
  EXPECT_EQ(form->Label1->Caption(), "Hallo \xC4rger");
  EXPECT_EQ(form->Label1->Font()->Style(), TFontStyles{fsBold});
  EXPECT_EQ(form->Box1->Parent(), form->Panel1);
  EXPECT_EQ(form->Panel1->Align(), alBottom);
  EXPECT_EQ(form->Panel1->BoundsRect(), Rect(0, 160, 300, 200));  // aligned: the description's Top gives way
  EXPECT_EQ(form->Timer1->Interval(), 20u);
  EXPECT_FALSE(form->Timer1->Enabled());
  EXPECT_FALSE(form->Visible());

  PixelBuffer img = RenderControl(form.get());
  ASSERT_EQ(img.width, 300);
  ASSERT_EQ(img.height, 200);
  const std::uint32_t white = 0xFFFFFF, navy = Rgb(ColorToRGB(clNavy)), red = Rgb(ColorToRGB(clRed));
  // The label's text: dark pixels inside its bounds, none left of or above it.
  EXPECT_GT(CountOther(img, Rect(20, 30, 140, 46), white), 40);
  EXPECT_EQ(CountOther(img, Rect(0, 0, 300, 30), white), 0);
  EXPECT_EQ(CountOther(img, Rect(0, 30, 20, 160), white), 0);
  EXPECT_EQ(CountOther(img, Rect(140, 30, 300, 160), white), 0);
  // The panel fills the bottom 40 rows; the box sits in it at (10, 8).
  EXPECT_EQ(CountOther(img, Rect(80, 160, 300, 200), navy), 0);
  EXPECT_EQ(CountOther(img, Rect(0, 159, 300, 160), white), 0);
  EXPECT_EQ(CountOther(img, Rect(10, 168, 70, 192), red), 0);
  EXPECT_EQ(Rgb(img, 9, 168), navy);

  AnsiString file = AnsiString(::testing::TempDir()) + "controls_form.png";
  SaveControlImage(form.get(), file);
  TFileStream png(file, fmOpenRead);
  TBytes data(static_cast<std::size_t>(png.Size()));
  png.ReadBuffer(data.data(), static_cast<Integer>(data.size()));
  PixelBuffer back;
  ASSERT_TRUE(ReadPng(data.data(), data.size(), back));
  EXPECT_EQ(back.pixels, img.pixels);
  std::remove(file.c_str());
}

TEST_F(FormsTest, AlignmentFillsTheClientAreaInOrderAndAnchorsFollowResizing) {
  TOwned<TForm> form(TForm::CreateNew(nullptr));
  form->SetBorderStyle(bsNone);
  form->SetClientSize(400, 300);
  auto add = [&](TAlign align, TRect bounds) {
    auto* p = new TTestPanel(form.get());
    p->SetBoundsRect(bounds);
    p->SetAlign(align);
    p->SetParent(form.get());
    return p;
  };
  TTestPanel* top = add(alTop, Bounds(0, 0, 10, 30));
  TTestPanel* bottom = add(alBottom, Bounds(0, 0, 10, 20));
  TTestPanel* left = add(alLeft, Bounds(0, 0, 50, 10));
  TTestPanel* right = add(alRight, Bounds(0, 0, 60, 10));
  TTestPanel* client = add(alClient, Bounds(0, 0, 1, 1));
  TTestPanel* corner = add(alNone, Bounds(350, 250, 20, 20));
  corner->SetAnchors({akRight, akBottom});
  TTestPanel* stretch = add(alNone, Bounds(100, 100, 200, 10));
  stretch->SetAnchors({akLeft, akTop, akRight});
  auto check = [&](int w, int h) {
    EXPECT_EQ(top->BoundsRect(), Rect(0, 0, w, 30));
    EXPECT_EQ(bottom->BoundsRect(), Rect(0, h - 20, w, h));
    EXPECT_EQ(left->BoundsRect(), Rect(0, 30, 50, h - 20));
    EXPECT_EQ(right->BoundsRect(), Rect(w - 60, 30, w, h - 20));
    EXPECT_EQ(client->BoundsRect(), Rect(50, 30, w - 60, h - 20));
    EXPECT_EQ(corner->BoundsRect(), Bounds(w - 50, h - 50, 20, 20));
    EXPECT_EQ(stretch->BoundsRect(), Rect(100, 100, w - 100, 110));
  };
  check(400, 300);
  form->SetClientSize(500, 400);  // without a window
  check(500, 400);
  form->Show();                   // with windows: the size arrives by WM_SIZE
  form->SetClientSize(450, 350);
  check(450, 350);
  top->SetVisible(false);
  EXPECT_EQ(left->Top(), 0);
  EXPECT_EQ(client->BoundsRect(), Rect(50, 0, 390, 330));
}

TEST_F(FormsTest, ShowModalRunsTimersAndReturnsTheModalResult) {
  auto form = NewForm();
  form->TicksToResult = 3;
  form->ResultAtTick = mrOk;
  form->Timer1->SetEnabled(true);
  EXPECT_EQ(form->ShowModal(), mrOk);
  EXPECT_EQ(form->Ticks, 3);
  EXPECT_FALSE(form->Visible());
  EXPECT_FALSE(form->FormState().Contains(fsModal));

  // Close during the modal loop gives mrCancel; OnCloseQuery may refuse it once.
  form->Ticks = 0;
  form->TicksToResult = 0;
  int queries = 0;
  form->OnCloseQuery = [&](TObject*, bool& canClose) { canClose = ++queries > 1; };
  form->Timer1->SetOnTimer([&](TObject*) {
    if (++form->Ticks >= 2) form->Close();
  });
  EXPECT_EQ(form->ShowModal(), mrCancel);
  EXPECT_EQ(queries, 2);
  EXPECT_GE(form->Ticks, 3);
  form->Timer1->SetEnabled(false);
  EXPECT_THROW({
    form->Show();
    form->ShowModal();
  }, EInvalidOperation);
}

TEST_F(FormsTest, CloseAsksOnCloseQueryAndOnCloseDecidesWhatHappens) {
  auto form = NewForm();
  form->Show();
  EXPECT_TRUE(form->Visible());
  bool allow = false;
  std::vector<TCloseAction> seen;
  TCloseAction answer = caHide;
  form->OnCloseQuery = [&](TObject*, bool& canClose) { canClose = allow; };
  form->OnClose = [&](TObject*, TCloseAction& action) {
    seen.push_back(action);
    action = answer;
  };
  form->Close();
  EXPECT_TRUE(form->Visible());
  EXPECT_TRUE(seen.empty());
  allow = true;
  answer = caNone;
  form->Close();
  EXPECT_TRUE(form->Visible());
  answer = caHide;
  PostMessage(form->Handle(), WM_CLOSE, 0, 0);  // the window's close request takes the same road
  Application->ProcessMessages();
  EXPECT_FALSE(form->Visible());
  EXPECT_EQ(seen, (std::vector<TCloseAction>{caHide, caHide}));

  bool destroyed = false;
  auto* freed = CreateForm<TTestMainForm>(nullptr);
  freed->OnDestroy = [&](TObject*) { destroyed = true; };
  freed->OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
  freed->Show();
  freed->Close();
  EXPECT_FALSE(destroyed);  // released: freed once the queued messages are handled
  EXPECT_TRUE(PumpUntil([&] { return destroyed; }));
}

// A close requested while the close query runs (by the query itself, or as the window's close handled by the
// messages the query processes) does nothing. A close that failed, was refused by the query or by caNone, or
// minimised the form leaves the next one free; after one that hid or freed the form, Close does nothing until
// the form is shown again.
TEST_F(FormsTest, CloseRunsOnceAndNotAgainUntilTheFormIsShown) {
  struct Case {
    const char* name;
    bool fails, allows;
    TCloseAction action;
    bool closesAgain;
  } cases[] = {{"failed in the query", true, true, caHide, true}, {"refused by the query", false, false, caHide, true},
               {"refused by caNone", false, true, caNone, true},  {"minimised", false, true, caMinimize, true},
               {"hidden", false, true, caHide, false},            {"freed", false, true, caFree, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* form = CreateForm<TTestMainForm>(nullptr);
    TDestroyWatch watch;
    int queries = 0, closes = 0;
    form->OnCloseQuery = [&](TObject*, bool& canClose) {
      if (++queries == 1) {
        form->Close();
        PostMessage(form->Handle(), WM_CLOSE, 0, 0);
        Application->ProcessMessages();
        if (c.fails) throw Exception("Fehler");
      }
      canClose = c.allows;
    };
    form->OnClose = [&](TObject*, TCloseAction& action) {
      ++closes;
      action = c.action;
    };
    form->Show();
    if (c.fails) EXPECT_THROW(form->Close(), Exception);
    else form->Close();
    EXPECT_EQ(queries, 1);
    EXPECT_EQ(closes, c.allows && !c.fails ? 1 : 0);
    form->Close();
    EXPECT_EQ(queries, c.closesAgain ? 2 : 1);
    if (c.action == caFree) {
      EXPECT_TRUE(PumpUntil([&] { return watch.Destroyed(form); }));
      continue;
    }
    if (!c.closesAgain) {
      EXPECT_FALSE(form->Visible());
      form->Show();
      form->Close();
      EXPECT_EQ(queries, 2);
      EXPECT_FALSE(form->Visible());
    }
    delete form;
  }
}

// The session's end asks the close query as a close would, once: a close requested while it runs does
// nothing, nor does one after it or a second session end while the session ends, and OnClose does not run.
// A session end that another window refused leaves the next close free, as does a refusing query.
TEST_F(FormsTest, TheSessionsEndRunsTheCloseQueryOnce) {
  struct Case {
    const char* name;
    bool allows;
    WPARAM ends;
    LRESULT answer;
    int queries, closes;  // after the session end, a second one and a close
  } cases[] = {{"the session ends", true, TRUE, TRUE, 1, 0},
               {"another window refused the end", true, FALSE, TRUE, 2, 1},
               {"refused by the query", false, FALSE, FALSE, 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto form = NewForm();
    int queries = 0, closes = 0;
    form->OnCloseQuery = [&](TObject*, bool& canClose) {
      if (++queries == 1) {
        form->Close();
        PostMessage(form->Handle(), WM_CLOSE, 0, 0);
        Application->ProcessMessages();
      }
      canClose = c.allows;
    };
    form->OnClose = [&](TObject*, TCloseAction&) { ++closes; };
    form->Show();
    EXPECT_EQ(SendMessage(form->Handle(), WM_QUERYENDSESSION, 0, 0), c.answer);
    EXPECT_EQ(closes, 0);
    SendMessage(form->Handle(), WM_ENDSESSION, c.ends, 0);
    if (c.ends) {
      EXPECT_EQ(SendMessage(form->Handle(), WM_QUERYENDSESSION, 0, 0), TRUE);
    }
    form->Close();
    EXPECT_EQ(queries, c.queries);
    EXPECT_EQ(closes, c.closes);
  }
}

// The main form while a modal box has disabled it: the desktop's close is refused and the box comes forward;
// its window destroyed by another program ends the box as Esc does, and the form closes once, though the code
// that showed the box closes it too. In a process of its own, as the application ends.
TEST_F(FormsTest, MainFormUnderABoxRefusesTheDesktopsCloseAndClosesOnceWhenDestroyed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto* form = CreateForm<TTestMainForm>(nullptr);
        Application->SetMainForm(form);
        int queries = 0;
        form->OnCloseQuery = [&](TObject*, bool&) { ++queries; };
        form->Show();
        TOwned<TForm> box(TForm::CreateNew(nullptr));
        TTimer timer(nullptr);
        timer.SetInterval(20);
        bool refused = false;
        timer.SetOnTimer([&](TObject*) {
          timer.SetEnabled(false);
          SetActiveWindow(form->Handle());  // the desktop gave the disabled form the focus
          gui::Window* w = gui::Find(form->Handle());
          if (!w || !w->qt) return;
          QCloseEvent close;
          QCoreApplication::sendEvent(w->qt, &close);
          refused = queries == 0 && form->Visible() && box->Visible() && GetActiveWindow() == box->Handle();
          gui::ToolkitWindowGone(w);
        });
        timer.SetEnabled(true);
        const TModalResult result = box->ShowModal();
        form->Close();
        std::fprintf(stderr, "refused %d, box %d, queries %d\n", refused, result, queries);
        std::fflush(stderr);
        std::_Exit(0);  // the forms are left to the process's end
      },
      ::testing::ExitedWithCode(0), "refused 1, box 2, queries 1\n");
}

TEST_F(FormsTest, KeysReachTheFocusedControlThroughTheFormsPreview) {
  auto form = NewForm();
  form->Show();
  std::vector<TObject*> entered;
  form->Box1->OnEnter = [&](TObject* s) { entered.push_back(s); };
  form->Box1->SetFocus();
  Application->ProcessMessages();
  EXPECT_TRUE(form->Box1->Focused());
  EXPECT_EQ(form->ActiveControl(), form->Box1);
  EXPECT_EQ(Screen->ActiveControl(), form->Box1);
  EXPECT_EQ(entered, (std::vector<TObject*>{form->Box1}));

  struct Key {
    UINT vk;
    const char* text;
  };
  for (Key k : {Key{'A', "a"}, Key{VK_F3, ""}, Key{VK_RETURN, "\r"}, Key{VK_LEFT, ""}}) {
    SimulateKey(nullptr, k.vk, true, k.text);
    SimulateKey(nullptr, k.vk, false);
  }
  Application->ProcessMessages();
  // Left is a dialog key that the form takes for moving the focus; Return is offered as a dialog key too,
  // but no control takes it, so it arrives as a key like the others (the form's preview first).
  EXPECT_EQ(form->FormKeys, (std::vector<Word>{'A', VK_F3, VK_RETURN}));
  EXPECT_EQ(form->Box1->KeysDown, (std::vector<Word>{'A', VK_F3, VK_RETURN}));
  EXPECT_EQ(form->Box1->Typed, "a\r");

  // Esc reaches the form's preview, whose handler closes the form.
  form->Box1->KeysDown.clear();
  SimulateKey(nullptr, VK_ESCAPE, true, "\x1b");
  SimulateKey(nullptr, VK_ESCAPE, false);
  Application->ProcessMessages();
  EXPECT_EQ(form->FormKeys.back(), VK_ESCAPE);
  EXPECT_FALSE(form->Visible());
}

TEST_F(FormsTest, MouseInputReachesControlsInTheirOwnCoordinates) {
  auto form = NewForm();
  form->Show();
  struct Hit {
    TObject* sender;
    TMouseButton button;
    int x, y;
  };
  std::vector<Hit> downs;
  auto record = [&](TObject* s, TMouseButton b, TShiftState, int x, int y) { downs.push_back(Hit{s, b, x, y}); };
  form->Label1->OnMouseDown = record;
  form->Panel1->OnMouseDown = record;
  std::vector<TObject*> enters, leaves;
  form->Label1->OnMouseEnter = [&](TObject* s) { enters.push_back(s); };
  form->Label1->OnMouseLeave = [&](TObject* s) { leaves.push_back(s); };

  HWND h = form->Handle();
  SimulateMouse(h, Point(25, 35), MouseAction::Move, MouseButton::None);
  SimulateMouse(h, Point(25, 35), MouseAction::Down, MouseButton::Left);
  SimulateMouse(h, Point(26, 36), MouseAction::Up, MouseButton::Left);
  SimulateMouse(h, Point(200, 175), MouseAction::Move, MouseButton::None);
  SimulateMouse(h, Point(200, 175), MouseAction::Down, MouseButton::Right);
  SimulateMouse(h, Point(200, 175), MouseAction::Up, MouseButton::Right);
  Application->ProcessMessages();

  ASSERT_EQ(downs.size(), 2u);
  EXPECT_EQ(downs[0].sender, form->Label1);
  EXPECT_EQ(downs[0].button, mbLeft);
  EXPECT_EQ(downs[0].x, 5);
  EXPECT_EQ(downs[0].y, 5);
  EXPECT_EQ(form->LabelClicks, 1);
  EXPECT_EQ(downs[1].sender, form->Panel1);
  EXPECT_EQ(downs[1].button, mbRight);
  EXPECT_EQ(downs[1].x, 200);
  EXPECT_EQ(downs[1].y, 15);
  EXPECT_EQ(enters, (std::vector<TObject*>{form->Label1}));
  EXPECT_EQ(leaves, (std::vector<TObject*>{form->Label1}));
}

TEST_F(FormsTest, ErrorsOfHandlersGoToTheDefaultErrorDisplay) {
  auto form = NewForm();
  form->Show();
  Application->SetTitle("Testprogramm");
  form->Label1->OnClick = [](TObject*) { throw EConvertError("Kaputt"); };
  HWND h = form->Handle();
  SimulateMouse(h, Point(25, 35), MouseAction::Down, MouseButton::Left);
  SimulateMouse(h, Point(25, 35), MouseAction::Up, MouseButton::Left);
  Application->ProcessMessages();
  EXPECT_EQ(boxes_, (std::vector<AnsiString>{"Kaputt."}));

  AnsiString seen;
  Application->OnException = [&](TObject*, const Exception& e) { seen = e.Message(); };
  form->Label1->OnClick = [](TObject*) { throw EAbort("still"); };
  SimulateMouse(h, Point(25, 35), MouseAction::Down, MouseButton::Left);
  SimulateMouse(h, Point(25, 35), MouseAction::Up, MouseButton::Left);
  form->Label1->OnClick = [](TObject*) { throw Exception("Zweiter Fehler."); };
  SimulateMouse(h, Point(25, 35), MouseAction::Down, MouseButton::Left);
  SimulateMouse(h, Point(25, 35), MouseAction::Up, MouseButton::Left);
  Application->ProcessMessages();
  Application->OnException = nullptr;
  EXPECT_EQ(seen, "Zweiter Fehler.");
  EXPECT_EQ(boxes_.size(), 1u);
}

TEST_F(FormsTest, FreeingAChildLeavesItsParentsListsAndTheFocus) {
  auto form = NewForm();
  form->Show();
  form->Box1->SetFocus();
  Application->ProcessMessages();
  ASSERT_EQ(form->ActiveControl(), form->Box1);
  const void* box = form->Box1;
  form->Box1->Free();
  form->Box1 = nullptr;
  EXPECT_EQ(form->ActiveControl(), nullptr);
  EXPECT_NE(static_cast<const void*>(Screen->ActiveControl()), box);
  EXPECT_EQ(form->Panel1->ControlCount(), 0);
  EXPECT_EQ(form->FindNextControl(nullptr, true, true, false), nullptr);  // the tab order forgot it
  form->Panel1->Free();
  form->Panel1 = nullptr;
  EXPECT_EQ(form->ControlCount(), 1);
  Application->ProcessMessages();
}

TEST_F(FormsTest, WindowProcCanBeReplacedAndMessagesPerformed) {
  auto form = NewForm();
  std::vector<UINT> seen;
  TWndMethod old = form->Panel1->WindowProc;
  form->Panel1->WindowProc = [&](TMessage& m) {
    if (m.Msg == CM_COLORCHANGED || m.Msg == CM_TEXTCHANGED) seen.push_back(m.Msg);
    old(m);
  };
  form->Panel1->SetColor(clGreen);
  form->Panel1->SetCaption("Neu");
  EXPECT_EQ(seen, (std::vector<UINT>{CM_COLORCHANGED, CM_TEXTCHANGED}));
  EXPECT_EQ(form->Panel1->Perform(CM_HITTEST, 0, 0), HTCLIENT);
  // Parent colour and font travel to children that take them.
  form->Box1->SetParentColor(true);
  EXPECT_EQ(form->Box1->Color(), clGreen);
  form->Panel1->Font()->SetName("Arial");
  EXPECT_EQ(form->Box1->Font()->Name(), "Arial");
  form->Panel1->WindowProc = old;
}

TEST_F(FormsTest, ScreenKnowsFormsMonitorsAndNumberedCursors) {
  auto form = NewForm();
  bool listed = false;
  for (int i = 0; i < Screen->FormCount(); ++i) listed |= Screen->Forms(i) == form.get();
  EXPECT_TRUE(listed);
  ASSERT_GE(Screen->MonitorCount(), 1);
  TMonitor* m = Screen->Monitors(0);
  EXPECT_EQ(m->MonitorNum(), 0);
  EXPECT_GT(m->Width(), 0);
  EXPECT_EQ(Screen->PrimaryMonitor()->Primary(), true);
  EXPECT_THROW(Screen->Monitors(Screen->MonitorCount()), EListError);
  form->Show();
  EXPECT_EQ(form->Monitor(), Screen->MonitorFromWindow(form->Handle()));
  EXPECT_EQ(Screen->PixelsPerInch(), 96);

  HCURSOR arrow = Screen->Cursors(crDefault);
  EXPECT_NE(arrow, nullptr);
  EXPECT_EQ(Screen->Cursors(-4995), arrow);  // unregistered: the default cursor
  HCURSOR own = LoadCursor(nullptr, MAKEINTRESOURCE(IDC_WAIT));
  Screen->SetCursors(-4995, own);
  EXPECT_EQ(Screen->Cursors(-4995), own);
  Screen->SetCursor(-4995);
  EXPECT_EQ(Screen->Cursor(), -4995);
  Screen->SetCursor(crDefault);
  Screen->SetCursors(-4995, nullptr);
  EXPECT_EQ(Screen->Cursors(-4995), arrow);
}

}  // namespace
}  // namespace qz::ctltest

namespace qz::ctltest {
namespace {

TEST_F(FormsTest, BuiltInMessageBoxAnswersWithTheButtonOfTheKey) {
  struct Case {
    UINT flags;
    UINT vk;
    int expected;
  } cases[] = {{MB_YESNO | MB_DEFBUTTON2, VK_RETURN, IDNO}, {MB_YESNO, VK_RETURN, IDYES},
               {MB_OKCANCEL, VK_ESCAPE, IDCANCEL}, {MB_OK | MB_ICONSTOP, VK_ESCAPE, IDOK}};
  for (const Case& c : cases) {
    TTimer press(nullptr);
    press.SetInterval(10);
    press.SetOnTimer([&](TObject*) {
      press.SetEnabled(false);
      SimulateKey(nullptr, c.vk, true);
      SimulateKey(nullptr, c.vk, false);
    });
    EXPECT_EQ(ShowMessageBox("Eine Frage?", "Titel", c.flags), c.expected) << c.flags;
  }
}

TEST_F(FormsTest, BuiltInMessageBoxCopiesItsTextWithCtrlC) {
  Clipboard()->Clear();
  TTimer press(nullptr);
  press.SetInterval(10);
  press.SetOnTimer([&](TObject*) {
    press.SetEnabled(false);
    SimulateKey(nullptr, VK_CONTROL, true);
    SimulateKey(nullptr, 'C', true);
    SimulateKey(nullptr, 'C', false);
    SimulateKey(nullptr, VK_CONTROL, false);
    SimulateKey(nullptr, VK_ESCAPE, true);
    SimulateKey(nullptr, VK_ESCAPE, false);
  });
  EXPECT_EQ(ShowMessageBox("Zeile 1\r\nZeile 2", "Titel", MB_YESNOCANCEL), IDCANCEL);
  const AnsiString rule = AnsiString(27, '-') + "\r\n";
  EXPECT_EQ(Clipboard()->AsText(), rule + "Titel\r\n" + rule + "Zeile 1\r\nZeile 2\r\n" + rule +
                                       "Ja   Nein   Abbrechen   \r\n" + rule);
}

}  // namespace
}  // namespace qz::ctltest

namespace qz::ctltest {
namespace {

PixelBuffer ReadPngFile(const AnsiString& file) {
  TFileStream in(file, fmOpenRead);
  TBytes data(static_cast<std::size_t>(in.Size()));
  in.ReadBuffer(data.data(), static_cast<Integer>(data.size()));
  PixelBuffer p;
  EXPECT_TRUE(ReadPng(data.data(), data.size(), p));
  return p;
}

TEST_F(FormsTest, ShownWindowsPaintWhatTheOffScreenRenderingShows) {
  int hooked = 0;
  FormCreateParamsHook = [&](TCustomForm*, TCreateParams& p) {
    ++hooked;
    p.ExStyle |= WS_EX_TOOLWINDOW;
  };
  for (bool buffered : {false, true}) {
    auto form = NewForm();
    form->SetDoubleBuffered(buffered);
    form->Show();
    Application->ProcessMessages();
    AnsiString file = AnsiString(::testing::TempDir()) + "controls_window.png";
    ASSERT_TRUE(SaveWindowImage(form->Handle(), file));
    PixelBuffer window = ReadPngFile(file);
    std::remove(file.c_str());
    PixelBuffer offScreen = RenderControl(form.get());
    ASSERT_EQ(window.width, offScreen.width);
    ASSERT_EQ(window.height, offScreen.height);
    int differing = 0;
    for (std::size_t i = 0; i < window.pixels.size(); ++i)
      differing += (window.pixels[i] & 0xFFFFFF) != (offScreen.pixels[i] & 0xFFFFFF);
    EXPECT_EQ(differing, 0) << "double buffered: " << buffered;
    EXPECT_TRUE(GetWindowLong(form->Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  }
  FormCreateParamsHook = nullptr;
  EXPECT_GE(hooked, 2);
}

// The border width lies outside the client area: client sizes set before and after the window exists
// keep the contents' room, the window grows, and the ring is painted in the form's colour.
TEST_F(FormsTest, BorderWidthWidensTheWindowAroundTheClientArea) {
  TOwned<TForm> plain(TForm::CreateNew(nullptr));
  plain->SetBorderStyle(bsDialog);
  plain->SetClientSize(200, 100);
  TOwned<TForm> form(TForm::CreateNew(nullptr));
  form->SetBorderStyle(bsDialog);
  form->SetBorderWidth(2);
  form->SetBorderWidth(-1);  // ignored
  EXPECT_EQ(form->BorderWidth(), 2);
  form->SetClientSize(200, 100);
  form->SetColor(clYellow);
  EXPECT_EQ(form->Width(), plain->Width() + 4);
  EXPECT_EQ(form->Height(), plain->Height() + 4);
  auto* panel = new TTestPanel(form.get());
  panel->SetAlign(alClient);
  panel->SetParent(form.get());
  form->Show();
  Application->ProcessMessages();
  EXPECT_EQ(form->ClientWidth(), 200);
  EXPECT_EQ(form->ClientHeight(), 100);
  EXPECT_EQ(panel->BoundsRect(), Rect(0, 0, 200, 100));
  plain->Show();  // a shown window has its frame
  Application->ProcessMessages();
  const int plainFrame = plain->Height() - plain->ClientHeight();
  EXPECT_EQ(form->Height() - form->ClientHeight(), plainFrame + 4);
  form->SetClientHeight(150);
  EXPECT_EQ(form->ClientHeight(), 150);
  EXPECT_EQ(form->Height(), 150 + plainFrame + 4);
  RECT window;
  GetWindowRect(form->Handle(), &window);
  const TPoint origin = form->ClientOrigin();
  HDC dc = GetWindowDC(form->Handle());
  EXPECT_EQ(GetPixel(dc, origin.x - window.left - 1, origin.y - window.top + 10), ColorToRGB(clYellow));
  EXPECT_EQ(GetPixel(dc, origin.x - window.left - 2, origin.y - window.top - 2), ColorToRGB(clYellow));
  ReleaseDC(form->Handle(), dc);
}

// The desktop frames a window only once it is shown (as a window manager without frame extents does). The form
// keeps the size it was given: a client size from its description, or set while shown, keeps the client and the
// window grows; bounds keep the window's rectangle and the client shrinks; a move keeps the kind, and so does each
// side that bounds leave as it was. The frame's corner stays where the form was placed. What the first run leaves
// (a client size) is what the next restores (bounds): both open alike.
TEST_F(FormsTest, FrameArrivingAfterShowKeepsTheSizeAsGiven) {
  const RECT frame{2, 21, 2, 2};
  struct Case {
    const char* given;
    void (*before)(TForm*);  // before the form is shown
    void (*shown)(TForm*);   // shown, before the frame arrives
    TRect bounds;
    int clientWidth, clientHeight;
  };
  const Case cases[] = {
      {"the description's client size", [](TForm*) {}, [](TForm*) {}, Rect(40, 50, 344, 273), 300, 200},
      {"bounds", [](TForm* f) { f->SetBounds(40, 50, 304, 223); }, [](TForm*) {}, Rect(40, 50, 344, 273), 300, 200},
      {"bounds, then a move", [](TForm* f) { f->SetBounds(0, 0, 304, 223); }, [](TForm* f) { f->SetLeft(40); f->SetTop(50); },
       Rect(40, 50, 344, 273), 300, 200},
      {"a client size while shown", [](TForm*) {}, [](TForm* f) { f->SetClientSize(250, 150); },
       Rect(40, 50, 294, 223), 250, 150},
      {"bounds while shown", [](TForm*) {}, [](TForm* f) { f->SetBounds(40, 50, 254, 173); }, Rect(40, 50, 294, 223),
       250, 150},
      {"bounds of the described width", [](TForm* f) { f->SetBounds(40, 50, f->Width(), 253); }, [](TForm*) {},
       Rect(40, 50, 344, 303), 300, 230},
      {"bounds of the described height", [](TForm* f) { f->SetBounds(40, 50, 334, f->Height()); }, [](TForm*) {},
       Rect(40, 50, 374, 273), 330, 200},
      {"bounds of the shown width", [](TForm*) {}, [](TForm* f) { f->SetBounds(40, 50, f->Width(), 253); },
       Rect(40, 50, 344, 303), 300, 230},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    auto form = NewPlacedForm();
    c.before(form.get());
    form->Show();
    c.shown(form.get());
    Application->ProcessMessages();
    SimulateDesktopFrame(form->Handle(), frame);
    Application->ProcessMessages();
    ExpectFramed(form.get(), frame, c.bounds, c.clientWidth, c.clientHeight);
  }
}

// A form placed inside the work area, touching its right and bottom edges, lies inside it with the frame the
// desktop adds once it is shown (or a wider one later): it moves back by what the frame made it reach beyond, its
// client area kept. A form placed reaching beyond an edge stays where it was put.
TEST_F(FormsTest, AFormPlacedInsideTheWorkAreaStaysInsideWithTheDesktopsFrame) {
  RECT work;
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  const RECT first{2, 21, 2, 2}, wider{4, 25, 4, 4};
  for (const bool inside : {true, false}) {
    SCOPED_TRACE(inside ? "placed inside" : "placed beyond the bottom");
    auto form = NewPlacedForm();
    const int width = form->Width(), height = form->Height(), beyond = inside ? 0 : 10;
    form->SetBounds(work.right - width, work.bottom - height + beyond, width, height);
    form->Show();
    SimulateDesktopFrame(form->Handle(), first);
    Application->ProcessMessages();
    const TRect framed = inside ? Rect(work.right - width - 4, work.bottom - height - 23, work.right, work.bottom)
                                : Rect(work.right - width, work.bottom - height + beyond, work.right + 4,
                                       work.bottom + beyond + 23);
    ExpectFramed(form.get(), first, framed, width, height);
    if (!inside) continue;
    SimulateDesktopFrame(form->Handle(), wider);
    Application->ProcessMessages();
    ExpectFramed(form.get(), wider, Rect(work.right - width - 8, work.bottom - height - 29, work.right, work.bottom),
                 width, height);
  }
}

// The desktop frames the shown form anew (a restarted window manager with a wider border, one that drops the
// frame when it maximises): the frame is read again, and the rule above holds across the change. Where the
// desktop moves or sizes the form with the new frame, the form is where the desktop put it.
TEST_F(FormsTest, FrameChangingWhileShownKeepsTheSizeAsGiven) {
  const RECT first{2, 21, 2, 2}, wider{4, 25, 4, 4}, none{0, 0, 0, 0};
  const RECT moved{120, 90, 420, 290}, maximised{4, 4, 644, 484};  // the client area where the desktop put it
  struct Case {
    const char* given;
    bool clientSized;
    RECT frame;
    const RECT* surface;
    TRect bounds;
    int clientWidth, clientHeight;
  };
  const Case cases[] = {
      {"a client size, a wider frame", true, wider, nullptr, Rect(40, 50, 348, 279), 300, 200},
      {"bounds, a wider frame", false, wider, nullptr, Rect(40, 50, 344, 273), 296, 194},
      {"a client size, a wider frame with a move", true, wider, &moved, Rect(116, 65, 424, 294), 300, 200},
      {"bounds, a wider frame with a move", false, wider, &moved, Rect(116, 65, 420, 288), 296, 194},
      {"maximised without a frame", true, none, &maximised, Rect(4, 4, 644, 484), 640, 480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    auto form = NewPlacedForm();
    if (!c.clientSized) form->SetBounds(40, 50, 304, 223);
    form->Show();
    SimulateDesktopFrame(form->Handle(), first);
    ASSERT_EQ(form->BoundsRect(), Rect(40, 50, 344, 273));
    gui::SimulateDesktopFrame(form->Handle(), c.frame, c.surface);
    Application->ProcessMessages();
    ExpectFramed(form.get(), c.frame, c.bounds, c.clientWidth, c.clientHeight);
    // A later move by the desktop stays where it was made.
    const RECT later{200, 150, 200 + c.clientWidth, 150 + c.clientHeight};
    gui::SimulateDesktopFrame(form->Handle(), c.frame, &later);
    EXPECT_EQ(form->Left(), 200 - c.frame.left);
    EXPECT_EQ(form->Top(), 150 - c.frame.top);
    EXPECT_EQ(form->ClientWidth(), c.clientWidth);
  }
}

// A form's window made anew (a new border, new border icons) is framed anew: a client size keeps its client,
// bounds their rectangle, however often.
TEST_F(FormsTest, RecreatedWindowKeepsTheSizeAsGivenUnderItsFrame) {
  const RECT frame{2, 21, 2, 2};
  for (const bool clientSized : {true, false}) {
    SCOPED_TRACE(clientSized ? "a client size" : "bounds");
    auto form = NewPlacedForm();
    if (!clientSized) form->SetBounds(40, 50, 304, 223);
    form->Show();
    SimulateDesktopFrame(form->Handle(), frame);
    for (int again = 0; again < 3; ++again) {
      form->SetBorderIcons(again % 2 ? TBorderIcons{biSystemMenu} : TBorderIcons{biSystemMenu, biMinimize});
      Application->ProcessMessages();
      SimulateDesktopFrame(form->Handle(), frame);
      EXPECT_EQ(form->BoundsRect(), Rect(40, 50, 344, 273)) << again;
      EXPECT_EQ(form->ClientWidth(), 300) << again;
      EXPECT_EQ(form->ClientHeight(), 200) << again;
    }
  }
}

// The window system reports places in order, so the place a form was asked to leave can be reported after the
// request (the window manager's news of its framing, a loaded machine): the form stays where it was last put,
// with the frame known already or arriving with that report; once the request is answered, the desktop's own
// moves hold again.
TEST_F(FormsTest, ALateReportOfThePlaceLeftKeepsTheFormWhereItWasPut) {
  const RECT frame{2, 21, 2, 2};
  for (const bool framed : {true, false}) {
    SCOPED_TRACE(framed ? "the frame known" : "the frame arriving with the late report");
    auto form = NewPlacedForm();
    form->SetBounds(40, 50, 304, 223);
    form->Show();
    if (framed) SimulateDesktopFrame(form->Handle(), frame);
    RECT was;
    GetWindowRect(form->Handle(), &was);
    const RECT inner = framed ? RECT{was.left + 2, was.top + 21, was.right - 2, was.bottom - 2} : was;
    form->SetBounds(0, 0, 304, 223);
    gui::SimulateDesktopFrame(form->Handle(), frame, &inner);
    EXPECT_EQ(form->BoundsRect(), Rect(0, 0, 304, 223));
    const RECT answer{2, 21, 302, 221};
    gui::SimulateDesktopFrame(form->Handle(), frame, &answer);
    EXPECT_EQ(form->BoundsRect(), Rect(0, 0, 304, 223));
    const RECT moved{202, 171, 502, 371};
    gui::SimulateDesktopFrame(form->Handle(), frame, &moved);
    EXPECT_EQ(form->BoundsRect(), Rect(200, 150, 504, 373));
  }
}

// A captioned top-level window is never larger than its monitor's work area, frame included, nor smaller than
// the minimum tracking size of a captioned window, whatever sizes it; windows without a caption keep any size.
TEST_F(FormsTest, TopLevelSizeStaysBetweenTheMinimumTrackSizeAndTheWorkArea) {
  RECT work;
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  const int workWidth = work.right - work.left, workHeight = work.bottom - work.top;
  const int minWidth = GetSystemMetrics(SM_CXMINTRACK), minHeight = GetSystemMetrics(SM_CYMINTRACK);
  struct Case {
    const char* sized;
    TFormBorderStyle border;
    bool shown;
    void (*size)(TForm*);
    int width, height;
  };
  const Case cases[] = {
      {"bounds before the window", bsSizeable, false, [](TForm* f) { f->SetBounds(0, 0, 3000, 2000); }, -1, -1},
      {"bounds", bsSizeable, true, [](TForm* f) { f->SetBounds(0, 0, 3000, 2000); }, -1, -1},
      {"a client size", bsSingle, true, [](TForm* f) { f->SetClientSize(3000, 2000); }, -1, -1},
      {"MoveWindow", bsDialog, true, [](TForm* f) { MoveWindow(f->Handle(), 0, 0, 5000, 100, TRUE); }, -1, 100},
      {"zero bounds", bsSizeable, true, [](TForm* f) { f->SetBounds(10, 10, 0, 0); }, 0, 0},
      {"negative bounds before the window", bsSingle, false, [](TForm* f) { f->SetBounds(10, 10, -5, -7); }, 0, 0},
      {"a zero client size", bsSingle, true, [](TForm* f) { f->SetClientSize(0, 0); }, 0, 0},
      {"no caption, large", bsNone, true, [](TForm* f) { f->SetBounds(0, 0, 3000, 2000); }, 3000, 2000},
      {"no caption, small", bsNone, true, [](TForm* f) { f->SetBounds(0, 0, 20, 10); }, 20, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sized);
    TOwned<TForm> form(TForm::CreateNew(nullptr));
    form->SetBorderStyle(c.border);
    if (c.shown) form->Show();
    c.size(form.get());
    form->HandleNeeded();
    const int width = c.width < 0 ? workWidth : c.width == 0 ? minWidth : c.width;
    const int height = c.height < 0 ? workHeight : c.height == 0 ? minHeight : c.height;
    RECT window;
    GetWindowRect(form->Handle(), &window);
    EXPECT_EQ(window.right - window.left, width);
    EXPECT_EQ(window.bottom - window.top, height);
    EXPECT_EQ(form->Width(), width);
    EXPECT_EQ(form->Height(), height);
  }
}

}  // namespace
}  // namespace qz::ctltest
