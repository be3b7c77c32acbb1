// Which key event a key-down belongs to.
#pragma once

#include <cstdint>

namespace qz {

// The serial of the last key-down taken from the queue: a key-down sent on while it is handled is the same key
// event, one taken later (by a nested loop too) a new one.
std::uint64_t KeyEventSerial();

}  // namespace qz
