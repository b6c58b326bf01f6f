#include "UiPanels.h"

#include "LclButtons.h"
#include "LclMessages.h"
#include "LclShims.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "UiControls.h"
#include "VtGraphics.h"
#include "VtSysUtils.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace {

// Counts the notifications it is given; the senders in order.
struct TNotified {
  void Notify(void* Sender) { Senders.push_back(Sender); }
  TNotifyEvent Event() { return VtMethod<&TNotified::Notify>(this); }
  int Count() const { return static_cast<int>(Senders.size()); }
  std::vector<void*> Senders;
};

// ---------------------------------------------------------------------------
// Panel

class UiPanelTest : public TLclWindowTest {
protected:
  UiPanelTest() : TLclWindowTest(320, 200) {}
};

struct TScaleRecorder : TUiPanel {
  using TUiPanel::TUiPanel;
  void DoChangeScale(int M, int D, bool AAutoAdjust) override { Calls.push_back({M, D, AAutoAdjust}); }
  struct TCall {
    int M, D;
    bool Auto;
    bool operator==(const TCall&) const = default;
  };
  std::vector<TCall> Calls;
};

TEST_F(UiPanelTest, DefaultsGripperAndScaleHook)
{
  auto* panel = Make<TScaleRecorder>(10, 10, 200, 120);
  EXPECT_FALSE(panel->FullRepaint());
  EXPECT_TRUE(panel->ParentBackground());
  EXPECT_TRUE(panel->ParentColor());
  EXPECT_EQ(panel->AccessibleRole(), larIgnore);
  EXPECT_EQ(panel->GripRect(), Rect(200 - GetSystemMetrics(SM_CXHSCROLL), 120 - GetSystemMetrics(SM_CXVSCROLL), 200, 120));

  // ChangeScale and a resolution step both reach the hook, the latter in percent.
  panel->ChangeScale(3, 2);
  panel->DoAutoAdjustLayout(lapAutoAdjustForDPI, 1.5, 1.5);
  EXPECT_EQ(panel->Calls, (std::vector<TScaleRecorder::TCall>{{3, 2, false}, {150, 100, true}}));

  // OnPaint runs; the gripper changes the corner's pixels and nothing else.
  panel->SetBevelOuter(bvNone);
  TNotified painted;
  panel->OnPaint = painted.Event();
  const QImage plain = panel->Handle()->grab().toImage();
  EXPECT_GT(painted.Count(), 0);
  // The parent's background shows through (an opaque widget that does not
  // fill would leave black).
  const QImage window = Window->Handle()->grab().toImage();
  EXPECT_EQ(window.pixelColor(100, 60), window.pixelColor(5, 5));
  EXPECT_NE(window.pixelColor(100, 60), QColor(Qt::black));
  panel->SetSizeGripper(true);
  const QImage grip = panel->Handle()->grab().toImage();
  const TRect g = panel->GripRect();
  int cornerChanged = 0;
  int outsideChanged = 0;
  for (int y = 0; y < plain.height(); ++y)
    for (int x = 0; x < plain.width(); ++x)
      if (plain.pixel(x, y) != grip.pixel(x, y)) ++(PtInRect(g, Point(x, y)) ? cornerChanged : outsideChanged);
  EXPECT_GT(cornerChanged, 0);
  EXPECT_EQ(outsideChanged, 0);
  panel->SetBounds(10, 10, 200, 120);
  panel->SetBevelOuter(bvLowered);
  panel->SetCaption("Panel with a size gripper");
  LclTestShot(*Window->Handle(), "panel-gripper");
}

TEST_F(UiPanelTest, MaterialBeforeAndAfterTheWidget)
{
  auto* panel = new TUiPanel(Window.get());
  TUiCocoaVisualEffect effect = UiCocoaNoVisualEffect;
  effect.Enabled = true;
  panel->SetCocoaVisualEffect(effect);
  panel->SetParent(Window.get());
  panel->SetBounds(0, 0, 100, 50);
  ASSERT_TRUE(panel->HandleAllocated());
  EXPECT_TRUE(TUiCocoaWSVisualEffectCustomControl::HasVisualEffect(*panel->Handle()));
  panel->SetCocoaVisualEffect(UiCocoaNoVisualEffect);
  EXPECT_FALSE(TUiCocoaWSVisualEffectCustomControl::HasVisualEffect(*panel->Handle()));
}

