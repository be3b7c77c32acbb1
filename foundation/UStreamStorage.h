// A string-to-integer hash of fixed bucket count, and named binary blocks collected in one memory stream.
#pragma once

#include "platform/classes/Streams.h"

#include <memory>
#include <vector>

namespace qz {

class TStringHash : public TObject {
  QZ_CLASS(TStringHash, TObject)

 public:
  struct THashItem {
    std::unique_ptr<THashItem> Next;
    AnsiString Key;
    Integer Value;
  };

  explicit TStringHash(Cardinal size) : buckets_(size) {}
  ~TStringHash() override { Clear(); }
  virtual Cardinal HashOf(const AnsiString& key);
  // In front of its chain: the newest item of a key is found first.
  void Add(const AnsiString& key, Integer value);
  // The link to the first item with exactly this key, or to the end of its chain.
  std::unique_ptr<THashItem>* Find(const AnsiString& key);
  // -1 when the key is missing.
  Integer ValueOf(const AnsiString& key);
  void Clear();

 private:
  std::vector<std::unique_ptr<THashItem>> buckets_;
};

// Entries: name length (4 bytes), the name in UTF-16, data size (8 bytes), the data; no header.
class TStreamStorage : public TObject {
  QZ_CLASS(TStreamStorage, TObject)

 public:
  TStreamStorage() : names_(50) {}
  // Nothing for an empty name or source; "Value with name "%s" already exists" for a duplicate.
  void AddStream(const WideString& name, TStream* source);
  TMemoryStream& Stream() { return stream_; }
  TStringHash& Names() { return names_; }

 private:
  void AddEntry(const WideString& name, Int64 size);

  TMemoryStream stream_;
  TStringHash names_;
  bool allowDuplicates_ = false;
  Int64 position_ = 0;
};

}  // namespace qz
