"""corvel --version and --help answer on a terminal without a display while Corvel runs.

They print and end with 0 without a word to the running Corvel (no window
comes or goes); an unknown option ends with status 2 and says so; a folder
given the same way still goes to the running Corvel and opens.
"""

import os
import subprocess

from corvel_e2e import run, timeout


def corvel(s, *arguments):
    """`corvel arguments` as typed in a terminal of no desktop: no DISPLAY, no Wayland."""
    env = s.app.env()
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    return subprocess.run([os.path.join(s.app.bin, "corvel"), *arguments], env=env, cwd=s.app.home,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=timeout())


def corvel_windows(s):
    return sorted(window.id for window in s.desktop.windows() if "Corvel" in window.wm_class)


def body(s):
    s.open_project(s.project())
    before = corvel_windows(s)

    version = corvel(s, "--version")
    assert version.returncode == 0, version
    assert version.stdout.startswith("Corvel ") and version.stdout.count("\n") == 1, version
    assert version.stderr == "", version

    help = corvel(s, "--help")
    assert help.returncode == 0, help
    assert help.stdout.startswith("Usage: corvel [options] [file|folder|link"), help
    for option in ("--version", "--help", "--intent <title>", "--list-projects"):
        assert option in help.stdout, f"{option} is not in the help:\n{help.stdout}"

    wrong = corvel(s, "--bogus")
    assert wrong.returncode == 2, wrong
    assert "Unknown option 'bogus'" in wrong.stderr and "corvel --help" in wrong.stderr, wrong

    # Nothing was handed over: the same windows, none new and none raised anew.
    assert corvel_windows(s) == before, f"windows changed: {before} to {corvel_windows(s)}"

    # The same way, a folder reaches the running Corvel and opens there.
    other = s.project("second")
    handed = corvel(s, other)
    assert handed.returncode == 0, handed
    s.project_window("second")


run(body)
