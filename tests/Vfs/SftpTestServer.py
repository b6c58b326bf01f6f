"""An SFTP server for the SFTP tests (asyncssh, versions 3 to 6), on
127.0.0.1 at a port the system picks (printed as "ACCEPT 127.0.0.1:PORT"),
serving ROOT as "/" to any user with password PW, with the host key in the
OpenSSH private key file KEY. Beside asyncssh's own extensions it names CR LF as its
newline and answers "check-file-name" with the CRC-32 of the file
("crc32", the four bytes highest first):

  SftpTestServer.py ROOT PW KEY
"""
import asyncio
import struct
import sys
import zlib

import asyncssh
from asyncssh import sftp
from asyncssh.packet import String


class Server(asyncssh.SSHServer):
    def __init__(self, secret):
        self.secret = secret

    def begin_auth(self, username):
        return True

    def password_auth_supported(self):
        return True

    def validate_password(self, username, password):
        return password == self.secret


class Hash:
    def __init__(self, crc):
        self.crc = crc

    def encode(self, version):
        return String(b"crc32") + struct.pack(">I", self.crc)


async def check_file_name(handler, packet):
    path = packet.get_string()
    algorithms = packet.get_string()
    start = packet.get_uint64()
    length = packet.get_uint64()
    packet.get_uint32()
    packet.check_end()
    if b"crc32" not in algorithms.split(b","):
        raise sftp.SFTPOpUnsupported("no such hash")
    with open(handler._server.map_path(path), "rb") as f:
        f.seek(start)
        data = f.read() if length == 0 else f.read(length)
    return Hash(zlib.crc32(data) & 0xFFFFFFFF)


def patch():
    handler = sftp.SFTPServerHandler
    handler._extensions = [(n, b"\r\n" if n == b"newline" else d) for n, d in handler._extensions]
    handler._extensions.append((b"check-file-name", b"crc32"))
    handler._packet_handlers = dict(handler._packet_handlers)
    handler._packet_handlers[b"check-file-name"] = check_file_name
    handler._return_types = dict(handler._return_types)
    handler._return_types[b"check-file-name"] = sftp.FXP_EXTENDED_REPLY


async def run(root, secret, key_file):
    patch()
    key = asyncssh.read_private_key(key_file)
    server = await asyncssh.create_server(
        lambda: Server(secret), "127.0.0.1", 0, server_host_keys=[key], sftp_version=6,
        sftp_factory=lambda chan: asyncssh.SFTPServer(chan, chroot=root))
    print(f"ACCEPT 127.0.0.1:{server.sockets[0].getsockname()[1]}", flush=True)
    await asyncio.Event().wait()


if __name__ == "__main__":
    asyncio.run(run(sys.argv[1], sys.argv[2], sys.argv[3]))
