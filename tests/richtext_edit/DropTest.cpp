// Dropping data on the editor through its registered drop target: text at a point, a move or copy of the
// selection within the editor, the drop events, and a read-only editor refusing.
#include "EditFixture.h"

#include "platform/controls/Clipbrd.h"
#include "platform/controls/Metafile.h"
#include "richtext/model/RFGraphicItems.h"

#include "platform/gui/Messages.h"
#include "richtext/view/control/RFClipboardFormats.h"
#include "richtext/view/control/RFLinear.h"
#include "platform/gui/WinUser.h"
#include "richtext/view/control/RFDragDrop.h"
#include "tests/dragdrop/FakeDataObject.h"
#include "tests/support/OwnDrag.h"
#include "tests/support/SimulatedInput.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace qz::test {
namespace {

// Also offers an enhanced metafile handle, as OLE hands them over.
class MetafileDataObject : public ddtest::FakeDataObject {
 public:
  // Keeps its own copy of the metafile's bytes, so that a new handle can be made whenever one is
  // asked for.
  explicit MetafileDataObject(const TBytes& emf) : emf_(emf) {}
  // Answers the metafile format itself and leaves other formats to the base class. The medium is
  // cleared first, so pUnkForRelease is null and by the OLE rules the receiver frees the handle;
  // each call therefore makes a new one.
  HRESULT GetData(const FORMATETC* f, STGMEDIUM* m) override {
    if (f->cfFormat != CF_ENHMETAFILE) return FakeDataObject::GetData(f, m);
    *m = STGMEDIUM{};
    // The caller must accept the enhanced metafile medium, as the data cannot be had as memory or
    // as a stream.
    if (!(f->tymed & TYMED_ENHMF)) return DV_E_TYMED;
    m->tymed = TYMED_ENHMF;
    m->hEnhMetaFile = SetEnhMetaFileBits(static_cast<UINT>(emf_.size()), emf_.data());
    return S_OK;
  }
  HRESULT QueryGetData(const FORMATETC* f) override {
    return f->cfFormat == CF_ENHMETAFILE && (f->tymed & TYMED_ENHMF) ? S_OK : FakeDataObject::QueryGetData(f);
  }
  // Lists the metafile format alone, so a target that enumerates the formats finds nothing else to
  // fall back on.
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC** out) override {
    *out = new ddtest::FakeEnum({FORMATETC{CF_ENHMETAFILE, nullptr, DVASPECT_CONTENT, -1, TYMED_ENHMF}});
    return S_OK;
  }

 private:
  TBytes emf_;
};

// A packed DIB: the header (biSize 40 unless given), then `extra` (masks, colour table) and the rows.
std::string Dib(LONG width, LONG height, Word bitCount, const std::string& extra, const std::string& rows,
                DWORD compression = BI_RGB, DWORD clrUsed = 0, DWORD size = 40) {
  BITMAPINFOHEADER h{};
  // The size is only what the header claims: the 40 bytes of the structure are written in any
  // case. A case claiming 56 supplies the other 16 through `extra`, while one claiming 4000
  // deliberately points past its block.
  h.biSize = size;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = bitCount;
  h.biCompression = compression;
  h.biClrUsed = clrUsed;
  return std::string(reinterpret_cast<const char*>(&h), sizeof h) + extra + rows;
}

class DropTest : public EditFixture {
 protected:
  static void SetUpTestSuite() {
    // This function hides the one of the base class, so the base has to be called by name. The
    // formats are registered afterwards because the tests offer data under CFRichTextFormat and
    // CFRichFlowFormat.
    EditFixture::SetUpTestSuite();
    RFRegisterClipboardFormats();
  }
  DropTest() { FillWords(); }
  // The tests call the drop target registered for the window directly, in the place of the
  // system's drag loop.
  IDropTarget* Target() { return RegisteredDropTarget(ed_->Handle()); }
  AnsiString Text() { return RFGetLinearText(ed_, 0, -1); }
  // The screen point just inside the start of the item's first line.
  POINT AtItem(int itemNo) {
    const TRFDrawLines& lines = *Data()->DrawItems();
    // Draw items are searched from the front, so an item that wraps is found at its first line.
    // One pixel to the right of its left edge still counts as the item's start, which is why a
    // drop on item 4 lands before "six".
    for (int i = 0; i < lines.Count(); ++i)
      if (lines.GetItems(i)->ItemNo == itemNo)
        return ed_->ClientToScreen(POINT{lines.GetItems(i)->Left + 1, lines.GetItems(i)->Top + 3});
    // The failure is recorded but the test goes on, with the point 0, 0.
    ADD_FAILURE() << "no draw item of item " << itemNo;
    return POINT{};
  }
  // Enter, move and drop at the point: the effects of the enter and of the drop.
  std::pair<DWORD, DWORD> DropAt(IDataObject* data, POINT p, DWORD keyState = MK_LBUTTON,
                                 DWORD allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE) {
    // The effect goes in as what the source allows and comes back as the target's answer. A
    // variable of its own for each call keeps one answer from narrowing what the next call is
    // offered. An exception from a handler passes through to the caller.
    DWORD entered = allowed;
    Target()->DragEnter(data, keyState, p, &entered);
    DWORD over = allowed;
    Target()->DragOver(keyState, p, &over);
    DWORD dropped = allowed;
    Target()->Drop(data, keyState, p, &dropped);
    return {entered, dropped};
  }
  // After a drop that raised: the document and its undo groups as before, group mode ended, no drop caret
  // left, and the editor paints again.
  void ExpectTakenBack(const std::string& before, int groups) {
    EXPECT_EQ(RFF(), before);
    EXPECT_EQ(Data()->UndoList->Count(), groups);
    EXPECT_EQ(Data()->UndoList->GroupDepth, 0);
    EXPECT_EQ(Data()->DragDropCaretRefCount(), 0);
    // If redrawing were still stopped, the invalidated area would stay pending after the messages
    // are handled, and GetUpdateRect would report it.
    InvalidateRect(ed_->Handle(), nullptr, FALSE);
    Application->ProcessMessages();
    RECT r;
    EXPECT_FALSE(GetUpdateRect(ed_->Handle(), &r, FALSE));
  }
  void RaiseOnOleDrop() {
    ed_->OnOleDrop = [](TCustomRichFlow*, IDataObject*, TShiftState, Integer, Integer, TRFOleDropEffects,
                        TRFOleDropEffect&, bool&) { throw Exception("kaputt"); };
  }
  // Builds the block of a file drop: the header, then the names, each closed by a zero, and one
  // more zero that ends the list.
  static std::string Files(const std::vector<std::string>& names) {
    DROPFILES header;
    std::string block(reinterpret_cast<const char*>(&header), sizeof header);
    for (const std::string& name : names) block += name + '\0';
    return block + '\0';
  }
  // "one " as RFF, as a drag out of another editor carries it (its length first).
  std::string RffBlock() {
    // Takes the words from the current document, so it has to be called while item 0 is still "one
    // ". The selection is removed again so that it does not influence the test.
    Data()->SetSelectionBounds(0, 1, 0, 5);
    TMemoryStream stream;
    EXPECT_TRUE(ed_->SaveRFFToStream(&stream, true));
    Data()->Deselect(false);
    const auto length = static_cast<std::uint32_t>(stream.Size());
    // The four length bytes belong to the clipboard and drag form. Where a bare stream or a file
    // is needed, the tests cut them off with substr(4).
    return std::string(reinterpret_cast<const char*>(&length), 4) +
           std::string(static_cast<const char*>(stream.Memory()), length);
  }
  // The stream is handed over rewound, since writing leaves its position at the end. The caller
  // owns it.
  static TMemoryStream* StreamOf(const std::string& bytes) {
    auto* stream = new TMemoryStream;
    stream->WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
    stream->SetPosition(0);
    return stream;
  }

