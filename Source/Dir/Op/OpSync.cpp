/*
 * Brings two sides of a folder comparison into line: each row gets an action from its status and
 * the chosen preset, and that action becomes copy, delete or create-folder jobs. TOpSyncBase::Walk
 * makes the decisions and reports them to a visitor; TJobVisitor creates jobs from them, while the
 * visitor in TOpSync::GeneratePreview just lists them, so both follow the same rules. Before any
 * job is made, CreateJobs waits for pending comparisons and refuses base folders that cannot be
 * synchronized. The dialog model builds the selection, shows the preview in groups and starts the
 * run when it is closed with OK.
 */
#include "OpSync.h"

#include "DirSession.h"
#include "DirTree.h"
#include "DirTreeWork.h"
#include "DvGeneralPrefs.h"
#include "DvJobs.h"
#include "DvMessageDlg.h"
#include "DvPrefs.h"
#include "VfsMain.h"
#include "VfsWriteJobs.h"
#include "VtFormat.h"
#include "VtMapTree.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <filesystem>
#include <system_error>
#include <utility>

// ---------------------------------------------------------------------------
// The action of a row

TDirSyncOp DirSyncOpOf(TDirSyncPreset Preset, bool Folder, bool OnLeft, bool OnRight, TDirCompareStatus Status)
{
  using TRow = std::array<TDirSyncOp, DirSyncPresetCount>;
  // Columns: update left, update right, update both, mirror to left, mirror to right.
  static constexpr TRow LeftChanged{soLeave, soCopyRight, soCopyRight, soCopyLeft, soCopyRight};
  // A mirror ignores which side changed: a file changed on the right is copied left by "update
  // both", but overwritten from the left by "mirror to right".
  static constexpr TRow RightChanged{soCopyLeft, soLeave, soCopyLeft, soCopyLeft, soCopyRight};
  // Deletions appear just in the mirror columns of this row and the next, where the item is
  // missing on the source side.
  static constexpr TRow LeftOnly{soLeave, soCopyRight, soCopyRight, soDeleteLeft, soCopyRight};
  static constexpr TRow RightOnly{soCopyLeft, soLeave, soCopyLeft, soCopyLeft, soDeleteRight};
  // The updates leave a conflict alone because neither side can be preferred; a mirror has a fixed
  // source and overwrites.
  static constexpr TRow Conflict{soLeave, soLeave, soLeave, soCopyLeft, soCopyRight};
  if (Folder) {
    // A folder on both sides needs no action of its own; Walk decides its contents row by row.
    if (OnLeft && OnRight) return soLeave;
    return (OnRight ? RightOnly : LeftOnly)[Preset];
  }
  switch (Status) {
    case dcsLeftChanged: return LeftChanged[Preset];
    case dcsRightChanged: return RightChanged[Preset];
    case dcsLeftAdded:
    case dcsLeftUnbuiltAdded: return LeftOnly[Preset];
    case dcsRightAdded:
    case dcsRightUnbuiltAdded: return RightOnly[Preset];
    case dcsConflict: return Conflict[Preset];
    // Equal files and statuses not named above stay as they are. Walk catches an uncompared file
    // on both sides before it gets here.
    default: return soLeave;
  }
}

