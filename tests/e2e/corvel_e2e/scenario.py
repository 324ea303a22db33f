"""One scenario's run: its desktop, the application, its folders and what is kept.

A scenario is a file under scenarios/ that ends with

    from corvel_e2e import run
    run(body)

where `body(s)` gets a `Scenario`. The runner starts the desktop, calls the
body, ends the application and the desktop, and fails the scenario when the
body raised or a sanitizer report is in the logs. On failure the
screenshots, a last screenshot and the logs stay in the scenario's artifacts
folder (the path is printed); on success the folder is removed.
"""

import argparse
import os
import shutil
import sys
import tempfile
import traceback

from . import crashes
from . import input as xinput
from . import waits
from .app import App
from .desktop import Desktop
from .fixtures import write_project
from .project_window import ProjectWindow

# How far a window manager's frame reaches beyond the window it frames.
FRAME_MARGIN = 40


class Scenario:
    def __init__(self, name, build_dir, artifacts, folder):
        self.name = name
        self.build_dir = build_dir
        self.artifacts = artifacts
        self.folder = folder
        self.desktop = Desktop(os.path.join(folder, "desktop"), artifacts=artifacts)
        self.app = None

    # ---- projects -------------------------------------------------------------

    def project(self, name="demo", files=None):
        """A project folder under the private home (default: the demo project)."""
        return write_project(os.path.join(self.app.home, "Projects", name), files)

    def open_project(self, folder, dismiss_welcome=True, on_welcome=None, helper=True):
        """Starts Corvel on `folder` (the helper first, unless `helper` is false: a computer
        without it) and returns its project window, active.

        The tester welcome window every start shows is closed first, as a
        person would close it; `on_welcome(window)` is called before with it.
        """
        if helper and self.app.helper is None:
            self.app.start_helper()
        self.app.start(folder)
        name = os.path.basename(os.path.normpath(folder))
        self.project_window(name)
        if dismiss_welcome:
            welcome = self.desktop.wait_window("the tester welcome window", title="Welcome, Corvel Tester")
            if on_welcome is not None:
                on_welcome(welcome)
            covered = welcome.geometry()
            welcome.close()
            welcome.wait_closed("the tester welcome window to close")
            # What it covered, its frame too (the window manager's title bar
            # and borders), drawn again before anything looks there.
            if covered is not None:
                self.project_window(name).wait_redrawn(covered.inset(-FRAME_MARGIN),
                                                       "the project window to draw what the welcome window covered")
        project = self.project_window(name)
        project.activate()
        return project

    def open_settings(self, accessibility=None, section=None):
        """Opens Settings with its key from the active window and returns it, active.

        With `section`, clicks that section's row where `accessibility` finds
        it (Settings opens on the section last shown).
        """
        xinput.key(self.desktop, "ctrl+comma")
        settings = self.desktop.wait_window("the Settings window", title=lambda t: t == "Settings")
        settings.activate()
        if section is not None:
            row = accessibility.wait_control("Settings", section, f"the {section} section in Settings")
            self.click(settings, *settings.relative(row.center))
        return settings

    def project_window(self, name):
        """The project window titled `name`, once it shows.

        Look it up again after anything that may give the window a new X
        window: Qt makes the window anew when a web view first comes into it.
        """
        window = self.desktop.wait_window(f"the project window of {name}", title=lambda t: t == name,
                                          wm_class="Corvel")
        return ProjectWindow(self.desktop, window.id)

    # ---- input ----------------------------------------------------------------

    def keys(self, *combos):
        xinput.key(self.desktop, *combos)

    def type(self, text):
        xinput.type_text(self.desktop, text)

    def click(self, window, x, y, button=1):
        """Clicks at a window-relative point (ints are pixels, floats shares of the size)."""
        xinput.click(self.desktop, *window.point(x, y), button=button)

    # ---- what is kept ---------------------------------------------------------------

    def shot(self, label, rect=None):
        """Saves a screenshot into the artifacts (kept when the scenario fails)."""
        return self.desktop.save_shot(label, self.desktop.shot(rect))

    def picture(self, name, shot, beside=False):
        """Keeps `shot` in the artifacts and, when CORVEL_E2E_PICTURES names a folder, as <name>.png there.

        `beside`: in that folder's parent instead (docs/ itself, for the few
        pictures the docs keep beside screenshots/).
        """
        self.desktop.save_shot(name, shot)
        folder = os.environ.get("CORVEL_E2E_PICTURES")
        if folder:
            if beside:
                folder = os.path.dirname(os.path.abspath(folder))
            os.makedirs(folder, exist_ok=True)
            shot.save(os.path.join(folder, f"{name}.png"))


def _arguments():
    parser = argparse.ArgumentParser(description="Runs one end-to-end scenario.")
    parser.add_argument("--build-dir", required=True, help="the build tree holding bin/corvel and bin/corvel-helper")
    parser.add_argument("--artifacts", required=True, help="where screenshots and logs go (kept on failure)")
    parser.add_argument("--keep", action="store_true", help="keep the artifacts after a success too")
    return parser.parse_args()


def run(body):
    """Runs `body(scenario)` as the calling script's scenario and exits with its result."""
    arguments = _arguments()
    name = os.path.splitext(os.path.basename(sys.argv[0]))[0]
    artifacts = os.path.abspath(arguments.artifacts)
    shutil.rmtree(artifacts, ignore_errors=True)
    os.makedirs(artifacts)
    # Short paths for the sockets: a Unix socket's path has about 100 bytes.
    folder = tempfile.mkdtemp(prefix="corvel-e2e-")
    scenario = Scenario(name, os.path.abspath(arguments.build_dir), artifacts, folder)
    failure = None
    crashes.allow_cores()
    try:
        scenario.desktop.start()
        scenario.app = App(scenario.desktop, scenario.build_dir, os.path.join(folder, "user"), artifacts)
        body(scenario)
    except BaseException as error:  # a time-out, an assertion, a crash of the runner itself
        failure = error
        traceback.print_exc()
        process = scenario.app.process if scenario.app is not None else None
        if process is not None and process.poll() is not None:
            print(f"{name}: corvel had ended with status {process.returncode}", file=sys.stderr)
        try:
            scenario.shot("at-failure")
        except Exception:
            pass
    finally:
        if scenario.app is not None:
            if failure is None and scenario.app.process is not None and scenario.app.process.poll() is not None \
                    and scenario.app.process.returncode != 0:
                failure = AssertionError(f"corvel ended with status {scenario.app.process.returncode}")
            scenario.app.stop()
        scenario.desktop.stop()
    if scenario.app is not None and scenario.app.process is not None:
        crashes.report(name, scenario.app.process, os.path.join(scenario.app.bin, "corvel-app"), scenario.app.home)
    reports = scenario.app.sanitizer_reports() if scenario.app is not None else []
    if reports:
        message = "sanitizer reports in " + ", ".join(reports)
        print(f"{name}: {message}", file=sys.stderr)
        failure = failure or AssertionError(message)
    shutil.rmtree(folder, ignore_errors=True)
    if failure is not None:
        print(f"{name}: FAILED: {failure}", file=sys.stderr)
        print(f"{name}: screenshots and logs are in {artifacts}", file=sys.stderr)
        sys.exit(1)
    if not arguments.keep:
        shutil.rmtree(artifacts, ignore_errors=True)
    print(f"{name}: passed (time scale {waits.time_scale():g})")