// ---------------------------------------------------------------------------
// Page view

class UiActivePanelViewTest : public TLclWindowTest {
protected:
  UiActivePanelViewTest() : TLclWindowTest(300, 200) {}
  void SetUp() override
  {
    TLclWindowTest::SetUp();
    View = Make<TUiActivePanelView>(0, 0, 300, 200);
    for (int i = 0; i < 3; ++i) {
      auto* page = LclTestAdd<TUiActivePanel>(*View, 0, 0, 10, 10);
      page->SetCaption("Page " + std::to_string(i));
      page->SetParentBackground(false);
      page->SetColor(std::vector<TColor>{clRed, clGreen, clBlue}[i]);
      page->OnShow = VtMethod<&UiActivePanelViewTest::PageShown>(this);
      Pages.push_back(page);
    }
  }
  void PageShown(void* Sender) { Shown.push_back(static_cast<TUiActivePanel*>(Sender)->Index()); }
  // Shows the page the view answers and gives its index (-1 for nullptr).
  int Go(TUiActivePanel* APage)
  {
    if (!APage) return -1;
    APage->SetVisible(true);
    return View->Index();
  }

  TUiActivePanelView* View = nullptr;
  std::vector<TUiActivePanel*> Pages;
  std::vector<int> Shown;
};

TEST_F(UiActivePanelViewTest, NextAndPrevWrap)
{
  EXPECT_EQ(View->Index(), -1);
  EXPECT_FALSE(Pages[0]->Visible());
  View->Loaded();
  EXPECT_EQ(View->Index(), 0);

  Pages[1]->SetVisible(true);
  EXPECT_EQ(View->Index(), 1);
  EXPECT_FALSE(Pages[0]->Visible());
  EXPECT_EQ(Pages[1]->Align(), alClient);
  EXPECT_EQ(Go(View->Next()), 2);
  EXPECT_EQ(Go(View->Next()), 0);
  EXPECT_EQ(Go(View->Prev()), 2);
  EXPECT_EQ(Shown, (std::vector<int>{0, 1, 2, 0, 2}));
  // One page shows, filling the view.
  EXPECT_EQ(Pages[2]->BoundsRect(), View->ClientRect());
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(Pages[i]->Visible()) << i;
  EXPECT_EQ(Pages[2]->Index(), 2);
  LclTestShot(*Window->Handle(), "active-panel-view");
}

