// Text through drag and drop: 8-bit, Unicode, OEM, RTF, CSV and locale formats, the text data format that
// keeps one text in both forms, the text source and target, and plain text turned into RTF.
#pragma once

#include "dragdrop/DropSource.h"
#include "dragdrop/DropTarget.h"

namespace qz {

// 8-bit text: reading ends at the first zero byte; writing adds a terminating zero.
class TCustomAnsiTextClipboardFormat : public TCustomAnsiStringClipboardFormat {
  QZ_CLASS(TCustomAnsiTextClipboardFormat, TCustomAnsiStringClipboardFormat)

 public:
  TCustomAnsiTextClipboardFormat() { trimZeroes_ = true; }
  std::size_t GetSize() override;
  const AnsiString& Text() const { return data_; }
  void SetText(const AnsiString& text) { data_ = text; }
};

class TAnsiTextClipboardFormat : public TCustomAnsiTextClipboardFormat {
  QZ_CLASS(TAnsiTextClipboardFormat, TCustomAnsiTextClipboardFormat)
 public:
  Word GetClipboardFormat() override { return CF_TEXT; }
};

class TOEMTextClipboardFormat : public TCustomAnsiTextClipboardFormat {
  QZ_CLASS(TOEMTextClipboardFormat, TCustomAnsiTextClipboardFormat)
 public:
  Word GetClipboardFormat() override { return CF_OEMTEXT; }
};

class TRichTextClipboardFormat : public TCustomAnsiTextClipboardFormat {
  QZ_CLASS(TRichTextClipboardFormat, TCustomAnsiTextClipboardFormat)
 public:
  Word GetClipboardFormat() override;
};

class TCustomUnicodeTextClipboardFormat : public TCustomSimpleClipboardFormat {
  QZ_CLASS(TCustomUnicodeTextClipboardFormat, TCustomSimpleClipboardFormat)

 public:
  const WideString& Text() const { return text_; }
  void SetText(const WideString& text) { text_ = text; }
  void Clear() override { text_.clear(); }
  bool HasData() override { return !text_.empty(); }
  std::size_t GetSize() override;
  // The text ends at its first zero character (an odd last byte is dropped).
  bool ReadData(const Byte* buffer, std::size_t size) override;
  bool WriteData(Byte* buffer, std::size_t size) override;

 private:
  WideString text_;
};

class TUnicodeTextClipboardFormat : public TCustomUnicodeTextClipboardFormat {
  QZ_CLASS(TUnicodeTextClipboardFormat, TCustomUnicodeTextClipboardFormat)
 public:
  Word GetClipboardFormat() override { return CF_UNICODETEXT; }
};

class TCSVClipboardFormat : public TCustomStringListClipboardFormat {
  QZ_CLASS(TCSVClipboardFormat, TCustomStringListClipboardFormat)
 public:
  Word GetClipboardFormat() override;
};

class TLocaleClipboardFormat : public TCustomDWORDClipboardFormat {
  QZ_CLASS(TLocaleClipboardFormat, TCustomDWORDClipboardFormat)
 public:
  Word GetClipboardFormat() override { return CF_LOCALE; }
  bool HasData() override { return Value() != 0; }
};

// One text in its 8-bit and Unicode forms, each made from the other on demand.
class TTextDataFormat : public TCustomDataFormat {
  QZ_CLASS(TTextDataFormat, TCustomDataFormat)

 public:
  using TCustomDataFormat::TCustomDataFormat;
  static void RegisterDataConversions();

  AnsiString Text();
  void SetText(const AnsiString& text);
  WideString UnicodeText();
  DWORD Locale();
  void SetLocale(DWORD locale);
  AnsiString RTFText() const { return rtf_.empty() ? ansi_ : rtf_; }
  void SetRTFText(const AnsiString& rtf) { rtf_ = rtf; }

  void Clear() override;
  bool HasData() override;
  bool NeedsData() override;
  bool Assign(TClipboardFormat* format) override;
  bool AssignTo(TClipboardFormat* format) override;

 private:
  unsigned CodePage();

  WideString unicode_;
  AnsiString ansi_;
  bool ansiMissing_ = false, unicodeMissing_ = false;
  DWORD locale_ = 0;
  AnsiString rtf_;
};

class TDropTextSource : public TCustomDropMultiSource {
  QZ_CLASS(TDropTextSource, TCustomDropMultiSource)

 public:
  explicit TDropTextSource(TComponent* owner);
  AnsiString Text() { return text_->Text(); }
  void SetText(const AnsiString& text) { text_->SetText(text); }
  AnsiString RTFText() const { return text_->RTFText(); }
  void SetRTFText(const AnsiString& rtf) { text_->SetRTFText(rtf); }
  DWORD Locale() { return text_->Locale(); }
  void SetLocale(DWORD locale) { text_->SetLocale(locale); }
  TTextDataFormat* TextFormat() const { return text_; }

 private:
  TTextDataFormat* text_;
};

class TDropTextTarget : public TCustomDropMultiTarget {
  QZ_CLASS(TDropTextTarget, TCustomDropMultiTarget)

 public:
  explicit TDropTextTarget(TComponent* owner);
  AnsiString Text() { return text_->Text(); }
  WideString UnicodeText() { return text_->UnicodeText(); }
  TTextDataFormat* TextFormat() const { return text_; }

 private:
  TTextDataFormat* text_;
};

// Plain text as an RTF document (returned unchanged when it already is one).
AnsiString PlainTextToRtf(const AnsiString& text);

}  // namespace qz
