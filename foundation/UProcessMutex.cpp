/*
 * Keeps one process-wide handle to a named mutex; creating it again while the handle exists does
 * nothing, and closing clears the handle so that a later creation starts afresh.
 */
#include "foundation/UProcessMutex.h"

#include "platform/os/Handles.h"
#include "platform/os/Mutex.h"

namespace qz {

namespace {

HANDLE processMutex = nullptr;

}  // namespace

void CreateProcessMutex() {
  if (processMutex) return;
  SECURITY_DESCRIPTOR descriptor{};
  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  // TRUE with a null list sets a DACL without restrictions; FALSE would leave the default one in
  // force.
  SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), &descriptor, TRUE};
  processMutex = CreateMutex(&attributes, FALSE, ProcessMutexName);
}

void CloseProcessMutex() {
  if (processMutex) CloseHandle(processMutex);
  processMutex = nullptr;
}

HANDLE ProcessMutex() { return processMutex; }

}  // namespace qz
