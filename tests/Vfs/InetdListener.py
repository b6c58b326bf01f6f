"""Runs a server in inetd mode for the tests: listens on 127.0.0.1, port 0,
prints "ACCEPT 127.0.0.1:PORT" and runs one server process per accepted
connection with the connection as its standard input and output.

  InetdListener.py PROGRAM [ARG...]
"""
import os
import signal
import socket
import subprocess
import sys


def main(argv):
    signal.signal(signal.SIGCHLD, signal.SIG_IGN)  # children are not waited for
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(f"ACCEPT 127.0.0.1:{listener.getsockname()[1]}", flush=True)
    with open(os.devnull, "wb") as null:
        while True:
            conn, _ = listener.accept()
            subprocess.Popen(argv, stdin=conn, stdout=conn, stderr=null, close_fds=True)
            conn.close()


if __name__ == "__main__":
    main(sys.argv[1:])
