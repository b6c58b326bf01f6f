/*
 * Shows a WebDAV server as a tree of entries and carries out changes on it. Each operation fills a
 * TDavRequest, which PerformDav runs on the connection's HTTP client while the libcurl callbacks
 * move bodies between the network and streams or strings. Listings arrive as multistatus XML, are
 * resolved by namespace into TVfsDavObject records and then written onto entries. The resource
 * keeps the current login and what it has learned about the server, shared by its connections.
 * UpdateLoginInfo must copy the login into a connection before requests can use it. Changes reach
 * the entries after the server has accepted them.
 */
#include "VfsWebDAV.h"

#include "DvAdminPolicies.h"
#include "DvJobs.h"
#include "DvSpecStrings.h"
#include "VfsHttp.h"
#include "VfsNetUtils.h"
#include "VfsRemotePrompts.h"
#include "VtCurlApi.h"
#include "VtException.h"
#include "VtHTTPClient.h"
#include "VtScopeGuard.h"
#include "VtStreams.h"
#include "VtStrProcs.h"
#include "VtSysUtils.h"
#include "VtXML.h"

#include <cstring>
#include <utility>

// ---------------------------------------------------------------------------
// TWebDAVProfile

constinit const TVtPersistentClassRec TWebDAVProfile::ClassRec = VtClassRec<TWebDAVProfile>("TWebDAVProfile", [] {
  using T = TWebDAVProfile;
  return VtProps(VtProp<&T::BaseURL>("BaseURL"), VtBoolsProp("Recursive", ipRecursive).Default(false),
                 VtProp<&T::SSLClientCertFile>("SSLClientCertFile"), VtProp<&T::Username>("Username"));
});

TWebDAVProfile::TWebDAVProfile(TVtPersistent* AOwner) : TVtPersistentOf(AOwner)
{
  SetArrayLengths(1, 0, 0, 0);
  PropAddSecret("Password", ipPassword, true);
}

// Policies given to this profile take precedence over the global DvAdminPolicies.
// PromptForLoginInfo asks here as well before it keeps a login in the profile.
bool TWebDAVProfile::IsSecretPropSaved(std::int32_t /*Index*/) const
{
  return !(Policies ? *Policies : DvAdminPolicies).GetBools(bapDisableSavedPasswords);
}

std::string TWebDAVProfile::GetAutoShortNameEx() const
{
  std::string host;
  int port = -1;
  // A port still below 0 is left out of the name: host "files" with port 8080 gives "files:8080",
  // and without a port just "files". A URL that cannot be parsed or has no host falls back to the
  // inherited name.
  if (!VtParseURL(BaseURL, nullptr, nullptr, nullptr, &host, &port) || host.empty())
    return TInherited::GetAutoShortNameEx();
  return port >= 0 ? host + ":" + std::to_string(port) : host;
}

std::string TWebDAVProfile::GetLogSpec() const
{
  // A base URL may carry a user name and password before the host; they must not reach the log.
  return VfsHttpURLWithoutUserInfo(BaseURL);
}

void TWebDAVProfile::ClearPasswords(TVtXMLElement& Node) const
{
  TInherited::ClearPasswords(Node);
  ClearPassword(Node, "Password");
}

// ---------------------------------------------------------------------------
// Multistatus replies

namespace {

// Elements are matched by namespace and not by prefix, because a server may choose any prefix for
// it, or none.
constexpr std::string_view DavNs = "DAV:";

// An element with its name resolved against the namespaces in scope.
struct TNsElement {
  std::string Ns, Local, Text;
  std::vector<TNsElement> Children;

  // The first direct child with that local name in the DAV: namespace, or null. The pointer leads
  // into Children and holds only while that vector is unchanged.
  const TNsElement* Find(std::string_view Name) const
  {
    for (const TNsElement& c : Children)
      if (c.Ns == DavNs && c.Local == Name) return &c;
    return nullptr;
  }
};

using TNsScope = std::vector<std::pair<std::string, std::string>>;

// Copies a node and its subtree with prefixes replaced by namespaces. Scope works as a stack: the
// element's own declarations are pushed, its children see them, and the final resize drops them
// again so that siblings do not.
TNsElement Resolve(const TVtXMLNode& Node, TNsScope& Scope)
{
  const std::size_t scopeSize = Scope.size();
  // Declarations are read before the element's name is resolved, since an element may use a prefix
  // that it declares itself. "xmlns:" has six characters, so "xmlns:D" leaves "D"; a plain "xmlns"
  // is stored under the empty prefix.
  for (int i = 0; i < Node.AttrCount(); ++i) {
    const TVtXMLNode* a = Node.Attrs(i);
    if (a->Id() == "xmlns") Scope.emplace_back("", a->Val());
    else if (a->Id().starts_with("xmlns:")) Scope.emplace_back(a->Id().substr(6), a->Val());
  }
  TNsElement result;
  const std::string& id = Node.Id();
  const std::size_t colon = id.find(':');
  const std::string prefix = colon == std::string::npos ? std::string() : id.substr(0, colon);
  result.Local = colon == std::string::npos ? id : id.substr(colon + 1);
  // Searched from the innermost declaration outwards, so that a redeclared prefix hides the outer
  // one. An undeclared prefix leaves Ns empty, and the element then matches no DAV: lookup.
  for (auto it = Scope.rbegin(); it != Scope.rend(); ++it)
    if (it->first == prefix) {
      result.Ns = it->second;
      break;
    }
  // Direct text pieces are joined in order, so a value split over several nodes comes out whole.
  // The text of child elements stays with them.
  for (int i = 0; i < Node.ChildCount(); ++i) {
    const TVtXMLNode* c = Node.Child(i);
    if (c->Kind() == xmlElement) result.Children.push_back(Resolve(*c, Scope));
    else if (c->Kind() == xmlText || c->Kind() == xmlData) result.Text += c->Val();
  }
  Scope.resize(scopeSize);
  return result;
}

// The casts to unsigned char matter: where char is signed, the bytes of UTF-8 letters would be
// negative and be trimmed as blanks.
std::string Trimmed(std::string_view S)
{
  while (!S.empty() && static_cast<unsigned char>(S.front()) <= ' ') S.remove_prefix(1);
  while (!S.empty() && static_cast<unsigned char>(S.back()) <= ' ') S.remove_suffix(1);
  return std::string(S);
}

// The status of a status line ("HTTP/1.1 200 OK"): its middle word; -1
// when it is no number.
int StatusOfLine(const std::string& Line)
{
  // In "HTTP/1.1 200 OK" the blanks are at 8 and 12, so the word is the 3 characters from 9,
  // "200". Without a reason phrase, as in "HTTP/1.1 404", the word runs to the end.
  const std::string t = Trimmed(Line);
  const std::size_t first = t.find(' ');
  if (first == std::string::npos) return -1;
  const std::size_t second = t.find(' ', first + 1);
  const std::string word = t.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  // At most three digits get through, so std::stoi can neither overflow nor throw. Two blanks in a
  // row give an empty word and thus -1.
  if (word.empty() || word.size() > 3) return -1;
  for (char c : word)
    if (c < '0' || c > '9') return -1;
  return std::stoi(word);
}

bool Is2xx(long Status)
{
  return Status >= 200 && Status <= 299;
}

// The root element of a reply, its namespaces resolved; a reply with a
// document type is refused (no entities of the server's are ever expanded).
TNsElement ReadReply(std::string_view Body)
{
  TMemoryStream stream;
  stream.Write(Body.data(), static_cast<std::int64_t>(Body.size()));
  // Writing has left the position at the end, and the tree has to be read from the start.
  stream.SetPosition(0);
  TVtXMLTree tree;
  tree.LoadFromStream(stream);
  const TVtXMLNode* root = nullptr;
  for (int i = 0; i < tree.ChildCount(); ++i) {
    const TVtXMLNode* c = tree.Child(i);
    if (c->Kind() == xmlDocType) throw EVfsWebDAVError(VtLoadResString(SWebDAVInvalidXML), 0);
    if (c->Kind() == xmlElement) root = c;
  }
  if (!root) throw EVfsWebDAVError(VtLoadResString(SWebDAVInvalidXML), 0);
  TNsScope scope;
  return Resolve(*root, scope);
}

}  // namespace

