// The shared fixture of the archive kinds' tests: a local root over a test
// folder, listing an archive through a job and showing its inner tree.
#pragma once

#include "Dv/DvJobsTestSupport.h"
#include "TestFiles.h"
#include "VfsArchive.h"
#include "VfsEntryImpl.h"
#include "VfsJobs.h"
#include "VfsLocalResourceImpl.h"
#include "VfsManagerImpl.h"
#include "VtFileAPIRun.h"
#include "VtMainThread.h"
#include "VtStreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <string>
#include <utility>
#include <vector>

// Runs a tool in AWorkDir: its exit code and output (both streams).
inline std::pair<int, std::string> VfsArcTestRunTool(const std::string& AWorkDir, const std::vector<std::string>& AArgv)
{
  TMemoryStream out;
  TVtConsoleRunOptions options;
  options.WorkDir = AWorkDir;
  options.StdOut = &out;
  options.StdErr = &out;
  options.RaiseOnError = false;
  options.TimeLimit = std::chrono::seconds(60);
  const TVtProcessExit exit = VtRunConsoleArgv(AArgv, options);
  out.SetPosition(0);
  return {static_cast<int>(exit.ExitCode), VtReadRest(out)};
}

// The inner tree of an archive: "a/", "a/b" ..., sorted.
inline std::vector<std::string> VfsArcTestTree(IVfsEntryEx* AHost)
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

// The inner entry at the item path APath, nil when it is not listed.
inline IVfsEntryExRef VfsArcTestInner(IVfsEntryEx* AHost, const std::string& APath)
{
  IVfsEntryExRef entry = AHost;
  for (const std::string& name : VfsArchiveCanonicalPath(APath)) {
    IVfsEntryExRef child;
    if (!entry->FindChild(name, child, false)) return nullptr;
    entry = child;
  }
  return entry;
}

// Sets a run-time cap for one test.
template <class T>
class TVfsArcCapOverride {
public:
  TVfsArcCapOverride(std::atomic<T>& AVar, T AValue) : FVar(AVar), FOld(AVar.exchange(AValue)) {}
  ~TVfsArcCapOverride() { FVar = FOld; }
  TVfsArcCapOverride(const TVfsArcCapOverride&) = delete;
  TVfsArcCapOverride& operator=(const TVfsArcCapOverride&) = delete;

private:
  std::atomic<T>& FVar;
  T FOld;
};

// A local root "/" of its own over a fresh test folder, for archive kinds
// registered by the tests that derive from it.
class TVfsArchiveTestBase : public TJobsTest {
protected:
  TVfsArchiveTestBase() : Local(NewLocalRoot()) {}
  ~TVfsArchiveTestBase() override
  {
    for (auto& context : Contexts) context->WaitFor();
    for (auto& root : Roots) {
      root.first->Finalize();
      root.second->DestroyRoot();
    }
  }

  // Another root "/" over the disk: the same specs, entries and resources
  // of its own.
  IVfsEntryExRef NewLocalRoot()
  {
    auto resource = std::make_unique<TVfsLocalResource>();
    TVfsLocalResource* raw = resource.get();
    Roots.emplace_back(raw, TVfsEntry::CreateRoot(std::move(resource), "/"));
    return Roots.back().second.get();
  }

  // The local file APath below the test folder, through the root ARoot.
  IVfsEntryExRef LocalEntry(const std::string& APath, IVfsEntryEx* ARoot = nullptr)
  {
    IVfsEntryEx* root = ARoot ? ARoot : Local.get();
    std::string rest;
    IVfsEntryExRef entry = root->Resource()->GetEntry(nullptr, nullptr, root, Folder.Path() + APath, rest);
    EXPECT_EQ(rest, "") << APath;
    return entry;
  }
  // Writes the archive AName and answers its entry.
  IVfsEntryExRef LocalArchive(const std::string& AName, const std::string& AText)
  {
    WriteTestFile(Folder.Path() + AName, AText);
    return LocalEntry(AName);
  }

