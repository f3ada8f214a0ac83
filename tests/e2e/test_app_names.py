"""The fleet's app names in the running app. A venue machine runs two apps and has reported its installed apps,
one of the two among them; its page names the reported app as the machine named it, on its Running Apps card and
its card's menu ("Actions for QUAV Print"), and the app it never reported by its identifier capitalised. Nothing
here tells the app the names: it reads them from the fleet as it runs. The page's Overview/Software switch reads
as one choice of two, the chosen one checked."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from vigilex_e2e import START_TIMEOUT, ConsoleSession, StepFailed, fleet_post, log, script_arguments  # noqa: E402

SERIAL = "VENUE-E2E-7"
PRINT = "com.morvane.QUAV-Print"
UNREPORTED = "com.example.photo-daemon"


def report_machine(base_url):
    """The machine's heartbeats for both apps it runs, and its installed-app report, which lists only one."""
    for app in (PRINT, UNREPORTED):
        fleet_post(base_url, "heartbeat", {"eventcode": "LDN", "serial": SERIAL, "app": app, "version": "5.0.2",
                                           "state": {"agentMode": False}})
    fleet_post(base_url, "device_installed_apps", {"serial": SERIAL, "apps": [
        {"bundle_id": PRINT, "name": "QUAV Print", "version": "5.0.2", "build": "502",
         "path": "/opt/QUAV Print.app", "is_running": True, "is_quav_app": True}]})


def main():
    args = script_arguments(__doc__)
    with ConsoleSession(args.app, args.server, args.output, server_args=["--no-auth"]) as session:
        report_machine(session.server.base_url)

        with session.step("the machine's page names its running apps"):
            session.start_app()
            session.find_window("QUAV Vigilex")
            session.choose_machine(SERIAL)
            section = session.find(None, "Running Apps", timeout=START_TIMEOUT)
            wanted = {PRINT: "QUAV Print", UNREPORTED: "Com.example.photo-daemon"}

            def cards():
                # A card is named by its app and described by its bundle identifier.
                return {card.description: card for card in session.query(None, None, root=section, showing=False)
                        if card.description in wanted}

            read = {}

            def named():
                # The page's installed-app report comes some requests after its status: the cards may show
                # first with the names known so far, and take the reported name when it lands.
                found = cards()
                read.update({bundle_id: card.name for bundle_id, card in found.items()})
                return len(found) == len(wanted) and all(read[b] == n for b, n in wanted.items()) and found

            try:
                found = session.wait_until(named, "both apps' cards to read their names", timeout=START_TIMEOUT)
            except StepFailed as failure:
                raise StepFailed(f"the cards read {read}, not {wanted}") from failure
            for bundle_id, name in wanted.items():
                log(f"{bundle_id}: card {found[bundle_id].name!r}")
                session.find(None, f"Actions for {name}", root=found[bundle_id], showing=False)
            session.scroll_into_view(section, session.find("filler", SERIAL))
            session.screenshot("running-apps-named")

        with session.step("the Overview/Software switch reads as one choice, the chosen one checked"):
            tabs = session.find(None, "Tab")
            checked = session._pyatspi.STATE_CHECKED

            def chosen():
                segments = session.query("radio button", None, root=tabs)
                names = sorted(segment.name for segment in segments)
                if names != ["Overview", "Software"]:
                    raise StepFailed(f"the switch reads as radio buttons {names}: {session.dump(tabs)}")
                return [segment.name for segment in segments if segment.getState().contains(checked)]

            if chosen() != ["Overview"]:
                raise StepFailed(f"the chosen segment reads as {chosen()}, not Overview")
            session.click(session.find("radio button", "Software", root=tabs))
            session.wait_until(lambda: chosen() == ["Software"], "Software alone to read as chosen")
            session.screenshot("software-chosen")
            session.click(session.find("radio button", "Overview", root=tabs))
            session.wait_until(lambda: chosen() == ["Overview"], "Overview alone to read as chosen")

        with session.step("the reported app's menu is named by its name"):
            button = session.find(None, "Actions for QUAV Print", root=section)
            session._pump()
            since = len(session._shown)
            session.press(button)
            menu = session.find_shown("popup menu", "Actions for QUAV Print", since=since)
            session.find("menu item", "Restart App", root=menu)
            session.screenshot("menu-named")
            session.press_key("Escape")
    log("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
