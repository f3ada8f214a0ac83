"""The whole product as an administrator walks it, from a fresh home against a fleet server with twenty simulated
machines: pairing with a secret the server issued, the dashboard, the sidebar's search and a machine's page,
quitting and launching an app on that machine, scheduling its update, a batch command, acknowledging a fleet
alert, a policy made in the editor that this computer's agent then enforces (it launches the kept-alive app), a
clean-up rule and a share, the settings exported and imported into a second fresh home, and the console locked
with a password and opened again after a restart.

Each step reads what the fleet server received (its request lines, and its state through the console's own
endpoints with the issued key) and what the screen shows, and leaves a screenshot of the page."""

import argparse
import hashlib
import io
import json
import os
import plistlib
import re
import shutil
import socket
import stat
import subprocess
import sys
import time
import urllib.parse
import urllib.request
import zipfile
from datetime import datetime, timezone
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from vigilex_e2e import START_TIMEOUT, ConsoleSession, StepFailed, log, run  # noqa: E402

ACCOUNT = "E2E Studio"
SECRET_LINE = r'Issued fleet secret for account "E2E Studio": id (\d+), secret ([0-9a-f]{64})'
# The program's secret items (the released bundle identifier's prefix).
SECRET_PREFIX = "com.morvane.vigilex"
# An app of the demo fleet's catalogue, with a newer release published on the server.
REMOTE_APP = "com.morvane.QUAV-Tether"
REMOTE_APP_NAME = "QUAV Tether"
RELEASE = "2.9.0"
# The app this computer's agent keeps alive: a bundle in the user's apps folder.
KEPT_APP = "com.morvane.QUAV-Kiosk"
KEPT_BUNDLE = "QUAV Kiosk.app"
POLICY_NAME = "Front Desk Kiosk"
BATCH_APP = "com.morvane.QUAV-Print"
SHARE_ADDRESS = "smb://studio-nas/photos"
SHARE_TITLE = "photos on studio-nas"
SHARE_USER = "anna"
SHARE_PASSWORD = "share-pass-e2e"
CONSOLE_PASSWORD = "harbour lights"
WEEKDAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]  # datetime.weekday() order


def arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--app", required=True, help="the built quav-vigilex")
    parser.add_argument("--server", required=True, help="the built fleet-dev-server")
    parser.add_argument("--output", required=True, help="folder for screenshots and logs")
    parser.add_argument("--idle-app", required=True, help="an executable that runs idle (the kept-alive app)")
    parser.add_argument("--demo-machines", type=int, default=20, help="how many machines the fleet server simulates")
    # The second home runs in a process of its own: the accessibility client binds to one desktop per process.
    parser.add_argument("--second-home", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--carried", help=argparse.SUPPRESS)
    return parser.parse_args()


# --- fixtures --------------------------------------------------------------------------------------------------

def release_zip(path):
    """The published release of the demo fleet's app: its bundle in a zip archive."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("Tether.app/Contents/Info.plist", plistlib.dumps({
            "CFBundleIdentifier": REMOTE_APP, "CFBundleName": "Tether", "CFBundleShortVersionString": RELEASE,
            "CFBundleVersion": "290", "CFBundleExecutable": "tether"}))
        archive.writestr("Tether.app/Contents/MacOS/tether", "#!/bin/sh\nexit 0\n")
    path.write_bytes(buffer.getvalue())


def install_kept_app(apps_folder, idle_app):
    """The app the policy keeps alive, as a bundle whose executable runs idle (its processes are found by the
    executable's place inside the bundle)."""
    contents = apps_folder / KEPT_BUNDLE / "Contents"
    (contents / "MacOS").mkdir(parents=True)
    (contents / "Info.plist").write_bytes(plistlib.dumps({
        "CFBundleIdentifier": KEPT_APP, "CFBundleName": "QUAV Kiosk", "CFBundleShortVersionString": "3.1.4",
        "CFBundleVersion": "314", "CFBundleExecutable": "kiosk"}))
    shutil.copy2(idle_app, contents / "MacOS" / "kiosk")
    return apps_folder / KEPT_BUNDLE


def processes_under(bundle):
    """The processes whose executable lies inside the bundle."""
    inside = str(bundle.resolve()) + "/"
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink(f"/proc/{entry}/exe").startswith(inside):
                    found.append(int(entry))
            except OSError:
                pass
    return found


def read_json(path):
    """The file's JSON, or None while it is missing or half written."""
    try:
        return json.loads(Path(path).read_text())
    except (OSError, ValueError):
        return None


def secret_tool(env, *args):
    return subprocess.run(["secret-tool", *args], env=env, capture_output=True, text=True, timeout=60)


# --- the fleet server as the administrator's key sees it ------------------------------------------------------

class Fleet:
    """The fleet server's state through the endpoints the console uses, with the key of the issued secret."""

    def __init__(self, session, secret_id, secret):
        self.session = session
        self.key = f"{hashlib.sha256(ACCOUNT.encode()).hexdigest()}.{secret_id}.{secret}"

    def call(self, method, path, body=None, **query):
        url = self.session.server.base_url + "/" + path + ("?" + urllib.parse.urlencode(query) if query else "")
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(url, data=data, method=method,
                                         headers={"Content-Type": "application/json", "X-Fleet-Key": self.key})
        with urllib.request.urlopen(request, timeout=30) as reply:
            return json.load(reply)

    def machines(self):
        return self.call("GET", "fleet_machines")["machines"]

    def installed(self, serial, bundle_id):
        apps = self.call("GET", "device_installed_apps", serial=serial)["apps"]
        return next((app for app in apps if app["bundle_id"] == bundle_id), None)

    def alerts(self):
        return self.call("GET", "fleet_alerts", limit=50)["alerts"]

    def policies(self):
        return self.call("GET", "policies")["policies"]


COMMAND_LINE = re.compile(r"^POST /api/device_command -> 200 key#\d+ command (\{.*\}) params (\{.*\})\s*$")


def commands_received(session, name):
    """The parameters of each "device_command" the server queued under this command name, in order."""
    found = []
    for line in list(session.server.lines):
        match = COMMAND_LINE.search(line)
        if match and json.loads(match.group(1)).get("command") == name:
            found.append(json.loads(match.group(2)))
    return found


def received(session, pattern):
    regex = re.compile(pattern)
    return [line for line in list(session.server.lines) if regex.search(line)]


# --- the console as a user drives it ---------------------------------------------------------------------------

def enabled(session, accessible):
    return accessible.getState().contains(session._pyatspi.STATE_ENABLED)


def open_page(session, title, landmark, role=None):
    """Chooses a page in the sidebar and waits for one of its controls. A click that lands while a pop-up has
    just closed can be taken by the closing: it is given again until the page shows."""
    sidebar = session.find("tree", "Sidebar")
    row = session.find(None, re.compile(re.escape(title) + r"(, .*)?"), root=sidebar, timeout=START_TIMEOUT)
    for attempt in range(3):
        session.click(row)
        try:
            return session.find(role, landmark, timeout=10 if attempt < 2 else 30)
        except StepFailed:
            if attempt == 2:
                raise
            log(f"the {title} page did not show; choosing it again")


def choose_segment(session, group, segment):
    """A segment of a segmented control, clicked as a user does."""
    session.click(session.find("radio button", segment, root=session.find(None, group)))


def menu_item(session, card, item):
    """Opens the card's menu ("Actions for <the app>") and carries out one of its items."""
    button = session.find("push button", re.compile(r"Actions for .+"), root=card)
    menu = session.open_popup(button, button.name)
    # Clicked, as a user chooses it: an item carried out through its accessible action leaves the menu open.
    session.click(session.find("menu item", item, root=menu))
    session.wait_until(lambda: not session.is_showing(menu), "the menu to close")


def type_into(session, field, text):
    """Replaces a field's text with key presses, as a user types it."""
    session.set_text(field, "")
    session.type_keys(field, text)
    session.wait_until(lambda: session.text_of(field) == text or field.getRoleName() == "password text",
                       f"{text!r} in {session.describe(field)}")


def card_value(session, card, label):
    """A card's figure: its row's accessible name is "<label>: <value>"."""
    pattern = re.compile(re.escape(label) + r": (.*)")
    for node in session.query(None, pattern, root=card, showing=False):
        return pattern.fullmatch(node.name).group(1)
    return None


# --- home A: the walk ------------------------------------------------------------------------------------------

def walk(args, export_file):
    output = Path(args.output)
    output.mkdir(parents=True, exist_ok=True)
    package = output / "Tether 2.9.0.zip"
    release_zip(package)
    server_args = ["--issue-secret", ACCOUNT, "--demo-machines", str(args.demo_machines),
                   "--publish-update", REMOTE_APP, RELEASE, str(package)]
    with ConsoleSession(args.app, args.server, output, server_args=server_args) as session:
        issued = session.server.wait_for(SECRET_LINE)
        secret_id, secret = issued.group(1), issued.group(2)
        fleet = Fleet(session, secret_id, secret)
        kept_bundle = install_kept_app(session.home / "Applications", args.idle_app)
        support = session.home / ".local/share/QUAVVigilex"
        demo = [m for m in fleet.machines() if m["serial"].startswith("QVD")]
        if len(demo) != args.demo_machines:
            raise StepFailed(f"the fleet server simulates {len(demo)} machines, not {args.demo_machines}")
        # The silent machine carries out nothing; the walk uses machines that answer.
        silent = {alert["serial"] for alert in fleet.alerts() if alert.get("category") == "offline"}
        named = [m for m in demo if m.get("display_name") and m["display_name"] != m["serial"]
                 and m["serial"] not in silent]

        def runs_remote_app(machine):
            app = fleet.installed(machine["serial"], REMOTE_APP)
            return app is not None and app.get("is_running")

        machine = next((m for m in named if runs_remote_app(m)), None)
        if machine is None:
            raise StepFailed(f"no answering demo machine runs {REMOTE_APP}")
        serial, name = machine["serial"], machine["display_name"]
        log(f"the walk's machine: {name} ({serial})")

        def machine_row(machine_name):
            return re.compile(re.escape(machine_name) + r"(, .*)?")

        # 1. Pairing -------------------------------------------------------------------------------------------
        with session.step("a fresh home lists only this computer until it is paired"):
            session.start_app()
            window = session.find_window("QUAV Vigilex", timeout=START_TIMEOUT)
            session.server.wait_for(r"^GET /api/fleet_machines -> 401 no key$", timeout=START_TIMEOUT)
            if session.query(None, machine_row(name), showing=False):
                raise StepFailed("an unpaired console lists the fleet's machines")

        with session.step("the secret the server issued, pasted on the settings page, pairs the console"):
            open_page(session, "Settings", "General", role="push button")
            session.set_text(session.find("text", "Photographer Account"), ACCOUNT)
            # The heartbeat introduces this computer to the server before the secret is asked for.
            session.server.wait_for(r"^POST /api/heartbeat -> 200", timeout=START_TIMEOUT)
            session.set_text(session.find(None, "Fleet Secret (64-character code)", showing=False), secret)
            session.press(session.find("push button", "Pair"))
            session.find(None, "Paired — receiving commands and policies", timeout=START_TIMEOUT, showing=False)
            session.server.wait_for(r"^POST /api/fetch_fleet_secret -> 200")
            session.server.wait_for(rf"^GET /api/policies -> 200 key#{secret_id}$")
            session.screenshot("settings-paired")

        with session.step("the sidebar fills with the fleet the console joined"):
            session.server.wait_for(rf"^GET /api/fleet_machines -> 200 key#{secret_id}$", timeout=START_TIMEOUT)
            for machine_name in [m["display_name"] for m in named[:5]] + [name]:
                session.find(None, machine_row(machine_name), root=window, showing=False)
            this_serial = next(m["serial"] for m in fleet.machines() if not m["serial"].startswith("QVD"))
            log(f"this computer reports as {this_serial}")
            # The server knows this computer but has no name for it: the sidebar names it as it names itself.
            sidebar = session.find("tree", "Sidebar")
            session.find(None, machine_row(socket.gethostname()), root=sidebar, showing=False)
            if session.query(None, machine_row(this_serial), root=sidebar, showing=False):
                raise StepFailed("the sidebar names this computer by its serial")

        # 2. Dashboard -----------------------------------------------------------------------------------------
        with session.step("the dashboard counts the fleet and reports this computer"):
            dashboard = open_page(session, "Dashboard", "Dashboard", role="filler")
            fleet_card = session.find(None, "Fleet", root=dashboard, showing=False)
            expected = str(len(fleet.machines()))
            session.wait_until(lambda: card_value(session, fleet_card, "Machines") == expected,
                               f"the Fleet card to count {expected} machines")
            session.find(None, "This Computer check-in: Reporting", root=dashboard, timeout=START_TIMEOUT)
            session.find(None, re.compile(r"Alerts, \d+"), root=session.find("tree", "Sidebar"))
            session.screenshot("dashboard")

        # 3. Sidebar search and a machine's page ---------------------------------------------------------------
        with session.step("the sidebar's search narrows the list to the machine, whose page opens"):
            other = next(m["display_name"] for m in named if m["display_name"] != name
                         and not m["display_name"].startswith(name))
            session.set_text(session.find("text", "Search machines"), name)
            session.wait_until(lambda: not session.query(None, machine_row(other), showing=False),
                               f"{other} to leave the list")
            session.click(session.find("table cell", machine_row(name)))
            page = session.find("filler", name, timeout=START_TIMEOUT)
            session.find("label", serial, root=page)
            session.find(None, "Running Apps", root=page, timeout=START_TIMEOUT, showing=False)
            session.wait_until(lambda: received(session, rf"GET /api/device_status\?serial={serial} -> 200"),
                               "the page's status request")
            session.screenshot("machine-page")

        # 4. Quit and launch an app on it ----------------------------------------------------------------------
        def remote_card():
            installed = session.find("filler", "Installed Apps", root=page, timeout=START_TIMEOUT)
            return session.find("frame", REMOTE_APP_NAME, root=installed, timeout=START_TIMEOUT)

        with session.step("Quit App stops the app on the machine and its card reads Not Running"):
            choose_segment(session, "Tab", "Software")
            menu_item(session, remote_card(), "Quit App")
            session.wait_until(lambda: session.query("label", "Not Running", root=remote_card()),
                               "the card to read Not Running", timeout=START_TIMEOUT)
            if commands_received(session, "quit_app") != [{"bundle_id": REMOTE_APP}]:
                raise StepFailed(f"the server received {commands_received(session, 'quit_app')}")
            session.wait_until(lambda: not fleet.installed(serial, REMOTE_APP)["is_running"],
                               "the machine to report the app stopped")
            session.screenshot("app-quit")

        with session.step("Launch App starts it again and the card reads Running"):
            menu_item(session, remote_card(), "Launch App")
            session.wait_until(lambda: session.query("label", "Running", root=remote_card()),
                               "the card to read Running", timeout=START_TIMEOUT)
            if commands_received(session, "launch_app") != [{"bundle_id": REMOTE_APP}]:
                raise StepFailed(f"the server received {commands_received(session, 'launch_app')}")
            session.wait_until(lambda: fleet.installed(serial, REMOTE_APP)["is_running"],
                               "the machine to report the app running")
            session.screenshot("app-launched")

        # 5. Schedule its update -------------------------------------------------------------------------------
        with session.step("Schedule Update… queues the published release for a later time"):
            card = remote_card()
            session.find("label", "Update", root=card, timeout=START_TIMEOUT)
            menu_item(session, card, "Schedule Update…")
            sheet = session.find_window("Schedule Update")
            session.find("label", re.compile(r".*Tether.*"), root=sheet)
            session.find("label", re.compile(re.escape(RELEASE) + r".*"), root=sheet)
            session.screenshot("schedule-update")
            before = datetime.now(timezone.utc)
            session.press(session.find("push button", "Schedule", root=sheet))
            # The card's outcome shows for a few seconds only: read first.
            session.find(None, "Update scheduled", root=remote_card(), showing=False)
            session.wait_until(lambda: commands_received(session, "schedule_update"), "schedule_update on the server")
            scheduled = commands_received(session, "schedule_update")
            if len(scheduled) != 1 or scheduled[0].get("bundle_id") != REMOTE_APP:
                raise StepFailed(f"the server received {scheduled}")
            at = datetime.strptime(scheduled[0]["scheduled_at"], "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=timezone.utc)
            if at <= before:
                raise StepFailed(f"the update was scheduled for {at}, not later than {before}")
            session.wait_until(lambda: not session.is_showing(sheet), "the sheet to close")
            session.screenshot("update-scheduled")

        # 6. A batch command -----------------------------------------------------------------------------------
        with session.step("Batch Actions restarts an app on two machines"):
            chosen = [m["display_name"] for m in named if m["serial"] != serial][:2]
            session.press(session.find("push button", "Batch Actions", root=window))
            sheet = session.find(None, "Batch Commands", timeout=START_TIMEOUT)
            machine_list = session.find("list", "Machines", root=sheet)
            items = [item.name for item in session.query("list item", None, root=machine_list, showing=False)]
            table = machine_list.queryTable()
            for machine_name in chosen:
                if machine_name not in items or not table.addRowSelection(items.index(machine_name)):
                    raise StepFailed(f"{machine_name!r} cannot be chosen among {items}")
            session.press(session.find("radio button", "Restart App", root=sheet))
            session.set_text(session.find("text", "Bundle ID", root=sheet), BATCH_APP)
            send = session.find("push button", "Send to 2 machines", root=sheet)
            session.wait_until(lambda: enabled(session, send), "the send button to be enabled")
            session.press(send)
            results = session.find("list", "Results", root=sheet, timeout=START_TIMEOUT)
            for machine_name in chosen:
                session.find("list item", f"{machine_name}: Queued", root=results, timeout=START_TIMEOUT)
            restarts = session.wait_until(lambda: len(commands_received(session, "restart_app")) >= 2
                                          and commands_received(session, "restart_app"), "two restart_app commands")
            if restarts != [{"bundle_id": BATCH_APP}] * 2:
                raise StepFailed(f"the server received {restarts}")
            session.screenshot("batch-results")
            session.press(session.find("push button", "Done", root=sheet))
            session.wait_until(lambda: not session.query(None, "Batch Commands"), "the sheet to close")

        # 7. A fleet alert -------------------------------------------------------------------------------------
        with session.step("a fleet alert is acknowledged on the alerts page"):
            disk = next(alert for alert in fleet.alerts() if alert.get("category") == "disk")
            open_page(session, "Alerts", "View", role="filler")
            choose_segment(session, "View", "Fleet")
            alerts_list = session.find("list", "Fleet alerts")
            row = re.compile(re.escape(disk["title"]) + r", .*")
            session.click(session.find("list item", row, root=alerts_list, timeout=START_TIMEOUT))
            session.press(session.find("push button", "Acknowledge"))
            session.find(None, "Alert acknowledged")
            session.find("list item", re.compile(re.escape(disk["title"]) + r", .*, Handled by " + ACCOUNT),
                         root=alerts_list)
            session.server.wait_for(r"^PUT /api/device_alert -> 200")
            session.wait_until(lambda: next(a for a in fleet.alerts() if a["id"] == disk["id"]).get("acknowledged"),
                               "the server to hold the alert acknowledged")
            session.screenshot("alert-acknowledged")

        # 8. A policy the local agent enforces ------------------------------------------------------------------
        def library_policy():
            policies = read_json(support / "policies.json")
            return policies[0] if policies and len(policies) == 1 else None

        with session.step("a new policy gets its name, this computer, the machine and a keep-alive rule"):
            open_page(session, "Policy Manager", "New Policy", role="push button")
            session.press(session.find("push button", "New Policy"))
            editor = session.find("filler", "Policy Editor")
            name_field = session.find("text", "Policy Name", root=editor)
            type_into(session, name_field, POLICY_NAME)
            session.press_key("Return")
            session.wait_until(lambda: (library_policy() or {}).get("name") == POLICY_NAME, "the policy's name saved")
            # Each change is seen in place before the next, as a user sees it: the list row, then the chips.
            session.find("list item", re.compile(re.escape(POLICY_NAME) + r", .*"))
            session.press(session.find("push button", "This Computer", root=editor))
            session.wait_until(lambda: (library_policy() or {}).get("assignedSerials") == [this_serial],
                               "this computer assigned")
            session.find(None, re.compile(r"Remove .*" + re.escape(this_serial)), root=editor, showing=False)
            session.press(session.find("push button", f"Assign {name}", root=editor))
            session.wait_until(lambda: sorted((library_policy() or {}).get("assignedSerials", []))
                               == sorted([this_serial, serial]), "both machines assigned")

            session.press(session.find("push button", "Add Keep-Alive Rule", root=editor))
            today = WEEKDAYS[datetime.now(timezone.utc).weekday()]
            day = session.scroll_into_view(session.find("check box", today, root=editor), editor)
            if not day.getState().contains(session._pyatspi.STATE_CHECKED):
                session.click(day)
            search = session.find("text", "Search apps or type a bundle ID", root=editor)
            session.set_text(search, KEPT_APP)
            matches = session.find("list", "Matching apps", root=editor)
            match = session.find("list item", re.compile(r"Select .*"), root=matches)
            session.click(session.scroll_into_view(match, editor))
            session.wait_until(lambda: [rule.get("bundleIds") for rule in (library_policy() or {})
                                        .get("keepAliveRules", [])] == [[KEPT_APP]], "the kept-alive app saved")
            rule = library_policy()["keepAliveRules"][0]
            weekday_bit = 1 << ((datetime.now(timezone.utc).weekday() + 1) % 7)
            if not rule["days"] & weekday_bit:
                raise StepFailed(f"the rule's days {rule['days']} leave out today")
            session.screenshot("policy-editor")

        with session.step("Deploy: the server holds the policy with its machines and rule"):
            session.press(session.find("push button", "Deploy"))
            session.find(None, "Deployed 1 policy")
            held = fleet.policies()
            if len(held) != 1 or held[0]["name"] != POLICY_NAME:
                raise StepFailed(f"the server holds {held}")
            if sorted(held[0]["assigned_serials"]) != sorted([this_serial, serial]):
                raise StepFailed(f"the server's policy is assigned to {held[0]['assigned_serials']}")
            if [r["bundle_ids"] for r in held[0]["keep_alive_rules"]] != [[KEPT_APP]]:
                raise StepFailed(f"the server's policy keeps alive {held[0]['keep_alive_rules']}")
            session.server.wait_for(r"^POST /api/policy -> 200")
            # The agent puts the edited policy in force itself (and holds off the server's copy for a while).
            session.wait_until(lambda: (read_json(support / "policy_cache.json") or {}).get("name") == POLICY_NAME,
                               "the edited policy in force on this computer")
            session.screenshot("policy-deployed")

        with session.step("this computer's agent launches the kept-alive app and logs it"):
            session.wait_until(lambda: processes_under(kept_bundle), f"a process of {KEPT_BUNDLE}",
                               timeout=START_TIMEOUT)
            log(f"kept-alive app running: {processes_under(kept_bundle)}")
            open_page(session, "Enforcement Log", "Enforcement Log", role="list")
            session.find("list item", re.compile(rf".*Launched {re.escape(KEPT_APP)} \(rule: .+\)"),
                         timeout=START_TIMEOUT)
            session.screenshot("enforcement-log")

        # 9. A clean-up rule and a share ------------------------------------------------------------------------
        with session.step("a watched folder is added on the folder clean-up page"):
            dumps = session.home / "Pictures" / "dumps"
            dumps.mkdir(parents=True)
            open_page(session, "Folder Cleanup", "Add Folder", role="push button")
            session.press(session.find("push button", "Add Folder"))
            session.choose_file("Choose a folder for Vigilex to keep clean", dumps, "Watch Folder")
            rule_sheet = session.find_window("Cleanup Rule")
            session.press(session.find("push button", "Save", root=rule_sheet))
            session.find(None, "dumps", timeout=START_TIMEOUT)
            session.find(None, str(dumps))
            rules = session.wait_until(lambda: read_json(support / "retention_rules.json"), "the rule saved")
            if [r.get("folderPath") for r in rules] != [str(dumps)]:
                raise StepFailed(f"retention_rules.json holds {rules}")
            session.screenshot("folder-cleanup")

        with session.step("a share is added with its password, which only the keyring holds"):
            open_page(session, "Network Shares", "Add Share", role="push button")
            session.press(session.find("push button", "Add Share"))
            share_sheet = session.find_window("Add Network Share")
            type_into(session, session.find("text", "Address", root=share_sheet), SHARE_ADDRESS)
            type_into(session, session.find("text", "User name", root=share_sheet), SHARE_USER)
            type_into(session, session.find("password text", "Password", root=share_sheet), SHARE_PASSWORD)
            session.screenshot("share-sheet")
            session.press(session.find("push button", "Save", root=share_sheet))
            session.wait_until(lambda: not session.is_showing(share_sheet), "the sheet to close")
            session.find(None, SHARE_TITLE, timeout=START_TIMEOUT)
            shares = session.wait_until(lambda: read_json(support / "monitored_shares.json"), "the share saved")
            if [s.get("address") for s in shares] != [SHARE_ADDRESS] or SHARE_PASSWORD in json.dumps(shares):
                raise StepFailed(f"monitored_shares.json holds {shares}")
            stored = secret_tool(session.env, "lookup", "service",
                                 f"{SECRET_PREFIX}.share-password-{shares[0]['id']}")
            if stored.stdout.strip() != SHARE_PASSWORD:
                raise StepFailed(f"the keyring holds no password for the share ({stored.stderr.strip()})")
            session.screenshot("network-shares")

        # 10. Export -------------------------------------------------------------------------------------------
        with session.step("the settings are exported to a file only its owner reads, without secrets"):
            open_page(session, "Settings", "General", role="push button")
            session.press(session.find("push button", "General"))
            session.press(session.find("push button", "Export Settings…", showing=False))
            session.choose_file("Export Settings", export_file, "Save")
            session.find(None, "Settings exported.", showing=False)
            mode = stat.S_IMODE(os.stat(export_file).st_mode)
            if mode != 0o600:
                raise StepFailed(f"the exported file has mode {oct(mode)}")
            text = export_file.read_text()
            for secret_text in (SHARE_PASSWORD, secret, CONSOLE_PASSWORD):
                if secret_text in text:
                    raise StepFailed("the exported file holds a secret")
            exported = json.loads(text)
            if ([p["name"] for p in exported["policies"]] != [POLICY_NAME] or len(exported["retentionRules"]) != 1
                    or len(exported["monitoredShares"]) != 1):
                raise StepFailed(f"the exported lists: {exported}")
            session.screenshot("settings-exported")

        # 11. The console lock ---------------------------------------------------------------------------------
        with session.step("an app password locks the console"):
            session.press(session.find("push button", "Advanced"))
            section = session.find("frame", "App Lock")
            session.set_text(session.find("password text", "New Password, App Lock", root=section), CONSOLE_PASSWORD)
            session.set_text(session.find("password text", "Confirm Password, App Lock", root=section),
                             CONSOLE_PASSWORD)
            session.press(session.find("push button", "Set Password, App Lock", root=section))
            session.find(None, "Password set.", root=section)
            launch_lock = session.find("check box", "Lock on launch", root=section)
            session.click(session.scroll_into_view(launch_lock, window))
            session.wait_until(lambda: read_json(session.home / ".config/QUAVVigilex/defaults.json")
                               .get("autoLockOnLaunch") is True, "Lock on launch saved")
            lock = session.find("push button", "Lock", root=window)
            session.wait_until(lambda: enabled(session, lock), "the Lock button to be offered")
            session.press(lock)
            session.find("push button", "Unlock", root=window)
            if enabled(session, session.find("push button", "Batch Actions", root=window)):
                raise StepFailed("a locked console offers Batch Actions")
            session.screenshot("console-locked")

        with session.step("after a restart the console starts locked and the password opens it"):
            session.restart_app()
            window = session.find_window("QUAV Vigilex", timeout=START_TIMEOUT)
            unlock = session.find("push button", "Unlock", root=window)
            if enabled(session, session.find("push button", "Batch Actions", root=window)):
                raise StepFailed("the restarted console offers Batch Actions while locked")
            session.screenshot("restarted-locked")
            session.press(unlock)
            prompt = session.find_window("Unlock App")
            session.set_text(session.find("password text", "Password", root=prompt), "not the password")
            session.press(session.find("push button", "Unlock", root=prompt))
            session.wait_until(lambda: not session.is_showing(prompt), "the prompt to close")
            session.find("push button", "Unlock", root=window)
            session.press(session.find("push button", "Unlock", root=window))
            prompt = session.find_window("Unlock App")
            session.find(None, "Incorrect password. Try again.", root=prompt)
            session.set_text(session.find("password text", "Password", root=prompt), CONSOLE_PASSWORD)
            session.press(session.find("push button", "Unlock", root=prompt))
            session.find("push button", "Lock", root=window)
            batch = session.find("push button", "Batch Actions", root=window)
            session.wait_until(lambda: enabled(session, batch), "Batch Actions to be offered again")
            # The restarted agent still enforces the deployed policy.
            session.wait_until(lambda: processes_under(kept_bundle), f"a process of {KEPT_BUNDLE}")
            session.screenshot("restarted-unlocked")


# --- home B: the import ----------------------------------------------------------------------------------------

def second_home(args, export_file):
    exported = json.loads(export_file.read_text())
    with ConsoleSession(args.app, args.server, args.output, server_args=["--no-auth"]) as session:
        support = session.home / ".local/share/QUAVVigilex"
        with session.step("the exported file is imported on a fresh home"):
            session.start_app()
            session.find_window("QUAV Vigilex", timeout=START_TIMEOUT)
            open_page(session, "Settings", "General", role="push button")
            session.press(session.find("push button", "Import Settings…", showing=False))
            alert = session.find_window("Import Settings?")
            session.press(session.find("push button", "Choose File…", root=alert))
            session.choose_file("Import Settings", export_file, "Open")
            session.find(None, "Imported 1 policies, 1 cleanup rules, 1 network shares.", showing=False)
            session.screenshot("settings-imported")
            for name, member in (("policies.json", "policies"), ("retention_rules.json", "retentionRules"),
                                 ("monitored_shares.json", "monitoredShares")):
                if read_json(support / name) != exported[member]:
                    raise StepFailed(f"{name} differs from the exported {member}")

        with session.step("the imported policy, rule and share show on their pages, the share without password"):
            open_page(session, "Policy Manager", "New Policy", role="push button")
            session.find("list item", re.compile(re.escape(POLICY_NAME) + r", 2 machines, 1 keep-alive rules?"))
            session.screenshot("imported-policies")
            open_page(session, "Folder Cleanup", "Add Folder", role="push button")
            session.find(None, "dumps", timeout=START_TIMEOUT)
            session.screenshot("imported-folder-cleanup")
            open_page(session, "Network Shares", "Add Share", role="push button")
            session.find(None, SHARE_TITLE, timeout=START_TIMEOUT)
            share_id = exported["monitoredShares"][0]["id"]
            found = secret_tool(session.env, "lookup", "service", f"{SECRET_PREFIX}.share-password-{share_id}")
            if found.stdout.strip():
                raise StepFailed("the second home has the share's password")
            session.screenshot("imported-network-shares")


def main():
    args = arguments()
    carried = Path(args.carried) if args.carried else Path(args.output) / "carried"
    export_file = carried / "QUAV Vigilex Settings.json"
    if args.second_home:
        second_home(args, export_file)
        log("second home passed")
        return 0
    started = time.monotonic()
    shutil.rmtree(carried, ignore_errors=True)
    carried.mkdir(parents=True)
    walk(args, export_file)
    result = subprocess.run([sys.executable, __file__, "--app", args.app, "--server", args.server,
                             "--idle-app", args.idle_app, "--output", str(Path(args.output) / "second-home"),
                             "--second-home", "--carried", str(carried)], timeout=600)
    if result.returncode != 0:
        raise StepFailed("the second home failed")
    log(f"passed in {time.monotonic() - started:.0f} s")
    return 0


if __name__ == "__main__":
    run(main)
