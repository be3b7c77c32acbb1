// Drop targets of windows, the modal drag loop on the queue, the toolkit's drag with MIME data beyond our
// windows and from other programs, and the OLE clipboard.
#include "platform/classes/Components.h"
#include "platform/gui/ImageCodecs.h"
#include "platform/gui/MimeTable.h"
#include "platform/gui/Ole.h"
#include "platform/gui/QtBridge.h"

#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace qz {

using namespace gui;

namespace {

struct Registration {
  HWND hwnd;
  IDropTarget* target;
};

std::vector<Registration>& Registrations() {
  static std::vector<Registration> list;
  return list;
}

auto FindRegistration(HWND hwnd) {
  auto& list = Registrations();
  return std::find_if(list.begin(), list.end(), [&](const Registration& r) { return r.hwnd == hwnd; });
}

// The nearest registered window at or above the window under the point.
IDropTarget* TargetAt(POINT pt, HWND* at) {
  for (HWND w = WindowFromPoint(pt); w; w = GetAncestor(w, GA_PARENT)) {
    if (IDropTarget* t = RegisteredDropTarget(w)) {
      *at = w;
      return t;
    }
  }
  *at = nullptr;
  return nullptr;
}

DWORD ModifierKeys() {
  DWORD keys = 0;
  if (GetKeyState(VK_SHIFT) < 0) keys |= MK_SHIFT;
  if (GetKeyState(VK_CONTROL) < 0) keys |= MK_CONTROL;
  if (GetKeyState(VK_MENU) < 0) keys |= MK_ALT;
  return keys;
}

constexpr DWORD ButtonKeys = MK_LBUTTON | MK_RBUTTON | MK_MBUTTON;
constexpr DWORD ButtonPollMs = 50;

DWORD AsyncButtons() {
  DWORD keys = 0;
  if (GetAsyncKeyState(VK_LBUTTON) < 0) keys |= MK_LBUTTON;
  if (GetAsyncKeyState(VK_RBUTTON) < 0) keys |= MK_RBUTTON;
  if (GetAsyncKeyState(VK_MBUTTON) < 0) keys |= MK_MBUTTON;
  return keys;
}

class DragImageHelper final : public IDragSourceHelper {
 public:
  HRESULT InitializeFromBitmap(SHDRAGIMAGE* image, IDataObject*) override {
    if (!image || !image->hbmpDragImage) return E_INVALIDARG;
    Clear();
    image_ = *image;
    return S_OK;
  }
  void Clear() {
    if (image_.hbmpDragImage) DeleteObject(image_.hbmpDragImage);
    image_ = SHDRAGIMAGE{};
  }
  HBITMAP Bitmap() const { return image_.hbmpDragImage; }
  const SHDRAGIMAGE& Image() const { return image_; }

 private:
  SHDRAGIMAGE image_;
};

DragImageHelper& ImageHelper() {
  static DragImageHelper helper;
  return helper;
}

// The error a drop target raised: reported once the drag has ended and its drop is answered.
std::exception_ptr& PendingDropError() {
  static std::exception_ptr error;
  return error;
}

// The drag loops running: their errors wait until the last has ended.
int& DragLoopDepth() {
  static int depth = 0;
  return depth;
}

struct DragLoopScope {
  DragLoopScope() { ++DragLoopDepth(); }
  ~DragLoopScope() { --DragLoopDepth(); }
  DragLoopScope(const DragLoopScope&) = delete;
  DragLoopScope& operator=(const DragLoopScope&) = delete;
};

void KeepDropError(std::exception_ptr error) {
  if (error && !PendingDropError()) PendingDropError() = std::move(error);
}

// One drag over the windows of the process. A target call that raises ends the drag as refused: the target
// is told to leave, no target is called again and the first error is kept for the caller.
class DragLoop {
 public:
  DragLoop(IDataObject* data, IDropSource* source, DWORD ok) : data_(data), source_(source), ok_(ok) {}

  // The target under the point learns of the drag; the source gets the effect as feedback.
  void Track(POINT pt, DWORD keys) {
    HWND at = nullptr;
    IDropTarget* t = TargetAt(pt, &at);
    if (at != window_) Leave();
    DWORD effect = ok_;
    try {
      if (!Failed()) Ask(t, at, keys, pt, &effect);
    } catch (...) {
      Fail();
    }
    effect_ = target_ ? effect & (ok_ | DROPEFFECT_SCROLL) : DROPEFFECT_NONE;
    if (source_) source_->GiveFeedback(effect_);
  }

