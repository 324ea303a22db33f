"""Without the web engine's module a project window opens its file in the native editor and says why.

A build whose corvel-webengine.so is missing (here the module is looked for
where no file is) must start, show the project's file in the native editor
and tell the user once that the web editor could not be loaded, naming the
missing file, rather than crash or show an empty editor.
"""

import os

from corvel_e2e import run, waits
from corvel_e2e.accessibility import Accessibility


def body(s):
    missing = os.path.join(s.app.folder, "no-module", "corvel-webengine.so")
    s.app.extra_env["CORVEL_WEBENGINE_MODULE"] = missing
    accessibility = Accessibility(s)
    # Started as open_project does, but the alert, a sheet of the project
    # window, keeps the focus until it is answered.
    s.app.start_helper()
    s.app.start(s.project())
    s.project_window("demo")
    welcome = s.desktop.wait_window("the tester welcome window", title="Welcome, Corvel Tester")
    welcome.close()
    welcome.wait_closed("the tester welcome window to close")
    alert = s.desktop.wait_window("the alert saying the web editor could not be loaded",
                                  title=lambda t: t == "Corvel", popup=False)

    def alert_texts():
        application = accessibility.application()
        texts = accessibility.texts(application) if application is not None else []
        return [text for text in texts if "web editor could not be loaded" in text or missing in text]

    found = waits.wait_until(alert_texts, "the alert's sentences over AT-SPI")
    assert any(missing in text for text in found), f"the alert does not name the missing module: {found}"
    s.shot("alert")
    alert.close()
    alert.wait_closed("the alert to close")

    window = s.project_window("demo")
    window.activate()
    window.wait_editor_text("the native editor to show main.py")
    assert s.app.running(), "Corvel ended without its web engine's module"
    with open(os.path.join(s.app.logs, "corvel.err.log"), encoding="utf-8", errors="replace") as log:
        assert missing in log.read(), "the log does not say which module is missing"


run(body)
