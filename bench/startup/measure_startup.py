#!/usr/bin/env python3
"""Start-up benchmark: Velmor on each engine against `chromium --app` on the same start page.

For each side it measures, from the moment the process is started:
  first paint   the page's title-bar brand mark (its indigo dot) shows on screen;
  offline shown the page has run its script and painted its offline box (the "Tentar agora"
                button), which is where the page settles when the service is unreachable.
                It comes right after load-finished and is the load-finished mark here;
and, a few seconds after that, the proportional set size (Pss from smaps_rollup) summed over
the whole process tree: the program with its WebKit processes (and their bwrap/xdg-dbus-proxy
helpers) or its Qt WebEngine processes, or chromium with all its children (orphaned helpers such as the crash handler
included, caught by making this script a child subreaper).

Both sides are measured the same way from outside: small regions of the X screen are read
with XGetImage every few milliseconds. The program is not changed or instrumented.

Both get the same base URL (VELMOR_URL for the program, an equivalent inline script for
chromium), pointing at a closed port on 127.0.0.1, so both stay on the start page offline.

Runs itself under `xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session --` with openbox
(--here: on the current display and session bus instead). Each run gets a fresh HOME and XDG
directories. Prints every run, then medians and the ratios to chromium against the targets:
first paint at most 0.6 of chromium's, PSS at most 0.8 of chromium's.
"""

import argparse
import ctypes
import ctypes.util
import http.server
import json
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
SCREEN = (1920, 1080)

# Where the program puts its first-run window (92% of the screen, centred) and where chromium
# is asked to put its window, so both pages lay out at about the same size.
WINDOW = (77, 65, 1766, 950)

# The brand mark's dot (#818cf8) in the title bar at the page's top left. Chromium's window
# puts the page lower (its frame and info bars), so the region is generous.
PAINT_REGION = (60, 40, 400, 240)
# The offline box's button (#6366f1, about 130x32 px) below the logo in the middle. The region
# starts below the logo, whose spinning arc also carries that colour in a few pixels.
OFFLINE_REGION = (860, 590, 200, 340)
OFFLINE_MIN_PIXELS = 1500

TARGET_PAINT_RATIO = 0.6
TARGET_PSS_RATIO = 0.8

CHROMIUM_FLAGS = ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync"]


# ---------------------------------------------------------------------------------------------
# Screen reading

