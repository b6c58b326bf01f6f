// The vocabulary every file comparison kind shares: comparison status with
// its exit code and text, side tables and side iteration, the conversions
// between difference kinds, row modifications, colouring states and display
// filters, and intra-line difference segments.
#pragma once

#include "DvFileMods.h"
#include "DvSessions.h"
#include "VtClasses.h"
#include "VtStrProcs.h"
#include "VtStrProcsConvert.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------
// Enumerations

// The two sides of a two-way comparison (fsLeft, fsRight).
using TFile2Side = TFileSide;
// Leading kinds of TFileMod: modNo to modSigDiff, and modNo to modInsigDiff.
using TFile1Mod = TFileMod;
using TFile2Mod = TFileMod;

// Per-side arrays (TFileStringArray holds all four sides): the three input
// sides, the two sides.
using TFileInBooleanArray = std::array<bool, 3>;
using TFileInIntegerArray = std::array<std::int32_t, 3>;
using TFileInStringArray = std::array<std::string, 3>;
using TFileInEntryArray = std::array<TDvEntryRef, 3>;
using TFile2StringArray = std::array<std::string, 2>;
using TFile2BooleanArray = std::array<bool, 2>;
using TFile2IntegerArray = std::array<std::int32_t, 2>;

// The result of comparing files, in severity order: a combined result is the
// largest of its parts.
enum TFileCompareStatus : std::uint8_t {
  fcsUnknownMod, fcsBinaryNoMod, fcsBinaryMod, fcsNoMod, fcsInsigMod, fcsSigMod,
};

// The colouring state of a row.
enum TFileStat : std::uint8_t {
  statNo, statIgnored, statInsigIgnored, statSameIgnored, statInsigLeft, statInsigRight, statInsigSame,
  statInsigDiff, statSigLeft, statSigRight, statSigLeftInsigRight, statSigRightInsigLeft, statSigSame,
  statSigSimilar, statSigDiff,
};

// Which rows a display filter shows.
enum TFileShowCondition : std::uint8_t { showNoMod, showSameMod, showLeftMod, showRightMod, showDiffMod, showConflict };
using TFileShowConditions = TVtSet<TFileShowCondition>;
inline constexpr std::string_view FileShowConditionNames[] = {"showNoMod",    "showSameMod", "showLeftMod",
                                                              "showRightMod", "showDiffMod", "showConflict"};
inline constexpr TVtEnumTypeInfo FileShowConditionInfo{"TFileShowCondition", FileShowConditionNames};

// The named display filters of comparisons and of merges; the last of each
// stands for any other set of conditions.
enum TFileCompareFavDisplayFilter : std::uint8_t { favCompareAll, favDiff, favSame, favCompareNone, favCompareCustom };
enum TFileMergeFavDisplayFilter : std::uint8_t {
  favMergeAll, favChanged, favConflict, favLeft, favRight, favMergeable, favUnchanged, favMergeNone, favMergeCustom,
};

// How much a comparison produces: everything, the status only, the merge
// output, or the merge output with conflict markers.
enum TFileGenerateLevel : std::uint8_t { genCompareFull, genCompareInfo, genMergeOutput, genMergeOutputForce };

enum TFilePatchKind : std::uint8_t { patchNormal, patchContext, patchUnified };
inline constexpr std::string_view FilePatchKindNames[] = {"patchNormal", "patchContext", "patchUnified"};
inline constexpr TVtEnumTypeInfo FilePatchKindInfo{"TFilePatchKind", FilePatchKindNames};

// The side a merge takes where both inputs changed, if any.
enum TMergeFavorSide : std::uint8_t { mfsNeither, mfsLeft, mfsRight };
inline constexpr std::string_view MergeFavorSideNames[] = {"mfsNeither", "mfsLeft", "mfsRight"};
inline constexpr TVtEnumTypeInfo MergeFavorSideInfo{"TMergeFavorSide", MergeFavorSideNames};

// The later (more severe) of two difference kinds.
constexpr TFileDiff Max(TFileDiff A, TFileDiff B) { return A < B ? B : A; }

// ---------------------------------------------------------------------------
// Status

inline constexpr TVtResourceString SFileCompareStatusBinaryNoMod{"dvfilesessionhelpers.sbinarynomod", "Binary same"};
inline constexpr TVtResourceString SFileCompareStatusBinaryMod{"dvfilesessionhelpers.sbinarymod",
                                                               "Binary differences"};
inline constexpr TVtResourceString SFileCompareStatusNoMod{"dvfilesessionhelpers.snomod", "Same"};
inline constexpr TVtResourceString SFileCompareStatusInsigMod{"dvfilesessionhelpers.sinsigmod",
                                                              "Unimportant differences"};
inline constexpr TVtResourceString SFileCompareStatusSigMod{"dvfilesessionhelpers.ssigmod", "Important differences"};

