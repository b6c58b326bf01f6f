// The folders of a remote location (a "profile:" spec or a URL) as a
// read-only tree filled by jobs of the frame's own context; the main thread
// never waits for a listing.
//
// The tree shows folders only, built lazily: first the chain of single nodes
// from the location's root down to its folder (or, for a location without a
// path, one placeholder node that loads the root when expanded); a folder's
// children are listed when it is expanded, folders-first in natural name
// order, and dropped when it is collapsed. Names and locations show as plain
// text.
//
// One job runs at a time. Meanwhile expand requests queue and collapse
// requests are refused and queued; both are replayed in order once the job
// succeeded, and dropped when it failed or was cancelled. SetSpec, CloseQuery
// and FreeEx while a job runs cancel it; their effect (the new tree, the
// owner form closing with the modal result it had, the host's Done) comes
// when the context completed. A failed initial load says "Unable to load
// initial remote folder.", a failed listing "Unable to expand folder.";
// both keep the tree as it was.
//
// Each node owns a counted reference to its entry (none for the
// placeholder), released when the node goes: deleted, cleared with the tree,
// or freed with the frame. A job finds its node through a handle that dies
// with the node, so a job completing after its node went touches nothing.
// The owner form shows the busy-arrow cursor (crAppStart) while a job runs;
// the folder icons are those of the current look, light or dark.
//   auto* frame = new TProfileBrowseRemoteFrame(Page);
//   frame->SetParent(Page);
//   frame->OnChange = VtMethod<&TPage::BrowseChange>(this);  // reads frame->Spec()
//   frame->SetSpec("profile:Work?/srv/site");
// Main thread only.
#pragma once

#include "UiForms.h"
#include "VtStrProcs.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class IVfsEntry;
class TCustomForm;
class TJob;
class TJobContext;
class TUiTreeNode;
class TUiTreeView;

inline constexpr TVtResourceString SProfileBrowseLoadFailed{"frameprofilebrowseremote.sloadfailed",
                                                            "Unable to load initial remote folder."};
inline constexpr TVtResourceString SProfileBrowseExpandFailed{"frameprofilebrowseremote.sexpandfailed",
                                                              "Unable to expand folder."};

class TProfileBrowseRemoteFrame : public TUiFrame {
public:
  // 424 by 511 with the tree filling it (row selection, no lines,
  // alternating rows, the system icons).
  explicit TProfileBrowseRemoteFrame(TComponent* AOwner);
  // A job still running is cancelled and waited for, its handlers silenced.
  ~TProfileBrowseRemoteFrame() override;

  TUiTreeView* TreeView = nullptr;

  // The location of the selected node (the root spec for the placeholder).
  const std::string& Spec() const { return FSpec; }
  // The location last given to SetSpec.
  const std::string& RootSpec() const { return FRootSpec; }
  bool Busy() const { return FBusy; }
  TJobContext& Context() const { return *FContext; }
  // The modal result a refused CloseQuery recorded; 0 when none.
  int PendingModalResult() const { return FPendingModalResult; }

  // Builds the tree for ASpec now, or once a running job has been cancelled.
  void SetSpec(const std::string& ASpec);
  // True when no job runs; otherwise records the owner form's modal result,
  // cancels the job and answers false: the form gets that modal result
  // once the context completed.
  bool CloseQuery();
  // Calls Done with the frame's owner as Sender: at once when no job runs;
  // otherwise once the cancelled job ended, after clearing the owner's name
  // (so that a replacement may take it) and resetting the form's cursor.
  void FreeEx(TNotifyEvent Done);
  // The form owning the frame (DvGetOwnerForm of its owner).
  TCustomForm* GetForm() const;

  // Caption of the placeholder node (the root spec when empty).
  std::string RootCaption;
  // Selected nodes report their URL form (SchemeSpec) when they have one.
  bool UseSchemeSpec = false;
  // After the selection changed and Spec follows it; Sender is the frame.
  TNotifyEvent OnChange;

  // The tree's handlers.
  void TreeViewChange(void* Sender);
  void TreeViewCollapsed(void* Sender, TUiTreeNode* Node);
  void TreeViewCollapsing(void* Sender, TUiTreeNode* Node, bool& AllowCollapse);
  void TreeViewExpanding(void* Sender, TUiTreeNode* Node, bool& AllowExpansion);

  // The system icons follow a change between light and dark.
  void CMStyleChanged(TLMessage& Message) override;

  // The entry a node shows; nullptr for the placeholder.
  static IVfsEntry* NodeEntry(TUiTreeNode* Node);

  struct TNodeHandle;

private:
  using PNodeHandle = std::shared_ptr<TNodeHandle>;

  void Init();
  void StartJob(TJob* AJob, PNodeHandle ANode);
  void GetEntryCompleted(void* Sender, TJob* AJob);
  void EnumChildrenCompleted(void* Sender, TJob* AJob);
  void ContextCompleted(void* Sender);
  // The node that shows AEntry, its parents' nodes built first (the chain).
  TUiTreeNode* BuildChain(IVfsEntry* AEntry);
  TUiTreeNode* AddNode(TUiTreeNode* AParent, IVfsEntry* AEntry);
  // The handle of the job's node (nullptr when it had none); forgets the job.
  PNodeHandle TakeJobNode(TJob* AJob);
  void SetBusyCursor(bool ABusy);

  std::vector<PNodeHandle> FCollapseNodes;
  std::unique_ptr<TJobContext> FContext;
  std::vector<PNodeHandle> FExpandNodes;
  std::map<const TJob*, PNodeHandle> FJobNodes;
  int FPendingModalResult = 0;
  bool FReinitPending = false;
  bool FBusy = false;
  bool FDestroying = false;
  bool FFreeDoneCalled = false;
  bool FImagesDark = false;  // the look the tree's icons were made for
  std::string FSpec;
  std::string FRootSpec;
  TNotifyEvent FOnFreeDone;
};
