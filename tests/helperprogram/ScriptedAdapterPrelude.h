#pragma once

// The start of every scripted debug adapter in the tests (a small Python
// program laid out as <P>/debugpy/adapter/__main__.py): send() writes one
// message with its "Content-Length" header, receive() reads one, none at
// the end of input.
inline const char* scriptedAdapterPrelude()
{
    return R"PY(
import json, os, sys, threading, time
lock = threading.Lock()
def send(obj):
    with lock:
        body = obj.encode() if isinstance(obj, str) else json.dumps(obj).encode()
        sys.stdout.buffer.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        sys.stdout.buffer.flush()
def receive():
    length = None
    while True:
        line = sys.stdin.buffer.readline()
        if not line:
            return None
        if line in (b"\r\n", b"\n"):
            break
        name, _, value = line.decode().partition(":")
        if name.strip().lower() == "content-length":
            length = int(value.strip())
    return json.loads(sys.stdin.buffer.read(length))
)PY";
}
