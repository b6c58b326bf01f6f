#include "OpTouch.h"

#include "DirSession.h"
#include "DirTree.h"
#include "DvMessageDlg.h"
#include "DvPrefs.h"
#include "VfsMain.h"
#include "VfsResource.h"
#include "VfsUnixAttrs.h"
#include "VfsWriteJobs.h"
#include "VtDateTime.h"
#include "VtFormat.h"
#include "VtMapTree.h"
#include "VtScopeGuard.h"
#include "VtStrProcsConvert.h"

#include <algorithm>

namespace {

constexpr TDirSide SideOrder[] = {dsLeft, dsRight, dsCenter, dsOutput};

// An owner or group id from a name the user database does not know (a
// synthetic id; a number that high is taken for one too).
bool IsUnknownId(std::uint32_t Id) { return Id >= VFS_FIRST_SYNTHETIC_ID; }

}  // namespace

// ---------------------------------------------------------------------------
// TOpTouch

TOpTouch::TOpTouch(TComponent* AOwner, TDirSession& ASession)
    : TOpBase(AOwner, ASession, selMultiTarget, {ooSkipReadOnly})
{
  ProgressPrompt = VtLoadResString(SOpTouchProgress);
  SummaryFailed = VtLoadResString(SOpTouchFailed);
  SummarySucceeded = VtLoadResString(SOpTouchSucceeded);
}

void TOpTouch::SetRecursive(bool Value)
{
  TOpOptions options = Options();
  if (Value)
    options.Include(ooAffectsFolderContents);
  else
    options.Exclude(ooAffectsFolderContents);
  SetOptions(options);
}

bool TOpTouch::CreateJobs()
{
  if (UseOtherSide()) {
    const bool left = PermittedSides().Contains(dsLeft);
    FTargetSide = left ? dsLeft : dsRight;
    FSourceSide = left ? dsRight : dsLeft;
  }
  return TOpBase::CreateJobs();
}

void TOpTouch::CreateTouchJob(IVfsEntry* Entry, TVtTime Time, PVtNode Node)
{
  TJob* job = GetContext()->MakeJob<TVfsSetLastModifiedJob>(Entry, Time);
  job->SetCounted(true);
  JobCreated(Node, job);
}

void TOpTouch::CreateJobs(PVtNode Node, TDirSides Sides, bool IncludeFiltered)
{
  TDirTree& tree = Tree();
  if (UseOtherSide()) {
    IVfsEntry* target = tree.GetEntry(Node, FTargetSide);
    IVfsEntry* source = tree.GetEntry(Node, FSourceSide);
    if (target && source) CreateTouchJob(target, DateTimeToVtTime(source->LastModified()), Node);
  } else {
    for (TDirSide side : SideOrder)
      if (Sides.Contains(side))
        if (IVfsEntry* entry = tree.GetEntry(Node, side)) CreateTouchJob(entry, TouchTime, Node);
  }
  if (!Recursive() || !Node || !tree.GetIsFolder(Node)) return;
  ForEachChildRow(Node, [&](PVtNode Child) {
    if (IncludeFiltered || !tree.IsCompletelyDisplayFiltered(Child)) CreateJobs(Child, Sides, IncludeFiltered);
  });
}

// ---------------------------------------------------------------------------
// TOpUnixAttrib

TOpUnixAttrib::TOpUnixAttrib(TComponent* AOwner, TDirSession& ASession)
    : TOpBase(AOwner, ASession, selMultiTarget, {ooSkipReadOnly})
{
  ProgressPrompt = VtLoadResString(SOpAttribProgress);
  SummaryFailed = VtLoadResString(SOpAttribFailed);
  SummarySucceeded = VtLoadResString(SOpAttribSucceeded);
}

