"""Updates end to end: the program with a test context finds a signed release on a loopback
update server 8 s after it starts, verifies it, hands it to the test's installer outside a call,
and starts again from its installed path; the new run shows its window."""

import base64
import http.server
import json
import os
import subprocess
import sys
import tempfile
import threading

from e2e_support import (Program, brightest, check, find_window, geometry, run_scenarios, screenshot,
                         wait_for)

VERSION = "0.2.8"
FILE = f"velmor_{VERSION}_amd64.deb"


class UpdateServer:
    """Serves the manifest and the package; `offer` changes what the manifest offers."""

    def __init__(self, package):
        self.manifest = b"{}"
        self.package = package
        self.requests = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                server.requests.append(self.path)
                body = server.manifest if self.path == "/latest.json" else server.package
                if self.path not in ("/latest.json", "/" + FILE):
                    self.send_response(404)
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.base = f"http://127.0.0.1:{self.httpd.server_address[1]}"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def offer(self, version, signature):
        self.manifest = json.dumps({
            "version": version, "notes": "", "pub_date": "2026-12-14T00:00:00Z",
            "platforms": {"linux-x86_64": {"url": f"{self.base}/{FILE}", "signature": signature}},
        }).encode()

    def close(self):
        self.httpd.shutdown()


def make_release(folder):
    """A key pair made with minisign, a package and its signature as the release command makes
    them. Returns (configured public key, package bytes, signature text)."""
    public, secret = os.path.join(folder, "key.pub"), os.path.join(folder, "key.sec")
    subprocess.run(["minisign", "-G", "-W", "-f", "-p", public, "-s", secret], check=True,
                   capture_output=True)
    package = os.urandom(64 * 1024)
    path = os.path.join(folder, FILE)
    with open(path, "wb") as f:
        f.write(package)
    comment = f"timestamp:1765670400\tfile:{FILE}\tversion:{VERSION}"
    subprocess.run(["minisign", "-S", "-s", secret, "-m", path, "-x", path + ".minisig", "-t", comment],
                   check=True, capture_output=True)
    with open(public, "rb") as f:
        configured = base64.b64encode(f.read()).decode()
    with open(path + ".minisig") as f:
        signature = f.read()
    return configured, package, signature


def children_states(pid):
    """(name, state) of the live and ended children of a process."""
    out = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{entry}/comm") as f:
                name = f.read().strip()
        except OSError:
            continue
        if int(fields[1]) == pid:
            out.append((name, fields[0]))
    return out


def installs_outside_a_call_and_restarts(binary, shots):
    folder = tempfile.mkdtemp(prefix="velmor-update-e2e-")
    configured, package, signature = make_release(folder)
    server = UpdateServer(package)
    server.offer(VERSION, signature)
    installed = os.path.join(folder, "installed.deb")
    starts = os.path.join(folder, "starts")
    installer = f'cp "$1" "{installed}" && stat -c %a "$1" > "{folder}/mode"'
    program = Program(binary, env={
        "VELMOR_TEST_UPDATE_ENDPOINT": f"{server.base}/latest.json",
        "VELMOR_TEST_UPDATE_PUBKEY": configured,
        "VELMOR_TEST_INSTALLER": installer,
        "VELMOR_TEST_START_LOG": starts,
    })
    try:
        first = find_window("Velmor")
        check(first is not None, "the program shows its window")
        check(not os.path.exists(installed), "nothing is installed before the first check")

        check(wait_for(lambda: os.path.exists(installed), 30) is not None,
              "the first check (8 s after start) hands the package to the installer")
        # The restarted program is still 0.2.7 here: from now on the server offers nothing new.
        server.offer("0.2.7", signature)
        with open(installed, "rb") as f:
            check(f.read() == package, "the installer got exactly the signed package")
        with open(os.path.join(folder, "mode")) as f:
            check(f.read().strip() == "600", "the package file was private (0600)")

        def started_twice():
            with open(starts) as f:
                return len(f.read().split()) >= 2
        check(wait_for(started_twice, 30) is not None, "the program starts again after the install")
        check(program.process.poll() is None, "the restarted program keeps running")

        # The old run's window went with its X connection at the exec, before the new run noted
        # its start: a window seen now is the new run's (X may give it the same id).
        window = find_window("Velmor")
        check(window is not None, "the restarted program shows its window")
        if window:
            x, y, width, height = geometry(window)
            shot = os.path.join(shots, "after-restart.png")

            def logo_drawn():
                screenshot(shot)
                return brightest(shot, x + width // 2 - 80, y + height // 2 - 220, 160, 200) > 0.35
            check(wait_for(logo_drawn, 30) is not None, "the restarted program draws its start page")
        # The exec keeps the process id: the old run's engine processes must not linger
        # unreaped.
        zombies = [c for c in children_states(program.process.pid) if c[1] == "Z"]
        check(not zombies, f"no child of the old run is left unreaped ({zombies})")
        check(server.requests.count("/" + FILE) == 1, "the package was downloaded once")
    finally:
        print(program.output())
        program.stop()
        server.close()


if __name__ == "__main__":
    sys.exit(run_scenarios(installs_outside_a_call_and_restarts))