// Gives one object for each response that has an href and at least one propstat with a 2xx status;
// other responses are left out without an error. A root other than DAV: multistatus raises
// EVfsWebDAVError.
std::vector<TVfsDavObject> VfsReadDavMultistatus(std::string_view Body)
{
  const TNsElement root = ReadReply(Body);
  if (root.Ns != DavNs || root.Local != "multistatus") throw EVfsWebDAVError(VtLoadResString(SWebDAVInvalidXML), 0);
  std::vector<TVfsDavObject> result;
  for (const TNsElement& response : root.Children) {
    if (response.Ns != DavNs || response.Local != "response") continue;
    const TNsElement* href = response.Find("href");
    if (!href) continue;
    TVfsDavObject object;
    object.Href = Trimmed(href->Text);
    bool found = false;
    // A server groups properties by outcome, for instance those it has under 200 and those it
    // lacks under 404. Reading only the 2xx groups leaves the fields of missing properties at
    // their defaults.
    for (const TNsElement& propstat : response.Children) {
      if (propstat.Ns != DavNs || propstat.Local != "propstat") continue;
      const TNsElement* status = propstat.Find("status");
      const TNsElement* prop = propstat.Find("prop");
      if (!status || !prop || !Is2xx(StatusOfLine(status->Text))) continue;
      found = true;
      // A folder is marked by a collection element inside resourcetype. That element is normally
      // empty, so its presence counts and not its text.
      if (const TNsElement* type = prop->Find("resourcetype")) object.Collection = type->Find("collection") != nullptr;
      if (const TNsElement* length = prop->Find("getcontentlength")) {
        std::uint64_t size;
        const std::string text = Trimmed(length->Text);
        // The limit INT64_MAX makes the cast to a signed size lossless. Text that does not parse
        // leaves Size as it was.
        if (VtParseDigits(text, 10, INT64_MAX, size)) object.Size = static_cast<std::int64_t>(size);
      }
      if (const TNsElement* modified = prop->Find("getlastmodified")) {
        // The protocol's date is in GMT while the object keeps local time. A nil result is stored
        // as 0 instead of being shifted by the time zone.
        const TVtTime utc = VtParseHTTPLastModified(Trimmed(modified->Text));
        object.LastModified = IsNilTime(utc) ? 0 : VtUTCToLocalTime(utc);
      }
      if (const TNsElement* created = prop->Find("creationdate")) {
        TVtTime local;
        if (TryISO8601TimeToVtTime(Trimmed(created->Text), local)) object.CreationDate = local;
      }
    }
    // A response whose propstats all failed has told nothing about the resource, so it makes no
    // object.
    if (found) result.push_back(std::move(object));
  }
  return result;
}

