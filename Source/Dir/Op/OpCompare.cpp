/*
 * Turns the selected rows into content comparison jobs, counts their outcomes by row and lists the
 * compared rows for a results dialog. The walk goes down through folders to the file rows and
 * gives each one either a job of its own or a place in a batch shared by files with the same two
 * parent folders. A table keyed by row links it to its job from job creation to completion. The
 * tree may free rows meanwhile, so the operation and the results model both listen for freed rows
 * and drop what they hold of them. The dialog model chooses the kind, starts the operation and
 * passes the rows on.
 */
#include "OpCompare.h"

#include "DirJobs.h"
#include "DirSession.h"
#include "DirTree.h"
#include "DirTreeWork.h"
#include "DvGeneralPrefs.h"
#include "DvJobs.h"
#include "DvPrefs.h"
#include "DvQuickCompare.h"
#include "DvFileSessionHelpers.h"
#include "VfsEntryImpl.h"
#include "VfsMain.h"
#include "VfsResource.h"
#include "VtFormat.h"
#include "VtMapTree.h"
#include "VtPersistent.h"
#include "VtStrProcsConvert.h"
#include "VtUtf8.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// A file the batch may open: regular, no link, FIFO, socket or device (a
// listing gives the type bits; entries without them are files).
bool OpCompareIsRegularFile(IVfsEntry* Entry)
{
  // A link is turned away even when it leads to a regular file.
  if (!Entry->IsFile() || Entry->IsLink()) return false;
  // Only the type bits count: 0100644 masks to S_IFREG and passes, and a bare 0644 masks to 0 and
  // passes too.
  const unsigned type = Entry->UnixMode() & S_IFMT;
  return type == 0 || type == S_IFREG;
}

// A FIFO blocks its reader and a device may never end: such rows are left
// alone, as the background comparison leaves them.
bool OpCompareIsSpecialFile(IVfsEntry* Entry)
{
  // An orphan row has no entry on one side, so null is expected here and means "not special".
  if (!Entry || Entry->IsLink()) return false;
  const unsigned type = Entry->UnixMode() & S_IFMT;
  return type != 0 && type != S_IFREG && type != S_IFDIR;
}

}  // namespace

// ---------------------------------------------------------------------------
// TOpCompare

TOpCompare::TOpCompare(TComponent* AOwner, TDirSession& ASession)
    : TOpBase(AOwner, ASession, selCustom, {ooAffectsFolderContents})
{
  ProgressPrompt = VtLoadResString(SOpCompareProgress);
  SummaryFailed = VtLoadResString(SOpCompareFailed);
  SummarySucceeded = VtLoadResString(SOpCompareSucceeded);
}

TOpCompare::~TOpCompare()
{
  // The tree outlives the operation, and its handler list would keep a pointer to this object.
  StopWatching();
  // The base cancels the context after this is gone: no batch calls back.
  for (TDirTreeContentBatchJob* batch : FBatches) batch->OnCompleted = {};
}

void TOpCompare::StopWatching()
{
  // Both Completed and the destructor come here, so the second call has to do nothing.
  if (!FWatching) return;
  Tree().OnNodeFreed.Remove(VtMethod<&TOpCompare::NodeFreed>(this));
  FWatching = false;
}

bool TOpCompare::CreateJobs()
{
  // A non-null table marks the time between job creation and completion; the tree and batch
  // handlers return at once without it.
  FJobs = std::make_unique<std::unordered_map<PVtNode, TRowJob>>();
  FOrder.clear();
  // The flag keeps a second run from adding the handler twice, as StopWatching removes it just
  // once.
  if (!FWatching) {
    Tree().OnNodeFreed.Add(VtMethod<&TOpCompare::NodeFreed>(this));
    FWatching = true;
  }
  // The base's walk calls the overload below for the rows, which fills the table, FOrder and the
  // two lookup maps.
  const bool result = TOpBase::CreateJobs();
  // Both maps are keyed by bare entry pointers, which are good only while the rows hold their
  // entries. Left filled, they could match a later entry at the same address.
  FFolderSpecs.clear();
  FOpenBatches.clear();
  return result;
}

