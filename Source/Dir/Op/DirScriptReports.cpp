// The report commands of the folder script: folder-report over the engine's
// session, and the file reports (text-report and the other kinds, and
// file-report, which picks the kind) over two named files or the folder
// session's selected file pairs. The kinds' words come from the kinds'
// registrations (DvReportScript.h); a kind the program does not hold is "not
// available". Each report goes to a file (written beside the target and
// renamed over it), the clipboard or the printer.
#include "DirScript.h"

#include "DirSession.h"
#include "DirTree.h"
#include "DvFileContent.h"
#include "DvFileSession.h"
#include "DvFileSessionHelpers.h"
#include "DvJobs.h"
#include "DvLog.h"
#include "DvReport.h"
#include "DvReportScript.h"
#include "DvSessionManager.h"
#include "DvSessions.h"
#include "VfsMain.h"
#include "VtFileAPI.h"
#include "VtFileAPIShell.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtStringLists.h"

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr TVtResourceString SScriptReportFailed{"dirscript.sscriptreportfailed", "Unable to create report"};
// The %s takes a kind's name from ReportKindName, or the word "mixed" when file-report meets pairs
// of different kinds.
inline constexpr TVtResourceString SScriptReportNotBuilt{"dirscript.sscriptreportnotbuilt",
                                                         "%s reports are not available in this build"};

