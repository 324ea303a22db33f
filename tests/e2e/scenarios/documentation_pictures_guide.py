"""The Learn window's search marks what it finds in the real window, and the docs' picture of it comes from it.

From Settings › General › Open, the Learn window shows the guide's first
chapter; a word typed into its search field keeps the chapters that have
it and marks it in the page. The page must change where the window shows
once the word is typed; when CORVEL_E2E_PICTURES names a folder, the window
is saved there under the docs' picture name.
"""

from corvel_e2e import run
from corvel_e2e.pictures import start

SEARCH = "print"


def body(s):
    views, _ = start(s)
    accessibility = views.a
    settings = s.open_settings(accessibility, "General")
    button = accessibility.wait_control("Settings", "Open", "the guide's Open button in Settings", role="push button")
    guide = s.desktop.wait_opened(lambda: s.click(settings, *settings.relative(button.center)), "the Learn window",
                                  title=lambda t: t == "Learn")
    guide.activate()
    accessibility.wait_placed("Learn")
    area = guide.geometry()
    s.desktop.wait_pixels(area, lambda shot: shot.dominant(area)[1] < 0.9, "the guide's first chapter drawn")
    field = accessibility.wait_control("Learn", what="the guide's search field", role="text")
    s.click(guide, *guide.relative(field.center))
    before = s.desktop.shot()
    s.type(SEARCH)
    s.desktop.wait_changed(area, before, f"the guide's chapters and page with {SEARCH!r} marked", share=0.005)
    views.keep_window("learn-guide-search", guide)


run(body)