void TOpCompare::CreateJobs(PVtNode Node, TDirSides Sides, bool IncludeFiltered)
{
  TDirTree& tree = Tree();
  if (tree.GetIsFolder(Node)) {
    for (int i = 0; i < TVtMapTree::ChildCount(Node); ++i) {
      PVtNode child = TVtMapTree::Child(Node, i);
      // The filter is tested for children only: a row that was passed in directly is compared even
      // when it is filtered.
      if (IncludeFiltered || !tree.IsCompletelyDisplayFiltered(child)) CreateJobs(child, Sides, IncludeFiltered);
    }
    return;
  }
  // A file can be reached twice, by itself and through a selected folder. The second visit makes
  // no second job, so the row is counted once.
  if (FJobs->contains(Node)) return;
  {
    // AddBatchRow needs this lock as well, so it is held over both steps and released before a
    // single job is made.
    TVfsEntryLockGuard lock;
    // One special file on any side is enough to leave the row out; it gets no job and enters
    // neither count.
    for (TDirSide side : {dsLeft, dsRight, dsCenter})
      if (tree.Supports(side) && OpCompareIsSpecialFile(tree.GetEntry(Node, side))) return;
    if (AddBatchRow(Node)) return;
  }
  auto* job = GetContext()->MakeJob<TDirTreeContentCompareJob>(tree, Node, FKind, false);
  job->SetCounted(true);
  JobCreated(Node, job);
  // A table entry has either Job or Batch set, never both; the later code tells the two cases
  // apart by that.
  FJobs->emplace(Node, TRowJob{job, nullptr});
  FOrder.push_back(Node);
}

// Entry lock held. The rows the background comparison batches: two-way, by
// bytes or sums, local regular files of known sizes, read whole.
bool TOpCompare::AddBatchRow(PVtNode Node)
{
  // Returns false for a row that does not qualify, which then gets a job of its own, and true once
  // the row is in a batch and in the table.
  TDirTree& tree = Tree();
  if (tree.HasCenter() || (FKind != ccBinary && FKind != ccCRC32)) return false;
  IVfsEntry* left = tree.GetEntry(Node, dsLeft);
  IVfsEntry* right = tree.GetEntry(Node, dsRight);
  if (!left || !right || left == right || !left->IsLocal() || !right->IsLocal()) return false;
  if (!OpCompareIsRegularFile(left) || !OpCompareIsRegularFile(right)) return false;
  const std::int64_t leftSize = left->Size(), rightSize = right->Size();
  // Negative sizes are unknown ones. The limit applies to equal sizes only: two files of 10 and 20
  // bytes qualify, and so does a pair of any two different sizes, however large.
  if (leftSize < 0 || rightSize < 0 || (leftSize == rightSize && leftSize > QuickCompareWholeLimit)) return false;
  // The rows hold their entries, and the entries their parents, while the
  // jobs are made.
  const std::array<IVfsEntry*, 2> parents{left->Parent().get(), right->Parent().get()};
  // The pointers lead into FFolderSpecs. An unordered_map keeps its elements in place when it
  // grows, so the first one stays good while the second folder is added.
  std::array<const std::string*, 2> folders{};
  for (std::size_t i = 0; i < 2; ++i) {
    if (!parents[i]) return false;
    auto it = FFolderSpecs.find(parents[i]);
    // The path is worked out once per folder, and an empty result is kept too, so that a folder
    // without a local path is not asked again for its next file.
    if (it == FFolderSpecs.end()) it = FFolderSpecs.emplace(parents[i], parents[i]->LocalSpec()).first;
    if (it->second.empty()) return false;
    folders[i] = &it->second;
  }
  // This is a reference to the map's slot: assigning to batch below also changes which batch is
  // open for this pair of folders.
  TDirTreeContentBatchJob*& batch = FOpenBatches[{parents[0], parents[1]}];
  // A row of different sizes adds nothing to the batch's byte total: 10 and 20 count as 0, 10 and
  // 10 as 10.
  const std::int64_t bytes = leftSize == rightSize ? leftSize : 0;
  // A full batch only leaves the slot; it stays in FBatches and keeps its rows. The limits are
  // tested before the row is added and not for a new batch, so a row larger than the byte limit
  // still finds a place, as the first of its batch.
  if (batch && (batch->RowCount() >= DirContentBatchRows || batch->Bytes() + bytes > DirContentBatchBytes))
    batch = nullptr;
  if (!batch) {
    batch = GetContext()->MakeJob<TDirTreeContentBatchJob>(tree, FKind == ccCRC32 ? qcCRC32 : qcBinary, false,
                                                           *folders[0], *folders[1]);
    batch->SetCounted(true);
    // The handler is bound to this object, which is why the destructor clears it for the batches
    // in FBatches.
    batch->OnCompleted = VtMethod<&TOpCompare::BatchCompleted>(this);
    FBatches.push_back(batch);
    // The base hears of a batch once, with the row that opened it; later rows join without another
    // call.
    JobCreated(Node, batch);
  }
  // The batch was given the folders' paths when it was made, so a row brings only its names and
  // sizes.
  batch->AddRow(Node, left->Name(), right->Name(), leftSize, rightSize);
  FJobs->emplace(Node, TRowJob{nullptr, batch});
  FOrder.push_back(Node);
  return true;
}

