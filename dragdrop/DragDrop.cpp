/*
 * Carries data between OLE data objects and data formats by way of clipboard formats. A registry
 * links data classes to clipboard classes in order of priority, and a data format works through
 * the list of clipboard formats made for it. When reading, each one asks the data object which
 * media it offers, fetches one, converts it and releases it, until the data format needs no more.
 * The registries are made on first use and dropped by DragDropShutdown, after which registrations
 * are ignored.
 */
#include "dragdrop/DragDrop.h"

#include "platform/os/Modules.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <cstdio>

namespace qz {

namespace {

// Only a successful OleInitialize may be matched by OleUninitialize, so the outcome is kept for
// DragDropShutdown.
bool oleStarted = false;

// The statics sit inside functions so that they are ready at the first call, even when another
// source file registers its formats during static initialisation.
bool& ShuttingDown() {
  static bool flag = false;
  return flag;
}

std::unique_ptr<TDataFormatMap>& MapHolder() {
  static std::unique_ptr<TDataFormatMap> map;
  return map;
}

std::unique_ptr<std::vector<TClass>>& ClassesHolder() {
  static std::unique_ptr<std::vector<TClass>> classes;
  return classes;
}

// A registry made on first use; asked for after shutdown it is made again, and says so.
template <class T>
T& Registry(std::unique_ptr<T>& holder, const char* name) {
  if (!holder) {
    if (ShuttingDown()) std::fprintf(stderr, "DragDrop.%s recreated during shutdown\n", name);
    holder = std::make_unique<T>();
  }
  return *holder;
}

}  // namespace

// ---- clipboard formats ------------------------------------------------------------------------------------

void TClipboardFormat::CreateFormat(DWORD tymed) { formatEtc_ = FORMATETC{0, nullptr, DVASPECT_CONTENT, -1, tymed}; }

// The format number is asked for on first use, since CreateFormat leaves it at 0. Code here
// therefore reads formatEtc_ through this method.
const FORMATETC& TClipboardFormat::FormatEtc() {
  if (!formatEtc_.cfFormat) formatEtc_.cfFormat = GetClipboardFormat();
  return formatEtc_;
}

// A derived class has to supply its own; FormatEtc, GetFormatName and the matching methods all
// depend on it.
Word TClipboardFormat::GetClipboardFormat() {
  throw Exception(Format("Internal error: %s.%s needs implementation", {ClassName(), "GetClipboardFormat"}));
}

AnsiString TClipboardFormat::GetFormatName() {
  char buffer[256];
  int n = qz::GetClipboardFormatName(GetClipboardFormat(), buffer, 255);
  return AnsiString(buffer, static_cast<std::size_t>(std::max(n, 0)));
}

void TClipboardFormat::SetFormatName(const AnsiString&) {
  throw Exception(Format("%s.ClipboardFormat is read-only", {ClassName()}));
}

// Asks for one medium at a time, so the result tells exactly which are on offer. For a tymed of 5
// it tries 1 and 4 and skips 2. The test of bit ends the loop when the shift runs out at the top,
// where bit becomes 0.
DWORD TClipboardFormat::GetValidTymeds(IDataObject* data) {
  DWORD valid = 0;
  for (DWORD bit = 1; bit && bit <= FormatEtc().tymed; bit <<= 1) {
    if (!(FormatEtc().tymed & bit)) continue;
    FORMATETC f = FormatEtc();
    f.tymed = bit;
    if (data->QueryGetData(&f) == S_OK) valid |= bit;
  }
  return valid;
}

bool TClipboardFormat::CanReadFrom(IDataObject* data) {
  for (DWORD bit = 1; bit && bit <= FormatEtc().tymed; bit <<= 1) {
    if (!(FormatEtc().tymed & bit)) continue;
    FORMATETC f = FormatEtc();
    f.tymed = bit;
    if (data->QueryGetData(&f) == S_OK) return true;
  }
  return false;
}

// A format made for a particular target device does not match; of the media, one in common is
// enough.
bool TClipboardFormat::MatchesFormatEtc(const FORMATETC& f) {
  return f.cfFormat == GetClipboardFormat() && !f.ptd && f.dwAspect == FormatEtc().dwAspect &&
         (f.tymed & FormatEtc().tymed);
}

bool TClipboardFormat::GetData(IDataObject* data) {
  Clear();
  STGMEDIUM medium;
  FORMATETC f = FormatEtc();
  f.tymed = GetValidTymeds(data);
  if (data->GetData(&f, &medium) != S_OK) return false;
  // The medium now belongs to this side, and GetDataFromMedium releases it.
  return GetDataFromMedium(data, medium);
}

bool TClipboardFormat::GetDataFromMedium(IDataObject* source, STGMEDIUM& medium) {
  Clear();
  // Releases the medium on every way out, also when DoGetData throws. DoGetData must therefore
  // copy what it wants to keep.
  struct Releaser {
    STGMEDIUM& m;
    ~Releaser() { ReleaseStgMedium(&m); }
  } releaser{medium};
  return (medium.tymed & FormatEtc().tymed) ? DoGetData(source, medium) : false;
}

bool TClipboardFormat::WriteToDataObject(IDataObject* data, const FORMATETC& formatEtc, STGMEDIUM& medium) {
  bool ok = false;
  try {
    // TRUE hands the medium over to the data object, but only if SetData succeeds. In all other
    // cases it is still ours and is released below.
    ok = RenderToMedium(formatEtc, medium) && data->SetData(&formatEtc, &medium, TRUE) == S_OK;
  } catch (...) {
    ReleaseStgMedium(&medium);
    throw;
  }
  if (!ok) ReleaseStgMedium(&medium);
  return ok;
}

bool TClipboardFormat::RenderToMedium(const FORMATETC& f, STGMEDIUM& medium) {
  // Emptied first, so that WriteToDataObject can release it even when nothing was rendered.
  medium = STGMEDIUM{};
  if (f.cfFormat != GetClipboardFormat() || f.dwAspect != FormatEtc().dwAspect || !(f.tymed & FormatEtc().tymed))
    return false;
  return DoSetData(f, medium);
}

void TClipboardFormat::RegisterDataConversion(TClass clipboardClass, TClass dataClass, int priority,
                                              TConversionSides sides) {
  TCustomDataFormat::RegisterCompatibleFormat(dataClass, clipboardClass, priority, sides);
}

int TClipboardFormats::Add(TClipboardFormat* format) {
  items_.push_back(format);
  // Only an owning list ties the format to its data format; a borrowed one keeps the tie it has.
  if (owns_ && dataFormat_) format->SetDataFormat(dataFormat_);
  return Count() - 1;
}

TClipboardFormat* TClipboardFormats::FindFormat(TClass cls) const {
  for (TClipboardFormat* f : items_)
    if (f->InheritsFrom(cls)) return f;
  return nullptr;
}

TClipboardFormat* TClipboardFormats::GetFormat(TClass cls) const {
  if (TClipboardFormat* f = FindFormat(cls)) return f;
  throw Exception(Format("Clipboard format %s does not exist in %s's list of copatible formats",
                         {cls->ClassName(), dataFormat_ ? dataFormat_->ClassName() : AnsiString()}));
}

TClipboardFormat* TClipboardFormats::FindFormatNumber(Word number) const {
  for (TClipboardFormat* f : items_)
    if (f->GetClipboardFormat() == number) return f;
  return nullptr;
}

void TClipboardFormats::Assign(const TClipboardFormats& other) {
  // Runs while owns_ still has its old value, so that formats owned so far are freed. The list
  // then only borrows the items of other, which must outlive their use here.
  Clear();
  owns_ = false;
  items_ = other.items_;
}

void TClipboardFormats::Clear() {
  if (owns_)
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) (*it)->Free();
  items_.clear();
}

