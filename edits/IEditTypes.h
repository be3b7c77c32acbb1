// Types shared by both edit families, their popups and the data grid's columns.
#pragma once

#include "platform/classes/Events.h"
#include "platform/classes/Properties.h"
#include "platform/gui/Messages.h"
#include "platform/rtl/Cp1252.h"

namespace qz {

// Private messages of the edits (both families).
constexpr UINT WM_EDITERRORHINT = 0x65C;    // WParam 0 hides the error balloon, 1 shows it (LParam: error code)
constexpr UINT WM_EDITPOPUP = 0x65D;        // WParam 1 opens the popup, 0 closes it
constexpr UINT WM_EDITIGNOREERROR = 0x65E;  // to the parent form, then the parent: may the edit leave?
constexpr UINT WM_POPUPSETPLACEMENT = 0x660;

enum TChoiceBtnStyle { btsForm, btsCombo, btsEllipsis, btsCustom };
QZ_ENUM_INFO(TChoiceBtnStyle, "btsForm", "btsCombo", "btsEllipsis", "btsCustom")

enum TEventStyle { esNormal, esDropDown };
QZ_ENUM_INFO(TEventStyle, "esNormal", "esDropDown")

// The edits' frame style; the unit's name keeps it apart from the controls' style set of the same name.
namespace IEditTypes {
enum TControlStyle { fcsNormal, fsFlat, fsNone, fsSingle };
QZ_ENUM_INFO(TControlStyle, "fcsNormal", "fsFlat", "fsNone", "fsSingle")
}  // namespace IEditTypes
using IEditTypes::fcsNormal;
using IEditTypes::fsFlat;
using IEditTypes::fsNone;
using IEditTypes::fsSingle;

enum TEditDataType_ { deInteger, deFloat, deCurrency };
QZ_ENUM_INFO(TEditDataType_, "deInteger", "deFloat", "deCurrency")

enum TDateEditKind { dkDate, dkDateTime };
QZ_ENUM_INFO(TDateEditKind, "dkDate", "dkDateTime")

// How a popup was closed and whether the notice comes at once (true) or posted; no sender.
using TCloseUpEvent = TMethodEvent<void(Byte State, bool bPerform)>;

// Edit templates of the date edit: argument 0 the date separator, 1 the time separator.
inline const AnsiString SDateEditMask = "00|%0:s00|%0:s0000";
inline const AnsiString SDateTimeEditMask = "00|%0:s00|%0:s0000|a| 00|%1:s00|%1:s00";

}  // namespace qz
