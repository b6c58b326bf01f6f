// The archive resource base through a small archive kind of its own, a text
// file that lists its items, registered with the manager: how item paths
// become entries (hostile ones included), the working copy of local and
// remote archives, passwords through the process-wide cache, the
// decompression caps and reads deferred to the commit.
#include "Dv/DvJobsTestSupport.h"
#include "DvRuntimeVars.h"
#include "TestFiles.h"
#include "VfsArchive.h"
#include "VfsArchiveTestSupport.h"
#include "VfsCopyJobs.h"
#include "VfsEntryImpl.h"
#include "VfsFileCache.h"
#include "VfsJobs.h"
#include "VfsLocalResourceImpl.h"
#include "VfsManagerImpl.h"
#include "VfsTestStreamResource.h"
#include "VfsWriteJobs.h"
#include "VtFileAPI.h"
#include "VtStreams.h"
#include "VtTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::ThrowsMessage;

// "*.tarc": one item a line, "path" or "path=content"; a path that ends with
// a separator names a folder; other lines starting with "#" are comments. A
// first line "#password WORD" makes the listing ask for WORD first. In
// content, "\n" stands for a line feed and "\\" for a backslash, so an
// archive can hold another. PutStream keeps the new content until the
// commit, which rewrites the working copy beside it and renames it over.
class TVfsTextArchive : public TVfsArchiveResource {
public:
  using TVfsArchiveResource::TVfsArchiveResource;
  // Finalize runs here, not in a base destructor, because virtual calls made once this destructor
  // has ended no longer reach this class's overrides, and its members are gone by then.
  ~TVfsTextArchive() override { Finalize(); }

  // A constexpr so that the static_assert after the class can compare it with the methods really
  // overridden. Adding or dropping one of those overrides means changing this set too, or the file
  // does not compile.
  static constexpr TVfsResourceOperations DeclaredOperations{vroGetStream, vroMakeDir, vroPutStream};
  TVfsResourceOperations Operations() override { return DeclaredOperations; }
  TVfsResourceFeatures Features() override
  {
    // Worked out on each call, so a test can flip ReadOnly on a live archive and the next check
    // sees the new answer.
    return ReadOnly ? TVfsResourceFeatures{vrfReadOnly} : TVfsResourceFeatures{};
  }

  // Only in the tree: the kind writes nothing back.
  void MakeDir(TJobConnection*, TResourceJob*, IVfsEntryEx* ADestDir, const std::string& AName, IVfsEntry*,
               TVfsCopyOptions) override
  {
    // The true asks GetChild for an entry that is still being updated, so each such call on an
    // entry needs its EndUpdate, as in PutStream.
    ADestDir->GetChild(AName, etDir, true)->EndUpdate();
  }

  // Stores the content in Puts and shows the item in the tree at once. The archive file itself
  // changes only when CommitChanges passes Puts to Rewrite, so until then the tree is ahead of the
  // file.
  void PutStream(TJobConnection*, TResourceJob* AJob, TStream* AStream, IVfsEntryEx* ADestDir,
                 const std::string& AName, IVfsEntry*) override
  {
    std::string content(static_cast<std::size_t>(AStream->Size()), '\0');
    AStream->SetPosition(0);
    AStream->ReadBuffer(content.data(), AStream->Size());
    // EntryToPath gives "" for the archive itself and "/a/b" for an inner folder. With the name
    // "x" that makes "/x" or "/a/b/x", and dropping the first character leaves "x" or "a/b/x", the
    // canonical form used as key in Puts and Changed.
    const std::string path = (EntryToPath(ADestDir) + "/" + AName).substr(1);
    {
      // Both containers change under one lock, so no reader finds an item in Puts that Changed
      // does not name. The lock is released before the entry tree is touched.
      std::lock_guard lock(FLock);
      Puts[path] = content;
      Changed.insert(path);
    }
    const IVfsEntryExRef entry = ADestDir->GetChild(AName, etFile, true);
    entry->SetSize(static_cast<std::int64_t>(content.size()));
    entry->SetLastModified(VtTimeToDateTime(VtNow()));
    entry->ContentChanged();
    entry->EndUpdate();
    // The job's own work ends here, but the content still has to be written by the commit.
    AJob->CompletedPendingCommit();
  }

  // Reads all items first, then builds the tree between BeginLoad and EndLoadTree. An exception
  // part way leaves the entries made so far in place and goes on to the caller, which reports the
  // listing as failed.
  void LoadDir(TJobConnection*, TResourceJob*, IVfsEntryEx*, bool& ARecursive) override
  {
    // One pass over the file yields the items of all folders, so the caller need not list the
    // inner folders one by one.
    ARecursive = true;
    // Counted before anything can fail, so a listing that throws counts too. Tests compare the
    // value before and after a step to see whether the archive was listed again.
    ++Loads;
    // Done before BeginLoad on purpose: a cancelled or missing password throws here, when there is
    // no open load to close.
    const std::vector<std::pair<std::string, std::string>> items = Items(true);
    TVfsArchiveCapChecker caps(ArchiveEntry()->LogSpec());
    ArchiveEntry()->BeginLoad();
    try {
      std::int64_t count = 0;
      for (const auto& [path, content] : items) {
        // Checked before the entry is made. With a cap of 2, the third item throws and never
        // reaches the tree.
        caps.CheckItemCount(++count);
        // Both separators count because the stored path is still in its raw form here: "a//b/" and
        // "a\b\" both name folders.
        const bool folder = path.ends_with('/') || path.ends_with('\\');
        // Takes the raw stored path. The base's GetChild brings it into canonical form, makes the
        // parent folders that are missing and throws for a path such as "/" that leaves no name.
        const IVfsEntryExRef entry = GetChild(path, folder ? etDir : etFile, true);
        if (!folder) entry->SetSize(static_cast<std::int64_t>(content.size()));
      }
    } catch (...) {
      // BeginLoad must be matched on the failing path as well, or the host entry would stay in its
      // loading state.
      EndLoadTree();
      throw;
    }
    EndLoadTree();
  }

  // Serves an item from the working copy, or puts the read off until the commit when the item has
  // a pending write. The file would still give the old content in that case.
  void GetStream(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry, TStream* AStream) override
  {
    const std::string path = EntryToPath(AEntry).substr(1);
    {
      std::lock_guard lock(FLock);
      // The test and the deferral share one lock with the place in CommitChanges that clears
      // Changed. Otherwise a commit could slip in between, and the read would be queued after its
      // item was no longer pending. FLock is not recursive, so nothing called from here may take
      // it again.
      if (Changed.count(path)) {
        DeferGetStream(AJob, AEntry, AStream);
        return;
      }
      // Records only reads that go on to the file; deferred ones return above. The entry is made
      // before the lookup, so a read of a missing item is recorded too.
      Served.push_back(path);
    }
    // The file is parsed anew for each read, without asking for the password, which only a listing
    // does. Stored paths are compared in canonical form, since an item kept as "../../up.txt" is
    // known in the tree as "up.txt". If two lines give the same path, the first one is served.
    for (const auto& [stored, content] : Items(false))
      if (VfsArchiveCanonicalPathText(stored) == path) {
        AStream->WriteBuffer(content.data(), static_cast<std::int64_t>(content.size()));
        return;
      }
    throw EResourceError("No item " + path);
  }

