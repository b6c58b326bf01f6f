/*
 * Turns raw comparison results into what a file session shows, and picks the session class that
 * opens a set of files. Differences found per character or byte become modification kinds, and
 * these are mapped on to statuses, statistics, exit codes and display filters. The segment
 * builders cut text or bytes into pieces that carry one difference kind apiece, for marking
 * changes within a line. FileDataNew is the entry point for opening: it fills specs from entries
 * and lets FilesToSessionClass decide by user masks first and file content second. Nearly
 * everything works on its arguments alone; the shared state is the backup flag, the format manager
 * and the class lists.
 */
#include "DvFileSessionHelpers.h"

#include "DvAlign.h"
#include "DvDirSession.h"
#include "DvFileFormatManager.h"
#include "DvFileFormats.h"
#include "DvFileSession.h"
#include "DvQuickCompare.h"
#include "DvRuntimeVars.h"
#include "DvSpecStrings.h"
#include "VfsManagerImpl.h"
#include "VtFileAPI.h"
#include "VtStreams.h"
#include "VtStringLists.h"
#include "VtUtf8.h"

#include <algorithm>
#include <cstddef>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Status

int FileExitCode(TFileCompareStatus Status)
{
  // Statuses with a modification sit in the range 11 to 13, those without one at 1 or 2, and a
  // value outside the cases gives 0.
  switch (Status) {
    case fcsUnknownMod: return 100;
    case fcsBinaryNoMod: return 1;
    case fcsBinaryMod: return 11;
    case fcsNoMod: return 2;
    case fcsInsigMod: return 12;
    case fcsSigMod: return 13;
  }
  return 0;
}

std::string SFileCompareStatus(TFileCompareStatus Status)
{
  switch (Status) {
    case fcsUnknownMod: return {};
    case fcsBinaryNoMod: return VtLoadResString(SFileCompareStatusBinaryNoMod);
    case fcsBinaryMod: return VtLoadResString(SFileCompareStatusBinaryMod);
    case fcsNoMod: return VtLoadResString(SFileCompareStatusNoMod);
    case fcsInsigMod: return VtLoadResString(SFileCompareStatusInsigMod);
    case fcsSigMod: return VtLoadResString(SFileCompareStatusSigMod);
  }
  return {};
}

int ImgFileCompareStatus(TFileCompareStatus Status)
{
  switch (Status) {
    case fcsInsigMod: return 1;
    case fcsSigMod: return 0;
    default: return -1;
  }
}

TFileCompareStatus FileDiffToCompareStatus(TFileDiff Diff)
{
  // A replaced difference counts as insignificant here, while FileDiffToMod treats it like a
  // significant one. Kinds without a case end as unknown rather than as unmodified.
  switch (Diff) {
    case diffNo: return fcsNoMod;
    case diffInsig:
    case diffReplaced: return fcsInsigMod;
    case diffSig: return fcsSigMod;
    default: return fcsUnknownMod;
  }
}

// ---------------------------------------------------------------------------
// Sides

TFile2Side File2SideFirst(bool Forward) { return Forward ? fsLeft : fsRight; }

// Steps a loop that began with File2SideFirst and the same Forward. Going forward, left becomes
// right and the next call returns false, leaving Side on the last one.
bool File2SideNext(TFile2Side& Side, bool Forward)
{
  const TFile2Side last = Forward ? fsRight : fsLeft;
  if (Side == last) return false;
  Side = last;
  return true;
}

TFileInSide FileInSideFirst(bool Forward) { return Forward ? fsLeft : fsRight; }

