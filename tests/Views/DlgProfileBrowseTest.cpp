// The Browse Using Profile dialog on real widgets over the tests' profile
// kinds: stored profiles of the kind whose store is a local folder tree, a
// Quick Connect kind registered for "sftp" with a page of the test's own,
// and local folders as favourites and devices. What the dialog selects for
// a location, what each node shows, and closing while the remote tree lists.
#include "DlgProfileBrowse.h"

#include "ProfileBrowseTestSupport.h"

#include "Dv/DvSettingsTestSupport.h"
#include "DlgProfileSaveAs.h"
#include "DvGuiTestSupport.h"
#include "DvImages.h"
#include "DvPrefs.h"
#include "DvSessionAnswers.h"
#include "DvSpecDlgs.h"
#include "DvState.h"
#include "FrameFormattedSpec.h"
#include "FrameProfile.h"
#include "FrameProfileBrowseRemote.h"
#include "TestFiles.h"
#include "UiButtons.h"
#include "UiComCtrls.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiMenus.h"
#include "UiPanels.h"
#include "UiShellCtrls.h"
#include "UiTreeView.h"
#include "VtFileAPIShell.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The Quick Connect kind of these tests (of their own: page classes stay
// registered for the run).
class TQcProfile : public TVtPersistentOf<TQcProfile, TProfile> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  std::string ClassTitle() const override { return "Secure Shell"; }
  int ImageIndex() const override { return 3; }
};
constinit const TVtPersistentClassRec TQcProfile::ClassRec = VtClassRec<TQcProfile>("TQcProfile");

// The Quick Connect page of that kind: the location as typed.
class TQcUnnamedPage : public TSettingsFrameOf<TQcUnnamedPage, TProfileFrame> {
public:
  static const TProfileFrameClassRec ClassRec;
  explicit TQcUnnamedPage(TComponent* AOwner) : TSettingsFrameOf(AOwner)
  {
    SetCaption("Connect");
    Edit = new TUiEdit(this);
    Edit->SetParent(this);
    Edit->SetBounds(12, 12, 220, 22);
  }
  void Init() override {}
  void Apply() override {}
  std::string GetSpec() override { return Edit->Text(); }
  void SetSpec(const std::string& ASpec) override { Edit->SetText(ASpec); }
  // No background work: released at once.
  void FreeEx(TNotifyEvent Done) override
  {
    ++Released;
    Done(this);
  }
  static inline int Released = 0;
  TUiEdit* Edit;
};

// The head page of that kind, naming its Quick Connect page; one field.
class TQcHeadPage : public TSettingsFrameOf<TQcHeadPage, TProfileFrame> {
public:
  static const TProfileFrameClassRec ClassRec;
  explicit TQcHeadPage(TComponent* AOwner) : TSettingsFrameOf(AOwner)
  {
    SetCaption("Login");
    HostEdit = new TUiEdit(this);
    HostEdit->SetParent(this);
    HostEdit->SetBounds(12, 12, 200, 22);
    HostEdit->OnChange = VtMethod<&TQcHeadPage::SomethingChangedClick>(this);
  }
  void Init() override {}
  // A host the kind refuses.
  void Apply() override
  {
    if (HostEdit->Text() == "bad host") throw std::runtime_error("The host name is not valid.");
  }
  TUiEdit* HostEdit;
  static TVtPersistentClass ProfileClass() { return &TQcProfile::ClassRec; }
  static TProfileFrameClass UnnamedFrameClass() { return &TQcUnnamedPage::ClassRec; }
};

constinit const TProfileFrameClassRec TQcUnnamedPage::ClassRec =
    ProfileFrameClassRecOf<TQcUnnamedPage>("TQcUnnamedPage");
constinit const TProfileFrameClassRec TQcHeadPage::ClassRec = ProfileFrameClassRecOf<TQcHeadPage>("TQcHeadPage");

using TLines = std::vector<std::string>;

}  // namespace

