/*
 * Checks the helpers that file comparisons share, from plain lookups to the choice of a session
 * class. Many tests run a table of inputs and expected results through one helper or a few related
 * ones. The first part covers statuses, sides, modifications, filters, and the splitting and
 * comparing of text and bytes into segments. The second part registers three session classes for
 * the whole test program, and its fixture gives each test its own format manager and puts test
 * classes behind the global text, patch and folder kinds, so that the class a helper returns tells
 * which step chose it.
 */
#include "DvDirSessionTestSupport.h"
#include "DvFileFormatManager.h"
#include "DvFileSessionHelpers.h"
#include "DvFileSessionTestSupport.h"
#include "DvFormatTestSupport.h"
#include "DvRuntimeVars.h"
#include "DvSettingsTestSupport.h"
#include "VfsJobs.h"
#include "VfsManagerImpl.h"
#include "VtStringLists.h"
#include "../TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <string>
#include <tuple>
#include <vector>

namespace {

// Segments as one line of text: each segment's text and its kind, "|"
// between them (U unknown, N none, I unimportant, R replaced, S important).
std::string HelperSegsText(const TFileSegDynArray& Segs)
{
  std::string result;
  for (const TFileSeg& seg : Segs) {
    if (!result.empty()) result += '|';
    result += seg.Text;
    result += ':';
    // The difference is the index into the letters, so their order has to follow the values of
    // TFileDiff from diffUnknown as 0 to diffSig as 4; a kind added to the enumeration needs its
    // letter here.
    result += "UNIRS"[seg.Diff];
  }
  return result;
}

} // namespace

TEST(DvFileSessionHelpers, StatusTableGivesExitCodeTextAndImage)
{
  // An Image of -1 means that the status has no picture. The exit codes of equal files and of
  // different ones lie ten or more apart: 1 and 11 for binary files, 2 against 12 and 13 for
  // others.
  struct TCase {
    TFileCompareStatus Status;
    int ExitCode;
    std::string Text;
    int Image;
  };
  const std::vector<TCase> cases = {
      {fcsUnknownMod, 100, "", -1},
      {fcsBinaryNoMod, 1, "Binary same", -1},
      {fcsBinaryMod, 11, "Binary differences", -1},
      {fcsNoMod, 2, "Same", -1},
      {fcsInsigMod, 12, "Unimportant differences", 1},
      {fcsSigMod, 13, "Important differences", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Status));
    EXPECT_EQ(FileExitCode(c.Status), c.ExitCode);
    EXPECT_EQ(SFileCompareStatus(c.Status), c.Text);
    EXPECT_EQ(ImgFileCompareStatus(c.Status), c.Image);
  }
  // A value outside the enumeration (a corrupt or newer stored status) exits 0.
  EXPECT_EQ(FileExitCode(static_cast<TFileCompareStatus>(fcsSigMod + 1)), 0);
  EXPECT_EQ(FileExitCode(static_cast<TFileCompareStatus>(200)), 0);
  EXPECT_EQ(SFileCompareStatus(static_cast<TFileCompareStatus>(200)), "");
}

TEST(DvFileSessionHelpers, DiffKindsMapToStatusesAndCombineBySeverity)
{
  // diffReplaced counts as unimportant here, whereas FileDiffToMod turns it into an important
  // modification.
  const std::vector<std::pair<TFileDiff, TFileCompareStatus>> cases = {
      {diffUnknown, fcsUnknownMod}, {diffNo, fcsNoMod}, {diffInsig, fcsInsigMod},
      {diffReplaced, fcsInsigMod},  {diffSig, fcsSigMod},
  };
  for (const auto& [diff, status] : cases) EXPECT_EQ(FileDiffToCompareStatus(diff), status) << int(diff);
  // Max ranks by severity, and unknown ranks lowest: joined with diffNo it gives diffNo, so a
  // running result that starts at diffUnknown takes on the first real one.
  EXPECT_EQ(Max(diffInsig, diffNo), diffInsig);
  EXPECT_EQ(Max(diffReplaced, diffSig), diffSig);
  EXPECT_EQ(Max(diffUnknown, diffNo), diffNo);
}

TEST(DvFileSessionHelpers, SideTablesMapSidesOneToOne)
{
  EXPECT_EQ(File2OtherSide[fsLeft], fsRight);
  EXPECT_EQ(File2OtherSide[fsRight], fsLeft);
  const std::vector<std::pair<TMergeSide, TFileSide>> merge = {{msLeft, fsLeft}, {msRight, fsRight}, {msOutput, fsOutput}};
  for (const auto& [from, to] : merge) EXPECT_EQ(MergeToFileSide[from], to);
  const std::vector<std::pair<TDirSide, TFileSide>> dir = {
      {dsLeft, fsLeft}, {dsRight, fsRight}, {dsCenter, fsCenter}, {dsOutput, fsOutput}};
  for (const auto& [dirSide, fileSide] : dir) {
    EXPECT_EQ(DirToFileSide[dirSide], fileSide);
    EXPECT_EQ(FileToDirSide[fileSide], dirSide);
  }
  EXPECT_EQ(File2SigMod[fsLeft], modSigLeft);
  EXPECT_EQ(File2SigMod[fsRight], modSigRight);
  EXPECT_EQ(File2InsigMod[fsLeft], modInsigLeft);
  EXPECT_EQ(File2InsigMod[fsRight], modInsigRight);
  const std::vector<std::pair<std::string, std::string>> names = {
      {"Left Side", "Left"}, {"Right Side", "Right"}, {"Center Side", "Center"}, {"Output Side", "Output"}};
  // The sides are walked by number, which relies on fsLeft being 0 and on the order left, right,
  // center, output that the names above follow. SFileSide holds a pointer to a resource string to
  // be loaded, SFileSideNode the text itself.
  for (int side = fsLeft; side <= fsOutput; ++side) {
    EXPECT_EQ(VtLoadResString(*SFileSide[side]), names[side].first);
    EXPECT_EQ(SFileSideNode[side], names[side].second);
  }
}

