// Saving file sessions and storing them: sides written through the file
// system's safe write (backups, failures, cancellations, other stores),
// temporary copies for outside tools, what a save changes in the session
// (specs, merge side, exit codes), the stored "NoEdit" and "Formats" elements,
// and the settings a folder session keeps for the pair. Real files in a
// temporary folder through small save kinds built on the test file kind.
#include "DvFileSession.h"
#include "DvAppHooks.h"
#include "DvDirSession.h"
#include "DvFileFormats.h"
#include "DvFileSessionHelpers.h"
#include "DvRuntimeVars.h"
#include "DvSessionManager.h"
#include "Dv/DvDirSessionTestSupport.h"
#include "Dv/DvFileSessionTestSupport.h"
#include "Dv/DvFormatTestSupport.h"
#include "Dv/DvJobsTestSupport.h"
#include "Dv/DvSessionTestSupport.h"
#include "Dv/DvSettingsTestSupport.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "Vfs/VfsTestStreamResource.h"
#include "VfsManagerImpl.h"
#include "VtFileAPI.h"
#include "VtSettingsFiler.h"
#include "VtXML.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <vector>

// ---------------------------------------------------------------------------
// Save kinds: the test file kind whose sides write given bytes

// How a side's write ends.
enum class TFileSaveFault { None, FailHalfway, Decline, CancelContext };

// What a save kind's side writes: Data, or its loaded bytes; half of it
// before a fault.
struct TFileSaveWriter {
  // Unset means the bytes the side loaded are written back; a set value wins even when it is an
  // empty string, because value_or looks at whether there is a value and not at its length.
  std::optional<std::string> Data;
  // Stays in force until a test changes it, so two saves in a row fail the same way unless the
  // test sets None in between.
  TFileSaveFault Fault = TFileSaveFault::None;
  // Counts over the life of the content and is never reset, so a test that saves twice on one
  // session has to expect 2. Tests read 0 as proof that a failed or temporary save was not treated
  // as completed.
  int SaveCompletedCount = 0;
  // Called halfway through the write.
  std::function<void()> Halfway;

  // Hands the stream the bytes in two parts so that a fault always strikes with output already
  // begun. For "new left\n", 9 bytes, half is 4: four bytes go out, then Halfway runs, then the
  // other five follow if there is no fault. An odd length puts the extra byte in the second part,
  // and an empty text writes nothing in either.
  void Write(TJob* Job, const std::string& Bytes, TStream& Stream) const
  {
    const std::string bytes = Data.value_or(Bytes);
    const std::size_t half = bytes.size() / 2;
    Stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(half));
    // Runs between the two parts, while the save is under way, so a callback can look at what the
    // disk shows at that moment. It runs for faulty writes as well, since the fault comes later.
    if (Halfway) Halfway();
    if (Fault == TFileSaveFault::None)
      Stream.WriteBuffer(bytes.data() + half, static_cast<std::int64_t>(bytes.size() - half));
    // Each fault leaves in its own way: an ordinary exception whose text should reach the caller,
    // a cancellation exception thrown directly, or a cancelled context that the job then notices
    // for itself.
    switch (Fault) {
    case TFileSaveFault::None: return;
    case TFileSaveFault::FailHalfway: throw ETestJobFailure("disk full");
    // What a declined code-page question raises.
    case TFileSaveFault::Decline: throw EJobCancelled();
    // The context is cancelled first and the job's own check asked afterwards, the path a job
    // takes when someone cancels it from outside. Swapping the two calls would let the check pass.
    case TFileSaveFault::CancelContext:
      Job->Context()->Cancel();
      CheckForCancel(Job);
      return;
    }
  }
};

// Loading comes from the test content and writing from the writer, joined by multiple inheritance.
// That lets TFileSaveSession::Writer hand out the same TFileSaveWriter type for an input side and
// for the output side, though their content classes differ.
class TFileSaveContent : public TFileTestContent, public TFileSaveWriter {
public:
  using TFileTestContent::TFileTestContent;
  // The loaded bytes go along as the fallback for an unset Data, so a save without further setup
  // copies the side unchanged. The code page is ignored: this kind never converts text.
  void SaveRunEx(TJob* Job, std::uint32_t& /*CodePage*/, TStream& Stream) override { Write(Job, Bytes(), Stream); }
  void SaveCompletedEx(TJob* /*Job*/) override { ++SaveCompletedCount; }
  // A built-in save conversion when set.
  bool ConvertNeedsSave() const override { return static_cast<bool>(SaveConvert); }
  // Calls SaveConvert without testing it, and an empty std::function throws when called.
  // ConvertNeedsSave answers false while none is set, so the two methods have to keep looking at
  // the same member.
  void ConvertSaveEx(TStream& Source, TStream& Target) override { SaveConvert(Source, Target); }
  std::function<void(TStream& Source, TStream& Target)> SaveConvert;
};

// The output of a merge has no loaded bytes, so Write gets an empty fallback: an output save
// without Data produces an empty file. Tests that check the merged text set Data first.
class TFileSaveOutContent : public TFileContent, public TFileSaveWriter {
public:
  explicit TFileSaveOutContent(TFileSession& ASession) : TFileContent(ASession) { InitNeeds(); }
  bool IsOutput() const override { return true; }
  bool GetForceSave() const override { return ForceSave; }
  void SetForceSave(bool Value) override { ForceSave = Value; }
  void SaveRunEx(TJob* Job, std::uint32_t& /*CodePage*/, TStream& Stream) override { Write(Job, {}, Stream); }
  void SaveCompletedEx(TJob* /*Job*/) override { ++SaveCompletedCount; }
  // Starts true so a merge counts as unsaved from the beginning, even if nobody edits it. The
  // session clears it through SetForceSave once a save succeeds and leaves it set when one fails.
  bool ForceSave = true;
};

// A real file session whose contents are replaced by the writing ones through its class record.
// The constructors inherited under protected let the kinds derived below pass their own record up
// the chain, while tests use the public constructor that takes just an owner.
class TFileSaveSession : public TVtPersistentOf<TFileSaveSession, TFileTestSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TFileSaveSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
  // The casts are unchecked and rest on the class records: SetContentClass names TFileSaveContent,
  // and SetOutContentClass names TFileSaveOutContent for the output. Changing a content class in a
  // record means changing the cast here too. Ask for fsOutput just on a merge session, as the
  // two-sided kinds have no such side.
  TFileSaveWriter& Writer(TFileSide Side) const
  {
    if (Side == fsOutput) return *static_cast<TFileSaveOutContent*>(GetCon(Side));
    return *static_cast<TFileSaveContent*>(GetCon(Side));
  }

protected:
  using TVtPersistentOf::TVtPersistentOf;
};

// Derives from the save session to share Writer; the sides, the state class and the output content
// come from its own record.
class TFileSaveMergeSession : public TVtPersistentOf<TFileSaveMergeSession, TFileSaveSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TFileSaveMergeSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};

// Sides whose formats are basic ones: no format is stored.
class TFileSaveBasicSession : public TVtPersistentOf<TFileSaveBasicSession, TFileSaveSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TFileSaveBasicSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};

// constinit makes the record constant data, complete before any dynamic initialisation starts. The
// registration object below it can therefore refer to it whatever order the program's static
// objects are built in.
constinit const TSessionClassRec TFileSaveSession::ClassRec{
    VtClassRecInit<TFileSaveSession>("TFileSaveSession"),
    TSessionClassInfo()
        .SetCaption({"dvtests.sfilesave", "Test Save Compare"})
        .SetTitleEn("Test Save Compare")
        .SetNoun(nounText)
        .SetStateClass(&TFileSessionState::ClassRec)
        .SetFileSides({fsLeft, fsRight})
        .SetEditSides({fsLeft, fsRight})
        .SetFormatClass(&TTextFormat::ClassRec)
        .SetContentClass(FileContentClass<TFileSaveContent>())};
const TSessionClassRegistration<TFileSaveSession> FileSaveSessionRegistration;

