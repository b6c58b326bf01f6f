// Folder rules: the settings that decide how two or three folder trees are
// loaded, aligned and compared, a few options the copy operations take over,
// and the align-with items (user-defined name mappings that pair a name on
// one side with a differently named one on the other before the ordinary
// name alignment runs). The rules only store values and announce changes;
// what a change sets off is the folder tree's business, so the property
// indices below are part of the interface:
//
//   0 to 22   Booleans (AutoBuild ... UseVersionComparison, in name order)
//   23, 24    RefreshInterval, TimestampTolerance (seconds, at least 0)
//   25        AlignWiths (an edit of item I arrives as the path 25, I)
//   26        ArchiveHandling
//   27        ContentCompareKind
//   28        DOSAttrs
//
// The unit also holds the synchronisation vocabulary shared by the sync and
// merge operations: the presets with their captions, descriptions and
// images, and the per-row sync action.
//
// Names are bytes: a name or path that is not UTF-8 is matched by the
// align-with items in its escaped display form (VtUtf8Escaped, "\xFF"), and
// find texts and path masks holding such bytes are read in that form too.
// The new name comes back as bytes: the "\xHH" that the groups copied of
// such a name turn back into the bytes (a name that also holds the literal
// text "\x80" to "\xFF" is the one case this cannot tell apart).
#pragma once

#include "DvSessions.h"
#include "VtClasses.h"
#include "VtPersistent.h"
#include "VtPersistentList.h"
#include "VtStrProcs.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class TVtPathMaskSet;
class TVtRegExpr;

// ---------------------------------------------------------------------------
// Enumerations

// How archive files appear in the tree.
enum TDirArchiveHandling : std::uint8_t { ahFileAlways, ahFolderWhenOpened, ahFolderAlways, ahFolderExcludingSnapshots };
inline constexpr std::string_view DirArchiveHandlingNames[] = {"ahFileAlways", "ahFolderWhenOpened", "ahFolderAlways",
                                                               "ahFolderExcludingSnapshots"};
inline constexpr TVtEnumTypeInfo DirArchiveHandlingInfo{"TDirArchiveHandling", DirArchiveHandlingNames};

// How contents are compared when UseContentComparison is on.
enum TDirContentCompareKind : std::uint8_t { ccCRC32, ccBinary, ccRulesBased };
inline constexpr std::string_view DirContentCompareKindNames[] = {"ccCRC32", "ccBinary", "ccRulesBased"};
inline constexpr TVtEnumTypeInfo DirContentCompareKindInfo{"TDirContentCompareKind", DirContentCompareKindNames};

// File attributes; bit n of TDirDOSAttrs is ordinal n. Their letters and
// display names are in DirState.h.
enum TDirDOSAttr : std::uint8_t {
  dosReadOnly,
  dosHidden,
  dosSystem,
  dosArchive,
  dosTemporary,
  dosSparseFile,
  dosSymLink,
  dosCompressed,
  dosOffline,
  dosContentNotIndexed,
  dosEncrypted,
  dosPinned,
  dosUnpinned,
};
inline constexpr int DirDOSAttrCount = 13;
using TDirDOSAttrs = TVtSet<TDirDOSAttr>;
inline constexpr std::string_view DirDOSAttrNames[] = {
    "dosReadOnly", "dosHidden",  "dosSystem",  "dosArchive",           "dosTemporary", "dosSparseFile", "dosSymLink",
    "dosCompressed", "dosOffline", "dosContentNotIndexed", "dosEncrypted", "dosPinned", "dosUnpinned"};
inline constexpr TVtEnumTypeInfo DirDOSAttrInfo{"TDirDOSAttr", DirDOSAttrNames};

// Synchronisation presets.
enum TDirSyncPreset : std::uint8_t { spUpdateLeft, spUpdateRight, spUpdateBoth, spMirrorToLeft, spMirrorToRight };
inline constexpr int DirSyncPresetCount = 5;
inline constexpr std::string_view DirSyncPresetNames[] = {"spUpdateLeft", "spUpdateRight", "spUpdateBoth",
                                                          "spMirrorToLeft", "spMirrorToRight"};
