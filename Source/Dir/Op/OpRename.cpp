/*
 * Works out new names for items and makes one rename job for each item whose name changes. The
 * dialog model gathers the mode and masks, hands them to TOpRename in RunOperation, and
 * TOpRename::CreateJobs then passes each entry to CreateRenameJob, which applies the DOS mask or
 * the regular expression. The mask functions split names into characters first, so one "?" or one
 * position stands for a whole UTF-8 sequence. The masks must be set before the operation runs,
 * because the expression is compiled once and then kept.
 */
#include "OpRename.h"

#include "DirSession.h"
#include "DirTree.h"
#include "DvJobs.h"
#include "DvPrefs.h"
#include "VfsMain.h"
#include "VfsManagerImpl.h"
#include "VfsWriteJobs.h"
#include "VtException.h"
#include "VtMapTree.h"
#include "VtRegExpr.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The characters of S: each well-formed UTF-8 sequence, and each byte
// outside one, as one item.
std::vector<std::string_view> CharsOf(std::string_view S)
{
  // The items are views into S, so S must outlive the returned list.
  std::vector<std::string_view> chars;
  const char* p = S.data();
  const char* const end = p + S.size();
  while (p < end) {
    const char* start = p;
    VtUtf8Next(p, end);
    chars.emplace_back(start, static_cast<std::size_t>(p - start));
  }
  return chars;
}

bool SameCharIgnoringCase(std::string_view A, std::string_view B)
{
  return A == B || VfsUpperCase(A) == VfsUpperCase(B);
}

void AppendChars(std::string& R, const std::vector<std::string_view>& Chars, std::size_t From, std::size_t To)
{
  for (std::size_t k = From; k < To; ++k) R += Chars[k];
}

// The rename of an item that got no valid new name: it fails with the
// error when it runs, so the item counts as failed in the summary. (A job
// completed before its context runs would complete the context early.)
class TOpFailedRenameJob : public TVfsRenameJob {
public:
  // The base class gets an empty new name, which goes unused because DoExecute is overridden to
  // raise the error.
  TOpFailedRenameJob(TJobContext* AContext, IVfsEntry* AEntry, std::shared_ptr<Exception> AError)
      : TVfsRenameJob(AContext, AEntry, std::string()), FError(std::move(AError))
  {
  }

protected:
  void DoExecute(TJobConnection* /*AConnection*/) override { FError->Raise(); }

private:
  std::shared_ptr<Exception> FError;
};

}  // namespace

// Walks the mask with i and the old name with j. "photo.jpg" under "*.png": "*" copies "photo" and
// stops j at the last dot, "." writes a dot and steps past it, and "png" replaces "jpg" letter by
// letter, giving "photo.png".
std::string OpApplyDosRename(std::string_view Name, std::string_view Mask)
{
  const std::vector<std::string_view> s = CharsOf(Name), m = CharsOf(Mask);
  const std::size_t n = s.size();
  std::string r;
  std::size_t i = 0, j = 0;
  while (i < m.size()) {
    const std::string_view c = m[i];
    if (c == ".") {
      r += '.';
      while (j < n && s[j] != ".") ++j;
      if (j < n) ++j;
      ++i;
    } else if (c == "?") {
      if (j < n && s[j] != ".") r += s[j++];
      ++i;
    } else if (c == "*") {
      if (j >= n) {
        ++i;
      } else if (i + 1 == m.size()) {
        AppendChars(r, s, j, n);
        break;
      } else if (m[i + 1] == "*" || m[i + 1] == "?") {
        // A wildcard right after "*" gives no literal to stop at, so the rest of the name is taken
        // and both mask characters are used up.
        AppendChars(r, s, j, n);
        j = n;
        i += 2;
      } else {
        ++i;  // the literal after "*" is taken by the next pass
        // The search runs from the end so that the last occurrence wins: "a.b.c" under "*.x" keeps
        // "a.b" and becomes "a.b.x".
        std::size_t k = n;
        while (k > j && !SameCharIgnoringCase(s[k - 1], m[i])) --k;
        if (k > j) {
          // j stays on the literal itself, so the next pass writes the mask's spelling of it and
          // steps over the old one.
          AppendChars(r, s, j, k - 1);
          j = k - 1;
        } else {
          // Without the literal the whole rest is kept and the mask goes on behind it: "readme"
          // under "*.txt" becomes "readme.txt".
          AppendChars(r, s, j, n);
          j = n;
        }
      }
    } else {
      r += c;
      // Stopping at a dot keeps a longer stem from eating the extension: "a.txt" under "long.*"
      // becomes "long.txt".
      if (j < n && s[j] != ".") ++j;
      ++i;
    }
  }
  // "*.*" on "readme" builds "readme." and must give back "readme".
  if (!r.empty() && r.back() == '.') r.pop_back();
  return r;
}

