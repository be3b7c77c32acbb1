/*
 * Binds a text drag source and a text drop target to a form and reports drags and drops through
 * callbacks. StartDrag and StartDragWithBlock fill the source's private block inside RunDrag,
 * which then runs the drag. A drop arrives in TargetDrop, which hands out text, files, RTF and the
 * private block in separate calls, so one drop can raise several. Virtual files are first saved
 * under a temporary folder and are deleted with the binding. Free helpers draw the drag image,
 * find the control at a screen point and pack the private block.
 */
#include "dragdrop/IDragDrop.h"

#include "data/virtual/UVirtualDataset.h"
#include "edits/IEditTools.h"
#include "foundation/UFileUtils.h"
#include "foundation/Ustrutils.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "platform/gui/DropFileList.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/ImageCodecs.h"
#include "platform/os/Modules.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TryFinally.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace qz {

namespace {

const char* const PrivateFormatName = "CF_QZDragDropData";
// The second text starts right behind the first: 64022 + 51 = 64073. A first text of full length
// therefore has no zero byte after it, and a reader has to go by the maximum length.
constexpr int FirstTextOffset = 64022, FirstTextMax = 51;
constexpr int SecondTextOffset = 64073, SecondTextMax = 32;
constexpr int TypeTextSize = 21;

// Lets the drop messages through the message filter, where the system has one.
void AllowDropMessages() {
  // The static local makes this run once per process. The function is looked up by name, so a
  // system without it just skips the step.
  static const bool once = [] {
    if (HMODULE user32 = LoadLibrary("user32.dll")) {
      using TFilter = BOOL (*)(UINT, DWORD);
      if (auto filter = reinterpret_cast<TFilter>(GetProcAddress(user32, "ChangeWindowMessageFilter")))
        for (UINT msg : {0x0233u, 0x004Au, 0x0049u}) filter(msg, 1);
    }
    return true;
  }();
  (void)once;
}

}  // namespace

const TGUID IFormDragDrop::IID{0x24456FCD, 0x773A, 0x49B2, {0xA0, 0x55, 0x65, 0xE8, 0x63, 0xC6, 0x29, 0xAD}};

// ---- RTF only ---------------------------------------------------------------------------------------------

bool TRtfDataFormat::Assign(TClipboardFormat* format) {
  if (auto* r = dynamic_cast<TRichTextClipboardFormat*>(format)) {
    SetData(r->Text());
    return true;
  }
  return TCustomDataFormat::Assign(format);
}

bool TRtfDataFormat::AssignTo(TClipboardFormat* format) {
  if (auto* r = dynamic_cast<TRichTextClipboardFormat*>(format)) {
    r->SetText(AnsiString(Data().c_str()));
    return true;
  }
  return TCustomDataFormat::AssignTo(format);
}

// ---- the binding ------------------------------------------------------------------------------------------

class TIDragDrop::TFreeWatch : public TComponent {
  QZ_CLASS(TFreeWatch, TComponent)

 public:
  explicit TFreeWatch(TIDragDrop* binding) : TComponent(nullptr), binding_(binding) {}

 protected:
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    // Freed controls are reported to the binding, so that its destructor does not touch them.
    if (operation == opRemove) binding_->ControlFreed(component);
  }

 private:
  TIDragDrop* binding_;
};

