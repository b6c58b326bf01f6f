// The fixture of the folder sync tests: the operation tests' settings
// fixture (settings folder, preferences, HOME and a trash of the test's
// own) with the sync memory resource registered, Folder Sync sessions
// loaded over real folders and the session's own run.
#pragma once

#include "DirSyncSession.h"
#include "DirSyncTree.h"
#include "Dv/DvMessageDlgTestSupport.h"
#include "DvSessionManager.h"
#include "OpSyncView.h"
#include "OpTestSupport.h"
#include "VfsManagerImpl.h"
#include "VfsSyncMemory.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

// An operation as a letter: "." leave, "L"/"R" copy to that side, "l"/"r"
// delete on that side, "?" prompt.
inline char DirSyncOpLetter(TDirSyncOp Op) { return ".LRlr?"[Op]; }

class TDirSyncTest : public TOpSettingsTest {
protected:
  TDirSyncTest()
  {
    static std::once_flag registered;
    std::call_once(registered, [] { VfsRegisterSyncMemory(*VfsManager()); });
    Sessions = std::make_unique<TSessionManager>();
    Sessions->LoadGlobal();
    DvSetSessionManager(Sessions.get());
  }
  ~TDirSyncTest() override
  {
    Session.reset();
    DvSetSessionManager(nullptr);
  }

  TDirSyncSession& Sync() const { return static_cast<TDirSyncSession&>(*Session); }
  TDirSyncTree& STree() const { return Sync().Tree(); }

  // A Folder Sync session over L and R (below the test folder), its rules
  // changed by Setup before it loads.
  void LoadSync(const std::string& L, const std::string& R, bool Memory,
                const std::function<void(TDirSyncRules&)>& Setup = {})
  {
    LoadSyncSession(L, R, [&](TDirSyncSession& S) {
      S.GetRules().SetUseSyncMemory(Memory);
      if (Setup) Setup(S.GetRules());
    });
  }
  // The session as a view loads it: its specs, Setup, then its change
  // processing (which has the file system list the folders anew).
  void LoadSyncSession(const std::string& L, const std::string& R, const std::function<void(TDirSyncSession&)>& Setup)
  {
    Session = std::make_unique<TDirSyncSession>();
    Session->SetViewOwner(&LogOwner);
    Session->SetSpecs(dsLeft, Folder.File(L));
    Session->SetSpecs(dsRight, Folder.File(R));
    if (Setup) Setup(Sync());
    Session->ProcessChanges();
    ASSERT_TRUE(WaitIdle());
  }
  // The pending work of a change, as a view would have it done.
  void Process()
  {
    Session->ProcessChanges();
    ASSERT_TRUE(WaitIdle());
  }

  // Every row's operation by relative path.
  std::map<std::string, char> Ops() const
  {
    std::map<std::string, char> ops;
    for (const std::string& path : Paths()) ops[path] = DirSyncOpLetter(STree().GetSyncOp(Find(path)));
    return ops;
  }
  char Op(const std::string& Rel) const
  {
    PVtNode node = Find(Rel);
    EXPECT_NE(node, nullptr) << Rel;
    return node ? DirSyncOpLetter(STree().GetSyncOp(node)) : '-';
  }

  // The session's run, waited for; its questions answered from Answers.
  std::unique_ptr<TOpSyncView> Run()
  {
    auto op = std::make_unique<TOpSyncView>(&LogOwner, Sync());
    op->Acquire();
    EXPECT_TRUE(RunUntil([&] { return !op->BuildContext() || op->BuildContext()->IsCompleted(); }));
    op->Run(true);
    return op;
  }

  TDvTestAnswers Answers;
  std::unique_ptr<TSessionManager> Sessions;
};