bool TOpUnixAttrib::CreateJobs()
{
  FSetMask = FClearMask = 0;
  for (TOpUnixPermission p : AllUnixPermissions) {
    if (FChanges[p] == upcClear) FClearMask |= PermissionToMode(p);
    if (FChanges[p] == upcSet) FSetMask |= PermissionToMode(p);
  }
  // A synthetic id would reach chown as a real one.
  FGroupId = StrToUnixGroup(GroupName);
  FOwnerId = StrToUnixOwner(OwnerName);
  const bool unknownOwner = !OwnerName.empty() && IsUnknownId(FOwnerId);
  if (unknownOwner || (!GroupName.empty() && IsUnknownId(FGroupId))) {
    const std::string text = unknownOwner ? Format(VtLoadResString(SOpUnknownOwner), {OwnerName})
                                          : Format(VtLoadResString(SOpUnknownGroup), {GroupName});
    DvMessageDlg(Owner(), text, dmtError, DvMsgDlgButton(dmbOK));
    SetCancelled(true);
    return false;
  }
  return TOpBase::CreateJobs();
}

void TOpUnixAttrib::CreateJobs(PVtNode Node, TDirSides Sides, bool /*IncludeFiltered*/)
{
  for (TDirSide side : SideOrder) {
    if (!Sides.Contains(side)) continue;
    IVfsEntry* entry = Tree().GetEntry(Node, side);
    if (!entry) continue;
    const std::uint16_t mode = entry->UnixMode();
    const auto newMode = static_cast<std::uint16_t>((mode | FSetMask) & ~FClearMask);
    if (newMode == mode && (FGroupId == VFS_UNKNOWN_ID || FGroupId == entry->UnixGroup()) &&
        (FOwnerId == VFS_UNKNOWN_ID || FOwnerId == entry->UnixOwner()))
      continue;
    TJob* job = GetContext()->MakeJob<TVfsSetUnixOwnerAndModeJob>(entry, newMode, FOwnerId, FGroupId);
    job->SetCounted(true);
    JobCreated(Node, job);
  }
}

// ---------------------------------------------------------------------------
// TOpTouchState

constinit const TVtPersistentClassRec TOpTouchState::ClassRec = VtClassRec<TOpTouchState>("TOpTouchState", [] {
  return VtProps(VtProp<&TOpTouchState::Last, &TOpTouchState::SetLast>("Last").DateTime(),
                 VtBoolsProp("Recursive", ipRecursive), VtBoolsProp("UseLast", ipUseLast),
                 VtBoolsProp("UseOtherSide", ipUseOtherSide));
});

namespace {

const TPrefsClassRegistration<TOpTouchState> OpTouchStateRegistration(GetStateClasses());

}  // namespace

TOpTouchState::TOpTouchState(TVtPersistent* AOwner) : TVtPersistentOf(AOwner) { SetArrayLengths(3, 0, 0, 0); }

void TOpTouchState::SetLast(TDateTime Value)
{
  if (FLast == Value) return;
  PropChanging(-1, true);
  FLast = Value;
  PropChanging(-1, false);
}

TOpTouchState* GetOpTouchState() { return StateManager ? &GetInstance<TOpTouchState>(*StateManager) : nullptr; }

// ---------------------------------------------------------------------------
// TOpTouchDialogModel

TOpTouchDialogModel::TOpTouchDialogModel(TDirSession& ASession, TComponent* AOwner)
    : TOpBaseDialogModel(std::make_unique<TOpTouch>(AOwner, ASession))
{
  const TOpTouchState* state = GetOpTouchState();
  RecursiveClick(state && state->Recursive());
  UseOtherSideClick(state && state->UseOtherSide());
  DefaultTypeClick(state && state->Last() != 0 && state->UseLast());
}

void TOpTouchDialogModel::RecursiveClick(bool Checked)
{
  FRecursiveEdit.Checked = Checked;
  FInRecursiveClick = true;
  const auto reset = VtOnScopeExit([this] { FInRecursiveClick = false; });
  Touch().SetRecursive(Checked);
}

void TOpTouchDialogModel::UseOtherSideClick(bool UseOtherSide)
{
  FUseOtherSideEdit.Checked = UseOtherSide;
  FUseDateTimeEdit.Checked = !UseOtherSide;
  Touch().SetUseOtherSide(UseOtherSide);
  EnableControls();
}

