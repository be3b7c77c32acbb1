/*
 * Turns the text form of a form description into live components. Parser splits the text into
 * tokens, and ParseNode builds a tree of nodes and values from them without touching a component.
 * TFormReader then applies the tree: published properties are set through their property info,
 * other data through the registered readers. References to components wait in fixups_, so one or
 * more Read calls must be followed by Finish, which resolves them and ends the loading state.
 * InitInheritedComponent runs this sequence with the texts registered for a class and its
 * ancestors.
 */
#include "platform/controls/FormReader.h"

#include "platform/classes/Collections.h"
#include "platform/classes/StringLists.h"
#include "platform/classes/Synchronizer.h"
#include "platform/controls/ControlClasses.h"
#include "platform/controls/ControlsConsts.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <cctype>
#include <cstring>
#include <map>
#include <mutex>

namespace qz {

// ---- parser -------------------------------------------------------------------------------------------

namespace {

enum TokenKind { tokEnd, tokIdent, tokInt, tokNumber, tokText, tokChar, tokBinary };

// Which field counts depends on kind: ch for tokChar, bytes for tokBinary, text for the others,
// none at the end. line is where the token starts, the line that Error reports.
struct Token {
  TokenKind kind = tokEnd;
  AnsiString text;  // identifier, number text, string value (Windows-1252)
  char ch = 0;
  TBytes bytes;
  int line = 1;
};

// Looks one token ahead: tok_ is the next token not yet taken, and the constructor reads the
// first. The parser keeps a view of the text, so the text must outlive it.
class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) { Next(); }

  const Token& Peek() const { return tok_; }
  // Copies the token because Next overwrites tok_. At the end of the text it keeps returning
  // tokEnd, so loops must test for that or call something that raises an error.
  Token Take() {
    Token t = tok_;
    Next();
    return t;
  }
  bool IsChar(char c) const { return tok_.kind == tokChar && tok_.ch == c; }
  bool IsIdent(std::string_view name) const { return tok_.kind == tokIdent && SameText(tok_.text, name); }
  [[noreturn]] void Error(const AnsiString& what) const { throw EParserError(Format(SParseError, {what, tok_.line})); }
  void ExpectChar(char c) {
    if (!IsChar(c)) Error(Format(SCharExpected, {AnsiString(1, c)}));
    Next();
  }
  AnsiString ExpectIdent() {
    if (tok_.kind != tokIdent) Error(SIdentifierExpected);
    return Take().text;
  }

 private:
  // The cast to unsigned char keeps bytes from 128 up positive, so that they cannot be mistaken
  // for the -1 at the end.
  int Get() { return pos_ < s_.size() ? static_cast<unsigned char>(s_[pos_]) : -1; }

