// The single-format dialog and the format pages on the real text kinds and
// the real store with its built-in formats (in the test's settings folder):
// which pages each format gets, the conversion page's kinds and remembered
// command lines, the warning when the store changed the format meanwhile,
// and a program chosen by browsing entering its command line as one word.
#include "ViewTextTestSupport.h"

#include "ActnGeneral.h"
#include "DlgFileFormat.h"
#include "DlgFileFormatManager.h"
#include "DlgFileFormatSaveAs.h"
#include "DlgTextGrammarItem.h"
#include "DlgTextWeightItem.h"
#include "DvExternalSessions.h"
#include "DvFileFormatManager.h"
#include "DvFileFormats.h"
#include "FrameFileFormat.h"
#include "FrameRuleTable.h"
#include "FrameTextFormatGrammar.h"
#include "FrameTextFormatMisc.h"
#include "DvSyntaxElements.h"
#include "TextFormat.h"
#include "UiButtons.h"
#include "UiListTable.h"
#include "UiCodePageEdit.h"
#include "UiComCtrls.h"
#include "UiComboBox.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiListBox.h"
#include "UiMenus.h"
#include "UiPanels.h"

#include <QAbstractButton>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>
#include <QFileDialog>
#include <QMessageBox>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <optional>

class DlgFileFormatTest : public ViewTextTest {
protected:
  TStoreFormatsKept Kept;

  static const TFileFormatClassRec* TextFormatClass() { return TextViewSessionClass(verbCompare)->FormatClass(); }

  // Saves a text format Name for Mask with conversion kind Kind.
  static void SaveTextFormat(const std::string& Name, const std::string& Mask, std::int32_t Kind = 0,
                             const std::string& LoadApp = {})
  {
    std::unique_ptr<TFileFormat> format = TextFormatClass()->CreateFormat();
    format->SetMask(Mask);
    auto& convert = dynamic_cast<TConvertFileFormat&>(*format);
    convert.SetConvertKindInt(Kind);
    if (!LoadApp.empty()) convert.SetConvertLoadApp(LoadApp);
    format->Save(Name);
  }
  static std::unique_ptr<TFileFormat> Saved(const std::string& Name)
  {
    std::unique_ptr<TFileFormat> format = TextFormatClass()->CreateFormat();
    format->Open(Name);
    return format;
  }

  // The dialog over Name, shown; Body runs while it shows, then it is
  // cancelled unless Body ended it.
  void WithDialog(const TFileFormatClassRec* Class, const std::string& Name,
                  const std::function<void(TFileFormatDialog&)>& Body)
  {
    auto* dialog = new TFileFormatDialog(nullptr);
    dialog->Autorelease();
    dialog->Init(Class, Name);
    std::optional<TModalResult> result;
    Answers.Add("TFileFormatDialog", mrNone, [&, dialog](TCustomForm&) {
      Body(*dialog);
      if (dialog->ModalResult() == mrNone) dialog->SetModalResult(mrCancel);
    });
    dialog->ShowModalAsync(TVtModalResultProc([&](TModalResult R) { result = R; }));
    EXPECT_TRUE(FvUntil([&] { return result.has_value() && Answers.Answers.empty(); }));
    FvProcess();
  }
  static TFileFormatConversionFrame* Conversion(TFileFormatDialog& Dialog)
  {
    return dynamic_cast<TFileFormatConversionFrame*>(
        Dialog.FrameList().ItemOf(&TFileFormatConversionFrame::ClassRec));
  }
  static void Choose(TUiComboBox* Box, const std::string& Text)
  {
    const int index = Box->Items().IndexOf(Text);
    ASSERT_GE(index, 0) << Text;
    Box->ChangeItemIndex(index);
  }
  static std::vector<std::string> ItemsOf(TUiComboBox* Box)
  {
    std::vector<std::string> items;
    for (int i = 0; i < Box->Items().Count(); ++i) items.push_back(Box->Items().Strings(i));
    return items;
  }

  TDvSessionAnswers Answers;
};

// What pages each format gets: the single dialog never shows the general
// page ("Everything Else" has no mask; a named format's mask is edited in
// the manager) and nothing for an external format, which the manager edits
// on its one general page.
TEST_F(DlgFileFormatTest, EachFormatGetsItsKindsPages)
{
  SaveTextFormat("Notes", "*.notes");
  WithDialog(TextFormatClass(), "", [&](TFileFormatDialog& Dialog) {
    EXPECT_EQ(Dialog.Caption(), TextFormatClass()->ClassTitle() + " - Everything Else");
    EXPECT_EQ(Dialog.FormPositionName(), std::string(TextFormatClass()->ClassName) + "Dialog");
    EXPECT_LT(Dialog.FrameList().IndexOf(&TFileFormatGeneralFrame::ClassRec), 0);
    EXPECT_NE(dynamic_cast<TLineFileFormatConversionFrame*>(Conversion(Dialog)), nullptr);
  });
  WithDialog(TextFormatClass(), "Notes", [&](TFileFormatDialog& Dialog) {
    EXPECT_EQ(Dialog.Caption(), TextFormatClass()->ClassTitle() + " - Notes");
    EXPECT_LT(Dialog.FrameList().IndexOf(&TFileFormatGeneralFrame::ClassRec), 0);
    // The manager's list adds the general page first, with the mask.
    TFileFormatFrameList list(Dialog.PageControl);
    list.Format = Dialog.Format();
    list.FormatChanged(true);
    ASSERT_GE(list.Count(), 2);
    auto* general = dynamic_cast<TFileFormatGeneralFrame*>(list.Items(0));
    ASSERT_NE(general, nullptr);
    list.Init();
    EXPECT_EQ(general->MaskEdit->Text(), "*.notes");
    EXPECT_TRUE(general->Allowed());
  });
  const TFileFormatClassRec* external = ExternalFormatClass();
  ASSERT_NE(external, nullptr);
  std::unique_ptr<TFileFormat> tool = external->CreateFormat();
  tool->SetMask("*.bin");
  dynamic_cast<TExternalFormat&>(*tool).SetViewCmdLine("tool %1 %2");
  tool->Save("Tool");
  WithDialog(external, "Tool", [&](TFileFormatDialog& Dialog) {
    EXPECT_EQ(Dialog.FrameList().Count(), 0);
    TFileFormatFrameList list(Dialog.PageControl);
    list.Format = Dialog.Format();
    list.FormatChanged(true);
    ASSERT_EQ(list.Count(), 1);
    auto* page = dynamic_cast<TExternalFormatGeneralFrame*>(list.Items(0));
    ASSERT_NE(page, nullptr);
    list.Init();
    EXPECT_EQ(page->ViewCmdLineEdit->Text(), "tool %1 %2");
    TUiSpecArgExDynArray args = page->ViewMergeCmdLineEdit->GetArgs();
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[3].Arg, "%4");
    page->QuickCompareCmdLineEdit->ChangeText("quick %1 %2");
    list.Apply();
    EXPECT_EQ(dynamic_cast<TExternalFormat&>(*Dialog.Format()).QuickCompareCmdLine(), "quick %1 %2");
  });
}

