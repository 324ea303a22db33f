"""Each view a project window's rails, results dock, menus and keys open draws its own content,
and the docs' pictures of those views come from it.

With main.py open in the default (web) editor of a Git project, each side
tool window (its rail button), each results-dock view (its button; Run
after running main.py, the terminal with its prompt, the Python console),
the rail's More Tool Windows popup, the Classic Assistant from the View
menu (empty, a reply of the stand-in Ollama server while it streams, one
the model failed while writing, one proposing an edit, whose review is
rejected, files attached with its paperclip and Gemini's API key alert),
the Project Settings window's tabs, the Project Overview and each
Settings section are opened as a person opens them, after pictures of the
tester welcome window the start shows and of the navigation palettes over
the editor. Each must change the pixels where that view shows and show a
text only it has, as assistive technology reads it. When
CORVEL_E2E_PICTURES names a folder, the window in each state is saved there
under the docs' picture name.
"""

import os
import textwrap

from corvel_e2e import cloud_fixtures as cloud
from corvel_e2e import run, wait_until
from corvel_e2e.accessibility import Accessibility
from corvel_e2e.fixtures import DEMO_FILES
from corvel_e2e.git_fixtures import DEMO_SUBJECT, demo_repository
from corvel_e2e.pictures import (DOCK, DOCK_BUTTONS, LEFT_LOWER, LEFT_LOWER_PANEL, LEFT_RAIL, LEFT_UPPER, RIGHT,
                                  RIGHT_RAIL, Views)
from corvel_e2e.settings import visit_sections, wait_text
from corvel_e2e.stand_ins import OllamaStandIn
from corvel_e2e.tools import Tools

MODELS = ("llama3.2:1b", "qwen2.5-coder:7b")
# The Classic Assistant's own window, and what it says once it reached the
# (stand-in) Ollama server.
CLASSIC_TITLE = "Classic Assistant — demo"
CLASSIC_MARK = "Connected locally"
# A question to it, and the reply's pieces as the stand-in streams them (the second the last before it holds).
QUESTION = "hi"
REPLY = ("Hello", " there")
# A second question, the part of its reply written before the model failed, and the failure.
FAILING_QUESTION = "Why?"
PARTIAL = ("Partial",)
FAILURE = "model crashed"
# A third question, answered with a new main.py for review, and what the window (its button's "&" is read
# as "and") and the review say of it.
EDIT_QUESTION = "Greet loudly"
EDIT_REPLY = ("Changed.\n```corvel-edit\n" + textwrap.dedent(DEMO_FILES["main.py"]).replace(
    'print(Greeter().greet("world"))', 'print(Greeter().greet("world").upper())') + "```",)
REVIEW_BUTTON = "Review and Apply Change"
REVIEW_TITLE = "Review AI Edit"
# Files outside the project for the Classic Assistant's paperclip: one more than a message takes.
ATTACHMENTS = ("notes.txt", "helpers.py", "README.md", "todo.txt", "extra.txt")


class Attachments:
    """What the Classic Assistant says once four are attached (the end of its context's summary) and a fifth
    was refused."""
    SUMMARY = "4 attachments"
    TOO_MANY = "A message can include up to four attachments."


# The Classic Assistant without a Gemini key, its button and the alert it opens, and a key typed there.
KEY_NEEDED = "Add a Gemini API key to use this provider."
SET_KEY = "Set API Key…"
KEY_ALERT_TITLE = "Gemini API Key"
TYPED_KEY = "gk-docs-4d1f8a2b9c7e5a3f"

