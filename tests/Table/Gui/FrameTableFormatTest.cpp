// The table format's pages in the single-format dialog over the real store
// (each save read back from the formats file by a fresh store), and the
// view's cell-format and regional override dialogs opened from the info
// bars on real files: what the controls show, what is stored, a character
// beyond U+FFFF refused, and screenshots in the light and dark appearance.
#include "ViewTableTestFixture.h"

#include "DlgFileFormat.h"
#include "DlgFileFormatManager.h"
#include "DlgTableFmt.h"
#include "DlgTableRgn.h"
#include "FrameTableFmt.h"
#include "FrameTableFormat.h"
#include "FrameTableRgn.h"
#include "TableContent.h"
#include "TableFormat.h"
#include "UiComCtrls.h"
#include "UiListBox.h"
#include "UiSpeedBar.h"
#include "UiSpecCtrls.h"

#include <functional>
#include <optional>

namespace {

// A character beyond U+FFFF (MUSICAL SYMBOL G CLEF).
const std::string TableWideChar = "\xF0\x9D\x84\x9E";

TVtCellFmt TableDelimited(std::initializer_list<char16_t> Delimiters, char16_t Quote = u'"')
{
  TVtCellFmt fmt;
  for (const char16_t ch : Delimiters) fmt.Delimiters.Add(ch);
  fmt.Quote = Quote;
  return fmt;
}

void TableShot(TCustomForm& Form, const std::string& Name)
{
  TFvShots shots;
  for (const bool dark : {false, true}) {
    FvSetAppearance(*shots.Images, dark);
    FvProcess(40);
    const QString path = shots.Folder + "/" + QString::fromStdString(Name) + (dark ? "-dark.png" : "-light.png");
    EXPECT_TRUE(Form.Widget()->grab().toImage().save(path)) << path.toStdString();
  }
  FvSetAppearance(*shots.Images, false);
  FvProcess();
}

}  // namespace

class FrameTableFormatTest : public ViewTableTest {
protected:
  static void SaveFormat(const std::string& Name, const std::string& Mask, const TVtCellFmt& Fmt)
  {
    std::unique_ptr<TFileFormat> format = TTableFormat::ClassRec.CreateFormat();
    format->SetMask(Mask);
    dynamic_cast<TTableFormat&>(*format).SetFmt(Fmt);
    format->Save(Name);
  }
  // The format as the formats file holds it: a new store read from disk
  // replaces the one in use.
  static std::unique_ptr<TTableFormat> Saved(const std::string& Name)
  {
    auto store = std::make_unique<TFileFormatManager>();
    store->LoadGlobal();
    SetFileFormatManager(std::move(store));
    std::unique_ptr<TFileFormat> format = TTableFormat::ClassRec.CreateFormat();
    format->Open(Name);
    return std::unique_ptr<TTableFormat>(dynamic_cast<TTableFormat*>(format.release()));
  }

  // The single-format dialog over Name; Body runs while it shows and
  // answers true to apply with OK.
  void WithDialog(const std::string& Name, const std::function<bool(TFileFormatDialog&)>& Body)
  {
    auto* dialog = new TFileFormatDialog(nullptr);
    dialog->Autorelease();
    dialog->Init(&TTableFormat::ClassRec, Name);
    std::optional<TModalResult> result;
    Answers.Add("TFileFormatDialog", mrNone, [&, dialog](TCustomForm&) {
      if (Body(*dialog)) dialog->OkBtn->Click();
      if (dialog->ModalResult() == mrNone) dialog->SetModalResult(mrCancel);
    });
    dialog->ShowModalAsync(TVtModalResultProc([&](TModalResult R) { result = R; }));
    EXPECT_TRUE(FvUntil([&] { return result.has_value() && Answers.Answers.empty(); }));
    FvProcess();
  }
  template <class T>
  static T* Page(TFileFormatDialog& Dialog)
  {
    return dynamic_cast<T*>(Dialog.FrameList().ItemOf(&T::ClassRec));
  }
  static void ShowPage(TFileFormatDialog& Dialog, const TSettingsFrame* Page)
  {
    for (int i = 0; i < Dialog.FrameList().Count(); ++i)
      if (Dialog.FrameList().Items(i) == Page) Dialog.PageControl->SetActivePageIndex(i);
    FvProcess();
  }
  static void Choose(TUiComboBox* Box, const std::string& Text)
  {
    const int index = Box->Items().IndexOf(Text);
    ASSERT_GE(index, 0) << Text;
    Box->ChangeItemIndex(index);
  }

