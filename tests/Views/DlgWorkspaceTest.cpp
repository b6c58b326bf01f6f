// The workspace dialogs on the real preferences: where a saved workspace
// goes, when saving asks before replacing, renaming, deleting, shortcuts
// and the automatic names, each read back from the preferences file.
#include "DlgWorkspace.h"

#include "ActnHome.h"
#include "DvActions.h"
#include "Dv/DvPrefsTestSupport.h"
#include "Dv/DvSettingsTestSupport.h"
#include "DvGeneralPrefs.h"
#include "DvGuiTestSupport.h"
#include "DvImages.h"
#include "DvSessionAnswers.h"
#include "DvViews.h"
#include "DvWorkspaces.h"
#include "LclTestSupport.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "UiListBox.h"
#include "UiMenus.h"
#include "VtCocoaVirtKeys.h"
#include "VtScopeGuard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class DlgWorkspaceTest : public TDvSettingsFolderTest {
protected:
  DlgWorkspaceTest()
  {
    DvApplication->Install();
    FOldLoaded = DvSessionStoreLoaded.exchange(true);
    LoadPrefs();
  }
  ~DlgWorkspaceTest() override
  {
    for (int i = DvScreenFormCount() - 1; i >= 0; --i)
      if (auto* dialog = dynamic_cast<TDvDialog*>(DvScreenForm(i))) dialog->Close();
    DvTestRunUntil([] { return DvScreenFormCount() == 0; });
    PrefsManager.reset();
    DvResetPrefsRuntimeVars();
    DvSessionStoreLoaded = FOldLoaded;
    ImageManager = FOldImages;
  }

  // A fresh preferences manager read from the file: what was saved.
  void LoadPrefs()
  {
    PrefsManager.reset();
    DvResetPrefsRuntimeVars();
    PrefsManager = std::make_unique<TPrefsManager>();
    PrefsManager->LoadGlobal();
  }

  static void AddWorkspaces(std::initializer_list<const char*> Names)
  {
    for (const char* name : Names) {
      auto item = std::make_unique<TWorkspaceItem>();
      item->SetName(name);
      GetDvPrefs().Workspaces().Add(std::move(item));
    }
    GetDvPrefs().Save(true);
  }
  static std::vector<std::string> Names()
  {
    std::vector<std::string> names;
    const TWorkspaceList& list = GetDvPrefs().Workspaces();
    for (int i = 0; i < list.GetCount(); ++i) names.push_back(list.GetItems(i)->Name());
    return names;
  }
  static std::vector<std::string> Listed(TStrings& Items)
  {
    std::vector<std::string> names;
    for (int i = 0; i < Items.Count(); ++i) names.push_back(Items.Strings(i));
    return names;
  }
  static std::vector<std::string> Rows(TUiListView& List, int Column)
  {
    std::vector<std::string> rows;
    for (int i = 0; i < List.GetItems().Count(); ++i) {
      TUiListItem* item = List.GetItems().GetItems(i);
      rows.push_back(Column == 0 ? item->Caption() : item->SubItems().Strings(0));
    }
    return rows;
  }

  // Opens the dialog as its command does and answers it once it is shown.
  template <class T>
  T* Open()
  {
    T* shown = nullptr;
    Answers.Add(VtClassName(typeid(T)), mrNone, [&shown](TCustomForm& Form) { shown = dynamic_cast<T*>(&Form); });
    DvShowDlgAsync<T>();
    EXPECT_TRUE(DvTestRunUntil([&] { return shown != nullptr; }));
    return shown;
  }

  // Answers the next question with Result and keeps its text.
  void AnswerQuestion(TModalResult Result)
  {
    Answers.AddDialog("", [this, Result](QDialog& Dialog) {
      auto& box = static_cast<QMessageBox&>(Dialog);
      std::string text = box.text().toStdString();
      if (!box.informativeText().isEmpty()) text += "\n\n" + box.informativeText().toStdString();
      Questions.push_back(text);
      DvAlertButtonOf(box, Result)->click();
    });
  }

  static void Type(TUiComboBox& Combo, const std::string& Text)
  {
    auto* line = Combo.Widget()->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    line->selectAll();
    QTest::keyClicks(line, QString::fromStdString(Text));
    QApplication::processEvents();
  }
  static void Pick(TUiComboBox& Combo, int Index)
  {
    auto* combo = qobject_cast<QComboBox*>(Combo.Widget());
    ASSERT_NE(combo, nullptr);
    // A pick from the drop-down: the box has the focus.
    Combo.SetFocus();
    QApplication::processEvents();
    combo->setCurrentIndex(Index);
    emit combo->activated(Index);
    QApplication::processEvents();
  }

  // The program's images (the delete button's).
  std::unique_ptr<TDvImages> Images{TDvImages::CreateAlias(nullptr, DvGetImageManager(false))};
  TDvSessionAnswers Answers;
  std::vector<std::string> Questions;

