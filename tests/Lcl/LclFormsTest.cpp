#include "LclApplication.h"
#include "LclClasses.h"
#include "LclForms.h"
#include "LclGraphics.h"
#include "LclMenus.h"
#include "LclScreen.h"
#include "LclTestSupport.h"
#include "LclTimer.h"
#include "LclWindowTest.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace {

// Observes a component: Freed becomes true when it is freed.
class TFreeWatch : public TComponent {
public:
  explicit TFreeWatch(TComponent* Target) : TComponent(nullptr), FTarget(Target) { Target->FreeNotification(this); }
  ~TFreeWatch() override
  {
    if (!Freed) FTarget->RemoveFreeNotification(this);
  }
  void Notification(TComponent* AComponent, TOperation Operation) override
  {
    if (Operation == opRemove && AComponent == FTarget) Freed = true;
  }
  bool Freed = false;

private:
  TComponent* FTarget;
};

// The handlers a test gives a form.
struct TFormLog {
  bool AllowClose = true;
  TCloseAction Action = caHide;
  int Closes = 0;
  int Queries = 0;
  std::string Events;

  void CloseQuery(void*, bool& CanClose)
  {
    ++Queries;
    CanClose = AllowClose;
  }
  void Close(void*, TCloseAction& A)
  {
    ++Closes;
    A = Action;
  }
  void Show(void*) { Events += "show "; }
  void Hide(void*) { Events += "hide "; }
  void Activate(void*) { Events += "activate "; }
  void Deactivate(void*) { Events += "deactivate "; }
  void Tick(void*) { Events += "tick "; }
  std::vector<std::string> Files;
  void Drop(void*, const std::vector<std::string>& F) { Files = F; }
  void Click(void*) { Events += "click "; }
};

void ProcessEvents()
{
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

}  // namespace

// Closing, one table: CloseQuery false keeps the form; each close action
// does its part; OnClose runs once; a freed form goes only after the event
// that closed it.
TEST(LclForms, CloseActions)
{
  struct TCase {
    const char* Name;
    bool AllowClose;
    TCloseAction Action;
    bool ByWindow;  // the window's close button instead of Close
    bool Visible;
    TWindowState State;
    bool Freed;
    int Closes;
  };
  const TCase cases[] = {
      {"query refuses", false, caHide, false, true, wsNormal, false, 0},
      {"caNone", true, caNone, false, true, wsNormal, false, 1},
      {"caHide", true, caHide, false, false, wsNormal, false, 1},
      {"caHide by the window", true, caHide, true, false, wsNormal, false, 1},
      {"caMinimize", true, caMinimize, false, true, wsMinimized, false, 1},
      {"caFree", true, caFree, false, true, wsNormal, true, 1},
      {"caFree by the window", true, caFree, true, true, wsNormal, true, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TComponent owner(nullptr);
    auto* form = new TForm(&owner);
    TFreeWatch watch(form);
    TFormLog log;
    log.AllowClose = c.AllowClose;
    log.Action = c.Action;
    form->OnCloseQuery = VtMethod<&TFormLog::CloseQuery>(&log);
    form->OnClose = VtMethod<&TFormLog::Close>(&log);
    form->Show();
    ASSERT_TRUE(form->Widget()->isVisible());
    if (c.ByWindow)
      form->Widget()->close();
    else
      form->Close();
    EXPECT_EQ(log.Queries, 1);
    EXPECT_EQ(log.Closes, c.Closes);
    EXPECT_FALSE(watch.Freed) << "not freed during the event that closed it";
    ProcessEvents();
    EXPECT_EQ(watch.Freed, c.Freed);
    if (watch.Freed) continue;
    EXPECT_EQ(form->Visible(), c.Visible);
    EXPECT_EQ(form->Widget()->isVisible(), c.Visible);
    EXPECT_EQ(form->WindowState(), c.State);
    EXPECT_EQ(log.Closes, c.Closes) << "OnClose runs once";
  }
}

// Activating three forms in turn keeps Screen's front-to-back order and the
// active form; OnActivate and OnDeactivate follow.
TEST(LclForms, ActivationOrder)
{
  TComponent owner(nullptr);
  TFormLog log;
  TForm* forms[3];
  for (TForm*& f : forms) {
    f = new TForm(&owner);
    f->SetBounds(50, 50, 200, 100);
  }
  forms[0]->OnActivate = VtMethod<&TFormLog::Activate>(&log);
  forms[0]->OnDeactivate = VtMethod<&TFormLog::Deactivate>(&log);
  const auto front = [] {
    std::vector<TCustomForm*> order;
    for (int i = 0; i < Screen->CustomFormCount(); ++i) order.push_back(Screen->CustomForms(i));
    return order;
  };
  for (TForm* f : forms) {
    f->Show();
    f->BringToFront();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f->Widget()));
    EXPECT_TRUE(f->Active());
    EXPECT_EQ(Screen->ActiveForm(), f);
  }
  EXPECT_EQ(front(), (std::vector<TCustomForm*>{forms[2], forms[1], forms[0]}));
  forms[0]->BringToFront();
  ASSERT_TRUE(QTest::qWaitForWindowActive(forms[0]->Widget()));
  EXPECT_EQ(front(), (std::vector<TCustomForm*>{forms[0], forms[2], forms[1]}));
  EXPECT_EQ(Screen->ActiveCustomForm(), forms[0]);
  EXPECT_FALSE(forms[2]->Active());
  EXPECT_EQ(log.Events, "activate deactivate activate ");
  EXPECT_EQ(Screen->FormCount(), 3);

  // Hiding the active form makes the frontmost other visible one active;
  // freeing forms takes them off the list.
  forms[0]->Hide();
  EXPECT_EQ(Screen->ActiveCustomForm(), forms[2]);
  delete forms[2];
  EXPECT_EQ(front(), (std::vector<TCustomForm*>{forms[0], forms[1]}));
  EXPECT_EQ(Screen->ActiveCustomForm(), nullptr);
}

