"""The Ollama view and the AI Assistant before and after a local Ollama server answers show in the real
window, and the docs' pictures of them come from it.

With main.py of the demo project open in the default (web) editor and no
Ollama server on this computer, the Ollama view offers to set it up. Once a
server answers on Ollama's port (a stand-in with two models, the
application's own network path to it), Check Again lists its models, the
AI Assistant is connected with one of them, and a question sent shows the
reply as it streams. Each state must change the pixels where it shows and
show a text only it has, as assistive technology reads it; when
CORVEL_E2E_PICTURES names a folder, the window in each state is saved there
under the docs' picture name.
"""

from corvel_e2e import run
from corvel_e2e.pictures import RIGHT, RIGHT_RAIL, start
from corvel_e2e.stand_ins import NoOllama, OllamaStandIn

MODELS = ("llama3.2:1b", "qwen2.5-coder:7b")
# The question, and the reply's pieces as the stand-in streams them (the second the last before it holds).
QUESTION = "hello"
REPLY = ("**Hi**", " there")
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
        views.open("assistant-empty", views.press("AI Assistant", RIGHT_RAIL), RIGHT,
                   lambda names: "Connected" in names and "Start a conversation" in names)

        views.a.click(s.desktop, views.button(None, PROMPT, role="text"))
        s.type(QUESTION)
        # The reply so far, with Stop while the model still writes.
        views.open("assistant-streaming", lambda: s.keys("Return"), RIGHT,
                   lambda names: "Stop" in names and any(name.endswith("there") for name in names))
        ollama.finish.set()


run(body)
