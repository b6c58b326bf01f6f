/*
 * Runs the folder view between a folder session, its tree control and the fields around them.
 * Parented builds the controls once the session exists and hooks the session's and tree's events,
 * and the destructor undoes this in a fixed order. Typed specs and filters reach the session
 * through SpecAccept or NameFilterAccept, and SpecsFromSession and SessionLoadDone bring the
 * results back to the fields. Tree and session events mark counts as stale (-1) or set bits in
 * DirNeeds, which PropsChangedEx works off later. Selection is the shared summary that command
 * enabling and the status bar read, so it has to be counted before either runs.
 */
#include "ViewDirBase.h"

#include "OpBase.h"
#include "DirColors.h"
#include "DirFilters.h"
#include "DirFind.h"
#include "DlgJobsCancel.h"
#include "DvJobs.h"
#include "DirNameFilter.h"
#include "DvGeneralPrefs.h"
#include "UiComboBox.h"
#include "UiControls.h"
#include "UiUtils.h"
#include "DirTreeView.h"
#include "DirTreeWork.h"
#include "DlgDirLoadError.h"
#include "DlgSession.h"
#include "FrameDirSessionOtherFilters.h"
#include "FrameDirSessionSpecs.h"
#include "DvLog.h"
#include "FrameLog.h"
#include "DvImageNames.h"
#include "DvImages.h"
#include "DvSpecDlgs.h"
#include "LclShims.h"
#include "LclThemes.h"
#include "LclTypes.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiPanels.h"
#include "UiSpecCtrls.h"
#include "UiStatusBar.h"
#include "UiToolbars.h"
#include "VtFormat.h"
#include "VtFileAPIShell.h"
#include "VfsFtpResourceImpl.h"
#include "VtGraphics.h"
#include "VtHTTPSClient.h"
#include "VtStringLists.h"
#include "VtStrProcs.h"
#include "VtStrProcsConvert.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <pwd.h>
#include <unistd.h>
#include <filesystem>

namespace {

// The side travels in the button's tag, where SideOfControl reads it back, so one click handler
// serves the same button of every side.
TUiToolButton* NewBarButton(TComponent* Owner, TUiToolbar* Bar, TDirSide Side, TImageIndex Image,
                            const TVtResourceString& Hint, const TNotifyEvent& OnClick)
{
  auto* button = new TUiToolButton(Owner);
  button->SetParent(Bar);
  button->SetImageIndex(Image);
  button->SetHint(VtLoadResString(Hint));
  button->SetShowHint(true);
  button->SetTag(Side);
  button->OnClick = OnClick;
  return button;
}

}  // namespace

std::string DirParentSpec(const std::string& Spec)
{
  std::string s = Spec;
  const std::size_t scheme = s.find("://");
  // The root of a URL: scheme://host/ (the host part ends at the first "/").
  std::size_t rootEnd = 0;
  if (scheme != std::string::npos) {
    const std::size_t slash = s.find('/', scheme + 3);
    if (slash == std::string::npos) return {};
    rootEnd = slash + 1;
  } else if (!s.empty() && s.front() == '/') {
    rootEnd = 1;
  }
  while (s.size() > rootEnd && s.back() == '/') s.pop_back();
  if (s.size() <= rootEnd) return {};
  const std::size_t last = s.rfind('/');
  if (last == std::string::npos) return {};
  // The last slash is the root's own here, so it has to stay: cutting before it would turn "/usr"
  // into an empty string instead of "/".
  if (last + 1 <= rootEnd) return s.substr(0, rootEnd);
  return s.substr(0, last);
}

// A count of 0 and the -1 that marks a stale count both give an empty panel text.
std::string DirFileCountText(const TDirFileCount& Count, bool Selected)
{
  if (Count.Files <= 0) return {};
  // The count with the locale's digit grouping.
  const std::string digits = std::to_string(Count.Files);
  const std::string separator = DefaultFormatSettings().ThousandSeparator;
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A separator goes before a digit when the number of digits left is a multiple of three:
    // 1234567 gets one at i = 1 (6 left) and at i = 4 (3 left). The test on i keeps one from
    // leading a six-digit number.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += separator;
    grouped += digits[i];
  }
  return Format(VtLoadResString(Selected ? SDirFilesSelected : SDirFiles),
                {grouped, VtByteCountToStr(Count.Bytes, false)});
}

// Only absolute local paths get a text, since a URL doesn't start with "/". A folder that doesn't
// exist yet is measured at its nearest existing ancestor: with only /data present, /data/new/x
// shows the space of /data.
std::string DirFreeSpaceText(const std::string& Spec)
{
  if (Spec.empty() || Spec.front() != '/') return {};
  std::error_code error;
  std::filesystem::path path(Spec);
  // The error_code form makes an unreadable or missing path count as "not a folder" instead of
  // throwing, so the walk goes on upwards.
  while (!std::filesystem::is_directory(path, error)) {
    // The parent of "/" is "/" again; without this test the loop would not end there.
    if (!path.has_parent_path() || path.parent_path() == path) return {};
    path = path.parent_path();
  }
  std::int64_t freeBytes = 0, totalBytes = 0;
  if (!VtGetDiskFreeSpace(path.string(), freeBytes, totalBytes)) return {};
  return Format(VtLoadResString(SDirFree), {VtByteCountToStr(freeBytes, false)});
}

// --- Selection summary and throttle

TDirBaseViewSelectionRec DirSelectionCounts(TDirTree& Tree, PVtNode Cursor, TVtSides Sides)
{
  // Counts entries per side and rows separately. A row selected on the left and right with a file
  // on both adds 2 to the file count but 1 to FileRows, and a selected row without an entry on a
  // selected side still counts as a row.
  TDirBaseViewSelectionRec sel;
  // Starts true and is cleared by the first folder entry, or at the end when nothing was counted.
  sel.AllFiles = true;
  sel.SingleSel = Tree.SelCount() == 1 && Cursor && !TDirTree::Selected(Cursor).Empty();
  for (PVtNode node = Tree.NextSelected(true, nullptr); node; node = Tree.NextSelected(true, node)) {
    // Sides outside the given set are ignored even if the tree has them selected.
    const TVtSides selected = TDirTree::Selected(node) * Sides;
    const bool leaf = TDirTree::IsLeaf(node);
    // An archive is a row that can have children but carries the archive flag. It is counted apart
    // from files and folders because commands may treat it as either.
    const bool archive = !leaf && Tree.GetFlag(node, dirFlagArchive);
    for (const TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput}) {
      if (!selected.Contains(side)) continue;
      IVfsEntry* entry = Tree.GetEntry(node, side);
      if (!entry) continue;
      if (entry->IsDir() && !archive) {
        ++sel.Folders[side];
      } else {
        ++(archive ? sel.Archives : sel.Files)[side];
        const std::int64_t size = entry->Size();
        // A negative size means unknown, and unknown sticks: sizes 10, -1 and 5 give -1 for the
        // side, not 15.
        sel.Bytes[side] = sel.Bytes[side] < 0 || size < 0 ? -1 : sel.Bytes[side] + size;
      }
      if (entry->IsDir()) sel.AllFiles = false;
      // An intersection: a feature that one selected entry's store lacks is gone for the whole
      // selection.
      sel.Features = sel.Features * VfsStoreFeatures(entry);
      const TVcsStatus vcs = entry->VcsStatus();
      for (int bit = 0; bit < static_cast<int>(sel.VcsCounts.size()); ++bit)
        if (vcs.Contains(static_cast<TVcsStatusBit>(bit))) ++sel.VcsCounts[bit];
    }
    ++(leaf ? sel.FileRows : sel.FolderRows);
    // The ignored mark: the row counts as the same.
    if (Tree.GetFlag(node, dirFlagMerged)) ++sel.IgnoredRows;
    // A row below a selected row sharing a selected side.
    if (sel.FolderRows > 0 && !sel.Nested)
      for (PVtNode up = TDirTree::Parent(node); up && up != Tree.Root(); up = TDirTree::Parent(up))
        if (!(TDirTree::Selected(up) * selected).Empty()) {
          // One nested pair settles the question, so later rows skip the climb to the root.
          sel.Nested = true;
          break;
        }
  }
  for (const TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput}) {
    // The totals are sums over sides and therefore count entries, not rows.
    sel.Items[side] = sel.Files[side] + sel.Folders[side] + sel.Archives[side];
    sel.ItemCount += sel.Items[side];
    sel.FileCount += sel.Files[side];
    sel.FolderCount += sel.Folders[side];
    sel.ArchiveCount += sel.Archives[side];
  }
  if (sel.ItemCount == 0) sel.AllFiles = false;
  // Archives go into both sums, so the two overlap: 1 folder, 2 archives and 3 files give 3
  // folder-like and 5 file-like entries out of 6 items.
  sel.FolderLikeCount = sel.FolderCount + sel.ArchiveCount;
  sel.FileLikeCount = sel.FileCount + sel.ArchiveCount;
  return sel;
}

// When set, it replaces the clock of every throttle. It has to return milliseconds, as the delays
// are added to its value.
std::function<std::int64_t()> TDirSelThrottle::ClockHook;

