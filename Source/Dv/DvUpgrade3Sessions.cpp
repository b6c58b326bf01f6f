// Version-3 sessions: the sessions file and the sessions inside workspace
// tabs, converted to the version-4 layout through the two filers of
// Dv3Upgrade.
#include "DvUpgrade3.h"

#include "DvProfileSecrets.h"
#include "DvProfiles.h"
#include "VtFormat.h"
#include "VtRegExpr.h"
#include "VtSettingsFiler.h"
#include "VtStrProcs.h"
#include "VtStrProcsConvert.h"
#include "VtSysUtils.h"
#include "VtTime.h"
#include "VtXML.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

namespace DvUpgrade3SessionsImpl {
namespace {

using namespace std::string_view_literals;

// ---------------------------------------------------------------------------
// Session kinds, in order; a session element is "T" + name + "Session".

enum TSessionKind : std::uint8_t { sesDir, sesDirSync, sesText, sesTextMerge, sesData, sesHex, sesMP3, sesPix, sesReg, sesVer };
// SessionKindOf turns the index of a match straight into a TSessionKind, so the order here must be
// that of the enumerators.
constexpr std::array SessionKindNames = {"DirCompare"sv, "DirSync"sv,   "TextCompare"sv, "TextMerge"sv,
                                         "DataCompare"sv, "HexCompare"sv, "MP3Compare"sv, "PixCompare"sv,
                                         "RegCompare"sv,  "VerCompare"sv};

using TKinds = std::uint32_t;
// Folds the kinds into one mask: Kinds(sesDir, sesDirSync) is 1 | 2 = 3. An empty list does not
// compile, because a fold over | needs at least one operand.
template <class... T>
constexpr TKinds Kinds(T... K)
{
  return ((TKinds{1} << K) | ...);
}
// Ten names give 1024 - 1 = 1023, one bit per kind. It follows the size of the name list, so a
// kind added there is included in AllBut as well.
constexpr TKinds AllKinds = (TKinds{1} << SessionKindNames.size()) - 1;
// AllBut(sesDirSync, sesPix) is 1023 without 2 and 128, which is 893. A new kind falls into these
// rows unless it is excluded by name.
template <class... T>
constexpr TKinds AllBut(T... K)
{
  return AllKinds & ~Kinds(K...);
}

// ---------------------------------------------------------------------------
// The steps of the key tables. Each table row names the kinds it applies to
// and its steps; a session runs the rows of its kind in table order.

enum class TOp : std::uint8_t {
  Keys,        // UpgradeStr1(Keys)
  Renames,     // UpgradeStr2(Keys, NewKeys)
  Affix,       // UpgradeStrEx(OldPrefix, NewPrefix, Keys, OldSuffix, NewSuffix)
  List,        // UpgradeStrList(Name, Keys)
  Down,        // both filers Find(Name), Down
  Up,          // both filers Up
  SrcDown,     // the source alone
  SrcUp,
  DstDown,     // the destination alone
  DstUp,
  AlignQuick,  // "AlignQuick" to "AlignKind" ("alignQuick" or "alignSmart")
  // Leads back into TSessionConverter::Session, so a step of this sort makes the conversion
  // recursive.
  Children,    // every child of the group Name as a session (Defaults: Flag)
  Specs,       // the specs Keys of the current group
};

// One instruction for TSessionConverter::Step. Rows set the fields their operation reads by name
// and leave the others at their defaults. The views and spans own nothing, so the key lists they
// point to must have static storage, as the constexpr arrays here do.
struct TStep {
  TOp Op;
  std::string_view Name = {};
  TDv3Names Keys = {};
  TDv3Names NewKeys = {};
  // An empty prefix or suffix adds nothing. Key "Left" with the old suffix "Flip" and no new one
  // reads "LeftFlip" and writes "Left".
  std::string_view OldPrefix = {}, NewPrefix = {}, OldSuffix = {}, NewSuffix = {};
  // Read by Children alone, which passes it on as the Defaults argument of Session.
  bool Flag = false;
};
using TSteps = std::span<const TStep>;

// Steps refers to a step array without copying it. Several rows may match one kind; they then run
// one after the other.
struct TRow {
  TKinds Kinds;
  TSteps Steps;
};

// ---------------------------------------------------------------------------
// Rules (source "Rules" to destination "Rules").

constexpr std::array DirAlignWithKeys = {"FindText"sv, "IsRegExp"sv, "PathMask"sv, "ReplaceText"sv};
constexpr std::array DirRulesKeys = {
    "ContentCompareKind"sv, "ContentCompareOverrides"sv, "ContentCompareSkipSame"sv, "CopyACLs"sv,
    "DOSAttrs"sv,           "ExpandAllOnLoad"sv,         "FollowSymLinks"sv,         "IgnoreDST"sv,
    "IgnoreTimeZone"sv,     "KeepShortNames"sv,          "RefreshInterval"sv,        "TimestampTolerance"sv,
    "TouchLocalOnUpload"sv, "UseCaseSensitiveComparison"sv, "UseContentComparison"sv, "UseSizeComparison"sv,
    "UseTimestampComparison"sv, "UseVersionComparison"sv};
constexpr std::array DirOnlyRulesKeys = {"ArchiveHandling"sv, "AutoBuild"sv, "AutoBuildTopOrphans"sv,
                                         "ExpandDiffsOnLoad"sv};
constexpr std::array DirSyncRulesKeys = {"ArchiveAsFolder"sv, "DiffSyncOp"sv,       "LeftNewerSyncOp"sv,
                                         "RightNewerSyncOp"sv, "SameSyncOp"sv,      "SyncEmptyFolders"sv,
                                         "UseRecycleBin"sv};
// Serves both as complete key names and as the stem between prefix and suffix in the Affix steps.
constexpr std::array Sides = {"Left"sv, "Right"sv};
constexpr std::array TextRulesKeys = {"CaseSig"sv,          "CompareEndings"sv, "EmbeddedWSSig"sv, "LeadWSSig"sv,
                                      "NeverAlignDiffs"sv,  "NonWSSig"sv,       "OrphansAlwaysSig"sv,
                                      "SkewTolerance"sv,    "TrailWSSig"sv,     "UseCloseness"sv};
constexpr std::array TextElementSigKeys = {"ElementStr"sv, "ValueBool"sv};
constexpr std::array TextReplacementKeys = {"CaseSensitive"sv, "FindText"sv,    "IsRegExp"sv,
                                            "LeftIsSrc"sv,     "ReplaceText"sv, "WholeWords"sv};
constexpr std::array TextMergeRulesKeys = {"ConflictScanLines"sv};
constexpr std::array DataAlignKeys = {"Item"sv};
constexpr std::array DataCustomKeys = {"DateTimeTolerance"sv, "DateTimeToleranceKind"sv, "FloatTolerance"sv,
                                       "Insig"sv,             "Num"sv,                   "StrCaseInsig"sv,
                                       "StrWSInsig"sv,        "ValType"sv};
constexpr std::array DataDefaultKeys = {"DateTimeTolerance"sv, "DateTimeToleranceKind"sv, "FloatTolerance"sv,
                                        "Insig"sv,             "StrCaseInsig"sv,          "StrWSInsig"sv};
constexpr std::array DataKeysKeys = {"Keys"sv};
constexpr std::array DataNameKeys = {"Name"sv, "Num"sv};
constexpr std::array DataNoSortKeys = {"NoSort"sv};
constexpr std::array HexRulesKeys = {"AlignKind"sv, "InMemoryLimit"sv};
constexpr std::array MP3RulesKeys = {
    "NonTagSig"sv,
    "V1AlbumSig"sv, "V1ArtistSig"sv, "V1CommentSig"sv, "V1GenreSig"sv, "V1TitleSig"sv, "V1TrackSig"sv, "V1YearSig"sv,
    "V2AlbumSig"sv, "V2AlbumSortOrderSig"sv, "V2AudioEncryptSig"sv, "V2BandSig"sv, "V2BPMSig"sv, "V2CDIDSig"sv,
    "V2CommentSig"sv, "V2ComposerSig"sv, "V2ConductorSig"sv, "V2ContentGroupSig"sv, "V2ContentTypeSig"sv,
    "V2CopyrightSig"sv, "V2DateSig"sv, "V2EncodedBySig"sv, "V2EncodingSettingsSig"sv, "V2EncodingTimeSig"sv,
    "V2FileOwnerSig"sv, "V2FileTypeSig"sv, "V2GeneralObjSig"sv, "V2InitialKeySig"sv, "V2ISRCSig"sv,
    "V2LanguageSig"sv, "V2LeadArtistSig"sv, "V2LengthSig"sv, "V2LyricistSig"sv, "V2MediaTypeSig"sv,
    "V2MixArtistSig"sv, "V2MoodSig"sv, "V2OrigAlbumSig"sv, "V2OrigArtistSig"sv, "V2OrigFilenameSig"sv,
    "V2OrigLyricistSig"sv, "V2OrigReleaseTimeSig"sv, "V2OrigReleaseYearSig"sv, "V2PartOfSetSig"sv,
    "V2PerformerSortOrderSig"sv, "V2PictureSig"sv, "V2PlayCounterSig"sv, "V2PlaylistDelaySig"sv,
    "V2ProducedNoticeSig"sv, "V2PublisherSig"sv, "V2RadioStationOwnerSig"sv, "V2RadioStationSig"sv,
    "V2RecordingDatesSig"sv, "V2RecordingTimeSig"sv, "V2ReleaseTimeSig"sv, "V2SetSubtitleSig"sv, "V2SizeSig"sv,
    "V2SubtitleSig"sv, "V2TaggingTimeSig"sv, "V2TermsOfUseSig"sv, "V2TimeSig"sv, "V2TitleSig"sv,
    "V2TitleSortOrderSig"sv, "V2TrackNumSig"sv, "V2UnsyncedLyricsSig"sv, "V2UserTextSig"sv, "V2YearSig"sv};
// A check on edits of the long list above: a key added or lost by accident stops the build. A
// deliberate change has to adjust the number too.
static_assert(MP3RulesKeys.size() == 66);
// Only the middle part of each key; the step in MP3Rules adds the rest. "Artist" is read as
// "V2ArtistURLSig" and written as "V2ArtistUrlSig".
constexpr std::array MP3UrlTags = {"Artist"sv,    "AudioFile"sv, "AudioSource"sv,  "CommercialInfo"sv,
                                   "Copyright"sv, "Payment"sv,   "Publisher"sv,    "RadioStation"sv};
// The old key lacks the "Sig" ending of the other URL keys, so the affix step cannot cover it and
// it gets a plain rename.
constexpr std::array MP3UserUrlOld = {"V2UserURL"sv};
constexpr std::array MP3UserUrlNew = {"V2UserUrlSig"sv};
constexpr std::array PixReplacementKeys = {"FindColor"sv, "LeftIsSrc"sv, "ReplaceColor"sv};
constexpr std::array VerRulesKeys = {
    "CommentsSig"sv,        "CompanyNameSig"sv,       "DateSig"sv,           "FileDescriptionSig"sv,
    "FileSubtypeSig"sv,     "FileTypeSig"sv,          "FxdFileVersionSig"sv, "FxdProductVersionSig"sv,
    "FxdSignatureSig"sv,    "FxdStructVersionSig"sv,  "InternalNameSig"sv,   "LanguageSig"sv,
    "LegalCopyrightSig"sv,  "LegalTrademarksSig"sv,   "NonInfoSig"sv,        "OriginalFilenameSig"sv,
    "PrivateBuildSig"sv,    "ProductNameSig"sv,       "SpecialBuildSig"sv,   "VblFileVersionSig"sv,
    "VblProductVersionSig"sv};

constexpr TStep DirBothRules[] = {{.Op = TOp::List, .Name = "AlignWiths", .Keys = DirAlignWithKeys},
                                  {.Op = TOp::Keys, .Keys = DirRulesKeys}};
constexpr TStep DirRules[] = {{.Op = TOp::Keys, .Keys = DirOnlyRulesKeys}};
// The keys of the first step keep their names. The second turns "LeftOrphanSyncOp" into
// "LeftAddedSyncOp", and the right side likewise.
constexpr TStep DirSyncRules[] = {
    {.Op = TOp::Keys, .Keys = DirSyncRulesKeys},
    {.Op = TOp::Affix, .Keys = Sides, .OldSuffix = "OrphanSyncOp", .NewSuffix = "AddedSyncOp"}};
constexpr TStep TextBothRules[] = {{.Op = TOp::AlignQuick},
                                   {.Op = TOp::Keys, .Keys = TextRulesKeys},
                                   {.Op = TOp::List, .Name = "ElementSigs", .Keys = TextElementSigKeys}};
constexpr TStep TextRules[] = {{.Op = TOp::List, .Name = "Replacements", .Keys = TextReplacementKeys}};
constexpr TStep TextMergeRules[] = {{.Op = TOp::Keys, .Keys = TextMergeRulesKeys}};
// Starts and ends in "Rules". Both filers enter "Cols", then "Default" below it; the first Up
// returns to "Cols" for "Keys" and "Names", the second to "Rules" for "NoSort". A Down without its
// Up would put the keys that follow into the wrong group.
constexpr TStep DataRules[] = {{.Op = TOp::Down, .Name = "Cols"},
                               {.Op = TOp::List, .Name = "Align", .Keys = DataAlignKeys},
                               {.Op = TOp::List, .Name = "Custom", .Keys = DataCustomKeys},
                               {.Op = TOp::Down, .Name = "Default"},
                               {.Op = TOp::Keys, .Keys = DataDefaultKeys},
                               {.Op = TOp::Up},
                               {.Op = TOp::Keys, .Keys = DataKeysKeys},
                               {.Op = TOp::List, .Name = "Names", .Keys = DataNameKeys},
                               {.Op = TOp::Up},
                               {.Op = TOp::Keys, .Keys = DataNoSortKeys}};
constexpr TStep HexRules[] = {{.Op = TOp::Keys, .Keys = HexRulesKeys}};
constexpr TStep MP3Rules[] = {
    {.Op = TOp::Keys, .Keys = MP3RulesKeys},
    {.Op = TOp::Affix, .Keys = MP3UrlTags, .OldPrefix = "V2", .NewPrefix = "V2", .OldSuffix = "URLSig",
     .NewSuffix = "UrlSig"},
    {.Op = TOp::Renames, .Keys = MP3UserUrlOld, .NewKeys = MP3UserUrlNew}};
constexpr TStep PixRules[] = {{.Op = TOp::List, .Name = "Replacements", .Keys = PixReplacementKeys}};
constexpr TStep VerRules[] = {{.Op = TOp::Keys, .Keys = VerRulesKeys}, {.Op = TOp::List, .Name = "CustomNameInsigs"}};

// Rows shared by two kinds stand before the rows of a single kind, so a folder session runs
// DirBothRules and then DirRules. Run begins with both filers inside "Rules", and the steps of a
// row must leave them there.
constexpr TRow RulesTable[] = {
    {Kinds(sesDir, sesDirSync), DirBothRules}, {Kinds(sesDir), DirRules},
    {Kinds(sesDirSync), DirSyncRules},         {Kinds(sesText, sesTextMerge), TextBothRules},
    {Kinds(sesText), TextRules},               {Kinds(sesTextMerge), TextMergeRules},
    {Kinds(sesData), DataRules},               {Kinds(sesHex), HexRules},
    {Kinds(sesMP3), MP3Rules},                 {Kinds(sesPix), PixRules},
    {Kinds(sesVer), VerRules},
    // sesReg: none.
};

// ---------------------------------------------------------------------------
// State (source "State" to destination "State", names unchanged).

constexpr std::array DirStateKeys = {
    "ColAttributesVisible"sv, "ColAttributesWidth"sv, "ColCRCVisible"sv,        "ColCRCWidth"sv,
    "ColExtVisible"sv,        "ColExtWidth"sv,        "ColModifiedVisible"sv,   "ColModifiedWidth"sv,
    "ColPathWidth"sv,         "ColSizeVisible"sv,     "ColSizeWidth"sv,         "ColUnixGroupVisible"sv,
    "ColUnixGroupWidth"sv,    "ColUnixOwnerVisible"sv, "ColUnixOwnerWidth"sv,   "ColVcsStatusVisible"sv,
    "ColVcsStatusWidth"sv,    "ColVcsVersionVisible"sv, "ColVcsVersionWidth"sv, "ColVersionVisible"sv,
    "ColVersionWidth"sv,      "SortCol"sv,            "SortDown"sv,             "SortSide"sv};
constexpr std::array DirHandlingKeys = {"DirHandling"sv};
constexpr std::array DisplayFilterKeys = {"DisplayFilter"sv};
constexpr std::array InsigIgnoredKeys = {"InsigIgnored"sv};
constexpr std::array KindColWidthKeys = {"KindColWidth"sv};
constexpr std::array MergeStateKeys = {"MergeFavorSide"sv, "SameModIgnored"sv};
constexpr std::array NameColWidthKeys = {"NameColWidth"sv};
constexpr std::array ShowContextKeys = {"ShowContext"sv};

constexpr TStep DirState[] = {{.Op = TOp::Keys, .Keys = DirStateKeys}};
constexpr TStep DirHandlingState[] = {{.Op = TOp::Keys, .Keys = DirHandlingKeys}};
constexpr TStep DisplayFilterState[] = {{.Op = TOp::Keys, .Keys = DisplayFilterKeys}};
constexpr TStep InsigIgnoredState[] = {{.Op = TOp::Keys, .Keys = InsigIgnoredKeys}};
constexpr TStep KindColWidthState[] = {{.Op = TOp::Keys, .Keys = KindColWidthKeys}};
constexpr TStep MergeState[] = {{.Op = TOp::Keys, .Keys = MergeStateKeys}};
constexpr TStep NameColWidthState[] = {{.Op = TOp::Keys, .Keys = NameColWidthKeys}};
constexpr TStep ShowContextState[] = {{.Op = TOp::Keys, .Keys = ShowContextKeys}};

// The rows overlap: a text merge session matches DisplayFilterState, InsigIgnoredState, MergeState
// and ShowContextState, in that order. They contain Keys steps alone, so neither filer leaves
// "State" while they run.
constexpr TRow StateTable[] = {
    {Kinds(sesDir, sesDirSync), DirState},
    {Kinds(sesDir), DirHandlingState},
    {AllBut(sesDirSync, sesPix), DisplayFilterState},
    {AllBut(sesHex, sesReg), InsigIgnoredState},
    {Kinds(sesReg), KindColWidthState},
    {Kinds(sesTextMerge), MergeState},
    {Kinds(sesMP3, sesReg, sesVer), NameColWidthState},
    {Kinds(sesText, sesTextMerge), ShowContextState},
};

// Picture sessions, before the state keys: from source "Rules".
constexpr std::array PixStateOld = {"DiffPicture"sv, "Tolerance"sv};
// Paired by index with the old names. "Tolerance" keeps its name and is listed because it changes
// its group, from "Rules" to "State".
constexpr std::array PixStateNew = {"DiffMode"sv, "Tolerance"sv};

// ---------------------------------------------------------------------------
// Keys of the session element itself (not for session defaults).

constexpr std::array PixStretchOld = {"Stretch"sv};
constexpr std::array PixStretchNew = {"AutoScale"sv};
constexpr std::array PixBlendOld = {"Blend"sv};
constexpr std::array PixBlendNew = {"BlendPct"sv};
constexpr std::array PixOffsetKeys = {"OffsetX"sv, "OffsetY"sv};
constexpr std::array CenterCodePageOld = {"CenterCodePageOverride"sv};
constexpr std::array CenterCodePageNew = {"Center"sv};
constexpr std::array FileFormatLists = {"FileFormatDisabled"sv, "FileFormatEnabled"sv};
constexpr std::array FormatsKeys = {"Formats"sv};
constexpr std::array HiddenColsKeys = {"HiddenCols"sv};
constexpr std::array LockedKeys = {"Locked"sv};
constexpr std::array MergeSpecs = {"Center"sv, "Output"sv};
constexpr std::array SummaryKeys = {"Summary"sv};

// Moves settings between levels by stepping one filer while the other stays. "Stretch" in the
// source's "State" becomes "AutoScale" on the session element, and "Blend" in "Rules" becomes
// "BlendPct" there. In the other direction "LeftFlip" on the source element becomes "Left" inside
// the destination's "Flip". The single-sided Down and Up steps must pair for each filer
// separately.
constexpr TStep PixElement[] = {
    {.Op = TOp::SrcDown, .Name = "State"},
    {.Op = TOp::Renames, .Keys = PixStretchOld, .NewKeys = PixStretchNew},
    {.Op = TOp::SrcUp},
    {.Op = TOp::SrcDown, .Name = "Rules"},
    {.Op = TOp::Renames, .Keys = PixBlendOld, .NewKeys = PixBlendNew},
    {.Op = TOp::SrcUp},
    {.Op = TOp::DstDown, .Name = "Flip"},
    {.Op = TOp::Affix, .Keys = Sides, .OldSuffix = "Flip"},
    {.Op = TOp::DstUp},
    {.Op = TOp::Keys, .Keys = PixOffsetKeys},
    {.Op = TOp::DstDown, .Name = "Rotate"},
    {.Op = TOp::Affix, .Keys = Sides, .OldSuffix = "Rotate"},
    {.Op = TOp::DstUp}};
// The source stays on the session element while the destination is one level deeper, so
// "LeftCodePageOverride" becomes "Left" in the group "CodePageOverride".
constexpr TStep CodePageElement[] = {{.Op = TOp::DstDown, .Name = "CodePageOverride"},
                                     {.Op = TOp::Affix, .Keys = Sides, .OldSuffix = "CodePageOverride"},
                                     {.Op = TOp::DstUp}};
// As for two sides, with the centre pane in addition. "Center" has its own rename because it is
// not part of Sides.
constexpr TStep MergeCodePageElement[] = {
    {.Op = TOp::DstDown, .Name = "CodePageOverride"},
    {.Op = TOp::Renames, .Keys = CenterCodePageOld, .NewKeys = CenterCodePageNew},
    {.Op = TOp::Affix, .Keys = Sides, .OldSuffix = "CodePageOverride"},
    {.Op = TOp::DstUp}};
// Child sessions under "Defaults" are converted with the flag set and so skip this table; those
// under "Items" get it in full and may nest further. The two file-format lists leave the source's
// "Rules" and land on the destination element, since the source alone steps down for them.
constexpr TStep DirElement[] = {{.Op = TOp::Children, .Name = "Defaults", .Flag = true},
                                {.Op = TOp::SrcDown, .Name = "Rules"},
                                {.Op = TOp::List, .Name = FileFormatLists[0]},
                                {.Op = TOp::List, .Name = FileFormatLists[1]},
                                {.Op = TOp::SrcUp},
                                {.Op = TOp::Children, .Name = "Items", .Flag = false}};
constexpr TStep DescriptionElement[] = {{.Op = TOp::List, .Name = "Description"}};
// Here "Formats" is a group with a key for each side. Text merge sessions use the same word for a
// single key, hence their separate row.
constexpr TStep SideFormatsElement[] = {{.Op = TOp::Down, .Name = "Formats"},
                                        {.Op = TOp::Keys, .Keys = Sides},
                                        {.Op = TOp::Up}};
constexpr TStep MergeFormatsElement[] = {{.Op = TOp::Keys, .Keys = FormatsKeys}};
constexpr TStep HiddenColsElement[] = {{.Op = TOp::Keys, .Keys = HiddenColsKeys}};
constexpr TStep LockedElement[] = {{.Op = TOp::Keys, .Keys = LockedKeys}};
constexpr TStep NoEditElement[] = {{.Op = TOp::Down, .Name = "NoEdit"}, {.Op = TOp::Keys, .Keys = Sides}, {.Op = TOp::Up}};
// Specs writes in list order, so "Center" and "Output" come before "Left" and "Right".
constexpr TStep MergeSpecsElement[] = {{.Op = TOp::Down, .Name = "Specs"},
                                       {.Op = TOp::Specs, .Keys = MergeSpecs},
                                       {.Op = TOp::Specs, .Keys = Sides},
                                       {.Op = TOp::Up}};
constexpr TStep SpecsElement[] = {{.Op = TOp::Down, .Name = "Specs"}, {.Op = TOp::Specs, .Keys = Sides}, {.Op = TOp::Up}};
// The source steps into "State" alone, which lifts "Summary" from there onto the destination's
// session element.
constexpr TStep SummaryElement[] = {{.Op = TOp::SrcDown, .Name = "State"},
                                    {.Op = TOp::Keys, .Keys = SummaryKeys},
                                    {.Op = TOp::SrcUp}};

// Run with both filers on the session element, and skipped for session defaults. The two rows for
// "Specs" exclude each other, so a session converts its specs once.
constexpr TRow ElementTable[] = {
    {Kinds(sesPix), PixElement},
    {Kinds(sesText, sesData), CodePageElement},
    {Kinds(sesTextMerge), MergeCodePageElement},
    {Kinds(sesDir, sesDirSync), DirElement},
    {AllKinds, DescriptionElement},
    {Kinds(sesText, sesData, sesPix), SideFormatsElement},
    {Kinds(sesTextMerge), MergeFormatsElement},
    {Kinds(sesData), HiddenColsElement},
    {AllKinds, LockedElement},
    {Kinds(sesDir, sesText, sesData), NoEditElement},
    {Kinds(sesTextMerge), MergeSpecsElement},
    {AllBut(sesTextMerge), SpecsElement},
    {Kinds(sesDirSync), SummaryElement},
};

// ---------------------------------------------------------------------------
// Folder filters

// TDOSAttr and TVcsAttr as version 3 stored them in sets.
constexpr std::array DOSAttrIds = {"dosArchive"sv, "dosSystem"sv, "dosHidden"sv, "dosReadOnly"sv};
// The position of an id is its bit in the set that SetFilters reads, so DOSAttrItemNames must
// follow the same order.
constexpr TVtEnumTypeInfo DOSAttrType{"TDOSAttr", DOSAttrIds};
// The filter-item names of the members, in member order.
constexpr std::array DOSAttrItemNames = {"Archive"sv, "System"sv, "Hidden"sv, "ReadOnly"sv};

constexpr std::array VcsAttrIds = {"vcsControlled"sv,   "vcsCheckedOut"sv, "vcsOutOther"sv,   "vcsOutExclusive"sv,
                                   "vcsOutMultiple"sv,  "vcsOutByUser"sv,  "vcsOutOfDate"sv,  "vcsDeleted"sv,
                                   "vcsLocked"sv,       "vcsMerged"sv,     "vcsShared"sv,     "vcsPinned"sv,
                                   "vcsModified"sv};
constexpr TVtEnumTypeInfo VcsAttrType{"TVcsAttr", VcsAttrIds};
// The filter-item name of each member; empty: no current item.
constexpr std::array VcsAttrItemNames = {"Controlled"sv, "CheckedOut"sv, ""sv, ""sv, ""sv, ""sv, ""sv,
                                         "Deleted"sv,    "Locked"sv,     ""sv, ""sv, ""sv, "Modified"sv};
// SetFilters uses one index for the bit and for the item name. With a name missing, the members
// behind it would get the wrong item or none.
static_assert(VcsAttrItemNames.size() == VcsAttrIds.size());

constexpr std::array FilterKeys = {"ExcludeHiddenSystem"sv, "NameFilter"sv};
// "FindText" is not listed because Filters reads it first, to decide whether there is an item at
// all, and writes it itself.
constexpr std::array ContentFilterKeys = {"CaseSensitive"sv, "IsRegExp"sv, "WholeWords"sv};
// Date and size filters: the key prefix and the item class.
struct TLimitFilter {
  // The part before "Than": "Newer" is read from the key "NewerThan".
  std::string_view Prefix;
  std::string_view ItemClass;
};
// Days and dates share the source keys "NewerThan" and "OlderThan" but need different item
// classes; the "Relative" key decides which list applies.
constexpr std::array DaysFilters = {TLimitFilter{"Newer", "TDirNewerThanDaysFilterItem"},
                                    TLimitFilter{"Older", "TDirOlderThanDaysFilterItem"}};
constexpr std::array DateFilters = {TLimitFilter{"Newer", "TDirNewerThanDateFilterItem"},
                                    TLimitFilter{"Older", "TDirOlderThanDateFilterItem"}};
constexpr std::array SizeFilters = {TLimitFilter{"Larger", "TDirLargerThanSizeFilterItem"},
                                    TLimitFilter{"Smaller", "TDirSmallerThanSizeFilterItem"}};

// The spec URLs of version 3.
constexpr std::string_view SpecUrlPattern =
    R"(^([a-z]+:\/\/)(([^:]+)(:(.*))?@)?([^\.\/@:]+(\.[^\.\/@:]+)*)(:(\d{1,5}))?\/?(.*))";

// ---------------------------------------------------------------------------
// The password count of the running conversion.

thread_local TDv3SpecPasswordScope* CurrentPasswordScope = nullptr;

// Hands the password of a rebuilt spec to the keyring, or drops it.
void TakeSpecPassword(const TDv3SpecLogin& Login)
{
  // May be null, when no scope is open on this thread. The password is then still offered to the
  // keyring, but nothing is counted.
  TDv3SpecPasswordScope* scope = CurrentPasswordScope;
  bool stored = false;
  // A URL outside the pattern names no host to key the password by.
  if (!Login.Host.empty() && (scope == nullptr || !scope->KeyringFailed)) {
    stored = DvStoreNetworkPassword(Login.Scheme, Login.User, Login.Host, Login.Port, Login.Password) == krFound;
    // After one refusal the rest of the run makes no further attempt, and the passwords that
    // follow are counted as dropped straight away.
    if (!stored && scope != nullptr) scope->KeyringFailed = true;
  }
  if (scope == nullptr) return;
  // One of the two counters rises for each password, so their sum is the number of passwords
  // found. Those counted as dropped are gone from the result, because the rebuilt spec is written
  // without them.
  if (stored) ++scope->Moved;
  else ++scope->Dropped;
}

// ---------------------------------------------------------------------------
// The converter of one session

class TSessionConverter {
public:
  // Keeps references, so both filers must outlive the converter. Their current positions are the
  // working state that the methods share.
  TSessionConverter(TVtSettingsFiler& Src, TVtSettingsFiler& Dst) : FSrc(Src), FDst(Dst) {}

