// The RTF reader: a single pass over the bytes with an explicit group stack, so that no input (deep
// nesting, huge numbers, unbalanced braces, a cut-off stream) can make it recurse, overflow or hang.
#include "platform/richedit/CodePages.h"
#include "platform/richedit/RichEditMessages.h"
#include "platform/richedit/Rtf.h"

#include "platform/gui/Gdi.h"
#include "platform/rtl/Cp1252.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string_view>
#include <unordered_map>

namespace qz {

namespace {

// Builds a RichText from a byte stream of RTF or, when the signature is absent, of Windows-1252
// text. Bytes open or close groups, start control words or reach ByteChar and Character, which
// collect text in a buffer. Each group saves a State and restores it at its end; the destination
// in it decides whether bytes are text, table entries or dropped. Formatting words mark the
// character format as stale, and it is resolved to a table index when the next character or
// paragraph end needs it. Paragraph marks are held back until more content follows, so a closing
// \par adds no empty paragraph.
constexpr long kChunk = 16384;
constexpr int kMaxDepth = 1000;       // deeper groups share their parent's state
constexpr long kMaxParam = 100000000;  // numbers are clamped to this magnitude
constexpr int kMaxIndent = 31680;      // 22 inches in twips
constexpr int kMaxTabs = MAX_TAB_STOPS;

// Buffered bytes of a source, with a small push-back.
class Input {
 public:
  explicit Input(const ByteSource& source) : source_(source) {}
  // Pushed-back bytes come first, the latest one first, so a caller that returns several must hand
  // them back in reverse. Once the source has ended this keeps giving -1, because Fill does not
  // ask it again.
  int Get() {
    if (!back_.empty()) {
      int c = static_cast<unsigned char>(back_.back());
      back_.pop_back();
      return c;
    }
    if (pos_ == len_ && !Fill()) return -1;
    return static_cast<unsigned char>(buffer_[pos_++]);
  }
  // The end of input (-1) is ignored, so callers can return whatever Get gave them without testing
  // it.
  void Unget(int c) {
    if (c >= 0) back_.push_back(static_cast<char>(c));
  }
  bool Failed() const { return failed_; }
  // Skips n bytes (binary data).
  void Skip(long n) {
    while (n > 0 && Get() >= 0) --n;
  }

 private:
  bool Fill() {
    if (ended_) return false;
    long n = source_(buffer_.data(), kChunk);
    if (n <= 0) {
      failed_ = n < 0;
      ended_ = true;
      return false;
    }
    // A source that reports more than it was asked for is cut to the buffer size, so pos_ cannot
    // run past the array.
    len_ = std::min(n, kChunk);
    pos_ = 0;
    return true;
  }