// ---- data formats -----------------------------------------------------------------------------------------

TCustomDataFormat::TCustomDataFormat(TDragDropComponent* owner) : owner_(owner) {
  if (owner_ && owner_->DataFormats()) owner_->DataFormats()->Add(this);
}

TCustomDataFormat::~TCustomDataFormat() {
  // The clipboard formats go first, while this object and its owner's list are still intact.
  compatible_.reset();
  if (owner_ && owner_->DataFormats()) owner_->DataFormats()->Remove(this);
}

// Builds the list straight from the registry for one side of the conversion, without asking the
// owner. An earlier list is freed with its formats.
void TCustomDataFormat::FillFor(TConversionSide side) {
  compatible_ = std::make_unique<TClipboardFormats>(this, true);
  DataFormatMap().GetCompatibleFormats(ClassType(), *compatible_, side);
}

void TCustomDataFormat::Changing() {
  if (OnChanging) OnChanging(this);
}

// The conversion is left to the clipboard format, here and in AssignTo.
bool TCustomDataFormat::Assign(TClipboardFormat* format) { return format->AssignTo(this); }
bool TCustomDataFormat::AssignTo(TClipboardFormat* format) { return format->Assign(this); }

// Tries the formats in list order and stops as soon as NeedsData is false, so the order decides
// which one supplies the data. A format is cleared once its content has been taken over.
bool TCustomDataFormat::GetData(IDataObject* data) {
  bool result = false;
  TClipboardFormats& list = CompatibleFormats();
  for (int i = 0; i < list.Count() && NeedsData(); ++i) {
    TClipboardFormat* f = list.Items(i);
    f->Clear();
    if (f->GetData(data) && f->HasData() && Assign(f)) {
      f->Clear();
      result = true;
    }
  }
  return result;
}

