# The OneDrive tests' identity and Graph service: python3 over https with
# the test chain (argv: certificate chain, key, client id). One listener on
# 127.0.0.1 serves two origins: https://127.0.0.1:PORT is the identity
# endpoints and the Graph service, https://localhost:PORT the pre-authorised
# content and upload-session addresses. It checks PKCE (S256), the state
# round trip is the client's, rotates refresh tokens on request, pages
# listings, keeps upload sessions, and records every request: method, host,
# path, whether it carried Authorization, and the form fields' names.
#
# Test controls (no authorization): /_control?key=value&... sets modes,
# /_seed?path=a/b.txt&size=N (a trailing "/" makes a folder) adds items,
# /_log answers the records as JSON, /_state the drive and the secrets it
# issued, /_content?id=ID an item's bytes.
import base64, hashlib, itertools, json, ssl, sys, threading
from http.server import ThreadingHTTPServer, BaseHTTPRequestHandler
from urllib.parse import urlsplit, parse_qs, unquote, urlencode

CHAIN, KEY, CLIENT_ID = sys.argv[1], sys.argv[2], sys.argv[3]
lock = threading.Lock()
ids = itertools.count(1)
log = []
modes = {"authorize": "redirect", "rotate": "0", "page": "200", "failchunk": "-1", "mail": "ann@example.org",
         "upn": "ann@example.org", "given": "Ann", "display": "Ann Smith", "expires": "3600"}
codes = {}          # code -> (challenge, redirect_uri)
access = set()
refresh = set()
issued = []         # every code and token handed out
items = {"root": {"id": "root", "name": "", "folder": True, "parent": None, "data": b"",
                  "modified": "2024-01-02T03:04:05Z"}}
sessions = {}       # id -> {parent, name, size, data, ranges}
cancelled = []


def new_id(prefix):
    return f"{prefix}{next(ids)}"


def item_json(it):
    j = {"id": it["id"], "name": it["name"], "lastModifiedDateTime": "2024-05-06T07:08:09Z",
         "fileSystemInfo": {"lastModifiedDateTime": it["modified"]}}
    if it["folder"]:
        j["folder"] = {"childCount": sum(1 for c in items.values() if c["parent"] == it["id"])}
    else:
        j["size"] = len(it["data"])
        j["file"] = {}
    return j


def child(parent, name):
    for it in items.values():
        if it["parent"] == parent and it["name"].lower() == name.lower():
            return it
    return None


def put_item(parent, name, data, folder=False):
    it = child(parent, name)
    if it is None:
        it = {"id": new_id("item"), "name": name, "folder": folder, "parent": parent, "data": b"",
              "modified": "2024-01-02T03:04:05Z"}
        items[it["id"]] = it
    it["data"] = data
    return it


