/*
 * Shows remote folders as a tree filled on demand by background jobs, and reports the selected
 * folder as a location string. Init resolves the location with a job or puts up a placeholder
 * root; expanding a node without children starts a job, whose handler adds nodes and expands
 * again. Jobs share one context and set FBusy, and expansions and collapses asked for meanwhile
 * are queued until ContextCompleted replays them. While jobs run, closing, releasing or changing
 * the location only cancels the context, and ContextCompleted finishes the request.
 */
#include "FrameProfileBrowseRemote.h"

#include "DvForms.h"
#include "DvImages.h"
#include "DvJobs.h"
#include "DvMessageDlg.h"
#include "DvRuntimeVars.h"
#include "DvSpecStrings.h"
#include "UiImgList.h"
#include "UiTreeView.h"
#include "UiUtils.h"
#include "VfsJobs.h"
#include "VfsManagerImpl.h"
#include "VtScopeGuard.h"

#include <utility>

// What a job holds of its node: the node while it lives.
struct TProfileBrowseRemoteFrame::TNodeHandle {
  TUiTreeNode* Node = nullptr;
};

namespace {

// The folder attribute of DOS attributes.
constexpr std::uint32_t FolderAttribute = 16;

// A node owning its entry's reference and the handle jobs find it by. The
// reference goes with the node (deletion handlers run after this part of it
// is gone, so none touches it).
class TBrowseNode : public TUiTreeNode {
public:
  explicit TBrowseNode(TTreeNodes* AOwner)
      : TUiTreeNode(AOwner), Handle(std::make_shared<TProfileBrowseRemoteFrame::TNodeHandle>())
  {
    Handle->Node = this;
  }
  // Jobs and queues may keep the handle longer than the node lives; they then read nullptr here
  // instead of a dangling pointer.
  ~TBrowseNode() override { Handle->Node = nullptr; }

  IVfsEntryRef Entry;
  const std::shared_ptr<TProfileBrowseRemoteFrame::TNodeHandle> Handle;
};

class TBrowseTreeView : public TUiTreeView {
public:
  using TUiTreeView::TUiTreeView;
  // Every node of this tree is made here, which is what makes the unchecked cast in BrowseNode
  // valid.
  TTreeNode* CreateNode() override { return new TBrowseNode(&Items()); }
};

TBrowseNode* BrowseNode(TUiTreeNode* Node) { return static_cast<TBrowseNode*>(Node); }

// Tree change events are off while it lives.
class TIgnoreChanges {
public:
  explicit TIgnoreChanges(TUiTreeView& ATree) : FTree(ATree), FWas(ATree.IgnoreChanges()) { FTree.SetIgnoreChanges(true); }
  // Puts back the earlier setting instead of plain false, so nested guards keep events off until
  // the outermost one ends.
  ~TIgnoreChanges() { FTree.SetIgnoreChanges(FWas); }
  TIgnoreChanges(const TIgnoreChanges&) = delete;
  TIgnoreChanges& operator=(const TIgnoreChanges&) = delete;

private:
  TUiTreeView& FTree;
  const bool FWas;
};

void DeleteChildren(TUiTreeNode* Node)
{
  // From the last: each deletion then takes the end of the children.
  while (Node->Count() > 0) Node->Items(Node->Count() - 1)->Delete();
}

}  // namespace

TProfileBrowseRemoteFrame::TProfileBrowseRemoteFrame(TComponent* AOwner) : TUiFrame(AOwner)
{
  SetBounds(0, 0, 424, 511);
  TreeView = new TBrowseTreeView(this);
  TreeView->SetName("TreeView");
  TreeView->SetParent(this);
  TreeView->SetAlign(alClient);
  TreeView->SetReadOnly(true);
  TreeView->SetRowSelect(true);
  TreeView->SetShowLines(false);
  TreeView->SetUseAlternatingRowBackgroundColors(true);
  // Remembers which style the images were made for, so that CMStyleChanged rebuilds them only when
  // dark mode really switched.
  FImagesDark = UiDarkViews.load();
  TreeView->SetImages(DvShellImages(this));
  TreeView->OnChange = VtMethod<&TProfileBrowseRemoteFrame::TreeViewChange>(this);
  TreeView->OnCollapsed = VtMethod<&TProfileBrowseRemoteFrame::TreeViewCollapsed>(this);
  TreeView->OnCollapsing = VtMethod<&TProfileBrowseRemoteFrame::TreeViewCollapsing>(this);
  TreeView->OnExpanding = VtMethod<&TProfileBrowseRemoteFrame::TreeViewExpanding>(this);
  FContext = std::make_unique<TJobContext>(this);
  FContext->OnCompleted = VtMethod<&TProfileBrowseRemoteFrame::ContextCompleted>(this);
}

