"""The project launcher's list and search show in the real window, and the docs' pictures of them come from it.

With the demo project open in the default (web) editor, Show Project
Launcher (Ctrl+Shift+L) lists it first among the recently opened projects
and the examples, Down picks the next one, and a word no project has
empties the list. Each state must change the pixels where it shows and
show a text only it has, as assistive technology reads it; when
CORVEL_E2E_PICTURES names a folder, the launcher in each state is saved
there under the docs' picture name.
"""

from corvel_e2e import run
from corvel_e2e.pictures import start

LAUNCHER_TITLE = "Welcome to Corvel"
# A word no project has, and what the launcher says of it.
NO_SUCH = "rocket"
NO_MATCH = f"No workspace matches “{NO_SUCH}”"


def body(s):
    views, _ = start(s)

    launcher = s.desktop.wait_opened(lambda: s.keys("ctrl+shift+l"), "the project launcher", title=LAUNCHER_TITLE)
    launcher.activate()
    area = launcher.geometry()
    views.wait_named("demo", "the launcher's list")

    def changed(what, trigger, mark):
        before = s.desktop.shot(area)
        trigger()
        s.desktop.wait_changed(area, before, what, share=0.002)
        views.wait_named(mark, what)

    # The pick moves the list's highlight (a row's look, not its name).
    changed("the launcher's next project picked", lambda: s.keys("Down"), "demo")
    views.keep_window("launcher-selected", launcher)
    changed("the launcher's list emptied", lambda: s.type(NO_SUCH), NO_MATCH)
    views.keep_window("launcher-no-match", launcher, NO_MATCH)


run(body)