// ShowModal runs a local loop with fsModal set until ModalResult is set and
// the form agrees to close; it answers the result, hidden, fsModal cleared.
TEST(LclForms, ShowModal)
{
  struct TModal {
    TForm* Form = nullptr;
    bool SeenModal = false;
    int Queries = 0;
    void Show(void*)
    {
      QTimer::singleShot(0, [this] {
        SeenModal = Form->FormState().Contains(fsModal) && Form->Widget()->isVisible();
        Form->SetModalResult(mrOK);
      });
    }
    void CloseQuery(void*, bool& CanClose)
    {
      // The first attempt is refused: the loop goes on until the next one.
      CanClose = ++Queries > 1;
      if (!CanClose) QTimer::singleShot(0, [this] { Form->SetModalResult(mrYes); });
    }
  } modal;
  TForm form(nullptr);
  modal.Form = &form;
  form.OnShow = VtMethod<&TModal::Show>(&modal);
  form.OnCloseQuery = VtMethod<&TModal::CloseQuery>(&modal);
  EXPECT_EQ(form.ShowModal(), mrYes);
  EXPECT_TRUE(modal.SeenModal);
  EXPECT_EQ(modal.Queries, 2);
  EXPECT_FALSE(form.FormState().Contains(fsModal));
  EXPECT_FALSE(form.Visible());
  EXPECT_FALSE(form.Widget()->isVisible());
  EXPECT_EQ(form.Widget()->windowModality(), Qt::NonModal);

  // Closing a modal form cancels it.
  form.OnShow = {};
  form.OnCloseQuery = {};
  QTimer::singleShot(0, [&form] { form.Close(); });
  EXPECT_EQ(form.ShowModal(), mrCancel);

  // Terminating the application ends the session.
  QTimer::singleShot(0, [] { Application->Terminate(); });
  EXPECT_EQ(form.ShowModal(), mrCancel);
  EXPECT_FALSE(form.Visible());
  Application->Initialize();

  form.Show();
  EXPECT_THROW(form.ShowModal(), EInvalidOperation);
}

