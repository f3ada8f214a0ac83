"""The settings page: a settings password set on one start guards the settings on the next start of the same
home and keyring, and opens them; settings exported on home A and imported on a fresh home B (its own keyring)
carry the preferences and the three lists, and no share password."""

import argparse
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import uuid
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from vigilex_e2e import START_TIMEOUT, ConsoleSession, StepFailed, log, run  # noqa: E402

# The program's secret items: the released bundle identifier's prefix, the schema the program writes.
SECRET_PREFIX = "com.morvane.vigilex"
SECRET_SCHEMA = "com.morvane.vigilex.GenericPassword"
SHARE_ID = str(uuid.uuid4()).upper()
SHARE_PASSWORD = "share-password-" + uuid.uuid4().hex[:8]
SETTINGS_PASSWORD = "e2e settings"
FILES = ("policies.json", "retention_rules.json", "monitored_shares.json")

# Carried preferences as the file names them, with their user-defaults keys.
PREFERENCE_KEYS = {
    "lowDataMode": "lowDataMode", "alertScope": "vigilex_alert_scope", "eventcode": "vigilex_eventcode",
    "workflowShowSoftware": "workflow_showSoftware", "workflowShowUpdates": "workflow_showUpdates",
    "workflowShowInstalledApps": "workflow_showInstalledApps", "workflowShowPolicies": "workflow_showPolicies",
    "workflowShowPolicyManager": "workflow_showPolicyManager",
    "workflowShowEnforcementLog": "workflow_showEnforcementLog",
    "workflowShowFolderCleanup": "workflow_showFolderCleanup",
    "workflowShowNetworkShares": "workflow_showNetworkShares",
    "workflowShowFleetManagement": "workflow_showFleetManagement",
    "hideWindowAtLaunch": "vigilex_hideWindowAtLaunch", "autoStartServices": "vigilex_autoStartServices",
    "autoRestartServices": "vigilex_autoRestartServices", "scheduledRestartEnabled": "scheduledRestartEnabled",
    "scheduledRestartHour": "scheduledRestartHour", "scheduledRestartMinute": "scheduledRestartMinute",
    "scheduledRestartDays": "scheduledRestartDays", "autoLockOnLaunch": "autoLockOnLaunch",
    "pinnedVersions": "pinnedVersions",
}


def arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--app", required=True, help="the built quav-vigilex")
    parser.add_argument("--server", required=True, help="the built fleet-dev-server")
    parser.add_argument("--output", required=True, help="folder for screenshots and logs")
    # Home B runs in a process of its own: the accessibility client binds to one desktop per process.
    parser.add_argument("--home-b", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--carried", help=argparse.SUPPRESS)
    return parser.parse_args()


def support_folder(home):
    return Path(home) / ".local/share/QUAVVigilex"


def defaults_file(home):
    return Path(home) / ".config/QUAVVigilex/defaults.json"


def plant_home_a(home):
    """This computer's own lists and a few changed preferences, as the program keeps them."""
    support = support_folder(home)
    support.mkdir(parents=True, exist_ok=True)
    share = {"id": SHARE_ID, "name": "Photos", "address": "smb://nas.local/photos", "username": "studio",
             "enabled": True, "autoRemount": False}
    rule = {"id": str(uuid.uuid4()).upper(), "name": "Exports", "folderPath": "/Users/Shared/Exports",
            "maxAgeHours": 48}
    policy = {"id": str(uuid.uuid4()).upper(), "name": "Kiosk", "assignedSerials": ["ANOTHER-MACHINE"]}
    (support / "monitored_shares.json").write_text(json.dumps([share], indent=2))
    (support / "retention_rules.json").write_text(json.dumps([rule], indent=2))
    (support / "policies.json").write_text(json.dumps([policy], indent=2))
    defaults = defaults_file(home)
    defaults.parent.mkdir(parents=True, exist_ok=True)
    defaults.write_text(json.dumps({
        "lowDataMode": True, "vigilex_eventcode": "EVT-2041", "workflow_showUpdates": False,
        "scheduledRestartEnabled": True, "scheduledRestartHour": 4, "scheduledRestartMinute": 30,
        "scheduledRestartDays": 62, "pinnedVersions": {"com.example.tether": "2.10"},
        "vigilex_autoRestartServices": False,
    }))


def secret_tool(env, *args, stdin=None):
    return subprocess.run(["secret-tool", *args], env=env, input=stdin, capture_output=True, text=True, timeout=60)


def open_settings_page(session):
    """The main window's Settings entry, as a user chooses it."""
    session.find_window("QUAV Vigilex", timeout=START_TIMEOUT)
    row = session.find(None, re.compile(r"Settings(, .*)?"), timeout=START_TIMEOUT)
    session.click(row)
    session.find("push button", "General")


def home_a(args, carried, export_file):
    with ConsoleSession(args.app, args.server, args.output, server_args=["--no-auth"]) as session:
        home = session.home
        plant_home_a(home)
        stored = secret_tool(session.env, "store", "--label=share password", "xdg:schema", SECRET_SCHEMA, "service",
                             f"{SECRET_PREFIX}.share-password-{SHARE_ID}", stdin=SHARE_PASSWORD)
        if stored.returncode != 0:
            raise StepFailed(f"could not plant the share password: {stored.stderr.strip()}")

        with session.step("a settings password is set in the Advanced tab"):
            session.start_app()
            open_settings_page(session)
            session.press(session.find("push button", "Advanced"))
            # The section itself (its title label bears the same name).
            section = session.wait_until(
                lambda: next((node for node in session.query(None, "Settings Lock") if node.childCount > 1), None),
                "the Settings Lock section")
            session.set_text(session.find(None, "New Password, Settings Lock", root=section), SETTINGS_PASSWORD)
            session.set_text(session.find(None, "Confirm Password, Settings Lock", root=section), SETTINGS_PASSWORD)
            session.press(session.find("push button", "Set Password, Settings Lock", root=section))
            session.find(None, "Password set.", root=section)
            session.screenshot("advanced-password-set")

        with session.step("the settings are exported to a file only its owner reads"):
            session.press(session.find("push button", "General"))
            session.press(session.find("push button", "Export Settings…"))
            session.choose_file("Export Settings", export_file, "Save")
            session.find(None, "Settings exported.")
            session.screenshot("general-exported")
            mode = stat.S_IMODE(os.stat(export_file).st_mode)
            if mode != 0o600:
                raise StepFailed(f"the exported file has mode {oct(mode)}")
            text = export_file.read_text()
            if SHARE_PASSWORD in text or "hash" in text:
                raise StepFailed("the exported file holds a secret")
            log(f"exported preferences: {json.loads(text)['preferences']}")

        with session.step("on the next start the settings are locked and the password opens them"):
            session._stop(session.app)
            session.start_app()
            open_settings_page(session)
            session.find(None, "Settings Locked")
            session.screenshot("settings-locked")
            session.set_text(session.find(None, "Password"), SETTINGS_PASSWORD)
            session.press(session.find("push button", "Unlock"))
            session.find("push button", "Export Settings…")
            session.screenshot("settings-unlocked")


def home_b(args, carried, export_file):
    exported = json.loads(export_file.read_text())
    with ConsoleSession(args.app, args.server, args.output, server_args=["--no-auth"]) as session:
        home = session.home
        with session.step("the file is imported on a fresh home"):
            session.start_app()
            open_settings_page(session)
            session.press(session.find("push button", "Import Settings…"))
            alert = session.find_window("Import Settings?")
            session.press(session.find("push button", "Choose File…", root=alert))
            session.choose_file("Import Settings", export_file, "Open")
            session.find(None, "Imported 1 policies, 1 cleanup rules, 1 network shares.")
            session.screenshot("general-imported")

        with session.step("home B holds the same preferences and lists, and no share password"):
            # Each list as home A exported it, whole, in the program's own file form.
            for name, member in zip(FILES, ("policies", "retentionRules", "monitoredShares")):
                b = json.loads((support_folder(home) / name).read_text())
                if b != exported[member] or len(b) != 1:
                    raise StepFailed(f"{name} differs from the exported {member}: {b} / {exported[member]}")
            defaults = json.loads(defaults_file(home).read_text())
            for member, key in PREFERENCE_KEYS.items():
                if member in exported["preferences"] and defaults.get(key) != exported["preferences"][member]:
                    raise StepFailed(f"{key} is {defaults.get(key)!r}, the file says "
                                     f"{exported['preferences'][member]!r}")
            found = secret_tool(session.env, "search", "--all", "service",
                                f"{SECRET_PREFIX}.share-password-{SHARE_ID}")
            if SHARE_PASSWORD in found.stdout or "share-password" in found.stdout + found.stderr:
                raise StepFailed("home B has the share's password")


def main():
    args = arguments()
    carried = Path(args.carried) if args.carried else Path(args.output) / "carried"
    export_file = carried / "QUAV Vigilex Settings.json"
    if args.home_b:
        home_b(args, carried, export_file)
        log("home B passed")
        return 0
    shutil.rmtree(carried, ignore_errors=True)
    carried.mkdir(parents=True)
    home_a(args, carried, export_file)
    result = subprocess.run([sys.executable, __file__, "--app", args.app, "--server", args.server, "--output",
                             str(Path(args.output) / "home-b"), "--home-b", "--carried", str(carried)], timeout=600)
    if result.returncode != 0:
        raise StepFailed("home B failed")
    log("passed")
    return 0


if __name__ == "__main__":
    run(main)
