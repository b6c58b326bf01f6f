/*
 * Gives a view its frame: menus, toolbars, status bar, message bar and the handlers of the general
 * commands. When the view gets its parent, Parented runs Init, which makes the actions and binds
 * them through the handler tables; it then builds controls from the action tree and applies the
 * command stores to the actions. Settings notices first mark needs, and PropsChanged carries them
 * out in one pass. Disable and Enable nest, and focus or an activation asked for in between waits
 * for the last Enable. Message bars share one counted application event filter and are hidden by a
 * posted call, after the input that dismissed them. The rest works on windows, tabs, menus filled
 * when they open, and the links for the command-line tools.
 */
#include "ViewGeneral.h"

#include "ActnGeneral.h"
#include "DlgAbout.h"
#include "DlgCheckForUpdates.h"
#include "DlgFileFormatManager.h"
#include "DlgOptions.h"
#include "DlgProfileManager.h"
#include "DlgWorkspace.h"
#include "DlgExport.h"
#include "DlgImport.h"
#include "DlgSupport.h"
#include "DvFileDlgs.h"
#include "DvForms.h"
#include "DvGeneralPrefs.h"
#include "DvImages.h"
#include "DvMsgDlgs.h"
#include "DvPrefs.h"
#include "DvState.h"
#include "DvWorkspaceWindows.h"
#include "DvWorkspaces.h"
#include "LclApplication.h"
#include "LclMessages.h"
#include "LclScreen.h"
#include "LclThemes.h"
#include "LclTimer.h"
#include "UiComboBox.h"
#include "UiDropCtrls.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiLinkLabel.h"
#include "UiMenus.h"
#include "UiPanels.h"
#include "UiPostCallback.h"
#include "UiStatusBar.h"
#include "UiToolbars.h"
#include "UnixControls.h"
#include "VtBeep.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The shortcut search in IsShortcut and the menu's WorkspaceLoadClick both restore through this
// variable, so replacing it changes both ways at once.
std::function<void(const TWorkspaceItem&)> DvWorkspaceRestore = [](const TWorkspaceItem& Item) {
  WorkspaceRestore(Item);
};

namespace {

// DvBindHandlers strips these, so that the handler name "TabNewExecute" and the action name
// "TabNewAction" both lead to the table entry "TabNew".
constexpr std::string_view ActionSuffix = "Action";
constexpr std::string_view ExecuteSuffix = "Execute";

// Gives null for a null class, before the manager exists, and when the store found is no
// TCommands. Callers have to test the result.
TCommands* CommandsStoreOf(TVtPersistentClass Class)
{
  if (!Class || !CommandsManager) return nullptr;
  return dynamic_cast<TCommands*>(CommandsManager->GetInstances(Class));
}

// GetDvPrefs returns a reference and cannot express "none", so the manager is tested first and its
// absence becomes null.
TDvPrefs* ViewPrefs() { return PrefsManager ? &GetDvPrefs() : nullptr; }

TCustomImageList* ViewMainImages() { return ImageManager ? ImageManager->MainImages : nullptr; }

}  // namespace

TCommands* DvGeneralCommands() { return CommandsStoreOf(DvCommandsClass); }
TCommands* DvSessionCommands() { return CommandsStoreOf(SessionCommandsClass); }

// Opens web addresses only: another scheme, or none, gives false and nothing is launched.
bool DvOpenMakerURL(const std::string& URL)
{
  std::string lower = URL.substr(0, 8);
  // The parameter is unsigned because tolower is undefined for negative values, which a plain char
  // can hold for bytes of non-ASCII text.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (!lower.starts_with("http://") && !lower.starts_with("https://")) return false;
  return UiOpenLinkURL(URL);
}

// ---------------------------------------------------------------------------
// Handler tables

TNotifyEvent TDvViewHandlers::Find(TDvView* View, std::string_view Name) const
{
  // The search starts at the view's own table and goes up through the parents, so an entry of a
  // derived view hides one of the same name further up. Within a table the first match wins.
  for (const TDvViewHandlers* table = this; table; table = table->Parent)
    for (const TDvViewHandler& entry : table->Items)
      if (entry.Name == Name) return entry.Make(View);
  // An empty event is how DvBindHandlers learns that the name is in no table.
  return {};
}

// Returns the names of the actions that got only the dummy handler; Init disables commands from
// that list.
std::vector<std::string> DvBindHandlers(TActions& Actions, TDvView& View)
{
  std::vector<std::string> dummy;
  const TDvViewHandlers& handlers = View.GetHandlers();
  for (TUiAction* action : Actions.Actions()) {
    // A handler set beforehand stays and is not reported. Dummies count as handlers too, so a
    // second run over the same actions would return an empty list.
    if (action->OnExecute) continue;
    // The module's handler name ("TabNewExecute"), else the action's name.
    std::string_view name = action->ExecuteName;
    // The test fails for an empty ExecuteName and for one without the suffix; in both cases the
    // action's own name decides, with its "Action" ending removed if it has one.
    if (name.ends_with(ExecuteSuffix))
      name.remove_suffix(ExecuteSuffix.size());
    else if (name = action->Name(); name.ends_with(ActionSuffix))
      name.remove_suffix(ActionSuffix.size());
    TNotifyEvent handler = handlers.Find(&View, name);
    if (!handler) {
      // With the dummy in place OnExecute is set for each action that passes through here, known
      // to the tables or not.
      handler = VtMethod<&TView::DummyExecute>(static_cast<TView*>(&View));
      dummy.push_back(action->Name());
    }
    action->OnExecute = handler;
  }
  return dummy;
}

// ---------------------------------------------------------------------------
// Building menus and toolbars

namespace {

// Null when the node names no action or the name is unknown. The builders below then make the
// control without an action.
TUiAction* NodeAction(const TActions& Actions, const TUiActionNode& Node)
{
  const std::string name = Actions.ActionName(Node);
  return name.empty() ? nullptr : Actions.FindAction(name);
}

// Adds a menu item for each child node and goes down into submenus; other kinds of node are
// skipped. The name endings matter outside this function: a node "WorkspaceLoadList" becomes
// "WorkspaceLoadListItem", which Parented looks up by that name.
void FillMenu(TActions& Actions, TComponent* Owner, TMenuItem& Menu, const TUiActionNode& Node)
{
  for (const auto& child : Node.Children) {
    switch (child->Kind) {
    case actnMenuItem: {
      auto* item = new TUiMenuItem(Owner);
      item->SetName(child->Name + "Item");
      Menu.Add(item);
      if (TUiAction* action = NodeAction(Actions, *child)) item->SetAction(action);
      break;
    }
    case actnSeparatorItem: {
      auto* item = new TUiSeparatorItem(Owner);
      item->SetName(child->Name + "Separator");
      Menu.Add(item);
      break;
    }
    case actnSubmenuItem: {
      auto* item = new TUiSubmenuItem(Owner);
      item->SetName(child->Name + "Item");
      Menu.Add(item);
      if (TUiAction* action = NodeAction(Actions, *child)) item->SetAction(action);
      // Nested items go into the submenu but keep the same Owner, so FindComponent on the view
      // reaches them at whatever depth they are.
      FillMenu(Actions, Owner, *item, *child);
      break;
    }
    default:
      break;
    }
  }
}

// The toolbar counterpart of FillMenu. Buttons get the endings "Btn", "Sep" and "DropDownBtn",
// while combo boxes and tree buttons keep the node's bare name. Changing an ending breaks lookups
// such as the one for "DisplayFiltersDropDownBtn".
void FillToolbar(TActions& Actions, TComponent* Owner, TUiToolbar& Toolbar, const TUiActionNode& Node)
{
  for (const auto& child : Node.Children) {
    switch (child->Kind) {
    case actnToolButton: {
      auto* button = new TUiToolButton(Owner);
      button->SetName(child->Name + "Btn");
      if (TUiAction* action = NodeAction(Actions, *child)) button->SetAction(action);
      Toolbar.AddEx(button);
      break;
    }
    case actnSeparatorButton: {
      auto* button = new TUiSeparatorButton(Owner);
      button->SetName(child->Name + "Sep");
      Toolbar.AddEx(button);
      break;
    }
    case actnSubmenuButton: {
      auto* button = new TUiSubmenuButton(Owner);
      button->SetName(child->Name + "DropDownBtn");
      if (TUiAction* action = NodeAction(Actions, *child)) button->SetAction(action);
      // The drop-down's content is an ordinary menu, so its items are named by FillMenu's rules
      // and not by the toolbar's.
      FillMenu(Actions, Owner, *button->Items(), *child);
      Toolbar.AddEx(button);
      break;
    }
    case actnComboBox: {
      auto* label = new TUiLabel(Owner);
      label->SetName(child->Name + "Lbl");
      auto* combo = new TUiComboBox(Owner);
      combo->SetName(child->Name);
      TUiAction* action = NodeAction(Actions, *child);
      if (action) {
        combo->SetAction(action);
        // The label takes its text from the action, so a combo box node without an action gets a
        // label with no caption set here.
        label->SetCaption(action->ShortCaption() + " ");
      }
      label->SetParent(&Toolbar);
      // The box starts at its widest, 225, and its constraints let it shrink down to 80.
      combo->SetWidth(225);
      combo->Constraints().SetMaxWidth(225);
      combo->Constraints().SetMinWidth(80);
      combo->SetParent(&Toolbar);
      break;
    }
    case actnTreeButton: {
      auto* button = new TUiTreeButton(Owner);
      button->SetName(child->Name);
      button->SetImages(ViewMainImages());
      if (TUiAction* action = NodeAction(Actions, *child)) button->SetAction(action);
      button->SetParent(&Toolbar);
      break;
    }
    default:
      break;
    }
  }
}

}  // namespace

