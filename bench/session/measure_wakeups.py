"""How often an idle program wakes up with its window hidden, with and without a global
shortcut registered by the web application: context switches of the program and its web
processes over 60 s (figures, not a test).

Run as root, inside a private mount and network namespace where https://velmor.app is a local
TLS server (the end-to-end test's set-up):

    unshare -mn -- xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \\
        python3 bench/session/measure_wakeups.py build/test/src/main/velmor [seconds]
"""

import os
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written beside the tests
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "e2e"))
from e2e_support import Program, WindowManager, find_window, wait_for  # noqa: E402
from session_components_test import private_service, service_server  # noqa: E402

PAGE = """<!doctype html><html><body style="background:#203040"><script>
function report(name, value) {
  fetch('/report', {method: 'POST', body: JSON.stringify({name: name, value: value})});
}
var register = %s;
(register ? window.__SHELL__.globalShortcut.register('CommandOrControl+Shift+M', function () {})
          : Promise.resolve()).then(function () { report('ready', true); },
                                    function (error) { report('ready', String(error)); });
</script></body></html>
"""


def process_tree(pid):
    """The program and every process below it (its web processes)."""
    found, frontier = [pid], [pid]
    while frontier:
        parent = frontier.pop()
        try:
            with open(f"/proc/{parent}/task/{parent}/children") as f:
                children = [int(c) for c in f.read().split()]
        except OSError:
            children = []
        found += children
        frontier += children
    return found


def switches(pids):
    """Context switches (voluntary + involuntary) by thread, of every thread of these processes."""
    counts = {}
    for pid in pids:
        try:
            tasks = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for task in tasks:
            try:
                with open(f"/proc/{pid}/task/{task}/status") as f:
                    counts[task] = sum(int(line.split()[1]) for line in f
                                       if line.startswith(("voluntary_ctxt_switches",
                                                           "nonvoluntary_ctxt_switches")))
            except OSError:
                pass
    return counts


def measure(binary, certificate, key, register, seconds):
    service = service_server(certificate, key, (PAGE % ("true" if register else "false")).encode())
    program = Program(binary, env={"NO_AT_BRIDGE": "1"})
    try:
        window = find_window("Velmor", timeout=60)
        if not window or not wait_for(lambda: "ready" in service.reports, 90):
            return None
        if service.reports["ready"] is not True:
            print("the page could not register:", service.reports["ready"])
            return None
        subprocess.run(["xdotool", "windowunmap", "--sync", window], check=True)
        time.sleep(10)  # let the page's start-up work end before counting
        before = switches(process_tree(program.process.pid))
        time.sleep(seconds)
        # Threads that started meanwhile count from zero; one that ended takes its count along.
        after = switches(process_tree(program.process.pid))
        woken = sum(count - before.get(task, 0) for task, count in after.items())
        return woken / seconds, len(after)
    finally:
        program.stop()
        service.close()


def main():
    binary = sys.argv[1]
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    certificate, key = private_service(tempfile.mkdtemp(prefix="velmor-service-"))
    with WindowManager():
        for round_number in range(2):
            for register in (False, True):
                result = measure(binary, certificate, key, register, seconds)
                label = "with a registered shortcut   " if register else "without a registered shortcut"
                if result is None:
                    print(f"round {round_number + 1}, {label}: no figure (the program or page did not start)")
                else:
                    rate, processes = result
                    print(f"round {round_number + 1}, {label}: {rate:.1f} wake-ups/s over {seconds} s "
                          f"({processes} threads, window hidden)")


if __name__ == "__main__":
    main()
