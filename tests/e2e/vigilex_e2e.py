"""Drives the built quav-vigilex over AT-SPI, as a screen reader or a tester would.

A `ConsoleSession` is one throw-away desktop for one test:

  * Xvfb on a display number it picks itself (-displayfd), 1280x800;
  * a private D-Bus session bus of its own (dbus-daemon with a configuration that activates nothing, so every
    service on it is one this module started), whatever bus the caller runs in;
  * an unlocked throw-away keyring (gnome-keyring-daemon, secrets only) as the secret service on that bus;
  * the accessibility bus (at-spi-bus-launcher, which starts at-spi2-registryd on demand);
  * a system tray on the display (trayer) unless `tray=False`: the app then sits in the tray, as on a desktop;
  * the development fleet server on 127.0.0.1 with a free port (extra flags through `server_args`);
  * the built app in a temporary HOME with its own XDG folders, VIGILEX_FLEET_URL pointing at the server and
    Qt's accessibility bridge always on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON, QT_ACCESSIBILITY).

Every process ends with the session, whatever happens: the harness is a child subreaper, so daemons that fork
away stay its descendants, and leaving the session ends each descendant it started (SIGTERM, then SIGKILL).
A step that fails leaves a screenshot of the whole screen in the output folder; `screenshot(name)` takes one on
request. Each path is printed.

Finding things: `find(role, name)` polls the app's accessible tree until a visible object with that role and
accessible name shows up or the limit passes (never a fixed sleep). Limits are generous, for a loaded 2-core
machine; VIGILEX_E2E_TIME_SCALE multiplies them all. Pressing goes through the Action interface, typing through
EditableText or key events of the accessibility registry, clicks through its mouse events; texts are read
through the Text interface or the accessible name.

The tray: Qt shows its icon through the XEmbed tray protocol when no StatusNotifier host is on the bus, and
leaves both the icon and open pop-up menus out of the app's accessible tree. `open_tray_menu()` therefore
finds the icon's window by name inside the tray host's panel (xwininfo), right-clicks it through the registry,
and takes the menu from the accessibility event that announces it showing, as a screen reader does. Without a
tray (`tray=False`) the app puts the same menu in its main window's menu bar, which is in the tree.

    with ConsoleSession(app, server, output_dir) as session:
        session.start_app()
        with session.step("Settings… opens the settings window"):
            menu = session.open_tray_menu()
            session.press(session.find("menu item", "Settings…", root=menu))
            session.find_window("Settings")

Needs /usr/bin/python3 with Debian's python3-pyatspi, at-spi2-core, xvfb, dbus, gnome-keyring, trayer and
imagemagick (scripts/install-deps installs them).
"""

import argparse
import contextlib
import json
import ctypes
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request
from pathlib import Path

TIME_SCALE = float(os.environ.get("VIGILEX_E2E_TIME_SCALE", "1") or 1)
# How long a control may take to appear or change on a loaded machine.
FIND_TIMEOUT = 30.0 * TIME_SCALE
# How long the app may take from its start to its first window in the accessible tree.
START_TIMEOUT = 90.0 * TIME_SCALE
POLL_INTERVAL = 0.2

_PR_SET_CHILD_SUBREAPER = 36
_PR_SET_PDEATHSIG = 1

_SESSION_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={folder}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class StepFailed(AssertionError):
    """A step of a test did not come true; the message says what was awaited."""


def script_arguments(description, extra=None):
    """The options every script takes (the built app and server, the output folder), and `extra(parser)`'s."""
    parser = argparse.ArgumentParser(description=description.split("\n\n")[0])
    parser.add_argument("--app", required=True, help="the built quav-vigilex")
    parser.add_argument("--server", required=True, help="the built fleet-dev-server")
    parser.add_argument("--output", required=True, help="folder for screenshots and logs")
    if extra:
        extra(parser)
    return parser.parse_args()


def fleet_get(base_url, path, **query):
    """A GET of the fleet server's API, read as JSON."""
    url = base_url + "/" + path + ("?" + urllib.parse.urlencode(query) if query else "")
    with urllib.request.urlopen(url, timeout=30) as reply:
        return json.load(reply)


