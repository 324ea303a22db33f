"""The diff of a file that is not UTF-8 says why it cannot compare it in the real window, and so
does the Local History of a file that Git turns back into such a file; the docs' pictures of both
states come from it.

In a Git project, legacy.py is written in Latin-1 and changed since its
commit. Opened from Go to File in the default (web) editor, the tab bar's
Compare with HEAD says it cannot read the file as UTF-8. menu.py was
committed in Latin-1 and is written in UTF-8 since: Edit › Show Local
History shows it has no earlier versions, and once its changes are
discarded from the Commit tool window, Git's Latin-1 text is what the pane
reads afresh, and it says it cannot. Each state must change the pixels
where it shows and show a text only it has, as assistive technology reads
it; when CORVEL_E2E_PICTURES names a folder, the window is saved there
under the docs' picture names.
"""

import os

from corvel_e2e import run
from corvel_e2e.git_fixtures import committed
from corvel_e2e.pictures import EDITOR, LEFT_RAIL, LEFT_UPPER, start

# A module in Latin-1 ("é" is one byte, not UTF-8), committed and then changed.
LEGACY = "legacy.py"
COMMITTED = "# Café prices\nprice = 3\n".encode("latin-1")
CHANGED = COMMITTED + "# Crème brûlée\ndessert = 5\n".encode("latin-1")
# A module committed in Latin-1 and written in UTF-8 since, the same text.
MENU = "menu.py"
MENU_TEXT = "# Soupe à l'oignon\nsoup = 4\n"
# What the diff and Local History say of a file that is not UTF-8.
UNREADABLE = "couldn’t be opened using text encoding Unicode (UTF-8)"


def project(s):
    folder = s.project()
    for name, text in ((LEGACY, COMMITTED), (MENU, MENU_TEXT.encode("latin-1"))):
        with open(os.path.join(folder, name), "wb") as file:
            file.write(text)
    committed(folder, {})
    with open(os.path.join(folder, LEGACY), "wb") as file:
        file.write(CHANGED)
    with open(os.path.join(folder, MENU), "wb") as file:
        file.write(MENU_TEXT.encode("utf-8"))
    return folder


def body(s):
    views, _ = start(s, project(s))

    views.show(LEGACY, views.go_to_file(LEGACY), EDITOR, LEGACY)
    views.open("vcs-diff-failed", views.press_control(f"Compare {LEGACY} with HEAD"), EDITOR, UNREADABLE)

    # Two short lines in place of the diff's notice: about 2% of the editor's pixels.
    views.show(MENU, views.go_to_file(MENU), EDITOR, f"Compare {MENU} with HEAD", share=0.01)
    # A small change: the pane's header and its few lines of text over the editor's canvas.
    views.show("Local History pane", lambda: views.a.choose(s.desktop, views.top(), "Edit", "Show Local History"),
               EDITOR, "No earlier versions", share=0.005)
    views.show("Commit tool window", views.press("Commit", LEFT_RAIL), LEFT_UPPER, f"Include {MENU} in commit")
    question = views.ask_discard(MENU)
    views.open("vcs-local-history-failed", views.press_control("Discard Changes"), EDITOR, UNREADABLE)
    question.wait_closed("the Discard Changes question to close")


run(body)
