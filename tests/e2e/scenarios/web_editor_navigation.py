"""Definition, references, documentation and completion in the web editor answer for the caret's place.

The caret is read where assistive technology reads it (the status strip's
caret button, over AT-SPI), and so are the page's documentation popover
and completion list. F12 on the call of `greeting` goes to its definition
on line 1, and so does Navigate > Go to Definition from the menu bar,
where Edit > Undo then undoes what was typed there and Edit > Extend
Selection and Shrink Selection select the word there and give the caret
back; Shift+F12 opens the
references popup with four places (its definition, its call and both
places in helpers.py), the popup as high as four rows make it; F1 there shows pyright's signature and the docstring of
`greeting`; Ctrl+Space after `os.path.expandu` offers pyright's
`expanduser`, which Return writes and Ctrl+S saves. The page once sent the
caret one line and one column off, and every answer missed.

All of it is answered by one pyright server the project keeps running (the
application's log names each start): a second one starts only after the
first was killed, and the window's close shuts it down. The status strip
says the toolchain's Pyright is ready; it once said "Needs Pyright".
"""

import os
import re
import signal

from corvel_e2e import run, wait_until
from corvel_e2e.accessibility import Accessibility

# The web engine tells assistive technology what its pages hold only when
# asked to.
os.environ["QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"] = "1"

# `        return greeting(name)`, line 8 of main.py: the caret inside `greeting`.
CALL = ("ctrl+Home", *["Down"] * 7, "Home", *["Right"] * 8)
CARET_AT_CALL = "Cursor position · line 8, column 17"
CARET_AT_DEFINITION = "Cursor position · line 1, column 1"
# The references popup: 470 wide, 48 a place over 66 of header and margins
# (and the window's border of a pixel around that).
POPUP_SIZE = (470, 48 * 4 + 66)
BORDER = 2
# What pyright says of `greeting`, as the page's popover shows it.
DOCUMENTATION = "(function) def greeting(name"
DOCSTRING = "The text said to `name`."
# Typed on the empty last line of main.py; only pyright knows what follows.
UNFINISHED = ("import os", "os.path.expandu")
COMPLETED = "\nimport os\nos.path.expanduser"
STARTED = re.compile(r"\[Language\] Started the language server of (.+) \(process (\d+)\)")


