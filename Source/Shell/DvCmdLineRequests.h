// The requests a command line's paths make: a folder or a file comparison,
// several files to edit, a quick compare or an automatic merge answered by
// an exit code, each comparison registered with the launcher that waits.
//
// The builders read the run's request record (TDvCmdLineRequest), never the
// arguments. Paths and path values are made absolute by
// DvNormalizeCmdLinePath before the file-or-folder rules and again in the
// builders. Archive names and the snapshot kind come from the VFS manager's
// kinds (ArchiveMasks, GetArchiveResourceName), the ones that open archives.
// Whatever needs a window goes to the window seam (DvShellWindows): the
// folder view, -edit, the Quick Compare dialog, a file view and the review
// of a conflicting automatic merge. A quick compare copies standard input or
// a named pipe into a private temporary file first (the quick compare reads
// files; sessions read pipes themselves). A quick compare or merge that
// fails writes why to the message receiver (stderr headless): the merge says
// the cause it met (GenerateMergeOutput), a quick compare its job's error or
// else the side that is missing, empty or a folder. A request answered at
// once (a quick compare, an automatic merge without review) decrements
// DvInProcessCmdLine itself before DvTerminateIfDone, so the veto lets the
// program end.
#pragma once

#include "DvCmdLineArgs.h"
#include "DvExitCodes.h"

#include <functional>
#include <string>
#include <vector>

struct TDirSessionData;
struct TFileSessionData;

// One run of DvProcessCmdLine as the builders see it: the request, parsed
// once, and the converter of its launcher's exit code.
struct TDvCmdLineRun {
  TDvCmdLineRun(const TDvCmdLineArgs& Args, TDvExitCodeConvertFunc AConverter = nullptr)
      : Request(Args), Converter(AConverter)
  {
  }
  TDvCmdLineRun(const TDvCmdLineRequest& ARequest, TDvExitCodeConvertFunc AConverter)
      : Request(ARequest), Converter(AConverter)
  {
  }

  const TDvCmdLineRequest Request;
  TDvExitCodeConvertFunc Converter = nullptr;
  // A comparison of this run took charge of the launcher's exit code.
  bool Registered = false;
};

// How a builder ended: the caller goes on to its closing step, or the
// request was answered at once (the builder did all that was left).
enum TDvRequestEnd { dreClose, dreAnswered };

// Whether a group of views is open (a new comparison then joins it instead
// of showing the Quick Compare dialog); the GUI sets it. Unset: none.
extern std::function<bool()> DvCmdLineGroupedViewOpen;

// A path or path value of a command line made absolute: "~" and "~/..."
// start at the home folder, a relative path at the current folder, "." and
// ".." segments go. Every other byte is kept ("$", quotes, blanks, bytes that
// are not UTF-8; a leading "~name" is a file name, not a user's home);
// pseudo-specs ("stdin://", ...) and empty paths stay as they are.
std::string DvNormalizeCmdLinePath(const std::string& Path);

// A mixture of file and folder paths made absolute (DvNormalizeCmdLinePath)
// and consistent, sides kept: with both an existing file and a folder among
// them, a folder that holds the first file's name becomes that file, else
// every file becomes its folder.
void NormalizeCmdLinePaths(std::vector<std::string>& Paths);
// True when Specs is empty or any of them opens as a container.
bool VfsSpecsAreDirs(const std::vector<std::string>& Specs);

// The launcher registration of a run, before anything is opened: the
// records' LauncherId is the request's launcher (its converter registered
// once), or DvProcessExitCodeReceiver when neither a launcher nor a main
// window is there; Run.Registered is set.
void InitDvcliValues(TDvCmdLineRun& Run, TFileSessionData& FileData, TDirSessionData& DirData);

// The builders take the paths absolute, as NormalizeCmdLinePaths leaves them
// (they make them so again for a request that did not pass there).
// A folder comparison of the paths, opened through DvShellWindows.
TDvRequestEnd DvCmdLineFolderRequest(TDvCmdLineRun& Run, const std::vector<std::string>& Paths);
// Text Edit views (-edit), a quick compare (-qc) or an automatic merge
// (-automerge) answered by an exit code, or a file comparison opened through
// DvShellWindows. A quick compare and an automatic merge that needs no
// review answer dreAnswered: the exit code is delivered, DvInProcessCmdLine
// is decremented and DvTerminateIfDone was asked.
TDvRequestEnd DvCmdLineFileRequest(TDvCmdLineRun& Run, const std::vector<std::string>& Paths);
