"""Discarding a change from the Commit tool window keeps a Local History copy of the work first.

a.py has work Git does not hold; Discard Changes… on its row, confirmed,
puts back the committed text, and the discarded text is in Local History
(Corvel's data folder) afterwards, so it can be restored.
"""

import os

from corvel_e2e import run, wait_until
from corvel_e2e.accessibility import Accessibility
from corvel_e2e.git_fixtures import committed

WORK = "kept = 'the work a discard would lose'\n"


def holds(folder, text):
    """Whether a regular file under `folder` holds `text`.

    The data folder is written meanwhile (the package copy of the first
    start): a file gone between the listing and its reading is passed over.
    """
    wanted = text.strip().encode()
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            try:
                if not os.path.isfile(path) or os.path.islink(path):
                    continue
                with open(path, "rb") as file:
                    if wanted in file.read():
                        return True
            except FileNotFoundError:
                continue
    return False


def body(s):
    accessibility = Accessibility.of(s)
    # main.py is the file the window opens; a.py stays closed.
    project = committed(os.path.join(s.app.home, "Projects", "discarded"),
                        {"main.py": "print('main')\n", "a.py": "kept = 'committed'\n"})
    with open(os.path.join(project, "a.py"), "w", encoding="utf-8") as file:
        file.write(WORK)
    data = s.app.xdg["XDG_DATA_HOME"]
    window = s.open_project(project)
    window.activate()
    s.keys("ctrl+k")  # the Commit tool window

    def node():
        return accessibility.window("discarded")

    def shown(name, role=None, anywhere=False):
        def found():
            # A popup menu and a message box are windows of their own.
            top = accessibility.application() if anywhere else node()
            for item in accessibility.find(top, name=name, role=role) if top else []:
                if accessibility.enabled(item):
                    return item
            return None
        return found

    row = wait_until(shown("a.py", role="label"), "a.py's row in the Commit tool window")
    assert not holds(data, WORK), "the work was in Local History before the discard"
    s.desktop.wait_opened(lambda: accessibility.click(s.desktop, row, button=3), "the row's menu", popup=True,
                          wm_class="Corvel")
    s.keys("Down", "Return")  # its one item, Discard Changes…
    s.desktop.wait_window("the confirmation", title="Discard Changes?")
    accessibility.click(s.desktop, wait_until(shown("Discard Changes", role="push button", anywhere=True), "the confirmation's Discard"))

    def discarded():
        try:
            with open(os.path.join(project, "a.py"), encoding="utf-8") as file:
                return file.read() == "kept = 'committed'\n"
        except FileNotFoundError:  # Git writes the file anew
            return False

    wait_until(discarded, "a.py to hold the committed text again")
    s.shot("discarded")
    wait_until(lambda: holds(data, WORK), "the discarded work in Local History")


run(body)
