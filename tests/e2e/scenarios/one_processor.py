"""The window answers on a machine with one processor.

With one CPU (a small virtual machine, a container pinned to one core) Qt's
global thread pool has a single worker, and Qt paints large areas with that
same pool. Work of the application that waits on that worker for more work
of the pool freezes the window for good. Here the application runs on one
processor: the project opens, the results dock's Terminal button shows the
terminal, and the keys typed there reach its shell.
"""

import os

from corvel_e2e import run


def body(s):
    # Set before the application starts: it and its children inherit it.
    os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
    s.app.set_defaults(**{"Corvel.TesterTicketsTipDismissed": True})
    window = s.open_project(s.project())
    window.wait_editor_text()
    terminal = window.show_terminal()
    window.wait_typed_into(terminal, "echo one", "typing into the terminal")
    s.shot("typed-into-the-terminal")


run(body)
