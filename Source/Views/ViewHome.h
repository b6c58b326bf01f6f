// The home view: the view of a tab that holds no comparison. On the left the
// tree of everything the user can open (a "New" group of the session kinds,
// the auto-saved sessions by day, the shared sessions, the user's own folders
// and saved sessions) with a search field; on the right the summary of the
// selected entry (the spec panel) over the launcher, one drawn button per
// session kind, favourites first and larger; in its place, shown for the
// moment or pinned, the manage panel: the settings pages of the selected
// entry (a saved or auto-saved session, a kind's defaults, a new session)
// over a working copy of its session, registered with the store while held.
// Edits stay in the copy until Save, Save As or the close question saves it
// through the store; while they wait, the tree, the search field and the
// launcher are disabled. Along the bottom the web resources panel.
//
// The tree is a view of the saved-session store (DvSessionManager.h): every
// node carries the stored node it shows; each change made in the tree is
// made in the store first (inside a guard that sets FManagerChanging, so the
// store's change notice is not taken for someone else's, and that always
// clears it) and then mirrored in the tree without a rebuild. A change of the
// store for another reason rebuilds the tree keeping the selection.
//
// Stored names, paths and summaries are shown as plain text everywhere.
// Folder comparisons are opened through DirViewNew; while no folder view is
// registered the opening is also recorded in OpenLog (what would open where).
//
// Main thread only.
#pragma once

#include "DvPrefs.h"
#include "UiButtons.h"
#include "ViewGeneral.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TEdit;
class TLabel;
class TSessionFrameList;
class TUiPageControl;
class TUiImage;
class TUiLinkLabel;
class TMenuItem;
class TUiImageList;
class TUiPanel;
class TUiPopupMenu;
class TUiSplitter;
class TUiTreeNode;
class TUiTreeView;
class TVtXMLElement;
class TVtXMLNode;

inline constexpr TVtResourceString SHomeCaption{"viewhome.scaption", "Home"};
inline constexpr TVtResourceString SHomeSessions{"viewhome.ssessions", "Sessions"};
inline constexpr TVtResourceString SHomeNew{"viewhome.snew", "New"};
inline constexpr TVtResourceString SHomeAutoSaved{"viewhome.sautosaved", "Auto-saved"};
inline constexpr TVtResourceString SHomeShared{"viewhome.sshared", "Shared"};
inline constexpr TVtResourceString SHomeFolder{"viewhome.sfolder", "Folder"};
inline constexpr TVtResourceString SHomeDelete{"viewhome.sdelete", "Delete"};
inline constexpr TVtResourceString SHomeUnsupported{"viewhome.sunsupported", "Unsupported session (%s)"};
inline constexpr TVtResourceString SHomeFolderExists{"viewhome.sfolderexists",
                                                     "A folder with that name already exists."};
inline constexpr TVtResourceString SHomeSessionExists{"viewhome.ssessionexists",
                                                      "A session with that name already exists."};
inline constexpr TVtResourceString SHomeMoveClash{"viewhome.smoveclash",
                                                  "Unable to move items with names that already exist."};
inline constexpr TVtResourceString SHomeDeleteSession{"viewhome.sdeletesession", "Delete session?"};
inline constexpr TVtResourceString SHomeDeleteSessions{"viewhome.sdeletesessions", "Delete sessions?"};
inline constexpr TVtResourceString SHomeLock{"viewhome.slock", "Loc&k"};
inline constexpr TVtResourceString SHomeUnlock{"viewhome.sunlock", "Unloc&k"};
inline constexpr TVtResourceString SHomeTaskTip{"viewhome.stasktip", "Drag folders or files onto session icon"};
inline constexpr TVtResourceString SHomeTaskTipDesc{"viewhome.stasktipdesc", "or click a session icon to begin:"};
inline constexpr TVtResourceString SHomeFavorite{"viewhome.sfavorite", "Favorite"};
inline constexpr TVtResourceString SHomeOpen{"viewhome.sopen", "Open"};
inline constexpr TVtResourceString SHomeEdit{"viewhome.sedit", "Edit"};
inline constexpr TVtResourceString SHomeEditDefaults{"viewhome.seditdefaults", "Edit Defaults"};
inline constexpr TVtResourceString SHomeManageCaption{"viewhome.smanagecaption",
                                                      "Select a session to manage its settings"};
