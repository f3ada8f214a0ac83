"""A fleet machine's page whose telemetry holds 25 address changes: the Network Scout Log lays its first 20 rows
out on the page, each of them showing, with "<n> more events not shown" under them; a note deleted from the page
goes at once, without a question, and the server no longer holds it; a name of 183 characters given to the
machine is shortened in the page's header, whose mute control stays in the window."""

import json
import re
import sys
import urllib.parse
import urllib.request
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from vigilex_e2e import START_TIMEOUT, ConsoleSession, StepFailed, log, script_arguments  # noqa: E402

CHANGES = 25
NOTE = "Router in the back office replaced"


def call(base_url, method, path, body=None, **query):
    url = base_url + "/" + path + ("?" + urllib.parse.urlencode(query) if query else "")
    data = json.dumps(body).encode() if body is not None else None
    request = urllib.request.Request(url, data=data, method=method, headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=30) as reply:
        return json.load(reply)


def main():
    args = script_arguments(__doc__)
    server_args = ["--demo-machines", "3", "--no-auth"]
    with ConsoleSession(args.app, args.server, args.output, server_args=server_args) as session:
        base_url = session.server.base_url
        # A machine of its own (the simulated ones answer with telemetry of their own making), reporting a
        # sample of a simulated machine with its address changing every time.
        latest = None
        for machine in call(base_url, "GET", "fleet_machines")["machines"]:
            samples = call(base_url, "GET", "device_telemetry", serial=machine["serial"], hours=1)["telemetry"]
            if samples:
                latest = samples[0]
                break
        if latest is None:
            raise StepFailed("no simulated machine reports telemetry")
        serial = "QVE2E0000042"
        for i in range(CHANGES):
            sample = {key: value for key, value in latest.items() if key not in ("id", "created_at")}
            sample["serial"] = serial
            sample["local_ip"] = f"10.77.0.{i + 1}"
            call(base_url, "POST", "device_telemetry", sample)
        call(base_url, "POST", "device_notes", {"serial": serial, "author": "Agent", "note": NOTE})
        listed = [m for m in call(base_url, "GET", "fleet_machines")["machines"] if m["serial"] == serial]
        if not listed:
            raise StepFailed("the server does not list the reporting machine")
        name = listed[0].get("display_name") or serial
        log(f"machine {name} ({serial}) with {CHANGES} address changes")

        def scroll_down(times):
            page = session.find("filler", name)
            for _ in range(times):
                session.click(page, button=5)

        with session.step("the Network Scout Log shows its 20 rows on the page"):
            session.start_app()
            session.find_window("QUAV Vigilex")
            session.choose_machine(name)
            session.find(None, re.compile(r"\d+ more events not shown"), timeout=START_TIMEOUT, showing=False)
            log_list = session.find("list", "Network Scout Log", showing=False)
            rows = session.wait_until(
                lambda: [r for r in session.descendants(log_list) if session.role_of(r) == "list item"],
                "the log's rows", timeout=START_TIMEOUT)
            if len(rows) != 20:
                raise StepFailed(f"the log has {len(rows)} rows, not 20")
            hidden = [r.name for r in rows if not session.is_showing(r)]
            if hidden:
                raise StepFailed(f"rows of the log are cut off inside it: {hidden}")
            scroll_down(22)
            session.screenshot("network-scout-log")

        with session.step("a note is deleted at once, without a question"):
            session.find(None, NOTE, showing=False, timeout=START_TIMEOUT)
            delete = session.find("push button", "Delete Note", showing=False)
            session.press(delete)
            session.find(None, "Note deleted", showing=False, timeout=30)
            if session.query("push button", "Delete", showing=False):
                raise StepFailed("deleting the note asked a question")
            notes = call(base_url, "GET", "device_notes", serial=serial)["notes"]
            if any(note["note"] == NOTE for note in notes):
                raise StepFailed(f"the server still holds the note: {notes}")
            session.wait_until(lambda: not session.query(None, NOTE, showing=False), "the note gone from the page")
            session.screenshot("note-deleted")

        with session.step("a long name is shortened in the header"):
            long_name = ("Studio Booth North Wing Second Floor " * 6)[:183]
            session.press(session.find("push button", "Rename this machine", showing=False))
            session.set_text(session.find(None, "Machine name", showing=False), long_name)
            session.press(session.find("push button", "Save name", showing=False))
            session.find(None, long_name, showing=False, timeout=START_TIMEOUT)
            mute = session.find("push button", "Mute alerts for this machine", showing=False)
            page = session.find("filler", re.compile(re.escape(name) + "|" + re.escape(long_name)))
            for _ in range(20):
                session.click(page, button=4)
            session.wait_until(lambda: session.is_showing(mute), "the mute control in the window")
            session.screenshot("long-name-header")
    log("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
