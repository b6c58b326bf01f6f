/*
 * Runs the command templates of external formats on file pairs, either to get a pair's status or
 * to show the pair. ToCmdLine is the shared step: it finds a template through the sides' formats
 * and fills in the specs, and an empty vector tells both callers to run nothing. JobsCreate waits
 * for the program, because the exit code becomes the compare status, while ExternalViewData builds
 * a short-lived session, processes its changes so that the formats are known, and then starts the
 * view template. A static object at the end registers the format and both session kinds.
 */
#include "DvExternalSessions.h"

#include "DvDirSession.h"
#include "DvFileConvert.h"
#include "DvVersion.h"
#include "VtFormat.h"
#include "VtStrProcs.h"

#include <memory>

// ---------------------------------------------------------------------------
// TExternalFormat

constinit const TFileFormatClassRec TExternalFormat::ClassRec{
    VtClassRecInit<TExternalFormat>("TExternalFormat", [] {
      // Listed in the order of the property indexes 2 to 5; SetCmdLine announces changes under
      // those indexes, so the two orders must stay the same.
      return VtProps(
          VtProp<&TExternalFormat::QuickCompareCmdLine, &TExternalFormat::SetQuickCompareCmdLine>("QuickCompareCmdLine"),
          VtProp<&TExternalFormat::QuickMergeCmdLine, &TExternalFormat::SetQuickMergeCmdLine>("QuickMergeCmdLine"),
          VtProp<&TExternalFormat::ViewCmdLine, &TExternalFormat::SetViewCmdLine>("ViewCmdLine"),
          VtProp<&TExternalFormat::ViewMergeCmdLine, &TExternalFormat::SetViewMergeCmdLine>("ViewMergeCmdLine"));
    }),
    [] { return VtLoadResString(SExternalFormatTitle); }};

const std::string& TExternalFormat::CmdLine(std::int32_t Index) const
{
  // The result is a reference, so the empty answer needs a string that outlives the call. Index 4
  // (ipViewCmdLine) reads slot 4 - 2 = 2.
  static const std::string none;
  return Index >= ipQuickCompareCmdLine && Index <= ipViewMergeCmdLine ? FCmdLines[Index - ipQuickCompareCmdLine] : none;
}

void TExternalFormat::SetCmdLine(std::int32_t Index, const std::string& Value)
{
  if (Index < ipQuickCompareCmdLine || Index > ipViewMergeCmdLine) return;
  // The slot counts from 0, but the change notice carries the property index, so Index is passed
  // unshifted as well.
  SetStrProp(FCmdLines[Index - ipQuickCompareCmdLine], Index, Value);
}

void TExternalFormat::GetHelpers(TStringList& List) const
{
  TInherited::GetHelpers(List);
  for (const std::string& cmdLine : FCmdLines) FormatHelpersAdd(List, cmdLine);
}

// ---------------------------------------------------------------------------
// Sessions

namespace {

// What the external kinds share: their format and state classes, two sides.
constexpr TSessionClassInfo ExternalSessionInfo = TSessionClassInfo()
                                                      .SetStateClass(&TFileSessionState::ClassRec)
                                                      .SetFileSides({fsLeft, fsRight})
                                                      .SetFormatClass(&TExternalFormat::ClassRec);

}  // namespace

constinit const TSessionClassRec TExternalSession::ClassRec{VtClassRecInit<TExternalSession>("TExternalSession"),
                                                            ExternalSessionInfo};

constinit const TSessionClassRec TExternalCompareSession::ClassRec{
    VtClassRecInit<TExternalCompareSession>("TExternalCompareSession"),
    ExternalSessionInfo.SetCaption(SExternalCompareCaption).SetImageIndex(236)};

// SetFileSides replaces the two shared sides here. Supporting all four is what gives the merge
// verb that ToCmdLine, JobsCreate and ExternalViewData test.
constinit const TSessionClassRec TExternalMergeSession::ClassRec{
    VtClassRecInit<TExternalMergeSession>("TExternalMergeSession"),
    ExternalSessionInfo.SetFileSides({fsLeft, fsRight, fsCenter, fsOutput})};

