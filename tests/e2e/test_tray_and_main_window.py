"""The app starts against the development fleet server on a desktop with a system tray; its main window and
its tray menu are found by their accessible names; the tray menu opens from the tray icon, closes with Escape,
and its Settings… entry opens the settings window."""

import argparse
import re
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from vigilex_e2e import START_TIMEOUT, ConsoleSession, StepFailed, log, run  # noqa: E402

TRAY_MENU_ENTRIES = ["Pause Enforcement…", "Open QUAV Vigilex", "Restart Services", "Settings…",
                     "Quit QUAV Vigilex"]


def arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--app", required=True, help="the built quav-vigilex")
    parser.add_argument("--server", required=True, help="the built fleet-dev-server")
    parser.add_argument("--output", required=True, help="folder for screenshots and logs")
    parser.add_argument("--server-arg", action="append", default=[], dest="server_args",
                        help="one more argument for the fleet server (may be repeated; --server-arg=--flag)")
    parser.add_argument("--demo-machines", type=int, default=0,
                        help="run the fleet server with this many simulated machines, when it can simulate them")
    return parser.parse_args()


def demo_fleet_arguments(server, count):
    """--demo-machines for a fleet server that lists it in its usage; none (said aloud) for one that does not."""
    if count <= 0:
        return []
    usage = subprocess.run([server, "--help"], capture_output=True, text=True, timeout=60)
    if "--demo-machines" not in usage.stdout + usage.stderr:
        log(f"this fleet server simulates no machines: started without --demo-machines {count}")
        return []
    return ["--demo-machines", str(count)]


def main():
    args = arguments()
    server_args = ["--issue-secret", "e2e-photographer", *demo_fleet_arguments(args.server, args.demo_machines),
                   *args.server_args]
    with ConsoleSession(args.app, args.server, args.output, server_args=server_args) as session:
        with session.step("the app starts against the fleet server"):
            session.start_app()
            # The heartbeat is the one request an unpaired machine sends with success.
            session.server.wait_for(r"^POST /api/heartbeat -> 200", timeout=START_TIMEOUT)

        with session.step("the main window is found by its name"):
            window = session.find_window("QUAV Vigilex")
            log(f"main window: {session.describe(window)}")

        with session.step("the tray menu opens from the icon in the tray"):
            menu = session.open_tray_menu()
            for entry in TRAY_MENU_ENTRIES:
                session.find("menu item", entry, root=menu)
            health = session.query("menu item", re.compile(r"This (Computer|Mac): .+"), root=menu)
            if not health:
                raise StepFailed("the menu names how this computer reports")
            log(f"tray menu: {[session.describe(item) for item in session.query('menu item', None, root=menu)]}")
            session.screenshot("tray-menu")

        with session.step("Escape closes the tray menu"):
            session.press_key("Escape")
            session.wait_until(lambda: not session.is_showing(menu), "the tray menu to close")

        with session.step("Settings… in the tray menu opens the settings window"):
            menu = session.open_tray_menu()
            session.press(session.find("menu item", "Settings…", root=menu))
            settings = session.find_window("Settings")
            log(f"settings window: {session.describe(settings)}")
            session.screenshot("settings-window")
    log("passed")
    return 0


if __name__ == "__main__":
    run(main)
