/*
 * Keeps a dialog's controls in step with the operation it owns, and lists the hidden items below
 * the selected folders. Run takes the selection, whose event sets up the side controls, counts and
 * OK button; later clicks change the checks, and SidesChangedClick passes them to the operation as
 * its permitted sides. Close then runs or cancels the operation. The controls are plain values, so
 * each step has to leave them consistent before OnChanged tells the GUI to read them again.
 */
#include "OpDialogModels.h"

#include "DirTree.h"
#include "DvGeneralPrefs.h"
#include "DvPrefs.h"
#include "VfsMain.h"
#include "VtFormat.h"
#include "VtStrProcs.h"
#include "VtStrProcsConvert.h"

#include <utility>

namespace {

// The order decides which side a single style checks first. The output side is left out, as FSides
// has no slot for it.
constexpr TDirSide DialogSideOrder[] = {dsLeft, dsRight, dsCenter};

}  // namespace

TOpBaseDialogModel::TOpBaseDialogModel(std::unique_ptr<TOpBase> AOp) : FOp(std::move(AOp))
{
  FOp->OnBuildCompleted = VtMethod<&TOpBaseDialogModel::SelectionBuilt>(this);
  FOp->OnBuildProgress = VtMethod<&TOpBaseDialogModel::SelectionBuildProgress>(this);
  FOp->OnCompleted = VtMethod<&TOpBaseDialogModel::RunCompleted>(this);
  FOp->OnSelectionAcquired = VtMethod<&TOpBaseDialogModel::SelectionAcquired>(this);
  // Comes after the handlers are set, so an event raised by this call finds them. During
  // construction the virtual steps are this class's own, not a descendant's.
  IncludeFilteredClick(OpPrefBool(TDvPrefs::ipOpIncludeFiltered, false));
}

// The operation goes first: none of its events reaches a half-destroyed
// model.
TOpBaseDialogModel::~TOpBaseDialogModel() { FOp.reset(); }

const TOpDlgControl& TOpBaseDialogModel::SideEdit(TDirSide ASide) const
{
  const TOpDlgSide& side = Side(ASide);
  return FRadioSideEdits ? side.RadioEdit : side.CheckEdit;
}

TOpDlgControl& TOpBaseDialogModel::SideEditRef(TDirSide ASide)
{
  TOpDlgSide& side = SideRef(ASide);
  return FRadioSideEdits ? side.RadioEdit : side.CheckEdit;
}

void TOpBaseDialogModel::SetDontShowAgain(std::int32_t PrefIndex, bool Visible)
{
  FDontShowAgainPref = PrefIndex;
  FDontShowAgainEdit.Visible = Visible;
}

bool TOpBaseDialogModel::AnySideChecked() const
{
  for (TDirSide side : DialogSideOrder)
    if (FDialogSides.Contains(side) && SideEdit(side).Checked) return true;
  return false;
}

std::int32_t TOpBaseDialogModel::ItemCount(TDirSide ASide) const
{
  return FOp->FileCount(ASide) + FOp->FolderCount(ASide);
}

bool TOpBaseDialogModel::IsSingleStyle() const
{
  return FOp->SelectionStyle() == selSingleSource || FOp->SelectionStyle() == selSingleTarget;
}

// Not the opposite of IsSingleStyle: selCustom, selAll and selNone are neither.
bool TOpBaseDialogModel::IsMultiStyle() const
{
  return FOp->SelectionStyle() == selMultiSource || FOp->SelectionStyle() == selMultiTarget;
}

// ---------------------------------------------------------------------------
// Running and closing

bool TOpBaseDialogModel::Run()
{
  FOp->Acquire();
  if (GetIsConfirmationNeeded()) {
    // RunOperation passes this on, so the operation knows whether a dialog was shown before it
    // started.
    FShown = true;
    return true;
  }
  RunOperation();
  return false;
}

bool TOpBaseDialogModel::Close(bool Ok)
{
  if (!Ok) {
    if (FOp->GetCancelled()) return false;  // a cancel is in progress
    // Set before the wait, so that the GUI can show the dialog disabled while it lasts.
    FEnabled = false;
    FOp->CancelAndWaitFor();
  }
  if (FDontShowAgainEdit.Visible && FDontShowAgainEdit.Checked && FDontShowAgainPref >= 0 && PrefsManager) {
    TDvPrefs& prefs = GetDvPrefs();
    // Off is stored as false, so the index must name a preference whose true means "ask".
    prefs.SetBools(FDontShowAgainPref, false);
    prefs.Save();
  }
  if (Ok)
    RunOperation();
  else if (OnRunCompleted)
    OnRunCompleted(this);
  return true;
}

