// Folder sessions: base pairs, the stored form (specs, base pairs, NoEdit
// flags, the format lists) read back element by element, the format
// switches, the merge side's specs, spec errors, LoadDone's completed URLs,
// the job status and progress the tree reports, and the selected file rows.
#include "DirTreeTestSupport.h"

#include "DirSettingsTestSupport.h"
#include "DirTreeWork.h"
#include "DvExternalSessions.h"
#include "DvFileFormatManager.h"
#include "DvFileFormats.h"
#include "DvFileSession.h"
#include "DvSessionManager.h"
#include "TestEnv.h"
#include "VfsResource.h"
#include "VtSettingsTree.h"
#include "VtXML.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// A remote store's root as the connection reports it: its scheme spec is
// the URL given.
class TDirSessionTestUrlResource : public TVfsResource {
public:
  explicit TDirSessionTestUrlResource(std::string AUrl) : FUrl(std::move(AUrl)) {}
  std::string GetSpec(IVfsEntry* /*AEntry*/) override { return FUrl; }
  std::string GetSchemeSpec(IVfsEntry* /*AEntry*/) override { return FUrl; }
  TVfsResourceFeatures Features() override { return {}; }

private:
  std::string FUrl;
};

// A two-sided file comparison opened from a folder row (settings only).
class TDirSessionTestFileSession : public TVtPersistentOf<TDirSessionTestFileSession, TFileSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TDirSessionTestFileSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
  std::string GetAutoShortNameEx() const override { return {}; }
  bool GetIsEmpty() const override { return false; }
  bool GetIsTemp() const override { return false; }
  void Swap() override {}
};

constinit const TSessionClassRec TDirSessionTestFileSession::ClassRec{
    VtClassRecInit<TDirSessionTestFileSession>("TDirSessionTestFileSession"),
    TSessionClassInfo().SetTitleEn("Folder Session Test File").SetStateClass(&TSessionState::ClassRec).SetFileSides(
        {fsLeft, fsRight})};

class TDirSessionTest : public TDirTreeTest {
protected:
  // The session saved as element "S" of a settings file and read back.
  static TVtXMLElement* SaveAndReload(const TDirSession& Session, TVtSettingsTree& Again)
  {
    TVtXMLElement* node = DirSettingsSaveAndReload(Session, "S", Again);
    EXPECT_NE(node, nullptr);
    return node;
  }
  // The "Value" of Path's element below Node ("Specs/Left"); "<none>" when
  // an element is missing.
  static std::string ValueAt(TVtXMLElement* Node, const std::vector<std::string>& Path)
  {
    for (const std::string& name : Path) {
      Node = Node ? Node->ElementOf(name) : nullptr;
      if (!Node) return "<none>";
    }
    return Node->AttrStr("Value");
  }
  static std::vector<std::string> Children(TVtXMLElement* Node, const std::string& Name)
  {
    TVtXMLElement* element = Node->ElementOf(Name);
    return element ? DirSettingsChildNames(*element) : std::vector<std::string>{};
  }
};

using TDirSessionStrings = std::vector<std::string>;

// ---------------------------------------------------------------------------
// Base pairs and the stored form

TEST_F(TDirSessionTest, SettingASpecDropsEveryFurtherBasePair)
{
  TDirCompareSession session;
  session.SetBaseCount(3);
  session.SetBaseSpecs(2, dsLeft, "/l2");
  session.SetBaseSpecs(0, dsLeft, "/l0");
  ASSERT_EQ(session.GetBaseCount(), 3);
  session.SetSpecs(dsRight, "/r0");
  EXPECT_EQ(session.GetBaseCount(), 1);
  EXPECT_EQ(session.GetSpecs(dsLeft), "/l0");
  EXPECT_EQ(session.GetSpecs(dsRight), "/r0");
  EXPECT_EQ(session.GetBaseSpecs(2, dsLeft), "");
}