  // Waits for the session's reprocessing after an override.
  static void WaitForJobs(TCountedTableView* View, int Finished)
  {
    EXPECT_TRUE(FvUntil([View, Finished] { return View->Finished > Finished; }));
    FvUntil([View] { return View->GetSession()->GetAllJobStatus() != jcsRunning; });
    FvProcess();
  }

  TDvSessionAnswers Answers;
};

// The Type page: delimiters shown from the format, the options and the first
// line, what each edit stores; Detect; the widths; a refused character.
TEST_F(FrameTableFormatTest, TypePageShowsAndStoresTheCellFormat)
{
  SaveFormat("Bars", "*.bars", TableDelimited({u'\t', u'|'}));
  WithDialog("Bars", [&](TFileFormatDialog& Dialog) {
    // The table's pages after the general one, in order.
    std::vector<std::string> names;
    for (int i = 0; i < Dialog.FrameList().Count(); ++i) names.push_back(std::string(Dialog.FrameList().Items(i)->ClassType()->Name));
    EXPECT_EQ(names, (std::vector<std::string>{"TTableFormatConversionFrame", "TTableFormatTypeFrame",
                                               "TTableFormatRegionalFrame"}));
    auto* page = Page<TTableFormatTypeFrame>(Dialog);
    EXPECT_EQ(page->Caption(), "Type");
    TTableFmtFrame& f = *page->FmtFrame;
    EXPECT_FALSE(f.DetectEdit->Checked());
    EXPECT_TRUE(f.DelimitedEdit->Checked());
    EXPECT_TRUE(f.DlmUseTabEdit->Checked());
    EXPECT_FALSE(f.DlmUseCommaEdit->Checked());
    EXPECT_TRUE(f.DlmUseOtherDelimEdit->Checked());
    EXPECT_EQ(f.DlmOtherDelimEdit->Text(), "|");
    EXPECT_TRUE(f.DlmUseQuoteEdit->Checked());
    EXPECT_EQ(f.DlmOtherQualifierEdit->Text(), ":");
    EXPECT_EQ(page->FirstKindEdit->Text(), "Detect");
    ShowPage(Dialog, page);
    TableShot(Dialog, "format-type-page");
    // Semicolon too, apostrophes, consecutive delimiters as one, column names.
    f.DlmUseSemicolonEdit->ClickChecked(true);
    f.DlmUseApostropheEdit->ClickChecked(true);
    f.DlmIgnoreMultipleDelimsEdit->ClickChecked(true);
    Choose(page->FirstKindEdit, "Column names");
    return true;
  });
  {
    std::unique_ptr<TTableFormat> saved = Saved("Bars");
    EXPECT_EQ(saved->Fmt(), TableDelimited({u'\t', u';', u'|'}, u'\''));
    EXPECT_TRUE(saved->DlmIgnoreMultipleDelims());
    EXPECT_EQ(saved->FirstKind(), firstNames);
  }

  // Two other characters: only one is shown, a save drops the other.
  SaveFormat("Hash", "*.hash", TableDelimited({u'#', u'|'}));
  WithDialog("Hash", [&](TFileFormatDialog& Dialog) {
    TTableFmtFrame& f = *Page<TTableFormatTypeFrame>(Dialog)->FmtFrame;
    EXPECT_EQ(f.DlmOtherDelimEdit->Text(), "|");
    EXPECT_TRUE(f.DlmUseOtherDelimEdit->Checked());
    return true;
  });
  EXPECT_EQ(Saved("Hash")->Fmt(), TableDelimited({u'|'}));

  // No delimiter checked stores the comma.
  WithDialog("Hash", [&](TFileFormatDialog& Dialog) {
    Page<TTableFormatTypeFrame>(Dialog)->FmtFrame->DlmUseOtherDelimEdit->ClickChecked(false);
    return true;
  });
  EXPECT_EQ(Saved("Hash")->Fmt(), TableDelimited({u','}));

  // Fixed widths: parsed, bad fields dropped; cleared, one column of 65536,
  // which shows again as an empty edit.
  WithDialog("Hash", [&](TFileFormatDialog& Dialog) {
    TTableFmtFrame& f = *Page<TTableFormatTypeFrame>(Dialog)->FmtFrame;
    f.FixedEdit->ClickChecked(true);
    EXPECT_TRUE(f.FxdPanel->Visible());
    EXPECT_FALSE(f.DlmPanel->Visible());
    f.FxdWidthsEdit->ChangeText("4; 0;x;12;3000000000");
    return true;
  });
  EXPECT_EQ(Saved("Hash")->Fmt().Widths, (TVtIntegerDynArray{4, 12}));
  WithDialog("Hash", [&](TFileFormatDialog& Dialog) {
    TTableFmtFrame& f = *Page<TTableFormatTypeFrame>(Dialog)->FmtFrame;
    EXPECT_TRUE(f.FixedEdit->Checked());
    EXPECT_EQ(f.FxdWidthsEdit->Text(), "4;12");
    // The first-line panel follows the shorter fixed-width layout.
    auto* page = Page<TTableFormatTypeFrame>(Dialog);
    EXPECT_EQ(page->FirstKindPanel->Top(), f.Top() + f.Height());
    ShowPage(Dialog, page);
    TableShot(Dialog, "format-type-page-fixed");
    f.FxdWidthsEdit->ChangeText("");
    return true;
  });
  EXPECT_EQ(Saved("Hash")->Fmt().Widths, TableDefaultWidths());
  WithDialog("Hash", [&](TFileFormatDialog& Dialog) {
    TTableFmtFrame& f = *Page<TTableFormatTypeFrame>(Dialog)->FmtFrame;
    EXPECT_TRUE(f.FixedEdit->Checked());
    EXPECT_EQ(f.FxdWidthsEdit->Text(), "");
    // Detect selects Delimited and disables both layouts, not the options.
    f.DetectEdit->ClickChecked(true);
    EXPECT_TRUE(f.DelimitedEdit->Checked());
    EXPECT_TRUE(f.DlmPanel->Visible());
    EXPECT_FALSE(f.DelimitedEdit->Enabled());
    EXPECT_FALSE(f.FixedEdit->Enabled());
    EXPECT_FALSE(f.DlmPanel->Enabled());
    EXPECT_FALSE(f.FxdPanel->Enabled());
    EXPECT_FALSE(f.DlmUseCommaEdit->Enabled());
    EXPECT_TRUE(f.DlmIgnoreMultipleDelimsEdit->Enabled());
    EXPECT_TRUE(f.DlmTrimWSEdit->Enabled());
    f.DlmTrimWSEdit->ClickChecked(true);
    return true;
  });
  {
    std::unique_ptr<TTableFormat> saved = Saved("Hash");
    EXPECT_TRUE(saved->Fmt().GetIsEmpty());
    EXPECT_TRUE(saved->DlmTrimWS());
  }

  // A character beyond U+FFFF is refused: the hint shows, the cell format
  // is kept as it was, never half a surrogate pair.
  SaveFormat("Wide", "*.wide", TableDelimited({u';'}, 0));
  WithDialog("Wide", [&](TFileFormatDialog& Dialog) {
    TTableFmtFrame& f = *Page<TTableFormatTypeFrame>(Dialog)->FmtFrame;
    EXPECT_TRUE(f.DlmUseNoneQualifierEdit->Checked());
    f.DlmUseOtherDelimEdit->ClickChecked(true);
    f.DlmOtherDelimEdit->ChangeText(TableWideChar);
    EXPECT_FALSE(f.IsValid());
    EXPECT_TRUE(f.CharHintLbl->Visible());
    EXPECT_EQ(f.GetValue(), TableDelimited({u';'}, 0));
    EXPECT_FALSE(Dialog.OkBtn->Enabled());
    TableShot(Dialog, "format-type-page-refused");
    f.DlmUseOtherQualifierEdit->ClickChecked(true);
    f.DlmOtherQualifierEdit->ChangeText(TableWideChar);
    return true;
  });
  EXPECT_EQ(Saved("Wide")->Fmt(), TableDelimited({u';'}, 0));
  WithDialog("Wide", [&](TFileFormatDialog& Dialog) {
    TTableFmtFrame& f = *Page<TTableFormatTypeFrame>(Dialog)->FmtFrame;
    f.DlmUseOtherDelimEdit->ClickChecked(true);
    f.DlmOtherDelimEdit->ChangeText("\xC2\xA7");  // the section sign, within 16 bits
    EXPECT_TRUE(f.IsValid());
    EXPECT_FALSE(f.CharHintLbl->Visible());
    return true;
  });
  EXPECT_EQ(Saved("Wide")->Fmt(), TableDelimited({u';', u'\u00A7'}, 0));
}

