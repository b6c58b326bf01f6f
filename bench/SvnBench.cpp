// A Subversion folder of 10,000 files listed into entries against the bare
// "svn list --xml", and a 64 MiB file read through the resource against the
// bare "svn cat", from svnserve on 127.0.0.1 (inetd mode under the tests'
// listener, anonymous reads). Ours runs the same client through the
// resource: the argument vector, the XML read into entries, the content into
// memory. Each side reports the number of entries, or the file's size and
// CRC-32.
#include "BenchSupport.h"
#include "DvAdminPolicies.h"
#include "DvProfiles.h"
#include "FtpBenchSupport.h"
#include "VfsEntryImpl.h"
#include "VfsSvn.h"
#include "VtCRC.h"
#include "VtFileAPI.h"
#include "VtStreams.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int FileCount = 10000;
constexpr std::size_t BigSize = 64u << 20;

void Run(const std::string& ACommand)
{
  if (std::system((ACommand + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + ACommand);
}

void Prepare(const std::string& Folder)
{
  VtForceDirs(Folder + "/src/dir");
  for (int i = 0; i < FileCount; ++i) WriteWholeFile(Folder + "/src/dir/file-" + std::to_string(i) + ".txt", "x");
  std::string big(BigSize, '\0');
  std::mt19937 random(7);
  for (char& c : big) c = static_cast<char>(random());
  WriteWholeFile(Folder + "/src/big.bin", big);
  Run("svnadmin create '" + Folder + "/repo'");
  Run("svn import -q --username bench -m one '" + Folder + "/src' 'file://" + Folder + "/repo'");
  std::remove((Folder + "/repo/conf/svnserve.conf").c_str());
  WriteWholeFile(Folder + "/repo/conf/svnserve.conf", "[general]\nanon-access = read\n");
  StartInetdServer(FTP_BENCH_INETD_LISTENER, Folder, "svnserve", {"/usr/bin/svnserve", "-i", "-r", Folder});
}

std::string UrlOf(const std::string& Folder)
{
  return "svn://127.0.0.1:" + std::to_string(PortOf(Folder, "svnserve")) + "/repo";
}

std::string Digest(std::string_view Bytes)
{
  return std::to_string(Bytes.size()) + " " + std::to_string(CRC32Bit(Bytes));
}

std::string CountEntries(const std::string& Xml)
{
  std::size_t count = 0;
  for (std::size_t at = Xml.find("<name>"); at != std::string::npos; at = Xml.find("<name>", at + 1)) ++count;
  return std::to_string(count);
}

// The resource on the URL of Path below the repository.
template <class TWork>
std::string WithResource(const std::string& Folder, const std::string& Path, const TWork& Work)
{
  TDvAdminPolicies policies(Folder + "/no-policies");
  ProfileManager = std::make_unique<TProfileManager>();
  ProfileManager->SetPolicies(&policies);
  const std::string spec = "svn://127.0.0.1:" + std::to_string(PortOf(Folder, "svnserve")) + "/repo/" + Path;
  auto root = TVfsEntry::CreateRoot(CreateSvnResource(CreateSvnProfileFromSpec(spec)), "svn");
  auto& svn = *static_cast<TVfsSVNResource*>(root->Resource());
  std::string remaining;
  const IVfsEntryExRef entry = svn.GetEntry(nullptr, nullptr, root.get(), spec, remaining);
  std::string result = Work(svn, entry.get());
  root->DestroyRoot();
  return result;
}

std::vector<TBenchCase> Cases(const std::string& Folder)
{
  const auto list = [=](TBenchTimer&) {
    return WithResource(Folder, "dir", [](TVfsSVNResource& ASvn, IVfsEntryEx* ADir) {
      bool recursive = false;
      ASvn.LoadDir(nullptr, nullptr, ADir, recursive);
      int count = 0;
      const IVfsEnumEntriesExRef children = ADir->EnumChildren(false);
      IVfsEntryExRef child;
      while (children->Next(child)) ++count;
      return std::to_string(count);
    });
  };
  const auto cat = [=](TBenchTimer&) {
    return WithResource(Folder, "big.bin", [](TVfsSVNResource& ASvn, IVfsEntryEx* AFile) {
      TMemoryStream out;
      ASvn.GetStream(nullptr, nullptr, AFile, &out);
      return Digest(std::string_view(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.Size())));
    });
  };
  return {TBenchCase{"svn list of 10,000 entries into entries/svn list --xml",
                     {.Run = list},
                     {.Command = {"svn", "list", "--xml", "--non-interactive", "--", UrlOf(Folder) + "/dir@"},
                      .Result = CountEntries},
                     false},
          TBenchCase{"svn cat of 64 MiB into memory/svn cat",
                     {.Run = cat},
                     {.Command = {"svn", "cat", "--non-interactive", "--", UrlOf(Folder) + "/big.bin@"},
                      .Result = [](const std::string& APrinted) { return Digest(APrinted); }},
                     false}};
}

}  // namespace

int main(int argc, char** argv)
{
  return BenchMain(argc, argv, Prepare, Cases);
}
