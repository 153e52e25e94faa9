"""End to end: what the main window shows and uses, on the shipped configuration against the
service's own address. The test runs in a private mount and network namespace where velmor.app
is a TLS server on the loopback with a certificate from a throwaway CA, and a recording default
browser (a desktop entry in the test's own XDG directories) stands in for the system's handler
of http, https and mailto. The service page then: gets a microphone track without a prompt, is
not granted geolocation, follows a link to another site (handed out, the window stays), opens
windows (handed out, no window), follows a file: link (nothing happens), embeds a frame of
another origin (it loads, opens nothing and is refused its command), hands a link to
desktop_open_external and renews the media grant."""

import json
import os
import shutil
import subprocess
import sys
import tempfile

from e2e_namespace import rerun_in_private_namespace, serve_names_locally
from e2e_support import (check, run_scenarios, Program, ReportingServer, find_window, screenshot, wait_for)

SERVICE = "https://velmor.app"


def prepare_network(work):
    """velmor.app and the other site on the loopback, and a CA of the test's own trusted, both by
    bind mounts that end with the namespace."""
    return serve_names_locally(("velmor.app", "api.velmor.app", "other.example"), work)


def install_recording_browser(home):
    """A default handler for http, https and mailto that appends what it is given to a file."""
    record = os.path.join(home, "opened.txt")
    script = os.path.join(home, "record-browser")
    with open(script, "w") as f:
        f.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{record}'\n")
    os.chmod(script, 0o755)
    applications = os.path.join(home, "data", "applications")
    os.makedirs(applications, exist_ok=True)
    with open(os.path.join(applications, "record-browser.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Recording browser\n"
                f"Exec={script} %u\n"
                "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n")
    config = os.path.join(home, "config")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\n")
        for scheme in ("http", "https", "mailto"):
            f.write(f"x-scheme-handler/{scheme}=record-browser.desktop\n")
    return record


def opened(record):
    return open(record).read().split() if os.path.exists(record) else []


SERVICE_PAGE = """<!doctype html><html><body style="background:#203040">
<a id="outside" href="http://localhost:%(outside)d/outside">outside</a>
<a id="blank" target="_blank" href="https://velmor.app/ajuda">help</a>
<a id="file" href="file:///etc/hostname">file</a>
<a id="mail" href="mailto:ajuda@velmor.app">mail</a>
<script>
// A navigation that starts in the main frame stops the page's own requests until it is refused,
// so a report may be lost; the steps go on regardless.
function report(name, value) {
  return fetch('/report', {method: 'POST', body: JSON.stringify({name: name, value: value})})
      .catch(function () {});
}
function settle(name, promise) {
  return promise.then(function (v) { return report(name, {ok: true, value: v}); },
                      function (e) { return report(name, {ok: false, value: String(e)}); });
}
var api = window.__SHELL__;
function step(name, run) {
  return new Promise(function (done) { setTimeout(function () { run(); done(); }, 400); })
      .then(function () { return report('did-' + name, true); });
}
window.addEventListener('message', function (event) { report('frame-message', event.data); });
navigator.mediaDevices.getUserMedia({audio: true}).then(function (stream) {
  var track = stream.getAudioTracks()[0];
  return report('mic', {ok: true, state: track.readyState, label: track.label});
}, function (e) { return report('mic', {ok: false, value: e.name + ': ' + e.message}); }).then(function () {
  return new Promise(function (done) {
    navigator.geolocation.getCurrentPosition(function () { report('geo', {granted: true}).then(done); },
        function (e) { report('geo', {granted: false, code: e.code}).then(done); }, {timeout: 5000});
  });
}).then(function () {
  return Notification.requestPermission().then(function (answer) {
    return report('notification-permission', answer);
  }, function (e) { return report('notification-permission', 'error: ' + e.name); });
}).then(function () {
  return settle('external', api.invoke('desktop_open_external', {url: 'HTTPS://Example.COM/a b'}));
}).then(function () {
  return settle('external-bad', api.invoke('desktop_open_external', {url: 'file:///etc/passwd'}));
}).then(function () {
  var frame = document.createElement('iframe');
  frame.src = 'https://other.example:%(other)d/frame';
  document.body.appendChild(frame);
  return new Promise(function (done) { setTimeout(done, 3000); });
}).then(function () {
  return step('outside', function () { document.getElementById('outside').click(); });
}).then(function () {
  return step('open', function () { window.open('http://localhost:%(outside)d/popup'); });
}).then(function () {
  return step('blank', function () { document.getElementById('blank').click(); });
}).then(function () {
  return step('file', function () { document.getElementById('file').click(); });
}).then(function () {
  return step('mail', function () { document.getElementById('mail').click(); });
}).then(function () {
  return new Promise(function (done) { setTimeout(done, 1500); });
}).then(function () {
  return report('still-here', location.href);
}).then(function () {
  // The test removes the store, then lets the page ask for the grant again.
  return new Promise(function poll(done) {
    fetch('/go', {cache: 'no-store'}).then(function (r) { return r.text(); }).then(function (text) {
      if (text === 'reset') done(); else setTimeout(function () { poll(done); }, 300);
    });
  });
}).then(function () {
  return settle('reset', api.invoke('desktop_reset_media_permission'));
});
</script></body></html>
"""

# A frame of another origin: it loads, goes on to another page of its own site inside the frame,
# and calls a command, which the access check refuses by the frame's own URL.
FRAME_PAGE = b"""<!doctype html><html><body><script>
function report(name, value) {
  fetch('/report', {method: 'POST', body: JSON.stringify({name: name, value: value})});
}
report('frame-loaded', location.href);
var api = window.__SHELL__;
if (!api) report('frame-call', {ok: false, value: 'no page API'});
else api.invoke('desktop_reset_media_permission').then(
    function (v) { report('frame-call', {ok: true, value: v}); },
    function (e) { report('frame-call', {ok: false, value: e}); });
setTimeout(function () { location.href = '/frame-next'; }, 300);
</script></body></html>"""

FRAME_NEXT_PAGE = b"""<!doctype html><html><body><script>
fetch('/report', {method: 'POST', body: JSON.stringify({name: 'frame-next', value: location.href})});
</script></body></html>"""

def store_of(program):
    path = os.path.join(program.home, "data", "app.velmor.desktop", "webview", "permissions.json")
    try:
        return json.load(open(path))
    except (OSError, ValueError):
        return None


GRANT = {SERVICE: {"camera": "allow", "microphone": "allow"}}


def service_scenario(binary, shots):
    work = tempfile.mkdtemp(prefix="velmor-policy-")
    authority = prepare_network(work)
    cert, key = authority.cert, authority.key
    # Another site: its frame is served over TLS (an http frame in an https page is mixed
    # content), its outside link over plain http on another name.
    other = ReportingServer({"/frame": FRAME_PAGE, "/frame-next": FRAME_NEXT_PAGE}, tls=(cert, key))
    outside = ReportingServer({})
    service = ReportingServer({}, port=443, tls=(cert, key))
    service.pages["/"] = (SERVICE_PAGE % {"other": other.port, "outside": outside.port}).encode()
    qt = "qt" in os.path.basename(os.path.dirname(os.path.dirname(os.path.dirname(binary))))
    # WebKit's mock capture devices (WebKitGTK 2.50 has them: "Mock audio device 1").
    env = {"FW_WEBKIT_MOCK_CAPTURE_DEVICES": "1"}
    if qt:
        # Chromium's fake capture devices; its fake-UI switch is not used, since that would answer
        # the permission request without the program's handler.
        env["QTWEBENGINE_CHROMIUM_FLAGS"] = "--use-fake-device-for-media-stream"
    program = Program(binary, env=env)
    record = install_recording_browser(program.home)
    if qt:
        authority.trust_in_home(program.home)
    tag = "qt" if qt else "gtk"
    try:
        window = find_window("Velmor", timeout=90)
        check(window is not None, f"{tag}: the main window appears")
        check(bool(wait_for(lambda: store_of(program) == GRANT, 60)),
              f"{tag}: the media grant for {SERVICE} is in the store after start ({store_of(program)})")
        done = wait_for(lambda: "still-here" in service.reports, 150, interval=0.5)
        screenshot(os.path.join(shots, f"web-policy-{tag}.png"))
        print("      service reports:", json.dumps(service.reports))
        print("      frame reports:", json.dumps(other.reports))
        print("      opened:", opened(record))
        check(bool(done), f"{tag}: the service page ran every step")
        reports = service.reports
        mic = reports.get("mic") or {}
        check(mic.get("ok") is True and mic.get("state") == "live",
              f"{tag}: getUserMedia gets a live microphone track without a prompt ({mic})")
        check((reports.get("geo") or {}).get("granted") is False,
              f"{tag}: geolocation is not granted ({reports.get('geo')})")
        check(reports.get("notification-permission") == "denied",
              f"{tag}: the page's own notifications are refused "
              f"({reports.get('notification-permission')})")
        check(reports.get("external") == {"ok": True, "value": None},
              f"{tag}: desktop_open_external answers null ({reports.get('external')})")
        check(reports.get("external-bad") == {"ok": False, "value": "só http e https"},
              f"{tag}: desktop_open_external refuses a file URL ({reports.get('external-bad')})")
        expected = [f"http://localhost:{outside.port}/outside", f"http://localhost:{outside.port}/popup",
                    "https://velmor.app/ajuda", "https://example.com/a%20b"]
        if not qt:
            expected.append("mailto:ajuda@velmor.app")
        else:
            # Chromium starts an external protocol only after a user gesture, which the page's
            # scripted click lacks; the mail link never reaches the navigation hook here.
            print(f"skip  {tag}: a scripted mailto click is not an external launch in Chromium")
        check(bool(wait_for(lambda: sorted(opened(record)) == sorted(expected), 20)),
              f"{tag}: exactly the normalised link, the outside link, the two new windows and the "
              f"mail link reach the default handler (got {opened(record)})")
        check(reports.get("still-here") == SERVICE + "/",
              f"{tag}: the window still shows the service ({reports.get('still-here')})")
        # WebKitGTK judges an http(s) main-frame load at its response (only then does it say
        # which frame loads), so the outside link's request reaches its site before it is
        # handed out; a new window is never requested.
        check("/popup" not in outside.fetched,
              f"{tag}: a new window's page is not loaded inside the program ({outside.fetched})")
        check(other.reports.get("frame-loaded") == f"https://other.example:{other.port}/frame"
              and other.reports.get("frame-next") == f"https://other.example:{other.port}/frame-next",
              f"{tag}: the frame of another origin loads and moves on inside the frame")
        check(other.reports.get("frame-call") == {
            "ok": False, "value": "Command desktop_reset_media_permission not allowed by ACL"},
              f"{tag}: the frame's command is refused ({other.reports.get('frame-call')})")
        windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."],
                                 capture_output=True, text=True).stdout.split()
        check(len(windows) == 1, f"{tag}: one window only ({len(windows)})")

        # Reset: the store, removed meanwhile, is written again.
        os.remove(os.path.join(program.home, "data", "app.velmor.desktop", "webview", "permissions.json"))
        service.pages["/go"] = b"reset"
        wait_for(lambda: "reset" in service.reports, 30, interval=0.5)
        check(service.reports.get("reset") == {"ok": True, "value": True},
              f"{tag}: desktop_reset_media_permission answers true ({service.reports.get('reset')})")
        check(bool(wait_for(lambda: store_of(program) == GRANT, 20)),
              f"{tag}: the grant is in the store again after the reset ({store_of(program)})")
        check(program.process.poll() is None, f"{tag}: still running")
    finally:
        program.stop()
        service.close()
        other.close()
        outside.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    outer = rerun_in_private_namespace()
    if outer is not None:
        sys.exit(outer)
    sys.exit(run_scenarios(service_scenario))
