// Archives through the virtual file system against the archivers' own tools:
// - zip-open/unzip -Z1: a zip of 100,000 small files in 10 x 10 folders
//   (made by zip at bench time) opened as a folder: the zip kinds registered
//   with the manager, the archive's entry found, its inner tree loaded by a
//   listing job and every name of it read, against `unzip -Z1` listing the
//   archive's names into a file. Both lists must hold the same names.
// - targz-read/tar -xzOf: a 1 GiB member of pseudo-random text lines in a
//   tar.gz (made by tar at bench time, behind a small member) read through the
//   archive resource's GetStream into a stream that only counts and sums what
//   it gets, against `tar -xzOf ARCHIVE MEMBER > /dev/null`. The archive is
//   listed before our clock starts (opening it is the first case's work);
//   the count and CRC-32 of our bytes must match what tar extracts.
// - squashfs-open/7zz l: a SquashFS image of 10,000 small files in 100
//   folders (made by mksquashfs at bench time) opened as a folder through
//   the kinds read with the 7-Zip program, every name of its inner tree
//   read, against `7zz l -slt -ba` listing it into a file. Both lists must
//   hold the same names.
// Both sides are timed in process: ours from the first job, the peer's from
// starting its program to its exit.
#include "BenchSupport.h"
#include "DvJobs.h"
#include "VfsArchive7zz.h"
#include "VfsArchiveZip.h"
#include "VfsJobs.h"
#include "VfsManagerImpl.h"
#include "VtFileAPI.h"
#include "VtStreams.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int ArcBenchTopFolders = 10;
constexpr int ArcBenchSubFolders = 10;
constexpr int ArcBenchFilesPerFolder = 1000;
constexpr std::int64_t ArcBenchMemberSize = std::int64_t(1) << 30;
const char* const ArcBenchMember = "data/big.txt";

// The folder ADir with AFiles small text files "f0.txt", "f1.txt", ...
void ArcBenchWriteFolder(const std::string& ADir, int AFiles)
{
  if (!VtCreateDir(ADir)) throw std::runtime_error("cannot make " + ADir);
  for (int f = 0; f < AFiles; ++f) {
    const std::string text = "file " + std::to_string(f) + " of " + ADir + "\n";
    WriteGeneratedFile(ADir + "/f" + std::to_string(f) + ".txt", static_cast<std::int64_t>(text.size()),
                       [&text](std::string& Data) { Data += text; });
  }
}

void ArcBenchWriteZip(const std::string& Folder)
{
  const std::string tree = Folder + "/ztree";
  if (!VtCreateDir(tree)) throw std::runtime_error("cannot make " + tree);
  for (int t = 0; t < ArcBenchTopFolders; ++t) {
    const std::string top = tree + "/t" + std::to_string(t);
    if (!VtCreateDir(top)) throw std::runtime_error("cannot make " + top);
    for (int s = 0; s < ArcBenchSubFolders; ++s)
      ArcBenchWriteFolder(top + "/s" + std::to_string(s), ArcBenchFilesPerFolder);
  }
  if (RunPeer({"sh", "-c", "cd \"$0\" && zip -qr ../many.zip .", tree}) != 0)
    throw std::runtime_error("zip could not make the archive");
  if (RunPeer({"rm", "-rf", tree}) != 0) throw std::runtime_error("cannot remove " + tree);
}

