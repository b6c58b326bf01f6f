/*
 * Runs the tabbed main windows and opens sessions in them. Each tab holds its view's pointer in
 * its tag, so the tab header is the record of tab order, while FViewStack keeps the order of use
 * with the front view last. Opening a session looks up a view class, then adds a tab to a window
 * or makes a new window around it. SetActiveView does the switching between views; closing a tab
 * asks its view, takes the tab out and frees the view later from the queue. ViewForms,
 * LastGroupedView and the workspace flags are shared by all windows. DvExit asks every open window
 * before it closes the first, DvForceQuit asks none.
 */
#include "DvViews.h"

#include "DlgAbout.h"
#include "DvAppHooks.h"
#include "DvConfirmClose.h"
#include "DvDirSession.h"
#include "DvExternalSessions.h"
#include "DvFileSession.h"
#include "DvGeneralPrefs.h"
#include "DvHomePlaceholder.h"
#include "ViewHome.h"
#include "DvJobs.h"
#include "DvSessionManager.h"
#include "DvVersion.h"
#include "DvWorkspaceWindows.h"
#include "LclApplication.h"
#include "LclExtCtrls.h"
#include "LclInput.h"
#include "LclScreen.h"
#include "LclShims.h"
#include "LclWidgets.h"
#include "UiControls.h"
#include "UiDraw.h"
#include "UiMenus.h"
#include "UiTabHeader.h"
#include "UiText.h"
#include "VtBeep.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtSysUtils.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

// Stands in wherever AddTab or ReplaceTab is given no class.
TViewClass HomeViewClass = &THomeView::ClassRec;
// Used by SessionViewCreate when no registered view class matches the session class.
TViewClass SessionFallbackViewClass = &TDvHomePlaceholderView::ClassRec;
// While set, a new window is not shown by its constructor, new tabs are not made active, and
// DoShow loads no stored position.
bool WorkspaceLoading = false;
bool WorkspaceReloading = false;
// Tested first in DvExit, so it decides the stored workspace's name even when one of the
// neighbouring flags is set too.
bool WorkspaceSaveForUpdate = false;
// Like WorkspaceReloading, it keeps DvExit from storing the auto-save workspace.
bool DvStartedWithArguments = false;
TResultsPanelClass ResultsPanelClass = nullptr;
// The view last opened as part of a group. While it is set, further grouped tabs open in the
// background; it is cleared when the view goes or the application loses activation, so the next
// grouped tab comes to the front again.
TView* LastGroupedView = nullptr;
// Set while any TViewForm constructor runs. It is global, so FormPositionSave does nothing for the
// other windows during that time either.
bool CreatingChild = false;
// Tests the effective user id, so a program started through sudo counts as well.
// FormCaptionChanged uses the answer for the title.
std::function<bool()> DvIsSuperuser = [] { return ::geteuid() == 0; };
std::function<void()> DvTerminateIfDoneHook;

// Built on first use, so it does not depend on the order in which globals are initialised. A
// window stays listed until its destructor runs, even while it is closing.
std::vector<TViewForm*>& ViewForms()
{
  static std::vector<TViewForm*> forms;
  return forms;
}

// Returns a copy without the closing windows, so a caller can close windows while it loops without
// upsetting the iteration.
std::vector<TViewForm*> OpenViewForms()
{
  std::vector<TViewForm*> forms;
  for (TViewForm* form : ViewForms())
    if (!form->Closing()) forms.push_back(form);
  return forms;
}

namespace {

TDvPrefs* Prefs() { return &GetDvPrefs(); }
bool PrefBool(std::int32_t Index) { return Prefs()->Bools(Index); }

// The application-events component that tells the views of a deactivation;
// made on first use, owned by the application object.
class TViewAppEvents : public TComponent {
public:
  explicit TViewAppEvents(TComponent* AOwner) : TComponent(AOwner)
  {
    auto* events = new TApplicationEvents(this);
    events->OnDeactivate = VtMethod<&TViewAppEvents::Deactivate>(this);
  }
  void Deactivate(void* Sender) { DvAppDeactivate(Sender); }
};

void EnsureAppEvents()
{
  static TViewAppEvents* events = nullptr;
  // Without an application object the pointer stays null, and the next window made tries again.
  if (events || !DvApplication) return;
  events = new TViewAppEvents(DvApplication);
}

// The main window whose tab header Source is (a drag's source); nullptr else.
TViewForm* FormOfTabHeader(void* Source)
{
  // The source is compared by address only and not cast to a tab header, because a drag may start
  // from some other control.
  for (TViewForm* form : ViewForms())
    if (Source && static_cast<void*>(form->TabHeader) == Source) return form;
  return nullptr;
}

}  // namespace

TCustomForm* DvScreenForm(int Index) { return Screen ? Screen->CustomForms(Index) : nullptr; }
int DvScreenFormCount() { return Screen ? Screen->CustomFormCount() : 0; }

// ---------------------------------------------------------------------------
// Registry

void TViewClassList::Add(TViewClass ViewClass)
{
  // FItems.size() is the capacity and FCount the number in use. The room grows 10, 20, 40 and so
  // on, which is why Count and Items go by FCount.
  if (FCount == static_cast<int>(FItems.size())) FItems.resize(std::max<std::size_t>(FItems.size() * 2, 10));
  FItems[static_cast<std::size_t>(FCount++)] = ViewClass;
}

TViewClass TViewClassList::Items(int Index) const
{
  if (Index < 0 || Index >= FCount) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FItems[static_cast<std::size_t>(Index)];
}

TViewClassList& GetViewClasses()
{
  static TViewClassList list;
  return list;
}

TViewClass GetSessionViewClass(TSessionClass Class)
{
  // The first match wins, so of two view classes registered for one session class the earlier is
  // used.
  const TViewClassList& list = GetViewClasses();
  for (int i = 0; i < list.Count(); ++i)
    if (list.Items(i)->SessionClass == Class) return list.Items(i);
  return nullptr;
}

// ---------------------------------------------------------------------------
// TView

TView::TView(TComponent* AOwner) : TUiFrame(AOwner)
{
  // The size is only a start, as AddTab aligns the view to fill the window. It stays hidden until
  // SetActiveView shows it.
  SetBounds(0, 0, 750, 750);
  SetVisible(false);
  SetColor(clBtnFace);
}

TView::~TView()
{
  // The global would otherwise point to a freed view, which later code would call GetForm on.
  if (LastGroupedView == this) LastGroupedView = nullptr;
}

TViewForm* TView::GetForm() const
{
  // Found through the parents, not the owner, so the result is null for a view that DetachView has
  // taken out and no window has taken in yet.
  for (TWinControl* p = Parent(); p; p = p->Parent())
    if (auto* form = dynamic_cast<TViewForm*>(p)) return form;
  return nullptr;
}

TDirBaseSession* TView::GetDirSession() const { return dynamic_cast<TDirBaseSession*>(FSession); }
TFileSession* TView::GetFileSession() const { return dynamic_cast<TFileSession*>(FSession); }

// Goes through the window so that its FInCloseQuery guard covers the question. A view in no window
// has nobody to ask and may close.
bool TView::CloseQuery()
{
  TViewForm* form = GetForm();
  return form ? form->ViewCloseQuery(this) : true;
}

void TView::CloseTab()
{
  if (TViewForm* form = GetForm()) form->CloseTab(form->TabIndexOfView(this));
}

void TView::CloseWindow()
{
  if (TViewForm* form = GetForm()) form->Close();
}

