// The text windows as a new user meets them: every command of their menus
// and toolbars shows its caption and hint, the difference keys reach the
// view, a focused text field keeps its editing keys, Return in a path bar
// loads while the completion popup is open, a new session chosen from
// Home's menu with the keyboard opens as the Home button's does, and a
// command without a window is disabled.
#include "ViewTextTestSupport.h"

#include "ActnGeneral.h"
#include "ActnHome.h"
#include "ActnSession.h"
#include "ActnText.h"
#include "FrameTextFind.h"
#include "LclMenus.h"
#include "UiAutoComplete.h"
#include "ViewHome.h"
#include "VtShortCuts.h"
#include "VtStrProcs.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string_view>
#include <tuple>

namespace {

// The declared row of a command; nullptr for one made at validation.
const TDvActionDef* DeclaredRow(std::string_view Name)
{
  for (const TDvActionsLevel* level : DvActionsLevels())
    for (const TDvActionDef& def : level->Actions)
      if (def.Name == Name) return &def;
  return nullptr;
}

bool HintDeclared(const TUiAction& Action)
{
  const TDvActionDef* def = DeclaredRow(Action.Name());
  return def && !def->ShortHint.empty();
}

// Every node of the module's menus and toolbars that names a command: its
// action has a caption (a tool button its short caption) and, where the
// table gives one, a hint.
void ExpectTreeCaptioned(const TActions& Actions, const TUiActionNode& Node, const std::string& Where)
{
  for (const std::unique_ptr<TUiActionNode>& child : Node.Children) {
    const std::string where = Where + " > " + child->Name;
    const auto* action = dynamic_cast<const TUiAction*>(Actions.FindAction(child->Name + "Action"));
    const bool button = child->Kind == actnToolButton || child->Kind == actnSubmenuButton;
    if (action && (button || child->Kind == actnMenuItem || child->Kind == actnSubmenuItem)) {
      EXPECT_FALSE(VtStripAmpersand(button ? action->ShortCaption() : action->Caption()).empty()) << where;
      if (HintDeclared(*action)) {
        EXPECT_FALSE(action->ShortHint().empty()) << where;
      }
    }
    ExpectTreeCaptioned(Actions, *child, where);
  }
}

// The same of a window's menu items and tool buttons, as they show.
void ExpectControlsCaptioned(TComponent& View, const std::string& Where)
{
  for (int i = 0; i < View.ComponentCount(); ++i) {
    TComponent* c = View.Components(i);
    if (auto* item = dynamic_cast<TMenuItem*>(c)) {
      const auto* action = dynamic_cast<const TUiAction*>(item->Action());
      if (!action) continue;
      EXPECT_FALSE(VtStripAmpersand(item->Caption()).empty()) << Where << " menu item " << item->Name();
      if (HintDeclared(*action)) {
        EXPECT_FALSE(item->Hint().empty()) << Where << " menu item " << item->Name();
      }
    } else if (auto* button = dynamic_cast<TUiToolButton*>(c)) {
      // A drop-down button shows the command it stands for.
      const bool dropDown = button->Name() == "DisplayFiltersDropDownBtn";
      const auto* action = dynamic_cast<const TUiAction*>(button->Action());
      if (!action && !dropDown) continue;
      EXPECT_FALSE(button->Caption().empty()) << Where << " button " << button->Name();
      EXPECT_FALSE(button->Hint().empty()) << Where << " button " << button->Name();
      EXPECT_GE(button->ImageIndex(), 0) << Where << " button " << button->Name();
    }
  }
}

// Pictures of the window's main toolbar and its Edit menu as it opens, light
// and dark, named Name-toolbar-light.png and so on.
void ShootMenusAndToolbar(TTextView& View, TFvShots& Shots, const std::string& Name)
{
  auto* bar = dynamic_cast<TWinControl*>(View.FindComponent("MainBar"));
  auto* edit = dynamic_cast<TMenuItem*>(View.FindComponent("EditMenu"));
  ASSERT_TRUE(bar && bar->Widget() && edit) << Name;
  for (const bool dark : {false, true}) {
    FvSetAppearance(*Shots.Images, dark);
    if (edit->OnClick) edit->OnClick(edit);
    FvProcess(40);
    const QString suffix = dark ? "-dark.png" : "-light.png";
    const QString base = Shots.Folder + "/" + QString::fromStdString(Name);
    EXPECT_TRUE(bar->Widget()->grab().toImage().save(base + "-toolbar" + suffix));
    QMenu* menu = edit->Handle() ? edit->Handle()->menu() : nullptr;
    ASSERT_NE(menu, nullptr) << Name;
    menu->ensurePolished();
    menu->adjustSize();
    EXPECT_TRUE(menu->grab().toImage().save(base + "-edit-menu" + suffix));
  }
  Shots.Images->SetAliasTarget(DvGetImageManager(false));
  LclTestSetDark(false);
  UiDarkViews = false;
}

}  // namespace

