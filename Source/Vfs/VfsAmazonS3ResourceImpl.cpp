/*
 * Shows S3 buckets and keys as a tree of folders and files. An operation turns its entry into
 * bucket and key with EntryToKey, sets the connection's region with SetRegionFromBucket, sends
 * through Request and changes the entry tree only after the store has accepted. Request raises
 * failed answers as exceptions and corrects a wrong region once. The connections share the region
 * cache, which is guarded by a lock; client, credentials and current region belong to a single
 * connection. The region has to be set before a bucket's request is sent, since both host and
 * signature depend on it.
 */
#include "VfsAmazonS3ResourceImpl.h"

#include "DvAdminPolicies.h"
#include "DvJobs.h"
#include "DvSpecStrings.h"
#include "VfsNetUtils.h"
#include "VfsRemotePrompts.h"
#include "VtException.h"
#include "VtHTTPClient.h"
#include "VtScopeGuard.h"
#include "VtStreams.h"
#include "VtStrProcs.h"
#include "VtSysUtils.h"

#include <cstring>
#include <utility>

class TVfsAmazonS3Connection : public TJobConnection {
public:
  // Holds the credentials and region of this connection alone, so a change of region for one job
  // does not disturb a request on another connection.
  TVfsS3Client S3;
  // The bucket whose region S3.Region was last set for ("" after a fixed region).
  std::string CurrentBucket;
  // The store's message of the last refused login, for the prompt.
  std::string LoginMessage;
};

namespace {

// The cast is unchecked: it relies on CreateConnection making no other type of connection. A null
// pointer must not be passed.
TVfsAmazonS3Connection& S3Conn(TJobConnection* AConnection)
{
  return static_cast<TVfsAmazonS3Connection&>(*AConnection);
}

bool S3Is2xx(long Status)
{
  return Status >= 200 && Status <= 299;
}

TDateTime HttpTime(const TVfsS3Response& A, std::string_view Header)
{
  std::string value;
  // A missing or unreadable header gives 0, the "no time" value; HTTP dates are in UTC and entries
  // show local time.
  if (!A.Header(Header, value)) return 0;
  const TVtTime utc = VtParseHTTPLastModified(value);
  return IsNilTime(utc) ? 0 : VtTimeToDateTime(VtUTCToLocalTime(utc));
}

}  // namespace

TVfsAmazonS3Resource::TVfsAmazonS3Resource(std::unique_ptr<TAmazonS3Profile> AProfile)
    : TVfsCloudBlackBoxResource(std::move(AProfile))
{
}

TVfsAmazonS3Resource::~TVfsAmazonS3Resource()
{
  // Called here while this class's overrides and members still exist; from a base destructor,
  // virtual calls would no longer reach them.
  Finalize();
}

// ---------------------------------------------------------------------------
// Connections and login

std::unique_ptr<TJobConnection> TVfsAmazonS3Resource::CreateConnection()
{
  // The client is set up with the global host's URL; the host a request really goes to follows
  // from its bucket and the region at that time.
  auto c = std::make_unique<TVfsAmazonS3Connection>();
  InitHttpClient(c->S3.Http, "https://" + VfsAmazonS3GlobalHost() + "/");
  return c;
}

void TVfsAmazonS3Resource::OpenConnection(TJobConnection* /*AConnection*/, TJob* /*AJob*/)
{
  // Every request signs itself; there is no session to open.
}

void TVfsAmazonS3Resource::CloseConnection(TJobConnection* AConnection)
{
  S3Conn(AConnection).S3.Http.Close();
}

void TVfsAmazonS3Resource::Cancel(TJobConnection* /*AConnection*/)
{
  // Every request checks its job while it waits and ends at once.
}

bool TVfsAmazonS3Resource::UpdateLoginInfo(TJobConnection* AConnection)
{
  TConnection& c = S3Conn(AConnection);
  // The source is read anew each time, so keys changed in a file or in the profile reach an
  // existing connection.
  const TVfsS3Credentials found = AmazonS3ReadCredentials(*Profile());
  const bool changed = !(found == c.S3.Credentials);
  if (changed) c.S3.Credentials = found;
  // Kept as a statement of its own: written behind "changed ||" it would be skipped whenever the
  // credentials had changed, and the proxy settings would stay old.
  const bool proxyChanged = UpdateProxyInfo(c.S3.Http);
  return proxyChanged || changed;
}

