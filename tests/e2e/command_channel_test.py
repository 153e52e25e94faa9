"""End to end: the command channel of the real program. The start page's buttons and title bar
minimise, maximise, drag and close the real window; a development build that leaves for a
loopback web application (a remote page the access table does not admit) has that page's calls,
the calls of a cross-origin iframe inside it and a call with a forged invocation key refused, and
a command function kept from a frame that then shows the program's own page does nothing.

Runs against either runtime: `command_channel_test.py <program> <screenshots> [--runtime=gtk|qt]`
(gtk when not given). Where the runtimes differ, the scenario says how."""

import json
import os
import re
import sqlite3
import subprocess
import sys
import threading
import time
import http.server

from e2e_support import (check, run_scenarios, Program, ReportingServer, WindowManager, brightest, find_window,
                         geometry, run, runtime_argument, screenshot, wait_for)


RUNTIME = runtime_argument()


def wm_state(window):
    return run("xprop", "-id", window, "_NET_WM_STATE")


def maximized(window):
    state = wm_state(window)
    return "_NET_WM_STATE_MAXIMIZED_VERT" in state and "_NET_WM_STATE_MAXIMIZED_HORZ" in state


def minimized(window):
    return "_NET_WM_STATE_HIDDEN" in wm_state(window)


def click(x, y, repeat=1):
    # Presses closer together than the double-click time would count as one multi-press gesture.
    time.sleep(0.6)
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], check=True)
    subprocess.run(["xdotool", "click", "--repeat", str(repeat), "--delay", "80", "1"], check=True)