namespace {

// Fails with its message: an item of the run that could not be done.
class TOpSyncFailJob : public TThreadJob {
public:
  TOpSyncFailJob(TJobContext* AContext, std::string AMessage) : TThreadJob(AContext), FMessage(std::move(AMessage))
  {
    // The info string names the item while the job is listed; Execute then fails with the same
    // text.
    SetInfoString(FMessage);
  }

protected:
  void Execute() override { throw EVtException(FMessage); }

private:
  std::string FMessage;
};

// Whether two local folders are one, or one lies inside the other.
bool OpFoldersNested(const std::string& A, const std::string& B)
{
  // Resolving links and ".." first makes two spellings of one folder compare equal. A path that
  // cannot be resolved counts as not nested.
  std::error_code error;
  const std::string a = std::filesystem::weakly_canonical(A, error).string();
  if (error) return false;
  const std::string b = std::filesystem::weakly_canonical(B, error).string();
  if (error) return false;
  // The character after the common part must be a separator, so "/a/bc" is not inside "/a/b". An
  // outer path such as "/" brings its own separator. The size test comes first and keeps the index
  // in range.
  const auto inside = [](const std::string& Inner, const std::string& Outer) {
    return Inner.size() > Outer.size() && Inner.compare(0, Outer.size(), Outer) == 0 &&
           (Outer.ends_with('/') || Inner[Outer.size()] == '/');
  };
  return a == b || inside(a, b) || inside(b, a);
}

}  // namespace

// ---------------------------------------------------------------------------
// TOpSyncBase

class TOpSyncBase::TJobVisitor final : public TOpSyncBase::TVisitor {
public:
  explicit TJobVisitor(TOpSyncBase& AOp) : FOp(AOp) {}

  // Walk compares this count before and after a folder's children to see whether they led to
  // anything.
  std::size_t Produced() override { return static_cast<std::size_t>(FOp.GetContext()->JobCount()); }

  void Act(PVtNode Node, TDirSyncOp Op, bool EmptyFolder, bool IncludeFiltered) override
  {
    // JobCreated reads these two fields to learn which action a new job belongs to. The guard
    // clears the node even when creating the job throws, so later jobs are not taken for part of
    // this action.
    FOp.FActNode = Node;
    FOp.FActOp = Op;
    const auto done = VtOnScopeExit([this] { FOp.FActNode = nullptr; });
    switch (Op) {
      case soCopyLeft: Copy(Node, dsRight, dsLeft, EmptyFolder, IncludeFiltered); break;
      case soCopyRight: Copy(Node, dsLeft, dsRight, EmptyFolder, IncludeFiltered); break;
      case soDeleteLeft: FOp.FDeleteOp->CreateJobs(Node, TDirSides{dsLeft}, IncludeFiltered); break;
      case soDeleteRight: FOp.FDeleteOp->CreateJobs(Node, TDirSides{dsRight}, IncludeFiltered); break;
      default: break;
    }
  }

  void Unreadable(PVtNode Node, TDirSide Side) override
  {
    IVfsEntry* entry = FOp.Tree().GetEntry(Node, Side);
    TJob* job = FOp.GetContext()->MakeJob<TOpSyncFailJob>(
        Format(VtLoadResString(SOpSyncUnreadableFolder), {entry ? entry->Spec() : std::string()}));
    // Counting the job makes the unreadable folder appear among the failed items of the summary
    // instead of being passed over silently.
    job->SetCounted(true);
    FOp.JobCreated(Node, job);
  }

  void Uncompared(PVtNode Node) override
  {
    IVfsEntry* entry = FOp.Tree().GetEntry(Node, dsLeft);
    TJob* job = FOp.GetContext()->MakeJob<TOpSyncFailJob>(
        Format(VtLoadResString(SOpSyncUncompared), {entry ? entry->Spec() : std::string()}));
    // Counted for the same reason: a file that was not compared must not look as if it were in
    // sync.
    job->SetCounted(true);
    FOp.JobCreated(Node, job);
  }

private:
  void Copy(PVtNode Node, TDirSide From, TDirSide To, bool EmptyFolder, bool IncludeFiltered)
  {
    // Walk leaves a folder's copy action standing just when nothing came of its contents, so a
    // folder arrives here with EmptyFolder set and needs no more than its creation on the target.
    if (!EmptyFolder) {
      FOp.CreateCopyJob(Node, From, To, IncludeFiltered);
      return;
    }
    TVfsMakeDirJob* job = nullptr;
    IVfsEntryRef folder;
    std::shared_ptr<TVfsEntryPlaceholder> placeholder;
    // The job can stay null although the call succeeded, so both are tested before it is counted.
    if (FOp.CreateDesFolder(Node, From, To, job, folder, placeholder) && job) job->SetCounted(true);
  }

