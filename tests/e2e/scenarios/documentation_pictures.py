"""Every menu of a project window opens above the web editor, and the pictures of the docs come from it.

With a file open in the default (web) editor, a first start shows the Tester
Tickets tip until its Got it; the project status strip says the language
server is ready; the status bar's indentation opens its popover; then each
menu title opens its menu with its rows drawn; made narrower, the window's
strip shows its compact row; Ctrl+Shift+L shows the project launcher. When
CORVEL_E2E_PICTURES names a folder, the window with the tip, the project
window, the strip (and narrower), the status bar with the popover, each
menu and the launcher are saved there as docs/screenshots holds them.
"""

from corvel_e2e import Rect, run, wait_until
from corvel_e2e.pictures import STATUS_STRIP, start

# The menu titles of a project window at its default size, and the names of
# their pictures.
MENUS = (("corvel", 28), ("file", 72), ("edit", 109), ("view", 149), ("navigate", 205), ("code", 261),
         ("refactor", 316), ("run", 367), ("git", 402), ("window", 449), ("help", 501))
# The Tester Tickets tip's text, and a part of it left of its buttons: it lies 74 pixels from the
# window's right edge, above the status strip and bar.
TIP = "Report bugs and continue conversations here."
TIP_AREA = (-480, -120, 200, 30)
TIP_ORANGE = (255, 122, 15)
# The status strip's language server, once the project's is ready.
LANGUAGE_SERVER_READY = "LSP: Pyright ready"
# A narrower window, whose strip has room for its compact row only (health, interpreter, run), and
# that row's run target: the demo project has no configuration of its own, so the file in the editor.
NARROW = (700, 760)
RUN_MAIN = "Run: main.py"
# The status bar's indentation button. Its popover's text is not named for assistive technology: the
# popup the click opens, drawn, is the check.
INDENTATION = (920, -21)


def body(s):
    views, _ = start(s, tip=True)
    window = views.window
    tip = window.rect(*TIP_AREA)
    s.desktop.wait_pixels(tip, lambda shot: shot.share(tip, TIP_ORANGE, tolerance=40) > 0.5,
                          "the Tester Tickets tip drawn")
    views.mark(TIP, "the Tester Tickets tip")
    views.rest_pointer()
    views.keep("window-tip")
    before = s.desktop.shot()
    views.press_control("Got it")()
    s.desktop.wait_changed(tip, before, "the tip gone from the window", share=0.5)
    wait_until(lambda: not views.shown(TIP), f"no part of the window to show {TIP!r}")
    views.rest_pointer()
    shot = views.keep("app-project-window")
    s.picture("window-project", shot)
    views.keep_part("project-status-strip-ready", views.part_around(LANGUAGE_SERVER_READY, STATUS_STRIP))

    popover = views.open_menu("the indentation popover", lambda: s.click(window, *INDENTATION))
    # The popover with the status bar under it, the window's width; no wait for tooltips to go, the
    # popover being a popup itself.
    bar, above = window.geometry(), popover.geometry()
    area = Rect(bar.x, above.y - 8, bar.width, bar.bottom - above.y + 8)
    s.picture("window-status-bar-popover", s.desktop.wait_steady(area, "the popover over the status bar to settle"))
    s.keys("Escape")
    popover.wait_closed("the indentation popover to close")

    for name, x in MENUS:
        before = s.desktop.shot()
        menu = s.desktop.wait_opened(lambda: s.click(window, x, 8), f"the {name} menu", popup=True, wm_class="Corvel")
        area = menu.geometry()
        s.desktop.wait_changed(area, before, f"the {name} menu's rows on screen", share=0.05)
        s.picture(f"menu-{name}", s.desktop.shot(area))
        s.keys("Escape")
        menu.wait_closed(f"the {name} menu to close")

    # Narrower, the strip drops the project, the language server and the packages for the run configuration.
    window.resize(*NARROW)
    views.mark(lambda names: LANGUAGE_SERVER_READY not in names and RUN_MAIN in names,
               "the status strip's compact row")
    views.keep_part("project-status-strip-narrow", views.part_around(RUN_MAIN, STATUS_STRIP))

    s.keys("ctrl+shift+l")
    launcher = s.desktop.wait_window("the project launcher", title="Welcome to Corvel")
    launcher.activate()
    area = launcher.geometry()
    s.desktop.wait_pixels(area, lambda shot: shot.dominant(area)[1] < 0.95, "the launcher's rows drawn")
    s.picture("app-launcher-window", launcher.shot())


run(body)