TEST(DvFileSessionHelpers, SideLoopsVisitTheCenterBetweenLeftAndRight)
{
  // The first side is recorded before File2SideNext is asked, so a do loop fits: forward it
  // records fsLeft, steps to fsRight, records that and then gets false. The limit of ten ends the
  // loop if the step function never returned false.
  const auto visit2 = [](bool Forward) {
    std::vector<TFileSide> seen;
    TFile2Side side = File2SideFirst(Forward);
    do seen.push_back(side);
    while (File2SideNext(side, Forward) && seen.size() < 10);
    return seen;
  };
  // By value the center comes after the right side, yet it is visited between left and right in
  // both directions, so the step cannot be a plain increment or decrement.
  const auto visitIn = [](bool Forward) {
    std::vector<TFileSide> seen;
    TFileInSide side = FileInSideFirst(Forward);
    do seen.push_back(side);
    while (FileInSideNext(side, Forward) && seen.size() < 10);
    return seen;
  };
  EXPECT_THAT(visit2(true), testing::ElementsAre(fsLeft, fsRight));
  EXPECT_THAT(visit2(false), testing::ElementsAre(fsRight, fsLeft));
  EXPECT_THAT(visitIn(true), testing::ElementsAre(fsLeft, fsCenter, fsRight));
  EXPECT_THAT(visitIn(false), testing::ElementsAre(fsRight, fsCenter, fsLeft));
}

TEST(DvFileSessionHelpers, DiffToModDependsOnWhichSidesTakePart)
{
  // BothPart counts only when LeftPart is true: diffInsig with false and true gives modInsigRight,
  // with true and false modInsigLeft, and with both true modInsigDiff. diffNo gives modNo whatever
  // the flags, and diffReplaced and diffUnknown are treated like diffSig.
  struct TCase {
    TFileDiff Diff;
    bool LeftPart, BothPart;
    TFileMod Mod;
  };
  const std::vector<TCase> cases = {
      {diffNo, false, false, modNo},          {diffNo, true, true, modNo},
      {diffInsig, false, false, modInsigRight}, {diffInsig, false, true, modInsigRight},
      {diffInsig, true, false, modInsigLeft},   {diffInsig, true, true, modInsigDiff},
      {diffSig, false, false, modSigRight},     {diffSig, true, false, modSigLeft},
      {diffSig, true, true, modSigDiff},        {diffReplaced, true, true, modSigDiff},
      {diffReplaced, false, true, modSigRight}, {diffUnknown, true, false, modSigLeft},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(FileDiffToMod(c.Diff, c.LeftPart, c.BothPart), c.Mod)
        << int(c.Diff) << " left " << c.LeftPart << " both " << c.BothPart;
}

// One row per modification: what each single-modification conversion makes
// of it.
TEST(DvFileSessionHelpers, ModificationConversionsTable)
{
  // InsigIgnored is the modification once unimportant changes are disregarded, Sig the one once
  // they count as important. For modSigLeftInsigRight the first drops the right half and gives
  // modSigLeft; the second raises it to important on both sides, which is modSigDiff.
  struct TCase {
    TFileMod Mod;
    TFileDiff Diff;
    TFileMod InsigIgnored;
    TFileMod Sig;
    TFileMod Swapped;
    TFileShowCondition Show;
    TFileStat Stat;
  };
  // modUnknown is no difference to FileModToDiff, but it is shown and counted as a two-sided
  // important difference, so an item of unknown state is not hidden among the equal ones.
  const std::vector<TCase> cases = {
      {modNo, diffNo, modNo, modNo, modNo, showNoMod, statNo},
      {modSigLeft, diffSig, modSigLeft, modSigLeft, modSigRight, showLeftMod, statSigLeft},
      {modSigRight, diffSig, modSigRight, modSigRight, modSigLeft, showRightMod, statSigRight},
      {modSigDiff, diffSig, modSigDiff, modSigDiff, modSigDiff, showDiffMod, statSigDiff},
      {modUnknown, diffNo, modUnknown, modUnknown, modUnknown, showDiffMod, statSigDiff},
      {modInsigLeft, diffInsig, modNo, modSigLeft, modInsigRight, showLeftMod, statInsigLeft},
      {modInsigRight, diffInsig, modNo, modSigRight, modInsigLeft, showRightMod, statInsigRight},
      {modInsigDiff, diffInsig, modNo, modSigDiff, modInsigDiff, showDiffMod, statInsigDiff},
      {modInsigSame, diffInsig, modNo, modSigSame, modInsigSame, showDiffMod, statInsigSame},
      {modSigLeftInsigRight, diffSig, modSigLeft, modSigDiff, modSigRightInsigLeft, showDiffMod,
       statSigLeftInsigRight},
      {modSigRightInsigLeft, diffSig, modSigRight, modSigDiff, modSigLeftInsigRight, showDiffMod,
       statSigRightInsigLeft},
      {modSigSame, diffSig, modSigSame, modSigSame, modSigSame, showDiffMod, statSigSame},
      {modSigSimilar, diffSig, modSigSame, modSigDiff, modSigSimilar, showDiffMod, statSigSimilar},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Mod));
    EXPECT_EQ(FileModToDiff(c.Mod), c.Diff);
    EXPECT_EQ(FileInsigIgnoredMod(c.Mod), c.InsigIgnored);
    EXPECT_EQ(FileSigMod(c.Mod), c.Sig);
    TFileMod swapped = c.Mod;
    FileModSwap(swapped);
    EXPECT_EQ(swapped, c.Swapped);
    EXPECT_EQ(FileModToShowCondition(c.Mod), c.Show);
    EXPECT_EQ(FileModToStat(c.Mod, false, false), c.Stat);
    // A single-member set converts like its member.
    TFileMods set{c.Mod};
    FileModsSwap(set);
    EXPECT_EQ(set, TFileMods{c.Swapped});
  }
}

