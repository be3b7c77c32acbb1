// Text helpers: the name=value string list, splitting, case-insensitive replace-all, tolerant number
// parsing, stream copying and GUID-derived names. Texts are Windows-1252; positions are 1-based.
#pragma once

#include "platform/classes/StringLists.h"
#include "platform/rtl/Types.h"

#include <string_view>
#include <vector>

namespace qz {

class TStream;

using TStringArray = std::vector<AnsiString>;

// A string list whose custom sort exchanges lines through the list's own Exchange, so that every
// exchange is announced. Names compare with the locale's rules, case-sensitively when CaseSensitive.
class TStringListEx : public TStringList {
  QZ_CLASS(TStringListEx, TStringList)

 public:
  TStringListEx() = default;
  void CustomSort(const TStringListSortCompare& compare) override;
};

// Cuts text at every separator; with maxCount > 0 the part number maxCount takes the rest; a non-zero
// forcedLength pads with empty texts or cuts the result to that length.
TStringArray SplitText(std::string_view separator, std::string_view text, int maxCount = 0, int forcedLength = 0);
// Replaces every occurrence of oldText, compared without regard to case, left to right.
void ReplaceAllText(AnsiString& text, std::string_view oldText, std::string_view newText);

// The number under the process-wide formats, 0 when it is none.
Extended SafeStrToFloat(std::string_view text);
// As SafeStrToFloat, after removing the thousands separators.
Extended AmountTextToFloat(std::string_view text);

// Copies the source's whole content (or, with fromCurrent, the rest from its position) to the target
// from position 0; both end at position 0 (the source only without fromCurrent).
void CopyStreamData(TStream& source, TStream& target, bool fromCurrent);

// Installed by the GUI side: fetches, translates and dispatches the calling thread's pending messages;
// false when it met the quit message (which it leaves queued for the message loop).
using TDispatchMessagesProc = bool (*)();
extern TDispatchMessagesProc DispatchMessagesProc;
// Dispatches the calling thread's messages until ms milliseconds have passed since the call (by the tick
// count), polling without sleeping; a quit message ends it early.
void PumpMessagesFor(DWORD ms);

bool IsTextOne(std::string_view text);
AnsiString ByteToText(Byte b);

template <class T>
void FreeAndNilObject(T*& object) {
  FreeAndNil(object);
}

// A fresh GUID as 36 upper-case characters without braces, and its ELF hash.
AnsiString NewGuidText();
DWORD NewGuidHash();
DWORD ElfHash(std::string_view text);

// Position of sub in text at or after start (1-based; below 1 means 1), 0 when not found.
int PosFrom(std::string_view sub, std::string_view text, int start);
// The text between the first startText and the first endText after it; empty when one is missing.
AnsiString TextBetween(std::string_view text, std::string_view startText, std::string_view endText);

}  // namespace qz
