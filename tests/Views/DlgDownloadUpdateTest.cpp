// The update's download texts and its install into a portable installation
// made in a temporary folder: packages zipped and signed with the openssl
// program, hostile ones written with libarchive, and a bin/duvessa that
// records how it was started.
#include "DlgDownloadUpdate.h"

#include "DvGuiTestSupport.h"
#include "DvSessionAnswers.h"
#include "LclTestSupport.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "TestServers.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "VtFileAPI.h"
#include "VtFileAPIShell.h"
#include "VtScopeGuard.h"
#include "TestZip.h"
#include "VtProcess.h"
#include "VtZipArchive.h"

#include <gtest/gtest.h>

#include <QMessageBox>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Args is a copy, so the program name can be put in front; Args[1] is then the subcommand, such as
// genpkey, which the failure message names. A failed ASSERT leaves only this helper, and its
// caller goes on.
void RunOpenssl(std::vector<std::string> Args)
{
  Args.insert(Args.begin(), "openssl");
  TVtProcessStartInfo info;
  info.Argv = Args;
  info.StdOut = TVtProcessStdio::psNull;
  info.StdErr = TVtProcessStdio::psNull;
  TVtProcess process;
  process.Start(info);
  ASSERT_EQ(process.Wait().ShellStatus(), 0) << Args[1];
}

// Every file, folder and link below Folder with its contents and mode.
std::map<std::string, std::string> TreeOf(const std::string& Folder)
{
  // Keys are paths relative to Folder with their leading slash, such as /README. Two trees compare
  // equal only if no entry was added, lost or changed in contents or mode.
  std::map<std::string, std::string> tree;
  for (const auto& e : std::filesystem::recursive_directory_iterator(Folder)) {
    const std::string path = e.path().string().substr(Folder.size());
    struct stat st;
    ::lstat(e.path().c_str(), &st);
    // The mode goes in as a decimal number that includes the file type, so a regular file with
    // mode 0644 gives "33188:" followed by its contents.
    tree[path] = std::to_string(st.st_mode) + ":" + (e.is_regular_file() ? ReadTestFile(e.path().string()) : "");
  }
  return tree;
}

// Sorted, because a directory is listed in no particular order. Hidden names are included, which
// is how a leftover folder beside the installation is noticed.
std::vector<std::string> NamesIn(const std::string& Folder)
{
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(Folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The mode is set after writing, since the scripts have to be executable to be started.
void WriteProgram(const std::string& Path, const std::string& Text)
{
  WriteTestFile(Path, Text);
  ::chmod(Path.c_str(), 0755);
}

}  // namespace

class InstallUpdateTest : public ::testing::Test {
protected:
  InstallUpdateTest()
  {
    // Two key pairs: "key" is the one an installation is configured with, "other" makes a
    // well-formed key that does not match the signature.
    for (const char* key : {"key", "other"}) {
      RunOpenssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-out",
                  FFolder.File(std::string(key) + ".pem")});
      RunOpenssl({"pkey", "-in", FFolder.File(std::string(key) + ".pem"), "-pubout", "-out",
                  FFolder.File(std::string(key) + ".pub")});
    }
    // The installation in use, its settings beside the programs.
    std::filesystem::create_directories(Installation() + "/bin");
    for (const char* program : {"duvessa", "duvessa-gui", "dvcli"})
      WriteProgram(Installation() + "/bin/" + program, "#!/bin/sh\nexit 0\n");
    // Settings and sessions lie inside the folder that an update replaces. The new package has
    // neither, so they survive only if the install carries them over.
    WriteTestFile(Installation() + "/bin/DuvessaState.xml", "<state/>");
    std::filesystem::create_directories(Installation() + "/bin/Sessions");
    WriteTestFile(Installation() + "/bin/Sessions/a.dvs", "session");
    WriteTestFile(Installation() + "/README", "old");
    // The new programs: bin/duvessa records its arguments.
    std::filesystem::create_directories(FFolder.File("new/bin"));
    // The script writes its own path and its arguments, one to a line, under a temporary name and
    // then renames it. A test that sees the record therefore finds it complete.
    WriteProgram(FFolder.File("new/bin/duvessa"),
                 "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + Record() + ".part' && mv '" + Record() + ".part' '" +
                     Record() + "'\n");
    WriteProgram(FFolder.File("new/bin/duvessa-gui"), "#!/bin/sh\necho new gui\n");
    WriteProgram(FFolder.File("new/bin/dvcli"), "#!/bin/sh\necho new cli\n");
    WriteTestFile(FFolder.File("new/README"), "new");
    // The package has to be final before it is signed, as the signature covers its bytes.
    VtZipSave(FFolder.File("new"), Package());
    Sign(Package(), "key");
  }

  std::string Installation() const { return FFolder.File("apps/Duvessa"); }
  std::string Package() const { return FFolder.File("duvessa-5.1-linux-x86_64.zip"); }
  std::string Record() const { return FFolder.File("started.txt"); }
  std::string Key(const char* Name) const { return ReadTestFile(FFolder.File(std::string(Name) + ".pub")); }
  // Writes a detached signature beside the file, under its name with .sig added, which is where
  // Install looks for it.
  void Sign(const std::string& File, const char* KeyName)
  {
    RunOpenssl({"dgst", "-sha256", "-sign", FFolder.File(std::string(KeyName) + ".pem"), "-out", File + ".sig", File});
  }
  // Reads the signature at once, so the package has to be signed before this is called. The key is
  // the configured one, which leaves the package's contents as the only thing that can be at
  // fault.
  TUpdateInstall Install(const std::string& PackageFile) const
  {
    return {PackageFile, ReadTestFile(PackageFile + ".sig"), Key("key"), Installation()};
  }

  TTestFolder FFolder;
};

