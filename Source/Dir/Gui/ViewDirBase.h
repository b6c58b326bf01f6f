// The common view of every folder session: a spec bar per base-folder side
// (the path field with its recent list, Load, Browse and Up One Level), the
// folder tree control over the session's tree, and a status bar with one
// panel per side. The view makes its session in Parented (TSessionView),
// binds the session's load and job events there and unbinds them when it
// goes. An accepted spec joins its side's history (the view state's recent
// folders, shown in the field's list) without a password it carries. A spec
// typed into a field is only a proposal: Enter or Load accepts
// every changed field at once (SpecAccept), Escape puts the session's specs
// back (SpecCancel). A side whose base folder could not be opened is marked
// in its field (of two, the lower side is ErrorSide); with several base
// pairs every field reads "<multibase>".
//
// The selection summary (Selection) is rebuilt on every selection change,
// throttled from 21 selected rows (TDirSelThrottle); the commands are
// enabled from it (EnableControlsEx, only those the view's module has).
// Deferred updates (DirNeeds) are carried out once in PropsChangedEx.
//
// The commands of TDirBaseActions (ActnDirBase.h) run the handlers of
// ViewDirBaseCommands.cpp; Open With is ViewDirBaseOpenWith.cpp, child views,
// double click, drops and the commands' enabling ViewDirBaseChild.cpp.
//
// The rows show while the session loads: the tree control repaints as the
// tree's work installs rows. Closing the view while the session loads cancels
// the work and waits for it before the session goes, so no completion reaches
// a freed view. Main thread only.
#pragma once

#include "DirSession.h"
#include "DlgDirLegend.h"
#include "DirViewStates.h"
#include "ViewSession.h"
#include "VtMainThread.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TDirFind;
class TDirOpErrorsDialog;
class TDirOpProgressFrame;
class TJobContext;
class TOpBase;
class TDvDialog;
class TOpBaseDialog;
class TMenuItem;
class TOpenWithItem;
class TDirSpecsStack;
class TDirTreeView;
class TLogFrame;
class TUiComboBox;
class TUiImage;
class TUiLabel;
class TUiSpeedButton;
class TUiSplitter;
class TUiPanel;
class TUiSpecComboBox;
class TUiStatusBar;
class TUiToolButton;
class TUiToolbar;

inline constexpr TVtResourceString SDirLoadHint{"viewdirbase.sloadhint", "Load|Loads the folder typed in the field."};
inline constexpr TVtResourceString SDirBrowseHint{"viewdirbase.sbrowsehint", "Browse|Chooses a folder."};
inline constexpr TVtResourceString SDirUpHint{"viewdirbase.suphint", "Up One Level|Loads the parent folder."};
inline constexpr TVtResourceString SDirLoading{"viewdirbase.sloading", "Loading..."};
inline constexpr TVtResourceString SDirLoadFailed{"viewdirbase.sloadfailed", "Unable to load base folder"};
inline constexpr TVtResourceString SDirFilesSelected{"viewdirbase.sfilesselected", "%0:s file(s) selected, %1:s"};
inline constexpr TVtResourceString SDirFiles{"viewdirbase.sfiles", "%0:s file(s), %1:s"};
inline constexpr TVtResourceString SDirEditingDisabled{"viewdirbase.seditingdisabled", "Editing disabled"};
inline constexpr TVtResourceString SDirFree{"viewdirbase.sfree", "%s free"};
inline constexpr TVtResourceString SDirFilterEmptyText{"viewdirbase.sfilteremptytext", "Name filter"};
inline constexpr TVtResourceString SDirUsername{"viewdirbase.susername", "Username:"};
inline constexpr TVtResourceString SDirUnknownUser{"viewdirbase.sunknownuser", "unknown"};
inline constexpr TVtResourceString SDirErrorOpening{"viewdirbase.serroropening", "Error opening folder"};
inline constexpr TVtResourceString SDirMultiBase{"viewdirbase.smultibase", "<multibase>"};
inline constexpr TVtResourceString SDirFastRefresh{"viewdirbase.sfastrefresh", "Fast refresh"};
inline constexpr TVtResourceString SDirLoadComparison{"viewdirbase.sloadcomparison", "Load comparison: %0:s <-> %1:s"};
inline constexpr TVtResourceString SDirOtherFiltersHint{"viewdirbase.sotherfiltershint",
                                                        "Other Filters|Edits other file filters."};
