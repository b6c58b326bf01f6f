// The folder tree's change processing: the pending set and its pass, the
// mapping of setting changes onto it, refreshes, change watches on the base
// folders and the rows a change notice touches, and swapping sides.
#include "DirTree.h"

#include "DirSession.h"
#include "DirState.h"

TDirHandling TDirTree::InitialDirHandling() const { return FSession.GetState().DirHandling(); }

std::unique_ptr<TVtMainThreadTimer> TDirTree::MakeRefreshTimer()
{
  auto timer = std::make_unique<TVtMainThreadTimer>([this] { RefreshTimerTimer(); });
  timer->SetEnabled(false);
  return timer;
}

void TDirTree::CancelAndClear()
{
  CancelBkgndJobs();
  ClearAllRows();
}

void TDirTree::ProcessChanges() {}
void TDirTree::PropChangingEx(const TVtIntegerDynArray& /*Path*/, bool /*Before*/) {}
void TDirTree::Swap(TDirSide /*Side1*/, TDirSide /*Side2*/) {}
void TDirTree::EntryWatchChanged(TDirSide /*Side*/, IVfsEntry* /*OldEntry*/, IVfsEntry* /*NewEntry*/) {}
void TDirTree::FullRefresh() {}
void TDirTree::Refresh(bool /*SelectedOnly*/) {}
void TDirTree::AddEntryWatch(IVfsEntry* /*Entry*/) {}
void TDirTree::RemoveEntryWatch(IVfsEntry* /*Entry*/) {}
void TDirTree::EntryChanged(void* /*Sender*/, IVfsEntry* /*Entry*/, TVfsEntryChangeType /*Change*/) {}
bool TDirTree::FindNodeForAdd(PVtNode /*Parent*/, TDirSide /*Side*/, IVfsEntry* /*Entry*/, PVtNode& Row,
                              bool& Inexact) const
{
  Row = nullptr;
  Inexact = false;
  return false;
}
void TDirTree::UpdateCompareOnChange(PVtNode /*Node*/, TDirSide /*Side*/, IVfsEntry* /*Entry*/,
                                     TVfsEntryChangeType /*Change*/)
{
}
void TDirTree::UpdateCompareEnumCompleted(void* /*Sender*/, TJob* /*Job*/) {}
void TDirTree::EntryChangedEx(TDirSide Side)
{
  if (OnEntryChanged) OnEntryChanged(this, Side);
}
void TDirTree::RefreshTimerTimer() {}
void TDirTree::ApplyDeferredChanges() {}