  // The steps a user takes before a drop, each at the words' end ("six") while the drops land at their start.
  enum Step { Typing, Paste, Bolding, CopyDrop, MoveDrop };
  struct StepCase {
    Step step;
    const char* name;
  };
  static constexpr StepCase Steps[] = {{Typing, "after typing, "},
                                       {Paste, "after a paste, "},
                                       {Bolding, "after a format change, "},
                                       {CopyDrop, "after a copy drop, "},
                                       {MoveDrop, "after a move drop, "}};
  // The words afresh with an empty undo list, then the step; answers the words as they were.
  std::string TakeStep(Step step) {
    Data()->Clear();
    FillWords();
    ed_->ClearUndo();
    const std::string original = RFF();
    switch (step) {
      case Typing:
        Data()->SetCaretAt(4, 4, false);
        TypeKeys(ed_->Handle(), "a");
        break;
      case Paste:
        Clipboard()->Open();
        Clipboard()->Clear();
        // Four bytes for three letters: the closing zero belongs to the text format.
        Clipboard()->SetBuffer(CF_TEXT, "XYZ", 4);
        Clipboard()->Close();
        Data()->SetCaretAt(4, 4, false);
        PressKeys(ed_->Handle(), 'V', {VK_CONTROL});
        break;
      case Bolding:
        Data()->SetSelectionBounds(4, 1, 4, 4);
        ed_->ApplyTextStyle(Bold);
        break;
      case CopyDrop: {
        ddtest::FakeDataObject data;
        data.Offer(CF_TEXT, std::string("CD\0", 3));
        // The data comes from outside and no source is finished here, unlike in the move below.
        // "CD" lands before "six".
        EXPECT_EQ(DropAt(&data, AtItem(4)).second, DWORD(DROPEFFECT_COPY));
        break;
      }
      case MoveDrop: {
        Data()->SetSelectionBounds(1, 1, 1, 4);  // "two"
        OwnDrag drag(Data());
        // Only the effects that the editor offers for its own selection are allowed. The effect is
        // then given to End, which closes the source's side of the drag as the system would after
        // a real drop.
        const DWORD effect = DropAt(drag.Data, AtItem(4), MK_LBUTTON, drag.OkEffects).second;
        EXPECT_EQ(effect, DWORD(DROPEFFECT_MOVE));
        drag.End(effect);
        break;
      }
    }
    // A step that changed nothing would let the later comparisons pass without proving anything.
    EXPECT_NE(RFF(), original);
    // With an undo limit of 0 the step is made but not recorded.
    EXPECT_EQ(Data()->UndoList->Count(), ed_->UndoLimit() == 0 ? 0 : 1);
    return original;
  }
  // After a drop that went in: it is one undo step above the step before, which undoes and redoes as it did.
  void ExpectOwnStep(const std::string& original, const std::string& stepped) {
    const std::string dropped = RFF();
    // Guards against a drop that did nothing, for which the undo checks would be meaningless.
    EXPECT_NE(dropped, stepped);
    EXPECT_EQ(Data()->UndoList->Count(), 2);
    EXPECT_EQ(Data()->RedoList->Count(), 0);
    ed_->Undo();
    EXPECT_EQ(RFF(), stepped) << "one undo takes back the drop";
    ed_->Undo();
    EXPECT_EQ(RFF(), original) << "one more the step before";
    EXPECT_EQ(Data()->UndoList->Count(), 0);
    EXPECT_EQ(Data()->RedoList->Count(), 2);
    ed_->Redo();
    EXPECT_EQ(RFF(), stepped) << "the step redone first";
    ed_->Redo();
    EXPECT_EQ(RFF(), dropped) << "then the drop";
    EXPECT_EQ(Data()->UndoList->Count(), 2);
    EXPECT_EQ(Data()->RedoList->Count(), 0);
  }
  // After a drop taken back: the document as the step left it at once, and the step undoes and redoes.
  void ExpectStepKept(const std::string& original, const std::string& stepped) {
    ExpectTakenBack(stepped, 1);
    ed_->Undo();
    EXPECT_EQ(RFF(), original) << "one undo takes back the step";
    EXPECT_EQ(Data()->UndoList->Count(), 0);
    EXPECT_EQ(Data()->RedoList->Count(), 1);
    ed_->Redo();
    EXPECT_EQ(RFF(), stepped) << "one redo gives it back";
    EXPECT_EQ(Data()->UndoList->Count(), 1);
    EXPECT_EQ(Data()->RedoList->Count(), 0);
  }
};

TEST_F(DropTest, TextDropsAtThePointSelectedAndUndoesAsOneGroup) {
  const std::string before = RFF();
  ddtest::FakeDataObject data;
  data.Offer(CF_TEXT, std::string("XY\0", 3));
  ASSERT_TRUE(Target());
  // The helper allows both copy and move, and text from outside is answered with a copy at the
  // entry as well as at the drop.
  EXPECT_EQ(DropAt(&data, AtItem(4)), std::make_pair(DWORD(DROPEFFECT_COPY), DWORD(DROPEFFECT_COPY)));
  EXPECT_EQ(Text(), "one two\rthree four five\rXYsix");
  // The dropped text stays selected, and the caret shown while dragging has been given back.
  EXPECT_EQ(Data()->GetSelectedText(false), "XY");
  EXPECT_EQ(Data()->DragDropCaretRefCount(), 0);
  const std::string after = RFF();
  ed_->Undo();
  EXPECT_EQ(RFF(), before);
  ed_->Redo();
  EXPECT_EQ(RFF(), after);
}

// A format whose data is empty (no bytes, or its zero alone) or that its reader refuses inserts nothing, and
// the next format is tried; after a paste, a drop that inserts nothing answers no effect and leaves the
// document and the paste's undo step as they were, and one that inserts is a step of its own.
TEST_F(DropTest, EmptyOrRefusedFormatsArePassedOverAndADropOfNothingAnswersNone) {
  const UINT rtf = CFRichTextFormat;
  struct Case {
    const char* name;
    // The order matters: the formats are offered as listed, and the one that should be passed over
    // stands before the one that should go in. The refused RTF leaves its two groups open. "empty
    // ANSI text" shows that Unicode text is still tried after an empty CF_TEXT.
    std::vector<std::pair<UINT, std::string>> offered;
    DWORD effect;
    const char* text;
  } cases[] = {
      {"RTF of no bytes", {{rtf, ""}, {CF_TEXT, std::string("XY\0", 3)}}, DROPEFFECT_COPY, "XYsix"},
      {"RTF of its zero", {{rtf, std::string("\0", 1)}, {CF_TEXT, std::string("XY\0", 3)}}, DROPEFFECT_COPY, "XYsix"},
      {"RTF the reader refuses", {{rtf, std::string("{\\rtf1 {XY\0", 11)}, {CF_TEXT, std::string("XY\0", 3)}},
       DROPEFFECT_COPY, "XYsix"},
      {"empty ANSI text", {{CF_TEXT, std::string("\0", 1)}, {CF_UNICODETEXT, ddtest::Wide(u"XY") + std::string(2, '\0')}},
       DROPEFFECT_COPY, "XYsix"},
      {"nothing", {{rtf, ""}, {CF_TEXT, std::string("\0", 1)}, {CF_UNICODETEXT, std::string(2, '\0')}},
       DROPEFFECT_NONE, "six"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The two variables are initialised from left to right, so `pasted` is read after the paste
    // has been made.
    const std::string original = TakeStep(Paste), pasted = RFF();
    ddtest::FakeDataObject data;
    for (const auto& [format, bytes] : c.offered) data.Offer(format, bytes);
    EXPECT_EQ(DropAt(&data, AtItem(4)).second, c.effect);
    // The paste put "XYZ" behind "six" before the drop, hence the fixed ending after the expected
    // text.
    EXPECT_EQ(Text(), std::string("one two\rthree four five\r") + c.text + "XYZ");
    EXPECT_EQ(Data()->DragDropCaretRefCount(), 0);
    if (c.effect == DROPEFFECT_NONE) ExpectStepKept(original, pasted);
    else ExpectOwnStep(original, pasted);
  }
}

TEST_F(DropTest, DroppedFilesGoInByTheirKindAndOthersAreLeft) {
  const std::string dir = ::testing::TempDir();
  const std::string txt = dir + "drop-words.txt", doc = dir + "drop-words.doc";
  std::ofstream(txt, std::ios::binary) << "FILE";
  std::ofstream(doc, std::ios::binary) << "DOC";
  DROPFILES header;
  std::string block(reinterpret_cast<const char*>(&header), sizeof header);
  // The .doc comes first, so the test also shows that a file of an unusable kind does not keep the
  // next one from being inserted.
  block += doc + '\0' + txt + '\0' + '\0';
  ddtest::FakeDataObject data;
  data.Offer(CF_HDROP, block);
  EXPECT_EQ(DropAt(&data, AtItem(4)).second, DWORD(DROPEFFECT_COPY));
  EXPECT_EQ(Text(), "one two\rthree four five\rFILEsix");
  // A block cut inside its header holds no names.
  ddtest::FakeDataObject cut;
  // Six bytes are less than the header, so the offset to the names must not be read from it.
  cut.Offer(CF_HDROP, block.substr(0, 6));
  EXPECT_TRUE(TRFDropTarget::GetFileList(&cut).empty());
  std::remove(txt.c_str());
  std::remove(doc.c_str());
}

TEST_F(DropTest, TheSelectionDraggedWithinTheEditorMovesOrCopies) {
  struct Case {
    const char* name;
    DWORD keyState;
    // Dropping on item 4 moves or copies "two" to before "six". Item 1 is the dragged word itself,
    // and a move into its own place answers no effect and changes nothing.
    int dropItem;
    DWORD effect;
    const char* text;
  } cases[] = {
      {"move", MK_LBUTTON, 4, DROPEFFECT_MOVE, "one \rthree four five\rtwosix"},
      {"Ctrl copies", MK_LBUTTON | MK_CONTROL, 4, DROPEFFECT_COPY, "one two\rthree four five\rtwosix"},
      {"inside itself", MK_LBUTTON, 1, DROPEFFECT_NONE, "one two\rthree four five\rsix"},
  };
  const std::string before = RFF();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Data()->SetSelectionBounds(1, 1, 1, 4);  // "two"
    OwnDrag drag(Data());
    ASSERT_TRUE(drag.Data);
    // The editor can be changed here, so its own drag has to offer a move besides a copy.
    EXPECT_TRUE(drag.OkEffects & DROPEFFECT_MOVE);
    const POINT p = AtItem(c.dropItem);
    EXPECT_EQ(DropAt(drag.Data, p, c.keyState, drag.OkEffects).second, c.effect);
    drag.End(c.effect);
    EXPECT_EQ(Text(), c.text);
    if (c.effect != DROPEFFECT_NONE) {
      EXPECT_EQ(Data()->GetSelectedText(false), "two");
      // A single undo must take back both halves of a move, the deletion at the old place and the
      // insertion at the new one. The drop inside itself made no step, so nothing is undone for
      // it.
      ed_->Undo();
    }
    EXPECT_EQ(RFF(), before);
  }
}