  // Held by reference, so the source must outlive the parser.
  const ByteSource& source_;
  std::array<char, kChunk> buffer_{};
  long pos_ = 0, len_ = 0;
  bool ended_ = false, failed_ = false;
  std::string back_;
};

// Where the bytes of a group go. Nested groups inherit the value and closing the group restores
// the old one. Text goes to the document, the two tables fill fonts_ and colors_, ListText is only
// inspected for the kind of numbering, and loose bytes in Pn and Object are dropped.
enum class Dest { Text, FontTable, ColorTable, ListText, Pn, Object };

// The settings that are scoped by braces. PushGroup copies the whole struct, so what is added here
// is restored at the group's end; facts that must survive a group belong in the parser instead.
struct State {
  Dest dest = Dest::Text;
  int font = -1;  // -1: the default font
  // Twips: 240 is 12 points, the size \plain goes back to.
  int size = 240;
  DWORD effects = CFE_AUTOCOLOR;
  int color = 0;  // index into the colour table, 0: automatic
  bool hidden = false;
  int uc = 1;
  // The PFN_* kind seen inside a \pn group; PopGroup hands it to the enclosing paragraph format,
  // since this State is discarded with the group.
  Word pnKind = 0;
  ParaFormat para;
};

struct Font {
  AnsiString name;
  Byte charset = ANSI_CHARSET;
  Byte pitchAndFamily = 0;
};

enum class Kw {
  Unknown, Rtf, Par, Line, Tab, Cell, Row, Page, U, Uc, Plain, Pard, B, I, Ul, UlNone, Strike, V, F, Fs, Cf,
  Ql, Qc, Qr, Qj, Li, Ri, Fi, Sb, Sa, Tx, Deff, AnsiCpg, Ansi, Mac, Pc, Pca, FCharset, Fprq, Fnil, Froman,
  Fswiss, Fmodern, Fscript, Fdecor, Ftech, Red, Green, Blue, Bin, FontTbl, ColorTbl, PnText, Pn, PnLvlBlt,
  PnDec, PnLetter, PnRoman, Ls, Object, Result, Protect, SkipDest, Emdash, Endash, Bullet, LQuote, RQuote,
  LDblQuote, RDblQuote, EmSpace, EnSpace
};

// Built once, on first use. The keys are views of string literals, so they stay valid; lookup is
// case-sensitive. Several words share a value where the document model makes no difference between
// them, such as the many underline styles.
const std::unordered_map<std::string_view, Kw>& Keywords() {
  static const std::unordered_map<std::string_view, Kw> map = [] {
    std::unordered_map<std::string_view, Kw> m = {
        {"rtf", Kw::Rtf}, {"urtf", Kw::Rtf}, {"par", Kw::Par}, {"line", Kw::Line}, {"tab", Kw::Tab},
        {"cell", Kw::Cell}, {"nestcell", Kw::Cell}, {"row", Kw::Row}, {"nestrow", Kw::Row}, {"page", Kw::Page},
        {"sect", Kw::Page}, {"u", Kw::U}, {"uc", Kw::Uc}, {"plain", Kw::Plain}, {"pard", Kw::Pard},
        {"b", Kw::B}, {"i", Kw::I}, {"ul", Kw::Ul}, {"uld", Kw::Ul}, {"uldash", Kw::Ul}, {"uldashd", Kw::Ul},
        {"uldashdd", Kw::Ul}, {"uldb", Kw::Ul}, {"ulth", Kw::Ul}, {"ulw", Kw::Ul}, {"ulwave", Kw::Ul},
        {"ulhwave", Kw::Ul}, {"ululdbwave", Kw::Ul}, {"ulnone", Kw::UlNone}, {"strike", Kw::Strike},
        {"striked", Kw::Strike}, {"v", Kw::V}, {"f", Kw::F}, {"fs", Kw::Fs}, {"cf", Kw::Cf}, {"ql", Kw::Ql},
        {"qc", Kw::Qc}, {"qr", Kw::Qr}, {"qj", Kw::Qj}, {"qd", Kw::Qj}, {"li", Kw::Li}, {"lin", Kw::Li},
        {"ri", Kw::Ri}, {"rin", Kw::Ri}, {"fi", Kw::Fi}, {"sb", Kw::Sb}, {"sa", Kw::Sa}, {"tx", Kw::Tx},
        {"tb", Kw::Tx}, {"deff", Kw::Deff}, {"ansicpg", Kw::AnsiCpg}, {"ansi", Kw::Ansi}, {"mac", Kw::Mac},
        {"pc", Kw::Pc}, {"pca", Kw::Pca}, {"fcharset", Kw::FCharset}, {"fprq", Kw::Fprq}, {"fnil", Kw::Fnil},
        {"froman", Kw::Froman}, {"fswiss", Kw::Fswiss}, {"fmodern", Kw::Fmodern}, {"fscript", Kw::Fscript},
        {"fdecor", Kw::Fdecor}, {"ftech", Kw::Ftech}, {"fbidi", Kw::Fnil}, {"red", Kw::Red},
        {"green", Kw::Green}, {"blue", Kw::Blue}, {"bin", Kw::Bin}, {"fonttbl", Kw::FontTbl},
        {"colortbl", Kw::ColorTbl}, {"pntext", Kw::PnText}, {"listtext", Kw::PnText}, {"pn", Kw::Pn},
        {"pnlvlblt", Kw::PnLvlBlt}, {"pndec", Kw::PnDec}, {"pnlcltr", Kw::PnLetter},
        {"pnucltr", Kw::PnLetter}, {"pnlcrm", Kw::PnRoman}, {"pnucrm", Kw::PnRoman}, {"ls", Kw::Ls},
        {"object", Kw::Object}, {"result", Kw::Result}, {"protect", Kw::Protect}, {"emdash", Kw::Emdash},
        {"endash", Kw::Endash}, {"bullet", Kw::Bullet}, {"lquote", Kw::LQuote}, {"rquote", Kw::RQuote},
        {"ldblquote", Kw::LDblQuote}, {"rdblquote", Kw::RDblQuote}, {"emspace", Kw::EmSpace},
        {"enspace", Kw::EnSpace}, {"qmspace", Kw::EnSpace}};
    // Destinations whose content is not text of the document.
    for (std::string_view d : {"stylesheet", "info", "pict", "header", "headerl", "headerr", "headerf",
                               "footer", "footerl", "footerr", "footerf", "footnote", "annotation", "atnid",
                               "atnauthor", "fldinst", "listtable", "listoverridetable", "revtbl", "rsidtbl",
                               "filetbl", "xmlnstbl", "pgdsctbl", "themedata", "colorschememapping",
                               "latentstyles", "datastore", "generator", "userprops", "nonshppict", "shpinst",
                               "author", "operator", "title", "subject", "keywords", "comment", "doccomm",
                               "company", "xe", "tc", "txe", "bkmkstart", "bkmkend", "objdata", "objclass",
                               "template", "falt", "panose", "mmathPr", "ftnsep", "ftnsepc", "aftnsep"})
      m.emplace(d, Kw::SkipDest);
    return m;
  }();
  return map;
}

class RtfParser {
 public:
  RtfParser(const ByteSource& source, const CharFormat& defaults, const ParaFormat& para)
      : in_(source), defaults_(defaults), defaultPara_(para), doc_(defaults, para) {
    state_.para = para;
    codePage_ = &CodePageTable(1252);
  }