class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """Reads rectangles of the root window as BGRX bytes (24-bit TrueColor, 32 bpp)."""

    def __init__(self):
        name = ctypes.util.find_library("X11") or "libX11.so.6"
        x = ctypes.CDLL(name)
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(_XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XFree.argtypes = [ctypes.c_void_p]
        self.x = x
        self.display = x.XOpenDisplay(None)
        if not self.display:
            raise SystemExit("cannot open the X display")
        self.root = x.XDefaultRootWindow(self.display)

    def grab(self, region):
        left, top, width, height = region
        image = self.x.XGetImage(self.display, self.root, left, top, width, height, 0xFFFFFFFF, 2)
        if not image:
            raise RuntimeError("XGetImage failed")
        try:
            c = image.contents
            if c.bits_per_pixel != 32 or c.byte_order != 0:
                raise SystemExit("expected a 24-bit screen with 32 bits per pixel, LSB first")
            raw = ctypes.string_at(c.data, c.bytes_per_line * c.height)
            if c.bytes_per_line != width * 4:
                raw = b"".join(raw[row * c.bytes_per_line: row * c.bytes_per_line + width * 4]
                               for row in range(height))
            return raw
        finally:
            self.x.XFree(ctypes.c_void_p(image.contents.data))
            self.x.XFree(image)


def _range_table(low, high):
    return bytes(1 if low <= v <= high else 0 for v in range(256))


class ColourMatch:
    """Counts pixels whose channels each lie in a range, then checks the candidates with an
    exact test. Works on whole channel planes with bytes operations, so it stays cheap in
    plain Python."""

    def __init__(self, red, green, blue, exact):
        self.tables = (_range_table(*blue), _range_table(*green), _range_table(*red))
        self.exact = exact

    def count(self, bgrx, limit=None):
        n = len(bgrx) // 4
        mask = -1
        for offset, table in enumerate(self.tables):
            mask &= int.from_bytes(bgrx[offset::4].translate(table), "little")
            if not mask:
                return 0
        if limit is not None and mask.bit_count() < limit:
            return 0
        hits = mask.to_bytes(n, "little")
        found = 0
        at = hits.find(1)
        while at >= 0:
            b, g, r = bgrx[at * 4], bgrx[at * 4 + 1], bgrx[at * 4 + 2]
            if self.exact(r, g, b):
                found += 1
                if limit is not None and found >= limit:
                    break
            at = hits.find(1, at + 1)
        return found


# The dot may be anti-aliased into the dark bar: accept #818cf8 blended down to about 70%.
# Openbox's title bar (light blue) and chromium's blues (Google blue) are ruled out by the
# red/green bounds.
BRAND_DOT = ColourMatch((85, 170), (90, 180), (165, 255),
                        lambda r, g, b: b - g >= 55 and 0 <= g - r <= 25)
# Anything but the black root window: the window (or its frame) has been mapped and drawn.
NOT_BLACK = ColourMatch((0, 255), (0, 255), (9, 255), lambda r, g, b: True)

# The button's flat #6366f1.
OFFLINE_BUTTON = ColourMatch((91, 107), (94, 110), (233, 249), lambda r, g, b: True)


def save_ppm(path, bgrx, width, height):
    rgb = bytearray(width * height * 3)
    rgb[0::3] = bgrx[2::4]
    rgb[1::3] = bgrx[1::4]
    rgb[2::3] = bgrx[0::4]
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height))
        f.write(rgb)


# ---------------------------------------------------------------------------------------------
# Processes

def _stat(pid):
    """(ppid, session id) of a process, or None when it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            text = f.read()
        fields = text[text.rindex(")") + 2:].split()
        return int(fields[1]), int(fields[3])
    except (OSError, ValueError, IndexError):
        return None


def all_processes():
    table = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            st = _stat(int(entry))
            if st:
                table[int(entry)] = st
    return table


def tree_of(roots, session, table=None):
    """Every process descending from `roots`, plus every process in `session`."""
    table = table if table is not None else all_processes()
    children = {}
    for pid, (ppid, _sid) in table.items():
        children.setdefault(ppid, []).append(pid)
    found = set()
    stack = [r for r in roots if r in table]
    while stack:
        pid = stack.pop()
        if pid in found:
            continue
        found.add(pid)
        stack.extend(children.get(pid, []))
    found.update(pid for pid, (_ppid, sid) in table.items() if sid == session)
    return found


def smaps_kb(pid, keys=("Pss", "Rss")):
    values = dict.fromkeys(keys, 0)
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                key = line.split(":", 1)[0]
                if key in values:
                    values[key] = int(line.split()[1])
    except OSError:
        return None
    return values


def describe(pid):
    """The executable's name and, for chromium's children, their --type (chromium rewrites its
    command lines, so only the executable and the flags text are used)."""
    try:
        name = os.path.basename(os.readlink(f"/proc/{pid}/exe"))
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            text = f.read().replace(b"\0", b" ").decode(errors="replace")
    except OSError:
        return "?"
    words = text.split()
    kind = next((w.split("=", 1)[1] for w in words if w.startswith("--type=")), "")
    sub = next((w.split("=", 1)[1] for w in words if w.startswith("--utility-sub-type=")), "")
    return " ".join(x for x in (name, kind, sub) if x)


def become_subreaper():
    libc = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6", use_errno=True)
    PR_SET_CHILD_SUBREAPER = 36
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print("warning: could not become a child subreaper; orphaned helpers may be missed",
              file=sys.stderr)


def reap_orphans():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


# ---------------------------------------------------------------------------------------------
# The page for chromium and the closed port

def injected_page(source, base_url):
    script = ("<script>window.__VELMOR_URL__ = " + json.dumps(base_url) +
              "; window.__VELMOR_FRAMELESS__ = true;</script>")
    at = source.index("<head>") + len("<head>")
    return source[:at] + script + source[at:]


class PageServer:
    def __init__(self, body):
        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                if self.path.split("?")[0] in ("/", "/index.html"):
                    self.send_response(200)
                    self.send_header("Content-Type", "text/html; charset=utf-8")
                    self.send_header("Content-Length", str(len(body)))
                    self.send_header("Cache-Control", "no-store")
                    self.end_headers()
                    self.wfile.write(body)
                else:
                    self.send_response(404)
                    self.send_header("Content-Length", "0")
                    self.end_headers()

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/index.html"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()


def closed_port():
    """A loopback port that refuses connections: bound, never listening, held for the run."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind(("127.0.0.1", 0))
    return s, s.getsockname()[1]


