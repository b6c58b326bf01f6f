/*
 * Checks the patch reader, the layout of its hunks and the session that shows one file of a patch
 * at a time. TextPatchTestRead turns patch text into items, a kind and an error message, which the
 * table tests compare with literal values. TextPatchTestApply rebuilds the new text from the old
 * one and an item, so hunks read from the output of diff and git can be compared with what the
 * patch tool makes of them. The session tests write a patch file, give it as the left
 * specification, call Run and then read rows, gaps, line numbers and formats; each change of file
 * needs another Run before it can be checked. The tool tests need a shell with diff, git and
 * patch.
 */
#include "TextPatch.h"

#include "../TestFiles.h"
#include "DvFileFormatManager.h"
#include "DvFileFormats.h"
#include "DvJobs.h"
#include "DvSessions.h"
#include "DvVersion.h"
#include "TextContent.h"
#include "TextFiltered.h"
#include "TextFormat.h"
#include "TextMap.h"
#include "TextRules.h"
#include "TextSession.h"
#include "VtClasses.h"
#include "VtFileAPIRun.h"
#include "VtMainThread.h"
#include "VtStreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------
// Helpers

struct TTextPatchTestResult {
  TTextPatchItemDynArray Items;
  TFilePatchKind Kind = patchNormal;
  std::string Error;  // empty when the patch was read
};

// Items is filled by reference, so the files read before an exception stay in the result beside
// its message; the error tests count them.
TTextPatchTestResult TextPatchTestRead(const std::string& Patch)
{
  TTextPatchTestResult result;
  TVtFixedMemoryStream stream(Patch.data(), static_cast<std::int64_t>(Patch.size()));
  try {
    TextPatchRead(stream, CP_UTF8, result.Items, result.Kind);
  } catch (const EVtException& e) {
    result.Error = e.Message();
  }
  return result;
}

// The lines of Text and whether its last line ends with a line feed.
std::vector<std::string> TextPatchTestLines(const std::string& Text, bool& FinalNewline)
{
  // "a\nb" gives a and b with FinalNewline false, and "a\n" gives a with true. An empty text gives
  // no lines and true, so it is not taken for a text that lacks its final line feed.
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < Text.size()) {
    const std::size_t lf = Text.find('\n', pos);
    if (lf == std::string::npos) {
      lines.push_back(Text.substr(pos));
      FinalNewline = false;
      return lines;
    }
    lines.push_back(Text.substr(pos, lf - pos));
    pos = lf + 1;
  }
  FinalNewline = true;
  return lines;
}

// Applies Item's hunks to Old: each hunk's left lines must stand in Old at
// their line numbers; they are replaced by its right lines. Fails the test
// (answering what it has) when they do not.
std::string TextPatchTestApply(const std::string& Old, const TTextPatchItem& Item)
{
  bool oldNewline = true;
  const std::vector<std::string> old = TextPatchTestLines(Old, oldNewline);
  // pos is the next unread line of old, and out.size() is the zero-based number of the next line
  // of the new text. The hunks must come in rising order, because neither of them moves back.
  std::vector<std::string> out;
  bool lastNoNewline = false;  // the last line written has no ending
  std::size_t pos = 0;
  const auto copyTo = [&](std::size_t End) {
    // Each copied line sets the flag anew, so a line from the middle of the old text clears a flag
    // left by an earlier hunk. Only the old text's last line can set it.
    for (; pos < End && pos < old.size(); ++pos) {
      out.push_back(old[pos]);
      lastNoNewline = pos + 1 == old.size() && !oldNewline;
    }
  };
  for (std::size_t h = 0; h < Item.Sections.size(); ++h) {
    const TTextPatchMapSection& section = Item.Sections[h];
    std::size_t start = pos;
    if (section.Count[0] > 0) {
      // First indexes the item's array of shown lines, while LineIndex is the zero-based line
      // number in the file; the two differ as soon as the patch skips lines.
      start = static_cast<std::size_t>(Item.Lines[0][static_cast<std::size_t>(section.First[0])].LineIndex);
    } else if (section.Count[1] > 0) {
      // An insertion: where the right side's line falls in the old text.
      const std::size_t right =
          static_cast<std::size_t>(Item.Lines[1][static_cast<std::size_t>(section.First[1])].LineIndex);
      // Without left lines the position comes from the right side: the lines still missing before
      // the insertion are unchanged ones from the old text. For 5a6,7 as the first hunk, right is
      // 5 and out is empty, so start is 0 + (5 - 0) = 5 and five old lines are copied first.
      start = pos + (right - out.size());
    }
    copyTo(start);
    for (std::int32_t k = 0; k < section.Count[0]; ++k) {
      const std::size_t index = static_cast<std::size_t>(section.First[0] + k);
      EXPECT_EQ(static_cast<std::size_t>(Item.Lines[0][index].LineIndex), pos);
      // EXPECT_EQ does not end the loop, so this bound keeps old[pos] from being read past the
      // end.
      if (pos < old.size()) {
        EXPECT_EQ(Item.Text(0, index), old[pos]);
      }
      ++pos;
    }
    // The right lines include the hunk's context lines, which is why the loop above passes over
    // all left lines without copying them.
    for (std::int32_t k = 0; k < section.Count[1]; ++k) {
      const std::size_t index = static_cast<std::size_t>(section.First[1] + k);
      const TTextPatchConItem& line = Item.Lines[1][index];
      EXPECT_EQ(static_cast<std::size_t>(line.LineIndex), out.size());
      out.emplace_back(Item.Text(1, index));
      // The patch marks a missing line feed per side, not per line, so it can apply only to the
      // last right line of the whole item.
      lastNoNewline = Item.NoNewline[1] && index + 1 == Item.Lines[1].size();
    }
    // A hunk with no right lines that takes away the end of the old text leaves an earlier line as
    // the last one. The flag then describes the wrong line, so the item's mark for the right side
    // replaces it.
    if (section.Count[1] == 0 && !out.empty() && pos >= old.size()) lastNoNewline = Item.NoNewline[1];
  }
  copyTo(old.size());
  std::string text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    text += out[i];
    // Line feeds go between the lines, and after the last one unless it was marked as having none.
    // No lines at all give an empty text.
    if (i + 1 < out.size() || !lastNoNewline) text += '\n';
  }
  return text;
}

