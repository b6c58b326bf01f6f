// The Save Session As dialog over a real session store: the name and folder
// it starts from, the kinds it offers, when OK asks before replacing a
// session, and folders made in the dialog staying in the store. Every
// dialog and question is answered through TDvSessionAnswers.
#include "DlgSessionSaveAs.h"

#include "Dv/DvFileSessionTestSupport.h"
#include "Dv/DvSettingsTestSupport.h"
#include "DvDirSession.h"
#include "DvFileSession.h"
#include "DvGuiTestSupport.h"
#include "DvSessionAnswers.h"
#include "DvSessionManager.h"
#include "LclTestSupport.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "UiMenus.h"
#include "UiTreeView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::string Sep(1, SessionNameSep);

// A folder comparison that file comparisons are opened from: only its long
// name matters here.
class TSaveAsDirSession : public TVtPersistentOf<TSaveAsDirSession, TDirBaseSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TSaveAsDirSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
  TDvEntryRef GetEntry(TDirSide) const override { return {}; }
  void SetEntry(TDirSide, const TDvEntryRef&) override {}
  void SetExpandAllOnLoad(bool) override {}
  void SetNameFilter(const std::string&) override {}
  bool GetNoEdit(TDirSide) const override { return false; }
  void SetNoEdit(TDirSide, bool) override {}
  std::string GetSpecs(TDirSide) const override { return {}; }
  void SetSpecs(TDirSide, const std::string&) override {}
  std::string GetTitles(TDirSide) const override { return {}; }
  void SetTitles(TDirSide, const std::string&) override {}
  std::string GetVcsSpecs(TDirSide) const override { return {}; }
  void SetVcsSpecs(TDirSide, const std::string&) override {}
  void Swap() override {}
};

constinit const TSessionClassRec TSaveAsDirSession::ClassRec{
    VtClassRecInit<TSaveAsDirSession>("TSaveAsDirSession"),
    TSessionClassInfo()
        .SetCaption({"dvtests.ssaveasdir", "Test Save-As Folders"})
        .SetTitleEn("Test Save-As Folders")
        .SetStateClass(&TSessionState::ClassRec)
        .SetDirSides({dsLeft, dsRight})};

// What the dialog answered.
struct TSaveAsResult {
  bool Ok = false;
  std::string Name;
  TSessionClass Class = nullptr;
};

}  // namespace

class DlgSessionSaveAsTest : public TDvSettingsFolderTest {
protected:
  DlgSessionSaveAsTest()
  {
    DvApplication->Install();
    Manager = std::make_unique<TSessionManager>();
    Manager->LoadGlobal();
    DvSetSessionManager(Manager.get());
    Manager->AddChild(nullptr, nullptr, "Work");
    TVtXMLElement* work = Work();
    Manager->AddChild(work, &TFileTestSession::ClassRec, "Alpha");
    Manager->AddChild(work, &TFileTestSession::ClassRec, "Locked");
    Manager->SetLocked(Manager->NodeOf("TFileTestSession", "Work" + Sep + "Locked", false), true);
    Manager->AddChild(work, &TFileTestMergeSession::ClassRec, "Merged");
    Window = DvTestWindow();
  }
  ~DlgSessionSaveAsTest() override
  {
    Window.reset();
    DvSetSessionManager(nullptr);
  }

  TVtXMLElement* Work() const { return Manager->NodeOf(SessionFolderClassName, "Work", false); }
  std::vector<std::string> RootFolders() const
  {
    std::vector<std::string> names;
    TVtXMLElement* root = Manager->GetRoot();
    for (int i = 0; i < Manager->GetChildCount(root); ++i)
      if (Manager->GetIsFolder(Manager->GetChild(root, i)))
        names.push_back(Manager->GetShortNames(Manager->GetChild(root, i)));
    return names;
  }

