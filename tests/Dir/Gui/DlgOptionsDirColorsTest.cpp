// The settings window's Folder Views tab on the real folder colours: each
// colour edit in the file at once in the edited palette, the check boxes and
// the folder font through the window's apply, an open folder view repainted
// in the new colour; shots in light and dark.
#include "DlgOptions.h"

#include "DirColors.h"
#include "DvGuiTestSupport.h"
#include "DvSessionAnswers.h"
#include "DvStdDialogs.h"
#include "DvThemes.h"
#include "LclGraphics.h"
#include "UiButtons.h"
#include "UiColorWell.h"
#include "UiComboBox.h"
#include "UiText.h"
#include "UiTreeView.h"
#include "ViewDirTestSupport.h"
#include "VtScopeGuard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>

#include <cstdlib>
#include <string>

namespace {

class DlgOptionsDirColorsTest : public TViewDirFixture {
protected:
  DlgOptionsDirColorsTest()
  {
    CurCategory = catPrefsColor;
    CurColorCategory = catPrefsDirColor;
    CurDirElement = 0;
  }
  ~DlgOptionsDirColorsTest() override
  {
    for (int i = DvScreenFormCount() - 1; i >= 0; --i)
      if (auto* dialog = dynamic_cast<TDvDialog*>(DvScreenForm(i))) dialog->Close();
    DvTestRunUntil([] {
      for (int i = 0; i < DvScreenFormCount(); ++i)
        if (dynamic_cast<TDvDialog*>(DvScreenForm(i))) return false;
      return true;
    });
    CurCategory = catPrefsStartup;
    CurColorCategory = catPrefsFileColor;
    CurDirElement = 0;
  }

  TProgOptionsDialog& OpenAppearance()
  {
    Dialog = nullptr;
    Answers.Add("TProgOptionsDialog", mrNone,
                [this](TCustomForm& Form) { Dialog = dynamic_cast<TProgOptionsDialog*>(&Form); });
    DvShowDlgAsync<TProgOptionsDialog>();
    EXPECT_TRUE(DvTestRunUntil([this] { return Dialog != nullptr; }));
    return *Dialog;
  }
  void Select(const std::string& Caption)
  {
    for (TUiTreeNode* node = Dialog->DirElementTreeView->GetItems().GetFirstNode(); node; node = node->GetNext())
      if (node->Text() == Caption) {
        Dialog->DirElementTreeView->ChangeSelected(node);
        QApplication::processEvents();
        return;
      }
    ADD_FAILURE() << Caption;
  }
  void Choose(TUiColorEdit* Field, TColor Color)
  {
    Field->SetSelected(Color);
    Dialog->DirElementEditChange(Field);
  }
  void Click(TUiCheckBox* Box)
  {
    Box->SetChecked(!Box->Checked());
    QApplication::processEvents();
  }

  // The folder colours as the colours file on disk holds them.
  struct TOnDisk {
    TOnDisk() { Manager.LoadGlobal(); }
    TDirColors* operator->() { return &GetInstance<TDirColors>(Manager); }
    TColorsManager Manager;
  };