// Four sides with one content class for the inputs and another for the output. Unlike the compare
// kind it names no edit sides. All sides use TTextFormat, which the stored formats test relies on
// when it expects one shared "Formats" value.
constinit const TSessionClassRec TFileSaveMergeSession::ClassRec{
    VtClassRecInit<TFileSaveMergeSession>("TFileSaveMergeSession"),
    TSessionClassInfo()
        .SetCaption({"dvtests.sfilesavemerge", "Test Save Merge"})
        .SetTitleEn("Test Save Merge")
        .SetNoun(nounText)
        .SetStateClass(&TFileTestMergeState::ClassRec)
        .SetFileSides({fsLeft, fsRight, fsCenter, fsOutput})
        .SetFormatClass(&TTextFormat::ClassRec)
        .SetContentClass(FileContentClass<TFileSaveContent>())
        .SetOutContentClass(FileContentClass<TFileSaveOutContent>())};
const TSessionClassRegistration<TFileSaveMergeSession> FileSaveMergeSessionRegistration;

// Differs from the compare kind mainly in its format class. TMediaFormat is what makes the
// "Formats" element disappear from the stored session, so replacing it with a text format would
// defeat the test that looks for that absence.
constinit const TSessionClassRec TFileSaveBasicSession::ClassRec{
    VtClassRecInit<TFileSaveBasicSession>("TFileSaveBasicSession"),
    TSessionClassInfo()
        .SetCaption({"dvtests.sfilesavebasic", "Test Save Media"})
        .SetTitleEn("Test Save Media")
        .SetNoun(nounOther)
        .SetStateClass(&TFileSessionState::ClassRec)
        .SetFileSides({fsLeft, fsRight})
        .SetFormatClass(&TMediaFormat::ClassRec)
        .SetContentClass(FileContentClass<TFileSaveContent>())};
const TSessionClassRegistration<TFileSaveBasicSession> FileSaveBasicSessionRegistration;

// ---------------------------------------------------------------------------
// A store that is not the local disk, reached by specs "savetest://NAME/...":
// each NAME serves a disk folder through streams only.

namespace {

// Guards the map below, which the factory reads whenever the file system asks for a resource and
// FileSaveRemoteRoot extends from a test.
std::mutex FileSaveStoreLock;
std::map<std::string, std::string> FileSaveStoreFolders;

// Turns a "savetest" spec into a stream resource over a disk folder. Tests can then save through
// the remote path of the file system and still check the result with ordinary file reads.
class TFileSaveStoreFactory final : public IVfsRootResourceFactory {
public:
  std::string GetRegExpr() override { return "savetest:\\/\\/"; }
  std::string GetRootId(const std::string& ASpec) override { return FileSaveRootSpec(ASpec); }
  // The root is worked out before the lock is taken, so the lock covers just the lookup. A name
  // that was never handed out makes at() throw instead of quietly serving some empty folder.
  std::unique_ptr<TVfsResource> CreateResource(const std::string& ASpec) override
  {
    const std::string root = FileSaveRootSpec(ASpec);
    std::lock_guard lock(FileSaveStoreLock);
    return std::make_unique<TTestStreamResource>(FileSaveStoreFolders.at(root), root);
  }

  // "savetest://NAME" of a spec.
  static std::string FileSaveRootSpec(const std::string& ASpec)
  {
    const std::size_t slash = ASpec.find('/', 11);
    return ASpec.substr(0, slash);
  }
};

// Serves Folder as "savetest://NAME" (a name used once per process).
std::string FileSaveRemoteRoot(const std::string& Folder)
{
  // Registered once, outside the map's lock: the manager asks the factory
  // under its own lock.
  static const bool registered = [] {
    // Runs inside the initialiser of a function-local static, which C++ executes once even when
    // several threads arrive together. A second call of FileSaveRemoteRoot thus adds a folder but
    // no second factory.
    VfsManager()->AddRootResourceFactory(std::make_unique<TFileSaveStoreFactory>());
    return true;
  }();
  (void)registered;
  // The test folder's path ends in a slash, and the loop strips it so the stored form is uniform.
  // The size check stops at one character, which keeps "/" itself from becoming empty.
  std::string folder = Folder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::lock_guard lock(FileSaveStoreLock);
  std::string root = "savetest://store" + std::to_string(FileSaveStoreFolders.size() + 1);
  FileSaveStoreFolders[root] = folder;
  return root;
}

// Keeps the path and appends to the whole name, so "a.txt" gives "a.txt.bak" in the same folder
// and the folder listings in the tests show it.
std::string FileSaveBackupName(const std::string& FileName) { return FileName + ".bak"; }

// The exit codes the sessions reported.
std::vector<std::int32_t> FileSaveReported;
// The hook is a plain function pointer and cannot carry a test object, which is why the codes go
// into a global list that the fixture empties before each test.
void FileSaveRecordExitCode(std::uint64_t /*Receiver*/, std::int32_t Code) { FileSaveReported.push_back(Code); }

// What a session announced while saving.
struct TFileSaveProbe {
  std::vector<TVtIntegerDynArray> Props;
  std::vector<std::string> Saving;
  std::vector<TFileSide> Loaded;
  // Takes over the session's three handlers, replacing any that were set. Tests attach after the
  // first load, so the lists hold what the save announced and nothing from loading.
  void Attach(TFileSession& Session)
  {
    Session.OnPropChanged = VtMethod<&TFileSaveProbe::PropChanged>(this);
    Session.OnConSaving = VtMethod<&TFileSaveProbe::ConSaving>(this);
    Session.OnConLoaded = VtMethod<&TFileSaveProbe::ConLoaded>(this);
  }
  void PropChanged(void*, const TVtIntegerDynArray& Path) { Props.push_back(Path); }
  void ConSaving(void*, TFileSide Side, bool IsTemp, bool Before)
  {
    // Packs the event into one readable text, such as "0 before" for the left side or "0 temp
    // after" for a temporary copy, so a test can check kind and order together with ElementsAre.
    Saving.push_back(std::to_string(Side) + (IsTemp ? " temp" : "") + (Before ? " before" : " after"));
  }
  void ConLoaded(void*, TFileSide Side) { Loaded.push_back(Side); }
  // Looks at the first number of each property path and skips empty paths. Properties kept per
  // side are numbered base plus side, so callers pass sums such as ipSpecs + fsLeft; a change on
  // another side does not match.
  bool Announced(std::int32_t Index) const
  {
    return std::any_of(Props.begin(), Props.end(), [&](const TVtIntegerDynArray& p) { return !p.empty() && p[0] == Index; });
  }
};

}  // namespace

// Backups "NAME.bak" beside the file, made when the preference asks.
class TFileSaveTest : public TJobsTest {
protected:
  // Puts the process-wide save settings into a known state and remembers the old ones. The
  // starting point is backups off but allowed, so a test that wants a backup has to set just
  // DvBackupOnSave.
  TFileSaveTest()
  {
    FileSaveReported.clear();
    DvSetExitCodeHook(&FileSaveRecordExitCode);
    // exchange installs the test's naming function and returns the old one in a single step.
    FOldBackupName = VfsGetBackupName.exchange(&FileSaveBackupName);
    FOldBackupDir = VfsBackupDir();
    VfsSetBackupDir({});
    FOldBackupOnSave = DvBackupOnSave.exchange(false);
    FOldBackupValid = DvBackupValid.exchange(true);
  }
  // Puts back every remembered setting, since these are globals that later tests in the same
  // process would inherit. The exit code hook is cleared instead. The locals of a test body are
  // gone before this runs, so a session reporting its code as it is destroyed still finds the
  // hook.
  ~TFileSaveTest() override
  {
    DvBackupValid = FOldBackupValid;
    DvBackupOnSave = FOldBackupOnSave;
    VfsSetBackupDir(FOldBackupDir);
    VfsGetBackupName = FOldBackupName;
    DvSetExitCodeHook(nullptr);
  }

  // A session goes once the changes run a save started is over: the run's
  // completion belongs to the kind, which is gone inside the base's destructor.
  struct TSessionDelete {
    void operator()(TFileSession* Session) const
    {
      FileTestWait(*Session);
      delete Session;
    }
  };
  template <typename T>
  using TSessionPtr = std::unique_ptr<T, TSessionDelete>;

