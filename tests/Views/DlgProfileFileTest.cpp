// The profile file dialogs on real widgets over a saved profile of the test
// kind whose store is a local folder (and over a zip in it): what they list
// and propose, the filters, what OK does with a folder, a missing file, an
// existing target, the names remembered without passwords, and a text side
// saved through the dialog in another encoding, read back byte for byte.
#include "DlgProfileFile.h"

#include "ProfileBrowseTestSupport.h"

#include "Dv/DvFileSessionTestSupport.h"
#include "Dv/DvLineSessionTestSupport.h"
#include "Dv/DvSettingsTestSupport.h"
#include "DvFileSession.h"
#include "DvGuiTestSupport.h"
#include "DvImages.h"
#include "DvJobs.h"
#include "DvMsgDlgs.h"
#include "DvPrefs.h"
#include "DvSessionAnswers.h"
#include "DvSpecDlgs.h"
#include "DvState.h"
#include "TestFiles.h"
#include "TestZip.h"
#include "UiButtons.h"
#include "UiCodePageEdit.h"
#include "UiComboBox.h"
#include "UiListBox.h"
#include "VfsArchiveZip.h"
#include "ViewFile.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using TNames = std::vector<std::string>;

// Held by the fixtures below, so outside an anonymous namespace.
struct TProfileFileBrowseResult {
  bool Ok = false;
  std::string Spec;
};

class DlgProfileFileTest : public TDvSettingsFolderTest {
public:
  DlgProfileFileTest()
  {
    DvApplication->Install();
    DvProfileFileDlgsInitialize();
    RegisterTestFolderStore();
    PrefsManager = std::make_unique<TPrefsManager>();
    PrefsManager->LoadGlobal();
    StateManager = std::make_unique<TStateManager>();
    StateManager->LoadGlobal();
    static int serial = 0;
    ProfileName = "Files " + std::to_string(++serial);
    Profiles = std::make_unique<TProfileManager>();
    Profiles->LoadGlobal();
    Profiles->AddChild(nullptr, &TTestTokenProfile::ClassRec, ProfileName);
    VfsManager()->SetProfileManager(Profiles.get());
    Root = Folder.File("site");
    NextStoreRoot = Root;
    std::filesystem::create_directories(Root + "/docs/sub");
    WriteTestFile(Root + "/docs/Notes.Txt", "notes");
    WriteTestFile(Root + "/docs/other.bin", "bin");
    WriteTestFile(Root + "/docs/b.txt", "b");
    WriteZip(Root + "/docs/pack.zip", {{"inner.txt", AE_IFREG, "inner"}, {"more.bin", AE_IFREG, "more"}});
    Window = DvTestWindow();
  }
  ~DlgProfileFileTest() override
  {
    Window.reset();
    VfsUnregisterZipArchiveKinds(*VfsManager(), ZipKinds);
    VfsManager()->SetProfileManager(nullptr);
    Profiles.reset();
    StateManager.reset();
    PrefsManager.reset();
    ImageManager = OldImages;
  }

  std::string Spec(const std::string& Path = {}) const { return DvEncodeProfileSpec(ProfileName, Path); }

  // Opens the dialog on ASpec; the dialog once its first listing ended.
  TProfileFileOpenDialog& Open(const std::string& ASpec)
  {
    Result.reset();
    Shown = nullptr;
    Answers.Add("", mrNone, [this](TCustomForm& Form) { Shown = &dynamic_cast<TProfileFileOpenDialog&>(Form); });
    TProfileFileOpenDialog::ShowModalAsyncEx(Window.get(), ASpec, "Left Side", [this](bool Ok, const std::string& S) {
      Result = TProfileFileBrowseResult{Ok, S};
    });
    EXPECT_TRUE(DvTestRunUntil([&] { return Shown != nullptr; }));
    Idle();
    return *Shown;
  }
  void Idle() { EXPECT_TRUE(DvTestWaitUntil([&] { return Shown && !Shown->Busy(); })); }
  bool Closed() { return DvTestWaitUntil([&] { return Result.has_value(); }); }
  TNames Listed() const
  {
    TNames names;
    for (int i = 0; i < Shown->ListView->GetItems().Count(); ++i)
      names.push_back(Shown->ListView->GetItems().GetItems(i)->Caption());
    return names;
  }
  static TNames Items(TUiComboBox& Box)
  {
    TNames names;
    for (int i = 0; i < Box.Items().Count(); ++i) names.push_back(Box.Items().Strings(i));
    return names;
  }
  void Select(const std::string& Name)
  {
    for (int i = 0; i < Shown->ListView->GetItems().Count(); ++i)
      if (Shown->ListView->GetItems().GetItems(i)->Caption() == Name) Shown->ListView->SetItemIndex(i);
  }
  void DoubleClick(const std::string& Name)
  {
    Select(Name);
    Shown->ListViewDblClick(nullptr);
  }
  // The next message box's text lands in Text; it is answered with Answer.
  void Answer(TModalResult Answer, std::string& Text)
  {
    Answers.AddDialog("", [&Text, Answer](QDialog& Box) {
      auto& box = static_cast<QMessageBox&>(Box);
      Text = box.text().toStdString();
      DvAlertButtonOf(box, Answer)->click();
    });
  }