// The conversion kinds: the text kinds by name, a built-in one presetting
// its programs and the editing lock; the program kind's command lines come
// back after "None"; the editing lock leaves no saving command.
TEST_F(DlgFileFormatTest, ConversionPageKindsAndTheirCommandLines)
{
  const std::vector<std::string> kinds{"None",           "External program", "Binary DFM", "Microsoft Word",
                                       "OpenDocument",   "PalmDoc",          "PDF",        "Rich Text Formatting",
                                       "Text Sort",      "WordPerfect",      "XML Sort",   "XML Tidy"};
  SaveTextFormat("Built in", "*.bi", 3);
  WithDialog(TextFormatClass(), "Built in", [&](TFileFormatDialog& Dialog) {
    auto* page = dynamic_cast<TEditFileFormatConversionFrame*>(Conversion(Dialog));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(ItemsOf(page->ConvertKindEdit), kinds);
    EXPECT_EQ(page->ConvertKindEdit->Text(), "Binary DFM");
    EXPECT_EQ(page->ConvertLoadAppEdit->Text(), "<built-in>");
    EXPECT_EQ(page->ConvertSaveAppEdit->Text(), "<built-in>");
    EXPECT_FALSE(page->ConvertNoEditEdit->Checked());
    // A document is read only: loaded by us, never saved.
    Choose(page->ConvertKindEdit, "PDF");
    EXPECT_EQ(page->ConvertLoadAppEdit->Text(), "<built-in>");
    EXPECT_EQ(page->ConvertSaveAppEdit->Text(), "");
    EXPECT_TRUE(page->ConvertNoEditEdit->Checked());
    Choose(page->ConvertKindEdit, "XML Sort");
    EXPECT_FALSE(page->ConvertNoEditEdit->Checked());
    Choose(page->ConvertKindEdit, "None");
    Dialog.OkBtn->Click();
  });
  EXPECT_EQ(dynamic_cast<TConvertFileFormat&>(*Saved("Built in")).ConvertKindInt(), 0);
  WithDialog(TextFormatClass(), "Built in", [&](TFileFormatDialog& Dialog) {
    EXPECT_EQ(ItemsOf(Conversion(Dialog)->ConvertKindEdit), kinds);
  });

  SaveTextFormat("Filtered", "*.flt", 1, "filter %s %t");
  WithDialog(TextFormatClass(), "Filtered", [&](TFileFormatDialog& Dialog) {
    auto* page = dynamic_cast<TLineFileFormatConversionFrame*>(Conversion(Dialog));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->ConvertKindEdit->Text(), "External program");
    EXPECT_EQ(page->ConvertLoadAppEdit->Text(), "filter %s %t");
    page->ConvertSaveAppEdit->ChangeText("unfilter %s %t");
    Choose(page->ConvertKindEdit, "None");
    EXPECT_EQ(page->ConvertLoadAppEdit->Text(), "");
    EXPECT_EQ(page->ConvertSaveAppEdit->Text(), "");
    EXPECT_FALSE(page->ConvertLoadAppEdit->Enabled());
    EXPECT_FALSE(page->ConvertNoEditEdit->Enabled());
    Choose(page->ConvertKindEdit, "External program");
    EXPECT_EQ(page->ConvertLoadAppEdit->Text(), "filter %s %t");
    EXPECT_EQ(page->ConvertSaveAppEdit->Text(), "unfilter %s %t");
    EXPECT_TRUE(page->ConvertSaveAppEdit->Enabled());
    // Locked: the saving command is off and not stored.
    page->ConvertNoEditEdit->SetChecked(true);
    EXPECT_FALSE(page->ConvertSaveAppEdit->Enabled());
    page->CodePageEdit->SetValue(1251);
    page->CtrlZIsEOFEdit->SetChecked(true);
    TFvShots shots;
    for (const bool dark : {false, true}) {
      FvSetAppearance(*shots.Images, dark);
      FvProcess(40);
      EXPECT_TRUE(Dialog.Widget()->grab().toImage().save(shots.Folder + "/FileFormatDialogConversion" +
                                                          (dark ? "-dark.png" : "-light.png")));
    }
    shots.Images->SetAliasTarget(DvGetImageManager(false));
    LclTestSetDark(false);
    UiDarkViews = false;
    Dialog.OkBtn->Click();
  });
  std::unique_ptr<TFileFormat> filtered = Saved("Filtered");
  auto& line = dynamic_cast<TLineFileFormat&>(*filtered);
  EXPECT_EQ(line.ConvertLoadApp(), "filter %s %t");
  EXPECT_TRUE(line.ConvertNoEdit());
  EXPECT_EQ(line.ConvertSaveApp(), "");
  EXPECT_EQ(line.CodePage(), 1251u);
  EXPECT_TRUE(line.CtrlZIsEOF());
}

