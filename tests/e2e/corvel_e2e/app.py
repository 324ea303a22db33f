"""The built corvel and corvel-helper, started for one scenario.

The application gets a private HOME and XDG folders, the scenario's desktop
(DISPLAY, the session bus, QT_QPA_PLATFORM=xcb) and the web engine's flags as
scripts/run gives them: --no-sandbox only when running as root, GPU left on.
Its standard output and error, and the helper's, are kept as logs; under a
sanitizer build any sanitizer report in them fails the scenario. A scenario
that needs the desktop's keyring starts gnome-keyring's Secret Service for
the same user.
"""

import json
import os
import re
import signal
import socket
import subprocess

import dbus

from . import waits

# What a sanitizer writes when it finds something.
SANITIZER_REPORT = re.compile(
    rb"ERROR: (AddressSanitizer|LeakSanitizer|ThreadSanitizer|MemorySanitizer)"
    rb"|runtime error: |SUMMARY: UndefinedBehaviorSanitizer")

# The Secret Service's name on the session bus.
SECRET_SERVICE = "org.freedesktop.secrets"

# Variables of the calling environment that would send the application
# somewhere else than the scenario's desktop and folders.
_REPLACED = ("QT_QPA_PLATFORM", "QTWEBENGINE_CHROMIUM_FLAGS", "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY",
             "DBUS_SESSION_BUS_ADDRESS", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "QT_QUICK_BACKEND",
             "SESSION_MANAGER", "DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN")


