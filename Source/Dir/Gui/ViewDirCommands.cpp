// The compare and merge views' commands besides the folder operations: the
// handler table of the module's commands, Up One Level, selecting files by
// status, the next difference, the name filters and source control.
#include "ViewDir.h"

#include "DirSession.h"
#include "DirTreeView.h"
#include "FrameDirSessionNameFilter.h"
#include "UiComboBox.h"
#include "VfsMain.h"

#include <string_view>

namespace {

using V = TDirView;

// Several commands share one method, which tells them apart by the sender's name:
// SelectStatusExecute reads the start and end of the name, VcsExecute compares the whole of it.
// The strings here and the texts tested in those methods must therefore change together, or a
// command reaches its method and matches nothing there.
const TDvViewHandler DirViewCommandItems[] = {
    DvHandler<&V::SpecsBackExecute>("SpecsBack"),
    DvHandler<&V::SpecsForwardExecute>("SpecsForward"),
    DvHandler<&V::UpOneLevelLeftExecute>("UpOneLevelLeft"),
    DvHandler<&V::UpOneLevelCenterExecute>("UpOneLevelCenter"),
    DvHandler<&V::UpOneLevelRightExecute>("UpOneLevelRight"),
    DvHandler<&V::UpOneLevelOutputExecute>("UpOneLevelOutput"),
    DvHandler<&V::UpOneLevelAllExecute>("UpOneLevelAll"),
    DvHandler<&V::NameFilterExecute>("NameFilter"),
    DvHandler<&V::NameFilterEditExecute>("NameFilterEdit"),
    DvHandler<&V::FileReportExecute>("FileReport"),
    DvHandler<&V::SelectAllFilesExecute>("SelectAllFiles"),
    DvHandler<&V::SelectStatusExecute>("SelectNewerLeft"),
    DvHandler<&V::SelectStatusExecute>("SelectNewerRight"),
    DvHandler<&V::SelectStatusExecute>("SelectNewerBoth"),
    DvHandler<&V::SelectStatusExecute>("SelectOrphanLeft"),
    DvHandler<&V::SelectStatusExecute>("SelectOrphanRight"),
    DvHandler<&V::SelectStatusExecute>("SelectOrphanBoth"),
    DvHandler<&V::DiffNextExecute>("DiffNext"),
    DvHandler<&V::DiffPrevExecute>("DiffPrev"),
    DvHandler<&V::VcsExecute>("VcsAdd"),
    DvHandler<&V::VcsExecute>("VcsRemove"),
    DvHandler<&V::VcsExecute>("VcsGetLatest"),
    DvHandler<&V::VcsExecute>("VcsGet"),
    DvHandler<&V::VcsExecute>("VcsCheckIn"),
    DvHandler<&V::VcsExecute>("VcsCheckOut"),
    DvHandler<&V::VcsExecute>("VcsUndoCheckOut"),
    DvHandler<&V::VcsExecute>("VcsDiff"),
    DvHandler<&V::VcsExecute>("VcsHistory"),
    DvHandler<&V::VcsExecute>("VcsProperties"),
    DvHandler<&V::VcsExecute>("VcsRunApp"),
    DvHandler<&V::FavExecute>("FavCompareAll"),
    DvHandler<&V::FavExecute>("FavDiff"),
    DvHandler<&V::FavExecute>("FavSame"),
    DvHandler<&V::FavExecute>("FavNoOrphan"),
    DvHandler<&V::FavExecute>("FavDiffNoOrphan"),
    DvHandler<&V::FavExecute>("FavOrphan"),
    DvHandler<&V::FavExecute>("FavLeftNewer"),
    DvHandler<&V::FavExecute>("FavRightNewer"),
    DvHandler<&V::FavExecute>("FavLeftNewerOrphan"),
    DvHandler<&V::FavExecute>("FavRightNewerOrphan"),
    DvHandler<&V::FavExecute>("FavLeftOrphan"),
    DvHandler<&V::FavExecute>("FavRightOrphan"),
    DvHandler<&V::FavExecute>("FavCompareNone"),
    DvHandler<&V::FavExecute>("FavMergeAll"),
    DvHandler<&V::FavExecute>("FavChanged"),
    DvHandler<&V::FavExecute>("FavConflict"),
    DvHandler<&V::FavExecute>("FavLeft"),
    DvHandler<&V::FavExecute>("FavRight"),
    DvHandler<&V::FavExecute>("FavMergeable"),
    DvHandler<&V::FavExecute>("FavUnchanged"),
    DvHandler<&V::FavExecute>("FavMergeNone"),
    DvHandler<&V::TogExecute>("TogSame"),
    DvHandler<&V::TogExecute>("TogLeftOrphan"),
    DvHandler<&V::TogExecute>("TogRightOrphan"),
    DvHandler<&V::TogExecute>("TogLeftNewer"),
    DvHandler<&V::TogExecute>("TogRightNewer"),
    DvHandler<&V::TogExecute>("TogDiff"),
    DvHandler<&V::TogExecute>("TogNoMod"),
    DvHandler<&V::TogExecute>("TogSameMod"),
    DvHandler<&V::TogExecute>("TogLeftAdd"),
    DvHandler<&V::TogExecute>("TogRightAdd"),
    DvHandler<&V::TogExecute>("TogLeftDel"),
    DvHandler<&V::TogExecute>("TogRightDel"),
    DvHandler<&V::TogExecute>("TogLeftMod"),
    DvHandler<&V::TogExecute>("TogRightMod"),
    DvHandler<&V::TogExecute>("TogDiffMod"),
    DvHandler<&V::TogExecute>("TogConflict"),
    DvHandler<&V::DirHandlingExecute>("DirShowAll"),
    DvHandler<&V::DirHandlingExecute>("DirCompareStructure"),
    DvHandler<&V::DirHandlingExecute>("DirCompareFilesOnly"),
    DvHandler<&V::DirHandlingExecute>("DirFlatten"),
    DvHandler<&V::ShowCenterExecute>("ShowCenter"),
};

// Gives the command name behind a sender by dropping a trailing "Action": a component named
// "VcsGetAction" gives "VcsGet", and a name without that ending comes back as it is.
std::string_view SenderName(void* Sender)
{
  // Without a sender the name is empty. SelectStatusExecute then finds neither side asked for and
  // VcsExecute matches none of its commands.
  if (!Sender) return {};
  // The cast from void* is unchecked, so whoever calls a handler that uses this must pass a
  // TComponent or null.
  std::string_view name = static_cast<TComponent*>(Sender)->Name();
  // The 6 is the length of "Action" and has to follow that text if it changes.
  if (name.ends_with("Action")) name.remove_suffix(6);
  return name;
}

}  // namespace