class DlgProfileBrowseTest : public TDvSettingsFolderTest {
public:
  DlgProfileBrowseTest()
  {
    DvApplication->Install();
    DvProfileBrowseDlgInitialize();
    RegisterTestFolderStore();
    static const bool registered = [] {
      GetProfileFrameClasses().Add(&TQcHeadPage::ClassRec);
      VfsManager()->RegisterSpecToProfile(
          {"sftp"}, &TQcProfile::ClassRec, [](const std::string&, TProfile*) { return false; },
          [](const std::string&) { return std::make_unique<TQcProfile>(); });
      return true;
    }();
    (void)registered;
    GetProfileClasses().Add(&TQcProfile::ClassRec);
    PrefsManager = std::make_unique<TPrefsManager>();
    PrefsManager->LoadGlobal();
    StateManager = std::make_unique<TStateManager>();
    StateManager->LoadGlobal();
    static int serial = 0;
    ProfileName = "Browse " + std::to_string(++serial);
    Profiles = std::make_unique<TProfileManager>();
    Profiles->LoadGlobal();
    Profiles->AddChild(nullptr, &TTestTokenProfile::ClassRec, ProfileName);
    Profiles->AddChild(Profiles->NodeOf(ProfileFolderClassName, "Team", true), &TTestTokenProfile::ClassRec, "Api");
    Profiles->AddChild(Profiles->NodeOf(ProfileFolderClassName, "Team", true), &TTestTokenProfile::ClassRec, "Build");
    // A folder whose only profile is of a kind nobody registered.
    Profiles->AddChild(Profiles->NodeOf(ProfileFolderClassName, "Other", true), &TTestFtpDefaultProfile::ClassRec,
                       "Hidden");
    VfsManager()->SetProfileManager(Profiles.get());
    ProfileManager.swap(Profiles);
    Root = Folder.File("site");
    NextStoreRoot = Root;
    for (const char* folder : {"beta/deep", "gamma"}) std::filesystem::create_directories(Root + "/" + folder);
    Docs = Folder.File("docs");
    std::filesystem::create_directories(Docs + "/inner");
    Window = DvTestWindow();
  }
  ~DlgProfileBrowseTest() override
  {
    Window.reset();
    VfsManager()->SetProfileManager(nullptr);
    ProfileManager.swap(Profiles);
    Profiles.reset();
    StateManager.reset();
    PrefsManager.reset();
    ImageManager = OldImages;
    GetProfileClasses().Remove(&TQcProfile::ClassRec);
  }

  std::string Spec(const std::string& Path = {}) const { return DvEncodeProfileSpec(ProfileName, Path); }

  // Shows the dialog on ASpec with the test's local lists.
  TProfileBrowseDialog& Show(const std::string& ASpec)
  {
    Result.reset();
    Shown = nullptr;
    Answers.Add("", mrNone, [this](TCustomForm& Form) { Shown = &dynamic_cast<TProfileBrowseDialog&>(Form); });
    auto* dialog = new TProfileBrowseDialog(Window.get());
    dialog->Autorelease();
    dialog->LocalVols() = {{ProfileFolderImage, "Root", "/"}};
    dialog->LocalFavs() = {{ProfileFolderImage, "Docs", Docs}, {ProfileFolderImage, "Site", Root}};
    dialog->SetSpec(ASpec);
    dialog->ShowModalAsync(TVtModalResultProc([this, dialog](TModalResult R) {
      Result = std::make_pair(R == mrOK, dialog->Spec());
    }));
    EXPECT_TRUE(DvTestRunUntil([&] { return Shown != nullptr; }));
    Idle();
    return *Shown;
  }
  void Idle() { EXPECT_TRUE(DvTestWaitUntil([&] { return Shown && !Shown->NamedFrame->Busy(); })); }
  TLines Tree() const
  {
    TLines lines;
    for (TUiTreeNode* node = Shown->TreeView->GetItems().GetFirstNode(); node; node = node->GetNext()) {
      std::string line(static_cast<std::size_t>(2 * node->Level()), ' ');
      line += node->Text();
      if (Shown->TreeView->GetSelected() == node) line += " *";
      lines.push_back(line);
    }
    return lines;
  }
  TUiTreeNode* Node(const std::string& Caption) const
  {
    for (TUiTreeNode* node = Shown->TreeView->GetItems().GetFirstNode(); node; node = node->GetNext())
      if (node->Text() == Caption) return node;
    ADD_FAILURE() << "no node " << Caption;
    return nullptr;
  }
  void Select(const std::string& Caption)
  {
    Shown->TreeView->SetSelected(Node(Caption));
    Idle();
  }
  // Which right-side panel shows: "local", "named", "unnamed" or "none".
  std::string Panel() const
  {
    if (Shown->LocalPanel->Visible()) return "local";
    if (Shown->NamedPanel->Visible()) return "named";
    if (Shown->UnnamedPanel->Visible()) return "unnamed";
    return "none";
  }
  void Close(TModalResult R)
  {
    Shown->SetModalResult(R);
    EXPECT_TRUE(DvTestWaitUntil([&] { return Result.has_value(); }));
  }