// The store changed the format while the dialog was open: saved elsewhere,
// the next activation warns once; deleted there, it says nothing.
TEST_F(DlgFileFormatTest, ActivationWarnsOnceWhenTheFormatWasSavedElsewhere)
{
  struct TCase {
    const char* Name;
    bool Delete;
    int Warnings;
  };
  for (const TCase& c : {TCase{"saved elsewhere", false, 1}, TCase{"deleted elsewhere", true, 0}}) {
    SCOPED_TRACE(c.Name);
    SaveTextFormat("Shared", "*.shr");
    std::vector<std::string> warnings;
    WithDialog(TextFormatClass(), "Shared", [&](TFileFormatDialog& Dialog) {
      // An alert nobody expects fails the test.
      if (c.Warnings > 0)
        Answers.AddDialog("TDvCocoaAlert", [&](QDialog& Box) {
          if (auto* box = qobject_cast<QMessageBox*>(&Box)) warnings.push_back(box->text().toStdString());
          Box.accept();
        });
      if (c.Delete) {
        FileFormatManager().Delete(Saved("Shared")->GetIndex());
      } else {
        std::unique_ptr<TFileFormat> other = Saved("Shared");
        other->SetMask("*.shr;*.shared");
        other->Save();
      }
      Dialog.Activate();
      FvProcess(40);
      Dialog.Activate();  // the flags were cleared: no second warning
      FvProcess(40);
      EXPECT_TRUE(Answers.LclDialogAnswers.empty());
    });
    EXPECT_EQ(static_cast<int>(warnings.size()), c.Warnings);
    if (c.Warnings) {
      EXPECT_EQ(warnings[0], "File format changed on disk.  Saving will lose those changes.");
    }
  }
}

// A program picked by browsing, in a folder whose name holds a blank,
// enters the loading command line as one quoted word, so the command
// splitter runs that program and not "my": a comparison through the format
// shows the file as the program converted it.
TEST_F(DlgFileFormatTest, AProgramChosenByBrowsingIsQuotedInTheCommandLine)
{
  std::filesystem::create_directories(Files.File("my tools"));
  const std::string program = Write("my tools/upper.sh", "#!/bin/sh\ntr a-z A-Z < \"$1\" > \"$2\"\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  SaveTextFormat("Upper", "*.up", 1, "old %s %t");
  WithDialog(TextFormatClass(), "Upper", [&](TFileFormatDialog& Dialog) {
    TFileFormatConversionFrame* page = Conversion(Dialog);
    ASSERT_NE(page, nullptr);
    Answers.AddDialog("TDvOpenDialog", [&](QDialog& Box) {
      static_cast<QFileDialog&>(Box).selectFile(QString::fromStdString(program));
      Box.done(QDialog::Accepted);
    });
    page->ConvertLoadAppEdit->BrowseButton().Click();
    // The dialog's answer arrives from an idle pass after it closed.
    EXPECT_TRUE(FvUntil([&] { return Answers.LclDialogAnswers.empty() && page->ConvertLoadAppEdit->Text() != "old %s %t"; }));
    EXPECT_EQ(page->ConvertLoadAppEdit->Text(), "\"" + program + "\"");
    EXPECT_EQ(TextToApp(true, page->ConvertLoadAppEdit->Text()), program);
    page->ConvertLoadAppEdit->ChangeText(page->ConvertLoadAppEdit->Text() + " %s %t");
    Dialog.OkBtn->Click();
  });
  // A comparison through that format runs the program on the file.
  auto* view = NewTextView<TTextCompareView>(1000, 560);
  LoadText(view, {{fsLeft, Write("lower.up", "hello there\n")}, {fsRight, Write("upper.txt", "HELLO THERE\n")}});
  EXPECT_EQ(view->GetSession()->GetFormats(fsLeft)->Name(), "Upper");
  EXPECT_EQ(Utf8(view->TextSession().Text().GetStrW(fsLeft, 0)), "HELLO THERE");
}

// The text view's "Edit..." opens the current side's format (the detected
// one here); what OK saves there is read into the side at once.
TEST_F(DlgFileFormatTest, TheViewsEditItemOpensTheSidesFormatAndOkRereadsIt)
{
  SaveTextFormat("Cyrillic notes", "*.cyr");
  auto* view = NewTextView<TTextCompareView>(1000, 560);
  LoadText(view, {{fsLeft, Write("left.cyr", "Привет\n")}, {fsRight, Write("right.txt", "Привет\n")}});
  TFileSession* session = view->GetSession();
  ASSERT_TRUE(session->GetFormats(fsLeft)->Automatic());
  view->CurSide = fsLeft;
  TMenuItem* edit = FormatEditItem(view);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->Hint(), "Edit|Edits current " + TextFormatClass()->ClassTitle() + ".");
  bool shown = false;
  std::string question;
  const int finished = view->Finished;
  Answers.Add("TFileFormatDialog", mrNone, [&](TCustomForm& Form) {
    auto& dialog = dynamic_cast<TFileFormatDialog&>(Form);
    EXPECT_EQ(dialog.Caption(), TextFormatClass()->ClassTitle() + " - Cyrillic notes");
    auto* page = dynamic_cast<TLineFileFormatConversionFrame*>(Conversion(dialog));
    if (page) page->CodePageEdit->SetValue(1251);
    shown = true;
    AnswerReopenFormats(Answers, question);
    dialog.OkBtn->Click();
  });
  edit->Click();
  EXPECT_TRUE(FvUntil([&] { return shown && view->Finished > finished && session->JobStatus() == jcsSuccess; }));
  FvProcess();
  EXPECT_EQ(question, "File Format(s) changed on disk.  Reopen?");
  EXPECT_EQ(dynamic_cast<TLineFileFormat&>(*Saved("Cyrillic notes")).CodePage(), 1251u);
  EXPECT_EQ(Utf8(view->TextSession().Text().GetStrW(fsLeft, 0)), "РџСЂРёРІРµС‚");
}

