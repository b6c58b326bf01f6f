// The script commands that change files: copy, move, copyto, moveto, delete,
// rename, touch, sync (synch) and snapshot. Each file command builds one
// operation on the engine's session, sets its sides and options from its
// arguments and runs it with RunOperation; snapshot writes the snapshot file
// of a folder through the folder model, so the session's filters apply.
//
// - delete and sync send what they delete to the trash when the delete
//   dialog's remembered setting says so (on by default); "recyclebin=no" or
//   "recyclebin=yes" before the last argument decides instead.
// - A sync the operation would refuse (an unreadable or nested base folder, a
//   mirror of an empty source over a target holding items) changes nothing
//   and is a spec error.
// - A snapshot that could not be written is a spec error.
#include "DirScript.h"

#include "DirFilters.h"
#include "DirSession.h"
#include "DirSnapshot.h"
#include "DvJobs.h"
#include "DvPrefs.h"
#include "DvSessions.h"
#include "OpCopy.h"
#include "OpCopyTo.h"
#include "OpDelete.h"
#include "OpMove.h"
#include "OpRename.h"
#include "OpSync.h"
#include "OpTouch.h"
#include "VfsSnapshotWrite.h"
#include "VtFileAPIShell.h"
#include "VtScopeGuard.h"
#include "VtStringLists.h"
#include "VtSysUtils.h"
#include "VtTime.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

inline constexpr TVtResourceString SScriptSnapshotFailed{"dirscriptops.ssnapshotfailed", "Unable to write snapshot"};

// "all", "lt"/"left", "rt"/"right"; empty for any other word.
TDirSides OpsSidesOf(std::string_view Word)
{
  if (Word == "all") return {dsLeft, dsRight};
  if (Word == "lt" || Word == "left") return {dsLeft};
  if (Word == "rt" || Word == "right") return {dsRight};
  return {};
}

// The source side of a direction word ("lt->rt", "rt->lt" and their long
// forms); none for any other word.
std::optional<TDirSide> OpsSourceOf(std::string_view Word)
{
  if (Word == "lt->rt" || Word == "left->right") return dsLeft;
  if (Word == "rt->lt" || Word == "right->left") return dsRight;
  return std::nullopt;
}

// The delete dialog's remembered trash setting, on without a state manager.
bool OpsRememberedUseRecycleBin()
{
  return StateManager ? GetInstance<TOpDeleteState>(*StateManager).UseRecycleBin() : true;
}

// "recyclebin=yes" / "recyclebin=no"; none for any other word.
std::optional<bool> OpsRecycleBinOf(std::string_view Word)
{
  if (Word == "recyclebin=yes") return true;
  if (Word == "recyclebin=no") return false;
  return std::nullopt;
}

}  // namespace

void TDirScriptEngine::CmdCopyOrMove(const TVtStringList& Args, bool Move)
{
  CheckArgCount(Args, 1, 1);
  const std::optional<TDirSide> source = OpsSourceOf(LowerArg(Args.Strings(0)));
  if (!source) RaiseUnexpectedArg(Args.Strings(0));
  std::unique_ptr<TOpBase> op;
  if (Move)
    op = std::make_unique<TOpMove>(this, *FSession);
  else
    op = std::make_unique<TOpCopy>(this, *FSession);
  op->SetPermittedSides({*source});
  op->SetIncludeFiltered(true);
  RunOperation(*op);
}

void TDirScriptEngine::CmdCopy(const TVtStringList& Args) { CmdCopyOrMove(Args, false); }
void TDirScriptEngine::CmdMove(const TVtStringList& Args) { CmdCopyOrMove(Args, true); }

void TDirScriptEngine::CmdCopyToOrMoveTo(const TVtStringList& Args, bool Move)
{
  CheckArgCount(Args, 1, 3);
  std::unique_ptr<TOpCopyTo> op;
  if (Move)
    op = std::make_unique<TOpMoveTo>(this, *FSession);
  else
    op = std::make_unique<TOpCopyTo>(this, *FSession);
  op->SetPermittedSides({dsLeft, dsRight});
  op->SetDirStructure(ctFlatten);
  for (int i = 0; i < Args.Count() - 1; ++i) {
    const std::string word = LowerArg(Args.Strings(i));
    if (const TDirSides sides = OpsSidesOf(word); !sides.Empty())
      op->SetPermittedSides(sides);
    else if (word == "path:relative")
      op->SetDirStructure(ctKeepRelative);
    else if (word == "path:base")
      op->SetDirStructure(ctKeepBase);
    else if (word == "path:none")
      op->SetDirStructure(ctFlatten);
    else
      RaiseUnexpectedArg(Args.Strings(i));
  }
  op->SetDestination(Args.Strings(Args.Count() - 1), true);
  RunOperation(*op);
}

void TDirScriptEngine::CmdCopyTo(const TVtStringList& Args) { CmdCopyToOrMoveTo(Args, false); }
void TDirScriptEngine::CmdMoveTo(const TVtStringList& Args) { CmdCopyToOrMoveTo(Args, true); }

void TDirScriptEngine::CmdDelete(const TVtStringList& Args)
{
  CheckArgCount(Args, 1, 2);
  const std::string& last = Args.Strings(Args.Count() - 1);
  const TDirSides sides = OpsSidesOf(LowerArg(last));
  if (sides.Empty()) RaiseUnexpectedArg(last);
  bool useRecycleBin = OpsRememberedUseRecycleBin();
  if (Args.Count() == 2) {
    const std::optional<bool> choice = OpsRecycleBinOf(LowerArg(Args.Strings(0)));
    if (!choice) RaiseUnexpectedArg(Args.Strings(0));
    useRecycleBin = *choice;
  }
  TOpDelete op(this, *FSession);
  op.SetPermittedSides(sides);
  op.SetUseRecycleBin(useRecycleBin);
  RunOperation(op);
}

