"""The FTP tests' own servers on 127.0.0.1; each prints "ACCEPT 127.0.0.1:PORT".

  FtpTestServer.py ftp ROOT USER PASSWORD [--masquerade ADDR] [--slow]
      pyftpdlib serving ROOT to USER (read and write); --masquerade makes
      PASV name ADDR instead of 127.0.0.1; --slow limits data to 64 KiB/s;
      --anonymous also lets "anonymous" in, read-only; --drop-after BYTES
      closes the first download's data connection after BYTES.
      --tls CHAIN KEY serves explicit FTPS (AUTH TLS required, PROT P).
      --hostile adds to every folder's LIST and MLSD entries that are not
      on the disk, named "..", "../escape.txt", "a/b", "/abs.txt" and a
      name with NUL, and a link "up" to "../..". --no-mlsd offers neither
      MLST nor MLSD.
  FtpTestServer.py odd KIND [CHAIN KEY LOG]
      a raw server whose replies break the rules: KIND "longline" greets
      with one 70 KiB line, "longreply" with a multi-line reply over 1 MiB,
      "multiline" with a greeting of three lines and then answers every
      command with 200; "implicit" does the same over TLS from the first
      byte; "tls10" only speaks TLS 1.0; "xcrc" logs in anyone, offers
      XCRC and answers it by name (a quoted "a b" is refused with 550);
      "active" logs in anyone and answers RETR over the address PORT
      named, connecting first from 127.0.0.2 (sending "intruder") and
      then from 127.0.0.1 (sending "server data"); "modez" logs in anyone,
      offers MODE Z and keeps what STOR sends in memory for RETR and
      LIST, deflated in MODE Z; LOG gets "NAME SENT STORED" per STOR;
      "ccc" (CHAIN KEY LOG) requires AUTH TLS, clears the command channel
      on CCC and logs each command it then receives in clear.
      "pureftpd" greets as Pure-FTPd, logs in anyone and answers every
      LIST with the same recursive listing of "/" (top.txt, folders a and
      b with a file each) whose final reply says it was truncated.
      With LOG each accepted connection appends a line to that file, and
      "xcrc" each command it received.
"""
import socket
import sys


def odd(kind, files):
    import ssl

    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    print(f"ACCEPT 127.0.0.1:{listener.getsockname()[1]}", flush=True)
    context = None
    if kind in ("implicit", "tls10"):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(files[0], files[1])
        if kind == "tls10":
            context.set_ciphers("DEFAULT@SECLEVEL=0")
            context.minimum_version = ssl.TLSVersion.TLSv1
            context.maximum_version = ssl.TLSVersion.TLSv1
    while True:
        conn, _ = listener.accept()
        if len(files) > 2:
            with open(files[2], "a") as log:
                log.write("accepted\n")
        if context:
            try:
                conn = context.wrap_socket(conn, server_side=True)
            except (ssl.SSLError, OSError):
                conn.close()
                continue
        if kind == "longline":
            conn.sendall(b"220 " + b"x" * (70 * 1024) + b"\r\n")
        elif kind == "longreply":
            conn.sendall(b"220-start\r\n" + (b" " + b"y" * 1000 + b"\r\n") * 1100 + b"220 end\r\n")
        elif kind == "xcrc":
            serve_xcrc(conn, files[0])
            continue
        elif kind == "active":
            serve_active(conn)
            continue
        elif kind == "modez":
            serve_modez(conn, files[0])
            continue
        elif kind == "ccc":
            serve_ccc(conn, files)
            continue
        elif kind == "pureftpd":
            serve_pureftpd(conn)
            continue
        else:
            conn.sendall(b"220-first\r\n second\r\n220 last\r\n")
        stream = conn.makefile("rb")
        for line in stream:
            conn.sendall(b"200 got " + line.strip() + b"\r\n")
        conn.close()


XCRC_REPLIES = {
    b'XCRC "a b"': b"550 No such file",
    b"XCRC a b": b"213 1A2B3C4D5E",
    b"XCRC c d": b"213 CRC 0000ABCD",
    b"XCRC plain": b"213 plain 00000010",
    b"XCRC bad": b"213 zz",
}


def serve_xcrc(conn, log):
    replies = {b"USER": b"331 Password", b"PASS": b"230 Logged in", b"SYST": b"215 UNIX Type: L8",
               b"FEAT": b"211-Features:\r\n XCRC\r\n211 End"}
    conn.sendall(b"220 ready\r\n")
    for line in conn.makefile("rb"):
        line = line.rstrip(b"\r\n")
        with open(log, "ab") as out:
            out.write(line + b"\n")
        reply = XCRC_REPLIES.get(line) or replies.get(line.split(b" ")[0], b"200 ok")
        conn.sendall(reply + b"\r\n")
    conn.close()


