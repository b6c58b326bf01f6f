// Renaming items of a folder comparison: TOpRename renames one given entry
// (an in-place edit of a row's name) or every selected item on the permitted
// sides, one rename job each. A new name comes from one text: a rename mask
// ("?", "*" and "." stand for parts of the old name) or a regular
// expression whose first match is replaced. Names that would not change are
// skipped; a new name that is no valid name (empty, "." or "..", holding "/"
// or NUL) fails its item before anything is renamed, and the rename itself
// never replaces an existing name.
//
// The masks work on characters: a well-formed UTF-8 sequence is one, a byte
// outside one is one too and is copied as it is, so a name that is not UTF-8
// keeps its bytes.
//
// TOpRenameDialogModel is the rename dialog as data: the two mode buttons,
// the old and new mask edits, the proposed mask that fits every selected
// name (OpDosMaskOf), and the remembered regular-expression pair
// (TOpRenameState).
#pragma once

#include "OpBase.h"
#include "OpDialogModels.h"

#include "DvPrefs.h"
#include "VfsMain.h"
#include "VtRegExpr.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

inline constexpr TVtResourceString SOpRenameProgress{"oprename.soprenameprogress", "Renaming %0:s of %1:s"};
inline constexpr TVtResourceString SOpRenameFailed{"oprename.soprenamefailed", "Failed to rename %s items."};
inline constexpr TVtResourceString SOpRenameSucceeded{"oprename.soprenamesucceeded", "Successfully renamed %s items."};
inline constexpr TVtResourceString SOpRenameCaption{"oprename.soprenamecaption", "Rename"};
inline constexpr TVtResourceString SOpRenameIsDOS{"oprename.soprenameisdos", "&DOS compatible"};
inline constexpr TVtResourceString SOpRenameIsRegExp{"oprename.soprenameisregexp", "Regular &expressions"};
inline constexpr TVtResourceString SOpRenameOldMask{"oprename.soprenameoldmask", "&Old mask:"};
inline constexpr TVtResourceString SOpRenameNewMask{"oprename.soprenamenewmask", "&New mask:"};

// The new name of Name under the rename mask Mask: "." takes the old name
// up to past its next dot, "?" one character that is no dot, "*" the rest
// up to the last occurrence of the literal after it (letter case ignored),
// any other character stands for itself and steps over one character that
// is no dot. One trailing dot of the result is dropped.
std::string OpApplyDosRename(std::string_view Name, std::string_view Mask);
// Mask widened so that it also fits Part: differing characters become "?",
// a length difference ends it with "*".
std::string OpAccumMask(std::string_view Mask, std::string_view Part);
// One rename mask that fits all Names: the names without their extensions
// and their extensions accumulated apart (OpAccumMask), then joined; empty
// for no names.
std::string OpDosMaskOf(const std::vector<std::string>& Names);

class TOpRename : public TOpBase {
public:
  // AEntry: the one entry to rename, or nullptr for the selection.
  TOpRename(TComponent* AOwner, TDirSession& ASession, IVfsEntry* AEntry = nullptr);
  ~TOpRename() override;

  // With an entry the selection is not taken.
  void Acquire() override;

  IVfsEntry* Entry() const { return FEntry.get(); }
  bool IsRegExp = false;
  // The rename mask, or the replacement template of an expression.
  std::string NewMask;
  // The expression searched for in each old name.
  std::string OldMask;

  std::string ApplyDosRename(const std::string& Name) const { return OpApplyDosRename(Name, NewMask); }
  // The name with the first match of OldMask (compiled on first use, letter
  // case ignored) replaced by NewMask's substitution; unchanged without a
  // match. OldMask "^" puts NewMask in front, "$" behind, literally. Raises
  // EVtRegExpr for an invalid expression.
  std::string ApplyRegExpRename(const std::string& Name);

protected:
  bool CreateJobs() override;
  // Each supported side in Sides, left first: the right side of a row
  // whose left and right entries are one entry is skipped, and a row with a
  // selected ancestor on a side is left to that ancestor.
  void CreateJobs(PVtNode Node, TDirSides Sides, bool IncludeFiltered) override;
  // The counted rename job of AEntry, or nullptr: skipped when the name
  // stays; when no valid new name comes out, a counted job that fails with
  // the error when it runs, renaming nothing.
  TJob* CreateRenameJob(IVfsEntry* AEntry);

private:
  IVfsEntryRef FEntry;
  std::unique_ptr<TVtRegExpr> FRegExpr;
};

// The rename dialog's remembered settings, in the state file.
class TOpRenameState : public TVtPersistentOf<TOpRenameState, TState> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TOpRenameState(TVtPersistent* AOwner = nullptr);

  enum : std::int32_t { ipIsRegExp, ipRegExpNew, ipRegExpOld };
  bool IsRegExp() const { return Bools(ipIsRegExp); }
  void SetIsRegExp(bool Value) { SetBools(ipIsRegExp, Value); }
  const std::string& RegExpNew() const { return Strs(ipRegExpNew); }
  void SetRegExpNew(const std::string& Value) { SetStrs(ipRegExpNew, Value); }
  const std::string& RegExpOld() const { return Strs(ipRegExpOld); }
  void SetRegExpOld(const std::string& Value) { SetStrs(ipRegExpOld, Value); }
};

// A mask edit box as data.
struct TOpRenameMaskEdit {
  std::string Text;
  bool Enabled = true;
};

class TOpRenameDialogModel : public TOpBaseDialogModel {
public:
  // APresetName: a new name given already (the dialog is not shown, the
  // operation runs at once); empty to show the dialog.
  TOpRenameDialogModel(TDirSession& ASession, const std::string& APresetName = {}, TComponent* AOwner = nullptr);

  // The state manager's instance.
  static TOpRenameState& State();

  TOpRename& RenameOp() const { return static_cast<TOpRename&>(Op()); }
  const TOpDlgControl& IsDOSEdit() const { return FIsDOSEdit; }
  const TOpDlgControl& IsRegExpEdit() const { return FIsRegExpEdit; }
  const TOpRenameMaskEdit& OldMaskEdit() const { return FOldMaskEdit; }
  const TOpRenameMaskEdit& NewMaskEdit() const { return FNewMaskEdit; }
  // Enabled with the old mask edit.
  bool OldMaskLblEnabled() const { return FOldMaskEdit.Enabled; }

  // A mode button was clicked (RegExp: the expressions button).
  void IsRegExpClick(bool RegExp);
  void SetOldMask(const std::string& Text);
  void SetNewMask(const std::string& Text);

  // The mask that fits the names on every side of every visible selected
  // row that is permitted, selected there and has an entry.
  std::string GetDosMask();
  // Every selected name on the permitted sides is the same.
  bool AllSelectedNamesMatch() const;

protected:
  void SidesChangedClick() override;
  void EnableControls() override;
  void InitControls() override;
  void RunOperation() override;
  bool GetIsConfirmationNeeded() override { return FPresetName.empty(); }

private:
  void ModeClicked();

  std::string FPresetName;
  TOpDlgControl FIsDOSEdit, FIsRegExpEdit;
  TOpRenameMaskEdit FOldMaskEdit, FNewMaskEdit;
};
