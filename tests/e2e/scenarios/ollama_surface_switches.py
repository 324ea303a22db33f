"""The right column switches between the assistant and the Ollama surface from their own controls.

"Manage Ollama Models" in the assistant's "…" menu and "Use in AI Assistant"
on the Ollama surface each replace the column's body from inside a signal of
that body: the window must go on (the body deleted only once its signal is
over), and the model chosen on the Ollama surface must show in the open
assistant at once, provider included. A local Ollama stand-in answers; the
allocator scribbles over freed memory so that a use after free shows.
"""

from corvel_e2e import run, waits
from corvel_e2e.stand_ins import OllamaStandIn

# Places in the project window at its default size (window-relative): the
# assistant's "…" button and its provider chip, the right rail's assistant
# and Ollama buttons, the Ollama surface's second installed model and its
# "Use in AI Assistant" button.
ACTIONS_BUTTON = (866, 147)
PROVIDER_CHIP = (792, 110, 70, 20)
RAIL_ASSISTANT = (1025, 94)
RAIL_OLLAMA = (1025, 170)
SECOND_MODEL = (838, 245)
USE_IN_ASSISTANT = (845, 523)
# The right column's body, below its header.
COLUMN_BODY = (790, 100, 200, 300)


def alive(s, what):
    assert s.app.running(), f"Corvel ended (status {s.app.process.returncode}) {what}"


def show_ollama_surface(s, window, press):
    """Shows the Ollama surface with `press` and waits for its second model's row."""
    column = window.rect(*COLUMN_BODY)
    row = window.rect(SECOND_MODEL[0], SECOND_MODEL[1] - 7, 80, 14)
    before = s.desktop.shot()
    press()
    alive(s, "once the Ollama surface was asked for")
    s.desktop.wait_changed(column, before, "the Ollama surface in the right column", share=0.1)

    def has_text(shot):
        background, _ = shot.dominant(row)
        return shot.count_unlike(row, background, 60) > 20

    s.desktop.wait_pixels(row, has_text, "the second installed model in the list")


def body(s):
    s.app.set_defaults(**{"Corvel.TesterTicketsTipDismissed": True})
    # Freed blocks are overwritten: reading a deleted menu or button crashes.
    s.app.extra_env = {"MALLOC_PERTURB_": "165"}
    with OllamaStandIn(["alpha:latest", "beta:7b"]) as ollama:
        window = s.open_project(s.project())
        window.wait_editor_text()
        chip = window.rect(*PROVIDER_CHIP)
        # The assistant on Ollama once it has the models: the chip as it reads "Ollama".
        waits.wait_until(lambda: "/api/tags" in ollama.requests, "the assistant to ask Ollama for its models")
        ollama_chip = s.desktop.shot()
        s.shot("assistant-on-ollama")

        def manage_models():
            menu = s.desktop.wait_opened(lambda: s.click(window, *ACTIONS_BUTTON), "the assistant's actions menu",
                                         popup=True, wm_class="Corvel")
            s.desktop.wait_changed(menu.geometry(), ollama_chip, "the actions menu's rows", share=0.1)
            # "Manage Ollama Models", its last row.
            s.click(menu, 60, -11)

        show_ollama_surface(s, window, manage_models)
        s.shot("ollama-from-menu")
        alive(s, "after Manage Ollama Models")

        # Back to the assistant, on another provider (the last of its menu).
        s.click(window, *RAIL_ASSISTANT)
        s.desktop.wait_like(chip, ollama_chip, "the assistant again")
        providers = s.desktop.wait_opened(lambda: s.click(window, *window.relative(chip.center)), "the provider menu",
                                          popup=True, wm_class="Corvel")
        s.keys("Up", "Return")
        providers.wait_closed("the provider menu to close")
        waits.wait_until(lambda: s.app.defaults().get("Corvel.Assistant.SelectedProvider") not in (None, "ollama"),
                         "the assistant to take another provider", last=s.app.defaults)
        s.desktop.wait_changed(chip, ollama_chip, "the provider chip to name another provider", share=0.2)
        s.shot("assistant-on-another-provider")

        show_ollama_surface(s, window, lambda: s.click(window, *RAIL_OLLAMA))
        s.click(window, *SECOND_MODEL)
        column = window.rect(*COLUMN_BODY)
        before = s.desktop.shot()
        s.click(window, *USE_IN_ASSISTANT)
        alive(s, "after Use in AI Assistant")
        s.desktop.wait_changed(column, before, "the assistant in the right column", share=0.1)
        s.desktop.wait_like(chip, ollama_chip, "the open assistant to be on Ollama")
        s.shot("assistant-after-use")
        # The defaults file is written behind the window's back, a moment later.
        waits.wait_until(lambda: s.app.defaults().get("Corvel.Assistant.SelectedModel.ollama") == "beta:7b",
                         "beta:7b kept as the assistant's Ollama model", last=s.app.defaults)
        alive(s, "at the end")


run(body)
