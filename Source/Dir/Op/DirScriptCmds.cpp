// The script commands that prepare the engine's session: load, criteria,
// filter(s), select, expand, collapse and compare. Each returns once the
// work it started is done (WaitForSession).
//
// - load: "<default>", a saved Folder Compare session, or one or two base
//   folders (one keeps the right side); any word after a complete form is
//   "Too many arguments", so a later command never works on folders the
//   script did not name. Every load reads its folders afresh, shows every
//   row and leaves subfolders unread (AutoBuild off, also after a saved
//   session or the defaults brought their own rules) until a command builds
//   them.
// - select starts from an empty selection; each selector adds its sides to
//   the visible rows it matches, "all" included. Empty folders: every
//   subfolder is examined (so each empty one is selected), a folder's files
//   only until it is known not to be empty on any wanted side.
// - expand and collapse walk a path from the root while the folders are
//   built; a path that names no folder is "Folder \"%s\" not available".
#include "DirScript.h"

#include "DirFilters.h"
#include "DirRules.h"
#include "DirSession.h"
#include "DirState.h"
#include "DirTree.h"
#include "DirTreeWork.h"
#include "DvJobs.h"
#include "DvLog.h"
#include "DvSessionManager.h"
#include "DvSessions.h"
#include "OpCompare.h"
#include "VfsMain.h"
#include "VfsManagerImpl.h"
#include "VtFileAPI.h"
#include "VtFileFilters.h"
#include "VtFormat.h"
#include "VtHTTPSClient.h"
#include "VtMainThread.h"
#include "VtMapTree.h"
#include "VtScopeGuard.h"
#include "VtStringLists.h"
#include "VtSysUtils.h"
#include "VtTime.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

inline constexpr TVtResourceString SScriptSessionDuplicate{"dirscriptcmds.ssessionduplicate",
                                                           "Session name matches multiple named sessions"};
inline constexpr TVtResourceString SScriptSessionNotFolder{"dirscriptcmds.ssessionnotfolder",
                                                           "Loaded session must be Folder Compare session"};
inline constexpr TVtResourceString SScriptBaseFolder{"dirscriptcmds.sbasefolder", "Unable to load base folder"};
inline constexpr TVtResourceString SScriptBaseFolderWhy{"dirscriptcmds.sbasefolderwhy",
                                                        "Unable to load base folder %0:s: %1:s"};
inline constexpr TVtResourceString SScriptBaseFolderMissing{"dirscriptcmds.sbasefoldermissing", "it does not exist"};
inline constexpr TVtResourceString SScriptBaseFolderNotFolder{"dirscriptcmds.sbasefoldernotfolder",
                                                              "it is not a folder"};
inline constexpr TVtResourceString SScriptBaseFolderUnreadable{"dirscriptcmds.sbasefolderunreadable",
                                                               "it could not be read"};
inline constexpr TVtResourceString SScriptLoadComparison{"dirscriptcmds.sloadcomparison",
                                                         "Load comparison: %0:s <-> %1:s"};
inline constexpr TVtResourceString SScriptTimezoneWarning{
    "dirscriptcmds.stimezonewarning", "WARNING: CRITERIA TIMEZONE:(LT|RT)(+|-)<0..12> is not currently implemented"};
inline constexpr TVtResourceString SScriptFolderNotAvailable{"dirscriptcmds.sfoldernotavailable",
                                                             "Folder \"%s\" not available"};

// "all", "lt"/"left", "rt"/"right"; empty for any other word.
TDirSides CmdsSidesOf(std::string_view Word)
{
  if (Word == "all") return {dsLeft, dsRight};
  if (Word == "lt" || Word == "left") return {dsLeft};
  if (Word == "rt" || Word == "right") return {dsRight};
  return {};
}

std::optional<TDirContentCompareKind> CmdsContentKindOf(std::string_view Word)
{
  if (Word == "crc") return ccCRC32;
  if (Word == "binary") return ccBinary;
  if (Word == "rules-based") return ccRulesBased;
  return std::nullopt;
}