// The Conversion page's extractions and the Regional page.
TEST_F(FrameTableFormatTest, ConversionAndRegionalPages)
{
  SaveFormat("Pages", "*.pages", TableDelimited({u','}));
  WithDialog("Pages", [&](TFileFormatDialog& Dialog) {
    auto* conversion = Page<TTableFormatConversionFrame>(Dialog);
    auto* regional = Page<TTableFormatRegionalFrame>(Dialog);
    EXPECT_NE(conversion, nullptr);
    EXPECT_NE(regional, nullptr);
    if (!conversion || !regional) return false;
    EXPECT_EQ(conversion->Names(static_cast<std::int32_t>(TTableConvertKind::convertMSExcel)),
              "Extract Microsoft Excel table");
    Choose(conversion->ConvertKindEdit, "Extract HTML table(s)");
    EXPECT_EQ(conversion->ConvertLoadAppEdit->Text(), "<built-in>");
    EXPECT_TRUE(conversion->ConvertNoEditEdit->Checked());
    EXPECT_EQ(conversion->ConvertSaveAppEdit->Text(), "");
    ShowPage(Dialog, conversion);
    TableShot(Dialog, "format-conversion-page");

    EXPECT_EQ(regional->Caption(), "Regional");
    TTableRgnFrame& r = *regional->RgnFrame;
    // The system's, showing MDY "/" "." ",".
    EXPECT_TRUE(r.UseSystemEdit->Checked());
    EXPECT_FALSE(r.DecimalSeparatorEdit->Enabled());
    EXPECT_EQ(r.DecimalSeparatorEdit->Text(), ".");
    EXPECT_EQ(r.ThousandSeparatorEdit->Text(), ",");
    EXPECT_EQ(r.DateSeparatorEdit->Text(), "/");
    EXPECT_EQ(r.DateOrderEdit->Text(), "MDY");
    r.UseSystemEdit->ClickChecked(false);
    EXPECT_TRUE(r.DecimalSeparatorEdit->Enabled());
    r.DecimalSeparatorEdit->ChangeText(",");
    r.ThousandSeparatorEdit->ChangeText(".");
    Choose(r.DateOrderEdit, "DMY");
    r.DateSeparatorEdit->ChangeText(".");
    ShowPage(Dialog, regional);
    TableShot(Dialog, "format-regional-page");
    return true;
  });
  {
    std::unique_ptr<TTableFormat> saved = Saved("Pages");
    EXPECT_EQ(saved->GetConvertKind(), TTableConvertKind::convertHTMLTable);
    EXPECT_EQ(saved->Rgn(), (TTableRgn{dateDMY, u'.', u',', u'.'}));
  }
  // A refused separator leaves the settings as they were; a blank one makes
  // them the system's.
  WithDialog("Pages", [&](TFileFormatDialog& Dialog) {
    TTableRgnFrame& r = *Page<TTableFormatRegionalFrame>(Dialog)->RgnFrame;
    EXPECT_FALSE(r.UseSystemEdit->Checked());
    EXPECT_EQ(r.DateOrderEdit->Text(), "DMY");
    r.DateSeparatorEdit->ChangeText(TableWideChar);
    EXPECT_FALSE(r.IsValid());
    EXPECT_TRUE(r.CharHintLbl->Visible());
    return true;
  });
  EXPECT_EQ(Saved("Pages")->Rgn(), (TTableRgn{dateDMY, u'.', u',', u'.'}));
  WithDialog("Pages", [&](TFileFormatDialog& Dialog) {
    Page<TTableFormatRegionalFrame>(Dialog)->RgnFrame->ThousandSeparatorEdit->ChangeText("");
    return true;
  });
  EXPECT_TRUE(Saved("Pages")->Rgn().GetIsEmpty());
}

