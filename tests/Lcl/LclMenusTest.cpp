#include "LclMenus.h"

#include "LclActions.h"
#include "LclBitmaps.h"
#include "LclClasses.h"
#include "LclControls.h"
#include "LclImageList.h"
#include "LclMessages.h"
#include "LclTestSupport.h"
#include "LclTypes.h"

#include "VtSysUtils.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTest>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Records the clicks of the items it handles, and frees an item from its own
// click when asked.
class TClickLog {
public:
  void Clicked(void* Sender)
  {
    Clicks.push_back(static_cast<TMenuItem*>(Sender)->Caption());
    if (Sender == FreeOnClick) delete std::exchange(FreeOnClick, nullptr);
    if (ClearOnClick && static_cast<TMenuItem*>(Sender)->Parent() == ClearOnClick)
      std::exchange(ClearOnClick, nullptr)->Clear();
  }
  TNotifyEvent Handler() { return VtMethod<&TClickLog::Clicked>(this); }

  std::vector<std::string> Clicks;
  TMenuItem* FreeOnClick = nullptr;
  TMenuItem* ClearOnClick = nullptr;  // its items are freed by a click on one of them
};

struct TPopupCount {
  int Count = 0;
  void Popped(void*) { ++Count; }
};

struct TContextHandler {
  bool Handles = false;
  void ContextPopup(void*, TPoint, bool& Handled) { Handled = Handles; }
};

TMenuItem* NewItem(TComponent* Owner, TMenuItem* Parent, const std::string& Caption, TClickLog* Log = nullptr)
{
  auto* item = new TMenuItem(Owner);
  item->SetCaption(Caption);
  if (Log) item->OnClick = Log->Handler();
  if (Parent) Parent->Add(item);
  return item;
}

std::unique_ptr<TImageList> ColourImages()
{
  auto images = std::make_unique<TImageList>(nullptr);
  for (const QColor colour : {QColor(200, 40, 40), QColor(40, 140, 60)}) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(2, 2, 12, 12));
    painter.end();
    TBitmap bitmap;
    bitmap.SetImage(image);
    images->Add(&bitmap, nullptr);
  }
  return images;
}

}  // namespace

// Each item's state shows in its QAction, when set before and after the
// action exists.
TEST(LclMenus, ItemStateShowsInTheActions)
{
  for (const bool late : {false, true}) {
    SCOPED_TRACE(late ? "set after the handle" : "set before the handle");
    TComponent owner(nullptr);
    auto* menu = new TPopupMenu(&owner);
    TMenuItem* root = menu->Items();
    TMenuItem* copy = NewItem(&owner, root, "x");
    TMenuItem* checked = NewItem(&owner, root, "Wrap");
    TMenuItem* off = NewItem(&owner, root, "Off");
    TMenuItem* hidden = NewItem(&owner, root, "Hidden");
    TMenuItem* line = NewItem(&owner, root, "-");
    TMenuItem* bold = NewItem(&owner, root, "Open");
    TMenuItem* amp = NewItem(&owner, root, "Save && &Close");
    const auto set = [&] {
      copy->SetCaption("&Copy");
      copy->SetShortCut(ShortCut(VK_A + 2, {ssCtrl}));
      checked->SetChecked(true);
      off->SetEnabled(false);
      hidden->SetVisible(false);
      bold->SetDefault(true);
    };
    if (!late) set();
    QMenu* qmenu = menu->Handle();
    if (late) set();
    ASSERT_EQ(qmenu->actions().size(), 7);
    EXPECT_EQ(copy->Handle()->text(), "&Copy\tCtrl+C");
    EXPECT_TRUE(copy->Handle()->shortcut().isEmpty());  // text only, never a Qt shortcut
    EXPECT_TRUE(checked->Handle()->isCheckable());
    EXPECT_TRUE(checked->Handle()->isChecked());
    EXPECT_FALSE(copy->Handle()->isCheckable());
    EXPECT_FALSE(off->Handle()->isEnabled());
    EXPECT_FALSE(hidden->Handle()->isVisible());
    EXPECT_TRUE(line->Handle()->isSeparator());
    EXPECT_TRUE(line->Handle()->text().isEmpty());
    EXPECT_TRUE(bold->Handle()->font().bold());
    EXPECT_FALSE(copy->Handle()->font().bold());
    EXPECT_EQ(amp->Handle()->text(), "Save && &Close");
    EXPECT_EQ(qmenu->actions().indexOf(bold->Handle()), 5);
  }
}

