// Zip, tar and compressed-stream archives on archives the real tools make
// while the tests run: listings per kind, single streams, hostile archives
// copied out, the decompression caps, zip passwords and archives inside
// archives.
#include "Dv/DvJobsTestSupport.h"
#include "DvRuntimeVars.h"
#include "TestFiles.h"
#include "VfsArchiveZip.h"
#include "VfsCopyJobs.h"
#include "VfsLocalTree.h"
#include "VfsManagerImpl.h"
#include "VtFileAPI.h"
#include "VtFileAPIRun.h"
#include "VtStreams.h"
#include "VtTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <sys/stat.h>
#include <unistd.h>

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

// Answers password prompts from a list, as a dialog would, on a later
// main-thread turn; installed while it lives.
class TVfsZipPromptScript {
public:
  TVfsZipPromptScript() { ArcPasswords().SetOnShowPassword(VtMethod<&TVfsZipPromptScript::Show>(this)); }
  ~TVfsZipPromptScript() { ArcPasswords().SetOnShowPassword({}); }
  TVfsZipPromptScript(const TVfsZipPromptScript&) = delete;
  TVfsZipPromptScript& operator=(const TVfsZipPromptScript&) = delete;

  void Show(void*, TComponent*, const std::string&, const std::string& AInitial,
            const TVfsGetPasswordModalDoneProc& ADone)
  {
    Initials.push_back(AInitial);
    std::pair<std::string, bool> answer{"", false};
    if (!Answers.empty()) {
      answer = Answers.front();
      Answers.pop_front();
    }
    VtQueueOnMainThread([ADone, answer] { ADone(answer.first, answer.second); });
  }

  std::deque<std::pair<std::string, bool>> Answers;  // (password, confirmed)
  std::vector<std::string> Initials;
};

class TVfsZipArchiveTest : public TJobsTest {
protected:
  TVfsZipArchiveTest() : Kinds(VfsRegisterZipArchiveKinds(*VfsManager())) {}
  ~TVfsZipArchiveTest() override
  {
    for (auto& context : Contexts) context->WaitFor();
    Contexts.clear();
    VfsUnregisterZipArchiveKinds(*VfsManager(), Kinds);
  }

  // Runs a tool in the test folder; its output when it fails.
  void Run(const std::vector<std::string>& AArgv)
  {
    TMemoryStream out;
    TVtConsoleRunOptions options;
    options.WorkDir = Folder.Path();
    options.StdOut = &out;
    options.StdErr = &out;
    options.RaiseOnError = false;
    const TVtProcessExit exit = VtRunConsoleArgv(AArgv, options);
    std::string text(static_cast<std::size_t>(out.Size()), '\0');
    out.SetPosition(0);
    out.ReadBuffer(text.data(), out.Size());
    ASSERT_EQ(exit.ExitCode, 0u) << AArgv[0] << " " << (AArgv.size() > 1 ? AArgv[1] : "") << ": " << text;
  }

  IVfsEntryExRef Entry(const std::string& AName)
  {
    std::string rest;
    IVfsEntryExRef entry = Local.Get(Folder.Path() + AName, &rest);
    EXPECT_EQ(rest, "") << AName;
    return entry;
  }

  // Lists AHost: "" on success, else the job's error.
  std::string List(IVfsEntryEx* AHost)
  {
    TJobContext* context = NewContext(true);
    TJob* job = AHost->IsLoaded() ? AHost->Refresh(context, false, 0) : AHost->EnumChildren(context, false);
    context->Run();
    context->WaitFor();
    if (job->Status() == jsCancelled) return "<cancelled>";
    return job->Status() == jsSuccess ? "" : job->ErrorMessage();
  }

  // The inner tree: "a/", "a/b" ..., sorted.
  static std::vector<std::string> Tree(IVfsEntryEx* AHost)
  {
    std::vector<std::string> result;
    std::vector<std::pair<IVfsEntryExRef, std::string>> todo{{AHost, ""}};
    while (!todo.empty()) {
      auto [folder, prefix] = todo.back();
      todo.pop_back();
      const IVfsEnumEntriesExRef children = folder->EnumChildren(false);
      IVfsEntryExRef child;
      while (children->Next(child)) {
        const std::string path = prefix + child->Name() + (child->IsDir() ? "/" : "");
        result.push_back(path);
        if (child->IsDir()) todo.emplace_back(child, path);
      }
    }
    std::sort(result.begin(), result.end());
    return result;
  }

  static IVfsEntryExRef Inner(IVfsEntryEx* AHost, const std::string& APath)
  {
    IVfsEntryExRef entry = AHost;
    for (const std::string& name : VfsArchiveCanonicalPath(APath)) {
      IVfsEntryExRef child;
      if (!entry->FindChild(name, child, false)) return nullptr;
      entry = child;
    }
    return entry;
  }

  // The content of an inner file through the manager, or "error: ...".
  std::string Read(IVfsEntryEx* AEntry)
  {
    TJobContext* context = NewContext();
    TJob* job = VfsManager()->GetReadFile(context, AEntry);
    context->Run();
    context->WaitFor();
    if (job->Status() != jsSuccess) return "error: " + job->ErrorMessage();
    const std::string text = ReadTestFile(job->GetResult().String);
    VfsManager()->ReleaseReadFile(AEntry);
    return text;
  }

  // Copies every item at the top of AHost into the local folder ADest.
  std::vector<std::string> CopyOut(IVfsEntryEx* AHost, const std::string& ADest)
  {
    std::vector<std::string> errors;
    const IVfsEntryExRef dest = Entry(ADest);
    const IVfsEnumEntriesExRef children = AHost->EnumChildren(false);
    IVfsEntryExRef child;
    TJobContext* context = NewContext();
    std::vector<TJob*> jobs;
    while (children->Next(child)) {
      jobs.push_back(new TVfsCopyToJob(context, child.get(), dest.get(), "", {}));
      jobs.back()->Run();
    }
    context->Run();
    context->WaitFor();
    for (TJob* job : jobs)
      if (job->Status() != jsSuccess) errors.push_back(job->ErrorMessage());
    return errors;
  }

