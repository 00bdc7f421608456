#!/usr/bin/python3
# Starts the desktop program on its own X display with accessibility on and
# reads what a screen reader reads through AT-SPI: every control shown in the
# main window has a name, and the mosaic view names the cell under the
# keyboard's cursor after arrow keys. The keys and the click that gives the
# focus are sent with xdotool, as from a real keyboard and mouse.
#
#   accessibility_tree.py PROGRAM PROJECT.fmp HOME
#
# Run inside its own session bus (dbus-run-session). Exits 0 when all holds,
# 1 with the faults listed, 77 when AT-SPI cannot be reached here.
import os
import re
import subprocess
import sys
import time

SKIP = 77

try:
    import pyatspi
except ImportError as error:
    print(f"no AT-SPI for Python here: {error}")
    sys.exit(SKIP)

program, project, home = sys.argv[1:4]

# The controls a user works with, each needing a name.
NAMED_ROLES = {
    "push button", "toggle button", "check box", "radio button", "slider", "spin button", "combo box",
    "text", "table", "list", "tree", "page tab", "scroll bar",
}


# The keys of the display-text table ("F1 New", "FMIE_Load Pic"): a screen
# reader must hear the text a control shows, never its key.
DISPLAY_KEY = re.compile(r"^F[A-Z0-9]*[ _]")


def start_display():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            break
        number += chunk
    os.close(read)
    if not number.strip():
        xvfb.kill()
        print("Xvfb did not start")
        sys.exit(SKIP)
    return xvfb, ":" + number.decode().strip()


def find_application(name, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.name == name:
                    return app
        except Exception:
            pass
        time.sleep(0.3)
    return None


def nodes(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.childCount):
        yield from nodes(node.getChildAtIndex(i), depth + 1)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def main_frame(app, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        for frame in nodes(app):
            if frame.getRoleName() == "frame" and frame.name.startswith("Pebblecraft") and showing(frame):
                return frame
        time.sleep(0.3)
    return None


def mosaic_view(frame):
    for node in nodes(frame):
        if node.name == "Mosaic" and showing(node) and node.getState().contains(pyatspi.STATE_FOCUSABLE):
            return node
    return None


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).returncode == 0


def run():
    xvfb, display = start_display()
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_ACCESSIBILITY="1", HOME=home, XDG_RUNTIME_DIR=os.path.join(home, "runtime"))
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    os.environ["DISPLAY"] = display
    app_process = subprocess.Popen([program, project], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    faults = []
    try:
        app = find_application("Pebblecraft", 30)
        if app is None:
            print("the program never showed on the accessibility bus")
            return SKIP
        frame = main_frame(app, 30)
        if frame is None:
            print("no main window in the accessibility tree")
            return 1
        view = None
        deadline = time.time() + 30
        while view is None and time.time() < deadline:
            view = mosaic_view(frame)
            time.sleep(0.3)
        if view is None:
            print("no mosaic view in the main window's tree")
            return 1

        controls = 0
        for node in nodes(frame):
            if node.getRoleName() in NAMED_ROLES and showing(node):
                controls += 1
                if not node.name.strip():
                    faults.append(f"a {node.getRoleName()} without a name (parent '{node.parent.name}')")
                elif DISPLAY_KEY.match(node.name):
                    faults.append(f"a {node.getRoleName()} named by its text key '{node.name}', not its text")
        if controls < 10:
            faults.append(f"only {controls} controls shown in the main window")

        # The mosaic view from the keyboard: the cursor's cell is told. With
        # no window manager the window is given the input focus, then a
        # middle click (which only redraws a cell) on the first cell gives
        # the view the focus.
        if not xdotool("search", "--name", "^Pebblecraft", "windowfocus", "--sync"):
            faults.append("the main window could not be given the input focus")
        x, y = view.queryComponent().getPosition(pyatspi.DESKTOP_COORDS)
        xdotool("mousemove", str(x + 2), str(y + 2), "click", "2")
        deadline = time.time() + 5
        while not view.getState().contains(pyatspi.STATE_FOCUSED) and time.time() < deadline:
            time.sleep(0.2)
        if not view.getState().contains(pyatspi.STATE_FOCUSED):
            faults.append("the mosaic view did not take the focus")
        xdotool("key", "--delay", "100", "Home", "Right", "Right", "Right", "Down")
        told = ""
        deadline = time.time() + 5
        while not told.startswith("Column 4, row 2: ") and time.time() < deadline:
            told = view.description
            time.sleep(0.2)
        if not told.startswith("Column 4, row 2: "):
            faults.append(f"the mosaic view told '{told}' after Right three times and Down")
        else:
            print(f"mosaic view: {told}")
        print(f"{controls} controls named in the main window")
    finally:
        app_process.terminate()
        try:
            app_process.wait(10)
        except subprocess.TimeoutExpired:
            app_process.kill()
        xvfb.terminate()
        xvfb.wait()
    for fault in faults:
        print(fault)
    return 1 if faults else 0


sys.exit(run())
