// Comparing the contents of every row once through the compare operation
// (TOpCompare by bytes over the headless driver's comparison, which lists by
// size and time only), whole processes, trees in the page cache:
// - content-binary: the folder benchmark's two trees (100,000 files in 1,000
//   folders; a few files differ in size, in content at equal size and time,
//   or exist on one side) against diff -rq A B. The rows that differ (by the
//   operation's content results, orphans by the listing) must equal diff's.
#include "BenchSupport.h"
#include "DirDriver.h"
#include "DirPeerLists.h"
#include "DirSession.h"
#include "DirTree.h"
#include "OpCompare.h"
#include "VtClasses.h"
#include "VtMapTree.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace {

void OpCompareBenchPrepare(const std::string& Folder)
{
  DirGenerateTrees(Folder + "/A", Folder + "/B", DirBenchTrees());
}

// Keeps the rows the operation compared.
struct TOpCompareBenchRows {
  std::vector<PVtNode> Rows;
  void Compared(void* /*Sender*/, const std::vector<PVtNode>& List) { Rows = List; }
};

// The rows that differ, in the peers' form: orphans from the listing, "D"
// for every compared row whose contents differ.
std::string OpCompareBenchOurs(const std::string& Folder)
{
  TDirDriver driver;
  driver.SetSpecs(Folder + "/A", Folder + "/B");
  DirSetPeerRules(driver.Rules(), TDirPeerMode::SizeAndTime);
  if (!driver.Run()) throw std::runtime_error("the comparison did not end");
  TDirTree& tree = driver.Tree();
  for (int i = 0; i < TVtMapTree::ChildCount(tree.Root()); ++i)
    tree.SetSelected(TVtMapTree::Child(tree.Root(), i), TVtSides{vtsLeft, vtsRight});
  TComponent owner(nullptr);
  TOpCompare op(&owner, driver.Session());
  op.SetKind(ccBinary);
  TOpCompareBenchRows compared;
  op.OnNodesCompared = VtMethod<&TOpCompareBenchRows::Compared>(&compared);
  op.Run(true);
  if (op.FailedRowCount() != 0) throw std::runtime_error("comparisons failed:\n" + driver.LogText());
  std::vector<std::string> list;
  for (const std::string& line : DirDriverDiffList(driver.Rows()))
    if (line[0] == 'L' || line[0] == 'R') list.push_back(line);
  for (PVtNode row : compared.Rows) {
    if (tree.GetContentCompareStatus(row, fsCenter) != fcsBinaryMod) continue;
    IVfsEntry* left = tree.GetEntry(row, dsLeft);
    list.push_back("D " + tree.GetPath(row, dsLeft).substr(2) + left->Name());
  }
  return DirListText(DirCollapseList(std::move(list)));
}

std::vector<TBenchCase> OpCompareBenchCases(const std::string& Folder)
{
  const std::string left = Folder + "/A", right = Folder + "/B";
  TBenchCase c;
  c.Name = "content-binary";
  c.Ours.Run = [Folder](TBenchTimer&) { return OpCompareBenchOurs(Folder); };
  c.Ours.Result = [](const std::string& Printed) { return Printed; };
  // diff answers 1 when the trees differ.
  c.Peer.Command = {"sh", "-c", "diff -rq \"$1\" \"$2\"; test $? -le 1", "sh", left, right};
  c.Peer.Result = [left, right](const std::string& Printed) { return DirListText(DirParseDiff(Printed, left, right)); };
  return {std::move(c)};
}

}  // namespace

int main(int argc, char** argv) { return BenchMain(argc, argv, OpCompareBenchPrepare, OpCompareBenchCases); }
