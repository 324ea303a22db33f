"""Rename in the web editor renames the symbol at the caret in every file, on disk.

The caret on a function's name, Shift+F6 and a new name: pyright renames the
function where it is defined, called and imported, in both modules. The page
once sent the caret one line and one column off, so another symbol (or
none) was renamed.
"""

from corvel_e2e import run, wait_until

OLD = "greeting"
NEW = "salutation"


def read(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


def body(s):
    project = s.project()
    main, helpers = f"{project}/main.py", f"{project}/helpers.py"
    expected = {path: read(path).replace(OLD, NEW) for path in (main, helpers)}
    window = s.open_project(project)
    editor = window.wait_editor_text("the web editor to show main.py")
    # The caret into `greeting` of `def greeting(name):`, the first line.
    s.click(window, *window.relative(editor.rect.center))
    s.keys("ctrl+Home", *["Right"] * 6)

    def prompt():
        dialogs = [w for w in s.desktop.find_windows(wm_class="Corvel") if "_NET_WM_WINDOW_TYPE_DIALOG" in w.types]
        return dialogs[-1] if dialogs else None

    # The page asks only once it has the project's language settings, which
    # come a moment after the file: pressed again while no prompt shows.
    s.keys("shift+F6")
    dialog = wait_until(prompt, "the rename prompt", again=lambda: s.keys("shift+F6"))
    dialog.activate()
    s.shot("rename-prompt")
    s.keys("ctrl+a")
    s.type(NEW)
    s.keys("Return")
    dialog.wait_closed("the rename prompt to close")

    def renamed():
        return all(read(path) == text for path, text in expected.items())

    wait_until(renamed, f"{OLD} renamed to {NEW} in main.py and helpers.py",
               last=lambda: {path: read(path) for path in expected})
    window.wait_editor_text("the renamed main.py in the editor")
    s.shot("renamed")


run(body)