TEST_F(DropTest, TheDragEventsSeeTheRootEditorItsPointAndTheEffectsAndChooseTheEffect) {
  ddtest::FakeDataObject data;
  data.Offer(CF_TEXT, std::string("XY\0", 3));
  // Collects the events as text, so that their order, number and arguments are compared in one go
  // at the end.
  std::vector<std::string> seen;
  // The possible effects are printed as a bit mask with one bit per effect's ordinal. Copy has
  // ordinal 1 and so bit 2; copy and link give 2 + 8 = 10, copy and move give 2 + 4 = 6.
  auto note = [&](const char* what, TCustomRichFlow* sender, TShiftState shift, Integer x, Integer y,
                  TRFOleDropEffects possible, TRFOleDropEffect effect) {
    EXPECT_EQ(sender, ed_);
    seen.push_back(std::string(what) + " " + std::to_string(x) + "," + std::to_string(y) +
                   (shift.Contains(ssCtrl) ? " ctrl" : "") + " possible " + std::to_string(possible.Mask()) +
                   " effect " + std::to_string(effect));
  };
  TRFOleDropEffect enterAnswer = rfodeLink, overAnswer = rfodeCopy;
  ed_->OnOleDragEnter = [&](TCustomRichFlow* s, IDataObject* d, TShiftState sh, Integer x, Integer y,
                            TRFOleDropEffects p, TRFOleDropEffect& e) {
    EXPECT_EQ(d, &data);
    note("enter", s, sh, x, y, p, e);
    e = enterAnswer;
  };
  ed_->OnOleDragOver = [&](TCustomRichFlow* s, TShiftState sh, Integer x, Integer y, TRFOleDropEffects p,
                           TRFOleDropEffect& e) {
    note("over", s, sh, x, y, p, e);
    e = overAnswer;
  };
  ed_->OnOleDragLeave = [&](TObject* s) { seen.push_back(s == ed_ ? "leave" : "leave from elsewhere"); };
  // The target is given screen coordinates, but the handlers are expected to see the point in the
  // editor's client coordinates.
  const POINT at = AtItem(4), client = ed_->ScreenToClient(at);
  const std::string xy = std::to_string(client.x) + "," + std::to_string(client.y);
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_LINK;
  Target()->DragEnter(&data, MK_LBUTTON | MK_CONTROL, at, &effect);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_LINK));  // the handler's link is the system's 4
  // The entry overwrote the variable with its answer, so the allowed effects are set again before
  // the next call.
  effect = DROPEFFECT_COPY | DROPEFFECT_LINK;
  Target()->DragOver(MK_LBUTTON, at, &effect);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
  Target()->DragLeave();
  // A handler refusing at the entry: the editor does not accept, so dragging over it is refused too.
  enterAnswer = rfodeNone;
  effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  Target()->DragEnter(&data, MK_LBUTTON, at, &effect);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
  effect = DROPEFFECT_COPY;
  Target()->DragOver(MK_LBUTTON, at, &effect);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
  // The list ends with the second entry: since that was refused, dragging over the editor
  // afterwards no longer reaches the handler, although it is still assigned.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "enter " + xy + " ctrl possible 10 effect 1",  // copy and link offered, copy proposed
                      "over " + xy + " possible 10 effect 1",
                      "leave",
                      "enter " + xy + " possible 6 effect 1",
                  }));
  EXPECT_EQ(Data()->DragDropCaretRefCount(), 0);
}

TEST_F(DropTest, OnOleDropCanTakeOverTheDropOrChooseItsEffect) {
  struct Case {
    const char* name;
    bool doDefault;
    // The answer counts only when the default handling follows: the first case returns the
    // handler's link and inserts the text. In the second the handler takes over and answers none,
    // yet the drop returns the copy that was proposed.
    TRFOleDropEffect answer;
    bool insertsItself;
    DWORD effect;
    const char* text;
    const char* selected;
  } cases[] = {
      {"default with its effect", true, rfodeLink, false, DROPEFFECT_LINK, "one two\rthree four five\rXYsix", "XY"},
      {"taken over, nothing done", false, rfodeNone, false, DROPEFFECT_COPY, "one two\rthree four five\rsix", ""},
      {"taken over, inserting itself", false, rfodeCopy, true, DROPEFFECT_COPY, "one two\rthree four five\rZsix",
       "Z"},
  };
  const std::string before = RFF();
  ddtest::FakeDataObject data;
  data.Offer(CF_TEXT, std::string("XY\0", 3));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at an impossible point, so a handler that was not called is noticed when the
    // coordinates are compared.
    POINT got{-1, -1};
    ed_->OnOleDrop = [&](TCustomRichFlow* s, IDataObject* d, TShiftState, Integer x, Integer y,
                         TRFOleDropEffects possible, TRFOleDropEffect& effect, bool& doDefault) {
      EXPECT_EQ(s, ed_);
      EXPECT_EQ(d, &data);
      EXPECT_EQ(possible, (TRFOleDropEffects{rfodeCopy, rfodeLink}));
      EXPECT_EQ(effect, rfodeCopy);
      got = POINT{x, y};
      effect = c.answer;
      doDefault = c.doDefault;
      // The handler gives no position: the caret already stands at the drop point, so "Z" lands
      // before "six". The drop then leaves the inserted text selected, as it does with its own
      // insertion.
      if (c.insertsItself) static_cast<TCustomRichFlowEdit*>(s)->InsertText("Z", false);
    };
    const POINT at = AtItem(4);
    EXPECT_EQ(DropAt(&data, at, MK_LBUTTON, DROPEFFECT_COPY | DROPEFFECT_LINK).second, c.effect);
    EXPECT_EQ(got.x, ed_->ScreenToClient(at).x);
    EXPECT_EQ(Text(), c.text);
    EXPECT_EQ(Data()->GetSelectedText(false), c.selected);
    // Undo only where something went in. In the case that does nothing the document has to be
    // unchanged without it.
    if (c.insertsItself || c.doDefault) ed_->Undo();  // one group
    EXPECT_EQ(RFF(), before);
  }
}

