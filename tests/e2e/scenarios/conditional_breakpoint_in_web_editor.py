"""The web editor's gutter gives a breakpoint a condition, and the debugger stops only when it holds.

A secondary click on a line's gutter cell opens the condition popover (the
line gets its breakpoint); "i == 3" typed there and Return keep it. Debug
Current File then pauses at that line only once i is 3: the loop has
written 0, 1 and 2, and the Debug surface says it paused at a breakpoint.
"""

import os

from corvel_e2e import Rect, hex_colour, run, wait_until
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
TEXT_CONTRAST = 60
# Rows without ink inside one line of text, at most.
GLYPH_GAP = 5
# The part of the gutter left of the code that holds the line numbers.
GUTTER_WIDTH = 34


def text_rows(shot, rect, background):
    """The (top, bottom) screen rows of each line of text drawn in `rect`.

    A glyph's strokes may leave a row or two without ink (the bars of a
    "5"): runs of ink closer than a line's gap are one line.
    """
    inked = (shot.distance(rect, hex_colour(background)) > TEXT_CONTRAST).any(axis=1)
    rows, start = [], None
    for offset, ink in enumerate(list(inked) + [False]):
        if ink and start is None:
            start = offset
        elif not ink and start is not None:
            top, bottom = rect.y + start, rect.y + offset - 1
            if rows and top - rows[-1][1] <= GLYPH_GAP:
                top = rows.pop()[0]
            rows.append((top, bottom))
            start = None
    return rows


def body(s):
    accessibility = Accessibility(s)
    folder = s.project("demo", FILES)
    seen = os.path.join(folder, "seen.txt")
    window = s.open_project(folder)
    editor = window.wait_editor_text()
    # The gutter, of a colour of its own, lies left of the code; its line
    # numbers are the rows of text in it. The loop's body is the file's last
    # line of code (an empty line follows it): its number is the gutter's
    # row beside the code's last row of text. The page may draw a number a
    # moment after the text, so the wait is for that row.
    numbers = Rect(editor.rect.x - GUTTER_WIDTH, editor.rect.y, GUTTER_WIDTH - 4, editor.rect.height)

    def body_number(shot):
        code = text_rows(shot, editor.rect, editor.background)
        if not code:
            return None
        middle = (code[-1][0] + code[-1][1]) // 2
        gutter = text_rows(shot, numbers, shot.pixel(editor.rect.x - 3, editor.rect.bottom - 3))
        return next((row for row in gutter if row[0] <= middle <= row[1]), None)

    shot = s.desktop.wait_pixels(None, body_number, "the loop body's line number in the gutter",
                                 describe=lambda shot: f"code rows {text_rows(shot, editor.rect, editor.background)}")
    top, bottom = body_number(shot)
    gutter = (numbers.x + numbers.width // 2, (top + bottom) // 2)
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
