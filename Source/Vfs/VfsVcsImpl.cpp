/*
 * Answers version-control calls without doing any work. A single-entry call that takes a flag is
 * wrapped into a list of one by RunOnEntry and sent to its list form, and the list forms hand an
 * operation code to RunOp, which returns false. The class declares no data of its own, so its
 * calls need no order.
 */
#include "VfsVcsImpl.h"

// The manager is built on the first call, which C++ makes thread-safe, and lives until the process
// exits. Callers borrow the pointer and must not delete it.
IVcsManager* Vcs()
{
  static TVcsManager manager;
  return &manager;
}

// The type of AListForm picks the overload: &TVcsManager::Add names two methods, and the one that
// takes a TVfsEntryList& matches. An entry form cannot be passed by mistake and call itself.
bool TVcsManager::RunOnEntry(TComponent* AOwner, IVfsEntry* AEntry, bool AFlag,
                             bool (TVcsManager::*AListForm)(TComponent*, TVfsEntryList&, bool))
{
  TVfsEntryList entries;
  entries.Add(AEntry);
  return (this->*AListForm)(AOwner, entries, AFlag);
}

bool TVcsManager::RunOp(TComponent* AOwner, TSccOp AOp, TVfsEntryList& AEntries, bool AFlag)
{
  return false;
}

bool TVcsManager::OpenProject(TComponent* AOwner, IVfsEntry* AEntry)
{
  return false;
}

void TVcsManager::CloseProject(TComponent* AOwner, IVfsEntry* AEntry) {}

bool TVcsManager::Add(TComponent* AOwner, IVfsEntry* AEntry, bool AFlag)
{
  return RunOnEntry(AOwner, AEntry, AFlag, &TVcsManager::Add);
}

bool TVcsManager::Add(TComponent* AOwner, TVfsEntryList& AEntries, bool AFlag)
{
  return RunOp(AOwner, vsoAdd, AEntries, AFlag);
}

bool TVcsManager::CheckIn(TComponent* AOwner, IVfsEntry* AEntry, bool AFlag)
{
  return RunOnEntry(AOwner, AEntry, AFlag, &TVcsManager::CheckIn);
}

bool TVcsManager::CheckIn(TComponent* AOwner, TVfsEntryList& AEntries, bool AFlag)
{
  return RunOp(AOwner, vsoCheckIn, AEntries, AFlag);
}

bool TVcsManager::CheckOut(TComponent* AOwner, IVfsEntry* AEntry, bool AFlag)
{
  return RunOnEntry(AOwner, AEntry, AFlag, &TVcsManager::CheckOut);
}

bool TVcsManager::CheckOut(TComponent* AOwner, TVfsEntryList& AEntries, bool AFlag)
{
  return RunOp(AOwner, vsoCheckOut, AEntries, AFlag);
}

bool TVcsManager::Get(TComponent* AOwner, IVfsEntry* AEntry, bool AFlag)
{
  return RunOnEntry(AOwner, AEntry, AFlag, &TVcsManager::Get);
}

bool TVcsManager::Get(TComponent* AOwner, TVfsEntryList& AEntries, bool AFlag)
{
  return RunOp(AOwner, vsoGet, AEntries, AFlag);
}

TVcsCapabilities TVcsManager::GetCapabilities(TComponent* AOwner, IVfsEntry* AEntry)
{
  return {};
}

bool TVcsManager::Remove(TComponent* AOwner, IVfsEntry* AEntry, bool AFlag)
{
  return RunOnEntry(AOwner, AEntry, AFlag, &TVcsManager::Remove);
}

bool TVcsManager::Remove(TComponent* AOwner, TVfsEntryList& AEntries, bool AFlag)
{
  return RunOp(AOwner, vsoRemove, AEntries, AFlag);
}

void TVcsManager::RunApplication(TComponent* AOwner, TVfsEntryList& AEntries) {}

void TVcsManager::ShowDiff(TComponent* AOwner, IVfsEntry* AEntry) {}

// Builds the list itself because RunOnEntry accepts only list forms that take a flag and return
// bool, and ShowHistory does neither.
void TVcsManager::ShowHistory(TComponent* AOwner, IVfsEntry* AEntry)
{
  TVfsEntryList entries;
  entries.Add(AEntry);
  ShowHistory(AOwner, entries);
}

void TVcsManager::ShowHistory(TComponent* AOwner, TVfsEntryList& AEntries)
{
  RunOp(AOwner, vsoShowHistory, AEntries, false);
}

void TVcsManager::ShowProperties(TComponent* AOwner, IVfsEntry* AEntry) {}

bool TVcsManager::UndoCheckOut(TComponent* AOwner, IVfsEntry* AEntry, bool AFlag)
{
  return RunOnEntry(AOwner, AEntry, AFlag, &TVcsManager::UndoCheckOut);
}

bool TVcsManager::UndoCheckOut(TComponent* AOwner, TVfsEntryList& AEntries, bool AFlag)
{
  return RunOp(AOwner, vsoUndoCheckOut, AEntries, AFlag);
}
