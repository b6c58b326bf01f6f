#include "DirNameFilter.h"

#include "DvVersion.h"
#include "VtFileFilters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

struct NameFilterTestLists {
  std::string ExcludeFiles, ExcludeFolders, IncludeFiles, IncludeFolders;
  bool operator==(const NameFilterTestLists&) const = default;
};

void PrintTo(const NameFilterTestLists& Lists, std::ostream* Out)
{
  *Out << "{" << ::testing::PrintToString(Lists.ExcludeFiles) << ", " << ::testing::PrintToString(Lists.ExcludeFolders)
       << ", " << ::testing::PrintToString(Lists.IncludeFiles) << ", " << ::testing::PrintToString(Lists.IncludeFolders)
       << "}";
}

NameFilterTestLists NameFilterTestSplit(const std::string& Text)
{
  NameFilterTestLists lists;
  StrToDirNameFilters(Text, lists.ExcludeFiles, lists.ExcludeFolders, lists.IncludeFiles, lists.IncludeFolders);
  return lists;
}

std::string NameFilterTestJoin(const NameFilterTestLists& Lists)
{
  TStringList ef, efo, inf, info;
  ef.SetText(Lists.ExcludeFiles);
  efo.SetText(Lists.ExcludeFolders);
  inf.SetText(Lists.IncludeFiles);
  info.SetText(Lists.IncludeFolders);
  return DirNameFiltersToStr(ef, efo, inf, info);
}

// The levels of an item, "..." for the any-levels level.
std::string NameFilterTestLevels(const TDirNameFilterItem& Item)
{
  std::string text;
  for (int i = 0; i < Item.GetCount(); ++i) {
    if (i > 0) text += '|';
    text += Item.GetMasks(i) ? Item.GetMasks(i)->GetAsText() : "...";
  }
  return text;
}

// Collects what DvReportSettingsProblem reports while it lives.
class NameFilterTestProblems {
public:
  NameFilterTestProblems()
  {
    DvSetSettingsProblemReporter([this](const std::string& Text) { Texts.push_back(Text); });
  }
  ~NameFilterTestProblems() { DvSetSettingsProblemReporter({}); }
  std::vector<std::string> Texts;
};

}  // namespace

