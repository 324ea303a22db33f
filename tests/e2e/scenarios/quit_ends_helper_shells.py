"""Ctrl+Q leaves no shell running in the helper: the terminal's shell and the Python Console's
shell and python3 end with Corvel, not at the helper's idle expiry.

The Python Console and Terminal tabs of the results dock are clicked where
they show (found over AT-SPI); once their processes run below the helper,
Ctrl+Q quits and nothing the helper started for them is left.
"""

from corvel_e2e import run, wait_until
from corvel_e2e.accessibility import Accessibility
from corvel_e2e.processes import below


def is_probe(arguments):
    """The helper's short look at an interpreter (python3 -I -c …), not a session."""
    return "-c" in arguments and "-i" not in arguments and "python" in arguments[0]


def is_warden(arguments):
    """The helper's own watcher of its sessions, which lives as long as the helper."""
    return "--session-warden" in arguments


def is_console_python(arguments):
    return "-i" in arguments and "python" in arguments[0]


def body(s):
    accessibility = Accessibility(s)
    window = s.open_project(s.project())
    editor = window.wait_editor_text()
    helper = s.app.helper.pid

    # The Python Console is a tab of the Run group, shown at first; the
    # Terminal is a group of its own.
    for tab in ("Python Console", "Terminal"):
        place = accessibility.wait_control("demo", tab, f"the results dock's {tab} tab")
        s.click(window, *window.relative(place.center))
    wait_until(lambda: any(is_console_python(arguments) for arguments in below(helper).values()),
               "the Python Console's python3 below the helper", last=lambda: below(helper))
    # The terminal's shell, and the console's shell around its python3.
    sessions = wait_until(lambda: (lambda found: found if len(found) >= 3 else None)(
        {pid: arguments for pid, arguments in below(helper).items() if not is_probe(arguments) and not is_warden(arguments)}),
        "both sessions' shells below the helper", last=lambda: below(helper))
    s.shot("terminal-and-console")

    # The terminal keeps the keys it has the focus for (Ctrl+Q is its own):
    # back in the editor, Ctrl+Q quits.
    s.click(window, *window.relative(editor.rect.center))
    s.keys("ctrl+q")
    status = s.app.wait_exit("Corvel to quit on Ctrl+Q")
    assert status == 0, f"Corvel ended with status {status}"
    assert s.app.helper.poll() is None, "the helper ended with Corvel"
    # The helper has answered every close before Corvel ended: its children
    # are gone now or ending (a shell given SIGHUP exits at once).
    wait_until(lambda: not set(sessions) & set(below(helper)), "the sessions' processes to end with Corvel",
               seconds=5, last=lambda: {pid: sessions[pid] for pid in set(sessions) & set(below(helper))})


run(body)
