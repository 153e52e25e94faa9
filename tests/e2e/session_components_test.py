"""End to end: launch at login and global shortcuts driven by the web application itself. The
program runs as shipped against https://velmor.app, which inside this test's private mount and
network namespace (unshare -mn, as root) is a TLS server on 127.0.0.1:443 with a certificate from
a throwaway CA; nothing leaves the namespace and the machine's files are untouched.

The page enables launch at login (the entry is there and starts the program with exactly
"--minimizado"), a start as the entry says shows the window when there is no tray, and a shortcut
the page registered reaches it as pressed then released when pressed with xdotool, and no more
after the page unregistered it.

`session_components_test.py <program> <screenshots> [--runtime=gtk|qt]` (gtk when not given)."""

import os
import shlex
import shutil
import ssl
import subprocess
import sys
import tempfile

from e2e_namespace import serve_names_locally
from e2e_support import (check, close_to, geometry, pixel, run, run_scenarios, runtime_argument, Program,
                         ReportingServer, find_window, screenshot, wait_for)

RUNTIME = runtime_argument()

SERVICE_BACKGROUND = (0x20, 0x30, 0x40)
PAGE = b"""<!doctype html><html><body style="background:#203040"><script>
function report(name, value) {
  fetch('/report', {method: 'POST', body: JSON.stringify({name: name, value: value})});
}
var api = window.__SHELL__;
var presses = [];
async function main() {
  try {
    await api.autostart.enable();
    report('enabled', await api.autostart.isEnabled());
  } catch (error) {
    report('enabled', 'error: ' + error);
  }
  try {
    await api.globalShortcut.register('CommandOrControl+Shift+M', function (event) {
      presses.push(event.state);
      if (presses.length === 2) {
        api.globalShortcut.unregister('CommandOrControl+Shift+M').then(
          function () { report('unregistered', presses.slice()); },
          function (error) { report('unregistered', 'error: ' + error); });
      }
    });
    await api.globalShortcut.register('Alt+F9', function (event) {
      // What the other shortcut brought so far, reported once this one is let go.
      if (event.state === 'Released') report('marker', presses.slice());
    });
    report('registered', true);
  } catch (error) {
    report('registered', 'error: ' + error);
  }
  api.globalShortcut.register('Ctrl+Hyper+M', function () {}).then(
    function () { report('bad', 'accepted'); }, function (error) { report('bad', String(error)); });
}
main();
</script></body></html>
"""


