"""A fleet machine's page against a fleet server with three simulated machines: the page opens from the sidebar
under the machine's name, and quitting one of its running apps from its card's menu shows "Sending…", then
"Queued", the machine stops the app, then "Done"; the server received one "quit_app" for that app."""

import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from vigilex_e2e import START_TIMEOUT, ConsoleSession, StepFailed, fleet_get, log, script_arguments  # noqa: E402

QUIT_LINE = re.compile(r'POST /api/device_command -> 200 .*command \{"command":"quit_app"\} '
                       r'params \{"bundle_id":"([^"]+)"\}')
# An app card's menu button, named by the card's app.
APP_MENU = re.compile(r"Actions for .+")


def running_apps(base_url, serial):
    return {app["bundle_id"] for app in fleet_get(base_url, "device_installed_apps", serial=serial)["apps"]
            if app.get("is_running")}


def main():
    args = script_arguments(__doc__)
    # The server answers a command 3 seconds late, so that "Sending…" stays long enough to be read.
    server_args = ["--demo-machines", "3", "--no-auth", "--reply-delay", "POST", "device_command", "3000"]
    with ConsoleSession(args.app, args.server, args.output, server_args=server_args) as session:
        base_url = session.server.base_url
        # A machine that reports and runs apps.
        chosen = None
        for machine in fleet_get(base_url, "fleet_machines")["machines"]:
            serial, name = machine["serial"], machine.get("display_name")
            if name and running_apps(base_url, serial) and fleet_get(base_url, "device_telemetry", serial=serial,
                                                                hours=1)["telemetry"]:
                chosen = (serial, name)
                break
        if not chosen:
            raise StepFailed("no simulated machine runs an app")
        serial, name = chosen
        running_before = running_apps(base_url, serial)
        log(f"machine {name} ({serial}) runs {sorted(running_before)}")

        with session.step("the machine's page opens from the sidebar"):
            session.start_app()
            session.find_window("QUAV Vigilex")
            session.choose_machine(name)
            section = session.find(None, "Running Apps", timeout=START_TIMEOUT)
            menus = session.wait_until(lambda: session.query(None, APP_MENU, root=section, showing=False),
                                       "the running apps' cards", timeout=START_TIMEOUT)
            session.screenshot("machine-page")

        with session.step("Quit App shows Sending…, then Queued"):
            # A card of an app the machine runs: its menu button's parent is the card, named by the app and
            # described by its bundle identifier.
            cards = {menu.parent.description: menu for menu in menus}
            log(f"cards: {sorted(cards)}")
            running = [bundle_id for bundle_id in cards if bundle_id in running_before]
            if not running:
                raise StepFailed(f"no card of a running app among {sorted(cards)}")
            card_menu = cards[running[0]]
            card = card_menu.parent
            shown = card.name
            log(f"quitting {shown!r}")
            # Open pop-up menus are known from the event that says they show.
            session._pump()
            since = len(session._shown)
            session.press(card_menu)
            # The button and its menu are named by the card's app.
            if card_menu.name != f"Actions for {shown}":
                raise StepFailed(f"the menu button of {shown!r} is named {card_menu.name!r}")
            menu = session.find_shown("popup menu", card_menu.name, since=since)
            session.press(session.find("menu item", "Quit App", root=menu))
            session.find(None, "Sending\u2026", root=card, showing=False, timeout=30)
            session.find(None, "Queued", root=card, showing=False, timeout=30)
            session.screenshot("queued")

        with session.step("the machine stops the app, then Done"):
            session.find(None, "Done", root=card, showing=False, timeout=60)
            session.screenshot("done")

        with session.step("the server received one quit_app for that app"):
            session.server.wait_for(QUIT_LINE.pattern)
            quits = [QUIT_LINE.search(line).group(1) for line in session.server.lines if QUIT_LINE.search(line)]
            if len(quits) != 1:
                raise StepFailed(f"the server received {len(quits)} quit_app commands: {quits}")
            session.wait_until(lambda: quits[0] not in running_apps(base_url, serial), f"{quits[0]} to stop",
                               timeout=60)
    log("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
