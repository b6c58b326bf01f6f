/*
 * Sends signed requests to Amazon S3 over libcurl and reads the XML answers. Perform derives host
 * and path from bucket and region, hashes the payload, has VfsS3Sign compute the AWS Signature
 * Version 4 header, and runs the transfer with callbacks that share one TS3Transfer on its stack.
 * What is signed must match what is sent byte for byte, so address, query, date and headers are
 * settled before signing and reused unchanged. HTTP error statuses are returned, not thrown;
 * VfsS3RaiseError turns such a response into an exception. The remaining functions parse listings,
 * errors and single elements, ignoring namespace prefixes.
 */
#include "VfsAmazonS3Client.h"

#include "DvJobs.h"
#include "DvRuntimeVars.h"
#include "VfsNetUtils.h"
#include "VtCryptoApi.h"
#include "VtCurlApi.h"
#include "VtException.h"
#include "VtHTTPClient.h"
#include "VtScopeGuard.h"
#include "VtStreams.h"
#include "VtStrProcs.h"
#include "VtSysUtils.h"
#include "VtUtf8.h"
#include "VtXML.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>

// ---------------------------------------------------------------------------
// Credentials

TVfsS3Credentials& TVfsS3Credentials::operator=(const TVfsS3Credentials& O)
{
  // Clear would wipe the source too if an object were assigned to itself. For other objects it
  // erases the old secrets before new ones take their place.
  if (this == &O) return *this;
  Clear();
  KeyID = O.KeyID;
  Secret = O.Secret;
  Token = O.Token;
  return *this;
}

TVfsS3Credentials::~TVfsS3Credentials()
{
  Clear();
}

void TVfsS3Credentials::Clear()
{
  // The bytes are overwritten before clear(), since afterwards the size is 0 and nothing would be
  // wiped. explicit_bzero is used because the compiler may not drop it as a dead store.
  explicit_bzero(Secret.data(), Secret.size());
  explicit_bzero(Token.data(), Token.size());
  KeyID.clear();
  Secret.clear();
  Token.clear();
}

// ---------------------------------------------------------------------------
// Hashes and the signature

