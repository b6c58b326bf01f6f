/*
 * Checks how a window's place is written as text, and how such text, together with facts about the
 * form and the screen, becomes a placement again. Forms and monitors are plain values here, not
 * real windows; a test changes the fields it is about and hands them to StrToFormPos, mostly
 * through the table runner ExpectPlacements. Rectangles are left, top, right, bottom in pixels.
 * The expected ones are worked out from the fixtures' sizes, so changing a fixture shifts them.
 */
#include "DvFormPos.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

// GoogleTest finds this printer by argument-dependent lookup, so it stands outside the unnamed
// namespace below. A failed comparison then shows the four edges.
void PrintTo(const TDvRect& R, std::ostream* Out)
{
  *Out << "(" << R.Left << "," << R.Top << "," << R.Right << "," << R.Bottom << ")";
}

namespace {

// A 1920x1080 monitor with a 25-pixel menu bar; a second one to its right
// when asked for.
TDvScreenFacts OneMonitor()
{
  TDvScreenFacts s;
  s.ActiveArea = {0, 25, 1920, 1080};
  s.Monitors.push_back({{0, 0, 1920, 1080}, {0, 25, 1920, 1080}});
  return s;
}

TDvScreenFacts TwoMonitors()
{
  TDvScreenFacts s = OneMonitor();
  s.Monitors.push_back({{1920, 0, 3840, 1080}, {1920, 0, 3840, 1080}});
  return s;
}

// A sizeable 400x300 window with a 28-pixel title bar on a 96-dpi screen.
TDvFormFacts SizeableWindow()
{
  TDvFormFacts f;
  f.Bounds = {10, 10, 410, 310};
  f.NormalFrame = f.Bounds;
  f.TitleHeight = 28;
  return f;
}

struct TPlaceCase {
  const char* Name;
  std::string Text;
  TDvPlaceAction Action;
  TDvRect Bounds;
};

void ExpectPlacements(const std::vector<TPlaceCase>& Cases, const TDvFormFacts& Form, const TDvScreenFacts& Screen)
{
  for (const TPlaceCase& c : Cases) {
    // EXPECT lets the loop go on after a failing row, and the trace tells which row it was.
    SCOPED_TRACE(std::string(c.Name) + ": \"" + c.Text + "\"");
    const TDvFormPlacement p = StrToFormPos(c.Text, Form, Screen);
    EXPECT_EQ(p.Action, c.Action);
    // With paKeep the bounds are not compared; those rows pass an empty rectangle as filler.
    if (c.Action != paKeep) {
      EXPECT_EQ(p.Bounds, c.Bounds);
    }
  }
}

}  // namespace

// The fields are the four edges, a state and the pixels per inch. At 96 with a normal window the
// last two are left out; at 144 the state field stays, empty, so that the density keeps its sixth
// place.
TEST(DvFormPosTest, PositionText)
{
  TDvFormFacts f = SizeableWindow();
  f.Bounds = {100, 120, 900, 720};
  EXPECT_EQ(FormPosToStr(f), "100;120;900;720");
  f.PixelsPerInch = 144;
  EXPECT_EQ(FormPosToStr(f), "100;120;900;720;;144");
  f.WindowState = wsMaximized;
  f.Bounds = {-5, 0, 1915, 1080};
  EXPECT_EQ(FormPosToStr(f), "-5;0;1915;1080;M;144");
  EXPECT_EQ(FormPosToStrDummy(0), "1;2;3;4;M;96");
  EXPECT_EQ(FormPosToStrDummy(4), "5;6;7;8;M;96");
}

