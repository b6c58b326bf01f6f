// The folder operation commands of the compare and merge views and their
// enabling. Each operation command creates its dialog (DlgOp*.h) with the
// view as owner, gives the dialog's operation a progress strip
// (FrameDirOpProgress.h) and runs it; the view keeps the dialog until its
// OnRunCompleted, frees it a loop turn later and refreshes the open folders
// (TDirBaseView::OpShowDlg, ViewDirOps.cpp).
//
// Enabling is one function of the selection summary and the view's terms
// (DirOpCommandStates): for every command its visibility, enabled state,
// checked state, whether its caption ends in "..." (the command asks
// first) and, for CopySide and MoveSide, the command they stand for. It
// reads no widget; the view applies it to the commands its module has.
#pragma once

#include "ViewDirBase.h"

#include <map>
#include <string>
#include <string_view>

inline constexpr TVtResourceString SDirNewFolderBadName{"viewdirops.snewfolderbadname",
                                                       "\"%s\" cannot be the name of a new folder."};

// The view's terms besides the selection summary.
struct TDirOpTerms {
  TDirBaseViewSelectionRec Sel;
  // The tree has the focus.
  bool Active = false;
  // No Compare To or Align With mark is set.
  bool Free = true;
  // One set of base folders, left and right both there and different.
  bool OneBase = false;
  // The read-only sides.
  TDirSides NoEdit;
  // A merge view writing into a folder of its own.
  bool Out = false;
  // Every side with selected items lies in a version-controlled folder.
  bool InVcs = false;
  bool Flattened = false;
  // The sides of the tree's cursor, and the selected sides of its row.
  TDirSides CursorSides, CursorRowSelSides;
  // The tree's selected rows.
  int SelectedRows = 0;
  // The four confirmation preferences (compare, copy, delete, move).
  bool ConfirmCompare = false, ConfirmCopy = false, ConfirmDelete = false, ConfirmMove = false;
  // Rename would edit in place (one column selected on the cursor row).
  bool RenameInPlace = false;
  // The folder merge and folder sync kinds have views of their own.
  bool MergeRegistered = false, SyncRegistered = false;
  // The session has a center side; the cursor row is a file or archive
  // existing on the left and on the right.
  bool Center = false, CursorPair = false;
};

struct TDirCommandState {
  bool Visible = false, Enabled = false, Checked = false;
  // The caption ends in "...".
  bool Ellipsis = false;
  // CopySide and MoveSide: the command they stand for.
  std::string StandsFor;
};
using TDirCommandStates = std::map<std::string, TDirCommandState, std::less<>>;

// The state of every operation command (names without "Action").
TDirCommandStates DirOpCommandStates(const TDirOpTerms& T);
// A caption with or without its trailing "...".
std::string DirCaptionEllipsis(const std::string& Caption, bool Ellipsis);

// New Folder: the rows whose entries receive the folder (the anchor), from
// the cursor row (nullptr: the root), its selected sides (none: the
// cursor's sides) less the read-only ones. A row that is not an open folder
// gives its parent when it exists on a chosen left or right side; a lone
// left (or right) side the anchor lacks walks up from the cursor row to the
// first level with a later visible row existing on that side, and takes
// that level's parent (the root at the top).
struct TDirNewFolderTarget {
  PVtNode Anchor = nullptr;
  TDirSides Sides;
};
TDirNewFolderTarget DirNewFolderTarget(TDirTree& Tree, PVtNode Cursor, TDirSides CursorSides, TDirSides NoEdit);