  // A loaded session over Left and Right (and Center for a merge).
  template <typename T>
  TSessionPtr<T> Loaded(const std::string& Left, const std::string& Right, const std::string& Center = {})
  {
    // Owned from the first line by the pointer with the waiting deleter, so whatever leaves this
    // function early still ends the run before the session is deleted.
    TSessionPtr<T> session(new T());
    session->SetSpecs(fsLeft, Left);
    session->SetSpecs(fsRight, Right);
    // Two-sided kinds skip the center, and a merge called without one gets an empty center spec.
    if (session->Supports(fsCenter)) session->SetSpecs(fsCenter, Center);
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be used
    // in a function that returns one. A failed load is reported here and the test carries on.
    EXPECT_TRUE(FileTestRun(*session));
    return session;
  }

  // A member of the fixture, so it outlives the sessions held in the test body and is there while
  // they finish their runs.
  TTestFolder Folder;

private:
  TVfsGetBackupName FOldBackupName;
  std::string FOldBackupDir;
  bool FOldBackupOnSave;
  bool FOldBackupValid;
};

// ---------------------------------------------------------------------------
// Writing a side

TEST_F(TFileSaveTest, ASavedSideHasABackupOnlyWhenBackupsAreOnAndAllowed)
{
  // Names is the complete folder listing expected after the save. Comparing the whole list also
  // catches a temporary file left behind.
  struct TCase {
    bool BackupOnSave, BackupValid;
    std::vector<std::string> Names;
  };
  const TCase cases[] = {
      {false, true, {"a.txt", "b.txt"}},
      {true, true, {"a.txt", "a.txt.bak", "b.txt"}},
      {true, false, {"a.txt", "b.txt"}},  // the backup settings cannot be used
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "backup on save " << c.BackupOnSave << ", valid " << c.BackupValid);
    // Empties the folder first. Otherwise the "a.txt.bak" made by the second case would still lie
    // there in the third, which expects no backup.
    for (const std::string& name : TestFolderNames(Folder.Path())) VtDeleteFile(Folder.File(name));
    WriteTestFile(Folder.File("a.txt"), "old left\n");
    WriteTestFile(Folder.File("b.txt"), "right\n");
    DvBackupOnSave = c.BackupOnSave;
    DvBackupValid = c.BackupValid;
    auto session = Loaded<TFileSaveSession>(Folder.File("a.txt"), Folder.File("b.txt"));
    session->Writer(fsLeft).Data = "new left\n";
    // Save answers an empty string on success and the reason as text on failure; the tests below
    // all read it this way.
    EXPECT_EQ(session->GetCon(fsLeft)->Save(false), "");
    EXPECT_EQ(ReadTestFile(Folder.File("a.txt")), "new left\n");
    EXPECT_EQ(TestFolderNames(Folder.Path()), c.Names);
    if (c.Names.size() == 3) {
      EXPECT_EQ(ReadTestFile(Folder.File("a.txt.bak")), "old left\n");
    }
    // Each case has a session of its own, so the counter starts at zero and one save gives exactly
    // 1.
    EXPECT_EQ(session->Writer(fsLeft).SaveCompletedCount, 1);
  }
}

TEST_F(TFileSaveTest, AReadOnlyFileStaysReadOnlyOnlyWhenAsked)
{
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept read-only" : "made writable");
    WriteTestFile(Folder.File("a.txt"), "old left\n");
    WriteTestFile(Folder.File("b.txt"), "right\n");
    // Takes the write permission from everybody, which the save has to get past in both rounds.
    // The mode is set back to 0644 at the end of the round, so no read-only file is carried
    // forward.
    ASSERT_EQ(::chmod(Folder.File("a.txt").c_str(), 0444), 0);
    auto session = Loaded<TFileSaveSession>(Folder.File("a.txt"), Folder.File("b.txt"));
    session->Writer(fsLeft).Data = "new left\n";
    // The argument of Save is the wish to keep the file read-only. The content has to arrive
    // either way; it decides just the mode afterwards.
    EXPECT_EQ(session->GetCon(fsLeft)->Save(keep), "");
    EXPECT_EQ(ReadTestFile(Folder.File("a.txt")), "new left\n");
    struct stat st {};
    ASSERT_EQ(::stat(Folder.File("a.txt").c_str(), &st), 0);
    // The owner's write bit must be missing exactly when keeping was asked for, so one comparison
    // covers both rounds.
    EXPECT_EQ((st.st_mode & S_IWUSR) == 0, keep);
    ::chmod(Folder.File("a.txt").c_str(), 0644);
  }
}

// Whatever ends a save early, the file keeps its old bytes, no temporary
// file stays, the side keeps its spec, and the caller gets a reason.
TEST_F(TFileSaveTest, AFailedDeclinedOrCancelledSaveKeepsTheOldFileByteForByte)
{
  TTestFolder storeFolder;
  const std::string remote = FileSaveRemoteRoot(storeFolder.Path());
  // With backups on, the listing below proves more: a save that ends early must not leave a backup
  // behind either.
  DvBackupOnSave = true;
  // The length is given because the text holds a zero byte: built from the literal alone, the
  // string would end after "old ". The 12 bytes are four before the zero, the zero itself and
  // seven after it.
  const std::string old("old \0 bytes\n", 12);
  for (bool isRemote : {false, true}) {
    for (TFileSaveFault fault : {TFileSaveFault::FailHalfway, TFileSaveFault::Decline, TFileSaveFault::CancelContext}) {
      SCOPED_TRACE(testing::Message() << (isRemote ? "remote" : "local") << ", fault " << static_cast<int>(fault));
      // Two views of the same files: folder is the disk path used to write and check them, base is
      // the spec prefix the session sees. They are equal in the local rounds and differ in the
      // remote ones.
      const std::string& folder = isRemote ? storeFolder.Path() : Folder.Path();
      const std::string base = isRemote ? remote + "/" : Folder.Path();
      WriteTestFile(folder + "a.txt", old);
      WriteTestFile(folder + "b.txt", "right\n");
      auto session = Loaded<TFileSaveSession>(base + "a.txt", base + "b.txt");
      // Stops here if loading failed, so trouble in reading the store is not mistaken for a result
      // of the save.
      ASSERT_EQ(session->GetCon(fsLeft)->ErrorMsg(), "");
      TFileSaveProbe probe;
      probe.Attach(*session);
      // 26 bytes, so 13 reach the stream before the fault, more than the 12 of the old file.
      // Written straight into the file they would have covered all of its old content.
      session->Writer(fsLeft).Data = "a much longer new content\n";
      session->Writer(fsLeft).Fault = fault;
      const std::string error = session->GetCon(fsLeft)->Save(false);
      // Every fault must give some text. The wording is checked for the write error alone, whose
      // message comes from the writer itself.
      EXPECT_NE(error, "");
      if (fault == TFileSaveFault::FailHalfway) {
        EXPECT_THAT(error, testing::HasSubstr("disk full"));
      }
      EXPECT_EQ(ReadTestFile(folder + "a.txt"), old);
      EXPECT_EQ(TestFolderNames(folder), (std::vector<std::string>{"a.txt", "b.txt"}));
      EXPECT_EQ(session->GetSpecs(fsLeft), base + "a.txt");
      EXPECT_EQ(session->Writer(fsLeft).SaveCompletedCount, 0);
      // The closing event comes after a failed save too, so a view that reacts to the first one is
      // sure to hear of the end.
      EXPECT_THAT(probe.Saving, testing::ElementsAre("0 before", "0 after"));
      EXPECT_TRUE(probe.Loaded.empty());
      // Both are back to null, which is the state in which a further save is accepted.
      EXPECT_EQ(session->GetSaveJob(), nullptr);
      EXPECT_EQ(session->SaveContext(), nullptr);
    }
  }
}

