// Moving rows to the other side and exchanging the sides of rows: copy
// operations whose jobs move instead of copy.
//
// TOpMoveToSide::CreateMoveJob moves a file, or a folder that is new on the
// target and lies on the target's store, with one move job; any other folder
// is recreated on the target, its contents are moved piece by piece, and the
// emptied source folder is removed by a job that depends strongly on every
// move inside it. A folder keeps its place when anything in it stays (an item
// hidden by the filters, a declined overwrite, a failed move).
//
// TOpMoveBoth exchanges same-named files: two local files swap through
// VtExchangeAt (in one step where the file system can), so neither name is
// ever empty; any other pair is a TOpMoveBothJob, which fetches local copies
// of both, writes each over the other (every write made beside its name and
// renamed over it) and the local side last. A replaced file, and the source of a move, is
// checked against its listing right before (TOpCopyBase::CreateBackupJob).
#pragma once

#include "OpCopy.h"
#include "OpDialogModels.h"

#include "DvJobs.h"
#include "VfsMain.h"
#include "VtDateTime.h"
#include "VtStrProcs.h"

#include <cstdint>
#include <string>

class TComponent;
class TDirSession;

inline constexpr TVtResourceString SOpMoveProgress{"opmove.sopmoveprogress", "Moving %0:s of %1:s"};
inline constexpr TVtResourceString SOpMoveFailed{"opmove.sopmovefailed", "Failed to move %s items."};
inline constexpr TVtResourceString SOpMoveSucceeded{"opmove.sopmovesucceeded", "Successfully moved %s items."};
inline constexpr TVtResourceString SOpExchangeProgress{"opmove.sopexchangeprogress", "Exchanging %0:s of %1:s"};
inline constexpr TVtResourceString SOpExchangeFailed{"opmove.sopexchangefailed", "Failed to exchange %s items."};
inline constexpr TVtResourceString SOpExchangeSucceeded{"opmove.sopexchangesucceeded",
                                                        "Successfully exchanged %s items."};
inline constexpr TVtResourceString SOpUnableToExchange{"opmove.sopunabletoexchange", "Unable to exchange %s:"};
inline constexpr TVtResourceString SOpExchanged{"opmove.sopexchanged", "Exchanged %s"};
inline constexpr TVtResourceString SOpMoveCaption{"opmove.sopmovecaption", "Move to Side"};
inline constexpr TVtResourceString SOpMoveAction{"opmove.sopmoveaction", "Move selected files, folders."};
inline constexpr TVtResourceString SOpMoveHiddenWarn{"opmove.sopmovehiddenwarn",
                                                     "Folders with hidden items will not be moved."};
inline constexpr TVtResourceString SOpExchangeCaption{"opmove.sopexchangecaption", "Exchange"};
inline constexpr TVtResourceString SOpExchangeAction{"opmove.sopexchangeaction", "Move selected files to other side."};

// The direction a move command asks for.
enum TOpMoveDirection : std::uint8_t { omUnknown, omLeftToRight, omRightToLeft };

class TOpMoveToSide : public TOpCopyToSide {
public:
  using TOpCopyToSide::TOpCopyToSide;

protected:
  // The job that moves the row from SourceSide to TargetSide (a folder
  // moved piece by piece: the removal of the emptied source folder, or
  // nullptr when something in it stays), or nullptr.
  TJob* CreateMoveJob(PVtNode Node, TDirSide SourceSide, TDirSide TargetSide, bool IncludeFiltered);

private:
  // AllMoved turns false when anything of the row stays where it is.
  TJob* CreateMoveJobEx(PVtNode Node, TDirSide SourceSide, TDirSide TargetSide, bool IncludeFiltered, bool& AllMoved);
};

// Moves left to right when the permitted sides hold the left, else right to
// left. A side the session holds read-only leaves the rows' sides, and so
// does the side that would be moved into it.
class TOpMove : public TOpMoveToSide {
public:
  TOpMove(TComponent* AOwner, TDirSession& ASession);
  TDirSide SourceSide() const { return FSourceSide; }
  TDirSide TargetSide() const { return FTargetSide; }

protected:
  void ClearReadOnlySelections(PVtNode Node, TDirSides& Sides) override;
  bool CreateJobs() override;
  void CreateJobs(PVtNode Node, TDirSides Sides, bool IncludeFiltered) override;
  std::int32_t GetProgressImageIndex() const override { return FImageIndex; }

private:
  TDirSide FSourceSide = dsLeft, FTargetSide = dsRight;
  std::int32_t FImageIndex = -1;
};

// Exchanges the left and right items of each row: a row on one side, or
// with differently named items, moves each item to the other side; folders
// of one name are skipped.
class TOpMoveBoth : public TOpMoveToSide {
public:
  TOpMoveBoth(TComponent* AOwner, TDirSession& ASession);

protected:
  using TOpMoveToSide::CreateJobs;
  void CreateJobs(PVtNode Node, TDirSides Sides, bool IncludeFiltered) override;
  std::int32_t GetProgressImageIndex() const override { return 103; }
};

// Exchanges the contents (and last-modified times) of two files where they
// cannot swap names: local copies of both are fetched (a private one of
// Right when both are local, since Right is written first), then each is
// put over the other, the local side last.
class TOpMoveBothJob : public TJob {
public:
  TOpMoveBothJob(TJobContext* AContext, IVfsEntry* ALeft, IVfsEntry* ARight);
  ~TOpMoveBothJob() override;

protected:
  void Init() override;
  void DoDependencyComplete(TJob* ADependency) override;
  void DoCompleted() override;

private:
  IVfsEntryRef FLeft, FRight;
  TDateTime FLeftTime, FRightTime;
  TJob* FLeftCopy = nullptr;
  TJob* FRightCopy = nullptr;
  bool FRightCopyPrivate = false;
  bool FPutsMade = false;
  bool FReleased = false;
};

// The move dialog: a direction given by the command checks its side and
// offers "Don't show again" (turning OpConfirmMove off); without one, and
// with OpConfirmMove off, a selection on one side only takes that side's
// direction and runs at once.
class TOpMoveDialogModel : public TOpBaseDialogModel {
public:
  TOpMoveDialogModel(TComponent* AOwner, TDirSession& ASession, TOpMoveDirection ADirection);

  std::string Caption() const { return VtLoadResString(SOpMoveCaption); }
  std::string ActionText() const { return VtLoadResString(SOpMoveAction); }
  // "Folders with hidden items will not be moved." with a warning icon,
  // while hidden items are not included.
  std::string HiddenWarnText() const { return VtLoadResString(SOpMoveHiddenWarn); }
  bool HiddenWarnVisible() const { return !IncludeFilteredEdit().Checked; }
  TOpMoveDirection Direction() const { return FDirection; }

protected:
  void InitControls() override;
  bool GetIsConfirmationNeeded() override;

private:
  TOpMoveDirection FDirection;
};

// The exchange dialog: every side with selected items is checked; "Don't
// show again" turns OpConfirmMove off.
class TOpMoveBothDialogModel : public TOpBaseDialogModel {
public:
  TOpMoveBothDialogModel(TComponent* AOwner, TDirSession& ASession);

  std::string Caption() const { return VtLoadResString(SOpExchangeCaption); }
  std::string ActionText() const { return VtLoadResString(SOpExchangeAction); }

protected:
  void InitControls() override;
  bool GetIsConfirmationNeeded() override;
};