  TProgOptionsDialog* Dialog = nullptr;
  TDvSessionAnswers Answers;
};

TEST_F(DlgOptionsDirColorsTest, ColourEditsGoToTheFileAtOnceInTheEditedPalette)
{
  const TDirColors& colors = GetDirColors();
  OpenAppearance();
  ASSERT_NE(Dialog->DirColorSheet, nullptr);
  EXPECT_EQ(Dialog->ColorPageControl->ActivePage(), Dialog->DirColorSheet);
  EXPECT_EQ(Dialog->HelpKeyword(), "OptionsDirColor");
  Select("Default text");
  EXPECT_EQ(Dialog->DirFGEdit->Selected(), colors.GetColorsEx(diFG, false));
  EXPECT_FALSE(Dialog->DirFGEdit->AllowDefault());
  // Table: element, field, the slot it edits.
  struct TCase {
    const char* Element;
    TUiColorEdit* Field;
    TDirColorIndex Slot;
  };
  auto* more = Dialog->Find<TUiColorEdit>("DirMoreEdit");
  const TCase cases[] = {
      {"Default text", Dialog->DirFGEdit, diFG},
      {"Default text", more, diFolderInfoFG},
      {"Log panel", more, diLog},
      {"Selection", more, diSelUnfocusedBG},
      {"Newer", Dialog->DirBGEdit, diNewerBG},
      {"Conflict", Dialog->DirFGEdit, diConflictFG},
  };
  TColor color = 0x00102030;
  for (const auto& c : cases) {
    Select(c.Element);
    ASSERT_TRUE(c.Field->Visible()) << c.Element;
    color += 0x010101;
    Choose(c.Field, color);
    EXPECT_EQ(TOnDisk()->GetColorsEx(c.Slot, false), color) << c.Element;
    EXPECT_EQ(TOnDisk()->GetColorsEx(c.Slot, true), colors.GetColorsExDefault(c.Slot, true)) << c.Element;
  }
  // "Dark theme": the dark slot is edited, the light one stays.
  Dialog->ThemeModeEdit->ChangeItemIndex(tmDark);
  Select("Same");
  EXPECT_EQ(Dialog->DirBGEdit->Selected(), colors.GetColorsEx(diSameBG, true));
  Choose(Dialog->DirBGEdit, 0x00404040);
  EXPECT_EQ(TOnDisk()->GetColorsEx(diSameBG, true), 0x00404040);
  EXPECT_EQ(TOnDisk()->GetColorsEx(diSameBG, false), colors.GetColorsExDefault(diSameBG, false));
  // A group edits nothing: both colour lists hidden.
  Select("Compare colors");
  EXPECT_FALSE(Dialog->DirFGEdit->Visible());
  EXPECT_FALSE(Dialog->DirBGEdit->Visible());
  EXPECT_FALSE(more->Visible());
}

TEST_F(DlgOptionsDirColorsTest, CheckBoxesAndTheFolderFontThroughTheApply)
{
  OpenAppearance();
  const auto reset = VtOnScopeExit([] { TDvCocoaFontPanel::Close(); });
  // Flags of every element, each read back from the file.
  Click(Dialog->DirColoredFoldersEdit);
  Click(Dialog->DirCenterGradientEdit);
  EXPECT_EQ(TOnDisk()->ColoredFolders(), Dialog->DirColoredFoldersEdit->Checked());
  EXPECT_EQ(TOnDisk()->CenterGradient(), Dialog->DirCenterGradientEdit->Checked());
  EXPECT_FALSE(TOnDisk()->ColoredFolders());
  EXPECT_FALSE(TOnDisk()->CenterGradient());
  // Stripes: the stripe colour shows only while they are used.
  Select("Default text");
  ASSERT_TRUE(Dialog->DirUseStripesEdit->Visible());
  EXPECT_TRUE(Dialog->DirUseStripesEdit->Checked());
  EXPECT_TRUE(Dialog->Find<TUiColorEdit>("DirStripeEdit")->Visible());
  Click(Dialog->DirUseStripesEdit);
  EXPECT_FALSE(TOnDisk()->UseStripes());
  EXPECT_FALSE(Dialog->Find<TUiColorEdit>("DirStripeEdit")->Visible());
  // The log's system colour disables its own colour.
  Select("Log panel");
  ASSERT_TRUE(Dialog->DirLogSystemEdit->Visible());
  EXPECT_FALSE(Dialog->DirSelSystemEdit->Visible());
  EXPECT_FALSE(Dialog->DirFGEdit->Visible());
  EXPECT_EQ(Dialog->Find<TUiColorEdit>("DirMoreEdit")->Enabled(), !Dialog->DirLogSystemEdit->Checked());
  Click(Dialog->DirLogSystemEdit);
  EXPECT_EQ(TOnDisk()->LogSystem(), Dialog->DirLogSystemEdit->Checked());
  EXPECT_EQ(Dialog->Find<TUiColorEdit>("DirMoreEdit")->Enabled(), !Dialog->DirLogSystemEdit->Checked());
  // The selection's system colour disables text, background and inactive colour.
  Select("Selection");
  Click(Dialog->DirSelSystemEdit);
  EXPECT_EQ(TOnDisk()->SelSystem(), Dialog->DirSelSystemEdit->Checked());
  EXPECT_EQ(Dialog->DirFGEdit->Enabled(), !Dialog->DirSelSystemEdit->Checked());

  // The folder font: the system font at first; the panel is then ignored.
  ASSERT_TRUE(Dialog->DirUseSystemFontEdit->Checked());
  EXPECT_FALSE(Dialog->DirFontBtn->Enabled());
  TFont font;
  font.SetName("DejaVu Serif");
  font.SetSize(14);
  Dialog->FontDlg(Dialog->DirFontLbl);
  Dialog->FontPanelChanged(&font);
  EXPECT_EQ(TOnDisk()->FontDef(), VtIconFontDef());
  // Unchecked: the panel's choice is the folder font, in the file.
  Click(Dialog->DirUseSystemFontEdit);
  ASSERT_TRUE(Dialog->DirFontBtn->Enabled());
  ASSERT_TRUE(Dialog->DirFontLbl->Visible());
  Dialog->DirFontBtn->Click();
  Dialog->FontPanelChanged(&font);
  EXPECT_EQ(TOnDisk()->FontDef().Name, "DejaVu Serif");
  EXPECT_EQ(GetDirColors().FontDef().Name, "DejaVu Serif");
  // The sample is as high as its font's text and centred on the button.
  for (const int size : {28, 7}) {
    font.SetSize(size);
    Dialog->FontPanelChanged(&font);
    const TUiLabel& sample = *Dialog->DirFontLbl;
    EXPECT_EQ(sample.Height(), UiTextHeight(sample.Font())) << size;
    EXPECT_EQ(size > 20, sample.Height() > Dialog->DirFontBtn->Height()) << size;
    EXPECT_LE(std::abs(2 * sample.Top() + sample.Height() - (2 * Dialog->DirFontBtn->Top() + Dialog->DirFontBtn->Height())),
              1)
        << size;
  }
  font.SetSize(14);
  Dialog->FontPanelChanged(&font);
  // Checked again: back to the system font whatever the sample shows.
  Click(Dialog->DirUseSystemFontEdit);
  EXPECT_EQ(TOnDisk()->FontDef(), VtIconFontDef());
  // The element is remembered for the next opening.
  const int forms = DvScreenFormCount();
  Dialog->Close();
  ASSERT_TRUE(DvTestRunUntil([forms] { return DvScreenFormCount() < forms; }));
  OpenAppearance();
  EXPECT_EQ(Dialog->DirElementTreeView->GetSelected()->Text(), "Selection");
  EXPECT_EQ(Dialog->DirUseSystemFontEdit->Checked(), true);
}

// A background chosen on the tab repaints an open folder view in it.
TEST_F(DlgOptionsDirColorsTest, AnOpenFolderViewRepaintsInTheChosenColour)
{
  MakeFolders();
  TDirCompareView* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  const QImage before = view->Tree->Handle()->grab().toImage();
  OpenAppearance();
  Select("Default text");
  const TColor chosen = 0x0000C0FF;  // orange
  Choose(Dialog->DirBGEdit, chosen);
  Pump();
  EXPECT_EQ(view->Tree->Color(), chosen);
  view->Tree->Repaint();
  const QImage after = view->Tree->Handle()->grab().toImage();
  const QColor expected(0xFF, 0xC0, 0x00);
  // Somewhere below the rows the tree shows its background.
  const QPoint spot(after.width() / 2, after.height() - 6);
  EXPECT_EQ(after.pixelColor(spot), expected);
  EXPECT_NE(before.pixelColor(spot), expected);
}

TEST_F(DlgOptionsDirColorsTest, ShotsOfTheFolderViewsTab)
{
  OpenAppearance();
  Select("Default text");
  const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const bool dark : {false, true}) {
    // The dark shot shows the dark palette: "Dark theme" chosen.
    Dialog->ThemeModeEdit->ChangeItemIndex(dark ? tmDark : tmLight);
    LclTestSetDark(dark);
    DvSetSharedViewColors(dark);
    Images->SetAliasTarget(DvGetImageManager(dark));
    Dialog->Widget()->update();
    Pump();
    const QString path = folder + "/Options-AppearanceFolders" + (dark ? "-dark.png" : "-light.png");
    EXPECT_TRUE(Dialog->Widget()->grab().save(path));
  }
  LclTestSetDark(false);
  DvSetSharedViewColors(false);
  Images->SetAliasTarget(DvGetImageManager(false));
}

}  // namespace