  std::unique_ptr<TDvImages> Images{TDvImages::CreateAlias(nullptr, DvGetImageManager(false))};
  TDvImages* OldImages = std::exchange(ImageManager, Images.get());
  TTestProfileKinds Kinds;
  std::string ProfileName;
  std::unique_ptr<TProfileManager> Profiles;
  std::string Root;
  std::string Docs;
  TDvSessionAnswers Answers;
  std::unique_ptr<TDvForm> Window;
  TProfileBrowseDialog* Shown = nullptr;
  std::optional<std::pair<bool, std::string>> Result;
};

// What the location given on entry selects, and what the right side then
// shows; the tree leaves out folders without a profile of a registered kind.
TEST_F(DlgProfileBrowseTest, TheLocationOnEntrySelectsItsNode)
{
  ASSERT_EQ(VfsManager()->GetProfileClass("sftp"), &TQcProfile::ClassRec);
  struct TCase {
    const char* Name;
    std::string Spec;
    std::string Selected;
    std::string Panel;
    std::string Result;
  };
  const TCase cases[] = {
      {"profile spec: its path kept in the remote tree", Spec("/beta/deep"), ProfileName, "named", Spec("/beta/deep")},
      {"profile spec without path", Spec(), ProfileName, "named", Spec()},
      {"sftp URL: the Quick Connect kind, handed the URL", "sftp://anna@host.example/dir", "Secure Shell", "unnamed",
       "sftp://anna@host.example/dir"},
      {"a favourite's path", Docs, "Docs", "local", Docs},
      {"inside a favourite: the local tree", Docs + "/inner", "Local File System", "local", Docs + "/inner"},
      {"unknown profile: the local tree at home", DvEncodeProfileSpec("Nobody", "/x"), "Local File System", "local",
       VtGetHomeDir("")},
  };
  bool shot = false;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TProfileBrowseDialog& dialog = Show(c.Spec);
    EXPECT_EQ(dialog.TreeView->GetSelected()->Text(), c.Selected);
    EXPECT_EQ(Panel(), c.Panel);
    EXPECT_EQ(dialog.Spec(), c.Result);
    EXPECT_EQ(dialog.SpecFrame->Spec(), c.Result);
    EXPECT_TRUE(dialog.OkBtn->Enabled());
    if (c.Panel == "named") {
      EXPECT_EQ(dialog.NamedFrame->RootSpec(), c.Result);
      ASSERT_NE(dialog.Profile(), nullptr);
      EXPECT_EQ(dialog.Profile()->LongName(), ProfileName);
    }
    if (c.Panel == "unnamed") {
      ASSERT_NE(dialog.UnnamedFrame, nullptr);
      EXPECT_EQ(dialog.UnnamedFrame->GetSpec(), c.Spec);
    }
    if (!shot) {
      EXPECT_EQ(Tree(), (TLines{"Local File System", "  Devices", "    Root", "  Favorites", "    Docs", "    Site",
                                "Quick Connect", "  Secure Shell", "Team", "  Api", "  Build", ProfileName + " *"}));
      ShotBothLooks(dialog, "ProfileBrowseRemote", Images.get());
      shot = true;
    }
    if (c.Panel == "unnamed") ShotBothLooks(dialog, "ProfileBrowseQuickConnect", Images.get());
    if (c.Selected == "Docs") ShotBothLooks(dialog, "ProfileBrowseLocal", Images.get());
    Close(mrOK);
    EXPECT_TRUE(Result->first);
    EXPECT_EQ(Result->second, c.Result);
  }
  EXPECT_TRUE(Answers.Answers.empty());
}

