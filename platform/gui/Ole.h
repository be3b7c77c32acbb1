// OLE data transfer: interfaces with reference counts, storage media, streams on global memory, drop
// targets of windows, the modal drag loop and the OLE clipboard.
#pragma once

#include "platform/gui/Metafiles.h"
#include "platform/gui/WinUser.h"
#include "platform/os/GlobalMemory.h"
#include "platform/rtl/Guid.h"

#include <atomic>
#include <cstdint>

namespace qz {

using CLIPFORMAT = Word;

inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = static_cast<HRESULT>(0x80040003);
inline constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064);
inline constexpr HRESULT DV_E_TYMED = static_cast<HRESULT>(0x80040069);
inline constexpr HRESULT DV_E_CLIPFORMAT = static_cast<HRESULT>(0x8004006A);
inline constexpr HRESULT DV_E_DVASPECT = static_cast<HRESULT>(0x8004006B);
inline constexpr HRESULT STG_E_MEDIUMFULL = static_cast<HRESULT>(0x80030070);
inline constexpr HRESULT DATA_S_SAMEFORMATETC = 0x00040130;
inline constexpr HRESULT DRAGDROP_S_DROP = 0x00040100;
inline constexpr HRESULT DRAGDROP_S_CANCEL = 0x00040101;
inline constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = 0x00040102;
inline constexpr HRESULT DRAGDROP_E_NOTREGISTERED = static_cast<HRESULT>(0x80040100);
inline constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = static_cast<HRESULT>(0x80040101);
inline constexpr HRESULT DRAGDROP_E_INVALIDHWND = static_cast<HRESULT>(0x80040102);
inline constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001);
inline constexpr HRESULT CLIPBRD_E_CANT_OPEN = static_cast<HRESULT>(0x800401D0);

inline bool Succeeded(HRESULT hr) { return hr >= 0; }

enum : DWORD {
  TYMED_NULL = 0, TYMED_HGLOBAL = 1, TYMED_FILE = 2, TYMED_ISTREAM = 4, TYMED_ISTORAGE = 8, TYMED_GDI = 16,
  TYMED_MFPICT = 32, TYMED_ENHMF = 64,
};
enum : DWORD { DVASPECT_CONTENT = 1 };
enum : DWORD { DATADIR_GET = 1, DATADIR_SET = 2 };
enum : DWORD {
  DROPEFFECT_NONE = 0, DROPEFFECT_COPY = 1, DROPEFFECT_MOVE = 2, DROPEFFECT_LINK = 4,
  DROPEFFECT_SCROLL = 0x80000000,
};
enum : DWORD { MK_ALT = 0x20 };  // beside the MK_* of mouse messages
enum : DWORD { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };
enum : DWORD { STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1 };

struct FORMATETC {
  CLIPFORMAT cfFormat = 0;
  void* ptd = nullptr;  // target device: always none here
  DWORD dwAspect = DVASPECT_CONTENT;
  LONG lindex = -1;
  DWORD tymed = TYMED_NULL;
};

