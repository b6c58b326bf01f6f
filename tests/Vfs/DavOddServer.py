# The WebDAV tests' server for answers a real server never gives: hostile
# and odd hrefs, malformed and document-typed replies, a PROPPATCH refused
# inside its 207, a server offering NTLM only, a redirect to another origin,
# listings past the client's size cap (at depth infinity only, or at any depth).
# Every request is appended to the file named by argv[1] as
# "METHOD PATH AUTHORIZATION depth=DEPTH" ("-" without one).
import sys
from http.server import ThreadingHTTPServer, BaseHTTPRequestHandler

LOG = sys.argv[1]


def response(href, collection=False, size=0, modified="Tue, 02 Jan 2024 03:04:05 GMT"):
    kind = "<D:collection/>" if collection else ""
    return (f"<D:response><D:href>{href}</D:href><D:propstat><D:prop><D:resourcetype>{kind}</D:resourcetype>"
            f"<D:getcontentlength>{size}</D:getcontentlength><D:getlastmodified>{modified}</D:getlastmodified>"
            f"</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        with open(LOG, "a") as f:
            f.write(f"{self.command} {self.path} {self.headers.get('Authorization') or '-'} "
                    f"depth={self.headers.get('Depth') or '-'}\n")
        path = self.path
        if path.startswith("/ntlm/"):
            return self.reply(401, b"no", [("WWW-Authenticate", "NTLM")])
        if path.startswith("/redirect/"):
            port = self.server.server_address[1]
            return self.reply(301, b"", [("Location", f"http://localhost:{port}/elsewhere/")])
        if self.command == "PROPPATCH":
            body = ("<?xml version='1.0'?><a:multistatus xmlns:a='DAV:'><a:response><a:href>" + path +
                    "</a:href><a:propstat><a:prop><a:getlastmodified/></a:prop>"
                    "<a:status>HTTP/1.1 403 Forbidden</a:status></a:propstat></a:response></a:multistatus>")
            return self.reply(207, body.encode(), [("Content-Type", "application/xml")])
        if self.command == "PROPFIND" and path == "/hostile/":
            port = self.server.server_address[1]
            items = [response("/hostile/", True), response("/hostile"), response("/hostile/ok.txt", size=3),
                     response("/hostile/../escape.txt"), response("/other/x.txt"), response("/hostile/a%2Fb"),
                     response("/hostile/%2e%2e"), response("/hostile/."), response("/hostile/nul%00x"),
                     response(f"http://127.0.0.1:{port}/hostile/full%20url.txt", size=7),
                     response("/hostile/sub/", True)]
            body = "<?xml version='1.0'?><D:multistatus xmlns:D='DAV:'>" + "".join(items) + "</D:multistatus>"
            return self.reply(207, body.encode(), [("Content-Type", "application/xml")])
        depth = self.headers.get("Depth", "")
        if self.command == "PROPFIND" and (path == "/huge-all/" or (path == "/huge/" and depth == "infinity")):
            # Valid XML, blanks between the responses, past 64 MiB.
            head = ("<?xml version='1.0'?><D:multistatus xmlns:D='DAV:'>" + response(path, True) +
                    response(path + "deep/x.txt", size=1)).encode()
            tail = b"</D:multistatus>"
            blanks = 65 << 20
            self.send_response(207)
            self.send_header("Content-Type", "application/xml")
            self.send_header("Content-Length", str(len(head) + blanks + len(tail)))
            self.end_headers()
            try:
                self.wfile.write(head)
                chunk = b" " * (1 << 20)
                for _ in range(blanks >> 20):
                    self.wfile.write(chunk)
                self.wfile.write(tail)
            except (BrokenPipeError, ConnectionResetError):
                self.close_connection = True
            return
        if self.command == "PROPFIND" and path == "/huge/":
            body = ("<?xml version='1.0'?><D:multistatus xmlns:D='DAV:'>" + response(path, True) +
                    response(path + "a.txt", size=5) + response(path + "deep/", True) + "</D:multistatus>")
            return self.reply(207, body.encode(), [("Content-Type", "application/xml")])
        if self.command == "PROPFIND" and path == "/malformed/":
            body = "<?xml version='1.0'?><D:multistatus xmlns:D='DAV:'><D:response><D:href>/malformed/x"
            return self.reply(207, body.encode(), [("Content-Type", "application/xml")])
        if self.command == "PROPFIND" and path == "/doctype/":
            body = ("<?xml version='1.0'?><!DOCTYPE m [<!ENTITY e SYSTEM 'file:///etc/passwd'>]>"
                    "<D:multistatus xmlns:D='DAV:'>" + response("/doctype/&e;") + "</D:multistatus>")
            return self.reply(207, body.encode(), [("Content-Type", "application/xml")])
        if self.command == "PROPFIND":
            body = "<?xml version='1.0'?><D:multistatus xmlns:D='DAV:'>" + response(path) + "</D:multistatus>"
            return self.reply(207, body.encode(), [("Content-Type", "application/xml")])
        return self.reply(404, b"missing")

    do_GET = do_PUT = do_PROPFIND = do_PROPPATCH = do_MKCOL = do_DELETE = do_MOVE = handle_any


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(f"ACCEPT 127.0.0.1:{server.server_address[1]}", flush=True)
server.serve_forever()
