// File names through drag and drop: CF_HDROP, "FileName", "FileNameW", the name maps, lists of Unicode
// strings; and virtual files: the file group descriptors and the file contents fetched one file at a time.
#pragma once

#include "dragdrop/DragDropText.h"

#include <array>

namespace qz {

// A list of UTF-16 strings; every index is checked ("Der Index der Liste überschreitet das Maximum (%d)").
class TUnicodeStrings : public TPersistent {
  QZ_CLASS(TUnicodeStrings, TPersistent)

 public:
  void Assign(TPersistent* source) override;
  void AssignTo(TPersistent* dest) override;
  virtual int Capacity() const { return Count(); }
  // Right for a list without spare room: Capacity() equals Count(), and TUnicodeStringsAdapter
  // inherits both. A class that keeps spare slots overrides the two together, as
  // TUnicodeStringList does.
  virtual void SetCapacity(int) {}
  virtual int Count() const = 0;
  virtual WideString Get(int index) const = 0;
  virtual void Put(int index, const WideString& text) = 0;
  virtual void Changed();
  virtual void Changing();
  virtual int Add(const WideString& text);
  virtual int IndexOf(const WideString& text) const;
  virtual void Insert(int index, const WideString& text) = 0;
  virtual void Clear() = 0;
  virtual void Delete(int index) = 0;
  virtual void Exchange(int a, int b);
  virtual void Move(int current, int target);
  void BeginUpdate();
  void EndUpdate();
  // The strings joined with CR LF between them.
  WideString Text() const;

  TMethodEvent<void(TObject*)> OnChange, OnChanging;

 protected:
  void Check(int index, int limit) const;
  int updateCount_ = 0;
};

// Keeps spare slots at the end: the size of items_ is the capacity, and count_ tells how many
// slots are in use. With 8 slots and 3 strings, Capacity() gives 8 and Count() gives 3, so a loop
// over the strings must stop at count_ and not at items_.size().
class TUnicodeStringList : public TUnicodeStrings {
  QZ_CLASS(TUnicodeStringList, TUnicodeStrings)

 public:
  int Capacity() const override { return static_cast<int>(items_.size()); }
  void SetCapacity(int capacity) override;
  int Count() const override { return count_; }
  WideString Get(int index) const override;
  void Put(int index, const WideString& text) override;
  void Insert(int index, const WideString& text) override;
  void Clear() override;
  void Delete(int index) override;

 private:
  std::vector<WideString> items_;
  int count_ = 0;
};

// An 8-bit string list (not owned) seen as a Unicode list.
class TUnicodeStringsAdapter : public TUnicodeStrings {
  QZ_CLASS(TUnicodeStringsAdapter, TUnicodeStrings)

 public:
  // The list must not be null and must outlive this view: Count(), Clear() and Delete() use the
  // pointer unchecked, and the last two change the owner's list itself.
  explicit TUnicodeStringsAdapter(TStrings* strings) : strings_(strings) {}
  int Count() const override { return strings_->Count(); }
  WideString Get(int index) const override;
  void Put(int index, const WideString& text) override;
  void Insert(int index, const WideString& text) override;
  void Clear() override { strings_->Clear(); }
  void Delete(int index) override { strings_->Delete(index); }

 private:
  TStrings* strings_;
};

// CF_HDROP: a 20-byte header and the zero-ended names, UTF-16 here.
class TFileClipboardFormat : public TCustomSimpleClipboardFormat {
  QZ_CLASS(TFileClipboardFormat, TCustomSimpleClipboardFormat)

 public:
  Word GetClipboardFormat() override { return CF_HDROP; }
  TUnicodeStringList* Files() { return &files_; }
  bool Wide() const { return wide_; }
  void Clear() override { files_.Clear(); }
  bool HasData() override { return files_.Count() > 0; }
  std::size_t GetSize() override;
  bool ReadData(const Byte* buffer, std::size_t size) override;
  bool WriteData(Byte* buffer, std::size_t size) override;
  bool Assign(TCustomDataFormat* format) override;
  bool AssignTo(TCustomDataFormat* format) override;

