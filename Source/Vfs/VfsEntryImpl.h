// TVfsEntry: the one class behind every node of the virtual tree (roots,
// folders, files, links and link targets), the registry of extended entry
// attributes, the children list and the list of deleted entries.
//
// Ownership. An entry is reference counted by itself (TVfsRef); a child holds
// one reference on its parent, a folder one on each child through its
// children list, a link one on its target, and a root or an archive file owns
// its resource. A child removed from its folder while others still hold it is
// marked deleted and kept, uncounted, in the folder's deleted list, so that a
// later listing of the same name brings back the same object.
//
// Locking. One process-wide re-entrant lock guards every entry: each read of
// a value and each change of children, flags, sizes and attributes takes it,
// and entry operations call each other while holding it. A count that drops
// to zero does so only under the lock, and an entry leaves the deleted list
// under the lock before it is freed, so GetChild never revives an entry that
// is being freed.
//
// Notices. A change queues a notice: outside brackets it goes to the manager
// at once; inside BeginUpdate/EndUpdate, or while the parent is loading, the
// most significant one waits in the entry and is posted when the bracket
// closes; the first listing of a folder raises none for the children it
// makes, only the changes of those already there (reached by resolving a
// path through the folder), whose size or time the cache held.
//
// A child that sorts after the last one in its children list is placed at the
// end with one comparison (TVfsEntryList::Find); upper-case name order
// compares both names unit by unit without copies, and the program masks are a
// spinning lock of their own (VfsMain.cpp).
#pragma once

#include "VfsMain.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class TVfsEntryExList;
class TVfsDeletedEntryList;

// ---------------------------------------------------------------------------
// Extended attributes

// Binary values live in the entry's packed block (plain bytes only); string
// and interface values, and the owned objects (container data, resource), in
// typed slots beside it.
enum TVfsExAttrType : std::uint8_t { vatInterface, vatString, vatBinary, vatObject };

VT_DECLARE_EXCEPTION(EVfsAttributeError, EVtException)

// At most 32 attributes, each a bit of the entries' attribute masks. Only
// grows; registration takes a lock, reading sizes and kinds does not.
class TVfsAttributeRegistry {
public:
  // Registers the built-in attributes.
  TVfsAttributeRegistry();
  TVfsAttributeRegistry(const TVfsAttributeRegistry&) = delete;
  TVfsAttributeRegistry& operator=(const TVfsAttributeRegistry&) = delete;

  // The bit of the attribute of that name (compared without case), size and
  // kind; else a new one. Raises EVfsAttributeError when 32 are taken.
  std::uint32_t Register(const std::string& AName, std::uint32_t ASize, TVfsExAttrType AKind);
  // The registered size; 0 for an unknown bit.
  std::uint32_t Size(std::uint32_t ABit);
  // The bytes the attribute takes in an entry's block (binary kinds only).
  std::uint32_t BlockSize(int AIndex) const
  {
    return FBlockSizes[static_cast<std::size_t>(AIndex)].load(std::memory_order_relaxed);
  }
  TVfsExAttrType Kind(std::uint32_t ABit) const;
  // -1 for a bit nobody registered (or more than one bit).
  int IndexOf(std::uint32_t ABit) const;

private:
  struct TItem {
    std::string Key;  // the name, upper-cased
    std::uint32_t Size = 0;
    TVfsExAttrType Kind = vatBinary;
  };
  std::mutex FLock;
  std::array<TItem, 32> FItems;
  std::atomic<int> FCount{0};
  std::array<std::atomic<std::uint32_t>, 32> FBlockSizes{};
  std::array<std::atomic<TVfsExAttrType>, 32> FKinds{};
};

// The process-wide registry that entries use.
TVfsAttributeRegistry& VfsAttributeRegistry();

// Registration in the process-wide registry.
std::uint32_t RegisterVfsAttribute(const std::string& AName, std::uint32_t ASize, TVfsExAttrType AKind);
std::uint32_t RegisterVfsFlagAttribute(const std::string& AName);
std::uint32_t RegisterVfsInterfaceAttribute(const std::string& AName);
std::uint32_t RegisterVfsStringAttribute(const std::string& AName);
std::uint32_t RegisterVfsCustomAttribute(const std::string& AName, std::uint32_t ASize);
// The registered size; 0 for an unknown bit.
std::uint32_t GetVfsAttributeSize(std::uint32_t ABit);