// Turns the top nodes of the action tree into menus, popup menus and toolbars owned by Owner. The
// main menu and the dock have to exist before the call, as Parented arranges, since nodes of those
// kinds are skipped without them. Popup menus need neither.
void DvCreateControls(TActions& Actions, TComponent* Owner)
{
  TUiMainMenu* menu = TUiMainMenu::Get(Owner);
  // Only a menu that is still empty gets the images here; one that already has items keeps what it
  // was given.
  if (menu && menu->Items()->Count() == 0) menu->SetImages(ViewMainImages());
  TUiDock* dock = nullptr;
  // The loop does not stop at a match, so with several docks among the components the last one
  // takes the toolbars.
  for (int i = 0; i < Owner->ComponentCount(); ++i)
    if (auto* d = dynamic_cast<TUiDock*>(Owner->Components(i))) dock = d;
  if (dock) dock->BeginUpdate();
  // The guard ends the dock's update on every way out, an exception included. Without it the dock
  // would stay frozen.
  auto endUpdate = VtOnScopeExit([dock] {
    if (dock) dock->EndUpdate();
  });
  for (const auto& node : Actions.Tree.Root.Children) {
    switch (node->Kind) {
    case actnMenu: {
      if (!menu) break;
      auto* item = new TUiSubmenuItem(Owner);
      item->SetName(node->Name + "Menu");
      // The caption is derived from the component's name, so the name has to be set first.
      item->SetCaption(TActions::MenuCaption(item->Name()));
      FillMenu(Actions, Owner, *item, *node);
      menu->Items()->Add(item);
      break;
    }
    case actnPopupMenu: {
      auto* popup = new TUiPopupMenu(Owner);
      popup->SetName(node->Name + "Popup");
      popup->SetImages(ViewMainImages());
      FillMenu(Actions, Owner, *popup->Items(), *node);
      break;
    }
    case actnToolbar: {
      if (!dock) break;
      auto* toolbar = new TUiToolbar(Owner);
      toolbar->SetName(node->Name + "Bar");
      toolbar->SetImages(ViewMainImages());
      // A window too narrow for the buttons wraps them onto further rows,
      // so that none is cut off at the window's edge.
      toolbar->SetWrapable(true);
      toolbar->SetParent(dock);
      toolbar->Arrange();
      FillToolbar(Actions, Owner, *toolbar, *node);
      break;
    }
    default:
      break;
    }
  }
}

// ---------------------------------------------------------------------------
// The message bar's hooks

namespace {

// The number of message bars waiting for input, over all views. The filter below is made when it
// leaves zero and freed when it returns there.
int GHookedCount = 0;

// Hides the bars on the next key press or click (mouse moves and releases
// of the left button leave them).
class TMessageBarFilter : public QObject {
public:
  // Each path returns false, so the filter only watches and the key or click still reaches its
  // target.
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    // A key press carries no position, so the pointer's place stands in for it; mouse events
    // replace it with their own below.
    QPoint at = QCursor::pos();
    switch (Event->type()) {
    case QEvent::KeyPress:
      break;
    case QEvent::MouseButtonRelease:
      // The press has already been reported for a left click. Counting its release as well would
      // hide a message that the press itself brought up.
      if (static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) return false;
      [[fallthrough]];
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      at = static_cast<QMouseEvent*>(Event)->globalPosition().toPoint();
      break;
    default:
      return false;
    }
    // The window the input went to; else the screen's active form.
    TCustomForm* form = nullptr;
    // An application-wide filter also sees events sent to objects that are not widgets, such as
    // native window objects. The cast then gives null and the active form is used instead.
    if (auto* widget = qobject_cast<QWidget*>(Watched))
      for (TViewForm* f : OpenViewForms())
        if (f->Widget() && f->Widget() == widget->window()) form = f;
    if (!form && Screen) form = Screen->ActiveCustomForm();
    // This call can end in UninstallMessagePanelHooks and free this very filter, so nothing after
    // it may use the object's members.
    if (form) TViewEvents::HideMessagePanel(form, TPoint{at.x(), at.y()});
    return false;
  }
};

std::unique_ptr<TMessageBarFilter> GFilter;

}  // namespace

// Calls are counted and each needs one matching uninstall. Without an application object the count
// still rises, but no filter is made.
void TViewEvents::InstallMessagePanelHooks()
{
  if (GHookedCount == 0 && QCoreApplication::instance()) {
    GFilter = std::make_unique<TMessageBarFilter>();
    QCoreApplication::instance()->installEventFilter(GFilter.get());
  }
  ++GHookedCount;
}

// Calls beyond the installed count are ignored, so the count cannot go below zero. The filter is
// taken off the application before it is freed, and only when an application still exists.
void TViewEvents::UninstallMessagePanelHooks()
{
  if (GHookedCount == 0) return;
  if (--GHookedCount == 0 && GFilter) {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(GFilter.get());
    GFilter.reset();
  }
}

int TViewEvents::HookedCount() { return GHookedCount; }

// Reports the input to all the window's tabs that are TDvViews, not just the active one, because a
// tab in the background may have a bar waiting too. Forms that are no view window are ignored.
void TViewEvents::HideMessagePanel(TCustomForm* Form, TPoint ScreenPos)
{
  auto* form = dynamic_cast<TViewForm*>(Form);
  if (!form) return;
  for (int i = 0; i < form->GetTabCount(); ++i)
    if (auto* view = dynamic_cast<TDvView*>(form->GetViews(i))) view->MessageInputSeen(*form, ScreenPos);
}

// ---------------------------------------------------------------------------
// TDvView

namespace {

// The names are the action names without their endings. A command whose name is missing here and
// in the derived view's tables gets the dummy handler from DvBindHandlers, and Init then disables
// it if it has a handler name.
const TDvViewHandler GeneralHandlers[] = {
    DvHandler<&TDvView::TabNewExecute>("TabNew"),
    DvHandler<&TDvView::WindowNewExecute>("WindowNew"),
    DvHandler<&TDvView::SessionOpenExecute>("SessionOpen"),
    DvHandler<&TDvView::CloseTabExecute>("CloseTab"),
    DvHandler<&TDvView::ExitExecute>("Exit"),
    DvHandler<&TDvView::WorkspaceLoadListExecute>("WorkspaceLoadList"),
    DvHandler<&TDvView::WorkspaceManagerExecute>("WorkspaceManager"),
    DvHandler<&TDvView::WorkspaceSaveAsExecute>("WorkspaceSaveAs"),
    DvHandler<&TDvView::EditTextFileExecute>("EditTextFile"),
    DvHandler<&TDvView::ViewPatchExecute>("ViewPatch"),
    DvHandler<&TDvView::MacCommandLineToolsExecute>("MacCommandLineTools"),
    DvHandler<&TDvView::MacWindowMinimizeExecute>("MacWindowMinimize"),
    DvHandler<&TDvView::MacWindowMinimizeAllExecute>("MacWindowMinimizeAll"),
    DvHandler<&TDvView::MacWindowZoomExecute>("MacWindowZoom"),
    DvHandler<&TDvView::MacWindowZoomAllExecute>("MacWindowZoomAll"),
    DvHandler<&TDvView::MacWindowNextExecute>("MacWindowNext"),
    DvHandler<&TDvView::MacWindowPrevExecute>("MacWindowPrev"),
    DvHandler<&TDvView::MacWindowActivateAllExecute>("MacWindowActivateAll"),
    DvHandler<&TDvView::MacWindowArrangeAllExecute>("MacWindowArrangeAll"),
    DvHandler<&TDvView::TabNextExecute>("TabNext"),
    DvHandler<&TDvView::TabPrevExecute>("TabPrev"),
    DvHandler<&TDvView::MacTabToWindowExecute>("MacTabToWindow"),
    DvHandler<&TDvView::MacWindowMergeAllExecute>("MacWindowMergeAll"),
    DvHandler<&TDvView::HelpContentsExecute>("HelpContents"),
    DvHandler<&TDvView::ContextHelpExecute>("ContextHelp"),
    DvHandler<&TDvView::VisitSiteExecute>("VisitSite"),
    DvHandler<&TDvView::SupportExecute>("Support"),
    DvHandler<&TDvView::ExportExecute>("Export"),
    DvHandler<&TDvView::AboutExecute>("About"),
    DvHandler<&TDvView::ImportExecute>("Import"),
    DvHandler<&TDvView::RestoreExecute>("Restore"),
    DvHandler<&TDvView::FileFormatManagerExecute>("FileFormatManager"),
    DvHandler<&TDvView::ProfileManagerExecute>("ProfileManager"),
    DvHandler<&TDvView::ProgramOptionsExecute>("ProgramOptions"),
    DvHandler<&TDvView::CheckForUpdatesExecute>("CheckForUpdates"),
    DvHandler<&TDvView::SaveSnapshotExecute>("SaveSnapshot"),
    // The session kinds' New commands (DvSessionKindsNew), one handler for all.
    DvHandler<&TDvView::SessionKindNewExecute>("DirCompareNew"),
    DvHandler<&TDvView::SessionKindNewExecute>("DirMergeNew"),
    DvHandler<&TDvView::SessionKindNewExecute>("DirSyncNew"),
    DvHandler<&TDvView::SessionKindNewExecute>("TextCompareNew"),
    DvHandler<&TDvView::SessionKindNewExecute>("TextMergeNew"),
    DvHandler<&TDvView::SessionKindNewExecute>("HexCompareNew"),
    DvHandler<&TDvView::SessionKindNewExecute>("MediaCompareNew"),
    DvHandler<&TDvView::SessionKindNewExecute>("PixCompareNew"),
    DvHandler<&TDvView::SessionKindNewExecute>("RegCompareNew"),
    DvHandler<&TDvView::SessionKindNewExecute>("TableCompareNew"),
    DvHandler<&TDvView::SessionKindNewExecute>("VerCompareNew"),
    DvHandler<&TDvView::SessionKindNewExecute>("XMLCompareNew"),
};

// Only a TDvForm counts its dialogs, so other forms give false, and so does null.
bool FormShowsModal(const TCustomForm* Form)
{
  auto* dv = dynamic_cast<const TDvForm*>(Form);
  return dv && dv->ModalCount() > 0;
}

}  // namespace

// The null parent makes this the end of the chain that Find climbs.
const TDvViewHandlers TDvView::Handlers{nullptr, GeneralHandlers};

// Makes only the parts that need no actions. The menu, the dock and the toolbars wait for
// Parented, when the actions exist. The controls are components of the view, which frees them.
TDvView::TDvView(TComponent* AOwner) : TView(AOwner)
{
  MessagePanel = new TUiPanel(this);
  MessagePanel->SetName("MessagePanel");
  MessagePanel->SetVisible(false);
  MessagePanel->SetAlign(alBottom);
  MessagePanel->SetHeight(47);
  MessagePanel->SetBorderStyle(bsSingle);
  MessagePanel->SetBevelOuter(bvNone);
  MessagePanel->SetParentBackground(false);
  MessagePanel->SetColor(clInfoBk);
  MessagePanel->SetParent(this);
  MessageImage = new TUiDlgIcon(this);
  MessageImage->SetName("MessageImage");
  MessageImage->SetLeft(8);
  MessageImage->SetTop(7);
  MessageImage->SetParent(MessagePanel);
  MessageLbl = new TUiLabel(this);
  MessageLbl->SetName("MessageLbl");
  MessageLbl->SetBounds(48, 17, MessageLbl->Width(), 16);
  MessageLbl->SetAutoSize(true);
  MessageLbl->SetCaption("%");
  MessageLbl->SetParent(MessagePanel);
  MessageActionLinkLbl = new TUiLinkLabel(this);
  MessageActionLinkLbl->SetName("MessageActionLinkLbl");
  MessageActionLinkLbl->SetBounds(67, 17, MessageActionLinkLbl->Width(), 16);
  MessageActionLinkLbl->SetCaption("%");
  MessageActionLinkLbl->SetURL("%");
  MessageActionLinkLbl->SetVisible(false);
  // LinkURLClick only marks the click as handled; the action behind the link runs from
  // MessageInputSeen.
  MessageActionLinkLbl->OnURLClick = VtMethod<&TDvView::LinkURLClick>(this);
  MessageActionLinkLbl->SetParent(MessagePanel);
  StatusBar = new TUiStatusBar(this);
  StatusBar->SetName("StatusBar");
  StatusBar->SetAlign(alBottom);
  StatusBar->SetHeight(19);
  StatusBar->SetMacBottomBar(true);
  StatusBar->SetAutoHint(false);
  StatusBar->SetParent(this);
  FPostCallbackHandler = new TUiPostCallbackHandler(this);
}

