// The filters of a folder session: the name filter (four mask lists, see
// DirNameFilter.h), the other filters (attribute, size, date, age, Unix file
// type, version-control status and content conditions) and the stored
// hidden/system option. The tree asks them, row by row and side by side,
// whether an entry takes part (FilterCompare); flattened loading asks which
// subfolders to list (IncludeFlattenedFolder).
//
// Property indexes (change notices carry them): 0 ExcludeHiddenSystem,
// 1 ExcludeFiles, 2 ExcludeFolders, 3 IncludeFiles, 4 IncludeFolders (the
// mask lists, all stored as "NameFilter"), 5 OtherFilters, and 6 for changes
// that concern content conditions (a content item added, deleted or edited),
// sent as an after-change notice when such an edit starts and when it ends,
// beside the notices of index 5.
//
// NameFilter refuses a text with a mask that does not compile
// (EDirNameFilter, naming the mask). A stored session is read whatever it
// holds: such a mask is kept, matches nothing, and is reported once through
// DvReportSettingsProblem.
//
// Other filter items: 56 concrete classes, stored in TDirOtherFilterList by
// class name. Their IsFiltered is true for an entry they exclude.
#pragma once

#include "DirNameFilter.h"
#include "DirState.h"
#include "VfsMain.h"
#include "VtMapTree.h"
#include "VtDateTime.h"
#include "VtFind.h"
#include "VtPersistent.h"
#include "VtPersistentList.h"
#include "VtTime.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TDirTree;
class TVtSettingsFiler;

VT_DECLARE_EXCEPTION(EDirNameFilter, EVtException)

// ---------------------------------------------------------------------------
// Texts of the other filter items

inline constexpr TVtResourceString SDirContentFilter{"dirfilters.scontent", "Files containing \"%s\" are excluded."};
inline constexpr TVtResourceString SDirNonContentFilter{"dirfilters.snoncontent", "Files not containing \"%s\" are excluded."};
inline constexpr TVtResourceString SDirNewerThanDateFilter{"dirfilters.snewerthandate", "Files newer than %s are excluded."};
inline constexpr TVtResourceString SDirOlderThanDateFilter{"dirfilters.solderthandate", "Files older than %s are excluded."};
inline constexpr TVtResourceString SDirNewerThanDaysFilter{"dirfilters.snewerthandays", "Files newer than %d day(s) ago are excluded."};
inline constexpr TVtResourceString SDirOlderThanDaysFilter{"dirfilters.solderthandays", "Files older than %d day(s) ago are excluded."};
inline constexpr TVtResourceString SDirLargerThanSizeFilter{"dirfilters.slargerthansize", "Files larger than %d bytes are excluded."};
inline constexpr TVtResourceString SDirSmallerThanSizeFilter{"dirfilters.ssmallerthansize", "Files smaller than %d bytes are excluded."};

// The Unix file types of the type items.
enum TDirUnixFileType : std::uint8_t { duftBlock, duftChar, duftFIFO, duftLink, duftRegular, duftSocket };
inline constexpr std::string_view DirUnixFileTypeNames[] = {"duftBlock", "duftChar",    "duftFIFO",
                                                            "duftLink",  "duftRegular", "duftSocket"};
inline constexpr TVtEnumTypeInfo DirUnixFileTypeInfo{"TDirUnixFileType", DirUnixFileTypeNames};

// The clock of the days items: today's date (time of day zero). Tests set
// their own; nullptr restores VtDate.
using TDirFilterToday = TVtTime (*)();
void DirSetFilterToday(TDirFilterToday Today);
TVtTime DirFilterToday();

// ---------------------------------------------------------------------------
// Other filter items

class TDirOtherFilterItem : public TVtPersistentOf<TDirOtherFilterItem, TVtPersistent> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  // True: the entry is excluded.
  virtual bool IsFiltered(IVfsEntry* Entry) = 0;
  // A sentence for the filter summary.
  virtual std::string ToStr() const = 0;
};

// Content conditions are searched by the content search jobs; the row's
// content-filtered marks carry their result, so IsFiltered answers false.
class TDirContentFilterItem : public TVtPersistentOf<TDirContentFilterItem, TDirOtherFilterItem> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  virtual bool IsNon() const { return false; }
  bool IsFiltered(IVfsEntry* Entry) override { return false; }
  std::string ToStr() const override;

  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);
  const std::string& FindText() const { return FFindText; }
  void SetFindText(const std::string& Value);
  bool IsRegExp() const { return FIsRegExp; }
  void SetIsRegExp(bool Value);
  bool WholeWords() const { return FWholeWords; }
  void SetWholeWords(bool Value);
  TVtFindDef GetFindDef() const;
  void SetFindDef(const TVtFindDef& Def);

