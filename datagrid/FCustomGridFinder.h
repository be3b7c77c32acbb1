// The base of small search-and-select windows: shown at a screen position in the foreground, closed by a
// click into the frame of another window of the application or by another window's activation.
#pragma once

#include "platform/controls/Forms.h"

namespace qz {

class TFCustomGridFinder : public TForm {
  QZ_CLASS(TFCustomGridFinder, TForm)

 public:
  // A derived form reads its description; createNew makes the bare form.
  explicit TFCustomGridFinder(TComponent* owner, bool createNew = false);

  TRect WorkArea{};
  TOwned<TStringList> FinderLines;
  char ResultKey = '\0';
  int ShowLeft = 0;
  int ShowTop = 0;
  AnsiString ShowText;

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormDestroy(TObject* Sender);

  static void Publish(TPublisher<TFCustomGridFinder>& p);
};

// The open finder's window and its hooks; null when none. One finder at a time.
extern HWND OpenFinderWindow;
extern HHOOK FinderMouseHook;

void RegisterGridFinder();

}  // namespace qz
