"""A Git project's diff, log, branch question and clone sheet show in the real window,
and the docs' pictures of them come from it.

With main.py of a Git project open in the default (web) editor and changed
since its last commit, the tab bar's Compare button shows the working
tree's diff against HEAD; the Git Log view shows a picked commit; Git › New
Branch… asks for the branch's name; Git › Clone… shows the clone sheet with
a URL typed, and says why a clone of a repository that is not there failed.
Each state must change the pixels where it shows and show a text only it
has, as assistive technology reads it; when CORVEL_E2E_PICTURES names a
folder, each is saved there under the docs' picture name.
"""

import os

from corvel_e2e import run, wait_until
from corvel_e2e.git_fixtures import demo_repository, git
from corvel_e2e.pictures import DOCK, DOCK_BUTTONS, EDITOR, start

# The second commit's subject, and the change made to main.py since it.
SUBJECT = "Greet by name"
CHANGE = ('print(Greeter().greet("world"))', 'print(Greeter().greet("everyone"))')
# The branch name typed, a repository to clone and one that is not there.
BRANCH = "feature/pictures"
MISSING = "file:///nowhere/tools.git"
# What git says of it.
FAILED = "does not appear to be a git repository"


def git_project(s):
    """The demo project with two commits, its main.py changed since the second."""
    folder = demo_repository(s.project())
    git(folder, "commit", "-q", "-am", SUBJECT)
    path = os.path.join(folder, "main.py")
    with open(path, encoding="utf-8") as file:
        text = file.read()
    with open(path, "w", encoding="utf-8") as file:
        file.write(text.replace(*CHANGE))
    return folder


def sheet(s, views, menu_item, title):
    """Chooses Git › `menu_item` and returns the window it opens, active."""
    shown = s.desktop.wait_opened(lambda: views.a.choose(s.desktop, views.top(), "Git", menu_item),
                                  f"the {title} window", wm_class="Corvel")
    shown.wait_active()
    return shown


def body(s):
    views, _ = start(s, git_project(s))
    window, accessibility = views.window, views.a

    views.open("vcs-diff-loaded", views.press_control("Compare main.py with HEAD"), EDITOR,
               "Working Tree Diff")

    views.show("Git Log view", views.press("Git Log", DOCK_BUTTONS), DOCK, SUBJECT)
    row = wait_until(lambda: accessibility.find(views.top(), name=SUBJECT, hidden_parts=False),
                     f"the commit {SUBJECT!r} in the Git Log")[0]
    views.open("vcs-git-log-selected", lambda: accessibility.click(s.desktop, row), DOCK, "Corvel Tester")

    branch = sheet(s, views, "New Branch…", "Create Git Branch")
    s.type(BRANCH)
    views.keep_window("window-alert-create-git-branch", branch, "Create Git Branch")
    views.keep_window("git-branch-prompt", branch)
    s.keys("Escape")
    branch.wait_closed("the Create Git Branch question to close")
    window.activate()

    clone = sheet(s, views, "Clone…", "Clone Repository")
    s.type(MISSING)
    views.keep_window("vcs-clone-editing", clone, "Clone Repository")
    clone_button = views.control("Clone")
    accessibility.click(s.desktop, clone_button)
    # Git's own words of why, beside the sheet's fields again.
    wait_until(lambda: accessibility.names(lambda text: FAILED in text), f"the clone sheet to say {FAILED!r}",
               last=lambda: accessibility.texts(accessibility.application()))
    wait_until(lambda: accessibility.enabled(clone_button), "the Clone button enabled again")
    views.keep_window("vcs-clone-failed", clone)

run(body)