// Ties the table above to OpenHandlers. Only the address of OpenHandlers is taken, so the order in
// which the two static objects are initialized does not matter here.
const TDvViewHandlers TDirView::CommandHandlers{&TDirView::OpenHandlers, DirViewCommandItems};

// ---------------------------------------------------------------------------
// Up One Level

void TDirView::UpOneLevelLeftExecute(void* /*Sender*/) { UpOneLevel(dsLeft); }
void TDirView::UpOneLevelCenterExecute(void* /*Sender*/) { UpOneLevel(dsCenter); }
void TDirView::UpOneLevelRightExecute(void* /*Sender*/) { UpOneLevel(dsRight); }
void TDirView::UpOneLevelOutputExecute(void* /*Sender*/) { UpOneLevel(dsOutput); }
// All four sides go in one call as a set, not in four calls of the single-side form.
void TDirView::UpOneLevelAllExecute(void* /*Sender*/) { UpOneLevel(TDirSides{dsLeft, dsCenter, dsRight, dsOutput}); }

// ---------------------------------------------------------------------------
// Selecting

void TDirView::SelectAllFilesExecute(void* /*Sender*/)
{
  TDirSession* session = GetSession();
  // Both the session, which holds the rows' data, and the tree control, which does the selecting,
  // are needed; without either the command does nothing.
  if (!session || !Tree) return;
  TreeFocus();
  TDirTree& tree = session->Tree();
  const TVtSides all = Tree->SidesAll();
  // The callback sets the sides of each row it is given: an empty set for a folder, the full set
  // for a file. A folder that was selected is thus dropped from the selection, not kept beside the
  // files.
  Tree->CmdSelectCustom(
      [&tree, all](void*, PVtNode Node, TVtSides& Sides) { Sides = tree.GetIsFolder(Node) ? TVtSides{} : all; });
}