 private:
  TUnicodeStringList files_;
  bool wide_ = true;  // the names are written as UTF-16
};

// Has no field of its own. The name is held as the text of the base class, which also reads and
// writes the block; added here are the format number and the exchange with data formats. One text
// means one name, where TFileClipboardFormat carries a list.
class TAnsiFilenameClipboardFormat : public TCustomAnsiTextClipboardFormat {
  QZ_CLASS(TAnsiFilenameClipboardFormat, TCustomAnsiTextClipboardFormat)
 public:
  Word GetClipboardFormat() override;
  static void RegisterConversions();
  bool Assign(TCustomDataFormat* format) override;
  bool AssignTo(TCustomDataFormat* format) override;
};

class TUnicodeFilenameClipboardFormat : public TCustomUnicodeTextClipboardFormat {
  QZ_CLASS(TUnicodeFilenameClipboardFormat, TCustomUnicodeTextClipboardFormat)
 public:
  Word GetClipboardFormat() override;
  static void RegisterConversions();
  bool Assign(TCustomDataFormat* format) override;
  bool AssignTo(TCustomDataFormat* format) override;
};

class TAnsiFilenameMapClipboardFormat : public TCustomSimpleClipboardFormat {
  QZ_CLASS(TAnsiFilenameMapClipboardFormat, TCustomSimpleClipboardFormat)
 public:
  Word GetClipboardFormat() override;
  TStringList* FileMaps() { return &maps_; }
  void Clear() override { maps_.Clear(); }
  bool HasData() override { return maps_.Count() > 0; }
  std::size_t GetSize() override;
  bool ReadData(const Byte* buffer, std::size_t size) override;
  bool WriteData(Byte* buffer, std::size_t size) override;

 private:
  TStringList maps_;
};

class TUnicodeFilenameMapClipboardFormat : public TCustomSimpleClipboardFormat {
  QZ_CLASS(TUnicodeFilenameMapClipboardFormat, TCustomSimpleClipboardFormat)
 public:
  Word GetClipboardFormat() override;
  TUnicodeStringList* FileMaps() { return &maps_; }
  void Clear() override { maps_.Clear(); }
  bool HasData() override { return maps_.Count() > 0; }
  std::size_t GetSize() override;
  bool ReadData(const Byte* buffer, std::size_t size) override;
  bool WriteData(Byte* buffer, std::size_t size) override;

 private:
  TUnicodeStringList maps_;
};

// The meeting place of file names, whichever clipboard format brought them: Assign takes names
// from such a format and AssignTo gives them to one. HasData() and NeedsData() are exact opposites
// here, so a single name ends the need for more.
class TFileDataFormat : public TCustomDataFormat {
  QZ_CLASS(TFileDataFormat, TCustomDataFormat)

 public:
  explicit TFileDataFormat(TDragDropComponent* owner);
  static void RegisterDataConversions();
  TUnicodeStringList* Files() { return &files_; }
  bool Assign(TClipboardFormat* format) override;
  bool AssignTo(TClipboardFormat* format) override;
  void Clear() override { files_.Clear(); }
  bool HasData() override { return files_.Count() > 0; }
  bool NeedsData() override { return files_.Count() == 0; }

 private:
  TUnicodeStringList files_;
};

// Has its own list beside that of TFileDataFormat, so names can be present without maps.
class TFileMapDataFormat : public TCustomDataFormat {
  QZ_CLASS(TFileMapDataFormat, TCustomDataFormat)

 public:
  explicit TFileMapDataFormat(TDragDropComponent* owner);
  static void RegisterDataConversions();
  TUnicodeStringList* FileMaps() { return &maps_; }
  bool Assign(TClipboardFormat* format) override;
  bool AssignTo(TClipboardFormat* format) override;
  void Clear() override { maps_.Clear(); }
  bool HasData() override { return maps_.Count() > 0; }
  bool NeedsData() override { return maps_.Count() == 0; }

 private:
  TUnicodeStringList maps_;
};

// ---- virtual files ----------------------------------------------------------------------------------------

inline constexpr std::size_t DescriptorSizeA = 332;
// Both sizes are a head of 72 bytes and a name field of 260 characters of one or two bytes: 72 +
// 260 = 332 and 72 + 520 = 592. They must match the Windows structures byte for byte, as the
// blocks are laid out by them.
inline constexpr std::size_t DescriptorSizeW = 592;
using TFileDescriptorW = std::array<Byte, DescriptorSizeW>;

// Keeps the block in buffer_ as it travels: a 4-byte count, then descriptors of equal size.
// Storage is handled here, while the two subclasses supply the descriptor size through BlockSize
// and the access to the names through GetName and SetName.
class TFileGroupDescriptorCustomClipboardFormat : public TCustomSimpleClipboardFormat {
  QZ_CLASS(TFileGroupDescriptorCustomClipboardFormat, TCustomSimpleClipboardFormat)

