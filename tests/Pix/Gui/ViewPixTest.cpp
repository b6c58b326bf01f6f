// The picture view on real pictures made with ImageMagick, offscreen: the
// zoom model and its fit, the layouts, synchronised scrolling, the pointer's
// shadow cursors and pixel details, the metadata tree and screenshots.
#include "ViewFileTestSupport.h"
#include "DlgOptions.h"
#include "DvGuiTestSupport.h"
#include "DvSessionAnswers.h"
#include "PixColors.h"
#include "ViewPix.h"
#include "UiStatusBar.h"
#include "DlgPixFullScreen.h"
#include "DlgPixReplacementItem.h"
#include "DlgPixReport.h"
#include "PixReport.h"
#include "UiListBox.h"
#include "UiText.h"
#include "DvReport.h"
#include "DvImageNames.h"
#include "DlgFileFormat.h"
#include "FrameFileFormat.h"
#include "FramePixSessionReplacements.h"
#include "FrameRuleTable.h"
#include "PixFormat.h"
#include "PixRules.h"
#include "UiButtons.h"
#include "UiColorWell.h"
#include "UiComboBox.h"
#include "UiListTable.h"
#include "VtGraphics.h"
#include "VtGraphicsGui.h"

#include "DvGeneralPrefs.h"
#include "PixImageApi.h"
#include "PixSession.h"
#include "PixViewStates.h"
#include "UiComCtrls.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "LclMenus.h"
#include "UiActions.h"
#include "UiPanels.h"
#include "UiSpeedBar.h"
#include "ViewFileSpecs.h"
#include "VtClipbrd.h"

#include <QClipboard>
#include <QGuiApplication>

#include <QImage>

#include <cmath>
#include <functional>
#include <optional>
#include <string>

// The picture comparison view, counting the ended runs of its jobs.
class TCountedPixView : public TPixCompareView {
public:
  // A class record of its own, so that a TViewForm given this record creates the counting view
  // instead of the plain one.
  static const TViewClassRec ClassRec;
  using TPixCompareView::TPixCompareView;
  // The base class handles the change first. When a test sees the count go up, the view has
  // therefore already worked through the end of the job.
  void SessionJobStatusChanged(void* Sender) override
  {
    TPixCompareView::SessionJobStatusChanged(Sender);
    if (GetSession()->JobStatus() != jcsRunning) ++Finished;
  }
  // Grows by one for each status change that leaves the session not running. Tests note the value
  // before an action and wait for it to pass that value, or check that it stayed.
  int Finished = 0;
};

// Takes the name and the session class from the ordinary picture view's record, so the counting
// view stands for the same kind of session.
const TViewClassRec TCountedPixView::ClassRec =
    ViewClassRecOf<TCountedPixView>(TPixCompareView::ClassRec.Name, TPixCompareView::ClassRec.SessionClass);

namespace {

// Asks for the very command that Picture runs. Tests that need pictures skip themselves when it is
// missing.
bool HasMagick() { return !TestShellOutput("command -v convert 2>/dev/null").empty(); }

// The pixel under the pointer's shadow: the centre of a shadow cursor in its
// pane's picture pixels (image coordinates of the pane).
TPoint ShadowCentreInImage(TPixView& View, TFileSide Pane)
{
  // Adding the arm length to the cursor's corner gives its centre. Taking off the scroll box's
  // position and adding the scrolled distance turns that into image pixels: corner 100, arm 8, box
  // at 50, scrolled by 20 gives 78.
  const TPixShadowCursor& s = *View.ShadowCursors[Pane];
  const TUiScrollBox& box = *View.ScrollBoxes[Pane];
  return {s.Left() + s.ArmLen - box.Left() + box.HorzScrollBar().Position(),
          s.Top() + s.ArmLen - box.Top() + box.VertScrollBar().Position()};
}

}  // namespace

class ViewPixTest : public ViewFileTest {
protected:
  ViewPixTest()
  {
    // The picture module is linked (this call keeps it), so the engine
    // finds it loaded.
    EXPECT_GT(PixImageFormats(nullptr, 0), 0u);
    // Set before a view exists, because the panes take their first widths from it. With it off
    // they start at one half each, whatever ratio an earlier test stored.
    GetDvPrefs().SetBools(TDvPrefs::ipFileUseLeftRatio, false);
  }

  // A picture made by convert from its arguments (before the file name).
  std::string Picture(const std::string& Name, const std::string& Args)
  {
    // The arguments reach the shell as they are, so a test must itself quote anything the shell
    // would read, such as the brackets in rgb(...). The output is dropped: a failed convert shows
    // later, when the comparison lacks its file.
    const std::string path = Files.File(Name);
    TestShellOutput("convert " + Args + " '" + path + "' 2>&1");
    return path;
  }

  // Builds a real form around the counting view and processes events once, so that the layout has
  // its sizes. The result is null if the active view is of another class, which callers check.
  TCountedPixView* NewPixView(int Width = 1200, int Height = 800)
  {
    auto* form = new TViewForm(&TCountedPixView::ClassRec, false, 0);
    form->SetBounds(40, 40, Width, Height);
    BringWindowToFront(form);
    FvProcess();
    return dynamic_cast<TCountedPixView*>(form->ActiveView);
  }

  // Types both paths, compares and waits for the jobs.
  TCountedPixView* OpenPair(const std::string& Left, const std::string& Right, int Width = 1200, int Height = 800)
  {
    TCountedPixView* view = NewPixView(Width, Height);
    EXPECT_NE(view, nullptr);
    if (!view) return nullptr;
    // Read before the click, so that a comparison that ends quickly is still seen as a new run.
    const int finished = view->Finished;
    view->Specs().Edits[fsLeft]->SetText(Left);
    view->Specs().Edits[fsRight]->SetText(Right);
    view->AcceptClick(view->Specs().AcceptBtns[fsLeft]);
    // Waits for a run to end instead of for an idle status: the session is also idle before its
    // job has started. The events processed afterwards let the layout and the images settle.
    EXPECT_TRUE(FvUntil([view, finished] { return view->Finished > finished; }));
    FvProcess(60);
    return view;
  }

  // Returns at once when no job runs. A change that starts its job in a later event therefore
  // needs FvProcess or ProcessChanges before this call, or the wait ends too early.
  static void WaitIdle(TCountedPixView* View)
  {
    EXPECT_TRUE(FvUntil([View] { return View->GetSession()->JobStatus() != jcsRunning; }));
    FvProcess(60);
  }
};

// ---------------------------------------------------------------------------
// The zoom model

TEST(PixZoom, StepsAndFits)
{
  // A zoom between two steps goes to the next step in the asked direction: 51 goes to 50 or to 75.
  // At the ends, 2000 and 1, the value stays where it is.
  struct Step {
    std::int32_t From;
    bool Out;
    std::int32_t To;
  };
  for (const Step& s : {Step{100, false, 150}, Step{100, true, 75}, Step{2000, false, 2000}, Step{1, true, 1},
                        Step{51, true, 50}, Step{51, false, 75}, Step{120, true, 100}})
    EXPECT_EQ(PixZoomStep(s.From, s.Out), s.To) << s.From << (s.Out ? " out" : " in");
  // 1920 x 1080 in a 1000 x 600 pane (less 16 pixels each way).
  EXPECT_EQ(PixFitZoom(984, 584, 1920, 1080, false), 51);
  // 984 / 1920 is 51.25 % and 584 / 1080 is 54.07 %. The smaller one counts, cut down to 51.
  // Permission to enlarge, the last argument, changes nothing for a picture that has to shrink.
  EXPECT_EQ(PixFitZoom(984, 584, 1920, 1080, true), 51);
  // A small picture in a large pane: enlarged by whole multiples toward 64.
  EXPECT_EQ(PixFitZoom(900, 600, 32, 16, true), 200);
  // Without permission to enlarge the same small picture stays at 100. A 50 x 50 picture stays
  // there even with it, since twice its size would pass 64 while 2 x 32 reaches it exactly.
  EXPECT_EQ(PixFitZoom(900, 600, 32, 16, false), 100);
  EXPECT_EQ(PixFitZoom(900, 600, 50, 50, true), 100);
  // Never below 1, never above 100 for a large picture.
  EXPECT_EQ(PixFitZoom(10, 10, 100000, 100000, false), 1);
  // Both directions cut off the fraction: 7 x 1.5 is 10.5 and gives 10, and 10 / 1.5 is 6.67 and
  // gives 6. Going there and back may thus lose one pixel, which is why other tests allow a
  // difference of 1.
  EXPECT_EQ(PixZoomVal(7, 150), 10);
  EXPECT_EQ(PixZoomReverseVal(10, 150), 6);
}

TEST(PixViewState, RegisteredForPictureSessions)
{
  // Ties the session class to its view and its settings pages. The pointer and the page count are
  // asserted because the lines after them call and index what they checked.
  EXPECT_EQ(GetSessionViewClass(PixCompareSessionClass), &TPixCompareView::ClassRec);
  ASSERT_NE(TPixCompareView::ClassRec.SessionFrameClasses, nullptr);
  const auto pages = TPixCompareView::ClassRec.SessionFrameClasses();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0], &TPixSessionSpecsFrame::ClassRec);
  EXPECT_EQ(pages[1], &TPixSessionFormatsFrame::ClassRec);
  EXPECT_EQ(pages[2], &TPixSessionReplacementsFrame::ClassRec);
  EXPECT_EQ(pages[2]->Parent, &TSessionFrame::ClassRec);
}

TEST(PixViewState, ZoomAndWidthClamped)
{
  TPixViewState state;
  EXPECT_EQ(state.Ints(TPixViewState::ipZoomPct), 100);
  EXPECT_EQ(state.Ints(TPixViewState::ipTagWidth), 200);
  // The stored zoom is kept within 1 to 2000, the same ends as the zoom steps. A value inside the
  // range, like 400, is stored unchanged.
  for (const auto& [set, stored] : {std::pair{5000, 2000}, std::pair{0, 1}, std::pair{-7, 1}, std::pair{400, 400}}) {
    state.SetInts(TPixViewState::ipZoomPct, set);
    EXPECT_EQ(state.Ints(TPixViewState::ipZoomPct), stored) << set;
  }
  state.SetInts(TPixViewState::ipTagWidth, 0);
  EXPECT_EQ(state.Ints(TPixViewState::ipTagWidth), 1);
  // Ratios are stored in thousandths, so 1000 is the whole and the largest value kept.
  state.SetInts(TPixViewState::ipCenterRatio, 4000);
  EXPECT_EQ(state.Ints(TPixViewState::ipCenterRatio), 1000);
}

// ---------------------------------------------------------------------------
// Layout and zoom in the view

TEST_F(ViewPixTest, FitToWindowKeepsTheSliderAboveTheFit)
{
  // The picture is larger than each pane, so the fit lies below 100 and sets the lower end of the
  // zoom slider.
  if (!HasMagick()) GTEST_SKIP() << "ImageMagick's convert is missing";
  const std::string big = Picture("big.png", "-size 1920x1080 gradient:red-blue");
  TCountedPixView* view = OpenPair(big, big);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->ZoomFit());
  // Every pane's fit, from its own panel.
  std::int32_t minFit = 100;
  // The panes may differ in size, so each has its own fit, and the slider's minimum is the
  // smallest of them. The 16 pixels taken off are the margin the fit leaves in each direction.
  for (TFileSide pane : PixPanes) {
    const TUiPanel* panel = view->ImagePanels[pane];
    minFit = std::min(minFit, PixFitZoom(panel->Width() - 16, panel->Height() - 16, 1920, 1080, false));
  }
  // Makes sure the window is small enough for the test: at 100 the checks below would not tell a
  // fit from the normal size.
  ASSERT_LT(minFit, 100);
  EXPECT_EQ(view->ZoomEdit->Min(), minFit);
  EXPECT_GE(view->ZoomEdit->Position(), minFit);
  // The images are the zoomed pictures.
  EXPECT_EQ(view->Images[fsLeft]->Width(), 1920 * view->ZoomPctEx(fsLeft) / 100);
  EXPECT_EQ(view->Images[fsCenter]->Height(), 1080 * view->ZoomPctEx(fsCenter) / 100);
  // Zooming out from 100 goes to 75; from the fit it stays there and turns
  // Fit to Window off.
  view->ZoomEdit->SetPosition(100);
  // The second argument means out. The pane just says where the zooming starts; the slider's step
  // applies to the view.
  view->Zoom(fsCenter, true);
  EXPECT_EQ(view->ZoomEdit->Position(), 75);
  view->ZoomFitClick(nullptr);
  ASSERT_TRUE(view->ZoomFit());
  // At the lower end there is no step left, so the position can't show that the command ran. The
  // switched-off fit does.
  view->ZoomEdit->SetPosition(minFit);
  view->Zoom(fsCenter, true);
  EXPECT_EQ(view->ZoomEdit->Position(), minFit);
  EXPECT_FALSE(view->ZoomFit());
}

TEST_F(ViewPixTest, SmallPicturesEnlargeAndZoomStepsMoveTheSlider)
{
  if (!HasMagick()) GTEST_SKIP() << "ImageMagick's convert is missing";
  const std::string small = Picture("small.png", "-size 32x16 xc:orange");
  TCountedPixView* view = OpenPair(small, small);
  ASSERT_NE(view, nullptr);
  // The longer side of 32 is doubled to reach 64, so the fit shows 200 % in the side panes and in
  // the difference pane alike.
  EXPECT_EQ(view->ZoomPctEx(fsLeft), 200);
  EXPECT_EQ(view->ZoomPctEx(fsCenter), 200);
  EXPECT_EQ(view->Images[fsRight]->Width(), 64);
  EXPECT_EQ(view->Images[fsRight]->Height(), 32);

  // Starts from a known step. Otherwise the result would depend on where the fit had left the
  // slider.
  view->ZoomEdit->SetPosition(100);
  view->Zoom(fsCenter, false);
  EXPECT_EQ(view->ZoomEdit->Position(), 150);
  EXPECT_FALSE(view->ZoomFit());
  EXPECT_EQ(view->ZoomPctEx(fsLeft), 150);
  // The step is also written to the view state, which holds the zoom as a setting.
  EXPECT_EQ(view->PixViewState()->Ints(TPixViewState::ipZoomPct), 150);
  // A small picture fits at 100 %: the slider goes no lower.
  EXPECT_EQ(view->ZoomEdit->Min(), 100);
  // Zooming out at 100 stays there, because for a picture that fits, the slider's minimum is 100
  // and not 1.
  view->ZoomEdit->SetPosition(100);
  view->Zoom(fsLeft, true);
  EXPECT_EQ(view->ZoomEdit->Position(), 100);
  // At the top step zooming in stays, and still turns Fit to Window off.
  view->ZoomFitClick(nullptr);
  ASSERT_TRUE(view->ZoomFit());
  // 2000 % is the last step, so the images are 20 times the picture's size, 640 pixels wide.
  view->ZoomEdit->SetPosition(2000);
  view->Zoom(fsCenter, false);
  EXPECT_EQ(view->ZoomEdit->Position(), 2000);
  EXPECT_FALSE(view->ZoomFit());
  EXPECT_EQ(view->Images[fsLeft]->Width(), 32 * 20);
}