// With the flag set, the Reactivate call at the end of SetActiveView raises the window before it
// activates the view. SetActiveView skips Reactivate for a minimized window, so the window is
// raised here at the end in either case.
void TView::BringViewToFront()
{
  TViewForm* form = GetForm();
  if (!form) return;
  if (form->ActiveView != this) {
    FBringingToFront = true;
    auto clear = VtOnScopeExit([this] { FBringingToFront = false; });
    form->SetActiveView(this);
  }
  BringWindowToFront(form);
}

void TView::Reactivate()
{
  TViewForm* form = GetForm();
  if (!form) return;
  if (FBringingToFront) BringWindowToFront(form);
  // A view in a window not shown yet is not activated.
  if (form->Visible()) Activate();
}

void TView::UpdateProgress(std::int64_t Position, std::int64_t Max, TUiProgressBarState State)
{
  // Repeated reports of the same values stop here, so the window is updated only on a real change.
  if (Position == FProgressPosition && Max == FProgressMax && State == FProgressState) return;
  FProgressPosition = Position;
  FProgressMax = Max;
  FProgressState = State;
  if (TViewForm* form = GetForm()) form->UpdateProgress();
}

void TView::Paint()
{
  Canvas().Brush().SetColor(Color());
  Canvas().FillRect(ClientRect());
  TUiFrame::Paint();
}

void TView::CaptionChanged()
{
  if (TViewForm* form = GetForm()) form->ViewCaptionChanged(this);
}

// ---------------------------------------------------------------------------
// TResultsPanel

TResultsPanel::TResultsPanel(TComponent* AOwner) : TUiPanel(AOwner)
{
  SetAlign(alBottom);
  SetBevelOuter(bvNone);
  SetTabOrder(1);
  SetVisible(false);
  // The splitter and the panel get a parent only if the owner is a windowed control. With another
  // owner FSplitter is left unset, hence the tests in SetAllVisible.
  if (auto* owner = dynamic_cast<TWinControl*>(AOwner)) {
    FSplitter = new TUiSplitter(AOwner);
    FSplitter->SetParent(owner);
    FSplitter->SetAlign(alBottom);
    FSplitter->SetCursor(crSizeNS);
    FSplitter->SetVisible(false);
    SetParent(owner);
  }
}

// The panel can grow to the owner's whole client height; 0 means there is no control to measure.
int TResultsPanel::MaxHeight() const
{
  auto* owner = dynamic_cast<TControl*>(Owner());
  return owner ? owner->ClientHeight() : 0;
}

void TResultsPanel::SetAllVisible(bool Value)
{
  if (FSplitter) FSplitter->SetVisible(Value);
  SetVisible(Value);
  // Both are aligned to the bottom, where Top decides the order. One pixel below the splitter puts
  // the panel under it, so dragging the splitter resizes the panel.
  if (Value && FSplitter) SetTop(FSplitter->Top() + 1);
}

// ---------------------------------------------------------------------------
// TViewForm: construction

TViewForm::TViewForm(TViewClass AViewClass, bool AGrouped, std::uintptr_t AParentWindow)
    : TDvForm(Application, 0), FParentWindow(AParentWindow)
{
  // Checked before the window joins the list or sets CreatingChild, so this throw leaves nothing
  // to undo.
  if (Application && Application->Terminated()) throw EVtException(VtLoadResString(SAppTerminated));
  EnsureAppEvents();
  CreatingChild = true;
  // From here on a failure has to take the window out again, which the catch block does.
  ViewForms().push_back(this);
  try {
    EnsureInitialized();
    UiChangeScale(this);
    // The limits are given for 96 pixels per inch and scaled: at 144 the 200 by 350 become 300 by
    // 525.
    Constraints().SetMinHeight(MulDiv(200, PixelsPerInch(), 96));
    Constraints().SetMinWidth(MulDiv(350, PixelsPerInch(), 96));
    SetKeyPreview(true);

    FTitlebarPanel = new TUiPanel(this);
    FTitlebarPanel->SetParent(this);
    FTitlebarPanel->SetAlign(alTop);
    FTitlebarPanel->SetBevelOuter(bvNone);
    // Auto-sized: the title area follows the dock whenever a toolbar grows
    // or shrinks (captions, wrapping, a scale change), not only when the
    // window relays it out (a tab added or activated).
    FTitlebarPanel->SetAutoSize(true);
    FTitlebarPanel->OnMouseMove = VtMethod<&TViewForm::TitlebarMouseMove>(this);
    FTitlebarPanel->OnPaint = VtMethod<&TViewForm::TitlebarPaint>(this);
    // The window manager draws the title bar: the paint box takes no room.
    FTitlebarPaintBox = new TPaintBox(this);
    FTitlebarPaintBox->SetParent(FTitlebarPanel);
    FTitlebarPaintBox->SetBounds(0, 0, FTitlebarPanel->ClientWidth(), 0);
    FTitlebarPaintBox->OnMouseMove = VtMethod<&TViewForm::TitlebarMouseMove>(this);
    OnMouseWheel = VtMethod<&TViewForm::TitlebarMouseWheel>(this);
    OnWindowStateChange = VtMethod<&TViewForm::ViewWindowStateChange>(this);

    TabHeader = new TUiTabHeader(this);
    TabHeader->SetParent(FTitlebarPanel);
    TabHeader->SetTop(FTitlebarPaintBox->Height());
    TabHeader->OnDezedaTabsDblClick = VtMethod<&TViewForm::TabHeaderDezedaTabsDblClick>(this);
    TabHeader->OnDezedaTabsMouseDown = VtMethod<&TViewForm::ClientDragMouseDown>(this);
    TabHeader->OnChange = VtMethod<&TViewForm::TabHeaderChange>(this);
    TabHeader->OnTabClose = VtMethod<&TViewForm::TabHeaderTabClose>(this);
    TabHeader->OnTabDragDrop = VtMethod<&TViewForm::TabHeaderTabDragDrop>(this);
    TabHeader->OnTabDragOver = VtMethod<&TViewForm::TabHeaderTabDragOver>(this);
    TabHeaderPopup = new TUiPopupMenu(this);
    TabHeaderPopup->OnPopup = VtMethod<&TViewForm::TabHeaderListClick>(this);
    TabHeader->SetPopupMenu(TabHeaderPopup);
    UiChangeScale(TabHeader);
    UpdateAvailableButton = new TDvUpdateAvailableButton(this);

    InitDefaultSize();
    if (ResultsPanelClass) {
      ResultsPanel = ResultsPanelClass(this);
      UiChangeScale(ResultsPanel);
    }
    Prefs()->OnPropChanged.Add(VtMethod<&TViewForm::DvPrefsPropChanged>(this));
    // The first tab goes in while the window is still hidden, so AddTab does not send it
    // PropsChanged; DoShow does that later.
    AddTab(AViewClass, -1, AGrouped);
    LayoutTitlebar();
    if (FParentWindow) EmbedInParentWindow();
    if (!WorkspaceLoading) Show();
  } catch (...) {
    // The destructor does not run for a window that failed to be made.
    CreatingChild = false;
    std::erase(ViewForms(), this);
    // The preferences may already be gone when a window fails or is destroyed late, so the manager
    // is tested before the handler is removed.
    if (PrefsManager) Prefs()->OnPropChanged.Remove(VtMethod<&TViewForm::DvPrefsPropChanged>(this));
    throw;
  }
  CreatingChild = false;
  // Comes after the flag is cleared, since FormPositionSave returns at once while CreatingChild is
  // set.
  FormPositionSave();
}

void TViewForm::InitializeNewForm()
{
  TDvForm::InitializeNewForm();
  // A window that goes into a foreign parent gets no frame of its own.
  if (FParentWindow) SetBorderStyle(bsNone);
}