bool TVfsAmazonS3Resource::IsLoginError(TJobConnection* AConnection, const Exception& E)
{
  if (const auto* s3 = dynamic_cast<const EVfsAmazonS3Error*>(&E)) {
    // Only a wrong key id or secret counts as a failed login. Another 403, such as AccessDenied,
    // means that valid keys lack a permission, and asking for keys again would not help. The
    // message is kept because the prompt comes later and does not get the exception.
    const bool login = s3->Status == 403 && (s3->Code == "InvalidAccessKeyId" || s3->Code == "SignatureDoesNotMatch");
    if (login) S3Conn(AConnection).LoginMessage = s3->Message();
    return login;
  }
  return TVfsCloudBlackBoxResource::IsLoginError(S3Conn(AConnection).S3.Http, E);
}

void TVfsAmazonS3Resource::PromptForLoginInfo(TJobConnection* AConnection, TComponent* AOwner, TJobLoginDone ADone)
{
  TConnection& c = S3Conn(AConnection);
  TVfsHttpChallengeKind kind;
  TVfsHttpAuthTypes types;
  std::string realm;
  GetAuthResponse(c.S3.Http, kind, types, &realm);
  // The proxy is settled first: when it asked for the login, S3 keys would be the wrong thing to
  // prompt for.
  if (kind == hckProxy) {
    PromptForProxyInfo(AOwner, types, realm, std::move(ADone));
    return;
  }
  TVfsAmazonS3LoginPrompt prompt;
  prompt.Message = c.LoginMessage.empty() ? VtLoadResString(SAmazonS3AuthFailed) : c.LoginMessage;
  prompt.AccessKeyID = Profile()->AccessKeyID;
  prompt.SecretAccessKey = Profile()->SecretAccessKey();
  // Zeroes this copy of the secret key on each way out, including an exception from the dialog.
  const auto wipe = VtOnScopeExit(
      [&prompt] { explicit_bzero(prompt.SecretAccessKey.data(), prompt.SecretAccessKey.size()); });
  // The callback uses this object, which must still exist when the answer comes. A cancelled
  // dialog leaves the profile unchanged and reports false.
  VfsShowAmazonS3LoginDialog(AOwner, prompt, [this, Done = std::move(ADone)](const TVfsAmazonS3LoginAnswer& AAnswer) {
    if (AAnswer.OK) {
      // The keys typed are the ones to use: the profile keeps them from now on.
      Profile()->AccessKeyID = AAnswer.AccessKeyID;
      Profile()->SetSecretAccessKey(AAnswer.SecretAccessKey);
      // Without this switch a profile set to a file or the environment would go on reading its
      // keys there and ignore the typed ones; SetAuthType also makes the keys part of what Save
      // writes.
      Profile()->SetAuthType(awsAuthProfile);
      Profile()->Save();
    }
    if (Done) Done(AAnswer.OK);
  });
}

// ---------------------------------------------------------------------------
// Names

std::string TVfsAmazonS3Resource::GetSpec(IVfsEntry* AEntry)
{
  std::string spec = TVfsCloudBlackBoxResource::GetSpec(AEntry);
  // The slash marks a folder, and GetEntry reads it back that way: a path ending in "/" skips the
  // question whether a file has that key.
  if (AEntry && AEntry->EntryType() == etDir) spec += "/";
  return spec;
}

// Collects the names from the entry up to the root, then joins them backwards. In a profile
// without a bucket, b/docs/a.txt gives the names "a.txt", "docs", "b"; the last becomes the bucket
// and the rest the key "docs/a.txt". The folder docs gives "docs/", the form used as listing
// prefix and as marker key. A bucket's own entry gives an empty key, and the root gives the
// profile's bucket, which may be empty.
void TVfsAmazonS3Resource::EntryToKey(IVfsEntry* AEntry, std::string& ABucket, std::string& AKey)
{
  ABucket = Profile()->Bucket;
  AKey.clear();
  if (!AEntry || AEntry->EntryType() == etRoot) return;
  std::vector<std::string> names;
  for (IVfsEntryRef e(AEntry); e && e->EntryType() != etRoot; e = e->Parent()) names.push_back(e->Name());
  std::size_t base = names.size();
  if (ABucket.empty()) ABucket = names[--base];
  for (std::size_t i = base; i-- > 0;) AKey += names[i] + (i > 0 ? "/" : "");
  if (!AKey.empty() && AEntry->IsDir()) AKey += "/";
}

void TVfsAmazonS3Resource::EntryToKey(IVfsEntry* AFolder, const std::string& AName, std::string& ABucket,
                                      std::string& AKey)
{
  // A folder's key already ends in "/" or is empty, so the name is simply appended: "docs/" and
  // "a.txt" give "docs/a.txt", and at the top of a bucket the key is "a.txt".
  EntryToKey(AFolder, ABucket, AKey);
  if (ABucket.empty()) {
    ABucket = AName;  // a bucket at the root of a profile without one
    return;
  }
  AKey += AName;
}