// Goes from a wide window to a narrow one and back, because the layout has to undo each change it
// made to the alignments and the sizes.
TEST_F(ViewPixTest, NarrowWindowsStackThePicturesAndCutTheDetails)
{
  if (!HasMagick()) GTEST_SKIP() << "ImageMagick's convert is missing";
  const std::string a = Picture("a.png", "-size 80x60 xc:green");
  TCountedPixView* view = OpenPair(a, a, 1200, 700);
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->Stacked());
  EXPECT_EQ(view->ViewPanel->Align(), alLeft);
  // The picture area narrower than 400 pixels.
  view->GetForm()->SetBounds(40, 40, 560, 700);
  FvProcess(60);
  // The picture area, not the window, decides about stacking, and its width depends on the
  // metadata panel too. This checks that 560 pixels really bring it below the limit of 400.
  ASSERT_LT(view->NonTagPanel->Width(), 400);
  EXPECT_TRUE(view->Stacked());
  EXPECT_EQ(view->LeftPanel->Align(), alTop);
  EXPECT_EQ(view->ViewPanel->Align(), alBottom);
  // The control panel ends where the pixel details would begin, so in the stacked layout they are
  // cut off without being hidden one by one.
  EXPECT_EQ(view->ViewPanel->Height(), view->DetailsLbl->Top());
  // The added 1 makes this "at or below": the right pane may start exactly where the left one
  // ends.
  EXPECT_LT(view->LeftPanel->Top() + view->LeftPanel->Height(), view->RightPanel->Top() + 1);
  view->GetForm()->SetBounds(40, 40, 1200, 700);
  FvProcess(60);
  EXPECT_FALSE(view->Stacked());
  EXPECT_EQ(view->LeftPanel->Align(), alLeft);
  // The panel gets its full width of 200 back, scaled for the screen, although the stacked layout
  // had sized it by its height.
  EXPECT_EQ(view->ViewPanel->Width(), ScaleValue(view, 200));
}

TEST_F(ViewPixTest, SplittersKeepTheirLimitsAndRatios)
{
  if (!HasMagick()) GTEST_SKIP() << "ImageMagick's convert is missing";
  const std::string a = Picture("a.png", "-size 80x60 xc:green");
  // A ratio dragged earlier is not used while FileUseLeftRatio is off.
  GetInstance<TPixCompareState>(*StateManager).SetInts(TPixViewState::ipLeftRatio, 200);
  TCountedPixView* view = OpenPair(a, a, 1200, 700);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->LeftRatio, 500);
  EXPECT_NEAR(view->LeftPanel->Width(), view->NonTagPanel->Width() / 2, 3);
  // The metadata panel: at least 80 pixels, and 200 left beside it (both
  // scaled).
  const int w = ScaleValue(view, 200);
  // The handler takes the wanted size by reference and corrects it, so each limit is tested by
  // asking for a size far beyond it and reading the variable afterwards.
  bool accept = true;
  int size = 10;
  view->TagSplitterCanResize(nullptr, size, accept);
  // Two fifths of the scaled 200 is the scaled 80, computed this way from one scaled value.
  EXPECT_EQ(size, w * 2 / 5);
  size = 5000;
  view->TagSplitterCanResize(nullptr, size, accept);
  // The upper limit leaves the scaled 200 pixels beside the panel and also the splitter's own
  // width.
  EXPECT_EQ(size, view->MainPanel->Width() - w - view->TagSplitter->Width());
  // The difference row keeps the controls above the pixel details.
  size = 5;
  view->CenterSplitterCanResize(nullptr, size, accept);
  EXPECT_EQ(size, view->DetailsLbl->Top());
}

TEST_F(ViewPixTest, PanesScrollTogetherAtDifferentZoomsAndOffsets)
{
  if (!HasMagick()) GTEST_SKIP() << "ImageMagick's convert is missing";
  const std::string a = Picture("a.png", "-size 900x700 gradient:white-black");
  const std::string b = Picture("b.png", "-size 900x700 gradient:white-navy");
  TCountedPixView* view = OpenPair(a, b, 1200, 800);
  ASSERT_NE(view, nullptr);
  // With an offset the same canvas point lies at different pixels of the two pictures. Equal
  // scroll positions would therefore be wrong here, and the check has to go through canvas
  // coordinates.
  view->OffsetSet({12, 7});
  WaitIdle(view);
  ASSERT_EQ(view->GetSession()->OffsetX(), 12);
  view->ZoomEdit->SetPosition(200);
  // The change handler is called directly after the position is set, so that the new zoom is
  // applied before the scroll ranges are looked at.
  view->ZoomEditChange(nullptr);
  FvProcess(40);
  ASSERT_FALSE(view->ZoomFit());
  // Turns a pane's scroll position into a canvas point: first the pane's zoom is taken out, which
  // gives picture pixels, then PaneToCanvas adds what the offset means for that pane.
  const auto topLeft = [view](TFileSide Pane) {
    const TUiScrollBox* box = view->ScrollBoxes[Pane];
    return view->PaneToCanvas(Pane, {static_cast<int>(view->ZoomReverseVal(Pane, box->HorzScrollBar().Position())),
                                     static_cast<int>(view->ZoomReverseVal(Pane, box->VertScrollBar().Position()))});
  };
  for (TFileSide pane : PixPanes) {
    TUiScrollBox* box = view->ScrollBoxes[pane];
    ASSERT_TRUE(box->CanScroll()) << pane;
    // The distances depend on the pane, so each round asks for another place, and a pane that
    // didn't follow can't match by still standing where the last round left it.
    view->ScrollBoxScrollBy(box, 140 + 10 * pane, 90 + 10 * pane);
    FvProcess();
    const TPoint expected = topLeft(pane);
    // If nothing had scrolled, the panes would agree at zero and the comparison below would prove
    // nothing.
    EXPECT_GT(expected.X, 0);
    for (TFileSide other : PixPanes) {
      const TPoint got = topLeft(other);
      // One pixel of difference is allowed, since each pane cuts off fractions when its zoom is
      // taken out.
      EXPECT_NEAR(got.X, expected.X, 1) << pane << " -> " << other;
      EXPECT_NEAR(got.Y, expected.Y, 1) << pane << " -> " << other;
    }
  }
}

TEST_F(ViewPixTest, SmallDragsDoNotScroll)
{
  if (!HasMagick()) GTEST_SKIP() << "ImageMagick's convert is missing";
  const std::string a = Picture("a.png", "-size 900x700 gradient:white-black");
  TCountedPixView* view = OpenPair(a, a);
  ASSERT_NE(view, nullptr);
  view->ZoomEdit->SetPosition(300);
  view->ZoomEditChange(nullptr);
  FvProcess(40);
  TUiScrollBox* box = view->ScrollBoxes[fsLeft];
  ASSERT_TRUE(box->CanScroll());
  // Scrolls away from the corner first. The drag further down moves the position back by 10, which
  // would be impossible at 0.
  view->ScrollBoxScrollBy(box, 100, 100);
  // Pressing the button starts a timer and notes where the pointer was. The scrolling happens in
  // the timer's handler, not in mouse move events.
  view->ImageMouseDown(view->Images[fsLeft], mbLeft, {}, 5, 5);
  ASSERT_TRUE(view->DragTimer->Enabled());
  const TPoint start = view->DragData.StartCursor;
  const int before = box->HorzScrollBar().Position();
  // Three pixels: below the threshold, nothing moves.
  view->DragData.StartCursor = {start.X - 3, start.Y - 3};
  view->DragTimerTimer(nullptr);
  EXPECT_FALSE(view->DragData.Moved);
  EXPECT_EQ(box->HorzScrollBar().Position(), before);
  // Ten pixels: the picture follows the pointer.
  view->DragData.StartCursor = {start.X - 10, start.Y};
  view->DragTimerTimer(nullptr);
  EXPECT_TRUE(view->DragData.Moved);
  EXPECT_EQ(box->HorzScrollBar().Position(), before - 10);
  // Releasing the button has to stop the timer, or the picture would go on following the pointer.
  view->ImageMouseUp(view->Images[fsLeft], mbLeft, {}, 5, 5);
  EXPECT_FALSE(view->DragTimer->Enabled());
}

// ---------------------------------------------------------------------------
// The pointer

TEST_F(ViewPixTest, TopLeftPixelDetails)
{
  if (!HasMagick()) GTEST_SKIP() << "ImageMagick's convert is missing";
  // One pixel at (1, 1) has its own colour, so a grid that is shifted or has rows and columns
  // swapped by one place is noticed.
  const std::string a = Picture("a.png", "-size 40x30 xc:'rgb(10,20,30)' -fill 'rgb(200,100,50)' -draw 'point 1,1'");
  const std::string b = Picture("b.png", "-size 40x30 xc:'rgb(10,20,31)'");
  TCountedPixView* view = OpenPair(a, b);
  ASSERT_NE(view, nullptr);
  view->ImageMouseMove(view->Images[fsLeft], {}, 0, 0);
  // The grid is 9 x 9, indexed by row and then column, with the pixel under the pointer at [4][4].
  // At the picture's corner the four rows above and the four columns to the left lie outside, so 5
  // x 5 cells remain valid.
  const TPixDetailsGrid& grid = view->Details[fsLeft];
  for (int dy = 0; dy < 9; ++dy)
    for (int dx = 0; dx < 9; ++dx) EXPECT_EQ(grid[dy][dx].Valid, dy >= 4 && dx >= 4) << dy << "," << dx;
  EXPECT_EQ(grid[4][4].Pixel.R, 10);
  // One row down and one column right of the centre, so this is picture pixel (1, 1).
  EXPECT_EQ(grid[5][5].Pixel.R, 200);
  EXPECT_EQ(view->DetailsInfoLbls[fsLeft]->Caption(), "X:0 Y:0\nRGB:10,20,30\nA:255");
  EXPECT_EQ(view->DetailsInfoLbls[fsRight]->Caption(), "X:0 Y:0\nRGB:10,20,31\nA:255");
  EXPECT_TRUE(view->DetailsLbl->Visible());
  // The pane under the pointer shows no shadow, as the pointer itself is there. The other two
  // panes mark the matching place.
  EXPECT_FALSE(view->ShadowCursors[fsLeft]->Visible());
  EXPECT_TRUE(view->ShadowCursors[fsRight]->Visible());
  EXPECT_TRUE(view->ShadowCursors[fsCenter]->Visible());
  // The control column: no shadows, no details.
  view->ImageMouseMove(view->ViewPanel, {}, 10, 10);
  for (TFileSide pane : PixPanes) EXPECT_FALSE(view->ShadowCursors[pane]->Visible());
  EXPECT_FALSE(view->DetailsLbl->Visible());
  EXPECT_EQ(view->DetailsInfoLbls[fsLeft]->Caption(), "");
  // The stored cells are cleared too, not just the labels, so nothing can paint them again later.
  EXPECT_FALSE(view->Details[fsLeft][4][4].Valid);
}

TEST_F(ViewPixTest, ShadowMarksTheSameHalfOfTheSamePixel)
{
  if (!HasMagick()) GTEST_SKIP() << "ImageMagick's convert is missing";
  const std::string a = Picture("a.png", "-size 60x40 gradient:white-black");
  TCountedPixView* view = OpenPair(a, a);
  ASSERT_NE(view, nullptr);
  view->ZoomEdit->SetPosition(400);
  view->ZoomEditChange(nullptr);
  FvProcess(40);
  // Both sides must stand at exactly 400, because the calculations below count cells of 4 x 4
  // screen pixels.
  ASSERT_EQ(view->ZoomPctEx(fsLeft), 400);
  ASSERT_EQ(view->ZoomPctEx(fsRight), 400);
  // Picture pixel (5, 3), in the right half and lower half of its 4 x 4 cell.
  view->ImageMouseMove(view->Images[fsLeft], {}, 5 * 4 + 3, 3 * 4 + 2);
  ASSERT_TRUE(view->ShadowCursors[fsRight]->Visible());
  const TPoint at = ShadowCentreInImage(*view, fsRight);
  // The quotient checks the pixel and the remainder its half. At high zoom a shadow in the wrong
  // half would be visibly off although it marks the right pixel.
  EXPECT_EQ(at.X / 4, 5);
  EXPECT_EQ(at.Y / 4, 3);
  EXPECT_GE(at.X % 4, 2);
  EXPECT_GE(at.Y % 4, 2);
  EXPECT_EQ(view->DetailsInfoLbls[fsRight]->Caption().substr(0, 8), "X:5 Y:3\n");
}