// The text form both ways: each text splits into the four lists, and joining
// them gives the canonical text back.
TEST(DirNameFilterTest, TextFormBothWays)
{
  struct Case {
    std::string Text;
    NameFilterTestLists Lists;
    std::string Back;
  };
  const Case cases[] = {
      {"*.pas;-*.bak;-bin/", {"*.bak\n", "bin\n", "*.pas\n", "*\n"}, "*.pas;-*.bak;-bin/"},
      {"", {"", "", "*.*\n", "*\n"}, "*.*"},
      {"*.*", {"", "", "*.*\n", "*\n"}, "*.*"},
      {"*;*/", {"", "", "*\n", "*\n"}, "*.*"},
      {"-;/;-/", {"", "", "*.*\n", "*\n"}, "*.*"},
      {"a[;]b", {"", "", "a;b\n", "*\n"}, "a[;]b"},
      {"[;x]", {"", "", "[;x]\n", "*\n"}, "[;x]"},
      // A two-level include-file mask: no default include-folder mask.
      {"src/*.c", {"", "", "src/*.c\n", ""}, "src/*.c"},
      {"src/*.c;*/", {"", "", "src/*.c\n", "*\n"}, "src/*.c;*/"},
      {" a ; b ", {"", "", "a\nb\n", "*\n"}, "a;b"},
      // Canonical order: include files, exclude files, include folders, exclude folders.
      {"-y/;x/;-y;*.txt", {"y\n", "y\n", "*.txt\n", "x\n"}, "*.txt;-y;x/;-y/"},
      {"./src/;-.../obj/", {"", ".../obj\n", "*.*\n", "./src\n"}, "./src/;-.../obj/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    const NameFilterTestLists lists = NameFilterTestSplit(c.Text);
    EXPECT_EQ(lists, c.Lists);
    EXPECT_EQ(NameFilterTestJoin(lists), c.Back);
    EXPECT_EQ(NameFilterTestJoin(NameFilterTestSplit(c.Back)), c.Back);
  }
}

// Random mask lists made of the characters that mean something in the text
// form go to text and back unchanged. Lists are drawn in the shape the split
// gives (no "-" in front, no "/" behind, trimmed, classes closed, at least one
// include-file mask that is not the default alone), so joining loses nothing.
TEST(DirNameFilterTest, RandomListsRoundTrip)
{
  std::mt19937 random(28);
  const auto pick = [&random](int N) { return static_cast<int>(random() % static_cast<unsigned>(N)); };
  const std::vector<std::string> pieces = {"a", "b", "*", "?", ";", "-", "/", "...", "./", "]", ".", "x y"};
  const auto mask = [&] {
    std::string m;
    const int n = 1 + pick(5);
    for (int i = 0; i < n; ++i) {
      if (pick(6) == 0) m += std::string("[") + "ab;-"[pick(4)] + "c]";  // a closed class, ";" inside allowed
      else m += pieces[static_cast<std::size_t>(pick(static_cast<int>(pieces.size())))];
    }
    while (m.starts_with('-') || m.starts_with(' ')) m.erase(0, 1);
    while (m.ends_with('/') || m.ends_with(' ')) m.pop_back();
    if (m.empty() || m == "*" || m == "*.*") m = "k";
    return m;
  };
  for (int round = 0; round < 400; ++round) {
    NameFilterTestLists lists;
    const auto fill = [&](std::string& List, int Min) {
      const int n = Min + pick(3);
      for (int i = 0; i < n; ++i) List += mask() + '\n';
    };
    fill(lists.IncludeFiles, 1);
    fill(lists.ExcludeFiles, 0);
    fill(lists.IncludeFolders, 0);
    fill(lists.ExcludeFolders, 0);
    TStringList includeFiles;
    includeFiles.SetText(lists.IncludeFiles);
    if (lists.IncludeFolders.empty() && !HasMultiLevelMask(includeFiles)) lists.IncludeFolders = "*\n";
    const std::string text = NameFilterTestJoin(lists);
    SCOPED_TRACE(text);
    ASSERT_EQ(NameFilterTestSplit(text), lists);
  }
}

TEST(DirNameFilterTest, ItemLevels)
{
  struct Case {
    std::string Mask;
    std::string Levels;
    bool Rooted;
  };
  const Case cases[] = {
      {"*.txt", "*.txt", false},
      {"a/.../.../b", "a|...|b", false},
      {".../a", "...|a", false},
      {"a/...", "a", false},
      {"a//b/", "a|b", false},
      {"...", "", false},
      {"", "", false},
      {"./x", "x", true},
      {"./x/.../*.c", "x|...|*.c", true},
      {"x", "x", false},
      {".x", ".x", false},
      {"./", ".", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Mask);
    TDirNameFilterItem item(c.Mask, false);
    EXPECT_TRUE(item.Error().empty());
    EXPECT_EQ(NameFilterTestLevels(item), c.Levels);
    EXPECT_EQ(item.Rooted(), c.Rooted);
  }
}

// MatchesSpec and MatchesParentSpec as one table; names that are not UTF-8
// match in their escaped form, wildcards taking the escapes' backslashes.
TEST(DirNameFilterTest, MatchesSpecAndParentSpec)
{
  struct Case {
    std::string Mask;
    bool Anchored;
    std::string Path;
    bool Spec;
    bool Parent;
  };
  const Case cases[] = {
      {"*.txt", false, "./x/a.txt", true, false},
      {"*.TXT", false, "./A.txt", true, false},
      {"*.txt", false, "./a.txt/b", false, false},
      {"src/*.c", false, "./src/a.c", true, false},
      {"src/*.c", false, "./x/src/a.c", true, false},
      {"src/*.c", false, "./doc/a.c", false, false},
      {"src/*.c", false, "./src", false, true},
      {"src/*.c", false, "./doc", false, false},
      {"src/*.c", false, "./src/sub", false, false},
      {"src/*.c", false, ".", false, true},
      {"./src/*.c", false, "./x/src/a.c", false, false},
      {"a/b/*.c", false, "./a", false, true},
      {"a/b/*.c", false, "./a/b", false, true},
      {"a/b/*.c", false, "./a/b/c", false, false},
      {".../b/*.c", false, "./x/y", false, true},
      {"a/.../*.c", false, "./a/x/y/z.c", true, true},
      {"bin", false, "./a/bin", true, false},
      {"bin", true, "./bin", true, false},
      {"bin", true, "./bin/x/y", true, false},
      {"bin", true, "./a/bin", false, false},
      {"./src", true, "./src", true, false},
      {"./src", true, "./srcx", false, false},
      {"*", true, "./any/thing", true, false},
      // Names that are not UTF-8.
      {"a*b", false, "./a\xFF" "b", true, false},
      {"a\\xFFb", false, "./a\xFF" "b", true, false},
      {"a\\xffb", false, "./a\xFF" "b", true, false},
      {"*.*", false, "./d\xFF/f.txt", true, false},
      {"d*/*.txt", false, "./d\xFFir/x.txt", true, false},
      {"d*/*.txt", false, "./d\xFFir", false, true},
      {"*.txt", false, "./f\xFE.bin", false, false},
      // A mask that is not UTF-8 stands for its escaped form.
      {"a\xFF*", false, "./a\xFF" "b", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Mask + " " + c.Path);
    TDirNameFilterItem item(c.Mask, c.Anchored);
    ASSERT_TRUE(item.Error().empty()) << item.Error();
    EXPECT_EQ(item.MatchesSpec(c.Path), c.Spec);
    EXPECT_EQ(item.MatchesParentSpec(c.Path), c.Parent);
  }
}

TEST(DirNameFilterTest, LevelMatchesBytes)
{
  TDirNameFilterItem item("a*b/x[0-9]y/...", false);
  ASSERT_EQ(item.GetCount(), 2);
  EXPECT_TRUE(item.LevelMatches(0, "aXb"));
  EXPECT_TRUE(item.LevelMatches(0, "a\xFF\xFE" "b"));
  EXPECT_FALSE(item.LevelMatches(0, "a\xFF"));
  EXPECT_TRUE(item.LevelMatches(1, "x5y"));
  EXPECT_FALSE(item.LevelMatches(1, "x\xFFy"));
  // A class only the expression engine reads serves escaped names too.
  TDirNameFilterItem odd("[a-c-]*", false);
  ASSERT_TRUE(odd.Error().empty());
  EXPECT_TRUE(odd.LevelMatches(0, "-x"));
  EXPECT_TRUE(odd.LevelMatches(0, "b\xFF"));
  EXPECT_FALSE(odd.LevelMatches(0, "d"));
}

// A mask that does not compile is known when set: the item keeps the error,
// names the mask and matches nothing; the check of a whole text names it.
TEST(DirNameFilterTest, BadMaskRefusedAndMatchesNothing)
{
  TDirNameFilterItem item("x/[z-a]*", false);
  EXPECT_NE(item.Error().find("\"x/[z-a]*\""), std::string::npos) << item.Error();
  EXPECT_EQ(item.GetCount(), 0);
  EXPECT_FALSE(item.MatchesSpec("./x/z"));
  EXPECT_FALSE(item.MatchesParentSpec("./x"));

  EXPECT_EQ(DirCheckNameFilter("*.txt;-bin/;./src/"), "");
  const std::string error = DirCheckNameFilter("*.txt;-ok/;-[z-a]/");
  EXPECT_NE(error.find("\"[z-a]\""), std::string::npos) << error;
  EXPECT_NE(DirCheckNameFilter("a[").find("\"a[\""), std::string::npos);

  TDirNameFilterList list(nullptr);
  list.SetText("*.c\n[z-a]\n");
  ASSERT_EQ(list.ItemCount(), 2);
  EXPECT_TRUE(list.GetFilters(0)->Error().empty());
  EXPECT_FALSE(list.GetFilters(1)->Error().empty());
  EXPECT_EQ(list.FirstError(), list.GetFilters(1)->Error());
}

// A search that reaches the engine's limits answers no match and is reported
// once, with mask and name; it never hangs.
TEST(DirNameFilterTest, MatchLimitReportedNotHung)
{
  NameFilterTestProblems problems;
  // The class "[a-c-]" keeps the level with the expression engine.
  const std::string mask = "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*[a-c-]";
  TDirNameFilterItem item(mask, false);
  ASSERT_TRUE(item.Error().empty());
  const std::string name(90, 'a');
  EXPECT_FALSE(item.LevelMatches(0, name + "x"));
  EXPECT_FALSE(item.MatchesSpec("./" + name + "x"));
  ASSERT_EQ(problems.Texts.size(), 1u);
  EXPECT_NE(problems.Texts[0].find(mask), std::string::npos);
  EXPECT_NE(problems.Texts[0].find(name), std::string::npos);
}

// The list compiles its items after each change outside an update bracket,
// anchored when it is an include-folder list, and tells its owner.
TEST(DirNameFilterTest, ListRebuildsItems)
{
  TDirNameFilterList list(nullptr, true);
  list.BeginUpdate();
  list.Add("src");
  list.Add(" obj ");
  EXPECT_EQ(list.ItemCount(), 0);
  list.EndUpdate();
  ASSERT_EQ(list.ItemCount(), 2);
  EXPECT_TRUE(list.GetFilters(0)->Anchored());
  EXPECT_EQ(list.GetFilters(1)->MaskString(), "obj");
  EXPECT_TRUE(list.GetFilters(0)->MatchesSpec("./src/a"));
  EXPECT_FALSE(list.GetFilters(0)->MatchesSpec("./a/src"));
  list.Delete(0);
  ASSERT_EQ(list.ItemCount(), 1);
  EXPECT_EQ(list.GetFilters(0)->MaskString(), "obj");
  list.Add("a;b");
  EXPECT_EQ(list.GetFilterString(), " obj ;a;b");
  EXPECT_EQ(IncludeRootedFilterPrefix("./x"), "./x");
  EXPECT_EQ(IncludeRootedFilterPrefix("x"), "./x");
}

// Several threads match through one item at once (flattened loading asks
// from its jobs) and get the answers one thread gets.
TEST(DirNameFilterTest, MatchingFromSeveralThreads)
{
  TDirNameFilterItem item("src/[a-c-]*.c", false);
  ASSERT_TRUE(item.Error().empty());
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&item, &wrong, t] {
      for (int i = 0; i < 300; ++i) {
        const bool even = (i + t) % 2 == 0;
        const std::string name = even ? "b" + std::to_string(i) + ".c" : "d\xFF.c";
        if (item.LevelMatches(1, name) != even) ++wrong;
        if (item.MatchesSpec("./src/" + name) != even) ++wrong;
        if (!item.MatchesParentSpec("./src")) ++wrong;
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}
