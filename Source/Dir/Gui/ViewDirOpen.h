// The views a folder compare or merge view opens besides Compare To, and its
// hold on the file views opened from it (ViewDirOpen.cpp, a part of TDirView):
//
// - Quick Compare: two selected files (the sides left, right, center in that
//   order, rows in tree order within a side), else the cursor row's left and
//   right files, each with its side's read-only flag, in the quick compare
//   dialog; its Open View opens the pair as a child of the view.
// - Compare to Output (a merge writing into a folder of its own): a new folder
//   comparison of an input side's base folder, titled "Merge left", "Merge
//   center" or "Merge right", with the output's, titled "Merge output"; the
//   merge session is its origin.
// - Merge and Sync Base Folders: a copy of the session in a new view of the
//   folder merge or folder sync kind. Each is offered only while that kind
//   has a view class of its own (GetSessionViewClass), never the placeholder.
// - Child file views: whole-file copies and takes are offered by the table
//   of DirChildCopyStates; a copy opens the next different file in the
//   child's place first, then copies the file the child showed as a one-file
//   folder operation, whose completion refreshes the row. The row is watched
//   while the next file opens (that waits for its entries): a row freed
//   meanwhile is not copied, and the user is told. When the view's Compare
//   Contents results window lists the child's pair, the next and previous
//   differences follow the window's list; a found view, or the window when
//   the list ends, comes to the front only when the child's window is the
//   active one.
#pragma once

#include "ViewDirOps.h"

inline constexpr TVtResourceString SDirMergeLeftTitle{"viewdiropen.smergelefttitle", "Merge left"};
inline constexpr TVtResourceString SDirMergeCenterTitle{"viewdiropen.smergecentertitle", "Merge center"};
inline constexpr TVtResourceString SDirMergeRightTitle{"viewdiropen.smergerighttitle", "Merge right"};
inline constexpr TVtResourceString SDirMergeOutputTitle{"viewdiropen.smergeoutputtitle", "Merge output"};
inline constexpr TVtResourceString SDirChildRowGone{"viewdiropen.schildrowgone",
                                                   "The file was not copied: its row is no longer in the folder "
                                                   "comparison."};

// What the copy and take commands of a child file view depend on.
struct TDirChildCopyTerms {
  // The folder session merges; the child's file session merges.
  bool Merge = false, ChildMerge = false;
  // The sides can be written: left, right, and the side the folder merge
  // writes into (left, right or output by its merge side).
  bool LeftWritable = false, RightWritable = false, TargetWritable = false;
  // The child has an entry on the side whose content can be read, and its
  // session maps to a row of the folder tree.
  bool LeftUsable = false, RightUsable = false;
};
// CopyFileRight, CopyFileLeft, TakeFileLeft and TakeFileRight: copies when
// neither session merges and the target side is writable (enabled by the
// other side's usable file), takes when the folder session merges and its
// target is writable (enabled by the source side's usable file).
TDirCommandStates DirChildCopyStates(const TDirChildCopyTerms& T);

// The pair Quick Compare compares (see the head): two selected files when
// TwoFiles (the selection summary counts two file-like items), else the
// cursor row's.
TFileSessionData DirQuickCompareData(const TDirSession& Session, PVtNode Cursor, bool TwoFiles);

// The folder comparison Compare to Output opens for input side Side of a
// merge session.
TDirSessionData DirCompareToOutputData(TDirSession& Session, TDirSide Side);

// The kind has a view class of its own (a view opened for it is no
// placeholder).
bool DirKindHasView(TSessionClass Class);