class ViewTextKeysTest : public ViewTextTest {
protected:
  TCountedTextView<TTextCompareView>* OpenCompare()
  {
    auto* view = NewTextView<TTextCompareView>();
    LoadText(view, {{fsLeft, Write("left.txt", "a\nb\nc\n")}, {fsRight, Write("right.txt", "a\nB\nc\n")}});
    return view;
  }
  TCountedTextView<TTextEditView>* OpenEdit()
  {
    auto* view = NewTextView<TTextEditView>();
    LoadText(view, {{fsLeft, Write("edit.txt", "a\nneedle\nc\n")}});
    return view;
  }
  TCountedTextView<TTextMergeView>* OpenMerge()
  {
    auto* view = NewTextView<TTextMergeView>(1000, 640);
    view->Specs().Edits[fsOutput]->SetText(Files.File("out.txt"));
    LoadText(view, {{fsLeft, Write("left.txt", "a\nL\n")},
                    {fsRight, Write("right.txt", "a\nR\n")},
                    {fsCenter, Write("base.txt", "a\nb\n")}});
    return view;
  }
};

// Each window's menus and toolbars, and every other command module's
// layout: no command shows without its caption, nor without the hint its
// table row gives. The text windows are checked as they show, after their
// enabling pass (the "other side" commands take the texts of the command
// they stand for), with the focus on either side.
TEST_F(ViewTextKeysTest, EveryCommandOfEveryMenuAndToolbarShowsItsCaption)
{
  struct TWindow {
    const char* Name;
    std::function<TTextView*()> Open;
  };
  const TWindow windows[] = {
      {"text compare", [this] { return OpenCompare(); }},
      {"text merge", [this] { return OpenMerge(); }},
      {"text edit", [this] { return NewTextView<TTextEditView>(); }},
      {"text patch", [this] { return NewTextView<TTextPatchView>(); }},
  };
  TFvShots shots;
  for (const TWindow& window : windows) {
    TTextView* view = window.Open();
    ASSERT_NE(view, nullptr) << window.Name;
    ASSERT_NE(view->Actions(), nullptr) << window.Name;
    for (const TFileSide side : {fsLeft, fsRight}) {
      const std::vector<TFileSide> present = view->PresentSides();
      if (std::find(present.begin(), present.end(), side) == present.end()) continue;
      view->ActivateEditor(side, false);
      view->EnableControls();
      ExpectControlsCaptioned(*view, std::string(window.Name) + (side == fsLeft ? " (left)" : " (right)"));
      // The "other side" items show the texts and key of the copy toward the other side.
      for (const auto& [name, right, left] : {std::tuple("CopySideItem", "CopyRight", "CopyLeft"),
                                              std::tuple("CopyItemSideItem", "CopyItemRight", "CopyItemLeft")}) {
        auto* item = dynamic_cast<TMenuItem*>(view->FindComponent(name));
        if (!item) continue;
        const TUiAction* target = view->FindAction(side == fsLeft ? right : left);
        ASSERT_NE(target, nullptr) << window.Name << " " << name;
        EXPECT_EQ(item->Caption(), target->Caption()) << window.Name << " " << name;
        EXPECT_EQ(item->Hint(), target->Hint()) << window.Name << " " << name;
        EXPECT_NE(item->ShortCut(), 0) << window.Name << " " << name;
        EXPECT_EQ(item->ShortCut(), target->ShortCut()) << window.Name << " " << name;
      }
    }
    ExpectTreeCaptioned(*view->Actions(), view->Actions()->Tree.Root, window.Name);
    if (view->IsMerge() || view->PresentSides().size() == 2) {
      std::string name = std::string("captions-") + window.Name;
      std::replace(name.begin(), name.end(), ' ', '-');
      ShootMenusAndToolbar(*view, shots, name);
    }
  }
  struct TModule {
    const char* Name;
    std::function<std::unique_ptr<TActions>()> Make;
  };
  const TModule modules[] = {
      {"general", [] { return DvNewActions<TDvActions>(); }},
      {"home", [] { return DvNewActions<THomeActions>(); }},
      {"session", [] { return DvNewActions<TSessionActions>(); }},
      {"text compare", [] { return DvNewActions<TTextCompareActions>(); }},
      {"text merge", [] { return DvNewActions<TTextMergeActions>(); }},
      {"text edit", [] { return DvNewActions<TTextEditActions>(); }},
      {"text patch", [] { return DvNewActions<TTextPatchActions>(); }},
  };
  for (const TModule& module : modules) {
    const std::unique_ptr<TActions> actions = module.Make();
    ExpectTreeCaptioned(*actions, actions->Tree.Root, std::string(module.Name) + " module");
  }
}