TEST_F(DropTest, OnDropFilesCanTakeOverTheFiles) {
  const std::string txt = ::testing::TempDir() + "drop-taken.txt";
  std::ofstream(txt, std::ios::binary) << "FILE";
  DROPFILES header;
  std::string block(reinterpret_cast<const char*>(&header), sizeof header);
  block += txt + '\0' + '\0';
  ddtest::FakeDataObject data;
  data.Offer(CF_HDROP, block);
  struct Case {
    bool doDefault;
    // With the default turned off, the action tells whether the files were dealt with: a link
    // answers a copy though the document is unchanged, none answers no effect. With the default
    // on, the file goes in although the action is none.
    TRFDropFileAction action;
    DWORD effect;
    const char* text;
  } cases[] = {
      {true, rfdfaNone, DROPEFFECT_COPY, "one two\rthree four five\rFILEsix"},
      {false, rfdfaLink, DROPEFFECT_COPY, "one two\rthree four five\rsix"},
      {false, rfdfaNone, DROPEFFECT_NONE, "one two\rthree four five\rsix"},
  };
  const std::string before = RFF();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    std::vector<AnsiString> names;
    ed_->OnDropFiles = [&](TCustomRichFlowEdit* s, TStrings* files, TRFDropFileAction& action, bool& doDefault) {
      EXPECT_EQ(s, ed_);
      // The action arrives as none in every case, so what the handler set in the case before is
      // not carried over.
      EXPECT_EQ(action, rfdfaNone);
      for (int i = 0; i < files->Count(); ++i) names.push_back(files->Strings(i));
      action = c.action;
      doDefault = c.doDefault;
    };
    EXPECT_EQ(DropAt(&data, AtItem(4)).second, c.effect);
    // The handler ran exactly once and was given the full path.
    EXPECT_EQ(names, std::vector<AnsiString>{txt});
    EXPECT_EQ(Text(), c.text);
    if (c.doDefault) ed_->Undo();
    EXPECT_EQ(RFF(), before);
  }
  std::remove(txt.c_str());
}

TEST_F(DropTest, DroppedUrlsGoInAsTextOrAsTheLinkTheHandlerMakes) {
  const UINT url = RegisterClipboardFormat("UniformResourceLocator"),
             group = RegisterClipboardFormat("FileGroupDescriptor");
  // The URL format is switched on explicitly for this test.
  ed_->AcceptDragDropFormats.Include(rfddURL);
  // The name starts at byte 76 and its field is 260 bytes long. The rest is filled with "x" so
  // that reading on behind the name's zero would show in the title.
  std::string descriptor(76, '\x01');
  descriptor += std::string("Startseite.url\0", 15) + std::string(260 - 15, 'x');
  // The last four characters of the name are dropped as its extension. So "Startseite.url" gives
  // "Startseite", the name cut to the nine characters "Startseit" gives "Start", and ".url" would
  // leave nothing, so the URL is used instead. The cut descriptors also prove that reading stops
  // at the end of the block.
  struct Case {
    const char* name;
    bool handler;
    std::string group;  // empty: no descriptor
    const char* title;  // what the handler is given
    const char* text;
  } cases[] = {
      {"no handler: the URL as text", false, descriptor, "", "http://q.example/a.htmsix"},
      {"the descriptor's name names the link", true, descriptor, "Startseite", "Startseitesix"},
      {"without a descriptor the URL", true, "", "http://q.example/a.htm", "http://q.example/a.htmsix"},
      {"a name of four characters is not used", true, std::string(76, '\x01') + ".url" + '\0',
       "http://q.example/a.htm", "http://q.example/a.htmsix"},
      {"a descriptor cut inside the name", true, descriptor.substr(0, 76 + 9), "Start", "Startsix"},
      {"a descriptor cut before the name", true, descriptor.substr(0, 40), "http://q.example/a.htm",
       "http://q.example/a.htmsix"},
  };
  const std::string before = RFF();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ddtest::FakeDataObject data;
    // 22 characters and the closing zero.
    data.Offer(url, std::string("http://q.example/a.htm\0", 23));
    if (!c.group.empty()) data.Offer(group, c.group);
    std::string given;
    // Removes the handler of the case before; `given` stays empty when no handler runs, which is
    // what the first case expects.
    ed_->OnReadHyperlink = nullptr;
    if (c.handler)
      ed_->OnReadHyperlink = [&](TCustomRichFlow* s, const AnsiString& target, const AnsiString& extras,
                                 Integer format, Integer& styleNo, TRFTag& tag, AnsiString& name) {
        EXPECT_EQ(s, ed_);
        EXPECT_EQ(target, "http://q.example/a.htm");
        EXPECT_EQ(extras, "");
        EXPECT_EQ(format, 4);
        EXPECT_EQ(styleNo, 0);
        given = name;
        // The style and tag set here must arrive on the inserted item, which is checked as item 4
        // below.
        styleNo = Bold;
        tag.Value = 7;
      };
    EXPECT_EQ(DropAt(&data, AtItem(4)).second, DWORD(DROPEFFECT_COPY));
    EXPECT_EQ(given, c.title);
    EXPECT_EQ(Text(), std::string("one two\rthree four five\r") + c.text);
    if (c.handler) {
      EXPECT_EQ(Data()->GetItemStyle(4), Bold);
      EXPECT_EQ(Data()->GetItem(4)->Tag.Value, 7);
    }
    ed_->Undo();
    EXPECT_EQ(RFF(), before);
    // The link made bold the current style. It is set back to 0 because the handler of the next
    // case expects to be offered style 0.
    ed_->SetCurTextStyleNo(0);
  }
}

TEST_F(DropTest, DroppedBitmapsAreCheckedAgainstTheirBlock) {
  // Rows are filled up to a multiple of four bytes: two pixels of three bytes make 6, so two zeros
  // follow. Each pixel is stored blue, green, red. The length is given explicitly because the data
  // contains zeros.
  const std::string bgr2x2 = std::string("\x00\x00\xFF\x00\x00\xFF\x00\x00", 8) +  // two red pixels, padding
                             std::string("\x00\x00\xFF\x00\x00\xFF\x00\x00", 8);
  const std::string twoColours = std::string("\x00\xFF\x00\x00\xFF\x00\x00\x00", 8);  // green, blue
  const std::string masks565 = ddtest::Dword(0xF800) + ddtest::Dword(0x07E0) + ddtest::Dword(0x001F);
  // The 8-bit case starts with index 1 and so must show blue, the second colour; index 0 would be
  // green. In the 16-bit case 0x001F sets exactly the bits of the blue mask. The refused ones
  // claim more than they carry: 1000 rows with data for two, or 200 colours, 800 bytes, with a
  // table of 8.
  struct Case {
    const char* name;
    std::string dib;
    int width;  // 0: refused
    TColor colour;
  } cases[] = {
      {"24 bits", Dib(2, 2, 24, "", bgr2x2), 2, clRed},
      {"8 bits, two colours used", Dib(3, 1, 8, twoColours, std::string("\x01\x00\x01\x00", 4), BI_RGB, 2), 3,
       clBlue},
      {"16 bits with masks", Dib(1, 1, 16, masks565, std::string("\x1F\x00\x00\x00", 4), BI_BITFIELDS), 1, clBlue},
      {"a larger header honoured", Dib(2, 2, 24, std::string(16, '\0'), bgr2x2, BI_RGB, 0, 56), 2, clRed},
      {"more rows claimed than the block holds", Dib(2, 1000, 24, "", bgr2x2), 0, clNone},
      {"a colour table past the block", Dib(1, 1, 8, twoColours, "", BI_RGB, 200), 0, clNone},
      {"a header larger than the block", Dib(2, 2, 24, "", bgr2x2, BI_RGB, 0, 4000), 0, clNone},
      {"a header cut short", Dib(2, 2, 24, "", "").substr(0, 20), 0, clNone},
  };
  const std::string before = RFF();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ddtest::FakeDataObject data;
    data.Offer(CF_DIB, c.dib);
    EXPECT_EQ(DropAt(&data, AtItem(4)).second, DWORD(c.width ? DROPEFFECT_COPY : DROPEFFECT_NONE));
    if (!c.width) {
      EXPECT_EQ(RFF(), before);
      // A refused bitmap inserted nothing, so there is no picture to examine and no step to undo.
      continue;
    }
    auto* picture = dynamic_cast<TRFGraphicItemInfo*>(Data()->GetItem(4));
    ASSERT_TRUE(picture);
    auto* bitmap = dynamic_cast<TBitmap*>(picture->Image.get());
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->Width(), c.width);
    // The first pixel shows whether the pixel data was found at the right place, behind the
    // header, the masks and the colour table.
    EXPECT_EQ(bitmap->Canvas()->Pixels(0, 0), c.colour);
    ed_->Undo();
    EXPECT_EQ(RFF(), before);
  }
}

