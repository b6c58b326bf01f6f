// A child for the kill tests: runs one file operation through the real jobs
// of the file system and is killed at some moment of it. Once everything is
// set up and the operation starts it writes one byte to its standard output,
// so the test knows when to start its clock. Exits 0 once the operation
// succeeded, else 1 with the error on standard error.
//
//   copy SOURCE FOLDER NAME       a local copy to the name NAME of FOLDER
//   move SOURCE FOLDER NAME       a move (across volumes: copy, then delete)
//   save FOLDER NAME DATA         a new file written through the manager's
//                                 write stream (as a session saves), with
//                                 the bytes of the file DATA
//   unarc ARCHIVE MEMBER FOLDER   a move of a member out of an archive
#include "VfsArchiveZip.h"
#include "VfsCopyJobs.h"
#include "VfsEntryImpl.h"
#include "VfsLocalResourceImpl.h"
#include "VfsManagerFiles.h"
#include "VfsManagerImpl.h"
#include "VtFileAPI.h"
#include "VtStreams.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

void KillHelperStarted()
{
  const char byte = '!';
  if (write(STDOUT_FILENO, &byte, 1) != 1) std::perror("write");
}

// Runs AContext's jobs to their end; the error of AJob, "" on success.
std::string KillHelperFinish(TJobContext& AContext, TJob* AJob)
{
  AContext.Run();
  AContext.WaitFor();
  return AJob->Status() == jsSuccess ? std::string() : AJob->ErrorMessage() + " ";
}

}  // namespace

int main(int argc, char** argv)
{
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() != 4) {
    std::fprintf(stderr, "usage: %s copy|move|save|unarc ARG ARG ARG\n", argv[0]);
    return 2;
  }
  const std::vector<int> kinds = VfsRegisterZipArchiveKinds(*VfsManager());
  auto resource = std::make_unique<TVfsLocalResource>();
  TVfsLocalResource* local = resource.get();
  TVfsRef<TVfsEntry> root = TVfsEntry::CreateRoot(std::move(resource), "/");
  auto entry = [&](const std::string& APath) {
    std::string rest;
    IVfsEntryExRef found = local->GetEntry(nullptr, nullptr, root.get(), APath, rest);
    if (!rest.empty()) throw EVtException("not found: " + APath);
    return found;
  };
  std::string error;
  try {
    TJobContext context(nullptr);
    const std::string& op = args[0];
    if (op == "copy" || op == "move") {
      const IVfsEntryExRef source = entry(args[1]);
      const IVfsEntryExRef folder = entry(args[2]);
      TJob* job = op == "copy"
                      ? static_cast<TJob*>(
                            context.MakeJob<TVfsCopyToJob>(source.get(), folder.get(), args[3], TVfsCopyToOptions()))
                      : context.MakeJob<TVfsMoveToJob>(source.get(), folder.get(), args[3], TVfsCopyToOptions());
      KillHelperStarted();
      error = KillHelperFinish(context, job);
    } else if (op == "save") {
      const IVfsEntryExRef folder = entry(args[1]);
      const std::string data = [&] {
        TVtFileStream in(args[3], fmOpenRead);
        return VtReadRest(in);
      }();
      KillHelperStarted();
      TVfsGetWriteStreamJob* job = VfsManager()->GetWriteStream(&context, folder.get(), args[2], {});
      error = KillHelperFinish(context, job);
      if (error.empty()) {
        std::unique_ptr<TVfsWriteStream> stream = job->TakeStream();
        // In pieces, as a session's save writes its lines.
        constexpr std::size_t Piece = 64 * 1024;
        for (std::size_t done = 0; done < data.size(); done += Piece)
          stream->WriteBuffer(data.data() + done, static_cast<std::int64_t>(std::min(Piece, data.size() - done)));
        TJob* commit = VfsManager()->FinishStreamWrite(std::move(stream));
        error = KillHelperFinish(context, commit);
      }
    } else if (op == "unarc") {
      const IVfsEntryExRef host = entry(args[1]);
      TJob* listing = host->EnumChildren(&context, false);
      error = KillHelperFinish(context, listing);
      IVfsEntryExRef member;
      if (error.empty() && !host->FindChild(args[2], member, false)) error = "no member " + args[2];
      if (error.empty()) {
        const IVfsEntryExRef folder = entry(args[3]);
        TJob* job = context.MakeJob<TVfsMoveToJob>(member.get(), folder.get(), args[2], TVfsCopyToOptions());
        KillHelperStarted();
        error = KillHelperFinish(context, job);
      }
    } else {
      error = "unknown operation " + op;
    }
  } catch (const Exception& E) {
    error = E.Message();
  }
  local->Finalize();
  root->DestroyRoot();
  VfsUnregisterZipArchiveKinds(*VfsManager(), kinds);
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
