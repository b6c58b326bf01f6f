/*
 * Turns paths below a repository URL into runs of the svn client and turns the client's XML back
 * into entries of the in-memory tree. Specs are split and joined by SvnEncodeSpec and
 * SvnParseSpec, which must agree on how "@" ends a path. GetEntry, LoadDir and GetStream meet in
 * RunSvn, which finds the program, adds credentials, runs it and maps a failure to a cancel, login
 * or general error. A login error leads the pool to PromptForLoginInfo, whose answer lands in the
 * profile and is used by the next run. GetEntry must succeed once before the root and an unnamed
 * profile's URL count as settled.
 */
#include "VfsSvn.h"

#include "DvAdminPolicies.h"
#include "DvJobs.h"
#include "DvSpecStrings.h"
#include "VfsEntryImpl.h"
#include "VfsManagerImpl.h"
#include "VfsRemotePrompts.h"
#include "VfsUnixAttrs.h"
#include "VtFileAPIRun.h"
#include "VtHTTPSClient.h"
#include "VtScopeGuard.h"
#include "VtStreams.h"
#include "VtStrProcs.h"
#include "VtTime.h"
#include "VtUtf8.h"
#include "VtXML.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <string_view>

#include <unistd.h>

// Username and Password are left out of this list on purpose of storage: a field named here
// becomes a persistent property of the profile.
constinit const TVtPersistentClassRec TSVNProfile::ClassRec = VtClassRec<TSVNProfile>("TSVNProfile", [] {
  return VtProps(VtProp<&TSVNProfile::Revision>("Revision"), VtProp<&TSVNProfile::URL>("URL"));
});

