// The script engine's message texts: set at start-up, cleared at close-down.
#pragma once

#include "platform/rtl/Types.h"

namespace qz {

// These are mutable globals rather than constants, so code that includes this header shares one
// copy of each text and sees whatever was last assigned; a static initialiser that reads one
// cannot count on its text being there.
extern AnsiString SLangNotFound;
extern AnsiString SInvalidLanguage;
extern AnsiString SIdRedeclared;
extern AnsiString SUnknownType;
extern AnsiString SIncompatibleTypes;
extern AnsiString SIdUndeclared;
extern AnsiString SClassRequired;
extern AnsiString SIndexRequired;
extern AnsiString SStringError;
extern AnsiString SClassError;
extern AnsiString SArrayRequired;
extern AnsiString SVarRequired;
extern AnsiString SNotEnoughParams;
extern AnsiString STooManyParams;
extern AnsiString SLeftCantAssigned;
extern AnsiString SForError;
extern AnsiString SEventError;

void SetScriptMessages();
void ClearScriptMessages();

}  // namespace qz
