// try … finally: runs finish after body, also when body raises.
#pragma once

namespace qz {

template <class Body, class Finish>
void TryFinally(Body body, Finish finish) {
  try {
    body();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

}  // namespace qz
