"""The project tree's context menu and its Rename question show in the real window,
and the docs' pictures of them come from it.

In a Git project whose helpers.py changed since its commit, with main.py
open in the default (web) editor, the project tree names helpers.py
modified; a right click on it opens its menu, Git there its submenu, and Rename… asks for
the new name. Each must draw its rows, or show its own title as assistive
technology reads it; when CORVEL_E2E_PICTURES names a folder, each is saved
there under the docs' picture name.
"""

from corvel_e2e import Rect, run, wait_until
from corvel_e2e.git_fixtures import demo_repository
from corvel_e2e.pictures import LEFT_UPPER, LEFT_UPPER_PANEL, start

FILE = "helpers.py"
# Rows of the file's menu, from its corner (its rows are drawn, not named for assistive technology).
GIT_ROW = (40, 238)
RENAME_ROW = (40, 124)


def inside(area, point):
    return area.x <= point[0] < area.right and area.y <= point[1] < area.bottom


def body(s):
    views, _ = start(s, demo_repository(s.project()))
    # The tree's row, named with the file's state ("helpers.py, Modified").
    row = wait_until(lambda: [node for node in views.a.find(views.top(), match=lambda n: n.startswith(FILE + ","),
                                                             hidden_parts=False)
                              if inside(views.window.rect(*LEFT_UPPER), views.a.extents(node).center)],
                     f"{FILE}'s row in the project tree",
                     last=lambda: views.a.names(lambda n: n.startswith(FILE)))[0]
    views.keep_part("window-project-panel", views.window.rect(*LEFT_UPPER_PANEL))

    def right_click():
        views.a.click(s.desktop, row, button=3)

    menu = views.open_menu(f"{FILE}'s menu", right_click)
    submenu = views.open_menu("the Git submenu", lambda: s.click(menu, *GIT_ROW))
    first, second = menu.geometry(), submenu.geometry()
    left, top = min(first.x, second.x), min(first.y, second.y)
    both = Rect(left, top, max(first.right, second.right) - left, max(first.bottom, second.bottom) - top)
    s.picture("window-project-panel-menu", s.desktop.wait_steady(both, "the menus to settle"))
    s.keys("Escape", "Escape")
    menu.wait_closed(f"{FILE}'s menu to close")

    menu = views.open_menu(f"{FILE}'s menu again", right_click)
    dialog = s.desktop.wait_opened(lambda: s.click(menu, *RENAME_ROW),
                                   "the Rename question", wm_class="Corvel", popup=False)
    dialog.wait_active()
    views.keep_window("window-project-panel-dialog", dialog, "Rename Item")


run(body)
