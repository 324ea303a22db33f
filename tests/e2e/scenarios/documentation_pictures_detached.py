"""The results dock's view opened in a window of its own shows in the real window,
and the docs' picture of it comes from it.

With main.py of the demo project open in the default (web) editor, the
dock's Tests view is moved into its own window from the dock's Manage panel
menu (Open in Window). The new window must show the view's own text, as
assistive technology reads it, and its parts drawn; when CORVEL_E2E_PICTURES
names a folder, it is saved there under the docs' picture name.
"""

from corvel_e2e import run
from corvel_e2e.pictures import DOCK, DOCK_BUTTONS, start

EMPTY = "No test run yet."
# The menu's first row, Open in Window, from its corner (its rows are drawn, not named for assistive technology).
OPEN_IN_WINDOW = (40, 10)


def body(s):
    views, _ = start(s)
    views.show("Tests view", views.press("Tests", DOCK_BUTTONS), DOCK, EMPTY, share=0.01)
    menu = views.open_menu("the dock's Manage panel menu", views.press("Manage panel", DOCK_BUTTONS))
    detached = s.desktop.wait_opened(lambda: s.click(menu, *OPEN_IN_WINDOW), "the Tests view's own window",
                                     wm_class="Corvel", popup=False)
    views.keep_window("window-dock-detached", detached, EMPTY)


run(body)
