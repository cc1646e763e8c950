// Finding a top-level X window by its title: shared by the smoke test and the screenshot tool.
#pragma once
#include <X11/Xlib.h>

#include <cstring>

namespace zk {

// viewable: only a window that is mapped and shown (a program may make and drop hidden ones first).
inline Window findWindowByName(Display* d, Window w, const char* name, bool viewable = false) {
  char* n = nullptr;
  if (XFetchName(d, w, &n) && n) {
    bool match = std::strcmp(n, name) == 0;
    XFree(n);
    XWindowAttributes a;
    if (match && (!viewable || (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable))) return w;
  }
  Window root, parent, *kids = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, w, &root, &parent, &kids, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) found = findWindowByName(d, kids[i], name, viewable);
  if (kids) XFree(kids);
  return found;
}

}  // namespace zk