void TOpBaseDialogModel::RunOperation()
{
  FOp->SetProgressShown(FShown);
  FOp->Run(false);
}

void TOpBaseDialogModel::RunCompleted(void* /*Sender*/)
{
  if (OnRunCompleted) OnRunCompleted(this);
}

// ---------------------------------------------------------------------------
// The operation's events

void TOpBaseDialogModel::Changed()
{
  if (OnChanged) OnChanged(this);
}

void TOpBaseDialogModel::SelectionAcquired(void* /*Sender*/)
{
  // The selection was taken again because of the include box: setting up the side controls here
  // would discard the sides the user has chosen.
  if (FInIncludeFilteredClick) {
    SelectionChanged();
  } else {
    // Goes first because it picks radio buttons or check boxes, and the later steps reach the
    // controls through that choice. EnableControls is called once more at the end because an
    // overridden InitControls may return without reaching it.
    InitSelectionEdits();
    SelectionChanged();
    FFilteredWarnVisible = FOp->HasHiddenContents();
    InitControls();
    EnableControls();
  }
  Changed();
}

void TOpBaseDialogModel::SelectionBuilt(void* /*Sender*/)
{
  if (FOp->GetCancelled()) return;
  FBuildProgressText.clear();
  // Loading folders can change the counts, so the texts, the warning and the OK button are all
  // worked out again.
  SelectionChanged();
  FFilteredWarnVisible = FOp->HasHiddenContents();
  EnableControls();
  Changed();
}

void TOpBaseDialogModel::SelectionBuildProgress(void* /*Sender*/, const std::string& Description)
{
  FBuildProgressText = Description;
  Changed();
}

// ---------------------------------------------------------------------------
// The user's input

void TOpBaseDialogModel::SideEditClick(TDirSide Side)
{
  TOpDlgControl& edit = SideEditRef(Side);
  if (!edit.Enabled || !edit.Visible) return;
  if (FRadioSideEdits) {
    // Nothing else groups the radio buttons, so the others are unchecked here: a click on the
    // right leaves left and center false.
    for (TDirSide side : DialogSideOrder) SideEditRef(side).Checked = side == Side;
  } else {
    edit.Checked = !edit.Checked;
  }
  SidesChangedClick();
}

void TOpBaseDialogModel::WindowShapeClick(TDirSide Side)
{
  if (FOp->SelectionStyle() == selCustom || !FDialogSides.Contains(Side)) return;
  TOpDlgControl& edit = SideEditRef(Side);
  if (!edit.Enabled) return;
  if (IsSingleStyle()) {
    for (TDirSide side : DialogSideOrder) SideEditRef(side).Checked = side == Side;
  } else {
    edit.Checked = !edit.Checked;
  }
  SidesChangedClick();
}

void TOpBaseDialogModel::IncludeFilteredClick(bool Checked)
{
  FIncludeFilteredEdit.Checked = Checked;
  // The flag covers just this call; SelectionAcquired reads it to tell a click from a first
  // selection.
  FInIncludeFilteredClick = true;
  FOp->SetIncludeFiltered(Checked);
  FInIncludeFilteredClick = false;
}

// ---------------------------------------------------------------------------
// The dialog's steps

void TOpBaseDialogModel::SidesChangedClick()
{
  // Built from empty, so a side that is not offered or not checked drops out. EnableControls reads
  // the result back and must come after.
  TDirSides permitted;
  for (TDirSide side : DialogSideOrder)
    if (FDialogSides.Contains(side) && SideEdit(side).Checked) permitted.Include(side);
  FOp->SetPermittedSides(permitted);
  EnableControls();
}

void TOpBaseDialogModel::EnableControls()
{
  const TOpSelectionStyle style = FOp->SelectionStyle();
  if (style != selCustom)
    for (TDirSide side : DialogSideOrder) {
      TOpDlgSide& s = SideRef(side);
      const bool checked = FDialogSides.Contains(side) && SideEdit(side).Checked;
      s.FilesLbl.Enabled = s.FoldersLbl.Enabled = s.TotalBytesLbl.Enabled = checked;
      s.ImageShown = checked;
    }
  if (style == selCustom || style == selAll || style == selNone) {
    FOkBtn.Enabled = true;
    return;
  }
  const TDirSides permitted = FOp->PermittedSides();
  // Counts permitted sides only: with 3 files and 1 folder on a permitted left and 5 files on an
  // unpermitted right, items is 4 and OK is enabled.
  std::int32_t items = 0;
  for (TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput})
    if (permitted.Contains(side)) items += ItemCount(side);
  FOkBtn.Enabled = items > 0;
}