TEST_F(TDirSessionTest, CompareSessionStoresTwoSpecsAndOnlyTrueNoEditFlags)
{
  TDirCompareSession session;
  session.SetSpecs(dsLeft, "/left folder");
  session.SetSpecs(dsRight, "/right");
  session.SetNoEdit(dsRight, true);
  TVtSettingsTree again("Root");
  TVtXMLElement* node = SaveAndReload(session, again);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(Children(node, "Specs"), (TDirSessionStrings{"Left", "Right"}));
  EXPECT_EQ(ValueAt(node, {"Specs", "Left"}), "/left folder");
  EXPECT_EQ(ValueAt(node, {"Specs", "Right"}), "/right");
  EXPECT_EQ(Children(node, "NoEdit"), (TDirSessionStrings{"Right"}));
  EXPECT_EQ(ValueAt(node, {"NoEdit", "Right"}), "True");
  EXPECT_EQ(node->ElementOf("MultiBaseSpecs"), nullptr);

  TDirCompareSession read;
  read.SetNoEdit(dsLeft, true);
  read.LoadEx(node);
  EXPECT_EQ(read.GetSpecs(dsLeft), "/left folder");
  EXPECT_EQ(read.GetSpecs(dsRight), "/right");
  EXPECT_FALSE(read.GetNoEdit(dsLeft));
  EXPECT_TRUE(read.GetNoEdit(dsRight));

  // Without a true flag the element goes.
  session.SetNoEdit(dsRight, false);
  TVtSettingsTree third("Root");
  EXPECT_EQ(SaveAndReload(session, third)->ElementOf("NoEdit"), nullptr);
}

TEST_F(TDirSessionTest, MergeSessionStoresOutputOnlyWhenMergingToIt)
{
  struct TCase {
    TMergeSide MergeSide;
    TDirSessionStrings Stored;
    std::array<bool, 4> NoEdit;  // as GetNoEdit answers
  };
  const std::vector<TCase> cases = {
      {msOutput, {"Center", "Left", "Output", "Right"}, {true, true, true, false}},
      {msLeft, {"Center", "Left", "Right"}, {false, true, true, true}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(+c.MergeSide);
    TDirMergeSession session;
    session.SetMergeSide(c.MergeSide);
    session.SetSpecs(dsLeft, "/l");
    session.SetSpecs(dsRight, "/r");
    session.SetSpecs(dsCenter, "/c");
    session.SetSpecs(dsOutput, "/o");
    for (TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput})
      EXPECT_EQ(session.GetNoEdit(side), c.NoEdit[side]) << side;
    TVtSettingsTree again("Root");
    TVtXMLElement* node = SaveAndReload(session, again);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Children(node, "Specs"), c.Stored);
    EXPECT_EQ(node->ElementOf("NoEdit"), nullptr);

    TDirMergeSession read;
    read.LoadEx(node);
    EXPECT_EQ(read.MergeSide(), c.MergeSide);
    EXPECT_EQ(read.GetSpecs(dsCenter), "/c");
    // Not stored, the output follows the side merged to.
    EXPECT_EQ(read.GetSpecs(dsOutput), c.MergeSide == msOutput ? "/o" : "/l");
  }
}

TEST_F(TDirSessionTest, MultiBaseSpecsStoreEveryPairAndReplaceTheSessionsPairs)
{
  TDirCompareSession session;
  session.SetBaseCount(3);
  for (int pair = 0; pair < 3; ++pair) {
    session.SetBaseSpecs(pair, dsLeft, "/l" + std::to_string(pair));
    session.SetBaseSpecs(pair, dsRight, "/r" + std::to_string(pair));
  }
  TVtSettingsTree tree("Root");
  TVtXMLElement* node = tree.AddElement("S");
  session.SaveEx(node, false);
  node = tree.ElementOf("S");
  EXPECT_EQ(node->ElementOf("Specs"), nullptr);
  EXPECT_EQ(Children(node, "MultiBaseSpecs"), (TDirSessionStrings{"_0", "_1", "_2"}));
  EXPECT_EQ(ValueAt(node, {"MultiBaseSpecs", "_1", "Left"}), "/l1");
  EXPECT_EQ(ValueAt(node, {"MultiBaseSpecs", "_2", "Right"}), "/r2");

  // A session of more pairs keeps only those read.
  TDirCompareSession read;
  read.SetBaseCount(5);
  read.LoadEx(node);
  ASSERT_EQ(read.GetBaseCount(), 3);
  for (int pair = 0; pair < 3; ++pair) {
    EXPECT_EQ(read.GetBaseSpecs(pair, dsLeft), "/l" + std::to_string(pair));
    EXPECT_EQ(read.GetBaseSpecs(pair, dsRight), "/r" + std::to_string(pair));
  }

  // Saved again as a single pair into the same element: the pairs go.
  session.SetSpecs(dsLeft, "/single");
  session.SaveEx(node, false);
  node = tree.ElementOf("S");
  EXPECT_EQ(node->ElementOf("MultiBaseSpecs"), nullptr);
  EXPECT_EQ(ValueAt(node, {"Specs", "Left"}), "/single");

  // Pairs without a first one leave the session one pair with its specs.
  TVtSettingsTree odd("Root");
  TVtXMLElement* oddNode = odd.AddElement("S");
  oddNode->AddElement("MultiBaseSpecs")->AddElement("_1")->AddElement("Left")->AddAttr("Value", "/x");
  TDirCompareSession kept;
  kept.SetBaseCount(2);
  kept.SetBaseSpecs(0, dsLeft, "/kept");
  kept.LoadEx(oddNode);
  EXPECT_EQ(kept.GetBaseCount(), 1);
  EXPECT_EQ(kept.GetSpecs(dsLeft), "/kept");
}