private:
  TDvImages* FOldImages = std::exchange(ImageManager, Images.get());
  bool FOldLoaded = false;
};

// A new name goes in at its sorted place: in the list, in the dialog's own
// list and in both lists of an open manager.
TEST_F(DlgWorkspaceTest, SavingUnderANewNameInsertsInAlphabeticalPlaceEverywhere)
{
  AddWorkspaces({"Beta", "Delta"});
  auto* manager = Open<TWorkspaceManagerDialog>();
  ASSERT_NE(manager, nullptr);
  auto* dialog = Open<TWorkspaceSaveAsDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Listed(dialog->Edit->Items()), (std::vector<std::string>{"Beta", "Delta"}));
  EXPECT_FALSE(dialog->OkBtn->Enabled());
  Type(*dialog->Edit, "Charlie");
  EXPECT_TRUE(dialog->OkBtn->Enabled());
  EXPECT_FALSE(LclTestShot(*dialog->Widget(), "WorkspaceSaveAs").empty());
  dialog->OkBtn->Click();
  EXPECT_TRUE(DvTestRunUntil([] { return !DvBringDlgToFront<TWorkspaceSaveAsDialog>(); }));
  const std::vector<std::string> expected{"Beta", "Charlie", "Delta"};
  EXPECT_EQ(Names(), expected);
  EXPECT_EQ(Rows(*manager->ListView, 0), expected);
  EXPECT_EQ(Listed(manager->AutoLoadNameEdit->Items()), expected);
  EXPECT_EQ(Listed(manager->AutoSaveNameEdit->Items()), expected);
  EXPECT_TRUE(Questions.empty());
  LoadPrefs();
  EXPECT_EQ(Names(), expected);
}

// A typed existing name asks before replacing; No keeps the dialog open on
// its name, Yes replaces; a name picked from the list replaces at once.
TEST_F(DlgWorkspaceTest, OnlyATypedExistingNameAsksBeforeReplacing)
{
  AddWorkspaces({"Alpha", "Beta"});
  GetDvPrefs().Workspaces().GetItems(1)->SetShortCut(VtShortcut('B', TShiftState{ssCtrl, ssAlt}));
  GetDvPrefs().Save(true);
  auto* dialog = Open<TWorkspaceSaveAsDialog>();
  ASSERT_NE(dialog, nullptr);
  AnswerQuestion(mrNo);
  Type(*dialog->Edit, "Beta");
  EXPECT_FALSE(dialog->EditClicked());
  dialog->OkBtn->Click();
  EXPECT_TRUE(DvTestRunUntil([&] { return Questions.size() == 1; }));
  EXPECT_EQ(Questions, std::vector<std::string>{"Replace existing workspace?"});
  EXPECT_TRUE(DvTestRunUntil([&] { return Answers.Answers.empty(); }));
  QApplication::processEvents();
  EXPECT_EQ(DvBringDlgToFront<TWorkspaceSaveAsDialog>(), dialog) << "No keeps the dialog open";
  EXPECT_FALSE(dialog->EditClicked());
  EXPECT_EQ(dialog->Edit->Text(), "Beta");

  AnswerQuestion(mrYes);
  dialog->OkBtn->Click();
  EXPECT_TRUE(DvTestRunUntil([] { return !DvBringDlgToFront<TWorkspaceSaveAsDialog>(); }));
  EXPECT_EQ(Questions.size(), 2u);

  dialog = Open<TWorkspaceSaveAsDialog>();
  ASSERT_NE(dialog, nullptr);
  Pick(*dialog->Edit, 1);
  EXPECT_TRUE(dialog->EditClicked());
  EXPECT_EQ(dialog->Edit->Text(), "Beta");
  dialog->OkBtn->Click();
  EXPECT_TRUE(DvTestRunUntil([] { return !DvBringDlgToFront<TWorkspaceSaveAsDialog>(); }));
  EXPECT_EQ(Questions.size(), 2u) << "a picked name asks nothing";
  // Replacing keeps the workspace's name and shortcut, and adds none.
  LoadPrefs();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(GetDvPrefs().Workspaces().GetItems(1)->ShortCut(), VtShortcut('B', TShiftState{ssCtrl, ssAlt}));
}

