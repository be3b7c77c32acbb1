// The rich edit control: TCustomRichEdit and TRichEdit over the system's rich edit window (qz_richedit),
// with the text attributes of the selection and the default text, and the paragraph attributes.
#pragma once

#include "platform/classes/StringLists.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "platform/richedit/RichEditMessages.h"

namespace qz {

// Registers TRichEdit for form descriptions (RegisterControlClasses does it for the whole layer).
void RegisterRichEdit();

enum TSearchType { stWholeWord, stMatchCase };
using TSearchTypes = TSet<TSearchType>;
enum TNumberingStyle { nsNone, nsBullet };
enum TAttributeType { atSelected, atDefaultText };
enum TConsistentAttribute { caBold, caColor, caFace, caItalic, caSize, caStrikeOut, caUnderline, caProtected };
using TConsistentAttributes = TSet<TConsistentAttribute>;

class TCustomRichEdit;

// The character attributes of the selection (atSelected) or of the default text (atDefaultText).
class TTextAttributes : public TPersistent {
  QZ_CLASS(TTextAttributes, TPersistent)

 public:
  TTextAttributes(TCustomRichEdit* richEdit, TAttributeType type) : richEdit_(richEdit), type_(type) {}
  // From a TFont or other text attributes; AssignTo a TFont.
  void Assign(TPersistent* source) override;
  void AssignTo(TPersistent* dest) override;

  TFontCharset Charset() const { return Get().bCharSet; }
  void SetCharset(TFontCharset charset);
  TColor Color() const;
  void SetColor(TColor color);
  TConsistentAttributes ConsistentAttributes() const;
  AnsiString Name() const { return Get().szFaceName; }
  void SetName(const AnsiString& name);
  TFontPitch Pitch() const;
  void SetPitch(TFontPitch pitch);
  bool Protected() const { return Get().dwEffects & CFE_PROTECTED; }
  void SetProtected(bool value);
  // Size in points, Height in pixels of the screen (negative of the character height, as TFont's).
  int Size() const { return Get().yHeight / 20; }
  void SetSize(int size);
  int Height() const;
  void SetHeight(int height);
  TFontStyles Style() const;
  void SetStyle(TFontStyles style);

 private:
  CHARFORMATA Get() const;
  void Set(CHARFORMATA& format, DWORD mask);

  TCustomRichEdit* richEdit_;
  TAttributeType type_;
};

// The paragraph attributes of the paragraphs of the selection (indents in points).
class TParaAttributes : public TPersistent {
  QZ_CLASS(TParaAttributes, TPersistent)

 public:
  explicit TParaAttributes(TCustomRichEdit* richEdit) : richEdit_(richEdit) {}
  void Assign(TPersistent* source) override;

  TAlignment Alignment() const;
  void SetAlignment(TAlignment alignment);
  int FirstIndent() const { return Get().dxStartIndent / 20; }
  void SetFirstIndent(int value);
  int LeftIndent() const { return Get().dxOffset / 20; }
  void SetLeftIndent(int value);
  int RightIndent() const { return Get().dxRightIndent / 20; }
  void SetRightIndent(int value);
  TNumberingStyle Numbering() const { return Get().wNumbering == PFN_BULLET ? nsBullet : nsNone; }
  void SetNumbering(TNumberingStyle value);
  int Tab(Byte index) const;
  void SetTab(Byte index, int value);
  int TabCount() const { return Get().cTabCount; }
  void SetTabCount(int value);

 private:
  PARAFORMAT Get() const;
  void Set(PARAFORMAT& format);

  TCustomRichEdit* richEdit_;
};

using TRichEditResizeEvent = TMethodEvent<void(TObject* Sender, TRect Rect)>;

class TCustomRichEdit : public TWinControl {
  QZ_CLASS(TCustomRichEdit, TWinControl)

 public:
  explicit TCustomRichEdit(TComponent* owner);
  ~TCustomRichEdit() override;

  // The text as lines; loading and saving go through RTF unless PlainText.
  TStrings* Lines() const { return lines_.get(); }
  void SetLines(TStrings* lines);
  TTextAttributes* SelAttributes() const { return selAttributes_.get(); }
  void SetSelAttributes(TTextAttributes* value) { selAttributes_->Assign(value); }
  TTextAttributes* DefAttributes() const { return defAttributes_.get(); }
  void SetDefAttributes(TTextAttributes* value) { defAttributes_->Assign(value); }
  TParaAttributes* Paragraph() const { return paragraph_.get(); }
  void SetParagraph(TParaAttributes* value) { paragraph_->Assign(value); }

  // Positions count a paragraph end as one character.
  int SelStart();
  void SetSelStart(int value);
  int SelLength();
  void SetSelLength(int value);
  AnsiString SelText();
  void SetSelText(const AnsiString& value);
  int GetTextLen();

  bool Modified();
  void SetModified(bool value);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int value);
  bool HideSelection() const { return hideSelection_; }
  void SetHideSelection(bool value);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool value);
  bool PlainText() const { return plainText_; }
  void SetPlainText(bool value) { plainText_ = value; }
  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle value);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle value);

  void Clear();
  void ClearSelection();
  // The selection as text and as "Rich Text Format"; cutting and pasting change nothing while read-only.
  void CopyToClipboard();
  void CutToClipboard();
  // Pastes the clipboard's text over the selection.
  void PasteFromClipboard();
  void SelectAll();
  void Undo();
  bool CanUndo();
  void ClearUndo();
  // The position of the text in the characters [startPos, startPos + length), or -1.
  int FindText(const AnsiString& searchStr, int startPos, int length, TSearchTypes options);

  // RTF (or plain text with PlainText) in and out; `selection` replaces or writes only the selection.
  void LoadFromStream(TStream* stream, bool selection = false);
  void SaveToStream(TStream* stream, bool selection = false);

  TNotifyEvent OnChange;
  TNotifyEvent OnSelectionChange;
  TRichEditResizeEvent OnResizeRequest;

  static void Publish(TPublisher<TCustomRichEdit>& p);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void Dispatch(TMessage& message) override;
  void WMPaint(TMessage& m) override { DefaultHandler(m); }
  void WMEraseBkgnd(TMessage& m) override { DefaultHandler(m); }
  void CMFontChanged(TMessage& m) override;
  void CMColorChanged(TMessage& m) override;

  virtual void Change();
  virtual void SelectionChange();
  virtual void RequestSize(const TRect& rect);

 private:
  void CNCommand(TMessage& m);
  void CNNotify(TMessage& m);
  void StreamIn(TStream* stream, DWORD format);
  void StreamOut(TStream* stream, DWORD format);

  TOwned<TStrings> lines_;
  TOwned<TTextAttributes> selAttributes_;
  TOwned<TTextAttributes> defAttributes_;
  TOwned<TParaAttributes> paragraph_;
  bool readOnly_ = false;
  int maxLength_ = 0;
  bool hideSelection_ = true;
  bool wordWrap_ = true;
  bool plainText_ = false;
  TScrollStyle scrollBars_ = ssNone;
  TBorderStyle borderStyle_ = bsSingle;
  std::string savedContent_;  // the content while the window is recreated
  bool hasSavedContent_ = false;
};

class TRichEdit : public TCustomRichEdit {
  QZ_CLASS(TRichEdit, TCustomRichEdit)

 public:
  explicit TRichEdit(TComponent* owner) : TCustomRichEdit(owner) {}
};

}  // namespace qz
