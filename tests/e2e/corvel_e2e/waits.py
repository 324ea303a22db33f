"""Waits on a condition with one time-out, scaled for slow machines.

Every wait of the suite goes through `wait_until`: it polls a condition until
it holds or the time-out passes. There is no other way to wait here, and no
fixed sleep: a scenario waits for a window, a pixel condition, a file or a
process, never for time to pass.
"""

import os
import time

# The time-out of every wait, in seconds, before the scale. Generous: a
# first start of the web engine on a loaded two-core machine takes seconds.
BASE_TIMEOUT = 30.0

# Between two looks at a condition. Short, as a condition is cheap to check
# (a property, a few pixels, a file's existence).
POLL_INTERVAL = 0.05


class WaitTimeout(AssertionError):
    """A condition did not hold in time; the message says which."""


def time_scale():
    """The factor every time-out is multiplied by (CORVEL_TEST_TIME_SCALE)."""
    text = os.environ.get("CORVEL_TEST_TIME_SCALE", "").strip()
    if not text:
        return 1.0
    try:
        value = float(text)
    except ValueError:
        raise ValueError(f"CORVEL_TEST_TIME_SCALE is not a number: {text!r}") from None
    if not value > 0:
        raise ValueError(f"CORVEL_TEST_TIME_SCALE must be above 0: {text!r}")
    return value


def timeout(seconds=None):
    """A time-out of `seconds` (default: the suite's one) after the scale."""
    return (BASE_TIMEOUT if seconds is None else seconds) * time_scale()


def wait_until(condition, what, seconds=None, last=None, again=None, again_after=3.0):
    """Polls `condition()` until it returns something true, and returns that.

    `what` names the condition in the failure ("the project window").
    `last`, when given, is called on failure and its text is added (what the
    condition saw the last time, such as the colour found). `again`, when
    given, is called each time `again_after` (scaled) seconds pass without
    the condition: a person's second press of a key the window was not yet
    ready for.
    """
    start = time.monotonic()
    deadline = start + timeout(seconds)
    next_again = start + again_after * time_scale()
    gone = None
    while True:
        try:
            result = condition()
        except Exception as error:
            if not _gone_while_read(error):
                raise
            # An accessible part the condition was reading was replaced (a
            # view made anew): not yet, look again.
            result, gone = None, error
        if result:
            return result
        if again is not None and time.monotonic() >= next_again:
            again()
            next_again = time.monotonic() + again_after * time_scale()
        if time.monotonic() >= deadline:
            detail = ""
            if last is not None:
                try:
                    detail = f" (last seen: {last()})"
                except Exception as error:  # the detail must not hide the time-out
                    detail = f" (could not describe the last state: {error})"
            if gone is not None and not detail:
                detail = f" (a part read was gone: {gone})"
            raise WaitTimeout(f"timed out after {timeout(seconds):.1f} s waiting for {what}{detail}")
        time.sleep(POLL_INTERVAL)


def _gone_while_read(error):
    """Whether `error` is AT-SPI's answer for an object that no longer exists."""
    name = getattr(error, "get_dbus_name", None)
    return callable(name) and name() == "org.freedesktop.DBus.Error.UnknownObject"


def wait_for_file(path, what=None, seconds=None):
    """Waits until `path` exists; returns the path."""
    return wait_until(lambda: os.path.exists(path) and path, what or f"the file {path}", seconds)


def wait_for_exit(process, what, seconds=None):
    """Waits until a `subprocess.Popen` has ended; returns its exit status."""
    wait_until(lambda: process.poll() is not None, what, seconds)
    return process.returncode
