// The commands of the folder sync view (TDirSyncActions): the run (its
// caption and hint set by the view as the comparison stands), the folder
// compare view of the same base folders, the five commands that give the
// selected rows another operation, and the next and previous conflict; the
// module answers the Folder Sync session class, its command store
// (TDirSyncCommands) is DirSyncCommandsClass. The view's persisted state
// (TDirSyncState) adds nothing to the folder views' state.
//
// Validation keeps what the folder views' common module keeps for a sync
// session and drops the toolbar's Swap button: the view has a swap button
// of its own between the base folders. Handlers are bound by name: the
// command's name without "Action" followed by "Execute".
#pragma once

#include "ActnDirBase.h"
#include "DirViewStates.h"

class TDirSyncActions : public TDirBaseActions {
public:
  TDirSyncActions();
  TSessionClass SessionClass() const override;

protected:
  bool ValidateNeedsDel(const TUiActionNode& Node) const override;
};

class TDirSyncCommands : public TVtPersistentOf<TDirSyncCommands, TViewCommands> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  TActionsFactory ActionsClass() const override;
};

class TDirSyncState : public TVtPersistentOf<TDirSyncState, TDirBaseViewState> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};

// The run command's caption and hint: "S&ync Now" once the comparison
// succeeded, else "Auto S&ync" (it runs as soon as the comparison completes).
inline constexpr TVtResourceString SDirSyncNow{"actndirsync.ssyncnow", "S&ync Now"};
inline constexpr TVtResourceString SDirSyncAuto{"actndirsync.sautosync", "Auto S&ync"};
inline constexpr TVtResourceString SDirSyncNowHint{"actndirsync.ssyncnowhint", "Performs all sync operations."};
inline constexpr TVtResourceString SDirSyncAutoHint{"actndirsync.sautosynchint",
                                                    "Performs all sync operations as soon as comparison is completed."};
