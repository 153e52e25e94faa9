"""End to end: the tray and notifications of the real program, on a private session bus with
the test's own tray host (tray_peers.py watcher) and notification service, against the service's
page at https://velmor.app inside a private network namespace (service_namespace.py).

Run as root inside `unshare -mn` and `dbus-run-session`, under Xvfb:
`tray_test.py <program> <screenshots> [--runtime=gtk|qt]` (gtk when not given)."""

import json
import os
import subprocess
import sys
import tempfile
import time

from gi.repository import Gio, GLib

from e2e_support import (Program, WindowManager, check, close_to, failures, find_window, pixel, run,
                         runtime_argument, screenshot, wait_for)
from service_namespace import ServicePage, prepare_service_namespace

HERE = os.path.dirname(os.path.abspath(__file__))
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
MIDDLE_DOT = "\u00b7"


class Peer:
    """One of tray_peers.py's services, with the JSON lines it logs."""

    def __init__(self, mode, workdir):
        self.log_path = os.path.join(workdir, f"{mode}-{time.monotonic_ns()}.log")
        open(self.log_path, "w").close()
        self.process = subprocess.Popen([sys.executable, os.path.join(HERE, "tray_peers.py"), mode,
                                         self.log_path])
        wait_for(lambda: self.entries("ready"), 10)

    def entries(self, event=None):
        with open(self.log_path) as f:
            lines = [json.loads(line) for line in f if line.strip()]
        return [e for e in lines if event is None or e["event"] == event]

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(service, path, interface, method, args=None, reply=None, timeout=5000):
    return bus.call_sync(service, path, interface, method, args,
                         GLib.VariantType(reply) if reply else None,
                         Gio.DBusCallFlags.NONE, timeout, None).unpack()


def properties(service):
    return call(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
                GLib.Variant("(s)", (ITEM,)), "(a{sv})")[0]