TIDragDrop::TIDragDrop(TCustomForm* ownerForm)
    : freeWatch_(new TFreeWatch(this)),
      source_(std::make_unique<TDropTextSource>(nullptr)), target_(std::make_unique<TDropTextTarget>(nullptr)) {
  AllowDropMessages();
  source_->DragTypes = {dtCopy, dtMove, dtLink};
  source_->ShowImage = true;
  source_->OnGetDragImage = TGetDragImageEvent(this, &TIDragDrop::SourceGetDragImage);
  target_->DragTypes = {dtCopy, dtMove, dtLink};
  target_->MultiTarget = true;
  target_->OnDrop = TDropTargetEvent(this, &TIDragDrop::TargetDrop);
  target_->OnDragOver = TDropTargetEvent(this, &TIDragDrop::TargetDragOver);
  target_->OnGetDropEffect = TDropTargetEvent(this, &TIDragDrop::TargetGetDropEffect);
  target_->OnLeave = TMethodEvent<void(TObject*)>(this, &TIDragDrop::TargetLeave);
  TCustomForm* parent = ownerForm ? GetParentForm(ownerForm) : nullptr;
  // The parent form is preferred to the owner form. Without an owner form this stays null and
  // nothing is registered.
  targetForm_ = parent ? parent : ownerForm;
  target_->SetTarget(targetForm_);
  // Source and target use the same format name, which is how the target recognises a block from
  // the source. The format objects get the source or the target as owner and are kept here as
  // plain pointers.
  privateSource_ = new TGenericDataFormat(source_.get());
  privateSource_->AddFormat(PrivateFormatName);
  privateTarget_ = new TGenericDataFormat(target_.get());
  privateTarget_->AddFormat(PrivateFormatName);
  virtualFiles_ = new TVirtualFileStreamDataFormat(target_.get());
  droppedFiles_ = new TFileDataFormat(target_.get());
  draggedFiles_ = new TFileDataFormat(source_.get());
  rtf_ = new TRtfDataFormat(target_.get());
  rtf_->CompatibleFormats().Add(new TRichTextClipboardFormat);
}

TIDragDrop::~TIDragDrop() {
  // Source and target go first, as their events call into this object. The mouse handlers have to
  // be put back because the installed ones point into tracked_. Paths of saved files handed to the
  // callbacks hold no longer than this object.
  source_.reset();
  target_.reset();
  for (auto& t : tracked_)  // the controls still there get their handlers back
    if (t->Control) t->Control->OnMouseUp = t->OldMouseUp;
  for (int i = 0; i < tempFiles_.Count(); ++i) DeleteFile(tempFiles_.Strings(i));
}

AnsiString TIDragDrop::GetDragText() { return onGetDragText_ ? onGetDragText_(sourceControl_) : AnsiString(); }

// Returns true when a drag was started, whatever came of it. sourceControl_ is set before
// GetDragText, which passes it to the callback. fromHere_ is up only while Execute runs, so a drop
// in that time is taken as coming from this binding.
bool TIDragDrop::RunDrag(TControl* control, int x, int y, const std::function<void()>& fillBlock) {
  sourceControl_ = nullptr;
  auto* win = dynamic_cast<TWinControl*>(control);
  if (!win || !DetectDragStart(win->Handle(), POINT{x, y})) return false;
  sourceControl_ = control;
  source_->SetText(GetDragText());
  source_->SetRTFText("");
  fillBlock();
  fromHere_ = true;
  TryFinally([&] { source_->Execute(false); }, [&] { fromHere_ = false; });
  return true;
}

bool TIDragDrop::StartDrag(TControl* control, TMouseButton, TShiftState, int x, int y, TObject* source,
                           const AnsiString& firstText, const AnsiString& secondText, TDragBlockFiller filler) {
  fillerResult_ = 0;
  return RunDrag(control, x, y, [&] {
    auto block = std::make_unique<TDragBlock>();
    // FillDragBlock takes the second text before the first; both have the same type, so a swap
    // would compile unnoticed.
    fillerResult_ = FillDragBlock(source, block->data(), filler, secondText, firstText);
    privateSource_->SetDataBuffer(block->data(), block->size());
  });
}

bool TIDragDrop::StartDragWithBlock(TControl* control, TMouseButton, TShiftState, int x, int y, TDragBlock block) {
  return RunDrag(control, x, y, [&] { privateSource_->SetDataBuffer(block.data(), block.size()); });
}

void TIDragDrop::TrackControl(TCustomEdit* control) {
  // A control already tracked is skipped; otherwise the handler saved as the old one would be the
  // one installed here.
  if (!control || std::any_of(tracked_.begin(), tracked_.end(), [&](auto& t) { return t->Control == control; }))
    return;
  auto record = std::make_unique<TTracking>();
  record->Control = control;
  record->OldMouseUp = control->OnMouseUp;
  TTracking* r = record.get();
  // The lambda keeps a plain pointer to the record. The record sits on the heap behind a
  // unique_ptr, so it does not move when tracked_ grows, and ControlFreed clears its control
  // instead of erasing it.
  control->OnMouseUp = [r](TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
    if (r->OldMouseUp) r->OldMouseUp(sender, button, shift, x, y);
    r->Released = true;
    r->SelStart = r->Control->SelStart();
    r->SelEnd = r->SelStart + r->Control->SelLength();
  };
  tracked_.push_back(std::move(record));
  control->FreeNotification(freeWatch_.get());
}