// ---------------------------------------------------------------------------
// Reading: the styles' cases

struct TTextPatchLinesCase {
  const char* Name;
  std::string Patch;
  TFilePatchKind Kind;
  // Each pair is a zero-based line number and the text without its marker: "@@ -4 +4 @@" followed
  // by "-x" gives {3, "x"}. Context lines stand on both sides.
  std::vector<std::pair<std::int32_t, std::string>> Left, Right;
  // The left side comes first. A mark after a removed line sets only the left entry, after an
  // added line only the right one, and after a context line both.
  std::array<bool, 2> NoNewline;
  std::vector<std::array<std::int32_t, 4>> Sections;  // left start, stop, right start, stop
  std::array<std::string, 2> Specs;
  std::array<std::string, 2> Descs;
};

TEST(TTextPatchReadTest, EachStyleGivesTheLinesSectionsAndNamesOfItsHunks)
{
  // Sections are zero-based and include their stop. "-0,0 +1,3" gives a left start of 0 - 1 = -1
  // and a stop of -1 + 0 - 1 = -2, an empty range, beside 0 to 2 on the right. In the normal style
  // the side without lines has 2147483647 as its start and the named line as its stop: 4 for
  // 5a6,7. A context hunk may omit a block that has no changes of its own; its lines are then the
  // context lines of the other block.
  const std::vector<TTextPatchLinesCase> cases = {
      {"unified, a file created", "--- /dev/null\n+++ b/new.txt\t2020-01-01\n@@ -0,0 +1,3 @@\n+a\n+b\n+c\n",
       patchUnified, {}, {{0, "a"}, {1, "b"}, {2, "c"}}, {false, false}, {{-1, -2, 0, 2}},
       {"", "b/new.txt"}, {"", "2020-01-01"}},
      {"unified without counts", "--- a\n+++ b\n@@ -4 +4 @@\n-x\n+y\n", patchUnified, {{3, "x"}}, {{3, "y"}},
       {false, false}, {{3, 3, 3, 3}}, {"a", "b"}, {"", ""}},
      {"unified, no newline after a removed line",
       "--- a\n+++ b\n@@ -1,2 +1,2 @@\n k\n-x\n\\ No newline at end of file\n+y\n", patchUnified,
       {{0, "k"}, {1, "x"}}, {{0, "k"}, {1, "y"}}, {true, false}, {{0, 1, 0, 1}}, {"a", "b"}, {"", ""}},
      {"unified, no newline after a context line",
       "--- a\n+++ b\n@@ -1,2 +1,2 @@\n-x\n+y\n k\n\\ No newline at end of file\n", patchUnified,
       {{0, "x"}, {1, "k"}}, {{0, "y"}, {1, "k"}}, {true, true}, {{0, 1, 0, 1}}, {"a", "b"}, {"", ""}},
      {"lines between files are skipped, the last one describing",
       "diff --git a/x b/x\nindex 1..2\n--- a/x\n+++ b/x\n@@ -1 +1 @@\n-1\n+2\ndiff --git a/y b/y\nindex 3..4\n"
       "--- a/y\n+++ b/y\n@@ -2 +2 @@\n-3\n+4\n",
       patchUnified, {{1, "3"}}, {{1, "4"}}, {false, false}, {{1, 1, 1, 1}}, {"a/y", "b/y"}, {"", ""}},
      {"context, only deletions: the new block omitted",
       "*** a\t1\n--- b\t2\n***************\n*** 1,3 ****\n  k\n- x\n  l\n--- 1,2 ----\n", patchContext,
       {{0, "k"}, {1, "x"}, {2, "l"}}, {{0, "k"}, {1, "l"}}, {false, false}, {{0, 2, 0, 1}}, {"a", "b"},
       {"1", "2"}},
      {"context, only insertions: the old block omitted",
       "*** a\n--- b\n***************\n*** 1,2 ****\n--- 1,3 ----\n  k\n+ x\n  l\n", patchContext,
       {{0, "k"}, {1, "l"}}, {{0, "k"}, {1, "x"}, {2, "l"}}, {false, false}, {{0, 1, 0, 2}}, {"a", "b"},
       {"", ""}},
      {"context, both blocks", "*** a\n--- b\n***************\n*** 2 ****\n! x\n--- 2 ----\n! y\n", patchContext,
       {{1, "x"}}, {{1, "y"}}, {false, false}, {{1, 1, 1, 1}}, {"a", "b"}, {"", ""}},
      {"normal, a", "5a6,7\n> p\n> q\n", patchNormal, {}, {{5, "p"}, {6, "q"}}, {false, false},
       {{2147483647, 4, 5, 6}}, {"1", "1"}, {"", ""}},
      {"normal, c and d with no newline", "2c2\n< x\n---\n> y\n\\ No newline at end of file\n4d3\n< z\n",
       patchNormal, {{1, "x"}, {3, "z"}}, {{1, "y"}}, {false, true}, {{1, 1, 1, 1}, {3, 3, 2147483647, 2}},
       {"1", "1"}, {"", ""}},
      {"normal, a diff line names the files", "diff -u --strip old.c new.c\n1c1\n< a\n---\n> b\n", patchNormal,
       {{0, "a"}}, {{0, "b"}}, {false, false}, {{0, 0, 0, 0}}, {"old.c", "new.c"}, {"", ""}},
      {"normal, another description names both sides", "Only this\n1c1\n< a\n---\n> b\n", patchNormal, {{0, "a"}},
       {{0, "b"}}, {false, false}, {{0, 0, 0, 0}}, {"Only this", "Only this"}, {"", ""}},
  };
  for (const TTextPatchLinesCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TTextPatchTestResult r = TextPatchTestRead(c.Patch);
    // The assertion ends the test here, since the item taken below exists only if the patch could
    // be read.
    ASSERT_EQ(r.Error, "");
    EXPECT_EQ(r.Kind, c.Kind);
    ASSERT_FALSE(r.Items.empty());
    // The last item is compared, so the case with two files expects the lines and names of a/y,
    // not those of a/x.
    const TTextPatchItem& item = r.Items.back();
    std::vector<std::pair<std::int32_t, std::string>> sides[2];
    for (int s = 0; s < 2; ++s)
      for (std::size_t k = 0; k < item.Lines[static_cast<std::size_t>(s)].size(); ++k)
        sides[s].emplace_back(item.Lines[static_cast<std::size_t>(s)][k].LineIndex, item.Text(s, k));
    EXPECT_EQ(sides[0], c.Left);
    EXPECT_EQ(sides[1], c.Right);
    EXPECT_EQ(item.NoNewline, c.NoNewline);
    std::vector<std::array<std::int32_t, 4>> sections;
    // The section's fields are put into one flat array in the order of the expected values, so
    // that whole lists can be compared at once.
    for (const TTextPatchMapSection& s : item.Sections) sections.push_back({s.Start[0], s.Stop[0], s.Start[1], s.Stop[1]});
    EXPECT_EQ(sections, c.Sections);
    EXPECT_EQ(item.Specs, c.Specs);
    EXPECT_EQ(item.Descs, c.Descs);
  }
}

