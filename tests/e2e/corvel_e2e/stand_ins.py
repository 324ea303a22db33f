"""Loopback stand-ins for the services Corvel talks to over the network.

Each answers on a loopback port in a thread of the scenario's runner, with
canned JSON, and counts the requests it was sent. A service Corvel finds at
a fixed port is held by one scenario of the machine at a time (a lock file
beside the other users' temporary files), as scenarios of other checkouts
may run at the same time.
"""

import fcntl
import json
import os
import tempfile
import threading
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

        class Handler(BaseHTTPRequestHandler):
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
                body = json.dumps(value).encode()
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *arguments):
                pass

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
