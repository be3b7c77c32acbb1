#!/usr/bin/python3
# A GTK 3 program as the other side of the peers run.
#   gtk-peer.py clipboard               prints what the clipboard gives as text, files, HTML and PNG
#   gtk-peer.py drop-target OUT         a window at x = 400 that takes a drop and writes each type into OUT
#                                       (gtk-dropped once a drop comes; F12 answered in gtk-sync)
#   gtk-peer.py drop-files OUT          the same for files alone: their names and contents into OUT
#   gtk-peer.py drop-text OUT           the same for text and HTML alone
#   gtk-peer.py drag-source TEXT FILE…  a window at x = 0 that drags the text and the files (an empty text
#                                       or no file: that type is not offered)
#   gtk-peer.py drag-html HTML          a window at x = 0 that drags the HTML alone
import sys
import gi
gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk

TYPES = ["text/plain", "text/uri-list", "text/html", "image/png"]


def clipboard():
    cb = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
    print("text=" + (cb.wait_for_text() or ""))
    print("uris=" + " ".join(cb.wait_for_uris() or []))
    html = cb.wait_for_contents(Gdk.Atom.intern("text/html", False))
    print("html=" + (html.get_data().decode("utf-8", "replace") if html else ""))
    image = cb.wait_for_image()
    print("png=%dx%d" % (image.get_width(), image.get_height()) if image else "png=")


def window(x, title):
    w = Gtk.Window(title=title)
    w.set_default_size(200, 200)
    w.move(x, 0)
    w.connect("destroy", Gtk.main_quit)
    GLib.timeout_add_seconds(60, Gtk.main_quit)
    return w


def copy_files(out, uri_list):
    uris = [u for u in uri_list.decode("utf-8").split("\r\n") if u]
    names = []
    for i, uri in enumerate(uris):
        path = GLib.filename_from_uri(uri)[0]
        names.append(path.rsplit("/", 1)[-1])
        with open(path, "rb") as src, open("%s/gtk-file-%d" % (out, i), "wb") as dst:
            dst.write(src.read())
    with open(out + "/gtk-names", "w") as f:
        f.write("|".join(names))


def drop_target(out, types=TYPES):
    w = window(400, "GTK-Ziel")
    targets = [Gtk.TargetEntry.new(t, 0, i) for i, t in enumerate(types)]
    w.drag_dest_set(0, targets, Gdk.DragAction.COPY)
    got = {}

    def motion(widget, context, x, y, time):
        Gdk.drag_status(context, Gdk.DragAction.COPY, time)
        return True

    def drop(widget, context, x, y, time):
        open(out + "/gtk-dropped", "w").close()
        for t in types:
            widget.drag_get_data(context, Gdk.Atom.intern(t, False), time)
        return True

    def received(widget, context, x, y, data, info, time):
        got[types[info]] = data.get_data() or b""
        if len(got) == len(types):
            if types == ["text/uri-list"]:  # files alone: read them as a program does while it takes the drop
                copy_files(out, got["text/uri-list"])
            Gtk.drag_finish(context, True, False, time)
            for i, t in enumerate(types):
                with open("%s/gtk-%d" % (out, i), "wb") as f:
                    f.write(got[t])
            GLib.idle_add(Gtk.main_quit)

    # F12 asks for a line in gtk-sync once every event before it is handled.
    def answer():
        with open(out + "/gtk-sync", "a") as f:
            f.write("idle\n")
        return False

    def key(widget, event):
        if event.keyval == Gdk.KEY_F12:
            GLib.idle_add(answer, priority=GLib.PRIORITY_LOW)
        return True

    w.connect("key-press-event", key)
    w.connect("drag-motion", motion)
    w.connect("drag-drop", drop)
    w.connect("drag-data-received", received)
    w.show_all()
    GLib.idle_add(lambda: open(out + "/gtk-ready", "w").close())
    Gtk.main()


def drag_source(text, files, html=None):
    w = window(0, "GTK-Quelle")
    box = Gtk.EventBox()
    w.add(box)
    types = ["text/html"] if html is not None else ["text/plain"] * bool(text) + ["text/uri-list"] * bool(files)
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new(t, 0, i) for i, t in enumerate(types)],
                        Gdk.DragAction.COPY)

    def get(widget, context, data, info, time):
        if types[info] == "text/html":
            data.set(Gdk.Atom.intern("text/html", False), 8, html.encode("utf-8"))
        elif types[info] == "text/plain":
            data.set(Gdk.Atom.intern("text/plain", False), 8, text.encode("utf-8"))
        else:
            data.set_uris([GLib.filename_to_uri(f) for f in files])

    box.connect("drag-data-get", get)
    box.connect("drag-end", lambda *a: GLib.timeout_add(500, Gtk.main_quit))
    w.show_all()
    Gtk.main()


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "clipboard":
        clipboard()
    elif mode == "drop-target":
        drop_target(sys.argv[2])
    elif mode == "drop-files":
        drop_target(sys.argv[2], ["text/uri-list"])
    elif mode == "drop-text":
        drop_target(sys.argv[2], ["text/plain", "text/html"])
    elif mode == "drag-html":
        drag_source("", [], sys.argv[2])
    else:
        drag_source(sys.argv[2], sys.argv[3:])