  ReadResult Run() {
    // The braces evaluate left to right, so Failed() is asked after the text has been read to its
    // end.
    if (!ReadHeader()) return ReadResult{ReadPlainText(in_), in_.Failed()};
    while (!done_) {
      int c = in_.Get();
      if (c < 0) break;
      switch (c) {
        case '{': PushGroup(); break;
        case '}': PopGroup(); break;
        case '\\': ControlWord(); break;
        case '\r': case '\n': break;
        case '\t': Character(u'\t'); break;
        default: ByteChar(c); break;
      }
    }
    Finish();
    return ReadResult{std::move(doc_), in_.Failed()};
  }

 private:
  // The stream starts with "{\rtf" (blanks before it allowed); the bytes read are given back either way.
  bool ReadHeader() {
    std::string head;
    int c;
    while ((c = in_.Get()) >= 0 && (c == ' ' || c == '\r' || c == '\n' || c == '\t')) head += static_cast<char>(c);
    std::size_t start = head.size();
    while (c >= 0) {
      head += static_cast<char>(c);
      if (head.size() - start == 5) break;
      c = in_.Get();
    }
    std::string_view sig = std::string_view(head).substr(start);
    bool rtf = sig == "{\\rtf" || sig == "{\\urt";
    // Blanks before RTF are dropped here; before plain text they are content and go back with the
    // rest.
    if (rtf) head.erase(0, start);
    // Returned last byte first, because the push-back hands out the latest byte first.
    for (auto it = head.rbegin(); it != head.rend(); ++it) in_.Unget(static_cast<unsigned char>(*it));
    return rtf;
  }

  RichText ReadPlainText(Input& in) {
    RichText text(defaults_, defaultPara_);
    std::u16string chars;
    int c;
    bool cr = false;
    while ((c = in.Get()) >= 0) {
      // The LF of a CR LF pair is swallowed, as the CR has already become the mark. Clearing the
      // flag lets a second LF count: CR LF LF gives two marks.
      if (c == '\n' && cr) {
        cr = false;
        continue;
      }
      cr = c == '\r';
      chars += c == '\n' ? kParaMark : Cp1252ToUnicode(static_cast<unsigned char>(c));
    }
    AppendPlain(text, chars, 0);
    return text;
  }

 public:
  // Appends text; control characters other than tab, line break and paragraph mark are left out.
  static void AppendPlain(RichText& text, std::u16string_view chars, int format) {
    // Copies whole spans between the characters that need handling: "ab", 0x01, "c" is appended as
    // "ab" and then "c". A new paragraph takes over the format of the one before it.
    std::size_t start = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
      char16_t c = chars[i];
      if (c >= 0x20 || c == u'\t' || c == kLineBreak) continue;
      text.Append(chars.substr(start, i - start), format);
      if (c == kParaMark) text.AppendParagraphMark(format, text.ParagraphFormat(text.ParagraphCount() - 1));
      start = i + 1;
    }
    text.Append(chars.substr(start), format);
    text.SetLastParagraph(text.ParagraphFormat(text.ParagraphCount() - 1), format);
  }

