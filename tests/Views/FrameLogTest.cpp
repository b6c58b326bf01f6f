// The log panel on a real log: attaching, following the end while the ring
// drops its oldest entries, clearing, copying a scattered selection, the
// copy key only with the focus, the type colours read back from pixels in
// both appearances, saving (and a save that cannot place its file), and
// screenshots.
#include "FrameLog.h"

#include "DvGuiTestSupport.h"
#include "DvImages.h"
#include "DvLog.h"
#include "DvRuntimeVars.h"
#include "LclTestSupport.h"
#include "TestFiles.h"
#include "TestMount.h"
#include "UiDrawTestSupport.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiMapListBox.h"
#include "VtFileAPI.h"
#include "VtStrProcs.h"
#include "VtSysUtils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QTest>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class FrameLogTest : public testing::Test {
protected:
  FrameLogTest()
  {
    if (!ImageManager) {
      FImages.reset(TDvImages::CreateAlias(nullptr, DvGetImageManager(false)));
      ImageManager = FImages.get();
    }
    Window = DvTestWindow();
    Window->SetBounds(100, 120, 520, 220);
    Log = std::make_unique<TDvLog>(nullptr);
    Log->SetMaxSize(1000);
    Log->SetEnabled(true);
    Log->SetIncludes(TDvLogIncludes{liConnection, liDebug, liOpDetails, liOpSummary, liWarning});
    Frame = new TLogFrame(Window.get());
    Frame->SetParent(Window.get());
    Frame->SetAlign(alClient);
    QApplication::processEvents();
  }
  ~FrameLogTest() override
  {
    Frame->SetLog(nullptr);
    Window.reset();
    Log.reset();
    if (FImages) {
      ImageManager = nullptr;
      FImages.reset();
    }
  }

  // Adds Count entries "entry N"; an attached panel is waited for until it
  // shows as many rows as the log holds.
  void Add(int Count, TDvLogMessageType Type = lmtInfo, const std::string& Prefix = "entry ")
  {
    for (int i = 0; i < Count; ++i) Log->Add(Prefix + std::to_string(Added++), Type);
    if (!Frame->Log()) return;
    ASSERT_TRUE(DvTestWaitUntil([&] { return Frame->ListBox->ItemCount() == Log->Count(); }))
        << Frame->ListBox->ItemCount() << " of " << Log->Count();
  }
  std::string Row(int I) const { return Frame->RowText(I); }
  QWidget* Body() const { return Frame->ListBox->Body().Handle(); }
  QPoint At(int Item) const
  {
    const TUiVirtualListBox& l = *Frame->ListBox;
    return {40, (Item - l.TopItem()) * l.ItemHeight() + l.ItemHeight() / 2};
  }

  std::unique_ptr<TDvImages> FImages;
  std::unique_ptr<TDvForm> Window;
  std::unique_ptr<TDvLog> Log;
  TLogFrame* Frame = nullptr;  // owned by Window
  int Added = 0;
};

TEST_F(FrameLogTest, AttachingShowsTheEntriesAndFollowsTheEndWhileTheRingDropsOldOnes)
{
  Log->SetMaxSize(25);
  Add(10);
  Frame->SetLog(Log.get());
  ASSERT_EQ(Frame->ListBox->ItemCount(), 10);
  EXPECT_EQ(Frame->ListBox->Cur(), 9);
  const TDvLogItem first = Log->Items(0);
  EXPECT_EQ(Row(0), VtDateTimeToStr(first.Time) + "  entry 0");
  std::string text;
  Frame->ListBoxGetText(nullptr, 9, text);
  EXPECT_EQ(text, Row(9));
  EXPECT_TRUE(text.ends_with("  entry 9")) << text;

  // Following the end: the list keeps the ring's size and its last row.
  Add(30);
  EXPECT_EQ(Frame->ListBox->ItemCount(), 25);
  EXPECT_EQ(Frame->ListBox->Cur(), 24);
  EXPECT_TRUE(Row(24).ends_with("  entry 39")) << Row(24);
  EXPECT_TRUE(Row(0).ends_with("  entry 15")) << Row(0);

  // A list moved away from the end stays where the user put it.
  Frame->ListBox->CmdMoveToItem(3, false);
  Add(2);
  EXPECT_NE(Frame->ListBox->Cur(), Frame->ListBox->ItemCount() - 1);

  // Attaching the same log changes nothing; detaching empties the list and
  // the log's events no longer reach the panel.
  Frame->SetLog(Log.get());
  EXPECT_EQ(Frame->ListBox->ItemCount(), 25);
  Log->Clear();
  EXPECT_EQ(Frame->ListBox->ItemCount(), 0);
  Add(3);
  Frame->SetLog(nullptr);
  EXPECT_EQ(Frame->ListBox->ItemCount(), 0);
  EXPECT_FALSE(static_cast<bool>(Log->OnAdded));
  Log->Add("after", lmtInfo);
  QApplication::processEvents();
  DvApplication->AppIdle();
  EXPECT_EQ(Frame->ListBox->ItemCount(), 0);
}