// "lt+5", "rt-12": a side, a sign, and one digit or two whose first is 0 or 1.
bool CmdsIsZoneOffset(std::string_view Zone)
{
  if (Zone.size() < 4 || Zone.size() > 5) return false;
  if (!Zone.starts_with("lt") && !Zone.starts_with("rt")) return false;
  if (Zone[2] != '+' && Zone[2] != '-') return false;
  const std::string_view digits = Zone.substr(3);
  for (const char c : digits)
    if (c < '0' || c > '9') return false;
  return digits.size() == 1 || digits[0] <= '1';
}

// The items after "timestamp:", separated by ";": "ignoredst" and "<n>sec";
// false at the first item that is neither.
bool CmdsTimestampItems(TDirRules& Rules, std::string_view Items)
{
  for (;;) {
    const std::size_t semi = Items.find(';');
    const std::string_view item = Items.substr(0, semi);
    std::uint64_t seconds = 0;
    if (item == "ignoredst")
      Rules.SetBools(TDirRules::ipIgnoreDST, true);
    else if (item.ends_with("sec") && VtParseDigits(item.substr(0, item.size() - 3), 10,
                                                    std::numeric_limits<std::int32_t>::max(), seconds))
      Rules.SetTimestampTolerance(static_cast<std::int32_t>(seconds));
    else
      return false;
    if (semi == std::string_view::npos) return true;
    Items.remove_prefix(semi + 1);
  }
}

// Removes the other filter items of class T (and its descendants).
template <typename T>
void CmdsDropItems(TDirOtherFilterList& List)
{
  for (int i = List.GetCount() - 1; i >= 0; --i)
    if (dynamic_cast<T*>(List.GetItems(i))) List.Delete(i);
}

template <typename T>
T& CmdsAddItem(TDirOtherFilterList& List)
{
  return static_cast<T&>(*List.GetItems(List.Add(&T::ClassRec)));
}

// A size of "size:" without its sign: digits with an optional "kb", "mb",
// "gb" or "tb"; false for anything else, a negative size or one past 64 bits.
bool CmdsSizeOf(std::string_view Text, std::int64_t& Size)
{
  static constexpr std::pair<std::string_view, std::int64_t> units[] = {
      {"kb", 1024}, {"mb", 1048576}, {"gb", 1073741824}, {"tb", 1099511627776}};
  std::int64_t factor = 1;
  for (const auto& [suffix, unit] : units)
    if (Text.ends_with(suffix)) {
      factor = unit;
      Text.remove_suffix(suffix.size());
      break;
    }
  std::int64_t value = 0;
  if (!TryStrToInt64(Text, value) || value < 0 || value > std::numeric_limits<std::int64_t>::max() / factor)
    return false;
  Size = value * factor;
  return true;
}

// The row's statuses as a selector matches them: a file's own status, a
// folder's set with unbuilt orphans counted as orphans; with one side only,
// the other side's orphans are left out.
TDirCompareStatusSet CmdsRowStatuses(const TDirTree& Tree, PVtNode Node, TDirSides Sides)
{
  TDirCompareStatusSet set;
  if (Tree.GetIsFile(Node)) {
    set = TDirCompareStatusSet{Tree.GetStatus(Node)}.Exclude(dcsNone);
  } else {
    set = Tree.GetStatusSet(Node);
    if (set.Contains(dcsLeftUnbuiltAdded)) set.Exclude(dcsLeftUnbuiltAdded).Include(dcsLeftAdded);
    if (set.Contains(dcsRightUnbuiltAdded)) set.Exclude(dcsRightUnbuiltAdded).Include(dcsRightAdded);
  }
  if (Sides == TDirSides{dsLeft}) set.Exclude(dcsRightAdded);
  if (Sides == TDirSides{dsRight}) set.Exclude(dcsLeftAdded);
  return set;
}

TVtSides CmdsMapSides(TDirSides Sides)
{
  TVtSides result;
  if (Sides.Contains(dsLeft)) result.Include(vtsLeft);
  if (Sides.Contains(dsRight)) result.Include(vtsRight);
  return result;
}