std::string TVfsAmazonS3Resource::KeyToName(const std::string& AKey)
{
  std::string key = AKey;
  if (key.ends_with("/")) key.pop_back();
  const std::size_t slash = key.rfind('/');
  return slash == std::string::npos ? key : key.substr(slash + 1);
}

// ---------------------------------------------------------------------------
// Regions and requests

std::string TVfsAmazonS3Resource::CachedRegion(const std::string& ABucket)
{
  // The region is copied while the lock is held, since another connection may be writing the map.
  // An empty result means the region is not known yet.
  const std::lock_guard lock(FRegionLock);
  const auto it = FRegionCache.find(ABucket);
  return it == FRegionCache.end() ? std::string() : it->second;
}

void TVfsAmazonS3Resource::SaveRegionForBucket(const std::string& ABucket, const std::string& ARegion)
{
  const std::lock_guard lock(FRegionLock);
  // Overwrites an earlier entry, so that a region corrected by a redirect replaces a wrong guess.
  FRegionCache[ABucket] = ARegion;
}

void TVfsAmazonS3Resource::SetRegionFromBucket(TConnection& C, TJob* AJob, const std::string& ABucket)
{
  // The store is asked for a bucket's region once and the answer is cached for all connections.
  // The question itself goes out under us-east-1, as the real region is not known at this point.
  std::string region = CachedRegion(ABucket);
  if (region.empty()) {
    C.S3.Region = "us-east-1";
    C.CurrentBucket.clear();
    TVfsS3Request r;
    r.Bucket = ABucket;
    r.Query = {{"location", ""}};
    TVfsS3Response a;
    try {
      Request(C, AJob, r, a);
      std::string text;
      VfsS3ReadElement(a.Body, "LocationConstraint", text);
      // us-east-1 buckets answer with an empty LocationConstraint, so a text left empty is turned
      // into that region's id here.
      region = VfsS3FixupRegionId(text);
    } catch (const EVfsAmazonS3Error& E) {
      // Not allowed to ask: the default region, corrected by a 301 later.
      if (E.Status != 403 || E.Code == "InvalidAccessKeyId" || E.Code == "SignatureDoesNotMatch") throw;
      region = "us-east-1";
    }
    // Checked before it is cached or used, because the text becomes part of the host name that
    // signed requests are sent to.
    if (!VfsS3IsValidRegionId(region))
      throw EVfsAmazonS3Error(Format("%s: the store named an invalid region", {C.S3.LogURL(r)}), 0);
    SaveRegionForBucket(ABucket, region);
  }
  C.S3.Region = region;
  C.CurrentBucket = ABucket;
}

void TVfsAmazonS3Resource::Request(TConnection& C, TJob* AJob, const TVfsS3Request& R, TVfsS3Response& A,
                                   bool AErrorIn2xx)
{
  // Taken once, before the first attempt: the stream may already hold data in front of this
  // position, which must survive a repeat.
  const std::int64_t downloadStart = R.Download ? R.Download->Position() : 0;
  for (int attempt = 0;; ++attempt) {
    PerformTrusting(AJob, [&] {
      // Each pass cuts the stream back to its start, so bytes from an earlier, broken pass do not
      // remain in front of or behind the new ones. Anything the caller had behind the start is
      // lost as well.
      if (R.Download) {
        R.Download->SetPosition(downloadStart);
        R.Download->SetSize(downloadStart);
      }
      C.S3.Perform(AJob, R, A);
    });
    if (S3Is2xx(A.Status)) {
      // Used where S3 may report a failure under status 200, as for copying an object and
      // completing a multipart upload. If the document has no message, its code serves as the
      // text.
      std::string code, message;
      if (AErrorIn2xx && VfsS3ReadError(A.Body, code, message))
        throw EVfsAmazonS3Error(message.empty() ? code : message, A.Status, code);
      return;
    }
    std::string region;
    // Only the first attempt may change the region, so two regions naming each other cannot cause
    // an endless loop. A redirect that names no region, an invalid one or the one just used is
    // raised as an error below.
    if (attempt == 0 && (A.Status == 301 || A.Status == 307) && !R.Bucket.empty() &&
        A.Header("x-amz-bucket-region", region) && VfsS3IsValidRegionId(region) && region != C.S3.Region) {
      // The bucket lives elsewhere: its region is corrected, the request
      // repeated there once; the Location is never followed.
      SaveRegionForBucket(R.Bucket, region);
      C.S3.Region = region;
      C.CurrentBucket = R.Bucket;
      // The refused attempt may already have read part of the upload, so the stream goes back to
      // where the body begins.
      if (R.Upload) R.Upload->SetPosition(R.UploadOffset);
      continue;
    }
    VfsS3RaiseError(C.S3.LogURL(R), A);
  }
}