  TOpSyncBase& FOp;
};

TOpSyncBase::TOpSyncBase(TComponent* AOwner, TDirSession& ASession, TOpSelectionStyle AStyle, TOpOptions AOptions)
    : TOpCopyToSide(AOwner, ASession, AStyle, AOptions), FDeleteOp(std::make_unique<TOpSyncDelete>(AOwner, ASession))
{
  ProgressPrompt = VtLoadResString(SOpSyncProgress);
  SummaryFailed = VtLoadResString(SOpSyncFailed);
  SummarySucceeded = VtLoadResString(SOpSyncSucceeded);
  // Deletions are made by a separate operation that works as a part of this one. It starts with
  // the recycle bin on, and the owner can change that through SetUseRecycleBin.
  FDeleteOp->SetParent(this);
  FDeleteOp->SetUseRecycleBin(true);
}

TOpSyncBase::~TOpSyncBase() = default;

bool TOpSyncBase::GetUseRecycleBin() const { return FDeleteOp->UseRecycleBin(); }
void TOpSyncBase::SetUseRecycleBin(bool Value) { FDeleteOp->SetUseRecycleBin(Value); }

TDirSyncOp TOpSyncBase::GetSyncOp(PVtNode Node) const
{
  const TDirTree& tree = Tree();
  return DirSyncOpOf(FSyncPreset, tree.GetIsFolder(Node), tree.GetExists2(Node, dsLeft), tree.GetExists2(Node, dsRight),
                     tree.GetStatus(Node));
}

std::int32_t TOpSyncBase::GetProgressImageIndex() const { return DirSyncPresetImages[FSyncPreset]; }

bool TOpSyncBase::SkipRow(PVtNode Node) const { return Tree().IsCompletelyDisplayFiltered(Node); }

// Returns the reason why the whole run must not start, or an empty text. It stops at the first
// base folder with a problem.
std::string TOpSyncBase::RefusalText()
{
  const TDirTree& tree = Tree();
  std::vector<PVtNode> bases;
  // With several base folders each is a child of the root; with one, the root itself is the base.
  if (Session().GetBaseCount() > 1) {
    for (int i = 0; i < TVtMapTree::ChildCount(tree.Root()); ++i) bases.push_back(TVtMapTree::Child(tree.Root(), i));
  } else {
    bases.push_back(tree.Root());
  }
  const bool mirror = FSyncPreset == spMirrorToLeft || FSyncPreset == spMirrorToRight;
  // Source and target are used for the mirror check alone; for the update presets their values
  // have no effect.
  const TDirSide source = FSyncPreset == spMirrorToLeft ? dsRight : dsLeft;
  const TDirSide target = source == dsLeft ? dsRight : dsLeft;
  for (PVtNode base : bases) {
    const auto spec = [&](TDirSide Side) {
      IVfsEntry* entry = tree.GetEntry(base, Side);
      return entry ? entry->Spec() : Session().GetBaseSpecs(0, Side);
    };
    // Items below an unreadable base would look missing on that side, and a mirror could delete
    // their counterparts.
    for (TDirSide side : {dsLeft, dsRight})
      if (tree.GetOpenError(base, side)) return Format(VtLoadResString(SOpSyncUnreadableBase), {spec(side)});
    IVfsEntry* left = tree.GetEntry(base, dsLeft);
    IVfsEntry* right = tree.GetEntry(base, dsRight);
    // With one folder inside the other, writing to one side would change the other while it is
    // being worked through.
    if (left && right && left->IsLocal() && right->IsLocal() && OpFoldersNested(left->LocalSpec(), right->LocalSpec())) {
      const bool rightInside = right->LocalSpec().size() >= left->LocalSpec().size();
      return Format(VtLoadResString(SOpSyncNested),
                    {rightInside ? right->Spec() : left->Spec(), rightInside ? left->Spec() : right->Spec()});
    }
    if (!mirror) continue;
    bool sourceItems = false, targetItems = false;
    for (int i = 0; i < TVtMapTree::ChildCount(base); ++i) {
      PVtNode child = TVtMapTree::Child(base, i);
      sourceItems = sourceItems || tree.GetExists2(child, source);
      targetItems = targetItems || tree.GetExists2(child, target);
    }
    // Mirroring from an empty source would delete everything on the target, which more likely
    // means a wrong or unmounted folder. Two empty sides pass.
    if (!sourceItems && targetItems) return Format(VtLoadResString(SOpSyncEmptySource), {spec(source), spec(target)});
  }
  return {};
}