  // Writes the pending items into the working copy, then lets the base step finish the jobs and
  // run the deferred reads. That order matters: the reads must find the rewritten file and an
  // empty Changed set, or GetStream would defer them again.
  void CommitChanges(TJobConnection* AConnection, const std::vector<TJob*>& AJobs) override
  {
    // Holding tells the test that the commit has been reached, and Release keeps the commit there
    // until the test has looked at the deferred reads.
    if (HoldCommit) {
      Holding.Open();
      Release.Wait();
    }
    if (FailCommit) {
      {
        std::lock_guard lock(FLock);
        // The pending content is dropped, so a later commit does not write items whose jobs were
        // already told that they failed.
        Puts.clear();
      }
      // As a kind whose write failed: the base step runs inside the handler.
      try {
        throw EResourceError("Disk full");
      } catch (...) {
        TVfsArchiveResource::CommitChanges(AConnection, AJobs);
        throw;
      }
    }
    std::map<std::string, std::string> puts;
    {
      std::lock_guard lock(FLock);
      // Puts is taken over whole, so the slow file work runs without the lock, and a PutStream
      // that arrives meanwhile fills a fresh map for the next commit.
      puts.swap(Puts);
      Changed.clear();
    }
    // With nothing pending the file is left alone, which keeps its time and size unchanged. Tests
    // that only use MarkChanged rely on this.
    if (!puts.empty()) Rewrite(puts);
    TVfsArchiveResource::CommitChanges(AConnection, AJobs);
  }

  // Marks an item as pending without giving it new content. Reads of it are then deferred, yet the
  // file keeps the old text for them to return after the commit. APath must be in canonical form
  // with no leading separator.
  void MarkChanged(const std::string& APath)
  {
    std::lock_guard lock(FLock);
    Changed.insert(APath);
  }
  // Returns the list and empties it in one step, so a second call shows only the reads served
  // since the first.
  std::vector<std::string> TakeServed()
  {
    std::lock_guard lock(FLock);
    return std::exchange(Served, {});
  }

  // The flags and the counter are atomic because the test's thread sets or reads them while jobs
  // use them on other threads.
  std::atomic<bool> ReadOnly{false};
  std::atomic<bool> HoldCommit{false};
  std::atomic<bool> FailCommit{false};
  std::atomic<int> Loads{0};
  TTestGate Holding;
  TTestGate Release;

protected:
  // The 14 is the length of the text with its line feed. The line starts with "#", so Items skips
  // it and the new archive lists as empty.
  void WriteEmptyArchive(TStream& AStream) override { AStream.WriteBuffer("#text archive\n", 14); }

private:
  // Makes the content fit on one line, as the format needs. Backslashes must be doubled too, or a
  // literal backslash followed by "n" would come back as a line feed.
  static std::string Escape(const std::string& AText)
  {
    std::string result;
    for (const char c : AText) {
      if (c == '\n')
        result += "\\n";
      else if (c == '\\')
        result += "\\\\";
      else
        result += c;
    }
    return result;
  }
  static std::string Unescape(const std::string& AText)
  {
    std::string result;
    for (std::size_t i = 0; i < AText.size(); ++i) {
      // A lone backslash at the end of the text has nothing to escape and is kept as it is. A
      // backslash before a character other than "n" just yields that character, which also turns a
      // doubled backslash into one.
      if (AText[i] == '\\' && i + 1 < AText.size()) {
        ++i;
        result += AText[i] == 'n' ? '\n' : AText[i];
      } else {
        result += AText[i];
      }
    }
    return result;
  }

  // The working copy with APuts' items replaced or added, written beside it
  // and renamed over it.
  void Rewrite(const std::map<std::string, std::string>& APuts)
  {
    const std::string fileName = ArchiveFileName();
    std::istringstream in(ReadTestFile(fileName));
    // Holds the items not yet placed. Each one that replaces a line is erased, so what remains
    // after the loop is new to the archive.
    std::map<std::string, std::string> left = APuts;
    std::string out;
    std::string line;
    while (std::getline(in, line)) {
      // Without "=" in the line, find returns npos and the whole line is the path.
      const std::string path = line.substr(0, line.find('='));
      // The keys of APuts are canonical, so the stored path is brought into that form for the
      // lookup. Comment lines, the password line among them, are copied unchanged even if their
      // text matches a key.
      if (const auto it = left.find(VfsArchiveCanonicalPathText(path)); !line.starts_with('#') && it != left.end()) {
        // The path keeps its stored spelling and only the content changes. Must come before the
        // erase below, which ends the life of the content that the iterator points to.
        line = path + "=" + Escape(it->second);
        left.erase(it);
      }
      out += line + "\n";
    }
    // New items go to the end in the map's order, which is by path and not by the order of the
    // writes.
    for (const auto& [path, content] : left) out += path + "=" + Escape(content) + "\n";
    const std::string part = fileName + ".part";
    WriteTestFile(part, out);
    // The part file lies in the same folder, so the rename stays within one file system and
    // replaces the old file in a single step. A reader finds the old content or the new, never a
    // half-written file, and a failed rename leaves the old archive in place.
    if (std::rename(part.c_str(), fileName.c_str()) != 0) RaiseLastOSError();
  }

  // Parses the working copy into pairs of raw stored path and unescaped content, in file order and
  // with duplicates kept. LoadDir passes true so that a protected archive asks for its password;
  // GetStream passes false.
  std::vector<std::pair<std::string, std::string>> Items(bool AAskPassword)
  {
    std::istringstream in(ReadTestFile(ArchiveFileName()));
    std::vector<std::pair<std::string, std::string>> items;
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
      if (first && AAskPassword && line.starts_with("#password ")) {
        // "#password " is 10 characters long, so the rest of the line is the word: "#password
        // secret" gives "secret".
        const std::string wanted = line.substr(10);
        std::string password;
        // The variable lives outside the loop, so a wrong answer is handed back to GetPasswordA on
        // the next round and can be filled into the prompt. The loop ends with the right word or
        // by an exception.
        do {
          if (!GetPasswordA(password)) throw EJobCancelled();
        } while (password != wanted);
      }
      first = false;
      if (line.empty() || line.starts_with('#')) continue;
      // Only the first "=" divides the line. "inner.tarc=deep=1" is the item "inner.tarc" with the
      // content "deep=1", which is how an archive can hold the text of another.
      const std::size_t eq = line.find('=');
      items.emplace_back(line.substr(0, eq), eq == std::string::npos ? std::string() : Unescape(line.substr(eq + 1)));
    }
    return items;
  }

  // Guards Changed, Puts and Served, which jobs and the test's thread use at the same time.
  std::mutex FLock;
  std::set<std::string> Changed;
  std::map<std::string, std::string> Puts;
  std::vector<std::string> Served;
};
static_assert(VfsOverriddenOperations<TVfsTextArchive>() == TVfsTextArchive::DeclaredOperations);

// The kind while it lives.
class TVfsTextArchiveKind {
public:
  // The index that the manager returns is the only handle to the registration and is kept for the
  // destructor. Entries matching "*.tarc" get a TVfsTextArchive from the factory; arfCanCreate
  // lets a make-folder job create such a file as a new archive.
  TVfsTextArchiveKind()
      : FIndex(VfsManager()->RegisterArchiveResource(
            "Text archive", "*.tarc",
            [](IVfsEntryEx* AEntry, void*) -> std::unique_ptr<TVfsResource> {
              return std::make_unique<TVfsTextArchive>(AEntry);
            },
            nullptr, {arfCanCreate}))
  {
  }
  ~TVfsTextArchiveKind() { VfsManager()->UnregisterArchiveResource(FIndex); }
  // A copy would unregister the same index a second time.
  TVfsTextArchiveKind(const TVfsTextArchiveKind&) = delete;
  TVfsTextArchiveKind& operator=(const TVfsTextArchiveKind&) = delete;

private:
  int FIndex;
};


