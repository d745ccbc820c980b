"""SFTP on 127.0.0.1 for the network tests, on paramiko.

An ECDSA host key made at start; prints the port, the key's fingerprint
("SHA256:" + base64 without padding, as OpenSSH shows it) and its
known_hosts line. One password login (--user/--password) whose home, "/"
and "~", is --root, read-only unless --writable.
Renames behave as OpenSSH's server: a plain rename refuses an existing
target, "posix-rename@openssh.com" replaces it. --refuse-rename refuses
both; --drop-upload-after N closes the connection once N bytes of an upload
arrived (they stay on disk).
Logs "LOGIN <user>", "LOGIN-REFUSED <user>", "OPEN <path> <r|w>",
"RENAME <old> <new>", "POSIX-RENAME <old> <new>", "REMOVE <path>",
"MKDIR <path>", "DROPPED <path>".
"""

import base64
import hashlib
import os
import socket
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import loopback_common as common  # noqa: E402

try:
    import paramiko
    from paramiko import SFTPAttributes, SFTPHandle, SFTPServer, SFTPServerInterface
    from paramiko.sftp import (SFTP_FAILURE, SFTP_NO_SUCH_FILE, SFTP_OK,
                               SFTP_PERMISSION_DENIED)
except ImportError as e:
    common.missing("the Python module " + (e.name or "paramiko") + " (python3-paramiko)")

options = common.parse_options("loopback SFTP server")
log = common.Log(options.dir)
root = os.path.realpath(options.root)


class Session(paramiko.ServerInterface):
    def __init__(self, transport):
        self.transport = transport

    def get_allowed_auths(self, username):
        return "password"

    def check_auth_password(self, username, password):
        if username == options.user and password == options.password:
            log.line("LOGIN " + username)
            return paramiko.AUTH_SUCCESSFUL
        log.line("LOGIN-REFUSED " + username)
        return paramiko.AUTH_FAILED

    def check_channel_request(self, kind, chanid):
        if kind == "session":
            return paramiko.OPEN_SUCCEEDED
        return paramiko.OPEN_FAILED_ADMINISTRATIVELY_PROHIBITED

    def check_channel_subsystem_request(self, channel, name):
        return super().check_channel_subsystem_request(channel, name)


class Handle(SFTPHandle):
    def __init__(self, fd, path, flags, transport):
        super().__init__(flags)
        self.fd = fd
        self.path = path
        self.transport = transport
        self.written = 0

    def read(self, offset, length):
        try:
            return os.pread(self.fd, length, offset)
        except OSError as e:
            return SFTPServer.convert_errno(e.errno)

    def write(self, offset, data):
        limit = options.drop_upload_after
        if limit >= 0 and self.written >= limit:
            return SFTP_FAILURE  # writes the client sent before the drop
        try:
            if limit >= 0 and self.written + len(data) >= limit:
                os.pwrite(self.fd, data[:limit - self.written], offset)
                self.written = limit
                log.line("DROPPED " + self.path)
                self.transport.close()
                return SFTP_FAILURE
            os.pwrite(self.fd, data, offset)
            self.written += len(data)
            return SFTP_OK
        except OSError as e:
            return SFTPServer.convert_errno(e.errno)

    def stat(self):
        try:
            return SFTPAttributes.from_stat(os.fstat(self.fd))
        except OSError as e:
            return SFTPServer.convert_errno(e.errno)

    def chattr(self, attr):
        return SFTP_OK

    def close(self):
        if self.fd >= 0:
            os.close(self.fd)
            self.fd = -1