TEST_F(ViewPixTest, OffsetsMapTheCanvasToEachSide)
{
  if (!HasMagick()) GTEST_SKIP() << "ImageMagick's convert is missing";
  const std::string a = Picture("a.png", "-size 40x20 xc:gray");
  TCountedPixView* view = OpenPair(a, a);
  ASSERT_NE(view, nullptr);
  // An offset of 10 moves the right picture 10 pixels to the right on the canvas, so canvas x 15
  // is pixel 15 on the left and pixel 5 on the right.
  view->OffsetSet({10, 0});
  WaitIdle(view);
  ASSERT_EQ(view->GetSession()->OffsetX(), 10);
  // The difference pane at canvas x 15 (its zoom may enlarge the picture).
  const std::int32_t pct = view->ZoomPctEx(fsCenter);
  // Turns canvas pixel 15 into a screen position at the pane's zoom. From 200 % on, one more pixel
  // moves the point off the cell's edge: 30 + 1 = 31, which still divides down to 15.
  view->ImageMouseMove(view->Images[fsCenter], {}, static_cast<int>(PixZoomVal(15, pct)) + (pct >= 200 ? 1 : 0), 0);
  EXPECT_EQ(view->DetailsInfoLbls[fsLeft]->Caption().substr(0, 9), "X:15 Y:0\n");
  EXPECT_EQ(view->DetailsInfoLbls[fsRight]->Caption().substr(0, 8), "X:5 Y:0\n");
}

TEST_F(ViewPixTest, TransparentPixelsShowStripes)
{
  if (!HasMagick()) GTEST_SKIP() << "ImageMagick's convert is missing";
  // Column 0 transparent, column 1 half transparent, the rest opaque red.
  const std::string a = Picture("a.png", "-size 20x10 xc:red -alpha set -region 1x10+0+0 -alpha transparent "
                                         "+region -region 1x10+1+0 -channel A -evaluate set 50% +channel +region");
  // The three kinds of columns are read from the detail grid first, then from the painted panel,
  // and at last from the image the pane shows.
  TCountedPixView* view = OpenPair(a, a);
  ASSERT_NE(view, nullptr);
  view->ImageMouseMove(view->Images[fsLeft], {}, 0, 0);
  const TPixDetailsGrid& grid = view->Details[fsLeft];
  ASSERT_TRUE(grid[4][4].Valid);
  EXPECT_EQ(grid[4][4].Pixel.A, 0);
  // Only the bounds are checked for the half-transparent column, because the exact value depends
  // on how convert rounds 50 %.
  EXPECT_GT(grid[4][5].Pixel.A, 0);
  EXPECT_LT(grid[4][5].Pixel.A, 255);
  EXPECT_EQ(grid[4][6].Pixel.A, 255);
  const std::string text = view->DetailsInfoLbls[fsLeft]->Caption();
  // The line break is part of the comparison, so an alpha of 10 or 100 can't pass for the single
  // 0.
  EXPECT_EQ(text.substr(text.size() - 4), "\nA:0");
  FvProcess(40);
  TUiPanel* panel = view->DetailsColorsPanels[fsLeft];
  const QImage shot = panel->Widget()->grab().toImage();
  // The stripes are pure greys of two brightnesses. A red cell fails the first condition, since
  // its channels differ.
  const auto isStripe = [](QRgb c) {
    return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c) && (qRed(c) == 0xFF || qRed(c) == 0xC0);
  };
  // The transparent and the half-transparent cells are striped; the opaque one red.
  const int c = ScaleValue(view, 10);
  // Each cell of the panel is 10 pixels wide before scaling. The loops cover the cell at [4][4]
  // without its last row and column, and x + c looks at the same place in the cell to its right.
  bool stripesA = false, stripesB = false;
  for (int y = 4 * c; y < 5 * c - 1; ++y)
    for (int x = 4 * c; x < 5 * c - 1; ++x) {
      stripesA = stripesA || isStripe(shot.pixel(x, y));
      stripesB = stripesB || isStripe(shot.pixel(x + c, y));
    }
  EXPECT_TRUE(stripesA);
  EXPECT_TRUE(stripesB);
  // The middle of the third cell: with c = 10 that is the point (65, 45).
  EXPECT_EQ(shot.pixel(6 * c + c / 2, 4 * c + c / 2), qRgb(255, 0, 0));
  // The view shows the transparent picture from its premultiplied copy.
  EXPECT_TRUE(view->GetSession()->GetCon(fsLeft)->GetTransparent());
  const QImage shown = view->PaneImage(fsLeft);
  EXPECT_EQ(shown.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
  // The file replaced by one of the same size, transparent elsewhere, and
  // reloaded: the new picture is shown, never the copy of the old one (its
  // memory may be the old one's); the copy stays on screen while the job runs.
  Picture("a.png", "-size 20x10 xc:red -alpha set -region 1x10+5+0 -alpha transparent +region");
  // The image is asked for straight after the reload starts, before any event is processed, when
  // the new picture can't have arrived yet.
  view->Reload();
  EXPECT_FALSE(view->PaneImage(fsLeft).isNull());
  WaitIdle(view);
  const QImage reloaded = view->PaneImage(fsLeft);
  // Tells the two files apart: the old one was transparent at column 0, the new one is transparent
  // at column 5.
  EXPECT_EQ(qAlpha(reloaded.pixel(0, 0)), 255);
  EXPECT_EQ(qAlpha(reloaded.pixel(5, 0)), 0);
}

TEST_F(ViewPixTest, ThumbnailRowOpensAPictureComparison)
{
  if (!HasMagick() || TestShellOutput("command -v exiftool 2>/dev/null").empty())
    GTEST_SKIP() << "ImageMagick or exiftool is missing";
  const std::string thumbA = Picture("ta.jpg", "-size 16x12 xc:blue");
  const std::string thumbB = Picture("tb.jpg", "-size 16x12 xc:yellow");
  const std::string a = Picture("a.jpg", "-size 64x48 xc:blue");
  const std::string b = Picture("b.jpg", "-size 64x48 xc:yellow");
  // The form <= makes exiftool take the value from a file, here the small JPEG. The thumbnails
  // have another size than the pictures, so the opened comparison shows which of them it loaded.
  TestShellOutput("exiftool -q -overwrite_original -Artist=Someone '-ThumbnailImage<=" + thumbA + "' '" + a + "'");
  TestShellOutput("exiftool -q -overwrite_original -Artist=Other '-ThumbnailImage<=" + thumbB + "' '" + b + "'");
  TCountedPixView* view = OpenPair(a, b);
  ASSERT_NE(view, nullptr);
  TPixMapTree& tree = view->GetSession()->GetMap();
  tree.ExpandAll(tree.Root());
  FvProcess(40);
  PVtNode thumb = nullptr, text = nullptr;
  // Goes down the tree recursively; std::function is used because the lambda has to call itself by
  // name. Groups are entered, and leaves are sorted into the thumbnail row and the Artist row.
  std::function<void(PVtNode)> walk = [&](PVtNode node) {
    for (int i = 0; i < TVtMapTree::ChildCount(node); ++i) {
      PVtNode child = TVtMapTree::Child(node, i);
      if (TVtMapTree::IsLeaf(child)) {
        if (tree.GetIsPicture(child)) thumb = child;
        else if (tree.GetNames(child).find("Artist") != std::string::npos) text = child;
      } else {
        walk(child);
      }
    }
  };
  walk(tree.Root());
  ASSERT_NE(thumb, nullptr);
  ASSERT_NE(text, nullptr);
  // The differing text value is drawn in the difference colours.
  EXPECT_TRUE(view->TagEditor->GetConditions(text, 1, 0, 1).Contains(fcHasSigConflict));
  EXPECT_FALSE(view->TagEditor->GetColSegs(text, 1, 0, 2).empty());
  EXPECT_EQ(view->TagEditor->GetColTextEx(text, 1, 0, 0, 200).find("Artist"), 0u);
  // The number of tabs tells whether a comparison was opened. It is also the index of the next
  // tab, which is used below to fetch the new view.
  const std::size_t views = view->GetForm()->GetTabCount();
  view->TagEditor->CmdMoveToNode(text);
  // A text row opens nothing on a double click, so the count must stay the same before the picture
  // row is tried.
  view->TagEditorDblClick(nullptr);
  FvProcess(40);
  EXPECT_EQ(view->GetForm()->GetTabCount(), views);
  view->TagEditor->CmdMoveToNode(thumb);
  view->TagEditorDblClick(nullptr);
  ASSERT_EQ(view->GetForm()->GetTabCount(), views + 1);
  auto* opened = dynamic_cast<TPixView*>(view->GetForm()->GetViews(static_cast<int>(views)));
  ASSERT_NE(opened, nullptr);
  // An idle status alone is not enough, because the new session is also idle before its job
  // begins. Both bitmaps must be there as well.
  EXPECT_TRUE(FvUntil([opened] {
    const TPixSession* s = opened->GetSession();
    return s->JobStatus() != jcsRunning && s->GetCon(fsLeft)->Bitmap() && s->GetCon(fsRight)->Bitmap();
  }));
  // The opened pictures are 16 x 12, the size of the thumbnails, not the 64 x 48 of the files they
  // were stored in.
  EXPECT_EQ(opened->GetSession()->GetCon(fsLeft)->Bitmap()->Width(), 16);
  EXPECT_EQ(opened->GetSession()->GetCon(fsRight)->Bitmap()->Height(), 12);
  // The original side keeps its own thumbnail.
  ASSERT_NE(view->GetSession()->GetCon(fsLeft)->Thumbnail(), nullptr);
  EXPECT_GT(const_cast<TMemoryStream*>(view->GetSession()->GetCon(fsLeft)->Thumbnail())->Size(), 0);
}

// ---------------------------------------------------------------------------
// Screenshots

TEST_F(ViewPixTest, Screenshots)
{
  if (!HasMagick() || TestShellOutput("command -v exiftool 2>/dev/null").empty())
    GTEST_SKIP() << "ImageMagick or exiftool is missing";
  TFvShots shots;
  const std::string a = Picture("a.jpg", "-size 320x240 plasma:fractal -seed 3");
  const std::string b = Files.File("b.jpg");
  // The second picture is the first with a circle drawn on it, so most of the area is equal and
  // the difference picture shows both cases.
  TestShellOutput("convert '" + a + "' -fill red -draw 'circle 160,120 160,150' '" + b + "' 2>&1");
  TestShellOutput("exiftool -q -overwrite_original -Artist=Someone -Make=Camera '" + a + "'");
  TestShellOutput("exiftool -q -overwrite_original -Artist=Other -Make=Camera '" + b + "'");
  TCountedPixView* view = OpenPair(a, b, 1200, 800);
  ASSERT_NE(view, nullptr);
  // Saves one light and one dark picture of the whole form and goes back to light, so each
  // following step starts from the same appearance.
  const auto shoot = [&](const char* Name) {
    for (const bool dark : {false, true}) {
      FvSetAppearance(*shots.Images, dark);
      FvProcess(80);
      const QString path = shots.Folder + "/" + Name + (dark ? "-dark.png" : "-light.png");
      const QImage shot = view->GetForm()->Widget()->grab().toImage();
      EXPECT_TRUE(shot.save(path)) << path.toStdString();
    }
    FvSetAppearance(*shots.Images, false);
  };
  // The pointer is set first, so that the shot also holds the shadow cursors and the pixel
  // details.
  view->ImageMouseMove(view->Images[fsLeft], {}, 100, 80);
  shoot("tolerance-metadata");
  // Each of the following steps builds on the last: range, then blend, then tolerance again at 400
  // %, then the narrow window. The waits between them keep a shot from catching a running job.
  view->DiffRangeExecute(nullptr);
  WaitIdle(view);
  shoot("range");
  view->BlendToggleExecute(nullptr);
  WaitIdle(view);
  view->BlendEdit->ChangePosition(40);
  WaitIdle(view);
  shoot("blend");
  view->DiffToleranceExecute(nullptr);
  WaitIdle(view);
  view->ZoomEdit->SetPosition(400);
  view->ZoomEditChange(nullptr);
  FvProcess(40);
  view->ImageMouseMove(view->Images[fsLeft], {}, 41, 42);
  shoot("shadows-400");
  view->GetForm()->SetBounds(40, 40, 560, 800);
  FvProcess(60);
  view->ZoomFitClick(nullptr);
  FvProcess(40);
  shoot("stacked");
}

TEST_F(ViewPixTest, NothingIsReadWhileAJobRuns)
{
  if (!HasMagick()) GTEST_SKIP() << "ImageMagick's convert is missing";
  const std::string a = Picture("a.png", "-size 400x300 gradient:white-black");
  TCountedPixView* view = OpenPair(a, a);
  ASSERT_NE(view, nullptr);
  view->ImageMouseMove(view->Images[fsLeft], {}, 3, 3);
  ASSERT_TRUE(view->DetailsLbl->Visible());
  // A new offset repaints the difference picture on the map job's thread.
  view->OffsetSet({3, 0});
  // No event may be processed between the new offset and this check, since the job's end would
  // then be handled and the tests below would see an idle view.
  ASSERT_EQ(view->GetSession()->JobStatus(), jcsRunning);
  view->ImageMouseMove(view->Images[fsLeft], {}, 3, 3);
  EXPECT_FALSE(view->DetailsLbl->Visible());
  EXPECT_FALSE(view->Details[fsLeft][4][4].Valid);
  for (TFileSide pane : PixPanes) EXPECT_FALSE(view->ShadowCursors[pane]->Visible());
  // The job's thread is painting the difference picture at this moment, so the view gives out no
  // image of it. The details and the shadows depend on the same data and are off as well.
  EXPECT_TRUE(view->PaneImage(fsCenter).isNull());
  WaitIdle(view);
  // The same pointer position has its details again once the job has ended, so the block lasted no
  // longer than the run.
  view->ImageMouseMove(view->Images[fsLeft], {}, 3, 3);
  EXPECT_TRUE(view->DetailsLbl->Visible());
  EXPECT_FALSE(view->PaneImage(fsCenter).isNull());
}

