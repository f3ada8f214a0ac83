"""The dashboard against a fleet server with simulated machines: its Storage card shows the disk figures that
statvfs gives for the file system the app measures ("/"), its Fleet card counts the roster's machines (the
simulated ones and this computer), a pause chosen from the tray's "Pause Enforcement…" window reads
"Paused" on the dashboard without a reload, its This Computer card reads the system's version (three numbers,
the point release kept; none where os-release numbers no release) to a screen reader, and after a restart with
the fleet server out of reach the Fleet card's "Policy Sync" reads the sync time stored by an earlier run.

The pause window is driven as a user would: "15 minutes" is one of its default lengths."""

import argparse
import json
import os
import re
import sys
import time
import urllib.request
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from vigilex_e2e import TIME_SCALE, ConsoleSession, StepFailed, log, run  # noqa: E402

GIB = 1073741824.0
# The dashboard rounds to a tenth of a gigabyte; the free space of a shared machine moves a little between the
# app's reading (every 15 seconds) and this script's.
TOLERANCE_GB = 0.15
# The pause length the test chooses (one of the window's defaults: 5, 15, 30 and 60 minutes).
PAUSE_LABEL = "15 minutes"
# A loopback address where no fleet server answers (the discard port).
UNREACHABLE_SERVER = "http://127.0.0.1:9/api"


def arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--app", required=True, help="the built quav-vigilex")
    parser.add_argument("--server", required=True, help="the built fleet-dev-server")
    parser.add_argument("--output", required=True, help="folder for screenshots and logs")
    parser.add_argument("--demo-machines", type=int, default=3, help="how many machines the fleet server simulates")
    return parser.parse_args()


def roster(base_url):
    """The machines the fleet server lists, as the console reads them."""
    with urllib.request.urlopen(base_url + "/fleet_machines", timeout=30) as reply:
        return json.load(reply)["machines"]


def disk_now():
    """What the app's system figures read for the disk: statvfs of "/", total = f_blocks and free = f_bfree
    (blocks kept for the superuser included) in units of f_frsize, used = total - free; in gigabytes."""
    info = os.statvfs("/")
    unit = info.f_frsize or info.f_bsize
    total = info.f_blocks * unit
    free = info.f_bfree * unit
    return total / GIB, (total - free) / GIB, free / GIB


def os_release():
    """The key=value pairs of this machine's os-release file, unquoted."""
    for path in ("/etc/os-release", "/usr/lib/os-release"):
        try:
            lines = Path(path).read_text().splitlines()
        except OSError:
            continue
        pairs = (line.split("=", 1) for line in lines if "=" in line)
        return {key.strip(): value.strip().strip("\"'") for key, value in pairs}
    return {}


def debian_system_version():
    """The version a Debian machine reads as three numbers, its point release kept (12 and 12.11 -> "12.11.0");
    None elsewhere."""
    release = os_release()
    major = release.get("VERSION_ID", "")
    if release.get("ID") != "debian" or not major.isdigit():
        return None
    try:
        point = Path("/etc/debian_version").read_text().strip()
    except OSError:
        point = ""
    version = point if re.fullmatch(re.escape(major) + r"(\.\d+)+", point) else major
    return ".".join((version.split(".") + ["0", "0"])[:3])


def system_version_pattern():
    """What the This Computer card reads as the system's version: on Debian exactly debian_system_version(),
    elsewhere three numbers where os-release numbers its release (VERSION_ID of numbers joined by "."), and
    None where it does not (a rolling release, say): the card then shows no version."""
    wanted = debian_system_version()
    if wanted:
        return re.compile(re.escape(wanted))
    version_id = os_release().get("VERSION_ID", "")
    if len(version_id) <= 32 and re.fullmatch(r"\d+(\.\d+)*", version_id):
        return re.compile(r"\d+\.\d+\.\d+")
    return None


def gigabytes(text):
    """'12.3 GB' -> 12.3; None for anything else (the dashboard's '—')."""
    match = re.fullmatch(r"(\d+\.\d) GB", text.strip())
    return float(match.group(1)) if match else None


