// Views, the view registry and the main window with tabs.
//
// A view (TView) is the content of one tab of a main window (TViewForm): a
// frame showing one comparison session, or the home page. The framework
// never names a comparison kind: each kind's view class registers its class
// record in the registry (GetViewClasses().Add) and answers, through the
// record, the session class it shows. Opening a comparison (SessionViewNew,
// SessionViewOpen, SessionViewClone, FileViewNew, DirViewNew) finds the view
// class by the session class's identity (GetSessionViewClass; the first one
// registered wins; none: SessionFallbackViewClass takes the session calls) and puts a new
// view into a tab of the source view's window or of the front main window, or
// into a new main window (ViewNewTab, ChildViewNewTab, a closing window, a
// window showing a modal dialog, an embedding window).
//
// On Linux the window manager draws the title bar: the title area of a main
// window is the top of its client area, holding the tab header and the active
// view's toolbar dock (the title paint box has height 0); dragging the empty
// header moves the window (QWindow::startSystemMove), a double click on it
// toggles the maximised state, and the edited mark is setWindowModified with
// "[*]" in the title. An embedding window (a parent window handle) is an X11
// window id taken with QWindow::fromWinId on xcb only; elsewhere the value is
// logged and the window opens on its own.
//
// Ownership: a main window owns and parents its views; a removed view is freed
// from the event loop (DeleteTab), never before its session's jobs stopped
// (TSession::CancelAndWaitFor). Windows free themselves on close (Release).
// Everything here runs on the main thread.
#pragma once

#include "DvDialogs.h"
#include "DvForms.h"
#include "DvSessions.h"
#include "DvFileSessionHelpers.h"
#include "UiComCtrls.h"
#include "UiForms.h"
#include "UiPanels.h"
#include "VtClasses.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct TSettingsFrameClassRec;
class TDirBaseSession;
class TFileSession;
class TJobContext;
class TPaintBox;
class TStrings;
class TUiDock;
class TUiMainMenu;
class TUiPanel;
class TUiPopupMenu;
class TUiSplitter;
class TUiTabHeader;
class TVtXMLElement;
class TView;
class TDvUpdateAvailableButton;
class TViewForm;

inline constexpr TVtResourceString SUnixRootSession{"dvviews.sunixrootsession", "Root Session"};
inline constexpr TVtResourceString SAppTerminated{"dvviews.sappterminated",
                                                  "Unable to create view:  Application terminated"};
inline constexpr TVtResourceString STabNew{"dvviews.stabnew", "New Tab"};
inline constexpr TVtResourceString STabNewLongHint{"dvviews.stabnewlonghint", "Opens Home view in new tab."};
inline constexpr TVtResourceString STabDuplicate{"dvviews.stabduplicate", "Duplicate Tab"};
inline constexpr TVtResourceString STabDuplicateLongHint{"dvviews.stabduplicatelonghint",
                                                         "Opens copy of current view in new tab."};
inline constexpr TVtResourceString STabActivateList{"dvviews.stabactivatelist", "Select Tab"};
inline constexpr TVtResourceString STabActivateListLongHint{"dvviews.stabactivatelistlonghint",
                                                            "Switches to picked tab."};
inline constexpr TVtResourceString STabActivateLongHint{"dvviews.stabactivatelonghint", "Switches to \"%s\" tab."};
inline constexpr TVtResourceString STabToWindow{"dvviews.stabtowindow", "Move Tab to New Window"};
inline constexpr TVtResourceString STabToWindowLongHint{"dvviews.stabtowindowlonghint",
                                                        "Removes tab and makes it into new window."};
inline constexpr TVtResourceString STabClose{"dvviews.stabclose", "Close Tab"};
inline constexpr TVtResourceString STabCloseLongHint{"dvviews.stabcloselonghint", "Closes tab."};
inline constexpr TVtResourceString STabOthersClose{"dvviews.stabothersclose", "Close Other Tabs"};
inline constexpr TVtResourceString STabOthersCloseLongHint{"dvviews.stabotherscloselonghint",
                                                           "Closes all other tabs."};

// ---------------------------------------------------------------------------
// View classes

