// Security descriptors and attributes. On Linux every named object lives in the user's private runtime
// folder (0700, objects 0600), so descriptors are accepted and recorded but grant nothing beyond that.
#pragma once

#include "platform/os/WinTypes.h"

namespace qz {

struct ACL;
using PACL = ACL*;

struct SECURITY_DESCRIPTOR {
  Byte Revision;
  Byte Sbz1;
  Word Control;
  void* Owner;
  void* Group;
  PACL Sacl;
  PACL Dacl;
};
using PSECURITY_DESCRIPTOR = void*;

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

inline constexpr DWORD SECURITY_DESCRIPTOR_REVISION = 1;
inline constexpr DWORD SECURITY_DESCRIPTOR_MIN_LENGTH = sizeof(SECURITY_DESCRIPTOR);
inline constexpr Word SE_DACL_PRESENT = 0x0004;
inline constexpr Word SE_DACL_DEFAULTED = 0x0008;

BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision);
BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL daclPresent, PACL dacl, BOOL daclDefaulted);

}  // namespace qz