TDvView::~TDvView()
{
  *FAlive = false;
  // A bar still waiting for input holds one count. Keeping it would leave the application's filter
  // installed after the view is gone.
  if (FMessageHooked) TViewEvents::UninstallMessagePanelHooks();
  // The loop walks a copy because UnRegisterPrefs erases from FRegistered.
  for (TPrefs* prefs : std::vector<TPrefs*>(FRegistered)) UnRegisterPrefs(prefs);
  DvWindowMenuChangedList.Remove(VtMethod<&TDvView::DvWindowMenuChanged>(this));
  // Going through the setter also withdraws the free notification from a control that the view
  // does not own.
  SetLastActiveControl(nullptr);
  // Freeing the actions unlinks the menu items and buttons still linked.
  FActions.reset();
}

// The view's own store chooses the kind of actions, and the general store serves views without
// one. Null tells Init to use a plain TActions.
TActionsFactory TDvView::ActionsClass() const
{
  if (TCommands* commands = ViewCommands()) return commands->ActionsClass();
  if (TCommands* general = DvGeneralCommands()) return general->ActionsClass();
  return nullptr;
}

TCommands* TDvView::ViewCommands() const { return CommandsStoreOf(ViewCommandsClass()); }

TPrefs* TDvView::ViewState() const
{
  TVtPersistentClass stateClass = ViewStateClass();
  return stateClass && StateManager ? StateManager->GetInstances(stateClass) : nullptr;
}

// Runs once, with FActions as the mark that it has. The actions must exist before they are bound,
// and the list of dummies before commands are disabled from it.
void TDvView::Init()
{
  if (FActions) return;
  const TActionsFactory factory = ActionsClass();
  // Even without a factory there is an object, so code after Init can count on FActions.
  FActions = factory ? factory() : std::make_unique<TActions>();
  FDummyBound = DvBindHandlers(*FActions, *this);
  // A command without a handler here (its window is not part of this
  // program yet) is disabled rather than doing nothing when chosen; a
  // submenu's action (no handler name) keeps its submenu open to the user.
  for (const std::string& name : FDummyBound)
    if (TUiAction* action = FActions->FindAction(name); action && !action->ExecuteName.empty())
      action->SetEnabled(false);
  // Check for Updates needs a site and the windowed program's dialog.
  if (TUiAction* check = FActions->FindAction("CheckForUpdatesAction")) {
    // Both are needed, a site to ask and a dialog to show; if either is missing the command is
    // hidden and not merely greyed.
    const bool on = !DvUpdateSite().empty() && DvShowUpdatesDialog;
    check->SetVisible(on);
    check->SetEnabled(on);
  }
  // DvShowSnapshotDialog is read here once per view, so a hook set later does not enable the
  // command in views that already exist.
  if (TUiAction* snapshot = FActions->FindAction("SaveSnapshotAction")) snapshot->SetEnabled(DvShowSnapshotDialog != nullptr);
  // The general module answers the window-closing keys for every window.
  if (!DvDefaultIsShortcut) DvDefaultIsShortcut = DvWindowKeysIsShortcut;
  // The destructor removes this entry again; without that the list would call into a freed view.
  DvWindowMenuChangedList.Add(VtMethod<&TDvView::DvWindowMenuChanged>(this));
  // The list reports only changes from now on, so the present state of the windows is applied by
  // hand.
  DvWindowMenuChanged(nullptr);
}

// A remembered control that is being freed is dropped here, so that Enable and ActivateEx never
// focus a dead pointer. The field is cleared directly, as the setter would call into the control
// that is just going away.
void TDvView::Notification(TComponent* AComponent, TOperation Operation)
{
  TView::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FLastActiveControl) FLastActiveControl = nullptr;
}

// Controls owned by the view already report their end to it as their owner. Only foreign ones need
// a free notification, which is withdrawn when another control takes their place.
void TDvView::SetLastActiveControl(TWinControl* Control)
{
  if (Control == FLastActiveControl) return;
  if (FLastActiveControl && FLastActiveControl->Owner() != this) FLastActiveControl->RemoveFreeNotification(this);
  FLastActiveControl = Control;
  if (Control && Control->Owner() != this) Control->FreeNotification(this);
}

bool TDvView::GetActive() const
{
  TViewForm* form = GetForm();
  return form && form->ActiveView == this;
}

TWinControl* TDvView::GetActiveControl() const
{
  // The remembered control comes first: it is set while the view is inactive or disabled, when the
  // form's active control may be something else.
  if (FLastActiveControl) return FLastActiveControl;
  TViewForm* form = GetForm();
  return form ? form->ActiveControl() : nullptr;
}

// True means accepted, not necessarily focused. False is for a null or disabled control, and
// nothing is remembered then.
bool TDvView::ActivateControl(TWinControl* AControl)
{
  if (!AControl || !AControl->Enabled()) return false;
  // Focus moves at once only in an active and enabled view. Otherwise the control is remembered,
  // and ActivateEx or Enable focuses it later.
  if (GetActive() && FDisabledCount == 0)
    TUiFrame::ActivateControl(AControl);
  else
    SetLastActiveControl(AControl);
  return true;
}

// Can run again when the view changes parents: Init, the timer and the menu are each guarded, so
// they are made once.
void TDvView::Parented()
{
  TView::Parented();
  Init();
  if (!FCursorTimer) {
    FCursorTimer = new TTimer(this);
    FCursorTimer->SetEnabled(false);
    // This delay comes before the hourglass. A view enabled again within 150 ms stops the timer
    // first, and its cursor does not flicker.
    FCursorTimer->SetInterval(150);
    FCursorTimer->SetOnTimer(VtMethod<&TDvView::UpdateCursor>(this));
  }
  // The menu marks everything below as done.
  if (Menu) return;
  Menu = new TUiMainMenu(this);
  Menu->SetName("Menu");
  StatusBar->OnMouseDown = VtMethod<&TDvView::ClientDragMouseDown>(this);
  TopDock = new TUiDock(this);
  TopDock->SetName("TopDock");
  TopDock->SetPosition(dpTop);
  TopDock->SetTop(-1);
  TopDock->SetParent(this);
  TopDock->OnDblClick = VtMethod<&TDvView::TitlebarDblClick>(this);
  TopDock->OnMouseDown = VtMethod<&TDvView::ClientDragMouseDown>(this);
  // Needs the bound actions as well as the menu and the dock made just above, because
  // DvCreateControls finds those two through the view.
  DvCreateControls(*FActions, this);
  bool toolbars = false;
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* toolbar = dynamic_cast<TUiToolbar*>(Components(i)); toolbar && toolbar->Parent() == TopDock) {
      toolbar->SetDragMode(dmManual);
      toolbar->OnDblClick = VtMethod<&TDvView::TitlebarDblClick>(this);
      toolbar->OnMouseDown = VtMethod<&TDvView::ClientDragMouseDown>(this);
      toolbars = true;
    }
  // A view without a toolbar (the home view) gives the dock no room.
  if (!toolbars) TopDock->SetHeight(0);
  TopDock->SetTop(0);
  // Stays null in a view whose action tree has no such button.
  DisplayFiltersDropDownBtn = FindComponent("DisplayFiltersDropDownBtn");
  // These menus refresh their changing items on each click, so nothing has to keep them up to date
  // between openings.
  if (TUiSubmenuItem* session = MenuItemNamed("SessionMenu"))
    session->OnClick = VtMethod<&TDvView::SessionListClick>(this);
  if (TUiSubmenuItem* edit = MenuItemNamed("EditMenu")) edit->OnClick = VtMethod<&TDvView::MacEditListClick>(this);
  if (TUiSubmenuItem* window = MenuItemNamed("MacWindowMenu"))
    window->OnClick = VtMethod<&TDvView::MacWindowListClick>(this);
  if (TUiSubmenuItem* workspaces = MenuItemNamed("WorkspaceLoadListItem"))
    workspaces->OnClick = VtMethod<&TDvView::WorkspaceLoadListClick>(this);
  {
    // The toolbars align once, when every command has shown or hidden its
    // control, not after each one.
    ToolbarBeginUpdate();
    const auto aligned = VtOnScopeExit([this] { ToolbarEndUpdate(); });
    UpdateCommands();
  }
  // Subscribing waits for a later pass of the message loop, so notices sent while the view is
  // still being set up do not reach it.
  PostCallback(VtMethod<&TDvView::PostRegisterEx>(this));
}

// Name is the full component name with its ending, such as "SessionMenu". A missing component and
// one that is no submenu both give null.
TUiSubmenuItem* TDvView::MenuItemNamed(std::string_view Name) const
{
  return dynamic_cast<TUiSubmenuItem*>(FindComponent(std::string(Name)));
}

void TDvView::PostRegisterEx(void* /*Sender*/) { RegisterEx(); }

// The stores whose notices this view follows. Each lookup may give null, which RegisterPrefs
// ignores.
void TDvView::RegisterEx()
{
  RegisterPrefs(DvGeneralCommands());
  RegisterPrefs(ViewPrefs());
  if (ViewCommandsClass()) RegisterPrefs(ViewCommands());
  RegisterPrefs(ViewState());
}

// Subscribes once per store, since a second entry would handle each notice twice. FRegistered is
// what the destructor uses to undo it.
void TDvView::RegisterPrefs(TPrefs* APrefs)
{
  if (!APrefs || std::ranges::find(FRegistered, APrefs) != FRegistered.end()) return;
  APrefs->OnPropChanged.Add(VtMethod<&TDvView::PropChanged>(this));
  APrefs->OnPropsChanged.Add(VtMethod<&TDvView::PropsChanged>(this));
  FRegistered.push_back(APrefs);
}