// Renaming moves the workspace to its sorted place and keeps it selected; an
// empty, unchanged or taken name keeps the old one (taken with an error).
TEST_F(DlgWorkspaceTest, RenamingMovesTheWorkspaceAndRefusesEmptyAndTakenNames)
{
  AddWorkspaces({"Alpha", "Beta"});
  auto* dialog = Open<TWorkspaceManagerDialog>();
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(dialog->ListView->ItemIndex(), 0);
  EXPECT_TRUE(dialog->RenameItem->Visible());
  EXPECT_TRUE(dialog->RenameSelected("Zeta"));
  EXPECT_TRUE(DvTestRunUntil([&] { return Rows(*dialog->ListView, 0).front() == "Beta"; }));
  EXPECT_EQ(Rows(*dialog->ListView, 0), (std::vector<std::string>{"Beta", "Zeta"}));
  EXPECT_EQ(dialog->ListView->ItemIndex(), 1);
  EXPECT_EQ(Listed(dialog->AutoLoadNameEdit->Items()), (std::vector<std::string>{"Beta", "Zeta"}));
  EXPECT_EQ(Listed(dialog->AutoSaveNameEdit->Items()), (std::vector<std::string>{"Beta", "Zeta"}));

  EXPECT_FALSE(dialog->RenameSelected(""));
  EXPECT_FALSE(dialog->RenameSelected("Zeta"));
  AnswerQuestion(mrOK);
  EXPECT_FALSE(dialog->RenameSelected("Beta"));
  EXPECT_TRUE(DvTestRunUntil([&] { return Questions.size() == 1; }));
  EXPECT_EQ(Questions, std::vector<std::string>{"A workspace with that name already exists."});
  EXPECT_EQ(dialog->ListView->GetSelected()->Caption(), "Zeta");
  LoadPrefs();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Beta", "Zeta"}));
}

// Deleting asks with the name's "&" doubled; deleting the last workspace
// leaves no selection and disables the shortcut field.
TEST_F(DlgWorkspaceTest, DeletingAsksWithTheNameAndTheLastLeavesNoSelection)
{
  AddWorkspaces({"A&B", "Plain"});
  auto* dialog = Open<TWorkspaceManagerDialog>();
  ASSERT_NE(dialog, nullptr);
  dialog->ListView->SetItemIndex(1);
  QApplication::processEvents();
  AnswerQuestion(mrNo);
  dialog->DeleteBtn->Click();
  EXPECT_TRUE(DvTestRunUntil([&] { return Questions.size() == 1; }));
  EXPECT_EQ(Names().size(), 2u);
  AnswerQuestion(mrYes);
  dialog->DeleteBtn->Click();
  EXPECT_TRUE(DvTestRunUntil([&] { return Names().size() == 1; }));
  EXPECT_EQ(Questions.back(), "Delete Workspace?\n\nPlain");
  EXPECT_EQ(dialog->ListView->GetSelected(), nullptr);
  EXPECT_FALSE(dialog->ShortCutEdit->Enabled());
  EXPECT_FALSE(dialog->DeleteBtn->Enabled());
  EXPECT_EQ(dialog->ListView->PopupMenu(), nullptr);
  EXPECT_EQ(Listed(dialog->AutoLoadNameEdit->Items()), std::vector<std::string>{"A&B"});

  dialog->ListView->SetItemIndex(0);
  QApplication::processEvents();
  AnswerQuestion(mrYes);
  dialog->DeleteBtn->Click();
  EXPECT_TRUE(DvTestRunUntil([&] { return Names().empty(); }));
  EXPECT_EQ(Questions.back(), "Delete Workspace?\n\nA&&B");
  LoadPrefs();
  EXPECT_TRUE(Names().empty());
}