// The save-as dialog: a name typed that another format has (in any letter
// case) asks to replace it; the same name picked from the list, the format's
// own name in another case, and a new name do not ask.
TEST_F(DlgFileFormatTest, SaveAsAsksOnlyBeforeReplacingAnotherFormatByATypedName)
{
  SaveTextFormat("Notes", "*.notes");
  SaveTextFormat("Other", "*.other");
  std::unique_ptr<TFileFormat> notes = Saved("Notes");
  struct TCase {
    const char* Name;
    std::string Typed;  // empty: "Other" picked from the list
    std::optional<TModalResult> Asked;
    bool Ok;
    std::string Chosen;
  };
  const TCase cases[] = {
      {"own name in another case", "NOTES", std::nullopt, true, "NOTES"},
      {"new name", "Fresh", std::nullopt, true, "Fresh"},
      {"picked from the list", "", std::nullopt, true, "Other"},
      {"another's name typed, replace", "other", mrYes, true, "other"},
      {"another's name typed, keep", "OTHER", mrNo, false, ""},
  };
  TFvShots shots;
  bool shot = false;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::optional<bool> ok;
    std::string chosen;
    std::string question;
    Answers.Add("TFileFormatSaveAsDialog", mrNone, [&](TCustomForm& Form) {
      auto& dialog = dynamic_cast<TFileFormatSaveAsDialog&>(Form);
      EXPECT_EQ(dialog.Caption(), "Save File Format As");
      EXPECT_EQ(dialog.Edit->Text(), "Notes");
      // The saved text formats, in the store's order.
      EXPECT_THAT(ItemsOf(dialog.Edit), testing::IsSupersetOf({"Notes", "Other"}));
      char key = 'x';
      dialog.EditKeyPress(nullptr, key);
      dialog.Edit->ChangeText("");
      EXPECT_FALSE(dialog.OkBtn->Enabled());
      if (c.Typed.empty()) {
        dialog.Edit->ChangeItemIndex(dialog.Edit->Items().IndexOf("Other"));
        dialog.EditSelect(nullptr);
      } else {
        dialog.Edit->ChangeText(c.Typed);
      }
      EXPECT_TRUE(dialog.OkBtn->Enabled());
      if (!shot) {
        shot = true;
        for (const bool dark : {false, true}) {
          FvSetAppearance(*shots.Images, dark);
          FvProcess(40);
          EXPECT_TRUE(Form.Widget()->grab().toImage().save(shots.Folder + "/FileFormatSaveAsDialog" +
                                                          (dark ? "-dark.png" : "-light.png")));
        }
        shots.Images->SetAliasTarget(DvGetImageManager(false));
        LclTestSetDark(false);
        UiDarkViews = false;
      }
      if (c.Asked)
        Answers.AddDialog("TDvCocoaAlert", [&, answer = *c.Asked](QDialog& Box) {
          auto* box = qobject_cast<QMessageBox*>(&Box);
          ASSERT_NE(box, nullptr);
          question = box->text().toStdString();
          if (QAbstractButton* b = DvAlertButtonOf(*box, answer)) b->click();
        });
      dialog.OkBtn->Click();
      EXPECT_TRUE(FvUntil([&] { return Answers.LclDialogAnswers.empty(); }));
      FvProcess();
      if (!c.Ok) {
        EXPECT_EQ(dialog.ModalResult(), mrNone);
        dialog.SetModalResult(mrCancel);
      }
    });
    TFileFormatSaveAsDialog::ShowModalAsyncEx(nullptr, *notes, [&](bool Ok, const std::string& Name) {
      ok = Ok;
      chosen = Name;
    });
    EXPECT_TRUE(FvUntil([&] { return ok.has_value() && Answers.Answers.empty(); }));
    FvProcess();
    EXPECT_EQ(ok, c.Ok);
    if (c.Ok) {
      EXPECT_EQ(chosen, c.Chosen);
    }
    EXPECT_EQ(question, c.Asked ? "Replace existing file format?" : "");
  }
}

// The File Formats manager over the real store, shown; Body runs while it
// shows, then it closes without unsaved changes.
class DlgFileFormatManagerTest : public DlgFileFormatTest {
protected:
  // A store of its own that writes its file into the test's settings folder.
  DlgFileFormatManagerTest()
  {
    FOldFormats = SetFileFormatManager(std::make_unique<TFileFormatManager>());
    FileFormatManager().LoadGlobal();
    Kept.Remember();
  }
  ~DlgFileFormatManagerTest() override
  {
    Kept.DeleteNew();
    SetFileFormatManager(std::move(FOldFormats));
    Kept.Remember();
  }
  std::unique_ptr<TFileFormatManager> FOldFormats;

  void WithManager(const std::function<void(TFileFormatManagerDialog&)>& Body)
  {
    auto* dialog = new TFileFormatManagerDialog(nullptr);
    dialog->Autorelease();
    std::optional<TModalResult> result;
    Answers.Add("TFileFormatManagerDialog", mrNone, [&, dialog](TCustomForm&) {
      Body(*dialog);
      if (dialog->Modified()) dialog->EditCancelClick(nullptr);
      dialog->SetModalResult(mrCancel);
    });
    dialog->ShowModalAsync(TVtModalResultProc([&](TModalResult R) { result = R; }));
    EXPECT_TRUE(FvUntil([&] { return result.has_value() && Answers.Answers.empty(); }));
    FvProcess();
  }
  // The list entry of the saved text format Name; -1 when none.
  static int Row(TFileFormatManagerDialog& Dialog, const std::string& Name)
  {
    const int index = FileFormatManager().IndexOf(TextFormatClass()->ClassName, Name, false);
    return index < Dialog.SavedCount() ? index : -1;
  }
  static void Select(TFileFormatManagerDialog& Dialog, int Row)
  {
    Dialog.ListView->SetItemIndex(Row);
    FvProcess();
  }
  // The text formats of Names as the store's file on disk holds them, in
  // its order: "name" or "name (off)", with the mask.
  std::vector<std::string> OnDisk(const std::vector<std::string>& Names) const
  {
    TFileFormatManager fresh;
    fresh.LoadGlobal();
    std::vector<std::string> formats;
    for (int i = 0; i < fresh.GetCount(); ++i) {
      if (fresh.GetFormatClassNames(i) != TextFormatClass()->ClassName) continue;
      const std::string name = fresh.GetNames(i);
      if (std::ranges::find(Names, name) == Names.end()) continue;
      formats.push_back(name + (fresh.GetEnabled(i) ? "" : " (off)") + " " + fresh.GetMask(i));
    }
    return formats;
  }
  // The red masks are those of enabled formats the store calls undetectable.
  static void ExpectRedMasksAsTheStoreSays(TFileFormatManagerDialog& Dialog)
  {
    TFileFormatManager& store = FileFormatManager();
    ASSERT_EQ(Dialog.SavedCount(), store.GetCount());
    for (int i = 0; i < store.GetCount(); ++i)
      EXPECT_EQ(Dialog.MaskInRed(i), store.GetEnabled(i) && store.GetUndetectable(i)) << store.GetNames(i);
  }
  static TFileFormatGeneralFrame* General(TFileFormatManagerDialog& Dialog)
  {
    return dynamic_cast<TFileFormatGeneralFrame*>(Dialog.FrameList().ItemOf(&TFileFormatGeneralFrame::ClassRec));
  }
};