  // The program's images (before any window is made).
  std::unique_ptr<TDvImages> Images{TDvImages::CreateAlias(nullptr, DvGetImageManager(false))};
  TDvImages* OldImages = std::exchange(ImageManager, Images.get());
  TTestProfileKinds Kinds;
  const std::vector<int> ZipKinds = VfsRegisterZipArchiveKinds(*VfsManager());
  std::string ProfileName;
  std::unique_ptr<TProfileManager> Profiles;
  std::string Root;
  TDvSessionAnswers Answers;
  std::unique_ptr<TDvForm> Window;
  TProfileFileOpenDialog* Shown = nullptr;
  std::optional<TProfileFileBrowseResult> Result;
};

// A profile spec naming a file: its folder listed (folders first, natural
// order), its name proposed, the second filter made of its extension; the
// filter keeps folders and archives; names typed as URLs come back as typed,
// plain names joined to the folder; OK on a folder name enters it and puts
// the initial name back; a zip is entered as a folder.
TEST_F(DlgProfileFileTest, OpenListsTheFolderOfAProfileFileAndProposesItsName)
{
  TProfileFileOpenDialog& dialog = Open(Spec("/docs/Notes.Txt"));
  EXPECT_EQ(dialog.Caption(), "Open File Using Profile - Left Side");
  EXPECT_EQ(dialog.DirSpec(), Spec("/docs"));
  EXPECT_EQ(Listed(), (TNames{"sub", "b.txt", "Notes.Txt", "other.bin", "pack.zip"}));
  EXPECT_EQ(dialog.NameEdit->Text(), "Notes.Txt");
  EXPECT_EQ(Items(*dialog.FilterEdit), (TNames{"All files (*)", "TXT files (*.txt)"}));
  EXPECT_TRUE(dialog.DirUpOneLevelBtn->Enabled());
  EXPECT_TRUE(dialog.OkBtn->Enabled());
  ShotBothLooks(dialog, "ProfileFileOpen", Images.get());

  dialog.FilterEdit->SetItemIndex(1);
  dialog.FilterEdit->OnChange(dialog.FilterEdit);
  EXPECT_EQ(Listed(), (TNames{"sub", "b.txt", "Notes.Txt", "pack.zip"}));

  struct TCase {
    const char* Name;
    std::string Typed;
    std::string Result;
  };
  const TCase cases[] = {
      {"plain name", "b.txt", Spec("/docs/b.txt")},
      {"full URL", "ftp://host.example/pub/x.txt", "ftp://host.example/pub/x.txt"},
      {"profile spec", Spec("/elsewhere.txt"), Spec("/elsewhere.txt")},
      {"nothing", "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    dialog.NameEdit->SetText(c.Typed);
    EXPECT_EQ(dialog.GetFileName(), c.Result);
    EXPECT_EQ(dialog.OkBtn->Enabled(), !c.Result.empty());
  }

  // OK on a folder's name enters it and restores the name given on entry.
  dialog.NameEdit->SetText("sub");
  dialog.OkClick(nullptr);
  Idle();
  EXPECT_EQ(dialog.DirSpec(), Spec("/docs/sub"));
  EXPECT_EQ(dialog.NameEdit->Text(), "Notes.Txt");
  EXPECT_TRUE(Listed().empty());
  EXPECT_FALSE(Result.has_value());

  // Up one level, then into the zip by double-clicking it.
  dialog.DirUpOneLevelClick(nullptr);
  Idle();
  EXPECT_EQ(dialog.DirSpec(), Spec("/docs"));
  dialog.FilterEdit->SetItemIndex(0);
  dialog.FilterEdit->OnChange(dialog.FilterEdit);
  DoubleClick("pack.zip");
  Idle();
  EXPECT_EQ(Listed(), (TNames{"inner.txt", "more.bin"}));
  EXPECT_FALSE(Result.has_value());

  // Choosing a member and OK: the member's spec comes back.
  Select("inner.txt");
  EXPECT_EQ(dialog.NameEdit->Text(), "inner.txt");
  const std::string chosen = dialog.GetFileName();
  dialog.OkClick(nullptr);
  ASSERT_TRUE(Closed());
  EXPECT_TRUE(Result->Ok);
  EXPECT_EQ(Result->Spec, chosen);
  EXPECT_NE(chosen.find("pack.zip"), std::string::npos);
  EXPECT_TRUE(Answers.Answers.empty());
}

// A name that resolves to nothing says so and keeps the dialog; a folder
// that cannot be listed leaves the list empty.
TEST_F(DlgProfileFileTest, OpenRefusesAMissingFileAndShowsNothingForAMissingFolder)
{
  TProfileFileOpenDialog& dialog = Open(Spec("/docs/missing.txt"));
  std::string text;
  Answer(mrOK, text);
  dialog.OkClick(nullptr);
  EXPECT_TRUE(DvTestWaitUntil([&] { return Answers.Answers.empty() && !dialog.Busy(); }));
  EXPECT_EQ(text, "missing.txt\nFile not found.\nCheck the file name and try again.");
  EXPECT_FALSE(Result.has_value());

  dialog.DirEdit->ChangeText(Spec("/nowhere"));
  EXPECT_TRUE(dialog.DirEdit->AcceptButton()->Enabled());
  dialog.DirAcceptClick(nullptr);
  Idle();
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ(dialog.DirEntry(), nullptr);

  dialog.SetModalResult(mrCancel);
  ASSERT_TRUE(Closed());
  EXPECT_FALSE(Result->Ok);
}

// Closing while a listing runs waits for it and then closes by itself.
TEST_F(DlgProfileFileTest, ClosingWhileAListingRunsWaitsForIt)
{
  TProfileFileOpenDialog& dialog = Open(Spec("/docs/b.txt"));
  dialog.DirEdit->ChangeText(Spec("/docs/sub"));
  dialog.DirAcceptClick(nullptr);
  ASSERT_TRUE(dialog.Busy());
  dialog.SetModalResult(mrCancel);
  ASSERT_TRUE(Closed());
  EXPECT_FALSE(Result->Ok);
}

class DlgProfileFileSaveTest : public DlgProfileFileTest {
public:
  TLineTestSession& NewSession(const std::string& Left)
  {
    auto session = std::make_unique<TLineTestSession>();
    session->SetViewOwner(Window.get());
    const std::string left = Folder.File("left.txt");
    WriteTestFile(left, Left);
    WriteTestFile(Folder.File("right.txt"), "other\n");
    session->SetSpecs(fsLeft, left);
    session->SetSpecs(fsRight, Folder.File("right.txt"));
    EXPECT_TRUE(FileTestRun(*session));
    Session = std::move(session);
    return static_cast<TLineTestSession&>(*Session);
  }
  // Opens the save dialog for Side through the file view's hook.
  TProfileFileSaveDialog& Save(TFileSide Side)
  {
    Saved.reset();
    Shown = nullptr;
    Answers.Add("", mrNone, [this](TCustomForm& Form) { Shown = &dynamic_cast<TProfileFileOpenDialog&>(Form); });
    EXPECT_TRUE(static_cast<bool>(DvFileProfileSaveDlgAsync));
    DvFileProfileSaveDlgAsync(Window.get(), *Session, Side, [this](bool Ok) { Saved = Ok; });
    EXPECT_TRUE(DvTestRunUntil([&] { return Shown != nullptr; }));
    Idle();
    return dynamic_cast<TProfileFileSaveDialog&>(*Shown);
  }
  bool Done() { return DvTestWaitUntil([&] { return Saved.has_value(); }); }

  TFileTestFormatStore Formats;
  std::unique_ptr<TFileSession> Session;
  std::optional<bool> Saved;
};

// The line-ending list: "No change" only for a style outside the three,
// kept when it stays chosen; no list for a side without line endings.
TEST_F(DlgProfileFileSaveTest, TheLineEndingChoicesFollowTheSidesStyle)
{
  struct TCase {
    const char* Name;
    TVtLineEndingStyle Style;
    bool Visible;
    TNames Items;
    std::string Selected;
  };
  const TCase cases[] = {
      {"Unix", lesUnix, true, {"Windows/DOS", "Unix", "Macintosh"}, "Unix"},
      {"Windows", lesWindows, true, {"Windows/DOS", "Unix", "Macintosh"}, "Windows/DOS"},
      {"mixed", lesMixed, true, {"No change", "Windows/DOS", "Unix", "Macintosh"}, "No change"},
      {"none", lesNone, false, {"No change", "Windows/DOS", "Unix", "Macintosh"}, "No change"},
  };
  TProfileFileSaveDialog dialog(Window.get(), true);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    dialog.SetTextChoices(28591, c.Style);
    EXPECT_EQ(dialog.LineEndingStyleEdit->Visible(), c.Visible);
    EXPECT_EQ(Items(*dialog.LineEndingStyleEdit), c.Items);
    EXPECT_EQ(dialog.LineEndingStyleEdit->Text(), c.Selected);
    EXPECT_EQ(dialog.SaveData().LineEnding, c.Style);
    EXPECT_EQ(dialog.SaveData().CodePage, 28591u);
  }
  TProfileFileSaveDialog plain(Window.get(), false);
  EXPECT_EQ(plain.TextPanel, nullptr);
}