// The interface every OLE object answers.
inline const TGUID IUnknownIID{0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class IUnknown {
 public:
  virtual HRESULT QueryInterface(const TGUID& iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

struct STATSTG {
  std::uint64_t cbSize = 0;
};

class IStream : public IUnknown {
 public:
  static const TGUID IID;
  virtual HRESULT Read(void* buffer, ULONG size, ULONG* read) = 0;
  virtual HRESULT Write(const void* buffer, ULONG size, ULONG* written) = 0;
  virtual HRESULT Seek(std::int64_t move, DWORD origin, std::uint64_t* newPosition) = 0;
  virtual HRESULT SetSize(std::uint64_t size) = 0;
  virtual HRESULT CopyTo(IStream* destination, std::uint64_t count, std::uint64_t* read, std::uint64_t* written) = 0;
  virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;
};

// Compound files do not exist here: nothing makes a storage, media of this kind never arrive.
class IStorage : public IUnknown {
 public:
  static const TGUID IID;
};

struct STGMEDIUM {
  DWORD tymed = TYMED_NULL;
  union {
    HGLOBAL hGlobal;
    IStream* pstm;
    IStorage* pstg;
    HBITMAP hBitmap;
    HENHMETAFILE hEnhMetaFile;
    HGLOBAL hMetaFilePict;  // a METAFILEPICT
    HANDLE handle;
  };
  IUnknown* pUnkForRelease = nullptr;
  STGMEDIUM() : hGlobal(nullptr) {}
};

class IEnumFORMATETC : public IUnknown {
 public:
  static const TGUID IID;
  virtual HRESULT Next(ULONG count, FORMATETC* formats, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumFORMATETC** enumerator) = 0;
};

class IDataObject : public IUnknown {
 public:
  static const TGUID IID;
  virtual HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT GetDataHere(const FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT QueryGetData(const FORMATETC* format) = 0;
  virtual HRESULT GetCanonicalFormatEtc(const FORMATETC* in, FORMATETC* out) = 0;
  virtual HRESULT SetData(const FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
  virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) = 0;
};

class IDropSource : public IUnknown {
 public:
  static const TGUID IID;
  virtual HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) = 0;
  virtual HRESULT GiveFeedback(DWORD effect) = 0;
};

// A data object whose transfer a target may carry on after the drop; here transfers always run at once.
class IAsyncOperation : public IUnknown {
 public:
  static const TGUID IID;
  virtual HRESULT SetAsyncMode(BOOL doOpAsync) = 0;
  virtual HRESULT GetAsyncMode(BOOL* isOpAsync) = 0;
  virtual HRESULT StartOperation(void* bindContext) = 0;
  virtual HRESULT InOperation(BOOL* inAsyncOp) = 0;
  virtual HRESULT EndOperation(HRESULT result, void* bindContext, DWORD effects) = 0;
};

class IDropTarget : public IUnknown {
 public:
  static const TGUID IID;
  virtual HRESULT DragEnter(IDataObject* data, DWORD keyState, POINT screenPoint, DWORD* effect) = 0;
  virtual HRESULT DragOver(DWORD keyState, POINT screenPoint, DWORD* effect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT Drop(IDataObject* data, DWORD keyState, POINT screenPoint, DWORD* effect) = 0;
};

// The picture a drop source shows under the cursor while it drags.
struct SHDRAGIMAGE {
  SIZE sizeDragImage{};
  POINT ptOffset{};
  HBITMAP hbmpDragImage = nullptr;
  COLORREF crColorKey = 0;
};
class IDragSourceHelper {
 public:
  // The helper takes the bitmap (freed when the drag ends).
  virtual HRESULT InitializeFromBitmap(SHDRAGIMAGE* image, IDataObject* data) = 0;

 protected:
  ~IDragSourceHelper() = default;
};
// The helper of the drag loop that runs next (or runs now).
IDragSourceHelper* DragSourceHelper();
// The picture the helper holds for the drag that runs next (or runs now): a null bitmap without one.
SHDRAGIMAGE CurrentDragImage();

// Counted per thread: S_OK for the thread's first call, S_FALSE while it is initialised already; each call is
// undone by one OleUninitialize.
HRESULT OleInitialize(void* reserved);
void OleUninitialize();

// Frees the medium by its kind (global memory, stream, GDI object, metafiles) or through pUnkForRelease; the medium is
// left empty.
void ReleaseStgMedium(STGMEDIUM* medium);
// A copy that owns its data: global memory copied, a stream referenced again, a GDI bitmap or palette and
// metafiles copied.
HRESULT CopyStgMedium(const STGMEDIUM* from, STGMEDIUM* to);
// A stream over the block (a new growable one when null); freed with the stream when deleteOnRelease.
HRESULT CreateStreamOnHGlobal(HGLOBAL memory, BOOL deleteOnRelease, IStream** stream);

HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target);
HRESULT RevokeDragDrop(HWND hwnd);
// The target registered for the window itself (tests and the loop).
IDropTarget* RegisteredDropTarget(HWND hwnd);
// The modal drag: returns DRAGDROP_S_DROP with the target's effect, DRAGDROP_S_CANCEL, or an error.
HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect);

// The clipboard: OleSetClipboard renders every global-memory format of the object, and its bitmap and
// palette, onto the clipboard (null empties it); OleGetClipboard answers a data object over the clipboard's
// content.
HRESULT OleSetClipboard(IDataObject* data);
HRESULT OleGetClipboard(IDataObject** data);
HRESULT OleIsCurrentClipboard(IDataObject* data);
HRESULT OleFlushClipboard();

// The key state (MK_*) of the mouse buttons and modifier keys as of the last message taken from the queue.
DWORD OleKeyState();

}  // namespace qz

namespace qz {

// Shell item identifier lists: each item is a 16-bit byte count (itself included) and the UTF-8 bytes of
// one component of an absolute path; a 16-bit zero ends the list. The desktop folder parses paths into
// lists, SHGetPathFromIDListW joins a list into its path.
void* CoTaskMemAlloc(SIZE_T size);
void CoTaskMemFree(void* memory);
// The size with the terminator; 0 for none.
UINT ILGetSize(const Byte* pidl);
Byte* ILClone(const Byte* pidl);

class IShellFolder : public IUnknown {
 public:
  static const TGUID IID;
  virtual HRESULT ParseDisplayName(HWND owner, void* bindContext, const char16_t* name, ULONG* eaten, Byte** pidl,
                                   ULONG* attributes) = 0;
};
HRESULT SHGetDesktopFolder(IShellFolder** folder);
// The path of the list into a buffer of 260 characters; FALSE for a longer path or a malformed list.
BOOL SHGetPathFromIDListW(const Byte* pidl, char16_t* path);


// The reference count and interface query of an object that offers one interface I: it answers I and
// IUnknown and frees itself when its last reference goes.
template <class I>
class TOleObject : public I {
 public:
  HRESULT QueryInterface(const TGUID& iid, void** object) override {
    *object = iid == I::IID || iid == IUnknownIID ? static_cast<I*>(this) : nullptr;
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (!left) delete this;
    return left;
  }

 protected:
  virtual ~TOleObject() = default;

 private:
  std::atomic<ULONG> refs_{1};
};

}  // namespace qz