// ---------------------------------------------------------------------------
// Errors: every message with its line and column; earlier files kept

struct TTextPatchErrorCase {
  const char* Name;
  std::string Patch;
  std::string Error;
  std::size_t Items;  // files kept
};

TEST(TTextPatchReadTest, BadAndHostilePatchesFailAtTheirLineAndColumnKeepingEarlierFiles)
{
  const std::string first = "--- a\n+++ b\n@@ -1 +1 @@\n-x\n+y\n";
  // Messages give line and column, both counted from 1. In "@@ -2147483640,9" the first number
  // starts at column 5 and the count at column 16; the last zero-based index would be 2147483639 +
  // 9 - 1 = 2147483647, one more than is accepted, so the count is reported. A truncated hunk is
  // reported on the line after the last one read. Two cases expect no error: once a normal hunk is
  // complete, further lines that start no new hunk are passed over.
  const std::vector<TTextPatchErrorCase> cases = {
      {"no header", "just text\nmore text\n", "Unsupported Type", 0},
      {"a header on the unterminated last line", "--- a", "Unsupported Type", 0},
      {"a number past 64 bits", first + "--- c\n+++ d\n@@ -99999999999999999999999 +1 @@\n", "Parsing Error (8: 5)", 1},
      {"a line number of 2^31 - 1", first + "--- c\n+++ d\n@@ -2147483647 +1 @@\n", "Parsing Error (8: 5)", 1},
      {"a count whose last index reaches 2^31 - 1",
       first + "--- c\n+++ d\n@@ -2147483640,9 +1 @@\n", "Parsing Error (8: 16)", 1},
      {"a normal range's second number too large", "1,2147483648c1\n< a\n---\n> b\n", "Parsing Error (1: 3)", 0},
      {"falling hunks", first + "--- c\n+++ d\n@@ -5 +5 @@\n-x\n+y\n@@ -3 +7 @@\n-x\n+y\n", "Parsing Error (11: 5)",
       1},
      {"overlapping hunks on the right",
       first + "--- c\n+++ d\n@@ -1,2 +1,2 @@\n-x\n-x\n+y\n+y\n@@ -3 +2 @@\n-x\n+y\n", "Parsing Error (13: 8)", 1},
      {"a truncated hunk", first + "--- c\n+++ d\n@@ -1,3 +1,3 @@\n x\n y", "Parsing Error (11: 1)", 1},
      {"a hunk line of another shape", "--- a\n+++ b\n@@ -1,2 +1,2 @@\n x\n*y\n", "Parsing Error (5: 1)", 0},
      {"more lines than the range holds", "5a6\n> p\n> q\n", "", 1},
      {"no right header", "--- a\n--- b\n", "Parsing Error (2: 1)", 0},
      {"unified header without +", "--- a\n+++ b\n@@ -1 -1 @@\n", "Parsing Error (3: 6)", 0},
      {"normal command letter", "1c1\n< a\n---\n> b\n2x3\n", "", 1},
      {"context separator line missing", "*** a\n--- b\n***************\n*** 1 ****\n- a\n+++ 1 ----\n",
       "Parsing Error (6: 1)", 0},
      {"a hunk at line 2,000,000,000", "--- a\n+++ b\n@@ -2000000000 +2000000000 @@\n-x\n+y\n", "", 1},
  };
  for (const TTextPatchErrorCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Error and item count are checked together: with a first file in front the count is 1,
    // because only the file with the error is given up.
    const TTextPatchTestResult r = TextPatchTestRead(c.Patch);
    EXPECT_EQ(r.Error, c.Error);
    EXPECT_EQ(r.Items.size(), c.Items);
  }
}