TEST_F(ViewPixTest, KeysAndTheWheelMoveAndZoom)
{
  if (!HasMagick()) GTEST_SKIP() << "ImageMagick's convert is missing";
  const std::string a = Picture("a.png", "-size 900x700 gradient:white-black");
  TCountedPixView* view = OpenPair(a, a);
  ASSERT_NE(view, nullptr);
  view->ZoomEdit->SetPosition(200);
  view->ZoomEditChange(nullptr);
  FvProcess(40);
  TUiScrollBox* left = view->ScrollBoxes[fsLeft];
  // Arrows scroll a side pane by 5, or 20 with Control, and the others follow.
  std::uint16_t key = VK_RIGHT;
  // A key that was used comes back as 0. The letter further down keeps its value, which leaves it
  // to other handlers.
  view->ScrollBoxKeyDown(left, key, {});
  EXPECT_EQ(key, 0);
  EXPECT_EQ(left->HorzScrollBar().Position(), 5);
  key = VK_DOWN;
  view->ScrollBoxKeyDown(left, key, TShiftState{ssCtrl});
  EXPECT_EQ(left->VertScrollBar().Position(), 20);
  EXPECT_EQ(view->ScrollBoxes[fsRight]->VertScrollBar().Position(), 20);
  // In the difference pane they move the offset: 1, or 5 with Control.
  key = VK_LEFT;
  // The same arrow keys in the difference pane change what is compared and not what is visible, so
  // a new job starts and has to be waited for.
  view->ScrollBoxKeyDown(view->ScrollBoxes[fsCenter], key, TShiftState{ssCtrl});
  EXPECT_EQ(view->GetSession()->OffsetX(), -5);
  WaitIdle(view);
  key = 'A';
  view->ScrollBoxKeyDown(left, key, {});
  EXPECT_EQ(key, 'A');
  // Control and the wheel zoom around the pointer: the picture point under
  // it stays there.
  const TPoint inBox{60, 40};
  const TPoint screen = left->ClientToScreen(inBox);
  // The scrolled distance plus the pointer's place in the box is the position in the zoomed image;
  // taking the zoom out gives the picture's pixel under the pointer.
  const std::int64_t before = PixZoomReverseVal(left->HorzScrollBar().Position() + inBox.X, view->ZoomPctEx(fsLeft));
  bool handled = false;
  // 120 is the delta of one wheel notch, and here it moves the zoom by one step, from 200 to 300.
  view->ImageMouseWheel(left, TShiftState{ssCtrl}, 120, screen, handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(view->ZoomPctEx(fsLeft), 300);
  const std::int64_t after = PixZoomReverseVal(left->HorzScrollBar().Position() + inBox.X, view->ZoomPctEx(fsLeft));
  // The picture pixel under the pointer has to be the same before and after; 1 is allowed for the
  // fractions cut off at the two zooms.
  EXPECT_NEAR(static_cast<double>(after), static_cast<double>(before), 1);
  // Alt and the wheel do nothing.
  const int top = left->VertScrollBar().Position();
  view->ImageMouseWheel(left, TShiftState{ssAlt}, -120, screen, handled);
  EXPECT_EQ(left->VertScrollBar().Position(), top);
  EXPECT_EQ(view->ZoomPctEx(fsLeft), 300);
}

TEST_F(ViewPixTest, PictureColoursReachTheDifferencePicture)
{
  if (!HasMagick()) GTEST_SKIP() << "ImageMagick's convert is missing";
  const std::string a = Picture("a.png", "-size 20x10 xc:white");
  const std::string b = Picture("b.png", "-size 20x10 xc:black");
  TPixColors& colors = GetPixColors();
  const TColor old = colors.DiffColor();
  // Declared before the view opens, so the global colour is put back also when an assertion leaves
  // the test early.
  auto restore = VtOnScopeExit([&colors, old] { colors.SetColors(TPixColors::ipDiffColor, old); });
  TCountedPixView* view = OpenPair(a, b);
  ASSERT_NE(view, nullptr);
  TPixSession* session = view->GetSession();
  EXPECT_EQ(session->GetState().StateColor(pscSigDiff), colors.DiffColor());
  colors.SetColors(TPixColors::ipDiffColor, 0x00FF00);
  // Saving is what tells the open views about the change. The events processed next let the view
  // start its new comparison, so that WaitIdle finds a job to wait for.
  colors.Save(true);
  FvProcess(60);
  WaitIdle(view);
  EXPECT_EQ(session->GetState().StateColor(pscSigDiff), TColor{0x00FF00});
  // The difference bitmap belongs to the session and is written by its job, so it is read under
  // the session's lock.
  const std::scoped_lock lock(session->LockObject());
  const TPixBitmap* diff = session->GetMap().DiffBitmap();
  ASSERT_NE(diff, nullptr);
  // The difference is painted in (a shade of) the new colour.
  const TPixel32 p = diff->ScanLine(5)[10];
  EXPECT_EQ(p.R, 0);
  EXPECT_EQ(p.B, 0);
  EXPECT_GT(p.G, 0);
}

// The first status panel draws the comparison's result with its picture of
// the content images, one for equal pictures and another for differing ones.
TEST_F(ViewPixTest, TheFirstStatusPanelShowsTheResultWithItsPicture)
{
  if (!HasMagick()) GTEST_SKIP() << "ImageMagick's convert is missing";
  const std::string white = Picture("w.png", "-size 20x10 xc:white");
  const std::string white2 = Picture("w2.png", "-size 20x10 xc:white");
  const std::string black = Picture("k.png", "-size 20x10 xc:black");
  TFvShots shots;  // the program's images, as the windowed start-up binds them
  // One image index for each of the two results, compared after the loop. A failed assertion
  // inside the loop leaves the test, so both entries exist when they are compared.
  std::vector<int> images;
  // white2 has the same pixels as the left file under another name, so the first round compares
  // two separate but equal files.
  for (const std::string& right : {white2, black}) {
    TCountedPixView* view = OpenPair(white, right);
    ASSERT_NE(view, nullptr);
    WaitIdle(view);
    TUiStatusPanel* panel = view->StatusBar->Panels().Items(0);
    // An index means something just within its image list, so the list is checked along with it.
    EXPECT_EQ(panel->Images(), ImageManager->ContentImages);
    EXPECT_GE(panel->ImageIndex(), 0) << right;
    EXPECT_FALSE(panel->Text().empty()) << right;
    images.push_back(panel->ImageIndex());
    if (right == black)
      for (const bool dark : {false, true}) {
        FvSetAppearance(*shots.Images, dark);
        FvProcess(40);
        EXPECT_TRUE(view->StatusBar->Widget()->grab().save(shots.Folder + "/status-bar" +
                                                            (dark ? "-dark.png" : "-light.png")));
      }
    // Back to light before the form closes, so the next round and later tests start from the usual
    // appearance.
    FvSetAppearance(*shots.Images, false);
    view->GetForm()->Close();
    FvProcess(20);
  }
  EXPECT_NE(images[0], images[1]);
}

// A picture format's pages: the single-format dialog shows the conversion
// page, the manager's list the general page first; both under the picture
// help keywords.
TEST_F(ViewPixTest, TheFormatPages)
{
  auto* dialog = new TFileFormatDialog(nullptr);
  dialog->Autorelease();
  dialog->Init(&TPixFormat::ClassRec, "");
  TDvSessionAnswers answers;
  std::optional<TModalResult> result;
  // The pages can be looked at when the dialog is on screen, so the checks run in this answer. A
  // failed assertion leaves just this function; the dialog then gets no result, and the wait below
  // reports it.
  answers.Add("TFileFormatDialog", mrNone, [&, dialog](TCustomForm&) {
    TFileFormatFrameList& pages = dialog->FrameList();
    ASSERT_EQ(pages.Count(), 1);
    auto* conversion = dynamic_cast<TPixFormatConversionFrame*>(pages.Items(0));
    ASSERT_NE(conversion, nullptr);
    EXPECT_EQ(conversion->HelpKeyword(), "FormatPixConversion");
    // A second list on the same page control, filled from the same format. The argument true is
    // the one difference to the dialog's own list and brings the general page in front of the
    // conversion page.
    TFileFormatFrameList list(dialog->PageControl);
    list.Format = dialog->Format();
    list.FormatChanged(true);
    ASSERT_EQ(list.Count(), 2);
    auto* general = dynamic_cast<TPixFormatGeneralFrame*>(list.Items(0));
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->HelpKeyword(), "FormatPixGeneral");
    EXPECT_EQ(list.Items(1)->HelpKeyword(), "FormatPixConversion");
    dialog->SetModalResult(mrCancel);
  });
  // Shows the dialog without blocking and gets the result through the function. The next line
  // waits for both the result and the used-up answer, since the captured variables must outlive
  // the dialog.
  dialog->ShowModalAsync(TVtModalResultProc([&](TModalResult R) { result = R; }));
  EXPECT_TRUE(FvUntil([&] { return result.has_value() && answers.Answers.empty(); }));
  FvProcess();
}

// Each colour setting asks the view for what it touches: the checkerboard
// switch compares nothing again; a new background colours the panes, reaches
// the session state and compares again.
TEST_F(ViewPixTest, ColourSettingsRedoOnlyWhatTheyTouch)
{
  if (!HasMagick()) GTEST_SKIP() << "ImageMagick's convert is missing";
  const std::string a = Picture("a.png", "-size 20x10 xc:white");
  const std::string b = Picture("b.png", "-size 20x10 xc:black");
  TPixColors& colors = GetPixColors();
  const TColor oldBG = colors.BGColor();
  const bool oldChecker = colors.ShowCheckerboard();
  auto restore = VtOnScopeExit([&colors, oldBG, oldChecker] {
    colors.SetColors(TPixColors::ipBGColor, oldBG);
    colors.SetBools(TPixColors::ipShowCheckerboard, oldChecker);
  });
  TCountedPixView* view = OpenPair(a, b);
  ASSERT_NE(view, nullptr);
  WaitIdle(view);
  // The count before the change. Comparing it afterwards shows whether a setting caused a new run.
  const int runs = view->Finished;
  colors.SetBools(TPixColors::ipShowCheckerboard, !oldChecker);
  colors.Save(true);
  FvProcess(60);
  WaitIdle(view);
  // The checkerboard changes how the panes are painted and not the difference, so the count stays.
  // The cleared need shows that the repainting was nevertheless done.
  EXPECT_EQ(view->Finished, runs);
  EXPECT_FALSE(view->Needs.Contains(TPixView::needViewImages));

  colors.SetColors(TPixColors::ipBGColor, 0x102030);
  colors.Save(true);
  FvProcess(60);
  WaitIdle(view);
  // The background goes into the difference picture, where no picture covers the canvas, and so
  // needs a new run, unlike the checkerboard.
  EXPECT_GT(view->Finished, runs);
  EXPECT_EQ(view->GetSession()->GetState().StateColor(pscBG), TColor{0x102030});
  for (const TFileSide pane : {fsLeft, fsRight, fsCenter}) EXPECT_EQ(view->ScrollBoxes[pane]->Color(), TColor{0x102030});
  EXPECT_EQ(view->Needs, TPixView::TPixViewNeeds{});
}

TEST_F(ViewPixTest, DifferenceSlidersSetTheSession)
{
  if (!HasMagick()) GTEST_SKIP() << "ImageMagick's convert is missing";
  const std::string a = Picture("a.png", "-size 20x10 xc:'rgb(100,100,100)'");
  const std::string b = Picture("b.png", "-size 20x10 xc:'rgb(110,100,100)'");
  TCountedPixView* view = OpenPair(a, b);
  ASSERT_NE(view, nullptr);
  TPixSession* session = view->GetSession();
  EXPECT_TRUE(view->TolerancePanel->Visible());
  EXPECT_FALSE(view->BlendPanel->Visible());
  EXPECT_EQ(view->ToleranceEdit->Position(), session->GetState().Tolerance());
  // ChangePosition acts like a user's move: the session has the new tolerance right after the
  // call, because no job is running that it would have to wait for.
  view->ToleranceEdit->ChangePosition(40);
  EXPECT_EQ(session->GetState().Tolerance(), 40);
  EXPECT_EQ(view->ToleranceEditLbl->Caption(), " 40");
  WaitIdle(view);
  // The blend mode shows its own page once the session's changes are
  // processed.
  session->GetState().SetDiffMode(diffBlend);
  session->ProcessChanges();
  FvProcess(40);
  EXPECT_TRUE(view->BlendPanel->Visible());
  EXPECT_FALSE(view->TolerancePanel->Visible());
  view->BlendEdit->ChangePosition(30);
  EXPECT_EQ(session->BlendPct(), 30);
  EXPECT_EQ(view->BlendEditLbl->Caption(), " 30");
  WaitIdle(view);
}