  // Lists AHost (again, when listed): "" on success, else the job's error.
  std::string List(IVfsEntryEx* AHost)
  {
    TJobContext* context = NewContext();
    TJob* job = AHost->IsLoaded() ? AHost->Refresh(context, false, 0) : AHost->EnumChildren(context, false);
    context->Run();
    context->WaitFor();
    if (job->Status() == jsCancelled) return "<cancelled>";
    return job->Status() == jsSuccess ? "" : job->ErrorMessage();
  }

  // Reads the inner item APath: its content, or "error: " and the message.
  std::string Read(IVfsEntryEx* AHost, const std::string& APath)
  {
    const IVfsEntryExRef entry = Inner(AHost, APath);
    if (!entry) return "error: no entry " + APath;
    const std::string target = Folder.File("out-" + std::to_string(++Reads));
    TJobContext* context = NewContext();
    TJob* job = context->MakeJob<TVfsGetFileJob>(entry.get(), target);
    context->Run();
    context->WaitFor();
    if (job->Status() != jsSuccess) {
      EXPECT_FALSE(VtFileExists(target)) << "partial output of " << APath;
      return "error: " + job->ErrorMessage();
    }
    return ReadTestFile(target);
  }

  // Runs a tool in the test folder (AWorkDir below it); it must succeed.
  void Tool(const std::vector<std::string>& AArgv, const std::string& AWorkDir = {})
  {
    TVtConsoleRunOptions options;
    options.WorkDir = Folder.Path() + AWorkDir;
    options.TimeLimit = std::chrono::seconds(120);
    VtRunConsoleArgv(AArgv, options);
  }

  // Removes registered kinds, later indexes first: each removal moves the
  // ones above it.
  static void UnregisterKinds(const std::vector<int>& AIndexes)
  {
    for (auto it = AIndexes.rbegin(); it != AIndexes.rend(); ++it) VfsManager()->UnregisterArchiveResource(*it);
  }
  // Runs a tool in the test folder: its exit code and output.
  std::pair<int, std::string> RunTool(const std::vector<std::string>& AArgv)
  {
    return VfsArcTestRunTool(Folder.Path(), AArgv);
  }
  static std::vector<std::string> Tree(IVfsEntryEx* AHost) { return VfsArcTestTree(AHost); }
  static IVfsEntryExRef Inner(IVfsEntryEx* AHost, const std::string& APath) { return VfsArcTestInner(AHost, APath); }

  TTestFolder Folder;
  std::vector<std::pair<TVfsLocalResource*, TVfsRef<TVfsEntry>>> Roots;
  IVfsEntryExRef Local;
  int Reads = 0;
};

// Answers password prompts from a script on a later main-thread turn, as a
// dialog would; installed as the archive passwords' prompt while it lives.
class TVfsArcPromptScript {
public:
  TVfsArcPromptScript() { ArcPasswords().SetOnShowPassword(VtMethod<&TVfsArcPromptScript::Show>(this)); }
  ~TVfsArcPromptScript() { ArcPasswords().SetOnShowPassword({}); }
  TVfsArcPromptScript(const TVfsArcPromptScript&) = delete;
  TVfsArcPromptScript& operator=(const TVfsArcPromptScript&) = delete;

  void Show(void*, TComponent*, const std::string& APrompt, const std::string& AInitial,
            const TVfsGetPasswordModalDoneProc& ADone)
  {
    Prompts.push_back(APrompt);
    Initials.push_back(AInitial);
    std::pair<std::string, bool> answer{"", false};
    if (!Answers.empty()) {
      answer = Answers.front();
      Answers.pop_front();
    }
    VtQueueOnMainThread([ADone, answer] { ADone(answer.first, answer.second); });
  }

  std::deque<std::pair<std::string, bool>> Answers;  // (password, confirmed)
  std::vector<std::string> Prompts;
  std::vector<std::string> Initials;
};
