// The folder tree's background work: the jobs (the content-compare job and
// its session pool, the batch, the content-search job's base) and the
// work's contexts, content, version, search and column queues, pending
// counts and the row shown busy (TDirTreeWork).
#include "DirJobs.h"

#include "DirBuildJob.h"
#include "DirLoadJob.h"

#include "DirRules.h"
#include "DirSession.h"
#include "DirTreeWork.h"
#include "DvDirSession.h"
#include "DvFileSession.h"
#include "DvFileSessionHelpers.h"
#include "DvJobs.h"
#include "DvQuickCompare.h"
#include "DvSessionManager.h"
#include "DvSessions.h"
#include "VfsEntryImpl.h"
#include "VfsJobs.h"
#include "VfsManagerFiles.h"
#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtSysUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Zero or less means one group per hardware thread. The value is read when a job is constructed,
// so a change reaches only jobs made afterwards.
std::atomic<std::int32_t> DirContentCompareThreads{0};

int DirContentCompareThreadCount()
{
  // Asked once: the answer reads a system file each time, and every queued
  // comparison asks.
  static const int hardware = static_cast<int>(std::thread::hardware_concurrency());
  // hardware_concurrency may answer 0 when it can't tell, so the floor of 1 also covers that:
  // setting 0 with hardware 0 gives 1, and setting -3 with hardware 8 gives 8. The job
  // constructors use the result as a modulo divisor, which must not be zero.
  int count = DirContentCompareThreads.load();
  if (count <= 0) count = hardware;
  return std::max(count, 1);
}

namespace {

// Whether an entry may be opened for reading its contents: a file that is
// not a link, and not a FIFO, socket or device (a listing gives their type
// bits; entries without type bits, archive items for one, are files).
bool DirJobsIsRegularFile(IVfsEntry* Entry)
{
  if (!Entry || !Entry->IsFile() || Entry->IsLink()) return false;
  const unsigned type = Entry->UnixMode() & S_IFMT;
  return type == 0 || type == S_IFREG;
}

// The gate for the static_casts to TFileSession in this unit: a class that is null, has no factory
// or is not a file session is refused before anything is created from it.
bool DirJobsIsFileSessionClass(TSessionClass Class)
{
  return Class && Class->Factory && Class->InheritsFrom(&TFileSession::ClassRec);
}

}  // namespace

// ---------------------------------------------------------------------------
// The session pool

TDirContentSessionPool::~TDirContentSessionPool() = default;

// Lends a session to one comparison. The caller owns the returned pointer, while FBusy keeps the
// bare address until ReleaseSession brings it back. Idle sessions of the same class are reused,
// newest first; otherwise a new one is made and given the recipe's settings. Throws EJobError if
// the class can't make a file session.
std::unique_ptr<TSession> TDirContentSessionPool::GetSession(const TDirCompareSessionRecipe& Recipe,
                                                             TComponent* Owner)
{
  if (!DirJobsIsFileSessionClass(Recipe.Class)) throw EJobError(VtLoadResString(SQuickCompareNoSessionClass));
  {
    std::lock_guard lock(FLock);
    // Idle sessions carry the default settings and are matched by class alone, so a recipe with
    // private settings has to skip them and get a session of its own.
    if (!Recipe.Private)
      for (auto it = FIdle.rbegin(); it != FIdle.rend(); ++it) {
        TSession* session = it->get();
        if (session->SessionClass() != Recipe.Class) continue;
        std::unique_ptr<TSession> taken = std::move(*it);
        // A reverse iterator's base() points one element past the one it refers to, hence the
        // step: with three idle sessions, rbegin().base() is end(), and std::next(rbegin()).base()
        // is the element at index 2. The erase invalidates the loop's iterators, which is fine
        // only because the function returns right after it.
        FIdle.erase(std::next(it).base());
        FBusy.push_back(taken.get());
        return taken;
      }
  }
  // Made outside the lock: a new session reads nothing shared but the
  // recipe's settings, which no one changes any more.
  std::unique_ptr<TSession> session = Recipe.Class->CreateSession();
  auto* file = static_cast<TFileSession*>(session.get());
  file->SetViewOwner(Owner);
  // The settings are assigned before the session is registered as busy, and only here: a session
  // taken from FIdle keeps what it was given when it was made.
  if (Recipe.Settings) file->Assign(*Recipe.Settings);
  std::lock_guard lock(FLock);
  FBusy.push_back(session.get());
  // Marks the session for destruction on release. Without the mark its private settings would go
  // into FIdle and be handed to another row of the same class.
  if (Recipe.Private) FFreeOnRelease.push_back(session.get());
  return session;
}

// Takes ownership back. The session becomes idle for the next comparison, unless it carries
// private settings or no job holds the pool any more; in those cases it is destroyed. Null is
// accepted and ignored.
void TDirContentSessionPool::ReleaseSession(std::unique_ptr<TSession> Session)
{
  if (!Session) return;
  std::unique_lock lock(FLock);
  std::erase(FBusy, Session.get());
  const auto priv = std::find(FFreeOnRelease.begin(), FFreeOnRelease.end(), Session.get());
  if (priv != FFreeOnRelease.end() || FRunning.load() == 0) {
    if (priv != FFreeOnRelease.end()) FFreeOnRelease.erase(priv);
    // Unlocked first, so that the session's destructor does not run while FLock is held and other
    // workers can go on taking sessions.
    lock.unlock();
    Session.reset();
    return;
  }
  FIdle.push_back(std::move(Session));
}

// One call for each job that will ask for sessions, made in the job's Init and matched by Release
// in its DoCompleted. While the count is above zero, released sessions stay idle for reuse.
void TDirContentSessionPool::AddRef() { FRunning.fetch_add(1); }

void TDirContentSessionPool::Release()
{
  std::vector<std::unique_ptr<TSession>> idle;
  {
    std::lock_guard lock(FLock);
    // fetch_sub returns the value before the subtraction, so 1 marks the last holder: three jobs
    // see 3, 2 and 1, and the third empties the pool. Counting down under FLock settles the race
    // with ReleaseSession: a session put back before this point is swept up here, and one coming
    // later sees zero and is destroyed there.
    if (FRunning.fetch_sub(1) != 1) return;
    idle.swap(FIdle);
  }
  // The sessions were swapped into a local list so that they are destroyed after the lock is gone.
  idle.clear();
}

int TDirContentSessionPool::IdleCount() const
{
  std::lock_guard lock(FLock);
  return static_cast<int>(FIdle.size());
}

// Counts the sessions with private settings that are out on loan. They are in BusyCount as well,
// and never in IdleCount.
int TDirContentSessionPool::PrivateCount() const
{
  std::lock_guard lock(FLock);
  return static_cast<int>(FFreeOnRelease.size());
}

int TDirContentSessionPool::BusyCount() const
{
  std::lock_guard lock(FLock);
  return static_cast<int>(FBusy.size());
}

// RequestIdleNotification's queued callback holds this flag weakly and tests it before calling
// back, so a notification that arrives after the state is gone does nothing.
TDirTreeJobState::~TDirTreeJobState() { *Alive = false; }

// ---------------------------------------------------------------------------
// The content-compare job

namespace {

// The center slot stays empty for a two-way tree, even where the row data could answer for it.
TFileInEntryArray DirJobsCompareEntries(TDirTree& Tree, PVtNode Row)
{
  TFileInEntryArray entries;
  entries[fsLeft] = Tree.GetEntry(Row, dsLeft);
  entries[fsRight] = Tree.GetEntry(Row, dsRight);
  if (Tree.HasCenter()) entries[fsCenter] = Tree.GetEntry(Row, dsCenter);
  return entries;
}

// Kinds other than CRC and binary fall to the rules-based comparison, which is the one that needs
// sessions from the pool.
TQuickCompareKind DirJobsQuickKind(TDirContentCompareKind Kind)
{
  switch (Kind) {
    case ccCRC32: return qcCRC32;
    case ccBinary: return qcBinary;
    default: return qcRulesBased;
  }
}

}  // namespace

// Made on the queueing side, long before it may run. The row's entries are captured twice: once as
// the files to compare, and once as FRowEntries, so that Init can tell whether the row still shows
// the same files. For a rules-based comparison the settings are copied here too, because the
// workers must not read the session's live settings.
TDirTreeContentCompareJob::TDirTreeContentCompareJob(TJobContext* AContext, TDirTree& ATree, PVtNode ARow,
                                                     TDirContentCompareKind AKind, bool AExpandDiffs)
    : TQuickCompareJob(AContext, &ATree.Session(), DirJobsCompareEntries(ATree, ARow), ATree.HasCenter(),
                       DirJobsQuickKind(AKind)),
      FTree(ATree),
      FState(ATree.Work().JobState()),
      FRow(ARow),
      FRowEntries(ATree.RowEntries(ARow)),
      FExpandDiffs(AExpandDiffs),
      FRulesBased(Kind() == qcRulesBased),
      FOwner(ATree.Session().ViewOwner())
{
  // Content jobs of a tree run several at once, spread over as many thread
  // groups as the setting allows.
  FThreadGroupName = "TDirTreeContentCompareJob" +
                     std::to_string(FState.CompareJobSerial++ % static_cast<std::uint32_t>(DirContentCompareThreadCount()));
  // Byte and CRC comparisons open no session, so their recipes stay empty.
  if (!FRulesBased) return;
  // What the workers need of the session's settings, copied now.
  TDirSession& dir = ATree.Session();
  // The first pass prepares the plain two-file comparison, with the center entry cleared, and the
  // second the merge of all three. The index is the one CreateCompareSession uses, so a two-way
  // tree fills only recipe 0.
  for (int merge = 0; merge < 2; ++merge) {
    if (merge && !ThreeWay()) break;
    TFileSessionData data;
    data.Entries = Entries();
    if (!merge) data.Entries[fsCenter] = nullptr;
    data.Merge = merge != 0;
    FileDataNew(data, &dir);
    TDirCompareSessionRecipe& recipe = FRecipes[static_cast<std::size_t>(merge)];
    recipe.Class = data.SessionClass;
    // The unusable class stays in the recipe. GetSession then throws when the comparison asks for
    // a session, so the problem shows up while the job runs rather than from this constructor.
    if (!DirJobsIsFileSessionClass(recipe.Class)) continue;
    TFileSession* settings = dir.GetChildSettings(recipe.Class, FileEntryToSpecArray(data.Entries));
    TFileSession* defaults = dir.Defaults().Get(recipe.Class, false);
    // GetChildSettings may answer with the shared defaults object itself. Only a different object
    // means these files have settings of their own, which makes the recipe private and costs a
    // copy for each job; the defaults are copied once for each class and shared.
    if (settings && settings != defaults) {
      recipe.Private = true;
      std::shared_ptr<TFileSession> copy(static_cast<TFileSession*>(recipe.Class->CreateSession().release()));
      copy->Assign(*settings);
      recipe.Settings = std::move(copy);
    } else {
      recipe.Settings = ATree.Work().DefaultCompareSettings(recipe.Class);
    }
  }
}

