"""HTTP (or, with --tls, HTTPS) on 127.0.0.1 for the network tests.

Serves the files of --root and these fixed answers:
  /generated/<n>          n bytes, byte i being i % 251, never stored
  /private/<path>         a file of root behind a Basic login
  /status/401             200 with the Basic login, else 401 asking for it
  /status/<code>          that status with a short body
  /redirect/<scheme>/<p>  302 to <scheme>://127.0.0.1:<this port>/<p> (file: gives file:///<p>)
  /redirect/count/<n>     302 to /redirect/count/<n-1>; /redirect/count/0 answers 200
  /stall                  headers promising 1000 bytes, then silence
  /slow[/<n>]             n bytes (50 by default), one every 0.2 s
Files and generated bodies honour one "Range: bytes=a-b" with 206.
Logs "CONNECTION" per connection and "GET <path>[?<query>][ range=a-b][ user=<name>]"
per request (the path decoded, the query as sent; never the password).
"""

import base64
import os
import re
import select
import socket
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import loopback_common as common  # noqa: E402

try:
    import http.server
    import ssl
except ImportError as e:
    common.missing("the Python module " + e.name)

CHUNK = 1 << 20
options = common.parse_options("loopback HTTP server")
log = common.Log(options.dir)
root = os.path.realpath(options.root)
block = common.generated_byte_block(CHUNK)


def parse_range(header, size):
    """(first, last) of a single byte range, None without one, "bad" when
    it cannot be satisfied."""
    if not header:
        return None
    m = re.fullmatch(r"\s*bytes=(\d*)-(\d*)\s*", header)
    if not m or (m.group(1) == "" and m.group(2) == ""):
        return None
    if m.group(1) == "":
        n = int(m.group(2))
        if n == 0 or size == 0:
            return "bad"
        return max(0, size - n), size - 1
    first = int(m.group(1))
    last = int(m.group(2)) if m.group(2) else size - 1
    if first >= size or last < first:
        return "bad"
    return first, min(last, size - 1)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "LoopbackHTTP/1"
    # Headers and body leave in separate writes: without this every answer
    # on a kept connection waits for the client's delayed ACK (about 40 ms).
    disable_nagle_algorithm = True

    def setup(self):
        log.line("CONNECTION")
        if isinstance(self.request, ssl.SSLSocket):
            self.request.do_handshake()  # here, not in the accepting thread
        super().setup()

    def log_message(self, format, *args):
        pass

    def login_user(self):
        value = self.headers.get("Authorization")
        if value is None:
            return None, False
        try:
            kind, data = value.split(" ", 1)
            user, password = base64.b64decode(data.strip()).decode("utf-8").split(":", 1)
        except Exception:
            return "?", False
        if kind.lower() != "basic":
            return "?", False
        return user, (user == options.user and password == options.password)

    def simple(self, code, body=b"", headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def ask_login(self):
        self.simple(401, b"login needed\n", [("WWW-Authenticate", 'Basic realm="loopback"')])

    def send_body(self, size, write_part):
        """Answers size bytes (or the asked range of them); write_part(first,
        count) writes them."""
        r = parse_range(self.headers.get("Range"), size)
        if r == "bad":
            self.simple(416, b"", [("Content-Range", "bytes */%d" % size)])
            return
        first, last = (0, size - 1) if r is None else r
        count = last - first + 1 if size > 0 else 0
        self.send_response(200 if r is None else 206)
        if r is not None:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (first, last, size))
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(count))
        self.end_headers()
        if self.command != "HEAD" and count > 0:
            write_part(first, count)

    def send_generated(self, size):
        def write_part(first, count):
            done = 0
            view = memoryview(block)
            while done < count:
                start = (first + done) % 251
                n = min(CHUNK, count - done)
                self.wfile.write(view[start:start + n])
                done += n
        self.send_body(size, write_part)

    def send_file(self, relative):
        path = os.path.realpath(os.path.join(root, relative))
        if not (path == root or path.startswith(root + os.sep)) or not os.path.isfile(path):
            self.simple(404, b"not found\n")
            return
        try:
            f = open(path, "rb")
        except OSError:
            self.simple(403, b"not readable\n")
            return
        with f:
            size = os.fstat(f.fileno()).st_size

            def write_part(first, count):
                f.seek(first)
                while count > 0:
                    data = f.read(min(CHUNK, count))
                    if not data:
                        break
                    self.wfile.write(data)
                    count -= len(data)
            self.send_body(size, write_part)

    def wait_for_close(self):
        self.wfile.flush()
        while True:
            ready, _, _ = select.select([self.connection], [], [], 1.0)
            if ready:
                try:
                    if not self.connection.recv(1024):
                        return
                except OSError:
                    return

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        parsed = urllib.parse.urlsplit(self.path)
        path = urllib.parse.unquote(parsed.path)
        user, login_ok = self.login_user()
        line = "%s %s" % (self.command, path)
        if parsed.query:
            line += "?" + parsed.query
        if self.headers.get("Range"):
            line += " range=" + self.headers.get("Range").replace("bytes=", "").strip()
        if user is not None:
            line += " user=" + user
        log.line(line)

        parts = path.lstrip("/").split("/")
        head = parts[0]
        if head == "generated" and len(parts) == 2 and parts[1].isdigit():
            self.send_generated(int(parts[1]))
        elif head == "private":
            if not login_ok:
                self.ask_login()
            else:
                self.send_file("/".join(parts[1:]))
        elif head == "status" and len(parts) == 2 and parts[1].isdigit():
            code = int(parts[1])
            if code == 401:
                if login_ok:
                    self.simple(200, b"logged in\n")
                else:
                    self.ask_login()
            else:
                self.simple(code, ("status %d\n" % code).encode())
        elif head == "redirect" and len(parts) >= 2:
            if parts[1] == "count" and len(parts) == 3 and parts[2].isdigit():
                n = int(parts[2])
                if n == 0:
                    self.simple(200, b"arrived\n")
                else:
                    self.simple(302, b"", [("Location", "/redirect/count/%d" % (n - 1))])
                return
            rest = "/".join(parts[2:])
            if parts[1] == "file":
                target = "file:///" + rest
            else:
                target = "%s://127.0.0.1:%d/%s" % (parts[1], self.server.server_port, rest)
            self.simple(302, b"", [("Location", target)])
        elif head == "stall":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wait_for_close()
            self.close_connection = True
        elif head == "slow":
            n = int(parts[1]) if len(parts) == 2 and parts[1].isdigit() else 50
            self.send_response(200)
            self.send_header("Content-Length", str(n))
            self.end_headers()
            self.wfile.flush()
            try:
                for i in range(n):
                    time.sleep(0.2)
                    self.wfile.write(bytes([block[i]]))
                    self.wfile.flush()
            except OSError:
                self.close_connection = True
        else:
            self.send_file(path.lstrip("/"))


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    address_family = socket.AF_INET

    def handle_error(self, request, client_address):
        pass  # a client that hangs up is no news in these tests


def main():
    common.end_by_themselves(options.watch_stdin)
    server = Server(("127.0.0.1", 0), Handler)
    if options.tls:
        ca, cert, key = common.make_certificates(options.dir)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True,
                                            do_handshake_on_connect=False)
    common.announce(str(server.server_port))
    server.serve_forever()


main()
