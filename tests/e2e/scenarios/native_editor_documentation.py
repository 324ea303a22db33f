"""The native editor's Quick Documentation shows pyright's answer in a popover that keeps its window.

With main.py of the demo project open in the native editor (the user's
choice in Settings, here the user defaults) and the caret in `greeting`,
Code › Quick Documentation shows its docstring in a popover under the
caret, as large as its lines, without a scroll bar (one was left from the
popover's first size and wrapped the first line); Escape hides it and
asking again shows the answer in the same X window: closing the popover once
destroyed its window, and each answer made a new one.
"""

from corvel_e2e import input as xinput
from corvel_e2e import run, wait_until
from corvel_e2e.accessibility import Accessibility
from corvel_e2e.desktop import Rect

# The caret into `greeting` on main.py's first line, and what its documentation says.
INTO_GREETING = ("ctrl+Home", *["Right"] * 6)
DOCUMENTATION = "The text said to"


def body(s):
    s.app.set_defaults(**{"Corvel.EditorEngine": "native", "Corvel.TesterTicketsTipDismissed": True})
    accessibility = Accessibility(s)
    window = s.open_project(s.project())
    editor = window.wait_editor_text("the native editor to show main.py")
    s.click(window, *window.relative(editor.rect.center))
    s.keys(*INTO_GREETING)
    top = wait_until(lambda: accessibility.window("demo"), "the project window's accessible")

    def documentation():
        """Asks from the menu bar; returns the popover's window once it shows the docstring."""
        accessibility.choose(s.desktop, top, "Code", "Quick Documentation")
        # Off the window, where no tooltip (another popup) can come up.
        xinput.move(s.desktop, s.desktop.size[0] - 10, s.desktop.size[1] - 10)
        application = accessibility.application()
        wait_until(lambda: any(DOCUMENTATION in text for text in accessibility.contents(application)),
                   f"the popover to say {DOCUMENTATION!r}", last=lambda: accessibility.contents(application))
        # The Code menu closed before the answer came: the one popup left is the popover.
        popups = wait_until(lambda: s.desktop.find_windows(popup=True, wm_class="Corvel"), "the popover's window")
        assert len(popups) == 1, f"popups besides the popover: {popups}"
        area = popups[0].geometry()
        shot = s.desktop.wait_steady(area, "the popover to settle")
        s.shot("documentation")
        # Its right edge, where a scroll bar would be drawn and the text does
        # not reach, is the popover's background, as beside its last line.
        background = shot.pixel(area.x + 4, area.bottom - 4)
        edge = Rect(area.right - 12, area.y + 3, 8, area.height - 6)
        assert shot.count_unlike(edge, background, 24) == 0, f"a scroll bar in the popover at {area}"
        return popups[0]

    first = documentation()
    s.keys("Escape")
    first.wait_closed("the popover to hide on Escape")
    again = documentation()
    assert again == first, f"the second answer showed in {again!r}, not in {first!r}"
    s.keys("Escape")
    again.wait_closed("the popover to hide again")


run(body)
