// Notices of destroyed objects: listeners learn the address of every TObject whose base destructor
// runs (components freed by their owners and objects deleted directly alike).
#pragma once

namespace qz {

class TObject;

class TDestroyNotice {
 public:
  // Runs on the destroying thread after the derived parts are gone: use the address only.
  virtual void ObjectDestroyed(const TObject* object) = 0;

 protected:
  ~TDestroyNotice() = default;
};

void AddDestroyNotice(TDestroyNotice* notice);
void RemoveDestroyNotice(TDestroyNotice* notice);
// Called by TObject's destructor; cheap while no notice is installed.
void NotifyObjectDestroyed(const TObject* object);

}  // namespace qz
