/*
 * Reads and writes a tree of XML elements. Loading goes from the document to a reader, which takes
 * bytes through a buffer, cuts them into tags and builds the tree by recursion; text between tags
 * is dropped. Saving walks the tree and collects the pieces in a buffer that goes to the stream in
 * blocks. An element owns its children through plain pointers and a child points back to its
 * parent, so both sides of that link have to change together.
 */
#include "script/ScXML.h"

#include "platform/rtl/StrUtils.h"

#include <algorithm>

namespace qz {

namespace {

constexpr Integer ReadBufferSize = 4096;
constexpr std::size_t WriteBufferSize = 4096;

[[noreturn]] void InvalidFormat() { throw Exception("Invalid file format"); }

// "&#nn;" gives the character nn (low byte), "&quot;" a double quote; other "&" sequences stay.
AnsiString DecodeValue(std::string_view v) {
  AnsiString out;
  out.reserve(v.size());
  std::size_t i = 0;
  while (i < v.size()) {
    if (v[i] == '&') {
      if (v.compare(i, 6, "&quot;") == 0) {
        out += '"';
        i += 6;
        continue;
      }
      // In "&#65;" the semicolon is at index 4, so the digits are the 2 characters from index 2,
      // and 65 gives "A". With fewer than two characters after "&#" the text stays.
      if (i + 1 < v.size() && v[i + 1] == '#' && v.size() - (i + 2) >= 2) {
        const std::size_t semi = v.find(';', i + 2);
        if (semi != std::string_view::npos) {
          out += static_cast<char>(StrToInt(v.substr(i + 2, semi - i - 2)) & 0xFF);
          i = semi + 1;
          continue;
        }
      }
    }
    out += v[i++];
  }
  return out;
}

}  // namespace

// --- TscXMLItem ---

TscXMLItem::~TscXMLItem() {
  Clear();
  if (parent_) parent_->Detach(this);
}

void TscXMLItem::Clear() {
  std::vector<TscXMLItem*> children;
  // The list is emptied and parent_ cleared before the delete, so the child's destructor does not
  // call Detach on this element while the loop runs.
  children.swap(items_);
  for (TscXMLItem* child : children) {
    child->parent_ = nullptr;
    delete child;
  }
}

void TscXMLItem::Detach(TscXMLItem* child) {
  const auto it = std::find(items_.begin(), items_.end(), child);
  if (it != items_.end()) items_.erase(it);
  child->parent_ = nullptr;
}

TscXMLItem* TscXMLItem::Add() {
  auto* item = new TscXMLItem;
  AddItem(item);
  return item;
}

void TscXMLItem::AddItem(TscXMLItem* item) {
  if (item->parent_) item->parent_->Detach(item);
  items_.push_back(item);
  item->parent_ = this;
}

// AddItem unlinks the item and sets its parent; the item is then taken off the end and put in
// place. The index counts the children without the item: with A, B, C, InsertItem(1, C) gives A,
// C, B. An index out of range is clamped.
void TscXMLItem::InsertItem(int index, TscXMLItem* item) {
  AddItem(item);
  items_.pop_back();
  const auto at = static_cast<std::size_t>(std::clamp(index, 0, Count()));
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), item);
}

int TscXMLItem::Find(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiSameText(items_[static_cast<std::size_t>(i)]->Name, name)) return i;
  return -1;
}

TscXMLItem* TscXMLItem::FindItem(std::string_view name) {
  const int i = Find(name);
  if (i >= 0) return Items(i);
  TscXMLItem* item = Add();
  item->Name = AnsiString(name);
  return item;
}

// The leading blank makes the search match from the start of a name, so Name is not found in
// FileName="x". For Text Left="10" Top="20" and the name top, found is 10 and the pattern has 6
// characters, so start is 15, the first digit of 20. The value is cut from Text because the copy
// is in upper case.
AnsiString TscXMLItem::Prop(std::string_view name) const {
  const AnsiString text = AnsiUpperCase(" " + Text);
  const AnsiString pattern = AnsiUpperCase(" " + AnsiString(name) + "=\"");
  const std::size_t found = text.find(pattern);
  if (found == AnsiString::npos) return {};
  const std::size_t start = found + pattern.size() - 1;  // text has one leading blank more than Text
  const std::size_t end = Text.find('"', start);
  if (end == AnsiString::npos) return {};
  return DecodeValue(std::string_view(Text).substr(start, end - start));
}

TscXMLItem* TscXMLItem::Root() {
  TscXMLItem* item = this;
  while (item->parent_) item = item->parent_;
  return item;
}

// --- TscXMLReader ---

TscXMLReader::TscXMLReader(TStream* stream)
    : stream_(stream), buffer_(new char[ReadBufferSize]), position_(stream->Position()), size_(stream->Size()) {}

// The buffer reads ahead, so the stream is set back to what was consumed: after 100 characters
// from position 0 it stands at 100, not at 4096.
TscXMLReader::~TscXMLReader() { stream_->SetPosition(position_); }

bool TscXMLReader::NextByte(char& c) {
  if (position_ >= size_) return false;
  if (bufferIndex_ >= bufferCount_) {
    bufferCount_ = stream_->Read(buffer_.get(), ReadBufferSize);
    bufferIndex_ = 0;
    if (bufferCount_ <= 0) return false;
  }
  c = buffer_[static_cast<std::size_t>(bufferIndex_++)];
  ++position_;
  return true;
}