TEST_F(FrameLogTest, CopiesTheSelectedRowsAndTakesCtrlCOnlyWithTheFocus)
{
  Frame->SetLog(Log.get());
  Add(6);
  Frame->ListBox->Body().SetFocus();
  QApplication::processEvents();
  QTest::mouseClick(Body(), Qt::LeftButton, {}, At(1));
  QTest::mouseClick(Body(), Qt::LeftButton, Qt::ControlModifier, At(4));
  EXPECT_EQ(Frame->SelectedText(), Row(1) + "\n" + Row(4));

  QApplication::clipboard()->setText("before");
  ASSERT_TRUE(Frame->IsShortcut('C', TShiftState{ssCtrl}));
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), Row(1) + "\n" + Row(4));

  Frame->SelectAll();
  std::string all;
  for (int i = 0; i < 6; ++i) all += (i ? "\n" : "") + Row(i);
  EXPECT_EQ(Frame->SelectedText(), all);

  // Without the focus the key is not the panel's.
  auto* other = new TUiEdit(Window.get());
  other->SetParent(Window.get());
  other->SetAlign(alTop);
  other->SetFocus();
  QApplication::processEvents();
  ASSERT_FALSE(Frame->ListBox->Body().Focused());
  QApplication::clipboard()->setText("kept");
  EXPECT_FALSE(Frame->IsShortcut('C', TShiftState{ssCtrl}));
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "kept");

  // No row: an empty text.
  Log->Clear();
  EXPECT_EQ(Frame->SelectedText(), "");
}

// Whether a pixel of exactly Color lies in row Item of the list's body.
bool RowHasColor(const QImage& Shot, int Top, int Height, TColor Color)
{
  const TColor rgb = ColorToRGB(Color);
  const QRgb want = qRgb(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
  for (int y = Top; y < Top + Height && y < Shot.height(); ++y)
    for (int x = 0; x < Shot.width(); ++x)
      if ((Shot.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF)) return true;
  return false;
}

TEST_F(FrameLogTest, ColoursRowsByMessageTypeInBothAppearances)
{
  Frame->SetLog(Log.get());
  const std::vector<TDvLogMessageType> types{lmtConnectionSent, lmtConnectionStatus, lmtWarning, lmtInfo};
  for (const TDvLogMessageType type : types) Add(1, type, "WWWWWWWWWWWW IIIIIIII ");
  for (const bool dark : {false, true}) {
    LclTestSetDark(dark);
    UiDarkViews = dark;
    Window->Perform(CM_STYLECHANGED);
    QApplication::processEvents();
    ASSERT_FALSE(Frame->ListBox->Body().Focused());
    const QImage shot = Body()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int h = Frame->ListBox->ItemHeight() * shot.devicePixelRatio();
    for (std::size_t i = 0; i < types.size(); ++i) {
      const TColor colour = LogFrameTypeColor(types[i], dark);
      EXPECT_TRUE(RowHasColor(shot, static_cast<int>(i) * h, h, colour)) << "row " << i << " dark " << dark;
      // The other coloured types' colours do not leak into this row.
      for (std::size_t j = 0; j < 3; ++j)
        if (j != i) {
          EXPECT_FALSE(RowHasColor(shot, static_cast<int>(i) * h, h, LogFrameTypeColor(types[j], dark)));
        }
    }
  }
  UiDarkViews = false;
  LclTestSetDark(false);
  EXPECT_EQ(LogFrameTypeColor(lmtConnectionSent, false), RGBToColor(0x00, 0x80, 0x00));
  EXPECT_EQ(LogFrameTypeColor(lmtWarning, true), RGBToColor(0xFF, 0x3A, 0x2A));
  EXPECT_EQ(LogFrameTypeColor(lmtDebug, true), clWindowText);
}

TEST_F(FrameLogTest, SavesEveryEntryAndAFailedSaveKeepsTheOldFile)
{
  const TTestFolder folder;
  const std::string target = folder.File("log.txt");
  Frame->SetLog(Log.get());
  Add(3);
  Frame->SaveToFile(target);
  EXPECT_EQ(ReadTestFile(target), Row(0) + "\n" + Row(1) + "\n" + Row(2) + "\n");

  // A folder that takes no new file: the save raises and the old file stays.
  const std::string locked = folder.File("locked");
  ASSERT_TRUE(VtCreateDir(locked));
  std::unique_ptr<TTestMount> mount;
  if (geteuid() == 0) {
    mount = std::make_unique<TTestMount>(locked);
    if (!mount->Mounted()) GTEST_SKIP() << "no tmpfs here";
  }
  WriteTestFile(locked + "/log.txt", "old contents\n");
  if (mount) {
    ASSERT_EQ(::mount(nullptr, locked.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  } else {
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
  }
  EXPECT_THROW(Frame->SaveToFile(locked + "/log.txt"), Exception);
  EXPECT_EQ(ReadTestFile(locked + "/log.txt"), "old contents\n");
  if (!mount) ::chmod(locked.c_str(), 0755);
}

TEST_F(FrameLogTest, DisablingDimsTheWholePanelAndACollapsedPanelIsHidden)
{
  Frame->SetLog(Log.get());
  Add(2);
  Frame->SetEnabled(false);
  EXPECT_FALSE(Frame->ListBox->Enabled());
  EXPECT_FALSE(Frame->SaveBtn->Enabled());
  EXPECT_EQ(Frame->ListBox->DimPct(), 50);
  Frame->SetEnabled(true);
  EXPECT_TRUE(Frame->SaveBtn->Enabled());
  EXPECT_EQ(Frame->ListBox->DimPct(), 0);
  EXPECT_TRUE(Frame->GetShowing());
  Frame->SetAlign(alNone);
  Frame->SetHeight(1);
  EXPECT_FALSE(Frame->GetShowing());
}

TEST_F(FrameLogTest, ShotOfTheLogPanel)
{
  Frame->SetLog(Log.get());
  Add(1, lmtInfo, "Comparing folders ");
  Add(1, lmtConnectionSent, "STOR report.txt ");
  Add(1, lmtConnectionStatus, "Connected to 127.0.0.1 ");
  Add(1, lmtWarning, "Skipping /tmp/loop: Recursive symlink ");
  Add(1, lmtOpSummary, "3 files copied ");
  UiTestWindowShots(*Window, "log-panel");
}

}  // namespace
