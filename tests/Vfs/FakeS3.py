# The object store tests' server: HTTPS on 127.0.0.1 with the tests'
# certificate, path-style addressing, every request's Signature Version 4
# checked with botocore's own signer (and its session token), buckets in
# memory. It answers what the tests need: a bucket in another region (301
# with x-amz-bucket-region), bucket locations (one refused with 403, one
# failing), AccessDenied below "denied/", InvalidAccessKeyId and
# SignatureDoesNotMatch, a failing second part for keys with "fail-part",
# a slow second part for keys with "slow-part", listings paged two keys at a
# time, and multipart state. Before each answer it writes its state as JSON
# to argv[4]: the pending multipart uploads and every request line.
#
# argv: certificate chain, key, "KEYID:SECRET[:TOKEN],..." accepted keys,
# state file.
import datetime
import hashlib
import json
import ssl
import sys
import threading
import time
import urllib.parse
import uuid
from xml.etree import ElementTree
from http.server import ThreadingHTTPServer, BaseHTTPRequestHandler

from botocore.auth import S3SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

CHAIN, KEY, KEYS, STATE = sys.argv[1:5]
ACCOUNTS = {}
for item in KEYS.split(","):
    parts = item.split(":")
    ACCOUNTS[parts[0]] = (parts[1], parts[2] if len(parts) > 2 else None)

LOCK = threading.Lock()
BUCKETS = {"bucket": {}, "far-bucket": {}, "locked": {}, "brokenloc": {}}
REGIONS = {"far-bucket": "eu-central-1", "locked": "eu-west-2", "bad-region": "evil.example.com/x"}
BUCKETS["bad-region"] = {}
UPLOADS = {}
REQUESTS = []


def now_http():
    return time.strftime("%a, %d %b %Y %H:%M:%S GMT", time.gmtime())


