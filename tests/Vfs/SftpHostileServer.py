"""A broken SFTP server for the SFTP tests, run by sshd as its "sftp"
subsystem on stdin and stdout. It answers INIT with a good VERSION 3, then
the first request (the login folder's REALPATH) as MODE says:

  oversized   a packet length of 2 GiB
  name-count  a NAME claiming four billion names in a few bytes
  long-string a NAME whose first string is longer than the packet
  wrong-id    a STATUS for a request id never sent
  cut         half a packet, then the end of the channel
"""
import struct
import sys

inp = sys.stdin.buffer
out = sys.stdout.buffer


def read_packet():
    length = struct.unpack(">I", inp.read(4))[0]
    return inp.read(length)


def send(body):
    out.write(struct.pack(">I", len(body)) + body)
    out.flush()


mode = sys.argv[1]
read_packet()  # INIT
send(b"\x02" + struct.pack(">I", 3))
request = read_packet()
rid = request[1:5]
if mode == "oversized":
    out.write(struct.pack(">I", 0x80000000) + b"\x68" + rid)
elif mode == "name-count":
    send(b"\x68" + rid + struct.pack(">I", 0xFFFFFFFF) + b"\x00" * 8)
elif mode == "long-string":
    send(b"\x68" + rid + struct.pack(">I", 1) + struct.pack(">I", 0x7FFFFFFF) + b"x")
elif mode == "wrong-id":
    send(b"\x65" + struct.pack(">I", struct.unpack(">I", rid)[0] + 1000) + struct.pack(">I", 0))
elif mode == "cut":
    out.write(struct.pack(">I", 100) + b"\x68" + rid)
out.flush()
