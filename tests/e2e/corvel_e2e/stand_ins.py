"""Loopback stand-ins for the services Corvel talks to over the network.

Each answers on a loopback port in a thread of the scenario's runner, with
canned JSON (or, the package index, pages of the wheels in a folder), and
counts the requests it was sent. A service Corvel finds at
a fixed port is held by one scenario of the machine at a time (a lock file
beside the other users' temporary files), as scenarios of other checkouts
may run at the same time.
"""

import base64
import fcntl
import hashlib
import json
import os
import re
import tempfile
import threading
import zipfile
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from . import waits

# Where Corvel looks for a local Ollama server.
OLLAMA_ADDRESS = ("127.0.0.1", 11434)


def _hold_port(port):
    """Waits until this scenario alone may use the fixed loopback `port`; returns the held lock's file."""
    path = os.path.join(tempfile.gettempdir(), f"corvel-e2e-port-{port}.lock")
    lock = open(path, "a")

    def locked():
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            return False
        return True

    waits.wait_until(locked, f"another scenario to give up port {port}", seconds=300)
    return lock


class NoOllama:
    """No Ollama server while the scenario runs: the port a stand-in would take is held and left closed.

    Another scenario's stand-in answers every Corvel of the machine: the
    assistant then takes its models (and writes its choice into the user
    defaults).
    """

    def __enter__(self):
        self._lock = _hold_port(OLLAMA_ADDRESS[1])
        return self

    def __exit__(self, *exc):
        self._lock.close()


class _Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class _Handler(BaseHTTPRequestHandler):
    """A stand-in's request handler: whole answers with their length, no request log."""

    def _send(self, body, content_type, status=200):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *arguments):
        pass


class OllamaStandIn:
    """A local Ollama server: its version and installed models (`names`), and a chat reply.

    A chat is answered with the pieces of `reply`, one line each, and then
    held open, as a model still writing, until `finish` is set (or the
    stand-in ends): its last line then ends the reply. With `failure` set,
    the pieces are followed at once by Ollama's error line with that text
    instead, as when the model fails while it writes.
    """

    def __init__(self, names, version="0.5.7", reply=()):
        self.version = version
        self.reply = list(reply)
        self.finish = threading.Event()
        self.failure = None
        self.models = [{"name": name, "model": name, "size": 1_000_000 * (index + 1), "digest": f"d{index}",
                        "details": {"format": "gguf", "family": "llama", "parameter_size": "1B",
                                    "quantization_level": "Q4_0"}}
                       for index, name in enumerate(names)]
        self.requests = []
        self._server = None
        self._lock = None

    def __enter__(self):
        stand_in = self
        self._lock = _hold_port(OLLAMA_ADDRESS[1])

        class Handler(_Handler):
            def do_GET(self):
                stand_in.requests.append(self.path)
                if self.path == "/api/version":
                    self._json({"version": stand_in.version})
                elif self.path == "/api/tags":
                    self._json({"models": stand_in.models})
                else:
                    self._json({"error": "not found"}, 404)

            def do_POST(self):
                stand_in.requests.append(self.path)
                self.rfile.read(int(self.headers.get("Content-Length", 0)))
                if self.path != "/api/chat":
                    self._json({"error": "not found"}, 404)
                    return
                self.send_response(200)
                self.send_header("Content-Type", "application/x-ndjson")
                self.end_headers()
                for piece in stand_in.reply:
                    self._line({"message": {"role": "assistant", "content": piece}, "done": False})
                if stand_in.failure is not None:
                    self._line({"error": stand_in.failure})
                    return
                stand_in.finish.wait(waits.timeout())
                self._line({"message": {"role": "assistant", "content": ""}, "done": True})

            def _line(self, value):
                self.wfile.write(json.dumps(value).encode() + b"\n")
                self.wfile.flush()

            def _json(self, value, status=200):
                self._send(json.dumps(value).encode(), "application/json", status)

        try:
            self._server = _Server(OLLAMA_ADDRESS, Handler)
        except OSError as error:
            self._lock.close()
            raise RuntimeError(f"the Ollama stand-in cannot listen on {OLLAMA_ADDRESS}: {error}") from None
        threading.Thread(target=self._server.serve_forever, daemon=True).start()
        return self

    def __exit__(self, *exc):
        self.finish.set()
        self._server.shutdown()
        self._server.server_close()
        self._lock.close()