// Cuts Base off a listed path. With Base "docs/", the Href "docs/a/b.txt" gives Rest "a/b.txt"
// when Recursive is set and false otherwise. Base itself, paths outside it and paths with a
// refused name also give false, and Rest is then empty. The prefix test compares plain text, so
// Base should end with "/" lest "docs" match "docs2".
bool VfsDavRelativePath(const std::string& Href, const std::string& Base, bool Recursive, std::string& Rest)
{
  Rest.clear();
  if (!Href.starts_with(Base)) return false;
  std::string rest = Href.substr(Base.size());
  // A folder's closing "/" goes first, so that "docs/a/" counts as the direct child "a". If
  // nothing is left, the item is Base itself.
  if (rest.ends_with("/")) rest.pop_back();
  if (rest.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = rest.find('/', start);
    if (slash != std::string::npos && !Recursive) return false;
    // These names come from the server and become entry names, so each part is checked by itself:
    // for "a/b.txt", first "a" (start 0, slash 1), then "b.txt" (start 2).
    if (!VfsIsValidRemoteName(std::string_view(rest).substr(start, slash == std::string::npos ? std::string::npos : slash - start)))
      return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  Rest = std::move(rest);
  return true;
}

// ---------------------------------------------------------------------------
// Requests

class TVfsWebDAVConnection : public TJobConnection {
public:
  // explicit_bzero is used because the compiler may drop an ordinary memset on memory that is
  // about to be freed.
  ~TVfsWebDAVConnection() override { explicit_bzero(Password.data(), Password.size()); }

  TVtHTTPSClient Client;
  // The login the requests use, copied in by UpdateLoginInfo; credentials
  // go out only once the server has challenged.
  std::string User, Password;
  // Challenged opens the way for credentials in PerformDav. UpdateLoginInfo sets it and does not
  // take it back.
  bool Digest = false, NTLM = false, Challenged = false;
};

namespace {

// One request as PerformDav needs it. The streams and Reply are borrowed and must outlive the
// call. PerformDav does not change the request, so the same one can be run again. Whoever sets
// Reply must set Cap too, because with a Cap of 0 the first byte is already too much.
struct TDavRequest {
  std::string Method;  // empty: GET, or PUT with an Upload
  std::string Url;
  std::vector<std::string> Headers;
  std::string Body;
  TStream* Upload = nullptr;
  TStream* Download = nullptr;  // the body of a 2xx reply
  std::string* Reply = nullptr; // the body of the final reply, up to Cap
  std::size_t Cap = 0;
};

// State shared by PerformDav and the libcurl callbacks, which get its address as their user
// argument. A C++ exception must not pass through libcurl's C code, so the read and write
// callbacks keep it in Error and stop the transfer, and PerformDav throws it again.
struct TDavTransfer {
  const TDavRequest* Request = nullptr;
  CURL* Easy = nullptr;
  long Status = 0;
  bool TooLarge = false;
  std::int64_t UploadStart = 0;
  std::exception_ptr Error;
};

// Takes one block of a reply body. Returning anything but the full length makes libcurl end the
// transfer with a write error.
std::size_t OnDavData(char* Data, std::size_t Size, std::size_t Count, void* Arg)
{
  auto& t = *static_cast<TDavTransfer*>(Arg);
  const std::size_t length = Size * Count;
  long status = 0;
  // Asked for every block, because one transfer can bring several replies, such as a 401 followed
  // by the real answer.
  VtCurl().easy_getinfo(t.Easy, CURLINFO_RESPONSE_CODE, &status);
  if (status != t.Status) {
    // A new reply (after an authentication round): its own body.
    t.Status = status;
    if (t.Request->Reply) t.Request->Reply->clear();
  }
  try {
    // Only a 2xx body may go into the download, or the text of an error page would end up in the
    // user's file. Without a Reply, other bodies are read and dropped.
    if (t.Request->Download && Is2xx(status)) {
      t.Request->Download->WriteBuffer(Data, static_cast<std::int64_t>(length));
    } else if (t.Request->Reply) {
      // Checked before appending, so Reply never grows past Cap. TooLarge lets PerformDav tell
      // this stop from a real write error.
      if (t.Request->Reply->size() + length > t.Request->Cap) {
        t.TooLarge = true;
        return 0;
      }
      t.Request->Reply->append(Data, length);
    }
  } catch (...) {
    t.Error = std::current_exception();
    return 0;
  }
  return length;
}

// A result of 0 tells libcurl that the body is complete, so an exception must return the abort
// code instead.
std::size_t OnDavRead(char* Buffer, std::size_t Size, std::size_t Count, void* Arg)
{
  auto& t = *static_cast<TDavTransfer*>(Arg);
  try {
    return static_cast<std::size_t>(t.Request->Upload->Read(Buffer, static_cast<std::int64_t>(Size * Count)));
  } catch (...) {
    t.Error = std::current_exception();
    return CURL_READFUNC_ABORT;
  }
}

// libcurl calls this when it has to send the body again, for instance after a challenge. Offset
// counts from the start of the body and not of the stream: with UploadStart 100, offset 0 goes to
// position 100. A failure here is not kept in Error, so the transfer ends with the client's own
// error.
int OnDavSeek(void* Arg, curl_off_t Offset, int Origin)
{
  auto& t = *static_cast<TDavTransfer*>(Arg);
  if (Origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
  try {
    t.Request->Upload->SetPosition(t.UploadStart + Offset);
  } catch (...) {
    return CURL_SEEKFUNC_FAIL;
  }
  return CURL_SEEKFUNC_OK;
}

}  // namespace


namespace {

// Runs R once on C's client: the final status. A reply past R's cap raises
// EVfsWebDAVError; failed transfers raise the client's errors.
long PerformDav(TVfsWebDAVConnection& C, TJob* AJob, const TDavRequest& R)
{
  TVtHTTPSClient& client = C.Client;
  client.Prepare(R.Url);
  CURL* easy = static_cast<CURL*>(client.Handle());
  TDavTransfer t;
  t.Request = &R;
  t.Easy = easy;
  // A reply without a body never reaches OnDavData, so text from an earlier run of the same
  // request would otherwise remain.
  if (R.Reply) R.Reply->clear();
  curl_slist* headers = nullptr;
  // libcurl does not copy the header list, so it must last until Perform has ended. The guard
  // captures the variable by reference because each append may change it.
  const auto freeHeaders = VtOnScopeExit([&headers] { VtCurl().slist_free_all(headers); });
  for (const std::string& h : R.Headers) headers = VtCurl().slist_append(headers, h.c_str());
  // An empty Expect header keeps libcurl from announcing the body with "Expect: 100-continue" and
  // waiting for a server that does not answer it.
  if (!R.Body.empty() || R.Upload) headers = VtCurl().slist_append(headers, "Expect:");
  bool ok = VtCurl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnDavData) == CURLE_OK &&
            VtCurl().easy_setopt(easy, CURLOPT_WRITEDATA, &t) == CURLE_OK &&
            VtCurl().easy_setopt(easy, CURLOPT_HTTPHEADER, headers) == CURLE_OK;
  if (ok && !R.Method.empty()) ok = VtCurl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, R.Method.c_str()) == CURLE_OK;
  // CURLOPT_POSTFIELDS keeps only the pointer, so R.Body must stay unchanged during the transfer.
  // The custom method replaces the word POST in the request, which is how PROPFIND and PROPPATCH
  // carry a body.
  if (ok && !R.Body.empty())
    ok = VtCurl().easy_setopt(easy, CURLOPT_POSTFIELDS, R.Body.data()) == CURLE_OK &&
         VtCurl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(R.Body.size())) == CURLE_OK;
  if (ok && R.Upload) {
    // The upload begins at the stream's current position: at position 100 in a stream of 350
    // bytes, 250 are announced and sent.
    t.UploadStart = R.Upload->Position();
    ok = VtCurl().easy_setopt(easy, CURLOPT_UPLOAD, 1L) == CURLE_OK &&
         VtCurl().easy_setopt(easy, CURLOPT_READFUNCTION, OnDavRead) == CURLE_OK &&
         VtCurl().easy_setopt(easy, CURLOPT_READDATA, &t) == CURLE_OK &&
         VtCurl().easy_setopt(easy, CURLOPT_SEEKFUNCTION, OnDavSeek) == CURLE_OK &&
         VtCurl().easy_setopt(easy, CURLOPT_SEEKDATA, &t) == CURLE_OK &&
         VtCurl().easy_setopt(easy, CURLOPT_INFILESIZE_LARGE,
                              static_cast<curl_off_t>(R.Upload->Size() - t.UploadStart)) == CURLE_OK;
  }
  // No credentials before the server asked for them; then in the scheme
  // its challenge offered (NTLM never).
  if (ok && C.Challenged && !C.User.empty() && !C.NTLM)
    ok = VtCurl().easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(C.Digest ? CURLAUTH_DIGEST : CURLAUTH_BASIC)) ==
             CURLE_OK &&
         VtCurl().easy_setopt(easy, CURLOPT_USERNAME, C.User.c_str()) == CURLE_OK &&
         VtCurl().easy_setopt(easy, CURLOPT_PASSWORD, C.Password.c_str()) == CURLE_OK;
  if (!ok) throw EOSError(Format("%s: libcurl refused a setting", {VfsHttpURLWithoutUserInfo(R.Url)}), 0, EINVAL);
  // The callback holds the job, while the client lives on with its connection. It is removed on
  // every way out so that it cannot call on a job that has ended.
  client.OnWait = [AJob] { CheckForCancel(AJob); };
  const auto dropWait = VtOnScopeExit([&client] { client.OnWait = nullptr; });
  try {
    client.Perform();
  } catch (...) {
    // When a callback stopped the transfer, the client's error speaks only of a failed read or
    // write. It is dropped here so that the real cause is raised below.
    if (!t.Error && !t.TooLarge) throw;
  }
  if (t.Error) std::rethrow_exception(t.Error);
  if (t.TooLarge) throw EVfsWebDAVError(Format("%s: the reply is too large", {VfsHttpURLWithoutUserInfo(R.Url)}), 0);
  return client.ResponseCode();
}