bool TCustomDataFormat::CanReadFrom(IDataObject* data) {
  TClipboardFormats& list = CompatibleFormats();
  for (int i = 0; i < list.Count(); ++i)
    if (list.Items(i)->CanReadFrom(data)) return true;
  return false;
}

bool TCustomDataFormat::AcceptsFormat(const FORMATETC& formatEtc) {
  TClipboardFormats& list = CompatibleFormats();
  for (int i = 0; i < list.Count(); ++i)
    if (list.Items(i)->MatchesFormatEtc(formatEtc)) return true;
  return false;
}

// Made on first use and kept. Without an owner the list stays empty until FillFor builds one.
TClipboardFormats& TCustomDataFormat::CompatibleFormats() {
  if (!compatible_) {
    compatible_ = std::make_unique<TClipboardFormats>(this, true);
    if (owner_) owner_->FillCompatibleFormats(ClassType(), *compatible_);
  }
  return *compatible_;
}

void TCustomDataFormat::RegisterCompatibleFormat(TClass dataClass, TClass clipboardClass, int priority,
                                                 TConversionSides sides) {
  // Would otherwise bring the map back to life after DragDropShutdown has dropped it.
  if (!ShuttingDown()) DataFormatMap().Add(dataClass, clipboardClass, sides, priority);
}

// Adding a format twice keeps one entry and returns its index.
int TDataFormats::Add(TCustomDataFormat* format) {
  int at = IndexOf(format);
  if (at >= 0) return at;
  items_.push_back(format);
  return Count() - 1;
}