inline constexpr TVtResourceString SDirPeekInvisible{"viewdirbase.speekinvisible",
                                                     "Files in excluded folders are not visible"};

// The log panel's height (at 96 pixels per inch) when the view state has
// none, and the height Show Log restores.
inline constexpr int DirLogHeightDefault = 100;

// Deferred updates of a folder view, carried out once in PropsChangedEx in
// this order. Scoped: the text views' needs share names.
enum class TDirBaseViewNeed : std::uint8_t {
  needViewActivate,
  needViewLogColor,
  needViewNameFilterEdit,
  needViewSelectionCounts,
  needViewSortValidate,
  needViewTreeView,
  needViewTreeViewColors,
  needViewUpdateStatusBar
};
using TDirBaseViewNeeds = TVtSet<TDirBaseViewNeed>;

// The summary of the selection every command is enabled from. A count
// covers the selected sides of the selected rows where the entry exists.
struct TDirBaseViewSelectionRec {
  // One selected row, and it is the cursor row.
  bool SingleSel = false;
  // The features every counted entry's store has (all when none counted).
  TVfsResourceFeatures Features = TVfsResourceFeatures::FromBits(0xFFFFFFFFu);
  // A selected row below a selected row sharing a selected side.
  bool Nested = false;
  // Every counted entry a plain file; false when nothing is counted.
  bool AllFiles = false;
  std::array<int, 4> Items{}, Files{}, Folders{}, Archives{};
  // -1 once a size is unknown.
  std::array<std::int64_t, 4> Bytes{};
  // Counted entries per version-control status bit.
  std::array<int, 13> VcsCounts{};
  int ItemCount = 0, FileCount = 0, FolderCount = 0, ArchiveCount = 0;
  int FolderLikeCount = 0, FileLikeCount = 0;
  int FileRows = 0, FolderRows = 0, IgnoredRows = 0;
  int Rows() const { return FileRows + FolderRows; }
};

// The summary of Tree's selection; Cursor is the cursor row (nullptr when
// none), Sides the session's sides.
TDirBaseViewSelectionRec DirSelectionCounts(TDirTree& Tree, PVtNode Cursor, TVtSides Sides);

// The throttle of selection changes: with fewer than DirSelThrottleRows rows
// selected (before or after a change) each change updates at once; from then
// on the first change updates at once and starts the timer, later ones are
// only recorded and applied when the delay has passed, the delay doubling
// from 100 to 400 ms; the timer stops after a delay without changes.
inline constexpr int DirSelThrottleRows = 21;
class TDirSelThrottle {
public:
  explicit TDirSelThrottle(std::function<void()> AUpdate);
  // A selection change; PrevRows: the rows of the last summary.
  void Changed(int PrevRows, int Rows);
  // One timer tick (every 100 ms while running).
  void Tick();
  void Stop();
  bool Running() const { return FTimer.Enabled(); }
  bool Pending() const { return FPending; }
  int Delay() const { return FDelay; }
  // The milliseconds clock; unset: the steady clock. Tests set their own.
  static std::function<std::int64_t()> ClockHook;
  static std::int64_t Now();

private:
  std::function<void()> FUpdate;
  TVtMainThreadTimer FTimer;
  int FDelay = 100;
  bool FPending = false;
  std::int64_t FDue = 0;
};

// The files of one side in a set of rows: their number and total size (-1
// once a size is unknown).
struct TDirFileCount {
  int Files = 0;
  std::int64_t Bytes = 0;
  void Add(std::int64_t Size)
  {
    ++Files;
    Bytes = Bytes < 0 || Size < 0 ? -1 : Bytes + Size;
  }
};

// The status text of a count: "%0:s file(s), %1:s" (or "... selected") with
// the count grouped and the size as a byte count; empty for no files.
std::string DirFileCountText(const TDirFileCount& Count, bool Selected);
// The free space of the nearest existing local folder at or above Spec as
// "%s free"; empty for a URL or when it cannot be read.
std::string DirFreeSpaceText(const std::string& Spec);