// The centre is visited between the two outer sides in both directions: left, centre, right going
// forward and right, centre, left going back. At the last side it returns false and leaves Side
// alone.
bool FileInSideNext(TFileInSide& Side, bool Forward)
{
  const TFileInSide first = Forward ? fsLeft : fsRight;
  const TFileInSide last = Forward ? fsRight : fsLeft;
  if (Side == first) {
    Side = fsCenter;
    return true;
  }
  if (Side == fsCenter) {
    Side = last;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Modifications

namespace {

// The range test needs the insignificant kinds to be adjacent in the enumeration, and it has to
// agree with the InsigMods set below. A new insignificant kind belongs inside the range and in the
// set.
constexpr bool IsInsigMod(TFileMod Mod) { return Mod >= modInsigLeft && Mod <= modInsigSame; }

constexpr TFileMods InsigMods{modInsigLeft, modInsigRight, modInsigDiff, modInsigSame};
constexpr TFileMods SigMods{modSigLeft, modSigRight, modSigDiff, modSigLeftInsigRight, modSigRightInsigLeft,
                            modSigSame, modSigSimilar};

} // namespace

// LeftPart is tested first, so without a left part the result is a right-only kind whatever
// BothPart says. For example, diffInsig with both flags set gives modInsigDiff, and with LeftPart
// alone modInsigLeft.
TFileMod FileDiffToMod(TFileDiff Diff, bool LeftPart, bool BothPart)
{
  if (Diff == diffNo) return modNo;
  const bool insig = Diff == diffInsig;
  if (!LeftPart) return insig ? modInsigRight : modSigRight;
  if (BothPart) return insig ? modInsigDiff : modSigDiff;
  return insig ? modInsigLeft : modSigLeft;
}

TFileDiff FileModToDiff(TFileMod Mod)
{
  if (SigMods.Contains(Mod)) return diffSig;
  if (IsInsigMod(Mod)) return diffInsig;
  return diffNo;
}

// Gives the kind that remains once insignificant changes stop counting. A mixed kind keeps just
// its significant side, so modSigLeftInsigRight becomes modSigLeft.
TFileMod FileInsigIgnoredMod(TFileMod Mod)
{
  if (IsInsigMod(Mod)) return modNo;
  switch (Mod) {
    case modSigLeftInsigRight: return modSigLeft;
    case modSigRightInsigLeft: return modSigRight;
    case modSigSimilar: return modSigSame;
    default: return Mod;
  }
}

TFileMods FileInsigIgnoredMods(TFileMods Mods)
{
  // A set without insignificant members is returned untouched, because modNo may be added only in
  // place of a member that was removed.
  if ((Mods * InsigMods).Empty()) return Mods;
  return (Mods - InsigMods).Include(modNo);
}

// The opposite of ignoring: insignificant changes are raised to significant ones. A mixed kind
// then has significant changes on both sides and becomes modSigDiff.
TFileMod FileSigMod(TFileMod Mod)
{
  switch (Mod) {
    case modInsigLeft: return modSigLeft;
    case modInsigRight: return modSigRight;
    case modInsigDiff:
    case modSigLeftInsigRight:
    case modSigRightInsigLeft:
    case modSigSimilar: return modSigDiff;
    case modInsigSame: return modSigSame;
    default: return Mod;
  }
}

namespace {

// Each kind may appear in one pair only, which makes swapping twice restore the start. Kinds that
// are not listed read the same from either side and are left alone by both swap functions.
constexpr TFileMod FileModSwapPairs[][2] = {
    {modSigLeft, modSigRight}, {modInsigLeft, modInsigRight}, {modSigLeftInsigRight, modSigRightInsigLeft}};

} // namespace

void FileModSwap(TFileMod& Mod)
{
  for (const auto& pair : FileModSwapPairs) {
    if (Mod == pair[0]) {
      Mod = pair[1];
      // Leaving at once matters: the test below would otherwise see the new value as pair[1] and
      // swap it back.
      return;
    }
    if (Mod == pair[1]) {
      Mod = pair[0];
      return;
    }
  }
}

void FileModsSwap(TFileMods& Mods)
{
  // Membership is read from this copy because Mods changes during the loop. With only modSigLeft
  // set, both members are excluded and modSigRight is included; a set holding both keeps both.
  const TFileMods old = Mods;
  for (const auto& pair : FileModSwapPairs) {
    Mods.Exclude(pair[0]).Exclude(pair[1]);
    if (old.Contains(pair[0])) Mods.Include(pair[1]);
    if (old.Contains(pair[1])) Mods.Include(pair[0]);
  }
}

TFileShowCondition FileModToShowCondition(TFileMod Mod)
{
  switch (Mod) {
    case modNo: return showNoMod;
    case modSigLeft:
    case modInsigLeft: return showLeftMod;
    case modSigRight:
    case modInsigRight: return showRightMod;
    default: return showDiffMod;
  }
}

TFileShowConditions FileModsToShowConditions(TFileMods Mods)
{
  TFileShowConditions result;
  if (Mods.Contains(modNo)) result.Include(showNoMod);
  if (Mods.Contains(modSigLeft) || Mods.Contains(modInsigLeft)) result.Include(showLeftMod);
  if (Mods.Contains(modSigRight) || Mods.Contains(modInsigRight)) result.Include(showRightMod);
  if (Mods.Contains(modSigDiff) || Mods.Contains(modInsigDiff)) result.Include(showDiffMod);
  return result;
}

TFileCompareStatus FileModsToCompareStatus(TFileMods Mods)
{
  // One significant member outweighs any number of insignificant ones. An empty set, like one with
  // only modNo, counts as unmodified.
  if (!(Mods * SigMods).Empty()) return fcsSigMod;
  if (!(Mods * InsigMods).Empty()) return fcsInsigMod;
  return fcsNoMod;
}

TFileStat FileModToStat(TFileMod Mod, bool InsigIgnored, bool SameIgnored)
{
  // This test comes before the one for equal changes, so modInsigSame with both flags set is
  // counted as statInsigIgnored.
  if (InsigIgnored && IsInsigMod(Mod)) return statInsigIgnored;
  if (SameIgnored && (Mod == modInsigSame || Mod == modSigSame)) return statSameIgnored;
  switch (Mod) {
    case modNo: return statNo;
    case modSigLeft: return statSigLeft;
    case modSigRight: return statSigRight;
    case modInsigLeft: return statInsigLeft;
    case modInsigRight: return statInsigRight;
    case modInsigDiff: return statInsigDiff;
    case modInsigSame: return statInsigSame;
    case modSigLeftInsigRight: return statSigLeftInsigRight;
    case modSigRightInsigLeft: return statSigRightInsigLeft;
    case modSigSame: return statSigSame;
    case modSigSimilar: return statSigSimilar;
    // Besides modSigDiff, this takes any kind that has no case of its own.
    default: return statSigDiff;
  }
}

// ---------------------------------------------------------------------------
// Display filters

const TFileShowConditions FileCompareFavShowConditions[favCompareCustom] = {
    {showNoMod, showLeftMod, showRightMod, showDiffMod},
    {showLeftMod, showRightMod, showDiffMod},
    {showNoMod},
    {},
};

// Rows are indexed by TFileMergeFavDisplayFilter, and FileMergeDisplayFilterFav casts the row
// number back to that type. Rows and enumerators must therefore keep the same order, with the
// custom value following the last row.
const TFileShowConditions FileMergeFavShowConditions[favMergeCustom] = {
    {showNoMod, showSameMod, showLeftMod, showRightMod, showDiffMod, showConflict},
    {showSameMod, showLeftMod, showRightMod, showDiffMod, showConflict},
    {showConflict},
    {showSameMod, showLeftMod, showDiffMod, showConflict},
    {showSameMod, showRightMod, showDiffMod, showConflict},
    {showSameMod, showLeftMod, showRightMod, showDiffMod},
    {showNoMod},
    {},
};

// The whole set has to equal a row, so a subset or superset is reported as custom. Just showNoMod
// matches row 2 of the table; if two rows were equal, the lower one would win.
TFileCompareFavDisplayFilter FileCompareDisplayFilterFav(TFileShowConditions Conditions)
{
  for (int fav = 0; fav < favCompareCustom; ++fav)
    if (FileCompareFavShowConditions[fav] == Conditions) return static_cast<TFileCompareFavDisplayFilter>(fav);
  return favCompareCustom;
}

TFileMergeFavDisplayFilter FileMergeDisplayFilterFav(TFileShowConditions Conditions)
{
  for (int fav = 0; fav < favMergeCustom; ++fav)
    if (FileMergeFavShowConditions[fav] == Conditions) return static_cast<TFileMergeFavDisplayFilter>(fav);
  return favMergeCustom;
}

// ---------------------------------------------------------------------------
// Saving and specs

bool FileCmdLineHasSwitch(std::span<const std::string> Args, std::string_view Name)
{
  return std::any_of(Args.begin(), Args.end(), [Name](const std::string& arg) {
    // The length must be exactly a dash plus the name, so "-ro" matches "ro" (3 = 2 + 1), but an
    // argument with a value attached does not.
    return arg.size() == Name.size() + 1 && arg[0] == '-' && VtAsciiSameText(std::string_view(arg).substr(1), Name);
  });
}

// Atomic, so one thread can set it while another asks FileBackupAllowed.
std::atomic<bool> FileNoBackups{false};

bool FileBackupAllowed() { return DvBackupValid && !FileNoBackups; }

bool FileCanSave(const std::string& Spec) { return !Spec.empty() && !IsClipSpec(Spec) && !IsRegSpec(Spec); }

TFileStringArray FileEntryToSpecArray(const TFileInEntryArray& Entries)
{
  TFileStringArray result;
  for (std::size_t side = 0; side < Entries.size(); ++side) result[side] = EntryToSpec(Entries[side].get());
  return result;
}

// ---------------------------------------------------------------------------
// Intra-line segments

namespace {

// Tab (9), line feed (10) and carriage return (13) are left out because SegCharClass gives them a
// kind of their own.
constexpr bool IsSegControl(char16_t C) { return C <= 8 || C == 11 || C == 12 || (C >= 14 && C <= 31); }
constexpr bool IsSegLowSurrogate(char16_t C) { return C >= 0xDC00 && C <= 0xDFFF; }
constexpr bool IsSegHighSurrogate(char16_t C) { return C >= 0xD800 && C <= 0xDBFF; }

// The piece is converted on its own, so callers must not cut between the two halves of a surrogate
// pair.
void SegsAppend(TFileSegDynArray& Segs, std::u16string_view Piece, TFileDiff Diff)
{
  Segs.push_back(TFileSeg{VtUtf16ToUtf8(Piece), Diff});
}

// The length of the line end starting at Pos (a carriage return): "\r",
// "\r\n" or "\r\r\n".
std::size_t SegLineEndLength(std::u16string_view Text, std::size_t Pos)
{
  if (Pos + 1 < Text.size() && Text[Pos + 1] == u'\n') return 2;
  if (Pos + 2 < Text.size() && Text[Pos + 1] == u'\r' && Text[Pos + 2] == u'\n') return 3;
  return 1;
}

// The kind of a piece: 0 controls, 1 blanks, 2 characters above 32; tabs,
// line feeds and line ends stand alone (3).
int SegCharClass(char16_t C)
{
  if (C == u'\t' || C == u'\n' || C == u'\r') return 3;
  if (IsSegControl(C)) return 0;
  if (C == u' ') return 1;
  return 2;
}

} // namespace

// Adds to Segs without clearing it and gives every piece the same Diff. "a  b\r\n" becomes "a",
// two blanks as one piece, "b" and "\r\n", while two tabs in a row make two pieces.
void FileSegsAddW(TFileSegDynArray& Segs, std::u16string_view Text, TFileDiff Diff)
{
  if (Text.empty()) return;
  // Text without blanks or controls would form a single run in the loop below, so it is added
  // whole.
  if (std::none_of(Text.begin(), Text.end(), [](char16_t c) { return c <= 32; })) {
    SegsAppend(Segs, Text, Diff);
    return;
  }
  std::size_t i = 0;
  while (i < Text.size()) {
    const int kind = SegCharClass(Text[i]);
    std::size_t end = i + 1;
    if (kind == 3) {
      if (Text[i] == u'\r') end = i + SegLineEndLength(Text, i);
    } else {
      while (end < Text.size() && SegCharClass(Text[end]) == kind) ++end;
    }
    SegsAppend(Segs, Text.substr(i, end - i), Diff);
    i = end;
  }
}

void FileSegsAdd(TFileSegDynArray& Segs, std::string_view Text, TFileDiff Diff)
{
  FileSegsAddW(Segs, VtUtf8ToUtf16(Text), Diff);
}

namespace {

// Groups a side's characters, each with its own kind, into segments.
void SegsFromChars(TFileSegDynArray& Segs, std::u16string_view Text, const std::vector<TFileDiff>& Diffs)
{
  std::size_t i = 0;
  while (i < Text.size()) {
    const char16_t c = Text[i];
    std::size_t end = i + 1;
    TFileDiff diff = Diffs[i];
    if (c == u'\r') {
      end = i + SegLineEndLength(Text, i);
      // A line end is kept as one segment, so it takes the highest kind found among its
      // characters.
      for (std::size_t k = i + 1; k < end; ++k) diff = Max(diff, Diffs[k]);
    } else if (c == u' ' || c > 32) {
      const bool blank = c == u' ';
      while (end < Text.size() && Diffs[end] == diff && (blank ? Text[end] == u' ' : Text[end] > 32)) ++end;
    }
    // A character outside the basic plane stays whole even when its halves
    // were marked differently.
    while (end < Text.size() && IsSegLowSurrogate(Text[end]) && IsSegHighSurrogate(Text[end - 1])) {
      // The raised kind applies to the whole run collected so far, not just to the character whose
      // halves differed.
      diff = Max(diff, Diffs[end]);
      ++end;
    }
    SegsAppend(Segs, Text.substr(i, end - i), diff);
    i = end;
  }
}

bool IsSegBlankPiece(const std::string& Text)
{
  const char c = Text.empty() ? 'x' : Text[0];
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

// Marks the differences within a pair of lines. Both texts become UTF-16, are aligned by character
// codes, get a kind for each character and are finally grouped by SegsFromChars. The earlier
// content of both arrays is dropped.
void FileSegsCompare(TFileSegDynArray& Segs1, TFileSegDynArray& Segs2, std::string_view Text1, std::string_view Text2,
                     bool AllInsig, bool CaseInsig, bool BlanksInsig, bool IgnoreInsig)
{
  Segs1.clear();
  Segs2.clear();
  const std::array<std::u16string, 2> texts{VtUtf8ToUtf16(Text1), VtUtf8ToUtf16(Text2)};
  if (texts[0] == texts[1]) {
    FileSegsAddW(Segs1, texts[0], diffNo);
    FileSegsAddW(Segs2, texts[1], diffNo);
    return;
  }
  const TFileDiff insigKind = IgnoreInsig ? diffNo : diffInsig;
  // With one side empty there is nothing to align, so the other side is a difference as a whole.
  // Its blank pieces are lowered afterwards if only blanks are unimportant.
  if (texts[0].empty() || texts[1].empty()) {
    const bool leftEmpty = texts[0].empty();
    TFileSegDynArray& segs = leftEmpty ? Segs2 : Segs1;
    FileSegsAddW(segs, leftEmpty ? texts[1] : texts[0], AllInsig ? insigKind : diffSig);
    if (!AllInsig && BlanksInsig)
      for (TFileSeg& seg : segs)
        if (IsSegBlankPiece(seg.Text)) seg.Diff = insigKind;
    return;
  }

  TDvCharCodes codes;
  TDvCharIgnore ignore;
  DvCharInitW(texts, AllInsig, BlanksInsig, codes, ignore);
  // map[i] is the position in the second text that character i of the first is aligned with, or
  // negative if it has no partner.
  const TDvIntArray map = DvWordAlign(codes);
  std::array<std::vector<TFileDiff>, 2> diffs;
  // All characters start as unmatched, hence different. The loop over the alignment then
  // overwrites those with a partner, and what is left are insertions and deletions. An empty
  // ignore list means that the side has no unimportant characters.
  for (int side = 0; side < 2; ++side) {
    const std::size_t n = texts[side].size();
    diffs[side].resize(n);
    for (std::size_t i = 0; i < n; ++i)
      diffs[side][i] = !ignore[side].empty() && ignore[side][i] ? diffInsig : diffSig;
  }
  const auto unimportant = [&](int Side, std::size_t I) { return !ignore[Side].empty() && ignore[Side][I]; };
  for (std::size_t i = 0; i < map.size() && i < texts[0].size(); ++i) {
    const std::int32_t j = map[i];
    if (j < 0 || static_cast<std::size_t>(j) >= texts[1].size()) continue;
    const std::size_t k = static_cast<std::size_t>(j);
    // The real characters are compared, not their codes, because different characters can share a
    // code.
    if (texts[0][i] == texts[1][k]) {
      diffs[0][i] = diffNo;
      diffs[1][k] = diffNo;
      continue;
    }
    // A pair with different characters but one code is insignificant only under CaseInsig.
    // Otherwise each side is judged by its own ignore mark, so the two halves of a pair can get
    // different kinds.
    const bool caseOnly = CaseInsig && codes[0][i] == codes[1][k];
    diffs[0][i] = unimportant(0, i) || caseOnly ? diffInsig : diffSig;
    diffs[1][k] = unimportant(1, k) || caseOnly ? diffInsig : diffSig;
  }
  // Done after all marks are set and before grouping, so ignored characters join the equal ones
  // around them in one segment.
  if (IgnoreInsig)
    for (auto& sideDiffs : diffs)
      std::replace(sideDiffs.begin(), sideDiffs.end(), diffInsig, diffNo);
  SegsFromChars(Segs1, texts[0], diffs[0]);
  SegsFromChars(Segs2, texts[1], diffs[1]);
}

namespace {

constexpr std::size_t FileSegsHexShown = 100;

// Makes two segments per byte, the digits and a blank of the same kind: 0x3F gives "3F" from the
// halves 3 and 15. Byte has to be unsigned, as a negative value would index outside the digits.
void SegsAppendHexByte(TFileSegDynArray& Segs, unsigned char Byte, TFileDiff Diff)
{
  static constexpr char digits[] = "0123456789ABCDEF";
  Segs.push_back(TFileSeg{std::string{digits[Byte >> 4], digits[Byte & 15]}, Diff});
  Segs.push_back(TFileSeg{" ", Diff});
}

} // namespace

// Bytes are compared position by position without alignment, so one inserted byte can mark
// everything after it as different. With Append the segments are added behind those already
// present.
void FileSegsCompareHex(TFileSegDynArray& Segs1, TFileSegDynArray& Segs2, std::string_view Bytes1,
                        std::string_view Bytes2, bool Insig, bool IgnoreInsig, bool Append)
{
  if (!Append) {
    Segs1.clear();
    Segs2.clear();
  }
  const TFileDiff kind = Insig ? (IgnoreInsig ? diffNo : diffInsig) : diffSig;
  const std::string_view shown1 = Bytes1.substr(0, std::min(Bytes1.size(), FileSegsHexShown));
  const std::string_view shown2 = Bytes2.substr(0, std::min(Bytes2.size(), FileSegsHexShown));
  const std::string_view tail1 = Bytes1.substr(shown1.size());
  const std::string_view tail2 = Bytes2.substr(shown2.size());
  const std::size_t both = std::min(shown1.size(), shown2.size());
  for (std::size_t i = 0; i < both; ++i) {
    const TFileDiff diff = shown1[i] == shown2[i] ? diffNo : kind;
    SegsAppendHexByte(Segs1, static_cast<unsigned char>(shown1[i]), diff);
    SegsAppendHexByte(Segs2, static_cast<unsigned char>(shown2[i]), diff);
  }
  for (std::size_t i = both; i < shown1.size(); ++i) SegsAppendHexByte(Segs1, static_cast<unsigned char>(shown1[i]), kind);
  for (std::size_t i = both; i < shown2.size(); ++i) SegsAppendHexByte(Segs2, static_cast<unsigned char>(shown2[i]), kind);
  // The bytes beyond the limit are compared in full, though only "..." stands for them. With 103
  // against 100 bytes, the first side alone gets the dots, marked as different.
  const TFileDiff tailDiff = tail1 == tail2 ? diffNo : kind;
  if (!tail1.empty()) Segs1.push_back(TFileSeg{"...", tailDiff});
  if (!tail2.empty()) Segs2.push_back(TFileSeg{"...", tailDiff});
}

// ---------------------------------------------------------------------------
// Byte identity

bool FileSameBinary(TJobContext* Context, IVfsEntry* Entry1, IVfsEntry* Entry2)
{
  // Also true when both are null; a single null makes the entries different.
  if (Entry1 == Entry2) return true;
  if (!Entry1 || !Entry2) return false;
  if (Entry1->Size() != Entry2->Size()) return false;
  std::uint32_t crc1 = 0, crc2 = 0;
  // If both checksums are valid they decide the result and no content is read. Otherwise the
  // streams are compared.
  if (Entry1->GetCRC32(crc1) == gaValid && Entry2->GetCRC32(crc2) == gaValid) return crc1 == crc2;
  // Both streams are asked for before either is waited for, so a remote
  // side downloads while the other opens.
  TJob* job1 = VfsManager()->GetReadStream(Context, Entry1, sbSequentialScan);
  TJob* job2 = VfsManager()->GetReadStream(Context, Entry2, sbSequentialScan);
  Context->Run();
  std::shared_ptr<TStream> stream1, stream2;
  try {
    stream1 = std::static_pointer_cast<TStream>(job1->GetResult().Object);
    stream2 = std::static_pointer_cast<TStream>(job2->GetResult().Object);
  } catch (...) {
    // An entry that cannot be opened counts as different, so the failure does not reach the caller
    // as an exception.
    return false;
  }
  if (!stream1 || !stream2) return false;
  return CompareBinaryStreams(Context, stream1.get(), stream2.get(), Entry1, Entry2) == BinaryStreamsEqual;
}

// ---------------------------------------------------------------------------
// Opening a file comparison

namespace {

bool HelperIsFileClass(TSessionClass Class) { return Class && Class->InheritsFrom(&TFileSession::ClassRec); }
bool HelperIsDirClass(TSessionClass Class) { return Class && Class->InheritsFrom(&TDirBaseSession::ClassRec); }

// The head of a regular file for content detection, or nil. A pipe, a
// device or a folder is never opened for reading (a FIFO would block), and
// at most FileDetectHeadSize bytes are read.
std::unique_ptr<TMemoryStream> HelperDetectHead(const std::string& Spec)
{
  if (Spec.empty() || IsClipSpec(Spec) || VtIsURL(Spec)) return nullptr;
  // O_NONBLOCK is needed at this point because the kind of file is known only after fstat.
  // Checking the open descriptor instead of the path ensures that the file tested is the one read.
  const int fd = ::open(Spec.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  std::unique_ptr<TMemoryStream> head;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    head = std::make_unique<TMemoryStream>();
    const std::int64_t want = std::min<std::int64_t>(st.st_size, FileDetectHeadSize);
    head->SetSize(want);
    // The second SetSize cuts the stream to the count the read returned, as the file may have
    // shrunk since fstat. An empty regular file gives an empty stream, not nil.
    head->SetSize(VtPreadAll(fd, head->Memory(), want, 0));
    head->SetPosition(0);
  }
  ::close(fd);
  return head;
}

}  // namespace

TFileSessionData StringsToFileData(const TStringList& List)
{
  TFileSessionData data;
  // Strings fill the specs in side order; those after the fourth are ignored and missing ones
  // leave their spec at its default.
  for (int i = 0; i < std::min(List.Count(), 4); ++i) data.Specs[i] = List.Strings(i);
  return data;
}

// Completes Data before a session is opened. An entry replaces the spec of its side, and a session
// class that is already set is kept.
void FileDataNew(TFileSessionData& Data, const TDirBaseSession* Dir)
{
  bool link = false;
  for (int side = fsLeft; side <= fsCenter; ++side) {
    IVfsEntry* entry = Data.Entries[side].get();
    if (!entry) continue;
    Data.Specs[side] = EntryToSpec(entry);
    if (entry->EntryType() == etLink) link = true;
  }
  if (!Data.SessionClass) {
    if (link) {
      // A link on any side selects the text comparison without detection from names or content.
      Data.SessionClass = TextCompareSessionClass;
    } else {
      TFileStringArray specs;
      // A version control spec takes precedence for choosing the class only; Data.Specs keeps its
      // value.
      for (int side = fsLeft; side <= fsOutput; ++side)
        specs[side] = Data.VcsSpecs[side].empty() ? Data.Specs[side] : Data.VcsSpecs[side];
      if (!specs[fsCenter].empty() || !specs[fsOutput].empty()) Data.Merge = true;
      Data.SessionClass = FilesToSessionClass(specs, Data.Merge, Data.NoExternal, Dir);
    }
  }
  // Merge finally follows the class, not the request. If a merge was wanted but the format offers
  // only a comparison, it becomes false here.
  Data.Merge = Data.SessionClass && Data.SessionClass->Verb() == verbMerge;
}

TSessionClass FilesToSessionClass(const TFileStringArray& Specs, bool Merge, bool NoExternal,
                                  const TDirBaseSession* Dir)
{
  // A lone patch file opens as a patch.
  if (TextPatchSessionClass && IsPatchSpec(Specs[fsLeft]) && Specs[fsRight].empty() && Specs[fsCenter].empty() &&
      Specs[fsOutput].empty())
    return TextPatchSessionClass;
  if (RegCompareSessionClass && std::any_of(Specs.begin(), Specs.end(), [](const std::string& s) { return IsRegSpec(s); }))
    return RegCompareSessionClass;

  // The user's formats, in their order: the first whose masks match a spec.
  const TFileFormatClass external = ExternalFormatClass();
  {
    TFileFormatManager& formats = FileFormatManager();
    // Held for the whole loop, since index has to mean the same format in GetFormatClass and in
    // DvMatchesMaskSetAny.
    const std::scoped_lock lock(formats);
    for (int index = 0; index < formats.GetCount(); ++index) {
      const TFileFormatClass formatClass = formats.GetFormatClass(index);
      if (!formatClass) continue;
      const bool isExternal = external && formatClass == external;
      // Skipping rather than stopping lets a later format with matching masks take the files.
      if (isExternal && NoExternal) continue;
      if (!DvMatchesMaskSetAny(index, Specs, Dir)) continue;
      TSessionClass cls = isExternal ? (Merge ? ExternalMergeSessionClass : ExternalCompareSessionClass)
                                     : FormatToSessionClass(formatClass, Merge);
      if (cls) return cls;
    }
  }

  // Detection from the extensions and the heads of the files.
  std::array<std::unique_ptr<TMemoryStream>, 4> heads;
  std::array<std::string, 4> extensions;
  for (int side = fsLeft; side <= fsOutput; ++side) {
    if (Specs[side].empty()) continue;
    heads[side] = HelperDetectHead(Specs[side]);
    extensions[side] = DvExtractFileExt(DvExtractVcsBasePath(Specs[side]));
  }
  // Remembers the first weak match. The search goes on, so a strong match from a later format
  // still wins over it.
  TSessionClass low = nullptr;
  TFileFormatClassList& classes = GetFileFormatClasses();
  for (std::int32_t i = 0; i < classes.Count(); ++i) {
    const TFileFormatClass formatClass = classes.Items(i);
    if (!formatClass || formatClass == external) continue;
    for (int side = fsLeft; side <= fsOutput; ++side) {
      if (Specs[side].empty()) continue;
      // The head is shared by all formats, and an earlier one may have moved its position.
      if (heads[side]) heads[side]->SetPosition(0);
      // The head is nil for a clipboard spec, a URL or anything that is not a readable regular
      // file, so MatchLevel must cope with the extension alone.
      const TFileFormatMatchLevel level = formatClass->MatchLevel(extensions[side], heads[side].get());
      if (level == mlNo) continue;
      const TSessionClass cls = FormatToSessionClass(formatClass, Merge);
      if (!cls) continue;
      if (level == mlHigh) return cls;
      if (!low) low = cls;
    }
  }
  if (low) return low;
  return Merge ? TextMergeSessionClass : TextCompareSessionClass;
}

// Returns the first registered class of the format with the wanted verb. A merge request falls
// back to the first comparison class, but a comparison request never yields a merge class; nil
// means that nothing fits.
TSessionClass FormatToSessionClass(const TFileFormatClassRec* FormatClass, bool Merge)
{
  if (!FormatClass) return nullptr;
  TSessionClass compare = nullptr;
  TSessionClassList& classes = GetSessionClasses();
  for (int i = 0; i < classes.Count(); ++i) {
    const TSessionClass cls = classes.Items(i);
    if (!HelperIsFileClass(cls) || cls->FormatClass() != FormatClass) continue;
    const bool merge = cls->Verb() == verbMerge;
    if (merge == Merge) return cls;
    if (!merge && !compare) compare = cls;
  }
  return compare;
}

// Titles must match exactly, in English or in the current language. Empty and unknown text both
// give the text comparison, so a caller cannot tell a failed lookup from that title.
TSessionClass StrToSessionClass(std::string_view Text)
{
  if (Text.empty()) return TextCompareSessionClass;
  const auto matches = [Text](TSessionClass cls) {
    return cls && (cls->ClassTitleEn() == Text || cls->ClassTitle() == Text);
  };
  // These two are tried before the registered classes and win if a title occurs twice. Either may
  // be nil, which the lambda checks.
  for (TSessionClass cls : {TextEditSessionClass, TextPatchSessionClass})
    if (matches(cls)) return cls;
  TSessionClassList& classes = GetSessionClasses();
  for (int i = 0; i < classes.Count(); ++i)
    if (matches(classes.Items(i))) return classes.Items(i);
  return TextCompareSessionClass;
}

TSessionClass StrToDirSessionClass(std::string_view Text)
{
  const TSessionClass cls = StrToSessionClass(Text);
  // Text that is unknown or names a file session ends up as the folder comparison.
  return HelperIsDirClass(cls) ? cls : DirCompareSessionClass;
}

TSessionClass StrToFileSessionClass(std::string_view Text)
{
  const TSessionClass cls = StrToSessionClass(Text);
  return HelperIsFileClass(cls) ? cls : TextCompareSessionClass;
}