inline constexpr TVtResourceString SHomeManageHide{"viewhome.smanagehide", "Hide Session Management Panel"};
inline constexpr TVtResourceString SHomeManagePin{"viewhome.smanagepin", "Pin Session Management Panel"};
inline constexpr TVtResourceString SHomeManageUnpin{"viewhome.smanageunpin", "Unpin Session Management Panel"};
inline constexpr TVtResourceString SHomeManageMaximize{"viewhome.smanagemaximize",
                                                       "Maximize Session Management Panel"};
inline constexpr TVtResourceString SHomeManageRestore{"viewhome.smanagerestore",
                                                      "Restore Down Session Management Panel"};
inline constexpr TVtResourceString SHomeFactoryDefaults{"viewhome.sfactorydefaults", "Factory &Defaults"};
inline constexpr TVtResourceString SHomeSave{"viewhome.ssave", "&Save"};
inline constexpr TVtResourceString SHomeSaveAs{"viewhome.ssaveas", "Save &As..."};
inline constexpr TVtResourceString SHomeCancel{"viewhome.scancel", "Cancel"};
inline constexpr TVtResourceString SHomeOpenAsNew{"viewhome.sopenasnew", "Open as New"};
inline constexpr TVtResourceString SHomeChangedOnDisk{"viewhome.schangedondisk",
                                                      "Session changed on disk.  Saving will lose those changes."};

// The day groups of the auto-saved sessions, by distance in days (7: older).
extern const std::array<TVtResourceString, 8> SHomeDayGroups;

// The launcher's tasks; a session class names its task by HomeImageIndex.
enum THomeTask : std::uint8_t {
  taskDir,
  taskDirMerge,
  taskDirSync,
  taskHex,
  taskMedia,
  taskPix,
  taskReg,
  taskTable,
  taskText,
  taskTextEdit,
  taskTextMerge,
  taskTextPatch,
  taskVer,
  taskXML
};
inline constexpr int HomeTaskCount = 14;

enum THomeSessionNodeKind : std::uint8_t {
  sesAutoSavedFolder,
  sesAutoSavedNamed,
  sesAutoSavedSubfolder,
  sesAutoSavedUnsupported,
  sesDefault,
  sesDefaultFolder,
  sesFolder,
  sesNamed,
  sesSharedFolder,
  sesSharedNamed,
  sesUnsupported
};
using THomeSessionNodeKinds = TVtSet<THomeSessionNodeKind>;

inline constexpr TVtResourceString SHomeWebHide{"viewhome.swebhide", "Hide Web Resources Panel"};
inline constexpr TVtResourceString SHomeWebShow{"viewhome.swebshow", "Show Web Resources Panel"};
inline constexpr TVtResourceString SHomeKnowledgeBase{"viewhome.sknowledgebase", "KNOWLEDGE BASE"};
inline constexpr TVtResourceString SHomeForums{"viewhome.sforums", "SUPPORT FORUMS"};
inline constexpr TVtResourceString SHomeVideos{"viewhome.svideos", "SCREENCASTS"};
inline constexpr TVtResourceString SHomeForumsLink{"viewhome.sforumslink",
                                                   "Visit our <a href=\"%s\">online forums</a> for technical support."};
inline constexpr TVtResourceString SHomeVideosLink{
    "viewhome.svideoslink",
    "Watch our <a href=\"%s\">online videos</a> for tips on getting the most out of Duvessa."};

// The update server's message body as the link label's mark-up: anchors with
// an http or https target stay links, every other anchor becomes its plain
// text, and no plain text can form an anchor.
std::string HomeServerMessageMarkup(std::string_view Body);
// The maker's support search for Text (percent-encoded) on Site (an http or
// https address ending in "/"); empty when Site is not one.
std::string HomeKnowledgeBaseURL(const std::string& Site, std::string_view Text);