TEST(TTextPatchReadTest, ALineLongerThanTheLimitIsAParsingError)
{
  // The marker counts towards the limit. The line has TextPatchMaxLine + 11 characters, and the
  // column reported is that of the first one too many.
  const std::string patch = "--- a\n+++ b\n@@ -1 +1 @@\n-" + std::string(TextPatchMaxLine + 10, 'x') + "\n+y\n";
  EXPECT_EQ(TextPatchTestRead(patch).Error, "Parsing Error (4: " + std::to_string(TextPatchMaxLine + 1) + ")");
}

TEST(TTextPatchReadTest, BytesThatAreNotUtf8AreAnEncodingError)
{
  // The bytes FF and FE cannot occur in UTF-8. This message names only the line, the fourth, and
  // no column.
  EXPECT_EQ(TextPatchTestRead("--- a\n+++ b\n@@ -1 +1 @@\n-\xff\xfe\n+y\n").Error, "File Encoding Error (Line 4)");
}

// ---------------------------------------------------------------------------
// Layout: unshown stretches are one placeholder each

TEST(TTextPatchLayoutTest, UnshownStretchesAreOnePlaceholderCarryingTheirLength)
{
  const TTextPatchTestResult r = TextPatchTestRead(
      "--- a\n+++ b\n@@ -3,2 +3,1 @@\n k\n-x\n@@ -2000000000 +1999999999,2 @@\n-p\n+q\n+r\n");
  ASSERT_EQ(r.Error, "");
  const TTextPatchItem& item = r.Items[0];
  TTextPatchLayout left, right;
  TextPatchLayout(item, 0, left);
  TextPatchLayout(item, 1, right);
  // Left: placeholder 0-1, k, x, placeholder 4-1999999998, p, end of file.
  EXPECT_EQ(left.FileLines, (std::vector<std::int32_t>{0, 2, 3, 4, 1999999999, 2000000000}));
  // Each entry holds the index of a shown line in the item, or -1 for a placeholder and for the
  // end of the file. ListIndex is the reverse, from shown line to list entry.
  EXPECT_EQ(left.Shown, (std::vector<std::int32_t>{-1, 0, 1, -1, 2, -1}));
  EXPECT_EQ(left.ListIndex, (std::vector<std::int32_t>{1, 2, 4}));
  // Any line inside a skipped stretch answers the placeholder's entry: 1000 lies between 4 and
  // 1999999998, which is entry 3.
  EXPECT_EQ(left.ListIndexOf(1000), 3);
  EXPECT_EQ(left.ListIndexOf(3), 2);
  // Right: placeholder 0-1, k, placeholder 3-1999999997, q, r, end of file.
  EXPECT_EQ(right.FileLines, (std::vector<std::int32_t>{0, 2, 3, 1999999998, 1999999999, 2000000000}));
  // These sections count list entries, not file lines. The second hunk is entry 4 on the left, but
  // entries 3 to 4 on the right, where no x precedes it and r follows q.
  const TTextPatchListSections sections = TextPatchListSections(item, left, right);
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].Start, (std::array<std::int32_t, 2>{1, 1}));
  EXPECT_EQ(sections[0].Stop, (std::array<std::int32_t, 2>{2, 1}));
  EXPECT_EQ(sections[1].Start, (std::array<std::int32_t, 2>{4, 3}));
  EXPECT_EQ(sections[1].Stop, (std::array<std::int32_t, 2>{4, 4}));
  EXPECT_TRUE(sections[0].Separated);
}

// ---------------------------------------------------------------------------
// Patches made by diff and git, applied as patch applies them

namespace {

// Random texts over a small vocabulary (so that diffs find common lines),
// sometimes without a final newline, and an edited copy.
std::pair<std::string, std::string> TextPatchTestPair(std::mt19937& Random, bool OldEmpty, bool NewEmpty)
{
  // The generator's sequence is fixed by the C++ standard, while that of the standard
  // distributions is not, so taking the remainder gives the same texts on every platform. N must
  // be above 0.
  const auto pick = [&](int N) { return static_cast<int>(Random() % static_cast<unsigned>(N)); };
  std::vector<std::string> old;
  const int n = OldEmpty ? 0 : 1 + pick(60);
  for (int i = 0; i < n; ++i) old.push_back("line " + std::to_string(pick(25)));
  std::vector<std::string> edited;
  if (!NewEmpty) {
    for (const std::string& line : old) {
      // Of ten values, 0 deletes the line, 1 puts a new one before it, 2 changes it and the other
      // seven keep it.
      const int r = pick(10);
      if (r == 0) continue;                                   // deleted
      if (r == 1) edited.push_back("new " + std::to_string(pick(9)));  // inserted before
      edited.push_back(r == 2 ? line + " changed" : line);
    }
    // If every line was deleted a tail is added, so the new text is empty only when NewEmpty asks
    // for it.
    if (edited.empty() || pick(3) == 0) edited.push_back("tail " + std::to_string(pick(5)));
  }
  const auto join = [&](const std::vector<std::string>& Lines) {
    std::string text;
    for (const std::string& line : Lines) text += line + "\n";
    if (!text.empty() && pick(4) == 0) text.pop_back();  // no final newline
    return text;
  };
  // The braces fix the order of evaluation, old text first. Both calls draw from the generator, so
  // another order would change the texts for a given seed.
  return {join(old), join(edited)};
}

}  // namespace