void TDvView::UnRegisterPrefs(TPrefs* APrefs)
{
  const auto it = std::ranges::find(FRegistered, APrefs);
  if (!APrefs || it == FRegistered.end()) return;
  APrefs->OnPropChanged.Remove(VtMethod<&TDvView::PropChanged>(this));
  APrefs->OnPropsChanged.Remove(VtMethod<&TDvView::PropsChanged>(this));
  FRegistered.erase(it);
}

// Saves the program's state, the view's commands and the view's own state, as far as their stores
// exist. The general commands are not saved here.
void TDvView::Close()
{
  TView::Close();
  if (StateManager) GetDvState().Save(true);
  if (ViewCommandsClass())
    if (TCommands* commands = ViewCommands()) commands->Save();
  if (TPrefs* state = ViewState()) state->Save();
}

// --- Activation

void TDvView::Activate()
{
  TView::Activate();
  // Stops a nested call from running ActivateEx inside itself.
  if (FActivating) return;
  if (FDisabledCount != 0) {
    // A disabled view only notes the request, and the last Enable repeats it.
    FPendingActivate = true;
    return;
  }
  FActivating = true;
  // Clears the mark even when ActivateEx throws; otherwise the view could not be activated again.
  auto clear = VtOnScopeExit([this] { FActivating = false; });
  ActivateEx();
}

// Hands the view's settings to the window it shares with other tabs: file drops, cursor and focus.
// Drops stay off while the view is disabled.
void TDvView::ActivateEx()
{
  TViewForm* form = GetForm();
  if (!form) return;
  form->SetAllowDropFiles(FDisabledCount == 0 && FAllowDropFiles);
  form->SetCursor(Cursor());
  if (FLastActiveControl && FDisabledCount == 0) {
    TWinControl* control = FLastActiveControl;
    // The remembered control is used up before it is focused, so GetActiveControl goes back to
    // asking the form. One that cannot take the focus is forgotten as well.
    SetLastActiveControl(nullptr);
    if (control->CanFocus()) form->SetActiveControl(control);
  }
}

void TDvView::Deactivate()
{
  InvalidateTaskbarThumbnail(false);
  // Remembers the focus for the next activation. While the view is disabled, the control saved by
  // Disable is kept instead.
  if (FDisabledCount == 0)
    if (TViewForm* form = GetForm(); form && form->ActiveControl()) SetLastActiveControl(form->ActiveControl());
}

void TDvView::SetAllowDropFiles(bool Value)
{
  // The wish is stored even when the view is inactive or disabled; ActivateEx and SetDisabled pass
  // it to the form later.
  FAllowDropFiles = Value;
  if (GetActive()) GetForm()->SetAllowDropFiles(FDisabledCount == 0 && Value);
}

namespace {

// The deepest shown windowed control under P (client coordinates of Parent).
TWinControl* WinControlAtPoint(TWinControl* Parent, TPoint P)
{
  // Children are tried from the last to the first because later ones lie on top. A child's right
  // and bottom edges do not belong to it.
  for (int i = Parent->ControlCount() - 1; i >= 0; --i) {
    auto* c = dynamic_cast<TWinControl*>(Parent->Controls(i));
    if (!c || !c->Visible() || P.X < c->Left() || P.Y < c->Top() || P.X >= c->Left() + c->Width() ||
        P.Y >= c->Top() + c->Height())
      continue;
    // The point is moved into the child's coordinates: (50, 30) over a child at (40, 20) becomes
    // (10, 10). If nothing deeper is hit, the child itself is the answer.
    TWinControl* deeper = WinControlAtPoint(c, TPoint{P.X - c->Left(), P.Y - c->Top()});
    return deeper ? deeper : c;
  }
  return nullptr;
}

}  // namespace

TWinControl* TDvView::DropFilesControl(int X, int Y) { return WinControlAtPoint(this, TPoint{X, Y}); }

bool TDvView::AppCommandRun(int Command)
{
  // The base class gets command 27 as well when the help action is missing or did not run.
  if (Command == 27 && FActions)
    if (TUiAction* help = FActions->FindAction("HelpContentsAction"); help && help->Execute()) return true;
  return TView::AppCommandRun(Command);
}

bool TDvView::IsShortcut(std::uint16_t Key, TShiftState Shift)
{
  if (TView::IsShortcut(Key, Shift)) return true;
  // The shortcuts of the view's actions rest while it is disabled.
  if (FActions && FDisabledCount == 0 && FActions->List.IsShortCut(Key, Shift)) return true;
  TDvPrefs* prefs = ViewPrefs();
  if (!prefs) return false;
  const TShortCut shortcut = VtShortcut(Key, Shift);
  // A workspace without a shortcut also holds zero. Without this test a key that gives no shortcut
  // would match it and restore that workspace.
  if (shortcut == 0) return false;
  const TWorkspaceList& workspaces = prefs->Workspaces();
  for (int i = 0; i < workspaces.GetCount(); ++i)
    if (workspaces.GetItems(i)->ShortCut() == shortcut) {
      DvWorkspaceRestore(*workspaces.GetItems(i));
      return true;
    }
  return false;
}

// --- Enabling and disabling

void TDvView::Disable()
{
  // Calls nest and only the first changes anything. The focused control is noted before
  // SetDisabled takes the input away, and one that is already remembered is kept.
  if (FDisabledCount == 0) {
    if (!FLastActiveControl) SetLastActiveControl(GetActiveControl());
    SetDisabled(true);
  }
  ++FDisabledCount;
}

void TDvView::Enable()
{
  if (FDisabledCount == 0) return;
  // After two Disable calls the first Enable leaves a count of 1 and the view stays disabled; the
  // second does the work. Extra calls were turned away above.
  if (--FDisabledCount != 0) return;
  // The count is already zero here, which UpdateCursor needs to choose the normal cursor.
  SetDisabled(false);
  // In an inactive view the control stays remembered until ActivateEx runs.
  if (GetActive() && FLastActiveControl) {
    TWinControl* control = FLastActiveControl;
    SetLastActiveControl(nullptr);
    if (control->CanFocus()) GetForm()->SetActiveControl(control);
  }
  if (FPendingActivate) {
    // Cleared before the call, so that one noted request leads to one activation.
    FPendingActivate = false;
    Activate();
  }
}

// Switches the menu, input, cursor timer and file drops together. Disable and Enable call it just
// for the outermost pair.
void TDvView::SetDisabled(bool Value)
{
  if (Menu)
    for (int i = 0; i < Menu->Items()->Count(); ++i) Menu->Items()->Items(i)->SetEnabled(!Value);
  UiCocoaInputDisable(this, Value);
  if (TopDock) UiCocoaInputDisable(TopDock, Value);
  // Enabling restores the cursor at once, while disabling only starts the timer, so the hourglass
  // comes late and goes immediately.
  if (!Value) UpdateCursor(nullptr);
  if (FCursorTimer) FCursorTimer->SetEnabled(Value);
  if (GetActive()) GetForm()->SetAllowDropFiles(!Value && FAllowDropFiles);
}

// Called by the timer and, with a null Sender, directly. The timer stops itself on its first tick
// and so fires once per disabling.
void TDvView::UpdateCursor(void* Sender)
{
  if (Sender && Sender == FCursorTimer) FCursorTimer->SetEnabled(false);
  SetCursor(FDisabledCount == 0 ? crDefault : crHourGlass);
  if (GetActive()) GetForm()->SetCursor(Cursor());
}

// --- Modal dialogs over the window

void TDvView::ModalStarted()
{
  TView::ModalStarted();
  TViewForm* form = GetForm();
  // Only the first dialog over the window prepares the edit commands; those opened on top of it
  // find them ready.
  if (!form || form->ModalCount() != 1 || !FActions) return;
  // Edit commands that the view hides are shown, disabled, while a dialog is open.
  // MacEditListClick skips hidden items and bridges disabled ones, so this is what lets the menu
  // act on the dialog's text fields.
  for (std::string_view name : {"UndoAction", "RedoAction", "CutAction", "CopyAction", "PasteAction"})
    if (TUiAction* action = FActions->FindAction(name); action && !action->Visible()) {
      FForcedVisibleActions.push_back(action);
      action->SetEnabled(false);
      action->SetVisible(true);
    }
}

void TDvView::ModalFinished()
{
  TView::ModalFinished();
  TViewForm* form = GetForm();
  // With another dialog still open, the commands are needed a while longer.
  if (form && form->ModalCount() != 0) return;
  // Only the actions that ModalStarted made visible are hidden, so the view's own visible commands
  // are left alone.
  for (TUiAction* action : FForcedVisibleActions) {
    action->SetVisible(false);
    action->SetEnabled(false);
  }
  FForcedVisibleActions.clear();
}

// --- Deferred calls

void TDvView::PostCallback(const TVtMethodEvent<>& Event) { FPostCallbackHandler->PostCallback(Event); }
void TDvView::PostCallback(const TVtMethodEvent<void*>& Event, void* Data)
{
  FPostCallbackHandler->PostCallback(Event, Data);
}
void TDvView::PostCallback(std::function<void()> Proc) { FPostCallbackHandler->PostCallback(std::move(Proc)); }

// --- Settings notices

void TDvView::PropChanged(void* Sender, std::int32_t Index)
{
  // Only a mark is set here. PropsChanged does the work, so several changes lead to one refresh.
  if (Sender == ViewPrefs() && Index == TDvPrefs::ipToolbarShowCaptions) Needs.Include(needViewToolbars);
  // Sender is tested for null first because a missing store also gives null, and the two would
  // compare equal.
  if (Index == 0 && Sender && (Sender == DvGeneralCommands() || (ViewCommandsClass() && Sender == ViewCommands())))
    Needs.Include(needViewCommands);
}

void TDvView::PropsChanged(void* Sender)
{
  // The view may update commands and toolbars in this call; holding the layout makes the controls
  // align once at the end.
  ToolbarBeginUpdate();
  auto end = VtOnScopeExit([this] { ToolbarEndUpdate(); });
  PropsChangedEx(Sender);
}

void TDvView::WndProc(TLMessage& Message)
{
  TView::WndProc(Message);
  // A change of style goes the way of a settings notice. Its sender is not null, so by itself it
  // marks no needs in PropsChangedEx.
  if (Message.Msg == CM_STYLECHANGED) PropsChanged(&ThemeServices());
}

void TDvView::PropsChangedEx(void* Sender)
{
  // A null Sender stands for "everything may have changed" and forces both refreshes.
  if (!Sender) {
    Needs.Include(needViewCommands);
    Needs.Include(needViewToolbars);
  }
  if (Needs.Contains(needViewCommands)) UpdateCommands();
  if (Needs.Contains(needViewToolbars)) {
    const bool captions = ViewPrefs() && ViewPrefs()->Bools(TDvPrefs::ipToolbarShowCaptions);
    // Covers toolbars in whichever dock they sit, where Parented's loop looks at TopDock alone.
    for (int i = 0; i < ComponentCount(); ++i)
      if (auto* toolbar = dynamic_cast<TUiToolbar*>(Components(i));
          toolbar && dynamic_cast<TUiDock*>(toolbar->Parent()))
        toolbar->SetUseShortCaptions(captions);
    ++FToolbarRefreshCount;
    Needs.Exclude(needViewToolbars);
  }
}