// A text side saved into the profile's folder in ISO-8859-1 with CR LF:
// those bytes on disk, the name remembered. Replacing asks, also after a
// double-click, and No keeps the dialog and the file.
TEST_F(DlgProfileFileSaveTest, ATextSideIsSavedThroughTheProfileInTheChosenEncoding)
{
  NewSession("caf\xC3\xA9\nna\xC3\xAFve\n");
  TProfileFileSaveDialog& dialog = Save(fsLeft);
  EXPECT_EQ(dialog.Caption(), "Save File Using Profile - Left Side");
  ASSERT_NE(dialog.TextPanel, nullptr);
  EXPECT_EQ(dialog.NameEdit->Text(), "left.txt");
  EXPECT_EQ(dialog.LineEndingStyleEdit->Text(), "Unix");

  dialog.DirEdit->ChangeText(Spec("/docs"));
  dialog.DirAcceptClick(nullptr);
  Idle();
  EXPECT_EQ(Listed(), (TNames{"sub", "b.txt", "Notes.Txt", "other.bin", "pack.zip"}));
  std::string question;
  Answer(mrNo, question);
  DoubleClick("b.txt");
  EXPECT_TRUE(DvTestWaitUntil([&] { return Answers.Answers.empty() && !dialog.Busy(); }));
  EXPECT_EQ(question, "b.txt already exists.\nDo you want to replace it?");
  EXPECT_FALSE(Saved.has_value());
  EXPECT_EQ(ReadTestFile(Root + "/docs/b.txt"), "b");

  dialog.NameEdit->SetText("out.txt");
  dialog.CodePageEdit->SetValue(28591);
  dialog.LineEndingStyleEdit->SetItemIndex(0);
  ShotBothLooks(dialog, "ProfileFileSave", Images.get());
  dialog.OkClick(nullptr);
  ASSERT_TRUE(Done());
  EXPECT_TRUE(*Saved);
  EXPECT_EQ(ReadTestFile(Root + "/docs/out.txt"), "caf\xE9\r\nna\xEFve\r\n");
  ASSERT_GT(TProfileFileOpenDialog::State().MRUSpecs().Count(), 0);
  EXPECT_EQ(TProfileFileOpenDialog::State().MRUSpecs().Strings(0), Spec("/docs/out.txt"));
  EXPECT_TRUE(Answers.Answers.empty());
}

