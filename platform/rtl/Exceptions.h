// The exception tree of the run-time and class library. Messages are Windows-1252 texts.
#pragma once

#include "platform/rtl/Types.h"

#include <exception>

namespace qz {

// Carries the message text that every class below inherits, and derives from std::exception so
// that a plain standard handler also catches it. Which handler fits is decided by the base class
// alone: catching EStreamError also takes EReadError, which reaches it through EFilerError, but
// EFileStreamError does not.
class Exception : public std::exception {
 public:
  explicit Exception(AnsiString message) : message_(std::move(message)) {}
  const AnsiString& Message() const noexcept { return message_; }
  void SetMessage(AnsiString message) { message_ = std::move(message); }
  // The pointer belongs to message_, so don't keep it past a SetMessage call or the end of the
  // exception.
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  AnsiString message_;
};

// Inheriting the constructors gives each class the explicit one-message constructor and no state
// of its own. Base must be declared earlier, so the order of the list below matters.
#define QZ_DECLARE_EXCEPTION(Name, Base) \
  class Name : public Base {             \
   public:                               \
    using Base::Base;                    \
  }

QZ_DECLARE_EXCEPTION(EAbort, Exception);
QZ_DECLARE_EXCEPTION(EConvertError, Exception);
QZ_DECLARE_EXCEPTION(EInvalidOperation, Exception);
QZ_DECLARE_EXCEPTION(EInvalidCast, Exception);
QZ_DECLARE_EXCEPTION(EInvalidPointer, Exception);
QZ_DECLARE_EXCEPTION(EOutOfMemory, Exception);
QZ_DECLARE_EXCEPTION(EIntError, Exception);
QZ_DECLARE_EXCEPTION(ERangeError, EIntError);
QZ_DECLARE_EXCEPTION(EMathError, Exception);
QZ_DECLARE_EXCEPTION(EZeroDivide, EMathError);
QZ_DECLARE_EXCEPTION(EOverflow, EMathError);
QZ_DECLARE_EXCEPTION(EInvalidOp, EMathError);
QZ_DECLARE_EXCEPTION(EVariantError, Exception);
QZ_DECLARE_EXCEPTION(EStreamError, Exception);
QZ_DECLARE_EXCEPTION(EFileStreamError, EStreamError);
QZ_DECLARE_EXCEPTION(EFCreateError, EFileStreamError);
QZ_DECLARE_EXCEPTION(EFOpenError, EFileStreamError);
QZ_DECLARE_EXCEPTION(EFilerError, EStreamError);
QZ_DECLARE_EXCEPTION(EReadError, EFilerError);
QZ_DECLARE_EXCEPTION(EWriteError, EFilerError);
QZ_DECLARE_EXCEPTION(EClassNotFound, EFilerError);
QZ_DECLARE_EXCEPTION(EListError, Exception);
QZ_DECLARE_EXCEPTION(EStringListError, Exception);
QZ_DECLARE_EXCEPTION(EComponentError, Exception);
QZ_DECLARE_EXCEPTION(EThread, Exception);

// An operating-system failure with its Windows error number.
class EOSError : public Exception {
 public:
  // Declaring this constructor without inheriting the base's makes the error number mandatory.
  EOSError(AnsiString message, DWORD errorCode) : Exception(std::move(message)), ErrorCode(errorCode) {}
  DWORD ErrorCode;
};

// A file input/output failure with its Windows error number.
class EInOutError : public Exception {
 public:
  // Unrelated to EOSError, so a handler for one does not catch the other.
  EInOutError(AnsiString message, int errorCode) : Exception(std::move(message)), ErrorCode(errorCode) {}
  int ErrorCode;
};

}  // namespace qz