// A form freed while a queued call, a posted message or its timer still
// names it: nothing runs for it.
TEST(LclForms, FreedFormRunsNothing)
{
  struct TProbe : TForm {
    using TForm::TForm;
    int* Runs = nullptr;
    void DefaultHandler(TLMessage& Message) override
    {
      if (Message.Msg == WM_APP + 1) ++*Runs;
      TForm::DefaultHandler(Message);
    }
  };
  int runs = 0;
  TFormLog log;
  auto* form = new TProbe(nullptr);
  form->Runs = &runs;
  auto* timer = new TTimer(form);
  timer->SetInterval(1);
  timer->SetOnTimer(VtMethod<&TFormLog::Tick>(&log));
  LclQueueCall(form, [&runs] { ++runs; });
  form->PostMessage(WM_APP + 1);
  form->Release();
  delete form;  // before the loop runs the release, the call and the message
  QTest::qWait(20);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(log.Events, "");
}

// Files dropped from other programs reach OnDropFiles (local files only),
// when AllowDropFiles is on.
TEST(LclForms, DropFiles)
{
  TForm form(nullptr);
  TFormLog log;
  form.OnDropFiles = VtMethod<&TFormLog::Drop>(&log);
  form.Show();
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile("/tmp/a.txt"), QUrl("https://example.org/b"), QUrl::fromLocalFile("/tmp/c d")});
  const auto drop = [&] {
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.Widget(), &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.Widget(), &drop);
    return enter.isAccepted();
  };
  EXPECT_FALSE(drop());
  EXPECT_TRUE(log.Files.empty());
  form.SetAllowDropFiles(true);
  EXPECT_TRUE(form.Widget()->acceptDrops());
  EXPECT_TRUE(drop());
  EXPECT_EQ(log.Files, (std::vector<std::string>{"/tmp/a.txt", "/tmp/c d"}));
}

// Return clicks the default control and Escape the cancel control; a freed
// one is forgotten.
TEST(LclForms, DefaultAndCancelControls)
{
  TForm form(nullptr);
  TFormLog log;
  auto* ok = new TCustomControl(&form);
  ok->SetParent(&form);
  ok->OnClick = VtMethod<&TFormLog::Click>(&log);
  form.SetDefaultControl(ok);
  EXPECT_TRUE(form.DialogKey(VK_RETURN, {}));
  EXPECT_FALSE(form.DialogKey(VK_ESCAPE, {}));
  EXPECT_FALSE(form.DialogKey(VK_RETURN, {ssCtrl}));
  EXPECT_EQ(log.Events, "click ");
  delete ok;
  EXPECT_EQ(form.DefaultControl(), nullptr);
  EXPECT_FALSE(form.DialogKey(VK_RETURN, {}));
}

// A form with a few controls, for a person to look at.
TEST(LclForms, Shot)
{
  struct TPainter {
    TCustomControl* Header = nullptr;
    TCustomControl* Body = nullptr;
    void Paint(void* Sender)
    {
      auto* c = static_cast<TCustomControl*>(Sender);
      TCanvas& canvas = c->Canvas();
      canvas.Brush().SetStyle(bsSolid);
      canvas.Brush().SetColor(c == Header ? clBtnFace : clWindow);
      canvas.FillRect(c->ClientRect());
      canvas.Font().SetColor(c == Header ? clBtnText : clWindowText);
      canvas.Brush().SetStyle(bsClear);
      canvas.TextOut(8, 6, c == Header ? "Left folder: /home/user/projects" : "README.md    12 KB    2026-12-01");
      canvas.Pen().SetColor(clBtnShadow);
      canvas.MoveTo(0, c->ClientHeight() - 1);
      canvas.LineTo(c->ClientWidth(), c->ClientHeight() - 1);
    }
  } painter;
  TForm form(nullptr);
  form.SetCaption("Folder Compare");
  form.SetBounds(0, 0, 360, 160);
  painter.Header = new TCustomControl(&form);
  painter.Header->SetParent(&form);
  painter.Header->SetHeight(28);
  painter.Header->SetAlign(alTop);
  painter.Body = new TCustomControl(&form);
  painter.Body->SetParent(&form);
  painter.Body->SetAlign(alClient);
  for (TCustomControl* c : {painter.Header, painter.Body}) c->OnPaint = VtMethod<&TPainter::Paint>(&painter);
  form.Show();
  EXPECT_EQ(form.Widget()->windowTitle(), "Folder Compare");
  EXPECT_EQ(painter.Body->BoundsRect(), Rect(0, 28, 360, 160));
  LclTestShot(*form.Widget(), "form");
}

