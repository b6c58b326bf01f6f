# The Dropbox tests' service: python3 over https with the test chain (argv:
# certificate chain, key, application key), the documented shapes of the
# API's authorization page, token endpoint, RPC and content endpoints on
# one listener. It checks PKCE (the verifier against the challenge the
# authorization page was opened with), the client id, refuses any client
# secret or Basic login, checks upload-session offsets, forces listing
# pages, and records every request.
#
# Test controls: /_control?key=value (page, expires, expire=TOKEN,
# revoke=TOKEN, tokentype, failtoken), /_seed?path=a/b.txt&size=N (a trailing
# "/" makes a folder, deleted=1 a deleted item), /_log, /_state.
import base64, hashlib, itertools, json, ssl, sys, threading
from http.server import ThreadingHTTPServer, BaseHTTPRequestHandler
from urllib.parse import urlsplit, parse_qs, unquote

CHAIN, KEY, APP_KEY = sys.argv[1], sys.argv[2], sys.argv[3]
lock = threading.Lock()
ids = itertools.count(1)
log = []
modes = {"page": "1000", "expires": "14400", "failtoken": "0", "tokentype": "application/json", "team": ""}
challenges = []        # of every authorization page, in order
codes = {}             # code -> challenge
access, expired, refresh = set(), set(), set()
issued = []
files = {}             # "/a/b.txt" (lower case) -> {name, path, folder, data, rev, deleted, modified}
sessions = {}


def nid(prefix):
    return f"{prefix}{next(ids)}"


def meta(f):
    if f.get("deleted"):
        return {".tag": "deleted", "name": f["name"], "path_display": f["path"]}
    m = {".tag": "folder" if f["folder"] else "file", "name": f["name"], "path_display": f["path"],
         "path_lower": f["path"].lower(), "id": "id:" + f["path"].lower()}
    if not f["folder"]:
        m.update({"size": len(f["data"]), "rev": f["rev"], "client_modified": f["modified"],
                  "server_modified": "2024-05-06T07:08:09Z"})
    return m


def parent_of(p):
    return p.rsplit("/", 1)[0]


def put(path, data=b"", folder=False, modified="2024-01-02T03:04:05Z"):
    parts = path.strip("/").split("/")
    for i in range(1, len(parts)):
        d = "/" + "/".join(parts[:i])
        files.setdefault(d.lower(), {"name": parts[i - 1], "path": d, "folder": True, "data": b"", "rev": ""})
    f = {"name": parts[-1], "path": path, "folder": folder, "data": data, "rev": nid("rev"), "modified": modified}
    files[path.lower()] = f
    return f


