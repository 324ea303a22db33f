"""A project window with no file open welcomes, and aborting a rebase under unsaved edits of the file it
stopped on asks which to keep, in the real window; the docs' pictures of them come from it.

The project's branch and its upstream changed the same line of a.py; no
file is open at first, so the editor column shows its welcome. With a.py
opened from Go to File in the default (web) editor, Git › Pull with
Rebase stops on the conflict and the editor shows Git's markers; the
Commit tool window's banner names the rebase; the
markers are edited without saving, and the conflict banner's Abort Rebase
puts a.py back as it was: the window asks whether to keep the edits or
reload Git's version. The question must show with its own title, as
assistive technology reads it; when CORVEL_E2E_PICTURES names a folder, it,
the banner and the welcome are saved there under the docs' pictures' names.
"""

from corvel_e2e import Accessibility, run
from corvel_e2e.git_fixtures import diverged
from corvel_e2e.pictures import EDITOR, Views
from corvel_e2e.project_window import TAB_BAR

# What the editor column says while no file is open.
WELCOME = "Select or create a file to start coding"
# A point on a.py's text in the editor, and the line typed at its end.
EDITOR_TEXT = (0.5, 0.2)
EDIT = "value = 'mine and theirs'"


def body(s):
    s.app.set_defaults(**{"Corvel.TesterTicketsTipDismissed": True})
    accessibility = Accessibility(s)
    window = s.open_project(diverged(s.app.home, "demo"))
    views = Views(s, accessibility, window)
    # No file is open yet: the editor column welcomes.
    views.mark(WELCOME, "the editor column's welcome")
    area = window.rect(*EDITOR)
    s.desktop.wait_pixels(area, lambda shot: shot.dominant(area)[1] < 0.98, "the welcome's title and buttons drawn")
    views.rest_pointer()
    views.keep("learn-welcome")

    # Its one short line: the tab's name is the check.
    views.show("a.py", views.go_to_file("a.py"), EDITOR, "a.py")
    before = window.shot()
    views.a.choose(s.desktop, views.top(), "Git", "Pull with Rebase")
    abort = views.control("Abort Rebase")
    window.wait_editor_text("a.py with Git's conflict markers", replacing=before)
    # The Commit tool window shows the stop: its banner names the rebase and lists a.py's conflict.
    views.mark("Rebase conflicts", "the Commit tool window's conflict banner")
    views.rest_pointer()
    views.keep("git-commit-rebase-banner")

    s.click(window, *EDITOR_TEXT)
    s.keys("ctrl+End")
    # The tab's mark of unsaved edits changes the tab bar.
    views.show("unsaved edit", lambda: (s.type(EDIT), s.keys("Return")), TAB_BAR, "a.py", share=0.002)

    question = s.desktop.wait_opened(lambda: views.a.click(s.desktop, abort), "the File Changed by Git question",
                                     wm_class="Corvel")
    views.keep_window("window-alert-file-changed-by-git", question, "File Changed by Git")


run(body)