TEST(DownloadUpdateTest, RemainingTimeTexts)
{
  // Longer times are rounded to coarse steps: 150 s is 2.5 minutes but shows 2, while 75 s and 99
  // s, 1.25 and 1.65 minutes, both show 1.5. Exactly 60 s takes the singular, and 0 is shown as 1
  // second.
  const std::pair<int, const char*> cases[] = {{150, "2 Minutes Remaining"}, {99, "1.5 Minutes Remaining"},
                                               {75, "1.5 Minutes Remaining"}, {60, "1 Minute Remaining"},
                                               {30, "30 Seconds Remaining"}, {1, "1 Second Remaining"},
                                               {0, "1 Second Remaining"}, {3000, "50 Minutes Remaining"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(DownloadRemainingText(seconds), text) << seconds;
}

TEST_F(InstallUpdateTest, AGoodSignatureSwapsTheFoldersAndStartsTheNewProgram)
{
  // Taken before the install, to prove later that the folder set aside is the old installation
  // with its contents and modes unchanged.
  const auto old = TreeOf(Installation());
  std::string error;
  ASSERT_TRUE(InstallUpdate(Install(Package()), error)) << error;
  // The new program runs as a process of its own, so its record appears some time after
  // InstallUpdate returned; the wait gives up after 20 seconds.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (::access(Record().c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The first line is the path the program was started by: it runs from the installation's usual
  // place, after the swap, with -postupdate as its only argument.
  EXPECT_EQ(ReadTestFile(Record()), Installation() + "/bin/duvessa\n-postupdate\n");
  EXPECT_EQ(ReadTestFile(Installation() + "/bin/duvessa-gui"), "#!/bin/sh\necho new gui\n");
  EXPECT_EQ(ReadTestFile(Installation() + "/README"), "new");
  // The settings came along; the old installation waits beside it.
  EXPECT_EQ(ReadTestFile(Installation() + "/bin/DuvessaState.xml"), "<state/>");
  EXPECT_EQ(ReadTestFile(Installation() + "/bin/Sessions/a.dvs"), "session");
  EXPECT_EQ(NamesIn(FFolder.File("apps")), (std::vector<std::string>{".Duvessa.previous", "Duvessa"}));
  EXPECT_EQ(TreeOf(PreviousInstallationFolder(Installation())), old);
  // The old installation stays until this separate call, after which only the new one is left.
  EXPECT_TRUE(RemovePreviousInstallation(Installation()));
  EXPECT_EQ(NamesIn(FFolder.File("apps")), std::vector<std::string>{"Duvessa"});
}

TEST_F(InstallUpdateTest, WhatFailsVerificationOrCheckingInstallsNothing)
{
  // Hostile and incomplete packages, each signed with the right key.
  const std::string dotdot = FFolder.File("dotdot.zip"), link = FFolder.File("link.zip"),
                    incomplete = FFolder.File("incomplete.zip"), broken = FFolder.File("broken.zip");
  // The three programs a complete package needs. Each package below departs from this set in one
  // respect, so its error has one cause.
  const TZipMember programs[] = {{.Name = "bin/duvessa", .Data = "#!/bin/sh\n", .Perm = 0755},
                                 {.Name = "bin/duvessa-gui", .Data = "x", .Perm = 0755},
                                 {.Name = "bin/dvcli", .Data = "x", .Perm = 0755}};
  // Unpacked as written, this name would climb out of the folder the package is unpacked into.
  WriteZip(dotdot, {programs[0], programs[1], programs[2], {.Name = "../x", .Data = "outside"}});
  WriteZip(link, {programs[0], programs[1], programs[2], {.Name = "bin/lib", .Type = AE_IFLNK, .LinkTarget = "/etc"}});
  WriteZip(incomplete, {programs[1], programs[2]});
  // The package is complete and passes the checks, but its interpreter does not exist, so the
  // failure comes only when the new program is started. By then the folders have been swapped and
  // must be swapped back.
  WriteZip(broken, {{.Name = "bin/duvessa", .Data = "#!/nonexistent/interpreter\n", .Perm = 0755}, programs[1],
                    programs[2]});
  // Signed before the table is built, because Install reads the signature files there. With valid
  // signatures, these packages can only be refused for what they contain or do.
  for (const std::string& file : {dotdot, link, incomplete, broken}) Sign(file, "key");
  // Gives a genuine signature by the right key, but over other bytes than the package's.
  WriteTestFile(FFolder.File("other.zip"), "another file");
  Sign(FFolder.File("other.zip"), "key");

  struct TCase {
    const char* Name;
    TUpdateInstall Install;
    const char* Error;  // a part of the message
  };
  const TCase cases[] = {
      {"a signature of another file",
       {Package(), ReadTestFile(FFolder.File("other.zip.sig")), Key("key"), Installation()},
       "failed verification"},
      {"signed with another key", {Package(), ReadTestFile(Package() + ".sig"), Key("other"), Installation()},
       "failed verification"},
      {"no signature", {Package(), "", Key("key"), Installation()}, "failed verification"},
      {"no key configured", {Package(), ReadTestFile(Package() + ".sig"), "", Installation()}, "no signing key"},
      {"a member outside the folder", Install(dotdot), "outside"},
      {"a link member", Install(link), "link"},
      {"no bin/duvessa", Install(incomplete), "missing needed files (bin/duvessa)"},
      {"a new program that cannot start: the old installation comes back", Install(broken), "Unable to start"},
  };
  // One snapshot serves all rows: no failure may change the installation, so each row also starts
  // from the same state.
  const auto old = TreeOf(Installation());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string error;
    EXPECT_FALSE(InstallUpdate(c.Install, error));
    EXPECT_NE(error.find(c.Error), std::string::npos) << error;
    EXPECT_EQ(TreeOf(Installation()), old);
    // Neither an unpacked folder nor a set-aside installation may stay behind, also not after the
    // row in which the folders were swapped and swapped back.
    EXPECT_EQ(NamesIn(FFolder.File("apps")), std::vector<std::string>{"Duvessa"});
    EXPECT_NE(::access(FFolder.File("x").c_str(), F_OK), 0);
  }
  // A program started by mistake would write its record a little later, so the check waits a
  // moment first.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_NE(::access(Record().c_str(), F_OK), 0);  // nothing ran
}

TEST_F(InstallUpdateTest, OnlyAnInstallationHoldingItsSettingsIsPortable)
{
  std::string why;
  if (::geteuid() == 0) {
    // Root may write anywhere: never an installation to replace.
    EXPECT_FALSE(IsPortableInstallation(Installation(), Installation() + "/bin", why));
    EXPECT_NE(why.find("root"), std::string::npos) << why;
    // The cases below depend on permission bits, which do not hold root back, so they end here for
    // root.
    return;
  }
  EXPECT_TRUE(IsPortableInstallation(Installation(), Installation() + "/bin", why)) << why;
  // The same installation with its settings kept elsewhere: replacing the folder is then refused,
  // and the reason names the settings.
  EXPECT_FALSE(IsPortableInstallation(Installation(), FFolder.File("config/Duvessa 5"), why));
  EXPECT_NE(why.find("settings"), std::string::npos) << why;
  ::chmod(Installation().c_str(), 0555);
  // Without write permission the folder cannot be replaced. The mode is put back afterwards so
  // that the missing program is the only reason left for the last case.
  EXPECT_FALSE(IsPortableInstallation(Installation(), Installation() + "/bin", why));
  EXPECT_NE(why.find("cannot be written"), std::string::npos) << why;
  ::chmod(Installation().c_str(), 0755);
  ::unlink((Installation() + "/bin/dvcli").c_str());
  EXPECT_FALSE(IsPortableInstallation(Installation(), Installation() + "/bin", why));
  EXPECT_NE(why.find("missing"), std::string::npos) << why;
}

TEST(DownloadUpdateTest, APackageMovesIntoAFolderWithoutFollowingLinks)
{
  TTestFolder folder;
  const std::string downloads = NewDownloadFolder();
  struct stat st;
  ASSERT_EQ(::stat(downloads.c_str(), &st), 0);
  // Only the owner may enter the download folder, so no other user can exchange the package
  // between download and install.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const std::string desktop = folder.File("Desktop");
  std::filesystem::create_directories(desktop);
  WriteTestFile(folder.File("elsewhere"), "keep");
  // A link at the package's name, and one at the next.
  ASSERT_EQ(::symlink(folder.File("elsewhere").c_str(), (desktop + "/pkg.zip").c_str()), 0);
  WriteTestFile(desktop + "/pkg (2).zip", "taken");
  const std::string package = downloads + "/pkg.zip";
  WriteTestFile(package, "package");
  std::string target;
  // A name counts as taken whether a file or a link holds it: pkg.zip is a link and pkg (2).zip a
  // file, so the package becomes pkg (3).zip.
  ASSERT_TRUE(MovePackageToFolder(package, desktop, target));
  EXPECT_EQ(target, desktop + "/pkg (3).zip");
  EXPECT_EQ(ReadTestFile(target), "package");
  // Writing through the link would have replaced this text.
  EXPECT_EQ(ReadTestFile(folder.File("elsewhere")), "keep");
  EXPECT_EQ(ReadTestFile(desktop + "/pkg (2).zip"), "taken");
  EXPECT_NE(::access(package.c_str(), F_OK), 0);
  // A Desktop that is a link is not used: the package stays.
  ASSERT_EQ(::symlink(desktop.c_str(), folder.File("LinkedDesktop").c_str()), 0);
  WriteTestFile(package, "again");
  EXPECT_FALSE(MovePackageToFolder(package, folder.File("LinkedDesktop"), target));
  EXPECT_EQ(ReadTestFile(package), "again");
  // NewDownloadFolder knows nothing of the test's own folder, so its folder has to be removed by
  // hand.
  std::filesystem::remove_all(downloads);
}

// ---------------------------------------------------------------------------
// The Download Update dialog against a local HTTPS update site, with a
// Desktop and a portable installation of the test's own.

class DownloadUpdateDialogTest : public ::testing::Test {
protected:
  DownloadUpdateDialogTest()
      : FTrusted("SSL_CERT_FILE", FCertificates.File("root.pem")),
        FServer("https", {FCertificates.File("chain.pem"), FCertificates.File("leaf.key")})
  {
    // The site, the key, the two folder overrides and the portable check all belong to the process
    // and not to a dialog. They have to be set before a dialog opens, and the destructor takes
    // each of them back.
    DvSetUpdateSite("https://127.0.0.1:" + std::to_string(FServer.Port()));
    std::filesystem::create_directories(Desktop());
    std::filesystem::create_directories(Installation() + "/bin");
    for (const char* program : {"duvessa", "duvessa-gui", "dvcli"})
      WriteProgram(Installation() + "/bin/" + program, "#!/bin/sh\nexit 0\n");
    TDownloadUpdateDialog::DesktopOverride() = Desktop();
    TDownloadUpdateDialog::InstallationOverride() = Installation();
    // Portable as a user's own folder is, also when the tests run as root.
    FOldCheck = std::exchange(TDownloadUpdateDialog::PortableCheck(), [](const std::string&, std::string&) { return true; });
    RunOpenssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-out",
                FFolder.File("key.pem")});
    RunOpenssl({"pkey", "-in", FFolder.File("key.pem"), "-pubout", "-out", FFolder.File("key.pub")});
    // With a key configured, an install gets as far as checking the signature and does not stop
    // for want of a key.
    DvSetUpdateKey(ReadTestFile(FFolder.File("key.pub")));
  }
  ~DownloadUpdateDialogTest() override
  {
    // A dialog a failed case left open goes, so the next case starts afresh.
    delete TDownloadUpdateDialog::Current();
    DvSetUpdateSite("");
    DvSetUpdateKey("");
    TDownloadUpdateDialog::DesktopOverride().clear();
    TDownloadUpdateDialog::InstallationOverride().clear();
    // The check is put back as it was found, since a test may have replaced the one set by the
    // constructor.
    TDownloadUpdateDialog::PortableCheck() = FOldCheck;
  }
  std::string Desktop() const { return FFolder.File("Desktop"); }
  std::string Installation() const { return FFolder.File("apps/Duvessa"); }
  std::string URL(const std::string& Path) const { return FServer.URL(Path); }

  // Shows the dialog for URL; it stays open for the test.
  TDownloadUpdateDialog* Show(const std::string& Url, bool ToDesktop)
  {
    // The answer has to be waiting before ShowEx opens the dialog.
    Answers.Add("TDownloadUpdateDialog", mrNone);
    TDownloadUpdateDialog::ShowEx(Url, ToDesktop);
    // Null if no dialog opened, so the tests assert on the result before they use it.
    return TDownloadUpdateDialog::Current();
  }

  TTestFolder FFolder;
  // Has to stay before the two members below, whose initialisers use its files. In reverse order
  // of destruction, the server is gone before the certificates.
  TTestCertificates FCertificates;
  TScopedEnv FTrusted;
  TTestHTTPServer FServer;
  TDvSessionAnswers Answers;
  TDownloadUpdateDialog::TPortableCheck FOldCheck;
};