// The flag behind FAlive goes false before anything else, so UpdateNeedsSave returns early during
// the teardown. The views are collected before the first is freed, because GetViews reads them
// from the tab header.
TViewForm::~TViewForm()
{
  *FAlive = false;
  if (PrefsManager) Prefs()->OnPropChanged.Remove(VtMethod<&TViewForm::DvPrefsPropChanged>(this));
  if (LastGroupedView && LastGroupedView->GetForm() == this) LastGroupedView = nullptr;
  // The views go first (tab order), once every session's jobs stopped: the
  // last notices of one session's jobs still reach the window's views.
  std::vector<TView*> views;
  for (int i = 0; TabHeader && i < TabHeader->TabCount(); ++i) views.push_back(GetViews(i));
  // With no active view the handlers that test ActiveView do nothing while the views are freed.
  ActiveView = nullptr;
  for (TView* view : views)
    if (view->Session()) view->Session()->CancelAndWaitFor();
  for (TView* view : views) delete view;
  FViewStack.clear();
  std::erase(ViewForms(), this);
  // Called after the window has left the list, so the hook sees only the windows that remain.
  if (DvTerminateIfDoneHook) DvTerminateIfDoneHook();
  // With the last window gone there is none left to carry a menu, so the default menu is attached
  // on its own.
  if (ViewForms().empty() && DvDefaultMenu) DvDefaultMenu->AttachToMenuBar(nullptr);
}

void TViewForm::EmbedInParentWindow()
{
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    std::fprintf(stderr, "Duvessa: embedding window %llu ignored: only X11 windows can embed\n",
                 static_cast<unsigned long long>(FParentWindow));
    return;
  }
  QWidget* widget = Handle();
  // Asking for the id makes Qt create the native window; without it windowHandle could be null and
  // the window would stay top-level.
  widget->winId();
  if (QWindow* parent = QWindow::fromWinId(static_cast<WId>(FParentWindow)); parent && widget->windowHandle())
    widget->windowHandle()->setParent(parent);
}

// Picks a start size from the screen's free area, scaled by how the design text height compares to
// the font's real height. With equal heights the scale is 0.85: an area of 1920 by 1040 gives
// about 1632 by 884, and the 5:3 limit narrows that to 1473 by 884. An upright screen gives a
// square as wide as the scaled width.
void TViewForm::InitDefaultSize()
{
  SetPosition(poScreenCenter);
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  // At least 1, as the scale divides by it.
  const int current = std::max(1, UiTextHeight(Font()));
  const float scale = static_cast<float>(TextHeight()) * 0.85f / static_cast<float>(current);
  int width = static_cast<int>(static_cast<float>(area.width()) * scale);
  int height = static_cast<int>(static_cast<float>(area.height()) * scale);
  if (width > height) width = std::min(MulDiv(height, 5, 3), width);
  else height = std::min(width, height);
  SetBounds(area.left(), area.top(), width, height);
}

// Stacks the tab header and the active view's toolbar dock from the top down. A header of 30 and a
// dock of 40 put the dock at 30 and make the panel 70 high; with neither, the height is 0 and the
// panel is hidden. A dock still parented to its view is not counted.
void TViewForm::LayoutTitlebar()
{
  if (!FTitlebarPanel) return;
  int top = 0;
  FTitlebarPaintBox->SetBounds(0, top, FTitlebarPanel->ClientWidth(), 0);
  if (TabHeader->Visible()) {
    TabHeader->SetTop(top);
    top += TabHeader->Height();
  }
  if (ActiveView && ActiveView->TopDock && ActiveView->TopDock->Parent() == FTitlebarPanel) {
    ActiveView->TopDock->SetTop(top);
    top += ActiveView->TopDock->Height();
  }
  FTitlebarPanel->SetHeight(top);
  FTitlebarPanel->SetVisible(top > 0);
}

// ---------------------------------------------------------------------------
// Tabs

TView* TViewForm::AddTab(TViewClass AViewClass, int Index, bool Grouped)
{
  // A negative index leaves the place to the preference. With tab 2 of five active the new tab
  // goes to 3, right after it, or to 5 at the end. With no active tab it goes to the end in both
  // cases.
  if (Index < 0) {
    const int active = GetActiveTabIndex();
    Index = PrefBool(TDvPrefs::ipTabNewNext) && active >= 0 ? active + 1 : GetTabCount();
  }
  return AddTab(AViewClass, Index, Grouped, false);
}

// Does the real work for a valid index; on any exception the tab, the stack entry and the view are
// taken back, so a failed call leaves no half-made tab.
TView* TViewForm::AddTab(TViewClass AViewClass, int Index, bool Grouped, bool NoHeaderUpdate)
{
  // An embedded window takes no part in groups, so its new tabs are activated like single ones.
  if (FParentWindow) Grouped = false;
  if (!AViewClass) AViewClass = HomeViewClass;
  TView* view = AViewClass->Create(this);
  view->FViewClass = AViewClass;
  bool inserted = false;
  try {
    TabHeader->TabInsert(Index);
    inserted = true;
    // The tag is the only link from a tab to its view. It must be set before anything loops over
    // the tabs, since GetViews casts the tag straight to a pointer.
    TabHeader->SetTabTag(Index, reinterpret_cast<std::intptr_t>(view));
    // The address keeps the names of living views apart when several are of one class.
    view->SetName(Format("%s_%.8x", {std::string(AViewClass->Name), static_cast<std::uint64_t>(
                                                                         reinterpret_cast<std::uintptr_t>(view))}));
    view->SetAlign(alClient);
    // New views join at the back of the order, so one opened in the background is the last choice
    // when the active tab closes.
    FViewStack.insert(FViewStack.begin(), view);
    {
      // Lets CMControlChange tell this first parenting from a later move between windows, so
      // Parented is called only here.
      FParentingView = true;
      auto clear = VtOnScopeExit([this] { FParentingView = false; });
      view->SetParent(this);
    }
    UiChangeScale(view);
    TabHeaderUpdate(Index, view);
    // ReplaceTab skips this: for a moment the window has two tabs, and a hidden header would show
    // up and vanish again.
    if (!NoHeaderUpdate) TabHeaderVisibleChanged();
    if (Visible()) view->PropsChanged(nullptr);
    if (!WorkspaceLoading) {
      // The first tab of a group becomes active; the ones after it do not, unless the window has
      // no active view at all.
      if (!ActiveView || !Grouped || !LastGroupedView) SetActiveView(view);
      if (Visible() && (!Grouped || !LastGroupedView)) BringWindowToFront(this);
      if (Grouped) LastGroupedView = view;
    }
  } catch (...) {
    if (inserted) {
      // Looked up afresh instead of using Index, since the tabs may have shifted before the
      // exception.
      const int at = TabIndexOfView(view);
      if (at >= 0) TabHeader->TabDelete(at);
    }
    std::erase(FViewStack, view);
    if (ActiveView == view) ActiveView = nullptr;
    // The jobs must have stopped before the view they report to is deleted.
    if (view->Session()) view->Session()->CancelAndWaitFor();
    delete view;
    TabHeaderVisibleChanged();
    throw;
  }
  DvWindowMenuChangedList.Notify(nullptr);
  return view;
}