def page_ready(window, shot_path):
    """The start page has drawn its logo (the web process may take several seconds to start)."""
    def drawn():
        x, y, width, height = geometry(window)
        shot = screenshot(shot_path)
        return brightest(shot, x + width // 2 - 80, y + height // 2 - 220, 160, 200) > 0.35
    return wait_for(drawn, 90, interval=1.0)


def start_page_buttons(binary, shots):
    program = Program(binary)
    try:
        window = find_window("Velmor", timeout=60)
        check(window is not None, "the main window appears")
        if not window:
            print(program.output())
            return
        shot_path = os.path.join(shots, "channel-start-page.png")
        check(bool(page_ready(window, shot_path)), "the start page is drawn")

        # The version label (bottom right) is filled by plugin:app|version through the channel.
        def version_drawn():
            x, y, width, height = geometry(window)
            shot = screenshot(shot_path)
            return brightest(shot, x + width - 60, y + height - 20, 50, 16) > 0.2
        check(bool(wait_for(version_drawn, 30, interval=0.5)),
              "the version label shows the application version")

        x, y, width, _ = geometry(window)
        bar_y = y + 18
        maximize_button = (x + width - 46 - 23, bar_y)
        minimize_button = (x + width - 2 * 46 - 23, bar_y)
        close_button = (x + width - 23, bar_y)

        click(*maximize_button)
        check(bool(wait_for(lambda: maximized(window), 20)), "the maximise button maximises")
        check(bool(wait_for(lambda: geometry(window)[2:] == (1920, 1080), 20)),
              f"the maximised window fills the screen (got {geometry(window)[2:]})")
        maximized_shot = os.path.join(shots, "channel-maximized.png")
        # The page is laid out again at the new size: its close button sits at the screen's edge.
        check(bool(wait_for(lambda: brightest(screenshot(maximized_shot), 1920 - 46, 0, 46, 36) > 0.3,
                            30, interval=0.5)),
              "the page is laid out over the whole maximised window")
        x, y, width, _ = geometry(window)
        click(x + width - 46 - 23, y + 18)
        check(bool(wait_for(lambda: not maximized(window), 20)), "pressed again, it restores")

        x, y, width, _ = geometry(window)
        click(x + width // 2, y + 18, repeat=2)
        check(bool(wait_for(lambda: maximized(window), 20)), "a double press on the title bar maximises")
        x, y, width, _ = geometry(window)
        click(x + width // 2, y + 18, repeat=2)
        check(bool(wait_for(lambda: not maximized(window), 20)), "a second double press restores")

        # Dragging the title bar's empty area moves the window.
        x, y, width, _ = geometry(window)
        time.sleep(0.6)
        subprocess.run(["xdotool", "mousemove", "--sync", str(x + width // 2), str(y + 18),
                        "mousedown", "1"], check=True)
        for step in range(1, 11):
            subprocess.run(["xdotool", "mousemove", "--sync", str(x + width // 2 - 8 * step),
                            str(y + 18 + 6 * step)], check=True)
        subprocess.run(["xdotool", "mouseup", "1"], check=True)
        moved = wait_for(lambda: geometry(window)[:2] != (x, y), 20)
        check(bool(moved), f"dragging the title bar moves the window (from {(x, y)} to "
                           f"{geometry(window)[:2]})")

        x, y, width, _ = geometry(window)
        click(x + width - 2 * 46 - 23, y + 18)
        check(bool(wait_for(lambda: minimized(window), 20)), "the minimise button minimises")
        subprocess.run(["xdotool", "windowactivate", "--sync", window])
        check(bool(wait_for(lambda: not minimized(window), 20)), "the window comes back")

        x, y, width, _ = geometry(window)
        click(x + width - 23, y + 18)
        ended = wait_for(lambda: program.process.poll() is not None, 30)
        check(bool(ended), "the close button closes the window and ends the program")
        if ended:
            check(program.process.returncode == 0, f"exit code 0 (got {program.process.returncode})")
    finally:
        program.stop()


# The web application: its own call, a cross-origin iframe's call and a forged call, each
# reported back to the server.
APP_PAGE = """<!doctype html><html><body style="background:#203040">
<iframe id="other" src="http://127.0.0.1:%(frame_port)d/frame"></iframe>
<script>
function report(name, value) {
  fetch('/report', {method: 'POST', body: JSON.stringify({name: name, value: value})});
}
function settle(name, promise) {
  promise.then(function (v) { report(name, {ok: true, value: v}); },
               function (e) { report(name, {ok: false, value: e}); });
}
var api = window.__SHELL__;
report('api', {present: !!api, native: typeof window.__shellPostInvoke});
settle('own', api.invoke('desktop_get_prefs'));
settle('version', api.app.getVersion());
// A request of the channel's scheme made by hand (the Qt runtime's channel is such requests):
// without the window's name and this run's key it is never answered as a call.
var raw = new XMLHttpRequest();
raw.onload = function () { report('raw', {status: raw.status, text: raw.responseText}); };
raw.onerror = function () { report('raw', 'error'); };
try {
  raw.open('GET', 'ipc://localhost/?w=guess&k=forged&r=0&c=desktop_get_prefs&b=%%7B%%7D');
  raw.send();
} catch (error) {
  report('raw', 'error');
}
// A frame the page makes itself: if it exposes the native entry point, a call through it
// cannot carry this run's key.
var blank = document.createElement('iframe');
document.body.appendChild(blank);
var native = blank.contentWindow.__shellPostInvoke;
report('forged-native', typeof native);
if (typeof native === 'function') {
  native('desktop_get_prefs', 'forged-key', '{}', function (ok, text) {
    report('forged', {answered: true, ok: ok, text: text});
  });
}
</script></body></html>
"""

FRAME_PAGE = """<!doctype html><html><body><script>
var api = window.__SHELL__;
function report(value) {
  fetch('/report', {method: 'POST', body: JSON.stringify({name: 'iframe', value: value})});
}
if (!api) report({ok: false, value: 'no page API in the iframe'});
else api.invoke('desktop_get_prefs').then(function (v) { report({ok: true, value: v}); },
                                          function (e) { report({ok: false, value: e}); });
</script></body></html>
"""


def remote_page_refused(binary, shots):
    frame = ReportingServer()
    frame.page = FRAME_PAGE.encode()
    app = ReportingServer()
    app.page = (APP_PAGE % {"frame_port": frame.port}).encode()
    program = Program(binary, env={"VELMOR_URL": app.url})
    try:
        window = find_window("Velmor", timeout=60)
        check(window is not None, "dev build: the main window appears")
        done = wait_for(lambda: {"own", "version", "forged-native", "raw"} <= app.reports.keys()
                        and "iframe" in frame.reports, 120, interval=0.5)
        check(bool(done), f"dev build: the pages report (got {sorted(app.reports)}, "
                          f"{sorted(frame.reports)})")
        screenshot(os.path.join(shots, "channel-remote-page.png"))
        reports = app.reports
        print("      reports:", json.dumps(reports), json.dumps(frame.reports))
        check(reports.get("api") == {"present": True, "native": "undefined"},
              "the page API exists and the native entry point is not left on the page")
        check(reports.get("own") == {"ok": False,
                                     "value": "Command desktop_get_prefs not allowed by ACL"},
              "an own command from a loopback page is refused by the access check")
        check(reports.get("version") == {"ok": False,
                                         "value": "Command plugin:app|version not allowed by ACL"},
              "a framework command from a loopback page is refused too")
        check(reports.get("raw") == "error",
              "a hand-made request of the channel's scheme fails and runs nothing")
        check(frame.reports.get("iframe") == {"ok": False,
                                              "value": "Command desktop_get_prefs not allowed by ACL"},
              "a cross-origin iframe has the page API and its call is refused")
        if reports.get("forged-native") == "function":
            wait_for(lambda: "forged" in reports, 5)
            check("forged" not in reports, "a call with a forged key gets no answer")
            output = program.output()
            check("invalid invocation key: received a wrong key of 10 bytes" in output
                  and not re.search(r"[0-9a-f]{32}", output),
                  "the forged key is logged by its length, and no key appears in the log")
        else:
            print("      the page cannot reach the native entry point in a frame of its own "
                  f"({reports.get('forged-native')}), so it cannot forge a call at all")
        check(program.process.poll() is None, "dev build: still running")
    finally:
        program.stop()
        app.close()
        frame.close()


# A refused page keeps a same-origin frame's command function, sends that frame to the program's
# own page and calls the kept function: each call must be refused and nothing done.
ATTACK_PAGE = """<!doctype html><html><body><script>
function report(name, value) {
  fetch('/report', {method: 'POST', body: JSON.stringify({name: name, value: value})});
}
// The kept function's promises belong to the replaced document: Chromium runs no further promise
// jobs of that document, so each answer is taken by a handler of this page, never chained there.
function attack(kept) {
  var results = [];
  function done(result) {
    results.push(result);
    if (results.length === 3) report('%(name)s', results);
  }
  [kept('desktop_set_prefs', {prefs: {closeToTray: false}}),
   kept('desktop_cache_put', {userId: '%(name)s', key: 'k', value: 'v'}),
   kept('plugin:window|%(window_command)s', {})].forEach(function (call) {
    call.then(function (v) { done({ok: true, value: v}); },
              function (e) { done({ok: false, value: e}); });
  });
}
// The frame shows the local page once its document is no longer readable from here.
function whenReplaced(then) {
  try {
    frame.contentWindow.location.href;
  } catch (crossOrigin) {
    return then();
  }
  setTimeout(function () { whenReplaced(then); }, 50);
}
var frame = document.createElement('iframe');
frame.onload = function () {
  frame.onload = null;
  var kept = frame.contentWindow.__SHELL__.invoke;
  frame.src = 'velmor-app://velmor.localhost/#manual';
  if (%(local_page_refused)s) {
    // This runtime keeps the local page out of the frame before it loads, so the frame's
    // document is replaced by another page of its own origin instead.
    setTimeout(function () {
      frame.onload = function () { attack(kept); };
      frame.src = '/inner?second';
    }, 2000);
    return;
  }
  whenReplaced(function () { attack(kept); });
};
frame.src = '/inner';
document.body.appendChild(frame);
</script></body></html>
"""

INNER_PAGE = b"<!doctype html><html><body>inner</body></html>"


def kept_function_refused(binary, shots):
    """The attack from the top-level refused page (same origin as its frame) and from a
    cross-origin frame inside it doing the same on its own."""
    other = ReportingServer()
    # Qt WebEngine's navigation hook refuses the local page in the frame: no document of it loads.
    refused = "true" if RUNTIME == "qt" else "false"
    other.page = (ATTACK_PAGE % {"name": "cross-origin", "window_command": "minimize",
                                 "local_page_refused": refused}).encode()
    other.pages = {"/inner": INNER_PAGE}
    app = ReportingServer()
    app.page = ((ATTACK_PAGE % {"name": "same-origin", "window_command": "toggle_maximize",
                                "local_page_refused": refused}).replace(
        "<body>", f'<body><iframe src="{other.url}"></iframe>', 1)).encode()
    app.pages = {"/inner": INNER_PAGE}
    program = Program(binary, env={"VELMOR_URL": app.url})
    try:
        window = find_window("Velmor", timeout=60)
        check(window is not None, "dev build: the main window appears for the attack page")
        done = wait_for(lambda: "same-origin" in app.reports and "cross-origin" in other.reports,
                        120, interval=0.5)
        check(bool(done), f"the kept functions were called (got {sorted(app.reports)}, "
                          f"{sorted(other.reports)})")
        screenshot(os.path.join(shots, "channel-kept-function.png"))
        print("      reports:", json.dumps(app.reports), json.dumps(other.reports))
        for name, reports in (("same-origin", app.reports), ("cross-origin", other.reports)):
            results = reports.get(name) or []
            check(len(results) == 3 and all(r["ok"] is False and "no longer shown" in r["value"]
                                            for r in results),
                  f"{name}: every call through the kept function is refused with a clear error")
        config = os.path.join(program.home, "config", "app.velmor.desktop", "prefs.json")
        prefs = open(config).read() if os.path.exists(config) else ""
        check('"closeToTray":false' not in prefs.replace(" ", ""),
              f"the preferences are not written (prefs.json: {prefs!r})")
        database = os.path.join(program.home, "data", "app.velmor.desktop", "cache.db")
        rows = 0
        if os.path.exists(database):
            with sqlite3.connect(database) as connection:
                rows = connection.execute("SELECT count(*) FROM cache").fetchone()[0]
        check(rows == 0, f"nothing is stored in the cache (rows: {rows})")
        if window:
            check(not maximized(window) and not minimized(window),
                  "the window is neither maximised nor minimised")
        refusals = program.output().count("a local page was refused inside a frame of another page")
        check(refusals == 2, f"both frames are refused the local page (refusals logged: {refusals})")
        check(program.process.poll() is None, "dev build: still running after the attack")
    finally:
        program.stop()
        app.close()
        other.close()


# A page that leaves and comes back from the back-forward cache is its frame's document again: its
# calls reach the UI process (and the access check there) instead of being refused as gone.
RESTORED_PAGE = b"""<!doctype html><html><body><script>
function report(name, value) {
  fetch('/report', {method: 'POST', body: JSON.stringify({name: name, value: value})});
}
var api = window.__SHELL__;
window.addEventListener('pageshow', function (event) {
  if (!sessionStorage.getItem('left')) {
    sessionStorage.setItem('left', '1');
    setTimeout(function () { location.href = '/away'; }, 0);
    return;
  }
  api.invoke('desktop_get_prefs').then(
    function (v) { report('restored', {persisted: event.persisted, ok: true, value: v}); },
    function (e) { report('restored', {persisted: event.persisted, ok: false, value: e}); });
});
</script></body></html>"""

AWAY_PAGE = b"""<!doctype html><html><body><script>
setTimeout(function () { history.back(); }, 0);
</script></body></html>"""


def restored_page_keeps_channel(binary, shots):
    app = ReportingServer()
    app.page = RESTORED_PAGE
    app.pages = {"/away": AWAY_PAGE}
    program = Program(binary, env={"VELMOR_URL": app.url})
    try:
        check(find_window("Velmor", timeout=60) is not None, "dev build: the main window appears")
        wait_for(lambda: "restored" in app.reports, 60, interval=0.5)
        restored = app.reports.get("restored")
        # Qt WebEngine 6.4 loads the page again rather than from a back-forward cache; its
        # calls must reach the access check all the same.
        check(restored == {"persisted": RUNTIME != "qt", "ok": False,
                           "value": "Command desktop_get_prefs not allowed by ACL"},
              f"a page back from history still calls through (got {restored})")
    finally:
        program.stop()
        app.close()


def development_scenarios(binary, shots):
    remote_page_refused(binary, shots)
    kept_function_refused(binary, shots)
    restored_page_keeps_channel(binary, shots)


if __name__ == "__main__":
    sys.exit(run_scenarios(start_page_buttons, development_scenarios))
