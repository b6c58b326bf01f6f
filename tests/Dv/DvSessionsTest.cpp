/*
 * Tests sessions from the outside in: first the functions that take names and specs apart, then
 * class records and the class list, then properties, captions, notices, exit codes and the
 * cancelling of jobs. Most cases are tables of inputs with expected answers. The tests of changes
 * attach an event log to a session, change it and compare the recorded notices. Class records, the
 * exit code and its hook are shared by the whole process, so a test that changes such state puts
 * it back before it ends.
 */
#include "DvAppHooks.h"
#include "DvJobsTestSupport.h"
#include "DvRuntimeVars.h"
#include "DvSessionTestSupport.h"
#include "DvSessions.h"
#include "../TestFiles.h"
#include "VtFileAPIShell.h"
#include "VtSettingsTree.h"
#include "VtStringLists.h"
#include "VtSysUtils.h"
#include "VtUtf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace {

// Keeps the order and the empty strings, since an empty spec is a case of its own in the tests
// below. The caller owns the list.
std::unique_ptr<TStringList> SessionsSpecList(const std::vector<std::string>& Specs)
{
  auto list = std::make_unique<TStringList>();
  for (const std::string& spec : Specs) list->Add(spec);
  return list;
}

// Records the notices a session sends.
struct TSessionEventLog {
  std::vector<TVtIntegerDynArray> PropChanges;
  int CaptionChanges = 0;
  int PropsChanges = 0;
  std::vector<bool> Cancelling;

  // The handlers keep a pointer to this log, so it must stay in place and alive for as long as the
  // session can send notices. A log serves one session at a time if its counts are to mean
  // anything.
  void Attach(TSession& Session)
  {
    Session.OnPropChanged = VtMethod<&TSessionEventLog::PropChanged>(this);
    Session.OnCaptionChanged = VtMethod<&TSessionEventLog::CaptionChanged>(this);
    Session.OnPropsChanged = VtMethod<&TSessionEventLog::PropsChanged>(this);
  }
  void PropChanged(void*, const TVtIntegerDynArray& Path) { PropChanges.push_back(Path); }
  void CaptionChanged(void*) { ++CaptionChanges; }
  void PropsChanged(void*) { ++PropsChanges; }
};

}  // namespace

