// The vocabulary of the virtual file system: the shared enumerations and
// sets, versions, the reference-counted entry interfaces and their smart
// reference, the sorted entry list, name comparison and path helpers, and the
// process-wide accessors.
//
// Every item the program touches, local or remote, inside an archive or a
// snapshot, is an entry (IVfsEntry). Entries are reference counted by
// themselves (TVfsRef holds one reference); TVfsEntry (VfsEntryImpl.h) is the
// one class behind them. Names are bytes: they are kept as the store spelled
// them, and a name that is not UTF-8 is compared byte by byte.
#pragma once

#include "DvJobs.h"
#include "VtClasses.h"
#include "VtStrProcs.h"
#include "VtTime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

class TComponent;
class TVfsEntry;
class TVfsResource;

// ---------------------------------------------------------------------------
// Enumerations and sets (a set stores member n as bit n)

enum TVfsEntryType : std::uint8_t { etUnknown, etRoot, etFile, etDir, etLink };

enum TVcsStatusBit : std::uint8_t {
  vcsControlled, vcsCheckedOut, vcsOutOther, vcsOutExclusive, vcsOutMultiple, vcsOutByUser, vcsOutOfDate,
  vcsDeleted, vcsLocked, vcsMerged, vcsShared, vcsPinned, vcsModified
};
using TVcsStatus = TVtSet<TVcsStatusBit>;  // 16 bits when stored

enum TVcsCapability : std::uint8_t {
  vcsMultiFileHistory, vcsRemove, vcsRename, vcsRunApp, vcsShowDiff, vcsShowHistory, vcsShowProperties
};
using TVcsCapabilities = TVtSet<TVcsCapability>;

// The state of a value computed on demand (CRC-32, executable version).
enum TVfsGetAttribute : std::uint8_t { gaNotAvailable, gaValid, gaError };

enum TVfsEndLoadOption : std::uint8_t { eloIgnoreException, eloRecursive };
using TVfsEndLoadOptions = TVtSet<TVfsEndLoadOption>;

enum TVfsCopyOption : std::uint8_t { coCopyACLs, coCopyCreationDate, coKeepShortName };
using TVfsCopyOptions = TVtSet<TVfsCopyOption>;

enum TVfsResourceFeature : std::uint8_t {
  vrfBackupAsCopy, vrfCaseSensitive, vrfDeleteToRecycleBin, vrfDeleteTree, vrfFastConnection, vrfIsFTP,
  vrfIsLocalDisk, vrfPostOpRefresh, vrfReadOnly, vrfRecursiveRefresh, vrfRemoveable, vrfResume,
  vrfSmartGetEntry, vrfTouchDir, vrfTruncTimes, vrfUnixAttrs
};
using TVfsResourceFeatures = TVtSet<TVfsResourceFeature>;

// Each operation names the TVfsResource method of the same name.
enum TVfsResourceOperation : std::uint8_t {
  vroCopyTo, vroCreateSymLink, vroDeleteFile, vroFreshen, vroGetCRC32, vroGetEntry, vroGetFile, vroGetStream,
  vroMakeDir, vroMoveTo, vroPutFile, vroPutStream, vroRemoveDir, vroRename, vroSetDOSAttributes,
  vroSetLastModified, vroSetUnixMode, vroSetUnixOwner
};
using TVfsResourceOperations = TVtSet<TVfsResourceOperation>;

enum TVfsCacheFillState : std::uint8_t { cfsStarted, cfsFinished };

// Ordered by significance: of several changes inside one bracket the lowest
// value wins.
enum TVfsEntryChangeType : std::uint8_t { ectNone, ectRemoved, ectAdded, ectChangeContent, ectChangeMetadata };

enum TVfsStreamBuffering : std::uint8_t { sbNormal, sbSequentialScan };

enum TVfsWriteOption : std::uint8_t { woCreateBackup, woKeepReadOnly };
using TVfsWriteOptions = TVtSet<TVfsWriteOption>;