// The built-in attributes, registered first and in this order.
inline constexpr std::uint32_t CONTAINER_ATTR = 1u << 0;          // object: TVfsContainerData
inline constexpr std::uint32_t RESOURCE_ATTR = 1u << 1;           // object: the owned resource
inline constexpr std::uint32_t INT64_SIZE_ATTR = 1u << 2;         // 8 bytes: a size of 2^31 or more
inline constexpr std::uint32_t INODE_ATTR = 1u << 3;              // 8 bytes
inline constexpr std::uint32_t PENDING_CHANGE_ATTR = 1u << 4;     // 3 bytes: TVfsPendingChangeRec
inline constexpr std::uint32_t LINKPATH_ATTR = 1u << 5;           // string
inline constexpr std::uint32_t LINKTARGET_ATTR = 1u << 6;         // interface: the target entry
inline constexpr std::uint32_t CRC32_ATTR = 1u << 7;              // 4 bytes
inline constexpr std::uint32_t CRC32_ERROR_ATTR = 1u << 8;        // flag
inline constexpr std::uint32_t EXE_VERSION_ATTR = 1u << 9;        // 8 bytes: TVfsVersion
inline constexpr std::uint32_t EXE_VERSION_ERROR_ATTR = 1u << 10; // flag
inline constexpr std::uint32_t VCSSTATUS_ATTR = 1u << 11;         // 2 bytes
inline constexpr std::uint32_t VCSVERSION_ATTR = 1u << 12;        // string
inline constexpr std::uint32_t NORMALIZED_NAME = 1u << 13;        // string, only when it differs from the name

// ---------------------------------------------------------------------------
// Entry state

enum TVfsEntryFlag : std::uint8_t {
  efMarkedForRemoval, efIsReadOnly, efIsEncrypted, efIsLoaded, efIsLoading, efNeedsReload, efIsLink, efIsExeType,
  efCaseSensitive, efIsLinkBroken, efIsLinkTarget, efLinkTypeChanged, efNeedsParentRefresh, efDeleted,
  // A child that was there when its folder's first listing began.
  efBeforeFirstLoad
};
using TVfsEntryFlags = TVtSet<TVfsEntryFlag>;

enum TVfsUpdatedContentAttribute : std::uint8_t { ucaCRC32, ucaExeVersion };
using TVfsUpdatedContentAttributes = TVtSet<TVfsUpdatedContentAttribute>;

// The value of "Pending Changes": the notice waiting for its bracket to close
// (ectNone when only attribute marks wait), the content attributes set in
// the current bracket, and those carried over by CloneFrom.
struct TVfsPendingChangeRec {
  std::uint8_t Change;
  std::uint8_t Updated;
  std::uint8_t Carried;
};
static_assert(sizeof(TVfsPendingChangeRec) == 3);

struct TVfsUnixAttrs {
  std::uint32_t Group = 0xFFFFFFFF;
  std::uint16_t Mode = 0;
  std::uint32_t Owner = 0xFFFFFFFF;
};

inline constexpr std::int32_t VFS_DOS_READONLY = 1;
inline constexpr std::int32_t VFS_DOS_DIRECTORY = 16;
inline constexpr std::int32_t VFS_DOS_NORMAL = 128;

// The children and load state of a container.
struct TVfsContainerData {
  TVfsContainerData() = default;
  TVfsContainerData(const TVfsContainerData&) = delete;
  TVfsContainerData& operator=(const TVfsContainerData&) = delete;
  ~TVfsContainerData();

  TVfsEntryExList* Children = nullptr;  // one list reference; made on first need
  std::unique_ptr<TVfsDeletedEntryList> Deleted;
  // Entries below that count as of unknown size, the folder itself included
  // until its first load.
  std::uint32_t UnknownSizes = 0;
  TDateTime LoadTime = 0;
  // Size changes of descendants collected while the folder loads.
  std::int64_t PendingSizeDelta = 0;
  TJob* LoadJob = nullptr;
};

// ---------------------------------------------------------------------------
// The entry lock

// The process-wide re-entrant lock of all entries.
void VfsEntryLock();
void VfsEntryUnlock();

class TVfsEntryLockGuard {
public:
  TVfsEntryLockGuard() { VfsEntryLock(); }
  ~TVfsEntryLockGuard() { VfsEntryUnlock(); }
  TVfsEntryLockGuard(const TVfsEntryLockGuard&) = delete;
  TVfsEntryLockGuard& operator=(const TVfsEntryLockGuard&) = delete;
};

// ---------------------------------------------------------------------------
// The entry