void TDirScriptEngine::CmdRename(const TVtStringList& Args)
{
  CheckArgCount(Args, 1, 3);
  TOpRename op(this, *FSession);
  op.SetPermittedSides({dsLeft, dsRight});
  if (Args.Count() == 1) {
    op.IsRegExp = false;
    op.NewMask = Args.Strings(0);
  } else {
    if (LowerArg(Args.Strings(0)) != "regexpr") RaiseUnexpectedArg(Args.Strings(0));
    CheckArgCount(Args, 3, 3);
    op.IsRegExp = true;
    op.OldMask = Args.Strings(1);
    op.NewMask = Args.Strings(2);
  }
  RunOperation(op);
}

void TDirScriptEngine::CmdTouch(const TVtStringList& Args)
{
  CheckArgCount(Args, 1, 1);
  const TVtTime now = DirScriptClockHook ? DirScriptClockHook() : VtNow();
  TOpTouch op(this, *FSession);
  op.SetPermittedSides({});
  op.SetRecursive(false);
  op.TouchTime = now;
  const std::string& arg = Args.Strings(0);
  const std::string word = LowerArg(arg);
  if (const std::optional<TDirSide> source = OpsSourceOf(word)) {
    // The other side's items take the source's time stamps.
    op.SetUseOtherSide(true);
    op.SetPermittedSides({*source == dsLeft ? dsRight : dsLeft});
  } else {
    const std::size_t colon = word.find(':');
    if (colon == std::string::npos) RaiseUnexpectedArg(arg);
    const TDirSides sides = OpsSidesOf(std::string_view(word).substr(0, colon));
    if (sides.Empty()) RaiseUnexpectedArg(arg);
    op.SetUseOtherSide(false);
    op.SetPermittedSides(sides);
    const std::string time = arg.substr(colon + 1);
    op.TouchTime = LowerArg(time) == "now" ? now : ScriptArgToDateTime(time);
  }
  RunOperation(op);
}

void TDirScriptEngine::CmdSync(const TVtStringList& Args)
{
  CheckArgCount(Args, 1, 3);
  TOpScriptSync op(this, *FSession);
  op.SetUseRecycleBin(OpsRememberedUseRecycleBin());
  for (int i = 0; i < Args.Count() - 1; ++i) {
    const std::string word = LowerArg(Args.Strings(i));
    if (word == "create-empty")
      op.SetCreateEmptyFolders(true);
    else if (word == "visible")
      op.VisibleOnly = true;
    else if (const std::optional<bool> choice = OpsRecycleBinOf(word))
      op.SetUseRecycleBin(*choice);
    else
      RaiseUnexpectedArg(Args.Strings(i));
  }
  const std::string& last = Args.Strings(Args.Count() - 1);
  const std::string word = LowerArg(last);
  const std::string_view view(word);
  std::optional<TDirSide> source;
  if (view.starts_with("mirror:")) {
    source = OpsSourceOf(view.substr(7));
    if (!source) RaiseUnexpectedArg(last);
    op.SetSyncPreset(*source == dsLeft ? spMirrorToRight : spMirrorToLeft);
  } else if (view.starts_with("update:")) {
    if (view.substr(7) == "all") {
      op.SetSyncPreset(spUpdateBoth);
    } else {
      source = OpsSourceOf(view.substr(7));
      if (!source) RaiseUnexpectedArg(last);
      op.SetSyncPreset(*source == dsLeft ? spUpdateRight : spUpdateLeft);
    }
  } else {
    RaiseUnexpectedArg(last);
  }
  // The operation's own refusal would ask; the script stops instead.
  if (const std::string refusal = op.RefusalText(); !refusal.empty()) throw ESpecError(refusal);
  RunOperation(op);
}

void TDirScriptEngine::CmdSnapshot(const TVtStringList& Args)
{
  TDvssWriteOpts options;
  bool filters = true;
  std::string folder, output;
  for (int i = 0; i < Args.Count(); ++i) {
    const std::string& arg = Args.Strings(i);
    const std::string word = LowerArg(arg);
    if (word == "save-crc")
      options.Include(bwoIncludeCRCs);
    else if (word == "save-version")
      options.Include(bwoIncludeExeVersions);
    else if (word == "expand-archives")
      options.Include(bwoIncludeArchiveContents);
    else if (word == "follow-symlinks")
      options.Include(bwoIncludeSymlinkTargets);
    else if (word == "include-empty")
      options.Include(bwoIncludeEmptyFolders);
    else if (word == "no-filters")
      filters = false;
    else if (word == "lt" || word == "left")
      folder = FSession->GetSpecs(dsLeft);
    else if (word == "rt" || word == "right")
      folder = FSession->GetSpecs(dsRight);
    else if (word.starts_with("path:"))
      folder = arg.substr(5);
    else if (word.starts_with("output:"))
      output = arg.substr(7);
  }
  const std::string target = VtNormalizeFilename(GenerateSnapshotName(folder, output), false);
  FJobContext = std::make_unique<TJobContext>(this);
  const auto freeContext = VtOnScopeExit([this] { FJobContext.reset(); });
  const TDirFilters none;
  bool written = false;
  try {
    WriteSnapshot(FJobContext.get(), folder, target, options, filters ? *FSession->GetFilters() : none);
    FJobContext->WaitFor();
    written = FJobContext->Status() == jcsSuccess;
  } catch (const Exception&) {
    // The save failed and removed what it wrote.
  }
  if (!written && !FCancelled) throw ESpecError(VtLoadResString(SScriptSnapshotFailed));
}