bool TOpSyncBase::CreateJobs()
{
  // The folder loading queued the comparisons of the rows it built: a row
  // is decided once they are done.
  WaitForComparisons();
  // The check must follow the wait and precede the first job. Cancelling marks the run as not
  // done, beyond the false result.
  if (const std::string refusal = RefusalText(); !refusal.empty()) {
    DvMessageDlg(Owner(), refusal, dmtError, DvMsgDlgButton(dmbOK));
    SetCancelled(true);
    return false;
  }
  // The maps hold plain job pointers that matter just while jobs are being linked, so they are
  // emptied on every way out.
  const auto forget = VtOnScopeExit([this] {
    FWrites.clear();
    FDeletes.clear();
  });
  return TOpCopyToSide::CreateJobs();
}

// Makes a write wait for the deletion of an item with the same name in the same target folder.
// Example for "mirror to right": a file "x" on the left and a folder "x" on the right, in separate
// rows, give a copy and a deletion with the same key, and the copy must not start before the
// folder is gone.
void TOpSyncBase::JobCreated(PVtNode Node, TJob* Job)
{
  TOpCopyToSide::JobCreated(Node, Job);
  // Failure jobs for unreadable or uncompared rows are made outside Act and take no part in the
  // ordering.
  if (!FActNode) return;
  const TDirTree& tree = Tree();
  const bool copy = FActOp == soCopyLeft || FActOp == soCopyRight;
  // A deletion's own job comes last, after those of its contents.
  if (!copy && Node != FActNode) return;
  // The side that is changed, which forms part of the key.
  const TDirSide side = FActOp == soCopyLeft || FActOp == soDeleteLeft ? dsLeft : dsRight;
  // A copy takes its name from the source, because the target may have no entry yet; a deletion
  // takes it from the side it deletes on.
  const TDirSide named = copy ? (side == dsLeft ? dsRight : dsLeft) : side;
  IVfsEntry* entry = tree.GetEntry(Node, named);
  if (!entry) return;
  const TNameKey key{TVtMapTree::Parent(Node), entry->Name(), side};
  // Rows can come in either order, so each branch records its job and then links it to those
  // already recorded in the other map. In both cases the write depends on the deletion, strongly,
  // so it does not go ahead when the deletion fails.
  if (copy) {
    FWrites[key].push_back(Job);
    if (const auto it = FDeletes.find(key); it != FDeletes.end())
      for (TJob* deletion : it->second) Job->AddDependency(deletion, jdtStrong);
  } else {
    FDeletes[key].push_back(Job);
    if (const auto it = FWrites.find(key); it != FWrites.end())
      for (TJob* write : it->second) write->AddDependency(Job, jdtStrong);
  }
}

void TOpSyncBase::CreateJobs(PVtNode Node, TDirSides Sides, bool IncludeFiltered)
{
  if (Sides.Empty()) return;
  TJobVisitor visitor(*this);
  Walk(Node, IncludeFiltered, visitor);
}

