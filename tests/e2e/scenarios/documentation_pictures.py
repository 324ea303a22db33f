"""Every menu of a project window opens above the web editor, and the pictures of the docs come from it.

With a file open in the default (web) editor, each menu title opens its menu
with its rows drawn; Ctrl+Shift+L shows the project launcher. When
CORVEL_E2E_PICTURES names a folder, the project window, each menu and the
launcher are saved there as docs/screenshots holds them.
"""

from corvel_e2e import run

# The menu titles of a project window at its default size, and the names of
# their pictures.
MENUS = (("corvel", 28), ("file", 72), ("edit", 109), ("view", 149), ("navigate", 205), ("code", 261),
         ("refactor", 316), ("run", 367), ("git", 402), ("window", 449), ("help", 501))


def body(s):
    s.app.set_defaults(**{"Corvel.TesterTicketsTipDismissed": True})
    window = s.open_project(s.project())
    window.wait_editor_text("main.py in the web editor")
    s.picture("app-project-window", window.shot())
    s.picture("window-project", window.shot())

    for name, x in MENUS:
        before = s.desktop.shot()
        menu = s.desktop.wait_opened(lambda: s.click(window, x, 8), f"the {name} menu", popup=True, wm_class="Corvel")
        area = menu.geometry()
        s.desktop.wait_changed(area, before, f"the {name} menu's rows on screen", share=0.05)
        s.picture(f"menu-{name}", s.desktop.shot(area))
        s.keys("Escape")
        menu.wait_closed(f"the {name} menu to close")

    s.keys("ctrl+shift+l")
    launcher = s.desktop.wait_window("the project launcher", title="Welcome to Corvel")
    launcher.activate()
    area = launcher.geometry()
    s.desktop.wait_pixels(area, lambda shot: shot.dominant(area)[1] < 0.95, "the launcher's rows drawn")
    s.picture("app-launcher-window", launcher.shot())


run(body)
