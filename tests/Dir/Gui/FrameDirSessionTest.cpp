// The folder session pages in the Session Settings dialog of real folder
// compare and merge views offscreen, their item dialogs answered from the
// queue, and the settings read back from the saved session store; the name,
// size and date filters set through the pages checked against find(1).
#include "DirFilters.h"
#include "DirRules.h"
#include "DlgDirAlignWithItem.h"
#include "DlgDirNameFilterPreset.h"
#include "DlgDirOtherFilterItem.h"
#include "DlgOptions.h"
#include "DlgSession.h"
#include "DvExternalSessions.h"
#include "DvFileFormatManager.h"
#include "DvGeneralPrefs.h"
#include "DvSessionAnswers.h"
#include "FrameDirSessionComparison.h"
#include "FrameDirSessionHandling.h"
#include "FrameDirSessionMisc.h"
#include "FrameDirSessionNameFilter.h"
#include "FrameDirSessionOtherFilters.h"
#include "FrameDirSessionSpecs.h"
#include "FrameRuleTable.h"
#include "UiButtons.h"
#include "UiComCtrls.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "UiLinkLabel.h"
#include "UiListBox.h"
#include "UiListTable.h"
#include "UiMenus.h"
#include "UiSpecCtrls.h"
#include "UiTreeView.h"
#include "ViewDirTestSupport.h"
#include "ViewHome.h"
#include "VtDateTime.h"
#include "VtStreams.h"
#include "VtTime.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <algorithm>
#include <ctime>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

class FrameDirSessionTest : public TViewDirFixture {
protected:
  using TAnswer = std::function<void(TSessionDialog&)>;

  // Opens View's Session Settings dialog on Page as its command does, runs
  // Answer, then presses OK unless PressOk is false (Answer closes it); true
  // once the dialog is gone.
  bool Run(TSessionView* View, TSettingsFrameClass Page, const TAnswer& Answer, bool PressOk = true)
  {
    Answers.Add("TSessionDialog", mrNone, [Answer, PressOk](TCustomForm& Form) {
      auto& dialog = dynamic_cast<TSessionDialog&>(Form);
      if (Answer) Answer(dialog);
      if (PressOk) dialog.OkBtn->Click();
    });
    View->SessionDlgAsync(Page);
    const bool done = Settled([View] {
      for (int i = 0; i < View->ComponentCount(); ++i)
        if (dynamic_cast<TSessionDialog*>(View->Components(i))) return false;
      return true;
    });
    EXPECT_TRUE(done);
    Pump();
    return done;
  }
  // Until Done and every queued answer ran, with the main thread's calls.
  bool Settled(const std::function<bool()>& Done = {}, bool DialogsClosed = true)
  {
    // A real loop turn: a modal session ends when the loop is about to wait.
    const auto itemDialogShown = [] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->windowTitle() == "Other Filter" || w->windowTitle() == "Alignment Override" ||
                               w->windowTitle() == "Name Filter Preset"))
          return true;
      return false;
    };
    for (int i = 0; i < 1500; ++i) {
      if ((!Done || Done()) && Answers.Answers.empty() && (!DialogsClosed || !itemDialogShown())) {
        // The closed dialog's completion runs a turn later.
        for (int k = 0; k < 3; ++k) {
          QApplication::processEvents();
          VtProcessMainThreadCalls(5);
        }
        return true;
      }
      QEventLoop loop;
      QTimer::singleShot(10, &loop, &QEventLoop::quit);
      loop.exec();
      VtProcessMainThreadCalls(5);
    }
    return false;
  }
  template <class P>
  static P& Page(TSessionDialog& Dialog)
  {
    auto* page = dynamic_cast<P*>(Dialog.FrameList().Items(Dialog.FrameList().IndexOf(&P::ClassRec)));
    EXPECT_NE(page, nullptr);
    return *page;
  }
  // The session store's text after saving View's session as "T".
  std::string Saved(TDirBaseView* View)
  {
    View->GetSession()->Save("T");
    TMemoryStream stream;
    Sessions.Tree().SaveToStream(stream);
    std::string text(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
    // The save's own time is no setting of the pages.
    for (std::size_t at = text.find("<LastModified "); at != std::string::npos; at = text.find("<LastModified ", at))
      text.erase(at, text.find('\n', at) - at);
    return text;
  }
  static void ClickRadio(TUiRadioButton* Button) { Button->ClickChecked(true); }
  static void ClickCheck(TUiCheckBox* Box) { Box->ClickChecked(!Box->Checked()); }
  static void Type(TUiEdit* Edit, const std::string& Text) { Edit->ChangeText(Text); }
  // The item dialog the page opens next, answered by Answer (which presses
  // OK or Cancel itself).
  template <class D>
  void AnswerNext(const std::function<void(D&)>& Answer)
  {
    Answers.Add(VtClassName(typeid(D)), mrNone, [Answer](TCustomForm& Form) { Answer(dynamic_cast<D&>(Form)); });
  }

  TDvSessionAnswers Answers;
};