// The server's error for a status outside 200 to 299.
[[noreturn]] void RaiseStatus(const std::string& Url, long Status)
{
  throw EVfsWebDAVError(Format("%s: %d %s", {VfsHttpURLWithoutUserInfo(Url), static_cast<int>(Status),
                                            VtHTTPStatusText(static_cast<std::uint32_t>(Status))}),
                        static_cast<std::uint32_t>(Status));
}

// The cast is unchecked. It relies on CreateConnection making this type only, and on AConnection
// not being null.
TVfsWebDAVConnection& Conn(TJobConnection* AConnection)
{
  return static_cast<TVfsWebDAVConnection&>(*AConnection);
}

// Asks for the four properties that VfsReadDavMultistatus reads, so a further property needs a
// change in both places.
constexpr std::string_view PropFindBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:propfind xmlns:D=\"DAV:\"><D:prop><D:resourcetype/>"
    "<D:getcontentlength/><D:getlastmodified/><D:creationdate/></D:prop></D:propfind>\n";

}  // namespace

// ---------------------------------------------------------------------------
// TVfsWebDAVResource

TVfsWebDAVResource::TVfsWebDAVResource(std::unique_ptr<TWebDAVProfile> AProfile)
    : TVfsCloudBlackBoxResource(std::move(AProfile))
{
}

TVfsWebDAVResource::~TVfsWebDAVResource()
{
  // The connections go while the password they copied is still here.
  Finalize();
  explicit_bzero(FCurrentPassword.data(), FCurrentPassword.size());
}

// Requests are built from this form as well, so a login written into the URL is not used; the
// login comes from the profile's own fields or the prompt.
std::string TVfsWebDAVResource::BaseURL()
{
  return VfsHttpURLWithoutUserInfo(Profile()->BaseURL);
}

TVfsResourceFeatures TVfsWebDAVResource::Features()
{
  TVfsResourceFeatures result{vrfCaseSensitive, vrfDeleteTree};
  // FDepthInfinity is 1 after the server has refused a listing of the whole tree and 2 after one
  // has worked; LoadDir sets it. The feature can therefore disappear while the resource is in use.
  if (Profile()->Recursive() && FDepthInfinity != 1) result.Include(vrfRecursiveRefresh);
  return result;
}

std::string TVfsWebDAVResource::GetLogSpec(IVfsEntry* AEntry)
{
  return VtAddURLSlash(BaseURL()) + EntryToPath(AEntry);
}

std::string TVfsWebDAVResource::GetLogSpec(const std::string& ASpec)
{
  std::string path;
  if (DvParseProfileSpec(ASpec, nullptr, &path)) return VtAddURLSlash(BaseURL()) + path;
  return TVfsCloudBlackBoxResource::GetLogSpec(ASpec);
}

std::string TVfsWebDAVResource::EntryToURL(IVfsEntry* AEntry)
{
  std::string path = EntryToPath(AEntry);
  std::string url = VtAddURLSlash(BaseURL());
  if (path.empty()) return url;
  for (bool first = true; !path.empty(); first = false) {
    const std::string name = GetNextPathName(path);
    if (!first) url += "/";
    url += VtURLPercentEncode(name);
  }
  if (AEntry->IsDir()) url += "/";
  return url;
}

// AParent must be a folder, since the "/" before the name is the one that ends a folder's URL. The
// result has no closing slash, so MakeDir adds its own.
std::string TVfsWebDAVResource::EntryToURL(IVfsEntry* AParent, const std::string& AName)
{
  return EntryToURL(AParent) + VtURLPercentEncode(AName);
}

// Servers send either a full URL or an absolute path. Both are brought to the form that can be
// compared with the path of a request URL: "/dav/My%20Docs/" gives "dav/My Docs/".
std::string TVfsWebDAVResource::HrefPath(const std::string& Href)
{
  std::string path;
  if (VtIsURL(Href)) {
    VtParseURL(Href, nullptr, nullptr, nullptr, nullptr, nullptr, &path);
    return path;
  }
  path = VtPercentDecode(Href);
  if (path.starts_with("/")) path.erase(0, 1);
  return path;
}

