// Messages of the controls layer (Windows-1252).
#pragma once

#include "platform/rtl/Cp1252.h"

namespace qz {

// Being inline, each constant in this header is one object shared by every source that includes
// it, so no .cpp definition is needed.
inline const AnsiString SNoCanvasHandle = "Leinwand/Bild erlaubt kein Zeichnen"_a;
inline const AnsiString SOutOfResources = "Zu wenig Systemressourcen"_a;
inline const AnsiString SScanLine = "Bereichsüberschreitung bei Zeilenindex"_a;
inline const AnsiString SInvalidBitmap = "Bitmap ist ungültig"_a;
inline const AnsiString SInvalidIcon = "Symbol ist ungültig"_a;
inline const AnsiString SChangeIconSize = "Die Größe eines Symbols kann nicht geändert werden"_a;
inline const AnsiString SUnknownImageData = "Ungültige Bilddaten für %s"_a;
// The dot is already part of the text, so the argument is the bare extension: "bmp" gives
// "(.bmp)", while ".bmp" would give "(..bmp)".
inline const AnsiString SUnknownExtension = "Unbekannte Bilddatei-Erweiterung (.%s)"_a;
inline const AnsiString SInvalidImageSize = "Ungültige Bildgröße"_a;
inline const AnsiString SImageIndexError = "Ungültiger ImageList-Index"_a;
inline const AnsiString SControlParentSetToSelf = "Ein Steuerelement kann nicht sich selbst als Vorfahr haben"_a;
// The quotes belong to the message, so the name goes in without its own.
inline const AnsiString SParentRequired = "Element '%s' hat kein übergeordnetes Fenster"_a;
inline const AnsiString SCannotFocus = "Ein deaktiviertes oder unsichtbares Fenster kann nicht den Fokus erhalten"_a;
inline const AnsiString SCannotDragForm = "Formulare können nicht gezogen werden"_a;
inline const AnsiString SCannotShowModal = "Aus einem sichtbaren Fenster kann kein modales gemacht werden"_a;
inline const AnsiString SVisibleChanged = "Visible kann in OnShow oder OnHide nicht verändert werden"_a;
inline const AnsiString SResNotFound = "Ressource %s wurde nicht gefunden"_a;
inline const AnsiString SWindowClass = "Fehler beim Erzeugen der Fensterklasse"_a;
inline const AnsiString SWindowCreate = "Fehler beim Erzeugen des Fensters"_a;
// Three strings in fixed order: the two names joined by the dot, then the reason as free text.
// With "A", "B" and SInvalidBinary it reads "Fehler beim Lesen von A.B: Ungültiger Binärwert". A
// reworded text must keep the number and order of the placeholders, since arguments are matched by
// position.
inline const AnsiString SInvalidPropertyValueAt = "Fehler beim Lesen von %s.%s: %s"_a;
inline const AnsiString SUnknownPropertyAt = "Fehler beim Lesen von %s.%s: Eigenschaft %s existiert nicht"_a;
inline const AnsiString SMethodNotFound = "Fehler beim Lesen von %s.%s: Methode %s existiert nicht"_a;
// Takes two strings, not three like the neighbouring read errors, because no dotted pair precedes
// the colon.
inline const AnsiString SClassNotFoundAt = "Fehler beim Lesen von %s: Klasse %s nicht gefunden"_a;
// The message comes first as a string, then the line as an integer: SNumberExpected with 12 gives
// "Zahl erwartet in Zeile 12".
inline const AnsiString SParseError = "%s in Zeile %d"_a;
inline const AnsiString SIdentifierExpected = "Bezeichner erwartet"_a;
inline const AnsiString SStringExpected = "String erwartet"_a;
inline const AnsiString SNumberExpected = "Zahl erwartet"_a;
inline const AnsiString SCharExpected = "''%s'' erwartet"_a;
inline const AnsiString SInvalidBinary = "Ungültiger Binärwert"_a;
inline const AnsiString SInvalidString = "Ungültige String-Konstante"_a;
inline const AnsiString SInvalidPropertyType = "Ungültiger Eigenschaftstyp: %s"_a;
inline const AnsiString SAncestorNotFound = "Vorfahr für '%s' nicht gefunden"_a;
inline const AnsiString SUnresolvedReference = "Fehler beim Lesen von %s.%s: Komponente %s nicht gefunden"_a;
inline const AnsiString SMsgDlgError = "Fehler"_a;
inline const AnsiString SMsgDlgOK = "OK"_a;
inline const AnsiString SMsgDlgCancel = "Abbrechen"_a;
inline const AnsiString SMsgDlgYes = "&Ja"_a;
inline const AnsiString SMsgDlgNo = "&Nein"_a;
inline const AnsiString SMsgDlgAbort = "&Abbrechen"_a;
inline const AnsiString SMsgDlgRetry = "&Wiederholen"_a;
inline const AnsiString SMsgDlgIgnore = "&Ignorieren"_a;

}  // namespace qz