std::int64_t TDirSelThrottle::Now()
{
  if (ClockHook) return ClockHook();
  // The steady clock only moves forward, so changing the system time can't stretch or skip a
  // delay.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The timer ticks at a fixed 100 ms and Tick compares the time with FDue, so a longer delay needs
// no new interval.
TDirSelThrottle::TDirSelThrottle(std::function<void()> AUpdate) : FUpdate(std::move(AUpdate)), FTimer([this] { Tick(); })
{
  FTimer.SetInterval(100);
}

void TDirSelThrottle::Stop()
{
  FTimer.SetEnabled(false);
  FPending = false;
}

// With few rows before or after the change the update runs at once. With many, the first change
// updates and opens a 100 ms window, and changes inside it only leave a mark. For example, changes
// at 0 and 50 ms update at 0 and at about 100 ms, and the next window then lasts 200 ms.
void TDirSelThrottle::Changed(int PrevRows, int Rows)
{
  if (PrevRows < DirSelThrottleRows || Rows < DirSelThrottleRows) {
    // A pending update is dropped because the direct one that follows already covers it.
    Stop();
    FUpdate();
    return;
  }
  if (Running()) {
    FPending = true;
    return;
  }
  FTimer.SetEnabled(true);
  FDelay = 100;
  FDue = Now() + FDelay;
  // Runs after the window is set up, so the time the update takes counts towards the delay and a
  // change raised during it is only marked as pending.
  FUpdate();
}

void TDirSelThrottle::Tick()
{
  // A tick before FDue does nothing, which is how the 200 and 400 ms windows pass on a 100 ms
  // timer.
  if (!Running() || Now() < FDue) return;
  // A whole window without a change ends the throttling; the next change updates at once again and
  // starts from 100 ms.
  if (!FPending) {
    FTimer.SetEnabled(false);
    return;
  }
  FPending = false;
  // The delay grows 100, 200, 400 and stays there, so a long run of changes costs an update about
  // every 400 ms.
  if (FDelay < 400) FDelay *= 2;
  FDue = Now() + FDelay;
  FUpdate();
}

// No controls are made here, because they depend on the session; Parented builds them.
TDirBaseView::TDirBaseView(TComponent* AOwner) : TSessionView(AOwner) { SetHelpKeyword("ViewDir"); }

// The order matters: first whatever runs in the background or can call back, then the controls
// that read the session. Clearing FAlive turns callbacks still in the queue into no-ops, since
// each of them tests it before using the view.
TDirBaseView::~TDirBaseView()
{
  // A search reads the tree: it stops before anything of the view goes.
  JobsCancelDialogsAbandon(*this);
  *FAlive = false;
  // An Open With run ends without reaching the view.
  if (FOpenWithContext) FOpenWithContext->Cancel();
  // Operations and their strips end before the session and the controls.
  OpsCancelAndWait();
  // The throttle's update reaches the selection, the commands and the status bar, so its timer
  // goes before they do.
  SelThrottle.reset();
  // Otherwise a splitter moved during the teardown would store a wrong log height in the view
  // state.
  if (LogSplitter) LogSplitter->OnMoved = {};
  // The bars resize while the components go: no layout from here on.
  for (TUiToolbar* bar : SpecBars)
    if (bar) bar->OnResize = {};
  // The tree's work and the load refer to the session and complete into the
  // view: cancel them and wait before the session and the controls go.
  if (TDirSession* session = GetSession()) {
    session->CancelAndWaitFor();
    session->Tree().Work().CancelAndClear();
    // The handlers point at this view. They are taken off only when Parented had put them on,
    // which FBound records.
    if (FBound) {
      session->OnLoadDone = {};
      session->OnJobStatusChanged = {};
      session->Tree().OnEntryChanged = {};
      session->Tree().OnCountChanged.Remove(VtMethod<&TDirBaseView::TreeCountChanged>(this));
    }
  }
  // SpecPanelResize returns early while this is false, so a late resize can't touch bars that are
  // going away.
  FBound = false;
  // The tree control reads the session's tree and the log frame the view's
  // log: they go first.
  delete Tree;
  // Methods that run later in the teardown test Tree, so it must not keep the deleted pointer.
  Tree = nullptr;
  if (LogFrame) LogFrame->SetLog(nullptr);
}

// The order is the one on screen, which the layout uses and SpecsFromSession walks backwards. It
// is empty while there is no session, so loops over it then do nothing.
std::vector<TDirSide> TDirBaseView::SpecSides() const
{
  std::vector<TDirSide> sides;
  if (const TSession* session = Session())
    for (const TDirSide side : {dsLeft, dsCenter, dsRight, dsOutput})
      if (session->Supports(side)) sides.push_back(side);
  return sides;
}

// The tag is clamped to the valid sides because callers use the result as an array index; no
// sender means left. The sender has to be a TComponent, as the cast doesn't check it.
TDirSide TDirBaseView::SideOfControl(const void* Sender)
{
  const auto* component = static_cast<const TComponent*>(Sender);
  return component ? static_cast<TDirSide>(std::clamp<std::intptr_t>(component->Tag(), dsLeft, dsOutput)) : dsLeft;
}

// Builds everything once. The base call comes first because it can bring the session; later calls
// find SpecPanel or an earlier session and return. The order after that counts: handlers are
// hooked and FBound set before the first layout and the first fill of the fields.
void TDirBaseView::Parented()
{
  const bool first = !Session();
  TSessionView::Parented();
  if (!first || !GetSession() || SpecPanel) return;
  TDirSession* session = GetSession();

  SpecPanel = new TUiPanel(this);
  SpecPanel->SetName("SpecPanel");
  SpecPanel->SetCaption({});
  SpecPanel->SetBevelOuter(bvNone);
  SpecPanel->SetAlign(alTop);
  SpecPanel->SetParent(this);
  for (const TDirSide side : SpecSides()) BuildSpecBar(side);

  StatusBar = new TUiStatusBar(this);
  StatusBar->SetName("StatusBar");
  StatusBar->SetParent(this);
  StatusBar->SetAlign(alBottom);
  StatusBar->OnResize = VtMethod<&TDirBaseView::StatusBarResize>(this);
  // -1 means "not counted yet"; UpdateStatusBar counts such a side when it has to show it.
  for (TDirFileCount& count : VisibleCounts) count.Files = -1;

  // The name filter below the spec bars.
  FilterBar = AddToolbar(this, {});
  FilterBar->SetName("FilterBar");
  FilterBar->SetTop(SpecPanel->Top() + SpecPanel->Height());
  FilterEdit = new TUiComboBox(this);
  FilterEdit->SetName("FilterEdit");
  FilterEdit->SetParent(FilterBar);
  FilterEdit->SetWidth(320);
  FilterEdit->SetEmptyText(VtLoadResString(SDirFilterEmptyText));
  FilterEdit->SetAutoSizeDropDown(true);
  FilterEdit->SetDropDownCount(30);
  FilterEdit->SetEllipsisPosition(epEndEllipsis);
  FilterEdit->SetShowHint(true);
  FilterEdit->SetText(session->GetFilters() ? session->GetFilters()->GetNameFilter() : std::string{});
  FilterEdit->OnAccept = VtMethod<&TDirBaseView::FilterEditAccept>(this);
  FilterEdit->OnKeyDown = VtMethod<&TDirBaseView::FilterEditKeyDown>(this);
  FilterEdit->OnSelect = VtMethod<&TDirBaseView::FilterEditSelect>(this);
  // The list holds packed presets, and this handler turns them into readable names for display
  // only.
  FilterEdit->SetOnGetText(VtMethod<&TDirBaseView::FilterEditGetText>(this));
  NameFilterItemsUpdate();

  // The log below the tree, above the status bar, at the height the view
  // state keeps (0: hidden).
  const int logHeight96 = DirViewState() ? DirViewState()->LogHeight() : DirLogHeightDefault;
  // Design units here: the window scales the view's controls after this.
  FLogHeight = logHeight96;
  LogFrame = new TLogFrame(this);
  LogFrame->SetName("LogFrame");
  LogFrame->SetAlign(alBottom);
  // A hidden log still gets a height of 1, which LogVisible doesn't count as visible.
  LogFrame->SetHeight(std::max(FLogHeight, 1));
  LogFrame->SetParent(this);
  LogFrame->SetTop(StatusBar->Top() - LogFrame->Height());
  LogSplitter = new TUiSplitter(this);
  LogSplitter->SetName("LogSplitter");
  LogSplitter->SetAlign(alBottom);
  LogSplitter->SetHeight(4);
  LogSplitter->SetMinSize(1);
  LogSplitter->SetParent(this);
  LogSplitter->SetTop(LogFrame->Top() - 4);
  LogSplitter->OnMoved = VtMethod<&TDirBaseView::LogSplitterMoved>(this);
  OtherFiltersPanel = new TUiPanel(this);
  OtherFiltersPanel->SetName("OtherFiltersPanel");
  OtherFiltersPanel->SetCaption({});
  OtherFiltersPanel->SetBevelOuter(bvNone);
  OtherFiltersPanel->SetAlign(alBottom);
  OtherFiltersPanel->SetHeight(23);
  OtherFiltersPanel->SetVisible(false);
  OtherFiltersPanel->SetParent(this);
  OtherFiltersPanel->OnResize = VtMethod<&TDirBaseView::OtherFiltersPanelResize>(this);
  OtherFiltersBtn = new TUiSpeedButton(this);
  OtherFiltersBtn->SetName("OtherFiltersBtn");
  OtherFiltersBtn->SetBounds(4, 1, 22, 21);
  if (ImageManager) OtherFiltersBtn->SetImages(ImageManager->MainImages);
  OtherFiltersBtn->SetImageIndex(imgFilters);
  OtherFiltersBtn->SetHint(VtLoadResString(SDirOtherFiltersHint));
  OtherFiltersBtn->SetShowHint(true);
  OtherFiltersBtn->OnClick = VtMethod<&TDirBaseView::OtherFiltersClick>(this);
  OtherFiltersBtn->SetParent(OtherFiltersPanel);
  OtherFiltersLbl = new TUiLabel(this);
  OtherFiltersLbl->SetName("OtherFiltersLbl");
  OtherFiltersLbl->SetShowAccelChar(false);
  OtherFiltersLbl->SetBounds(30, 4, 10, 15);
  OtherFiltersLbl->OnClick = VtMethod<&TDirBaseView::OtherFiltersClick>(this);
  OtherFiltersLbl->SetParent(OtherFiltersPanel);
  PeekInvisibleFilesImage = new TUiImage(this);
  PeekInvisibleFilesImage->SetName("PeekInvisibleFilesImage");
  PeekInvisibleFilesImage->SetBounds(0, 3, 16, 16);
  if (ImageManager) PeekInvisibleFilesImage->SetImages(ImageManager->MainImages);
  PeekInvisibleFilesImage->SetImageIndex(imgWarning);
  PeekInvisibleFilesImage->SetParent(OtherFiltersPanel);
  PeekInvisibleFilesLbl = new TUiLabel(this);
  PeekInvisibleFilesLbl->SetName("PeekInvisibleFilesLbl");
  PeekInvisibleFilesLbl->SetShowAccelChar(false);
  PeekInvisibleFilesLbl->SetCaption(VtLoadResString(SDirPeekInvisible));
  PeekInvisibleFilesLbl->SetTop(4);
  PeekInvisibleFilesLbl->SetParent(OtherFiltersPanel);
  // The frame and its splitter exist even when hidden, so SetLogVisible only has to show them.
  if (FLogHeight <= 0) {
    LogFrame->SetVisible(false);
    LogSplitter->SetVisible(false);
  }
  if (Log) {
    Log->SetEnabled(true);
    // The entry can be missing for an effective user without an account record, or lack a name;
    // both show the unknown-user text.
    const passwd* user = ::getpwuid(::geteuid());
    Log->Add(VtLoadResString(SDirUsername) + " " +
                 (user && user->pw_name ? std::string(user->pw_name) : VtLoadResString(SDirUnknownUser)),
             lmtInfo);
    LogFrame->SetLog(Log);
  }

  Tree = TreeViewCreate(*session);
  Tree->SetName("Tree");
  Tree->SetAlign(alClient);
  Tree->SetParent(this);
  // The center column needs both a session with a center and the user's setting. Otherwise the
  // tree keeps the headers it was created with.
  if (session->Supports(dsCenter) && session->GetState().ShowCenter()) {
    Tree->SetHeaderCount(3);
    Tree->SetHeaderSide(0, dsLeft);
    Tree->SetHeaderSide(1, dsCenter);
    Tree->SetHeaderSide(2, dsRight);
  }
  Tree->UpdateCols();
  // Has to follow the header count, because the bar gets four panels for each header.
  StatusBarCreate();
  Tree->OnSelChanged = VtMethod<&TDirBaseView::TreeSelChanged>(this);
  Tree->OnSearchStrChanged = VtMethod<&TDirBaseView::TreeSearchStrChanged>(this);
  Tree->OnDblClick = VtMethod<&TDirBaseView::TreeViewDblClick>(this);
  TreePopupAttach();
  Tree->OnCurChanged = VtMethod<&TDirBaseView::TreeCurChanged>(this);
  // Comes after the tree and its handlers; until then TreeSelChanged finds no throttle and
  // returns.
  SelThrottle = std::make_unique<TDirSelThrottle>([this] { SelectionUpdate(); });

  session->OnLoadDone = VtMethod<&TDirBaseView::SessionLoadDone>(this);
  session->OnJobStatusChanged = VtMethod<&TDirBaseView::SessionJobStatusChanged>(this);
  session->Tree().OnEntryChanged = VtMethod<&TDirBaseView::TreeEntryChanged>(this);
  session->Tree().OnCountChanged.Add(VtMethod<&TDirBaseView::TreeCountChanged>(this));
  // Resizes raised while the bars were being built were ignored, so the layout is run by hand once
  // this is set.
  FBound = true;
  SpecPanelResize(nullptr);
  SpecsFromSession();
  SpecHistoryToEdits();
  UpdateFreeSpace();
  UpdateOtherFiltersPanel();
  UpdateLogColor();
  UpdateTreeColors();
}

TDirTreeView* TDirBaseView::TreeViewCreate(TDirSession& ASession) { return new TDirTreeView(this, ASession.Tree()); }

// One bar for each supported side, with the side in the tags. The output has nothing to load and
// gets no load button, so users of LoadBtns have to test for null.
void TDirBaseView::BuildSpecBar(TDirSide Side)
{
  TUiToolbar* bar = AddToolbar(SpecPanel, VtMethod<&TDirBaseView::SpecPanelResize>(this));
  // The panel doesn't align the bars; SpecPanelResize places them.
  bar->SetAlign(alNone);
  bar->SetTag(Side);
  SpecBars[Side] = bar;
  TUiSpecComboBox* edit = AddSpecEdit(bar, true, Side);
  edit->SetTag(Side);
  if (Side == dsCenter) edit->SetEmptyText(VtLoadResString(SCenterEmptyText));
  edit->OnKeyDown = VtMethod<&TDirBaseView::SpecEditKeyDown>(this);
  SpecEdits[Side] = edit;
  if (Side != dsOutput)
    LoadBtns[Side] = NewBarButton(this, bar, Side, imgAccept, SDirLoadHint, VtMethod<&TDirBaseView::LoadClick>(this));
  BrowseBtns[Side] =
      NewBarButton(this, bar, Side, imgBrowse, SDirBrowseHint, VtMethod<&TDirBaseView::BrowseClick>(this));
  UpBtns[Side] = NewBarButton(this, bar, Side, imgUpOneLevel, SDirUpHint, VtMethod<&TDirBaseView::UpClick>(this));
}

// Shares the panel's width among the input bars and puts the output below. It ignores calls until
// the view is bound and calls raised by its own work.
void TDirBaseView::SpecPanelResize(void* /*Sender*/)
{
  // Bars resize while they are built and while they are placed here.
  if (!SpecPanel || !FBound || FLayingOut) return;
  // Placing the bars and setting the panel's height raise resize events that lead back here; this
  // flag stops the recursion.
  FLayingOut = true;
  const std::vector<TDirSide> sides = SpecSides();
  // The input sides side by side in one row, the output below them.
  std::vector<TDirSide> row;
  for (const TDirSide side : sides)
    if (side != dsOutput) row.push_back(side);
  const int width = std::max(SpecPanel->Width(), 1);
  int left = 0, height = 0;
  for (std::size_t i = 0; i < row.size(); ++i) {
    TUiToolbar* bar = SpecBars[row[i]];
    // The last bar takes the remainder so that no gap is left: 1001 pixels for three bars give
    // 333, 333 and 335.
    const int w = width / static_cast<int>(row.size()) + (i + 1 == row.size() ? width % static_cast<int>(row.size()) : 0);
    bar->SetBounds(left, 0, w, bar->Height());
    left += w;
    height = std::max(height, bar->Height());
  }
  // The panel is as high as the tallest input bar plus the output bar, if there is one.
  int total = height;
  if (TUiToolbar* out = SpecBars[dsOutput]) {
    out->SetBounds(0, height, width, out->Height());
    total += out->Height();
  }
  SpecEditsFit();
  if (SpecPanel->Height() != total) SpecPanel->SetHeight(total);
  FLayingOut = false;
}

// The field gets what the visible buttons leave, less 6 pixels, and at least 40: a 400-pixel bar
// with 69 pixels of buttons gives 325.
void TDirBaseView::SpecEditsFit()
{
  for (const TDirSide side : SpecSides()) {
    TUiToolbar* bar = SpecBars[side];
    if (!bar) continue;
    // Every button of the bar (Back and Forward too) keeps its room.
    int buttons = 0;
    for (int i = 0; i < bar->ControlCount(); ++i)
      if (TControl* c = bar->Controls(i); c != SpecEdits[side] && c->Visible()) buttons += c->Width();
    if (TUiSpecComboBox* edit = SpecEdits[side]) edit->SetWidth(std::max(bar->Width() - buttons - 6, 40));
  }
}

// --- Specs

bool TDirBaseView::SpecEdited(TDirSide Side) const
{
  // Compares text only. With several base folders the field shows a label instead of a spec, so
  // this can be true without typing; GetNeedsAcceptSpecs rules that case out first.
  const TDirSession* session = GetSession();
  return session && SpecEdits[Side] && SpecEdits[Side]->Text() != session->GetSpecs(Side);
}

// Makes the fields show the session's specs and errors again and drops typed text that wasn't
// accepted. It also sets ErrorSide, which the load-error dialog relies on; dsOutput there means
// that no side failed.
void TDirBaseView::SpecsFromSession()
{
  TDirSession* session = GetSession();
  if (!session) return;
  // While this is set, SpecEditChange ignores the texts written here, which would otherwise look
  // like typing.
  FSettingSpecs = true;
  const bool multiBase = session->GetBaseCount() > 1;
  // Sides from the output down to the left: of two failing sides the lower
  // one is the error side.
  ErrorSide = dsOutput;
  const std::vector<TDirSide> sides = SpecSides();
  for (auto it = sides.rbegin(); it != sides.rend(); ++it) {
    const TDirSide side = *it;
    TUiSpecComboBox* edit = SpecEdits[side];
    if (!edit) continue;
    const std::string spec = multiBase ? VtLoadResString(SDirMultiBase) : session->GetSpecs(side);
    if (edit->Text() != spec) edit->SetText(spec);
    const bool error = !multiBase && side != dsOutput && session->GetSpecError(side);
    if (error) ErrorSide = side;
    edit->SetPreImageIndex(error ? imgError : -1);
    edit->SetPreTitle(error ? VtLoadResString(SDirErrorOpening) : std::string{});
    edit->SetHint(error ? VtLoadResString(SDirLoadFailed) + ": " + spec : spec);
    // The field equals the session again, so the load button has a use only where the last load
    // failed.
    if (LoadBtns[side]) LoadBtns[side]->SetEnabled(error);
  }
  FSettingSpecs = false;
  // Comes last because a path suffix is shown only where the field is unedited, which is settled
  // now.
  UpdatePostTitles();
}

// A side whose load failed counts even with unchanged text, so accepting it again is a way to
// retry.
bool TDirBaseView::GetNeedsAcceptSpecs() const
{
  const TDirSession* session = GetSession();
  if (!session || session->GetBaseCount() > 1) return false;
  for (const TDirSide side : SpecSides())
    if (SpecEdited(side) || (side != dsOutput && session->GetSpecError(side))) return true;
  return false;
}

// The name filter is a separate field with its own accept, so it is checked apart from the specs.
bool TDirBaseView::GetNeedsAccept() const
{
  const TDirSession* session = GetSession();
  if (session && FilterEdit && session->GetFilters() && FilterEdit->Text() != session->GetFilters()->GetNameFilter())
    return true;
  return GetNeedsAcceptSpecs();
}

// Takes the fields into the session: first the specs, with a history entry, then the name filter,
// then the processing that acts on both. It is shared by the accept and load buttons and by Up One
// Level.
void TDirBaseView::SpecAccept()
{
  TDirSession* session = GetSession();
  if (!session) return;
  bool changed = false;
  if (GetNeedsAcceptSpecs()) {
    // The history of accepted specs never holds a password typed into a URL.
    TDirStringArray specs;
    for (const TDirSide side : SpecSides())
      if (SpecEdits[side]) specs[side] = VtURLWithoutPassword(SpecEdits[side]->Text());
    if (SpecsStack) SpecsStack->Accept(specs, false);
    for (const TDirSide side : SpecSides())
      if (SpecEdited(side)) {
        // A typed password goes where the file system keeps the logins of
        // this process; the session, its file and the field never hold it.
        const std::string spec = VfsFtpKeepUrlPassword(SpecEdits[side]->Text());
        // Index 0 is the only base here, because GetNeedsAcceptSpecs is false for a session with
        // several.
        session->SetBaseSpecs(0, side, spec);
        changed = true;
      }
  }
  // Without a new spec the tree stays, so work still queued on it is cancelled before the rest
  // goes on.
  if (!changed) session->Tree().Work().CancelAndClear();
  if (FilterEdit && session->GetFilters() && FilterEdit->Text() != session->GetFilters()->GetNameFilter()) {
    if (!NameFilterAccept()) return;
    NameFilterToMRU(FilterEdit->Text());
  }
  // Asks PropsChangedEx to move the focus from the field to the tree.
  DirNeeds.Include(TDirBaseViewNeed::needViewActivate);
  session->ProcessChanges();
  // Shows what the session kept, which lacks a typed password, and resets the load buttons.
  SpecsFromSession();
}

// Runs before the base's handling, so that code already sees specs without passwords. A spec is
// written back only if it changed. Sessions with several bases are left as they are.
void TDirBaseView::SessionChanged()
{
  // Specs from the command line or a session: a password in a URL is kept
  // where the file system keeps typed passwords, not in the session.
  if (TDirSession* session = GetSession(); session && session->GetBaseCount() <= 1)
    for (const TDirSide side : SpecSides())
      if (const std::string spec = VfsFtpKeepUrlPassword(session->GetSpecs(side)); spec != session->GetSpecs(side))
        session->SetBaseSpecs(0, side, spec);
  if (SpecsStack && GetSession()) {
    TDirStringArray specs;
    for (const TDirSide side : SpecSides()) specs[side] = VtURLWithoutPassword(GetSession()->GetSpecs(side));
    SpecsStack->Accept(specs, true);
  }
  DirNeeds.Include(TDirBaseViewNeed::needViewActivate);
  TSessionView::SessionChanged();
}

// Refills the drop-down lists from the per-side history.
void TDirBaseView::SpecHistoryToEdits()
{
  if (!GetViewState()) return;
  for (const TDirSide side : SpecSides()) {
    TUiSpecComboBox* edit = SpecEdits[side];
    if (!edit) continue;
    // Rebuilding the items may change the field's text, so it is kept and put back.
    const std::string text = edit->Text();
    const TVtMRUStringList& mru = DirMRUSpecs(side);
    TStrings& items = edit->Items();
    items.Clear();
    for (int i = 0; i < mru.Count(); ++i) items.Add(mru.Strings(i));
    if (edit->Text() != text) edit->SetText(text);
  }
}

// Returns the filter and the specs to the session's values; Escape in a spec field comes here.
void TDirBaseView::SpecCancel()
{
  if (FilterEdit && GetSession() && GetSession()->GetFilters())
    FilterEdit->SetText(GetSession()->GetFilters()->GetNameFilter());
  SpecsFromSession();
}

void TDirBaseView::UpOneLevel(TDirSide Side) { UpOneLevel(TDirSides{Side}); }

// Moves each asked side that has a parent and leaves the others, so a side at its root doesn't
// hold back the rest. Nothing is loaded when no side moved.
void TDirBaseView::UpOneLevel(TDirSides Sides)
{
  TDirSession* session = GetSession();
  if (!session) return;
  // A compare moves left and right only; a merge into the left or right
  // folder leaves the output alone.
  if (!session->Supports(dsCenter)) Sides = Sides * TDirSides{dsLeft, dsRight};
  else if (session->MergeSide() != msOutput) Sides.Exclude(dsOutput);
  bool moved = false;
  for (const TDirSide side : SpecSides()) {
    TUiSpecComboBox* edit = SpecEdits[side];
    if (!Sides.Contains(side) || !edit) continue;
    // Typed text moves to its own parent, an accepted folder to its entry's.
    std::string parent;
    const TDvEntryRef root = session->GetEntry(side);
    // The entry's own parent is used only while the field still shows the accepted folder; for
    // edited text it would be the parent of the wrong folder.
    if (edit->Text() == session->GetSpecs(side) && root && root->Parent()) parent = root->Parent()->Spec();
    else parent = DirParentSpec(edit->Text());
    if (parent.empty() || parent == edit->Text()) continue;
    edit->SetText(parent);
    moved = true;
  }
  if (!moved) return;
  StartEntries = {};
  // Only a move of exactly left and right remembers where it came from. The entries are taken
  // before SpecAccept replaces them, and SessionLoadDone uses their names to put the cursor on the
  // old folder.
  if (Sides * TDirSides{dsLeft, dsRight, dsCenter, dsOutput} == TDirSides{dsLeft, dsRight})
    for (const TDirSide side : {dsLeft, dsRight}) StartEntries[side] = session->GetEntry(side);
  SpecAccept();
}

void TDirBaseView::AcceptClick(void* /*Sender*/) { SpecAccept(); }

void TDirBaseView::LoadClick(void* /*Sender*/) { SpecAccept(); }

void TDirBaseView::UpClick(void* Sender) { UpOneLevel(SideOfControl(Sender)); }

void TDirBaseView::BrowseClick(void* Sender)
{
  const TDirSide side = SideOfControl(Sender);
  if (TUiSpecComboBox* edit = SpecEdits[side]) edit->Browse(skDefault);
}

void TDirBaseView::SpecEditBrowse(void* Sender, const std::string& Text, TUiSpecKind Kind,
                                  const TVtBrowseModalDoneProc& Done)
{
  const TDirSide side = SideOfControl(Sender);
  DvDirBrowse(this, Text, Kind, Done, &side);
}

// Runs on typing and keeps the load button, the path suffix and the commands in step with the
// field.
void TDirBaseView::SpecEditChange(void* Sender)
{
  if (FSettingSpecs) return;
  const TDirSide side = SideOfControl(Sender);
  // A side that failed to load stays to be loaded again.
  const bool failed = side != dsOutput && GetSession() && GetSession()->GetSpecError(side);
  if (TUiToolButton* load = LoadBtns[side]) load->SetEnabled(SpecEdited(side) || failed);
  UpdatePostTitles();
  EnableControls();
}

// Escape undoes edits in all the spec fields, not just the focused one. With nothing edited the
// key is left for others to handle.
void TDirBaseView::SpecEditKeyDown(void* /*Sender*/, std::uint16_t& Key, TShiftState /*Shift*/)
{
  if (Key != VK_ESCAPE) return;
  bool edited = false;
  for (const TDirSide side : SpecSides()) edited = edited || SpecEdited(side);
  if (!edited) return;
  SpecCancel();
  // A zero key tells the caller that it was handled.
  Key = 0;
}

// Path[0] names the session property and, for the state, Path[1] the property inside it. Costly
// reactions are only noted in DirNeeds, so several changes in a row lead to one update.
void TDirBaseView::SessionPropChanged(void* Sender, const TVtIntegerDynArray& Path)
{
  TSessionView::SessionPropChanged(Sender, Path);
  if (Path.empty()) return;
  // Skipped while SpecsFromSession itself is writing the fields.
  if (Path[0] == TDirSession::ipBaseSpecs && !FSettingSpecs) SpecsFromSession();
  if (Path[0] == TDirSession::ipFilters) UpdateOtherFiltersPanel();
  // The state's own index is needed below, so a shorter path ends here.
  if (Path[0] != TSession::ipState || Path.size() < 2) return;
  switch (Path[1]) {
    case TDirSessionState::ipCols:
      DirNeeds.Include(TDirBaseViewNeed::needViewTreeView);
      // Hiding the sorted column ends its sort.
      DirNeeds.Include(TDirBaseViewNeed::needViewSortValidate);
      break;
    case TDirSessionState::ipSortDown:
    case TDirSessionState::ipSortCol:
    case TDirSessionState::ipSortSide:
      DirNeeds.Include(TDirBaseViewNeed::needViewSortValidate);
      break;
    case TDirSessionState::ipSuppressFilters:
    case TDirSessionState::ipDirHandling:
      UpdateOtherFiltersPanel();
      break;
    default:
      break;
  }
}

// Shows the filters besides the name filter as text, and a warning if flattened folders with
// suppressed filters may hide files. The panel appears when either applies.
void TDirBaseView::UpdateOtherFiltersPanel()
{
  TDirSession* session = GetSession();
  if (!OtherFiltersPanel || !session || !session->GetFilters()) return;
  const TDirFilters& filters = *session->GetFilters();
  const std::string text = filters.OtherFilters().ToStr();
  if (OtherFiltersLbl->Caption() != text) OtherFiltersLbl->SetCaption(text);
  OtherFiltersLbl->SetVisible(!text.empty());
  // Folder masks restrict nothing when the list is just "*" or "*.*"; an empty list or a second
  // mask doesn't count as that.
  const auto allFolders = [](const TDirNameFilterList& Masks) {
    return Masks.Count() == 1 && (Masks.Strings(0) == "*" || Masks.Strings(0) == "*.*");
  };
  const TDirSessionState& state = session->GetState();
  // Needs both settings and one filter that can hide a file: flattening with filters suppressed
  // plus one excluded folder mask shows the warning, and the same mask without flattening doesn't.
  const bool peek = state.DirHandling() == dirFlatten && state.SuppressFilters() &&
                    (filters.ExcludeHiddenSystem() || HasMultiLevelMask(filters.IncludeFiles()) ||
                     !allFolders(filters.IncludeFolders()) || filters.ExcludeFolders().Count() > 0);
  PeekInvisibleFilesImage->SetVisible(peek);
  PeekInvisibleFilesLbl->SetVisible(peek);
  const bool shown = !text.empty() || peek;
  if (shown && !OtherFiltersPanel->Visible() && Tree)
    // Above every bottom-aligned part: the log, its splitter, the status bar.
    OtherFiltersPanel->SetTop(Tree->Top() + Tree->Height() - 1);
  OtherFiltersPanel->SetVisible(shown);
  OtherFiltersPanelResize(nullptr);
}

// Places the parts from the right edge inwards. Unscaled, with a 400-pixel panel, a 120-pixel
// warning text starts at 272, its 16-pixel image at 252, and the filter text at 30 gets 214. That
// text keeps at least 10 pixels.
void TDirBaseView::OtherFiltersPanelResize(void* /*Sender*/)
{
  if (!OtherFiltersPanel || !PeekInvisibleFilesLbl) return;
  PeekInvisibleFilesLbl->SetLeft(OtherFiltersPanel->ClientWidth() - PeekInvisibleFilesLbl->Width() - ScaleValue(this, 8));
  PeekInvisibleFilesImage->SetLeft(PeekInvisibleFilesLbl->Left() - PeekInvisibleFilesImage->Width() - ScaleValue(this, 4));
  OtherFiltersLbl->SetWidth(std::max(PeekInvisibleFilesImage->Left() - OtherFiltersLbl->Left() - 8, 10));
}

void TDirBaseView::TreeCurChanged(void* /*Sender*/) { UpdatePostTitles(); }

// Shows after each spec the path from the base folder to the cursor row's parent. With the cursor
// on a/b/c.txt the suffix is "/a/b", or "a/b" when the spec already ends with a slash.
void TDirBaseView::UpdatePostTitles()
{
  TDirSession* session = GetSession();
  if (!session || !Tree) return;
  TDirTree& tree = session->Tree();
  PVtNode row = Tree->Cur().Node;
  // Rows directly below the root have no path to add, and with several bases there is no single
  // folder to add it to.
  const bool below = row && session->GetBaseCount() <= 1 && TDirTree::Parent(row) && TDirTree::Parent(row) != tree.Root();
  for (const TDirSide side : SpecSides()) {
    TUiSpecComboBox* edit = SpecEdits[side];
    if (!edit) continue;
    std::string title;
    // No suffix on a side without an entry in the row, with edited text or with a title of its
    // own.
    if (below && tree.GetEntry(row, side) && !SpecEdited(side) && session->GetTitles(side).empty()) {
      // The walk goes from the innermost folder up, so each name is put in front of what is there.
      for (PVtNode up = TDirTree::Parent(row); up && up != tree.Root(); up = TDirTree::Parent(up))
        if (IVfsEntry* entry = tree.GetEntry(up, side)) title = "/" + DirTreeDisplayText(entry->Name()) + title;
      if (session->GetSpecs(side).ends_with('/') && !title.empty()) title.erase(0, 1);
    }
    if (edit->PostTitle() != title) edit->SetPostTitle(title);
  }
}

void TDirBaseView::UpdateLogColor()
{
  // The alternate panel colour is none in some appearances: the list's own then.
  const TColor panel = clAltPanel == clNone ? clDefault : clAltPanel;
  if (LogFrame) LogFrame->SetBGColor(GetDirColors().LogSystem() ? panel : GetDirColors().GetViewColors(diLog));
  // Cleared here and not by the caller, so a direct call also settles a pending request.
  DirNeeds.Exclude(TDirBaseViewNeed::needViewLogColor);
}

void TDirBaseView::UpdateTreeColors()
{
  if (Tree) {
    Tree->SetColor(GetDirColors().GetViewColors(diBG));
    Tree->SetSelThemeAllowed(GetDirColors().SelSystem());
    Tree->Invalidate();
  }
  DirNeeds.Exclude(TDirBaseViewNeed::needViewTreeViewColors);
}

// Falls back to sorting by name when the sorted column is no longer shown.
void TDirBaseView::SortValidate()
{
  // Cleared first, so a request raised by the new sort below stays pending instead of being wiped.
  DirNeeds.Exclude(TDirBaseViewNeed::needViewSortValidate);
  TDirSession* session = GetSession();
  if (!session || !Tree) return;
  const auto column = static_cast<int>(session->GetState().SortCol());
  // Only values from 1 to colMergeAction are looked up as columns; a sort outside that range is
  // left alone.
  if (column >= 1 && column <= static_cast<int>(TDirCol::colMergeAction) &&
      !session->GetState().GetColVisible(static_cast<TDirCol>(column)))
    Tree->CmdSortBy(dsLeft, static_cast<int>(TDirSortCol::colName), false);
}

// PropChanged compares its sender with these colors, so the view has to be registered with them to
// hear of changes.
void TDirBaseView::RegisterEx()
{
  TSessionView::RegisterEx();
  RegisterPrefs(&GetDirColors());
}

// --- Name filter and log

bool TDirBaseView::NameFilterAccept()
{
  // Returns false when the mask is refused, with the reason in the message panel and without
  // processing; the typed text stays for correction.
  TDirSession* session = GetSession();
  if (!session || !FilterEdit) return false;
  try {
    session->SetNameFilter(FilterEdit->Text());
  } catch (const EDirNameFilter& e) {
    ShowMessage(e.Message(), mtError);
    return false;
  }
  // Takes away the message of an earlier refusal.
  HideMessagePanel();
  NameFilterToMRU(FilterEdit->Text());
  session->ProcessChanges();
  return true;
}

// Presets are in the list anyway, so a filter equal to one is not added as a recent entry, nor is
// an empty one.
void TDirBaseView::NameFilterToMRU(const std::string& Text)
{
  if (Text.empty() || !DirViewState() || GetDvPrefs().FilterPresetFind(Text)) return;
  DirViewState()->MRUFilters().Add(Text);
}

// Lists the presets first and the recent filters after them, and keeps the typed text over the
// rebuild.
void TDirBaseView::NameFilterItemsUpdate()
{
  if (!FilterEdit) return;
  const std::string text = FilterEdit->Text();
  TStrings& items = FilterEdit->Items();
  items.BeginUpdate();
  items.Clear();
  const TVtStringList& presets = GetDvPrefs().FilterPresetList();
  for (int i = 0; i < presets.Count(); ++i) items.Add(presets.Strings(i));
  // This border tells FilterEditGetText and FilterEditSelect which items are presets. It also
  // places the separator: 3 presets and 2 recent filters put it at index 2, while 3 presets alone
  // give -1, none.
  FPresetCount = presets.Count();
  if (const TDirBaseViewState* state = DirViewState())
    for (int i = 0; i < state->MRUFilters().Count(); ++i) items.Add(state->MRUFilters().Strings(i));
  items.EndUpdate();
  // The separator below the presets, only when recent filters follow.
  FilterEdit->SetSeparatorIndex(items.Count() > FPresetCount && FPresetCount > 0 ? FPresetCount - 1 : -1);
  if (FilterEdit->Text() != text) FilterEdit->SetText(text);
  DirNeeds.Exclude(TDirBaseViewNeed::needViewNameFilterEdit);
}

void TDirBaseView::FilterEditGetText(void* /*Sender*/, int Index, std::string& Text)
{
  if (Index >= 0 && Index < FPresetCount) Text = FilterPresetToLongName(Text);
}

void TDirBaseView::FilterEditSelect(void* /*Sender*/)
{
  const int index = FilterEdit->ItemIndex();
  // A recent filter is a plain mask already and needs no conversion.
  if (index < 0 || index >= FPresetCount) return;
  // The preset's mask, not its packed item.
  const std::string mask = FilterPresetToMask(FilterEdit->Items().Strings(index));
  FilterEdit->SetText(mask);
  // Set a second time after the current event, so the mask also stands if the control writes the
  // chosen item's text after this handler. The weak FAlive keeps the callback from using a view
  // that has gone meanwhile.
  PostCallback([this, mask, alive = std::weak_ptr<bool>(FAlive)] {
    if (const auto living = alive.lock(); living && *living && FilterEdit) FilterEdit->SetText(mask);
  });
}

void TDirBaseView::FilterEditAccept(void* /*Sender*/) { NameFilterAccept(); }

void TDirBaseView::OtherFiltersClick(void* /*Sender*/) { SessionDlgAsync(&TDirSessionOtherFiltersFrame::ClassRec); }

void TDirBaseView::SessionDlgInit(TSessionDialog& Dialog)
{
  TSessionView::SessionDlgInit(Dialog);
  TSettingsFrameList& pages = Dialog.FrameList();
  if (auto* specs = dynamic_cast<TDirSessionSpecsFrame*>(pages.ItemOf(&TDirSessionSpecsFrame::ClassRec))) {
    specs->SetAllowDropFiles(true);
    // The page starts with the text in the fields, even if it wasn't accepted yet.
    for (const TDirSide side : SpecSides())
      if (SpecEdits[side]) specs->SetSpecs(side, SpecEdits[side]->Text());
  }
}

// Escape returns to the session's filter and is used up only when there was something to undo.
void TDirBaseView::FilterEditKeyDown(void* /*Sender*/, std::uint16_t& Key, TShiftState /*Shift*/)
{
  if (Key != VK_ESCAPE || !GetSession() || !GetSession()->GetFilters()) return;
  const std::string current = GetSession()->GetFilters()->GetNameFilter();
  if (FilterEdit->Text() == current) return;
  FilterEdit->SetText(current);
  Key = 0;
}

bool TDirBaseView::LogVisible() const { return LogFrame && LogFrame->Visible() && LogFrame->Height() > 1; }

void TDirBaseView::SetLogVisible(bool Value)
{
  if (!LogFrame || Value == LogVisible()) return;
  if (!Value) {
    LogFrame->SetVisible(false);
    LogSplitter->SetVisible(false);
    // Called after hiding, because LogHeightToState sets the ShowLog mark from what is visible at
    // that moment.
    LogHeightToState(0);
    return;
  }
  // Always the default height, not the last dragged one.
  FLogHeight = ScaleValue(this, DirLogHeightDefault);
  LogFrame->SetHeight(FLogHeight);
  LogFrame->SetTop(StatusBar->Top() - LogFrame->Height());
  LogFrame->SetVisible(true);
  LogSplitter->SetTop(LogFrame->Top() - LogSplitter->Height());
  LogSplitter->SetVisible(true);
  LogHeightToState(FLogHeight);
}

// Stores the height independent of the screen's scaling: at 150 percent, 180 pixels are kept as
// 120. A height of 0 or 1 is stored as 0, which means hidden.
void TDirBaseView::LogHeightToState(int Pixels)
{
  TDirBaseViewState* state = DirViewState();
  if (!state) return;
  state->SetLogHeight(Pixels > 1 ? MulDiv(Pixels, DirLogHeightDefault, ScaleValue(this, DirLogHeightDefault)) : 0);
  state->Save();
  if (TUiAction* action = FindAction("ShowLog")) action->SetChecked(LogVisible());
}

void TDirBaseView::LogSplitterMoved(void* /*Sender*/)
{
  if (!LogFrame) return;
  FLogHeight = LogFrame->Visible() ? LogFrame->Height() : 0;
  LogSplitter->SetTop(LogFrame->Top() - LogSplitter->Height());
  LogHeightToState(FLogHeight);
}

// The cached counts and free-space texts change sides along with the tree, which saves reading
// them again. The selection is counted anew before the status bar and the commands use it.
void TDirBaseView::SwapExecute(void* Sender)
{
  TDirSession* session = GetSession();
  if (!session) return;
  TSessionView::SwapExecute(Sender);
  if (Tree) Tree->Swap();
  std::swap(VisibleCounts[dsLeft], VisibleCounts[dsRight]);
  std::swap(FreeSpaceTexts[dsLeft], FreeSpaceTexts[dsRight]);
  SpecsFromSession();
  SpecHistoryToEdits();
  UpdateSelectionCounts();
  UpdateStatusBar();
  EnableControls();
  session->ProcessChanges();
}

// --- Session events

void TDirBaseView::ActivateEx()
{
  TSessionView::ActivateEx();
  // A load that failed while the view was in the background left this mark, so the dialog appears
  // when the user comes to the view and not over another one.
  if (!LoadErrorPending) return;
  LoadErrorPending = false;
  PostCallback([this, alive = std::weak_ptr<bool>(FAlive)] {
    if (const auto living = alive.lock(); living && *living) SessionLoadErrorDlgAsync();
  });
}

// Offers to correct the failed side's spec. It does nothing if no side failed.
void TDirBaseView::SessionLoadErrorDlgAsync()
{
  TDirSession* session = GetSession();
  if (!session || ErrorSide == dsOutput || !SpecEdits[ErrorSide]) return;
  // Kept apart from ErrorSide, which can change while the dialog is open.
  const TDirSide side = ErrorSide;
  std::vector<std::string> recent;
  if (GetViewState()) {
    const TVtMRUStringList& mru = DirMRUSpecs(side);
    for (int i = 0; i < mru.Count(); ++i) recent.push_back(mru.Strings(i));
  }
  TDirLoadErrorDialog::ShowModalAsyncEx(
      this, recent, VtMethod<&TDirBaseView::SessionBaseFolderCreated>(this), SpecEdits[side]->Text(),
      [this, side, alive = std::weak_ptr<bool>(FAlive)](bool Ok, const std::string& Spec) {
        const auto living = alive.lock();
        TDirSession* s = living && *living ? GetSession() : nullptr;
        if (!Ok || !s) return;
        s->SetSpecs(side, Spec);
        if (SpecsStack) {
          TDirStringArray specs;
          // The history entry holds every side: the corrected spec for this one and the field
          // texts for the others, without passwords.
          for (const TDirSide each : SpecSides())
            if (SpecEdits[each]) specs[each] = VtURLWithoutPassword(each == side ? Spec : SpecEdits[each]->Text());
          SpecsStack->Accept(specs, false);
        }
        if (SpecEdits[side]) SpecEdits[side]->SetText(Spec);
        s->Tree().Work().FullRefresh();
      });
}

// Brings the view up to date after a load: log, free space, fields, error dialog, history, cursor
// and counts.
void TDirBaseView::SessionLoadDone(void* /*Sender*/)
{
  TDirSession* session = GetSession();
  if (!session) return;
  if (Log) {
    const auto logSpec = [session](TDirSide Side) {
      const TDvEntryRef entry = session->GetEntry(Side);
      return entry ? entry->LogSpec() : VtURLWithoutPassword(session->GetSpecs(Side));
    };
    Log->Add(Format(VtLoadResString(SDirLoadComparison), {logSpec(dsLeft), logSpec(dsRight)}), lmtInfo);
  }
  UpdateFreeSpace();
  if (FilterEdit && session->GetFilters()) {
    FilterEdit->SetText(session->GetFilters()->GetNameFilter());
    NameFilterToMRU(FilterEdit->Text());
  }
  // Sets ErrorSide from this load, which the check right below depends on.
  SpecsFromSession();
  // A side that failed to load: the load-error dialog, now or when the view
  // comes to the front.
  if (ErrorSide != dsOutput) {
    if (GetActive()) {
      PostCallback([this, alive = std::weak_ptr<bool>(FAlive)] {
        if (const auto living = alive.lock(); living && *living) SessionLoadErrorDlgAsync();
      });
    } else {
      LoadErrorPending = true;
    }
  }
  // A base folder joins its side's history once it loaded, without a
  // password typed into a URL.
  if (GetViewState() && session->GetBaseCount() <= 1) {
    // A side whose load failed stays out of the history. The output isn't loaded, so its spec is
    // taken as it is.
    for (const TDirSide side : SpecSides())
      if (const std::string spec = session->GetSpecs(side);
          !spec.empty() && (side == dsOutput || !session->GetSpecError(side)))
        DirMRUSpecs(side).Add(VtURLWithoutPassword(spec));
    SpecHistoryToEdits();
  }
  // The cursor on the row of the folders Up One Level came from.
  if (Tree && (StartEntries[dsLeft] || StartEntries[dsRight])) {
    // Only the rows directly below the new base are searched: after going up from /p/old the
    // cursor goes to the row "old", provided a filter doesn't hide it.
    TDirTree& tree = session->Tree();
    for (int i = 0; i < TDirTree::ChildCount(tree.Root()); ++i) {
      PVtNode row = TDirTree::Child(tree.Root(), i);
      bool match = false;
      for (const TDirSide side : {dsLeft, dsRight})
        if (IVfsEntry* entry = tree.GetEntry(row, side); entry && StartEntries[side])
          match = match || entry->Name() == StartEntries[side]->Name();
      if (match && TDirTree::Visible(row)) {
        Tree->CmdMoveToNode(row);
        break;
      }
    }
    // Used once, so a later load doesn't move the cursor again.
    StartEntries = {};
  }
  UpdateSelectionCounts();
  UpdatePostTitles();
}

void TDirBaseView::SessionJobStatusChanged(void* /*Sender*/)
{
  SpecsFromSession();
  // The rows changed while the session worked: count again.
  for (TDirFileCount& count : VisibleCounts) count.Files = -1;
  UpdateStatusBar();
  if (Tree) Tree->Invalidate();
}

// Counts the files of one side in the rows as shown: hidden rows are skipped with all below them,
// and collapsed ones hide their children. An explicit stack avoids recursion on deep trees.
TDirFileCount TDirBaseView::CountFiles(TDirSide Side, bool Selected) const
{
  TDirFileCount count;
  const TDirSession* session = GetSession();
  if (!session) return count;
  TDirTree& tree = session->Tree();
  // Depth first over the shown rows (children of expanded rows only).
  std::vector<PVtNode> stack{tree.Root()};
  while (!stack.empty()) {
    PVtNode node = stack.back();
    stack.pop_back();
    for (int i = TDirTree::ChildCount(node) - 1; i >= 0; --i) {
      PVtNode child = TDirTree::Child(node, i);
      if (!TDirTree::Visible(child)) continue;
      // Pushed before the selection test, because selected files can lie below an unselected
      // folder.
      if (TDirTree::Expanded(child)) stack.push_back(child);
      if (Selected && !tree.GetSelected(child).Contains(Side)) continue;
      IVfsEntry* entry = tree.GetEntry(child, Side);
      if (entry && !entry->IsDir()) count.Add(entry->Size());
    }
  }
  return count;
}

void TDirBaseView::UpdateFreeSpace()
{
  TDirSession* session = GetSession();
  if (!session) return;
  for (const TDirSide side : SpecSides()) {
    // Also marks the file count as stale, so UpdateStatusBar counts again.
    VisibleCounts[side].Files = -1;
    FreeSpaceTexts[side].clear();
    // The text is left empty for the output and when there are several bases.
    if (side == dsOutput || session->GetBaseCount() > 1) continue;
    FreeSpaceTexts[side] = DirFreeSpaceText(session->GetSpecs(side));
  }
  UpdateStatusBar();
}

void TDirBaseView::StatusBarCreate()
{
  if (!StatusBar || !Tree) return;
  // Four panels per header: spacer, statistics, marker, free space.
  TUiStatusPanels& panels = StatusBar->Panels();
  panels.BeginUpdate();
  panels.Clear();
  // Panels 4h to 4h + 3 belong to header h; the resizing and the text update use the same
  // numbering.
  for (int i = 0; i < 4 * Tree->HeaderCount(); ++i) panels.Add();
  panels.EndUpdate();
  StatusBarResize(nullptr);
  UpdateStatusBar();
}

// Splits the width, less a scroll bar, evenly among the headers. With 601 pixels for a header, the
// marker takes 100, the statistics 250 and the free space 251; the + 1 gives an odd pixel to the
// last.
void TDirBaseView::StatusBarResize(void* /*Sender*/)
{
  if (!StatusBar || !Tree) return;
  const int headers = Tree->HeaderCount();
  const int w = std::max((StatusBar->ClientWidth() - GetSystemMetrics(SM_CXVSCROLL)) / std::max(headers, 1), 0);
  const int m = 100;
  TUiStatusPanels& panels = StatusBar->Panels();
  panels.BeginUpdate();
  for (int h = 0; h < headers && 4 * h + 3 < panels.Count(); ++h) {
    // The first header starts at the edge; the others get 8 pixels of space.
    panels.Items(4 * h)->SetWidth(h == 0 ? 0 : 8);
    panels.Items(4 * h + 1)->SetWidth(std::max((w - m) / 2, 0));
    panels.Items(4 * h + 2)->SetWidth(m);
    panels.Items(4 * h + 3)->SetWidth(std::max((w - m + 1) / 2, 0));
  }
  panels.EndUpdate();
}

void TDirBaseView::TreeSelChanged(void* /*Sender*/)
{
  if (!SelThrottle || !GetSession()) return;
  // Selection still holds the counts of the last update, so its row count is the "before" and the
  // tree's is the "after".
  SelThrottle->Changed(Selection.Rows(), GetSession()->Tree().SelCount());
}

// The counts come first because the other two steps read them.
void TDirBaseView::SelectionUpdate()
{
  UpdateSelectionCounts();
  EnableControls();
  UpdateStatusBar();
}

void TDirBaseView::UpdateSelectionCounts()
{
  TDirSession* session = GetSession();
  if (!session) return;
  // Limits the count to sides the session has, whatever the tree rows carry.
  TVtSides sides;
  for (const TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput})
    if (session->Supports(side)) sides.Include(side);
  Selection = DirSelectionCounts(session->Tree(), Tree ? Tree->Cur().Node : nullptr, sides);
  DirNeeds.Exclude(TDirBaseViewNeed::needViewSelectionCounts);
}