// Refresh intervals: seconds unless a whole number of minutes; written back
// as shown.
TEST_F(FrameDirSessionTest, TheHandlingPageShowsTheRefreshIntervalInSecondsOrMinutes)
{
  MakeFolders();
  auto* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  TDirRules& rules = view->GetSession()->GetRules();
  struct TCase {
    std::int32_t Seconds;
    int Number;
    const char* Unit;
  };
  for (const TCase& c : {TCase{90, 90, "Seconds"}, TCase{120, 2, "Minutes"}, TCase{0, 0, "Minutes"}}) {
    SCOPED_TRACE(c.Seconds);
    rules.SetRefreshInterval(c.Seconds == 0 ? 30 : 0);
    rules.SetRefreshInterval(c.Seconds);
    Run(view, &TDirSessionHandlingFrame::ClassRec, [&](TSessionDialog& D) {
      auto& page = Page<TDirSessionHandlingFrame>(D);
      EXPECT_EQ(page.RefreshIntervalEdit->Position(), c.Number);
      EXPECT_EQ(page.RefreshGranularityEdit->Text(), c.Unit);
    });
    EXPECT_EQ(rules.RefreshInterval(), c.Seconds);
  }
  // 3 minutes typed as minutes are stored as seconds.
  Run(view, &TDirSessionHandlingFrame::ClassRec, [&](TSessionDialog& D) {
    Page<TDirSessionHandlingFrame>(D).RefreshIntervalEdit->SetValue(3);
  });
  EXPECT_EQ(rules.RefreshInterval(), 180);
  EXPECT_NE(Saved(view).find("<RefreshInterval Value=\"180\"/>"), std::string::npos);
}

// Session Settings opened from the view start from the folders its spec
// boxes show, typed but not accepted; the Other Filters button opens them at
// that page.
TEST_F(FrameDirSessionTest, ThePagesTakeTheViewsUnacceptedTextsAndOtherFiltersOpensItsPage)
{
  MakeFolders();
  MakeDir("elsewhere");
  auto* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  view->SpecEdits[dsLeft]->SetText(Folder.File("elsewhere"));
  Run(view, nullptr, [&](TSessionDialog& D) {
    EXPECT_EQ(Page<TDirSessionSpecsFrame>(D).GetSpecs(dsLeft), Folder.File("elsewhere"));
    EXPECT_EQ(Page<TDirSessionSpecsFrame>(D).GetSpecs(dsRight), Folder.File("R"));
    D.CancelBtn->Click();
  }, false);
  ASSERT_TRUE(view->OtherFiltersBtn->Enabled());
  std::string caption;
  Answers.Add("TSessionDialog", mrCancel, [&](TCustomForm& Form) {
    auto& dialog = dynamic_cast<TSessionDialog&>(Form);
    caption = dialog.PageControl->Pages(dialog.PageControl->ActivePageIndex())->Caption();
  });
  view->OtherFiltersBtn->Click();
  EXPECT_TRUE(Settled([&] { return !caption.empty(); }));
  EXPECT_EQ(caption, VtLoadResString(SDirSessionOtherFiltersCaption));
}

// Every page loaded and applied unchanged leaves the saved session as it
// was, byte for byte, and asks for no cancelling; the changes that touch
// what running operations work on ask for it, the others do not.
TEST_F(FrameDirSessionTest, UnchangedPagesLeaveTheSessionFileAndOnlyItsBasesAskToCancelOperations)
{
  MakeFolders();
  MakeFile("C/same.txt", "abc");
  for (const bool merge : {false, true}) {
    SCOPED_TRACE(merge);
    TDirBaseView* view =
        merge ? static_cast<TDirBaseView*>(Open<TDirMergeView>({{dsLeft, "L"}, {dsRight, "R"}, {dsCenter, "C"}}))
              : static_cast<TDirBaseView*>(OpenLoaded());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(Until([view] { return Loaded(view); }));
    TDirSession& session = *view->GetSession();
    session.GetFilters()->SetNameFilter("*.txt;-sub/");
    session.GetFilters()->OtherFilters().Add(&TDirLargerThanSizeFilterItem::ClassRec);
    session.Description().SetText("first\nsecond\n");
    if (!merge) {
      session.GetRules().AlignWiths().Add(&TDirAlignWithItem::ClassRec);
      session.GetRules().AlignWiths().Items(0)->SetFindStr("a.txt");
      session.GetRules().AlignWiths().Items(0)->SetReplaceStr("b.txt");
    }
    session.GetRules().SetRefreshInterval(90);
    ASSERT_TRUE(Until([view] { return Loaded(view); }));
    const std::string before = Saved(view);
    std::vector<std::string> captions;
    Run(view, nullptr, [&](TSessionDialog& D) {
      for (int i = 0; i < D.PageControl->PageCount(); ++i) captions.push_back(D.PageControl->Pages(i)->Caption());
      for (int i = 0; i < D.FrameList().Count(); ++i) {
        auto* page = dynamic_cast<TSessionFrame*>(D.FrameList().Items(i));
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(page->DirConfirmCancelOps()) << page->Caption();
        EXPECT_EQ(page->HelpKeyword().rfind(merge ? "SessionDirMerge" : "SessionDir", 0), 0u) << page->HelpKeyword();
      }
      // Every page of the kind, in light and dark.
      for (int i = 0; i < D.PageControl->PageCount(); ++i) {
        D.PageControl->SetActivePageIndex(i);
        Pump();
        std::string name = D.PageControl->Pages(i)->Caption();
        name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
        SaveShot(D.PageControl->Pages(i), std::string(merge ? "session-merge-" : "session-") + name);
      }
    });
    EXPECT_EQ(captions, (std::vector<std::string>{"Specs", "Comparison", "Handling", "Name Filters", "Other Filters",
                                                  "Misc"}));
    EXPECT_EQ(Saved(view), before);

    // What each change asks.
    struct TChange {
      const char* What;
      std::function<void(TSessionDialog&)> Make;
      bool Asks;
    };
    const std::vector<TChange> changes{
        {"left folder", [&](TSessionDialog& D) { Page<TDirSessionSpecsFrame>(D).LeftEdit->ChangeText(Folder.File("R")); }, true},
        {"description", [](TSessionDialog& D) { Page<TDirSessionSpecsFrame>(D).DescriptionEdit->Lines().SetText("x"); }, false},
        {"archives", [](TSessionDialog& D) { Page<TDirSessionHandlingFrame>(D).ArchiveHandlingEdit->SetItemIndex(2); }, true},
        {"tolerance", [](TSessionDialog& D) { Page<TDirSessionComparisonFrame>(D).TimestampToleranceEdit->SetValue(7); }, false},
        {"overrides", [merge](TSessionDialog& D) { if (!merge) Page<TDirSessionMiscFrame>(D).AlignWiths->Delete(0); }, !merge},
        {"merge side", [merge](TSessionDialog& D) { if (merge) ClickRadio(Page<TDirSessionSpecsFrame>(D).MergeLeftEdit); }, merge},
    };
    for (const TChange& c : changes) {
      SCOPED_TRACE(c.What);
      Run(
          view, nullptr,
          [&](TSessionDialog& D) {
            c.Make(D);
            bool asks = false;
            for (int i = 0; i < D.FrameList().Count(); ++i)
              asks = asks || dynamic_cast<TSessionFrame*>(D.FrameList().Items(i))->DirConfirmCancelOps();
            EXPECT_EQ(asks, c.Asks);
            D.CancelBtn->Click();
          },
          false);
    }
    view->CloseTab();
    Pump();
  }
}

