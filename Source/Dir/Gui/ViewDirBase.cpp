#include "ViewDirBase.h"

#include "DirFilters.h"
#include "DirTreeView.h"
#include "DirTreeWork.h"
#include "DvLog.h"
#include "FrameLog.h"
#include "DvImageNames.h"
#include "DvImages.h"
#include "DvSpecDlgs.h"
#include "LclShims.h"
#include "LclTypes.h"
#include "UiPanels.h"
#include "UiSpecCtrls.h"
#include "UiStatusBar.h"
#include "UiToolbars.h"
#include "VtFormat.h"
#include "VtFileAPIShell.h"
#include "VtHTTPSClient.h"
#include "VtStringLists.h"
#include "VtStrProcs.h"
#include "VtStrProcsConvert.h"

#include <algorithm>
#include <utility>
#include <pwd.h>
#include <unistd.h>
#include <filesystem>

namespace {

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
  if (last + 1 <= rootEnd) return s.substr(0, rootEnd);
  return s.substr(0, last);
}

std::string DirFileCountText(const TDirFileCount& Count, bool Selected)
{
  if (Count.Files <= 0) return {};
  // The count with the locale's digit grouping.
  const std::string digits = std::to_string(Count.Files);
  const std::string separator = DefaultFormatSettings().ThousandSeparator;
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += separator;
    grouped += digits[i];
  }
  return Format(VtLoadResString(Selected ? SDirFilesSelected : SDirFiles),
                {grouped, VtByteCountToStr(Count.Bytes, false)});
}

std::string DirFreeSpaceText(const std::string& Spec)
{
  if (Spec.empty() || Spec.front() != '/') return {};
  std::error_code error;
  std::filesystem::path path(Spec);
  while (!std::filesystem::is_directory(path, error)) {
    if (!path.has_parent_path() || path.parent_path() == path) return {};
    path = path.parent_path();
  }
  std::int64_t freeBytes = 0, totalBytes = 0;
  if (!VtGetDiskFreeSpace(path.string(), freeBytes, totalBytes)) return {};
  return Format(VtLoadResString(SDirFree), {VtByteCountToStr(freeBytes, false)});
}

TDirBaseView::TDirBaseView(TComponent* AOwner) : TSessionView(AOwner) { SetHelpKeyword("ViewDir"); }

TDirBaseView::~TDirBaseView()
{
  *FAlive = false;
  // The bars resize while the components go: no layout from here on.
  for (TUiToolbar* bar : SpecBars)
    if (bar) bar->OnResize = {};
  // The tree's work and the load refer to the session and complete into the
  // view: cancel them and wait before the session and the controls go.
  if (TDirSession* session = GetSession()) {
    session->CancelAndWaitFor();
    session->Tree().Work().CancelAndClear();
    if (FBound) {
      session->OnLoadDone = {};
      session->OnJobStatusChanged = {};
      session->Tree().OnEntryChanged = {};
      session->Tree().OnCountChanged.Remove(VtMethod<&TDirBaseView::TreeCountChanged>(this));
    }
  }
  FBound = false;
  // The tree control reads the session's tree and the log frame the view's
  // log: they go first.
  delete Tree;
  Tree = nullptr;
  if (LogFrame) LogFrame->SetLog(nullptr);
}

std::vector<TDirSide> TDirBaseView::SpecSides() const
{
  std::vector<TDirSide> sides;
  if (const TSession* session = Session())
    for (const TDirSide side : {dsLeft, dsCenter, dsRight, dsOutput})
      if (session->Supports(side)) sides.push_back(side);
  return sides;
}