def serve_active(conn):
    conn.sendall(b"220 ready\r\n")
    target = None
    for line in conn.makefile("rb"):
        line = line.rstrip(b"\r\n")
        word = line.split(b" ")[0]
        if word == b"USER":
            conn.sendall(b"331 Password\r\n")
        elif word == b"PASS":
            conn.sendall(b"230 Logged in\r\n")
        elif word == b"PORT":
            numbers = line[5:].split(b",")
            target = (".".join(n.decode() for n in numbers[:4]), int(numbers[4]) * 256 + int(numbers[5]))
            conn.sendall(b"200 PORT ok\r\n")
        elif word == b"RETR" and target:
            for source, data in (("127.0.0.2", b"intruder"), ("127.0.0.1", b"server data")):
                data_conn = socket.socket()
                data_conn.bind((source, 0))
                data_conn.connect(target)
                if source == "127.0.0.1":
                    conn.sendall(b"150 Opening\r\n")
                data_conn.sendall(data)
                data_conn.close()
            conn.sendall(b"226 Done\r\n")
        else:
            conn.sendall(b"200 ok\r\n")
    conn.close()


def serve_ccc(conn, files):
    import ssl

    def read_line(sock):
        line = b""
        while not line.endswith(b"\r\n"):
            byte = sock.recv(1)
            if not byte:
                return None
            line += byte
        return line[:-2]

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(files[0], files[1])
    conn.sendall(b"220 ready\r\n")
    sock = conn
    clear = False
    replies = {b"AUTH": b"234 Go ahead", b"USER": b"331 Password", b"PASS": b"230 Logged in",
               b"PBSZ": b"200 PBSZ=0", b"PROT": b"200 Protection set", b"CCC": b"200 Clearing",
               b"PWD": b'257 "/clear" is the current directory'}
    while (line := read_line(sock)) is not None:
        word = line.split(b" ")[0]
        if clear:
            with open(files[2], "a") as out:
                out.write("clear: " + line.decode() + "\n")
        sock.sendall(replies.get(word, b"200 ok") + b"\r\n")
        if word == b"AUTH":
            sock = context.wrap_socket(sock, server_side=True)
        elif word == b"CCC":
            sock = sock.unwrap()
            clear = True
    sock.close()


PURE_LISTING = (
    b"-rw-r--r--    1 ftp      ftp             5 Jan 01  2020 top.txt\r\n"
    b"drwxr-xr-x    2 ftp      ftp          4096 Jan 01  2020 a\r\n"
    b"drwxr-xr-x    2 ftp      ftp          4096 Jan 01  2020 b\r\n"
    b"\r\n./a:\r\n"
    b"-rw-r--r--    1 ftp      ftp             3 Jan 01  2020 a1.txt\r\n"
    b"\r\n./b:\r\n"
    b"-rw-r--r--    1 ftp      ftp             3 Jan 01  2020 b1.txt\r\n"
)


