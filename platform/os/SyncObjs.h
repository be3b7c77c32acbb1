// The component library's synchronisation objects over kernel events.
#pragma once

#include "platform/classes/Objects.h"
#include "platform/os/Security.h"
#include "platform/os/WinTypes.h"

namespace qz {

enum TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };

class TSynchroObject : public TObject {
  QZ_CLASS(TSynchroObject, TObject)

 public:
  virtual void Acquire() {}
  virtual void Release() {}
};

// Owns one kernel handle, closed with the object.
class THandleObject : public TSynchroObject {
  QZ_CLASS(THandleObject, TSynchroObject)

 public:
  ~THandleObject() override;
  // wrError keeps the system's error number in LastError.
  TWaitResult WaitFor(DWORD timeout);
  HANDLE Handle() const { return handle_; }
  int LastError() const { return lastError_; }

 protected:
  HANDLE handle_ = nullptr;
  int lastError_ = 0;
};

class TEvent : public THandleObject {
  QZ_CLASS(TEvent, THandleObject)

 public:
  // A null name makes an unnamed event; names are known inside this process only.
  TEvent(LPSECURITY_ATTRIBUTES eventAttributes, bool manualReset, bool initialState, const AnsiString& name);
  void SetEvent();
  void ResetEvent();
};

// A manual-reset event, initially not signalled.
class TSimpleEvent : public TEvent {
  QZ_CLASS(TSimpleEvent, TEvent)

 public:
  TSimpleEvent();
};

}  // namespace qz
