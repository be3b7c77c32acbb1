// TClipboard: the clipboard as an object, for text, pictures and data blocks of any format.
#pragma once

#include "platform/controls/Controls.h"
#include "platform/gui/WinUser.h"

namespace qz {

QZ_DECLARE_EXCEPTION(EClipboardException, Exception);

class TClipboard : public TPersistent {
  QZ_CLASS(TClipboard, TPersistent)

 public:
  TClipboard();
  ~TClipboard() override;

  // Open and Close nest; every other call opens the clipboard itself when it is not open.
  // EClipboardException "Zwischenablage kann nicht geöffnet werden" when another window holds it open.
  void Open();
  void Close();
  void Clear();
  bool HasFormat(UINT format);
  int FormatCount();
  UINT Formats(int index);

  AnsiString AsText();
  void SetAsText(const AnsiString& text);
  // Copies the text (CF_TEXT) into the buffer of `size` bytes with its terminating zero; returns its length.
  int GetTextBuf(char* buffer, int size);
  void SetTextBuf(const char* buffer);

  // The data handle of a format (owned by the clipboard) and setting one (the clipboard takes it).
  HANDLE GetAsHandle(UINT format);
  void SetAsHandle(UINT format, HANDLE value);
  // A copy of the bytes as a data block of the format.
  void SetBuffer(UINT format, const void* buffer, std::size_t size);

  // Pictures: a TPicture, TGraphic or TBitmap goes to the clipboard as CF_DIB; AssignTo fills one from it,
  // and a TMetafile from CF_ENHMETAFILE or CF_METAFILEPICT.
  void Assign(TPersistent* source) override;

 protected:
  void AssignTo(TPersistent* dest) override;

 private:
  void Adding();
  void WndProc(TMessage& m);
  HWND window_ = nullptr;
  int openCount_ = 0;
  bool emptied_ = false;
};

// The process's clipboard object (made on first use).
TClipboard* Clipboard();
// Replaces it (the old one is returned, the caller frees it).
TClipboard* SetClipboard(TClipboard* clipboard);

}  // namespace qz