IVfsEntryExRef TVfsAmazonS3Resource::BucketBase(IVfsEntryEx* ARoot, const std::string& ABucket)
{
  if (!Profile()->Bucket.empty()) return IVfsEntryExRef(ARoot);
  return ARoot->GetChild(ABucket, etDir, false);
}

// ---------------------------------------------------------------------------
// Listing and lookup

void TVfsAmazonS3Resource::LoadDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                   bool& ARecursive)
{
  // One level is loaded per call; the delimiter in the listing request below keeps deeper keys
  // out.
  ARecursive = false;
  TConnection& c = S3Conn(AConnection);
  std::string bucket, prefix;
  EntryToKey(AEntry, bucket, prefix);
  // Root of a profile without a bucket: a request with neither bucket nor key lists the account's
  // buckets.
  if (bucket.empty()) {
    c.S3.Region = "us-east-1";
    c.CurrentBucket.clear();
    TVfsS3Request r;
    TVfsS3Response a;
    Request(c, AJob, r, a);
    const std::vector<std::string> names = VfsS3ReadListBuckets(a.Body);
    // Begun only after the answer is in, so a failed request throws before the entry is touched.
    // The guard ends the load even if adding a child throws.
    AEntry->BeginLoad();
    const auto endLoad = VtOnScopeExit([&] { AEntry->EndLoad({}); });
    for (const std::string& name : names) {
      if (!VfsIsValidRemoteName(name)) {
        Log(Format("%s: skipped the bucket \"%s\"", {GetLogSpec(AEntry), VfsPrintableText(name)}), lmtInfo);
        continue;
      }
      AEntry->GetChild(name, etDir, false);
    }
    return;
  }
  SetRegionFromBucket(c, AJob, bucket);
  // All pages are fetched before the entry is changed; an error or a cancel on a later page leaves
  // no half-filled folder.
  std::vector<TVfsS3ListPage> pages;
  std::string token;
  do {
    CheckForCancel(AJob);
    TVfsS3Request r;
    r.Bucket = bucket;
    // With the prefix "docs/", the key "docs/a.txt" comes back as an object, while "docs/a/x" and
    // "docs/a/y" are folded into the one prefix "docs/a/", which becomes a folder. The URL
    // encoding lets keys through that hold characters XML cannot carry.
    r.Query = {{"list-type", "2"}, {"delimiter", "/"}, {"encoding-type", "url"}, {"prefix", prefix}};
    if (!token.empty()) r.Query.emplace_back("continuation-token", token);
    TVfsS3Response a;
    Request(c, AJob, r, a);
    pages.push_back(VfsS3ReadListObjects(a.Body));
    // A truncated page with no token, or with the same one again, would make this loop ask for the
    // same page forever.
    if (pages.back().Truncated && (pages.back().NextToken.empty() || pages.back().NextToken == token))
      throw EVfsAmazonS3Error(Format("%s: the listing does not go on", {c.S3.LogURL(r)}), 0);
    token = pages.back().Truncated ? pages.back().NextToken : std::string();
  } while (!token.empty());

  AEntry->BeginLoad();
  const auto endLoad = VtOnScopeExit([&] { AEntry->EndLoad({}); });
  // Cuts a key down to the child's name: under "docs/" the prefix "docs/a/" gives "a". Keys whose
  // rest cannot be an entry name are logged and left out, so one odd key does not fail the whole
  // listing.
  const auto nameOf = [&](const std::string& Key, std::string& Name) {
    if (!Key.starts_with(prefix)) return false;
    std::string rest = Key.substr(prefix.size());
    if (rest.ends_with("/")) rest.pop_back();
    Name = rest;
    if (VfsIsValidRemoteName(Name)) return true;
    Log(Format("%s: skipped the key \"%s\"", {GetLogSpec(AEntry), VfsPrintableText(Key)}), lmtInfo);
    return false;
  };
  std::string name;
  for (const TVfsS3ListPage& page : pages) {
    for (const std::string& p : page.Prefixes)
      if (nameOf(p, name)) AEntry->GetChild(name, etDir, false);
    for (const TVfsS3Object& o : page.Objects) {
      // The key that equals the prefix is the folder's own marker object. It gives the folder its
      // time and must not appear as a child.
      if (o.Key == prefix) {
        if (!prefix.empty()) {
          AEntry->BeginUpdate();
          AEntry->SetLastModified(VtTimeToDateTime(o.LastModified));
          AEntry->EndUpdate();
        }
        continue;
      }
      if (!nameOf(o.Key, name)) continue;
      const bool dir = o.Key.ends_with("/");
      IVfsEntryExRef child = AEntry->GetChild(name, dir ? etDir : etFile, true);
      // Children fetched with true are closed with EndUpdate, here by a guard so that it also
      // happens when a setter throws.
      const auto end = VtOnScopeExit([&child] { child->EndUpdate(); });
      child->SetSize(dir ? 0 : o.Size);
      child->SetLastModified(VtTimeToDateTime(o.LastModified));
    }
  }
}