std::string OpAccumMask(std::string_view Mask, std::string_view Part)
{
  if (Part.empty()) return std::string(Mask);
  if (Mask.empty()) return std::string(Part);
  const std::vector<std::string_view> mask = CharsOf(Mask), part = CharsOf(Part);
  std::size_t n = std::min(mask.size(), part.size());
  std::size_t maskLength = mask.size();
  // A "*" from an earlier round stands for a length difference, not for a character, so it is left
  // out of the comparison and of the mask's length. For a mask ending in "*", the length test
  // below then differs and puts it back.
  if (mask[n - 1] == "*") {
    --n;
    --maskLength;
  }
  std::vector<std::string_view> r(mask.begin(), mask.begin() + static_cast<std::ptrdiff_t>(n));
  for (std::size_t k = 0; k < n; ++k)
    if (!SameCharIgnoringCase(r[k], part[k])) r[k] = "?";
  // "abc" and "abde" give "ab?" and then "ab?*"; the loop below drops each "?" in front of the
  // "*", leaving "ab*".
  if (maskLength != part.size()) r.emplace_back("*");
  while (r.size() >= 2 && r.back() == "*" && r[r.size() - 2] == "?") r.erase(r.end() - 2);
  std::string result;
  AppendChars(result, r, 0, r.size());
  return result;
}

// Stem and extension are widened separately so that stems of different length do not shift the
// extension: "img1.jpg" and "img02.jpg" give "img*" and ".jpg", joined to "img*.jpg".
std::string OpDosMaskOf(const std::vector<std::string>& Names)
{
  std::string base, ext;
  for (std::size_t i = 0; i < Names.size(); ++i) {
    const std::string nameExt = VtExtractFileExt(Names[i]);
    const std::string_view rest = std::string_view(Names[i]).substr(0, Names[i].size() - nameExt.size());
    if (i == 0) {
      base = rest;
      ext = nameExt;
    } else {
      base = OpAccumMask(base, rest);
      ext = OpAccumMask(ext, nameExt);
    }
  }
  return base + ext;
}

// ---------------------------------------------------------------------------
// TOpRename

TOpRename::TOpRename(TComponent* AOwner, TDirSession& ASession, IVfsEntry* AEntry)
    : TOpBase(AOwner, ASession, selMultiTarget, {ooSkipReadOnly}), FEntry(AEntry)
{
  ProgressPrompt = VtLoadResString(SOpRenameProgress);
  SummaryFailed = VtLoadResString(SOpRenameFailed);
  SummarySucceeded = VtLoadResString(SOpRenameSucceeded);
}

TOpRename::~TOpRename() = default;

void TOpRename::Acquire()
{
  if (!FEntry) TOpBase::Acquire();
}

std::string TOpRename::ApplyRegExpRename(const std::string& Name)
{
  // Later changes to OldMask have no effect once the expression is compiled. An invalid expression
  // raises here, and CreateRenameJob turns that into a failed item.
  if (!FRegExpr) {
    FRegExpr = std::make_unique<TVtRegExpr>();
    FRegExpr->SetJit(false);  // a few short names each
    FRegExpr->SetExpression(OldMask);
  }
  if (!FRegExpr->Match(Name)) return Name;
  if (OldMask == "^") return NewMask + Name;
  if (OldMask == "$") return Name + NewMask;
  // The match index counts from 1. In "IMG_12" the match "12" has index 5, so start is 4 and
  // "IMG_" is kept in front of the replacement.
  const auto start = static_cast<std::size_t>(FRegExpr->GetMatchStrIndex() - 1);
  const auto length = static_cast<std::size_t>(FRegExpr->GetMatchStrLen());
  return Name.substr(0, start) + FRegExpr->Substitute(NewMask) + Name.substr(start + length);
}

bool TOpRename::CreateJobs()
{
  if (!FEntry) return TOpBase::CreateJobs();
  CreateRenameJob(FEntry.get());
  // An unchanged name leaves no job and answers false; an invalid name leaves its failing job, so
  // the operation still runs and reports it.
  return !GetCancelled() && GetContext()->JobCount() > 0;
}