def menu_entries(service, path):
    """The menu's top level, as a host reads it: dbusmenu id and properties of each entry."""
    _, (_, _, children) = call(service, path, MENU, "GetLayout",
                               GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
    return [{"dbus_id": child[0], **child[1]} for child in children]


def by_label(entries):
    return {e.get("label"): e for e in entries if "label" in e}


def click_item(service, path, dbus_id):
    call(service, path, MENU, "Event",
         GLib.Variant("(isvu)", (dbus_id, "clicked", GLib.Variant("i", 0), 0)))


def window_visible():
    return bool(run("xdotool", "search", "--onlyvisible", "--name", "^Velmor$").split())


def job(page, cmd, args=None, timeout=30):
    job_id = page.submit(cmd, args)
    return wait_for(lambda: page.result(job_id), timeout)


def with_tray(binary, shots, workdir, page, prepare_home):
    watcher = Peer("watcher", workdir)
    notifications = Peer("notifications", workdir)
    program = Program(binary, prepare_home=prepare_home)
    try:
        registered = wait_for(lambda: watcher.entries("registered"), 30)
        if not check(bool(registered), "the program registers its tray icon with the watcher"):
            print(program.output())
            return
        service = registered[0]["service"]
        check(service.startswith(f"{ITEM}-"), f"it registers under an item name ({service})")

        props = properties(service)
        check(props["Title"] == "Velmor" and props["Category"] == "ApplicationStatus"
              and props["Status"] == "Active", f"title, category, status ({props['Title']}, "
              f"{props['Category']}, {props['Status']})")
        check(props["ItemIsMenu"] is False, "the menu opens on a right click only (ItemIsMenu false)")
        check(props["ToolTip"][2] == "Velmor", f"tooltip 'Velmor' ({props['ToolTip'][2]!r})")
        pixmaps = props["IconPixmap"]
        check(len(pixmaps) == 1 and pixmaps[0][0] > 0 and len(pixmaps[0][2]) == pixmaps[0][0] * pixmaps[0][1] * 4,
              "the window icon is the tray image (ARGB32)")
        menu_path = props["Menu"]

        entries = wait_for(lambda: menu_entries(service, menu_path), 10)
        kinds = ["separator" if e.get("type") == "separator" else e.get("label") for e in entries]
        check(kinds == ["Abrir Velmor", "separator", "Silenciar microfone", "Ensurdecer", "Sair da chamada",
                        "separator", "Verificar atualização", "separator", "Sair"],
              f"the nine entries in order ({kinds})")
        items = by_label(entries)
        check(all(items[label].get("enabled", True) is False
                  for label in ("Silenciar microfone", "Ensurdecer", "Sair da chamada")),
              "the call items start disabled")
        check(items["Silenciar microfone"].get("toggle-type") == "checkmark"
              and items["Silenciar microfone"].get("toggle-state") == 0, "mute is an unchecked check item")

        check(bool(wait_for(lambda: page.of_kind("listening"), 90)), "the service's page loads and listens")
        # A disabled item is not a choice, whatever a host sends.
        click_item(service, menu_path, items["Sair da chamada"]["dbus_id"])
        reply = job(page, "desktop_set_state", {"inCall": True, "muted": True, "deafened": False, "unread": 12})
        check(reply is not None and reply["ok"] and reply["value"] is None, f"desktop_set_state answers null ({reply})")
        tooltip = f"Velmor {MIDDLE_DOT} em chamada {MIDDLE_DOT} 12 não lidas"
        check(bool(wait_for(lambda: properties(service)["ToolTip"][2] == tooltip, 10)),
              f"the tooltip follows ({properties(service)['ToolTip'][2]!r})")
        items = wait_for(lambda: (lambda i: i if i["Sair da chamada"].get("enabled", True) else None)(
            by_label(menu_entries(service, menu_path))), 10)
        check(bool(items) and items["Silenciar microfone"].get("toggle-state") == 1
              and items["Ensurdecer"].get("toggle-state") == 0
              and items["Ensurdecer"].get("enabled", True), "marks and enabled states follow the report")
        check(any(e["name"] == "NewToolTip" for e in watcher.entries("signal")), "NewToolTip is signalled")
        badges = [e for e in watcher.entries("signal") if e["name"] == "Update"]
        check(bool(badges) and badges[-1]["count"] == 12 and badges[-1]["visible"],
              f"the launcher badge shows 12 ({badges[-1:] })")

        # Bad input changes nothing.
        for args in ({"inCall": False}, {"inCall": False, "muted": False, "deafened": False, "unread": -1},
                     {"inCall": False, "muted": False, "deafened": False, "unread": 4294967296},
                     {"inCall": "no", "muted": False, "deafened": False, "unread": 0}):
            reply = job(page, "desktop_set_state", args)
            check(reply is not None and not reply["ok"], f"refused: {json.dumps(args)} ({reply and reply['value']})")
        check(properties(service)["ToolTip"][2] == tooltip, "a refused report changes nothing")

        # A report that changes nothing on the tray sends no tray signal at all.
        before = len([e for e in watcher.entries("signal") if e["interface"] != "com.canonical.Unity.LauncherEntry"])
        reply = job(page, "desktop_set_state", {"inCall": True, "muted": True, "deafened": False, "unread": 12})
        time.sleep(0.5)  # a signal would have arrived by now; none is the expected outcome
        after = len([e for e in watcher.entries("signal") if e["interface"] != "com.canonical.Unity.LauncherEntry"])
        check(after == before, f"a repeated report sends no tray or menu signal ({after - before})")

        # A host's click on an item reaches the page; clicks with unknown ids are ignored.
        click_item(service, menu_path, items["Silenciar microfone"]["dbus_id"])
        check(bool(wait_for(lambda: "mute" in page.of_kind("tray"), 10)), "'Silenciar microfone' reaches the page as 'mute'")
        check(page.of_kind("tray") == ["mute"], f"the click on the disabled item sent nothing ({page.of_kind('tray')})")
        try:
            click_item(service, menu_path, 9999)
        except GLib.Error as e:
            print(f"      unknown id answered: {e.message}")
        try:
            call(service, "/StatusNotifierItem", ITEM, "Activate", GLib.Variant("(s)", ("x",)))
            check(False, "Activate with wrong arguments is refused")
        except GLib.Error:
            check(True, "Activate with wrong arguments is refused")

        # Notifications through the page's commands.
        reply = job(page, "plugin:notification|is_permission_granted")
        check(reply is not None and reply["value"] is True, f"notification permission granted ({reply})")
        reply = job(page, "plugin:notification|notify", {"options": {"title": "Oi", "body": "Nova mensagem"}})
        check(reply is not None and reply["ok"], f"notify answers ({reply})")
        notes = wait_for(lambda: notifications.entries("notify"), 10)
        check(bool(notes) and notes[0]["summary"] == "Oi" and notes[0]["body"] == "Nova mensagem"
              and notes[0]["app_name"] == "Velmor" and notes[0]["image"] is not None,
              f"the service shows it with the application's name and icon ({notes})")

        # Close to tray, then the host's Activate brings the window back.
        check(bool(find_window("Velmor", timeout=30)), "the window is shown")
        job(page, "plugin:window|close")
        check(bool(wait_for(lambda: not window_visible(), 20)), "closing hides the window to the tray")
        check(program.process.poll() is None, "the program keeps running")
        call(service, "/StatusNotifierItem", ITEM, "Activate", GLib.Variant("(ii)", (0, 0)))
        check(bool(wait_for(window_visible, 20)), "Activate (a left click) shows the window again")
        shot_path = os.path.join(shots, "tray-after-activate.png")
        page_blue = (0x2b, 0x6c, 0xb0)
        check(bool(wait_for(lambda: close_to(pixel(screenshot(shot_path), 960, 700), page_blue), 20, 0.5)),
              f"the shown window draws the page again (screenshot {shot_path})")
        # Closing through the window manager hides to the tray as well.
        window = find_window("Velmor", timeout=10)
        subprocess.run(["xdotool", "windowactivate", "--sync", window or ""], capture_output=True)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "alt+F4"], capture_output=True)
        check(bool(wait_for(lambda: not window_visible(), 20)), "closing through the window manager hides it")
        check(program.process.poll() is None, "the program keeps running")
        call(service, "/StatusNotifierItem", ITEM, "Activate", GLib.Variant("(ii)", (0, 0)))
        check(bool(wait_for(window_visible, 20)), "Activate shows it again")

        # A panel restart: the new watcher gets the item again.
        watcher.stop()
        watcher = Peer("watcher", workdir)
        again = wait_for(lambda: watcher.entries("registered"), 20)
        check(bool(again) and again[0]["service"] == service, "a restarted watcher gets the icon back")

        click_item(service, menu_path, items["Sair"]["dbus_id"])
        ended = wait_for(lambda: program.process.poll() is not None, 30)
        check(bool(ended) and program.process.returncode == 0,
              f"'Sair' ends the program with 0 ({program.process.returncode})")
    finally:
        if failures:
            print(program.output())
        program.stop()
        watcher.stop()
        notifications.stop()