IVfsEntryExRef TVfsAmazonS3Resource::GetEntry(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                              const std::string& APath, std::string& ARemaining)
{
  ARemaining.clear();
  TConnection& c = S3Conn(AConnection);
  const std::string path = DvExtractURLPath(APath);
  const bool wantsDir = path.ends_with("/");
  // Paths are resolved from the top, whichever entry the call came with.
  IVfsEntryExRef root(AEntry);
  while (IVfsEntryExRef parent = root->ParentEx()) root = parent;
  std::vector<std::string> names;
  for (std::string rest = path; !rest.empty();) {
    std::string name = GetNextPathName(rest);
    if (name.empty() && rest.empty()) break;  // the trailing "/"
    if (!VfsIsValidRemoteName(name)) throw EResourceError(Format("Invalid path: %s", {path}));
    names.push_back(std::move(name));
  }
  // Follows the entries already known first; a path found completely is answered without a
  // request. That includes the empty path, which gives the root, so below this block names has at
  // least one element.
  IVfsEntryExRef cur = root;
  std::size_t found = 0;
  for (; found < names.size(); ++found) {
    IVfsEntryExRef child;
    if (!cur->IsContainer() || !cur->FindChild(names[found], child, false)) break;
    cur = child;
  }
  if (found == names.size()) return cur;

  std::string bucket = Profile()->Bucket;
  // Index of the first name that belongs to the key: 1 when the first name is the bucket, 0 when
  // the profile fixes the bucket.
  std::size_t first = 0;
  if (bucket.empty()) bucket = names[first++];
  SetRegionFromBucket(c, AJob, bucket);
  IVfsEntryExRef base = Profile()->Bucket.empty() ? root->GetChild(bucket, etDir, false) : root;
  // Reached only in a profile without a bucket, when the path is just the bucket's name. The HEAD
  // request checks that it exists, and on 404 the entry made for it above is taken out again.
  if (first == names.size()) {
    TVfsS3Request r;
    r.Method = "HEAD";
    r.Bucket = bucket;
    TVfsS3Response a;
    try {
      Request(c, AJob, r, a);
    } catch (const EVfsAmazonS3Error& E) {
      if (E.Status == 404) {
        root->RemoveChild(base.get());
        throw EResourceError(VtLoadResString(SAmazonS3NoBucket));
      }
      throw;
    }
    return base;
  }
  std::string key;
  for (std::size_t i = first; i < names.size(); ++i) key += (i > first ? "/" : "") + names[i];

  // A file answers to its key; a folder is a prefix (with or without its
  // marker object) that lists something.
  bool dir = false;
  TDateTime modified = 0;
  std::int64_t size = 0;
  TVfsS3Response a;
  bool isFile = false;
  if (!wantsDir) {
    TVfsS3Request r;
    r.Method = "HEAD";
    r.Bucket = bucket;
    r.Key = key;
    // Sent without Request because a 404 is an expected answer here: it means that the name may be
    // a folder. Only a redirect goes through Request, which repeats the question in the right
    // region.
    PerformTrusting(AJob, [&] { c.S3.Perform(AJob, r, a); });
    if (a.Status == 301 || a.Status == 307) {
      Request(c, AJob, r, a);  // corrects the region
    }
    if (S3Is2xx(a.Status)) {
      isFile = true;
      modified = HttpTime(a, "Last-Modified");
      std::string length;
      std::uint64_t n = 0;
      // The limit of INT64_MAX keeps the cast from overflowing; a missing or unreadable length
      // leaves the size at 0.
      if (a.Header("Content-Length", length) && VtParseDigits(length, 10, INT64_MAX, n)) size = static_cast<std::int64_t>(n);
    } else if (a.Status != 404 && a.Status != 403) {
      VfsS3RaiseError(c.S3.LogURL(r), a);
    }
  }
  if (!isFile) {
    // A HEAD answer has no body: the listing gives the store's own error.
    TVfsS3Request r;
    r.Bucket = bucket;
    // One hit is enough to prove the folder. The slash matters: the prefix "docs" alone would also
    // match "docs2/a.txt".
    r.Query = {{"list-type", "2"}, {"max-keys", "1"}, {"encoding-type", "url"}, {"prefix", key + "/"}};
    Request(c, AJob, r, a);
    const TVfsS3ListPage page = VfsS3ReadListObjects(a.Body);
    // Never sent; it only supplies the URL for the message, since the listing's own URL does not
    // show the key.
    TVfsS3Request named;
    named.Bucket = bucket;
    named.Key = key;
    if (page.Objects.empty() && page.Prefixes.empty())
      throw EVfsAmazonS3Error(Format("%s: 404 %s", {c.S3.LogURL(named),
                                                   VtHTTPStatusText(404)}),
                              404, "NoSuchKey");
    dir = true;
    // Keys are listed in order and "docs/" sorts before "docs/a", so a marker, if there is one, is
    // the single object returned. Without a marker the folder's time stays 0.
    if (!page.Objects.empty() && page.Objects.front().Key == key + "/")
      modified = VtTimeToDateTime(page.Objects.front().LastModified);
  }
  cur = base;
  // Creates the folders between the base and the last name as needed; for b/docs/x/a.txt these are
  // docs and x.
  for (std::size_t i = first; i + 1 < names.size(); ++i) cur = cur->GetChild(names[i], etDir, false);
  IVfsEntryExRef entry = cur->GetChild(names.back(), dir ? etDir : etFile, true);
  {
    // Closed before the entry is returned (moved out).
    const auto end = VtOnScopeExit([&entry] { entry->EndUpdate(); });
    if (!dir) entry->SetSize(size);
    entry->SetLastModified(modified);
  }
  return entry;
}