std::vector<std::string> TExternalSession::ToCmdLine(std::int32_t Index) const
{
  for (const TFileSide side : {fsLeft, fsRight, fsCenter, fsOutput}) {
    if (!Supports(side)) continue;
    // The cast is null for a side with no format or another kind of format; the search then goes
    // on. If only the right format has a template, that one runs, still with the specs of both
    // sides.
    const auto* format = dynamic_cast<const TExternalFormat*>(GetFormats(side));
    if (!format || format->CmdLine(Index).empty()) continue;
    std::vector<TDvCmdPlaceholder> placeholders{{'1', GetSpecs(fsLeft)}, {'2', GetSpecs(fsRight)}};
    if (Verb() == verbMerge) {
      placeholders.push_back({'3', GetSpecs(fsCenter)});
      placeholders.push_back({'4', GetSpecs(fsOutput)});
    }
    return DvCmdTemplateArgv(format->CmdLine(Index), placeholders);
  }
  return {};
}

void TExternalSession::JobsCreate(TJobContext* Context, TJobOptions Options)
{
  TInherited::JobsCreate(Context, Options);
  if (GenerateLevel() != genCompareInfo) return;
  std::vector<std::string> argv = ToCmdLine(Verb() == verbMerge ? TExternalFormat::ipQuickMergeCmdLine
                                                                 : TExternalFormat::ipQuickCompareCmdLine);
  if (argv.empty()) return;
  // The wait happens inside this call, so the status is known before JobsCreate returns.
  const std::int32_t code = DvRunCmdAndWait(Context, std::move(argv), {ecHideWindow, ecWaitFor}, DvSettingsDir());
  // Set before the two calls below, which pass the result on. Exit codes 1 and 2 give the same
  // status.
  SetCompareStatus2(code == 0 ? fcsNoMod : fcsSigMod);
  ProcessCompareInfo(Context);
  CompareInfoChanged();
}

void ExternalViewData(const TFileSessionData& Data, TDirBaseSession* DirSession)
{
  const TSessionClass sessionClass = Data.SessionClass;
  std::unique_ptr<TSession> created = sessionClass ? sessionClass->CreateSession() : nullptr;
  // A missing class and a class of another kind both end as null here and share one exception;
  // created keeps the ownership.
  auto* session = dynamic_cast<TExternalSession*>(created.get());
  if (!session)
    throw EVtException(Format(VtLoadResString(SExternalNotExternal),
                              {sessionClass ? std::string(sessionClass->ClassName) : std::string("nil")}));
  session->New(nullptr);
  for (const TFileSide side : {fsLeft, fsRight, fsCenter, fsOutput}) {
    if (!session->Supports(side)) continue;
    // Detected from the spec when the changes run.
    session->FormatOpen(side, true, {});
    if (side != fsOutput && Data.Entries[side]) session->SetEntry(side, Data.Entries[side].get());
    else session->SetSpecs(side, Data.Specs[side]);
  }
  // The folder session must be attached before ProcessChanges, which detects the formats with its
  // masks; ToCmdLine needs those formats.
  session->SetDir(DirSession);
  session->ProcessChanges();
  std::vector<std::string> argv = session->ToCmdLine(
      session->Verb() == verbMerge ? TExternalFormat::ipViewMergeCmdLine : TExternalFormat::ipViewCmdLine);
  if (argv.empty()) return;
  TJobContext context(nullptr);
  // The option set is empty, without the ecWaitFor of the quick run, so the program's end is not
  // awaited.
  TExternalCmdJob* job = DvNewCmdJob(&context, std::move(argv), {}, DvSettingsDir());
  context.Run();
  context.WaitForBad();
  DvCmdJobExitCode(job);
}

// ---------------------------------------------------------------------------
// Registration

namespace {

// The class records are constinit, so they are complete before this constructor runs, whatever the
// order of static initialisation between units.
struct TExternalRegistration {
  TExternalRegistration()
  {
    GetFileFormatClasses().Add(&TExternalFormat::ClassRec);
    SetExternalFormatClass(&TExternalFormat::ClassRec);
    GetSessionClasses().Add(&TExternalCompareSession::ClassRec);
    GetSessionClasses().Add(&TExternalMergeSession::ClassRec);
    ExternalCompareSessionClass = &TExternalCompareSession::ClassRec;
    ExternalMergeSessionClass = &TExternalMergeSession::ClassRec;
  }
};
const TExternalRegistration ExternalRegistration;

}  // namespace
