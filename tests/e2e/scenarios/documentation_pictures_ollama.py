"""The Ollama view and the AI Assistant before and after a local Ollama server answers show in the real
window, and the docs' pictures of them come from it.

With main.py of the demo project open in the default (web) editor and no
Ollama server on this computer, the Ollama view offers to set it up. Once a
server answers on Ollama's port (a stand-in with two models, the
application's own network path to it), Check Again lists its models, a
click on the second shows its details, the AI Assistant is connected with one of them, and a question sent shows the
reply as it streams; in Agent mode, a reply with a new main.py offers its
review in a banner, which opens the review sheet. Each state must change the pixels where it shows and
show a text only it has, as assistive technology reads it; when
CORVEL_E2E_PICTURES names a folder, the window in each state is saved there
under the docs' picture name.
"""

import textwrap

from corvel_e2e import run
from corvel_e2e.fixtures import DEMO_FILES
from corvel_e2e.pictures import RIGHT, RIGHT_RAIL, RIGHT_SIDE, start
from corvel_e2e.stand_ins import NoOllama, OllamaStandIn

MODELS = ("llama3.2:1b", "qwen2.5-coder:7b")
# The second model's digest as the stand-in lists it.
SECOND_DIGEST = "d1"
# The question, and the reply's pieces as the stand-in streams them (the second the last before it holds).
QUESTION = "hello"
REPLY = ("**Hi**", " there")
# A question in Agent mode, answered with a new main.py, and what the assistant and its review say of it.
EDIT_QUESTION = "Greet loudly"
EDIT_REPLY = ("I make the greeting loud.\n```corvel-edit:main.py\n" + textwrap.dedent(DEMO_FILES["main.py"]).replace(
    'print(Greeter().greet("world"))', 'print(Greeter().greet("world").upper())').rstrip("\n") + "\n```\n",)
REVIEW_BANNER = "Review 1 change"
REVIEW_TITLE = "Review AI Edit"
# The assistant's mode chip, below its provider.
MODE_CHIP = (792, 136, 56, 22)
# What the Ollama view says without a server, and the right column it shows in.
TITLE = "Set up local AI with Ollama"
COLUMN = (785, 72, 205, 608)
# The assistant's prompt, at the foot of the right column.
PROMPT = (787, 600, 200, 60)


def body(s):
    with NoOllama():
        views, _ = start(s)
        views.show("Ollama view", views.press("Ollama", RIGHT_RAIL), RIGHT, TITLE)
        # The title fits the column it is in, wrapped if need be.
        title = views.a.extents(views.a.find(views.top(), name=TITLE, hidden_parts=False)[0])
        column = views.window.rect(*COLUMN)
        assert column.x <= title.x and title.right <= column.right, f"{TITLE!r} at {title}, past {column}"
        views.rest_pointer()
        views.keep("ollama-onboarding")

    with OllamaStandIn(MODELS, reply=REPLY) as ollama:
        views.open("ollama-stacked", views.press("Check Again", RIGHT), RIGHT, MODELS[1])
        # The detail pane follows the row clicked: its digest is the second model's, which no row shows.
        views.open("ollama-connected", views.press(MODELS[1], RIGHT, role=None), RIGHT,
                   lambda names: SECOND_DIGEST in names)
        views.open("assistant-empty", views.press("AI Assistant", RIGHT_RAIL), RIGHT,
                   lambda names: "Connected" in names and "Start a conversation" in names)

        views.a.click(s.desktop, views.button(None, PROMPT, role="text"))
        s.type(QUESTION)
        # The reply so far, with Stop while the model still writes.
        views.open("assistant-streaming", lambda: s.keys("Return"), RIGHT,
                   lambda names: "Stop" in names and any(name.endswith("there") for name in names))
        ollama.finish.set()

        # In Agent mode a reply with a new main.py is held for review: its banner opens the review sheet.
        # The mode menu's rows, Chat and Agent, are drawn, not named for assistive technology.
        modes = views.open_menu("the assistant's mode menu",
                                lambda: views.a.click(s.desktop, views.control("Assistant mode", role=None)))
        # The chip's text is not its accessible name: its pixels show the mode; the banner below, Agent's.
        before = s.desktop.shot()
        s.click(modes, 0.5, 0.75)
        s.desktop.wait_changed(views.window.rect(*MODE_CHIP), before, "the mode chip saying Agent", share=0.05)
        ollama.reply = list(EDIT_REPLY)
        views.a.click(s.desktop, views.button(None, PROMPT, role="text"))
        s.type(EDIT_QUESTION)
        views.button("Send", RIGHT_SIDE)  # the reply ended: the prompt's Stop is Send again
        views.show("review banner", lambda: s.keys("Return"), RIGHT, REVIEW_BANNER)
        views.keep_part("assistant-banner", views.window.rect(*COLUMN))
        sheet = s.desktop.wait_opened(lambda: views.a.click(s.desktop, views.control(REVIEW_BANNER, role=None)),
                                      "the review sheet", wm_class="Corvel")
        views.keep_window("assistant-review-sheet", sheet, REVIEW_TITLE)
        views.a.press(views.control("Reject"))
        sheet.wait_closed("the review sheet to close once rejected")


run(body)
