"""The policy pages against the development fleet server: a new policy is deployed and the server holds it in its
wire form (snake_case keys); deleted, the server no longer holds it; settings imported in the Settings window while
the Policy Manager is open show there at once, and a rename afterwards keeps the imported policies; the pause window
pauses enforcement for 30 minutes and the enforcement log and the tray menu read paused."""

import json
import re
import sys
import urllib.request
import uuid
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from vigilex_e2e import START_TIMEOUT, ConsoleSession, StepFailed, log, run, script_arguments  # noqa: E402


def server_policies(base_url):
    """The policies the fleet server holds, in its wire form."""
    with urllib.request.urlopen(base_url + "/policies", timeout=30) as reply:
        return json.load(reply)["policies"]


def library_names(session):
    """The names of the policies in the policy library file, or None while it cannot be read."""
    try:
        policies = json.loads((session.home / ".local/share/QUAVVigilex/policies.json").read_text())
    except (OSError, ValueError):
        return None
    return [policy.get("name") for policy in policies]


def write_settings_file(path, names):
    """A settings file as the Settings window exports it, holding policies of these names and nothing else."""
    policies = [{"id": str(uuid.uuid4()).upper(), "name": name} for name in names]
    path.write_text(json.dumps({"formatVersion": 1, "preferences": {}, "policies": policies, "retentionRules": [],
                                "monitoredShares": []}, indent=2))


def click_near_right_end(session, accessible):
    """A click just inside the right end of the object: the Settings window, which nothing here closes, stands
    over the main window's left part."""
    extents = accessible.queryComponent().getExtents(session._pyatspi.DESKTOP_COORDS)
    x, y = extents.x + extents.width - 8, extents.y + extents.height // 2
    log(f"click at {x},{y} on {session.describe(accessible)}")
    session._pyatspi.Registry.generateMouseEvent(x, y, "b1c")


def main():
    args = script_arguments(__doc__)
    # The console is not paired here: the server answers without a fleet key.
    with ConsoleSession(args.app, args.server, args.output, server_args=["--no-auth"]) as session:
        with session.step("the policy manager opens from the sidebar"):
            session.start_app()
            session.find_window("QUAV Vigilex")
            session.click(session.find(None, re.compile(r"Policy Manager(, .*)?"), timeout=START_TIMEOUT))
            session.find(None, "No Policy Selected")

        with session.step("New Policy, then Deploy: the server holds the policy in snake_case"):
            session.press(session.find("push button", "New Policy"))
            session.find(None, "Policy Name")
            session.press(session.find("push button", "Deploy"))
            session.find(None, "Deployed 1 policy")
            held = server_policies(session.server.base_url)
            if len(held) != 1 or held[0].get("name") != "New Policy":
                raise StepFailed(f"the server holds {held}")
            for key in ("assigned_serials", "keep_alive_rules", "restart_schedule", "update_policy"):
                if key not in held[0]:
                    raise StepFailed(f"the policy on the server lacks {key!r}: {sorted(held[0])}")
            if "assignedSerials" in held[0]:
                raise StepFailed("the policy on the server carries property-name keys")
            session.screenshot("policy-deployed")

        with session.step("deleting it removes it from the server, without a question"):
            session.press(session.find("push button", "Delete Policy"))
            session.find(None, "Deleted 1 policy")
            session.wait_until(lambda: not server_policies(session.server.base_url), "the server to drop the policy")
            session.find(None, "No Policy Selected")

        with session.step("the pause window pauses enforcement for 30 minutes"):
            session.press(session.tray_menu_item("Pause Enforcement…"))
            window = session.find_window("Pause Enforcement")
            session.screenshot("pause-window")
            session.press(session.find("push button", "30 minutes", root=window))
            session.wait_until(lambda: not session.is_showing(window), "the pause window to close")

        with session.step("the enforcement log reads paused"):
            session.click(session.find(None, re.compile(r"Enforcement Log(, .*)?")))
            session.find(None, "Paused")
            session.find(None, re.compile(r"— resumes in (30m|29m)"))
            session.find(None, re.compile(r".*Enforcement paused for 30 minutes"))
            session.screenshot("enforcement-log")

        with session.step("the tray menu reads paused"):
            paused = session.tray_menu_item(re.compile(r"Enforcement paused — resumes in (30m|29m)"))
            log(f"tray: {session.describe(paused)}")
            session.find("menu item", "Resume Enforcement", root=paused.parent)
            session.screenshot("tray-paused")
            session.press_key("Escape")

        # Last: the Settings window stays open over the main window (nothing here closes it).
        with session.step("settings imported in the Settings window show in the open Policy Manager"):
            session.click(session.find(None, re.compile(r"Policy Manager(, .*)?")))
            session.press(session.find("push button", "New Policy"))
            session.wait_until(lambda: library_names(session) == ["New Policy"], "the new policy in policies.json")
            settings_file = session.home / "imported-settings.json"
            write_settings_file(settings_file, ["Imported A", "Imported B"])
            session.press(session.tray_menu_item("Settings…"))
            settings = session.find_window("Settings")
            session.press(session.find("push button", "Import Settings…", root=settings))
            alert = session.find_window("Import Settings?")
            session.press(session.find("push button", "Choose File…", root=alert))
            session.choose_file("Import Settings", settings_file, "Open")
            session.find(None, "Imported 2 policies, 0 cleanup rules, 0 network shares.", root=settings)
            if library_names(session) != ["Imported A", "Imported B"]:
                raise StepFailed(f"policies.json holds {library_names(session)}")
            main_window = session.find_window("QUAV Vigilex")
            name = session.find("text", "Policy Name", root=main_window)
            session.wait_until(lambda: session.text_of(name) == "Imported A", "the imported policy in the editor")
            session.find(None, re.compile(r"Imported B(, .*)?"), root=main_window)
            session.screenshot("policies-imported")

        with session.step("a rename afterwards keeps both imported policies in the file"):
            click_near_right_end(session, name)  # the main window comes in front
            session.set_text(name, "")
            session.type_keys(name, "Imported A renamed")
            session.press_key("Return")
            session.wait_until(lambda: library_names(session) == ["Imported A renamed", "Imported B"],
                               "the renamed policy beside the other imported one in policies.json")
            session.screenshot("imported-policy-renamed")
    log("passed")
    return 0


if __name__ == "__main__":
    run(main)
