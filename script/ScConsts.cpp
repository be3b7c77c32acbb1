/*
 * Fills the script engine's message strings from a table of English texts and empties them again.
 * Two parallel arrays pair the variables with their texts by position, and the strings stay empty
 * until SetScriptMessages has run.
 */
#include "script/ScConsts.h"

namespace qz {

AnsiString SLangNotFound;
AnsiString SInvalidLanguage;
AnsiString SIdRedeclared;
AnsiString SUnknownType;
AnsiString SIncompatibleTypes;
AnsiString SIdUndeclared;
AnsiString SClassRequired;
AnsiString SIndexRequired;
AnsiString SStringError;
AnsiString SClassError;
AnsiString SArrayRequired;
AnsiString SVarRequired;
AnsiString SNotEnoughParams;
AnsiString STooManyParams;
AnsiString SLeftCantAssigned;
AnsiString SForError;
AnsiString SEventError;

namespace {

// Entry i belongs to entry i of Texts: index 5 pairs SIdUndeclared with "Undeclared identifier: ".
AnsiString* const Messages[] = {
    &SLangNotFound,    &SInvalidLanguage, &SIdRedeclared,    &SUnknownType,  &SIncompatibleTypes, &SIdUndeclared,
    &SClassRequired,   &SIndexRequired,   &SStringError,     &SClassError,   &SArrayRequired,     &SVarRequired,
    &SNotEnoughParams, &STooManyParams,   &SLeftCantAssigned, &SForError,    &SEventError,
};

const char* const Texts[] = {
    "Language '%s' not found",
    "Invalid language definition",
    "Identifier redeclared: ",
    "Unknown type: ",
    "Incompatible types",
    "Undeclared identifier: ",
    "Class type required",
    "Index required",
    "Strings doesn't have properties or methods",
    "Class %s does not have a default property",
    "Array type required",
    "Variable required",
    "Not enough actual parameters",
    "Too many actual parameters",
    "Left side cannot be assigned to",
    "For loop variable must be numeric variable",
    "Event handler must be a procedure",
};

// Catches a message added to one array alone; it compares counts, so the order remains the
// editor's duty.
static_assert(std::size(Messages) == std::size(Texts));

}  // namespace

// Overwrites whatever the strings hold, so a call after ClearScriptMessages restores them.
void SetScriptMessages() {
  for (std::size_t i = 0; i < std::size(Messages); ++i) *Messages[i] = Texts[i];
}

void ClearScriptMessages() {
  for (AnsiString* message : Messages) message->clear();
}

}  // namespace qz
