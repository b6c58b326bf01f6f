// The folder compare and folder merge views: TDirBaseView over a folder
// comparison (left and right) or a folder merge (left, center, right and the
// output). Both register with the view classes when the unit is linked, so a
// folder session opens in them.
//
// TDirView adds the base-folder history (Back and Forward of a compare view,
// whose menus list up to 9 entries either way), the display-filter
// favourites and toggles, the folder handling, the center pane of a merge
// and the checked state of those commands (CheckedCommands; the commands of
// the view's module follow it when they exist).
#pragma once

#include "ViewDirBase.h"

#include <memory>
#include <set>
#include <vector>
#include <string>
#include <string_view>

class TOpCompareResultsDialog;
class TUiSubmenuButton;
struct TDirOpTerms;

inline constexpr TVtResourceString SDirSpecsNone{"viewdir.sspecsnone", "<none>"};
inline constexpr TVtResourceString SDirSpecsChangeTo{"viewdir.sspecschangeto", "Changes to \"%s\"."};
inline constexpr TVtResourceString SDirSpecsBackHint{"viewdir.sspecsbackhint", "Back|Goes back to the previous base folders."};
inline constexpr TVtResourceString SDirSpecsForwardHint{"viewdir.sspecsforwardhint",
                                                        "Forward|Goes forward to the next base folders."};

// A history entry's text: "<none>" when every supported side is empty, else
// the supported sides' specs in side order joined by " <-> ".
std::string DirSpecsText(const TDirStringArray& Specs, TVtSides Supported);

// The first and last history entries the Back menu (down from ItemIndex - 1)
// and the Forward menu (up from ItemIndex + 1) list; First > Last: none.
struct TDirSpecsMenuRange {
  int First = 0, Last = -1;
};
TDirSpecsMenuRange DirSpecsBackRange(int ItemIndex);
TDirSpecsMenuRange DirSpecsForwardRange(int ItemIndex, int Count);

enum class TDirViewNeed : std::uint8_t { needViewDisplayFilterActions };
using TDirViewNeeds = TVtSet<TDirViewNeed>;

class TDirView : public TDirBaseView {
public:
  using TDirBaseView::TDirBaseView;

  TUiSubmenuButton* SpecsBackDropDownBtn = nullptr;
  TUiSubmenuButton* SpecsForwardDropDownBtn = nullptr;
  TDirViewNeeds ViewNeeds;
  // The favourite, toggle and folder-handling commands that show checked.
  std::set<std::string> CheckedCommands;
  bool SpecsBackEnabled = false;
  bool SpecsForwardEnabled = false;

  void Parented() override;
  void PropsChangedEx(void* Sender) override;
  void SessionPropChanged(void* Sender, const TVtIntegerDynArray& Path) override;
  void SwapExecute(void* Sender) override;
  void UpdateTreeView() override;
  // The base's enabling, then the operation commands' (ViewDirOps.h).
  void EnableControlsEx() override;
  // Session settings: the folder session pages (FrameDirSession*.h), the
  // Comparison page for the rules.
  TSettingsFrameClass RulesFrameClass() const override;

