// The remembered article list ("_TAVOCDLL.HS": per article text digest the percent and the tick) and
// the statement template file ("_TAVOCDLL.RTF"), both in the program's folder.
#pragma once

#include "foundation/UBaseObject.h"

#include <string_view>

namespace qz {

class TStream;

// MD5 of the text's bytes as 32 upper-case hexadecimal digits; empty when hashing fails.
AnsiString Md5HexDigest(std::string_view text);

struct TItem {
  AnsiString Key;
  double Percent = 0;
  Byte Ticked = 0;
};

class TBaseStore : public TBaseObject {
  QZ_CLASS(TBaseStore, TBaseObject)

 public:
  // The list file lies in folder (with its trailing delimiter).
  explicit TBaseStore(const AnsiString& folder);
  AnsiString FileName() const;

  TItem* Item(Integer index) const;
  // The first item with that key, or nullptr.
  TItem* Find(std::string_view key) const;
  // Updates the item of that key, or appends one.
  TItem* Put(const AnsiString& key, bool ticked, double percent);
  // The items of the file; records without a key are skipped, a percent that is no number gives 0. A
  // missing or unreadable file leaves the list empty.
  void Load();
  // Writes a new file and puts it in place of the old one; on a failure the old file stays as it was
  // and the error passes on.
  void Save() const;
  // Deletes the file and empties the list.
  void DeleteStore();

  void ReleaseItem(void* data) override;

 protected:
  // Only Free (TOwned) releases the items: they go in BeforeDestruction.
  ~TBaseStore() override = default;

 private:
  TItem* Append(const AnsiString& key);

  AnsiString folder_;
};

// "_TAVOCDLL.RTF" in the folder.
AnsiString TemplateFileName(const AnsiString& folder);
// The template file's bytes into rtf (from its position); false when the file is missing or unreadable.
bool LoadTemplateFile(const AnsiString& folder, TStream& rtf);
// The whole of rtf as the template file, written as a new file put in place of the old one; errors pass on.
void SaveTemplateFile(const AnsiString& folder, TStream& rtf);


}  // namespace qz
