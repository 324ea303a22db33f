"""The web editor's gutter gives a breakpoint a condition, and the debugger stops only when it holds.

A secondary click on a line's gutter cell opens the condition popover (the
line gets its breakpoint); "i == 3" typed there and Return keep it. Debug
Current File then pauses at that line only once i is 3: the loop has
written 0, 1 and 2, and the Debug surface says it paused at a breakpoint.
"""

import os

from corvel_e2e import run, wait_until
from corvel_e2e.accessibility import Accessibility
from corvel_e2e.fixtures import read_text

FILES = {
    "main.py": '''\
        import os
        PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seen.txt")
        for i in range(6):
            open(PATH, "a").write(f"{i}\\n")
        ''',
}
# The condition of the breakpoint on the loop's body (the last line of code).
CONDITION = "i == 3"


def body(s):
    accessibility = Accessibility(s)
    folder = s.project("demo", FILES)
    seen = os.path.join(folder, "seen.txt")
    window = s.open_project(folder)
    editor = window.wait_editor_text()
    # The loop's body is the file's last line of code (an empty line follows it).
    gutter = window.wait_line_number(editor, -1, "the loop body's line number in the gutter")
    popover = s.desktop.wait_opened(lambda: s.click(window, *window.relative(gutter), button=3),
                                    "the breakpoint's condition popover", popup=True)
    s.type(CONDITION)
    s.keys("Return")
    popover.wait_closed("the popover to close once the condition is kept")
    s.shot("conditional-breakpoint")

    window.activate()
    s.keys("ctrl+shift+F9")

    def paused():
        node = accessibility.window("demo")
        return node is not None and any("Paused · breakpoint" in text for text in accessibility.texts(node))

    def console():
        node = accessibility.window("demo")
        return [text for text in accessibility.contents(node) if "debug" in text.lower()] if node else []

    wait_until(lambda: paused() and read_text(seen) == "0\n1\n2\n",
               "the debugger to pause at the breakpoint once i is 3",
               last=lambda: f"seen.txt: {read_text(seen)!r}, paused: {paused()}, the debug console: {console()}")
    s.shot("paused-at-i-3")


run(body)