int TDataFormats::IndexOf(TCustomDataFormat* format) const {
  auto it = std::find(items_.begin(), items_.end(), format);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TDataFormats::Remove(TCustomDataFormat* format) { std::erase(items_, format); }

// ---- the registry -----------------------------------------------------------------------------------------

void TDataFormatMap::Add(TClass dataClass, TClass clipboardClass, TConversionSides sides, int priority) {
  // A pair registered again is taken out, gets the new sides added and is put back at the place
  // its priority asks for. FindEntry also accepts an entry whose classes derive from the given
  // ones.
  int at = FindEntry(dataClass, clipboardClass);
  Entry entry{dataClass, clipboardClass, 0, sides};
  if (at >= 0) {
    entry = entries_[static_cast<std::size_t>(at)];
    entries_.erase(entries_.begin() + at);
    entry.Sides += sides;
  }
  // Only a registration for the source side sets the priority; otherwise a new entry gets 0 and a
  // known one keeps its own.
  if (sides.Contains(cvSource)) entry.Priority = priority;
  // Within a run of one data class: ascending priority, the later registration first among equals.
  int j = static_cast<int>(entries_.size()) - 1;
  while (j >= 0 && entries_[static_cast<std::size_t>(j)].DataClass != entry.DataClass) --j;
  // First entry of its data class, so it starts a new run at the end.
  if (j < 0) {
    entries_.push_back(entry);
    return;
  }
  // j starts at the last entry of the run. With priorities 1, 3, 3 and a new 3, it steps back over
  // both 3s and stops at the 1, so the new entry lands in second place.
  while (j >= 0 && entries_[static_cast<std::size_t>(j)].DataClass == entry.DataClass &&
         entries_[static_cast<std::size_t>(j)].Priority >= entry.Priority)
    --j;
  entries_.insert(entries_.begin() + (j + 1), entry);
}

int TDataFormatMap::FindEntry(TClass dataClass, TClass clipboardClass) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].DataClass->InheritsFrom(dataClass) && entries_[i].ClipboardClass->InheritsFrom(clipboardClass))
      return static_cast<int>(i);
  return -1;
}

namespace {

TConversionSides ClassSides(TClass clipboardClass) {
  // The sides can only be asked of an object, so one is made for the question and freed at once.
  TOwned<TObject> probe(clipboardClass->Create());
  return static_cast<TClipboardFormat*>(probe.get())->GetClassSides();
}

}  // namespace

void TDataFormatMap::GetCompatibleFormats(TClass dataClass, TClipboardFormats& list, TConversionSide side) const {
  list.Clear();
  for (const Entry& e : entries_) {
    if (!e.DataClass->InheritsFrom(dataClass)) continue;
    // Either the registration or the class itself may allow the side. The registration is tested
    // first, which saves making a probe object.
    if (e.Sides.Contains(side) || ClassSides(e.ClipboardClass).Contains(side))
      list.Add(static_cast<TClipboardFormat*>(e.ClipboardClass->Create()));
  }
}

TDataFormatMap& DataFormatMap() { return Registry(MapHolder(), "TDataFormatMap"); }

const std::vector<TClass>& DataFormatClasses() { return Registry(ClassesHolder(), "TDataFormatClasses"); }

void RegisterDataFormatClass(TClass dataClass, void (*registerConversions)()) {
  if (ShuttingDown()) return;
  auto& list = Registry(ClassesHolder(), "TDataFormatClasses");
  // The class is listed once, but its conversions are registered on each call; TDataFormatMap::Add
  // merges repeated pairs.
  if (std::find(list.begin(), list.end(), dataClass) == list.end()) list.push_back(dataClass);
  if (registerConversions) registerConversions();
}

// ---- raw formats ------------------------------------------------------------------------------------------

TRawClipboardFormat::TRawClipboardFormat() {
  throw Exception(Format("The %s class can not be instantiated with the default constructor", {ClassName()}));
}

void TRawClipboardFormat::SetFormatName(const AnsiString& name) {
  // Windows gives the same number for the same name, so two programs using the name share the
  // format.
  SetFormatNumber(static_cast<Word>(RegisterClipboardFormat(name.c_str())));
}