namespace {

// The items of a comma-separated list: blanks around an item dropped, an
// item in double quotes taken as written (a doubled quote is one), empty
// items skipped.
std::vector<std::string> CommaItems(std::string_view Text)
{
  // For a, "b,c" ,,d the result is a / b,c / d: the comma inside the quotes belongs to the item,
  // and the empty place between the two commas adds nothing.
  std::vector<std::string> items;
  std::size_t i = 0;
  while (i < Text.size()) {
    while (i < Text.size() && (Text[i] == ' ' || Text[i] == '\t')) ++i;
    std::string item;
    if (i < Text.size() && Text[i] == '"') {
      // Blanks inside the quotes are kept. Anything between the closing quote and the next comma
      // is dropped, and a quote that is never closed takes the rest of the text.
      for (++i; i < Text.size(); ++i) {
        if (Text[i] != '"') {
          item += Text[i];
        } else if (i + 1 < Text.size() && Text[i + 1] == '"') {
          item += '"';
          ++i;
        } else {
          ++i;
          break;
        }
      }
      while (i < Text.size() && Text[i] != ',') ++i;
    } else {
      // Without a further comma find gives npos, which min brings back to the end of the text, so
      // the last item needs no case of its own.
      const std::size_t end = std::min(Text.find(',', i), Text.size());
      item = Text.substr(i, end - i);
      while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.pop_back();
      i = end;
    }
    // An item written as "" is empty too and is skipped like a missing one.
    if (!item.empty()) items.push_back(std::move(item));
    if (i < Text.size()) ++i;  // the comma
  }
  return items;
}

// The kind a report command names in messages ("hex" for "hex-report").
std::string ReportKindName(const std::string& Command)
{
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> aliases{
      {{"data-report", "table"}, {"mp3-report", "media"}}};
  for (const auto& [command, kind] : aliases)
    if (Command == command) return std::string(kind);
  // A command without a hyphen comes back whole, since find then gives npos.
  return Command.substr(0, Command.find('-'));
}

const TReportScriptKind& ReportKind(const std::string& Command)
{
  // Callers look the kind up before they build a report, so an unregistered kind ends the command
  // with nothing created, and the reference they get is always to a real registration.
  const TReportScriptKind* kind = ReportScriptKindOf(Command);
  if (!kind) throw EScriptError(Format(VtLoadResString(SScriptReportNotBuilt), {ReportKindName(Command)}));
  return *kind;
}

// The local path of an entry the report compares; empty for others.
std::string ComparedPath(IVfsEntry* Entry)
{
  // A null entry, a container and an entry that is not local all give an empty path, which
  // TargetIsCompared passes over.
  return Entry && Entry->IsLocal() && !Entry->IsContainer() ? Entry->LocalSpec() : std::string();
}

// Target is one of the files Compared answers (the same device and inode),
// which it is asked for only when Target exists.
bool TargetIsCompared(const std::string& Target, const std::function<std::vector<std::string>()>& Compared)
{
  struct stat target;
  // stat follows symbolic links, so a target that reaches a compared file through a link, a hard
  // link or another spelling of its path still matches. A target that does not exist yet cannot
  // match, and Compared is then not called, which spares the folder report a walk over its whole
  // tree.
  if (stat(Target.c_str(), &target) != 0) return false;
  struct stat st;
  for (const std::string& path : Compared())
    if (!path.empty() && stat(path.c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino)
      return true;
  return false;
}

// The file session class of the one saved file comparison named Name;
// nullptr when none or more than one is named so.
TSessionClass SavedFileSessionClass(const std::string& Name)
{
  // Without a session manager no saved name can be resolved, and the caller reports the name as an
  // unexpected argument.
  if (!SessionManagerAssigned()) return nullptr;
  TVtXMLElement* node = nullptr;
  for (const TSessionClass cls : {TextCompareSessionClass, HexCompareSessionClass, MediaCompareSessionClass,
                                  PixCompareSessionClass, TableCompareSessionClass})
    if (cls && SessionManager().NameToNode(Name, node, cls) == snFound) return cls;
  return nullptr;
}

}  // namespace

// The common last step of the report commands; the caller has already initialised Report with its
// session or children. It reads the arguments in one fixed order (layout, options, title,
// output-to, output-options), of which layout must be there, and then runs the job for the target.
// Compared gives the files the report reads and is used for a file target only.
void TDirScriptEngine::CmdReportEx(TDvReport& Report, const TReportScriptKind& Kind, const TVtStringList& Args,
                                   const std::function<std::vector<std::string>()>& Compared)
{
  TReportState& state = Report.State();
  // These defaults come before Kind.Init so that the kind can replace them, and the arguments
  // parsed below can replace both.
  state.SetBools(TReportState::ipHTMLWrap, false);
  state.SetOrientation(poPortrait);
  state.SetOutputFormat(ofPlainText);
  state.SetStyleKind(skEmbeddedMono);
  state.SetWrapMode(wrapNone);
  Kind.Init(state);

  // A warning is logged whether or not the word was accepted; refusing the word is left to the
  // caller.
  const auto parse = [&](const std::string& Word, TDirScriptReportArgType Type) {
    std::string warning;
    const bool accepted = Kind.ParseArg(state, Word, Type, warning);
    if (!warning.empty()) FLog->Add(warning, lmtWarning);
    return accepted;
  };
  // The argument at i when it begins with Prefix (lower-cased), without the prefix.
  int i = 0;
  // The prefix is matched without regard to case, but the rest is cut from the argument as
  // written, so "Title:My Report" gives "My Report". The index moves on only when the prefix
  // matches, which is what lets an absent optional argument be passed over.
  const auto take = [&](std::string_view Prefix, std::string& Rest) {
    if (i >= Args.Count() || !LowerArg(Args.Strings(i)).starts_with(Prefix)) return false;
    Rest = Args.Strings(i++).substr(Prefix.size());
    return true;
  };
  std::string text;
  // take can only have looked at the first argument here, so that is the one named in the error,
  // or an empty text when there are no arguments.
  if (!take("layout:", text) || !parse(LowerArg(text), ratLayout))
    RaiseUnexpectedArg(Args.Count() > 0 ? Args.Strings(0) : std::string());
  if (take("options:", text))
    for (const std::string& item : CommaItems(text))
      if (!parse(LowerArg(item), ratOption)) RaiseUnexpectedArg(item);
  if (take("title:", text)) state.SetUseTitle(text);
  std::string target;
  // An argument out of order ends here as well: "options:" after "title:" is no longer looked for
  // and is reported as unexpected.
  if (i < Args.Count() && !take("output-to:", target)) RaiseUnexpectedArg(Args.Strings(i));
  if (take("output-options:", text))
    for (const std::string& item : CommaItems(text)) {
      // Items are applied from left to right, so a later one replaces an earlier one that sets the
      // same value.
      const std::string option = LowerArg(item);
      if (option == "print-color" || option == "print-mono" || option == "html-color" || option == "html-mono") {
        // "html-color" gives ofHTML with skEmbeddedColor, "print-mono" gives ofPrinter with
        // skEmbeddedMono.
        state.SetOutputFormat(option.starts_with("print-") ? ofPrinter : ofHTML);
        state.SetStyleKind(option.ends_with("-color") ? skEmbeddedColor : skEmbeddedMono);
      } else if (option.starts_with("html-custom=")) {
        state.SetOutputFormat(ofHTML);
        state.SetStyleKind(skExternalCustom);
        // The address is cut from the item as written, because lower-casing could change which
        // file it names. Only the first "=" separates, so "html-custom=a.css?v=2" keeps
        // "a.css?v=2".
        state.SetStrs(TReportState::ipStyleURL, item.substr(item.find('=') + 1));
      } else if (option == "print-portrait") {
        state.SetOrientation(poPortrait);
      } else if (option == "print-landscape") {
        state.SetOrientation(poLandscape);
      } else if (option == "print-reverse-landscape") {
        state.SetOrientation(poReverseLandscape);
      } else if (option == "print-reverse-portrait") {
        state.SetOrientation(poReversePortrait);
      } else if (option == "wrap-none" || option == "wrap-word" || option == "wrap-character") {
        state.SetWrapMode(option == "wrap-none" ? wrapNone : option == "wrap-word" ? wrapWord : wrapChar);
        state.SetBools(TReportState::ipHTMLWrap, option != "wrap-none");
      } else {
        RaiseUnexpectedArg(item);
      }
    }
  // Leftover arguments are refused before any job exists or any folder is created.
  if (i < Args.Count()) RaiseUnexpectedArg(Args.Strings(i));

  const std::string lowerTarget = LowerArg(target);
  const auto failed = [] { return ESpecError(VtLoadResString(SScriptReportFailed)); };
  FJobContext = std::make_unique<TJobContext>(this);
  // The guard clears the member on every way out, including the throws below, so no finished
  // context is left behind for a later command.
  const auto freeContext = VtOnScopeExit([this] { FJobContext.reset(); });
  // Only the bare words select the printer; a target such as "./printer" is still taken as a file.
  if (lowerTarget == "printer" || lowerTarget == "<printer>") {
    // The printer target overrides a format chosen in output-options, such as "html-color".
    state.SetOutputFormat(ofPrinter);
    try {
      if (!Report.PrinterInit(this, true)) throw failed();
    } catch (const EScriptError&) {
      // A script error passes unchanged; in the next handler it would be logged as a warning and
      // replaced by the general text.
      throw;
    } catch (const Exception& E) {
      FLog->Add(E.Message(), lmtWarning);
      throw failed();
    }
    Report.PrintJobCreate(FJobContext.get(), 1, std::numeric_limits<std::int32_t>::max(), 1);
  } else {
    // The printer format is meaningless for a file or the clipboard, so "print-color" with such a
    // target falls back to plain text. The style and orientation already set stay as they are.
    if (state.OutputFormat() == ofPrinter) state.SetOutputFormat(ofPlainText);
    if (lowerTarget == "clipboard" || lowerTarget == "<clipboard>") {
      Report.CopyToClipboardJobCreate(FJobContext.get());
    } else {
      // The path is normalised first so that the check, the folder creation and the save all use
      // the same name.
      const std::string name = VtNormalizeFilename(target, false);
      // The report would replace a file it reads.
      if (name.empty() || TargetIsCompared(name, Compared)) throw failed();
      // Missing parent folders are created only after the target has passed the check, so a
      // refused target leaves no new folders.
      VtForceDirs(VtExtractFilePath(name));
      Report.SaveToFileJobCreate(FJobContext.get(), name);
    }
  }
  FJobContext->Run();
  FJobContext->WaitFor();
  // The status is read only after WaitFor. Only jcsError raises an error here; a job that ended in
  // another way returns normally.
  if (FJobContext->Status() == jcsError) {
    // The detailed cause goes to the log, while the error thrown carries only the general text.
    if (const std::string cause = FJobContext->ErrorMessage(); !cause.empty()) FLog->Add(cause, lmtWarning);
    throw failed();
  }
}

void TDirScriptEngine::CmdDirReport(const TVtStringList& Args)
{
  const TReportScriptKind& kind = ReportKind("folder-report");
  TDvReport report(this, *kind.StateClass);
  report.Init(FSession.get());
  // Every file of the comparison: a path and a status each, so only for a
  // target that exists.
  CmdReportEx(report, kind, Args, [this] {
    std::vector<std::string> compared;
    const TDirTree& tree = FSession->Tree();
    // The walk starts from nullptr and ends when Next gives null. Both sides of each node are
    // added, so folders and missing sides leave empty paths in the list.
    for (PVtNode node = tree.Next(true, nullptr); node; node = tree.Next(true, node))
      for (const TDirSide side : {dsLeft, dsRight}) compared.push_back(ComparedPath(tree.GetEntry(node, side)));
    return compared;
  });
}

void TDirScriptEngine::CmdFileReport(const TVtStringList& Args)
{
  // At least two arguments are needed, which also keeps the index count - 2 used below valid.
  CheckArgCount(Args, 2, -1);
  const int count = Args.Count();
  TSessionClass found = nullptr;
  // The end of the arguments decides the source: two specs are a pair of files, one spec is the
  // name of a saved comparison, and none means the folder session's selected pairs.
  if (IsRptSpec(Args.Strings(count - 1))) {
    if (IsRptSpec(Args.Strings(count - 2))) {
      TFileSessionData data;
      data.Specs[fsLeft] = Args.Strings(count - 2);
      data.Specs[fsRight] = Args.Strings(count - 1);
      // The session class is read back after this call, which is given the specs and the folder
      // session to work from.
      FileDataNew(data, FSession.get());
      found = data.SessionClass;
    } else {
      found = SavedFileSessionClass(Args.Strings(count - 1));
      if (!found) RaiseUnexpectedArg(Args.Strings(count - 1));
    }
  } else {
    bool first = true;
    for (const TFileInEntryArray& entries : FSession->GetSelectedEntryArrays()) {
      TFileSessionData data;
      data.Entries = entries;
      FileDataNew(data, FSession.get());
      // Pairs of different kinds make one mixed report.
      if (!first && data.SessionClass != found)
        throw EScriptError(Format(VtLoadResString(SScriptReportNotBuilt), {std::string("mixed")}));
      // Each pair is compared with the one before it, so text, text, hex stops at the third pair,
      // before any report is started.
      found = data.SessionClass;
      first = false;
    }
  }
  // found is still null when nothing is selected, and the command is then a text report, as it is
  // for a class not listed here.
  const std::string command = !found                                ? "text-report"
                              : found == HexCompareSessionClass     ? "hex-report"
                              : found == MediaCompareSessionClass   ? "media-report"
                              : found == PixCompareSessionClass     ? "picture-report"
                              : found == TableCompareSessionClass   ? "table-report"
                                                                    : "text-report";
  // The arguments are passed on whole; CmdFileReportKind looks at the trailing specs again and
  // takes them off itself.
  CmdFileReportKind(command, Args);
}

void TDirScriptEngine::CmdFileReportKind(const std::string& Command, const TVtStringList& Args)
{
  const TReportScriptKind& kind = ReportKind(Command);
  CheckArgCount(Args, 2, -1);
  TDvReport report(this, *kind.StateClass);
  // A copy, because the trailing specs are removed before CmdReportEx, which would refuse them as
  // leftover arguments.
  TVtStringList args;
  args.AddStrings(Args);
  std::vector<std::string> compared;
  // Declared outside the branch because the report is initialised with this session and is written
  // only by the last call of the method.
  std::unique_ptr<TSession> session;
  if (IsRptSpec(args.Strings(args.Count() - 1))) {
    // Files named in the arguments need a kind with a session class and a session report state;
    // for other kinds the extra specs count as too many arguments.
    auto* state = dynamic_cast<TSessionReportState*>(&report.State());
    if (!state || !kind.SessionClass || !*kind.SessionClass) throw ESyntaxError(VtLoadResString(SScriptTooManyArgs));
    // Held by value, since the entry it comes from is deleted on the next line.
    const std::string last = args.Strings(args.Count() - 1);
    args.Delete(args.Count() - 1);
    if (args.Count() > 0 && IsRptSpec(args.Strings(args.Count() - 1))) {
      const TFileStringArray specs{args.Strings(args.Count() - 1), last};
      args.Delete(args.Count() - 1);
      session = CreateViewlessFileSession(*kind.SessionClass, nullptr, specs);
      for (const TFileSide side : {fsLeft, fsRight}) static_cast<TFileSession&>(*session).SetSpecs(side, specs[side]);
    } else {
      // A saved file comparison of the kind.
      TVtXMLElement* node = nullptr;
      // The lookup is limited to the kind's own class, so the name of a saved comparison of
      // another kind is refused.
      if (!SessionManagerAssigned() || SessionManager().NameToNode(last, node, *kind.SessionClass) != snFound)
        throw ESyntaxError(VtLoadResString(SScriptTooManyArgs));
      session = CreateViewlessFileSession(*kind.SessionClass, nullptr, {});
      session->Open(node);
    }
    auto& file = static_cast<TFileSession&>(*session);
    // Read from the session rather than from the arguments, so the files of a saved comparison are
    // covered too. They are normalised in the same way as the target they are checked against.
    for (const TFileSide side : {fsLeft, fsRight}) compared.push_back(VtNormalizeFilename(file.GetSpecs(side), false));
    state->Apply(file);
    // The comparison runs in a context of its own and must have finished before the report is
    // initialised; CmdReportEx makes a separate one for the output.
    TJobContext context(this);
    std::string error;
    const bool ok = file.Generate(&context, genCompareFull, error);
    context.Run();
    context.WaitFor();
    // Both sides are looked at before giving up, so that two unreadable files give two warnings.
    bool sideFailed = false;
    for (const TFileSide side : {fsLeft, fsRight})
      if (const TFileContent* content = file.GetCon(side); content && !content->ErrorMsg().empty()) {
        FLog->Add(content->ErrorMsg(), lmtWarning);
        sideFailed = true;
      }
    // A refusal by Generate, an error in either file's content and a failed job each stop the
    // report before its target is touched.
    if (!ok || sideFailed || context.Status() == jcsError) {
      if (!error.empty()) FLog->Add(error, lmtWarning);
      throw ESpecError(VtLoadResString(SScriptReportFailed));
    }
    report.Init(&file);
  } else {
    std::vector<TReportChild> children;
    for (const TFileInEntryArray& entries : FSession->GetSelectedEntryArrays()) {
      children.push_back({entries[0], entries[1], entries[2], 0});
      // The paths are gathered for every entry of the pair while the entries are at hand; those
      // without a local file add an empty path.
      for (const TDvEntryRef& entry : entries) compared.push_back(ComparedPath(entry.get()));
    }
    report.InitChild(*FSession, std::move(children));
  }
  // The list is complete by now, so the callback only hands out a copy of it.
  CmdReportEx(report, kind, args, [&compared] { return compared; });
}