void TOpBaseDialogModel::InitControls()
{
  for (TDirSide side : DialogSideOrder) SideEditRef(side).Enabled = FDialogSides.Contains(side) && ItemCount(side) > 0;
  // A side checked by a descendant beforehand suppresses this default. With no items on the left
  // and 4 on the right, only the right is checked; with items on both, a single style stops at the
  // left and a multi style checks both.
  if (!AnySideChecked() && FOp->SelectionStyle() != selCustom)
    for (TDirSide side : DialogSideOrder)
      if (FDialogSides.Contains(side) && SideEdit(side).Enabled) {
        SideEditRef(side).Checked = true;
        if (IsSingleStyle()) break;
      }
  SidesChangedClick();
}

void TOpBaseDialogModel::InitSelectionEdits()
{
  FRadioSideEdits = IsSingleStyle();
  for (TDirSide side : DialogSideOrder) {
    TOpDlgSide& s = SideRef(side);
    const bool offered = FDialogSides.Contains(side);
    s.RadioEdit.Visible = offered && IsSingleStyle();
    s.CheckEdit.Visible = offered && IsMultiStyle();
    // Both kinds are cleared, so no check survives from an earlier selection or a different style.
    s.RadioEdit.Checked = s.CheckEdit.Checked = false;
  }
}

void TOpBaseDialogModel::SelectionChanged()
{
  // Without this option the byte labels keep their text untouched.
  const bool bytes = FOp->Options().Contains(ooAffectsFolderContents);
  for (TDirSide side : DialogSideOrder) {
    if (!FDialogSides.Contains(side)) continue;
    TOpDlgSide& s = SideRef(side);
    s.FilesLbl.Text = Format(VtLoadResString(SOpDlgFiles), {FOp->FileCount(side)});
    s.FoldersLbl.Text = Format(VtLoadResString(SOpDlgFolders), {FOp->FolderCount(side)});
    if (bytes) s.TotalBytesLbl.Text = VtByteCountToStr(FOp->ByteCount(side), false);
  }
}

// ---------------------------------------------------------------------------
// Hidden items

namespace {

// Works depth first, a folder's own line before those of its contents, and goes into folders that
// are not hidden themselves. An item hidden on two sides gives two lines.
void AddHiddenItemLines(const TDirTree& Tree, PVtNode Folder, TDirSides Sides, std::vector<std::string>& Lines)
{
  const bool flattened = Tree.GetFlattened();
  std::array<std::string, 4> paths;  // per side, once per folder
  std::array<bool, 4> pathKnown{};
  for (int i = 0; i < TVtMapTree::ChildCount(Folder); ++i) {
    PVtNode child = TVtMapTree::Child(Folder, i);
    for (TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput}) {
      if (!Sides.Contains(side) || !Tree.Supports(side) || !Tree.GetExists2(child, side) ||
          !Tree.GetFiltered(child, side))
        continue;
      IVfsEntry* entry = Tree.GetEntry(child, side);
      if (!entry) continue;
      // Outside a flattened tree the children of one folder share its path, so one lookup per side
      // serves them all; flattened, the path is fetched for each child.
      if (flattened || !pathKnown[side]) {
        // Drops the first two characters of the path, which must be at least that long, since
        // substr throws beyond the end.
        paths[side] = Tree.GetPath(child, side).substr(2);
        pathKnown[side] = true;
      }
      // No separator is added, so the path has to end in one: "src/" and a folder "old" give
      // "src/old/".
      Lines.push_back(paths[side] + entry->Name() + (Tree.GetIsFolder(child) ? "/" : ""));
    }
    if (Tree.GetIsFolder(child)) AddHiddenItemLines(Tree, child, Sides, Lines);
  }
}

}  // namespace

std::vector<std::string> OpHiddenItemLines(const TOpBase& Op)
{
  const TDirTree& tree = Op.Tree();
  std::vector<std::string> lines;
  for (std::int32_t i = 0; i < Op.SelectionListCount(); ++i) {
    const TOpSelectionRec& rec = Op.SelectionList(i);
    // Selected files have nothing below them and are passed over; a selected folder is searched
    // but gets no line itself.
    if (tree.GetIsFolder(rec.Node) && !tree.IsCompletelyDisplayFiltered(rec.Node))
      AddHiddenItemLines(tree, rec.Node, rec.Sides, lines);
  }
  return lines;
}