// Makes this window the owner as well as the parent, so the view no longer goes with its former
// window. The view is left in the background: a caller that wants it in front calls SetActiveView.
void TViewForm::TakeView(TView* View, int Index)
{
  if (TComponent* owner = View->Owner(); owner && owner != this) owner->RemoveComponent(View);
  if (View->Owner() != this) InsertComponent(View);
  TabHeader->TabInsert(Index);
  TabHeader->SetTabTag(Index, reinterpret_cast<std::intptr_t>(View));
  FViewStack.insert(FViewStack.begin(), View);
  View->SetParent(this);
  TabHeaderUpdate(Index, View);
  TabHeaderVisibleChanged();
}

void TViewForm::InsertTab(TView* View, int Index)
{
  TakeView(View, Index);
  DvWindowMenuChangedList.Notify(nullptr);
}

// The most recently used view is at the end of the stack, so the search runs backwards.
TView* TViewForm::FrontViewExcept(TView* Except) const
{
  for (auto it = FViewStack.rbegin(); it != FViewStack.rend(); ++it)
    if (*it != Except) return *it;
  return nullptr;
}

void TViewForm::ActivateFrontOther(TView* View)
{
  if (ActiveView != View) return;
  if (TView* other = FrontViewExcept(View)) {
    SetActiveView(other);
  } else {
    // With no other view to switch to, the dock is handed back here, as SetActiveView does for the
    // view it leaves. Otherwise it would stay behind in the title area.
    if (View->TopDock) View->TopDock->SetParent(View);
    ActiveView = nullptr;
  }
}

// Leaves the view with neither owner nor parent, so the caller must free it or insert it
// elsewhere. The switch to another view comes first, because SetActiveView still works on the old
// view's dock, focus and place in this window. Callers have already deleted the tab.
void TViewForm::DetachView(TView* View)
{
  ActivateFrontOther(View);
  std::erase(FViewStack, View);
  View->SetVisible(false);
  RemoveComponent(View);
  View->SetParent(nullptr);
}

// Hands the view to the caller alive and without asking it. A window left without tabs is closed
// or gets a new home tab.
TView* TViewForm::RemoveTab(int Index, bool CloseIfEmpty)
{
  TView* view = GetViews(Index);
  TabHeader->TabDelete(Index);
  TabHeaderVisibleChanged();
  DetachView(view);
  if (GetTabCount() == 0) {
    if (CloseIfEmpty || PrefBool(TDvPrefs::ipTabSingleCloseWindow)) {
      // The menu belongs to the view, which lives on in another window, so this window lets go of
      // it before closing.
      SetMenu(nullptr);
      Close();
    } else {
      AddTab(nullptr, -1, false);
    }
  }
  return view;
}

// Deletion is put off because the call may come from the view itself: TView::CloseTab runs through
// the window to DeleteTab and must still return into a living object.
void TViewForm::PostFreeView(TView* View)
{
  View->SetDestroying();
  // Queued on the view itself, which nothing owns now: it goes also when this
  // window is freed first.
  LclQueueCall(View, [View] {
    if (View->Session()) View->Session()->CancelAndWaitFor();
    delete View;
  });
}

// Does not ask the view; CloseTab does that before it calls here. The view is closed while its tab
// still exists and freed only after it is detached.
void TViewForm::DeleteTab(int Index)
{
  TView* view = GetViews(Index);
  view->Close();
  TabHeader->TabDelete(Index);
  // Follows the removal of the tab, so the closed view no longer counts as unsaved.
  UpdateNeedsSave();
  TabHeaderVisibleChanged();
  DetachView(view);
  if (LastGroupedView == view) LastGroupedView = nullptr;
  PostFreeView(view);
  DvWindowMenuChangedList.Notify(nullptr);
}

// A view of the wanted class is kept and returned for reuse. Otherwise the new tab is added before
// the old one goes, so the window is never empty: a view at 2 gets its successor at 3, which moves
// down to 2. The old view is not asked, so callers must have settled that.
TView* TViewForm::ReplaceTab(TView* View, TViewClass AViewClass)
{
  if (View == LastGroupedView) LastGroupedView = nullptr;
  if (!AViewClass) AViewClass = HomeViewClass;
  if (View->ViewClass() == AViewClass) {
    UpdateNeedsSave();
    return View;
  }
  const int index = TabIndexOfView(View);
  TView* view = AddTab(AViewClass, index + 1, false, true);
  // The index is looked up again, as adding a tab may have moved it.
  DeleteTab(TabIndexOfView(View));
  return view;
}

TView* TViewForm::ReplaceTabHome(TView* View) { return ReplaceTab(View, HomeViewClass); }

void TViewForm::CloseTab(int Index)
{
  if (Index < 0 || Index >= GetTabCount()) return;
  TView* view = GetViews(Index);
  if (view == LastGroupedView) LastGroupedView = nullptr;
  // The last tab is a special case. If a single tab closes its window, the only open window quits
  // the program through DvExit and any other just closes, with both routes doing the asking. If
  // not, the view is asked here and a home view takes its place.
  if (GetTabCount() == 1) {
    if (DvSolo || PrefBool(TDvPrefs::ipTabSingleCloseWindow)) {
      if (const std::vector<TViewForm*> open = OpenViewForms(); open.size() == 1 && open.front() == this) DvExit();
      else view->CloseWindow();
    } else if (view->CloseQuery()) {
      ReplaceTabHome(view);
    }
    return;
  }
  if (view->CloseQuery()) DeleteTab(Index);
}

// A negative index means the active tab, and no target means a new window.
void TViewForm::MoveTabToForm(int Index, TViewForm* Target)
{
  if (Index < 0) Index = GetActiveTabIndex();
  TView* view = RemoveTab(Index, true);
  if (Target) {
    view->SetVisible(false);
    Target->InsertTab(view, Target->GetTabCount());
    return;
  }
  // A new window always starts with a home tab. The moved view is added behind it and activated,
  // and only then is the home tab at 0 deleted, so the window never has no tab.
  auto* form = new TViewForm(nullptr, false, 0);
  form->InsertTab(view, form->GetTabCount());
  form->SetActiveView(view);
  form->DeleteTab(0);
  form->FormCaptionChanged();
}

// Swaps the front view. The new view is shown before the old one is hidden, so the window is never
// blank, and ActiveView is set before the header so that the change event it may send finds the
// switch done and returns at the first test.
void TViewForm::SetActiveView(TView* View)
{
  if (View == ActiveView) return;
  // Keeps TViewForm::Activate from posting a second activation while the views change places.
  FSwitchingView = true;
  auto clearSwitching = VtOnScopeExit([this] { FSwitchingView = false; });
  TView* old = ActiveView;
  if (old) {
    if (WindowState() != wsMinimized) old->Deactivate();
    // If the old view or a control inside it holds the mouse, the capture is released; a hidden
    // control would otherwise go on receiving the mouse events.
    if (TControl* capture = LclCaptureControl())
      for (TControl* c = capture; c; c = c->Parent())
        if (c == old) {
          SetCaptureControl(nullptr);
          break;
        }
    // Takes the focus out of the old view before it is hidden.
    SetFocusedControl(ResultsPanel);
  }
  // A view's toolbar dock sits in the shared title area only while the view is active, and goes
  // back to the view afterwards.
  if (View->TopDock) {
    View->TopDock->SetParent(FTitlebarPanel);
    View->TopDock->SetAlign(alTop);
  }
  View->SetVisible(true);
  SetMenu(View->Menu);
  // Moves the view to the end of the stack, which marks it as the most recently used.
  std::erase(FViewStack, View);
  FViewStack.push_back(View);
  if (old) {
    if (old->TopDock) old->TopDock->SetParent(old);
    old->SetVisible(false);
  }
  ActiveView = View;
  LayoutTitlebar();
  TabHeader->SetActiveTabIndex(TabIndexOfView(View));
  FormCaptionChanged();
  // The switch is over before Reactivate runs, so the flag is cleared by hand here; the scope
  // guard is left for an exception on the way.
  clearSwitching.Dismiss();
  FSwitchingView = false;
  if (WindowState() != wsMinimized) View->Reactivate();
}

