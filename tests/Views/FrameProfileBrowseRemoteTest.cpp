// The remote folder tree over a saved profile of a test kind whose store is
// a local folder tree: listings run as real jobs, and a listing can be held
// at the listed hook until the test releases it.
#include "FrameProfileBrowseRemote.h"

#include "ProfileBrowseTestSupport.h"

#include "Dv/DvProfilesTestSupport.h"
#include "Dv/DvSettingsTestSupport.h"
#include "DvDialogs.h"
#include "DvGuiTestSupport.h"
#include "DvJobs.h"
#include "DvMessageDlg.h"
#include "DvRuntimeVars.h"
#include "DvSessionAnswers.h"
#include "DvShowDfm.h"
#include "DvSpecStrings.h"
#include "LclMessages.h"
#include "LclTestSupport.h"
#include "TestFiles.h"
#include "UiTreeView.h"
#include "VfsLocalResourceImpl.h"
#include "VfsManagerImpl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Holds every listing of one folder at the listed hook until released (or
// until the context given is cancelled).
class TListingGate {
public:
  TListingGate()
  {
    VfsSetLocalListedHook([this](const std::string& AFolder) {
      std::unique_lock lock(FLock);
      if (AFolder != FHeld) return;
      ++FWaiting;
      while (!FOpen && !(FCancelledBy && FCancelledBy->IsCancelling()))
        FChanged.wait_for(lock, std::chrono::milliseconds(2));
      --FWaiting;
    });
  }
  ~TListingGate()
  {
    Release();
    VfsSetLocalListedHook(nullptr);
  }
  TListingGate(const TListingGate&) = delete;
  TListingGate& operator=(const TListingGate&) = delete;

  void Hold(const std::string& AFolder, const TJobContext* ACancelledBy = nullptr)
  {
    std::lock_guard lock(FLock);
    FHeld = AFolder;
    FOpen = false;
    FCancelledBy = ACancelledBy;
  }
  void Release()
  {
    {
      std::lock_guard lock(FLock);
      FOpen = true;
    }
    FChanged.notify_all();
  }
  bool Holding()
  {
    std::lock_guard lock(FLock);
    return FWaiting > 0;
  }

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  std::string FHeld;
  bool FOpen = true;
  const TJobContext* FCancelledBy = nullptr;
  int FWaiting = 0;
};

// The tree below Node (or the whole tree) as lines: two spaces a level, "+"
// for a collapsed node marked as having children, "-" for an expanded one,
// "*" for the selected node.
void DumpNodes(TUiTreeView& Tree, TUiTreeNode* Parent, int Level, std::vector<std::string>& Lines)
{
  for (int i = 0; i < Tree.GetChildCount(Parent); ++i) {
    TUiTreeNode* node = Tree.GetChild(Parent, i);
    std::string line(static_cast<std::size_t>(2 * Level), ' ');
    line += node->Text();
    if (node->HasChildren()) line += node->Expanded() ? " -" : " +";
    if (Tree.GetSelected() == node) line += " *";
    Lines.push_back(line);
    DumpNodes(Tree, node, Level + 1, Lines);
  }
}

using TLines = std::vector<std::string>;

class FrameProfileBrowseRemoteTest : public TDvSettingsFolderTest {
public:
  FrameProfileBrowseRemoteTest()
  {
    RegisterTestFolderStore();
    // A profile of its own each test: the file system keeps its roots, with
    // their listings, for the run.
    static int serial = 0;
    ProfileName = "Site " + std::to_string(++serial);
    ProfileManager = std::make_unique<TProfileManager>();
    ProfileManager->LoadGlobal();
    ProfileManager->AddChild(nullptr, &TTestTokenProfile::ClassRec, ProfileName);
    VfsManager()->SetProfileManager(ProfileManager.get());
    Root = Folder.File("tree");
    NextStoreRoot = Root;
    for (const char* folder : {"alpha", "beta/deep/deeper", "item10", "item9", "R&D <b>x&amp;", "Zulu"})
      std::filesystem::create_directories(Root + "/" + folder);
    for (const char* file : {"alpha.txt", "beta/notes.txt", "zzz.bin"}) WriteTestFile(Root + "/" + file, "x");
    DvSetMessageDlgReceiver([this](TComponent*, const std::string& Text, TDvMsgDlgType, std::uint32_t) {
      Messages.push_back(Text);
    });
    Window = DvTestWindow();
    Frame = new TProfileBrowseRemoteFrame(Window.get());
    Frame->SetParent(Window.get());
    Frame->SetBounds(8, 8, 320, 340);
  }
  ~FrameProfileBrowseRemoteTest() override
  {
    Gate.Release();
    EXPECT_TRUE(DvTestWaitUntil([&] { return !Frame || !Frame->Busy(); }));
    Window.reset();
    DvSetMessageDlgReceiver({});
    VfsManager()->SetProfileManager(nullptr);
    ProfileManager.reset();
  }