void TDvView::AssignCommands(const TCommands& Commands)
{
  if (FActions) Commands.AssignTo(*FActions, TUiCommandsRoot(*this));
}

// Brings the actions up to date in a fixed order: first their master actions, then the general
// store, then the view's own, which thus has the last word where both set the same thing. Missing
// shortcuts are taken from the masters at the end.
void TDvView::UpdateCommands()
{
  std::vector<TUiAction*> linked;
  if (FActions)
    for (TUiAction* action : FActions->Actions())
      if (action->Master()) {
        action->FollowMaster();
        // Remembered for the last step, which has to wait until the stores have set their
        // shortcuts.
        linked.push_back(action);
      }
  UpdateDvCommands();
  if (ViewCommandsClass())
    if (TCommands* commands = ViewCommands()) AssignCommands(*commands);
  // After the commands store: a shortcut of the action's own stays.
  for (TUiAction* action : linked)
    if (action->Master() && action->ShortCut() == 0) action->SetShortCut(action->Master()->ShortCut());
  Needs.Exclude(needViewCommands);
}

void TDvView::UpdateDvCommands()
{
  if (TCommands* general = DvGeneralCommands()) AssignCommands(*general);
}

// Calls nest and the outermost pair does the work. Both ends visit the toolbars that exist at that
// moment, so none should be made in between: it would get an EnableAlign without its DisableAlign.
void TDvView::ToolbarBeginUpdate()
{
  if (FToolbarUpdates++ != 0) return;
  DisableAlign();
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* toolbar = dynamic_cast<TUiToolbar*>(Components(i))) toolbar->DisableAlign();
}

void TDvView::ToolbarEndUpdate()
{
  // A call without a begin is ignored, and inner calls only count down.
  if (FToolbarUpdates == 0 || --FToolbarUpdates != 0) return;
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* toolbar = dynamic_cast<TUiToolbar*>(Components(i))) toolbar->EnableAlign();
  // The view comes last, so that it aligns once the toolbars may settle again.
  EnableAlign();
}

// --- Message bar

int TDvView::MessagePanelTop() { return ClientHeight() - MessagePanel->Height() - StatusBar->Height(); }

bool TDvView::MessageShowing() const { return MessagePanel->Visible(); }

// Shows Text above the status bar, with a link if LinkCaption is not empty. A message that is
// already showing is replaced in place.
void TDvView::ShowMessage(const std::string& Text, TMsgDlgType MsgType, const std::string& LinkCaption,
                          TNotifyEvent OnLinkClick)
{
  // Indexed by MsgType, so the order has to follow the values of TMsgDlgType: warning, error,
  // information, confirmation, custom.
  static constexpr TUiDlgIconType icons[] = {diWarning, diError, diInformation, diConfirmation, diNone};
  MessageImage->SetIconType(icons[MsgType]);
  std::string doubled;
  // A single '&' would be taken as the mark of an access key. "A & B" is therefore set as "A && B"
  // and shown as it was written.
  for (const char c : Text) {
    doubled += c;
    if (c == '&') doubled += '&';
  }
  MessageLbl->SetCaption(doubled);
  MessageActionLinkLbl->SetVisible(!LinkCaption.empty());
  // The label sizes itself to its text, so its caption must be set before its width can place the
  // link.
  MessageActionLinkLbl->SetLeft(MessageLbl->Left() + MessageLbl->Width() + 8);
  MessageActionLinkLbl->SetCaption(LinkCaption);
  FLinkClick = OnLinkClick;
  // A hide posted for the message before this one compares the number, finds it changed and leaves
  // the new message alone.
  ++FMessageSerial;
  VtBeep();
  // The bar already holds its count on the filter. Installing again would leave one count too
  // many, which a single uninstall could not take back.
  if (FMessageHooked) return;
  TViewEvents::InstallMessagePanelHooks();
  FMessageHooked = true;
  DisableAlign();
  auto resume = VtOnScopeExit([this] { EnableAlign(); });
  // Both bars are aligned to the bottom, so the panel is placed above the status bar before it
  // appears. With heights 47 and 19 in a view 600 high its top is 534.
  MessagePanel->SetTop(MessagePanelTop());
  MessagePanel->SetVisible(true);
}

void TDvView::HideMessagePanel()
{
  // The count is given back only if it is still held. When the call comes from MessageInputSeen's
  // posted hide it has been returned already.
  if (FMessageHooked) {
    FMessageHooked = false;
    TViewEvents::UninstallMessagePanelHooks();
  }
  MessagePanel->SetVisible(false);
}

// Reports the click as handled and does nothing else: FLinkClick is called from MessageInputSeen,
// which knows where the click fell.
void TDvView::LinkURLClick(void* /*Sender*/, const std::string& /*URL*/, bool& Handled) { Handled = true; }

void TDvView::MessageInputSeen(TDvForm& Form, TPoint ScreenPos)
{
  if (!FMessageHooked) return;
  // Cleared at once, because the filter can see one key press or click several times on its way
  // through window and widget; repeats end at the test above.
  FMessageHooked = false;
  // The hide is posted; a message shown before it runs stays.
  const int serial = FMessageSerial;
  // The calls below are posted to the form, which can outlive this view. The weak reference
  // expires with the view, and the call then does nothing.
  std::weak_ptr<bool> alive = FAlive;
  if (FLinkClick && MessageActionLinkLbl->Visible()) {
    // BoundsRect is relative to the label's parent, so the screen position is first brought into
    // the panel's coordinates.
    const TPoint p = MessagePanel->ScreenToClient(ScreenPos);
    if (PtInRect(MessageActionLinkLbl->BoundsRect(), p)) {
      // Copied now, since a message shown before the posted call runs would replace FLinkClick.
      const TNotifyEvent click = FLinkClick;
      TUiLinkLabel* link = MessageActionLinkLbl;
      // The hide is posted before the click, so a message that the link's handler shows is not
      // taken away again.
      Form.PostCallback([alive, this, serial] {
        if (!alive.expired() && FMessageSerial == serial) HideMessagePanel();
      });
      Form.PostCallback([alive, click, link] {
        if (!alive.expired()) click(link);
      });
      TViewEvents::UninstallMessagePanelHooks();
      return;
    }
  }
  Form.PostCallback([alive, this, serial] {
    if (!alive.expired() && FMessageSerial == serial) HideMessagePanel();
  });
  TViewEvents::UninstallMessagePanelHooks();
}

void TDvView::TitlebarDblClick(void* Sender)
{
  if (TViewForm* form = GetForm()) form->TitlebarDblClick(Sender);
}

void TDvView::ClientDragMouseDown(void* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)
{
  if (TViewForm* form = GetForm()) form->ClientDragMouseDown(Sender, Button, Shift, X, Y);
}

// ---------------------------------------------------------------------------
// Windows and tabs

namespace {

// A window-modal widget counts as a sheet. Form must not be null; a form without a widget yet
// gives false.
bool FormIsSheet(const TCustomForm* Form)
{
  const QWidget* widget = Form->Widget();
  return widget && widget->windowModality() == Qt::WindowModal;
}

// The program's windows in a stable order: the main windows in creation
// order, then the other forms of the screen.
std::vector<TCustomForm*> ViewProgramWindows()
{
  // Callers walk this copy, so raising or closing windows on the way does not disturb their loop.
  std::vector<TCustomForm*> result;
  for (TViewForm* form : OpenViewForms()) result.push_back(form);
  // View windows are on the screen's list too, so the search keeps them from being listed twice.
  for (int i = 0; i < DvScreenFormCount(); ++i)
    if (TCustomForm* form = DvScreenForm(i); form && std::ranges::find(result, form) == result.end())
      result.push_back(form);
  return result;
}

bool AnyModalRuns()
{
  // Dialogs may be counted by the application or by the window they belong to, so both have to be
  // asked.
  if (DvApplication && DvApplication->ModalCount() > 0) return true;
  for (TViewForm* form : OpenViewForms())
    if (form->ModalCount() > 0) return true;
  return false;
}

void CloseAllProgramWindows()
{
  // Hidden windows, sheets, modal forms and windows with a dialog open are left as they are. Each
  // close is posted, so the command that asked for it can finish even when its own window is among
  // them.
  for (TCustomForm* form : ViewProgramWindows())
    if (form->Visible() && !FormShowsModal(form) && !FormIsSheet(form) && !form->FormState().Contains(fsModal))
      if (auto* dv = dynamic_cast<TDvForm*>(form)) dv->PostCallback([dv] { dv->Close(); });
}

void CloseOtherTabs(TViewForm& Form)
{
  const int active = Form.GetActiveTabIndex();
  // Going from the last tab down keeps the lower indices valid while tabs disappear. With four
  // tabs and tab 1 active it closes 3, 2 and 0.
  for (int i = Form.GetTabCount() - 1; i >= 0; --i)
    if (i != active) Form.CloseTab(i);
}

bool FormHasTabs(const TCustomForm* Form)
{
  auto* view = dynamic_cast<const TViewForm*>(Form);
  return view && view->GetTabCount() > 1;
}

}  // namespace

// Brings another window to the front and returns it, or null when there is none to go to. Hidden
// and minimized windows and forms that are no TDvForm are passed over.
TCustomForm* WindowNext(int Delta)
{
  const std::vector<TCustomForm*> windows = ViewProgramWindows();
  const int count = static_cast<int>(windows.size());
  if (count == 0) return nullptr;
  TCustomForm* active = Screen ? Screen->ActiveCustomForm() : nullptr;
  const auto at = std::ranges::find(windows, active);
  // An active form that is not in the list, or no active form, makes the search start from the
  // first window.
  int index = at == windows.end() ? 0 : static_cast<int>(at - windows.begin());
  for (int step = 0; step < count; ++step) {
    // Delta is subtracted, so 1 walks backwards through the list: of three windows with the first
    // active, it tries index 2. Adding count before the second remainder corrects the negative
    // result C++ gives for -1 % 3.
    index = ((index - Delta) % count + count) % count;
    TCustomForm* form = windows[static_cast<std::size_t>(index)];
    // Back at the active window, there is no other one to show.
    if (form == active) return nullptr;
    if (form->Visible() && form->WindowState() != wsMinimized && dynamic_cast<TDvForm*>(form)) {
      BringWindowToFront(form);
      return form;
    }
  }
  return nullptr;
}