TDirSide TDirBaseView::SideOfControl(const void* Sender)
{
  const auto* component = static_cast<const TComponent*>(Sender);
  return component ? static_cast<TDirSide>(std::clamp<std::intptr_t>(component->Tag(), dsLeft, dsOutput)) : dsLeft;
}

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
  // Four panels per header: spacer, statistics, marker, free space.
  for (int i = 0; i < 4 * (session->Supports(dsCenter) ? 3 : 2); ++i) StatusBar->Panels().Add();
  StatusBar->OnResize = VtMethod<&TDirBaseView::StatusBarResize>(this);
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
  FilterEdit->SetText(session->GetFilters() ? session->GetFilters()->GetNameFilter() : std::string{});
  FilterEdit->OnAccept = VtMethod<&TDirBaseView::FilterEditAccept>(this);
  FilterEdit->OnKeyDown = VtMethod<&TDirBaseView::FilterEditKeyDown>(this);

  // The log below the tree, above the status bar.
  LogFrame = new TLogFrame(this);
  LogFrame->SetName("LogFrame");
  LogFrame->SetAlign(alBottom);
  LogFrame->SetHeight(FLogHeight);
  LogFrame->SetParent(this);
  LogFrame->SetTop(StatusBar->Top() - FLogHeight);
  LogSplitter = new TUiSplitter(this);
  LogSplitter->SetName("LogSplitter");
  LogSplitter->SetAlign(alBottom);
  LogSplitter->SetHeight(4);
  LogSplitter->SetMinSize(1);
  LogSplitter->SetParent(this);
  LogSplitter->SetTop(LogFrame->Top() - 4);
  if (Log) {
    Log->SetEnabled(true);
    const passwd* user = ::getpwuid(::geteuid());
    Log->Add(VtLoadResString(SDirUsername) + " " +
                 (user && user->pw_name ? std::string(user->pw_name) : VtLoadResString(SDirUnknownUser)),
             lmtInfo);
    LogFrame->SetLog(Log);
  }

  Tree = new TDirTreeView(this, session->Tree());
  Tree->SetName("Tree");
  Tree->SetAlign(alClient);
  Tree->SetParent(this);
  if (session->Supports(dsCenter)) {
    Tree->SetHeaderCount(3);
    Tree->SetHeaderSide(0, dsLeft);
    Tree->SetHeaderSide(1, dsCenter);
    Tree->SetHeaderSide(2, dsRight);
  }
  Tree->UpdateCols();
  Tree->OnSelChanged = VtMethod<&TDirBaseView::TreeSelChanged>(this);

  session->OnLoadDone = VtMethod<&TDirBaseView::SessionLoadDone>(this);
  session->OnJobStatusChanged = VtMethod<&TDirBaseView::SessionJobStatusChanged>(this);
  session->Tree().OnEntryChanged = VtMethod<&TDirBaseView::TreeEntryChanged>(this);
  session->Tree().OnCountChanged.Add(VtMethod<&TDirBaseView::TreeCountChanged>(this));
  FBound = true;
  SpecPanelResize(nullptr);
  SpecsFromSession();
  StatusBarResize(nullptr);
  SpecHistoryToEdits();
  UpdateFreeSpace();
}

void TDirBaseView::BuildSpecBar(TDirSide Side)
{
  TUiToolbar* bar = AddToolbar(SpecPanel, VtMethod<&TDirBaseView::SpecPanelResize>(this));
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

void TDirBaseView::SpecPanelResize(void* /*Sender*/)
{
  // Bars resize while they are built and while they are placed here.
  if (!SpecPanel || !FBound || FLayingOut) return;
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
    const int w = width / static_cast<int>(row.size()) + (i + 1 == row.size() ? width % static_cast<int>(row.size()) : 0);
    bar->SetBounds(left, 0, w, bar->Height());
    left += w;
    height = std::max(height, bar->Height());
  }
  int total = height;
  if (TUiToolbar* out = SpecBars[dsOutput]) {
    out->SetBounds(0, height, width, out->Height());
    total += out->Height();
  }
  for (const TDirSide side : sides) {
    TUiToolbar* bar = SpecBars[side];
    int buttons = 0;
    for (TUiToolButton* b : {LoadBtns[side], BrowseBtns[side], UpBtns[side]})
      if (b) buttons += b->Width();
    if (TUiSpecComboBox* edit = SpecEdits[side]) edit->SetWidth(std::max(bar->Width() - buttons - 6, 40));
  }
  if (SpecPanel->Height() != total) SpecPanel->SetHeight(total);
  FLayingOut = false;
}

// --- Specs

bool TDirBaseView::SpecEdited(TDirSide Side) const
{
  const TDirSession* session = GetSession();
  return session && SpecEdits[Side] && SpecEdits[Side]->Text() != session->GetSpecs(Side);
}

