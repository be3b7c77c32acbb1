// The template editor side of the statement form: the template and list files, the filling of the
// template on write-back, and dropped placeholders.
#include "module/forms/UFunction1.h"

#include "grid/ExtStringGrid.h"
#include "data/memtable/UmtMemTable.h"
#include "edits/IFloatEdit.h"
#include "foundation/UFileUtils.h"
#include "module/forms/core/UBaseStore.h"
#include "module/forms/core/UStatementCalc.h"
#include "platform/controls/RichEdit.h"
#include "platform/controls/StdCtrls.h"
#include "platform/rtl/FloatFormat.h"

namespace qz {

namespace {
constexpr int ArticleCol = 0, PercentCol = 2, TickCol = 3;
}

// ---- template editor ----------------------------------------------------------------------------------

int TRichTemplateEditor::FindText(const AnsiString& text, int from) {
  // A hit that touches a letter or digit is skipped and the search resumes one character later, so
  // in "x[Steueranteil]" the bracket at 1 is no match. The result is the start of the hit, or -1.
  const int length = edit_->GetTextLen();
  const auto size = static_cast<int>(text.size());
  for (int p = edit_->FindText(text, from, length - from, TSearchTypes{stWholeWord, stMatchCase}); p >= 0;
       p = edit_->FindText(text, p + 1, length - p - 1, TSearchTypes{stWholeWord, stMatchCase})) {
    // The edit's whole-word rule looks only at word characters of the text searched for.
    if (!IsWordCharacter(CharAt(p - 1)) && !IsWordCharacter(CharAt(p + size))) return p;
  }
  return -1;
}

// Reads one character for the edge checks in FindText. A position before the text gives a blank,
// and one behind its end leaves the zeroed buffer, so neither counts as part of a word.
char TRichTemplateEditor::CharAt(int position) {
  if (position < 0) return ' ';
  char buffer[4] = {};
  TEXTRANGEA range{CHARRANGE{position, position + 1}, buffer};
  SendMessage(edit_->Handle(), EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
  return buffer[0];
}

void TRichTemplateEditor::Select(int start, int length) {
  edit_->SetSelStart(start);
  edit_->SetSelLength(length);
}

// Gives the position behind the inserted text, where ReplacePlaceholders goes on searching.
int TRichTemplateEditor::ReplaceSelection(const AnsiString& text) {
  const int start = edit_->SelStart();
  edit_->SetSelText(text);
  return start + static_cast<int>(text.size());
}

int TRichTemplateEditor::ReplaceSelectionRtf(TStream& rtf) {
  rtf.SetPosition(0);
  edit_->LoadFromStream(&rtf, true);
  // The caret stands behind the inserted text (the text length would count each paragraph end twice).
  return edit_->SelStart();
}

void TFFunction1::InitTemplate() {
  PH->SetPlainText(false);
  PH->Lines()->SetText(DefaultTemplateText());
  // SaveTemplate tells a user's edit from the untouched default by this flag, so it has to be
  // cleared after the text is set.
  PH->SetModified(false);
}

void TFFunction1::LoadTemplateAndList() {
  TMemoryStream saved, loaded;
  if (LoadTemplateFile(FilesFolder(), loaded)) {
    // Loading may fail halfway, so the current text is kept and put back in that case.
    // templateKept_ is set only after a complete load.
    PH->SaveToStream(&saved);
    try {
      loaded.SetPosition(0);
      PH->LoadFromStream(&loaded);
      templateKept_ = true;
    } catch (const Exception&) {
      saved.SetPosition(0);
      PH->LoadFromStream(&saved);
    }
  }
  store_->Load();
  // Row 0 is skipped. The remembered entry is found by the digest of the article text, so rows may
  // have moved since the list was saved, and rows with equal text get the same percent and tick.
  for (int row = 1; row < ADV->RowCount(); ++row) {
    const TItem* item = store_->Find(Md5HexDigest(ADV->Cells(ArticleCol, row)));
    if (!item) continue;
    ADV->SetCheckBoxState(TickCol, row, item->Ticked != 0);
    ADV->SetCells(PercentCol, row, FloatToStr(item->Percent));
  }
  RecalcSum();
}

void TFFunction1::SaveTemplate() {
  // The default template of a run that neither loaded nor changed one never replaces the user's file.
  if (!templateKept_ && !PH->Modified()) return;
  try {
    TMemoryStream rtf;
    PH->SaveToStream(&rtf);
    SaveTemplateFile(FilesFolder(), rtf);
    // Set only once the file is written; a failure is swallowed, so that SaveTemplateAndList still
    // goes on to the list.
    templateKept_ = true;
  } catch (const Exception&) {
  }
}

// Mode 1 remembers the list and mode 2 forgets it; with other values only the template is saved.
void TFFunction1::SaveTemplateAndList(int mode) {
  SaveTemplate();
  if (mode == 1) {
    // Entries whose articles are not in the grid stay in the store, since Put only updates or
    // appends. Of rows with equal text the last one decides.
    for (int row = 1; row < ADV->RowCount(); ++row)
      store_->Put(Md5HexDigest(ADV->Cells(ArticleCol, row)), IsTicked(row),
                  static_cast<double>(PercentTextToFloat(ADV->Cells(PercentCol, row))));
    try {
      store_->Save();
    } catch (const Exception&) {
    }
  } else if (mode == 2) {
    store_->DeleteStore();
  }
}

// The template is filled in the visible editor itself, stored as the footer text and then put
// back, so that the user and SaveTemplate see the placeholders again and not the amounts.
bool TFFunction1::WriteBack() {
  const TPlaceholderTexts values = PlaceholderValues(SummeFloat->GetDecimalValue(), Totals());
  TMemoryStream backup;
  PH->SaveToStream(&backup);
  // Has to be read before the replacements change it; restore sets it again after loading the
  // backup.
  const bool edited = PH->Modified();
  auto restore = [&] {
    backup.SetPosition(0);
    PH->LoadFromStream(&backup);
    PH->SetModified(edited);
  };
  try {
    if (LocateKey("RTFFOOT")) {
      // The footer is read before ValueA is overwritten, because it is what replaces
      // [Originaltext].
      TStringStream footer(MapKM()->FieldByName("ValueA")->AsString());
      TRichTemplateEditor editor(PH);
      ReplacePlaceholders(editor, values, footer);
      TStringStream filled;
      PH->SaveToStream(&filled);
      EditKey("RTFFOOT");
      MapKM()->FieldByName("ValueA")->SetAsString(filled.DataString());
      MapKM()->Post();
    }
  } catch (...) {
    // An error between EditKey and Post leaves the record in edit state; it is cancelled before
    // the error passes on.
    if (MapKM()->State() != dsBrowse) MapKM()->Cancel();
    restore();
    throw;
  }
  restore();
  return TCalcBasisPipeClass::WriteBack();
}

void TFFunction1::DropPlaceholder(TControl* target, const AnsiString&) {
  if (target != PH) return;
  PH->SetSelText(GetDragPlaceholder(LB));
  PH->SetFocus();
}

}  // namespace qz