// One run of an Open With entry: the items (a local item's path, another's
// log spec) and the side whose base folder the tool starts from.
struct TDirOpenWithRun {
  std::string First, Second;
  TDirSide Side = dsLeft;
  friend bool operator==(const TDirOpenWithRun&, const TDirOpenWithRun&) = default;
};
// The runs of Entry over the selected existing items of Tree (ItemCount of
// them): a two-sided entry over exactly two items runs once with both (left
// side first); otherwise a two-sided entry runs per row with its left item
// and its right one (or the right alone), a one-sided entry per item.
std::vector<TDirOpenWithRun> DirOpenWithRuns(const TOpenWithItem& Entry, TDirTree& Tree, int ItemCount);

// The next different file row from From in visible order (SameDir: among
// its visible siblings), the statuses of a difference being dcsConflict for
// a sync session and dcsLeftChanged to dcsMergeable otherwise; with Wrap the
// walk restarts at the other end (of the list, or of From's folder) and
// stops on coming back to From. nullptr when there is none.
PVtNode DirChildNextDiff(TDirTree& Tree, PVtNode From, bool Next, bool SameDir, bool Wrap, bool Sync);

// The next difference after From in visible order (from the first or last
// row when From is nullptr): a file row of a difference status (as for
// DirChildNextDiff), or a closed folder holding one; nullptr when none.
PVtNode DirNextDiff(TDirTree& Tree, PVtNode From, bool Next, bool Sync);

// The parent of a folder spec: a local path loses its last name ("/" stays
// "/"), a URL its last path part down to "scheme://host/"; empty when Spec
// has no parent.
std::string DirParentSpec(const std::string& Spec);

class TDirBaseView : public TSessionView {
public:
  explicit TDirBaseView(TComponent* AOwner);
  ~TDirBaseView() override;

  // --- Design (made in Parented)
  TUiPanel* SpecPanel = nullptr;
  std::array<TUiToolbar*, 4> SpecBars{};
  std::array<TUiSpecComboBox*, 4> SpecEdits{};
  std::array<TUiToolButton*, 4> LoadBtns{};
  std::array<TUiToolButton*, 4> BrowseBtns{};
  std::array<TUiToolButton*, 4> UpBtns{};
  TUiToolbar* FilterBar = nullptr;
  TUiComboBox* FilterEdit = nullptr;
  TDirTreeView* Tree = nullptr;
  TUiSplitter* LogSplitter = nullptr;
  TLogFrame* LogFrame = nullptr;
  TUiStatusBar* StatusBar = nullptr;
  // Below the tree: the other filters as text, and the warning that a
  // flattened tree with filters suppressed still leaves out the files of
  // excluded folders. Shown while either has something to show.
  TUiPanel* OtherFiltersPanel = nullptr;
  TUiSpeedButton* OtherFiltersBtn = nullptr;
  TUiLabel* OtherFiltersLbl = nullptr;
  TUiImage* PeekInvisibleFilesImage = nullptr;
  TUiLabel* PeekInvisibleFilesLbl = nullptr;

  TDirSession* GetSession() const { return dynamic_cast<TDirSession*>(Session()); }
  TVtPersistentClass ViewStateClass() const override { return &TDirBaseViewState::ClassRec; }
  // The view kind's stored state; nullptr before the view has one.
  TDirBaseViewState* DirViewState() const { return dynamic_cast<TDirBaseViewState*>(GetViewState()); }

  TDirBaseViewNeeds DirNeeds;
  TDirBaseViewSelectionRec Selection;
  std::unique_ptr<TDirSelThrottle> SelThrottle;
  // The history of accepted base-folder specs; pushed on every accept.
  std::unique_ptr<TDirSpecsStack> SpecsStack;
  // The side whose base folder failed to load; dsOutput when none.
  TDirSide ErrorSide = dsOutput;
  // The entries the cursor goes to after the next load (Up One Level of
  // left and right: the folders it came from).
  TDirEntryArray StartEntries;
  // The tree control over the session's tree (made in Parented).
  virtual TDirTreeView* TreeViewCreate(TDirSession& ASession);
  // The sides with a spec bar, in bar order.
  virtual std::vector<TDirSide> SpecSides() const;
  // The side of a spec bar's control (its tag).
  static TDirSide SideOfControl(const void* Sender);