  // Skips white space and line comments by turns until neither follows. A comment is skipped up to
  // its line break and not past it, so the white space loop counts the line.
  void Next() {
    for (;;) {
      while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) {
        if (s_[pos_] == '\n') ++line_;
        ++pos_;
      }
      if (s_.substr(pos_, 2) == "//") {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
        continue;
      }
      break;
    }
    // The new token gets its line before its text is read, so an error inside a string or binary
    // block names the line where it began. The default kind, tokEnd, stays when nothing is left.
    tok_ = Token{};
    tok_.line = line_;
    int c = Get();
    if (c < 0) return;
    if (std::isalpha(c) || c == '_') {
      std::size_t start = pos_;
      while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_')) ++pos_;
      tok_.kind = tokIdent;
      tok_.text = AnsiString(s_.substr(start, pos_ - start));
    } else if (std::isdigit(c) || c == '$') {
      ReadNumber();
    } else if (c == '\'' || c == '#') {
      ReadString();
    } else if (c == '{') {
      ReadBinary();
    } else {
      tok_.kind = tokChar;
      tok_.ch = static_cast<char>(c);
      ++pos_;
    }
  }

  // Reads no sign; ParseValue deals with that. A point belongs to the number only when a digit
  // follows, and a fraction or an exponent makes it a tokNumber. "$1F" and "12" are tokInt, "1.5"
  // and "2e3" are tokNumber.
  void ReadNumber() {
    std::size_t start = pos_;
    if (s_[pos_] == '$') {
      ++pos_;
      while (pos_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      tok_.kind = tokInt;
    } else {
      bool isFloat = false;
      while (pos_ < s_.size()) {
        char ch = s_[pos_];
        if (std::isdigit(static_cast<unsigned char>(ch))) ++pos_;
        else if (ch == '.' && pos_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_ + 1]))) {
          isFloat = true;
          ++pos_;
        } else if ((ch == 'e' || ch == 'E') && pos_ + 1 < s_.size() &&
                   (std::isdigit(static_cast<unsigned char>(s_[pos_ + 1])) || s_[pos_ + 1] == '-' || s_[pos_ + 1] == '+')) {
          isFloat = true;
          pos_ += 2;
        } else break;
      }
      tok_.kind = isFloat ? tokNumber : tokInt;
    }
    // Taken before a type suffix is skipped, so "1.5s" leaves the text "1.5". After a whole number
    // the letter is not skipped and becomes a token of its own.
    tok_.text = AnsiString(s_.substr(start, pos_ - start));
    // Float type suffixes (single, currency, date).
    if (pos_ < s_.size() && std::strchr("sScCdD", s_[pos_]) && tok_.kind == tokNumber) ++pos_;
  }

  // 'quoted' parts (UTF-8, '' for a quote) and #nnn character codes, adjacent.
  void ReadString() {
    // Joins the parts until something other than a quote or # follows. 'It''s' gives It's, and
    // 'a'#39'b' gives a'b.
    AnsiString out;
    for (;;) {
      int c = Get();
      if (c == '\'') {
        ++pos_;
        std::string utf8;
        for (;;) {
          // A quoted part has to close on its own line; longer texts are joined with + in
          // ParseValue.
          if (pos_ >= s_.size() || s_[pos_] == '\n') Error(SInvalidString);
          if (s_[pos_] == '\'') {
            if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\'') {
              utf8 += '\'';
              pos_ += 2;
              continue;
            }
            ++pos_;
            break;
          }
          utf8 += s_[pos_++];
        }
        // Converted part by part, because the character codes are added to out in Windows-1252
        // already and must not pass through the UTF-8 conversion.
        out += Utf8ToAnsi(utf8);
      } else if (c == '#') {
        ++pos_;
        std::size_t start = pos_;
        while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        if (start == pos_) Error(SInvalidString);
        // Six digits at most keep the value within the range of std::stol.
        if (pos_ - start > 6) Error(SInvalidString);
        long code = std::stol(std::string(s_.substr(start, pos_ - start)));
        // Codes below 256 are taken as bytes as they are, higher ones as Unicode: #228 adds byte
        // 228, and #8364, the euro sign, becomes byte 128.
        out += code < 256 ? static_cast<char>(code) : UnicodeToCp1252(static_cast<char32_t>(code));
      } else {
        break;
      }
    }
    tok_.kind = tokText;
    tok_.text = std::move(out);
  }

  // Collects hex digits across spaces and line breaks up to the closing brace and turns each pair
  // into a byte: {0A 1B} gives 10 and 27. An odd number of digits or a missing brace is an error.
  void ReadBinary() {
    ++pos_;
    std::string hex;
    while (pos_ < s_.size() && s_[pos_] != '}') {
      char ch = s_[pos_++];
      // Line breaks inside the block do not pass through the loop in Next, so they are counted
      // here to keep later line numbers right.
      if (ch == '\n') ++line_;
      if (std::isxdigit(static_cast<unsigned char>(ch))) hex += ch;
      else if (!std::isspace(static_cast<unsigned char>(ch))) Error(SInvalidBinary);
    }
    if (pos_ >= s_.size() || hex.size() % 2) Error(SInvalidBinary);
    ++pos_;
    tok_.kind = tokBinary;
    for (std::size_t i = 0; i < hex.size(); i += 2) tok_.bytes.push_back(static_cast<Byte>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  int line_ = 1;
  Token tok_;
};

// Declared ahead because the two functions call each other: a collection value holds items, and
// their properties hold values again.
TDescriptionValue ParseValue(Parser& p);

// Reads the properties of one collection item and takes its closing "end" too. If the text stops
// early, ExpectIdent raises the error, so the loop does end.
std::vector<std::pair<AnsiString, TDescriptionValue>> ParseItemProperties(Parser& p) {
  std::vector<std::pair<AnsiString, TDescriptionValue>> props;
  while (!p.IsIdent("end")) {
    AnsiString name = p.ExpectIdent();
    while (p.IsChar('.')) {
      p.Take();
      name += "." + p.ExpectIdent();
    }
    p.ExpectChar('=');
    props.emplace_back(name, ParseValue(p));
  }
  p.Take();
  return props;
}

// Takes exactly one value, nested ones included, and leaves the parser on the token after it.
// v.Kind tells which of the fields is filled.
TDescriptionValue ParseValue(Parser& p) {
  TDescriptionValue v;
  v.Line = p.Peek().line;
  const Token& t = p.Peek();
  if (t.kind == tokChar && (t.ch == '-' || t.ch == '+')) {
    // t refers to the parser's current token and changes with Take, so what is still needed from
    // it is saved first.
    bool negative = t.ch == '-';
    p.Take();
    // Checking for a number here makes the recursion go one level deep and rejects a doubled sign
    // such as "--5".
    if (p.Peek().kind != tokInt && p.Peek().kind != tokNumber) p.Error(SNumberExpected);
    v = ParseValue(p);
    if (negative) {
      v.Integer = -v.Integer;
      v.Float = -v.Float;
    }
    return v;
  }
  switch (t.kind) {
    case tokInt:
    case tokNumber: {
      bool isInt = t.kind == tokInt;
      Token n = p.Take();
      try {
        if (isInt) {
          v.Kind = TDescriptionValue::vaInteger;
          // Hex is read as unsigned so that 16 digits fit: $FF is 255, and $FFFFFFFFFFFFFFFF
          // becomes -1.
          v.Integer = n.text[0] == '$' ? static_cast<Int64>(std::stoull(n.text.substr(1), nullptr, 16)) : std::stoll(n.text);
          // Whole numbers fill Float as well, so SetValue can take "2" for a floating point
          // property.
          v.Float = static_cast<long double>(v.Integer);
        } else {
          v.Kind = TDescriptionValue::vaFloat;
          v.Float = std::stold(n.text);
        }
      } catch (const std::exception&) {  // out of range, or "$" without digits
        throw EParserError(Format(SParseError, {SNumberExpected, n.line}));
      }
      return v;
    }
    case tokText:
      v.Kind = TDescriptionValue::vaString;
      v.String = p.Take().text;
      // Strings joined by + may run over several lines and end up as one value.
      while (p.IsChar('+')) {
        p.Take();
        if (p.Peek().kind != tokText) p.Error(SStringExpected);
        v.String += p.Take().text;
      }
      return v;
    case tokIdent:
      v.String = p.Take().text;
      // Dotted names are kept whole, for example "Form2.Table1" for a component of another form,
      // which FindReference takes apart later.
      while (p.IsChar('.')) {
        p.Take();
        v.String += "." + p.ExpectIdent();
      }
      v.Kind = SameText(v.String, "nil") ? TDescriptionValue::vaNil : TDescriptionValue::vaIdent;
      return v;
    case tokBinary:
      v.Kind = TDescriptionValue::vaBinary;
      v.Binary = p.Take().bytes;
      return v;
    case tokChar:
      // Goes on to the bracketed forms below; a character that opens none of them ends in the
      // error at the bottom.
      break;
    case tokEnd:
      p.Error(SIdentifierExpected);
  }
  if (p.IsChar('[')) {
    p.Take();
    v.Kind = TDescriptionValue::vaSet;
    while (!p.IsChar(']')) {
      Token e = p.Take();
      if (e.kind != tokIdent && e.kind != tokInt) p.Error(SIdentifierExpected);
      // Elements stay text here. Which names are valid depends on the property, which is not known
      // until SetValue.
      v.Elements.push_back(e.text);
      if (p.IsChar(',')) p.Take();
      else if (!p.IsChar(']')) p.Error(Format(SCharExpected, {AnsiString("]")}));
    }
    p.Take();
    return v;
  }
  if (p.IsChar('(')) {
    p.Take();
    v.Kind = TDescriptionValue::vaList;
    // Commas between the entries are optional. A list that is not closed ends with the error
    // ParseValue raises at the end of the text.
    while (!p.IsChar(')')) {
      v.List.push_back(ParseValue(p));
      if (p.IsChar(',')) p.Take();
    }
    p.Take();
    return v;
  }
  if (p.IsChar('<')) {
    p.Take();
    v.Kind = TDescriptionValue::vaCollection;
    while (!p.IsChar('>')) {
      if (!p.IsIdent("item")) p.Error(Format(SCharExpected, {AnsiString(">")}));
      p.Take();
      if (p.IsChar('[')) {  // an item index: not needed
        p.Take();
        p.Take();
        p.ExpectChar(']');
      }
      // ParseItemProperties has taken the item's "end", so the loop sees either the next "item" or
      // the closing bracket.
      v.Items.push_back(TDescriptionValue::TItem{ParseItemProperties(p)});
    }
    p.Take();
    return v;
  }
  p.Error(SInvalidPropertyValue);
}

bool IsObjectKeyword(const Parser& p) { return p.IsIdent("object") || p.IsIdent("inherited") || p.IsIdent("inline"); }

// Parses one object from its keyword to its "end" and calls itself for nested objects. Properties
// and children go into separate lists, so their order relative to each other in the text is lost.
TDescriptionNode ParseNode(Parser& p) {
  TDescriptionNode node;
  node.Line = p.Peek().line;
  if (!IsObjectKeyword(p)) p.Error(SIdentifierExpected);
  // The keyword is kept because ReadChild decides by it whether to look for an existing component
  // or create one.
  node.Kind = p.Take().text;
  AnsiString first = p.ExpectIdent();
  if (p.IsChar(':')) {
    p.Take();
    node.Name = first;
    node.ClassName = p.ExpectIdent();
  } else {
    // With a single identifier it is the class: "object Button1: TButton" has name and class,
    // "object TButton" leaves the name empty.
    node.ClassName = first;
  }
  if (p.IsChar('[')) {  // the position of an inherited child: not needed
    p.Take();
    p.Take();
    p.ExpectChar(']');
  }
  while (!p.IsIdent("end")) {
    // Tested here so that a text that stops early gives an error asking for the missing "end".
    if (p.Peek().kind == tokEnd) p.Error(Format(SCharExpected, {AnsiString("end")}));
    if (IsObjectKeyword(p)) {
      node.Children.push_back(ParseNode(p));
      continue;
    }
    AnsiString name = p.ExpectIdent();
    while (p.IsChar('.')) {
      p.Take();
      name += "." + p.ExpectIdent();
    }
    p.ExpectChar('=');
    node.Properties.emplace_back(name, ParseValue(p));
  }
  p.Take();
  return node;
}

}  // namespace