  // Expects the source on the session item and the destination on the level that receives it, and
  // leaves both levels as they were. Defaults holds back the keys of ElementTable.
  void Session(bool Defaults);
  void Level(const std::string& Path);

private:
  void Run(TSessionKind Kind, const TRow* Rows, std::size_t Count);
  void Step(const TStep& S);
  void Filters();
  void AddFilterItem(std::string_view ItemClass);
  void SetFilters(std::string_view Name, const TVtEnumTypeInfo& Type, std::span<const std::string_view> ItemNames,
                  std::string_view Prefix);
  void Spec(std::string_view Name);

  TVtSettingsFiler& FSrc;
  TVtSettingsFiler& FDst;
  // The id of the next filter item. Filters starts it at 0 and finishes before a session's
  // children are converted, so nested sessions can share the field without disturbing each other.
  int FFilterCount = 0;
};

bool SessionKindOf(const std::string& Id, TSessionKind& Kind)
{
  static constexpr std::string_view Head = "T", Tail = "Session";
  // The length test comes first so that head and tail cannot overlap and the subtraction below
  // cannot wrap. "TSession" passes with an empty name, which then matches no entry.
  if (Id.size() < Head.size() + Tail.size() || !Id.starts_with(Head) || !Id.ends_with(Tail)) return false;
  const std::string_view name = std::string_view(Id).substr(Head.size(), Id.size() - Head.size() - Tail.size());
  for (std::size_t i = 0; i < SessionKindNames.size(); ++i)
    if (SessionKindNames[i] == name) {
      // The index is the enumerator: "TDirCompareSession" gives "DirCompare", entry 0, which is
      // sesDir. Without a match Kind is left as it was, so callers must look at the result first.
      Kind = static_cast<TSessionKind>(i);
      return true;
    }
  return false;
}

// Runs the matching rows in table order, and the steps within a row in sequence. Both orders
// matter, as later steps rely on the group that earlier ones have entered.
void TSessionConverter::Run(TSessionKind Kind, const TRow* Rows, std::size_t Count)
{
  for (std::size_t i = 0; i < Count; ++i)
    if (Rows[i].Kinds & Kinds(Kind))
      for (const TStep& s : Rows[i].Steps) Step(s);
}

void TSessionConverter::Step(const TStep& S)
{
  const std::string name(S.Name);
  switch (S.Op) {
  case TOp::Keys:
    UpgradeStr1(FSrc, FDst, S.Keys);
    break;
  case TOp::Renames:
    UpgradeStr2(FSrc, FDst, S.Keys, S.NewKeys);
    break;
  case TOp::Affix:
    UpgradeStrEx(FSrc, FDst, S.OldPrefix, S.NewPrefix, S.Keys, S.OldSuffix, S.NewSuffix);
    break;
  case TOp::List:
    UpgradeStrList(FSrc, FDst, name, S.Keys);
    break;
  // Both filers enter the group of the same name. It takes one Up step, or one SrcUp and one
  // DstUp, to undo it.
  case TOp::Down:
    FDst.Find(name);
    FDst.Down();
    FSrc.Find(name);
    FSrc.Down();
    break;
  case TOp::Up:
    FSrc.Up();
    FDst.Up();
    break;
  case TOp::SrcDown:
    FSrc.Find(name);
    FSrc.Down();
    break;
  case TOp::SrcUp:
    FSrc.Up();
    break;
  case TOp::DstDown:
    FDst.Find(name);
    FDst.Down();
    break;
  case TOp::DstUp:
    FDst.Up();
    break;
  case TOp::AlignQuick:
    // The old flag becomes a named kind: true gives "alignQuick", false "alignSmart". Without the
    // key nothing is written and the destination has no "AlignKind" from here.
    if (FSrc.Find("AlignQuick")) FDst.WriteStr("AlignKind", FSrc.ReadBool({}, false) ? "alignQuick" : "alignSmart", {});
    break;
  case TOp::Children:
    FDst.Find(name);
    FDst.Down();
    FSrc.Find(name);
    FSrc.Down();
    // Session brings the source back to the child it started from, and Next depends on that.
    // Children that are not of a known session kind are passed over by Session.
    for (bool more = FSrc.First(); more; more = FSrc.Next()) Session(S.Flag);
    FSrc.Up();
    FDst.Up();
    break;
  case TOp::Specs:
    for (std::string_view spec : S.Keys) Spec(spec);
    break;
  }
}

void TSessionConverter::Spec(std::string_view Name)
{
  const std::string name(Name);
  // A side without a stored spec gets no key in the destination.
  if (!FSrc.Find(name)) return;
  // Local to the call, so the destructor wipes the password as soon as this spec is done,
  // including when a write or the keyring call throws.
  TDv3SpecLogin login;
  FDst.WriteStr(name, Dv3UpgradeSpecText(FSrc.ReadStr({}, {}), login), {});
  // A spec without a password is no case for the keyring and does not enter the counts.
  if (!login.Password.empty()) TakeSpecPassword(login);
}

void TSessionConverter::AddFilterItem(std::string_view ItemClass)
{
  // Items are numbered from 0 in the order they are found, with no gaps for filters that yield
  // nothing. The added item becomes current, so the write with an empty name gives it its class,
  // and the caller can step down into it.
  FDst.WriteAdd(VtIntToId(FFilterCount++));
  FDst.WriteStr({}, std::string(ItemClass), {});
}

// Turns the members of a stored set into one filter item each. With the prefix "TDirDOS" a set
// holding dosHidden (bit 2) and dosReadOnly (bit 3) gives "TDirDOSHiddenFilterItem" and
// "TDirDOSReadOnlyFilterItem".
void TSessionConverter::SetFilters(std::string_view Name, const TVtEnumTypeInfo& Type,
                                   std::span<const std::string_view> ItemNames, std::string_view Prefix)
{
  // The default 0 is the empty set, so a missing key adds no items.
  const std::uint32_t members = FSrc.ReadSet(std::string(Name), Type, 0);
  // Members come out in bit order, not in the order of the stored text. A member with an empty
  // item name, such as vcsOutOther, is skipped and uses up no number.
  for (std::size_t i = 0; i < ItemNames.size(); ++i)
    if ((members & (std::uint32_t{1} << i)) && !ItemNames[i].empty())
      AddFilterItem(std::string(Prefix) + std::string(ItemNames[i]) + "FilterItem");
}

// Called with both filers on a folder session and returns them there. The separate filter groups
// of the source become one numbered list: a content text, a "NewerThan" of 7 days and an excluded
// Hidden attribute give items 0, 1 and 2.
void TSessionConverter::Filters()
{
  FDst.Find("Filters");
  FDst.Down();
  FSrc.Find("Filters");
  FSrc.Down();
  UpgradeStr1(FSrc, FDst, FilterKeys);
  // Entered by the destination alone. The source stays in "Filters", where the groups looked up
  // below are found.
  FDst.Find("OtherFilters");
  FDst.Down();
  FFilterCount = 0;

  if (FSrc.Find("ContentFilter")) {
    FSrc.Down();
    const std::string findText = FSrc.ReadStr("FindText", {});
    // The search text decides: options without a text give no item and are dropped.
    if (!findText.empty()) {
      AddFilterItem("TDirNonContentFilterItem");
      // The filter's own keys go inside the item just added; the Up below returns to the list so
      // that the next item becomes its neighbour and not its child.
      FDst.Down();
      UpgradeStr1(FSrc, FDst, ContentFilterKeys);
      FDst.WriteStr("FindText", findText, {});
      FDst.Up();
    }
    // Placed inside the condition, since the source stepped down only if the group was found. The
    // blocks below follow the same pattern.
    FSrc.Up();
  }

  if (FSrc.Find("DateFilter")) {
    FSrc.Down();
    // A missing "Relative" counts as true, so the limits are then read as numbers of days.
    if (FSrc.ReadBool("Relative", true)) {
      // Days beyond 32 bits do not read as a number and give no item.
      for (const TLimitFilter& f : DaysFilters) {
        const std::int32_t days = FSrc.ReadInt(std::string(f.Prefix) + "Than", -1);
        // The default -1 stands for no limit. A stored 0 is a real limit and is kept.
        if (days < 0) continue;
        AddFilterItem(f.ItemClass);
        FDst.Down();
        FDst.WriteInt("Days", days, -1);
        FDst.Up();
      }
    } else {
      // A time that is no valid digit-string date (outside the calendar) reads 0.
      for (const TLimitFilter& f : DateFilters) {
        const TVtTime time = VtTimeOfDigitStr(FSrc.ReadStr(std::string(f.Prefix) + "Than", {}));
        // A time of 0 means no limit, so a missing key gives no item either.
        if (time == 0) continue;
        AddFilterItem(f.ItemClass);
        FDst.Down();
        // Written from the parsed time and not copied from the source, so the destination gets the
        // digit form that VtTimeToDigitStr produces.
        FDst.WriteStr("Date", VtTimeToDigitStr(time), {});
        FDst.Up();
      }
    }
    FSrc.Up();
  }

  if (FSrc.Find("DOSAttrFilter")) {
    FSrc.Down();
    // Excluded and included members differ in the class prefix alone. Both calls draw on the same
    // counter, so the items made from "Includes" continue the numbering.
    SetFilters("Excludes", DOSAttrType, DOSAttrItemNames, "TDirDOS");
    SetFilters("Includes", DOSAttrType, DOSAttrItemNames, "TDirNonDOS");
    FSrc.Up();
  }

  if (FSrc.Find("SizeFilter")) {
    FSrc.Down();
    for (const TLimitFilter& f : SizeFilters) {
      // Read as 64 bits, so sizes beyond the 32-bit range are kept. As with days, a negative value
      // means no limit and 0 is kept.
      const std::int64_t size = FSrc.ReadInt64(std::string(f.Prefix) + "Than", -1);
      if (size < 0) continue;
      AddFilterItem(f.ItemClass);
      FDst.Down();
      FDst.WriteInt64("Size", size, -1);
      FDst.Up();
    }
    FSrc.Up();
  }

  if (FSrc.Find("VcsStatusFilter")) {
    FSrc.Down();
    SetFilters("Excludes", VcsAttrType, VcsAttrItemNames, "TDirVcs");
    SetFilters("Includes", VcsAttrType, VcsAttrItemNames, "TDirNonVcs");
    FSrc.Up();
  }

  // The destination is two levels down, in "Filters" and "OtherFilters", and the source one, hence
  // two Up calls against one.
  FDst.Up();
  FSrc.Up();
  FDst.Up();
}

void TSessionConverter::Session(bool Defaults)
{
  TSessionKind kind;
  const std::string id = FSrc.GetCurId();
  // Leaves before the destination is touched, so an element of another kind is dropped together
  // with its contents.
  if (!SessionKindOf(id, kind)) return;
  FDst.WriteAdd(id);
  // The element's own text, read while the source still stands on the item. It is written only
  // when there is one.
  const std::string text = FSrc.ReadStr({}, {});
  if (!text.empty()) FDst.WriteStr({}, text, {});
  FDst.Down();
  FSrc.Down();

  // Comes before "Rules" and needs both filers on the session element, since it enters and leaves
  // "Filters" itself.
  if (kind == sesDir || kind == sesDirSync) Filters();

  // Both filers enter "Rules" even for a kind without rows in the table, such as sesReg; the Up
  // step below then leaves it with nothing copied.
  Step({.Op = TOp::Down, .Name = "Rules"});
  Run(kind, RulesTable, std::size(RulesTable));
  Step({.Op = TOp::Up});

  // The destination enters "State" ahead of the source, because a picture session first fills it
  // from the source's "Rules". A joint Down step would leave no room for that detour.
  FDst.Find("State");
  FDst.Down();
  if (kind == sesPix) {
    FSrc.Find("Rules");
    FSrc.Down();
    UpgradeStr2(FSrc, FDst, PixStateOld, PixStateNew);
    // Back on the session element, from which "State" is then found.
    FSrc.Up();
  }
  FSrc.Find("State");
  FSrc.Down();
  Run(kind, StateTable, std::size(StateTable));
  Step({.Op = TOp::Up});

  // Session defaults end here, without specs, description or lock. That also keeps them from
  // converting child sessions, as the Children steps are in this table.
  if (!Defaults) Run(kind, ElementTable, std::size(ElementTable));
  Step({.Op = TOp::Up});
}

// Every child of the source's current level: folders and sessions. Path is
// the folder names walked so far, each followed by #2.
void TSessionConverter::Level(const std::string& Path)
{
  for (bool more = FSrc.First(); more; more = FSrc.Next()) {
    if (FSrc.GetCurId() == "TSessionFolder") {
      // Read while the source stands on the folder item; it is used both for the copy and for the
      // path of the level below.
      const std::string name = FSrc.ReadStr({}, {});
      FDst.WriteAdd("TSessionFolder");
      if (!name.empty()) FDst.WriteStr({}, name, {});
      FDst.Down();
      FSrc.Down();
      Step({.Op = TOp::Down, .Name = "Items"});
      // Recursion follows the nesting of the folders. Level returns with both filers inside this
      // folder's "Items".
      Level(Path + name + '\x02');
      Step({.Op = TOp::Up});
      // The first Up step leaves "Items", this one the folder itself, so that Next continues among
      // the folder's neighbours.
      Step({.Op = TOp::Up});
    } else {
      // True just for sessions directly inside a top-level folder without a name: the path grows
      // from nothing to an empty name plus the separator. A folder "Work" gives "Work" and the
      // separator, and an unnamed folder inside it ends with two separators, so neither holds
      // defaults.
      Session(Path == "\x02");
    }
  }
}

}  // namespace
}  // namespace DvUpgrade3SessionsImpl