class TVfsEntry final : public IVfsEntryEx, public IVfsExtendedAttributes {
public:
  // A root over AResource (owned from now on), named by its root id.
  static TVfsRef<TVfsEntry> CreateRoot(std::unique_ptr<TVfsResource> AResource, const std::string& AName);
  // A child of AParent, born inside an update bracket with ectAdded pending.
  // Entries make their children through the manager (CreateEntry).
  // AMade, when given, is the object to use (from MakeUnattached with the
  // same parent, name and type).
  static TVfsRef<TVfsEntry> CreateChild(TVfsEntry* AParent, const std::string& AName, TVfsEntryType AType,
                                        TVfsRef<TVfsEntry> AMade = {});
  // The bare object of a child, made without the entry lock (an allocation,
  // and what its name tells: its composed form, whether it names a program)
  // and not yet part of the tree: CreateChild, under the lock, makes it one.
  // A listing makes the objects of a new folder's children before it takes
  // the lock; an object never used is freed as it is. ANoArchiveKind: the
  // maker found that no archive kind claims the name
  // (TVfsManager::ArchiveKindClaims), so CreateEntry does not look again.
  static TVfsRef<TVfsEntry> MakeUnattached(TVfsEntry* AParent, const std::string& AName, TVfsEntryType AType,
                                           bool ANoArchiveKind = false);
  // Whether the object was made knowing that no archive kind claims its name;
  // answered once (CreateEntry asks).
  bool TakeNoArchiveKind() { return std::exchange(FNoArchiveKind, false); }
  // GetChild; a new child is made of *AMade when it fits (AParent this,
  // AName, AType), which is then taken.
  IVfsEntryExRef GetChildUsing(const std::string& AName, TVfsEntryType AType, bool ABeginUpdate,
                               TVfsRef<TVfsEntry>* AMade);

  TVfsEntry(const TVfsEntry&) = delete;
  TVfsEntry& operator=(const TVfsEntry&) = delete;

  // IVfsInterface
  void AddRef() noexcept override;
  void Release() noexcept override;
  std::int32_t RefCount() const { return FRefCount.load(std::memory_order_relaxed); }

  // IVfsEntry
  std::string Name() override;
  std::string Spec() override;
  std::string LocalSpec() override;
  std::string LogSpec() override;
  std::string SchemeSpec() override;
  TVfsResource* Resource() override;
  TVfsResource* HostResource() override;
  IVfsEntryRef Parent() override;
  TVfsEntryType EntryType() override { return FEntryType; }
  bool IsFile() override { return FEntryType == etFile || FEntryType == etLink; }
  bool IsDir() override { return FEntryType == etRoot || FEntryType == etDir; }
  bool IsContainer() override;
  bool IsLink() override;
  bool IsLinkBroken() override;
  bool IsLinkRecursive(IVfsEntry* AEntry) override;
  bool IsReadOnly() override;
  bool IsEncrypted() override;
  bool IsDeleted() override;
  bool IsLocal() override;
  bool IsContentAvailable() override;
  bool CaseSensitive() override;
  bool NeedsParentRefresh() override;
  std::int32_t DosAttr() override;
  std::int64_t Inode() override;
  TDateTime LastModified() override;
  std::int64_t Size() override;
  std::uint32_t UnixGroup() override;
  std::uint16_t UnixMode() override;
  std::uint32_t UnixOwner() override;
  std::string LinkPath() override;
  TVcsStatus VcsStatus() override;
  std::string VcsVersion() override;
  TVfsGetAttribute GetCRC32(std::uint32_t& ACRC) override;
  TVfsGetAttribute GetExeVersion(TVfsVersion& AVersion) override;
  std::string NormalizedName() override;
  bool NameIsNormalized() override;
  IVfsExtendedAttributes& ExAttr() override { return *this; }
  // These two and the load-job bookkeeping below live with the jobs
  // (VfsJobs.cpp).
  TJob* EnumChildren(TJobContext* AContext, bool AResolveLinks) override;
  TJob* Refresh(TJobContext* AContext, bool ARecursive, TDateTime ASince) override;

