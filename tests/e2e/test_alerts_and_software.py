"""The alerts page against a fleet server with three simulated machines: an app_hung alert of a machine is
listed among the active alerts, "Restart App" queues restart_app with the alert's bundle id on the server, and
"Acknowledge" moves the alert out of the Active tab. Then the Installed Apps page lists a fixture app."""

import argparse
import json
import plistlib
import re
import sys
import urllib.request
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from vigilex_e2e import START_TIMEOUT, ConsoleSession, StepFailed, log  # noqa: E402

BUNDLE_ID = "com.morvane.QUAV-Tether"
TITLE = "QUAV Tether Not Responding"


def arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--app", required=True, help="the built quav-vigilex")
    parser.add_argument("--server", required=True, help="the built fleet-dev-server")
    parser.add_argument("--output", required=True, help="folder for screenshots and logs")
    return parser.parse_args()


def call(base_url, method, path, body=None):
    data = json.dumps(body).encode() if body is not None else None
    request = urllib.request.Request(base_url + "/" + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=30) as reply:
        return json.load(reply)


def write_fixture_app(folder, version):
    """A bundle of the maker's app, as the discovery reads it."""
    contents = folder / "Tether.app" / "Contents"
    (contents / "MacOS").mkdir(parents=True, exist_ok=True)
    with open(contents / "Info.plist", "wb") as plist:
        plistlib.dump({"CFBundleIdentifier": BUNDLE_ID, "CFBundleName": "Tether",
                       "CFBundleShortVersionString": version, "CFBundleVersion": "100",
                       "CFBundleExecutable": "tether"}, plist)
    executable = contents / "MacOS" / "tether"
    executable.write_text("#!/bin/sh\nexit 0\n")
    executable.chmod(0o755)


def main():
    args = arguments()
    server_args = ["--demo-machines", "3", "--no-auth"]
    with ConsoleSession(args.app, args.server, args.output, server_args=server_args) as session:
        base = session.server.base_url
        # The silent demo machine carries out no command, so what is queued for it stays to be read.
        offline = [a for a in call(base, "GET", "fleet_alerts?limit=50")["alerts"] if a.get("category") == "offline"]
        if not offline:
            raise StepFailed("the demo fleet has no silent machine")
        serial = offline[0]["serial"]
        call(base, "POST", "device_alert", {"serial": serial, "severity": "critical", "category": "app_hung",
                                             "title": TITLE, "message": BUNDLE_ID + " stopped answering.",
                                             "bundle_id": BUNDLE_ID})
        write_fixture_app(session.home / "system-apps", "1.0")
        row = re.compile(re.escape(TITLE) + r", .*")

        with session.step("the alerts page lists the machine's app_hung alert among the active ones"):
            session.start_app()
            session.find_window("QUAV Vigilex")
            session.click(session.find(None, re.compile(r"Alerts(, \d+)?"), timeout=START_TIMEOUT))
            session.find(None, "Active alerts")
            session.click(session.find(None, row, timeout=START_TIMEOUT))
            session.screenshot("alerts-active")

        with session.step("Restart App queues restart_app with the alert's bundle id"):
            session.press(session.find(None, "Restart App"))
            session.find(None, re.compile(r"Restart queued for .*"))

            def queued():
                commands = call(base, "POST", "device_commands", {"serial": serial})["commands"]
                return [c for c in commands if c["command"] == "restart_app"] or None

            commands = session.wait_until(queued, "restart_app on the fleet server")
            if commands[0].get("params", {}).get("bundle_id") != BUNDLE_ID:
                raise StepFailed(f"restart_app was queued with {commands[0].get('params')}")

        with session.step("Acknowledge moves the alert out of the Active tab"):
            session.click(session.find(None, row))
            session.press(session.find(None, "Acknowledge"))
            session.find(None, "Alert acknowledged")
            session.wait_until(lambda: not session.query(None, row), "the alert to leave the Active tab")
            session.screenshot("alerts-acknowledged")

        with session.step("the Installed Apps page lists the fixture app"):
            session.click(session.find(None, re.compile(r"Installed Apps(, \d+)?")))
            session.find(None, re.compile(r"Tether, " + re.escape(BUNDLE_ID)), timeout=START_TIMEOUT)
            session.find(None, re.compile(r"1 QUAV apps found · \d running"))
            session.screenshot("installed-apps")
    log("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