// The process exit code that reports Status; 0 for a value outside the
// enumeration.
int FileExitCode(TFileCompareStatus Status);
// The display text of Status; empty for an unknown result.
std::string SFileCompareStatus(TFileCompareStatus Status);
// The status image of Status, or -1 when it has none.
int ImgFileCompareStatus(TFileCompareStatus Status);
TFileCompareStatus FileDiffToCompareStatus(TFileDiff Diff);

// ---------------------------------------------------------------------------
// Sides

inline constexpr TVtResourceString SFileSideLeft{"dvfilesessionhelpers.sfilesideleft", "Left Side"};
inline constexpr TVtResourceString SFileSideRight{"dvfilesessionhelpers.sfilesideright", "Right Side"};
inline constexpr TVtResourceString SFileSideCenter{"dvfilesessionhelpers.sfilesidecenter", "Center Side"};
inline constexpr TVtResourceString SFileSideOutput{"dvfilesessionhelpers.sfilesideoutput", "Output Side"};
inline constexpr const TVtResourceString* SFileSide[] = {&SFileSideLeft, &SFileSideRight, &SFileSideCenter,
                                                         &SFileSideOutput};
// Settings element names of the sides.
inline constexpr std::string_view SFileSideNode[] = {"Left", "Right", "Center", "Output"};

// Each two-way side's opposite.
inline constexpr TFile2Side File2OtherSide[] = {fsRight, fsLeft};
inline constexpr TFileSide MergeToFileSide[] = {fsLeft, fsRight, fsOutput};
inline constexpr TFileSide DirToFileSide[] = {fsLeft, fsRight, fsCenter, fsOutput};
inline constexpr TDirSide FileToDirSide[] = {dsLeft, dsRight, dsCenter, dsOutput};
// The important and unimportant change of one two-way side.
inline constexpr TFileMod File2SigMod[] = {modSigLeft, modSigRight};
inline constexpr TFileMod File2InsigMod[] = {modInsigLeft, modInsigRight};

// Side loops: Side = ...First(Forward); do { ... } while (...Next(Side, Forward));
// The two-way sides, left then right (or right then left).
TFile2Side File2SideFirst(bool Forward);
bool File2SideNext(TFile2Side& Side, bool Forward);
// The input sides in screen order: left, center, right (or the reverse).
TFileInSide FileInSideFirst(bool Forward);
bool FileInSideNext(TFileInSide& Side, bool Forward);

// ---------------------------------------------------------------------------
// Modifications

// The modification of a row whose difference is Diff, by which sides take
// part in it.
TFileMod FileDiffToMod(TFileDiff Diff, bool LeftPart, bool BothPart);
TFileDiff FileModToDiff(TFileMod Mod);
// Mod as shown when unimportant differences are ignored.
TFileMod FileInsigIgnoredMod(TFileMod Mod);
TFileMods FileInsigIgnoredMods(TFileMods Mods);
// Mod with its unimportant parts raised to important ones.
TFileMod FileSigMod(TFileMod Mod);
// The left and right roles exchanged.
void FileModSwap(TFileMod& Mod);
void FileModsSwap(TFileMods& Mods);
TFileShowCondition FileModToShowCondition(TFileMod Mod);
TFileShowConditions FileModsToShowConditions(TFileMods Mods);
TFileCompareStatus FileModsToCompareStatus(TFileMods Mods);
TFileStat FileModToStat(TFileMod Mod, bool InsigIgnored, bool SameIgnored);

// ---------------------------------------------------------------------------
// Display filters

extern const TFileShowConditions FileCompareFavShowConditions[favCompareCustom];
extern const TFileShowConditions FileMergeFavShowConditions[favMergeCustom];
// The named filter whose conditions are exactly Conditions, else the custom one.
TFileCompareFavDisplayFilter FileCompareDisplayFilterFav(TFileShowConditions Conditions);
TFileMergeFavDisplayFilter FileMergeDisplayFilterFav(TFileShowConditions Conditions);

// ---------------------------------------------------------------------------
// Saving and specs

// Args holds Name as a switch ("-" then Name, letter case ignored).
bool FileCmdLineHasSwitch(std::span<const std::string> Args, std::string_view Name);
// The program's request asked for no backups ("-nobackups"); the command
// line sets it when it reads the request.
extern std::atomic<bool> FileNoBackups;
// Backups may be made: the backup settings are usable and the request did
// not ask for none.
bool FileBackupAllowed();
// Spec names something a session can save to: not empty, not the clipboard,
// a pipe or standard input, and not the registry.
bool FileCanSave(const std::string& Spec);
// The specs of the three input entries; the output side's is empty.
TFileStringArray FileEntryToSpecArray(const TFileInEntryArray& Entries);

// ---------------------------------------------------------------------------
// Intra-line segments