def serve_pureftpd(conn):
    conn.sendall(b"220---------- Welcome to Pure-FTPd [privsep] ----------\r\n"
                 b"220 You will be disconnected after 15 minutes of inactivity.\r\n")
    listener = None
    replies = {b"USER": b"331 Password", b"PASS": b"230 Logged in", b"SYST": b"215 UNIX Type: L8",
               b"FEAT": b"211-Extensions supported:\r\n PASV\r\n211 End.", b"PWD": b'257 "/" is your current location',
               b"CWD": b"250 OK", b"TYPE": b"200 TYPE ok", b"MDTM": b"550 No", b"SIZE": b"550 No"}
    for line in conn.makefile("rb"):
        line = line.rstrip(b"\r\n")
        word = line.split(b" ")[0]
        if word == b"PASV":
            listener = socket.socket()
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            port = listener.getsockname()[1]
            conn.sendall(b"227 Entering Passive Mode (127,0,0,1,%d,%d)\r\n" % (port // 256, port % 256))
        elif word == b"LIST" and listener:
            data_conn, _ = listener.accept()
            listener.close()
            listener = None
            conn.sendall(b"150 Accepted data connection\r\n")
            data_conn.sendall(PURE_LISTING)
            data_conn.close()
            conn.sendall(b"226-Options: -a -l -R\r\n226 Output truncated to 4 matches\r\n")
        else:
            conn.sendall(replies.get(word, b"502 Not implemented") + b"\r\n")
    conn.close()


def serve_modez(conn, log):
    import zlib

    conn.sendall(b"220 ready\r\n")
    stored = {}
    mode_z = False
    listener = None
    replies = {b"USER": b"331 Password", b"PASS": b"230 Logged in", b"SYST": b"215 UNIX Type: L8",
               b"FEAT": b"211-Features:\r\n MODE Z\r\n211 End"}
    for line in conn.makefile("rb"):
        line = line.rstrip(b"\r\n")
        word = line.split(b" ")[0]
        if word == b"MODE":
            mode_z = line == b"MODE Z"
            conn.sendall(b"200 Mode set\r\n")
        elif word == b"PASV":
            listener = socket.socket()
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            port = listener.getsockname()[1]
            conn.sendall(b"227 Entering Passive Mode (127,0,0,1,%d,%d)\r\n" % (port // 256, port % 256))
        elif word in (b"RETR", b"STOR", b"LIST") and listener:
            data_conn, _ = listener.accept()
            listener.close()
            listener = None
            conn.sendall(b"150 Opening\r\n")
            name = line[5:].decode()
            if word == b"STOR":
                raw = b""
                while chunk := data_conn.recv(65536):
                    raw += chunk
                data = zlib.decompress(raw) if mode_z else raw
                stored[name] = data
                with open(log, "a") as out:
                    out.write(f"{name} {len(raw)} {len(data)}\n")
            else:
                payload = stored.get(name, b"") if word == b"RETR" else b"".join(n.encode() + b"\r\n" for n in stored)
                data_conn.sendall(zlib.compress(payload) if mode_z else payload)
            data_conn.close()
            conn.sendall(b"226 Done\r\n")
        else:
            conn.sendall(replies.get(word, b"200 ok") + b"\r\n")
    conn.close()


HOSTILE_NAMES = ["..", "../escape.txt", "a/b", "/abs.txt", "n\0ul.txt"]


def hostile_fs():
    from pyftpdlib.filesystems import AbstractedFS

    class HostileFS(AbstractedFS):
        def format_list(self, basedir, listing, ignore_err=True):
            yield from super().format_list(basedir, listing, ignore_err)
            for name in HOSTILE_NAMES:
                yield f"-rw-r--r--   1 owner    group          7 Jan 01  2020 {name}\r\n".encode()
            yield b"lrwxrwxrwx   1 owner    group          5 Jan 01  2020 up -> ../..\r\n"

        def format_mlsx(self, basedir, listing, perms, facts, ignore_err=True):
            yield from super().format_mlsx(basedir, listing, perms, facts, ignore_err)
            for name in HOSTILE_NAMES:
                yield f"type=file;size=7;modify=20200101000000; {name}\r\n".encode()

    return HostileFS


def ftp(root, user, password, options):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler, TLS_FTPHandler
    from pyftpdlib.servers import FTPServer
    import logging

    logging.getLogger("pyftpdlib").setLevel(logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")
    if "--anonymous" in options:
        authorizer.add_anonymous(root, perm="elr")
    handler = FTPHandler
    if "--tls" in options:
        handler = TLS_FTPHandler
        handler.certfile = options[options.index("--tls") + 1]
        handler.keyfile = options[options.index("--tls") + 2]
        handler.tls_control_required = True
        handler.tls_data_required = True
    handler.authorizer = authorizer
    # A refused login answers at once instead of after the default delay.
    handler.auth_failed_timeout = 0
    if "--masquerade" in options:
        handler.masquerade_address = options[options.index("--masquerade") + 1]
    if "--slow" in options:
        dtp = ThrottledDTPHandler
        dtp.read_limit = 64 * 1024
        dtp.write_limit = 64 * 1024
        handler.dtp_handler = dtp
    if "--drop-after" in options:
        limit = int(options[options.index("--drop-after") + 1])

        class DroppingDTP(handler.dtp_handler):
            dropped = False

            def send(self, data):
                if DroppingDTP.dropped or self.receive:
                    return super().send(data)
                room = limit - self.tot_bytes_sent
                if room <= 0:
                    DroppingDTP.dropped = True
                    self.close()
                    return 0
                return super().send(data[:room])

        handler.dtp_handler = DroppingDTP
        handler.use_sendfile = False  # sendfile would bypass the DTP's send
    if "--hostile" in options:
        handler.abstracted_fs = hostile_fs()
    if "--no-mlsd" in options:
        handler.proto_cmds = {k: v for k, v in handler.proto_cmds.items() if k not in ("MLSD", "MLST")}
    server = FTPServer(("127.0.0.1", 0), handler)
    print(f"ACCEPT 127.0.0.1:{server.socket.getsockname()[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    if sys.argv[1] == "odd":
        odd(sys.argv[2], sys.argv[3:])
    else:
        ftp(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:])