def without_tray(binary, shots, workdir, page, prepare_home):
    program = Program(binary, args=("--minimizado",), prepare_home=prepare_home)
    try:
        check(bool(find_window("Velmor", timeout=60)), "without a watcher, '--minimizado' still shows the window")
        check("StatusNotifierWatcher" in program.output(), "the log says why there is no tray")
        check(bool(wait_for(lambda: len(page.of_kind("listening")) >= 2, 90)), "the page loads")
        reply = job(page, "plugin:notification|is_permission_granted")
        check(reply is not None and reply["value"] is False, f"no notification service: not granted ({reply})")
        reply = job(page, "plugin:notification|notify", {"options": {"title": "Oi"}})
        check(reply is not None and not reply["ok"], f"no notification service: notify fails ({reply})")
        # The program may end before the page reports the call's answer: no answer is awaited.
        page.submit("plugin:window|close")
        ended = wait_for(lambda: program.process.poll() is not None, 30)
        check(bool(ended) and program.process.returncode == 0, "without a tray, closing quits with 0")
    finally:
        if failures:
            print(program.output())
        program.stop()


def silent_notifications(binary, shots, workdir, page, prepare_home):
    """A notification service that never answers keeps neither the page nor the UI waiting."""
    silent = Peer("notifications-silent", workdir)
    program = Program(binary, prepare_home=prepare_home)
    try:
        check(bool(wait_for(lambda: len(page.of_kind("listening")) >= 3, 90)), "the page loads")
        notify_id = page.submit("plugin:notification|notify", {"options": {"title": "Oi"}})
        check(bool(wait_for(lambda: silent.entries("notify-held"), 10)), "the service holds the call")
        reply = job(page, "desktop_get_prefs", timeout=5)
        check(reply is not None and reply["ok"] and page.result(notify_id) is None,
              "the UI thread answers while the service is silent")
        result = wait_for(lambda: page.result(notify_id), 15)
        check(result is not None and not result["ok"], f"the held notify ends with an error ({result})")
    finally:
        program.stop()
        silent.stop()


def main():
    runtime = runtime_argument()
    binary, shots = sys.argv[1], sys.argv[2]
    os.makedirs(shots, exist_ok=True)
    workdir = tempfile.mkdtemp(prefix="velmor-tray-")
    tls, authority = prepare_service_namespace(workdir)
    page = ServicePage(tls)
    # Chromium (the Qt program) trusts the CA of the service only from the program's home.
    prepare_home = authority.trust_in_home if runtime == "qt" else None
    with WindowManager():
        with_tray(binary, shots, workdir, page, prepare_home)
        without_tray(binary, shots, workdir, page, prepare_home)
        silent_notifications(binary, shots, workdir, page, prepare_home)
    page.close()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