  void Leave() {
    if (!target_) return;
    IDropTarget* t = target_;
    target_ = nullptr;
    window_ = nullptr;
    try {
      t->DragLeave();
    } catch (...) {
      Keep();
    }
    t->Release();
  }

  DWORD Effect() const { return effect_; }
  bool Failed() const { return error_ != nullptr; }
  std::exception_ptr TakeError() { return std::exchange(error_, nullptr); }

  HRESULT Drop(POINT pt, DWORD keys, DWORD* effect) {
    if (!target_ || (effect_ & ~DROPEFFECT_SCROLL) == DROPEFFECT_NONE) {
      Leave();
      return DRAGDROP_S_CANCEL;
    }
    DWORD e = ok_;
    HRESULT hr = S_OK;
    try {
      hr = target_->Drop(data_, keys, pt, &e);
    } catch (...) {
      Keep();
    }
    target_->Release();
    target_ = nullptr;
    window_ = nullptr;
    if (Failed()) return DRAGDROP_S_CANCEL;
    *effect = Succeeded(hr) ? e & ok_ : DROPEFFECT_NONE;
    return DRAGDROP_S_DROP;
  }

 private:
  // The entered target hears of the move; without one the target under the point is entered.
  void Ask(IDropTarget* t, HWND at, DWORD keys, POINT pt, DWORD* effect) {
    HRESULT hr = S_OK;
    if (target_) {
      hr = target_->DragOver(keys, pt, effect);
    } else if (t) {
      window_ = at;
      target_ = t;
      target_->AddRef();
      hr = target_->DragEnter(data_, keys, pt, effect);
    }
    if (!Succeeded(hr)) *effect = DROPEFFECT_NONE;
  }
  void Keep() {
    if (!error_) error_ = std::current_exception();
  }
  void Fail() {
    Keep();
    Leave();
  }

  IDataObject* data_;
  IDropSource* source_;
  DWORD ok_;
  HWND window_ = nullptr;
  IDropTarget* target_ = nullptr;
  DWORD effect_ = DROPEFFECT_NONE;
  std::exception_ptr error_;
};

bool IsMouseMessage(UINT m) { return m >= WM_MOUSEFIRST && m <= WM_MOUSELAST; }
bool IsKeyMessage(UINT m) { return m >= WM_KEYFIRST && m <= WM_KEYLAST; }

// ---- the clipboard as a data object ----------------------------------------------------------------------

class FormatEnum final : public TOleObject<IEnumFORMATETC> {
 public:
  explicit FormatEnum(std::vector<FORMATETC> formats, std::size_t at = 0) : formats_(std::move(formats)), at_(at) {}
  HRESULT Next(ULONG count, FORMATETC* out, ULONG* fetched) override {
    ULONG n = 0;
    for (; n < count && at_ < formats_.size(); ++n) out[n] = formats_[at_++];
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    at_ = std::min(at_ + count, formats_.size());
    return at_ < formats_.size() ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    at_ = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumFORMATETC** out) override {
    *out = new FormatEnum(formats_, at_);
    return S_OK;
  }

 private:
  std::vector<FORMATETC> formats_;
  std::size_t at_;
};

// The clipboard holds bitmaps and palettes as GDI objects, every other format as global memory.
DWORD TymedOf(UINT format) { return format == CF_BITMAP || format == CF_PALETTE ? TYMED_GDI : TYMED_HGLOBAL; }

class ClipboardObject final : public TOleObject<IDataObject> {
 public:
  HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override {
    if (!format || !medium) return E_INVALIDARG;
    *medium = STGMEDIUM{};
    const DWORD tymed = TymedOf(format->cfFormat);
    if (!(format->tymed & tymed)) return DV_E_TYMED;
    if (!OpenClipboard(nullptr)) return CLIPBRD_E_CANT_OPEN;
    STGMEDIUM held;
    held.tymed = tymed;
    held.handle = GetClipboardData(format->cfFormat);
    const HRESULT copied = held.handle ? CopyStgMedium(&held, medium) : DV_E_FORMATETC;
    CloseClipboard();
    return Succeeded(copied) ? S_OK : DV_E_FORMATETC;
  }
  HRESULT GetDataHere(const FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(const FORMATETC* format) override {
    if (!format || !(format->tymed & TymedOf(format->cfFormat))) return DV_E_TYMED;
    return IsClipboardFormatAvailable(format->cfFormat) ? S_OK : DV_E_FORMATETC;
  }
  HRESULT GetCanonicalFormatEtc(const FORMATETC*, FORMATETC*) override { return DATA_S_SAMEFORMATETC; }
  HRESULT SetData(const FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
    if (direction != DATADIR_GET) return E_NOTIMPL;
    std::vector<FORMATETC> formats;
    if (OpenClipboard(nullptr)) {
      for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f))
        formats.push_back(FORMATETC{static_cast<CLIPFORMAT>(f), nullptr, DVASPECT_CONTENT, -1, TymedOf(f)});
      CloseClipboard();
    }
    *out = new FormatEnum(std::move(formats));
    return S_OK;
  }
};

