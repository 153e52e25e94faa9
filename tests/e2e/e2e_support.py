"""Shared pieces of the end-to-end tests: a window manager, loopback servers, the program in a
private home, X11 queries and screenshots. Runs inside xvfb-run and dbus-run-session."""

import http.server
import json
import os
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import time


def wait_for(predicate, timeout, interval=0.1):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    return None


class WindowManager:
    def __enter__(self):
        self.process = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(timeout=5)


class LoopbackServer:
    """An HTTP server on 127.0.0.1 that answers every GET with `body` and records requests."""

    def __init__(self, body=b"<html><body></body></html>", status=200):
        self.requests = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                server.requests.append({"path": self.path, "accept": self.headers.get("Accept", ""),
                                        "mode": self.headers.get("Sec-Fetch-Mode", "")})
                self.send_response(status)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def navigations(self):
        return [r for r in self.requests if "text/html" in r["accept"]]

    def close(self):
        self.httpd.shutdown()


class ReportingServer:
    """Serves pages on 127.0.0.1 (over TLS when given an ssl.SSLContext or a certificate and key
    pair), records the paths it was asked for and what pages POST to /report as
    {"name": ..., "value": ...}."""

    def __init__(self, pages=None, port=0, tls=None):
        self.reports = {}
        self.fetched = []
        self.page = b""  # for any path without a page of its own
        self.pages = dict(pages or {})
        # path -> threading.Event: the answer to that path waits until the test sets it.
        self.holds = {}
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                path = self.path.split("?")[0]
                server.fetched.append(path)
                if path in server.holds:
                    server.holds[path].wait(120)
                body = server.pages.get(path, server.page)
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):
                data = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                try:
                    report = json.loads(data)
                    server.reports[report["name"]] = report["value"]
                except (ValueError, KeyError):
                    pass
                self.send_response(204)
                self.end_headers()

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        if tls:
            if isinstance(tls, tuple):
                context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
                context.load_cert_chain(*tls)
                tls = context
            self.httpd.socket = tls.wrap_socket(self.httpd.socket, server_side=True)
        self.port = self.httpd.server_address[1]
        self.url = f"{'https' if tls else 'http'}://127.0.0.1:{self.port}/"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Program:
    """The real binary with its own HOME and XDG directories."""

    def __init__(self, binary, env=None, args=(), prepare_home=None):
        self.home = tempfile.mkdtemp(prefix="velmor-e2e-")
        if prepare_home:
            # What must be in the home before the program starts (a test CA, for one).
            prepare_home(self.home)
        environment = dict(os.environ)
        environment.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            # The program's single-instance socket lives here: a run of its own per test, so that
            # tests running at once never hand their starts to each other.
            "XDG_RUNTIME_DIR": os.path.join(self.home, "run"),
        })
        os.mkdir(os.path.join(self.home, "run"), 0o700)
        environment.pop("VELMOR_URL", None)
        if os.geteuid() == 0:
            # Chromium (the Qt WebEngine program) refuses its sandbox as root, as tests run here.
            environment["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        environment.update(env or {})
        self.environment = environment
        self.log = open(os.path.join(self.home, "velmor.log"), "w+")
        self.process = subprocess.Popen([binary, *args], env=environment, stdout=self.log, stderr=subprocess.STDOUT)

    def output(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.home, ignore_errors=True)


def run(*command):
    return subprocess.run(command, capture_output=True, text=True).stdout


def find_window(name, timeout=30):
    def search():
        ids = run("xdotool", "search", "--onlyvisible", "--name", f"^{name}$").split()
        return ids[0] if ids else None
    return wait_for(search, timeout)


def geometry(window_id):
    """(x, y, width, height) of the window's client area in root coordinates."""
    info = run("xwininfo", "-id", window_id)
    values = {}
    for line in info.splitlines():
        line = line.strip()
        for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
            if line.startswith(key + ":"):
                values[key] = int(line.split(":")[1])
    return (values["Absolute upper-left X"], values["Absolute upper-left Y"], values["Width"], values["Height"])


def has_frame(window_id):
    """Whether the window manager decorates the window (its frame is larger than the client)."""
    frame = run("xprop", "-id", window_id, "_NET_FRAME_EXTENTS")
    if "=" not in frame:
        return False
    return any(int(v) > 0 for v in frame.split("=")[1].split(","))


def screenshot(path):
    subprocess.run(["import", "-window", "root", path], check=True)
    return path


def pixel(path, x, y):
    """The (r, g, b) of one pixel of an image."""
    out = run("convert", path, "-format", f"%[pixel:p{{{x},{y}}}]", "info:")
    inner = out[out.index("(") + 1: out.index(")")]
    parts = [float(v.rstrip("%")) for v in inner.split(",")[:3]]
    if "%" in inner:
        parts = [v * 255 / 100 for v in parts]
    return tuple(round(v) for v in parts)


def close_to(color, expected, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(color, expected))


def brightest(path, x, y, width, height):
    """The brightest grey level (0 to 1) inside a rectangle of an image."""
    out = run("convert", path, "-crop", f"{width}x{height}+{x}+{y}", "+repage", "-colorspace", "Gray",
              "-format", "%[fx:maxima]", "info:")
    return float(out or 0)


failures = []


def check(condition, message):
    print(("ok    " if condition else "FAIL  ") + message)
    if not condition:
        failures.append(message)
    return condition


def run_scenarios(release_scenario, dev_scenario=None):
    """Runs the release build's scenario and, when a development build is given in
    VELMOR_DEV_BINARY, the development one, under one window manager. Returns the exit code."""
    binary = sys.argv[1]
    shots = sys.argv[2] if len(sys.argv) > 2 else "."
    os.makedirs(shots, exist_ok=True)
    if not os.access(binary, os.X_OK):
        check(False, f"the program exists at {binary}")
        return 1
    with WindowManager():
        release_scenario(binary, shots)
        if dev_scenario is None:
            return 1 if failures else 0
        dev = os.environ.get("VELMOR_DEV_BINARY")
        if dev and os.path.exists(dev):
            dev_scenario(dev, shots)
        else:
            print("skip  development build not given (VELMOR_DEV_BINARY)")
    return 1 if failures else 0


def runtime_argument():
    """The runtime named on the command line (`--runtime=gtk|qt`), taken off it; "gtk" when not
    given. Where the runtimes differ, a scenario asserts what each does."""
    for argument in sys.argv[1:]:
        if argument.startswith("--runtime="):
            sys.argv.remove(argument)
            return argument.split("=", 1)[1]
    return "gtk"