std::unique_ptr<TJobConnection> TVfsWebDAVResource::CreateConnection()
{
  auto c = std::make_unique<TVfsWebDAVConnection>();
  InitHttpClient(c->Client, BaseURL());
  return c;
}

void TVfsWebDAVResource::OpenConnection(TJobConnection* AConnection, TJob* /*AJob*/)
{
  Conn(AConnection).Client.SetURL(BaseURL());
}

void TVfsWebDAVResource::CloseConnection(TJobConnection* AConnection)
{
  Conn(AConnection).Client.Close();
}

void TVfsWebDAVResource::Cancel(TJobConnection* /*AConnection*/)
{
  // Every request checks its job while it waits (OnWait) and ends at once.
}

bool TVfsWebDAVResource::IsLoginError(TJobConnection* AConnection, const Exception& E)
{
  // 401 asks for a login at the server and 407 at a proxy. They come as EVfsWebDAVError because
  // RaiseStatus made them from a finished reply; other errors are left to the base class.
  if (const auto* dav = dynamic_cast<const EVfsWebDAVError*>(&E); dav && (dav->StatusCode == 401 || dav->StatusCode == 407))
    return true;
  return TVfsCloudBlackBoxResource::IsLoginError(Conn(AConnection).Client, E);
}

// Brings the connection's copy of the login in line with the resource and the last challenge. True
// means that something changed, so that another try would differ from the last.
bool TVfsWebDAVResource::UpdateLoginInfo(TJobConnection* AConnection)
{
  TVfsWebDAVConnection& c = Conn(AConnection);
  // The profile is read anew each time, so edits to it take effect. A login typed in but not saved
  // has FUseProfileLogin off and is kept.
  if (FUseProfileLogin) {
    FCurrentUsername = Profile()->Username;
    // Wiped before the assignment, which may free the old buffer with the password still in it.
    explicit_bzero(FCurrentPassword.data(), FCurrentPassword.size());
    FCurrentPassword = Profile()->Password();
  }
  TVfsHttpChallengeKind kind;
  TVfsHttpAuthTypes types;
  GetAuthResponse(c.Client, kind, types, nullptr);
  bool challenged = c.Challenged;
  if (kind == hckServer) {
    challenged = true;
    // Digest wins when both schemes are offered, because it does not send the password itself.
    // With Basic alone, FUseDigest becomes false and PerformDav uses Basic.
    if (!FCurrentUsername.empty() && (types.Contains(authBasic) || types.Contains(authDigest))) {
      FUseDigest = types.Contains(authDigest);
      FUseNTLM = false;
    } else {
      // No login fits the challenge, so name and password are dropped and PerformDav has none to
      // send.
      FUseDigest = false;
      FUseNTLM = types.Contains(authNTLM) && DvIsIntranet(BaseURL());
      FCurrentUsername.clear();
      explicit_bzero(FCurrentPassword.data(), FCurrentPassword.size());
      FCurrentPassword.clear();
    }
  }
  // Compared before the copies below overwrite the old values. Challenged counts too: after the
  // first challenge an unchanged login is sent for the first time.
  const bool changed = FUseDigest != c.Digest || FUseNTLM != c.NTLM || FCurrentUsername != c.User ||
                       FCurrentPassword != c.Password || challenged != c.Challenged;
  c.Digest = FUseDigest;
  c.NTLM = FUseNTLM;
  c.User = FCurrentUsername;
  explicit_bzero(c.Password.data(), c.Password.size());
  c.Password = FCurrentPassword;
  c.Challenged = challenged;
  // Called in a statement of its own, so that the proxy settings are updated even when the login
  // has already changed.
  const bool proxyChanged = UpdateProxyInfo(c.Client);
  return proxyChanged || changed;
}

// A proxy's challenge goes to the proxy prompt, which takes over ADone; in every other case the
// server's login is asked for.
void TVfsWebDAVResource::PromptForLoginInfo(TJobConnection* AConnection, TComponent* AOwner, TJobLoginDone ADone)
{
  TVfsHttpChallengeKind kind;
  TVfsHttpAuthTypes types;
  std::string realm;
  GetAuthResponse(Conn(AConnection).Client, kind, types, &realm);
  if (kind == hckProxy) {
    PromptForProxyInfo(AOwner, types, realm, std::move(ADone));
    return;
  }
  TVfsHttpLoginPrompt prompt;
  prompt.Server = BaseURL();
  prompt.Realm = realm;
  // Basic sends the password merely encoded. If Digest is offered, UpdateLoginInfo will choose it
  // and no warning is needed.
  prompt.WarnBasic = !types.Contains(authDigest);
  prompt.UserName = FCurrentUsername;
  prompt.Password = FCurrentPassword;
  prompt.ShowSave = true;
  prompt.Save = FUseProfileLogin;
  const auto wipe = VtOnScopeExit([&prompt] { explicit_bzero(prompt.Password.data(), prompt.Password.size()); });
  // The callback uses this, so the resource must still exist when the dialog answers.
  VfsShowHttpLoginDialog(AOwner, prompt, [this, Done = std::move(ADone)](const TVfsHttpLoginAnswer& AAnswer) {
    if (AAnswer.OK) {
      FCurrentUsername = AAnswer.UserName;
      explicit_bzero(FCurrentPassword.data(), FCurrentPassword.size());
      FCurrentPassword = AAnswer.Password;
      // Saving needs both the user's wish and the policy's leave. Otherwise the login stays in
      // this resource alone, and UpdateLoginInfo will not replace it from the profile.
      FUseProfileLogin = AAnswer.Save && Profile()->IsSecretPropSaved(TWebDAVProfile::ipPassword);
      if (FUseProfileLogin) {
        Profile()->Username = FCurrentUsername;
        Profile()->SetPassword(FCurrentPassword);
        Profile()->Save();
      }
    }
    // Called after the login is stored, so that a retry started from here finds the new values. A
    // cancelled dialog reports false.
    if (Done) Done(AAnswer.OK);
  });
}