def body(s):
    accessibility = Accessibility(s)

    caret = accessibility.caret

    def named(test):
        return lambda: accessibility.names(test)

    def log():
        with open(os.path.join(s.app.logs, "corvel.err.log"), encoding="utf-8", errors="replace") as file:
            return file.read()

    def servers():
        return [(path, int(process)) for path, process in STARTED.findall(log())
                if os.path.realpath(path) == os.path.realpath(project)]

    project = s.project()
    window = s.open_project(project)
    editor = window.wait_editor_text("the web editor to show main.py")
    wait_until(named(lambda name: name == "LSP: Pyright ready"), "the status strip to say Pyright is ready",
               last=named(lambda name: name.startswith("LSP:")))
    assert not named(lambda name: "Needs Pyright" in name or "Install Pyright" in name)(), \
        "something still offers to install pyright"
    s.click(window, *window.relative(editor.rect.center))
    s.keys(*CALL)
    wait_until(lambda: caret() == CARET_AT_CALL, "the caret on the call of greeting", last=caret)

    # The page asks only once it has the project's language settings: F12
    # again while the caret has not moved.
    s.keys("F12")
    wait_until(lambda: caret() == CARET_AT_DEFINITION, "the caret at greeting's definition", last=caret,
               again=lambda: s.keys("F12"))
    s.shot("definition")

    # The same from the menu bar, which hands the page the editor command's
    # id: the page once knew the feature by a name of its own only, and the
    # menu's Go to Definition did nothing.
    s.keys(*CALL)
    wait_until(lambda: caret() == CARET_AT_CALL, "the caret on the call again", last=caret)
    top = wait_until(lambda: accessibility.window(os.path.basename(project)), "the project window's accessible")
    accessibility.choose(s.desktop, top, "Navigate", "Go to Definition")
    wait_until(lambda: caret() == CARET_AT_DEFINITION, "the caret at greeting's definition from the menu", last=caret)
    # Edit > Undo from the menu bar undoes in the page: it once acted on Qt's
    # own text fields only.
    s.type("zzz")
    wait_until(lambda: caret() == "Cursor position · line 1, column 4", "the caret after zzz", last=caret)
    accessibility.choose(s.desktop, top, "Edit", "Undo")
    wait_until(lambda: caret() == CARET_AT_DEFINITION, "zzz undone from the Edit menu", last=caret)
    # Edit > Extend Selection takes the word at the caret (the caret at its end) and Shrink Selection gives
    # the caret back: the page once had no commands by those ids, and both did nothing.
    accessibility.choose(s.desktop, top, "Edit", "Extend Selection")
    wait_until(lambda: caret() == "Cursor position · line 1, column 4", "def selected from the Edit menu", last=caret)
    accessibility.choose(s.desktop, top, "Edit", "Shrink Selection")
    wait_until(lambda: caret() == CARET_AT_DEFINITION, "the selection shrunk back from the Edit menu", last=caret)

    s.keys(*CALL)
    wait_until(lambda: caret() == CARET_AT_CALL, "the caret back on the call", last=caret)
    popup = s.desktop.wait_opened(lambda: s.keys("shift+F12"), "the references popup", popup=True, wm_class="Corvel")
    size = (popup.geometry().width, popup.geometry().height)
    assert all(abs(got - wanted) <= BORDER for got, wanted in zip(size, POPUP_SIZE)), \
        f"the references popup is {size}, not the size of four places {POPUP_SIZE}"
    s.shot("references")
    s.keys("Escape")
    popup.wait_closed("the references popup to close")

    window.activate()
    wait_until(lambda: caret() == CARET_AT_CALL, "the caret still on the call", last=caret)
    s.keys("F1")
    shown = wait_until(named(lambda name: name.startswith(DOCUMENTATION)), "greeting's documentation in the popover",
                       last=named(lambda name: name.startswith("(") or name.startswith("No ")))
    assert DOCSTRING in shown[0], f"the popover holds no docstring of greeting: {shown[0]!r}"
    s.shot("documentation")

    s.keys("ctrl+End")
    s.type(UNFINISHED[0])
    s.keys("Return")
    s.type(UNFINISHED[1])
    wait_until(lambda: caret() == "Cursor position · line 14, column 16", "the caret after expandu", last=caret)
    s.keys("ctrl+space")
    # A row of the list reads "expanduser, python" (the name, then where it comes from).
    wait_until(named(lambda name: name.startswith("expanduser,")), "pyright's expanduser in the completion list",
               last=named(lambda name: name.startswith("expand")), again=lambda: s.keys("Escape", "ctrl+space"))
    s.shot("completion")
    s.keys("Return")
    wait_until(lambda: caret() == "Cursor position · line 14, column 19", "the caret after expanduser", last=caret)
    s.keys("ctrl+s")

    def saved():
        with open(os.path.join(project, "main.py"), encoding="utf-8") as file:
            return file.read()

    wait_until(lambda: saved().endswith(COMPLETED), "the completed name saved in main.py", last=saved)

    started = servers()
    assert len(started) == 1, f"not one language server answered all of it: {started}"
    first = started[0][1]
    os.kill(first, signal.SIGKILL)
    wait_until(lambda: "The language server of" in log() and not os.path.exists(f"/proc/{first}/cmdline"),
               "the killed language server's end in the log", last=log)
    s.keys("ctrl+End", "Up", "End", "Left", "Left")
    wait_until(lambda: caret() == "Cursor position · line 13, column 8", "the caret on os of import os", last=caret)
    s.keys("F1")
    wait_until(named(lambda name: name.startswith("(module) os")), "the documentation of os from a new server",
               last=named(lambda name: name.startswith("(") or name.startswith("No ")))
    restarted = servers()
    assert len(restarted) == 2 and restarted[1][1] != first, f"no second server after the first ended: {restarted}"
    assert "Restarting the language server of" in log(), "the restart is not in the log"

    window.close()
    wait_until(lambda: "Shut down the language server of" in log(), "the window's close to shut the server down",
               last=lambda: log()[-2000:])
    second = restarted[1][1]
    wait_until(lambda: not os.path.exists(f"/proc/{second}/cmdline"), "the language server's process to end")


run(body)