// A merge shows only the file formats on Misc, and no Misc page at all while
// its kind's defaults are edited; the Comparison page hides the extension
// and normalisation boxes and moves the contents block up.
TEST_F(FrameDirSessionTest, AMergeMiscPageShowsOnlyFormatsAndNoneForItsDefaults)
{
  MakeFolders();
  auto* view = Open<TDirMergeView>({{dsLeft, "L"}, {dsRight, "R"}});
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  Run(view, &TDirMergeSessionMiscFrame::ClassRec, [&](TSessionDialog& D) {
    auto& misc = Page<TDirSessionMiscFrame>(D);
    EXPECT_TRUE(misc.Allowed());
    EXPECT_FALSE(misc.AlignWithsTable->Visible());
    EXPECT_FALSE(misc.AlignWithsNewBtn->Visible());
    EXPECT_TRUE(misc.FileFormatListView->Visible());
    auto& cmp = Page<TDirSessionComparisonFrame>(D);
    EXPECT_FALSE(cmp.IgnoreFileExtsEdit->Visible());
    const int shift = cmp.IgnoreFileExtsEdit->Height() + cmp.NormalizedAlignmentEdit->Height() + 2 * ScaleValue(&cmp, 4);
    EXPECT_EQ(cmp.UseUnixAttrComparisonLbl->Top(), ScaleValue(&cmp, 172) - shift);
    EXPECT_EQ(cmp.FilePanel->Top(), ScaleValue(&cmp, 214) - shift);
  });

  TDirMergeSession defaults;
  defaults.OpenDefault(true);
  ASSERT_TRUE(defaults.IsDefault());
  TDvDialog host(nullptr);
  TUiPageControl* pages = DvSettingsPageControl(host, 8, 425, 360);
  TSessionFrameList list(pages);
  list.Session = &defaults;
  list.SessionChanged();
  list.Init();
  ASSERT_EQ(list.Count(), 6);
  EXPECT_EQ(list.ItemOf(&TDirSessionMiscFrame::ClassRec), nullptr);
  EXPECT_EQ(list.ItemOf(&TDirSessionSpecsFrame::ClassRec), nullptr);
  EXPECT_NE(list.ItemOf(&TDirSessionComparisonFrame::ClassRec), nullptr);
  // A compare's defaults keep the overrides but have no format list.
  TDirCompareSession compareDefaults;
  compareDefaults.OpenDefault(true);
  TSessionFrameList compareList(pages);
  compareList.Session = &compareDefaults;
  compareList.AddEx(&TDirSessionMiscFrame::ClassRec);
  compareList.Init();
  auto* misc = dynamic_cast<TDirSessionMiscFrame*>(compareList.ItemOf(&TDirSessionMiscFrame::ClassRec));
  ASSERT_NE(misc, nullptr);
  EXPECT_TRUE(misc->AlignWithsTable->Visible());
  EXPECT_FALSE(misc->FileFormatListView->Visible());
  EXPECT_EQ(misc->FileFormatListView->Items().Count(), 0);
}