// The whole content of AStream; "<none>" for no stream.
std::string ArcStreamText(TStream* AStream)
{
  if (!AStream) return "<none>";
  std::string data(static_cast<std::size_t>(AStream->Size()), '\0');
  // A stream that was just written may stand at its end, so it is rewound before the read.
  AStream->SetPosition(0);
  AStream->ReadBuffer(data.data(), AStream->Size());
  return data;
}

// The base fixture with the text kind.
class TVfsArchiveTest : public TVfsArchiveTestBase {
protected:
  // Null when the entry has no resource or one of another kind, so tests assert the result before
  // they rely on it.
  static TVfsTextArchive* Arc(IVfsEntry* AHost) { return dynamic_cast<TVfsTextArchive*>(AHost->Resource()); }

  // A member of the derived fixture, so it is registered after the base fixture is built and
  // unregistered before the base's members go.
  TVfsTextArchiveKind Kind;
};

// ---------------------------------------------------------------------------
// Item paths

TEST(VfsArchiveCanonicalPath, HostileNamesStayInsideTheArchive)
{
  struct TCase {
    const char* Stored;
    const char* Canonical;  // "" names the archive's root
    bool Folder;
  };
  // "." and empty components vanish, ".." removes the component before it and does nothing at the
  // root. So "a/../../b" goes from "a" to nothing, stays there at the second "..", and ends as
  // "b". A path that ends in a separator or in ".." names a folder, and so does an empty result.
  const TCase cases[] = {
      {"a/b", "a/b", false},
      {"a//b/", "a/b", true},
      {"a\\b\\c.txt", "a/b/c.txt", false},
      {"./a/./b", "a/b", false},
      {"/etc/passwd", "etc/passwd", false},
      {"//server/share/x", "server/share/x", false},
      {"../../x", "x", false},
      {"a/../../b", "b", false},
      {"a/b/../c", "a/c", false},
      {"a/b/..", "a", true},
      {"..\\..\\evil.exe", "evil.exe", false},
      {"C:\\Windows\\x.dll", "Windows/x.dll", false},
      {"c:/x", "x", false},
      {"C:x", "x", false},
      {"dir/C:x", "dir/C:x", false},  // only a first component is a drive
      {"ab:c", "ab:c", false},
      {"...", "...", false},
      {"/", "", true},
      {"..", "", true},
      {"", "", true},
      {"C:\\", "", true},
  };
  for (const TCase& c : cases) {
    // Starts as the opposite of the expected value, so the check below also fails if the function
    // leaves the flag unset.
    bool folder = !c.Folder;
    const std::vector<std::string> parts = VfsArchiveCanonicalPath(c.Stored, &folder);
    for (const std::string& part : parts) EXPECT_TRUE(VfsIsValidEntryName(part)) << c.Stored << ": " << part;
    EXPECT_EQ(VfsArchiveCanonicalPathText(c.Stored), c.Canonical) << c.Stored;
    EXPECT_EQ(folder, c.Folder) << c.Stored;
  }
}

TEST_F(TVfsArchiveTest, AListingBuildsFoldersFromItemPathsAndKeepsOddStoredNames)
{
  const IVfsEntryExRef host = LocalArchive("y.tarc",
                                           "a//b/\n"
                                           "a/b/c.txt=see\n"
                                           "../../up.txt=out\n"
                                           "/etc/passwd=root\n"
                                           "a/../../b2\n"
                                           "C:\\win\\x\n");
  ASSERT_EQ(List(host.get()), "");
  // The folders "a/", "etc/" and "win/" have no line of their own; they come from the paths of the
  // items below them. "b2" is "a/../../b2" after the surplus ".." is ignored.
  EXPECT_THAT(Tree(host.get()),
              ElementsAre("a/", "a/b/", "a/b/c.txt", "b2", "etc/", "etc/passwd", "up.txt", "win/", "win/x"));
  const IVfsEntryExRef b = Inner(host.get(), "a/b");
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->IsDir());
  const std::uint32_t stored = VfsStoredPathAttr();
  EXPECT_EQ(b->ExAttr().GetStringAttr(stored), "a//b/");
  EXPECT_EQ(Inner(host.get(), "up.txt")->ExAttr().GetStringAttr(stored), "../../up.txt");
  EXPECT_EQ(Inner(host.get(), "b2")->ExAttr().GetStringAttr(stored), "a/../../b2");
  // The stored path is recorded only where it differs from the canonical one, so an ordinary item
  // has an empty attribute.
  EXPECT_EQ(Inner(host.get(), "a/b/c.txt")->ExAttr().GetStringAttr(stored), "");

  // Specs: the host's spec, then the inner path; the host's own is empty.
  const IVfsEntryExRef c = Inner(host.get(), "a/b/c.txt");
  EXPECT_EQ(c->Spec(), Folder.Path() + "y.tarc/a/b/c.txt");
  EXPECT_EQ(Arc(host.get())->EntryToPath(c.get()), "/a/b/c.txt");
  EXPECT_EQ(Arc(host.get())->EntryToPath(host.get()), "");
  EXPECT_EQ(host->Spec(), Folder.Path() + "y.tarc");
  EXPECT_EQ(c->Size(), 3);
}

TEST_F(TVfsArchiveTest, AnItemPathOfSeparatorsAloneFailsTheListingNamingIt)
{
  const IVfsEntryExRef host = LocalArchive("slash.tarc", "ok.txt\n/\n");
  // The path "/" has no component left in canonical form and would name the archive's root, which
  // cannot be an item. The message quotes the stored text.
  EXPECT_EQ(List(host.get()), "Found invalid filename (\"/\")");
  // A failed listing removes nothing and adds nothing it had not finished.
  EXPECT_FALSE(host->IsLoaded());
}

TEST_F(TVfsArchiveTest, GetChildWithDosAttributesTakesTheFolderBit)
{
  const IVfsEntryExRef host = LocalArchive("dos.tarc", "");
  ASSERT_EQ(List(host.get()), "");
  TVfsTextArchive* arc = Arc(host.get());
  host->BeginLoad();
  // The std::int32_t selects the overload that takes DOS attributes instead of an entry type. 16
  // is the directory bit and 32 is not, so "d" becomes a folder and "d/f" a file.
  const IVfsEntryExRef dir = arc->GetChild("d", std::int32_t{16}, false);
  const IVfsEntryExRef file = arc->GetChild("d/f", std::int32_t{32}, false);
  // Closes the load opened on the host by hand above, the same pairing that LoadDir keeps.
  arc->EndLoadTree();
  EXPECT_TRUE(dir->IsDir());
  EXPECT_TRUE(file->IsFile());
  EXPECT_THAT(Tree(host.get()), ElementsAre("d/", "d/f"));
}

// ---------------------------------------------------------------------------
// The working copy

TEST_F(TVfsArchiveTest, ALocalArchiveIsReadWhereItLiesAndAChangeOnlyRecordsItsNewTimeAndSize)
{
  const IVfsEntryExRef host = LocalArchive("l.tarc", "one\n");
  TVfsTextArchive* arc = Arc(host.get());
  ASSERT_TRUE(arc);
  EXPECT_TRUE(arc->IsOutOfDate());
  ASSERT_EQ(List(host.get()), "");
  EXPECT_EQ(arc->ArchiveFileName(), Folder.Path() + "l.tarc");
  EXPECT_FALSE(arc->IsOutOfDate());

  // The file grows from 4 to 8 bytes, so the change shows in the size even if both writes get the
  // same time.
  WriteTestFile(Folder.Path() + "l.tarc", "one\ntwo\n");
  // The archive compares with what its host entry says, so the entry has to learn the new size
  // before IsOutOfDate can turn true.
  Roots.front().first->Freshen(nullptr, nullptr, host.get());
  EXPECT_TRUE(arc->IsOutOfDate());
  ASSERT_EQ(List(host.get()), "");
  EXPECT_FALSE(arc->IsOutOfDate());
  EXPECT_EQ(arc->ArchiveFileName(), Folder.Path() + "l.tarc");
  EXPECT_THAT(Tree(host.get()), ElementsAre("one", "two"));
}