// ---------------------------------------------------------------------------
// Reading and writing

void TVfsAmazonS3Resource::GetStream(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                     TStream* AStream)
{
  TConnection& c = S3Conn(AConnection);
  TVfsS3Request r;
  EntryToKey(AEntry, r.Bucket, r.Key);
  SetRegionFromBucket(c, AJob, r.Bucket);
  r.Download = AStream;
  // The stream may be handed over with data in it; only what is added behind this position counts
  // as the entry's size.
  const std::int64_t start = AStream->Position();
  // Set up after the region is known, so a location request is not part of this transfer, and held
  // until the download ends.
  const std::shared_ptr<void> progress = InitReceiveProgress(c.S3.Http, AJob);
  TVfsS3Response a;
  Request(c, AJob, r, a);
  AEntry->SetSize(AStream->Size() - start);
}

void TVfsAmazonS3Resource::PutStream(TJobConnection* AConnection, TResourceJob* AJob, TStream* AStream,
                                     IVfsEntryEx* ADestDir, const std::string& AName, IVfsEntry* /*ATemplate*/)
{
  TConnection& c = S3Conn(AConnection);
  std::string bucket, key;
  EntryToKey(ADestDir, AName, bucket, key);
  SetRegionFromBucket(c, AJob, bucket);
  const std::int64_t start = AStream->Position();
  // Uploads from the current position to the end, not the whole stream.
  const std::int64_t size = AStream->Size() - start;
  const std::string type = DvFileNameToMimeType(AName);
  TVfsS3Response a;
  if (size >= MultipartThreshold) {
    PutMultipart(c, AJob, AStream, start, size, bucket, key, type);
  } else {
    TVfsS3Request r;
    r.Method = "PUT";
    r.Bucket = bucket;
    r.Key = key;
    r.Headers = {{"Content-Type", type}};
    r.Upload = AStream;
    r.UploadOffset = start;
    r.UploadLength = size;
    const std::shared_ptr<void> progress = InitSendProgress(c.S3.Http, AJob);
    Request(c, AJob, r, a);
  }
  // The entry is made or updated only now; a failed upload has thrown before and leaves the tree
  // as it was.
  IVfsEntryExRef entry = ADestDir->GetChild(AName, etFile, true);
  const auto end = VtOnScopeExit([&entry] { entry->EndUpdate(); });
  entry->ContentChanged();
  entry->SetSize(size);
  entry->SetLastModified(HttpTime(a, "Date"));
}

