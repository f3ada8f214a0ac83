"""Fleet settings from a fresh home: a secret the fleet server issued, pasted into the General tab, pairs this
computer ("Paired"); in agent mode "Send Test Push" reaches the server as a test alert; and the fleet management
page captures a folder of the shared area and lists the uploaded payload."""

import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from vigilex_e2e import START_TIMEOUT, ConsoleSession, log, script_arguments  # noqa: E402

ACCOUNT = "E2E Studio"
PAYLOAD_NAME = "Harbour Hall"


def open_page(session, title, landmark):
    row = session.find(None, re.compile(re.escape(title) + r"(, .*)?"), timeout=START_TIMEOUT)
    session.click(row)
    session.find(None, landmark, showing=False)


def main():
    args = script_arguments(__doc__)
    with ConsoleSession(args.app, args.server, args.output, server_args=["--issue-secret", ACCOUNT]) as session:
        secret = session.server.wait_for(r'Issued fleet secret for account "E2E Studio": id \d+, secret ([0-9a-f]{64})')
        secret = secret.group(1)
        shared = Path(session.home) / "shared" / "Morvane"
        (shared / "presets").mkdir(parents=True, exist_ok=True)
        (shared / "presets" / "look.xml").write_text("<look/>")

        with session.step("the pasted secret pairs this computer"):
            session.start_app()
            session.find_window("QUAV Vigilex", timeout=START_TIMEOUT)
            open_page(session, "Settings", "General")
            session.set_text(session.find("text", "Photographer Account"), ACCOUNT)
            # The heartbeat introduces this computer to the server before the secret is asked for.
            session.server.wait_for(r"POST /api/heartbeat -> 200", timeout=START_TIMEOUT)
            field = session.find(None, "Fleet Secret (64-character code)", showing=False)
            # Pasted in upper case; the program reads it as the server issued it.
            session.set_text(field, secret.upper())
            session.press(session.find("push button", "Pair"))
            session.find(None, "Paired — receiving commands and policies", timeout=START_TIMEOUT, showing=False)
            session.screenshot("paired")

        with session.step("Send Test Push reaches the server"):
            session.press(session.find("check box", "Agent Mode", showing=False))
            session.press(session.find("push button", "Send Test Push", showing=False))
            session.find(None, "Sent — check your notifications", timeout=START_TIMEOUT, showing=False)
            session.server.wait_for(r"POST /api/device_alert -> 200")
            session.screenshot("test-push")

        with session.step("a captured folder is uploaded and listed"):
            open_page(session, "Fleet Management", "Enable Scout Reporting")
            session.press(session.find("push button", "Capture & Upload…", showing=False))
            sheet = session.find(None, "Capture Config Payload")
            session.screenshot("capture-sheet")
            session.set_text(session.find("text", "Name", root=sheet), PAYLOAD_NAME)
            session.press(session.find("push button", "Capture & Upload", root=sheet))
            session.find(None, f'Uploaded "{PAYLOAD_NAME}" — ready to deploy from any machine\'s page.',
                         timeout=START_TIMEOUT, showing=False)
            session.server.wait_for(r"POST /api/payload -> 200")
            session.find(None, re.compile(re.escape(PAYLOAD_NAME) + r", /Users/Shared/Morvane · .*"), showing=False)
            session.screenshot("payload-listed")
    log("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
