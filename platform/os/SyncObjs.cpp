/*
 * Wraps kernel events in objects: the constructor stores the handle, waiting translates the
 * system's result into TWaitResult, and the destructor closes the handle.
 */
#include "platform/os/SyncObjs.h"

#include "platform/os/Event.h"
#include "platform/os/Handles.h"
#include "platform/rtl/LastError.h"

namespace qz {

THandleObject::~THandleObject() {
  if (handle_) CloseHandle(handle_);
}

TWaitResult THandleObject::WaitFor(DWORD timeout) {
  switch (WaitForSingleObject(handle_, timeout)) {
    case WAIT_OBJECT_0: return wrSignaled;
    case WAIT_ABANDONED_0: return wrAbandoned;
    case WAIT_TIMEOUT: return wrTimeout;
    // Saved at once, because later system calls may overwrite the error number.
    default: lastError_ = static_cast<int>(GetLastError()); return wrError;
  }
}

TEvent::TEvent(LPSECURITY_ATTRIBUTES eventAttributes, bool manualReset, bool initialState, const AnsiString& name) {
  // An empty name goes on as null, which asks for an unnamed event.
  handle_ = CreateEvent(eventAttributes, manualReset, initialState, name.empty() ? nullptr : name.c_str());
}

void TEvent::SetEvent() { qz::SetEvent(handle_); }
void TEvent::ResetEvent() { qz::ResetEvent(handle_); }

TSimpleEvent::TSimpleEvent() : TEvent(nullptr, true, false, "") {}

}  // namespace qz