bool TViewForm::ViewCloseQuery(TView* View)
{
  // A second question while one is still open is refused, which keeps the view from closing under
  // its own dialog.
  if (FInCloseQuery) return false;
  FInCloseQuery = true;
  auto clear = VtOnScopeExit([this] { FInCloseQuery = false; });
  return View->CloseQueryEx();
}

void TViewForm::ViewCaptionChanged(TView* View)
{
  // A view whose tab is already gone gives -1 and changes no tab text.
  const int index = TabIndexOfView(View);
  if (index >= 0) TabHeaderUpdate(index, View);
  if (View == ActiveView) FormCaptionChanged();
}

void TViewForm::TabHeaderUpdate(int Index, TView* View)
{
  TabHeader->SetTabImageIndex(Index, View->GetImageIndex());
  TabHeader->SetTabOverlayIndex(Index, View->GetOverlayIndex());
  TabHeader->SetTabPostText(Index, View->CaptionSuffix);
  TabHeader->SetTabText(Index, View->CaptionPrefix + View->Caption());
}

void TViewForm::TabHeaderVisibleChanged()
{
  // The header is hidden only for a single tab. The layout follows because the dock below moves up
  // into the free room.
  const bool hide = GetTabCount() <= 1 && (DvSolo || PrefBool(TDvPrefs::ipTabSingleHide));
  TabHeader->SetVisible(!hide);
  LayoutTitlebar();
  if (ActiveView) ActiveView->FormTabHeaderVisibleChanged();
}

int TViewForm::TabIndexOfView(TView* View) const
{
  for (int i = GetTabCount() - 1; i >= 0; --i)
    if (GetViews(i) == View) return i;
  return -1;
}

// Does no range check, so callers compare the index with GetTabCount first.
TView* TViewForm::GetViews(int Index) const { return reinterpret_cast<TView*>(TabHeader->TabTag(Index)); }
// This can be asked before the constructor has made the header, hence 0 here and -1 for the active
// tab.
int TViewForm::GetTabCount() const { return TabHeader ? TabHeader->TabCount() : 0; }
int TViewForm::GetActiveTabIndex() const { return TabHeader ? TabHeader->ActiveTabIndex() : -1; }
int TViewForm::GetFormImageIndex() { return ActiveView ? ActiveView->GetImageIndex() : -1; }

bool TViewForm::GetNeedsSave() const
{
  for (int i = 0; i < GetTabCount(); ++i)
    if (GetViews(i)->NeedsSave()) return true;
  return false;
}

void TViewForm::UpdateNeedsSave()
{
  // While the window goes, its views are freed one by one, each after its
  // jobs stopped; a notice from the jobs of one still waiting must not reach
  // the views freed before it.
  if (!*FAlive) return;
  if (HandleAllocated()) Widget()->setWindowModified(GetNeedsSave());
}

// Puts the title together from the view's caption, the session's class title and the extra marks.
// A view "notes" of class title "Text" gives "notes - Text", and with an empty caption the dash is
// left out.
void TViewForm::FormCaptionChanged()
{
  if (!ActiveView) return;
  std::string title = ActiveView->CaptionPrefix + ActiveView->Caption() + ActiveView->CaptionSuffix;
  if (TSession* session = ActiveView->Session()) {
    if (!title.empty()) title += " - ";
    title += session->ClassTitle();
  }
  if (DvIsSuperuser && DvIsSuperuser()) title += " (" + VtLoadResString(SUnixRootSession) + ")";
  if (const std::string& branch = DvGetVersion().DevBranch; !branch.empty()) title += " [" + branch + "]";
  SetCaption(title);
  if (HandleAllocated()) {
    Widget()->setWindowTitle(QString::fromStdString(title).replace(QLatin1String("[*]"), QLatin1String("[[*]]")) +
                             QLatin1String("[*]"));
    // Qt shows the mark for unsaved changes where the title ends in [*], so the flag is refreshed
    // together with the title.
    UpdateNeedsSave();
  }
}

// ---------------------------------------------------------------------------
// Positions and the title area

void TViewForm::FormPositionSave()
{
  // Minimized, half-made, dying and embedded windows have no position worth keeping; storing it
  // would overwrite a good one.
  if (CreatingChild || WindowState() == wsMinimized || Destroying() || FParentWindow || !DvFormPositionSave) return;
  DvFormPositionSave(this, "TView");
  // If both preferences open views in tabs, the windows share the one position stored as "TView".
  // Otherwise the position is also stored under the class name of each tab's view. DoShow picks
  // its name by the same test.
  if (!PrefBool(TDvPrefs::ipViewNewTab) || !PrefBool(TDvPrefs::ipChildViewNewTab))
    for (int i = 0; i < GetTabCount(); ++i) DvFormPositionSave(this, std::string(GetViews(i)->ViewClass()->Name));
}

void TViewForm::FormPositionChanged()
{
  TDvForm::FormPositionChanged();
  FormPositionSave();
}

void TViewForm::ClientDragMouseDown(void* /*Sender*/, TMouseButton Button, TShiftState /*Shift*/, int /*X*/,
                                    int /*Y*/)
{
  if (Button != mbLeft || !HandleAllocated()) return;
  // The window manager carries out the move from here on, so no further mouse moves are tracked.
  if (QWindow* window = Widget()->windowHandle()) window->startSystemMove();
}

void TViewForm::TitlebarDblClick(void* Sender)
{
  // A double click on a visible control inside a toolbar belongs to that control and does not
  // change the window. A control with Left 10 and Width 20 covers 10 to 29, the right edge being
  // outside.
  if (auto* toolbar = dynamic_cast<TWinControl*>(static_cast<TComponent*>(Sender)); toolbar && toolbar != TabHeader) {
    TPoint cursor{};
    GetCursorPos(cursor);
    const TPoint p = toolbar->ScreenToClient(cursor);
    for (int i = 0; i < toolbar->ControlCount(); ++i) {
      TControl* c = toolbar->Controls(i);
      if (c->Visible() && p.X >= c->Left() && p.X < c->Left() + c->Width() && p.Y >= c->Top() &&
          p.Y < c->Top() + c->Height())
        return;
    }
  }
  SetWindowState(WindowState() == wsMaximized ? wsNormal : wsMaximized);
}

void TViewForm::TitlebarMouseMove(void* Sender, TShiftState Shift, int X, int Y)
{
  // Only the left button held alone drags the window.
  if (Shift.Contains(ssLeft) && !Shift.Contains(ssRight) && !Shift.Contains(ssMiddle))
    ClientDragMouseDown(Sender, mbLeft, Shift, X, Y);
}

void TViewForm::TitlebarMouseWheel(void* /*Sender*/, TShiftState /*Shift*/, int /*WheelDelta*/, TPoint /*MousePos*/,
                                   bool& Handled)
{
  Handled = true;
}

void TViewForm::TitlebarPaint(void* /*Sender*/)
{
  // Without a toolbar under the tabs the line along the bottom is left out.
  if (TabHeader->Visible() && ActiveView && (!ActiveView->TopDock || ActiveView->TopDock->Height() == 0)) return;
  UiDrawShadowLine(FTitlebarPanel, FTitlebarPanel->Canvas(), FTitlebarPanel->ClientHeight() - 1, 0,
                   FTitlebarPanel->ClientWidth());
}

