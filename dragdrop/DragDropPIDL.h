// Shell item lists through drag and drop: "Shell IDList Array" (a parent folder's list and one relative list
// per item), its file-name view, and the conversion of file names into item lists.
#pragma once

#include "dragdrop/DragDropFile.h"

namespace qz {

// Item lists, each a private copy held as exactly its bytes (terminator included).
class TPIDLList {
 public:
  void Add(const Byte* pidl);
  void AddBytes(const std::string& bytes);
  void Assign(const TPIDLList& other);
  void Clear();
  int Count() const { return static_cast<int>(lists_.size()); }
  const std::string& Bytes(int index) const { return lists_.at(static_cast<std::size_t>(index)); }
  std::function<void()> OnChange;

 private:
  void Changed() {
    if (OnChange) OnChange();
  }
  std::vector<std::string> lists_;
};

// One file name per item (the parent not counted); read-only but for assign.
class TPIDLsToFilenamesStrings : public TUnicodeStrings {
  QZ_CLASS(TPIDLsToFilenamesStrings, TUnicodeStrings)

 public:
  explicit TPIDLsToFilenamesStrings(TPIDLList* lists) : lists_(lists) {}
  void Assign(TPersistent* source) override;
  int Count() const override { return lists_->Count() < 2 ? 0 : lists_->Count() - 1; }
  // Raises "Filename index out of range"; an item without a path gives an empty text.
  WideString Get(int index) const override;
  void Put(int, const WideString&) override {}
  void Insert(int, const WideString&) override {}
  void Clear() override {}
  void Delete(int) override {}

 private:
  TPIDLList* lists_;
};

class TPIDLClipboardFormat : public TCustomSimpleClipboardFormat {
  QZ_CLASS(TPIDLClipboardFormat, TCustomSimpleClipboardFormat)

 public:
  Word GetClipboardFormat() override;
  TPIDLList* Pidls() { return &pidls_; }
  TPIDLsToFilenamesStrings* Filenames() { return &names_; }
  void Clear() override { pidls_.Clear(); }
  bool HasData() override { return pidls_.Count() > 0; }
  std::size_t GetSize() override;
  // Offsets and lists are checked against the bytes that came.
  bool ReadData(const Byte* buffer, std::size_t size) override;
  bool WriteData(Byte* buffer, std::size_t size) override;
  bool Assign(TCustomDataFormat* format) override;
  bool AssignTo(TCustomDataFormat* format) override;

 private:
  TPIDLList pidls_;
  TPIDLsToFilenamesStrings names_{&pidls_};
};

class TPIDLDataFormat : public TCustomDataFormat {
  QZ_CLASS(TPIDLDataFormat, TCustomDataFormat)

 public:
  explicit TPIDLDataFormat(TDragDropComponent* owner);
  static void RegisterDataConversions();
  TPIDLList* Pidls() { return &pidls_; }
  TPIDLsToFilenamesStrings* Filenames() { return &names_; }
  bool Assign(TClipboardFormat* format) override;
  bool AssignTo(TClipboardFormat* format) override;
  void Clear() override { pidls_.Clear(); }
  bool HasData() override { return pidls_.Count() > 0; }
  bool NeedsData() override { return pidls_.Count() == 0; }

 private:
  TPIDLList pidls_;
  TPIDLsToFilenamesStrings names_{&pidls_};
};

// The names as the lists of their common parent folder and of each name relative to it; false (and no
// lists) when a name cannot be parsed. Raises "Invalid filename: %s" for a folder that cannot be parsed.
bool FilenamesToPidls(const TUnicodeStrings& names, TPIDLList& lists);

void RegisterPidlFormats();

}  // namespace qz
