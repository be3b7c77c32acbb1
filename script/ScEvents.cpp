/*
 * Turns a platform event call into a call of a script routine. Each EventRoutine returns a
 * std::any holding a closure of one exact platform event type, so whoever unpacks it must ask for
 * that same type. When the event fires, the closure builds a Variant array on the stack, gives it
 * to CallHandler and then reads changed slots back. The closure captures this, so the adapter must
 * outlive its attachment to the event.
 */
#include "script/ScEvents.h"

#include "platform/controls/Forms.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "script/ScHandles.h"

namespace qz {

namespace {

// Scripts receive the shift state as the set's bit mask in an integer.
Variant ShiftValue(TShiftState shift) { return static_cast<Integer>(shift.Mask()); }

// The first character of a routine's text; an empty text leaves the key as it was.
char FirstChar(const Variant& value, char key) {
  const AnsiString text = VarToStr(value);
  return text.empty() ? key : text[0];
}

}  // namespace

std::any TscNotifyEvent::EventRoutine() {
  return TNotifyEvent([this](TObject* sender) {
    Variant args[] = {ObjectToValue(sender)};
    CallHandler(args);
  });
}

std::any TscMouseEvent::EventRoutine() {
  return TMouseEvent([this](TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
    Variant args[] = {ObjectToValue(sender), static_cast<Integer>(button), ShiftValue(shift), x, y};
    CallHandler(args);
  });
}

std::any TscMouseMoveEvent::EventRoutine() {
  return TMouseMoveEvent([this](TObject* sender, TShiftState shift, int x, int y) {
    Variant args[] = {ObjectToValue(sender), ShiftValue(shift), x, y};
    CallHandler(args);
  });
}

std::any TscKeyEvent::EventRoutine() {
  return TKeyEvent([this](TObject* sender, Word& key, TShiftState shift) {
    Variant args[] = {ObjectToValue(sender), static_cast<Integer>(key), ShiftValue(shift)};
    CallHandler(args);
    // Slot 1 is read only after the call, when it holds what the routine left there. The mask
    // keeps 16 bits, so 65537 becomes 1.
    key = static_cast<Word>(args[1].AsInteger() & 0xFFFF);
  });
}

std::any TscKeyPressEvent::EventRoutine() {
  return TKeyPressEvent([this](TObject* sender, char& key) {
    Variant args[] = {ObjectToValue(sender), Variant(key)};
    CallHandler(args);
    // Only one character fits: a routine that sets Key to "abc" yields "a".
    key = FirstChar(args[1], key);
  });
}

std::any TscCloseEvent::EventRoutine() {
  return TCloseEvent([this](TObject* sender, TCloseAction& action) {
    Variant args[] = {ObjectToValue(sender), static_cast<Integer>(action)};
    CallHandler(args);
    // The low byte is kept, so 258 is stored as action 2.
    action = static_cast<TCloseAction>(args[1].AsInteger() & 0xFF);
  });
}

std::any TscCloseQueryEvent::EventRoutine() {
  return TCloseQueryEvent([this](TObject* sender, bool& canClose) {
    Variant args[] = {ObjectToValue(sender), canClose};
    CallHandler(args);
    canClose = args[1].AsBoolean();
  });
}

std::any TscCanResizeEvent::EventRoutine() {
  return TCanResizeEvent([this](TObject* sender, int& newWidth, int& newHeight, bool& resize) {
    Variant args[] = {ObjectToValue(sender), newWidth, newHeight, resize};
    CallHandler(args);
    // The copies are unconditional: a slot the routine did not touch still holds the incoming
    // value.
    newWidth = args[1].AsInteger();
    newHeight = args[2].AsInteger();
    resize = args[3].AsBoolean();
  });
}

std::any TscDatasetNotifyEvent::EventRoutine() {
  return TDataSetNotifyEvent([this](TDataSet* dataSet) {
    Variant args[] = {ObjectToValue(dataSet)};
    CallHandler(args);
  });
}

std::any TscFilterRecordEvent::EventRoutine() {
  return TFilterRecordEvent([this](TDataSet* dataSet, bool& accept) {
    Variant args[] = {ObjectToValue(dataSet), accept};
    CallHandler(args);
    accept = args[1].AsBoolean();
  });
}

std::any TscFieldGetTextEvent::EventRoutine() {
  return TFieldGetTextEvent([this](TField* sender, AnsiString& text, bool displayText) {
    Variant args[] = {ObjectToValue(sender), text, displayText};
    CallHandler(args);
    text = VarToStr(args[1]);
  });
}

}  // namespace qz
