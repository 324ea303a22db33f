"""A merge stopped on a conflict, beside other changes, shows in the real Commit tool window, and
discarding a change there asks first; the docs' pictures of both come from it.

In a Git project stopped in a merge on helpers.py, with README.md changed,
a file renamed, one deleted and a folder untracked, and main.py open in the
default (web) editor, the left column dragged taller and wider, the Commit tool window shows the merge's banner above
the list of changes; a right click on README.md's row and its Discard
Changes… ask whether to discard them, and Cancel keeps them. The banner and
the question must show their own texts as assistive technology reads them;
when CORVEL_E2E_PICTURES names a folder, the window and the question are
saved there under the docs' pictures' names, and so is the helper set-up
sheet the status bar's Helper on opens, which says the helper runs.
"""

import os

from corvel_e2e import input as xinput
from corvel_e2e import run, wait_until
from corvel_e2e.git_fixtures import merging
from corvel_e2e.pictures import LEFT_RAIL, LEFT_UPPER, STATUS_BAR, start

# The banner's title and the changed file whose row is asked about.
BANNER = "Merge conflicts"
CHANGED = "README.md"
QUESTION = "Discard Changes?"
# The helper set-up sheet's title and its helper step's state while the helper runs.
SHEET = "Add Full Project Support"
RUNNING = "Running "
WHEEL_DOWN = 5
# How far the left column's dividers are dragged: at the window's first size the Commit tool
# window's form is squeezed over its list.
TALLER = 300
WIDER = 130


def body(s):
    project = merging(s.project())
    views, _ = start(s, project)
    views.drag_left_column(TALLER, WIDER)
    # The banner with its action over the list, which has the other changes too.
    views.open("git-commit-mixed-merge-banner", views.press("Commit", LEFT_RAIL), LEFT_UPPER,
               lambda names: all(any(text in name for name in names)
                                 for text in (BANNER, "Abort Merge", f"Include {CHANGED} in commit")))

    question = views.ask_discard(CHANGED)
    views.keep_window("git-commit-discard-confirmation", question, QUESTION)
    views.a.click(s.desktop, views.control("Cancel"))
    question.wait_closed("the Discard Changes question to close")
    with open(os.path.join(project, CHANGED), encoding="utf-8") as file:
        assert "Greets people." in file.read(), f"Cancel kept the change of {CHANGED}"

    # The status bar's helper button opens the helper's set-up sheet, which says it runs.
    sheet = s.desktop.wait_opened(views.press("Open Corvel Helper setup", STATUS_BAR), "the helper set-up sheet", wm_class="Corvel")
    views.wait_named("Install the optional Helper", "the sheet's helper step")
    wait_until(lambda: views.a.names(lambda name: name.startswith(RUNNING)), "the sheet to say the helper runs")
    # Scrolled with the wheel to its steps, below what it adds.
    area = sheet.geometry()
    before = s.desktop.shot(area)
    xinput.click(s.desktop, *area.center, button=WHEEL_DOWN, repeat=15)
    s.desktop.wait_changed(area, before, "the sheet scrolled to its steps", share=0.05)
    views.keep_window("helper-setup-helper-running", sheet, SHEET)


run(body)