TEST(DvFormPosTest, StoredPositionOnOneMonitor)
{
  // Centring the 400x300 frame in the 1920x1055 work area gives left (1920 - 400) / 2 = 760 and
  // top 25 + (1055 - 300) / 2 = 402, rounded down. An unreadable edge is taken from that
  // rectangle, so "x;120" keeps 120 as its top and gets 760, 1160 and 702. A size of 100x20 is
  // still accepted, as is 32768x32768; one pixel less, or a width of 32769, leaves the window
  // alone. Maximising passes a 10x10 rectangle at the stored corner.
  ExpectPlacements(
      {
          {"restored as stored", "100;120;900;720", paNormal, {100, 120, 900, 720}},
          {"maximised after placing", "100;120;900;720;M", paMaximize, {100, 120, 110, 130}},
          {"same pixels per inch written out", "100;120;900;720;;96", paNormal, {100, 120, 900, 720}},
          {"other pixels per inch", "100;120;900;720;;144", paKeep, {}},
          {"empty text centres the frame", "", paNormal, {760, 402, 1160, 702}},
          {"unparsed fields fall back to the centred frame", "x;120", paNormal, {760, 120, 1160, 702}},
          {"smallest plausible size", "100;120;200;140", paNormal, {100, 120, 200, 140}},
          {"too narrow", "100;120;199;720", paKeep, {}},
          {"too low", "100;120;900;139", paKeep, {}},
          {"too wide", "0;120;32769;720", paKeep, {}},
          {"negative size", "900;720;100;120", paKeep, {}},
          {"largest plausible size fits the work area", "0;0;32768;32768", paNormal, {0, 25, 1920, 1080}},
          {"left of and above the screen", "-1500;-200;-700;400", paNormal, {0, 25, 800, 625}},
          {"numbers beyond 32 bits fall back", "99999999999;120;900;720", paNormal, {760, 120, 900, 720}},
      },
      SizeableWindow(), OneMonitor());

  TDvFormFacts dpi144 = SizeableWindow();
  dpi144.PixelsPerInch = 144;
  // Text without a sixth field counts as written at 96, so a form at 144 does not use it. Empty
  // text holds no size that could mismatch.
  ExpectPlacements({{"written at 96 dpi", "100;120;900;720", paKeep, {}},
                    {"written at 144 dpi", "100;120;900;720;;144", paNormal, {100, 120, 900, 720}},
                    {"empty text still centres", "", paNormal, {760, 402, 1160, 702}}},
                   dpi144, OneMonitor());

  TDvFormFacts fixed = SizeableWindow();
  fixed.Sizeable = false;
  // The corner comes from the text and the size from the form: 100 + 400 = 500, 120 + 300 = 420.
  ExpectPlacements({{"fixed size keeps its own", "100;120;900;720", paNormal, {100, 120, 500, 420}}}, fixed,
                   OneMonitor());
}

TEST(DvFormPosTest, WindowState)
{
  // A maximised form stays maximised without an M in the text. A minimised one is restored to its
  // own bounds, not the stored ones, unless the text has the M, which wins.
  TDvFormFacts f = SizeableWindow();
  f.WindowState = wsMaximized;
  EXPECT_EQ(StrToFormPos("100;120;900;720", f, OneMonitor()).Action, paMaximize);
  f.WindowState = wsMinimized;
  const TDvFormPlacement p = StrToFormPos("100;120;900;720", f, OneMonitor());
  EXPECT_EQ(p.Action, paRestore);
  EXPECT_EQ(p.Bounds, f.Bounds);
  EXPECT_EQ(StrToFormPos("100;120;900;720;M", f, OneMonitor()).Action, paMaximize);
}

// Step: the title height, at least 22, plus one; a step past the work area's
// right or bottom edge starts again at its left or top.
TEST(DvFormPosTest, SecondWindowAtTheSameCornerCascades)
{
  TDvScreenFacts screen = OneMonitor();
  screen.OtherForms = {{100, 120}};
  TDvFormFacts lowTitle = SizeableWindow();
  lowTitle.TitleHeight = 10;
  // Title 28 gives a step of 29, from 100;120 to 129;149. Title 10 counts as 22 and gives 23, to
  // 123;143. A corner one pixel off does not count as the same.
  ExpectPlacements({{"title 28", "100;120;900;720", paNormal, {129, 149, 929, 749}}}, SizeableWindow(), screen);
  ExpectPlacements({{"title below 22", "100;120;900;720", paNormal, {123, 143, 923, 743}},
                    {"other corner free", "101;120;901;720", paNormal, {101, 120, 901, 720}}},
                   lowTitle, screen);

  screen.OtherForms = {{100, 120}, {129, 149}, {1400, 120}, {100, 500}, {0, 120}};
  // In the second row 1400 + 29 + 500 = 1929 passes 1920, so left restarts at 0 while top goes on
  // to 149. In the third 500 + 29 + 580 = 1109 passes 1080, so top restarts at 25 while left goes
  // on to 129.
  ExpectPlacements(
      {
          {"past two windows", "100;120;900;720", paNormal, {158, 178, 958, 778}},
          {"wraps to the left edge", "1400;120;1900;720", paNormal, {0, 149, 500, 749}},
          {"wraps to the top edge", "100;500;900;1080", paNormal, {129, 25, 929, 605}},
          // The next step would not move it sideways: it stays on the other window.
          {"full width cannot cascade", "0;120;1920;720", paNormal, {0, 120, 1920, 720}},
      },
      SizeableWindow(), screen);
}