  void Parented() override;
  void AcceptClick(void* Sender) override;
  void SpecEditBrowse(void* Sender, const std::string& Text, TUiSpecKind Kind,
                      const TVtBrowseModalDoneProc& Done) override;
  void SpecEditChange(void* Sender) override;
  // The Specs page gets what the spec edits show, accepted or not, and
  // takes dropped files.
  void SessionDlgInit(TSessionDialog& Dialog) override;
  // The session settings at their other filters.
  void OtherFiltersClick(void* Sender);
  void SessionPropChanged(void* Sender, const TVtIntegerDynArray& Path) override;
  // The session's sides exchanged; the tree's selection, the fields, the
  // cached counts and free-space texts follow.
  void SwapExecute(void* Sender) override;
  void PropChanged(void* Sender, std::int32_t Index) override;
  // The session's update brackets (expand all is one): no recount inside;
  // at the end of the last one, one status update when a count was reset.
  void SessionUpdating(void* Sender, bool Begin) override;
  bool InvisibleUpdate() const { return FUpdateDepth > 0; }
  void PropsChangedEx(void* Sender) override;
  void EnableControlsEx() override;
  void SessionChanged() override;
  // The system's application commands: refresh (3), stop (4: the session's
  // work while it is busy), search and find (5, 28), copy (36, the items'
  // names).
  bool AppCommandRun(int Command) override;
  // Leaving the tab hides the legend and the operation errors window,
  // remembering which showed; coming back shows them again. Both are
  // disabled with the view.
  void Deactivate() override;
  void Reactivate() override;
  void SetDisabled(bool Value) override;
  // A Compare To or Align With mark is set: the commands that act on the
  // selection are off, and the module leaves out of its menus what it
  // hides while disjoint. None here; the compare views set marks.
  virtual bool GetDisjoint() const { return false; }
  // The selection summary, the commands and the status bar at once.
  void SelectionUpdate();
  // Rebuilds Selection.
  void UpdateSelectionCounts();
  // The tree's columns from the session state.
  virtual void UpdateTreeView();
  // A name-filter text or a spec differs from the session's, or a side
  // failed to load.
  bool GetNeedsAccept() const;
  bool GetNeedsAcceptSpecs() const;
  // The name filter's list: the filter presets, a separator, the recent
  // filters.
  void NameFilterItemsUpdate();

  // Sets every changed field's spec in the session and loads; nothing
  // changed: a reload of the same specs.
  void SpecAccept();
  // The fields show the session's specs again.
  void SpecCancel();
  // The name filter of the filter edit into the session, then a load; a
  // filter that does not compile is shown in the message bar, the edit keeps
  // its text and nothing loads. False then.
  bool NameFilterAccept();
  // The log panel shown at DirLogHeightDefault or hidden; the view state
  // keeps the height (0: hidden) for the next view.
  void SetLogVisible(bool Value);
  bool LogVisible() const;
  // Up One Level of sides (a compare: left and right only; a merge: the
  // output only when it writes to a folder of its own): a field holding the
  // session's spec takes its base folder's parent, typed text its own
  // parent; then the fields are accepted.
  void UpOneLevel(TDirSide Side);
  void UpOneLevel(TDirSides Sides);
  // A field differs from the session's spec.
  bool SpecEdited(TDirSide Side) const;
  // The spec bars side by side, each field as wide as its bar's buttons
  // leave it.
  virtual void SpecPanelResize(void* Sender);
  // Each bar's field as wide as the bar's buttons leave it.
  void SpecEditsFit();
  // Every field's recent list from the view state's history of its side.
  void SpecHistoryToEdits();
  // The fields from the session's specs, errors marked.
  void SpecsFromSession();
  // The four panels of every side (spacer, statistics, "Editing disabled",
  // free space) from the cached counts; counting the visible rows again only
  // when a side's cache was reset and the session is not busy.
  void UpdateStatusBar();
  // Four panels for each of the tree's headers (8, or 12 with the center
  // pane), then their widths and texts.
  void StatusBarCreate();
  // Resets the caches and reads the free space again.
  void UpdateFreeSpace();
  // The other filters' text and the excluded-folders warning from the
  // session's filters and state.
  void UpdateOtherFiltersPanel();
  // Each field that shows its session's spec (and no title of its own) gets
  // the cursor row's folder below the base folder as its post-title ("/a/b");
  // none at the top level, with several base pairs or on a side the row
  // lacks.
  void UpdatePostTitles();
  // The log's background: the alternate panel colour, or the folder colours'
  // log colour; the tree's: the folder colours' background, with the themed
  // selection as the colours allow it.
  void UpdateLogColor();
  void UpdateTreeColors();
  // A sort by a column the state hides becomes a sort by name on the left.
  void SortValidate();
  void RegisterEx() override;
  // The side's files among the visible rows, or among the selected sides of
  // selected rows.
  TDirFileCount CountFiles(TDirSide Side, bool Selected) const;
  // The cache of visible counts per side (Files -1: not known).
  std::array<TDirFileCount, 4> VisibleCounts{};
  std::array<std::string, 4> FreeSpaceTexts{};

