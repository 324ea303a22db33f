"""A file run in the embedded interpreter imports the standard library's extension modules.

corvel-app (except the sanitizer build's) has the interpreter linked in and
exports its C API to the modules of lib-dynload: Ctrl+R runs a file in the
application's own process that imports several of them (each would fail
with an undefined symbol if the program did not export it), calls the C API
through ctypes, and writes what it found, including whether the shared
libpython was mapped into the process: only a program that links it may
have it, any other would hold a second interpreter beside its own.
"""

import json
import os
import subprocess

from corvel_e2e import run, wait_until
from corvel_e2e.fixtures import read_text

# main.py is short, so that the editor shows background below it; it imports
# the module beside it, from the script's folder.
FILES = {
    "main.py": '''\
        """Imports the standard library's extension modules and writes what it found.

        The work is done in probe.py, beside this file.
        """

        import probe
        ''',
    "probe.py": '''\
        import ctypes
        import json
        import os

        found = {"pid": os.getpid(), "failed": {}}
        for name in ("_json", "_ctypes", "_decimal", "_sqlite3", "_hashlib", "_ssl", "_asyncio", "mmap"):
            try:
                __import__(name)
            except ImportError as error:
                found["failed"][name] = str(error)
        ctypes.pythonapi.Py_GetVersion.restype = ctypes.c_char_p
        found["version"] = ctypes.pythonapi.Py_GetVersion().decode()
        with open("/proc/self/maps") as maps:
            found["shared_library"] = "libpython3.11.so" in maps.read()
        path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "found.json")
        with open(path + ".part", "w") as out:
            json.dump(found, out)
        os.replace(path + ".part", path)
        ''',
}


def links_shared_python(program):
    dynamic = subprocess.run(["readelf", "--dynamic", program], capture_output=True, text=True, check=True).stdout
    return "libpython3.11.so" in dynamic


def body(s):
    folder = s.project("modules", FILES)
    report = os.path.join(folder, "found.json")
    window = s.open_project(folder)
    window.wait_editor_text()

    s.keys("ctrl+r")
    wait_until(lambda: read_text(report), "the run to write what it found")
    found = json.loads(read_text(report))
    assert found["pid"] == s.app.process.pid, f"the file ran in process {found['pid']}, not in Corvel's"
    assert not found["failed"], f"extension modules that did not import: {found['failed']}"
    assert found["version"].startswith("3.11"), found["version"]
    linked = links_shared_python(os.path.join(s.app.bin, "corvel-app"))
    assert found["shared_library"] == linked, (
        "the shared libpython was loaded beside the linked interpreter" if found["shared_library"]
        else "corvel-app links the shared libpython, yet the run did not find it mapped")


run(body)