// Each settings or session change asks for what it touches and no more:
// the tag tree's look for the file colours' colours, list font and styles
// and for the whitespace switch; the difference controls for the session's
// mode values; nothing for the editor font or the tag comparison switch.
// The next settings pass works the needs off.
TEST_F(ViewPixTest, EachChangeAsksForExactlyTheUpdatesItTouches)
{
  if (!HasMagick()) GTEST_SKIP() << "ImageMagick's convert is missing";
  const std::string a = Picture("a.png", "-size 20x10 xc:white");
  const std::string b = Picture("b.png", "-size 20x10 xc:black");
  TCountedPixView* view = OpenPair(a, b);
  ASSERT_NE(view, nullptr);
  WaitIdle(view);
  TPixSession& session = *view->GetSession();
  TFileColors& colors = GetFileColors();
  TFileViewState& state = *view->GetFileViewState();
  const TColor oldBG = colors.GetColorsEx(fiBG, false);
  const TVtFontDef oldList = colors.GetFontDefs(TFileColors::ipListFont);
  const TVtFontDef oldEditor = colors.GetFontDefs(TFileColors::ipEditorFont);
  const bool oldWS = state.ShowWS();
  // Puts the global colours and fonts and the view state back and saves them, so that other open
  // views and later tests see the old values.
  auto restore = VtOnScopeExit([&] {
    colors.SetColorsEx2(fiBG, false, oldBG);
    colors.SetFontDefs(TFileColors::ipListFont, oldList);
    colors.SetFontDefs(TFileColors::ipEditorFont, oldEditor);
    colors.Save(true);
    state.SetShowWS(oldWS);
    state.Save(true);
  });
  // Starts from an empty set; otherwise a need left over from opening the view would be counted
  // for the first case.
  ASSERT_EQ(view->Needs, TPixView::TPixViewNeeds{});
  TVtFontDef list = oldList;
  list.Size = oldList.Size + 3;
  TVtFontDef editor = oldEditor;
  editor.Size = oldEditor.Size + 2;
  using N = TPixView::TPixViewNeeds;
  // One row per change: what is changed, which needs must stand at once, which call passes the
  // change on, and what the view shows afterwards.
  struct TCase {
    const char* Name;
    std::function<void()> Change;
    N Asked;
    // Brings the change to the views (the settings' or session's pass).
    std::function<void()> Pass;
    std::function<void()> Check;
  };
  const auto colorsPass = [&] { colors.Save(true); };
  const auto sessionPass = [&] { session.ProcessChanges(); };
  const TCase cases[] = {
      {"view background", [&] { colors.SetColorsEx2(fiBG, false, 0x204060); }, N{TPixView::needViewTagEditor},
       colorsPass, [&] { EXPECT_EQ(view->TagEditor->Color(), colors.GetViewColors(fiBG)); }},
      {"list font", [&] { colors.SetFontDefs(TFileColors::ipListFont, list); }, N{TPixView::needViewTagEditor},
       colorsPass,
       [&] {
         // The expected font is built from the definition in the same way at 96 dots per inch, and
         // the heights are compared, so the test needs no fixed pixel size.
         TFont want;
         VtFontDefToFont(list, want, 96);
         EXPECT_EQ(view->TagEditor->Body().Font().Height(), want.Height());
         EXPECT_EQ(view->TagEditor->Body().Font().Color(), colors.GetViewColors(fiFG));
       }},
      {"editor font", [&] { colors.SetFontDefs(TFileColors::ipEditorFont, editor); }, N{}, colorsPass, [] {}},
      {"whitespace", [&] { state.SetShowWS(!oldWS); }, N{TPixView::needViewTagEditor}, [&] { state.Save(true); },
       [&] {
         EXPECT_EQ(view->TagEditor->ShowWS(), !oldWS);
         EXPECT_EQ(view->FindAction("ShowWS")->Checked(), !oldWS);
       }},
      {"tolerance", [&] { session.GetState().SetTolerance(33); }, N{TPixView::needViewDiffModeActions}, sessionPass,
       [&] {
         EXPECT_EQ(view->ToleranceEdit->Position(), 33);
         EXPECT_EQ(view->ToleranceEditLbl->Caption(), " 33");
       }},
      {"offset", [&] { session.SetOffsetX(5); }, N{TPixView::needViewDiffModeActions}, sessionPass,
       [&] {
         EXPECT_EQ(view->OffsetEditLbl->Caption(), " (5,0)");
         EXPECT_TRUE(view->FindAction("OffsetReset")->Enabled());
       }},
      {"mode", [&] { session.GetState().SetDiffMode(diffBlend); }, N{TPixView::needViewDiffModeActions}, sessionPass,
       [&] {
         EXPECT_TRUE(view->FindAction("DiffBlend")->Checked());
         EXPECT_TRUE(view->BlendPanel->Visible());
       }},
      {"tag comparison", [&] { session.GetState().SetCompareTags(!session.GetState().CompareTags()); }, N{},
       sessionPass, [&] { EXPECT_EQ(view->FindAction("CompareTags")->Checked(), session.GetState().CompareTags()); }},
  };
  // The cases run on one view and build on each other: a setting changed by one is still changed
  // in the next. The values are put back when the test ends.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Change();
    // Checked before the pass: the change itself sets the needs, and the pass then works them off.
    // After the pass the set would be empty, whatever had been asked for.
    EXPECT_EQ(view->Needs, c.Asked);
    c.Pass();
    FvProcess(20);
    WaitIdle(view);
    // The set has to be empty before the view is looked at, since the checks that follow read
    // controls which the needs update.
    EXPECT_EQ(view->Needs, N{});
    c.Check();
  }
}

TEST_F(ViewPixTest, SplitterRatiosAreRemembered)
{
  if (!HasMagick()) GTEST_SKIP() << "ImageMagick's convert is missing";
  const std::string a = Picture("a.png", "-size 80x60 xc:green");
  // Switched on before the first view opens, against the fixture's default, so that the second
  // view uses the stored ratios.
  GetDvPrefs().SetBools(TDvPrefs::ipFileUseLeftRatio, true);
  TCountedPixView* view = OpenPair(a, a, 1200, 800);
  ASSERT_NE(view, nullptr);
  // The left pane dragged to a quarter, the difference row to a third.
  view->Splitter->SetSize(view->NonTagPanel->Width() / 4);
  // Setting the splitter's size doesn't store anything yet; the handler for the end of the drag
  // turns the width into a ratio and keeps it.
  view->SplitterMoved(view->Splitter);
  view->CenterSplitter->SetSize(view->NonTagPanelHeight() / 3);
  view->CenterSplitterMoved(view->CenterSplitter);
  const TPixCompareState& state = GetInstance<TPixCompareState>(*StateManager);
  // A quarter is 250 thousandths and a third 333. The tolerance covers the rounding to whole
  // pixels and the splitter's own width.
  EXPECT_NEAR(state.Ints(TPixViewState::ipLeftRatio), 250, 5);
  EXPECT_NEAR(state.Ints(TPixViewState::ipCenterRatio), 333, 5);
  // A new view opens with them.
  TCountedPixView* other = OpenPair(a, a, 1200, 800);
  ASSERT_NE(other, nullptr);
  EXPECT_NEAR(other->LeftPanel->Width(), other->NonTagPanel->Width() / 4, 3);
  EXPECT_NEAR(other->CenterPanel->Height(), other->NonTagPanelHeight() / 3, 3);
  GetDvPrefs().SetBools(TDvPrefs::ipFileUseLeftRatio, false);
}

// ---------------------------------------------------------------------------
// Commands, difference controls and session events

TEST(PixTransforms, RotationsAndFlips)
{
  // Counts quarter turns and wraps around in both directions: one back from 0 is 270, one on from
  // 270 is 0.
  EXPECT_EQ(PixRotateBy(rot0, -1), rot270);
  EXPECT_EQ(PixRotateBy(rot270, 1), rot0);
  EXPECT_EQ(PixRotateBy(rot90, 2), rot270);
  struct Case {
    TPixRotate From;
    bool Vertical;
    TPixRotate To;
  };
  // A vertical flip is a mirroring plus a half turn; on a quarter-turned
  // picture the horizontal one is.
  for (const Case& c : {Case{rot0, true, rot180}, Case{rot90, true, rot90}, Case{rot90, false, rot270},
                        Case{rot0, false, rot0}, Case{rot270, false, rot90}}) {
    // Both values are changed in place, so each case starts with a fresh flag. One flip sets the
    // flag; the rotation changes or stays according to the direction and the turn before.
    bool flip = false;
    TPixRotate rotate = c.From;
    PixFlipped(flip, rotate, c.Vertical);
    EXPECT_TRUE(flip);
    EXPECT_EQ(rotate, c.To) << PixRotateNames[c.From] << (c.Vertical ? " vertical" : " horizontal");
  }
  EXPECT_EQ(FormatRotateStr(VtLoadResString(SRotated), rot90), "90\u00B0 Rotated");
  EXPECT_EQ(FormatRotateStr(VtLoadResString(SRotatedLongHint), rot180), "Sets 180\u00B0 rotation for picked picture.");
}

TEST_F(ViewPixTest, SliderChangesWaitForTheRunningComparison)
{
  if (!HasMagick()) GTEST_SKIP() << "ImageMagick's convert is missing";
  const std::string a = Picture("a.png", "-size 800x600 gradient:white-black");
  const std::string b = Picture("b.png", "-size 800x600 gradient:black-white");
  TCountedPixView* view = OpenPair(a, b);
  ASSERT_NE(view, nullptr);
  TPixSession* session = view->GetSession();
  const std::int32_t tolerance = session->GetState().Tolerance();
  const int finished = view->Finished;
  // The offset starts a job at once, while the session is idle. Everything the test does to the
  // sliders next happens during that job.
  view->OffsetSet({2, 0});
  ASSERT_EQ(session->JobStatus(), jcsRunning);
  EXPECT_EQ(session->OffsetX(), 2);
  // Two moves and one click are made without processing events in between, so the first value, 40,
  // is replaced before it could reach the session.
  view->ToleranceEdit->ChangePosition(40);
  view->ToleranceEdit->ChangePosition(60);
  view->ToleranceGhostClick(view->ToleranceGhostBtn);
  // Nothing reaches the session while its job runs.
  EXPECT_TRUE(view->ChangesPending);
  EXPECT_EQ(session->GetState().Tolerance(), tolerance);
  EXPECT_EQ(view->ToleranceEditLbl->Caption(), " 60");
  // After the job one more comparison runs, with the last values.
  ASSERT_TRUE(FvUntil([view, finished] { return view->Finished >= finished + 2; }));
  WaitIdle(view);
  EXPECT_FALSE(view->ChangesPending);
  EXPECT_EQ(session->GetState().Tolerance(), 60);
  EXPECT_FALSE(session->GetState().Ghost());
  // Exactly two, so the replaced value 40 and the click on the ghost button got no run of their
  // own.
  EXPECT_EQ(view->Finished, finished + 2);
  EXPECT_EQ(view->ToleranceEdit->Position(), 60);
}

TEST_F(ViewPixTest, BlendToggleSwitchesToBlendAndBetweenTheSides)
{
  if (!HasMagick()) GTEST_SKIP() << "ImageMagick's convert is missing";
  const std::string a = Picture("a.png", "-size 40x30 xc:red");
  const std::string b = Picture("b.png", "-size 40x30 xc:blue");
  TCountedPixView* view = OpenPair(a, b);
  ASSERT_NE(view, nullptr);
  TPixSession* session = view->GetSession();
  ASSERT_EQ(session->GetState().DiffMode(), diffTolerance);
  // From another mode the first use switches to blending at 100 %. Used again within the mode it
  // goes to the other end, 0, instead of leaving the mode.
  view->BlendToggleExecute(nullptr);
  WaitIdle(view);
  EXPECT_EQ(session->GetState().DiffMode(), diffBlend);
  EXPECT_EQ(view->BlendEdit->Position(), 100);
  EXPECT_EQ(session->BlendPct(), 100);
  EXPECT_TRUE(view->BlendPanel->Visible());
  if (TUiAction* action = view->FindAction("DiffBlend")) {
    EXPECT_TRUE(action->Checked());
  }
  view->BlendToggleExecute(nullptr);
  WaitIdle(view);
  EXPECT_EQ(session->BlendPct(), 0);
  EXPECT_EQ(view->BlendEditLbl->Caption(), " 0");
}

TEST_F(ViewPixTest, RotateAndFlipCommandsTurnTheCurrentSide)
{
  if (!HasMagick()) GTEST_SKIP() << "ImageMagick's convert is missing";
  const std::string a = Picture("a.png", "-size 40x30 xc:red");
  // The two sizes differ on both sides, so a bar that shows the wrong picture's size is noticed,
  // and a turned picture can be told by its width.
  const std::string b = Picture("b.png", "-size 50x20 xc:blue");
  TCountedPixView* view = OpenPair(a, b);
  ASSERT_NE(view, nullptr);
  TPixSession* session = view->GetSession();
  TUiSpeedBar* bar = view->Specs().InfoBars[fsLeft];
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->Count(), PixInfoCount);
  EXPECT_EQ(bar->Text(PixInfoSize), "40 x 30");
  EXPECT_EQ(view->Specs().InfoBars[fsRight]->Text(PixInfoSize), "50 x 20");
  EXPECT_EQ(bar->Text(PixInfoRotated), "");
  // The commands work on the current side, so it is chosen first. The right side's rotation is
  // checked as well to see that it stayed.
  view->SetCur(fsLeft);
  view->RotateLeftExecute(nullptr);
  WaitIdle(view);
  // One quarter to the left of 0 is stored as 270. The turn to the right then brings it back to 0.
  EXPECT_EQ(session->GetRotate(fsLeft), rot270);
  EXPECT_EQ(session->GetRotate(fsRight), rot0);
  EXPECT_EQ(bar->Text(PixInfoRotated), "270\u00B0 Rotated");
  view->RotateRightExecute(nullptr);
  WaitIdle(view);
  EXPECT_EQ(session->GetRotate(fsLeft), rot0);
  // On the right side: a vertical flip of an unturned picture turns it.
  view->SetCur(fsRight);
  view->FlipVertExecute(nullptr);
  WaitIdle(view);
  EXPECT_TRUE(session->GetFlip(fsRight));
  // The vertical flip is stored as mirroring plus a half turn, so both values change with one
  // command.
  EXPECT_EQ(session->GetRotate(fsRight), rot180);
  TUiSpeedBar* right = view->Specs().InfoBars[fsRight];
  EXPECT_EQ(right->Text(PixInfoFlipped), "Flipped");
  // Compares the two sides for this one item: the right picture is mirrored and the left isn't, so
  // they are not equal.
  EXPECT_FALSE(view->SpecInfoBarEquals(PixInfoFlipped));
  // The flip item's click removes the mirroring.
  view->SpecInfoFlippedClick(right);
  // Removes the mirroring alone. The half turn stays, which the checked item in the menu below
  // still shows.
  WaitIdle(view);
  EXPECT_FALSE(session->GetFlip(fsRight));
  EXPECT_EQ(right->Text(PixInfoFlipped), "");
  // The rotation item's menu: one radio item per rotation, the current checked.
  view->SpecInfoRotatedListClick(right);
  TMenuItem& menu = *view->Specs().InfoPopup->Items();
  // The items follow the rotations 0, 90, 180 and 270, so the index is the number of quarter
  // turns, and item 2 is the current half turn.
  ASSERT_EQ(menu.Count(), 4);
  EXPECT_EQ(menu.Items(1)->Caption(), "90\u00B0 Rotated");
  EXPECT_TRUE(menu.Items(2)->Checked());
  view->SpecInfoRotatedClick(menu.Items(1));
  WaitIdle(view);
  EXPECT_EQ(session->GetRotate(fsRight), rot90);
  EXPECT_EQ(right->Text(PixInfoRotated), "90\u00B0 Rotated");
  // The turned picture is shown turned.
  EXPECT_EQ(view->PaneImage(fsRight).width(), 20);
}

