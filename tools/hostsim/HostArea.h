// The exchange area as a host holds it: created under a new name and filled with the table's text, read
// back once the module has ended, removed when the host is done with it or is stopped by a signal.
#pragma once

#include "platform/os/WinTypes.h"
#include "platform/rtl/Exceptions.h"

namespace qz {

enum class TAreaKind {
  Project,  // through the platform's named file mapping, as this project's own programs do
  Foreign   // plain shm_open, ftruncate, write and close; kept until hostsim calls shm_unlink itself
};

class THostArea {
 public:
  // Creates the 1,000,000-byte area `name` holding `text`, the rest zero. EExchangeAreaError "Auftragsdaten
  // sind zu umfangreich" when the text is longer than the area; EOSError when the area cannot be made.
  THostArea(const AnsiString& name, const AnsiString& text, TAreaKind kind);
  ~THostArea();
  THostArea(const THostArea&) = delete;
  THostArea& operator=(const THostArea&) = delete;

  const AnsiString& Name() const { return name_; }
  // The area's bytes as they are now.
  AnsiString Bytes() const;

  // SIGINT, SIGTERM, SIGHUP and SIGPIPE remove the area that exists at that moment before the program ends.
  static void RemoveOnSignals();

 private:
  void CreateProject(const AnsiString& text);
  void CreateForeign(const AnsiString& text);

  AnsiString name_;
  TAreaKind kind_;
  HANDLE mapping_ = nullptr;
  void* view_ = nullptr;
};

}  // namespace qz