def main():
    args = arguments()
    # The console is not paired here: the server answers the roster without a fleet key.
    server_args = ["--demo-machines", str(args.demo_machines), "--no-auth"]
    with ConsoleSession(args.app, args.server, args.output, server_args=server_args) as session:
        simulated = [m["serial"] for m in roster(session.server.base_url) if m["serial"].startswith("QVD")]
        if len(simulated) != args.demo_machines:
            raise StepFailed(f"the fleet server simulates {len(simulated)} machines, not {args.demo_machines}")

        def card(name):
            # Cards below the fold count too: the page scrolls.
            return session.find(None, name, root=dashboard, showing=False)

        def value(card_node, label):
            """The figure of a row of a card: its accessible name is "<label>: <value>"."""
            pattern = re.compile(re.escape(label) + r": (.*)")
            for node in session.query(None, pattern, root=card_node, showing=False):
                return pattern.fullmatch(node.name).group(1)
            raise ValueError(f"no figure named {label!r} in {session.describe(card_node)}")

        with session.step("the main window opens on the dashboard"):
            session.start_app()
            session.find_window("QUAV Vigilex")
            found = session.query("filler", "Dashboard")
            if not found:
                session.click(session.find(None, re.compile(r"Dashboard(, .*)?"), root=session.find(None, "Sidebar")))
            dashboard = session.find("filler", "Dashboard")
            session.find("label", "Dashboard", root=dashboard)

        with session.step("the Storage card shows the disk figures of statvfs(\"/\")"):
            storage = card("Storage")

            def disk_agrees():
                used_text = value(storage, "Used")
                free_text = value(storage, "Available")
                parts = used_text.split(" / ")
                if len(parts) != 2:
                    return None
                shown_used, shown_total, shown_free = gigabytes(parts[0]), gigabytes(parts[1]), gigabytes(free_text)
                total, used, free = disk_now()
                log(f"dashboard: used {used_text!r}, available {free_text!r}; statvfs: total {total:.2f} GB, "
                    f"used {used:.2f} GB, free {free:.2f} GB")
                if None in (shown_used, shown_total, shown_free):
                    return None
                close = (abs(shown_total - total) <= 0.051 and abs(shown_used - used) <= TOLERANCE_GB
                         and abs(shown_free - free) <= TOLERANCE_GB)
                return close and (used_text, free_text)

            # The monitor measures every 15 seconds: a figure read while the disk changed is read again.
            shown = session.wait_until(disk_agrees, "the Storage card to agree with statvfs(\"/\")",
                                       timeout=45 * TIME_SCALE)
            log(f"Storage card agrees: {shown}")

        with session.step("the Fleet card counts the simulated machines and this computer"):
            fleet = card("Fleet")
            expected = str(len(simulated) + 1)
            session.wait_until(lambda: value(fleet, "Machines") == expected,
                               f"the Fleet card to count {expected} machines (it shows {value(fleet, 'Machines')!r})")
            log(f"Fleet card: Machines {expected}")

        with session.step("before any pause the dashboard does not read Paused"):
            this_computer = card("This Computer")
            before = session.wait_until(lambda: value(this_computer, "Enforcement"), "the Enforcement figure")
            if before == "Paused":
                raise StepFailed("enforcement reads Paused before any pause")
            log(f"This Computer: Enforcement {before!r}")
            session.screenshot("dashboard")

        with session.step("the tray's Pause Enforcement… opens the pause window"):
            session.press(session.tray_menu_item("Pause Enforcement…"))
            window = session.find_window("Pause Enforcement")
            choice = session.find("push button", PAUSE_LABEL, root=window)
            session.screenshot("pause-window")

        with session.step(f"a pause of {PAUSE_LABEL} reads Paused on the dashboard without a reload"):
            session.press(choice)
            session.wait_until(lambda: value(this_computer, "Enforcement") == "Paused",
                               "the This Computer card to read Enforcement: Paused")
            session.screenshot("dashboard-paused")

        # The card has taken new values since it was laid out (the pause): each refresh names its rows again.
        with session.step("the This Computer card reads the system's name once and its version to a screen reader"):
            name = os_release().get("NAME")
            if name and len(session.query(None, name, root=this_computer, showing=False)) != 1:
                raise StepFailed(f"the system's name {name!r} is not read exactly once in the This Computer card")
            version = system_version_pattern()
            if version:
                shown = session.find("label", version, root=this_computer, showing=False)
                log(f"This Computer: {name!r} {shown.name!r}")
            else:
                shown = session.query("label", re.compile(r"\d+\.\d+\.\d+"), root=this_computer, showing=False)
                if shown:
                    raise StepFailed(f"the card reads the version {shown[0].name!r}; os-release numbers no release")
                log(f"This Computer: {name!r}, no version (os-release numbers no release)")

        with session.step("after a restart without the fleet server, Policy Sync reads the stored time"):
            session._stop(session.app)
            log(f"app ended with status {session.app.returncode}")
            defaults_file = session.home / ".config" / "QUAVVigilex" / "defaults.json"
            defaults = json.loads(defaults_file.read_text()) if defaults_file.exists() else {}
            defaults["lastPolicySyncTimestamp"] = time.time() - 2 * 3600 - 60
            defaults_file.parent.mkdir(parents=True, exist_ok=True)
            defaults_file.write_text(json.dumps(defaults))
            reachable = session.app_environment

            def unreachable():
                env = reachable()
                env["VIGILEX_FLEET_URL"] = UNREACHABLE_SERVER
                return env

            session.app_environment = unreachable
            session.start_app(log_name="app-2.log")
            session.find_window("QUAV Vigilex")
            if not session.query("filler", "Dashboard"):
                session.click(session.find(None, re.compile(r"Dashboard(, .*)?"), root=session.find(None, "Sidebar")))
            dashboard = session.find("filler", "Dashboard")
            fleet = card("Fleet")
            session.wait_until(lambda: value(fleet, "Policy Sync") == "2 hours ago",
                               f"the Fleet card to read Policy Sync: 2 hours ago "
                               f"(it shows {value(fleet, 'Policy Sync')!r})")
            log("Fleet card: Policy Sync 2 hours ago")
            session.screenshot("dashboard-after-restart")
    log("passed")
    return 0


if __name__ == "__main__":
    run(main)