def fleet_post(base_url, path, body):
    """A POST of a JSON body to the fleet server's API, as a machine sends its reports; gives the reply as JSON."""
    request = urllib.request.Request(base_url + "/" + path, data=json.dumps(body).encode(), method="POST",
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=30) as reply:
        return json.load(reply)


def sidebar_row(title):
    """The accessible name of a sidebar row: its title, then what the row adds after a comma."""
    return re.compile(re.escape(title) + r"(, .*)?")


def log(message):
    print(f"[e2e {time.strftime('%H:%M:%S')}] {message}", flush=True)


def _libc():
    return ctypes.CDLL(None, use_errno=True)


def _x11():
    library = ctypes.CDLL("libX11.so.6")
    library.XStringToKeysym.restype = ctypes.c_ulong
    library.XStringToKeysym.argtypes = [ctypes.c_char_p]
    return library


def _die_with_parent():
    # Runs in the child before exec: a harness killed outright takes its direct children with it.
    _libc().prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def _descendants(root_pid):
    """Every live process below root_pid, children before grandchildren."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            parents.setdefault(int(fields[1]), []).append(int(entry))
        except (OSError, IndexError, ValueError):
            pass  # ended meanwhile
    found, queue = [], [root_pid]
    while queue:
        for child in parents.get(queue.pop(0), []):
            found.append(child)
            queue.append(child)
    return found


def wait_until(predicate, timeout, what, interval=POLL_INTERVAL):
    """Polls predicate() until it gives a true value, which is returned. Errors inside the predicate count as
    "not yet" (an accessible object may vanish while it is read); the last one is named when time runs out.
    A StepFailed from the predicate (a process that ended, say) ends the wait at once."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = predicate()
            if value:
                return value
        except StepFailed:
            raise
        except Exception as error:  # noqa: BLE001 - any failure to read is "not yet"
            last_error = error
        if time.monotonic() >= deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            raise StepFailed(f"timed out after {timeout:.0f} s waiting for {what}{detail}")
        time.sleep(interval)