// Adds Sides to the selection of every visible row that matches: a file row
// (Files) whose status is Bit, a folder row (Folders) everything below which
// has status Bit; without Bit, any row with a status.
void CmdsSelectMatching(TDirTree& Tree, std::optional<TDirCompareStatus> Bit, TDirSides Sides, bool Files,
                        bool Folders)
{
  const TVtSides add = CmdsMapSides(Sides);
  Tree.SelectCustom([&](void*, PVtNode Node, TVtSides& Selected) {
    if (Tree.GetIsFile(Node) ? !Files : !(Folders && Tree.GetIsFolder(Node))) return;
    const TDirCompareStatusSet set = CmdsRowStatuses(Tree, Node, Sides);
    if (Bit ? set == TDirCompareStatusSet{*Bit} : !set.Empty()) Selected = Selected + add;
  });
}

// The sides among Wanted on which the folder Node is empty; every visible
// folder at or below Node (the root excepted) gets the sides on which it is
// empty added to its selection. A folder not listed yet is not empty; every
// subfolder is examined (its own empty folders are selected), the files only
// until the folder is known not to be empty on any wanted side.
TDirSides CmdsSelectEmptyFolders(TDirTree& Tree, PVtNode Node, TDirSides Wanted)
{
  for (const TDirSide side : {dsLeft, dsRight})
    if (!Tree.GetExists2(Node, side)) Wanted.Exclude(side);
  if (!Tree.GetFlag(Node, dirFlagBuilt)) return {};
  TDirSides empty = Wanted;
  const int count = TVtMapTree::ChildCount(Node);
  for (int i = 0; i < count; ++i) {
    PVtNode child = TVtMapTree::Child(Node, i);
    if (Tree.GetIsFile(child) || !Tree.GetIsFolder(child)) continue;
    const TDirSides childEmpty = CmdsSelectEmptyFolders(Tree, child, Wanted);
    for (const TDirSide side : {dsLeft, dsRight})
      if (Tree.GetExists2(child, side) && !childEmpty.Contains(side)) empty.Exclude(side);
  }
  for (int i = 0; i < count && !empty.Empty(); ++i) {
    PVtNode child = TVtMapTree::Child(Node, i);
    if (!Tree.GetIsFile(child)) continue;
    for (const TDirSide side : {dsLeft, dsRight})
      if (Tree.GetExists2(child, side)) empty.Exclude(side);
  }
  if (Node != Tree.Root() && TVtMapTree::Visible(Node) && !empty.Empty())
    Tree.SetSelected(Node, Tree.GetSelected(Node) + CmdsMapSides(empty));
  return empty;
}

// The visible folder row below Folder named Name: by the left entries'
// names first, then by the right ones', each compared as its file system
// compares names.
PVtNode CmdsFindChildFolder(const TDirTree& Tree, PVtNode Folder, std::string_view Name)
{
  for (const TDirSide side : {dsLeft, dsRight})
    for (int i = 0; i < TVtMapTree::ChildCount(Folder); ++i) {
      PVtNode child = TVtMapTree::Child(Folder, i);
      if (!TVtMapTree::Visible(child) || Tree.GetIsFile(child) || !Tree.GetIsFolder(child)) continue;
      IVfsEntry* entry = Tree.GetEntry(child, side);
      if (!entry) continue;
      const IVfsEntryRef parent = entry->Parent();
      const bool caseSensitive = parent ? parent->CaseSensitive() : entry->CaseSensitive();
      if (caseSensitive ? entry->Name() == Name : VtAnsiSameText(entry->Name(), Name)) return child;
    }
  return nullptr;
}