TEST(TTextPatchToolsTest, HunksOfDiffAndGitPatchesApplyAsPatchAppliesThem)
{
  TTestFolder folder;
  // The constant seed gives the same six pairs in each run, so a failure can be repeated from the
  // pair number in the trace.
  std::mt19937 random(20261218);
  const std::vector<std::pair<const char*, std::string>> tools = {
      {"unified", "diff -u old new > p"},
      {"context", "diff -c old new > p"},
      {"normal", "diff old new > p"},
      {"git", "git diff --no-index --no-color --no-ext-diff old new > p"},
  };
  for (int pair = 0; pair < 6; ++pair) {
    // Pair 4 has an empty old text and pair 5 an empty new one, which gives hunks with lines on
    // one side only.
    auto [oldText, newText] = TextPatchTestPair(random, pair == 4, pair == 5);
    // Files without a final newline: the old one, the new one, both.
    if ((pair == 1 || pair == 3) && oldText.ends_with('\n')) oldText.pop_back();
    // The text may already have lost its line feed at random, so the check keeps this from cutting
    // a character of the last line.
    if ((pair == 2 || pair == 3) && newText.ends_with('\n')) newText.pop_back();
    WriteTestFile(folder.File("old"), oldText);
    WriteTestFile(folder.File("new"), newText);
    for (const auto& [name, command] : tools) {
      SCOPED_TRACE(std::string(name) + " of pair " + std::to_string(pair));
      // patch rewrites this file in place, so each tool must start again from the old text.
      WriteTestFile(folder.File("out"), oldText);
      // diff exits with 1 when the files differ, so the commands are joined by a semicolon and the
      // status is that of patch alone. Naming the target file makes patch ignore the names in the
      // headers, and -f keeps it from asking questions.
      const int status =
          VtRunConsoleApp(std::string(command) + " ; patch -s -f out p", folder.Path(), nullptr, nullptr, false);
      ASSERT_EQ(status, 0);
      const std::string expected = ReadTestFile(folder.File("out"));
      // Shows first that the tool's patch really leads to the new text, so that a failure below
      // points to the reader or to TextPatchTestApply.
      ASSERT_EQ(expected, newText);  // what patch gives
      const TTextPatchTestResult r = TextPatchTestRead(ReadTestFile(folder.File("p")));
      ASSERT_EQ(r.Error, "");
      ASSERT_EQ(r.Items.size(), 1u);
      EXPECT_EQ(TextPatchTestApply(oldText, r.Items[0]), expected);
    }
  }
}

TEST(TTextPatchToolsTest, FolderPatchesWithNewAndDeletedFilesApplyPerItem)
{
  TTestFolder folder;
  // A seed used here must give six pairs that differ: diff says nothing about equal files, and the
  // count of items below would fall short of the names.
  std::mt19937 random(7);
  VtRunConsoleApp("mkdir a b", folder.Path(), nullptr, nullptr, true);
  std::vector<std::string> names;
  for (int i = 0; i < 6; ++i) {
    const std::string name = "f" + std::to_string(i);
    names.push_back(name);
    const auto [oldText, newText] = TextPatchTestPair(random, false, false);
    // With -N diff treats a missing file as an empty one, so f4 and f5 still get an item each.
    if (i != 4) WriteTestFile(folder.File("a/" + name), oldText);  // 4 is new
    if (i != 5) WriteTestFile(folder.File("b/" + name), newText);  // 5 is deleted
  }
  for (const char* style : {"-u", "-c"}) {
    SCOPED_TRACE(style);
    // The copy w is made anew for each style, since patch changes it. -p1 strips "a/" or "b/" from
    // the names, and -E removes files left empty, so w/f5 is gone afterwards.
    const int status = VtRunConsoleApp(std::string("rm -rf w; cp -r a w; diff -rN ") + style +
                                           " a b > p; cd w && patch -s -f -E -p1 < ../p",
                                       folder.Path(), nullptr, nullptr, false);
    ASSERT_EQ(status, 0);
    const TTextPatchTestResult r = TextPatchTestRead(ReadTestFile(folder.File("p")));
    ASSERT_EQ(r.Error, "");
    ASSERT_EQ(r.Items.size(), names.size());
    for (const TTextPatchItem& item : r.Items) {
      // With -N the header names a/f4 even though that file does not exist, so the left name
      // serves for the new file too.
      const std::string name = item.Specs[0].substr(2);  // "a/" stripped
      SCOPED_TRACE(name);
      // a/f4 and w/f5 do not exist, so this comparison needs ReadTestFile to answer an empty text
      // for a missing file.
      EXPECT_EQ(TextPatchTestApply(ReadTestFile(folder.File("a/" + name)), item),
                ReadTestFile(folder.File("w/" + name)));
    }
  }
}