// Appends Text split into pieces, each with Diff: runs of control
// characters; a single tab or line feed; a line end ("\r", "\r\n" or
// "\r\r\n"); runs of blanks; runs of other characters. An empty text adds
// nothing.
void FileSegsAddW(TFileSegDynArray& Segs, std::u16string_view Text, TFileDiff Diff);
void FileSegsAdd(TFileSegDynArray& Segs, std::string_view Text, TFileDiff Diff);
// Rebuilds the segments of two texts so that their differing characters are
// marked. AllInsig: every character is unimportant; CaseInsig: characters
// that differ only in case differ unimportantly; BlanksInsig: blanks and line
// ends are unimportant; IgnoreInsig: unimportant differences are shown as
// none.
void FileSegsCompare(TFileSegDynArray& Segs1, TFileSegDynArray& Segs2, std::string_view Text1, std::string_view Text2,
                     bool AllInsig, bool CaseInsig, bool BlanksInsig, bool IgnoreInsig);
// Two byte strings as hexadecimal segments, the first 100 bytes of each, the
// rest summed up as "...". Insig: the differences are unimportant. Append
// keeps the segments already in the arrays.
void FileSegsCompareHex(TFileSegDynArray& Segs1, TFileSegDynArray& Segs2, std::string_view Bytes1,
                        std::string_view Bytes2, bool Insig, bool IgnoreInsig, bool Append);

// ---------------------------------------------------------------------------
// Byte identity

class TStream;

// Whether two entries hold the same bytes: the same entry (or none on both
// sides) is; one missing entry or different sizes are not; two valid cached
// CRC-32 values decide; otherwise both contents are read and compared. A
// comparison that fails or is cancelled answers false.
bool FileSameBinary(TJobContext* Context, IVfsEntry* Entry1, IVfsEntry* Entry2);

// ---------------------------------------------------------------------------
// Opening a file comparison

// What an opener fills before a file session is made. Entries, Specs,
// VcsSpecs, SessionClass, Merge and NoExternal are read here; the rest is
// carried for the openers (the command line, the folder views, the shell).
struct TFileSessionData {
  std::uint64_t LauncherId = 0;  // the launcher waiting for the result, or 0
  TFileInEntryArray Entries;
  TFileStringArray Titles;
  bool ExpandAll = false;
  bool Merge = false;
  TMergeFavorSide MergeFavorSide = mfsNeither;
  TFileInBooleanArray ReadOnly{};
  std::uintptr_t ParentWindow = 0;
  std::string Filters;
  TSessionClass SessionClass = nullptr;  // nullptr until chosen
  TFileSide FocusSide = fsLeft;
  bool Grouped = false;
  bool Solo = false;
  TFileStringArray Specs;
  bool NoExternal = false;  // the external-tool format is not chosen
  TFileStringArray Descriptions;
  std::string SaveTargetSpec;
  TFileStringArray VcsSpecs;
  bool LeftOnly = false;  // only the left spec is given (a view opens it alone)
  bool DetectRightSpec = false;  // the right path follows from the left file when it first loads
  std::string TempFileName;  // a temporary file the view owns (deleted with it)
};

// A cleared record whose specs are the first up to four strings of List
// (left, right, center, output).
TFileSessionData StringsToFileData(const TStringList& List);
// Completes Data before a session is made: each input side with an entry
// takes the entry's spec; without a class a link on any side chooses text
// compare (links compare by their target text), else the class is chosen
// from the specs (version-control specs where set), Merge being true when a
// center or output spec is given; at last Merge follows the chosen class's
// verb. Dir: the folder session the pair is opened from, or nil.
void FileDataNew(TFileSessionData& Data, const TDirBaseSession* Dir);
// The class that opens up to four specs: text patch for a lone ".diff" or
// ".patch" left spec, the registry kind for a registry spec, the first user
// format whose masks match a spec, then detection from the files' extensions
// and contents, else text merge or compare. The class may be nil when the
// kinds are not registered.
TSessionClass FilesToSessionClass(const TFileStringArray& Specs, bool Merge, bool NoExternal,
                                  const TDirBaseSession* Dir);
// The first registered file session class whose format class is FormatClass
// and whose verb is merge exactly when Merge is asked; with no merge class of
// that format, its compare class; nil when no class has the format.
TSessionClass FormatToSessionClass(const TFileFormatClassRec* FormatClass, bool Merge);
// The class whose English title or title is Text exactly (text edit and text
// patch tried first, then the registered classes in order); text compare for
// an empty text or when none matches.
TSessionClass StrToSessionClass(std::string_view Text);
// That class when it is a folder class, else folder compare.
TSessionClass StrToDirSessionClass(std::string_view Text);
// That class when it is a file class, else text compare.
TSessionClass StrToFileSessionClass(std::string_view Text);
// The number of bytes of a file that content detection reads at most.
inline constexpr std::int64_t FileDetectHeadSize = 65536;