// Waits until no comparison is running. It loops because another context may have taken the place
// of the finished one during the wait.
void TOpSyncBase::WaitForComparisons()
{
  TDirTreeWork& work = Tree().Work();
  for (;;) {
    TJobContext* context = work.GetContexts(dctxCompare);
    if (!context || context->IsCompleted() || GetCancelled()) return;
    context->WaitFor();
    // The same context still unfinished after the wait means the wait was broken off; going round
    // again could spin without end.
    if (work.GetContexts(dctxCompare) == context && !context->IsCompleted()) return;
  }
}

// Decides a row and, where needed, the rows below it, children before their folder. The order
// matters: whether a folder has to be created depends on what its contents produced.
void TOpSyncBase::Walk(PVtNode Node, bool IncludeFiltered, TVisitor& Visitor)
{
  const TDirTree& tree = Tree();
  // A skipped row takes everything below it out of the walk.
  if (SkipRow(Node)) return;
  // A file on both sides without a comparison result would otherwise come out as soLeave and drop
  // out unnoticed.
  if (!tree.GetIsFolder(Node) && tree.GetStatus(Node) == dcsUnknown && tree.GetExists2(Node, dsLeft) &&
      tree.GetExists2(Node, dsRight)) {
    Visitor.Uncompared(Node);
    return;
  }
  TDirSyncOp op = GetSyncOp(Node);
  const bool folder = tree.GetIsFolder(Node);
  const bool deletes = op == soDeleteLeft || op == soDeleteRight;
  bool emptyFolder = false;
  // A folder that is to be deleted is handed over whole unless it holds hidden items. In that case
  // its rows are decided one by one and the folder itself stays, since deleting it would take the
  // hidden items along.
  if ((folder && !deletes) || tree.GetHasCompletelyDisplayFiltered(Node)) {
    if (deletes) op = soLeave;
    // What lies below a folder that could not be listed is unknown on that
    // side: its other side's items are no orphans.
    for (TDirSide side : {dsLeft, dsRight})
      if (folder && tree.GetOpenError(Node, side)) {
        Visitor.Unreadable(Node, side);
        return;
      }
    // Example for a folder found just on the left, with "update right": if the count is 5 before
    // and after its children, the folder is created empty on the right, provided empty folders are
    // wanted. If one file raises it to 6, the folder gets no action of its own.
    const std::size_t before = Visitor.Produced();
    ForEachChildRow(Node, [&](PVtNode Child) { Walk(Child, IncludeFiltered, Visitor); });
    if (FCreateEmptyFolders && Visitor.Produced() == before)
      emptyFolder = true;
    else
      op = soLeave;
  }
  // The children's walk may have been cancelled, so this is checked again before anything is made
  // for the row.
  if (op != soLeave && !GetCancelled()) Visitor.Act(Node, op, emptyFolder, IncludeFiltered);
}

// ---------------------------------------------------------------------------
// TOpSync, TOpScriptSync

TOpSync::TOpSync(TComponent* AOwner, TDirSession& ASession)
    : TOpSyncBase(AOwner, ASession, selAll, {ooAffectsFolderContents})
{
  // Empty folders are created when the session compares folder structure, since they count as
  // differences there.
  SetCreateEmptyFolders(Tree().GetCompareStructure());
}