// Accepts exactly one root object; further tokens after its "end" are an error.
TDescriptionNode ParseFormDescription(std::string_view text) {
  Parser p(text);
  TDescriptionNode node = ParseNode(p);
  if (p.Peek().kind != tokEnd) p.Error(SInvalidPropertyValue);
  return node;
}

// ---- defined properties -----------------------------------------------------------------------------------

namespace {

// A reader for data that is not a published property, valid for cls and the classes derived from
// it.
struct DefinedProperty {
  TClass cls;
  AnsiString name;
  TDefinedPropertyReader reader;
};

// Created at the first call, so registrations can run during the static initialisation of other
// source files, whatever its order. The mutex below follows the same pattern.
std::vector<DefinedProperty>& DefinedProperties() {
  static std::vector<DefinedProperty> list;
  return list;
}

std::mutex& DefinedMutex() {
  static std::mutex m;
  return m;
}

// Hands the graphic the bytes from offset on as a stream of its own, set back to the start after
// writing. With no bytes beyond offset the stream is empty.
void LoadGraphic(TGraphic* graphic, const TBytes& data, std::size_t offset) {
  TMemoryStream stream;
  if (data.size() > offset) stream.WriteBuffer(data.data() + offset, static_cast<Integer>(data.size() - offset));
  stream.SetPosition(0);
  graphic->LoadFromStream(&stream);
}

}  // namespace

