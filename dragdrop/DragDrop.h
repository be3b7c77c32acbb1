// The core of drag and drop: clipboard formats (one OLE representation each), data formats (one kind of
// data as the application sees it), the process-wide registry of conversions between them, the component
// bases of sources and targets, raw formats, and conversions between drop effects, drag types and keys.
#pragma once

#include "platform/classes/Components.h"
#include "platform/classes/Events.h"
#include "platform/controls/Controls.h"
#include "platform/gui/Ole.h"

#include <climits>
#include <memory>
#include <vector>

namespace qz {

enum TDragType { dtCopy, dtMove, dtLink };
using TDragTypes = TSet<TDragType>;  // as bits: the drop effects copy 1, move 2, link 4
enum TDragResult { drCopy, drMove, drLink, drCancel, drOutOfMemory, drAsync, drUnknown };
enum TConversionSide { cvTarget, cvSource };
using TConversionSides = TSet<TConversionSide>;  // as bits: target 1, source 2

class TCustomDataFormat;
class TClipboardFormats;

// One concrete OLE representation of data.
class TClipboardFormat : public TObject {
  QZ_CLASS(TClipboardFormat, TObject)

 public:
  TClipboardFormat() = default;
  // CreateFormatEtc: the FORMATETC copied whole.
  explicit TClipboardFormat(const FORMATETC& formatEtc) : formatEtc_(formatEtc) {}

  virtual bool DoGetData(IDataObject* source, const STGMEDIUM& medium) { return false; }
  virtual bool DoSetData(const FORMATETC& formatEtc, STGMEDIUM& medium) { return false; }
  // The base raises "Internal error: %s.%s needs implementation".
  virtual Word GetClipboardFormat();
  virtual void SetFormatNumber(Word number) { formatEtc_.cfFormat = number; }
  virtual AnsiString GetFormatName();
  // The base raises "%s.ClipboardFormat is read-only".
  virtual void SetFormatName(const AnsiString& name);
  virtual DWORD GetValidTymeds(IDataObject* data);
  virtual bool CanReadFrom(IDataObject* data);
  virtual bool MatchesFormatEtc(const FORMATETC& formatEtc);
  virtual bool GetData(IDataObject* data);
  // Reads and releases the medium (left empty), also when reading raises.
  virtual bool GetDataFromMedium(IDataObject* source, STGMEDIUM& medium);
  virtual bool WriteToDataObject(IDataObject* data, const FORMATETC& formatEtc, STGMEDIUM& medium);
  virtual bool Assign(TCustomDataFormat* format) { return false; }
  virtual bool AssignTo(TCustomDataFormat* format) { return false; }
  virtual void Clear() {}
  virtual bool HasData() { return true; }
  // The sides on which the class takes part whatever was registered.
  virtual TConversionSides GetClassSides() const { return {cvTarget}; }

  bool RenderToMedium(const FORMATETC& formatEtc, STGMEDIUM& medium);
  // The number is taken from GetClipboardFormat on first use.
  const FORMATETC& FormatEtc();
  TCustomDataFormat* DataFormat() const { return dataFormat_; }
  void SetDataFormat(TCustomDataFormat* format) { dataFormat_ = format; }

  // Enters (data class, clipboard class) into the conversion registry.
  static void RegisterDataConversion(TClass clipboardClass, TClass dataClass, int priority = INT_MAX,
                                     TConversionSides sides = {cvTarget});

 protected:
  // The default constructor's work: the format's own number (on first use), content aspect, index -1, the
  // storage kinds.
  void CreateFormat(DWORD tymed);
  FORMATETC formatEtc_;

 private:
  TCustomDataFormat* dataFormat_ = nullptr;
};

class TClipboardFormats {
 public:
  TClipboardFormats(TCustomDataFormat* dataFormat, bool ownsObjects)
      : dataFormat_(dataFormat), owns_(ownsObjects) {}
  ~TClipboardFormats() { Clear(); }
  TClipboardFormats(const TClipboardFormats&) = delete;
  TClipboardFormats& operator=(const TClipboardFormats&) = delete;

  int Add(TClipboardFormat* format);
  TClipboardFormat* FindFormat(TClass cls) const;
  // Raises "Clipboard format %s does not exist in %s's list of copatible formats" without one.
  TClipboardFormat* GetFormat(TClass cls) const;
  template <class F>
  F* Get() const { return static_cast<F*>(GetFormat(F::StaticClass())); }
  TClipboardFormat* FindFormatNumber(Word number) const;
  int Count() const { return static_cast<int>(items_.size()); }
  TClipboardFormat* Items(int index) const { return items_.at(static_cast<std::size_t>(index)); }
  // The other list's items as shared references; this list stops owning.
  void Assign(const TClipboardFormats& other);
  void Clear();

 private:
  std::vector<TClipboardFormat*> items_;
  TCustomDataFormat* dataFormat_;
  bool owns_;
};

class TDragDropComponent;

// One kind of data as the application sees it.
class TCustomDataFormat : public TObject {
  QZ_CLASS(TCustomDataFormat, TObject)

 public:
  explicit TCustomDataFormat(TDragDropComponent* owner);
  ~TCustomDataFormat() override;

  // CreateFor: a format not attached to any component, its compatible list filled for the side.
  void FillFor(TConversionSide side);

