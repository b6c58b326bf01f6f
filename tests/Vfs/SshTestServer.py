"""An SSH server for the SSH tests, on 127.0.0.1 at a port the system picks
(printed as "ACCEPT 127.0.0.1:PORT"), with the SFTP subsystem and an
Ed25519 host key made at start. Any user name is let in by the mode's login:

  SshTestServer.py password PW     password logins with PW only
  SshTestServer.py kbd-stored PW   keyboard-interactive only: "Password:"
                                   (PW), then a second round "Code:" ("42")
  SshTestServer.py kbd-three       keyboard-interactive only: "Name:" (shown),
                                   "PIN:" and "Secret:" (hidden); a, b, c
  SshTestServer.py kex-group1      only diffie-hellman-group1-sha1; no login
"""
import asyncio
import sys

import asyncssh


class Server(asyncssh.SSHServer):
    def __init__(self, mode, secret):
        self.mode = mode
        self.secret = secret
        self.round = 0

    def begin_auth(self, username):
        return True

    def password_auth_supported(self):
        return self.mode == "password"

    def validate_password(self, username, password):
        return password == self.secret

    def kbdint_auth_supported(self):
        return self.mode in ("kbd-stored", "kbd-three")

    def get_kbdint_challenge(self, username, lang, submethods):
        self.round = 1
        if self.mode == "kbd-stored":
            return "", "", "", [("Password:", False)]
        return "Login\x07", "Three\x1b[1m answers", "", [("Name:", True), ("PIN:", False), ("Secret:", False)]

    def validate_kbdint_response(self, username, responses):
        if self.mode == "kbd-three":
            return list(responses) == ["a", "b", "c"]
        if self.round == 1:
            if list(responses) != [self.secret]:
                return False
            self.round = 2
            return "", "", "", [("Code:", True)]
        return list(responses) == ["42"]


async def run(mode, secret):
    options = {}
    if mode == "kex-group1":
        options["kex_algs"] = ["diffie-hellman-group1-sha1"]
    key = asyncssh.generate_private_key("ssh-ed25519")
    server = await asyncssh.create_server(
        lambda: Server(mode, secret), "127.0.0.1", 0, server_host_keys=[key], sftp_factory=True, **options)
    print(f"ACCEPT 127.0.0.1:{server.sockets[0].getsockname()[1]}", flush=True)
    await asyncio.Event().wait()


if __name__ == "__main__":
    asyncio.run(run(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else ""))
