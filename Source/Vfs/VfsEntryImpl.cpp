/*
 * Keeps a tree of file system entries in memory: a folder's listing is merged into the children it
 * already has, sizes are summed upward, and changes go out as notices through the manager. An
 * entry stores its rarer values as attributes, each one bit of a mask, with binary values packed
 * in a byte block and owned values in separate slots. One reentrant process-wide lock guards the
 * tree. Changes made between BeginUpdate and EndUpdate, or between BeginLoad and EndLoad of the
 * parent, collect in one pending record and go out as one notice at the end. GetChild finds,
 * revives or creates a child and clears its removal mark; EndLoad deletes the children that are
 * still marked.
 */
#include "VfsEntryImpl.h"

#include "VfsManagerImpl.h"
#include "VfsResource.h"
#include "VtException.h"
#include "VtThreads.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>

// ---------------------------------------------------------------------------
// The attribute registry

TVfsAttributeRegistry::TVfsAttributeRegistry()
{
  // The bit of an attribute is its place in this sequence: the first call returns 1, the eighth
  // (CRC32) returns 1 << 7 = 128. Moving or inserting a line changes the bits of those after it.
  Register("Container data", 0, vatObject);
  Register("Resource", 0, vatObject);
  Register("Int64 size", 8, vatBinary);
  Register("Inode", 8, vatBinary);
  Register("Pending Changes", sizeof(TVfsPendingChangeRec), vatBinary);
  Register("Link/Shortcut", sizeof(void*), vatString);
  Register("LinkTarget", sizeof(void*), vatInterface);
  Register("CRC32", 4, vatBinary);
  Register("CRC32 Error", 0, vatBinary);
  Register("Exe Version", sizeof(TVfsVersion), vatBinary);
  Register("Exe Version Error", 0, vatBinary);
  Register("VcsStatus", 2, vatBinary);
  Register("VcsVersion", sizeof(void*), vatString);
  Register("Name (Unicode Normalization Form C)", sizeof(void*), vatString);
}

// Registering the same name, size and kind again returns the bit it already has, and names compare
// without regard to case. The same name with another size or kind takes a new bit. Bits are not
// given back, so the 33rd different attribute throws.
std::uint32_t TVfsAttributeRegistry::Register(const std::string& AName, std::uint32_t ASize, TVfsExAttrType AKind)
{
  std::lock_guard lock(FLock);
  const int count = FCount.load(std::memory_order_relaxed);
  const std::string key = VfsUpperCase(AName);
  for (int i = 0; i < count; ++i) {
    const TItem& item = FItems[static_cast<std::size_t>(i)];
    if (item.Key == key && item.Size == ASize && item.Kind == AKind) return 1u << i;
  }
  if (count == 32)
    throw EVfsAttributeError("No room for the entry attribute \"" + AName + "\": 32 attributes are registered");
  FItems[static_cast<std::size_t>(count)] = {key, ASize, AKind};
  // Only binary values take room in an entry's byte block. Strings, interfaces and objects count
  // as 0 here although FItems keeps the size they were registered with, which is what Size
  // returns.
  FBlockSizes[static_cast<std::size_t>(count)].store(AKind == vatBinary ? ASize : 0, std::memory_order_relaxed);
  FKinds[static_cast<std::size_t>(count)].store(AKind, std::memory_order_relaxed);
  // The release store publishes the finished item: IndexOf loads the count with acquire, so a
  // reader that sees the new index also sees its block size and kind without taking FLock.
  FCount.store(count + 1, std::memory_order_release);
  return 1u << count;
}

std::uint32_t TVfsAttributeRegistry::Size(std::uint32_t ABit)
{
  const int index = IndexOf(ABit);
  if (index < 0) return 0;
  std::lock_guard lock(FLock);
  return FItems[static_cast<std::size_t>(index)].Size;
}

// A bit that is not registered reads as vatBinary, so a caller that must tell the two apart has to
// ask IndexOf as well.
TVfsExAttrType TVfsAttributeRegistry::Kind(std::uint32_t ABit) const
{
  const int index = IndexOf(ABit);
  return index < 0 ? vatBinary : FKinds[static_cast<std::size_t>(index)].load(std::memory_order_relaxed);
}

int TVfsAttributeRegistry::IndexOf(std::uint32_t ABit) const
{
  // Clearing the lowest set bit leaves 0 only for a single bit: 8 & 7 is 0 and gives index 3,
  // while 12 & 11 is 8, so a mask of two bits is refused with -1.
  if (ABit == 0 || (ABit & (ABit - 1)) != 0) return -1;
  const int index = __builtin_ctz(ABit);
  return index < FCount.load(std::memory_order_acquire) ? index : -1;
}

TVfsAttributeRegistry& VfsAttributeRegistry()
{
  // Built on first use, so code that registers attributes from static initialisers finds the
  // built-in ones already in place, whatever order the modules start in.
  static TVfsAttributeRegistry registry;
  return registry;
}

std::uint32_t RegisterVfsAttribute(const std::string& AName, std::uint32_t ASize, TVfsExAttrType AKind)
{
  return VfsAttributeRegistry().Register(AName, ASize, AKind);
}

std::uint32_t RegisterVfsFlagAttribute(const std::string& AName)
{
  return RegisterVfsAttribute(AName, 0, vatBinary);
}

std::uint32_t RegisterVfsInterfaceAttribute(const std::string& AName)
{
  return RegisterVfsAttribute(AName, sizeof(void*), vatInterface);
}

std::uint32_t RegisterVfsStringAttribute(const std::string& AName)
{
  return RegisterVfsAttribute(AName, sizeof(void*), vatString);
}

std::uint32_t RegisterVfsCustomAttribute(const std::string& AName, std::uint32_t ASize)
{
  return RegisterVfsAttribute(AName, ASize, vatBinary);
}

std::uint32_t GetVfsAttributeSize(std::uint32_t ABit)
{
  return VfsAttributeRegistry().Size(ABit);
}

// ---------------------------------------------------------------------------
// The entry lock

namespace {

// Folder sizes are sums of what stores report; a hostile listing can report
// sizes whose sum leaves 64 bits. The sum stops at the largest size instead
// (and never reaches INT64_MIN, so it can be negated).
std::int64_t EntrySizeSum(std::int64_t A, std::int64_t B)
{
  std::int64_t sum;
  if (!__builtin_add_overflow(A, B, &sum) && sum != INT64_MIN) return sum;
  // An overflow needs two operands of the same sign, so the sign of B alone tells which end was
  // passed: INT64_MAX + 1 stays INT64_MAX. A sum of exactly INT64_MIN also needs a negative B here
  // and becomes -INT64_MAX.
  return B > 0 ? INT64_MAX : -INT64_MAX;
}

// Held once by the thread whose depth went from 0 to 1; the nested levels
// of that thread only count, without touching the mutex.
TVtSpinningMutex& EntryMutex()
{
  static TVtSpinningMutex mutex;
  return mutex;
}

thread_local int tlsEntryLockDepth = 0;
// Resources of removed entries to finalise once this thread holds the lock
// no more: finalising closes connections and may wait for their threads,
// which may need the lock themselves.
thread_local std::vector<TVfsRef<TVfsEntry>> tlsFinalizeAfterUnlock;

}  // namespace

// Reentrant: a thread that already holds the lock only raises its depth. Each call needs its own
// VfsEntryUnlock.
void VfsEntryLock()
{
  if (tlsEntryLockDepth == 0) EntryMutex().lock();
  ++tlsEntryLockDepth;
}

// The outermost unlock also finalises the resources that DeleteChild put aside. That runs with the
// mutex released, so any method that takes the lock may run foreign Finalize code as it returns.
void VfsEntryUnlock()
{
  if (--tlsEntryLockDepth > 0) return;
  if (tlsFinalizeAfterUnlock.empty()) {
    EntryMutex().unlock();
    return;
  }
  std::vector<TVfsRef<TVfsEntry>> pending;
  // The list is emptied before the mutex is released because Finalize may lock and unlock again on
  // this thread. That inner unlock also reaches depth 0 and would otherwise walk the same list a
  // second time.
  pending.swap(tlsFinalizeAfterUnlock);
  EntryMutex().unlock();
  for (const TVfsRef<TVfsEntry>& entry : pending) {
    try {
      // The entry stays out of the tree; only SetResource replaces its resource.
      if (TVfsResource* resource = entry->Resource(); resource && !resource->Finalized()) resource->Finalize();
    } catch (...) {
      // One failing resource does not keep the others from being finalised, and nothing is thrown
      // out of the unlock.
      VtHandleApplicationException(entry.get(), std::current_exception());
    }
  }
}

// ---------------------------------------------------------------------------
// Container data and lists

TVfsContainerData::~TVfsContainerData()
{
  // The folder gives up only its own reference. An enumerator that still reads the list keeps it
  // alive.
  if (Children) Children->ReleaseListRef();
}

void TVfsEntryExList::Assign(const TVfsEntryList& AOther)
{
  Clear();
  // The case rule is taken over while the list is empty, so no entry is ever held under the wrong
  // rule.
  SetCaseSensitive(AOther.CaseSensitive());
  TVfsEntryList::Assign(AOther);
}

void TVfsEntryExList::ReleaseListRef()
{
  // The count changes under the entry lock because ChildrenChanging decides by it, under the same
  // lock, whether it may alter the list in place.
  TVfsEntryLockGuard lock;
  if (--FListRefCount == 0) delete this;
}

std::string TVfsDeletedEntryList::KeyOf(const std::string& AName) const
{
  return FCaseSensitive ? AName : VfsUpperCase(AName);
}

void TVfsDeletedEntryList::Add(TVfsEntry* AEntry)
{
  // The list holds plain pointers without a reference; TVfsEntry::Release takes an entry out
  // before it dies. If a second child of the same name is removed while the first is still held,
  // the newer one takes the place.
  FItems.insert_or_assign(KeyOf(AEntry->FName), AEntry);
}

TVfsEntry* TVfsDeletedEntryList::GetEntry(const std::string& AName, TVfsEntryType AType)
{
  const auto it = FItems.find(KeyOf(AName));
  // An entry of another type stays in the list: a removed file is not revived as a folder of the
  // same name.
  if (it == FItems.end() || it->second->FEntryType != AType) return nullptr;
  TVfsEntry* entry = it->second;
  FItems.erase(it);
  return entry;
}