// The home view's persisted state (one per application).
class THomeState : public TVtPersistentOf<THomeState, TState> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit THomeState(TVtPersistent* AOwner = nullptr);

  // One index space: four panel flags, the is-alternate flags in task order
  // (the last two are kept in memory only), the numbers, the texts.
  static constexpr std::int32_t ipMaximizeManage = 0, ipNewExpanded = 1, ipShowManage = 2, ipShowWeb = 3, ipIsAlt0 = 4;
  static constexpr std::int32_t ipSessionsRatio = ipIsAlt0 + HomeTaskCount, ipEditHeight = ipSessionsRatio + 1,
                                ipEditWidth = ipSessionsRatio + 2, ipSessionName = ipSessionsRatio + 3,
                                ipSessionType = ipSessionsRatio + 4;

  bool ShowWeb() const { return Bools(ipShowWeb); }
  void SetShowWeb(bool Value) { SetBools(ipShowWeb, Value); }
  bool NewExpanded() const { return Bools(ipNewExpanded); }
  void SetNewExpanded(bool Value) { SetBools(ipNewExpanded, Value); }
  bool IsAlt(THomeTask Task) const { return Bools(ipIsAlt0 + static_cast<std::int32_t>(Task)); }
  void SetIsAlt(THomeTask Task, bool Value) { SetBools(ipIsAlt0 + static_cast<std::int32_t>(Task), Value); }
  std::int32_t SessionsRatio() const { return Ints(ipSessionsRatio); }
  void SetSessionsRatio(std::int32_t Value) { SetInts(ipSessionsRatio, std::clamp(Value, 0, 1000)); }
  const std::string& SessionName() const { return Strs(ipSessionName); }
  void SetSessionName(const std::string& Value) { SetStrs(ipSessionName, Value); }
  const std::string& SessionType() const { return Strs(ipSessionType); }
  void SetSessionType(const std::string& Value) { SetStrs(ipSessionType, Value); }
};

// The state store's instance; nullptr without a state store.
THomeState* HomeState();
// Records the most recently used session and saves the state at once.
void SetMRUSessionEx(const std::string& SessionType, const std::string& SessionName);

class TFormattedSpecFrame;
class THomeView;

// A launcher button: draws its picture and caption itself.
class THomeTaskBtn : public TUiBitBtn {
public:
  explicit THomeTaskBtn(TComponent* AOwner) : TUiBitBtn(AOwner) {}
  THomeTask Task = taskDir;
  TSessionClass SessionClass = nullptr;
  void DrawItem(TCanvas& ACanvas, bool AFocused, bool ASelected) override;
};

// One group's layout (favourites or the others).
struct THomeTaskGroup {
  int Height = 0;
  TUiImageList* Images = nullptr;
  int RowCount = 0;
  int PerRow = 0;
  int Total = 0;
};

class THomeView : public TDvView {
public:
  static const TViewClassRec ClassRec;
  explicit THomeView(TComponent* AOwner);
  ~THomeView() override;

  // The home commands (THomeCommands) and their handlers.
  static const TDvViewHandlers Handlers;
  const TDvViewHandlers& GetHandlers() const override { return Handlers; }
  TVtPersistentClass ViewCommandsClass() const override;
  // Find: to the search field, its text selected.
  void FindExecute(void* Sender);
  // Show Web Resources: the web panel shown or hidden.
  void ShowWebExecute(void* Sender);

