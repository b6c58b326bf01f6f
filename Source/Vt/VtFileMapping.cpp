/*
 * Hands out a file's bytes under a data pointer that later calls use as the key. Opening does the
 * slow work without the lock, then enters the item in the vector and, for a mapping, in the guard
 * table; closing removes both entries under that lock and frees the memory afterwards. The vector
 * serves ordinary threads, while the guard table repeats the address ranges for the SIGBUS
 * handler, which must not wait for a mutex. Readers have to check the slot's flag after reading,
 * since repaired pages look like file data.
 */
#include "VtFileMapping.h"

#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtSysUtils.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The signal handler's view of the mappings: a fixed table that MappingOpen
// fills and MappingClose empties under the registry's mutex, read without
// a lock. A slot is used while Length is non-zero; Start is written first
// and cleared last.
struct TMappingGuardSlot {
  std::atomic<std::uintptr_t> Start{0};
  std::atomic<std::size_t> Length{0};
  std::atomic<bool> Changed{false};
};
constexpr std::size_t MappingGuardSlots = 1024;
TMappingGuardSlot MappingGuard[MappingGuardSlots];
// Answered for copies and unknown data: never set.
const std::atomic<bool> MappingNeverChanged{false};
// Read once, outside the signal handler.
const std::uintptr_t MappingPageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));

// Holds either Copy, or Mapping with Handle and Slot. Moving an item leaves the bytes where they
// are, so Data stays a valid key when the vector reallocates.
struct THexMappingItem {
  const std::uint8_t* Data = nullptr;
  void* Mapping = nullptr;  // nullptr for a copy
  std::size_t Length = 0;   // the mapped length (or the copy's)
  int Handle = -1;
  std::unique_ptr<std::uint8_t[]> Copy;
  TMappingGuardSlot* Slot = nullptr;
};

std::mutex _MappingCritSect;
std::vector<THexMappingItem> _Mappings;

struct sigaction MappingSavedBusAction;
std::once_flag MappingBusInstalled;

void MappingBusHandler(int Signal, siginfo_t* Info, void* Context)
{
  // A positive si_code marks a signal the kernel raised; one sent by kill or raise carries no
  // fault address to repair.
  if (Info && Info->si_code > 0 && MappingFaultHandled(Info->si_addr)) return;
  const struct sigaction& saved = MappingSavedBusAction;
  if (saved.sa_flags & SA_SIGINFO) {
    if (saved.sa_sigaction) {
      saved.sa_sigaction(Signal, Info, Context);
      return;
    }
  } else if (saved.sa_handler != SIG_DFL && saved.sa_handler != SIG_IGN) {
    saved.sa_handler(Signal);
    return;
  }
  // The default action: a fault repeats at once on return and ends the
  // process; a sent signal is sent again.
  signal(Signal, SIG_DFL);
  if (!Info || Info->si_code <= 0) raise(Signal);
}

void MappingInstallBusHandler()
{
  // A second installation would save this handler as the earlier action, and unrepaired faults
  // would then call it without end.
  std::call_once(MappingBusInstalled, [] {
    struct sigaction action{};
    action.sa_sigaction = &MappingBusHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigaction(SIGBUS, &action, &MappingSavedBusAction);
  });
}

[[noreturn]] void MappingRaiseOpenError(const std::string& FileName, int Error)
{
  throw EFOpenError(Format(VtLoadResString(SMappingOpenError), {VtExpandFileName(FileName), SysErrorMessage(Error)}));
}

// Reads Size bytes from the start of Handle into Target.
void MappingReadAll(int Handle, std::uint8_t* Target, std::int64_t Size, const std::string& FileName)
{
  std::int64_t done = 0;
  while (done < Size) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::int64_t>(Size - done, 1 << 30));
    const ssize_t n = pread(Handle, Target + done, chunk, done);
    // An interrupted call has read nothing, so it is repeated at the same offset; a short read
    // advances done and the next round asks for the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) MappingRaiseOpenError(FileName, errno);
    if (n == 0) throw EVtException(VtLoadResString(SMappingChanged));
    done += n;
  }
}

// Needs the registry's mutex, which makes relaxed loads enough for the search: slots are claimed
// and emptied only under it. Answers nullptr when all are taken.
TMappingGuardSlot* MappingClaimSlot(const void* Start, std::size_t Length)
{
  for (TMappingGuardSlot& slot : MappingGuard)
    if (slot.Length.load(std::memory_order_relaxed) == 0 && slot.Start.load(std::memory_order_relaxed) == 0) {
      // Cleared before the range is published, so that the mark of the slot's former mapping is
      // not taken for this one's.
      slot.Changed.store(false);
      slot.Start.store(reinterpret_cast<std::uintptr_t>(Start));
      slot.Length.store(Length);
      return &slot;
    }
  return nullptr;
}