// Wrapping can lead into a round of places that never meets the first one;
// with all of them taken the walk still ends.
TEST(DvFormPosTest, CascadeThroughTakenCycleEnds)
{
  TDvScreenFacts screen;
  screen.ActiveArea = {0, 0, 200, 200};
  screen.Monitors.push_back({{0, 0, 200, 200}, {0, 0, 200, 200}});
  // From 5 the step of 23 leads to 97; the next place, 120, would end at 220, past 200, so the
  // walk restarts at 0. From 0 it runs to 92 and back to 0, never to 5, so watching for the first
  // corner alone would loop forever. The result is 0;0 although that is taken.
  for (int p : {5, 28, 51, 74, 97, 0, 23, 46, 69, 92}) screen.OtherForms.push_back({p, p});
  TDvFormFacts f = SizeableWindow();
  f.TitleHeight = 0;
  ExpectPlacements({{"every place taken", "5;5;105;105", paNormal, {0, 0, 100, 100}}}, f, screen);
}

TEST(DvFormPosTest, MonitorsThatChanged)
{
  // The size is kept and the window pushed back inside: left 1920 - 800 = 1120, top 1080 - 600 =
  // 480.
  ExpectPlacements({{"monitor no longer attached", "2500;300;3300;900", paNormal, {1120, 300, 1920, 900}},
                    {"below the remaining monitor", "100;1500;900;2100", paNormal, {100, 480, 900, 1080}}},
                   SizeableWindow(), OneMonitor());
  ExpectPlacements({{"second monitor", "2500;300;3300;900", paNormal, {2500, 300, 3300, 900}},
                    {"across both monitors", "1500;300;2300;900", paNormal, {1500, 300, 2300, 900}},
                    {"higher than the first monitor's work area", "100;0;900;1080", paNormal, {100, 0, 900, 1080}}},
                   SizeableWindow(), TwoMonitors());

  // Beside a taller monitor the union of the work areas holds places no
  // monitor shows: the cascade moves on to the nearest monitor's work area.
  TDvScreenFacts tall = OneMonitor();
  tall.Monitors.push_back({{1920, 0, 3840, 1440}, {1920, 0, 3840, 1440}});
  // One step takes left to 129; 1200 + 29 + 100 passes the first monitor's 1080, so top restarts
  // at 25.
  ExpectPlacements({{"below the shorter monitor", "100;1200;900;1300", paNormal, {129, 25, 929, 125}}},
                   SizeableWindow(), tall);
}

TEST(DvFormPosTest, Dialogs)
{
  TDvFormFacts dialog = SizeableWindow();
  dialog.IsDialog = true;
  dialog.Sizeable = false;
  // Of the stored 1800 to 2100, 120 pixels lie on the first monitor and 180 on the second, so the
  // dialog moves wholly onto the second.
  dialog.NormalFrame = {0, 0, 300, 200};
  // Without owner a dialog stays on the monitor that holds most of it.
  ExpectPlacements({{"across both monitors", "1800;100;2100;300", paNormal, {1920, 100, 2220, 300}}}, dialog,
                   TwoMonitors());

  // The owner decides, not the text: left 200 + (800 - 300) / 2 = 450, top 100 + (600 - 200) / 2 =
  // 300.
  dialog.Owner = TDvOwnerFacts{{200, 100, 1000, 700}, {0, 25, 1920, 1080}};
  ExpectPlacements({{"centred over its owner", "", paNormal, {450, 300, 750, 500}},
                    {"stored place ignored", "10;10;310;210", paNormal, {450, 300, 750, 500}}},
                   dialog, OneMonitor());
  // (201 - 300) / 2 truncates towards zero: -49.
  dialog.Owner = TDvOwnerFacts{{200, 100, 401, 700}, {0, 25, 1920, 1080}};
  ExpectPlacements({{"owner narrower than the dialog", "", paNormal, {151, 300, 451, 500}}}, dialog, OneMonitor());

  // Centring alone would give top 30 + (400 - 200) / 2 = 130. The sheet starts no higher than the
  // work area's top plus the offset, 25 + 150 = 175.
  dialog.Owner = TDvOwnerFacts{{200, 30, 1000, 430}, {0, 25, 1920, 1080}};
  dialog.IsSheet = true;
  dialog.SheetOffset = 150;
  ExpectPlacements({{"sheet kept below the offset", "", paNormal, {450, 175, 750, 375}}}, dialog, OneMonitor());
}

TEST(DvFormPosTest, SavedPositionRestoresTheSameBounds)
{
  TDvFormFacts f = SizeableWindow();
  f.Bounds = {300, 200, 1100, 900};
  // The text is read for a form that still has its initial bounds, so the expected rectangle can
  // come from the text alone.
  const TDvFormPlacement p = StrToFormPos(FormPosToStr(f), SizeableWindow(), OneMonitor());
  EXPECT_EQ(p.Action, paNormal);
  EXPECT_EQ(p.Bounds, f.Bounds);
}