// Each change the manager makes reaches the store's file: read back from
// disk after every move, check, rename, delete and save, the formats stand
// in the expected order with the expected flags, and the masks in red stay
// those the store calls undetectable.
TEST_F(DlgFileFormatManagerTest, EveryChangeReachesTheStoresFile)
{
  // A new format goes first: saved in reverse, they stand in this order.
  SaveTextFormat("Gamma", "*.alpha");  // behind Alpha: never chosen
  SaveTextFormat("Beta", "*.beta");
  SaveTextFormat("Alpha", "*.alpha");
  const std::vector<std::string> names{"Alpha", "Beta", "Gamma", "Delta"};
  WithManager([&](TFileFormatManagerDialog& Dialog) {
    EXPECT_EQ(Dialog.Caption(), "File Formats");
    // The link to more formats only with an address the build was given.
    EXPECT_EQ(Dialog.LinkLbl != nullptr, !DvMakerWebAddress().empty());
    ExpectRedMasksAsTheStoreSays(Dialog);
    EXPECT_TRUE(Dialog.MaskInRed(Row(Dialog, "Gamma")));
    // Moved up twice: Gamma comes first and Alpha's mask is the red one.
    Select(Dialog, Row(Dialog, "Gamma"));
    Dialog.MoveUpClick(nullptr);
    Dialog.MoveUpClick(nullptr);
    EXPECT_EQ(Dialog.ListView->ItemIndex(), Row(Dialog, "Gamma"));
    EXPECT_EQ(OnDisk(names), (std::vector<std::string>{"Gamma *.alpha", "Alpha *.alpha", "Beta *.beta"}));
    ExpectRedMasksAsTheStoreSays(Dialog);
    EXPECT_TRUE(Dialog.MaskInRed(Row(Dialog, "Alpha")));
    // Unchecked: Alpha is off and no longer red.
    Dialog.ListView->GetItems().GetItems(Row(Dialog, "Gamma"))->SetChecked(false);
    FvProcess();
    EXPECT_EQ(OnDisk(names), (std::vector<std::string>{"Gamma (off) *.alpha", "Alpha *.alpha", "Beta *.beta"}));
    ExpectRedMasksAsTheStoreSays(Dialog);
    EXPECT_FALSE(Dialog.MaskInRed(Row(Dialog, "Alpha")));
    // Renamed; a name another format has is refused with an error.
    Select(Dialog, Row(Dialog, "Beta"));
    EXPECT_TRUE(Dialog.RenameSelected("Delta"));
    EXPECT_EQ(Dialog.ListView->GetSelected()->Caption(), "Delta");
    EXPECT_EQ(Dialog.Format()->Name(), "Delta");
    std::string error;
    Answers.AddDialog("TDvCocoaAlert", [&](QDialog& Box) {
      if (auto* box = qobject_cast<QMessageBox*>(&Box)) error = box->text().toStdString();
      Box.accept();
    });
    EXPECT_FALSE(Dialog.RenameSelected("alpha"));
    EXPECT_TRUE(FvUntil([&] { return !error.empty(); }));
    EXPECT_EQ(error, "A file format with that name already exists.");
    EXPECT_EQ(Dialog.ListView->GetSelected()->Caption(), "Delta");
    EXPECT_EQ(OnDisk(names), (std::vector<std::string>{"Gamma (off) *.alpha", "Alpha *.alpha", "Delta *.beta"}));
    // A mask changed on the general page and saved.
    ASSERT_NE(General(Dialog), nullptr);
    General(Dialog)->MaskEdit->ChangeText("*.beta;*.b");
    FvProcess();
    EXPECT_TRUE(Dialog.Modified());
    EXPECT_FALSE(Dialog.ListView->Enabled());
    EXPECT_FALSE(Dialog.NewBtn->Enabled());
    EXPECT_TRUE(Dialog.EditSave(""));
    EXPECT_FALSE(Dialog.Modified());
    EXPECT_TRUE(Dialog.ListView->Enabled());
    EXPECT_EQ(Dialog.ListView->ItemIndex(), Row(Dialog, "Delta"));
    EXPECT_EQ(OnDisk(names),
              (std::vector<std::string>{"Gamma (off) *.alpha", "Alpha *.alpha", "Delta *.beta;*.b"}));
    // Deleted after the confirmation.
    Select(Dialog, Row(Dialog, "Alpha"));
    Answers.AddDialog("TDvCocoaAlert", [&](QDialog& Box) {
      if (auto* box = qobject_cast<QMessageBox*>(&Box)) {
        EXPECT_EQ(box->text().toStdString(), "Delete file format?");
        if (QAbstractButton* b = DvAlertButtonOf(*box, mrYes)) b->click();
      }
    });
    Dialog.DeleteClick(nullptr);
    EXPECT_TRUE(FvUntil([&] { return Row(Dialog, "Alpha") < 0; }));
    EXPECT_LT(Row(Dialog, "Alpha"), 0);
    EXPECT_EQ(OnDisk(names), (std::vector<std::string>{"Gamma (off) *.alpha", "Delta *.beta;*.b"}));
    ExpectRedMasksAsTheStoreSays(Dialog);
  });
}