namespace {

std::string Hex(const unsigned char* Data, std::size_t Length)
{
  // Lower case is required here: the signature and payload hashes are compared as lower-case hex,
  // while VfsS3UriEncode needs upper case. The byte 0x0A gives "0a".
  static const char digits[] = "0123456789abcdef";
  std::string result;
  result.reserve(Length * 2);
  for (std::size_t i = 0; i < Length; ++i) {
    result += digits[Data[i] >> 4];
    result += digits[Data[i] & 15];
  }
  return result;
}

// Returns the 32 digest bytes themselves, which may include zero bytes, so the result must be
// handled by length and not as C text.
std::string Sha256Raw(std::string_view Data)
{
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (VtCrypto().EVP_Digest(Data.data(), Data.size(), digest, &length, VtCrypto().EVP_sha256(), nullptr) != 1) {
    // OpenSSL keeps its errors in a per-thread queue; emptying it stops a later, unrelated call
    // from reporting this failure.
    VtCrypto().ERR_clear_error();
    throw EOSError("SHA-256 failed", 0, EINVAL);
  }
  return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string S3LowerAscii(std::string_view S)
{
  std::string r(S);
  for (char& c : r) c = VtAsciiLower(c);
  return r;
}

// A header value as the canonical form takes it: trimmed, inner runs of
// blanks folded to one.
std::string FoldedValue(std::string_view V)
{
  std::string r;
  bool blank = false;
  for (char c : V) {
    if (c == ' ' || c == '\t') {
      blank = true;
      continue;
    }
    // A blank is written only when another character follows, which drops trailing blanks, and
    // only when something precedes it, which drops leading ones. Two blanks, "a", a blank, a tab
    // and "b" give "a b".
    if (blank && !r.empty()) r += ' ';
    blank = false;
    r += c;
  }
  return r;
}

}  // namespace

std::string VfsSha256Hex(std::string_view Data)
{
  const std::string raw = Sha256Raw(Data);
  return Hex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

// Hashes exactly Length bytes from the stream's current position and leaves the position behind
// them, so a caller that sends the same data must seek back. A Length of 0 gives the hash of empty
// input.
std::string VfsSha256Hex(TStream& Stream, std::int64_t Length)
{
  const TVtCryptoApi& api = VtCrypto();
  EVP_MD_CTX* ctx = api.EVP_MD_CTX_new();
  if (!ctx) throw EOSError("SHA-256 failed", 0, ENOMEM);
  const auto freeCtx = VtOnScopeExit([&] { api.EVP_MD_CTX_free(ctx); });
  if (api.EVP_DigestInit_ex(ctx, api.EVP_sha256(), nullptr) != 1) throw EOSError("SHA-256 failed", 0, EINVAL);
  std::vector<char> buffer(1u << 16);
  while (Length > 0) {
    // Reads at most 64 KiB at a time, so memory use doesn't grow with the upload. 150000 bytes are
    // read as 65536, 65536 and 18928.
    const std::int64_t n = std::min<std::int64_t>(Length, static_cast<std::int64_t>(buffer.size()));
    Stream.ReadBuffer(buffer.data(), n);
    if (api.EVP_DigestUpdate(ctx, buffer.data(), static_cast<std::size_t>(n)) != 1)
      throw EOSError("SHA-256 failed", 0, EINVAL);
    Length -= n;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (api.EVP_DigestFinal_ex(ctx, digest, &length) != 1) throw EOSError("SHA-256 failed", 0, EINVAL);
  return Hex(digest, length);
}

// Returns the raw 32 bytes, not hex, because VfsS3Sign feeds each result in as the key of the next
// step.
std::string VfsHmacSha256(std::string_view Key, std::string_view Data)
{
  // RFC 2104 over SHA-256 (block size 64).
  std::string key = Key.size() > 64 ? Sha256Raw(Key) : std::string(Key);
  // A key longer than a block has already been hashed down to 32 bytes; either way it is padded
  // with zeros to exactly 64, which the loop below relies on.
  key.resize(64, '\0');
  std::string inner(64, '\0'), outer(64, '\0');
  for (std::size_t i = 0; i < 64; ++i) {
    inner[i] = static_cast<char>(key[i] ^ 0x36);
    outer[i] = static_cast<char>(key[i] ^ 0x5c);
  }
  explicit_bzero(key.data(), key.size());
  inner.append(Data);
  const std::string innerHash = Sha256Raw(inner);
  explicit_bzero(inner.data(), inner.size());
  outer += innerHash;
  std::string result = Sha256Raw(outer);
  explicit_bzero(outer.data(), outer.size());
  return result;
}

// Encodes byte by byte, so a UTF-8 character of two bytes becomes two escapes. A blank becomes
// %20, never "+", as the signature rules demand. Object keys keep their slashes; query parts and
// bucket names are encoded with EncodeSlash set.
std::string VfsS3UriEncode(std::string_view S, bool EncodeSlash)
{
  static const char digits[] = "0123456789ABCDEF";
  std::string r;
  for (char ch : S) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || (c == '/' && !EncodeSlash)) {
      r += ch;
    } else {
      r += '%';
      r += digits[c >> 4];
      r += digits[c & 15];
    }
  }
  return r;
}

// The time is given in UTC, as the trailing Z says: time 0 gives "19700101T000000Z". VfsS3Sign
// takes the first eight characters as the date of the signing scope.
std::string VfsS3AmzDate(std::time_t Time)
{
  std::tm tm{};
  gmtime_r(&Time, &tm);
  char text[20];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
  return text;
}

TVfsS3Signature VfsS3Sign(const TVfsS3SignInput& Input, const TVfsS3Credentials& Credentials)
{
  TVfsS3Signature s;
  std::vector<std::pair<std::string, std::string>> query;
  // The pairs are encoded before sorting because the canonical order is that of the encoded text.
  // Input.Path, in contrast, must arrive already encoded and is not encoded again.
  for (const auto& [name, value] : Input.Query) query.emplace_back(VfsS3UriEncode(name, true), VfsS3UriEncode(value, true));
  std::sort(query.begin(), query.end());
  std::string canonicalQuery;
  for (const auto& [name, value] : query) canonicalQuery += (canonicalQuery.empty() ? "" : "&") + name + "=" + value;

  std::vector<std::pair<std::string, std::string>> headers;
  bool hasHost = false;
  for (const auto& [name, value] : Input.Headers) {
    headers.emplace_back(S3LowerAscii(name), FoldedValue(value));
    hasHost = hasHost || headers.back().first == "host";
  }
  // The host must be among the signed headers, so it is added when the caller did not list it.
  if (!hasHost) headers.emplace_back("host", Input.Host);
  // The sort is stable so that the values of a repeated header stay in the order in which they are
  // sent.
  std::stable_sort(headers.begin(), headers.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  std::string canonicalHeaders;
  for (std::size_t i = 0; i < headers.size(); ++i) {
    if (i > 0 && headers[i].first == headers[i - 1].first) {
      // Repeated headers: one line, the values joined by commas.
      canonicalHeaders.pop_back();
      canonicalHeaders += "," + headers[i].second + "\n";
      continue;
    }
    canonicalHeaders += headers[i].first + ":" + headers[i].second + "\n";
    s.SignedHeaders += (s.SignedHeaders.empty() ? "" : ";") + headers[i].first;
  }
  // Each canonical header already ends in a newline, so the extra one produces the blank line the
  // format requires before the signed header names.
  s.CanonicalRequest = Input.Method + "\n" + (Input.Path.empty() ? "/" : Input.Path) + "\n" + canonicalQuery + "\n" +
                       canonicalHeaders + "\n" + s.SignedHeaders + "\n" + Input.PayloadHash;
  const std::string date = Input.AmzDate.substr(0, 8);
  const std::string scope = date + "/" + Input.Region + "/" + Input.Service + "/aws4_request";
  s.StringToSign = "AWS4-HMAC-SHA256\n" + Input.AmzDate + "\n" + scope + "\n" + VfsSha256Hex(s.CanonicalRequest);
  std::string key = VfsHmacSha256("AWS4" + Credentials.Secret, date);
  // The signing key is derived in a fixed chain of date, region, service and the closing literal.
  // A different order gives another key and a rejected request. Each intermediate key is wiped
  // before it is replaced.
  for (const std::string& part : {Input.Region, Input.Service, std::string("aws4_request")}) {
    std::string next = VfsHmacSha256(key, part);
    explicit_bzero(key.data(), key.size());
    key = std::move(next);
  }
  const std::string raw = VfsHmacSha256(key, s.StringToSign);
  explicit_bzero(key.data(), key.size());
  s.Signature = Hex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
  s.Authorization = "AWS4-HMAC-SHA256 Credential=" + Credentials.KeyID + "/" + scope +
                    ", SignedHeaders=" + s.SignedHeaders + ", Signature=" + s.Signature;
  return s;
}

// ---------------------------------------------------------------------------
// Transfers

bool TVfsS3Response::Header(std::string_view Name, std::string& Value) const
{
  Value.clear();
  // The status line has no matching name and is passed over. If a header occurs more than once the
  // last one counts, and a header with an empty value is reported as missing.
  for (const std::string& line : HeaderLines) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || !VtAsciiSameText(std::string_view(line).substr(0, colon), Name)) continue;
    Value = VtTrimWhitespace(line.substr(colon + 1));
  }
  return !Value.empty();
}