// Tries the four built-in classes first, so they need not be registered. Another registered class
// counts only if it is a graphic; the reader of Picture.Data relies on that when it casts the new
// object.
TClass GraphicClassOfName(std::string_view name) {
  for (TClass c : {TBitmap::StaticClass(), TIcon::StaticClass(), TPngImage::StaticClass(), TJPEGImage::StaticClass()})
    if (SameText(c->Name, name)) return c;
  TClass c = GetClass(name);
  return c && c->InheritsFrom(TGraphic::StaticClass()) ? c : nullptr;
}

namespace {

void RegisterStandardDefinedProperties() {
  RegisterDefinedProperty(TStrings::StaticClass(), "Strings", [](TObject* o, const TDescriptionValue& v) {
    auto* s = static_cast<TStrings*>(o);
    s->BeginUpdate();
    // The lines replace what the list held, so a derived form's description does not add to those
    // of its ancestor.
    s->Clear();
    for (const TDescriptionValue& line : v.List) s->Add(line.String);
    s->EndUpdate();
  });
  // A bitmap's data: its size (4 bytes) and a BMP file.
  RegisterDefinedProperty(TBitmap::StaticClass(), "Data", [](TObject* o, const TDescriptionValue& v) {
    LoadGraphic(static_cast<TBitmap*>(o), v.Binary, 4);
  });
  // A picture's data: the graphic's class name (length byte and characters), then the graphic's data.
  RegisterDefinedProperty(TPicture::StaticClass(), "Data", [](TObject* o, const TDescriptionValue& v) {
    // The length byte counts itself out: a name of 7 characters needs at least 8 bytes, or reading
    // it would run past the data.
    if (v.Binary.empty() || v.Binary[0] + 1u > v.Binary.size()) throw EReadError(SInvalidBinary);
    AnsiString name(reinterpret_cast<const char*>(v.Binary.data() + 1), v.Binary[0]);
    TClass cls = GraphicClassOfName(name);
    if (!cls) throw EClassNotFound(Format(SClassNotFound, {name}));
    TOwned<TGraphic> g(static_cast<TGraphic*>(cls->Create()));
    // Bitmap data has 4 size bytes in front that LoadGraphic must skip. For "TBitmap" the offset
    // is 1 + 7 + 4 = 12, for "TPngImage" it is 1 + 9 = 10.
    LoadGraphic(g.get(), v.Binary, 1u + v.Binary[0] + (cls == TBitmap::StaticClass() ? 4 : 0));
    static_cast<TPicture*>(o)->SetGraphic(g.get());
  });
}

// Searches in the order of registration and accepts base classes, so an early entry for a base
// class wins over a later one of the same name for a derived class.
const TDefinedPropertyReader* FindDefinedProperty(TClass cls, std::string_view name) {
  static std::once_flag once;
  // Must run before the lock is taken: the registrations lock the same mutex, which is not
  // recursive.
  std::call_once(once, RegisterStandardDefinedProperties);
  std::lock_guard lock(DefinedMutex());
  for (const DefinedProperty& d : DefinedProperties())
    if (cls->InheritsFrom(d.cls) && SameText(d.name, name)) return &d.reader;
  return nullptr;
}

AnsiString ValueText(const TDescriptionValue& v) {
  switch (v.Kind) {
    case TDescriptionValue::vaInteger: return IntToStr(v.Integer);
    case TDescriptionValue::vaFloat: return FloatToStr(static_cast<Extended>(v.Float));
    default: return v.String;
  }
}

}  // namespace

