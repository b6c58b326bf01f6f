// An FTP folder of 100,000 files loaded into entries against curl's LIST of
// the same folder, from vsftpd on 127.0.0.1 (inetd mode under the tests'
// listener, started when the driver prepares the folder, anonymous logins,
// plain FTP, passive). Ours logs in with the FTP resource's connection and
// lists the folder into the entry tree (LIST, parsed, names checked, times
// and modes set); curl writes the raw listing. Each side reports the number
// of files it saw.
#include "BenchSupport.h"
#include "DvAdminPolicies.h"
#include "DvProfiles.h"
#include "FtpBenchSupport.h"
#include "VfsEntryImpl.h"
#include "VfsFtpProfile.h"
#include "VfsFtpResourceImpl.h"
#include "VtFileAPI.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int FileCount = 100000;

void Prepare(const std::string& Folder)
{
  VtForceDirs(Folder + "/root/dir");
  VtForceDirs(Folder + "/empty");
  for (int i = 0; i < FileCount; ++i) {
    const std::string name = Folder + "/root/dir/file-" + std::to_string(i) + ".txt";
    const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot make " + name);
    ::close(fd);
  }
  StartVsftpd(FTP_BENCH_INETD_LISTENER, Folder, "vsftpd",
              "listen=NO\nlisten_ipv6=NO\nrun_as_launching_user=YES\nseccomp_sandbox=NO\n"
              "anonymous_enable=YES\nno_anon_password=YES\nlocal_enable=NO\nsecure_chroot_dir=" +
                  Folder + "/empty\nanon_root=" + Folder + "/root\n");
}

// Lines of a file that hold a listed file.
std::string CountListed(const std::string& Path)
{
  const std::string text = ReadWholeFile(Path);
  std::size_t count = 0;
  for (std::size_t at = text.find(" file-"); at != std::string::npos; at = text.find(" file-", at + 1)) ++count;
  return std::to_string(count);
}

std::string UrlOf(const std::string& Folder)
{
  return "ftp://127.0.0.1:" + std::to_string(PortOf(Folder, "vsftpd")) + "/";
}

std::string LoadIntoEntries(const std::string& Folder)
{
  TDvAdminPolicies policies(Folder + "/no-policies");
  VfsFtpRegisterProfileKinds(policies);
  ProfileManager = std::make_unique<TProfileManager>();
  ProfileManager->SetPolicies(&policies);
  FtpDefaultProfile = std::make_unique<TFtpDefaultProfile>();
  FtpDefaultProfile->Open();
  ProfileManager->InstanceAdd(FtpDefaultProfile.get());
  auto root = TVfsEntry::CreateRoot(CreateFtpResource(CreateFtpProfileFromSpec(UrlOf(Folder))), "ftp");
  auto& resource = *static_cast<TVfsFtpResource*>(root->Resource());
  resource.FtpProfile().Listing().SetListOptions({});
  const std::unique_ptr<TJobConnection> connection = resource.CreateConnection();
  resource.OpenConnection(connection.get(), nullptr);
  const IVfsEntryExRef dir = resource.CreateEntriesForPath(root.get(), resource.InitialDir() + "/dir");
  bool recursive = false;
  resource.LoadDir(connection.get(), nullptr, dir.get(), recursive);
  int count = 0;
  const IVfsEnumEntriesExRef children = dir->EnumChildren(false);
  IVfsEntryExRef child;
  while (children->Next(child)) ++count;
  resource.CloseConnection(connection.get());
  return std::to_string(count);
}

std::vector<TBenchCase> Cases(const std::string& Folder)
{
  const std::string listing = Folder + "/curl-listing.txt";
  return {TBenchCase{"LIST of 100,000 files into entries/curl",
                     {.Run = [=](TBenchTimer&) { return LoadIntoEntries(Folder); }},
                     {.Command = {"curl", "-s", "--ftp-pasv", "-o", listing, UrlOf(Folder) + "dir/"},
                      .Result = [=](const std::string&) { return CountListed(listing); }},
                     false}};
}

}  // namespace

int main(int argc, char** argv)
{
  return BenchMain(argc, argv, Prepare, Cases);
}