namespace {

bool StartsWithText(std::string_view S, std::string_view Prefix)
{
  return S.size() >= Prefix.size() && VtAsciiSameText(S.substr(0, Prefix.size()), Prefix);
}

bool ContainsText(std::string_view S, std::string_view Part)
{
  // An empty Part is found in whatever S holds, even in an empty S. The loop below adds instead of
  // subtracting, so its unsigned bound cannot wrap.
  if (Part.size() > S.size()) return false;
  for (std::size_t i = 0; i + Part.size() <= S.size(); ++i)
    if (VtAsciiSameText(S.substr(i, Part.size()), Part)) return true;
  return false;
}

// Makes prefix tests stop at a name's end: "repo/" is no prefix of "repository/". An empty S
// becomes "/", so a caller for whom empty means "no base" has to test for that first, as
// SpecToPath does.
std::string WithTrailingSlash(std::string S)
{
  if (S.empty() || S.back() != '/') S += '/';
  return S;
}

[[noreturn]] void RaiseInvalidURL(const std::string& AText)
{
  throw EResourceError(VtLoadResString(SSvnInvalidURL) + " " + VtUtf8Escaped(VtURLWithoutPassword(AText)));
}

[[noreturn]] void RaiseInvalidXML() { throw ESVNInvalidXML(VtLoadResString(SSvnInvalidXML)); }

TVtXMLElement* ChildElement(TVtXMLNode* AParent, std::string_view AName)
{
  return AParent ? AParent->ElementOf(AName) : nullptr;
}

// An absent element is no text; a present one holds exactly one text node.
bool ReadText(TVtXMLNode* AParent, std::string_view AName, std::string& AText)
{
  TVtXMLElement* e = ChildElement(AParent, AName);
  if (!e) return false;
  if (e->ChildCount() != 1 || e->Child(0)->Kind() != xmlText) RaiseInvalidXML();
  AText = e->Child(0)->Val();
  return true;
}

// Passes over the prolog, comments and white space around elements. The cast holds because the
// kind was checked; the answer is null when there is no element, and belongs to the tree.
TVtXMLElement* FirstChildElement(TVtXMLNode* ANode)
{
  for (int i = 0; i < ANode->ChildCount(); ++i)
    if (ANode->Child(i)->Kind() == xmlElement) return static_cast<TVtXMLElement*>(ANode->Child(i));
  return nullptr;
}

// Authors' ids by name: a listing asks the user database once per author.
using TSvnOwners = std::map<std::string, std::uint32_t, std::less<>>;

// Builds (or updates) the child AName of AParent from an "entry" element.
IVfsEntryExRef EntryFromXml(TVtXMLElement* AEntry, IVfsEntryEx* AParent, const std::string& AName,
                            TSvnOwners& AOwners)
{
  // A kind other than these two is kept as an entry of unknown type instead of failing the reply.
  const std::string kind = AEntry->AttrStr("kind");
  const TVfsEntryType type = kind == "file" ? etFile : kind == "dir" ? etDir : etUnknown;
  TVtXMLElement* commit = ChildElement(AEntry, "commit");
  // Revision, author and date are all read from "commit", so an entry without it cannot be filled
  // in; its author and date may be missing.
  if (!commit) RaiseInvalidXML();
  std::string size, author, date;
  // A listing writes the size as an element, "svn info" as an attribute.
  bool hasSize = ReadText(AEntry, "size", size);
  if (!hasSize && AEntry->AttrOf("size")) {
    size = AEntry->AttrStr("size");
    hasSize = true;
  }
  const bool hasAuthor = ReadText(commit, "author", author);
  const bool hasDate = ReadText(commit, "date", date);
  IVfsEntryExRef child = AParent->GetChild(AName, type, true);
  // Ends the update that GetChild began, also when one of the setters below throws.
  const auto done = VtOnScopeExit([&child] { child->EndUpdate(); });
  // This is the revision of the entry's last change, which can be older than the revision the
  // profile shows.
  child->SetVcsVersion(commit->AttrStr("revision"));
  // -1 stands for an unknown size. The whole text must be a number: "12x" stops at "x" and stays
  // -1, an empty attribute is refused before its 0 could count, and a number beyond 64 bits sets
  // errno, which is cleared first because strtoll does not reset it.
  std::int64_t bytes = -1;
  if (hasSize) {
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(size.c_str(), &end, 10);
    if (!size.empty() && end && *end == '\0' && errno == 0 && n >= 0) bytes = n;
  }
  child->SetSize(bytes);
  std::uint32_t owner = VFS_UNKNOWN_ID;
  if (hasAuthor) {
    // The result is cached whatever it is, so a name the system does not know is not looked up
    // again either.
    auto it = AOwners.find(author);
    if (it == AOwners.end()) it = AOwners.emplace(author, StrToUnixOwner(author)).first;
    owner = it->second;
  }
  child->SetUnixOwner(owner);
  // Stays 0 when the date is missing or cannot be read; otherwise the client's UTC time is turned
  // into local time.
  TDateTime modified = 0;
  if (hasDate)
    if (const TVtTime t = VtTimeOfDigitStr(date); t != 0) modified = VtTimeToDateTime(VtUTCToLocalTime(t));
  child->SetLastModified(modified);
  return child;
}

// Output of "svn list --xml" read while the client still writes it: each run
// of complete "entry" elements is read by the XML reader on its own (inside
// a "list" element) and becomes entries of Folder at once, so reading the
// reply overlaps the client's work; Finish reads the document around the
// entries (its prolog, "lists" and "list") once the client ended well. The
// client writes "<" in names and attributes as a reference, so the text
// "</entry>" only ever ends an element.
class TSvnListReader final : public TStream {
public:
  // Both arguments are borrowed and must outlive the reader; LoadDir keeps them on its stack
  // around the run.
  TSvnListReader(IVfsEntryEx* AFolder, TSvnOwners& AOwners) : FFolder(AFolder), FOwners(AOwners) {}

  std::int64_t Read(void*, std::int64_t) override { return 0; }
  // A chunk may end anywhere, even inside a tag, so it is appended first and only complete entries
  // are taken out. Bad XML raises ESVNInvalidXML from here, in the middle of the client's run.
  std::int64_t Write(const void* Buffer, std::int64_t Count) override
  {
    FText.append(static_cast<const char*>(Buffer), static_cast<std::size_t>(Count));
    FWritten += Count;
    Consume();
    return Count;
  }
  std::int64_t Seek(std::int64_t, TSeekOrigin) override { return FWritten; }
  void SetSize(std::int64_t) override {}