# (picture, rail, button, where the view shows, a text only the view shows)
SIDE_VIEWS = (
    ("window-search", LEFT_RAIL, "Search Workspace", LEFT_UPPER, "Find in Project"),
    ("window-commit", LEFT_RAIL, "Commit", LEFT_UPPER, "1 changed file"),
    ("learn-project-window", LEFT_RAIL, "Learn", LEFT_UPPER, "Python Basics"),
    ("window-bookmarks", LEFT_RAIL, "Bookmarks", LEFT_LOWER, "No bookmarks in this project."),
    ("window-services", RIGHT_RAIL, "Services", RIGHT, "Docker connection failed"),
    ("window-ollama", RIGHT_RAIL, "Ollama", RIGHT, MODELS[1]),
)
# (picture, the dock's button, a text only the view shows)
DOCK_VIEWS = (
    ("window-tests", "Tests", "No test run yet."),
    ("window-coverage", "Coverage", "No coverage report yet."),
    ("window-profiler", "Profiler", "No profiling session yet."),
    ("window-problems", "Diagnostics", "No problems found in demo."),
    ("window-packages", "Packages", "Search PyPI by package name or prefix."),
    ("window-git-log", "Git Log", DEMO_SUBJECT),
)
# The pictures of each Settings section.
SETTINGS_PICTURES = {"General": ["preferences-general"],
                     "Appearance": ["preferences-appearance", "window-settings-appearance"],
                     "Editing": ["preferences-editor"], "Tool Windows": ["preferences-workspace"],
                     "AI Providers": ["preferences-aiProviders"], "Helper": ["preferences-helper"],
                     "MCP & Coding Agents": ["preferences-mcp"],
                     "Source Accounts": ["preferences-versionControl", "preferences-version-control-no-cli"],
                     "Feedback & Support": ["preferences-support"]}
# What a section shows once it has read its state: Source Accounts on this desktop, which has no GitHub CLI.
SETTINGS_STATES = {"Source Accounts": "GitHub CLI is required"}
# The Project Settings window's tabs, in their order.
PROJECT_SETTINGS_TABS = ("Interpreter", "Run", "Tasks", "Editor")
# The tabs docs/ keeps a copy of too, beside screenshots/.
PROJECT_SETTINGS_BESIDE = ("Tasks",)
# The navigation palettes and their keys.
PALETTES = (("language-palette-file", "ctrl+shift+o"), ("language-palette-symbol", "ctrl+alt+o"),
            ("language-palette-recent", "ctrl+e"))
# What the Project Overview says of the demo project once it has read it.
OVERVIEW_MARK = "Python 3.11"
# The tester welcome window every start shows.
WELCOME_TITLE = "Welcome, Corvel Tester"


