#!/usr/bin/env python3
"""The keyboard focus and the clipboard of an X11 display, as a user has them.

Usage (on the display named by DISPLAY):
  x11_focus_clipboard.py focus TITLE   gives the top-level window with that
                                       title the input focus, the way clicking
                                       into it does (there is no window manager
                                       under Xvfb); exits 1 when none is found
  x11_focus_clipboard.py clipboard     prints the CLIPBOARD selection as UTF-8
                                       text, asked of its owner as any program
                                       pasting does; exits 1 when nobody owns it
"""
import ctypes
import ctypes.util
import sys
import time

x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
Window = ctypes.c_ulong
Atom = ctypes.c_ulong


class XSelectionEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", Window), ("selection", Atom), ("target", Atom),
                ("property", Atom), ("time", ctypes.c_ulong)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xselection", XSelectionEvent), ("pad", ctypes.c_long * 24)]


x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = Window
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XInternAtom.restype = Atom
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                           ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
x11.XFetchName.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ctypes.c_char_p)]
x11.XRaiseWindow.argtypes = [ctypes.c_void_p, Window]
x11.XSetInputFocus.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_ulong]
x11.XGetSelectionOwner.restype = Window
x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, Atom]
x11.XCreateSimpleWindow.restype = Window
x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                    ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
x11.XConvertSelection.argtypes = [ctypes.c_void_p, Atom, Atom, Atom, Window, ctypes.c_ulong]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
x11.XGetWindowProperty.argtypes = [ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int, Atom,
                                   ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
x11.XFree.argtypes = [ctypes.c_void_p]

SELECTION_NOTIFY = 31
REVERT_TO_PARENT = 2
CURRENT_TIME = 0


def windows(display, parent):
    root, par = Window(), Window()
    children = ctypes.POINTER(Window)()
    count = ctypes.c_uint()
    if not x11.XQueryTree(display, parent, ctypes.byref(root), ctypes.byref(par), ctypes.byref(children),
                          ctypes.byref(count)):
        return []
    found = [children[i] for i in range(count.value)]
    if children:
        x11.XFree(children)
    return found


def focus(display, title):
    for window in windows(display, x11.XDefaultRootWindow(display)):
        name = ctypes.c_char_p()
        if x11.XFetchName(display, window, ctypes.byref(name)) and name.value == title:
            x11.XRaiseWindow(display, window)
            x11.XSetInputFocus(display, window, REVERT_TO_PARENT, CURRENT_TIME)
            x11.XSync(display, 0)
            return 0
    return 1


def clipboard(display):
    selection = x11.XInternAtom(display, b"CLIPBOARD", 0)
    if not x11.XGetSelectionOwner(display, selection):
        print("nobody owns the clipboard", file=sys.stderr)
        return 1
    utf8 = x11.XInternAtom(display, b"UTF8_STRING", 0)
    into = x11.XInternAtom(display, b"VENTALORA_TEST_PASTE", 0)
    root = x11.XDefaultRootWindow(display)
    window = x11.XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0)
    x11.XConvertSelection(display, selection, utf8, into, window, CURRENT_TIME)
    x11.XFlush(display)
    event = XEvent()
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        if not x11.XPending(display):
            time.sleep(0.02)
            continue
        x11.XNextEvent(display, ctypes.byref(event))
        if event.type != SELECTION_NOTIFY:
            continue
        if event.xselection.property == 0:
            print("the owner refused the text", file=sys.stderr)
            return 1
        kind, fmt = Atom(), ctypes.c_int()
        count, after = ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        x11.XGetWindowProperty(display, window, into, 0, 1 << 24, 1, 0, ctypes.byref(kind), ctypes.byref(fmt),
                               ctypes.byref(count), ctypes.byref(after), ctypes.byref(data))
        text = ctypes.string_at(data, count.value).decode("utf-8") if data else ""
        if data:
            x11.XFree(data)
        sys.stdout.write(text)
        return 0
    print("no answer from the clipboard's owner", file=sys.stderr)
    return 1


def main():
    display = x11.XOpenDisplay(None)
    if not display:
        print("cannot open the display", file=sys.stderr)
        return 2
    try:
        if sys.argv[1:2] == ["focus"]:
            return focus(display, sys.argv[2].encode())
        if sys.argv[1:2] == ["clipboard"]:
            return clipboard(display)
        print(__doc__, file=sys.stderr)
        return 2
    finally:
        x11.XCloseDisplay(display)


if __name__ == "__main__":
    sys.exit(main())
