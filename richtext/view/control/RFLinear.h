// A document with its nested documents seen as one string, for the plain edit-control messages: its text,
// its length, and positions and the selection as indexes into it. Every item that begins a line is preceded
// by "\r" (not the first of a document); a non-text item is one character ("\t" for a tab, else a space); an
// item with nested documents gives "\r" and the text of each, and a closing "\r".
#pragma once

#include "richtext/view/format/CRFFData.h"

namespace qz {

class TCustomRichFlow;

// Linear characters of a document, including the separator of its first item.
int RFGetLinearLength(TCustomRFData* rfData);
// The item's separator (when it begins a line) and its characters.
int RFItemLinearLength(TCustomRFData* rfData, int itemNo);
// Adds to position the linear characters before (targetData, itemNo, offset) in rfData's linear text, the
// index RFLinearToItemPosition takes back; false when targetData is neither rfData nor below it.
bool RFGetLinearPosition(TCustomRFData* rfData, TCustomRFData* targetData, int& position, int offset, int itemNo);
// The document, item and caret offset of a linear position (used up while walking); false past the end.
bool RFLinearToItemPosition(TCustomRFData* rfData, int& position, int& offset, int& itemNo, TCustomRFData*& data);
// The document's editable form (a table cell opens its editor); a cell editor open in a control's own
// document closes, so that the document itself takes what comes. None for a document that is not formatted.
TCustomRFFormattedData* RFEditableDocument(TCustomRFData* data);
// The selection as a linear start and a signed length (negative when it runs backwards).
void RFGetLinearSelection(TCustomRichFlow* view, int& start, int& length);
// Selects from start to start + length; nothing when an end is outside or the ends lie in different documents.
void RFSetLinearSelection(TCustomRichFlow* view, int start, int length);
// Count characters from start; below 1 means up to the end, 0 gives the empty text. Each counted character
// gives one byte ("?" for one its code page cannot hold in one byte).
AnsiString RFGetLinearText(TCustomRichFlow* view, int start, int count);
int RFGetLinearTextLength(TCustomRichFlow* view);

}  // namespace qz
