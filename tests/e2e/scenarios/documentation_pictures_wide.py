"""The debugger and the Python Console of a project window made larger show their wide layouts,
and the docs' pictures of them come from it.

With main.py open in the default (web) editor, the window resized to most
of the desktop and the results dock dragged taller, a breakpoint set from the gutter pauses Debug Current
File with its status, breakpoints and expression field in one row above the
call stack, the variables and the console (the strip alone is kept too); once the program ran to its end,
Run › Run File in Python Console lists the file's globals in the console's
Variables column. Each state must change the pixels where it shows and show
a text only it has, as assistive technology reads it; when
CORVEL_E2E_PICTURES names a folder, the window in each state is saved there
under the docs' picture name (the debugger's into its parent, docs/).
"""

import os
import re

from corvel_e2e import Rect, run, wait_until
from corvel_e2e import input as xinput
from corvel_e2e.pictures import DEBUGGER_STRIP, start

FILES = {
    "main.py": '''\
        def total(prices):
            """The sum of `prices`."""
            return sum(prices)


        apples = 12
        pears = 24
        label = "fruit"

        if __name__ == "__main__":
            print(label, total([apples, pears]))
        ''',
}
# The larger window; the divider above its results dock (which keeps its height as the window grows),
# how far it is dragged up, and the taller dock's body then.
SIZE = (1560, 960)
DIVIDER = (400, -273)
TALLER = 240
DOCK = (296, -460, 480, 370)
# The breakpoint: on total's return, the sixth line of text from the file's end.
BREAKPOINT_ROW = -6
# The stopped frame's variable, the paused status and the debugger's expression button.
VARIABLE = "prices = [12, 24]"
PAUSED = "Paused · breakpoint"
# What the console's Variables column says of the file run in it.
LISTED = re.compile(r"^\d+ variables in main\.py$")


def one_row(views, first, second):
    """Whether the showing parts named `first` and `second` lie in one row of the window."""
    def middles(name):
        return [views.a.extents(node).center[1] for node in views.a.find(views.top(), name=name, hidden_parts=False)]

    return any(abs(a - b) < 12 for a in middles(first) for b in middles(second))


def body(s):
    # The helper's python3 is Debian's, which has debugpy.
    os.environ["PATH"] = "/usr/bin:" + os.environ.get("PATH", "")
    views, _ = start(s, s.project("demo", FILES))
    window = views.window
    window.move(0, 0)
    window.resize(*SIZE)
    editor = window.wait_editor_text("main.py in the larger window's editor")

    gutter = window.wait_line_number(editor, BREAKPOINT_ROW, "total's return line number in the gutter")
    before = s.desktop.shot()
    s.click(window, *window.relative(gutter))
    s.desktop.wait_changed(Rect(gutter[0] - 24, gutter[1] - 8, 48, 16), before, "the breakpoint's mark in the gutter",
                           share=0.05)
    # Taller, as a person drags it for the debugger's columns: at its first height their rows are squeezed.
    results = views.button("Results", (296, -300, 480, 80), role="label")
    xinput.drag(s.desktop, window.point(*DIVIDER), window.point(DIVIDER[0], DIVIDER[1] - TALLER))
    wait_until(lambda: views.a.extents(results).center[1] < window.point(*DIVIDER)[1] - TALLER / 2,
               "the results dock's header dragged up")
    views.show("paused debugger", lambda: s.keys("ctrl+shift+F9"), DOCK, VARIABLE)
    assert one_row(views, PAUSED, "Evaluate"), "the paused debugger's header is not one row"
    views.rest_pointer()
    views.keep("debug-paused-wide", beside=True)
    views.keep_part("console-strip-wide", views.part_around(PAUSED, DEBUGGER_STRIP))

    views.show("program's end", lambda: s.keys("F9"), DOCK, "Process finished", share=0.01)
    views.open("console-variables",
               lambda: views.a.choose(s.desktop, views.top(), "Run", "Run File in Python Console"), DOCK,
               lambda names: any(LISTED.match(name) for name in names))


run(body)
