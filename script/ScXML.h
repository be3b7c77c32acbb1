// The script engine's XML element tree: elements with a raw attribute text, read and written by a
// small reader and writer of its own (no character data, no escaping).
#pragma once

#include "platform/classes/Objects.h"
#include "platform/classes/Streams.h"

#include <memory>
#include <string_view>
#include <vector>

namespace qz {

class TscXMLItem : public TObject {
  QZ_CLASS(TscXMLItem, TObject)

 public:
  TscXMLItem() = default;
  // Frees the children and leaves the parent's child list.
  ~TscXMLItem() override;

  void Clear();
  TscXMLItem* Add();
  // Moves the item from its former parent to the end of this element's children.
  void AddItem(TscXMLItem* item);
  void InsertItem(int index, TscXMLItem* item);
  // Index of the first child of that name (without regard to case), -1 when there is none.
  int Find(std::string_view name) const;
  // The child of that name; appended when there is none.
  TscXMLItem* FindItem(std::string_view name);
  // The decoded value of an attribute of Text; empty when absent. EConvertError for a bad "&#" reference.
  AnsiString Prop(std::string_view name) const;
  TscXMLItem* Root();

  int Count() const { return static_cast<int>(items_.size()); }
  TscXMLItem* Items(int index) const { return items_.at(static_cast<std::size_t>(index)); }
  TscXMLItem* Parent() const { return parent_; }

  Integer Data = 0;  // the user's; never read, written or saved here
  AnsiString Name;
  AnsiString Text;  // the raw attribute text of the start tag

 private:
  void Detach(TscXMLItem* child);

  TscXMLItem* parent_ = nullptr;
  std::vector<TscXMLItem*> items_;  // owned
};

class TscXMLReader {
 public:
  // Reads from the stream's position; the stream is left after the last character consumed.
  explicit TscXMLReader(TStream* stream);
  TscXMLReader(const TscXMLReader&) = delete;
  TscXMLReader& operator=(const TscXMLReader&) = delete;
  ~TscXMLReader();

  void ReadPrologue();
  // The next tag's name and attribute text; an empty name at the end of the input.
  void NextTag(AnsiString& name, AnsiString& text);
  // Fills the element and its subtree; true when the tag read was a closing one (or the end).
  bool ReadTree(TscXMLItem* item);

 private:
  bool ReadTree(TscXMLItem* item, int depth);
  bool NextByte(char& c);

  TStream* stream_;
  std::unique_ptr<char[]> buffer_;
  Integer bufferIndex_ = 0;
  Integer bufferCount_ = 0;
  Int64 position_;
  Int64 size_;
  AnsiString lastTag_;
};

class TscXMLWriter {
 public:
  TscXMLWriter(TStream* stream, bool indentOutput) : stream_(stream), indentOutput_(indentOutput) {}

  void WritePrologue();
  void WriteLine(std::string_view piece);
  void WriteTree(const TscXMLItem* item);
  void Flush();

 private:
  void WriteItem(const TscXMLItem* item, int depth);

  TStream* stream_;
  bool indentOutput_;
  AnsiString buffer_;
};

class TscXMLDocument : public TObject {
  QZ_CLASS(TscXMLDocument, TObject)

 public:
  TscXMLDocument();

  void LoadFromStream(TStream* stream);
  void SaveToStream(TStream* stream) const;
  void LoadFromFile(std::string_view fileName);
  void SaveToFile(std::string_view fileName) const;

  TscXMLItem* Root() const { return root_.get(); }
  bool IndentOutput = false;

 private:
  std::unique_ptr<TscXMLItem> root_;
};

// Elements nested deeper than this make a load fail as an invalid file.
constexpr int MaxXMLDepth = 256;

}  // namespace qz