// ---- the toolkit's drag: MIME data ------------------------------------------------------------------------

// The bytes of a global block or a whole stream.
QByteArray MediumBytes(const STGMEDIUM& m) {
  if (m.tymed == TYMED_HGLOBAL) return BlockBytes(m.hGlobal);
  QByteArray bytes;
  if (m.tymed != TYMED_ISTREAM || !m.pstm) return bytes;
  m.pstm->Seek(0, STREAM_SEEK_SET, nullptr);
  char buffer[65536];
  for (ULONG read = 0; Succeeded(m.pstm->Read(buffer, sizeof buffer, &read)) && read;)
    bytes.append(buffer, static_cast<qsizetype>(read));
  return bytes;
}

UINT FileContentsFormat() { return RegisterClipboardFormat("FileContents"); }
const char* const IndexParameter = ";index=";

// The names of the virtual files a file group descriptor of the object gives (wide or 8-bit), as many as its
// bytes hold.
std::vector<QString> DescribedNames(IDataObject* data) {
  constexpr std::size_t NameAt = 72, NameChars = 260;
  struct Form {
    const char* name;
    std::size_t size;
    bool wide;
  };
  for (Form form : {Form{"FileGroupDescriptorW", 592, true}, Form{"FileGroupDescriptor", 332, false}}) {
    FORMATETC f{static_cast<CLIPFORMAT>(RegisterClipboardFormat(form.name)), nullptr, DVASPECT_CONTENT, -1,
                TYMED_HGLOBAL | TYMED_ISTREAM};
    STGMEDIUM m;
    if (!Succeeded(data->GetData(&f, &m))) continue;
    QByteArray bytes = MediumBytes(m);
    ReleaseStgMedium(&m);
    DWORD count = 0;
    if (bytes.size() >= 4) std::memcpy(&count, bytes.constData(), 4);
    count = static_cast<DWORD>(std::min<std::size_t>(count, (std::max<qsizetype>(bytes.size(), 4) - 4) / form.size));
    std::vector<QString> names;
    for (DWORD i = 0; i < count; ++i) {
      const char* field = bytes.constData() + 4 + i * form.size + NameAt;
      if (form.wide) names.push_back(QString::fromStdU16String(WideUpToZero(QByteArray(field, NameChars * 2))));
      else names.push_back(QString::fromStdString(AnsiToUtf8(std::string(field, strnlen(field, NameChars)))));
    }
    return names;
  }
  return {};
}

// A plain file name for a virtual file: its last path component, unique among those used.
QString TemporaryName(const QString& described, std::size_t index, QStringList& used) {
  QString name = described.section(QRegularExpression("[/\\\\]"), -1).trimmed();
  if (name.isEmpty() || name == "." || name == "..") name = QString("file-%1").arg(index + 1);
  const QString base = name.section(u'.', 0, 0), rest = name.contains(u'.') ? "." + name.section(u'.', 1) : QString();
  for (int n = 2; used.contains(name, Qt::CaseInsensitive); ++n) name = QString("%1 (%2)%3").arg(base).arg(n).arg(rest);
  used.push_back(name);
  return name;
}

const char* const UriList = "text/uri-list";

// The temporary folders of virtual files: each goes with its drag's MIME data, those left when the process
// ends (the toolkit may keep a finished drag's data to the end).
std::vector<std::unique_ptr<QTemporaryDir>>& TemporaryFolders() {
  static auto* folders = [] {
    std::atexit([] { TemporaryFolders().clear(); });
    return new std::vector<std::unique_ptr<QTemporaryDir>>;  // outlives every drag's data
  }();
  return *folders;
}