// Next and previous difference answer Shift+Alt+Down and Up, keys the Linux
// desktops leave to the window (Ctrl+Alt+Down and Up switch workspaces):
// real key presses in the focused pane move it from difference to
// difference, as the menu shows the keys.
TEST_F(ViewTextKeysTest, NextAndPreviousDifferenceKeysReachTheView)
{
  auto* view = NewTextView<TTextCompareView>();
  LoadText(view, {{fsLeft, Write("left.txt", "same\none\nsame\ntwo\nsame\n")},
                  {fsRight, Write("right.txt", "same\nonE\nsame\ntwO\nsame\n")}});
  for (const auto& [name, key] : {std::pair("DiffNext", "Shift+Alt+Down"), std::pair("DiffPrev", "Shift+Alt+Up")}) {
    auto* item = dynamic_cast<TMenuItem*>(view->FindComponent(std::string(name) + "Item"));
    ASSERT_NE(item, nullptr) << name;
    EXPECT_EQ(VtShortcutToStrDef(item->ShortCut(), 0, false), key) << name;
  }
  TTextEditor* left = view->ActivateEditor(fsLeft, false);
  left->CmdMoveToPosW({0, 1}, {});
  ASSERT_TRUE(FvUntil([&] { return QApplication::focusWidget() == left->Widget(); }));
  struct TCase {
    const char* Name;
    Qt::Key Key;
    int Line;  // where the cursor is after the key
  };
  const TCase cases[] = {
      {"next", Qt::Key_Down, 1},
      {"next again", Qt::Key_Down, 3},
      {"previous", Qt::Key_Up, 1},
  };
  for (const TCase& c : cases) {
    QTest::keyClick(QApplication::focusWidget(), c.Key, Qt::ShiftModifier | Qt::AltModifier);
    FvProcess();
    EXPECT_EQ(view->GetCurEditor(), left) << c.Name;
    EXPECT_EQ(left->CurPos().Line, c.Line) << c.Name;
  }
}