def iso(t):
    return datetime.datetime.fromtimestamp(t, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.000Z")


def xml_text(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def save_state():
    with open(STATE + ".tmp", "w") as f:
        json.dump({"pending": len(UPLOADS), "requests": REQUESTS}, f)
    import os
    os.replace(STATE + ".tmp", STATE)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", headers=(), head=False):
        # The state is on disk before the client can read the answer.
        save_state()
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Date", now_http())
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if not head:
            self.wfile.write(body)

    def error(self, status, code, message, headers=()):
        body = (f"<?xml version='1.0' encoding='UTF-8'?><Error><Code>{code}</Code><Message>{xml_text(message)}"
                f"</Message><RequestId>1</RequestId></Error>").encode()
        self.reply(status, body, [("Content-Type", "application/xml")] + list(headers), self.command == "HEAD")

    def check_signature(self, body):
        auth = self.headers.get("Authorization") or ""
        if not auth.startswith("AWS4-HMAC-SHA256 "):
            return self.error(403, "AccessDenied", "Anonymous access is refused")
        fields = dict(p.strip().split("=", 1) for p in auth[len("AWS4-HMAC-SHA256 "):].split(","))
        key_id, date, region, service, _ = fields["Credential"].split("/")
        if key_id not in ACCOUNTS:
            return self.error(403, "InvalidAccessKeyId", "The AWS Access Key Id you provided does not exist in our records.")
        secret, token = ACCOUNTS[key_id]
        if token is not None and self.headers.get("x-amz-security-token") != token:
            return self.error(403, "InvalidToken", "The provided token is malformed or otherwise invalid.")
        # boto3 may leave the payload unsigned over TLS; it is then not hashed.
        claimed = self.headers.get("x-amz-content-sha256")
        if claimed != "UNSIGNED-PAYLOAD" and hashlib.sha256(body).hexdigest() != claimed:
            return self.error(400, "XAmzContentSHA256Mismatch", "The provided content hash does not match.")
        signed = fields["SignedHeaders"].split(";")
        headers = {h: self.headers.get(h) for h in signed
                   if h not in ("x-amz-date", "x-amz-content-sha256", "x-amz-security-token")}
        url = "https://" + self.headers.get("Host") + self.path
        request = AWSRequest(method=self.command, url=url, headers=headers, data=body)
        # The steps of the signer's add_auth, at the request's own time (its
        # clock differs between botocore versions).
        signer = S3SigV4Auth(Credentials(key_id, secret, token), service, region)
        request.context["timestamp"] = self.headers.get("x-amz-date")
        if claimed == "UNSIGNED-PAYLOAD":
            signer.payload = lambda _request: "UNSIGNED-PAYLOAD"
        signer._modify_request_before_signing(request)
        canonical = signer.canonical_request(request)
        signature = signer.signature(signer.string_to_sign(request, canonical), request)
        signer._inject_signature_to_request(request, signature)
        if request.headers["Authorization"] != auth:
            return self.error(403, "SignatureDoesNotMatch",
                              "The request signature we calculated does not match the signature you provided.")
        self.region = region
        return True

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        parsed = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(parsed.query, keep_blank_values=True))
        path = urllib.parse.unquote(parsed.path)
        with LOCK:
            REQUESTS.append(f"{self.command} {parsed.path} {parsed.query}")
            if self.check_signature(body) is True:
                self.serve(path, query, body)

    def serve(self, path, query, body):
        cmd = self.command
        if path == "/":
            if cmd != "GET":
                return self.error(405, "MethodNotAllowed", "The method is not allowed")
            items = "".join(f"<Bucket><Name>{xml_text(b)}</Name><CreationDate>{iso(0)}</CreationDate></Bucket>"
                            for b in sorted(BUCKETS))
            return self.xml(f"<ListAllMyBucketsResult><Buckets>{items}</Buckets></ListAllMyBucketsResult>")
        bucket, _, key = path[1:].partition("/")
        if "location" in query and not key:
            if bucket == "locked":
                return self.error(403, "AccessDenied", "Access Denied")
            if bucket == "brokenloc":
                return self.error(500, "InternalError", "We encountered an internal error.")
            if bucket not in BUCKETS:
                return self.error(404, "NoSuchBucket", "The specified bucket does not exist")
            region = REGIONS.get(bucket, "")
            return self.xml(f"<LocationConstraint>{xml_text(region)}</LocationConstraint>")
        if cmd == "PUT" and not key:
            BUCKETS.setdefault(bucket, {})
            return self.reply(200)
        if bucket not in BUCKETS:
            return self.error(404, "NoSuchBucket", "The specified bucket does not exist")
        region = REGIONS.get(bucket, "us-east-1")
        if region != self.region and bucket != "bad-region":
            return self.error(301, "PermanentRedirect", "The bucket you are attempting to access must be addressed "
                              "using the specified endpoint.", [("x-amz-bucket-region", region)])
        objects = BUCKETS[bucket]
        if key.startswith("denied/"):
            return self.error(403, "AccessDenied", "Access Denied by the bucket policy")
        if not key:
            if cmd == "DELETE":
                if objects:
                    return self.error(409, "BucketNotEmpty", "The bucket you tried to delete is not empty")
                del BUCKETS[bucket]
                return self.reply(204)
            if cmd == "HEAD":
                return self.reply(200, head=True)
            return self.list_objects(objects, query)
        if cmd == "POST" and "uploads" in query:
            upload = uuid.uuid4().hex
            UPLOADS[upload] = {"bucket": bucket, "key": key, "parts": {}}
            return self.xml(f"<InitiateMultipartUploadResult><Bucket>{bucket}</Bucket><Key>{xml_text(key)}</Key>"
                            f"<UploadId>{upload}</UploadId></InitiateMultipartUploadResult>")
        if "uploadId" in query:
            upload = UPLOADS.get(query["uploadId"])
            if upload is None:
                return self.error(404, "NoSuchUpload", "The specified upload does not exist.")
            if cmd == "PUT":
                number = int(query["partNumber"])
                if number == 2 and "fail-part" in key:
                    return self.error(500, "InternalError", "We encountered an internal error.")
                if number == 2 and "slow-part" in key:
                    LOCK.release()
                    try:
                        time.sleep(3)
                    finally:
                        LOCK.acquire()
                etag = '"' + hashlib.md5(body).hexdigest() + '"'
                upload["parts"][number] = (etag, body)
                return self.reply(200, headers=[("ETag", etag)])
            if cmd == "DELETE":
                del UPLOADS[query["uploadId"]]
                return self.reply(204)
            if cmd == "POST":
                data = b"".join(upload["parts"][n][1] for n in sorted(upload["parts"]))
                if any(len(upload["parts"][n][1]) < 5 << 20 for n in sorted(upload["parts"])[:-1]):
                    return self.error(400, "EntityTooSmall", "Your proposed upload is smaller than the minimum.")
                listed = {}
                for part in ElementTree.fromstring(body):
                    fields = {child.tag.split("}")[-1]: child.text for child in part}
                    listed[int(fields["PartNumber"])] = fields["ETag"]
                if listed != {n: upload["parts"][n][0] for n in upload["parts"]}:
                    return self.error(400, "InvalidPart", "One or more of the specified parts could not be found.")
                objects[key] = (data, time.time())
                del UPLOADS[query["uploadId"]]
                return self.xml(f"<CompleteMultipartUploadResult><Key>{xml_text(key)}</Key>"
                                f"<ETag>\"x\"</ETag></CompleteMultipartUploadResult>")
        if cmd == "PUT":
            source = self.headers.get("x-amz-copy-source")
            if source:
                sb, _, sk = urllib.parse.unquote(source).lstrip("/").partition("/")
                if sb not in BUCKETS or sk not in BUCKETS[sb]:
                    return self.error(404, "NoSuchKey", "The specified key does not exist.")
                data = BUCKETS[sb][sk][0]
                objects[key] = (data, time.time())
                return self.xml(f"<CopyObjectResult><LastModified>{iso(objects[key][1])}</LastModified>"
                                f"<ETag>\"x\"</ETag></CopyObjectResult>")
            objects[key] = (body, time.time())
            return self.reply(200, headers=[("ETag", '"' + hashlib.md5(body).hexdigest() + '"')])
        if cmd == "DELETE":
            objects.pop(key, None)
            return self.reply(204)
        if cmd in ("GET", "HEAD"):
            if key not in objects:
                return self.error(404, "NoSuchKey", "The specified key does not exist.")
            data, mtime = objects[key]
            headers = [("Last-Modified", time.strftime("%a, %d %b %Y %H:%M:%S GMT", time.gmtime(mtime))),
                       ("Content-Type", "application/octet-stream")]
            if cmd == "HEAD":
                save_state()
                self.send_response(200)
                for n, v in headers:
                    self.send_header(n, v)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                return
            return self.reply(200, data, headers)
        return self.error(405, "MethodNotAllowed", "The method is not allowed")

    def xml(self, text):
        self.reply(200, ("<?xml version='1.0' encoding='UTF-8'?>" + text).encode(),
                   [("Content-Type", "application/xml")])

    def list_objects(self, objects, query):
        prefix = query.get("prefix", "")
        delimiter = query.get("delimiter", "")
        limit = min(int(query.get("max-keys", "1000")), 2)
        encode = query.get("encoding-type") == "url"
        enc = (lambda s: urllib.parse.quote(s, safe="/")) if encode else xml_text
        entries = []
        seen = set()
        for key in sorted(objects):
            if not key.startswith(prefix):
                continue
            rest = key[len(prefix):]
            if delimiter and delimiter in rest:
                common = prefix + rest[:rest.index(delimiter) + 1]
                if common not in seen:
                    seen.add(common)
                    entries.append((common, None))
            else:
                entries.append((key, objects[key]))
        start = int(query.get("continuation-token") or 0)
        page = entries[start:start + limit]
        truncated = start + limit < len(entries)
        out = [f"<ListBucketResult><Prefix>{enc(prefix)}</Prefix><KeyCount>{len(page)}</KeyCount>"
               f"<IsTruncated>{'true' if truncated else 'false'}</IsTruncated>"]
        if encode:
            out.append("<EncodingType>url</EncodingType>")
        if truncated:
            out.append(f"<NextContinuationToken>{start + limit}</NextContinuationToken>")
        for name, value in page:
            if value is None:
                out.append(f"<CommonPrefixes><Prefix>{enc(name)}</Prefix></CommonPrefixes>")
            else:
                out.append(f"<Contents><Key>{enc(name)}</Key><LastModified>{iso(value[1])}</LastModified>"
                           f"<Size>{len(value[0])}</Size><StorageClass>STANDARD</StorageClass></Contents>")
        out.append("</ListBucketResult>")
        self.xml("".join(out))

    do_GET = do_PUT = do_POST = do_DELETE = do_HEAD = handle_any


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(CHAIN, KEY)
server.socket = context.wrap_socket(server.socket, server_side=True)
save_state()
print(f"ACCEPT 127.0.0.1:{server.server_address[1]}", flush=True)
server.serve_forever()