def service_server(certificate, key, page=PAGE):
    """https://velmor.app as this namespace sees it: the page on every GET, reports on POST."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    server = ReportingServer(port=443, tls=context)
    server.page = page
    return server


def private_service(folder):
    """Makes velmor.app resolve to 127.0.0.1 and trusts a throwaway CA, inside this namespace."""
    return serve_names_locally(("velmor.app", "www.velmor.app", "api.velmor.app"), folder)


def entry_command_line(path):
    """The entry's Exec split into arguments. The program's path here holds no character the
    Exec key reserves, so shell splitting reads it as a session does (the unit tests check the
    quoting of every reserved character against GLib's own parser)."""
    with open(path) as f:
        for line in f:
            if line.startswith("Exec="):
                return shlex.split(line[len("Exec="):].rstrip("\n"))
    return None


def scenario(binary, shots):
    folder = tempfile.mkdtemp(prefix="velmor-service-")
    authority = private_service(folder)
    service = service_server(authority.cert, authority.key)
    # Chromium (the Qt program) trusts the CA of the service only from the program's home.
    prepare_home = authority.trust_in_home if RUNTIME == "qt" else None
    login_entry = None
    program = Program(binary, env={"NO_AT_BRIDGE": "1"}, prepare_home=prepare_home)
    entry = os.path.join(program.home, "config", "autostart", "app.velmor.desktop.desktop")
    try:
        check(find_window("Velmor", timeout=60) is not None, "the main window appears")
        ready = wait_for(lambda: all(key in service.reports for key in ("registered", "enabled", "bad")), 90)
        check(bool(ready), f"the web application reports (got {service.reports}; "
                           f"program output: {program.output()[-2000:]})")

        check(service.reports.get("enabled") is True,
              f"the page enables launch at login and reads it back (got {service.reports.get('enabled')})")
        check(os.path.isfile(entry), "the autostart entry is there")
        if os.path.isfile(entry):
            # The program as it runs: a launcher given as `binary` has become the program beside it.
            running = os.path.realpath(f"/proc/{program.process.pid}/exe")
            check(entry_command_line(entry) == [running, "--minimizado"],
                  f"its Exec starts the program with exactly --minimizado (got {entry_command_line(entry)})")

        check(service.reports.get("registered") is True,
              f"the page registers its shortcuts (got {service.reports.get('registered')})")
        check("unknown key or modifier `Hyper`" in str(service.reports.get("bad")),
              f"a bad shortcut is an error value for the page (got {service.reports.get('bad')})")

        # Another window has the focus: the shortcut is global.
        subprocess.run(["xdotool", "key", "ctrl+shift+m"], check=True)
        check(bool(wait_for(lambda: "unregistered" in service.reports, 30)),
              f"the page hears the press and unregisters (got {service.reports})")
        check(service.reports.get("unregistered") == ["Pressed", "Released"],
              f"one press reaches the page as pressed then released (got {service.reports.get('unregistered')})")

        # After unregister the combination reaches nobody: a press of it, then one of a shortcut
        # still registered, whose report shows the first had its chance to arrive.
        subprocess.run(["xdotool", "key", "ctrl+shift+m"], check=True)
        subprocess.run(["xdotool", "key", "alt+F9"], check=True)
        check(bool(wait_for(lambda: "marker" in service.reports, 30)),
              "the shortcut still registered arrives")
        check(service.reports.get("marker") == ["Pressed", "Released"],
              f"nothing reaches the page after unregister (got {service.reports.get('marker')})")
        screenshot(os.path.join(shots, "session-components-service.png"))
        login_entry = os.path.join(tempfile.mkdtemp(prefix="velmor-login-"), "velmor.desktop")
        if os.path.isfile(entry):
            shutil.copy(entry, login_entry)
    finally:
        program.stop()

    # A start as the entry says, launched as a desktop session launches it: without a tray
    # (none is built yet) the window shows.
    if not login_entry or not os.path.isfile(login_entry):
        service.close()
        return
    home = tempfile.mkdtemp(prefix="velmor-login-home-")
    environment = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                       XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                       NO_AT_BRIDGE="1")
    if prepare_home:
        prepare_home(home)
    # Chromium (the Qt program) refuses its sandbox as root, as this test runs.
    environment["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    subprocess.run(["gio", "launch", login_entry], env=environment, check=True)
    window = find_window("Velmor", timeout=60)
    try:
        check(window is not None, "started as the entry says, with no tray, the window shows")
        if window:
            x, y, width, height = geometry(window)
            shot = os.path.join(shots, "session-components-login-start.png")
            check(bool(wait_for(lambda: close_to(pixel(screenshot(shot), x + width // 2, y + height // 2),
                                                 SERVICE_BACKGROUND), 60, 0.5)),
                  f"it shows the service's page (screenshot {shot})")
    finally:
        # The program gio started, found by its window.
        pid = run("xdotool", "getwindowpid", window).strip() if window else ""
        if pid.isdigit():
            os.kill(int(pid), 15)
            wait_for(lambda: not os.path.exists(f"/proc/{pid}") or
                     open(f"/proc/{pid}/stat").read().split()[2] == "Z", 20)
        shutil.rmtree(home, ignore_errors=True)
        service.close()


if __name__ == "__main__":
    if os.geteuid() != 0:
        print("skip  needs root for a private mount and network namespace")
        sys.exit(0)
    sys.exit(run_scenarios(scenario))
