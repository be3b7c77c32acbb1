// Our top-level windows as another client of the X server sees them.
#pragma once

#include <X11/Xlib.h>

#include <cstring>

namespace qz {

// The root's child named `title`; 0 when there is none.
inline ::Window ProbeWindow(Display* display, const char* title) {
  ::Window root, parent, *children = nullptr, found = 0;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name) {
      if (std::strcmp(name, title) == 0) found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

}  // namespace qz
