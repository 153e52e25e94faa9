#!/usr/bin/env python3
"""Second-start benchmark: how long a start of the program takes when it is already running
(from exec to its exit after handing its link to the running instance), beside the first
start's time to its window, and beside `chromium --app` started a second time with the same
profile (Chromium hands over to its running browser the same way).

Target: a second start takes at most 0.1 of the first start's time to its window, since it
must not load the browser engine.

  python3 bench/second_start/measure_second_start.py --binary build/test/src/main/velmor [--runs 20]

Runs itself under `xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session --` (--here: on the
current display and session bus instead). Each side gets a fresh HOME, XDG directories and
runtime directory. Prints every run, then medians and ratios."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def fresh_home():
    home = tempfile.mkdtemp(prefix="velmor-second-start-")
    env = dict(os.environ)
    env.update({
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_DATA_HOME": os.path.join(home, "data"),
        "XDG_CACHE_HOME": os.path.join(home, "cache"),
        "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
    })
    env.pop("VELMOR_URL", None)
    if os.geteuid() == 0:
        # Chromium (the Qt WebEngine program) refuses its sandbox as root.
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    return home, env


def window_shown(title):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                           capture_output=True, text=True).stdout.split()
    return bool(found)


def time_to_window(command, env, title, timeout=60):
    began = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while time.monotonic() - began < timeout:
        if window_shown(title):
            return process, time.monotonic() - began
        time.sleep(0.005)
    process.kill()
    raise SystemExit(f"no window titled {title!r} within {timeout} s: {command}")


def time_to_exit(command, env):
    began = time.monotonic()
    done = subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
    seconds = time.monotonic() - began
    if done.returncode != 0:
        raise SystemExit(f"{command} ended with {done.returncode}: {done.stderr.decode(errors='replace')}")
    return seconds


def stop(process):
    process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def measure(name, first_command, second_command, title, runs, env_extra=None):
    home, env = fresh_home()
    env.update(env_extra or {})
    try:
        process, first = time_to_window(first_command, env, title)
        time.sleep(2.0)  # let the first start settle before timing the others
        seconds = [time_to_exit(second_command, env) for _ in range(runs)]
        stop(process)
        print(f"{name}: first start to window {first * 1000:.0f} ms; second starts (ms): " +
              " ".join(f"{s * 1000:.1f}" for s in seconds))
        return first, statistics.median(seconds)
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--chromium", default=shutil.which("chromium") or "")
    parser.add_argument("--here", action="store_true")
    args = parser.parse_args()
    if not args.here:
        command = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", "dbus-run-session", "--",
                   sys.executable, os.path.abspath(__file__), "--here", "--binary",
                   os.path.abspath(args.binary), "--runs", str(args.runs), "--chromium", args.chromium]
        return subprocess.call(command)

    wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        link = "velmor://convite/abc123"
        velmor_first, velmor_second = measure(
            "velmor", [args.binary], [args.binary, link], "Velmor", args.runs)
        results = [("velmor", velmor_first, velmor_second)]
        if args.chromium:
            profile = tempfile.mkdtemp(prefix="velmor-second-start-chromium-")
            page = "data:text/html,<title>Segundo</title><body style='background:%2309090b'>"
            command = [args.chromium, f"--user-data-dir={profile}", "--no-first-run",
                       "--no-default-browser-check", "--password-store=basic", f"--app={page}"]
            if os.geteuid() == 0:
                command.insert(1, "--no-sandbox")
            try:
                results.append(("chromium --app", *measure("chromium --app", command, command,
                                                            "Segundo", args.runs)))
            finally:
                shutil.rmtree(profile, ignore_errors=True)
    finally:
        stop(wm)

    print()
    print(f"{'side':16} {'first to window':>16} {'second start (median)':>22} {'second/first':>13}")
    for name, first, second in results:
        print(f"{name:16} {first * 1000:13.0f} ms {second * 1000:19.1f} ms {second / first:13.3f}")
    ratio = velmor_second / velmor_first
    print(f"\ntarget: velmor's second start at most 0.1 of its first start to window: "
          f"{ratio:.3f} ({'met' if ratio <= 0.1 else 'missed'})")
    if len(results) > 1:
        print(f"velmor's second start against chromium's: {velmor_second / results[1][2]:.2f}x")
    return 0


if __name__ == "__main__":
    sys.exit(main())