void TIDragDrop::ControlFreed(TComponent* control) {
  for (auto& t : tracked_)
    if (t->Control && static_cast<TComponent*>(t->Control) == control) t->Control = nullptr;
}

void TIDragDrop::SourceGetDragImage(TObject*, IDragSourceHelper* helper, bool& handled) {
  std::unique_ptr<TBitmap> bitmap = CreateDragImage(GetDragText());
  SHDRAGIMAGE image;
  image.sizeDragImage = SIZE{bitmap->Width(), bitmap->Height()};
  // The negative offset puts the image 16 pixels to the right of and below the pointer.
  image.ptOffset = POINT{-16, -16};
  image.hbmpDragImage = CreateBitmapFromPixels(bitmap->ToPixels());  // the helper's own copy
  image.crColorKey = 0xFF00FF;
  handled = helper && helper->InitializeFromBitmap(&image, source_.get()) == S_OK;
  // On success the helper takes over the bitmap; otherwise it has to be deleted here.
  if (!handled) DeleteObject(image.hbmpDragImage);
}

void TIDragDrop::TargetGetDropEffect(TObject*, TShiftState, POINT, DWORD& effect) {
  // Without an onDragOver_ callback the full set of effects (1 + 2 + 4 = 7) becomes copy; a
  // smaller set passes unchanged.
  if (!onDragOver_ && effect == (DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK)) effect = DROPEFFECT_COPY;
}

void TIDragDrop::TargetDragOver(TObject*, TShiftState, POINT point, DWORD& effect) {
  if (!onDragOver_) return;
  POINT screen = point;
  // The form is the control registered with the target, so the point is in its client coordinates,
  // while FindTarget wants screen coordinates.
  ClientToScreen(targetForm_->Handle(), &screen);
  Integer e = static_cast<Integer>(effect);
  onDragOver_(target_->FindTarget(screen), point, e);
  effect = static_cast<DWORD>(e);
}

void TIDragDrop::TargetLeave(TObject*) {
  if (onDragLeave_) onDragLeave_(this);
}

void TIDragDrop::DropOther(TControl* control, TDropSetOtherStruct& data) {
  data.DroppedText = WideToAnsi(target_->UnicodeText());
  // Called without a test, so callers check onDropOther_ first.
  onDropOther_(control, data);
}

// Kind tells the onDropOther_ calls apart: 0 for files, 1 for virtual files, 2 for RTF, 3 for the
// private block. Text goes to onDropText_ only over a control that is not a form; in the other
// calls the control can be null.
void TIDragDrop::TargetDrop(TObject*, TShiftState, POINT point, DWORD& effect) {
  POINT screen = point;
  ClientToScreen(targetForm_->Handle(), &screen);
  TControl* control = target_->FindTarget(screen) ? ControlFromScreenPoint(screen, true, true, false) : nullptr;
  if (control && !control->Is<TCustomForm>() && onDropText_ && !target_->Text().empty())
    onDropText_(control, WideToAnsi(target_->UnicodeText()));
  if (!DropFiles(control)) SaveVirtualFiles(control);
  // RTF and the private block: what the drop carried, never the clipboard.
  if (rtf_->HasData() && onDropOther_) {
    TDropSetOtherStruct data;
    data.RtfText = rtf_->Data();
    data.FromHere = fromHere_;
    data.Kind = 2;
    DropOther(control, data);
  }
  if (privateTarget_->HasData() && onDropOther_) {
    auto data = std::make_unique<TDropSetOtherStruct>();
    privateTarget_->GetDataBuffer(data->PrivateBlock.data(), data->PrivateBlock.size());
    data->FromHere = fromHere_;
    data->Kind = 3;
    DropOther(control, *data);
  }
  // Reporting no effect keeps a source that offered a move from deleting its data, and makes
  // DoDrop write no feedback.
  effect = DROPEFFECT_NONE;
}