TEST(DvFileSessionHelpers, ModToStatHonoursIgnoredKinds)
{
  // When both flags are set, the unimportant one decides first: modInsigSame becomes
  // statInsigIgnored, and statSameIgnored with the second flag alone. modSigLeftInsigRight and
  // modSigSimilar keep their own statistic even with both flags set.
  struct TCase {
    TFileMod Mod;
    bool InsigIgnored, SameIgnored;
    TFileStat Stat;
  };
  const std::vector<TCase> cases = {
      {modInsigLeft, true, false, statInsigIgnored}, {modInsigSame, true, true, statInsigIgnored},
      {modInsigSame, false, true, statSameIgnored},  {modSigSame, true, true, statSameIgnored},
      {modSigSame, false, false, statSigSame},       {modSigSimilar, true, true, statSigSimilar},
      {modSigLeftInsigRight, true, true, statSigLeftInsigRight},
      {modNo, true, true, statNo},                   {modUnknown, true, true, statSigDiff},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(FileModToStat(c.Mod, c.InsigIgnored, c.SameIgnored), c.Stat)
        << int(c.Mod) << " insig " << c.InsigIgnored << " same " << c.SameIgnored;
}

TEST(DvFileSessionHelpers, ModificationSetConversionsTable)
{
  struct TCase {
    TFileMods Mods;
    TFileMods InsigIgnored;
    TFileMods Swapped;
    TFileShowConditions Show;
    TFileCompareStatus Status;
  };
  // Sets differ from single modifications in places. modUnknown alone maps to showDiffMod, but as
  // a set it adds no condition and counts as fcsNoMod. Ignoring unimportant changes turns a single
  // modSigSimilar into modSigSame and modSigLeftInsigRight into modSigLeft, while a set keeps both
  // as they are.
  const std::vector<TCase> cases = {
      {{}, {}, {}, {}, fcsNoMod},
      {{modNo}, {modNo}, {modNo}, {showNoMod}, fcsNoMod},
      {{modUnknown}, {modUnknown}, {modUnknown}, {}, fcsNoMod},
      {{modInsigSame}, {modNo}, {modInsigSame}, {}, fcsInsigMod},
      {{modInsigLeft, modInsigRight, modSigLeft},
       {modNo, modSigLeft},
       {modInsigLeft, modInsigRight, modSigRight},
       {showLeftMod, showRightMod},
       fcsSigMod},
      {{modSigLeft, modInsigRight, modSigLeftInsigRight},
       {modNo, modSigLeft, modSigLeftInsigRight},
       {modSigRight, modInsigLeft, modSigRightInsigLeft},
       {showLeftMod, showRightMod},
       fcsSigMod},
      {{modInsigDiff, modSigDiff}, {modNo, modSigDiff}, {modInsigDiff, modSigDiff}, {showDiffMod}, fcsSigMod},
      {{modSigSimilar}, {modSigSimilar}, {modSigSimilar}, {}, fcsSigMod},
      {{modNo, modInsigDiff}, {modNo}, {modNo, modInsigDiff}, {showNoMod, showDiffMod}, fcsInsigMod},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(FileInsigIgnoredMods(c.Mods), c.InsigIgnored);
    TFileMods swapped = c.Mods;
    FileModsSwap(swapped);
    EXPECT_EQ(swapped, c.Swapped);
    EXPECT_EQ(FileModsToShowConditions(c.Mods), c.Show);
    EXPECT_EQ(FileModsToCompareStatus(c.Mods), c.Status);
  }
}

TEST(DvFileSessionHelpers, FavouriteFiltersAreFoundByTheirExactConditions)
{
  // The set of all six conditions is a favourite for merges but a custom filter for compares,
  // whose "all" has neither showSameMod nor showConflict. Conversely, that four-condition set is
  // favMergeCustom for a merge.
  const TFileShowConditions all{showNoMod, showSameMod, showLeftMod, showRightMod, showDiffMod, showConflict};
  const std::vector<std::pair<TFileShowConditions, TFileCompareFavDisplayFilter>> compare = {
      {{showNoMod, showLeftMod, showRightMod, showDiffMod}, favCompareAll},
      {{showLeftMod, showRightMod, showDiffMod}, favDiff},
      {{showNoMod}, favSame},
      {{}, favCompareNone},
      {all, favCompareCustom},
      {{showLeftMod, showRightMod}, favCompareCustom},
  };
  for (const auto& [conditions, fav] : compare)
    EXPECT_EQ(FileCompareDisplayFilterFav(conditions), fav) << conditions.Bits();
  const std::vector<std::pair<TFileShowConditions, TFileMergeFavDisplayFilter>> merge = {
      {all, favMergeAll},
      {all - TFileShowConditions{showNoMod}, favChanged},
      {{showConflict}, favConflict},
      {{showSameMod, showLeftMod, showDiffMod, showConflict}, favLeft},
      {{showSameMod, showRightMod, showDiffMod, showConflict}, favRight},
      {{showSameMod, showLeftMod, showRightMod, showDiffMod}, favMergeable},
      {{showNoMod}, favUnchanged},
      {{}, favMergeNone},
      {{showNoMod, showLeftMod, showRightMod, showDiffMod}, favMergeCustom},
  };
  for (const auto& [conditions, fav] : merge) EXPECT_EQ(FileMergeDisplayFilterFav(conditions), fav) << conditions.Bits();
}

TEST(DvFileSessionHelpers, SavingNeedsARealTargetAndBackupsCanBeSwitchedOff)
{
  TTestFolder folder;
  const std::string fifo = folder.File("fifo");
  // A real pipe has to exist at this path, hence the assertion: without it the path would name a
  // missing file, which like new.txt below can be saved to.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<std::pair<std::string, bool>> specs = {
      {folder.File("new.txt"), true}, {"ftp://host.example/a.txt", true}, {"", false},
      {"clipboard://", false},        {"stdin://", false},                {"pipe://", false},
      {fifo, false},                  {"reg:\\\\HKEY_CURRENT_USER", false}, {"REG:\\\\HKEY_CURRENT_USER", false},
  };
  for (const auto& [spec, canSave] : specs) EXPECT_EQ(FileCanSave(spec), canSave) << spec;

  // The argument must be a dash followed by the whole name, in whatever letter case: "-NoBackups"
  // counts, also after a file name, but the name without its dash, a shortened one and one with an
  // extra letter do not.
  const std::vector<std::pair<std::vector<std::string>, bool>> args = {
      {{"-nobackups"}, true},  {{"a.txt", "-NoBackups"}, true}, {{"nobackups"}, false},
      {{"-nobackup"}, false},  {{"-nobackupsx"}, false},        {{}, false},
  };
  for (const auto& [list, has] : args) EXPECT_EQ(FileCmdLineHasSwitch(list, "nobackups"), has) << testing::PrintToString(list);

  // This test program is started without the switch.
  const bool valid = DvBackupValid;
  // This global is shared with the rest of the program. The checks up to its restoring are EXPECT
  // and not ASSERT, so a failure does not leave the test before the old value is put back.
  DvBackupValid = false;
  EXPECT_FALSE(FileBackupAllowed());
  DvBackupValid = true;
  EXPECT_TRUE(FileBackupAllowed());
  DvBackupValid = valid;
}