  // --- Design
  TUiPanel* MainPanel = nullptr;
  TUiPanel* SessionsPanel = nullptr;
  TLabel* SessionsLbl = nullptr;
  TUiTreeView* SessionsTreeView = nullptr;
  TUiBitBtn* SessionsNewBtn = nullptr;
  TUiBitBtn* SessionsDeleteBtn = nullptr;
  TEdit* SessionsSearchEdit = nullptr;
  TUiSplitter* SessionsSplitter = nullptr;
  TUiPanel* RightPanel = nullptr;
  TUiPanel* SpecPanel = nullptr;
  TUiImage* SpecImage = nullptr;
  TLabel* SpecLbl = nullptr;
  TFormattedSpecFrame* SpecLeftFrame = nullptr;
  TFormattedSpecFrame* SpecRightFrame = nullptr;
  TFormattedSpecFrame* SpecCenterFrame = nullptr;
  TUiButton* SpecEditDefaultBtn = nullptr;
  TUiButton* SpecOpenBtn = nullptr;
  TUiButton* SpecEditBtn = nullptr;
  // The manage panel: the settings pages of the selected entry.
  TUiPanel* ManagePanel = nullptr;
  TUiImage* ManageImage = nullptr;
  TLabel* ManageLbl = nullptr;
  TLabel* ManageCaptionLbl = nullptr;
  TUiImage* ManagePinImage = nullptr;
  TUiImage* ManageMaximizeImage = nullptr;
  TUiImage* ManageHideImage = nullptr;
  TUiPageControl* ManagePageControl = nullptr;
  TUiButton* ManageOpenBtn = nullptr;
  TUiButton* ManageDefaultBtn = nullptr;
  TUiButton* ManageLockBtn = nullptr;
  TUiButton* ManageSaveBtn = nullptr;
  TUiButton* ManageSaveAsBtn = nullptr;
  TUiButton* ManageCancelBtn = nullptr;
  TUiPanel* TaskPanel = nullptr;
  TLabel* TaskTipLbl = nullptr;
  TLabel* TaskTipDescLbl = nullptr;
  // The web resources panel along the bottom, and what brings it back.
  TUiPanel* WebPanel = nullptr;
  TUiPanel* WebShowPanel = nullptr;
  TUiImage* WebShowImage = nullptr;
  TUiImage* WebHideImage = nullptr;
  TLabel* KnowledgeBaseLbl = nullptr;
  TEdit* KnowledgeBaseEdit = nullptr;
  TUiImage* KnowledgeBaseSearchImage = nullptr;
  TLabel* ForumsLbl = nullptr;
  TUiLinkLabel* ForumsLinkLbl = nullptr;
  TLabel* VideosLbl = nullptr;
  TUiLinkLabel* VideosLinkLbl = nullptr;
  TLabel* MsgLbl = nullptr;
  TUiLinkLabel* MsgLinkLbl = nullptr;
  TUiImage* StickerImage = nullptr;
  TUiPopupMenu* SessionsPopup = nullptr;
  TUiPopupMenu* SessionsNewPopup = nullptr;
  TUiPopupMenu* TaskPopup = nullptr;
  TMenuItem* SessionsOpenItem = nullptr;
  TMenuItem* SessionsOpenAsListItem = nullptr;
  TMenuItem* SessionsFolderOpenItem = nullptr;
  TMenuItem* SessionsSaveAsItem = nullptr;
  TMenuItem* SessionsEditItem = nullptr;
  TMenuItem* SessionsNewListItem = nullptr;
  TMenuItem* SessionsClearItem = nullptr;
  TMenuItem* SessionsDeleteItem = nullptr;
  TMenuItem* SessionsLockItem = nullptr;
  TMenuItem* SessionsRenameItem = nullptr;
  TMenuItem* SessionsExpandAllItem = nullptr;
  TMenuItem* SessionsCollapseAllItem = nullptr;
  TMenuItem* TaskIsFavItem = nullptr;

  // --- Overrides
  TVtPersistentClass ViewStateClass() const override { return &THomeState::ClassRec; }
  int GetImageIndex() override { return 70; }
  void Parented() override;
  void Close() override;
  void ActivateEx() override;
  void EnableControls() override;
  bool IsShortcut(std::uint16_t Key, TShiftState Shift) override;
  // Pending manage edits are saved, discarded or keep the view open.
  bool CloseQueryEx() override;
  void DropFiles(int X, int Y, TStrings& Files, bool AreDirs) override;
  // A theme change: the panels' own colours follow.
  void CMStyleChanged(TLMessage& Message) override;

  // --- The tree
  void SessionsInit(TSessionClass SessionClass, TVtXMLElement* Node, bool ManageReset);
  void SessionsNamedInit(TUiTreeNode* TreeNode);
  THomeSessionNodeKind SessionsNodeKindOf(TUiTreeNode* TreeNode) const;
  TVtXMLElement* SessionsNodeOf(TUiTreeNode* TreeNode) const;
  int SessionsToUiNodeIndex(TUiTreeNode* Parent, int StoreIndex) const;
  // Loads the manage panel for the selected entry, or for Session when given
  // (the view takes it over).
  void ManageInit(TSession* Session);
  // The one selected session's stored node and class (the spec panel's).
  TVtXMLElement* ManagedNode() const { return FManagedNode; }
  TSessionClass ManagedClass() const { return FManagedClass; }
  bool ShowDefaults() const { return FShowDefaults; }
  bool HasAutoSaved() const { return FHasAutoSaved; }
  bool HasShared() const { return FHasShared; }

  // --- The manage panel
  TSession* ManagedSession() const { return FManagedSession.get(); }
  TSession* DefaultsSession() const { return FDefaultsSession.get(); }
  TSessionFrameList& SessionFrames() const { return *FSessionFrames; }
  // The copy of the managed auto-saved session's stored node, or nullptr.
  const TVtXMLElement* AutoSavedNode() const;
  bool ManageModified() const { return FManageModified; }
  bool ManageTemporary() const { return FManageTemporary; }
  bool ManagePinned() const;
  bool ManageMaximized() const;
  // Pins or unpins the panel (Show, stored) and shows it (also while
  // Temporary).
  void ManageUpdate(bool Show, bool Temporary);
  void ManageHide();
  // Forgets the edits; Reinit reloads the panel, Hide hides a temporary one.
  void ManageClose(bool Reinit, bool Hide);
  // Applies the edits and saves the session (as NewClass when given and
  // another kind) under NewName (empty: its own or an automatic one).
  void ManageSave(TSessionClass NewClass, const std::string& NewName);
  THomeSessionNodeKind ManageNodeKind() const;
  void ManageSomethingChanged(void* Sender);
  void ManageDefaultClick(void* Sender);
  void ManageSaveClick(void* Sender);
  void ManageSaveAsClick(void* Sender);
  void ManageCancelClick(void* Sender);
  void ManagePinClick(void* Sender);
  void ManageMaximizeClick(void* Sender);
  void ManageHideClick(void* Sender);
  void SessionsEditClick(void* Sender);
  void ShowManageExecute(void* Sender);
  void MaximizeManageExecute(void* Sender);
  // A new session of the class the menu item carries, in the New target.
  void SessionsNewItemClick(void* Sender);
  void SessionsOpenAsClick(void* Sender);