bool TIDragDrop::DropFiles(TControl* control) {
  if (!droppedFiles_->HasData() || !onDropOther_) return false;
  // Only names that have a name inside are handed on; the others are refused by name (DroppedFileName).
  TDropSetOtherStruct data;
  TUnicodeStrings* files = droppedFiles_->Files();
  for (int i = 0; i < files->Count(); ++i)
    if (AnsiString name; DroppedFileName(files->Get(i), name)) data.FileList += (data.FileList.empty() ? "" : "\r\n") + name;
  data.Kind = 0;
  if (!data.FileList.empty()) DropOther(control, data);
  // True even if each name was refused, so a drop of real files does not go on to the virtual
  // ones.
  return droppedFiles_->Files()->Count() > 0;
}

namespace {

// Copies the stream into the file; true when all `size` bytes came.
bool CopyStream(IStream* stream, TStream& file, DWORD size) {
  stream->Seek(0, STREAM_SEEK_SET, nullptr);
  // For 70,000 bytes the reads ask for 32,768, 32,768 and 4,464 when each is filled. A size of 0
  // copies nothing and counts as whole; a failed or empty read ends the loop early and gives
  // false.
  std::vector<Byte> buffer(std::min<DWORD>(std::max<DWORD>(size, 1), 32768));
  DWORD done = 0;
  while (done < size) {
    ULONG n = 0;
    ULONG want = static_cast<ULONG>(std::min<std::size_t>(buffer.size(), size - done));
    if (!Succeeded(stream->Read(buffer.data(), want, &n)) || n == 0) break;
    file.WriteBuffer(buffer.data(), n);  // every byte read reaches the file
    done += n;
  }
  return done == size;
}

AnsiString UniqueName(const AnsiString& name, std::set<AnsiString>& used) {
  AnsiString unique = name;
  // Names are compared in lower case, as Windows file names ignore case. After a.txt, A.txt
  // becomes [2]A.txt and another a.txt becomes [3]a.txt.
  for (int n = 2; !used.insert(AnsiLowerCase(unique)).second; ++n) unique = "[" + IntToStr(n) + "]" + name;
  return unique;
}

}  // namespace

// An exception ends the saving but not the call: files already complete are still reported. The
// callback comes even with an empty list, so it must cope with a drop that held no virtual files.
void TIDragDrop::SaveVirtualFiles(TControl* control) {
  TStringList saved;
  try {
    TFileContentsStreamOnDemandClipboardFormat* contents = virtualFiles_->FileContentsClipboardFormat();
    TStrings* names = virtualFiles_->FileNames();
    std::set<AnsiString> used;
    for (int i = 0; i < names->Count(); ++i) {
      IStream* stream = contents->GetStream(i);
      if (!stream) continue;
      TryFinally(
          [&] {
            AnsiString folder = GetTempWorkDir("") + "VirtualTempPath";
            CreateFolderTree(folder);
            AnsiString path = IncludeTrailingPathDelimiter(folder) + UniqueName(CleanFileName(names->Strings(i)), used);
            STATSTG st;
            DWORD size = stream->Stat(&st, STATFLAG_NONAME) == S_OK ? static_cast<DWORD>(st.cbSize) : 0;
            bool whole = false;
            {
              TFileStream file(path, fmCreate);
              // Noted as soon as the file exists, so that a partly written one is deleted with the
              // others.
              tempFiles_.Add(path);
              whole = CopyStream(stream, file, size);
            }
            if (whole) saved.Add(path);  // only whole files are reported
          },
          [&] { stream->Release(); });
    }
  } catch (const std::exception&) {
  }
  for (int i = 0; i < saved.Count(); ++i) {
    if (AnsiLowerCase(ExtractFileExt(saved.Strings(i))) != ".url") continue;
    try {
      // For an internet shortcut the address in it is reported instead of the path. If the file
      // cannot be read, the path stays.
      TStringList lines;
      LoadStringsWithRetry(lines, saved.Strings(i));
      if (UpperCase(lines.Text()).find("[INTERNETSHORTCUT]") != AnsiString::npos)
        saved.SetStrings(i, lines.Values("URL"));
    } catch (const std::exception&) {
    }
  }
  if (!onDropOther_) return;
  TDropSetOtherStruct data;
  for (int i = 0; i < saved.Count(); ++i) data.FileList += saved.Strings(i) + "\r\n";
  data.Kind = 1;
  DropOther(control, data);
}

