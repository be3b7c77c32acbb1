/*
 * Appends named blocks to one memory stream and remembers in a hash where each block's size field
 * lies. AddStream writes an entry through AddEntry and puts the data directly behind it, so
 * nothing may be written between the two. The same hash finds a name that was used before.
 */
#include "foundation/UStreamStorage.h"

#include "foundation/Ustrutils.h"
#include "platform/classes/Filers.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Format.h"

namespace qz {

Cardinal TStringHash::HashOf(const AnsiString& key) { return ElfHash(key); }

void TStringHash::Add(const AnsiString& key, Integer value) {
  auto& head = buckets_[HashOf(key) % buckets_.size()];
  // The old head moves into the new item's Next before the new item becomes the head, so the chain
  // keeps an owner throughout.
  head = std::unique_ptr<THashItem>(new THashItem{std::move(head), key, value});
}

std::unique_ptr<TStringHash::THashItem>* TStringHash::Find(const AnsiString& key) {
  std::unique_ptr<THashItem>* link = &buckets_[HashOf(key) % buckets_.size()];
  while (*link && (*link)->Key != key) link = &(*link)->Next;
  return link;
}

Integer TStringHash::ValueOf(const AnsiString& key) {
  std::unique_ptr<THashItem>* link = Find(key);
  return *link ? (*link)->Value : -1;
}

void TStringHash::Clear() {
  for (auto& head : buckets_)
    while (head) head = std::move(head->Next);  // one by one: no deep recursion on long chains
}

void TStreamStorage::AddEntry(const WideString& name, Int64 size) {
  AnsiString key = WideToAnsi(name);
  if (!allowDuplicates_ && names_.ValueOf(key) != -1)
    throw Exception(Format("Value with name \"%s\" already exists", {key}));
  stream_.Seek(Int64{0}, soEnd);
  {
    TWriter w(&stream_, 4096);
    w.WriteLE(static_cast<std::int32_t>(name.size() * 2));
    for (char16_t c : name) w.WriteLE(static_cast<Word>(c));
    // Flushed before the position is read, since bytes still in the writer's buffer would not
    // count in it.
    w.FlushBuffer();
  }
  // The position of the size field: a first entry named "ab" has 4 bytes of length and 4 of name,
  // so 8 is stored.
  names_.Add(key, static_cast<Integer>(stream_.Position()));
  TWriter w(&stream_, 16);
  w.WriteLE(size);
  w.FlushBuffer();
}

void TStreamStorage::AddStream(const WideString& name, TStream* source) {
  if (name.empty() || !source || source->Size() == 0) return;
  AddEntry(name, source->Size());
  // A count of 0 copies the whole source from its start, whatever its position.
  stream_.CopyFrom(source, 0);
  position_ = stream_.Position();
}

}  // namespace qz