// The list's edges and the editing state: moves past the saved formats do
// nothing, deleting the last saved format selects the one before, Factory
// Defaults shows only for entries with a built-in definition, a new format
// with a mask saved without a name gets an automatic one and is selected,
// and a change from another window keeps the selection.
// Dragging with the mouse: a saved format dropped onto another moves there
// (the store's file follows); a drop below the last entry aims at it, an
// "Everything Else", and is refused, as is a drop onto the dragged entry.
TEST_F(DlgFileFormatManagerTest, DraggingAFormatOntoAnotherMovesIt)
{
  SaveTextFormat("Beta", "*.beta");
  SaveTextFormat("Alpha", "*.alpha");
  const std::vector<std::string> names{"Alpha", "Beta"};
  WithManager([&](TFileFormatManagerDialog& Dialog) {
    TUiListView& list = *Dialog.ListView;
    auto* tree = static_cast<QTreeWidget*>(list.Handle());
    QWidget* top = Dialog.Widget();
    const auto rowPoint = [&](int Row) {
      return tree->viewport()->mapTo(top, tree->visualItemRect(tree->topLevelItem(Row)).center());
    };
    const int alpha = Row(Dialog, "Alpha"), beta = Row(Dialog, "Beta");
    ASSERT_EQ(beta, alpha + 1);
    EXPECT_EQ(OnDisk(names), (std::vector<std::string>{"Alpha *.alpha", "Beta *.beta"}));
    QWindow* window = top->windowHandle();
    const QPoint from = rowPoint(alpha), to = rowPoint(beta);
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step) QTest::mouseMove(window, from + (to - from) * step / 4 + QPoint(step, 0));
    QTest::mouseMove(window, to);
    QTest::mouseRelease(window, Qt::LeftButton, {}, to);
    FvProcess();
    EXPECT_EQ(OnDisk(names), (std::vector<std::string>{"Beta *.beta", "Alpha *.alpha"}));
    EXPECT_EQ(list.ItemIndex(), Row(Dialog, "Alpha"));
    EXPECT_EQ(Row(Dialog, "Alpha"), beta);

    // The drop places the drag events name, in the list's client points.
    const auto accepts = [&](int X, int Y) {
      bool accept = true;
      Dialog.ListViewDragOver(&list, &list, X, Y, dsDragEnter, accept);
      return accept;
    };
    Select(Dialog, Row(Dialog, "Alpha"));
    const TPoint onBeta = list.ScreenToClient([&] {
      const QPoint g = tree->viewport()->mapToGlobal(tree->visualItemRect(tree->topLevelItem(Row(Dialog, "Beta"))).center());
      return TPoint{g.x(), g.y()};
    }());
    EXPECT_EQ(list.DropIndexAt(onBeta.X, onBeta.Y), Row(Dialog, "Beta"));
    EXPECT_TRUE(accepts(onBeta.X, onBeta.Y));
    EXPECT_FALSE(accepts(onBeta.X, 100000));  // below the last: "Everything Else"
    EXPECT_EQ(list.DropIndexAt(onBeta.X, 100000), list.GetItems().Count() - 1);
    Select(Dialog, Row(Dialog, "Beta"));
    EXPECT_FALSE(accepts(onBeta.X, onBeta.Y));  // onto itself
    EXPECT_EQ(list.DropIndexAt(onBeta.X, -5), -1);
  });
}

// A save whose write fails (the file may grow no further: the error even
// root gets) shows the error, keeps what the pages hold, and leaves the
// store's file byte for byte; once writing works again the same edits save.
TEST_F(DlgFileFormatManagerTest, AFailedSaveShowsTheErrorAndKeepsTheEdits)
{
  SaveTextFormat("Beta", "*.beta");
  const std::string file = FileFormatManager().GetFileName();
  const std::string before = ReadTestFile(file);
  ASSERT_FALSE(before.empty());
  WithManager([&](TFileFormatManagerDialog& Dialog) {
    Select(Dialog, Row(Dialog, "Beta"));
    ASSERT_NE(General(Dialog), nullptr);
    General(Dialog)->MaskEdit->ChangeText("*.beta;*.b");
    FvProcess();
    ASSERT_TRUE(Dialog.Modified());
    std::string error;
    Answers.AddDialog("TDvCocoaAlert", [&](QDialog& Box) {
      if (auto* box = qobject_cast<QMessageBox*>(&Box)) error = box->text().toStdString();
      Box.accept();
    });
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 64;
    void (*oldSignal)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = Dialog.EditSave("");
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(FvUntil([&] { return !error.empty(); }));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadTestFile(file), before);
    EXPECT_TRUE(Dialog.Modified());
    EXPECT_EQ(General(Dialog)->MaskEdit->Text(), "*.beta;*.b");
    EXPECT_EQ(OnDisk({"Beta"}), std::vector<std::string>{"Beta *.beta"});
    EXPECT_TRUE(Dialog.EditSave(""));
    EXPECT_EQ(OnDisk({"Beta"}), std::vector<std::string>{"Beta *.beta;*.b"});
  });
}

