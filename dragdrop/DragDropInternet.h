// Links, HTML and mail text through drag and drop: "UniformResourceLocator", "HTML Format" with its header
// of byte offsets, "Internet Message (rfc822/rfc1522)", the link and HTML data formats, and internet
// shortcut text.
#pragma once

#include "dragdrop/DragDropFile.h"

namespace qz {

class TAnsiURLClipboardFormat : public TCustomAnsiTextClipboardFormat {
  QZ_CLASS(TAnsiURLClipboardFormat, TCustomAnsiTextClipboardFormat)
 public:
  Word GetClipboardFormat() override;
};

class THTMLClipboardFormat : public TCustomStringListClipboardFormat {
  QZ_CLASS(THTMLClipboardFormat, TCustomStringListClipboardFormat)
 public:
  Word GetClipboardFormat() override;
  static void RegisterConversions();
  bool HasData() override;
  void Clear() override;
  // Refuses text that is not UTF-8 or whose offsets point beyond it.
  bool ReadData(const Byte* buffer, std::size_t size) override;
  // The text data format's 8-bit text goes out as UTF-8 and comes back in Windows-1252 ("?" for what it
  // lacks).
  bool Assign(TCustomDataFormat* format) override;
  bool AssignTo(TCustomDataFormat* format) override;

 private:
  AnsiString received_;  // the text as it came: the offsets count its bytes, whatever its line breaks
};

class TRFC822ClipboardFormat : public TCustomStringListClipboardFormat {
  QZ_CLASS(TRFC822ClipboardFormat, TCustomStringListClipboardFormat)
 public:
  Word GetClipboardFormat() override;
  static void RegisterConversions();
  bool Assign(TCustomDataFormat* format) override;
  bool AssignTo(TCustomDataFormat* format) override;
};

// A link with its title, also as an internet shortcut file.
class TURLDataFormat : public TCustomDataFormat {
  QZ_CLASS(TURLDataFormat, TCustomDataFormat)

 public:
  explicit TURLDataFormat(TDragDropComponent* owner);
  static void RegisterDataConversions();
  const AnsiString& URL() const { return url_; }
  void SetURL(const AnsiString& url);
  const WideString& Title() const { return title_; }
  void SetTitle(const WideString& title);
  bool Assign(TClipboardFormat* format) override;
  bool AssignTo(TClipboardFormat* format) override;
  void Clear() override;
  bool HasData() override { return !url_.empty() || !title_.empty(); }
  bool NeedsData() override { return url_.empty() || title_.empty(); }

 private:
  AnsiString url_;
  WideString title_;
};

class THTMLDataFormat : public TCustomDataFormat {
  QZ_CLASS(THTMLDataFormat, TCustomDataFormat)

 public:
  explicit THTMLDataFormat(TDragDropComponent* owner);
  static void RegisterDataConversions();
  TStringList* HTML() { return &html_; }
  bool Assign(TClipboardFormat* format) override;
  bool AssignTo(TClipboardFormat* format) override;
  void Clear() override;
  bool HasData() override { return html_.Count() > 0; }
  bool NeedsData() override { return html_.Count() == 0; }

 private:
  TStringList html_;
};

// Internet shortcut text: the link below "[InternetShortcut]" in a line "URL=".
bool ReadUrlShortcutText(const AnsiString& text, AnsiString& url);
bool ReadUrlShortcutFile(const AnsiString& fileName, AnsiString& url);
AnsiString UrlShortcutText(const AnsiString& url);
// The file name of a link's shortcut ("untitled.url" when nothing is left).
AnsiString UrlToShortcutFileName(const AnsiString& url);
bool ContainsHtmlTag(const AnsiString& text);
// The 8-bit text as UTF-8 wrapped in the HTML clipboard header, whose offsets count UTF-8 bytes (only
// converted when it already holds "<HTML").
AnsiString MakeHtmlClipboardText(const AnsiString& text);
// which 0: the fragment, 1: the HTML part; the whole text without both offsets. Offsets are kept within the
// text.
AnsiString ExtractHtmlClipboardPart(const AnsiString& text, int which);
// UTF-8 whose header offsets, where given, lie within it.
bool IsHtmlClipboardText(std::string_view text);

void RegisterInternetFormats();

}  // namespace qz