TEST_F(TDirSessionTest, ASavedSessionOpensWithItsPairsAndRereadsItsFolders)
{
  const TScopedEnv home("HOME", Folder.Path());
  const TScopedEnv config("XDG_CONFIG_HOME", Folder.Path());
  auto manager = std::make_unique<TSessionManager>();
  manager->LoadGlobal();
  DvSetSessionManager(manager.get());
  MakeFile("L/a.txt", "a");
  MakeDir("R");
  {
    TDirCompareSession saved;
    saved.SetBaseCount(2);
    saved.SetBaseSpecs(0, dsLeft, Folder.File("L"));
    saved.SetBaseSpecs(1, dsRight, Folder.File("R"));
    saved.SetNoEdit(dsLeft, true);
    saved.Save("Project");
  }
  // A listed file with a checksum: reopening forgets what was read.
  const IVfsEntryRef file = Resolve("L/a.txt");
  AsTVfsEntry(file.get())->SetCRC32(7);
  SetRoot<TDirCompareSession>("LR");
  AddRow(nullptr, "a.txt", "L");
  ASSERT_EQ(TDirTree::ChildCount(Tree().Root()), 1);
  TVtXMLElement* node = manager->NodeOf(TDirCompareSession::ClassRec.ClassName, "Project", false);
  ASSERT_NE(node, nullptr);
  Session->Open(node);
  EXPECT_EQ(TDirTree::ChildCount(Tree().Root()), 0);
  EXPECT_EQ(Session->GetBaseCount(), 2);
  EXPECT_EQ(Session->GetBaseSpecs(0, dsLeft), Folder.File("L"));
  EXPECT_EQ(Session->GetBaseSpecs(1, dsRight), Folder.File("R"));
  EXPECT_TRUE(Session->GetNoEdit(dsLeft));
  EXPECT_FALSE(Session->Modified());
  std::uint32_t crc = 0;
  EXPECT_EQ(file->GetCRC32(crc), gaNotAvailable);
  Session.reset();
  DvSetSessionManager(nullptr);
}

// The file-format store of a test: a fresh one with one format of a class
// this library registers, disabled there.
class TDirSessionTestFormats {
public:
  TDirSessionTestFormats() : FOld(SetFileFormatManager(std::make_unique<TFileFormatManager>()))
  {
    TFileFormatManager& formats = FileFormatManager();
    formats.IndexOf(TExternalFormat::ClassRec.ClassName, "Tool", true);
    Other = formats.IndexOf(TExternalFormat::ClassRec.ClassName, "Other", true);
    Index = formats.IndexOf(TExternalFormat::ClassRec.ClassName, "Tool", false);
    formats.SetEnabled(Index, false);
  }
  ~TDirSessionTestFormats() { SetFileFormatManager(std::move(FOld)); }
  TDirSessionTestFormats(const TDirSessionTestFormats&) = delete;
  TDirSessionTestFormats& operator=(const TDirSessionTestFormats&) = delete;

  int Index = -1;
  int Other = -1;

private:
  std::unique_ptr<TFileFormatManager> FOld;
};