// Radio items of one group index under one parent exclude each other.
TEST(LclMenus, RadioGroups)
{
  TComponent owner(nullptr);
  TPopupMenu menu(nullptr);
  TMenuItem* a = NewItem(&owner, menu.Items(), "A");
  TMenuItem* b = NewItem(&owner, menu.Items(), "B");
  TMenuItem* c = NewItem(&owner, menu.Items(), "C");
  TMenuItem* plain = NewItem(&owner, menu.Items(), "Plain");
  for (TMenuItem* item : {a, b, c}) item->SetRadioItem(true);
  a->SetGroupIndex(1);
  b->SetGroupIndex(1);
  c->SetGroupIndex(2);
  menu.Handle();
  b->SetChecked(true);
  c->SetChecked(true);
  plain->SetChecked(true);
  a->SetChecked(true);
  EXPECT_TRUE(a->Checked());
  EXPECT_FALSE(b->Checked());
  EXPECT_TRUE(c->Checked());      // another group
  EXPECT_TRUE(plain->Checked());  // not a radio item
  EXPECT_TRUE(a->Handle()->isChecked());
  EXPECT_FALSE(b->Handle()->isChecked());
  EXPECT_TRUE(c->Handle()->isChecked());
  ASSERT_NE(a->Handle()->actionGroup(), nullptr);
  EXPECT_TRUE(a->Handle()->actionGroup()->isExclusive());
  EXPECT_EQ(a->Handle()->actionGroup(), b->Handle()->actionGroup());
  EXPECT_NE(a->Handle()->actionGroup(), c->Handle()->actionGroup());
  EXPECT_EQ(plain->Handle()->actionGroup(), nullptr);

  // A click does not check by itself: the item's state stands.
  b->Handle()->trigger();
  EXPECT_TRUE(a->Handle()->isChecked());
  EXPECT_FALSE(b->Handle()->isChecked());
  EXPECT_FALSE(b->Checked());
}

// A click runs OnClick once and leaves Checked alone; a disabled item does
// nothing; an item with items gets a QMenu and its OnClick runs when the
// menu opens.
TEST(LclMenus, ClicksAndSubmenus)
{
  TComponent owner(nullptr);
  TClickLog log;
  TPopupMenu menu(nullptr);
  TMenuItem* wrap = NewItem(&owner, menu.Items(), "Wrap", &log);
  TMenuItem* off = NewItem(&owner, menu.Items(), "Off", &log);
  TMenuItem* recent = NewItem(&owner, menu.Items(), "Recent", &log);
  wrap->SetChecked(true);
  off->SetEnabled(false);
  menu.Handle();
  EXPECT_EQ(recent->Handle()->menu<QMenu*>(), nullptr);

  wrap->Handle()->trigger();
  off->Handle()->trigger();
  off->Click();
  EXPECT_EQ(log.Clicks, std::vector<std::string>{"Wrap"});
  EXPECT_TRUE(wrap->Checked());
  EXPECT_TRUE(wrap->Handle()->isChecked());

  TMenuItem* first = NewItem(&owner, recent, "First", &log);
  ASSERT_NE(recent->SubMenu(), nullptr);
  EXPECT_EQ(recent->Handle()->menu<QMenu*>(), recent->SubMenu());
  EXPECT_EQ(recent->SubMenu()->actions(), QList<QAction*>{first->Handle()});
  log.Clicks.clear();
  recent->SubMenu()->popup(QPoint(10, 10));
  recent->SubMenu()->hide();
  EXPECT_EQ(log.Clicks, std::vector<std::string>{"Recent"});
  EXPECT_EQ(first->Parent(), recent);
  EXPECT_EQ(first->GetParentMenu(), &menu);
  EXPECT_EQ(first->MenuIndex(), 0);

  // Moving and taking items out; the last one out removes the QMenu.
  menu.Items()->Insert(0, first);
  EXPECT_EQ(menu.Items()->IndexOf(first), 0);
  EXPECT_EQ(recent->Count(), 0);
  EXPECT_EQ(recent->Handle()->menu<QMenu*>(), nullptr);
  EXPECT_EQ(menu.Handle()->actions().front(), first->Handle());
  EXPECT_THROW(first->Add(first), EInvalidOperation);
  EXPECT_THROW(menu.Items()->Items(9), EListError);
  menu.Items()->Delete(0);
  EXPECT_EQ(first->Parent(), nullptr);
  EXPECT_FALSE(menu.Handle()->actions().contains(first->Handle()));
  delete first;

  // Clear frees the items.
  menu.Items()->Clear();
  EXPECT_EQ(menu.Items()->Count(), 0);
  EXPECT_EQ(owner.ComponentCount(), 0);
  EXPECT_TRUE(menu.Handle()->actions().isEmpty());
}

