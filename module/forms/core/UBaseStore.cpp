/*
 * Keeps a percent and a tick for each article key, in memory and in a CSV file, and moves the
 * template's bytes between a stream and its own file. Load replaces the list in memory, Put
 * changes it there, and nothing reaches the disk before Save. Both files are written whole through
 * SaveFileReplacing. A file that cannot be opened loads as an empty list or as false, while errors
 * on saving reach the caller.
 */
#include "module/forms/core/UBaseStore.h"

#include "foundation/UCSVReader.h"
#include "foundation/UFileUtils.h"
#include "foundation/Ustrutils.h"

#include "platform/classes/Streams.h"
#include "platform/os/Handles.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/FileReplacing.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <openssl/evp.h>

#include <memory>

namespace qz {

namespace {

const char StoreFile[] = "_TAVOCDLL.HS";
const char TemplateFile[] = "_TAVOCDLL.RTF";

// Escapes first and quotes second; Load undoes the escaping with UnescapeCSVField. The comma also
// follows the last field, and Load reads just the first three.
AnsiString CsvField(std::string_view text) { return QuoteCSVField(EscapeCSVField(text), true) + ","; }

AnsiString ReadWholeFile(const AnsiString& name) {
  TFileStream file(name, fmOpenRead | fmShareDenyNone);
  AnsiString data(static_cast<std::size_t>(file.Size()), '\0');
  if (!data.empty()) file.ReadBuffer(data.data(), static_cast<Integer>(data.size()));
  return data;
}

}  // namespace

AnsiString Md5HexDigest(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
  static const char hex[] = "0123456789ABCDEF";
  AnsiString result;
  for (unsigned int i = 0; i < length; ++i) {
    // The high half of the byte comes first: 0x3F gives "3", then "F". Find compares keys exactly,
    // so a change of letter case here would orphan the saved entries.
    result += hex[digest[i] >> 4];
    result += hex[digest[i] & 15];
  }
  return result;
}

TBaseStore::TBaseStore(const AnsiString& folder) : folder_(folder) {}

AnsiString TBaseStore::FileName() const { return folder_ + StoreFile; }

void TBaseStore::ReleaseItem(void* data) { delete static_cast<TItem*>(data); }

TItem* TBaseStore::Item(Integer index) const { return static_cast<TItem*>(Items().Items(index)->Data); }

TItem* TBaseStore::Find(std::string_view key) const {
  for (Integer i = 0; i < Count(); ++i) {
    if (Item(i)->Key == key) return Item(i);
  }
  return nullptr;
}

TItem* TBaseStore::Put(const AnsiString& key, bool ticked, double percent) {
  TItem* item = Find(key);
  if (!item) item = Append(key);
  item->Percent = percent;
  item->Ticked = ticked ? 1 : 0;
  return item;
}

// The list owns the new item and frees it through ReleaseItem. Until the list entry holds the
// pointer, the unique_ptr keeps it, so an error in InsertLast leaks nothing.
TItem* TBaseStore::Append(const AnsiString& key) {
  auto item = std::make_unique<TItem>();
  item->Key = key;
  static_cast<TICStringPointerItem*>(Items().InsertLast())->Data = item.get();
  return item.release();
}

void TBaseStore::Load() {
  // Emptied before the file is looked at, so a missing file does not leave old entries behind.
  Clear();
  if (!FileExists(FileName())) return;
  TOwned<TStream> file;
  try {
    file.reset(new TFileStream(FileName(), fmOpenRead | fmShareDenyNone));
  } catch (const Exception&) {
    return;
  }
  TCSVReader reader(*file, ',');
  // The end is tested after a record is handled, so that the last one is not lost. Records are
  // appended unchecked; of two with the same key, Find returns the first.
  for (reader.First();; reader.Next()) {
    // a key that unescapes to nothing ("%") is no key either
    const AnsiString key = reader.FieldCount() > 0 ? UnescapeCSVField(reader.GetField(0)) : AnsiString();
    if (!key.empty()) {
      TItem* item = Append(key);
      item->Percent = static_cast<double>(SafeStrToFloat(UnescapeCSVField(reader.GetField(1))));
      item->Ticked = UnescapeCSVField(reader.GetField(2)) == "1" ? 1 : 0;
    }
    if (reader.Eof()) break;
  }
}

void TBaseStore::Save() const {
  AnsiString text;
  for (Integer i = 0; i < Count(); ++i) {
    const TItem* item = Item(i);
    if (i > 0) text += "\r\n";
    text += CsvField(item->Key) + CsvField(FloatToStr(item->Percent)) + CsvField(ByteToText(item->Ticked));
  }
  // An empty list still writes one line break, which Load skips as a record without a key.
  SaveFileReplacing(FileName(), text + "\r\n");
}

void TBaseStore::DeleteStore() {
  DeleteFile(FileName());
  Clear();
}

AnsiString TemplateFileName(const AnsiString& folder) { return folder + TemplateFile; }

bool LoadTemplateFile(const AnsiString& folder, TStream& rtf) {
  if (!FileExists(TemplateFileName(folder))) return false;
  try {
    // The file is read completely before rtf is touched, so a read error leaves the stream as it
    // was. On success its position is behind the data, and the caller has to rewind it.
    const AnsiString data = ReadWholeFile(TemplateFileName(folder));
    if (!data.empty()) rtf.WriteBuffer(data.data(), static_cast<Integer>(data.size()));
    return true;
  } catch (const Exception&) {
    return false;
  }
}

void SaveTemplateFile(const AnsiString& folder, TStream& rtf) {
  rtf.SetPosition(0);
  AnsiString data(static_cast<std::size_t>(rtf.Size()), '\0');
  if (!data.empty()) rtf.ReadBuffer(data.data(), static_cast<Integer>(data.size()));
  SaveFileReplacing(TemplateFileName(folder), data);
}

}  // namespace qz