// A save that fails shows its error and answers false; a URL typed with a
// password is remembered, also on disk, without it.
TEST_F(DlgProfileFileSaveTest, AFailedSaveShowsItsErrorAndNoPasswordIsRemembered)
{
  NewSession("text\n");
  TProfileFileSaveDialog& dialog = Save(fsLeft);
  dialog.NameEdit->SetText("ftp://anna:secret@127.0.0.1:1/x.txt");
  EXPECT_EQ(dialog.GetFileName(), "ftp://anna:secret@127.0.0.1:1/x.txt");
  std::string error;
  Answer(mrOK, error);
  dialog.OkClick(nullptr);
  ASSERT_TRUE(Done());
  EXPECT_FALSE(*Saved);
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(DvTestRunUntil([&] { return Answers.Answers.empty(); }));
  ASSERT_GT(TProfileFileOpenDialog::State().MRUSpecs().Count(), 0);
  EXPECT_EQ(TProfileFileOpenDialog::State().MRUSpecs().Strings(0), "ftp://anna@127.0.0.1:1/x.txt");
  bool found = false;
  for (const auto& file : std::filesystem::recursive_directory_iterator(Folder.Path())) {
    if (!file.is_regular_file()) continue;
    const std::string data = ReadTestFile(file.path().string());
    if (data.find("MRUSpecs") == std::string::npos) continue;
    found = true;
    EXPECT_EQ(data.find("secret"), std::string::npos) << file.path();
  }
  EXPECT_TRUE(found);
}
