// The control tree: state and its messages, children, lazy widgets, posted
// messages, and freeing controls in the middle of their own events.
#include "LclClasses.h"
#include "LclControls.h"
#include "LclGraphics.h"
#include "LclWidgets.h"

#include "VtException.h"
#include "VtScopeGuard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <map>
#include <memory>
#include <vector>

namespace {

// A windowed control that counts the messages it gets and the widgets made
// for it.
class TCountingControl : public TCustomControl {
public:
  using TCustomControl::TCustomControl;
  std::map<unsigned, int> Count;
  int CreateWndCount = 0;
  std::vector<unsigned> Order;

  void WndProc(TLMessage& Message) override
  {
    ++Count[Message.Msg];
    Order.push_back(Message.Msg);
    TCustomControl::WndProc(Message);
  }
  void CreateWnd() override
  {
    ++CreateWndCount;
    TCustomControl::CreateWnd();
  }
};

TEST(LclControls, StateChangesSendTheirMessageOnce)
{
  TCountingControl parent(nullptr);
  auto* child = new TCountingControl(&parent);
  child->SetParent(&parent);
  child->Count.clear();
  TFont big;
  big.SetSize(20);

  struct TCase {
    const char* Name;
    std::function<void()> Change;
    unsigned Msg;
  };
  const TCase cases[] = {
      {"caption", [&] { child->SetCaption("One"); }, CM_TEXTCHANGED},
      {"enabled", [&] { child->SetEnabled(false); }, CM_ENABLEDCHANGED},
      {"visible", [&] { child->SetVisible(false); }, CM_VISIBLECHANGED},
      {"colour", [&] { child->SetColor(clRed); }, CM_COLORCHANGED},
      {"font", [&] { child->SetFont(big); }, CM_FONTCHANGED},
  };
  for (const TCase& c : cases) {
    child->Count.clear();
    c.Change();
    EXPECT_EQ(child->Count[c.Msg], 1) << c.Name;
    c.Change();  // the same value again changes nothing
    EXPECT_EQ(child->Count[c.Msg], 1) << c.Name;
  }
  EXPECT_EQ(child->Text(), "One");
  EXPECT_FALSE(child->ParentFont());  // a font of its own

  // A parent's font reaches the children that follow it.
  auto* follower = new TCountingControl(&parent);
  follower->SetParent(&parent);
  follower->Count.clear();
  TFont bold;
  bold.SetStyle({fsBold});
  parent.SetFont(bold);
  EXPECT_EQ(follower->Count[CM_PARENTFONTCHANGED], 1);
  EXPECT_EQ(follower->Count[CM_FONTCHANGED], 1);
  EXPECT_TRUE(follower->ParentFont());
  EXPECT_TRUE(follower->Font().Style().Contains(fsBold));
  EXPECT_EQ(child->Count[CM_PARENTFONTCHANGED], 0);
}

TEST(LclControls, ChildrenAndControlChange)
{
  TCountingControl parent(nullptr);
  auto* a = new TCountingControl(&parent);
  auto* b = new TGraphicControl(&parent);
  a->SetParent(&parent);
  b->SetParent(&parent);
  EXPECT_EQ(parent.ControlCount(), 2);
  EXPECT_EQ(parent.Controls(1), b);
  EXPECT_EQ(parent.Count[CM_CONTROLCHANGE], 2);
  EXPECT_EQ(parent.TabList(), std::vector<TWinControl*>{a});
  EXPECT_THROW(parent.Controls(2), EListError);
  EXPECT_THROW(parent.SetParent(a), EInvalidOperation);

  parent.RemoveControl(b);
  EXPECT_EQ(b->Parent(), nullptr);
  EXPECT_EQ(parent.Count[CM_CONTROLCHANGE], 3);
  delete a;  // leaves its parent
  EXPECT_EQ(parent.ControlCount(), 0);
  EXPECT_EQ(parent.Count[CM_CONTROLCHANGE], 4);
}

TEST(LclControls, BoundsAreFinalAtOnce)
{
  TWinControl parent(nullptr);
  parent.SetBounds(0, 0, 300, 200);
  auto* c = new TWinControl(&parent);
  c->SetParent(&parent);
  c->SetBounds(10, 20, 30, 40);
  EXPECT_EQ(c->BoundsRect(), Bounds(10, 20, 30, 40));
  c->Constraints().SetMaxWidth(25);
  EXPECT_EQ(c->Width(), 25);
  c->SetAlign(alTop);
  EXPECT_EQ(c->BoundsRect(), Bounds(0, 0, 25, 40));  // clamped to the constraint
  c->Constraints().SetMaxWidth(0);
  EXPECT_EQ(c->BoundsRect(), Bounds(0, 0, 300, 40));
}

TEST(LclControls, PerformCallsTheHandlerWithItsRecord)
{
  struct TKeyControl : TWinControl {
    using TWinControl::TWinControl;
    void CNKeyDown(TLMKey& Message) override
    {
      EXPECT_EQ(Message.CharCode, VK_RETURN);
      Message.CharCode = 0;
      Message.Result = 7;
    }
  } c(nullptr);
  EXPECT_EQ(c.Perform(CN_KEYDOWN, VK_RETURN), 7);
  EXPECT_EQ(c.Perform(WM_APP + 1), 0);  // no handler: the default one
  TLMessage m{CN_KEYDOWN, VK_RETURN, 0, 0};
  c.WndProc(m);
  EXPECT_EQ(m.WParam, 0u);  // the handler consumed the key
}

TEST(LclControls, PostMessageRunsLaterAndNeverForAFreedControl)
{
  auto* a = new TCountingControl(nullptr);
  auto* b = new TCountingControl(nullptr);
  a->PostMessage(WM_APP + 1, 5);
  b->PostMessage(WM_APP + 1, 6);
  EXPECT_EQ(a->Count[WM_APP + 1], 0);
  delete b;
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(a->Count[WM_APP + 1], 1);
  delete a;
}

}  // namespace
