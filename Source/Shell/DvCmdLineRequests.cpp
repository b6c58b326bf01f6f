#include "DvCmdLineRequests.h"

#include "DvAppHooks.h"
#include "DvCmdLine.h"
#include "DvDirSession.h"
#include "DvFileContent.h"
#include "DvFileSession.h"
#include "DvFileSessionHelpers.h"
#include "DvGeneralPrefs.h"
#include "DvJobs.h"
#include "DvMessageDlg.h"
#include "DvPrefs.h"
#include "DvQuickCompare.h"
#include "DvSessions.h"
#include "DvShellWindows.h"
#include "DvSpecStrings.h"
#include "VfsJobs.h"
#include "VfsMain.h"
#include "VfsManagerImpl.h"
#include "VfsSnapshotFormat.h"
#include "VtFileAPI.h"
#include "VtFileAPIShell.h"
#include "VtFileFilters.h"
#include "VtFormat.h"
#include "VtStrProcs.h"
#include "VtSysUtils.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>

std::function<bool()> DvCmdLineGroupedViewOpen;

inline constexpr TVtResourceString SCmdLineSideEmpty{"dvcmdlinerequests.ssideempty", "%s: no file was given."};
inline constexpr TVtResourceString SCmdLineCompareFailed{"dvcmdlinerequests.scomparefailed",
                                                         "The files could not be compared."};
inline constexpr TVtResourceString SCmdLineInputTooLarge{"dvcmdlinerequests.sinputtoolarge",
                                                         "%s holds more than %d bytes."};
inline constexpr TVtResourceString SCmdLineBadEmbed{"dvcmdlinerequests.sbadembed",
                                                    "The value of -embed is not a number: \"%s\"."};
inline constexpr TVtResourceString SCmdLineBadQuickCompareType{
    "dvcmdlinerequests.sbadquickcomparetype",
    "Unknown quick compare type \"%s\": the types are rules (the default), binary, crc and size."};
inline constexpr TVtResourceString SCmdLineAutoMergeNoBase{
    "dvcmdlinerequests.sautomergenobase",
    "-automerge needs the base file: -automerge <Left> <Right> <Base> [<Output>], or -center=<Base>."};