// A format unchecked in the session while the store has it on goes to
// FileFormatDisabled and is drawn bold; checked again it leaves the list.
TEST_F(FrameDirSessionTest, AnUncheckedFormatIsStoredAsDisabledAndDrawnBold)
{
  MakeFolders();
  auto* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  TFileFormatManager& store = FileFormatManager();
  const int tool = store.IndexOf(TExternalFormat::ClassRec.ClassName, "Tool", true);
  store.SetEnabled(tool, true);
  int format = -1;
  for (int i = 0; i < store.GetCount() && format < 0; ++i)
    if (store.GetFormatClass(i) && store.GetEnabled(i)) format = i;
  ASSERT_GE(format, 0);
  TDirSession& session = *view->GetSession();
  Run(view, &TDirSessionMiscFrame::ClassRec, [&](TSessionDialog& D) {
    auto& misc = Page<TDirSessionMiscFrame>(D);
    ASSERT_EQ(misc.FileFormatListView->Items().Count(), store.GetCount());
    EXPECT_TRUE(misc.FormatChecked(format));
    EXPECT_FALSE(misc.FormatBold(format));
    misc.FileFormatListView->GetItems().GetItems(format)->SetChecked(false);
    EXPECT_TRUE(misc.FormatBold(format));
    misc.FileFormatListView->SetItemIndex(format);
    SaveShot(D.PageControl->Pages(D.FrameList().IndexOf(&TDirSessionMiscFrame::ClassRec)), "session-misc");
  });
  EXPECT_TRUE(session.GetFileFormatDisabledExists(format));
  EXPECT_FALSE(session.GetFileFormatEnabledExists(format));
  EXPECT_FALSE(session.GetFileFormatEnabled(format));
  Run(view, &TDirSessionMiscFrame::ClassRec, [&](TSessionDialog& D) {
    auto& misc = Page<TDirSessionMiscFrame>(D);
    EXPECT_FALSE(misc.FormatChecked(format));
    EXPECT_TRUE(misc.FormatBold(format));
    misc.FileFormatAllClick(nullptr);
  });
  EXPECT_FALSE(session.GetFileFormatDisabledExists(format));
  EXPECT_FALSE(session.GetFileFormatEnabledExists(format));
}

// Clear gives "*.*" and disables itself; with every list emptied Add To
// Presets is off; Add To Presets appends to the presets and saves them; a
// mask that does not compile keeps the dialog open with its message and
// applies no page.
TEST_F(FrameDirSessionTest, TheNameFilterPageClearsAddsPresetsAndRefusesABadMaskWithNothingApplied)
{
  MakeFolders();
  auto* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  TDirSession& session = *view->GetSession();
  session.GetFilters()->SetNameFilter("*.txt;-sub/");
  const int presets = GetDvPrefs().FilterPresetList().Count();
  Run(view, &TDirSessionNameFilterFrame::ClassRec, [&](TSessionDialog& D) {
    auto& page = Page<TDirSessionNameFilterFrame>(D);
    EXPECT_EQ(page.IncludeFilesEdit->Lines().Text(), "*.txt\n");
    EXPECT_EQ(page.ExcludeFoldersEdit->Lines().Text(), "sub\n");
    EXPECT_TRUE(page.DefaultBtn->Enabled());
    SaveShot(D.PageControl->Pages(D.FrameList().IndexOf(&TDirSessionNameFilterFrame::ClassRec)), "session-namefilter");
    page.DefaultBtn->Click();
    EXPECT_EQ(page.GetNameFilter(), "*.*");
    EXPECT_FALSE(page.DefaultBtn->Enabled());
    EXPECT_TRUE(page.PresetsNewBtn->Enabled());
    for (TUiMemo* m : {page.IncludeFilesEdit, page.IncludeFoldersEdit}) m->Lines().Clear();
    page.SomethingChanged();
    EXPECT_FALSE(page.PresetsNewBtn->Enabled());
    page.IncludeFilesEdit->Lines().SetText("*.c\n*.h\n");
    page.SomethingChanged();
    EXPECT_TRUE(page.PresetsNewBtn->Enabled());
    AnswerNext<TDirNameFilterPresetDialog>([](TDirNameFilterPresetDialog& P) {
      EXPECT_EQ(P.MaskEdit->Text(), "*.c;*.h");
      EXPECT_NE(P.LinkLbl, nullptr);
      P.NameEdit->ChangeText("C files");
      P.OkBtn->Click();
    });
    page.PresetsNewBtn->Click();
    EXPECT_TRUE(Settled());
  });
  EXPECT_EQ(session.GetFilters()->GetNameFilter(), "*.c;*.h");
  ASSERT_EQ(GetDvPrefs().FilterPresetList().Count(), presets + 1);
  // The view's Name Filter command opens the dialog on this page.
  std::string shown;
  Answers.Add("TSessionDialog", mrCancel, [&shown](TCustomForm& Form) {
    auto& dialog = dynamic_cast<TSessionDialog&>(Form);
    shown = dialog.PageControl->ActivePage()->Caption();
    dialog.CancelBtn->Click();
  });
  view->NameFilterExecute(nullptr);
  EXPECT_TRUE(Settled([&] {
    for (int i = 0; i < view->ComponentCount(); ++i)
      if (dynamic_cast<TSessionDialog*>(view->Components(i))) return false;
    return !shown.empty();
  }));
  EXPECT_EQ(shown, "Name Filters");
  EXPECT_EQ(GetDvPrefs().FilterPresetList().Strings(presets), FilterPresetOf("C files", "*.c;*.h"));

  // A bad mask: the message names it, the dialog stays, no page is applied.
  const std::string description = session.Description().Text();
  bool stayed = false;
  Run(
      view, &TDirSessionNameFilterFrame::ClassRec,
      [&](TSessionDialog& D) {
        Page<TDirSessionSpecsFrame>(D).DescriptionEdit->Lines().SetText("changed");
        Page<TDirSessionNameFilterFrame>(D).ExcludeFoldersEdit->Lines().SetText("[z-a]\n");
        D.PageControl->SetActivePageIndex(0);
        std::string message;
        Answers.AddDialog("", [&](QDialog& Box) {
          message = static_cast<QMessageBox&>(Box).text().toStdString();
          Box.reject();
        });
        D.OkBtn->Click();
        EXPECT_TRUE(Settled());
        Pump();
        EXPECT_NE(message.find("[z-a]"), std::string::npos) << message;
        stayed = D.Visible() && D.ModalResult() == mrNone;
        EXPECT_EQ(D.PageControl->ActivePageIndex(), D.FrameList().IndexOf(&TDirSessionNameFilterFrame::ClassRec));
        D.CancelBtn->Click();
      },
      false);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(session.GetFilters()->GetNameFilter(), "*.c;*.h");
  EXPECT_EQ(session.Description().Text(), description);
}