void TOpTouchDialogModel::DefaultTypeClick(bool UseLast)
{
  FDefaultLastEdit.Checked = UseLast;
  FDefaultNowEdit.Checked = !UseLast;
  const TOpTouchState* state = GetOpTouchState();
  SetDateTime(UseLast ? (state ? state->Last() : FLast) : Now());
}

void TOpTouchDialogModel::SetDateTime(TVtTime T)
{
  int year = 0, month = 0, day = 0;
  VtDecodeDate(T, year, month, day);
  FMonthIndex = month - 1;
  FYear = year;
  FDate = VtEncodeDate(year, month, day);
  FTime = T - FDate;
}

void TOpTouchDialogModel::SetCalendarDay(int Year, int Month, int Day)
{
  FDate = VtEncodeDate(Year, Month, std::min(Day, DaysInAMonth(Year, Month)));
  FMonthIndex = Month - 1;
  FYear = Year;
}

void TOpTouchDialogModel::MonthEditChange(int MonthIndex)
{
  int year = 0, month = 0, day = 0;
  VtDecodeDate(FDate, year, month, day);
  SetCalendarDay(year, std::clamp(MonthIndex, 0, 11) + 1, day);
}

void TOpTouchDialogModel::YearEditChange(int Year)
{
  int year = 0, month = 0, day = 0;
  VtDecodeDate(FDate, year, month, day);
  SetCalendarDay(std::clamp(Year, 1896, 2999), month, day);
}

void TOpTouchDialogModel::CalendarChange(TVtTime Date)
{
  int year = 0, month = 0, day = 0;
  VtDecodeDate(Date, year, month, day);
  SetCalendarDay(year, month, day);
}

void TOpTouchDialogModel::InitSelectionEdits()
{
  // A recursive click takes the selection again: the sides keep their checks.
  if (!FInRecursiveClick) TOpBaseDialogModel::InitSelectionEdits();
}

void TOpTouchDialogModel::InitControls()
{
  if (!FInRecursiveClick) TOpBaseDialogModel::InitControls();
}

void TOpTouchDialogModel::EnableControls()
{
  TOpBaseDialogModel::EnableControls();
  const bool left = SideEdit(dsLeft).Checked;
  FCenterImage = left ? 97 : 96;
  FCenterImageShown = FUseOtherSideEdit.Checked;
  const TDirSides permitted = Op().PermittedSides();
  const bool leftFolders = Op().FolderCount(dsLeft) > 0, rightFolders = Op().FolderCount(dsRight) > 0;
  FRecursiveEdit.Enabled =
      (permitted.Contains(dsLeft) && leftFolders) || (permitted.Contains(dsRight) && rightFolders);
  FRecursiveEdit.Visible = leftFolders || rightFolders;
  FDateTimeEnabled = FDefaultLastEdit.Enabled = FDefaultNowEdit.Enabled = FUseDateTimeEdit.Checked;
}

void TOpTouchDialogModel::RunOperation()
{
  TOpTouchState* state = GetOpTouchState();
  // The chosen wall time as it stands: file times take the offset of their
  // own date, so no daylight-saving hour is added or taken.
  const TDateTime last = FUseOtherSideEdit.Checked ? Now() : FDate + FTime;
  FLast = last;
  FUseLast = FDefaultLastEdit.Checked;
  if (state) {
    state->SetBools(TOpTouchState::ipRecursive, FRecursiveEdit.Checked);
    state->SetBools(TOpTouchState::ipUseOtherSide, FUseOtherSideEdit.Checked);
    state->SetLast(last);
    if (!FUseOtherSideEdit.Checked) state->SetBools(TOpTouchState::ipUseLast, FUseLast);
    state->Save();
  }
  Touch().TouchTime = DateTimeToVtTime(last);
  Touch().SetUseOtherSide(FUseOtherSideEdit.Checked);
  TOpBaseDialogModel::RunOperation();
}

// ---------------------------------------------------------------------------
// TOpUnixAttribDialogModel

TOpUnixAttribDialogModel::TOpUnixAttribDialogModel(TDirSession& ASession, TComponent* AOwner)
    : TOpBaseDialogModel(std::make_unique<TOpUnixAttrib>(AOwner, ASession))
{
}