// The class reference of a view class: its name (the key of its stored
// window positions), the session class it shows (nullptr: none) and its
// maker. A view class declares one:
//   static const TViewClassRec ClassRec;
//   const TViewClassRec TMyView::ClassRec = ViewClassRecOf<TMyView>("TMyView", &TMySession::ClassRec);
struct TViewClassRec {
  std::string_view Name;
  TSessionClass SessionClass = nullptr;
  TView* (*Make)(TComponent* AOwner) = nullptr;
  // The session pages of the class's sessions, in order; nullptr: none.
  std::vector<const TSettingsFrameClassRec*> (*SessionFrameClasses)() = nullptr;
  // The pages of the class's file formats after the general one, in order;
  // nullptr: none.
  std::vector<const TSettingsFrameClassRec*> (*FileFormatFrameClasses)() = nullptr;
  // The general page of the class's file formats; nullptr: the shared one
  // (FrameFileFormat.h).
  const TSettingsFrameClassRec* FileFormatGeneralFrameClass = nullptr;
  TView* Create(TComponent* AOwner) const { return Make(AOwner); }
};
using TViewClass = const TViewClassRec*;

template <class T>
constexpr TViewClassRec ViewClassRecOf(
    std::string_view Name, TSessionClass ASessionClass,
    std::vector<const TSettingsFrameClassRec*> (*ASessionFrameClasses)() = nullptr,
    std::vector<const TSettingsFrameClassRec*> (*AFileFormatFrameClasses)() = nullptr,
    const TSettingsFrameClassRec* AFileFormatGeneralFrameClass = nullptr)
{
  return {Name,
          ASessionClass,
          [](TComponent* AOwner) -> TView* { return new T(AOwner); },
          ASessionFrameClasses,
          AFileFormatFrameClasses,
          AFileFormatGeneralFrameClass};
}

// The registry; order of registration is kept.
class TViewClassList {
public:
  void Add(TViewClass ViewClass);
  TViewClass Items(int Index) const;
  int Count() const { return FCount; }

private:
  std::vector<TViewClass> FItems;  // grows to max(2 * count, 10)
  int FCount = 0;
};

TViewClassList& GetViewClasses();
// The first registered view class whose session class is exactly Class
// (identity, not inheritance); nullptr when none.
TViewClass GetSessionViewClass(TSessionClass Class);

// ---------------------------------------------------------------------------
// TView

class TView : public TUiFrame {
public:
  explicit TView(TComponent* AOwner);
  ~TView() override;

  // Text shown after and before the caption.
  std::string CaptionSuffix;
  std::string CaptionPrefix;
  // The view's menu (the window shows it while the view is active) and its
  // toolbar dock (moved into the window's title area meanwhile); nullptr
  // when the view has none. Owned by the view.
  TUiMainMenu* Menu = nullptr;
  TUiDock* TopDock = nullptr;

  // The class the view was made from (AddTab sets it).
  TViewClass ViewClass() const { return FViewClass; }
  // The view's session, nullptr for views without one. Session views own it.
  TSession* Session() const { return FSession; }

  std::int64_t ProgressPosition() const { return FProgressPosition; }
  std::int64_t ProgressMax() const { return FProgressMax; }
  TUiProgressBarState ProgressState() const { return FProgressState; }

  // --- Virtual operations (empty unless said otherwise)
  virtual int GetImageIndex() { return -1; }
  virtual int GetOverlayIndex() { return -1; }
  // The window inserted the view (AddTab).
  virtual void Parented() {}
  virtual void CloseQueryAllPrep() {}
  // May the view close? The view's Enabled.
  virtual bool CloseQueryEx() { return Enabled(); }
  virtual void Close() {}
  virtual void Activate() {}
  virtual void ActiveChanged() {}
  virtual bool AppCommandRun(int /*Command*/) { return false; }
  virtual void ChildView(const TFileSessionData& /*Data*/) {}
  virtual void Clone(TSession* /*ASession*/, bool /*Duplicate*/) {}
  virtual void Deactivate() = 0;
  virtual void DirNew(const TDirSessionData& /*Data*/) {}
  virtual void DropFiles(int /*X*/, int /*Y*/, TStrings& /*ASpecs*/, bool /*AAreDirs*/) {}
  virtual void EnterSizeMove() {}
  virtual void ExitSizeMove() {}
  virtual void FileNew(const TFileSessionData& /*Data*/, TDirBaseSession* /*Parent*/) {}
  virtual void FontPanelChanged(TFont* /*AFont*/) {}
  virtual void FormTabHeaderVisibleChanged() {}
  virtual void InvalidateTaskbarThumbnail(bool /*Value*/) = 0;
  virtual bool IsShortcut(std::uint16_t /*Key*/, TShiftState /*Shift*/) { return false; }
  virtual void ModalFinished() {}
  virtual void ModalStarted() {}
  virtual bool NeedsSave() { return false; }
  virtual void New() {}
  virtual void Open(TVtXMLElement* /*Node*/) {}
  // Sender nullptr: the window was shown or the view added to a shown one.
  virtual void PropsChanged(void* Sender) = 0;
  // After the view became the active tab: raises the window while
  // BringViewToFront runs; Activate when the window is visible.
  virtual void Reactivate();
  virtual void SessionChanged() {}

