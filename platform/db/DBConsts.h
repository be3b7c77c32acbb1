// The dataset framework's messages (Windows-1252).
#pragma once

#include "platform/rtl/Cp1252.h"

namespace qz {

// DatabaseErrorFmt takes the values for the %s slots as a plain argument list, so a reworded text
// has to keep the number and the order of its slots.
inline const AnsiString SFieldNotFound = "Feld '%s' nicht gefunden"_a;
// Raised by CheckActive, while the next text is its opposite and comes from CheckInactive.
inline const AnsiString SDataSetClosed = "Operation bei geschlossener Datenmenge nicht ausführbar"_a;
inline const AnsiString SDataSetOpen = "Operation bei geöffneter Datenmenge nicht ausführbar"_a;
inline const AnsiString SNotEditing = "Datenmenge weder im Editier- noch im Einfügemodus"_a;
inline const AnsiString SFieldReadOnly = "Feld '%s' kann nicht verändert werden"_a;
inline const AnsiString SUnknownFieldType = "Typ für Feld '%s' ist unbekannt"_a;
inline const AnsiString SDataSetReadOnly = "Schreibgeschützte Datenmenge kann nicht geändert werden"_a;
// Delete raises this when the buffer window holds no record.
inline const AnsiString SDataSetEmpty = "Operation bei leerer Datenmenge nicht ausführbar"_a;
inline const AnsiString SRecordNotFound = "Datensatz nicht gefunden"_a;
inline const AnsiString SInvalidBookmark = "Ungültiger Bookmark"_a;
// CheckRequiredFields fills in the display name, not the raw field name, and moves the focus to
// the field first.
inline const AnsiString SFieldRequired = "Feld '%s' muss einen Wert haben"_a;
inline const AnsiString SInvalidIntegerValue = "'%s' ist kein gültiger Integerwert für Feld '%s'"_a;
inline const AnsiString SInvalidFloatValue = "'%s' ist kein gültiger Gleitkommawert für Feld '%s'"_a;
inline const AnsiString SInvalidBoolValue = "'%s' ist kein gültiger boolescher Wert für Feld '%s'"_a;
// The four slots are the rejected value, the field name, the lower and the upper limit, so "300",
// "X", "0" and "255" give a range of 0 to 255.
inline const AnsiString SFieldRangeError =
    "%s ist kein gültiger Wert für Feld '%s'. Der erlaubte Bereich ist %s bis %s"_a;
inline const AnsiString SFieldAccessError = "Zugriff auf Feld '%s' als Typ %s nicht möglich"_a;
// CheckFieldCompatibility passes the type names without their "ft" prefix. A field of type
// ftInteger that meets a definition of type ftString reads "Integer erwartet, aber String
// erhalten".
inline const AnsiString SFieldTypeMismatch =
    "Typ für Feld '%s' stimmt nicht überein: %s erwartet, aber %s erhalten"_a;
inline const AnsiString SFieldNameMissing = "Feldname fehlt"_a;
inline const AnsiString SDuplicateFieldName = "Doppelter Feldname '%s'"_a;
inline const AnsiString SFieldIndexError = "Feldindex außerhalb des gültigen Bereichs"_a;
inline const AnsiString SDataSetMissing = "Feld '%s' hat keine Datenmenge"_a;
inline const AnsiString SInvalidFieldSize = "Ungültige Feldgröße"_a;
inline const AnsiString SLookupInfoError = "Lookup-Information für Feld '%s' ist unvollständig"_a;
inline const AnsiString SCircularDataLink = "Zirkuläre Datenverknüpfungen sind nicht erlaubt"_a;
inline const AnsiString SIndexNotFound = "Index '%s' nicht gefunden"_a;
inline const AnsiString SDuplicateIndexName = "Doppelter Indexname '%s'"_a;
inline const AnsiString SNoIndexForFields = "Kein Index für Felder '%s'"_a;
inline const AnsiString SParameterNotFound = "Parameter '%s' nicht gefunden"_a;
inline const AnsiString SNotABlobField = "Feld '%s' ist kein Blob-Feld"_a;
inline const AnsiString SBlobReadOnly = "Blob-Feld '%s' ist schreibgeschützt"_a;
inline const AnsiString SDataSourceChange = "DataSource kann nicht geändert werden"_a;
// These two are pure ASCII and have the same bytes in Windows-1252, so they do without the _a
// suffix.
inline const AnsiString STextTrue = "True";
inline const AnsiString STextFalse = "False";

}  // namespace qz
