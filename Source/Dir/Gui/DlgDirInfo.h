// The information dialog of the folder views ("<kind> Info"): the files of
// the session's tree grouped by status, one top-level entry per group with
// its count ("%d same file(s)", ...) and the group's image, the files below
// it by their path on the side they are shown on (the left; else, in a
// merge, the center; else the right). Every folder is walked, expanded or
// not, except what the file filters exclude completely; files of folders not
// listed yet are absent, which an "Unscanned Folders" entry at the end says.
// Groups without files are left out, so an empty session shows nothing.
//
// TDirMergeInfoDialog and TDirSyncInfoDialog add nothing: the merge and sync
// views answer classes of their own. Names that are not UTF-8 show in their
// escaped form. The dialog shows the tree as it is when opened.
#pragma once

#include "DlgInfo.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TDirSession;
class TUiSimpleTreeView;

// The groups, in the order they are listed.
enum TDirStat : std::uint8_t {
  statSame,
  statSameDiff,
  statLeftAdded,
  statRightAdded,
  statLeftDeleted,
  statRightDeleted,
  statLeftChanged,
  statRightChanged,
  statMergeable,
  statConflict,
  statUnknown
};
inline constexpr int DirStatCount = statUnknown + 1;

inline constexpr TVtResourceString SDirInfoUnscanned{"dlgdirinfo.sunscanned", "Unscanned Folders"};
inline constexpr std::int32_t DirInfoUnscannedImage = 318;

// A group's text (a format with one %d) and main image (-1 for none). The
// groups a comparison has no words for (the merge's own, and the deleted
// files a sync memory finds) take the merge's words, without an image.
std::string DirStatText(TDirStat Stat, bool Merge);
std::int32_t DirStatImage(TDirStat Stat, bool Merge);

// The dialog's content as the session's tree stands: per group the files'
// display paths in tree order, and whether a folder is not listed yet.
struct TDirInfoGroups {
  std::array<std::vector<std::string>, DirStatCount> Files;
  bool Unscanned = false;
};
TDirInfoGroups DirInfoGroups(TDirSession& Session);

class TDirInfoDialog : public TInfoDialog {
public:
  explicit TDirInfoDialog(TComponent* AOwner);

  void SetSession(::TSession& ASession) override;

  TUiSimpleTreeView* TreeView = nullptr;
};

class TDirMergeInfoDialog : public TDirInfoDialog {
public:
  using TDirInfoDialog::TDirInfoDialog;
};

class TDirSyncInfoDialog : public TDirInfoDialog {
public:
  using TDirInfoDialog::TDirInfoDialog;
};

// The views' dialog classes.
void DirInfoDialogShow(TComponent* AOwner, ::TSession& ASession);
void DirMergeInfoDialogShow(TComponent* AOwner, ::TSession& ASession);
void DirSyncInfoDialogShow(TComponent* AOwner, ::TSession& ASession);