void TDirBaseView::TreeSearchStrChanged(void* /*Sender*/)
{
  if (!StatusBar || !Tree) return;
  const std::string& text = Tree->SearchStr();
  if (!text.empty()) StatusBar->SetSimpleText(Format(VtLoadResString(SFindingDesc), {text}));
  // While a search text is typed, the simple text covers the panels; an empty one brings them
  // back.
  StatusBar->SetSimplePanel(!text.empty());
}

// Update brackets can nest, so only the end of the outermost one matters. It redoes the statistics
// that UpdateStatusBar put off while rows were changing.
void TDirBaseView::SessionUpdating(void* Sender, bool Begin)
{
  TSessionView::SessionUpdating(Sender, Begin);
  if (Begin) {
    ++FUpdateDepth;
    return;
  }
  // An end without a begin is ignored, so the depth can't go below zero.
  if (FUpdateDepth == 0 || --FUpdateDepth > 0) return;
  const TDirSession* session = GetSession();
  if (!session || session->GetJobStatus() == jcsRunning) return;
  for (const TDirSide side : SpecSides())
    if (VisibleCounts[side].Files < 0 && Selection.Files[side] + Selection.Archives[side] == 0) {
      UpdateStatusBar();
      return;
    }
}

void TDirBaseView::PropChanged(void* Sender, std::int32_t Index)
{
  TSessionView::PropChanged(Sender, Index);
  if (Sender == &GetDvPrefs() && Index == TDvPrefs::ipFilterPresets) DirNeeds.Include(TDirBaseViewNeed::needViewNameFilterEdit);
  // The null test is needed because the view state can be null too, and two nulls would compare
  // equal.
  if (Sender && Sender == DirViewState() && Index == TDirBaseViewState::ipMRUFilters) NameFilterItemsUpdate();
  if (Sender == &GetDirColors()) {
    TDirColorIndex slot{};
    if (Index == TDirColors::ipLogSystem || (TDirColors::GetViewColorIndex(Index, slot) && slot == diLog))
      DirNeeds.Include(TDirBaseViewNeed::needViewLogColor);
    if (Index == TDirColors::ipSelSystem || (TDirColors::GetViewColorIndex(Index, slot) && slot == diBG))
      DirNeeds.Include(TDirBaseViewNeed::needViewTreeViewColors);
  }
}