private:
  bool FCaseSensitive = false;
  std::string FFindText;
  bool FIsRegExp = false;
  bool FWholeWords = false;
};

class TDirNonContentFilterItem : public TVtPersistentOf<TDirNonContentFilterItem, TDirContentFilterItem> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  bool IsNon() const override { return true; }
  std::string ToStr() const override;
};

// Excludes files modified after (IsNewer) or before Date; a nil Date excludes nothing.
class TDirDateFilterItem : public TVtPersistentOf<TDirDateFilterItem, TDirOtherFilterItem> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  virtual bool IsNewer() const = 0;
  bool IsFiltered(IVfsEntry* Entry) override;
  std::string ToStr() const override;

  TDateTime Date() const { return FDate; }
  void SetDate(TDateTime Value);

protected:
  TDateTime FDate = 0;
};

class TDirNewerThanDateFilterItem : public TVtPersistentOf<TDirNewerThanDateFilterItem, TDirDateFilterItem> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  bool IsNewer() const override { return true; }
};

class TDirOlderThanDateFilterItem : public TVtPersistentOf<TDirOlderThanDateFilterItem, TDirDateFilterItem> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  bool IsNewer() const override { return false; }
};

// Date is today (DirFilterToday) minus Days, computed, not stored.
class TDirDaysFilterItem : public TVtPersistentOf<TDirDaysFilterItem, TDirDateFilterItem> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TDirDaysFilterItem(TVtPersistent* AOwner = nullptr);

  std::string ToStr() const override;

  std::int32_t Days() const { return FDays; }
  // At least 0. A new value is stored and the date updated inside one change
  // notice; an equal value whose date moved sends an empty notice.
  void SetDays(std::int32_t Value);
  // Date := today minus Days; whether it changed.
  bool UpdateDate();

private:
  std::int32_t FDays = 0;
};

class TDirNewerThanDaysFilterItem : public TVtPersistentOf<TDirNewerThanDaysFilterItem, TDirDaysFilterItem> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  bool IsNewer() const override { return true; }
};

class TDirOlderThanDaysFilterItem : public TVtPersistentOf<TDirOlderThanDaysFilterItem, TDirDaysFilterItem> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  bool IsNewer() const override { return false; }
};

// Excludes files larger (IsLarger) or smaller than Size bytes; an unknown
// size excludes nothing.
class TDirSizeFilterItem : public TVtPersistentOf<TDirSizeFilterItem, TDirOtherFilterItem> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  virtual bool IsLarger() const = 0;
  bool IsFiltered(IVfsEntry* Entry) override;
  std::string ToStr() const override;

  std::int64_t Size() const { return FSize; }
  void SetSize(std::int64_t Value);  // at least 0

private:
  std::int64_t FSize = 0;
};

class TDirLargerThanSizeFilterItem : public TVtPersistentOf<TDirLargerThanSizeFilterItem, TDirSizeFilterItem> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  bool IsLarger() const override { return true; }
};

class TDirSmallerThanSizeFilterItem : public TVtPersistentOf<TDirSmallerThanSizeFilterItem, TDirSizeFilterItem> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  bool IsLarger() const override { return false; }
};

// Entries with (or, IsNon, without) a file attribute (DosFlagsToAttrs of DosAttr).
class TDirDOSAttrFilterItem : public TVtPersistentOf<TDirDOSAttrFilterItem, TDirOtherFilterItem> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  virtual TDirDOSAttr DosAttr() const = 0;
  virtual bool IsNon() const = 0;
  bool IsFiltered(IVfsEntry* Entry) override;
  std::string ToStr() const override;
};

// Entries of (or, IsNon, not of) a Unix file type, by the type bits of UnixMode.
class TDirUnixFileTypeFilterItem : public TVtPersistentOf<TDirUnixFileTypeFilterItem, TDirOtherFilterItem> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  virtual bool IsNon() const = 0;
  virtual TDirUnixFileType UnixFileType() const = 0;
  bool IsFiltered(IVfsEntry* Entry) override;
  std::string ToStr() const override;
};

// Entries with (or, IsNon, without) a version-control status bit.
class TDirVcsStatusFilterItem : public TVtPersistentOf<TDirVcsStatusFilterItem, TDirOtherFilterItem> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  virtual bool IsNon() const = 0;
  virtual TVcsStatusBit VcsStatusBit() const = 0;
  bool IsFiltered(IVfsEntry* Entry) override;
  std::string ToStr() const override;
};