// Serves the SelectNewer and SelectOrphan commands. The start of the name chooses the kind of
// status and its end chooses the sides: "SelectOrphanBoth" looks for dcsLeftAdded and
// dcsRightAdded, "SelectNewerLeft" for dcsLeftChanged alone.
void TDirView::SelectStatusExecute(void* Sender)
{
  TDirSession* session = GetSession();
  if (!session || !Tree) return;
  const std::string_view name = SenderName(Sender);
  const bool orphan = name.starts_with("SelectOrphan");
  // "Both" sets this flag and the next one, so it needs no case of its own below.
  const bool left = name.ends_with("Left") || name.ends_with("Both");
  const bool right = name.ends_with("Right") || name.ends_with("Both");
  const TDirCompareStatus leftStatus = orphan ? dcsLeftAdded : dcsLeftChanged;
  const TDirCompareStatus rightStatus = orphan ? dcsRightAdded : dcsRightChanged;
  TreeFocus();
  TDirTree& tree = session->Tree();
  // The callback captures this method's locals by reference, so it may be used only while this
  // method is running.
  Tree->CmdSelectCustom([&](void*, PVtNode Node, TVtSides& Sides) {
    // Starting from an empty set makes the command replace a row's selection; rows that do not
    // match end up with no side.
    Sides = {};
    if (tree.GetIsFolder(Node)) return;
    // A row has one status, compared for equality, so even the "Both" commands take at most one
    // side of a row: the left on a left status, the right on a right one.
    const TDirCompareStatus status = tree.GetStatus(Node);
    if (left && status == leftStatus) Sides.Include(static_cast<TVtSide>(dsLeft));
    if (right && status == rightStatus) Sides.Include(static_cast<TVtSide>(dsRight));
  });
}

void TDirView::DiffNextExecute(void* /*Sender*/) { MoveToDiff(true); }
void TDirView::DiffPrevExecute(void* /*Sender*/) { MoveToDiff(false); }

// ---------------------------------------------------------------------------
// Name filters

void TDirView::NameFilterExecute(void* /*Sender*/) { SessionDlgAsync(&TDirSessionNameFilterFrame::ClassRec); }

void TDirView::NameFilterEditExecute(void* /*Sender*/)
{
  // A view without the filter edit, or with one that cannot take the focus now, ignores the
  // command.
  if (FilterEdit && FilterEdit->CanFocus()) FilterEdit->SetFocus();
}

// ---------------------------------------------------------------------------
// Source control

void TDirView::VcsExecute(void* Sender)
{
  TDirSession* session = GetSession();
  // With no source control manager for the view the command ends here, before the selection is
  // read.
  IVcsManager* vcs = Vcs();
  if (!session || !vcs) return;
  const std::string_view name = SenderName(Sender);
  TDirTree& tree = session->Tree();
  // The list goes row by row, and within a row left, center, right, output. A row selected on two
  // sides adds two entries, and a selected side without an entry adds none.
  TVfsEntryList list;
  for (PVtNode row = tree.NextSelected(true, nullptr); row; row = tree.NextSelected(true, row))
    for (const TDirSide side : {dsLeft, dsCenter, dsRight, dsOutput})
      if (TDirTree::Selected(row).Contains(static_cast<TVtSide>(side)))
        if (IVfsEntry* entry = tree.GetEntry(row, side)) list.Add(entry);
  // Stays null unless the selection is a single one and exactly one entry was collected, so a lone
  // row selected on both sides counts as a list.
  IVfsEntry* single = Selection.SingleSel && list.Count() == 1 ? list.Items(0) : nullptr;
  // Names are compared whole, so "VcsGet" cannot catch "VcsGetLatest". Those two make the same
  // call and differ only in its last argument.
  if (name == "VcsAdd")
    vcs->Add(this, list, false);
  else if (name == "VcsRemove")
    vcs->Remove(this, list, false);
  else if (name == "VcsGetLatest")
    vcs->Get(this, list, true);
  else if (name == "VcsGet")
    vcs->Get(this, list, false);
  else if (name == "VcsCheckIn")
    vcs->CheckIn(this, list, false);
  else if (name == "VcsCheckOut")
    vcs->CheckOut(this, list, false);
  else if (name == "VcsUndoCheckOut")
    vcs->UndoCheckOut(this, list, false);
  else if (name == "VcsDiff")
    vcs->ShowDiff(this, single);
  else if (name == "VcsHistory") {
    // History has a form for one entry and one for a list; anything but a single entry, even an
    // empty list, takes the list form.
    if (single)
      vcs->ShowHistory(this, single);
    else
      vcs->ShowHistory(this, list);
  } else if (name == "VcsProperties")
    vcs->ShowProperties(this, single);
  else if (name == "VcsRunApp")
    vcs->RunApplication(this, list);
}