TEST_F(ViewPixTest, SwappingTwiceRestoresTheView)
{
  if (!HasMagick()) GTEST_SKIP() << "ImageMagick's convert is missing";
  const std::string a = Picture("a.png", "-size 40x30 xc:red");
  const std::string b = Picture("b.png", "-size 50x20 xc:blue");
  TCountedPixView* view = OpenPair(a, b);
  ASSERT_NE(view, nullptr);
  // Moves the splitter out of the middle. With two equal halves the swapped ratio would be the
  // same number and the check would show nothing.
  view->Splitter->SetSize(view->NonTagPanel->Width() / 4);
  view->SplitterMoved(view->Splitter);
  view->ImageMouseMove(view->Images[fsLeft], {}, 3, 3);
  const std::string leftDetails = view->DetailsInfoLbls[fsLeft]->Caption();
  const std::string rightDetails = view->DetailsInfoLbls[fsRight]->Caption();
  // Without different details the exchange after the swap couldn't be seen.
  ASSERT_NE(leftDetails, rightDetails);
  const std::int32_t ratio = view->LeftRatio;
  const int leftWidth = view->LeftPanel->Width();
  view->SwapExecute(nullptr);
  WaitIdle(view);
  // The ratio is the left pane's share in thousandths, so a swap turns a quarter, 250, into three
  // quarters, 750. Each picture thus keeps the width it had.
  EXPECT_EQ(view->LeftRatio, 1000 - ratio);
  EXPECT_EQ(view->PaneImage(fsLeft).width(), 50);
  EXPECT_EQ(view->PaneImage(fsRight).width(), 40);
  // The details are read again for the same place, so the left label now holds what the right one
  // showed before.
  EXPECT_EQ(view->DetailsInfoLbls[fsLeft]->Caption(), rightDetails);
  EXPECT_EQ(view->Specs().InfoBars[fsLeft]->Text(PixInfoSize), "50 x 20");
  view->SwapExecute(nullptr);
  WaitIdle(view);
  EXPECT_EQ(view->LeftRatio, ratio);
  // The width comes from the ratio and is rounded to whole pixels, so 2 are allowed, while the
  // ratio itself must come back exactly.
  EXPECT_NEAR(view->LeftPanel->Width(), leftWidth, 2);
  EXPECT_EQ(view->PaneImage(fsLeft).width(), 40);
  EXPECT_EQ(view->PaneImage(fsRight).width(), 50);
  EXPECT_EQ(view->DetailsInfoLbls[fsLeft]->Caption(), leftDetails);
  EXPECT_EQ(view->DetailsInfoLbls[fsRight]->Caption(), rightDetails);
}

TEST_F(ViewPixTest, DropsOnTheDifferenceRowFillTheEmptySide)
{
  if (!HasMagick()) GTEST_SKIP() << "ImageMagick's convert is missing";
  const std::string a = Picture("a.png", "-size 40x30 xc:red");
  TCountedPixView* view = NewPixView();
  ASSERT_NE(view, nullptr);
  view->Specs().Edits[fsLeft]->SetText(a);
  view->AcceptClick(view->Specs().AcceptBtns[fsLeft]);
  // No second picture is there, so OpenPair isn't used. The events are processed first, then any
  // job that they started is waited for.
  FvProcess(60);
  WaitIdle(view);
  ASSERT_EQ(view->GetSession()->GetSpecs(fsLeft), a);
  // The middle of a control, taken through screen coordinates into those of the view, which is
  // what DropFilesSide expects.
  const auto at = [view](TControl* Control) {
    return view->ScreenToClient(Control->ClientToScreen({Control->Width() / 2, Control->Height() / 2}));
  };
  const TPoint centre = at(view->CenterPanel);
  // The difference row belongs to neither side, so the empty one gets the file. A drop on a side
  // pane goes to that side, also when it is already filled, as the left one is here.
  EXPECT_EQ(view->DropFilesSide(centre.X, centre.Y), fsRight);
  const TPoint left = at(view->LeftPanel);
  EXPECT_EQ(view->DropFilesSide(left.X, left.Y), fsLeft);
  const TPoint right = at(view->RightPanel);
  EXPECT_EQ(view->DropFilesSide(right.X, right.Y), fsRight);
}

TEST_F(ViewPixTest, CommandsFollowTheSessionAndThePictures)
{
  if (!HasMagick()) GTEST_SKIP() << "ImageMagick's convert is missing";
  // The file is written without metadata, also without the date chunks ImageMagick adds by itself,
  // so the picture has no tag rows at all.
  const std::string a = Picture("a.png", "-size 40x30 xc:red -strip -define png:exclude-chunks=date,time");
  TCountedPixView* view = OpenPair(a, a);
  ASSERT_NE(view, nullptr);
  TPixSession* session = view->GetSession();
  for (const char* name : {"DiffTolerance", "DiffRange", "DiffBlend", "AutoScale", "RotateRight", "RotateLeft",
                           "FlipHorz", "FlipVert", "OffsetReset", "CompareTags", "BlendToggle", "FullScreen",
                           "ZoomIn", "ZoomOut", "ZoomActual", "ZoomFit"})
    EXPECT_NE(view->FindAction(name), nullptr) << name;
  // Commands of other views that make no sense here must not exist, which is more than being
  // disabled.
  for (const char* name : {"DiffItemNext", "Find", "FavDiff", "TogSame", "SideBySide", "OverUnder"})
    EXPECT_EQ(view->FindAction(name), nullptr) << name;
  TUiAction* zoomIn = view->FindAction("ZoomIn");
  ASSERT_NE(zoomIn, nullptr);
  EXPECT_EQ(zoomIn->ShortCutStr(), "Ctrl+Num +");
  // Accepts both a command without a shortcut and no command, so that Ctrl with the plus key is
  // free for the zoom.
  EXPECT_EQ(view->FindAction("DisplayFontIncrease") ? view->FindAction("DisplayFontIncrease")->ShortCutStr()
                                                     : std::string(),
            "");
  EXPECT_EQ(view->FindAction("BlendToggle")->ShortCutStr(), "F8");
  EXPECT_EQ(view->FindAction("FullScreen")->ShortCutStr(), "F11");
  // Without metadata the font and whitespace commands are off.
  EXPECT_FALSE(session->GetMap().GetHasTags());
  // With no tag rows there is nothing the whitespace display could change.
  if (TUiAction* ws = view->FindAction("ShowWS")) {
    EXPECT_FALSE(ws->Enabled());
  }
  // Fit to Window: the command and the button agree.
  TUiAction* fit = view->FindAction("ZoomFit");
  EXPECT_TRUE(fit->Checked());
  // A zoom command leaves the fit, and the button's state and the command's check mark both have
  // to follow.
  view->ZoomInExecute(nullptr);
  EXPECT_FALSE(view->ZoomFit());
  EXPECT_FALSE(fit->Checked());
  EXPECT_TRUE(view->FindAction("ZoomActual")->Enabled());
  view->ZoomActualExecute(nullptr);
  EXPECT_EQ(view->ZoomPctEx(fsLeft), 100);
  // At 100 % the command would change nothing, so it is off; after the zoom step above it was on.
  EXPECT_FALSE(view->FindAction("ZoomActual")->Enabled());
  fit->SetChecked(true);
  view->ZoomFitExecute(fit);
  EXPECT_TRUE(view->ZoomFit());
  // Mode commands set the session and are checked from it.
  view->DiffRangeExecute(nullptr);
  // The check marks are read from the session after the run, and setting one mode has to clear the
  // mark of the last.
  WaitIdle(view);
  EXPECT_EQ(session->GetState().DiffMode(), diffRange);
  EXPECT_TRUE(view->FindAction("DiffRange")->Checked());
  EXPECT_FALSE(view->FindAction("DiffTolerance")->Checked());
  // The offset reset is enabled only away from (0, 0).
  EXPECT_FALSE(view->FindAction("OffsetReset")->Enabled());
  view->OffsetSet({4, 1});
  WaitIdle(view);
  EXPECT_TRUE(view->FindAction("OffsetReset")->Enabled());
  EXPECT_EQ(view->OffsetEditLbl->Caption(), " (4,1)");
  view->OffsetResetExecute(nullptr);
  WaitIdle(view);
  EXPECT_EQ(session->OffsetX(), 0);
  EXPECT_FALSE(view->FindAction("OffsetReset")->Enabled());
}

namespace {

// The first row whose value on Side is Value.
PVtNode RowWithValue(TPixSession& Session, TFile2Side Side, const std::string& Value)
{
  // Goes through the nodes in tree order from the start and compares the whole value, leaves
  // alone. The result is null when no row has it, and the pointer is good until the tree is built
  // again.
  TPixMapTree& map = Session.GetMap();
  for (PVtNode node = map.Next(true, nullptr); node; node = map.Next(true, node))
    if (TVtMapTree::IsLeaf(node) && map.GetStr(node, Side) == Value) return node;
  return nullptr;
}

}  // namespace

TEST_F(ViewPixTest, CopyPutsTagValuesOrThePictureOnTheClipboard)
{
  if (!HasMagick() || TestShellOutput("command -v exiftool 2>/dev/null").empty())
    GTEST_SKIP() << "ImageMagick or exiftool is missing";
  const std::string a = Picture("a.jpg", "-size 40x30 xc:red");
  // Gives the file two text tags with known values and one tag whose value is bytes, for the three
  // ways a row is copied.
  TestShellOutput("exiftool -q -overwrite_original -Artist=a -Make=b -ComponentsConfiguration='1 2 3 0' "
                  "-UserComment=note '" + a + "'");
  TCountedPixView* view = OpenPair(a, a);
  ASSERT_NE(view, nullptr);
  TPixSession* session = view->GetSession();
  PVtNode rowA = RowWithValue(*session, fsLeft, "a");
  PVtNode rowB = RowWithValue(*session, fsLeft, "b");
  ASSERT_NE(rowA, nullptr);
  ASSERT_NE(rowB, nullptr);
  TPixMapTree& map = session->GetMap();
  // The same command copies tag values or a picture. Which one depends on the active control, so
  // the tag tree is activated here and a pane further down.
  view->ActivateControl(view->TagEditor);
  view->CurSide = fsLeft;
  ASSERT_TRUE(view->GetCurIsTag());
  // An empty set of sides clears the selection, so that just the rows chosen next are copied.
  map.SelectAll({});
  map.SetSelected(rowA, TVtSides{vtsLeft});
  map.SetSelected(rowB, TVtSides{vtsLeft});
  view->CopyExecute(nullptr);
  const std::string text = VtGetClipboardText();
  // Both orders are accepted, because the order in which the file's tags stand in the tree is not
  // the subject here.
  EXPECT_TRUE(text == "a\nb" || text == "b\na") << text;
  // One text row alone: its text.
  map.SelectAll({});
  map.SetSelected(rowA, TVtSides{vtsLeft});
  view->CopyExecute(nullptr);
  EXPECT_EQ(VtGetClipboardText(), "a");
  // One leaf row with bytes: the bytes, as hex.
  PVtNode binary = nullptr;
  // Takes the first leaf with bytes on the left side, whichever tag it is, so the test needs no
  // fixed place in the tree.
  for (PVtNode node = map.Next(true, nullptr); node && !binary; node = map.Next(true, node))
    if (TVtMapTree::IsLeaf(node) && !map.GetBytes(node, fsLeft).empty()) binary = node;
  ASSERT_NE(binary, nullptr);
  const TVtBytes bytes = map.GetBytes(binary, fsLeft);
  map.SelectAll({});
  map.SetSelected(binary, TVtSides{vtsLeft});
  view->CopyExecute(nullptr);
  // The clipboard holds the bytes in a form that can be read back exactly, and beside it the same
  // bytes as hex text for other programs.
  EXPECT_TRUE(VtClipboardIsHex());
  EXPECT_EQ(VtGetClipboardHex(false), bytes);
  EXPECT_EQ(VtGetClipboardText(),
            VtBytesToHexText(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())).toStdString());
  // A pane: its picture.
  view->ActivateControl(view->ScrollBoxes[fsRight]);
  view->SetCur(fsRight);
  view->CopyExecute(nullptr);
  // Read through Qt's own clipboard and not the program's helper, so this sees what another
  // program would get.
  const QImage copied = QGuiApplication::clipboard()->image();
  EXPECT_EQ(copied.width(), 40);
  EXPECT_EQ(copied.height(), 30);
  // Too large for the clipboard: the out-of-memory message, the clipboard
  // keeps what it had.
  VtSetClipboardText("kept");
  // The limit can be set per view. At 100 bytes even this small picture of 1200 pixels is too
  // large, so no huge file is needed.
  view->ClipboardMaxBytes = 100;
  std::string message;
  TDvSessionAnswers answers;
  // Registered before the command runs, since the message appears on top of the view. It keeps the
  // text and presses OK, without which the box would stay open.
  answers.AddDialog("", [&message](QDialog& Dialog) {
    if (auto* box = qobject_cast<QMessageBox*>(&Dialog)) {
      message = box->text().toStdString();
      if (QAbstractButton* ok = DvAlertButtonOf(*box, mrOK)) ok->click();
    }
  });
  view->CopyExecute(nullptr);
  ASSERT_TRUE(FvUntil([&message] { return !message.empty(); }));
  EXPECT_NE(message.find("Out of memory"), std::string::npos) << message;
  EXPECT_NE(message.find("40 x 30"), std::string::npos) << message;
  // The check for size comes before the clipboard is changed, so the earlier text is still there
  // after the refusal.
  EXPECT_EQ(VtGetClipboardText(), "kept");
  FvProcess(40);
}