def conflict(summary, error, status=409, user=None):
    body = {"error_summary": summary, "error": error}
    if user:
        body["user_message"] = {"locale": "en", "text": user}
    return status, body


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, code, body=b"", headers=(), ctype="application/json"):
        if body is None:
            body = b"null"
        if isinstance(body, (dict, list)):
            body = json.dumps(body).encode()
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        if ctype:
            self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        url = urlsplit(self.path)
        path, query = unquote(url.path), parse_qs(url.query, keep_blank_values=True)
        auth = self.headers.get("Authorization") or ""
        with lock:
            if not path.startswith("/_"):
                form = parse_qs(body.decode("latin-1"), keep_blank_values=True) if path == "/oauth2/token" else {}
                log.append({"method": self.command, "path": path, "query": url.query,
                            "auth": auth.split(" ")[0] if auth else "", "fields": sorted(form.keys()),
                            "pathroot": self.headers.get("Dropbox-API-Path-Root"),
                            "arg": self.headers.get("Dropbox-API-Arg"), "length": len(body),
                            "type": self.headers.get("Content-Type")})
            return self.route(path, query, auth, body)

    def route(self, path, q, auth, body):
        if path == "/_control":
            for k, v in q.items():
                if k == "expire":
                    expired.add(v[0])
                elif k == "revoke":
                    access.discard(v[0])
                elif k == "refresh":
                    refresh.add(v[0])
                elif k == "access":
                    access.add(v[0])
                else:
                    modes[k] = v[0]
            return self.reply(200, {"ok": True})
        if path == "/_seed":
            p = q["path"][0]
            f = put(p.rstrip("/"), bytes(i % 251 for i in range(int(q.get("size", ["0"])[0]))), p.endswith("/"))
            if q.get("deleted"):
                f["deleted"] = True
            return self.reply(200, meta(f) if not f.get("deleted") else {"ok": True})
        if path == "/_log":
            return self.reply(200, log)
        if path == "/_state":
            return self.reply(200, {"issued": issued, "challenges": challenges, "access": sorted(access),
                                    "refresh": sorted(refresh),
                                    "files": {f["path"]: {"size": len(f["data"]), "rev": f["rev"],
                                                          "sha256": hashlib.sha256(f["data"]).hexdigest()}
                                              for f in files.values() if not f["folder"] and not f.get("deleted")}})
        if path == "/oauth2/authorize":
            get = lambda k: q.get(k, [""])[0]
            if get("client_id") != APP_KEY or get("code_challenge_method") != "S256" or \
                    get("response_type") != "code" or get("token_access_type") != "offline":
                return self.reply(400, b"bad authorization request", ctype="text/plain")
            code = nid("code-")
            codes[code] = get("code_challenge")
            challenges.append(get("code_challenge"))
            issued.append(code)
            return self.reply(200, f"CODE:{code}".encode(), ctype="text/plain")
        if path == "/oauth2/token":
            return self.token(parse_qs(body.decode("latin-1"), keep_blank_values=True), q, auth)
        if not auth.startswith("Bearer "):
            return self.reply(400, b"Error in call: missing Authorization", ctype="text/plain")
        token = auth[7:]
        if token in expired:
            return self.reply(401, {"error_summary": "expired_access_token/", "error": {".tag": "expired_access_token"}})
        if token not in access:
            return self.reply(401, {"error_summary": "invalid_access_token/", "error": {".tag": "invalid_access_token"}})
        status, answer = self.api(path, body)
        if isinstance(answer, (bytes, bytearray)):
            return self.reply(status, answer, ctype="application/octet-stream")
        if status == 200 and path == "/2/files/download":
            return self.reply(200, self.download_data, [("Dropbox-API-Result", json.dumps(answer))],
                              ctype="application/octet-stream")
        return self.reply(status, answer)

    def token(self, f, q, auth):
        get = lambda k: f.get(k, [""])[0]
        def bad(error, description):
            self.reply(400, {"error": error, "error_description": description}, ctype=modes["tokentype"])
        if q or auth or "client_secret" in f:
            return bad("invalid_request", "No secrets and no query, please.")
        if get("client_id") != APP_KEY:
            return bad("invalid_client", "Unknown application.")
        if modes["failtoken"] != "0":
            modes["failtoken"] = str(int(modes["failtoken"]) - 1)
            return bad("temporarily_unavailable", "The token service is resting.")
        answer = {"token_type": "bearer", "expires_in": int(modes["expires"])}
        if get("grant_type") == "authorization_code":
            challenge = codes.pop(get("code"), None)
            verifier = get("code_verifier")
            if verifier:
                issued.append(verifier)
            digest = base64.urlsafe_b64encode(hashlib.sha256(verifier.encode()).digest()).rstrip(b"=").decode()
            if challenge is None:
                return bad("invalid_grant", "code doesn't exist or has expired")
            if digest != challenge:
                return bad("invalid_grant", "invalid code verifier")
            answer["refresh_token"] = nid("rt-")
            refresh.add(answer["refresh_token"])
            issued.append(answer["refresh_token"])
        elif get("grant_type") == "refresh_token":
            if get("refresh_token") not in refresh:
                return bad("invalid_grant", "refresh token is malformed")
        else:
            return bad("unsupported_grant_type", "Unknown grant.")
        answer["access_token"] = nid("at-")
        if int(modes["expires"]) == 0:
            del answer["expires_in"]
        access.add(answer["access_token"])
        issued.append(answer["access_token"])
        return self.reply(200, answer)

    def api(self, path, body):
        arg = json.loads(self.headers.get("Dropbox-API-Arg") or "null")
        params = json.loads(body) if self.headers.get("Content-Type") == "application/json" else None
        if path == "/2/users/get_current_account":
            acct = {"account_id": "dbid:1", "name": {"display_name": "Ann Smith", "familiar_name": "Ann"},
                    "email": "ann@example.org",
                    "root_info": {".tag": "user", "home_namespace_id": "111", "root_namespace_id": modes.get("rootns", "222")}}
            if modes["team"]:
                acct["team"] = {"name": modes["team"]}
            return 200, acct
        if path == "/2/files/list_folder":
            p = params["path"]
            if p and p.lower() not in files:
                return conflict("path/not_found/..", {".tag": "path", "path": {".tag": "not_found"}})
            kids = sorted((f for k, f in files.items() if parent_of(k) == p.lower() and not f.get("deleted")),
                          key=lambda f: f["name"])
            return 200, self.page([meta(f) for f in kids], 0)
        if path == "/2/files/list_folder/continue":
            entries, offset = self.cursors[params["cursor"]]
            return 200, self.page(entries, offset)
        if path == "/2/files/get_metadata":
            f = files.get(params["path"].lower())
            if f is None or (f.get("deleted") and not params.get("include_deleted")):
                return conflict("path/not_found/.", {".tag": "path", "path": {".tag": "not_found"}})
            return 200, meta(f)
        if path == "/2/files/download":
            f = files.get(arg["path"].lower())
            if f is None:
                return conflict("path/not_found/", {".tag": "path", "path": {".tag": "not_found"}})
            self.download_data = f["data"]
            return 200, meta(f)
        if path == "/2/files/upload":
            return self.commit(arg, body)
        if path == "/2/files/upload_session/start":
            sid = nid("session-")
            sessions[sid] = bytearray(body)
            return 200, {"session_id": sid}
        if path == "/2/files/upload_session/append_v2":
            c = arg["cursor"]
            data = sessions[c["session_id"]]
            if c["offset"] != len(data):
                return conflict("incorrect_offset/", {".tag": "incorrect_offset", "correct_offset": len(data)})
            data += body
            return 200, None
        if path == "/2/files/upload_session/finish":
            c = arg["cursor"]
            data = sessions.pop(c["session_id"])
            if c["offset"] != len(data):
                return conflict("lookup_failed/incorrect_offset/", {".tag": "lookup_failed"})
            data += body
            return self.commit(arg["commit"], bytes(data))
        if path in ("/2/files/copy", "/2/files/move"):
            src = files.get(params["from_path"].lower())
            if src is None:
                return conflict("from_lookup/not_found/", {".tag": "from_lookup", "from_lookup": {".tag": "not_found"}})
            if params["to_path"].lower() in files:
                return conflict("to/conflict/file/..", {".tag": "to", "to": {".tag": "conflict", "conflict": {".tag": "file"}}})
            moved = {}
            for k, f in list(files.items()):
                if k == src["path"].lower() or k.startswith(src["path"].lower() + "/"):
                    newp = params["to_path"] + f["path"][len(src["path"]):]
                    g = dict(f, path=newp, name=newp.rsplit("/", 1)[1])
                    moved[newp.lower()] = g
                    if path.endswith("move"):
                        del files[k]
            files.update(moved)
            return 200, meta(files[params["to_path"].lower()])
        if path == "/2/files/delete":
            p = params["path"].lower()
            if p not in files:
                return conflict("path_lookup/not_found/", {".tag": "path_lookup", "path_lookup": {".tag": "not_found"}})
            for k in [k for k in files if k == p or k.startswith(p + "/")]:
                del files[k]
            return 200, {"name": p.rsplit("/", 1)[1]}
        if path == "/2/files/create_folder":
            p = params["path"]
            if p.lower() in files:
                return conflict("path/conflict/folder/", {".tag": "path", "path": {".tag": "conflict", "conflict": {".tag": "folder"}}},
                                user="There's already a folder there.")
            f = put(p, folder=True)
            return 200, {"name": f["name"], "path_display": f["path"], "id": "id:" + p.lower()}
        return 400, b"Unknown API function"

    cursors = {}

    def page(self, entries, offset):
        size = int(modes["page"])
        answer = {"entries": entries[offset:offset + size], "has_more": offset + size < len(entries)}
        cursor = nid("cursor-")
        Handler.cursors[cursor] = (entries, offset + size)
        answer["cursor"] = cursor
        return answer

    def commit(self, c, data):
        existing = files.get(c["path"].lower())
        mode = c["mode"]
        if mode[".tag"] == "update" and (existing is None or existing["rev"] != mode["update"]):
            return conflict("path/conflict/file/", {".tag": "path", "reason": {".tag": "conflict"}})
        if mode[".tag"] == "add" and existing is not None:
            return conflict("path/conflict/file/", {".tag": "path", "reason": {".tag": "conflict"}})
        f = put(c["path"], data, modified=c.get("client_modified", "2024-01-02T03:04:05Z"))
        return 200, meta(f)

    do_GET = do_POST = handle_any


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(CHAIN, KEY)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(f"ACCEPT 127.0.0.1:{server.server_address[1]}", flush=True)
server.serve_forever()
