"""Offline, the Packages tool window keeps the installed list and says the index cannot be reached.

The project has its own .venv; the only package index is one on 127.0.0.1
that takes connections and never answers, as a network that is down. The
Installed list still holds every package of the .venv with its version,
its tab's count follows the list, and the footer says in a sentence that
the index cannot be reached, within a bounded time.
"""

import json
import os
import re
import shutil
import socket
import subprocess

from corvel_e2e import run, wait_until
from corvel_e2e.accessibility import Accessibility

FOOTER = re.compile(r"^(\d+) packages · ")


def silent_index():
    """A listening socket on 127.0.0.1 that never accepts: every request to it times out."""
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(64)
    return server


def body(s):
    index = silent_index()
    port = index.getsockname()[1]
    # Every pip of the session asks only this index.
    os.environ.update(PIP_INDEX_URL=f"http://127.0.0.1:{port}/simple", PIP_CONFIG_FILE=os.devnull,
                      PIP_DISABLE_PIP_VERSION_CHECK="1")
    accessibility = Accessibility.of(s)
    folder = s.project("offline", {"app.py": "print('hello')\n"})
    env = s.app.env()
    python = shutil.which("python3", path=env["PATH"])
    subprocess.run([python, "-m", "venv", os.path.join(folder, ".venv")], check=True, env=env, timeout=300)
    listed = subprocess.run([os.path.join(folder, ".venv", "bin", "python"), "-m", "pip", "list", "--format=json"],
                            check=True, env=env, capture_output=True, text=True, timeout=120)
    expected = {package["name"].lower(): package["version"] for package in json.loads(listed.stdout)}
    assert expected, "the .venv lists no packages"

    window = s.open_project(folder)
    window.activate()

    def node():
        return accessibility.window("offline")

    top = wait_until(node, "the window's accessible")
    accessibility.choose(s.desktop, top, "View", "Tool Windows", "Project Systems", "Packages")

    seen = []

    def footer():
        top = node()
        found = accessibility.find(top, match=lambda text: bool(FOOTER.match(text))) if top else []
        seen[:] = [accessibility.name(item) for item in found]
        return next((text for text in seen if "cannot be reached" in text), None)

    # pip alone retries an index that does not answer for about a minute.
    text = wait_until(footer, "the footer to say the index cannot be reached", seconds=90, last=lambda: seen)
    s.shot("offline")
    assert f"The package index 127.0.0.1:{port} cannot be reached" in text, text
    assert int(FOOTER.match(text).group(1)) == len(expected), (text, expected)

    top = node()
    # The tab (a button; the column header of the same name is a label).
    tabs = [item for item in accessibility.find(top, name="Installed") if accessibility.role(item) != "label"]
    assert len(tabs) == 1, [accessibility.role(item) for item in tabs]
    badge = accessibility.description(tabs[0])
    assert badge == str(len(expected)), f"the Installed tab counts {badge!r}, the list {len(expected)}"

    rows = {}
    for item in accessibility.find(top, role="list item", showing=False):
        name = accessibility.name(item).lower()
        if name in expected:
            rows[name] = accessibility.description(item)
    assert rows == expected, f"rows {rows}, the .venv {expected}"
    index.close()


run(body)