// A page refusing a character keeps OK from applying: OK is disabled while
// any page refuses, OK refused shows the refusing page and closes nothing;
// corrected, OK is enabled again and applying stores the corrected value.
TEST_F(FrameTableFormatTest, ARefusedCharacterDisablesOkUntilItIsCorrected)
{
  SaveFormat("Refused", "*.refused", TableDelimited({u';'}));
  WithDialog("Refused", [&](TFileFormatDialog& Dialog) {
    auto* type = Page<TTableFormatTypeFrame>(Dialog);
    auto* regional = Page<TTableFormatRegionalFrame>(Dialog);
    TTableFmtFrame& f = *type->FmtFrame;
    TTableRgnFrame& r = *regional->RgnFrame;
    EXPECT_TRUE(Dialog.OkBtn->Enabled());
    EXPECT_EQ(Dialog.FrameList().RefusingIndex(), -1);
    f.DlmUseOtherDelimEdit->ClickChecked(true);
    f.DlmOtherDelimEdit->ChangeText(TableWideChar);
    EXPECT_FALSE(Dialog.OkBtn->Enabled());
    EXPECT_EQ(type->Refusal(), "Only characters up to U+FFFF can be used.");
    // The regional page refuses too: correcting the type page is not enough.
    r.UseSystemEdit->ClickChecked(false);
    r.DecimalSeparatorEdit->ChangeText(TableWideChar);
    f.DlmOtherDelimEdit->ChangeText("|");
    EXPECT_TRUE(type->Refusal().empty());
    EXPECT_FALSE(Dialog.OkBtn->Enabled());
    ShowPage(Dialog, type);
    Dialog.OKClick(nullptr);
    EXPECT_EQ(Dialog.ModalResult(), mrNone);
    EXPECT_EQ(Dialog.FrameList().Items(Dialog.PageControl->ActivePageIndex()), regional);
    EXPECT_TRUE(r.CharHintLbl->Visible());
    TableShot(Dialog, "format-regional-page-refused");
    r.DecimalSeparatorEdit->ChangeText(",");
    r.ThousandSeparatorEdit->ChangeText(".");
    EXPECT_TRUE(Dialog.OkBtn->Enabled());
    return true;
  });
  std::unique_ptr<TTableFormat> saved = Saved("Refused");
  EXPECT_EQ(saved->Fmt(), TableDelimited({u';', u'|'}));
  EXPECT_EQ(saved->Rgn(), (TTableRgn{dateMDY, u'/', u',', u'.'}));
}