// The concrete classes of the three families: (class infix, value).
#define DIR_DOS_ATTR_FILTER_ITEMS(X)                                                                          \
  X(ReadOnly, dosReadOnly) X(Hidden, dosHidden) X(System, dosSystem) X(Archive, dosArchive)                   \
  X(Temporary, dosTemporary) X(SparseFile, dosSparseFile) X(SymLink, dosSymLink) X(Compressed, dosCompressed) \
  X(Offline, dosOffline) X(ContentNotIndexed, dosContentNotIndexed) X(Encrypted, dosEncrypted)                \
  X(Pinned, dosPinned) X(Unpinned, dosUnpinned)
#define DIR_UNIX_TYPE_FILTER_ITEMS(X)                                                                      \
  X(Block, duftBlock) X(Char, duftChar) X(FIFO, duftFIFO) X(Link, duftLink) X(Regular, duftRegular) \
  X(Socket, duftSocket)
#define DIR_VCS_FILTER_ITEMS(X)                                                                          \
  X(CheckedOut, vcsCheckedOut) X(Controlled, vcsControlled) X(Deleted, vcsDeleted) X(Locked, vcsLocked) \
  X(Modified, vcsModified)

#define DIR_FILTER_ITEM_CLASS(Name, Base, Member, Type, Value, Non)    \
  class Name : public TVtPersistentOf<Name, Base> {                    \
  public:                                                              \
    static const TVtPersistentClassRec ClassRec;                       \
    using TVtPersistentOf::TVtPersistentOf;                            \
    Type Member() const override { return Value; }                     \
    bool IsNon() const override { return Non; }                        \
  };