TEST_F(DownloadUpdateDialogTest, ToTheDesktopTheDialogEndsWithoutInstall)
{
  TDownloadUpdateDialog* d = Show(URL("/file?size=300000"), true);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Caption(), "0% Downloading Update");
  EXPECT_EQ(d->LocationLbl->Caption(), "Downloading to: Desktop");
  // A second request brings this one to the front.
  TDownloadUpdateDialog::ShowEx(URL("/file?size=1"), false);
  // The second request neither opens another dialog nor changes the transfer: the file below has
  // 300000 bytes, not 1.
  EXPECT_EQ(TDownloadUpdateDialog::Current(), d);
  ASSERT_TRUE(DvTestWaitUntil([&] { return d->Page() != TDownloadUpdateDialog::pgDownloading; }));
  EXPECT_EQ(d->Page(), TDownloadUpdateDialog::pgToDesktop);
  EXPECT_EQ(d->Caption(), "Download Update");
  // The file is named after the last part of the URL's path, without the query.
  EXPECT_EQ(d->PackageFile(), Desktop() + "/file");
  EXPECT_EQ(std::filesystem::file_size(Desktop() + "/file"), 300000u);
  EXPECT_FALSE(d->OkBtn->Visible());
  EXPECT_FALSE(d->CancelBtn->Visible());
  EXPECT_TRUE(d->CloseBtn->Visible());
  LclTestShot(*d->Widget(), "download-update-to-desktop");
  d->CloseBtn->Click();
  // The dialog goes away while the event loop runs, not within the click, so the test waits for it
  // and must not use d afterwards.
  ASSERT_TRUE(DvTestWaitUntil([&] { return TDownloadUpdateDialog::Current() == nullptr; }));
  EXPECT_TRUE(std::filesystem::exists(Desktop() + "/file"));
}