enum TVfsArchiveResourceFlag : std::uint8_t { arfCanCreate };
using TVfsArchiveResourceFlags = TVtSet<TVfsArchiveResourceFlag>;

enum TCompareEntriesDetail : std::uint8_t { cedFilenameMismatch, cedCaseMismatch, cedNormalizationFormMismatch };
using TCompareEntriesDetails = TVtSet<TCompareEntriesDetail>;
using PCompareEntriesDetails = TCompareEntriesDetails*;

// ---------------------------------------------------------------------------
// Versions: four unsigned 16-bit words, major in bits 0-15, minor 16-31,
// release 32-47, build 48-63; 0 is no version.

using TVfsVersion = std::uint64_t;
inline constexpr TVfsVersion NIL_VERSION = 0;

constexpr TVfsVersion MakeVersion(std::uint16_t AMajor, std::uint16_t AMinor, std::uint16_t ARelease,
                                  std::uint16_t ABuild)
{
  return TVfsVersion(AMajor) | TVfsVersion(AMinor) << 16 | TVfsVersion(ARelease) << 32 | TVfsVersion(ABuild) << 48;
}
// -1, 0 or 1, word by word from major to build.
int CompareVersion(TVfsVersion A, TVfsVersion B);
// "" for 0, else "major.minor.release.build".
std::string VersionToStr(TVfsVersion V);
// Up to four '.'-separated numbers, major first; missing parts are 0; "" gives
// NIL_VERSION; a part that is no number raises EConvertError.
TVfsVersion StrToVersion(std::string_view S);

// ---------------------------------------------------------------------------
// Reference counting

// The root of the reference-counted VFS interfaces. Objects are freed by
// their last Release, never through an interface pointer.
class IVfsInterface {
public:
  virtual void AddRef() noexcept = 0;
  virtual void Release() noexcept = 0;

protected:
  ~IVfsInterface() = default;
};