// The info bar's format item opens the cell-format override: a semicolon
// file read as comma-delimited aligns by cells once overridden, and "Don't
// override" removes the override again. The regional item opens the
// regional override.
TEST_F(FrameTableFormatTest, InfoBarOverridesChangeTheComparison)
{
  SaveFormat("Commas", "*.semi", TableDelimited({u','}));
  TCountedTableView* view = NewTableView();
  LoadTable(view, {{fsLeft, Write("left.semi", "id;name;price\n1;apple;1.25\n2;pear;2.50\n")},
                   {fsRight, Write("right.semi", "id;name;price\n1;apple;1.30\n2;pear;2.50\n")}});
  TTableSession* session = view->GetSession();
  TUiSpeedBar* bar = view->Specs().InfoBars[fsLeft];
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Text(TableInfoFmt), "Comma");
  EXPECT_TRUE(bar->AllowClick(TableInfoFmt));
  EXPECT_TRUE(bar->AllowClick(TableInfoRgn));
  EXPECT_EQ(session->GetMap().GetColCount(0), 1);

  // Semicolons on both sides: three columns, only the price differs.
  for (const TFile2Side side : {fsLeft, fsRight}) {
    bool answered = false;
    Answers.Add("TTableFmtDialog", mrNone, [&, side](TCustomForm& W) {
      auto& dialog = dynamic_cast<TTableFmtDialog&>(W);
      TTableFmtFrame& f = *dialog.Frame;
      EXPECT_EQ(dialog.Caption(), "Type");
      EXPECT_EQ(f.DetectEdit->Caption(), "&Don't override");
      EXPECT_EQ(f.DlmIgnoreMultipleDelimsEdit, nullptr);
      EXPECT_EQ(f.DlmTrimWSEdit, nullptr);
      // No override yet: the side's effective format shown under it.
      EXPECT_TRUE(f.DetectEdit->Checked());
      EXPECT_TRUE(f.DlmUseCommaEdit->Checked());
      f.DetectEdit->ClickChecked(false);
      f.DlmUseCommaEdit->ClickChecked(false);
      f.DlmUseSemicolonEdit->ClickChecked(true);
      // A character beyond U+FFFF disables OK until it goes.
      f.DlmUseOtherDelimEdit->ClickChecked(true);
      f.DlmOtherDelimEdit->ChangeText(TableWideChar);
      EXPECT_FALSE(dialog.OkBtn->Enabled());
      EXPECT_TRUE(f.CharHintLbl->Visible());
      if (side == fsLeft) TableShot(dialog, "fmt-override-dialog-refused");
      f.DlmOtherDelimEdit->ChangeText("|");
      f.DlmUseOtherDelimEdit->ClickChecked(false);
      EXPECT_TRUE(dialog.OkBtn->Enabled());
      if (side == fsLeft) TableShot(dialog, "fmt-override-dialog");
      answered = true;
      dialog.OkBtn->Click();
    });
    const int finished = view->Finished;
    view->SpecInfoFmtClick(view->Specs().InfoBars[side]);
    EXPECT_TRUE(FvUntil([&] { return answered; }));
    WaitForJobs(view, finished);
    EXPECT_EQ(session->GetCon(side)->FmtAlt(), TableDelimited({u';'}));
  }
  EXPECT_EQ(bar->Text(TableInfoFmt), "Semicolon");
  ASSERT_EQ(session->GetMap().GetColCount(0), 3);
  EXPECT_EQ(session->GetCellStr(fsLeft, 0, TVtInteger2Pos{1, 2}), "1.25");
  EXPECT_EQ(session->GetCellStr(fsRight, 0, TVtInteger2Pos{1, 2}), "1.30");

  // "Don't override" on the left: its override goes, it is read as commas.
  {
    bool answered = false;
    Answers.Add("TTableFmtDialog", mrNone, [&](TCustomForm& W) {
      auto& dialog = dynamic_cast<TTableFmtDialog&>(W);
      EXPECT_FALSE(dialog.Frame->DetectEdit->Checked());
      EXPECT_TRUE(dialog.Frame->DlmUseSemicolonEdit->Checked());
      dialog.Frame->DetectEdit->ClickChecked(true);
      answered = true;
      dialog.OkBtn->Click();
    });
    const int finished = view->Finished;
    view->SpecInfoFmtClick(bar);
    EXPECT_TRUE(FvUntil([&] { return answered; }));
    WaitForJobs(view, finished);
    EXPECT_TRUE(session->GetCon(fsLeft)->FmtAlt().GetIsEmpty());
    EXPECT_EQ(bar->Text(TableInfoFmt), "Comma");
  }

  // The regional override: shown under "Don't override", applied on OK.
  {
    bool answered = false;
    Answers.Add("TTableRgnDialog", mrNone, [&](TCustomForm& W) {
      auto& dialog = dynamic_cast<TTableRgnDialog&>(W);
      TTableRgnFrame& r = *dialog.Frame;
      EXPECT_EQ(dialog.Caption(), "Regional");
      EXPECT_EQ(r.UseSystemEdit->Caption(), "&Don't override");
      EXPECT_TRUE(r.UseSystemEdit->Checked());
      r.UseSystemEdit->ClickChecked(false);
      r.DateSeparatorEdit->ChangeText(TableWideChar);
      EXPECT_FALSE(dialog.OkBtn->Enabled());
      r.DateSeparatorEdit->ChangeText("-");
      r.DecimalSeparatorEdit->ChangeText(",");
      r.ThousandSeparatorEdit->ChangeText(".");
      Choose(r.DateOrderEdit, "YMD");
      EXPECT_TRUE(dialog.OkBtn->Enabled());
      TableShot(dialog, "rgn-override-dialog");
      answered = true;
      dialog.OkBtn->Click();
    });
    const int finished = view->Finished;
    view->SpecInfoRgnClick(view->Specs().InfoBars[fsRight]);
    EXPECT_TRUE(FvUntil([&] { return answered; }));
    WaitForJobs(view, finished);
    EXPECT_EQ(session->GetCon(fsRight)->RgnAlt(), (TTableRgn{dateYMD, u'-', u',', u'.'}));
    EXPECT_EQ(view->Specs().InfoBars[fsRight]->Text(TableInfoRgn), "YMD");
    EXPECT_TRUE(session->GetCon(fsLeft)->RgnAlt().GetIsEmpty());
  }
  // Cancel changes nothing.
  Answers.Add("TTableRgnDialog", mrCancel);
  view->SpecInfoRgnClick(view->Specs().InfoBars[fsRight]);
  EXPECT_TRUE(FvUntil([&] { return Answers.Answers.empty(); }));
  FvProcess();
  EXPECT_EQ(session->GetCon(fsRight)->RgnAlt(), (TTableRgn{dateYMD, u'-', u',', u'.'}));
}

