"""The folder clean-up and network shares pages against a fleet server whose device policy gives this
computer a clean-up rule and a share with a user name: after the policy sync both pages list the fleet's
rows, the share asks for its password, and saving the password in its sheet removes the request."""

import json
import re
import sys
import urllib.request
import uuid
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from vigilex_e2e import START_TIMEOUT, ConsoleSession, log, script_arguments  # noqa: E402

PLACEHOLDER_SERIALS = {
    "to be filled by o.e.m.", "not specified", "default string", "system serial number", "not applicable",
    "not available", "none", "n/a", "0123456789", "123456789",
}


def this_computer_serial():
    """The serial the app reports: the firmware's serial when it is a real one, else the machine id."""
    try:
        serial = Path("/sys/class/dmi/id/product_serial").read_text().strip()
        if serial and serial.lower() not in PLACEHOLDER_SERIALS and not set(serial) <= {"0", " "}:
            return serial
    except OSError:
        pass
    try:
        machine_id = Path("/etc/machine-id").read_text().strip()
        if re.fullmatch(r"[0-9A-Fa-f]{32}", machine_id):
            return machine_id.upper()
    except OSError:
        pass
    return "UNKNOWN"


def post(base_url, path, body):
    request = urllib.request.Request(base_url + "/" + path, data=json.dumps(body).encode(), method="POST",
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=30) as reply:
        return json.load(reply)


def fleet_serials(base_url):
    with urllib.request.urlopen(base_url + "/fleet_machines", timeout=30) as reply:
        return [m["serial"] for m in json.load(reply)["machines"]]


def main():
    args = script_arguments(__doc__)
    rule_name = "Studio Dumps"
    share_address = "smb://studio-nas/photos"
    with ConsoleSession(args.app, args.server, args.output, server_args=["--no-auth"]) as session:
        base_url = session.server.base_url
        dumps = session.home / "Pictures" / "dumps"
        dumps.mkdir(parents=True)
        policy = {
            "id": str(uuid.uuid4()).upper(),
            "name": "Studio",
            "assigned_serials": [this_computer_serial()],
            "retention_rules": [{
                "id": str(uuid.uuid4()).upper(), "name": rule_name, "folder_path": str(dumps), "enabled": True,
                "dry_run": True, "max_age_hours": 48, "file_filter": "images", "include_subfolders": True,
                "remove_empty_folders": False, "use_trash": True, "keep_newest_count": 0,
            }],
            "monitored_shares": [{
                "id": str(uuid.uuid4()).upper(), "name": "", "address": share_address, "username": "anna",
                "enabled": True, "auto_remount": True,
            }],
        }
        post(base_url, "policy", policy)
        log(f"policy deployed for {policy['assigned_serials']}")

        with session.step("the clean-up page shows the policy's rule after the sync"):
            session.start_app()
            session.find_window("QUAV Vigilex")
            # The serial the app reports, should it differ from ours: the policy names it too.
            serials = set(fleet_serials(base_url)) - set(policy["assigned_serials"])
            if serials:
                policy["assigned_serials"] += sorted(serials)
                post(base_url, "policy", policy)
                log(f"policy now also for {sorted(serials)}")
            session.click(session.find(None, re.compile(r"Folder Cleanup(, .*)?"), timeout=START_TIMEOUT))
            session.find(None, "Managed by Fleet Policy", timeout=START_TIMEOUT)
            session.find(None, rule_name)
            session.find(None, "FLEET")
            session.find(None, "Keeps 2 days · Images Only · Including subfolders · Moves to Trash")
            session.find(None, "Sweep Now")
            session.screenshot("folder-cleanup")

        with session.step("the shares page shows the policy's share and asks for its password"):
            session.click(session.find(None, re.compile(r"Network Shares(, .*)?")))
            session.find(None, "Managed by Fleet Policy")
            session.find(None, "photos on studio-nas")
            button = session.find("push button", "Set Password")
            session.screenshot("network-shares")
            session.press(button)
            sheet = session.find("dialog", "Password for photos on studio-nas")
            session.find(None, "anna", root=sheet)
            session.set_text(session.find("password text", "Password", root=sheet), "s3cret")
            session.screenshot("password-sheet")
            session.press(session.find("push button", "Save", root=sheet))

        with session.step("saving the password removes the request"):
            session.wait_until(lambda: not session.query("push button", "Set Password"), "Set Password to go")
            session.find(None, "photos on studio-nas")
            session.screenshot("network-shares-after")
    log("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