TDirTreeContentCompareJob::~TDirTreeContentCompareJob() = default;

void TDirTreeContentCompareJob::Init()
{
  // The order of the two tests matters: once the row is freed, FRow must not be read, and
  // RowEntries reads it.
  if (FRowFreed || FTree.RowEntries(FRow) != FRowEntries) {
    // The row's files changed while the job waited: nothing to compare.
    FSkipped = true;
    TThreadJob::Init();
    // Ends the job without running Execute. FCountedPending and FPoolCounted are still false, so
    // DoCompleted gives back neither a count nor a pool hold that was never taken.
    Completed();
    return;
  }
  // The folders above the row count only comparisons that have started. FCountedPending records
  // the debt, which either DoCompleted or RowJobsFreed settles, not both.
  FTree.Work().UpdatePendingJobCount(TVtMapTree::Parent(FRow), 1);
  FCountedPending = true;
  if (FRulesBased) {
    // Taken before the base class starts the comparison, so the pool already has a holder when the
    // first session is released and can keep it idle.
    FState.Pool.AddRef();
    FPoolCounted = true;
  }
  TQuickCompareJob::Init();
  // Jobs with the same group name share a thread group. With a thread count of 4, the serials 0 to
  // 5 give the suffixes 0, 1, 2, 3, 0 and 1. Batches draw from the same serial, so both job types
  // are spread together.
  SetThreadGroup(Context()->GetThreadGroup(FThreadGroupName));
}

void TDirTreeContentCompareJob::Execute()
{
  // Runs on a worker, hence the atomic. Several comparisons may run at once, and the last one to
  // start is the row shown busy.
  FState.ActiveCompareNode.store(FRow);
  TQuickCompareJob::Execute();
}

std::unique_ptr<TSession> TDirTreeContentCompareJob::CreateCompareSession(bool Merge)
{
  return FState.Pool.GetSession(FRecipes[Merge ? 1 : 0], FOwner);
}

void TDirTreeContentCompareJob::FreeCompareSession(std::unique_ptr<TSession> Session)
{
  FState.Pool.ReleaseSession(std::move(Session));
}

// Keeps the row in the Caching list once, however many progress notices come, and removes it on
// the finished notice. GetActiveCompareNode shows the front of that list when no comparison is
// active, which is why the list has its own lock.
void TDirTreeContentCompareJob::FillCacheCallback(void* Sender, IVfsEntry* Entry, TVfsCacheFillState State)
{
  TQuickCompareJob::FillCacheCallback(Sender, Entry, State);
  std::lock_guard lock(FState.CachingLock);
  if (State == cfsFinished)
    std::erase(FState.Caching, FRow);
  else if (std::find(FState.Caching.begin(), FState.Caching.end(), FRow) == FState.Caching.end())
    FState.Caching.push_back(FRow);
}

// The steps are ordered: the result is copied before it is corrected, and the tree work is told
// last because ContentComparisonComplete reads the corrected result.
void TDirTreeContentCompareJob::DoCompleted()
{
  TQuickCompareJob::DoCompleted();
  FResult = CompareInfo();
  PVtNode expected = FRow;
  // Clears the busy row only if it is still this one; another job may have stored its own row
  // since. The exchange overwrites its first argument on failure, so a local copy of FRow is
  // passed.
  FState.ActiveCompareNode.compare_exchange_strong(expected, nullptr);
  if (!FRowFreed && !FSkipped && FTree.HasCenter() && FTree.Session().Verb() == verbSync) CorrectSyncResults();
  if (FCountedPending && !FRowFreed) FTree.Work().UpdatePendingJobCount(TVtMapTree::Parent(FRow), -1);
  FCountedPending = false;
  if (FPoolCounted) {
    FPoolCounted = false;
    FState.Pool.Release();
  }
  FTree.Work().ContentComparisonComplete(this);
}

// Called by RowJobsFreed, which has by then subtracted the row's pending count. Clearing the flag
// keeps DoCompleted from subtracting it again. The job object lives on until it completes, but
// from here FRow is only an address to compare and must not be read through.
void TDirTreeContentCompareJob::RowFreed()
{
  FRowFreed = true;
  // The freed row's ancestors go with it or stay; either way its count is
  // given back now, without repainting rows that are being taken down.
  FCountedPending = false;
}

// Results against the sync memory (the center), whose entries keep no
// contents: equal size and time there count as unchanged.
void TDirTreeContentCompareJob::CorrectSyncResults()
{
  auto& s = FResult.Status;
  IVfsEntry* left = FTree.GetEntry(FRow, dsLeft);
  IVfsEntry* right = FTree.GetEntry(FRow, dsRight);
  IVfsEntry* center = FTree.GetEntry(FRow, dsCenter);
  const auto memoryEqual = [center](IVfsEntry* Entry) {
    std::uint32_t crc = 0;
    // An answer of gaError for the center's CRC is how an entry without contents is recognised.
    // Size and time must both match exactly: the same 500 bytes with times one second apart is not
    // equal. A missing entry on either side gives false, and the comparison's own status stands.
    return Entry && center && center->GetCRC32(crc) == gaError && Entry->Size() == center->Size() &&
           Entry->LastModified() == center->LastModified();
  };
  if (memoryEqual(left)) s[fsLeft] = fcsNoMod;
  // Without an output side the right file is measured against the center, like the left one. With
  // an output, the right file is measured against the output instead, in the steps that follow.
  if (!FTree.HasOutput()) {
    if (memoryEqual(right)) s[fsRight] = fcsNoMod;
    return;
  }
  IVfsEntry* output = FTree.GetEntry(FRow, dsOutput);
  if (!right || !output) return;
  // Starts from "differs" and is lowered only on evidence, so an early return below leaves the row
  // marked as changed.
  s[fsRight] = fcsBinaryMod;
  if (right->Size() != output->Size()) return;
  std::uint32_t crcRight = 0, crcOutput = 0;
  const TVfsGetAttribute outputCrc = output->GetCRC32(crcOutput);
  // Valid sums on both sides outrank the times: equal sums give fcsBinaryNoMod, and different sums
  // stay fcsBinaryMod even if the times agree. Times are consulted only when the output has no
  // valid sum. If the output has one and the right file has none, the status stays fcsBinaryMod.
  if (right->GetCRC32(crcRight) == gaValid && outputCrc == gaValid) {
    if (crcRight == crcOutput) s[fsRight] = fcsBinaryNoMod;
  } else if (outputCrc != gaValid && right->LastModified() == output->LastModified()) {
    s[fsRight] = fcsNoMod;
  }
}

// ---------------------------------------------------------------------------
// The batch of content comparisons

