// Folder trees over real files for tests: a fresh folder holding one folder
// per side ("L", "R", "C", "O"), entries read through the file system
// manager, and rows made by AddChildCompare as the build job would make
// them.
//
//   MakeFile("L/sub/a.txt", "abc", 10);      // content, time offset (s)
//   SetRoot<TDirCompareSession>("LR");       // the session and its root row
//   PVtNode sub = AddFolder(nullptr, "sub", "LR");
//   PVtNode a = AddRow(sub, "sub/a.txt", "LR");
//
// TDirTestSyncSession is a two-sided folder session whose verb is sync and
// which uses sync memory, so its tree has a center and an output.
#pragma once

#include "DirRules.h"
#include "DirSession.h"
#include "DirState.h"
#include "DirTree.h"
#include "DirTreeWork.h"
#include "Dv/DvJobsTestSupport.h"
#include "TestFiles.h"
#include "VfsEntryImpl.h"
#include "VfsJobs.h"
#include "VfsManagerImpl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

class TDirTestSyncSession : public TVtPersistentOf<TDirTestSyncSession, TDirSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TDirTestSyncSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner)
  {
    Tree().SetDataSizes();
  }
  bool UseSyncMemory() const override { return SyncMemory; }
  bool SyncMemory = true;
};

// A moment of whole seconds that every test's files are stamped from.
inline constexpr std::time_t DirTestBaseTime = 1700000000;

class TDirTreeTest : public TJobsTest {
protected:
  ~TDirTreeTest() override { Session.reset(); }

  // A file at Rel (folders made as needed), modified Offset seconds after
  // the base time, with Mode's permission bits.
  void MakeFile(const std::string& Rel, const std::string& Content, int Offset = 0, mode_t Mode = 0644)
  {
    const std::string path = Folder.File(Rel);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteTestFile(path, Content);
    ::chmod(path.c_str(), Mode);
    Stamp(Rel, Offset);
  }
  void MakeDir(const std::string& Rel) { std::filesystem::create_directories(Folder.File(Rel)); }
  void MakeLink(const std::string& Rel, const std::string& Target, int Offset = 0)
  {
    const std::string path = Folder.File(Rel);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_EQ(::symlink(Target.c_str(), path.c_str()), 0);
    Stamp(Rel, Offset);
  }
  void Stamp(const std::string& Rel, int Offset)
  {
    timespec times[2] = {{DirTestBaseTime + Offset, 0}, {DirTestBaseTime + Offset, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Folder.File(Rel).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }

  // The entry of a path below the test folder ("L", "L/sub/a.txt"): the
  // side folders are resolved, everything else is found in its folder's
  // listing (a link stays a link); nullptr when there is none.
  IVfsEntryRef Resolve(const std::string& Rel)
  {
    const std::size_t slash = Rel.rfind('/');
    if (slash == std::string::npos) {
      TJobContext* context = NewContext();
      TVfsGetEntryJob* job = VfsManager()->GetEntry(context, Folder.File(Rel));
      context->Run();
      context->WaitFor();
      return job->Entry();
    }
    const IVfsEntryRef folder = Resolve(Rel.substr(0, slash));
    if (!folder) return nullptr;
    // A folder listed before is listed again, so files made since are found.
    if (AsTVfsEntry(folder.get())->IsLoaded()) {
      TJobContext* refresh = NewContext();
      folder->Refresh(refresh, false, 0);
      refresh->Run();
      refresh->WaitFor();
    }
    TJobContext* context = NewContext();
    TJob* job = folder->EnumChildren(context, false);
    context->Run();
    context->WaitFor();
    IVfsEntryRef entry;
    VfsEnumJobResult(job)->Find(Rel.substr(slash + 1), entry, false);
    return entry;
  }
  // The entries of Rel on the sides Sides names ("L", "R", "C", "O").
  TDirEntryArray Entries(const std::string& Rel, std::string_view Sides)
  {
    TDirEntryArray entries;
    for (char side : Sides) entries[SideOf(side)] = Resolve(std::string(1, side) + "/" + Rel);
    return entries;
  }
  static TDirSide SideOf(char Side)
  {
    switch (Side) {
      case 'L': return dsLeft;
      case 'R': return dsRight;
      case 'C': return dsCenter;
      default: return dsOutput;
    }
  }

  // A session of kind T whose root row holds the side folders of Sides
  // (made when missing) and is built.
  template <typename T>
  void SetRoot(std::string_view Sides)
  {
    SetRoot<T>(Sides, [](TDirSession&) {});
  }
  // SetRoot with settings made first (Setup), as a session read from a file
  // has them before its base folders load: a change of what is listed would
  // clear the tree.
  template <typename T, typename F>
  void SetRoot(std::string_view Sides, F&& Setup)
  {
    Session = std::make_unique<T>();
    Setup(*Session);
    for (char side : Sides) {
      MakeDir(std::string(1, side));
      Session->SetEntryEx(SideOf(side), Resolve(std::string(1, side)).get());
    }
    // Rows made by hand: the listings the tests read would come back as
    // change notices of the watched folders and add rows of their own.
    if (!WatchBases)
      for (char side : Sides) Tree().Work().RemoveEntryWatch(Tree().GetEntry(Tree().Root(), SideOf(side)));
    Tree().SetFlag(Tree().Root(), dirFlagBuilt, true);
  }
  TDirTree& Tree() const { return Session->Tree(); }
  TDirRules& Rules() const { return Session->GetRules(); }
  TDirSessionState& State() const { return Session->GetState(); }

  PVtNode AddRow(PVtNode Parent, const std::string& Rel, std::string_view Sides)
  {
    return Tree().AddChildCompare(Parent, Entries(Rel, Sides));
  }
  // A folder row whose children the build job has listed (none yet).
  PVtNode AddFolder(PVtNode Parent, const std::string& Rel, std::string_view Sides)
  {
    PVtNode node = AddRow(Parent, Rel, Sides);
    Tree().SetFlag(node, dirFlagBuilt, true);
    Tree().UpdateCompareStatus(node);
    return node;
  }

  // Random changes on a random tree, each followed by a recount
  // (DirStatusTest.cpp).
  void RollUpCheck(bool Merge, unsigned Seed);

  TTestFolder Folder;
  std::unique_ptr<TDirSession> Session;
  // SetRoot keeps the change watches of the base folders.
  bool WatchBases = false;
};
