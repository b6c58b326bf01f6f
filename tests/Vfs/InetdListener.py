"""Runs a server in inetd mode for the tests: listens on 127.0.0.1, port 0,
prints "ACCEPT 127.0.0.1:PORT" and runs one server process per accepted
connection with the connection as its standard input and output.

  InetdListener.py [--bind ADDR:PORT]... PROGRAM [ARG...]

With --bind the first of those addresses that can be bound is taken (and
printed); when none can, nothing is printed and the listener ends.
"""
import os
import signal
import socket
import subprocess
import sys


def main(argv):
    signal.signal(signal.SIGCHLD, signal.SIG_IGN)  # children are not waited for
    candidates = []
    while argv[:1] == ["--bind"]:
        host, port = argv[1].rsplit(":", 1)
        candidates.append((host, int(port)))
        argv = argv[2:]
    listener = None
    for address in candidates or [("127.0.0.1", 0)]:
        try:
            listener = socket.socket()
            listener.bind(address)
            break
        except OSError:
            listener.close()
            listener = None
    if listener is None:
        return
    listener.listen(16)
    host, port = listener.getsockname()
    print(f"ACCEPT {host}:{port}", flush=True)
    with open(os.devnull, "wb") as null:
        while True:
            conn, _ = listener.accept()
            subprocess.Popen(argv, stdin=conn, stdout=conn, stderr=null, close_fds=True)
            conn.close()


if __name__ == "__main__":
    main(sys.argv[1:])