// A shortcut set in the field reaches the workspace and its column; Remove
// clears both; a key another workspace has is refused, naming it.
TEST_F(DlgWorkspaceTest, ShortcutsAreSetRemovedAndNeverShared)
{
  AddWorkspaces({"Alpha", "Beta"});
  auto* dialog = Open<TWorkspaceManagerDialog>();
  ASSERT_NE(dialog, nullptr);
  const TShortCut key = VtShortcut('7', TShiftState{ssCtrl, ssShift});
  EXPECT_FALSE(dialog->ShortCutRemoveBtn->Enabled());
  dialog->ShortCutEdit->ChangeValue(key);
  EXPECT_EQ(GetDvPrefs().Workspaces().GetItems(0)->ShortCut(), key);
  EXPECT_EQ(Rows(*dialog->ListView, 1), (std::vector<std::string>{VtShortcutToText(key), ""}));
  EXPECT_TRUE(dialog->ShortCutRemoveBtn->Enabled());
  dialog->ListView->SetItemIndex(1);
  QApplication::processEvents();
  EXPECT_EQ(dialog->ShortCutEdit->Value(), 0);

  AnswerQuestion(mrOK);
  dialog->ShortCutEdit->ChangeValue(key);
  EXPECT_TRUE(DvTestRunUntil([&] { return Questions.size() == 1; }));
  EXPECT_EQ(Questions.front(), VtShortcutToText(key) + " is already the shortcut of the workspace \"Alpha\".");
  EXPECT_EQ(GetDvPrefs().Workspaces().GetItems(1)->ShortCut(), 0);
  EXPECT_EQ(dialog->ShortCutEdit->Value(), 0);

  dialog->ListView->SetItemIndex(0);
  QApplication::processEvents();
  EXPECT_FALSE(LclTestShot(*dialog->Widget(), "WorkspaceManager").empty());
  dialog->ShortCutRemoveBtn->Click();
  EXPECT_EQ(GetDvPrefs().Workspaces().GetItems(0)->ShortCut(), 0);
  EXPECT_EQ(Rows(*dialog->ListView, 1), (std::vector<std::string>{"", ""}));
  EXPECT_FALSE(dialog->ShortCutRemoveBtn->Enabled());
  LoadPrefs();
  EXPECT_EQ(GetDvPrefs().Workspaces().GetItems(0)->ShortCut(), 0);
}

// A command's key is taken while no view of its kind is open, as the
// commands file has it: a key the user moved elsewhere is free again.
TEST_F(DlgWorkspaceTest, KeysOfCommandsOfKindsWithoutAnOpenViewAreTaken)
{
  ASSERT_TRUE(OpenViewForms().empty());
  CommandsManager = std::make_unique<TCommandsManager>();
  CommandsManager->LoadGlobal();
  auto reset = VtOnScopeExit([] { CommandsManager.reset(); });
  const TShortCut find = VtShortcut('F', TShiftState{ssCtrl});
  EXPECT_EQ(DvWorkspaceShortCutOwner(find, -1), "the command \"Find\"");
  auto& home = GetInstance<THomeCommands>(*CommandsManager);
  int index = -1;
  ASSERT_TRUE(home.Find("FindAction", index));
  TCommandData data = home.Items(index).Data;
  data.ShortCut = VtShortcut('9', TShiftState{ssCtrl, ssShift});
  data.SecondaryShortCuts = VtShortcutToText(VtShortcut('8', TShiftState{ssCtrl, ssShift}));
  home.SetData(index, data);
  EXPECT_EQ(DvWorkspaceShortCutOwner(find, -1), "");
  EXPECT_EQ(DvWorkspaceShortCutOwner(data.ShortCut, -1), "the command \"Find\"");
  EXPECT_EQ(DvWorkspaceShortCutOwner(VtShortcut('8', TShiftState{ssCtrl, ssShift}), -1), "the command \"Find\"");
}

// The automatic names take any text and reach the preferences file; the
// fields follow a change made elsewhere.
TEST_F(DlgWorkspaceTest, TheAutomaticNamesReachThePreferencesFile)
{
  AddWorkspaces({"Alpha"});
  auto* dialog = Open<TWorkspaceManagerDialog>();
  ASSERT_NE(dialog, nullptr);
  Pick(*dialog->AutoLoadNameEdit, 0);
  Type(*dialog->AutoSaveNameEdit, "Last & session");
  EXPECT_EQ(GetDvPrefs().Strs(TDvPrefs::ipWorkspaceAutoLoadName), "Alpha");
  GetDvPrefs().SetStrs(TDvPrefs::ipWorkspaceAutoLoadName, "Elsewhere");
  EXPECT_EQ(dialog->AutoLoadNameEdit->Text(), "Elsewhere");
  GetDvPrefs().SetStrs(TDvPrefs::ipWorkspaceAutoLoadName, "Alpha");
  GetDvPrefs().Save(true);
  dialog->Close();
  DvTestRunUntil([] { return !DvBringDlgToFront<TWorkspaceManagerDialog>(); });
  LoadPrefs();
  EXPECT_EQ(GetDvPrefs().Strs(TDvPrefs::ipWorkspaceAutoLoadName), "Alpha");
  EXPECT_EQ(GetDvPrefs().Strs(TDvPrefs::ipWorkspaceAutoSaveName), "Last & session");
}