void TDirBaseView::SpecsFromSession()
{
  TDirSession* session = GetSession();
  if (!session) return;
  FSettingSpecs = true;
  for (const TDirSide side : SpecSides()) {
    TUiSpecComboBox* edit = SpecEdits[side];
    if (!edit) continue;
    if (edit->Text() != session->GetSpecs(side)) edit->SetText(session->GetSpecs(side));
    const bool error = side != dsOutput && session->GetSpecError(side);
    edit->SetPreImageIndex(error ? imgError : -1);
    edit->SetHint(error ? VtLoadResString(SDirLoadFailed) + ": " + session->GetSpecs(side) : session->GetSpecs(side));
    if (LoadBtns[side]) LoadBtns[side]->SetEnabled(false);
  }
  FSettingSpecs = false;
}

void TDirBaseView::SpecAccept()
{
  TDirSession* session = GetSession();
  if (!session) return;
  bool changed = false;
  for (const TDirSide side : SpecSides())
    if (SpecEdited(side)) {
      session->SetBaseSpecs(0, side, SpecEdits[side]->Text());
      changed = true;
    }
  if (!changed) session->Tree().Work().CancelAndClear();
  // The history never holds a password typed into a URL.
  if (GetViewState())
    for (const TDirSide side : SpecSides())
      if (const std::string spec = session->GetSpecs(side); !spec.empty())
        DirMRUSpecs(side).Add(VtURLWithoutPassword(spec));
  SpecHistoryToEdits();
  session->ProcessChanges();
  SpecsFromSession();
}

void TDirBaseView::SpecHistoryToEdits()
{
  if (!GetViewState()) return;
  for (const TDirSide side : SpecSides()) {
    TUiSpecComboBox* edit = SpecEdits[side];
    if (!edit) continue;
    const std::string text = edit->Text();
    const TVtMRUStringList& mru = DirMRUSpecs(side);
    TStrings& items = edit->Items();
    items.Clear();
    for (int i = 0; i < mru.Count(); ++i) items.Add(mru.Strings(i));
    if (edit->Text() != text) edit->SetText(text);
  }
}

void TDirBaseView::SpecCancel() { SpecsFromSession(); }

void TDirBaseView::UpOneLevel(TDirSide Side)
{
  TUiSpecComboBox* edit = SpecEdits[Side];
  if (!edit) return;
  const std::string parent = DirParentSpec(edit->Text());
  if (parent.empty()) return;
  edit->SetText(parent);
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

void TDirBaseView::SpecEditChange(void* Sender)
{
  if (FSettingSpecs) return;
  const TDirSide side = SideOfControl(Sender);
  if (TUiToolButton* load = LoadBtns[side]) load->SetEnabled(SpecEdited(side));
}

void TDirBaseView::SpecEditKeyDown(void* /*Sender*/, std::uint16_t& Key, TShiftState /*Shift*/)
{
  if (Key != VK_ESCAPE) return;
  bool edited = false;
  for (const TDirSide side : SpecSides()) edited = edited || SpecEdited(side);
  if (!edited) return;
  SpecCancel();
  Key = 0;
}

void TDirBaseView::SessionPropChanged(void* Sender, const TVtIntegerDynArray& Path)
{
  TSessionView::SessionPropChanged(Sender, Path);
  if (!Path.empty() && Path[0] == TDirSession::ipBaseSpecs && !FSettingSpecs) SpecsFromSession();
}

// --- Name filter and log

bool TDirBaseView::NameFilterAccept()
{
  TDirSession* session = GetSession();
  if (!session || !FilterEdit) return false;
  try {
    session->SetNameFilter(FilterEdit->Text());
  } catch (const EDirNameFilter& e) {
    ShowMessage(e.Message(), mtError);
    return false;
  }
  HideMessagePanel();
  session->ProcessChanges();
  return true;
}

void TDirBaseView::FilterEditAccept(void* /*Sender*/) { NameFilterAccept(); }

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
    FLogHeight = std::max(LogFrame->Height(), 1);
    LogFrame->SetVisible(false);
    LogSplitter->SetVisible(false);
    return;
  }
  LogFrame->SetHeight(FLogHeight > 1 ? FLogHeight : DirLogHeightDefault);
  LogFrame->SetTop(StatusBar->Top() - LogFrame->Height());
  LogFrame->SetVisible(true);
  LogSplitter->SetTop(LogFrame->Top() - LogSplitter->Height());
  LogSplitter->SetVisible(true);
}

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
  UpdateStatusBar();
  session->ProcessChanges();
}