// ---- helpers ----------------------------------------------------------------------------------------------

std::unique_ptr<TBitmap> CreateDragImage(const AnsiString& text) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf32bit);
  TCanvas* canvas = bitmap->Canvas();
  // A text 100 wide gives a bitmap of 135; from 165 on the width stays at 200, and the ellipsis
  // shortens what does not fit.
  int width = MinInt(canvas->TextWidth(text) + 35, 200);
  bitmap->SetSize(width, 20);
  canvas->Brush()->SetColor(static_cast<TColor>(0xCBA392));
  canvas->FillRect(TRect{0, 0, width, 20});
  RECT edge{0, 0, width, 20};
  DrawEdge(canvas->Handle(), &edge, BDR_RAISEDINNER, BF_RECT);
  canvas->Font()->SetName("tahoma");
  canvas->Font()->SetSize(10);
  canvas->Font()->SetColor(static_cast<TColor>(0xFFFFFF));
  canvas->Font()->SetQuality(fqNonAntialiased);
  canvas->Brush()->SetStyle(bsClear);
  TPoint extent{};
  DrawTaggedText(canvas, text.c_str(), TRect{10, 0, width - 10, 20}, 1, DT_END_ELLIPSIS, nullptr, extent);
  return bitmap;
}

// Descends from the window at the point through the child windows the flags allow until there is
// no further child, then climbs to the nearest window that belongs to a control.
TWinControl* ControlFromScreenPoint(POINT point, bool skipInvisible, bool skipDisabled, bool skipTransparent) {
  HWND w = WindowFromPoint(point);
  if (!w) return nullptr;
  UINT flags = (skipInvisible ? UINT(CWP_SKIPINVISIBLE) : 0) | (skipDisabled ? UINT(CWP_SKIPDISABLED) : 0) |
               (skipTransparent ? UINT(CWP_SKIPTRANSPARENT) : 0);
  for (;;) {
    POINT client = point;
    ScreenToClient(w, &client);
    HWND child = ChildWindowFromPointEx(w, client, flags);
    if (!child || child == w) break;
    w = child;
  }
  for (; w; w = GetAncestor(w, GA_PARENT))
    if (TWinControl* c = FindControl(w)) return c;
  return nullptr;
}

AnsiString CleanFileName(const AnsiString& name) {
  AnsiString clean;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    // strchr also finds the terminating zero, so zero bytes are dropped as well. The name a:b?.txt
    // becomes ab.txt; a name with nothing left is replaced by a number.
    if ((u >= 1 && u <= 31) || std::strchr("\\?|><:/*\"", c)) continue;
    clean += c;
  }
  clean = Trim(clean);
  return clean.empty() ? AnsiString(std::to_string(NewGuidHash())) : clean;
}

Integer FillDragBlock(TObject* source, Byte* block, const TDragBlockFiller& filler, const AnsiString& secondText,
                      const AnsiString& firstText) {
  // Unused bytes stay 0. Without a source the block remains empty, the texts are not written
  // either, and the result is 0.
  std::memset(block, 0, DragDataBlockSize);
  if (!source) return 0;
  Integer result = 1;
  if (filler) {
    result = filler(source, block);
  } else {
    AnsiString tag;
    BuildDatasetDragPayload(ObjectAs<TDataSet>(source), block, tag);
    // Padded with blanks or cut to exactly 21 bytes, and copied after the payload is built so that
    // it takes the first bytes of the block.
    tag.resize(TypeTextSize, ' ');
    std::memcpy(block, tag.data(), TypeTextSize);
  }
  // Longer texts are cut: of 60 bytes the first 51 are kept.
  std::memcpy(block + FirstTextOffset, firstText.data(), std::min<std::size_t>(firstText.size(), FirstTextMax));
  std::memcpy(block + SecondTextOffset, secondText.data(), std::min<std::size_t>(secondText.size(), SecondTextMax));
  return result;
}

}  // namespace qz
