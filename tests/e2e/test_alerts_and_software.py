"""The alerts and software pages against a fleet server with three simulated machines: an app_hung alert of a
machine is listed among the active alerts, "Restart App" queues restart_app with the alert's bundle id on the
server, and "Acknowledge" moves the alert out of the Active tab; on the Fleet tab the current row's actions
show at once and "Acknowledge" of a demo alert reaches the server. A fixture app at 1.0 with 1.1 published and an
automatic update policy: "Update" installs 1.1, "Revert" brings back 1.0, and Installed Apps lists the app."""

import io
import json
import plistlib
import re
import sys
import urllib.request
import uuid
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from vigilex_e2e import START_TIMEOUT, ConsoleSession, StepFailed, log, script_arguments  # noqa: E402

BUNDLE_ID = "com.morvane.QUAV-Tether"
TITLE = "QUAV Tether Not Responding"
THIS_COMPUTER = "C02E2E000001"


def call(base_url, method, path, body=None):
    data = json.dumps(body).encode() if body is not None else None
    request = urllib.request.Request(base_url + "/" + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=30) as reply:
        return json.load(reply)


def info_plist(version, build):
    return plistlib.dumps({"CFBundleIdentifier": BUNDLE_ID, "CFBundleName": "Tether",
                           "CFBundleShortVersionString": version, "CFBundleVersion": build,
                           "CFBundleExecutable": "tether"})


# The app's executable: a shell script padded so that its package is a plausible size.
EXECUTABLE = "#!/bin/sh\n# " + "x" * 1500 + "\nexit 0\n"


def write_fixture_app(folder, version, build):
    """A bundle of the maker's app, as the discovery reads it."""
    contents = folder / "Tether.app" / "Contents"
    (contents / "MacOS").mkdir(parents=True, exist_ok=True)
    (contents / "Info.plist").write_bytes(info_plist(version, build))
    executable = contents / "MacOS" / "tether"
    executable.write_text(EXECUTABLE)
    executable.chmod(0o755)


