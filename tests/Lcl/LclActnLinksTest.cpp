// Action links: an action's caption, checked state, enabled state,
// visibility, hint and image reach every linked control and menu item;
// clicks execute the action once.
#include "LclActnLinks.h"

#include "LclActions.h"
#include "LclButtons.h"
#include "LclComCtrlsBars.h"
#include "LclControls.h"
#include "LclMenus.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <functional>
#include <string>

namespace {

struct TActionCount {
  int Executed = 0;
  int Updated = 0;
  void Execute(void* /*Sender*/) { ++Executed; }
  void Update(void* /*Sender*/) { ++Updated; }
};

class LclActionLinks : public testing::Test {
protected:
  void SetUp() override
  {
    Form.SetBounds(0, 0, 300, 200);
    Action.SetCaption("&Copy");
    Action.OnExecute = VtMethod<&TActionCount::Execute>(&Count);
    Action.OnUpdate = VtMethod<&TActionCount::Update>(&Count);
    Button = Place(new TButton(&Form));
    Box = Place(new TCheckBox(&Form));
    Bar = Place(new TToolBar(&Form));
    Tool = new TToolButton(&Form);
    Tool->SetParent(Bar);
    Item = new TMenuItem(&Form);
    Button->SetAction(&Action);
    Box->SetAction(&Action);
    Tool->SetAction(&Action);
    Item->SetAction(&Action);
    Form.Show();
  }
  template <typename T>
  T* Place(T* Control)
  {
    Control->SetParent(&Form);
    return Control;
  }

  TActionCount Count;
  TAction Action{nullptr};
  TCustomControl Form{nullptr};
  TButton* Button = nullptr;
  TCheckBox* Box = nullptr;
  TToolBar* Bar = nullptr;
  TToolButton* Tool = nullptr;
  TMenuItem* Item = nullptr;
};

TEST_F(LclActionLinks, ChangesReachEveryClient)
{
  // Linking takes the action's values.
  EXPECT_EQ(Button->Caption(), "&Copy");
  EXPECT_EQ(Box->Caption(), "&Copy");
  EXPECT_EQ(Tool->Caption(), "&Copy");
  EXPECT_EQ(Item->Caption(), "&Copy");
  EXPECT_EQ(static_cast<QPushButton*>(Button->Widget())->text(), "Copy");

  struct TCase {
    const char* Name;
    std::function<void()> Change;
    std::function<bool()> Reached;
  };
  const TCase cases[] = {
      {"caption", [&] { Action.SetCaption("Co&py all"); },
       [&] {
         return Button->Caption() == "Co&py all" && Box->Caption() == "Co&py all" && Tool->Caption() == "Co&py all" &&
                Item->Caption() == "Co&py all" && static_cast<QPushButton*>(Button->Widget())->text() == "Copy all";
       }},
      {"checked", [&] { Action.SetChecked(true); },
       [&] { return Box->Checked() && Tool->Down() && Item->Checked(); }},
      {"unchecked", [&] { Action.SetChecked(false); },
       [&] { return !Box->Checked() && !Tool->Down() && !Item->Checked(); }},
      {"disabled", [&] { Action.SetEnabled(false); },
       [&] {
         return !Button->Enabled() && !Box->Enabled() && !Tool->Enabled() && !Item->Enabled() &&
                !Button->Widget()->isEnabled();
       }},
      {"enabled", [&] { Action.SetEnabled(true); },
       [&] { return Button->Enabled() && Box->Enabled() && Tool->Enabled() && Item->Enabled(); }},
      {"hidden", [&] { Action.SetVisible(false); },
       [&] { return !Button->Visible() && !Box->Visible() && !Tool->Visible() && !Item->Visible(); }},
      {"shown", [&] { Action.SetVisible(true); },
       [&] { return Button->Visible() && Box->Visible() && Tool->Visible() && Item->Visible(); }},
      {"hint", [&] { Action.SetHint("Copies|Copies the selection"); },
       [&] { return Button->Hint() == "Copies|Copies the selection" && Tool->Hint() == Button->Hint(); }},
      {"image", [&] { Action.SetImageIndex(3); }, [&] { return Tool->ImageIndex() == 3 && Item->ImageIndex() == 3; }},
  };
  for (const TCase& c : cases) {
    c.Change();
    EXPECT_TRUE(c.Reached()) << c.Name;
  }
  EXPECT_EQ(Count.Executed, 0);  // pushing values executes nothing

  // A freed action leaves its clients linked to nothing.
  EXPECT_EQ(Action.ClientCount(), 4);
  auto* other = new TAction(nullptr);
  Button->SetAction(other);
  EXPECT_EQ(Action.ClientCount(), 3);
  delete other;
  EXPECT_EQ(Button->Action(), nullptr);
  EXPECT_EQ(Button->ActionLink(), nullptr);
}

TEST_F(LclActionLinks, ClicksExecuteOnce)
{
  QTest::mouseClick(Button->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(Count.Executed, 1);
  QTest::mouseClick(Tool->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(Count.Executed, 2);
  EXPECT_TRUE(Button->ActionLink()->Update());
  EXPECT_GT(Count.Updated, 0);

  // A check box's checked state pushed by its auto-check action does not
  // click it again (which would execute the action once more); a click on
  // the box executes the action once and the action's state follows.
  Action.SetAutoCheck(true);
  Count.Executed = 0;
  Action.SetChecked(true);
  EXPECT_TRUE(Box->Checked());
  EXPECT_EQ(Count.Executed, 0);
  QTest::mouseClick(Box->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(Count.Executed, 1);
  EXPECT_FALSE(Action.Checked());
  EXPECT_FALSE(Box->Checked());
  EXPECT_FALSE(Tool->Down());

  // A check-style tool button shows the action's state after its click.
  Tool->SetStyle(tbsCheck);
  QTest::mouseClick(Tool->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(Count.Executed, 2);
  EXPECT_TRUE(Action.Checked());
  EXPECT_TRUE(Tool->Down());
  EXPECT_TRUE(Box->Checked());
}

}  // namespace

namespace {

// An action that adds its name to every hint shown for it.
class THintingAction : public TAction {
public:
  using TAction::TAction;
  bool DoHint(std::string& HintStr) override
  {
    HintStr += " (copy)";
    return true;
  }
};

TEST(LclControlActionLink, DoShowHintAsksTheAction)
{
  THintingAction action(nullptr);
  TButton button(nullptr);
  button.SetAction(&action);
  auto* link = dynamic_cast<TControlActionLink*>(button.ActionLink());
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->Client(), &button);
  std::string hint = "Copies";
  EXPECT_TRUE(link->DoShowHint(hint));
  EXPECT_EQ(hint, "Copies (copy)");
}

}  // namespace