// An item freed from its own click handler, from a trigger and from a mouse
// click in the open menu: the menu finishes without touching it.
TEST(LclMenus, ItemFreedFromItsOwnClick)
{
  TComponent owner(nullptr);
  TClickLog log;
  TPopupMenu menu(nullptr);
  TMenuItem* stay = NewItem(&owner, menu.Items(), "Stay", &log);
  TMenuItem* gone = NewItem(&owner, menu.Items(), "Gone", &log);
  NewItem(&owner, gone, "Child", &log);  // freed with it
  log.FreeOnClick = gone;
  menu.Handle();
  gone->Handle()->trigger();
  EXPECT_EQ(log.Clicks, std::vector<std::string>{"Gone"});
  EXPECT_EQ(menu.Items()->Count(), 1);
  EXPECT_EQ(owner.ComponentCount(), 1);
  QApplication::processEvents();

  TMenuItem* again = NewItem(&owner, menu.Items(), "Again", &log);
  log.FreeOnClick = again;
  menu.Popup(40, 40);
  QMenu* qmenu = menu.Handle();
  ASSERT_TRUE(qmenu->isVisible());
  QTest::mouseClick(qmenu, Qt::LeftButton, {}, qmenu->actionGeometry(again->Handle()).center());
  QApplication::processEvents();
  EXPECT_EQ(log.Clicks, (std::vector<std::string>{"Gone", "Again"}));
  EXPECT_EQ(menu.Items()->Count(), 1);
  EXPECT_EQ(menu.Handle()->actions(), QList<QAction*>{stay->Handle()});

  // A click in an open submenu that frees all of its items, and so the
  // submenu's QMenu too (a list of recent files rebuilt by its own click).
  log.Clicks.clear();
  TMenuItem* recent = NewItem(&owner, menu.Items(), "Recent", &log);
  TMenuItem* first = NewItem(&owner, recent, "a.txt", &log);
  NewItem(&owner, recent, "b.txt", &log);
  log.ClearOnClick = recent;
  QMenu* submenu = recent->SubMenu();
  ASSERT_NE(submenu, nullptr);
  submenu->popup(QPoint(60, 60));
  ASSERT_TRUE(submenu->isVisible());
  QTest::mouseClick(submenu, Qt::LeftButton, {}, submenu->actionGeometry(first->Handle()).center());
  QApplication::processEvents();
  EXPECT_EQ(log.Clicks, (std::vector<std::string>{"Recent", "a.txt"}));  // opened, then clicked
  EXPECT_EQ(recent->Count(), 0);
  EXPECT_EQ(recent->SubMenu(), nullptr);
  EXPECT_EQ(recent->Handle()->menu<QMenu*>(), nullptr);
}