void TViewForm::ViewWindowStateChange(void* Sender)
{
  TDvForm::WindowStateChange(Sender);
  FTitlebarPaintBox->SetVisible(WindowState() != wsFullScreen);
  LayoutTitlebar();
}

void TViewForm::DvPrefsPropChanged(void* /*Sender*/, std::int32_t Index)
{
  // Of all preferences only this one changes the title area at once; the others are read when they
  // are needed.
  if (Index == TDvPrefs::ipTabSingleHide) TabHeaderVisibleChanged();
}

int TViewForm::GetSheetOffset() { return FTitlebarPanel ? FTitlebarPanel->Height() : 0; }

// ---------------------------------------------------------------------------
// Closing

bool TViewForm::CloseQuery()
{
  // Refuses a nested call, which can arrive while one of the dialogs below is open.
  if (FInCloseQuery || !TDvForm::CloseQuery()) return false;
  FInCloseQuery = true;
  auto clear = VtOnScopeExit([this] { FInCloseQuery = false; });
  bool failed = false;
  try {
    const bool appModal = DvApplication->DialogsAreAppModal();
    // DvExit sets the application-wide flag while it quits, and the question about several tabs is
    // skipped then.
    if (!appModal && GetTabCount() > 1) {
      // The preference says whether to ask, the dialog's check box whether to stop asking, so the
      // value is turned round on the way in and out.
      bool dontShowAgain = !PrefBool(TDvPrefs::ipTabsConfirmClose);
      if (TTabsConfirmCloseDialog::ShowModalEx(this, dontShowAgain) == mrCancel) return false;
      Prefs()->SetBools(TDvPrefs::ipTabsConfirmClose, !dontShowAgain);
      Prefs()->Save(true);
    }
    // All views are prepared before the first is asked. One refusal keeps the whole window open.
    for (int i = 0; i < GetTabCount(); ++i) GetViews(i)->CloseQueryAllPrep();
    for (int i = 0; i < GetTabCount(); ++i)
      if (!GetViews(i)->CloseQueryEx()) return false;
    // Reached only when every view agreed, so a refused close leaves the results panel's job
    // running.
    if (ResultsPanel && ResultsPanel->JobContext()) {
      ResultsPanel->JobContext()->Cancel();
      ResultsPanel->JobContext()->WaitForBad();
    }
    return true;
  } catch (...) {
    if (Application) Application->HandleException(this);
    failed = true;
  }
  // If asking failed with an exception, the window stays open and only the active tab is closed.
  // The flag has to be cleared first, or ViewCloseQuery would refuse that tab at once.
  if (failed) {
    clear.Dismiss();
    FInCloseQuery = false;
    CloseTab(GetActiveTabIndex());
  }
  return false;
}

void TViewForm::DoClose(TCloseAction& Action)
{
  try {
    TDvForm::DoClose(Action);
    if (LastGroupedView && LastGroupedView->GetForm() == this) LastGroupedView = nullptr;
    // From here OpenViewForms leaves this window out, focus changes are refused and queued
    // activations do nothing.
    FClosing = true;
    for (int i = 0; i < GetTabCount(); ++i) GetViews(i)->Close();
  } catch (...) {
    if (Application) Application->HandleException(this);
  }
  // Set after the catch, so the window is freed even when closing a view threw.
  Action = caFree;
}

// ---------------------------------------------------------------------------
// Activation, focus and the active view

void TViewForm::Activate()
{
  TDvForm::Activate();
  // During a close question or a switch the view is not activated from here; SetActiveView does it
  // itself when the switch ends.
  if (FInCloseQuery || FSwitchingView) return;
  // The call runs later from the queue, when the window may be gone. The weak pointer is tested
  // first, before any member is touched.
  std::weak_ptr<bool> alive = FAlive;
  PostCallback([this, alive] {
    if (alive.expired() || FClosing || !ActiveView) return;
    ActiveView->Activate();
    ActiveView->ActiveChanged();
  });
}

void TViewForm::ActiveChanged()
{
  TDvForm::ActiveChanged();
  if (!FClosing && ActiveView) ActiveView->ActiveChanged();
}

void TViewForm::Deactivate()
{
  // A dialog opened over this window is not treated as leaving it, so the view is told only when
  // the modal count is 0.
  if (!FClosing && ModalCount() == 0 && ActiveView) ActiveView->ActiveChanged();
}

bool TViewForm::SetFocusedControl(TWinControl* Control)
{
  // Keeps the focus from moving into a view that has already been closed.
  if (FClosing) return false;
  return TDvForm::SetFocusedControl(Control);
}

void TViewForm::ModalStarted()
{
  TDvForm::ModalStarted();
  if (ActiveView) ActiveView->ModalStarted();
}

void TViewForm::ModalFinished()
{
  TDvForm::ModalFinished();
  if (ActiveView) ActiveView->ModalFinished();
}

bool TViewForm::IsShortcutEx(std::uint16_t Key, TShiftState Shift)
{
  // The window's own shortcuts come first; the active view gets only what they leave over.
  if (TDvForm::IsShortcutEx(Key, Shift)) return true;
  return ActiveView && ActiveView->Enabled() && ActiveView->IsShortcut(Key, Shift);
}

void TViewForm::EnterSizeMove()
{
  if (ActiveView) ActiveView->EnterSizeMove();
}

void TViewForm::ExitSizeMove()
{
  if (ActiveView) ActiveView->ExitSizeMove();
}

void TViewForm::FontPanelChanged(TFont* AFont)
{
  if (ActiveView) ActiveView->FontPanelChanged(AFont);
}

void TViewForm::DropFiles(int X, int Y, TStrings& ASpecs, bool AAreDirs)
{
  TDvForm::DropFiles(X, Y, ASpecs, AAreDirs);
  if (!ActiveView) return;
  // The point arrives relative to the window, and the view starts below the title area, so it is
  // converted by way of the screen.
  const TPoint p = ActiveView->ScreenToClient(ClientToScreen({X, Y}));
  ActiveView->DropFiles(p.X, p.Y, ASpecs, AAreDirs);
}

void TViewForm::DoShow()
{
  TDvForm::DoShow();
  // A stored position is loaded only for a window shown with a single tab, and not while a
  // workspace is being loaded.
  if (GetTabCount() == 1 && !WorkspaceLoading && !FParentWindow && DvFormPositionLoad) {
    const bool both = PrefBool(TDvPrefs::ipViewNewTab) && PrefBool(TDvPrefs::ipChildViewNewTab);
    DvFormPositionLoad(this, both ? std::string("TView") : std::string(GetViews(0)->ViewClass()->Name));
  }
  // AddTab skips this call for a hidden window, so the views get their settings now.
  for (int i = 0; i < GetTabCount(); ++i) GetViews(i)->PropsChanged(nullptr);
  FormCaptionChanged();
}

void TViewForm::CMControlChange(TCMControlChange& Message)
{
  TDvForm::CMControlChange(Message);
  if (FParentingView && Message.Inserting)
    if (auto* view = dynamic_cast<TView*>(Message.Control)) view->Parented();
}

// ---------------------------------------------------------------------------
// Tab header events and the tab menu

void TViewForm::TabHeaderDezedaTabsDblClick(void* /*Sender*/) { AddTab(nullptr, GetTabCount(), false); }

void TViewForm::TabHeaderChange(void* /*Sender*/)
{
  const int index = GetActiveTabIndex();
  // SetActiveView also triggers this event when it moves the header's mark; that inner call finds
  // the view already active and returns.
  if (index >= 0) SetActiveView(GetViews(index));
}

