"""Fixture web server: test pages by host name, a request log, page reports, page commands.

One threaded server per port: 443 and 8443 speak HTTPS with the test certificate, 80 and
8080 plain HTTP. All test host names resolve to 127.0.0.1, so the Host header tells which site a
request was meant for. The server records every request (host, port, method, path).

Every path that does not start with "/__" answers the fixture page (fixture_page.html);
GET /__redirect?to=<url> answers 302 to <url>; GET /__download?name=&size=&seed= answers an
attachment of download_bytes(seed, size) (see _Handler._download). Each TLS handshake that reaches a server is
recorded with the name the client asked for (SNI), whether or not a request follows.
The page reports to POST /__report (JSON) and polls GET /__cmd?tag=<tag> for commands that a
test queued for it (navigate, ping, run a snippet); see fixture_page.html. Reports are
kept with the host and port they arrived on. A test can hold the answer to a page's load
report (hold_load_report): the report is recorded at once, but the page's request stays open
until the test releases it, so that something can happen while the page waits for it.
"""

import hashlib
import http.server
import json
import os
import socket
import ssl
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
PAGE_TEMPLATE = os.path.join(HERE, "fixture_page.html")


class Timeout(AssertionError):
    pass


def download_bytes(seed, size):
    """The bytes of a test download: the same for the same seed and size, different for others."""
    out = bytearray()
    counter = 0
    while len(out) < size:
        out += hashlib.sha256(("%s/%d" % (seed, counter)).encode()).digest()
        counter += 1
    return bytes(out[:size])


