"""The main window's sidebar against a fleet server with three simulated machines: the roster's machines are
listed, a row's accessible action (a page inside a section, a machine inside its group) opens that row's page, a
location group collapses by click and by keyboard, the search narrows the list, and choosing a machine opens its
page under its name."""

import json
import re
import sys
import urllib.request
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from vigilex_e2e import START_TIMEOUT, ConsoleSession, StepFailed, log, script_arguments  # noqa: E402


def roster(base_url):
    """The machines the fleet server lists, as the console reads them."""
    with urllib.request.urlopen(base_url + "/fleet_machines", timeout=30) as reply:
        return json.load(reply)["machines"]


def main():
    args = script_arguments(__doc__)
    # The console is not paired here: the server answers without a fleet key.
    server_args = ["--demo-machines", "3", "--no-auth"]
    with ConsoleSession(args.app, args.server, args.output, server_args=server_args) as session:
        names = [m["display_name"] for m in roster(session.server.base_url) if m.get("display_name")]
        if len(names) < 2:
            raise StepFailed(f"the fleet server lists too few named machines: {names}")
        log(f"demo machines: {names}")

        def row(name):
            return re.compile(re.escape(name) + r"(, .*)?")

        with session.step("the main window lists the roster's machines"):
            session.start_app()
            session.find_window("QUAV Vigilex")
            # Every machine has its row (some may lie below the list's visible part).
            for name in names:
                session.find(None, row(name), timeout=START_TIMEOUT, showing=False)
            shown = [name for name in names if session.query(None, row(name))]
            if len(shown) < 2:
                raise StepFailed(f"fewer than two machine rows are on screen: {shown}")
            first, second = shown[0], shown[1]
            session.screenshot("sidebar")

        with session.step("a row chosen by its accessible action opens its own page"):
            # A screen reader chooses a row through the row's action, not a click: pages inside a section, and a
            # machine inside its location group.
            sidebar = session.find(None, "Sidebar")
            pages = {"Policy Manager": "Policy Manager", "Enforcement Log": "Enforcement Log",
                     "Folder Cleanup": "Folder Cleanup", "Installed Apps": "QUAV Installed Apps", "Alerts": "Alerts"}
            for title, page in pages.items():
                session.press(session.find(None, row(title), root=sidebar))
                session.find("filler", page)
                others = [other for other in ("Dashboard", "Alerts", "Policy Manager")
                          if other != page and session.query("filler", other)]
                if others:
                    raise StepFailed(f"{title}'s row also shows {others}")
                if title == "Enforcement Log":
                    session.screenshot("page-by-accessible-action")
            session.press(session.find(None, row(second), root=sidebar))
            # The page is named by the machine's name alone; its row adds health and location.
            session.wait_until(lambda: session.query(None, second), f"the page of {second}")
            session.screenshot("machine-by-accessible-action")
            # The same action on the row already chosen keeps its page.
            session.press(session.find(None, row(second), root=sidebar))
            session._pump()
            session.find(None, second)
            session.press(session.find(None, row("Dashboard"), root=sidebar))
            session.find("filler", "Dashboard")

        # A group header reads "<title> (<count>), Hide <title> machines" while open and "..., Show ..." while
        # closed: the row and its button in one.
        header_name = re.compile(r"(.+ \(\d+\)), Hide (.+) machines")

        def header_row(line, word, group):
            return session.find(None, f"{line}, {word} {group} machines")

        with session.step("a location group collapses and opens again"):
            header = session.find(None, header_name)
            line, group = header_name.fullmatch(header.name).groups()
            session.click(header)
            header_row(line, "Show", group)
            session.screenshot("group-collapsed")
            session.click(header_row(line, "Show", group))
            header_row(line, "Hide", group)

        with session.step("the group header opens and closes from the keyboard"):
            # The click above left the keyboard on the header: Left, Right, Space and Return act on it.
            for key, word in (("Left", "Show"), ("Right", "Hide"), ("minus", "Show"), ("plus", "Hide"),
                              ("space", "Show"), ("Return", "Hide")):
                session.press_key(key)
                header_row(line, word, group)
            session.press_key("Left")
            header_row(line, "Show", group)
            session.screenshot("group-collapsed-by-keyboard")
            session.press_key("Right")
            header_row(line, "Hide", group)

        with session.step("the search narrows the list"):
            search = session.find(None, "Search machines")
            session.set_text(search, first)
            session.wait_until(lambda: not session.query(None, row(second)), f"{second} to leave the list")
            session.find(None, row(first))
            session.screenshot("sidebar-searched")

        with session.step("choosing a machine opens its page under its name"):
            session.click(session.find(None, row(first)))
            # The page is named by the machine's name alone; its row adds health and location.
            session.wait_until(lambda: len(session.query(None, first)) >= 1, f"the page of {first}")
            session.screenshot("machine-page")
    log("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