  // The load-error dialog (DlgDirLoadError.h) for ErrorSide: confirmed,
  // the side's spec is the dialog's and the tree refreshes fully; cancelled,
  // nothing changes. A load that ends with an error runs it after the
  // current event when the view is active, else at its next activation.
  void SessionLoadErrorDlgAsync();
  bool LoadErrorPending = false;
  void ActivateEx() override;
  // A base folder the load-error dialog created (the sync view reacts).
  virtual void SessionBaseFolderCreated(void* /*Sender*/) {}

  // The session's events.
  virtual void SessionLoadDone(void* Sender);
  virtual void SessionJobStatusChanged(void* Sender);
  // Rows or entries of a side changed (after the status bar's handling).
  virtual void SessionTreeEntryChanged(void* /*Sender*/, TDirSide /*Side*/) {}

  // --- Commands (ViewDirBaseCommands.cpp): each runs the command named
  // after it without "Execute"; most give the tree the focus first.
  static const TDvViewHandlers Handlers;
  const TDvViewHandlers& GetHandlers() const override { return Handlers; }
  TVtPersistentClass ViewCommandsClass() const override;
  void StopExecute(void* Sender);
  void BrowseLeftExecute(void* Sender);
  void BrowseCenterExecute(void* Sender);
  void BrowseRightExecute(void* Sender);
  void BrowseOutputExecute(void* Sender);
  void ExpandExecute(void* Sender);
  void CollapseExecute(void* Sender);
  void ExpandSubfoldersExecute(void* Sender);
  void CollapseSubfoldersExecute(void* Sender);
  void SetAsBaseFoldersExecute(void* Sender);
  void SetAsOtherBaseFolderExecute(void* Sender);
  void OpenExecute(void* Sender);
  void ExcludeExecute(void* Sender);
  void CopyFilenamesExecute(void* Sender);
  void RefreshSelectionExecute(void* Sender);
  void ExpandAllExecute(void* Sender);
  void CollapseAllExecute(void* Sender);
  void SelectAllExecute(void* Sender);
  void SelectInvertExecute(void* Sender);
  void RefreshExecute(void* Sender);
  void FullRefreshExecute(void* Sender);
  void ExistsNextExecute(void* Sender);
  void ExistsPrevExecute(void* Sender);
  void FindFilenameExecute(void* Sender);
  void FindFilenameNextExecute(void* Sender);
  void FindFilenamePrevExecute(void* Sender);
  void SuppressFiltersExecute(void* Sender);
  void LegendExecute(void* Sender);
  void ShowLogExecute(void* Sender);
  void AssocAppExecute(void* Sender);
  void RevealInFinderExecute(void* Sender);
  // The open-in-view commands of the session kinds (DirOpenInViewKinds'
  // index): ViewUsing, for text edit and patch ViewOneSidedUsing.
  template <int Index>
  void OpenKindExecute(void* /*Sender*/)
  {
    OpenKind(Index);
  }
  void OpenKind(int Index);
  void TreeFocus();
  void BrowseSide(TDirSide Side);
  // The column submenus: an item per column other than name and path,
  // checked while shown; a click shows or hides the column.
  void ColListExecute(void* Sender);
  void ColListFill(TMenuItem& Menu);
  void ColClick(void* Sender);
  // The legend's list for the view's kind.
  TDirLegendListKind LegendKind() const;
  // A sync session that keeps sync memory (the sync view answers).
  virtual bool SyncUsesMemory() const { return false; }