void TViewForm::TabHeaderTabClose(void* /*Sender*/, int Index, bool& AllowClose)
{
  // The header must not drop the tab itself, because the view may refuse or be replaced by a home
  // view. CloseTab removes it when that is right.
  AllowClose = false;
  CloseTab(Index);
}

void TViewForm::TabHeaderTabDragOver(void* /*Sender*/, void* Source, int Index, TDragState /*State*/, bool& Accept)
{
  TViewForm* source = FormOfTabHeader(Source);
  // Tabs from any main window are accepted, except the active tab dropped on its own place.
  Accept = source && (source != this || Index != GetActiveTabIndex());
}

void TViewForm::TabHeaderTabDragDrop(void* /*Sender*/, void* Source, int Index)
{
  TViewForm* other = FormOfTabHeader(Source);
  if (!other) return;
  if (other == this) {
    const int active = GetActiveTabIndex();
    if (active < 0 || active == Index) return;
    TabHeader->TabMove(active, Index);
    TabHeader->SetActiveTabIndex(Index);
    DvWindowMenuChangedList.Notify(nullptr);
    return;
  }
  // The dragged tab is taken to be the source window's active one. If it was the last, the
  // preference decides whether that window closes or gets a home tab.
  TView* view = other->RemoveTab(other->GetActiveTabIndex(), false);
  view->SetVisible(false);
  // Limits the place to what exists now: with three tabs, 7 becomes 3 and the tab is appended,
  // while -1 becomes 0.
  Index = std::clamp(Index, 0, GetTabCount());
  InsertTab(view, Index);
  SetActiveView(view);
}

// Builds the menu anew at each popup from the tab under the mouse. Without such a tab the items
// that act on one are left out. The items carry the tab's index in their tag, which the handlers
// read back.
void TViewForm::TabHeaderListClick(void* /*Sender*/)
{
  TMenuItem& items = *TabHeaderPopup->Items();
  UiClearDyn(items, "TabHeader");
  const int p = TabHeader->PopupTabIndex();
  FPopupTab = p;
  const int count = GetTabCount();
  TView* view = p >= 0 && p < count ? GetViews(p) : nullptr;
  UiAddDyn(items, "TabHeader", VtLoadResString(STabNew), VtLoadResString(STabNewLongHint),
           VtMethod<&TViewForm::TabNewClick>(this), 0);
  if (view && view->Session())
    UiAddDyn(items, "TabHeader", VtLoadResString(STabDuplicate), VtLoadResString(STabDuplicateLongHint),
             VtMethod<&TViewForm::TabDuplicateClick>(this), p);
  if (count > 1)
    UiAddDynSubmenu(items, "TabHeader", VtLoadResString(STabActivateList), VtLoadResString(STabActivateListLongHint),
                    VtMethod<&TViewForm::TabActivateListClick>(this), 0);
  if (view) {
    UiAddDynSeparator(items, "TabHeader");
    if (count > 1)
      UiAddDyn(items, "TabHeader", VtLoadResString(STabToWindow), VtLoadResString(STabToWindowLongHint),
               VtMethod<&TViewForm::TabToWindowClick>(this), p);
    UiAddDyn(items, "TabHeader", VtLoadResString(STabClose), VtLoadResString(STabCloseLongHint),
             VtMethod<&TViewForm::TabCloseClick>(this), p);
    if (count >= 2)
      UiAddDyn(items, "TabHeader", VtLoadResString(STabOthersClose), VtLoadResString(STabOthersCloseLongHint),
               VtMethod<&TViewForm::TabOthersCloseClick>(this), p);
  }
  // The submenu is filled now: Qt shows it without asking again.
  for (int i = 0; i < items.Count(); ++i)
    if (auto* sub = dynamic_cast<TUiSubmenuItem*>(items.Items(i))) TabActivateListClick(sub);
}

void TViewForm::TabNewClick(void* /*Sender*/) { AddTab(nullptr, -1, false); }

void TViewForm::TabDuplicateClick(void* Sender)
{
  const int p = static_cast<int>(static_cast<TComponent*>(Sender)->Tag());
  // The index was stored when the menu was built, so it is checked against the tabs there are now.
  if (p < 0 || p >= GetTabCount()) return;
  TView* source = GetViews(p);
  if (!source->Session()) return;
  TView* view = AddTab(source->ViewClass(), -1, false);
  view->Clone(source->Session(), true);
}

// These items carry the view's pointer instead of an index, so they still find the right tab after
// the tabs have moved.
void TViewForm::TabActivateListClick(void* Sender)
{
  auto* sub = dynamic_cast<TMenuItem*>(static_cast<TComponent*>(Sender));
  if (!sub) return;
  UiClearDyn(*sub, "TabActivate");
  for (int i = 0; i < GetTabCount(); ++i) {
    TView* view = GetViews(i);
    TUiMenuItem* item =
        UiAddDynRadio(*sub, "TabActivate", view->Caption(),
                      Format(VtLoadResString(STabActivateLongHint), {view->Caption()}), view == ActiveView,
                      VtMethod<&TViewForm::TabActivateClick>(this), reinterpret_cast<std::intptr_t>(view));
    item->SetImageIndex(view->GetImageIndex());
  }
}

void TViewForm::TabActivateClick(void* Sender)
{
  auto* view = reinterpret_cast<TView*>(static_cast<TComponent*>(Sender)->Tag());
  // The pointer may be out of date; the search only compares it with the present views, and it is
  // used only if found there.
  if (TabIndexOfView(view) >= 0) SetActiveView(view);
}

void TViewForm::TabToWindowClick(void* Sender)
{
  const int p = static_cast<int>(static_cast<TComponent*>(Sender)->Tag());
  if (p >= 0 && p < GetTabCount() && GetTabCount() > 1) MoveTabToForm(p, nullptr);
}

void TViewForm::TabCloseClick(void* Sender)
{
  CloseTab(static_cast<int>(static_cast<TComponent*>(Sender)->Tag()));
}

void TViewForm::TabOthersCloseClick(void* Sender)
{
  const int p = static_cast<int>(static_cast<TComponent*>(Sender)->Tag());
  if (p < 0 || p >= GetTabCount()) return;
  TView* keep = GetViews(p);
  SetActiveView(keep);
  // Runs from the last tab down, so a closed tab does not shift those still to come: with five
  // tabs and tab 2 kept, the order is 4, 3, 1, 0. A view that refuses simply stays.
  for (int i = GetTabCount() - 1; i >= 0; --i)
    if (i < GetTabCount() && GetViews(i) != keep) CloseTab(i);
}

// ---------------------------------------------------------------------------
// Opening sessions

TView* SessionViewCreate(TSessionClass SessionClass, TView* View, bool Child, bool Grouped, bool Replace,
                         std::uintptr_t ParentWindow)
{
  TViewClass viewClass = GetSessionViewClass(SessionClass);
  if (!viewClass) viewClass = SessionFallbackViewClass;
  // Replacing stays in the view's own window, whatever the preferences say about tabs.
  if (Replace && View && View->GetForm()) return View->GetForm()->ReplaceTab(View, viewClass);
  const bool newTab = PrefBool(Child ? TDvPrefs::ipChildViewNewTab : TDvPrefs::ipViewNewTab);
  TView* target = nullptr;
  // The given view decides the window; without one it is the active window.
  if (newTab) target = View ? View : DvActiveView();
  TViewForm* form = target ? target->GetForm() : nullptr;
  // A window that is closing, asking or blocked by a dialog takes no new tab, and an embedded
  // session always gets a window of its own.
  if (!newTab || !form || form->InCloseQuery() || form->Closing() || form->ModalCount() != 0 || ParentWindow != 0) {
    auto* window = new TViewForm(viewClass, Grouped, ParentWindow);
    // While a workspace loads the first tab is not made active, so the view is taken from the tab
    // list instead.
    return window->ActiveView ? window->ActiveView : window->GetViews(window->GetTabCount() - 1);
  }
  return form->AddTab(viewClass, -1, Grouped);
}

