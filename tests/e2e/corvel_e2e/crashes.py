"""The stack of a `corvel` that died of a signal, printed with the scenario's failure.

A start that crashes is rare and seen mostly under load, so the run that shows
it must also say where: the runner lets its programs write a core (inherited
by what it starts), and after a crash reads the core with gdb, when the
machine has gdb and its core pattern writes plain files.
"""

import glob
import os
import re
import resource
import shutil
import signal
import subprocess
import sys


def allow_cores():
    """Lets the runner's child processes write a core as large as the system allows."""
    _, hard = resource.getrlimit(resource.RLIMIT_CORE)
    try:
        resource.setrlimit(resource.RLIMIT_CORE, (hard, hard))
    except (ValueError, OSError):
        pass


def _core_files(process, cwd):
    try:
        with open("/proc/sys/kernel/core_pattern") as pattern_file:
            pattern = pattern_file.read().strip()
    except OSError:
        return []
    if not pattern or pattern.startswith("|"):
        return []
    if not os.path.isabs(pattern):
        pattern = os.path.join(cwd, pattern)
    # The pid is known; any other specifier matches anything; the rest is literal.
    specifiers = {"%p": str(process.pid), "%%": "%"}
    pattern = "".join(glob.escape(specifiers.get(part, part)) if part in specifiers or not part.startswith("%")
                      else "*" for part in re.split(r"(%.)", pattern) if part)
    # With core_uses_pid the kernel appends ".<pid>".
    found = glob.glob(pattern) + glob.glob(pattern + ".*")
    return [path for path in dict.fromkeys(found) if os.path.isfile(path)]


def report(name, process, program, cwd):
    """Prints the stack of `process` (ended) when it died of a crashing signal and left a core."""
    if process is None or process.returncode is None or process.returncode >= 0:
        return
    if -process.returncode not in (signal.SIGSEGV, signal.SIGABRT, signal.SIGBUS, signal.SIGILL, signal.SIGFPE):
        return
    cores = _core_files(process, cwd)
    if not cores:
        print(f"{name}: corvel died of signal {-process.returncode}; no core was written", file=sys.stderr)
        return
    gdb = shutil.which("gdb")
    for core in cores:
        if gdb:
            try:
                result = subprocess.run([gdb, "-batch", "-nx", "-ex", "info threads", "-ex",
                                         "thread apply all bt 24", program, core],
                                        stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=180)
                print(f"{name}: the stacks of corvel at its crash ({core}):\n{result.stdout}", file=sys.stderr)
            except (OSError, subprocess.TimeoutExpired) as error:
                print(f"{name}: gdb could not read {core}: {error}", file=sys.stderr)
        else:
            print(f"{name}: corvel left {core}; no gdb to read it", file=sys.stderr)
        try:
            os.remove(core)
        except OSError:
            pass