  // Opens the selection (nothing selected, or SingleSel: the cursor row) in
  // a new view: a file comparison when Class is a file kind, files are
  // selected, or the cursor row is a plain file; else a folder comparison.
  // Class nullptr: the kind the items choose.
  void ViewUsing(TSessionClass Class);
  // Each selected existing item alone in an independent view of Class.
  void ViewOneSidedUsing(TSessionClass Class);
  // The file data of a row: each supported input side's entry and its
  // read-only flag, the merge target as output with a center side.
  void InitNodeFileData(PVtNode Row, TFileSessionData& Data) const;
  // Excludes the selection by name (ByType false) or file type, with or
  // without its path (the exclude prompt's answers).
  void ExcludeSelection(bool ByType, bool WithPath);
  // True when no folder is selected and the selected existing items share
  // one extension (without regard to case), which FileType receives.
  bool GetExcludeFileType(std::string& FileType) const;
  // The cursor to the next (or previous) row where the cursor's side exists.
  void MoveToExists(bool Next);
  // The Find Filename commands (DirFind.h).
  void FindProcess(bool ShowDialog, bool Down);

  // Open With (ViewDirBaseOpenWith.cpp): the submenus of the Open With
  // command get the preferences' entries that suit the selection; an entry
  // runs over the selection (DirOpenWithRuns), the view disabled until its
  // tools have ended.
  void OpenWithListExecute(void* Sender);
  void OpenWithListFill(TMenuItem& Menu);
  void OpenWithClick(void* Sender);
  void OpenWithRun(const TOpenWithItem& Entry);
  // How many Open With runs have ended.
  int OpenWithRunCount() const { return FOpenWithRunCount; }

  // Child views, double click, drops (ViewDirBaseChild.cpp).
  // A child file view's next (or previous) difference lies past its file:
  // the next different file row opens in its place (the view closes when
  // there is none, a folder row is next, or another view shows that file).
  void ChildDiffFile(TView* Child, bool Next, TFileSide Side) override;
  // The cursor to the next (or previous) difference (DirNextDiff); at the
  // end of the list the "not found" message, and with NextDiffWrap the
  // first (or last) difference. For the kinds' next-difference commands.
  void MoveToDiff(bool Next);
  // The next different file from From (DirChildNextDiff with the
  // preferences); Delta: its distance in visible rows from the cursor row.
  bool ChildNextDiff(bool Next, int& Delta, PVtNode From);
  // The command module's tree pop-up on the tree.
  void TreePopupAttach();
  // A file row (not a folder) opens as ViewUsing(nullptr) does.
  void TreeViewDblClick(void* Sender);
  // Folders or archives go into the spec edits (one: the side of the tree's
  // header or the spec edit under the point, else left; several: the sides
  // from the left) and load; other files open as a file comparison.
  void DropFiles(int X, int Y, TStrings& ASpecs, bool AAreDirs) override;
  // The enabling of the open, Open With, base folder, exclude and refresh
  // commands (after EnableControlsEx's own).
  void EnableCommandsEx(bool TreeActive);

