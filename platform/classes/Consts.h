// The class library's messages (Windows-1252).
#pragma once

#include "platform/rtl/Cp1252.h"

namespace qz {

// Placeholders are filled by position, so a changed text must keep their number, kind and order.
// This one takes the refused index and also serves negative ones, in TCollection::Items,
// TCollectionItem::SetIndex and TComponent::Components.
inline const AnsiString SListIndexError = "Der Index der Liste überschreitet das Maximum (%d)"_a;
inline const AnsiString SListCapacityError = "Die Kapazität der Liste ist erschöpft (%d)"_a;
inline const AnsiString SListCountError = "Zu viele Einträge in der Liste (%d)"_a;
inline const AnsiString SDuplicateString = "Liste erlaubt keine Duplikate"_a;
inline const AnsiString SSortedListError = "Operation bei sortierten Listen nicht erlaubt"_a;
// The "$0" is literal text in front of the hexadecimal digits.
inline const AnsiString SDuplicateItem = "Liste erlaubt keine Duplikate ($0%x)"_a;
// Source class first, destination class second; AssignError passes "nil" for a missing source.
inline const AnsiString SAssignError = "%s kann nicht zu %s zugewiesen werden"_a;
inline const AnsiString SInvalidCast = "Ungültige Typumwandlung"_a;
inline const AnsiString SAbstractClass = "Abstrakte Klasse %s kann nicht erzeugt werden"_a;
inline const AnsiString SClassNotFound = "Klasse %s nicht gefunden"_a;
inline const AnsiString SDuplicateClass = "Eine Klasse mit der Bezeichnung %s existiert bereits"_a;
// Raised by TComponent::SetName; an empty name is accepted there and does not lead here.
inline const AnsiString SInvalidName = "'%s' ist kein gültiger Komponentenname"_a;
// Raised by ValidateRename with the new name when a sibling already has it, in whatever case.
inline const AnsiString SDuplicateName = "Eine Komponente mit der Bezeichnung %s existiert bereits"_a;
inline const AnsiString SUnknownProperty = "Eigenschaft %s existiert nicht"_a;
inline const AnsiString SUnknownMethod = "Methode %s existiert nicht"_a;
inline const AnsiString SReadOnlyProperty = "Eigenschaft %s ist schreibgeschützt"_a;
// Has no placeholder and is used without Format, for instance when a collection refuses an item of
// the wrong class.
inline const AnsiString SInvalidPropertyValue = "Ungültiger Eigenschaftswert"_a;
inline const AnsiString SInvalidPropertyElement = "Ungültiges Eigenschaftselement: %s"_a;
inline const AnsiString SReadError = "Stream-Read-Fehler"_a;
inline const AnsiString SInvalidImage = "Ungültiges Stream-Format"_a;
inline const AnsiString SWriteError = "Stream-Write-Fehler"_a;
// Takes two texts: the file name, then the reason as a sentence of its own.
inline const AnsiString SFOpenErrorEx = "Datei %s kann nicht geöffnet werden. %s"_a;
inline const AnsiString SFCreateErrorEx = "Datei %s kann nicht erstellt werden. %s"_a;
inline const AnsiString SMemoryStreamError = "Expandieren des Speicher-Stream wegen Speichermangel nicht möglich"_a;
inline const AnsiString SSetSizeError = "Stream-Größe kann nicht geändert werden"_a;
inline const AnsiString SThreadNotMain = "CheckSynchronize wurde vom Thread $%x aufgerufen, der NICHT der Haupt-Thread ist"_a;
inline const AnsiString SThreadStartError = "Ein laufender oder unterbrochener Thread kann nicht gestartet werden"_a;
inline const AnsiString SThreadCreateError = "Fehler beim Erzeugen des Thread: %s"_a;

}  // namespace qz
