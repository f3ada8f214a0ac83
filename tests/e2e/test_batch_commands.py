"""The main window's batch command sheet against three simulated machines: "Batch Actions" opens it, two of the
three machines are chosen, "Restart App" with a bundle identifier is sent, the sheet lists one "Queued" line for
each machine, and the fleet server has queued both commands with that bundle identifier. The same session reads
the tray menu's fleet lines and the main window's "Enforcement" menu."""

import json
import re
import sys
import urllib.request
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from vigilex_e2e import START_TIMEOUT, ConsoleSession, StepFailed, log, run, script_arguments  # noqa: E402

BUNDLE_ID = "com.morvane.Tamsel"


def roster(base_url):
    """The machines the fleet server lists, as the console reads them."""
    with urllib.request.urlopen(base_url + "/fleet_machines", timeout=30) as reply:
        return json.load(reply)["machines"]


def queued_commands(session):
    """The commands the fleet server queued through "device_command", from its request log: the command's name
    and parameters of each."""
    found = []
    for line in list(session.server.lines):
        match = re.search(r"^POST /api/device_command -> 200 .*command (\{.*\}) params (\{.*\})\s*$", line)
        if match:
            found.append({**json.loads(match.group(1)), "params": json.loads(match.group(2))})
    return found


def main():
    args = script_arguments(__doc__)
    # The console is not paired here: the server answers without a fleet key.
    server_args = ["--demo-machines", "3", "--no-auth"]
    with ConsoleSession(args.app, args.server, args.output, server_args=server_args) as session:
        machines = [m for m in roster(session.server.base_url) if m.get("display_name")]
        if len(machines) < 3:
            raise StepFailed(f"the fleet server lists too few named machines: {machines}")
        chosen = machines[:2]
        chosen_names = [m["display_name"] for m in chosen]
        log(f"demo machines: {[m['display_name'] for m in machines]}; chosen: {chosen_names}")

        with session.step("the app starts and its main window shows the roster"):
            session.start_app()
            window = session.find_window("QUAV Vigilex", timeout=START_TIMEOUT)
            session.find(None, re.compile(re.escape(machines[0]["display_name"]) + r"(, .*)?"), root=window,
                         timeout=START_TIMEOUT, showing=False)

        with session.step("the tray menu counts the fleet"):
            menu = session.open_tray_menu()
            session.find("menu item", re.compile(r"\d+ machines in fleet"), root=menu)
            session.find("menu item", re.compile(r"Fleet: .+"), root=menu)
            session.screenshot("tray-menu")
            session.press_key("Escape")
            session.wait_until(lambda: not session.is_showing(menu), "the tray menu to close")

        with session.step("the main window has the Enforcement menu"):
            bar_entry = session.find("menu item", "Enforcement", root=window)
            session.find("menu item", "Pause Enforcement…", root=bar_entry, showing=False)

        with session.step("Batch Actions opens the batch command sheet"):
            session.press(session.find("push button", "Batch Actions", root=window))
            sheet = session.find(None, "Batch Commands", timeout=START_TIMEOUT)
            machine_list = session.find("list", "Machines", root=sheet)
            session.find("push button", "Send to 0 machines", root=sheet)

        with session.step("two of the three machines are chosen"):
            items = session.query("list item", None, root=machine_list, showing=False)
            names = [item.name for item in items]
            table = machine_list.queryTable()
            for name in chosen_names:
                if name not in names:
                    raise StepFailed(f"{name!r} is not in the sheet's list: {names}")
                row = names.index(name)
                if not table.addRowSelection(row):
                    raise StepFailed(f"the list refused to select {name!r}")
            session.find("push button", "Send to 2 machines", root=sheet)

        with session.step("Restart App with a bundle identifier is sent"):
            session.press(session.find("radio button", "Restart App", root=sheet))
            field = session.find("text", "Bundle ID", root=sheet)
            session.set_text(field, BUNDLE_ID)
            send = session.find("push button", "Send to 2 machines", root=sheet)
            session.wait_until(lambda: send.getState().contains(session._pyatspi.STATE_ENABLED),
                               "the send button to be enabled")
            session.press(send)

        with session.step("the sheet shows one Queued line per machine"):
            results = session.find("list", "Results", root=sheet, timeout=START_TIMEOUT)
            for name in chosen_names:
                session.find("list item", f"{name}: Queued", root=results, timeout=START_TIMEOUT)
            session.screenshot("batch-sheet-results")

        with session.step("the fleet server queued both commands with the bundle identifier"):
            commands = session.wait_until(lambda: len(queued_commands(session)) >= 2 and queued_commands(session),
                                          "two queued commands in the server's log")
            log(f"queued: {commands}")
            if len(commands) != 2:
                raise StepFailed(f"the server queued {len(commands)} commands, not 2")
            for command in commands:
                if command.get("command") != "restart_app" or command.get("params") != {"bundle_id": BUNDLE_ID}:
                    raise StepFailed(f"a command was queued as {command}")

        with session.step("Done closes the sheet"):
            session.press(session.find("push button", "Done", root=sheet))
            session.wait_until(lambda: not session.query(None, "Batch Commands"), "the sheet to close")
    log("passed")
    return 0


if __name__ == "__main__":
    run(main)
