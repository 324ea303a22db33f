"""A debug session that ends by itself leaves Run free: Ctrl+R runs the file at once.

The file is debugged to its end with Debug Current File (no breakpoint);
once its debug adapter has gone, Ctrl+R runs it again, without Stop.
"""

import os

from corvel_e2e import run, wait_until
from corvel_e2e.accessibility import Accessibility
from corvel_e2e.fixtures import read_text
from corvel_e2e.processes import below

# Each run of the file adds a line to runs.log beside it.
FILES = {
    "main.py": '''\
        import os

        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "runs.log"), "a") as log:
            log.write("ran\\n")
        ''',
}


def runs(log):
    return (read_text(log) or "").count("ran\n")


def body(s):
    accessibility = Accessibility(s)
    folder = s.project("demo", FILES)
    log = os.path.join(folder, "runs.log")
    window = s.open_project(folder)
    window.wait_editor_text()
    helper = s.app.helper.pid

    s.keys("ctrl+shift+F9")
    wait_until(lambda: runs(log) == 1, "the debugged file to run to its end")
    # The session is over once no debug adapter runs below the helper.
    wait_until(lambda: not any("debugpy" in " ".join(arguments) for arguments in below(helper).values()),
               "the debug adapter to end", last=lambda: below(helper))
    # The window takes Run again once it has heard of the session's end (the
    # toolbar's Stop turns back into Run): a Ctrl+R before that is refused.
    wait_until(lambda: not accessibility.names(lambda name: name == "Stop active execution"),
               "the toolbar to offer Run again", last=lambda: accessibility.names(lambda name: "active" in name))
    s.shot("debugged-to-the-end")

    s.keys("ctrl+r")
    wait_until(lambda: runs(log) == 2, "Ctrl+R to run the file after the debug session ended",
               last=lambda: f"{runs(log)} runs in runs.log")
    s.shot("run-after-debug")


run(body)
