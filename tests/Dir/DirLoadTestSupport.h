// Loading real trees for the build and load tests: a fixture that gives a
// session its base folders, loads them (TDirTreeWork::Align) and waits for the
// background work, finds rows by relative path and recounts every built
// folder's status counts. TDirBuildTestSession's tree records the rows its
// build jobs completed, in order.
#pragma once

#include "DirBuildJob.h"
#include "DirTreeTestSupport.h"
#include "DirTreeWork.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The relative path of a row ("." for the root, "a/b" below it).
inline std::string DirTestRelPath(const TDirTree& Tree, PVtNode Node)
{
  if (Node == Tree.Root()) return ".";
  for (TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput})
    if (Tree.Supports(side))
      if (IVfsEntry* entry = Tree.GetEntry(Node, side)) return (Tree.GetPath(Node, side) + entry->Name()).substr(2);
  return "?";
}

class TDirBuildTestTree : public TDirTree {
public:
  using TDirTree::TDirTree;
  std::string RelPath(PVtNode Node) const { return DirTestRelPath(*this, Node); }
  void NodeCanExpandBuildCompleted(TDirBuildFolderJob* Job, PVtNode Node) override
  {
    if (Job->BuildState() == TDirBuildFolderJob::bsOwner) Built.push_back(RelPath(Node));
    TDirTree::NodeCanExpandBuildCompleted(Job, Node);
  }
  std::vector<std::string> Built;
};

class TDirBuildTestSession : public TVtPersistentOf<TDirBuildTestSession, TDirSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TDirBuildTestSession(TVtPersistent* AOwner = nullptr)
      : TVtPersistentOf(ClassRec, AOwner,
                        [](TDirSession& S) -> std::unique_ptr<TDirTree> { return std::make_unique<TDirBuildTestTree>(S); })
  {
  }
};

class TDirLoadTest : public TDirTreeTest {
protected:
  TDirLoadTest() { Log->SetMaxSize(1000); }

  // A session of kind T comparing the base pairs (folders below the test
  // folder, "" for none), changed by Setup before it loads.
  template <typename T>
  void Load(const std::vector<std::array<std::string, 2>>& Pairs,
            const std::function<void(TDirSession&)>& Setup = {})
  {
    Session = std::make_unique<T>();
    Session->SetViewOwner(&LogOwner);
    Session->SetBaseCount(static_cast<int>(Pairs.size()));
    for (std::size_t i = 0; i < Pairs.size(); ++i)
      for (TDirSide side : {dsLeft, dsRight}) {
        const std::string& rel = Pairs[i][side];
        Session->SetBaseSpecs(static_cast<int>(i), side, rel.empty() ? rel : Folder.File(rel));
      }
    if (Setup) Setup(*Session);
    Tree().Work().Align();
    ASSERT_TRUE(WaitIdle());
  }
  bool WaitIdle() { return RunUntil([this] { return Tree().Work().GetIsBkgndIdle(); }); }
  TDirBuildTestTree& BuildTree() const { return static_cast<TDirBuildTestTree&>(Tree()); }

  // The row at a relative path ("a/b"), by the names of its entries on any
  // side; nullptr when there is none.
  PVtNode Find(std::string_view Rel, PVtNode From = nullptr) const
  {
    PVtNode node = From ? From : Tree().Root();
    while (!Rel.empty()) {
      const std::size_t slash = Rel.find('/');
      const std::string_view name = Rel.substr(0, slash);
      PVtNode next = nullptr;
      for (int i = 0; i < TVtMapTree::ChildCount(node) && !next; ++i) {
        PVtNode child = TVtMapTree::Child(node, i);
        for (TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput})
          if (Tree().Supports(side))
            if (IVfsEntry* entry = Tree().GetEntry(child, side); entry && entry->Name() == name) next = child;
      }
      if (!next) return nullptr;
      node = next;
      Rel = slash == std::string_view::npos ? std::string_view() : Rel.substr(slash + 1);
    }
    return node;
  }
  // Selects exactly the rows given, each on the sides its letters name ("L",
  // "R", "LR").
  void SelectRows(const std::vector<std::pair<std::string, std::string>>& Rows)
  {
    Tree().SelectAll({});
    for (const auto& [path, letters] : Rows) {
      PVtNode node = Find(path);
      ASSERT_NE(node, nullptr) << path;
      TVtSides sides;
      if (letters.find('L') != std::string::npos) sides.Include(vtsLeft);
      if (letters.find('R') != std::string::npos) sides.Include(vtsRight);
      Tree().SetSelected(node, sides);
    }
  }
  // The relative paths of every row, depth first.
  std::vector<std::string> Paths(PVtNode From = nullptr) const
  {
    std::vector<std::string> result;
    PVtNode root = From ? From : Tree().Root();
    for (int i = 0; i < TVtMapTree::ChildCount(root); ++i) {
      PVtNode child = TVtMapTree::Child(root, i);
      result.push_back(DirTestRelPath(Tree(), child));
      for (std::string& below : Paths(child)) result.push_back(std::move(below));
    }
    return result;
  }
  // Every built folder's counts equal the statuses of the rows beneath it.
  void ExpectCountsRecount(PVtNode Node = nullptr)
  {
    PVtNode node = Node ? Node : Tree().Root();
    std::array<int, DirCompareStatusCount> counts{};
    Recount(node, counts);
    const int last = Tree().HasCenter() ? dcsMergeable : dcsConflict;
    for (int s = dcsUnknown; s <= last; ++s)
      EXPECT_EQ(Tree().GetStatusCounts(node, static_cast<TDirCompareStatus>(s)), counts[static_cast<std::size_t>(s)])
          << "status " << DirCompareStatusNames[s] << " of row " << (node == Tree().Root() ? "." : "?");
    for (int i = 0; i < TVtMapTree::ChildCount(node); ++i) {
      PVtNode child = TVtMapTree::Child(node, i);
      if (Tree().GetIsFolder(child) && Tree().GetFlag(child, dirFlagBuilt)) ExpectCountsRecount(child);
    }
  }
  bool Logged(const std::string& Text) const
  {
    for (const std::string& text : LogTexts())
      if (text.find(Text) != std::string::npos) return true;
    return false;
  }

private:
  void Recount(PVtNode Node, std::array<int, DirCompareStatusCount>& Counts) const
  {
    for (int i = 0; i < TVtMapTree::ChildCount(Node); ++i) {
      PVtNode child = TVtMapTree::Child(Node, i);
      const TDirCompareStatusSet set = Tree().GetCurrentStatusSet(child);
      for (int s = dcsUnknown; s < DirCompareStatusCount; ++s)
        if (set.Contains(static_cast<TDirCompareStatus>(s))) ++Counts[static_cast<std::size_t>(s)];
      if (Tree().GetIsFolder(child) && Tree().GetFlag(child, dirFlagBuilt)) Recount(child, Counts);
    }
  }
};