  // --- Opening
  // A new view (replacing the home tab) with the managed session's settings,
  // of SessionClass or the managed session's kind.
  void SessionsClone(TSessionClass SessionClass);
  void SessionsOpen(TVtXMLElement* Node, bool Replace, TUiTreeNode* TreeNode);
  void SessionsNew(TSessionClass SessionClass, bool Replace);
  void ManageOpenClick(void* Sender);
  void SessionsFolderOpenClick(void* Sender);
  void SessionsTreeViewDblClick(void* Sender);
  // What was opened, one line each ("new Class", "open LongName",
  // "dir Class", "file Class", with " replace" or " tab"), since the view
  // was made.
  const std::vector<std::string>& OpenLog() const { return FOpenLog; }

  // --- Editing (menu and button handlers)
  void SessionsNewFolderClick(void* Sender);
  void SessionsRenameClick(void* Sender);
  void SessionsDeleteClick(void* Sender);
  void SessionsClearClick(void* Sender);
  void ManageLockClick(void* Sender);
  void SessionsExpandAllClick(void* Sender);
  void SessionsCollapseAllClick(void* Sender);
  void SessionsNewListClick(void* Sender);
  void SessionsNewBtnClick(void* Sender);
  // Tree events.
  void SessionsTreeViewChange(void* Sender);
  void SessionsTreeViewEditing(void* Sender, TUiTreeNode* Node, bool& AllowEdit);
  void SessionsTreeViewEdited(void* Sender, TUiTreeNode* Node, std::string& S);
  void SessionsTreeViewCancelEdit(void* Sender, TUiTreeNode* Node);
  void SessionsTreeViewExpanded(void* Sender, TUiTreeNode* Node);
  void SessionsTreeViewCollapsed(void* Sender, TUiTreeNode* Node);
  // Destination is the node under the pointer (nullptr: empty space).
  bool SessionsDragAccepted(TUiTreeNode* Destination) const;
  void SessionsDropOn(TUiTreeNode* Destination);
  void SessionsTreeViewDragOver(void* Sender, void* Source, int X, int Y, TDragState State, bool& Accept);
  void SessionsTreeViewDragDrop(void* Sender, void* Source, int X, int Y);
  void SessionsTreeViewKeyDown(void* Sender, std::uint16_t& Key, TShiftState Shift);
  void SessionsTreeViewKeyPress(void* Sender, char& Key);
  void SessionsSearchEditChange(void* Sender);
  void SessionManagerChanged(void* Sender);

  // --- The launcher
  const std::vector<THomeTaskBtn*>& TaskBtns() const { return FTaskBtns; }
  THomeTaskBtn* TaskBtn(TSessionClass SessionClass) const;
  bool TaskIsFav(THomeTask Task) const { return FTaskIsFav[Task]; }
  int TaskFavBottom() const { return FTaskFavBottom; }
  const THomeTaskGroup& TaskGroup(bool Fav) const { return FTaskGroups[Fav ? 0 : 1]; }
  bool TaskAllSmall() const { return FTaskAllSmall; }
  void RightPanelResize(void* Sender);
  void TaskClick(void* Sender);
  // Over a button (Sender a button) or the panel at Y.
  bool TaskDragAccepted(void* Sender, void* Source, int Y) const;
  void TaskDragOver(void* Sender, void* Source, int X, int Y, TDragState State, bool& Accept);
  void TaskDragDrop(void* Sender, void* Source, int X, int Y);
  void TaskPopupPopup(void* Sender);
  void TaskIsFavClick(void* Sender);
  void TaskIsFavToggle(THomeTaskBtn* Button);