  // IVfsEntryEx
  IVfsEntryExRef ParentEx() override;
  IVfsEntryExRef SetName(const std::string& AName, bool ABeginUpdate) override;
  void SetResource(std::unique_ptr<TVfsResource> AResource) override;
  bool IsLoaded() override;
  bool MarkedForRemoval() override;
  void SetCaseSensitive(bool AValue) override;
  void SetIsLink(bool AValue) override;
  void SetIsLinkBroken(bool AValue) override;
  void SetIsReadOnly(bool AValue) override;
  void SetIsEncrypted(bool AValue) override;
  void SetDosAttr(std::int32_t AValue) override;
  void SetLastModified(TDateTime AValue) override;
  void SetMarkedForRemoval(bool AValue) override;
  void SetSize(std::int64_t AValue) override;
  void SetInode(std::int64_t AValue) override;
  void SetUnixGroup(std::uint32_t AValue) override;
  void SetUnixMode(std::uint16_t AValue) override;
  void SetUnixOwner(std::uint32_t AValue) override;
  void SetLinkPath(const std::string& AValue) override;
  void SetVcsStatus(TVcsStatus AValue) override;
  void SetVcsVersion(const std::string& AValue) override;
  void ClearCRC32() override;
  void SetCRC32(std::uint32_t AValue) override;
  void SetCRC32Error() override;
  void ClearExeVersion() override;
  using IVfsEntryEx::SetExeVersion;
  void SetExeVersion(TVfsVersion AValue) override;
  void SetExeVersionError() override;
  void CloneFrom(IVfsEntryEx* ASource) override;
  void BeginLoad() override;
  void EndLoad(TVfsEndLoadOptions AOptions = {}) override;
  void BeginUpdate() override;
  void EndUpdate() override;
  void ContentChanged() override;
  void ClearChildren() override;
  IVfsEntryExRef LinkTarget() override;
  IVfsEntryExRef GetLinkTarget(TVfsEntryType AType, bool ABeginUpdate) override;
  bool IsLinkTarget() override;
  void SwitchLinkTargetType() override;
  IVfsEnumEntriesExRef EnumChildren(bool AResolveLinks) override;
  bool FindChild(const std::string& AName, IVfsEntryExRef& AChild, bool AAcceptNormalized) override;
  IVfsEntryExRef GetChild(const std::string& AName, TVfsEntryType AType, bool ABeginUpdate) override;
  void RemoveChild(IVfsEntryEx* AChild) override;
  void ForceReload(bool AContent) override;

  // IVfsExtendedAttributes
  bool GetFlagAttr(std::uint32_t AId) override;
  void SetFlagAttr(std::uint32_t AId, bool AValue) override;
  std::int32_t GetIntegerAttr(std::uint32_t AId) override;
  void SetIntegerAttr(std::uint32_t AId, std::int32_t AValue) override;
  std::string GetStringAttr(std::uint32_t AId) override;
  void SetStringAttr(std::uint32_t AId, const std::string& AValue) override;
  bool GetCustomAttr(std::uint32_t AId, void* ABuffer) override;
  void SetCustomAttr(std::uint32_t AId, const void* ABuffer) override;
  void ClearCustomAttr(std::uint32_t AId) override;

  // The folder's shared load job: the running one, else a new one for
  // AJob's context with AJob's priority (ARecursive applies to a new one).
  // AStarted, when given, says whether the job answered has begun listing
  // already: it may have read the folder before a change the caller knows of.
  TJob* CreateLoadJob(TJob* AJob, bool ARecursive, bool* AStarted = nullptr);
  // A pending AJob passes its priority on to a pending load job of its
  // context.
  void UpdateLoadJobPriority(TJob* AJob);
  // The load job AJob has ended (or is freed): it is no longer shared.
  void LoadCompleted(void* ASender, TJob* AJob);

  // Used inside the subsystem (all under the entry lock).
  void DeleteChild(int AIndex, bool ASilent);
  // Deletes every child (a root that is dropped).
  void DestroyRoot();
  bool IsLoading();
  bool Updating();
  TVfsEntryFlags Flags();
  std::int64_t GetRealSize();
  void SetRealSize(std::int64_t AValue);
  void ChildSizeChanged(std::int64_t AOldSize, std::int64_t ANewSize);
  void UpdateUnknownSizes(std::int32_t ADelta);
  // nullptr for an entry that is no container.
  TVfsContainerData* ContainerData();
  // The children list (nullptr when none); valid while the lock is held.
  TVfsEntryExList* Children();
  TVfsEntry* ParentEntry() const { return FParent; }

  // The name as stored and its composed form; valid while the lock is held.
  const std::string& NameRef() const { return FName; }
  const std::string& NormalizedNameRef();

  // Attribute primitives. HasAttr reads the mask without the lock.
  bool HasAttr(std::uint32_t ABit) const { return (FAttrMask.load(std::memory_order_acquire) & ABit) != 0; }
  bool GetAttr(std::uint32_t ABit, void* AValue);
  // The attribute's bytes, added zero-filled when absent.
  std::uint8_t* AddAttr(std::uint32_t ABit);
  void RemoveAttr(std::uint32_t ABit);
  // Removes every attribute not in AKeep, releasing strings and interfaces.
  void ClearAttrs(std::uint32_t AKeep = 0);

private:
  friend class TVfsDeletedEntryList;

  struct TSlots;

  TVfsEntry(const std::string& AName, TVfsEntry* AParent, TVfsEntryType AType);
  ~TVfsEntry();

