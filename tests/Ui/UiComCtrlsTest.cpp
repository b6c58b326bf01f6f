// The small controls: which page EndUpdate activates, tabs that follow their
// sheets' Enabled, the page control's display size, the progress bar's busy
// state, the track bar's silent and firing setters, and the picker's date and
// time of day.
#include "UiComCtrls.h"

#include "LclMessages.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "UiForms.h"
#include "UiPanels.h"
#include "UiStreaming.h"
#include "VtDateTime.h"

#include <gtest/gtest.h>

#include <QProgressBar>
#include <QSlider>
#include <QTabWidget>

#include <string>

namespace {

class UiComCtrls : public TLclWindowTest {
protected:
  // This size leaves room for the controls that the tests below place by hand, the lowest of them
  // ending at 255.
  UiComCtrls() : TLclWindowTest(420, 260) {}
  // Builds a page control with Count sheets, owned by the control and captioned from "Page 0" on.
  // The sheets join between BeginUpdate and EndUpdate, so the choice of an active page falls to
  // EndUpdate, once all of them are there. A Count of 0 gives a control without sheets.
  TUiPageControl* MakePages(int Count)
  {
    auto* pages = Make<TUiPageControl>(10, 10, 300, 150);
    pages->BeginUpdate();
    for (int i = 0; i < Count; ++i) {
      auto* sheet = new TUiTabSheet(pages);
      sheet->SetCaption("Page " + std::to_string(i));
      sheet->SetPageControl(pages);
    }
    pages->EndUpdate();
    return pages;
  }
  // Reaches the Qt widget behind the control, so that a test can count the tabs really shown
  // instead of asking the control about itself.
  static QTabWidget& Tabs(TUiPageControl& Pages) { return *dynamic_cast<QTabWidget*>(Pages.Handle()); }
};

// An index of -1 stands for no active page, before as well as after the update.
struct TEndUpdateCase {
  const char* Name;
  int Pages;
  int ActiveBefore;
  int ActiveAfter;
};

TEST_F(UiComCtrls, EndUpdateActivatesTheFirstPageOnlyWhenNoneIs)
{
  const TEndUpdateCase cases[] = {
      {"no active page", 3, -1, 0},
      {"an active page", 3, 2, 2},
      {"no pages", 0, -1, -1},
  };
  for (const TEndUpdateCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // MakePages has already been through one EndUpdate, so a page may be active by now. The second
    // update sets the starting index itself and does not depend on that.
    TUiPageControl* pages = MakePages(c.Pages);
    pages->BeginUpdate();
    pages->SetActivePageIndex(c.ActiveBefore);
    pages->EndUpdate();
    EXPECT_EQ(pages->ActivePageIndex(), c.ActiveAfter);
    // Pages() is asked just for an index of 0 or more; for -1 the active page must be null.
    EXPECT_EQ(pages->ActivePage(), c.ActiveAfter < 0 ? nullptr : pages->Pages(c.ActiveAfter));
    delete pages;
  }
}

TEST_F(UiComCtrls, ATabShowsWhileItsSheetIsEnabled)
{
  TUiPageControl* pages = MakePages(3);
  TUiTabSheet* sheet = pages->Pages(1);
  EXPECT_EQ(sheet->PageControl(), pages);
  sheet->SetEnabled(false);
  EXPECT_FALSE(sheet->TabVisible());
  // The tab of a disabled sheet leaves the tab widget altogether, so the count drops from 3 to 2
  // and comes back on enabling.
  EXPECT_EQ(Tabs(*pages).count(), 2);
  sheet->SetEnabled(true);
  EXPECT_TRUE(sheet->TabVisible());
  EXPECT_EQ(Tabs(*pages).count(), 3);

  // Disabled before it joins the control.
  auto* late = new TUiTabSheet(pages);
  // The order matters here: the sheet has no page control yet, so the disabled state has to be
  // remembered and applied on joining. The count stays at 3, the tabs of the first three sheets.
  late->SetEnabled(false);
  late->SetPageControl(pages);
  EXPECT_FALSE(late->TabVisible());
  EXPECT_EQ(Tabs(*pages).count(), 3);

  // Loaded disabled, with a tab-visible value read after Enabled.
  auto* loaded = new TUiTabSheet(pages);
  // Between BeginLoading and Loaded the values arrive in stream order. The later
  // SetTabVisible(true) must not win over the earlier SetEnabled(false) once loading ends.
  loaded->BeginLoading();
  loaded->SetEnabled(false);
  loaded->SetTabVisible(true);
  loaded->SetPageControl(pages);
  loaded->Loaded();
  EXPECT_FALSE(loaded->TabVisible());
  EXPECT_EQ(Tabs(*pages).count(), 3);
}

TEST_F(UiComCtrls, DisplaySize)
{
  TUiPageControl* pages = MakePages(2);
  pages->SetDisplayWidth(400);
  // The display width leaves out 5 pixels of border, so 400 asks for a control 405 wide.
  EXPECT_EQ(pages->Width(), 405);
  EXPECT_EQ(pages->GetDisplayWidth(), 400);
  EXPECT_EQ(pages->GetNonDisplayWidth(), 5);

  // The height of the tab row depends on font and style, so it is read and not written down as a
  // number. The lower bound keeps a zero height from making the sums below hold trivially.
  const int tabs = pages->TabHeight();
  EXPECT_GT(tabs, 10);
  pages->SetDisplayHeight(100);
  // Height is the display's 100, 8 pixels of border and the tab row.
  EXPECT_EQ(pages->Height(), 108 + tabs);
  EXPECT_EQ(pages->GetDisplayHeight(), 100);
  // Hiding the tabs leaves the control's height alone and hands the row to the display: 108 + tabs
  // - 8 = 100 + tabs.
  pages->SetShowTabs(false);
  EXPECT_EQ(pages->GetDisplayHeight(), 100 + tabs);
  pages->SetDisplayHeight(100);
  EXPECT_EQ(pages->Height(), 108);
}

TEST_F(UiComCtrls, MarqueeIsABusyBar)
{
  auto* bar = Make<TUiProgressBar>(10, 10, 200, 20);
  bar->SetMax(50);
  bar->SetPosition(20);
  auto& w = *dynamic_cast<QProgressBar*>(bar->Handle());
  struct TStep {
    TUiProgressBarState State;
    TProgressBarStyle Style;
    int Maximum;
  };
  // Marquee comes both before and after a normal state, to show that the maximum of 50 is put
  // aside and restored. Qt draws a busy bar when minimum and maximum are both 0.
  const TStep steps[] = {
      {pbsMarquee, pbstMarquee, 0}, {pbsNormal, pbstNormal, 50}, {pbsMarquee, pbstMarquee, 0},
      {pbsError, pbstNormal, 50},   {pbsPaused, pbstNormal, 50},
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(static_cast<int>(s.State));
    bar->SetState(s.State);
    EXPECT_EQ(bar->State(), s.State);
    EXPECT_EQ(bar->Style(), s.Style);
    EXPECT_EQ(w.minimum(), 0);
    EXPECT_EQ(w.maximum(), s.Maximum);
    // The value is compared just where there is a range to hold it; 20 must survive the trips
    // through marquee.
    if (s.Maximum) {
      EXPECT_EQ(w.value(), 20);
    }
  }
}

// Counts the change events; the sender is not looked at.
struct TChanges {
  int Count = 0;
  void Change(void* /*Sender*/) { ++Count; }
};

TEST_F(UiComCtrls, TrackBarSettersAreSilent)
{
  auto* bar = Make<TUiTrackBar>(10, 10, 200, 30);
  TChanges changes;
  bar->OnChange = VtMethod<&TChanges::Change>(&changes);
  bar->SetMax(20);
  bar->SetPosition(15);
  bar->SetMax(12);  // moves the position
  // Traced: the position 15 is pulled down to 12 by the maximum, then pushed up to 14 by the new
  // minimum. Neither move may run OnChange.
  bar->SetMin(14);  // moves it again
  EXPECT_EQ(bar->Position(), 14);
  EXPECT_EQ(changes.Count, 0);
  // The handler must still be attached, also if a setter takes it off for a moment to keep silent.
  EXPECT_EQ(bar->OnChange, VtMethod<&TChanges::Change>(&changes));

  // Lowers the minimum first, as 3 would otherwise lie below the range that starts at 14.
  bar->SetMin(0);
  bar->ChangePosition(3);
  EXPECT_EQ(bar->Position(), 3);
  EXPECT_EQ(changes.Count, 1);

  // The user's moves still run it.
  dynamic_cast<QSlider*>(bar->Handle())->setValue(5);
  // The value was set on the Qt slider itself, so the control learns of it from the widget. The
  // count of 2 is this move and the ChangePosition before it.
  EXPECT_EQ(bar->Position(), 5);
  EXPECT_EQ(changes.Count, 2);
  // The bar asks for the arrow keys, which a dialog would otherwise use to move the focus.
  EXPECT_NE(bar->Perform(WM_GETDLGCODE) & DLGC_WANTARROWS, 0);
}

// A dark bar on a dark panel draws dark in either appearance; switched off
// it follows the appearance again. Read from what it paints: the share of
// light pixels.
TEST_F(UiComCtrls, ADarkTrackBarDrawsDarkInEitherAppearance)
{
  auto* bar = Make<TUiTrackBar>(10, 10, 200, 30);
  bar->SetMax(100);
  bar->SetPosition(40);
  // Grabs the bar as it paints now and returns the part of its pixels with a grey value above 160,
  // from 0 to 1. Calling it again after a change gives a fresh picture.
  const auto lightShare = [&] {
    const QImage image = bar->Handle()->grab().toImage();
    int light = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, y)) > 160) ++light;
    return static_cast<double>(light) / (image.width() * image.height());
  };
  // A light bar first: without this check the dark ones below could pass on a picture that is dark
  // for another reason.
  LclTestSetDark(false);
  EXPECT_GT(lightShare(), 0.5);
  bar->SetDark(true);
  EXPECT_TRUE(bar->Dark());
  for (const bool dark : {false, true}) {
    LclTestSetDark(dark);
    EXPECT_LT(lightShare(), 0.1) << dark;
  }
  // Back to the light appearance before the bar's own dark state goes, so the light share can be
  // expected to rise again. It also leaves the light appearance set at the end.
  LclTestSetDark(false);
  bar->SetDark(false);
  EXPECT_GT(lightShare(), 0.5);
  // A bar made dark before its widget exists is dark once it has one.
  auto* early = new TUiTrackBar(Window.get());
  // The bar has no parent yet, so the setting must be kept until Handle() is asked for below.
  early->SetDark(true);
  early->SetBounds(10, 50, 200, 30);
  early->SetParent(Window.get());
  const QImage image = early->Handle()->grab().toImage();
  // One pixel near the right edge at mid height is enough here; a light bar would give a value
  // well above 100.
  EXPECT_LT(qGray(image.pixel(image.width() - 5, image.height() / 2)), 100);
}

