"""The call-state report's cost: desktop_set_state beside desktop_get_prefs over the real command
channel (the service's page in a private network namespace, as the tray's end-to-end test runs
it), and the session-bus signals one report makes a tray host receive.

Run with bench/tray/run.sh <build dir> [rounds]."""

import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))

from e2e_support import Program, WindowManager, wait_for  # noqa: E402
from service_namespace import ServicePage, enter_service_namespace  # noqa: E402
from tray_test import Peer, job, menu_entries  # noqa: E402

HOST_SIGNALS = ("org.kde.StatusNotifierItem", "com.canonical.dbusmenu")


def state(in_call=False, muted=False, deafened=False, unread=0):
    return {"inCall": in_call, "muted": muted, "deafened": deafened, "unread": unread}


def signals_of(watcher, since):
    entries = [e for e in watcher.entries("signal")][since:]
    return entries


def main():
    binary = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    workdir = tempfile.mkdtemp(prefix="velmor-tray-bench-")
    page = ServicePage(enter_service_namespace(workdir))
    with WindowManager():
        watcher = Peer("watcher", workdir)
        program = Program(binary)
        try:
            if not wait_for(lambda: page.of_kind("listening"), 90):
                print("the page did not load")
                print(program.output())
                return 1
            # A host reads the menu before it is sent property changes, as a real one does.
            service = watcher.entries("registered")[0]["service"]
            menu_entries(service, "/MenuBar")
            # Alternating calls, so both see the same machine load; the set_state calls repeat
            # one report (the common case: nothing changed) or change the unread count each time.
            calls = [{"cmd": "desktop_get_prefs", "args": {}},
                     {"cmd": "desktop_set_state", "args": state(True, True, False, 3)}]
            result = job(page, "__timed__", {"calls": calls, "rounds": rounds, "block": 20}, timeout=900)
            get_prefs, set_state = result["value"]
            print(f"round trips over the channel, {rounds} blocks of 20 calls each, page-timed (ms per call):")
            for name, times in (("desktop_get_prefs", get_prefs), ("desktop_set_state (unchanged)", set_state)):
                print(f"  {name:32s} median {statistics.median(times):.3f}  p90 "
                      f"{statistics.quantiles(times, n=10)[-1]:.3f}")
            print(f"  ratio set_state / get_prefs (medians): "
                  f"{statistics.median(set_state) / statistics.median(get_prefs):.2f}")

            # Signals per report, on the test bus, as the host receives them.
            print("session-bus signals a tray host receives per report:")
            cases = [
                ("same report again", state(True, True, False, 3)),
                ("unread 3 -> 4 (tooltip only)", state(True, True, False, 4)),
                ("muted off (one check mark)", state(True, False, False, 4)),
                ("call ends (three items + tooltip)", state(False, False, False, 4)),
            ]
            for name, args in cases:
                before = len(watcher.entries("signal"))
                job(page, "desktop_set_state", args)
                time.sleep(1.0)  # dbusmenu batches its property signals on an idle; let them arrive
                new = watcher.entries("signal")[before:]
                tray = [e["name"] for e in new if e["interface"] in HOST_SIGNALS]
                badge = [e for e in new if e["name"] == "Update"]
                print(f"  {name:36s} tray/menu: {len(tray)} {tray}  badge: {len(badge)}")
        finally:
            program.stop()
            watcher.stop()
    page.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