inline constexpr TVtEnumTypeInfo DirSyncPresetInfo{"TDirSyncPreset", DirSyncPresetNames};

// What a synchronisation does with one row.
enum TDirSyncOp : std::uint8_t { soLeave, soCopyLeft, soCopyRight, soDeleteLeft, soDeleteRight, soPrompt };
inline constexpr std::string_view DirSyncOpNames[] = {"soLeave",      "soCopyLeft",    "soCopyRight",
                                                      "soDeleteLeft", "soDeleteRight", "soPrompt"};
inline constexpr TVtEnumTypeInfo DirSyncOpInfo{"TDirSyncOp", DirSyncOpNames};

// ---------------------------------------------------------------------------
// Sync presets: captions, descriptions (resource strings) and images

inline constexpr TVtResourceString SDirSyncUpdateLeft{"dirrules.ssyncupdateleft", "Update Left"};
inline constexpr TVtResourceString SDirSyncUpdateRight{"dirrules.ssyncupdateright", "Update Right"};
inline constexpr TVtResourceString SDirSyncUpdateBoth{"dirrules.ssyncupdateboth", "Update Both"};
inline constexpr TVtResourceString SDirSyncMirrorToLeft{"dirrules.ssyncmirrortoleft", "Mirror to Left"};
inline constexpr TVtResourceString SDirSyncMirrorToRight{"dirrules.ssyncmirrortoright", "Mirror to Right"};
inline constexpr TVtResourceString SDirSyncUpdateLeftDesc{"dirrules.ssyncupdateleftdesc",
                                                          "Copy newer and orphan files/folders from right to left."};
inline constexpr TVtResourceString SDirSyncUpdateRightDesc{"dirrules.ssyncupdaterightdesc",
                                                           "Copy newer and orphan files/folders from left to right."};
inline constexpr TVtResourceString SDirSyncUpdateBothDesc{"dirrules.ssyncupdatebothdesc",
                                                          "Copy newer and orphan files/folders to other side."};
inline constexpr TVtResourceString SDirSyncMirrorToLeftDesc{"dirrules.ssyncmirrortoleftdesc",
                                                            "Change left so it has the same files/folders as the right."};
inline constexpr TVtResourceString SDirSyncMirrorToRightDesc{"dirrules.ssyncmirrortorightdesc",
                                                             "Change right so it has the same files/folders as the left."};

inline constexpr std::array<TVtResourceString, DirSyncPresetCount> DirSyncPresetCaptions{
    SDirSyncUpdateLeft, SDirSyncUpdateRight, SDirSyncUpdateBoth, SDirSyncMirrorToLeft, SDirSyncMirrorToRight};
inline constexpr std::array<TVtResourceString, DirSyncPresetCount> DirSyncPresetDescriptions{
    SDirSyncUpdateLeftDesc, SDirSyncUpdateRightDesc, SDirSyncUpdateBothDesc, SDirSyncMirrorToLeftDesc,
    SDirSyncMirrorToRightDesc};
// Indices into the application's image list.
inline constexpr std::array<std::int32_t, DirSyncPresetCount> DirSyncPresetImages{112, 111, 113, 115, 114};

// "Invalid align-with expression \"%s\": %s", the expression and the reason.
inline constexpr TVtResourceString SDirAlignWithInvalid{"dirrules.salignwithinvalid",
                                                        "Invalid align-with expression \"%s\": %s"};
// A match that hit the expression engine's limits: expression, name, reason.
inline constexpr TVtResourceString SDirAlignWithLimit{"dirrules.salignwithlimit",
                                                      "The align-with expression \"%s\" gave up on \"%s\": %s"};

