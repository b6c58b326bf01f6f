#include "OpPrompts.h"

#include "DirFilters.h"
#include "DirLoadTestSupport.h"
#include "DirNameFilter.h"
#include "DirSession.h"
#include "DirTree.h"
#include "DvPrefs.h"
#include "VtFileFilters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using testing::ElementsAre;
using testing::UnorderedElementsAre;

// The file-type button's caption: "&" shows as itself, no extension has
// its own text.
TEST(OpPrompts, FileTypeCaption)
{
  EXPECT_EQ(OpExcludeFileTypeCaption(".txt"), "&All .txt file types");
  EXPECT_EQ(OpExcludeFileTypeCaption(".a&b"), "&All .a&&b file types");
  EXPECT_EQ(OpExcludeFileTypeCaption(""), "&All files without an extension");
}

// The masks of the answers: the name with what the name filter would read
// otherwise written as classes, or "*" and the extension ("*." for none),
// rooted with the folders for "only in this folder".
TEST(OpPrompts, ExcludeMasks)
{
  struct TCase {
    const char* Name;
    const char* Folder;
    bool AllOfFileType, RelativeToBase;
    const char* Expected;
  };
  for (const TCase& c : std::vector<TCase>{
           {"report.txt", "./", false, false, "report.txt"},
           {"report.txt", "./", true, false, "*.txt"},
           {"Makefile", "./", true, false, "*."},
           {"Makefile", "./", false, true, "./Makefile"},
           {"a.c", "./src/lib/", false, true, "./src/lib/a.c"},
           {"a.c", "./src/lib/", true, true, "./src/lib/*.c"},
           {"a*b?.[x]", "./", false, false, "a[*]b[?].[[]x]"},
           {"a;b", "./", false, false, "a[;]b"},
           {"x.a*", "./", true, false, "*.a[*]"},
           {" two  words ", "./", false, false, "[ ]two  words[ ]"},
           {"...", "./", false, false, "[.].."},
           {"end.", "./", false, false, "end[.]"},
           {"f", "./.../s*/", false, true, "./[.]../s[*]/f"},
           {"caf\xE9", "./", false, false, "caf\xE9"},
       }) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(OpExcludeMask(c.Name, c.Folder, c.AllOfFileType, c.RelativeToBase), c.Expected);
  }
}

// A name as a mask matches that name and no other.
TEST(OpPrompts, LiteralMasksMatchOnlyTheirName)
{
  const std::vector<std::string> names = {"a*b", "axb", "a?", "ab", "[x]", "x", "a;b",
                                          " pad ", "pad", "end.", "end", "end.x"};
  for (const std::string& name : names) {
    TVtFileMask mask(OpLiteralNameMask(name));
    for (const std::string& other : names) EXPECT_EQ(mask.Matches(other), other == name) << name << " / " << other;
  }
}

class OpPromptsTree : public TDirLoadTest {
protected:
  ~OpPromptsTree() override { Session.reset(); }
  void Refilter()
  {
    Session->ProcessChanges();
    ASSERT_TRUE(WaitIdle());
  }
  std::vector<std::string> Visible()
  {
    std::vector<std::string> rows;
    for (const std::string& path : Paths())
      if (PVtNode node = Find(path); node && !Tree().IsCompletelyDisplayFiltered(node)) rows.push_back(path);
    return rows;
  }
  TOpSelectionRecDynArray Items(const std::vector<std::string>& Rows)
  {
    TOpSelectionRecDynArray items;
    for (const std::string& row : Rows) items.push_back({Find(row), TDirSides{dsLeft}});
    return items;
  }
};

// Excluding items of a loaded tree: after the changes are processed exactly
// those items are gone; excluding the same item again adds nothing.
TEST_F(OpPromptsTree, ExcludedItemsLeaveTheTree)
{
  MakeFile("L/a.txt", "a");
  MakeFile("L/b.log", "b");
  MakeFile("L/x;y [1].txt", "c");
  MakeFile("L/sub/a.txt", "d");
  MakeFile("L/sub/c.log", "e");
  MakeFile("L/keep/a.txt", "f");
  MakeFile("L/gone/z", "g");
  MakeFile("L/caf\xE9", "h");
  MakeFile("L/ pad ", "i");
  MakeFile("L/pad", "j");
  Load<TDirCompareSession>({{"L", ""}});
  Tree().Expand(Find("sub"), -1);
  Tree().Expand(Find("keep"), -1);
  ASSERT_TRUE(WaitIdle());
  TDirFilters& filters = *Session->GetFilters();

  EXPECT_EQ(OpExcludeItems(filters, Tree(), Items({"x;y [1].txt", "gone", "caf\xE9", " pad "}), false, false), 4);
  EXPECT_EQ(OpExcludeItems(filters, Tree(), Items({"sub/a.txt"}), false, true), 1);
  EXPECT_EQ(OpExcludeItems(filters, Tree(), Items({"sub/c.log"}), true, false), 1);
  EXPECT_EQ(OpExcludeItems(filters, Tree(), Items({"x;y [1].txt", "sub/a.txt"}), false, true), 1);
  EXPECT_EQ(OpExcludeItems(filters, Tree(), Items({"sub/a.txt"}), false, true), 0);
  EXPECT_EQ(filters.ExcludeFolders().Strings(0), "gone");
  EXPECT_EQ(filters.GetNameFilter(),
            "-x[;]y [[]1].txt;-caf\xE9;-[ ]pad[ ];-./sub/a.txt;-*.log;-./x[;]y [[]1].txt;-gone/");
  EXPECT_EQ(filters.ExcludeFiles().Strings(1), "caf\xE9");
  Refilter();
  Tree().Expand(Find("sub"), -1);
  Tree().Expand(Find("keep"), -1);
  ASSERT_TRUE(WaitIdle());
  EXPECT_THAT(Visible(), ElementsAre("keep", "keep/a.txt", "sub", "a.txt", "pad"));
}