void TabNext(int Delta)
{
  TViewForm* form = DvActiveViewForm();
  if (!form || form->GetTabCount() == 0) return;
  const int count = form->GetTabCount();
  // Wraps at both ends: with three tabs, 1 from tab 2 gives 0 and -1 from tab 0 gives 2.
  const int index = ((form->GetActiveTabIndex() + Delta) % count + count) % count;
  form->SetActiveView(form->GetViews(index));
}

// Init installs this as the default shortcut handler when there is none. True means that the key
// was used up.
bool DvWindowKeysIsShortcut(std::uint16_t Key, TShiftState Shift)
{
  TCustomForm* form = Screen ? Screen->ActiveCustomForm() : nullptr;
  if (!form) return false;
  // A dialog anywhere in the program counts, not just one over this form, because the choice of
  // command depends on it.
  const bool modal = FormShowsModal(form) || form->FormState().Contains(fsModal) || AnyModalRuns();
  switch (DvCloseCommandForKey(Key, Shift, FormHasTabs(form), modal)) {
    case dccNone: return false;
    case dccCloseAllWindows: CloseAllProgramWindows(); break;
    case dccCloseWindow: form->Close(); break;
    case dccCloseTab: {
      auto* view = static_cast<TViewForm*>(form);  // only a view window has tabs
      view->CloseTab(view->GetActiveTabIndex());
      break;
    }
    case dccCloseOtherTabs: CloseOtherTabs(*static_cast<TViewForm*>(form)); break;
  }
  return true;
}

void TDvView::TabNewExecute(void* /*Sender*/)
{
  // While a dialog runs over the active window no tab is added to it, and a new window opens
  // instead.
  TViewForm* form = DvActiveViewForm();
  if (form && form->ModalCount() == 0)
    form->AddTab(nullptr, -1, false);
  else
    new TViewForm(nullptr, false, 0);
}

void TDvView::WindowNewExecute(void* /*Sender*/) { new TViewForm(nullptr, false, 0); }

void TDvView::SessionKindNewExecute(void* Sender)
{
  // The pointer is read as a TComponent, so that is what the caller has to pass. A component that
  // is no action ends the call.
  const auto* action = dynamic_cast<const TUiAction*>(static_cast<TComponent*>(Sender));
  if (!action) return;
  // Class points at a variable, and a kind whose variable is still null is passed over. The
  // action's name picks the kind: "TextCompareNewAction" belongs to the Id "TextCompare".
  for (const TDvSessionKindNew& kind : DvSessionKindsNew())
    if (*kind.Class && action->Name() == std::string(kind.Id) + "NewAction") {
      TView* active = DvActiveView();
      SessionViewNew(*kind.Class, active ? active : this, false, false);
      return;
    }
}

void TDvView::SessionOpenExecute(void* /*Sender*/)
{
  TViewForm* form = DvActiveViewForm();
  // A tab is used only with the preference set and no dialog over the active window; otherwise the
  // view opens in a window of its own.
  if (form && form->ModalCount() == 0 && ViewPrefs() && ViewPrefs()->Bools(TDvPrefs::ipViewNewTab)) {
    form->AddTab(nullptr, -1, false);
    BringWindowToFront(form);
  } else {
    BringWindowToFront(new TViewForm(nullptr, false, 0));
  }
}

void TDvView::CloseTabExecute(void* /*Sender*/)
{
  // Never under a dialog: the window's menu also answers the dialog's keys.
  if (TViewForm* form = DvActiveViewForm(); form && form->GetTabCount() > 0 && form->ModalCount() == 0)
    form->CloseTab(form->GetActiveTabIndex());
}

void TDvView::ExitExecute(void* /*Sender*/) { DvExit(); }

void TDvView::WorkspaceLoadListExecute(void* Sender) { WorkspaceLoadListClick(Sender); }

void TDvView::EditTextFileExecute(void* /*Sender*/)
{
  // The command does nothing while no class for text editing sessions is set.
  if (!TextEditSessionClass) return;
  TFileSessionData data;
  data.SessionClass = TextEditSessionClass;
  FileViewNew(data, DvActiveView(), nullptr, false);
}

void TDvView::ViewPatchExecute(void* /*Sender*/)
{
  if (!TextPatchSessionClass) return;
  TView* owner = DvActiveView();
  auto* dialog = new TDvOpenDialog(owner ? static_cast<TComponent*>(owner) : this);
  dialog->Autorelease();
  dialog->SetDefaultExt("patch");
  dialog->SetFilter(FilterOf(VtLoadResString(SDvPatchFiles), "*.diff;*.patch"));
  dialog->SetOptions(TOpenOptions{ofAllowMultiSelect});
  // The answer comes later through this callback, so the dialog has to live on after the method
  // returns and is captured as a pointer.
  dialog->ExecuteAsync([dialog](bool Accepted) {
    if (!Accepted) return;
    // Each chosen file gets a patch session of its own. The active view is asked for every time,
    // since opening one file may have changed it.
    for (int i = 0; i < dialog->Files().Count(); ++i) {
      TFileSessionData data;
      data.SessionClass = TextPatchSessionClass;
      data.Specs[fsLeft] = dialog->Files().Strings(i);
      FileViewNew(data, DvActiveView(), nullptr, false);
    }
  });
}

void TDvView::MacWindowMinimizeExecute(void* /*Sender*/)
{
  if (auto* form = DvActiveForm()) form->SetWindowState(wsMinimized);
}

void TDvView::MacWindowMinimizeAllExecute(void* /*Sender*/)
{
  for (TViewForm* form : OpenViewForms())
    if (form->ModalCount() == 0) form->SetWindowState(wsMinimized);
}

void TDvView::MacWindowZoomExecute(void* /*Sender*/)
{
  if (auto* form = DvActiveForm())
    form->SetWindowState(form->WindowState() == wsMaximized ? wsNormal : wsMaximized);
}

void TDvView::MacWindowZoomAllExecute(void* /*Sender*/)
{
  // Only windows in their normal state are enlarged, so minimized ones stay down.
  for (TViewForm* form : OpenViewForms())
    if (form->WindowState() == wsNormal) form->SetWindowState(wsMaximized);
}

void TDvView::MacWindowNextExecute(void* /*Sender*/) { WindowNext(1); }
void TDvView::MacWindowPrevExecute(void* /*Sender*/) { WindowNext(-1); }

void TDvView::MacWindowActivateAllExecute(void* /*Sender*/)
{
  for (TCustomForm* form : ViewProgramWindows())
    if (form->Visible()) BringWindowToFront(form);
}

void TDvView::MacWindowArrangeAllExecute(void* /*Sender*/)
{
  // Cascades the windows from 1 by 24, at 1, 25, 49 and so on, keeping their sizes. Hidden and
  // minimized ones are skipped and take up no step.
  int at = 1;
  for (TCustomForm* form : ViewProgramWindows()) {
    if (!form->Visible() || form->WindowState() == wsMinimized) continue;
    form->SetBounds(at, at, form->Width(), form->Height());
    BringWindowToFront(form);
    at += 24;
  }
}

void TDvView::TabNextExecute(void* /*Sender*/) { TabNext(1); }
void TDvView::TabPrevExecute(void* /*Sender*/) { TabNext(-1); }

void TDvView::MacTabToWindowExecute(void* /*Sender*/)
{
  // A window with a single tab is already what this command would make.
  if (TViewForm* form = DvActiveViewForm(); form && form->GetTabCount() > 1) form->MoveTabToForm(-1, nullptr);
}

void TDvView::MacWindowMergeAllExecute(void* /*Sender*/)
{
  TViewForm* target = nullptr;
  // The target is the first view window on the screen's list that is not closing and has no dialog
  // open.
  for (int i = 0; i < DvScreenFormCount() && !target; ++i)
    if (auto* form = dynamic_cast<TViewForm*>(DvScreenForm(i)); form && !form->Closing() && form->ModalCount() == 0)
      target = form;
  if (!target) return;
  for (TViewForm* form : OpenViewForms()) {
    // Windows with a dialog keep their tabs. From the others tab 0 is moved again and again, as
    // the rest shift down after each move, until none is left or the window starts closing.
    if (form == target || form->ModalCount() != 0) continue;
    while (form->GetTabCount() > 0 && !form->Closing()) form->MoveTabToForm(0, target);
  }
  BringWindowToFront(target);
}

void TDvView::HelpContentsExecute(void* /*Sender*/)
{
  if (auto* form = DvActiveForm())
    form->InvokeHelpTopic("index");
  else if (TViewForm* own = GetForm())
    own->InvokeHelpTopic("index");
}

void TDvView::ContextHelpExecute(void* /*Sender*/)
{
  if (TViewForm* form = DvActiveViewForm())
    form->InvokeHelp();
  else
    HelpContentsExecute(nullptr);
}

void TDvView::VisitSiteExecute(void* /*Sender*/) { DvOpenMakerURL(DvMakerWebAddress()); }
void TDvView::SupportExecute(void* /*Sender*/) { DvShowDlgAsync<TSupportDialog>(); }

void TDvView::ExportExecute(void* /*Sender*/) { DvShowDlgAsync<TExportDialog>(); }
void TDvView::AboutExecute(void* /*Sender*/) { DvShowDlgAsync<TAboutDialog>(); }
void TDvView::ImportExecute(void* /*Sender*/) { DvShowDlgAsync<TImportDialog>(); }
void TDvView::RestoreExecute(void* /*Sender*/) { DvShowDlgAsync<TRestoreDialog>(); }
void TDvView::FileFormatManagerExecute(void* /*Sender*/) { DvShowDlgAsync<TFileFormatManagerDialog>(); }
void TDvView::WorkspaceManagerExecute(void* /*Sender*/) { DvShowDlgAsync<TWorkspaceManagerDialog>(); }
void TDvView::WorkspaceSaveAsExecute(void* /*Sender*/) { DvShowDlgAsync<TWorkspaceSaveAsDialog>(); }

void TDvView::ProfileManagerExecute(void* /*Sender*/) { DvShowDlgAsync<TProfileManagerDialog>(); }

void TDvView::ProgramOptionsExecute(void* /*Sender*/) { DvShowDlgAsync<TProgOptionsDialog>(); }

void TDvView::CheckForUpdatesExecute(void* /*Sender*/)
{
  if (DvShowUpdatesDialog) DvShowUpdatesDialog(nullptr, {});
}
// Set from outside; while it is null the command does nothing.
TDvShowSnapshotDialogProc DvShowSnapshotDialog = nullptr;

void TDvView::SaveSnapshotExecute(void* /*Sender*/)
{
  if (DvShowSnapshotDialog) DvShowSnapshotDialog(DvActiveView());
}

void TDvView::DownloadClick(void* /*Sender*/) { DvOpenMakerURL(DvMakerWebAddress()); }

