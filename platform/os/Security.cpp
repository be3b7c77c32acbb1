/*
 * Fills in and edits security descriptors in the caller's memory; a descriptor has to be
 * initialized first, because setting the DACL checks the revision stored then.
 */
#include "platform/os/Security.h"

#include "platform/rtl/LastError.h"

namespace qz {

BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision) {
  if (!descriptor || revision != SECURITY_DESCRIPTOR_REVISION) {
    SetLastError(descriptor ? ERROR_UNKNOWN_REVISION : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *static_cast<SECURITY_DESCRIPTOR*>(descriptor) = SECURITY_DESCRIPTOR{static_cast<Byte>(revision), 0, 0,
                                                                       nullptr, nullptr, nullptr, nullptr};
  return TRUE;
}

BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL daclPresent, PACL dacl, BOOL daclDefaulted) {
  auto* sd = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
  if (!sd || sd->Revision != SECURITY_DESCRIPTOR_REVISION) {
    SetLastError(sd ? ERROR_INVALID_SECURITY_DESCR : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Both flags are cleared first, so a second call replaces the earlier state. Without daclPresent
  // the other two arguments are ignored and the stored pointer becomes null.
  sd->Control &= static_cast<Word>(~(SE_DACL_PRESENT | SE_DACL_DEFAULTED));
  if (daclPresent) sd->Control |= SE_DACL_PRESENT;
  if (daclPresent && daclDefaulted) sd->Control |= SE_DACL_DEFAULTED;
  sd->Dacl = daclPresent ? dacl : nullptr;
  return TRUE;
}

}  // namespace qz