  virtual void Changing();
  virtual void Clear() {}
  virtual bool Assign(TClipboardFormat* format);
  virtual bool AssignTo(TClipboardFormat* format);
  virtual bool GetData(IDataObject* data);
  virtual bool HasData() { return false; }
  virtual bool NeedsData() { return !HasData(); }
  virtual bool CanReadFrom(IDataObject* data);
  virtual bool AcceptsFormat(const FORMATETC& formatEtc);

  TClipboardFormats& CompatibleFormats();
  TDragDropComponent* Owner() const { return owner_; }
  TMethodEvent<void(TCustomDataFormat*)> OnChanging;

  static void RegisterCompatibleFormat(TClass dataClass, TClass clipboardClass, int priority = 0,
                                       TConversionSides sides = {cvTarget});

 private:
  TDragDropComponent* owner_;
  std::unique_ptr<TClipboardFormats> compatible_;
};

// The data formats attached to a component; the list frees none of them.
class TDataFormats {
 public:
  virtual ~TDataFormats() = default;
  virtual int Add(TCustomDataFormat* format);
  int IndexOf(TCustomDataFormat* format) const;
  void Remove(TCustomDataFormat* format);
  int Count() const { return static_cast<int>(items_.size()); }
  TCustomDataFormat* Items(int index) const { return items_.at(static_cast<std::size_t>(index)); }

 private:
  std::vector<TCustomDataFormat*> items_;
};

// A component whose lifetime follows its owner, not reference counts.
class TInterfacedComponent : public TComponent {
  QZ_CLASS(TInterfacedComponent, TComponent)

 public:
  using TComponent::TComponent;
  HRESULT ComQueryInterface(const TGUID&, void** object) {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG ComAddRef() { return static_cast<ULONG>(-1); }
  ULONG ComRelease() { return static_cast<ULONG>(-1); }
};

class TDragDropComponent : public TInterfacedComponent {
  QZ_CLASS(TDragDropComponent, TInterfacedComponent)

 public:
  using TInterfacedComponent::TInterfacedComponent;
  TDataFormats* DataFormats() const { return dataFormats_.get(); }
  virtual void FillCompatibleFormats(TClass dataClass, TClipboardFormats& list) { list.Clear(); }

 protected:
  std::unique_ptr<TDataFormats> dataFormats_;
};

// The registry of conversions: which clipboard format classes convert to and from which data format classes.
class TDataFormatMap {
 public:
  struct Entry {
    TClass DataClass;
    TClass ClipboardClass;
    int Priority;
    TConversionSides Sides;
  };
  void Add(TClass dataClass, TClass clipboardClass, TConversionSides sides, int priority);
  int FindEntry(TClass dataClass, TClass clipboardClass) const;
  void GetCompatibleFormats(TClass dataClass, TClipboardFormats& list, TConversionSide side) const;
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

TDataFormatMap& DataFormatMap();
const std::vector<TClass>& DataFormatClasses();
// Adds the class once and runs its conversions' registration.
void RegisterDataFormatClass(TClass dataClass, void (*registerConversions)());

// A clipboard format standing for exactly one FORMATETC, holding whatever medium came.
class TRawClipboardFormat : public TClipboardFormat {
  QZ_CLASS(TRawClipboardFormat, TClipboardFormat)

 public:
  // Raises "The %s class can not be instantiated with the default constructor".
  TRawClipboardFormat();
  explicit TRawClipboardFormat(const FORMATETC& formatEtc) : TClipboardFormat(formatEtc) {}
  ~TRawClipboardFormat() override { ReleaseStgMedium(&medium_); }

  Word GetClipboardFormat() override { return formatEtc_.cfFormat; }
  void SetFormatName(const AnsiString& name) override;
  bool DoGetData(IDataObject* source, const STGMEDIUM& medium) override;
  bool DoSetData(const FORMATETC& formatEtc, STGMEDIUM& medium) override;
  bool Assign(TCustomDataFormat* format) override;
  bool AssignTo(TCustomDataFormat* format) override;
  bool HasData() override { return medium_.tymed != TYMED_NULL; }
  STGMEDIUM& Medium() { return medium_; }

 private:
  STGMEDIUM medium_;
};

class TRawDataFormat : public TCustomDataFormat {
  QZ_CLASS(TRawDataFormat, TCustomDataFormat)

 public:
  using TCustomDataFormat::TCustomDataFormat;
  void Clear() override;
  bool HasData() override;
  bool NeedsData() override;
};

// Conversions between OLE values and the types of drag and drop.
bool DropEffectToDragType(DWORD effect, TDragType& dragType);
DWORD DragTypesToDropEffect(TDragTypes types);
// The OLE key state (MK_ALT included) as a shift state.
TShiftState KeysToShiftState(DWORD keys);
DWORD ShiftStateToDropEffect(TShiftState shift, DWORD allowed, bool fallback);
TDragResult DropEffectToDragResult(DWORD effect);
POINT ClientToWindow(HWND hwnd, POINT point);
// Copies a medium through URLMON.DLL's CopyStgMedium.
bool CopyMedium(const STGMEDIUM& source, STGMEDIUM& destination);
AnsiString ClipboardFormatToName(UINT format);
// Raises "OLE error XXXXXXXX" for a failure code.
void RaiseOleError(HRESULT hr);

// The subsystem's start-up (once): OLE for the process.
void DragDropStartup();
// The subsystem's shutdown (once): later registrations do nothing; the registries are freed (one asked for
// afterwards is made again, with a line on standard error).
void DragDropShutdown();

}  // namespace qz