  std::string Spec(const std::string& Path = {}) const { return DvEncodeProfileSpec(ProfileName, Path); }
  TLines Tree() const
  {
    TLines lines;
    DumpNodes(*Frame->TreeView, nullptr, 0, lines);
    return lines;
  }
  TUiTreeNode* Node(const std::string& Caption) const
  {
    for (TUiTreeNode* node = Frame->TreeView->GetItems().GetFirstNode(); node; node = node->GetNext())
      if (node->Text() == Caption) return node;
    ADD_FAILURE() << "no node " << Caption;
    return nullptr;
  }
  bool Idle() { return DvTestWaitUntil([&] { return !Frame->Busy(); }); }
  // Waits until a listing of Folder is held at the gate.
  bool Held() { return DvTestWaitUntil([&] { return Gate.Holding(); }); }
  // The root expanded with its folders listed.
  void OpenRoot()
  {
    Frame->SetSpec(Spec());
    Node(Spec())->Expand(false);
    ASSERT_TRUE(Idle());
    ASSERT_TRUE(DvTestWaitUntil([&] { return Tree().size() > 1 && !Frame->Busy(); }));
  }

  TTestProfileKinds Kinds;
  std::string ProfileName;
  std::string Root;
  TListingGate Gate;
  std::vector<std::string> Messages;
  std::unique_ptr<TDvForm> Window;
  TProfileBrowseRemoteFrame* Frame = nullptr;
};

TEST_F(FrameProfileBrowseRemoteTest, TheTreeForEachKindOfLocation)
{
  struct TCase {
    const char* Name;
    std::string RootCaption;
    std::string Spec;
    bool Job;
    TLines Tree;
  };
  const TCase cases[] = {
      {"no path: a placeholder captioned by the host", "My site", Spec(), false, {"My site + *"}},
      {"no path, no caption: the placeholder shows the location", "", Spec(), false, {Spec() + " + *"}},
      {"a URL without a path", "", "testfolder://host", false, {"testfolder://host + *"}},
      {"a path: the chain down to its folder, selected and collapsed",
       "My site",
       Spec("/beta/deep"),
       true,
       {Spec() + " -", "  beta -", "    deep + *"}},
      {"plain text: nothing", "My site", "/home/user/beta", false, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Frame->RootCaption = c.RootCaption;
    Frame->SetSpec(c.Spec);
    EXPECT_EQ(Frame->Busy(), c.Job);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Tree(), c.Tree);
    EXPECT_EQ(Frame->RootSpec(), c.Spec);
  }
  EXPECT_TRUE(Messages.empty());

  // Expanding the placeholder, by key as the user does, loads the root and
  // lists it: folders only, in natural order, names as they are.
  Frame->RootCaption = "My site";
  Frame->SetSpec(Spec());
  EXPECT_FALSE(Frame->Busy());
  QWidget* tree = Frame->TreeView->Widget();
  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_Right);
  EXPECT_TRUE(Frame->Busy());
  EXPECT_EQ(Window->Cursor(), crAppStart);
  ASSERT_TRUE(DvTestWaitUntil([&] { return Tree().size() > 1 && !Frame->Busy(); }));
  EXPECT_EQ(Window->Cursor(), crDefault);
  EXPECT_EQ(Tree(), (TLines{Spec() + " - *", "  alpha +", "  beta +", "  item9 +", "  item10 +", "  R&D <b>x&amp; +",
                            "  Zulu +"}));
  // The selection reports the locations of the nodes.
  std::vector<std::string> changes;
  struct TChanges {
    std::vector<std::string>* Specs;
    void Changed(void* Sender) { Specs->push_back(static_cast<TProfileBrowseRemoteFrame*>(Sender)->Spec()); }
  } listener{&changes};
  Frame->OnChange = VtMethod<&TChanges::Changed>(&listener);
  QTest::keyClick(tree, Qt::Key_Down);
  Frame->UseSchemeSpec = true;
  QTest::keyClick(tree, Qt::Key_Down);
  EXPECT_EQ(changes, (std::vector<std::string>{Spec("/alpha"), "testfolder://" + ProfileName + "/beta"}));
  Frame->OnChange = {};
  ShotBothLooks(*Window, "ProfileBrowseRemoteFrame");
  ASSERT_NE(Frame->TreeView->Images(), nullptr);

  // Collapsing drops the children; the next expansion lists afresh.
  Node("beta")->Expand(false);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Frame->TreeView->GetChildCount(Node("beta")), 1);
  Node("beta")->Collapse(false);
  EXPECT_EQ(Frame->TreeView->GetChildCount(Node("beta")), 0);
  EXPECT_TRUE(Node("beta")->HasChildren());
  EXPECT_TRUE(Messages.empty());
}