// Matches the start pointer only, not addresses inside the data. The result points into the
// vector, so it holds only until the next insertion or removal.
THexMappingItem* MappingFind(const void* Data)
{
  for (THexMappingItem& item : _Mappings)
    if (item.Data == Data) return &item;
  return nullptr;
}

}  // namespace

TVtFileMapping MappingOpen(const std::string& FileName, std::int64_t CopyLimit,
                           const std::function<void(std::int64_t Size)>& CheckSize)
{
  const int handle = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (handle < 0) MappingRaiseOpenError(FileName, errno);
  bool keepHandle = false;
  const auto closeHandle = [&] {
    if (!keepHandle) ::close(handle);
  };
  try {
    struct stat st{};
    if (::fstat(handle, &st) != 0) MappingRaiseOpenError(FileName, errno);
    const std::int64_t size = st.st_size;
    if (CheckSize) CheckSize(size);
    TVtFileMapping result;
    if (size <= 0) {
      closeHandle();
      return result;
    }
    result.Size = size;
    THexMappingItem item;
    item.Length = static_cast<std::size_t>(size);
    // With a limit of 2097152, a file of 2097151 bytes is copied and one of 2097152 is mapped.
    if (size < CopyLimit) {
      item.Copy.reset(new std::uint8_t[item.Length]);
      MappingReadAll(handle, item.Copy.get(), size, FileName);
      item.Data = item.Copy.get();
      result.Copied = true;
    } else {
      void* mapping = ::mmap(nullptr, item.Length, PROT_READ, MAP_SHARED, handle, 0);
      if (mapping == MAP_FAILED) MappingRaiseOpenError(FileName, errno);
      ::madvise(mapping, item.Length, MADV_SEQUENTIAL);
      item.Mapping = mapping;
      item.Data = static_cast<const std::uint8_t*>(mapping);
      item.Handle = handle;
    }
    result.Data = item.Data;
    {
      const std::lock_guard lock(_MappingCritSect);
      if (item.Mapping) {
        item.Slot = MappingClaimSlot(item.Mapping, item.Length);
        // The item has no destructor that unmaps, so the mapping is released by hand before the
        // raise; the catch block closes the handle.
        if (!item.Slot) {
          ::munmap(item.Mapping, item.Length);
          throw EVtException(VtLoadResString(SMappingTooMany));
        }
        // Comes before the caller gets the pointer, so no read of the mapping precedes the
        // handler.
        MappingInstallBusHandler();
        keepHandle = true;
      }
      _Mappings.push_back(std::move(item));
    }
    closeHandle();
    return result;
  } catch (...) {
    closeHandle();
    throw;
  }
}

void MappingClose(const void* Data)
{
  if (!Data) return;
  THexMappingItem item;
  {
    const std::lock_guard lock(_MappingCritSect);
    THexMappingItem* found = MappingFind(Data);
    if (!found) return;
    item = std::move(*found);
    _Mappings.erase(_Mappings.begin() + (found - _Mappings.data()));
    if (item.Slot) {
      // Emptied before the unmapping: the address range may be reused at once, and a slot still in
      // use would let the handler put zeros over foreign memory.
      item.Slot->Length.store(0);
      item.Slot->Start.store(0);
    }
  }
  if (item.Mapping) ::munmap(item.Mapping, item.Length);
  if (item.Handle >= 0) ::close(item.Handle);
}

bool MappingChanged(const void* Data) { return MappingChangedFlag(Data)->load(); }

const std::atomic<bool>* MappingChangedFlag(const void* Data)
{
  const std::lock_guard lock(_MappingCritSect);
  const THexMappingItem* item = MappingFind(Data);
  return item && item->Slot ? &item->Slot->Changed : &MappingNeverChanged;
}

bool MappingFaultHandled(const void* Address)
{
  const auto address = reinterpret_cast<std::uintptr_t>(Address);
  for (TMappingGuardSlot& slot : MappingGuard) {
    const std::uintptr_t start = slot.Start.load();
    const std::size_t length = slot.Length.load();
    // Subtracting avoids an overflow of start + length. For start 0x10000 and length 5000, the
    // last address accepted is 0x11387.
    if (start == 0 || length == 0 || address < start || address - start >= length) continue;
    // Rounds down to the page: with 4096-byte pages, 0x11234 becomes 0x11000.
    void* target = reinterpret_cast<void*>(address & ~(MappingPageSize - 1));
    // MAP_FIXED replaces this one page in place, so each further missing page faults in its turn.
    // MappingClose unmaps the zeros with the rest.
    if (::mmap(target, MappingPageSize, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_ANONYMOUS, -1, 0) == MAP_FAILED) return false;
    slot.Changed.store(true);
    return true;
  }
  return false;
}

std::size_t MappingCount()
{
  const std::lock_guard lock(_MappingCritSect);
  return _Mappings.size();
}
