"""The results dock's views opened in windows of their own show in the real window,
and the docs' pictures of them come from it.

With main.py of the demo project open in the default (web) editor, the
dock's Tests view, then, once that window is closed, its Terminal, is moved
into its own window from the dock's Manage panel menu (Open in Window). Each
new window must show the view's own text, as assistive technology reads it,
and its parts drawn; when CORVEL_E2E_PICTURES names a folder, it is saved
there under the docs' picture name.
"""

from corvel_e2e import run
from corvel_e2e.pictures import DOCK, DOCK_BUTTONS, start

EMPTY = "No test run yet."
# The terminal's own control, there once its session started.
TERMINAL = "New session"


def body(s):
    views, _ = start(s)
    views.show("Tests view", views.press("Tests", DOCK_BUTTONS), DOCK, EMPTY, share=0.01)
    tests = views.open_in_window("window-dock-detached", EMPTY)
    # Closed, the view goes back to the dock, which closes with it; View › Tool Windows opens the Terminal there.
    tests.close()
    tests.wait_closed("the Tests view's own window to close")
    views.show("Terminal view",
               lambda: views.a.choose(s.desktop, views.top(), "View", "Tool Windows", "Execute", "Terminal"), DOCK,
               TERMINAL, share=0.01)
    views.open_in_window("window-detached-terminal", TERMINAL)


run(body)