// ---------------------------------------------------------------------------
// A Text Patch session: one file of the patch at a time

class TTextPatchSessionTest : public ::testing::Test {
protected:
  // A new Text Patch session (in Made) counting the drops of its item list
  // in Dropped.
  TTextPatchSession& NewSession()
  {
    // Made owns the session, so the returned reference is valid until the next call of NewSession
    // or the end of the fixture.
    Made = TextPatchSessionClass->CreateSession();
    auto& session = dynamic_cast<TTextPatchSession&>(*Made);
    session.OnPatchChanged = VtMethod<&TTextPatchSessionTest::PatchChanged>(this);
    return session;
  }
  void PatchChanged(void* /*Sender*/) { ++Dropped; }
  // Runs the session's jobs and waits for them.
  static void Run(TTextSession& Session)
  {
    Session.ProcessChanges();
    TJobContext* context = Session.ChangesContext();
    // A failed assertion leaves only this function, not the test that called it, so tests check
    // the job's status or its results afterwards.
    ASSERT_NE(context, nullptr);
    context->WaitFor();
  }
  // Per displayed row the text of Side's line ("" without one).
  static std::vector<std::string> Texts(TTextSession& Session, TFileInSide Side)
  {
    auto& rows = dynamic_cast<TTextFiltered&>(Session.GetFiltered());
    TTextConLineList& list = Session.GetCon(Side)->GetList2();
    std::vector<std::string> texts;
    for (std::int32_t i = 0; i < rows.Count(); ++i) {
      // A displayed row leads to a map row, and that to a line of the side. A row without a line
      // there adds no entry, so the two sides can give lists of different length.
      const std::int32_t line = Session.GetMap().GetConIndex(Side, rows.GetItems(i));
      if (line >= 0) texts.push_back(list.GetItems(line)->Text);
    }
    return texts;
  }

  // Members are destroyed in reverse order, so the session is gone before the folder with its
  // patch file is removed.
  TTestFolder Folder;
  std::unique_ptr<TSession> Made;
  int Dropped = 0;
};

TEST_F(TTextPatchSessionTest, EachSelectedFileShowsItsHunksAsRowsWithTheSkippedLinesAsGaps)
{
  const std::string spec = Folder.File("three.patch");
  WriteTestFile(spec,
                "diff --git a/a.txt b/a.txt\n--- a/a.txt\n+++ b/a.txt\n@@ -1,2 +1,2 @@\n k0\n-a\n+b\n"
                "@@ -10,3 +10,2 @@\n l9\n-l10\n-l11\n+n10\n"
                "--- a/b.txt\n+++ b/b.txt\n@@ -2000000000 +2000000000 @@\n-x\n+y\n"
                "--- /dev/null\n+++ b/c.txt\n@@ -0,0 +1,2 @@\n+c1\n+c2\n");
  TTextPatchSession& session = NewSession();
  session.SetSpecs(fsLeft, spec);
  Run(session);
  ASSERT_EQ(session.JobStatus(), jcsSuccess) << session.ChangesMessage();
  ASSERT_EQ(session.GetPatchCount(), 3);
  EXPECT_EQ(session.GetPatchKind(), patchUnified);
  // The name /dev/null is answered as an empty one, which marks a side without a file.
  EXPECT_EQ(session.GetPatchItemSpecs(fsLeft, 2), "");
  EXPECT_EQ(session.GetPatchItemSpecs(fsRight, 2), "b/c.txt");
  EXPECT_TRUE(session.GetRules().CompareEndings());
  // The reference is taken once and read again after each change of file, so the session must keep
  // the same object of rows.
  auto& rows = dynamic_cast<TTextFiltered&>(session.GetFiltered());

  // File 1: two hunks; lines 2 to 8 are skipped on both sides.
  EXPECT_EQ(Texts(session, fsLeft), (std::vector<std::string>{"k0", "a", "l9", "l10", "l11"}));
  EXPECT_EQ(Texts(session, fsRight), (std::vector<std::string>{"k0", "b", "l9", "n10"}));
  // Looks for the first row whose map range exists, which here is the row with the gap between the
  // hunks.
  std::int32_t second = 0;
  while (second < rows.Count() && rows.GetMapRange(second).Exists() == false) ++second;
  ASSERT_LT(second, rows.Count());
  EXPECT_EQ(rows.GetGapSize(fsLeft, second), 7);
  EXPECT_EQ(rows.GetGapSize(fsRight, second), 7);
  EXPECT_EQ(rows.GetGapSize(fsLeft, 0), -1);
  // Line numbers are the file's: l9 is line 10 on both sides, and a skipped
  // line is not shown while its gap is collapsed.
  std::int32_t l9 = -1, found = -1;
  for (std::int32_t row = 0; row < session.GetInCount(); ++row)
    if (session.GetNum(fsLeft, row) == 10) l9 = row;
  ASSERT_GE(l9, 0);
  EXPECT_EQ(session.GetNum(fsRight, l9), 10);
  EXPECT_EQ(session.GetNum(fsLeft, 0), 1);
  EXPECT_TRUE(session.NumFind(fsLeft, 10, found));
  EXPECT_EQ(found, l9);
  EXPECT_FALSE(session.NumFind(fsLeft, 5, found));
  EXPECT_TRUE(session.NumFind(fsLeft, 12, found));
  EXPECT_FALSE(session.NumFind(fsRight, 12, found));
  EXPECT_FALSE(session.NumFind(fsLeft, 13, found));
  EXPECT_EQ(session.GetMaxNum(), 12);

  // File 2: a hunk at line 2,000,000,000 is one placeholder and its line.
  session.SetPatchIndex(1);
  Run(session);
  ASSERT_EQ(session.JobStatus(), jcsSuccess);
  EXPECT_EQ(Texts(session, fsLeft), (std::vector<std::string>{"x"}));
  EXPECT_EQ(Texts(session, fsRight), (std::vector<std::string>{"y"}));
  // The list holds the placeholder, x and the end of the file; the row texts show only x.
  EXPECT_EQ(session.GetCon(fsLeft)->GetList2().GetCount(), 3);
  EXPECT_EQ(rows.GetGapSize(fsLeft, 0), 1999999999);
  EXPECT_EQ(rows.GetGapSize(fsRight, 0), 1999999999);
  // GetPatchLineNumber and GetPatchListIndex count file lines from 0, GetNum and NumFind from 1:
  // the same line is 1999999999 here and 2000000000 below.
  EXPECT_EQ(session.GetPatchLineNumber(fsLeft, 1), 1999999999);
  EXPECT_EQ(session.GetPatchListIndex(fsLeft, 1999999999), 1);
  EXPECT_EQ(session.GetPatchListIndex(fsLeft, 5), 0);
  std::int32_t y = -1;
  EXPECT_TRUE(session.NumFind(fsRight, 2000000000, y));
  EXPECT_EQ(session.GetNum(fsRight, y), 2000000000);

  // File 3: a new file, right lines only.
  session.SetPatchIndex(2);
  Run(session);
  EXPECT_EQ(Texts(session, fsLeft), (std::vector<std::string>{}));
  EXPECT_EQ(Texts(session, fsRight), (std::vector<std::string>{"c1", "c2"}));
  EXPECT_EQ(rows.GetGapSize(fsRight, 0), 0);
  EXPECT_EQ(session.GetPatchIndex(), 2);

  // The patch read again drops the items first.
  EXPECT_EQ(Dropped, 0);
  session.SetSpecs(fsLeft, spec);
  session.SetConNeeds(fsLeft, 1);
  Run(session);
  EXPECT_EQ(Dropped, 1);
  EXPECT_EQ(session.GetPatchCount(), 3);
}