TProfileBrowseRemoteFrame::~TProfileBrowseRemoteFrame()
{
  // Must be set before the wait below, because the completion handlers it lets run test this flag
  // first.
  FDestroying = true;
  // A context is freed only once none of its jobs runs; the handlers the
  // wait runs see FDestroying and do nothing.
  if (FContext->Status() != jcsNew && !FContext->IsCompleted()) {
    FContext->Cancel();
    FContext->WaitFor();
  }
  // The nodes (and their references) go now, while the handlers' object
  // still is one.
  TreeView->Items().Clear();
  FContext.reset();
}

void TProfileBrowseRemoteFrame::CMStyleChanged(TLMessage& Message)
{
  TUiFrame::CMStyleChanged(Message);
  if (UiDarkViews.load() == FImagesDark) return;
  FImagesDark = UiDarkViews.load();
  // Holds the old list until the end of the method, so it is freed only after the tree has been
  // given the new one.
  const std::unique_ptr<TCustomImageList> old(TreeView->Images());
  TreeView->SetImages(DvShellImages(this));
}

IVfsEntry* TProfileBrowseRemoteFrame::NodeEntry(TUiTreeNode* Node)
{
  return Node ? BrowseNode(Node)->Entry.get() : nullptr;
}

TCustomForm* TProfileBrowseRemoteFrame::GetForm() const
{
  return DvGetOwnerForm(Owner());
}

void TProfileBrowseRemoteFrame::SetBusyCursor(bool ABusy)
{
  if (TCustomForm* form = GetForm()) UiSetCursor(form, ABusy ? crAppStart : crDefault);
}

void TProfileBrowseRemoteFrame::SetSpec(const std::string& ASpec)
{
  FSpec = ASpec;
  FRootSpec = ASpec;
  if (!FBusy) {
    Init();
    return;
  }
  // A running context is not restarted here. ContextCompleted sees this flag once the cancelled
  // jobs are over and calls Init, which reads the newest FSpec, so several calls in a row lead to
  // one reload.
  FReinitPending = true;
  FContext->Cancel();
}

// With jobs running, the close is refused but remembered: a form closing with modal result 2 has
// the 2 stored here, and ContextCompleted sets it on the form again when the jobs have ended. A
// stored nonzero result also keeps TreeViewExpanding from starting new jobs.
bool TProfileBrowseRemoteFrame::CloseQuery()
{
  if (FContext->Status() == jcsNew || FContext->IsCompleted()) return true;
  if (TCustomForm* form = GetForm()) FPendingModalResult = form->ModalResult();
  FContext->Cancel();
  return false;
}

void TProfileBrowseRemoteFrame::FreeEx(TNotifyEvent Done)
{
  // Stored before the status test because it doubles as the releasing state: while it is set,
  // expansions start no job and ContextCompleted does nothing but report.
  FOnFreeDone = Done;
  if (FContext->Status() == jcsNew || FContext->IsCompleted()) {
    FFreeDoneCalled = true;
    if (Done) Done(Owner());
    return;
  }
  // The owner lives on until the cancelled jobs end, so its name is given up now.
  if (Owner()) Owner()->SetName("");
  SetBusyCursor(false);
  FContext->Cancel();
}

void TProfileBrowseRemoteFrame::Init()
{
  {
    // Clearing the tree would otherwise reach TreeViewChange with nothing selected, which
    // overwrites FSpec with FRootSpec and notifies the host.
    const TIgnoreChanges ignore(*TreeView);
    TreeView->Items().Clear();
  }
  std::string path;
  if (DvIsProfileSpec(FSpec))
    DvParseProfileSpec(FSpec, nullptr, &path);
  else if (!VtParseURL(FSpec, nullptr, nullptr, nullptr, nullptr, nullptr, &path))
    return;
  // A location with a path is looked up at once. One without a path gets a root node that has no
  // entry, and nothing is fetched until the user expands it.
  if (!path.empty()) {
    TJob* job = VfsManager()->GetEntry(FContext.get(), FSpec);
    job->OnCompleted = VtMethod<&TProfileBrowseRemoteFrame::GetEntryCompleted>(this);
    StartJob(job, nullptr);
    return;
  }
  const TIgnoreChanges ignore(*TreeView);
  TUiTreeNode* node = TreeView->GetItems().AddNode(nullptr, RootCaption.empty() ? FRootSpec : RootCaption, nullptr, naAdd);
  const int image = DvShellImageIndex("", FolderAttribute);
  node->SetImageIndex(image);
  node->SetSelectedIndex(image);
  // Shows the expand button although the node has no children yet; TreeViewExpanding also requires
  // it before it starts a job.
  node->SetHasChildren(true);
  TreeView->SetSelected(node);
}