// Depth is "0" for the resource alone, "1" for it and its direct children, and "infinity" for the
// whole tree below it.
std::vector<TVfsDavObject> TVfsWebDAVResource::PropFind(TConnection& C, TJob* AJob, const std::string& Url,
                                                       const char* Depth)
{
  std::string reply;
  TDavRequest r;
  r.Method = "PROPFIND";
  r.Url = Url;
  r.Headers = {std::string("Depth: ") + Depth, "Content-Type: application/xml; charset=utf-8"};
  r.Body = PropFindBody;
  r.Reply = &reply;
  r.Cap = MaxReplySize;
  long status = 0;
  PerformTrusting(AJob, [&] { status = PerformDav(C, AJob, r); });
  if (status >= 300 && status <= 399 && !Url.ends_with("/")) {
    // A folder named without its "/": asked again at its own URL (the
    // reply's Location is never followed).
    r.Url = Url + "/";
    PerformTrusting(AJob, [&] { status = PerformDav(C, AJob, r); });
  }
  // Any 2xx status goes on to the parser, which raises its own error when the body is no
  // multistatus.
  if (status != 207 && !Is2xx(status)) RaiseStatus(r.Url, status);
  return VfsReadDavMultistatus(reply);
}

TVfsDavObject TVfsWebDAVResource::GetStorageObjectForURL(TConnection& C, TJob* AJob, const std::string& Url)
{
  std::vector<TVfsDavObject> objects = PropFind(C, AJob, Url, "0");
  // A single object is taken whatever its href says, since Depth 0 asks about one resource only.
  if (objects.size() == 1) return objects.front();
  // With several objects the path decides, without a closing "/" on either side, because a server
  // may write a folder both ways. An empty list or no match raises an error.
  std::string wanted;
  VtParseURL(Url, nullptr, nullptr, nullptr, nullptr, nullptr, &wanted);
  if (wanted.ends_with("/")) wanted.pop_back();
  for (TVfsDavObject& o : objects) {
    std::string path = HrefPath(o.Href);
    if (path.ends_with("/")) path.pop_back();
    if (path == wanted) return o;
  }
  throw EVfsWebDAVError(VtLoadResString(SWebDAVUnexpectedResponse), 0);
}

IVfsEntryExRef TVfsWebDAVResource::GetEntryFromStorageObject(IVfsEntryEx* AParent, const std::string& AName,
                                                             const TVfsDavObject& O)
{
  // GetChild with true as its last argument is paired with EndUpdate; the guard keeps the pair
  // even if a setter throws.
  IVfsEntryExRef entry = AParent->GetChild(AName, O.Collection ? etDir : etFile, true);
  const auto end = VtOnScopeExit([&entry] { entry->EndUpdate(); });
  entry->SetSize(O.Collection ? 0 : O.Size);
  // The creation date stands in when the server gave no time of last change.
  entry->SetLastModified(VtTimeToDateTime(!IsNilTime(O.LastModified) ? O.LastModified : O.CreationDate));
  return entry;
}

// ARecursive goes both ways: on entry it asks for the whole tree, and on return it tells whether
// the whole tree was loaded.
void TVfsWebDAVResource::LoadDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                 bool& ARecursive)
{
  TConnection& c = Conn(AConnection);
  const std::string url = EntryToURL(AEntry);
  bool infinity = Profile()->Recursive() && ARecursive && FDepthInfinity != 1;
  std::vector<TVfsDavObject> objects;
  if (infinity) {
    try {
      objects = PropFind(c, AJob, url, "infinity");
      FDepthInfinity = 2;
    } catch (const EVfsWebDAVError& E) {
      // Login errors must reach the caller, and 404 concerns the folder itself; none of them says
      // anything about depth infinity. Others, such as 403 or a reply over the cap (code 0), lead
      // to a listing of one level.
      if (E.StatusCode == 401 || E.StatusCode == 407 || E.StatusCode == 404) throw;
      // Only the untried state turns into a refusal. After one success, a single failing folder
      // does not end recursive listing for the others.
      if (FDepthInfinity == 0) FDepthInfinity = 1;
      infinity = false;
      Log(Format("%s: no listing of depth infinity (%s); one level at a time", {GetLogSpec(AEntry), E.Message()}),
          lmtInfo);
    }
  }
  if (!infinity) objects = PropFind(c, AJob, url, "1");
  ARecursive = infinity;

  std::string base;
  VtParseURL(url, nullptr, nullptr, nullptr, nullptr, nullptr, &base);
  // Loading begins once the reply has been read, so a failed request does not touch the children
  // already known. The guard ends the load even if an item throws.
  AEntry->BeginLoad();
  const auto endLoad = VtOnScopeExit([&] { AEntry->EndLoad(infinity ? TVfsEndLoadOptions{eloRecursive} : TVfsEndLoadOptions{}); });
  for (const TVfsDavObject& o : objects) {
    const std::string path = HrefPath(o.Href);
    std::string rest;
    if (!VfsDavRelativePath(path, base, infinity, rest)) {
      // A listing also names the folder itself, which is passed over silently. Other refused items
      // are logged, so that a missing entry can be explained.
      std::string bare = path;
      if (bare.ends_with("/")) bare.pop_back();
      if (bare != (base.ends_with("/") ? base.substr(0, base.size() - 1) : base))
        Log(Format("%s: skipped the listed item \"%s\"", {GetLogSpec(AEntry), VfsPrintableText(o.Href)}), lmtInfo);
      continue;
    }
    if (!infinity) {
      GetEntryFromStorageObject(AEntry, rest, o);
      continue;
    }
    // Folders on the way are fetched or made as needed, so the order of the listing does not
    // matter. For "a/b/c.txt", parent moves to a and then b, and name ends as "c.txt".
    IVfsEntryExRef parent(AEntry);
    std::string name = GetNextPathName(rest);
    while (!rest.empty()) {
      parent = parent->GetChild(name, etDir, false);
      parent->BeginLoad();
      name = GetNextPathName(rest);
    }
    GetEntryFromStorageObject(parent.get(), name, o);
  }
}