// Lines of random words, about a third of their size when gzipped.
void ArcBenchWriteTarGz(const std::string& Folder)
{
  const std::string tree = Folder + "/ttree";
  if (!VtCreateDir(tree) || !VtCreateDir(tree + "/data")) throw std::runtime_error("cannot make " + tree);
  WriteGeneratedFile(tree + "/data/small.txt", 6, [](std::string& Data) { Data += "small\n"; });
  static const char* const Words[] = {"alpha", "beta",   "gamma", "delta",   "merge", "compare", "folder", "file",
                                      "line",  "text",   "value", "setting", "window", "result", "left",   "right",
                                      "sync",  "archive", "entry", "stream", "job",   "commit", "batch",  "item"};
  std::uint32_t seed = 7;
  WriteGeneratedFile(tree + "/" + ArcBenchMember, ArcBenchMemberSize, [&seed](std::string& Data) {
    for (int i = 0; i < 256; ++i) {
      seed = seed * 1664525u + 1013904223u;
      Data += Words[(seed >> 8) % std::size(Words)];
      Data += (seed >> 20) % 10 == 0 ? '\n' : ' ';
    }
  });
  if (RunPeer({"sh", "-c", "cd \"$0\" && tar -czf ../big.tar.gz data/small.txt data/big.txt", tree}) != 0)
    throw std::runtime_error("tar could not make the archive");
  if (RunPeer({"rm", "-rf", tree}) != 0) throw std::runtime_error("cannot remove " + tree);
}

constexpr int ArcBenchImageFolders = 100;
constexpr int ArcBenchImageFilesPerFolder = 100;

void ArcBenchWriteSquashFs(const std::string& Folder)
{
  const std::string tree = Folder + "/qtree";
  if (!VtCreateDir(tree)) throw std::runtime_error("cannot make " + tree);
  for (int d = 0; d < ArcBenchImageFolders; ++d)
    ArcBenchWriteFolder(tree + "/d" + std::to_string(d), ArcBenchImageFilesPerFolder);
  if (RunPeer({"mksquashfs", tree, Folder + "/many.squashfs", "-quiet", "-noappend", "-all-root"}) != 0)
    throw std::runtime_error("mksquashfs could not make the image");
  if (RunPeer({"rm", "-rf", tree}) != 0) throw std::runtime_error("cannot remove " + tree);
}

void ArcBenchPrepare(const std::string& Folder)
{
  ArcBenchWriteZip(Folder);
  ArcBenchWriteTarGz(Folder);
  ArcBenchWriteSquashFs(Folder);
}

void ArcBenchWait(TJobContext& AContext)
{
  AContext.Run();
  if (!AContext.WaitFor()) throw std::runtime_error(AContext.ErrorMessage());
}

IVfsEntryExRef ArcBenchResolve(TJobContext& AContext, const std::string& ASpec)
{
  auto* job = AContext.MakeJob<TVfsGetEntryJob>(ASpec);
  job->Run();
  ArcBenchWait(AContext);
  IVfsEntryExRef entry = job->Entry();
  if (!entry) throw std::runtime_error("cannot resolve " + ASpec);
  if (!entry->Resource()) throw std::runtime_error(ASpec + " does not open as an archive");
  return entry;
}

// Loads an archive's inner tree with one listing job.
IVfsEntryExRef ArcBenchOpen(TJobContext& AContext, const std::string& AArchive)
{
  const IVfsEntryExRef host = ArcBenchResolve(AContext, AArchive);
  host->EnumChildren(&AContext, false);
  ArcBenchWait(AContext);
  return host;
}

// Every path of the inner tree, a folder's with a trailing "/", one a line
// (unzip -Z1's form).
std::string ArcBenchNames(IVfsEntryEx* AHost)
{
  std::string names;
  std::vector<std::pair<IVfsEntryExRef, std::string>> todo{{AHost, ""}};
  while (!todo.empty()) {
    auto [folder, prefix] = todo.back();
    todo.pop_back();
    const IVfsEnumEntriesExRef children = folder->EnumChildren(false);
    IVfsEntryExRef child;
    while (children->Next(child)) {
      std::string path = prefix + child->Name();
      if (child->IsDir()) {
        path += '/';
        todo.emplace_back(child, path);
      }
      names += path;
      names += '\n';
    }
  }
  return names;
}