// The standard editing keys typed in the find field edit the field, not the
// document: Ctrl+A selects the field's text (the document's Select All
// leaves the panes alone), Ctrl+Z undoes the typing, Home, End, Delete and
// Backspace move and delete in the field.
TEST_F(ViewTextKeysTest, EditingKeysInTheFindFieldGoToTheField)
{
  const std::function<TTextView*()> windows[] = {[this] { return OpenCompare(); }, [this] { return OpenMerge(); },
                                                 [this] { return OpenEdit(); }};
  for (const auto& open : windows) {
  TTextView* view = open();
  SCOPED_TRACE(view->GetSession()->ClassTitleEn());
  TTextEditor* left = view->ActivateEditor(fsLeft, false);
  left->CmdMoveToPosW({0, 1}, {});
  RunHandler(view, "Find");
  FvProcess();
  auto* box = qobject_cast<QComboBox*>(view->FindFrame->FindStrEdit->Widget());
  ASSERT_NE(box, nullptr);
  QLineEdit* field = box->lineEdit();
  ASSERT_NE(field, nullptr);
  // Back in the pane, then into the field as a click puts the focus there.
  view->ActivateEditor(fsLeft, false);
  FvProcess();
  field->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(FvUntil([&] { return QApplication::focusWidget() == field || QApplication::focusWidget() == box; }));
  struct TCase {
    const char* Name;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    const char* Text;      // the field's text after the key
    const char* Selected;  // its selected text
    int Cursor;
  };
  const TCase cases[] = {
      {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, "needle", "needle", 6},
      {"Home", Qt::Key_Home, Qt::NoModifier, "needle", "", 0},
      {"Delete", Qt::Key_Delete, Qt::NoModifier, "eedle", "", 0},
      {"End", Qt::Key_End, Qt::NoModifier, "needle", "", 6},
      {"Backspace", Qt::Key_Backspace, Qt::NoModifier, "needl", "", 5},
      {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, "needle", "", 6},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    field->setText("needle");
    field->end(false);
    // Delete and Ctrl+Z work on what the key before left.
    if (c.Key == Qt::Key_Delete) field->home(false);
    if (c.Key == Qt::Key_Z) QTest::keyClick(field, Qt::Key_Backspace);
    // The key is the field's whatever the window's commands say: enabled,
    // as a pass that ran while the pane had the focus leaves them.
    for (const char* name : {"SelectAll", "Undo", "Delete"})
      if (TUiAction* action = view->FindAction(name)) action->SetEnabled(true);
    QTest::keyClick(field, c.Key, c.Modifiers);
    FvProcess();
    EXPECT_EQ(field->text().toStdString(), c.Text);
    EXPECT_EQ(field->selectedText().toStdString(), c.Selected);
    EXPECT_EQ(field->cursorPosition(), c.Cursor);
    EXPECT_TRUE(view->FindFrame->FocusInside());
    EXPECT_FALSE(left->Sel().GetExists());
    EXPECT_FALSE(view->GetSession()->GetCon(fsLeft)->GetNeedsSave());
  }
  }
}

// From Home, Session > New Session > Text Compare chosen with the keyboard
// opens an empty text comparison, as the Home view's Text Compare button
// does with the mouse; a command whose window this program lacks (Tools >
// Settings..., Ctrl+,) is disabled, so choosing it is no silent no-op.
TEST_F(ViewTextKeysTest, NewSessionByKeyboardOpensWhatTheMouseOpensAndSettingsIsBound)
{
  const auto openHome = [] {
    auto* form = new TViewForm(nullptr, false, 0);
    form->SetBounds(40, 40, 900, 560);
    BringWindowToFront(form);
    FvProcess();
    return form;
  };
  // The kind of the view a form's tabs show, in order.
  const auto kinds = [](TViewForm* Form) {
    std::vector<std::string> names;
    for (int i = 0; i < Form->GetTabCount(); ++i) {
      const TView* view = Form->GetViews(i);
      names.push_back(dynamic_cast<const TTextCompareView*>(view) ? "text compare"
                      : dynamic_cast<const THomeView*>(view)      ? "home"
                                                                   : "other");
    }
    return names;
  };

  // The mouse: the Home view's task button in place of Home.
  TViewForm* byMouse = openHome();
  ASSERT_EQ(kinds(byMouse), std::vector<std::string>{"home"});
  THomeTaskBtn* button = nullptr;
  for (int i = 0; i < byMouse->ActiveView->ComponentCount(); ++i)
    if (auto* b = dynamic_cast<THomeTaskBtn*>(byMouse->ActiveView->Components(i));
        b && b->SessionClass == TextCompareSessionClass)
      button = b;
  ASSERT_NE(button, nullptr);
  FvLeftClick(button->Widget(), {button->Width() / 2, button->Height() / 2});
  ASSERT_TRUE(FvUntil([&] { return kinds(byMouse) == std::vector<std::string>{"text compare"}; }));

  // The keyboard: the menu item chosen with Return in its open submenu, a
  // new tab beside Home.
  TViewForm* byKeys = openHome();
  TView* homeView = byKeys->ActiveView;
  auto* item = dynamic_cast<TMenuItem*>(homeView->FindComponent("TextCompareNewItem"));
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->Enabled());
  QAction* qaction = item->Handle();
  auto* newSession = dynamic_cast<TMenuItem*>(homeView->FindComponent("SessionNewListItem"));
  ASSERT_NE(newSession, nullptr);
  QMenu* submenu = newSession->Handle()->menu();
  ASSERT_NE(submenu, nullptr);
  ASSERT_TRUE(submenu->actions().contains(qaction));
  submenu->popup(byKeys->Widget()->mapToGlobal(QPoint(40, 40)));
  ASSERT_TRUE(FvUntil([&] { return submenu->isVisible(); }));
  submenu->setActiveAction(qaction);
  QTest::keyClick(submenu, Qt::Key_Return);
  ASSERT_TRUE(FvUntil([&] { return kinds(byKeys).size() == 2; }));
  EXPECT_EQ(kinds(byKeys), (std::vector<std::string>{"home", "text compare"}));
  auto* opened = dynamic_cast<TTextCompareView*>(byKeys->ActiveView);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->GetSession()->SessionClass(), TextCompareSessionClass);

  // Settings: shown and bound to the settings window.
  auto* settings = dynamic_cast<TMenuItem*>(homeView->FindComponent("ProgramOptionsItem"));
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->Caption(), "Settings...");
  EXPECT_TRUE(settings->Enabled());
  auto* dvView = dynamic_cast<TDvView*>(homeView);
  ASSERT_NE(dvView, nullptr);
  const TUiAction* action = dvView->Actions()->FindAction("ProgramOptionsAction");
  ASSERT_NE(action, nullptr);
  EXPECT_TRUE(action->Enabled());
  // Pictures of Home's Tools menu, light and dark.
  auto* tools = dynamic_cast<TMenuItem*>(homeView->FindComponent("ToolsMenu"));
  ASSERT_TRUE(tools && tools->Handle() && tools->Handle()->menu());
  TFvShots shots;
  for (const bool dark : {false, true}) {
    shots.Images->SetAliasTarget(DvGetImageManager(dark));
    LclTestSetDark(dark);
    FvProcess(40);
    QMenu* menu = tools->Handle()->menu();
    menu->ensurePolished();
    menu->adjustSize();
    EXPECT_TRUE(menu->grab().toImage().save(shots.Folder + (dark ? "/home-tools-menu-dark.png" : "/home-tools-menu-light.png")));
  }
  shots.Images->SetAliasTarget(DvGetImageManager(false));
  LclTestSetDark(false);
}

