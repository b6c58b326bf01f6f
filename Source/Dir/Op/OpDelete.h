// Deleting rows of a folder comparison on the chosen sides, to the trash or
// permanently, and the delete dialog as data.
//
// A folder goes in one job when its resource can take it whole (the trash
// with UseRecycleBin, or a resource that deletes trees) and nothing hidden
// lies inside; otherwise its contents go item by item and the folder is
// removed after them, only when everything in it went: a hidden item, a
// declined question or a failed deletion keeps its folder and the folders
// above it. Every local item is checked right before its deletion to still be
// what was listed (TOpReplaceGuardJob), and a trash that cannot take an item
// fails that item's job and keeps the item: a trash delete never turns into
// a permanent one.
//
// TOpDelete is also the child delete operation of the folder merge and the
// synchronisation (SetParent): it then creates its jobs in the parent's
// context and shares its answers and cancel.
#pragma once

#include "OpBase.h"
#include "OpDialogModels.h"

#include "DvPrefs.h"
#include "VtClasses.h"
#include "VtStrProcs.h"

#include <cstdint>
#include <memory>
#include <string>

class TComponent;
class TDirSession;

inline constexpr TVtResourceString SOpDeleteProgress{"opdelete.sopdeleteprogress", "Deleting %0:s of %1:s"};
inline constexpr TVtResourceString SOpDeleteFailed{"opdelete.sopdeletefailed", "Failed to delete %s items."};
inline constexpr TVtResourceString SOpDeleteSucceeded{"opdelete.sopdeletesucceeded", "Successfully deleted %s items."};
inline constexpr TVtResourceString SOpDeleteReadOnly{"opdelete.sopdeletereadonly",
                                                     "%s is read-only.  Are you sure you want to delete it?"};
inline constexpr TVtResourceString SOpDeleteCaption{"opdelete.sopdeletecaption", "Delete"};
inline constexpr TVtResourceString SOpDeleteAction{"opdelete.sopdeleteaction", "Delete selected files, folders."};
inline constexpr TVtResourceString SOpDeleteOk{"opdelete.sopdeleteok", "&Delete"};
inline constexpr TVtResourceString SOpDeleteUseRecycleBin{"opdelete.sopdeleteuserecyclebin",
                                                          "Move to trash if possible"};
inline constexpr TVtResourceString SOpDeleteHiddenWarn{"opdelete.sopdeletehiddenwarn",
                                                       "Folders with hidden items will not be deleted."};

class TOpDelete : public TOpBase {
public:
  TOpDelete(TComponent* AOwner, TDirSession& ASession);

  // Delete to the trash where the resource has one (false unless set);
  // passed to every delete job, which fails where no trash takes the item.
  bool UseRecycleBin() const { return FUseRecycleBin; }
  void SetUseRecycleBin(bool Value) { FUseRecycleBin = Value; }

  // With the preference OpConfirmOverwriteReadOnly on (the default) a
  // read-only Entry is asked about ("%s is read-only..."), with this
  // operation's own to-all answers; otherwise true.
  bool ConfirmDelete(IVfsEntry* Entry);
  // The job that deletes Node on Side (nullptr when there is none to make);
  // AllDeleted is false when anything of the row stays: it is hidden and
  // hidden items are excluded, its question was declined, or (a folder
  // deleted piecewise) anything inside stays. Each job made is counted and
  // passed to JobCreated; a piecewise folder's removal depends strongly on
  // its children's jobs.
  TJob* CreateDeleteJob(PVtNode Node, TDirSide Side, bool IncludeFiltered, bool& AllDeleted);

protected:
  // Left, right, center and output in turn, where the session has the side
  // and it is among Sides.
  void CreateJobs(PVtNode Node, TDirSides Sides, bool IncludeFiltered) override;
  std::int32_t GetProgressImageIndex() const override { return 106; }

private:
  // The counted delete job of Entry behind the check that it is still what
  // was listed; CheckFolderTime as for TOpReplaceGuardJob.
  TJob* MakeDeleteJob(PVtNode Node, IVfsEntry* Entry, bool CheckFolderTime);

  bool FUseRecycleBin = false;
  bool FReadOnlyYesToAll = false, FReadOnlyNoToAll = false;
};

// The delete dialog's remembered trash setting: stored as "TOpDeleteState"
// in the state file.
class TOpDeleteState : public TVtPersistentOf<TOpDeleteState, TState> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TOpDeleteState(TVtPersistent* AOwner = nullptr);

  enum : std::int32_t { ipUseRecycleBin };  // default true

  bool UseRecycleBin() const { return Bools(ipUseRecycleBin); }
  void SetUseRecycleBin(bool Value) { SetBools(ipUseRecycleBin, Value); }
};

// doDontUseRecycleBin: the caller asks for a permanent delete.
enum TOpDeleteOption : std::uint8_t { doDontUseRecycleBin };
using TOpDeleteOptions = TVtSet<TOpDeleteOption>;

// A check box that may show a third, grayed state.
struct TOpDlgTriStateBox : TOpDlgControl {
  bool AllowGrayed = false;
  bool Grayed = false;  // shown instead of Checked
};

// The delete dialog: the sides, the trash box (checked from the remembered
// setting; grayed for a permanent delete asked by the caller while that
// setting is on, until it is clicked), and the warning that folders with
// hidden items stay, shown while hidden items are excluded.
class TOpDeleteDialogModel : public TOpBaseDialogModel {
public:
  TOpDeleteDialogModel(TComponent* AOwner, TDirSession& ASession, TOpDeleteOptions AOptions);

  TOpDelete& DeleteOp() const { return static_cast<TOpDelete&>(Op()); }
  static std::string Caption() { return VtLoadResString(SOpDeleteCaption); }
  static std::string ActionText() { return VtLoadResString(SOpDeleteAction); }
  static std::string OkCaption() { return VtLoadResString(SOpDeleteOk); }
  static std::string UseRecycleBinCaption() { return VtLoadResString(SOpDeleteUseRecycleBin); }
  static std::string WarnText() { return VtLoadResString(SOpDeleteHiddenWarn); }

  const TOpDlgTriStateBox& UseRecycleBinEdit() const { return FUseRecycleBinEdit; }
  // A click: a grayed box becomes checked, another toggles; the box no
  // longer shows the grayed state.
  void UseRecycleBinClick();
  // The warning image and label.
  bool WarnVisible() const { return !IncludeFilteredEdit().Checked; }

protected:
  // With the preference OpConfirmDeleteNoSides on, no side is checked in
  // advance; otherwise the base rule.
  void InitControls() override;
  // The preference OpConfirmDelete (default on).
  bool GetIsConfirmationNeeded() override;
  // A box that is not grayed is remembered (and the state saved); the
  // operation deletes to the trash exactly when the box is checked.
  void RunOperation() override;

private:
  TOpDlgTriStateBox FUseRecycleBinEdit;
};
