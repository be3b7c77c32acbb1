/*
 * Text, number, stream and GUID helpers that mostly stand alone and keep no state between calls. A
 * few build on each other: AmountTextToFloat strips separators and leaves the parsing to
 * SafeStrToFloat, and NewGuidHash feeds a fresh GUID text to ElfHash. PumpMessagesFor works
 * through a hook that another part installs; without the hook it merely waits.
 */
#include "foundation/Ustrutils.h"

#include "platform/classes/Streams.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysTime.h"

#include <array>

namespace qz {

void TStringListEx::CustomSort(const TStringListSortCompare& compare) {
  // A sorted list keeps its own order and is left alone.
  if (Sorted() || Count() < 2) return;
  Changing();
  QuickSortIndexes(
      0, Count() - 1, [&](int a, int b) { return compare(this, a, b); }, [&](int a, int b) { Exchange(a, b); });
  Changed();
}

TStringArray SplitText(std::string_view separator, std::string_view text, int maxCount, int forcedLength) {
  TStringArray parts;
  text = text.substr(0, text.find('\0'));
  // An empty text gives no parts at all, even when forcedLength asks for some.
  if (text.empty() || maxCount < 0) return parts;
  if (separator.empty()) {
    parts.emplace_back(text);
  } else {
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t found = text.find(separator, start);
      // With ";" and a maxCount of 2, "a;b;c" gives "a" and "b;c". A separator at the very end
      // adds no empty part: "a;" gives just "a".
      if (found == std::string_view::npos || (maxCount > 0 && static_cast<int>(parts.size()) == maxCount - 1)) {
        parts.emplace_back(text.substr(start));
        break;
      }
      parts.emplace_back(text.substr(start, found - start));
      start = found + separator.size();
    }
  }
  if (forcedLength != 0) parts.resize(static_cast<std::size_t>(std::max(forcedLength, 0)));
  return parts;
}

void ReplaceAllText(AnsiString& text, std::string_view oldText, std::string_view newText) {
  // Also keeps the subtraction for last below from wrapping around.
  if (oldText.empty() || oldText.size() > text.size()) return;
  // Upper-case forms of all 256 characters, built once, so that comparing needs only two lookups.
  static const auto upper = [] {
    std::array<char, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = AnsiUpperChar(static_cast<char>(i));
    return t;
  }();
  auto fold = [](char c) { return upper[static_cast<Byte>(c)]; };
  AnsiString result;
  // Room for the largest possible result: 7 characters with 2 replaced by 3 need at most 3 * 3 + 1
  // = 10.
  result.reserve(newText.size() < oldText.size()
                     ? text.size()
                     : newText.size() * (text.size() / oldText.size()) + text.size() % oldText.size());
  std::size_t i = 0;
  const std::size_t last = text.size() - oldText.size();
  while (i < text.size()) {
    bool match = i <= last;
    for (std::size_t k = 0; match && k < oldText.size(); ++k) match = fold(text[i + k]) == fold(oldText[k]);
    if (match) {
      // Inserted text is not searched again, so newText may contain oldText without an endless
      // loop.
      result.append(newText);
      i += oldText.size();
    } else {
      result.push_back(text[i++]);
    }
  }
  text = std::move(result);
}

Extended SafeStrToFloat(std::string_view text) {
  Extended value = 0;
  return TryStrToFloat(text, value) ? value : 0;
}

Extended AmountTextToFloat(std::string_view text) {
  AnsiString plain;
  plain.reserve(text.size());
  for (char c : text)
    if (c != ThousandSeparator) plain.push_back(c);
  return SafeStrToFloat(plain);
}

void CopyStreamData(TStream& source, TStream& target, bool fromCurrent) {
  if (!fromCurrent) source.SetPosition(0);
  Int64 count = source.Size() - source.Position();
  if (count > 0) {
    std::vector<char> buffer(static_cast<std::size_t>(count));
    source.ReadBuffer(buffer.data(), static_cast<Integer>(count));
    target.SetPosition(0);
    target.WriteBuffer(buffer.data(), static_cast<Integer>(count));
  }
  target.SetPosition(0);
  if (!fromCurrent) source.SetPosition(0);
}

TDispatchMessagesProc DispatchMessagesProc = nullptr;

// Messages are dispatched at least once, even for 0 ms. The unsigned difference stays right when
// the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
void PumpMessagesFor(DWORD ms) {
  const DWORD start = GetTickCount();
  do {
    if (DispatchMessagesProc && !DispatchMessagesProc()) return;
  } while (GetTickCount() - start < ms);
}

bool IsTextOne(std::string_view text) { return text == "1"; }

AnsiString ByteToText(Byte b) { return IntToStr(static_cast<int>(b)); }

AnsiString NewGuidText() {
  AnsiString text = GUIDToString(CreateGUID());
  // Drops the braces, the first and last of 38 characters.
  return text.substr(1, text.size() - 2);
}

DWORD ElfHash(std::string_view text) {
  DWORD h = 0;
  for (char c : text) {
    h = (h << 4) + static_cast<Byte>(c);
    // The top four bits are folded back and cleared, so the hash stays below 2^28 and is not
    // negative as an Integer. "ab" gives 97 * 16 + 98 = 1650.
    DWORD g = h & 0xF0000000u;
    if (g != 0) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

DWORD NewGuidHash() { return ElfHash(NewGuidText()); }

int PosFrom(std::string_view sub, std::string_view text, int start) { return PosEx(sub, text, start < 1 ? 1 : start); }

AnsiString TextBetween(std::string_view text, std::string_view startText, std::string_view endText) {
  std::size_t begin = text.find(startText);
  if (begin == std::string_view::npos) return {};
  begin += startText.size();
  // The search starts behind startText, so both marks may be the same: "|a|b|" with "|" twice
  // gives "a".
  std::size_t end = text.find(endText, begin);
  if (end == std::string_view::npos) return {};
  return AnsiString(text.substr(begin, end - begin));
}

}  // namespace qz
