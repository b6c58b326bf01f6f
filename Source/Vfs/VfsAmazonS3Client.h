// The object store's REST protocol of our own on the program's HTTPS client
// (VtHTTPSClient.h: TLS, proxies and time-outs as every transfer): requests
// signed with Signature Version 4 (the payload's SHA-256 always signed, a
// session token when the credentials carry one), their endpoints, and the
// readers of the XML answers (bucket and object listings, errors, multipart
// state).
//
//   TVfsS3Client c;                                   // one per connection
//   c.Credentials = ...; c.Region = "eu-west-1";
//   TVfsS3Request r{.Method = "GET", .Bucket = "b", .Query = {{"list-type", "2"}}};
//   TVfsS3Response a;
//   c.Perform(job, r, a);                             // one transfer, no redirect followed
//
// Endpoints are run-time values (VfsAmazonS3GlobalHost, VfsAmazonS3RegionHost in DvRuntimeVars.h):
// a bucket is addressed by its own host name below the region's host
// (virtual-hosted), by the path ("/bucket/key") when its name has a dot or
// is no host label, or when the endpoint is an IP address.
//
// Secrets: the secret key and the token never reach a message or a log line;
// messages name requests by their URL without query.
//
// Threads: one client serves one thread at a time.
#pragma once

#include "VtClasses.h"
#include "VtHTTPSClient.h"
#include "VtTime.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TJob;
class TStream;

// The credentials of a request; wiped when they go.
struct TVfsS3Credentials {
  std::string KeyID;
  std::string Secret;
  std::string Token;
  TVfsS3Credentials() = default;
  TVfsS3Credentials(const TVfsS3Credentials&) = default;
  TVfsS3Credentials& operator=(const TVfsS3Credentials&);
  ~TVfsS3Credentials();
  bool operator==(const TVfsS3Credentials& O) const
  {
    return KeyID == O.KeyID && Secret == O.Secret && Token == O.Token;
  }
  void Clear();
};

// SHA-256 of Data in lower-case hexadecimal; of a stream's Length bytes
// from its current position (the position moves past them). HMAC-SHA-256
// of Data under Key, raw bytes.
std::string VfsSha256Hex(std::string_view Data);
std::string VfsSha256Hex(TStream& Stream, std::int64_t Length);
std::string VfsHmacSha256(std::string_view Key, std::string_view Data);
inline constexpr const char* VfsEmptyPayloadHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// RFC 3986 encoding of the signature's canonical form: every byte but
// A-Z a-z 0-9 - . _ ~ as %XX (upper case); "/" kept unless EncodeSlash.
std::string VfsS3UriEncode(std::string_view S, bool EncodeSlash);

// What is signed: the method, the host, the path as sent (already
// encoded), the query parameters (raw), the headers (any case and order;
// every one is signed), the payload's hash and the time as "YYYYMMDDTHHMMSSZ".
struct TVfsS3SignInput {
  std::string Method;
  std::string Host;
  std::string Path = "/";
  std::vector<std::pair<std::string, std::string>> Query;
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string PayloadHash;
  std::string AmzDate;
  std::string Region;
  std::string Service = "s3";
};

struct TVfsS3Signature {
  std::string CanonicalRequest;
  std::string StringToSign;
  std::string SignedHeaders;
  std::string Signature;
  // The Authorization header's value.
  std::string Authorization;
};

// Signature Version 4 of a request (the canonical request with the host
// header added, sorted query and headers, values trimmed and inner blanks
// folded).
TVfsS3Signature VfsS3Sign(const TVfsS3SignInput& Input, const TVfsS3Credentials& Credentials);
// The time as the signature writes it ("20150830T123600Z").
std::string VfsS3AmzDate(std::time_t Time);

