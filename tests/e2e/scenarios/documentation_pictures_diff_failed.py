"""The diff of a file that is not UTF-8 says why it cannot compare it in the real window,
and the docs' picture of that state comes from it.

In a Git project, legacy.py is written in Latin-1 and changed since its
commit. Opened from Go to File in the default (web) editor, the tab bar's
Compare with HEAD says it cannot read the file as UTF-8. The state must
change the pixels where it shows and show a text only it has, as assistive
technology reads it; when CORVEL_E2E_PICTURES names a folder, the window is
saved there under the docs' picture name.
"""

import os

from corvel_e2e import run
from corvel_e2e.git_fixtures import committed
from corvel_e2e.pictures import EDITOR, start

# A module in Latin-1 ("é" is one byte, not UTF-8), committed and then changed.
LEGACY = "legacy.py"
COMMITTED = "# Café prices\nprice = 3\n".encode("latin-1")
CHANGED = COMMITTED + "# Crème brûlée\ndessert = 5\n".encode("latin-1")
# What the diff says of it.
UNREADABLE = "couldn’t be opened using text encoding Unicode (UTF-8)"


def project(s):
    folder = s.project()
    with open(os.path.join(folder, LEGACY), "wb") as file:
        file.write(COMMITTED)
    committed(folder, {})
    with open(os.path.join(folder, LEGACY), "wb") as file:
        file.write(CHANGED)
    return folder


def body(s):
    views, _ = start(s, project(s))

    views.show(LEGACY, views.go_to_file(LEGACY), EDITOR, LEGACY)
    views.open("vcs-diff-failed", views.press_control(f"Compare {LEGACY} with HEAD"), EDITOR, UNREADABLE)


run(body)