TEST_F(TTextPatchSessionTest, AFailureInTheThirdFileKeepsTheFirstTwoWithTheError)
{
  const std::string spec = Folder.File("bad.patch");
  WriteTestFile(spec, "--- a\n+++ a\n@@ -1 +1 @@\n-1\n+2\n--- b\n+++ b\n@@ -3 +3 @@\n-3\n+4\n"
                      "--- c\n+++ c\n@@ -1,2 +1 @@\n-x\n");
  TTextPatchSession& session = NewSession();
  session.SetSpecs(fsLeft, spec);
  // The index is chosen before the patch has been read and must still hold once the items exist.
  session.SetPatchIndex(1);
  Run(session);
  EXPECT_EQ(session.GetPatchCount(), 2);
  EXPECT_EQ(session.GetCon(fsLeft)->ErrorMsg(), "Parsing Error (15: 1)");
  EXPECT_EQ(Texts(session, fsLeft), (std::vector<std::string>{"3"}));
  EXPECT_EQ(Texts(session, fsRight), (std::vector<std::string>{"4"}));
}

// ---------------------------------------------------------------------------
// Each file in the formats of its names

class TTextPatchFormatTest : public TTextPatchSessionTest {
protected:
  TTextPatchFormatTest()
  {
    // The directory must be set before LoadGlobal, so that the formats are loaded with the test's
    // own folder in force and not the user's settings.
    DvSetSettingsDir(Settings.Path());
    auto store = std::make_unique<TFileFormatManager>();
    store->LoadGlobal();
    SetFileFormatManager(std::move(store));
  }
  ~TTextPatchFormatTest() override
  {
    // Made belongs to the base class and would otherwise be destroyed after this body, when the
    // format manager is already gone.
    Made.reset();
    SetFileFormatManager(nullptr);
    // Settings is destroyed after this body, so the directory is let go before its folder is
    // removed.
    DvSetSettingsDir({});
  }

  // What the session's listeners heard, in order: "format L"/"format R"
  // (a side format's property), "count" (rows reported); and whether every
  // notice came on the main thread.
  struct TListener {
    TTextPatchSession* Session = nullptr;
    std::vector<std::string> Heard;
    bool AllOnMainThread = true;
    // Set: the first right-format notice while the job runs changes the
    // left format's tab size, as a user would.
    bool ChangeLeftTabs = false;