void TProfileBrowseRemoteFrame::StartJob(TJob* AJob, PNodeHandle ANode)
{
  FBusy = true;
  SetBusyCursor(true);
  // The node is recorded before Run, so the completion handler can find it. Jobs started by Init
  // pass no node and get no record.
  if (ANode) FJobNodes[AJob] = std::move(ANode);
  FContext->Run();
}

// Removes the record as it reads it, so a later job at the same address cannot pick up an old
// node.
TProfileBrowseRemoteFrame::PNodeHandle TProfileBrowseRemoteFrame::TakeJobNode(TJob* AJob)
{
  const auto it = FJobNodes.find(AJob);
  if (it == FJobNodes.end()) return nullptr;
  PNodeHandle handle = std::move(it->second);
  FJobNodes.erase(it);
  return handle;
}

void TProfileBrowseRemoteFrame::GetEntryCompleted(void* /*Sender*/, TJob* AJob)
{
  if (FDestroying) return;
  // Taken before the status tests, so that failed and cancelled jobs leave no record behind
  // either. The placeholder itself may be deleted by BuildChain; only the handle's presence
  // matters below.
  const PNodeHandle from = TakeJobNode(AJob);
  if (AJob->Status() == jsError) {
    DvMessageDlgAsync(GetForm(), VtLoadResString(SProfileBrowseLoadFailed), dmtInformation);
    return;
  }
  if (AJob->Status() != jsSuccess) return;
  const IVfsEntryExRef entry = static_cast<TVfsGetEntryJob*>(AJob)->Entry();
  if (!entry) return;
  TUiTreeNode* node = nullptr;
  {
    const TIgnoreChanges ignore(*TreeView);
    node = BuildChain(entry.get());
    TreeView->SetSelected(node);
  }
  // Expanding the placeholder asked for this: the root expands (queued
  // while this job still counts as running).
  if (from) node->Expand(false);
}

// Recurses up to the root first, then adds one node per level on the way back. For an entry b in
// folder a under the root it yields root, a, b, each the only child of its parent. A level that
// already consists of just the wanted entry is kept; any other content of that level is deleted
// first.
TUiTreeNode* TProfileBrowseRemoteFrame::BuildChain(IVfsEntry* AEntry)
{
  const IVfsEntryRef parentEntry = AEntry->EntryType() == etRoot ? IVfsEntryRef() : AEntry->Parent();
  TUiTreeNode* parent = parentEntry ? BuildChain(parentEntry.get()) : nullptr;
  TUiTreeNode* only = nullptr;
  if (parent ? parent->Count() == 1 : TreeView->GetChildCount(nullptr) == 1)
    only = parent ? parent->GetFirstChild() : TreeView->GetItems().GetFirstNode();
  if (only && NodeEntry(only) == AEntry) return only;
  if (parent)
    DeleteChildren(parent);
  else
    TreeView->Items().Clear();
  TUiTreeNode* node = AddNode(parent, AEntry);
  // The child was added just before, so TreeViewExpanding finds a count of 1 and allows this
  // without a job.
  if (parent)
    parent->Expand(false);
  else
    node->SetText(AEntry->LogSpec());
  return node;
}

TUiTreeNode* TProfileBrowseRemoteFrame::AddNode(TUiTreeNode* AParent, IVfsEntry* AEntry)
{
  const std::string name = AEntry->Name();
  TUiTreeNode* node = TreeView->GetItems().AddNode(AParent, name, nullptr, naAddChild);
  BrowseNode(node)->Entry = AEntry;
  // Gives containers an expand button without listing them.
  node->SetHasChildren(AEntry->IsContainer());
  const int image = DvShellImageIndex(name, static_cast<std::uint32_t>(AEntry->DosAttr()), false);
  node->SetImageIndex(image);
  node->SetSelectedIndex(image);
  return node;
}

void TProfileBrowseRemoteFrame::TreeViewExpanding(void* /*Sender*/, TUiTreeNode* Node, bool& AllowExpansion)
{
  // An empty node is never opened directly: the expansion is refused, a job fetches the children,
  // and its handler calls Expand again. On that second pass the count is above zero and the node
  // opens.
  AllowExpansion = Node->Count() > 0;
  if (AllowExpansion) return;
  // The HasChildren test ends the cycle for an empty folder: its listing clears the flag, so the
  // repeated Expand starts no further job.
  if (FPendingModalResult != 0 || FReinitPending || FOnFreeDone || !Node->HasChildren()) return;
  if (FBusy) {
    FExpandNodes.push_back(BrowseNode(Node)->Handle);
    return;
  }
  TJob* job = nullptr;
  if (IVfsEntry* entry = NodeEntry(Node)) {
    job = entry->EnumChildren(FContext.get(), true);
    job->OnCompleted = VtMethod<&TProfileBrowseRemoteFrame::EnumChildrenCompleted>(this);
  } else {
    // Only the placeholder root has no entry, so its expansion resolves the location itself first.
    job = VfsManager()->GetEntry(FContext.get(), FSpec);
    job->OnCompleted = VtMethod<&TProfileBrowseRemoteFrame::GetEntryCompleted>(this);
  }
  StartJob(job, BrowseNode(Node)->Handle);
}