// Takes a row out of the table when the tree frees it. FOrder keeps the stale pointer, which
// Completed uses only as a key to look up and never follows.
void TOpCompare::NodeFreed(void* /*Sender*/, PVtNode Node)
{
  if (!FJobs) return;
  const auto it = FJobs->find(Node);
  if (it == FJobs->end()) return;
  // A copy, because erasing the entry destroys the original.
  const TRowJob row = it->second;
  FJobs->erase(it);
  // What a waiting job added to the pending counts of the row's folders
  // goes back now: the job will not.
  PVtNode parent = TVtMapTree::Parent(Node);
  if (row.Job) {
    if (row.Job->CountedPending() && parent) Tree().Work().UpdatePendingJobCount(parent, -1);
    row.Job->RowFreed();
    row.Job->Cancel();
    return;
  }
  TDirTreeContentBatchJob::TItem* item = row.Batch->FindItem(Node);
  if (!item) return;  // the batch completed
  if (item->CountedPending) {
    // Cleared along with giving the count back, so that it cannot be given back a second time for
    // this item.
    item->CountedPending = false;
    if (parent) Tree().Work().UpdatePendingJobCount(parent, -1);
  }
  // The batch's other rows are still wanted: the batch is cancelled only when Drop says so.
  if (row.Batch->Drop(*item)) row.Batch->Cancel();
}

// Before the batch hands its rows to the tree and lets its items go.
void TOpCompare::BatchCompleted(void* /*Sender*/, TJob* Job)
{
  if (!FJobs) return;
  auto* batch = static_cast<TDirTreeContentBatchJob*>(Job);
  const bool cancelled = batch->IsCancelled();
  const bool failed = !cancelled && batch->Status() != jsSuccess;
  for (TDirTreeContentBatchJob::TItem& item : batch->Items()) {
    // A freed row has left the table already; its item is passed over.
    const auto it = FJobs->find(item.Row);
    if (it == FJobs->end() || it->second.Batch != batch) continue;
    TRowJob& row = it->second;
    row.BatchCancelled = cancelled || item.Dropped.load() || item.Skipped;
    // A failed batch does not fail the rows it had finished. If it breaks off after two of three
    // rows got a status, those two count as compared and the third, still fcsUnknownMod, as
    // failed.
    row.BatchFailed = !row.BatchCancelled && (item.Failed || (failed && item.Status == fcsUnknownMod));
  }
}

bool TOpCompare::RowCancelled(const TRowJob& Row) const
{
  // The batch flags are false until BatchCompleted has run, so a batch that never completed must
  // be asked for directly or its rows would pass as compared.
  if (Row.Batch) return Row.BatchCancelled || !Row.Batch->IsCompleted();
  return Row.Job->IsCancelled() || Row.Job->Skipped() || Row.Job->IsRowFreed() || !Row.Job->IsCompleted();
}