TEST(UiComCtrlsPicker, DateAndTimeOfDay)
{
  const TDateTime day1 = EncodeDate(2024, 3, 5);
  const TDateTime day2 = EncodeDate(2025, 11, 20);
  const TDateTime t1 = EncodeTime(9, 30, 0, 0);
  const TDateTime t2 = EncodeTime(18, 5, 0, 0);
  TUiDateTimePicker picker(nullptr);
  // A TDateTime holds the day in its whole part and the time of day in its fraction. Both setters
  // get a full value and must each take their own part from it.
  picker.SetDate(day1 + t1);
  picker.SetTime(day1 + t1);
  EXPECT_EQ(picker.Date(), day1);
  EXPECT_EQ(picker.Time(), t1);
  picker.SetDate(day2 + t2);  // only the date
  // The date moved to day2 while 9:30 stayed, although the value passed in carried 18:05.
  EXPECT_EQ(picker.DateTime(), day2 + t1);
  picker.SetTime(day1 + t2);  // only the time of day
  EXPECT_EQ(picker.DateTime(), day2 + t2);
  EXPECT_EQ(picker.Date(), day2);
  EXPECT_EQ(picker.Time(), t2);
}

// Older designs give progress bars a tab order: it is read and dropped.
TEST(UiComCtrlsDesign, AProgressBarsTabOrderIsSkipped)
{
  UiStreamingInitialize();
  // Both initializers run before the read, which has to turn class names such as TUiTrackBar into
  // objects.
  UiComCtrlsInitialize();
  TUiForm form(nullptr);
  form.SetName("Form");
  UiReadDesign(form,
               "object Form: TUiForm\n"
               "  object First: TUiTrackBar\n"
               "    Left = 4\n"
               "  end\n"
               "  object Bar: TUiProgressBar\n"
               "    Left = 8\n"
               "    TabOrder = 0\n"
               "    Width = 150\n"
               "  end\n"
               "end\n");
  auto* bar = dynamic_cast<TUiProgressBar*>(form.FindComponent("Bar"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Left(), 8);
  EXPECT_EQ(bar->Width(), 150);
  // The design asks for 0, which would put the bar in front of the track bar. The value 1 shows
  // that it kept its place by creation.
  EXPECT_EQ(bar->TabOrder(), 1);  // after the track bar still
  EXPECT_EQ(bar->Parent(), &form);
}

// Checks nothing by itself: it lays the controls out in telling states and takes a picture of the
// window.
TEST_F(UiComCtrls, Shots)
{
  TUiPageControl* pages = MakePages(3);
  pages->SetBounds(10, 10, 400, 120);
  // The third tab should be absent from the picture, and the second page is made active because
  // the progress bar sits on it.
  pages->Pages(2)->SetEnabled(false);
  pages->SetActivePageIndex(1);
  auto* label = LclTestAdd<TUiProgressBar>(*pages->Pages(1), 10, 10, 200, 20);
  label->SetPosition(40);
  auto* busy = Make<TUiProgressBar>(10, 140, 200, 20);
  busy->SetState(pbsMarquee);
  auto* track = Make<TUiTrackBar>(10, 170, 300, 40);
  track->SetMax(20);
  // The selection from 5 to 12 encloses the position 8, so range and thumb show together.
  track->SetSelStart(5);
  track->SetSelEnd(12);
  track->SetPosition(8);
  // On a dark panel, as the picture view's sliders.
  auto* panel = Make<TUiPanel>(10, 215, 300, 40);
  panel->SetColor(TColor{0x2D2D2D});
  auto* dark = LclTestAdd<TUiTrackBar>(*panel, 0, 5, 300, 30);
  dark->SetMax(20);
  dark->SetPosition(12);
  dark->SetDark(true);
  LclTestShot(*Window->Handle(), "small-controls");
}

}  // namespace