// The File Formats manager keeps Save and Save As disabled while a table
// page refuses a character, and saves nothing on a save asked meanwhile;
// corrected, the save stores it.
TEST_F(FrameTableFormatTest, TheFormatsManagerSavesNoRefusedCharacter)
{
  SaveFormat("Managed", "*.managed", TableDelimited({u';'}));
  auto* dialog = new TFileFormatManagerDialog(nullptr);
  dialog->Autorelease();
  std::optional<TModalResult> result;
  Answers.Add("TFileFormatManagerDialog", mrNone, [&, dialog](TCustomForm&) {
    const int row = FileFormatManager().IndexOf(TTableFormat::ClassRec.ClassName, "Managed", false);
    ASSERT_GE(row, 0);
    dialog->ListView->SetItemIndex(row);
    FvProcess();
    auto* page = dynamic_cast<TTableFormatTypeFrame*>(dialog->FrameList().ItemOf(&TTableFormatTypeFrame::ClassRec));
    ASSERT_NE(page, nullptr);
    TTableFmtFrame& f = *page->FmtFrame;
    f.DlmUseOtherDelimEdit->ClickChecked(true);
    f.DlmOtherDelimEdit->ChangeText(TableWideChar);
    EXPECT_TRUE(dialog->Modified());
    EXPECT_FALSE(dialog->EditSaveBtn->Enabled());
    EXPECT_FALSE(dialog->EditSaveAsBtn->Enabled());
    EXPECT_FALSE(dialog->EditSave(""));
    EXPECT_TRUE(dialog->Modified());
    f.DlmOtherDelimEdit->ChangeText("|");
    EXPECT_TRUE(dialog->EditSaveBtn->Enabled());
    EXPECT_TRUE(dialog->EditSaveAsBtn->Enabled());
    EXPECT_TRUE(dialog->EditSave(""));
    dialog->SetModalResult(mrCancel);
  });
  dialog->ShowModalAsync(TVtModalResultProc([&](TModalResult R) { result = R; }));
  EXPECT_TRUE(FvUntil([&] { return result.has_value() && Answers.Answers.empty(); }));
  FvProcess();
  EXPECT_EQ(Saved("Managed")->Fmt(), TableDelimited({u';', u'|'}));
}