namespace {

// Records the design step as its components see it.
struct TDesignLog {
  std::vector<std::string> Loaded;
  int LoadingSeenAtBuild = 0;
  int CountAtFirstLoaded = -1;
  bool CreatedAfterLoaded = false;
  void Created(void*) { CreatedAfterLoaded = Loaded.size() == 4; }
};

class TDesignedPanel : public TCustomControl {
public:
  TDesignedPanel(TComponent* AOwner, TDesignLog& ALog, const char* AName) : TCustomControl(AOwner), Log(ALog)
  {
    SetName(AName);
    if (ComponentState().Contains(csLoading)) ++Log.LoadingSeenAtBuild;
  }
  void Loaded() override
  {
    TCustomControl::Loaded();
    if (Log.CountAtFirstLoaded < 0) Log.CountAtFirstLoaded = Owner()->ComponentCount();
    EXPECT_FALSE(ComponentState().Contains(csLoading));
    Log.Loaded.push_back(Name());
  }
  TDesignLog& Log;
};

class TDesignedForm : public TForm {
public:
  TDesignedForm(TComponent* AOwner, TDesignLog& ALog) : TForm(AOwner), Log(ALog)
  {
    SetName("form");
    OnCreate = VtMethod<&TDesignLog::Created>(&Log);
    Design([this] {
      if (ComponentState().Contains(csLoading)) ++Log.LoadingSeenAtBuild;
      auto* top = new TDesignedPanel(this, Log, "top");
      top->SetParent(this);
      delete new TDesignedPanel(this, Log, "dropped");  // made and freed during the build
      auto* body = new TDesignedPanel(this, Log, "body");
      body->SetParent(this);
      new TDesignedPanel(this, Log, "last");
    });
  }
  void Loaded() override
  {
    TForm::Loaded();
    Log.Loaded.push_back(Name());
  }
  TDesignLog& Log;
};

}  // namespace

// The design step: csLoading is set during the build on the form and on
// each component made; Loaded runs once per component (the form first),
// after all exist; a component freed during the build gets none; OnCreate
// follows.
TEST(LclForms, DesignStep)
{
  TDesignLog log;
  TDesignedForm form(nullptr, log);
  EXPECT_EQ(log.LoadingSeenAtBuild, 5);
  EXPECT_EQ(log.Loaded, (std::vector<std::string>{"form", "top", "body", "last"}));
  EXPECT_EQ(log.CountAtFirstLoaded, 3);
  EXPECT_TRUE(log.CreatedAfterLoaded);
  EXPECT_FALSE(form.ComponentState().Contains(csLoading));
}

// Data modules join the screen's list when made and leave it when freed.
TEST(LclForms, DataModules)
{
  const int before = Screen->DataModuleCount();
  auto module = std::make_unique<TDataModule>(nullptr);
  ASSERT_EQ(Screen->DataModuleCount(), before + 1);
  EXPECT_EQ(Screen->DataModules(before), module.get());
  module.reset();
  EXPECT_EQ(Screen->DataModuleCount(), before);
}

// Border styles and icons become window flags (a fixed size where the style
// is not sizeable); poScreenCenter centres the form on the work area.
TEST(LclForms, WindowKindAndPlacement)
{
  struct TCase {
    TFormBorderStyle Style;
    Qt::WindowType Kind;
    bool Frameless;
    bool Fixed;
  };
  const TCase cases[] = {
      {bsSizeable, Qt::Window, false, false},
      {bsSingle, Qt::Window, false, true},
      {bsDialog, Qt::Dialog, false, true},
      {bsToolWindow, Qt::Tool, false, true},
      {bsSizeToolWin, Qt::Tool, false, false},
      {bsNone, Qt::Window, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Style));
    TForm form(nullptr);
    form.SetBorderStyle(c.Style);
    form.SetBounds(0, 0, 220, 120);
    form.Show();
    QWidget* w = form.Widget();
    EXPECT_EQ(w->windowType(), c.Kind);
    EXPECT_EQ(w->windowFlags().testFlag(Qt::FramelessWindowHint), c.Frameless);
    EXPECT_EQ(w->minimumSize() == w->maximumSize(), c.Fixed);
    if (c.Fixed) {
      form.SetBounds(0, 0, 240, 130);
      EXPECT_EQ(w->minimumSize(), QSize(240, 130));
    }
  }

  TForm form(nullptr);
  form.SetBorderIcons({biSystemMenu});
  form.SetFormStyle(fsStayOnTop);
  form.SetPosition(poScreenCenter);
  form.SetBounds(0, 0, 200, 100);
  form.Show();
  const Qt::WindowFlags flags = form.Widget()->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
  const TRect area = Screen->WorkAreaRect();
  EXPECT_EQ(form.Left(), area.Left + (area.Width() - 200) / 2);
  EXPECT_EQ(form.Top(), area.Top + (area.Height() - 100) / 2);
}

