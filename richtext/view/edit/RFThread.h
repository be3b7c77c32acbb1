// The live-spelling thread: walks the words of a viewer's document in the background, asks the viewer's
// OnSpellingCheck about each and marks the misspelt ones with painters. Painters change only in calls
// synchronised onto the main thread; the main thread changes the document only after Stop has brought the
// thread to a standstill (it serves the thread's synchronised calls while it waits).
#pragma once

#include "platform/classes/Threads.h"
#include "richtext/model/RFData.h"
#include "richtext/view/control/RichFlow.h"
#include "richtext/view/format/RFWordPaint.h"

#include <atomic>
#include <chrono>
#include <string>

namespace qz {

class TCustomRichFlow;

class TRFWordEnumThread : public TRFCustomWordEnumThread {
  QZ_CLASS(TRFWordEnumThread, TRFCustomWordEnumThread)

 public:
  // Suspended, freeing itself when it ends, at the lowest priority.
  TRFWordEnumThread();

  int PendingItemNo = -1, PendingOffset = -1;
  // 0 running, 1 stop requested, 2 stopped, 3 finished.
  std::atomic<int> State = 0;
  AnsiString Text;
  std::size_t ScanPos = 0;
  TCustomRichFlow* Control = nullptr;
  int ItemNo = 0;
  int WordStart = 0, WordLength = 0;
  bool TextLoaded = false;
  TCustomRFData* PendingData = nullptr;
  // The document or the table cell's document being scanned.
  TCustomRFData* CurData = nullptr;
  bool ResetRequested = false;
  std::atomic<bool> Delayed = false, DelayAgain = false;
  // How long the walk waits after a change: a change within it makes it wait again. Set before the thread runs.
  std::chrono::milliseconds QuietPeriod{50};

  void Reset(TCustomRichFlow* control) override;
  void Stop(bool forgetPosition) override;
  void Continue() override;
  void Finish() override;
  void SetBackTo(TCustomRFData* data, int itemNo, int offset) override;
  void ApplyPending();
  void CheckRestart(TCustomRFData* data, int itemNo) override;
  bool IsPositionChecked(TCustomRFData* data, int itemNo) override;
  // A cell's document, or a cell editor's, goes away (the thread stands): a walk in it moves to the start of
  // the control's document and begins again there when the thread goes on.
  void CellRemoved(TCustomRFData* cellData) override;
  // The next word of Text from ScanPos; empty at its end.
  AnsiString GetNextWord();

 protected:
  void Execute() override;

 private:
  void Step();
  // Past the last item of a cell: the next cell of its table, else the item after the table.
  void LeaveSubDocument();
  void SyncProc();
  // Whether the walk's document still belongs to the control's: an undone table insertion leaves its cells
  // on their own, and positions in them compare with nothing.
  bool WalkAttached() const;
  // The first and last draw items of the word found last; (-1, -1) when there are none.
  void GetWordDrawRange(int& first, int& last);
  // Waits while the thread has not acknowledged a stop, serving its synchronised calls.
  void WaitWhileStopping();
  bool IsBoundary(char c) const;
  bool IsDelimiter(char c) const;
  AnsiString delimiters_;
};

// Sets the class of the viewers' live-spelling threads (a program's start-up).
void RFThreadStartup();

// A word OnSpellingCheck was asked about, as UTF-8: its bytes read in the code page of its text style, so that
// the same characters reach the dictionary whatever style holds them.
std::string RFSpellingWordToUtf8(TCustomRichFlow* sender, const AnsiString& word, Integer styleNo);

}  // namespace qz