TEST_F(DropTest, ADroppedMetafileGoesInAsAPicture) {
  TMetafile drawn;
  drawn.SetWidth(20);
  drawn.SetHeight(10);
  {
    // The inner block matters: the drawing is handed to the metafile when its canvas is destroyed,
    // so this has to happen before the metafile is saved.
    TMetafileCanvas canvas(&drawn, nullptr);
    canvas.Brush()->SetColor(clRed);
    canvas.FillRect(Rect(0, 0, 20, 10));
  }
  TMemoryStream bytes;
  drawn.SaveToStream(&bytes);
  const auto* p = static_cast<const Byte*>(bytes.Memory());
  MetafileDataObject data(TBytes(p, p + bytes.Size()));
  const std::string before = RFF();
  EXPECT_EQ(DropAt(&data, AtItem(4)).second, DWORD(DROPEFFECT_COPY));
  auto* picture = dynamic_cast<TRFGraphicItemInfo*>(Data()->GetItem(4));
  ASSERT_TRUE(picture);
  auto* metafile = dynamic_cast<TMetafile*>(picture->Image.get());
  ASSERT_TRUE(metafile);
  // The size has to survive the way through the saved bytes and the handle.
  EXPECT_EQ(metafile->Width(), 20);
  EXPECT_EQ(metafile->Height(), 10);
  ed_->Undo();
  EXPECT_EQ(RFF(), before);
  // The same object is dropped again with the format switched off. It offers nothing else, so the
  // drop must answer no effect.
  ed_->AcceptDragDropFormats.Exclude(rfddMetafile);
  EXPECT_EQ(DropAt(&data, AtItem(4)).second, DWORD(DROPEFFECT_NONE));
}

TEST_F(DropTest, AMoveWithNothingRenderedInAdvanceKeepsTheSelection) {
  Data()->Clear();
  Data()->AddRawText("Rechnung Angebot Auftrag", 0, 0);
  ed_->Format();
  const std::string before = RFF();
  Data()->SetSelectionBounds(0, 1, 0, 9);  // "Rechnung"
  // The drag is built while the format is still registered, so the data object can offer it; the
  // failure then comes only when the data is fetched during the drop.
  OwnDrag drag(Data());
  ASSERT_TRUE(drag.Data);
  // Without its registered formats the preferred RFF cannot be rendered.
  const Word rff = CFRichFlowFormat;
  // This is a global of the library. It is put back straight after the drop, before any check, so
  // that the following code finds the format registered again.
  CFRichFlowFormat = 0;
  const DWORD effect = DropAt(drag.Data, ed_->ClientToScreen(POINT{380, 14}), MK_LBUTTON, drag.OkEffects).second;
  CFRichFlowFormat = rff;
  drag.End(effect);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
  EXPECT_EQ(RFF(), before);
  EXPECT_EQ(Data()->GetSelectedText(false), "Rechnung");
}

// A move within the editor whose rendering inserts nothing (a picture dragged as its empty text) answers no
// effect and gives the deleted selection back.
TEST_F(DropTest, AMoveThatInsertsNothingKeepsTheSelection) {
  // With only the text formats accepted, a dragged picture can be fetched solely as its text,
  // which is empty.
  ed_->AcceptDragDropFormats = TRFDragDropFormats{rfddText, rfddUnicodeText};
  Data()->Clear();
  Data()->AddRawText("Rechnung Angebot Auftrag", 0, 0);
  ed_->Format();
  // An empty selection behind "Rechnung" places the caret. The picture splits the text there and
  // becomes item 1.
  Data()->SetSelectionBounds(0, 9, 0, 9);
  auto* bitmap = new TBitmap;
  bitmap->SetSize(8, 8);
  ed_->InsertPicture("", bitmap, 0);
  const std::string before = RFF();
  // Inserting the picture was a step of its own, so the number of groups is compared with this
  // value and not with zero.
  const int groups = Data()->UndoList->Count();
  // An item that is not text has just two offsets, 0 before it and 1 behind it.
  Data()->SetSelectionBounds(1, 0, 1, 1);  // the picture
  OwnDrag drag(Data());
  ASSERT_TRUE(drag.Data);
  const DWORD effect = DropAt(drag.Data, ed_->ClientToScreen(POINT{380, 14}), MK_LBUTTON, drag.OkEffects).second;
  drag.End(effect);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
  EXPECT_EQ(RFF(), before);
  EXPECT_EQ(Data()->UndoList->Count(), groups);
  EXPECT_EQ(Data()->UndoList->GroupDepth, 0);
}

// A drop whose handler raises leaves nothing behind, whatever step came before it: the document is as the step
// left it (a move within the editor gets its deleted selection back), the step undoes and redoes on its own,
// the editor paints, and the next drop lands where it is dropped, selected, and undoes on its own.
TEST_F(DropTest, ADropWhoseHandlerRaisesLeavesTheDocumentItsUndoAndPaintingAsBefore) {
  const std::string dir = ::testing::TempDir();
  const std::string txt = dir + "drop-raising.txt", rtf = dir + "drop-raising.rtf";
  std::ofstream(txt, std::ios::binary) << "FILE";
  std::ofstream(rtf, std::ios::binary) << "{\\rtf1 Datei}";
  ed_->AcceptDragDropFormats.Include(rfddURL);
  enum Handler { Drop, DroppedFiles, Link, Change };
  // A format of 0 marks the case that drags the editor's own selection instead of offering data.
  // The cases with `Change` let the insertion go through and raise only at the change event, so
  // there is already something to take back.
  struct Case {
    const char* name;
    Handler raising;
    UINT format;
    std::string bytes;
  } cases[] = {
      {"OnOleDrop", Drop, CF_TEXT, std::string("XY\0", 3)},
      {"OnDropFiles", DroppedFiles, CF_HDROP, Files({txt})},
      {"OnReadHyperlink", Link, RegisterClipboardFormat("UniformResourceLocator"), std::string("http://q.example/\0", 18)},
      {"OnOleDrop of a move", Drop, 0, ""},
      {"OnChange of RFF", Change, CFRichFlowFormat, RffBlock()},
      {"OnChange of RTF", Change, CFRichTextFormat, "{\\rtf1 Neu}"},
      {"OnChange of a .rtf file", Change, CF_HDROP, Files({rtf})},
  };
  // OnChange is assigned for the whole test but raises only while armed, because the steps before
  // the drop change the document too.
  bool armed = false;
  ed_->OnChange = [&armed](TObject*) {
    if (armed) throw Exception("kaputt");
  };
  // Declared outside the loops, since the drop after them is checked against the state of the last
  // round.
  std::string original, stepped;
  for (const StepCase& step : Steps)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(step.name) + c.name);
      // The handlers go before the step is taken: two of the steps are drops themselves and would
      // run into the handler of the case before.
      ed_->OnOleDrop = nullptr;
      ed_->OnDropFiles = nullptr;
      ed_->OnReadHyperlink = nullptr;
      original = TakeStep(step.step);
      stepped = RFF();
      if (c.raising == Drop) RaiseOnOleDrop();
      if (c.raising == DroppedFiles)
        ed_->OnDropFiles = [](TCustomRichFlowEdit*, TStrings*, TRFDropFileAction&, bool&) { throw Exception("kaputt"); };
      if (c.raising == Link)
        ed_->OnReadHyperlink = [](TCustomRichFlow*, const AnsiString&, const AnsiString&, Integer, Integer&, TRFTag&,
                                  AnsiString&) { throw Exception("kaputt"); };
      armed = c.raising == Change;
      if (c.format) {
        ddtest::FakeDataObject data;
        data.Offer(c.format, c.bytes);
        // The exception must reach the caller of the drop target and not be swallowed on the way.
        EXPECT_THROW(DropAt(&data, AtItem(0)), Exception);
      } else {
        // The selection is deleted as part of the move, so the check below also shows that it
        // comes back when the handler raises.
        Data()->SetSelectionBounds(4, 1, 4, 3);  // "si"
        OwnDrag drag(Data());
        ASSERT_TRUE(drag.Data);
        EXPECT_THROW(DropAt(drag.Data, AtItem(0), MK_LBUTTON, drag.OkEffects), Exception);
      }
      armed = false;
      ExpectStepKept(original, stepped);
    }
  // After all the raised drops a normal one has to work: it lands at the start, is selected and
  // forms its own step on top of the last one taken.
  ed_->OnOleDrop = nullptr;
  ddtest::FakeDataObject data;
  data.Offer(CF_TEXT, std::string("XY\0", 3));
  EXPECT_EQ(DropAt(&data, AtItem(0)).second, DWORD(DROPEFFECT_COPY));
  EXPECT_EQ(Text().substr(0, 5), "XYone");
  EXPECT_EQ(Data()->GetSelectedText(false), "XY");
  ExpectOwnStep(original, stepped);
  std::remove(txt.c_str());
  std::remove(rtf.c_str());
}