// A side saved as a new file takes the name only once written whole: halfway
// nothing lies there (a kill then leaves no half file), and a failed save
// leaves the name free.
TEST_F(TFileSaveTest, ASaveOfANewFileTakesTheNameOnlyOnceComplete)
{
  WriteTestFile(Folder.File("a.txt"), "left\n");
  WriteTestFile(Folder.File("b.txt"), "right\n");
  for (const TFileSaveFault fault : {TFileSaveFault::None, TFileSaveFault::FailHalfway}) {
    SCOPED_TRACE(static_cast<int>(fault));
    // The first round leaves a finished "c.txt", so it has to go before the second can show that a
    // failed save leaves the name free.
    VtDeleteFile(Folder.File("c.txt"));
    auto session = Loaded<TFileSaveSession>(Folder.File("a.txt"), Folder.File("b.txt"));
    session->Writer(fsLeft).Data = "the new file's content\n";
    session->Writer(fsLeft).Fault = fault;
    // Starts at -1, which neither answer of the callback can give. If Halfway were never called,
    // the check for 0 would fail and not pass by accident.
    int seen = -1;
    session->Writer(fsLeft).Halfway = [&] { seen = VtFileExists(Folder.File("c.txt")) ? 1 : 0; };
    const std::string error = session->GetCon(fsLeft)->SaveAs(Folder.File("c.txt"), nullptr);
    EXPECT_EQ(seen, 0);
    if (fault == TFileSaveFault::None) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(ReadTestFile(Folder.File("c.txt")), "the new file's content\n");
      EXPECT_EQ(TestFolderNames(Folder.Path()), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    } else {
      EXPECT_NE(error, "");
      // The whole folder is compared, so this rules out a leftover temporary file under any name
      // as well as "c.txt" itself.
      EXPECT_EQ(TestFolderNames(Folder.Path()), (std::vector<std::string>{"a.txt", "b.txt"}));
    }
  }
}

TEST_F(TFileSaveTest, ASideOnAnotherStoreIsUploadedAfterItsBackup)
{
  TTestFolder storeFolder;
  // The root comes without a trailing slash, so one is added here to make it a prefix for file
  // names.
  const std::string base = FileSaveRemoteRoot(storeFolder.Path()) + "/";
  DvBackupOnSave = true;
  WriteTestFile(storeFolder.File("a.txt"), "old left\n");
  WriteTestFile(storeFolder.File("b.txt"), "right\n");
  auto session = Loaded<TFileSaveSession>(base + "a.txt", base + "b.txt");
  // Proves the side was really read through the store's streams before anything is written back
  // through them.
  ASSERT_EQ(session->Content(fsLeft)->Bytes(), "old left\n");
  session->Writer(fsLeft).Data = "new left\n";
  EXPECT_EQ(session->GetCon(fsLeft)->Save(false), "");
  EXPECT_EQ(ReadTestFile(storeFolder.File("a.txt")), "new left\n");
  // The backup lies in the store beside the file and holds the content from before the upload.
  EXPECT_EQ(ReadTestFile(storeFolder.File("a.txt.bak")), "old left\n");
  EXPECT_EQ(session->GetSpecs(fsLeft), base + "a.txt");
  // Saved as a new file of a new folder there too.
  EXPECT_EQ(session->GetCon(fsLeft)->SaveAs(base + "sub/c.txt", nullptr), "");
  EXPECT_EQ(ReadTestFile(storeFolder.File("sub/c.txt")), "new left\n");
  EXPECT_EQ(session->GetSpecs(fsLeft), base + "sub/c.txt");
  // Checked before use because the entry is taken anew for the new place; both the spec and the
  // entry have to name it.
  ASSERT_TRUE(session->GetEntry(fsLeft));
  EXPECT_EQ(EntryToSpec(session->GetEntry(fsLeft)), base + "sub/c.txt");
}

// Saving a side to its own spec changes nothing the user sees and takes a
// new snapshot, so the file written is not taken for an outside change.
TEST_F(TFileSaveTest, SavingASideToItsOwnSpecKeepsItsNamesAndRefreshesTheSnapshot)
{
  WriteTestFile(Folder.File("a.txt"), "left\n");
  WriteTestFile(Folder.File("b.txt"), "right\n");
  auto session = Loaded<TFileSaveSession>(Folder.File("a.txt"), Folder.File("b.txt"));
  session->SetTitles(fsLeft, "My Title");
  session->SetVcsSpecs(fsLeft, "repo/a.txt");
  // Cleared after the title and the version control spec are set, since those count as changes.
  // From here on Modified() can become true just through the save.
  session->SetModified(false);
  TFileSaveProbe probe;
  probe.Attach(*session);
  session->Writer(fsLeft).Data = "a longer left side\n";
  EXPECT_EQ(session->GetCon(fsLeft)->Save(false), "");
  EXPECT_EQ(session->GetSpecs(fsLeft), Folder.File("a.txt"));
  EXPECT_EQ(session->GetTitles(fsLeft), "My Title");
  EXPECT_EQ(session->GetVcsSpecs(fsLeft), "repo/a.txt");
  EXPECT_FALSE(session->Modified());
  EXPECT_FALSE(probe.Announced(TFileSession::ipSpecs + fsLeft));
  // "a longer left side\n" has 19 bytes where the old text had 5, so a snapshot left over from
  // loading would show here.
  EXPECT_EQ(session->GetCon(fsLeft)->EntrySize(), 19);
  // An empty set of sides to reload means the session did not take its own write for somebody
  // else's.
  EXPECT_TRUE(session->GetNeedsReloadSidesReset().Empty());
  // The side counts as loaded again, and the comparison runs anew.
  EXPECT_THAT(probe.Loaded, testing::ElementsAre(fsLeft));
  // The save has started the comparison again, so the test waits for it before it reads the
  // counter.
  ASSERT_TRUE(FileTestWait(*session));
  EXPECT_EQ(session->Writer(fsLeft).SaveCompletedCount, 1);
}

TEST_F(TFileSaveTest, SavingAnInputSideElsewhereMovesTheSideThere)
{
  WriteTestFile(Folder.File("a.txt"), "left\n");
  WriteTestFile(Folder.File("b.txt"), "right\n");
  auto session = Loaded<TFileSaveSession>(Folder.File("a.txt"), Folder.File("b.txt"));
  session->SetTitles(fsLeft, "My Title");
  session->SetModified(false);
  TFileSaveProbe probe;
  probe.Attach(*session);
  // Options for the save as a dialog would pass them. The test writer ignores them and copies the
  // loaded bytes, which is why the new file is expected to be plain "left\n".
  TFileSaveData data{65001, lesWindows};
  EXPECT_EQ(session->GetCon(fsLeft)->SaveAs(Folder.File("new/c.txt"), &data), "");
  EXPECT_EQ(ReadTestFile(Folder.File("new/c.txt")), "left\n");
  EXPECT_EQ(ReadTestFile(Folder.File("a.txt")), "left\n");
  EXPECT_EQ(session->GetSpecs(fsLeft), Folder.File("new/c.txt"));
  ASSERT_TRUE(session->GetEntry(fsLeft));
  EXPECT_EQ(EntryToSpec(session->GetEntry(fsLeft)), Folder.File("new/c.txt"));
  // A title belongs to the file it was given for, so it is dropped when the side moves. Saving to
  // the own spec, as in the test before, keeps it.
  EXPECT_EQ(session->GetTitles(fsLeft), "");
  EXPECT_TRUE(session->Modified());
  EXPECT_TRUE(probe.Announced(TFileSession::ipSpecs + fsLeft));
  EXPECT_TRUE(probe.Announced(TFileSession::ipTitles + fsLeft));
  EXPECT_EQ(session->MergeSide(), msOutput);
}

// ---------------------------------------------------------------------------
// Merges: output side, save target and exit code

