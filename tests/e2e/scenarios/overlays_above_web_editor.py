"""Palettes and popups over the web editor show above it.

The web editor's page must not paint over what the window raises above it:
with a file open in the default editor, the Go to File and Go to Symbol
palettes cover the editor, and the status strip's task menu opens above the
window and takes a click on its items.
"""

from corvel_e2e import run
from corvel_e2e.project_window import RESULTS_TEXT, STATUS_STRIP_TASKS


def body(s):
    # The tester tip lies over the strip's right end at this width; dismissed
    # as "Got it" leaves it.
    s.app.set_defaults(**{"Corvel.TesterTicketsTipDismissed": True})
    window = s.open_project(s.project())
    editor = window.wait_editor_text()
    s.shot("editor")

    for combo, name in (("ctrl+shift+o", "Go to File"), ("ctrl+alt+o", "Go to Symbol")):
        s.keys(combo)
        window.wait_editor_covered(editor, f"the {name} palette to cover the editor")
        s.shot(name.replace(" ", "-").lower())
        s.keys("Escape")
        window.wait_editor_text(f"the editor to show again once {name} closed")

    results = window.rect(*RESULTS_TEXT)
    before = s.desktop.shot()
    menu = s.desktop.wait_opened(lambda: s.click(window, *STATUS_STRIP_TASKS), "the status strip's task menu",
                                 popup=True, wm_class="Corvel")
    area = menu.geometry()
    s.desktop.wait_changed(area, before, "the task menu's pixels on screen", share=0.5)
    s.shot("task-menu")
    # "Ruff", the third of its five items.
    s.click(menu, 40, 0.5)
    menu.wait_closed("the task menu to close after a click on Ruff")
    s.desktop.wait_changed(results, before, "the results dock to show the Ruff task", share=0.05)
    s.shot("ruff-started")


run(body)