void TscXMLReader::NextTag(AnsiString& name, AnsiString& text) {
  name.clear();
  text.clear();
  AnsiString tag;
  bool inTag = false;
  char c;
  while (NextByte(c)) {
    if (!inTag) {
      if (c == '<') {
        inTag = true;
        tag.clear();
      }
      continue;
    }
    if (c == '<') InvalidFormat();
    if (c == '>') {
      if (!tag.empty() && tag.back() == ' ') tag.pop_back();
      const std::size_t blank = tag.find(' ');
      name = tag.substr(0, blank);
      if (blank != AnsiString::npos) text = tag.substr(blank + 1);
      return;
    }
    tag += c;
    if (tag.size() == 3 && tag == "!--") {
      // A comment ends at a ">" right after two hyphens; a third hyphen starts the count again.
      int hyphens = 0;
      while (NextByte(c)) {
        if (c == '-') {
          hyphens = hyphens == 2 ? 0 : hyphens + 1;
        } else if (c == '>' && hyphens == 2) {
          break;
        } else {
          hyphens = 0;
        }
      }
      inTag = false;
    }
  }
  if (inTag) InvalidFormat();
}

void TscXMLReader::ReadPrologue() {
  AnsiString name, text;
  NextTag(name, text);
  if (name.compare(0, 4, "?xml") != 0) InvalidFormat();
}

bool TscXMLReader::ReadTree(TscXMLItem* item) { return ReadTree(item, 0); }

// A closing tag returns true, which ends the caller's loop and discards the item it was read into.
// A self-closed element returns false at once, whether NextTag left the slash on the name or on
// the attribute text.
bool TscXMLReader::ReadTree(TscXMLItem* item, int depth) {
  NextTag(item->Name, item->Text);
  lastTag_ = item->Name;
  if (item->Name.empty() || item->Name[0] == '/') return true;
  if (item->Name.back() == '/') {
    item->Name.pop_back();
    return false;
  }
  if (!item->Text.empty() && item->Text.back() == '/') {
    item->Text.pop_back();
    return false;
  }
  // Checked after the self-closed cases, so at depth 256 such an element still passes and an
  // opened one fails.
  if (depth >= MaxXMLDepth) InvalidFormat();
  for (;;) {
    auto child = std::make_unique<TscXMLItem>();
    if (ReadTree(child.get(), depth + 1)) break;
    item->AddItem(child.release());
  }
  // lastTag_ now holds the tag that ended the loop, set by the innermost call. It is empty at the
  // end of the input, which closes open elements without an error.
  if (!lastTag_.empty() && !AnsiSameText(lastTag_, "/" + item->Name)) InvalidFormat();
  return false;
}

// --- TscXMLWriter ---

void TscXMLWriter::WritePrologue() { WriteLine("<?xml version=\"1.0\"?>"); }

void TscXMLWriter::WriteLine(std::string_view piece) {
  buffer_ += piece;
  if (indentOutput_) buffer_ += "\r\n";
  if (buffer_.size() > WriteBufferSize) Flush();
}

// Needed after the last WriteLine, as the writer has no destructor that would do it; WriteTree
// calls it itself.
void TscXMLWriter::Flush() {
  stream_->WriteBuffer(buffer_.data(), static_cast<Integer>(buffer_.size()));
  buffer_.clear();
}

void TscXMLWriter::WriteTree(const TscXMLItem* item) {
  WriteItem(item, 0);
  Flush();
}

void TscXMLWriter::WriteItem(const TscXMLItem* item, int depth) {
  const AnsiString indent(indentOutput_ ? static_cast<std::size_t>(2 * depth) : 0, ' ');
  AnsiString piece = indent + "<" + item->Name;
  if (!item->Text.empty()) {
    if (item->Text[0] != ' ') piece += ' ';
    piece += item->Text;
  }
  piece += item->Count() > 0 ? ">" : "/>";
  WriteLine(piece);
  if (item->Count() == 0) return;
  for (int i = 0; i < item->Count(); ++i) WriteItem(item->Items(i), depth + 1);
  WriteLine(indent + "</" + item->Name + ">");
}

// --- TscXMLDocument ---

TscXMLDocument::TscXMLDocument() : root_(std::make_unique<TscXMLItem>()) {}

void TscXMLDocument::LoadFromStream(TStream* stream) {
  // Drops the children; ReadTree then overwrites the root's name and text. A load that fails
  // midway leaves the children of the root that were complete.
  root_->Clear();
  TscXMLReader reader(stream);
  reader.ReadPrologue();
  reader.ReadTree(root_.get());
}

void TscXMLDocument::SaveToStream(TStream* stream) const {
  TscXMLWriter writer(stream, IndentOutput);
  writer.WritePrologue();
  writer.WriteTree(root_.get());
}

void TscXMLDocument::LoadFromFile(std::string_view fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

void TscXMLDocument::SaveToFile(std::string_view fileName) const {
  TMemoryStream content;
  SaveToStream(&content);
  content.SaveToFile(fileName);  // replaces the file only once written whole
}

}  // namespace qz