TEST_F(TDirSessionTest, FormatListsSwitchFormatsAndDisabledWins)
{
  const TDirSessionTestFormats formats;
  TDirCompareSession session;
  EXPECT_FALSE(session.GetFileFormatEnabled(formats.Index));  // the store's flag
  EXPECT_TRUE(session.GetFileFormatEnabled(formats.Other));
  session.SetModified(false);
  session.SetFileFormatEnabledExists(formats.Index, true);
  EXPECT_TRUE(session.Modified());
  EXPECT_TRUE(session.GetFileFormatEnabledExists(formats.Index));
  EXPECT_TRUE(session.GetFileFormatEnabled(formats.Index));
  session.SetFileFormatDisabledExists(formats.Index, true);
  session.SetFileFormatDisabledExists(formats.Other, true);
  session.SetFileFormatDisabledExists(formats.Other, true);  // once only
  EXPECT_EQ(session.FileFormatDisabled().Count(), 2);
  EXPECT_FALSE(session.GetFileFormatEnabled(formats.Index));  // in both lists
  EXPECT_FALSE(session.GetFileFormatEnabled(formats.Other));

  TVtSettingsTree again("Root");
  TVtXMLElement* node = SaveAndReload(session, again);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(Children(node, "FileFormatEnabled"), (TDirSessionStrings{"TExternalFormat"}));
  EXPECT_EQ(ValueAt(node, {"FileFormatEnabled", "TExternalFormat"}), "Tool");
  EXPECT_EQ(Children(node, "FileFormatDisabled"), (TDirSessionStrings{"TExternalFormat", "TExternalFormat"}));
  TDirCompareSession read;
  read.LoadEx(node);
  EXPECT_TRUE(read.GetFileFormatDisabledExists(formats.Index));
  EXPECT_TRUE(read.GetFileFormatDisabledExists(formats.Other));
  EXPECT_TRUE(read.GetFileFormatEnabledExists(formats.Index));
  EXPECT_FALSE(read.GetFileFormatEnabledExists(formats.Other));

  session.SetFileFormatDisabledExists(formats.Index, false);
  EXPECT_TRUE(session.GetFileFormatEnabled(formats.Index));
  EXPECT_EQ(session.FileFormatDisabled().Count(), 1);
}

TEST_F(TDirSessionTest, FormatTestsOfAJobThreadSeeWholeLists)
{
  const TDirSessionTestFormats formats;
  TDirCompareSession session;
  for (int i = 0; i < 20; ++i) session.FileFormatEnabled().SetExists("TExternalFormat", "Code" + std::to_string(i), true);
  session.SetFileFormatEnabledExists(formats.Index, true);
  TVtSettingsTree tree("Root");
  session.SaveEx(tree.AddElement("S"), false);
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (!stop) {
      // Listed as enabled throughout; disabled now and then.
      session.GetFileFormatEnabled(formats.Index);
      ++reads;
    }
  });
  while (reads == 0) std::this_thread::yield();
  for (int i = 0; i < 200; ++i) {
    session.SetFileFormatDisabledExists(formats.Index, i % 2 == 0);
    if (i % 20 == 0) session.LoadEx(tree.ElementOf("S"));
  }
  stop = true;
  reader.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_TRUE(session.GetFileFormatEnabled(formats.Index));
}

TEST_F(TDirSessionTest, ClassDefaultsStoreNeitherSpecsNorNoEditNorFormatLists)
{
  const TDirSessionTestFormats formats;
  for (int pairs : {1, 3}) {
    SCOPED_TRACE(pairs);
    TDirCompareSession session;
    session.SetSpecs(dsLeft, "/l");
    session.SetBaseCount(pairs);
    session.SetBaseSpecs(pairs - 1, dsRight, "/r");
    session.SetNoEdit(dsLeft, true);
    session.SetFileFormatEnabledExists(formats.Index, true);
    session.SetFileFormatDisabledExists(formats.Other, true);
    // Saved over what the session stored as an ordinary session.
    TVtSettingsTree tree("Root");
    session.SaveEx(tree.AddElement("S"), false);
    session.SetDefaultsMode(true);
    session.SaveEx(tree.ElementOf("S"), false);
    TVtXMLElement* node = tree.ElementOf("S");
    ASSERT_NE(node, nullptr);
    for (const char* name : {"Specs", "MultiBaseSpecs", "NoEdit", "FileFormatDisabled", "FileFormatEnabled"})
      EXPECT_EQ(node->ElementOf(name), nullptr) << name;

    // Read as defaults, an ordinary session's element names no folders.
    session.SetDefaultsMode(false);
    session.SaveEx(node, false);
    TDirCompareSession defaults;
    defaults.SetDefaultsMode(true);
    defaults.SetNoEdit(dsRight, true);
    defaults.LoadEx(tree.ElementOf("S"));
    EXPECT_EQ(defaults.GetBaseCount(), 1);
    EXPECT_EQ(defaults.GetSpecs(dsLeft), "");
    EXPECT_FALSE(defaults.GetNoEdit(dsLeft));
    EXPECT_FALSE(defaults.GetNoEdit(dsRight));
  }
}