 private:
  void PushGroup() {
    skipChars_ = 0;
    star_ = false;
    if (depth_ >= kMaxDepth) {
      // Beyond the limit groups are only counted. With 1002 open groups the stack holds 1000 and
      // the first two closing braces just lower this count, so the outer groups still match their
      // own braces.
      ++extraDepth_;
      return;
    }
    Flush();
    stack_.push_back(state_);
    ++depth_;
  }

  void PopGroup() {
    skipChars_ = 0;
    star_ = false;
    if (extraDepth_ > 0) {
      --extraDepth_;
      return;
    }
    if (stack_.empty()) {
      done_ = true;  // a brace too many: the document ends here
      return;
    }
    // Must run before state_ is replaced: Flush records the paragraph format of the text from
    // state_, and EndDestination looks at the destination being closed.
    Flush();
    EndDestination();
    Word pnKind = state_.dest == Dest::Pn ? state_.pnKind : 0;
    state_ = std::move(stack_.back());
    stack_.pop_back();
    --depth_;
    // Applied after the restore, so that the numbering lands in the paragraph format of the
    // enclosing group.
    if (pnKind) state_.para.numbering = pnKind;
    formatDirty_ = true;
    if (stack_.empty()) done_ = true;  // the document's group is closed
  }

  void EndDestination() {
    // Stores a font entry whose name was not closed by a semicolon.
    if (state_.dest == Dest::FontTable && !font_.name.empty()) CommitFont();
    if (state_.dest == Dest::ListText) listText_ = true;
  }

  // Skips the rest of the current group (its closing brace included).
  void SkipGroup() {
    long level = 1;
    int c;
    while (level > 0 && (c = in_.Get()) >= 0) {
      if (c == '{') {
        ++level;
      } else if (c == '}') {
        --level;
      } else if (c == '\\') {
        // Taking the byte after the backslash here keeps the escaped braces \{ and \} from
        // changing the level.
        c = in_.Get();
        if (IsLetter(c)) {
          std::string word;
          long param;
          bool hasParam;
          ReadWord(c, word, param, hasParam);
          // Binary data may contain brace bytes, so it has to be jumped over, not scanned.
          if (word == "bin" && param > 0) in_.Skip(param);
        }
      }
    }
    // The skipped group's state goes as a normal group end would take it.
    in_.Unget('}');
  }

  static bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  static bool IsDigit(int c) { return c >= '0' && c <= '9'; }

  // Reads the rest of a control word whose first letter is c.
  void ReadWord(int c, std::string& word, long& param, bool& hasParam) {
    while (IsLetter(c)) {
      // Longer words are cut but read to their end. No keyword comes near 32 letters, so a cut
      // word is simply unknown.
      if (word.size() < 32) word += static_cast<char>(c);
      c = in_.Get();
    }
    bool negative = false;
    if (c == '-') {
      negative = true;
      c = in_.Get();
    }
    hasParam = IsDigit(c);
    param = 0;
    while (IsDigit(c)) {
      // Clamping at each digit keeps the product small: at most 100000000 * 10 + 9, which fits a
      // 32-bit long.
      param = std::min(kMaxParam, param * 10 + (c - '0'));
      c = in_.Get();
    }
    if (negative) param = -param;
    // One blank after a control word belongs to the word and is dropped; another byte is content
    // and goes back.
    if (c != ' ') in_.Unget(c);
  }

  void ControlWord() {
    int c = in_.Get();
    if (c < 0) return;
    if (!IsLetter(c)) return ControlSymbol(c);
    std::string word;
    long param;
    bool hasParam;
    ReadWord(c, word, param, hasParam);
    auto it = Keywords().find(word);
    Kw kw = it == Keywords().end() ? Kw::Unknown : it->second;
    // Handled before the checks below, because the raw bytes must be consumed whatever the state;
    // otherwise they would be parsed as RTF.
    if (kw == Kw::Bin) {
      if (param > 0) in_.Skip(param);
      return;
    }
    // \* marks a destination that a reader may ignore. All of them are skipped with their group
    // except \pn, which carries the paragraph's numbering.
    if (star_) {
      star_ = false;
      if (kw != Kw::Pn) return SkipGroup();
    }
    if (skipChars_ > 0 && state_.dest == Dest::Text) {
      --skipChars_;
      return;
    }
    Keyword(kw, hasParam ? static_cast<int>(param) : 0, hasParam);
  }