// Runs the same Walk as the real operation with a visitor that stores rows instead of making jobs,
// so nothing on disk is touched. The selection must have been acquired before.
TOpSyncPreviewDynArray TOpSync::GeneratePreview()
{
  class TPreviewVisitor final : public TVisitor {
  public:
    TOpSyncPreviewDynArray Items;
    std::size_t Produced() override { return Items.size(); }
    void Act(PVtNode Node, TDirSyncOp Op, bool EmptyFolder, bool /*IncludeFiltered*/) override
    {
      switch (Op) {
        case soCopyLeft: Items.push_back({Node, EmptyFolder ? ospCreateEmptyLeft : ospCopyLeft}); break;
        case soCopyRight: Items.push_back({Node, EmptyFolder ? ospCreateEmptyRight : ospCopyRight}); break;
        case soDeleteLeft: Items.push_back({Node, ospDeleteLeft}); break;
        case soDeleteRight: Items.push_back({Node, ospDeleteRight}); break;
        default: break;
      }
    }
    // The preview lists planned changes; rows that can only fail are left out.
    void Unreadable(PVtNode /*Node*/, TDirSide /*Side*/) override {}
    void Uncompared(PVtNode /*Node*/) override {}
  } visitor;
  for (std::int32_t i = 0; i < SelectionListCount(); ++i) {
    const TOpSelectionRec& rec = SelectionList(i);
    if (rec.Sides.Empty()) continue;
    PushPreflightNode(rec.Node);
    // The guard keeps push and pop paired even if the walk throws.
    const auto pop = VtOnScopeExit([this] { PopPreflightNode(); });
    Walk(rec.Node, IncludeFilteredChildren(rec.Node), visitor);
  }
  // Returning a member of a local object would copy it without the explicit move.
  return std::move(visitor.Items);
}

TOpScriptSync::TOpScriptSync(TComponent* AOwner, TDirSession& ASession)
    : TOpSyncBase(AOwner, ASession, selAll, {ooAffectsFolderContents})
{
}

TDirSyncOp TOpScriptSync::GetSyncOp(PVtNode Node) const
{
  // Folders themselves are neither deleted nor created in this mode, because that could reach
  // beyond the visible rows. Walk still goes into them and decides their visible contents.
  if (VisibleOnly && Tree().GetIsFolder(Node)) return soLeave;
  return TOpSyncBase::GetSyncOp(Node);
}

bool TOpScriptSync::SkipRow(PVtNode Node) const
{
  // The root is exempt from the visibility test, since skipping it would end the whole walk.
  return TOpSyncBase::SkipRow(Node) || (VisibleOnly && Node != Tree().Root() && !TVtMapTree::Visible(Node));
}

// ---------------------------------------------------------------------------
// TOpSyncState

constinit const TVtPersistentClassRec TOpSyncState::ClassRec = VtClassRec<TOpSyncState>("TOpSyncState", [] {
  using S = TOpSyncState;
  return VtProps(VtBoolsProp("SelOnly", S::ipSelOnly).Default(true),
                 VtProp<&S::SyncPreset, &S::SetSyncPreset>("SyncPreset", DirSyncPresetInfo).Default(spUpdateRight),
                 VtBoolsProp("UseRecycleBin", S::ipUseRecycleBin).Default(true));
});

const TPrefsClassRegistration<TOpSyncState> OpSyncStateRegistration(GetStateClasses());

// Two booleans; the preset lives in a member of its own and is not part of these arrays.
TOpSyncState::TOpSyncState(TVtPersistent* AOwner) : TVtPersistentOf(AOwner) { SetArrayLengths(2, 0, 0, 0); }

void TOpSyncState::SetSyncPreset(TDirSyncPreset Value)
{
  if (Value == FSyncPreset) return;
  // The two calls bracket the assignment, the first before the value changes and the second after.
  // An equal value returns earlier and announces nothing.
  PropChanging(ipSyncPreset, true);
  FSyncPreset = Value;
  PropChanging(ipSyncPreset, false);
}

// Callers must handle null, which they do by falling back to defaults or by not saving.
TOpSyncState* GetOpSyncState() { return StateManager ? &GetInstance<TOpSyncState>(*StateManager) : nullptr; }

// ---------------------------------------------------------------------------
// The dialog