// The formats of a data object that its QueryGetData accepts as enumerated, as MIME data, each rendered when a
// reader asks for one of its types. Virtual files travel to our processes as application/x-qz-FileContents;index=i.
class DataObjectMime final : public QMimeData {
 public:
  explicit DataObjectMime(IDataObject* data) : data_(data) {
    data_->AddRef();
    IEnumFORMATETC* formats = nullptr;
    if (!Succeeded(data_->EnumFormatEtc(DATADIR_GET, &formats)) || !formats) return;
    FORMATETC f;
    while (formats->Next(1, &f, nullptr) == S_OK) {
      if (!(f.tymed & (TYMED_HGLOBAL | TYMED_ISTREAM | TYMED_GDI))) continue;
      if (std::find(formats_.begin(), formats_.end(), f.cfFormat) != formats_.end()) continue;
      if (data_->QueryGetData(&f) != S_OK) continue;  // listed, but not to be had
      formats_.push_back(f.cfFormat);
      for (const QString& type : MimeTypesOf(f.cfFormat))
        if (!types_.contains(type)) types_.push_back(type);
    }
    formats->Release();
    if (std::find(formats_.begin(), formats_.end(), FileContentsFormat()) != formats_.end()) {
      names_ = DescribedNames(data_);
      const QString contents = MimeTypesOf(FileContentsFormat()).front();
      for (std::size_t i = 0; i < names_.size(); ++i) types_.push_back(contents + IndexParameter + QString::number(i));
      // Other programs get the virtual files as temporary files, when no files come.
      if (!names_.empty() && std::find(formats_.begin(), formats_.end(), CF_HDROP) == formats_.end()) {
        if (!types_.contains(UriList)) types_.push_back(UriList);
        types_.push_back(TemporaryFilesType);
      }
    }
    // Files come before a link in the text/uri-list both may give.
    std::stable_partition(formats_.begin(), formats_.end(), [](UINT f) { return f == CF_HDROP; });
  }
  ~DataObjectMime() override {
    data_->Release();
    std::erase_if(TemporaryFolders(), [this](const auto& f) { return f.get() == temporary_; });
  }
  IDataObject* Data() const { return data_; }
  QStringList formats() const override { return types_; }
  bool hasFormat(const QString& type) const override { return types_.contains(type); }

 protected:
  QVariant retrieveData(const QString& type, QMetaType) const override {
    if (qsizetype at = type.indexOf(IndexParameter); at >= 0) {
      QByteArray bytes;
      Contents(type.mid(at + static_cast<qsizetype>(std::strlen(IndexParameter))).toInt(), bytes);
      return bytes;
    }
    if (type == UriList && types_.contains(TemporaryFilesType)) return TemporaryFiles();
    QMimeData rendered;
    for (UINT f : formats_) {
      std::vector<QString> types = MimeTypesOf(f);
      if (std::find(types.begin(), types.end(), type) == types.end()) continue;
      if (rendered.hasFormat(type) && !TakesText(rendered, f)) continue;
      FORMATETC fe{static_cast<CLIPFORMAT>(f), nullptr, DVASPECT_CONTENT, -1,
                   f == CF_BITMAP ? DWORD{TYMED_GDI} : DWORD{TYMED_HGLOBAL | TYMED_ISTREAM}};
      STGMEDIUM m;
      if (!Succeeded(data_->GetData(&fe, &m))) continue;
      if (m.tymed == TYMED_GDI) {
        PutFormat(rendered, f, m.hBitmap);
      } else {
        QByteArray bytes = MediumBytes(m);
        HANDLE h = MakeGlobal(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        PutFormat(rendered, f, h);
        GlobalFree(h);
      }
      ReleaseStgMedium(&m);
    }
    return rendered.hasFormat(type) ? rendered.data(type) : QVariant();
  }

 private:
  bool Contents(LONG index, QByteArray& bytes) const {
    FORMATETC fe{static_cast<CLIPFORMAT>(FileContentsFormat()), nullptr, DVASPECT_CONTENT, index,
                 TYMED_HGLOBAL | TYMED_ISTREAM};
    STGMEDIUM m;
    if (!Succeeded(data_->GetData(&fe, &m))) return false;
    bytes = MediumBytes(m);
    ReleaseStgMedium(&m);
    return true;
  }

  // The virtual files written once into a private temporary folder, which goes with the drag; the files
  // whose contents came whole, as a URI list.
  QByteArray TemporaryFiles() const {
    if (temporary_) return uris_;
    temporary_ = TemporaryFolders().emplace_back(std::make_unique<QTemporaryDir>(QDir::tempPath() + "/qz-drag-XXXXXX")).get();
    if (!temporary_->isValid()) return uris_;
    QList<QUrl> urls;
    QStringList used;
    for (std::size_t i = 0; i < names_.size(); ++i) {
      QByteArray bytes;
      if (!Contents(static_cast<LONG>(i), bytes)) continue;
      QFile file(temporary_->filePath(TemporaryName(names_[i], i, used)));
      if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        file.remove();
        continue;
      }
      urls.push_back(QUrl::fromLocalFile(file.fileName()));
    }
    QMimeData list;
    list.setUrls(urls);
    uris_ = list.data(UriList);
    return uris_;
  }