TEST_F(DownloadUpdateDialogTest, ProgressCaptionAndTransferError)
{
  // A path that ends in a transfer error, which leaves the dialog open on its error page with
  // Close as the way out.
  TDownloadUpdateDialog* d = Show(URL("/missing"), false);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->LocationLbl->Caption(), "Downloading to: Temp folder");
  LclTestShot(*d->Widget(), "download-update-downloading");
  ASSERT_TRUE(DvTestWaitUntil([&] { return d->Page() != TDownloadUpdateDialog::pgDownloading; }));
  EXPECT_EQ(d->Page(), TDownloadUpdateDialog::pgError);
  EXPECT_TRUE(d->CloseBtn->Visible());
  EXPECT_FALSE(d->OkBtn->Visible());
  LclTestShot(*d->Widget(), "download-update-error");
  d->CloseBtn->Click();
  ASSERT_TRUE(DvTestWaitUntil([&] { return TDownloadUpdateDialog::Current() == nullptr; }));
}

TEST_F(DownloadUpdateDialogTest, ClosingMidTransferAbortsAndLeavesNoFile)
{
  TDownloadUpdateDialog* d = Show(URL("/stall"), false);
  ASSERT_NE(d, nullptr);
  // Mid-transfer: 10 of its 100 bytes came.
  ASSERT_TRUE(DvTestWaitUntil([&] { return d->Caption() == "10% Downloading Update"; })) << d->Caption();
  // Read before the click, because the dialog that holds the path is gone once the wait below
  // ends.
  const std::string package = d->PackageFile();
  d->CancelBtn->Click();
  ASSERT_TRUE(DvTestWaitUntil([&] { return TDownloadUpdateDialog::Current() == nullptr; }));
  EXPECT_FALSE(std::filesystem::exists(package));
  // The folder made for this download goes along with the unfinished package.
  EXPECT_FALSE(std::filesystem::exists(VtExtractFileDir(package)));
}

