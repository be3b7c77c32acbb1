// A reader of the streams in the root storage of a compound file (the container of .xls workbooks).
#pragma once

#include "platform/rtl/Exceptions.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// The eight bytes a compound file starts with.
inline constexpr std::string_view kCompoundFileSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

// Raised for bytes that are no sound compound file.
QZ_DECLARE_EXCEPTION(ECompoundFileError, Exception);

class TCompoundFile {
 public:
  // Reads the header, the allocation tables and the directory of the bytes, which must outlive the reader;
  // raises ECompoundFileError.
  explicit TCompoundFile(std::string_view bytes);
  // The stream of that name (compared without regard to ASCII case) in the root storage; false when there is
  // none. A stream whose sectors follow one another is seen in place in the file's bytes, any other
  // is gathered into storage. Raises ECompoundFileError for a broken chain.
  bool ReadStream(std::u16string_view name, std::string_view& stream, std::string& storage) const;

 private:
  struct TEntry {
    std::u16string name;
    std::uint8_t type = 0;
    std::uint32_t left = 0, right = 0, child = 0, start = 0;
    std::uint64_t size = 0;
  };
  std::uint32_t Word32(std::size_t offset) const;
  std::string_view Sector(std::uint32_t sector) const;
  // The sectors of a chain in table, each checked against limit.
  std::vector<std::uint32_t> Chain(const std::vector<std::uint32_t>& table, std::uint32_t start,
                                   std::size_t limit) const;
  std::string ReadChain(std::uint32_t start) const;
  // A chain's bytes in place when its sectors follow one another, else gathered into storage.
  std::string_view ChainBytes(std::uint32_t start, std::string& storage) const;
  void ReadFat();
  void ReadDirectory();

  std::string_view bytes_;
  std::size_t sectorSize_ = 512;
  std::uint32_t miniCutoff_ = 4096;
  std::vector<std::uint32_t> fat_, miniFat_;
  std::vector<TEntry> entries_;
  std::string miniStream_;
};

}  // namespace qz