def path_of(it):
    parts = []
    while it["parent"] is not None:
        parts.append(it["name"])
        it = items[it["parent"]]
    return "/".join(reversed(parts))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, code, body=b"", headers=(), ctype="application/json"):
        if isinstance(body, (dict, list)):
            body = json.dumps(body).encode()
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        if ctype:
            self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def error(self, code, ecode, message):
        self.reply(code, {"error": {"code": ecode, "message": message}})

    def origin(self):
        host = (self.headers.get("Host") or "").split(":")[0]
        return f"https://{host}:{self.server.server_address[1]}"

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        url = urlsplit(self.path)
        path, query = unquote(url.path), parse_qs(url.query, keep_blank_values=True)
        host = (self.headers.get("Host") or "").split(":")[0]
        auth = self.headers.get("Authorization") or ""
        with lock:
            if not path.startswith("/_"):
                fields = sorted(parse_qs(body.decode("latin-1")).keys()) if path == "/token" else []
                log.append({"method": self.command, "host": host, "path": path, "auth": bool(auth),
                            "query": url.query, "fields": fields,
                            "range": self.headers.get("Content-Range") or "", "length": len(body)})
            return self.route(path, query, host, auth, body)

    def route(self, path, query, host, auth, body):
        if path == "/_control":
            for k, v in query.items():
                if k == "refresh":
                    refresh.add(v[0])
                else:
                    modes[k] = v[0]
            return self.reply(200, {"ok": True})
        if path == "/_seed":
            p = query["path"][0]
            parent = "root"
            parts = p.strip("/").split("/")
            for i, name in enumerate(parts):
                last = i == len(parts) - 1
                folder = not last or p.endswith("/")
                it = child(parent, name) or put_item(parent, name, b"", folder)
                if last and not folder:
                    it["data"] = bytes(i % 251 for i in range(int(query.get("size", ["0"])[0])))
                parent = it["id"]
            return self.reply(200, {"id": parent})
        if path == "/_log":
            return self.reply(200, log)
        if path == "/_state":
            tree = {path_of(it): {"id": it["id"], "size": len(it["data"]), "folder": it["folder"],
                                  "modified": it["modified"]} for it in items.values() if it["parent"]}
            return self.reply(200, {"tree": tree, "issued": issued, "cancelled": cancelled,
                                    "refresh": sorted(refresh)})
        if path == "/_content":
            return self.reply(200, items[query["id"][0]]["data"], ctype="application/octet-stream")
        if path == "/authorize":
            return self.authorize(query)
        if path == "/token":
            return self.token(parse_qs(body.decode("latin-1"), keep_blank_values=True), query)
        if host == "localhost":
            return self.elsewhere(path, query, body)
        if not auth.startswith("Bearer ") or auth[7:] not in access:
            return self.error(401, "InvalidAuthenticationToken", "Access token is empty or invalid.")
        return self.graph(path, query, body)

    def authorize(self, q):
        get = lambda k: q.get(k, [""])[0]
        if get("client_id") != CLIENT_ID or get("code_challenge_method") != "S256" or not get("code_challenge"):
            return self.reply(400, b"bad authorize request", ctype="text/plain")
        redirect, state = get("redirect_uri"), get("state")
        mode = modes["authorize"]
        if mode == "hold":
            return self.reply(200, b"<p>signing in</p>", ctype="text/html")
        if mode == "deny":
            target = redirect + "?" + urlencode({"error": "access_denied", "state": state})
        elif mode == "fail":
            target = redirect + "?" + urlencode({"error": "server_error", "error_description": "<b>broken</b> & gone",
                                                 "state": state})
        else:
            code = new_id("code-")
            codes[code] = (get("code_challenge"), redirect)
            issued.append(code)
            target = redirect + "?" + urlencode({"code": code, "state": state})
        return self.reply(302, b"", [("Location", target)], ctype="text/plain")

    def issue(self):
        at, rt = new_id("at-"), new_id("rt-")
        access.add(at)
        refresh.add(rt)
        issued.extend([at, rt])
        return at, rt

    def token(self, f, query):
        get = lambda k: f.get(k, [""])[0]
        bad = lambda d: self.reply(400, {"error": "invalid_grant", "error_description": d})
        if query or "client_secret" in f or get("client_id") != CLIENT_ID:
            return self.reply(400, {"error": "invalid_request", "error_description": "Bad token request."})
        if get("grant_type") == "authorization_code":
            entry = codes.pop(get("code"), None)
            if not entry:
                return bad("The code is unknown.")
            challenge, redirect = entry
            verifier = get("code_verifier")
            if verifier:
                issued.append(verifier)
            digest = base64.urlsafe_b64encode(hashlib.sha256(verifier.encode()).digest()).rstrip(b"=").decode()
            if not verifier or digest != challenge:
                return bad("The code_verifier does not match the code_challenge.")
            if get("redirect_uri") != redirect:
                return bad("The redirect_uri does not match.")
            at, rt = self.issue()
        elif get("grant_type") == "refresh_token":
            rt = get("refresh_token")
            if rt not in refresh:
                return bad("The refresh token has expired or is revoked.")
            if modes["rotate"] == "1":
                refresh.discard(rt)
                at, rt = self.issue()
            else:
                at = new_id("at-")
                access.add(at)
                issued.append(at)
        else:
            return self.reply(400, {"error": "unsupported_grant_type", "error_description": "Unknown grant."})
        return self.reply(200, {"access_token": at, "refresh_token": rt, "token_type": "Bearer",
                                "expires_in": int(modes["expires"])})

    def item_of(self, ref):
        if ref == "root":
            return items["root"]
        return items.get(ref)

    def graph(self, path, q, body):
        if path == "/v1.0/me" and self.command == "GET":
            me = {"displayName": modes["display"], "givenName": modes["given"] or None, "userPrincipalName": modes["upn"]}
            me["mail"] = modes["mail"] or None
            return self.reply(200, me)
        rest = None
        if path.startswith("/v1.0/me/drive/root"):
            ref, rest = "root", path[len("/v1.0/me/drive/root"):]
        elif path.startswith("/v1.0/me/drive/items/"):
            tail = path[len("/v1.0/me/drive/items/"):]
            cut = min([i for i in (tail.find("/"), tail.find(":")) if i >= 0], default=len(tail))
            ref, rest = tail[:cut], tail[cut:]
        else:
            return self.error(404, "itemNotFound", "No such path.")
        it = self.item_of(ref)
        if it is None:
            return self.error(404, "itemNotFound", "The resource could not be found.")
        if rest.startswith(":/"):
            name, _, action = rest[2:].partition(":/")
            if action == "content" and self.command == "PUT":
                new = child(it["id"], name) is None
                f = put_item(it["id"], name, body)
                return self.reply(201 if new else 200, item_json(f))
            if action == "createUploadSession" and self.command == "POST":
                sid = new_id("session")
                sessions[sid] = {"parent": it["id"], "name": name, "data": b""}
                return self.reply(200, {"uploadUrl": f"https://localhost:{self.server.server_address[1]}/upload/{sid}?sig=pre-authorised-secret"})
            return self.error(400, "invalidRequest", "Unknown action.")
        if rest == "/children" and self.command == "GET":
            kids = sorted((c for c in items.values() if c["parent"] == it["id"]), key=lambda c: c["name"])
            page, skip = int(modes["page"]), int(q.get("$skiptoken", ["0"])[0])
            answer = {"value": [item_json(c) for c in kids[skip:skip + page]]}
            if skip + page < len(kids):
                answer["@odata.nextLink"] = (modes.get("nextorigin") or self.origin()) + \
                    f"/v1.0/me/drive/items/{it['id']}/children?$skiptoken={skip + page}"
            return self.reply(200, answer)
        if rest == "/children" and self.command == "POST":
            j = json.loads(body)
            if child(it["id"], j["name"]):
                return self.error(409, "nameAlreadyExists", "An item with the same name already exists.")
            f = put_item(it["id"], j["name"], b"", True)
            return self.reply(201, item_json(f))
        if rest == "/content" and self.command == "GET":
            return self.reply(302, b"", [("Location", f"https://localhost:{self.server.server_address[1]}/content/{it['id']}?tempauth=pre-authorised-secret")], ctype="text/plain")
        if rest == "/content" and self.command == "PUT":
            it["data"] = body
            return self.reply(200, item_json(it))
        if rest == "" and self.command == "GET":
            return self.reply(200, item_json(it))
        if rest == "" and self.command == "DELETE":
            doomed = [it["id"]]
            for d in doomed:
                doomed.extend(c["id"] for c in items.values() if c["parent"] == d)
            for d in doomed:
                items.pop(d, None)
            return self.reply(204, b"", ctype="")
        if rest == "" and self.command == "PATCH":
            j = json.loads(body)
            if "parentReference" in j:
                it["parent"] = j["parentReference"]["id"]
            if "name" in j:
                it["name"] = j["name"]
            if "fileSystemInfo" in j:
                it["modified"] = j["fileSystemInfo"]["lastModifiedDateTime"]
            return self.reply(200, item_json(it))
        return self.error(400, "invalidRequest", "Unknown request.")

    def elsewhere(self, path, q, body):
        if path.startswith("/content/"):
            it = items.get(path[len("/content/"):])
            return self.reply(200, it["data"], ctype="application/octet-stream") if it else self.reply(404)
        if path.startswith("/upload/"):
            sid = path[len("/upload/"):]
            s = sessions.get(sid)
            if s is None:
                return self.error(404, "itemNotFound", "No such session.")
            if self.command == "DELETE":
                cancelled.append(sid)
                sessions.pop(sid)
                return self.reply(204, b"", ctype="")
            rng = self.headers.get("Content-Range") or ""
            first, last, total = rng[len("bytes "):].replace("/", "-").split("-")
            first, last, total = int(first), int(last), int(total)
            s["chunks"] = s.get("chunks", 0) + 1
            if s["chunks"] - 1 == int(modes["failchunk"]):
                return self.error(500, "generalException", "The chunk was lost.")
            if first != len(s["data"]) or last - first + 1 != len(body):
                return self.error(416, "invalidRange", "Unexpected range.")
            s["data"] += body
            if len(s["data"]) < total:
                return self.reply(202, {"nextExpectedRanges": [f"{len(s['data'])}-"]})
            sessions.pop(sid)
            new = child(s["parent"], s["name"]) is None
            f = put_item(s["parent"], s["name"], s["data"])
            return self.reply(201 if new else 200, item_json(f))
        return self.reply(404, b"")

    do_GET = do_PUT = do_POST = do_PATCH = do_DELETE = handle_any


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(CHAIN, KEY)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(f"ACCEPT 127.0.0.1:{server.server_address[1]}", flush=True)
server.serve_forever()