namespace {

using TCmdLineSideOptions = std::array<TDvCmdLineOption, 4>;

// The options of each side (left, right, center, output); the output has no
// read-only option of its own.
constexpr std::array<TDvCmdLineOption, 3> CmdLineReadOnlyOptions{dcoReadOnlyLeft, dcoReadOnlyRight,
                                                                 dcoReadOnlyCenter};
constexpr TCmdLineSideOptions CmdLineTitleOptions{dcoTitleLeft, dcoTitleRight, dcoTitleCenter, dcoTitleOutput};
constexpr TCmdLineSideOptions CmdLineVcsOptions{dcoVcsLeft, dcoVcsRight, dcoVcsCenter, dcoVcsOutput};

// The read-only flags of the first Count sides: "ro" sets them all, else
// each side has its own option.
template <std::size_t N>
void CmdLineReadOnly(const TDvCmdLineRequest& Request, std::array<bool, N>& Flags, std::size_t Count)
{
  const bool all = Request.Given(dcoReadOnly);
  for (std::size_t side = 0; side < Count && side < N && side < CmdLineReadOnlyOptions.size(); ++side)
    Flags[side] = all || Request.Given(CmdLineReadOnlyOptions[side]);
}

// Titles of the four sides, and the version-control spec of every side that
// has a spec.
template <class TSpecs>
void CmdLineTitlesAndVcs(const TDvCmdLineRequest& Request, const TSpecs& Specs, TSpecs& Titles, TSpecs& VcsSpecs)
{
  for (std::size_t side = 0; side < 4; ++side) {
    Titles[side] = Request.Value(CmdLineTitleOptions[side]);
    if (!Specs[side].empty()) VcsSpecs[side] = Request.Value(CmdLineVcsOptions[side]);
  }
}

// The specs of the sides (left, right, center, output) from the paths, then
// the center from "center" and the output from the output options; true
// when they make a merge (a center or output given, or three paths or more).
template <class TSpecs>
bool CmdLineSideSpecs(const TDvCmdLineRequest& Request, const std::vector<std::string>& Paths, TSpecs& Specs,
                      std::initializer_list<TDvCmdLineOption> OutputOptions)
{
  static_assert(int(dsCenter) == int(fsCenter) && int(dsOutput) == int(fsOutput));
  for (std::size_t side = 0; side < Paths.size() && side < 4; ++side) Specs[side] = Paths[side];
  bool merge = Paths.size() >= 3;
  if (Request.Given(dcoCenter)) {
    merge = true;
    Specs[fsCenter] = DvNormalizeCmdLinePath(Request.Value(dcoCenter));
  }
  // Of several output options, the one given first.
  const TDvCmdLineOptionArg* output = nullptr;
  for (const TDvCmdLineOption option : OutputOptions)
    if (Request.Given(option) && (!output || Request.Options[option].Index < output->Index))
      output = &Request.Options[option];
  if (output) {
    merge = true;
    Specs[fsOutput] = DvNormalizeCmdLinePath(output->Value);
  }
  return merge;
}

// The entry Spec resolves to in the file system (nil when it names nothing
// or fails to resolve).
IVfsEntryExRef CmdLineResolve(TJobContext& Context, const std::string& Spec)
{
  TVfsGetEntryJob* job = VfsManager()->GetEntry(&Context, Spec);
  job->Run();
  job->WaitForBad();
  if (job->Status() != jsSuccess) return nullptr;
  return job->Entry();
}

// Why an input side cannot be read, as a sentence naming the side and its
// spec; empty when nothing is found wrong with it.
std::string CmdLineInputProblem(TFileSide Side, const std::string& Spec)
{
  const std::string side = VtLoadResString(*SFileSide[Side]);
  if (Spec.empty()) return Format(VtLoadResString(SCmdLineSideEmpty), {side});
  if (IsClipSpec(Spec)) return {};
  try {
    auto context = std::make_unique<TJobContext>(nullptr);
    const IVfsEntryExRef entry = CmdLineResolve(*context, Spec);
    context->WaitForBad();
    if (!entry) return Format(VtLoadResString(SFileInputMissing), {side, "\"" + Spec + "\""});
    if (entry->IsContainer()) return Format(VtLoadResString(SFileInputFolder), {side, "\"" + Spec + "\""});
  } catch (const Exception& E) {
    return side + ": " + E.Message();
  }
  return {};
}

void CmdLineReportError(const std::string& Text) { DvMessageDlgAsync(nullptr, Text, dmtError); }

// Files of the private temporary folder that stand for standard input or a
// named pipe in a quick compare (which reads files); removed with it.
struct TCmdLineSpool {
  TCmdLineSpool() = default;
  TCmdLineSpool(const TCmdLineSpool&) = delete;
  TCmdLineSpool& operator=(const TCmdLineSpool&) = delete;
  ~TCmdLineSpool()
  {
    for (const std::string& file : Files) ::unlink(file.c_str());
  }
  std::vector<std::string> Files;
};

struct TCmdLineFd {
  int Fd = -1;
  ~TCmdLineFd()
  {
    if (Fd >= 0) ::close(Fd);
  }
};

// Spec itself, or for standard input and a named pipe the file its bytes
// were copied to (at most the pipe limit of file contents).
std::string CmdLineSpooled(const std::string& Spec, TCmdLineSpool& Spool)
{
  const bool stdinSpec = Spec == "stdin://";
  if (!stdinSpec && (Spec.empty() || Spec.find("://") != std::string::npos || !VtIsPipe(Spec))) return Spec;
  TCmdLineFd in;
  if (!stdinSpec) {
    in.Fd = ::open(Spec.c_str(), O_RDONLY | O_CLOEXEC);
    if (in.Fd < 0) throw EOSError(SysErrorMessage(errno) + " (" + Spec + ")", 0, errno);
  }
  Spool.Files.push_back(VtGetTempFilename({}, {}));
  TCmdLineFd out;
  out.Fd = ::open(Spool.Files.back().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
  if (out.Fd < 0) throw EOSError(SysErrorMessage(errno) + " (" + Spool.Files.back() + ")", 0, errno);
  const std::int64_t limit = TFileContent::PipeLimit();
  std::int64_t total = 0;
  std::vector<char> block(65536);
  for (;;) {
    const ssize_t got = ::read(stdinSpec ? 0 : in.Fd, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw EOSError(SysErrorMessage(errno) + " (" + Spec + ")", 0, errno);
    if (got == 0) break;
    total += got;
    if (total > limit) throw EVtException(Format(VtLoadResString(SCmdLineInputTooLarge), {Spec, limit}));
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out.Fd, block.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) throw EOSError(SysErrorMessage(errno) + " (" + Spool.Files.back() + ")", 0, errno);
      done += put;
    }
  }
  return Spool.Files.back();
}

// An empty file of the private temporary folder, removed with Spool.
std::string CmdLineEmptyFile(TCmdLineSpool& Spool)
{
  Spool.Files.push_back(VtGetTempFilename({}, {}));
  return Spool.Files.back();
}

// Quick-compares two specs and waits; an unknown result reports why. A side
// given as "/dev/null" (Null) is compared as an empty file.
TFileCompareStatus CmdLineQuickCompare(const std::string& Left, const std::string& Right, TQuickCompareKind Kind,
                                       std::array<bool, 2> Null)
{
  std::string error;
  TFileCompareStatus status = fcsUnknownMod;
  TCmdLineSpool spool;
  try {
    auto context = std::make_unique<TJobContext>(nullptr);
    const std::string left = Null[0] ? CmdLineEmptyFile(spool) : CmdLineSpooled(Left, spool);
    const std::string right = Null[1] ? CmdLineEmptyFile(spool) : CmdLineSpooled(Right, spool);
    auto* job = context->MakeJob<TQuickCompareFilesJob>(left, right, Kind);
    context->Run();
    context->WaitForBad();
    status = job->GetStatus();
    if (status == fcsUnknownMod) error = job->HasCapturedError() ? job->GetErrorString() : context->ErrorMessage();
  } catch (const Exception& E) {
    status = fcsUnknownMod;
    error = E.Message();
  }
  if (status != fcsUnknownMod) return status;
  if (error.empty()) error = CmdLineInputProblem(fsLeft, Left);
  if (error.empty()) error = CmdLineInputProblem(fsRight, Right);
  CmdLineReportError(error.empty() ? VtLoadResString(SCmdLineCompareFailed) : error);
  return fcsUnknownMod;
}

// The value of -embed: a signed 32-bit decimal number.
std::int32_t CmdLineEmbedValue(const std::string& Value)
{
  std::int32_t result = 0;
  const char* end = Value.data() + Value.size();
  const auto [ptr, ec] = std::from_chars(Value.data(), end, result, 10);
  if (Value.empty() || ec != std::errc() || ptr != end)
    throw EConvertError(Format(VtLoadResString(SCmdLineBadEmbed), {Value}));
  return result;
}

// The request was answered without a view: the run ends here.
TDvRequestEnd CmdLineAnswered()
{
  --DvInProcessCmdLine;
  DvTerminateIfDone();
  return dreAnswered;
}

// Quick compare without a window: the code goes to the process and to the
// launcher of the request.
TDvRequestEnd CmdLineQuickCompareRequest(TDvCmdLineRun& Run, const TFileSessionData& Data)
{
  const std::string& type = Run.Request.Value(dcoQuickCompare);
  TQuickCompareKind kind = qcRulesBased;
  std::int32_t code = 100;
  if (!QuickCompareKindFromOption(type, kind)) {
    CmdLineReportError(Format(VtLoadResString(SCmdLineBadQuickCompareType), {type}));
  } else {
    // "/dev/null", git's side of a file added or deleted, is a side without
    // content (the path list holds it as an empty path).
    std::array<bool, 2> null{};
    for (std::size_t side = 0; side < null.size(); ++side)
      null[side] = Data.Specs[side].empty() && side < Run.Request.Positionals.size() &&
                   Run.Request.Positionals[side] == "/dev/null";
    code = FileExitCode(CmdLineQuickCompare(Data.Specs[fsLeft], Data.Specs[fsRight], kind, null));
  }
  if (DvExitCodeConverter) code = DvExitCodeConverter(code);
  DvSetProcessExitCode(code);
  if (const std::uint64_t launcher = Run.Request.LauncherId) MacOSSendExitCodeEvent(launcher, code);
  return CmdLineAnswered();
}

std::vector<std::string> CmdLineNormalized(std::vector<std::string> Paths)
{
  for (std::string& path : Paths) path = DvNormalizeCmdLinePath(path);
  return Paths;
}

bool CmdLineQuickCompareShow()
{
  if (!PrefsManager) return true;
  return GetDvPrefs().Bools(TDvPrefs::ipQuickCompareShow);
}

}  // namespace