TEST_F(ViewPixTest, AReloadKeepsTheTagRowAndItsPlace)
{
  if (!HasMagick() || TestShellOutput("command -v exiftool 2>/dev/null").empty())
    GTEST_SKIP() << "ImageMagick or exiftool is missing";
  const std::string a = Picture("a.jpg", "-size 40x30 xc:red");
  const std::string b = Picture("b.jpg", "-size 40x30 xc:red");
  TestShellOutput("exiftool -q -overwrite_original -Artist=a -Make=b -Model=c '" + a + "'");
  TestShellOutput("exiftool -q -overwrite_original -Artist=a -Make=b -Model=d '" + b + "'");
  TCountedPixView* view = OpenPair(a, b, 1200, 500);
  ASSERT_NE(view, nullptr);
  TPixSession* session = view->GetSession();
  PVtNode row = RowWithValue(*session, fsLeft, "b");
  ASSERT_NE(row, nullptr);
  view->ActivateControl(view->TagEditor);
  view->TagEditor->CmdMoveToNode(row);
  FvProcess(20);
  // The row's distance from the first visible row. It is the thing to keep, since the same row may
  // have another number after the reload.
  const int offset = view->TagEditor->Cur().Row - view->TagEditor->TopRow();
  const int finished = view->Finished;
  view->Reload();
  ASSERT_TRUE(FvUntil([view, finished] { return view->Finished > finished; }));
  WaitIdle(view);
  PVtNode cur = view->TagEditor->Cur().Node;
  ASSERT_NE(cur, nullptr);
  // The reload builds the tree again, so the old node pointer must not be used. The row is
  // recognised by its value.
  EXPECT_EQ(session->GetMap().GetStr(cur, fsLeft), "b");
  EXPECT_EQ(view->TagEditor->Cur().Row - view->TagEditor->TopRow(), offset);
  EXPECT_TRUE(view->GetCurIsTag());
}

TEST_F(ViewPixTest, NewComparisonsMayStartAtTheFirstDifferingTag)
{
  if (!HasMagick() || TestShellOutput("command -v exiftool 2>/dev/null").empty())
    GTEST_SKIP() << "ImageMagick or exiftool is missing";
  const std::string a = Picture("a.jpg", "-size 40x30 xc:red");
  const std::string b = Picture("b.jpg", "-size 40x30 xc:red");
  TestShellOutput("exiftool -q -overwrite_original -Artist=a -Make=b -Model=c '" + a + "'");
  TestShellOutput("exiftool -q -overwrite_original -Artist=a -Make=b -Model=d '" + b + "'");
  TDvPrefs& prefs = GetDvPrefs();
  const bool old = prefs.Bools(TDvPrefs::ipNextDiffLoadFirst);
  auto restore = VtOnScopeExit([&prefs, old] { prefs.SetBools(TDvPrefs::ipNextDiffLoadFirst, old); });
  // Set before the pair is opened, because the view jumps when the first comparison has ended. The
  // old value is put back by the guard above.
  prefs.SetBools(TDvPrefs::ipNextDiffLoadFirst, true);
  TCountedPixView* view = OpenPair(a, b);
  ASSERT_NE(view, nullptr);
  PVtNode cur = view->TagEditor->Cur().Node;
  ASSERT_NE(cur, nullptr);
  // Artist and Make are equal in both files and Model is c against d, so the first difference has
  // the left value "c".
  EXPECT_EQ(view->GetSession()->GetMap().GetStr(cur, fsLeft), "c");
  // The request is used up by the jump. If it stayed set, a later comparison would move the user's
  // row again.
  EXPECT_FALSE(view->PositionAtFirstDiff);
}

// ---------------------------------------------------------------------------
// The full-screen window

TEST(PixFullScreen, FitsWithoutEnlarging)
{
  // 1440 / 4000 is 36 % and 900 / 3000 is 30 %, so the height decides. A picture smaller than the
  // screen stays at 100, and so does an empty one, which has nothing to divide by.
  EXPECT_EQ(PixFullScreenZoom(1440, 900, 4000, 3000), 30);
  EXPECT_EQ(PixFullScreenZoom(1440, 900, 100, 100), 100);
  EXPECT_EQ(PixFullScreenZoom(1440, 900, 0, 0), 100);
  // 10 / 100000 would be cut to 0 %, and the picture would vanish; 1 is the least.
  EXPECT_EQ(PixFullScreenZoom(10, 10, 100000, 10), 1);
}

TEST_F(ViewPixTest, FullScreenShowsAnyPaneFittedAndClosesByKey)
{
  if (!HasMagick()) GTEST_SKIP() << "ImageMagick's convert is missing";
  TFvShots shots;
  const std::string a = Picture("a.png", "-size 4000x3000 gradient:white-navy");
  const std::string b = Picture("b.png", "-size 100x100 xc:orange");
  TCountedPixView* view = OpenPair(a, b);
  ASSERT_NE(view, nullptr);
  TUiAction* action = view->FindAction("FullScreen");
  ASSERT_NE(action, nullptr);
  TPixFullScreenDialog* dialog =
      TPixFullScreenDialog::ShowModalAsyncEx(view, *view->GetSession(), fsLeft, action->ShortCut());
  ASSERT_NE(dialog, nullptr);
  FvProcess(80);
  EXPECT_FALSE(dialog->GetIsSheet());
  EXPECT_EQ(dialog->Pane(), fsLeft);
  // The expected zoom is worked out from the window's real size, because the screen of the test
  // run isn't fixed.
  const int cw = dialog->ClientWidth(), ch = dialog->ClientHeight();
  EXPECT_EQ(dialog->Zoom(), PixFullScreenZoom(cw, ch, 4000, 3000));
  EXPECT_LT(dialog->Zoom(), 100);
  EXPECT_EQ(dialog->Image->Width(), 4000 * dialog->Zoom() / 100);
  // The space left over is shared equally between both sides, which centres the picture.
  EXPECT_EQ(dialog->Image->Left(), (cw - dialog->Image->Width()) / 2);
  // The panel of the pane on show has the highlight colour and the others a pale grey; after the
  // change to the right pane the two are exchanged.
  EXPECT_EQ(dialog->LeftPanel->Color(), TColor{0xF1CDA8});
  for (const bool dark : {false, true}) {
    FvSetAppearance(*shots.Images, dark);
    FvProcess(60);
    const QString path = shots.Folder + "/full-screen" + (dark ? "-dark.png" : "-light.png");
    EXPECT_TRUE(dialog->Widget()->grab().toImage().save(path)) << path.toStdString();
  }
  FvSetAppearance(*shots.Images, false);
  // Right: the small picture stays at 100 %; Down: the difference.
  bool handled = false;
  // The arrows choose the pane by its place: left, right, and down for the difference picture. The
  // zoom is worked out anew for each, so the small picture gets 100 after the large one.
  dialog->OnShortCut(dialog, VK_RIGHT, {}, handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(dialog->Pane(), fsRight);
  EXPECT_EQ(dialog->Zoom(), 100);
  EXPECT_EQ(dialog->Image->Width(), 100);
  EXPECT_EQ(dialog->RightPanel->Color(), TColor{0xF1CDA8});
  EXPECT_EQ(dialog->LeftPanel->Color(), TColor{0xF9F9F9});
  dialog->OnShortCut(dialog, VK_DOWN, {}, handled);
  EXPECT_EQ(dialog->Pane(), fsCenter);
  EXPECT_FALSE(dialog->Picture().isNull());
  dialog->OnShortCut(dialog, VK_LEFT, {}, handled);
  EXPECT_EQ(dialog->Pane(), fsLeft);
  // The view's full-screen key leaves it.
  std::uint16_t key = 0;
  TShiftState shift;
  // Splits the combined shortcut into a key and its modifiers, the form in which the window
  // receives it.
  ShortCutToKey(action->ShortCut(), key, shift);
  handled = false;
  dialog->OnShortCut(dialog, key, shift, handled);
  EXPECT_TRUE(handled);
  FvProcess(60);
  // Escape leaves another one.
  TPixFullScreenDialog* second = TPixFullScreenDialog::ShowModalAsyncEx(view, *view->GetSession(), fsCenter, 0);
  FvProcess(60);
  EXPECT_EQ(second->Pane(), fsCenter);
  handled = false;
  second->OnShortCut(second, VK_ESCAPE, {}, handled);
  EXPECT_TRUE(handled);
  FvProcess(60);
}

// ---------------------------------------------------------------------------
// Colour replacements

TEST_F(ViewPixTest, TheReplacementDialogNeedsTwoColours)
{
  // An empty view is enough as the parent, so this test runs without ImageMagick too.
  TCountedPixView* view = NewPixView();
  ASSERT_NE(view, nullptr);
  TPixReplacementList list;
  bool done = false, confirmed = false;
  // The index -1 means a new item, which is added to the list when the dialog is confirmed. The
  // function gets the outcome and is called after the dialog has ended.
  TPixReplacementItemDialog* dialog =
      TPixReplacementItemDialog::ShowModalAsyncEx(view, list, -1, 0, [&](bool Ok) {
        done = true;
        confirmed = Ok;
      });
  FvProcess(40);
  // Both colours start equal, and a colour replaced by itself does nothing, so OK is off until
  // they differ.
  EXPECT_EQ(dialog->FindColorEdit->Selected(), TColor{0});
  EXPECT_TRUE(dialog->LeftIsSrcEdit->Checked());
  EXPECT_FALSE(dialog->OkBtn->Enabled());
  dialog->FindColorEdit->SetSelected(0x0000FF);
  // The handler is called by hand after each change of a colour, as it is what decides whether OK
  // is enabled.
  dialog->SomethingChangedClick(dialog->FindColorEdit);
  EXPECT_TRUE(dialog->OkBtn->Enabled());
  dialog->RightIsSrcEdit->SetChecked(true);
  TFvShots shots;
  for (const bool dark : {false, true}) {
    FvSetAppearance(*shots.Images, dark);
    FvProcess(40);
    const QString path = shots.Folder + "/replacement-item" + (dark ? "-dark.png" : "-light.png");
    EXPECT_TRUE(dialog->Widget()->grab().toImage().save(path)) << path.toStdString();
  }
  FvSetAppearance(*shots.Images, false);
  // Equal again: no confirming.
  dialog->ReplaceColorEdit->SetSelected(0x0000FF);
  dialog->SomethingChangedClick(dialog->ReplaceColorEdit);
  EXPECT_FALSE(dialog->OkBtn->Enabled());
  dialog->ReplaceColorEdit->SetSelected(0x00FF00);
  dialog->SomethingChangedClick(dialog->ReplaceColorEdit);
  dialog->OkBtn->Click();
  ASSERT_TRUE(FvUntil([&done] { return done; }));
  EXPECT_TRUE(confirmed);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0)->FindColor(), TColor{0x0000FF});
  EXPECT_EQ(list.Items(0)->ReplaceColor(), TColor{0x00FF00});
  // The right side was chosen as the source above, so the new item has to store false.
  EXPECT_FALSE(list.Items(0)->LeftIsSrc());
}

TEST_F(ViewPixTest, TheReplacementsPageWorksOnItsOwnCopy)
{
  if (!HasMagick()) GTEST_SKIP() << "ImageMagick's convert is missing";
  const std::string a = Picture("a.png", "-size 20x10 xc:white");
  TCountedPixView* view = OpenPair(a, a);
  ASSERT_NE(view, nullptr);
  TPixSession* session = view->GetSession();
  TPixReplacementList& rules = session->GetRules().Replacements();
  // The second of the three has the right side as its source, and each colour occurs once, so a
  // row can be recognised by its find colour after it was moved.
  const struct {
    TColor Find, Replace;
    bool LeftIsSrc;
  } items[] = {{0x0000FF, 0x00FF00, true}, {0xFF0000, 0x00FFFF, false}, {0x123456, 0x654321, true}};
  for (const auto& it : items) {
    TPixReplacementItem& item = *rules.Items(rules.Add(&TPixReplacementItem::ClassRec));
    item.SetFindColor(it.Find);
    item.SetReplaceColor(it.Replace);
    item.SetLeftIsSrc(it.LeftIsSrc);
  }
  // Changing the rules may start a comparison, which has to end before the page reads them.
  WaitIdle(view);
  TFvShots shots;
  TUiForm host(nullptr);
  host.SetBounds(0, 0, 460, 480);
  auto* pages = new TUiPageControl(&host);
  pages->SetParent(&host);
  pages->SetAlign(alClient);
  // Hosts the page the way the session settings do, but on a plain form: the list gets the
  // session, then the page is added, and Init loads it. The session has to be set before Init.
  TSessionFrameList list(pages);
  list.Session = session;
  list.AddEx(&TPixSessionReplacementsFrame::ClassRec);
  list.Init();
  auto* page = dynamic_cast<TPixSessionReplacementsFrame*>(list.Items(list.Count() - 1));
  ASSERT_NE(page, nullptr);
  host.Show();
  FvProcess(40);
  TUiListTable& table = *page->ReplacementsTable;
  ASSERT_EQ(table.Items().Count(), 3);
  EXPECT_EQ(table.GetItemIndex(), 0);
  EXPECT_EQ(table.GetCellText(0, 0), "$0000FF");
  EXPECT_EQ(table.GetCellText(0, 2), "$00FF00");
  // The right side as source: its replace colour under "Left", the back arrow.
  EXPECT_EQ(table.GetCellText(1, 0), VtColorToStr(0x00FFFF));
  EXPECT_EQ(table.GetCellText(1, 2), VtColorToStr(0xFF0000));
  int image = -1;
  table.OnGetImageIndex(&table, 1, image);
  EXPECT_EQ(image, imgSpecsBack);
  table.OnGetImageIndex(&table, 0, image);
  EXPECT_EQ(image, imgSpecsForward);
  for (const bool dark : {false, true}) {
    FvSetAppearance(*shots.Images, dark);
    FvProcess(40);
    const QString path = shots.Folder + "/replacements-page" + (dark ? "-dark.png" : "-light.png");
    EXPECT_TRUE(host.Widget()->grab().toImage().save(path)) << path.toStdString();
  }
  FvSetAppearance(*shots.Images, false);
  // Control+Up on the first row and Control+Down on the last do nothing.
  std::uint16_t key = VK_UP;
  // Works on the first row, which is selected at the start, and can't move up. The rule has to
  // stay in place instead of going round to the end.
  page->Rules->TableKeyDown(&table, key, TShiftState{ssCtrl});
  EXPECT_EQ(page->Working().Items(0)->FindColor(), TColor{0x0000FF});
  table.SetItemIndex(2);
  key = VK_DOWN;
  page->Rules->TableKeyDown(&table, key, TShiftState{ssCtrl});
  EXPECT_EQ(page->Working().Items(2)->FindColor(), TColor{0x123456});
  EXPECT_EQ(table.GetItemIndex(), 2);
  // Control+Up on the last moves it up.
  key = VK_UP;
  page->Rules->TableKeyDown(&table, key, TShiftState{ssCtrl});
  // The rule that stood last is now second, and the selection went with it, so that a second press
  // would move the same rule on.
  EXPECT_EQ(page->Working().Items(1)->FindColor(), TColor{0x123456});
  EXPECT_EQ(table.GetItemIndex(), 1);
  // The session's rules are untouched until Apply (a cancelled dialog).
  EXPECT_EQ(rules.Items(1)->FindColor(), TColor{0xFF0000});
  page->Apply();
  EXPECT_EQ(rules.Items(1)->FindColor(), TColor{0x123456});
  WaitIdle(view);
}