void RegisterDefinedProperty(TClass cls, const AnsiString& name, TDefinedPropertyReader reader) {
  std::lock_guard lock(DefinedMutex());
  DefinedProperties().push_back(DefinedProperty{cls, name, std::move(reader)});
}

// ---- reader ------------------------------------------------------------------------------------------------

TFormReader::TFormReader(TComponent* root) : root_(root) {
  RegisterControlClasses();
  // The root counts as loading from here until Finish calls its Loaded, across as many Read calls
  // as there are in between.
  root_->SetLoading(true);
}
TFormReader::~TFormReader() = default;

void TFormReader::Read(std::string_view text) { Read(ParseFormDescription(text)); }

namespace {

// Another form or a sibling under the owner already has the name.
bool NameTaken(TComponent* root, const AnsiString& name) {
  TComponent* owner = root->Owner();
  if (owner) {
    TComponent* c = owner->FindComponent(name);
    if (c && c != root) return true;
  }
  // Screen may be null, in which case there are no forms to compare with.
  for (int i = 0; Screen && i < Screen->FormCount(); ++i)
    if (Screen->Forms(i) != root && SameText(Screen->Forms(i)->Name(), name)) return true;
  return false;
}

}  // namespace

void TFormReader::Read(const TDescriptionNode& node) {
  // When several descriptions are read into one root, a later one that has a different name
  // renames it. A name differing only in case is left as it is.
  if (!node.Name.empty() && !SameText(node.Name, root_->Name())) {
    // A second instance of a form gets the name with "_1", "_2" ... appended.
    AnsiString name = node.Name;
    for (int i = 1; NameTaken(root_, name); ++i) name = node.Name + "_" + IntToStr(i);
    root_->SetName(name);
  }
  ReadNode(node, root_);
}

// Sets the component's own properties before it creates any children. The context is its name, or
// the class name if it has none, and goes into error messages.
void TFormReader::ReadNode(const TDescriptionNode& node, TComponent* component) {
  AnsiString context = component == root_ ? root_->Name() : component->Name();
  if (context.empty()) context = component->ClassName();
  for (const auto& [path, value] : node.Properties) ReadProperty(component, context, path, value);
  for (const TDescriptionNode& child : node.Children) ReadChild(child, component);
}