TEST_F(DownloadUpdateDialogTest, CancelRightAfterOpeningAStalledTransferEndsIt)
{
  TDownloadUpdateDialog* d = Show(URL("/stall"), false);
  ASSERT_NE(d, nullptr);
  const std::string package = d->PackageFile();
  // Unlike the test before, this does not wait for any progress, so the cancel may come before the
  // connection stands or the first byte has arrived.
  d->CancelBtn->Click();
  // Long before the client's 60 s without a byte.
  ASSERT_TRUE(DvTestWaitUntil([&] { return TDownloadUpdateDialog::Current() == nullptr; }));
  EXPECT_FALSE(std::filesystem::exists(package));
}

TEST_F(DownloadUpdateDialogTest, RemainingTimeSkipsAGrowingEstimateOnce)
{
  // A stalled transfer keeps the dialog on its download page and sends no reports of its own that
  // would disturb the numbers fed in below.
  TDownloadUpdateDialog* d = Show(URL("/stall"), false);
  ASSERT_NE(d, nullptr);
  // The transfer stalls after its first 10 bytes; the test reports its own.
  ASSERT_TRUE(DvTestWaitUntil([&] { return d->Caption() == "10% Downloading Update"; })) << d->Caption();
  // No size known: the caption stays and the timer stays off.
  d->Progress(nullptr, 0, 100);
  EXPECT_EQ(d->Caption(), "Download Update");
  // One report and one timer tick; Elapsed is in seconds, and Shown is the label after the tick.
  struct TTick {
    std::int64_t Read;
    double Elapsed;
    const char* Shown;
  };
  // Total 1,000,000 bytes; remaining = elapsed * 100 / percent - elapsed.
  const TTick ticks[] = {
      {100000, 10, ""},                      // the first estimate (90 s) is not shown
      {200000, 20, "1.5 Minutes Remaining"},  // 80 s
      {210000, 30, "1.5 Minutes Remaining"},  // 113 s: grew, skipped once
      {220000, 40, "2 Minutes Remaining"},    // 142 s: shown, though it grew again
      {900000, 45, "5 Seconds Remaining"},
  };
  // The rows build on each other, because a tick compares its estimate with the earlier one. At
  // 20% after 20 s the rest is 20 * 100 / 20 - 20 = 80 s; at 90% after 45 s it is 45 * 100 / 90 -
  // 45 = 5 s, and an estimate that shrank is shown at once.
  for (const TTick& t : ticks) {
    SCOPED_TRACE(t.Read);
    d->Progress(nullptr, 1000000, t.Read);
    // Set after the report and right before the tick, so the estimate rests on the row's time and
    // not on the real clock.
    d->Elapsed = t.Elapsed;
    d->TimerTick(nullptr);
    EXPECT_EQ(d->RemainingLbl->Caption(), t.Shown);
  }
  EXPECT_EQ(d->Caption(), "90% Downloading Update");
  EXPECT_EQ(d->RateLbl->Caption().find("KB/s") != std::string::npos, true);
  d->CancelBtn->Click();
  ASSERT_TRUE(DvTestWaitUntil([&] { return TDownloadUpdateDialog::Current() == nullptr; }));
}

