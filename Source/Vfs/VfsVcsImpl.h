// The version-control service. No provider is attached on this platform: the
// service exists so that every caller can ask, and it answers that no
// capability exists and that nothing was done.
#pragma once

#include "VfsMain.h"

enum TSccOp : std::uint8_t { vsoAdd, vsoCheckIn, vsoCheckOut, vsoGet, vsoRemove, vsoShowHistory, vsoUndoCheckOut };

class TVcsManager final : public IVcsManager {
public:
  bool OpenProject(TComponent* AOwner, IVfsEntry* AEntry) override;
  void CloseProject(TComponent* AOwner, IVfsEntry* AEntry) override;
  bool Add(TComponent* AOwner, IVfsEntry* AEntry, bool AFlag) override;
  bool Add(TComponent* AOwner, TVfsEntryList& AEntries, bool AFlag) override;
  bool CheckIn(TComponent* AOwner, IVfsEntry* AEntry, bool AFlag) override;
  bool CheckIn(TComponent* AOwner, TVfsEntryList& AEntries, bool AFlag) override;
  bool CheckOut(TComponent* AOwner, IVfsEntry* AEntry, bool AFlag) override;
  bool CheckOut(TComponent* AOwner, TVfsEntryList& AEntries, bool AFlag) override;
  bool Get(TComponent* AOwner, IVfsEntry* AEntry, bool AFlag) override;
  bool Get(TComponent* AOwner, TVfsEntryList& AEntries, bool AFlag) override;
  TVcsCapabilities GetCapabilities(TComponent* AOwner, IVfsEntry* AEntry) override;
  bool Remove(TComponent* AOwner, IVfsEntry* AEntry, bool AFlag) override;
  bool Remove(TComponent* AOwner, TVfsEntryList& AEntries, bool AFlag) override;
  void RunApplication(TComponent* AOwner, TVfsEntryList& AEntries) override;
  void ShowDiff(TComponent* AOwner, IVfsEntry* AEntry) override;
  void ShowHistory(TComponent* AOwner, IVfsEntry* AEntry) override;
  void ShowHistory(TComponent* AOwner, TVfsEntryList& AEntries) override;
  void ShowProperties(TComponent* AOwner, IVfsEntry* AEntry) override;
  bool UndoCheckOut(TComponent* AOwner, IVfsEntry* AEntry, bool AFlag) override;
  bool UndoCheckOut(TComponent* AOwner, TVfsEntryList& AEntries, bool AFlag) override;

private:
  // The single-entry forms run the list form with a list of one.
  bool RunOnEntry(TComponent* AOwner, IVfsEntry* AEntry, bool AFlag,
                  bool (TVcsManager::*AListForm)(TComponent*, TVfsEntryList&, bool));
  // Where a provider would carry out the operation; none is attached.
  bool RunOp(TComponent* AOwner, TSccOp AOp, TVfsEntryList& AEntries, bool AFlag);
};