TEST(SessionNames, ExtractNameAndFolder)
{
  struct TCase {
    std::string LongName, Name, Folder;
  };
  // \x02 ends each folder name and a leading \x03 is dropped, so "A", \x02, "B", \x02, "C" gives
  // the name "C" and the folder "A\x02B". The literals are split because a hex escape takes in
  // every hex digit after it: unsplit, "\x02B" would be the single character 0x2B.
  const TCase cases[] = {
      {"", "", ""},
      {"\x03N", "N", ""},
      {"A\x02" "B\x02" "C", "C", "A\x02" "B"},
      {"\x03" "A\x02" "C", "C", "A"},
      {"Plain", "Plain", ""},
      {"A\x02", "", "A"},  // an unnamed session to be saved into folder A
      {"\x03" "A\x02" "B\x02", "", "A\x02" "B"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(VtUtf8Escaped(c.LongName));
    EXPECT_EQ(ExtractSessionName(c.LongName), c.Name);
    EXPECT_EQ(ExtractSessionFolder(c.LongName), c.Folder);
  }
}

TEST(SessionNames, ControlCharactersAreFound)
{
  // Besides the two name separators, tab, newline and DEL (0x7f) count, wherever they stand in the
  // name.
  for (const char* name : {"a\x02" "b", "\x03" "a", "tab\there", "nl\n", "del\x7f"}) EXPECT_TRUE(SessionNameHasControlChar(name)) << name;
  // The UTF-8 bytes of "Ünïcode" are above 0x7f and must not count; a test for "less than space"
  // on a signed char would wrongly catch them.
  for (const char* name : {"", "plain", "Ünïcode name", "a/b", "100%"}) EXPECT_FALSE(SessionNameHasControlChar(name)) << name;
}

TEST(SessionSpecs, PatchRegistryAndShortSpecs)
{
  struct TCase {
    std::string Spec;
    bool Patch, Reg;
  };
  // A patch is known by its last extension, in lower case only, so "fix.DIFF" and "fix.patch.txt"
  // fail, as does a ".diff" on a parent folder. The registry prefix ignores case but needs the
  // colon and both backslashes: each pair in these literals is one backslash.
  const TCase cases[] = {
      {"/a/fix.diff", true, false},          {"/a/fix.DIFF", false, false},
      {"/a/fix.patch", true, false},         {"/a/fix.patch.txt", false, false},
      {"/a.diff/readme", false, false},      {"ftp://host/d/fix.patch", true, false},
      {"REG:\\\\HKEY_CURRENT_USER", false, true}, {"reg:\\\\hkcu", false, true},
      {"reg:\\hkcu", false, false},          {"registry", false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Spec);
    EXPECT_EQ(IsPatchSpec(c.Spec), c.Patch);
    EXPECT_EQ(IsRegSpec(c.Spec), c.Reg);
  }

  struct TShort {
    std::string Spec, Short;
  };
  // A trailing slash is treated differently by kind: the local "/home/u/" comes back whole, while
  // the ftp folder is cut to "dir/". With no path left, the host or the profile name is the
  // answer.
  const TShort shorts[] = {
      {"/home/u/file.txt", "file.txt"},
      {"/home/u/", "/home/u/"},
      {"ftp://host.example/dir/file.txt", "file.txt"},
      {"ftp://host.example/dir/", "dir/"},
      {"ftp://host.example", "host.example"},
      {"profile:My Site?docs/a.txt", "a.txt"},
      {"profile:My Site", "My Site"},
  };
  for (const TShort& c : shorts) EXPECT_EQ(ExtractShortSpec(c.Spec), c.Short) << c.Spec;
}

TEST(SessionSpecs, ClipboardPipeAndStdinSpecs)
{
  TTestFolder folder;
  const std::string fifo = folder.File("fifo");
  // The check is fatal because the cases below need a real pipe: "fifo" and "plain" are both
  // ordinary paths and differ only in the kind of file found on disk.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  WriteTestFile(folder.File("plain"), "x");
  for (const std::string& spec : {std::string("clipboard://"), std::string("pipe://"), std::string("stdin://"), fifo})
    EXPECT_TRUE(IsClipSpec(spec)) << spec;
  for (const std::string& spec : {std::string("clipboard:"), folder.File("plain"), folder.Path()})
    EXPECT_FALSE(IsClipSpec(spec)) << spec;

  using testing::ThrowsMessage;
  EXPECT_THAT([] { RaiseClipError("clipboard://"); }, ThrowsMessage<EVtException>("Unsupported Clipboard"));
  EXPECT_THAT([] { RaiseClipError("stdin://"); }, ThrowsMessage<EVtException>("Unsupported Stdin"));
  // The path holds no scheme, so the word "Pipe" must come from the kind of the file.
  EXPECT_THAT([&] { RaiseClipError(fifo); }, ThrowsMessage<EVtException>("Unsupported Pipe"));
}

TEST(SessionSpecs, SpecsAreDirsAndArchives)
{
  // This supplies the masks the archive cases rely on. Matching goes by name and ignores case:
  // "b.JAR" is never written to disk and still counts as an archive.
  VfsRegisterArchiveResource("Zip", "*.zip;*.jar");
  TTestFolder folder;
  WriteTestFile(folder.File("a.zip"), "PK");
  WriteTestFile(folder.File("a.txt"), "text");
  struct TCase {
    std::vector<std::string> Specs;
    bool Dirs, Archives;
  };
  // One folder or archive makes the whole list count as folders, even beside a text file. Empty
  // specs decide nothing while a file is present, but a list that is empty or holds only empty
  // specs counts as folders. The name "zip" has no dot, so it misses the "*.zip" mask.
  const TCase cases[] = {
      {{"", ""}, true, false},
      {{}, true, false},
      {{"", folder.File("a.zip")}, true, true},
      {{folder.File("a.txt"), folder.File("b.JAR")}, true, true},
      {{folder.File("a.txt"), folder.Path()}, true, false},
      {{folder.File("a.txt"), ""}, false, false},
      {{folder.File("a.txt"), folder.File("zip")}, false, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const auto specs = SessionsSpecList(cases[i].Specs);
    EXPECT_EQ(SpecsAreDirs(*specs), cases[i].Dirs);
    EXPECT_EQ(SpecsAreArchives(*specs), cases[i].Archives);
  }
}

TEST(SessionTempFiles, InsideTheTemporaryFolderByWholeComponents)
{
  struct TCase {
    std::string Temp, Spec;
    bool Inside;
  };
  // "/tmpx/a" begins with the characters "/tmp" but is another folder, so a plain prefix test
  // would fail here. The folder itself counts as inside, ".." is resolved first ("/tmp/x/../y"
  // becomes "/tmp/y"), and an empty folder or an empty spec gives false.
  const TCase cases[] = {
      {"/tmp", "/tmp/a", true},        {"/tmp/", "/tmp/a/b", true},     {"/tmp", "/tmpx/a", false},
      {"/tmp/", "/tmpx", false},       {"/tmp", "/tmp", true},          {"/tmp", "/var/tmp/a", false},
      {"/tmp/x/../y", "/tmp/y/f", true}, {"", "/tmp/a", false},         {"/tmp", "", false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TSession::GetIsTempEx(c.Temp, nullptr, c.Spec), c.Inside) << c.Temp << " " << c.Spec;

  // With the working folder as the temporary folder (a checkout under /tmp):
  // a relative path lies in it, a spec with a scheme never does.
  const std::string work = VtGetCurrentDir();
  const TCase specs[] = {
      {work, "relative.txt", true},
      {work, "file://" + work + "/a.txt", true},
      {work, "reg:\\\\HKEY_CURRENT_USER\\Software", false},
      {work, "http://127.0.0.1/a.txt", false},
      {work, "sync:{00000000-0000-0000-0000-000000000000}/left", false},
  };
  for (const TCase& c : specs)
    EXPECT_EQ(TSession::GetIsTempEx(c.Temp, nullptr, c.Spec), c.Inside) << c.Temp << " " << c.Spec;
}

namespace {
// These four records have no session class of their own behind them; they are enough for the
// answers that are read from a record alone.
constinit const TSessionClassRec SessionsDirCompareRec{
    TVtPersistentClassRecInit{"TDirCompareSession", &TSession::ClassRec, {}, nullptr},
    TSessionClassInfo().SetCaption({"dvtests.sdircompare", "&Folder Compare"}).SetDirSides({dsLeft, dsRight})};
constinit const TSessionClassRec SessionsTextMergeRec{
    TVtPersistentClassRecInit{"TTextMergeSession", &TSession::ClassRec, {}, nullptr},
    TSessionClassInfo().SetFileSides({fsLeft, fsRight, fsOutput})};
constinit const TSessionClassRec SessionsDirSyncRec{
    TVtPersistentClassRecInit{"TSessionDirSync", &TSession::ClassRec, {}, nullptr},
    TSessionClassInfo().SetDirSides({dsLeft, dsRight}).SetVerb(verbSync)};
constinit const TSessionClassRec SessionsDirMergeRec{
    TVtPersistentClassRecInit{"tdirmergesession", &TSession::ClassRec, {}, nullptr},
    TSessionClassInfo().SetDirSides({dsLeft, dsRight, dsOutput})};
}  // namespace

TEST(SessionClasses, ClassFunctionsFromTheRecord)
{
  struct TCase {
    TSessionClass Class;
    const char* Id;
    TSessionVerb Verb;
    const char* Title;
  };
  // The id drops the leading T in either case, but "Session" only when spelled exactly so, at the
  // front or the end: "TSessionDirSync" gives "DirSync", while "tdirmergesession" keeps its
  // ending. An output side makes the verb merge; sync has the same sides as compare and must be
  // set. Without a title the caption serves, less its "&", and without either the title is empty.
  const TCase cases[] = {
      {&SessionsDirCompareRec, "DirCompare", verbCompare, "Folder Compare"},
      {&SessionsTextMergeRec, "TextMerge", verbMerge, ""},
      {&SessionsDirSyncRec, "DirSync", verbSync, ""},
      {&SessionsDirMergeRec, "dirmergesession", verbMerge, ""},
      {&TTestCompareSession::ClassRec, "TestCompare", verbCompare, "Test Compare"},
      {&TTestMergeSession::ClassRec, "TestMerge", verbMerge, "Test Merge"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Class->ClassName);
    EXPECT_EQ(c.Class->ClassId(), c.Id);
    EXPECT_EQ(c.Class->Verb(), c.Verb);
    EXPECT_EQ(c.Class->ClassTitle(), c.Title);
  }
  // Defaults of the class functions.
  EXPECT_EQ(SessionsTextMergeRec.ImageIndex(), -1);
  EXPECT_EQ(SessionsTextMergeRec.HomeImageIndex(), -1);
  EXPECT_EQ(SessionsTextMergeRec.Noun(), nounOther);
  EXPECT_EQ(SessionsTextMergeRec.RulesClass(), &TSessionRules::ClassRec);
  EXPECT_EQ(SessionsTextMergeRec.ClassLongHint(), "");
  // File sides and folder sides are asked for separately, so a record with file sides only
  // supports no folder side.
  EXPECT_FALSE(SessionsTextMergeRec.Supports(dsLeft));
  EXPECT_TRUE(SessionsTextMergeRec.Supports(fsOutput));
  EXPECT_FALSE(SessionsTextMergeRec.Supports(fsCenter));
  // A session answers its record's values.
  TTestCompareSession session;
  EXPECT_EQ(session.ClassCaption(), "&Test Compare");
  EXPECT_EQ(session.ImageIndex(), 7);
  EXPECT_EQ(session.Noun(), nounText);
  EXPECT_EQ(session.ClassId(), "TestCompare");
  // TestRules() casts without a check; the dynamic_cast proves that the rules object really has
  // the class named in the record.
  EXPECT_EQ(dynamic_cast<TTestSessionRules*>(&session.Rules()), &session.TestRules());
  EXPECT_EQ(session.State().ClassType(), &TSessionState::ClassRec);
  // An abstract class makes no session.
  EXPECT_THAT([] { SessionsDirCompareRec.CreateSession(); }, testing::Throws<EVtException>());
  EXPECT_EQ(TTestMergeSession::ClassRec.CreateSession()->ClassName(), "TTestMergeSession");
}

TEST(SessionClasses, ListFindsTheLaterOfTwoAndGrows)
{
  TSessionClassList list;
  int index = 0;
  EXPECT_FALSE(list.Find("TDirCompareSession", index));
  // A failed search sets the index to -1, so a caller can't go on with the value it passed in.
  EXPECT_EQ(index, -1);
  list.Add(&SessionsDirCompareRec);
  // The eleven equal entries take indexes 1 to 11 after the compare record at 0, which puts the
  // next two at 12 and 13 and the count at 14. Find must answer 11, the last of the equal ones,
  // and it ignores case.
  for (int i = 0; i < 11; ++i) list.Add(&SessionsTextMergeRec);
  list.Add(&SessionsDirMergeRec);
  list.Add(&SessionsDirSyncRec);
  EXPECT_EQ(list.Count(), 14);
  ASSERT_TRUE(list.Find("ttextmergesession", index));
  EXPECT_EQ(index, 11);
  ASSERT_TRUE(list.Find("TDirMergeSession", index));
  EXPECT_EQ(index, 12);
  ASSERT_TRUE(list.Find("TDIRCOMPARESESSION", index));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(list.Items(13), &SessionsDirSyncRec);
  EXPECT_THAT([&] { list.Items(14); }, testing::Throws<EListError>());
  // The test kinds are registered.
  ASSERT_TRUE(GetSessionClasses().Find("TTestMergeSession", index));
  EXPECT_EQ(GetSessionClasses().Items(index), &TTestMergeSession::ClassRec);
}

TEST(SessionProps, MergeSideChangesOnlyOnMergeClasses)
{
  TTestCompareSession compare;
  TTestMergeSession merge;
  TSessionEventLog compareLog, mergeLog;
  compareLog.Attach(compare);
  mergeLog.Attach(merge);

  // On a class without an output side the call is dropped silently: the value stays msOutput and
  // neither the modified flag nor a notice follows.
  compare.SetMergeSide(msLeft);
  EXPECT_EQ(compare.MergeSide(), msOutput);
  EXPECT_FALSE(compare.Modified());
  EXPECT_TRUE(compareLog.PropChanges.empty());

  merge.SetMergeSide(msOutput);  // unchanged
  EXPECT_TRUE(mergeLog.PropChanges.empty());
  merge.SetMergeSide(msRight);
  EXPECT_EQ(merge.MergeSide(), msRight);
  EXPECT_TRUE(merge.Modified());
  // A notice carries a path of property indexes; a property of the session itself gives a path of
  // one element.
  EXPECT_EQ(mergeLog.PropChanges, (std::vector<TVtIntegerDynArray>{{TSession::ipMergeSide}}));

  // Stored only for merge classes and outside DefaultsMode, by its value name.
  TVtSettingsTree tree("junk");
  merge.SaveEx(&tree, false);
  EXPECT_EQ(SessionStoredValue(&tree, "MergeSide"), "msRight");
  merge.SetDefaultsMode(true);
  merge.SaveEx(&tree, false);
  EXPECT_EQ(SessionStoredValue(&tree, "MergeSide"), "<none>");
}

TEST(SessionProps, StateAndSummaryNeverMarkModified)
{
  TTestCompareSession session;
  TSessionEventLog log;
  log.Attach(session);

  session.State().SetInsigIgnored(true);
  session.State().SetSameModIgnored(true);
  EXPECT_FALSE(session.Modified());
  // A change in an owned object arrives with a path of two elements: the session's property, then
  // the index within that object. The notice is sent although the session stays unmodified.
  EXPECT_EQ(log.PropChanges, (std::vector<TVtIntegerDynArray>{{TSession::ipState, TSessionState::ipInsigIgnored},
                                                             {TSession::ipState, TSessionState::ipSameModIgnored}}));
  log.PropChanges.clear();
  session.State().SetInsigIgnored(true);  // unchanged: no notice
  EXPECT_TRUE(log.PropChanges.empty());

  // Rules travel the same two-step path as the state, but they do mark the session as modified.
  session.TestRules().SetTolerance(3);
  EXPECT_TRUE(session.Modified());
  EXPECT_EQ(log.PropChanges, (std::vector<TVtIntegerDynArray>{{TSession::ipRules, TTestSessionRules::ipTolerance}}));

  // Cleared first, because the tolerance has already set the flag and would hide whether the
  // description sets it too.
  session.SetModified(false);
  session.Description().Add("a line");
  EXPECT_TRUE(session.Modified());
  EXPECT_EQ(log.PropChanges.back(), TVtIntegerDynArray{TSession::ipDescription});
}

TEST(SessionProps, StoredValuesAndDefaultsMode)
{
  TTestMergeSession session;
  session.Description().Add("first");
  session.SetLeft("/l");
  session.TestRules().SetTolerance(4);
  session.State().SetInsigIgnored(true);
  session.State().SetSameModIgnored(true);
  TVtSettingsTree tree("junk");
  session.SaveEx(&tree, false);
  EXPECT_NE(tree.ElementOf("Description"), nullptr);
  // Left is declared by the compare kind, so finding it here shows that the merge kind stores
  // inherited properties as well.
  EXPECT_EQ(SessionStoredValue(&tree, "Left"), "/l");
  EXPECT_EQ(SessionStoredValue(tree.ElementOf("Rules"), "Tolerance"), "4");
  EXPECT_EQ(SessionStoredValue(tree.ElementOf("State"), "InsigIgnored"), "True");
  // Of the two state flags set above, only InsigIgnored is stored; the copy loaded below therefore
  // gets SameModIgnored as false.
  EXPECT_EQ(SessionStoredValue(tree.ElementOf("State"), "SameModIgnored"), "<none>");

  TTestMergeSession copy;
  copy.LoadEx(&tree);
  EXPECT_EQ(copy.Description().Text(), session.Description().Text());
  EXPECT_EQ(copy.Left(), "/l");
  EXPECT_EQ(copy.TestRules().Tolerance(), 4);
  EXPECT_TRUE(copy.State().InsigIgnored());
  EXPECT_FALSE(copy.State().SameModIgnored());

  // Class defaults keep the rules and the state, not what belongs to one comparison.
  session.SetDefaultsMode(true);
  TVtSettingsTree defaults("junk");
  session.SaveEx(&defaults, false);
  EXPECT_EQ(defaults.ElementOf("Description"), nullptr);
  EXPECT_EQ(SessionStoredValue(&defaults, "Left"), "<none>");
  EXPECT_EQ(SessionStoredValue(defaults.ElementOf("Rules"), "Tolerance"), "4");
}

TEST(SessionCaptions, ModifiedCaptionAndAutoShortName)
{
  struct TCase {
    bool Named, Modified, NeedsSave;
    const char* Caption;
  };
  // A named session shows "*" when it is modified or needs saving. An unnamed one shows it only
  // when it needs saving: modified alone gives "" there but "*" with a name.
  const TCase cases[] = {
      {false, false, false, ""}, {false, true, false, ""}, {false, true, true, "*"}, {false, false, true, "*"},
      {true, false, false, ""},  {true, true, false, "*"}, {true, false, true, "*"},
  };
  for (const TCase& c : cases) {
    TTestCompareSession session;
    if (c.Named) session.SetLongName("Folder\x02Name");
    // Set after the name, so that the flag holds the case's value whatever naming does to it.
    session.SetModified(c.Modified);
    session.NeedsSave = c.NeedsSave;
    EXPECT_EQ(session.GetModifiedCaption(), c.Caption) << c.Named << c.Modified << c.NeedsSave;
  }

  TTestCompareSession session;
  EXPECT_TRUE(session.GetUnnamed());
  // An unnamed session with both specs empty takes its caption from the class title.
  EXPECT_EQ(session.GetCaption(), "New Test Compare");
  // This global changes the caption of empty sessions of the class it points to, so it is set back
  // to nullptr before the test goes on.
  TextEditSessionClass = &TTestCompareSession::ClassRec;
  EXPECT_EQ(session.GetCaption(), "New Document");
  TextEditSessionClass = nullptr;
  session.SetLeft("a.txt");
  // The separator stays when one side is empty, hence the trailing space.
  EXPECT_EQ(session.GetCaption(), "a.txt | ");
  // A long name that ends in the separator gives a folder but no name, so the session still counts
  // as unnamed and keeps the caption made from its specs.
  session.SetLongName("F\x02");
  EXPECT_TRUE(session.GetUnnamed());
  EXPECT_EQ(session.GetCaption(), "a.txt | ");
  session.SetLongName("F\x02Mine");
  EXPECT_EQ(session.GetCaption(), "Mine");
  // The class name must match in case, while the long name is compared without regard to case.
  EXPECT_TRUE(session.GetIsOpened("TTestCompareSession", "f\x02MINE"));
  EXPECT_FALSE(session.GetIsOpened("ttestcomparesession", "F\x02Mine"));
  EXPECT_FALSE(session.GetIsOpened("TTestCompareSession", "F\x02Mine2"));
}

TEST(SessionCaptions, NamedSessionBecomingModifiedAsksForCaption)
{
  TTestCompareSession session;
  TSessionEventLog log;
  log.Attach(session);
  session.SetLeft("x");
  EXPECT_FALSE(session.CaptionPending());  // unnamed: no "*" to show
  // The flag is cleared so that the next change is again a step from unmodified to modified, this
  // time with a name.
  session.SetModified(false);
  session.SetLongName("Named");
  session.SetRight("y");
  EXPECT_TRUE(session.CaptionPending());
  // The caption notice waits until this call and is sent once. The props notice goes out on each
  // of the two calls, even the second, where nothing has changed in between.
  session.ProcessChanges();
  EXPECT_FALSE(session.CaptionPending());
  EXPECT_EQ(log.CaptionChanges, 1);
  EXPECT_EQ(log.PropsChanges, 1);
  session.ProcessChanges();
  EXPECT_EQ(log.CaptionChanges, 1);
  EXPECT_EQ(log.PropsChanges, 2);
}

TEST(SessionNotices, NeedsDeletedAndNeedsReopen)
{
  TTestCompareSession session;
  TSessionEventLog log;
  log.Attach(session);
  session.SetNeedsReopen();
  EXPECT_TRUE(session.NeedsReopen());
  // Asking for deletion cancels the pending reopen, so the two requests don't stand together.
  session.SetNeedsDeleted();
  EXPECT_FALSE(session.NeedsReopen());
  // The Reset getters answer and clear in one step; a second call gives false.
  EXPECT_TRUE(session.GetNeedsDeletedReset());
  EXPECT_FALSE(session.GetNeedsDeletedReset());
  EXPECT_EQ(log.CaptionChanges, 0);  // neither shared nor locked
  session.SetNeedsReopen();
  EXPECT_TRUE(session.GetNeedsReopenReset());
  EXPECT_FALSE(session.NeedsReopen());
}

TEST(SessionExitCodes, DeliveredOnceAndReceiverCleared)
{
  DvSetProcessExitCode(0);
  std::uint64_t receiver = 0;
  // The receiver 0 means that nobody waits, so the code 5 is dropped.
  DvSetExitCode(receiver, 5);
  EXPECT_EQ(DvProcessExitCode(), 0);  // nobody waits

  receiver = DvProcessExitCodeReceiver;
  // The receiver is passed by reference and set to 0 on delivery. That makes a code final: the
  // later 3 finds no receiver and the process keeps 2.
  DvSetExitCode(receiver, 2);
  EXPECT_EQ(receiver, 0u);
  EXPECT_EQ(DvProcessExitCode(), 2);
  DvSetExitCode(receiver, 3);
  EXPECT_EQ(DvProcessExitCode(), 2);

  // Static because the hook is a lambda without captures and can reach no local variable. Static
  // data outlives a run of the test, so it is cleared before use.
  static std::vector<std::pair<std::uint64_t, std::int32_t>> delivered;
  delivered.clear();
  DvSetExitCodeHook([](std::uint64_t Receiver, std::int32_t Code) { delivered.emplace_back(Receiver, Code); });
  receiver = 77;
  DvSetExitCode(receiver, 1);
  // The first call has set the receiver to 0, so the hook sees the pair {77, 1} just once.
  DvSetExitCode(receiver, 1);
  // The hook must not stay in place for later tests, where it would take their exit codes.
  DvSetExitCodeHook(nullptr);
  EXPECT_EQ(delivered, (std::vector<std::pair<std::uint64_t, std::int32_t>>{{77, 1}}));
  DvSetProcessExitCode(0);
}

// ---------------------------------------------------------------------------
// Cancelling a session's jobs

namespace {

// A test session whose comparison runs in job contexts (nullptr entries
// stand for contexts not made yet).
class TSessionWithJobs : public TTestCompareSession {
public:
  std::vector<TJobContext*> JobContexts;
  int GetJobContextCount() const override { return static_cast<int>(JobContexts.size()); }
  // The index isn't checked; it must be below GetJobContextCount(). The contexts aren't owned
  // here.
  TJobContext* GetJobContexts(int Index) const override { return JobContexts[static_cast<std::size_t>(Index)]; }

  std::vector<bool> CancellingSeen;
  // Records the flag as it stands during the notice, which shows on which side of the wait each
  // notice was sent.
  void CancellingChanged(void*) { CancellingSeen.push_back(Cancelling()); }
};

}  // namespace

class TSessionJobsTest : public TJobsTest {};

TEST_F(TSessionJobsTest, CancelAndWaitForStopsRunningJobsAndBracketsTheWait)
{
  TSessionWithJobs session;
  session.OnCancellingChanged = VtMethod<&TSessionWithJobs::CancellingChanged>(&session);
  EXPECT_FALSE(session.CancelAndWaitFor());  // no contexts: nothing to wait for
  // A list with nothing but null entries counts as having nothing to wait for, and no cancelling
  // notice is sent.
  session.JobContexts = {nullptr};
  EXPECT_FALSE(session.CancelAndWaitFor());
  EXPECT_TRUE(session.CancellingSeen.empty());

  TJobContext* context = NewContext();
  std::atomic<bool> started{false};
  // The job ends only when it is cancelled, so a wait that failed to cancel it would hang. The
  // start flag is atomic because the job may set it on another thread while the test reads it.
  auto* job = context->MakeJob<TTestJob>([&](TTestJob& Job) {
    started = true;
    while (!Job.IsCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  context->Run();
  // Waits until the job is really running; cancelled before its start, it might never execute, and
  // the count of 1 below would fail.
  ASSERT_TRUE(RunUntil([&] { return started.load(); }));
  // The null entry comes first to show that it is skipped and doesn't end the walk through the
  // contexts.
  session.JobContexts = {nullptr, context};
  EXPECT_TRUE(session.CancelAndWaitFor());
  EXPECT_TRUE(context->IsCompleted());
  EXPECT_EQ(job->Executed, 1);
  // One notice with the flag set before the wait and one with it cleared after, with no others
  // from the two calls that had nothing to do.
  EXPECT_EQ(session.CancellingSeen, (std::vector<bool>{true, false}));
  EXPECT_FALSE(session.Cancelling());
}