def write_wheel(folder, name, version, summary, metadata=()):
    """Writes a pure-Python wheel of `name` `version` (one module that prints nothing) into `folder`;
    returns its path. `metadata`: more (field, value) lines of its METADATA."""
    module = name.replace("-", "_")
    info = f"{module}-{version}.dist-info"
    files = {
        f"{module}/__init__.py": f'__version__ = "{version}"\n',
        f"{info}/METADATA": "".join([f"Metadata-Version: 2.1\nName: {name}\nVersion: {version}\nSummary: {summary}\n",
                                     *(f"{field}: {value}\n" for field, value in metadata)]),
        f"{info}/WHEEL": "Wheel-Version: 1.0\nGenerator: corvel-e2e\nRoot-Is-Purelib: true\nTag: py3-none-any\n",
    }
    record = []
    for path, text in files.items():
        digest = base64.urlsafe_b64encode(hashlib.sha256(text.encode()).digest()).rstrip(b"=").decode()
        record.append(f"{path},sha256={digest},{len(text.encode())}\n")
    files[f"{info}/RECORD"] = "".join(record) + f"{info}/RECORD,,\n"
    path = os.path.join(folder, f"{module}-{version}-py3-none-any.whl")
    with zipfile.ZipFile(path, "w") as wheel:
        for member, text in files.items():
            wheel.writestr(member, text)
    return path


class PackageIndexStandIn:
    """A package index on a free loopback port: the "simple" pages (PEP 503) of the wheels in
    `folder`, over plain HTTP, and the wheels themselves; it counts the pages it was asked.

    `url` is its simple index, for pip's index-url.
    """

    def __init__(self, folder):
        self.folder = folder
        self.requests = []
        self._server = None

    @property
    def url(self):
        return f"http://127.0.0.1:{self._server.server_address[1]}/simple/"

    def _projects(self):
        projects = {}
        for file in sorted(os.listdir(self.folder)):
            if file.endswith(".whl"):
                name = re.sub(r"[-_.]+", "-", file.split("-")[0]).lower()
                projects.setdefault(name, []).append(file)
        return projects

    def __enter__(self):
        stand_in = self

        class Handler(_Handler):
            def do_GET(self):
                stand_in.requests.append(self.path)
                parts = [part for part in self.path.split("?")[0].split("/") if part]
                projects = stand_in._projects()
                if parts == ["simple"]:
                    self._page("".join(f'<a href="/simple/{name}/">{name}</a>\n' for name in projects))
                elif len(parts) == 2 and parts[0] == "simple" and parts[1] in projects:
                    self._page("".join(f'<a href="/files/{file}">{file}</a>\n' for file in projects[parts[1]]))
                elif len(parts) == 2 and parts[0] == "files" and os.path.isfile(os.path.join(stand_in.folder, parts[1])):
                    with open(os.path.join(stand_in.folder, parts[1]), "rb") as wheel:
                        self._send(wheel.read(), "application/octet-stream")
                else:
                    self._send(b"not found", "text/plain", 404)

            def _page(self, links):
                self._send(f"<!DOCTYPE html>\n<html><body>\n{links}</body></html>\n".encode(), "text/html")

        self._server = _Server(("127.0.0.1", 0), Handler)
        threading.Thread(target=self._server.serve_forever, daemon=True).start()
        return self

    def __exit__(self, *exc):
        self._server.shutdown()
        self._server.server_close()