// A counted reference to a VFS interface or object, as an interface variable
// of the original design: copying adds a reference, destruction drops it.
// Made from a raw pointer it takes a reference of its own; Adopt takes over
// one the caller holds already (a new object's first reference).
template <class T>
class TVfsRef {
public:
  TVfsRef() noexcept = default;
  TVfsRef(std::nullptr_t) noexcept {}
  TVfsRef(T* P) noexcept : FPtr(P)
  {
    if (FPtr) FPtr->AddRef();
  }
  TVfsRef(const TVfsRef& Other) noexcept : TVfsRef(Other.FPtr) {}
  TVfsRef(TVfsRef&& Other) noexcept : FPtr(std::exchange(Other.FPtr, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  TVfsRef(const TVfsRef<U>& Other) noexcept : TVfsRef(static_cast<T*>(Other.get()))
  {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  TVfsRef(TVfsRef<U>&& Other) noexcept : FPtr(Other.Detach())
  {}
  ~TVfsRef()
  {
    if (FPtr) FPtr->Release();
  }
  TVfsRef& operator=(TVfsRef Other) noexcept
  {
    std::swap(FPtr, Other.FPtr);
    return *this;
  }

  static TVfsRef Adopt(T* P) noexcept
  {
    TVfsRef r;
    r.FPtr = P;
    return r;
  }
  // Hands the reference over to the caller.
  T* Detach() noexcept { return std::exchange(FPtr, nullptr); }
  void reset() noexcept { TVfsRef().swap(*this); }
  void swap(TVfsRef& Other) noexcept { std::swap(FPtr, Other.FPtr); }

  T* get() const noexcept { return FPtr; }
  T* operator->() const noexcept { return FPtr; }
  T& operator*() const noexcept { return *FPtr; }
  explicit operator bool() const noexcept { return FPtr != nullptr; }
  template <class U>
  friend bool operator==(const TVfsRef& A, const TVfsRef<U>& B) noexcept
  {
    return A.get() == B.get();
  }
  friend bool operator==(const TVfsRef& A, std::nullptr_t) noexcept { return A.FPtr == nullptr; }
  friend bool operator==(const TVfsRef& A, const T* B) noexcept { return A.FPtr == B; }

private:
  T* FPtr = nullptr;
};

class IVfsEntry;
class IVfsEntryEx;
class IVfsEnumEntries;
class IVfsEnumEntriesEx;
class IVfsExtendedAttributes;
class TVfsEntryList;
using IVfsEntryRef = TVfsRef<IVfsEntry>;
using IVfsEntryExRef = TVfsRef<IVfsEntryEx>;
using IVfsEnumEntriesRef = TVfsRef<IVfsEnumEntries>;
using IVfsEnumEntriesExRef = TVfsRef<IVfsEnumEntriesEx>;
using TVfsEntryDynArray = std::vector<IVfsEntryRef>;


// A watched entry changed: OnChange(Sender, Entry, Change); a delivery pass
// of change notices starts or ends: OnUpdating(Sender, Starting).
using TVfsEntryChangedEvent = TVtMethodEvent<IVfsEntry*, TVfsEntryChangeType>;
using TVfsEntryUpdatingEvent = TVtMethodEvent<bool>;

// ---------------------------------------------------------------------------
// Entries

// Typed extra values of an entry, keyed by the id (a single bit) that the
// attribute registration answered. None of these raise change notices.
class IVfsExtendedAttributes {
public:
  virtual bool GetFlagAttr(std::uint32_t AId) = 0;
  virtual void SetFlagAttr(std::uint32_t AId, bool AValue) = 0;
  // 0 when absent; setting 0 removes the attribute.
  virtual std::int32_t GetIntegerAttr(std::uint32_t AId) = 0;
  virtual void SetIntegerAttr(std::uint32_t AId, std::int32_t AValue) = 0;
  // "" when absent; setting "" removes the attribute.
  virtual std::string GetStringAttr(std::uint32_t AId) = 0;
  virtual void SetStringAttr(std::uint32_t AId, const std::string& AValue) = 0;
  // Copies the registered size; false when absent.
  virtual bool GetCustomAttr(std::uint32_t AId, void* ABuffer) = 0;
  virtual void SetCustomAttr(std::uint32_t AId, const void* ABuffer) = 0;
  virtual void ClearCustomAttr(std::uint32_t AId) = 0;

protected:
  ~IVfsExtendedAttributes() = default;
};

// One node of the virtual tree: what is known of one item. Readers take the
// entry lock; an entry lives as long as someone holds a reference.
class IVfsEntry : public IVfsInterface {
public:
  virtual std::string Name() = 0;
  // The spec that resolves back to this entry, and its other spellings.
  virtual std::string Spec() = 0;
  virtual std::string LocalSpec() = 0;
  virtual std::string LogSpec() = 0;  // passwords hidden
  virtual std::string SchemeSpec() = 0;
  // The resource of the nearest entry up from this one that owns one.
  virtual TVfsResource* Resource() = 0;
  // For a root its own resource, else the parent's Resource.
  virtual TVfsResource* HostResource() = 0;
  virtual IVfsEntryRef Parent() = 0;
  virtual TVfsEntryType EntryType() = 0;
  virtual bool IsFile() = 0;
  virtual bool IsDir() = 0;
  virtual bool IsContainer() = 0;
  virtual bool IsLink() = 0;
  virtual bool IsLinkBroken() = 0;
  virtual bool IsLinkRecursive(IVfsEntry* AEntry) = 0;
  virtual bool IsReadOnly() = 0;
  virtual bool IsEncrypted() = 0;
  virtual bool IsDeleted() = 0;
  virtual bool IsLocal() = 0;
  virtual bool IsContentAvailable() = 0;
  virtual bool CaseSensitive() = 0;
  virtual bool NeedsParentRefresh() = 0;
  virtual std::int32_t DosAttr() = 0;
  virtual std::int64_t Inode() = 0;  // -1 unknown
  virtual TDateTime LastModified() = 0;
  virtual std::int64_t Size() = 0;   // -1 unknown
  virtual std::uint32_t UnixGroup() = 0;
  virtual std::uint16_t UnixMode() = 0;
  virtual std::uint32_t UnixOwner() = 0;
  virtual std::string LinkPath() = 0;
  virtual TVcsStatus VcsStatus() = 0;
  virtual std::string VcsVersion() = 0;
  virtual TVfsGetAttribute GetCRC32(std::uint32_t& ACRC) = 0;
  virtual TVfsGetAttribute GetExeVersion(TVfsVersion& AVersion) = 0;
  // The composed form (NFC) of a name that is UTF-8, else the name itself.
  virtual std::string NormalizedName() = 0;
  // True when the composed form differs from Name and is stored beside it.
  virtual bool NameIsNormalized() = 0;
  // Valid as long as the entry is held.
  virtual IVfsExtendedAttributes& ExAttr() = 0;
  // A job in AContext whose result is an enumerator of the children
  // (VfsEnumJobResult), after a load when the folder has none yet; a loaded
  // folder answers a job that is complete already. Loads of one folder are
  // shared by everyone who waits for them.
  virtual TJob* EnumChildren(TJobContext* AContext, bool AResolveLinks) = 0;
  // A job that reloads a loaded folder unless it was loaded after ASince
  // (0: always); a folder never loaded is left to its first enumeration.
  virtual TJob* Refresh(TJobContext* AContext, bool ARecursive, TDateTime ASince) = 0;

protected:
  ~IVfsEntry() = default;
};

// The mutable side of an entry, used by resources while they fill the tree.
class IVfsEntryEx : public IVfsEntry {
public:
  using IVfsEntry::EnumChildren;
  virtual IVfsEntryExRef ParentEx() = 0;
  // Renames; the result is the entry that now carries the name (this one, or
  // a new one when more than letter case changed).
  virtual IVfsEntryExRef SetName(const std::string& AName, bool ABeginUpdate) = 0;
  // Takes ownership of AResource (nullptr drops the owned one).
  virtual void SetResource(std::unique_ptr<TVfsResource> AResource) = 0;
  virtual bool IsLoaded() = 0;
  virtual bool MarkedForRemoval() = 0;
  virtual void SetCaseSensitive(bool AValue) = 0;
  virtual void SetIsLink(bool AValue) = 0;
  virtual void SetIsLinkBroken(bool AValue) = 0;
  virtual void SetIsReadOnly(bool AValue) = 0;
  virtual void SetIsEncrypted(bool AValue) = 0;
  virtual void SetDosAttr(std::int32_t AValue) = 0;
  virtual void SetLastModified(TDateTime AValue) = 0;
  virtual void SetMarkedForRemoval(bool AValue) = 0;
  virtual void SetSize(std::int64_t AValue) = 0;
  virtual void SetInode(std::int64_t AValue) = 0;
  virtual void SetUnixGroup(std::uint32_t AValue) = 0;
  virtual void SetUnixMode(std::uint16_t AValue) = 0;
  virtual void SetUnixOwner(std::uint32_t AValue) = 0;
  virtual void SetLinkPath(const std::string& AValue) = 0;
  virtual void SetVcsStatus(TVcsStatus AValue) = 0;
  virtual void SetVcsVersion(const std::string& AValue) = 0;
  virtual void ClearCRC32() = 0;
  virtual void SetCRC32(std::uint32_t AValue) = 0;
  virtual void SetCRC32Error() = 0;
  virtual void ClearExeVersion() = 0;
  virtual void SetExeVersion(TVfsVersion AValue) = 0;
  void SetExeVersion(std::uint16_t AMajor, std::uint16_t AMinor, std::uint16_t ARelease, std::uint16_t ABuild)
  {
    SetExeVersion(MakeVersion(AMajor, AMinor, ARelease, ABuild));
  }
  virtual void SetExeVersionError() = 0;
  virtual void CloneFrom(IVfsEntryEx* ASource) = 0;
  // A resource lists a folder between BeginLoad and EndLoad (mark and sweep).
  virtual void BeginLoad() = 0;
  virtual void EndLoad(TVfsEndLoadOptions AOptions = {}) = 0;
  // Change notices inside a bracket are coalesced and posted when it closes.
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual void ContentChanged() = 0;
  virtual void ClearChildren() = 0;
  virtual IVfsEntryExRef LinkTarget() = 0;
  virtual IVfsEntryExRef GetLinkTarget(TVfsEntryType AType, bool ABeginUpdate) = 0;
  virtual bool IsLinkTarget() = 0;
  virtual void SwitchLinkTargetType() = 0;
  // An enumerator over the children as they are now, without loading.
  virtual IVfsEnumEntriesExRef EnumChildren(bool AResolveLinks) = 0;
  virtual bool FindChild(const std::string& AName, IVfsEntryExRef& AChild, bool AAcceptNormalized) = 0;
  virtual IVfsEntryExRef GetChild(const std::string& AName, TVfsEntryType AType, bool ABeginUpdate) = 0;
  virtual void RemoveChild(IVfsEntryEx* AChild) = 0;
  virtual void ForceReload(bool AContent) = 0;

protected:
  ~IVfsEntryEx() = default;
};

// The children of a folder: Next hands them out from a snapshot that later
// changes of the folder leave alone; Find looks into the folder's live list.
class IVfsEnumEntries : public IVfsInterface {
public:
  virtual bool Next(IVfsEntryRef& AEntry) = 0;  // false (and nil) at the end
  virtual void Reset() = 0;
  virtual bool Find(const std::string& AName, IVfsEntryRef& AEntry, bool AAcceptNormalized) = 0;

protected:
  ~IVfsEnumEntries() = default;
};

class IVfsEnumEntriesEx : public IVfsEnumEntries {
public:
  using IVfsEnumEntries::Find;
  using IVfsEnumEntries::Next;
  virtual bool Next(IVfsEntryExRef& AEntry) = 0;
  virtual bool Find(const std::string& AName, IVfsEntryExRef& AEntry, bool AAcceptNormalized) = 0;

protected:
  ~IVfsEnumEntriesEx() = default;
};

// The implementing object of an entry; nullptr for nullptr.
TVfsEntry* AsTVfsEntry(IVfsEntry* AEntry);

// ---------------------------------------------------------------------------
// Version control (no provider is attached on this platform)

class IVcsManager {
public:
  virtual bool OpenProject(TComponent* AOwner, IVfsEntry* AEntry) = 0;
  virtual void CloseProject(TComponent* AOwner, IVfsEntry* AEntry) = 0;
  virtual bool Add(TComponent* AOwner, IVfsEntry* AEntry, bool AFlag) = 0;
  virtual bool Add(TComponent* AOwner, TVfsEntryList& AEntries, bool AFlag) = 0;
  virtual bool CheckIn(TComponent* AOwner, IVfsEntry* AEntry, bool AFlag) = 0;
  virtual bool CheckIn(TComponent* AOwner, TVfsEntryList& AEntries, bool AFlag) = 0;
  virtual bool CheckOut(TComponent* AOwner, IVfsEntry* AEntry, bool AFlag) = 0;
  virtual bool CheckOut(TComponent* AOwner, TVfsEntryList& AEntries, bool AFlag) = 0;
  virtual bool Get(TComponent* AOwner, IVfsEntry* AEntry, bool AFlag) = 0;
  virtual bool Get(TComponent* AOwner, TVfsEntryList& AEntries, bool AFlag) = 0;
  virtual TVcsCapabilities GetCapabilities(TComponent* AOwner, IVfsEntry* AEntry) = 0;
  virtual bool Remove(TComponent* AOwner, IVfsEntry* AEntry, bool AFlag) = 0;
  virtual bool Remove(TComponent* AOwner, TVfsEntryList& AEntries, bool AFlag) = 0;
  virtual void RunApplication(TComponent* AOwner, TVfsEntryList& AEntries) = 0;
  virtual void ShowDiff(TComponent* AOwner, IVfsEntry* AEntry) = 0;
  virtual void ShowHistory(TComponent* AOwner, IVfsEntry* AEntry) = 0;
  virtual void ShowHistory(TComponent* AOwner, TVfsEntryList& AEntries) = 0;
  virtual void ShowProperties(TComponent* AOwner, IVfsEntry* AEntry) = 0;
  virtual bool UndoCheckOut(TComponent* AOwner, IVfsEntry* AEntry, bool AFlag) = 0;
  virtual bool UndoCheckOut(TComponent* AOwner, TVfsEntryList& AEntries, bool AFlag) = 0;

protected:
  ~IVcsManager() = default;
};

// ---------------------------------------------------------------------------
// The manager service. Registration of extended entry attributes is here;
// spec resolution, archive kinds, the content cache and change watches join
// it with the manager's resolution.

class IVfsManager {
protected:
  ~IVfsManager() = default;
};

class IVfsManagerEx : public IVfsManager {
public:
  virtual std::uint32_t RegisterExtendedFlagAttribute(const std::string& AName) = 0;
  virtual std::uint32_t RegisterExtendedIntegerAttribute(const std::string& AName) = 0;
  virtual std::uint32_t RegisterExtendedStringAttribute(const std::string& AName) = 0;
  virtual std::uint32_t RegisterExtendedCustomAttribute(const std::string& AName, std::uint32_t ASize) = 0;

protected:
  ~IVfsManagerEx() = default;
};

// The manager singleton, made on first use; neither reference keeps it alive.
IVfsManager* Vfs();
IVfsManagerEx* VfsEx();
// The version-control service (a process-wide object).
IVcsManager* Vcs();
// Frees the manager singleton (once, at program shutdown).
void ShutdownVfs();

// ---------------------------------------------------------------------------
// Errors

// A resource was asked for an operation it does not implement.
class EUnsupportedResourceOp : public EResourceError {
public:
  EUnsupportedResourceOp();
  explicit EUnsupportedResourceOp(std::string Message, int HelpContext = 0)
      : EResourceError(std::move(Message), HelpContext) {}
  VT_EXCEPTION_BODY(EUnsupportedResourceOp)
};

inline constexpr TVtResourceString SUnsupportedResourceOp{"vfsmain.sunsupportedresourceop",
                                                          "Container does not support requested file operation"};
inline constexpr TVtResourceString SVcsCheckedOut{"vfsmain.svcscheckedout", "checked out"};
inline constexpr TVtResourceString SVcsDeleted{"vfsmain.svcsdeleted", "deleted"};
inline constexpr TVtResourceString SVcsControlled{"vfsmain.svcscontrolled", "controlled"};

// ---------------------------------------------------------------------------
// Names

// Upper case code point by code point (simple mapping); bytes outside UTF-8
// sequences are kept, so this never fails and never changes their order.
std::string VfsUpperCase(std::string_view S);
// The composed form (NFC) of a UTF-8 name; any other name is its own form.
std::string VfsNormalizeName(std::string_view S);

// ---------------------------------------------------------------------------
// The sorted entry list

// True when AItem1 sorts after AItem2.
using TVfsEntrySortBiggerFunc = std::function<bool(IVfsEntry* AItem1, IVfsEntry* AItem2)>;

// An owning list of entry references (one per item) with a one-item lookup
// cache. Not locked: its owner serialises access. Sorting and lookups read
// the names of the items under the entry lock.
class TVfsEntryList {
public:
  TVfsEntryList() = default;
  TVfsEntryList(const TVfsEntryList&) = delete;
  TVfsEntryList& operator=(const TVfsEntryList&) = delete;
  virtual ~TVfsEntryList() = default;

  void Clear();
  // Clear, then copy the items in order.
  virtual void Assign(const TVfsEntryList& AOther);
  // Appends (keeps no order) and answers the index.
  int Add(IVfsEntry* AEntry);
  void Insert(int AIndex, IVfsEntry* AEntry);
  void Delete(int AIndex);
  // The former index, or -1.
  int Remove(IVfsEntry* AEntry);
  // Bad indexes raise EListError "List index (%d) out of bounds".
  IVfsEntry* Items(int AIndex) const;
  void SetItems(int AIndex, IVfsEntry* AEntry);
  int Count() const { return static_cast<int>(FItems.size()); }
  int Capacity() const { return static_cast<int>(FItems.capacity()); }
  void SetCapacity(int AValue);
  // By identity; -1 when absent.
  int IndexOf(IVfsEntry* AEntry);
  // Binary search by name in a sorted list: true with the index of the
  // item, or, when AAcceptNormalized, of an item equal up to normalization
  // and letter case; else false with the insertion point.
  bool Find(const std::string& AName, int& AIndex, bool AAcceptNormalized);
  void Sort();
  void Sort(const TVfsEntrySortBiggerFunc& ABigger);

  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool AValue);
  bool Sorted() const { return FSorted; }
  void SetSorted(bool AValue);

protected:
  void DropCache()
  {
    FCacheEntry = nullptr;
    FCacheIndex = -1;
  }

private:
  std::vector<IVfsEntryRef> FItems;
  bool FCaseSensitive = false;
  bool FSorted = false;
  // The last item looked up (an observer: the list holds the reference).
  IVfsEntry* FCacheEntry = nullptr;
  int FCacheIndex = -1;
};

// ---------------------------------------------------------------------------
// Comparison and helpers

// The order of sorted folder listings: upper-case normalized names, then the
// normalization form, then (case-sensitive) the exact names.
int SortCompareEntries(IVfsEntry* A, IVfsEntry* B, bool ACaseSensitive, PCompareEntriesDetails ADetails);
// Case-sensitive only when both parents are.
int SortCompareEntries(IVfsEntry* A, IVfsEntry* B);
// What SortCompareEntries reads of an entry, copied once (under one hold of
// the entry lock) for code that compares the same entries many times.
struct TVfsSortName {
  std::string Name;
  std::string Normalized;  // empty: the name is its own normalized form
  bool IsNormalized = false;
  const std::string& NormalizedRef() const { return Normalized.empty() ? Name : Normalized; }
};
TVfsSortName VfsSortNameOf(IVfsEntry* AEntry);
// SortCompareEntries' order over copied names.
int SortCompareNames(const TVfsSortName& A, const TVfsSortName& B, bool ACaseSensitive);

// The first entry of type etRoot up from AEntry (or the top); nil for nil.
IVfsEntryRef GetRootEntry(IVfsEntry* AEntry);
// The nearest common ancestor of A and of B's parent.
IVfsEntryRef GetMutualParent(IVfsEntry* A, IVfsEntry* B);
// Cuts the first '/'-separated component off APath and answers it.
std::string GetNextPathName(std::string& APath);
// Reads AEnum to its end: folders first, then logical name order.
TVfsEntryDynArray EntryEnumToArray(IVfsEnumEntries* AEnum, bool AContainersOnly);

std::string VcsStatusToStr(TVcsStatus AStatus);
std::string VfsLastModifiedToStr(IVfsEntry* AEntry, TVtLocaleDateStyle ADateStyle);

// Executable file names: the masks start as the usual program and library
// extensions.
void ExeFileMasksAdd(std::string_view AMasks);
bool IsExeFileType(std::string_view AName);

// The features and operations of the store an entry lies in: its parent's
// resource (a root's own), read under the entry lock; none without one.
TVfsResourceFeatures VfsStoreFeatures(IVfsEntry* AEntry);
TVfsResourceOperations VfsStoreOperations(IVfsEntry* AEntry);