std::string DvNormalizeCmdLinePath(const std::string& Path)
{
  if (Path.empty() || Path.find("://") != std::string::npos) return Path;
  // "~name" is a file of that name: only the own home is expanded.
  if (Path[0] == '~' && Path.size() > 1 && Path[1] != '/') return VtNormalizeStoredFilename("./" + Path, false);
  return VtNormalizeStoredFilename(Path, false);
}

void NormalizeCmdLinePaths(std::vector<std::string>& Paths)
{
  for (std::string& path : Paths) path = DvNormalizeCmdLinePath(path);
  bool noFolder = true;
  bool noFile = true;
  std::string firstFileName;
  {
    TVtFileMaskSet archives(VfsManager()->ArchiveMasks());
    for (const std::string& path : Paths) {
      if (path.empty()) continue;
      if (IsClipSpec(path)) {
        noFile = false;
      } else if (path.back() == '/' || archives.Matches(DvExtractVcsFileName(path)) || VtDirExists(path)) {
        noFolder = false;
      } else if (VtFileExists(path)) {
        noFile = false;
        if (firstFileName.empty()) firstFileName = VtExtractFileName(path);
      }
    }
  }
  if (noFolder || noFile) return;
  bool replaced = false;
  for (std::string& path : Paths) {
    // An empty side or a pseudo-spec holds no file of that name.
    if (path.empty() || IsClipSpec(path) || VtFileExists(path)) continue;
    std::string candidate = VtIncludeTrailingPathDelimiter(path) + firstFileName;
    if (VtFileExists(candidate)) {
      path = std::move(candidate);
      replaced = true;
    }
  }
  if (replaced) return;
  for (std::string& path : Paths)
    if (!path.empty() && !IsClipSpec(path) && VtFileExists(path)) path = VtExtractFileDir(path);
}