TComponent* TFormReader::ReadChild(const TDescriptionNode& node, TComponent* parent) {
  TComponent* c = nullptr;
  if (SameText(node.Kind, "inherited")) {
    // Inherited means that an earlier description has created the component. Its properties are
    // changed in place, and it is not entered in loaded_ a second time.
    c = root_->FindComponent(node.Name);
    if (!c) throw EReadError(Format(SAncestorNotFound, {node.Name}));
  } else {
    TClass cls = GetClass(node.ClassName);
    if (!cls || !cls->InheritsFrom(TComponent::StaticClass()))
      throw EClassNotFound(Format(SClassNotFoundAt, {node.Name, node.ClassName}));
    // The root owns every component created here, however deep it is nested, which is why
    // FindComponent on the root finds them. The visual or logical parent is set separately below.
    c = static_cast<TComponent*>(cls->Create(root_));
    // Both states are set before the name and the properties, so the component can tell loading
    // from later changes. Finish takes them back.
    c->SetLoading(true);
    c->SetReading(true);
    c->SetName(node.Name);
    // The root's published field of that name refers to the new component.
    if (const TPropInfo* field = GetPropInfo(root_, node.Name);
        field && field->Kind == tkClass && field->SetObject && c->InheritsFrom(field->PropClass)) {
      field->SetObject(root_, c);
    }
    // The parent is in place before ReadNode applies the properties.
    c->SetParentComponent(parent);
    // Entered before its children are read, so loaded_ holds parents ahead of their children and
    // Finish calls Loaded in that order.
    loaded_.push_back(c);
  }
  ReadNode(node, c);
  return c;
}

// Tries three ways in turn: a published property along the path, data defined for the object at
// the path's head, and a dotted name that the object itself defines. "Font.Name" ends in the
// first, "Lines.Strings" in the second.
void TFormReader::ReadProperty(TObject* object, const AnsiString& context, const AnsiString& path,
                               const TDescriptionValue& value) {
  TObject* target = nullptr;
  const TPropInfo* prop = ResolvePropPath(object, path, target);
  if (prop) return SetValue(target, *prop, context + "." + path, value);
  // Unpublished data of the object at the path's head ("Lines.Strings", "Picture.Data").
  std::size_t dot = path.rfind('.');
  TObject* holder = object;
  if (dot != AnsiString::npos) {
    TObject* t = nullptr;
    const TPropInfo* head = ResolvePropPath(object, std::string_view(path).substr(0, dot), t);
    // If the head is no object property the holder is null, and just the last way remains.
    holder = head && head->Kind == tkClass ? head->GetObject(t) : nullptr;
  }
  AnsiString last = dot == AnsiString::npos ? path : path.substr(dot + 1);
  // else a dotted name the object defines itself ("HTMLText.Strings" of a label keeping its text as one string)
  const TDefinedPropertyReader* reader = holder ? FindDefinedProperty(holder->ClassType(), last) : nullptr;
  if (!reader && holder != object && (reader = FindDefinedProperty(object->ClassType(), path))) {
    holder = object;
  }
  if (reader) {
    try {
      (*reader)(holder, value);
    } catch (const Exception& e) {
      throw EReadError(Format(SInvalidPropertyValueAt, {context, path, e.Message()}));
    }
    return;
  }
  // An unknown property stops the reading with an error and is not skipped, so a misspelt name
  // does not go unnoticed.
  throw EReadError(Format(SUnknownPropertyAt, {context, path, path}) + Format(" (Zeile %d)", {value.Line}));
}

