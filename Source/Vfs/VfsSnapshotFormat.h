// The snapshot file format (".dvss"): a folder tree's names, times,
// attributes, sizes and optionally CRC-32 values, executable versions and
// link targets, without file contents.
//
// Layout: an 18-byte header ("DVSS", three version bytes, a reserved byte,
// the creation time, a flags word), the root path when flag bit 1 is set,
// then the record stream, compressed as the flags say. The writer always
// writes flags 11 (zlib data without its 2-byte header, root path, UTF-8).
//
// The reader treats a file as hostile: every length is checked against what
// the record or block still holds, strings are capped, folders nest at most
// DvssMaxDepth deep and a name must be one path component
// (VfsIsValidEntryName). Anything else raises EReadError ("Stream
// read error"); BeginRead answers false for a file that is not a snapshot.
//
// The writer refuses (EResourceError) a name or link path of
// DvssMaxNameLength bytes or more, which the extra-string form cannot hold:
// no wrong length is ever written.
//
// The reader counts what it consumed instead of seeking (the record stream is
// inflated as it is read), caps every string at 1 MiB and reads a compressed
// stream to its end, so a cut or damaged file always raises.
#pragma once

#include "VfsMain.h"
#include "VtClasses.h"
#include "VtStrProcs.h"

#include <cstdint>
#include <memory>
#include <string>

class TStream;

inline constexpr TVtResourceString SDvssNameTooLong{"vfssnapshot.snametoolong",
                                                    "%s is too long to be saved in a snapshot (%d bytes or more)"};

// Folders below the root that a snapshot may nest.
inline constexpr int DvssMaxDepth = 256;
// Names and link paths must stay below this many bytes.
inline constexpr std::int64_t DvssMaxNameLength = 16384;
// Any long string read (root path, full name, link path).
inline constexpr std::int64_t DvssMaxStringLength = 1 << 20;

enum TDvssReaderFlag : std::uint8_t { dvssOpenError };
using TDvssReaderFlags = TVtSet<TDvssReaderFlag>;

// One folder or file read from a snapshot.
struct TDvssReaderItem {
  std::string Name;  // relative to the snapshot root, folders joined with "/"
  TVfsEntryType EntryType = etFile;
  TDvssReaderFlags Flags;
  std::int32_t DosAttributes = 0;  // bit 16 added for folders
  TDateTime LastModified = 0;
  std::int64_t Size = 0;           // files only; -1 unknown
  std::uint32_t CRC32 = 0;         // files only; 0 when none was stored
  TVfsVersion Version = NIL_VERSION;
  bool IsLink = false;
  std::string LinkPath;
};

// Writes one snapshot: BeginWrite, the tree depth-first (no header for the
// root, a header before and a tail after every other folder, a record per
// file, the root's tail last), EndWrite. Errors of the stream pass out.
class IDvssWriter {
public:
  virtual ~IDvssWriter() = default;
  virtual void BeginWrite(TStream& AStream, IVfsEntry* ARoot) = 0;
  // Finishes the compressed stream; the caller's stream stays open.
  virtual void EndWrite() = 0;
  virtual void WriteFile(IVfsEntry* AEntry) = 0;
  virtual void WriteDirHeader(IVfsEntry* AEntry, bool AOpenError) = 0;
  virtual void WriteDirTail(IVfsEntry* AEntry) = 0;
};

// Reads one snapshot: BeginRead, ReadNext until false, EndRead.
class IDvssReader {
public:
  virtual ~IDvssReader() = default;
  // False for a file that is not a snapshot or whose header is cut short.
  virtual bool BeginRead(TStream& AStream) = 0;
  virtual void EndRead() = 0;
  // False at the end; EReadError for damaged data.
  virtual bool ReadNext(TDvssReaderItem& AItem) = 0;
  // The root path stored; empty when none was.
  virtual std::string StoredPath() = 0;
};

std::unique_ptr<IDvssWriter> CreateDvssBinaryWriter();
std::unique_ptr<IDvssReader> CreateDvssBinaryReader();

// The root path stored in the snapshot file AFileName; empty when the file
// cannot be read or stores none.
std::string GetSnapshotPath(const std::string& AFileName);

// The time field: 100-ns ticks since 1601 at millisecond resolution; the
// empty time and dates before 1601 are 0, and 0 reads as the empty time.
std::int64_t DvssTimeToTicks(TDateTime ATime);
TDateTime DvssTicksToTime(std::int64_t ATicks);