TEST_F(TDirSessionTest, PlaceholdersFillBothFormatLists)
{
  const TFileFormatClass old = DefaultFileFormatClass();
  SetDefaultFileFormatClass(&TExternalFormat::ClassRec);
  TDirCompareSession session;
  session.PropsDummy(0);
  SetDefaultFileFormatClass(old);
  ASSERT_EQ(session.FileFormatDisabled().Count(), 2);
  ASSERT_EQ(session.FileFormatEnabled().Count(), 2);
  EXPECT_TRUE(session.FileFormatDisabled().Exists("TExternalFormat", "VB"));
  EXPECT_TRUE(session.FileFormatDisabled().Exists("TExternalFormat", "CPP"));
  EXPECT_TRUE(session.FileFormatEnabled().Exists("TExternalFormat", "PAS"));
  EXPECT_TRUE(session.FileFormatEnabled().Exists("TExternalFormat", "DFM"));
}

// ---------------------------------------------------------------------------
// Rows

TEST_F(TDirSessionTest, MergeSpecOfARowMissingOnTheMergeSide)
{
  MakeFile("R/top/a/b/f.txt", "x");
  MakeFile("O/top/here.txt", "o");
  for (const char* side : {"L/top", "C/top"}) MakeDir(side);
  SetRoot<TDirMergeSession>("LRCO");
  PVtNode top = AddFolder(nullptr, "top", "LRCO");
  PVtNode a = AddFolder(top, "top/a", "R");
  PVtNode b = AddFolder(a, "top/a/b", "R");
  PVtNode f = AddRow(b, "top/a/b/f.txt", "R");
  PVtNode here = AddRow(top, "top/here.txt", "O");
  const std::string outTop = Resolve("O/top")->Spec();
  EXPECT_EQ(Session->GetMergeSpec(f), outTop + "/a/b/f.txt");
  EXPECT_EQ(Session->GetMergeSpec(a), outTop + "/a");
  EXPECT_EQ(Session->GetMergeSpec(here), Resolve("O/top/here.txt")->Spec());
  // Merging to the left: the left's folder takes the path.
  Session->SetMergeSide(msLeft);
  EXPECT_EQ(Session->GetMergeSpec(f), Resolve("L/top")->Spec() + "/a/b/f.txt");
  EXPECT_EQ(Session->GetMergeSpec(here), "");  // on no input side
}

TEST_F(TDirSessionTest, MergeSpecIsEmptyWithoutARootOnTheMergeSide)
{
  MakeFile("R/f.txt", "x");
  SetRoot<TDirMergeSession>("LRC");
  PVtNode f = AddRow(nullptr, "f.txt", "R");
  EXPECT_EQ(Session->GetMergeSpec(f), "");
}

TEST_F(TDirSessionTest, SelectedEntryArraysHoldTheSelectedFileRowsInRowOrder)
{
  MakeFile("L/a.txt", "a");
  MakeFile("R/a.txt", "a");
  MakeFile("L/b.txt", "b");
  MakeFile("R/d/c.txt", "c");
  MakeDir("L/d");
  SetRoot<TDirCompareSession>("LR");
  PVtNode d = AddFolder(nullptr, "d", "LR");
  PVtNode c = AddRow(d, "d/c.txt", "R");
  PVtNode a = AddRow(nullptr, "a.txt", "LR");
  AddRow(nullptr, "b.txt", "L");
  Tree().SetExpanded(Tree().Root(), true);
  Tree().SetExpanded(d, true);
  Tree().SetSelected(c, TVtSides{vtsRight});
  Tree().SetSelected(d, TVtSides{vtsLeft});  // a folder: not a file row
  Tree().SetSelected(a, TVtSides{vtsLeft, vtsRight});
  // Rows: d, d/c.txt, a.txt, b.txt (folders first).
  const std::vector<TFileInEntryArray> arrays = Session->GetSelectedEntryArrays();
  ASSERT_EQ(arrays.size(), 2u);
  EXPECT_EQ(arrays[0][fsLeft], nullptr);
  EXPECT_EQ(arrays[0][fsRight].get(), Tree().GetEntry(c, dsRight));
  EXPECT_EQ(arrays[0][fsCenter], nullptr);
  EXPECT_EQ(arrays[1][fsLeft].get(), Tree().GetEntry(a, dsLeft));
  EXPECT_EQ(arrays[1][fsRight].get(), Tree().GetEntry(a, dsRight));
}