// The names of a list in sorted order, counted and summed.
std::string ArcBenchNameDigest(const std::string& APrinted)
{
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < APrinted.size()) {
    std::size_t end = APrinted.find('\n', start);
    if (end == std::string::npos) end = APrinted.size();
    if (end > start) names.push_back(APrinted.substr(start, end - start));
    start = end + 1;
  }
  std::sort(names.begin(), names.end());
  uLong crc = crc32_z(0, nullptr, 0);
  for (const std::string& name : names) {
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(name.data()), name.size());
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>("\n"), 1);
  }
  char text[64];
  std::snprintf(text, sizeof text, "%zu names, CRC %08lx", names.size(), crc);
  return text;
}

std::string ArcBenchByteDigest(std::int64_t ABytes, uLong ACrc)
{
  char text[64];
  std::snprintf(text, sizeof text, "%lld bytes, CRC %08lx", static_cast<long long>(ABytes), ACrc);
  return text;
}

// Keeps nothing of what is written: counts and sums it.
class TArcBenchSumStream : public TStream {
public:
  std::int64_t Read(void*, std::int64_t) override { return 0; }
  std::int64_t Write(const void* Buffer, std::int64_t Count) override
  {
    FCrc = crc32_z(FCrc, static_cast<const Bytef*>(Buffer), static_cast<std::size_t>(Count));
    FPosition += Count;
    FSize = std::max(FSize, FPosition);
    return Count;
  }
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override
  {
    FPosition = Origin == soBeginning ? Offset : Origin == soCurrent ? FPosition + Offset : FSize + Offset;
    return FPosition;
  }
  void SetSize(std::int64_t NewSize) override { FSize = NewSize; }
  std::string Digest() const { return ArcBenchByteDigest(FSize, FCrc); }

private:
  uLong FCrc = crc32_z(0, nullptr, 0);
  std::int64_t FPosition = 0;
  std::int64_t FSize = 0;
};

// Reads an entry's content through its store's GetStream into a stream.
class TArcBenchStreamJob : public TVfsJob {
public:
  TArcBenchStreamJob(TJobContext* AContext, IVfsEntryEx* AEntry, TStream* AStream)
      : TVfsJob(AContext, AEntry->HostResource()), FEntry(AEntry), FStream(AStream)
  {
  }

protected:
  void Execute(TJobConnection* AConnection) override
  {
    GetResource()->GetStream(AConnection, this, FEntry.get(), FStream);
  }

private:
  IVfsEntryExRef FEntry;
  TStream* FStream;
};

std::string ArcBenchOpenZip(const std::string& Folder, TBenchTimer& Timer)
{
  VfsRegisterZipArchiveKinds(*VfsManager());
  TJobContext context(nullptr);
  Timer.Start();
  const IVfsEntryExRef host = ArcBenchOpen(context, Folder + "/many.zip");
  return ArcBenchNames(host.get());
}

std::string ArcBenchOpenSquashFs(const std::string& Folder, TBenchTimer& Timer)
{
  if (VfsRegister7zzKinds().empty()) throw std::runtime_error("7zz is not installed");
  TJobContext context(nullptr);
  Timer.Start();
  const IVfsEntryExRef host = ArcBenchOpen(context, Folder + "/many.squashfs");
  return ArcBenchNames(host.get());
}

// The names "7zz l -slt" printed into AFile, a folder's with a trailing "/".
std::string ArcBench7zzNames(const std::string& AFile)
{
  std::string names;
  for (const TVfs7zzItem& item : Vfs7zzParseListing(ReadWholeFile(AFile)))
    names += item.Path + (item.IsDir ? "/\n" : "\n");
  return names;
}