TEST(DvFileSessionHelpers, EntrySpecsFillTheInputSidesOnly)
{
  TDirTestEntries testEntries;
  // Three input entries become four specs. A null entry gives an empty string in its own place, so
  // the center does not move up into the right side's slot, and the output side stays empty.
  const TFileInEntryArray entries{testEntries.Entry("/data/a.txt"), nullptr, testEntries.Entry("/data/base.txt")};
  EXPECT_EQ(FileEntryToSpecArray(entries), (TFileStringArray{"/data/a.txt", "", "/data/base.txt", ""}));
  EXPECT_EQ(FileEntryToSpecArray({}), TFileStringArray{});
}

TEST(DvFileSessionHelpers, SegsAddSplitsControlsBlanksAndLineEnds)
{
  // Spaces in a row form one segment, each tab one of its own, and other control characters in a
  // row one together. Line ends are single segments too: carriage returns directly before a line
  // feed belong to it, so "\r\r\n" is one segment, but "\r\r" without a line feed is two and
  // "\n\n" is two.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"word", "word:S"},
      {"a  b", "a:S|  :S|b:S"},
      {"x\t\ty", "x:S|\t:S|\t:S|y:S"},
      {"a\r\r\nb\r\nc\rd\n\n", "a:S|\r\r\n:S|b:S|\r\n:S|c:S|\r:S|d:S|\n:S|\n:S"},
      {"\r\r", "\r:S|\r:S"},
      {"\x01\x02x\x1f", "\x01\x02:S|x:S|\x1f:S"},
      {"\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80", "\xc3\xa9t\xc3\xa9:S| :S|\xf0\x9f\x98\x80:S"},
  };
  for (const auto& [text, expected] : cases) {
    TFileSegDynArray segs;
    FileSegsAdd(segs, text, diffSig);
    EXPECT_EQ(HelperSegsText(segs), expected) << testing::PrintToString(text);
  }
  // Appends to what is there.
  TFileSegDynArray segs{{"old", diffNo}};
  FileSegsAddW(segs, u"new one", diffInsig);
  EXPECT_EQ(HelperSegsText(segs), "old:N|new:I| :I|one:I");
}