std::int32_t OpSyncPreviewImage(TOpSyncPreview Kind, bool Folder, TDirCompareStatus Status)
{
  if (Folder) return -1;
  switch (Status) {
    case dcsSame: return 320;
    // A copy that follows the change gives 323, one that overwrites the changed side 322. A file
    // changed on the left gives 323 when copied right and 322 when copied left.
    case dcsLeftChanged: return Kind == ospCopyLeft || Kind == ospDeleteRight ? 322 : 323;
    case dcsRightChanged: return Kind == ospCopyRight || Kind == ospDeleteLeft ? 322 : 323;
    case dcsLeftAdded:
    case dcsRightAdded: return 321;
    case dcsConflict: return 324;
    default: return -1;
  }
}

namespace {

// Both arrays are indexed by TOpSyncPreview and must keep its order, which is also the order of
// the groups in the preview.
constexpr std::array<std::int32_t, OpSyncPreviewCount> OpSyncGroupImages{109, 109, 97, 96, 106, 106};
constexpr std::array<TVtResourceString, OpSyncPreviewCount> OpSyncGroupTexts{
    SOpSyncCreateEmptyLeft, SOpSyncCreateEmptyRight, SOpSyncCopyLeft,
    SOpSyncCopyRight,       SOpSyncDeleteLeft,       SOpSyncDeleteRight};

}  // namespace

TOpSyncDialogModel::TOpSyncDialogModel(TDirSession& ASession, TDirSyncPreset APreset, TComponent* AOwner)
    : FOp(std::make_unique<TOpSync>(AOwner, ASession))
{
  FCaption = VtLoadResString(SOpSyncCaption) + " " + VtLoadResString(DirSyncPresetCaptions[APreset]);
  // The update presets have no deletions in their columns, so the recycle bin choice would do
  // nothing there.
  FUseRecycleBinEdit.Visible = APreset == spMirrorToLeft || APreset == spMirrorToRight;
  FOp->SetConfirmationMode(PrefsManager ? GetDvPrefs().OpSyncConfirmMode() : cmPrompt);
  FOp->SetSyncPreset(APreset);
  const TOpSyncState* state = GetOpSyncState();
  // Called instead of setting the box directly, so that the operation gets its selection style
  // too; the operation must exist by then.
  SelOnlyClick(state ? state->Bools(TOpSyncState::ipSelOnly) : true);
  FUseRecycleBinEdit.Checked = state ? state->Bools(TOpSyncState::ipUseRecycleBin) : true;
}

// The operation goes first: none of its events reaches a half-destroyed
// model.
TOpSyncDialogModel::~TOpSyncDialogModel() { FOp.reset(); }

std::int32_t TOpSyncDialogModel::PresetImage() const { return DirSyncPresetImages[FOp->SyncPreset()]; }

std::string TOpSyncDialogModel::PresetDesc() const
{
  return VtLoadResString(DirSyncPresetDescriptions[FOp->SyncPreset()]);
}

void TOpSyncDialogModel::Changed()
{
  if (OnChanged) OnChanged(this);
}

// A change of scope makes the old preview wrong, so it is cleared and the progress line takes its
// place. OK is enabled again because an earlier empty preview may have turned it off.
void TOpSyncDialogModel::SelOnlyClick(bool Checked)
{
  FSelOnlyEdit.Checked = Checked;
  FPreview.clear();
  FProgressText.clear();
  FProgressVisible = true;
  FOkBtn.Enabled = true;
  FOp->SetSelectionStyle(Checked ? selCustom : selAll);
  Changed();
}

void TOpSyncDialogModel::Run()
{
  // The handlers are set before Acquire so that no event of the build is missed.
  FOp->OnBuildCompleted = VtMethod<&TOpSyncDialogModel::BuildCompleted>(this);
  FOp->OnBuildProgress = VtMethod<&TOpSyncDialogModel::BuildProgress>(this);
  FOp->Acquire();
}

void TOpSyncDialogModel::BuildProgress(void* /*Sender*/, const std::string& Description)
{
  FProgressText = Description;
  Changed();
}

