/*
 * Maps a document with nested documents to one flat run of characters and back, as edit-control
 * style positions need. Measuring, text building and both position conversions walk the items in
 * the same order and must agree on every separator, so a change to one has to be made in all. A
 * text character counts one, another item without nested documents one, and an item with them adds
 * a separator before each and one after the last. Selection and text access for a control are
 * built on these walks, always counting from the root document.
 */
#include "richtext/view/control/RFLinear.h"

#include "richtext/model/RFItemBase.h"
#include "richtext/model/RFUnicode.h"
#include "richtext/view/control/RFRFData.h"
#include "richtext/view/control/RichFlow.h"

#include <algorithm>
#include <climits>

namespace qz {

namespace {

// Has to equal the number of characters AppendLinearText writes for one separator, or positions
// drift away from the text.
constexpr int SeparatorLength = 1;
constexpr char Separator = '\r';
constexpr char NonTextChar = ' ';

// Reports a separator for a first item too. Callers that count from the start of the text take
// that one off again.
int ItemSeparator(TCustomRFData* data, int itemNo) { return data->IsFromNewLine(itemNo) ? SeparatorLength : 0; }

bool HasSubDocuments(TCustomRFItemInfo* item) {
  int state = -1;
  return item->GetSubDocument(state, true) != nullptr;
}

// The nested documents of an item in its order.
template <class F>
bool ForEachSubDocument(TCustomRFItemInfo* item, F&& f) {
  int state = -1;
  for (TCustomRFData* sub = item->GetSubDocument(state, true); sub; sub = item->GetSubDocument(state, true)) {
    if (f(sub)) return true;
    // -1 is the value that starts the enumeration, so calling again with it would begin at the
    // first document and never end.
    if (state == -1) break;
  }
  return false;
}

// One byte per counted character of a text item.
AnsiString ItemLinearText(TCustomRFData* data, int itemNo) {
  const TCustomRFItemInfo* item = data->GetItem(itemNo);
  if (!item->IsUnicode()) return item->ItemText;
  const unsigned codePage = data->GetItemCodePage(itemNo);
  AnsiString text;
  text.reserve(item->ItemText.size() / 2);
  for (std::size_t i = 0; i + 1 < item->ItemText.size(); i += 2) {
    // Each UTF-16 unit is converted alone so that text indexes match counted positions. A unit
    // that becomes two bytes in the code page, or none, is written as a single '?'.
    const AnsiString ansi = RFRawUnicodeToAnsi(codePage, std::string_view(item->ItemText).substr(i, 2));
    text += ansi.size() == 1 ? ansi[0] : '?';
  }
  return text;
}

void AppendLinearText(TCustomRFData* data, AnsiString& text) {
  for (int i = 0; i < data->ItemCount(); ++i) {
    TCustomRFItemInfo* item = data->GetItem(i);
    // The first item writes no separator: at the root none is wanted, and for a nested document
    // the caller has already written it.
    if (i > 0 && data->IsFromNewLine(i)) text += Separator;
    if (item->StyleNo >= 0) {
      text += ItemLinearText(data, i);
    } else if (HasSubDocuments(item)) {
      ForEachSubDocument(item, [&](TCustomRFData* sub) {
        text += Separator;
        AppendLinearText(sub, text);
        return false;
      });
      text += Separator;
    } else {
      text += item->StyleNo == rfsTab ? '\t' : NonTextChar;
    }
  }
}

}  // namespace

// For an item on a new line with nested documents "ab" and "c", each starting with a new line,
// this gives 1 + 3 + 2 + 1 = 7. The separator before each nested document comes from its own first
// item.
int RFItemLinearLength(TCustomRFData* rfData, int itemNo) {
  TCustomRFItemInfo* item = rfData->GetItem(itemNo);
  int length = ItemSeparator(rfData, itemNo);
  if (item->StyleNo >= 0) return length + RFItemTextLength(item->ItemText, item->ItemFlags);
  if (!HasSubDocuments(item)) return length + 1;
  ForEachSubDocument(item, [&](TCustomRFData* sub) {
    length += RFGetLinearLength(sub);
    return false;
  });
  return length + SeparatorLength;
}

int RFGetLinearLength(TCustomRFData* rfData) {
  int length = 0;
  for (int i = 0; i < rfData->ItemCount(); ++i) length += RFItemLinearLength(rfData, i);
  return length;
}

namespace {

// Counts the separator of rfData's first item too: inside an item with sub-documents it is the separator
// before each of them.
bool LinearPosition(TCustomRFData* rfData, TCustomRFData* targetData, int& position, int offset, int itemNo) {
  if (rfData == targetData) {
    for (int i = 0; i < itemNo; ++i) position += RFItemLinearLength(rfData, i);
    // Text offsets start at 1, so offset 1 adds nothing beyond the separator. For other items only
    // before (0) and after (above 0) exist, and after means the full length.
    if (rfData->GetItemStyle(itemNo) >= 0) position += ItemSeparator(rfData, itemNo) + offset - 1;
    else position += offset > 0 ? RFItemLinearLength(rfData, itemNo) : ItemSeparator(rfData, itemNo);
    return true;
  }
  for (int i = 0; i < rfData->ItemCount(); ++i) {
    TCustomRFItemInfo* item = rfData->GetItem(i);
    if (!HasSubDocuments(item)) {
      position += RFItemLinearLength(rfData, i);
      continue;
    }
    position += ItemSeparator(rfData, i);
    if (ForEachSubDocument(item, [&](TCustomRFData* sub) {
          return LinearPosition(sub, targetData, position, offset, itemNo);
        }))
      return true;
    position += SeparatorLength;
  }
  // By now position has grown by the length of everything walked, which lets the caller's search
  // go on with the next document.
  return false;
}

}  // namespace

// Adds to position, so callers start it at 0. The root's first separator is taken off at the end:
// offset 3 in a first item "abc" on a new line gives 1 + 3 - 1 - 1 = 2, just before "c".
bool RFGetLinearPosition(TCustomRFData* rfData, TCustomRFData* targetData, int& position, int offset, int itemNo) {
  const bool found = LinearPosition(rfData, targetData, position, offset, itemNo);
  if (rfData->ItemCount() > 0) position -= ItemSeparator(rfData, 0);
  return found;
}

// Uses position up as it walks, so callers pass a copy. In "abc" and "de" on two lines, 5 leaves 2
// after the first item, 1 after the separator, and becomes offset 2, before "e".
bool RFLinearToItemPosition(TCustomRFData* rfData, int& position, int& offset, int& itemNo, TCustomRFData*& data) {
  for (int i = 0; i < rfData->ItemCount(); ++i) {
    TCustomRFItemInfo* item = rfData->GetItem(i);
    if (HasSubDocuments(item)) {
      if (i > 0 && rfData->IsFromNewLine(i)) position -= SeparatorLength;
      if (position == 0) {
        data = rfData, itemNo = i, offset = 0;
        return true;
      }
      if (ForEachSubDocument(item, [&](TCustomRFData* sub) {
            // Steps over the separator before this nested document. If the place is not inside,
            // the recursive call has already subtracted the document's length for the next one.
            position -= SeparatorLength;
            return RFLinearToItemPosition(sub, position, offset, itemNo, data);
          }))
        return true;
      // Only the closing separator is left, so the place is directly behind the item.
      if (position == SeparatorLength) {
        data = rfData, itemNo = i, offset = 1;
        return true;
      }
      position -= SeparatorLength;
      continue;
    }
    const int length = RFItemLinearLength(rfData, i) - (i == 0 ? ItemSeparator(rfData, i) : 0);
    // A position on the border of two items goes to the earlier one: 3 in "abc" is the end of that
    // item, not the start of the next.
    if (length >= position) {
      if (i > 0 && rfData->IsFromNewLine(i)) position -= SeparatorLength;
      const int offs = position + (item->StyleNo >= 0 ? 1 : 0);
      data = rfData, itemNo = i;
      offset = std::clamp(offs, rfData->ItemStartOffset(i), rfData->ItemEndOffset(i));
      return true;
    }
    position -= length;
  }
  return false;
}

// Null when the document is not a formatted one or cannot be edited. Callers go on with the
// returned document, not with data. An in-place editor still open in a control's document is
// closed, so the selection lands in that document itself.
TCustomRFFormattedData* RFEditableDocument(TCustomRFData* data) {
  auto* formatted = dynamic_cast<TCustomRFFormattedData*>(data);
  TCustomRFFormattedData* editable = formatted ? formatted->Edit() : nullptr;
  if (auto* control = dynamic_cast<TRichFlowRFData*>(editable)) control->RichFlow()->DestroyInplaceEditor();
  return editable;
}

namespace {

// The innermost document edited in place: the edited child followed down from the root.
TCustomRFData* InnermostEditedDocument(TCustomRFData* data) {
  while (TCustomRFData* child = data->InplaceEditingDocument()) data = child;
  return data;
}

// The selection's ends as item positions, not normalised; a control's document answers as the edit-control
// messages see it (the editor's caret when nothing is selected).
void LinearSelectionBounds(TCustomRFData* data, int& startItem, int& startOffs, int& endItem, int& endOffs) {
  // Set beforehand so that a document of neither kind reads as having no selection.
  startItem = -1;
  if (auto* control = dynamic_cast<TRichFlowRFData*>(data))
    control->GetLinearSelectionBounds(startItem, startOffs, endItem, endOffs);
  else if (auto* formatted = dynamic_cast<TCustomRFFormattedData*>(data))
    formatted->GetItemSelectionBounds(startItem, startOffs, endItem, endOffs);
}

}  // namespace

void RFGetLinearSelection(TCustomRichFlow* view, int& start, int& length) {
  TRichFlowRFData* root = view->RFData();
  TCustomRFData* data = InnermostEditedDocument(root);
  int startItem, startOffs = 0, endItem = -1, endOffs = 0;
  LinearSelectionBounds(data, startItem, startOffs, endItem, endOffs);
  start = length = 0;
  if (startItem < 0 || endItem < 0) return;
  int end = 0;
  RFGetLinearPosition(root, data, start, startOffs, startItem);
  RFGetLinearPosition(root, data, end, endOffs, endItem);
  // Negative when the selection was made backwards: from 5 to 2 gives start 5 and length -3, which
  // RFSetLinearSelection accepts in the same form.
  length = end - start;
}

// Ends in different documents, outside the text or past its end change nothing; a cell opens for editing
// and takes the selection.
void RFSetLinearSelection(TCustomRichFlow* view, int start, int length) {
  TRichFlowRFData* root = view->RFData();
  int first = start, last = start + length, firstOffs = 0, lastOffs = 0, firstItem = 0, lastItem = 0;
  TCustomRFData *firstData = nullptr, *lastData = nullptr;
  if (start < 0 || last < 0 || !RFLinearToItemPosition(root, first, firstOffs, firstItem, firstData) ||
      !RFLinearToItemPosition(root, last, lastOffs, lastItem, lastData) || firstData != lastData)
    return;
  // Opening happens only after both ends were resolved to one document, so a rejected request
  // opens no cell.
  TCustomRFFormattedData* editable = RFEditableDocument(firstData);
  if (!editable) return;
  editable->SetSelectionBounds(firstItem, firstOffs, lastItem, lastOffs);
  editable->Invalidate();
}

AnsiString RFGetLinearText(TCustomRichFlow* view, int start, int count) {
  if (count == 0) return {};
  AnsiString text;
  AppendLinearText(view->RFData(), text);
  if (start < 0 || static_cast<std::size_t>(start) >= text.size()) return {};
  // A negative count takes everything from start on; a count beyond the end is cut by substr.
  return text.substr(static_cast<std::size_t>(start), count < 1 ? AnsiString::npos : static_cast<std::size_t>(count));
}

int RFGetLinearTextLength(TCustomRichFlow* view) {
  TRichFlowRFData* data = view->RFData();
  const int last = data->ItemCount() - 1;
  if (last < 0) return 0;
  int position = 0;
  // The length is the position behind the last item, so no text has to be built.
  RFGetLinearPosition(data, data, position, data->ItemEndOffset(last), last);
  return position;
}

}  // namespace qz