bool TRawClipboardFormat::DoGetData(IDataObject*, const STGMEDIUM& medium) {
  // Frees the medium of an earlier read, which the copy would otherwise overwrite.
  ReleaseStgMedium(&medium_);
  if (!CopyMedium(medium, medium_)) return false;
  // A copied medium shares the stream with its source, so the position may be anywhere; reading
  // has to begin at the start.
  if (medium_.tymed == TYMED_ISTREAM) medium_.pstm->Seek(0, STREAM_SEEK_SET, nullptr);
  return true;
}

// Hands out a copy, so medium_ stays with this format and can be rendered again.
bool TRawClipboardFormat::DoSetData(const FORMATETC&, STGMEDIUM& medium) { return CopyMedium(medium_, medium); }

// Between raw formats there is nothing to convert: the data stays in the clipboard format's own
// medium, so the answer is simply true.
bool TRawClipboardFormat::Assign(TCustomDataFormat* format) {
  return format->Is<TRawDataFormat>() || TClipboardFormat::Assign(format);
}

bool TRawClipboardFormat::AssignTo(TCustomDataFormat* format) {
  return format->Is<TRawDataFormat>() || TClipboardFormat::AssignTo(format);
}

void TRawDataFormat::Clear() {
  // Announced before the media are released, so a handler can still look at the old data.
  Changing();
  TClipboardFormats& list = CompatibleFormats();
  for (int i = 0; i < list.Count(); ++i)
    if (auto* raw = dynamic_cast<TRawClipboardFormat*>(list.Items(i))) ReleaseStgMedium(&raw->Medium());
}

bool TRawDataFormat::HasData() {
  TClipboardFormats& list = CompatibleFormats();
  for (int i = 0; i < list.Count(); ++i)
    if (list.Items(i)->HasData()) return true;
  return false;
}

// True until every format in the list holds data, whereas HasData is content with one.
bool TRawDataFormat::NeedsData() {
  TClipboardFormats& list = CompatibleFormats();
  for (int i = 0; i < list.Count(); ++i)
    if (!list.Items(i)->HasData()) return true;
  return false;
}

// ---- conversions ------------------------------------------------------------------------------------------

bool DropEffectToDragType(DWORD effect, TDragType& dragType) {
  // Of several effects, copy wins over move and move over link: 6, move and link together, gives
  // dtMove. When none is set the result is false and dragType is left at dtCopy.
  dragType = dtCopy;
  if (effect & DROPEFFECT_COPY) return true;
  if (effect & DROPEFFECT_MOVE) return dragType = dtMove, true;
  if (effect & DROPEFFECT_LINK) return dragType = dtLink, true;
  return false;
}

// Relies on the first three drag types lying on the same bits as copy 1, move 2 and link 4; other
// members are cut off.
DWORD DragTypesToDropEffect(TDragTypes types) { return static_cast<DWORD>(types.Mask() & 7); }

TShiftState KeysToShiftState(DWORD keys) {
  TShiftState s;
  if (keys & MK_SHIFT) s.Include(ssShift);
  if (keys & MK_CONTROL) s.Include(ssCtrl);
  if (keys & MK_LBUTTON) s.Include(ssLeft);
  if (keys & MK_RBUTTON) s.Include(ssRight);
  if (keys & MK_MBUTTON) s.Include(ssMiddle);
  if (keys & MK_ALT) s.Include(ssAlt);
  return s;
}

DWORD ShiftStateToDropEffect(TShiftState shift, DWORD allowed, bool fallback) {
  // Ctrl with Shift asks for a link, Ctrl alone for a copy, and anything else, Shift alone
  // included, for a move. With no keys and 5 allowed, copy and link, the move is not possible:
  // fallback then gives copy, and without it the result is none.
  DWORD want = shift.Contains(ssCtrl) ? (shift.Contains(ssShift) ? DROPEFFECT_LINK : DROPEFFECT_COPY) : DROPEFFECT_MOVE;
  if (allowed & want) return want;
  if (!fallback) return DROPEFFECT_NONE;
  for (DWORD e : {DROPEFFECT_COPY, DROPEFFECT_MOVE, DROPEFFECT_LINK})
    if (allowed & e) return e;
  return DROPEFFECT_NONE;
}