TEST_F(TVfsArchiveTest, ARemoteArchiveIsFetchedIntoAPrivateFileAgainOnlyWhenItChangedAndDeletedWithTheResource)
{
  TTestFolder remote;
  // Held by pointer so the test can destroy the store, and the archive resource with it, before it
  // looks for the working copy.
  auto store = std::make_unique<TTestStreamStore>(remote.Path(), "stream://fetch");
  WriteTestFile(remote.Path() + "r.tarc", "first=1\n");
  IVfsEntryExRef host = store->Find("r.tarc");
  ASSERT_TRUE(host);
  TVfsTextArchive* arc = Arc(host.get());
  ASSERT_TRUE(arc);
  EXPECT_FALSE(arc->HostIsLocal());

  ASSERT_EQ(List(host.get()), "");
  EXPECT_EQ(store->Resource->GetStreamCalls, 1);
  const std::string copy = arc->ArchiveFileName();
  EXPECT_TRUE(copy.starts_with(VtGetPrivateTempPath())) << copy;
  EXPECT_TRUE(copy.ends_with(".tarc")) << copy;
  struct stat st {};
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  // Only the owner may read or write the copy, since it holds content fetched from elsewhere in a
  // temporary folder.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(ReadTestFile(copy), "first=1\n");
  EXPECT_THAT(Tree(host.get()), ElementsAre("first"));

  // Unchanged: listed again from the same copy.
  ASSERT_EQ(List(host.get()), "");
  EXPECT_EQ(store->Resource->GetStreamCalls, 1);

  // The remote file changes size: the next job copies it again.
  WriteTestFile(remote.Path() + "r.tarc", "first=1\nsecond=22\n");
  store->Load(store->Root.get());
  EXPECT_TRUE(arc->IsOutOfDate());
  ASSERT_EQ(List(host.get()), "");
  EXPECT_EQ(store->Resource->GetStreamCalls, 2);
  // The new content goes into the same private file, so its name stays the same for the life of
  // the resource.
  EXPECT_EQ(arc->ArchiveFileName(), copy);
  EXPECT_THAT(Tree(host.get()), ElementsAre("first", "second"));

  // A read of an inner file goes through the copy.
  TJobContext* context = NewContext();
  auto* read = context->MakeJob<TVfsGetStreamJob>(Inner(host.get(), "second").get());
  read->Run();
  context->Run();
  ASSERT_TRUE(context->WaitFor());
  const std::shared_ptr<TStream> stream = read->TakeStream();
  EXPECT_EQ(ArcStreamText(stream.get()), "22");

  // The jobs hold the entries: the contexts go first.
  Contexts.clear();
  host = nullptr;
  store.reset();
  EXPECT_FALSE(VtFileExists(copy));
}

TEST_F(TVfsArchiveTest, AnArchiveInsideAnArchiveIsFetchedFromItAndNestingPastTheCapFails)
{
  const IVfsEntryExRef outer = LocalArchive("outer.tarc", "inner.tarc=deep=1\n");
  ASSERT_EQ(List(outer.get()), "");
  const IVfsEntryExRef inner = Inner(outer.get(), "inner.tarc");
  ASSERT_TRUE(inner);
  ASSERT_TRUE(Arc(inner.get()));
  // The depth counts the archive itself: the outer one is 1 and the one inside it 2, which is past
  // a cap of 1.
  EXPECT_EQ(VfsArchiveNestingDepth(inner.get()), 2);
  {
    // The override lasts for this block only. The listing after it runs under the usual cap and
    // succeeds.
    TVfsArcCapOverride<std::int32_t> cap(VfsArchiveMaxNesting, 1);
    EXPECT_EQ(List(inner.get()), inner->LogSpec() + " lies inside more than 1 archives and is not opened");
  }
  ASSERT_EQ(List(inner.get()), "");
  EXPECT_THAT(Tree(inner.get()), ElementsAre("deep"));
  EXPECT_EQ(Inner(inner.get(), "deep")->Spec(), Folder.Path() + "outer.tarc/inner.tarc/deep");
}

TEST_F(TVfsArchiveTest, AMakeFolderJobCreatesANewArchiveThatWaitsDirtyForItsUpload)
{
  const IVfsEntryExRef dir = LocalEntry("");
  TJobContext* context = NewContext();
  // Holds the context open: the upload batch waits until every job ended.
  TTestGate gate;
  context->MakeJob<TTestJob>([&](TTestJob&) { gate.Wait(); })->Run();
  auto* job = context->MakeJob<TVfsMakeDirJob>(dir.get(), "new.tarc", nullptr, TVfsCopyToOptions());
  job->Run();
  context->Run();
  // Waits for the job and not for the context, which the gate still holds open. This is the moment
  // when the archive exists but has not been put back.
  job->WaitFor();
  ASSERT_EQ(job->Status(), jsSuccess) << job->GetErrorString();
  EXPECT_EQ(ReadTestFile(Folder.Path() + "new.tarc"), "#text archive\n");
  IVfsEntryExRef file;
  ASSERT_TRUE(dir->FindChild("new.tarc", file, false));
  TVfsTextArchive* arc = Arc(file.get());
  ASSERT_TRUE(arc);
  EXPECT_EQ(arc->ArchiveFileName(), Folder.Path() + "new.tarc");
  EXPECT_TRUE(arc->IsDirty());
  // A local archive is put back by freshening its entry, which records its
  // time and size: clean again.
  gate.Open();
  context->WaitFor();
  EXPECT_FALSE(arc->IsDirty());
  EXPECT_FALSE(arc->IsOutOfDate());
}

TEST_F(TVfsArchiveTest, AWriteInsideAnArchiveMarksItDirtyAndAReadOnlyOneRefusesIt)
{
  const IVfsEntryExRef host = LocalArchive("w.tarc", "a\n");
  ASSERT_EQ(List(host.get()), "");
  TVfsTextArchive* arc = Arc(host.get());
  EXPECT_FALSE(arc->IsDirty());
  // Seen before the context's upload batch puts the archive back.
  bool dirty = false;
  // Makes a folder in the archive and returns the job's error, or "" on success. The extra job
  // waits on the gate, so the dirty flag can be sampled after the folder job has ended and before
  // the upload batch clears it.
  const auto makeDir = [&](const std::string& AName) {
    TJobContext* context = NewContext();
    TTestGate gate;
    context->MakeJob<TTestJob>([&](TTestJob&) { gate.Wait(); })->Run();
    auto* job = context->MakeJob<TVfsMakeDirJob>(host.get(), AName, nullptr, TVfsCopyToOptions());
    job->Run();
    context->Run();
    job->WaitFor();
    dirty = arc->IsDirty();
    gate.Open();
    context->WaitFor();
    return job->Status() == jsSuccess ? std::string() : job->ErrorMessage();
  };
  arc->ReadOnly = true;
  EXPECT_EQ(makeDir("refused"), "Read-only archive");
  EXPECT_FALSE(dirty);
  arc->ReadOnly = false;
  EXPECT_EQ(makeDir("sub"), "");
  EXPECT_TRUE(dirty);
  // The refused folder is missing, so the read-only check came before MakeDir touched the tree.
  EXPECT_THAT(Tree(host.get()), ElementsAre("a", "sub/"));
}