TEST_F(TDirSessionTest, ChildSpecNamesTheMissingFileInItsParentFolder)
{
  MakeFile("L/sub/a.txt", "a");
  MakeFile("L/solo/b.txt", "b");
  MakeDir("R/sub");
  SetRoot<TDirCompareSession>("LR");
  PVtNode sub = AddFolder(nullptr, "sub", "LR");
  PVtNode a = AddRow(sub, "sub/a.txt", "L");
  PVtNode solo = AddFolder(nullptr, "solo", "L");
  PVtNode b = AddRow(solo, "solo/b.txt", "L");
  auto opened = [&](PVtNode Row) {
    auto file = std::make_unique<TDirSessionTestFileSession>();
    file->SetEntry(fsLeft, Tree().GetEntry(Row, dsLeft));
    return file;
  };
  const auto fileA = opened(a);
  EXPECT_EQ(Session->GetChildSpec(fileA.get(), fsRight), Resolve("R/sub")->Spec() + "/a.txt");
  const auto fileB = opened(b);
  EXPECT_EQ(Session->GetChildSpec(fileB.get(), fsRight), "");  // no folder there
  TDirSessionTestFileSession stranger;
  EXPECT_EQ(Session->GetChildSpec(&stranger, fsRight), "");  // no row
}

TEST_F(TDirSessionTest, SpecErrorsOfASinglePairSession)
{
  struct TCase {
    const char* Name;
    bool Entry, Spec, Built, OpenError, MultiBase, Expected;
  };
  const std::vector<TCase> cases = {
      {"missing after the build", false, true, true, false, false, true},
      {"not built yet", false, true, false, false, false, false},
      {"no spec", false, false, true, false, false, false},
      {"found", true, true, true, false, false, false},
      {"open error", true, true, true, true, false, true},
      {"several pairs", false, true, true, true, true, false},
  };
  MakeDir("L");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Session = std::make_unique<TDirCompareSession>();
    if (c.Spec) Session->SetSpecs(dsLeft, Folder.File("L"));
    if (c.MultiBase) Session->SetBaseCount(2);
    if (c.Entry) Session->SetEntryEx(dsLeft, Resolve("L").get());
    Tree().SetFlag(Tree().Root(), dirFlagBuilt, c.Built);
    Tree().SetOpenError(Tree().Root(), dsLeft, c.OpenError);
    EXPECT_EQ(Session->GetSpecError(dsLeft), c.Expected);
    EXPECT_FALSE(Session->GetSpecError(dsRight));
  }
}

// ---------------------------------------------------------------------------
// Loading and job status