  // Call it once the run has succeeded. With the entries cut out, the head and the rest should
  // form a small document such as "<lists><list></list></lists>"; output that broke off leaves an
  // open element, which fails to load. An empty folder passes with no entries.
  void Finish()
  {
    Consume();
    // What is left holds no entry: the prolog and the list's own element.
    TVtXMLTree tree;
    Load(tree, FHead + FText);
    TVtXMLElement* root = FirstChildElement(&tree);
    TVtXMLElement* list = ChildElement(root, "list");
    // An entry still present here was not closed by "</entry>" and so was not added to the folder;
    // raising keeps it from being dropped silently.
    if (!list || list->ElementOf("entry")) RaiseInvalidXML();
  }

private:
  static void Load(TVtXMLTree& ATree, const std::string& AText)
  {
    TVtFixedMemoryStream stream(AText.data(), static_cast<std::int64_t>(AText.size()));
    // Gives callers one error type for bad output, a descendant of ESVNError, whatever the XML
    // reader found.
    try {
      ATree.LoadFromStream(stream);
    } catch (const EVtXMLError&) {
      RaiseInvalidXML();
    }
  }

  void Consume()
  {
    // The entries start after the list's start tag.
    if (!FHeadDone) {
      // The character after "<list" decides between "<list" and "<lists". If the buffer ends right
      // there, or before the tag's ">", nothing is removed and the next write searches again.
      std::size_t list = FText.find("<list");
      // Not "<lists".
      while (list != std::string::npos && list + 5 < FText.size() && FText[list + 5] == 's')
        list = FText.find("<list", list + 5);
      const std::size_t end = list == std::string::npos || list + 5 >= FText.size() ? std::string::npos
                                                                                    : FText.find('>', list);
      if (end == std::string::npos) return;
      // Kept for Finish, which needs the start tags to match the end tags that arrive last.
      FHead = FText.substr(0, end + 1);
      FText.erase(0, end + 1);
      FHeadDone = true;
    }
    constexpr std::string_view Close = "</entry>";
    // Searching from the end takes a whole batch in one parse. With
    // "<entry>A</entry><entry>B</ent" in the buffer, A is read now and "<entry>B</ent" waits for
    // the next write.
    const std::size_t last = FText.rfind(Close);
    if (last == std::string::npos) return;
    const std::size_t end = last + Close.size();
    TVtXMLTree tree;
    // Several entries side by side are no XML document, so they get a single root of their own.
    Load(tree, "<list>" + FText.substr(0, end) + "</list>");
    FText.erase(0, end);
    TVtXMLElement* list = FirstChildElement(&tree);
    for (int i = 0; i < list->ChildCount(); ++i) {
      TVtXMLNode* item = list->Child(i);
      // White space between the entries arrives as text nodes and is passed over here.
      if (item->Kind() != xmlElement || item->Id() != "entry") continue;
      std::string name;
      if (!ReadText(item, "name", name)) continue;
      // The name comes from the repository and is about to become a name in the tree, so one that
      // is not valid there ends the listing.
      if (!VfsIsValidEntryName(name)) RaiseInvalidXML();
      EntryFromXml(static_cast<TVtXMLElement*>(item), FFolder, name, FOwners);
    }
  }