TEST_F(TVfsArchiveTest, AFailedFetchLeavesTheCopyOutOfDateAndTheNextJobFetchesAgain)
{
  TTestFolder remote;
  TTestStreamStore store(remote.Path(), "stream://refetch");
  WriteTestFile(remote.Path() + "f.tarc", "old=1\n");
  const IVfsEntryExRef host = store.Find("f.tarc");
  ASSERT_EQ(List(host.get()), "");
  // 7 bytes in place of 6, so the archive counts as changed after the store is loaded again.
  WriteTestFile(remote.Path() + "f.tarc", "new=22\n");
  store.Load(store.Root.get());
  // The transfer breaks after three bytes, so the fetch fails with part of the new content already
  // received.
  store.Resource->FailAfterBytes = 3;
  store.Resource->FailGetStream = true;
  EXPECT_NE(List(host.get()), "");
  TVfsTextArchive* arc = Arc(host.get());
  EXPECT_TRUE(arc->IsOutOfDate());
  // The half-fetched bytes never reached the working copy.
  EXPECT_EQ(ReadTestFile(arc->ArchiveFileName()), "old=1\n");
  store.Resource->FailGetStream = false;
  ASSERT_EQ(List(host.get()), "");
  EXPECT_FALSE(arc->IsOutOfDate());
  EXPECT_THAT(Tree(host.get()), ElementsAre("new"));
  // The store is local to this test and goes before the fixture does. The contexts' jobs still
  // hold its entries and must be dropped first.
  Contexts.clear();
}

TEST_F(TVfsArchiveTest, ARemoteArchiveInTheContentCacheIsCopiedFromTheCache)
{
  TTestFolder remote;
  TTestStreamStore store(remote.Path(), "stream://cached");
  WriteTestFile(remote.Path() + "k.tarc", "kept=1\n");
  const IVfsEntryExRef host = store.Find("k.tarc");
  ASSERT_TRUE(host);
  TJobContext* context = NewContext();
  TJob* read = VfsManager()->GetReadFile(context, host.get());
  context->Run();
  ASSERT_TRUE(context->WaitFor());
  ASSERT_EQ(read->Status(), jsSuccess);
  // Releasing the file ends its use but leaves it in the cache, which the next line confirms
  // before the archive is listed.
  VfsManager()->ReleaseReadFile(host.get());
  ASSERT_TRUE(VfsManager()->FileCache().IsCached(host.get()));
  EXPECT_EQ(store.Resource->GetStreamCalls, 1);

  ASSERT_EQ(List(host.get()), "");
  // Still the one transfer made by the read above: the working copy was filled from the cache and
  // not from the store.
  EXPECT_EQ(store.Resource->GetStreamCalls, 1);
  EXPECT_EQ(ReadTestFile(Arc(host.get())->ArchiveFileName()), "kept=1\n");
  EXPECT_THAT(Tree(host.get()), ElementsAre("kept"));
  Contexts.clear();
}

TEST_F(TVfsArchiveTest, ReadOnlyComesFromTheKindOrFromTheStoreAroundTheArchive)
{
  const IVfsEntryExRef outer = LocalArchive("ro.tarc", "in.tarc=x\n");
  ASSERT_EQ(List(outer.get()), "");
  TVfsTextArchive* outerArc = Arc(outer.get());
  TVfsTextArchive* innerArc = Arc(Inner(outer.get(), "in.tarc").get());
  ASSERT_TRUE(innerArc);
  EXPECT_NO_THROW(innerArc->RaiseExceptionIfReadOnly());
  outerArc->ReadOnly = true;
  // The inner archive's own flag is off, but it could not be written back into a read-only outer
  // one, so the refusal passes inward.
  EXPECT_THAT([&] { innerArc->RaiseExceptionIfReadOnly(); }, ThrowsMessage<EResourceError>("Read-only archive"));
  outerArc->ReadOnly = false;
  innerArc->ReadOnly = true;
  EXPECT_THAT([&] { innerArc->RaiseExceptionIfReadOnly(); }, ThrowsMessage<EResourceError>("Read-only archive"));
}

// ---------------------------------------------------------------------------
// Passwords

TEST_F(TVfsArchiveTest, APasswordIsAskedOnceForAnArchiveSpecAndAskedAgainWithTheFailedOneFilledIn)
{
  TVfsArcPromptScript prompt;
  prompt.Answers = {{"wrong", true}, {"secret", true}};
  WriteTestFile(Folder.Path() + "p.tarc", "#password secret\nin.txt\n");
  const IVfsEntryExRef first = LocalEntry("p.tarc");
  ASSERT_EQ(List(first.get()), "");
  // The first prompt starts empty and the second with the rejected "wrong", handed back by the
  // loop in Items.
  EXPECT_THAT(prompt.Initials, ElementsAre("", "wrong"));
  EXPECT_THAT(prompt.Prompts, ElementsAre(first->LogSpec(), first->LogSpec()));

  // Another resource for the same spec takes the remembered password.
  const IVfsEntryExRef second = LocalEntry("p.tarc", NewLocalRoot().get());
  ASSERT_NE(Arc(second.get()), Arc(first.get()));
  ASSERT_EQ(List(second.get()), "");
  EXPECT_EQ(prompt.Prompts.size(), 2u);
  EXPECT_THAT(Tree(second.get()), ElementsAre("in.txt"));
}

TEST_F(TVfsArchiveTest, ACancelledPromptCancelsTheContextAndNoPromptFailsSayingAPasswordIsRequired)
{
  WriteTestFile(Folder.Path() + "c.tarc", "#password secret\nin.txt\n");
  const IVfsEntryExRef host = LocalEntry("c.tarc");
  {
    TVfsArcPromptScript prompt;
    // The false is the prompt being dismissed, whatever was typed. GetPasswordA then returns false
    // and Items throws EJobCancelled.
    prompt.Answers = {{"typed", false}};
    EXPECT_EQ(List(host.get()), "<cancelled>");
    EXPECT_EQ(Contexts.back()->Status(), jcsCancelled);
    EXPECT_EQ(prompt.Prompts.size(), 1u);
  }
  // The scripted prompt is gone with its block, so nobody can be asked. That this fails also shows
  // that "typed" was not remembered from the cancelled prompt.
  EXPECT_EQ(List(host.get()), "Password required for " + host->LogSpec());
}

// ---------------------------------------------------------------------------
// Caps

TEST(VfsArchiveCapChecker, EachCapFailsClearlyOncePassed)
{
  TVfsArchiveCaps caps{};
  caps.MaxItemBytes = 1000;
  caps.MaxCommitBytes = 1500;
  caps.MaxRatio = 10;
  caps.RatioFloor = 100;
  caps.MaxItems = 3;
  caps.MaxNameLength = 8;
  caps.MaxNesting = 2;
  struct TStep {
    // -1 stands for an item whose unpacked size is not declared; only the other caps apply to it.
    std::int64_t Declared;
    std::int64_t Bytes;
    std::int64_t Stored;
  };
  struct TCase {
    const char* What;
    std::vector<TStep> Items;
    const char* Error;  // "" when within the caps
  };
  // Each failing case breaks one cap and keeps to the others. "within" totals 1400 of the 1500
  // bytes allowed. "commit" reaches 1600 with two items that are each under 1000. "ratio" unpacks
  // 50 bytes to 1000, 20 times the size. The last case grows 100 times but stays at the floor of
  // 100 bytes, where the ratio is not yet applied.
  const TCase cases[] = {
      {"within", {{500, 500, 100}, {-1, 900, 900}}, ""},
      {"past declared", {{100, 101, 100}}, "The item i of A unpacks to more than its declared 100 bytes"},
      {"item", {{-1, 1001, 1001}}, "The item i of A unpacks to more than 1000 bytes"},
      {"commit", {{-1, 800, 800}, {-1, 800, 800}}, "A unpacks to more than 1500 bytes in one batch"},
      {"ratio", {{-1, 1000, 50}}, "The item i of A unpacks more than 10 times larger than it is stored"},
      {"small items may compress well", {{-1, 100, 1}}, ""},
  };
  for (const TCase& c : cases) {
    // A new checker for each case, because the batch total adds up over all the items one checker
    // sees.
    TVfsArchiveCapChecker checker("A", caps);
    const auto run = [&] {
      for (const TStep& step : c.Items) {
        checker.BeginItem("i", step.Declared);
        checker.AddItemBytes(step.Bytes, step.Stored);
      }
    };
    if (*c.Error)
      EXPECT_THAT(run, ThrowsMessage<EVfsArchiveLimit>(c.Error)) << c.What;
    else
      EXPECT_NO_THROW(run()) << c.What;
  }
  TVfsArchiveCapChecker checker("A", caps);
  // A value equal to the cap passes and the next one fails, here for the item count and below for
  // the length of a name.
  EXPECT_NO_THROW(checker.CheckItemCount(3));
  EXPECT_THAT([&] { checker.CheckItemCount(4); },
              ThrowsMessage<EVfsArchiveLimit>("A holds more than 3 items and is not opened"));
  EXPECT_NO_THROW(checker.CheckName("12345678"));
  EXPECT_THAT([&] { checker.CheckName("123456789"); },
              ThrowsMessage<EVfsArchiveLimit>("A names an item of more than 8 bytes"));
}