TEST_F(UiActivePanelViewTest, EnabledSteppingEndsAfterOneRound)
{
  struct TCase {
    const char* Name;
    std::vector<bool> Enabled;
    int Current;  // -1: no page visible
    int Next;
    int Prev;
  };
  const TCase cases[] = {
      {"all enabled", {true, true, true}, 1, 2, 0},
      {"skips disabled page 1", {true, false, true}, 0, 2, 2},
      {"current disabled", {false, false, true}, 0, 2, 2},
      {"wraps both ways", {true, false, false}, 1, 0, 0},
      {"only the current enabled", {false, true, false}, 1, 1, 1},
      {"all disabled answers the current", {false, false, false}, 2, 2, 2},
      {"none visible: from page 0 / the last page", {true, true, false}, -1, 0, 1},
      {"none visible, one enabled", {false, true, false}, -1, 1, 1},
      {"none visible, none enabled", {false, false, false}, -1, -1, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    for (int i = 0; i < 3; ++i) Pages[i]->SetVisible(false);
    if (c.Current >= 0) Pages[c.Current]->SetVisible(true);
    for (int i = 0; i < 3; ++i) Pages[i]->SetEnabled(c.Enabled[i]);
    const auto index = [&](TUiActivePanel* P) { return P ? P->Index() : -1; };
    EXPECT_EQ(index(View->NextEnabled()), c.Next);
    EXPECT_EQ(index(View->PrevEnabled()), c.Prev);
  }
  // Stepping by showing what the view answers.
  for (int i = 0; i < 3; ++i) Pages[i]->SetEnabled(i != 1);
  Pages[0]->SetVisible(true);
  EXPECT_EQ(Go(View->NextEnabled()), 2);
  EXPECT_EQ(Go(View->NextEnabled()), 0);
  EXPECT_EQ(Go(View->PrevEnabled()), 2);
  EXPECT_EQ(Go(View->PrevEnabled()), 0);
}

TEST_F(UiActivePanelViewTest, PagesOfAnotherClassAndLoosePages)
{
  auto* stranger = LclTestAdd<TPanel>(*View, 0, 0, 10, 10);
  EXPECT_EQ(View->Count(), 4);
  EXPECT_THROW(View->Items(3), EInvalidCast);
  // Stepping onto a stranger raises rather than answering it as a page.
  stranger->SetVisible(false);
  Pages[2]->SetVisible(true);
  EXPECT_THROW(View->Next(), EInvalidCast);
  auto* loose = Make<TUiActivePanel>(0, 0, 10, 10);
  EXPECT_EQ(loose->Index(), -1);
  TNotified shown;
  loose->OnShow = shown.Event();
  loose->SetVisible(true);
  loose->SetVisible(true);
  EXPECT_EQ(shown.Count(), 1);
}

// ---------------------------------------------------------------------------
// Dock

class UiDockTest : public TLclWindowTest {
protected:
  UiDockTest() : TLclWindowTest(240, 120) {}
};

TEST_F(UiDockTest, PositionFollowsAlign)
{
  auto* dock = Make<TUiDock>(0, 0, 240, 30);
  EXPECT_EQ(dock->Align(), alTop);
  EXPECT_TRUE(dock->DockSite());
  struct TCase {
    TAlign Align;
    TUiDockPosition Reads;
  };
  for (const TCase& c : {TCase{alTop, dpTop}, TCase{alBottom, dpBottom}, TCase{alLeft, dpLeft},
                         TCase{alRight, dpRight}, TCase{alClient, dpTop}, TCase{alNone, dpTop}}) {
    dock->SetAlign(c.Align);
    EXPECT_EQ(dock->Position(), c.Reads) << int(c.Align);
  }
  for (const TCase& c : {TCase{alTop, dpTop}, TCase{alBottom, dpBottom}, TCase{alLeft, dpLeft},
                         TCase{alRight, dpRight}}) {
    dock->SetPosition(c.Reads);
    EXPECT_EQ(dock->Align(), c.Align) << int(c.Reads);
  }
}

TEST_F(UiDockTest, GradientRowsByPixel)
{
  auto* dock = Make<TUiDock>(0, 0, 240, 40);
  dock->SetAutoSize(false);
  dock->SetAlign(alNone);
  dock->SetBounds(0, 20, 240, 40);
  struct TGradient {
    void Color(void*, int AY, int AOriginY, TColor& AColor)
    {
      Origins.push_back(AOriginY);
      AColor = RGBToColor(static_cast<std::uint8_t>(AY * 6), 40, static_cast<std::uint8_t>(240 - AY * 6));
    }
    std::vector<int> Origins;
  } gradient;
  std::vector<int>& origins = gradient.Origins;
  dock->OnGetGradientColor = VtMethod<&TGradient::Color>(&gradient);
  const QImage shot = dock->Handle()->grab().toImage();
  ASSERT_EQ(shot.height(), 40);
  for (int y : {0, 1, 17, 38, 39})
    for (int x : {0, 120, 239}) {
      const QColor c = shot.pixelColor(x, y);
      EXPECT_EQ(c.red(), y * 6) << x << "," << y;
      EXPECT_EQ(c.green(), 40) << x << "," << y;
      EXPECT_EQ(c.blue(), 240 - y * 6) << x << "," << y;
    }
  ASSERT_FALSE(origins.empty());
  for (int o : origins) EXPECT_EQ(o, dock->ClientOrigin().Y);
  EXPECT_EQ(dock->ClientOrigin().Y, Window->ClientOrigin().Y + 20);
  LclTestShot(*Window->Handle(), "dock-gradient");
}

// ---------------------------------------------------------------------------
// Splitter

class UiSplitterTest : public TLclWindowTest {
protected:
  UiSplitterTest() : TLclWindowTest(300, 200) {}
  // A child of Window aligned AAlign after the others of that alignment, of
  // size ASize across it.
  template <typename T = TPanel>
  T* Aligned(TAlign AAlign, int ASize)
  {
    const int past = AAlign == alLeft || AAlign == alTop ? 1000 : -1000;
    auto* c = Make<T>(past, past, ASize, ASize);
    c->SetAlign(AAlign);
    // A splitter is made aligned alLeft, of the parent's height.
    if ((AAlign == alTop || AAlign == alBottom) && c->Height() != ASize) c->SetHeight(ASize);
    return c;
  }
};

TEST_F(UiSplitterTest, SetSizeTable)
{
  struct TCase {
    const char* Name;
    TAlign Align;
    int Other;  // another visible control of the same alignment, placed first (0: none)
    int Pane;   // the pane's size
    int MinSize;
    bool AutoSnap;
    int Value;
    int Expected;
  };
  const TCase cases[] = {
      {"below MinSize gives MinSize", alLeft, 0, 100, 30, false, 10, 30},
      {"within the room", alLeft, 50, 100, 30, false, 120, 120},
      {"room less MinSize", alLeft, 50, 100, 30, false, 1000, 215},
      {"AutoSnap collapses", alLeft, 0, 100, 30, true, 0, 0},
      {"AutoSnap collapses a negative size", alTop, 0, 60, 30, true, -8, 0},
      {"no AutoSnap: 0 gives MinSize", alLeft, 0, 100, 30, false, 0, 30},
      {"room below twice MinSize: MinSize still", alLeft, 250, 20, 30, false, 100, 30},
      {"room below MinSize: all of the room", alLeft, 280, 10, 30, false, 100, 15},
      {"no room at all: never negative", alLeft, 400, 10, 30, false, 100, 1},
      {"top", alTop, 20, 40, 10, false, 500, 200 - 20 - 5 - 10},
      {"right keeps the far edge", alRight, 50, 100, 30, false, 60, 60},
      {"bottom keeps the far edge", alBottom, 0, 40, 10, false, 90, 90},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Window = std::make_unique<TCustomControl>(nullptr);
    Window->SetBounds(40, 40, 300, 200);
    LclTestShowActive(*Window);
    if (c.Other) Aligned(c.Align, c.Other);
    TPanel* pane = Aligned(c.Align, c.Pane);
    auto* splitter = Aligned<TUiSplitter>(c.Align, 5);
    splitter->SetMinSize(c.MinSize);
    splitter->SetAutoSnap(c.AutoSnap);
    ASSERT_EQ(splitter->FindControl(), pane);
    splitter->SetSize(c.Value);
    const bool horizontal = c.Align == alLeft || c.Align == alRight;
    EXPECT_EQ(horizontal ? pane->Width() : pane->Height(), c.Expected);
    // The splitter lies against the pane, the pane against its side.
    switch (c.Align) {
      case alLeft: EXPECT_EQ(splitter->Left(), pane->Left() + pane->Width()); break;
      case alTop: EXPECT_EQ(splitter->Top(), pane->Top() + pane->Height()); break;
      case alRight:
        EXPECT_EQ(pane->Left() + pane->Width(), 300 - c.Other);
        EXPECT_EQ(splitter->Left() + splitter->Width(), pane->Left());
        break;
      case alBottom:
        EXPECT_EQ(pane->Top() + pane->Height(), 200 - c.Other);
        EXPECT_EQ(splitter->Top() + splitter->Height(), pane->Top());
        break;
      default: break;
    }
  }
}

TEST_F(UiSplitterTest, FindControlPicksTheThinnestEnabledNeighbour)
{
  TPanel* wide = Aligned(alTop, 60);
  auto* splitter = Aligned<TUiSplitter>(alTop, 5);
  // A thinner control over the same probe point wins; a disabled one never.
  auto* thin = Make<TPanel>(0, 40, 50, 20);
  auto* disabled = Make<TPanel>(0, 50, 50, 10);
  disabled->SetEnabled(false);
  EXPECT_EQ(splitter->FindControl(), thin);
  thin->SetVisible(false);
  EXPECT_EQ(splitter->FindControl(), wide);
  // A pane of height 0 is still found (widened towards the top); of two
  // such the first in child order.
  wide->SetHeight(0);
  EXPECT_EQ(splitter->Top(), 0);
  EXPECT_EQ(splitter->FindControl(), wide);
  thin->SetVisible(true);
  thin->SetBounds(0, 0, 50, 0);
  EXPECT_EQ(splitter->FindControl(), wide);
  wide->SetVisible(false);
  EXPECT_EQ(splitter->FindControl(), thin);
  // Alone: no control, and SetSize leaves everything alone.
  auto alone = std::make_unique<TCustomControl>(nullptr);
  alone->SetBounds(0, 0, 100, 100);
  auto* lone = LclTestAdd<TUiSplitter>(*alone, 0, 0, 5, 100);
  EXPECT_EQ(lone->FindControl(), nullptr);
  lone->SetSize(50);
  EXPECT_EQ(lone->Width(), 5);
  EXPECT_EQ(lone->Left(), 0);
}

TEST_F(UiSplitterTest, ChangeScaleScalesMinSizeAndOnPaintReplacesPainting)
{
  auto* splitter = Aligned<TUiSplitter>(alLeft, 5);
  EXPECT_FALSE(splitter->AutoSnap());
  EXPECT_EQ(splitter->ResizeStyle(), rsUpdate);
  splitter->SetMinSize(30);
  splitter->ChangeScale(2, 1);
  EXPECT_EQ(splitter->MinSize(), 60);
  splitter->ChangeScale(2, 3);
  EXPECT_EQ(splitter->MinSize(), 40);

  TPanel* pane = Aligned(alLeft, 100);
  pane->SetCaption("Pane");
  auto* split = Aligned<TUiSplitter>(alLeft, 6);
  Make<TPanel>(0, 0, 10, 10)->SetAlign(alClient);
  struct TPainter {
    void Paint(void* Sender)
    {
      auto* s = static_cast<TUiSplitter*>(Sender);
      ++Count;
      s->Canvas().Brush().SetColor(clHighlight);
      s->Canvas().FillRect(s->ClientRect());
    }
    int Count = 0;
  } painter;
  split->OnPaint = VtMethod<&TPainter::Paint>(&painter);
  split->SetSize(120);
  EXPECT_EQ(pane->Width(), 120);
  const QImage shot = Window->Handle()->grab().toImage();
  EXPECT_EQ(shot.pixelColor(split->Left() + 2, 50), Window->Handle()->palette().color(QPalette::Highlight));
  EXPECT_GT(painter.Count, 0);
  LclTestShot(*Window->Handle(), "splitter");
}

// ---------------------------------------------------------------------------
// Scroll box and scroll bar

class UiScrollTest : public TLclWindowTest {
protected:
  UiScrollTest() : TLclWindowTest(300, 240) {}
};

TEST_F(UiScrollTest, ScrollBoxClampsAndTellsScrolls)
{
  auto* box = Make<TUiScrollBox>(10, 10, 200, 150);
  auto* content = LclTestAdd<TButton>(*box, 0, 0, 600, 900);
  content->SetCaption("Content");
  box->SetAutoScroll(true);
  ASSERT_TRUE(box->CanScroll());
  const TControlScrollBar& h = box->HorzScrollBar();
  const TControlScrollBar& v = box->VertScrollBar();
  ASSERT_GT(v.MaxPosition(), 0);

  box->ScrollTo(-5, 10000);
  EXPECT_EQ(h.Position(), 0);
  EXPECT_EQ(v.Position(), v.MaxPosition());
  box->ScrollBy(25, -30);
  EXPECT_EQ(h.Position(), 25);
  EXPECT_EQ(v.Position(), v.MaxPosition() - 30);
  box->ScrollBy(-1000, -10000);
  EXPECT_EQ(h.Position(), 0);
  EXPECT_EQ(v.Position(), 0);

  TNotified scrolled;
  box->OnScroll = scrolled.Event();
  const auto scrolls = [&] { return scrolled.Count(); };
  TLMScroll line{LM_VSCROLL, scLineDown, 0, nullptr, 0};
  box->WMVScroll(line);
  EXPECT_EQ(scrolls(), 1);
  EXPECT_EQ(v.Position(), v.Increment());
  TLMScroll end{LM_HSCROLL, scBottom, 0, nullptr, 0};
  box->WMHScroll(end);
  EXPECT_EQ(scrolls(), 2);
  EXPECT_EQ(h.Position(), h.MaxPosition());

  EXPECT_TRUE(box->Perform(LM_GETDLGCODE) & DLGC_WANTARROWS);
  LclTestShot(*Window->Handle(), "scroll-box");

  box->ScrollTo(0, 0);
  content->SetBounds(0, 0, 50, 50);
  EXPECT_FALSE(box->CanScroll());
}

TEST_F(UiScrollTest, ScrollBarParamsTable)
{
  auto* bar = Make<TUiScrollBar>(0, 0, 200, 17);
  EXPECT_FALSE(bar->TabStop());
  struct TCase {
    int Position, Max, Page;
    bool Enabled;
    int ExpectMax, ExpectPage, ExpectLarge, ExpectPosition;
  };
  const TCase cases[] = {
      {0, 100, 100, false, 0, 0, 1, 0},   // everything fits
      {0, 100, 0, true, 100, 1, 1, 0},    // page raised to 1
      {30, 100, 20, true, 100, 20, 20, 30},
      {5, 0, 0, false, 0, 0, 20, 0},      // max and page raised to 1: still fits
      {500, 100, 10, true, 100, 10, 10, 91},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Position << "," << c.Max << "," << c.Page);
    bar->SetParams(c.Position, c.Max, c.Page);
    EXPECT_EQ(bar->Enabled(), c.Enabled);
    EXPECT_EQ(bar->Max(), c.ExpectMax);
    if (c.Enabled) {
      EXPECT_EQ(bar->PageSize(), c.ExpectPage);
      EXPECT_EQ(bar->Position(), c.ExpectPosition);
    }
    EXPECT_EQ(bar->LargeChange(), c.ExpectLarge);
  }
}

