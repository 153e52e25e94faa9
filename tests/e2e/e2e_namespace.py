"""The service's own addresses for end-to-end tests: a private mount + network namespace in which
velmor.app and its subdomains are served by the test on 127.0.0.1:443 with a certificate from a
throwaway CA. Nothing leaves the namespace and the machine's own files are untouched (the
namespace's /etc/hosts and CA bundle are bind mounts that vanish with it).

A test script calls `rerun_in_private_namespace()` first: outside the namespace it runs the same
script again inside one (as root, with its own Xvfb and session bus) and returns that run's exit
code; inside it returns None and the test goes on."""

import http.server
import os
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading

MARKER = "VELMOR_E2E_PRIVATE_NAMESPACE"
SERVICE_NAMES = ("velmor.app", "api.velmor.app")
SCREEN = "-screen 0 1920x1080x24"


def rerun_in_private_namespace():
    if os.environ.get(MARKER) == "1":
        return None
    if os.geteuid() != 0 or not shutil.which("unshare"):
        # A private network namespace needs root here; nothing else can stand in for the service.
        print("skip  a private network namespace needs root and unshare")
        return 0
    env = dict(os.environ, **{MARKER: "1"})
    # Xvfb and the session bus start inside, so their sockets belong to the namespace.
    command = ["unshare", "--mount", "--net", "--propagation", "private", "--",
               "xvfb-run", "-a", "-s", SCREEN, "dbus-run-session", "--",
               sys.executable, os.path.abspath(sys.argv[0]), *sys.argv[1:]]
    return subprocess.run(command, env=env).returncode


def _ip(*args):
    subprocess.run(["ip", *args], check=True)


def _bind_over(target, content):
    """Shows `content` at `target` for this namespace only."""
    handle = tempfile.NamedTemporaryFile("w", prefix="velmor-ns-", delete=False)
    handle.write(content)
    handle.close()
    subprocess.run(["mount", "--bind", handle.name, target], check=True)


def set_up_network(names=SERVICE_NAMES, route_for_calls=True):
    """Loopback up with a second address (GLib resolves with AI_ADDRCONFIG, which finds nothing
    while 127.0.0.1 is the only address), `names` resolving to 127.0.0.1 and, with
    `route_for_calls`, a veth pair whose one end carries the default route.

    The veth pair is what WebRTC needs: Chromium gathers ICE candidates on the interface of the
    default route only, and never on loopback. With loopback alone (even with a default route
    through it, --allow-loopback-in-peer-connection, or the mDNS hiding of local addresses off)
    it gathers no candidate and ICE stays "new"; a veth end without the default route gathers
    none either."""
    _ip("link", "set", "lo", "up")
    _ip("addr", "add", "127.0.0.2/32", "dev", "lo")
    hosts = "127.0.0.1 localhost\n::1 localhost\n" + "".join(f"127.0.0.1 {name}\n" for name in names)
    _bind_over("/etc/hosts", hosts)
    if not route_for_calls:
        return
    _ip("link", "add", "velmor0", "type", "veth", "peer", "name", "velmor1")
    _ip("addr", "add", "10.213.0.1/24", "dev", "velmor0")
    _ip("addr", "add", "10.213.0.2/24", "dev", "velmor1")
    _ip("link", "set", "velmor0", "up")
    _ip("link", "set", "velmor1", "up")
    _ip("route", "add", "default", "via", "10.213.0.2", "dev", "velmor0")


class ThrowawayCa:
    """A CA made for one test, and a certificate it signs for the service's names."""

    def __init__(self, names=SERVICE_NAMES, folder=None):
        self.dir = folder or tempfile.mkdtemp(prefix="velmor-ca-")
        self.ca = os.path.join(self.dir, "ca.pem")
        self.cert = os.path.join(self.dir, "server.pem")
        self.key = os.path.join(self.dir, "server.key")
        ca_key = os.path.join(self.dir, "ca.key")
        request = os.path.join(self.dir, "server.csr")
        extensions = os.path.join(self.dir, "server.ext")
        with open(extensions, "w") as handle:
            handle.write("subjectAltName=" + ",".join(f"DNS:{name}" for name in names) + "\n"
                         "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
        openssl = ["openssl"]
        quiet = {"check": True, "capture_output": True}
        subprocess.run(openssl + ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                                  "-subj", "/CN=Velmor test CA", "-keyout", ca_key, "-out", self.ca,
                                  "-addext", "basicConstraints=critical,CA:TRUE",
                                  "-addext", "keyUsage=critical,keyCertSign,cRLSign"], **quiet)
        subprocess.run(openssl + ["req", "-newkey", "rsa:2048", "-nodes", "-subj", f"/CN={names[0]}",
                                  "-keyout", self.key, "-out", request], **quiet)
        subprocess.run(openssl + ["x509", "-req", "-in", request, "-CA", self.ca, "-CAkey", ca_key,
                                  "-CAcreateserial", "-days", "2", "-extfile", extensions,
                                  "-out", self.cert], **quiet)

    def trust_system_wide(self):
        """The namespace's system bundle (what GLib and curl read) gets the CA."""
        bundle = "/etc/ssl/certs/ca-certificates.crt"
        with open(bundle) as handle, open(self.ca) as ca:
            _bind_over(bundle, handle.read() + ca.read())

    def trust_in_home(self, home):
        """Chromium (Qt WebEngine) trusts the user's NSS database, not the system bundle."""
        database = os.path.join(home, ".pki", "nssdb")
        os.makedirs(database, exist_ok=True)
        subprocess.run(["certutil", "-N", "-d", f"sql:{database}", "--empty-password"],
                       check=True, capture_output=True)
        subprocess.run(["certutil", "-A", "-d", f"sql:{database}", "-n", "velmor-test-ca",
                        "-t", "C,,", "-i", self.ca], check=True, capture_output=True)

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def serve_names_locally(names, folder):
    """`names` resolve to 127.0.0.1 in this namespace, and a throwaway CA that signs their
    certificate is in the namespace's system bundle. Returns the CA (trust_in_home adds it for
    Qt WebEngine)."""
    set_up_network(names, route_for_calls=False)
    authority = ThrowawayCa(names, folder)
    authority.trust_system_wide()
    return authority


class ServiceServer:
    """The service on https://127.0.0.1:443: answers GET with the page of its path (`pages` maps
    paths without the query to (content type, body)), 404 otherwise, and records every request."""

    def __init__(self, ca, pages):
        self.requests = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                server.requests.append(self.path)
                page = pages.get(self.path.split("?")[0])
                if page is None:
                    self.send_response(404)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                content_type, body = page
                self.send_response(200)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 443), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(ca.cert, ca.key)
        self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def requested(self, prefix):
        return [path for path in self.requests if path.startswith(prefix)]

    def close(self):
        self.httpd.shutdown()