// Follows entries already known as far as they go, then asks the server once for the full path. An
// empty path gives the root without a request. ARemaining stays empty, because the path is either
// found whole or an exception is raised.
IVfsEntryExRef TVfsWebDAVResource::GetEntry(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                            const std::string& APath, std::string& ARemaining)
{
  ARemaining.clear();
  std::string path = DvExtractURLPath(APath);
  while (path.ends_with("/")) path.pop_back();
  // The path counts from the base URL, so the search starts at the root, whatever entry was passed
  // in.
  IVfsEntryExRef root(AEntry);
  while (IVfsEntryExRef parent = root->ParentEx()) root = parent;
  std::vector<std::string> names;
  for (std::string rest = path; !rest.empty();) {
    std::string name = GetNextPathName(rest);
    if (!VfsIsValidRemoteName(name)) throw EVfsWebDAVError(Format("Invalid path: %s", {path}), 0);
    names.push_back(std::move(name));
  }
  IVfsEntryExRef cur = root;
  std::size_t found = 0;
  for (; found < names.size(); ++found) {
    IVfsEntryExRef child;
    if (!cur->IsContainer() || !cur->FindChild(names[found], child, false)) break;
    cur = child;
  }
  if (found == names.size()) return cur;
  std::string url = VtAddURLSlash(BaseURL());
  for (std::size_t i = 0; i < names.size(); ++i) url += (i ? "/" : "") + VtURLPercentEncode(names[i]);
  // Asked before any folder is made, so that a path the server does not know leaves no invented
  // entries behind.
  const TVfsDavObject object = GetStorageObjectForURL(Conn(AConnection), AJob, url);
  // The folders between must exist if the last name does, so they are not asked for. With names a,
  // b, c and found at 1, only b is made here, and c is written from the object.
  for (std::size_t i = found; i + 1 < names.size(); ++i) cur = cur->GetChild(names[i], etDir, false);
  return GetEntryFromStorageObject(cur.get(), names.back(), object);
}

void TVfsWebDAVResource::Freshen(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry)
{
  // AEntry must have a parent, since the object is written through the parent's child of the same
  // name.
  const TVfsDavObject object = GetStorageObjectForURL(Conn(AConnection), AJob, EntryToURL(AEntry));
  GetEntryFromStorageObject(AEntry->ParentEx().get(), AEntry->Name(), object);
}

// Runs after a change that has already succeeded, so a failed query must not make that change look
// failed. It opens no update of its own; its callers hold the guard that ends theirs.
void TVfsWebDAVResource::TryFreshen(TConnection& C, TJob* AJob, IVfsEntryEx* AEntry)
{
  try {
    const TVfsDavObject object = GetStorageObjectForURL(C, AJob, EntryToURL(AEntry));
    AEntry->SetSize(object.Collection ? 0 : object.Size);
    AEntry->SetLastModified(
        VtTimeToDateTime(!IsNilTime(object.LastModified) ? object.LastModified : object.CreationDate));
  } catch (...) {
    VtNotifyIfBadException();
  }
}

void TVfsWebDAVResource::GetStream(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                   TStream* AStream)
{
  TConnection& c = Conn(AConnection);
  const std::shared_ptr<void> progress = InitReceiveProgress(c.Client, AJob);
  TDavRequest r;
  r.Url = EntryToURL(AEntry);
  r.Download = AStream;
  const std::int64_t start = AStream->Position();
  long status = 0;
  PerformTrusting(AJob, [&] {
    // The request may run more than once, so each run returns to the start and cuts off what an
    // earlier one wrote. Data before the start is kept.
    AStream->SetPosition(start);
    AStream->SetSize(start);
    status = PerformDav(c, AJob, r);
  });
  if (!Is2xx(status)) RaiseStatus(r.Url, status);
}

void TVfsWebDAVResource::PutStream(TJobConnection* AConnection, TResourceJob* AJob, TStream* AStream,
                                   IVfsEntryEx* ADestDir, const std::string& AName, IVfsEntry* ATemplate)
{
  TConnection& c = Conn(AConnection);
  TDavRequest r;
  r.Url = EntryToURL(ADestDir, AName);
  r.Upload = AStream;
  std::string reply;
  r.Reply = &reply;
  // The text of the reply is not used; the cap of 1 << 20, or 1048576 bytes, bounds what is kept
  // of it.
  r.Cap = 1u << 20;
  const std::int64_t start = AStream->Position();
  long status = 0;
  {
    // The inner block lets go of the progress object before the follow-up requests on the same
    // client.
    const std::shared_ptr<void> progress = InitSendProgress(c.Client, AJob);
    PerformTrusting(AJob, [&] {
      // Each run must send the content from its beginning, wherever an earlier run left the
      // stream.
      AStream->SetPosition(start);
      status = PerformDav(c, AJob, r);
    });
  }
  if (!Is2xx(status)) RaiseStatus(r.Url, status);
  IVfsEntryExRef entry = ADestDir->GetChild(AName, etFile, true);
  const auto end = VtOnScopeExit([&entry] { entry->EndUpdate(); });
  // FSetTimeSupport is 1 once the server has failed to take a time and 2 once it has taken one. At
  // 1 the attempt is skipped, which saves a request for every file.
  if (FSetTimeSupport != 1 && ATemplate && !IsNilTime(DateTimeToVtTime(ATemplate->LastModified()))) {
    try {
      SetLastModified(AConnection, AJob, entry.get(), ATemplate->LastModified());
      FSetTimeSupport = 2;
    } catch (const EJobCancelled&) {
      // A cancelled job says nothing about the server, so it must neither be swallowed nor counted
      // as missing support.
      throw;
    } catch (...) {
      Log(Format("%s: the server keeps its own time", {GetLogSpec(entry.get())}), lmtInfo);
      if (FSetTimeSupport == 0) FSetTimeSupport = 1;
    }
  }
  // Only the part from the start was sent, so only that part counts. The time is set to 0 until
  // TryFreshen brings the server's own; if that fails, no possibly wrong time is shown.
  entry->SetSize(AStream->Size() - start);
  entry->SetLastModified(0);
  TryFreshen(c, AJob, entry.get());
  entry->ContentChanged();
}

void TVfsWebDAVResource::MakeDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* ADestDir,
                                 const std::string& AName, IVfsEntry* /*ATemplate*/, TVfsCopyOptions /*AOptions*/)
{
  TConnection& c = Conn(AConnection);
  TDavRequest r;
  r.Method = "MKCOL";
  r.Url = EntryToURL(ADestDir, AName) + "/";
  std::string reply;
  r.Reply = &reply;
  r.Cap = 1u << 20;
  long status = 0;
  PerformTrusting(AJob, [&] { status = PerformDav(c, AJob, r); });
  if (!Is2xx(status)) RaiseStatus(r.Url, status);
  IVfsEntryExRef entry = ADestDir->GetChild(AName, etDir, true);
  const auto end = VtOnScopeExit([&entry] { entry->EndUpdate(); });
  // A folder just made is empty, so an empty load records that without a listing.
  entry->BeginLoad();
  entry->EndLoad({});
  TryFreshen(c, AJob, entry.get());
}

