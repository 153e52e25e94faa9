"""Updates end to end during a call: the program with the update test context shows the service's
page at https://velmor.app (a private network namespace, service_namespace.py), the page reports
a call, and the first check (8 s after start) finds a signed release on the loopback update
server. The verified package is held: the page hears "velmor://update-ready", the test's
notification service shows the waiting text, and nothing is installed until the page reports the
call's end; then the package is installed and the program starts again.

Run as root inside `unshare -mn` and `dbus-run-session`, under Xvfb."""

import os
import sys
import tempfile
import threading

from e2e_support import WindowManager, check, close_to, failures, find_window, pixel, screenshot, wait_for
from service_namespace import ServicePage, prepare_service_namespace
from tray_test import Peer, job
from update_test import VERSION, UpdateRun

PAGE_BLUE = (0x2b, 0x6c, 0xb0)
CALL = {"inCall": True, "muted": False, "deafened": False, "unread": 0}


def page_drawn(shot):
    return close_to(pixel(screenshot(shot), 960, 700), PAGE_BLUE)


def held_during_a_call_installed_after_it(binary, shots, workdir, page, authority):
    notifications = Peer("notifications", workdir)
    gate = threading.Event()
    # WebKitGTK trusts the namespace's system bundle, Qt WebEngine's Chromium the home's NSS
    # database: the test's CA goes into both.
    run = UpdateRun(binary, manifest_gate=gate, prepare_home=authority.trust_in_home)
    try:
        check(bool(find_window("Velmor", timeout=60)), "the program shows its window")
        if not check(bool(wait_for(lambda: page.of_kind("listening"), 60)),
                     "the service's page loads and listens"):
            return
        reply = job(page, "desktop_set_state", CALL)
        check(reply is not None and reply["ok"], f"the page reports a call ({reply})")
        # The check asks for the manifest 8 s after start; it gets its answer only now, in the call.
        check(bool(wait_for(lambda: "/latest.json" in run.server.fetched, 30)),
              "the first check asks the update server")
        gate.set()

        ready = wait_for(lambda: page.of_kind("update-ready"), 30)
        check(ready == [VERSION], f"the page hears velmor://update-ready with the version ({ready})")
        notes = wait_for(lambda: notifications.entries("notify"), 10) or []
        check([(n["summary"], n["body"]) for n in notes] ==
              [("Velmor", f"A versão {VERSION} está pronta e instala quando você sair da chamada.")],
              f"the notification says the update waits for the call's end ({notes})")
        check(not os.path.exists(run.installed) and run.start_count() == 1,
              "nothing is installed during the call")
        reply = job(page, "desktop_pending_update")
        check(reply is not None and reply["value"] == VERSION,
              f"desktop_pending_update answers the held version ({reply})")
        shot = os.path.join(shots, "update-held-in-call.png")
        check(bool(wait_for(lambda: page_drawn(shot), 10, 0.5)),
              f"the window shows the page during the call (screenshot {shot})")
        check(run.server.fetched.count("/latest.json") == 1, "one check so far")

        # The call's end installs the held package at once. The answer may never come: the
        # program restarts as soon as the installer is done.
        page.submit("desktop_set_state", dict(CALL, inCall=False))
        run.check_installed_and_restarted()
        check(bool(wait_for(lambda: len(page.of_kind("listening")) >= 2, 60)),
              "the restarted program loads the service's page again")
        check(bool(find_window("Velmor", timeout=30)), "the restarted program shows its window")
        shot = os.path.join(shots, "update-after-call-restart.png")
        check(bool(wait_for(lambda: page_drawn(shot), 30, 0.5)),
              f"the restarted program draws the page (screenshot {shot})")
        reply = job(page, "desktop_pending_update")
        check(reply is not None and reply["value"] is None, f"nothing is pending after the restart ({reply})")
    finally:
        gate.set()
        run.close()
        notifications.stop()


def main():
    binary, shots = sys.argv[1], sys.argv[2]
    os.makedirs(shots, exist_ok=True)
    if os.geteuid() != 0:
        print("skip  the service's private network namespace needs root")
        return 0
    workdir = tempfile.mkdtemp(prefix="velmor-update-call-")
    tls, authority = prepare_service_namespace(workdir)
    page = ServicePage(tls)
    with WindowManager():
        held_during_a_call_installed_after_it(binary, shots, workdir, page, authority)
    page.close()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