// Works off what DirNeeds has collected.
void TDirBaseView::PropsChangedEx(void* Sender)
{
  // No sender means that anything may have changed, so every need is set: for a last enumerator of
  // value n, bits 0 to n, as n = 3 gives 15. A need added after needViewUpdateStatusBar would be
  // missed here.
  if (!Sender) DirNeeds = TDirBaseViewNeeds::FromBits((1u << (static_cast<unsigned>(TDirBaseViewNeed::needViewUpdateStatusBar) + 1)) - 1);
  else if (Sender == &ThemeServices()) DirNeeds.Include(TDirBaseViewNeed::needViewLogColor).Include(TDirBaseViewNeed::needViewTreeViewColors);
  if (DirNeeds.Contains(TDirBaseViewNeed::needViewActivate)) {
    TDirSession* session = GetSession();
    // The tree gets the focus once an input side has a spec; in an empty view the left field does,
    // ready for typing.
    if (session && Tree && GetActive() &&
        (!session->GetSpecs(dsLeft).empty() || !session->GetSpecs(dsCenter).empty() || !session->GetSpecs(dsRight).empty()))
      ActivateControl(Tree);
    else if (GetActive() && SpecEdits[dsLeft])
      ActivateControl(SpecEdits[dsLeft]);
    DirNeeds.Exclude(TDirBaseViewNeed::needViewActivate);
  }
  if (DirNeeds.Contains(TDirBaseViewNeed::needViewLogColor)) UpdateLogColor();
  if (DirNeeds.Contains(TDirBaseViewNeed::needViewNameFilterEdit)) NameFilterItemsUpdate();
  // Has to stay before the status bar's update below, which reads these counts.
  if (DirNeeds.Contains(TDirBaseViewNeed::needViewSelectionCounts)) UpdateSelectionCounts();
  if (DirNeeds.Contains(TDirBaseViewNeed::needViewSortValidate)) SortValidate();
  if (DirNeeds.Contains(TDirBaseViewNeed::needViewTreeView)) {
    UpdateTreeView();
    DirNeeds.Exclude(TDirBaseViewNeed::needViewTreeView);
  }
  if (DirNeeds.Contains(TDirBaseViewNeed::needViewTreeViewColors)) UpdateTreeColors();
  if (DirNeeds.Contains(TDirBaseViewNeed::needViewUpdateStatusBar)) UpdateStatusBar();
  TSessionView::PropsChangedEx(Sender);
}