namespace {

class TDesignedFrame : public TFrame {
public:
  TDesignedFrame(TComponent* AOwner, TDesignLog& ALog) : TFrame(AOwner)
  {
    Design([&] {
      auto* panel = new TDesignedPanel(this, ALog, "inside");
      panel->SetParent(this);
    });
  }
};

}  // namespace

// A frame is a child widget of its form with a design step of its own.
TEST(LclForms, Frame)
{
  TDesignLog log;
  TForm form(nullptr);
  auto* frame = new TDesignedFrame(&form, log);
  frame->SetParent(&form);
  frame->SetAlign(alClient);
  form.Show();
  EXPECT_EQ(log.Loaded, std::vector<std::string>{"inside"});
  EXPECT_EQ(log.LoadingSeenAtBuild, 1);
  ASSERT_NE(frame->Widget(), nullptr);
  EXPECT_FALSE(frame->Widget()->isWindow());
  EXPECT_EQ(frame->Widget()->window(), form.Widget());
  EXPECT_EQ(frame->BoundsRect(), form.ClientRect());
  EXPECT_TRUE(frame->ParentBackground());
}

// The focus coming to a control makes it the form's ActiveControl (and the
// screen's); a freed active control is forgotten.
TEST(LclForms, FocusMakesTheActiveControl)
{
  TForm form(nullptr);
  auto* first = new TCustomControl(&form);
  auto* second = new TCustomControl(&form);
  for (TCustomControl* c : {first, second}) {
    c->SetParent(&form);
    c->SetTabStop(true);
    c->SetBounds(10, c == first ? 10 : 50, 100, 30);
  }
  form.SetActiveControl(second);
  form.Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.Widget()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return second->Focused(); }, 5000)) << "the active control gets the focus on show";
  first->SetFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.ActiveControl() == first; }, 5000));
  EXPECT_EQ(Screen->ActiveControl(), first);
  second->SetTabStop(false);  // Qt does not move the focus on to it
  delete first;
  EXPECT_EQ(form.ActiveControl(), nullptr);
}

// The form's shortcuts are its main menu's; a freed menu is forgotten.
TEST(LclForms, MenuShortcuts)
{
  TForm form(nullptr);
  TFormLog log;
  auto* menu = new TMainMenu(&form);
  auto* item = new TMenuItem(&form);
  item->SetCaption("&Refresh");
  item->SetShortCut(ShortCut(VK_F1 + 4, {}));
  item->OnClick = VtMethod<&TFormLog::Click>(&log);
  menu->Items()->Add(item);
  TLMKey key{CN_KEYDOWN, static_cast<std::uint16_t>(VK_F1 + 4), 0, 0};
  EXPECT_FALSE(form.IsShortCut(key)) << "no menu yet";
  form.SetMenu(menu);
  EXPECT_TRUE(form.IsShortCut(key));
  EXPECT_EQ(log.Events, "click ");
  key.CharCode = VK_F1 + 5;
  EXPECT_FALSE(form.IsShortCut(key));
  delete menu;
  EXPECT_EQ(form.Menu(), nullptr);
}

// A form freed during its own modal session ends it with mrCancel.
TEST(LclForms, FreedDuringShowModal)
{
  auto* form = new TForm(nullptr);
  TFreeWatch watch(form);
  QTimer::singleShot(0, [form] { delete form; });
  EXPECT_EQ(form->ShowModal(), mrCancel);
  EXPECT_TRUE(watch.Freed);
}

namespace {

// A control filled with one colour and framed, for the menu bar's shot.
class TMenuBarTestPanel : public TCustomControl {
public:
  using TCustomControl::TCustomControl;
  TColor FillColor = clWindow;
  void Paint() override
  {
    Canvas().Brush().SetColor(FillColor);
    Canvas().Pen().SetColor(clWindowText);
    Canvas().Rectangle(ClientRect());
  }
};

}  // namespace