TEST_F(TVfsArchiveTest, AListingPastTheItemOrNameCapFailsAndKeepsWhatWasThere)
{
  const IVfsEntryExRef host = LocalArchive("caps.tarc", "a\nb\n");
  ASSERT_EQ(List(host.get()), "");
  WriteTestFile(Folder.Path() + "caps.tarc", "a\nb\nc\n");
  Roots.front().first->Freshen(nullptr, nullptr, host.get());
  {
    TVfsArcCapOverride<std::int32_t> cap(VfsArchiveMaxItems, 2);
    EXPECT_EQ(List(host.get()), host->LogSpec() + " holds more than 2 items and is not opened");
    // The listing threw at its third item, and a failed listing removes nothing, so the tree is
    // the one from before.
    EXPECT_THAT(Tree(host.get()), ElementsAre("a", "b"));
  }
  {
    TVfsArcCapOverride<std::int32_t> cap(VfsArchiveMaxNameLength, 4);
    // "long" and "name" are 4 bytes each and would pass on their own. The cap applies to the whole
    // path of 9 bytes.
    WriteTestFile(Folder.Path() + "caps.tarc", "a\nlong/name\n");
    Roots.front().first->Freshen(nullptr, nullptr, host.get());
    EXPECT_THAT(List(host.get()), HasSubstr("names an item of more than 4 bytes"));
  }
}

// ---------------------------------------------------------------------------
// Deferred reads

TEST_F(TVfsArchiveTest, ReadsOfChangedItemsWaitForTheCommitAndACancelledOneIsSkipped)
{
  const IVfsEntryExRef host = LocalArchive("d.tarc", "a.txt=alpha\nb.txt=beta\n");
  ASSERT_EQ(List(host.get()), "");
  TVfsTextArchive* arc = Arc(host.get());
  arc->MarkChanged("a.txt");
  arc->MarkChanged("b.txt");
  arc->HoldCommit = true;
  TJobContext* context = NewContext();
  auto* readA = context->MakeJob<TVfsGetStreamJob>(Inner(host.get(), "a.txt").get());
  auto* readB = context->MakeJob<TVfsGetStreamJob>(Inner(host.get(), "b.txt").get());
  readA->Run();
  readB->Run();
  context->Run();
  // Both reads must have been deferred before the counts are checked, and the commit reaching its
  // gate shows that they were.
  ASSERT_TRUE(RunUntil([&] { return arc->Holding.IsOpen(); }));
  EXPECT_EQ(arc->PendingExtractCount(), 2u);
  EXPECT_THAT(arc->TakeServed(), ElementsAre());
  // Cancelled while the commit is held, so the read is already queued and the commit itself has to
  // skip it.
  readA->Cancel();
  arc->Release.Open();
  context->WaitFor();
  EXPECT_EQ(readA->Status(), jsCancelled);
  EXPECT_EQ(readB->Status(), jsSuccess);
  EXPECT_THAT(arc->TakeServed(), ElementsAre("b.txt"));
  EXPECT_EQ(arc->PendingExtractCount(), 0u);
  const std::shared_ptr<TStream> stream = readB->TakeStream();
  EXPECT_EQ(ArcStreamText(stream.get()), "beta");
}

TEST_F(TVfsArchiveTest, AReloadListsTheWholeArchiveAgainAndSwallowsItsOwnFailure)
{
  const IVfsEntryExRef host = LocalArchive("re.tarc", "a\nd/b\n");
  ASSERT_EQ(List(host.get()), "");
  TVfsTextArchive* arc = Arc(host.get());
  WriteTestFile(Folder.Path() + "re.tarc", "a\nd/c\n");
  arc->ReloadDir(nullptr);
  // "d/b" is gone because a listing that succeeds drops the entries it did not report.
  EXPECT_THAT(Tree(host.get()), ElementsAre("a", "d/", "d/c"));
  // A reload that fails raises nothing and, as every failed listing,
  // removes nothing (what it reported before failing stays).
  WriteTestFile(Folder.Path() + "re.tarc", "x\n/\n");
  EXPECT_NO_THROW(arc->ReloadDir(nullptr));
  // "x" was added before the bad path "/" stopped the listing, while "a" and "d/c", no longer in
  // the file, stay because the listing failed.
  EXPECT_THAT(Tree(host.get()), ElementsAre("a", "d/", "d/c", "x"));
}

TEST_F(TVfsArchiveTest, AFailedCommitServesNoDeferredReadAndFailsTheirJobs)
{
  const IVfsEntryExRef host = LocalArchive("f.tarc", "a.txt=alpha\n");
  ASSERT_EQ(List(host.get()), "");
  TVfsTextArchive* arc = Arc(host.get());
  arc->MarkChanged("a.txt");
  arc->FailCommit = true;
  TJobContext* context = NewContext();
  auto* read = context->MakeJob<TVfsGetStreamJob>(Inner(host.get(), "a.txt").get());
  read->Run();
  context->Run();
  context->WaitFor();
  EXPECT_EQ(read->Status(), jsError);
  // The deferred read fails with the error of the commit it waited for, although its own item was
  // never at fault.
  EXPECT_THAT(read->ErrorMessage(), HasSubstr("Disk full"));
  EXPECT_THAT(arc->TakeServed(), ElementsAre());
  EXPECT_EQ(arc->PendingExtractCount(), 0u);
}

// ---------------------------------------------------------------------------
// Putting changed archives back

// The archive kind over a store that is not the local disk.
class TVfsArchiveUploadTest : public TVfsArchiveTest {
protected:
  // Puts each (name, content) into ADest in one context: "" on success, else
  // the context's first error.
  std::string Put(IVfsEntryEx* ADest, const std::vector<std::pair<std::string, std::string>>& AItems)
  {
    TJobContext* context = NewContext();
    for (const auto& [name, content] : AItems) {
      // Each source file gets its own number, because the jobs read the files only once the
      // context runs, and a shared name would give them all the last content.
      const std::string source = Folder.Path() + "put-" + std::to_string(++FSources);
      WriteTestFile(source, content);
      context->MakeJob<TVfsPutFileJob>(source, ADest, name, nullptr)->Run();
    }
    return Finish(context);
  }
  // Writes the archive AName into the folder AStore serves and lists it.
  IVfsEntryExRef RemoteArchive(TTestStreamStore& AStore, const std::string& AName, const std::string& AText)
  {
    WriteTestFile(Remote.Path() + AName, AText);
    IVfsEntryExRef host = AStore.Find(AName);
    // An EXPECT because the ASSERT macros return without a value and cannot be used here. The &&
    // keeps List from being called on a null host; callers assert the result themselves.
    EXPECT_TRUE(host && List(host.get()).empty()) << AName;
    return host;
  }
  // Runs AContext to its end: "" when it succeeded, else its first error.
  static std::string Finish(TJobContext* AContext)
  {
    AContext->Run();
    AContext->WaitFor();
    return AContext->Status() == jcsSuccess ? std::string() : AContext->ErrorMessage();
  }