void TOpRename::CreateJobs(PVtNode Node, TDirSides Sides, bool /*IncludeFiltered*/)
{
  TDirTree& tree = Tree();
  for (TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput}) {
    if (!Sides.Contains(side) || !Session().Supports(side)) continue;
    // One entry on both sides is renamed once.
    if (side == dsRight && Sides.Contains(dsLeft) && tree.GetEntry(Node, dsLeft) == tree.GetEntry(Node, dsRight))
      continue;
    // A selected folder above takes the row with it.
    for (PVtNode p = TVtMapTree::Parent(Node); p && p != tree.Root(); p = TVtMapTree::Parent(p))
      if (tree.GetSelected(p).Contains(side)) return;
    // Fetching the entry can cancel the operation, so that is checked before the entry is used.
    // The reference holds the entry while its job is made.
    const IVfsEntryRef entry = GetFreshEntry(Node, side);
    if (GetCancelled()) return;
    if (!entry) continue;
    if (TJob* job = CreateRenameJob(entry.get())) JobCreated(Node, job);
  }
}

TJob* TOpRename::CreateRenameJob(IVfsEntry* AEntry)
{
  const std::string& oldName = AEntry->Name();
  std::string newName;
  try {
    newName = IsRegExp ? ApplyRegExpRename(oldName) : ApplyDosRename(oldName);
    // An unchanged name is not checked, since it is skipped below.
    if (newName != oldName) VfsCheckEntryName(newName);
  } catch (...) {
    // Exceptions classed as bad are passed on and end the job creation; other errors, such as an
    // invalid name or expression, concern this one item.
    if (VtIsBadException(std::current_exception())) throw;
    GetContext()->MakeJob<TOpFailedRenameJob>(AEntry, VtCaptureException())->SetCounted(true);
    return nullptr;
  }
  // The comparison is exact, so a change of letter case alone is a rename.
  if (newName == oldName) {
    JobSkipped();
    return nullptr;
  }
  TJob* job = GetContext()->MakeJob<TVfsRenameJob>(AEntry, newName);
  job->SetCounted(true);
  return job;
}

// ---------------------------------------------------------------------------
// TOpRenameState

constinit const TVtPersistentClassRec TOpRenameState::ClassRec = VtClassRec<TOpRenameState>("TOpRenameState", [] {
  return VtProps(VtBoolsProp("IsRegExp", ipIsRegExp), VtStrsProp("RegExpNew", ipRegExpNew),
                 VtStrsProp("RegExpOld", ipRegExpOld));
});

namespace {

const TPrefsClassRegistration<TOpRenameState> OpRenameStateRegistration(GetStateClasses());

}  // namespace

// One boolean and two strings, matching the index enum; a new property has to be added to both and
// to ClassRec.
TOpRenameState::TOpRenameState(TVtPersistent* AOwner) : TVtPersistentOf(AOwner) { SetArrayLengths(1, 0, 0, 2); }

// ---------------------------------------------------------------------------
// TOpRenameDialogModel

TOpRenameDialogModel::TOpRenameDialogModel(TDirSession& ASession, const std::string& APresetName, TComponent* AOwner)
    : TOpBaseDialogModel(std::make_unique<TOpRename>(AOwner, ASession)), FPresetName(APresetName)
{
}

TOpRenameState& TOpRenameDialogModel::State()
{
  // Expression mode and an ordinary run of the dialog both reach this, so they need a state
  // manager; a preset name does not.
  if (!StateManager) throw EVtAssertionFailed("no state manager");
  return GetInstance<TOpRenameState>(*StateManager);
}

std::string TOpRenameDialogModel::GetDosMask()
{
  TDirTree& tree = RenameOp().Tree();
  const TDirSides permitted = Op().PermittedSides();
  std::vector<std::string> names;
  for (PVtNode node = tree.NextSelected(true, nullptr); node; node = tree.NextSelected(true, node))
    for (TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput})
      if (permitted.Contains(side) && tree.GetSelected(node).Contains(side))
        if (IVfsEntry* entry = tree.GetEntry(node, side)) names.push_back(entry->Name());
  return OpDosMaskOf(names);
}

