"""A Git project's diff, log, branch question and clone sheet show in the real window,
and the docs' pictures of them come from it.

With main.py of a Git project open in the default (web) editor and changed
since its last commit, the tab bar's Compare button shows the working
tree's diff against HEAD, first while git reads main.py's committed text;
the Git Log view shows a picked commit; Git › New Branch… asks for the
branch's name; Git › Clone… shows the clone sheet with a URL typed, cloning
it, and says why a clone of a repository that is not there failed. A
stand-in git holds the read and the clone until each picture is taken, then
lets the real git run them; it runs the helper's other commands at once.
Each state must change the pixels where it shows and show a text only it
has, as assistive technology reads it; when CORVEL_E2E_PICTURES names a
folder, each is saved there under the docs' picture name.
"""

import os
import shutil

from corvel_e2e import run, wait_until
from corvel_e2e.git_fixtures import demo_repository, git, helper_run
from corvel_e2e.pictures import DOCK, DOCK_BUTTONS, EDITOR, start
from corvel_e2e.tools import Answer, Tools

# The second commit's subject, and the change made to main.py since it.
SUBJECT = "Greet by name"
CHANGE = ('print(Greeter().greet("world"))', 'print(Greeter().greet("everyone"))')
# The branch name typed, a repository to clone and one that is not there.
BRANCH = "feature/pictures"
MISSING = "file:///nowhere/tools.git"
# What git says of it.
FAILED = "does not appear to be a git repository"
# The helper's runs of git the stand-in holds: main.py's committed text, and the clone.
READ_HEAD = ("cat-file", "blob", "HEAD:main.py")
CLONE = ("clone", "--end-of-options", MISSING)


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
    project = git_project(s)
    reading = helper_run(project, *READ_HEAD, read=True)
    cloning = helper_run(os.path.dirname(project), *CLONE)
    tools = Tools(s.app)
    tools.set("git", [Answer(" ".join(reading), hold="read", passes=True),
                      Answer(" ".join(cloning), hold="clone", passes=True)], real=shutil.which("git"))
    views, _ = start(s, project)
    window, accessibility = views.window, views.a

    views.show("loading diff", views.press_control("Compare main.py with HEAD"), EDITOR, "Loading diff…")
    tools.wait_run("git", *reading)
    views.rest_pointer()
    views.keep("vcs-diff-loading")
    views.open("vcs-diff-loaded", lambda: tools.release("read"), EDITOR, "Working Tree Diff")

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
    tools.wait_run("git", *cloning)
    views.keep_window("vcs-clone-cloning", clone, "Cloning repository…")
    tools.release("clone")
    # Git's own words of why, beside the sheet's fields again.
    wait_until(lambda: accessibility.names(lambda text: FAILED in text), f"the clone sheet to say {FAILED!r}",
               last=lambda: accessibility.texts(accessibility.application()))
    wait_until(lambda: accessibility.enabled(clone_button), "the Clone button enabled again")
    views.keep_window("vcs-clone-failed", clone)

run(body)
