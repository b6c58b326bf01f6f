// The settings window's Picture Compare tab on the real picture colours: each
// colour and the checkerboard box in the colours file at once, the group
// editing nothing, the element remembered; shots in light and dark.
#include "DlgOptions.h"

#include "DvGuiTestSupport.h"
#include "DvSessionAnswers.h"
#include "DvThemes.h"
#include "PixColors.h"
#include "UiButtons.h"
#include "UiColorWell.h"
#include "UiComboBox.h"
#include "UiTreeView.h"
#include "ViewFileTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

#include <string>

namespace {

class DlgOptionsPixColorsTest : public ViewFileTest {
protected:
  DlgOptionsPixColorsTest()
  {
    CurCategory = catPrefsColor;
    CurColorCategory = catPrefsPixColor;
    CurPixElement = 0;
  }
  ~DlgOptionsPixColorsTest() override
  {
    CloseDialog();
    CurCategory = catPrefsStartup;
    CurColorCategory = catPrefsFileColor;
    CurPixElement = 0;
  }

  void CloseDialog()
  {
    for (int i = DvScreenFormCount() - 1; i >= 0; --i)
      if (auto* dialog = dynamic_cast<TDvDialog*>(DvScreenForm(i))) dialog->Close();
    DvTestRunUntil([] {
      for (int i = 0; i < DvScreenFormCount(); ++i)
        if (dynamic_cast<TDvDialog*>(DvScreenForm(i))) return false;
      return true;
    });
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
    for (TUiTreeNode* node = Dialog->PixElementTreeView->GetItems().GetFirstNode(); node; node = node->GetNext())
      if (node->Text() == Caption) {
        Dialog->PixElementTreeView->ChangeSelected(node);
        QApplication::processEvents();
        return;
      }
    ADD_FAILURE() << Caption;
  }

  // The picture colours as the colours file on disk holds them.
  struct TOnDisk {
    TOnDisk() { Manager.LoadGlobal(); }
    TPixColors* operator->() { return &GetInstance<TPixColors>(Manager); }
    TColorsManager Manager;
  };

  TProgOptionsDialog* Dialog = nullptr;
  TDvSessionAnswers Answers;
};

TEST_F(DlgOptionsPixColorsTest, EachColourAndTheCheckerboardGoToTheFileAtOnce)
{
  OpenAppearance();
  ASSERT_NE(Dialog->PixColorSheet, nullptr);
  EXPECT_EQ(Dialog->ColorPageControl->ActivePage(), Dialog->PixColorSheet);
  EXPECT_EQ(Dialog->HelpKeyword(), "OptionsPixColor");
  // Table: element, the stored colour it edits, its default.
  struct TCase {
    const char* Element;
    TColor (TPixColors::*Stored)() const;
    TColor Default;
  };
  const TCase cases[] = {
      {"General", &TPixColors::BGColor, TPixColors::BGColorDefault},
      {"Same pixels", &TPixColors::SameColor, TPixColors::SameColorDefault},
      {"Different pixels", &TPixColors::DiffColor, TPixColors::DiffColorDefault},
      {"Similar pixels", &TPixColors::SimilarColor, TPixColors::SimilarColorDefault},
  };
  TColor color = 0x00203040;
  for (const auto& c : cases) {
    Select(c.Element);
    ASSERT_TRUE(Dialog->PixColorEdit->Visible()) << c.Element;
    EXPECT_EQ(Dialog->PixColorEdit->Selected(), c.Default) << c.Element;
    EXPECT_EQ(Dialog->PixShowCheckerboardEdit->Visible(), c.Stored == &TPixColors::BGColor) << c.Element;
    color += 0x010101;
    Dialog->PixColorEdit->SetSelected(color);
    Dialog->PixElementEditChange(Dialog->PixColorEdit);
    EXPECT_EQ((TOnDisk().operator->()->*c.Stored)(), color) << c.Element;
    EXPECT_EQ((GetPixColors().*c.Stored)(), color) << c.Element;
  }
  // Every colour kept its own value: none overwrote another.
  EXPECT_EQ(TOnDisk()->BGColor(), 0x00213141);
  EXPECT_EQ(TOnDisk()->SimilarColor(), 0x00243444);
  // The checkerboard box saves at once too, without the window's OK.
  Select("General");
  ASSERT_TRUE(Dialog->PixShowCheckerboardEdit->Checked());
  Dialog->PixShowCheckerboardEdit->SetChecked(false);
  QApplication::processEvents();
  EXPECT_FALSE(TOnDisk()->ShowCheckerboard());
  EXPECT_EQ(TOnDisk()->BGColor(), 0x00213141);
  // The group edits nothing: the colour hidden, the file unchanged.
  Select("Tolerance mode colors");
  EXPECT_FALSE(Dialog->PixColorEdit->Visible());
  EXPECT_FALSE(Dialog->PixShowCheckerboardEdit->Visible());
  Dialog->PixElementEditChange(Dialog->PixColorEdit);
  EXPECT_EQ(TOnDisk()->BGColor(), 0x00213141);
  EXPECT_EQ(TOnDisk()->DiffColor(), 0x00233343);
  // The picture colours have one palette: "Dark theme" shows the same values.
  Select("Different pixels");
  Dialog->ThemeModeEdit->ChangeItemIndex(tmDark);
  EXPECT_EQ(Dialog->PixColorEdit->Selected(), 0x00233343);
  // The element is remembered for the next opening.
  CloseDialog();
  OpenAppearance();
  ASSERT_NE(Dialog->PixElementTreeView->GetSelected(), nullptr);
  EXPECT_EQ(Dialog->PixElementTreeView->GetSelected()->Text(), "Different pixels");
  EXPECT_EQ(Dialog->PixColorEdit->Selected(), 0x00233343);
  EXPECT_FALSE(Dialog->PixShowCheckerboardEdit->Checked());
}

TEST_F(DlgOptionsPixColorsTest, ShotsOfThePictureCompareTab)
{
  TFvShots shots;
  OpenAppearance();
  Select("General");
  ASSERT_TRUE(QDir().mkpath(shots.Folder));
  for (const bool dark : {false, true}) {
    Dialog->ThemeModeEdit->ChangeItemIndex(dark ? tmDark : tmLight);
    FvSetAppearance(*shots.Images, dark);
    Dialog->Widget()->update();
    FvProcess();
    const QString path = shots.Folder + "/Options-AppearancePictures" + (dark ? "-dark.png" : "-light.png");
    EXPECT_TRUE(Dialog->Widget()->grab().save(path));
  }
}

}  // namespace