// Stores Value in Field between Obj's change notices for Index
// (PropChanging true, then false) when it differs; false when it was equal.
// The setters of the folder rules and state.
template <typename T>
bool DirSetProp(TVtPersistentParent& Obj, std::int32_t Index, T& Field, const T& Value)
{
  if (Field == Value) return false;
  Obj.PropChanging(Index, true);
  Field = Value;
  Obj.PropChanging(Index, false);
  return true;
}

// ---------------------------------------------------------------------------
// Wildcards

// The anchored regular expression of a wildcard text: each "*" becomes
// "(.*)" and each "?" "(.)" (one capture group per wildcard, numbered from 1
// in order), each of $()+.[\]^{|} is escaped, every other byte is kept;
// the whole is enclosed in "^" and "$". "a.b*" gives "^a\.b(.*)$".
// (VtFileFilters' WildcardsToRegExpr is the file masks' own translation.)
std::string DirWildcardsToRegExpr(std::string_view Text);

// The substitution template that maps what the wildcards of Find matched
// into Replace: the n-th "*" of Replace refers to the group of the n-th "*"
// of Find, the "?" after it to the "?" groups after that "*" in turn; group
// references are "$" and two or more digits ("$01"), a "$" of Replace is
// written "\$". Find "*.?" with Replace "*_?" gives "$01_$02".
std::string DirWildcardTemplate(std::string_view Find, std::string_view Replace);

// Text as path masks take it: each byte that starts no well-formed UTF-8
// sequence in its display form with U+2216 (a backslash lookalike) in place
// of the backslash, which masks take for a delimiter.
std::string DirRulesMaskForm(std::string_view Text);

// ---------------------------------------------------------------------------
// Align-with items

// One manual alignment: a name on the source side that matches FindText
// completely is looked for on the other side as the name ReplaceText makes
// of it. Stored keys (defaults): "FindText" (empty), "IsRegExp" (false),
// "LeftIsSrc" (true), "PathMask" (empty), "ReplaceText" (empty).
//
// The expression (FindText itself with IsRegExp, else its wildcard
// translation; letter case ignored) and the path masks compile when set.
// PathMask holds masks of folders' relative paths separated by ";"; each
// gets a trailing "/" unless it has one, so "sub" names the folder sub
// ("sub/", matched at any folder boundary of the path). An
// expression that does not compile is refused by the setters with
// EVtRegExpr naming it; one read from a saved session is kept as text,
// reported by Problem(), and the item matches nothing.
class TDirAlignWithItem : public TVtPersistentOf<TDirAlignWithItem, TVtPersistent> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TDirAlignWithItem(TVtPersistent* AOwner = nullptr);
  ~TDirAlignWithItem() override;

  const std::string& FindText() const { return FFindText; }
  void SetFindStr(std::string Value);
  bool IsRegExp() const { return FIsRegExp; }
  void SetIsRegExp(bool Value);
  bool LeftIsSrc() const { return FLeftIsSrc; }
  void SetLeftIsSrc(bool Value);
  const std::string& PathMask() const { return FPathMask; }
  void SetPathMask(std::string Value);
  const std::string& ReplaceText() const { return FReplaceText; }
  void SetReplaceStr(std::string Value);

  // The expression the item matches names with.
  const std::string& Expression() const;
  // Empty while the expression and path masks compile; else the message
  // naming the one that does not.
  const std::string& Problem() const { return FProblem; }

  // Inverts LeftIsSrc without change notice.
  void Swap();

  // With Name empty: whether the item applies in the folder Path (relative;
  // empty: anywhere). With Path empty: whether Name (of the source side)
  // matches completely, NewName then being the name to look for on the
  // other side. Both may be given. False, NewName empty, when FindText or
  // ReplaceText is empty, the item has a problem, or a match hits the
  // expression engine's limits (logged with expression and name).
  bool Matches(std::string_view Path, std::string_view Name, std::string& NewName);

  void PropsRead(TVtSettingsFiler& Filer) override;