// A request to one bucket (empty: the service) and key (empty: the bucket).
// The body is Body, or the Upload stream's UploadLength bytes from
// UploadOffset; a 2xx answer's body goes to Download when set, every other
// answer's body (capped) to the response.
struct TVfsS3Request {
  std::string Method = "GET";
  std::string Bucket;
  std::string Key;
  std::vector<std::pair<std::string, std::string>> Query;
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;
  TStream* Upload = nullptr;
  std::int64_t UploadOffset = 0;
  std::int64_t UploadLength = 0;
  TStream* Download = nullptr;
};

struct TVfsS3Response {
  long Status = 0;
  std::vector<std::string> HeaderLines;
  std::string Body;
  // The named header's value, trimmed; false when absent or empty.
  bool Header(std::string_view Name, std::string& Value) const;
};

// An answer outside 2xx (or a 2xx whose body is an error document): the
// status, S3's error code and message when its document could be read, and
// the region the answer named (x-amz-bucket-region), if any.
class EVfsAmazonS3Error : public EVtException {
public:
  EVfsAmazonS3Error(std::string Message, long AStatus, std::string ACode = {}, std::string ARegion = {})
      : EVtException(std::move(Message)), Status(AStatus), Code(std::move(ACode)), Region(std::move(ARegion))
  {
  }
  long Status;
  std::string Code;
  std::string Region;
  VT_EXCEPTION_BODY(EVfsAmazonS3Error)
};

// Bodies kept: of a successful answer (listings) and of a failed one.
inline constexpr std::size_t VfsS3MaxAnswerSize = 16u << 20;
inline constexpr std::size_t VfsS3MaxErrorSize = 64u << 10;

class TVfsS3Client {
public:
  TVtHTTPSClient Http;
  TVfsS3Credentials Credentials;
  // The region requests are signed for and sent to.
  std::string Region = "us-east-1";
  // Tests: the clock of the signature (none: the system's).
  std::time_t (*Clock)() = nullptr;

  // The host and path a request goes to.
  void Address(const TVfsS3Request& R, std::string& Host, std::string& Path) const;
  // The request's URL without its query: what messages and logs show.
  std::string LogURL(const TVfsS3Request& R) const;
  // Signs and performs R once; AJob (may be null) is checked for a cancel
  // while it waits. Redirects are not followed. Raises the client's
  // errors for failed transfers; any status comes back in A.
  void Perform(TJob* AJob, const TVfsS3Request& R, TVfsS3Response& A);
};

// A region id as S3 may name it ("" is us-east-1, "EU" eu-west-1), and
// whether a text may be one: [a-z0-9-]{1,32}, since it becomes part of a host name.
std::string VfsS3FixupRegionId(const std::string& Region);
bool VfsS3IsValidRegionId(std::string_view Region);

// The error document of an answer: Code and Message of its "Error"
// element; false (both empty) when the body is no such document.
bool VfsS3ReadError(std::string_view Body, std::string& Code, std::string& Message);
// Raises the answer's EVfsAmazonS3Error: S3's message, else the URL with
// the status and its text.
[[noreturn]] void VfsS3RaiseError(const std::string& LogURL, const TVfsS3Response& A);

struct TVfsS3Object {
  std::string Key;
  std::int64_t Size = 0;
  TVtTime LastModified = 0;  // local time, 0 when absent
};

// One page of a ListObjectsV2 answer (keys decoded when it says it
// encoded them as URLs).
struct TVfsS3ListPage {
  std::vector<TVfsS3Object> Objects;
  std::vector<std::string> Prefixes;
  bool Truncated = false;
  std::string NextToken;
};
TVfsS3ListPage VfsS3ReadListObjects(std::string_view Body);
// The bucket names of a ListBuckets answer.
std::vector<std::string> VfsS3ReadListBuckets(std::string_view Body);
// The text of the first element named Name anywhere in the answer (the
// upload id of a multipart start, the region of a bucket location); false
// when there is none.
bool VfsS3ReadElement(std::string_view Body, std::string_view Name, std::string& Text);