TEST(DvFileSessionHelpers, SegsCompareMarksDifferingCharacters)
{
  // AllInsig marks all differences as unimportant, CaseInsig and BlanksInsig just those of letter
  // case and of white space; IgnoreInsig then turns what is marked unimportant into no difference.
  struct TCase {
    std::string Text1, Text2;
    bool AllInsig, CaseInsig, BlanksInsig, IgnoreInsig;
    std::string Segs1, Segs2;
  };
  // A segment ends at a word boundary and also where the kind changes: for "one two" and "one too"
  // the last word splits into t:N, w:S and o:N. With IgnoreInsig the kind no longer changes inside
  // "Name", so it stays in one piece, still spelt as in its own text. A line end is not split, so
  // "\r\n" against "\n" is marked as a whole on the side that has the extra character.
  const std::vector<TCase> cases = {
      {"same text", "same text", false, false, false, false, "same:N| :N|text:N", "same:N| :N|text:N"},
      {"one two", "one too", false, false, false, false, "one:N| :N|t:N|w:S|o:N", "one:N| :N|t:N|o:S|o:N"},
      {"Name x", "name x", false, false, false, false, "N:S|ame:N| :N|x:N", "n:S|ame:N| :N|x:N"},
      {"Name x", "name x", false, true, false, false, "N:I|ame:N| :N|x:N", "n:I|ame:N| :N|x:N"},
      {"Name x", "name x", false, true, false, true, "Name:N| :N|x:N", "name:N| :N|x:N"},
      {"a b", "a  b", false, false, true, false, "a:N| :N|b:N", "a:N| :N| :I|b:N"},
      {"a\r\n", "a\n", false, false, false, false, "a:N|\r\n:S", "a:N|\n:N"},
      {"ab", "xy", true, false, false, false, "ab:I", "xy:I"},
      {"", "a b", false, false, false, false, "", "a:S| :S|b:S"},
      {"a b", "", true, false, false, false, "a:I| :I|b:I", ""},
      {"a b", "", true, false, false, true, "a:N| :N|b:N", ""},
      {"", "a b\n", false, false, true, false, "", "a:S| :I|b:S|\n:I"},
      {"", "a b\n", false, false, true, true, "", "a:S| :N|b:S|\n:N"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Text1) + " / " + testing::PrintToString(c.Text2));
    TFileSegDynArray segs1{{"stale", diffSig}}, segs2{{"stale", diffSig}};
    FileSegsCompare(segs1, segs2, c.Text1, c.Text2, c.AllInsig, c.CaseInsig, c.BlanksInsig, c.IgnoreInsig);
    EXPECT_EQ(HelperSegsText(segs1), c.Segs1);
    EXPECT_EQ(HelperSegsText(segs2), c.Segs2);
  }
}

TEST(DvFileSessionHelpers, SegsCompareKeepsCharactersOutsideTheBasicPlaneWhole)
{
  TFileSegDynArray segs1, segs2;
  // In UTF-16 both characters are pairs that share the first half, D83D, and differ in the second,
  // DE00 against DE01. Marking just the differing unit would cut the pair in two, and half a pair
  // has no valid UTF-8 form; the loop below looks for the bytes of U+FFFD, the usual replacement
  // for such a half.
  FileSegsCompare(segs1, segs2, "x \xf0\x9f\x98\x80", "x \xf0\x9f\x98\x81", false, false, false, false);
  for (const TFileSegDynArray* segs : {&segs1, &segs2})
    for (const TFileSeg& seg : *segs) EXPECT_EQ(seg.Text.find("\xef\xbf\xbd"), std::string::npos) << seg.Text;
  EXPECT_EQ(HelperSegsText(segs1), "x:N| :N|\xf0\x9f\x98\x80:S");
  EXPECT_EQ(HelperSegsText(segs2), "x:N| :N|\xf0\x9f\x98\x81:S");
}

TEST(DvFileSessionHelpers, SegsCompareHexShowsAHundredBytesAndSumsUpTheTail)
{
  std::string a(150, '\x10'), b(150, '\x10');
  a[3] = '\xab';
  TFileSegDynArray segs1, segs2;
  FileSegsCompareHex(segs1, segs2, a, b, false, false, false);
  // Each byte shown takes two segments, its hex digits and a blank, so 100 bytes give 200, and the
  // "..." for the other 50 makes 201. The sizes are asserted because the lines below index into
  // the arrays.
  ASSERT_EQ(segs1.size(), 201u);
  ASSERT_EQ(segs2.size(), 201u);
  // Byte 3 has its digits at index 2 * 3 = 6 and its blank at 7. The blank carries the mark of its
  // byte, and index 8 already belongs to the equal byte 4.
  EXPECT_EQ(HelperSegsText({segs1[6], segs1[7], segs1[8]}), "AB:S| :S|10:N");
  EXPECT_EQ(HelperSegsText({segs2[6], segs2[7]}), "10:S| :S");
  // Equal past byte 100: the tails show as an unchanged "...".
  EXPECT_EQ(HelperSegsText({segs1.back()}), "...:N");
  EXPECT_EQ(HelperSegsText({segs2.back()}), "...:N");

  struct TCase {
    std::string Bytes1, Bytes2;
    bool Insig, IgnoreInsig;
    std::string Segs1, Segs2;
  };
  // A byte past the end of the shorter side is marked on the longer one alone, so the arrays can
  // differ in length. Insig turns differences from S to I, and IgnoreInsig then to N, while the
  // digits still show each side's own byte.
  const std::vector<TCase> cases = {
      {"\x01\x02", "\x01", false, false, "01:N| :N|02:S| :S", "01:N| :N"},
      {"\x01\xff", "\x01\xfe", true, false, "01:N| :N|FF:I| :I", "01:N| :N|FE:I| :I"},
      {"\x01\xff", "\x01\xfe", true, true, "01:N| :N|FF:N| :N", "01:N| :N|FE:N| :N"},
      {"", "\x0a", false, false, "", "0A:S| :S"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Bytes1) + " / " + testing::PrintToString(c.Bytes2));
    TFileSegDynArray s1{{"stale", diffSig}}, s2;
    FileSegsCompareHex(s1, s2, c.Bytes1, c.Bytes2, c.Insig, c.IgnoreInsig, false);
    EXPECT_EQ(HelperSegsText(s1), c.Segs1);
    EXPECT_EQ(HelperSegsText(s2), c.Segs2);
  }

  // Tails that differ in length or bytes mark the "..." as changed; only one
  // side may have a tail.
  const std::string base(120, 'a');
  // base is 120 bytes, so its first 100 are shown and 20 are summed up. The first row differs in
  // length past byte 100, the second in byte 119, and neither difference shows other than in the
  // "...". In the third the second side ends exactly at 100 bytes and gets no "..." at all.
  const std::vector<std::tuple<std::string, std::string, std::string, std::string>> tails = {
      {base, base + "b", "...:S", "...:S"},
      {base.substr(0, 119) + "x", base, "...:S", "...:S"},
      {base, base.substr(0, 100), "...:S", ""},
  };
  for (const auto& [bytes1, bytes2, end1, end2] : tails) {
    TFileSegDynArray s1, s2;
    FileSegsCompareHex(s1, s2, bytes1, bytes2, false, false, false);
    EXPECT_EQ(s1.empty() || s1.back().Text != "..." ? "" : HelperSegsText({s1.back()}), end1);
    EXPECT_EQ(s2.empty() || s2.back().Text != "..." ? "" : HelperSegsText({s2.back()}), end2);
  }

  // Append keeps what the arrays already hold.
  TFileSegDynArray s1{{"x", diffNo}}, s2{{"y", diffNo}};
  FileSegsCompareHex(s1, s2, "\x05", "\x05", false, false, true);
  EXPECT_EQ(HelperSegsText(s1), "x:N|05:N| :N");
  EXPECT_EQ(HelperSegsText(s2), "y:N|05:N| :N");
}

