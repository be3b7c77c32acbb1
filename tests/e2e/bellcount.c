/* Counts the X server's bells: appends a line to FILE for every bell the server reports (XKB bell
   notification) until it is ended. FILE is made, empty, once the notifications are selected.
   Usage: bellcount FILE */
#include <X11/XKBlib.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: bellcount FILE\n", stderr);
    return 2;
  }
  int event = 0, error = 0, reason = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  Display* display = XkbOpenDisplay(NULL, &event, &error, &major, &minor, &reason);
  if (!display) {
    fprintf(stderr, "bellcount: no display with XKB (%d)\n", reason);
    return 1;
  }
  XkbSelectEvents(display, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
  XSync(display, False);
  FILE* out = fopen(argv[1], "w");
  if (!out) return 1;
  fflush(out);
  for (;;) {
    XEvent e;
    XNextEvent(display, &e);
    if (e.type == event && ((XkbEvent*)&e)->any.xkb_type == XkbBellNotify) {
      fputs("bell\n", out);
      fflush(out);
    }
  }
}