class FleetServer:
    """The development fleet server on a free loopback port, its output kept for the test to read."""

    def __init__(self, path, args, env):
        self.process = subprocess.Popen([str(path), "--port", "0", *args], env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True, bufsize=1,
                                        preexec_fn=_die_with_parent)
        self.lines = []
        self._changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()
        self.base_url = self.wait_for(r"listening on (http://\S+)$", START_TIMEOUT).group(1)

    def _read(self):
        for line in self.process.stdout:
            with self._changed:
                self.lines.append(line.rstrip("\n"))
                self._changed.notify_all()

    def wait_for(self, pattern, timeout=FIND_TIMEOUT):
        """The first line the server printed that matches pattern, waiting for it up to timeout."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                for line in self.lines:
                    match = regex.search(line)
                    if match:
                        return match
                remaining = deadline - time.monotonic()
                if remaining <= 0 or self.process.poll() is not None:
                    raise StepFailed(f"the fleet server never printed /{pattern}/")
                self._changed.wait(min(remaining, 1.0))


class ConsoleSession:
    def __init__(self, app, server, output_dir, server_args=(), tray=True, screen="1280x800x24"):
        self.app_path = Path(app)
        self.server_path = Path(server)
        self.output_dir = Path(output_dir)
        self.server_args = list(server_args)
        self.tray = tray
        self.screen = screen
        self.app = None
        self.server = None
        self.display = None
        self.home = None
        self.env = None
        self._processes = []
        self._exit_stack = contextlib.ExitStack()
        self._shots = 0
        self._pyatspi = None
        self._shown = []

    # --- the desktop ------------------------------------------------------------------------------------

    def __enter__(self):
        self.output_dir.mkdir(parents=True, exist_ok=True)
        for pattern in ("*.png", "*-tree.txt"):
            for stale in self.output_dir.glob(pattern):
                stale.unlink()
        # Daemons that fork away (the keyring, the accessibility bus) stay below this process.
        if _libc().prctl(_PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
            log("could not become a child subreaper; forked daemons are ended through their own parents")
        previous_term = signal.signal(signal.SIGTERM, self._on_signal)
        self._exit_stack.callback(signal.signal, signal.SIGTERM, previous_term)
        self._exit_stack.callback(self._end_processes)
        try:
            self._start()
        except BaseException:
            self._exit_stack.close()
            raise
        return self

    def __exit__(self, kind, error, trace):
        if kind is not None and not isinstance(error, StepFailed) and self.display:
            # Failures outside a step still leave a picture of the screen.
            with contextlib.suppress(Exception):
                self.screenshot("failure")
        self._exit_stack.close()
        return False

    def _on_signal(self, number, frame):
        raise SystemExit(f"ended by signal {number}")

    def _start(self):
        temporary = Path(tempfile.mkdtemp(prefix="vigilex-e2e-"))
        self._exit_stack.callback(shutil.rmtree, temporary, True)
        self.home = temporary / "home"
        for folder in (".config", ".local/share", ".cache", "run", "Applications", "system-apps", "shared"):
            (self.home / folder).mkdir(parents=True)
        (self.home / "run").chmod(0o700)
        # A writable app bundle beside ours, so that App Management counts as granted (its check is a test write
        # into another app's bundle) and the main window's one-time permissions alert stays away (a test that
        # wants the alert deletes this bundle before it starts the app).
        (self.home / "Applications" / "Studio Sample.app" / "Contents").mkdir(parents=True)
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("VIGILEX_", "QT_", "DBUS_", "GNOME_KEYRING", "AT_SPI", "WAYLAND"))}
        env.update({
            "HOME": str(self.home),
            "XDG_CONFIG_HOME": str(self.home / ".config"),
            "XDG_DATA_HOME": str(self.home / ".local/share"),
            "XDG_CACHE_HOME": str(self.home / ".cache"),
            "XDG_RUNTIME_DIR": str(self.home / "run"),
            "XDG_SESSION_TYPE": "x11",
            "GSETTINGS_BACKEND": "memory",
            "LC_ALL": "C.UTF-8",
            "TZ": "UTC",
        })

        self.display = self._start_xvfb(env)
        env["DISPLAY"] = self.display
        env["DBUS_SESSION_BUS_ADDRESS"] = self._start_session_bus(temporary, env)
        self._start_keyring(env)
        self._start_accessibility_bus(env)
        if self.tray:
            self._start_tray(env)
        self.env = env

        self.server = FleetServer(self.server_path, self.server_args, env)
        self._processes.append(self.server.process)
        log(f"fleet server at {self.server.base_url} ({' '.join(self.server_args) or 'no extra flags'})")

        # This process reads the accessible tree of the same desktop: pyatspi connects on import, so the
        # addresses are set first.
        for key in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "HOME"):
            os.environ[key] = env[key]
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        import pyatspi  # noqa: E402 - needs the session's addresses
        self._pyatspi = pyatspi
        self._listen()

    def _spawn(self, command, env, **options):
        options.setdefault("stdout", subprocess.DEVNULL)
        options.setdefault("stderr", subprocess.DEVNULL)
        process = subprocess.Popen(command, env=env, preexec_fn=_die_with_parent, **options)
        self._processes.append(process)
        return process

    def _start_xvfb(self, env):
        read_end, write_end = os.pipe()
        process = self._spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen, "-nolisten",
                               "tcp", "+extension", "XTEST"], env, pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise StepFailed("Xvfb did not start")
        log(f"Xvfb on :{number} (pid {process.pid})")
        return f":{number}"

    def _start_session_bus(self, temporary, env):
        config = temporary / "session-bus.conf"
        (temporary / "bus").mkdir()
        config.write_text(_SESSION_BUS_CONFIG.format(folder=temporary / "bus"))
        read_end, write_end = os.pipe()
        self._spawn(["dbus-daemon", "--nofork", f"--config-file={config}", f"--print-address={write_end}"], env,
                    pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            address = pipe.readline().strip()
        if not address:
            raise StepFailed("the private session bus did not start")
        return address

    def _start_keyring(self, env):
        # An unlocked keyring in the temporary HOME; the password only unlocks this throw-away store. The
        # daemon forks away (it stays below this subreaper) and owns the secret service's name once ready.
        result = subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets", "--daemonize"],
                                env=env, input="vigilex-e2e", text=True, capture_output=True, timeout=60)
        if result.returncode != 0:
            raise StepFailed(f"the keyring did not start: {result.stderr.strip()}")
        wait_until(lambda: "boolean true" in self._bus_call(
            env, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
            "string:org.freedesktop.secrets").stdout, START_TIMEOUT, "the secret service on the session bus")

    def _bus_call(self, env, destination, path, method, *args):
        return subprocess.run(["dbus-send", "--session", "--print-reply", f"--dest={destination}", path, method,
                               *args],
                              env=env, capture_output=True, text=True, timeout=30)

    def _start_accessibility_bus(self, env):
        self._spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately", "--a11y=1"], env)
        reply = wait_until(lambda: re.search(r'string "([^"]+)"', self._bus_call(
            env, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress").stdout),
            START_TIMEOUT, "the accessibility bus")
        log(f"accessibility bus at {reply.group(1)}")

    def _start_tray(self, env, attempts=3):
        """trayer on the display, up once its panel window is. The tray host is not what is tested: one that
        ends at start (it rarely does on a busy machine) is started again, its output kept in trayer.log."""
        tray_log = open(self.output_dir / "trayer.log", "w")
        self._exit_stack.callback(tray_log.close)
        for attempt in range(1, attempts + 1):
            # The tray host itself need not be accessible: its toolkit's bridge stays off.
            process = self._spawn(["trayer", "--edge", "top", "--align", "right", "--expand", "false",
                                   "--widthtype", "pixel", "--width", "120", "--height", "32",
                                   "--SetDockType", "true"], dict(env, NO_AT_BRIDGE="1"), stdout=tray_log,
                                  stderr=subprocess.STDOUT)

            def panel_shown():
                if process.poll() is not None:
                    raise StepFailed(f"the tray host (trayer) ended at start with status {process.returncode}")
                return subprocess.run(["xwininfo", "-display", env["DISPLAY"], "-name", "panel"],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0

            try:
                wait_until(panel_shown, START_TIMEOUT, "the tray host's panel")
                log("system tray (trayer) on the display")
                return
            except StepFailed as failure:
                tray_log.flush()
                log(f"{failure} (attempt {attempt} of {attempts}; its output: {self.output_dir / 'trayer.log'})")
                if attempt == attempts:
                    raise

    def _end_processes(self):
        # The app first (it may still talk to the others), then everything else this process started,
        # newest first, then whatever forked away below it.
        if self.app:
            self._stop(self.app)
            log(f"app ended with status {self.app.returncode}")
        for process in reversed(self._processes):
            self._stop(process)
        leftovers = _descendants(os.getpid())
        for pid in leftovers:
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGTERM)
        deadline = time.monotonic() + 10
        while leftovers and time.monotonic() < deadline:
            self._reap()
            leftovers = [pid for pid in leftovers if os.path.exists(f"/proc/{pid}")]
            time.sleep(0.1)
        for pid in leftovers:
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGKILL)
        self._reap()

    @staticmethod
    def _reap():
        # Orphans that came to this subreaper are reaped here; Popen objects reap their own.
        with contextlib.suppress(ChildProcessError):
            while True:
                pid, _ = os.waitpid(-1, os.WNOHANG)
                if pid == 0:
                    break

    @staticmethod
    def _stop(process, grace=15):
        if process.poll() is not None:
            return
        process.terminate()
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()

    # --- the app ----------------------------------------------------------------------------------------

    def app_environment(self):
        env = dict(self.env)
        env.update({
            "VIGILEX_FLEET_URL": self.server.base_url,
            "VIGILEX_APPLICATIONS_DIR": str(self.home / "system-apps"),
            "VIGILEX_USER_APPLICATIONS_DIR": str(self.home / "Applications"),
            "VIGILEX_SHARED_DIR": str(self.home / "shared"),
            "VIGILEX_RUNTIME_DIR": str(self.home / "run/quav-vigilex"),
            # The keep-alive unit is written into the temporary HOME; no user manager is asked to load it.
            "VIGILEX_SYSTEMCTL": "true",
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
        })
        return env

    def start_app(self, args=(), log_name="app.log"):
        """Starts the app and waits until it shows in the accessible tree; gives its application object."""
        self.app_log = open(self.output_dir / log_name, "w")
        self._exit_stack.callback(self.app_log.close)
        self.app = subprocess.Popen([str(self.app_path), *args], env=self.app_environment(), stdout=self.app_log,
                                    stderr=subprocess.STDOUT, preexec_fn=_die_with_parent)
        log(f"app started (pid {self.app.pid}), output in {self.output_dir / log_name}")
        return self.app_root(timeout=START_TIMEOUT)

    def restart_app(self, args=()):
        """Ends the app as the desktop does (SIGTERM) and starts it again in the same home, its output in a log of
        its own (app-2.log, app-3.log, ...); gives the new application object."""
        self._stop(self.app)
        log(f"app ended with status {self.app.returncode}")
        self._starts = getattr(self, "_starts", 1) + 1
        return self.start_app(args, log_name=f"app-{self._starts}.log")

    def app_root(self, timeout=FIND_TIMEOUT):
        """The app's application object on the accessibility bus (matched by process id)."""

        def found():
            if self.app.poll() is not None:
                raise StepFailed(f"the app ended with status {self.app.returncode}")
            desktop = self._pyatspi.Registry.getDesktop(0)
            for index in range(desktop.childCount):
                application = desktop.getChildAtIndex(index)
                if application is not None and application.get_process_id() == self.app.pid:
                    application.set_cache_mask(self._pyatspi.Atspi.Cache.NONE)
                    return application
            return None

        return self._wait(found, timeout, "the app on the accessibility bus")

    def wait_until(self, predicate, what, timeout=FIND_TIMEOUT):
        """Waits until predicate() gives a true value (read errors count as "not yet"); gives that value."""
        return self._wait(predicate, timeout, what)

    def _wait(self, predicate, timeout, what):
        def pumped():
            self._pump()
            return predicate()

        return wait_until(pumped, timeout, what)

    # --- finding, reading, acting -----------------------------------------------------------------------

    @staticmethod
    def role_of(accessible):
        return accessible.getRoleName()

    def is_showing(self, accessible):
        return accessible.getState().contains(self._pyatspi.STATE_SHOWING)

    def descendants(self, root, limit=5000):
        """Every object below root, breadth first (at most limit of them)."""
        found, queue = [], [root]
        while queue and len(found) < limit:
            node = queue.pop(0)
            try:
                count = node.childCount
            except Exception:  # noqa: BLE001 - gone meanwhile
                continue
            for index in range(count):
                try:
                    child = node.getChildAtIndex(index)
                except Exception:  # noqa: BLE001
                    continue
                if child is not None:
                    found.append(child)
                    queue.append(child)
        return found

    def query(self, role, name, root=None, showing=True):
        """The objects below root (default: the app) with this role name and accessible name (a string, or a
        compiled pattern that must match the whole name), at this moment."""
        root = root if root is not None else self.app_root()

        def matches(node):
            try:
                if role is not None and self.role_of(node) != role:
                    return False
                if name is not None:
                    text = node.name or ""
                    if hasattr(name, "fullmatch") and not name.fullmatch(text):
                        return False
                    if not hasattr(name, "fullmatch") and text != name:
                        return False
                return not showing or self.is_showing(node)
            except Exception:  # noqa: BLE001
                return False

        return [node for node in self.descendants(root) if matches(node)]

    def find(self, role, name, root=None, timeout=FIND_TIMEOUT, showing=True):
        """Waits until an object with this role and accessible name is below root (showing, by default)."""
        what = f"{role or 'any role'} named {getattr(name, 'pattern', name)!r}"
        found = self._wait(lambda: self.query(role, name, root, showing), timeout, what)
        return found[0]

    def find_window(self, name, timeout=FIND_TIMEOUT):
        """A top-level window of the app by its accessible name (its title)."""
        def window():
            for node in self._children(self.app_root()):
                if node.name == name and self.is_showing(node):
                    return node
            return None
        return self._wait(window, timeout, f"the window {name!r}")

    def _children(self, node):
        return [node.getChildAtIndex(index) for index in range(node.childCount)]

    def actions_of(self, accessible):
        action = accessible.queryAction()
        return [action.getName(index) for index in range(action.nActions)]

    def press(self, accessible, action_name=None):
        """Carries out the object's action named action_name, else its first one ("press", "click", ...)."""
        action = accessible.queryAction()
        names = [action.getName(index) for index in range(action.nActions)]
        if not names:
            raise StepFailed(f"{self.describe(accessible)} has no action")
        index = names.index(action_name) if action_name else 0
        log(f"press {self.describe(accessible)} ({names[index]})")
        if not action.doAction(index):
            raise StepFailed(f"{self.describe(accessible)} refused {names[index]}")

    def set_text(self, accessible, text):
        """Replaces an editable text's contents through the EditableText interface."""
        if not accessible.queryEditableText().setTextContents(text):
            raise StepFailed(f"{self.describe(accessible)} refused its new text")

    def choose_machine(self, name):
        """Chooses a machine in the sidebar: its name in the search field, which brings its row into view, then a
        click on the row once the fleet has listed it."""
        self.set_text(self.find(None, "Search machines"), name)
        self.click(self.find(None, sidebar_row(name), timeout=START_TIMEOUT))

    def choose_file(self, title, path, confirm):
        """Types a path into the desktop's file dialog named `title` and confirms it with the button `confirm`."""
        dialog = self.find_window(title)
        field = self.find("text", re.compile(r"File name:?|Directory:?"), root=dialog)
        self.set_text(field, str(path))
        self.press(self.find("push button", confirm, root=dialog))

    def type_keys(self, accessible, text):
        """Focuses the object and types text as key events through the accessibility registry."""
        accessible.queryComponent().grabFocus()
        wait_until(lambda: accessible.getState().contains(self._pyatspi.STATE_FOCUSED), FIND_TIMEOUT,
                   f"the focus on {self.describe(accessible)}")
        self._pyatspi.Registry.generateKeyboardEvent(0, text, self._pyatspi.KEY_STRING)

    def press_key(self, key_name):
        """One key press and release through the accessibility registry, by X keysym name ("Escape",
        "Return", "Down", "a"), to whatever has the keyboard."""
        keysym = _x11().XStringToKeysym(key_name.encode())
        if not keysym:
            raise StepFailed(f"no key is named {key_name!r}")
        log(f"key {key_name}")
        self._pyatspi.Registry.generateKeyboardEvent(keysym, None, self._pyatspi.KEY_SYM)

    def text_of(self, accessible):
        """What the object shows: its Text contents when it has them, else its accessible name."""
        try:
            text = accessible.queryText()
            return text.getText(0, text.characterCount)
        except NotImplementedError:
            return accessible.name

    def click(self, accessible, button=1):
        """A mouse click in the middle of the object, through the accessibility registry's mouse events."""
        extents = accessible.queryComponent().getExtents(self._pyatspi.DESKTOP_COORDS)
        if extents.width <= 0 or extents.height <= 0:
            raise StepFailed(f"{self.describe(accessible)} has no place on the screen")
        x, y = extents.x + extents.width // 2, extents.y + extents.height // 2
        log(f"click button {button} at {x},{y} on {self.describe(accessible)}")
        self._pyatspi.Registry.generateMouseEvent(x, y, f"b{button}c")

    def describe(self, accessible):
        try:
            return f"[{self.role_of(accessible)} {accessible.name!r}]"
        except Exception:  # noqa: BLE001
            return "[gone]"

    def dump(self, root=None, limit=400):
        """The tree below root as indented lines (role, name, states that matter), for failure reports."""
        root = root if root is not None else self.app_root()
        lines = []

        def walk(node, depth):
            if len(lines) >= limit:
                return
            try:
                states = node.getState()
                flags = "".join(mark for state, mark in ((self._pyatspi.STATE_SHOWING, " showing"),
                                                         (self._pyatspi.STATE_FOCUSED, " focused"),
                                                         (self._pyatspi.STATE_ENABLED, " enabled"))
                                if states.contains(state))
                lines.append(f"{'  ' * depth}{self.describe(node)}{flags}")
                for child in self._children(node):
                    walk(child, depth + 1)
            except Exception as error:  # noqa: BLE001
                lines.append(f"{'  ' * depth}[unreadable: {error}]")

        walk(root, 0)
        return "\n".join(lines)

    # --- tray -------------------------------------------------------------------------------------------

    def tray_icon_center(self, name="QUAV Vigilex", timeout=START_TIMEOUT):
        """Where the app's icon sits in the tray, as a point on the screen. Qt does not put its tray icon in
        the app's accessible tree, and the tray host is no accessible program either: the icon is found as a
        sighted tester finds it, by its window's name among the windows the tray's panel embedded."""

        def find():
            tree = subprocess.run(["xwininfo", "-display", self.display, "-root", "-tree"], env=self.env,
                                  capture_output=True, text=True, timeout=30).stdout
            line_form = re.compile(r'^(\s*)0x[0-9a-f]+ (?:"(.*)"|\(has no name\)):.*?\s(\d+)x(\d+)[+-]-?\d+[+-]-?\d+'
                                   r'\s+\+(-?\d+)\+(-?\d+)\s*$')
            ancestors = []  # (indent, name) of the windows above the line being read
            for line in tree.splitlines():
                match = line_form.match(line)
                if not match:
                    continue
                indent = len(match.group(1))
                ancestors = [(depth, title) for depth, title in ancestors if depth < indent]
                title = match.group(2)
                width, height, x, y = (int(match.group(index)) for index in range(3, 7))
                if title == name and any(above == "panel" for _, above in ancestors) and width > 1:
                    return x + width // 2, y + height // 2
                ancestors.append((indent, title))
            return None

        return self._wait(find, timeout, f"the icon {name!r} in the tray")

    def open_tray_menu(self, name="QUAV Vigilex", timeout=FIND_TIMEOUT):
        """Right-clicks the app's tray icon (a mouse event of the accessibility registry) and gives the menu
        that opens, found by its role and accessible name. Qt leaves open pop-up menus out of the app's tree;
        they are known, as a screen reader knows them, from the event that says they are showing. A click
        that comes while a pop-up just closed can be taken by the closing: the click is repeated every few
        seconds until the menu shows or the time is up."""
        x, y = self.tray_icon_center(name)
        deadline = time.monotonic() + timeout
        while True:
            self._pump()
            since = len(self._shown)
            log(f"right-click on the tray icon at {x},{y}")
            self._pyatspi.Registry.generateMouseEvent(x, y, "b3c")
            remaining = deadline - time.monotonic()
            try:
                return self.find_shown("popup menu", name, since=since, timeout=min(5.0 * TIME_SCALE, remaining))
            except StepFailed:
                if time.monotonic() >= deadline:
                    raise

    def tray_menu_item(self, item, name="QUAV Vigilex", timeout=FIND_TIMEOUT):
        """Opens the tray menu and gives its menu item named `item` (a text or a compiled pattern). A menu that
        closes again before its items are read (a busy display can take the click's release as a click
        outside) is opened again until the time is up."""
        deadline = time.monotonic() + timeout
        while True:
            menu = self.open_tray_menu(name, timeout=max(1.0, deadline - time.monotonic()))
            try:
                return self.find("menu item", item, root=menu, timeout=min(5.0 * TIME_SCALE,
                                                                          max(1.0, deadline - time.monotonic())))
            except StepFailed:
                if time.monotonic() >= deadline:
                    raise
                log(f"the tray menu closed before {item!r} showed; opening it again")
                self.press_key("Escape")

    def open_popup(self, button, name, timeout=FIND_TIMEOUT):
        """Presses a menu button and gives the pop-up menu named `name` that it opens. A menu the app shows again
        (the same object) is not always announced again, so any announced menu of that name that shows counts."""
        self._pump()
        self.press(button)
        return self.find_shown("popup menu", name, since=0, timeout=timeout)

    def scroll_into_view(self, accessible, area, attempts=60):
        """Turns the mouse wheel over `area` (a scrolled page) until `accessible` lies wholly inside it, so that a
        click can reach it; gives the object."""
        for _ in range(attempts):
            self._pump()
            box = area.queryComponent().getExtents(self._pyatspi.DESKTOP_COORDS)
            extents = accessible.queryComponent().getExtents(self._pyatspi.DESKTOP_COORDS)
            below = extents.y + extents.height > box.y + box.height
            above = extents.y < box.y
            if not below and not above:
                return accessible
            # Button 5 turns the wheel down (the page moves up), button 4 up.
            self._pyatspi.Registry.generateMouseEvent(box.x + box.width // 2, box.y + box.height // 2,
                                                      "b5c" if below else "b4c")
            with contextlib.suppress(StepFailed):
                self._wait(lambda: accessible.queryComponent().getExtents(self._pyatspi.DESKTOP_COORDS).y
                           != extents.y, 2.0 * TIME_SCALE, "the page to scroll")
        raise StepFailed(f"{self.describe(accessible)} stays outside {self.describe(area)}")

    def find_shown(self, role, name, since=0, timeout=FIND_TIMEOUT):
        """An object with this role and accessible name that announced it is showing (after the since-th
        announcement) and still shows: pop-up menus and windows."""

        def shown():
            for node in reversed(self._shown[since:]):
                if self.role_of(node) == role and node.name == name and self.is_showing(node):
                    return node
            return None

        return self._wait(shown, timeout, f"a {role} named {name!r} to show")

    def _listen(self):
        self._shown = []

        def on_event(event):
            if event.detail1 and event.source is not None:
                self._shown.append(event.source)

        self._listener = on_event
        self._pyatspi.Registry.registerEventListener(on_event, "object:state-changed:showing")

    def _pump(self):
        """Hands the events that arrived to their listeners."""
        from gi.repository import GLib
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass

    # --- evidence ---------------------------------------------------------------------------------------

    def screenshot(self, name):
        """The whole X screen as <output>/<nn>-<name>.png; gives the path (printed)."""
        self._shots += 1
        safe = re.sub(r"[^A-Za-z0-9_.-]+", "-", name).strip("-") or "shot"
        path = self.output_dir / f"{self._shots:02d}-{safe}.png"
        subprocess.run(["import", "-display", self.display, "-window", "root", str(path)], env=self.env,
                       check=True, capture_output=True, timeout=60)
        log(f"screenshot: {path}")
        return path

    @contextlib.contextmanager
    def step(self, what):
        """One step of a test: logged; on failure a screenshot and the app's tree are written, and the
        failure names the step; the fleet server's lines are written beside them."""
        log(f"step: {what}")
        try:
            yield
        except Exception as error:
            log(f"step failed: {what}: {error}")
            with contextlib.suppress(Exception):
                self.screenshot(f"failed-{what}")
            with contextlib.suppress(Exception):
                tree = self.output_dir / f"{self._shots:02d}-failed-tree.txt"
                tree.write_text(self.dump())
                log(f"accessible tree: {tree}")
            if self.server:
                with contextlib.suppress(Exception):
                    lines = self.output_dir / f"{self._shots:02d}-failed-server.txt"
                    lines.write_text("\n".join(self.server.lines) + "\n")
                    log(f"what the fleet server received: {lines}")
            raise StepFailed(f"{what}: {error}") from error


def run(main):
    """Runs a test's main as the program: its exit status, or 1 with the failed step's reason."""
    try:
        sys.exit(main())
    except StepFailed as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        sys.exit(1)