 public:
  virtual AnsiString GetName(int index) const = 0;
  virtual void SetName(int index, const AnsiString& name) = 0;
  // Works in 64 bits because the count can be as large as a DWORD allows: 4294967295 * 592 + 4 is
  // far beyond 32 bits, and a wrapped product would make a short block look long enough.
  virtual std::uint64_t BlockSize(std::uint64_t count) const = 0;

  DWORD Count() const;
  void Clear() override { buffer_.clear(); }
  bool HasData() override { return Count() > 0; }
  // An empty buffer is 0 bytes and not the 4 of BlockSize(0), so DoSetData refuses it instead of
  // offering a block with a bare count.
  std::size_t GetSize() override { return buffer_.empty() ? 0 : static_cast<std::size_t>(BlockSize(Count())); }
  // Gets no length, so the block has to be complete, as long as BlockSize of its own count. Data
  // that may be cut short belongs in ReadData, which is told the size.
  void SetBuffer(const Byte* block);
  Byte* Allocate(DWORD count);
  const Byte* Buffer() const { return buffer_.empty() ? nullptr : buffer_.data(); }
  // Refuses a block shorter than its count demands.
  bool ReadData(const Byte* buffer, std::size_t size) override;
  bool WriteData(Byte* buffer, std::size_t size) override;

 protected:
  // The size is a parameter because the descriptors of the two subclasses differ in length. After
  // the 4-byte count, descriptor 2 of the wide form begins at 4 + 2 * 592 = 1188.
  Byte* Descriptor(int index, std::size_t size);
  const Byte* Descriptor(int index, std::size_t size) const;
  std::vector<Byte> buffer_;
};

class TAnsiFileGroupDescriptorClipboardFormat : public TFileGroupDescriptorCustomClipboardFormat {
  QZ_CLASS(TAnsiFileGroupDescriptorClipboardFormat, TFileGroupDescriptorCustomClipboardFormat)
 public:
  Word GetClipboardFormat() override;
  AnsiString GetName(int index) const override;
  void SetName(int index, const AnsiString& name) override;
  // Three files need 3 * 332 + 4 = 1000 bytes.
  std::uint64_t BlockSize(std::uint64_t count) const override { return count * DescriptorSizeA + 4; }
};

class TUnicodeFileGroupDescriptorClipboardFormat : public TFileGroupDescriptorCustomClipboardFormat {
  QZ_CLASS(TUnicodeFileGroupDescriptorClipboardFormat, TFileGroupDescriptorCustomClipboardFormat)
 public:
  Word GetClipboardFormat() override;
  AnsiString GetName(int index) const override;
  void SetName(int index, const AnsiString& name) override;
  std::uint64_t BlockSize(std::uint64_t count) const override { return count * DescriptorSizeW + 4; }
};

// The contents of the first file as one block of bytes.
class TFileContentsClipboardFormat : public TCustomAnsiStringClipboardFormat {
  QZ_CLASS(TFileContentsClipboardFormat, TCustomAnsiStringClipboardFormat)
 public:
  // lindex chooses the file whose contents are asked for, and 0 is the first. A drop of several
  // files thus yields one block here; TFileContentsStreamClipboardFormat is the class that goes on
  // to the others.
  TFileContentsClipboardFormat() { formatEtc_.lindex = 0; }
  Word GetClipboardFormat() override;
};

// The contents of every dropped file as a list of named streams (the names from the 8-bit descriptors).
class TFileContentsStreamClipboardFormat : public TClipboardFormat {
  QZ_CLASS(TFileContentsStreamClipboardFormat, TClipboardFormat)

 public:
  TFileContentsStreamClipboardFormat() { CreateFormat(TYMED_ISTREAM | TYMED_ISTORAGE); }
  Word GetClipboardFormat() override;
  static void RegisterConversions();
  void Clear() override { streams_.Clear(); }
  bool HasData() override { return streams_.Count() > 0; }
  bool AssignTo(TCustomDataFormat* format) override;
  // Asks for file after file until a refusal; media other than streams are skipped, a storage (no
  // compound files exist) ends the reading with false. A failing read raises.
  bool GetData(IDataObject* data) override;
  // The list owns its streams, so a pointer taken from it is dead after Clear().
  TStreamList* Streams() { return &streams_; }

