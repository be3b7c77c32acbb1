// The edit-mask engine of the masked edits: a mask text compiled into a list of positions, and the
// routines that run typed keys, deletions, pastes and the final check through it.
#pragma once

#include "platform/rtl/Types.h"

#include <bitset>
#include <vector>

namespace qz {

enum TEditMaskKind : Byte { emkClass = 0, emkLiteral = 1 };

// Flags of a class position (TEditMaskItem::Info).
constexpr Byte emfLower = 1, emfUpper = 2, emfRequired = 4;

struct TEditMaskItem {
  TEditMaskKind Kind = emkClass;
  // A class: the accepted characters (none: every character), or with Exclude the refused ones.
  // A literal with FromSet: the characters accepted in its place.
  std::bitset<256> Chars;
  // A class: emf* flags; a literal: its character.
  Byte Info = 0;
  // Exclude for a class, FromSet for a literal.
  bool Exclude = false;

  bool IsRequiredClass() const { return Kind == emkClass && (Info & emfRequired); }
};

// The compiled mask; no positions means the edit is not masked.
struct TEditMask {
  // At most this many positions (a 16-bit count).
  static constexpr int kMaxCount = 32767;
  std::vector<TEditMaskItem> Items;
  int Count() const { return static_cast<int>(Items.size()); }
};

// Clears `mask` and compiles `maskText` into it; what it does not understand is skipped.
void CompileEditMask(const AnsiString& maskText, TEditMask& mask);
void ClearEditMask(TEditMask& mask);
// Lays `text` over the mask: -1 when it does not fit; otherwise the mask position the match started at,
// and `text` takes the reformatted text. `reached` is the first position the text did not consume.
// `complete` also requires every required position to be filled.
int ApplyEditMask(AnsiString& text, const TEditMask& mask, bool complete, int& reached);
// A typed character or a paste at the caret (0-based; a selection is removed first, even when the
// insertion is refused). False when not even its first character fits.
bool MaskInsertText(AnsiString& text, const AnsiString& inserted, const TEditMask& mask, int& selStart, int& selEnd);
// Delete, Backspace and Cut: removes the character at selStart (selStart = selEnd) or the range, then more
// until the rest fits. Returns the position the rest reached.
int MaskDeleteRange(AnsiString& text, const TEditMask& mask, int selStart, int selEnd);
// Appends the run of literals that starts at `index`, moving posA and posB one per character.
void MaskAppendLiterals(AnsiString& text, const TEditMask& mask, int index, int& posA, int& posB);
// After a Backspace: when `reached` is a literal, the literal run and the character before it go.
void MaskTrimLiterals(AnsiString& text, const TEditMask& mask, int reached);

}  // namespace qz
