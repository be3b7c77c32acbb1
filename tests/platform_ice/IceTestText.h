// The engine's last error text, for test messages.
#pragma once

#include "platform/ice/Ice.h"
#include "platform/rtl/Types.h"

#include <gtest/gtest.h>

namespace qz {

inline AnsiString LastErrorText() {
  UNSIGNED32 code = 0;
  char text[ICE_MAX_ERROR_LEN + 1];
  UNSIGNED16 length = sizeof text;
  EXPECT_EQ(IsamGetLastError(&code, text, &length), ICE_SUCCESS);
  return text;
}

}  // namespace qz