  // --- Operation commands (ViewDirOps.cpp)
  static const TDvViewHandlers Handlers;
  const TDvViewHandlers& GetHandlers() const override { return Handlers; }
  // The terms of the enabling, as the view stands.
  TDirOpTerms OpTerms() const;
  void CompareExecute(void* Sender);
  void CopyRightExecute(void* Sender);
  void CopyLeftExecute(void* Sender);
  void CopyPromptExecute(void* Sender);
  void CopyToOutputExecute(void* Sender);
  void MoveRightExecute(void* Sender);
  void MoveLeftExecute(void* Sender);
  void MovePromptExecute(void* Sender);
  void MoveBothExecute(void* Sender);
  void CopyToExecute(void* Sender);
  void MoveToExecute(void* Sender);
  void DeleteExecute(void* Sender);
  void PermanentDeleteExecute(void* Sender);
  void AttributesExecute(void* Sender);
  void TouchExecute(void* Sender);
  void RenameExecute(void* Sender);
  void MergeExecute(void* Sender);
  void UpdateRightExecute(void* Sender);
  void UpdateLeftExecute(void* Sender);
  void UpdateBothExecute(void* Sender);
  void MirrorRightExecute(void* Sender);
  void MirrorLeftExecute(void* Sender);
  void NewFolderExecute(void* Sender);
  // A sync of the selection by Preset, through its preview.
  void SyncRun(TDirSyncPreset Preset);
  void IgnoredExecute(void* Sender);
  // The header column Rename edits in place: the only one whose side is
  // selected and exists on the cursor row (SingleSel); -1 when none.
  int RenameColumn() const;
  // The in-place rename's new name: a rename of that entry, without a strip.
  void TreeViewRenameApply(void* Sender, PVtNode Node, std::int32_t Column, const std::string& NewName);
  // The Compare Contents results window, made on first use.
  TOpCompareResultsDialog* OpCompareGetResultsDlg();
  TOpCompareResultsDialog* ResultsDialog() const { return FResultsDialog; }
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // One folder job per parent for Name, the view disabled until they have
  // ended; a name that is not one path component is refused first.
  void NewFolderCreate(const std::vector<IVfsEntryRef>& Parents, const std::string& Name);
  // New Folder's folder jobs are running (the view is disabled meanwhile).
  bool NewFolderRunning() const { return static_cast<bool>(FNewFolderContext); }

  // --- Commands of the module besides the operations (ViewDirCommands.cpp)
  static const TDvViewHandlers CommandHandlers;
  // Every favourite, toggle and folder-handling command: by the sender's name.
  void FavExecute(void* Sender);
  void TogExecute(void* Sender);
  void DirHandlingExecute(void* Sender);
  void ShowCenterExecute(void* Sender);
  void UpOneLevelLeftExecute(void* Sender);
  void UpOneLevelCenterExecute(void* Sender);
  void UpOneLevelRightExecute(void* Sender);
  void UpOneLevelOutputExecute(void* Sender);
  void UpOneLevelAllExecute(void* Sender);
  void SelectAllFilesExecute(void* Sender);
  // The newer and orphan selections: by the sender's name.
  void SelectStatusExecute(void* Sender);
  void DiffNextExecute(void* Sender);
  void DiffPrevExecute(void* Sender);
  void NameFilterExecute(void* Sender);
  void NameFilterEditExecute(void* Sender);
  // The version-control commands: by the sender's name, over the selected entries.
  void VcsExecute(void* Sender);