TEST_F(DownloadUpdateDialogTest, APackageWithoutSignatureInstallsNothingAndIsLeftOnTheDesktop)
{
  const auto before = TreeOf(Installation());
  TDownloadUpdateDialog* d = Show(URL("/file?size=1000"), false);
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(DvTestWaitUntil([&] { return d->Page() != TDownloadUpdateDialog::pgDownloading; }));
  // A finished download alone installs nothing: the dialog stops here and waits for the Install
  // button.
  ASSERT_EQ(d->Page(), TDownloadUpdateDialog::pgConfirm);
  EXPECT_TRUE(d->OkBtn->Visible());
  EXPECT_EQ(d->OkBtn->Caption(), "&Install");
  LclTestShot(*d->Widget(), "download-update-confirm");
  std::string message;
  // Registered before the click that brings the box up. The handler keeps the text for the checks
  // below and closes the box, which would otherwise wait for a user.
  Answers.AddDialog("", [&message](QDialog& Box) {
    auto& box = dynamic_cast<QMessageBox&>(Box);
    message = (box.text() + "\n\n" + box.informativeText()).toStdString();
    Box.done(QMessageBox::Ok);
  });
  d->OkBtn->Click();
  ASSERT_TRUE(DvTestWaitUntil([&] { return !message.empty(); }));
  EXPECT_NE(message.find("There was a failure during auto-update."), std::string::npos) << message;
  // The package was downloaded to a temporary folder, but the message has to name the place on the
  // Desktop to which it was moved after the failure.
  EXPECT_NE(message.find("Please install manually from " + Desktop() + "/file."), std::string::npos) << message;
  EXPECT_NE(message.find("failed verification"), std::string::npos) << message;
  EXPECT_EQ(std::filesystem::file_size(Desktop() + "/file"), 1000u);
  // The refusal comes before anything in the installation is touched, modes included.
  EXPECT_EQ(TreeOf(Installation()), before);
}