// Whatever step came before it (typing, a paste, a format change, another drop), a drop that goes in is one
// undo step and one redo step of its own, in whichever format it arrives or however a handler inserts it; a
// drop its stream refuses half-way goes in as the next format, or, when it moves, leaves the document as the
// step left it.
TEST_F(DropTest, ADropAfterAnyStepIsAStepOfItsOwn) {
  const std::string dir = ::testing::TempDir();
  const std::string rtf = dir + "drop-step.rtf", rff = dir + "drop-step.rff";
  // Made before the first step changes the words, and used both as dragged data and, without its
  // length, as a file and a stream.
  const std::string rffBlock = RffBlock();
  std::ofstream(rtf, std::ios::binary) << "{\\rtf1 Datei}";
  std::ofstream(rff, std::ios::binary) << rffBlock.substr(4);
  const std::string halfRtf = "{\\rtf1 Halb\\par weg";  // its first paragraph goes in before the reader refuses
  enum Way { Offered, Moved, OleDropInsertsRFF, OleDropTypesACharacter, DropFilesInsertsRTF };
  struct Case {
    const char* name;
    Way way;
    std::vector<std::pair<UINT, std::string>> offered;
    // Only the beginning is compared, because the steps leave different endings. "one one " is the
    // dragged "one " in front of the words, and "XYone " shows that the "Halb" of the refused RTF
    // did not stay behind.
    const char* start;  // the words' start after the drop; nullptr: taken back
  } cases[] = {
      {"RFF", Offered, {{CFRichFlowFormat, rffBlock}}, "one one "},
      {"RTF", Offered, {{CFRichTextFormat, "{\\rtf1 Neu}"}}, "Neuone "},
      {"a .rtf file", Offered, {{CF_HDROP, Files({rtf})}}, "Dateione "},
      {"a .rff file", Offered, {{CF_HDROP, Files({rff})}}, "one one "},
      {"text after RTF refused half-way", Offered,
       {{CFRichTextFormat, halfRtf}, {CF_TEXT, std::string("XY\0", 3)}}, "XYone "},
      {"a move as RTF refused half-way", Moved, {{CFRichTextFormat, halfRtf}}, nullptr},
      {"OnOleDrop inserting RFF", OleDropInsertsRFF, {{CF_TEXT, std::string("XY\0", 3)}}, "one one "},
      {"OnOleDrop typing a character", OleDropTypesACharacter, {{CF_TEXT, std::string("XY\0", 3)}}, "Qone "},
      {"OnDropFiles inserting RTF", DropFilesInsertsRTF, {{CF_HDROP, Files({rtf})}}, "Neuone "},
  };
  // The move case excludes a format. The set is saved here and restored in each round, so that the
  // exclusion does not reach the cases after it.
  const TRFDragDropFormats formats = ed_->AcceptDragDropFormats;
  for (const StepCase& step : Steps)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(step.name) + c.name);
      ed_->OnOleDrop = nullptr;
      ed_->OnDropFiles = nullptr;
      ed_->AcceptDragDropFormats = formats;
      // Taken with the drop handlers cleared, as the step may itself be a drop.
      const std::string original = TakeStep(step.step), stepped = RFF();
      if (c.way == OleDropInsertsRFF)
        ed_->OnOleDrop = [&](TCustomRichFlow* s, IDataObject*, TShiftState, Integer, Integer, TRFOleDropEffects,
                             TRFOleDropEffect&, bool& doDefault) {
          TOwned<TMemoryStream> stream(StreamOf(rffBlock.substr(4)));
          EXPECT_TRUE(static_cast<TCustomRichFlowEdit*>(s)->InsertRFFFromStream(stream.get()));
          doDefault = false;
        };
      if (c.way == OleDropTypesACharacter)
        ed_->OnOleDrop = [](TCustomRichFlow* s, IDataObject*, TShiftState, Integer, Integer, TRFOleDropEffects,
                            TRFOleDropEffect&, bool& doDefault) {
          // A single character looks like typing. It must nevertheless not be merged into the
          // group of the typing that may have come before.
          static_cast<TCustomRichFlowEdit*>(s)->InsertText("Q");
          doDefault = false;
        };
      if (c.way == DropFilesInsertsRTF)
        ed_->OnDropFiles = [](TCustomRichFlowEdit* s, TStrings*, TRFDropFileAction& action, bool& doDefault) {
          TOwned<TMemoryStream> stream(StreamOf("{\\rtf1 Neu}"));
          EXPECT_TRUE(s->InsertRTFFromStream(stream.get()));
          // With the default turned off, this action is what makes the drop answer a copy.
          action = rfdfaInsert;
          doDefault = false;
        };
      ddtest::FakeDataObject data;
      for (const auto& [format, bytes] : c.offered) data.Offer(format, bytes);
      DWORD effect = DROPEFFECT_NONE;
      if (c.way == Moved) {
        ed_->AcceptDragDropFormats.Exclude(rfddRFF);  // the editor's own drag prefers RTF
        const AnsiString text = Text();
        // The step before may have changed the item numbers, so "four" is searched for in the
        // linear text and selected by its position there.
        const int at = static_cast<int>(text.find("four"));
        SendMessage(ed_->Handle(), EM_SETSEL, at, at + 4);
        // The drag only makes the editor regard the drop as a move of its own selection. What is
        // dropped is `data` with the broken RTF, so the insertion fails after the selection was to
        // be moved.
        OwnDrag drag(Data());
        ASSERT_TRUE(drag.Data);
        effect = DropAt(&data, AtItem(0), MK_LBUTTON, drag.OkEffects).second;
        drag.End(effect);
      } else {
        effect = DropAt(&data, AtItem(0)).second;
      }
      // The move has no second format to turn to, so "four" must be back in its place and the step
      // before untouched.
      if (!c.start) {
        EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
        ExpectStepKept(original, stepped);
        continue;
      }
      EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
      EXPECT_EQ(Text().substr(0, std::strlen(c.start)), c.start);
      ExpectOwnStep(original, stepped);
    }
  std::remove(rtf.c_str());
  std::remove(rff.c_str());
}

