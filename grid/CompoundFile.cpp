// The compound file: a header, a sector allocation table (FAT) reached through the header's and the extra
// DIFAT sectors, a directory of 128-byte entries, and a mini stream with its own table for small streams.
#include "grid/CompoundFile.h"

#include <algorithm>
#include <cstring>

namespace qz {

namespace {

// EndOfChain closes a sector chain in either table; NoStream marks an absent sibling or child in
// the directory.
constexpr std::uint32_t EndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t NoStream = 0xFFFFFFFF;
// 109 words from 0x4C on fill the 512-byte header exactly: 76 + 436 = 512.
constexpr std::size_t HeaderDifatEntries = 109;
constexpr std::size_t EntrySize = 128;
constexpr std::size_t MiniSectorSize = 64;
constexpr std::uint8_t StreamEntry = 2;

[[noreturn]] void Broken(const char* what) { throw ECompoundFileError(AnsiString("Broken compound file: ") + what); }

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool SameName(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           return Upper(x) == Upper(y);
         });
}

// Copies the word because offset need not be aligned, and takes it in the machine's own byte
// order. The caller must make sure that offset + 4 lies within bytes.
std::uint32_t Read32(std::string_view bytes, std::size_t offset) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

void AppendWords(std::vector<std::uint32_t>& table, std::string_view bytes) {
  for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) table.push_back(Read32(bytes, at));
}

}  // namespace

// The order matters: the size check covers the fixed header offsets, Sector needs sectorSize_, and
// ReadDirectory follows chains through the fat_ that ReadFat fills.
TCompoundFile::TCompoundFile(std::string_view bytes) : bytes_(bytes) {
  if (bytes_.size() < 512 || !bytes_.starts_with(kCompoundFileSignature)) Broken("header");
  const unsigned shift = static_cast<unsigned char>(bytes_[0x1E]) | static_cast<unsigned char>(bytes_[0x1F]) << 8;
  if (shift != 9 && shift != 12) Broken("sector size");
  sectorSize_ = std::size_t{1} << shift;
  miniCutoff_ = Word32(0x38);
  ReadFat();
  ReadDirectory();
}

std::uint32_t TCompoundFile::Word32(std::size_t offset) const { return Read32(bytes_, offset); }

std::string_view TCompoundFile::Sector(std::uint32_t sector) const {
  // Sector 0 comes after the header, which takes up one whole sector: with 512-byte sectors,
  // sector 3 starts at 2048.
  const std::size_t offset = (std::size_t{sector} + 1) * sectorSize_;
  if (offset >= bytes_.size()) Broken("sector number");
  return bytes_.substr(offset, sectorSize_);  // a last sector may be cut short
}

std::vector<std::uint32_t> TCompoundFile::Chain(const std::vector<std::uint32_t>& table, std::uint32_t start,
                                                std::size_t limit) const {
  std::vector<std::uint32_t> chain;
  for (std::uint32_t s = start; s != EndOfChain; s = table[s]) {
    // A chain longer than limit must repeat a sector, so the length test ends a cycle. A start of
    // EndOfChain never gets here and gives an empty chain.
    if (s >= table.size() || s >= limit || chain.size() >= limit) Broken("chain");
    chain.push_back(s);
  }
  return chain;
}

std::string TCompoundFile::ReadChain(std::uint32_t start) const {
  std::string data;
  // ChainBytes may already have gathered into data; comparing the pointers tells that case from a
  // view into the file, which still has to be copied.
  if (const std::string_view bytes = ChainBytes(start, data); bytes.data() != data.data()) data = bytes;
  return data;
}

std::string_view TCompoundFile::ChainBytes(std::uint32_t start, std::string& storage) const {
  const std::vector<std::uint32_t> chain = Chain(fat_, start, bytes_.size() / sectorSize_);
  if (chain.empty()) return {};
  // Sectors 5, 6, 7 of 512 bytes are one run from 3072 to 4608, so no copy is made and storage
  // stays untouched.
  if (std::adjacent_find(chain.begin(), chain.end(), [](std::uint32_t a, std::uint32_t b) { return b != a + 1; }) ==
      chain.end()) {
    // The limit given to Chain counts the header too: a file of exactly ten sectors lets number 9
    // through, though it would start at the file's end. Sector raises for it.
    Sector(chain.back());  // the last sector lies in the file
    return bytes_.substr((std::size_t{chain.front()} + 1) * sectorSize_, chain.size() * sectorSize_);
  }
  storage.clear();
  storage.reserve(chain.size() * sectorSize_);
  for (std::uint32_t s : chain) storage += Sector(s);
  return storage;
}

