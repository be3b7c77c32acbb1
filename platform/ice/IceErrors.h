// The engine's failures: one table of texts, the calling thread's last error, and the guard that turns a
// failure inside an engine function into its result code.
#pragma once

#include "platform/ice/IceTypes.h"
#include "platform/rtl/Exceptions.h"

#include <new>
#include <string_view>

namespace qz {

// A failure inside the engine; the guard of the engine function records it as the last error.
class EIceFailure : public Exception {
 public:
  EIceFailure(ICERESULT code, AnsiString message) : Exception(std::move(message)), Code(code) {}
  ICERESULT Code;
};

// "Error <code>:  <text of the code>" plus the detail (a name, a native message) when given.
AnsiString IceErrorText(ICERESULT code, std::string_view detail = {});
[[noreturn]] void IceFail(ICERESULT code, std::string_view detail = {});

void SetIceLastError(ICERESULT code, AnsiString text);
ICERESULT IceLastErrorCode();
const AnsiString& IceLastErrorText();

// Copies text into a caller buffer of *length bytes (the terminating zero included) and sets *length to
// the text's length; fails with 5005 (and the needed length in *length) when it does not fit.
void IceCopyText(std::string_view text, char* buffer, UNSIGNED16* length);

// Runs the body of an engine function: 0, or the failure's code recorded as the last error.
template <class Body>
ICERESULT IceGuard(Body&& body) noexcept {
  try {
    body();
    return ICE_SUCCESS;
  } catch (const EIceFailure& e) {
    SetIceLastError(e.Code, e.Message());
    return e.Code;
  } catch (const std::bad_alloc&) {
    SetIceLastError(ICE_INTERNAL_ERROR, IceErrorText(ICE_INTERNAL_ERROR, "out of memory"));
    return ICE_INTERNAL_ERROR;
  } catch (const std::exception& e) {
    SetIceLastError(ICE_INTERNAL_ERROR, IceErrorText(ICE_INTERNAL_ERROR, e.what()));
    return ICE_INTERNAL_ERROR;
  }
}

}  // namespace qz