    void PropChanged(void* /*Sender*/, const TVtIntegerDynArray& Path)
    {
      // Once false, the flag stays false, so a single notice from another thread is enough to fail
      // the test.
      AllOnMainThread = AllOnMainThread && VtIsMainThread();
      // An empty path is ruled out before its first element is read. Only the two side formats are
      // recorded; other properties pass unheard.
      if (Path.empty() || Path[0] < TFileSession::ipFormats || Path[0] > TFileSession::ipFormats + fsRight) return;
      const bool right = Path[0] == TFileSession::ipFormats + fsRight;
      Heard.push_back(right ? "format R" : "format L");
      if (right && ChangeLeftTabs && Session->JobStatus() == jcsRunning) {
        // Cleared before the change, so the tab size is set once however many notices follow, and
        // the test can tell from the flag that it happened.
        ChangeLeftTabs = false;
        Session->GetFormats(fsLeft)->SetTabSize(3);
      }
    }
    void CountChanged(void* /*Sender*/, TTextSessionScope /*Scope*/, std::int32_t /*Index*/, std::int32_t /*Amt*/)
    {
      AllOnMainThread = AllOnMainThread && VtIsMainThread();
      Heard.push_back("count");
    }
    void Listen(TTextPatchSession& ASession)
    {
      Session = &ASession;
      ASession.OnPropChanged = VtMethod<&TListener::PropChanged>(this);
      ASession.OnCountChanged = VtMethod<&TListener::CountChanged>(this);
    }
  };

  TTestFolder Settings;
};

TEST_F(TTextPatchFormatTest, EachSelectedFileShowsInTheFormatDetectedForItsNames)
{
  const std::string spec = Folder.File("four.patch");
  WriteTestFile(spec, "--- a/x.cpp\n+++ b/x.cpp\n@@ -1 +1 @@\n-int a;\n+int b;\n"
                      "--- a/notes.txt\n+++ b/notes.txt\n@@ -1 +1 @@\n-one\n+two\n"
                      "--- a/doc.rtf\n+++ b/doc.rtf\n@@ -1 +1 @@\n-{\\rtf1 a}\n+{\\rtf1 b}\n"
                      "--- /dev/null\n+++ b/run.py\n@@ -0,0 +1 @@\n+pass\n");
  TTextPatchSession& session = NewSession();
  TListener listener;
  listener.Listen(session);
  session.SetSpecs(fsLeft, spec);

  // Per file: the code of its format on both sides (empty: the default
  // format) and the left line shown (the patch's text, never converted).
  const struct {
    // The literals are split after \x02 because a hex escape takes in every hex digit that
    // follows; in an unsplit "\x02CPP" it would swallow the C.
    const char* Code;
    std::vector<std::string> Left;
  } files[] = {
      {"\x02" "CPP", {"int a;"}},
      {"", {"one"}},
      {"\x02" "RTF", {"{\\rtf1 a}"}},
      {"\x02" "PYTHON", {}},  // a new file: its right name decides
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // The first file is selected without a call. The record is cleared after the index changes, so
    // it holds only what is heard while Run works.
    if (i > 0) session.SetPatchIndex(i);
    listener.Heard.clear();
    Run(session);
    ASSERT_EQ(session.JobStatus(), jcsSuccess) << session.ChangesMessage();
    EXPECT_EQ(session.GetFormats(fsLeft)->GetCode(), files[i].Code);
    EXPECT_EQ(session.GetFormats(fsRight)->GetCode(), files[i].Code);
    EXPECT_EQ(Texts(session, fsLeft), files[i].Left);
    // The formats changed on the main thread, before the rows were reported
    // (from the C++ format to the default one the grammar changes too).
    EXPECT_TRUE(listener.AllOnMainThread);
    // Splits the record at the first report of rows: both formats must occur before it and nothing
    // but further reports after it. For format L, format R, count, count the tail has two entries,
    // both of them count.
    const auto count = std::find(listener.Heard.begin(), listener.Heard.end(), "count");
    EXPECT_NE(count, listener.Heard.end());
    EXPECT_GT(std::count(listener.Heard.begin(), count, "format L"), 0);
    EXPECT_GT(std::count(listener.Heard.begin(), count, "format R"), 0);
    EXPECT_EQ(std::count(count, listener.Heard.end(), "count"), listener.Heard.end() - count);
  }
  // The RTF file's conversion did not have the patch read again.
  EXPECT_EQ(Dropped, 0);
  EXPECT_EQ(session.GetPatchCount(), 4);
  // Going back must replace the format of run.py by that of x.cpp, again from the items already
  // read.
  session.SetPatchIndex(0);
  Run(session);
  EXPECT_EQ(Dropped, 0);
  EXPECT_EQ(session.GetFormats(fsLeft)->GetCode(), "\x02" "CPP");
  EXPECT_EQ(Texts(session, fsRight), (std::vector<std::string>{"int b;"}));
}

TEST_F(TTextPatchFormatTest, ASideFormatChangedWhileTheJobRunsDoesNotCancelIt)
{
  const std::string spec = Folder.File("one.patch");
  WriteTestFile(spec, "--- a/x.cpp\n+++ b/x.cpp\n@@ -1,2 +1,2 @@\n k\n-int a;\n+int b;\n");
  TTextPatchSession& session = NewSession();
  TListener listener;
  listener.Listen(session);
  // Set before Run, so the left format is changed from inside the right side's notice, while the
  // job is still running.
  listener.ChangeLeftTabs = true;
  session.SetSpecs(fsLeft, spec);
  Run(session);
  EXPECT_FALSE(listener.ChangeLeftTabs);  // the change was made mid-job
  ASSERT_EQ(session.JobStatus(), jcsSuccess) << session.ChangesMessage();
  // The size set during the job must last: the rest of the job may not put the detected format
  // over it again.
  EXPECT_EQ(session.GetFormats(fsLeft)->TabSize(), 3);
  EXPECT_EQ(Texts(session, fsLeft), (std::vector<std::string>{"k", "int a;"}));
  EXPECT_EQ(Texts(session, fsRight), (std::vector<std::string>{"k", "int b;"}));
}