// Checks that the kind of value suits the kind of property, then sets it. References to components
// are the exception and are put off until Finish.
void TFormReader::SetValue(TObject* target, const TPropInfo& prop, const AnsiString& context,
                           const TDescriptionValue& v) {
  // The context is the component's name and the path, split at the first dot: "Button1.Font.Name"
  // gives owner "Button1" and name "Font.Name".
  AnsiString name = context.substr(context.find('.') + 1);
  AnsiString owner = context.substr(0, context.find('.'));
  auto invalid = [&](const AnsiString& why) {
    return EReadError(Format(SInvalidPropertyValueAt, {owner, name, why}) + Format(" (Zeile %d)", {v.Line}));
  };
  using V = TDescriptionValue;
  try {
    switch (prop.Kind) {
      case tkClass: {
        if (v.Kind == V::vaCollection) {
          auto* coll = dynamic_cast<TCollection*>(prop.GetObject(target));
          if (!coll) throw invalid(SInvalidPropertyValue);
          coll->BeginUpdate();
          // The items replace the existing ones, so a derived description must list the whole
          // collection again.
          coll->Clear();
          for (const V::TItem& item : v.Items) {
            TCollectionItem* ci = coll->Add();
            for (const auto& [path, value] : item.Properties) ReadProperty(ci, context, path, value);
          }
          coll->EndUpdate();
        } else if (prop.IsComponentReference() && v.Kind == V::vaNil && prop.SetObject) {
          prop.SetObject(target, nullptr);
        } else if (prop.IsComponentReference() && v.Kind == V::vaIdent && prop.SetObject) {
          // The named component may come later in the text or in a following description, so only
          // the name is kept. Target and property info are held as pointers and must last until
          // Finish.
          fixups_.push_back(Fixup{target, &prop, v.String, context});
        } else {
          throw invalid(SInvalidPropertyValue);
        }
        return;
      }
      case tkMethod: {
        // Both nil and an empty string remove the handler.
        if (v.Kind == V::vaNil || (v.Kind == V::vaString && v.String.empty())) return SetMethodProp(target, prop, root_, nullptr);
        if (v.Kind != V::vaIdent) throw invalid(SInvalidPropertyValue);
        // Handlers are methods of the root's class, whichever component the event belongs to.
        const TMethodInfo* method = FindMethodInfo(root_->ClassType(), v.String);
        if (!method) throw EReadError(Format(SMethodNotFound, {owner, name, v.String}) + Format(" (Zeile %d)", {v.Line}));
        SetMethodProp(target, prop, root_, method);
        return;
      }
      case tkInteger:
      case tkInt64: {
        if (v.Kind == V::vaInteger) return SetPropValue(target, prop, Variant(v.Integer));
        Integer value = 0;
        // An identifier stands for a named constant here, as a colour property may have.
        if (v.Kind == V::vaIdent && IdentToInteger(v.String, value)) return SetPropValue(target, prop, Variant(value));
        throw invalid(Format(SInvalidPropertyElement, {ValueText(v)}));
      }
      case tkSet: {
        if (v.Kind != V::vaSet) throw invalid(SInvalidPropertyValue);
        // SetPropValue takes a set as text, so the elements are put together again: akLeft and
        // akTop give "[akLeft,akTop]".
        AnsiString text = "[";
        for (std::size_t i = 0; i < v.Elements.size(); ++i) text += (i ? "," : "") + v.Elements[i];
        return SetPropValue(target, prop, Variant(text + "]"));
      }
      case tkFloat:
        if (v.Kind != V::vaInteger && v.Kind != V::vaFloat) throw invalid(SInvalidPropertyValue);
        return SetPropValue(target, prop, Variant(static_cast<double>(v.Float)));
      case tkEnumeration:
      case tkBoolean:
        if (v.Kind == V::vaIdent) return SetPropValue(target, prop, Variant(v.String));
        if (v.Kind == V::vaInteger) return SetPropValue(target, prop, Variant(v.Integer));
        throw invalid(SInvalidPropertyValue);
      case tkString:
      case tkWString:
      case tkChar:
        if (v.Kind == V::vaString) return SetPropValue(target, prop, Variant(v.String));
        // A character may also be given by its code, so 65 sets "A".
        if (v.Kind == V::vaInteger && prop.Kind == tkChar) return SetPropValue(target, prop, Variant(static_cast<char>(v.Integer)));
        throw invalid(SInvalidPropertyValue);
      case tkVariant:
        if (v.Kind == V::vaInteger) return SetPropValue(target, prop, Variant(v.Integer));
        if (v.Kind == V::vaFloat) return SetPropValue(target, prop, Variant(static_cast<double>(v.Float)));
        return SetPropValue(target, prop, Variant(v.String));
      default:
        throw invalid(Format(SInvalidPropertyType, {prop.Name}));
    }
  } catch (const EReadError&) {
    // These errors already name the place, possibly deeper inside a collection item. The handler
    // stands before the general one so that they are not wrapped again.
    throw;
  } catch (const Exception& e) {
    throw invalid(e.Message());
  }
}