// Receives the session's class name and long name. DvSetMRUSession does nothing while it is empty.
std::function<void(const std::string&, const std::string&)> DvSetMRUSessionEx;

void DvSetMRUSession(const TSession& Session)
{
  // Sessions opened while a workspace is loading are not recorded, so restoring one leaves the
  // list of recent sessions alone.
  if (!DvSetMRUSessionEx || WorkspaceLoading) return;
  // Both must hold to skip it: a session with a name is recorded although empty, and one with
  // content although unnamed.
  if (Session.GetUnnamed() && Session.GetIsEmpty()) return;
  if (TDvPrefs* prefs = ViewPrefs(); prefs && prefs->Bools(TDvPrefs::ipHomeMRUSessionOnly)) return;
  DvSetMRUSessionEx(std::string(Session.ClassType()->ClassName), Session.LongName());
}

void TDvView::DvWindowMenuChanged(void* /*Sender*/)
{
  if (!FActions) return;
  TDvForm* active = DvActiveForm();
  // Null when the active form is a dialog or another form without tabs; the tab commands are then
  // hidden.
  auto* main = dynamic_cast<TViewForm*>(active);
  const bool any = DvScreenFormCount() > 0;
  const bool tabs = main && main->GetTabCount() > 1 && main->ModalCount() == 0;
  const bool sizeable = active && active->BorderStyle() == bsSizeable;
  // One value decides both visibility and enabled state. The names must match the actions, and
  // names that the view does not have are passed over.
  const std::pair<std::string_view, bool> states[] = {
      {"MacWindowMinimizeAction", sizeable},  {"MacWindowMinimizeAllAction", any},
      {"MacWindowZoomAllAction", any},        {"MacWindowZoomAction", sizeable},
      {"MacWindowNextAction", active},        {"MacWindowPrevAction", active},
      {"MacWindowActivateAllAction", active}, {"MacWindowArrangeAllAction", active},
      {"TabNextAction", tabs},                {"TabPrevAction", tabs},
      {"MacTabToWindowAction", tabs},         {"MacWindowMergeAllAction", OpenViewForms().size() > 1},
  };
  for (const auto& [name, on] : states)
    if (TUiAction* action = FActions->FindAction(name)) {
      action->SetVisible(on);
      action->SetEnabled(on);
    }
  // The loop has just set the visibility anew, so the general store's settings are applied on top
  // once more. On the first call from Init there is no menu yet, and Parented does this at its
  // end.
  if (Menu) UpdateDvCommands();
}

// ---------------------------------------------------------------------------
// Dynamic menus

namespace {

// Items added while a menu opens carry one of these group names, so that UiClearDyn can take out
// its own group before the next filling and leave fixed items alone.
constexpr std::string_view CloseGroup = "MacClose";
constexpr std::string_view WindowGroup = "MacWindow";
constexpr std::string_view WorkspaceGroup = "WorkspaceLoad";

// Gives -1 when no item has the action; items without an action are passed over.
int IndexOfActionItem(const TMenuItem& Menu, std::string_view ActionName)
{
  for (int i = 0; i < Menu.Count(); ++i)
    if (TBasicAction* action = Menu.Items(i)->Action(); action && action->Name() == ActionName) return i;
  return -1;
}

}  // namespace

void TDvView::SessionListClick(void* Sender)
{
  auto* menu = static_cast<TMenuItem*>(Sender);
  // The old items go first; left in, they would appear twice and shift the positions looked up
  // below.
  UiClearDyn(*menu, CloseGroup);
  TCustomForm* form = Screen ? Screen->ActiveCustomForm() : nullptr;
  const bool multi = FormHasTabs(form);
  const bool modal = form && (FormShowsModal(form) || AnyModalRuns());
  // The items go right after the Close Tab item. Without it they go two places on from Save
  // Workspace As, and without that to the end of the menu.
  int at = IndexOfActionItem(*menu, "CloseTabAction");
  if (at >= 0)
    ++at;
  else if ((at = IndexOfActionItem(*menu, "WorkspaceSaveAsAction")) >= 0)
    at += 2;
  else
    at = menu->Count();
  // The step of two can pass the end: with that item last, at index 5 of 6, it gives 7, which
  // becomes 6.
  at = std::min(at, menu->Count());
  TUiMenuItem* others = UiAddDyn(*menu, CloseGroup, VtLoadResString(SDvCloseOtherTabs), {},
                                 VtMethod<&TDvView::CloseOtherTabsClick>(this), 0, at++);
  others->SetShortCut(VtShortcut('W', TShiftState{ssAlt, ssCtrl}));
  others->SetEnabled(multi && !modal);
  TUiMenuItem* window = UiAddDyn(*menu, CloseGroup, VtLoadResString(SDvCloseWindow), {},
                                 VtMethod<&TDvView::CloseWindowClick>(this), 0, at++);
  window->SetShortCut(VtShortcut('W', TShiftState{ssShift, ssCtrl}));
  window->SetEnabled(form && !modal);
  TUiMenuItem* all = UiAddDyn(*menu, CloseGroup, VtLoadResString(SDvCloseAllWindows), {},
                              VtMethod<&TDvView::CloseAllWindowsClick>(this), 0, at++);
  all->SetShortCut(VtShortcut('W', TShiftState{ssShift, ssAlt, ssCtrl}));
  // Stays available while a dialog runs, as CloseAllProgramWindows passes over the windows that
  // are busy.
  all->SetEnabled(form != nullptr);
  // A line is added only where an ordinary item follows, so no two lines meet and none ends the
  // menu.
  if (at < menu->Count() && !menu->Items(at)->IsLine()) UiAddDynSeparator(*menu, CloseGroup, at);
}

void TDvView::CloseWindowClick(void* /*Sender*/)
{
  if (TCustomForm* form = Screen ? Screen->ActiveCustomForm() : nullptr) form->Close();
}

void TDvView::CloseAllWindowsClick(void* /*Sender*/) { CloseAllProgramWindows(); }

void TDvView::CloseOtherTabsClick(void* /*Sender*/)
{
  if (TViewForm* form = DvActiveViewForm()) CloseOtherTabs(*form);
}

// The Edit menu bridge: a disabled edit command acts on the focused text
// widget of a dialog or control and takes its enabled state.
namespace {

// The values index EditActionNames and travel in the menu items' Tag, so both lists must keep the
// same order and erUndo and erSelectAll must remain first and last.
enum TEditRequest : std::uint8_t { erUndo, erRedo, erCut, erCopy, erPaste, erSelectAll };
constexpr std::string_view EditActionNames[] = {"UndoAction", "RedoAction",  "CutAction",
                                                "CopyAction", "PasteAction", "SelectAllAction"};

bool ClipboardHasText()
{
  const QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard && !clipboard->text().isEmpty();
}

// Whether the focused widget can do Request; false when it is no text widget.
bool EditCan(QWidget* Widget, TEditRequest Request)
{
  // A line edit answers for itself, while the two multi-line editors are asked through their
  // document below.
  if (auto* line = qobject_cast<QLineEdit*>(Widget)) {
    const bool writable = !line->isReadOnly();
    switch (Request) {
    case erUndo: return writable && line->isUndoAvailable();
    case erRedo: return writable && line->isRedoAvailable();
    // Text hidden by a password echo mode can be neither cut nor copied, so those items are
    // greyed.
    case erCut: return writable && line->hasSelectedText() && line->echoMode() == QLineEdit::Normal;
    case erCopy: return line->hasSelectedText() && line->echoMode() == QLineEdit::Normal;
    case erPaste: return writable && ClipboardHasText();
    case erSelectAll: return !line->text().isEmpty();
    }
  }
  QTextDocument* document = nullptr;
  bool writable = false, selected = false;
  if (auto* text = qobject_cast<QTextEdit*>(Widget)) {
    document = text->document();
    writable = !text->isReadOnly();
    selected = text->textCursor().hasSelection();
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(Widget)) {
    document = plain->document();
    writable = !plain->isReadOnly();
    selected = plain->textCursor().hasSelection();
  }
  // Reached for a null focus too, since the casts accept null. Nothing can then be done and the
  // menu item is greyed.
  if (!document) return false;
  switch (Request) {
  case erUndo: return writable && document->isUndoAvailable();
  case erRedo: return writable && document->isRedoAvailable();
  case erCut: return writable && selected;
  case erCopy: return selected;
  case erPaste: return writable && ClipboardHasText();
  case erSelectAll: return !document->isEmpty();
  }
  return false;
}

void EditDo(QWidget* Widget, TEditRequest Request)
{
  // The three editor classes have equally named functions but share no base that declares them
  // all, so a generic lambda is instantiated for each.
  auto run = [Request](auto* w) {
    switch (Request) {
    case erUndo: w->undo(); break;
    case erRedo: w->redo(); break;
    case erCut: w->cut(); break;
    case erCopy: w->copy(); break;
    case erPaste: w->paste(); break;
    case erSelectAll: w->selectAll(); break;
    }
  };
  if (auto* line = qobject_cast<QLineEdit*>(Widget))
    run(line);
  else if (auto* text = qobject_cast<QTextEdit*>(Widget))
    run(text);
  else if (auto* plain = qobject_cast<QPlainTextEdit*>(Widget))
    run(plain);
}

}  // namespace

void TDvView::MacEditListClick(void* Sender)
{
  auto* menu = static_cast<TMenuItem*>(Sender);
  QWidget* focus = QApplication::focusWidget();
  for (int request = erUndo; request <= erSelectAll; ++request) {
    const int index = IndexOfActionItem(*menu, EditActionNames[request]);
    if (index < 0) continue;
    TMenuItem* item = menu->Items(index);
    auto* action = static_cast<TUiAction*>(item->Action());
    // A hidden command stays hidden and is not bridged, which is why ModalStarted makes the edit
    // actions visible first.
    if (!item->Visible()) continue;
    // An enabled action serves the view itself, so the item goes back to it and loses what an
    // earlier opening may have set.
    if (action->Enabled()) {
      item->OnClick = {};
      item->SetTag(0);
      item->SetEnabled(true);
    } else {
      // With the action disabled the item works on the focused text field instead: its Tag holds
      // the request, and the field decides whether it is enabled.
      item->OnClick = VtMethod<&TDvView::EditBridgeClick>(this);
      item->SetTag(request);
      item->SetEnabled(EditCan(focus, static_cast<TEditRequest>(request)));
    }
  }
}

void TDvView::EditBridgeClick(void* Sender)
{
  auto* item = static_cast<TMenuItem*>(Sender);
  // The focus is asked for again at the click, as the opening of the menu stored only the request
  // and no widget.
  EditDo(QApplication::focusWidget(), static_cast<TEditRequest>(item->Tag()));
}