  IDataObject* data_;
  std::vector<UINT> formats_;
  QStringList types_;
  std::vector<QString> names_;
  mutable QTemporaryDir* temporary_ = nullptr;
  mutable QByteArray uris_;
};

// A data object over MIME data (a drop from another program, or the desktop clipboard): the formats the
// MIME table gives, made on each request.
class MimeDataObject final : public TOleObject<IDataObject> {
 public:
  explicit MimeDataObject(const QMimeData* mime) : mime_(const_cast<QMimeData*>(mime)) {}
  HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override {
    if (!format || !medium) return E_INVALIDARG;
    *medium = STGMEDIUM{};
    const DWORD tymed = format->cfFormat == CF_BITMAP ? TYMED_GDI : TYMED_HGLOBAL;
    if (!(format->tymed & tymed)) return DV_E_TYMED;
    if (!Offers(format->cfFormat)) return DV_E_FORMATETC;
    HANDLE h = format->cfFormat == FileContentsFormat() ? Contents(format->lindex) : FormatFrom(*mime_, format->cfFormat);
    if (!h) return DV_E_FORMATETC;
    medium->tymed = tymed;
    medium->handle = h;
    return S_OK;
  }
  HRESULT GetDataHere(const FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(const FORMATETC* format) override {
    if (!format) return E_INVALIDARG;
    if (!(format->tymed & (format->cfFormat == CF_BITMAP ? TYMED_GDI : TYMED_HGLOBAL))) return DV_E_TYMED;
    return Offers(format->cfFormat) ? S_OK : DV_E_FORMATETC;
  }
  HRESULT GetCanonicalFormatEtc(const FORMATETC*, FORMATETC*) override { return DATA_S_SAMEFORMATETC; }
  HRESULT SetData(const FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
    if (direction != DATADIR_GET) return E_NOTIMPL;
    std::vector<FORMATETC> formats;
    if (mime_) {
      for (UINT f : FormatsOf(*mime_))
        formats.push_back(FORMATETC{static_cast<CLIPFORMAT>(f), nullptr, DVASPECT_CONTENT, -1,
                                    f == CF_BITMAP ? DWORD{TYMED_GDI} : DWORD{TYMED_HGLOBAL}});
    }
    *out = new FormatEnum(std::move(formats));
    return S_OK;
  }

 private:
  // The MIME data of a drop lives as long as the drag: after it nothing is offered.
  bool Offers(UINT format) const {
    if (!mime_) return false;
    std::vector<UINT> formats = FormatsOf(*mime_);
    return std::find(formats.begin(), formats.end(), format) != formats.end();
  }
  HANDLE Contents(LONG index) const {
    const QString type = MimeTypesOf(FileContentsFormat()).front() + IndexParameter + QString::number(index);
    if (index < 0 || !mime_->hasFormat(type)) return nullptr;
    QByteArray bytes = mime_->data(type);
    return MakeGlobal(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  }
  QPointer<QMimeData> mime_;
};

Qt::DropActions ActionsOf(DWORD effects) {
  Qt::DropActions actions;
  if (effects & DROPEFFECT_COPY) actions |= Qt::CopyAction;
  if (effects & DROPEFFECT_MOVE) actions |= Qt::MoveAction;
  if (effects & DROPEFFECT_LINK) actions |= Qt::LinkAction;
  return actions;
}

DWORD EffectsOf(Qt::DropActions actions) {
  DWORD effects = DROPEFFECT_NONE;
  if (actions & Qt::CopyAction) effects |= DROPEFFECT_COPY;
  if (actions & Qt::MoveAction) effects |= DROPEFFECT_MOVE;
  if (actions & Qt::LinkAction) effects |= DROPEFFECT_LINK;
  return effects;
}

// The one action of an effect (a target answers one; move wins over copy over link as in the key rules).
Qt::DropAction ActionOf(DWORD effect) {
  if (effect & DROPEFFECT_MOVE) return Qt::MoveAction;
  if (effect & DROPEFFECT_COPY) return Qt::CopyAction;
  if (effect & DROPEFFECT_LINK) return Qt::LinkAction;
  return Qt::IgnoreAction;
}

DWORD KeysOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  DWORD keys = 0;
  if (buttons & Qt::LeftButton) keys |= MK_LBUTTON;
  if (buttons & Qt::RightButton) keys |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) keys |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) keys |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) keys |= MK_CONTROL;
  if (modifiers & Qt::AltModifier) keys |= MK_ALT;
  return keys;
}