// A drop, a paste or an insertion that inserts nothing after a paste leaves no undo step, the document and its
// Modified flag as they were: one undo takes back the paste. A change event that would raise is not reached.
// The actions that insert nothing, each after a paste; dropped at the start of "six", pasted by Ctrl+V or
// inserted at the start of the text (replacing the selection of "one" when `select`).
class NothingInserted : public DropTest {
 protected:
  enum Way { Dropped, Pasted, Inserted };
  enum Handler { NoHandler, OleDropDeclines, DropFilesDeclines, ChangeRaises };
  struct Case {
    const char* name;
    // The way decides the place as well: a drop goes to the start of item 4, a paste or a file
    // insertion to the start of the document.
    Way way;
    Handler handler;
    std::vector<std::pair<UINT, std::string>> offered;  // dropped or on the clipboard
    std::string file;                                   // inserted
  };
  // Writes the three files whose insertion yields nothing: a kind that is not inserted, an empty
  // text file and one holding nothing but a byte order mark.
  NothingInserted() {
    std::ofstream(doc_, std::ios::binary) << "DOC";
    std::ofstream(empty_, std::ios::binary) << "";
    std::ofstream(mark_, std::ios::binary) << "\xEF\xBB\xBF";
    // Raises only while Do has armed it, so the paste made before the action passes.
    ed_->OnChange = [this](TObject*) {
      if (armed_) throw Exception("kaputt");
    };
  }
  ~NothingInserted() override {
    for (const std::string* file : {&doc_, &empty_, &mark_}) std::remove(file->c_str());
  }
  std::vector<Case> Cases() const {
    // Its first paragraphs go in before the reader refuses the rest.
    const std::string halfRtf = "{\\rtf1 Halb\\par weg", halfRff = RFF() + "kaputt\r\n";
    const auto rffBlock = [](const std::string& rff) {
      const auto length = static_cast<std::uint32_t>(rff.size());
      return std::string(reinterpret_cast<const char*>(&length), 4) + rff;
    };
    return {
        {"RTF refused at once", Dropped, NoHandler, {{CFRichTextFormat, "}Kein RTF"}}, ""},
        {"RTF refused half-way", Dropped, NoHandler, {{CFRichTextFormat, halfRtf}}, ""},
        {"RFF refused at once", Dropped, NoHandler, {{CFRichFlowFormat, rffBlock("Kein RFF\r\n")}}, ""},
        {"RFF refused half-way", Dropped, NoHandler, {{CFRichFlowFormat, rffBlock(halfRff)}}, ""},
        {"RTF refused, OnChange raising", Dropped, ChangeRaises, {{CFRichTextFormat, halfRtf}}, ""},
        {"a .doc", Dropped, NoHandler, {{CF_HDROP, Files({doc_})}}, ""},
        {"OnOleDrop declining", Dropped, OleDropDeclines, {{CF_TEXT, std::string("XY\0", 3)}}, ""},
        {"OnDropFiles declining", Dropped, DropFilesDeclines, {{CF_HDROP, Files({doc_})}}, ""},
        {"an empty text file", Dropped, NoHandler, {{CF_HDROP, Files({empty_})}}, ""},
        {"a mark-only text file", Dropped, NoHandler, {{CF_HDROP, Files({mark_})}}, ""},
        {"Ctrl+V of a .doc", Pasted, NoHandler, {{CF_HDROP, Files({doc_})}}, ""},
        {"Ctrl+V of RTF refused half-way", Pasted, NoHandler, {{CFRichTextFormat, halfRtf}}, ""},
        {"Ctrl+V of RTF refused at once", Pasted, NoHandler, {{CFRichTextFormat, "}Kein RTF"}}, ""},
        {"Ctrl+V of RFF refused half-way", Pasted, NoHandler, {{CFRichFlowFormat, rffBlock(halfRff)}}, ""},
        {"inserting an empty text file", Inserted, NoHandler, {}, empty_},
        {"inserting a mark-only text file", Inserted, NoHandler, {}, mark_},
    };
  }
  // Sets the handlers for the case, carries out its action and disarms OnChange again. `select`
  // has no effect on the drops; for the others it selects "one" instead of just placing the caret.
  void Do(const Case& c, bool select) {
    ed_->OnOleDrop = nullptr;
    ed_->OnDropFiles = nullptr;
    if (c.handler == OleDropDeclines)
      ed_->OnOleDrop = [](TCustomRichFlow*, IDataObject*, TShiftState, Integer, Integer, TRFOleDropEffects,
                          TRFOleDropEffect&, bool& doDefault) { doDefault = false; };
    if (c.handler == DropFilesDeclines)
      ed_->OnDropFiles = [](TCustomRichFlowEdit*, TStrings*, TRFDropFileAction&, bool& doDefault) { doDefault = false; };
    armed_ = c.handler == ChangeRaises;
    if (c.way == Dropped) {
      ddtest::FakeDataObject data;
      for (const auto& [format, bytes] : c.offered) data.Offer(format, bytes);
      // With OnChange armed, this also proves that no change event is sent when nothing was
      // inserted.
      EXPECT_NO_THROW(DropAt(&data, AtItem(4)));
    } else {
      if (select) Data()->SetSelectionBounds(0, 1, 0, 4);
      else Data()->SetCaretAt(0, 1, false);
      if (c.way == Pasted) {
        Clipboard()->Open();
        Clipboard()->Clear();
        for (const auto& [format, bytes] : c.offered) Clipboard()->SetBuffer(format, bytes.data(), bytes.size());
        Clipboard()->Close();
        PressKeys(ed_->Handle(), 'V', {VK_CONTROL});
      } else {
        // A file without text counts as read successfully, even though it adds nothing.
        EXPECT_TRUE(ed_->InsertTextFromFile(c.file));
      }
    }
    armed_ = false;
  }

 private:
  // Per process: the tests of this fixture run side by side.
  const std::string dir_ = ::testing::TempDir() + "nothing-" + std::to_string(getpid()) + "-";
  // Members are initialised in the order they are declared, so dir_ has to stay before the names
  // built from it. They are ready when the constructor's body writes the files.
  const std::string doc_ = dir_ + "doc.doc", empty_ = dir_ + "empty.txt", mark_ = dir_ + "mark.txt";
  bool armed_ = false;
};

TEST_F(NothingInserted, AnActionThatInsertsNothingLeavesNoStepAndTheDocumentUnmodified) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string original = TakeStep(Paste), pasted = RFF();
    // The paste has set the flag. It is cleared so that a change by the following action would
    // show.
    ed_->Modified = false;
    Do(c, false);
    EXPECT_EQ(RFF(), pasted);
    EXPECT_FALSE(ed_->Modified);
    EXPECT_EQ(Data()->UndoList->GroupDepth, 0);
    ExpectStepKept(original, pasted);
  }
}

// At every undo limit an action that inserts nothing costs no earlier step: with as many pastes before it as
// the limit keeps, as many Ctrl+Z still take them all back (nothing with undo off); a refused stream keeps the
// selected text it was to replace.
TEST_F(NothingInserted, AtEveryUndoLimitAnActionThatInsertsNothingKeepsTheStepsBefore) {
  // A limit of 1 is the strict case: an action that opened a group and then discarded it would
  // already have pushed out the one step kept.
  for (const int limit : {0, 1, 3})
    for (const Case& c : Cases()) {
      SCOPED_TRACE(std::string(c.name) + ", limit " + std::to_string(limit));
      ed_->SetUndoLimit(limit);
      const std::string original = TakeStep(Paste);
      // TakeStep made the first paste and left "XYZ" on the clipboard, so a limit of 3 needs two
      // more. They have to come before Do, which may put something else on the clipboard.
      for (int i = 1; i < limit; ++i) PressKeys(ed_->Handle(), 'V', {VK_CONTROL});
      const std::string pasted = RFF();
      ASSERT_EQ(Data()->UndoList->Count(), limit);
      // The pastes replace a selection here, so a refused stream must also leave the selected
      // "one" in the text.
      Do(c, c.way == Pasted);
      EXPECT_EQ(RFF(), pasted);
      EXPECT_EQ(Data()->UndoList->Count(), limit);
      // With undo off one Ctrl+Z is still pressed, to show that it changes nothing; with a limit
      // of 3, three presses lead back to the words before the first paste.
      for (int i = 0; i < std::max(limit, 1); ++i) PressKeys(ed_->Handle(), 'Z', {VK_CONTROL});
      EXPECT_EQ(RFF(), limit == 0 ? pasted : original);
    }
}