bool TOpCompare::RowFailed(const TRowJob& Row) const
{
  // Cancelled comes first: a cancelled job has no success status either, and would otherwise be
  // counted as a failure.
  if (RowCancelled(Row)) return false;
  return Row.Batch ? Row.BatchFailed : Row.Job->Status() != jsSuccess;
}

void TOpCompare::LogSummary()
{
  // Counts from the table, so it has to run before Completed lets the table go; without one both
  // counts are 0. Of ten rows with one cancelled and two failed, seven are compared and two
  // failed.
  FComparedRows = FFailedRows = 0;
  if (FJobs)
    for (const auto& [node, row] : *FJobs) {
      if (RowFailed(row))
        ++FFailedRows;
      else if (!RowCancelled(row))
        ++FComparedRows;
    }
  TJobContext* context = GetContext();
  const std::string summary = OpSummaryText(SummarySucceeded, SummaryFailed, FComparedRows, FFailedRows,
                                            SkippedCount(), context->Status() == jcsCancelled, context->ElapsedTime());
  if (!summary.empty()) context->Log(summary, lmtOpSummary);
}

void TOpCompare::Completed()
{
  if (FJobs) {
    // From here on the table no longer changes, and the handler is off the tree before the
    // listeners get the rows.
    StopWatching();
    const TJobContextStatus status = GetContext()->Status();
    // An error in some job does not hold the results back: failed rows are passed on with the
    // others, and only cancelled ones are left out.
    if (OnNodesCompared && (status == jcsSuccess || status == jcsError)) {
      std::vector<PVtNode> rows;
      // FOrder gives the sequence and the table says which rows still exist; the table alone has
      // no order.
      for (PVtNode node : FOrder)
        if (const auto it = FJobs->find(node); it != FJobs->end() && !RowCancelled(it->second)) rows.push_back(node);
      if (!rows.empty()) OnNodesCompared(this, rows);
    }
    // Released after the event, as RowCancelled reads it. Any handler called later finds no table
    // and returns.
    FJobs.reset();
    FOrder.clear();
  }
  TOpBase::Completed();
}

// ---------------------------------------------------------------------------
// TOpCompareState

constinit const TVtPersistentClassRec TOpCompareState::ClassRec = VtClassRec<TOpCompareState>("TOpCompareState", [] {
  // The order of the properties gives the numbers the setters pass to PropChanging: 0 for Kind, 1
  // for ShowResultsDlg. Kind's default has to agree with the initial value of FKind.
  return VtProps(
      VtProp<&TOpCompareState::FKind, &TOpCompareState::SetKind>("Kind", DirContentCompareKindInfo).Default(ccBinary),
      VtProp<&TOpCompareState::FShowResultsDlg, &TOpCompareState::SetShowResultsDlg>("ShowResultsDlg"));
});

namespace {

const TPrefsClassRegistration<TOpCompareState> OpCompareStateRegistration(GetStateClasses());

}  // namespace

void TOpCompareState::SetKind(TDirContentCompareKind Value)
{
  // Setting the same value again raises no change notice.
  if (FKind == Value) return;
  // The calls come in pairs, true before the value changes and false after it.
  PropChanging(0, true);
  FKind = Value;
  PropChanging(0, false);
}

void TOpCompareState::SetShowResultsDlg(bool Value)
{
  if (FShowResultsDlg == Value) return;
  PropChanging(1, true);
  FShowResultsDlg = Value;
  PropChanging(1, false);
}

// ---------------------------------------------------------------------------
// TOpCompareResultsModel

