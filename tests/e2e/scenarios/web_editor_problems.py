"""A saved file's problem marks the web editor's gutter, on the caret's line too.

The save-time analysis finds that `greeting` gives no int; the problem
reaches the page (its gutter cell reads "Error, read annotations row 13"
over AT-SPI) and its icon shows beside line 13 while the caret stands on
that line. The page once got only the last task's problems, and the
highlight of the caret's line painted over the icon.
"""

import os

import numpy

from corvel_e2e import run, wait_until
from corvel_e2e.accessibility import Accessibility
from corvel_e2e.desktop import Rect

# The web engine tells assistive technology what its pages hold only when
# asked to.
os.environ["QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"] = "1"

WRONG = 'count: int = greeting("x")'
MARKED = "Error, read annotations row 13"
# The gutter lies left of the text area; its numbers are grey, the error
# icon red.
GUTTER_WIDTH = 64
ICON_PIXELS = 20


def red_pixels(shot, rect):
    part = shot._slice(rect)
    return int(((part[:, :, 0] > 170) & (part[:, :, 1] < 110) & (part[:, :, 2] < 90)).sum())


def body(s):
    accessibility = Accessibility(s)

    caret = accessibility.caret

    def marked():
        return accessibility.names(lambda name: name == MARKED)

    project = s.project()
    window = s.open_project(project)
    editor = window.wait_editor_text("the web editor to show main.py")
    gutter = Rect(editor.rect.x - GUTTER_WIDTH, editor.rect.y, GUTTER_WIDTH, editor.rect.height)
    assert red_pixels(s.desktop.shot(), gutter) < ICON_PIXELS, "the gutter is red before any problem"

    s.click(window, *window.relative(editor.rect.center))
    s.keys("ctrl+End")
    s.type(WRONG)
    wait_until(lambda: caret() == f"Cursor position · line 13, column {len(WRONG) + 1}", "the caret after the line",
               last=caret)
    s.keys("ctrl+s")
    path = os.path.join(project, "main.py")
    wait_until(lambda: open(path, encoding="utf-8").read().endswith(WRONG), "main.py saved")

    wait_until(marked, "the problem of line 13 in the page's gutter")
    s.desktop.wait_pixels(gutter, lambda shot: red_pixels(shot, gutter) >= ICON_PIXELS,
                          "the error icon beside the caret's line",
                          describe=lambda shot: f"{red_pixels(shot, gutter)} red pixels in the gutter {tuple(gutter)}")
    assert caret().startswith("Cursor position · line 13,"), f"the caret left line 13: {caret()}"
    s.shot("marked")


run(body)
