// The base of every view in a tab (TDvView) and what builds and serves its
// commands.
//
// A TDvView owns its command module (a TActions made by the factory of its
// view-kind commands class, TCommands::ActionsClass), binds each command to a
// handler by name, builds its menu bar and toolbar from the module's action
// tree (DvCreateControls) and applies the stored customisations in the order
// general, session, view kind (UpdateCommands). It has a message bar at the
// bottom that the next key press or click hides, a status bar, a deferred-call
// queue (PostCallback), nested Disable/Enable with a busy cursor after 150 ms,
// focus memory across tab switches and one batched refresh per settings change
// (PropChanged records needs, PropsChanged carries them out once).
//
// Handlers by name: C++ has no published methods, so each view class keeps a
// static handler table searched from the most derived class up; a command
// without a handler gets TView::DummyExecute:
//
//   const TDvViewHandler TMyView::HandlerItems[] = {DvHandler<&TMyView::CopyRightExecute>("CopyRight")};
//   const TDvViewHandlers TMyView::Handlers{&TDvView::Handlers, HandlerItems};
//   const TDvViewHandlers& TMyView::GetHandlers() const { return Handlers; }
//
// The general commands' handlers (new tab and window, closing, the window
// list, workspaces, command-line tools ...) are TDvView's own table. The
// dynamic menus are filled each time they open: the Session menu's closing
// items, the Edit menu bridge (a disabled edit command acts on a focused Qt
// text widget), the Window menu's window list and Load Workspace.
//
// Main thread only. Message texts are plain text; only http and https
// addresses are opened.
#pragma once

#include "DvActions.h"
#include "DvViews.h"
#include "LclTypes.h"
#include "VtClasses.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TCommands;
class TMenuItem;
class TTimer;
class TUiDlgIcon;
class TUiLabel;
class TUiLinkLabel;
class TUiPostCallbackHandler;
class TUiStatusBar;
class TUiSubmenuItem;
class TWinControl;
class TWorkspaceItem;
class TDvView;

inline constexpr TVtResourceString SDvCloseWindow{"viewgeneral.sclosewindow", "Close Window"};
inline constexpr TVtResourceString SDvCloseAllWindows{"viewgeneral.sclosealllwindows", "Close All Windows"};
inline constexpr TVtResourceString SDvCloseTab{"viewgeneral.sclosetab", "Close Tab"};
inline constexpr TVtResourceString SDvCloseOtherTabs{"viewgeneral.scloseothertabs", "Close Other Tabs"};
inline constexpr TVtResourceString SDvWorkspaceRestoreHint{"viewgeneral.sworkspacerestorehint",
                                                           "Restores \"%s\" saved view configuration."};
inline constexpr TVtResourceString SDvCmdToolsInstalled{
    "viewgeneral.scmdtoolsinstalled",
    "Successfully installed command line tools.\n\n%0:s:\nLaunches comparison and waits for it to complete.\n\n"
    "%1:s:\nLaunches comparison and returns immediately."};
inline constexpr TVtResourceString SDvCmdToolsFailed{"viewgeneral.scmdtoolsfailed",
                                                     "Failed to install command line tools."};
inline constexpr TVtResourceString SDvPatchFiles{"viewgeneral.spatchfiles", "Patch files"};
inline constexpr TVtResourceString SDvCmdToolsNotLink{"viewgeneral.scmdtoolsnotlink",
                                                      "%s exists and is not a symbolic link."};

// ---------------------------------------------------------------------------
// Handler tables

using TDvViewHandlerMake = TNotifyEvent (*)(TDvView* View);

struct TDvViewHandler {
  std::string_view Name;  // the action's name without "Action"
  TDvViewHandlerMake Make;
};

namespace DvViewDetail {
template <typename M>
struct TClassOf;
template <typename C>
struct TClassOf<void (C::*)(void*)> {
  using Type = C;
};
}  // namespace DvViewDetail

// The entry binding Name to Method of the view class that declares it.
template <auto Method>
constexpr TDvViewHandler DvHandler(std::string_view Name)
{
  using C = typename DvViewDetail::TClassOf<decltype(Method)>::Type;
  return {Name, [](TDvView* View) -> TNotifyEvent {
            return VtMethod<Method>(static_cast<C*>(View));
          }};
}

// One class's table and its parent class's.
struct TDvViewHandlers {
  const TDvViewHandlers* Parent = nullptr;
  std::span<const TDvViewHandler> Items;
  // The handler of that name from this class up; unset when none has one.
  TNotifyEvent Find(TDvView* View, std::string_view Name) const;
};