  // --- The web resources panel
  // Shows or hides it and stores the choice.
  void WebUpdate(bool Show);
  bool WebShown() const;
  void WebShowClick(void* Sender);
  void WebHideClick(void* Sender);
  // The maker's links and sticker for Site (empty: hidden); the view starts
  // with the program's web address.
  void WebSiteInit(const std::string& Site);
  const std::string& WebSite() const { return FWebSite; }
  void KnowledgeBaseSearchClick(void* Sender);
  void StickerClick(void* Sender);
  // The server message: counts its days down and shows it while it lasts.
  void WebMsgUpdate();
  bool WebMsgShown() const;
  void UpdatePanelColors();
  // The update check's state changed (a new message has index ipMessage).
  void UpdateStatePropChanged(void* Sender, std::int32_t Index);

  // The control a drop at the view's point lands on (replaceable by tests
  // through DropFiles' coordinates).
  TControl* DropControlAt(int X, int Y) const;

private:
  THomeState* State() const;
  void BuildDesign();
  void TaskBtnAdd(TSessionClass SessionClass);
  void TaskUpdateTabOrder();
  // The width of a launcher button shown with Images.
  int TaskBtnWidthFor(const TUiImageList* Images) const;
  void CalcBtns(THomeTaskGroup& Group, int Height, TUiImageList* Images, int Count, int MinRows) const;
  void RepositionBtns(const std::vector<THomeTaskBtn*>& Btns, const THomeTaskGroup& Group, int PerRow, int& Y);
  void SessionsPanelResize(void* Sender);
  void MainPanelResize(void* Sender);
  void SessionsSplitterMoved(void* Sender);
  void WebBuild();
  void WebPanelResize(void* Sender);
  void WebPanelPaint(void* Sender);
  void ManageBuild();
  void ManagePanelResize(void* Sender);
  void ManagePanelPaint(void* Sender);
  void SpecPanelResize(void* Sender);
  // Drops the managed session (unregistered) and its pages.
  void ManageDrop();
  // Loads the pages from the managed session without counting it an edit.
  void ManagePagesInit();
  void ManageSaveConfirmed();
  // Puts Files into the paths page whose field Field is; false when Field
  // is none of a shown paths page's.
  bool ManageDropFiles(TWinControl* Field, TStrings& Files);
  void KnowledgeBaseEditKeyDown(void* Sender, std::uint16_t& Key, TShiftState Shift);
  void WebOpen(const std::string& URL);
  // Runs Change on the store with FManagerChanging set; always clears it.
  template <class F>
  auto ManagerChange(F Change);
  // The tree's auto-saved group node, removing an emptied day group (and
  // "Auto-saved" with its last group).
  void RemoveEmptiedDayGroup(TUiTreeNode* DayGroup);
  void MoveTreeNodeTo(TUiTreeNode* Node, TUiTreeNode* Parent, int Pos);
  void AskDelete(int Count, std::function<void()> Proceed);
  int CountSessions(TUiTreeNode* Node, int Limit) const;
  TUiTreeNode* NewTarget() const;
  TUiTreeNode* FindNodeOf(const TVtXMLElement* Node) const;
  void SelectOnly(TUiTreeNode* Node);
  void ErrorBox(const std::string& Text);

  TDateTime FLastInitDate = 0;
  bool FHasAutoSaved = false;
  bool FShowDefaults = false;
  bool FManagerChanging = false;
  bool FHasShared = false;
  bool FListening = false;
  bool FParented = false;
  std::int32_t FSessionsRatio = 200;
  // The one selected session's stored node and class for the spec panel.
  TVtXMLElement* FManagedNode = nullptr;
  TSessionClass FManagedClass = nullptr;
  std::unique_ptr<TSession> FManagedSession;
  std::unique_ptr<TSession> FDefaultsSession;
  std::unique_ptr<TVtXMLNode> FAutoSavedNode;
  std::unique_ptr<TSessionFrameList> FSessionFrames;
  bool FManageModified = false;
  bool FManageTemporary = false;
  bool FManageLoading = false;
  std::vector<THomeTaskBtn*> FTaskBtns;
  int FTaskFavBottom = 0;
  std::array<bool, HomeTaskCount> FTaskIsFav{};
  std::array<THomeTaskGroup, 2> FTaskGroups{};
  bool FTaskAllSmall = false;
  std::vector<std::string> FOpenLog;
  std::string FWebSite;
  bool FWebListening = false;
  std::shared_ptr<bool> FHomeAlive = std::make_shared<bool>(true);
};