TEST_F(FrameProfileBrowseRemoteTest, RequestsWhileAListingRunsWaitForIt)
{
  OpenRoot();
  // A folder is listed once: each case holds and defers folders of its own.
  struct TCase {
    const char* Name;
    const char* Held;
    const char* Deferred;
    std::function<void(FrameProfileBrowseRemoteTest&)> End;
    bool Replayed;
  };
  const TCase cases[] = {
      {"success replays the deferred expansion", "alpha", "beta",
       [](FrameProfileBrowseRemoteTest& T) { T.Gate.Release(); }, true},
      {"a cancel drops it", "item10", "Zulu",
       [](FrameProfileBrowseRemoteTest& T) {
         T.Frame->Context().Cancel();
         T.Gate.Release();
       },
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Gate.Hold(Root + "/" + c.Held);
    Node(c.Held)->Expand(false);
    ASSERT_TRUE(Held());
    EXPECT_TRUE(Frame->Busy());
    Node(c.Deferred)->Expand(false);
    EXPECT_FALSE(Node(c.Deferred)->Expanded());
    c.End(*this);
    ASSERT_TRUE(DvTestWaitUntil([&] { return !Frame->Busy() && !Gate.Holding(); }));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Node(c.Deferred)->Expanded(), c.Replayed);
    EXPECT_TRUE(Messages.empty());
  }
  EXPECT_EQ(Frame->TreeView->GetChildCount(Node("beta")), 1);

  // A collapse while a listing runs is refused, then carried out.
  Gate.Hold(Root + "/R&D <b>x&amp;");
  Node("R&D <b>x&amp;")->Expand(false);
  ASSERT_TRUE(Held());
  Node("beta")->Collapse(false);
  EXPECT_TRUE(Node("beta")->Expanded());
  EXPECT_EQ(Frame->TreeView->GetChildCount(Node("beta")), 1);
  Gate.Release();
  ASSERT_TRUE(Idle());
  EXPECT_FALSE(Node("beta")->Expanded());
  EXPECT_EQ(Frame->TreeView->GetChildCount(Node("beta")), 0);
  EXPECT_TRUE(Node("beta")->HasChildren());

  // A failed listing says so, keeps its node unexpanded and drops what
  // waited for it.
  std::filesystem::remove(Root + "/item9");
  Node("item9")->Expand(false);
  Node("Zulu")->Expand(false);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Messages, (std::vector<std::string>{"Unable to expand folder."}));
  EXPECT_FALSE(Node("Zulu")->Expanded());
}

TEST_F(FrameProfileBrowseRemoteTest, SetSpecWhileAListingRunsRebuildsOnceItEnded)
{
  OpenRoot();
  Gate.Hold(Root + "/alpha", &Frame->Context());
  Node("alpha")->Expand(false);
  ASSERT_TRUE(Held());
  Frame->SetSpec(Spec("/item10"));
  Frame->SetSpec(Spec("/beta/deep"));
  EXPECT_EQ(Frame->RootSpec(), Spec("/beta/deep"));
  // Requests meanwhile are dropped: the tree is about to go.
  Node("beta")->Expand(false);
  ASSERT_TRUE(DvTestWaitUntil([&] { return Tree().size() == 3 && !Frame->Busy(); }));
  EXPECT_EQ(Tree(), (TLines{Spec() + " -", "  beta -", "    deep + *"}));
  EXPECT_TRUE(Messages.empty());

  // A location whose profile is unknown cannot be loaded.
  Frame->SetSpec("profile:Nobody?/srv");
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Tree(), TLines{});
  EXPECT_EQ(Messages, (std::vector<std::string>{"Unable to load initial remote folder."}));
}

TEST_F(FrameProfileBrowseRemoteTest, ANodeGoneBeforeItsListingEndedIsLeftAlone)
{
  OpenRoot();
  Gate.Hold(Root + "/alpha");
  Node("alpha")->Expand(false);
  ASSERT_TRUE(Held());
  Node("beta")->Expand(false);
  Frame->TreeView->Items().Clear();
  Gate.Release();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Tree(), TLines{});
  EXPECT_TRUE(Messages.empty());

  // Freed with a listing held: the listing is cancelled and waited for.
  OpenRoot();
  Gate.Hold(Root + "/beta", &Frame->Context());
  Node("beta")->Expand(false);
  ASSERT_TRUE(Held());
  delete std::exchange(Frame, nullptr);
  EXPECT_FALSE(Gate.Holding());
}

