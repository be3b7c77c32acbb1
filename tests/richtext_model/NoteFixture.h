// A note item at the end of a document, whose text is a reference to the note and the words.
#pragma once

#include "richtext/model/RFItems.h"
#include "richtext/model/RFNoteItems.h"

namespace qz {

template <class T>
T* AddNoteItem(TCustomRFData* doc, const char* words) {
  T* note = T::CreateEx(doc, 0, 0, false);
  note->ParaNo = -1;
  doc->AddItem("", note);
  TRFNoteData* text = note->NoteDocument.get();
  text->AddItem("", TRFNoteReferenceItemInfo::CreateEx(text, 0));
  TCustomRFItemInfo* item = CreateRichFlowItem(0, text);
  item->ParaNo = -1;
  text->AddItem(words, item);
  return note;
}

}  // namespace qz
