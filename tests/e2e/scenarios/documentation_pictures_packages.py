"""The Packages view's update and its Git / VCS sheet's refusal show in the real window, and the docs'
pictures of them come from it.

The demo project has its own .venv with demo 1.0 installed; pip's own
configuration in the user's folders names the only package index, a local
one that also has demo 1.1. With main.py open in the default (web) editor
and the window resized to most of the desktop and its
results dock dragged taller, the Packages view's Installed list offers
demo's update and, picked, its details; its From Git / VCS… sheet refuses
a revision with a space. Each state must change the pixels where it shows
and show a text only it has, as assistive technology reads it; when
CORVEL_E2E_PICTURES names a folder, each is saved into its parent, docs/.
"""

import os
import shutil
import subprocess

from corvel_e2e import run, wait_until
from corvel_e2e import input as xinput
from corvel_e2e.pictures import DOCK, DOCK_BUTTONS, start
from corvel_e2e.stand_ins import NoOllama, PackageIndexStandIn, write_wheel

# The package on the index, its versions (the older one installed) and what its metadata says.
PACKAGE = "demo"
INSTALLED, LATEST = "1.0", "1.1"
SUMMARY = "A demo package"
METADATA = (("Author", "Demo Team"), ("License", "MIT"), ("Requires-Python", ">=3.9"),
            ("Project-URL", "Source, https://git.example.com/demo"))
# The Packages view, its other sources button and that menu's From Git / VCS… row (drawn, not named for
# assistive technology) from its corner.
PACKAGES = "Search PyPI by package name or prefix."
MORE_SOURCES = "Install from another source or manage package indexes"
GIT_ROW = (60, 46)
# Typed into the Git / VCS sheet, and what it says of the revision.
REPOSITORY = "https://git.example.com/tools.git"
REVISION = "a b"
REVISION_REFUSAL = "The revision may contain letters, numbers, dots, slashes, underscores and dashes."
# The larger window; the divider above its results dock, how far it is dragged up, and the dock's body then.
SIZE = (1560, 960)
DIVIDER = (400, -273)
TALLER = 240
TALL_DOCK = (296, -460, 480, 370)


def project_with_environment(s, wheels):
    """The demo project with a .venv that has the older demo installed, as pip installs it."""
    folder = s.project()
    env = s.app.env()
    python = shutil.which("python3", path=env["PATH"])
    subprocess.run([python, "-m", "venv", os.path.join(folder, ".venv")], check=True, env=env, timeout=300)
    subprocess.run([os.path.join(folder, ".venv", "bin", "python"), "-m", "pip", "install", "--no-index", "--no-deps",
                    os.path.join(wheels, f"{PACKAGE}-{INSTALLED}-py3-none-any.whl")],
                   check=True, env=env, capture_output=True, timeout=300)
    return folder


def body(s):
    wheels = os.path.join(s.app.folder, "wheels")
    os.makedirs(wheels)
    for version in (INSTALLED, LATEST):
        write_wheel(wheels, PACKAGE, version, SUMMARY, METADATA)
    # No other scenario's Ollama stand-in answers the assistant beside the pictures.
    with NoOllama(), PackageIndexStandIn(wheels) as index:
        # The user's pip asks this index alone (the runner's own pip settings are the machine's, not the user's).
        for name in [name for name in os.environ if name.startswith("PIP_")]:
            del os.environ[name]
        configuration = os.path.join(s.app.xdg["XDG_CONFIG_HOME"], "pip")
        os.makedirs(configuration)
        with open(os.path.join(configuration, "pip.conf"), "w") as file:
            file.write(f"[global]\nindex-url = {index.url}\n")
        views, _ = start(s, project_with_environment(s, wheels))

        views.show("Packages view", views.press("Packages", DOCK_BUTTONS), DOCK, PACKAGES)
        window = views.window
        window.move(0, 0)
        window.resize(*SIZE)
        window.wait_editor_text("main.py in the larger window's editor")
        results = views.button("Results", (296, -300, 480, 80), role="label")
        xinput.drag(s.desktop, window.point(*DIVIDER), window.point(DIVIDER[0], DIVIDER[1] - TALLER))
        wait_until(lambda: views.a.extents(results).center[1] < window.point(*DIVIDER)[1] - TALLER / 2,
                   "the results dock's header dragged up")

        # The tab (a button; the column header of the same name is a label), then demo's row once pip
        # said which version the index has.
        tab = wait_until(lambda: next((node for node in views.a.find(views.top(), name="Installed", hidden_parts=False)
                                       if views.a.role(node) != "label"), None), "the Installed tab")
        views.show("Installed list", lambda: views.a.click(s.desktop, tab), TALL_DOCK, "1 update")
        row = views.button(PACKAGE, TALL_DOCK, role="list item")
        views.open("packages-installed-with-update", lambda: views.a.click(s.desktop, row), TALL_DOCK, "Update",
                   beside=True)
        assert any(f"/simple/{PACKAGE}/" in path for path in index.requests), index.requests

        more = views.described(MORE_SOURCES)
        menu = views.open_menu("the other sources menu", lambda: views.a.click(s.desktop, more))
        sheet = s.desktop.wait_opened(lambda: s.click(menu, *GIT_ROW), "the Git / VCS sheet", wm_class="Corvel",
                                      popup=False)
        sheet.wait_active()
        s.type(REPOSITORY)
        s.keys("Tab")
        s.type(REVISION)
        s.keys("Return")
        views.keep_window("packages-git-sheet-refusal", sheet, REVISION_REFUSAL, beside=True)


run(body)
