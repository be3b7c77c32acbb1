/*
 * Decides by message type, key and modifiers whether a key belongs to the cell editor, and builds
 * matching key-down messages.
 */
#include "platform/controls/CellEditKeys.h"

namespace qz {

bool IsCellEditKey(const TMessage& m) {
  const auto key = static_cast<Word>(m.WParam);
  if (m.Msg == WM_CHAR)
    return key == '\b' || key == '\n' || key >= 32 || key == 0x01 || key == 0x03 || key == 0x16 || key == 0x18 ||
           key == 0x1A;
  if (m.Msg != WM_KEYDOWN && m.Msg != WM_SYSKEYDOWN) return false;
  const TShiftState shift = KeyDataToShiftState(m.LParam);
  const bool ctrl = shift.Contains(ssCtrl), alt = shift.Contains(ssAlt), shifted = shift.Contains(ssShift);
  switch (key) {
    case VK_BACK: case VK_SPACE: return true;
    case VK_DELETE: return !ctrl || shifted;
    case VK_INSERT: return (ctrl || shifted) && !(ctrl && alt);
    case VK_RETURN: return ctrl;
    // Ctrl+Alt is what AltGr reports, and that types characters on many keyboard layouts, so it is
    // no shortcut here.
    case 'A': case 'C': case 'J': case 'V': case 'X': case 'Z': return ctrl && !alt;
    default: return false;
  }
}

// Only Alt is recorded in the message; Ctrl and Shift are not.
TMessage KeyDownMessage(Word key, TShiftState shift) {
  const bool system = shift.Contains(ssAlt) && !shift.Contains(ssCtrl);
  TMessage m;
  m.Msg = system ? WM_SYSKEYDOWN : WM_KEYDOWN;
  m.WParam = key;
  m.LParam = system ? KF_ALTDOWN_BIT : 0;
  return m;
}

}  // namespace qz