// ---------------------------------------------------------------------------
// Report and Info

TEST_F(ViewPixTest, ReportDialogOffersTwoLayouts)
{
  if (!HasMagick()) GTEST_SKIP() << "ImageMagick's convert is missing";
  const std::string a = Picture("a.png", "-size 20x10 xc:white");
  const std::string b = Picture("b.png", "-size 20x10 xc:black");
  TCountedPixView* view = OpenPair(a, b);
  ASSERT_NE(view, nullptr);
  TFvShots shots;
  ASSERT_NE(view->ReportDialogClass(), nullptr);
  // The view gives out the function that opens its report dialog, and the dialog is then found by
  // name among the view's components.
  view->ReportDialogClass()(view, *view->GetSession(), {});
  FvProcess(60);
  auto* dialog = dynamic_cast<TPixReportDialog*>(view->FindComponent("PixReportDialog"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->Caption(), "Picture Compare Report");
  ASSERT_EQ(dialog->LayoutListBox->Items().Count(), 2);
  EXPECT_NE(dynamic_cast<TPixReportState*>(&dialog->Report()->State()), nullptr);
  EXPECT_FALSE(dialog->LayoutPanelView->Visible());
  // Sets the layout in code and calls EnableControls itself, which shows or hides the options that
  // belong to the chosen layout.
  dialog->LayoutListBox->SetItemIndex(0);
  dialog->EnableControls();
  EXPECT_FALSE(dialog->InsigIgnoredEdit->Visible());
  EXPECT_FALSE(dialog->IncludeNumsEdit->Visible());
  dialog->LayoutListBox->SetItemIndex(1);
  dialog->EnableControls();
  // The option exists for the second layout alone, so going from 0 to 1 has to bring back what the
  // first choice hid.
  EXPECT_TRUE(dialog->InsigIgnoredEdit->Visible());
  for (const bool dark : {false, true}) {
    FvSetAppearance(*shots.Images, dark);
    FvProcess(40);
    const QString path = shots.Folder + "/report-dialog" + (dark ? "-dark.png" : "-light.png");
    EXPECT_TRUE(dialog->Widget()->grab().toImage().save(path)) << path.toStdString();
  }
  FvSetAppearance(*shots.Images, false);
  dialog->Close();
  FvProcess(60);
}

TEST_F(ViewPixTest, InfoListsPixelsThenTheMetadata)
{
  if (!HasMagick() || TestShellOutput("command -v exiftool 2>/dev/null").empty())
    GTEST_SKIP() << "ImageMagick or exiftool is missing";
  const std::string a = Picture("a.jpg", "-size 20x10 xc:white");
  const std::string b = Picture("b.jpg", "-size 20x10 xc:white");
  TestShellOutput("exiftool -q -overwrite_original -Artist=a -Make=b '" + a + "'");
  TestShellOutput("exiftool -q -overwrite_original -Artist=c -Make=b '" + b + "'");
  TCountedPixView* view = OpenPair(a, b);
  ASSERT_NE(view, nullptr);
  TPixInfoDialog dialog(view);
  dialog.SetSession(*view->GetSession());
  const std::string text = dialog.Memo->Text();
  // A search from the end limited to position 0 tests whether the text starts with this. The
  // pictures are 20 x 10, so all 200 pixels are equal, although their metadata differs.
  EXPECT_EQ(text.rfind("200 same pixel(s)\n\nMetadata:\n", 0), 0u) << text;
  // Both counts must occur: Make is equal in the two files and Artist is not.
  EXPECT_NE(text.find("same item(s)"), std::string::npos) << text;
  EXPECT_NE(text.find("difference item(s)"), std::string::npos) << text;
}

namespace {

// How many pixels of a grab have a colour (0x00BBGGRR).
int PixelsOf(const QImage& Image, TColor Color)
{
  // The lowest byte of the colour is red and the third is blue, the reverse of Qt's order, so the
  // parts are taken out one by one. The alpha byte is masked off on both sides of the comparison.
  const QRgb rgb = qRgb(static_cast<int>(Color & 0xFF), static_cast<int>((Color >> 8) & 0xFF),
                        static_cast<int>((Color >> 16) & 0xFF));
  int n = 0;
  for (int y = 0; y < Image.height(); ++y)
    for (int x = 0; x < Image.width(); ++x) n += (Image.pixel(x, y) & 0xFFFFFFu) == (rgb & 0xFFFFFFu);
  return n;
}

}  // namespace

// Where the difference picture shows a transparent picture (outside the
// overlap) its transparent pixels show what the side pane shows behind them:
// the checkerboard, or with it off the background colour; never black. The
// corner that no picture covers is the background in both cases.
TEST_F(ViewPixTest, TransparentPixelsOutsideTheOverlapShowTheBackgroundOrTheCheckerboard)
{
  if (!HasMagick()) GTEST_SKIP() << "ImageMagick's convert is missing";
  const bool oldChecker = GetPixColors().ShowCheckerboard();
  // Puts back the switch that the loop turns both ways and that is turned off once more at the
  // end.
  const auto restore = VtOnScopeExit(
      [oldChecker] { GetPixColors().SetBools(TPixColors::ipShowCheckerboard, oldChecker); });
  // The left picture's right half (30 x 40) is transparent and lies beside
  // the narrower right picture; the 30 x 20 corner below it is covered by
  // neither picture.
  const std::string a = Picture("a.png", "-size 60x40 xc:none -fill white -draw 'rectangle 0,0 29,39'");
  const std::string b = Picture("b.png", "-size 30x60 xc:white");
  // On the canvas of 60 x 60 the left picture covers the upper 40 rows, and the right one the left
  // 30 columns. The upper right part is thus transparent, and the lower right corner is empty.
  TCountedPixView* view = OpenPair(a, b, 900, 600);
  ASSERT_NE(view, nullptr);
  const TColor bg = GetPixColors().BGColor();
  // The two greys of the checkerboard squares.
  constexpr TColor light = 0x999999, dark = 0x666666;
  TFvShots shots;
  for (const bool checker : {false, true}) {
    GetPixColors().SetBools(TPixColors::ipShowCheckerboard, checker);
    WaitIdle(view);
    for (const bool darkMode : {false, true}) {
      FvSetAppearance(*shots.Images, darkMode);
      FvProcess(80);
      const QImage center = view->ScrollBoxes[fsCenter]->Handle()->grab().toImage();
      const QImage left = view->ScrollBoxes[fsLeft]->Handle()->grab().toImage();
      // The transparent pixels are black (0, 0, 0, 0): none may show.
      EXPECT_EQ(PixelsOf(center, 0x000000), 0) << checker << darkMode;
      if (checker) {
        // The empty corner has 30 x 20 = 600 pixels. More than 590 and fewer than 800 means that
        // the corner is filled, and that the transparent part above it doesn't have the background
        // colour too.
        EXPECT_GT(PixelsOf(center, bg), 30 * 20 - 10) << darkMode;
        EXPECT_LT(PixelsOf(center, bg), 30 * 20 + 200) << darkMode;
        for (const QImage& shown : {center, left}) {
          // The transparent part of 1200 pixels is shared by two greys, about 600 each, so more
          // than 400 of both shows a real pattern in the difference pane and in the left one.
          EXPECT_GT(PixelsOf(shown, light), 400) << darkMode;
          EXPECT_GT(PixelsOf(shown, dark), 400) << darkMode;
        }
      } else {
        // With the checkerboard off the transparent 30 x 40 part joins the corner: 1200 + 600
        // pixels, less 10 for the edges. The left pane has just its own 1200.
        EXPECT_GT(PixelsOf(center, bg), 30 * 40 + 30 * 20 - 10) << darkMode;
        EXPECT_GT(PixelsOf(left, bg), 30 * 40 - 10) << darkMode;
        EXPECT_EQ(PixelsOf(center, light) + PixelsOf(center, dark), 0) << darkMode;
      }
      const std::string name = std::string("pix-transparent-") + (checker ? "checkerboard" : "background") +
                               (darkMode ? "-dark.png" : "-light.png");
      EXPECT_TRUE(view->GetForm()->Widget()->grab().save(shots.Folder + "/" + QString::fromStdString(name)));
    }
  }
  FvSetAppearance(*shots.Images, false);
  // A flipped transparent picture keeps its transparency in its pane.
  GetPixColors().SetBools(TPixColors::ipShowCheckerboard, false);
  // Set directly on the session, so ProcessChanges is needed to start the work. The mirrored copy
  // must keep the alpha, or the transparent half would turn black.
  view->GetSession()->SetFlip(fsLeft, true);
  view->GetSession()->ProcessChanges();
  WaitIdle(view);
  FvProcess(80);
  const QImage left = view->ScrollBoxes[fsLeft]->Handle()->grab().toImage();
  EXPECT_EQ(PixelsOf(left, 0x000000), 0);
  EXPECT_GT(PixelsOf(left, bg), 30 * 40 - 10);
}

// A background chosen on the settings window's Picture Compare tab repaints
// an open picture view's panes at once: behind a transparent picture (the
// checkerboard off) and around the smaller picture in the difference pane.
TEST_F(ViewPixTest, ABackgroundChosenInTheSettingsRepaintsAnOpenView)
{
  if (!HasMagick()) GTEST_SKIP() << "ImageMagick's convert is missing";
  GetPixColors().SetBools(TPixColors::ipShowCheckerboard, false);
  const std::string a = Picture("a.png", "-size 60x40 xc:none -fill white -draw 'rectangle 0,0 29,39'");
  // Taller than the left one: the difference picture's corner below the
  // first and right of the second shows the background (30 x 20 pixels).
  const std::string b = Picture("b.png", "-size 30x60 xc:white");
  TCountedPixView* view = OpenPair(a, b, 900, 600);
  ASSERT_NE(view, nullptr);
  // Processes events first, so that a repaint that was asked for has happened before the pane is
  // captured.
  const auto grab = [view](TFileSide Pane) {
    FvProcess();
    return view->ScrollBoxes[Pane]->Handle()->grab().toImage();
  };
  const TColor old = GetPixColors().BGColor();
  // Confirms that the old colour is visible in both panes; otherwise its absence later would show
  // nothing.
  for (const TFileSide pane : {fsLeft, fsCenter}) EXPECT_GT(PixelsOf(grab(pane), old), 500) << pane;

  // These globals choose the page and the element on which the settings window opens, so they are
  // set before it is shown, and the guard below puts the categories back.
  CurCategory = catPrefsColor;
  CurColorCategory = catPrefsPixColor;
  CurPixElement = 0;
  const auto reset = VtOnScopeExit([] {
    CurCategory = catPrefsStartup;
    CurColorCategory = catPrefsFileColor;
  });
  TProgOptionsDialog* dialog = nullptr;
  TDvSessionAnswers answers;
  // Catches the dialog when it appears and leaves it open, as mrNone is no result, so the test can
  // work in it while the view stays on screen.
  answers.Add("TProgOptionsDialog", mrNone,
              [&dialog](TCustomForm& Form) { dialog = dynamic_cast<TProgOptionsDialog*>(&Form); });
  DvShowDlgAsync<TProgOptionsDialog>();
  ASSERT_TRUE(DvTestRunUntil([&dialog] { return dialog != nullptr; }));
  ASSERT_NE(dialog->PixColorSheet, nullptr);
  // Red 0xFF, green 0xC0 and blue 0, as red is the lowest byte.
  const TColor chosen = 0x0000C0FF;  // orange
  dialog->PixColorEdit->SetSelected(chosen);
  // The handler stores the colour as a user's choice would, without the window's OK. The view then
  // repaints and compares again, which the next line waits for.
  dialog->PixElementEditChange(dialog->PixColorEdit);
  WaitIdle(view);
  EXPECT_EQ(GetPixColors().BGColor(), chosen);
  for (const TFileSide pane : {fsLeft, fsCenter}) {
    const QImage after = grab(pane);
    // Not one pixel of the old colour may remain, which also covers the border areas that no
    // picture paints.
    EXPECT_EQ(PixelsOf(after, old), 0) << pane;
    EXPECT_GT(PixelsOf(after, chosen), 500) << pane;
  }
  // The theme's restyling keeps the chosen background; shots of the view
  // and of the tab.
  TFvShots shots;
  for (const bool dark : {false, true}) {
    // Switching the theme styles the whole window again and could reset the panes to a theme
    // colour, so the colours are counted once more after each switch.
    dialog->ThemeModeEdit->ChangeItemIndex(dark ? tmDark : tmLight);
    FvSetAppearance(*shots.Images, dark);
    FvProcess(80);
    for (const TFileSide pane : {fsLeft, fsCenter}) {
      const QImage shown = grab(pane);
      EXPECT_EQ(PixelsOf(shown, old), 0) << pane << dark;
      EXPECT_GT(PixelsOf(shown, chosen), 500) << pane << dark;
    }
    const QString suffix = dark ? "-dark.png" : "-light.png";
    EXPECT_TRUE(view->GetForm()->Widget()->grab().save(shots.Folder + "/chosen-background" + suffix));
    EXPECT_TRUE(dialog->Widget()->grab().save(shots.Folder + "/Options-AppearancePictures-chosen" + suffix));
  }
  FvSetAppearance(*shots.Images, false);
  dialog->Close();
  FvProcess();
}