void TDirBaseView::UpdateTreeView()
{
  if (Tree) Tree->UpdateCols();
}

// Decides from Selection which commands are shown and enabled, so the counts have to be current.
// Commands on entries need the focus in the tree and no pending pick; those on the tree itself
// need only the focus.
void TDirBaseView::EnableControlsEx()
{
  // Only the commands the view has; the rest come with the command modules.
  const bool tree = Tree && Tree->Focused();
  const bool disjoint = GetDisjoint();
  // Commands on the selection wait while a Compare To or Align With mark is set.
  const bool e = tree && !disjoint;
  if (TActions* actions = Actions()) actions->Disjoint = disjoint;
  const auto enable = [this](std::string_view Name, bool Visible, bool Enabled) {
    // Actions the view doesn't have are skipped, and a hidden action is also disabled.
    if (TUiAction* action = FindAction(Name)) UiEnable(action, Visible, Visible && Enabled);
  };
  const TDirBaseViewSelectionRec& s = Selection;
  const bool oneFolder = s.SingleSel && s.FolderRows == 1 && s.FileRows == 0;
  const bool expanded = oneFolder && Tree && Tree->Cur().Node && TDirTree::Expanded(Tree->Cur().Node);
  enable("Expand", oneFolder && !expanded, tree);
  enable("Collapse", oneFolder && expanded, tree);
  enable("ExpandSubfolders", s.FileRows == 0 && s.FolderRows > 0, tree);
  enable("CollapseSubfolders", s.FileRows == 0 && s.FolderRows > 0, tree);
  // Files only or folder-like entries only; a mixed selection hides the command.
  enable("Open", (s.FileCount > 0 && s.FolderLikeCount == 0) || (s.FileCount == 0 && s.FolderLikeCount > 0), e);
  // Counts entries, so one row with a file on both sides is enough for the two.
  enable("OpenTextCompare", (s.FileCount == 1 || s.FileCount == 2) && s.FolderLikeCount == 0, e);
  enable("OpenDirCompare", s.FileCount == 0 && (s.FolderLikeCount == 1 || s.FolderLikeCount == 2), e);
  // AllFiles lets archive files through, which the text compare above excludes.
  enable("OpenHexCompare", s.AllFiles && (s.ItemCount == 1 || s.ItemCount == 2), e);
  enable("CopyFilenames", true, e && s.ItemCount > 0);
  enable("RefreshSelection", true, e && s.ItemCount > 0);
  for (const std::string_view name : {"ExpandAll", "CollapseAll", "SelectAll", "SelectInvert"}) enable(name, true, tree);
  EnableCommandsEx(e);
}