  // --- Operations (ViewDirOps.cpp)
  // Runs an operation's dialog: its operation gets a progress strip, the
  // view keeps the dialog until its OnRunCompleted, frees it a loop turn
  // later and refreshes the open folders.
  void OpShowDlg(TOpBaseDialog* Dialog);
  // The same for any dialog of an operation: OnRunCompleted is the dialog's
  // completion event, Run starts it.
  void OpShowDlgEx(TDvDialog* Dialog, TOpBase& Op, TNotifyEvent& OnRunCompleted, const std::function<void()>& Run);
  // Runs an operation without a dialog (rename in place: without a strip,
  // too); kept and freed as a dialog is.
  void OpRun(std::unique_ptr<TOpBase> Op, bool Strip = false);
  // A new strip for Op at the bottom of the view; strips whose operation
  // ended without their errors window go.
  TDirOpProgressFrame* OpProgressInit(TOpBase& Op);
  // The strips' amounts summed into the tab's progress and its caption's
  // percentage.
  void OpProgressUpdate(void* Sender);
  // A dialog (or an operation run alone) completed.
  virtual void OpCompleted(void* Sender);
  // The view's one errors window, made on first use.
  TDirOpErrorsDialog* OpProgressGetErrorsDlg(TDirOpProgressFrame& Frame);
  std::vector<TDirOpProgressFrame*> ProgressFrames() const;
  // Dialogs and operations not yet completed.
  int RunningOps() const { return static_cast<int>(FOpDialogs.size() + FOps.size()); }
  // How many operations completed (tests wait for it).
  int OpCompletedCount() const { return FOpCompletedCount; }
  TDirOpErrorsDialog* ErrorsDialog() const { return FErrorsDialog; }
  // Running operations: the question whether to cancel them; yes cancels
  // and waits for each, no keeps the view.
  bool CloseQueryEx() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // False once the view is being destroyed (jobs and deferred calls check it).
  std::shared_ptr<bool> AliveFlag() const { return FAlive; }
  // Choices of the exclude prompt, for the session's life.
  bool ExcludeByType = false;
  bool ExcludeWithPath = false;
  bool ExcludeDontAsk = false;
  // The search of Find Filename.
  std::unique_ptr<TDirFind> Find;

private:
  void BuildSpecBar(TDirSide Side);
  void LoadClick(void* Sender);
  void BrowseClick(void* Sender);
  void UpClick(void* Sender);
  void SpecEditKeyDown(void* Sender, std::uint16_t& Key, TShiftState Shift);
  void TreeSelChanged(void* Sender);
  void FilterEditAccept(void* Sender);
  // Rows or entries changed (a load, a refresh, another process changing
  // the folders): the side's cached counts go, and one status update is
  // posted for all changes of a burst.
  void TreeEntryChanged(void* Sender, TDirSide Side);
  void TreeCountChanged(void* Sender, std::int32_t Row, std::int32_t Delta);
  void StatusBarUpdateLater();
  void FilterEditKeyDown(void* Sender, std::uint16_t& Key, TShiftState Shift);
  void FilterEditSelect(void* Sender);
  void FilterEditGetText(void* Sender, int Index, std::string& Text);
  void StatusBarResize(void* Sender);
  void LogSplitterMoved(void* Sender);
  void TreeSearchStrChanged(void* Sender);
  void TreeCurChanged(void* Sender);
  void OtherFiltersPanelResize(void* Sender);
  void LogHeightToState(int Pixels);
  // A filter text joins the recent filters unless it is a preset's mask.
  void NameFilterToMRU(const std::string& Text);

  bool FSettingSpecs = false;
  bool FBound = false;
  bool FLayingOut = false;
  int FLogHeight = DirLogHeightDefault;
  int FPresetCount = 0;
  int FUpdateDepth = 0;
  bool FStatusPosted = false;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
  std::shared_ptr<TJobContext> FOpenWithContext;
  int FOpenWithRunCount = 0;
  // The legend showed when the tab was left.
  bool FLegendWasVisible = false;
  void OpErrorsDeactivate();
  void OpErrorsReactivate();
  void OpErrorsSetDisabled(bool Value);
  void OpsCancelAndWait();
  struct TOpDialogRec {
    TDvDialog* Dialog;
    TOpBase* Op;
    TNotifyEvent* OnRunCompleted;
  };
  std::vector<TOpDialogRec> FOpDialogs;
  std::vector<std::unique_ptr<TOpBase>> FOps;
  // Completed operations and dialogs, freed a loop turn after their
  // completion, or with the view before its session.
  std::vector<std::unique_ptr<TOpBase>> FCompletedOps;
  std::vector<TDvDialog*> FCompletedDialogs;
  TDirOpErrorsDialog* FErrorsDialog = nullptr;
  bool FErrorsWasVisible = false;
  int FOpCompletedCount = 0;
};