void TVfsDeletedEntryList::Remove(TVfsEntry* AEntry)
{
  const auto it = FItems.find(KeyOf(AEntry->FName));
  // The pointer is compared as well as the name, since Add may have put a newer entry under this
  // key. The death of the older one must not remove the newer one.
  if (it != FItems.end() && it->second == AEntry) FItems.erase(it);
}

void TVfsDeletedEntryList::SetCaseSensitive(bool AValue)
{
  if (FCaseSensitive == AValue) return;
  FCaseSensitive = AValue;
  std::unordered_map<std::string, TVfsEntry*> items;
  items.swap(FItems);
  // The keys depend on the case rule, so they are all rebuilt. When case stops mattering, names
  // such as "Readme" and "README" fall on one key and only one of the two entries can still be
  // revived.
  for (const auto& item : items) Add(item.second);
}

// ---------------------------------------------------------------------------
// Enumeration

namespace {

// The children of a folder: Next reads a snapshot of the children list taken
// on first use, which the folder copies before changing it; Find reads the
// live list.
class TVfsEnumEntries final : public IVfsEnumEntriesEx {
public:
  TVfsEnumEntries(TVfsEntry* AFolder, bool AResolveLinks) : FFolder(AFolder), FResolveLinks(AResolveLinks) {}
  TVfsEnumEntries(const TVfsEnumEntries&) = delete;
  TVfsEnumEntries& operator=(const TVfsEnumEntries&) = delete;