// Only the changed side's count is stale; a change in the number of rows affects all sides, see
// TreeCountChanged.
void TDirBaseView::TreeEntryChanged(void* Sender, TDirSide Side)
{
  VisibleCounts[Side].Files = -1;
  StatusBarUpdateLater();
  SessionTreeEntryChanged(Sender, Side);
}

void TDirBaseView::TreeCountChanged(void* /*Sender*/, std::int32_t /*Row*/, std::int32_t /*Delta*/)
{
  for (TDirFileCount& count : VisibleCounts) count.Files = -1;
  StatusBarUpdateLater();
}

// Many row changes in a row lead to one update: the first posts it and the rest see the flag.
void TDirBaseView::StatusBarUpdateLater()
{
  if (FStatusPosted) return;
  FStatusPosted = true;
  PostCallback([this, alive = std::weak_ptr<bool>(FAlive)] {
    const std::shared_ptr<bool> living = alive.lock();
    if (!living || !*living) return;
    // Cleared before the update, so a change raised during it can post again.
    FStatusPosted = false;
    // While the session works the panels say so; its end counts again.
    UpdateStatusBar();
  });
}

// Picks each header's statistics by priority: loading, then the selected files, then the visible
// ones. It runs often, so the visible files are counted only when the kept count is stale.
void TDirBaseView::UpdateStatusBar()
{
  TDirSession* session = GetSession();
  if (!StatusBar || !session || !Tree) return;
  const bool busy = session->GetJobStatus() == jcsRunning;
  // No update bracket: its end repaints the bar even when no text changed,
  // and the rows' changes while loading update the bar many times a second.
  TUiStatusPanels& panels = StatusBar->Panels();
  for (int h = 0; h < Tree->HeaderCount() && 4 * h + 3 < panels.Count(); ++h) {
    const auto side = static_cast<TDirSide>(Tree->HeaderSide(h));
    std::string text;
    // A side the session doesn't have keeps an empty text.
    if (!session->Supports(side)) {
    } else if (busy) {
      text = VtLoadResString(SDirLoading);
    } else if (const int n = Selection.Files[side] + Selection.Archives[side]; n > 0) {
      text = DirFileCountText({n, Selection.Bytes[side]}, true);
    } else if (VisibleCounts[side].Files < 0 && InvisibleUpdate()) {
      // Rows change inside an update bracket: the panel waits for its end.
      text = panels.Items(4 * h + 1)->Text();
    } else {
      // The count is kept until an event sets it back to -1, so further updates don't walk the
      // tree.
      if (VisibleCounts[side].Files < 0) VisibleCounts[side] = CountFiles(side, false);
      text = DirFileCountText(VisibleCounts[side], false);
    }
    panels.Items(4 * h + 1)->SetText(text);
    panels.Items(4 * h + 2)->SetText(session->GetAnyNoEdit(side) ? VtLoadResString(SDirEditingDisabled) : std::string{});
    panels.Items(4 * h + 3)->SetText(FreeSpaceTexts[side]);
  }
}