bool TOpRenameDialogModel::AllSelectedNamesMatch() const
{
  const TDirTree& tree = Op().Tree();
  const TDirSides permitted = Op().PermittedSides();
  // With no names at all the answer is true as well. Names differing in letter case count as
  // different.
  bool any = false;
  std::string first;
  for (std::int32_t i = 0; i < Op().SelectionListCount(); ++i) {
    const TOpSelectionRec& rec = Op().SelectionList(i);
    for (TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput})
      if ((rec.Sides * permitted).Contains(side))
        if (IVfsEntry* entry = tree.GetEntry(rec.Node, side)) {
          if (!any) {
            any = true;
            first = entry->Name();
          } else if (entry->Name() != first) {
            return false;
          }
        }
  }
  return true;
}

void TOpRenameDialogModel::IsRegExpClick(bool RegExp)
{
  const TOpDlgControl& button = RegExp ? FIsRegExpEdit : FIsDOSEdit;
  // InitControls disables both buttons when all names match, and a click must not leave that mode.
  if (!button.Enabled) return;
  FIsRegExpEdit.Checked = RegExp;
  FIsDOSEdit.Checked = !RegExp;
  ModeClicked();
}

// Refills both edits for the chosen mode, so text typed in the other mode is lost. DOS mode
// proposes a mask from the selection, expression mode brings back the remembered pair.
void TOpRenameDialogModel::ModeClicked()
{
  if (FIsDOSEdit.Checked) {
    FOldMaskEdit.Text.clear();
    FNewMaskEdit.Text = GetDosMask();
  } else {
    FOldMaskEdit.Text = State().RegExpOld();
    FNewMaskEdit.Text = State().RegExpNew();
  }
  EnableControls();
}

void TOpRenameDialogModel::SetOldMask(const std::string& Text)
{
  FOldMaskEdit.Text = Text;
  EnableControls();
}

void TOpRenameDialogModel::SetNewMask(const std::string& Text)
{
  FNewMaskEdit.Text = Text;
  EnableControls();
}

void TOpRenameDialogModel::SidesChangedClick()
{
  TOpBaseDialogModel::SidesChangedClick();
  // The permitted sides decide which names the proposed mask has to fit. An expression does not
  // depend on them and stays as typed.
  if (FIsDOSEdit.Checked || !FIsDOSEdit.Enabled) {
    FNewMaskEdit.Text = GetDosMask();
    EnableControls();
  }
}

void TOpRenameDialogModel::EnableControls()
{
  TOpBaseDialogModel::EnableControls();
  // The old mask serves expressions alone. Its state also tells the check below which edit must
  // not be empty.
  FOldMaskEdit.Enabled = FIsRegExpEdit.Enabled && FIsRegExpEdit.Checked;
  // An empty replacement removes the match.
  if (FOldMaskEdit.Enabled ? FOldMaskEdit.Text.empty() : FNewMaskEdit.Text.empty()) SetOkEnabled(false);
}

void TOpRenameDialogModel::InitControls()
{
  TOpBaseDialogModel::InitControls();
  // One name for all items makes the proposed mask that very name, ready to edit, so a choice of
  // mode is not offered.
  if (AllSelectedNamesMatch()) {
    FIsDOSEdit.Checked = true;
    FIsRegExpEdit.Checked = false;
    ModeClicked();
    // The disabled DOS button also marks this mode for SidesChangedClick and RunOperation.
    FIsDOSEdit.Enabled = FIsRegExpEdit.Enabled = false;
  } else {
    FIsRegExpEdit.Checked = State().IsRegExp();
    FIsDOSEdit.Checked = !FIsRegExpEdit.Checked;
    ModeClicked();
  }
}

void TOpRenameDialogModel::RunOperation()
{
  TOpRename& op = RenameOp();
  // The preset name is used as a DOS mask, so wildcards in it would take effect.
  if (!FPresetName.empty()) {
    op.IsRegExp = false;
    op.NewMask = FPresetName;
  } else if (!FIsDOSEdit.Enabled) {
    op.IsRegExp = false;
    op.NewMask = FNewMaskEdit.Text;
  } else {
    TOpRenameState& state = State();
    state.SetIsRegExp(FIsRegExpEdit.Checked);
    // In DOS mode the edits hold a proposed mask and an empty old mask; storing them would
    // overwrite the remembered expressions.
    if (FIsRegExpEdit.Checked) {
      state.SetRegExpOld(FOldMaskEdit.Text);
      state.SetRegExpNew(FNewMaskEdit.Text);
    }
    state.Save();
    op.IsRegExp = FIsRegExpEdit.Checked;
    op.NewMask = FNewMaskEdit.Text;
    op.OldMask = FOldMaskEdit.Text;
  }
  TOpBaseDialogModel::RunOperation();
}
