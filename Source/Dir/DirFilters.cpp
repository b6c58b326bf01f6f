/*
 * Decides which rows of a folder comparison are filtered, from four lists of name masks and a list
 * of further items that test date, size, attributes, type or status. FilterCompare takes one row
 * and, for each side, tries the name masks, then the hidden and system rule, then for files the
 * further items. It writes a filtered mark for a file, and explicit and implied include marks for
 * a folder. Unless the tree is flattened, a row's marks build on its parent's, so folders have to
 * be marked before their contents. Edits of content items are also reported through TDirFilters as
 * ipContentFilters.
 */
#include "DirFilters.h"

#include "DirSession.h"
#include "DirTree.h"
#include "DvVersion.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtSettingsFiler.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>
#include <vector>

namespace {

// Null stands for the real date. Atomic, so that it can be replaced while another thread asks for
// the day.
std::atomic<TDirFilterToday> FiltersToday{nullptr};

// The texts of one attribute, type or status: with, and without (the Non class).
struct TFiltersItemTexts {
  TVtResourceString With;
  TVtResourceString Without;
};

// TDirDOSAttrFilterItem::ToStr indexes this table with the attribute itself, so the entries have
// to follow the values of TDirDOSAttr, and a new attribute needs its entry at the matching place.
constexpr TFiltersItemTexts FiltersDosAttrTexts[] = {
    {{"dirfilters.sdosreadonly", "Files with read-only attribute are excluded."},
     {"dirfilters.snondosreadonly", "Files without read-only attribute are excluded."}},
    {{"dirfilters.sdoshidden", "Files with hidden attribute are excluded."},
     {"dirfilters.snondoshidden", "Files without hidden attribute are excluded."}},
    {{"dirfilters.sdossystem", "Files with system attribute are excluded."},
     {"dirfilters.snondossystem", "Files without system attribute are excluded."}},
    {{"dirfilters.sdosarchive", "Files with archive attribute are excluded."},
     {"dirfilters.snondosarchive", "Files without archive attribute are excluded."}},
    {{"dirfilters.sdostemporary", "Files with temporary attribute are excluded."},
     {"dirfilters.snondostemporary", "Files without temporary attribute are excluded."}},
    {{"dirfilters.sdossparsefile", "Files with sparse attribute are excluded."},
     {"dirfilters.snondossparsefile", "Files without sparse attribute are excluded."}},
    {{"dirfilters.sdossymlink", "Files that are symbolic links or reparse points are excluded."},
     {"dirfilters.snondossymlink", "Files that are not symbolic links or reparse points are excluded."}},
    {{"dirfilters.sdoscompressed", "Files with compressed attribute are excluded."},
     {"dirfilters.snondoscompressed", "Files without compressed attribute are excluded."}},
    {{"dirfilters.sdosoffline", "Files with offline attribute are excluded."},
     {"dirfilters.snondosoffline", "Files without offline attribute are excluded."}},
    {{"dirfilters.sdoscontentnotindexed", "Files with \"content not indexed\" attribute are excluded."},
     {"dirfilters.snondoscontentnotindexed", "Files without \"content not indexed\" attribute are excluded."}},
    {{"dirfilters.sdosencrypted", "Files with encrypted attribute are excluded."},
     {"dirfilters.snondosencrypted", "Files without encrypted attribute are excluded."}},
    {{"dirfilters.sdospinned", "Files with pinned attribute are excluded."},
     {"dirfilters.snondospinned", "Files without pinned attribute are excluded."}},
    {{"dirfilters.sdosunpinned", "Files with unpinned attribute are excluded."},
     {"dirfilters.snondosunpinned", "Files without unpinned attribute are excluded."}},
};

// Here the index is the TDirUnixFileType value, so order and length are bound to that enumeration.
constexpr TFiltersItemTexts FiltersUnixTypeTexts[] = {
    {{"dirfilters.sunixblock", "Block special files are excluded."},
     {"dirfilters.snonunixblock", "Files that are not block special files are excluded."}},
    {{"dirfilters.sunixchar", "Character special files are excluded."},
     {"dirfilters.snonunixchar", "Files that are not character special files are excluded."}},
    {{"dirfilters.sunixfifo", "FIFOs are excluded."}, {"dirfilters.snonunixfifo", "Files that are not FIFOs are excluded."}},
    {{"dirfilters.sunixlink", "Symbolic links are excluded."},
     {"dirfilters.snonunixlink", "Files that are not symbolic links are excluded."}},
    {{"dirfilters.sunixregular", "Regular files are excluded."},
     {"dirfilters.snonunixregular", "Files that are not regular files are excluded."}},
    {{"dirfilters.sunixsocket", "Sockets are excluded."},
     {"dirfilters.snonunixsocket", "Files that are not sockets are excluded."}},
};

// By status bit; only the five bits of the items have texts.
const TFiltersItemTexts* FiltersVcsTexts(TVcsStatusBit Bit)
{
  static constexpr TFiltersItemTexts checkedOut{
      {"dirfilters.svcscheckedout", "Files with checked source control out status are excluded."},
      {"dirfilters.snonvcscheckedout", "Files without checked source control out status are excluded."}};
  static constexpr TFiltersItemTexts controlled{
      {"dirfilters.svcscontrolled", "Files with controlled source control status are excluded."},
      {"dirfilters.snonvcscontrolled", "Files without controlled source control status are excluded."}};
  static constexpr TFiltersItemTexts deleted{
      {"dirfilters.svcsdeleted", "Files with deleted source control status are excluded."},
      {"dirfilters.snonvcsdeleted", "Files without deleted source control status are excluded."}};
  static constexpr TFiltersItemTexts locked{
      {"dirfilters.svcslocked", "Files with locked source control status are excluded."},
      {"dirfilters.snonvcslocked", "Files without locked source control status are excluded."}};
  static constexpr TFiltersItemTexts modified{
      {"dirfilters.svcsmodified", "Files with modified source control status are excluded."},
      {"dirfilters.snonvcsmodified", "Files without modified source control status are excluded."}};
  // A switch rather than an indexed table, since only some bits have texts.
  // TDirVcsStatusFilterItem::ToStr turns the null of the others into an empty text.
  switch (Bit) {
    case vcsCheckedOut: return &checkedOut;
    case vcsControlled: return &controlled;
    case vcsDeleted: return &deleted;
    case vcsLocked: return &locked;
    case vcsModified: return &modified;
    default: return nullptr;
  }
}

std::string FiltersText(const TFiltersItemTexts& Texts, bool Non)
{
  return VtLoadResString(Non ? Texts.Without : Texts.With);
}

// Every concrete class, in declaration order.
#define DIR_FILTERS_CLASS_PAIR(Name1, Name2) &Name1::ClassRec, &Name2::ClassRec,
// The second argument goes unused here, but the item list macros pass it to whichever macro they
// are given. An infix X yields the records of TDirDOSXFilterItem and TDirNonDOSXFilterItem, each
// with a comma behind it so that the expansions can follow one another in an initialiser.
#define DIR_FILTERS_DOS_RECS(Infix, Attr) DIR_FILTERS_CLASS_PAIR(TDirDOS##Infix##FilterItem, TDirNonDOS##Infix##FilterItem)
#define DIR_FILTERS_UNIX_RECS(Infix, Type) \
  DIR_FILTERS_CLASS_PAIR(TDirUnix##Infix##FileTypeFilterItem, TDirNonUnix##Infix##FileTypeFilterItem)
#define DIR_FILTERS_VCS_RECS(Infix, Bit) DIR_FILTERS_CLASS_PAIR(TDirVcs##Infix##FilterItem, TDirNonVcs##Infix##FilterItem)

// Built on the first call and kept; the language makes this initialisation thread-safe. ClassCount
// has to equal the number of records listed: more do not compile, and fewer would leave null
// pointers at the end for the sort to follow.
const std::array<TVtPersistentClass, TDirOtherFilterList::ClassCount>& FiltersSortedClasses()
{
  static const std::array<TVtPersistentClass, TDirOtherFilterList::ClassCount> classes = [] {
    std::array<TVtPersistentClass, TDirOtherFilterList::ClassCount> result{
        &TDirContentFilterItem::ClassRec,       &TDirNonContentFilterItem::ClassRec,
        &TDirNewerThanDateFilterItem::ClassRec, &TDirOlderThanDateFilterItem::ClassRec,
        &TDirNewerThanDaysFilterItem::ClassRec, &TDirOlderThanDaysFilterItem::ClassRec,
        &TDirLargerThanSizeFilterItem::ClassRec, &TDirSmallerThanSizeFilterItem::ClassRec,
        DIR_DOS_ATTR_FILTER_ITEMS(DIR_FILTERS_DOS_RECS) DIR_UNIX_TYPE_FILTER_ITEMS(DIR_FILTERS_UNIX_RECS)
            DIR_VCS_FILTER_ITEMS(DIR_FILTERS_VCS_RECS)};
    // ItemClasses hands out this order, so adding a class can shift the indexes of others. An
    // index is no lasting name for a class.
    std::sort(result.begin(), result.end(),
              [](TVtPersistentClass A, TVtPersistentClass B) { return A->ClassName < B->ClassName; });
    return result;
  }();
  return classes;
}
#undef DIR_FILTERS_VCS_RECS
#undef DIR_FILTERS_UNIX_RECS
#undef DIR_FILTERS_DOS_RECS
#undef DIR_FILTERS_CLASS_PAIR

}  // namespace

void DirSetFilterToday(TDirFilterToday Today)
{
  FiltersToday.store(Today);
}

TVtTime DirFilterToday()
{
  // Loaded once, so that the null test and the call see the same pointer even if DirSetFilterToday
  // runs in between.
  const TDirFilterToday today = FiltersToday.load();
  return today ? today() : VtDate();
}

// ---------------------------------------------------------------------------
// Class records

constinit const TVtPersistentClassRec TDirOtherFilterItem::ClassRec = VtClassRec<TDirOtherFilterItem>("TDirOtherFilterItem");

// With constinit the record is complete before any code runs, so static initialisers elsewhere can
// already use it. FindText is read straight from the field but written through its setter.
constinit const TVtPersistentClassRec TDirContentFilterItem::ClassRec = VtClassRec<TDirContentFilterItem>("TDirContentFilterItem", [] {
  return VtProps(VtProp<&TDirContentFilterItem::CaseSensitive, &TDirContentFilterItem::SetCaseSensitive>("CaseSensitive").Default(false),
                 VtProp<&TDirContentFilterItem::FFindText, &TDirContentFilterItem::SetFindText>("FindText"),
                 VtProp<&TDirContentFilterItem::IsRegExp, &TDirContentFilterItem::SetIsRegExp>("IsRegExp").Default(false),
                 VtProp<&TDirContentFilterItem::WholeWords, &TDirContentFilterItem::SetWholeWords>("WholeWords").Default(false));
});
constinit const TVtPersistentClassRec TDirNonContentFilterItem::ClassRec = VtClassRec<TDirNonContentFilterItem>("TDirNonContentFilterItem");

constinit const TVtPersistentClassRec TDirDateFilterItem::ClassRec = VtClassRec<TDirDateFilterItem>("TDirDateFilterItem", [] {
  return VtProps(VtProp<&TDirDateFilterItem::Date, &TDirDateFilterItem::SetDate>("Date").DateTime());
});
constinit const TVtPersistentClassRec TDirNewerThanDateFilterItem::ClassRec = VtClassRec<TDirNewerThanDateFilterItem>("TDirNewerThanDateFilterItem");
constinit const TVtPersistentClassRec TDirOlderThanDateFilterItem::ClassRec = VtClassRec<TDirOlderThanDateFilterItem>("TDirOlderThanDateFilterItem");

// Date is listed again to mark it as not stored: it follows from Days and the current day, so a
// stored one would be out of date a day later.
constinit const TVtPersistentClassRec TDirDaysFilterItem::ClassRec = VtClassRec<TDirDaysFilterItem>("TDirDaysFilterItem", [] {
  return VtProps(VtProp<&TDirDateFilterItem::Date, &TDirDateFilterItem::SetDate>("Date").DateTime().NotStored(),
                 VtProp<&TDirDaysFilterItem::Days, &TDirDaysFilterItem::SetDays>("Days").Default(0));
});
constinit const TVtPersistentClassRec TDirNewerThanDaysFilterItem::ClassRec = VtClassRec<TDirNewerThanDaysFilterItem>("TDirNewerThanDaysFilterItem");
constinit const TVtPersistentClassRec TDirOlderThanDaysFilterItem::ClassRec = VtClassRec<TDirOlderThanDaysFilterItem>("TDirOlderThanDaysFilterItem");

constinit const TVtPersistentClassRec TDirSizeFilterItem::ClassRec = VtClassRec<TDirSizeFilterItem>("TDirSizeFilterItem", [] {
  return VtProps(VtProp<&TDirSizeFilterItem::Size, &TDirSizeFilterItem::SetSize>("Size"));
});
constinit const TVtPersistentClassRec TDirLargerThanSizeFilterItem::ClassRec = VtClassRec<TDirLargerThanSizeFilterItem>("TDirLargerThanSizeFilterItem");
constinit const TVtPersistentClassRec TDirSmallerThanSizeFilterItem::ClassRec = VtClassRec<TDirSmallerThanSizeFilterItem>("TDirSmallerThanSizeFilterItem");

constinit const TVtPersistentClassRec TDirDOSAttrFilterItem::ClassRec = VtClassRec<TDirDOSAttrFilterItem>("TDirDOSAttrFilterItem");
constinit const TVtPersistentClassRec TDirUnixFileTypeFilterItem::ClassRec = VtClassRec<TDirUnixFileTypeFilterItem>("TDirUnixFileTypeFilterItem");
constinit const TVtPersistentClassRec TDirVcsStatusFilterItem::ClassRec = VtClassRec<TDirVcsStatusFilterItem>("TDirVcsStatusFilterItem");

// #Name makes the class's own name the text of its record. The callers paste the name together
// before it gets here, so the text is the full class name and not the pieces.
#define DIR_FILTERS_CLASS_REC(Name) constinit const TVtPersistentClassRec Name::ClassRec = VtClassRec<Name>(#Name);
#define DIR_FILTERS_DOS_DEFS(Infix, Attr) \
  DIR_FILTERS_CLASS_REC(TDirDOS##Infix##FilterItem) DIR_FILTERS_CLASS_REC(TDirNonDOS##Infix##FilterItem)
#define DIR_FILTERS_UNIX_DEFS(Infix, Type) \
  DIR_FILTERS_CLASS_REC(TDirUnix##Infix##FileTypeFilterItem) DIR_FILTERS_CLASS_REC(TDirNonUnix##Infix##FileTypeFilterItem)
#define DIR_FILTERS_VCS_DEFS(Infix, Bit) \
  DIR_FILTERS_CLASS_REC(TDirVcs##Infix##FilterItem) DIR_FILTERS_CLASS_REC(TDirNonVcs##Infix##FilterItem)
DIR_DOS_ATTR_FILTER_ITEMS(DIR_FILTERS_DOS_DEFS)
DIR_UNIX_TYPE_FILTER_ITEMS(DIR_FILTERS_UNIX_DEFS)
DIR_VCS_FILTER_ITEMS(DIR_FILTERS_VCS_DEFS)
#undef DIR_FILTERS_VCS_DEFS
#undef DIR_FILTERS_UNIX_DEFS
#undef DIR_FILTERS_DOS_DEFS
#undef DIR_FILTERS_CLASS_REC

constinit const TVtPersistentClassRec TDirOtherFilterList::ClassRec = VtClassRec<TDirOtherFilterList>("TDirOtherFilterList");

// The four name lists are stored together as the single text NameFilter. Its default is not given
// here because GetStrPropDefault supplies it.
constinit const TVtPersistentClassRec TDirFilters::ClassRec = VtClassRec<TDirFilters>("TDirFilters", [] {
  return VtProps(VtBoolsProp("ExcludeHiddenSystem", TDirFilters::ipExcludeHiddenSystem).Default(true),
                 VtProp<&TDirFilters::GetNameFilter, &TDirFilters::SetNameFilter>("NameFilter"),
                 VtProp<&TDirFilters::FOtherFilters>("OtherFilters"));
});

// ---------------------------------------------------------------------------
// Content items

std::string TDirContentFilterItem::ToStr() const
{
  return Format(VtLoadResString(SDirContentFilter), {FFindText});
}

std::string TDirNonContentFilterItem::ToStr() const
{
  return Format(VtLoadResString(SDirNonContentFilter), {FindText()});
}

// These setters go through VtSetChangingProp instead of assigning the field, since the owning list
// hears of an edit only by ChildChanging, which passes it on as a content change.
void TDirContentFilterItem::SetCaseSensitive(bool Value) { VtSetChangingProp<&TDirContentFilterItem::FCaseSensitive>(*this, Value); }
void TDirContentFilterItem::SetFindText(const std::string& Value) { VtSetChangingProp<&TDirContentFilterItem::FFindText>(*this, Value); }
void TDirContentFilterItem::SetIsRegExp(bool Value) { VtSetChangingProp<&TDirContentFilterItem::FIsRegExp>(*this, Value); }
void TDirContentFilterItem::SetWholeWords(bool Value) { VtSetChangingProp<&TDirContentFilterItem::FWholeWords>(*this, Value); }

TVtFindDef TDirContentFilterItem::GetFindDef() const
{
  // Filled by position, so the order has to stay that of the members of TVtFindDef.
  return {FCaseSensitive, FFindText, FIsRegExp, FWholeWords};
}

void TDirContentFilterItem::SetFindDef(const TVtFindDef& Def)
{
  // The fields are set one after the other, so a notice sent by the first setter comes while the
  // later fields still have their old values.
  SetCaseSensitive(Def.CaseSensitive);
  SetFindText(Def.FindStr);
  SetIsRegExp(Def.IsRegExp);
  SetWholeWords(Def.WholeWords);
}

// ---------------------------------------------------------------------------
// Date and days items

void TDirDateFilterItem::SetDate(TDateTime Value) { VtSetChangingProp<&TDirDateFilterItem::FDate>(*this, Value); }

bool TDirDateFilterItem::IsFiltered(IVfsEntry* Entry)
{
  // A nil date filters nothing. The limits below are strict, so an entry whose time equals FDate
  // passes a newer and an older item alike.
  if (IsNilTime(FDate)) return false;
  const int c = CompareVtTime(Entry->LastModified(), FDate);
  return IsNewer() ? c > 0 : c < 0;
}

std::string TDirDateFilterItem::ToStr() const
{
  return Format(VtLoadResString(IsNewer() ? SDirNewerThanDateFilter : SDirOlderThanDateFilter), {VtDateTimeToStr(FDate)});
}

TDirDaysFilterItem::TDirDaysFilterItem(TVtPersistent* AOwner) : TVtPersistentOf(AOwner)
{
  // Gives a new item its limit at once; with a nil date IsFiltered would let every entry through.
  UpdateDate();
}

std::string TDirDaysFilterItem::ToStr() const
{
  return Format(VtLoadResString(IsNewer() ? SDirNewerThanDaysFilter : SDirOlderThanDaysFilter), {FDays});
}

bool TDirDaysFilterItem::UpdateDate()
{
  // With today the 10th and FDays 3 the limit is the 7th. FDate is set without a notice, and the
  // result tells whether it moved, so that the caller can decide whom to tell.
  const TDateTime date = VtIncDay(DirFilterToday(), -FDays);
  if (date == FDate) return false;
  FDate = date;
  return true;
}

void TDirDaysFilterItem::SetDays(std::int32_t Value)
{
  // A negative count becomes 0, so the limit never lies after today.
  Value = std::max(Value, 0);
  if (Value != FDays) {
    // Count and date both change between the two notices, so whoever acts on the second one finds
    // them in step.
    Changing(true);
    FDays = Value;
    UpdateDate();
    Changing(false);
  } else if (UpdateDate()) {
    // The count is the same, but the day has moved on since the date was worked out. Other files
    // pass now, so listeners have to hear of it although Days did not change.
    Changing(true);
    Changing(false);
  }
}

// ---------------------------------------------------------------------------
// Size items

void TDirSizeFilterItem::SetSize(std::int64_t Value) { VtSetChangingProp<&TDirSizeFilterItem::FSize>(*this, std::max<std::int64_t>(Value, 0)); }

bool TDirSizeFilterItem::IsFiltered(IVfsEntry* Entry)
{
  const std::int64_t size = Entry->Size();
  // A negative size is filtered by neither kind of item. The limits are strict: with FSize 100 a
  // larger item filters 101, a smaller item 99, and neither filters 100. With FSize 0 a smaller
  // item therefore filters nothing.
  if (size < 0) return false;
  return IsLarger() ? size > FSize : size < FSize;
}

std::string TDirSizeFilterItem::ToStr() const
{
  return Format(VtLoadResString(IsLarger() ? SDirLargerThanSizeFilter : SDirSmallerThanSizeFilter), {FSize});
}

// ---------------------------------------------------------------------------
// Attribute, type and status items

bool TDirDOSAttrFilterItem::IsFiltered(IVfsEntry* Entry)
{
  // The inequality turns the test round for Non items. For an entry that has the attribute, the
  // plain item gets true != false and filters it, while the Non item gets true != true and keeps
  // it.
  return DosFlagsToAttrs(Entry->DosAttr()).Contains(DosAttr()) != IsNon();
}

std::string TDirDOSAttrFilterItem::ToStr() const
{
  // The table is not range-checked, so DosAttr has to answer a value that has an entry.
  return FiltersText(FiltersDosAttrTexts[DosAttr()], IsNon());
}

bool TDirUnixFileTypeFilterItem::IsFiltered(IVfsEntry* Entry)
{
  // A mode without type bits, such as 0, fits none of the types: plain items keep such a file and
  // Non items filter it.
  const mode_t mode = Entry->UnixMode();
  bool isType = false;
  switch (UnixFileType()) {
    case duftBlock: isType = S_ISBLK(mode); break;
    case duftChar: isType = S_ISCHR(mode); break;
    case duftFIFO: isType = S_ISFIFO(mode); break;
    case duftLink: isType = S_ISLNK(mode); break;
    case duftRegular: isType = S_ISREG(mode); break;
    case duftSocket: isType = S_ISSOCK(mode); break;
  }
  return isType != IsNon();
}

std::string TDirUnixFileTypeFilterItem::ToStr() const
{
  return FiltersText(FiltersUnixTypeTexts[UnixFileType()], IsNon());
}

bool TDirVcsStatusFilterItem::IsFiltered(IVfsEntry* Entry)
{
  // An entry with an empty status set is kept by the plain items and filtered by each Non item.
  return Entry->VcsStatus().Contains(VcsStatusBit()) != IsNon();
}

std::string TDirVcsStatusFilterItem::ToStr() const
{
  const TFiltersItemTexts* texts = FiltersVcsTexts(VcsStatusBit());
  return texts ? FiltersText(*texts, IsNon()) : std::string();
}

TVtPersistentClass DosAttrToFilterItemClass(TDirDOSAttr Attr, bool Negated)
{
// The list macro writes one case per attribute, so an attribute added to DIR_DOS_ATTR_FILTER_ITEMS
// is covered here without an edit. The switch has no default; a value without a case ends at the
// null below it.
#define DIR_FILTERS_DOS_CASE(Infix, A) \
  case A: return Negated ? &TDirNonDOS##Infix##FilterItem::ClassRec : &TDirDOS##Infix##FilterItem::ClassRec;
  switch (Attr) {
    DIR_DOS_ATTR_FILTER_ITEMS(DIR_FILTERS_DOS_CASE)
  }
#undef DIR_FILTERS_DOS_CASE
  return nullptr;
}

TVtPersistentClass UnixFileTypeToFilterItemClass(TDirUnixFileType Type, bool Negated)
{
// T is the enumerator from the list and Infix picks the pair of classes. As with the attributes, a
// value without a case gives null.
#define DIR_FILTERS_UNIX_CASE(Infix, T) \
  case T: return Negated ? &TDirNonUnix##Infix##FileTypeFilterItem::ClassRec : &TDirUnix##Infix##FileTypeFilterItem::ClassRec;
  switch (Type) {
    DIR_UNIX_TYPE_FILTER_ITEMS(DIR_FILTERS_UNIX_CASE)
  }
#undef DIR_FILTERS_UNIX_CASE
  return nullptr;
}

// ---------------------------------------------------------------------------
// TDirOtherFilterList

TVtPersistentClass TDirOtherFilterList::ItemClasses(int Index) const
{
  // Index has to be in 0 to ClassCount - 1, as this access does not check it.
  return FiltersSortedClasses()[static_cast<std::size_t>(Index)];
}

bool TDirOtherFilterList::ContentExists() const
{
  // The cast also accepts classes derived from TDirContentFilterItem, so it is not a test for that
  // one class.
  for (int i = 0; i < Count(); ++i)
    if (dynamic_cast<TDirContentFilterItem*>(GetItems(i))) return true;
  return false;
}

std::string TDirOtherFilterList::ToStr() const
{
  std::string text;
  for (int i = 0; i < Count(); ++i) {
    if (i > 0) text += "  ";
    text += GetItems(i)->ToStr();
  }
  return text;
}

// Moves the limits of the days items on to the current day. No notices are sent: the result is the
// only sign that rows marked earlier may need filtering again.
bool TDirOtherFilterList::UpdateDayDates()
{
  bool changed = false;
  // UpdateDate stands first in the "or" on purpose. Behind changed it would be skipped for the
  // items after the first one that moved, and they would keep the old day.
  for (int i = 0; i < Count(); ++i)
    if (auto days = dynamic_cast<TDirDaysFilterItem*>(GetItems(i))) changed = days->UpdateDate() || changed;
  return changed;
}

void TDirOtherFilterList::ContentChanged()
{
  // A list whose owner is not a TDirFilters tells nobody.
  if (auto filters = dynamic_cast<TDirFilters*>(Owner())) filters->PropChanging(TDirFilters::ipContentFilters, false);
}

void TDirOtherFilterList::Added(int Index)
{
  if (dynamic_cast<TDirContentFilterItem*>(GetItems(Index))) ContentChanged();
}

void TDirOtherFilterList::Deleting(int Index)
{
  // Looks at the item while it is still in the list, since its class could not be read from Index
  // afterwards. During this notice ContentExists still counts the item.
  if (dynamic_cast<TDirContentFilterItem*>(GetItems(Index))) ContentChanged();
}

void TDirOtherFilterList::ChildChanging(const void* Child, bool AChanging)
{
  // Child has to be the address of the TVtPersistent part, because a cast from a void pointer
  // adjusts nothing. AChanging is not looked at for the content notice, so it goes out at the
  // start of a change as well as at its end.
  TVtPersistentObjList::ChildChanging(Child, AChanging);
  if (dynamic_cast<const TDirContentFilterItem*>(static_cast<const TVtPersistent*>(Child))) ContentChanged();
}

// ---------------------------------------------------------------------------
// TDirFilters

TDirFilters::TDirFilters(TVtPersistent* AOwner)
    : TVtPersistentOf(AOwner),
      FExcludeFiles(std::make_unique<TDirNameFilterList>(this)),
      FExcludeFolders(std::make_unique<TDirNameFilterList>(this)),
      FIncludeFiles(std::make_unique<TDirNameFilterList>(this)),
      FIncludeFolders(std::make_unique<TDirNameFilterList>(this, true)),
      FOtherFilters(std::make_unique<TDirOtherFilterList>(this))
{
  // The arrays get their lengths before the flag is stored in them.
  SetArrayLengths(1, 0, 0, 0);
  SetBoolsEx(ipExcludeHiddenSystem, true);
  // The defaults, without notices: nobody listens yet.
  SetLists("*.*");
}

TDirFilters::~TDirFilters() = default;

std::int32_t TDirFilters::PropIndexOf(const void* Child) const
{
  // Each child is compared through one fixed base class, because an object with several bases can
  // have a different address for each. The casts have to name the base through which the child
  // passes its own address, or the child would not be recognised.
  if (Child == static_cast<const TStringList*>(FExcludeFiles.get())) return ipExcludeFiles;
  if (Child == static_cast<const TStringList*>(FExcludeFolders.get())) return ipExcludeFolders;
  if (Child == static_cast<const TStringList*>(FIncludeFiles.get())) return ipIncludeFiles;
  if (Child == static_cast<const TStringList*>(FIncludeFolders.get())) return ipIncludeFolders;
  if (Child == static_cast<const TVtPersistent*>(FOtherFilters.get())) return ipOtherFilters;
  return TVtPersistentParent::PropIndexOf(Child);
}

std::string TDirFilters::GetStrPropDefault(std::string_view Name) const
{
  // Has to stay the text the constructor passes to SetLists, or a new object would differ from its
  // own default.
  if (Name == "NameFilter") return "*.*";
  return TVtPersistentParent::GetStrPropDefault(Name);
}

std::string TDirFilters::GetNameFilter() const
{
  // The text is not kept but joined from the lists on each call, so a direct edit of a list shows
  // up in it.
  return DirNameFiltersToStr(*FExcludeFiles, *FExcludeFolders, *FIncludeFiles, *FIncludeFolders);
}

void TDirFilters::SetLists(const std::string& Text)
{
  std::string excludeFiles, excludeFolders, includeFiles, includeFolders;
  // One text holds all four lists, and each list is replaced as a whole: masks missing from Text
  // are gone afterwards.
  StrToDirNameFilters(Text, excludeFiles, excludeFolders, includeFiles, includeFolders);
  FExcludeFiles->SetText(excludeFiles);
  FExcludeFolders->SetText(excludeFolders);
  FIncludeFiles->SetText(includeFiles);
  FIncludeFolders->SetText(includeFolders);
}

void TDirFilters::SetNameFilter(const std::string& Text)
{
  // A faulty text is refused before a list is touched, so the old filter stays in force. While
  // settings are read nothing is thrown, as that would break off the reading; PropsRead reports
  // the error afterwards.
  if (!FReading) {
    const std::string error = DirCheckNameFilter(Text);
    if (!error.empty()) throw EDirNameFilter(error);
  }
  SetLists(Text);
}

std::string TDirFilters::NameFilterError() const
{
  // Only the first error is answered, and the lists for files are asked before those for folders.
  for (const TDirNameFilterList* list : {FIncludeFiles.get(), FExcludeFiles.get(), FIncludeFolders.get(), FExcludeFolders.get()}) {
    std::string error = list->FirstError();
    if (!error.empty()) return error;
  }
  return {};
}

void TDirFilters::PropsRead(TVtSettingsFiler& Filer)
{
  FReading = true;
  {
    // Clears the flag when the base throws too; left set, it would switch off the check in
    // SetNameFilter from then on.
    const auto reading = VtOnScopeExit([&] { FReading = false; });
    TVtPersistentParent::PropsRead(Filer);
  }
  // The lists took over faulty masks during the reading, so they can be asked for the error now.
  const std::string error = NameFilterError();
  if (!error.empty()) DvReportSettingsProblem(error);
}

bool TDirFilters::IncludeFlattenedFolder(std::string_view FolderPath)
{
  // Names are bytes: only UTF-8 has a composed form.
  std::string path = VtUtf8Valid(FolderPath) ? VtNormalizeString(std::string(FolderPath), NFC) : std::string(FolderPath);
  // FlatNameMarks passes folders with a closing slash: "./src/lib/" becomes "./src/lib" for
  // matching, while a lone "/" stays.
  if (path.size() > 1 && path.ends_with('/')) path.pop_back();
  // A folder is in when a folder mask fits it through either of the two tests, or when the parent
  // part of a file mask fits it. The first hit ends the search.
  bool included = false;
  for (int i = 0; i < FIncludeFolders->ItemCount() && !included; ++i) {
    TDirNameFilterItem& item = *FIncludeFolders->GetFilters(i);
    included = item.MatchesSpec(path) || item.MatchesParentSpec(path);
  }
  for (int i = 0; i < FIncludeFiles->ItemCount() && !included; ++i)
    included = FIncludeFiles->GetFilters(i)->MatchesParentSpec(path);
  if (!included) return false;
  // Exclusion has the last word, whichever mask let the folder in.
  for (int i = 0; i < FExcludeFolders->ItemCount(); ++i)
    if (FExcludeFolders->GetFilters(i)->MatchesSpec(path)) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Row marks

namespace {

bool FiltersIsRoot(TDirTree& Tree, PVtNode Row)
{
  // A null row counts as the root, so climbing by Parent ends the same way whether it meets the
  // root row or null.
  return !Row || Row == Tree.Root();
}

// An item of the shapes a flattened tree's top level tries: one level, or
// "..." and one level.
bool FiltersFlatTopShape(const TDirNameFilterItem& Item)
{
  return Item.GetCount() == 1 || (Item.GetCount() == 2 && Item.IsAnyLevels(0));
}

}  // namespace

void TDirFilters::FilterCompare(PVtNode Node)
{
  // Only this overload needs a session as owner; the one taking a tree works with any owner.
  auto session = dynamic_cast<TDirSession*>(Owner());
  if (!session) throw EVtException("The folder filters have no folder session");
  FilterCompare(session->Tree(), Node);
}

void TDirFilters::FilterCompare(TDirTree& Tree, PVtNode Node)
{
  // An archive shown as a file is a file row until it is opened as a folder.
  const bool isFile = !Tree.GetIsFolder(Node);
  // Each side is judged by its own entry, so a file can be filtered on the left and not on the
  // right. The lending step below the loop needs the center's marks finished.
  for (TDirSide side : {dsLeft, dsRight, dsCenter}) {
    if (!Tree.Supports(side)) continue;
    IVfsEntry* entry = Tree.GetEntry(Node, side);
    if (!entry) {
      // Without an entry there is nothing to test, but the marks are still written, so that none
      // stay from an earlier pass.
      if (isFile) {
        Tree.SetFileFiltered(Node, side, true);
      } else {
        Tree.SetExplInclude(Node, side, false);
        Tree.SetImplInclude(Node, side, false);
      }
      continue;
    }
    // In a flattened tree implied stays false, as FlatNameMarks sets only included.
    bool included = false, implied = false;
    if (Tree.GetFlattened())
      FlatNameMarks(Tree, Node, side, entry, included);
    else
      TreeNameMarks(Tree, Node, side, entry, isFile, included, implied);
    // Comes after the name masks so that it overrides them.
    if (IsExcludedHiddenSystem(entry)) included = implied = false;
    if (isFile) {
      // One hit is enough to filter a file, and the loop stops there. A file of 150 bytes that the
      // name masks include is still filtered by an item for sizes larger than 100. The content
      // result is taken from the tree, not worked out here.
      bool filtered = (!included && !implied) || Tree.GetContentFiltered(Node, side);
      for (int i = 0; i < FOtherFilters->Count() && !filtered; ++i) filtered = FOtherFilters->GetItems(i)->IsFiltered(entry);
      Tree.SetFileFiltered(Node, side, filtered);
    } else {
      Tree.SetExplInclude(Node, side, included);
      Tree.SetImplInclude(Node, side, implied);
    }
  }
  // A row only on the center lends its marks to the sides where it is missing.
  if (Tree.HasCenter() && Tree.GetEntry(Node, dsCenter))
    for (TDirSide side : {dsLeft, dsRight}) {
      // Decided for each side: a row on the left and in the center lends the center's marks to the
      // right only.
      if (Tree.GetEntry(Node, side)) continue;
      if (isFile) {
        Tree.SetFileFiltered(Node, side, Tree.GetFileFiltered(Node, dsCenter));
      } else {
        Tree.SetExplInclude(Node, side, Tree.GetExplInclude(Node, dsCenter));
        Tree.SetImplInclude(Node, side, Tree.GetImplInclude(Node, dsCenter));
      }
    }
}

void TDirFilters::FlatNameMarks(TDirTree& Tree, PVtNode Node, TDirSide Side, IVfsEntry* Entry, bool& Included)
{
  const std::string name = Entry->NormalizedName();
  const std::string folder = Tree.GetPath(Node, Side);  // "./" and the folders, each with "/"
  // Directly below the base folder there are no folder names to match, so only masks of the two
  // short shapes can apply. Index GetCount() - 1 is a mask's last level, the one for the file's
  // name.
  if (folder == "./") {
    for (int i = 0; i < FIncludeFiles->ItemCount() && !Included; ++i) {
      TDirNameFilterItem& item = *FIncludeFiles->GetFilters(i);
      Included = FiltersFlatTopShape(item) && item.LevelMatches(item.GetCount() - 1, name);
    }
    for (int i = 0; i < FExcludeFiles->ItemCount() && Included; ++i) {
      TDirNameFilterItem& item = *FExcludeFiles->GetFilters(i);
      Included = !(FiltersFlatTopShape(item) && item.LevelMatches(item.GetCount() - 1, name));
    }
    return;
  }
  const std::string path = folder + name;
  // A rooted mask describes the whole path from the base folder, so its match is enough and the
  // folder masks are not asked.
  for (int i = 0; i < FIncludeFiles->ItemCount() && !Included; ++i) {
    TDirNameFilterItem& item = *FIncludeFiles->GetFilters(i);
    Included = item.Rooted() && item.MatchesSpec(path);
  }
  if (!Included)
    for (int i = 0; i < FIncludeFiles->ItemCount(); ++i) {
      TDirNameFilterItem& item = *FIncludeFiles->GetFilters(i);
      // Rooted masks have already failed above. An unrooted one that fits includes the file only
      // if its folder is included as well.
      if (item.Rooted() || !item.MatchesSpec(path)) continue;
      Included = IncludeFlattenedFolder(folder);
      // The answer depends on the folder alone, so a further matching mask could not change it.
      break;
    }
  for (int i = 0; i < FExcludeFiles->ItemCount() && Included; ++i)
    Included = !FExcludeFiles->GetFilters(i)->MatchesSpec(path);
}

void TDirFilters::TreeNameMarks(TDirTree& Tree, PVtNode Node, TDirSide Side, IVfsEntry* Entry, bool IsFile,
                                bool& Included, bool& Implied)
{
  const std::string name = Entry->NormalizedName();
  const PVtNode parent = TDirTree::Parent(Node);
  // Tries the masks of the row's own kind on its name and parents. For a folder a hit here means
  // included, as opposed to implied.
  Included = AnyMatchesWithParents(Tree, IsFile ? *FIncludeFiles : *FIncludeFolders, parent, Side, name, false);
  if (!IsFile) {
    // A folder inside an explicitly included folder is included.
    if (!Included && !FiltersIsRoot(Tree, parent) && Tree.GetExplInclude(parent, Side) && !Tree.GetImplInclude(parent, Side))
      Included = true;
    // A folder that is not included itself may still lead to something that is. For a mask with
    // the levels src, lib and *.c, the folders src and lib are implied so that the files can be
    // reached.
    if (!Included)
      Implied = ImpliedBy(Tree, *FIncludeFolders, Node, Side, name) || ImpliedBy(Tree, *FIncludeFiles, Node, Side, name);
  }
  // Exclusion clears both marks, so an excluded folder is not kept for the sake of masks that fit
  // deeper rows. It is only asked when there is a mark to clear.
  if ((Included || Implied) &&
      AnyMatchesWithParents(Tree, IsFile ? *FExcludeFiles : *FExcludeFolders, parent, Side, name, true))
    Included = Implied = false;
}

bool TDirFilters::AnyMatchesWithParents(TDirTree& Tree, TDirNameFilterList& List, PVtNode Parent, TDirSide Side,
                                        std::string_view Name, bool ForExclude)
{
  for (int i = 0; i < List.ItemCount(); ++i) {
    TDirNameFilterItem& item = *List.GetFilters(i);
    const int count = item.GetCount();
    // The last level belongs to the name and the rest to the parents: with three levels, level 2
    // is tried on Name, then levels 1 and 0 going up from Parent. An item without levels matches
    // nothing.
    if (count >= 1 && item.LevelMatches(count - 1, Name) && MatchesParents(Tree, Parent, Side, item, count - 2, ForExclude))
      return true;
  }
  return false;
}

bool TDirFilters::ImpliedBy(TDirTree& Tree, TDirNameFilterList& List, PVtNode Node, TDirSide Side, std::string_view Name)
{
  const PVtNode parent = TDirTree::Parent(Node);
  for (int i = 0; i < List.ItemCount(); ++i) {
    TDirNameFilterItem& item = *List.GetFilters(i);
    // The last level is left out, as it stands for the wanted row itself; a mask of one level
    // therefore implies no folder. With the levels src, lib and *.c, folder lib fits at level 1
    // with src above it, and folder src fits at level 0.
    for (int level = item.GetCount() - 2; level >= 0; --level) {
      // For "..." the climb begins at Node itself, since that level may stand for this folder too.
      // A named level uses up Node, so its climb begins at the parent.
      if (item.IsAnyLevels(level) ? MatchesParents(Tree, Node, Side, item, level, false)
                                  : item.LevelMatches(level, Name) && MatchesParents(Tree, parent, Side, item, level - 1, false))
        return true;
    }
  }
  return false;
}

bool TDirFilters::MatchesParents(TDirTree& Tree, PVtNode Row, TDirSide Side, TDirNameFilterItem& Item, std::int32_t Level,
                                 bool ForExclude)
{
  while (Level >= 0) {
    // The folders ran out before the levels did. That is a match only if the one level left is a
    // leading "...", which can stand for no folder.
    if (FiltersIsRoot(Tree, Row)) return Level == 0 && Item.IsAnyLevels(0);
    // "..." stands for no folder, or for one more.
    if (Item.IsAnyLevels(Level))
      return MatchesParents(Tree, Row, Side, Item, Level - 1, ForExclude) ||
             MatchesParents(Tree, TDirTree::Parent(Row), Side, Item, Level, ForExclude);
    // A parent missing on this side breaks the match, even if another side has it.
    IVfsEntry* entry = Tree.GetEntry(Row, Side);
    if (!entry || !Item.LevelMatches(Level, entry->NormalizedName())) return false;
    Row = TDirTree::Parent(Row);
    --Level;
  }
  // All levels are used up, and Row is the folder the mask starts beneath. At the root this is a
  // full match for rooted and unrooted masks alike.
  if (FiltersIsRoot(Tree, Row)) return true;
  if (Item.Rooted()) return false;
  // An unrooted exclude mask applies at any depth, without a look at the marks of the folders
  // above.
  if (ForExclude) return true;
  // An unrooted include mask counts only beneath an explicitly included folder. A mask of the
  // single level *.c on src/a.c never enters the loop and takes the mark of src, which therefore
  // has to be set already.
  return Tree.GetExplInclude(Row, Side);
}