  IVfsEntryEx* FFolder;
  TSvnOwners& FOwners;
  // FHead is the text up to and including the list's start tag; FText is what came after it and
  // has not been read yet. Until FHeadDone is set, FText holds everything.
  std::string FHead, FText;
  bool FHeadDone = false;
  std::int64_t FWritten = 0;
};

// The path's names percent-encoded for the client (names keep "%", "#",
// "?" and blanks).
std::string EncodePath(const std::string& APath)
{
  // GetNextPathName takes the first name off rest, which ends the loop. Encoding name by name
  // keeps the "/" between them: "a b/c#d" becomes "a%20b/c%23d".
  std::string result, rest = APath;
  while (!rest.empty()) {
    const std::string name = GetNextPathName(rest);
    if (!result.empty()) result += '/';
    result += VtURLPercentEncode(name);
  }
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// Specs

std::string SvnEncodeSpec(const std::string& AURL, const std::string& APath, const std::string& ARevision)
{
  std::string r = AURL;
  if (!r.empty() && !StartsWithText(r, "svn")) r = "svn+" + r;
  if (!APath.empty()) r = VtAddURLSlash(r) + APath;
  // SvnParseSpec cuts at the last "@". Without the bare "@", the path "a@b" would come back as
  // path "a" at revision "b"; written as "a@b@" it comes back whole with an empty revision.
  if (!ARevision.empty())
    r += "@" + ARevision;
  else if (APath.find('@') != std::string::npos)
    r += "@";
  return r;
}

bool SvnParseSpec(const std::string& ASpec, std::string* AURL, std::string* AServer, std::string* APath,
                  std::string* ARevision, std::string* AUser, std::string* APassword)
{
  // Cleared before the first return, so a caller that gets false finds empty strings and no
  // leftovers.
  for (std::string* out : {AURL, AServer, APath, ARevision, AUser, APassword})
    if (out) out->clear();
  std::string scheme, user, password, host, path, query;
  int port = -1;
  const auto wipe = VtOnScopeExit([&password] { DvWipeString(password); });
  if (!VtParseURL(ASpec, &scheme, &user, &password, &host, &port, &path, &query)) return false;
  if (!StartsWithText(scheme, "svn")) return false;
  // Lower case first, because the prefix tests on the next line compare exactly: "SVN+HTTPS" must
  // also lose its "svn+".
  for (char& c : scheme) c = VtAsciiLower(c);
  // "svn+https" becomes "https", the scheme the client expects, while "svn+ssh" is one of the
  // client's own schemes and stays.
  if (scheme.starts_with("svn+") && scheme != "svn+ssh") scheme.erase(0, 4);
  // A "?" belongs to the path: repositories have no queries.
  if (!query.empty()) path += "?" + VtPercentDecode(query);
  std::string revision;
  // The last "@" counts, so "a@b@7" is the file "a@b" at revision 7.
  if (const std::size_t at = path.rfind('@'); at != std::string::npos) {
    revision = path.substr(at + 1);
    path.resize(at);
  }
  if (AURL) *AURL = VtEncodeURL(scheme, {}, {}, host, port, path);
  if (AServer) *AServer = VtEncodeURL(scheme, {}, {}, host, port, {});
  if (APath) *APath = path;
  if (ARevision) *ARevision = revision;
  if (AUser) *AUser = user;
  if (APassword) *APassword = password;
  return true;
}

// ---------------------------------------------------------------------------
// The profile

TSVNProfile::~TSVNProfile() { DvWipeString(Password); }

std::string TSVNProfile::ClassTitle() const { return VtLoadResString(SSvnProfileTitle); }

std::string TSVNProfile::GetLogSpec() const { return SvnEncodeSpec(URL, {}, Revision); }

std::string TSVNProfile::GetAutoShortNameEx() const
{
  std::size_t end = URL.size();
  while (end > 0 && URL[end - 1] == '/') --end;
  std::string name;
  for (;;) {
    const std::size_t slash = URL.rfind('/', end == 0 ? 0 : end - 1);
    const std::size_t start = slash == std::string::npos || end == 0 ? 0 : slash + 1;
    name = URL.substr(start, end - start);
    if (slash == std::string::npos || end == 0 ||
        !(VtAsciiSameText(name, "trunk") || VtAsciiSameText(name, "tags") || VtAsciiSameText(name, "branches")))
      break;
    end = slash;
    while (end > 0 && URL[end - 1] == '/') --end;
  }
  // A scheme or host alone is no folder name.
  if (name.empty() || name.find(':') != std::string::npos) return TProfile::GetAutoShortNameEx();
  return Revision.empty() ? name : name + "@" + Revision;
}

// ---------------------------------------------------------------------------
// The resource

TVfsSVNResource::TVfsSVNResource(std::unique_ptr<TSVNProfile> AProfile) : TVfsCloudResource(std::move(AProfile)) {}

TVfsSVNResource::~TVfsSVNResource()
{
  // Done here because the base destructor runs after this class's members are gone, and virtual
  // calls made there no longer reach the overrides of this class.
  if (!Finalized()) Finalize();
}

std::string TVfsSVNResource::PathToURL(const std::string& APath)
{
  // The client takes the text after the last "@" as the revision. The "@" is added even when
  // Revision is empty, so an "@" inside a file name is not mistaken for that mark.
  return VtAddURLSlash(Profile()->URL) + EncodePath(APath) + "@" + Profile()->Revision;
}

std::string TVfsSVNResource::EntryToURL(IVfsEntry* AEntry) { return PathToURL(EntryToPath(AEntry)); }

std::string TVfsSVNResource::GetSpec(IVfsEntry* AEntry)
{
  if (!Profile()->GetUnnamed()) return TVfsCloudResource::GetSpec(AEntry);
  return SvnEncodeSpec(Profile()->URL, EntryToPath(AEntry), Profile()->Revision);
}

std::string TVfsSVNResource::GetLogSpec(IVfsEntry* AEntry)
{
  // Same spec as GetSchemeSpec, but escaped for the log; the escaped form is for display, not for
  // parsing.
  return VtUtf8Escaped(SvnEncodeSpec(Profile()->URL, EntryToPath(AEntry), Profile()->Revision));
}

std::string TVfsSVNResource::GetSchemeSpec(IVfsEntry* AEntry)
{
  return SvnEncodeSpec(Profile()->URL, EntryToPath(AEntry), Profile()->Revision);
}

std::string TVfsSVNResource::GetLogSpec(const std::string& ASpec)
{
  std::string path;
  if (DvParseProfileSpec(ASpec, nullptr, &path)) return VtUtf8Escaped(VtAddURLSlash(Profile()->URL) + path);
  return VtUtf8Escaped(VtURLWithoutPassword(ASpec));
}

std::string TVfsSVNResource::SpecToPath(const std::string& ASpec)
{
  std::string path;
  if (DvParseProfileSpec(ASpec, nullptr, &path)) return path;
  std::string base;
  if (!VtParseURL(Profile()->URL, nullptr, nullptr, nullptr, nullptr, nullptr, &base)) RaiseInvalidURL(Profile()->URL);
  if (!base.empty()) base = WithTrailingSlash(base);
  if (!SvnParseSpec(ASpec, nullptr, nullptr, &path)) RaiseInvalidURL(ASpec);
  if (path.starts_with(base)) return path.substr(base.size());
  // The spec names the profile's folder itself without a closing slash, which is the root and thus
  // an empty path.
  if (WithTrailingSlash(path) == base) return {};
  RaiseInvalidURL(ASpec);
}

IVfsEntryExRef TVfsSVNResource::GetEntry(TJobConnection* /*AConnection*/, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                         const std::string& APath, std::string& ARemaining)
{
  ARemaining.clear();
  // SpecToPath answers paths counted from the profile URL, so the walk starts at the root whatever
  // entry was passed in.
  IVfsEntryExRef root(AEntry);
  while (IVfsEntryExRef parent = root->ParentEx()) root = parent;
  const auto split = [](std::string APathText) {
    std::vector<std::string> names;
    while (!APathText.empty())
      if (std::string name = GetNextPathName(APathText); !name.empty()) names.push_back(std::move(name));
    return names;
  };
  std::string path = SpecToPath(APath);
  std::vector<std::string> names = split(path);
  // The tree in memory first.
  IVfsEntryExRef entry = root;
  // After the loop, pending is the index of the first name not found in memory and entry is the
  // deepest folder reached.
  std::size_t pending = 0;
  for (; pending < names.size(); ++pending) {
    IVfsEntryExRef child;
    if (!entry->IsContainer() || !entry->FindChild(names[pending], child, false)) break;
    entry = child;
  }
  // The root exists in memory before anyone asked the server, so it is answered from there only
  // after one successful "svn info".
  if (pending == names.size() && (entry != root || FRootVerified)) return entry;

  TVtXMLTree tree;
  TVtXMLElement* info = RunSvnXml("info", PathToURL(path), tree, AJob);
  if (!info->FirstChild() || info->FirstChild()->Kind() != xmlElement) RaiseInvalidXML();
  if (Profile()->GetUnnamed() && !FRootVerified) {
    if (TVtXMLNode* repoRoot = tree.NodeOf("info/entry/repository/root/text()")) {
      Profile()->URL = repoRoot->Val();
      path = SpecToPath(APath);
      names = split(path);
      entry = root;
      pending = 0;
    }
  }
  // Reached only when the client answered, so a refused login leaves the flag unset and the retry
  // settles the URL.
  FRootVerified = true;
  // The path is the root itself: there is no last name to build an entry for.
  if (pending == names.size()) return entry;
  // The folders on the way are created without asking, since the client just confirmed a path
  // below them. The last name is left for the XML, which knows its type.
  for (; pending + 1 < names.size(); ++pending) {
    entry = entry->GetChild(names[pending], etDir, false);
  }
  auto* first = static_cast<TVtXMLElement*>(info->FirstChild());
  TSvnOwners owners;
  return EntryFromXml(first, entry.get(), names.back(), owners);
}

void TVfsSVNResource::LoadDir(TJobConnection* /*AConnection*/, TResourceJob* AJob, IVfsEntryEx* AEntry,
                              bool& ARecursive)
{
  // The client lists one level, so folders below still have to be loaded on their own.
  ARecursive = false;
  // A failed run keeps what the folder held (EndLoad while unwinding).
  AEntry->BeginLoad();
  const auto done = VtOnScopeExit([AEntry] { AEntry->EndLoad(); });
  TSvnOwners owners;
  TSvnListReader reader(AEntry, owners);
  // Entries appear in the folder during this call; Finish afterwards only checks that the document
  // around them was complete.
  RunSvn({"list", "--xml", EntryToURL(AEntry)}, &reader, AJob);
  reader.Finish();
}

void TVfsSVNResource::GetStream(TJobConnection* /*AConnection*/, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                TStream* AStream)
{
  // The listed size: memory for the whole file at once.
  if (auto* memory = dynamic_cast<TMemoryStream*>(AStream); memory && AEntry->Size() > 0)
    memory->Reserve(memory->Position() + AEntry->Size());
  // The content goes straight into the caller's stream, so a run that fails midway may have
  // written part of it.
  RunSvn({"cat", EntryToURL(AEntry)}, AStream, AJob);
}

TVtXMLElement* TVfsSVNResource::RunSvnXml(const std::string& ACommand, const std::string& AURL, TVtXMLTree& ATree,
                                          TResourceJob* AJob)
{
  TMemoryStream output;
  RunSvn({ACommand, "--xml", AURL}, &output, AJob);
  // Writing left the position at the end, where the XML reader would find nothing.
  output.Seek(0, TSeekOrigin::soBeginning);
  try {
    ATree.LoadFromStream(output);
  } catch (const EVtXMLError&) {
    RaiseInvalidXML();
  }
  TVtXMLElement* root = FirstChildElement(&ATree);
  if (!root) RaiseInvalidXML();
  return root;
}

// AArguments must not be empty, as its last item is split off as the URL. {"list", "--xml", URL}
// runs as: svn list --xml, then the options added here, then "--" and URL.
void TVfsSVNResource::RunSvn(const std::vector<std::string>& AArguments, TStream* AOutput, TResourceJob* AJob)
{
  TSVNProfile& profile = *Profile();
  // The search happens once per resource and its result is kept; the access check below is
  // repeated on each run, so a program removed later is still noticed.
  if (FSvnLocation == 0) {
    FSvnProgram = VtWhich("svn");
    FSvnLocation = FSvnProgram.empty() ? 2 : 1;
    if (FSvnLocation == 2) FSvnProgram = "/usr/local/bin/svn";
  }
  if (::access(FSvnProgram.c_str(), X_OK) != 0) throw ESVNError(VtLoadResString(SSvnNotFound));
  // A URL's user without a password: the keyring's network password.
  if (profile.GetUnnamed() && !profile.Username.empty() && profile.Password.empty() && !FKeyringAsked) {
    // Set before the look-up, so a keyring that has no answer is not asked again on each run.
    FKeyringAsked = true;
    std::string scheme, host, found;
    int port = -1;
    const auto wipe = VtOnScopeExit([&found] { DvWipeString(found); });
    if (VtParseURL(profile.URL, &scheme, nullptr, nullptr, &host, &port) &&
        VfsLookupNetworkPassword(scheme, profile.Username, host, port, found) == krFound)
      profile.Password = found;
  }

  // English messages (the error texts are matched), the character type kept.
  std::vector<std::string> argv{"/usr/bin/env", "-u", "LANGUAGE", "-u", "LC_ALL", "LC_MESSAGES=C"};
  // LC_ALL would override LC_MESSAGES and is therefore unset, but its value moves to LC_CTYPE so
  // names outside ASCII are still converted the same way. Assignments must precede the program,
  // because env runs the first argument that is not one.
  if (const char* all = std::getenv("LC_ALL"); all && *all) argv.push_back(std::string("LC_CTYPE=") + all);
  argv.push_back(FSvnProgram);
  argv.insert(argv.end(), AArguments.begin(), AArguments.end() - 1);
  argv.push_back("--non-interactive");
  // Never a password in clear in the client's own store.
  argv.insert(argv.end(), {"--config-option", "servers:global:store-plaintext-passwords=no"});
  // Without this the client may keep the credentials in its own cache; the login dialog's choice
  // decides.
  if (!FSavePassword) argv.push_back("--no-auth-cache");
  if (!profile.Username.empty()) argv.insert(argv.end(), {"--username", profile.Username});
  std::string input;
  const auto wipe = VtOnScopeExit([&input] { DvWipeString(input); });
  if (!profile.Password.empty()) {
    argv.push_back("--password-from-stdin");
    input = profile.Password + "\n";
  }
  argv.push_back("--");
  argv.push_back(AArguments.back());

  TMemoryStream errors;
  TVtConsoleRunOptions options;
  options.StdOut = AOutput;
  options.StdErr = &errors;
  // The option is only a view of input, so input must stay unchanged until the run has ended.
  if (!input.empty()) options.StdIn = std::string_view(input);
  options.CancelEvent = &FCancelEvent;
  options.NewSession = true;
  // The order matters. A cancel before the reset is wiped from the event but seen in the job's
  // state below; one after the reset stays in the event and stops the run.
  FCancelEvent.ResetEvent();
  // A cancel that came before the reset is not lost.
  if (AJob && AJob->IsCancelled()) throw EJobCancelled();
  try {
    VtRunConsoleArgv(argv, options);
  } catch (const EVtConsoleError& E) {
    // Tested first, since a client stopped by a signal also ends as a failure and would otherwise
    // be reported as one.
    if (E.Cancelled() || FCancelEvent.IsSet()) throw EJobCancelled();
    const std::string text(static_cast<const char*>(errors.Memory()), static_cast<std::size_t>(errors.Size()));
    // The program went between the look-up and the start.
    if (E.ExitCode == 127 && ContainsText(text, "No such file")) throw ESVNError(VtLoadResString(SSvnNotFound));
    RaiseClientError(text, E);
  }
}

void TVfsSVNResource::RaiseClientError(const std::string& AStdErr, const EVtConsoleError& AError)
{
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The loop also visits the empty piece behind a final newline, which is dropped like other blank
  // lines; start then passes the end and the loop stops.
  while (start <= AStdErr.size()) {
    std::size_t end = AStdErr.find('\n', start);
    if (end == std::string::npos) end = AStdErr.size();
    std::string line = AStdErr.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line != "svn: A problem occurred; see other errors for details")
      lines.push_back(VtUtf8Escaped(line));
    start = end + 1;
  }
  if (lines.empty() && Profile()->Username.empty() && !StartsWithText(Profile()->URL, "file:///"))
    throw ESVNAuthError(std::string());
  std::string message;
  bool auth = false;
  for (const std::string& line : lines) {
    if (!message.empty()) message += '\n';
    message += line;
    // One matching line is enough to make the whole failure a login error. The words are English,
    // which is why RunSvn sets the message language.
    for (const std::string_view word : {"username", "password", "E170001", "E215004", "Authentication failed"})
      auth = auth || ContainsText(line, word);
  }
  if (auth) throw ESVNAuthError(message);
  if (!lines.empty()) throw ESVNError(message);
  // Nothing was written to standard error and the login case above does not apply, so the run's
  // own error is all there is to report.
  throw AError;
}

void TVfsSVNResource::Cancel(TJobConnection* /*AConnection*/) { FCancelEvent.SetEvent(); }

bool TVfsSVNResource::IsLoginError(TJobConnection* /*AConnection*/, const Exception& E)
{
  return dynamic_cast<const ESVNAuthError*>(&E) != nullptr;
}

void TVfsSVNResource::PromptForLoginInfo(TJobConnection* /*AConnection*/, TComponent* AOwner, TJobLoginDone ADone)
{
  TVfsSvnLoginPrompt prompt;
  prompt.Site = Profile()->URL;
  prompt.UserName = Profile()->Username;
  prompt.SavePassword = FSavePassword;
  // The answer comes later and writes through this, so the resource must still exist then. done is
  // called last, after the profile holds the new values, and also on a refusal, because the worker
  // is waiting for it.
  VfsShowSvnLoginDialog(AOwner, prompt, [this, done = std::move(ADone)](const TVfsSvnLoginAnswer& AAnswer) {
    if (AAnswer.OK) {
      Profile()->Username = AAnswer.UserName;
      // Wiped before the assignment, which could otherwise release the old buffer with the
      // password still in it.
      DvWipeString(Profile()->Password);
      Profile()->Password = AAnswer.Password;
      FSavePassword = AAnswer.SavePassword;
    }
    done(AAnswer.OK);
  });
}

// ---------------------------------------------------------------------------
// Registration

std::unique_ptr<TVfsResource> CreateSvnResource(std::unique_ptr<TProfile> AProfile)
{
  return VfsCreateCloudResource<TSVNProfile, TVfsSVNResource>(std::move(AProfile));
}

std::unique_ptr<TProfile> CreateSvnProfileFromSpec(const std::string& ASpec)
{
  std::string server, revision, user, password;
  const auto wipe = VtOnScopeExit([&password] { DvWipeString(password); });
  if (!SvnParseSpec(ASpec, nullptr, &server, nullptr, &revision, &user, &password)) RaiseInvalidURL(ASpec);
  auto profile = std::make_unique<TSVNProfile>();
  profile->New();
  profile->Revision = revision;
  profile->URL = server;
  profile->Username = user;
  profile->Password = password;
  return profile;
}

bool SpecMatchesSvnProfile(const std::string& ASpec, TProfile* AProfile)
{
  auto* profile = dynamic_cast<TSVNProfile*>(AProfile);
  std::string server, path, revision, user;
  // A spec that cannot be parsed raises, even when the profile is of another class; false means a
  // valid spec that belongs elsewhere.
  if (!SvnParseSpec(ASpec, nullptr, &server, &path, &revision, &user)) RaiseInvalidURL(ASpec);
  if (!profile || user != profile->Username) return false;
  std::string pScheme, pHost, pPath, sScheme, sHost;
  int pPort = -1, sPort = -1;
  if (!VtParseURL(profile->URL, &pScheme, nullptr, nullptr, &pHost, &pPort, &pPath) ||
      !VtParseURL(server, &sScheme, nullptr, nullptr, &sHost, &sPort))
    return false;
  // Whole names are compared: a profile at "repo" matches "repo/trunk" but not "repo2", and an
  // empty profile path gives "/", which matches each path on that server. Revisions must agree
  // too, so a spec without one does not match a profile fixed at 42.
  return VtAsciiSameText(pScheme, sScheme) && VtAsciiSameText(pHost, sHost) && pPort == sPort &&
         WithTrailingSlash("/" + path).starts_with(WithTrailingSlash("/" + pPath)) &&
         VtAsciiSameText(revision, profile->Revision);
}

bool VfsRegisterSvn(TVfsManager& Manager, const TDvAdminPolicies& Policies)
{
  // The schemes are registered only after the class was accepted, so a refusal by the policies
  // leaves them unknown to the manager.
  if (!VfsRegisterCloudResource<TSVNProfile, TVfsSVNResource>(Manager, Policies)) return false;
  Manager.RegisterSpecToProfile({"svn", "svn+file", "svn+http", "svn+https", "svn+ssh"}, &TSVNProfile::ClassRec,
                                &SpecMatchesSvnProfile, &CreateSvnProfileFromSpec);
  return true;
}