class Files(SFTPServerInterface):
    def __init__(self, session, *args, **kwargs):
        super().__init__(session, *args, **kwargs)
        self.transport = session.transport

    def real(self, path):
        """The local path of a remote one, None outside the root."""
        path = self.canonicalize(path)
        local = os.path.realpath(os.path.join(root, path.lstrip("/")))
        if local == root or local.startswith(root + os.sep):
            return local
        return None

    def canonicalize(self, path):
        if path.startswith("~"):
            path = path[1:]
        return os.path.normpath("/" + path).replace("//", "/")

    def list_folder(self, path):
        local = self.real(path)
        if local is None:
            return SFTP_NO_SUCH_FILE
        try:
            out = []
            for name in os.listdir(local):
                attr = SFTPAttributes.from_stat(os.lstat(os.path.join(local, name)))
                attr.filename = name
                out.append(attr)
            return out
        except OSError as e:
            return SFTPServer.convert_errno(e.errno)

    def _attributes(self, path, stat):
        local = self.real(path)
        if local is None:
            return SFTP_NO_SUCH_FILE
        try:
            return SFTPAttributes.from_stat(stat(local))
        except OSError as e:
            return SFTPServer.convert_errno(e.errno)

    def stat(self, path):
        return self._attributes(path, os.stat)

    def lstat(self, path):
        return self._attributes(path, os.lstat)

    def open(self, path, flags, attr):
        local = self.real(path)
        writing = flags & (os.O_WRONLY | os.O_RDWR)
        log.line("OPEN %s %s" % (self.canonicalize(path), "w" if writing else "r"))
        if local is None:
            return SFTP_NO_SUCH_FILE
        if writing and not options.writable:
            return SFTP_PERMISSION_DENIED
        try:
            fd = os.open(local, flags | getattr(os, "O_BINARY", 0), 0o644)
        except OSError as e:
            return SFTPServer.convert_errno(e.errno)
        return Handle(fd, self.canonicalize(path), flags, self.transport)

    def _change(self, action, *paths):
        """Runs action on the local paths when the change is allowed."""
        if not options.writable:
            return SFTP_PERMISSION_DENIED
        local = [self.real(p) for p in paths]
        if any(p is None for p in local):
            return SFTP_NO_SUCH_FILE
        try:
            return action(*local)
        except OSError as e:
            return SFTPServer.convert_errno(e.errno)

    @staticmethod
    def _done(call):
        def action(*local):
            call(*local)
            return SFTP_OK
        return action

    def remove(self, path):
        log.line("REMOVE " + self.canonicalize(path))
        return self._change(self._done(os.remove), path)

    def _rename(self, oldpath, newpath, replace):
        def action(old, new):
            if options.refuse_rename:
                return SFTP_PERMISSION_DENIED
            if not replace and os.path.lexists(new):
                return SFTP_FAILURE
            os.replace(old, new)
            return SFTP_OK
        return self._change(action, oldpath, newpath)

    def rename(self, oldpath, newpath):
        log.line("RENAME %s %s" % (self.canonicalize(oldpath), self.canonicalize(newpath)))
        return self._rename(oldpath, newpath, False)

    def posix_rename(self, oldpath, newpath):
        log.line("POSIX-RENAME %s %s" % (self.canonicalize(oldpath), self.canonicalize(newpath)))
        return self._rename(oldpath, newpath, True)

    def mkdir(self, path, attr):
        log.line("MKDIR " + self.canonicalize(path))
        return self._change(self._done(os.mkdir), path)

    def rmdir(self, path):
        return self._change(self._done(os.rmdir), path)

    def chattr(self, path, attr):
        return SFTP_OK if options.writable else SFTP_PERMISSION_DENIED

    def readlink(self, path):
        return SFTP_OP_UNSUPPORTED_CODE

    def symlink(self, target_path, path):
        return SFTP_PERMISSION_DENIED


SFTP_OP_UNSUPPORTED_CODE = 8


def serve(connection, host_key):
    transport = paramiko.Transport(connection)
    transport.add_server_key(host_key)
    transport.set_subsystem_handler("sftp", SFTPServer, Files)
    try:
        transport.start_server(server=Session(transport))
    except (paramiko.SSHException, EOFError, OSError):
        return
    while transport.is_active():
        channel = transport.accept(1.0)
        if channel is None:
            continue


def main():
    common.end_by_themselves(options.watch_stdin)
    host_key = paramiko.ECDSAKey.generate(bits=256)
    digest = hashlib.sha256(host_key.asbytes()).digest()
    fingerprint = "SHA256:" + base64.b64encode(digest).decode("ascii").rstrip("=")
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    port = listener.getsockname()[1]
    common.announce(str(port), fingerprint,
                    "[127.0.0.1]:%d %s %s" % (port, host_key.get_name(), host_key.get_base64()))
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve, args=(connection, host_key), daemon=True).start()


main()