namespace {

// What a group shows in its heading line. The text has a %d that takes the number of rows.
struct TOpCompareGroupInfo {
  const TVtResourceString* Heading;
  std::int32_t ImageIndex;
};

// Indexed by TOpCompareResult, so the order must follow that enum.
constexpr std::array<TOpCompareGroupInfo, 6> OpCompareGroups{{{&SOpCompareSame, 2},
                                                              {&SOpCompareSimilar, 3},
                                                              {&SOpCompareDiff, 4},
                                                              {&SOpCompareLeftOrphan, 9},
                                                              {&SOpCompareRightOrphan, 10},
                                                              {&SOpCompareUnknown, -1}}};

// The status decides first; which sides exist matters only when there is no known status. Unknown
// with just a right entry gives resRightOrphan, while unknown with both entries, or with neither,
// gives resUnknown.
TOpCompareResult OpCompareGroupOf(TFileCompareStatus Status, bool Left, bool Right)
{
  switch (Status) {
    case fcsBinaryNoMod:
    case fcsNoMod:
      return resSame;
    case fcsInsigMod:
      return resSimilar;
    case fcsBinaryMod:
    case fcsSigMod:
      return resDiff;
    default:
      if (!Left && Right) return resRightOrphan;
      if (Left && !Right) return resLeftOrphan;
      return resUnknown;
  }
}

// 5 is the icon Init gives to binary differences; it belongs to no group heading, so it must be
// listed here besides the groups' own icons.
bool OpCompareIsDiffImage(std::int32_t Index) { return Index == 3 || Index == 4 || Index == 5 || Index == 9 || Index == 10; }

}  // namespace

TOpCompareResultsModel::TOpCompareResultsModel(TDirSession& ASession) : FSession(&ASession)
{
  FSession->Tree().OnNodeFreed.Add(VtMethod<&TOpCompareResultsModel::NodeFreed>(this));
}

TOpCompareResultsModel::~TOpCompareResultsModel()
{
  // FSession is null once the tree has gone, and its handler list with it.
  if (FSession) FSession->Tree().OnNodeFreed.Remove(VtMethod<&TOpCompareResultsModel::NodeFreed>(this));
}

void TOpCompareResultsModel::Init(const std::vector<PVtNode>& Rows, bool Binary, bool CRC)
{
  FCaption = VtLoadResString(CRC ? SOpCompareCRCResults : Binary ? SOpCompareBinaryResults : SOpCompareRulesResults);
  FItems.clear();
  // The old selection was an index into the list just cleared.
  FSelected = -1;
  // Without a session the rows cannot be looked up. The list stays empty, but the listener is told
  // all the same.
  if (!FSession) {
    if (OnChanged) OnChanged(this);
    return;
  }
  const TDirTree& tree = FSession->Tree();
  std::array<std::vector<TOpCompareResultItem>, OpCompareGroups.size()> groups;
  for (PVtNode row : Rows) {
    IVfsEntry* left = tree.GetEntry(row, dsLeft);
    IVfsEntry* right = tree.GetEntry(row, dsRight);
    const TFileCompareStatus status = tree.GetContentCompareStatus(row, fsCenter);
    TOpCompareResultItem item;
    item.Group = OpCompareGroupOf(status, left != nullptr, right != nullptr);
    item.Node = row;
    item.ImageIndex = OpCompareGroups[item.Group].ImageIndex;
    // Binary results keep their group but get their own icon: a fcsBinaryNoMod row is listed under
    // "same" with icon 1 instead of 2.
    if (status == fcsBinaryNoMod) item.ImageIndex = 1;
    if (status == fcsBinaryMod) item.ImageIndex = 5;
    // The row is shown under its left name whenever it has one, and under the right name
    // otherwise.
    TDirSide side = item.Group == resRightOrphan || !left ? dsRight : dsLeft;
    if (IVfsEntry* entry = tree.GetEntry(row, side)) {
      // Rows directly beneath the root show just their name. For others the path goes in front
      // with no delimiter added: "./src/" and "main.cpp" become "src/main.cpp".
      if (TVtMapTree::Parent(row) != tree.Root()) {
        std::string path = tree.GetPath(row, side);
        if (path.starts_with("./")) path.erase(0, 2);
        item.Text = VtUtf8Escaped(path);
      }
      item.Text += VtUtf8Escaped(entry->Name());
    }
    groups[item.Group].push_back(std::move(item));
  }
  for (std::size_t g = 0; g < groups.size(); ++g) {
    std::vector<TOpCompareResultItem>& items = groups[g];
    if (items.empty()) continue;
    // Rows with equal texts keep the order in which they were compared.
    std::stable_sort(items.begin(), items.end(), [](const TOpCompareResultItem& A, const TOpCompareResultItem& B) {
      return VtCompareLogicalStr(A.Text, B.Text) < 0;
    });
    TOpCompareResultItem heading;
    // Three rows in the first group give "3 same file(s)".
    heading.Text = Format(VtLoadResString(*OpCompareGroups[g].Heading), {static_cast<std::int32_t>(items.size())});
    heading.ImageIndex = OpCompareGroups[g].ImageIndex;
    heading.Group = static_cast<TOpCompareResult>(g);
    heading.Heading = true;
    heading.Expanded = true;
    FItems.push_back(std::move(heading));
    for (TOpCompareResultItem& item : items) {
      item.Expanded = true;
      FItems.push_back(std::move(item));
    }
  }
  if (OnChanged) OnChanged(this);
}