// ---------------------------------------------------------------------------

namespace {
// A URL the pattern does not take (an empty user name, say) stays as written
// but for a password in its user part, which moves to Password.
std::string Upgrade3SpecWithoutPassword(const std::string& Spec, std::string& Password)
{
  // The first position behind "://", which the text is expected to contain. The later searches
  // begin here so that the colon of the scheme is not mistaken for the one before a password.
  const std::size_t start = Spec.find("://") + 3;
  // The user part can reach no further than the first slash. Without a slash find returns npos,
  // and min turns that into the end of the text.
  const std::size_t end = std::min(Spec.find('/', start), Spec.size());
  // Searches backwards from the end of the host part, so an @ in the path is ignored and the last
  // one before the slash counts.
  const std::size_t at = Spec.rfind('@', end - 1);
  if (at == std::string::npos || at < start) return Spec;
  const std::size_t colon = Spec.find(':', start);
  // A colon behind the @ belongs to the port and not to a password, so the text stays as it is.
  if (colon == std::string::npos || colon > at) return Spec;
  Password = Spec.substr(colon + 1, at - colon - 1);
  return Spec.substr(0, colon) + Spec.substr(at);
}
}  // namespace

// Overwrites the password when the login goes out of scope, so callers need not do it on each way
// out.
TDv3SpecLogin::~TDv3SpecLogin()
{
  DvWipeString(Password);
}

