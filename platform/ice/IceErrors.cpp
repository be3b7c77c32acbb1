/*
 * Builds the message for a failure code, throws it as an exception and keeps the last error.
 * IceFail throws an EIceFailure carrying code and text; IceGuard catches it at the edge of an
 * engine function and stores both through SetIceLastError. Code and text are thread-local, so one
 * thread's failure does not replace another's.
 */
#include "platform/ice/IceErrors.h"

#include <cstring>
#include <utility>

namespace qz {

namespace {

struct ErrorEntry {
  ICERESULT code;
  const char* text;
};

// A code without an entry here is still reported, with its number and "Unknown error."
constexpr ErrorEntry kErrors[] = {
    {ICE_INTERNAL_ERROR, "Internal engine error."},
    {ICE_FILE_NOT_FOUND, "The file was not found."},
    {ICE_INSUFFICIENT_BUFFER, "The buffer given is too small."},
    {ICE_INVALID_HANDLE, "Invalid handle."},
    {ICE_INVALID_ARGUMENT, "Invalid argument."},
    {ICE_NOT_CUSTOM_INDEX, "The index is not a custom index."},
    {ICE_NOT_A_TABLE, "The file is not a table."},
    {ICE_RECORD_NOT_FOUND, "The record was not found."},
    {ICE_NOT_CONNECTED, "Not connected."},
    {ICE_LOCK_CONFLICT, "The record or table is locked by another user."},
    {ICE_TABLE_IN_USE, "The table is in use."},
    {ICE_DUPLICATE_KEY, "The key already exists in a unique index."},
    {ICE_NO_FILTER, "No filter is set."},
    {ICE_NO_SCOPE, "No scope is set."},
    {ICE_INVALID_FIELD, "Invalid field."},
    {ICE_NO_KEY_POSITION, "No key position."},
    {ICE_BAD_EXPRESSION, "Invalid expression."},
    {ICE_PERMISSION_DENIED, "Permission denied."},
    {ICE_NO_MORE_TABLES, "No more tables."},
    {ICE_WRITE_FAILED, "The table could not be written."},
    {ICE_STATIC_VIEW, "The cursor is a static view."},
    {ICE_NO_CURRENT_RECORD, "No current record."},
    {ICE_KEY_TOO_LONG, "The key is too long."},
    {ICE_SERVER_NOT_AVAILABLE, "The server is not available."},
    {ICE_NO_PENDING_UPDATE, "No update is pending."},
    {ICE_TOO_MANY_TABLES, "Too many tables are open on the connection."},
    {ICE_STATEMENT_NOT_PREPARED, "The statement is not prepared."},
    {ICE_NO_RECORD_COUNT, "No record count."},
    {ICE_TABLE_NOT_IN_DICTIONARY, "The table is not in the data dictionary."},
    {ICE_NO_MORE_OBJECTS, "No more objects."},
    {ICE_NO_PROPERTY, "The property is not set."},
    {ICE_SQL_ERROR, "SQL error."},
};

// Success does not reset these: IceGuard sets them only on failure, so they keep the thread's
// latest failure until the next one.
thread_local ICERESULT lastCode = ICE_SUCCESS;
thread_local AnsiString lastText;

}  // namespace

AnsiString IceErrorText(ICERESULT code, std::string_view detail) {
  const char* text = "Unknown error.";
  for (const auto& e : kErrors)
    if (e.code == code) text = e.text;
  AnsiString r = "Error ";
  r += std::to_string(code);
  r += ":  ";
  r += text;
  if (!detail.empty()) {
    r += ' ';
    r += detail;
  }
  return r;
}

void IceFail(ICERESULT code, std::string_view detail) { throw EIceFailure(code, IceErrorText(code, detail)); }

void SetIceLastError(ICERESULT code, AnsiString text) {
  lastCode = code;
  lastText = std::move(text);
}

ICERESULT IceLastErrorCode() { return lastCode; }
const AnsiString& IceLastErrorText() { return lastText; }

void IceCopyText(std::string_view text, char* buffer, UNSIGNED16* length) {
  if (!length) IceFail(ICE_INVALID_ARGUMENT, "(no length)");
  // Read before *length is overwritten with the text's length.
  const std::size_t capacity = *length;
  // The largest length whose terminating zero still fits a 16-bit capacity. A longer text fails
  // with *length untouched.
  if (text.size() > 0xFFFE) IceFail(ICE_INSUFFICIENT_BUFFER);
  *length = static_cast<UNSIGNED16>(text.size());
  // *length is already set, so a null buffer works as a length query, though it still fails. "ABC"
  // needs a capacity of 4 and leaves 3 in *length.
  if (!buffer || text.size() + 1 > capacity) IceFail(ICE_INSUFFICIENT_BUFFER);
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
}

}  // namespace qz