namespace {

// A bucket name usable as a host label: lower-case letters, digits and
// hyphens, no dot.
bool IsHostLabel(std::string_view Bucket)
{
  // 63 characters is the DNS limit for one label. A dot would add a further level to the host
  // name, which a wildcard certificate does not cover, so Address puts such buckets into the path.
  if (Bucket.empty() || Bucket.size() > 63 || Bucket.front() == '-' || Bucket.back() == '-') return false;
  return std::all_of(Bucket.begin(), Bucket.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

bool IsIPHost(const std::string& HostPort)
{
  std::string host = HostPort;
  if (host.starts_with("[")) return true;
  if (const std::size_t colon = host.rfind(':'); colon != std::string::npos) host.resize(colon);
  in_addr a{};
  return inet_pton(AF_INET, host.c_str(), &a) == 1;
}

// The state the libcurl callbacks share with Perform. Left counts the upload bytes still to be
// sent; Error and Truncated tell Perform why a callback stopped the transfer.
struct TS3Transfer {
  const TVfsS3Request* Request = nullptr;
  TVfsS3Response* Response = nullptr;
  CURL* Easy = nullptr;
  bool Truncated = false;
  std::int64_t Left = 0;
  std::exception_ptr Error;
};

std::size_t OnS3Data(char* Data, std::size_t Size, std::size_t Count, void* Arg)
{
  auto& t = *static_cast<TS3Transfer*>(Arg);
  const std::size_t length = Size * Count;
  long status = 0;
  VtCurl().easy_getinfo(t.Easy, CURLINFO_RESPONSE_CODE, &status);
  // The status decides where the bytes go, so the text of an error answer never ends up in the
  // download stream.
  const bool ok = status >= 200 && status <= 299;
  try {
    if (ok && t.Request->Download) {
      t.Request->Download->WriteBuffer(Data, static_cast<std::int64_t>(length));
    } else {
      // Error bodies are kept up to their cap, the rest is read and dropped.
      const std::size_t cap = ok ? VfsS3MaxAnswerSize : VfsS3MaxErrorSize;
      std::string& body = t.Response->Body;
      if (body.size() + length > cap) {
        if (ok) {
          t.Truncated = true;
          // Returning fewer bytes than were offered makes libcurl abort. A successful answer cut
          // short would be misread, so it fails, whereas a shortened error text is still useful.
          return 0;
        }
        body.append(Data, cap - std::min(cap, body.size()));
      } else {
        body.append(Data, length);
      }
    }
  } catch (...) {
    // An exception must not pass through libcurl's C code, so it is stored here and rethrown by
    // Perform.
    t.Error = std::current_exception();
    return 0;
  }
  return length;
}

std::size_t OnS3Read(char* Buffer, std::size_t Size, std::size_t Count, void* Arg)
{
  auto& t = *static_cast<TS3Transfer*>(Arg);
  try {
    // The stream may hold more than the part to be sent, so reading stops at Left and not at the
    // end of the stream. Returning 0 tells libcurl the upload is complete.
    const std::int64_t n = std::min<std::int64_t>(t.Left, static_cast<std::int64_t>(Size * Count));
    if (n <= 0) return 0;
    t.Request->Upload->ReadBuffer(Buffer, n);
    t.Left -= n;
    return static_cast<std::size_t>(n);
  } catch (...) {
    t.Error = std::current_exception();
    return CURL_READFUNC_ABORT;
  }
}

int OnS3Seek(void* Arg, curl_off_t Offset, int Origin)
{
  auto& t = *static_cast<TS3Transfer*>(Arg);
  if (Origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
  try {
    // libcurl seeks when it has to send the body again. Its offset counts from the start of the
    // uploaded part: with UploadOffset 1000 and UploadLength 500, a seek to 200 sets the stream to
    // 1200 and Left to 300.
    t.Request->Upload->SetPosition(t.Request->UploadOffset + Offset);
    t.Left = t.Request->UploadLength - Offset;
  } catch (...) {
    return CURL_SEEKFUNC_FAIL;
  }
  return CURL_SEEKFUNC_OK;
}

}  // namespace

void TVfsS3Client::Address(const TVfsS3Request& R, std::string& Host, std::string& Path) const
{
  // Only the request without a bucket in us-east-1 goes to the global host; otherwise the region
  // is put into the regional host pattern.
  const std::string base = R.Bucket.empty() && Region == "us-east-1"
                               ? VfsAmazonS3GlobalHost()
                               : VtStringReplace(VfsAmazonS3RegionHost(), "%s", Region, {rfReplaceAll});
  const std::string key = VfsS3UriEncode(R.Key, false);
  if (R.Bucket.empty()) {
    Host = base;
    Path = "/";
  } else if (IsHostLabel(R.Bucket) && !IsIPHost(base)) {
    Host = R.Bucket + "." + base;
    Path = "/" + key;
  } else {
    Host = base;
    // The bucket goes into the path here. Bucket "my.data" with key "a b" gives "/my.data/a%20b";
    // with neither key nor query, the path is "/my.data" without a closing slash.
    Path = "/" + VfsS3UriEncode(R.Bucket, true) + (R.Key.empty() && R.Query.empty() ? "" : "/") + key;
  }
}

// Leaves out the query and all headers, so no signature or token gets into messages built from it.
std::string TVfsS3Client::LogURL(const TVfsS3Request& R) const
{
  std::string host, path;
  Address(R, host, path);
  return "https://" + host + path;
}

void TVfsS3Client::Perform(TJob* AJob, const TVfsS3Request& R, TVfsS3Response& A)
{
  A = {};
  std::string host, path;
  Address(R, host, path);
  std::string url = "https://" + host + path;
  std::string query;
  for (const auto& [name, value] : R.Query)
    query += (query.empty() ? "?" : "&") + VfsS3UriEncode(name, true) + "=" + VfsS3UriEncode(value, true);
  url += query;

  std::string payload = VfsEmptyPayloadHash;
  if (R.Upload) {
    // The payload hash is part of the signature, so an upload is read twice: once here and once
    // while sending. The stream must be seekable and its content must not change in between.
    R.Upload->SetPosition(R.UploadOffset);
    payload = VfsSha256Hex(*R.Upload, R.UploadLength);
    R.Upload->SetPosition(R.UploadOffset);
  } else if (!R.Body.empty()) {
    payload = VfsSha256Hex(R.Body);
  }
  TVfsS3SignInput in;
  in.Method = R.Method;
  in.Host = host;
  in.Path = path;
  in.Query = R.Query;
  in.Headers = R.Headers;
  in.PayloadHash = payload;
  // These headers are added before signing, so the payload hash, the date and a session token are
  // covered by the signature. The date sent is the very string that was signed.
  in.Headers.emplace_back("x-amz-content-sha256", payload);
  in.AmzDate = VfsS3AmzDate(Clock ? Clock() : std::time(nullptr));
  in.Headers.emplace_back("x-amz-date", in.AmzDate);
  if (!Credentials.Token.empty()) in.Headers.emplace_back("x-amz-security-token", Credentials.Token);
  in.Region = Region;
  const TVfsS3Signature signature = VfsS3Sign(in, Credentials);

  Http.Prepare(url);
  CURL* easy = static_cast<CURL*>(Http.Handle());
  TS3Transfer t;
  t.Request = &R;
  t.Response = &A;
  t.Easy = easy;
  curl_slist* headers = nullptr;
  std::vector<std::string> lines;
  // libcurl uses the header list during the transfer without taking ownership, so it is freed only
  // on leaving Perform. The local lines may hold the session token and are wiped.
  const auto freeHeaders = VtOnScopeExit([&] {
    VtCurl().slist_free_all(headers);
    for (std::string& l : lines) explicit_bzero(l.data(), l.size());
  });
  for (const auto& [name, value] : in.Headers) lines.push_back(name + ": " + value);
  lines.push_back("Authorization: " + signature.Authorization);
  // A header name with nothing after the colon tells libcurl not to send its own Expect header,
  // and so not to wait for the server's go-ahead before a body.
  lines.emplace_back("Expect:");
  // Without a body libcurl would not state a length for these methods, so the zero is given
  // explicitly.
  if (!R.Upload && R.Body.empty() && (R.Method == "PUT" || R.Method == "POST")) lines.emplace_back("Content-Length: 0");
  for (const std::string& l : lines) headers = VtCurl().slist_append(headers, l.c_str());
  bool ok = VtCurl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnS3Data) == CURLE_OK &&
            VtCurl().easy_setopt(easy, CURLOPT_WRITEDATA, &t) == CURLE_OK &&
            VtCurl().easy_setopt(easy, CURLOPT_HTTPHEADER, headers) == CURLE_OK;
  // HEAD needs NOBODY; setting only the method name would leave libcurl waiting for a body that
  // never comes. Other methods apart from GET are named explicitly, which also keeps PUT with a
  // Body from being sent as POST.
  if (ok && R.Method == "HEAD")
    ok = VtCurl().easy_setopt(easy, CURLOPT_NOBODY, 1L) == CURLE_OK;
  else if (ok && R.Method != "GET")
    ok = VtCurl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, R.Method.c_str()) == CURLE_OK;
  // libcurl keeps only the pointer to the body, so R.Body must stay unchanged until the transfer
  // ends. The explicit size allows zero bytes in it.
  if (ok && !R.Body.empty())
    ok = VtCurl().easy_setopt(easy, CURLOPT_POSTFIELDS, R.Body.data()) == CURLE_OK &&
         VtCurl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(R.Body.size())) == CURLE_OK;
  if (ok && R.Upload) {
    t.Left = R.UploadLength;
    ok = VtCurl().easy_setopt(easy, CURLOPT_UPLOAD, 1L) == CURLE_OK &&
         VtCurl().easy_setopt(easy, CURLOPT_READFUNCTION, OnS3Read) == CURLE_OK &&
         VtCurl().easy_setopt(easy, CURLOPT_READDATA, &t) == CURLE_OK &&
         VtCurl().easy_setopt(easy, CURLOPT_SEEKFUNCTION, OnS3Seek) == CURLE_OK &&
         VtCurl().easy_setopt(easy, CURLOPT_SEEKDATA, &t) == CURLE_OK &&
         VtCurl().easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(R.UploadLength)) == CURLE_OK;
  }
  if (!ok) throw EOSError(Format("%s: libcurl refused a setting", {LogURL(R)}), 0, EINVAL);
  Http.OnWait = [AJob] {
    if (AJob) CheckForCancel(AJob);
  };
  // The callback captures the job of this one request, while Http is used again, so it is removed
  // even when the transfer throws.
  const auto dropWait = VtOnScopeExit([this] { Http.OnWait = nullptr; });
  try {
    Http.Perform();
  } catch (...) {
    // When a callback stopped the transfer, libcurl's own error is just the consequence. It is
    // swallowed here so that the stored cause is thrown below; any other failure passes through.
    if (!t.Error && !t.Truncated) throw;
  }
  if (t.Error) std::rethrow_exception(t.Error);
  if (t.Truncated) throw EVfsAmazonS3Error(Format("%s: the answer is too large", {LogURL(R)}), 0);
  // Reached for every HTTP status, so a 403 or 404 returns normally and the caller has to check
  // Status.
  A.Status = Http.ResponseCode();
  A.HeaderLines = Http.ResponseHeaderLines();
}