// --- Session events

void TDirBaseView::SessionLoadDone(void* /*Sender*/)
{
  SpecsFromSession();
  UpdateFreeSpace();
}

void TDirBaseView::SessionJobStatusChanged(void* /*Sender*/)
{
  SpecsFromSession();
  // The rows changed while the session worked: count again.
  for (TDirFileCount& count : VisibleCounts) count.Files = -1;
  UpdateStatusBar();
  if (Tree) Tree->Invalidate();
}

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
    VisibleCounts[side].Files = -1;
    FreeSpaceTexts[side].clear();
    if (side == dsOutput || session->GetBaseCount() > 1) continue;
    FreeSpaceTexts[side] = DirFreeSpaceText(session->GetSpecs(side));
  }
  UpdateStatusBar();
}

void TDirBaseView::StatusBarResize(void* /*Sender*/)
{
  if (!StatusBar || !Tree) return;
  const int headers = Tree->HeaderCount();
  const int w = std::max((StatusBar->ClientWidth() - GetSystemMetrics(SM_CXVSCROLL)) / std::max(headers, 1), 0);
  const int m = 100;
  TUiStatusPanels& panels = StatusBar->Panels();
  panels.BeginUpdate();
  for (int h = 0; h < headers && 4 * h + 3 < panels.Count(); ++h) {
    panels.Items(4 * h)->SetWidth(h == 0 ? 0 : 8);
    panels.Items(4 * h + 1)->SetWidth(std::max((w - m) / 2, 0));
    panels.Items(4 * h + 2)->SetWidth(m);
    panels.Items(4 * h + 3)->SetWidth(std::max((w - m + 1) / 2, 0));
  }
  panels.EndUpdate();
}

void TDirBaseView::TreeSelChanged(void* /*Sender*/) { UpdateStatusBar(); }

void TDirBaseView::TreeEntryChanged(void* /*Sender*/, TDirSide Side)
{
  VisibleCounts[Side].Files = -1;
  StatusBarUpdateLater();
}

void TDirBaseView::TreeCountChanged(void* /*Sender*/, std::int32_t /*Row*/, std::int32_t /*Delta*/)
{
  for (TDirFileCount& count : VisibleCounts) count.Files = -1;
  StatusBarUpdateLater();
}

void TDirBaseView::StatusBarUpdateLater()
{
  if (FStatusPosted) return;
  FStatusPosted = true;
  PostCallback([this, alive = std::weak_ptr<bool>(FAlive)] {
    const std::shared_ptr<bool> living = alive.lock();
    if (!living || !*living) return;
    FStatusPosted = false;
    // While the session works the panels say so; its end counts again.
    UpdateStatusBar();
  });
}

void TDirBaseView::UpdateStatusBar()
{
  TDirSession* session = GetSession();
  if (!StatusBar || !session || !Tree) return;
  const bool busy = session->GetJobStatus() == jcsRunning;
  TUiStatusPanels& panels = StatusBar->Panels();
  panels.BeginUpdate();
  for (int h = 0; h < Tree->HeaderCount() && 4 * h + 3 < panels.Count(); ++h) {
    const auto side = static_cast<TDirSide>(Tree->HeaderSide(h));
    std::string text;
    if (!session->Supports(side)) {
    } else if (busy) {
      text = VtLoadResString(SDirLoading);
    } else if (const TDirFileCount selected = CountFiles(side, true); selected.Files > 0) {
      text = DirFileCountText(selected, true);
    } else {
      if (VisibleCounts[side].Files < 0) VisibleCounts[side] = CountFiles(side, false);
      text = DirFileCountText(VisibleCounts[side], false);
    }
    panels.Items(4 * h + 1)->SetText(text);
    panels.Items(4 * h + 2)->SetText(session->GetAnyNoEdit(side) ? VtLoadResString(SDirEditingDisabled) : std::string{});
    panels.Items(4 * h + 3)->SetText(FreeSpaceTexts[side]);
  }
  panels.EndUpdate();
}