// Shortcuts reach items only through IsShortCut; a key pressed in a window
// whose bar shows the menu does nothing by itself.
TEST(LclMenus, ShortCutsGoThroughIsShortCut)
{
  TComponent owner(nullptr);
  TClickLog log;
  TMainMenu menu(nullptr);
  TMenuItem* edit = NewItem(&owner, menu.Items(), "&Edit", &log);
  TMenuItem* copy = NewItem(&owner, edit, "&Copy", &log);
  TMenuItem* paste = NewItem(&owner, edit, "&Paste", &log);
  copy->SetShortCut(ShortCut(VK_A + 2, {ssCtrl}));
  paste->SetShortCut(ShortCut(VK_A + 21, {ssCtrl}));
  paste->SetEnabled(false);

  QMainWindow window;
  LclFillMenuBar(*window.menuBar(), &menu);
  window.show();
  QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(log.Clicks.empty());

  TLMKey key;
  key.CharCode = VK_A + 2;
  key.KeyData = 0x20000000;  // Alt: no item has Alt+C
  EXPECT_FALSE(menu.IsShortCut(key));
  EXPECT_TRUE(menu.IsShortCut(ShortCut(VK_A + 2, {ssCtrl})));
  EXPECT_FALSE(menu.IsShortCut(ShortCut(VK_A + 21, {ssCtrl})));  // disabled
  EXPECT_FALSE(menu.IsShortCut(ShortCut(VK_A + 2, {ssCtrl, ssShift})));
  EXPECT_EQ(log.Clicks, std::vector<std::string>{"&Copy"});
  EXPECT_EQ(menu.FindItem(ShortCut(VK_A + 21, {ssCtrl})), paste);
}

// A main menu's top items sit in every bar that shows it and follow its
// changes; a bar freed first, another menu, or the menu freed are handled.
TEST(LclMenus, MainMenuInSeveralBars)
{
  TComponent owner(nullptr);
  auto menu = std::make_unique<TMainMenu>(nullptr);
  TMenuItem* file = NewItem(&owner, menu->Items(), "&File");
  NewItem(&owner, file, "&Open");
  QMenuBar one;
  auto two = std::make_unique<QMenuBar>();
  LclFillMenuBar(one, menu.get());
  LclFillMenuBar(*two, menu.get());
  LclFillMenuBar(*two, menu.get());  // again: still once
  EXPECT_EQ(one.actions(), QList<QAction*>{file->Handle()});
  EXPECT_EQ(two->actions(), QList<QAction*>{file->Handle()});
  EXPECT_EQ(file->Handle()->text(), "&File");

  TMenuItem* help = NewItem(&owner, menu->Items(), "&Help");
  EXPECT_EQ(one.actions(), (QList<QAction*>{file->Handle(), help->Handle()}));
  EXPECT_EQ(two->actions(), (QList<QAction*>{file->Handle(), help->Handle()}));
  two.reset();
  delete help;
  EXPECT_EQ(one.actions(), QList<QAction*>{file->Handle()});

  TMainMenu other(nullptr);
  TMenuItem* view = NewItem(&owner, other.Items(), "&View");
  LclFillMenuBar(one, &other);
  EXPECT_EQ(one.actions(), QList<QAction*>{view->Handle()});
  NewItem(&owner, menu->Items(), "&Window");  // the first menu no longer fills the bar
  EXPECT_EQ(one.actions(), QList<QAction*>{view->Handle()});
  LclFillMenuBar(one, menu.get());
  EXPECT_EQ(one.actions().size(), 2);
  menu.reset();
  EXPECT_TRUE(one.actions().isEmpty());
  LclFillMenuBar(one, nullptr);
  EXPECT_TRUE(one.actions().isEmpty());
}