void TOpSyncDialogModel::BuildCompleted(void* /*Sender*/)
{
  FProgressVisible = false;
  // After a cancel the selection may be incomplete, so no preview is made from it.
  if (FOp->GetCancelled()) {
    Changed();
    return;
  }
  FPreview.clear();
  // One group for each kind, placed at the kind's own index so that items can be sorted in
  // directly.
  std::array<TOpSyncPreviewGroup, OpSyncPreviewCount> groups;
  for (int kind = 0; kind < OpSyncPreviewCount; ++kind)
    groups[static_cast<std::size_t>(kind)] = {static_cast<TOpSyncPreview>(kind), {}, OpSyncGroupImages[kind], {}};
  const TDirTree& tree = FOp->Tree();
  for (const TOpSyncPreviewItem& item : FOp->GeneratePreview()) {
    // The source of a copy, the side of a deletion.
    const bool right = item.Kind == ospCreateEmptyLeft || item.Kind == ospCopyLeft || item.Kind == ospDeleteRight;
    const TDirSide side = right ? dsRight : dsLeft;
    // The path begins with "./", which the substr below cuts off: "./a/b/" and "c.txt" give
    // "a/b/c.txt". A missing entry leaves the path alone.
    IVfsEntry* entry = tree.GetEntry(item.Node, side);
    const bool folder = tree.GetIsFolder(item.Node);
    // Plain text, escaped where the name is not UTF-8.
    std::string text = VtUtf8Escaped((tree.GetPath(item.Node, side) + (entry ? entry->Name() : std::string())).substr(2));
    if (folder) text += "/";
    groups[item.Kind].Leaves.push_back({std::move(text), OpSyncPreviewImage(item.Kind, folder, tree.GetStatus(item.Node)),
                                        item.Node});
  }
  for (TOpSyncPreviewGroup& group : groups) {
    // Kinds without items are dropped, so the preview can end up empty, which the check below
    // turns into a message.
    if (group.Leaves.empty()) continue;
    group.Text = Format(VtLoadResString(OpSyncGroupTexts[group.Kind]), {static_cast<std::int32_t>(group.Leaves.size())});
    FPreview.push_back(std::move(group));
  }
  if (FPreview.empty()) {
    FProgressText = VtLoadResString(SOpSyncNothingToDo);
    FProgressVisible = true;
    FOkBtn.Enabled = false;
  }
  Changed();
}

// Returns whether the dialog may close. Cancel stops a running build first; OK stores the choices
// and starts the operation.
bool TOpSyncDialogModel::Close(bool Ok)
{
  if (!Ok) {
    if (FProgressVisible && FOp->BuildContext()) {
      if (FOp->GetCancelled()) return false;  // a cancel is in progress
      // The dialog is disabled and the message shown before the wait, which does not return until
      // the build has ended.
      FEnabled = false;
      FProgressText = VtLoadResString(SOpDlgCancelling);
      Changed();
      FOp->CancelAndWaitFor();
    }
    // No run will report its end, so completion is signalled here and OnCompleted fires for a
    // cancelled dialog too.
    RunCompleted(nullptr);
    return true;
  }
  // Options and the completion handler must be in place before Run, which uses them.
  FOp->SetUseRecycleBin(FUseRecycleBinEdit.Checked);
  if (TOpSyncState* state = GetOpSyncState()) {
    state->SetBools(TOpSyncState::ipSelOnly, FSelOnlyEdit.Checked);
    state->SetBools(TOpSyncState::ipUseRecycleBin, FUseRecycleBinEdit.Checked);
    state->Save();
  }
  FOp->SetProgressShown(true);
  FOp->OnCompleted = VtMethod<&TOpSyncDialogModel::RunCompleted>(this);
  FOp->Run(false);
  return true;
}

// Shared end of both paths: called directly by Close on cancel, and by the operation when its run
// is over.
void TOpSyncDialogModel::RunCompleted(void* /*Sender*/)
{
  if (OnCompleted) OnCompleted(this);
}
