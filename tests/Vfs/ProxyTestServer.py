"""The FTP tests' own proxies on 127.0.0.1; each prints "ACCEPT 127.0.0.1:PORT".

  ProxyTestServer.py socks LOG [USER PASSWORD]
      a SOCKS 4, 4A and 5 proxy (RFC 1928). With USER and PASSWORD a SOCKS 5
      client must log in with them (RFC 1929), others are refused; SOCKS 4
      and 4A take any user id. LOG gets one line per request:
      "socks4 USERID HOST PORT", "socks4a USERID NAME PORT",
      "socks5 NAME-OR-ADDRESS PORT", and "refused ..." for a refused login.
  ProxyTestServer.py firewall STYLE TARGET FWUSER FWPASSWORD LOG
      an FTP firewall: it greets, takes the login sequence of STYLE (one of
      transparent, userathost, site, open, userathostproxyuser,
      useratproxyuserathost, novell), checks the firewall's user and
      password and that the server it is told is TARGET (host:port; the
      transparent style is not told), logs into the server there with the
      user and password it was given and then relays both ways. Anything
      out of sequence gets "530 firewall:" and the connection closes. LOG
      gets each command received, one a line.
"""
import select
import socket
import struct
import sys
import threading


def relay(a, b):
    sockets = [a, b]
    try:
        while True:
            ready, _, _ = select.select(sockets, [], [])
            for s in ready:
                data = s.recv(65536)
                if not data:
                    return
                (b if s is a else a).sendall(data)
    except OSError:
        pass
    finally:
        a.close()
        b.close()