#define DIR_DOS_ATTR_FILTER_CLASSES(Infix, Attr)                                                                      \
  DIR_FILTER_ITEM_CLASS(TDirDOS##Infix##FilterItem, TDirDOSAttrFilterItem, DosAttr, TDirDOSAttr, Attr, false)        \
  DIR_FILTER_ITEM_CLASS(TDirNonDOS##Infix##FilterItem, TDirDOSAttrFilterItem, DosAttr, TDirDOSAttr, Attr, true)
#define DIR_UNIX_TYPE_FILTER_CLASSES(Infix, Type)                                                                     \
  DIR_FILTER_ITEM_CLASS(TDirUnix##Infix##FileTypeFilterItem, TDirUnixFileTypeFilterItem, UnixFileType,              \
                        TDirUnixFileType, Type, false)                                                               \
  DIR_FILTER_ITEM_CLASS(TDirNonUnix##Infix##FileTypeFilterItem, TDirUnixFileTypeFilterItem, UnixFileType,           \
                        TDirUnixFileType, Type, true)
#define DIR_VCS_FILTER_CLASSES(Infix, Bit)                                                                             \
  DIR_FILTER_ITEM_CLASS(TDirVcs##Infix##FilterItem, TDirVcsStatusFilterItem, VcsStatusBit, TVcsStatusBit, Bit, false) \
  DIR_FILTER_ITEM_CLASS(TDirNonVcs##Infix##FilterItem, TDirVcsStatusFilterItem, VcsStatusBit, TVcsStatusBit, Bit, true)

DIR_DOS_ATTR_FILTER_ITEMS(DIR_DOS_ATTR_FILTER_CLASSES)
DIR_UNIX_TYPE_FILTER_ITEMS(DIR_UNIX_TYPE_FILTER_CLASSES)
DIR_VCS_FILTER_ITEMS(DIR_VCS_FILTER_CLASSES)

// The class for an attribute or a type; the Non class when Negated.
TVtPersistentClass DosAttrToFilterItemClass(TDirDOSAttr Attr, bool Negated);
TVtPersistentClass UnixFileTypeToFilterItemClass(TDirUnixFileType Type, bool Negated);

// The other filter items, in order; each stored under its class name.
class TDirOtherFilterList : public TVtPersistentOf<TDirOtherFilterList, TVtPersistentObjList> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  static constexpr int ClassCount = 56;
  // The 56 classes in alphabetical order of their names.
  int ItemClassCount() const override { return ClassCount; }
  TVtPersistentClass ItemClasses(int Index) const override;

  TDirOtherFilterItem* GetItems(int Index) const { return static_cast<TDirOtherFilterItem*>(Items(Index)); }
  // Some item is a content item (negated ones included).
  bool ContentExists() const;
  // The items' sentences joined by two blanks.
  std::string ToStr() const;
  // UpdateDate of every days item; whether any date changed.
  bool UpdateDayDates();

  void Added(int Index) override;
  void Deleting(int Index) override;

protected:
  void ChildChanging(const void* Child, bool AChanging) override;

private:
  // Index 6 at the filters, after the fact.
  void ContentChanged();
};

class TDirFilters : public TVtPersistentOf<TDirFilters, TVtPersistentParent> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TDirFilters(TVtPersistent* AOwner = nullptr);
  ~TDirFilters() override;

  enum : std::int32_t {
    ipExcludeHiddenSystem,
    ipExcludeFiles,
    ipExcludeFolders,
    ipIncludeFiles,
    ipIncludeFolders,
    ipOtherFilters,
    ipContentFilters,
  };

  bool ExcludeHiddenSystem() const { return Bools(ipExcludeHiddenSystem); }
  void SetExcludeHiddenSystem(bool Value) { SetBools(ipExcludeHiddenSystem, Value); }
  // The text form of the four lists.
  std::string GetNameFilter() const;
  // Replaces each list's masks by its part of Text; a mask that does not
  // compile raises EDirNameFilter and changes nothing (while a stored session
  // is read, it is kept and reported instead).
  void SetNameFilter(const std::string& Text);
  // The first mask that does not compile, as a message; empty when all do.
  std::string NameFilterError() const;

  TDirNameFilterList& ExcludeFiles() const { return *FExcludeFiles; }
  TDirNameFilterList& ExcludeFolders() const { return *FExcludeFolders; }
  TDirNameFilterList& IncludeFiles() const { return *FIncludeFiles; }
  TDirNameFilterList& IncludeFolders() const { return *FIncludeFolders; }
  TDirOtherFilterList& OtherFilters() const { return *FOtherFilters; }

  std::int32_t PropIndexOf(const void* Child) const override;
  std::string GetStrPropDefault(std::string_view Name) const override;
  void PropsRead(TVtSettingsFiler& Filer) override;

  // Recomputes a row's filter marks on each side the tree has: folder rows'
  // explicit and implicit include marks, file rows' file-filtered marks
  // (name filter, content marks, other filters). Sides without an entry are
  // filtered; in a tree with a center, left and right without an entry take
  // the center's marks. The tree is the owning session's.
  void FilterCompare(PVtNode Node);
  void FilterCompare(TDirTree& Tree, PVtNode Node);
  // Whether Row and its ancestors on Side match Item's levels from Level down
  // to 0 ("..." taking no folder or more). When they do, an unrooted include
  // mask needs the folder above the match to be explicitly included, a rooted
  // one the match to reach the base folder; exclude masks match at any depth.
  bool MatchesParents(TDirTree& Tree, PVtNode Row, TDirSide Side, TDirNameFilterItem& Item, std::int32_t Level,
                      bool ForExclude);
  // Whether a subfolder (a relative path "./a/b") is listed in a flattened tree.
  bool IncludeFlattenedFolder(std::string_view FolderPath);
  // Hidden and system entries are not told apart here: false for every entry.
  bool IsExcludedHiddenSystem(IVfsEntry* Entry) const { return false; }

private:
  void SetLists(const std::string& Text);
  // Included and implied of an entry by the name filter.
  void FlatNameMarks(TDirTree& Tree, PVtNode Node, TDirSide Side, IVfsEntry* Entry, bool& Included);
  void TreeNameMarks(TDirTree& Tree, PVtNode Node, TDirSide Side, IVfsEntry* Entry, bool IsFile, bool& Included,
                     bool& Implied);
  // The first item whose last level matches Name and whose other levels
  // match Parent's ancestors.
  bool AnyMatchesWithParents(TDirTree& Tree, TDirNameFilterList& List, PVtNode Parent, TDirSide Side,
                             std::string_view Name, bool ForExclude);
  // A folder row lying on the way to a deeper match of one of List's masks.
  bool ImpliedBy(TDirTree& Tree, TDirNameFilterList& List, PVtNode Node, TDirSide Side, std::string_view Name);

  std::unique_ptr<TDirNameFilterList> FExcludeFiles;
  std::unique_ptr<TDirNameFilterList> FExcludeFolders;
  std::unique_ptr<TDirNameFilterList> FIncludeFiles;
  std::unique_ptr<TDirNameFilterList> FIncludeFolders;
  std::unique_ptr<TDirOtherFilterList> FOtherFilters;
  bool FReading = false;
};