void TVfsWebDAVResource::DeleteFile(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                    bool /*AToRecycleBin*/)
{
  TConnection& c = Conn(AConnection);
  TDavRequest r;
  r.Method = "DELETE";
  r.Url = EntryToURL(AEntry);
  std::string reply;
  r.Reply = &reply;
  r.Cap = 1u << 20;
  long status = 0;
  PerformTrusting(AJob, [&] { status = PerformDav(c, AJob, r); });
  // A 207 names members that could not be deleted.
  if (!Is2xx(status) || status == 207) RaiseStatus(r.Url, status == 207 ? 424 : status);
  // Reached only when everything is gone. A 207 lies within 2xx but is raised as 424, so a folder
  // deleted in part keeps its entry.
  AEntry->ParentEx()->RemoveChild(AEntry);
}

void TVfsWebDAVResource::RemoveDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                   bool AToRecycleBin)
{
  // DELETE on a folder takes its whole content along, which is why files and folders share one
  // path and Features includes vrfDeleteTree.
  DeleteFile(AConnection, AJob, AEntry, AToRecycleBin);
}

void TVfsWebDAVResource::MoveObject(TConnection& C, TJob* AJob, IVfsEntryEx* AEntry, const std::string& DestUrl)
{
  TDavRequest r;
  r.Method = "MOVE";
  r.Url = EntryToURL(AEntry);
  // "Overwrite: F" makes the server refuse when the target exists; without the header, the
  // protocol's default is to replace it.
  r.Headers = {"Destination: " + DestUrl, "Overwrite: F"};
  std::string reply;
  r.Reply = &reply;
  r.Cap = 1u << 20;
  long status = 0;
  PerformTrusting(AJob, [&] { status = PerformDav(C, AJob, r); });
  if (!Is2xx(status) || status == 207) RaiseStatus(r.Url, status == 207 ? 424 : status);
}

void TVfsWebDAVResource::Rename(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                const std::string& ANewName)
{
  MoveObject(Conn(AConnection), AJob, AEntry, EntryToURL(AEntry->ParentEx().get(), ANewName));
  // Renamed last, because MoveObject builds the source URL from the entry's current name.
  AEntry->SetName(ANewName, false);
}

void TVfsWebDAVResource::MoveTo(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                IVfsEntryEx* ADestDir, const std::string& ANewName)
{
  MoveObject(Conn(AConnection), AJob, AEntry, EntryToURL(ADestDir, ANewName));
  IVfsEntryExRef moved = ADestDir->GetChild(ANewName, AEntry->EntryType(), true);
  // The new entry is filled from the old one without another request, so the old one must stay
  // until this is done.
  moved->CloneFrom(AEntry);
  moved->EndUpdate();
  AEntry->ParentEx()->RemoveChild(AEntry);
}

// AName becomes part of the element names as it is, so it must be a valid DAV: property name.
// AValue is escaped and may hold any text.
void TVfsWebDAVResource::ChangeProperty(TConnection& C, TJob* AJob, IVfsEntryEx* AEntry, const std::string& AName,
                                        const std::string& AValue)
{
  TDavRequest r;
  r.Method = "PROPPATCH";
  r.Url = EntryToURL(AEntry);
  r.Headers = {"Content-Type: application/xml; charset=utf-8"};
  r.Body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:propertyupdate xmlns:D=\"DAV:\"><D:set><D:prop><D:" + AName +
           ">" + VfsXmlEscaped(AValue) + "</D:" + AName + "></D:prop></D:set></D:propertyupdate>\n";
  std::string reply;
  r.Reply = &reply;
  r.Cap = 1u << 20;
  long status = 0;
  PerformTrusting(AJob, [&] { status = PerformDav(C, AJob, r); });
  if (!Is2xx(status)) RaiseStatus(r.Url, status);
  // Another 2xx status has no inner result to read and counts as success.
  if (status != 207) return;
  const TNsElement root = ReadReply(reply);
  std::vector<std::string> lines;
  if (root.Ns == DavNs && root.Local == "multistatus")
    for (const TNsElement& response : root.Children)
      if (response.Ns == DavNs && response.Local == "response")
        for (const TNsElement& propstat : response.Children)
          if (propstat.Ns == DavNs && propstat.Local == "propstat")
            if (const TNsElement* s = propstat.Find("status")) lines.push_back(s->Text);
  // One property was sent, so exactly one status is expected; none or several cannot be matched to
  // it.
  if (lines.size() != 1) throw EVfsWebDAVError(VtLoadResString(SWebDAVInvalidXML), 0);
  const int inner = StatusOfLine(lines.front());
  if (inner < 0) throw EVfsWebDAVError(VtLoadResString(SWebDAVInvalidXML), 0);
  // A 207 comes even when the property was refused, so the inner status decides: "HTTP/1.1 403
  // Forbidden" raises an error with code 403.
  if (!Is2xx(inner)) throw EVfsWebDAVError(VtLoadResString(SWebDAVProtocolError), static_cast<std::uint32_t>(inner));
}

void TVfsWebDAVResource::SetLastModified(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                         TDateTime ATime)
{
  // Entries keep local time, while the "Z" in the text promises UTC. For 5 March 2024, 07:08:09
  // UTC, the text is "2024-03-05T07:08:09Z"; milliseconds are dropped.
  const TVtTime utc = VtLocalTimeToUTC(DateTimeToVtTime(ATime));
  int y, mo, d, h, mi, s, ms;
  VtDecodeDate(utc, y, mo, d);
  VtDecodeTime(utc, h, mi, s, ms);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", y, mo, d, h, mi, s);
  ChangeProperty(Conn(AConnection), AJob, AEntry, "getlastmodified", text);
  // Reached only if the server took the value, since ChangeProperty throws otherwise.
  AEntry->SetLastModified(ATime);
}

bool VfsRegisterWebDAV(TVfsManager& Manager, const TDvAdminPolicies& Policies)
{
  return VfsRegisterCloudResource<TWebDAVProfile, TVfsWebDAVResource>(Manager, Policies);
}