// Gives every action of Actions without a handler the view's handler named
// after it, or View's DummyExecute; answers the names of those bound to the
// dummy, in list order.
std::vector<std::string> DvBindHandlers(TActions& Actions, TDvView& View);

// Opens the Save Snapshot dialog for the active view (nullptr when none);
// set by the folder views' library at start. Without it Save Snapshot is
// disabled.
using TDvShowSnapshotDialogProc = void (*)(TView* ActiveView);
extern TDvShowSnapshotDialogProc DvShowSnapshotDialog;

// Builds Owner's menus and toolbars from the tree: the main menu of Owner
// (TUiMainMenu::Get), the last TUiDock Owner owns for the toolbars, popup
// menus owned by Owner. Items link to the module's actions by name.
void DvCreateControls(TActions& Actions, TComponent* Owner);

// The general commands store's instance (DvCommandsClass); nullptr without
// a commands manager or class.
TCommands* DvGeneralCommands();
// The session commands store's instance (SessionCommandsClass), likewise.
TCommands* DvSessionCommands();

// ---------------------------------------------------------------------------
// TDvView

enum TDvViewNeed : std::uint8_t { needViewCommands, needViewToolbars };
using TDvViewNeeds = TVtSet<TDvViewNeed>;

class TDvView : public TView {
public:
  explicit TDvView(TComponent* AOwner);
  ~TDvView() override;

  // --- Design
  TUiPanel* MessagePanel = nullptr;
  TUiDlgIcon* MessageImage = nullptr;
  TUiLabel* MessageLbl = nullptr;
  TUiLinkLabel* MessageActionLinkLbl = nullptr;
  TUiStatusBar* StatusBar = nullptr;
  TComponent* DisplayFiltersDropDownBtn = nullptr;

  // The command module; nullptr until Init made it.
  TActions* Actions() const { return FActions.get(); }
  bool AllowDropFiles() const { return FAllowDropFiles; }
  void SetAllowDropFiles(bool Value);
  int DisabledCount() const { return FDisabledCount; }
  TTimer* CursorTimer() const { return FCursorTimer; }
  TWinControl* LastActiveControl() const { return FLastActiveControl; }
  void SetLastActiveControl(TWinControl* Control);
  bool PendingActivate() const { return FPendingActivate; }
  const std::vector<TUiAction*>& ForcedVisibleActions() const { return FForcedVisibleActions; }
  TUiPostCallbackHandler* PostCallbackHandler() const { return FPostCallbackHandler; }
  TDvViewNeeds Needs;
  // The actions bound to DummyExecute by Init.
  const std::vector<std::string>& DummyBound() const { return FDummyBound; }

  // Makes the command module, binds its handlers (disabling the commands
  // bound to the dummy, but for submenus) and applies the window commands'
  // state; once. Parented calls it (virtual calls answer the most
  // derived class only after construction), before the menus are built.
  void Init();

  // --- Handler table
  static const TDvViewHandlers Handlers;
  virtual const TDvViewHandlers& GetHandlers() const { return Handlers; }

  // --- Class functions
  // The view kind's commands class; nullptr for none (then the module is a
  // plain TActions unless ActionsClass says otherwise).
  virtual TVtPersistentClass ViewCommandsClass() const { return nullptr; }
  // The module factory: the view commands class's; else the general
  // commands class's.
  TActionsFactory ActionsClass() const;
  TCommands* ViewCommands() const;
  // The view's persisted state; nullptr for none.
  virtual TVtPersistentClass ViewStateClass() const = 0;
  TPrefs* ViewState() const;

  // --- Overrides
  void Notification(TComponent* AComponent, TOperation Operation) override;
  bool ActivateControl(TWinControl* AControl) override;
  bool SupportsDummy() override { return false; }
  void Parented() override;
  void Close() override;
  void Activate() override;
  bool AppCommandRun(int Command) override;
  // The deepest shown windowed control under (X, Y), view coordinates;
  // nullptr outside the view's controls. Drops go by it.
  TWinControl* DropFilesControl(int X, int Y);
  void Deactivate() override;
  void InvalidateTaskbarThumbnail(bool /*Value*/) override {}
  bool IsShortcut(std::uint16_t Key, TShiftState Shift) override;
  void ModalFinished() override;
  void ModalStarted() override;
  void PropsChanged(void* Sender) override;
  // A theme change (CM_STYLECHANGED) reaches the view and its children
  // first; then the view runs its settings pass with the theme services as
  // sender, so that what it sets from the colours wins over the defaults
  // the children took.
  void WndProc(TLMessage& Message) override;

