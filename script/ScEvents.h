// The event adapters: each serves one platform event signature with a script routine, passing the
// event's arguments in order and copying its "var" arguments back from the routine's parameters.
#pragma once

#include "script/ScScript.h"

namespace qz {

#define QZ_SCRIPT_EVENT(Name)                  \
  class Name : public TscCustomEvent {         \
   public:                                     \
    using TscCustomEvent::TscCustomEvent;      \
    std::any EventRoutine() override;          \
  };

QZ_SCRIPT_EVENT(TscNotifyEvent)         // Sender
QZ_SCRIPT_EVENT(TscMouseEvent)          // Sender, Button, Shift, X, Y
QZ_SCRIPT_EVENT(TscMouseMoveEvent)      // Sender, Shift, X, Y
QZ_SCRIPT_EVENT(TscKeyEvent)            // Sender, var Key, Shift
QZ_SCRIPT_EVENT(TscKeyPressEvent)       // Sender, var Key
QZ_SCRIPT_EVENT(TscCloseEvent)          // Sender, var Action
QZ_SCRIPT_EVENT(TscCloseQueryEvent)     // Sender, var CanClose
QZ_SCRIPT_EVENT(TscCanResizeEvent)      // Sender, var NewWidth, var NewHeight, var Resize
QZ_SCRIPT_EVENT(TscDatasetNotifyEvent)  // DataSet
QZ_SCRIPT_EVENT(TscFilterRecordEvent)   // DataSet, var Accept
QZ_SCRIPT_EVENT(TscFieldGetTextEvent)   // Sender, var Text, DisplayText

#undef QZ_SCRIPT_EVENT

// The adapter class of an event helper (AddClassEvent).
template <class T>
TscCustomEvent* NewEventAdapter(TObject* instance, TscProcVariable* handler) {
  return new T(instance, handler);
}

}  // namespace qz