TEST_F(TFileSaveTest, AMergeKeeps101UntilItsOutputIsSavedAndAfterAFailedSave)
{
  WriteTestFile(Folder.File("a.txt"), "left\n");
  WriteTestFile(Folder.File("b.txt"), "right\n");
  WriteTestFile(Folder.File("c.txt"), "center\n");
  auto session = Loaded<TFileSaveMergeSession>(Folder.File("a.txt"), Folder.File("b.txt"), Folder.File("c.txt"));
  // Set after loading: the output is written by the session and not read, so "out.txt" need not
  // exist.
  session->SetSpecs(fsOutput, Folder.File("out.txt"));
  session->SetMergeSide(msOutput);
  // 101 is what a merge answers while its output is unsaved; a successful save turns it into 0.
  EXPECT_EQ(session->ExitCode(), 101);
  session->Writer(fsOutput).Data = "merged\n";
  // The failing save comes first on purpose: it must change neither the exit code nor the wish to
  // save, so the second attempt starts from the same state.
  session->Writer(fsOutput).Fault = TFileSaveFault::FailHalfway;
  EXPECT_NE(session->GetCon(fsOutput)->Save(false), "");
  EXPECT_FALSE(VtFileExists(Folder.File("out.txt")));
  EXPECT_EQ(session->ExitCode(), 101);
  EXPECT_TRUE(session->GetCon(fsOutput)->GetForceSave());

  session->Writer(fsOutput).Fault = TFileSaveFault::None;
  EXPECT_EQ(session->GetCon(fsOutput)->Save(false), "");
  EXPECT_EQ(ReadTestFile(Folder.File("out.txt")), "merged\n");
  EXPECT_EQ(session->ExitCode(), 0);
  EXPECT_FALSE(session->GetCon(fsOutput)->GetForceSave());
  EXPECT_EQ(session->Writer(fsOutput).SaveCompletedCount, 1);
  // The save sets off a new comparison. The code is read again after it, to show that the finished
  // run does not bring 101 back.
  ASSERT_TRUE(FileTestWait(*session));
  EXPECT_EQ(session->ExitCode(), 0);
  session->SetExitCodeReceiver(7);
  // Resetting the pointer waits for the run and destroys the session. The recorded list must then
  // hold a single 0, so the code was reported once and not for each save.
  session.reset();
  EXPECT_THAT(FileSaveReported, testing::ElementsAre(0));
}

// A command-line merge writes to its save target; the output side moves
// there and the merge side becomes the output.
TEST_F(TFileSaveTest, TheOutputGoesToTheSaveTargetAndANewSpecMakesTheMergeSideTheOutput)
{
  WriteTestFile(Folder.File("a.txt"), "left\n");
  WriteTestFile(Folder.File("b.txt"), "right\n");
  auto session = Loaded<TFileSaveMergeSession>(Folder.File("a.txt"), Folder.File("b.txt"));
  session->SetMergeSide(msLeft);
  // With the left as merge side the output takes the left's spec. The test needs this start,
  // because without the save target the save would go to "a.txt".
  ASSERT_EQ(session->GetSpecs(fsOutput), Folder.File("a.txt"));
  session->SetTitles(fsOutput, "Output Title");
  session->SetSaveTargetSpec(Folder.File("target.txt"));
  EXPECT_EQ(session->ExitCode(), 101);
  TFileSaveProbe probe;
  probe.Attach(*session);
  session->Writer(fsOutput).Data = "merged\n";
  EXPECT_EQ(session->GetCon(fsOutput)->Save(false), "");
  EXPECT_EQ(ReadTestFile(Folder.File("target.txt")), "merged\n");
  // The save target wins over the output's own spec, so the left file that the output pointed to
  // stays as it was.
  EXPECT_EQ(ReadTestFile(Folder.File("a.txt")), "left\n");
  EXPECT_EQ(session->ExitCode(), 0);
  EXPECT_EQ(session->GetSpecs(fsOutput), Folder.File("target.txt"));
  EXPECT_EQ(session->MergeSide(), msOutput);
  EXPECT_EQ(session->GetTitles(fsOutput), "");
  EXPECT_TRUE(probe.Announced(TSession::ipMergeSide));
  EXPECT_TRUE(probe.Announced(TFileSession::ipSpecs + fsOutput));
  // The left side stays where it was.
  EXPECT_EQ(session->GetSpecs(fsLeft), Folder.File("a.txt"));
}