  // Every path below the test folder, folders with a trailing "/".
  std::vector<std::string> DiskTree(const std::string& ASub = {})
  {
    std::vector<std::string> result;
    std::vector<std::string> todo{ASub};
    while (!todo.empty()) {
      const std::string sub = todo.back();
      todo.pop_back();
      for (const std::string& name : TestFolderNames(Folder.Path() + sub)) {
        struct stat st;
        if (lstat((Folder.Path() + sub + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
          result.push_back(sub + name + "/");
          todo.push_back(sub + name + "/");
        } else {
          result.push_back(sub + name);
        }
      }
    }
    std::sort(result.begin(), result.end());
    return result;
  }

  TTestFolder Folder;
  TVfsLocalTree Local;
  std::vector<int> Kinds;
};

// The tree every listing case packs: a folder with a file and an empty
// folder, a file with mode 0640, a link to the file in the folder; every
// time 2020-09-13 12:26:40 UTC.
constexpr std::int64_t ZipTestTime = 1600000000;

void MakeZipTestSource(TVfsZipArchiveTest& ATest, const std::string& AFolder)
{
  ASSERT_EQ(mkdir(AFolder.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((AFolder + "dir").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((AFolder + "dir/empty").c_str(), 0755), 0);
  WriteTestFile(AFolder + "dir/a.txt", "alpha\n");
  WriteTestFile(AFolder + "b.bin", "bravo");
  ASSERT_EQ(chmod((AFolder + "b.bin").c_str(), 0640), 0);
  ASSERT_EQ(symlink("dir/a.txt", (AFolder + "lnk").c_str()), 0);
  (void)ATest;
}

TEST_F(TVfsZipArchiveTest, EveryKindListsNamesSizesTimesModesLinksAndEmptyFoldersAndReadsItems)
{
  MakeZipTestSource(*this, Folder.File("src/"));
  Run({"touch", "-h", "-d", "@1600000000", "src/dir/a.txt", "src/dir/empty", "src/dir", "src/b.bin", "src/lnk"});
  struct TCase {
    std::string Name;
    std::vector<std::string> Argv;  // run in the source folder
  };
  const std::string up = "../";
  const std::vector<TCase> cases = {
      {"t.zip", {"zip", "-qry", up + "t.zip", "dir", "b.bin", "lnk"}},
      {"t.tar", {"tar", "-cf", up + "t.tar", "dir", "b.bin", "lnk"}},
      {"t.tar.gz", {"tar", "-czf", up + "t.tar.gz", "dir", "b.bin", "lnk"}},
      {"t.tgz", {"tar", "-czf", up + "t.tgz", "dir", "b.bin", "lnk"}},
      {"src.tbz", {"tar", "-cjf", up + "src.tbz", "dir", "b.bin", "lnk"}},
      {"t.tar.xz", {"tar", "-cJf", up + "t.tar.xz", "dir", "b.bin", "lnk"}},
      // GNU tar's --lzma may write xz: the lzma tool writes the old format.
      {"t.tar.lzma", {"sh", "-c", "tar -cf - dir b.bin lnk | lzma -c > ../t.tar.lzma"}},
      {"t.tzst", {"tar", "--zstd", "-cf", up + "t.tzst", "dir", "b.bin", "lnk"}},
      {"t.tar.Z", {"tar", "-Zcf", up + "t.tar.Z", "dir", "b.bin", "lnk"}},
  };
  const TDateTime time = VtUTCToLocalTime(UnixTimeToVtTime(ZipTestTime));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> argv = {"sh", "-c", "cd src && exec \"$0\" \"$@\""};
    argv.insert(argv.end(), c.Argv.begin(), c.Argv.end());
    Run(argv);
    const IVfsEntryExRef host = Entry(c.Name);
    ASSERT_TRUE(host && host->Resource());
    ASSERT_EQ(List(host.get()), "");
    EXPECT_THAT(Tree(host.get()), ElementsAre("b.bin", "dir/", "dir/a.txt", "dir/empty/", "lnk"));
    const IVfsEntryExRef a = Inner(host.get(), "dir/a.txt");
    const IVfsEntryExRef b = Inner(host.get(), "b.bin");
    const IVfsEntryExRef lnk = Inner(host.get(), "lnk");
    ASSERT_TRUE(a && b && lnk);
    EXPECT_EQ(a->Size(), 6);
    EXPECT_EQ(b->Size(), 5);
    EXPECT_NEAR(b->LastModified(), time, 1.0 / 86400);
    EXPECT_NEAR(Inner(host.get(), "dir/empty")->LastModified(), time, 1.0 / 86400);
    EXPECT_EQ(b->UnixMode(), 0100640);
    EXPECT_EQ(Inner(host.get(), "dir")->UnixMode() & 0170000, 0040000);
    EXPECT_EQ(lnk->EntryType(), etLink);
    EXPECT_EQ(lnk->LinkPath(), "dir/a.txt");
    EXPECT_FALSE(lnk->IsLinkBroken());
    EXPECT_EQ(Read(a.get()), "alpha\n");
    EXPECT_EQ(Read(b.get()), "bravo");
    ASSERT_TRUE(lnk->LinkTarget());
    EXPECT_EQ(lnk->LinkTarget()->Size(), 6);
    EXPECT_EQ(Read(lnk->LinkTarget().get()), "alpha\n");
  }
}
