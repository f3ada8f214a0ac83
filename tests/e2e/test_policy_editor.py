"""The policy editor against the development fleet server: a new policy gets a name, this computer and a clean-up
rule through the form; the library file, the engine's active policy (its cache file) and, after Deploy, the fleet
server all hold it. A tipped button's description reads as plain text."""

import json
import re
import sys
import urllib.request
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from vigilex_e2e import START_TIMEOUT, ConsoleSession, StepFailed, log, run, script_arguments  # noqa: E402

POLICY_NAME = "Front Desk"


def server_policies(base_url):
    """The policies the fleet server holds, in its wire form."""
    with urllib.request.urlopen(base_url + "/policies", timeout=30) as reply:
        return json.load(reply)["policies"]


def read_json(path):
    """The file's JSON, or None while it is missing or half written."""
    try:
        return json.loads(path.read_text())
    except (OSError, ValueError):
        return None


def main():
    args = script_arguments(__doc__)
    with ConsoleSession(args.app, args.server, args.output, server_args=["--no-auth"]) as session:
        support = session.home / ".local/share/QUAVVigilex"
        library_file = support / "policies.json"
        cache_file = support / "policy_cache.json"
        folder = str(session.home / "shared" / "Capture")

        def library_policy():
            policies = read_json(library_file)
            return policies[0] if policies and len(policies) == 1 else None

        with session.step("a new policy opens in the editor"):
            session.start_app()
            session.find_window("QUAV Vigilex")
            session.click(session.find(None, re.compile(r"Policy Manager(, .*)?"), timeout=START_TIMEOUT))
            session.press(session.find("push button", "New Policy"))
            session.find(None, "Assigned Machines")
            session.find(None, "No machines assigned yet.")

        with session.step("its name, This Computer and a clean-up rule are saved as they are made"):
            name = session.find("text", "Policy Name")
            session.set_text(name, "")
            session.type_keys(name, POLICY_NAME)
            session.press_key("Return")
            session.wait_until(lambda: (library_policy() or {}).get("name") == POLICY_NAME, "the name in policies.json")

            session.press(session.find("push button", "This Computer"))
            session.wait_until(lambda: (library_policy() or {}).get("assignedSerials"), "a serial in policies.json")
            serial = library_policy()["assignedSerials"][0]
            log(f"this computer: {serial}")
            remove = session.find(None, f"Remove {serial}")
            # Its tool tip is read by a screen reader as its description, as plain text (the tip's markup, which
            # keeps outside text literal on screen, is not read aloud).
            if remove.description != f"Remove {serial}":
                raise StepFailed(f"the remove button's description reads {remove.description!r}")

            session.press(session.find("push button", "Add Cleanup Rule"))
            session.find("push button", "Delete New Cleanup Rule", timeout=START_TIMEOUT)
            path_field = session.find("text", "Folder path")
            session.type_keys(path_field, folder)
            session.press_key("Return")
            session.wait_until(
                lambda: [rule.get("folderPath") for rule in (library_policy() or {}).get("retentionRules", [])]
                == [folder], "the clean-up rule in policies.json")
            session.screenshot("policy-editor")

        with session.step("the engine's active policy is the edited one"):
            policy_id = library_policy()["id"]
            session.wait_until(lambda: (read_json(cache_file) or {}).get("id") == policy_id,
                               "the active policy in policy_cache.json")
            cached = read_json(cache_file)
            if [rule.get("folderPath") for rule in cached.get("retentionRules", [])] != [folder]:
                raise StepFailed(f"the active policy lacks the clean-up rule: {cached}")

        with session.step("Deploy: the fleet server holds the policy with its machine and rule"):
            session.press(session.find("push button", "Deploy"))
            session.find(None, "Deployed 1 policy")
            held = server_policies(session.server.base_url)
            if len(held) != 1 or held[0].get("name") != POLICY_NAME:
                raise StepFailed(f"the server holds {held}")
            if held[0].get("assigned_serials") != [serial]:
                raise StepFailed(f"the server's policy is assigned to {held[0].get('assigned_serials')}")
            rules = held[0].get("retention_rules") or []
            if [rule.get("folder_path") for rule in rules] != [folder]:
                raise StepFailed(f"the server's policy has the clean-up rules {rules}")
            session.screenshot("policy-deployed")
    log("passed")
    return 0


if __name__ == "__main__":
    run(main)