void TVfsAmazonS3Resource::PutMultipart(TConnection& C, TJob* AJob, TStream* AStream, std::int64_t AStart,
                                        std::int64_t ASize, const std::string& ABucket, const std::string& AKey,
                                        const std::string& AContentType)
{
  // Runs in three steps: a POST opens the upload and gives its id, each part is sent under that
  // id, and a last POST names all parts to join them. The object becomes visible only with the
  // last step.
  TVfsS3Request create;
  create.Method = "POST";
  create.Bucket = ABucket;
  create.Key = AKey;
  create.Query = {{"uploads", ""}};
  create.Headers = {{"Content-Type", AContentType}};
  TVfsS3Response a;
  Request(C, AJob, create, a);
  std::string uploadId;
  // Thrown outside the try block below: without an id there is no upload that could be aborted.
  if (!VfsS3ReadElement(a.Body, "UploadId", uploadId) || uploadId.empty())
    throw EVfsAmazonS3Error(Format("%s: the store gave no upload id", {C.S3.LogURL(create)}), 0);
  try {
    std::string parts;
    {
      const std::shared_ptr<void> progress = InitSendProgress(C.S3.Http, AJob);
      int number = 1;
      // Parts are numbered from 1 and sent in order. With ASize = 2 * PartSize + 5 the loop runs
      // three times: two full parts, then number 3 with the remaining 5 bytes.
      for (std::int64_t at = 0; at < ASize; at += PartSize, ++number) {
        // A cancel between two parts throws from here and so reaches the abort below.
        CheckForCancel(AJob);
        TVfsS3Request part;
        part.Method = "PUT";
        part.Bucket = ABucket;
        part.Key = AKey;
        part.Query = {{"partNumber", std::to_string(number)}, {"uploadId", uploadId}};
        part.Upload = AStream;
        part.UploadOffset = AStart + at;
        part.UploadLength = std::min(PartSize, ASize - at);
        Request(C, AJob, part, a);
        std::string etag;
        // The last request has to repeat each part's tag, so a part without one cannot be used.
        // The tag comes with quotation marks, hence the escaping.
        if (!a.Header("ETag", etag))
          throw EVfsAmazonS3Error(Format("%s: the store gave no part tag", {C.S3.LogURL(part)}), 0);
        parts += "<Part><PartNumber>" + std::to_string(number) + "</PartNumber><ETag>" + VfsXmlEscaped(etag) +
                 "</ETag></Part>";
      }
    }
    TVfsS3Request complete;
    complete.Method = "POST";
    complete.Bucket = ABucket;
    complete.Key = AKey;
    complete.Query = {{"uploadId", uploadId}};
    complete.Headers = {{"Content-Type", "application/xml"}};
    complete.Body = "<CompleteMultipartUpload xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">" + parts +
                    "</CompleteMultipartUpload>";
    // The store may answer 200 and still fail: its error then comes in the body.
    Request(C, AJob, complete, a, true);
  } catch (...) {
    // No parts are left behind (they cost money and stay invisible): the
    // upload is aborted without the cancelled job's checks, then the
    // failure goes on.
    TVfsS3Request abort;
    abort.Method = "DELETE";
    abort.Bucket = ABucket;
    abort.Key = AKey;
    abort.Query = {{"uploadId", uploadId}};
    TVfsS3Response ignored;
    // A failed abort is only logged; if it got out, it would replace the error that ended the
    // upload.
    try {
      PerformTrusting(nullptr, [&] { C.S3.Perform(nullptr, abort, ignored); });
      if (!S3Is2xx(ignored.Status))
        Log(Format("%s: the upload could not be aborted (%d)", {C.S3.LogURL(abort), static_cast<int>(ignored.Status)}),
            lmtWarning);
    } catch (const std::exception& E) {
      Log(Format("%s: the upload could not be aborted: %s", {C.S3.LogURL(abort), E.what()}), lmtWarning);
    }
    throw;
  }
}

IVfsEntryExRef TVfsAmazonS3Resource::CopyObject(TConnection& C, TJob* AJob, IVfsEntryEx* ASource,
                                                IVfsEntryEx* ADestDir, const std::string& ANewName)
{
  // S3 copies one key per request, whereas a folder stands for all the keys below it.
  if (ASource->IsDir()) throw EResourceError(VtLoadResString(SAmazonS3NoMoveFolders));
  std::string sourceBucket, sourceKey;
  EntryToKey(ASource, sourceBucket, sourceKey);
  TVfsS3Request r;
  r.Method = "PUT";
  EntryToKey(ADestDir, ANewName, r.Bucket, r.Key);
  // The request goes to the destination's bucket, so it is that bucket's region which counts; the
  // source is only named in a header. The store copies by itself and no content passes through the
  // program.
  SetRegionFromBucket(C, AJob, r.Bucket);
  // Slashes in the key stay as they are: "docs/a b.txt" in the bucket b becomes
  // "/b/docs/a%20b.txt".
  r.Headers = {{"x-amz-copy-source", "/" + VfsS3UriEncode(sourceBucket, true) + "/" + VfsS3UriEncode(sourceKey, false)}};
  TVfsS3Response a;
  Request(C, AJob, r, a, true);
  IVfsEntryExRef entry = ADestDir->GetChild(ANewName, ASource->EntryType(), true);
  {
    const auto end = VtOnScopeExit([&entry] { entry->EndUpdate(); });
    // Comes before the time is set, so that the copy's own time, if the answer has a readable one,
    // is what remains.
    entry->CloneFrom(ASource);
    std::string text;
    TVtTime local;
    if (VfsS3ReadElement(a.Body, "LastModified", text) && TryISO8601TimeToVtTime(text, local))
      entry->SetLastModified(VtTimeToDateTime(local));
    entry->ContentChanged();
  }
  return entry;
}