TEST_F(DownloadUpdateDialogTest, AnInstallationThatCannotReplaceItselfDownloadsNothing)
{
  // Replaces the fixture's check, which accepts everything, with one that refuses; the destructor
  // of the fixture undoes it.
  TDownloadUpdateDialog::PortableCheck() = [](const std::string&, std::string& Why) {
    Why = "the settings are not kept in the installation";
    return false;
  };
  std::vector<std::string> launched;
  TVtDesktopHandoffs handoffs;
  // Stands in for the desktop's handling of links, so that no browser opens during the test and
  // the address is recorded instead.
  handoffs.LaunchURL = [&launched](const std::string& Url) {
    launched.push_back(Url);
    return true;
  };
  const TVtDesktopHandoffs old = VtSetDesktopHandoffs(handoffs);
  // Runs on each way out, including a failed ASSERT, so later tests do not call a handler whose
  // list is gone. The guard refers to old, which therefore has to be declared before it.
  const auto restore = VtOnScopeExit([&old] { VtSetDesktopHandoffs(old); });
  std::string notice;
  Answers.AddDialog("", [&notice](QDialog& Box) {
    auto& box = dynamic_cast<QMessageBox&>(Box);
    notice = (box.text() + " " + box.informativeText()).toStdString();
    Box.done(QMessageBox::Ok);
  });
  TDownloadUpdateDialog::ShowEx(URL("/file?size=10"), false);
  ASSERT_TRUE(DvTestWaitUntil([&] { return !launched.empty(); }));
  EXPECT_EQ(TDownloadUpdateDialog::Current(), nullptr);
  // The update is left to the user: the download address is handed to the desktop once and
  // unchanged, after a notice that says why, and the Desktop folder stays empty.
  EXPECT_EQ(launched, std::vector<std::string>{URL("/file?size=10")});
  EXPECT_NE(notice.find("cannot update itself"), std::string::npos) << notice;
  EXPECT_TRUE(std::filesystem::is_empty(Desktop()));
}