// Images come from the menu's image list, at every resolution it has; a
// freed list leaves the items without images.
TEST(LclMenus, ImagesFromTheMenusList)
{
  TComponent owner(nullptr);
  TPopupMenu menu(nullptr);
  auto images = ColourImages();
  images->RegisterResolutions({32});
  TMenuItem* red = NewItem(&owner, menu.Items(), "Red");
  TMenuItem* none = NewItem(&owner, menu.Items(), "None");
  red->SetImageIndex(0);
  none->SetImageIndex(7);  // no such image
  menu.Handle();
  EXPECT_TRUE(red->Handle()->icon().isNull());
  menu.SetImages(images.get());
  ASSERT_FALSE(red->Handle()->icon().isNull());
  EXPECT_TRUE(none->Handle()->icon().isNull());
  EXPECT_EQ(red->Handle()->icon().availableSizes().size(), 2);  // 16 and 32 pixels
  red->SetImageIndex(1);
  EXPECT_EQ(red->Handle()->icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(40, 140, 60));
  images.reset();
  EXPECT_EQ(menu.Images(), nullptr);
  EXPECT_TRUE(red->Handle()->icon().isNull());
}

// OnPopup runs as the menu opens; the open menu's shot shows captions,
// shortcuts, checks, radio marks, images, a separator, a disabled and a
// default item and a submenu.
TEST(LclMenus, PopupShot)
{
  TComponent owner(nullptr);
  TPopupCount popups;
  TPopupMenu menu(nullptr);
  auto images = ColourImages();
  menu.SetImages(images.get());
  menu.OnPopup = VtMethod<&TPopupCount::Popped>(&popups);
  TMenuItem* open = NewItem(&owner, menu.Items(), "&Open");
  open->SetDefault(true);
  open->SetImageIndex(0);
  open->SetShortCut(ShortCut(VK_A + 14, {ssCtrl}));
  TMenuItem* copy = NewItem(&owner, menu.Items(), "&Copy");
  copy->SetShortCut(ShortCut(VK_A + 2, {ssCtrl, ssShift}));
  copy->SetImageIndex(1);
  NewItem(&owner, menu.Items(), "Paste")->SetEnabled(false);
  NewItem(&owner, menu.Items(), "-");
  NewItem(&owner, menu.Items(), "Word Wrap")->SetChecked(true);
  for (const char* caption : {"Left", "Right"}) {
    TMenuItem* side = NewItem(&owner, menu.Items(), caption);
    side->SetRadioItem(true);
    side->SetGroupIndex(3);
    side->SetChecked(std::string(caption) == "Right");
  }
  NewItem(&owner, menu.Items(), "-");
  TMenuItem* recent = NewItem(&owner, menu.Items(), "Recent Files");
  NewItem(&owner, recent, "a.txt");
  menu.Popup(50, 50);
  EXPECT_EQ(popups.Count, 1);
  ASSERT_TRUE(menu.Handle()->isVisible());
  LclTestShot(*menu.Handle(), "popup-menu");
  menu.Handle()->hide();
}

// A context click the control leaves unhandled pops its popup menu up at the
// pointer, for that control; one its OnContextPopup handles, or on a menu
// without AutoPopup, shows nothing.
TEST(LclMenus, AContextClickPopsTheControlsMenuUpAtThePointer)
{
  TComponent owner(nullptr);
  TPopupCount popups;
  TPopupMenu menu(nullptr);
  NewItem(&owner, menu.Items(), "Open");
  menu.OnPopup = VtMethod<&TPopupCount::Popped>(&popups);
  TContextHandler handler;
  TWinControl window(nullptr);
  window.SetBounds(100, 80, 200, 150);
  window.SetPopupMenu(&menu);
  window.OnContextPopup = VtMethod<&TContextHandler::ContextPopup>(&handler);
  window.HandleNeeded();
  QWidget* widget = window.Handle();
  const auto contextClick = [widget] {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(30, 40), widget->mapToGlobal(QPoint(30, 40)));
    QApplication::sendEvent(widget, &event);
  };

  contextClick();
  EXPECT_EQ(popups.Count, 1);
  EXPECT_EQ(menu.PopupComponent(), &window);
  ASSERT_TRUE(menu.Handle()->isVisible());
  const TPoint pointer = window.ClientToScreen(Point(30, 40));
  EXPECT_EQ(menu.Handle()->pos(), QPoint(pointer.X, pointer.Y));
  menu.Handle()->hide();

  menu.SetPopupComponent(nullptr);
  handler.Handles = true;
  contextClick();
  handler.Handles = false;
  menu.SetAutoPopup(false);
  contextClick();
  EXPECT_EQ(popups.Count, 1);
  EXPECT_EQ(menu.PopupComponent(), nullptr);
  EXPECT_FALSE(menu.Handle()->isVisible());
}

