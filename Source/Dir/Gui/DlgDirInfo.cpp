/*
 * Turns the tree of a folder session into lists of files grouped by status and fills the dialog's
 * tree view with them. TInfoWalk descends from the root and puts each file's display path into the
 * group that StatOf gives for its status. SetSession gets the result through DirInfoGroups, then
 * builds the view with words and images from the StatLooks table. Whether the session is a merge
 * decides both the side a file is shown on and the wording of its group.
 */
#include "DlgDirInfo.h"

#include "DirSession.h"
#include "DvImages.h"
#include "UiImgList.h"
#include "UiSimpleTree.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtUtf8.h"

namespace {

// The group texts; the compare column names what a comparison calls them.
inline constexpr TVtResourceString SStatSame{"dlgdirinfo.ssame", "%d same file(s)"};
inline constexpr TVtResourceString SStatSameDiff{"dlgdirinfo.ssamediff", "%d same changed file(s)"};
inline constexpr TVtResourceString SStatLeftAdded{"dlgdirinfo.sleftadded", "%d left added file(s)"};
inline constexpr TVtResourceString SStatRightAdded{"dlgdirinfo.srightadded", "%d right added file(s)"};
inline constexpr TVtResourceString SStatLeftDeleted{"dlgdirinfo.sleftdeleted", "%d left deleted file(s)"};
inline constexpr TVtResourceString SStatRightDeleted{"dlgdirinfo.srightdeleted", "%d right deleted file(s)"};
inline constexpr TVtResourceString SStatLeftChanged{"dlgdirinfo.sleftchanged", "%d left changed file(s)"};
inline constexpr TVtResourceString SStatRightChanged{"dlgdirinfo.srightchanged", "%d right changed file(s)"};
inline constexpr TVtResourceString SStatMergeable{"dlgdirinfo.smergeable", "%d mergeable file(s)"};
inline constexpr TVtResourceString SStatConflict{"dlgdirinfo.sconflict", "%d conflict file(s)"};
inline constexpr TVtResourceString SStatUnknown{"dlgdirinfo.sunknown", "%d uncompared file(s)"};
inline constexpr TVtResourceString SStatLeftOrphan{"dlgdirinfo.sleftorphan", "%d left orphan file(s)"};
inline constexpr TVtResourceString SStatRightOrphan{"dlgdirinfo.srightorphan", "%d right orphan file(s)"};
inline constexpr TVtResourceString SStatLeftNewer{"dlgdirinfo.sleftnewer", "%d left newer file(s)"};
inline constexpr TVtResourceString SStatRightNewer{"dlgdirinfo.srightnewer", "%d right newer file(s)"};
inline constexpr TVtResourceString SStatDifference{"dlgdirinfo.sdifference", "%d difference file(s)"};

// A null CompareText marks a group without compare wording. DirStatText then falls back on
// MergeText and dereferences it, so MergeText must be set in every row.
struct TStatLook {
  const TVtResourceString* MergeText;
  std::int32_t MergeImage;
  const TVtResourceString* CompareText;
  std::int32_t CompareImage;
};

// Indexed by TDirStat, so the rows must keep the order of that enum. statConflict, for example,
// reads "%d conflict file(s)" with image 265 in a merge, and "%d difference file(s)" with image
// 150 otherwise.
constexpr std::array<TStatLook, DirStatCount> StatLooks{{
    {&SStatSame, 151, &SStatSame, 151},
    {&SStatSameDiff, 257, nullptr, -1},
    {&SStatLeftAdded, 258, &SStatLeftOrphan, 251},
    {&SStatRightAdded, 259, &SStatRightOrphan, 252},
    {&SStatLeftDeleted, 260, nullptr, -1},
    {&SStatRightDeleted, 261, nullptr, -1},
    {&SStatLeftChanged, 262, &SStatLeftNewer, 253},
    {&SStatRightChanged, 263, &SStatRightNewer, 254},
    {&SStatMergeable, 264, nullptr, -1},
    {&SStatConflict, 265, &SStatDifference, 150},
    {&SStatUnknown, -1, &SStatUnknown, -1},
}};

// Folds the compare statuses into the listed groups; the unbuilt added statuses count with the
// plain added ones.
TDirStat StatOf(TDirCompareStatus Status)
{
  switch (Status) {
    case dcsSame: return statSame;
    case dcsLeftChanged: return statLeftChanged;
    case dcsRightChanged: return statRightChanged;
    case dcsLeftAdded:
    case dcsLeftUnbuiltAdded: return statLeftAdded;
    case dcsRightAdded:
    case dcsRightUnbuiltAdded: return statRightAdded;
    case dcsConflict: return statConflict;
    case dcsLeftDeleted: return statLeftDeleted;
    case dcsRightDeleted: return statRightDeleted;
    case dcsSameDiff: return statSameDiff;
    case dcsMergeable: return statMergeable;
    case dcsNone:
    case dcsUnknown: break;
  }
  // Statuses without a group of their own end here, so a file that is walked is never lost from
  // the counts.
  return statUnknown;
}

// Serves a single walk: Folder recurses and adds to Groups. The tree is held by reference and must
// outlive the walk.
class TInfoWalk {
public:
  TInfoWalk(TDirTree& ATree, bool AMerge) : FTree(ATree), FMerge(AMerge) {}

  void Folder(PVtNode Node)
  {
    // Tested for the folder itself, so an unlisted folder is noted even when it has no children. A
    // completely filtered folder is skipped by its parent's loop and so never sets the flag.
    if (!FTree.GetFlag(Node, dirFlagBuilt)) Groups.Unscanned = true;
    for (int i = 0; i < TDirTree::ChildCount(Node); ++i) {
      const PVtNode child = TDirTree::Child(Node, i);
      if (FTree.IsCompletelyFileFiltered(child)) continue;
      if (FTree.GetIsFolder(child)) Folder(child);
      else File(child);
    }
  }

