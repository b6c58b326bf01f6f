// The process-wide registry of read-only file originals: files kept mapped
// into memory, or read into it when they are small, by whatever compares
// them byte by byte (the hex sessions' sides).
//
//   TVtFileMapping original = MappingOpen(Path, 2 << 20);   // copies below 2 MiB
//   ... read original.Data[0 .. original.Size) ...
//   if (MappingChanged(original.Data)) ...                 // cut while mapped
//   MappingClose(original.Data);
//
// MappingOpen opens the file (O_RDONLY | O_CLOEXEC), takes its size from
// that handle (never from a name looked up before), and either reads the
// bytes with pread (below CopyLimit; the handle is closed) or maps them
// shared and read-only with sequential read-ahead (the handle stays open
// until MappingClose). A file of size 0 gives no data and no registration.
// MappingClose unmaps exactly the length that was mapped.
//
// A mapped file that another program shortens would end the process with
// SIGBUS at the first read past its new end. The first mapping installs a
// SIGBUS handler: a fault inside a registered mapping gets a page of zeros
// mapped over the faulting page, its mapping is marked changed and the read
// goes on; readers ask MappingChanged (or the flag MappingChangedFlag
// answers) and fail with SMappingChanged. Any other SIGBUS goes to the
// action installed before. A crash handler installed later calls
// MappingFaultHandled first (async-signal-safe: a fixed table of atomic
// slots, no lock, no allocation).
//
// Threads: every function but MappingFaultHandled takes the registry's one
// mutex; data stay valid until their MappingClose.
#pragma once

#include "VtStrProcs.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

inline constexpr TVtResourceString SMappingOpenError{"rtlconsts.sfopenerrorex", "Unable to open file \"%s\": %s"};
inline constexpr TVtResourceString SMappingChanged{"vtfilemapping.schanged", "File changed while it was read"};
inline constexpr TVtResourceString SMappingTooMany{"vtfilemapping.stoomany", "Too many files are mapped at once"};

// One registered original: its bytes, their count, and whether they were
// copied into memory (false: the file is mapped).
struct TVtFileMapping {
  const std::uint8_t* Data = nullptr;
  std::int64_t Size = 0;
  bool Copied = false;
};

// Opens FileName as described above. CheckSize, when given, sees the
// handle's size before anything is mapped or read, and may raise (a size
// the caller cannot handle). Failures raise EFOpenError with
// SMappingOpenError (the absolute path and the system's text), naming the
// file also when its size cannot be read; a file that shrinks while it is
// copied raises SMappingChanged. Nothing stays open after a failure.
TVtFileMapping MappingOpen(const std::string& FileName, std::int64_t CopyLimit,
                           const std::function<void(std::int64_t Size)>& CheckSize = {});
// Frees the copy, or unmaps the mapped length and closes the handle, and
// forgets Data; nullptr and unknown pointers are ignored.
void MappingClose(const void* Data);
// Whether a fault inside the mapping of Data was repaired with zeros: the
// file was shortened while it was mapped. False for copies and unknown data.
bool MappingChanged(const void* Data);
// The flag MappingChanged reads, for readers that look at it often; valid
// until MappingClose of Data. Copies and unknown data answer a flag that
// stays false.
const std::atomic<bool>* MappingChangedFlag(const void* Data);
// The SIGBUS repair: true (with zeros mapped over the page) when Address
// lies inside a registered mapping. Async-signal-safe.
bool MappingFaultHandled(const void* Address);
// The number of registered originals (copies and mappings).
std::size_t MappingCount();
