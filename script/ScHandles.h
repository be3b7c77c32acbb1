// Objects and classes travel inside script values as handles into one process-wide table: 0 is nil,
// every other number must name an object the engine has seen and that still exists (or a class).
#pragma once

#include "platform/classes/Objects.h"
#include "platform/rtl/Variants.h"

namespace qz {

// A freed or made-up handle.
QZ_DECLARE_EXCEPTION(EscHandleError, Exception);

// The value that carries the object (the integer 0 for nil).
Variant ObjectToValue(TObject* object);
// nil for Null, Empty and 0; EscHandleError for a number that names no living object.
TObject* ValueToObject(const Variant& value);

Variant ClassToValue(TClass cls);
// nullptr when the value is not the handle of a class (nil included).
TClass ValueToClass(const Variant& value);

// Bookmarks of datasets travel as handles too; a freed bookmark's handle is forgotten.
Variant BookmarkToValue(void* bookmark);
// nullptr for nil; EscHandleError for a number that names no bookmark.
void* ValueToBookmark(const Variant& value);
void ForgetBookmark(const Variant& value);

}  // namespace qz
