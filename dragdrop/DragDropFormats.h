// Building blocks of the formats: one block of bytes through global memory or a stream, its 8-bit string,
// string-list and 32-bit variants, the shell's feedback formats and their data format, and generic formats
// for any registered name.
#pragma once

#include "dragdrop/DragDrop.h"
#include "platform/classes/StringLists.h"
#include "platform/classes/Streams.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qz {

// Reads the stream from its start in chunks of at most 1 MB until `size` bytes or its end, handing each
// chunk to `take`; nothing is reserved for the size the stream claims. S_OK, or the code of a failing read.
HRESULT ReadStreamChunks(IStream* stream, std::uint64_t size, const std::function<void(const Byte*, ULONG)>& take);

class TCustomSimpleClipboardFormat : public TClipboardFormat {
  QZ_CLASS(TCustomSimpleClipboardFormat, TClipboardFormat)

 public:
  TCustomSimpleClipboardFormat() { CreateFormat(TYMED_HGLOBAL | TYMED_ISTREAM); }

  bool DoGetData(IDataObject* source, const STGMEDIUM& medium) override;
  bool DoSetData(const FORMATETC& formatEtc, STGMEDIUM& medium) override;

  virtual bool ReadMediumData(const STGMEDIUM& medium, std::size_t size);
  // Takes the received bytes (exactly as many as came).
  virtual bool ReadData(const Byte* buffer, std::size_t size) { return false; }
  virtual bool ReadMediumInto(const STGMEDIUM& medium, std::size_t size, Byte* buffer);
  virtual bool WriteData(Byte* buffer, std::size_t size) { return false; }
  virtual std::size_t GetSize() { return 0; }
};

class TCustomAnsiStringClipboardFormat : public TCustomSimpleClipboardFormat {
  QZ_CLASS(TCustomAnsiStringClipboardFormat, TCustomSimpleClipboardFormat)

 public:
  const AnsiString& Data() const { return data_; }
  void SetData(const AnsiString& data) { data_ = data; }
  void Clear() override { data_.clear(); }
  bool HasData() override { return !data_.empty(); }
  std::size_t GetSize() override { return data_.size(); }
  bool ReadData(const Byte* buffer, std::size_t size) override;
  bool WriteData(Byte* buffer, std::size_t size) override;

 protected:
  AnsiString data_;
  bool trimZeroes_ = false;
};

class TCustomStringListClipboardFormat : public TCustomSimpleClipboardFormat {
  QZ_CLASS(TCustomStringListClipboardFormat, TCustomSimpleClipboardFormat)

 public:
  TStringList* Lines() { return &lines_; }
  void Clear() override { lines_.Clear(); }
  bool HasData() override { return lines_.Count() > 0; }
  std::size_t GetSize() override { return lines_.Text().size() + 1; }
  // The text ends at the first zero byte or at the end of what came.
  bool ReadData(const Byte* buffer, std::size_t size) override;
  bool WriteData(Byte* buffer, std::size_t size) override;

 private:
  TStringList lines_;
};

class TCustomDWORDClipboardFormat : public TCustomSimpleClipboardFormat {
  QZ_CLASS(TCustomDWORDClipboardFormat, TCustomSimpleClipboardFormat)

 public:
  DWORD Value() const { return value_; }
  void SetValue(DWORD value) { value_ = value; }
  bool ValueAsBoolean() const { return value_ != 0; }
  void SetValueAsBoolean(bool value) { value_ = value ? 1 : 0; }
  void Clear() override { value_ = 0; }
  bool HasData() override { return true; }
  std::size_t GetSize() override { return 4; }
  // Fewer than four bytes are refused.
  bool ReadData(const Byte* buffer, std::size_t size) override;
  bool WriteData(Byte* buffer, std::size_t size) override;

 private:
  DWORD value_ = 0;
};

#define QZ_FEEDBACK_FORMAT(Name, Sides)                                    \
  class Name : public TCustomDWORDClipboardFormat {                       \
    QZ_CLASS(Name, TCustomDWORDClipboardFormat)                            \
                                                                           \
   public:                                                                 \
    Word GetClipboardFormat() override;                                    \
    TConversionSides GetClassSides() const override { return Sides; }      \
  };

QZ_FEEDBACK_FORMAT(TPreferredDropEffectClipboardFormat, TConversionSides{cvTarget})
QZ_FEEDBACK_FORMAT(TPerformedDropEffectClipboardFormat, TConversionSides{cvSource})
QZ_FEEDBACK_FORMAT(TLogicalPerformedDropEffectClipboardFormat, TConversionSides{cvSource})
QZ_FEEDBACK_FORMAT(TPasteSucceededClipboardFormat, TConversionSides{cvSource})
QZ_FEEDBACK_FORMAT(TInShellDragLoopClipboardFormat, TConversionSides{cvTarget})
#undef QZ_FEEDBACK_FORMAT

class TTargetCLSIDClipboardFormat : public TCustomSimpleClipboardFormat {
  QZ_CLASS(TTargetCLSIDClipboardFormat, TCustomSimpleClipboardFormat)