std::string Dv3UpgradeSpecText(const std::string& Spec, TDv3SpecLogin& Login)
{
  // Login may have been used for another spec. Resetting it first means that the early returns
  // below do not leave old values behind.
  DvWipeString(Login.Password);
  Login.Scheme.clear();
  Login.User.clear();
  Login.Host.clear();
  Login.Port = -1;
  // A plain path is no URL and passes through untouched, with Login empty and the port at -1.
  if (!VtIsURL(Spec)) return Spec;
  TVtRegExpr expr;
  expr.SetExpression(DvUpgrade3SessionsImpl::SpecUrlPattern);
  // The pattern spells the scheme with lower-case letters, so a scheme in capitals matches through
  // this setting.
  expr.SetIgnoreCase(true);
  // Here Host stays empty. TakeSpecPassword sees that and counts the password as dropped, without
  // asking the keyring.
  if (!expr.Match(Spec, 1)) return Upgrade3SpecWithoutPassword(Spec, Login.Password);
  const std::string scheme = expr.GetSubStr(1);
  Login.Scheme = scheme.substr(0, scheme.size() - 3);
  Login.User = expr.GetSubStr(3);
  Login.Password = expr.GetSubStr(5);
  Login.Host = expr.GetSubStr(6);
  // At most five digits: never beyond an int.
  if (!TryStrToInt(expr.GetSubStr(9), Login.Port)) Login.Port = -1;
  // The user is passed on but the password position is left empty. The port is -1 when the URL
  // named none.
  return VtEncodeURL(Login.Scheme, Login.User, {}, Login.Host, Login.Port, expr.GetSubStr(10));
}