// Groups show nothing and disable OK; a favourite keeps a location inside
// it and replaces one outside; a folder of profiles shows nothing either.
TEST_F(DlgProfileBrowseTest, SelectingNodesRebindsTheRightSide)
{
  TProfileBrowseDialog& dialog = Show(Docs + "/inner");
  const int released = TQcUnnamedPage::Released;
  struct TCase {
    const char* Name;
    std::string Node;
    std::string Panel;
    std::string Spec;
  };
  const TCase cases[] = {
      {"Devices", "Devices", "none", ""},
      {"Favorites", "Favorites", "none", ""},
      {"Quick Connect", "Quick Connect", "none", ""},
      {"a Quick Connect kind: its page, nothing typed", "Secure Shell", "unnamed", ""},
      {"a profile folder", "Team", "none", ""},
      {"a favourite, the location outside it", "Site", "local", Root},
      {"the root volume, the location inside it: kept", "Root", "local", Root},
      {"the profile", ProfileName, "named", Spec()},
      {"a profile in a folder", "Api", "named", DvEncodeProfileSpec("Team/Api", "")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Select(c.Node);
    EXPECT_EQ(Panel(), c.Panel);
    EXPECT_EQ(dialog.Spec(), c.Spec);
    EXPECT_EQ(dialog.OkBtn->Enabled(), !c.Spec.empty());
  }
  // The Quick Connect page was released when another node was chosen.
  EXPECT_EQ(TQcUnnamedPage::Released, released + 1);
  EXPECT_EQ(dialog.UnnamedFrame, nullptr);
  // A location inside the favourite stays when the favourite is selected.
  Select("Local File System");
  dialog.LocalTreeView->SetDir(Root + "/beta");
  dialog.LocalTreeViewChange(dialog.LocalTreeView);
  EXPECT_EQ(dialog.Spec(), Root + "/beta");
  Select("Site");
  EXPECT_EQ(dialog.Spec(), Root + "/beta");
  Close(mrCancel);
  EXPECT_FALSE(Result->first);
}

// Rename and Delete go to the store at once, as in the Profiles window: a
// taken name is refused, a renamed node moves to its place, deleting a
// folder with profiles asks first.
TEST_F(DlgProfileBrowseTest, RenameAndDeleteGoToTheStore)
{
  TProfileBrowseDialog& dialog = Show(Spec());
  Select("Api");
  EXPECT_TRUE(dialog.RenameItem->Enabled());
  EXPECT_TRUE(dialog.DeleteItem->Enabled());
  std::string text;
  Answers.AddDialog("", [&text](QDialog& Box) {
    auto& box = static_cast<QMessageBox&>(Box);
    text = box.text().toStdString();
    DvAlertButtonOf(box, mrOK)->click();
  });
  std::string name = "Build";
  dialog.TreeViewEdited(nullptr, Node("Api"), name);
  EXPECT_EQ(name, "Api");
  EXPECT_TRUE(DvTestRunUntil([&] { return !text.empty(); }));
  EXPECT_EQ(text, "A profile with that name already exists.");
  text.clear();

  // The tree takes the answered caption once the edit ends.
  name = "Zulu";
  TUiTreeNode* api = Node("Api");
  dialog.TreeViewEdited(nullptr, api, name);
  EXPECT_EQ(name, "Zulu");
  api->SetText(name);
  TVtXMLElement* found = nullptr;
  EXPECT_EQ(ProfileManager->NameToNode("Team/Zulu", found), pnFound);
  EXPECT_EQ(dialog.Spec(), DvEncodeProfileSpec("Team/Zulu", ""));
  TUiTreeNode* team = Node("Team");
  ASSERT_EQ(team->Count(), 2);
  EXPECT_EQ(team->Items(1)->Text(), "Zulu");

  Select("Team");
  Answers.AddDialog("", [&text](QDialog& Box) {
    auto& box = static_cast<QMessageBox&>(Box);
    text = box.text().toStdString();
    DvAlertButtonOf(box, mrYes)->click();
  });
  dialog.DeleteClick(nullptr);
  EXPECT_TRUE(DvTestRunUntil([&] { return !text.empty() && Answers.Answers.empty(); }));
  EXPECT_EQ(text, "Delete profiles?");
  EXPECT_NE(ProfileManager->NameToNode("Team/Zulu", found), pnFound);
  // The selection goes to the node before it.
  EXPECT_EQ(Tree(), (TLines{"Local File System", "  Devices", "    Root", "  Favorites", "    Docs", "    Site",
                            "Quick Connect *", "  Secure Shell", ProfileName}));
  EXPECT_FALSE(dialog.OkBtn->Enabled());
  Select("Local File System");
  EXPECT_FALSE(dialog.DeleteItem->Enabled());
  EXPECT_FALSE(dialog.RenameItem->Enabled());
  Close(mrCancel);
}

// New folder and new profile go to the selected folder, as in the Profiles
// window: a new folder shows until the tree is rebuilt while it is empty; a
// new profile is edited unsaved (no location, OK and the tree disabled) and
// stored under its automatic name by Save, then selected with its remote tree.
TEST_F(DlgProfileBrowseTest, NewFolderAndNewProfileGoToTheSelectedFolder)
{
  TProfileBrowseDialog& dialog = Show(Spec());
  TVtXMLElement* team = ProfileManager->NodeOf(ProfileFolderClassName, "Team", false);
  ASSERT_NE(team, nullptr);
  Select("Api");
  ASSERT_TRUE(dialog.NewBtn->Enabled());
  dialog.NewFolderClick(nullptr);
  ASSERT_EQ(ProfileManager->GetChildCount(team), 3);
  TUiTreeNode* folder = dialog.TreeView->GetSelected();
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(dialog.NodeKindOf(folder), pbnFolder);
  EXPECT_EQ(folder->GetParent(), Node("Team"));
  EXPECT_TRUE(dialog.TreeView->IsEditing());
  dialog.TreeView->ForceEndEdit();
  // A rebuild hides the empty folder again; the store keeps it.
  dialog.Init();
  EXPECT_EQ(Node("Team")->Count(), 2);
  EXPECT_EQ(ProfileManager->GetChildCount(team), 3);

  Select("Api");
  const auto newItem = [&](const std::string& Caption) -> TUiMenuItem* {
    dialog.NewListClick(dialog.NewPopup);
    for (int i = 0; i < dialog.NewPopup->Items()->Count(); ++i)
      if (dialog.NewPopup->Items()->Items(i)->Caption() == Caption)
        return static_cast<TUiMenuItem*>(dialog.NewPopup->Items()->Items(i));
    ADD_FAILURE() << "no item " << Caption;
    return nullptr;
  };
  // A new profile of a kind with pages, abandoned: nothing stored.
  dialog.NewItemClick(newItem("Secure Shell"));
  ASSERT_TRUE(dialog.EditPanel->Visible());
  ASSERT_EQ(dialog.EditPageControl->PageCount(), 1);
  EXPECT_TRUE(dialog.EditPageControl->Visible());
  ShotBothLooks(dialog, "ProfileBrowseNewProfile", Images.get());
  // A save the pages refuse shows why and keeps editing; nothing stored.
  auto* page = dynamic_cast<TQcHeadPage*>(dialog.FrameList().Items(0));
  ASSERT_NE(page, nullptr);
  page->HostEdit->ChangeText("bad host");
  std::string error;
  Answers.AddDialog("", [&error](QDialog& Box) {
    auto& box = static_cast<QMessageBox&>(Box);
    error = box.text().toStdString();
    DvAlertButtonOf(box, mrOK)->click();
  });
  EXPECT_FALSE(dialog.EditSave());
  EXPECT_TRUE(DvTestRunUntil([&] { return !error.empty(); }));
  EXPECT_EQ(error, "The host name is not valid.");
  EXPECT_TRUE(dialog.EditPanel->Visible());
  EXPECT_TRUE(dialog.EditSaveBtn->Enabled());
  EXPECT_EQ(page->HostEdit->Text(), "bad host");
  EXPECT_EQ(ProfileManager->GetChildCount(team), 3);
  dialog.EditCancelClick(nullptr);
  Idle();
  EXPECT_FALSE(dialog.EditPanel->Visible());
  // The right side follows the selection again.
  ASSERT_NE(dialog.Profile(), nullptr);
  EXPECT_EQ(dialog.Profile()->LongName(), "Team/Api");
  EXPECT_EQ(Panel(), "named");
  EXPECT_EQ(ProfileManager->GetChildCount(team), 3);
  EXPECT_EQ(dialog.TreeView->GetSelected()->Text(), "Api");

  dialog.NewItemClick(newItem("Token Service"));
  ASSERT_NE(dialog.Profile(), nullptr);
  EXPECT_TRUE(dialog.Profile()->GetUnnamed());
  EXPECT_TRUE(dialog.EditPanel->Visible());
  EXPECT_FALSE(dialog.SpecFrame->Visible());
  EXPECT_EQ(Panel(), "none");
  EXPECT_TRUE(dialog.EditSaveBtn->Enabled());
  EXPECT_FALSE(dialog.OkBtn->Enabled());
  EXPECT_FALSE(dialog.TreeView->Enabled());
  EXPECT_FALSE(dialog.NewBtn->Enabled());
  EXPECT_FALSE(dialog.DeleteBtn->Enabled());
  EXPECT_FALSE(dialog.EditBtn->Enabled());

  dialog.EditSaveClick(nullptr);
  Idle();
  EXPECT_FALSE(dialog.EditPanel->Visible());
  EXPECT_TRUE(dialog.SpecFrame->Visible());
  ASSERT_EQ(ProfileManager->GetChildCount(team), 4);
  ASSERT_NE(dialog.Profile(), nullptr);
  const std::string name = dialog.Profile()->LongName();
  TVtXMLElement* stored = nullptr;
  ASSERT_EQ(ProfileManager->NameToNode(name, stored), pnFound);
  EXPECT_EQ(ProfileManager->GetFolderNode(stored), team);
  EXPECT_EQ(dialog.TreeView->GetSelected()->Data(), stored);
  EXPECT_EQ(Panel(), "named");
  EXPECT_EQ(dialog.Spec(), DvEncodeProfileSpec(name, ""));
  EXPECT_TRUE(dialog.OkBtn->Enabled());
  Close(mrOK);
  EXPECT_EQ(Result->second, DvEncodeProfileSpec(name, ""));
  EXPECT_TRUE(Answers.Answers.empty());
}

// Editing a stored profile in place: the pages replace the remote tree; a
// change enables Save; closing with unsaved changes asks (Cancel keeps the
// dialog, No ends editing and closes with the result asked for); a change
// saved elsewhere warns once while the pages hold unsaved changes.
TEST_F(DlgProfileBrowseTest, EditingInPlaceAsksBeforeClosingAndWarnsOfChangesOnDisk)
{
  TProfileBrowseDialog& dialog = Show(Spec("/beta"));
  ASSERT_TRUE(dialog.EditBtn->Enabled());
  EXPECT_TRUE(dialog.EditItem->Enabled());
  dialog.EditClick(nullptr);
  EXPECT_TRUE(dialog.EditPanel->Visible());
  EXPECT_TRUE(dialog.SpecFrame->Visible());
  EXPECT_EQ(Panel(), "none");
  EXPECT_FALSE(dialog.EditSaveBtn->Enabled());
  EXPECT_FALSE(dialog.OkBtn->Enabled());
  EXPECT_FALSE(dialog.TreeView->Enabled());
  dialog.FrameList().SomethingChanged();
  EXPECT_TRUE(dialog.EditSaveBtn->Enabled());

  // Saved by someone else meanwhile: one warning, the pages kept.
  {
    TTestTokenProfile other;
    TVtXMLElement* node = nullptr;
    ASSERT_EQ(ProfileManager->NameToNode(ProfileName, node), pnFound);
    other.Open(node);
    other.Save();
  }
  std::vector<std::string> texts;
  const auto answer = [&](TModalResult R) {
    Answers.AddDialog("", [&texts, R](QDialog& Box) {
      auto& box = static_cast<QMessageBox&>(Box);
      texts.push_back(box.text().toStdString());
      DvAlertButtonOf(box, R)->click();
    });
  };
  answer(mrOK);
  dialog.Activate();
  EXPECT_TRUE(DvTestRunUntil([&] { return texts.size() == 1; }));
  dialog.Activate();
  DvTestRunUntil([] { return false; });
  EXPECT_EQ(texts, (std::vector<std::string>{"Profile changed on disk.  Saving will lose those changes."}));
  EXPECT_TRUE(dialog.EditSaveBtn->Enabled());

  answer(mrCancel);
  dialog.SetModalResult(mrOK);
  EXPECT_TRUE(DvTestRunUntil([&] { return texts.size() == 2; }));
  DvTestRunUntil([] { return false; });
  EXPECT_FALSE(Result.has_value());
  EXPECT_TRUE(dialog.EditPanel->Visible());
  EXPECT_EQ(texts.back(), "Save changes to profile?");

  answer(mrNo);
  Close(mrOK);
  EXPECT_EQ(texts.size(), 3U);
  EXPECT_TRUE(Result->first);
  EXPECT_EQ(Result->second, Spec("/beta"));
  EXPECT_TRUE(Answers.Answers.empty());
}

// Cancel ends editing and shows the remote tree again; Collapse All keeps
// the selection at its top-level node.
TEST_F(DlgProfileBrowseTest, CancelEndsEditingAndCollapseAllKeepsATopNode)
{
  TProfileBrowseDialog& dialog = Show(Spec());
  dialog.EditClick(nullptr);
  dialog.FrameList().SomethingChanged();
  dialog.EditCancelClick(nullptr);
  Idle();
  EXPECT_FALSE(dialog.EditPanel->Visible());
  EXPECT_FALSE(dialog.EditSaveBtn->Enabled());
  EXPECT_EQ(Panel(), "named");
  EXPECT_TRUE(dialog.OkBtn->Enabled());
  EXPECT_TRUE(dialog.TreeView->Enabled());

  Select("Api");
  dialog.CollapseAllClick(nullptr);
  Idle();
  EXPECT_FALSE(Node("Team")->Expanded());
  EXPECT_FALSE(Node("Local File System")->Expanded());
  EXPECT_EQ(dialog.TreeView->GetSelected()->Text(), "Team");
  EXPECT_EQ(Panel(), "none");
  dialog.ExpandAllClick(nullptr);
  EXPECT_TRUE(Node("Team")->Expanded());
  EXPECT_TRUE(Node("Devices")->Expanded());

  // The splitter keeps the tree's buttons and 263 pixels (scaled) right of it.
  for (const auto& [wanted, kept] :
       {std::pair{0, dialog.EditBtn->Left() + dialog.EditBtn->Width()},
        std::pair{100000, dialog.ClientWidth() - dialog.Splitter->Width() - ScaleValue(&dialog, 263)}}) {
    int size = wanted;
    bool accept = false;
    dialog.SplitterCanResize(nullptr, size, accept);
    EXPECT_TRUE(accept);
    EXPECT_EQ(size, kept);
  }
  Close(mrCancel);
}

// Dragging moves the selected profile or folder into the target's folder: a
// profile's folder, a folder or empty space (the root); never a local or
// Quick Connect node, a folder into itself, or where its name exists.
TEST_F(DlgProfileBrowseTest, DraggingMovesIntoTheTargetsFolder)
{
  TProfileBrowseDialog& dialog = Show(Spec());
  Select(ProfileName);
  for (const char* refused : {"Local File System", "Favorites", "Docs", "Quick Connect", "Secure Shell"})
    EXPECT_FALSE(dialog.CanDropOn(Node(refused))) << refused;
  EXPECT_FALSE(dialog.CanDropOn(nullptr));  // already at the root
  ASSERT_TRUE(dialog.CanDropOn(Node("Api")));
  dialog.DropOn(Node("Api"));
  Idle();
  TVtXMLElement* moved = nullptr;
  EXPECT_EQ(ProfileManager->NameToNode("Team/" + ProfileName, moved), pnFound);
  EXPECT_EQ(Tree(), (TLines{"Local File System", "  Devices", "    Root", "  Favorites", "    Docs", "    Site",
                            "Quick Connect", "  Secure Shell", "Team", "  Api", "  " + ProfileName + " *", "  Build"}));
  EXPECT_EQ(dialog.Spec(), DvEncodeProfileSpec("Team/" + ProfileName, ""));
  EXPECT_EQ(Panel(), "named");

  Select("Team");
  EXPECT_FALSE(dialog.CanDropOn(Node("Api")));  // into itself
  ProfileManager->AddChild(nullptr, &TTestTokenProfile::ClassRec, "Api");
  TUiTreeNode* api = Node("Team")->GetFirstChild();
  ASSERT_EQ(api->Text(), "Api");
  dialog.TreeView->SetSelected(api);
  Idle();
  std::string error;
  Answers.AddDialog("", [&error](QDialog& Box) {
    auto& box = static_cast<QMessageBox&>(Box);
    error = box.text().toStdString();
    DvAlertButtonOf(box, mrOK)->click();
  });
  ASSERT_TRUE(dialog.CanDropOn(nullptr));
  dialog.DropOn(nullptr);
  EXPECT_TRUE(DvTestRunUntil([&] { return !error.empty(); }));
  EXPECT_EQ(error, "Unable to move items with names that already exist.");
  EXPECT_EQ(ProfileManager->NameToNode("Team/Api", moved), pnFound);
  Close(mrCancel);
}

// Closing while the remote tree lists waits for the listing and then closes
// by itself with the result asked for.
TEST_F(DlgProfileBrowseTest, ClosingWhileTheRemoteTreeListsWaitsForIt)
{
  TProfileBrowseDialog& dialog = Show(Spec());
  dialog.NamedFrame->SetSpec(Spec("/beta/deep"));
  ASSERT_TRUE(dialog.NamedFrame->Busy());
  dialog.SetModalResult(mrOK);
  EXPECT_TRUE(DvTestWaitUntil([&] { return Result.has_value(); }));
  ASSERT_TRUE(Result.has_value());
  EXPECT_TRUE(Result->first);
}

TEST(DlgProfileBrowse, GtkBookmarksAreLocalFolderURIsOnly)
{
  const std::string text = "file:///home/anna/My%20Work Work\n"
                           "file:///srv/data\r\n"
                           "sftp://host/pub remote\n"
                           "file://localhost/opt/x/\n"
                           "file://otherhost/etc\n"
                           "file:///bad%00name\n"
                           "file:///" + std::string(5000, 'a') + "\n"
                           "\n";
  EXPECT_EQ(ProfileBrowseReadBookmarks(text),
            (std::vector<TProfileBrowseLocalItem>{{ProfileFolderImage, "Work", "/home/anna/My Work"},
                                                  {ProfileFolderImage, "data", "/srv/data"},
                                                  {ProfileFolderImage, "x", "/opt/x"}}));
}
