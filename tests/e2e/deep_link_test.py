"""End to end: velmor:// links and second starts. A second start hands its link to the running
program and ends at once with 0; the window navigates to the link's route on the loopback web
application and comes back from being minimised; a first start with a link opens that route;
an administrative link or two arguments change nothing; xdg-open reaches the running program
through the desktop entry of the packaging, installed in the test's own XDG_DATA_HOME."""

import os
import subprocess
import sys
import time

from e2e_support import (LoopbackServer, Program, check, find_window, geometry, pixel, close_to,
                         run, run_scenarios, screenshot, wait_for)

GREEN = (0x20, 0xC0, 0x40)
PAGE = b"<html><body style='margin:0;background:#20c040'>app</body></html>"
DESKTOP_ENTRY = os.path.join(os.path.dirname(__file__), "..", "..", "packaging", "velmor.desktop.in")


def visible_window():
    ids = run("xdotool", "search", "--onlyvisible", "--name", "^Velmor$").split()
    return ids[0] if ids else None


def paths(server):
    return [r["path"] for r in server.navigations()]


def second_start(program, binary, *args):
    """Starts the program again with the first one's environment; (exit code, seconds, output)."""
    began = time.monotonic()
    done = subprocess.run([binary, *args], env=program.environment, capture_output=True, text=True,
                          timeout=60)
    return done.returncode, time.monotonic() - began, done.stdout + done.stderr


def second_starts(binary, shots):
    app = LoopbackServer(PAGE)
    program = Program(binary, env={"VELMOR_URL": app.url})
    try:
        window = find_window("Velmor", 60)
        check(window is not None, "the main window appears")
        check(bool(wait_for(lambda: "/" in paths(app), 60)), "the window reaches the web application")
        if not window:
            print(program.output())
            return

        # Minimised: the window is unmapped until something brings it back.
        run("xdotool", "windowminimize", window)
        check(bool(wait_for(lambda: visible_window() is None, 10)), "the window is minimised")

        code, seconds, output = second_start(program, binary, "velmor://convite/abc123")
        check(code == 0, f"the second start ends with 0 (got {code}: {output.strip()})")
        check(seconds < 5, f"the second start ends quickly ({seconds:.2f} s)")
        check("convite" not in output, "the second start says nothing of the link")
        check(bool(wait_for(lambda: "/convite/abc123" in paths(app), 30)),
              "the running window navigates to /convite/abc123 on the web application")
        shown = wait_for(visible_window, 10)
        check(shown is not None, "the minimised window comes back")
        if shown:
            x, y, width, height = geometry(shown)
            shot = os.path.join(shots, "deep-link.png")
            check(bool(wait_for(lambda: close_to(pixel(screenshot(shot), x + width // 2, y + height // 2),
                                                 GREEN, 30), 10, 0.5)),
                  "the routed page is shown")
        check(program.process.poll() is None, "only the first instance runs")

        # Refused starts: an administrative link, a link that leaves the route alphabet, two
        # arguments. Each hands over (exit 0) and routes nothing; the link that follows them
        # proves they were all handled before it.
        for args in (["velmor://admin/users"], ["velmor://convite/..%2f..%2fetc"],
                     ["velmor://convite/a.b"], ["velmor://convite/dois", "extra"]):
            code, _, output = second_start(program, binary, *args)
            check(code == 0, f"{args} hands over with 0 (got {code}: {output.strip()})")
        code, _, _ = second_start(program, binary, "velmor://sala/depois")
        check(bool(wait_for(lambda: "/sala/depois" in paths(app), 30)), "a later link still routes")
        seen = paths(app)
        check(not any(p.startswith("/admin") or "etc" in p or "a.b" in p or "dois" in p for p in seen),
              f"refused links navigate nowhere (requests: {seen})")

        # xdg-open finds the program through the packaging's desktop entry, made the handler of
        # velmor links in the test's own XDG directories.
        applications = os.path.join(program.environment["XDG_DATA_HOME"], "applications")
        os.makedirs(applications, exist_ok=True)
        with open(DESKTOP_ENTRY) as source:
            entry = source.read().replace("@VELMOR_INSTALLED_BINARY@", binary)
        check("MimeType=x-scheme-handler/velmor;" in entry and " %u" in entry,
              "the desktop entry handles velmor links and passes the link as %u")
        with open(os.path.join(applications, "velmor.desktop"), "w") as target:
            target.write(entry)
        os.makedirs(program.environment["XDG_CONFIG_HOME"], exist_ok=True)
        subprocess.run(["xdg-mime", "default", "velmor.desktop", "x-scheme-handler/velmor"],
                       env=program.environment, check=True)
        handler = subprocess.run(["xdg-mime", "query", "default", "x-scheme-handler/velmor"],
                                 env=program.environment, capture_output=True, text=True).stdout.strip()
        check(handler == "velmor.desktop", f"xdg-mime names the program as the handler (got {handler!r})")
        opened = subprocess.run(["xdg-open", "velmor://convite/xdg"], env=program.environment,
                                capture_output=True, text=True, timeout=60)
        check(opened.returncode == 0, f"xdg-open succeeds ({opened.stderr.strip()})")
        check(bool(wait_for(lambda: "/convite/xdg" in paths(app), 30)),
              "xdg-open reaches the running program, which routes the link")
        check(program.process.poll() is None, "the first instance keeps running")
    finally:
        program.stop()
        app.close()


def first_start(binary, link, opens):
    """A start that is given `link`: its route is opened, or (`opens` None) the start goes on to
    the web application's own address as usual."""
    app = LoopbackServer(PAGE)
    program = Program(binary, env={"VELMOR_URL": app.url}, args=[link])
    try:
        target = opens or "/"
        check(bool(wait_for(lambda: target in paths(app), 60)), f"a first start with {link} opens {target}")
        check(find_window("Velmor", 30) is not None, f"{link}: the window is shown")
        if opens is None:
            check(not any(p.startswith("/admin") for p in paths(app)), f"{link} opens nothing")
    finally:
        program.stop()
        app.close()


def development(binary, shots):
    second_starts(binary, shots)
    first_start(binary, "velmor://convite/primeiro", "/convite/primeiro")
    first_start(binary, "velmor://admin", None)


def release(binary, shots):
    # This build's start page cannot reach a loopback server, but a link routes all the same.
    app = LoopbackServer(PAGE)
    program = Program(binary, env={"VELMOR_URL": app.url})
    try:
        check(find_window("Velmor", 60) is not None, "test build: the main window appears")
        code, seconds, output = second_start(program, binary, "velmor://convite/abc123")
        check(code == 0, f"test build: the second start ends with 0 (got {code}: {output.strip()})")
        check(bool(wait_for(lambda: "/convite/abc123" in paths(app), 30)),
              "test build: the running window navigates to the link's route")
        check(program.process.poll() is None, "test build: the first instance keeps running")
    finally:
        program.stop()
        app.close()


if __name__ == "__main__":
    sys.exit(run_scenarios(release, development))
