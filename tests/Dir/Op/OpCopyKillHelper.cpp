// A child for the kill tests: compares LEFT with RIGHT through the headless
// driver, then either selects every row on the left and copies them to the
// right with backups on, or (sync) mirrors LEFT to RIGHT, deleting
// permanently. Writes one byte to its standard output as the operation
// starts; exits 0 once every item succeeded, else 1. A sync given KILL_AT
// kills itself (SIGKILL) once the KILL_AT-th new file is complete beside its
// target, before its flush and rename, while others are being flushed.
//
//   dirop_kill_helper LEFT RIGHT
//   dirop_kill_helper sync LEFT RIGHT [KILL_AT]
#include "DirDriver.h"
#include "DirSession.h"
#include "DirTree.h"
#include "DvGeneralPrefs.h"
#include "DvPrefs.h"
#include "OpCopy.h"
#include "OpSync.h"
#include "VfsLocalResourceImpl.h"
#include "VtClasses.h"
#include "VtMapTree.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include <cstdio>
#include <string_view>
#include <memory>

namespace {

// Runs Op, having said so on the standard output; true when every item
// succeeded (and, with Work, there was one at least).
bool KillHelperRun(TOpBase& Op, bool Work)
{
  const char byte = '!';
  if (write(STDOUT_FILENO, &byte, 1) != 1) std::perror("write");
  Op.Run(true);
  TJobContext* context = Op.GetContext();
  return !Op.GetCancelled() && context->FailedCount() == 0 && (!Work || context->SucceededCount() > 0);
}

}  // namespace

int main(int argc, char** argv)
{
  const bool sync = (argc == 4 || argc == 5) && std::string_view(argv[1]) == "sync";
  if (argc != 3 && !sync) {
    std::fprintf(stderr, "usage: %s [sync] LEFT RIGHT [KILL_AT]\n", argv[0]);
    return 2;
  }
  const char* left = argv[sync ? 2 : 1];
  const char* right = argv[sync ? 3 : 2];
  if (argc == 5) {
    static std::atomic<int> completeToKill = std::atoi(argv[4]);
    VfsSetLocalCopyHook([](TJob*, std::int64_t ADone) {
      if (ADone == -1 && --completeToKill == 0) raise(SIGKILL);
    });
  }
  PrefsManager = std::make_unique<TPrefsManager>();
  GetDvPrefs().SetBools(TDvPrefs::ipBackupOnCopy, !sync);
  GetDvPrefs().SetBackupKind(bkNameTildeExt);
  int result = 1;
  {
    TDirDriver driver;
    driver.SetSpecs(left, right);
    if (!driver.Run()) return 1;
    TComponent owner(nullptr);
    bool done = false;
    if (sync) {
      TOpSync op(&owner, driver.Session());
      op.SetSyncPreset(spMirrorToRight);
      op.SetConfirmationMode(cmYesToAll);
      op.SetUseRecycleBin(false);
      op.Acquire();
      done = KillHelperRun(op, false);
    } else {
      TDirTree& tree = driver.Tree();
      for (int i = 0; i < TVtMapTree::ChildCount(tree.Root()); ++i)
        tree.SetSelected(TVtMapTree::Child(tree.Root(), i), TVtSides{vtsLeft});
      TOpCopy op(&owner, driver.Session());
      op.SetPermittedSides({dsLeft});
      done = KillHelperRun(op, true);
    }
    if (done) result = 0;
    else std::fprintf(stderr, "%s\n", driver.LogText().c_str());
  }
  PrefsManager.reset();
  return result;
}