  void AddRef() noexcept override { FRefCount.fetch_add(1, std::memory_order_relaxed); }
  void Release() noexcept override
  {
    if (FRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

  bool Next(IVfsEntryRef& AEntry) override
  {
    IVfsEntryExRef entry;
    const bool result = Next(entry);
    AEntry = std::move(entry);
    return result;
  }
  bool Next(IVfsEntryExRef& AEntry) override
  {
    TVfsEntryLockGuard lock;
    // The snapshot is taken at the first Next and not when the enumerator is made. Its list
    // reference is what makes ChildrenChanging copy the list before a change, so FIndex stays
    // valid even when children are deleted during the walk.
    if (!FSnapshot) {
      FSnapshot = FFolder->Children();
      if (FSnapshot) FSnapshot->AddListRef();
      else FSnapshot = new TVfsEntryExList;
    }
    if (FIndex >= FSnapshot->Count()) {
      AEntry = nullptr;
      return false;
    }
    AEntry = Resolve(FSnapshot->Entries(FIndex++));
    return true;
  }
  // Only the position goes back: a second pass reads the same snapshot, not the present children.
  void Reset() override { FIndex = 0; }
  bool Find(const std::string& AName, IVfsEntryRef& AEntry, bool AAcceptNormalized) override
  {
    IVfsEntryExRef entry;
    const bool result = Find(AName, entry, AAcceptNormalized);
    AEntry = std::move(entry);
    return result;
  }
  bool Find(const std::string& AName, IVfsEntryExRef& AEntry, bool AAcceptNormalized) override
  {
    TVfsEntryLockGuard lock;
    TVfsEntryExList* list = FFolder->Children();
    int index;
    if (!list || !list->Find(AName, index, AAcceptNormalized)) {
      AEntry = nullptr;
      return false;
    }
    AEntry = Resolve(list->Entries(index));
    return true;
  }

private:
  ~TVfsEnumEntries()
  {
    if (FSnapshot) FSnapshot->ReleaseListRef();
  }

  IVfsEntryEx* Resolve(TVfsEntry* AChild) const
  {
    if (FResolveLinks) {
      // The local reference ends with this return, so the plain pointer is good only under the
      // entry lock. Next and Find store it in a counted reference before they let go of the lock.
      if (IVfsEntryExRef target = AChild->LinkTarget()) return target.get();  // the link holds it
    }
    return AChild;
  }

  std::atomic<std::int32_t> FRefCount{0};
  const TVfsRef<TVfsEntry> FFolder;
  TVfsEntryExList* FSnapshot = nullptr;  // one list reference; under the entry lock
  const bool FResolveLinks;
  std::atomic<int> FIndex{0};
};

}  // namespace

// ---------------------------------------------------------------------------
// Construction and release

struct TVfsEntry::TSlots {
  // Values with destructors live here because the attribute block is moved about with memcpy and
  // memmove. The strings and interfaces are short lists searched by attribute bit.
  std::unique_ptr<TVfsContainerData> Container;
  std::unique_ptr<TVfsResource> Resource;
  std::vector<std::pair<std::uint32_t, std::string>> Strings;
  std::vector<std::pair<std::uint32_t, TVfsRef<IVfsInterface>>> Interfaces;
};

TVfsEntry* AsTVfsEntry(IVfsEntry* AEntry)
{
  // TVfsEntry is the one class that implements IVfsEntry.
  return static_cast<TVfsEntry*>(AEntry);
}

TVfsEntry::TVfsEntry(const std::string& AName, TVfsEntry* AParent, TVfsEntryType AType)
    : FName(AName), FParent(AParent), FEntryType(AType)
{
  // A child keeps its parent alive, and the parent's list keeps the child. This cycle is broken
  // only by taking the child out of the list, as ClearChildren does for a whole folder.
  if (FParent) FParent->AddRef();
}

TVfsEntry::~TVfsEntry()
{
  std::unique_ptr<TVfsResource> resource;
  {
    TVfsEntryLockGuard lock;
    // The resource is taken out before ClearAttrs, which would otherwise free it inside the lock.
    if (FSlots) resource = std::move(FSlots->Resource);
    ClearAttrs();
  }
  // A resource may wait for its connection threads, which may need the lock.
  resource.reset();
  if (FParent) FParent->Release();
}

TVfsRef<TVfsEntry> TVfsEntry::CreateRoot(std::unique_ptr<TVfsResource> AResource, const std::string& AName)
{
  auto root = TVfsRef<TVfsEntry>::Adopt(new TVfsEntry(AName, nullptr, etRoot));
  root->InitRoot(std::move(AResource));
  return root;
}

// Uses a prepared entry from MakeUnattached only if its parent, type and name are the ones asked
// for. Otherwise it is dropped and a new one is made, so a wrong guess costs only the work.
TVfsRef<TVfsEntry> TVfsEntry::CreateChild(TVfsEntry* AParent, const std::string& AName, TVfsEntryType AType,
                                          TVfsRef<TVfsEntry> AMade)
{
  TVfsRef<TVfsEntry> child = AMade && AMade->FParent == AParent && AMade->FEntryType == AType && AMade->FName == AName
                                 ? std::move(AMade)
                                 : TVfsRef<TVfsEntry>::Adopt(new TVfsEntry(AName, AParent, AType));
  child->InitChild();
  return child;
}

// Makes an entry ahead of time, without the lock and without telling the parent's list, its size
// sums or any listener. InitChild does those parts of the work that touch shared state.
TVfsRef<TVfsEntry> TVfsEntry::MakeUnattached(TVfsEntry* AParent, const std::string& AName, TVfsEntryType AType,
                                              bool ANoArchiveKind)
{
  TVfsRef<TVfsEntry> entry = TVfsRef<TVfsEntry>::Adopt(new TVfsEntry(AName, AParent, AType));
  entry->FNoArchiveKind = ANoArchiveKind;
  // No other thread sees the object yet. A name that is not its own composed
  // form is left to InitChild, which stores that form under the lock.
  if (VfsNormalizeName(AName) == AName) {
    entry->FNameFactsKnown = true;
    if (AType == etFile && IsExeFileType(AName)) entry->SetFlag(efIsExeType, true);
  }
  return entry;
}

void TVfsEntry::InitRoot(std::unique_ptr<TVfsResource> AResource)
{
  TVfsEntryLockGuard lock;
  // The features are read first because the next step moves the resource away. A root without a
  // resource counts as not case sensitive.
  const bool caseSensitive = AResource && AResource->Features().Contains(vrfCaseSensitive);
  if (AResource) {
    Slots().Resource = std::move(AResource);
    FAttrMask.fetch_or(RESOURCE_ATTR);
  }
  Slots().Container = std::make_unique<TVfsContainerData>();
  FAttrMask.fetch_or(CONTAINER_ATTR);
  // A folder that was never listed counts itself as one unknown size, so its Size is -1 and not 0.
  // The first successful EndLoad takes this one back.
  Slots().Container->UnknownSizes = 1;
  SetFlag(efCaseSensitive, caseSensitive);
  FSize = 0;
  FDosAttr = VFS_DOS_DIRECTORY;
  UpdateNormalizedName();
}

void TVfsEntry::InitChild()
{
  TVfsEntryLockGuard lock;
  // The entry starts inside an update bracket, so the notice queued next waits until the values
  // are filled in. Whoever creates the entry must close the bracket with EndUpdate.
  FUpdateCount = 1;
  QueueChange(ectAdded);
  if (IsDir()) {
    Slots().Container = std::make_unique<TVfsContainerData>();
    FAttrMask.fetch_or(CONTAINER_ATTR);
    // The case rule passes from parent to folder, so this needs a parent. A root goes through
    // InitRoot instead.
    SetFlag(efCaseSensitive, FParent->HasFlag(efCaseSensitive));
    FSize = 0;
    FDosAttr = VFS_DOS_DIRECTORY;
  } else {
    FSize = -1;
    FDosAttr = VFS_DOS_NORMAL;
  }
  if (!FNameFactsKnown) {
    UpdateNormalizedName();
    if (FEntryType == etFile && IsExeFileType(NormalizedNameRef())) SetFlag(efIsExeType, true);
  }
  FNameFactsKnown = false;
  // A new folder counts itself as unlisted, and the count rises in the folders above it too. A new
  // file starts with size -1 and is counted in its parent: a listed folder whose count was 0 goes
  // to 1 and reports -1 until the file's size is set.
  if (IsDir()) UpdateUnknownSizes(+1);
  else FParent->UpdateUnknownSizes(+1);
}

void TVfsEntry::AddRef() noexcept
{
  FRefCount.fetch_add(1, std::memory_order_relaxed);
}

void TVfsEntry::Release() noexcept
{
  // Only the last reference is dropped under the lock: a deleted entry can be
  // revived from its parent's deleted list (under the lock) until then.
  std::int32_t count = FRefCount.load(std::memory_order_relaxed);
  // While others hold the entry too, the count drops without the lock. A failed exchange reloads
  // count, so the loop notices when this becomes the last reference.
  while (count > 1)
    if (FRefCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel, std::memory_order_relaxed))
      return;
  {
    TVfsEntryLockGuard lock;
    // The count may have risen between the loop and the lock, when GetChildUsing revived the entry
    // from the deleted list. Then this is an ordinary release and the entry lives on.
    if (FRefCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (HasFlag(efDeleted) && FParent) {
      if (TVfsContainerData* data = FParent->ContainerData(); data && data->Deleted) data->Deleted->Remove(this);
    }
  }
  delete this;
}

// ---------------------------------------------------------------------------
// Attributes

TVfsEntry::TSlots& TVfsEntry::Slots()
{
  if (!FSlots) FSlots = std::make_unique<TSlots>();
  return *FSlots;
}

// Adds up the block sizes of the attributes present below ABit. With "Int64 size" and "Inode"
// present at 8 bytes each, CRC32 lies at offset 16; a string attribute below it adds 0. For an
// absent attribute the result is the place where it has to be inserted.
std::uint32_t TVfsEntry::AttrOffset(std::uint32_t ABit) const
{
  TVfsAttributeRegistry& registry = VfsAttributeRegistry();
  std::uint32_t offset = 0;
  for (std::uint32_t mask = FAttrMask.load(std::memory_order_relaxed) & (ABit - 1); mask; mask &= mask - 1)
    offset += registry.BlockSize(__builtin_ctz(mask));
  return offset;
}

// Leaves AValue untouched when the attribute is absent, and callers rely on that by presetting a
// default, as Inode does with -1. AValue must have room for the registered size of a binary
// attribute.
bool TVfsEntry::GetAttr(std::uint32_t ABit, void* AValue)
{
  TVfsEntryLockGuard lock;
  if (!HasAttr(ABit)) return false;
  const int index = VfsAttributeRegistry().IndexOf(ABit);
  const std::uint32_t size = index < 0 ? 0 : VfsAttributeRegistry().BlockSize(index);
  if (size > 0) std::memcpy(AValue, FAttrBlock.get() + AttrOffset(ABit), size);
  return true;
}

// Makes the attribute present, zero-filled if it is new, and returns its place in the block, or
// nullptr if it has no bytes. An existing value is kept. The pointer lasts only until the next
// binary attribute is added or removed, so callers fill it at once under the lock.
std::uint8_t* TVfsEntry::AddAttr(std::uint32_t ABit)
{
  TVfsEntryLockGuard lock;
  const int index = VfsAttributeRegistry().IndexOf(ABit);
  if (index < 0) throw EVfsAttributeError("Unregistered entry attribute " + std::to_string(ABit));
  const std::uint32_t size = VfsAttributeRegistry().BlockSize(index);
  const std::uint32_t offset = AttrOffset(ABit);
  if (!HasAttr(ABit)) {
    if (size > 0) {
      auto block = std::make_unique<std::uint8_t[]>(FAttrBlockSize + size);  // zero-filled
      if (FAttrBlock) {
        // The bytes before the offset stay and the rest moves up by size. Adding an 8-byte inode
        // between an 8-byte size and a 4-byte CRC32 makes 20 bytes: the size stays at 0, the inode
        // gets 8 and the CRC32 moves from 8 to 16.
        std::memcpy(block.get(), FAttrBlock.get(), offset);
        std::memcpy(block.get() + offset + size, FAttrBlock.get() + offset, FAttrBlockSize - offset);
      }
      FAttrBlock = std::move(block);
      FAttrBlockSize += size;
    }
    FAttrMask.fetch_or(ABit, std::memory_order_acq_rel);
  }
  return size > 0 ? FAttrBlock.get() + offset : nullptr;
}

// Removing an absent attribute does nothing. The dropped owners are declared after the guard and
// so die before it, still under the lock; this is why the destructor and SetResource take a
// resource out themselves first.
void TVfsEntry::RemoveAttr(std::uint32_t ABit)
{
  TVfsEntryLockGuard lock;
  if (!HasAttr(ABit)) return;
  TVfsAttributeRegistry& registry = VfsAttributeRegistry();
  // Values with owners leave their slots first and are released last, when
  // the entry is consistent again.
  TVfsRef<IVfsInterface> droppedInterface;
  std::unique_ptr<TVfsContainerData> droppedContainer;
  std::unique_ptr<TVfsResource> droppedResource;
  switch (registry.Kind(ABit)) {
  case vatBinary:
    if (const std::uint32_t size = registry.BlockSize(registry.IndexOf(ABit)); size > 0) {
      const std::uint32_t offset = AttrOffset(ABit);
      // Closes the gap, the reverse of AddAttr: taking 8 bytes at offset 8 out of 20 moves the
      // last 4 from 16 to 8. The allocation keeps its size until the block is empty, and
      // FAttrBlockSize tells how much of it is used.
      std::memmove(FAttrBlock.get() + offset, FAttrBlock.get() + offset + size, FAttrBlockSize - offset - size);
      FAttrBlockSize -= size;
      if (FAttrBlockSize == 0) FAttrBlock.reset();
    }
    break;
  case vatString:
    std::erase_if(FSlots->Strings, [ABit](const auto& slot) { return slot.first == ABit; });
    break;
  case vatInterface:
    for (auto it = FSlots->Interfaces.begin(); it != FSlots->Interfaces.end(); ++it) {
      if (it->first == ABit) {
        droppedInterface = std::move(it->second);
        FSlots->Interfaces.erase(it);
        break;
      }
    }
    break;
  case vatObject:
    if (ABit == CONTAINER_ATTR) droppedContainer = std::move(FSlots->Container);
    else if (ABit == RESOURCE_ATTR) droppedResource = std::move(FSlots->Resource);
    break;
  }
  FAttrMask.fetch_and(~ABit, std::memory_order_acq_rel);
}

void TVfsEntry::ClearAttrs(std::uint32_t AKeep)
{
  TVfsEntryLockGuard lock;
  // Strings and interfaces first, then the binary values, from the highest
  // bit down so that no value moves more than once.
  for (std::uint32_t mask = FAttrMask.load() & ~AKeep; mask;) {
    // The loop condition keeps mask above 0, which __builtin_clz needs, as its result for 0 is
    // undefined.
    const int index = 31 - __builtin_clz(mask);
    RemoveAttr(1u << index);
    mask &= ~(1u << index);
  }
}

// The pointer leads into a vector and is good only until the next string is added or removed, and
// only under the lock. Without ACreate an absent string gives nullptr.
std::string* TVfsEntry::StringSlot(std::uint32_t ABit, bool ACreate)
{
  if (HasAttr(ABit)) {
    for (auto& slot : FSlots->Strings)
      if (slot.first == ABit) return &slot.second;
  }
  if (!ACreate) return nullptr;
  AddAttr(ABit);
  return &Slots().Strings.emplace_back(ABit, std::string()).second;
}

TVfsRef<IVfsInterface>* TVfsEntry::InterfaceSlot(std::uint32_t ABit, bool ACreate)
{
  if (HasAttr(ABit)) {
    for (auto& slot : FSlots->Interfaces)
      if (slot.first == ABit) return &slot.second;
  }
  if (!ACreate) return nullptr;
  AddAttr(ABit);
  return &Slots().Interfaces.emplace_back(ABit, nullptr).second;
}

std::string TVfsEntry::GetStringValue(std::uint32_t ABit)
{
  TVfsEntryLockGuard lock;
  const std::string* slot = StringSlot(ABit, false);
  return slot ? *slot : std::string();
}

void TVfsEntry::SetStringValue(std::uint32_t ABit, const std::string& AValue)
{
  TVfsEntryLockGuard lock;
  // An empty string is stored as no attribute at all, so readers cannot tell an empty value from a
  // missing one.
  if (AValue.empty()) RemoveAttr(ABit);
  else *StringSlot(ABit, true) = AValue;
}

namespace {

// The typed accessors refuse a bit of another kind or size: a flag set on a
// binary attribute, or four bytes read from an eight-byte one, would read or
// write beside the value.
void VfsCheckAttr(std::uint32_t ABit, TVfsExAttrType AKind, int ABlockSize)
{
  // ABlockSize is the exact size demanded: 0 for a flag, 4 for an integer. A negative value skips
  // the size test, for strings and for custom values of any length. Unregistered bits and masks of
  // several bits also throw.
  TVfsAttributeRegistry& registry = VfsAttributeRegistry();
  const int index = registry.IndexOf(ABit);
  if (index < 0 || registry.Kind(ABit) != AKind ||
      (ABlockSize >= 0 && registry.BlockSize(index) != static_cast<std::uint32_t>(ABlockSize)))
    throw EVfsAttributeError("The entry attribute " + std::to_string(ABit) + " is of another kind");
}

}  // namespace

bool TVfsEntry::GetFlagAttr(std::uint32_t AId)
{
  return HasAttr(AId);
}

void TVfsEntry::SetFlagAttr(std::uint32_t AId, bool AValue)
{
  VfsCheckAttr(AId, vatBinary, 0);
  // A flag has no bytes in the block, so flipping its bit moves no other value and needs no lock.
  // The exchange loop keeps bits that another thread sets or clears in the mask meanwhile.
  std::uint32_t mask = FAttrMask.load(std::memory_order_relaxed);
  while (!FAttrMask.compare_exchange_weak(mask, AValue ? mask | AId : mask & ~AId, std::memory_order_acq_rel,
                                          std::memory_order_relaxed)) {
  }
}

std::int32_t TVfsEntry::GetIntegerAttr(std::uint32_t AId)
{
  VfsCheckAttr(AId, vatBinary, sizeof(std::int32_t));
  std::int32_t value = 0;
  GetAttr(AId, &value);
  return value;
}

void TVfsEntry::SetIntegerAttr(std::uint32_t AId, std::int32_t AValue)
{
  VfsCheckAttr(AId, vatBinary, sizeof(std::int32_t));
  TVfsEntryLockGuard lock;
  // Zero is stored by removing the attribute; GetIntegerAttr starts from 0 and so reads it back as
  // 0.
  if (AValue == 0) RemoveAttr(AId);
  else std::memcpy(AddAttr(AId), &AValue, sizeof AValue);
}

std::string TVfsEntry::GetStringAttr(std::uint32_t AId)
{
  VfsCheckAttr(AId, vatString, -1);
  return GetStringValue(AId);
}

void TVfsEntry::SetStringAttr(std::uint32_t AId, const std::string& AValue)
{
  VfsCheckAttr(AId, vatString, -1);
  SetStringValue(AId, AValue);
}

bool TVfsEntry::GetCustomAttr(std::uint32_t AId, void* ABuffer)
{
  VfsCheckAttr(AId, vatBinary, -1);
  return GetAttr(AId, ABuffer);
}

void TVfsEntry::SetCustomAttr(std::uint32_t AId, const void* ABuffer)
{
  VfsCheckAttr(AId, vatBinary, -1);
  TVfsEntryLockGuard lock;
  std::uint8_t* value = AddAttr(AId);
  // AddAttr gives nullptr for an attribute of size 0, which is then merely present. Otherwise
  // ABuffer must hold the full registered size.
  if (value) std::memcpy(value, ABuffer, VfsAttributeRegistry().BlockSize(VfsAttributeRegistry().IndexOf(AId)));
}

void TVfsEntry::ClearCustomAttr(std::uint32_t AId)
{
  VfsCheckAttr(AId, vatBinary, -1);
  RemoveAttr(AId);
}

// ---------------------------------------------------------------------------
// Reading

void TVfsEntry::SetFlag(TVfsEntryFlag AFlag, bool AValue)
{
  if (AValue) FFlags.Include(AFlag);
  else FFlags.Exclude(AFlag);
}

TVfsEntryFlags TVfsEntry::Flags()
{
  TVfsEntryLockGuard lock;
  return FFlags;
}

bool TVfsEntry::ParentLoading() const
{
  return FParent && FParent->HasFlag(efIsLoading);
}

std::string TVfsEntry::Name()
{
  TVfsEntryLockGuard lock;
  return FName;
}

const std::string& TVfsEntry::NormalizedNameRef()
{
  // A normalized form is stored only where it differs from FName. The reference points into the
  // entry, so it must be used under the lock and before the name changes.
  const std::string* normalized = StringSlot(NORMALIZED_NAME, false);
  return normalized ? *normalized : FName;
}

std::string TVfsEntry::NormalizedName()
{
  TVfsEntryLockGuard lock;
  return NormalizedNameRef();
}

bool TVfsEntry::NameIsNormalized()
{
  return HasAttr(NORMALIZED_NAME);
}

void TVfsEntry::UpdateNormalizedName()
{
  std::string normalized = VfsNormalizeName(FName);
  SetStringValue(NORMALIZED_NAME, normalized == FName ? std::string() : normalized);
}

TVfsResource* TVfsEntry::Resource()
{
  TVfsEntryLockGuard lock;
  // The nearest resource at or above the entry wins, so an archive file that has one of its own
  // finds that one and not its folder's. The pointer is borrowed: SetResource can end its life.
  for (TVfsEntry* e = this; e; e = e->FParent)
    if (e->HasAttr(RESOURCE_ATTR)) return e->FSlots->Resource.get();
  return nullptr;
}

TVfsResource* TVfsEntry::HostResource()
{
  // The resource the entry lies in, not one it may carry itself. For an opened archive file this
  // is the store that holds the file; only an entry without a parent answers with its own.
  return FParent ? FParent->Resource() : Resource();
}

TVfsResource* TVfsEntry::SpecResource()
{
  // A file is named by the store that holds it even when it carries a resource of its own, while a
  // folder with a resource is named by that resource.
  return IsFile() && FParent ? FParent->Resource() : Resource();
}

std::string TVfsEntry::Spec()
{
  TVfsResource* resource = SpecResource();
  return resource ? resource->GetSpec(this) : std::string();
}

std::string TVfsEntry::LocalSpec()
{
  TVfsResource* resource = SpecResource();
  if (!resource) throw EUnsupportedResourceOp();
  return resource->GetLocalSpec(this);
}

std::string TVfsEntry::LogSpec()
{
  TVfsResource* resource = SpecResource();
  return resource ? resource->GetLogSpec(static_cast<IVfsEntry*>(this)) : std::string();
}

std::string TVfsEntry::SchemeSpec()
{
  TVfsResource* resource = SpecResource();
  return resource ? resource->GetSchemeSpec(this) : std::string();
}

IVfsEntryRef TVfsEntry::Parent()
{
  return FParent;
}

IVfsEntryExRef TVfsEntry::ParentEx()
{
  return FParent;
}

bool TVfsEntry::IsContainer()
{
  return IsDir() || HasAttr(RESOURCE_ATTR);
}

bool TVfsEntry::IsLink()
{
  TVfsEntryLockGuard lock;
  return FEntryType == etLink || HasFlag(efIsLink) || HasFlag(efIsLinkTarget);
}

bool TVfsEntry::IsLinkBroken()
{
  TVfsEntryLockGuard lock;
  return HasFlag(efIsLinkBroken);
}

bool TVfsEntry::IsLinkTarget()
{
  TVfsEntryLockGuard lock;
  return HasFlag(efIsLinkTarget);
}

bool TVfsEntry::IsReadOnly()
{
  TVfsEntryLockGuard lock;
  return HasFlag(efIsReadOnly) || (FDosAttr & VFS_DOS_READONLY) != 0;
}

bool TVfsEntry::IsEncrypted()
{
  TVfsEntryLockGuard lock;
  return HasFlag(efIsEncrypted);
}

bool TVfsEntry::IsDeleted()
{
  TVfsEntryLockGuard lock;
  return HasFlag(efDeleted);
}

bool TVfsEntry::IsLoaded()
{
  TVfsEntryLockGuard lock;
  // A folder marked by ForceReload counts as not loaded although its old children are still
  // listed.
  return HasFlag(efIsLoaded) && !HasFlag(efNeedsReload);
}

bool TVfsEntry::IsLoading()
{
  TVfsEntryLockGuard lock;
  return HasFlag(efIsLoading);
}

bool TVfsEntry::Updating()
{
  TVfsEntryLockGuard lock;
  return FUpdateCount > 0;
}

bool TVfsEntry::MarkedForRemoval()
{
  TVfsEntryLockGuard lock;
  return HasFlag(efMarkedForRemoval);
}

bool TVfsEntry::CaseSensitive()
{
  TVfsEntryLockGuard lock;
  return HasFlag(efCaseSensitive);
}

bool TVfsEntry::NeedsParentRefresh()
{
  TVfsEntryLockGuard lock;
  return HasFlag(efNeedsParentRefresh);
}

bool TVfsEntry::IsLocal()
{
  TVfsResource* host = HostResource();
  return host && host->IsLocal();
}

bool TVfsEntry::IsContentAvailable()
{
  if (FEntryType == etLink) return true;
  if (!IsFile() || !FParent) return false;
  TVfsResource* resource = FParent->Resource();
  return resource && resource->IsFileContentAvailable();
}

std::int32_t TVfsEntry::DosAttr()
{
  TVfsEntryLockGuard lock;
  return FDosAttr;
}

std::int64_t TVfsEntry::Inode()
{
  std::int64_t inode = -1;
  GetAttr(INODE_ATTR, &inode);
  return inode;
}

TDateTime TVfsEntry::LastModified()
{
  TVfsEntryLockGuard lock;
  return FLastModified;
}

// The size as stored: for a folder it is the sum known so far, even while Size reports -1. The
// attribute wins when present, because FSize is then out of date.
std::int64_t TVfsEntry::GetRealSize()
{
  TVfsEntryLockGuard lock;
  std::int64_t size;
  return GetAttr(INT64_SIZE_ATTR, &size) ? size : FSize;
}

void TVfsEntry::SetRealSize(std::int64_t AValue)
{
  TVfsEntryLockGuard lock;
  // Sizes up to 2147483647 fit the 32-bit field and cost nothing extra. From 2147483648 on the
  // entry gains an 8-byte attribute, which is removed again when the size shrinks below that.
  if (AValue >= std::int64_t(1) << 31) {
    std::memcpy(AddAttr(INT64_SIZE_ATTR), &AValue, sizeof AValue);
  } else {
    RemoveAttr(INT64_SIZE_ATTR);
    // Sizes below -1 do not occur; they would not fit the field.
    FSize = static_cast<std::int32_t>(AValue < -1 ? -1 : AValue);
  }
}

std::int64_t TVfsEntry::SizeLocked()
{
  if (IsDir()) {
    const TVfsContainerData* data = ContainerData();
    // A folder's sum is complete only when nothing beneath it is unknown or unlisted; until then
    // its size reads as unknown.
    if (data && data->UnknownSizes != 0) return -1;
  }
  return GetRealSize();
}

std::int64_t TVfsEntry::Size()
{
  TVfsEntryLockGuard lock;
  return SizeLocked();
}

std::uint32_t TVfsEntry::UnixGroup()
{
  TVfsEntryLockGuard lock;
  return FUnixAttrs.Group;
}

std::uint16_t TVfsEntry::UnixMode()
{
  TVfsEntryLockGuard lock;
  return FUnixAttrs.Mode;
}

std::uint32_t TVfsEntry::UnixOwner()
{
  TVfsEntryLockGuard lock;
  return FUnixAttrs.Owner;
}

std::string TVfsEntry::LinkPath()
{
  return GetStringValue(LINKPATH_ATTR);
}

TVcsStatus TVfsEntry::VcsStatus()
{
  std::uint16_t bits = 0;
  GetAttr(VCSSTATUS_ATTR, &bits);
  return TVcsStatus::FromBits(bits);
}

std::string TVfsEntry::VcsVersion()
{
  return GetStringValue(VCSVERSION_ATTR);
}

TVfsGetAttribute TVfsEntry::GetCRC32(std::uint32_t& ACRC)
{
  TVfsEntryLockGuard lock;
  ACRC = 0;
  if (HasAttr(CRC32_ERROR_ATTR)) return gaError;
  if (GetAttr(CRC32_ATTR, &ACRC)) return gaValid;
  // The CRC32 of no data is 0, the value ACRC already has, so an empty file has a valid one
  // without being read.
  return SizeLocked() == 0 ? gaValid : gaNotAvailable;
}

TVfsGetAttribute TVfsEntry::GetExeVersion(TVfsVersion& AVersion)
{
  TVfsEntryLockGuard lock;
  AVersion = NIL_VERSION;
  if (HasAttr(EXE_VERSION_ERROR_ATTR)) return gaError;
  if (GetAttr(EXE_VERSION_ATTR, &AVersion)) return gaValid;
  // A file whose type carries no version has a known answer, NIL_VERSION. Only an executable type
  // still has something to find out.
  return HasFlag(efIsExeType) ? gaNotAvailable : gaValid;
}

TVfsContainerData* TVfsEntry::ContainerData()
{
  return HasAttr(CONTAINER_ATTR) ? FSlots->Container.get() : nullptr;
}

TVfsEntryExList* TVfsEntry::Children()
{
  TVfsContainerData* data = ContainerData();
  return data ? data->Children : nullptr;
}

// Tells whether a folder reached through a link is one of the folders it lies in, by comparing
// inodes on the way up. AEntry is the last one compared; with nullptr the walk goes on to the
// root.
bool TVfsEntry::IsLinkRecursive(IVfsEntry* AEntry)
{
  TVfsEntryLockGuard lock;
  if (!HasFlag(efIsLinkTarget) || !IsDir()) return false;
  // An unknown inode matches nothing: stores without inodes have no loops
  // that this test could see.
  const std::int64_t inode = Inode();
  if (inode == -1) return false;
  const TVfsEntry* stop = AsTVfsEntry(AEntry);
  for (TVfsEntry* e = FParent; e; e = e->FParent) {
    if (e->Inode() == inode) return true;
    if (e == stop) return false;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Notices

namespace {

bool VfsGetPending(TVfsEntry* AEntry, TVfsPendingChangeRec& ARec)
{
  return AEntry->GetAttr(PENDING_CHANGE_ATTR, &ARec);
}

void VfsPutPending(TVfsEntry* AEntry, const TVfsPendingChangeRec& ARec)
{
  std::memcpy(AEntry->AddAttr(PENDING_CHANGE_ATTR), &ARec, sizeof ARec);
}

}  // namespace

void TVfsEntry::Notify(TVfsEntryChangeType AChange)
{
  VfsManager()->EntryChanged(this, AChange);
}

// Sends the change now, or merges it into the pending record while a bracket is open or the parent
// is loading.
void TVfsEntry::QueueChange(TVfsEntryChangeType AChange)
{
  TVfsEntryLockGuard lock;
  TVfsPendingChangeRec rec{};
  const bool pending = VfsGetPending(this, rec);
  if (pending && rec.Carried != 0) {
    // Values carried over by CloneFrom are protected only until something else changes. After that
    // they may no longer describe the content, so the next content change may clear them.
    rec.Carried = 0;
    VfsPutPending(this, rec);
  }
  // A folder's first listing raises no notices for the children it makes.
  if (FParent && FParent->HasFlag(efIsLoading) && !FParent->HasFlag(efIsLoaded) && !HasFlag(efBeforeFirstLoad))
    return;
  if (FUpdateCount > 0 || ParentLoading()) {
    // One record holds one change and the lower value wins. Metadata followed by content leaves
    // content; an added entry whose size is then set is still announced as added.
    if (!pending || rec.Change == ectNone || rec.Change > AChange) {
      rec.Change = AChange;
      VfsPutPending(this, rec);
    }
    return;
  }
  if (pending && rec.Change != ectNone) return;  // goes out when its bracket closes
  // Changes below ectChangeMetadata affect the content, so the cached CRC and version go first and
  // listeners called by Notify do not read old ones.
  if (AChange < ectChangeMetadata) InvalidateContentAttrs();
  Notify(AChange);
  RemoveAttr(PENDING_CHANGE_ATTR);
}

void TVfsEntry::PostQueuedChanges()
{
  TVfsEntryLockGuard lock;
  // Both conditions may hold at once: EndUpdate inside a listing leaves the record to EndLoad, and
  // EndLoad leaves it to an entry whose own bracket is still open.
  if (FUpdateCount > 0 || ParentLoading()) return;
  TVfsPendingChangeRec rec;
  if (!VfsGetPending(this, rec)) return;
  // A record without a notice only kept attribute marks for its bracket.
  if (rec.Change != ectNone) {
    const auto change = static_cast<TVfsEntryChangeType>(rec.Change);
    if (change < ectChangeMetadata) InvalidateContentAttrs();
    Notify(change);
  }
  RemoveAttr(PENDING_CHANGE_ATTR);
}

void TVfsEntry::InvalidateContentAttrs()
{
  TVfsPendingChangeRec rec{};
  VfsGetPending(this, rec);
  // Values set in this same bracket describe the new content and stay. If a CRC was set along with
  // the new size but no version, the CRC survives and the old version is removed.
  const auto kept = TVfsUpdatedContentAttributes::FromBits(rec.Updated | rec.Carried);
  if (!kept.Contains(ucaCRC32)) {
    RemoveAttr(CRC32_ATTR);
    RemoveAttr(CRC32_ERROR_ATTR);
  }
  if (!kept.Contains(ucaExeVersion)) {
    RemoveAttr(EXE_VERSION_ATTR);
    RemoveAttr(EXE_VERSION_ERROR_ATTR);
  }
}

void TVfsEntry::MarkContentAttrAsUpdated(TVfsUpdatedContentAttribute AAttr)
{
  TVfsPendingChangeRec rec{};
  VfsGetPending(this, rec);
  // The mark lives in the pending record, which may be created just for it and then holds no
  // change to announce.
  rec.Updated = static_cast<std::uint8_t>(TVfsUpdatedContentAttributes::FromBits(rec.Updated).Include(AAttr).Bits());
  VfsPutPending(this, rec);
}

void TVfsEntry::BeginUpdate()
{
  TVfsEntryLockGuard lock;
  if (FUpdateCount++ == 0) {
    // Opening the outermost bracket puts the link's target on trial. GetLinkTarget lifts the mark;
    // if nobody asks for the target before EndUpdate, it is dropped. During a listing BeginLoad
    // and EndLoad do the same.
    if (TVfsEntry* target = LinkTargetEntry(); target && !ParentLoading()) target->SetFlag(efMarkedForRemoval, true);
  }
}

void TVfsEntry::EndUpdate()
{
  TVfsEntryLockGuard lock;
  // A surplus call finds the count at 0 and is ignored, so the count does not go negative.
  if (FUpdateCount == 0 || --FUpdateCount > 0) return;
  PostQueuedChanges();
  if (!ParentLoading()) {
    if (TVfsEntry* target = LinkTargetEntry(); target && target->HasFlag(efMarkedForRemoval)) SetLinkTarget(nullptr);
  }
}

void TVfsEntry::ContentChanged()
{
  TVfsEntryLockGuard lock;
  if (TVfsResource* resource = Resource(); resource && resource->Features().Contains(vrfPostOpRefresh))
    SetFlag(efNeedsParentRefresh, true);
  QueueChange(ectChangeContent);
}

// ---------------------------------------------------------------------------
// Writing

void TVfsEntry::SetIsLink(bool AValue)
{
  TVfsEntryLockGuard lock;
  if (HasFlag(efIsLink) == AValue) return;
  SetFlag(efIsLink, AValue);
  QueueChange(ectChangeMetadata);
}

void TVfsEntry::SetIsLinkBroken(bool AValue)
{
  TVfsEntryLockGuard lock;
  if (HasFlag(efIsLinkBroken) != AValue) {
    SetFlag(efIsLinkBroken, AValue);
    QueueChange(ectChangeMetadata);
  }
  // A broken link has no target, so the target is dropped even when the flag was already set.
  if (AValue) SetLinkTarget(nullptr);
}

void TVfsEntry::SetIsReadOnly(bool AValue)
{
  TVfsEntryLockGuard lock;
  if (HasFlag(efIsReadOnly) == AValue) return;
  SetFlag(efIsReadOnly, AValue);
  QueueChange(ectChangeMetadata);
}

void TVfsEntry::SetIsEncrypted(bool AValue)
{
  TVfsEntryLockGuard lock;
  if (HasFlag(efIsEncrypted) == AValue) return;
  SetFlag(efIsEncrypted, AValue);
  QueueChange(ectChangeMetadata);
}

void TVfsEntry::SetMarkedForRemoval(bool AValue)
{
  TVfsEntryLockGuard lock;
  SetFlag(efMarkedForRemoval, AValue);
}

void TVfsEntry::SetDosAttr(std::int32_t AValue)
{
  // The value is brought to one form so that equal states compare equal: folders always carry the
  // directory bit, 0 becomes VFS_DOS_NORMAL, and the normal bit stands only alone. Read-only
  // together with normal is stored as read-only.
  if (IsDir()) AValue |= VFS_DOS_DIRECTORY;
  if (AValue == 0) AValue = VFS_DOS_NORMAL;
  if (AValue != VFS_DOS_NORMAL) AValue &= ~VFS_DOS_NORMAL;
  TVfsEntryLockGuard lock;
  if (FDosAttr == AValue) return;
  FDosAttr = AValue;
  QueueChange(ectChangeMetadata);
}

void TVfsEntry::SetLastModified(TDateTime AValue)
{
  TVfsEntryLockGuard lock;
  const TDateTime old = FLastModified;
  if (old == AValue) return;
  FLastModified = AValue;
  // A store that keeps dates without times reports midnight: a time on the
  // same or the neighbouring day is the same moment, seen in more detail.
  bool metadata = false;
  // The whole part counts days. Going from 100.0 to 100.6 or 101.3 is a difference of at most one
  // day and only metadata if the store truncates times; going to 102.5 is a content change.
  if (IsMidnight(old) && std::fabs(std::floor(AValue) - std::floor(old)) <= 1 && FParent) {
    TVfsResource* resource = FParent->Resource();
    metadata = resource && resource->Features().Contains(vrfTruncTimes);
  }
  QueueChange(metadata ? ectChangeMetadata : ectChangeContent);
}

void TVfsEntry::SetSize(std::int64_t AValue)
{
  // A folder's size is the sum of its children and cannot be set from outside.
  if (IsDir()) return;
  TVfsEntryLockGuard lock;
  const std::int64_t old = GetRealSize();
  if (old == AValue) return;
  SetRealSize(AValue);
  // Link targets and removed entries are not part of the folder's sum, so their sizes must not
  // change it.
  if (FParent && !HasFlag(efIsLinkTarget) && !HasFlag(efDeleted)) FParent->ChildSizeChanged(old, AValue);
  // Learning a size that was unknown says nothing new about the content; only a change from one
  // known size to another does.
  QueueChange(old == -1 ? ectChangeMetadata : ectChangeContent);
}

void TVfsEntry::SetInode(std::int64_t AValue)
{
  TVfsEntryLockGuard lock;
  if (AValue == -1) RemoveAttr(INODE_ATTR);
  else std::memcpy(AddAttr(INODE_ATTR), &AValue, sizeof AValue);
}

void TVfsEntry::SetUnixGroup(std::uint32_t AValue)
{
  TVfsEntryLockGuard lock;
  if (FUnixAttrs.Group == AValue) return;
  FUnixAttrs.Group = AValue;
  QueueChange(ectChangeMetadata);
}

void TVfsEntry::SetUnixMode(std::uint16_t AValue)
{
  TVfsEntryLockGuard lock;
  if (FUnixAttrs.Mode == AValue) return;
  FUnixAttrs.Mode = AValue;
  QueueChange(ectChangeMetadata);
}

void TVfsEntry::SetUnixOwner(std::uint32_t AValue)
{
  TVfsEntryLockGuard lock;
  if (FUnixAttrs.Owner == AValue) return;
  FUnixAttrs.Owner = AValue;
  QueueChange(ectChangeMetadata);
}

void TVfsEntry::SetLinkPath(const std::string& AValue)
{
  TVfsEntryLockGuard lock;
  if (GetStringValue(LINKPATH_ATTR) == AValue) return;
  SetStringValue(LINKPATH_ATTR, AValue);
  QueueChange(ectChangeMetadata);
}

void TVfsEntry::SetVcsStatus(TVcsStatus AValue)
{
  TVfsEntryLockGuard lock;
  if (VcsStatus() == AValue) return;
  if (AValue.Empty()) {
    RemoveAttr(VCSSTATUS_ATTR);
  } else {
    const auto bits = static_cast<std::uint16_t>(AValue.Bits());
    std::memcpy(AddAttr(VCSSTATUS_ATTR), &bits, sizeof bits);
  }
  QueueChange(ectChangeMetadata);
}

void TVfsEntry::SetVcsVersion(const std::string& AValue)
{
  TVfsEntryLockGuard lock;
  if (GetStringValue(VCSVERSION_ATTR) == AValue) return;
  SetStringValue(VCSVERSION_ATTR, AValue);
  QueueChange(ectChangeMetadata);
}

void TVfsEntry::SetResource(std::unique_ptr<TVfsResource> AResource)
{
  // The old resource is freed after the lock is given back: it may wait for
  // its connection threads, which may need the lock.
  std::unique_ptr<TVfsResource> old;
  TVfsEntryLockGuard lock;
  // Moving the resource out first leaves RemoveAttr an empty slot. The variable old is declared
  // before the guard and therefore dies after it.
  if (HasAttr(RESOURCE_ATTR)) old = std::move(FSlots->Resource);
  RemoveAttr(RESOURCE_ATTR);
  const bool caseSensitive = AResource && AResource->Features().Contains(vrfCaseSensitive);
  if (AResource) {
    AddAttr(RESOURCE_ATTR);
    Slots().Resource = std::move(AResource);
  }
  if (!HasAttr(CONTAINER_ATTR)) {
    AddAttr(CONTAINER_ATTR);
    Slots().Container = std::make_unique<TVfsContainerData>();
  }
  // Last, when the container exists, so that existing children and the deleted list take over the
  // new store's case rule.
  SetCaseSensitive(caseSensitive);
}

void TVfsEntry::SetCaseSensitive(bool AValue)
{
  TVfsEntryLockGuard lock;
  SetFlag(efCaseSensitive, AValue);
  TVfsContainerData* data = ContainerData();
  if (!data) return;
  // The list must go through ChildrenChanging, since an enumerator may be in the middle of it and
  // would lose its place if the order changed.
  if (data->Children && data->Children->CaseSensitive() != AValue) ChildrenChanging()->SetCaseSensitive(AValue);
  if (data->Deleted) data->Deleted->SetCaseSensitive(AValue);
}

// ---------------------------------------------------------------------------
// Cached content attributes

void TVfsEntry::SetCRC32(std::uint32_t AValue)
{
  TVfsEntryLockGuard lock;
  const bool bracket = FUpdateCount > 0 || ParentLoading();
  // The mark is set even when the value turns out to be the same. Without it a content change
  // pending in this bracket would clear a CRC that has just been confirmed.
  if (bracket) MarkContentAttrAsUpdated(ucaCRC32);
  std::uint32_t old;
  const bool hadValue = GetAttr(CRC32_ATTR, &old);
  if (!HasAttr(CRC32_ERROR_ATTR) && hadValue && old == AValue) return;
  RemoveAttr(CRC32_ERROR_ATTR);
  std::memcpy(AddAttr(CRC32_ATTR), &AValue, sizeof AValue);
  // A first CRC computed outside any bracket is no change of the entry.
  if (bracket || hadValue) QueueChange(ectChangeMetadata);
}

void TVfsEntry::SetCRC32Error()
{
  TVfsEntryLockGuard lock;
  MarkContentAttrAsUpdated(ucaCRC32);
  if (HasAttr(CRC32_ERROR_ATTR)) return;
  // The value and its error mark exclude each other: setting one removes the other, so GetCRC32
  // can test the error first.
  RemoveAttr(CRC32_ATTR);
  AddAttr(CRC32_ERROR_ATTR);
  QueueChange(ectChangeMetadata);
}

void TVfsEntry::ClearCRC32()
{
  TVfsEntryLockGuard lock;
  if (!HasAttr(CRC32_ATTR) && !HasAttr(CRC32_ERROR_ATTR)) return;
  MarkContentAttrAsUpdated(ucaCRC32);
  RemoveAttr(CRC32_ATTR);
  RemoveAttr(CRC32_ERROR_ATTR);
  QueueChange(ectChangeMetadata);
}

void TVfsEntry::SetExeVersion(TVfsVersion AValue)
{
  TVfsEntryLockGuard lock;
  if (FUpdateCount > 0 || ParentLoading()) MarkContentAttrAsUpdated(ucaExeVersion);
  TVfsVersion old;
  if (!HasAttr(EXE_VERSION_ERROR_ATTR) && GetAttr(EXE_VERSION_ATTR, &old) && old == AValue) return;
  RemoveAttr(EXE_VERSION_ERROR_ATTR);
  std::memcpy(AddAttr(EXE_VERSION_ATTR), &AValue, sizeof AValue);
  QueueChange(ectChangeMetadata);
}

void TVfsEntry::SetExeVersionError()
{
  TVfsEntryLockGuard lock;
  MarkContentAttrAsUpdated(ucaExeVersion);
  if (HasAttr(EXE_VERSION_ERROR_ATTR)) return;
  RemoveAttr(EXE_VERSION_ATTR);
  AddAttr(EXE_VERSION_ERROR_ATTR);
  QueueChange(ectChangeMetadata);
}

void TVfsEntry::ClearExeVersion()
{
  TVfsEntryLockGuard lock;
  if (!HasAttr(EXE_VERSION_ATTR) && !HasAttr(EXE_VERSION_ERROR_ATTR)) return;
  MarkContentAttrAsUpdated(ucaExeVersion);
  RemoveAttr(EXE_VERSION_ATTR);
  RemoveAttr(EXE_VERSION_ERROR_ATTR);
  QueueChange(ectChangeMetadata);
}

// ---------------------------------------------------------------------------
// Sizes

void TVfsEntry::ChildSizeChanged(std::int64_t AOldSize, std::int64_t ANewSize)
{
  TVfsEntryLockGuard lock;
  // An unknown size counts as nothing in the sum: from -1 to 500 adds 500, from 500 to -1 takes
  // away 500, from 500 to 700 adds 200.
  const std::int64_t delta = AOldSize < 0 ? ANewSize : ANewSize < 0 ? -AOldSize : ANewSize - AOldSize;
  for (TVfsEntry* e = this; e && e->IsDir(); e = e->FParent) {
    if (e->HasFlag(efIsLoading)) {
      // A folder being listed collects its differences and passes them up once, in EndLoad, so the
      // folders above do not change with each child.
      e->ContainerData()->PendingSizeDelta = EntrySizeSum(e->ContainerData()->PendingSizeDelta, delta);
      break;
    }
    e->SetRealSize(EntrySizeSum(e->GetRealSize(), delta));
    // With an unknown size on either side the count below changes instead, and UpdateUnknownSizes
    // raises the notice when the folder's size becomes known or unknown.
    if (AOldSize >= 0 && ANewSize >= 0 && e->ContainerData()->UnknownSizes == 0) e->QueueChange(ectChangeMetadata);
    // The target's own sum is kept up to date, but it does not count in the folder that holds the
    // link.
    if (e->HasFlag(efIsLinkTarget)) break;
  }
  // The unknown counts are passed up at once, even through a folder that is loading; only the byte
  // sums wait.
  if (AOldSize < 0) UpdateUnknownSizes(-1);
  if (ANewSize < 0) UpdateUnknownSizes(+1);
}

void TVfsEntry::UpdateUnknownSizes(std::int32_t ADelta)
{
  TVfsEntryLockGuard lock;
  for (TVfsEntry* e = this; e && e->IsDir(); e = e->FParent) {
    TVfsContainerData* data = e->ContainerData();
    // The counter is unsigned and a negative delta is added by wrap-around: 3 plus the cast of -1
    // gives 2.
    data->UnknownSizes += static_cast<std::uint32_t>(ADelta);
    // A notice is due only when Size switches between -1 and a number: the count reached 0, or it
    // has just left 0. From 0 to 1 raises one, from 1 to 2 does not.
    if (data->UnknownSizes == 0 || (ADelta > 0 && data->UnknownSizes == static_cast<std::uint32_t>(ADelta)))
      e->QueueChange(ectChangeMetadata);
    if (e->HasFlag(efIsLinkTarget)) break;
  }
}

// ---------------------------------------------------------------------------
// Children

TVfsEntryExList* TVfsEntry::EnsureChildren()
{
  if (!HasAttr(CONTAINER_ATTR)) {
    AddAttr(CONTAINER_ATTR);
    Slots().Container = std::make_unique<TVfsContainerData>();
  }
  TVfsContainerData* data = ContainerData();
  if (!data->Children) {
    data->Children = new TVfsEntryExList;
    data->Children->SetCaseSensitive(HasFlag(efCaseSensitive));
  }
  return data->Children;
}

// Must be called before each change of the list. The folder holds one reference and each
// enumerator another, so a count of 2 or more means that someone is reading. A pointer obtained
// earlier from Children may be the old list afterwards and must be fetched again.
TVfsEntryExList* TVfsEntry::ChildrenChanging()
{
  TVfsContainerData* data = ContainerData();
  TVfsEntryExList* list = data ? data->Children : nullptr;
  if (list && list->ListRefCount() >= 2) {
    // Enumerators hold the list: they go on with it unchanged.
    auto* copy = new TVfsEntryExList;
    copy->Assign(*list);
    data->Children = copy;
    list->ReleaseListRef();
    list = copy;
  }
  return list;
}

IVfsEnumEntriesExRef TVfsEntry::EnumChildren(bool AResolveLinks)
{
  return new TVfsEnumEntries(this, AResolveLinks);
}

bool TVfsEntry::FindChild(const std::string& AName, IVfsEntryExRef& AChild, bool AAcceptNormalized)
{
  TVfsEntryLockGuard lock;
  TVfsEntryExList* list = Children();
  int index;
  if (!list || !list->Find(AName, index, AAcceptNormalized)) {
    AChild = nullptr;
    return false;
  }
  AChild = list->ItemsEx(index);
  return true;
}

IVfsEntryExRef TVfsEntry::GetChild(const std::string& AName, TVfsEntryType AType, bool ABeginUpdate)
{
  return GetChildUsing(AName, AType, ABeginUpdate, nullptr);
}

IVfsEntryExRef TVfsEntry::GetChildUsing(const std::string& AName, TVfsEntryType AType, bool ABeginUpdate,
                                        TVfsRef<TVfsEntry>* AMade)
{
  TVfsEntryLockGuard lock;
  int index;
  TVfsRef<TVfsEntry> existing;
  // When the name is absent, Find still sets index to the place where it belongs. Insert uses it
  // further down, also after DeleteChild has emptied that same place.
  if (TVfsEntryExList* list = EnsureChildren(); list->Find(AName, index, false)) existing = list->Entries(index);
  bool haveTime = false;
  TDateTime rememberedTime = 0;
  TVfsRef<TVfsEntry> keptTarget;
  if (existing && existing->FEntryType != AType) {
    // The nearest container above that is no plain folder: a root, or a file
    // opened as a folder (an archive).
    TVfsEntry* container = this;
    while (container->FEntryType == etDir && container->FParent) container = container->FParent;
    const bool inArchive = container->FEntryType == etFile;
    if (existing->IsDir() && AType == etFile && inArchive) {
      // An archive lists a folder's own item as a file as well: the folder stays.
    } else {
      // The file has no removal mark, so this same listing has already reported it, and now the
      // archive shows it to be a folder. The date given for the file passes to the folder.
      if (AType == etDir && inArchive && !existing->IsDir() && HasFlag(efIsLoading) &&
          !existing->HasFlag(efMarkedForRemoval)) {
        haveTime = true;
        rememberedTime = existing->FLastModified;
      }
      // A file or folder that turns out to be a link may become the link's target instead of being
      // thrown away. It stays on trial: unless GetLinkTarget asks for it before the bracket or
      // listing ends, it is dropped.
      const bool keepAsTarget = AType == etLink && (HasFlag(efIsLoading) || ABeginUpdate);
      if (keepAsTarget) {
        keptTarget = existing;
        existing->SetFlag(efMarkedForRemoval, true);
      }
      DeleteChild(index, keepAsTarget);
      existing = nullptr;
      // The references held here make DeleteChild treat the entry as removed but still in use.
      // That has to be undone, or a later GetChild could revive it as a child while it serves as
      // the target.
      if (keptTarget && keptTarget->HasFlag(efDeleted)) {
        // It lives on as the link's target, not as a removed child.
        ContainerData()->Deleted->Remove(keptTarget.get());
        keptTarget->SetFlag(efDeleted, false);
      }
    }
  }
  if (existing) {
    if (ABeginUpdate) existing->BeginUpdate();
    // Where case does not matter, the store may now spell the name differently, "README" for
    // "Readme". The new spelling is taken only while the mark is set, so the first report in a
    // listing decides.
    if (existing->HasFlag(efMarkedForRemoval) && !HasFlag(efCaseSensitive) && existing->FName != AName) {
      existing->FName = AName;
      existing->UpdateNormalizedName();
      existing->QueueChange(ectChangeMetadata);
    }
    // This saves the child from EndLoad, which deletes what is still marked.
    existing->SetFlag(efMarkedForRemoval, false);
    return existing.get();
  }
  // Fetched only now, since DeleteChild may have replaced the list.
  TVfsEntryExList* list = ChildrenChanging();
  TVfsRef<TVfsEntry> child;
  if (TVfsContainerData* data = ContainerData(); data->Deleted) {
    // Its holders see the same object come back.
    if (TVfsEntry* revived = data->Deleted->GetEntry(AName, AType)) {
      child = revived;
      // Reinitialize opens a bracket just as InitChild does, so the EndUpdate below fits a revived
      // and a new child alike.
      child->Reinitialize();
    }
  }
  if (!child)
    child = AsTVfsEntry(
        VfsManager()->CreateEntry(this, AName, AType, AMade ? std::move(*AMade) : TVfsRef<TVfsEntry>()).get());
  list->Insert(index, child.get());
  if (haveTime) child->SetLastModified(rememberedTime);
  if (keptTarget) child->SetLinkTarget(keptTarget.get());
  // The bracket closes after the child is in the list and has its date and target, so listeners
  // can already find it complete.
  if (!ABeginUpdate) child->EndUpdate();
  return child.get();
}

void TVfsEntry::DeleteChild(int AIndex, bool ASilent)
{
  TVfsEntryLockGuard lock;
  TVfsEntryExList* list = ChildrenChanging();
  // Deleting from the list drops the list's reference; this one keeps the child alive to the end
  // of the method.
  const TVfsRef<TVfsEntry> child = list->Entries(AIndex);
  list->Delete(AIndex);
  // A file of unknown size passes -1 here, which changes no sum but takes its unknown count back.
  if (!child->IsDir()) ChildSizeChanged(child->GetRealSize(), 0);
  if (!ASilent) {
    VfsManager()->EntryChanged(child.get(), ectRemoved);
    if (TVfsEntry* target = child->LinkTargetEntry()) VfsManager()->EntryChanged(target, ectRemoved);
    if (child->IsContainer()) child->ClearChildren();
    // A link's folder target holds its children as a folder does: they go
    // with the link, or they and the target keep each other alive.
    if (TVfsEntry* target = child->LinkTargetEntry(); target && target->IsContainer()) target->ClearChildren();
  }
  // A folder comes after ClearChildren, which has already taken its children's sizes out of the
  // sums above. What is left is its own share: one never listed still counts 1, so a parent at 3
  // goes to 2. After a silent delete the children remain, and the whole sum leaves here.
  if (child->IsDir()) {
    // What the folder still adds to the sums above it leaves with it.
    TVfsContainerData* childData = child->ContainerData();
    if (const std::int64_t size = child->GetRealSize(); size != 0) ChildSizeChanged(size, 0);
    if (childData->UnknownSizes > 0) UpdateUnknownSizes(-static_cast<std::int32_t>(childData->UnknownSizes));
  }
  // Someone outside still holds the child, so it is remembered by name and can come back as the
  // same object. Without other holders it simply dies when this method returns.
  if (child->RefCount() > 1) {
    TVfsContainerData* data = ContainerData();
    if (!data->Deleted) data->Deleted = std::make_unique<TVfsDeletedEntryList>(HasFlag(efCaseSensitive));
    // Its resource cannot be finalised under the lock; the outermost VfsEntryUnlock of this thread
    // does it.
    if (child->HasAttr(RESOURCE_ATTR)) tlsFinalizeAfterUnlock.push_back(child);
    child->SetFlag(efDeleted, true);
    data->Deleted->Add(child.get());
  }
}

void TVfsEntry::RemoveChild(IVfsEntryEx* AChild)
{
  TVfsEntryLockGuard lock;
  TVfsEntryExList* list = Children();
  int index;
  // The name may by now belong to another entry, so the child is deleted only if the list holds
  // this very object.
  if (AChild && list && list->Find(AsTVfsEntry(AChild)->FName, index, false) && list->Items(index) == AChild)
    DeleteChild(index, false);
}

void TVfsEntry::ClearChildren()
{
  TVfsEntryLockGuard lock;
  // The list is fetched anew each time because the first deletion may replace a list shared with
  // enumerators. Working from the end leaves the other children in place.
  for (TVfsEntryExList* list = Children(); list && list->Count() > 0; list = Children())
    DeleteChild(list->Count() - 1, false);
}

void TVfsEntry::DestroyRoot()
{
  ClearChildren();
}

void TVfsEntry::Reinitialize()
{
  TVfsEntryLockGuard lock;
  // Brings a removed entry back to the state InitChild gives, but keeps its container, resource,
  // link target and normalized name, which the returning entry still needs.
  ClearAttrs(CONTAINER_ATTR | RESOURCE_ATTR | LINKTARGET_ATTR | NORMALIZED_NAME);
  BeginUpdate();
  QueueChange(ectAdded);
  SetFlag(efMarkedForRemoval, false);
  SetFlag(efIsLoaded, false);
  SetFlag(efDeleted, false);
  if (IsDir()) {
    // DeleteChild took the old counts out of the folders above, so the folder starts from 0 and
    // counts itself as unlisted again, there and above.
    ContainerData()->UnknownSizes = 0;
    FSize = 0;
    FDosAttr = VFS_DOS_DIRECTORY;
    UpdateUnknownSizes(+1);
  } else {
    FSize = -1;
    FDosAttr = VFS_DOS_NORMAL;
    FParent->UpdateUnknownSizes(+1);
  }
}

// Marks the loaded folders as out of date without dropping their children. With AContent it also
// clears cached CRCs and versions and goes into opened archives, but only where the resource can
// deliver file content; otherwise only folders are visited.
void TVfsEntry::ForceReload(bool AContent)
{
  TVfsEntryLockGuard lock;
  if (AContent) {
    TVfsResource* resource = Resource();
    AContent = resource && resource->IsFileContentAvailable();
  }
  TVfsEntryExList* list = Children();
  if (!list) return;
  SetFlag(efNeedsReload, true);
  for (int i = 0; i < list->Count(); ++i) {
    TVfsEntry* child = list->Entries(i);
    if (AContent) {
      child->ClearCRC32();
      child->ClearExeVersion();
      if (child->IsContainer()) child->ForceReload(true);
    } else if (child->IsDir()) {
      child->ForceReload(false);
    }
  }
}

// ---------------------------------------------------------------------------
// Loading

void TVfsEntry::BeginLoad()
{
  TVfsEntryLockGuard lock;
  if (HasFlag(efIsLoading)) return;
  SetFlag(efIsLoading, true);
  TVfsEntryExList* list = EnsureChildren();
  const bool first = !HasFlag(efIsLoaded);
  for (int i = 0; i < list->Count(); ++i) {
    TVfsEntry* child = list->Entries(i);
    child->SetFlag(efMarkedForRemoval, true);
    // Resolved through the folder before it was ever listed: what the
    // listing finds changed in it is a change.
    if (first) child->SetFlag(efBeforeFirstLoad, true);
    if (TVfsEntry* target = child->LinkTargetEntry()) target->SetFlag(efMarkedForRemoval, true);
  }
}

void TVfsEntry::EndLoad(TVfsEndLoadOptions AOptions)
{
  // Closes a listing: passes on the collected sizes, deletes what was not found again and sends
  // the queued notices. After a failed listing nothing is deleted, and the folder is not marked as
  // loaded, so it still counts as never listed if this was its first time.
  TVfsEntryLockGuard lock;
  if (!HasFlag(efIsLoading)) return;
  // Called while a failed listing unwinds: keep everything.
  const bool aborted = (std::uncaught_exceptions() > 0 || std::current_exception() != nullptr) &&
                       !AOptions.Contains(eloIgnoreException);
  // Must come first: while the flag is set, ChildSizeChanged would put the difference back into
  // PendingSizeDelta and PostQueuedChanges would hold the notices.
  SetFlag(efIsLoading, false);
  TVfsContainerData* data = ContainerData();
  const std::int64_t delta = data->PendingSizeDelta;
  data->PendingSizeDelta = 0;
  // A difference of -300 is passed as a change from 300 to 0, one of +300 as 0 to 300. Both sides
  // are known sizes, so the unknown counts are left alone.
  if (delta < 0) ChildSizeChanged(-delta, 0);
  else if (delta > 0) ChildSizeChanged(0, delta);
  // Takes back the one that an unlisted folder counts for itself. It depends on efIsLoaded still
  // being clear, so a reload does not subtract again.
  if (!HasFlag(efIsLoaded) && !aborted) UpdateUnknownSizes(-1);
  TVfsEntryExList* list = Children();
  if (aborted) {
    for (int i = 0; i < list->Count(); ++i) {
      TVfsEntry* child = list->Entries(i);
      child->SetFlag(efMarkedForRemoval, false);
      if (TVfsEntry* target = child->LinkTargetEntry()) target->SetFlag(efMarkedForRemoval, false);
    }
  }
  for (int i = 0; i < list->Count();) {
    TVfsEntry* child = list->Entries(i);
    if (TVfsEntry* target = child->LinkTargetEntry(); target && target->HasFlag(efMarkedForRemoval))
      child->SetLinkTarget(nullptr);
    if (child->HasFlag(efMarkedForRemoval)) {
      // Reinitialize does not clear this flag, so a child revived later would still carry it.
      child->SetFlag(efBeforeFirstLoad, false);
      DeleteChild(i, false);
      list = Children();  // a list that enumerators shared was replaced
    } else {
      // The index moves on only when nothing was deleted, since a deletion brings the next child
      // to this place.
      ++i;
    }
  }
  for (int i = 0; i < list->Count(); ++i) {
    TVfsEntry* child = list->Entries(i);
    child->SetFlag(efNeedsParentRefresh, false);
    if (TVfsEntry* target = child->LinkTargetEntry()) target->PostQueuedChanges();
    child->PostQueuedChanges();
    child->SetFlag(efBeforeFirstLoad, false);
  }
  if (!aborted) {
    SetFlag(efIsLoaded, true);
    SetFlag(efNeedsReload, false);
    data->LoadTime = VtNow();
  }
  // Closes folders below that are still loading, so one call ends a listing that went several
  // levels deep.
  if (AOptions.Contains(eloRecursive)) {
    for (int i = 0; i < list->Count(); ++i) {
      TVfsEntry* child = list->Entries(i);
      if (child->IsDir() && child->HasFlag(efIsLoading)) child->EndLoad(AOptions);
    }
  }
}

// ---------------------------------------------------------------------------
// Names and copies

IVfsEntryExRef TVfsEntry::SetName(const std::string& AName, bool ABeginUpdate)
{
  TVfsEntryLockGuard lock;
  if (AName == FName) {
    if (ABeginUpdate) BeginUpdate();
    return this;
  }
  // A name that differs by more than case belongs elsewhere in the list, so a new entry takes over
  // the data and this one is removed. From "a.txt" to "A.txt" in a folder that ignores case, the
  // same object just changes its spelling. Callers must go on with the returned entry.
  if (FParent && (VfsUpperCase(AName) != VfsUpperCase(FName) || FParent->HasFlag(efCaseSensitive))) {
    const TVfsRef<TVfsEntry> parent = FParent;
    IVfsEntryExRef renamed = parent->GetChild(AName, FEntryType, true);
    renamed->CloneFrom(this);
    parent->RemoveChild(this);
    if (!ABeginUpdate) renamed->EndUpdate();
    return renamed;
  }
  FName = AName;
  UpdateNormalizedName();
  if (ABeginUpdate) BeginUpdate();
  QueueChange(ectChangeMetadata);
  return this;
}

void TVfsEntry::CloneFrom(IVfsEntryEx* ASource)
{
  TVfsEntryLockGuard lock;
  TVfsEntry* source = AsTVfsEntry(ASource);
  if (source == this) return;
  // Queued first so that the values copied below fall into the same pending change. This needs a
  // bracket or a loading parent: SetName opens one, and the children copied below rely on the
  // BeginLoad of their parent.
  ContentChanged();
  SetIsLink(source->HasFlag(efIsLink));
  SetIsReadOnly(source->HasFlag(efIsReadOnly));
  SetDosAttr(source->FDosAttr);
  SetLastModified(source->FLastModified);
  SetSize(source->GetRealSize());
  SetUnixGroup(source->FUnixAttrs.Group);
  SetUnixMode(source->FUnixAttrs.Mode);
  SetUnixOwner(source->FUnixAttrs.Owner);
  SetLinkPath(source->LinkPath());
  if (source->FEntryType == FEntryType) {
    std::uint32_t crc;
    if (source->GetCRC32(crc) == gaValid) SetCRC32(crc);
    else ClearCRC32();
    TVfsVersion version;
    if (source->GetExeVersion(version) == gaValid) SetExeVersion(version);
    else ClearExeVersion();
    // The values copied in this bracket survive the content change it posts.
    TVfsPendingChangeRec rec;
    if (VfsGetPending(this, rec)) {
      // Moving the marks to Carried keeps the copied CRC and version through the notice that
      // closes this bracket. If anything else changes before that, QueueChange drops the
      // protection.
      rec.Carried |= rec.Updated;
      rec.Updated = 0;
      VfsPutPending(this, rec);
    }
  }
  if (source->IsContainer() && source->IsLoaded() && IsContainer()) {
    // Copying runs as a listing of this folder: children the source does not have keep their mark
    // and are deleted by EndLoad.
    BeginLoad();
    const IVfsEnumEntriesExRef children = source->EnumChildren(false);
    IVfsEntryExRef sourceChild;
    while (children->Next(sourceChild)) {
      const IVfsEntryExRef child = GetChild(sourceChild->Name(), sourceChild->EntryType(), false);
      child->CloneFrom(sourceChild.get());
    }
    EndLoad();
  }
}

// ---------------------------------------------------------------------------
// Links

TVfsEntry* TVfsEntry::LinkTargetEntry()
{
  TVfsRef<IVfsInterface>* slot = InterfaceSlot(LINKTARGET_ATTR, false);
  // SetLinkTarget stored the pointer as IVfsEntryEx, so the way back goes through the same base. A
  // direct cast could give a wrong address.
  return slot ? static_cast<TVfsEntry*>(static_cast<IVfsEntryEx*>(slot->get())) : nullptr;
}

IVfsEntryExRef TVfsEntry::LinkTarget()
{
  TVfsEntryLockGuard lock;
  return LinkTargetEntry();
}

void TVfsEntry::SetLinkTarget(TVfsEntry* ATarget)
{
  TVfsEntryLockGuard lock;
  TVfsEntry* old = LinkTargetEntry();
  if (!old && !ATarget) return;
  // Announced while the link still holds the old target, so it is alive for the listeners.
  if (old) VfsManager()->EntryChanged(old, ectRemoved);
  if (ATarget) {
    *InterfaceSlot(LINKTARGET_ATTR, true) = static_cast<IVfsEntryEx*>(ATarget);
    ATarget->SetFlag(efIsLinkTarget, true);
    if (FParent) FParent->UpdateUnknownSizes(-1);
    ATarget->QueueChange(ectAdded);
  } else {
    RemoveAttr(LINKTARGET_ATTR);
    // The target was announced as removed, so the link itself is announced in its place.
    QueueChange(ectAdded);
  }
}

// Returns the link's target in the wanted type and replaces one of another type. The target gets
// the link's parent and name but is not in the parent's list. With ABeginUpdate the caller must
// close its bracket.
IVfsEntryExRef TVfsEntry::GetLinkTarget(TVfsEntryType AType, bool ABeginUpdate)
{
  TVfsEntryLockGuard lock;
  TVfsRef<TVfsEntry> target = LinkTargetEntry();
  if (!target || target->FEntryType != AType) {
    target = AsTVfsEntry(VfsManager()->CreateEntry(FParent, FName, AType).get());
    if (!ABeginUpdate) target->EndUpdate();
    SetLinkTarget(target.get());
  } else if (ABeginUpdate) {
    target->BeginUpdate();
  }
  // The target was asked for, so the trial begun by BeginUpdate or BeginLoad ends in its favour.
  target->SetFlag(efMarkedForRemoval, false);
  return target.get();
}

// Called on a target whose type was guessed wrongly: a file becomes a folder or the reverse. The
// link is found in the parent's list by the name they share. If the replacement proves wrong too,
// the link is marked broken, so the two types do not alternate for ever.
void TVfsEntry::SwitchLinkTargetType()
{
  TVfsEntryLockGuard lock;
  TVfsEntryExList* list = FParent ? FParent->Children() : nullptr;
  int index;
  if (!list || !list->Find(FName, index, false)) return;
  const TVfsRef<TVfsEntry> link = list->Entries(index);
  if (HasFlag(efLinkTypeChanged)) {
    // The second wrong guess: the link leads nowhere usable.
    link->SetIsLinkBroken(true);
    return;
  }
  // GetLinkTarget replaces the target and with it the link's reference to this entry, which
  // CloneFrom still has to read.
  const TVfsRef<TVfsEntry> keep = this;
  const IVfsEntryExRef target = link->GetLinkTarget(FEntryType == etFile ? etDir : etFile, true);
  TVfsEntry* newTarget = AsTVfsEntry(target.get());
  newTarget->CloneFrom(this);
  // The replacement remembers that one switch was made; the next call on it takes the branch
  // above.
  newTarget->SetFlag(efLinkTypeChanged, true);
  newTarget->EndUpdate();
}