 private:
  TStreamList streams_;
};

using TStreamRequestEvent = TMethodEvent<void(TObject* sender, int index, IStream*& stream)>;

// The contents of file i asked for when a target wants them.
class TFileContentsStreamOnDemandClipboardFormat : public TClipboardFormat {
  QZ_CLASS(TFileContentsStreamOnDemandClipboardFormat, TClipboardFormat)

 public:
  TFileContentsStreamOnDemandClipboardFormat() { CreateFormat(TYMED_HGLOBAL | TYMED_ISTREAM); }
  Word GetClipboardFormat() override;
  // One class for both directions: as a target it fetches contents from the dropped object, as a
  // source it produces them when asked.
  TConversionSides GetClassSides() const override { return {cvTarget, cvSource}; }
  void Clear() override { received_ = offered_ = false; }
  bool HasData() override { return received_ || offered_; }
  bool GetData(IDataObject* data) override;
  bool Assign(TCustomDataFormat* format) override;
  bool AssignTo(TCustomDataFormat* format) override;
  bool DoSetData(const FORMATETC& formatEtc, STGMEDIUM& medium) override;
  // The contents of file i from the dropped object (the caller releases the stream); null without.
  IStream* GetStream(int index);

  TStreamRequestEvent OnStreamRequest;

 private:
  bool received_ = false, offered_ = false;
};

// The names of a descriptor list (not owned) as 8-bit strings, with an object per name (not owned); only
// appending adds a descriptor.
class TFileDescriptorToFilenameStrings : public TStrings {
  QZ_CLASS(TFileDescriptorToFilenameStrings, TStrings)

 public:
  explicit TFileDescriptorToFilenameStrings(std::vector<TFileDescriptorW>* descriptors) : descriptors_(descriptors) {}
  void Insert(int index, const AnsiString& s) override;
  void Delete(int index) override;
  void Clear() override;

 protected:
  AnsiString Get(int index) const override;
  // Counts the descriptors and not objects_, so descriptors put straight into the vector show up
  // as names at once.
  int GetCount() const override { return static_cast<int>(descriptors_->size()); }
  TObject* GetObject(int index) const override;
  void PutObject(int index, TObject* object) override;

 private:
  std::vector<TFileDescriptorW>* descriptors_;
  // May be shorter than the list of names: with 3 descriptors added straight to the vector,
  // GetCount() gives 3 while this is empty. An index that is valid for a name needs its own check
  // here.
  std::vector<TObject*> objects_;  // none for names whose descriptors came in without the view
};

// Holds the descriptors in the wide form, while the contents stay with the on-demand format and
// are fetched file by file. Descriptor i and the contents asked for with index i belong together,
// so the order of the descriptors must not change between offering them and serving the contents.
class TVirtualFileStreamDataFormat : public TCustomDataFormat {
  QZ_CLASS(TVirtualFileStreamDataFormat, TCustomDataFormat)

 public:
  explicit TVirtualFileStreamDataFormat(TDragDropComponent* owner);
  static void RegisterDataConversions();
  bool Assign(TClipboardFormat* format) override;
  bool AssignTo(TClipboardFormat* format) override;
  void Clear() override;
  bool HasData() override;
  bool NeedsData() override;

  std::vector<TFileDescriptorW>& Descriptors() { return descriptors_; }
  TStrings* FileNames() { return &names_; }
  TFileContentsStreamOnDemandClipboardFormat* FileContentsClipboardFormat() const { return contents_; }

 private:
  std::vector<TFileDescriptorW> descriptors_;
  TFileDescriptorToFilenameStrings names_{&descriptors_};
  // These three pointers have no initial value, so the constructor has to set each one before a
  // method uses it.
  TFileContentsStreamOnDemandClipboardFormat* contents_;
  TAnsiFileGroupDescriptorClipboardFormat* ansiDescriptors_;
  TUnicodeFileGroupDescriptorClipboardFormat* wideDescriptors_;
  bool hasContents_ = false;
};

}  // namespace qz