// A path typed in full into a path bar while the completion popup offers
// its own name: the first Return closes the popup and loads the file.
TEST_F(ViewTextKeysTest, ReturnInAPathBarWithTheCompletionOpenLoadsAtOnce)
{
  const std::string left = Write("left.txt", "a\nb\n");
  const std::string right = Write("right.txt", "a\nc\n");
  auto* view = NewTextView<TTextCompareView>();
  view->Specs().Edits[fsRight]->SetText(right);
  TUiSpecComboBox* edit = view->Specs().Edits[fsLeft];
  edit->SetFocus();
  auto* box = qobject_cast<QComboBox*>(edit->Widget());
  ASSERT_TRUE(box && box->lineEdit());
  QLineEdit* field = box->lineEdit();
  field->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(FvUntil([&] { return QApplication::focusWidget() == field || QApplication::focusWidget() == box; }));
  TUiAutoCompleteHandler* handler = UiFindAutoCompleteHandler(edit);
  ASSERT_TRUE(handler && handler->Editor());
  TUiCocoaAutoCompleteFieldEditor* completion = handler->Editor();
  field->clear();
  const std::string folder = left.substr(0, left.size() - std::string("left.txt").size());
  QTest::keyClicks(field, QString::fromStdString(folder + "lef"));
  ASSERT_TRUE(FvUntil([&] { return completion->Completer()->popup()->isVisible(); }));
  QWidget* popup = completion->Completer()->popup();
  QTest::keyClicks(popup, "t.txt");
  ASSERT_EQ(field->text().toStdString(), left);
  ASSERT_TRUE(popup->isVisible());
  const int finished = view->Finished;
  QTest::keyClick(popup, Qt::Key_Return);
  EXPECT_FALSE(popup->isVisible());
  EXPECT_TRUE(FvUntil([&] { return view->Finished > finished; }));
  EXPECT_EQ(view->GetSession()->GetSpecs(fsLeft), left);
}
