"""A fleet machine's telemetry on its page, against a fleet server whose simulated machines report a sample a
minute with a week of history: System Scout shows the newest sample, both trend charts have points, choosing
"7d" sends hours=168 and the charts then hold the week; a screenshot shows the charts."""

import json
import re
import sys
import urllib.parse
import urllib.request
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from vigilex_e2e import START_TIMEOUT, ConsoleSession, StepFailed, log, script_arguments  # noqa: E402

CHART_POINTS = re.compile(r"(\d+) points, (\d+) hours")
UPDATED_RECENTLY = re.compile(r"Updated (in \d+ sec\.|\d+ sec\. ago|1 min\. ago|2 min\. ago)")


def get(base_url, path, **query):
    url = base_url + "/" + path + ("?" + urllib.parse.urlencode(query) if query else "")
    with urllib.request.urlopen(url, timeout=60) as reply:
        return json.load(reply)


def newest_sample(base_url, serial):
    samples = get(base_url, "device_telemetry", serial=serial, hours=1)["telemetry"]
    return max(samples, key=lambda sample: sample["created_at"]) if samples else None


def main():
    args = script_arguments(__doc__)
    with ConsoleSession(args.app, args.server, args.output, server_args=["--demo-machines", "3", "--no-auth"]) \
            as session:
        base_url = session.server.base_url
        # A machine that reports now and has reported for the whole week.
        chosen = None
        for machine in get(base_url, "fleet_machines")["machines"]:
            serial, name = machine["serial"], machine.get("display_name")
            if not name or not newest_sample(base_url, serial):
                continue
            week = get(base_url, "device_telemetry", serial=serial, hours=168)["telemetry"]
            if len(week) > 24 * 60 * 6:
                chosen = (serial, name)
                break
        if not chosen:
            raise StepFailed("no simulated machine has a week of telemetry")
        serial, name = chosen
        log(f"machine {name} ({serial})")

        def chart_points(chart):
            match = CHART_POINTS.fullmatch(chart.description or "")
            return (int(match.group(1)), int(match.group(2))) if match else (0, 0)

        with session.step("the machine's page shows System Scout with the newest sample"):
            session.start_app()
            session.find_window("QUAV Vigilex")
            session.choose_machine(name)
            updated = session.find("label", UPDATED_RECENTLY, timeout=START_TIMEOUT, showing=False)
            newest = newest_sample(base_url, serial)
            log(f"{updated.name}; newest sample {newest['created_at']}: model {newest['model']}, "
                f"address {newest['local_ip']}")
            for value in (newest["model"], newest["local_ip"]):
                session.find("label", value, showing=False)
            session.find("progress bar", "CPU", showing=False)

        with session.step("both trend charts hold the day's points"):
            scout = session.find(None, "Scout Trends chart", showing=False)
            network = session.find(None, "Network Scout Trends chart", showing=False)
            for chart in (scout, network):
                session.wait_until(lambda chart=chart: chart_points(chart)[0] > 0 and chart_points(chart)[1] == 24,
                                   f"{chart.name} to have points")
            log(f"24 h: {scout.description}; {network.description}")

        with session.step("choosing 7d sends hours=168 and the charts hold the week"):
            week_asked = re.compile(r"GET /api/device_telemetry\?serial=" + re.escape(serial) + r"&hours=168 -> 200")
            asked_before = sum(1 for line in session.server.lines if week_asked.search(line))
            session.click(session.find("radio button", "7d", root=session.find(None, "Range")))
            session.wait_until(lambda: sum(1 for line in session.server.lines if week_asked.search(line)) > asked_before,
                               "the page to ask for 168 hours")
            for chart in (scout, network):
                session.wait_until(lambda chart=chart: chart_points(chart)[0] > 0 and chart_points(chart)[1] == 168,
                                   f"{chart.name} to show the week", timeout=60)
            log(f"7 d: {scout.description}; {network.description}")

        with session.step("a screenshot of the charts"):
            # The page scrolls until the Scout Trends chart stands near its top.
            bars = [node for node in session.query("scroll bar", None, showing=False)
                    if node.queryComponent().getExtents(0).height > 200]
            if bars:
                value = bars[0].queryValue()
                top = scout.queryComponent().getExtents(0).y
                page_top = bars[0].queryComponent().getExtents(0).y
                value.currentValue = max(0.0, min(value.maximumValue, value.currentValue + top - page_top - 60))
                session.wait_until(lambda: session.is_showing(network), "the charts to be on screen")
            session.screenshot("telemetry-charts")
    log("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