def classic_assistant(s, accessibility, views, ollama, attachments):
    """The Classic Assistant's window from the View menu, empty, streaming a reply, after a failed one,
    after an edit proposed and its review rejected, with the files of the folder `attachments` attached
    and with Gemini's API key alert; returns the window."""
    accessibility.choose(s.desktop, views.top(), "View", "Tool Windows", "Project Systems", "Classic Assistant")
    classic = s.desktop.wait_window("the Classic Assistant window", title=lambda text: text == CLASSIC_TITLE)

    def classic_texts():
        node = accessibility.window(CLASSIC_TITLE)
        return accessibility.texts(node) if node is not None else []

    wait_until(lambda: any(CLASSIC_MARK in text for text in classic_texts()),
               f"the Classic Assistant to show {CLASSIC_MARK!r}", last=classic_texts)

    def classic_control(name, role="push button"):
        def found():
            node = accessibility.window(CLASSIC_TITLE)
            for part in accessibility.find(node, name=name, role=role, hidden_parts=False) if node else []:
                if accessibility.enabled(part):
                    return part
            return None

        return wait_until(found, f"the Classic Assistant's {name or 'first'!r} {role}")

    views.rest_pointer()
    area = classic.geometry()
    s.desktop.wait_pixels(area, lambda shot: shot.dominant(area)[1] < 0.9, "the Classic Assistant's parts drawn")
    empty = s.desktop.wait_steady(area, "the Classic Assistant to settle")
    for name in ("window-classic-assistant", "assistant-classic-empty"):
        s.picture(name, empty)

    # The reply so far, with Stop while the model still writes.
    field = wait_until(lambda: next(iter(accessibility.find(accessibility.window(CLASSIC_TITLE), role="text",
                                                            hidden_parts=False)), None),
                       "the Classic Assistant's question field")
    accessibility.click(s.desktop, field)
    s.type(QUESTION)
    s.keys("Return")
    wait_until(lambda: "Stop" in (texts := classic_texts()) and any(text.endswith("there") for text in texts),
               "the Classic Assistant to stream the reply", last=classic_texts)
    s.desktop.wait_changed(area, empty, "the reply drawn in the Classic Assistant", share=0.01)
    views.rest_pointer()
    streaming = s.desktop.wait_steady(area, "the streaming reply to settle")
    s.picture("assistant-classic-streaming", streaming)
    ollama.finish.set()
    wait_until(lambda: "Send" in classic_texts(), "the Classic Assistant to end the reply", last=classic_texts)

    # A reply the model fails while writing keeps its part and offers Retry.
    ollama.reply, ollama.failure = list(PARTIAL), FAILURE
    accessibility.click(s.desktop, field)
    s.type(FAILING_QUESTION)
    s.keys("Return")
    wait_until(lambda: "Retry" in (texts := classic_texts()) and "Request failed" in texts,
               "the Classic Assistant to say the request failed", last=classic_texts)
    s.desktop.wait_changed(area, streaming, "the failed reply drawn in the Classic Assistant", share=0.01)
    views.rest_pointer()
    failed = s.desktop.wait_steady(area, "the failed reply to settle")
    s.picture("assistant-classic-failed", failed)

    # A reply with an edit opens its review; rejected, the window still offers it.
    ollama.reply, ollama.failure = list(EDIT_REPLY), None
    accessibility.click(s.desktop, field)
    s.type(EDIT_QUESTION)
    review = s.desktop.wait_opened(lambda: s.keys("Return"), "the review of the proposed edit", wm_class="Corvel")
    views.wait_named(REVIEW_TITLE, "the review")
    accessibility.press(views.control("Reject"))
    review.wait_closed("the review to close once rejected")
    wait_until(lambda: REVIEW_BUTTON in classic_texts(), f"the Classic Assistant to offer {REVIEW_BUTTON!r}",
               last=classic_texts)
    s.desktop.wait_changed(area, failed, "the proposed edit drawn in the Classic Assistant", share=0.01)
    views.rest_pointer()
    reviewed = s.desktop.wait_steady(area, "the proposed edit to settle")
    s.picture("assistant-classic-review", reviewed)

    # Five files chosen with the paperclip: four are attached and the window says why the fifth is not.
    chooser = s.desktop.wait_opened(lambda: accessibility.click(s.desktop, classic_control("Attach Files")),
                                    "the attachments' file chooser", wm_class="Corvel")
    chooser.wait_active()
    s.type(attachments)
    s.keys("Return")
    accessibility.wait_control(chooser.title, match=lambda name: name == ATTACHMENTS[-1],
                               what="the file chooser to list the attachments' folder", enabled=False)
    s.type(" ".join(f'"{name}"' for name in ATTACHMENTS))
    s.keys("Return")
    chooser.wait_closed("the file chooser to close")
    wait_until(lambda: Attachments.TOO_MANY in (texts := classic_texts()) and
               any(text.endswith(Attachments.SUMMARY) for text in texts),
               "the Classic Assistant to hold four attachments", last=classic_texts)
    s.desktop.wait_changed(area, reviewed, "the attachments drawn in the Classic Assistant", share=0.005)
    views.rest_pointer()
    s.picture("assistant-classic-attachments", s.desktop.wait_steady(area, "the attachments to settle"))

    # A provider that needs an API key asks for it in an alert over the window; the key typed shows as dots.
    choose_provider(s, accessibility, classic_control, "Gemini", "Down")
    wait_until(lambda: KEY_NEEDED in classic_texts(), f"the Classic Assistant to say {KEY_NEEDED!r}",
               last=classic_texts)
    alert = s.desktop.wait_opened(lambda: accessibility.click(s.desktop, classic_control(SET_KEY)),
                                  "the API key alert", wm_class="Corvel")
    alert.wait_active()
    empty_alert = s.desktop.wait_steady(alert.geometry(), "the API key alert to settle")
    s.type(TYPED_KEY)
    s.desktop.wait_changed(alert.geometry(), empty_alert, "the typed key drawn in the alert", share=0.005)
    views.keep_window("assistant-classic-key-alert", alert, KEY_ALERT_TITLE)
    s.keys("Escape")
    alert.wait_closed("the API key alert to close")
    choose_provider(s, accessibility, classic_control, "Ollama", "Up")
    wait_until(lambda: any(CLASSIC_MARK in text for text in classic_texts()),
               f"the Classic Assistant to show {CLASSIC_MARK!r} again", last=classic_texts)
    return classic