// ---------------------------------------------------------------------------
// Regions and answers

std::string VfsS3FixupRegionId(const std::string& Region)
{
  // S3 reports an empty location for buckets in us-east-1 and the old name "EU" for eu-west-1.
  if (Region.empty()) return "us-east-1";
  if (Region == "EU") return "eu-west-1";
  return Region;
}

// The region becomes part of the host name in Address, so dots, slashes and colons are refused. An
// empty region and "EU" fail as well; VfsS3FixupRegionId has to run first.
bool VfsS3IsValidRegionId(std::string_view Region)
{
  return !Region.empty() && Region.size() <= 32 &&
         std::all_of(Region.begin(), Region.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

namespace {

// Drops a namespace prefix, so "s3:Key" and "Key" both give "Key". The view points into Id and is
// valid only as long as that string.
std::string_view LocalName(const std::string& Id)
{
  const std::size_t colon = Id.find(':');
  return colon == std::string::npos ? std::string_view(Id) : std::string_view(Id).substr(colon + 1);
}

// The answer's root element; null for a body that is no XML or holds a
// document type (no entities of the server's are ever expanded).
const TVtXMLNode* ReadRoot(std::string_view Body, TVtXMLTree& Tree)
{
  // A blank body, such as the answer to HEAD, is no document and is sorted out before parsing. The
  // node returned belongs to Tree, so the tree must outlive it.
  if (Body.find_first_not_of(" \t\r\n") == std::string_view::npos) return nullptr;
  TMemoryStream stream;
  stream.Write(Body.data(), static_cast<std::int64_t>(Body.size()));
  stream.SetPosition(0);
  try {
    Tree.LoadFromStream(stream);
  } catch (const EVtXMLError&) {
    return nullptr;
  }
  const TVtXMLNode* root = nullptr;
  for (int i = 0; i < Tree.ChildCount(); ++i) {
    const TVtXMLNode* c = Tree.Child(i);
    if (c->Kind() == xmlDocType) return nullptr;
    if (c->Kind() == xmlElement) root = c;
  }
  return root;
}

std::string TextOf(const TVtXMLNode& Node)
{
  // The text of one element can be split over several nodes, so the pieces are joined. Text inside
  // child elements is not included.
  std::string text;
  for (int i = 0; i < Node.ChildCount(); ++i) {
    const TVtXMLNode* c = Node.Child(i);
    if (c->Kind() == xmlText || c->Kind() == xmlData) text += c->Val();
  }
  return text;
}

const TVtXMLNode* ChildNamed(const TVtXMLNode& Node, std::string_view Name)
{
  for (int i = 0; i < Node.ChildCount(); ++i) {
    const TVtXMLNode* c = Node.Child(i);
    if (c->Kind() == xmlElement && LocalName(c->Id()) == Name) return c;
  }
  return nullptr;
}

std::string ChildText(const TVtXMLNode& Node, std::string_view Name)
{
  const TVtXMLNode* c = ChildNamed(Node, Name);
  return c ? TextOf(*c) : std::string();
}

// Searches depth first and tests the node itself before its children, so the first match in
// document order is returned.
const TVtXMLNode* FindDeep(const TVtXMLNode& Node, std::string_view Name)
{
  if (Node.Kind() == xmlElement && LocalName(Node.Id()) == Name) return &Node;
  for (int i = 0; i < Node.ChildCount(); ++i)
    if (const TVtXMLNode* found = FindDeep(*Node.Child(i), Name)) return found;
  return nullptr;
}

}  // namespace

bool VfsS3ReadError(std::string_view Body, std::string& Code, std::string& Message)
{
  Code.clear();
  Message.clear();
  TVtXMLTree tree;
  const TVtXMLNode* root = ReadRoot(Body, tree);
  if (!root || LocalName(root->Id()) != "Error") return false;
  // The server chooses this text and it ends up in messages, so it goes through VfsPrintableText.
  // An Error element with neither a code nor a message counts as no error text.
  Code = VfsPrintableText(VtTrimWhitespace(ChildText(*root, "Code")));
  Message = VfsPrintableText(VtTrimWhitespace(ChildText(*root, "Message")));
  return !Code.empty() || !Message.empty();
}

// Always throws. An empty or unreadable body leaves the message empty, and it is then built from
// the URL, the status number and its text. The region the server names goes into the exception, so
// a handler can tell where the bucket lives.
void VfsS3RaiseError(const std::string& LogURL, const TVfsS3Response& A)
{
  std::string code, message, region;
  VfsS3ReadError(A.Body, code, message);
  A.Header("x-amz-bucket-region", region);
  if (message.empty())
    message = Format("%s: %d %s", {LogURL, static_cast<int>(A.Status), VtHTTPStatusText(static_cast<std::uint32_t>(A.Status))});
  throw EVfsAmazonS3Error(message, A.Status, code, region);
}

TVfsS3ListPage VfsS3ReadListObjects(std::string_view Body)
{
  TVtXMLTree tree;
  const TVtXMLNode* root = ReadRoot(Body, tree);
  if (!root || LocalName(root->Id()) != "ListBucketResult")
    throw EVfsAmazonS3Error("The object listing could not be read", 0);
  TVfsS3ListPage page;
  const bool urlEncoded = ChildText(*root, "EncodingType") == "url";
  const auto decoded = [urlEncoded](std::string S) {
    // Plus signs become blanks before the percent escapes are decoded. The other way round, an
    // escaped plus would turn into a blank too: "a%2Bb+c" must give "a+b c".
    return urlEncoded ? VtPercentDecode(VtStringReplace(std::move(S), "+", " ", {rfReplaceAll})) : S;
  };
  page.Truncated = VtTrimWhitespace(ChildText(*root, "IsTruncated")) == "true";
  page.NextToken = ChildText(*root, "NextContinuationToken");
  for (int i = 0; i < root->ChildCount(); ++i) {
    const TVtXMLNode* c = root->Child(i);
    if (c->Kind() != xmlElement) continue;
    if (LocalName(c->Id()) == "Contents") {
      TVfsS3Object o;
      // Keys are not trimmed, unlike the size and the time, because blanks at either end belong to
      // an object's name.
      o.Key = decoded(ChildText(*c, "Key"));
      std::uint64_t size = 0;
      // A size that is no number or exceeds INT64_MAX leaves the default in place, and so does an
      // unreadable time; the object is still listed.
      if (VtParseDigits(VtTrimWhitespace(ChildText(*c, "Size")), 10, INT64_MAX, size)) o.Size = static_cast<std::int64_t>(size);
      TVtTime local;
      if (TryISO8601TimeToVtTime(VtTrimWhitespace(ChildText(*c, "LastModified")), local)) o.LastModified = local;
      page.Objects.push_back(std::move(o));
    } else if (LocalName(c->Id()) == "CommonPrefixes") {
      page.Prefixes.push_back(decoded(ChildText(*c, "Prefix")));
    }
  }
  return page;
}

std::vector<std::string> VfsS3ReadListBuckets(std::string_view Body)
{
  TVtXMLTree tree;
  const TVtXMLNode* root = ReadRoot(Body, tree);
  if (!root || LocalName(root->Id()) != "ListAllMyBucketsResult")
    throw EVfsAmazonS3Error("The bucket listing could not be read", 0);
  std::vector<std::string> names;
  // A listing without a Buckets element gives an empty result, while a wrong root element is an
  // error.
  if (const TVtXMLNode* buckets = ChildNamed(*root, "Buckets"))
    for (int i = 0; i < buckets->ChildCount(); ++i) {
      const TVtXMLNode* b = buckets->Child(i);
      if (b->Kind() == xmlElement && LocalName(b->Id()) == "Bucket") names.push_back(ChildText(*b, "Name"));
    }
  return names;
}

bool VfsS3ReadElement(std::string_view Body, std::string_view Name, std::string& Text)
{
  Text.clear();
  TVtXMLTree tree;
  const TVtXMLNode* root = ReadRoot(Body, tree);
  const TVtXMLNode* found = root ? FindDeep(*root, Name) : nullptr;
  if (!found) return false;
  // True with an empty Text means the element is present but empty, false that it was not found.
  // The difference matters for a bucket location, where S3 uses an empty element for us-east-1.
  Text = VtTrimWhitespace(TextOf(*found));
  return true;
}
