"""Ctrl+Q in the web editor quits Corvel, and Quick Documentation has a key of its own.

The editor page bound Ctrl+Q to Quick Documentation while the window's menu
binds it to Quit: the page's command could never run. Quick Documentation is
F1 in the page; Ctrl+Q pressed in the editor quits as the menu says.
"""

from corvel_e2e import run

# The background of the page's hover box.
HOVER = "#1d2527"


def body(s):
    window = s.open_project(s.project())
    editor = window.wait_editor_text()
    # The caret into `greeting` on the first line, the keyboard focus in the page.
    s.click(window, *window.relative(editor.rect.center))
    s.keys("ctrl+Home", "Right", "Right", "Right", "Right", "Right", "Right")
    s.keys("F1")
    hover = editor.rect.part(0, 0, 0.7, 0.5)
    # Pressed again while nothing shows: the page asks only once it has the
    # project's language settings, which come a moment after the file.
    s.desktop.wait_pixels(hover, lambda shot: shot.share(hover, HOVER, 1) > 0.03,
                          "the Quick Documentation box under the caret",
                          describe=lambda shot: f"{shot.share(hover, HOVER, 1):.1%} of {tuple(hover)} in {HOVER}",
                          again=lambda: s.keys("F1"))
    s.shot("quick-documentation")
    s.keys("Escape")

    s.keys("ctrl+q")
    status = s.app.wait_exit("Corvel to quit on Ctrl+Q in the editor")
    assert status == 0, f"Corvel ended with status {status}"
    s.desktop.wait_no_window("the project window to go", title=lambda t: t == "demo")


run(body)