void TOpUnixAttribDialogModel::SidesChangedClick()
{
  TOpBaseDialogModel::SidesChangedClick();
  TOpUnixAttrib& op = Attrib();
  const TDirSides permitted = op.PermittedSides();
  std::uint32_t owner = VFS_UNKNOWN_ID, group = VFS_UNKNOWN_ID;
  bool first = true;
  for (std::int32_t i = 0; i < op.SelectionListCount(); ++i) {
    const TOpSelectionRec& rec = op.SelectionList(i);
    for (TDirSide side : SideOrder) {
      if (!(rec.Sides * permitted).Contains(side)) continue;
      IVfsEntry* entry = op.Tree().GetEntry(rec.Node, side);
      if (!entry) continue;
      const std::uint16_t mode = entry->UnixMode();
      for (TOpUnixPermission p : AllUnixPermissions) {
        const TOpUnixPermissionChange change = (mode & PermissionToMode(p)) ? upcSet : upcClear;
        if (first)
          op.SetChanges(p, change);
        else if (op.Changes(p) != change)
          op.SetChanges(p, upcLeaveAlone);
      }
      if (first) {
        owner = entry->UnixOwner();
        group = entry->UnixGroup();
      } else {
        if (owner != entry->UnixOwner()) owner = VFS_UNKNOWN_ID;
        if (group != entry->UnixGroup()) group = VFS_UNKNOWN_ID;
      }
      first = false;
    }
  }
  bool canOwn = false;
  for (TDirSide side : SideOrder)
    if (permitted.Contains(side))
      if (IVfsEntry* base = op.Tree().GetEntry(op.Tree().Root(), side))
        canOwn |= base->Resource() && base->Resource()->Operations().Contains(vroSetUnixOwner);
  FOwnerEdit.Enabled = FGroupEdit.Enabled = canOwn;
  FOwnerEdit.Text = UnixOwnerToStr(owner);
  FGroupEdit.Text = UnixGroupToStr(group);
  for (TOpUnixPermission p : AllUnixPermissions) {
    FBoxes[p].State = op.Changes(p);
    FBoxes[p].AllowGrayed = op.Changes(p) == upcLeaveAlone;
  }
  PermissionsChangedClick();
}

void TOpUnixAttribDialogModel::PermissionClick(TOpUnixPermission P)
{
  TOpDlgTriBox& box = FBoxes[P];
  switch (box.State) {
    case upcClear: box.State = upcSet; break;
    case upcSet: box.State = box.AllowGrayed ? upcLeaveAlone : upcClear; break;
    case upcLeaveAlone: box.State = upcClear; break;
  }
  PermissionsChangedClick();
}

void TOpUnixAttribDialogModel::PermissionsChangedClick()
{
  std::int64_t sum = 0;
  for (TOpUnixPermission p : AllUnixPermissions) {
    if (FBoxes[p].State == upcLeaveAlone) {
      FPermissionsText.clear();
      return;
    }
    if (FBoxes[p].State == upcSet) sum += PermissionToMode(p);
  }
  FPermissionsText = VtIntToOct(sum, 3);
}

void TOpUnixAttribDialogModel::PermissionsEditChange(const std::string& Text)
{
  FPermissionsText = Text;
  if (Text.size() != 3 || !std::all_of(Text.begin(), Text.end(), [](char C) { return C >= '0' && C <= '7'; }))
    return;
  const std::int64_t mode = VtOctToInt(Text);
  for (TOpUnixPermission p : AllUnixPermissions) FBoxes[p].State = (mode & PermissionToMode(p)) ? upcSet : upcClear;
}

void TOpUnixAttribDialogModel::RunOperation()
{
  for (TOpUnixPermission p : AllUnixPermissions) Attrib().SetChanges(p, FBoxes[p].State);
  Attrib().OwnerName = FOwnerEdit.Text;
  Attrib().GroupName = FGroupEdit.Text;
  TOpBaseDialogModel::RunOperation();
}