def write_release_zip(path, version, build):
    """The release's package: the bundle in a zip archive, its executable marked executable."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for folder in ("Tether.app/", "Tether.app/Contents/", "Tether.app/Contents/MacOS/"):
            entry = zipfile.ZipInfo(folder)
            entry.external_attr = (0o40755 << 16) | 0x10
            archive.writestr(entry, b"")
        plist = zipfile.ZipInfo("Tether.app/Contents/Info.plist")
        plist.external_attr = 0o100644 << 16
        archive.writestr(plist, info_plist(version, build))
        executable = zipfile.ZipInfo("Tether.app/Contents/MacOS/tether")
        executable.external_attr = 0o100755 << 16
        archive.writestr(executable, EXECUTABLE)
    path.write_bytes(buffer.getvalue())


def enabled(session, accessible):
    return accessible.getState().contains(session._pyatspi.STATE_ENABLED)


def main():
    args = script_arguments(__doc__)
    output = Path(args.output)
    output.mkdir(parents=True, exist_ok=True)
    package = output / "Tether 1.1.zip"
    write_release_zip(package, "1.1", "110")
    server_args = ["--demo-machines", "3", "--no-auth", "--publish-update", BUNDLE_ID, "1.1", str(package)]
    with ConsoleSession(args.app, args.server, args.output, server_args=server_args) as session:
        base = session.server.base_url
        # This computer's serial, from a DMI folder of the test's own; its device policy updates automatically
        # (with an empty install window, so that only the page installs).
        dmi = session.home / "dmi"
        dmi.mkdir()
        (dmi / "product_serial").write_text(THIS_COMPUTER + "\n")
        environment = session.app_environment
        session.app_environment = lambda: {**environment(), "VIGILEX_DMI_DIR": str(dmi)}
        call(base, "POST", "policy", {"id": str(uuid.uuid4()).upper(), "name": "Automatic Updates",
                                      "update_policy": {"mode": "automatic", "window_start": 3, "window_end": 3,
                                                        "days": 127, "pinned_versions": {}},
                                      "assigned_serials": [THIS_COMPUTER]})
        # The silent demo machine carries out no command, so what is queued for it stays to be read.
        offline = [a for a in call(base, "GET", "fleet_alerts?limit=50")["alerts"] if a.get("category") == "offline"]
        if not offline:
            raise StepFailed("the demo fleet has no silent machine")
        serial = offline[0]["serial"]
        call(base, "POST", "device_alert", {"serial": serial, "severity": "critical", "category": "app_hung",
                                             "title": TITLE, "message": BUNDLE_ID + " stopped answering.",
                                             "bundle_id": BUNDLE_ID})
        write_fixture_app(session.home / "system-apps", "1.0", "100")
        row = re.compile(re.escape(TITLE) + r", .*")

        with session.step("the alerts page lists the machine's app_hung alert among the active ones"):
            session.start_app()
            session.find_window("QUAV Vigilex")
            session.click(session.find(None, re.compile(r"Alerts(, \d+)?"), timeout=START_TIMEOUT))
            active = session.find(None, "Active alerts")
            session.click(session.find(None, row, root=active, timeout=START_TIMEOUT))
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
            session.click(session.find(None, row, root=active))
            session.press(session.find(None, "Acknowledge"))
            session.find(None, "Alert acknowledged")
            session.wait_until(lambda: not session.query(None, row, root=active), "the alert to leave the Active tab")
            session.screenshot("alerts-acknowledged")

        with session.step("the Fleet tab shows its row's actions at once, and its Acknowledge reaches the server"):
            session.click(session.find("radio button", "Fleet", root=session.find(None, "View")))
            fleet_list = session.find("list", "Fleet alerts")
            # The first row (the acknowledged app_hung alert) is current: its actions show without a click.
            session.find("push button", "Restart App")
            demo = next(a for a in call(base, "GET", "fleet_alerts?limit=50")["alerts"]
                        if not a.get("acknowledged") and a.get("title") != TITLE)
            demo_row = re.compile(re.escape(demo["title"]) + r", .*")
            session.click(session.find("list item", demo_row, root=fleet_list, timeout=START_TIMEOUT))
            session.press(session.find("push button", "Acknowledge"))
            session.find(None, "Alert acknowledged")
            session.server.wait_for(r"^PUT /api/device_alert -> 200")
            session.wait_until(lambda: next(a for a in call(base, "GET", "fleet_alerts?limit=50")["alerts"]
                                            if a["id"] == demo["id"]).get("acknowledged") == 1,
                               "the server to hold the demo alert acknowledged")
            session.find("list item", re.compile(re.escape(demo["title"]) + r", .*, Handled by .*"), root=fleet_list)
            session.screenshot("alerts-fleet-acknowledged")

        with session.step("Update installs the published release"):
            session.click(session.find(None, re.compile(r"Updates(, \d+)?")))
            session.find(None, "Installed: 1.0 (b100)", timeout=START_TIMEOUT)
            session.find(None, re.compile(r"Available: 1\.1.*"))
            session.find(None, "Automatic", timeout=START_TIMEOUT)
            # Under "Updates" an updated app leaves the grid: show all apps.
            session.click(session.find(None, "All Apps"))
            update = session.find(None, "Update")
            session.wait_until(lambda: enabled(session, update), "Update to be enabled by the automatic policy")
            session.screenshot("updates-before")
            session.press(update)
            # The card shows the service's states, then "Open"; a refresh reads the installed version again.
            session.find(None, "Open", timeout=START_TIMEOUT)
            session.press(session.find(None, "Refresh"))
            session.find(None, re.compile(r"Installed: 1\.1.*"), timeout=START_TIMEOUT)
            session.find(None, "v1.0 (b100)")
            session.screenshot("updates-installed")

        with session.step("Revert brings back 1.0"):
            session.press(session.find(None, "Revert"))
            session.find(None, "Installed: 1.0 (b100)", timeout=START_TIMEOUT)
            session.screenshot("updates-reverted")

        with session.step("the Installed Apps page lists the fixture app"):
            session.click(session.find(None, re.compile(r"Installed Apps(, \d+)?")))
            session.find(None, re.compile(r"Tether, " + re.escape(BUNDLE_ID)), timeout=START_TIMEOUT)
            session.find(None, re.compile(r"1 QUAV apps found · \d running"))
            session.screenshot("installed-apps")
    log("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
