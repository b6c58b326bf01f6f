// Conversion helpers for the tests of the version-3 converters: a tree read
// from text as a settings file is read, converted as DvUpgradeTree converts
// it, and saved as its settings manager saves it.
#pragma once

#include "../TestFiles.h"
#include "DvUpgrade3.h"
#include "DvVersion.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>

// A tree of the root Root read from Text as a settings file is read.
inline std::unique_ptr<TDv3SettingsTree> DvUpgrade3TestTree(const std::string& Root, const std::string& Text)
{
  TTestFolder folder;
  WriteTestFile(folder.File("in.xml"), Text);
  auto tree = std::make_unique<TDv3SettingsTree>(Root);
  tree->LoadFromFile(folder.File("in.xml"));
  return tree;
}

// The tree as the settings file a manager of Kind saves, from the root
// element on (the comment line before it names the program).
inline std::string DvUpgrade3TestSaved(const TDv3SettingsTree& Tree, TDvSettingsKind Kind)
{
  TTestFolder folder;
  TDvSettingsManager manager(Kind);
  manager.LoadImport(Tree);
  bool failed = false;
  manager.SaveToDir(folder.Path(), failed);
  EXPECT_FALSE(failed);
  const std::string text = ReadTestFile(manager.FilenameOf(folder.Path()));
  const std::size_t root = text.find("-->\n");
  return root == std::string::npos ? text : text.substr(root + 4);
}

// A format-0 file of the root Root around Body.
inline std::string DvUpgrade3TestVersion0(const std::string& Root, const std::string& Body)
{
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + Root + " Version=\"0\">\n" + Body + "</" + Root + ">\n";
}

// Converts a version-3 body of the root Root as Kind through both converters;
// answers the saved body between the root's tags (empty for an empty root).
inline std::string DvUpgrade3TestBody(const std::string& Root, TDvSettingsKind Kind, const std::string& Body)
{
  const auto tree = DvUpgrade3TestTree(Root, DvUpgrade3TestVersion0(Root, Body));
  DvUpgradeTree(*tree, Kind);
  const std::string saved = DvUpgrade3TestSaved(*tree, Kind);
  const std::size_t open = saved.find(">\n");
  if (open == std::string::npos || saved[open - 1] == '/') return {};
  const std::size_t close = saved.rfind("</");
  return saved.substr(open + 2, close - open - 2);
}

// The version-3 file Path of the root Root converted as Kind through both
// converters, as its manager saves it; empty when the file is of another
// major version or keeps its "Version".
inline std::string DvUpgrade3TestConvertFile(const std::string& Path, const std::string& Root, TDvSettingsKind Kind)
{
  TDv3SettingsTree tree(Root);
  tree.LoadFromFile(Path);
  EXPECT_EQ(tree.MajorVersion(), 3) << Path;
  if (tree.MajorVersion() != 3) return {};
  DvUpgradeTree(tree, Kind);
  EXPECT_FALSE(tree.AttrOf("Version")) << Path;
  return tree.AttrOf("Version") ? std::string() : DvUpgrade3TestSaved(tree, Kind);
}