TEST_F(DlgFileFormatManagerTest, EdgesOfTheListAndTheEditingState)
{
  SaveTextFormat("First", "*.first");
  SaveTextFormat("Last", "*.last");
  WithManager([&](TFileFormatManagerDialog& Dialog) {
    TFileFormatManager& store = FileFormatManager();
    const int n = Dialog.SavedCount();
    ASSERT_GT(Dialog.ListView->GetItems().Count(), n);
    EXPECT_EQ(Dialog.ListView->GetItems().GetItems(n)->Caption(), "Everything Else");
    const std::vector<std::string> before = OnDisk({"First", "Last"});
    // First up, the last saved down, and onto "Everything Else".
    const std::string first = store.GetNames(0);
    Select(Dialog, 0);
    EXPECT_FALSE(Dialog.MoveUpBtn->Enabled());
    EXPECT_FALSE(Dialog.MoveUpItem->Visible());
    EXPECT_TRUE(Dialog.MoveDownItem->Visible());
    EXPECT_TRUE(Dialog.RenameItem->Visible());
    Dialog.MoveUpClick(nullptr);
    Dialog.Move(0, n);
    Select(Dialog, n - 1);
    EXPECT_FALSE(Dialog.MoveDownBtn->Enabled());
    Dialog.MoveDownClick(nullptr);
    EXPECT_EQ(store.GetNames(0), first);
    EXPECT_EQ(OnDisk({"First", "Last"}), before);
    // An entry of an unregistered class keeps its check and its name;
    // "Everything Else" stays checked.
    for (int i = 0; i < n; ++i) {
      if (store.GetFormatClass(i)) continue;
      const bool enabled = store.GetEnabled(i);
      TUiListItem* item = Dialog.ListView->GetItems().GetItems(i);
      item->SetChecked(!enabled);
      FvProcess();
      EXPECT_EQ(item->Checked(), enabled);
      EXPECT_EQ(store.GetEnabled(i), enabled);
      bool allowed = true;
      Dialog.ListViewEditing(nullptr, item, allowed);
      EXPECT_FALSE(allowed);
      break;
    }
    Dialog.ListView->GetItems().GetItems(n)->SetChecked(false);
    FvProcess();
    EXPECT_TRUE(Dialog.ListView->GetItems().GetItems(n)->Checked());
    // Factory Defaults: an entry of ours has none; "Everything Else" has one,
    // enabled only once the pages differ from it.
    Select(Dialog, Row(Dialog, "Last"));
    EXPECT_FALSE(Dialog.EditResBtn->Visible());
    Select(Dialog, n);
    EXPECT_TRUE(Dialog.EditResBtn->Visible());
    EXPECT_FALSE(Dialog.EditResBtn->Enabled());
    EXPECT_EQ(General(Dialog), nullptr);
    EXPECT_FALSE(Dialog.DeleteItem->Visible());
    EXPECT_FALSE(Dialog.RenameItem->Visible());
    // A new format with a mask, saved without a name; made from the "New"
    // submenu's item of the text kind.
    Select(Dialog, 0);
    TMenuItem* newText = nullptr;
    for (int i = 0; i < Dialog.NewListItem->Count(); ++i)
      if (Dialog.NewListItem->Items(i)->Caption() == TextFormatClass()->ClassTitle())
        newText = Dialog.NewListItem->Items(i);
    ASSERT_NE(newText, nullptr);
    newText->Click();
    EXPECT_EQ(Dialog.Format()->FormatClass(), TextFormatClass());
    EXPECT_FALSE(Dialog.ListView->Enabled());
    EXPECT_FALSE(Dialog.NewListItem->Visible());
    EXPECT_TRUE(Dialog.Modified());
    ASSERT_NE(General(Dialog), nullptr);
    General(Dialog)->MaskEdit->ChangeText("*.fresh");
    FvProcess();
    ASSERT_TRUE(Dialog.EditSave(""));
    const std::string automatic = Dialog.Format()->Name();
    EXPECT_FALSE(automatic.empty());
    EXPECT_EQ(Dialog.ListView->ItemIndex(), Row(Dialog, automatic));
    EXPECT_EQ(Dialog.ListView->GetSelected()->Caption(), automatic);
    // Another window saves a format: the selection stays on this one.
    SaveTextFormat("Elsewhere", "*.else");
    FvProcess();
    EXPECT_GE(Row(Dialog, "Elsewhere"), 0);
    EXPECT_EQ(Dialog.ListView->GetSelected()->Caption(), automatic);
    // The splitter keeps the buttons and the pages' least width, and stores
    // the list's width.
    int size = 10;
    bool accept = false;
    Dialog.SplitterCanResize(nullptr, size, accept);
    EXPECT_EQ(size, Dialog.MoveDownBtn->Left() + Dialog.MoveDownBtn->Width());
    size = Dialog.ClientWidth();
    Dialog.SplitterCanResize(nullptr, size, accept);
    EXPECT_EQ(size, Dialog.ClientWidth() - Dialog.Splitter->Width() - ScaleValue(&Dialog, 281));
    Dialog.ListPanel->SetWidth(ScaleValue(&Dialog, 250));
    Dialog.SplitterMoved(nullptr);
    EXPECT_NEAR(TFileFormatManagerDialog::State().ListWidth(), 250, 1);
    TFileFormatManagerDialog::State().SetListWidth(200);
    // Deleting the last saved format selects the one before.
    const int last = Dialog.SavedCount() - 1;
    const std::string previous = store.GetNames(last - 1);
    Select(Dialog, last);
    Dialog.DeleteSelected();
    EXPECT_EQ(Dialog.ListView->ItemIndex(), last - 1);
    EXPECT_EQ(Dialog.ListView->GetSelected()->Caption(), previous);
  });
}

// The manager with a text format's pages, light and dark.
TEST_F(DlgFileFormatManagerTest, Screenshots)
{
  SaveTextFormat("Hidden", "*.notes");
  SaveTextFormat("Notes", "*.notes");
  TFvShots shots;  // the images, before the dialog takes them
  WithManager([&](TFileFormatManagerDialog& Dialog) {
    Select(Dialog, Row(Dialog, "Notes"));
    EXPECT_TRUE(Dialog.MaskInRed(Row(Dialog, "Hidden")));
    for (const bool dark : {false, true}) {
      FvSetAppearance(*shots.Images, dark);
      FvProcess(40);
      EXPECT_TRUE(Dialog.Widget()->grab().toImage().save(shots.Folder + "/FileFormatManagerDialog" +
                                                         (dark ? "-dark.png" : "-light.png")));
    }
    shots.Images->SetAliasTarget(DvGetImageManager(false));
    LclTestSetDark(false);
    UiDarkViews = false;
  });
}