bool VfsSpecsAreDirs(const std::vector<std::string>& Specs)
{
  if (Specs.empty()) return true;
  auto context = std::make_unique<TJobContext>(nullptr);
  bool result = false;
  for (const std::string& spec : Specs) {
    // An empty side and a pseudo-spec are never containers.
    if (spec.empty() || IsClipSpec(spec)) continue;
    const IVfsEntryExRef entry = CmdLineResolve(*context, spec);
    if (entry && entry->IsContainer()) {
      result = true;
      break;
    }
  }
  context->WaitForBad();
  return result;
}

void InitDvcliValues(TDvCmdLineRun& Run, TFileSessionData& FileData, TDirSessionData& DirData)
{
  const std::uint64_t launcher = Run.Request.LauncherId;
  if (launcher != 0 || DvShellWindows().MainWindowCount() > 0) {
    FileData.LauncherId = launcher;
    if (launcher != 0) DvExitCodeConverterTable().try_emplace(launcher, Run.Converter);
  } else {
    FileData.LauncherId = DvProcessExitCodeReceiver;
  }
  DirData.LauncherId = FileData.LauncherId;
  Run.Registered = true;
}

TDvRequestEnd DvCmdLineFolderRequest(TDvCmdLineRun& Run, const std::vector<std::string>& Given)
{
  const TDvCmdLineRequest& request = Run.Request;
  const std::vector<std::string> Paths = CmdLineNormalized(Given);
  TDirSessionData data;
  data.Grouped = true;
  if (CmdLineSideSpecs(request, Paths, data.Specs, {dcoMergeOutput, dcoSaveTarget}))
    data.SessionClass = DirMergeSessionClass;
  if (request.Given(dcoFileViewer))
    data.SessionClass = StrToDirSessionClass(request.Value(dcoFileViewer));
  else if (request.Given(dcoSync))
    data.SessionClass = DirSyncSessionClass;
  if (!data.SessionClass) CmdLineReadOnly(request, data.ReadOnly, 3);
  if (!data.SessionClass && request.Given(dcoReadOnly)) data.ReadOnly[dsOutput] = true;
  data.ExpandAll = request.Given(dcoExpandAll);
  data.Filters = request.Value(dcoFilters);
  CmdLineTitlesAndVcs(request, data.Specs, data.Titles, data.VcsSpecs);

  TFileSessionData fileData;
  InitDvcliValues(Run, fileData, data);

  // A snapshot alone compares with the folder it was taken of.
  const bool leftOnly = !data.Specs[dsLeft].empty() && data.Specs[dsRight].empty() &&
                        data.Specs[dsCenter].empty() && data.Specs[dsOutput].empty();
  if (leftOnly) {
    TVfsManager* vfs = VfsManager();
    for (int kind = 0; kind < vfs->ArchiveResourceCount(); ++kind) {
      if (vfs->GetArchiveResourceName(kind) != "Duvessa Snapshot") continue;
      if (VtMatchesMaskSet(DvExtractFileName(data.Specs[dsLeft]), vfs->GetArchiveResourceMasks(kind)))
        data.Specs[dsRight] = GetSnapshotPath(data.Specs[dsLeft]);
      break;
    }
  }
  DvShellWindows().DirViewNew(data);
  return dreClose;
}