// A form's main menu shows in a bar across the top of the window; the client
// area starts below it, whether the menu comes before or after the widget,
// and gets the room back when the menu goes.
TEST(LclForms, MenuBar)
{
  for (const bool menuFirst : {true, false}) {
    SCOPED_TRACE(menuFirst ? "menu before the widget" : "menu on a shown form");
    TForm form(nullptr);
    form.SetCaption("Menu Bar");
    form.SetBounds(0, 0, 360, 200);
    auto* menu = new TMainMenu(&form);
    for (const char* caption : {"&File", "&Edit", "&View"}) {
      auto* item = new TMenuItem(&form);
      item->SetCaption(caption);
      item->Add(new TMenuItem(&form));
      menu->Items()->Add(item);
    }
    const auto add = [&](TAlign Align, int Size, TColor Color) {
      auto* c = new TMenuBarTestPanel(&form);
      c->SetParent(&form);
      c->SetHeight(Size);
      c->SetAlign(Align);
      c->FillColor = Color;
      return c;
    };
    TMenuBarTestPanel* header = add(alTop, 28, clBtnFace);
    TMenuBarTestPanel* status = add(alBottom, 20, clBtnShadow);
    TMenuBarTestPanel* body = add(alClient, 0, clWindow);
    if (menuFirst) form.SetMenu(menu);
    form.Show();
    if (!menuFirst) form.SetMenu(menu);
    auto* bar = form.Widget()->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    const int h = bar->height();
    ASSERT_GT(h, 10);
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 360, h));
    EXPECT_EQ(bar->actions().size(), 3);
    EXPECT_EQ(form.Height(), 200) << "the bar lies inside the form's size";
    EXPECT_EQ(form.ClientRect(), Rect(0, 0, 360, 200 - h));
    EXPECT_EQ(header->BoundsRect(), Rect(0, 0, 360, 28));
    EXPECT_EQ(body->BoundsRect(), Rect(0, 28, 360, 200 - h - 20));
    EXPECT_EQ(status->BoundsRect(), Rect(0, 200 - h - 20, 360, 200 - h));
    EXPECT_EQ(header->Widget()->geometry(), QRect(0, h, 360, 28));
    EXPECT_EQ(status->Widget()->geometry().bottom() + 1, 200);
    EXPECT_EQ(form.ClientToScreen({0, 0}).Y - form.Widget()->mapToGlobal(QPoint(0, 0)).y(), h);
    if (menuFirst) LclTestShot(*form.Widget(), "form-menu");

    form.SetWidth(70);  // a narrow bar keeps its height (Qt adds an extension button)
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 70, h));
    EXPECT_EQ(form.ClientRect(), Rect(0, 0, 70, 200 - h));
    form.SetWidth(360);

    form.SetClientHeight(150);
    EXPECT_EQ(form.Height(), 150 + h);
    EXPECT_EQ(status->BoundsRect(), Rect(0, 130, 360, 150));

    if (menuFirst)
      form.SetMenu(nullptr);
    else
      delete menu;
    EXPECT_EQ(form.Widget()->findChild<QMenuBar*>(), nullptr);
    EXPECT_EQ(form.ClientRect(), Rect(0, 0, 360, 150 + h));
    EXPECT_EQ(body->BoundsRect(), Rect(0, 28, 360, 130 + h));
    EXPECT_EQ(header->Widget()->geometry(), QRect(0, 0, 360, 28));
  }

  // An auto-sized form makes room for its children and the bar.
  TForm form(nullptr);
  auto* menu = new TMainMenu(&form);
  auto* item = new TMenuItem(&form);
  item->SetCaption("&File");
  menu->Items()->Add(item);
  LclTestAdd<TMenuBarTestPanel>(form, 10, 10, 100, 50);
  form.SetMenu(menu);
  form.Show();
  form.SetAutoSize(true);
  const int h = form.Widget()->findChild<QMenuBar*>()->height();
  EXPECT_EQ(form.Width(), 110);
  EXPECT_EQ(form.Height(), 60 + h);
  EXPECT_EQ(form.ClientHeight(), 60);
}