void TProfileBrowseRemoteFrame::EnumChildrenCompleted(void* /*Sender*/, TJob* AJob)
{
  if (FDestroying) return;
  const PNodeHandle handle = TakeJobNode(AJob);
  if (AJob->Status() == jsError) {
    DvMessageDlgAsync(GetForm(), VtLoadResString(SProfileBrowseExpandFailed), dmtInformation);
    return;
  }
  // The node may have been deleted while the job ran; the listing is then dropped.
  TUiTreeNode* node = handle ? handle->Node : nullptr;
  if (AJob->Status() != jsSuccess || !node) return;
  const IVfsEnumEntriesExRef listing = VfsEnumJobResult(AJob);
  if (!listing) return;
  const TVfsEntryDynArray folders = EntryEnumToArray(listing.get(), true);
  AJob->FreeResult();
  {
    TreeView->Items().BeginUpdate();
    // Ends the update also when adding a node throws, since the tree would otherwise stay locked.
    const auto done = VtOnScopeExit([&] { TreeView->Items().EndUpdate(); });
    for (const IVfsEntryRef& folder : folders) AddNode(node, folder.get());
  }
  node->SetHasChildren(!folders.empty());
  node->Expand(false);
}

void TProfileBrowseRemoteFrame::TreeViewCollapsing(void* /*Sender*/, TUiTreeNode* Node, bool& AllowCollapse)
{
  if (!FBusy) return;
  // Collapsing deletes the children, and a running job may belong to one of them, so the request
  // waits for ContextCompleted.
  AllowCollapse = false;
  FCollapseNodes.push_back(BrowseNode(Node)->Handle);
}

void TProfileBrowseRemoteFrame::TreeViewCollapsed(void* /*Sender*/, TUiTreeNode* Node)
{
  // Dropping the children makes the next expansion list the folder afresh, and the flag keeps the
  // expand button for it.
  DeleteChildren(Node);
  Node->SetHasChildren(true);
}

void TProfileBrowseRemoteFrame::TreeViewChange(void* /*Sender*/)
{
  TUiTreeNode* node = TreeView->GetSelected();
  if (IVfsEntry* entry = NodeEntry(node)) {
    std::string spec = UseSchemeSpec ? entry->SchemeSpec() : std::string();
    // An entry with an empty scheme form falls back to its plain Spec.
    FSpec = spec.empty() ? entry->Spec() : std::move(spec);
  } else {
    FSpec = FRootSpec;
  }
  if (OnChange) OnChange(this);
}

void TProfileBrowseRemoteFrame::ContextCompleted(void* /*Sender*/)
{
  if (FDestroying) return;
  if (FOnFreeDone) {
    // Once: the host frees the frame through a posted call.
    if (!std::exchange(FFreeDoneCalled, true)) FOnFreeDone(Owner());
    return;
  }
  SetBusyCursor(false);
  // Cleared before the replay, or the collapses and expansions below would only be queued again.
  FBusy = false;
  // Requests deferred while the replay below starts a job stay for the
  // next completion.
  const std::vector<PNodeHandle> collapse = std::exchange(FCollapseNodes, {});
  // Both queues are emptied here whatever the outcome, so requests made during a cancelled or
  // failed run are dropped.
  const std::vector<PNodeHandle> expand = std::exchange(FExpandNodes, {});
  if (FPendingModalResult != 0) {
    if (TCustomForm* form = GetForm()) form->SetModalResult(FPendingModalResult);
  } else if (FContext->Status() == jcsSuccess) {
    // Collapses go first: they delete child nodes, whose handles turn null, so a queued expansion
    // of such a child is skipped. With two unlisted nodes queued for expansion, the first starts a
    // job and sets FBusy, and the second is queued again for the next completion.
    for (const PNodeHandle& handle : collapse)
      if (handle->Node) handle->Node->Collapse(false);
    for (const PNodeHandle& handle : expand)
      if (handle->Node) handle->Node->Expand(false);
  }
  if (FReinitPending) {
    // Reset before Init, since while it is set TreeViewExpanding refuses to start jobs.
    FReinitPending = false;
    Init();
  }
}
