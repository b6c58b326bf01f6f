// A child for the copy kill test: compares LEFT with RIGHT through the
// headless driver, selects every row on the left, and copies them to the
// right with backups on. Writes one byte to its standard output as the copy
// starts; exits 0 once every copy succeeded, else 1.
//
//   dirop_kill_helper LEFT RIGHT
#include "DirDriver.h"
#include "DirSession.h"
#include "DirTree.h"
#include "DvGeneralPrefs.h"
#include "DvPrefs.h"
#include "OpCopy.h"
#include "VtClasses.h"
#include "VtMapTree.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s LEFT RIGHT\n", argv[0]);
    return 2;
  }
  PrefsManager = std::make_unique<TPrefsManager>();
  GetDvPrefs().SetBools(TDvPrefs::ipBackupOnCopy, true);
  GetDvPrefs().SetBackupKind(bkNameTildeExt);
  int result = 1;
  {
    TDirDriver driver;
    driver.SetSpecs(argv[1], argv[2]);
    if (!driver.Run()) return 1;
    TDirTree& tree = driver.Tree();
    for (int i = 0; i < TVtMapTree::ChildCount(tree.Root()); ++i)
      tree.SetSelected(TVtMapTree::Child(tree.Root(), i), TVtSides{vtsLeft});
    TComponent owner(nullptr);
    TOpCopy op(&owner, driver.Session());
    op.SetPermittedSides({dsLeft});
    const char byte = '!';
    if (write(STDOUT_FILENO, &byte, 1) != 1) std::perror("write");
    op.Run(true);
    TJobContext* context = op.GetContext();
    if (context->FailedCount() == 0 && context->SucceededCount() > 0) result = 0;
    else std::fprintf(stderr, "%s\n", driver.LogText().c_str());
  }
  PrefsManager.reset();
  return result;
}
