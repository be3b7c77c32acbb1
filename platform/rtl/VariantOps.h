// Arithmetic on variants by the class library's rules: Null gives Null, Empty counts as 0, texts are
// read as numbers (a text plus a text concatenates), integers stay integers, anything else is a double.
#pragma once

#include "platform/rtl/Variants.h"

namespace qz {

Variant operator+(const Variant& a, const Variant& b);
Variant operator-(const Variant& a, const Variant& b);

}  // namespace qz
