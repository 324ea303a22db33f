"""The right column's Services browses Docker and the clouds through the helper's command-line tools,
and the docs' pictures of it come from it.

With stand-ins for docker, gcloud, aws and az first on the PATH and main.py
open in the default (web) editor of a window made larger, Services from the
right rail, its column dragged wider, says Docker's engine is not running;
once it runs, Check Again shows the Docker overview, and a container's row
its details. With Docker's rows folded, Google Cloud, its project picker,
AWS and Azure show what their signed-in tools list; App Runner's service
linked to the project shows under THIS PROJECT, whose row opens AWS again.
Then AWS without credentials (Refresh), and Google Cloud and Azure signed
out from their Sign Out, show how to sign in. Each state must change the
pixels of the column and show a text only it has, as assistive technology
reads it, and no tool may be run with arguments it has no answer for; when
CORVEL_E2E_PICTURES names a folder, the window in each state is saved there
under the docs' picture name.
"""

from corvel_e2e import cloud_fixtures as cloud
from corvel_e2e import input as xinput
from corvel_e2e import run, wait_until
from corvel_e2e.pictures import RIGHT_RAIL, start
from corvel_e2e.tools import Tools

# The larger window, and how far the divider beside the right column is dragged left.
SIZE = (1440, 960)
WIDER = 240
# The divider, this far left of the services list.
DIVIDER = 6
# The services list's lower edge, this far below the middle of the helper's mark under it, and how
# far it is dragged down.
LIST_EDGE = 13
TALLER = 110
# The right column's body at first, below its title row.
COLUMN = (-280, 100, 200, 500)
# Below the column's body: the project status strip and the status bar.
BELOW = 80
# The services list: accessible as one part, its rows drawn. Its rows in order, each with its height
# (5 pixels above the first, 2 between rows), Docker's unfolded and folded.
SERVICE_LIST = "Docker services"
UNFOLDED = (("Docker", 32), ("Containers", 27), ("web9", 36), ("web10", 36), ("Images", 27), ("python:3.12", 36),
            ("web:latest", 36), ("Networks", 27), ("Volumes", 27), ("CLOUD", 25), ("Google Cloud", 30),
            ("Amazon Web Services", 30), ("Microsoft Azure", 30))
FOLDED = (("Docker", 32), ("CLOUD", 25), ("Google Cloud", 30), ("Amazon Web Services", 30),
          ("Microsoft Azure", 30), ("THIS PROJECT", 25), ("App Runner → api", 40))
# Docker's row folds and unfolds within this many pixels of the list's left edge; further in it is chosen.
FOLD = 12
# What shows once the engine is down, once it runs and with web10 chosen.
DOCKER_DOWN = "Docker connection failed"
OVERVIEW = "Docker Dashboard"
CONTAINER = "Up 2 hours"
# What each cloud shows once its tool listed its resources, and once signed out.
GCLOUD = "vm-1"
AWS = "i-0def"
AZURE = "app1"
GCLOUD_SIGNED_OUT = "Sign in to Google Cloud"
AWS_SIGNED_OUT = "Configure AWS credentials"
AZURE_SIGNED_OUT = "Sign in to Microsoft Azure"
PICKER = "Select Google Cloud Project"
# The menu of App Runner's service, before and after it is linked to the project.
SERVICE_MENU = "Service actions"
LINKED_MENU = "Linked service actions"
# Its one row, from the menu's corner (drawn, not named for assistive technology).
MENU_ROW = (40, 10)