// Compares the whole value, so an effect with several bits, or with the scroll flag, gives
// drUnknown.
TDragResult DropEffectToDragResult(DWORD effect) {
  switch (effect) {
    case DROPEFFECT_NONE: return drCancel;
    case DROPEFFECT_COPY: return drCopy;
    case DROPEFFECT_MOVE: return drMove;
    case DROPEFFECT_LINK: return drLink;
    default: return drUnknown;
  }
}

// Goes by way of the screen. With the client area starting at 108, 131 and the window at 100, 100,
// the point 10, 10 becomes 18, 41.
POINT ClientToWindow(HWND hwnd, POINT point) {
  RECT r{};
  ClientToScreen(hwnd, &point);
  GetWindowRect(hwnd, &r);
  return POINT{point.x - r.left, point.y - r.top};
}

bool CopyMedium(const STGMEDIUM& source, STGMEDIUM& destination) {
  using TCopy = HRESULT (*)(const STGMEDIUM*, STGMEDIUM*);
  // Looked up once and kept, a failure included: without the function every call throws. The
  // library stays loaded, since copy points into it.
  static TCopy copy = [] {
    HMODULE urlmon = LoadLibrary("URLMON.DLL");
    return urlmon ? reinterpret_cast<TCopy>(GetProcAddress(urlmon, "CopyStgMedium")) : nullptr;
  }();
  if (!copy)
    throw Exception(
        "A required system function (URLMON.CopyStgMedium) was not available on this system. Operation aborted.");
  return copy(&source, &destination) == S_OK;
}

AnsiString ClipboardFormatToName(UINT format) {
  static const char* const standard[] = {"CF_TEXT", "CF_BITMAP", "CF_METAFILEPICT", "CF_SYLK", "CF_DIF",
                                          "CF_TIFF", "CF_OEMTEXT", "CF_DIB", "CF_PALETTE", "CF_PENDATA",
                                          "CF_RIFF", "CF_WAVE", "CF_UNICODETEXT", "CF_ENHMETAFILE", "CF_HDROP",
                                          "CF_LOCALE", "CF_DIBV5", "CF_MAX_XP"};
  // The table begins with format 1, so 13 picks entry 12, CF_UNICODETEXT.
  if (format >= 1 && format <= 18) return standard[format - 1];
  switch (format) {
    case 128: return "CF_OWNERDISPLAY";
    case 129: return "CF_DSPTEXT";
    case 130: return "CF_DSPBITMAP";
    case 131: return "CF_DSPMETAFILEPICT";
    case 142: return "CF_DSPENHMETAFILE";
  }
  char buffer[256];
  // Windows knows names only for registered formats; for other numbers it returns 0 and the name
  // is empty.
  int n = GetClipboardFormatName(format, buffer, 255);
  return AnsiString(buffer, static_cast<std::size_t>(std::max(n, 0)));
}

// Returns quietly on success. A failure code appears in hexadecimal, so E_FAIL reads "OLE error
// 80004005".
void RaiseOleError(HRESULT hr) {
  if (!Succeeded(hr)) throw Exception("OLE error " + IntToHex(static_cast<int>(hr), 8));
}

void DragDropStartup() {
  // The static makes OleInitialize run once, however often this is called. OLE is set up for the
  // calling thread, so the first call must come from the thread that drags and drops.
  static const bool once = (oleStarted = Succeeded(OleInitialize(nullptr)), true);
  (void)once;
}

void DragDropShutdown() {
  if (ShuttingDown()) return;
  // Set before the registries go, so that a registration made while they are destroyed is ignored.
  // It also makes a second call return at once, which keeps OleUninitialize to a single call.
  ShuttingDown() = true;
  MapHolder().reset();
  ClassesHolder().reset();
  if (oleStarted) OleUninitialize();
}

}  // namespace qz
