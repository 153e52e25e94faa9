"""The shipped program against https://velmor.app itself, inside the private mount and network
namespace the test runs in (`unshare -mn`, as root): loopback up with a second address (GLib
resolves names with AI_ADDRCONFIG), /etc/hosts mapping the service's names to 127.0.0.1, and the
system CA bundle plus a throwaway CA of this test bind-mounted over the machine's own. Nothing
leaves the namespace and the machine's files are untouched.

A page served by `ServicePage` runs jobs the test queues (command calls through the page API)
and reports their results and the page events it listens to."""

import http.server
import json
import queue
import ssl
import threading

from e2e_namespace import serve_names_locally

HOSTS = ("velmor.app", "api.velmor.app")


def enter_service_namespace(workdir):
    """Prepares the namespace; returns the TLS context of the service's certificate."""
    return prepare_service_namespace(workdir)[0]


def prepare_service_namespace(workdir):
    """Prepares the namespace; returns the TLS context of the service's certificate and the
    throwaway CA behind it, which the Qt WebEngine program trusts only once it is in the
    program's home (ThrowawayCa.trust_in_home)."""
    authority = serve_names_locally(HOSTS, workdir)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(authority.cert, authority.key)
    return context, authority


PAGE = b"""<!doctype html><html><head><meta charset="utf-8"><title>Velmor</title>
<style>body{background:#2b6cb0;color:#fff;font:32px sans-serif;margin:40px}</style></head>
<body><h1>Velmor (test service)</h1><p id="state">waiting</p><script>
'use strict';
var shell = window.__SHELL__;
function report(kind, data) {
  return fetch('/report', {method: 'POST', body: JSON.stringify({kind: kind, data: data})});
}
shell.event.listen('velmor://update-ready', function (e) {
  document.getElementById('state').textContent = 'velmor://update-ready ' + e.payload;
  report('update-ready', e.payload);
});
shell.event.listen('velmor://tray', function (e) {
  document.getElementById('state').textContent = 'velmor://tray ' + e.payload;
  report('tray', e.payload);
})
  .then(function () { report('listening', null); });
// Round trips of each call of `job.args.calls` in turn, `rounds` times: each sample is the mean
// of a block of `block` calls in a row (the page's clock is too coarse for one call).
function timed(job) {
  var block = job.args.block || 20;
  var times = job.args.calls.map(function () { return []; });
  var chain = Promise.resolve();
  function runBlock(c, i) {
    var started = performance.now();
    var calls = Promise.resolve();
    for (var k = 0; k < block; k++) calls = calls.then(function () { return shell.invoke(c.cmd, c.args); });
    return calls.then(function () { times[i].push((performance.now() - started) / block); });
  }
  for (var r = 0; r < job.args.rounds; r++) {
    job.args.calls.forEach(function (c, i) { chain = chain.then(function () { return runBlock(c, i); }); });
  }
  return chain.then(function () { return report('result', {id: job.id, ok: true, value: times}); },
                    function (e) { return report('result', {id: job.id, ok: false, value: String(e)}); });
}
function poll() {
  fetch('/next', {cache: 'no-store'}).then(function (r) { return r.json(); }).then(function (job) {
    if (!job) { setTimeout(poll, 50); return; }
    if (job.cmd === '__timed__') return timed(job).then(poll);
    var started = performance.now();
    // The next job is taken at once: a call that is held keeps no later call waiting.
    shell.invoke(job.cmd, job.args).then(
      function (v) { return report('result', {id: job.id, ok: true, value: v, ms: performance.now() - started}); },
      function (e) { return report('result', {id: job.id, ok: false, value: String(e)}); });
    poll();
  }, function () { setTimeout(poll, 200); });
}
poll();
</script></body></html>"""


class ServicePage:
    """https://velmor.app/ on 127.0.0.1:443: the page above, its job queue and its reports."""

    def __init__(self, tls):
        self.jobs = queue.Queue()
        self.reports = []
        self.lock = threading.Lock()
        self.next_id = 0
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def reply(self, status, body, content_type):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                if self.path.startswith("/next"):
                    try:
                        job = service.jobs.get(timeout=0.5)
                    except queue.Empty:
                        job = None
                    self.reply(200, json.dumps(job).encode(), "application/json")
                else:
                    self.reply(200, PAGE, "text/html; charset=utf-8")

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                entry = json.loads(self.rfile.read(length) or b"null")
                with service.lock:
                    service.reports.append(entry)
                self.reply(200, b"null", "application/json")

            def log_message(self, *args):
                pass

        class Server(http.server.ThreadingHTTPServer):
            def handle_error(self, request, client_address):
                pass  # a page that goes away mid-request (the program quit) is expected here

        self.httpd = Server(("127.0.0.1", 443), Handler)
        self.httpd.socket = tls.wrap_socket(self.httpd.socket, server_side=True)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def submit(self, cmd, args=None):
        with self.lock:
            self.next_id += 1
            job_id = self.next_id
        self.jobs.put({"id": job_id, "cmd": cmd, "args": args if args is not None else {}})
        return job_id

    def of_kind(self, kind):
        with self.lock:
            return [r["data"] for r in self.reports if r and r.get("kind") == kind]

    def result(self, job_id):
        for data in self.of_kind("result"):
            if data["id"] == job_id:
                return data
        return None

    def close(self):
        self.httpd.shutdown()