void TCompoundFile::ReadFat() {
  const std::uint32_t fatSectors = Word32(0x2C);
  std::vector<std::uint32_t> difat;
  AppendWords(difat, bytes_.substr(0x4C, HeaderDifatEntries * 4));
  // Keeps fat_ from growing larger than the file itself.
  if (fatSectors > bytes_.size() / sectorSize_) Broken("FAT");
  std::uint32_t next = Word32(0x44);
  // Up to 109 FAT sectors need no turn of this loop. A looping DIFAT chain also ends, since each
  // turn adds entries until fatSectors is reached.
  for (std::uint32_t n = Word32(0x48); n > 0 && next != EndOfChain && difat.size() < fatSectors; --n) {
    const std::string_view sector = Sector(next);
    // The link to the next DIFAT sector is the last word, so a sector cut short has none to read.
    if (sector.size() < sectorSize_) Broken("DIFAT");
    AppendWords(difat, sector.substr(0, sectorSize_ - 4));
    next = Read32(sector, sectorSize_ - 4);
  }
  if (difat.size() < fatSectors) Broken("FAT");
  for (std::uint32_t i = 0; i < fatSectors; ++i) AppendWords(fat_, Sector(difat[i]));
}

void TCompoundFile::ReadDirectory() {
  const std::string directory = ReadChain(Word32(0x30));
  for (std::size_t at = 0; at + EntrySize <= directory.size(); at += EntrySize) {
    const std::string_view e = std::string_view(directory).substr(at, EntrySize);
    TEntry entry;
    // The length is in bytes and the name may end earlier at a zero: "Workbook" with its
    // terminator is 18 bytes, and the loop stops at i = 16.
    const std::size_t nameBytes = std::min<std::size_t>(static_cast<unsigned char>(e[0x40]), 64);
    for (std::size_t i = 0; i + 1 < nameBytes; i += 2) {
      const auto c = static_cast<char16_t>(static_cast<unsigned char>(e[i]) | static_cast<unsigned char>(e[i + 1]) << 8);
      if (c == 0) break;
      entry.name += c;
    }
    entry.type = static_cast<std::uint8_t>(e[0x42]);
    entry.left = Read32(e, 0x44);
    entry.right = Read32(e, 0x48);
    entry.child = Read32(e, 0x4C);
    entry.start = Read32(e, 0x74);
    entry.size = Read32(e, 0x78);
    if (sectorSize_ > 512) entry.size |= std::uint64_t{Read32(e, 0x7C)} << 32;  // the high half counts from version 4
    entries_.push_back(std::move(entry));
  }
  if (entries_.empty()) Broken("directory");
  // Entry 0 is the root; its start and size describe the mini stream, which itself lies in
  // ordinary sectors.
  const TEntry& root = entries_[0];
  if (root.size > 0) {
    miniStream_ = ReadChain(root.start);
    if (miniStream_.size() < root.size) Broken("mini stream");
    miniStream_.resize(root.size);
  }
  if (Word32(0x40) > 0) AppendWords(miniFat_, ReadChain(Word32(0x3C)));
}

bool TCompoundFile::ReadStream(std::u16string_view name, std::string_view& stream, std::string& storage) const {
  std::vector<bool> seen(entries_.size());
  std::vector<std::uint32_t> pending{entries_[0].child};
  while (!pending.empty()) {
    const std::uint32_t id = pending.back();
    pending.pop_back();
    if (id == NoStream) continue;
    // An entry reached twice means a loop or a shared branch, and would otherwise keep the walk
    // going.
    if (id >= entries_.size() || seen[id]) Broken("directory tree");
    seen[id] = true;
    const TEntry& entry = entries_[id];
    // The walk visits both siblings without relying on their sort order, and leaves child alone,
    // so streams inside nested storages are not found.
    pending.push_back(entry.left);
    pending.push_back(entry.right);
    if (entry.type != StreamEntry || !SameName(entry.name, name)) continue;
    if (entry.size < miniCutoff_) {
      storage.clear();
      // The limit rounds up: 130 bytes of mini stream make 3 mini sectors. It also keeps s * 64
      // inside miniStream_, where append may copy a short last piece.
      for (std::uint32_t s : Chain(miniFat_, entry.start, (miniStream_.size() + MiniSectorSize - 1) / MiniSectorSize))
        storage.append(miniStream_, s * MiniSectorSize, MiniSectorSize);
      stream = storage;
    } else {
      stream = ChainBytes(entry.start, storage);
    }
    // Chains come in whole sectors: a stream of 5000 bytes in 512-byte sectors has 5120, and the
    // rest is cut off.
    if (stream.size() < entry.size) Broken("stream size");
    stream = stream.substr(0, entry.size);
    return true;
  }
  return false;
}

}  // namespace qz