namespace {

// The text a failed comparison logs after its "Unable to compare" prefix,
// as a job's error string gives it.
std::string DirBatchErrorText()
{
  // Rethrows the exception being handled to sort it by type, so this may be called only from
  // inside a catch block; anywhere else the bare throw would end the program. A system error with
  // a code gives the system's text, such as "No such file or directory" for ENOENT.
  try {
    throw;
  } catch (const EOSError& e) {
    return e.ErrorCode != 0 ? std::string(std::strerror(e.ErrorCode)) : e.Message();
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

// A folder's descriptor for opening its files by name; -1 when it cannot be
// opened (each file is then opened by its path and fails on its own).
int DirBatchOpenFolder(const std::string& Path)
{
  int fd;
  // An open interrupted by a signal is tried again. O_PATH gives a descriptor that serves as a
  // starting point for openat but can't be read itself, and O_DIRECTORY refuses a path that is not
  // a folder.
  do fd = ::open(Path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

TDirTreeContentBatchJob::TDirTreeContentBatchJob(TJobContext* AContext, TDirTree& ATree, TQuickCompareKind AKind,
                                                 bool AExpandDiffs, std::string ALeftFolder,
                                                 std::string ARightFolder)
    : TThreadJob(AContext),
      FTree(ATree),
      FState(ATree.Work().JobState()),
      FKind(AKind),
      FExpandDiffs(AExpandDiffs),
      FFolders{std::move(ALeftFolder), std::move(ARightFolder)}
{
  // An array kept from an earlier batch was reset item by item in DoCompleted, so it is used as it
  // is. Every array has room for DirContentBatchRows items, which makes them interchangeable.
  if (auto& kept = FState.BatchItemArrays; !kept.empty()) {
    FItems = std::move(kept.back());
    kept.pop_back();
  } else {
    FItems = std::make_unique<TItem[]>(DirContentBatchRows);
  }
  // Spread over the same thread groups as the single comparisons.
  FThreadGroupName = "TDirTreeContentCompareJob" +
                     std::to_string(FState.CompareJobSerial++ % static_cast<std::uint32_t>(DirContentCompareThreadCount()));
}

TDirTreeContentBatchJob::~TDirTreeContentBatchJob() = default;

// Rows are added while the batch is being put together, before it runs. The row's entries are
// captured as well, so that the batch can later tell whether the row still holds the same files. A
// full batch throws; AddContentBatchRow starts a new one before that happens.
void TDirTreeContentBatchJob::AddRow(PVtNode Row, std::string LeftName, std::string RightName, std::int64_t LeftSize,
                                     std::int64_t RightSize)
{
  if (FCount == DirContentBatchRows) throw EJobError("The batch is full");
  TItem& item = FItems[static_cast<std::size_t>(FCount++)];
  item.Row = Row;
  item.RowEntries = FTree.RowEntries(Row);
  item.LeftName = std::move(LeftName);
  item.RightName = std::move(RightName);
  item.Sizes = {LeftSize, RightSize};
  // Files of different sizes are not read.
  if (LeftSize == RightSize) FBytes += LeftSize;
}

// Null when the row is not in this batch, which is also the answer once the item array has been
// handed on. The search is linear but bounded by DirContentBatchRows.
TDirTreeContentBatchJob::TItem* TDirTreeContentBatchJob::FindItem(PVtNode Row)
{
  for (TItem& item : Items())
    if (item.Row == Row) return &item;
  return nullptr;
}

// Returns true once every row of the batch is dropped, which tells DropBatchRow to cancel the job
// as a whole. The exchange makes a repeated drop count once: in a batch of three, dropping a, a
// and b gives 2 and false, and dropping c gives 3 and true. Dropped is atomic because Execute
// reads it on a worker.
bool TDirTreeContentBatchJob::Drop(TItem& Item)
{
  if (!Item.Dropped.exchange(true)) ++FDropped;
  return FDropped == FCount;
}

void TDirTreeContentBatchJob::Init()
{
  TThreadJob::Init();
  SetThreadGroup(Context()->GetThreadGroup(FThreadGroupName));
  SetThreadPriority(DvFileComparePriority);
  // Has to come before the loop below, since this call is what marks the rows as Skipped when they
  // were dropped or their files changed.
  FTree.Work().ContentBatchStarting(this);
  std::int64_t bytes = 0;
  bool any = false;
  for (const TItem& item : Items()) {
    if (item.Skipped) continue;
    any = true;
    // Summed anew rather than taken from FBytes, which still includes rows that are now skipped.
    // Rows of sizes 100/100 and 50/40 give a maximum of 100.
    if (item.Sizes[0] == item.Sizes[1]) bytes += item.Sizes[0];
  }
  // No row is left to compare, so the job ends here without taking a worker.
  if (!any) {
    Completed();
    return;
  }
  SetProgressMax(bytes);
}

// Three phases: the known sums are read under one entry lock, the files are compared with no lock
// held, and newly found sums are stored under a second lock. Results stay in the items; the tree
// itself is changed only in ContentBatchComplete.
void TDirTreeContentBatchJob::Execute()
{
  {
    // The sums of every row at once: the entry lock is taken once.
    TVfsEntryLockGuard lock;
    for (TItem& item : Items()) {
      if (item.Skipped) continue;
      // Both entries exist here: ReadContentBatchRow refuses a row that lacks one, and the item
      // holds the entries it was added with.
      for (std::size_t side = 0; side < 2; ++side)
        item.CRCValid[side] = item.RowEntries[side == 0 ? dsLeft : dsRight]->GetCRC32(item.CRC[side]) == gaValid;
    }
  }
  {
    // The guards belong to this block, so both folder descriptors are closed before the sums are
    // stored.
    const TVtFdGuard leftFolder(DirBatchOpenFolder(FFolders[0])), rightFolder(DirBatchOpenFolder(FFolders[1]));
    const std::array<int, 2> folders{leftFolder.Fd(), rightFolder.Fd()};
    for (TItem& item : Items()) {
      // Skipped was settled before the worker began, but Dropped can change at any time, so it is
      // read again just before each row. A row dropped while its files are being read is finished,
      // and its result is then ignored by ContentBatchComplete.
      if (item.Skipped || item.Dropped.load()) continue;
      // Both the job and its context can be cancelled. The checks stand outside the try block, so
      // that a cancel ends the batch instead of counting as one row's failure.
      CheckForCancel(this);
      CheckForCancel(Context());
      FState.ActiveCompareNode.store(item.Row);
      FLastRow = item.Row;
      IVfsEntry* left = item.RowEntries[dsLeft].get();
      IVfsEntry* right = item.RowEntries[dsRight].get();
      // A null pointer tells the comparison that this side's sum is not known.
      const std::uint32_t* crc1 = item.CRCValid[0] ? &item.CRC[0] : nullptr;
      const std::uint32_t* crc2 = item.CRCValid[1] ? &item.CRC[1] : nullptr;
      // Sizes and known sums may decide the row without opening a file; fcsUnknownMod means they
      // did not. Only Sizes[0] is passed on for the reading, because files of different sizes are
      // not read.
      item.Status = QuickCompareLocalSettled(FKind, item.Sizes[0], item.Sizes[1], crc1, crc2);
      if (item.Status != fcsUnknownMod) continue;
      try {
        item.Status = QuickCompareLocalFiles(this, FKind, {left, folders[0], FFolders[0], item.LeftName},
                                             {right, folders[1], FFolders[1], item.RightName}, item.Sizes[0], crc1,
                                             crc2, &item.Sums);
      } catch (const EJobCancelled&) {
        // Has to precede the catch-all, which would otherwise record a cancel as this row's error
        // and go on to the next one.
        throw;
      } catch (...) {
        // The row stays undecided and is marked failed; the others go on.
        item.Status = fcsUnknownMod;
        item.Failed = true;
        item.Error = DirBatchErrorText();
      }
    }
  }
  // The sums found, stored at once (the byte kind finds none: no hold).
  const std::span<TItem> items = Items();
  const bool anySum =
      std::any_of(items.begin(), items.end(), [](const TItem& Item) { return Item.Sums.Found[0] || Item.Sums.Found[1]; });
  if (!anySum) return;
  TVfsEntryLockGuard lock;
  // AsTVfsEntry answers null for an entry of another implementation; the sum found for it is then
  // dropped and has to be worked out again next time.
  for (TItem& item : Items())
    for (std::size_t side = 0; side < 2; ++side)
      if (item.Sums.Found[side])
        if (TVfsEntry* entry = AsTVfsEntry(item.RowEntries[side == 0 ? dsLeft : dsRight].get()))
          entry->SetCRC32(item.Sums.Values[side]);
}

void TDirTreeContentBatchJob::DoCompleted()
{
  TThreadJob::DoCompleted();
  PVtNode expected = FLastRow;
  // FLastRow is null when Execute reached no row. Otherwise the busy row is cleared only if no
  // other job has replaced it.
  if (expected) FState.ActiveCompareNode.compare_exchange_strong(expected, nullptr);
  // Must come before the items are reset below: the rows, statuses and error texts are read from
  // them here.
  FTree.Work().ContentBatchComplete(this);
  // The array goes to a later batch; this job has no rows left.
  if (auto& kept = FState.BatchItemArrays; kept.size() < DirContentBatchArraysKept) {
    for (TItem& item : Items()) item.Reset();
    kept.push_back(std::move(FItems));
    // FItems has been moved away, so the count has to be zero, or a later walk over Items() or a
    // FindItem would go through an array this job no longer owns.
    FCount = 0;
  }
}

// The array goes straight into another batch without any constructor running, so each field has to
// be put back here, and a field added to TItem needs its line too. The names are cleared rather
// than replaced, which usually lets the strings keep their storage.
void TDirTreeContentBatchJob::TItem::Reset()
{
  Row = nullptr;
  RowEntries = {};
  LeftName.clear();
  RightName.clear();
  Sizes = {};
  CountedPending = false;
  Skipped = false;
  Dropped = false;
  CRCValid = {};
  CRC = {};
  Sums = {};
  Status = fcsUnknownMod;
  Failed = false;
  Error.clear();
}

// ---------------------------------------------------------------------------
// The content-search job's base

TDirTreeSearchJob::TDirTreeSearchJob(TJobContext* AContext, TDirTree& ATree, PVtNode ARow)
    : TThreadJob(AContext), FTree(ATree), FRow(ARow), FEntries(ATree.RowEntries(ARow))
{
}

// The base class finishes first, so that the job's final status is there when
// ContentSearchComplete asks for it.
void TDirTreeSearchJob::DoCompleted()
{
  TThreadJob::DoCompleted();
  FTree.Work().ContentSearchComplete(this);
}

// ---------------------------------------------------------------------------
// The work: state and contexts

TDirTreeWork::TDirTreeWork(TDirTree& ATree) : FTree(ATree), FSession(ATree.Session()) {}

TDirTreeWork::~TDirTreeWork() = default;

// Creates the state on first use, even from a const method. Queries such as GetIsBkgndIdle or
// GetJobFailed test FJobState themselves, so merely asking does not create it.
TDirTreeJobState& TDirTreeWork::JobState() const
{
  if (!FJobState) FJobState = std::make_shared<TDirTreeJobState>();
  return *FJobState;
}

// Sides the tree does not support stay empty. Jobs and failure marks keep this array and later
// compare it with a fresh one to learn whether the row still holds the same entries.
TDirEntryArray TDirTree::RowEntries(PVtNode Node) const
{
  TDirEntryArray entries;
  for (int side = dsLeft; side <= dsOutput; ++side)
    if (Supports(static_cast<TDirSide>(side))) entries[side] = GetEntry(Node, static_cast<TDirSide>(side));
  return entries;
}

// One copy for each class, shared by the comparisons of a run. ContextCompleted empties the table
// when the compare context ends, but recipes already made keep their copy alive through the shared
// pointer. The caller must have checked the class, as the cast relies on it.
std::shared_ptr<const TFileSession> TDirTreeWork::DefaultCompareSettings(TSessionClass Class)
{
  TDirTreeJobState& state = JobState();
  auto it = state.DefaultSettings.find(Class);
  if (it != state.DefaultSettings.end()) return it->second;
  std::shared_ptr<TFileSession> settings(static_cast<TFileSession*>(Class->CreateSession().release()));
  if (TFileSession* defaults = FSession.Defaults().Get(Class, false)) {
    settings->Assign(*defaults);
  } else if (SessionManagerAssigned()) {
    settings->New(nullptr);
  } else {
    // The program's defaults, copied the way the pool copies them: the
    // first copy loads the shared collation data on this thread rather than
    // on several workers at once.
    const std::unique_ptr<TSession> plain = Class->CreateSession();
    settings->Assign(*plain);
  }
  state.DefaultSettings.emplace(Class, settings);
  return settings;
}

TJobContext* TDirTreeWork::GetBkgndContextIfAny(TDirContext Which) const
{
  if (!FJobState) return nullptr;
  // A static context stands in for every kind of work and hides the separate ones.
  if (FJobState->StaticContext) return FJobState->StaticContext;
  return FJobState->Contexts[Which].get();
}

// Answers the context for one kind of work, making it on first use; the caller adds jobs and calls
// Run. A static context is returned as it is, without the handlers set below.
TJobContext* TDirTreeWork::GetBkgndContext(TDirContext Which)
{
  TDirTreeJobState& state = JobState();
  if (state.StaticContext) return state.StaticContext;
  if (state.Contexts[Which]) return state.Contexts[Which].get();
  // Asked before the slot is filled, because idle means that every slot is empty.
  const bool idle = GetIsBkgndIdle();
  if (idle) state.JobStatus = jcsRunning;
  auto context = std::make_unique<TJobContext>(FSession.ViewOwner());
  context->OnCompleted = VtMethod<&TDirTreeWork::ContextCompleted>(this);
  context->OnProgressStart = VtMethod<&TDirTreeWork::ContextProgressShow>(this);
  if (Which == dctxCompare) context->OnProgressUpdate = VtMethod<&TDirTreeWork::ContentComparisonProgress>(this);
  context->ShowProgressImmediately = true;
  state.Contexts[Which] = std::move(context);
  // The session is told only after the slot is filled, so whoever reacts by looking at the
  // contexts finds the new one there. A second context made while another exists announces
  // nothing.
  if (idle) FSession.SetJobStatus(jcsRunning);
  return state.Contexts[Which].get();
}

// Looks at the tree's own slots only: static and interactive contexts do not make it busy.
bool TDirTreeWork::GetIsBkgndIdle() const
{
  if (!FJobState) return true;
  return std::all_of(FJobState->Contexts.begin(), FJobState->Contexts.end(),
                     [](const std::unique_ptr<TJobContext>& Context) { return !Context; });
}

void TDirTreeWork::SetStaticContext(TJobContext* Context) { JobState().StaticContext = Context; }

int TDirTreeWork::GetContextCount() const
{
  if (FJobState && FJobState->StaticContext) return 1;
  return DirContextCount + static_cast<int>(FInteractiveContexts.size());
}

// The fixed slots come first and the interactive contexts follow, so index DirContextCount + 1 is
// the second interactive one. GetContextCount includes fixed slots that are empty, so null has to
// be expected for a valid index as well.
TJobContext* TDirTreeWork::GetContexts(int Index) const
{
  if (FJobState && FJobState->StaticContext) return Index == 0 ? FJobState->StaticContext : nullptr;
  if (Index < 0) return nullptr;
  if (Index >= DirContextCount) {
    const auto slot = static_cast<std::size_t>(Index - DirContextCount);
    return slot < FInteractiveContexts.size() ? FInteractiveContexts[slot] : nullptr;
  }
  if (!FJobState) return nullptr;
  return FJobState->Contexts[static_cast<std::size_t>(Index)].get();
}

TJobContextStatus TDirTreeWork::GetJobStatus() const
{
  if (!FJobState) return jcsNew;
  // Failures are kept by row, not by run. A run that ended in jcsSuccess with two failed rows
  // reads as jcsError, and reads as jcsSuccess again once those rows get other files or the marks
  // are cleared, with no new run.
  if (FJobState->JobStatus == jcsSuccess && GetFailedRowCount() > 0) return jcsError;
  return FJobState->JobStatus;
}

void TDirTreeWork::ContextProgressShow(void* /*Sender*/) { FSession.SetProgressVisible(true); }

void TDirTreeWork::ContentComparisonProgress(void* /*Sender*/, std::int64_t, std::int64_t, std::int32_t,
                                             std::int32_t, bool, const std::string&)
{
  UpdateActiveCompareNode();
}

// Retires a context that has run out of jobs. The slot is emptied before the idle test, so that
// the test sees only the others, and the session is told about the end only when the last one
// finishes.
void TDirTreeWork::ContextCompleted(void* Sender)
{
  TDirTreeJobState& state = JobState();
  auto* context = static_cast<TJobContext*>(Sender);
  int slot = -1;
  for (int i = 0; i < DirContextCount; ++i)
    if (state.Contexts[static_cast<std::size_t>(i)].get() == context) slot = i;
  if (slot < 0) return;  // the static context, or one already retired
  if (slot == dctxCompare) {
    state.ActiveCompareNode.store(nullptr);
    {
      std::lock_guard lock(state.CachingLock);
      state.Caching.clear();
    }
    UpdateActiveCompareNode();
    // Settings copied for this run's comparisons; the next run copies anew.
    state.DefaultSettings.clear();
  }
  // Building and column filling can both delay a sort, so the tree is told only when the second of
  // the two ends. The ending context is still in its slot here, which is why only the other slot
  // is tested.
  if ((slot == dctxBuild && !state.Contexts[dctxFillCols]) || (slot == dctxFillCols && !state.Contexts[dctxBuild]))
    FTree.DelayedSortWorkEnded(context);
  const TJobContextStatus status = context->Status();
  // Still inside its own notice: freed at the next idle notification.
  state.Retired.push_back(std::move(state.Contexts[static_cast<std::size_t>(slot)]));
  RequestIdleNotification();
  if (GetIsBkgndIdle()) {
    // A failed job leaves its mark on its row; the run itself ended.
    state.JobStatus = status == jcsError ? jcsSuccess : status;
    FSession.SetProgressVisible(false);
    // The session hears the tree's answer: jcsError while failed rows remain.
    FSession.SetJobStatus(GetJobStatus());
  }
  // Work a completed run may leave (a refresh, the date filters, a sort)
  // is done now; anything else waits for the session's next pass.
  const TDirCompareNeeds needs = Needs();
  // The <= is a subset test: needs of refresh and sort pass, while the same two together with any
  // need outside the three listed do not.
  if (!needs.Empty() && needs <= TDirCompareNeeds{dcNeedsAutoRefresh, dcNeedsFileFilter, dcNeedsSort}) ProcessChanges();
}

void TDirTreeWork::RequestIdleNotification()
{
  TDirTreeJobState& state = JobState();
  if (state.IdlePending) return;
  // Several requests before the next idle moment share one notification; JobManagerIdle clears the
  // flag.
  state.IdlePending = true;
  std::weak_ptr<bool> alive = state.Alive;
  QueueJobManagerIdleNotification([this, alive] {
    const std::shared_ptr<bool> token = alive.lock();
    if (token && *token) JobManagerIdle();
  });
}

void TDirTreeWork::TreeGoing()
{
  CancelAndClear();
  // The retired contexts are freed at once rather than left for an idle notification, since the
  // tree will not be there to receive one.
  if (FJobState) FJobState->Retired.clear();
  FBuildAlive.reset();
}

void TDirTreeWork::JobManagerIdle()
{
  TDirTreeJobState& state = JobState();
  // Cleared first, so that anything done below can ask for another notification.
  state.IdlePending = false;
  // A session cancelling and waiting may be inside a retired context's
  // WaitFor: such contexts go at a later idle notification.
  if (!FSession.Cancelling()) state.Retired.clear();
  // Closes the update that BeginJobBurst opened. The flag is cleared before the call, so a burst
  // begun from inside it opens an update of its own.
  if (state.InUpdate) {
    state.InUpdate = false;
    FTree.Updating(false);
  }
}

void TDirTreeWork::CancelBkgndJobs()
{
  if (!FJobState) return;
  TDirTreeJobState& state = *FJobState;
  // Out of their slots first: their completion notices then leave them
  // alone, so none is freed while it is being waited for here.
  std::vector<std::unique_ptr<TJobContext>> contexts;
  for (auto& context : state.Contexts)
    if (context) contexts.push_back(std::move(context));
  // All are told to stop before the first is waited for, so they wind down together and the wait
  // is about as long as the slowest one, not the sum of all.
  for (auto& context : contexts) context->Cancel();
  for (auto& context : contexts) context->WaitFor();
  for (auto& context : contexts) state.Retired.push_back(std::move(context));
  // Moving the pointers out leaves null elements but does not shrink the vector, so empty() still
  // tells whether anything was cancelled.
  if (!contexts.empty()) state.JobStatus = jcsCancelled;
  // The tables hold bare job pointers that must not outlive the run. Completion handlers look
  // their job up and accept not finding it.
  state.CompareJobs.clear();
  state.CompareBatches.clear();
  state.SearchJobs.clear();
  state.VersionJobs.clear();
  state.ColFills.clear();
  state.ColFillJobs.clear();
  state.Failed.clear();
  state.ActiveCompareNode.store(nullptr);
  if (state.InUpdate) {
    state.InUpdate = false;
    FTree.Updating(false);
  }
}

// ---------------------------------------------------------------------------
// Rows going away, failures

void TDirTreeWork::RowJobsFreed(PVtNode Node)
{
  BuildJobsRowFreed(Node);
  if (!FJobState) return;
  TDirTreeJobState& state = *FJobState;
  state.Failed.erase(Node);
  if (auto it = state.CompareJobs.find(Node); it != state.CompareJobs.end()) {
    TDirTreeContentCompareJob* job = it->second;
    state.CompareJobs.erase(it);
    // Has to come before RowFreed, which clears the flag tested here. The count goes without
    // repainting, since rows are being taken down.
    if (job->CountedPending() && FTree.Parent(Node)) AddPendingCount(FTree.Parent(Node), -1, false);
    job->RowFreed();
    job->Cancel();
  }
  DropBatchRow(Node, false);
  if (auto it = state.SearchJobs.find(Node); it != state.SearchJobs.end()) {
    TDirTreeSearchJob* job = it->second;
    state.SearchJobs.erase(it);
    // Searches need no flag, because they are counted when queued. ContentSearchComplete returns
    // early for a freed row, so this is the only place that gives the count back.
    if (FTree.Parent(Node)) AddPendingCount(FTree.Parent(Node), -1, false);
    job->RowFreed();
    job->Cancel();
  }
  state.BuildJobs.erase(Node);
  PVtNode active = Node;
  state.ActiveCompareNode.compare_exchange_strong(active, nullptr);
  std::lock_guard lock(state.CachingLock);
  std::erase(state.Caching, Node);
}

bool TDirTreeWork::GetJobFailed(PVtNode Node) const
{
  if (!FJobState) return false;
  const auto it = FJobState->Failed.find(Node);
  // A mark holds only while the row has the entries that failed. When a file is replaced by
  // another entry, the row no longer counts as failed and may be queued again.
  return it != FJobState->Failed.end() && it->second == FTree.RowEntries(Node);
}

int TDirTreeWork::GetFailedRowCount() const
{
  if (!FJobState) return 0;
  int count = 0;
  for (const auto& [node, entries] : FJobState->Failed)
    if (entries == FTree.RowEntries(node)) ++count;
  return count;
}

void TDirTreeWork::ClearJobFailures()
{
  if (FJobState) FJobState->Failed.clear();
}

// Remembers the failure together with the row's present entries. GetJobFailed then keeps later
// walks from queueing the same files again and again.
void TDirTreeWork::MarkJobFailed(PVtNode Node, TJob* Job)
{
  JobState().Failed[Node] = FTree.RowEntries(Node);
  const std::string message = Job->GetErrorString();
  if (TJobContext* context = Job->Context()) context->Log(message, lmtWarning);
  FTree.NodeChanged(Node);
}

// ---------------------------------------------------------------------------
// Pending counts and the busy row

void TDirTreeWork::AddPendingCount(PVtNode Node, std::int32_t Delta, bool Repaint)
{
  for (PVtNode p = Node; p && p != FTree.Root(); p = FTree.Parent(p)) {
    if (FTree.IsLeaf(p)) continue;
    const std::int32_t old = FTree.GetPendingJobCount(p);
    const std::int32_t now = old + Delta;
    // Node data comes in several types, and not all have the counter; the requires test turns the
    // assignment into nothing for those that lack it.
    FTree.WithData(p, [now](auto& d) {
      if constexpr (requires { d.PendingJobCount; }) d.PendingJobCount = now;
    });
    // A folder looks different only when its count leaves or reaches zero: 0 to 1 and 1 to 0
    // repaint, 1 to 2 does not. Hidden folders and those without an unknown status are left alone.
    if (Repaint && FTree.Visible(p) && FTree.GetCurrentStatusSet(p).Contains(dcsUnknown) && ((old == 0) != (now == 0)))
      FTree.NodeChanged(p);
  }
}

void TDirTreeWork::UpdatePendingJobCount(PVtNode Node, std::int32_t Delta) { AddPendingCount(Node, Delta, true); }

// A row being compared comes first. Without one, the row whose files have been loading into the
// cache longest is shown instead.
PVtNode TDirTreeWork::GetActiveCompareNode() const
{
  if (!FJobState) return nullptr;
  PVtNode node = FJobState->ActiveCompareNode.load();
  if (node) return node;
  std::lock_guard lock(FJobState->CachingLock);
  return FJobState->Caching.empty() ? nullptr : FJobState->Caching.front();
}

void TDirTreeWork::UpdateActiveCompareNode()
{
  PVtNode node = GetActiveCompareNode();
  if (node == FTree.FHourGlassNode) return;
  PVtNode a = FTree.FHourGlassNode;
  PVtNode b = node;
  // Both rows and their ancestors up to the nearest common one repaint.
  int levelA = a ? FTree.Level(a) : -2;
  int levelB = b ? FTree.Level(b) : -2;
  // The deeper row climbs until both are level, then both climb together until they meet. With
  // levels 4 and 2, the first climbs two steps alone. A missing row has level -2, so the other one
  // climbs all the way to the top.
  while (a && levelA > levelB) {
    FTree.NodeChanged(a);
    a = FTree.Parent(a);
    --levelA;
  }
  while (b && levelB > levelA) {
    FTree.NodeChanged(b);
    b = FTree.Parent(b);
    --levelB;
  }
  while (a && b && a != b) {
    FTree.NodeChanged(a);
    FTree.NodeChanged(b);
    a = FTree.Parent(a);
    b = FTree.Parent(b);
  }
  FTree.FHourGlassNode = node;
}

// ---------------------------------------------------------------------------
// Content comparisons

bool TDirTreeWork::ContentWalkSkipsFolder(PVtNode Node) const
{
  if (Node == FTree.Root()) return !FTree.GetFlag(Node, dirFlagBuilt) || FTree.ChildCount(Node) == 0;
  return FTree.IsCompletelyFileFiltered(Node) || !FTree.GetFlag(Node, dirFlagBuilt) || FTree.ChildCount(Node) == 0;
}

namespace {

bool DirJobsNeedsParentRefresh(TDirTree& Tree, PVtNode Row)
{
  for (TDirSide side : {dsLeft, dsRight, dsCenter}) {
    if (side == dsCenter && !Tree.HasCenter()) continue;
    IVfsEntry* entry = Tree.GetEntry(Row, side);
    if (entry && entry->NeedsParentRefresh()) return true;
  }
  return false;
}

// Only regular files are opened: a FIFO blocks its reader and a device may
// never end.
bool DirJobsAllRegular(TDirTree& Tree, PVtNode Row)
{
  for (TDirSide side : {dsLeft, dsRight, dsCenter}) {
    if (side == dsCenter && !Tree.HasCenter()) continue;
    IVfsEntry* entry = Tree.GetEntry(Row, side);
    if (entry && !DirJobsIsRegularFile(entry)) return false;
  }
  return true;
}

// A pair is due when both of its files exist and its status is still unknown. The status slots
// name pairs rather than sides: fsLeft is left with center, fsRight is center with right, and
// fsCenter is left with right, which is also the single pair of a two-way tree.
bool DirJobsComparisonDue(TDirTree& Tree, PVtNode Row)
{
  const bool left = Tree.GetExists2(Row, dsLeft);
  const bool right = Tree.GetExists2(Row, dsRight);
  if (!Tree.HasCenter()) return left && right && Tree.GetContentCompareStatus(Row, fsCenter) == fcsUnknownMod;
  const bool center = Tree.GetExists2(Row, dsCenter);
  return (left && center && Tree.GetContentCompareStatus(Row, fsLeft) == fcsUnknownMod) ||
         (left && right && Tree.GetContentCompareStatus(Row, fsCenter) == fcsUnknownMod) ||
         (center && right && Tree.GetContentCompareStatus(Row, fsRight) == fcsUnknownMod);
}

// The local path of a file entry from its folder's path (found once per
// folder and walk); empty when the file is not on the local disk.
// The local path of a file entry's folder (found once per folder and walk);
// empty when the file is not on the local disk.
const std::string& DirJobsWalkFolderSpec(TDirTreeJobState& State, IVfsEntry* Entry, IVfsEntry* Parent)
{
  // Files that are not local get an empty string in the table too, so the question is asked once
  // for each folder. The table is keyed by bare address, so it may be used only within one walk,
  // while the folders are held.
  static const std::string none;
  if (!Parent) return none;
  auto it = State.WalkFolderSpecs.find(Parent);
  if (it == State.WalkFolderSpecs.end()) {
    std::string spec;
    if (Entry->IsLocal()) spec = Parent->LocalSpec();
    it = State.WalkFolderSpecs.emplace(Parent, std::move(spec)).first;
  }
  return it->second;
}

std::string DirJobsWalkLocalSpec(TDirTreeJobState& State, IVfsEntry* Entry)
{
  const IVfsEntryRef parent = Entry->Parent();
  const std::string& folder = DirJobsWalkFolderSpec(State, Entry, parent.get());
  if (folder.empty()) return {};
  std::string spec = folder;
  // A root folder already ends in a slash: "/" and "a" give "/a", while "/home/x" and "a" give
  // "/home/x/a".
  if (spec.back() != '/') spec += '/';
  spec += Entry->Name();
  return spec;
}

}  // namespace

bool TDirTreeWork::QueueContentComparisonsWalk(PVtNode Node, bool ExpandDiffs, TJobContext*& Context)
{
  if (!FTree.GetIsFolder(Node)) return QueueContentFileRows({&Node, 1}, ExpandDiffs, Context);
  if (ContentWalkSkipsFolder(Node)) return false;
  bool queued = false;
  std::vector<PVtNode> files;
  const int count = FTree.ChildCount(Node);
  // Runs one step past the last child. The null child of that step flushes the final run of files:
  // file, file, folder, file gives a run of two, then the folder's own walk, then a run of one.
  for (int i = 0; i <= count; ++i) {
    PVtNode child = i < count ? FTree.Child(Node, i) : nullptr;
    if (child && !FTree.GetIsFolder(child)) {
      files.push_back(child);
      continue;
    }
    // A run of file rows ends (at a folder or the end).
    if (!files.empty()) queued |= QueueContentFileRows(files, ExpandDiffs, Context);
    files.clear();
    if (child) queued |= QueueContentComparisonsWalk(child, ExpandDiffs, Context);
  }
  return queued;
}

// Entry lock held: whether the file row is to be compared now.
bool TDirTreeWork::ContentComparisonWanted(PVtNode Node)
{
  TDirTreeJobState& state = JobState();
  // A row that already has a comparison waiting or running is not queued twice.
  if (state.CompareQueued(Node) || FTree.IsCompletelyFileFiltered(Node)) return false;
  if (FTree.GetRules().ContentCompareSkipSameValid() && FTree.GetStatus(Node) == dcsSame) return false;
  // A row whose content search is still to come is left out here; ContentSearchComplete queues its
  // comparison when the search has decided the filter.
  if (FTree.GetContentFilterNeeded(Node) || FTree.IsAnyLink(Node) || DirJobsNeedsParentRefresh(FTree, Node))
    return false;
  if (!DirJobsAllRegular(FTree, Node) || GetJobFailed(Node)) return false;
  return DirJobsComparisonDue(FTree, Node);
}

// Works in two steps: the rows are chosen and read under one entry lock, and the jobs are made
// after it is released. Answers whether any row was queued, and creates the context only then.
bool TDirTreeWork::QueueContentFileRows(std::span<const PVtNode> Nodes, bool ExpandDiffs, TJobContext*& Context)
{
  std::vector<TDirWalkRow>& rows = JobState().WalkRows;
  std::size_t count = 0;
  {
    // The rows' entries at once: the checks read several fields of each
    // side, and the main thread would otherwise take the lock for each.
    TVfsEntryLockGuard lock;
    for (PVtNode node : Nodes) {
      if (!ContentComparisonWanted(node)) continue;
      // The rows vector is kept from call to call and only grows, so elements beyond count are
      // leftovers from an earlier run of files and must not be used.
      if (count == rows.size()) rows.emplace_back();
      TDirWalkRow& row = rows[count++];
      row.Row = node;
      row.Batch = ReadContentBatchRow(row);
    }
  }
  if (count == 0) return false;
  TDirTreeJobState& state = JobState();
  if (!Context) Context = GetBkgndContext(dctxCompare);
  for (std::size_t i = 0; i < count; ++i) {
    TDirWalkRow& row = rows[i];
    // ContentComparisonWanted refused rows whose failure still applies, so a mark found here
    // belongs to entries the row no longer has.
    state.Failed.erase(row.Row);
    if (row.Batch)
      AddContentBatchRow(row, ExpandDiffs, Context);
    else
      AddContentCompareJob(row.Row, ExpandDiffs, Context);
  }
  return true;
}

void TDirTreeWork::AddContentCompareJob(PVtNode Node, bool ExpandDiffs, TJobContext* Context)
{
  TDirTreeJobState& state = JobState();
  auto* job = Context->MakeJob<TDirTreeContentCompareJob>(FTree, Node, FTree.GetRules().ContentCompareKind(), ExpandDiffs);
  // Two-way byte and sum comparisons of local files can work with plain paths. The paths are set
  // for both sides or not at all.
  if (!FTree.HasCenter() && job->Kind() != qcRulesBased) {
    IVfsEntry* left = job->Entries()[fsLeft].get();
    IVfsEntry* right = job->Entries()[fsRight].get();
    std::string leftSpec = DirJobsWalkLocalSpec(state, left);
    std::string rightSpec = leftSpec.empty() ? std::string() : DirJobsWalkLocalSpec(state, right);
    if (!rightSpec.empty()) job->SetLocalSpecs(std::move(leftSpec), std::move(rightSpec));
  }
  state.CompareJobs[Node] = job;
}

// Entry lock held: whether the row goes into the batch of its folders (two
// way comparisons by bytes or sums of local files that are read whole), and
// what the batch needs of its entries.
bool TDirTreeWork::ReadContentBatchRow(TDirWalkRow& Row)
{
  if (FTree.HasCenter()) return false;
  const TDirContentCompareKind kind = FTree.GetRules().ContentCompareKind();
  if (kind != ccBinary && kind != ccCRC32) return false;
  IVfsEntry* left = FTree.GetEntry(Row.Row, dsLeft);
  IVfsEntry* right = FTree.GetEntry(Row.Row, dsRight);
  if (!left || !right || left == right) return false;
  const std::int64_t leftSize = left->Size(), rightSize = right->Size();
  if (leftSize < 0 || rightSize < 0) return false;
  // Large files of equal size get single jobs. The limit does not apply when the sizes differ,
  // since nothing is read then: sizes of limit + 1 and 5 may still go into a batch.
  if (leftSize == rightSize && leftSize > QuickCompareWholeLimit) return false;
  TDirTreeJobState& state = JobState();
  // The entries hold their parents, and the rows their entries, until the
  // jobs are made.
  IVfsEntry* leftParent = left->Parent().get();
  IVfsEntry* rightParent = right->Parent().get();
  const std::string& leftFolder = DirJobsWalkFolderSpec(state, left, leftParent);
  if (leftFolder.empty()) return false;
  const std::string& rightFolder = DirJobsWalkFolderSpec(state, right, rightParent);
  if (rightFolder.empty()) return false;
  Row.Parents = {leftParent, rightParent};
  // These point at strings inside WalkFolderSpecs, so that table must not be cleared before the
  // batch has copied them.
  Row.Folders = {&leftFolder, &rightFolder};
  Row.Names = {left->Name(), right->Name()};
  Row.Sizes = {leftSize, rightSize};
  return true;
}

void TDirTreeWork::AddContentBatchRow(TDirWalkRow& Row, bool ExpandDiffs, TJobContext* Context)
{
  TDirTreeJobState& state = JobState();
  TDirTreeContentBatchJob*& batch = state.WalkBatches[{Row.Parents[0], Row.Parents[1]}];
  const std::int64_t bytes = Row.Sizes[0] == Row.Sizes[1] ? Row.Sizes[0] : 0;
  // The limits are tested against an existing batch only. A row that alone exceeds
  // DirContentBatchBytes therefore still gets a new batch instead of being turned away. The full
  // batch is just forgotten here; its context goes on holding it.
  if (batch && (batch->RowCount() >= DirContentBatchRows || batch->Bytes() + bytes > DirContentBatchBytes))
    batch = nullptr;
  if (!batch)
    batch = Context->MakeJob<TDirTreeContentBatchJob>(FTree, DirJobsQuickKind(FTree.GetRules().ContentCompareKind()),
                                                      ExpandDiffs, *Row.Folders[0], *Row.Folders[1]);
  batch->AddRow(Row.Row, std::move(Row.Names[0]), std::move(Row.Names[1]), Row.Sizes[0], Row.Sizes[1]);
  state.CompareBatches[Row.Row] = batch;
}

// A null Node means the whole tree. The jobs are first collected by the walk, and the context is
// started once at the end.
void TDirTreeWork::QueueContentComparisons(PVtNode Node, bool ExpandDiffs)
{
  if (FSession.Cancelling()) return;
  if (FTree.GetRules().UseContentComparison()) {
    TJobContext* context = nullptr;
    JobState().WalkFolderSpecs.clear();
    JobState().WalkBatches.clear();
    const bool queued = QueueContentComparisonsWalk(Node ? Node : FTree.Root(), ExpandDiffs, context);
    // Both tables hold bare addresses of folders and jobs, which later might belong to something
    // else, so they are emptied after the walk as well as before it.
    JobState().WalkFolderSpecs.clear();
    JobState().WalkBatches.clear();
    if (queued) context->Run();
  }
  // Outside the condition: versions are read under their own rule, even when contents are not
  // compared.
  QueueGetExeVersions(Node);
}

namespace {

// Cancels the jobs of Table registered for Node or the file rows beneath it.
template <typename TJobClass>
void DirJobsCancelBelow(const TDirTree& Tree, PVtNode Node, std::unordered_map<PVtNode, TJobClass*>& Table)
{
  if (Tree.GetIsFolder(Node)) {
    for (int i = 0; i < TVtMapTree::ChildCount(Node); ++i) DirJobsCancelBelow(Tree, TVtMapTree::Child(Node, i), Table);
    return;
  }
  if (auto it = Table.find(Node); it != Table.end()) {
    TJobClass* job = it->second;
    // Removed before the cancel, so that a completion handler run from it finds no entry and
    // cannot disturb this iterator.
    Table.erase(it);
    job->Cancel();
  }
}

}  // namespace

// Takes one row out of its batch while the other rows go on; only the drop of the last row cancels
// the job. The pending flag is cleared with the count, so that the batch's completion does not
// subtract it again.
void TDirTreeWork::DropBatchRow(PVtNode Node, bool Repaint)
{
  TDirTreeJobState& state = JobState();
  const auto it = state.CompareBatches.find(Node);
  if (it == state.CompareBatches.end()) return;
  TDirTreeContentBatchJob* job = it->second;
  state.CompareBatches.erase(it);
  TDirTreeContentBatchJob::TItem* item = job->FindItem(Node);
  if (!item) return;
  if (item->CountedPending) {
    item->CountedPending = false;
    if (PVtNode parent = FTree.Parent(Node)) AddPendingCount(parent, -1, Repaint);
  }
  if (job->Drop(*item)) job->Cancel();
}

void TDirTreeWork::CancelContentComparisons(PVtNode Node)
{
  if (!FJobState) return;
  DirJobsCancelBelow(FTree, Node ? Node : FTree.Root(), FJobState->CompareJobs);
  if (FJobState->CompareBatches.empty()) return;
  // The batched rows beneath the node, each dropped from its batch.
  std::vector<PVtNode> stack{Node ? Node : FTree.Root()};
  while (!stack.empty()) {
    PVtNode node = stack.back();
    stack.pop_back();
    if (FTree.GetIsFolder(node)) {
      for (int i = 0; i < FTree.ChildCount(node); ++i) stack.push_back(FTree.Child(node, i));
      continue;
    }
    DropBatchRow(node, true);
  }
}

// Puts the tree into its updating state at the first result of a burst. It stays so until the job
// manager is idle, when JobManagerIdle ends it, or until CancelBkgndJobs does, so many results
// share one update.
void TDirTreeWork::BeginJobBurst()
{
  TDirTreeJobState& state = JobState();
  if (state.InUpdate) return;
  state.InUpdate = true;
  FTree.Updating(true);
  RequestIdleNotification();
}

namespace {

// Expands the folders above a row that differs, top down, so that each
// folder's row is shown when it expands.
void DirJobsShowDifference(TDirTree& Tree, PVtNode Row)
{
  const TDirCompareStatus status = Tree.GetStatus(Row);
  if (status == dcsUnknown || status == dcsSame) return;
  std::vector<PVtNode> ancestors;
  for (PVtNode p = TVtMapTree::Parent(Row); p && p != Tree.Root(); p = TVtMapTree::Parent(p)) ancestors.push_back(p);
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
    if (!Tree.Expanded(*it)) Tree.Expand(*it, Tree.VisibleIndex(*it));
}

}  // namespace

void TDirTreeWork::ContentComparisonComplete(TDirTreeContentCompareJob* Job)
{
  TDirTreeJobState& state = JobState();
  PVtNode row = Job->Row();
  // The row may have been given a newer job since this one was cancelled; its entry must stay.
  if (auto it = state.CompareJobs.find(row); it != state.CompareJobs.end() && it->second == Job)
    state.CompareJobs.erase(it);
  // Precedes every use of the row: after IsRowFreed its address is no longer valid.
  if (Job->IsRowFreed() || Job->IsCancelled() || Job->Skipped()) return;
  BeginJobBurst();
  if (Job->Status() != jsSuccess) {
    // A failed comparison decides nothing: the pair stays unknown.
    MarkJobFailed(row, Job);
    return;
  }
  const TFileCompareInfo& info = Job->Result();
  const bool left = FTree.GetExists2(row, dsLeft);
  const bool right = FTree.GetExists2(row, dsRight);
  if (FTree.HasCenter()) {
    const bool center = FTree.GetExists2(row, dsCenter);
    FTree.SetConflictCount(row, info.ConflictCount);
    if (left && center) FTree.SetContentCompareStatus(row, fsLeft, info.Status[fsLeft]);
    if (center && right) FTree.SetContentCompareStatus(row, fsRight, info.Status[fsRight]);
  }
  if (left && right) FTree.SetContentCompareStatus(row, fsCenter, info.Status[fsCenter]);
  // Derives the row's status from the values just stored, so it comes after them and before
  // DirJobsShowDifference, which reads that status.
  FTree.UpdateCompareStatus(row);
  FTree.NodeChanged(row);
  if (Job->ExpandDiffs()) DirJobsShowDifference(FTree, row);
}

namespace {

// Whether the row still holds the entries a job was made with.
bool DirJobsSameEntries(const TDirTree& Tree, PVtNode Row, const TDirEntryArray& Entries)
{
  for (int side = dsLeft; side <= dsOutput; ++side) {
    const auto s = static_cast<TDirSide>(side);
    // A side the tree no longer supports counts as empty, the way RowEntries leaves it, so the two
    // can be compared slot by slot.
    IVfsEntry* now = Tree.Supports(s) ? Tree.GetEntry(Row, s) : nullptr;
    if (now != Entries[static_cast<std::size_t>(side)].get()) return false;
  }
  return true;
}

}  // namespace

// Starting and ending share this walk so that they stay symmetric: what CountedPending records at
// the start is exactly what is taken back at the end. Rows with the parents P, P, P, Q, P give +3,
// +1 and +1, the right totals even when a parent comes up twice.
void TDirTreeWork::AddBatchPendingCounts(TDirTreeContentBatchJob* Job, bool Starting)
{
  // A batch's rows mostly share one parent: each run of them counts once.
  PVtNode parent = nullptr;
  std::int32_t delta = 0;
  const auto flush = [&] {
    if (parent && delta != 0) AddPendingCount(parent, delta, true);
    delta = 0;
  };
  for (TDirTreeContentBatchJob::TItem& item : Job->Items()) {
    if (Starting) {
      // Dropped is tested first because a dropped row may have been freed, and the entry check
      // would read it.
      if (item.Dropped.load() || !DirJobsSameEntries(FTree, item.Row, item.RowEntries)) {
        // The row's files changed while the job waited: nothing to compare.
        item.Skipped = true;
        continue;
      }
      item.CountedPending = true;
    } else {
      if (!item.CountedPending) continue;
      item.CountedPending = false;
    }
    PVtNode p = FTree.Parent(item.Row);
    if (p != parent) {
      flush();
      parent = p;
    }
    delta += Starting ? 1 : -1;
  }
  flush();
}

void TDirTreeWork::ContentBatchStarting(TDirTreeContentBatchJob* Job) { AddBatchPendingCounts(Job, true); }

void TDirTreeWork::ContentBatchComplete(TDirTreeContentBatchJob* Job)
{
  TDirTreeJobState& state = JobState();
  AddBatchPendingCounts(Job, false);
  const bool cancelled = Job->IsCancelled();
  const bool failed = !cancelled && Job->Status() != jsSuccess;
  const std::string jobError = failed ? Job->GetErrorString() : std::string();
  // The rows' statuses read their entries' names and attributes: the entry
  // lock is taken once for all of them. Failures are logged after it.
  std::vector<std::string> failures;
  // The ancestors' status sets are recomputed once for the batch, from the
  // counts every row changed, unless differences expand their folders.
  const bool deferAncestors = !Job->ExpandDiffs();
  std::vector<PVtNode> deferred;  // one row of each parent
  {
    TVfsEntryLockGuard lock;
    for (TDirTreeContentBatchJob::TItem& item : Job->Items()) {
      PVtNode row = item.Row;
      if (item.Dropped.load()) continue;
      if (auto it = state.CompareBatches.find(row); it != state.CompareBatches.end() && it->second == Job)
        state.CompareBatches.erase(it);
      // A row that got other files while the batch ran keeps its unknown status; the result
      // belongs to the old pair.
      if (item.Skipped || cancelled || !DirJobsSameEntries(FTree, row, item.RowEntries)) continue;
      BeginJobBurst();
      // When the job fails as a whole, rows already decided keep their results. If a batch of five
      // stops after two decided rows, only the other three are marked with the job's error.
      if (failed && !item.Failed && item.Status == fcsUnknownMod) {
        item.Failed = true;
        item.Error = jobError;
      }
      if (item.Failed) {
        // A failed comparison decides nothing: the pair stays unknown.
        state.Failed[row] = item.RowEntries;
        IVfsEntry* left = item.RowEntries[dsLeft].get();
        failures.push_back(Format(VtLoadResString(SQuickCompareUnableToCompare), {left->LogSpec()}) + " " + item.Error);
        FTree.NodeChanged(row);
        continue;
      }
      if (FTree.GetExists2(row, dsLeft) && FTree.GetExists2(row, dsRight))
        FTree.SetContentCompareStatus(row, fsCenter, item.Status);
      if (deferAncestors) {
        // The row's own status is settled now and the folders above it later. One row for each
        // parent is remembered, so a batch from a single folder climbs its ancestors once instead
        // of once for each row.
        FTree.UpdateCompareStatus(row, {ucoDeferAncestors});
        if (std::none_of(deferred.begin(), deferred.end(),
                         [&](PVtNode R) { return FTree.Parent(R) == FTree.Parent(row); }))
          deferred.push_back(row);
      } else {
        FTree.UpdateCompareStatus(row);
      }
      FTree.NodeChanged(row);
      if (Job->ExpandDiffs()) DirJobsShowDifference(FTree, row);
    }
    for (PVtNode row : deferred) FTree.UpdateAncestorCompareStatus(row);
  }
  for (const std::string& text : failures) Job->Context()->Log(text, lmtWarning);
}

// ---------------------------------------------------------------------------
// Version reading

bool TDirTreeWork::QueueGetExeVersionsWalk(PVtNode Node, TJobContext*& Context)
{
  if (FTree.GetIsFolder(Node)) {
    if (ContentWalkSkipsFolder(Node)) return false;
    bool queued = false;
    for (int i = 0; i < FTree.ChildCount(Node); ++i) queued |= QueueGetExeVersionsWalk(FTree.Child(Node, i), Context);
    return queued;
  }
  int present = 0;
  for (TDirSide side : {dsLeft, dsRight, dsCenter})
    if (FTree.Supports(side) && FTree.GetEntry(Node, side)) ++present;
  // A version is of use only against another one, so a row with a single file is passed over.
  if (present < 2) return false;
  TDirTreeJobState& state = JobState();
  bool queued = false;
  for (TDirSide side : {dsLeft, dsRight, dsCenter}) {
    if (!FTree.Supports(side)) continue;
    IVfsEntry* entry = FTree.GetEntry(Node, side);
    // A missing entry is not a regular file, so this test covers empty sides too. The table is
    // keyed by entry, which keeps one entry from being read twice.
    if (!DirJobsIsRegularFile(entry) || state.VersionJobs.contains(entry)) continue;
    TVfsVersion version;
    // Any other answer, gaError included, is already known and is not read again.
    if (entry->GetExeVersion(version) != gaNotAvailable) continue;
    if (!Context) Context = GetBkgndContext(dctxCompare);
    auto* job = Context->MakeJob<TVfsGetExeVersionJob>(entry);
    job->OnCompleted = VtMethod<&TDirTreeWork::GetExeVersionCompleted>(this);
    state.VersionJobs[entry] = job;
    queued = true;
  }
  return queued;
}

void TDirTreeWork::QueueGetExeVersions(PVtNode Node)
{
  if (FSession.Cancelling() || !FTree.GetRules().UseVersionComparison()) return;
  TJobContext* context = nullptr;
  if (QueueGetExeVersionsWalk(Node ? Node : FTree.Root(), context)) context->Run();
}

void TDirTreeWork::GetExeVersionCompleted(void* Sender, TJob* /*Job*/)
{
  if (!FJobState) return;
  auto* job = static_cast<TJob*>(Sender);
  auto& table = FJobState->VersionJobs;
  // The table is keyed by entry while only the job is known here, hence the search by value. After
  // CancelGetExeVersions nothing is found, and that is fine.
  for (auto it = table.begin(); it != table.end(); ++it)
    if (it->second == job) {
      table.erase(it);
      break;
    }
}

void TDirTreeWork::CancelGetExeVersions()
{
  if (!FJobState) return;
  // Moved out first: a completion handler called from Cancel then erases from the empty member
  // table, not from the one being walked. The clear that follows is needed because a moved-from
  // map's contents are unspecified.
  auto jobs = std::move(FJobState->VersionJobs);
  FJobState->VersionJobs.clear();
  for (auto& [entry, job] : jobs) job->Cancel();
}

// ---------------------------------------------------------------------------
// Content searches

bool TDirTreeWork::QueueContentSearchesWalk(PVtNode Node, TJobContext*& Context)
{
  if (FTree.GetIsFolder(Node)) {
    if (ContentWalkSkipsFolder(Node)) return false;
    bool queued = false;
    for (int i = 0; i < FTree.ChildCount(Node); ++i) queued |= QueueContentSearchesWalk(FTree.Child(Node, i), Context);
    return queued;
  }
  TDirTreeJobState& state = JobState();
  if (state.SearchJobs.contains(Node) || FTree.IsCompletelyFileFiltered(Node) || FTree.IsAnyLink(Node)) return false;
  if (DirJobsNeedsParentRefresh(FTree, Node) || !DirJobsAllRegular(FTree, Node) || GetJobFailed(Node)) return false;
  if (!Context) Context = GetBkgndContext(dctxSearch);
  TDirTreeSearchJob* job = DirCreateContentSearchJob(Context, FTree, Node);
  if (!job) return false;
  state.Failed.erase(Node);
  state.SearchJobs[Node] = job;
  // Counted when queued, unlike comparisons, which count when they start. Every search entered in
  // the table therefore owes one count, given back in ContentSearchComplete or RowJobsFreed.
  AddPendingCount(FTree.Parent(Node), 1, true);
  return true;
}

void TDirTreeWork::QueueContentSearches(PVtNode Node)
{
  if (FSession.Cancelling() || !FTree.FiltersHaveContentConditions()) return;
  TJobContext* context = nullptr;
  if (QueueContentSearchesWalk(Node ? Node : FTree.Root(), context)) context->Run();
}

void TDirTreeWork::CancelContentSearches(PVtNode Node)
{
  if (FJobState) DirJobsCancelBelow(FTree, Node ? Node : FTree.Root(), FJobState->SearchJobs);
}

void TDirTreeWork::ContentSearchComplete(TDirTreeSearchJob* Job)
{
  TDirTreeJobState& state = JobState();
  PVtNode row = Job->Row();
  if (auto it = state.SearchJobs.find(row); it != state.SearchJobs.end() && it->second == Job)
    state.SearchJobs.erase(it);
  if (Job->IsRowFreed()) return;
  // Precedes the cancel test, since a cancelled search was counted as well.
  AddPendingCount(FTree.Parent(row), -1, true);
  if (Job->IsCancelled()) return;
  BeginJobBurst();
  if (Job->Status() != jsSuccess) {
    // Not "no match": the row stays undecided (its search still needed).
    MarkJobFailed(row, Job);
    return;
  }
  // With the flag off the filter is decided, which is what lets the row through to the comparison
  // queued at the end.
  FTree.SetFlag(row, dirFlagContentSearch, false);
  // ContentFiltered is a bit set indexed by side number: a value of 5 marks sides 0 and 2 as
  // filtered and side 1 as not.
  for (TDirSide side : {dsLeft, dsRight, dsCenter})
    if (FTree.Supports(side)) FTree.SetContentFiltered(row, side, (Job->ContentFiltered() >> side) & 1);
  FTree.UpdateCompareStatus(row);
  QueueContentComparisons(row, false);
}

// ---------------------------------------------------------------------------
// Column values

void TDirTreeWork::FillEntryColData(IVfsEntry* Entry, TDirCol Col, TDirEntryNotifyEvent Callback)
{
  if (FSession.Cancelling() || (Col != colVersion && Col != colCRC)) return;
  // Reading a FIFO or a device would hold a worker, maybe for ever.
  if (!DirJobsIsRegularFile(Entry)) return;
  TDirTreeJobState& state = JobState();
  // An entry already being filled keeps the callback of its first request; the callback given with
  // a later one is not stored.
  auto [it, made] = state.ColFills.try_emplace(Entry);
  if (made) it->second.Callback = Callback;
  // The same value is already on its way for this entry, so no second job is made.
  if (it->second.Pending.Contains(Col)) return;
  it->second.Pending.Include(Col);
  TJobContext* context = GetBkgndContext(dctxFillCols);
  TJob* job = Col == colVersion ? static_cast<TJob*>(context->MakeJob<TVfsGetExeVersionJob>(Entry))
                                : static_cast<TJob*>(context->MakeJob<TVfsGetCRC32Job>(Entry));
  state.ColFillJobs[job] = {IVfsEntryRef(Entry), Col};
  // The handler and the table entry are in place before the context runs, so a quick job can't
  // finish unnoticed.
  job->OnCompleted = VtMethod<&TDirTreeWork::FillEntryColDataCompleted>(this);
  context->Run();
}

void TDirTreeWork::FillEntryColDataCompleted(void* Sender, TJob* /*Job*/)
{
  if (!FJobState) return;
  auto* job = static_cast<TJob*>(Sender);
  TDirTreeJobState& state = *FJobState;
  auto found = state.ColFillJobs.find(job);
  if (found == state.ColFillJobs.end()) return;
  // Copied out, not referenced: the table element is erased below, and this reference keeps the
  // entry alive through the callback.
  const IVfsEntryRef entry = found->second.first;
  const TDirCol col = found->second.second;
  state.ColFillJobs.erase(found);
  auto it = state.ColFills.find(entry.get());
  if (it == state.ColFills.end()) return;
  const TDirEntryNotifyEvent callback = it->second.Callback;
  // A value that could not be read is known too (the entry answers gaError):
  // its cell shows that.
  if ((job->Status() == jsSuccess || job->Status() == jsError) && callback) callback(&FTree, entry.get());
  // Looked up again because the callback may ask for further columns or cancel the work, and
  // either can change the table and invalidate the iterator.
  it = state.ColFills.find(entry.get());
  if (it == state.ColFills.end()) return;
  // Done for cancelled jobs too, so the value can be asked for again. With version and CRC both
  // pending, the first completion leaves one in the set and the second removes the entry's record.
  it->second.Pending.Exclude(col);
  if (it->second.Pending.Empty()) state.ColFills.erase(it);
}