  // --- New virtual operations
  virtual void ActivateEx();
  virtual void Disable();
  virtual void Enable();
  virtual void EnableControls() {}
  virtual int MessagePanelTop();
  virtual void PropChanged(void* Sender, std::int32_t Index);
  virtual void PropsChangedEx(void* Sender);
  virtual void RegisterEx();
  // Applies the general commands; session views add their scope.
  virtual void UpdateDvCommands();
  virtual void SetDisabled(bool Value);
  virtual bool GetEditActive() { return true; }

  // --- Other operations
  bool GetActive() const;
  TWinControl* GetActiveControl() const;
  void PostCallback(const TVtMethodEvent<>& Event);
  void PostCallback(const TVtMethodEvent<void*>& Event, void* Data);
  void PostCallback(std::function<void()> Proc);
  void RegisterPrefs(TPrefs* Prefs);
  void UnRegisterPrefs(TPrefs* Prefs);
  void UpdateCommands();
  void UpdateCursor(void* Sender);
  void ToolbarBeginUpdate();
  void ToolbarEndUpdate();
  // Text is shown as plain text; a non-empty LinkCaption shows a link that
  // runs OnLinkClick after the bar is hidden.
  void ShowMessage(const std::string& Text, TMsgDlgType MsgType, const std::string& LinkCaption = {},
                   TNotifyEvent OnLinkClick = {});
  void HideMessagePanel();
  bool MessageShowing() const;
  // Applies Commands to the module and the view's menus and toolbars.
  void AssignCommands(const TCommands& Commands);
  void TitlebarDblClick(void* Sender);
  void ClientDragMouseDown(void* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  // How often the toolbars were refreshed for a settings change.
  int ToolbarRefreshCount() const { return FToolbarRefreshCount; }
  // Input that hides message bars reached Form (TViewEvents): the bar goes,
  // posted on Form's queue, then a link under the pointer runs.
  void MessageInputSeen(TDvForm& Form, TPoint ScreenPos);

  // --- Handlers of the general commands
  void TabNewExecute(void* Sender);
  void WindowNewExecute(void* Sender);
  // A session kind's New command (Sender): an empty session of that kind in
  // a new view next to the active one.
  void SessionKindNewExecute(void* Sender);
  void SessionOpenExecute(void* Sender);
  void CloseTabExecute(void* Sender);
  void ExitExecute(void* Sender);
  void WorkspaceLoadListExecute(void* Sender);
  void WorkspaceManagerExecute(void* Sender);
  void WorkspaceSaveAsExecute(void* Sender);
  void EditTextFileExecute(void* Sender);
  void ViewPatchExecute(void* Sender);
  void MacCommandLineToolsExecute(void* Sender);
  void MacWindowMinimizeExecute(void* Sender);
  void MacWindowMinimizeAllExecute(void* Sender);
  void MacWindowZoomExecute(void* Sender);
  void MacWindowZoomAllExecute(void* Sender);
  void MacWindowNextExecute(void* Sender);
  void MacWindowPrevExecute(void* Sender);
  void MacWindowActivateAllExecute(void* Sender);
  void MacWindowArrangeAllExecute(void* Sender);
  void TabNextExecute(void* Sender);
  void TabPrevExecute(void* Sender);
  void MacTabToWindowExecute(void* Sender);
  void MacWindowMergeAllExecute(void* Sender);
  void HelpContentsExecute(void* Sender);
  void ContextHelpExecute(void* Sender);
  void VisitSiteExecute(void* Sender);
  // Shows the Support dialog.
  void SupportExecute(void* Sender);
  void ExportExecute(void* Sender);
  // Shows the About dialog, or brings the open one to the front.
  void AboutExecute(void* Sender);
  void ImportExecute(void* Sender);
  void RestoreExecute(void* Sender);
  void FileFormatManagerExecute(void* Sender);
  void ProfileManagerExecute(void* Sender);
  void ProgramOptionsExecute(void* Sender);
  // Shows the Save Snapshot dialog (DvShowSnapshotDialog).
  void SaveSnapshotExecute(void* Sender);
  // Shows the update dialog (DvShowUpdatesDialog).
  void CheckForUpdatesExecute(void* Sender);
  // Opens the maker's download page (the build's address).
  void DownloadClick(void* Sender);

  // --- Dynamic menus (run when the menu opens)
  void SessionListClick(void* Sender);
  void MacEditListClick(void* Sender);
  void MacWindowListClick(void* Sender);
  void WorkspaceLoadListClick(void* Sender);
  void WorkspaceLoadClick(void* Sender);
  // Shows and enables the window commands for the current windows, then
  // applies the general commands.
  void DvWindowMenuChanged(void* Sender);

private:
  void PostRegisterEx(void* Sender);
  void LinkURLClick(void* Sender, const std::string& URL, bool& Handled);
  void CloseWindowClick(void* Sender);
  void CloseAllWindowsClick(void* Sender);
  void CloseOtherTabsClick(void* Sender);
  void MacWindowClick(void* Sender);
  void EditBridgeClick(void* Sender);
  TUiSubmenuItem* MenuItemNamed(std::string_view Name) const;

  std::unique_ptr<TActions> FActions;
  TTimer* FCursorTimer = nullptr;             // owned as a component
  TUiPostCallbackHandler* FPostCallbackHandler = nullptr;  // owned as a component
  TWinControl* FLastActiveControl = nullptr;  // observed by free notification
  std::vector<TUiAction*> FForcedVisibleActions;
  std::vector<std::string> FDummyBound;
  std::vector<TPrefs*> FRegistered;
  bool FAllowDropFiles = false;
  bool FPendingActivate = false;
  bool FActivating = false;
  bool FMessageHooked = false;
  int FMessageSerial = 0;  // counts the messages shown
  int FDisabledCount = 0;
  int FToolbarUpdates = 0;
  int FToolbarRefreshCount = 0;
  TNotifyEvent FLinkClick;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// ---------------------------------------------------------------------------
// The message bar's input hooks

// The receiver of the application-wide input hook that hides the message
// bars: installed while any view's bar shows.
class TViewEvents {
public:
  static void InstallMessagePanelHooks();
  static void UninstallMessagePanelHooks();
  static int HookedCount();
  // The input that hides a bar reached Form, the pointer at ScreenPos: its
  // views' bars go.
  static void HideMessagePanel(TCustomForm* Form, TPoint ScreenPos);
};

// ---------------------------------------------------------------------------
// Helpers of the general commands

// Text shortened in the middle so that Width(text) is below Limit: whole
// composed characters are removed from the middle outwards, the two halves
// trimmed of white space and joined by "…". Text that fits is answered as is.
std::string DvShortenMiddle(const std::string& Text, int Limit, const std::function<int(const std::string&)>& Width);

// The window-closing keys for the active form (the general module's default
// shortcut handler): Ctrl+W closes the tab of a window with several, else the
// window; Shift+Ctrl+W the window; Alt+Ctrl+W the other tabs (several) or all
// windows (one); Shift+Alt+Ctrl+W all windows. Nothing while the window shows
// a modal dialog.
bool DvWindowKeysIsShortcut(std::uint16_t Key, TShiftState Shift);

// Steps from the active form by Delta through the program's windows (with
// wrap-around) to the next visible, not minimised one and brings it to the
// front; stops after one full cycle when none qualifies. Answers the window
// brought forward, nullptr for none.
TCustomForm* WindowNext(int Delta);
void TabNext(int Delta);

// Installs the command-line tools: in Home + "/.local/bin" (made 0755 when
// missing) the links "dvcli" and "duvessa" to ExeFolder + "/dvcli", made with
// symlinkat; an existing link is replaced, anything else is refused. Answers
// the message to show and whether it succeeded.
bool DvInstallCommandLineTools(const std::string& Home, const std::string& ExeFolder, std::string& Message);

// Tells the home view which session was used last (the class name and the
// long saved name) through DvSetMRUSessionEx; nothing without the hook, for
// an unnamed empty session, while workspaces are restored or with the
// preference HomeMRUSessionOnly on.
extern std::function<void(const std::string& ClassName, const std::string& LongName)> DvSetMRUSessionEx;
void DvSetMRUSession(const TSession& Session);

// Restores a workspace; replaceable (tests).
extern std::function<void(const TWorkspaceItem&)> DvWorkspaceRestore;
// Opens an address of the program's maker; only http and https addresses
// are opened, an empty one does nothing.
bool DvOpenMakerURL(const std::string& URL);