  // --- Other operations
  // The top-level form, as a main window (nullptr when there is none).
  TViewForm* GetForm() const;
  TDirBaseSession* GetDirSession() const;
  TFileSession* GetFileSession() const;
  // The window's ViewCloseQuery; true without a window.
  bool CloseQuery();
  void CloseTab();
  void CloseWindow();
  // Makes the view its window's active view, then raises the window.
  void BringViewToFront();
  // Stores the values when any differs and tells the window.
  void UpdateProgress(std::int64_t Position, std::int64_t Max, TUiProgressBarState State);
  // The caption or its affixes changed: the tab and the title follow.
  void CaptionChanged();
  // The handler for actions without one of their own.
  void DummyExecute(void* /*Sender*/) {}
  // The frame is opaque: the view's colour first, then OnPaint.
  void Paint() override;

protected:
  // Session views set the session they own (nullptr when it goes).
  void SetSession(TSession* ASession) { FSession = ASession; }

private:
  friend class TViewForm;
  bool FBringingToFront = false;
  std::int64_t FProgressPosition = 0;
  TUiProgressBarState FProgressState = pbsNormal;
  std::int64_t FProgressMax = 0;
  TSession* FSession = nullptr;
  TViewClass FViewClass = nullptr;
};

// ---------------------------------------------------------------------------
// The results panel at the bottom of a main window (find results)

class TResultsPanel : public TUiPanel {
public:
  // Aligned to the bottom, hidden; its splitter belongs to AOwner.
  explicit TResultsPanel(TComponent* AOwner);
  int MaxHeight() const;
  // Shows or hides the panel with its splitter, the panel below it.
  void SetAllVisible(bool Value);
  // The job context of the work the panel shows (set by subclasses); the
  // window cancels it and waits for it when it closes.
  TJobContext* JobContext() const { return FJobContext; }
  TUiSplitter* Splitter() const { return FSplitter; }

protected:
  TJobContext* FJobContext = nullptr;

private:
  TUiSplitter* FSplitter = nullptr;
};
using TResultsPanelClass = TResultsPanel* (*)(TComponent* AOwner);

// ---------------------------------------------------------------------------
// TViewForm

class TViewForm : public TDvForm {
public:
  // Builds the window and its first tab (a view of AViewClass, nullptr for
  // the home view); AParentWindow is an embedding window's id, else 0.
  // Raises EVtException (SAppTerminated) after termination was requested.
  TViewForm(TViewClass AViewClass, bool AGrouped, std::uintptr_t AParentWindow);
  ~TViewForm() override;

  TView* ActiveView = nullptr;
  TUiTabHeader* TabHeader = nullptr;
  TUiPopupMenu* TabHeaderPopup = nullptr;
  TResultsPanel* ResultsPanel = nullptr;
  // In the menu bar's corner while a newer build is offered.
  TDvUpdateAvailableButton* UpdateAvailableButton = nullptr;

  std::uintptr_t ParentWindow() const { return FParentWindow; }
  bool Closing() const { return FClosing; }
  bool InCloseQuery() const { return FInCloseQuery; }
  TUiPanel* TitlebarPanel() const { return FTitlebarPanel; }
  TPaintBox* TitlebarPaintBox() const { return FTitlebarPaintBox; }