// Why a base folder did not load, in words: for a local path what the file
// system says of it, else whether it was found at all.
std::string CmdsBaseFolderReason(const std::string& Spec, bool OpenError)
{
  if (Spec.find("://") == std::string::npos) {
    struct stat st;
    if (::stat(Spec.c_str(), &st) != 0)
      return errno == ENOENT || errno == ENOTDIR ? VtLoadResString(SScriptBaseFolderMissing)
                                                 : std::string(std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return VtLoadResString(SScriptBaseFolderNotFolder);
    const TVtFdGuard folder(::open(Spec.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Fd() < 0) return std::strerror(errno);
    return VtLoadResString(SScriptBaseFolderUnreadable);
  }
  return VtLoadResString(OpenError ? SScriptBaseFolderUnreadable : SScriptBaseFolderMissing);
}

}  // namespace

// ---------------------------------------------------------------------------
// Waiting for the session

void TDirScriptEngine::ProcessAndWait()
{
  FSession->ProcessChanges();
  WaitForSession();
}

void TDirScriptEngine::WaitForSession()
{
  // A build queues comparisons in a context of its own, and a completed
  // context leaves its slot in a later call: wait until a round of the main
  // loop without calls finds every context complete.
  auto idle = [this] {
    if (!FSession->Tree().Work().GetIsBkgndIdle()) return false;
    for (int i = 0; i < FSession->GetJobContextCount(); ++i)
      if (const TJobContext* context = FSession->GetJobContexts(i); context && !context->IsCompleted()) return false;
    return true;
  };
  for (;;) {
    FSession->WaitForBad();
    const bool ran = VtProcessMainThreadCalls(10);
    JobServeWhileWaiting();
    if (!ran && idle() && VtMainThreadMsUntilDue() != 0) return;
  }
}

// ---------------------------------------------------------------------------
// load

void TDirScriptEngine::CreateBaseFolders(TDirSides Sides)
{
  FJobContext = std::make_unique<TJobContext>(this);
  const auto freeContext = VtOnScopeExit([this] { FJobContext.reset(); });
  for (const TDirSide side : {dsLeft, dsRight})
    if (Sides.Contains(side)) VfsManager()->ForceDirs(FJobContext.get(), FSession->GetSpecs(side));
  FJobContext->Run();
  FJobContext->WaitFor();
  if (FJobContext->Status() == jcsError) throw ESpecError(VtLoadResString(SScriptBaseFolder));
}

void TDirScriptEngine::CmdLoad(const TVtStringList& Args)
{
  CheckArgCount(Args, 1, -1);
  const bool isDefault = LowerArg(Args.Strings(0)) == "<default>";
  if (isDefault) {
    CheckArgCount(Args, 1, 1);
    FSession->New(nullptr);
  } else {
    int first = 0;
    TDirSides create;
    if (const std::string word = LowerArg(Args.Strings(0)); word.starts_with("create:")) {
      create = CmdsSidesOf(std::string_view(word).substr(7));
      if (create.Empty()) RaiseUnexpectedArg(Args.Strings(0));
      first = 1;
      CheckArgCount(Args, 2, -1);
    }
    const std::string& name = Args.Strings(first);
    TVtXMLElement* node = nullptr;
    const TSessionNameToNodeResult found =
        SessionManagerAssigned() ? SessionManager().NameToNode(name, node, &TDirCompareSession::ClassRec)
                                 : snNotFound;
    switch (found) {
      case snDuplicate: throw ESyntaxError(VtLoadResString(SScriptSessionDuplicate));
      case snTypeMismatch: throw ESyntaxError(VtLoadResString(SScriptSessionNotFolder));
      case snFound:
        // Words after the session's name would be lost, and a later command
        // would work on the saved folders instead.
        CheckArgCount(Args, first + 1, first + 1);
        FSession->Open(node);
        break;
      case snNotFound:
        CheckArgCount(Args, first + 1, first + 2);
        FSession->SetSpecs(dsLeft, name);
        if (Args.Count() > first + 1) FSession->SetSpecs(dsRight, Args.Strings(first + 1));
        break;
    }
    if (!create.Empty()) CreateBaseFolders(create);
  }
  if (FCancelled) return;
  // A saved session or the defaults bring their own rules: subfolders are
  // still read only when a command builds them.
  FSession->GetRules().SetBools(TDirRules::ipAutoBuild, false);
  TDirSessionState& state = FSession->GetState();
  if (state.DirHandling() != dirFlatten) state.SetDirHandling(dirCompareStructure);
  state.SetDisplayFilter(DirCompareShowConditions);
  for (const TDirSide side : {dsLeft, dsRight})
    FSession->SetNoEdit(side, FSession->GetNoEdit(side) || FNoEdit[side]);
  // The same folders again are read again.
  FSession->Tree().Work().CancelAndClear();
  ProcessAndWait();
  if (!isDefault) {
    auto logSpec = [this](TDirSide Side) {
      const TDvEntryRef entry = FSession->GetEntry(Side);
      return entry ? EntryToLogSpec(entry.get()) : VtURLWithoutPassword(FSession->GetSpecs(Side));
    };
    FLog->Add(Format(VtLoadResString(SScriptLoadComparison), {logSpec(dsLeft), logSpec(dsRight)}), lmtInfo);
  }
  for (const TDirSide side : {dsLeft, dsRight}) {
    if (!FSession->GetSpecError(side)) continue;
    const std::string& spec = FSession->GetSpecs(side);
    const bool openError = FSession->Tree().GetOpenError(FSession->Tree().Root(), side);
    throw ESpecError(Format(VtLoadResString(SScriptBaseFolderWhy),
                            {VtURLWithoutPassword(spec), CmdsBaseFolderReason(spec, openError)}));
  }
}

// ---------------------------------------------------------------------------
// criteria

void TDirScriptEngine::CmdCriteria(const TVtStringList& Args)
{
  TDirRules& rules = FSession->GetRules();
  rules.SetDOSAttrs({});
  for (const std::int32_t index :
       {TDirRules::ipFollowSymLinks, TDirRules::ipIgnoreDST, TDirRules::ipIgnoreTimeZone,
        TDirRules::ipUseContentComparison, TDirRules::ipUseGroupComparison, TDirRules::ipUseOwnerComparison,
        TDirRules::ipUsePermissionsComparison, TDirRules::ipUseSizeComparison, TDirRules::ipUseTimestampComparison,
        TDirRules::ipUseVersionComparison})
    rules.SetBools(index, false);
  rules.SetTimestampTolerance(0);
  FSession->GetState().SetInsigIgnored(false);
  bool contentKind = false;
  for (int i = 0; i < Args.Count(); ++i) {
    const std::string& arg = Args.Strings(i);
    const std::string word = LowerArg(arg);
    if (const std::optional<TDirContentCompareKind> kind = CmdsContentKindOf(word)) {
      if (contentKind) RaiseUnexpectedArg(arg);
      contentKind = true;
      rules.SetContentCompareKind(*kind);
      rules.SetBools(TDirRules::ipUseContentComparison, true);
    } else if (word == "size") {
      rules.SetBools(TDirRules::ipUseSizeComparison, true);
    } else if (word == "version") {
      rules.SetBools(TDirRules::ipUseVersionComparison, true);
    } else if (word == "timestamp" || word.starts_with("timestamp:")) {
      rules.SetBools(TDirRules::ipUseTimestampComparison, true);
      if (word.size() > 9 && !CmdsTimestampItems(rules, std::string_view(word).substr(10))) RaiseUnexpectedArg(arg);
    } else if (word.starts_with("timezone:")) {
      const std::string_view zone = std::string_view(word).substr(9);
      if (zone == "ignore")
        rules.SetBools(TDirRules::ipIgnoreTimeZone, true);
      else if (CmdsIsZoneOffset(zone))
        FLog->Add(VtLoadResString(SScriptTimezoneWarning), lmtWarning);
      else
        RaiseUnexpectedArg(arg);
    } else if (word == "group") {
      rules.SetBools(TDirRules::ipUseGroupComparison, true);
    } else if (word == "owner") {
      rules.SetBools(TDirRules::ipUseOwnerComparison, true);
    } else if (word == "permissions") {
      rules.SetBools(TDirRules::ipUsePermissionsComparison, true);
    } else if (word == "follow-symlinks") {
      rules.SetBools(TDirRules::ipFollowSymLinks, true);
    } else if (word == "ignore-unimportant") {
      FSession->GetState().SetInsigIgnored(true);
    } else {
      RaiseUnexpectedArg(arg);
    }
  }
  ProcessAndWait();
}

// ---------------------------------------------------------------------------
// filter, filters

void TDirScriptEngine::CmdFilter(const TVtStringList& Args)
{
  CheckArgCount(Args, 1, -1);
  TDirFilters& filters = *FSession->GetFilters();
  TDirOtherFilterList& others = filters.OtherFilters();
  bool cutoffSeen = false, sizeSeen = false, typeSeen = false;
  std::string names;
  bool anyName = false;
  for (int i = 0; i < Args.Count(); ++i) {
    const std::string& arg = Args.Strings(i);
    const std::string word = LowerArg(arg);
    const std::size_t colon = word.find(':');
    const bool keyed = colon != std::string::npos && colon + 1 < word.size();
    const std::string key = keyed ? word.substr(0, colon + 1) : word;
    std::string_view value = keyed ? std::string_view(word).substr(colon + 1) : std::string_view();
    if (key == "cutoff:" || key == "size:" || key == "unixtype:") {
      if (value.empty()) RaiseUnexpectedArg(arg);
    }
    if (key == "cutoff:") {
      if (!cutoffSeen) CmdsDropItems<TDirDateFilterItem>(others);
      cutoffSeen = true;
      if (value == "none") continue;
      const bool newer = value.starts_with('>');
      if (newer || value.starts_with('<')) value.remove_prefix(1);
      if (value.ends_with("days")) {
        std::int32_t days = 0;
        if (!TryStrToInt(value.substr(0, value.size() - 4), days) || days < 0) RaiseUnexpectedArg(arg);
        if (newer)
          CmdsAddItem<TDirNewerThanDaysFilterItem>(others).SetDays(days);
        else
          CmdsAddItem<TDirOlderThanDaysFilterItem>(others).SetDays(days);
      } else {
        // The date as written: the lower-cased text has the same length.
        const TDateTime date =
            VtTimeToDateTime(ScriptArgToDateTime(arg.substr(arg.size() - value.size())));
        if (newer)
          CmdsAddItem<TDirNewerThanDateFilterItem>(others).SetDate(date);
        else
          CmdsAddItem<TDirOlderThanDateFilterItem>(others).SetDate(date);
      }
    } else if (key == "exclude-protected") {
      filters.SetExcludeHiddenSystem(true);
    } else if (key == "include-protected") {
      filters.SetExcludeHiddenSystem(false);
    } else if (key == "size:") {
      if (!sizeSeen) CmdsDropItems<TDirSizeFilterItem>(others);
      sizeSeen = true;
      if (value == "none") continue;
      const bool larger = value.starts_with('>');
      if (larger || value.starts_with('<')) value.remove_prefix(1);
      std::int64_t size = 0;
      if (!CmdsSizeOf(value, size)) RaiseUnexpectedArg(arg);
      if (larger)
        CmdsAddItem<TDirLargerThanSizeFilterItem>(others).SetSize(size);
      else
        CmdsAddItem<TDirSmallerThanSizeFilterItem>(others).SetSize(size);
    } else if (key == "unixtype:") {
      if (!typeSeen) CmdsDropItems<TDirUnixFileTypeFilterItem>(others);
      typeSeen = true;
      if (value == "none") continue;
      if (value.size() < 2 || (value[0] != '+' && value[0] != '-')) RaiseUnexpectedArg(arg);
      // An include item drops the entries of other types: the negated class.
      const bool include = value[0] == '+';
      std::vector<TDirUnixFileType> types;
      for (const char letter : value.substr(1)) {
        const std::size_t at = std::string_view("bcplrs").find(letter);
        if (at == std::string_view::npos) RaiseUnexpectedArg(arg);
        types.push_back(static_cast<TDirUnixFileType>(at));
      }
      for (const TDirUnixFileType type : types) others.Add(UnixFileTypeToFilterItemClass(type, include));
    } else {
      names += ";" + arg;
      anyName = true;
    }
  }
  if (anyName) filters.SetNameFilter(names);
  ProcessAndWait();
}

// ---------------------------------------------------------------------------
// select

void TDirScriptEngine::SelectArg(const std::string& Arg)
{
  struct TStatusWord {
    std::string_view Word;
    TDirCompareStatus Left, Right;
  };
  static constexpr TStatusWord statuses[] = {
      {"diff", dcsConflict, dcsConflict},          {"exact", dcsSame, dcsSame},
      {"newer", dcsLeftChanged, dcsRightChanged},  {"older", dcsRightChanged, dcsLeftChanged},
      {"orphan", dcsLeftAdded, dcsRightAdded},     {"orphans", dcsLeftAdded, dcsRightAdded},
      {"unknown", dcsUnknown, dcsUnknown},         {"all", dcsNone, dcsNone},
      {"empty", dcsNone, dcsNone}};
  const std::string word = LowerArg(Arg);
  std::vector<std::string_view> parts;
  for (std::string_view rest = word;;) {
    const std::size_t dot = rest.find('.');
    parts.push_back(rest.substr(0, dot));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  std::size_t part = 0;
  TDirSides sides{dsLeft, dsRight};
  if (part < parts.size() && !CmdsSidesOf(parts[part]).Empty()) sides = CmdsSidesOf(parts[part++]);
  const TStatusWord* status = &statuses[7];  // all
  for (const TStatusWord& s : statuses)
    if (part < parts.size() && parts[part] == s.Word) {
      status = &s;
      ++part;
      break;
    }
  bool files = true, folders = true;
  if (part < parts.size() && (parts[part] == "files" || parts[part] == "folders" || parts[part] == "all")) {
    files = parts[part] != "folders";
    folders = parts[part] != "files";
    ++part;
  }
  if (part != parts.size()) RaiseUnexpectedArg(Arg);

  TDirTree& tree = FSession->Tree();
  if (status->Word == "all") {
    if (files && folders) {
      const TVtSides add = CmdsMapSides(sides);
      tree.SelectCustom([add](void*, PVtNode, TVtSides& Selected) { Selected = Selected + add; });
    } else {
      CmdsSelectMatching(tree, std::nullopt, sides, files, folders);
    }
  } else if (status->Word == "empty") {
    // No file row has the empty status.
    if (folders) CmdsSelectEmptyFolders(tree, tree.Root(), sides);
  } else if (status->Left != status->Right && sides == TDirSides{dsLeft, dsRight}) {
    CmdsSelectMatching(tree, status->Left, {dsLeft}, files, folders);
    CmdsSelectMatching(tree, status->Right, {dsRight}, files, folders);
  } else {
    CmdsSelectMatching(tree, sides.Contains(dsLeft) ? status->Left : status->Right, sides, files, folders);
  }
}

void TDirScriptEngine::CmdSelect(const TVtStringList& Args)
{
  CheckArgCount(Args, 1, -1);
  FSession->Tree().SelectAll({});
  for (int i = 0; i < Args.Count(); ++i) SelectArg(Args.Strings(i));
}

// ---------------------------------------------------------------------------
// expand, collapse

void TDirScriptEngine::CmdCollapseOrExpand(const TVtStringList& Args, bool Expand)
{
  CheckArgCount(Args, 1, -1);
  TDirTree& tree = FSession->Tree();
  if (Args.Count() == 1 && LowerArg(Args.Strings(0)) == "all") {
    if (Expand) {
      tree.ExpandAllVisible(tree.Root());
      WaitForSession();
    } else {
      tree.CollapseAll(tree.Root());
    }
    return;
  }
  for (int i = 0; i < Args.Count(); ++i) {
    const std::string& arg = Args.Strings(i);
    auto notAvailable = [&arg] { throw ESyntaxError(Format(VtLoadResString(SScriptFolderNotAvailable), {arg})); };
    PVtNode node = tree.Root();
    std::string_view rest = arg;
    while (!rest.empty() && tree.GetFlag(node, dirFlagBuilt)) {
      const std::size_t slash = rest.find('/');
      const std::string_view name = rest.substr(0, slash);
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
      if (name.empty()) continue;
      if (TVtMapTree::ChildCount(node) == 0) notAvailable();
      node = CmdsFindChildFolder(tree, node, name);
      if (!node) notAvailable();
      if (!Expand) continue;
      if (rest == "...") {
        tree.ExpandAllVisible(node);
        WaitForSession();
        break;
      }
      tree.SetExpanded(node, true);
      WaitForSession();
    }
    if (node == tree.Root()) notAvailable();
    if (!Expand) tree.SetExpanded(node, false);
  }
}

void TDirScriptEngine::CmdExpand(const TVtStringList& Args) { CmdCollapseOrExpand(Args, true); }

void TDirScriptEngine::CmdCollapse(const TVtStringList& Args) { CmdCollapseOrExpand(Args, false); }

// ---------------------------------------------------------------------------
// compare

void TDirScriptEngine::CmdCompare(const TVtStringList& Args)
{
  CheckArgCount(Args, 0, 1);
  if (Args.Count() == 1) {
    const std::optional<TDirContentCompareKind> kind = CmdsContentKindOf(LowerArg(Args.Strings(0)));
    if (!kind) RaiseUnexpectedArg(Args.Strings(0));
    FCompareKind = *kind;
  }
  const auto op = std::make_unique<TOpCompare>(this, *FSession);
  op->SetKind(FCompareKind);
  RunOperation(*op);
}