// A regional override from the info bar changes the values compared: a
// decimal-comma side's 1,5 differs from the other side's 1.5 as read with
// the system's settings, equals it with the comma as its decimal separator,
// and differs again once the override is removed.
TEST_F(FrameTableFormatTest, ARegionalOverrideChangesTheValuesCompared)
{
  SaveFormat("Semis", "*.semi", TableDelimited({u';'}));
  TCountedTableView* view = NewTableView();
  LoadTable(view, {{fsLeft, Write("left.semi", "id;price\n1;1,5\n2;7\n")},
                   {fsRight, Write("right.semi", "id;price\n1;1.5\n2;7\n")}});
  TTableSession* session = view->GetSession();
  ASSERT_EQ(session->GetMap().GetColCount(0), 2);
  const auto differing = [session] {
    int rows = 0;
    for (int row = 0; row < session->GetCount(0); ++row) rows += session->GetMod(0, row) != modNo;
    return rows;
  };
  EXPECT_GT(differing(), 0);
  // Each step: the left side's override (empty: "Don't override"), whether
  // the sides then differ.
  const struct {
    TTableRgn Rgn;
    bool Differ;
  } steps[] = {{{dateMDY, u'/', u',', u'.'}, false}, {{}, true}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.Differ ? "without" : "with");
    bool answered = false;
    Answers.Add("TTableRgnDialog", mrNone, [&](TCustomForm& W) {
      TTableRgnFrame& r = *dynamic_cast<TTableRgnDialog&>(W).Frame;
      r.UseSystemEdit->ClickChecked(step.Rgn.GetIsEmpty());
      if (!step.Rgn.GetIsEmpty()) {
        r.DecimalSeparatorEdit->ChangeText(",");
        r.ThousandSeparatorEdit->ChangeText(".");
      }
      answered = true;
      dynamic_cast<TTableRgnDialog&>(W).OkBtn->Click();
    });
    const int finished = view->Finished;
    view->SpecInfoRgnClick(view->Specs().InfoBars[fsLeft]);
    EXPECT_TRUE(FvUntil([&] { return answered; }));
    WaitForJobs(view, finished);
    EXPECT_EQ(session->GetCon(fsLeft)->RgnAlt(), step.Rgn);
    EXPECT_EQ(differing() > 0, step.Differ);
    // The cells keep their text either way.
    EXPECT_EQ(session->GetCellStr(fsLeft, 0, TVtInteger2Pos{1, 1}), "1,5");
  }
}