TDvRequestEnd DvCmdLineFileRequest(TDvCmdLineRun& Run, const std::vector<std::string>& Given)
{
  const TDvCmdLineRequest& request = Run.Request;
  const std::vector<std::string> Paths = CmdLineNormalized(Given);
  if (TextEditSessionClass && request.Given(dcoEdit)) {
    TFileSessionData edit;
    edit.Grouped = true;
    edit.SessionClass = TextEditSessionClass;
    for (const std::string& path : Paths) {
      edit.Specs[fsLeft] = path;
      DvShellWindows().FileViewNew(edit);
    }
    return dreClose;
  }

  TFileSessionData data;
  data.Grouped = true;
  // "savetarget" names where to save, and makes no merge of files.
  data.Merge = CmdLineSideSpecs(request, Paths, data.Specs, {dcoMergeOutput});
  if (request.Given(dcoFavorLeft))
    data.MergeFavorSide = mfsLeft;
  else if (request.Given(dcoFavorRight))
    data.MergeFavorSide = mfsRight;
  if (request.Given(dcoEmbed))
    data.ParentWindow =
        static_cast<std::uintptr_t>(static_cast<std::int64_t>(CmdLineEmbedValue(request.Value(dcoEmbed))));
  if (request.Given(dcoSaveTarget)) data.SaveTargetSpec = DvNormalizeCmdLinePath(request.Value(dcoSaveTarget));
  // The titles label the sides of an automatic merge's conflicts too.
  CmdLineTitlesAndVcs(request, data.Specs, data.Titles, data.VcsSpecs);

  if (request.Given(dcoQuickCompare)) return CmdLineQuickCompareRequest(Run, data);

  TDirSessionData dirData;
  InitDvcliValues(Run, data, dirData);

  // Two paths without a center or an output are no merge: refused, saying
  // what is missing, rather than opening a comparison nobody asked for
  // (-reviewconflicts asks for a window: that opens the comparison).
  if (!data.Merge && request.Given(dcoAutoMerge) && !request.Given(dcoReviewConflicts)) {
    CmdLineReportError(VtLoadResString(SCmdLineAutoMergeNoBase));
    DvSetExitCode(data.LauncherId, 100);
    return CmdLineAnswered();
  }
  if (data.Merge && request.Given(dcoAutoMerge)) {
    const bool review = request.Given(dcoReviewConflicts);
    // A review that cannot be shown refuses the request: the output is then
    // not written with markers first.
    const bool force = request.Given(dcoForce) && (!review || DvShellWindows().Available());
    TFileSessionData merge = data;
    const TFileMergeOutcome outcome = GenerateMergeOutput(merge, request.Given(dcoIgnoreUnimportant), force);
    if (outcome.Failed()) CmdLineReportError(outcome.Error);
    const std::int32_t code = outcome.Failed() ? 100 : outcome.Conflicts == 0 ? 0 : force ? 14 : 101;
    if (!((code == 14 || code == 101) && review)) {
      DvSetExitCode(data.LauncherId, code);
      return CmdLineAnswered();
    }
  }

  if (!data.Merge) CmdLineReadOnly(request, data.ReadOnly, 3);
  if (request.Given(dcoFileViewer))
    data.SessionClass = StrToFileSessionClass(request.Value(dcoFileViewer));
  else if (TextPatchSessionClass && Paths.size() == 1 && IsPatchSpec(Paths[0]))
    data.SessionClass = TextPatchSessionClass;
  FileDataNew(data, nullptr);

  if (CmdLineQuickCompareShow() && !data.Merge && !(DvCmdLineGroupedViewOpen && DvCmdLineGroupedViewOpen()) &&
      data.ParentWindow == 0 && FileCanSave(data.Specs[fsLeft]) && FileCanSave(data.Specs[fsRight])) {
    DvShellWindows().QuickCompareDialog(data);
    return dreClose;
  }
  data.LeftOnly = !data.Specs[fsLeft].empty() && data.Specs[fsRight].empty() && data.Specs[fsCenter].empty() &&
                  data.Specs[fsOutput].empty();
  DvShellWindows().FileViewNew(data);
  return dreClose;
}
