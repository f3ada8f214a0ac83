"""A fleet machine's page against a fleet server with three simulated machines: the page opens from the sidebar
under the machine's name, and quitting one of its running apps shows "Sending…", then "Queued", the app leaves
the running apps once the machine has quit it, then "Done"; the server received one "quit_app" for that app."""

import argparse
import json
import re
import sys
import urllib.parse
import urllib.request
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from vigilex_e2e import START_TIMEOUT, ConsoleSession, StepFailed, log  # noqa: E402

QUIT_LINE = re.compile(r'POST /api/device_command -> 200 .*command \{"command":"quit_app"\} '
                       r'params \{"bundle_id":"([^"]+)"\}')


def arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--app", required=True, help="the built quav-vigilex")
    parser.add_argument("--server", required=True, help="the built fleet-dev-server")
    parser.add_argument("--output", required=True, help="folder for screenshots and logs")
    return parser.parse_args()


def get(base_url, path, **query):
    url = base_url + "/" + path + ("?" + urllib.parse.urlencode(query) if query else "")
    with urllib.request.urlopen(url, timeout=30) as reply:
        return json.load(reply)


def running_apps(base_url, serial):
    return {app["bundle_id"] for app in get(base_url, "device_installed_apps", serial=serial)["apps"]
            if app.get("is_running")}


def main():
    args = arguments()
    # The server answers a command 3 seconds late, so that "Sending…" stays long enough to be read.
    server_args = ["--demo-machines", "3", "--no-auth", "--reply-delay", "POST", "device_command", "3000"]
    with ConsoleSession(args.app, args.server, args.output, server_args=server_args) as session:
        base_url = session.server.base_url
        # A machine that reports and runs apps.
        chosen = None
        for machine in get(base_url, "fleet_machines")["machines"]:
            serial, name = machine["serial"], machine.get("display_name")
            if name and running_apps(base_url, serial) and get(base_url, "device_telemetry", serial=serial,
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
            row = re.compile(re.escape(name) + r"(, .*)?")
            session.find(None, row, timeout=START_TIMEOUT, showing=False)
            # The search brings the machine's row into view.
            session.set_text(session.find(None, "Search machines"), name)
            session.click(session.find(None, row))
            apps = session.find("list", "Running Apps", timeout=START_TIMEOUT)
            rows = session.wait_until(lambda: [node for node in session.descendants(apps) if node.name],
                                      "the running apps to be listed", timeout=START_TIMEOUT)
            session.screenshot("machine-page")

        with session.step("Quit App shows Sending…, then Queued"):
            # The first app is chosen through the list's accessible selection (the list may lie below the
            # window's visible part, out of the mouse's reach).
            chosen_row = False
            for choose in (lambda: apps.queryTable().addRowSelection(0),
                           lambda: apps.querySelection().selectChild(0)):
                try:
                    chosen_row = bool(choose())
                except Exception as error:  # noqa: BLE001 - an interface the list lacks
                    log(f"selection: {error}")
                if chosen_row:
                    break
            if not chosen_row:
                raise StepFailed("the running apps list refused the selection")
            quit_button = session.find("push button", "Quit App")
            session.wait_until(lambda: quit_button.getState().contains(session._pyatspi.STATE_ENABLED),
                               "Quit App to be enabled")
            shown = rows[0].name.split(" \u2014 ")[0]  # the app's name and version, before any status
            log(f"quitting {shown!r}")
            session.press(quit_button)

            def status(text):
                return re.compile(r".+: " + re.escape(text))

            session.find(None, status("Sending\u2026"), showing=False, timeout=30)
            session.find(None, status("Queued"), showing=False, timeout=30)
            session.screenshot("queued")

        with session.step("the app leaves the running apps, then Done"):
            session.wait_until(lambda: not [node for node in session.descendants(apps)
                                            if (node.name or "").split(" \u2014 ")[0] == shown],
                               f"{shown} to leave the running apps", timeout=60)
            session.find(None, status("Done"), showing=False, timeout=60)
            session.screenshot("done")

        with session.step("the server received one quit_app for that app"):
            session.server.wait_for(QUIT_LINE.pattern)
            quits = [QUIT_LINE.search(line).group(1) for line in session.server.lines if QUIT_LINE.search(line)]
            if len(quits) != 1:
                raise StepFailed(f"the server received {len(quits)} quit_app commands: {quits}")
            if quits[0] not in running_before or quits[0] in running_apps(base_url, serial):
                raise StepFailed(f"{quits[0]} was not running before or still runs")
    log("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