namespace {

struct TExecuteLog {
  std::vector<void*> Senders;
  void Executed(void* Sender) { Senders.push_back(Sender); }
};

}  // namespace

// An action's values reach every linked item, with or without a QAction; a
// click executes the action once; a freed action leaves the items as they are.
TEST(LclMenus, ActionLinksPushIntoEveryItem)
{
  TComponent owner(nullptr);
  TExecuteLog executed;
  auto action = std::make_unique<TAction>(nullptr);
  action->SetCaption("&Save");
  action->SetShortCut(ShortCut(VK_A + 18, {ssCtrl}));
  action->OnExecute = VtMethod<&TExecuteLog::Executed>(&executed);
  TPopupMenu popup(nullptr);
  TMainMenu main(nullptr);
  TMenuItem* file = NewItem(&owner, main.Items(), "&File");
  TMenuItem* inPopup = NewItem(&owner, popup.Items(), "");
  TMenuItem* inMain = NewItem(&owner, file, "");
  inPopup->SetAction(action.get());
  popup.Handle();
  inMain->SetAction(action.get());
  EXPECT_EQ(inPopup->ActionLink()->Action(), action.get());
  EXPECT_EQ(inMain->Caption(), "&Save");
  EXPECT_EQ(inPopup->Handle()->text(), "&Save\tCtrl+S");

  action->SetCaption("Save &As");
  action->SetChecked(true);
  action->SetEnabled(false);
  action->SetHint("Saves|Saves the file");
  action->SetImageIndex(1);
  action->SetShortCut(ShortCut(VK_A + 18, {ssCtrl, ssShift}));
  for (TMenuItem* item : {inPopup, inMain}) {
    EXPECT_EQ(item->Caption(), "Save &As");
    EXPECT_TRUE(item->Checked());
    EXPECT_FALSE(item->Enabled());
    EXPECT_EQ(item->Hint(), "Saves|Saves the file");
    EXPECT_EQ(item->ImageIndex(), 1);
    EXPECT_EQ(item->Handle()->text(), "Save &As\tShift+Ctrl+S");
    EXPECT_TRUE(item->Handle()->isChecked());
    EXPECT_FALSE(item->Handle()->isEnabled());
  }
  action->SetVisible(false);
  EXPECT_FALSE(inPopup->Visible());
  EXPECT_FALSE(inMain->Handle()->isVisible());

  action->SetEnabled(true);
  action->SetVisible(true);
  inPopup->Handle()->trigger();
  inMain->Click();
  EXPECT_EQ(executed.Senders, (std::vector<void*>{action.get(), action.get()}));
  EXPECT_TRUE(inPopup->Checked());  // a click leaves Checked to the action

  // An auto-check action toggles, and every item follows.
  action->SetAutoCheck(true);
  inPopup->Handle()->trigger();
  EXPECT_FALSE(action->Checked());
  EXPECT_FALSE(inMain->Checked());
  EXPECT_FALSE(inPopup->Handle()->isChecked());

  action.reset();
  EXPECT_EQ(inPopup->Action(), nullptr);
  EXPECT_EQ(inPopup->ActionLink(), nullptr);
  EXPECT_EQ(inMain->Caption(), "Save &As");
  inMain->SetCaption("Other");  // the item is its own again
  EXPECT_EQ(inMain->Caption(), "Other");
}