bool TOpCompareResultsModel::FindNode(IVfsEntry* Left, IVfsEntry* Right, int& Index) const
{
  // Entries are matched by identity, not by name. A null argument matches a row that lacks that
  // side; headings and freed rows never match. Index is left alone when nothing is found.
  if (!FSession) return false;
  const TDirTree& tree = FSession->Tree();
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    PVtNode node = FItems[i].Node;
    if (node && tree.GetEntry(node, dsLeft) == Left && tree.GetEntry(node, dsRight) == Right) {
      Index = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

bool TOpCompareResultsModel::MoveToDiff(bool Forward, int From, PVtNode& Row)
{
  const int step = Forward ? 1 : -1;
  // From may lie just outside the list: -1 going forward starts at the first item, and ItemCount()
  // going back starts at the last. The search does not wrap round.
  for (int i = From + step; i >= 0 && i < ItemCount(); i += step) {
    const TOpCompareResultItem& item = FItems[static_cast<std::size_t>(i)];
    if (item.Heading || !item.Node || !OpCompareIsDiffImage(item.ImageIndex)) continue;
    FSelected = i;
    Row = item.Node;
    return true;
  }
  return false;
}

bool TOpCompareResultsModel::OpenRequest(int Index, TFileSessionData& Data) const
{
  if (Index < 0 || Index >= ItemCount()) return false;
  PVtNode node = FItems[static_cast<std::size_t>(Index)].Node;
  if (!node) return false;
  // FSession needs no test here: when it goes, NodeFreed clears the row of every item, so the call
  // has returned already.
  const TDirTree& tree = FSession->Tree();
  // Clears whatever the caller's structure held before.
  Data = TFileSessionData();
  Data.Entries[fsLeft] = TDvEntryRef(tree.GetEntry(node, dsLeft));
  Data.Entries[fsRight] = TDvEntryRef(tree.GetEntry(node, dsRight));
  Data.ReadOnly[fsLeft] = FSession->GetNoEdit(dsLeft);
  Data.ReadOnly[fsRight] = FSession->GetNoEdit(dsRight);
  return true;
}

void TOpCompareResultsModel::NodeFreed(void* /*Sender*/, PVtNode Node)
{
  // The root, the one row without a parent: the tree goes (and the list of
  // handlers with it).
  const bool treeGoes = !TVtMapTree::Parent(Node);
  if (treeGoes) FSession = nullptr;
  // Only the link to the row goes. The item keeps its text, icon and place, so indices and the
  // selection stay valid.
  for (TOpCompareResultItem& item : FItems)
    if (treeGoes || item.Node == Node) item.Node = nullptr;
}

// ---------------------------------------------------------------------------
// TOpCompareDialogModel

TOpCompareDialogModel::TOpCompareDialogModel(TDirSession& ASession, TComponent* AOwner)
    : TOpBaseDialogModel(std::make_unique<TOpCompare>(AOwner, ASession))
{
  SetDontShowAgain(TDvPrefs::ipOpConfirmCompare, true);
}

TOpCompareState* TOpCompareDialogModel::State()
{
  return StateManager ? &GetInstance<TOpCompareState>(*StateManager) : nullptr;
}

// One entry on such a resource, on any supported side, decides for the whole selection.
bool TOpCompareDialogModel::ForceCRC32() const
{
  const TOpBase& op = Op();
  const TDirTree& tree = op.Tree();
  for (std::int32_t i = 0; i < op.SelectionListCount(); ++i) {
    PVtNode node = op.SelectionList(i).Node;
    for (TDirSide side : {dsLeft, dsRight, dsCenter}) {
      if (!op.Session().Supports(side)) continue;
      IVfsEntry* entry = tree.GetEntry(node, side);
      if (!entry) continue;
      // A file is judged by its parent folder, a folder by itself. An entry without a parent says
      // nothing either way.
      const IVfsEntryRef folder = tree.GetIsFolder(node) ? IVfsEntryRef(entry) : entry->Parent();
      TVfsResource* resource = folder ? folder->Resource() : nullptr;
      if (resource && !resource->IsFileContentAvailable()) return true;
    }
  }
  return false;
}

void TOpCompareDialogModel::InitControls()
{
  FForcedCRC32 = ForceCRC32();
  const TOpCompareState* state = State();
  // A forced CRC goes before the stored kind, and binary is used where there is no state.
  const TDirContentCompareKind kind = FForcedCRC32 ? ccCRC32 : state ? state->Kind() : ccBinary;
  for (std::size_t k = 0; k < FKindEdits.size(); ++k) {
    FKindEdits[k].Checked = k == kind;
    // When CRC is forced it is the only kind left enabled, so KindClick cannot move the choice
    // away from it.
    FKindEdits[k].Enabled = !FForcedCRC32 || k == ccCRC32;
  }
  FShowResultsDlgEdit.Checked = state && state->ShowResultsDlg();
  TOpBaseDialogModel::InitControls();
}

void TOpCompareDialogModel::KindClick(TDirContentCompareKind Kind)
{
  if (!FKindEdits.at(Kind).Enabled) return;
  // Checking one kind unchecks the others, as radio buttons do.
  for (std::size_t k = 0; k < FKindEdits.size(); ++k) FKindEdits[k].Checked = k == Kind;
}

TDirContentCompareKind TOpCompareDialogModel::CheckedKind() const
{
  for (std::size_t k = 0; k < FKindEdits.size(); ++k)
    if (FKindEdits[k].Checked) return static_cast<TDirContentCompareKind>(k);
  // Reached only when no kind is checked.
  return ccBinary;
}

void TOpCompareDialogModel::RunOperation()
{
  TOpCompare& op = CompareOp();
  op.SetKind(CheckedKind());
  // The empty event takes off a handler left from an earlier run, so clearing the box really stops
  // the results dialog.
  op.OnNodesCompared = FShowResultsDlgEdit.Checked ? VtMethod<&TOpCompareDialogModel::NodesCompared>(this)
                                                   : TOpNodesComparedEvent{};
  if (TOpCompareState* state = State()) {
    // A forced CRC was not the user's choice, and storing it would replace the kind they prefer
    // elsewhere.
    if (!FForcedCRC32) state->SetKind(op.Kind());
    state->SetShowResultsDlg(FShowResultsDlgEdit.Checked);
    state->Save();
  }
  // Last, because the operation needs its kind and its handler before it starts.
  TOpBaseDialogModel::RunOperation();
}

bool TOpCompareDialogModel::GetIsConfirmationNeeded() { return OpPrefBool(TDvPrefs::ipOpConfirmCompare, true); }

void TOpCompareDialogModel::NodesCompared(void* /*Sender*/, const std::vector<PVtNode>& Rows)
{
  if (!OnGetResultsDlg) return;
  // Starts as null, so a handler that does nothing means no dialog.
  TOpCompareResultsModel* results = nullptr;
  OnGetResultsDlg(this, results);
  if (!results) return;
  const TDirContentCompareKind kind = CompareOp().Kind();
  // For the rules-based kind both flags are false, which selects the rules caption.
  results->Init(Rows, kind == ccBinary, kind == ccCRC32);
}