  // The items of a text archive file as "path=content" lines, sorted.
  static std::vector<std::string> ArchiveLines(const std::string& AFileName)
  {
    std::vector<std::string> lines;
    std::istringstream in(ReadTestFile(AFileName));
    std::string line;
    while (std::getline(in, line))
      if (!line.empty() && !line.starts_with('#')) lines.push_back(line);
    // Sorted because Rewrite keeps old lines in place and appends new ones, so the order in the
    // file depends on the history of writes.
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  // Belongs to the fixture, so the folder outlives the stores that the tests create over it.
  TTestFolder Remote;

private:
  int FSources = 0;
};

TEST_F(TVfsArchiveUploadTest, ABatchOfWritesIntoARemoteArchiveIsUploadedOnceAndNotFetchedBackAfterwards)
{
  // A store that reports an upload at once, and one that shows it only in
  // the folder's next listing (which the batch makes after the uploads).
  for (const bool postOp : {false, true}) {
    SCOPED_TRACE(postOp);
    TTestStreamStore store(Remote.Path(), postOp ? "stream://late" : "stream://now");
    store.Resource->SetFeature(vrfPostOpRefresh, postOp);
    const IVfsEntryExRef host = RemoteArchive(store, "r.tarc", "a=1\n");
    ASSERT_TRUE(host);
    TVfsTextArchive* arc = Arc(host.get());
    // The one fetch made when RemoteArchive listed the host. Later checks expect this number to
    // stay the same.
    EXPECT_EQ(store.Resource->GetStreamCalls, 1);

    ASSERT_EQ(Put(host.get(), {{"b.txt", "two"}, {"c.txt", "three\nlines\n"}}), "");
    // Two writes but one upload, since the archive is put back after the commit and not after each
    // item.
    EXPECT_EQ(store.Resource->PutStreamCalls, 1);
    EXPECT_THAT(ArchiveLines(Remote.Path() + "r.tarc"), ElementsAre("a=1", "b.txt=two", "c.txt=three\\nlines\\n"));
    EXPECT_EQ(ReadTestFile(arc->ArchiveFileName()), ReadTestFile(Remote.Path() + "r.tarc"));
    EXPECT_FALSE(arc->IsDirty());
    EXPECT_FALSE(arc->IsOutOfDate());

    // The host now holds the working copy: neither the next job on the
    // archive nor the next listing of its folder takes it again.
    const int loads = arc->Loads;
    ASSERT_EQ(List(host.get()), "");
    ASSERT_EQ(List(store.Root.get()), "");
    EXPECT_EQ(store.Resource->GetStreamCalls, 1);
    // Only the explicit listing of the archive adds a load. Had the folder's listing taken the
    // upload for a foreign change, the archive would have been listed once more.
    EXPECT_EQ(arc->Loads, loads + 1);
    EXPECT_THAT(Tree(host.get()), ElementsAre("a", "b.txt", "c.txt"));
    Contexts.clear();
  }
}

TEST_F(TVfsArchiveUploadTest, ANewArchiveOnARemoteStoreIsWrittenThereAsTheKindsEmptyArchive)
{
  TTestStreamStore store(Remote.Path(), "stream://new");
  store.Load(store.Root.get());
  TJobContext* context = NewContext();
  context->MakeJob<TVfsMakeDirJob>(store.Root.get(), "n.tarc", nullptr, TVfsCopyToOptions())->Run();
  ASSERT_EQ(Finish(context), "");
  EXPECT_EQ(ReadTestFile(Remote.Path() + "n.tarc"), "#text archive\n");
  IVfsEntryExRef host;
  ASSERT_TRUE(store.Root->FindChild("n.tarc", host, false));
  TVfsTextArchive* arc = Arc(host.get());
  ASSERT_TRUE(arc);
  EXPECT_TRUE(arc->ArchiveFileName().starts_with(VtGetPrivateTempPath()));
  EXPECT_FALSE(arc->IsDirty());

  ASSERT_EQ(Put(host.get(), {{"x", "1"}}), "");
  EXPECT_THAT(ArchiveLines(Remote.Path() + "n.tarc"), ElementsAre("x=1"));
  // The working copy was made here and sent to the store, so nothing ever had to be fetched, not
  // even for the second write.
  EXPECT_EQ(store.Resource->GetStreamCalls, 0);
  Contexts.clear();
}

TEST_F(TVfsArchiveUploadTest, AnInnerArchiveIsWrittenIntoItsOuterArchiveBeforeTheOuterIsPutBack)
{
  // The outer archive on the store that is not the disk, and on the disk.
  for (const bool remote : {true, false}) {
    SCOPED_TRACE(remote);
    // In the local round the store exists but serves nothing, so its upload count has to stay 0.
    TTestStreamStore store(Remote.Path(), "stream://nest");
    const std::string outerFile = (remote ? Remote.Path() : Folder.Path()) + "outer.tarc";
    // The doubled backslash puts an escaped line feed into the file, so the inner archive's
    // content is "deep=1" with a line feed at its end.
    WriteTestFile(outerFile, "top=0\ninner.tarc=deep=1\\n\n");
    const IVfsEntryExRef outer = remote ? store.Find("outer.tarc") : LocalEntry("outer.tarc");
    ASSERT_TRUE(outer);
    ASSERT_EQ(List(outer.get()), "");
    const IVfsEntryExRef inner = Inner(outer.get(), "inner.tarc");
    ASSERT_TRUE(inner);
    ASSERT_EQ(List(inner.get()), "");
    EXPECT_THAT(Tree(inner.get()), ElementsAre("deep"));

    // Each changed alone, then both in one batch: the inner archive goes
    // first, into the outer one's working copy, and the outer is put back
    // once, after it (put back first, it would lack late.txt).
    ASSERT_EQ(Put(inner.get(), {{"new.txt", "fresh"}}), "");
    EXPECT_EQ(store.Resource->PutStreamCalls, remote ? 1 : 0);
    ASSERT_EQ(Put(outer.get(), {{"top", "changed"}}), "");
    EXPECT_EQ(store.Resource->PutStreamCalls, remote ? 2 : 0);
    TJobContext* context = NewContext();
    // Both writes go through one context, with the inner one first, so both archives are waiting
    // in the same upload batch.
    for (const auto& [dest, name] : {std::pair{inner, "late.txt"}, std::pair{outer, "side.txt"}}) {
      const std::string source = Folder.Path() + std::string("src-") + name;
      WriteTestFile(source, name);
      context->MakeJob<TVfsPutFileJob>(source, dest.get(), name, nullptr)->Run();
    }
    ASSERT_EQ(Finish(context), "");
    EXPECT_EQ(store.Resource->PutStreamCalls, remote ? 3 : 0);
    // The inner archive's three lines appear as one escaped line of the outer file. Finding
    // late.txt there proves that the inner archive was written into the outer copy before the
    // outer one was put back.
    EXPECT_THAT(ArchiveLines(outerFile),
                ElementsAre("inner.tarc=deep=1\\nnew.txt=fresh\\nlate.txt=late.txt\\n", "side.txt=side.txt",
                            "top=changed"));
    for (const IVfsEntryExRef& host : {outer, inner}) {
      EXPECT_FALSE(Arc(host.get())->IsDirty()) << host->Name();
      EXPECT_FALSE(Arc(host.get())->IsOutOfDate()) << host->Name();
    }
    // Read back from the host file by a fresh resource of its own.
    if (remote) {
      TTestStreamStore again(Remote.Path(), "stream://nest-again");
      const IVfsEntryExRef outer2 = again.Find("outer.tarc");
      ASSERT_EQ(List(outer2.get()), "");
      const IVfsEntryExRef inner2 = Inner(outer2.get(), "inner.tarc");
      ASSERT_EQ(List(inner2.get()), "");
      EXPECT_THAT(Tree(inner2.get()), ElementsAre("deep", "late.txt", "new.txt"));
      Contexts.clear();
    } else {
      const IVfsEntryExRef outer2 = LocalEntry("outer.tarc", NewLocalRoot().get());
      ASSERT_EQ(List(outer2.get()), "");
      const IVfsEntryExRef inner2 = Inner(outer2.get(), "inner.tarc");
      ASSERT_EQ(List(inner2.get()), "");
      EXPECT_THAT(Tree(inner2.get()), ElementsAre("deep", "late.txt", "new.txt"));
    }
    Contexts.clear();
  }
}

TEST_F(TVfsArchiveUploadTest, AnOuterArchiveWaitingForAnInnerOneThatIsGoneIsStillPutBack)
{
  TTestStreamStore store(Remote.Path(), "stream://gone");
  const IVfsEntryExRef outer = RemoteArchive(store, "o.tarc", "i.tarc=x=1\n");
  ASSERT_TRUE(outer);
  const IVfsEntryExRef inner = Inner(outer.get(), "i.tarc");
  ASSERT_EQ(List(inner.get()), "");
  // Takes the inner archive out of the tree only. The local reference keeps the entry alive, so it
  // can still be put on the upload list below, marked as deleted.
  outer->RemoveChild(inner.get());
  ASSERT_TRUE(inner->IsDeleted());

  TJobContext* context = NewContext();
  WriteTestFile(Folder.Path() + "y", "2");
  auto* put = context->MakeJob<TVfsPutFileJob>(Folder.Path() + "y", outer.get(), "y", nullptr);
  // Puts the deleted archive on the list of those to upload, next to the outer one that the write
  // changes. The batch must not wait for it for ever.
  put->AddToSharedEntryList(VFS_NEEDS_UPLOAD, inner.get());
  put->Run();
  ASSERT_EQ(Finish(context), "");
  EXPECT_EQ(store.Resource->PutStreamCalls, 1);
  // "i.tarc" is still in the file because RemoveChild changed the tree alone, and Rewrite copies
  // the lines it has no new content for.
  EXPECT_THAT(ArchiveLines(Remote.Path() + "o.tarc"), ElementsAre("i.tarc=x=1", "y=2"));
  Contexts.clear();
}

TEST_F(TVfsArchiveUploadTest, AnArchiveChangedBehindOurBackIsListedAgainUnlessItHoldsChangesOfOurs)
{
  enum TNotice { nListing, nFreshen, nCopyOver };
  struct TCase {
    const char* What;
    bool Remote;
    TNotice Notice;  // how the change is noticed
  };
  const TCase cases[] = {
      {"local, folder listed", false, nListing},   {"local, freshened", false, nFreshen},
      {"local, copied over", false, nCopyOver},    {"remote, folder listed", true, nListing},
      {"remote, freshened", true, nFreshen},       {"remote, copied over", true, nCopyOver},
  };
  int round = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Each round has its own store address and file name, so nothing remembered from one case can
    // answer for the next.
    TTestStreamStore store(Remote.Path(), "stream://behind" + std::to_string(++round));
    const std::string name = "b" + std::to_string(round) + ".tarc";
    const std::string file = (c.Remote ? Remote.Path() : Folder.Path()) + name;
    WriteTestFile(file, "a\n");
    const IVfsEntryExRef host = c.Remote ? store.Find(name) : LocalEntry(name);
    ASSERT_TRUE(host);
    const IVfsEntryExRef folder = c.Remote ? IVfsEntryExRef(store.Root.get()) : LocalEntry("");
    ASSERT_EQ(List(folder.get()), "");
    ASSERT_EQ(List(host.get()), "");
    TVfsTextArchive* arc = Arc(host.get());
    // The host file takes AContent behind the archive's back, or through a
    // copy job; then the change is noticed.
    const auto change = [&](const std::string& AContent) {
      TJobContext* context = NewContext();
      if (c.Notice == nCopyOver) {
        const std::string source = Folder.Path() + "source.txt";
        WriteTestFile(source, AContent);
        context->MakeJob<TVfsCopyToJob>(LocalEntry("source.txt").get(), folder.get(), name, TVfsCopyToOptions())->Run();
        return Finish(context);
      }
      WriteTestFile(file, AContent);
      if (c.Notice == nListing) return List(folder.get());
      VfsManager()->Freshen(context, host.get());
      return Finish(context);
    };

    ASSERT_EQ(change("a\nb\n"), "");
    // Nobody lists the archive here. Its tree shows "b" because noticing the change was enough to
    // list it again.
    EXPECT_THAT(Tree(host.get()), ElementsAre("a", "b"));
    EXPECT_FALSE(arc->IsOutOfDate());

    // Changes of ours wait for upload: the archive is left as it is and
    // the host's new time and size are taken as known.
    arc->SetIsDirty(true);
    const int loads = arc->Loads;
    ASSERT_EQ(change("a\nb\nc\n"), "");
    // An unchanged count shows that the archive was not listed, so "c" stays out of the tree
    // although the host file has it.
    EXPECT_EQ(arc->Loads, loads);
    EXPECT_THAT(Tree(host.get()), ElementsAre("a", "b"));
    EXPECT_FALSE(arc->IsDirty());
    EXPECT_FALSE(arc->IsOutOfDate());
    Contexts.clear();
  }
}