private:
  // Stores Value in Field between Changing(true) and Changing(false) when it
  // differs; Recompile then runs between the notices.
  template <typename T>
  void SetField(T& Field, T Value, void (TDirAlignWithItem::*Recompile)());
  void CompileExpression();
  void CompilePathMask();

  std::string FFindText;
  bool FIsRegExp = false;
  bool FLeftIsSrc = true;
  std::string FPathMask;
  std::string FReplaceText;
  std::unique_ptr<TVtRegExpr> FRegExpr;
  std::unique_ptr<TVtPathMaskSet> FPathMaskSet;
  std::string FExprProblem;
  std::string FMaskProblem;
  std::string FProblem;
  bool FReading = false;        // PropsRead: problems are kept, not raised
  bool FLimitReported = false;  // a match past the engine's limits was reported
  // Matches runs on the alignment's worker threads; the compiled objects
  // keep per-search state.
  std::mutex FMatchLock;
};

// The align-with items of a rules object; an edit of item I reaches the
// owner as the index path (its index of the list, I).
class TDirAlignWithList : public TVtPersistentOf<TDirAlignWithList, TVtPersistentObjList> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  TVtPersistentClass ItemClasses(int Index) const override { return &TDirAlignWithItem::ClassRec; }
  TDirAlignWithItem* Items(int Index) const { return static_cast<TDirAlignWithItem*>(TVtPersistentObjList::Items(Index)); }
  // Swap of every item, in index order.
  void Swap();

protected:
  void ChildChanging(const void* Child, bool AChanging) override;
};

// ---------------------------------------------------------------------------
// Rules