// Scopes may nest, for instance when a caller opens one around several UpgradeSession calls. The
// outermost stays current, so counts and the keyring state gather there; an inner one just
// remembers that it is not the outermost.
TDv3SpecPasswordScope::TDv3SpecPasswordScope() : FOuter(DvUpgrade3SessionsImpl::CurrentPasswordScope)
{
  if (FOuter == nullptr) DvUpgrade3SessionsImpl::CurrentPasswordScope = this;
}

TDv3SpecPasswordScope::~TDv3SpecPasswordScope()
{
  // An inner scope must leave the pointer alone, because the outer one is still counting. The
  // pointer belongs to the thread, so a scope has to end on the thread that opened it.
  if (FOuter == nullptr) DvUpgrade3SessionsImpl::CurrentPasswordScope = nullptr;
}

// Called explicitly and not from the destructor, so a conversion that ends in an exception gives
// no report.
void TDv3SpecPasswordScope::Report()
{
  // An inner scope stays silent, which yields one message for the whole run. There is none when no
  // password was found.
  if (FOuter != nullptr || Moved + Dropped == 0) return;
  DvReportSettingsProblem(Format(VtLoadResString(SDv3SessionPasswords), {Moved, Dropped}));
}

void UpgradeSessions(TVtSettingsFiler& Src, TVtSettingsFiler& Dst)
{
  // Must exist before the converter runs, since the specs are counted through the thread's current
  // scope while Level is at work.
  TDv3SpecPasswordScope passwords;
  // Starts with an empty path, and Level uses the path to recognise the folder that holds the
  // session defaults.
  DvUpgrade3SessionsImpl::TSessionConverter(Src, Dst).Level({});
  passwords.Report();
}

// Converts the one session the source stands on, where UpgradeSessions walks a whole level of
// folders. The caller decides whether it counts as defaults, as there is no path to tell.
void UpgradeSession(TVtSettingsFiler& Src, TVtSettingsFiler& Dst, bool Defaults)
{
  TDv3SpecPasswordScope passwords;
  DvUpgrade3SessionsImpl::TSessionConverter(Src, Dst).Session(Defaults);
  // Shows a message only if the scope opened above is the outermost; otherwise the numbers are
  // left for the caller's scope to report.
  passwords.Report();
}
