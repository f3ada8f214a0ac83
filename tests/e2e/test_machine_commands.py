"""A fleet machine's commands and notes against a fleet server with three simulated machines: "Restart Computer"
asks first and, confirmed, the server holds one "restart" for that machine while the page reads "Restart command
queued (ID: n)"; a note saved on the page is read back after the page is opened again."""

import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from vigilex_e2e import START_TIMEOUT, ConsoleSession, StepFailed, fleet_get, log, script_arguments  # noqa: E402

RESTART_LINE = re.compile(r'POST /api/device_command -> 200 .*command \{"command":"restart"\}')
NOTE = "Lens cleaned by the front desk"


def main():
    args = script_arguments(__doc__)
    server_args = ["--demo-machines", "3", "--no-auth"]
    with ConsoleSession(args.app, args.server, args.output, server_args=server_args) as session:
        base_url = session.server.base_url
        machines = [m for m in fleet_get(base_url, "fleet_machines")["machines"] if m.get("display_name")]
        if len(machines) < 2:
            raise StepFailed("the demo fleet has fewer than two named machines")
        serial, name = machines[0]["serial"], machines[0]["display_name"]
        other = machines[1]["display_name"]
        log(f"machine {name} ({serial})")

        def scroll_down(times=6):
            # The wheel over the page brings the sections below into the window for the screenshots.
            page = session.find("filler", name)
            for _ in range(times):
                session.click(page, button=5)

        def open_page(machine):
            session.choose_machine(machine)
            return session.find("push button", "Restart Computer", timeout=START_TIMEOUT, showing=False)

        with session.step("the machine's page opens with its commands"):
            session.start_app()
            session.find_window("QUAV Vigilex")
            restart = open_page(name)
            session.screenshot("machine-commands")

        with session.step("Restart Computer asks, then the server holds the restart"):
            session.press(restart)
            confirm = session.find("push button", "Restart")
            session.screenshot("restart-question")
            if any(RESTART_LINE.search(line) for line in session.server.lines):
                raise StepFailed("the restart was sent before it was confirmed")
            session.press(confirm)
            line = session.find(None, re.compile(r"Restart command queued \(ID: (\d+)\)"), showing=False, timeout=30)
            command_id = re.search(r"\d+", line.name).group(0)
            session.server.wait_for(RESTART_LINE.pattern)
            restarts = [line for line in session.server.lines if RESTART_LINE.search(line)]
            if len(restarts) != 1:
                raise StepFailed(f"the server received {len(restarts)} restart commands")
            log(f"restart queued as command {command_id}")
            scroll_down(30)
            session.screenshot("restart-queued")

        with session.step("a note saved on the page is read back after reopening it"):
            field = session.find(None, "Add a note\u2026", showing=False)
            session.set_text(field, NOTE)
            send = session.find("push button", "Send Note", showing=False)
            session.wait_until(lambda: send.getState().contains(session._pyatspi.STATE_ENABLED),
                               "Send Note to be enabled")
            session.press(send)
            session.find(None, "Note saved", showing=False, timeout=30)
            notes = fleet_get(base_url, "device_notes", serial=serial)["notes"]
            if not any(note["note"] == NOTE and note["author"] == "Agent" for note in notes):
                raise StepFailed(f"the server holds no such note: {notes}")
            open_page(other)
            session.wait_until(lambda: not session.query(None, NOTE, showing=False),
                               "the other machine's page without the note")
            open_page(name)
            session.find(None, NOTE, showing=False, timeout=START_TIMEOUT)
            scroll_down(10)
            session.screenshot("note-read-back")
    log("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
