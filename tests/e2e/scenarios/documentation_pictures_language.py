"""The web editor's Quick Documentation, references and completion show over main.py in the real window,
and the docs' pictures of them come from it.

With main.py of the demo project open in the default (web) editor and the
caret in `greeting`, F1 shows its documentation and Shift+F12 the places
that use it; `greet(name)` pressed in the Code Structure panel moves the
caret there and marks its row; typing at the file's end and Ctrl+Space offers completions.
Each must change the pixels where it shows and show a text only it has, as
assistive technology reads it; when CORVEL_E2E_PICTURES names a folder,
each is saved there (into its parent, docs/) under the docs' picture name.
"""

import os

from corvel_e2e import run, wait_until
from corvel_e2e.pictures import LEFT_LOWER, start

# The caret into `greeting` on main.py's first line.
INTO_GREETING = ("ctrl+Home", *["Right"] * 6)
# What Quick Documentation says of greeting (its docstring), and a place the references list names.
DOCUMENTATION = "The text said to"
REFERENCE = "helpers.py"
# Greeter.greet's row in the Code Structure panel (its third) of the window at its default size, and
# where the status strip then says the caret is (the rows are drawn, not named for assistive technology).
GREET_ROW = (153, 408)
AT_GREET = "Cursor position · line 7, column 1"
# Typed on a new last line before asking for completions, and one they offer.
TYPED = "Greeter().gr"
COMPLETION = "greet"


def body(s):
    # The page's own texts (the boxes it draws over the code) as assistive technology reads them.
    os.environ["QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"] = "1"
    views, editor = start(s)
    window, accessibility = views.window, views.a
    code = editor.rect.part(0, 0, 1, 0.6)
    s.click(window, *window.relative(editor.rect.center))
    s.keys(*INTO_GREETING)

    # Asked again while nothing shows: the page asks only once it has the
    # project's language settings, which come a moment after the file.
    before = s.desktop.shot()
    s.keys("F1")
    s.desktop.wait_pixels(code, lambda shot: s.desktop.changed_share(code, before, shot) >= 0.01,
                          "the Quick Documentation box under the caret", again=lambda: s.keys("F1"))
    wait_until(lambda: accessibility.names(lambda name: DOCUMENTATION in name), f"the box to say {DOCUMENTATION!r}",
               last=lambda: sorted(set(accessibility.names(bool)))[-60:])
    views.rest_pointer()
    views.keep("language-hover", beside=True)
    s.keys("Escape")

    references = s.desktop.wait_opened(lambda: s.keys("shift+F12"), "the references popup", popup=True,
                                       wm_class="Corvel")
    # The pointer rests off the window since the box before (the popup is a window of Corvel's too).
    views.wait_named(REFERENCE, "the references popup")
    views.keep("language-references", beside=True)
    area = references.geometry()
    s.picture("webeditor-references", s.desktop.wait_steady(area, "the references popup to settle"))
    s.keys("Escape")
    references.wait_closed("the references popup to close")

    # The panel lists the symbols from the start: the row marked is the pixels' change.
    before = s.desktop.shot()
    s.click(window, *GREET_ROW)
    s.desktop.wait_changed(window.rect(*LEFT_LOWER), before, "the greet(name) row marked", share=0.005)
    wait_until(lambda: accessibility.caret() == AT_GREET, f"the caret at {AT_GREET!r}", last=accessibility.caret)
    views.rest_pointer()
    views.keep("language-structure", beside=True)

    s.click(window, *window.relative(editor.rect.center))
    s.keys("ctrl+End", "Return")
    s.type(TYPED)
    before = s.desktop.shot()
    s.keys("ctrl+space")
    s.desktop.wait_changed(code, before, "the completions under the caret", share=0.01)
    wait_until(lambda: accessibility.names(lambda name: name == COMPLETION), f"the completions to offer {COMPLETION!r}",
               last=lambda: sorted(set(accessibility.names(bool)))[-60:])
    views.rest_pointer()
    views.keep("language-completion", beside=True)


run(body)