void TVfsAmazonS3Resource::CopyTo(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* ASource,
                                  IVfsEntryEx* ADestDir, const std::string& ANewName, TVfsCopyOptions /*AOptions*/)
{
  CopyObject(S3Conn(AConnection), AJob, ASource, ADestDir, ANewName);
}

void TVfsAmazonS3Resource::DeleteObject(TConnection& C, TJob* AJob, IVfsEntryEx* AEntry)
{
  TVfsS3Request r;
  r.Method = "DELETE";
  EntryToKey(AEntry, r.Bucket, r.Key);
  SetRegionFromBucket(C, AJob, r.Bucket);
  TVfsS3Response a;
  Request(C, AJob, r, a);
  // Taken out of the tree only after the store accepted the deletion. S3 also reports success for
  // a key that does not exist, so an entry whose object is already gone disappears too.
  AEntry->ParentEx()->RemoveChild(AEntry);
}

void TVfsAmazonS3Resource::DeleteFile(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                      bool /*AToRecycleBin*/)
{
  DeleteObject(S3Conn(AConnection), AJob, AEntry);
}

void TVfsAmazonS3Resource::RemoveDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                     bool /*AToRecycleBin*/)
{
  // A bucket's key is empty: the request deletes the bucket; any other
  // folder's deletes its marker.
  DeleteObject(S3Conn(AConnection), AJob, AEntry);
}

void TVfsAmazonS3Resource::MakeDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* ADestDir,
                                   const std::string& AName, IVfsEntry* /*ATemplate*/, TVfsCopyOptions /*AOptions*/)
{
  TConnection& c = S3Conn(AConnection);
  TVfsS3Request r;
  r.Method = "PUT";
  EntryToKey(ADestDir, AName, r.Bucket, r.Key);
  TVfsS3Response a;
  // EntryToKey leaves the key empty only at the root of a profile without a bucket, where a new
  // folder is a new bucket.
  if (r.Key.empty()) {
    // A new bucket, in the default region.
    if (!VfsIsValidRemoteName(AName)) throw EResourceError(Format("Invalid bucket name: %s", {AName}));
    c.S3.Region = "us-east-1";
    c.CurrentBucket.clear();
    Request(c, AJob, r, a);
    // The region is known from the request just made; with it cached, the first use of the bucket
    // needs no location request.
    SaveRegionForBucket(r.Bucket, "us-east-1");
  } else {
    SetRegionFromBucket(c, AJob, r.Bucket);
    // S3 has no folders of its own: an empty object named "docs/" keeps an otherwise empty folder
    // visible. LoadDir later recognises it as the key that equals the prefix.
    r.Key += "/";
    r.Headers = {{"Content-Type", "application/x-directory"}};
    Request(c, AJob, r, a);
  }
  IVfsEntryExRef entry = ADestDir->GetChild(AName, etDir, true);
  const auto end = VtOnScopeExit([&entry] { entry->EndUpdate(); });
  // An empty load right away: the folder has just been created and has no children to list.
  entry->BeginLoad();
  entry->EndLoad({});
  // The answer to a PUT has no Last-Modified header, so the time the server answered is taken
  // instead.
  entry->SetLastModified(HttpTime(a, "Date"));
}

void TVfsAmazonS3Resource::MoveTo(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                  IVfsEntryEx* ADestDir, const std::string& ANewName)
{
  if (AEntry->IsDir()) throw EResourceError(VtLoadResString(SAmazonS3NoMoveFolders));
  TConnection& c = S3Conn(AConnection);
  // S3 has no move, so it is a copy and a deletion, in this order: if the copy fails it throws and
  // the source is still there. If only the deletion fails, both objects exist.
  CopyObject(c, AJob, AEntry, ADestDir, ANewName);
  DeleteObject(c, AJob, AEntry);
}

void TVfsAmazonS3Resource::Rename(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                  const std::string& ANewName)
{
  if (AEntry->IsDir()) throw EResourceError(VtLoadResString(SAmazonS3NoRenameFolders));
  TConnection& c = S3Conn(AConnection);
  // As in MoveTo, with the entry's own folder as the destination. The reference that ParentEx
  // returns lives until the call is over, so the raw pointer stays valid that long.
  CopyObject(c, AJob, AEntry, AEntry->ParentEx().get(), ANewName);
  DeleteObject(c, AJob, AEntry);
}

bool VfsRegisterAmazonS3(TVfsManager& Manager, const TDvAdminPolicies& Policies)
{
  return VfsRegisterCloudResource<TAmazonS3Profile, TVfsAmazonS3Resource>(Manager, Policies);
}