TEST_F(TFileSaveTest, SaveDialogsOfferTheMergedFilesExtension)
{
  // Specs are listed in the order of the sides: left, right, center, output.
  struct TCase {
    const char* Name;
    TFileStringArray Specs;
    const char* Ext;
    const char* Filter;
  };
  const TCase cases[] = {
      {"output first", {"/l.txt", "/r.txt", "/c.cpp", "/o.pas"}, "pas", "PAS files|*.pas"},
      {"then the center", {"/l.txt", "/r.txt", "/c.cpp", ""}, "cpp", "CPP files|*.cpp"},
      {"pseudo-specs are no files", {"clipboard://", "/r.h", "", "stdin://"}, "h", "H files|*.h"},
      {"no extension anywhere", {"/l", "/r", "", ""}, "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new session for each case, so no spec from the case before can supply an extension.
    // Nothing is loaded: the answers come from the spec texts, and these files need not exist.
    TFileSaveMergeSession session;
    for (int side = fsLeft; side <= fsOutput; ++side) session.SetSpecs(static_cast<TFileSide>(side), c.Specs[side]);
    EXPECT_EQ(session.GetSaveMergeDefaultExt(), c.Ext);
    EXPECT_EQ(session.GetSaveDefaultExt(), c.Ext);
    EXPECT_EQ(session.GetSaveFilter(), c.Filter);
  }
  // Without an output side the kind's own open choices apply.
  TFileSaveSession compare;
  compare.SetSpecs(fsLeft, "/l.txt");
  EXPECT_EQ(compare.GetSaveDefaultExt(), compare.GetOpenDefaultExt());
  EXPECT_EQ(compare.GetSaveFilter(), compare.GetOpenFilter());
}

// ---------------------------------------------------------------------------
// Save conversions

// An outside program turns the side into the file: it reads a private copy
// and writes the place the file system hands out, so a program that fails
// leaves the old file, and the copy goes in every case.
TEST_F(TFileSaveTest, AnOutsideSaveConversionWritesTheFileFromAPrivateCopy)
{
  DvBackupOnSave = true;
  // Here the outside program notes the path it was given as its source, so the test can check
  // later where the private copy lay.
  const std::string record = Folder.File("record");
  struct TCase {
    const char* Name;
    std::string Command;
    bool Saved;
  };
  // In each shell command the word after the script becomes $0, so $1 is the copy to read, $2 the
  // place to write and $3 the record. The third case ends with success but writes no target, which
  // still has to count as a failure. The last never starts and so leaves no record.
  const TCase cases[] = {
      {"converts", "sh -c 'printf %s \"$1\" > \"$3\"; tr a-z A-Z < \"$1\" > \"$2\"' sh %s %t " + record, true},
      {"fails", "sh -c 'printf %s \"$1\" > \"$3\"; echo partial > \"$2\"; exit 1' sh %s %t " + record, false},
      {"writes nothing", "sh -c 'printf %s \"$1\" > \"$3\"' sh %s %t " + record, false},
      {"cannot start", Folder.File("missing-tool") + " %s %t", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Clears the record too, so a record found after the save was written in this round.
    for (const std::string& name : TestFolderNames(Folder.Path())) VtDeleteFile(Folder.File(name));
    WriteTestFile(Folder.File("a.txt"), "old left\n");
    WriteTestFile(Folder.File("b.txt"), "right\n");
    auto session = Loaded<TFileSaveSession>(Folder.File("a.txt"), Folder.File("b.txt"));
    auto* format = static_cast<TEditFileFormat*>(session->GetFormats(fsLeft));
    // The conversion is set after loading, so the side holds the file's plain text and just the
    // save goes through the program.
    format->SetConvertKindInt(1);
    format->SetConvertSaveApp(c.Command);
    session->Writer(fsLeft).Data = "new left\n";
    // Compared before and after, not expected to be empty, since other things may lie in the
    // private folder. Equal lists mean the copy was removed, whether or not the program succeeded.
    const std::vector<std::string> privateBefore = TestFolderNames(VtGetPrivateTempPath());
    const std::string error = session->GetCon(fsLeft)->Save(false);
    EXPECT_EQ(TestFolderNames(VtGetPrivateTempPath()), privateBefore);
    if (c.Saved) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(ReadTestFile(Folder.File("a.txt")), "NEW LEFT\n");
      EXPECT_EQ(ReadTestFile(Folder.File("a.txt.bak")), "old left\n");
    } else {
      EXPECT_NE(error, "");
      EXPECT_EQ(ReadTestFile(Folder.File("a.txt")), "old left\n");
      // Three names are "a.txt", "b.txt" and the record; without a record there are two. Either
      // way no room is left for a backup or for the "partial" output.
      EXPECT_EQ(TestFolderNames(Folder.Path()).size(), VtFileExists(record) ? 3u : 2u);
    }
    // The program read a copy in the private folder, never beside the file.
    if (VtFileExists(record)) {
      // The command writes the path with printf %s, which adds no line end, so the record can be
      // used as a path directly.
      EXPECT_EQ(VtExtractFilePath(ReadTestFile(record)), VtGetPrivateTempPath());
      EXPECT_EQ(VtExtractFileExt(ReadTestFile(record)), ".txt");
    }
  }
}

TEST_F(TFileSaveTest, ABuiltInSaveConversionThatGivesNothingFailsTheSave)
{
  WriteTestFile(Folder.File("a.txt"), "old left\n");
  WriteTestFile(Folder.File("b.txt"), "right\n");
  auto session = Loaded<TFileSaveSession>(Folder.File("a.txt"), Folder.File("b.txt"));
  auto& content = *static_cast<TFileSaveContent*>(session->GetCon(fsLeft));
  content.Data = "new left\n";
  // Reads the whole source and puts it in brackets, so the 9 bytes of "new left\n" become 11. The
  // brackets in the file prove that the converted text was stored and not the side's own bytes.
  content.SaveConvert = [](TStream& Source, TStream& Target) {
    std::string bytes(static_cast<std::size_t>(Source.Size()), '\0');
    Source.ReadBuffer(bytes.data(), Source.Size());
    bytes = "[" + bytes + "]";
    Target.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  };
  EXPECT_EQ(content.Save(false), "");
  EXPECT_EQ(ReadTestFile(Folder.File("a.txt")), "[new left\n]");

  // An empty target is treated as a failed conversion. Otherwise a converter that does nothing
  // would silently empty the user's file.
  content.SaveConvert = [](TStream&, TStream&) {};
  EXPECT_EQ(content.Save(false), "Save Conversion Error");
  // A converter that throws ends with the same fixed message; its own text is not passed on.
  content.SaveConvert = [](TStream&, TStream&) { throw ETestJobFailure("converter broke"); };
  EXPECT_EQ(content.Save(false), "Save Conversion Error");
  // The file still holds the result of the first conversion after both failures.
  EXPECT_EQ(ReadTestFile(Folder.File("a.txt")), "[new left\n]");
  EXPECT_EQ(TestFolderNames(Folder.Path()), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// ---------------------------------------------------------------------------
// The view's part in a save, and view-less merges

// Jobs the view adds when it is told of the save run first; one that fails
// fails the save before anything is written.
TEST_F(TFileSaveTest, JobsTheViewAddsRunBeforeTheSaveAndTheirFailureStopsIt)
{
  WriteTestFile(Folder.File("a.txt"), "old left\n");
  WriteTestFile(Folder.File("b.txt"), "right\n");
  auto session = Loaded<TFileSaveSession>(Folder.File("a.txt"), Folder.File("b.txt"));
  // Plays the part of a view: on the first notice it adds a job to the save's context. When that
  // job runs it records what the target file holds, which shows whether writing has begun.
  struct TView {
    TFileSession* Session;
    bool Fail;
    std::vector<std::string> Steps;
    void Saving(void*, TFileSide, bool, bool Before)
    {
      if (!Before) return;
      // The context and the save job both have to exist when the view is told, since the view adds
      // its work to the one and reads the target's spec from the other.
      ASSERT_TRUE(Session->SaveContext());
      ASSERT_TRUE(Session->GetSaveJob());
      EXPECT_EQ(Session->GetJobContexts(1), Session->SaveContext());
      // Belongs to the save's context, so its failure counts as a failure of the save. The lambda
      // runs as the job and not inside the notice, so its exception comes back as Save's error
      // text.
      auto* job = Session->SaveContext()->MakeJob<TTestJob>([this](TTestJob&) {
        Steps.push_back(ReadTestFile(Session->GetSaveJob()->Spec));
        if (Fail) throw ETestJobFailure("view not ready");
      });
      job->Run();
    }
  } view{session.get(), false, {}};
  session->OnConSaving = VtMethod<&TView::Saving>(&view);
  session->Writer(fsLeft).Data = "new left\n";
  EXPECT_EQ(session->GetCon(fsLeft)->Save(false), "");
  // The file was not written yet when the view's job ran.
  EXPECT_THAT(view.Steps, testing::ElementsAre("old left\n"));
  EXPECT_EQ(ReadTestFile(Folder.File("a.txt")), "new left\n");

  // A save started while one waits is refused, and the first one goes on.
  struct TAgain {
    // Starts a second save from inside the notice of the first. The handler has no guard against
    // being called again, so the refusal has to come before the second save announces itself.
    TFileSession* Session;
    std::string Error;
    void Saving(void*, TFileSide Side, bool, bool Before)
    {
      if (Before) Error = Session->GetCon(Side)->Save(false);
    }
  } again{session.get(), {}};
  session->OnConSaving = VtMethod<&TAgain::Saving>(&again);
  session->Writer(fsLeft).Data = "second\n";
  EXPECT_EQ(session->GetCon(fsLeft)->Save(false), "");
  EXPECT_EQ(again.Error, "Another save is still running");
  // The refused save has not disturbed the waiting one, whose bytes reach the file.
  EXPECT_EQ(ReadTestFile(Folder.File("a.txt")), "second\n");
  session->OnConSaving = VtMethod<&TView::Saving>(&view);

  view.Fail = true;
  session->Writer(fsLeft).Data = "newer left\n";
  EXPECT_THAT(session->GetCon(fsLeft)->Save(false), testing::HasSubstr("view not ready"));
  EXPECT_EQ(ReadTestFile(Folder.File("a.txt")), "second\n");
  EXPECT_EQ(session->GetSaveJob(), nullptr);
}

// A view that fails as it is told of the save leaves no save behind: the
// next one runs instead of being refused as still running.
TEST_F(TFileSaveTest, AViewFailingAsTheSaveStartsLeavesNoSaveRunning)
{
  WriteTestFile(Folder.File("a.txt"), "old left\n");
  WriteTestFile(Folder.File("b.txt"), "right\n");
  auto session = Loaded<TFileSaveSession>(Folder.File("a.txt"), Folder.File("b.txt"));
  // Here the handler itself throws, not a job it added. The caller gets the exception and no error
  // text.
  struct TView {
    bool Fail;
    void Saving(void*, TFileSide, bool, bool Before)
    {
      if (Before && Fail) throw ETestJobFailure("view not ready");
    }
  } view{true};
  session->OnConSaving = VtMethod<&TView::Saving>(&view);
  session->Writer(fsLeft).Data = "new left\n";
  EXPECT_THROW(session->GetCon(fsLeft)->Save(false), ETestJobFailure);
  // The context has to be given up on the way out of the exception. If it stayed, the second save
  // below would be refused as still running.
  EXPECT_EQ(session->SaveContext(), nullptr);
  EXPECT_EQ(ReadTestFile(Folder.File("a.txt")), "old left\n");

  view.Fail = false;
  EXPECT_EQ(session->GetCon(fsLeft)->Save(false), "");
  EXPECT_EQ(ReadTestFile(Folder.File("a.txt")), "new left\n");
}

TEST_F(TFileSaveTest, AViewlessMergeWritesItsOutputInTheCallersContext)
{
  DvBackupOnSave = true;
  WriteTestFile(Folder.File("a.txt"), "left\n");
  WriteTestFile(Folder.File("b.txt"), "right\n");
  WriteTestFile(Folder.File("out.txt"), "old output\n");
  auto session = Loaded<TFileSaveMergeSession>(Folder.File("a.txt"), Folder.File("b.txt"));
  session->SetSpecs(fsOutput, Folder.File("out.txt"));
  session->Writer(fsOutput).Data = "merged\n";
  // The caller supplies the context and waits on it, so the output is written without a save
  // context of the session.
  TJobContext* context = NewContext();
  session->GetCon(fsOutput)->SaveMergeOutput(context);
  EXPECT_TRUE(context->WaitFor());
  EXPECT_EQ(ReadTestFile(Folder.File("out.txt")), "merged\n");
  EXPECT_EQ(ReadTestFile(Folder.File("out.txt.bak")), "old output\n");
  // Makes sure there is a job before the first one is looked at. The 3 in its text is the number
  // of the output side.
  ASSERT_GE(context->JobCount(), 1);
  EXPECT_EQ(context->Jobs(0)->InfoString(), "TFileSaveOutContent.SaveRun - 3");

  session->Writer(fsOutput).Data = "merged again\n";
  session->Writer(fsOutput).Fault = TFileSaveFault::FailHalfway;
  TJobContext* failing = NewContext();
  // The failure shows twice: it is thrown to the caller at once, and the context keeps it as its
  // status and message for whoever waits on that context.
  EXPECT_THAT([&] { session->GetCon(fsOutput)->SaveMergeOutput(failing); },
              testing::ThrowsMessage<ETestJobFailure>(testing::HasSubstr("disk full")));
  failing->WaitFor();
  EXPECT_EQ(failing->Status(), jcsError);
  EXPECT_THAT(failing->ErrorMessage(), testing::HasSubstr("disk full"));
  EXPECT_EQ(ReadTestFile(Folder.File("out.txt")), "merged\n");
}

// ---------------------------------------------------------------------------
// Temporary copies

TEST_F(TFileSaveTest, TemporaryCopiesLieInAPrivateFolderWithoutBackupOrChanges)
{
  DvBackupOnSave = true;
  WriteTestFile(Folder.File("a.txt"), "left\n");
  WriteTestFile(Folder.File("b.txt"), "right\n");
  auto session = Loaded<TFileSaveSession>(Folder.File("a.txt"), Folder.File("b.txt"));
  session->SetModified(false);
  TFileSaveProbe probe;
  probe.Attach(*session);
  session->Writer(fsLeft).Data = "edited left\n";
  // Filled with a false name so that the checks prove SaveAsTmp sets it: to the new path on
  // success, to an empty string on failure.
  std::string tmp = "stale";
  EXPECT_EQ(session->GetCon(fsLeft)->SaveAsTmp(tmp, "txt"), "");
  ASSERT_NE(tmp, "");
  EXPECT_EQ(ReadTestFile(tmp), "edited left\n");
  EXPECT_EQ(VtExtractFileExt(tmp), ".txt");
  EXPECT_EQ(VtExtractFilePath(tmp), VtGetPrivateTempPath());
  struct stat st {};
  // lstat does not follow links, so the regular-file check speaks of the name itself and would
  // fail for a symbolic link.
  ASSERT_EQ(::lstat(tmp.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // The mask keeps the special bits as well as the permissions, so the mode must be exactly read
  // and write for the owner. The folder is held to 0700 in the same way.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat(VtGetPrivateTempPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // Nothing beside the user's file, and the side is as it was.
  EXPECT_EQ(TestFolderNames(Folder.Path()), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(ReadTestFile(Folder.File("a.txt")), "left\n");
  EXPECT_EQ(session->GetSpecs(fsLeft), Folder.File("a.txt"));
  EXPECT_FALSE(session->Modified());
  // A temporary copy is no save of the side: the completion call stays out and the side does not
  // count as loaded again.
  EXPECT_EQ(session->Writer(fsLeft).SaveCompletedCount, 0);
  EXPECT_THAT(probe.Saving, testing::ElementsAre("0 temp before", "0 temp after"));
  EXPECT_TRUE(probe.Loaded.empty());
  // A successful copy belongs to the caller, who removes it. It also has to go before the next
  // listing is taken.
  VtDeleteFile(tmp);

  // A failed copy leaves no file and no name.
  const std::vector<std::string> before = TestFolderNames(VtGetPrivateTempPath());
  session->Writer(fsLeft).Fault = TFileSaveFault::FailHalfway;
  tmp = "stale";
  EXPECT_THAT(session->GetCon(fsLeft)->SaveAsTmp(tmp, "txt"), testing::HasSubstr("disk full"));
  EXPECT_EQ(tmp, "");
  EXPECT_EQ(TestFolderNames(VtGetPrivateTempPath()), before);
}

// ---------------------------------------------------------------------------
// Stored elements

namespace {

// Writes Session into Root (a fresh element) and answers it.
TVtXMLElement* FileSaveWrite(const TFileSession& Session, TVtXMLElement& Root)
{
  // The filer works on Root directly, so the caller's element holds the result and the returned
  // pointer is the same element, handed back to let calls be nested.
  TVtSettingsFiler filer(&Root);
  Session.PropsWrite(filer);
  return &Root;
}

// Reading leaves the element in the caller's hands, so a test can read one stored session into
// several new ones.
void FileSaveRead(TFileSession& Session, TVtXMLElement& Root)
{
  TVtSettingsFiler filer(&Root);
  Session.PropsRead(filer);
}

}  // namespace

TEST_F(TFileSaveTest, FormatsAreStoredOnePerSideForComparisonsOneForMergesNoneForBasicFormats)
{
  TFileSaveSession compare;
  // The second argument says whether the format is chosen automatically: false opens the one
  // named, true asks for none by name.
  compare.FormatOpen(fsLeft, false, "My Text");
  compare.FormatOpen(fsRight, true, {});
  TFileSaveMergeSession merge;
  merge.FormatOpen(fsLeft, false, "My Text");
  // Gives the right side another name on purpose. A merge stores one format, and the check below
  // shows that it is the left's.
  merge.FormatOpen(fsRight, false, "Other Text");
  TFileSaveBasicSession basic;
  basic.FormatOpen(fsLeft, false, "My Media");

  // One element per session, because writing expects an empty one and leftovers would blur the
  // checks for missing children.
  TVtXMLElement compareDoc("Session"), mergeDoc("Session"), basicDoc("Session");
  TVtXMLElement* node = FileSaveWrite(compare, compareDoc);
  // The automatic right format leaves no child.
  EXPECT_THAT(DirTestChildNames(node->ElementOf("Formats")), testing::ElementsAre("Left"));
  EXPECT_EQ(SessionStoredValue(node->ElementOf("Formats"), "Left"), "My Text");
  node = FileSaveWrite(merge, mergeDoc);
  // For a merge the name is the value of "Formats" itself and there are no children, whereas a
  // comparison keeps one child per side.
  EXPECT_EQ(SessionStoredValue(node, "Formats"), "My Text");
  EXPECT_TRUE(DirTestChildNames(node->ElementOf("Formats")).empty());
  node = FileSaveWrite(basic, basicDoc);
  EXPECT_EQ(node->ElementOf("Formats"), nullptr);

  // Read back: named formats by their codes, the rest automatic.
  TFileSaveSession compare2;
  FileSaveRead(compare2, compareDoc);
  EXPECT_EQ(compare2.GetFormats(fsLeft)->Name(), "My Text");
  EXPECT_FALSE(compare2.GetFormats(fsLeft)->Automatic());
  EXPECT_TRUE(compare2.GetFormats(fsRight)->Automatic());
  EXPECT_TRUE(compare2.GetFormats(fsRight)->ReDetect());
  TFileSaveMergeSession merge2;
  FileSaveRead(merge2, mergeDoc);
  // The single stored name is applied to all four sides, the output included. The integer loop
  // with a cast is needed because the sides are an enumeration.
  for (int side = fsLeft; side <= fsOutput; ++side) {
    SCOPED_TRACE(side);
    EXPECT_EQ(merge2.GetFormats(static_cast<TFileSide>(side))->Name(), "My Text");
  }
  TFileSaveBasicSession basic2;
  // Opened by name before reading, so the test can see that a node without "Formats" brings the
  // side back to automatic and does not just leave it alone.
  basic2.FormatOpen(fsLeft, false, "Named");
  FileSaveRead(basic2, basicDoc);
  EXPECT_TRUE(basic2.GetFormats(fsLeft)->Automatic());

  // The sample of every setting names a format on each input side.
  TFileSaveSession dummyCompare;
  dummyCompare.PropsDummy();
  TVtXMLElement dummyCompareDoc("Session");
  node = FileSaveWrite(dummyCompare, dummyCompareDoc);
  EXPECT_THAT(DirTestChildNames(node->ElementOf("Formats")), testing::ElementsAre("Left", "Right"));
  TFileSaveMergeSession dummyMerge;
  dummyMerge.PropsDummy();
  EXPECT_TRUE(dummyMerge.GetFormats(fsOutput)->Automatic());
  TVtXMLElement dummyMergeDoc("Session");
  EXPECT_EQ(SessionStoredValue(FileSaveWrite(dummyMerge, dummyMergeDoc), "Formats"), "Dummy");
}

TEST_F(TFileSaveTest, NoEditIsStoredForEditableSidesAndDefaultsModeReadsNoSessionValues)
{
  TFileSaveSession session;
  session.SetSpecs(fsLeft, Folder.File("a.txt"));
  session.SetSpecs(fsRight, Folder.File("b.txt"));
  // Set on one of the two editable sides. The left keeps its default and therefore leaves no
  // child.
  session.SetNoEdit(fsRight, true);
  session.FormatOpen(fsLeft, false, "My Text");
  TVtXMLElement doc("Session");
  TVtXMLElement* node = FileSaveWrite(session, doc);
  EXPECT_THAT(DirTestChildNames(node->ElementOf("NoEdit")), testing::ElementsAre("Right"));
  EXPECT_EQ(SessionStoredValue(node->ElementOf("NoEdit"), "Right"), "True");

  TFileSaveSession copy;
  FileSaveRead(copy, doc);
  EXPECT_EQ(copy.GetSpecArray(), session.GetSpecArray());
  EXPECT_FALSE(copy.GetNoEdit(fsLeft));
  EXPECT_TRUE(copy.GetNoEdit(fsRight));

  // The class defaults hold no pair: the same node leaves specs alone, clears
  // NoEdit and chooses every format automatically.
  TFileSaveSession defaults;
  defaults.SetDefaultsMode(true);
  // Both values are set beforehand so that reading has something to undo; on a new session the
  // checks below would pass without any reading.
  defaults.SetNoEdit(fsLeft, true);
  defaults.FormatOpen(fsLeft, false, "Other");
  FileSaveRead(defaults, doc);
  EXPECT_EQ(defaults.GetSpecArray(), TFileStringArray());
  EXPECT_FALSE(defaults.GetNoEdit(fsLeft));
  EXPECT_FALSE(defaults.GetNoEdit(fsRight));
  EXPECT_TRUE(defaults.GetFormats(fsLeft)->Automatic());
  EXPECT_TRUE(defaults.GetFormats(fsRight)->Automatic());
  // And writes none of them.
  TVtXMLElement defaultsDoc("Session");
  // The read has just cleared it. It is set once more so that the missing "NoEdit" element shows
  // defaults mode leaving it out, not an empty value being skipped.
  defaults.SetNoEdit(fsLeft, true);
  node = FileSaveWrite(defaults, defaultsDoc);
  for (const char* name : {"Specs", "NoEdit", "Formats"}) EXPECT_EQ(node->ElementOf(name), nullptr) << name;
}

TEST_F(TFileSaveTest, UnmodifiedClearsTheFormatsToo)
{
  TFileSaveSession session;
  // Changes the format directly, and the session has to pass the clearing on to it.
  session.GetFormats(fsLeft)->SetMask("*.x");
  ASSERT_TRUE(session.GetFormats(fsLeft)->Modified());
  session.PropsUnmodified();
  EXPECT_FALSE(session.GetFormats(fsLeft)->Modified());
}

// ---------------------------------------------------------------------------
// Settings the folder session keeps for the pair

class TFileSaveDirTest : public TDvSettingsFolderTest {
protected:
  // LoadGlobal runs before the manager is published, so code that asks for the session manager
  // never meets one without its settings.
  TFileSaveDirTest() : Manager(std::make_unique<TSessionManager>())
  {
    Manager->LoadGlobal();
    DvSetSessionManager(Manager.get());
  }
  // The global pointer is cleared first. The manager itself is destroyed after this body, when the
  // members go, so nothing can reach it through the global in between.
  ~TFileSaveDirTest() override { DvSetSessionManager(nullptr); }

  // Members are built in the order of declaration, so both variables point into the test folder
  // before the manager exists and loads. They are restored after it is gone. Moving them below
  // Manager would let it see the user's real settings folder.
  const TScopedEnv FHome{"HOME", Folder.Path()};
  const TScopedEnv FConfigHome{"XDG_CONFIG_HOME", Folder.Path()};
  std::unique_ptr<TSessionManager> Manager;
  const TFileSessionClass Class = &TFileSaveSession::ClassRec;
  // Serves as a key for the settings. These tests never load the pair, so the files need not
  // exist.
  const TFileStringArray Pair = DirTestPair("/x/a.txt", "/y/a.txt");
};

TEST_F(TFileSaveDirTest, PairSettingsAreSavedAssignedAndDropped)
{
  TDirTestDirSession dir;
  dir.SetLongName("Named");  // a named folder session marks its caption pending
  TFileSaveSession session;
  session.SetSpecArray(Pair);
  session.SetNoEdit(fsRight, true);
  session.SetDir(&dir);

  // Nothing kept yet: nothing to assign to.
  session.AssignToDir();
  EXPECT_EQ(dir.GetChildSettings(Class, Pair), nullptr);

  session.SaveAsChild();
  // With false as the last argument the lookup creates nothing, so a null answer means there is no
  // item for the pair.
  TFileSession* item = dir.ChildItems().Get(Class, Pair, nullptr, false);
  ASSERT_TRUE(item);
  EXPECT_TRUE(item->GetNoEdit(fsRight));
  EXPECT_EQ(item->GetSpecArray(), Pair);
  EXPECT_FALSE(dir.CaptionPending());

  session.SetNoEdit(fsRight, false);
  session.SetNoEdit(fsLeft, true);
  // The item fetched above is updated in place: the same pointer shows the new values, with no
  // second item and no need to look it up again.
  session.AssignToDir();
  EXPECT_TRUE(item->GetNoEdit(fsLeft));
  EXPECT_FALSE(item->GetNoEdit(fsRight));

  // The class's item replaces the pair's; it holds no specs.
  session.SaveAsChildDefault();
  // The pair's item is gone from here on, so the pointer from above is not used again.
  EXPECT_EQ(dir.ChildItems().Get(Class, Pair, nullptr, false), nullptr);
  TFileSession* defaults = dir.Defaults().Get(Class, false);
  ASSERT_TRUE(defaults);
  EXPECT_TRUE(defaults->DefaultsMode());
  EXPECT_EQ(defaults->GetSpecArray(), TFileStringArray());
  // The lookup first tries the pair and then falls back to the class's item, which is why it still
  // finds settings.
  EXPECT_EQ(dir.GetChildSettings(Class, Pair), defaults);

  // Program-wide defaults drop both.
  session.SaveAsChild();
  session.State().SetInsigIgnored(true);  // something for the class's node to hold
  session.SaveAsDefault();
  EXPECT_EQ(dir.GetChildSettings(Class, Pair), nullptr);
  EXPECT_NE(Manager->DefaultNode(Class->ClassName, false), nullptr);
  session.SetDir(nullptr);
}

TEST_F(TFileSaveDirTest, StateGoesToThePairsSettingsWhenThereAreAny)
{
  TDirTestDirSession dir;
  TFileSaveSession session;
  session.SetSpecArray(Pair);
  session.SetDir(&dir);
  // Gives the state a change to save; the assertion that follows makes sure that the later "not
  // modified" comes from SaveState.
  session.State().SetInsigIgnored(true);
  ASSERT_TRUE(session.State().Modified());
  // Without settings of the pair: the class's saved state.
  session.SaveState();
  EXPECT_FALSE(session.State().Modified());
  EXPECT_NE(Manager->DefaultNode(Class->ClassName, false), nullptr);

  // From now on the pair has settings of its own, and the same SaveState call has to go there and
  // not to the class's node.
  session.SaveAsChild();
  TFileSession* item = dir.ChildItems().Get(Class, Pair, nullptr, false);
  ASSERT_TRUE(item);
  // Turns the option back so that the state is changed again and differs from the value saved for
  // the class before. The item must then show the new value.
  session.State().SetInsigIgnored(false);
  ASSERT_TRUE(session.State().Modified());
  session.SaveState();
  EXPECT_FALSE(item->State().InsigIgnored());
  EXPECT_FALSE(session.State().Modified());
  session.SetDir(nullptr);
}
