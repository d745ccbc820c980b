"""What the loopback test servers share: options, the log, the TLS
certificates, and ending by themselves."""

import argparse
import os
import subprocess
import sys
import threading

LIFETIME_SECONDS = 600
MISSING_EXIT = 3


def missing(what):
    """Reports a missing program or module on the first line and ends."""
    print("MISSING " + what, flush=True)
    sys.exit(MISSING_EXIT)


def parse_options(description):
    p = argparse.ArgumentParser(description=description)
    p.add_argument("--dir", required=True, help="the server's own temporary folder")
    p.add_argument("--root", required=True, help="the folder served")
    p.add_argument("--writable", action="store_true")
    p.add_argument("--user", default="scientist")
    # The password comes through the environment, out of the process list.
    p.add_argument("--password", default=os.environ.get("QY_LOOPBACK_PASSWORD", "pa55-w0rd"))
    p.add_argument("--tls", action="store_true")
    p.add_argument("--drop-upload-after", type=int, default=-1)
    p.add_argument("--refuse-rename", action="store_true")
    p.add_argument("--watch-stdin", action="store_true",
                   help="end when standard input closes (the test process went)")
    return p.parse_args()


class Log:
    """One line per event in <dir>/log.txt, flushed at once so the test
    reads what happened so far."""

    def __init__(self, folder):
        self._lock = threading.Lock()
        self._file = open(os.path.join(folder, "log.txt"), "a", encoding="utf-8")

    def line(self, text):
        with self._lock:
            self._file.write(text + "\n")
            self._file.flush()


def end_by_themselves(watch_stdin):
    """Ends the process after the lifetime, and when the test process that
    holds the other end of standard input goes."""
    t = threading.Timer(LIFETIME_SECONDS, lambda: os._exit(0))
    t.daemon = True
    t.start()
    if watch_stdin:
        def watch():
            try:
                while sys.stdin.buffer.read(4096):
                    pass
            except OSError:
                pass
            os._exit(0)
        threading.Thread(target=watch, daemon=True).start()


def make_certificates(folder):
    """A CA and a certificate for 127.0.0.1 signed by it, made by openssl in
    folder. Answers (ca file, certificate file, key file)."""
    ca_key = os.path.join(folder, "ca.key")
    ca = os.path.join(folder, "ca.pem")
    key = os.path.join(folder, "server.key")
    csr = os.path.join(folder, "server.csr")
    cert = os.path.join(folder, "server.pem")
    ext = os.path.join(folder, "server.ext")
    with open(ext, "w") as f:
        f.write("basicConstraints=critical,CA:FALSE\n"
                "keyUsage=critical,digitalSignature,keyEncipherment\n"
                "extendedKeyUsage=serverAuth\n"
                "subjectAltName=IP:127.0.0.1\n")
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    steps = [
        ["openssl", "req", "-x509"] + ec + ["-keyout", ca_key, "-out", ca, "-days", "2",
         "-subj", "/CN=Loopback Test CA",
         "-addext", "basicConstraints=critical,CA:TRUE",
         "-addext", "keyUsage=critical,keyCertSign,cRLSign"],
        ["openssl", "req"] + ec + ["-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1"],
        ["openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key,
         "-CAcreateserial", "-out", cert, "-days", "2", "-extfile", ext],
    ]
    for step in steps:
        try:
            r = subprocess.run(step, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        except FileNotFoundError:
            missing("the openssl program")
        if r.returncode != 0:
            sys.stderr.write(r.stderr.decode("utf-8", "replace"))
            print("FAILED openssl could not make the certificates", flush=True)
            sys.exit(1)
    return ca, cert, key


def generated_byte_block(size):
    """The pattern of generated files: byte i is i % 251."""
    period = bytes(range(251))
    return (period * (size // 251 + 2))


def announce(*lines):
    for line in lines:
        print(line)
    sys.stdout.flush()