# ---------------------------------------------------------------------------------------------
# One run

class Side:
    def __init__(self, name, command, extra_env=None, chromium=False):
        self.name = name
        self.command = command
        self.extra_env = extra_env or {}
        self.chromium = chromium
        self.runs = []


def fresh_home():
    home = tempfile.mkdtemp(prefix="velmor-startup-")
    env = {
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_DATA_HOME": os.path.join(home, "data"),
        "XDG_CACHE_HOME": os.path.join(home, "cache"),
        "XDG_STATE_HOME": os.path.join(home, "state"),
        "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
    }
    for key in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"):
        os.makedirs(env[key])
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    return home, env


def wait_screen_clear(screen, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if (BRAND_DOT.count(screen.grab(PAINT_REGION), 2) < 2 and
                OFFLINE_BUTTON.count(screen.grab(OFFLINE_REGION), OFFLINE_MIN_PIXELS) < OFFLINE_MIN_PIXELS):
            return True
        time.sleep(0.1)
    return False


def stop_tree(pids, first):
    """SIGTERM to the program (it takes its children down), then to whatever is left, then
    SIGKILL."""
    def alive():
        reap_orphans()
        return [pid for pid in pids if _stat(pid)]

    for targets, sig, grace in (([first], signal.SIGTERM, 3.0), (None, signal.SIGTERM, 2.0),
                                (None, signal.SIGKILL, 3.0)):
        for pid in targets if targets is not None else alive():
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + grace
        while time.monotonic() < deadline:
            if not alive():
                return
            time.sleep(0.05)


def run_once(side, args, screen, base_env, index, shots):
    home, env = fresh_home()
    environment = dict(base_env)
    environment.update(env)
    environment.update(side.extra_env)
    command = [c.replace("@HOME@", home) for c in side.command]
    log = open(os.path.join(home, "output.log"), "w")
    own_session = os.getsid(0)
    before = set(all_processes())
    result = {"side": side.name, "run": index, "window_ms": None, "first_paint_ms": None,
              "offline_ms": None,
              "pss_mb": None, "rss_mb": None, "processes": None}

    t0 = time.monotonic_ns()
    process = subprocess.Popen(command, env=environment, stdout=log, stderr=subprocess.STDOUT,
                               stdin=subprocess.DEVNULL, start_new_session=True)
    deadline = t0 + int(args.timeout * 1e9)
    paint_frame = None
    tree = {process.pid}
    last_tree = 0
    polls = 0
    try:
        while time.monotonic_ns() < deadline:
            polls += 1
            if result["first_paint_ms"] is None:
                frame = screen.grab(PAINT_REGION)
                seen = time.monotonic_ns()
                if result["window_ms"] is None and NOT_BLACK.count(frame, 200) >= 200:
                    result["window_ms"] = (seen - t0) / 1e6
                if BRAND_DOT.count(frame, 2) >= 2:
                    result["first_paint_ms"] = (seen - t0) / 1e6
                    paint_frame = frame
            if result["first_paint_ms"] is not None:
                frame = screen.grab(OFFLINE_REGION)
                seen = time.monotonic_ns()
                if OFFLINE_BUTTON.count(frame, OFFLINE_MIN_PIXELS) >= OFFLINE_MIN_PIXELS:
                    result["offline_ms"] = (seen - t0) / 1e6
                    # How often the screen was looked at: the timing resolution of this run.
                    result["poll_ms"] = (seen - t0) / 1e6 / polls
                    break
            now = time.monotonic_ns()
            if now - last_tree > 200_000_000:
                last_tree = now
                table = all_processes()
                # Orphans (chromium's crash handler double-forks) land on this script.
                orphans = [p for p, (pp, _s) in table.items() if pp == os.getpid() and p not in before]
                tree |= tree_of([process.pid] + orphans, process.pid, table)
                if process.poll() is not None:
                    break
            time.sleep(args.poll)

        if result["offline_ms"] is not None:
            time.sleep(args.settle)
            samples = []
            for _ in range(3):
                table = all_processes()
                orphans = [p for p, (pp, _s) in table.items() if pp == os.getpid() and p not in before]
                tree |= tree_of([process.pid] + orphans, process.pid, table)
                live = {pid: smaps_kb(pid) for pid in tree if pid in table}
                live = {pid: v for pid, v in live.items() if v is not None}
                samples.append(live)
                time.sleep(0.25)
            sums = sorted(samples, key=lambda s: sum(v["Pss"] for v in s.values()))
            middle = sums[len(sums) // 2]
            result["pss_mb"] = sum(v["Pss"] for v in middle.values()) / 1024
            result["rss_mb"] = sum(v["Rss"] for v in middle.values()) / 1024
            result["processes"] = len(middle)
            result["breakdown"] = sorted(((describe(pid), round(v["Pss"] / 1024, 1))
                                          for pid, v in middle.items()), key=lambda kv: -kv[1])
            # New processes of this session that are not in the tree: services the session bus
            # started on request (accessibility bus, portals, notifications). They are shared
            # by every later run and by every other program, so they are listed, not counted.
            table = all_processes()
            extra = [pid for pid, (_pp, sid) in table.items()
                     if pid not in before and pid not in tree and sid == own_session
                     and pid != os.getpid()]
            result["bus_services"] = sorted(describe(pid) for pid in extra)
            if shots:
                base = os.path.join(shots, f"{side.name}-{index}")
                if paint_frame is not None:
                    save_ppm(base + "-first-paint.ppm", paint_frame, PAINT_REGION[2], PAINT_REGION[3])
                subprocess.run(["import", "-window", "root", base + "-settled.png"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    finally:
        table = all_processes()
        orphans = [p for p, (pp, _s) in table.items() if pp == os.getpid() and p not in before]
        tree |= tree_of([process.pid] + orphans, process.pid, table)
        stop_tree(tree, process.pid)
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        reap_orphans()
        log.close()
        if result["offline_ms"] is None:
            with open(os.path.join(home, "output.log")) as f:
                result["output_tail"] = f.read()[-2000:]
        shutil.rmtree(home, ignore_errors=True)
    return result


# ---------------------------------------------------------------------------------------------
# Driver

def program_beside(launcher):
    """The program a `velmor` launcher starts (velmor-app beside it); the file itself when it is
    no launcher."""
    program = os.path.join(os.path.dirname(launcher), "velmor-app")
    return program if os.path.exists(program) else launcher


def engine_of(binary):
    """"qt" for a program built on Qt WebEngine, else "gtk" (WebKitGTK)."""
    needed = subprocess.run(["readelf", "-d", program_beside(binary)], capture_output=True,
                            text=True).stdout
    return "qt" if "libQt6WebEngineCore" in needed else "gtk"


def find_binaries(explicit):
    """The programs to measure: those given, else one of each engine from the build folders
    (the run command's build first, then the test and Qt presets' builds)."""
    if explicit:
        return [(engine_of(path), path) for path in explicit]
    found = {}
    for candidate in ("build/release/src/main/velmor", "build/test/src/main/velmor",
                      "build/qt/src/main/velmor"):
        path = os.path.join(ROOT, candidate)
        if os.path.exists(path):
            found.setdefault(engine_of(path), path)
    if not found:
        raise SystemExit("no velmor binary: build one with\n  cd %s && cmake --preset release && "
                         "cmake --build --preset release" % ROOT)
    return sorted(found.items())


def warn_if_stale(binary):
    built = os.path.getmtime(program_beside(binary))
    newest, newest_path = 0, None
    for folder in ("src", "framework", "config", "splash"):
        for dirpath, _dirs, files in os.walk(os.path.join(ROOT, folder)):
            if "node_modules" in dirpath:
                continue
            for name in files:
                path = os.path.join(dirpath, name)
                m = os.path.getmtime(path)
                if m > newest:
                    newest, newest_path = m, path
    if newest > built:
        print(f"warning: {os.path.relpath(newest_path, ROOT)} is newer than {binary}; "
              "the binary may be stale", file=sys.stderr)


def load_average():
    try:
        with open("/proc/loadavg") as f:
            return " ".join(f.read().split()[:3])
    except OSError:
        return "?"


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def fmt(value, unit=""):
    return "-" if value is None else f"{value:.0f}{unit}"


def verdict(ratio, target):
    if ratio is None:
        return "n/a"
    return "met" if ratio <= target else "NOT met"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", action="append", default=[],
                        help="a velmor binary to measure (repeatable; default: one of each engine "
                             "from build/release, build/test and build/qt)")
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--runs", type=int, default=5, help="measured runs per side (default 5)")
    parser.add_argument("--warmup", type=int, default=1,
                        help="unmeasured rounds first, to warm the page cache and start the "
                             "session bus services (default 1)")
    parser.add_argument("--no-dmabuf-variant", action="store_true",
                        help="skip the WEBKIT_DISABLE_DMABUF_RENDERER=1 variant of the program")
    parser.add_argument("--variant", action="append", default=[], metavar="NAME:VAR=VALUE[,VAR=VALUE]",
                        help="another program side with extra environment, e.g. "
                             "nosandbox:WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 (repeatable)")
    parser.add_argument("--settle", type=float, default=3.0,
                        help="seconds after the offline box shows before PSS is read (default 3)")
    parser.add_argument("--timeout", type=float, default=30.0, help="per run (default 30 s)")
    parser.add_argument("--poll", type=float, default=0.005, help="pause between screen reads (s)")
    parser.add_argument("--shots", help="folder for the first-paint frame and a settled screenshot of every run")
    parser.add_argument("--json", help="write every run and the summary here")
    parser.add_argument("--verbose", action="store_true", help="per-process PSS of every run")
    parser.add_argument("--enforce", action="store_true",
                        help="exit 1 when a target is missed (also STARTUP_BENCH_ENFORCE=1)")
    parser.add_argument("--here", action="store_true",
                        help="use the current DISPLAY and session bus instead of starting Xvfb")
    args = parser.parse_args()

    if not args.here and not os.environ.get("VELMOR_STARTUP_BENCH_INNER"):
        env = dict(os.environ, VELMOR_STARTUP_BENCH_INNER="1")
        command = ["xvfb-run", "-a", "-s", f"-screen 0 {SCREEN[0]}x{SCREEN[1]}x24",
                   "dbus-run-session", "--", sys.executable, os.path.abspath(__file__), *sys.argv[1:]]
        os.execvpe(command[0], command, env)

    # A SIGTERM unwinds like Ctrl-C, so the running side's processes and openbox are stopped.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    binaries = [(engine, os.path.abspath(path)) for engine, path in find_binaries(args.binary)]
    # Run copies: a build folder's binary may be replaced by a rebuild in the middle of a run.
    snapshot_dir = tempfile.mkdtemp(prefix="velmor-startup-bin-")
    programs = []
    for index, (engine, binary) in enumerate(binaries):
        warn_if_stale(binary)
        program = os.path.join(snapshot_dir, f"{index}", os.path.basename(binary))
        os.makedirs(os.path.dirname(program))
        shutil.copy2(binary, program)
        # The launcher starts the program beside it.
        if program_beside(binary) != binary:
            shutil.copy2(program_beside(binary), os.path.join(os.path.dirname(program), "velmor-app"))
        programs.append((engine, binary, program))
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
    become_subreaper()

    port_holder, port = closed_port()
    base_url = f"http://127.0.0.1:{port}/"
    with open(os.path.join(ROOT, "splash", "index.html"), encoding="utf-8") as f:
        page = injected_page(f.read(), base_url).encode("utf-8")
    server = PageServer(page)

    base_env = dict(os.environ)
    for key in ("VELMOR_URL", "VELMOR_STARTUP_BENCH_INNER", "WEBKIT_DISABLE_DMABUF_RENDERER"):
        base_env.pop(key, None)
    base_env["VELMOR_URL"] = base_url

    left, top, width, height = WINDOW
    sides = []
    for engine, _binary, program in programs:
        name = "velmor-" + engine
        # Chromium refuses its sandbox as root; chromium's own side runs with --no-sandbox too.
        own = {"QTWEBENGINE_DISABLE_SANDBOX": "1"} if engine == "qt" and os.geteuid() == 0 else {}
        sides.append(Side(name, [program], own))
        if engine == "gtk" and not args.no_dmabuf_variant:
            sides.append(Side(name + "-nodmabuf", [program],
                              {"WEBKIT_DISABLE_DMABUF_RENDERER": "1"}))
        for variant_text in args.variant:
            variant, _, assignments = variant_text.partition(":")
            extra = dict(a.split("=", 1) for a in assignments.split(",") if "=" in a)
            if not variant or not extra:
                raise SystemExit(f"--variant {variant_text!r}: expected NAME:VAR=VALUE[,VAR=VALUE]")
            sides.append(Side(f"{name}-{variant}", [program], {**own, **extra}))
    sides.append(Side("chromium", [args.chromium, *CHROMIUM_FLAGS,
                                   "--user-data-dir=@HOME@/chromium-profile",
                                   f"--window-position={left},{top}",
                                   f"--window-size={width},{height}",
                                   f"--app={server.url}"], chromium=True))

    openbox = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.7)
    screen = Screen()

    for engine, binary, _program in programs:
        built = time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(os.path.getmtime(binary)))
        print(f"binary    {engine}: {binary} (built {built}; a copy of it is run)")
    print(f"chromium  {subprocess.run([args.chromium, '--version'], capture_output=True, text=True).stdout.strip()}")
    print(f"page      splash/index.html, base URL {base_url} (closed port)")
    print(f"load avg  {load_average()} at start, {os.cpu_count()} CPUs")
    print(f"runs      {args.runs} per side after {args.warmup} warm-up round(s), alternating\n",
          flush=True)

    results = []
    failures = 0
    try:
        total = args.warmup + args.runs
        for round_index in range(total):
            warm = round_index < args.warmup
            # Rotate the order so no side always runs first after the pause.
            order = sides[round_index % len(sides):] + sides[:round_index % len(sides)]
            for side in order:
                if not wait_screen_clear(screen):
                    print("warning: the screen still shows a start page", file=sys.stderr)
                time.sleep(1.0)
                r = run_once(side, args, screen, base_env, round_index - args.warmup,
                             None if warm else args.shots)
                tag = "warm-up" if warm else f"run {r['run'] + 1}"
                line = (f"{side.name:16} {tag:8} window {fmt(r['window_ms'], ' ms'):>8}  first paint {fmt(r['first_paint_ms'], ' ms'):>8}  "
                        f"offline shown {fmt(r['offline_ms'], ' ms'):>8}  "
                        f"PSS {fmt(r['pss_mb'], ' MB'):>7}  RSS {fmt(r['rss_mb'], ' MB'):>7}  "
                        f"procs {r['processes'] or '-'}  poll {r.get('poll_ms') or 0:.0f} ms  "
                        f"load {load_average().split()[0]}")
                print(line, flush=True)
                if r["offline_ms"] is None:
                    failures += 1
                    print("  did not reach the offline state; output:\n" +
                          "\n".join("    " + l for l in r.get("output_tail", "").splitlines()[-15:]),
                          flush=True)
                if args.verbose and r.get("breakdown"):
                    for name, mb in r["breakdown"]:
                        print(f"    {mb:7.1f} MB  {name}")
                if r.get("bus_services"):
                    print(f"    new processes outside the tree, not counted (bus services): {', '.join(r['bus_services'])}")
                if not warm:
                    side.runs.append(r)
                    results.append(r)
    finally:
        openbox.terminate()
        try:
            openbox.wait(timeout=5)
        except subprocess.TimeoutExpired:
            openbox.kill()
        server.close()
        port_holder.close()
        shutil.rmtree(snapshot_dir, ignore_errors=True)

    print(f"\nload avg  {load_average()} at the end\n")
    print(f"{'median of ' + str(args.runs):18} {'window':>9} {'first paint':>12} {'offline shown':>14} {'PSS':>9} {'RSS':>9} {'procs':>6}")
    summary = {}
    for side in sides:
        s = {k: median([r[k] for r in side.runs]) for k in ("window_ms", "first_paint_ms", "offline_ms", "pss_mb", "rss_mb", "processes")}
        summary[side.name] = s
        print(f"{side.name:18} {fmt(s['window_ms'], ' ms'):>9} {fmt(s['first_paint_ms'], ' ms'):>12} {fmt(s['offline_ms'], ' ms'):>14} "
              f"{fmt(s['pss_mb'], ' MB'):>9} {fmt(s['rss_mb'], ' MB'):>9} {fmt(s['processes']):>6}")

    chromium = summary["chromium"]
    missed = False
    print()
    for side in sides[:-1]:
        s = summary[side.name]

        def ratio(key):
            if s[key] is None or not chromium[key]:
                return None
            return s[key] / chromium[key]

        paint, offline, pss = ratio("first_paint_ms"), ratio("offline_ms"), ratio("pss_mb")
        s["ratios"] = {"first_paint": paint, "offline": offline, "pss": pss}
        print(f"{side.name} / chromium: first paint {fmt_ratio(paint)} (target <= {TARGET_PAINT_RATIO}: "
              f"{verdict(paint, TARGET_PAINT_RATIO)}), offline shown {fmt_ratio(offline)}, "
              f"PSS {fmt_ratio(pss)} (target <= {TARGET_PSS_RATIO}: {verdict(pss, TARGET_PSS_RATIO)})")
        if side.name in ("velmor-gtk", "velmor-qt") and (verdict(paint, TARGET_PAINT_RATIO) != "met" or
                                      verdict(pss, TARGET_PSS_RATIO) != "met"):
            missed = True
    if failures:
        print(f"\n{failures} run(s) did not reach the offline state and are left out of the medians")

    if args.json:
        with open(args.json, "w") as f:
            json.dump({"binaries": [binary for _e, binary, _p in programs], "base_url": base_url, "runs": results, "summary": summary}, f,
                      indent=2)
    enforce = args.enforce or os.environ.get("STARTUP_BENCH_ENFORCE") == "1"
    return 1 if enforce and (missed or failures) else 0


def fmt_ratio(value):
    return "-" if value is None else f"{value:.2f}"


if __name__ == "__main__":
    sys.exit(main())
