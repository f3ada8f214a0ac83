"""Actions that run to their end when the user moves on: on a fleet machine's page with three apps that have
updates, "Update All" is pressed and another machine chosen at once, and the server still receives an
"update_app" for each of the three; on the fleet management page a capture is started, the sheet cancelled and
the dashboard chosen at once while its upload is on its way, and the payload still reaches the server and the
capture's zip is removed. The server answers each command and the upload slowly, so the page is gone while they
are on their way."""

import io
import json
import re
import sys
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from vigilex_e2e import (START_TIMEOUT, ConsoleSession, StepFailed, fleet_get, log, script_arguments,  # noqa: E402
                         sidebar_row)

# Three of the maker's apps, each given a release newer than any machine of the demo fleet runs.
UPDATED = ["com.morvane.QUAV-Capture", "com.morvane.QUAV-Tether", "com.morvane.QUAV-Kiosk"]
PAYLOAD_NAME = "Harbour Hall"
# How long the server holds the upload's reply: time enough to cancel the sheet and choose the dashboard.
UPLOAD_REPLY_DELAY_MS = 10000


def package(path):
    """A release's package; the console only lists it, so one small file in a zip will do."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        archive.writestr("README", b"release")
    path.write_bytes(buffer.getvalue())


def update_commands(session):
    """The bundle ids of the "update_app" commands the server queued, from its request log (only the chosen
    machine's page offers updates)."""
    found = []
    for line in list(session.server.lines):
        match = re.search(r"^POST /api/device_command -> 200 .*command (\{.*\}) params (\{.*\})\s*$", line)
        if not match:
            continue
        command, params = json.loads(match.group(1)), json.loads(match.group(2))
        if command.get("command") == "update_app":
            found.append(params.get("bundle_id"))
    return found


def main():
    args = script_arguments(__doc__)
    output = Path(args.output)
    output.mkdir(parents=True, exist_ok=True)
    server_args = ["--demo-machines", "6", "--no-auth",
                   "--reply-delay", "POST", "device_command", "1500",
                   "--reply-delay", "POST", "payload", str(UPLOAD_REPLY_DELAY_MS)]
    for bundle_id in UPDATED:
        zip_path = output / (bundle_id.rsplit(".", 1)[-1] + " 99.0.zip")
        package(zip_path)
        server_args += ["--publish-update", bundle_id, "99.0", str(zip_path)]
    with ConsoleSession(args.app, args.server, args.output, server_args=server_args) as session:
        base_url = session.server.base_url
        machines = [m for m in fleet_get(base_url, "fleet_machines")["machines"] if m.get("display_name")]
        chosen = None
        for machine in machines:
            reported = fleet_get(base_url, "device_installed_apps", serial=machine["serial"])["apps"]
            installed = {app["bundle_id"] for app in reported}
            if set(UPDATED) <= installed:
                chosen = machine
                break
        if not chosen:
            raise StepFailed("no machine of the demo fleet runs the three apps")
        other = next(m for m in machines if m["serial"] != chosen["serial"])
        serial, name = chosen["serial"], chosen["display_name"]
        log(f"machine {name} ({serial}), then {other['display_name']}")

        with session.step("the machine's Software tab offers its three updates"):
            session.start_app()
            session.find_window("QUAV Vigilex")
            session.choose_machine(name)
            tabs = session.find(None, "Tab", timeout=START_TIMEOUT)
            session.click(session.find("radio button", "Software", root=tabs))
            update_all = session.find("push button", "Update All", timeout=START_TIMEOUT, showing=False)
            session.find(None, re.compile(r"3 updates? available.*"), showing=False)
            session.screenshot("three-updates")

        with session.step("Update All, then another machine at once: every update is still sent"):
            session.press(update_all)
            session.choose_machine(other["display_name"])
            session.find(None, other["serial"], timeout=START_TIMEOUT, showing=False)
            session.screenshot("other-machine")
            session.wait_until(lambda: len(update_commands(session)) >= 3,
                               "three update_app commands on the server", timeout=START_TIMEOUT)
            sent = update_commands(session)
            if sorted(sent) != sorted(UPDATED):
                raise StepFailed(f"the server received update_app for {sent}")
            log(f"update_app sent for {sent}")

        with session.step("a capture whose sheet is cancelled, then the dashboard while the upload is on its way: "
                          "the payload still arrives and the capture's files are removed"):
            shared = Path(session.home) / "shared" / "Morvane"
            (shared / "presets").mkdir(parents=True, exist_ok=True)
            (shared / "presets" / "look.xml").write_text("<look/>")
            # The agent's private temporary folder: the capture's zip and the upload's body while it is sent.
            private_tmp = Path(session.home) / ".cache" / "QUAVVigilex"

            def capture_files():
                return sorted(p.name for pattern in ("vigilex-payload-*", "payload-upload-*")
                              for p in private_tmp.glob(pattern))

            session.set_text(session.find(None, "Search machines"), "")
            session.click(session.find(None, sidebar_row("Fleet Management"), timeout=START_TIMEOUT))
            session.press(session.find("push button", "Capture & Upload…", showing=False))
            sheet = session.find(None, "Capture Config Payload")
            session.set_text(session.find("text", "Name", root=sheet), PAYLOAD_NAME)
            cancel = session.find("push button", "Cancel", root=sheet)
            session.press(session.find("push button", "Capture & Upload", root=sheet))
            session.wait_until(lambda: any(name.startswith("payload-upload-") for name in capture_files()),
                               "the upload to be on its way")
            session.press(cancel)
            session.wait_until(lambda: not session.is_showing(sheet), "the sheet to close")
            session.click(session.find(None, sidebar_row("Dashboard")))
            session.wait_until(lambda: not session.query("push button", "Capture & Upload…", showing=False),
                               "the fleet management page to go")
            session.screenshot("dashboard-after-capture")
            if any(re.search(r"^POST /api/payload -> ", line) for line in list(session.server.lines)):
                raise StepFailed("the upload had been answered before the page went")
            log(f"the page went while the upload was on its way ({capture_files()})")
            session.server.wait_for(r"POST /api/payload -> 200", timeout=START_TIMEOUT)
            session.wait_until(lambda: not capture_files(), "the capture's zip and the upload's body to be removed")
            payloads = fleet_get(base_url, "payloads")["payloads"]
            if [p["name"] for p in payloads] != [PAYLOAD_NAME]:
                raise StepFailed(f"the server holds {payloads}")
    log("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