  void ControlSymbol(int c) {
    switch (c) {
      case '*': star_ = true; return;
      case '\'': {
        int h = Hex(in_.Get());
        int l = h < 0 ? -1 : Hex(in_.Get());
        // An invalid hex digit drops the escape; the bytes read up to there are not given back.
        if (l >= 0) ByteChar(h * 16 + l);
        return;
      }
      case '\\': case '{': case '}': return ByteChar(c);
      case '~': return Character(u'\u00A0');
      case '_': return Character(u'-');
      // A backslash directly before a line end means \par, unlike a bare line end, which Run
      // ignores.
      case '\r': case '\n': return Keyword(Kw::Par, 0, false);
      case '\t': return Character(u'\t');
      default: return;  // \- \: \| and unknown symbols
    }
  }

  static int Hex(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  void Keyword(Kw kw, int n, bool hasParam) {
    // The two tables have their own meaning for words such as \f, so they are served first and
    // leave the text state alone.
    switch (state_.dest) {
      case Dest::FontTable: return FontTableWord(kw, n);
      case Dest::ColorTable: return ColorTableWord(kw, n);
      default: break;
    }
    // A toggle without a number switches on, with 0 it switches off: \b and \b1 set bold, \b0
    // clears it.
    bool on = !hasParam || n != 0;
    ParaFormat& para = state_.para;
    switch (kw) {
      case Kw::Par: case Kw::Row: case Kw::Page: return EndParagraph();
      case Kw::Line: return Character(kLineBreak);
      case Kw::Tab: case Kw::Cell: return Character(u'\t');
      case Kw::Emdash: return Character(u'\u2014');
      case Kw::Endash: return Character(u'\u2013');
      case Kw::Bullet: return Character(u'\u2022');
      case Kw::LQuote: return Character(u'\u2018');
      case Kw::RQuote: return Character(u'\u2019');
      case Kw::LDblQuote: return Character(u'\u201C');
      case Kw::RDblQuote: return Character(u'\u201D');
      case Kw::EmSpace: case Kw::EnSpace: return Character(u' ');
      case Kw::U:
        Character(static_cast<char16_t>(static_cast<std::uint16_t>(n)));
        // The next uc characters are a substitute for readers without Unicode and must not appear
        // in the text as well.
        skipChars_ = state_.uc;
        return;
      case Kw::Uc: state_.uc = std::clamp(n, 0, 10); return;
      case Kw::Plain:
        state_.font = -1;
        state_.size = 240;
        state_.effects = CFE_AUTOCOLOR;
        state_.color = 0;
        state_.hidden = false;
        break;
      // Returns to the caller's paragraph format, which also clears tabs and numbering. Cases that
      // return leave the character format valid; those that break mark it stale below.
      case Kw::Pard: para = defaultPara_; return;
      case Kw::B: SetEffect(CFE_BOLD, on); break;
      case Kw::I: SetEffect(CFE_ITALIC, on); break;
      case Kw::Ul: SetEffect(CFE_UNDERLINE, on); break;
      case Kw::UlNone: SetEffect(CFE_UNDERLINE, false); break;
      case Kw::Strike: SetEffect(CFE_STRIKEOUT, on); break;
      case Kw::Protect: SetEffect(CFE_PROTECTED, on); break;
      case Kw::V: state_.hidden = on; break;
      case Kw::F: state_.font = n; break;
      // Half points to twips: \fs24 gives 240. The clamp limits the result to 20..32760.
      case Kw::Fs: state_.size = std::clamp(hasParam ? n : 24, 2, 3276) * 10; break;
      case Kw::Cf: state_.color = std::max(0, n); break;
      case Kw::Ql: para.alignment = PFA_LEFT; return;
      case Kw::Qc: para.alignment = PFA_CENTER; return;
      case Kw::Qr: para.alignment = PFA_RIGHT; return;
      case Kw::Qj: para.alignment = PFA_JUSTIFY; return;
      case Kw::Li: para.leftIndent = Indent(n); return;
      case Kw::Ri: para.rightIndent = Indent(n); return;
      case Kw::Fi: para.firstIndent = Indent(n); return;
      case Kw::Sb: para.spaceBefore = std::clamp(n, 0, kMaxIndent); return;
      case Kw::Sa: para.spaceAfter = std::clamp(n, 0, kMaxIndent); return;
      case Kw::Tx: return AddTab(para, n);
      case Kw::Deff: defaultFont_ = n; break;
      case Kw::AnsiCpg: docCodePage_ = n; break;
      case Kw::Ansi: docCodePage_ = 1252; break;
      case Kw::Mac: docCodePage_ = 10000; break;
      case Kw::Pc: docCodePage_ = 437; break;
      case Kw::Pca: docCodePage_ = 850; break;
      case Kw::FontTbl: state_.dest = Dest::FontTable; return;
      case Kw::ColorTbl:
        state_.dest = Dest::ColorTable;
        colorSet_ = false;
        return;
      case Kw::PnText: state_.dest = Dest::ListText; return;
      case Kw::Pn: state_.dest = Dest::Pn; return;
      case Kw::PnLvlBlt: state_.pnKind = PFN_BULLET; return;
      case Kw::PnDec: state_.pnKind = PFN_ARABIC; return;
      case Kw::PnLetter: state_.pnKind = PFN_UCLETTER; return;
      case Kw::PnRoman: state_.pnKind = PFN_UCROMAN; return;
      // The list number itself is not looked up. The kind comes from the list text read earlier in
      // this paragraph, if any, otherwise it is a bullet.
      case Kw::Ls: para.numbering = listKind_ ? listKind_ : Word{PFN_BULLET}; return;
      case Kw::Object: state_.dest = Dest::Object; return;
      case Kw::Result:
        // Of an embedded object only the \result group is text; outside an object the word has no
        // effect.
        if (state_.dest == Dest::Object) state_.dest = Dest::Text;
        return;
      case Kw::SkipDest: return SkipGroup();
      default: return;
    }
    formatDirty_ = true;
  }

  static int Indent(int n) { return std::clamp(n, -kMaxIndent, kMaxIndent); }

  static void AddTab(ParaFormat& para, int n) {
    // Keeps the rule of ParaFormat::tabs: ascending, without duplicates and within the limit.
    // Stops beyond it are ignored.
    if (n <= 0 || n > kMaxIndent || static_cast<int>(para.tabs.size()) >= kMaxTabs) return;
    auto it = std::lower_bound(para.tabs.begin(), para.tabs.end(), n);
    if (it == para.tabs.end() || *it != n) para.tabs.insert(it, n);
  }

  void SetEffect(DWORD effect, bool on) {
    if (on) state_.effects |= effect;
    else state_.effects &= ~effect;
  }

  void FontTableWord(Kw kw, int n) {
    switch (kw) {
      case Kw::F:
        // A new \f also closes an entry that had no semicolon. It must come before the other words
        // of its entry, because it resets font_.
        if (!font_.name.empty()) CommitFont();
        fontNumber_ = n;
        font_ = Font();
        return;
      case Kw::FCharset: font_.charset = static_cast<qz::Byte>(n); return;
      // The pitch sits in the low bits and the family in the high four, so each word keeps the
      // other's part: \fswiss (0x20) with \fprq2 gives 0x22, in either order.
      case Kw::Fprq: font_.pitchAndFamily = static_cast<qz::Byte>((font_.pitchAndFamily & 0xF0) | (n & 3)); return;
      case Kw::Fnil: return SetFamily(FF_DONTCARE);
      case Kw::Froman: return SetFamily(FF_ROMAN);
      case Kw::Fswiss: return SetFamily(FF_SWISS);
      case Kw::Fmodern: return SetFamily(FF_MODERN);
      case Kw::Fscript: return SetFamily(FF_SCRIPT);
      case Kw::Fdecor: case Kw::Ftech: return SetFamily(FF_DECORATIVE);
      case Kw::SkipDest: return SkipGroup();
      default: return;
    }
  }

  void SetFamily(int family) { font_.pitchAndFamily = static_cast<qz::Byte>((font_.pitchAndFamily & 0x0F) | family); }

  void CommitFont() {
    AnsiString& name = font_.name;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    std::size_t lead = name.find_first_not_of(' ');
    name.erase(0, lead == std::string::npos ? name.size() : lead);
    // A LOGFONT face name has room for 31 characters and a terminating zero.
    if (name.size() > 31) name.resize(31);
    // A blank name stores nothing. When a nested group inside an entry has already committed the
    // name, the semicolon that follows finds it empty and leaves the stored font as it is.
    if (!name.empty()) fonts_[fontNumber_] = font_;
    font_ = Font();
    formatDirty_ = true;
  }

  void ColorTableWord(Kw kw, int n) {
    int v = std::clamp(n, 0, 255);
    switch (kw) {
      case Kw::Red: red_ = v; break;
      case Kw::Green: green_ = v; break;
      case Kw::Blue: blue_ = v; break;
      default: return;
    }
    colorSet_ = true;
  }

  void ByteChar(int c) {
    switch (state_.dest) {
      case Dest::FontTable:
        if (c == ';') CommitFont();
        else if (font_.name.size() < 64) font_.name += static_cast<char>(c);
        return;
      case Dest::ColorTable:
        if (c == ';') {
          // An entry without components is stored as -1, the automatic colour.
          // "\colortbl;\red255;" therefore gives -1 at index 0 and red at index 1, where \cf1
          // finds it.
          colors_.push_back(colorSet_ ? static_cast<long>(RGB(red_, green_, blue_)) : -1);
          red_ = green_ = blue_ = 0;
          colorSet_ = false;
        }
        return;
      case Dest::ListText:
        // A digit or letter in the list text, as in "1.", means a numbered list; with neither, the
        // kind stays 0 and is later taken as a bullet.
        if (IsDigit(c) || IsLetter(c)) listKind_ = PFN_ARABIC;
        return;
      case Dest::Text:
        if (skipChars_ > 0) {
          --skipChars_;
          return;
        }
        if (c < 0x80) return Character(static_cast<char16_t>(c));
        // The code page depends on the font, so a pending font change must be resolved before the
        // byte is looked up. ASCII needs no table.
        if (formatDirty_) UpdateFormat();
        return Character((*codePage_)[static_cast<std::size_t>(c)]);
      default: return;
    }
  }

  void Character(char16_t ch) {
    if (state_.dest != Dest::Text || state_.hidden) return;
    if (ch < 0x20 && ch != u'\t' && ch != kLineBreak) return;  // no control characters in the text
    if (formatDirty_) UpdateFormat();
    // More text follows, so the held mark is real now. It goes in before the character is
    // collected.
    if (pendingMark_) EmitMark();
    pending_ += ch;
  }

  void EndParagraph() {
    if (state_.dest != Dest::Text) return;
    // Brings format_ up to date, as the mark is about to remember it.
    if (formatDirty_) UpdateFormat();
    // A second \par in a row makes the first one a real mark: "a\par\par}" ends as "a" and an
    // empty last paragraph.
    if (pendingMark_) EmitMark();
    Flush();
    // List text without a numbering word still makes a list paragraph. The value stays in state_,
    // so later paragraphs keep it until it is changed or reset.
    if (listText_ && state_.para.numbering == 0) state_.para.numbering = listKind_ ? listKind_ : Word{PFN_BULLET};
    listText_ = false;
    listKind_ = 0;
    pendingMark_ = true;
    markFormat_ = format_;
    markPara_ = state_.para;
  }

  void EmitMark() {
    pendingMark_ = false;
    doc_.AppendParagraphMark(markFormat_, markPara_);
  }

  // Moves the collected characters into the document with the current format.
  void Flush() {
    if (pending_.empty()) return;
    doc_.Append(pending_, format_);
    pending_.clear();
    // Remembered for Finish: by then the closing brace has usually replaced state_ with that of
    // the outer group.
    lastPara_ = state_.para;
    lastFormat_ = format_;
  }

  void UpdateFormat() {
    // The collected characters belong to the old format_, so they must leave before it changes.
    Flush();
    formatDirty_ = false;
    // The caller's defaults show through only in face, charset and pitch, and only when neither
    // the chosen font nor the \deff font is in the table. Size, effects and colour are overwritten
    // below.
    CharFormat f = defaults_;
    auto font = fonts_.find(state_.font < 0 ? defaultFont_ : state_.font);
    if (font == fonts_.end() && state_.font >= 0) font = fonts_.find(defaultFont_);
    if (font != fonts_.end()) {
      f.face = font->second.name;
      f.charset = font->second.charset;
      f.pitchAndFamily = font->second.pitchAndFamily;
    }
    f.size = state_.size;
    f.effects = state_.effects & ~CFE_AUTOCOLOR;
    std::size_t ci = static_cast<std::size_t>(state_.color);
    // Index 0, an index beyond the table and an empty entry all mean the automatic colour.
    if (ci > 0 && ci < colors_.size() && colors_[ci] >= 0) {
      f.color = static_cast<COLORREF>(colors_[ci]);
    } else {
      f.effects |= CFE_AUTOCOLOR;
      f.color = 0;
    }
    format_ = doc_.InternFormat(f);
    int cp = CodePageOfCharset(f.charset, docCodePage_);
    codePage_ = &CodePageTable(cp);
  }

  void Finish() {
    Flush();
    if (formatDirty_) UpdateFormat();
    // A mark still held here is not added; its formats become those of the last paragraph. Without
    // one, text that ran to the end supplies them, and an empty document takes the current state.
    if (pendingMark_) doc_.SetLastParagraph(markPara_, markFormat_);
    else if (doc_.Length() > 0 && doc_.Chars().back() != kParaMark) doc_.SetLastParagraph(lastPara_, lastFormat_);
    else doc_.SetLastParagraph(state_.para, format_);
  }

  Input in_;
  CharFormat defaults_;
  ParaFormat defaultPara_;
  RichText doc_;
  State state_;
  std::vector<State> stack_;
  int depth_ = 0;
  long extraDepth_ = 0;
  bool done_ = false;
  bool star_ = false;
  int skipChars_ = 0;

  std::map<int, Font> fonts_;
  Font font_;
  int fontNumber_ = 0;
  int defaultFont_ = 0;
  int docCodePage_ = 1252;
  const std::array<char16_t, 256>* codePage_;

  std::vector<long> colors_;
  int red_ = 0, green_ = 0, blue_ = 0;
  bool colorSet_ = false;

  std::u16string pending_;
  bool formatDirty_ = true;
  int format_ = 0;
  int lastFormat_ = 0;
  ParaFormat lastPara_;
  // While this is set pending_ is empty, since EndParagraph flushes first; so a flush cannot put
  // later text ahead of the mark.
  bool pendingMark_ = false;
  int markFormat_ = 0;
  ParaFormat markPara_;
  bool listText_ = false;
  Word listKind_ = 0;
};

}  // namespace

ReadResult ReadRtf(const ByteSource& source, const CharFormat& defaults, const ParaFormat& para) {
  return RtfParser(source, defaults, para).Run();
}

ReadResult ReadRtf(std::string_view rtf, const CharFormat& defaults, const ParaFormat& para) {
  std::size_t pos = 0;
  // Hands out the string piece by piece; at its end n is 0, which Input takes as the end of the
  // source.
  ByteSource source = [&](char* buffer, long size) {
    long n = static_cast<long>(std::min<std::size_t>(static_cast<std::size_t>(size), rtf.size() - pos));
    std::memcpy(buffer, rtf.data() + pos, static_cast<std::size_t>(n));
    pos += static_cast<std::size_t>(n);
    return n;
  };
  return ReadRtf(source, defaults, para);
}

std::u16string PlainTextChars(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    out += c == '\n' ? kParaMark : Cp1252ToUnicode(static_cast<unsigned char>(c));
  }
  return out;
}