  // Index negative: with TabNewNext and an active tab right after it, else
  // at the end.
  TView* AddTab(TViewClass AViewClass, int Index, bool Grouped);
  TView* AddTab(TViewClass AViewClass, int Index, bool Grouped, bool NoHeaderUpdate);
  // Puts a view taken from another window into a new tab at Index.
  void InsertTab(TView* View, int Index);
  // Takes the tab's view out (not freed); an emptied window closes (with
  // CloseIfEmpty or TabSingleCloseWindow) or gets a home tab.
  TView* RemoveTab(int Index, bool CloseIfEmpty);
  // The view's Close, the tab goes, the view is freed from the event loop.
  void DeleteTab(int Index);
  TView* ReplaceTab(TView* View, TViewClass AViewClass);
  TView* ReplaceTabHome(TView* View);
  void CloseTab(int Index);
  // Index negative: the active tab; Target nullptr: a new window.
  void MoveTabToForm(int Index, TViewForm* Target);
  void SetActiveView(TView* View);
  bool ViewCloseQuery(TView* View);
  void ViewCaptionChanged(TView* View);
  void TabHeaderUpdate(int Index, TView* View);
  void TabHeaderVisibleChanged();
  int TabIndexOfView(TView* View) const;
  TView* GetViews(int Index) const;
  int GetTabCount() const;
  int GetActiveTabIndex() const;
  int GetFormImageIndex();
  bool GetNeedsSave() const;
  void UpdateNeedsSave();
  void FormCaptionChanged();
  void UpdateProgress() {}
  void InitDefaultSize();
  // Stores the geometry under "TView" and, while comparisons open their own
  // windows, under each view's class name.
  void FormPositionSave();
  // The views of the window, back-most first (the active one last).
  const std::vector<TView*>& ViewStack() const { return FViewStack; }
  // Drags the window (the empty part of the tab header, views' toolbars).
  void ClientDragMouseDown(void* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  // Toggles the maximised state, unless Sender is a toolbar with a button
  // under the pointer.
  void TitlebarDblClick(void* Sender);

  // --- Overrides
  void Activate() override;
  void ActiveChanged() override;
  void Deactivate() override;
  void DoClose(TCloseAction& Action) override;
  void DoShow() override;
  bool CloseQuery() override;
  void DropFiles(int X, int Y, TStrings& ASpecs, bool AAreDirs) override;
  void FontPanelChanged(TFont* AFont) override;
  void EnterSizeMove() override;
  void ExitSizeMove() override;
  void FormPositionChanged() override;
  std::string FormPositionName() override { return {}; }
  int GetSheetOffset() override;
  void ModalFinished() override;
  void ModalStarted() override;
  bool IsShortcutEx(std::uint16_t Key, TShiftState Shift) override;
  bool SetFocusedControl(TWinControl* Control) override;
  void CMControlChange(TCMControlChange& Message) override;

  // --- Tab header and its menu
  void TabHeaderDezedaTabsDblClick(void* Sender);
  void TabHeaderChange(void* Sender);
  void TabHeaderTabClose(void* Sender, int Index, bool& AllowClose);
  void TabHeaderTabDragOver(void* Sender, void* Source, int Index, TDragState State, bool& Accept);
  void TabHeaderTabDragDrop(void* Sender, void* Source, int Index);
  void TabHeaderListClick(void* Sender);
  void TabNewClick(void* Sender);
  void TabDuplicateClick(void* Sender);
  void TabActivateListClick(void* Sender);
  void TabActivateClick(void* Sender);
  void TabToWindowClick(void* Sender);
  void TabCloseClick(void* Sender);
  void TabOthersCloseClick(void* Sender);
  // The tab the context menu was opened on (-1 outside the tabs).
  int PopupTab() const { return FPopupTab; }

protected:
  void InitializeNewForm() override;

private:
  void TitlebarMouseMove(void* Sender, TShiftState Shift, int X, int Y);
  void TitlebarMouseWheel(void* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled);
  void TitlebarPaint(void* Sender);
  void ViewWindowStateChange(void* Sender);
  void DvPrefsPropChanged(void* Sender, std::int32_t Index);
  // The front-most view of the stack other than Except.
  TView* FrontViewExcept(TView* Except) const;
  // Frees a removed view from the event loop, after its session's jobs.
  void PostFreeView(TView* View);
  void ActivateFrontOther(TView* View);
  // Another view becomes active when View was; View leaves the window (its
  // components, its children, the stacking order), hidden.
  void DetachView(TView* View);
  void TakeView(TView* View, int Index);
  // Stacks the title area: paint box, tab header, the active view's dock.
  void LayoutTitlebar();
  void EmbedInParentWindow();

  bool FClosing = false;
  bool FParentingView = false;
  bool FInCloseQuery = false;
  bool FSwitchingView = false;
  std::uintptr_t FParentWindow = 0;
  int FPopupTab = -1;
  TPaintBox* FTitlebarPaintBox = nullptr;
  TUiPanel* FTitlebarPanel = nullptr;
  std::vector<TView*> FViewStack;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// ---------------------------------------------------------------------------
// Unit globals

// The home view's class (ViewHome.h); new tabs without a class use it.
extern TViewClass HomeViewClass;
// The view of a session kind that has no view class of its own: the
// framework's placeholder (DvHomePlaceholder.h), which runs the session.
extern TViewClass SessionFallbackViewClass;
// Set by the workspace restore while it rebuilds, respectively first closes,
// the windows; by the update download before it quits for an update.
extern bool WorkspaceLoading;
extern bool WorkspaceReloading;
extern bool WorkspaceSaveForUpdate;
// The program was started with command-line arguments (no automatic
// workspace is stored on exit); the start-up sets it.
extern bool DvStartedWithArguments;
// Every main window, in creation order (a closed one until it is freed).
std::vector<TViewForm*>& ViewForms();
// Those of them that are not closing.
std::vector<TViewForm*> OpenViewForms();
// The results panel each new window makes; nullptr: none.
extern TResultsPanelClass ResultsPanelClass;
// The last view added as part of a group opened together; nullptr when none.
extern TView* LastGroupedView;
// True from the start of a main window's construction until its end.
extern bool CreatingChild;
// Run whenever a main window goes (the shell's DvTerminateIfDone, which ends
// the program once nothing keeps it); unset: nothing.
extern std::function<void()> DvTerminateIfDoneHook;
// Whether the process runs as the superuser (effective user 0); replaceable
// for tests.
extern std::function<bool()> DvIsSuperuser;

// ---------------------------------------------------------------------------
// Opening sessions

TView* SessionViewCreate(TSessionClass SessionClass, TView* View, bool Child, bool Grouped, bool Replace,
                         std::uintptr_t ParentWindow);
TView* SessionViewNew(TSessionClass SessionClass, TView* View, bool Replace, bool Grouped);
TView* SessionViewOpen(TVtXMLElement* Node, TView* View, bool Replace, bool Grouped);
TView* SessionViewClone(TView* View, TSessionClass SessionClass, TSession* Session);
// nullptr when the pair's format is an outside tool (it runs instead).
TView* FileViewNew(TFileSessionData Data, TView* View, TDirBaseSession* Parent, bool Replace);
void DirViewNew(TDirSessionData Data, TView* View, bool Replace);

// ---------------------------------------------------------------------------
// Queries and helpers

TViewForm* DvActiveViewForm();
TView* DvActiveView();
TDvForm* DvActiveForm();
// The first open form of class T (or derived) is brought to front and
// answered; nullptr when none.
template <class T>
T* DvBringDlgToFront();
// Raises an open dialog of class T; otherwise makes one (owned by the
// application, released after it closes) and shows it without blocking.
template <class T>
void DvShowDlgAsync();
// The application was deactivated: the active main window is told and the
// group of views opened together ends.
void DvAppDeactivate(void* Sender);
// Closes every main window in order, with the confirmations and the
// automatic workspace; refuses with a beep while a window shows a modal
// dialog.
void DvExit();
// Closes every main window at once: every session cancelled, then each
// window's sessions waited for, without questions or workspace.
void DvForceQuit();

// The screen's form at Index (front to back) as a TDvForm (nullptr else).
TCustomForm* DvScreenForm(int Index);
int DvScreenFormCount();

template <class T>
T* DvBringDlgToFront()
{
  for (int i = 0; i < DvScreenFormCount(); ++i)
    if (auto* dialog = dynamic_cast<T*>(DvScreenForm(i))) {
      BringWindowToFront(dialog);
      return dialog;
    }
  return nullptr;
}

template <class T>
void DvShowDlgAsync()
{
  if (DvBringDlgToFront<T>()) return;
  TDvDialog::ShowModalAsync<T>(nullptr, TVtModalResultProc([](TModalResult) {}));
}
