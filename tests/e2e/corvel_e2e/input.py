"""Keyboard and mouse input through XTest (xdotool), as a person's would arrive.

Keys go to the window with the keyboard focus: activate a window first
(Window.activate) or click into it.
"""

import shutil
import subprocess


def run(desktop, *arguments):
    tool = shutil.which("xdotool")
    if not tool:
        raise RuntimeError("xdotool is missing: run scripts/setup")
    result = subprocess.run([tool, *arguments], env={"DISPLAY": desktop.name, "PATH": "/usr/bin:/bin"},
                            stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"xdotool {' '.join(arguments)} failed: {result.stderr.strip()}")
    return result.stdout


def key(desktop, *combos):
    """Presses keys one after the other: key(d, "ctrl+shift+o"), key(d, "Down", "Return").

    Names are X keysym names joined by "+": ctrl, shift, alt, super, Return,
    Escape, Tab, F2, comma, period, slash…
    """
    run(desktop, "key", "--clearmodifiers", *combos)


def type_text(desktop, text):
    """Types `text` as key presses."""
    run(desktop, "type", "--clearmodifiers", "--delay", "12", "--", text)  # a text may begin with a dash


def move(desktop, x, y):
    run(desktop, "mousemove", "--sync", str(x), str(y))


def click(desktop, x, y, button=1, repeat=1):
    """Moves the pointer to the screen point and clicks there."""
    run(desktop, "mousemove", "--sync", str(x), str(y), "click", "--repeat", str(repeat), str(button))


def drag(desktop, start, end):
    """Presses the first button at the screen point `start`, moves to `end` by way of its middle and lets go."""
    middle = ((start[0] + end[0]) // 2, (start[1] + end[1]) // 2)
    run(desktop, "mousemove", "--sync", *map(str, start), "mousedown", "1",
        "mousemove", "--sync", *map(str, middle), "mousemove", "--sync", *map(str, end), "mouseup", "1")