RichText PlainFragment(std::u16string_view text, const RichText& target, int format) {
  RichText out(target.DefaultFormat(), target.ParagraphFormat(0));
  // Format indexes belong to one document, so another format is copied by value into the
  // fragment's table. Index 0 stays 0, which keeps the text tied to the default format.
  int f = format == 0 ? 0 : out.InternFormat(target.Format(format));
  RtfParser::AppendPlain(out, text, f);
  return out;
}

ReadResult ReadPlainText(const ByteSource& source, const RichText& target, int format) {
  std::u16string chars;
  std::array<char, kChunk> buffer{};
  // cr lives outside the loop, so a CR LF pair split between two chunks still gives one mark.
  // After a failure the text read so far is returned with the flag set.
  bool cr = false, failed = false;
  for (;;) {
    long n = source(buffer.data(), kChunk);
    if (n <= 0) {
      failed = n < 0;
      break;
    }
    for (long i = 0; i < std::min(n, kChunk); ++i) {
      auto c = static_cast<unsigned char>(buffer[static_cast<std::size_t>(i)]);
      if (c == '\n' && cr) {
        cr = false;
        continue;
      }
      cr = c == '\r';
      chars += c == '\n' ? kParaMark : Cp1252ToUnicode(c);
    }
  }
  return ReadResult{PlainFragment(chars, target, format), failed};
}

}  // namespace qz