std::string ArcBenchReadMember(const std::string& Folder, TBenchTimer& Timer)
{
  VfsRegisterZipArchiveKinds(*VfsManager());
  TJobContext context(nullptr);
  const IVfsEntryExRef host = ArcBenchOpen(context, Folder + "/big.tar.gz");
  IVfsEntryExRef entry = host;
  for (const char* name : {"data", "big.txt"}) {
    IVfsEntryExRef child;
    if (!entry->FindChild(name, child, false)) throw std::runtime_error(std::string("no ") + ArcBenchMember);
    entry = child;
  }
  TArcBenchSumStream sink;
  Timer.Start();
  context.MakeJob<TArcBenchStreamJob>(entry.get(), &sink)->Run();
  ArcBenchWait(context);
  return sink.Digest();
}

// The count and CRC-32 of what tar extracts of the member, found once per
// driver (outside every timed run).
std::string ArcBenchPeerMemberDigest(const std::string& Folder)
{
  static std::string digest;
  if (!digest.empty()) return digest;
  const std::string command = "tar -xzOf '" + Folder + "/big.tar.gz' " + ArcBenchMember;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run tar");
  std::vector<char> buffer(1 << 20);
  uLong crc = crc32_z(0, nullptr, 0);
  std::int64_t bytes = 0;
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(buffer.data()), n);
    bytes += static_cast<std::int64_t>(n);
  }
  if (::pclose(pipe) != 0) throw std::runtime_error("tar could not extract " + std::string(ArcBenchMember));
  digest = ArcBenchByteDigest(bytes, crc);
  return digest;
}

std::vector<TBenchCase> ArcBenchCases(const std::string& Folder)
{
  TBenchCase open{"zip-open/unzip -Z1",
                  {.Run = [Folder](TBenchTimer& Timer) { return ArcBenchOpenZip(Folder, Timer); },
                   .Result = ArcBenchNameDigest},
                  {.Run =
                       [Folder](TBenchTimer& Timer) {
                         // Into a file: unzip writes each name with a call of
                         // its own, which a pipe would make dearer.
                         Timer.Start();
                         if (RunPeer({"sh", "-c", "exec unzip -Z1 \"$0\" > \"$1\"", Folder + "/many.zip",
                                      Folder + "/peer-names.txt"}) != 0)
                           throw std::runtime_error("unzip could not list the archive");
                         return std::string();
                       },
                   .Result =
                       [Folder](const std::string&) {
                         return ArcBenchNameDigest(ReadWholeFile(Folder + "/peer-names.txt"));
                       }},
                  true};
  TBenchCase read{"targz-read/tar -xzOf",
                  {.Run = [Folder](TBenchTimer& Timer) { return ArcBenchReadMember(Folder, Timer); }},
                  {.Run =
                       [Folder](TBenchTimer& Timer) {
                         Timer.Start();
                         if (RunPeer({"tar", "-xzOf", Folder + "/big.tar.gz", ArcBenchMember}) != 0)
                           throw std::runtime_error("tar could not extract the member");
                         return std::string();
                       },
                   .Result = [Folder](const std::string&) { return ArcBenchPeerMemberDigest(Folder); }},
                  true};
  TBenchCase image{"squashfs-open/7zz l",
                   {.Run = [Folder](TBenchTimer& Timer) { return ArcBenchOpenSquashFs(Folder, Timer); },
                    .Result = ArcBenchNameDigest},
                   {.Run =
                        [Folder](TBenchTimer& Timer) {
                          Timer.Start();
                          if (RunPeer({"sh", "-c", "exec 7zz l -slt -ba -tSquashFS \"$0\" > \"$1\"",
                                       Folder + "/many.squashfs", Folder + "/peer-image.txt"}) != 0)
                            throw std::runtime_error("7zz could not list the image");
                          return std::string();
                        },
                    .Result =
                        [Folder](const std::string&) {
                          return ArcBenchNameDigest(ArcBench7zzNames(Folder + "/peer-image.txt"));
                        }},
                   true};
  return {open, read, image};
}

}  // namespace

int main(int argc, char** argv)
{
  return BenchMain(argc, argv, ArcBenchPrepare, ArcBenchCases);
}