// ---------------------------------------------------------------------------
// Choosing the class of a file comparison

// File kinds of picture and media formats: a picture compare and merge and a
// media compare without a merge.
class THelperPixCompareSession : public TVtPersistentOf<THelperPixCompareSession, TDirTestFileSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit THelperPixCompareSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};
class THelperPixMergeSession : public TVtPersistentOf<THelperPixMergeSession, TDirTestFileSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit THelperPixMergeSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};
class THelperMediaCompareSession : public TVtPersistentOf<THelperMediaCompareSession, TDirTestFileSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit THelperMediaCompareSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};

constinit const TSessionClassRec THelperPixCompareSession::ClassRec{
    VtClassRecInit<THelperPixCompareSession>("THelperPixCompareSession"),
    TSessionClassInfo()
        .SetCaption({"dvtests.shelperpix", "Helper &Picture Compare"})
        .SetTitleEn("Helper Picture Compare")
        .SetStateClass(&TSessionState::ClassRec)
        .SetFileSides({fsLeft, fsRight})
        .SetFormatClass(&TPixFormat::ClassRec)};
// Shares TPixFormat with the compare class above and adds the center and output sides, so the
// format alone does not settle the class; the merge flag has to pick one of the two.
constinit const TSessionClassRec THelperPixMergeSession::ClassRec{
    VtClassRecInit<THelperPixMergeSession>("THelperPixMergeSession"),
    TSessionClassInfo()
        .SetCaption({"dvtests.shelperpixmerge", "Helper Picture &Merge"})
        .SetTitleEn("Helper Picture Merge")
        .SetStateClass(&TSessionState::ClassRec)
        .SetFileSides({fsLeft, fsRight, fsCenter, fsOutput})
        .SetFormatClass(&TPixFormat::ClassRec)};
// The English title has a word more than the caption, so a test can look this class up by either
// and see that both are tried. It is the one class here for TMediaFormat, which leaves media
// merges without a class of their own.
constinit const TSessionClassRec THelperMediaCompareSession::ClassRec{
    VtClassRecInit<THelperMediaCompareSession>("THelperMediaCompareSession"),
    TSessionClassInfo()
        .SetCaption({"dvtests.shelpermedia", "Helper M&edia Compare"})
        .SetTitleEn("Helper Media Compare English")
        .SetStateClass(&TSessionState::ClassRec)
        .SetFileSides({fsLeft, fsRight})
        .SetFormatClass(&TMediaFormat::ClassRec)};
// Objects at namespace scope, so the three classes are registered from start-up for the whole test
// program and not for the fixture's tests alone.
const TSessionClassRegistration<THelperPixCompareSession> HelperPixCompareRegistration;
const TSessionClassRegistration<THelperPixMergeSession> HelperPixMergeRegistration;
const TSessionClassRegistration<THelperMediaCompareSession> HelperMediaCompareRegistration;

// Stand-ins for the text kinds, a format store of the test's own in a
// settings folder of its own, and files to detect.
class TFileSessionClassChoiceTest : public TDvSettingsFolderTest {
protected:
  TFileSessionClassChoiceTest() { SetFileFormatManager(std::make_unique<TFileFormatManager>()); }
  ~TFileSessionClassChoiceTest() override { SetFileFormatManager(nullptr); }

  // A user format of the picture class matching Mask, first in the list.
  void AddPixFormat(const std::string& Mask)
  {
    TFileFormatManager& formats = FileFormatManager();
    const int index = formats.IndexOf("TPixFormat", "Pictures " + Mask, true);
    // A failed assertion leaves this helper alone and not the calling test; it keeps a negative
    // index from reaching SetMask.
    ASSERT_GE(index, 0);
    formats.SetMask(index, Mask);
  }