// A plain name means the root or a component it owns. With a dot, the part in front names the root
// or a form on the screen, and the rest is looked up there; the root goes first. Null means not
// found.
TComponent* TFormReader::FindReference(const AnsiString& name) {
  std::size_t dot = name.find('.');
  if (dot == AnsiString::npos) return SameText(name, root_->Name()) ? root_ : root_->FindComponent(name);
  AnsiString head = name.substr(0, dot), rest = name.substr(dot + 1);
  TComponent* owner = nullptr;
  if (SameText(head, root_->Name())) owner = root_;
  for (int i = 0; !owner && Screen && i < Screen->FormCount(); ++i)
    if (SameText(Screen->Forms(i)->Name(), head)) owner = Screen->Forms(i);
  return owner ? owner->FindComponent(rest) : nullptr;
}

// Ends the reading in three steps: references, then Loaded of the new components, then Loaded of
// the root. References come first, so that every Loaded finds them set; if one fails, no Loaded is
// called.
void TFormReader::Finish() {
  for (const Fixup& f : fixups_) {
    TComponent* c = FindReference(f.Name);
    AnsiString owner = f.Context.substr(0, f.Context.find('.'));
    AnsiString name = f.Context.substr(f.Context.find('.') + 1);
    if (!c) throw EReadError(Format(SUnresolvedReference, {owner, name, f.Name}));
    try {
      f.Prop->SetObject(f.Instance, c);
    } catch (const Exception& e) {
      throw EReadError(Format(SInvalidPropertyValueAt, {owner, name, e.Message()}));
    }
  }
  fixups_.clear();
  for (TComponent* c : loaded_) {
    c->SetReading(false);
    // The test spares a component that has left the loading state in the meantime a second Loaded.
    if (c->ComponentState().Contains(csLoading)) c->Loaded();
  }
  loaded_.clear();
  // The root comes last, so its Loaded can rely on finished children.
  root_->Loaded();
}

// ---- registry of compiled descriptions ------------------------------------------------------------------

namespace {

// A map keeps its strings in place when others are added, which the pointers handed out by
// FindFormResource depend on.
struct Resources {
  std::mutex mutex;
  std::map<AnsiString, AnsiString> byClass;  // upper-case class name
};

Resources& Res() {
  static Resources r;
  return r;
}

}  // namespace

// Parses just the head of the text to learn the class; errors further down show when the form is
// read. "object Form1: TForm1" is stored under "TFORM1", and a second text for a class replaces
// the first.
bool RegisterFormResource(std::string_view text) {
  Parser p(text);
  p.Take();  // object / inherited
  AnsiString first = p.ExpectIdent();
  AnsiString cls = first;
  if (p.IsChar(':')) {
    p.Take();
    cls = p.ExpectIdent();
  }
  std::lock_guard lock(Res().mutex);
  Res().byClass[UpperCase(cls)] = AnsiString(text);
  return true;
}

bool RegisterFormResource(const char* text, std::size_t size) { return RegisterFormResource(std::string_view(text, size)); }

void UnregisterFormResource(std::string_view className) {
  std::lock_guard lock(Res().mutex);
  Res().byClass.erase(UpperCase(className));
}

// The pointer refers to the stored text and not to a copy, so it must not be used after the class
// is unregistered. Null means there is no description.
const AnsiString* FindFormResource(std::string_view className) {
  std::lock_guard lock(Res().mutex);
  auto it = Res().byClass.find(UpperCase(className));
  return it == Res().byClass.end() ? nullptr : &it->second;
}

// Loads a component from the descriptions of its class and the classes above it, up to but not
// including rootAncestor. Without a description it returns false and leaves the component
// untouched.
bool InitInheritedComponent(TComponent* root, TClass rootAncestor) {
  std::vector<const AnsiString*> texts;
  // The walk goes from the derived class upwards, so each text is put in front to have the base
  // read first. For TChild from TBase from TForm, with TForm as rootAncestor, the order becomes
  // TBase, TChild.
  for (TClass c = root->ClassType(); c && c != rootAncestor; c = c->Parent)
    if (const AnsiString* t = FindFormResource(c->Name)) texts.insert(texts.begin(), t);
  if (texts.empty()) return false;
  TMultiReadExclusiveWriteSynchronizer* lock = GlobalNameSpace();
  lock->BeginWrite();
  try {
    // One reader serves all the texts: "inherited" objects find the components of the earlier
    // ones, and references are resolved once, after the last.
    TFormReader reader(root);
    for (const AnsiString* t : texts) reader.Read(*t);
    reader.Finish();
  } catch (...) {
    // The write lock has to be released on this path as well, or the next thread to ask for it
    // would wait forever.
    lock->EndWrite();
    throw;
  }
  lock->EndWrite();
  return true;
}

}  // namespace qz