// An application's own group (group mode) whose first call inserts RFF, RTF, picture files or one typed
// character is one step, whatever follows in it, and the step before it stays its own.
TEST_F(DropTest, AnApplicationsGroupOpeningWithAStreamPicturesOrACharacterKeepsTheStepBefore) {
  const std::string bmp = ::testing::TempDir() + "group-picture.bmp";
  {
    TBitmap bitmap;
    bitmap.SetSize(4, 4);
    bitmap.SaveToFile(bmp);
  }
  const std::string rffBlock = RffBlock();
  // The last two differ in what follows: one lets more text into the group, the other closes it
  // after the single character.
  enum First { RFFStream, RTFStream, PictureFiles, Character, CharacterAlone };
  const std::pair<First, const char*> firsts[] = {{RFFStream, "RFF"},
                                                  {RTFStream, "RTF"},
                                                  {PictureFiles, "picture files"},
                                                  {Character, "one character"},
                                                  {CharacterAlone, "one character alone"}};
  for (const StepCase& step : Steps)
    for (const auto& [first, name] : firsts) {
      SCOPED_TRACE(std::string(step.name) + name);
      const std::string original = TakeStep(step.step), stepped = RFF();
      Data()->SetCaretAt(0, 0, false);
      // The group is opened by the application, and the calls up to the end of group mode should
      // add to it instead of opening groups of their own.
      ASSERT_TRUE(ed_->BeginUndoGroup(rfutInsert));
      ed_->SetUndoGroupMode(true);
      if (first == PictureFiles) {
        Clipboard()->Open();
        Clipboard()->Clear();
        // The picture reaches the editor as a file list on the clipboard, not as a bitmap.
        const std::string block = Files({bmp});
        Clipboard()->SetBuffer(CF_HDROP, block.data(), block.size());
        Clipboard()->Close();
        EXPECT_TRUE(ed_->PasteGraphicFiles(false, false));
      } else if (first == Character || first == CharacterAlone) {
        ed_->InsertText("Q");
      } else {
        TOwned<TMemoryStream> stream(StreamOf(first == RFFStream ? rffBlock.substr(4) : "{\\rtf1 Neu}"));
        EXPECT_TRUE(first == RFFStream ? ed_->InsertRFFFromStream(stream.get()) : ed_->InsertRTFFromStream(stream.get()));
      }
      // A second insertion inside the same group. If the first call had ended the group or joined
      // it to the step before, the count of two steps would no longer hold.
      if (first != CharacterAlone) ed_->InsertText("Q\r", false);
      ed_->SetUndoGroupMode(false);
      if (first == Character || first == CharacterAlone) {
        // "Q" and "Q\r" give "QQ\r" in front of the words; the single character gives "Qon", the
        // start of "Qone".
        EXPECT_EQ(Text().substr(0, 3), first == Character ? "QQ\r" : "Qon");
      }
      ExpectOwnStep(original, stepped);
    }
  std::remove(bmp.c_str());
}

// Whatever raises during a drop (the drop handler, the caret's events as the drop places the caret, the change
// event at its end), with undo on or off: the document is as before (a moved selection back in its place), no
// undo record is left, group mode and the stopped redrawing are each undone once, and a later drop undoes as
// one group.
TEST_F(DropTest, ADropThatRaisesAnywhereEndsGroupModeAndRedrawingOnceAndKeepsTheMovedTextWithUndoOnOrOff) {
  enum Raising { None, OleDrop, CaretMove, StyleChanged, Change };
  // A limit of 0 turns undo off, and a moved selection must come back even then, without a record
  // to restore it from. With a limit of 1 the step before fills the list, so the drop must not
  // push it out when it is taken back.
  struct Case {
    const char* name;
    Raising raising;
    bool move;
    int undoLimit;
  } cases[] = {
      {"OnOleDrop of a move, undo off", OleDrop, true, 0},
      {"OnChange of a move, undo off", Change, true, 0},
      {"OnCaretMove, undo off", CaretMove, false, 0},
      {"OnCaretMove", CaretMove, false, -1},
      {"OnCurTextStyleChanged", StyleChanged, false, -1},
      {"OnChange", Change, false, -1},
      {"OnCaretMove of a move", CaretMove, true, -1},
      {"OnChange of a move", Change, true, -1},
      {"OnChange, the step before at the limit", Change, false, 1},
      {"OnChange of a move, the step before at the limit", Change, true, 1},
  };
  Raising armed = None;  // the event that raises
  // Makes the handler for one event. The handlers share `armed` by reference, so they stay
  // assigned throughout and a single variable selects which of them raises.
  auto raising = [&](Raising event) {
    return [&armed, event](TObject*) {
      if (armed == event) throw Exception("kaputt");
    };
  };
  ed_->OnCaretMove = raising(CaretMove);
  ed_->OnCurTextStyleChanged = raising(StyleChanged);
  ed_->OnChange = raising(Change);
  ddtest::FakeDataObject text;
  text.Offer(CF_TEXT, std::string("XY\0", 3));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ed_->SetUndoLimit(c.undoLimit);
    ed_->ClearUndo();
    Data()->SetSelectionBounds(4, 4, 4, 4);
    // The step before the drop. The letters of earlier rounds stay in the document, which is why
    // `before` is read anew in each round.
    ed_->InsertText("A", false);
    const std::string before = RFF();
    const int groups = Data()->UndoList->Count();
    ed_->OnOleDrop = nullptr;
    if (c.raising == OleDrop) RaiseOnOleDrop();
    // The current style is bold before the drop and the target is plain, so placing the caret
    // there changes the current style and fires that event too.
    if (c.move) Data()->SetSelectionBounds(1, 1, 1, 4);  // "two", bold
    else Data()->SetSelectionBounds(3, 2, 3, 2);         // in "five", bold
    // Exists only for a move and lives to the end of the round, so the data object stays valid
    // throughout the drop.
    std::unique_ptr<OwnDrag> drag(c.move ? new OwnDrag(Data()) : nullptr);
    IDataObject* data = drag ? drag->Data : &text;
    const DWORD allowed = drag ? drag->OkEffects : DWORD(DROPEFFECT_COPY);
    const POINT p = AtItem(4);  // "six", plain
    DWORD effect = allowed;
    // The calls are made one by one instead of through DropAt, because the event may be armed only
    // for the drop itself and not for entering and dragging over.
    Target()->DragEnter(data, MK_LBUTTON, p, &effect);
    effect = allowed;
    Target()->DragOver(MK_LBUTTON, p, &effect);
    effect = allowed;
    armed = c.raising;
    EXPECT_THROW(Target()->Drop(data, MK_LBUTTON, p, &effect), Exception);
    armed = None;
    // The count is compared with the one before the drop: 0 with undo off, otherwise the steps
    // made so far.
    ExpectTakenBack(before, groups);
  }
  ed_->OnOleDrop = nullptr;
  // After all the raised drops, successful ones are tried with undo off and then on. Had group
  // mode or a record been left behind, the counts or the single undo below would show it.
  ed_->SetUndoLimit(0);
  ed_->ClearUndo();
  EXPECT_EQ(DropAt(&text, AtItem(4)).second, DWORD(DROPEFFECT_COPY));
  EXPECT_EQ(Data()->UndoList->Count(), 0);  // a drop that succeeds keeps no record without undo
  ed_->SetUndoLimit(-1);
  Data()->SetSelectionBounds(4, 4, 4, 4);
  ed_->InsertText("B", false);
  const std::string typed = RFF();
  Data()->SetSelectionBounds(1, 1, 1, 4);
  {
    OwnDrag drag(Data());
    const DWORD effect = DropAt(drag.Data, AtItem(4), MK_LBUTTON, drag.OkEffects).second;
    EXPECT_EQ(effect, DWORD(DROPEFFECT_MOVE));
    drag.End(effect);
  }
  EXPECT_NE(RFF(), typed);
  // One undo has to restore the moved "two" and remove its copy, while the "B" typed before stays.
  ed_->Undo();
  EXPECT_EQ(RFF(), typed);
}

TEST_F(DropTest, AReadOnlyEditorRefusesUnlessDragResizeIsAllowed) {
  const std::string before = RFF();
  ddtest::FakeDataObject data;
  data.Offer(CF_TEXT, std::string("XY\0", 3));
  ed_->SetReadOnly(true);
  // Refused already at the entry, so the pointer shows this before the button is released.
  EXPECT_EQ(DropAt(&data, AtItem(4)), std::make_pair(DWORD(DROPEFFECT_NONE), DWORD(DROPEFFECT_NONE)));
  EXPECT_EQ(RFF(), before);

  // The flag lets a read-only editor accept the drag, so the entry answers a copy; only the first
  // value of the pair is checked here.
  ed_->ControlFlags |= dfReadOnlyDragResize;
  EXPECT_EQ(DropAt(&data, AtItem(4)).first, DWORD(DROPEFFECT_COPY));
  EXPECT_EQ(RFF(), before);  // the insertion itself is still refused
}

}  // namespace
}  // namespace qz::test