// The toolkit drags only where a desktop shows our windows.
bool ToolkitDrags() {
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

QPixmap DragPixmap() {
  PixelBuffer pixels;
  if (!ImageHelper().Bitmap() || !GetBitmapPixels(ImageHelper().Bitmap(), pixels)) return {};
  QImage image(reinterpret_cast<const uchar*>(pixels.pixels.data()), pixels.width, pixels.height,
               pixels.hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  return QPixmap::fromImage(image.copy());
}

// Messages other than input wait in the queue while the toolkit drags; they are dispatched meanwhile.
void ServeQueue() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    if (IsMouseMessage(msg.message) || IsKeyMessage(msg.message)) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

// While the toolkit drags, the source is asked on each input whether the drag goes on (Esc, a released button,
// a changed modifier) and learns each change of the effect. Installed once the toolkit's drag runs, the
// watch sees input before the toolkit does: a cancel from the source ends the drag, a release the source
// does not take as a drop cancels it, and a drop happens as the toolkit does it.
class ToolkitDragWatch final : public QObject {
 public:
  ToolkitDragWatch(QDrag* drag, IDropSource* source) : source_(source) {
    QObject::connect(drag, &QDrag::actionChanged, this, [this](Qt::DropAction action) { Tell(EffectsOf(action)); });
    QTimer::singleShot(0, this, [this] { QGuiApplication::instance()->installEventFilter(this); });
  }
  ~ToolkitDragWatch() override { QGuiApplication::instance()->removeEventFilter(this); }

  // The toolkit reports only changes of its action, so a drop whose action the source last heard before
  // the hand-over (which told it "none") would look like no drop: the source hears the dropped effect.
  void Tell(DWORD effect) {
    if (effect == told_) return;
    told_ = effect;
    source_->GiveFeedback(effect);
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    DWORD keys = 0;
    bool release = false;
    switch (e->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        auto* ke = static_cast<QKeyEvent*>(e);
        if (ke->key() == Qt::Key_Escape && e->type() == QEvent::KeyPress) escape_ = true;
        keys = KeysOf(QGuiApplication::mouseButtons(), ke->modifiers());
        break;
      }
      case QEvent::MouseButtonRelease:
        release = true;
        [[fallthrough]];
      case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(e);
        keys = KeysOf(me->buttons(), me->modifiers());
        break;
      }
      default: return false;
    }
    const HRESULT answer = source_->QueryContinueDrag(escape_, keys);
    if (answer == DRAGDROP_S_CANCEL || (release && answer != DRAGDROP_S_DROP && !(keys & ButtonKeys))) {
      QDrag::cancel();
      return true;
    }
    return answer == S_OK && release;  // the source drags on with another button
  }

 private:
  IDropSource* source_;
  DWORD told_ = DROPEFFECT_NONE;  // the hand-over's feedback
  bool escape_ = false;
};

// The drag left our windows: the toolkit carries it on with the data object as MIME data, back over our
// windows too (the drop then reaches the target through ToolkitDragEvent with the data object itself).
HRESULT ToolkitDrag(IDataObject* data, IDropSource* source, DWORD okEffects, HWND from, DWORD* effect) {
  Window* root = from ? Root(Find(from)) : nullptr;
  QObject* owner = root && root->qt ? static_cast<QObject*>(root->qt) : QGuiApplication::instance();
  // The toolkit frees the drag when the peer has taken the data, which may be after the drop.
  auto* drag = new QDrag(owner);
  drag->setMimeData(DragMimeData(data));
  if (QPixmap pixmap = DragPixmap(); !pixmap.isNull()) drag->setPixmap(pixmap);
  QTimer serve;
  QObject::connect(&serve, &QTimer::timeout, ServeQueue);
  serve.start(20);
  ToolkitDragWatch watch(drag, source);
  Qt::DropAction action = drag->exec(ActionsOf(okEffects), ActionOf(okEffects & DROPEFFECT_MOVE ? DROPEFFECT_MOVE : okEffects));
  *effect = EffectsOf(action) & okEffects;
  if (action == Qt::IgnoreAction) return DRAGDROP_S_CANCEL;
  watch.Tell(*effect);
  return DRAGDROP_S_DROP;
}

