"""Updates end to end: the program with a test context finds a signed release on a loopback
update server 8 s after it starts, verifies it, hands it to the test's installer outside a call,
and starts again from its installed path; the new run shows its window."""

import base64
import json
import os
import subprocess
import sys
import tempfile

from e2e_support import (Program, ReportingServer, brightest, check, find_window, geometry,
                         run_scenarios, screenshot, wait_for)

VERSION = "0.2.8"
FILE = f"velmor_{VERSION}_amd64.deb"


class UpdateServer(ReportingServer):
    """Serves the manifest and the package; `offer` changes what the manifest offers."""

    def __init__(self, package):
        super().__init__({"/latest.json": b"{}", "/" + FILE: package})
        self.base = self.url.rstrip("/")

    def offer(self, version, signature):
        self.pages["/latest.json"] = json.dumps({
            "version": version, "notes": "", "pub_date": "2026-12-14T00:00:00Z",
            "platforms": {"linux-x86_64": {"url": f"{self.base}/{FILE}", "signature": signature}},
        }).encode()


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


class UpdateRun:
    """A signed release on the loopback update server and the program with the test context: it
    asks that server, trusts the release's key, and its installer copies the package it is given
    and records the file's mode. Every start of the program is noted in `starts`."""

    def __init__(self, binary, manifest_gate=None, prepare_home=None):
        self.folder = tempfile.mkdtemp(prefix="velmor-update-e2e-")
        configured, self.package, self.signature = make_release(self.folder)
        self.server = UpdateServer(self.package)
        self.server.offer(VERSION, self.signature)
        if manifest_gate is not None:
            # The manifest is answered only once the test sets the gate.
            self.server.holds["/latest.json"] = manifest_gate
        self.installed = os.path.join(self.folder, "installed.deb")
        self.starts = os.path.join(self.folder, "starts")
        # The mode first, and the copy under its final name only once whole: the test reads
        # both as soon as that name appears.
        installer = (f'stat -c %a "$1" > "{self.folder}/mode" && cp "$1" "{self.installed}.part" '
                     f'&& mv "{self.installed}.part" "{self.installed}"')
        self.program = Program(binary, env={
            "VELMOR_TEST_UPDATE_ENDPOINT": f"{self.server.base}/latest.json",
            "VELMOR_TEST_UPDATE_PUBKEY": configured,
            "VELMOR_TEST_INSTALLER": installer,
            "VELMOR_TEST_START_LOG": self.starts,
        }, prepare_home=prepare_home)

    def start_count(self):
        with open(self.starts) as f:
            return len(f.read().split())

    def check_installed_and_restarted(self):
        """Waits for the installer, then for the program's second start."""
        check(wait_for(lambda: os.path.exists(self.installed), 30) is not None,
              "the package is handed to the installer")
        # The restarted program is still 0.2.7 here: from now on the server offers nothing new.
        self.server.offer("0.2.7", self.signature)
        with open(self.installed, "rb") as f:
            check(f.read() == self.package, "the installer got exactly the signed package")
        with open(os.path.join(self.folder, "mode")) as f:
            check(f.read().strip() == "600", "the package file was private (0600)")
        check(wait_for(lambda: self.start_count() >= 2, 30) is not None,
              "the program starts again after the install")
        check(self.program.process.poll() is None, "the restarted program keeps running")
        check(self.server.fetched.count("/" + FILE) == 1, "the package was downloaded once")

    def close(self):
        print(self.program.output())
        self.program.stop()
        self.server.close()


def installs_outside_a_call_and_restarts(binary, shots):
    run = UpdateRun(binary)
    try:
        first = find_window("Velmor")
        check(first is not None, "the program shows its window")
        check(not os.path.exists(run.installed), "nothing is installed before the first check")
        run.check_installed_and_restarted()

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
        zombies = [c for c in children_states(run.program.process.pid) if c[1] == "Z"]
        check(not zombies, f"no child of the old run is left unreaped ({zombies})")
    finally:
        run.close()


if __name__ == "__main__":
    sys.exit(run_scenarios(installs_outside_a_call_and_restarts))