std::string DvShortenMiddle(const std::string& Text, int Limit, const std::function<int(const std::string&)>& Width)
{
  // Text narrower than Limit is returned as it is; a width equal to Limit already counts as too
  // wide.
  if (Width(Text) < Limit) return Text;
  const QString text = QString::fromStdString(Text);
  std::vector<int> bounds;  // the composed characters' starts, and the end
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  // Cuts fall only between composed characters, so accents and joined emoji are not torn apart.
  // The finder gives -1 past the end, and an empty text leaves the single entry 0.
  for (int at = 0; at >= 0 && at <= text.size(); at = static_cast<int>(finder.toNextBoundary())) {
    bounds.push_back(at);
    if (at == text.size()) break;
  }
  const int count = static_cast<int>(bounds.size()) - 1;
  if (count <= 0) return Text;
  const std::string ellipsis = "\xE2\x80\xA6";
  // The ellipsis is paid for in advance, so the loop only has to compare the two remaining parts.
  const int limit = Limit - Width(ellipsis);
  // With 10 characters of width 1, Limit 8 and an ellipsis of width 1, the parts must stay under
  // 7. Removal starts with [5, 6), leaving 5 + 4, then goes over 4 + 4 and 4 + 3 to 3 + 3:
  // "abcdefghij" becomes "abc…hij".
  int first = count / 2, last = first + 1;  // the removed characters: [first, last)
  auto part = [&](int From, int To) {
    return text.mid(bounds[static_cast<std::size_t>(From)], bounds[static_cast<std::size_t>(To)] -
                                                               bounds[static_cast<std::size_t>(From)])
        .toStdString();
  };
  std::string left = part(0, first), right = part(last, count);
  // Ends at the latest when both parts are empty, so a very small Limit leaves just the ellipsis,
  // even if that is too wide.
  while ((first > 0 || last < count) && Width(left) + Width(right) >= limit) {
    // The wider part loses a character, and on a tie the right one does. Once the right part is
    // used up, the left one has to give.
    if ((Width(right) < Width(left) && first > 0) || last >= count)
      --first;
    else
      ++last;
    left = part(0, first);
    right = part(last, count);
  }
  // Spaces next to the cut are dropped, as are those at the outer ends, which can only make the
  // result narrower.
  return VtTrimWhitespace(left) + ellipsis + VtTrimWhitespace(right);
}

void TDvView::MacWindowListClick(void* Sender)
{
  auto* menu = static_cast<TMenuItem*>(Sender);
  UiClearDyn(*menu, WindowGroup);
  const QScreen* screen = QGuiApplication::primaryScreen();
  // A caption may take about two thirds of the screen's width: 1320 of 2000. Without a screen the
  // limit is 600.
  const int limit = screen ? static_cast<int>(std::lround(screen->geometry().width() * 0.66)) : 600;
  const QFontMetrics metrics(QApplication::font("QMenu"));
  auto width = [&metrics](const std::string& S) { return metrics.horizontalAdvance(QString::fromStdString(S)); };
  TCustomForm* active = Screen ? Screen->ActiveCustomForm() : nullptr;
  for (int i = 0; i < DvScreenFormCount(); ++i) {
    TCustomForm* form = DvScreenForm(i);
    if (!form || !form->Visible() || FormIsSheet(form)) continue;
    // Shortened before the '&' is doubled: the second one is not drawn, and counting it would cut
    // the caption too early.
    std::string caption = DvShortenMiddle(form->Caption(), limit, width);
    std::string escaped;
    for (const char c : caption) {
      escaped += c;
      if (c == '&') escaped += '&';
    }
    // The Tag holds the form's address merely as a mark, which MacWindowClick compares before
    // using it.
    TUiMenuItem* item = UiAddDyn(*menu, WindowGroup, escaped, {}, VtMethod<&TDvView::MacWindowClick>(this),
                                 reinterpret_cast<std::intptr_t>(form));
    auto* main = dynamic_cast<TViewForm*>(form);
    // An item has one mark and the first that applies wins, so the active window shows its check
    // even with unsaved changes.
    if (form->WindowState() == wsMinimized)
      item->SetMark(mimDiamond);
    else if (form == active)
      item->SetMark(mimCheck);
    else if (main && main->GetNeedsSave())
      item->SetMark(mimBullet);
  }
}

void TDvView::MacWindowClick(void* Sender)
{
  auto* target = reinterpret_cast<TCustomForm*>(static_cast<TMenuItem*>(Sender)->Tag());
  // The window may have gone since the menu was filled. The address is only compared with the
  // forms that exist now, and is used once one of them matches.
  for (int i = 0; i < DvScreenFormCount(); ++i)
    if (DvScreenForm(i) == target) {
      BringWindowToFront(target);
      return;
    }
}

void TDvView::WorkspaceLoadListClick(void* Sender)
{
  auto* menu = dynamic_cast<TMenuItem*>(static_cast<TComponent*>(Sender));
  // Run as a command, Sender can be the action or an item without a submenu; the workspace submenu
  // is then found by its name.
  if (!menu || !menu->SubMenu()) menu = MenuItemNamed("WorkspaceLoadListItem");
  TDvPrefs* prefs = ViewPrefs();
  if (!menu || !prefs) return;
  UiClearDyn(*menu, WorkspaceGroup);
  const TWorkspaceList& workspaces = prefs->Workspaces();
  for (int i = 0; i < workspaces.GetCount(); ++i) {
    const TWorkspaceItem& workspace = *workspaces.GetItems(i);
    std::string caption;
    // The doubling keeps an '&' in the name visible, and WorkspaceLoadClick undoes it to get the
    // name back.
    for (const char c : workspace.Name()) {
      caption += c;
      if (c == '&') caption += '&';
    }
    TUiMenuItem* item =
        UiAddDyn(*menu, WorkspaceGroup, caption, Format(VtLoadResString(SDvWorkspaceRestoreHint), {workspace.Name()}),
                 VtMethod<&TDvView::WorkspaceLoadClick>(this), 0, i);
    item->SetShortCut(workspace.ShortCut());
  }
}

void TDvView::WorkspaceLoadClick(void* Sender)
{
  const std::string& caption = static_cast<TMenuItem*>(Sender)->Caption();
  std::string name;
  // Reads a doubled '&' as one, so the caption "A && B" gives the name "A & B".
  for (std::size_t i = 0; i < caption.size(); ++i) {
    name += caption[i];
    if (caption[i] == '&' && i + 1 < caption.size() && caption[i + 1] == '&') ++i;
  }
  TDvPrefs* prefs = ViewPrefs();
  if (!prefs) return;
  int index;
  // The name is looked up at the click, not the position in the menu, so a list that has changed
  // since still gives the right workspace, or none if it is gone.
  if (prefs->Workspaces().Find(name, index)) DvWorkspaceRestore(*prefs->Workspaces().GetItems(index));
}

// ---------------------------------------------------------------------------
// Command-line tools

bool DvInstallCommandLineTools(const std::string& Home, const std::string& ExeFolder, std::string& Message)
{
  // Makes two links in the user's own folder, both to the same program in ExeFolder. Message is
  // set on success and on failure alike, ready to be shown.
  const std::string folder = Home + "/.local/bin";
  const std::string target = ExeFolder + "/dvcli";
  const std::string links[] = {folder + "/dvcli", folder + "/duvessa"};
  // Always returns false, so that each failing step can report and leave in one statement. A
  // detail, if there is one, follows the general text after a blank line.
  auto fail = [&Message](const std::string& Detail) {
    Message = VtLoadResString(SDvCmdToolsFailed);
    if (!Detail.empty()) Message += "\n\n" + Detail;
    return false;
  };
  // mkdir makes one level at a time, so the outer folder comes first. A folder that exists already
  // passes with EEXIST and keeps its permissions.
  for (const std::string& dir : {Home + "/.local", folder}) {
    if (::mkdir(dir.c_str(), 0755) == 0) {
      // Whatever the process's umask: others may run the tools.
      if (::chmod(dir.c_str(), 0755) != 0) return fail(dir + ": " + std::strerror(errno));
    } else if (errno != EEXIST) {
      return fail(dir + ": " + std::strerror(errno));
    }
  }
  struct stat st{};
  // EEXIST is also what a plain file of that name gives, so the type is checked here. stat follows
  // links, and a link to a folder is therefore accepted.
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail(folder + ": " + std::strerror(ENOTDIR));
  // The steps below work relative to this descriptor, so checks and renames meet the same folder
  // even if its path is changed meanwhile.
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return fail(folder + ": " + std::strerror(errno));
  auto closeDir = VtOnScopeExit([dirFd] { ::close(dirFd); });
  // Every link is checked before any is made: a refusal changes nothing.
  for (const std::string& link : links) {
    // Drops the folder and its slash, leaving the bare name that the calls on the descriptor
    // expect.
    const std::string name = link.substr(folder.size() + 1);
    // The entry itself is examined and not what it points to. A missing name passes and an
    // existing link may be replaced, while a file or folder of that name stops the whole
    // installation.
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode))
      return fail(Format(VtLoadResString(SDvCmdToolsNotLink), {link}));
  }
  for (const std::string& link : links) {
    const std::string name = link.substr(folder.size() + 1);
    // symlinkat fails on a name that exists, so a temporary link left by an interrupted run is
    // removed before a new one is made.
    const std::string temporary = "." + name + ".new";
    ::unlinkat(dirFd, temporary.c_str(), 0);
    if (::symlinkat(target.c_str(), dirFd, temporary.c_str()) != 0) return fail(link + ": " + std::strerror(errno));
    // The rename replaces only a link (checked above) and never leaves the
    // name missing.
    if (::renameat(dirFd, temporary.c_str(), dirFd, name.c_str()) != 0) {
      // Kept because the unlink that follows may overwrite errno, and the message should name the
      // rename's error.
      const int error = errno;
      ::unlinkat(dirFd, temporary.c_str(), 0);
      return fail(link + ": " + std::strerror(error));
    }
  }
  Message = Format(VtLoadResString(SDvCmdToolsInstalled), {links[0], links[1]});
  return true;
}

void TDvView::MacCommandLineToolsExecute(void* /*Sender*/)
{
  const char* home = std::getenv("HOME");
  // Slashes at the end are cut so that the link's target has no double slash; a lone "/" is kept.
  std::string folder = VtExePath();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string message;
  // Without a home folder in the environment nothing is tried: the comma expression sets the
  // general failure text and gives false.
  const bool done = home && *home ? DvInstallCommandLineTools(home, folder, message)
                                  : (message = VtLoadResString(SDvCmdToolsFailed), false);
  DvMessageDlgAsync(this, message, done ? mtInformation : mtError, TMsgDlgButtons{mbOK},
                    TVtModalResultProc([](TModalResult) {}));
}