// The drag of the toolkit over our windows.
struct ToolkitDragState {
  std::unique_ptr<DragLoop> loop;
  IDataObject* data = nullptr;

  // The drag is over for our windows: the target it is in leaves, and an error of its targets waits for the
  // report.
  void End() {
    if (loop) {
      loop->Leave();
      KeepDropError(loop->TakeError());
    }
    loop.reset();
    if (data) data->Release();
    data = nullptr;
  }
};

ToolkitDragState& Incoming() {
  static ToolkitDragState state;
  return state;
}

IDataObject*& CurrentClipboardObject() {
  static IDataObject* current = nullptr;
  return current;
}

}  // namespace

namespace gui {

QMimeData* DragMimeData(IDataObject* data) { return new DataObjectMime(data); }

void ToolkitDragEvent(Window* root, QEvent* e) {
  ToolkitDragState& in = Incoming();
  if (e->type() == QEvent::DragLeave) {
    in.End();
    return;
  }
  auto* de = static_cast<QDropEvent*>(e);
  if (e->type() == QEvent::DragEnter) {
    in.End();
    if (const auto* own = dynamic_cast<const DataObjectMime*>(de->mimeData())) {
      in.data = own->Data();
      in.data->AddRef();
    } else {
      in.data = new MimeDataObject(de->mimeData());
    }
    in.loop = std::make_unique<DragLoop>(in.data, nullptr, EffectsOf(de->possibleActions()));
  }
  // A drag whose target raised is refused without asking a target again, until it drops or leaves.
  DWORD effect = DROPEFFECT_NONE;
  if (in.loop && !in.loop->Failed() && root->qt) {
    const QPoint global = root->qt->mapToGlobal(de->position().toPoint());
    const POINT pt{global.x(), global.y()};
    const DWORD keys = KeysOf(de->buttons(), de->modifiers());
    if (e->type() == QEvent::Drop) {
      if (in.loop->Drop(pt, keys, &effect) != DRAGDROP_S_DROP) effect = DROPEFFECT_NONE;
    } else {
      in.loop->Track(pt, keys);
      effect = in.loop->Effect() & ~DROPEFFECT_SCROLL;
    }
  }
  if (e->type() == QEvent::Drop) in.End();
  de->setDropAction(ActionOf(effect));
  if (effect) de->accept();
  else de->ignore();
}

void ReportDropError() {
  if (!PendingDropError() || DragLoopDepth() > 0) return;
  const std::exception_ptr error = std::exchange(PendingDropError(), nullptr);
  try {
    std::rethrow_exception(error);
  } catch (...) {
    try {
      if (ApplicationHandleException) ApplicationHandleException(nullptr);
    } catch (...) {
      // a failing handler must not unwind into the queue
    }
  }
}

}  // namespace gui

HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target) {
  if (!target) return E_INVALIDARG;
  if (!IsWindow(hwnd)) return DRAGDROP_E_INVALIDHWND;
  if (FindRegistration(hwnd) != Registrations().end()) return DRAGDROP_E_ALREADYREGISTERED;
  target->AddRef();
  Registrations().push_back({hwnd, target});
  return S_OK;
}

HRESULT RevokeDragDrop(HWND hwnd) {
  auto it = FindRegistration(hwnd);
  if (it == Registrations().end()) return DRAGDROP_E_NOTREGISTERED;
  IDropTarget* target = it->target;
  Registrations().erase(it);
  target->Release();
  return S_OK;
}

IDropTarget* RegisteredDropTarget(HWND hwnd) {
  auto it = FindRegistration(hwnd);
  return it == Registrations().end() || !IsWindow(hwnd) ? nullptr : it->target;
}

DWORD OleKeyState() {
  DWORD keys = ModifierKeys();
  if (GetKeyState(VK_LBUTTON) < 0) keys |= MK_LBUTTON;
  if (GetKeyState(VK_RBUTTON) < 0) keys |= MK_RBUTTON;
  if (GetKeyState(VK_MBUTTON) < 0) keys |= MK_MBUTTON;
  return keys;
}