  // --- Compare To and Align With marks (ViewDirDisjoint.cpp)
  static const TDvViewHandlers DisjointHandlers;
  ~TDirView() override;
  // The item Compare To marked (nullptr: none), whether it is a folder, its
  // side's read-only flag and its side.
  IVfsEntryRef CompareToEntry;
  bool CompareToIsFolder = false, CompareToNoEdit = false;
  TDirSide CompareToSide = dsLeft;
  // The row and side Align With marked (nullptr: none).
  PVtNode AlignWithNode = nullptr;
  TDirSide AlignWithSide = dsLeft;
  bool GetDisjoint() const override { return AlignWithNode || CompareToEntry; }
  // With exactly one selected row, the cursor row: its first selected side
  // (left, right, center, output) holding an entry; false otherwise.
  bool GetSelectedEntry(IVfsEntry*& Entry, bool& IsFolder, bool& NoEdit, TDirSide& Side) const;
  IVfsEntry* GetSelectedEntry2() const;
  void CompareToExecute(void* Sender);
  // Both ask first whether running folder operations may be cancelled.
  void AlignWithExecute(void* Sender);
  // Two single-side items selected: the one on the left with the other.
  void AlignExecute(void* Sender);
  void TreeViewGetDisjointColor(void* Sender, PVtNode Node, TDirSide Side, TColor& Color);
  // The selected entry can complete the Compare To or Align With pick.
  bool CanCompareToSel() const;
  bool CanAlignWithSel() const;
  // Two selected rows with one selected side each that can be aligned: the
  // one selected on the left (or the first) as Left.
  bool GetAlignPair(PVtNode& Left, PVtNode& Right) const;
  // A click completes a pick, after the click's own handling.
  void TreeViewClick(void* Sender);
  void TreeViewClickCallback();
  // The marked and the picked item compared in a new view (SessionClass
  // nullptr: chosen from the items), the lower side's item on the left.
  void CompareToX(TSessionClass SessionClass);
  void AlignWithX();
  // Writes the override pairing the rows and realigns the tree.
  void AlignWith(PVtNode LeftNode, PVtNode RightNode);
  void DisjointCancel();
  void DisjointCancelClick(void* Sender);
  // The Actions menu and the tree's pop-up as they open: the pending picks.
  void DisjointListClick(void* Sender);
  void CompareToXClick(void* Sender);
  void AlignWithXClick(void* Sender);
  // Esc, Return, Space and the Compare To and Align With keys in the tree.
  bool IsShortcut(std::uint16_t Key, TShiftState Shift) override;
  // --- Views opened from the view and its child file views (ViewDirOpen.h)
  static const TDvViewHandlers OpenHandlers;
  void QuickCompareExecute(void* Sender);
  void CompareLeftToOutputExecute(void* Sender);
  void CompareCenterToOutputExecute(void* Sender);
  void CompareRightToOutputExecute(void* Sender);
  void CompareToOutput(TDirSide Side);
  void MergeBaseViewExecute(void* Sender);
  void SyncBaseViewExecute(void* Sender);
  void ChildCopyFile(TView* Child, TFileSide Side, TFileSide Source) override;
  void ChildCopyFileEnable(TView* Child) override;
  void ChildDiffFile(TView* Child, bool Next, TFileSide Side) override;

  // --- Base-folder history
  void SpecsStackChange(void* Sender);
  // Puts the entry's specs into the edits and the session and loads.
  void SpecsStackSetItemIndex(int Index);
  void SpecsBackExecute(void* Sender);
  void SpecsForwardExecute(void* Sender);

  // --- Display filters
  void DisplayFilterFav(TDirCompareFavDisplayFilter Fav);
  void DisplayFilterFav(TDirMergeFavDisplayFilter Fav);
  void DisplayFilterTog(TDirShowCondition Condition);
  void DirHandling(TDirHandling Handling);
  void ShowCenter(bool Value);
  // The checked state of the favourites, toggles and folder handling.
  void DisplayFilterActionsUpdate();

  // --- Information and reports (DlgDirInfo.h, DlgDirReport.h): the merge
  // view's own information dialog and no folder report; File Compare Report
  // over the selected file pairs.
  TInfoDialogClass InfoDialogClass() const override;
  TReportDialogClass ReportDialogClass() const override;
  void FileReportExecute(void* Sender);

private:
  void SpecsMenuClick(void* Sender);
  void SetDisplayFilter(TDirShowConditions Conditions);
  void SetChecked(std::string_view Name, bool Checked);
  TOpCompareResultsDialog* FResultsDialog = nullptr;
  std::shared_ptr<TJobContext> FNewFolderContext;
  // Compare To and Align With (ViewDirDisjoint.cpp).
  void DisjointAttach();
  void DisjointEnable();
  void DisjointChanged();
  void TreeNodeFreed(void* Sender, PVtNode Node);
  void AlignWithMark();
  // The row Compare To marked its entry on.
  PVtNode FCompareToNode = nullptr;
  bool FDisjointAttached = false;
  bool FClickPosted = false;
};

class TDirCompareView : public TDirView {
public:
  static const TViewClassRec ClassRec;
  explicit TDirCompareView(TComponent* AOwner);
  TVtPersistentClass ViewStateClass() const override { return &TDirCompareState::ClassRec; }
};

class TDirMergeView : public TDirView {
public:
  static const TViewClassRec ClassRec;
  explicit TDirMergeView(TComponent* AOwner);
  TVtPersistentClass ViewStateClass() const override { return &TDirMergeState::ClassRec; }
};
