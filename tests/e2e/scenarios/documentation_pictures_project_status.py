"""A .venv that the machine's Python cannot create says why in the real window, and the docs'
picture of that alert comes from it.

The demo project has no .venv; once Project Settings has Project .venv
chosen, the status strip's Project Overview offers Create .venv, which
Corvel Helper does with the python3 on its PATH: a
stand-in that answers `-m venv` as Debian's Python does without its
python3-venv package, and runs every other command as the real python3. The
Project Environment alert must give Python's own words, as assistive
technology reads them; when CORVEL_E2E_PICTURES names a folder, it is saved
there under the docs' picture name.
"""

import os
import shutil

from corvel_e2e import run, wait_until
from corvel_e2e.pictures import start
from corvel_e2e.tools import Answer, Tools

# What Debian's Python 3.11 prints on its standard output when python3-venv is not installed.
NO_ENSUREPIP = """The virtual environment was not created successfully because ensurepip is not
available.  On Debian/Ubuntu systems, you need to install the python3-venv
package using the following command.

    apt install python3.11-venv

You may need to use sudo with that command.  After installing the python3-venv
package, recreate your virtual environment.

Failing command: {venv}/bin/python3
"""
SAYS = "ensurepip is not"
PROJECT_VENV = "Project .venv"


def body(s):
    folder = s.project()
    venv = os.path.join(folder, ".venv")
    tools = Tools(s.app)
    tools.set("python3", [Answer(f"-m venv {venv}", NO_ENSUREPIP.format(venv=venv), status=1)],
              real=shutil.which("python3"))
    views, _ = start(s, folder)
    a = views.a
    views.choose_interpreter(PROJECT_VENV)

    strip_button = views.described("Project Overview", role="push button")
    s.desktop.wait_opened(lambda: a.click(s.desktop, strip_button), "the Project Overview window",
                          title=lambda text: "Project Overview" in text, wm_class="Corvel")
    alert = s.desktop.wait_opened(lambda: a.click(s.desktop, views.control("Create .venv")),
                                  "the Project Environment alert", wm_class="Corvel", popup=False)
    tools.wait_run("python3", "-m", "venv", venv)
    wait_until(lambda: a.names(lambda name: SAYS in name), f"the alert to say {SAYS!r}",
               last=lambda: sorted(set(a.names(bool)))[-40:])
    views.keep_window("project-status-alert", alert, "Project Environment")
    a.click(s.desktop, views.control("OK"))
    alert.wait_closed("the Project Environment alert to close")


run(body)