def body(s):
    tools = Tools(s.app)
    tools.set("docker", cloud.docker_down())
    tools.set("gcloud", cloud.gcloud_signed_in())
    tools.set("aws", cloud.aws_signed_in())
    tools.set("az", cloud.azure_signed_in())
    views, _ = start(s)
    window = views.window
    window.move(0, 0)
    window.resize(*SIZE)
    window.wait_editor_text("main.py in the larger window's editor")

    def row(rows, name):
        """The middle of the row `name` of the services list as it holds `rows`, from the list's top."""
        top = 5
        for title, height in rows:
            if title == name:
                return top + height // 2
            top += height + 2
        raise AssertionError(f"no row {name!r}")

    def service_list():
        return wait_until(lambda: next(iter(views.a.find(views.top(), name=SERVICE_LIST, hidden_parts=False)), None),
                          "the services list")

    def click_row(rows, name, fold=False):
        """Clicks the row `name`: `FOLD` in from the list's left edge when `fold`, else in its middle."""
        area = views.a.extents(service_list())
        x = area.x + FOLD if fold else area.x + area.width // 2
        xinput.click(s.desktop, x, area.y + row(rows, name))

    def choose(rows, name, mark, picture=None, fold=False):
        views.show(f"{name} in Services", lambda: click_row(rows, name, fold), column, mark)
        if picture:
            views.rest_pointer()
            views.keep(picture)

    views.show("Services view", views.press("Services", RIGHT_RAIL), COLUMN, DOCKER_DOWN)
    # Wider, as a person drags it to read the cards: at its first width their buttons are cut off.
    listed = service_list()
    before = views.a.extents(listed).x
    divider = (before - DIVIDER, views.a.extents(listed).y + 200)
    xinput.drag(s.desktop, divider, (divider[0] - WIDER, divider[1]))
    wait_until(lambda: before - views.a.extents(listed).x > WIDER / 2, "the right column dragged wider")
    # The wider column's body, as wide as the list across it.
    frame, area = window.geometry(), views.a.extents(listed)
    column = (area.x - frame.x, COLUMN[1], area.width, frame.height - COLUMN[1] - BELOW)
    views.wait_whole(("Launch Docker", "Check Again"), column, "the Docker card's buttons")
    # The list taller, its lower edge (below the helper's mark) dragged down: at first it hides the clouds.
    def socket():
        # Looked up at each read: the footer makes its mark anew when the helper comes or goes.
        return views.a.extents(views.button("Helper socket", column, role="label")).center

    before = socket()
    edge = (before[0], before[1] + LIST_EDGE)
    xinput.drag(s.desktop, edge, (edge[0], edge[1] + TALLER))
    wait_until(lambda: socket()[1] - before[1] > TALLER / 2, "the services list dragged taller")
    views.rest_pointer()
    views.keep("cloud-docker-failure")

    # The engine started: Check Again lists what it holds.
    tools.set("docker", cloud.docker_running())
    views.open("cloud-docker-overview", views.press("Check Again", column), column, OVERVIEW)
    views.mark("Engine 27.3.1", "the Docker overview")
    choose(UNFOLDED, "web10", CONTAINER, "cloud-docker-container")

    # Folded, the clouds' rows are in view (where FOLDED has them: the next clicks find them there only
    # once it folded); each cloud is checked when it is first chosen.
    before = s.desktop.shot()
    click_row(UNFOLDED, "Docker", fold=True)
    s.desktop.wait_changed(views.a.extents(service_list()), before, "Docker's rows folded", share=0.05)
    choose(FOLDED, "Google Cloud", GCLOUD, "cloud-gcloud-connected")
    picker = s.desktop.wait_opened(views.press("my-project-1", column, role="push button"), "the project picker",
                                   wm_class="Corvel")
    views.wait_named("analytics-prod-2", "the project picker")
    views.keep_window("cloud-project-picker", picker, PICKER)
    s.keys("Escape")
    picker.wait_closed("the project picker to close")
    choose(FOLDED, "Amazon Web Services", AWS, "cloud-aws-connected")
    choose(FOLDED, "Microsoft Azure", AZURE, "cloud-azure-connected")

    # App Runner's service linked to the project: its row opens AWS from Docker.
    choose(FOLDED, "Amazon Web Services", AWS)
    menu = views.open_menu("the service's menu", lambda: views.a.click(s.desktop, views.described(SERVICE_MENU)))
    s.click(menu, *MENU_ROW)  # Link to This Project
    menu.wait_closed("the service's menu to close")
    views.described(LINKED_MENU)
    choose(FOLDED, "Docker", OVERVIEW)
    choose(FOLDED, "App Runner → api", AWS, "cloud-linked-services")
    menu = views.open_menu("the linked service's menu", lambda: views.a.click(s.desktop, views.described(LINKED_MENU)))
    s.click(menu, *MENU_ROW)  # Unlink from This Project
    menu.wait_closed("the linked service's menu to close")
    views.described(SERVICE_MENU)

    # The credentials gone: Refresh says how to configure them.
    tools.set("aws", cloud.aws_without_credentials())
    views.open("cloud-aws-signed-out", views.press("Refresh Amazon Web Services", column), column, AWS_SIGNED_OUT)

    # Signed out from Sign Out, which asks first: the tool signs out, then shows it.
    for name, signed_in, tool, command, signed_out, mark, picture in (
            ("Google Cloud", GCLOUD, "gcloud", ("auth", "revoke"), cloud.gcloud_signed_out(), GCLOUD_SIGNED_OUT,
             "cloud-gcloud-signed-out"),
            ("Microsoft Azure", AZURE, "az", ("logout",), cloud.azure_signed_out(), AZURE_SIGNED_OUT,
             "cloud-azure-signed-out")):
        choose(FOLDED, name, signed_in)
        question = s.desktop.wait_opened(views.press("Sign Out", column), f"{name}'s sign-out question",
                                         wm_class="Corvel")
        tools.set(tool, signed_out)
        sign_out = views.button_in(question, "Sign Out")
        views.show(f"{name} signed out", lambda: views.a.click(s.desktop, sign_out), column, mark)
        question.wait_closed(f"{name}'s sign-out question to close")
        tools.wait_run(tool, *command)
        views.rest_pointer()
        views.keep(picture)

    assert not tools.unexpected(), f"runs no stand-in answers: {tools.unexpected()}"


run(body)
