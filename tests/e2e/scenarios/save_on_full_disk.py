"""A save on a full disk keeps the file on disk as it was, says why, and keeps the edit.

The project lives on a small tmpfs of its own. A character is typed into the
editor, the disk is filled to the brim, Ctrl+S is pressed: the window says
the file could not be saved with the system's reason, the file's bytes are
untouched, and the project tree still reads the file as modified. Once space
is freed, Ctrl+S writes the edit. When CORVEL_E2E_PICTURES names a folder,
the alert is saved there as the docs' picture of the error alert.
"""

import errno
import os
import subprocess

from corvel_e2e import Accessibility, run, wait_until
from corvel_e2e.fixtures import DEMO_FILES
from corvel_e2e.pictures import Views


def mount_tmpfs(folder):
    os.makedirs(folder, exist_ok=True)
    result = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m,mode=0755", "tmpfs", folder],
                            capture_output=True, text=True)
    assert result.returncode == 0, f"this scenario mounts a tmpfs and needs root: {result.stderr.strip()}"


def fill(folder):
    """Takes every byte left on the folder's file system."""
    with open(os.path.join(folder, ".filler"), "wb", buffering=0) as filler:
        for size in (64 * 1024, 1):
            try:
                while filler.write(b"f" * size):
                    pass
            except OSError as error:
                assert error.errno == errno.ENOSPC, error


def body(s):
    accessibility = Accessibility(s)
    folder = os.path.join(s.app.home, "Projects", "demo")
    mount_tmpfs(folder)
    try:
        saved_and_refused(s, accessibility, s.project())
    finally:
        subprocess.run(["umount", "-l", folder], check=False)


def texts_of(accessibility, title):
    node = accessibility.window(title)
    return accessibility.texts(node) if node is not None else []


def about_main(accessibility):
    return [text for text in texts_of(accessibility, "demo") if text.startswith("main.py")]


def saved_and_refused(s, accessibility, folder):
    main = os.path.join(folder, "main.py")
    with open(main, "rb") as file:
        original = file.read()
    window = s.open_project(folder)
    editor = window.wait_editor_text()
    s.click(window, *window.relative(editor.rect.center))
    s.keys("ctrl+End")
    s.type("#")
    # The project tree's row of the file, as it is read out.
    modified = "main.py, Modified, not saved"
    wait_until(lambda: modified in texts_of(accessibility, "demo"), f"the file's row to say {modified!r}",
               last=lambda: about_main(accessibility))

    fill(folder)
    s.keys("ctrl+s")
    reason = os.strerror(errno.ENOSPC)
    alert = wait_until(lambda: [text for text in texts_of(accessibility, "Corvel") if reason in text],
                       f"an alert saying {reason!r}", last=lambda: texts_of(accessibility, "Corvel"))
    s.shot("save-refused")
    assert "main.py" in alert[0], alert
    with open(main, "rb") as file:
        assert file.read() == original, "the failed save changed main.py on disk"
    left = sorted(set(os.listdir(folder)) - set(DEMO_FILES) - {"tools", ".filler", ".corvel-packages"})
    assert not left, f"the failed save left {left} beside the file"

    # Return answers the alert once it has the keyboard focus; before, it
    # would go to the editor. (Menus and tooltips are titled "Corvel" too.)
    alert = s.desktop.wait_window("the alert's window", title=lambda t: t == "Corvel", popup=False)
    alert.wait_active("the alert to have the focus")
    Views(s, accessibility, window).keep_window("window-alert-error", alert)
    s.keys("Return")
    s.desktop.wait_no_window("the alert to close", title=lambda t: t == "Corvel", popup=False)
    assert modified in texts_of(accessibility, "demo"), about_main(accessibility)

    os.remove(os.path.join(folder, ".filler"))
    window.activate()
    s.keys("ctrl+s")

    def saved():
        with open(main, "rb") as file:
            return file.read().rstrip(b"\n").endswith(b"#")

    wait_until(saved, "main.py to hold the edit once there is space")
    wait_until(lambda: modified not in texts_of(accessibility, "demo"), "the modified mark to go",
               last=lambda: about_main(accessibility))


run(body)