TEST_F(TDirSessionTest, LoadDoneTakesTheConnectionsUserNameButNoPassword)
{
  struct TCase {
    const char* Spec;
    const char* RootUrl;
    const char* Expected;  // nullptr: unchanged
  };
  const std::vector<TCase> cases = {
      {"ftp://host/dir", "ftp://joe@host/dir", "ftp://joe@host/dir"},
      {"ftp://host/dir", "FTP://joe:secret@host/dir", "ftp://joe@host/dir"},
      {"ftp://joe@host/dir", "ftp://joe@host/dir", nullptr},
      {"sftp://host/dir", "ftp://joe@host/dir", nullptr},
      {"/plain/dir", "ftp://joe@host/dir", nullptr},
  };
  int round = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.RootUrl);
    const std::string folder = "L" + std::to_string(round++);
    MakeDir(folder);
    const IVfsEntryRef root = Resolve(folder);
    AsTVfsEntry(root.get())->SetResource(std::make_unique<TDirSessionTestUrlResource>(c.RootUrl));
    Session = std::make_unique<TDirCompareSession>();
    Session->SetSpecs(dsLeft, c.Spec);
    Session->SetEntryEx(dsLeft, root.get());
    Session->SetModified(false);
    TTestProbe loaded, caption;
    Session->OnLoadDone = VtMethod<&TTestProbe::Notify>(&loaded);
    Session->OnCaptionChanged = VtMethod<&TTestProbe::Notify>(&caption);
    Session->LoadDone();
    EXPECT_EQ(loaded.Count, 1);
    EXPECT_EQ(Session->GetSpecs(dsLeft), c.Expected ? c.Expected : c.Spec);
    EXPECT_EQ(Session->Modified(), c.Expected != nullptr);
    EXPECT_EQ(caption.Count, c.Expected ? 1 : 0);
    EXPECT_EQ(Session->GetEntry(dsLeft).get(), root.get());  // the tree stays
    Session.reset();
    AsTVfsEntry(root.get())->SetResource(nullptr);
  }
}

// The session hears each status the tree's work takes and shows progress
// while it runs.
struct TDirSessionTestStatusProbe {
  TDirSession* Session = nullptr;
  std::vector<TJobContextStatus> Statuses;
  std::vector<bool> Progress;
  void StatusChanged(void*) { Statuses.push_back(Session->GetJobStatus()); }
  void ProgressChanged(void*) { Progress.push_back(Session->ProgressVisible()); }
};

TEST_F(TDirSessionTest, JobStatusAndProgressFollowTheTreesContexts)
{
  SetRoot<TDirCompareSession>("LR");
  TDirSessionTestStatusProbe probe;
  probe.Session = Session.get();
  Session->OnJobStatusChanged = VtMethod<&TDirSessionTestStatusProbe::StatusChanged>(&probe);
  Session->OnProgressVisibleChanged = VtMethod<&TDirSessionTestStatusProbe::ProgressChanged>(&probe);
  TJobContext* fill = Tree().Work().GetBkgndContext(dctxFillCols);
  TJobContext* build = Tree().Work().GetBkgndContext(dctxBuild);  // not idle: no second notice
  EXPECT_EQ(probe.Statuses, std::vector<TJobContextStatus>{jcsRunning});
  fill->MakeJob<TTestJob>([](TTestJob&) { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
  build->MakeJob<TTestJob>();
  fill->Run();
  build->Run();
  ASSERT_TRUE(RunUntil([&] { return Tree().Work().GetIsBkgndIdle(); }));
  EXPECT_EQ(probe.Statuses, (std::vector<TJobContextStatus>{jcsRunning, jcsSuccess}));
  EXPECT_EQ(Session->GetJobStatus(), jcsSuccess);
  EXPECT_EQ(probe.Progress, (std::vector<bool>{true, false}));
  EXPECT_FALSE(Session->ProgressVisible());

  // A static context replaces the background ones.
  TJobContext* own = NewContext();
  Session->SetStaticContext(own);
  EXPECT_EQ(Session->GetStaticContext(), own);
  EXPECT_EQ(Session->GetJobContextCount(), 1);
  EXPECT_EQ(Session->GetJobContexts(0), own);
  EXPECT_EQ(Tree().Work().GetBkgndContext(dctxCompare), own);
  Session->SetStaticContext(nullptr);
  EXPECT_EQ(Session->GetStaticContext(), nullptr);
}

TEST_F(TDirSessionTest, OperationContextsCountWhileTheyLive)
{
  SetRoot<TDirCompareSession>("LR");
  EXPECT_FALSE(Session->GetHasOpContexts());
  std::unique_ptr<TJobContext> first = Session->CreateOpContext(nullptr);
  std::unique_ptr<TJobContext> second = Session->CreateOpContext(nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(Session->GetHasOpContexts());
  bool listed = false;
  for (int i = 0; i < Session->GetJobContextCount(); ++i) listed |= Session->GetJobContexts(i) == second.get();
  EXPECT_TRUE(listed);
  first.reset();
  EXPECT_TRUE(Session->GetHasOpContexts());
  second.reset();
  EXPECT_FALSE(Session->GetHasOpContexts());
}
