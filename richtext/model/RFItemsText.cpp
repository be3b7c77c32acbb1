/*
 * Gathers a document's text into one UTF-16 string by walking its items in order and descending
 * into each cell's sub-document, so a table's text lands where the table stands.
 */
#include "richtext/model/RFItemsText.h"

#include "richtext/model/RFData.h"
#include "richtext/model/RFItemBase.h"
#include "richtext/model/RFUnicode.h"

namespace qz {

namespace {

// A text as UTF-16: raw Unicode as it is, else in the code page.
WideString WideText(const AnsiString& text, bool unicode, unsigned codePage) {
  return RFRawUnicodeToWideString(unicode ? text : RFAnsiToRawUnicode(codePage, text));
}

void AddItemsText(TCustomRFData& doc, WideString& text) {
  for (int i = 0; i < doc.ItemCount(); ++i) {
    TCustomRFItemInfo* item = doc.GetItem(i);
    // A break is added only after existing text that does not already end in one, so paragraphs
    // without text leave no blank lines.
    if (!item->GetContinuesPara() && !text.empty() && text.back() != u'\n') text += u'\n';
    int state = -1;
    TCustomRFData* cell = item->GetSubDocument(state, true);
    if (item->StyleNo >= 0) text += WideText(item->ItemText, item->IsUnicode(), doc.GetItemCodePage(i));
    else if (!cell && item->QueryBool(5))
      text += WideText(item->AsText(0, &doc, true), item->QueryBool(4), doc.GetDefaultCodePage());
    for (; cell; cell = item->GetSubDocument(state, true)) AddItemsText(*cell, text);
  }
}

}  // namespace

WideString RFItemsText(TCustomRFData& doc) {
  WideString text;
  AddItemsText(doc, text);
  return text;
}

}  // namespace qz