// A workbook's cell format cannot be overridden: its format item does not click.
TEST_F(FrameTableFormatTest, AWorkbooksFormatItemDoesNotClick)
{
  WriteTestXlsx(Files.File("left.xlsx"), {{"One", {{"a", "b"}, {"1", "2"}}}});
  WriteTestXlsx(Files.File("right.xlsx"), {{"One", {{"a", "b"}, {"1", "3"}}}});
  TCountedTableView* view = NewTableView();
  LoadTable(view, {{fsLeft, Files.File("left.xlsx")}, {fsRight, Files.File("right.xlsx")}});
  EXPECT_FALSE(view->Specs().InfoBars[fsLeft]->AllowClick(TableInfoFmt));
  EXPECT_TRUE(view->Specs().InfoBars[fsLeft]->AllowClick(TableInfoRgn));
}

// The window closed while an override dialog is open: the dialog goes with
// the view and nothing is applied to a session that has gone.
TEST_F(FrameTableFormatTest, ClosingTheWindowUnderAnOpenOverrideDialog)
{
  TCountedTableView* view = OpenPair(LeftCsv, RightCsv);
  bool shown = false;
  Answers.Add("TTableRgnDialog", mrNone, [&](TCustomForm& W) {
    dynamic_cast<TTableRgnDialog&>(W).Frame->UseSystemEdit->ClickChecked(false);
    shown = true;
  });
  view->SpecInfoRgnClick(view->Specs().InfoBars[fsLeft]);
  EXPECT_TRUE(FvUntil([&] { return shown; }));
  view->GetForm()->Close();
  FvProcess(50);
  EXPECT_TRUE(ViewForms().empty());
}