  const TDirTestClassVar Compare{TextCompareSessionClass, &TDirTestFileSession::ClassRec};
  const TDirTestClassVar Merge{TextMergeSessionClass, &TDirTestMergeFileSession::ClassRec};
  // The patch kind borrows the media class, so THelperMediaCompareSession as the answer for a
  // ".patch" or ".diff" name means that the patch step decided.
  const TDirTestClassVar Patch{TextPatchSessionClass, &THelperMediaCompareSession::ClassRec};
  const TDirTestClassVar DirCompare{DirCompareSessionClass, &TDirTestDirSession::ClassRec};
  TTestFolder Files;
};

TEST_F(TFileSessionClassChoiceTest, FormatToSessionClassTakesTheKindOfTheFormatAndVerb)
{
  struct TCase {
    const TFileFormatClassRec* Format;
    bool Merge;
    TSessionClass Expected;
  };
  const std::vector<TCase> cases = {
      {&TPixFormat::ClassRec, false, &THelperPixCompareSession::ClassRec},
      {&TPixFormat::ClassRec, true, &THelperPixMergeSession::ClassRec},
      // No merge kind of media files: the compare kind.
      {&TMediaFormat::ClassRec, true, &THelperMediaCompareSession::ClassRec},
      // No kind has the format at all.
      {&TTableFormat::ClassRec, false, nullptr},
      {nullptr, false, nullptr},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(FormatToSessionClass(c.Format, c.Merge), c.Expected) << (c.Format ? c.Format->ClassName : "none");
}

TEST_F(TFileSessionClassChoiceTest, FilesToSessionClassTriesPatchRegistryFormatsContentThenText)
{
  const TDirTestClassVar registry(RegCompareSessionClass, &TDirTestDirMergeSession::ClassRec);
  AddPixFormat("*.img");
  // The eight bytes of the PNG signature in a file named ".dat": neither the name nor the user
  // format's mask suggests a picture, so the content has to.
  WriteTestFile(Files.File("pic.dat"), std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100000, 'p'));
  WriteTestFile(Files.File("plain.txt"), "just text");
  ASSERT_EQ(::mkfifo(Files.File("fifo.png").c_str(), 0600), 0);
  std::filesystem::create_directory(Files.File("dir.png"));
  const TSessionClass lowText = &TFileTestSession::ClassRec, lowTextMerge = &TFileTestMergeSession::ClassRec;
  struct TCase {
    const char* Name;
    TFileStringArray Specs;
    bool Merge;
    TSessionClass Expected;
  };
  // The specs are in the order left, right, center, output. The patch step wants a left spec alone
  // with the exact ending: a right spec, an output spec or "PATCH" in capitals sends the search on
  // to the later steps. The mask is tried on names that the test never writes to disk, and also on
  // the center one, as "c.img" shows.
  const std::vector<TCase> cases = {
      {"a lone patch", {"changes.patch", "", "", ""}, false, &THelperMediaCompareSession::ClassRec},
      {"a lone diff", {"changes.diff", "", "", ""}, false, &THelperMediaCompareSession::ClassRec},
      // The tests' text format claims every file weakly: its kinds stand for
      // what detection finds when nothing claims a file strongly.
      {"a patch with a right spec is compared", {"changes.patch", "other.txt", "", ""}, false, lowText},
      {"a patch with an output spec", {"changes.patch", "", "", "out.txt"}, true, lowTextMerge},
      {"letter case counts in .patch", {"changes.PATCH", "", "", ""}, false, lowText},
      {"a registry spec on the right", {"a.txt", "reg:\\\\HKEY_CURRENT_USER\\x", "", ""}, false,
       &TDirTestDirMergeSession::ClassRec},
      {"a user format's mask", {"a.img", "b.txt", "", ""}, false, &THelperPixCompareSession::ClassRec},
      {"a user format's mask, merging", {"a.txt", "b.txt", "c.img", ""}, true, &THelperPixMergeSession::ClassRec},
      {"content detection", {Files.File("pic.dat"), Files.File("plain.txt"), "", ""}, false,
       &THelperPixCompareSession::ClassRec},
      {"a weak claim", {Files.File("plain.txt"), Files.File("plain.txt"), "", ""}, false, lowText},
      {"a weak claim, merging", {Files.File("plain.txt"), Files.File("plain.txt"), "x", ""}, true, lowTextMerge},
      // A pipe or a folder is never opened for detection (a pipe without a
      // writer would block): only the weak claim is left.
      {"a named pipe", {Files.File("fifo.png"), "", "", ""}, false, lowText},
      {"a folder", {Files.File("dir.png"), "", "", ""}, false, lowText},
      {"a missing file", {Files.File("missing.png"), "", "", ""}, false, lowText},
      // Nothing to detect: text compare or merge.
      {"no specs", {"", "", "", ""}, false, &TDirTestFileSession::ClassRec},
      {"no specs, merging", {"", "", "", ""}, true, &TDirTestMergeFileSession::ClassRec},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(FilesToSessionClass(c.Specs, c.Merge, false, nullptr), c.Expected) << c.Name;
}

TEST_F(TFileSessionClassChoiceTest, FileDataNewTakesEntrySpecsLinksAndVersionControlSpecs)
{
  TDirTestEntries entries;
  // The entries' specs replace what the opener wrote.
  TFileSessionData data;
  data.Specs = {"stale", "stale", "", ""};
  data.Entries = {entries.Entry("/f/a.txt"), entries.Entry("/f/b.txt"), nullptr};
  FileDataNew(data, nullptr);
  EXPECT_EQ(data.Specs[fsLeft], "/f/a.txt");
  EXPECT_EQ(data.Specs[fsRight], "/f/b.txt");
  EXPECT_EQ(data.SessionClass, &TFileTestSession::ClassRec);
  EXPECT_FALSE(data.Merge);

  // A center spec makes it a merge.
  data = StringsToFileData(TStringList());
  data.Specs = {"a.txt", "b.txt", "base.txt", ""};
  FileDataNew(data, nullptr);
  EXPECT_EQ(data.SessionClass, &TFileTestMergeSession::ClassRec);
  EXPECT_TRUE(data.Merge);

  // The version-control spec decides where one is set.
  data = {};
  data.Specs = {"tmp1234", "", "", ""};
  data.VcsSpecs = {"changes.patch", "", "", ""};
  FileDataNew(data, nullptr);
  EXPECT_EQ(data.SessionClass, &THelperMediaCompareSession::ClassRec);

  // A class given stays; Merge follows its verb.
  data = {};
  data.Specs = {"a.txt", "b.txt", "", ""};
  // Contradicts the compare class set in the next line; FileDataNew takes the class as given and
  // resets the flag to false.
  data.Merge = true;
  data.SessionClass = &THelperPixCompareSession::ClassRec;
  FileDataNew(data, nullptr);
  EXPECT_EQ(data.SessionClass, &THelperPixCompareSession::ClassRec);
  EXPECT_FALSE(data.Merge);
}

TEST_F(TFileSessionClassChoiceTest, FileDataNewComparesLinksAsText)
{
  // The target is never created, which a symbolic link allows. The link's own name matches the
  // "*.png" mask added below, so without the check for links the picture class would win.
  ASSERT_EQ(::symlink("target.png", Files.File("link.png").c_str()), 0);
  WriteTestFile(Files.File("real.img"), "x");
  AddPixFormat("*.img;*.png");
  TJobContext context(nullptr);
  // GetEntry hands back a job, whose entry is read after the context has run and been waited for.
  // The path names the link, and its entry describes the link itself and not the target, as etLink
  // shows.
  TVfsGetEntryJob* link = VfsManager()->GetEntry(&context, Files.File("link.png"));
  TVfsGetEntryJob* real = VfsManager()->GetEntry(&context, Files.File("real.img"));
  context.Run();
  context.WaitFor();
  ASSERT_TRUE(link->Entry());
  ASSERT_EQ(link->Entry()->EntryType(), etLink);
  TFileSessionData data;
  data.Entries = {link->Entry(), real->Entry(), nullptr};
  FileDataNew(data, nullptr);
  EXPECT_EQ(data.SessionClass, &TDirTestFileSession::ClassRec);
  // Without the link the format's mask decides.
  data = {};
  data.Entries = {real->Entry(), real->Entry(), nullptr};
  FileDataNew(data, nullptr);
  EXPECT_EQ(data.SessionClass, &THelperPixCompareSession::ClassRec);
}

TEST_F(TFileSessionClassChoiceTest, StringsToFileDataTakesTheFirstFourStrings)
{
  TStringList list;
  for (const char* s : {"l", "r", "c", "o", "extra"}) list.Add(s);
  // The fifth string is dropped, and the class stays null: FileDataNew is what picks one from the
  // specs.
  const TFileSessionData data = StringsToFileData(list);
  EXPECT_EQ(data.Specs, (TFileStringArray{"l", "r", "c", "o"}));
  EXPECT_EQ(data.SessionClass, nullptr);
  EXPECT_FALSE(data.Merge);
  TStringList two;
  two.Add("l");
  two.Add("r");
  EXPECT_EQ(StringsToFileData(two).Specs, (TFileStringArray{"l", "r", "", ""}));
}

TEST_F(TFileSessionClassChoiceTest, StrToSessionClassMatchesTitlesExactly)
{
  const TDirTestClassVar edit(TextEditSessionClass, &THelperPixMergeSession::ClassRec);
  struct TCase {
    // Any, Dir and File are the answers of the three lookups to the same text. A title of the
    // wrong kind counts as no match: "Test Folder Merge" gives the folder merge for Any and Dir
    // but the text compare for File, and "Test File Merge" makes Dir fall back to the folder
    // compare.
    std::string Text;
    TSessionClass Any, Dir, File;
  };
  const TSessionClass text = &TDirTestFileSession::ClassRec, dir = &TDirTestDirSession::ClassRec;
  const std::vector<TCase> cases = {
      {"", text, dir, text},
      {"Test File Merge", &TDirTestMergeFileSession::ClassRec, dir, &TDirTestMergeFileSession::ClassRec},
      // The translated title (the caption without "&") counts as well as the English one.
      {"Helper Media Compare", &THelperMediaCompareSession::ClassRec, dir, &THelperMediaCompareSession::ClassRec},
      {"Helper Media Compare English", &THelperMediaCompareSession::ClassRec, dir,
       &THelperMediaCompareSession::ClassRec},
      {"Helper Picture Merge", &THelperPixMergeSession::ClassRec, dir, &THelperPixMergeSession::ClassRec},
      {"Test Folder Merge", &TDirTestDirMergeSession::ClassRec, &TDirTestDirMergeSession::ClassRec, text},
      // Letter case and blanks count: no match, the defaults.
      {"test file merge", text, dir, text},
      {"Test File Merge ", text, dir, text},
      {"Helper &Picture Compare", text, dir, text},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(StrToSessionClass(c.Text), c.Any);
    EXPECT_EQ(StrToDirSessionClass(c.Text), c.Dir);
    EXPECT_EQ(StrToFileSessionClass(c.Text), c.File);
  }
}