// Closing with unsaved changes asks first: Yes saves them, No drops them,
// Cancel keeps the dialog open with the changes.
TEST_F(DlgFileFormatManagerTest, ClosingWithChangesAsksToSaveThem)
{
  struct TCase {
    const char* Name;
    TModalResult Answer;
    bool Closed;
    std::string Mask;  // on disk afterwards
  };
  const TCase cases[] = {
      {"yes", mrYes, true, "Pending *.changed"},
      {"no", mrNo, true, "Pending *.pending"},
      {"cancel", mrCancel, false, "Pending *.pending"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SaveTextFormat("Pending", "*.pending");
    std::string question;
    // Not WithManager: a dialog that closed is freed, so only its modal
    // result tells.
    auto* dialog = new TFileFormatManagerDialog(nullptr);
    dialog->Autorelease();
    std::optional<TModalResult> result;
    bool closedByAnswer = false;
    Answers.Add("TFileFormatManagerDialog", mrNone, [&, dialog](TCustomForm&) {
      TFileFormatManagerDialog& Dialog = *dialog;
      Select(Dialog, Row(Dialog, "Pending"));
      ASSERT_NE(General(Dialog), nullptr);
      General(Dialog)->MaskEdit->ChangeText("*.changed");
      FvProcess();
      ASSERT_TRUE(Dialog.Modified());
      Answers.AddDialog("TDvCocoaAlert", [&, answer = c.Answer](QDialog& Box) {
        auto* box = qobject_cast<QMessageBox*>(&Box);
        ASSERT_NE(box, nullptr);
        question = box->text().toStdString();
        if (QAbstractButton* b = DvAlertButtonOf(*box, answer)) b->click();
      });
      EXPECT_FALSE(Dialog.CloseQuery());
      EXPECT_TRUE(FvUntil([&] { return !question.empty(); }));
      FvProcess(40);
      closedByAnswer = result.has_value();
      if (closedByAnswer) return;
      EXPECT_TRUE(Dialog.Modified());
      Dialog.EditCancelClick(nullptr);
      Dialog.SetModalResult(mrCancel);
    });
    dialog->ShowModalAsync(TVtModalResultProc([&](TModalResult R) { result = R; }));
    EXPECT_TRUE(FvUntil([&] { return result.has_value() && Answers.Answers.empty(); }));
    FvProcess();
    EXPECT_EQ(closedByAnswer, c.Closed);
    EXPECT_EQ(question, "Save changes to file format?");
    EXPECT_EQ(OnDisk({"Pending"}), std::vector<std::string>{c.Mask});
    FileFormatManager().Delete(FileFormatManager().IndexOf(TextFormatClass()->ClassName, "Pending", false));
  }
}

// The Grammar and Misc pages through the store: a new item of a new element
// whose case does not count, a weight, tabs and records, read back from the
// store; the only grammar row deleted leaves nothing to edit or move.
TEST_F(DlgFileFormatTest, TheGrammarAndMiscPagesWriteTheFormat)
{
  TFvShots shots;  // before the pages, which take the program's images from it
  SaveTextFormat("Notes", "*.notes");
  const int elementsBefore = GetSyntaxElements().GetCount();
  WithDialog(TextFormatClass(), "Notes", [&](TFileFormatDialog& Dialog) {
    auto* grammar = dynamic_cast<TTextFormatGrammarFrame*>(Dialog.FrameList().ItemOf(&TTextFormatGrammarFrame::ClassRec));
    auto* misc = dynamic_cast<TTextFormatMiscFrame*>(Dialog.FrameList().ItemOf(&TTextFormatMiscFrame::ClassRec));
    ASSERT_NE(grammar, nullptr);
    ASSERT_NE(misc, nullptr);
    EXPECT_EQ(grammar->GrammarListBox->Items().Count(), 0);
    EXPECT_FALSE(grammar->GrammarList->EditBtn->Enabled());
    Answers.Add("TTextGrammarItemDialog", mrNone, [](TCustomForm& W) {
      auto& d = dynamic_cast<TTextGrammarItemDialog&>(W);
      d.ElementEdit->SetText2("Marker");
      d.BasicEdit->SetText("TODO");
      d.ElementCaseSigEdit->SetChecked(false);
      d.EnableControls();
      d.OkBtn->Click();
    });
    grammar->GrammarList->NewClick(nullptr);
    ASSERT_TRUE(FvUntil([&] { return grammar->GrammarListBox->Items().Count() == 1; }));
    EXPECT_TRUE(grammar->GrammarList->EditBtn->Enabled());
    EXPECT_FALSE(grammar->GrammarList->UpBtn->Enabled());
    Answers.Add("TTextWeightItemDialog", mrNone, [](TCustomForm& W) {
      auto& d = dynamic_cast<TTextWeightItemDialog&>(W);
      d.FindStrEdit->SetText("FIXME");
      d.SetPriority(wp4);
      d.EnableControls();
      d.OkBtn->Click();
    });
    grammar->Weights->NewClick(nullptr);
    ASSERT_TRUE(FvUntil([&] { return grammar->WeightsTable->Items().Count() == 1; }));
    EXPECT_EQ(grammar->WeightsTable->GetCells(0), (TVtStringDynArray{"FIXME", "4"}));
    misc->TabAsSpacesEdit->SetChecked(true);
    misc->TabSizeEdit->SetIntValue(4);
    misc->LineBasedEdit->SetChecked(true);
    Dialog.PageControl->SetActivePageIndex(Dialog.FrameList().IndexOf(&TTextFormatGrammarFrame::ClassRec));
    for (const bool dark : {false, true}) {
      FvSetAppearance(*shots.Images, dark);
      FvProcess(40);
      EXPECT_TRUE(Dialog.Widget()->grab().toImage().save(shots.Folder + "/FileFormatDialogGrammar" +
                                                          (dark ? "-dark.png" : "-light.png")));
    }
    FvSetAppearance(*shots.Images, false);
    Dialog.OkBtn->Click();
  });
  const std::int32_t marker = GetSyntaxElements().IndexOf("Marker");
  ASSERT_GE(marker, elementsBefore - 1);
  std::unique_ptr<TFileFormat> saved = Saved("Notes");
  auto& text = dynamic_cast<TTextFormat&>(*saved);
  ASSERT_EQ(text.Grammar().Count(), 1);
  EXPECT_EQ(text.Grammar().GetItems(0)->Element(), marker);
  EXPECT_FALSE(text.GetElementCaseSigs(marker));
  EXPECT_TRUE(text.GetElementCaseSigs(0));
  ASSERT_EQ(text.Weights().Count(), 1);
  EXPECT_EQ(text.Weights().GetItems(0)->Priority(), wp4);
  EXPECT_TRUE(text.TabAsSpaces());
  EXPECT_EQ(text.TabSize(), 4);
  EXPECT_TRUE(text.LineBased());

  WithDialog(TextFormatClass(), "Notes", [&](TFileFormatDialog& Dialog) {
    auto* grammar = dynamic_cast<TTextFormatGrammarFrame*>(Dialog.FrameList().ItemOf(&TTextFormatGrammarFrame::ClassRec));
    ASSERT_NE(grammar, nullptr);
    ASSERT_EQ(grammar->GrammarListBox->Items().Count(), 1);
    EXPECT_FALSE(grammar->GetElementCaseSigs(marker));
    grammar->GrammarList->DeleteClick(nullptr);
    grammar->EnableControls();
    EXPECT_EQ(grammar->GrammarListBox->ItemIndex(), -1);
    const TRuleList& list = *grammar->GrammarList;
    for (TUiSpeedButton* b : {list.DeleteBtn, list.EditBtn, list.CloneBtn, list.UpBtn, list.DownBtn})
      EXPECT_FALSE(b->Enabled()) << b->Name();
  });
}