def attachments_folder(s):
    """A folder of the home with the files to attach, each a line of text."""
    folder = os.path.join(s.app.home, "Notes")
    os.makedirs(folder, exist_ok=True)
    for name in ATTACHMENTS:
        with open(os.path.join(folder, name), "w", encoding="utf-8") as file:
            file.write(f"The text of {name}.\n")
    return folder


def choose_provider(s, accessibility, classic_control, provider, key):
    """Picks `provider` from the Classic Assistant's provider menu: the pointer opens it, `key` moves its
    highlight there (its rows are drawn where the current one lies, not where assistive technology last
    read them), Return takes it."""
    # The first of the window's two menus, left of the model's; named by its choice for assistive technology.
    menu = classic_control(None, "combo box")
    popup = s.desktop.wait_opened(lambda: accessibility.click(s.desktop, menu), "the provider menu", popup=True,
                                  wm_class="Corvel")
    s.keys(key, "Return")
    popup.wait_closed("the provider menu to close")
    classic_control(provider, "combo box")  # the menu now named by the provider picked


def project_settings(s, accessibility, views):
    """The Project Settings window from the rail's button, on each of its tabs."""
    views.press("Project Settings", LEFT_RAIL)()
    dialog = s.desktop.wait_window("the Project Settings window", title=lambda text: text == "Corvel",
                                   wm_class="Corvel")

    def node():
        for child in accessibility.children(accessibility.application()):
            if accessibility.role(child) == "dialog" and accessibility.showing(child):
                return child
        return None

    def tab(name):
        top = node()
        found = accessibility.find(top, name=name) if top else []
        return found[0] if found and accessibility.enabled(found[0]) else None

    def showing_names():
        top = node()
        return {accessibility.name(part) for part in accessibility.find(top, match=bool)} if top else set()

    previous, texts = None, set()
    for name in PROJECT_SETTINGS_TABS:
        button = wait_until(lambda: tab(name), f"the Project Settings tab {name!r}")
        area = dialog.geometry()
        if previous is not None:
            accessibility.click(s.desktop, button)
            s.desktop.wait_changed(area, previous, f"the Project Settings tab {name} drawn", share=0.02)
        # The tab's own parts on screen: ones the tab before did not show (the first: past its loading line).
        shown = wait_until(lambda: (now := showing_names()) - texts - {"Reading project interpreter and environment…"}
                           and now, f"the parts of the Project Settings tab {name}")
        texts = shown
        views.rest_pointer()
        previous = s.desktop.wait_steady(area, f"the Project Settings tab {name} to settle")
        s.picture(f"project-settings-{name.lower()}", previous)
        if name in PROJECT_SETTINGS_BESIDE:
            s.picture(f"project-settings-{name.lower()}", previous, beside=True)
    accessibility.press(wait_until(lambda: tab("Cancel"), "the Project Settings window's Cancel"))
    dialog.wait_closed("the Project Settings window to close")