  TDirInfoGroups Groups;

private:
  void File(PVtNode Node)
  {
    // The right side is the fallback and is not checked for existence. A file found only in the
    // center of a session that is no merge ends up here too, and the null test on the entry then
    // leaves it out.
    TDirSide side = dsRight;
    if (FTree.GetExists2(Node, dsLeft)) side = dsLeft;
    else if (FMerge && FTree.Supports(dsCenter) && FTree.GetExists2(Node, dsCenter)) side = dsCenter;
    IVfsEntry* entry = FTree.GetEntry(Node, side);
    if (!entry) return;
    // "./" and the folders, then the name, without the "./".
    std::string path = FTree.GetPath(Node, side) + entry->Name();
    path.erase(0, 2);
    Groups.Files[StatOf(FTree.GetStatus(Node))].push_back(VtUtf8Escaped(path));
  }

  TDirTree& FTree;
  bool FMerge;
};

// Decided by the verb of the session class, not by the dialog class; sessions with another verb
// get the compare wording.
bool IsMerge(const ::TSession& Session) { return Session.SessionClass()->Verb() == verbMerge; }

}  // namespace

std::string DirStatText(TDirStat Stat, bool Merge)
{
  const TStatLook& look = StatLooks.at(Stat);
  // A sync session with sync memory has deleted files, which the compare
  // wording has no words for: they take the merge's words.
  const TVtResourceString* text = Merge || !look.CompareText ? look.MergeText : look.CompareText;
  return VtLoadResString(*text);
}

// Unlike the text, the image has no fallback: statLeftDeleted outside a merge gives the merge's
// words but image -1.
std::int32_t DirStatImage(TDirStat Stat, bool Merge)
{
  const TStatLook& look = StatLooks.at(Stat);
  return Merge ? look.MergeImage : look.CompareImage;
}

TDirInfoGroups DirInfoGroups(TDirSession& Session)
{
  TInfoWalk walk(Session.Tree(), IsMerge(Session));
  walk.Folder(Session.Tree().Root());
  // Groups is a member of a local object, which a plain return would copy; the move hands over the
  // path lists instead.
  return std::move(walk.Groups);
}

TDirInfoDialog::TDirInfoDialog(TComponent* AOwner) : TInfoDialog(AOwner)
{
  Design([this] {
    SetName("DirInfoDialog");
    TreeView = new TUiSimpleTreeView(this);
    TreeView->SetName("TreeView");
    TreeView->SetShowLeafImage(true);
    Init(TreeView);
  });
  if (TDvImages* images = DvGetOwnerImageManager(this)) TreeView->SetImages(images->MainImages);
}

void TDirInfoDialog::SetSession(::TSession& ASession)
{
  TInfoDialog::SetSession(ASession);
  TUiSimpleTree& items = TreeView->GetItems();
  TreeView->BeginUpdate();
  // Ends the update on every way out, including the early return for a session of another type.
  const auto endUpdate = VtOnScopeExit([this] { TreeView->EndUpdate(); });
  // Cleared before the type test, so a session that is no TDirSession leaves an empty tree and not
  // the content of the session before it.
  items.Clear();
  auto* session = dynamic_cast<TDirSession*>(&ASession);
  if (!session) return;
  const bool merge = IsMerge(ASession);
  const TDirInfoGroups groups = DirInfoGroups(*session);
  std::array<PVtNode, DirStatCount> tops{};
  // All top entries are made first, still without text, so that they stand in enum order and can
  // serve as parents for the files.
  for (int stat = 0; stat < DirStatCount; ++stat)
    tops[static_cast<std::size_t>(stat)] =
        items.AddNode(nullptr, false, {}, DirStatImage(static_cast<TDirStat>(stat), merge));
  for (int stat = 0; stat < DirStatCount; ++stat) {
    const auto s = static_cast<std::size_t>(stat);
    for (const std::string& path : groups.Files[s])
      items.AddNode(tops[s], true, path, DirStatImage(static_cast<TDirStat>(stat), merge));
  }
  // Empty groups go, and the others get their count: three files under statSame give "3 same
  // file(s)".
  for (int stat = DirStatCount - 1; stat >= 0; --stat) {
    const auto s = static_cast<std::size_t>(stat);
    const std::string format = DirStatText(static_cast<TDirStat>(stat), merge);
    if (groups.Files[s].empty()) items.Delete(tops[s]);
    else items.SetText(tops[s], Format(format, {static_cast<std::int64_t>(groups.Files[s].size())}));
  }
  if (groups.Unscanned) items.AddNode(nullptr, true, VtLoadResString(SDirInfoUnscanned), DirInfoUnscannedImage);
  items.SetExpanded(nullptr, true);
}

// The three functions differ only in the dialog class they open; the content follows from the
// session passed in.
void DirInfoDialogShow(TComponent* AOwner, ::TSession& ASession)
{
  TInfoDialog::ShowModalAsyncEx<TDirInfoDialog>(AOwner, ASession);
}

void DirMergeInfoDialogShow(TComponent* AOwner, ::TSession& ASession)
{
  TInfoDialog::ShowModalAsyncEx<TDirMergeInfoDialog>(AOwner, ASession);
}

void DirSyncInfoDialogShow(TComponent* AOwner, ::TSession& ASession)
{
  TInfoDialog::ShowModalAsyncEx<TDirSyncInfoDialog>(AOwner, ASession);
}
