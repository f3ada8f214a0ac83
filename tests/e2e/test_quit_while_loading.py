"""Ending the app while a fleet machine's page loads: the page is opened against a fleet server that answers
telemetry 8 seconds late, and while it shows "Loading telemetry…" the app is sent SIGTERM, as the desktop ends
it. The app ends with status 0, and its output holds no sanitizer report (the asan build's checks run in it)."""

import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from vigilex_e2e import START_TIMEOUT, ConsoleSession, StepFailed, fleet_get, log, script_arguments  # noqa: E402

# What AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer print when they find something.
SANITIZER_REPORT = re.compile(r"ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: \w+Sanitizer")
TELEMETRY_ANSWERED = re.compile(r"^GET /api/device_telemetry")


def main():
    args = script_arguments(__doc__)
    server_args = ["--demo-machines", "3", "--no-auth", "--reply-delay", "GET", "device_telemetry", "8000"]
    with ConsoleSession(args.app, args.server, args.output, server_args=server_args) as session:
        name = next(m["display_name"] for m in fleet_get(session.server.base_url, "fleet_machines")["machines"]
                    if m.get("display_name"))
        log(f"machine {name}")

        with session.step("the machine's page opens and loads its telemetry"):
            session.start_app()
            session.find_window("QUAV Vigilex")
            session.choose_machine(name)
            session.find("label", "Loading telemetry\u2026", timeout=START_TIMEOUT)

        with session.step("SIGTERM while the telemetry is on its way: the app ends cleanly"):
            app = session.app
            app.terminate()
            try:
                status = app.wait(START_TIMEOUT)
            except Exception as error:  # noqa: BLE001 - named in the failure
                raise StepFailed(f"the app did not end after SIGTERM: {error}") from error
            log(f"app ended with status {status}")
            if any(TELEMETRY_ANSWERED.search(line) for line in session.server.lines):
                raise StepFailed("a telemetry reply came before the app ended: the quit did not come mid-load")
            output = (Path(args.output) / "app.log").read_text(errors="replace")
            lines = output.splitlines()
            first = next((index for index, line in enumerate(lines) if SANITIZER_REPORT.search(line)), None)
            if first is not None:
                raise StepFailed("the app's output holds a sanitizer report:\n" + "\n".join(lines[first:first + 30]))
            if status != 0:
                raise StepFailed(f"the app ended with status {status}")
    log("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
