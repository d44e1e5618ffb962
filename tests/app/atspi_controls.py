#!/usr/bin/python3
"""Prints the controls of one window of a running program as a screen reader reads them.

Usage: atspi_controls.py PID WINDOW-TITLE
One line per control below the window: its role, a tab, its accessible name. Waits up to
20 seconds for the program to appear on the accessibility bus; status 1 if it never does.
"""
import sys
import time

import pyatspi

CONTROL_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_TABLE,
    pyatspi.ROLE_LIST, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_SLIDER, pyatspi.ROLE_SPIN_BUTTON,
    pyatspi.ROLE_LINK,
}


def find_window(pid, title):
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        try:
            if app.get_process_id() != pid:
                continue
        except Exception:
            continue
        for window in app:
            if window is not None and window.name == title:
                return window
    return None


def walk(node):
    for child in node:
        if child is None:
            continue
        if child.getRole() in CONTROL_ROLES:
            print(f"{child.getRoleName()}\t{child.name}", flush=True)
        walk(child)


def main():
    pid, title = int(sys.argv[1]), sys.argv[2]
    deadline = time.monotonic() + 20
    window = None
    while window is None and time.monotonic() < deadline:
        window = find_window(pid, title)
        if window is None:
            time.sleep(0.2)
    if window is None:
        print(f"no window '{title}' of process {pid} on the accessibility bus", file=sys.stderr)
        return 1
    walk(window)
    return 0


if __name__ == "__main__":
    sys.exit(main())