IDragSourceHelper* DragSourceHelper() { return &ImageHelper(); }
SHDRAGIMAGE CurrentDragImage() { return ImageHelper().Image(); }

HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect) {
  if (!data || !source || !effect) return E_INVALIDARG;
  *effect = DROPEFFECT_NONE;
  DWORD pos = GetMessagePos();  // where the queue last saw the mouse
  POINT pt{static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
  // The loop holds the capture (the window that had it keeps it meanwhile) and lets it go at the end.
  HWND captured = GetCapture() ? GetCapture() : WindowFromPoint(pt);
  if (captured) SetCapture(captured);
  DragLoopScope scope;
  DragLoop loop(data, source, okEffects);
  DWORD keys = OleKeyState();
  bool escape = false;
  bool outside = false;  // the pointer left our windows: the toolkit drags on
  loop.Track(pt, keys);
  HRESULT result = S_OK;
  while (!loop.Failed()) {
    result = source->QueryContinueDrag(escape, keys);
    if (result != S_OK) break;
    MSG msg;
    if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // A button released where no window of ours sees it still ends the drag.
      if (MsgWaitForInput(ButtonPollMs) != 0) keys = (keys & ~ButtonKeys) | (AsyncButtons() & keys);
      continue;
    }
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      result = DRAGDROP_S_CANCEL;
      break;
    }
    if (IsMouseMessage(msg.message)) {
      pt = msg.pt;
      keys = (static_cast<DWORD>(msg.wParam) & (ButtonKeys | MK_SHIFT | MK_CONTROL)) | (ModifierKeys() & MK_ALT);
      if ((keys & ButtonKeys) && !escape && ToolkitDrags() && !WindowFromPoint(pt)) {
        loop.Leave();
        source->GiveFeedback(DROPEFFECT_NONE);
        outside = !loop.Failed();
        break;
      }
    } else if (IsKeyMessage(msg.message)) {
      if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) escape = true;
      keys = (keys & ButtonKeys) | ModifierKeys();
    } else {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
      continue;
    }
    if ((keys & ButtonKeys) && !escape) loop.Track(pt, keys);
  }
  if (captured && outside && GetCapture() == captured) ReleaseCapture();
  if (outside) result = ToolkitDrag(data, source, okEffects, captured, effect);
  else if (result == DRAGDROP_S_DROP) result = loop.Drop(pt, keys, effect);
  else loop.Leave();
  if (captured && GetCapture() == captured) ReleaseCapture();
  ImageHelper().Clear();
  if (loop.Failed()) {  // refused; the error is reported once the caller is back at the queue
    KeepDropError(loop.TakeError());
    *effect = DROPEFFECT_NONE;
    result = DRAGDROP_S_CANCEL;
  }
  return result;
}

HRESULT OleSetClipboard(IDataObject* data) {
  IDataObject*& current = CurrentClipboardObject();
  if (!OpenClipboard(nullptr)) return CLIPBRD_E_CANT_OPEN;
  EmptyClipboard();
  if (data) {
    IEnumFORMATETC* formats = nullptr;
    if (Succeeded(data->EnumFormatEtc(DATADIR_GET, &formats)) && formats) {
      FORMATETC f;
      while (formats->Next(1, &f, nullptr) == S_OK) {
        if (!(f.tymed & TymedOf(f.cfFormat))) continue;
        f.tymed = TymedOf(f.cfFormat);
        STGMEDIUM m, copy;
        if (!Succeeded(data->GetData(&f, &m))) continue;
        if (m.tymed == f.tymed && Succeeded(CopyStgMedium(&m, &copy))) SetClipboardData(f.cfFormat, copy.handle);
        ReleaseStgMedium(&m);
      }
      formats->Release();
    }
    data->AddRef();
  }
  CloseClipboard();
  if (current) current->Release();
  current = data;
  return S_OK;
}

HRESULT OleGetClipboard(IDataObject** data) {
  if (!data) return E_INVALIDARG;
  *data = new ClipboardObject;
  return S_OK;
}

HRESULT OleIsCurrentClipboard(IDataObject* data) {
  return data && data == CurrentClipboardObject() ? S_OK : S_FALSE;
}

HRESULT OleFlushClipboard() {
  IDataObject*& current = CurrentClipboardObject();
  if (current) current->Release();
  current = nullptr;
  return S_OK;
}

}  // namespace qz