  void InitRoot(std::unique_ptr<TVfsResource> AResource);
  void InitChild();
  void Reinitialize();

  bool HasFlag(TVfsEntryFlag AFlag) const { return FFlags.Contains(AFlag); }
  void SetFlag(TVfsEntryFlag AFlag, bool AValue);
  bool ParentLoading() const;
  TVfsResource* SpecResource();
  std::int64_t SizeLocked();
  std::uint32_t AttrOffset(std::uint32_t ABit) const;
  TSlots& Slots();
  std::string* StringSlot(std::uint32_t ABit, bool ACreate);
  TVfsRef<IVfsInterface>* InterfaceSlot(std::uint32_t ABit, bool ACreate);
  std::string GetStringValue(std::uint32_t ABit);
  void SetStringValue(std::uint32_t ABit, const std::string& AValue);
  TVfsEntry* LinkTargetEntry();
  void SetLinkTarget(TVfsEntry* ATarget);
  void UpdateNormalizedName();
  TVfsEntryExList* ChildrenChanging();
  TVfsEntryExList* EnsureChildren();

  // Notices.
  TVfsPendingChangeRec* PendingRec();
  void QueueChange(TVfsEntryChangeType AChange);
  void PostQueuedChanges();
  void InvalidateContentAttrs();
  void MarkContentAttrAsUpdated(TVfsUpdatedContentAttribute AAttr);
  void Notify(TVfsEntryChangeType AChange);

  // Ordered without gaps: a listing makes one entry per item.
  std::atomic<std::int32_t> FRefCount{1};  // 1 while being made; its maker adopts it
  std::int32_t FDosAttr = 0;
  std::string FName;
  TVfsEntry* FParent;  // one reference held; nullptr for a root
  TDateTime FLastModified = 0;
  std::unique_ptr<std::uint8_t[]> FAttrBlock;  // binary values in bit order
  std::unique_ptr<TSlots> FSlots;
  TVfsEntryFlags FFlags;
  std::int32_t FSize = 0;  // -1 unknown; 2^31 and more in INT64_SIZE_ATTR
  // One bit per present attribute; changed under the lock, except flag
  // attributes, which set and clear their bits by compare-and-swap.
  std::atomic<std::uint32_t> FAttrMask{0};
  std::uint32_t FAttrBlockSize = 0;
  TVfsUnixAttrs FUnixAttrs;
  const TVfsEntryType FEntryType;
  std::uint8_t FUpdateCount = 0;
  // MakeUnattached found the name its own composed form and the program
  // flag: InitChild need not.
  bool FNameFactsKnown = false;
  bool FNoArchiveKind = false;
};

// ---------------------------------------------------------------------------
// Children lists

// A folder's children: always sorted, with the folder's case sensitivity.
// Enumerators share it by its own count (changed only under the entry lock);
// the folder copies it before changing it while others hold it.
class TVfsEntryExList : public TVfsEntryList {
public:
  TVfsEntryExList() { SetSorted(true); }

  void Assign(const TVfsEntryList& AOther) override;
  IVfsEntryEx* ItemsEx(int AIndex) const { return static_cast<IVfsEntryEx*>(Items(AIndex)); }
  TVfsEntry* Entries(int AIndex) const { return AsTVfsEntry(Items(AIndex)); }

  void AddListRef() { ++FListRefCount; }
  // Frees the list with its last reference.
  void ReleaseListRef();
  int ListRefCount() const { return FListRefCount; }

private:
  int FListRefCount = 1;
};

// Entries removed from a folder while others held them, by key (the name,
// upper-cased when the folder is case-insensitive). The entries are not
// counted: an entry leaves the list (under the lock) before it is freed.
class TVfsDeletedEntryList {
public:
  explicit TVfsDeletedEntryList(bool ACaseSensitive) : FCaseSensitive(ACaseSensitive) {}

  // Replaces an older entry of the same key.
  void Add(TVfsEntry* AEntry);
  // Answers and removes the entry of that name when its type matches.
  TVfsEntry* GetEntry(const std::string& AName, TVfsEntryType AType);
  // Removes AEntry when the list holds this very object under its name.
  void Remove(TVfsEntry* AEntry);
  void SetCaseSensitive(bool AValue);
  int Count() const { return static_cast<int>(FItems.size()); }

private:
  std::string KeyOf(const std::string& AName) const;

  // Hashed: a folder of many held children goes at once (a refresh after
  // it was removed on disk), and each child leaves again when freed.
  std::unordered_map<std::string, TVfsEntry*> FItems;
  bool FCaseSensitive;
};