class App:
    """corvel and corvel-helper of a build, with their own user folders."""

    def __init__(self, desktop, build_dir, folder, logs):
        self.desktop = desktop
        self.build_dir = build_dir
        self.bin = os.path.join(build_dir, "bin")
        self.folder = folder
        self.logs = logs
        self.home = os.path.join(folder, "home")
        self.xdg = {name: os.path.join(folder, sub) for name, sub in (
            ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"),
            ("XDG_STATE_HOME", "state"), ("XDG_RUNTIME_DIR", "runtime"))}
        for path in (self.home, os.path.join(self.home, "Documents"), os.path.join(folder, "tmp"), *self.xdg.values()):
            os.makedirs(path, exist_ok=True)
        os.chmod(self.xdg["XDG_RUNTIME_DIR"], 0o700)
        self.helper = None
        self.keyring = None
        self.process = None
        self._starts = 0
        # Variables a scenario adds to the programs' environment (an allocator's checks).
        self.extra_env = {}

    # ---- environment ---------------------------------------------------------

    def env(self):
        env = {k: v for k, v in os.environ.items() if k not in _REPLACED}
        env.update(self.desktop.env())
        env.update(self.xdg)
        env.update(HOME=self.home, TMPDIR=os.path.join(self.folder, "tmp"),
                   XDG_DOCUMENTS_DIR=os.path.join(self.home, "Documents"), QT_QPA_PLATFORM="xcb",
                   # Log lines on standard error, kept with the scenario's logs.
                   CORVEL_LOG_STDERR="1")
        if os.geteuid() == 0:
            # The web views' sandbox refuses to run as root (as in scripts/run).
            env["QTWEBENGINE_CHROMIUM_FLAGS"] = "--no-sandbox"
        env.update(self.extra_env)
        return env

    @property
    def defaults_path(self):
        return os.path.join(self.xdg["XDG_CONFIG_HOME"], "corvel", "defaults.json")

    def defaults(self):
        """The user defaults as the application last wrote them ({} before)."""
        try:
            with open(self.defaults_path, encoding="utf-8") as file:
                return json.load(file)
        except FileNotFoundError:
            return {}

    def set_defaults(self, **values):
        """Sets user defaults before the application starts ("Corvel.EditorEngine"="native")."""
        current = self.defaults()
        current.update(values)
        os.makedirs(os.path.dirname(self.defaults_path), exist_ok=True)
        with open(self.defaults_path, "w", encoding="utf-8") as file:
            json.dump(current, file)

    # ---- the helper ------------------------------------------------------------

    @property
    def helper_socket(self):
        return os.path.join(self.xdg["XDG_RUNTIME_DIR"], "corvel", "helper.sock")

    def start_helper(self):
        """Starts corvel-helper on the scenario's socket and waits until it accepts connections."""
        os.makedirs(os.path.dirname(self.helper_socket), mode=0o700, exist_ok=True)
        log = open(os.path.join(self.logs, "helper.log"), "ab")
        self.helper = subprocess.Popen([os.path.join(self.bin, "corvel-helper"), "--socket", self.helper_socket],
                                       env=self.env(), cwd=self.folder, stdin=subprocess.DEVNULL, stdout=log,
                                       stderr=log, start_new_session=True)

        def answering():
            if self.helper.poll() is not None:
                raise RuntimeError(f"corvel-helper ended (status {self.helper.returncode}); see {self.logs}")
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
                try:
                    probe.connect(self.helper_socket)
                except OSError:
                    return False
                return True

        waits.wait_until(answering, "corvel-helper to listen")
        return self.helper

    # ---- the keyring ---------------------------------------------------------------

    def start_keyring(self):
        """Starts gnome-keyring's Secret Service on the desktop's session bus, its login keyring
        unlocked and kept in the user's data folder, and waits until the service answers there.

        Call it before Corvel starts: the application's key stores then reach it
        as they reach a desktop's keyring."""
        log = open(os.path.join(self.logs, "keyring.log"), "ab")
        self.keyring = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                                        env=self.env(), cwd=self.folder, stdin=subprocess.PIPE, stdout=log,
                                        stderr=log, start_new_session=True)
        # --unlock reads the login keyring's password up to the end of its input.
        self.keyring.stdin.write(b"corvel-e2e")
        self.keyring.stdin.close()
        bus = dbus.bus.BusConnection(self.desktop.bus_address)

        def answering():
            if self.keyring.poll() is not None:
                raise RuntimeError(f"gnome-keyring-daemon ended (status {self.keyring.returncode}); see {self.logs}")
            return bus.name_has_owner(SECRET_SERVICE)

        try:
            waits.wait_until(answering, "the keyring's Secret Service on the session bus")
        finally:
            bus.close()
        return self.keyring

    # ---- the application ---------------------------------------------------------

    def start(self, *arguments):
        """Starts `corvel` with `arguments` (folders, files, links); returns the process."""
        self._starts += 1
        suffix = "" if self._starts == 1 else f"-{self._starts}"
        out = open(os.path.join(self.logs, f"corvel{suffix}.out.log"), "ab")
        err = open(os.path.join(self.logs, f"corvel{suffix}.err.log"), "ab")
        process = subprocess.Popen([os.path.join(self.bin, "corvel"), *map(str, arguments)], env=self.env(),
                                   cwd=self.home, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                   start_new_session=True)
        if self.process is None or self.process.poll() is not None:
            self.process = process
        return process

    def running(self):
        return self.process is not None and self.process.poll() is None

    def wait_exit(self, what="the application to end", seconds=None):
        return waits.wait_for_exit(self.process, what, seconds)

    def _end(self, process):
        """Ends a process this App started, and anything left in its process group."""
        if process is None:
            return
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=waits.timeout())
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        try:
            os.killpg(process.pid, signal.SIGKILL)  # its own group (start_new_session)
        except (ProcessLookupError, PermissionError):
            pass

    def stop(self):
        self._end(self.process)
        self._end(self.helper)
        self._end(self.keyring)

    # ---- logs ---------------------------------------------------------------

    def sanitizer_reports(self):
        """Names of the logs that hold a sanitizer's report."""
        found = []
        for name in sorted(os.listdir(self.logs)):
            if not name.endswith(".log"):
                continue
            with open(os.path.join(self.logs, name), "rb") as file:
                if SANITIZER_REPORT.search(file.read()):
                    found.append(name)
        return found
