// The masked edit: TCustomMaskEdit and TMaskEdit with the class library's edit masks.
//
// A mask reads "positions;save literals;blank": `0` digit, `9` optional digit, `#` optional digit or sign,
// `L`/`l` letter, `A`/`a` letter or digit, `C`/`c` any character (capital: required), `>` upper case,
// `<` lower case, `<>` no conversion, `\` takes the next character literally, `_` a blank, `!` ignored; every
// other character is a literal. "save literals" 0 keeps the literals out of Text; blank is the character
// shown for an empty position (default "_").
#pragma once

#include "platform/controls/StdCtrls.h"

#include <vector>

namespace qz {

QZ_DECLARE_EXCEPTION(EDBEditError, Exception);

// A compiled edit mask.
class TEditMaskFormat {
 public:
  TEditMaskFormat() = default;
  explicit TEditMaskFormat(const AnsiString& mask);
  bool Empty() const { return items_.empty(); }
  int Length() const { return static_cast<int>(items_.size()); }
  bool SaveLiterals() const { return saveLiterals_; }
  char Blank() const { return blank_; }
  bool IsLiteral(int pos) const { return items_.at(pos).kind == Kind::Literal; }
  bool IsRequired(int pos) const { return items_.at(pos).required; }
  // The character as stored at an edit position (case converted), or 0 when it does not fit there.
  char Accept(int pos, char c) const;
  // The edit text of a value: literals in place, empty positions blank. A value carrying the literals (as
  // Text gives them with save literals) is laid over the mask, one without them fills the edit positions.
  AnsiString Format(const AnsiString& value) const;
  // The value of an edit text: blanks become spaces; literals stay only with save literals.
  AnsiString Unformat(const AnsiString& editText) const;
  // The first edit position at or after (forward) / before (backward) pos, or -1.
  int NextEditPos(int pos) const;
  int PrevEditPos(int pos) const;
  // The first required position left blank, or -1.
  int FirstMissing(const AnsiString& editText) const;

 private:
  enum class Kind { Literal, Digit, DigitOrSign, Letter, AlphaNum, Any };
  struct Item {
    Kind kind = Kind::Literal;
    bool required = false;
    int caseMode = 0;  // 1 upper, 2 lower
    char literal = 0;
  };
  std::vector<Item> items_;
  bool saveLiterals_ = true;
  char blank_ = '_';
};

// The text of a value formatted through an edit mask (positions left empty show as blanks of the mask).
AnsiString FormatMaskText(const AnsiString& editMask, const AnsiString& value);

class TCustomMaskEdit : public TCustomEdit {
  QZ_CLASS(TCustomMaskEdit, TCustomEdit)

 public:
  explicit TCustomMaskEdit(TComponent* owner);

  AnsiString EditMask() const { return editMask_; }
  void SetEditMask(const AnsiString& v);
  // The text as the window shows it (with literals and blanks).
  AnsiString EditText();
  void SetEditText(const AnsiString& v);
  bool IsMasked() const { return !mask_.Empty(); }
  // Raises EDBEditError (after ValidateError) when a required position is empty.
  virtual void ValidateEdit();
  // Puts back the text the edit had when it got the focus (Esc).
  void Reset();

  static void Publish(TPublisher<TCustomMaskEdit>& p);

 protected:
  AnsiString GetText() override;
  void SetTextValue(const AnsiString& s) override;
  void Dispatch(TMessage& m) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void CMEnter(TMessage& m) override;
  void CMExit(TMessage& m) override;
  virtual bool EditCanModify() { return true; }
  virtual void ValidateError();
  const TEditMaskFormat& MaskFormat() const { return mask_; }

 private:
  void InsertText(const AnsiString& s);
  void DeleteSelection(bool backward);
  void SetTextAndCaret(const AnsiString& editText, int caret);
  bool CanEdit();

  AnsiString editMask_;
  TEditMaskFormat mask_;
  AnsiString enterText_;  // the edit text when the focus came
};

class TMaskEdit : public TCustomMaskEdit {
  QZ_CLASS(TMaskEdit, TCustomMaskEdit)

 public:
  explicit TMaskEdit(TComponent* owner) : TCustomMaskEdit(owner) {}
};

}  // namespace qz