TView* SessionViewNew(TSessionClass SessionClass, TView* View, bool Replace, bool Grouped)
{
  TView* view = SessionViewCreate(SessionClass, View, false, Grouped, Replace, 0);
  // The placeholder home view, standing in for a kind without a view, is
  // told the class the new session is of.
  if (auto* placeholder = dynamic_cast<TDvHomePlaceholderView*>(view)) placeholder->NewOfClass(SessionClass);
  else view->New();
  return view;
}

TView* SessionViewOpen(TVtXMLElement* Node, TView* View, bool Replace, bool Grouped)
{
  TSessionClass sessionClass = SessionManager().GetSessionClass(Node);
  TView* view = SessionViewCreate(sessionClass, View, false, Grouped, Replace, 0);
  view->Open(Node);
  return view;
}

TView* SessionViewClone(TView* View, TSessionClass SessionClass, TSession* Session)
{
  // The view's own session has priority over the one passed in, and a given class over the
  // source's class. A view without a session, such as a home tab, is replaced; one that has a
  // session is kept and the copy opens beside it.
  TSession* source = View && View->Session() ? View->Session() : Session;
  TSessionClass sessionClass = SessionClass ? SessionClass : (source ? source->SessionClass() : nullptr);
  TView* view = SessionViewCreate(sessionClass, View, false, false, View && !View->Session(), 0);
  view->Clone(source, false);
  return view;
}

TView* FileViewNew(TFileSessionData Data, TView* View, TDirBaseSession* Parent, bool Replace)
{
  // Runs before the session class is read from Data, which is a private copy here.
  FileDataNew(Data, Parent);
  // Sessions of external programs get no view, so callers must be ready for a null result.
  if (Data.SessionClass && Data.SessionClass->InheritsFrom(&TExternalSession::ClassRec)) {
    ExternalViewData(Data, Parent);
    return nullptr;
  }
  // A parent session makes this a child view, which has its own preference for tab or window.
  TView* view = SessionViewCreate(Data.SessionClass, View, Parent != nullptr, Data.Grouped, Replace, Data.ParentWindow);
  view->FileNew(Data, Parent);
  return view;
}

void DirViewNew(TDirSessionData Data, TView* View, bool Replace)
{
  DirDataNew(Data);
  TView* view = SessionViewCreate(Data.SessionClass, View, false, Data.Grouped, Replace, 0);
  view->DirNew(Data);
}

// ---------------------------------------------------------------------------
// Queries and helpers

TViewForm* DvActiveViewForm()
{
  // Without main windows the search through the forms is spared.
  if (ViewForms().empty()) return nullptr;
  for (int i = 0; i < DvScreenFormCount(); ++i) {
    TCustomForm* f = DvScreenForm(i);
    if (auto* viewForm = dynamic_cast<TViewForm*>(f)) return viewForm;
    if (!dynamic_cast<TDvForm*>(f)) continue;
    // Follow a sheet up to the window it belongs to.
    TCustomForm* at = f;
    while (auto* dialog = dynamic_cast<TDvDialog*>(at)) {
      if (!dialog->GetIsSheet()) break;
      TCustomForm* owner = dialog->GetOwnerForm();
      if (!owner || owner == at) break;
      at = owner;
    }
    // Only a window reached through a sheet counts here, and only if it is not minimized;
    // otherwise the search goes on.
    if (auto* viewForm = dynamic_cast<TViewForm*>(at); viewForm && at != f && viewForm->WindowState() != wsMinimized)
      return viewForm;
  }
  return nullptr;
}

TView* DvActiveView()
{
  TViewForm* form = DvActiveViewForm();
  return form ? form->ActiveView : nullptr;
}

TDvForm* DvActiveForm() { return dynamic_cast<TDvForm*>(Screen ? Screen->ActiveCustomForm() : nullptr); }

void DvAppDeactivate(void* /*Sender*/)
{
  if (TViewForm* form = DvActiveViewForm()) form->Deactivate();
  // Ends the group: the next grouped view opened after the user has left the application comes to
  // the front.
  LastGroupedView = nullptr;
}

void DvExit()
{
  const std::vector<TViewForm*> forms = OpenViewForms();
  // A window with an open dialog cannot be closed under it, so it is raised with a beep and
  // nothing quits.
  for (TViewForm* form : forms)
    if (form->ModalCount() != 0) {
      BringWindowToFront(form);
      VtBeep();
      return;
    }
  DvApplication->SetDialogsAreAppModal(true);
  // Resets the flag on each way out, also when the user cancels.
  auto appModal = VtOnScopeExit([] { DvApplication->SetDialogsAreAppModal(false); });
  if (forms.size() > 1) {
    TViewForm* owner = nullptr;
    for (TViewForm* form : forms)
      if (form->Active()) owner = form;
    bool dontShowAgain = !PrefBool(TDvPrefs::ipWindowsConfirmClose);
    if (!TWindowsConfirmCloseDialog::ShowModalEx(owner, dontShowAgain)) return;
    Prefs()->SetBools(TDvPrefs::ipWindowsConfirmClose, !dontShowAgain);
    Prefs()->Save(true);
  }
  std::string name;
  // An update comes first, then the auto-save preference unless the workspace is being reloaded or
  // the program was started with arguments. An empty name stores nothing.
  if (WorkspaceSaveForUpdate) name = std::string(1, '\x01');
  else if (!WorkspaceReloading && !DvStartedWithArguments) name = Prefs()->Strs(TDvPrefs::ipWorkspaceAutoSaveName);
  std::unique_ptr<TWorkspaceItem> item;
  if (!name.empty()) {
    item = std::make_unique<TWorkspaceItem>();
    item->SetName(name);
    // The workspace is recorded while all tabs are still there, but joins the preferences only
    // after every window has agreed, so a cancelled quit leaves the stored ones as they were.
    WorkspaceStore(*item);
  }
  // Every window is asked before the first is closed. One refusal leaves them all open.
  for (auto it = forms.rbegin(); it != forms.rend(); ++it)
    if (!(*it)->CloseQuery()) return;
  if (item) {
    Prefs()->Workspaces().Add(std::move(item));
    Prefs()->Save(true);
  }
  LastGroupedView = nullptr;
  // The windows have agreed already, so DoClose is called directly and they are not asked again.
  for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
    TCloseAction action = caFree;
    (*it)->DoClose(action);
    (*it)->Hide();
    (*it)->Release();
  }
}

void DvForceQuit()
{
  LastGroupedView = nullptr;
  const std::vector<TViewForm*> forms = OpenViewForms();
  // All sessions are told to stop before any is waited for, so their jobs wind down side by side
  // and not one after the other.
  for (auto it = forms.rbegin(); it != forms.rend(); ++it)
    for (int i = (*it)->GetTabCount() - 1; i >= 0; --i)
      if (TSession* session = (*it)->GetViews(i)->Session()) session->Cancel();
  for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
    // Waits for this window's jobs before its views are closed.
    for (int i = (*it)->GetTabCount() - 1; i >= 0; --i)
      if (TSession* session = (*it)->GetViews(i)->Session()) session->CancelAndWaitFor();
    TCloseAction action = caFree;
    (*it)->DoClose(action);
    (*it)->Hide();
    (*it)->Release();
  }
}
