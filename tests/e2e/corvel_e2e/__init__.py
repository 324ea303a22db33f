"""Corvel's end-to-end suite: the built programs on a private X desktop.

See tests/e2e/README.md for how to write and run a scenario.
"""

from .desktop import Rect, Shot, Window, colour_distance, hex_colour
from .project_window import EditorArea, ProjectWindow
from .scenario import Scenario, run
from .waits import WaitTimeout, time_scale, timeout, wait_for_exit, wait_for_file, wait_until

__all__ = [
    "EditorArea", "ProjectWindow", "Rect", "Scenario", "Shot", "WaitTimeout", "Window", "colour_distance",
    "hex_colour", "run", "time_scale", "timeout", "wait_for_exit", "wait_for_file", "wait_until",
]