// The host of a Quick Connect page releasing it: Done once, after the job.
TEST_F(FrameProfileBrowseRemoteTest, FreeExCallsBackOnceAfterTheJobEnded)
{
  struct THost {
    TDvForm* Window;
    std::vector<void*> Done;
    void FreeDone(void* Sender)
    {
      Done.push_back(Sender);
      // Never inside the frame's own handler: its context is running it.
      Window->PostCallback([Sender] { delete static_cast<TComponent*>(Sender); });
    }
  } host{Window.get(), {}};
  const int components = Window->ComponentCount();
  for (const bool busy : {false, true}) {
    SCOPED_TRACE(busy ? "busy" : "idle");
    auto* page = new TUiFrame(Window.get());
    page->SetName("QuickConnectPage");
    page->SetParent(Window.get());
    auto* frame = new TProfileBrowseRemoteFrame(page);
    frame->SetParent(page);
    if (busy) {
      Gate.Hold(Root);
      frame->SetSpec(Spec("/alpha"));
      ASSERT_TRUE(Held());
    } else {
      frame->SetSpec(Spec());
    }
    host.Done.clear();
    frame->FreeEx(VtMethod<&THost::FreeDone>(&host));
    EXPECT_EQ(host.Done.size(), busy ? 0u : 1u);
    EXPECT_EQ(page->Name(), busy ? "" : "QuickConnectPage");
    if (busy) {
      EXPECT_EQ(Window->Cursor(), crDefault);
      Gate.Release();
    }
    ASSERT_TRUE(DvTestWaitUntil([&] { return Window->ComponentCount() == components; }));
    for (int round = 0; round < 5; ++round) QApplication::processEvents();
    EXPECT_EQ(host.Done, std::vector<void*>{page});
  }
}

// A dialog closing while the frame lists: refused, then closed by the frame
// with the result it was given.
class TBrowseDialog : public TDvDialog {
public:
  explicit TBrowseDialog(TComponent* AOwner) : TDvDialog(AOwner)
  {
    SetCaption("Browse");
    SetBounds(80, 80, 300, 300);
    Frame = new TProfileBrowseRemoteFrame(this);
    Frame->SetParent(this);
    Frame->SetAlign(alClient);
  }
  bool CloseQuery() override { return Frame->CloseQuery() && TDvDialog::CloseQuery(); }
  TProfileBrowseRemoteFrame* Frame;
};

TEST_F(FrameProfileBrowseRemoteTest, CloseQueryWhileListingClosesTheFormWhenTheJobEnded)
{
  TDvSessionAnswers answers;
  TModalResult result = mrNone;
  bool done = false;
  answers.Add("Browse", mrNone, [&](TCustomForm& W) {
    auto& dialog = static_cast<TBrowseDialog&>(W);
    Gate.Hold(Root);
    dialog.Frame->SetSpec(Spec("/alpha"));
    EXPECT_TRUE(dialog.Frame->Busy());
  });
  auto* dialog = new TBrowseDialog(Window.get());
  dialog->Autorelease();
  dialog->ShowModalAsync(TVtModalResultProc([&](TModalResult R) {
    result = R;
    done = true;
  }));
  ASSERT_TRUE(Held());
  dialog->SetModalResult(mrOK);
  for (int round = 0; round < 5; ++round) {
    QApplication::processEvents();
    DvApplication->AppIdle();
  }
  EXPECT_FALSE(done);
  EXPECT_EQ(dialog->ModalResult(), mrNone);
  EXPECT_EQ(dialog->Frame->PendingModalResult(), mrOK);
  Gate.Release();
  ASSERT_TRUE(DvTestWaitUntil([&] { return done; }));
  EXPECT_EQ(result, mrOK);
}

// The previewer shows the frame as an inert dummy: an empty tree, no job.
TEST(FrameProfileBrowseRemote, ThePreviewerShowsAnInertDummy)
{
  const TDvDfmClass* frameClass = DvFindDfmClass("TProfileBrowseRemoteFrame");
  ASSERT_NE(frameClass, nullptr);
  TDvSessionAnswers answers;
  answers.Add("TDvDialog", mrCancel, [&](TCustomForm& Window) {
    TProfileBrowseRemoteFrame* frame = nullptr;
    for (int i = 0; i < Window.ComponentCount() && !frame; ++i)
      frame = dynamic_cast<TProfileBrowseRemoteFrame*>(Window.Components(i));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsDummy());
    EXPECT_EQ(frame->TreeView->GetChildCount(nullptr), 0);
    EXPECT_FALSE(frame->Busy());
    Window.SetModalResult(mrCancel);
  });
  ShowDfm(nullptr, *frameClass);
  EXPECT_EQ(answers.Sessions, std::vector<std::string>{"TDvDialog"});
}

}  // namespace
