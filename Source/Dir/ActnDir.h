// The commands of the folder compare and merge views (TDirActions): base
// folder history and Up One Level, the views opened from the base folders,
// Quick Compare, Compare To and Align With, the folder operations, the sync
// methods, source control, selecting, the next difference, the display-filter
// favourites and toggles, the folder handling and the center pane; the two
// kinds' modules (answering their session classes) and their command stores.
//
// Validation keeps what the module's session class can use: a merge has no
// move, copy-to-folder, file report, sync or Align With commands, nor the
// compare favourites and toggles; a compare no Copy to Output, Merge,
// Compare to Output, merge favourites or toggles; a session without a center
// side no Center Pane. Handlers are bound by name: the command's name
// without "Action" followed by "Execute".
#pragma once

#include "ActnDirBase.h"

#include <string_view>

// The images drawn at run time in the folder status colours.
inline constexpr TImageIndex DvImageDirMerge = 325;
inline constexpr TImageIndex DvImageDirFavFirst = 237;  // FavNoOrphanAction, then in table order
inline constexpr TImageIndex DvImageDirFavConflict = 246;
inline constexpr TImageIndex DvImageDirTogFirst = 250;  // TogSameAction, then in table order

class TDirActions : public TDirBaseActions {
public:
  TDirActions();

  // The commands of category "Actions": left out while a Compare To or
  // Align With mark is set.
  bool DisjointHide(const TUiAction& Action) const override;
  // The display-filter and folder-handling drop-downs show their checked
  // command.
  bool DropdownBtnIsRadio(std::string_view Name) const override;
  // The Actions menu is filled at run time while a mark is set.
  bool MenuDynVisible(std::string_view Name) const override;

protected:
  void ValidateList() override;
};

class TDirCompareActions : public TDirActions {
public:
  TSessionClass SessionClass() const override;
};

class TDirMergeActions : public TDirActions {
public:
  TSessionClass SessionClass() const override;
};

// The folder compare and merge kinds' command stores.
class TDirCompareCommands : public TVtPersistentOf<TDirCompareCommands, TViewCommands> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  TActionsFactory ActionsClass() const override;
};

class TDirMergeCommands : public TVtPersistentOf<TDirMergeCommands, TViewCommands> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  TActionsFactory ActionsClass() const override;
};