TEST_F(UiScrollTest, ScrollBarShapeAndFocus)
{
  auto* bar = Make<TUiScrollBar>(0, 0, 200, 17);
  struct TCase {
    TScrollBarKind Kind;
    int W, H, ExpectW, ExpectH;
  };
  for (const TCase& c : {TCase{sbVertical, 30, 10, 30, 35}, TCase{sbVertical, 17, 100, 17, 100},
                         TCase{sbHorizontal, 10, 30, 35, 30}, TCase{sbHorizontal, 100, 17, 100, 17}}) {
    bar->SetKind(c.Kind);
    bar->SetBounds(0, 0, c.W, c.H);
    EXPECT_EQ(bar->Width(), c.ExpectW) << c.W << "x" << c.H;
    EXPECT_EQ(bar->Height(), c.ExpectH) << c.W << "x" << c.H;
  }

  // The standard thickness survives scaling; another one scales.
  struct TScaleCase {
    TScrollBarKind Kind;
    int Thickness;  // 0: the standard one
    int ExpectThickness;
  };
  const int standard = GetUiScrollWidth(bar);
  ASSERT_EQ(GetUiScrollHeight(bar), standard);
  for (const TScaleCase& c : {TScaleCase{sbVertical, 0, standard}, TScaleCase{sbHorizontal, 0, standard},
                              TScaleCase{sbVertical, 20, 40}, TScaleCase{sbHorizontal, 9, 18}}) {
    const int thickness = c.Thickness ? c.Thickness : standard;
    bar->SetKind(c.Kind);
    if (c.Kind == sbVertical)
      bar->SetBounds(0, 0, thickness, 100);
    else
      bar->SetBounds(0, 0, 100, thickness);
    bar->ChangeScale(2, 1);
    SCOPED_TRACE(testing::Message() << int(c.Kind) << " " << thickness);
    EXPECT_EQ(c.Kind == sbVertical ? bar->Width() : bar->Height(), c.ExpectThickness);
    EXPECT_EQ(c.Kind == sbVertical ? bar->Height() : bar->Width(), 200);
  }

  bar->SetKind(sbHorizontal);
  bar->SetBounds(10, 200, 250, 17);
  bar->SetParams(0, 100, 10);
  auto* edit = Make<TButton>(10, 10, 100, 30);
  auto* other = Make<TButton>(10, 60, 100, 30);
  bar->SetFocusControl(edit);
  other->SetFocus();
  ASSERT_TRUE(other->Focused());
  bar->MouseDown(mbLeft, {}, 5, 5);
  EXPECT_TRUE(edit->Focused());
  EXPECT_FALSE(bar->Focused());
  // With TabStop, or disabled, the bar leaves the focus alone.
  other->SetFocus();
  bar->SetTabStop(true);
  bar->MouseDown(mbLeft, {}, 5, 5);
  EXPECT_TRUE(other->Focused());
  bar->SetTabStop(false);
  bar->SetParams(0, 10, 10);
  bar->MouseDown(mbLeft, {}, 5, 5);
  EXPECT_TRUE(other->Focused());
  LclTestShot(*Window->Handle(), "scroll-bar");

  delete edit;
  EXPECT_EQ(bar->FocusControl(), nullptr);
  bar->SetParams(0, 100, 10);
  bar->MouseDown(mbLeft, {}, 5, 5);  // no dangling focus control
}

}  // namespace
