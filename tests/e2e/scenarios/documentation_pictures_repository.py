"""A project's Git views before it is a repository, once it is one and once its files are committed,
and its Local History before any change, show in the real window; the docs' pictures of them come from it.

With main.py of the demo project (no repository) open in the default (web)
editor, the Commit tool window and the Git Log say it is not a repository
and Edit › Show Local History has no earlier version of main.py. Git › Initialize Git
Repository… makes it one, whose Git Log has no commit yet; committing every
file from the Commit tool window leaves the working tree clean. Each state
must change the pixels where it shows and show a text only it has, as
assistive technology reads it; when CORVEL_E2E_PICTURES names a folder, the
window in each state is saved there under the docs' picture name.
"""

from corvel_e2e import run
from corvel_e2e.pictures import DOCK, DOCK_BUTTONS, EDITOR, LEFT_RAIL, LEFT_UPPER, start

# The user's Git identity, as their environment gives it.
IDENTITY = {"GIT_AUTHOR_NAME": "Corvel Tester", "GIT_AUTHOR_EMAIL": "tester@example.invalid",
            "GIT_COMMITTER_NAME": "Corvel Tester", "GIT_COMMITTER_EMAIL": "tester@example.invalid"}
SUBJECT = "Start the demo"
NO_COMMITS = "No commits on "


def body(s):
    s.app.extra_env.update(IDENTITY)
    views, _ = start(s)
    accessibility = views.a

    views.open("git-commit-not-a-repository", views.press("Commit", LEFT_RAIL), LEFT_UPPER, "Not a Git repository")
    views.open("vcs-git-log-not-a-repository", views.press("Git Log", DOCK_BUTTONS), DOCK,
               "This project is not a Git repository.")
    # Another view in the dock, so that the Git Log's button later shows it anew.
    views.show("Tests view", views.press("Tests", DOCK_BUTTONS), DOCK, "No test run yet.", share=0.01)
    views.open("vcs-local-history-empty",
               lambda: accessibility.choose(s.desktop, views.top(), "Edit", "Show Local History"), EDITOR,
               "No earlier versions")

    views.show("new repository's changes",
               lambda: accessibility.choose(s.desktop, views.top(), "Git", "Initialize Git Repository…"), LEFT_UPPER,
               "3 changed files")
    # The branch is the one git names by default: the text past the words.
    views.open("vcs-git-log-no-commits", views.press("Git Log", DOCK_BUTTONS), DOCK,
               lambda names: any(name.startswith(NO_COMMITS) and name != NO_COMMITS + "—." for name in names))

    views.press("Include all changed files", LEFT_UPPER, role="check box")()
    accessibility.click(s.desktop, views.button(None, LEFT_UPPER, role="text"))
    s.type(SUBJECT)
    views.open("git-commit-clean", views.press("Commit", LEFT_UPPER), LEFT_UPPER, "Working tree clean")


run(body)