  // Shows the dialog for Session; Steps runs on the shown dialog (the
  // answers queued before are for the questions it asks).
  TSaveAsResult Run(const TSession& Session, bool ShowClass, std::function<void(TSessionSaveAsDialog&)> Steps)
  {
    std::optional<TSaveAsResult> result;
    Answers.Answers.push_front({"TSessionSaveAsDialog", mrNone, [Steps](TCustomForm& Form) {
                                  Steps(dynamic_cast<TSessionSaveAsDialog&>(Form));
                                }, {}});
    TSessionSaveAsDialog::ShowModalAsyncEx(Window.get(), Session, ShowClass,
                                           [&](bool Ok, const std::string& Name, TSessionClass Class) {
                                             result = TSaveAsResult{Ok, Name, Class};
                                           });
    EXPECT_TRUE(DvTestRunUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(Answers.Answers.empty());
    return result.value_or(TSaveAsResult{});
  }

  static void SelectFolder(TSessionSaveAsDialog& Dialog, const std::string& Name)
  {
    for (TUiTreeNode* node = Dialog.TreeView->GetItems().GetFirstNode(); node; node = node->GetNext())
      if (node->Text() == Name) Dialog.TreeView->ChangeSelected(node);
  }
  static std::vector<std::string> ListedNames(TSessionSaveAsDialog& Dialog)
  {
    std::vector<std::string> names;
    for (int i = 0; i < Dialog.Edit->Items().Count(); ++i) names.push_back(Dialog.Edit->Items().Strings(i));
    return names;
  }

  std::unique_ptr<TSessionManager> Manager;
  TDvSessionAnswers Answers;
  std::unique_ptr<TDvForm> Window;
};

// OK by what was typed or picked, the folder chosen and the kind: which
// question is asked and what the dialog answers.
TEST_F(DlgSessionSaveAsTest, OkAsksOnlyBeforeReplacingAnotherSession)
{
  struct TCase {
    const char* Name;
    std::string SessionName;  // the saved session's long name
    bool ShowClass;
    std::string Kind;         // the kind chosen; empty: unchanged
    std::string Typed;        // empty: Picked
    int Picked;
    std::string Question;     // empty: none
    TModalResult Answer;
    bool Ok;
    std::string Result;
  };
  const std::string work = "Work" + Sep;
  const TCase cases[] = {
      {"own name, other case", work + "Alpha", false, "", "ALPHA", -1, "", mrNone, true, work + "ALPHA"},
      {"typed existing, yes", "", false, "", "Alpha", -1, "Replace existing session?", mrYes, true, work + "Alpha"},
      {"typed existing, no", "", false, "", "Alpha", -1, "Replace existing session?", mrNo, false, ""},
      {"typed locked", "", false, "", "Locked", -1, "Replace existing locked session?", mrYes, true,
       work + "Locked"},
      {"picked from the list", "", false, "", "", 0, "", mrNone, true, work + "Alpha"},
      {"new name", "", false, "", "Beta", -1, "", mrNone, true, work + "Beta"},
      {"other kind, taken", "", true, "Test Text Merge", "Merged", -1, "Replace existing session?", mrYes, true,
       work + "Merged"},
      {"other kind, free", "", true, "Test Text Merge", "Alpha", -1, "", mrNone, true, work + "Alpha"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFileTestSession session;
    session.SetLongName(c.SessionName);
    std::string question;
    TSessionSaveAsDialog* shown = nullptr;
    if (!c.Question.empty()) {
      Answers.AddDialog("", [&question, &c, &shown](QDialog& Dialog) {
        auto& box = static_cast<QMessageBox&>(Dialog);
        question = box.text().toStdString();
        DvAlertButtonOf(box, c.Answer)->click();
        // A No keeps the dialog open: it is cancelled afterwards.
        if (c.Answer == mrNo && shown) LclQueueCall(shown, [shown] { shown->SetModalResult(mrCancel); });
      });
    }
    const TSaveAsResult result = Run(session, c.ShowClass, [&](TSessionSaveAsDialog& Dialog) {
      shown = &Dialog;
      SelectFolder(Dialog, "Work");
      if (!c.Kind.empty()) {
        for (std::size_t i = 0; i < Dialog.Classes().size(); ++i)
          if (Dialog.Classes()[i]->ClassTitleEn() == c.Kind) Dialog.ClassEdit->SetItemIndex(static_cast<int>(i));
      }
      if (c.Typed.empty()) Dialog.PickName(c.Picked);
      else Dialog.Edit->SetText(c.Typed);
      Dialog.OkClick(nullptr);
    });
    EXPECT_EQ(question, c.Question);
    EXPECT_EQ(result.Ok, c.Ok);
    if (c.Ok) {
      EXPECT_EQ(result.Name, c.Result);
      EXPECT_EQ(result.Class, c.Kind.empty() ? &TFileTestSession::ClassRec : &TFileTestMergeSession::ClassRec);
    }
  }
}

// Where the dialog starts: the folder and name of the session, or the root
// and the automatic name; the list holds the sessions of the kind only; the
// kinds are the file kinds; without the kind list the tree moves up.
TEST_F(DlgSessionSaveAsTest, StartsAtTheSessionsFolderWithTheKindsOfItsFamily)
{
  TFileTestSession named;
  named.SetLongName("Work" + Sep + "Alpha");
  Run(named, true, [&](TSessionSaveAsDialog& Dialog) {
    EXPECT_EQ(Dialog.Edit->Text(), "Alpha");
    ASSERT_NE(Dialog.TreeView->GetSelected(), nullptr);
    EXPECT_EQ(Dialog.TreeView->GetSelected()->Text(), "Work");
    EXPECT_EQ(ListedNames(Dialog), (std::vector<std::string>{"Alpha", "Locked"}));
    EXPECT_TRUE(Dialog.ClassEdit->Visible());
    ASSERT_FALSE(Dialog.Classes().empty());
    for (TSessionClass cls : Dialog.Classes()) EXPECT_TRUE(cls->InheritsFrom(&TFileSession::ClassRec));
    EXPECT_EQ(Dialog.Classes()[Dialog.ClassEdit->ItemIndex()], &TFileTestSession::ClassRec);
    EXPECT_FALSE(LclTestShot(*Dialog.Widget(), "SessionSaveAs").empty());
    Dialog.SetModalResult(mrCancel);
  });

  TFileTestSession unnamed;
  int classTreeTop = 0;
  Run(unnamed, false, [&](TSessionSaveAsDialog& Dialog) {
    EXPECT_EQ(Dialog.Edit->Text(), unnamed.GetAutoShortName());
    EXPECT_EQ(Dialog.TreeView->GetSelected()->Text(), "<Root>");
    EXPECT_FALSE(Dialog.ClassEdit->Visible());
    classTreeTop = Dialog.TreeView->Top();
    EXPECT_LT(Dialog.TreeView->Top(), Dialog.ClassEdit->Top() + Dialog.ClassEdit->Height());
    // The root can be neither renamed nor deleted; an empty name disables OK.
    EXPECT_FALSE(Dialog.DeleteItem->Visible());
    EXPECT_FALSE(Dialog.RenameItem->Visible());
    EXPECT_TRUE(Dialog.OkBtn->Enabled());
    Dialog.Edit->SetText("");
    EXPECT_FALSE(Dialog.OkBtn->Enabled());
    Dialog.SetModalResult(mrCancel);
  });
  EXPECT_GT(classTreeTop, 0);
}

// Folder changes go to the store at once: a folder made in a cancelled
// dialog stays; deleting a folder with one session asks first.
TEST_F(DlgSessionSaveAsTest, FolderChangesStayWhenTheDialogIsCancelled)
{
  TFileTestSession session;
  std::string question;
  TSessionSaveAsDialog* shown = nullptr;
  Answers.AddDialog("", [&](QDialog& Dialog) {
    auto& box = static_cast<QMessageBox&>(Dialog);
    question = box.text().toStdString();
    DvAlertButtonOf(box, mrYes)->click();
    if (shown) LclQueueCall(shown, [&shown] { shown->SetModalResult(mrCancel); });
  });
  const TSaveAsResult result = Run(session, false, [&](TSessionSaveAsDialog& Dialog) {
    shown = &Dialog;
    SelectFolder(Dialog, "<Root>");
    Dialog.NewSubfolderClick(nullptr);
    ASSERT_NE(Dialog.TreeView->GetSelected(), nullptr);
    EXPECT_EQ(Dialog.TreeView->GetSelected()->Text(), "New Folder");
    EXPECT_TRUE(Dialog.DeleteItem->Visible() || Dialog.TreeView->GetSelected()->GetParent());
    Dialog.TreeView->ForceEndEdit();
    // A folder that holds one session.
    Manager->AddChild(nullptr, nullptr, "Old");
    Manager->AddChild(Manager->NodeOf(SessionFolderClassName, "Old", false), &TFileTestSession::ClassRec, "Gone");
    SelectFolder(Dialog, "Old");
    Dialog.DeleteClick(nullptr);
  });
  EXPECT_FALSE(result.Ok);
  EXPECT_EQ(question, "Delete session?");
  EXPECT_EQ(RootFolders(), (std::vector<std::string>{"New Folder", "Work"}));
}

// A typed name stays while folders are chosen; deleting the chosen folder
// lists its parent's sessions, so that OK asks about none of the deleted.
TEST_F(DlgSessionSaveAsTest, ATypedNameStaysAndADeletedFolderListsItsParent)
{
  TFileTestSession session;
  Manager->AddChild(nullptr, &TFileTestSession::ClassRec, "AtRoot");
  TSessionSaveAsDialog* shown = nullptr;
  std::vector<std::string> afterDelete;
  std::string selected;
  Answers.AddDialog("", [&](QDialog& Dialog) {
    DvAlertButtonOf(static_cast<QMessageBox&>(Dialog), mrYes)->click();
    LclQueueCall(shown, [&] {
      afterDelete = ListedNames(*shown);
      selected = shown->TreeView->GetSelected() ? shown->TreeView->GetSelected()->Text() : std::string();
      shown->OkClick(nullptr);
    });
  });
  const TSaveAsResult result = Run(session, false, [&](TSessionSaveAsDialog& Dialog) {
    shown = &Dialog;
    Dialog.Edit->SetText("Typed");
    SelectFolder(Dialog, "Work");
    EXPECT_EQ(Dialog.Edit->Text(), "Typed");
    EXPECT_EQ(ListedNames(Dialog), (std::vector<std::string>{"Alpha", "Locked"}));
    SelectFolder(Dialog, "<Root>");
    EXPECT_EQ(Dialog.Edit->Text(), "Typed");
    SelectFolder(Dialog, "Work");
    Dialog.DeleteClick(nullptr);
  });
  EXPECT_EQ(selected, "<Root>");
  EXPECT_EQ(afterDelete, (std::vector<std::string>{"AtRoot"}));
  EXPECT_TRUE(result.Ok);
  EXPECT_EQ(result.Name, "Typed");
  EXPECT_EQ(RootFolders(), (std::vector<std::string>{}));
}

// A folder deleted elsewhere while its deletion is asked about: Yes then
// touches nothing, and the tree shows what the store holds.
TEST_F(DlgSessionSaveAsTest, AFolderGoneWhileItsDeletionIsAskedIsLeftAlone)
{
  TFileTestSession session;
  TSessionSaveAsDialog* shown = nullptr;
  std::vector<std::string> nodes;
  Answers.AddDialog("", [&](QDialog& Dialog) {
    Manager->DeleteNode(Work());
    DvAlertButtonOf(static_cast<QMessageBox&>(Dialog), mrYes)->click();
    LclQueueCall(shown, [&] {
      for (TUiTreeNode* node = shown->TreeView->GetItems().GetFirstNode(); node; node = node->GetNext())
        nodes.push_back(node->Text());
      shown->SetModalResult(mrCancel);
    });
  });
  const TSaveAsResult result = Run(session, false, [&](TSessionSaveAsDialog& Dialog) {
    shown = &Dialog;
    Manager->AddChild(nullptr, nullptr, "Other");
    SelectFolder(Dialog, "Work");
    Dialog.DeleteClick(nullptr);
  });
  EXPECT_FALSE(result.Ok);
  EXPECT_EQ(nodes, (std::vector<std::string>{"<Root>", "Other"}));
  EXPECT_EQ(RootFolders(), (std::vector<std::string>{"Other"}));
}

// A comparison opened from a folder comparison is offered that one's folder
// with its own automatic name.
TEST_F(DlgSessionSaveAsTest, AComparisonFromAFolderSessionStartsInThatSessionsFolder)
{
  struct TCase {
    std::string DirName;
    std::string Folder;  // of the starting name
  };
  const TCase cases[] = {{"Work" + Sep + "Project", "Work"}, {"Project", ""}, {"", ""}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.DirName);
    TSaveAsDirSession dir;
    dir.SetLongName(c.DirName);
    TFileTestSession file;
    file.SetLongName("Elsewhere" + Sep + "Old");
    file.SetDir(&dir);
    const std::string expected = (c.Folder.empty() ? "" : c.Folder + Sep) + file.GetAutoShortName();
    EXPECT_EQ(TSessionSaveAsDialog::StartingName(file), expected);
    if (c.Folder == "Work") {
      Run(file, false, [&](TSessionSaveAsDialog& Dialog) {
        EXPECT_EQ(Dialog.TreeView->GetSelected()->Text(), "Work");
        EXPECT_EQ(Dialog.Edit->Text(), file.GetAutoShortName());
        Dialog.SetModalResult(mrCancel);
      });
    }
    file.SetDir(nullptr);
  }
}

// Renaming a folder in the tree renames it in the store and moves its node to
// the store's place; a name that is taken is refused and the old one kept.
TEST_F(DlgSessionSaveAsTest, RenamingAFolderFollowsTheStoreAndRefusesATakenName)
{
  Manager->AddChild(nullptr, nullptr, "Other");
  TFileTestSession session;
  std::string error;
  TSessionSaveAsDialog* shown = nullptr;
  std::vector<std::string> nodes;
  std::string kept;
  Answers.AddDialog("", [&](QDialog& Dialog) {
    auto& box = static_cast<QMessageBox&>(Dialog);
    error = box.text().toStdString();
    DvAlertButtonOf(box, mrOK)->click();
    if (shown) LclQueueCall(shown, [&shown] { shown->SetModalResult(mrCancel); });
  });
  const auto rename = [](TSessionSaveAsDialog& Dialog, const std::string& From, const std::string& To) {
    SelectFolder(Dialog, From);
    Dialog.RenameClick(nullptr);
    QApplication::processEvents();
    // The editor open now (the one of an earlier edit may still be going).
    QLineEdit* editor = nullptr;
    for (QLineEdit* e : Dialog.TreeView->Widget()->findChildren<QLineEdit*>())
      if (e->isVisible()) editor = e;
    ASSERT_NE(editor, nullptr);
    editor->setText(QString::fromStdString(To));
    Dialog.TreeView->ForceEndEdit();
  };
  Run(session, false, [&](TSessionSaveAsDialog& Dialog) {
    shown = &Dialog;
    rename(Dialog, "Other", "Alpha folder");
    for (TUiTreeNode* node = Dialog.TreeView->GetItems().GetFirstNode()->GetFirstChild(); node;
         node = node->GetNextSibling())
      nodes.push_back(node->Text());
    rename(Dialog, "Alpha folder", "Work");
    kept = Dialog.TreeView->GetSelected()->Text();
  });
  EXPECT_EQ(kept, "Alpha folder");
  EXPECT_EQ(nodes, (std::vector<std::string>{"Alpha folder", "Work"}));
  EXPECT_EQ(error, "A folder with that name already exists.");
  EXPECT_EQ(RootFolders(), (std::vector<std::string>{"Alpha folder", "Work"}));
}