 public:
  Word GetClipboardFormat() override;
  TConversionSides GetClassSides() const override { return {cvSource}; }
  const TGUID& Clsid() const { return clsid_; }
  void SetClsid(const TGUID& clsid) { clsid_ = clsid; }
  void Clear() override { clsid_ = TGUID{}; }
  bool HasData() override { return clsid_ != TGUID{}; }
  std::size_t GetSize() override { return 16; }
  bool ReadData(const Byte* buffer, std::size_t size) override;
  bool WriteData(Byte* buffer, std::size_t size) override;

 private:
  TGUID clsid_;
};

// The shell's feedback values between a source and a target.
class TFeedbackDataFormat : public TCustomDataFormat {
  QZ_CLASS(TFeedbackDataFormat, TCustomDataFormat)

 public:
  using TCustomDataFormat::TCustomDataFormat;
  static void RegisterDataConversions();

  bool Assign(TClipboardFormat* format) override;
  bool AssignTo(TClipboardFormat* format) override;
  void Clear() override;
  bool HasData() override;
  bool NeedsData() override;

  DWORD PreferredDropEffect() const { return preferred_; }
  void SetPreferredDropEffect(DWORD value);
  DWORD PerformedDropEffect() const { return performed_; }
  void SetPerformedDropEffect(DWORD value);
  DWORD LogicalPerformedDropEffect() const { return logicalPerformed_; }
  DWORD PasteSucceeded() const { return pasteSucceeded_; }
  bool InShellDragLoop() const { return inShellDragLoop_; }
  void SetInShellDragLoop(bool value);
  const TGUID& TargetClassId() const { return targetClassId_; }

 private:
  DWORD preferred_ = 0, performed_ = 0, logicalPerformed_ = 0, pasteSucceeded_ = 0;
  bool inShellDragLoop_ = false, inShellDragLoopKnown_ = false;
  TGUID targetClassId_;
};

// Raw bytes under any registered name.
class TGenericClipboardFormat : public TCustomAnsiStringClipboardFormat {
  QZ_CLASS(TGenericClipboardFormat, TCustomAnsiStringClipboardFormat)

 public:
  TConversionSides GetClassSides() const override { return {cvTarget, cvSource}; }
  void SetFormatName(const AnsiString& name) override;
  AnsiString GetFormatName() override { return name_; }
  Word GetClipboardFormat() override;
  bool Assign(TCustomDataFormat* format) override;
  bool AssignTo(TCustomDataFormat* format) override;

 private:
  AnsiString name_;
};

class TGenericDataFormat : public TCustomDataFormat {
  QZ_CLASS(TGenericDataFormat, TCustomDataFormat)

 public:
  using TCustomDataFormat::TCustomDataFormat;
  void AddFormat(const AnsiString& name);
  const AnsiString& Data() const { return data_; }
  void SetData(const AnsiString& data);
  void SetDataBuffer(const void* buffer, std::size_t size);
  std::size_t GetSize() const { return data_.size(); }
  std::size_t GetDataBuffer(void* buffer, std::size_t size) const;
  void Clear() override;
  bool HasData() override { return !data_.empty(); }
  bool NeedsData() override { return data_.empty(); }

 private:
  AnsiString data_;
};

// Named streams, owned; each change is announced before it happens.
class TStreamList {
 public:
  TStreamList() = default;
  TStreamList(const TStreamList&) = delete;
  TStreamList& operator=(const TStreamList&) = delete;

  int Add(TStream* stream, const AnsiString& name);
  int Count() const { return static_cast<int>(items_.size()); }
  TStream* Streams(int index) const { return items_.at(static_cast<std::size_t>(index)).second.get(); }
  const AnsiString& Names(int index) const { return items_.at(static_cast<std::size_t>(index)).first; }
  // Takes the other list's streams over, leaving it empty.
  void Assign(TStreamList& other);
  void Clear();

  TNotifyEvent OnChanging;

 private:
  void Changing();
  std::vector<std::pair<AnsiString, std::unique_ptr<TStream>>> items_;
};

// Data as named streams (the contents of dropped virtual files).
class TDataStreamDataFormat : public TCustomDataFormat {
  QZ_CLASS(TDataStreamDataFormat, TCustomDataFormat)

 public:
  explicit TDataStreamDataFormat(TDragDropComponent* owner);
  TStreamList* Streams() { return &streams_; }
  void Clear() override;
  bool HasData() override { return streams_.Count() > 0; }

 private:
  TStreamList streams_;
};

// An OLE stream over a stream object it owns. A reader that never seeks reads from the start; Stat gives
// no name; CopyTo with a count of -1 copies everything, from the start when the position is at the end.
class TFixedStreamAdapter final : public TOleObject<IStream> {
 public:
  explicit TFixedStreamAdapter(TStream* stream) : stream_(stream) {}
  HRESULT Read(void* buffer, ULONG size, ULONG* read) override;
  HRESULT Write(const void* buffer, ULONG size, ULONG* written) override;
  HRESULT Seek(std::int64_t move, DWORD origin, std::uint64_t* newPosition) override;
  HRESULT SetSize(std::uint64_t size) override;
  HRESULT CopyTo(IStream* destination, std::uint64_t count, std::uint64_t* read, std::uint64_t* written) override;
  HRESULT Stat(STATSTG* stat, DWORD flags) override;

 private:
  std::unique_ptr<TStream> stream_;
  bool positioned_ = false;
};

}  // namespace qz