TEST_F(TVfsArchiveUploadTest, AFailedUploadFailsNamingTheArchiveAndKeepsTheWorkingCopyForTheNextBatch)
{
  TTestStreamStore store(Remote.Path(), "stream://fail");
  const IVfsEntryExRef host = RemoteArchive(store, "f.tarc", "a=1\n");
  ASSERT_TRUE(host);
  TVfsTextArchive* arc = Arc(host.get());
  store.Resource->FailPutStream = true;
  EXPECT_EQ(Put(host.get(), {{"b", "2"}}), "Unable to upload " + host->LogSpec() + ": Connection lost");
  EXPECT_TRUE(arc->IsDirty());
  // The commit had already written "b" into the working copy when the upload failed, so the change
  // is kept there and the dirty flag marks it as still to be sent.
  EXPECT_THAT(ArchiveLines(arc->ArchiveFileName()), ElementsAre("a=1", "b=2"));
  EXPECT_THAT(Tree(host.get()), ElementsAre("a", "b"));

  // The next batch puts back everything the working copy holds.
  store.Resource->FailPutStream = false;
  ASSERT_EQ(Put(host.get(), {{"c", "3"}}), "");
  // Only "c" was written in this batch. "b" arrives with it because the whole working copy is
  // uploaded.
  EXPECT_THAT(ArchiveLines(Remote.Path() + "f.tarc"), ElementsAre("a=1", "b=2", "c=3"));
  // The failed upload did not make the archive fetch its host again, which would have overwritten
  // the copy and lost "b".
  EXPECT_EQ(store.Resource->GetStreamCalls, 1);
  EXPECT_FALSE(arc->IsDirty());
  Contexts.clear();
}
