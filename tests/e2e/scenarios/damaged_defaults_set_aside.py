"""User defaults cut short on disk are set aside, not overwritten: what still decodes is kept and the user is told.

A first start opens the demo project, so the launcher has it among its
recent projects, and the user turns analytics off. The defaults file is then
cut in the middle (as a full disk or a crash leaves it). The next start shows
the launcher with an alert naming the file; the file as it was is kept
byte for byte beside it, the recent projects and every value before the cut
are still there, and analytics stays off although its switch was after the
cut.
"""

import glob
import json
import os

from corvel_e2e import run, waits
from corvel_e2e.stand_ins import NoOllama

RECENT = "Corvel.RecentProjectBookmarkIDs"
ANALYTICS = "tevralite.analytics-enabled.v1"


def body(s):
    # The assistant would take another scenario's Ollama stand-in's models
    # and write its choice over a kept value.
    with NoOllama():
        damaged_and_kept(s)


def damaged_and_kept(s):
    s.open_project(s.project())
    s.keys("ctrl+q")
    s.app.wait_exit("the first start to quit")
    s.app.set_defaults(**{ANALYTICS: False})
    before = s.app.defaults()
    assert before.get(RECENT), f"the first start left no recent projects: {sorted(before)}"

    with open(s.app.defaults_path, "rb") as file:
        whole = file.read()
    # Cut after the recent projects, in the middle of the next key's text.
    at = whole.index(b'"', whole.index(b"]", whole.index(RECENT.encode()))) + 8
    assert ANALYTICS.encode() in whole[at:], "the analytics switch is not after the cut"
    damaged = whole[:at]
    with open(s.app.defaults_path, "wb") as file:
        file.write(damaged)

    s.app.start()
    # The project open at the quit is among what was kept, so it opens again.
    s.project_window("demo")
    alert = s.desktop.wait_window("the alert naming the damaged file", title=lambda t: t == "Corvel",
                                  popup=False)
    welcome = s.desktop.wait_window("the tester welcome window", title="Welcome, Corvel Tester")
    welcome.close()
    welcome.wait_closed("the tester welcome window to close")
    inside = alert.geometry().inset(12)
    s.desktop.wait_pixels(inside, lambda shot: shot.share(inside, (0, 0, 0), tolerance=24) < 0.5,
                          "the alert to paint its text")
    s.shot("alert")

    folder = os.path.dirname(s.app.defaults_path)
    copies = waits.wait_until(lambda: glob.glob(os.path.join(folder, "defaults.corrupt-*.json")),
                              "the damaged file set aside")
    assert len(copies) == 1, copies
    with open(copies[0], "rb") as file:
        assert file.read() == damaged, "the copy set aside is not the file as it was"

    kept = waits.wait_until(lambda: _decoded(s.app.defaults_path), "the defaults written back whole")
    for key, value in before.items():
        if whole.index(f'"{key}"'.encode()) < at - 8:
            assert kept.get(key) == value, f"{key} was not kept: {kept.get(key)!r} for {value!r}"
    assert kept.get(ANALYTICS) is False, f"analytics is {kept.get(ANALYTICS)!r} after the damage"

    alert.close()
    alert.wait_closed("the alert to close")
    assert len(glob.glob(os.path.join(folder, "defaults.corrupt-*.json"))) == 1, "set aside twice"


def _decoded(path):
    try:
        with open(path, encoding="utf-8") as file:
            return json.load(file)
    except (OSError, ValueError):
        return None


run(body)