class TDirRules : public TVtPersistentOf<TDirRules, TSessionRules> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TDirRules(TVtPersistent* AOwner = nullptr);
  ~TDirRules() override;

  enum : std::int32_t {
    ipAutoBuild = 0,
    ipAutoBuildTopOrphans = 1,
    ipContentCompareOverrides = 2,
    ipContentCompareSkipSame = 3,
    ipCopyACLs = 4,
    ipCopyCreationDates = 5,
    ipExpandAllOnLoad = 6,
    ipExpandDiffsOnLoad = 7,
    ipFollowSymLinks = 8,
    ipIgnoreDST = 9,
    ipIgnoreFileExts = 10,
    ipIgnoreTimeZone = 11,
    ipKeepShortNames = 12,
    ipNormalizedAlignment = 13,
    ipTouchLocalOnUpload = 14,
    ipUseCaseSensitiveComparison = 15,
    ipUseContentComparison = 16,
    ipUseGroupComparison = 17,
    ipUseOwnerComparison = 18,
    ipUsePermissionsComparison = 19,
    ipUseSizeComparison = 20,
    ipUseTimestampComparison = 21,
    ipUseVersionComparison = 22,
    ipRefreshInterval = 23,
    ipTimestampTolerance = 24,
    ipAlignWiths = 25,
    ipArchiveHandling = 26,
    ipContentCompareKind = 27,
    ipDOSAttrs = 28,
  };
  static constexpr int BoolCount = 23;
  static constexpr int PropCount = 29;

  // Booleans and integers by index go through the inherited Bools,
  // SetBools, Ints and SetUInts; the named accessors below read the same.
  bool AutoBuild() const { return Bools(ipAutoBuild); }
  bool AutoBuildTopOrphans() const { return Bools(ipAutoBuildTopOrphans); }
  bool ContentCompareOverrides() const { return Bools(ipContentCompareOverrides); }
  bool ContentCompareSkipSame() const { return Bools(ipContentCompareSkipSame); }
  bool CopyACLs() const { return Bools(ipCopyACLs); }
  bool CopyCreationDates() const { return Bools(ipCopyCreationDates); }
  bool ExpandAllOnLoad() const { return Bools(ipExpandAllOnLoad); }
  bool ExpandDiffsOnLoad() const { return Bools(ipExpandDiffsOnLoad); }
  bool FollowSymLinks() const { return Bools(ipFollowSymLinks); }
  bool IgnoreDST() const { return Bools(ipIgnoreDST); }
  bool IgnoreFileExts() const { return Bools(ipIgnoreFileExts); }
  bool IgnoreTimeZone() const { return Bools(ipIgnoreTimeZone); }
  bool KeepShortNames() const { return Bools(ipKeepShortNames); }
  bool NormalizedAlignment() const { return Bools(ipNormalizedAlignment); }
  bool TouchLocalOnUpload() const { return Bools(ipTouchLocalOnUpload); }
  bool UseCaseSensitiveComparison() const { return Bools(ipUseCaseSensitiveComparison); }
  bool UseContentComparison() const { return Bools(ipUseContentComparison); }
  bool UseGroupComparison() const { return Bools(ipUseGroupComparison); }
  bool UseOwnerComparison() const { return Bools(ipUseOwnerComparison); }
  bool UsePermissionsComparison() const { return Bools(ipUsePermissionsComparison); }
  bool UseSizeComparison() const { return Bools(ipUseSizeComparison); }
  bool UseTimestampComparison() const { return Bools(ipUseTimestampComparison); }
  bool UseVersionComparison() const { return Bools(ipUseVersionComparison); }
  // Seconds between automatic refreshes; 0: none.
  std::int32_t RefreshInterval() const { return Ints(ipRefreshInterval); }
  void SetRefreshInterval(std::int32_t Value) { SetUInts(ipRefreshInterval, Value); }
  // Seconds by which two modification times may differ and still be equal.
  std::int32_t TimestampTolerance() const { return Ints(ipTimestampTolerance); }
  void SetTimestampTolerance(std::int32_t Value) { SetUInts(ipTimestampTolerance, Value); }

  TDirAlignWithList& AlignWiths() const { return *FAlignWiths; }
  TDirArchiveHandling ArchiveHandling() const { return FArchiveHandling; }
  // Overridden by the sync view's rules.
  virtual void SetArchiveHandling(TDirArchiveHandling Value);
  TDirContentCompareKind ContentCompareKind() const { return FContentCompareKind; }
  void SetContentCompareKind(TDirContentCompareKind Value);
  TDirDOSAttrs DOSAttrs() const { return FDOSAttrs; }
  void SetDOSAttrs(TDirDOSAttrs Value);

  // Not stored: ArchiveHandling is ahFolderAlways; setting true gives
  // ahFolderAlways, false ahFileAlways.
  bool ArchiveAsFolder() const { return FArchiveHandling == ahFolderAlways; }
  void SetArchiveAsFolder(bool Value) { SetArchiveHandling(Value ? ahFolderAlways : ahFileAlways); }
  // ContentCompareSkipSame with a quick criterion that can find files equal
  // (attributes, size or time).
  bool ContentCompareSkipSameValid() const;

  // The integer rules are never below 0, whichever setter is used.
  void SetInts(std::int32_t Index, std::int32_t Value) override;
  std::int32_t PropIndexOf(const void* Child) const override;
  // Exchanges the sides: every align-with item's LeftIsSrc flips.
  void Swap() override;
  // The inherited reading; the rules of a session then report each
  // align-with item's problem (DvReportSettingsProblem).
  void PropsRead(TVtSettingsFiler& Filer) override;

  // The first problem of the align-with items (empty: none), for a session
  // that was read to report.
  std::string AlignWithProblem() const;

private:
  std::unique_ptr<TDirAlignWithList> FAlignWiths;
  TDirArchiveHandling FArchiveHandling = ahFolderWhenOpened;
  TDirContentCompareKind FContentCompareKind = ccRulesBased;
  TDirDOSAttrs FDOSAttrs;
};

// The rules of folder merges: ContentCompareSkipSame and
// UseContentComparison default to true.
class TDirMergeRules : public TVtPersistentOf<TDirMergeRules, TDirRules> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TDirMergeRules(TVtPersistent* AOwner = nullptr);
};
