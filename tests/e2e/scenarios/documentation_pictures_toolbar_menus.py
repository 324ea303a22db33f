"""The toolbar, its menus and the View menu's Tool Windows submenu open above the web editor,
and the docs' pictures of them come from it.

In a Git project with main.py open in the default (web) editor, the toolbar
names the project and the branch; its project button, branch button and
run configuration picker each open their menu with its rows drawn, and
View › Tool Windows opens its submenu. When CORVEL_E2E_PICTURES names a
folder, the toolbar and each menu are saved there under the docs' picture
name.
"""

from corvel_e2e import run
from corvel_e2e.git_fixtures import demo_repository
from corvel_e2e.pictures import start

# The toolbar's buttons in a project window at its default size and the
# names of their menus' pictures. The menus' rows are not named for
# assistive technology: the popup each click opens, its rows drawn, is the check.
TOOLBAR_MENUS = (("toolbar-menu-project", (128, 41)), ("toolbar-menu-git", (215, 41)),
                 ("toolbar-menu-run", (835, 41)))
# The View menu's title.
VIEW_MENU = (149, 8)
# The toolbar's branch button as assistive technology names it once Git's status is read, and the
# bar's height.
BRANCH_BUTTON = "Git actions for branch main"
TOOLBAR_HEIGHT = 46


def body(s):
    views, _ = start(s, demo_repository(s.project()))
    window = views.window
    views.keep_part("toolbar", views.part_around(BRANCH_BUTTON, TOOLBAR_HEIGHT))
    for name, place in TOOLBAR_MENUS:
        menu = views.open_menu(f"the {name} menu", lambda: s.click(window, *place))
        area = menu.geometry()
        s.picture(name, s.desktop.wait_steady(area, f"the {name} menu to settle"))
        s.keys("Escape")
        menu.wait_closed(f"the {name} menu to close")

    view = views.open_menu("the View menu", lambda: s.click(window, *VIEW_MENU))
    tools = views.open_menu("the Tool Windows submenu",
                      lambda: views.a.choose(s.desktop, views.top(), "Tool Windows"))
    area = tools.geometry()
    s.picture("menu-view-tool-windows", s.desktop.wait_steady(area, "the Tool Windows submenu to settle"))
    s.keys("Escape", "Escape")
    view.wait_closed("the View menu to close")


run(body)