// The other filters: the dialog loads sizes in the largest exact unit,
// turns a days filter into a date filter, inserts expression elements, keeps
// the list on Cancel (also after Clone), saturates an oversized product;
// deleting the last line selects the new last one.
TEST_F(FrameDirSessionTest, TheOtherFilterDialogLoadsStoresAndCancelsAsTheListNeeds)
{
  MakeFolders();
  auto* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  TDirOtherFilterList& filters = view->GetSession()->GetFilters()->OtherFilters();
  filters.Add(&TDirLargerThanSizeFilterItem::ClassRec);
  static_cast<TDirSizeFilterItem*>(filters.GetItems(0))->SetSize(3 * 1024 * 1024);
  filters.Add(&TDirSmallerThanSizeFilterItem::ClassRec);
  static_cast<TDirSizeFilterItem*>(filters.GetItems(1))->SetSize(1536);
  filters.Add(&TDirNewerThanDaysFilterItem::ClassRec);
  static_cast<TDirDaysFilterItem*>(filters.GetItems(2))->SetDays(30);
  Run(view, &TDirSessionOtherFiltersFrame::ClassRec, [&](TSessionDialog& D) {
    auto& page = Page<TDirSessionOtherFiltersFrame>(D);
    TUiListBox& list = *page.OtherFiltersListBox;
    ASSERT_EQ(list.Items().Count(), 3);
    EXPECT_EQ(list.ItemIndex(), 0);
    struct TSize {
      int Row;
      std::int64_t Number;
      const char* Unit;
    };
    for (const TSize& c : {TSize{0, 3, "MB"}, TSize{1, 1536, "bytes"}}) {
      list.SetItemIndex(c.Row);
      AnswerNext<TDirOtherFilterItemDialog>([c](TDirOtherFilterItemDialog& F) {
        EXPECT_TRUE(F.KindSizeEdit->Checked());
        EXPECT_EQ(F.SizeEdit->Int64Value(), c.Number);
        EXPECT_EQ(F.SizeUnitEdit->Text(), c.Unit);
        F.CancelBtn->Click();
      });
      page.OtherFiltersEditBtn->Click();
      EXPECT_TRUE(Settled());
    }
    // Newer than 30 days, days unchecked: newer than the pickers' date.
    list.SetItemIndex(2);
    AnswerNext<TDirOtherFilterItemDialog>([this](TDirOtherFilterItemDialog& F) {
      EXPECT_TRUE(F.DateNewerEdit->Checked());
      EXPECT_TRUE(F.DateUseDaysEdit->Checked());
      EXPECT_EQ(F.DateDaysEdit->Position(), 30);
      SaveShot(&F, "otherfilter-date");
      ClickCheck(F.DateUseDaysEdit);
      EXPECT_TRUE(F.DateDateEdit->Visible());
      EXPECT_FALSE(F.DateDaysEdit->Visible());
      F.DateDateEdit->SetDate(EncodeDate(2024, 6, 1));
      F.DateTimeEdit->SetTime(EncodeTime(12, 0, 0, 0));
      F.OkBtn->Click();
    });
    page.OtherFiltersEditBtn->Click();
    EXPECT_TRUE(Settled());
    auto* date = dynamic_cast<TDirNewerThanDateFilterItem*>(page.OtherFilters->GetItems(2));
    ASSERT_NE(date, nullptr);
    EXPECT_DOUBLE_EQ(VtUTCToLocalTime(date->Date()), EncodeDate(2024, 6, 1) + EncodeTime(12, 0, 0, 0));
    EXPECT_EQ(list.Items().Strings(2), date->ToStr());

    // Clone, then Cancel: nothing added.
    list.SetItemIndex(0);
    AnswerNext<TDirOtherFilterItemDialog>([](TDirOtherFilterItemDialog& F) { F.CancelBtn->Click(); });
    page.OtherFiltersCloneBtn->Click();
    EXPECT_TRUE(Settled());
    EXPECT_EQ(page.OtherFilters->Count(), 3);
    EXPECT_EQ(list.Items().Count(), 3);

    // New: a content filter (excluding files without the text, the default) with "[]" inserted, then a larger-than size past the 64-bit range.
    AnswerNext<TDirOtherFilterItemDialog>([this](TDirOtherFilterItemDialog& F) {
      ClickRadio(F.KindContentEdit);
      EXPECT_TRUE(F.ContentPanel->Visible());
      EXPECT_FALSE(F.OkBtn->Enabled());
      Type(F.ContentFindStrEdit, "ab");
      F.ContentFindStrEdit->SetFocus();
      Settled({}, false);
      F.ContentFindStrEdit->SetSelStart(1);
      F.ContentFindStrEdit->SetSelLength(0);
      TMenuItem* charSet = nullptr;
      for (int i = 0; i < F.ContentFindREPopup->Items()->Count(); ++i)
        if (F.ContentFindREPopup->Items()->Items(i)->Caption() == "Character in Set ([])")
          charSet = F.ContentFindREPopup->Items()->Items(i);
      ASSERT_NE(charSet, nullptr);
      charSet->Click();
      EXPECT_EQ(F.ContentFindStrEdit->Text(), "a[]b");
      EXPECT_EQ(F.ContentFindStrEdit->SelStart(), 2);
      EXPECT_TRUE(F.ContentIsRegExpEdit->Checked());
      EXPECT_FALSE(F.ContentWholeWordsEdit->Enabled());
      SaveShot(&F, "otherfilter-content");
      F.OkBtn->Click();
    });
    page.OtherFiltersNewBtn->Click();
    EXPECT_TRUE(Settled());
    AnswerNext<TDirOtherFilterItemDialog>([this](TDirOtherFilterItemDialog& F) {
      ClickRadio(F.KindSizeEdit);
      EXPECT_FALSE(F.OkBtn->Enabled());  // smaller than 0
      ClickRadio(F.SizeLargerEdit);
      F.SizeEdit->SetInt64Value(std::numeric_limits<std::int64_t>::max() / 1024);
      F.SizeUnitEdit->SetItemIndex(3);
      F.EnableControls();
      EXPECT_TRUE(F.OkBtn->Enabled());
      SaveShot(&F, "otherfilter-size");
      F.OkBtn->Click();
    });
    page.OtherFiltersNewBtn->Click();
    EXPECT_TRUE(Settled());
    ASSERT_EQ(page.OtherFilters->Count(), 5);
    auto* content = dynamic_cast<TDirNonContentFilterItem*>(page.OtherFilters->GetItems(3));
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->FindText(), "a[]b");
    auto* larger = dynamic_cast<TDirLargerThanSizeFilterItem*>(page.OtherFilters->GetItems(4));
    ASSERT_NE(larger, nullptr);
    EXPECT_EQ(larger->Size(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(list.ItemIndex(), 4);
    SaveShot(D.PageControl->Pages(D.FrameList().IndexOf(&TDirSessionOtherFiltersFrame::ClassRec)), "session-otherfilters");

    // The Unix type panel, for the shots.
    AnswerNext<TDirOtherFilterItemDialog>([this](TDirOtherFilterItemDialog& F) {
      ClickRadio(F.KindUnixFileTypeEdit);
      EXPECT_TRUE(F.UnixFileTypeEdits[0]->Checked());
      ClickRadio(F.UnixFileTypeEdits[3]);
      SaveShot(&F, "otherfilter-unixtype");
      F.OkBtn->Click();
    });
    page.OtherFiltersNewBtn->Click();
    EXPECT_TRUE(Settled());
    EXPECT_NE(dynamic_cast<TDirUnixLinkFileTypeFilterItem*>(page.OtherFilters->GetItems(5)), nullptr);

    // Deleting the last line selects the new last one.
    list.SetItemIndex(5);
    page.OtherFiltersDeleteBtn->Click();
    EXPECT_EQ(list.Items().Count(), 5);
    EXPECT_EQ(list.ItemIndex(), 4);
  });
  ASSERT_EQ(filters.Count(), 5);
  EXPECT_NE(dynamic_cast<TDirNewerThanDateFilterItem*>(filters.GetItems(2)), nullptr);
  EXPECT_NE(Saved(view).find("TDirLargerThanSizeFilterItem"), std::string::npos);
}

// The alignment override dialog: OK waits for both names, "[]" and "()"
// leave the caret inside, an invalid expression keeps the dialog with its
// message; editing changes the item in place, adding appends.
TEST_F(FrameDirSessionTest, TheAlignmentOverrideDialogEditsInPlaceAddsAtTheEndAndRefusesBadExpressions)
{
  MakeFolders();
  auto* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  TDirAlignWithList& rules = view->GetSession()->GetRules().AlignWiths();
  rules.Add(&TDirAlignWithItem::ClassRec);
  rules.Items(0)->SetFindStr("a.txt");
  rules.Items(0)->SetReplaceStr("b.txt");
  const auto insert = [](TUiPopupMenu* Popup, const std::string& Caption) {
    for (int i = 0; i < Popup->Items()->Count(); ++i)
      if (Popup->Items()->Items(i)->Caption() == Caption) Popup->Items()->Items(i)->Click();
  };
  Run(view, &TDirSessionMiscFrame::ClassRec, [&](TSessionDialog& D) {
    auto& misc = Page<TDirSessionMiscFrame>(D);
    ASSERT_EQ(misc.AlignWithsTable->Items().Count(), 1);
    // Edit in place, swapping the side.
    AnswerNext<TDirAlignWithItemDialog>([&](TDirAlignWithItemDialog& A) {
      EXPECT_EQ(A.FindStrEdit->Text(), "a.txt");
      EXPECT_TRUE(A.LeftIsSrcEdit->Checked());
      EXPECT_TRUE(A.OkBtn->Enabled());
      ClickRadio(A.RightIsSrcEdit);
      A.PathMaskEdit->ChangeText("sub");
      A.OkBtn->Click();
    });
    misc.AlignWithsEditBtn->Click();
    EXPECT_TRUE(Settled());
    ASSERT_EQ(misc.AlignWiths->Count(), 1);
    EXPECT_FALSE(misc.AlignWiths->Items(0)->LeftIsSrc());
    EXPECT_EQ(misc.AlignWiths->Items(0)->PathMask(), "sub");
    // New: OK off until both names; carets; a bad expression stays.
    AnswerNext<TDirAlignWithItemDialog>([&](TDirAlignWithItemDialog& A) {
      EXPECT_TRUE(A.LeftIsSrcEdit->Checked());
      EXPECT_FALSE(A.OkBtn->Enabled());
      Type(A.FindStrEdit, "x");
      EXPECT_FALSE(A.OkBtn->Enabled());
      Type(A.ReplaceStrEdit, "y");
      EXPECT_TRUE(A.OkBtn->Enabled());
      Type(A.FindStrEdit, "");
      A.FindStrEdit->SetFocus();
      insert(A.FindREPopup, "Tagged Expression (())");
      EXPECT_EQ(A.FindStrEdit->Text(), "()");
      EXPECT_EQ(A.FindStrEdit->SelStart(), 1);
      EXPECT_TRUE(A.IsRegExpEdit->Checked());
      A.FindStrEdit->SetSelStart(2);
      A.FindStrEdit->SetSelLength(0);
      insert(A.FindREPopup, "Character in Set ([])");
      EXPECT_EQ(A.FindStrEdit->Text(), "()[]");
      EXPECT_EQ(A.FindStrEdit->SelStart(), 3);
      SaveShot(&A, "alignwith-item");
      std::string message;
      Answers.AddDialog("", [&message](QDialog& Box) {
        message = static_cast<QMessageBox&>(Box).text().toStdString();
        Box.reject();
      });
      A.OkBtn->Click();
      EXPECT_TRUE(Settled({}, false));
      Pump();
      EXPECT_FALSE(message.empty());
      EXPECT_TRUE(A.Visible());
      A.FindStrEdit->ChangeText("(.*)\\.txt");
      A.ReplaceStrEdit->ChangeText("$1.bak");
      A.OkBtn->Click();
    });
    misc.AlignWithsNewBtn->Click();
    EXPECT_TRUE(Settled());
    ASSERT_EQ(misc.AlignWiths->Count(), 2);
    EXPECT_EQ(misc.AlignWiths->Items(1)->FindText(), "(.*)\\.txt");
    EXPECT_TRUE(misc.AlignWiths->Items(1)->IsRegExp());
    EXPECT_EQ(misc.AlignWithsTable->GetItemIndex(), 1);
    EXPECT_TRUE(misc.DirConfirmCancelOps());
    SaveShot(D.PageControl->Pages(D.FrameList().IndexOf(&TDirSessionMiscFrame::ClassRec)), "session-misc-overrides");
  });
  ASSERT_EQ(rules.Count(), 2);
  EXPECT_FALSE(rules.Items(0)->LeftIsSrc());
  EXPECT_EQ(rules.Items(1)->ReplaceText(), "$1.bak");
}

// The preset dialog: OK waits for a mask (the name may stay empty); with
// HideLink it is shorter and has no link. It is the settings window's editor.
TEST_F(FrameDirSessionTest, ThePresetDialogWaitsForAMaskAndHidesItsLinkWhenAsked)
{
  int heights[2] = {0, 0};
  for (const bool hide : {false, true}) {
    std::optional<bool> ok;
    std::string name, mask;
    AnswerNext<TDirNameFilterPresetDialog>([&](TDirNameFilterPresetDialog& P) {
      heights[hide] = P.ClientHeight();
      EXPECT_EQ(P.LinkLbl == nullptr, hide);
      if (P.LinkLbl) {
        EXPECT_EQ(P.LinkLbl->Caption(), "To manage list, use <a href=\"\">Duvessa > Settings > Tweaks</a>");
      }
      EXPECT_FALSE(P.OkBtn->Enabled());
      P.MaskEdit->ChangeText("*.md");
      EXPECT_TRUE(P.OkBtn->Enabled());
      SaveShot(&P, hide ? "namefilterpreset-nolink" : "namefilterpreset");
      P.OkBtn->Click();
    });
    TDirNameFilterPresetDialog::ShowModalAsyncEx(nullptr, "", "", hide,
                                                 [&](bool Ok, const std::string& N, const std::string& M) {
                                                   ok = Ok;
                                                   name = N;
                                                   mask = M;
                                                 });
    ASSERT_TRUE(Settled([&] { return ok.has_value(); }));
    EXPECT_TRUE(*ok);
    EXPECT_EQ(name, "");
    EXPECT_EQ(mask, "*.md");
  }
  EXPECT_LT(heights[1], heights[0]);
  // The settings window's New and Edit of a preset: this dialog, without the link to it.
  ASSERT_TRUE(static_cast<bool>(DvFilterPresetEditor()));
  AnswerNext<TDirNameFilterPresetDialog>([](TDirNameFilterPresetDialog& P) {
    EXPECT_EQ(P.LinkLbl, nullptr);
    EXPECT_EQ(P.NameEdit->Text(), "Docs");
    EXPECT_EQ(P.MaskEdit->Text(), "*.md");
    P.MaskEdit->ChangeText("*.md;*.txt");
    P.OkBtn->Click();
  });
  std::optional<std::string> edited;
  DvFilterPresetEditor()(nullptr, "Docs", "*.md", [&](bool Ok, const std::string& N, const std::string& M) {
    edited = Ok ? N + "|" + M : std::string("cancelled");
  });
  ASSERT_TRUE(Settled([&] { return edited.has_value(); }));
  EXPECT_EQ(*edited, "Docs|*.md;*.txt");
}

namespace {
// The relative paths find(1) lists below Root for Args.
std::set<std::string> FindPaths(const std::string& Root, const std::string& Args)
{
  std::set<std::string> out;
  const std::string command = "cd '" + Root + "' && find . -type f " + Args;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char line[4096];
  while (fgets(line, sizeof line, pipe)) {
    std::string path = line;
    if (!path.empty() && path.back() == '\n') path.pop_back();
    out.insert(path.substr(2));
  }
  pclose(pipe);
  return out;
}
void SetModified(const std::string& Path, int Year, int Month, int Day)
{
  std::tm t{};
  t.tm_year = Year - 1900;
  t.tm_mon = Month - 1;
  t.tm_mday = Day;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  const std::time_t when = std::mktime(&t);
  const utimbuf times{when, when};
  utime(Path.c_str(), &times);
}
}  // namespace

// Name, size and date filters set through the pages leave exactly the files
// find lists with -name, -size and -newermt.
TEST_F(FrameDirSessionTest, FiltersSetThroughThePagesLeaveWhatFindLists)
{
  struct TFile {
    const char* Path;
    int Size;
    int Year;
  };
  const std::vector<TFile> files{{"a.txt", 10, 2020},        {"big.txt", 5000, 2020},    {"new.txt", 10, 2025},
                                 {"b.log", 10, 2020},        {"sub/c.txt", 1024, 2021},  {"sub/d.txt", 1025, 2021},
                                 {"sub/e.dat", 20, 2021},    {"sub/deep/f.txt", 3, 2019}, {"sub/deep/g.txt", 3, 2026}};
  for (const char* side : {"L", "R"})
    for (const TFile& f : files) {
      const std::string path = std::string(side) + "/" + f.Path;
      MakeFile(path, std::string(static_cast<std::size_t>(f.Size), 'x'));
      SetModified(Folder.File(path), f.Year, 3, 1);
    }
  auto* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  Run(view, &TDirSessionNameFilterFrame::ClassRec, [&](TSessionDialog& D) {
    Page<TDirSessionNameFilterFrame>(D).IncludeFilesEdit->Lines().SetText("*.txt\n");
    auto& other = Page<TDirSessionOtherFiltersFrame>(D);
    AnswerNext<TDirOtherFilterItemDialog>([](TDirOtherFilterItemDialog& F) {
      ClickRadio(F.KindSizeEdit);
      ClickRadio(F.SizeLargerEdit);
      F.SizeEdit->SetInt64Value(1);
      F.SizeUnitEdit->SetItemIndex(1);
      F.EnableControls();
      F.OkBtn->Click();
    });
    other.OtherFiltersNewBtn->Click();
    EXPECT_TRUE(Settled());
    AnswerNext<TDirOtherFilterItemDialog>([](TDirOtherFilterItemDialog& F) {
      ClickRadio(F.DateNewerEdit);
      ClickCheck(F.DateUseDaysEdit);
      F.DateDateEdit->SetDate(EncodeDate(2024, 6, 1));
      F.DateTimeEdit->SetTime(EncodeTime(0, 0, 0, 0));
      F.OkBtn->Click();
    });
    other.OtherFiltersNewBtn->Click();
    EXPECT_TRUE(Settled());
  });
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  Pump();
  TDirTree& tree = view->GetSession()->Tree();
  std::set<std::string> rows;
  for (PVtNode n = tree.NextVisible(true, nullptr); n; n = tree.NextVisible(true, n))
    if (IVfsEntry* e = tree.GetEntry(n, dsLeft); e && !tree.GetIsFolder(n))
      rows.insert(tree.GetPath(n, dsLeft).substr(2) + e->Name());
  const std::set<std::string> found = FindPaths(Folder.File("L"), "-name '*.txt' ! -size +1024c ! -newermt '2024-06-01 00:00:00'");
  EXPECT_EQ(found, (std::set<std::string>{"a.txt", "sub/c.txt", "sub/deep/f.txt"}));
  EXPECT_EQ(rows, found);
}

// Folders dropped onto the folder paths page in the home view's manage panel
// fill the field under the drop first, then the other base folders in side
// order.
TEST_F(FrameDirSessionTest, FoldersDroppedOntoTheHomePanelsFolderPathsPageFillItsFields)
{
  {
    TDirCompareSession saved;
    saved.New(nullptr);
    saved.Save("Dropped");
  }
  auto* form = new TViewForm(&THomeView::ClassRec, false, 0);
  form->SetBounds(40, 40, 900, 640);
  BringWindowToFront(form);
  Pump();
  auto* home = dynamic_cast<THomeView*>(form->ActiveView);
  ASSERT_NE(home, nullptr);
  TUiTreeNode* node = nullptr;
  for (TUiTreeNode* n = home->SessionsTreeView->GetItems().GetFirstNode(); n && !node; n = n->GetNext())
    if (n->Text() == "Dropped") node = n;
  ASSERT_NE(node, nullptr);
  node->MakeVisible();
  home->SessionsTreeView->ClearSelection();
  home->SessionsTreeView->ChangeSelected(node);
  home->ManageInit(nullptr);
  home->EnableControls();
  home->SessionsEditClick(nullptr);
  Pump();
  auto* specs = dynamic_cast<TDirSessionSpecsFrame*>(home->SessionFrames().Items(0));
  ASSERT_NE(specs, nullptr);
  TStringList folders;
  for (const char* f : {"/d/one", "/d/two", "/d/three"}) folders.Add(f);
  const TPoint p = home->ScreenToClient(specs->RightEdit->Field().ClientToScreen(TPoint{3, 3}));
  home->DropFiles(p.X, p.Y, folders, true);
  EXPECT_EQ(specs->RightEdit->Text(), "/d/one");
  EXPECT_EQ(specs->LeftEdit->Text(), "/d/two");
  // A compare has no center or output side to take the third.
  EXPECT_FALSE(specs->CenterEdit->Visible());
}