def project_overview(s, accessibility, views):
    """The Project Overview window from the status strip's button."""
    def button():
        for node in accessibility.find(views.top(), role="push button", hidden_parts=False):
            if accessibility.description(node) == "Project Overview" and accessibility.enabled(node):
                return node
        return None

    accessibility.click(s.desktop, wait_until(button, "the status strip's Project Overview button"))
    overview = s.desktop.wait_window("the Project Overview window", title=lambda text: "Project Overview" in text,
                                     wm_class="Corvel")
    accessibility.wait_control(overview.title, match=lambda name: name.startswith(OVERVIEW_MARK),
                               what=f"the Project Overview to show {OVERVIEW_MARK!r}", enabled=False)
    views.rest_pointer()
    area = overview.geometry()
    s.picture("project-status-overview-full", s.desktop.wait_steady(area, "the Project Overview to settle"))
    overview.close()
    overview.wait_closed("the Project Overview window to close")
    views.window.activate()


def body(s):
    s.app.set_defaults(**{"Corvel.TesterTicketsTipDismissed": True})
    # Services shows Docker's daemon down, whatever docker this machine has.
    Tools(s.app).set("docker", cloud.docker_down())
    accessibility = Accessibility(s)
    folder = demo_repository(s.project())
    with OllamaStandIn(MODELS, reply=REPLY) as ollama:
        def welcome_picture(welcome):
            welcome.activate()
            accessibility.wait_control(WELCOME_TITLE, "Start Testing", "the welcome window's Start Testing")
            area = welcome.geometry()
            s.picture("tester-welcome", s.desktop.wait_steady(area, "the welcome window to settle"))

        window = s.open_project(folder, on_welcome=welcome_picture)
        editor = window.wait_editor_text("main.py in the web editor")
        for name, keys in PALETTES:
            s.keys(keys)
            window.wait_editor_covered(editor, f"the {name} palette over the editor")
            s.picture(name, s.desktop.wait_steady(window.geometry(), f"the {name} palette to settle"), beside=True)
            s.keys("Escape")
            window.wait_editor_text(f"the {name} palette to close")
        views = Views(s, accessibility, window)

        # Run: main.py's output in the dock.
        views.open("window-dock-run", lambda: s.keys("ctrl+r"), DOCK, "Hello, world")
        views.open("window-debug", views.press("Debug", DOCK, role="check box"), DOCK, "Debugger ready")
        views.open("window-python-console", views.press("Python Console", DOCK, role="check box"), DOCK,
                   "Python Console ready.")
        for name, button, mark in DOCK_VIEWS:
            views.open(name, views.press(button, DOCK_BUTTONS), DOCK, mark)
        views.open("window-terminal", views.press("Terminal", DOCK_BUTTONS), DOCK, "New session", share=0.01)

        for name, rail, button, place, mark in SIDE_VIEWS:
            views.open(name, views.press(button, rail), place, mark)
        # The Bookmarks panel stays in the left column's lower half, still empty.
        views.keep_part("debug-bookmarks-empty", window.rect(*LEFT_LOWER_PANEL), beside=True)

        classic = classic_assistant(s, accessibility, views, ollama, attachments_folder(s))
        classic.close()
        classic.wait_closed("the Classic Assistant window to close")
        window.activate()

        before = s.desktop.shot()
        views.press("More Tool Windows", LEFT_RAIL)()
        menu = s.desktop.wait_window("the More Tool Windows popup", popup=True, wm_class="Corvel")
        s.desktop.wait_changed(menu.geometry(), before, "the popup's rows drawn", share=0.05)
        views.keep("window-rails-more-tool-windows")
        s.keys("Escape")
        menu.wait_closed("the More Tool Windows popup to close")

        project_settings(s, accessibility, views)
        project_overview(s, accessibility, views)

        window.activate()
        settings = s.open_settings()
        previous = None
        for section, _ in visit_sections(s, accessibility, settings):
            area = settings.geometry()
            if previous is not None:
                s.desktop.wait_changed(area, previous, f"the {section} section drawn", share=0.02)
            if section in SETTINGS_STATES:
                wait_text(accessibility, SETTINGS_STATES[section], f"the {section} section's state")
            views.rest_pointer()
            previous = s.desktop.wait_steady(area, f"the {section} section to settle")
            for name in SETTINGS_PICTURES[section]:
                s.picture(name, previous)


run(body)