def receive(conn, size):
    data = b""
    while len(data) < size:
        chunk = conn.recv(size - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def receive_until_nul(conn):
    data = b""
    while (byte := receive(conn, 1)) != b"\0":
        data += byte
    return data


def log_line(path, text):
    with open(path, "a") as out:
        out.write(text + "\n")


def serve_socks(conn, log, user, password):
    version = receive(conn, 1)[0]
    if version == 4:
        _, port = struct.unpack(">BH", receive(conn, 3))
        address = receive(conn, 4)
        userid = receive_until_nul(conn).decode()
        if address[:3] == b"\0\0\0" and address[3] != 0:
            host = receive_until_nul(conn).decode()
            log_line(log, f"socks4a {userid} {host} {port}")
        else:
            host = socket.inet_ntoa(address)
            log_line(log, f"socks4 {userid} {host} {port}")
        try:
            target = socket.create_connection((host, port))
        except OSError:
            conn.sendall(b"\0\x5b" + b"\0" * 6)
            conn.close()
            return
        conn.sendall(b"\0\x5a" + b"\0" * 6)
        relay(conn, target)
        return
    methods = receive(conn, receive(conn, 1)[0])
    wanted = 2 if user else 0
    if wanted not in methods:
        conn.sendall(b"\x05\xff")
        log_line(log, "refused no acceptable method")
        conn.close()
        return
    conn.sendall(bytes([5, wanted]))
    if wanted == 2:
        receive(conn, 1)
        given_user = receive(conn, receive(conn, 1)[0]).decode()
        given_password = receive(conn, receive(conn, 1)[0]).decode()
        if (given_user, given_password) != (user, password):
            conn.sendall(b"\x01\x01")
            log_line(log, f"refused {given_user}")
            conn.close()
            return
        conn.sendall(b"\x01\x00")
    _, command, _, kind = receive(conn, 4)
    if kind == 1:
        host = socket.inet_ntoa(receive(conn, 4))
    elif kind == 4:
        host = socket.inet_ntop(socket.AF_INET6, receive(conn, 16))
    else:
        host = receive(conn, receive(conn, 1)[0]).decode()
    port = struct.unpack(">H", receive(conn, 2))[0]
    log_line(log, f"socks5 {host} {port}")
    try:
        target = socket.create_connection((host, port))
    except OSError:
        conn.sendall(b"\x05\x05\x00\x01" + b"\0" * 6)
        conn.close()
        return
    conn.sendall(b"\x05\x00\x00\x01" + b"\0" * 6)
    relay(conn, target)


def serve_firewall(conn, style, target, fw_user, fw_password, log):
    stream = conn.makefile("rb")

    def command():
        line = stream.readline()
        if not line:
            raise EOFError
        line = line.rstrip(b"\r\n").decode()
        log_line(log, line)
        return line

    def refuse(why):
        conn.sendall(f"530 firewall: {why}\r\n".encode())
        raise EOFError

    def expect(word):
        line = command()
        if not line.upper().startswith(word + " "):
            refuse(f"{word} expected")
        return line[len(word) + 1:]

    def firewall_login():
        if expect("USER") != fw_user:
            refuse("unknown firewall user")
        conn.sendall(b"331 Firewall password required\r\n")
        if expect("PASS") != fw_password:
            refuse("firewall login incorrect")
        conn.sendall(b"230 Firewall login accepted\r\n")

    def server(host):
        if host != target:
            refuse(f"not allowed to reach {host}")

    def split(text, separator, parts):
        pieces = text.rsplit(separator, parts - 1)
        if len(pieces) != parts:
            refuse("malformed login")
        return pieces

    conn.sendall(b"220 Firewall ready\r\n")
    if style in ("transparent", "userathost", "site", "open"):
        firewall_login()
    if style in ("site", "open"):
        server(expect(style.upper()))
        conn.sendall(b"200 Server chosen\r\n")
    if style == "userathostproxyuser":
        user_host, given_fw_user = split(expect("USER"), " ", 2)
        user, host = split(user_host, "@", 2)
        if given_fw_user != fw_user:
            refuse("unknown firewall user")
    elif style == "useratproxyuserathost":
        user, given_fw_user, host = split(expect("USER"), "@", 3)
        if given_fw_user != fw_user:
            refuse("unknown firewall user")
    elif style == "novell":
        user, host, given_fw_user = expect("USER").split("$")
        if given_fw_user != fw_user:
            refuse("unknown firewall user")
    elif style == "userathost":
        user, host = split(expect("USER"), "@", 2)
    else:
        user = expect("USER")
        host = target
    server(host)
    conn.sendall(b"331 Password required\r\n")
    password = expect("PASS")
    if style == "userathostproxyuser":
        conn.sendall(b"332 Firewall account required\r\n")
        if expect("ACCT") != fw_password:
            refuse("firewall login incorrect")
    elif style == "useratproxyuserathost":
        password, given = split(password, "@", 2)
        if given != fw_password:
            refuse("firewall login incorrect")
    elif style == "novell":
        password, given = split(password, "$", 2)
        if given != fw_password:
            refuse("firewall login incorrect")
    address, port = target.rsplit(":", 1)
    upstream = socket.create_connection((address, int(port)))
    replies = upstream.makefile("rb")

    def reply():
        # The whole of one reply, multi-line ones too.
        lines = [replies.readline()]
        if lines[0][3:4] == b"-":
            while not (lines[-1][:3] == lines[0][:3] and lines[-1][3:4] == b" "):
                lines.append(replies.readline())
        return b"".join(lines)

    reply()  # the greeting
    upstream.sendall(f"USER {user}\r\n".encode())
    answer = reply()
    if answer.startswith(b"331"):
        upstream.sendall(f"PASS {password}\r\n".encode())
        answer = reply()
    conn.sendall(answer)
    # Nothing of the upstream's was read beyond the replies.
    relay(conn, upstream)


def main(argv):
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(f"ACCEPT 127.0.0.1:{listener.getsockname()[1]}", flush=True)
    if argv[0] == "socks":
        log = argv[1]
        user, password = (argv[2], argv[3]) if len(argv) > 3 else (None, None)
        serve = lambda conn: serve_socks(conn, log, user, password)
    else:
        style, target, fw_user, fw_password, log = argv[1:6]
        serve = lambda conn: serve_firewall(conn, style, target, fw_user, fw_password, log)

    def run(conn):
        try:
            serve(conn)
        except (EOFError, OSError, ValueError):
            conn.close()

    while True:
        conn, _ = listener.accept()
        threading.Thread(target=run, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main(sys.argv[1:])