class FixtureServer:
    def __init__(self, cert, key, http_ports=(80, 8080), https_ports=(443, 8443)):
        self._lock = threading.Condition()
        self.requests = []   # dicts: host, port, method, path, scheme
        self.reports = []    # dicts: host, port, scheme, path, data (the page's JSON)
        self.handshakes = []  # dicts: host (the SNI name), port
        self._commands = {}  # tag -> list of command dicts
        self._held = {}  # tag -> threading.Event: the answer to that page's load report waits
        self._servers = []
        self._threads = []
        with open(PAGE_TEMPLATE, "rb") as f:
            self.page = f.read()
        self._cert, self._key = cert, key
        self.http_ports = tuple(http_ports)
        self.https_ports = tuple(https_ports)

    # ---- life cycle ------------------------------------------------------------------
    def start(self):
        for port in self.http_ports:
            self._serve(port, tls=False)
        for port in self.https_ports:
            self._serve(port, tls=True)
        return self

    def _serve(self, port, tls):
        owner = self

        class Handler(_Handler):
            server_owner = owner
            scheme = "https" if tls else "http"
            local_port = port

        srv = _Server(("127.0.0.1", port), Handler)
        srv.daemon_threads = True
        if tls:
            ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            ctx.load_cert_chain(self._cert, self._key)
            ctx.sni_callback = lambda _sock, name, _ctx, port=port: owner._record_handshake(
                {"host": (name or "").lower(), "port": port})
            srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
        t = threading.Thread(target=srv.serve_forever, name="fixture-%d" % port, daemon=True)
        t.start()
        self._servers.append(srv)
        self._threads.append(t)

    def stop(self):
        for srv in self._servers:
            srv.shutdown()
            srv.server_close()

    # ---- recording -------------------------------------------------------------------
    def _record_request(self, entry):
        with self._lock:
            self.requests.append(entry)
            self._lock.notify_all()

    def _record_handshake(self, entry):
        with self._lock:
            self.handshakes.append(entry)
            self._lock.notify_all()

    def _record_report(self, entry):
        with self._lock:
            self.reports.append(entry)
            self._lock.notify_all()

    def _take_command(self, tag):
        with self._lock:
            queue = self._commands.get(tag)
            if queue:
                return queue.pop(0)
        return None

    # ---- what tests use --------------------------------------------------------------
    def command(self, tag, op, **fields):
        """Queue a command for the page instance that carries `tag`."""
        cmd = dict(fields, op=op)
        with self._lock:
            self._commands.setdefault(tag, []).append(cmd)

    def hold_load_report(self, tag):
        """The next load report of the page with `tag` is recorded, but answered only when the
        returned function is called (or after a minute). Returns that function."""
        held = threading.Event()
        with self._lock:
            self._held[tag] = held
        return held.set

    def _wait_if_held(self, data):
        if not isinstance(data, dict) or data.get("event") != "load":
            return
        with self._lock:
            held = self._held.pop(data.get("tag"), None)
        if held is not None:
            held.wait(60)

    def mark(self):
        """A point in the record; pass it as `since` to look only at what came after."""
        with self._lock:
            return (len(self.requests), len(self.reports), len(self.handshakes))

    def page_requests(self, host=None, since=(0, 0)):
        """Requests for pages (not the harness's own /__ endpoints)."""
        with self._lock:
            return [r for r in self.requests[since[0]:]
                    if not r["path"].startswith("/__") and (host is None or r["host"] == host)]

    def tls_handshakes(self, host=None, since=(0, 0, 0)):
        """TLS handshakes (after `since`), optionally only those that named `host`."""
        with self._lock:
            start = since[2] if len(since) > 2 else 0
            return [h for h in self.handshakes[start:] if host is None or h["host"] == host]

    def wait_for(self, predicate, timeout=30.0, what="condition"):
        """Wait (bounded) until predicate(self) returns a truthy value, and return it."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                value = predicate(self)
                if value:
                    return value
                left = deadline - time.monotonic()
                if left <= 0:
                    raise Timeout("timed out waiting for " + what)
                self._lock.wait(min(left, 0.5))

    def find_report(self, since=(0, 0), **match):
        """The first report (after `since`) whose page data has all given fields, or None."""
        with self._lock:
            for r in self.reports[since[1]:]:
                if all(r["data"].get(k) == v for k, v in match.items()):
                    return r
        return None

    def wait_report(self, timeout=30.0, since=(0, 0), **match):
        return self.wait_for(lambda s: s.find_report(since, **match), timeout,
                             "a page report matching %r" % (match,))

    def ping(self, tag, timeout=15.0):
        """Ask the page with `tag` to answer; returns its report or raises Timeout."""
        ping_id = "%s-%f" % (tag, time.monotonic())
        self.command(tag, "ping", id=ping_id)
        return self.wait_report(timeout=timeout, event="pong", id=ping_id)

    def alive(self, tag, timeout=10.0):
        try:
            return self.ping(tag, timeout)
        except Timeout:
            return None

    def run(self, tag, code, timeout=15.0):
        """Run `code` (an async function body) in the page; returns {'value'|'error': ...}."""
        run_id = "%s-run-%f" % (tag, time.monotonic())
        self.command(tag, "run", id=run_id, code=code)
        return self.wait_report(timeout=timeout, event="result", id=run_id)["data"]


class _Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # Clients that drop a connection mid-handshake or mid-request (the engine does when
        # a navigation is cancelled) are normal here; keep the test output clean.
        pass


class _Handler(http.server.BaseHTTPRequestHandler):
    server_owner = None
    scheme = "http"
    local_port = 0
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _host(self):
        host = (self.headers.get("Host") or "").lower()
        if host.startswith("["):
            return host.split("]")[0] + "]"
        return host.split(":")[0]

    def _send(self, status, body=b"", ctype="text/plain; charset=utf-8", extra=None):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.send_header("Access-Control-Allow-Origin", "*")
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def _entry(self):
        return {"host": self._host(), "port": self.local_port, "scheme": self.scheme,
                "method": self.command, "path": self.path,
                "cookie": self.headers.get("Cookie") or ""}

    def do_OPTIONS(self):
        self.server_owner._record_request(self._entry())
        self._send(204, extra={"Access-Control-Allow-Methods": "GET, POST",
                               "Access-Control-Allow-Headers": "Content-Type"})

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        owner = self.server_owner
        owner._record_request(self._entry())
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/__cmd":
            tag = urllib.parse.parse_qs(url.query).get("tag", [""])[0]
            cmd = owner._take_command(tag)
            self._send(200, json.dumps(cmd or {}).encode(), "application/json")
        elif url.path == "/__redirect":
            target = urllib.parse.parse_qs(url.query).get("to", [""])[0]
            self._send(302, b"", extra={"Location": target})
        elif url.path == "/__download":
            self._download(urllib.parse.parse_qs(url.query))
        elif url.path.startswith("/__"):
            self._send(404, b"not found")
        else:
            self._send(200, owner.page, "text/html; charset=utf-8")

    def _download(self, query):
        """An attachment: `size` bytes of download_bytes(`seed`, size) named `name`; with
        `slow`, sent in 20 parts over about `slow` seconds; with `cut`, the connection ends
        after half of them although the length announced all."""
        one = lambda k, d="": query.get(k, [d])[0]
        size = int(one("size", "1000"))
        body = download_bytes(one("seed", "x"), size)
        name = urllib.parse.quote(one("name", "download.bin"), safe="")
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.send_header("Content-Disposition", "attachment; filename*=UTF-8''" + name)
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if self.command == "HEAD":
            return
        parts = 20 if one("slow") or one("cut") else 1
        step = max(1, -(-size // parts))
        for i, start in enumerate(range(0, size, step)):
            if one("cut") and start >= size // 2:
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            self.wfile.write(body[start:start + step])
            self.wfile.flush()
            if one("slow"):
                time.sleep(float(one("slow")) / parts)

    def do_POST(self):
        owner = self.server_owner
        entry = self._entry()
        owner._record_request(entry)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        if urllib.parse.urlsplit(self.path).path == "/__report":
            try:
                data = json.loads(body.decode("utf-8"))
            except ValueError:
                data = {"unparsed": body.decode("utf-8", "replace")}
            owner._record_report(dict(entry, data=data))
            owner._wait_if_held(data)
            self._send(204)
        else:
            self._send(404, b"not found")
