#include "DvQuickCompare.h"

#include "DvDirSession.h"
#include "DvFileContent.h"
#include "DvFileSession.h"
#include "DvLog.h"
#include "DvRuntimeVars.h"
#include "VfsEntryImpl.h"
#include "VfsFileCache.h"
#include "VfsJobs.h"
#include "VfsManagerImpl.h"
#include "VfsResource.h"
#include "VtComponent.h"
#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtStreams.h"
#include "VtThreads.h"
#include "VtUtf8.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <exception>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

// ---------------------------------------------------------------------------
// Byte comparison

namespace {

// The fewest bytes a block holds, and the most threads that read blocks of
// one comparison at once (the caller's included).
constexpr std::int64_t QcMinBlock = 16384;
constexpr unsigned QcMaxThreads = 4;
// What a thread reads of a block at a time: both pieces stay in a core's
// second-level cache while they are compared and summed.
constexpr std::int64_t QcPiece = 256 * 1024;

bool QcCancelled(const TJob* Job) { return Job && (Job->IsCancelled() || Job->Context()->IsCancelling()); }

std::int64_t QcBlockSize(std::int64_t Size)
{
  const std::int64_t block = std::max<std::int64_t>(DvBinaryCompareBufSize.load(), QcMinBlock);
  return std::min(block, Size);
}

[[noreturn]] void QcRaiseChanged(const std::string& Name)
{
  throw EReadError(Format(VtLoadResString(SQuickCompareFileChanged), {VtUtf8Escaped(Name)}));
}

std::string QcStreamName(TStream* Stream, IVfsEntry* Entry);

// The two sides of a comparison, named only for a message: most pairs
// compare without one, and an entry's spec walks its folders.
struct TQcSides {
  TStream* Stream1;
  IVfsEntry* Entry1;
  TStream* Stream2;
  IVfsEntry* Entry2;
  [[noreturn]] void RaiseChanged(int Side) const
  {
    QcRaiseChanged(Side == 1 ? QcStreamName(Stream1, Entry1) : QcStreamName(Stream2, Entry2));
  }
};

#if defined(__x86_64__)
// The CRC-32 register (not inverted) carried over Length bytes, Length at
// least 64 and a multiple of 16: four 128-bit lanes are folded forward by
// carry-less multiplication 64 bytes at a time, then folded into one lane,
// reduced to 64 bits and to 32 bits by Barrett reduction. The constants are
// powers of x modulo the bit-reflected CRC-32 polynomial: x^(512+32) and
// x^(512-32) for the 64-byte fold, x^(128+32) and x^(128-32) for the 16-byte
// fold, x^64 for the last step, the polynomial itself and its Barrett
// quotient.
#define QC_CLMUL __attribute__((target("pclmul,sse4.1")))
QC_CLMUL inline __m128i QcLoad(const std::uint8_t* P) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(P)); }
// Lane times x^n (the two halves of Constants) folded onto Next.
QC_CLMUL inline __m128i QcFold(__m128i Lane, __m128i Constants, __m128i Next)
{
  return _mm_xor_si128(
      _mm_xor_si128(_mm_clmulepi64_si128(Lane, Constants, 0x00), _mm_clmulepi64_si128(Lane, Constants, 0x11)), Next);
}

QC_CLMUL std::uint32_t QcCRCFold(std::uint32_t Register, const std::uint8_t* Data,
                                                                   std::size_t Length)
{
  const __m128i fold64 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
  const __m128i fold16 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  const __m128i fold8 = _mm_set_epi64x(0, 0x163cd6124);
  const __m128i barrett = _mm_set_epi64x(0x1f7011641, 0x1db710641);
  const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
  __m128i x1 = _mm_xor_si128(QcLoad(Data), _mm_cvtsi32_si128(static_cast<int>(Register)));
  __m128i x2 = QcLoad(Data + 16), x3 = QcLoad(Data + 32), x4 = QcLoad(Data + 48);
  Data += 64;
  Length -= 64;
  for (; Length >= 64; Data += 64, Length -= 64) {
    x1 = QcFold(x1, fold64, QcLoad(Data));
    x2 = QcFold(x2, fold64, QcLoad(Data + 16));
    x3 = QcFold(x3, fold64, QcLoad(Data + 32));
    x4 = QcFold(x4, fold64, QcLoad(Data + 48));
  }
  x1 = QcFold(x1, fold16, x2);
  x1 = QcFold(x1, fold16, x3);
  x1 = QcFold(x1, fold16, x4);
  for (; Length >= 16; Data += 16, Length -= 16) x1 = QcFold(x1, fold16, QcLoad(Data));
  // 128 bits to 64.
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, fold16, 0x10));
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, low32), fold8, 0x00));
  // 64 bits to 32.
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
  return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

#undef QC_CLMUL

const bool QcHasCLMul = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
#endif

// The CRC-32 of Data continued from Crc (zlib's convention: 0 to start).
std::uint32_t QcCRC(std::uint32_t Crc, const std::uint8_t* Data, std::int64_t Length)
{
#if defined(__x86_64__)
  if (QcHasCLMul && Length >= 64) {
    const std::size_t folded = static_cast<std::size_t>(Length) & ~std::size_t(15);
    Crc = ~QcCRCFold(~Crc, Data, folded);
    Data += folded;
    Length -= static_cast<std::int64_t>(folded);
  }
#endif
  // zlib's length is 32 bits wide; blocks are far smaller.
  return static_cast<std::uint32_t>(crc32(Crc, Data, static_cast<uInt>(Length)));
}

// Adds finished bytes to a job's progress from any thread.
class TQcProgress {
public:
  explicit TQcProgress(TJob* AJob) : FJob(AJob), FBase(AJob ? AJob->ProgressPosition() : 0) {}
  void Add(std::int64_t Bytes)
  {
    const std::int64_t done = FDone.fetch_add(Bytes) + Bytes;
    if (FJob) FJob->SetProgressPosition(FBase + done);
  }

private:
  TJob* FJob;
  std::int64_t FBase;
  std::atomic<std::int64_t> FDone{0};
};

// Reads Count bytes at Offset; false when the file ends before (it shrank).
bool QcPreadFull(int Fd, std::uint8_t* Buffer, std::int64_t Count, std::int64_t Offset)
{
  while (Count > 0) {
    const ssize_t n = ::pread(Fd, Buffer, static_cast<std::size_t>(Count), Offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseLastOSError(errno);
    }
    if (n == 0) return false;
    Buffer += n;
    Count -= n;
    Offset += n;
  }
  return true;
}

std::int64_t QcHandleSize(int Fd)
{
  struct stat st {};
  if (::fstat(Fd, &st) != 0) RaiseLastOSError(errno);
  return st.st_size;
}

// Two open files of Size bytes, compared in blocks on up to QcMaxThreads
// threads: each takes the next block, reads it from both files with pread
// (a mapping would die of SIGBUS when a file is cut meanwhile), compares it
// and sums it; the block sums are joined in order afterwards.
int QcCompareHandles(TJob* Job, int Fd1, int Fd2, std::int64_t Size, bool WantCRC, std::uint32_t& CRC,
                     const TQcSides& Sides)
{
  const std::int64_t block = QcBlockSize(Size);
  const std::int64_t count = (Size + block - 1) / block;
  const unsigned threads = static_cast<unsigned>(std::min<std::int64_t>(std::min(VtHardwareThreads(), QcMaxThreads), count));
  std::vector<std::uint32_t> sums(WantCRC ? static_cast<std::size_t>(count) : 0);
  std::atomic<std::int64_t> next{0};
  std::atomic<bool> stop{false}, different{false}, cancelled{false};
  std::mutex errorLock;
  std::exception_ptr error;
  TQcProgress progress(Job);

  const auto work = [&] {
    try {
      const std::int64_t piece = std::min(block, QcPiece);
      std::vector<std::uint8_t> buffer1(static_cast<std::size_t>(piece)), buffer2(static_cast<std::size_t>(piece));
      while (!stop.load(std::memory_order_relaxed)) {
        const std::int64_t index = next.fetch_add(1);
        if (index >= count) return;
        const std::int64_t offset = index * block;
        const std::int64_t length = std::min(block, Size - offset);
        // The block is read in pieces that stay in the processor's cache
        // while they are compared and summed.
        std::uint32_t sum = 0;
        for (std::int64_t done = 0; done < length;) {
          const std::int64_t count = std::min(piece, length - done);
          if (!QcPreadFull(Fd1, buffer1.data(), count, offset + done)) Sides.RaiseChanged(1);
          if (!QcPreadFull(Fd2, buffer2.data(), count, offset + done)) Sides.RaiseChanged(2);
          if (std::memcmp(buffer1.data(), buffer2.data(), static_cast<std::size_t>(count)) != 0) {
            different = true;
            stop = true;
            return;
          }
          if (WantCRC) sum = QcCRC(sum, buffer1.data(), count);
          done += count;
        }
        if (WantCRC) sums[static_cast<std::size_t>(index)] = sum;
        progress.Add(length);
        if (QcCancelled(Job)) {
          cancelled = true;
          stop = true;
          return;
        }
      }
    } catch (...) {
      std::lock_guard lock(errorLock);
      if (!error) error = std::current_exception();
      stop = true;
    }
  };

  std::vector<std::thread> helpers;
  helpers.reserve(threads - 1);
  // Threads that cannot be had leave their blocks to the others.
  try {
    for (unsigned i = 1; i < threads; ++i) helpers.emplace_back(work);
  } catch (const std::system_error&) {
  }
  work();
  for (std::thread& helper : helpers) helper.join();

  if (error) std::rethrow_exception(error);
  if (cancelled) return BinaryStreamsUnknown;
  if (different) return BinaryStreamsDifferent;
  // A file that grew meanwhile is not the file that was compared.
  if (QcHandleSize(Fd1) != Size) Sides.RaiseChanged(1);
  if (QcHandleSize(Fd2) != Size) Sides.RaiseChanged(2);
  if (WantCRC) {
    std::uint32_t crc = sums[0];
    for (std::int64_t i = 1; i < count; ++i)
      crc = static_cast<std::uint32_t>(
          crc32_combine(crc, sums[static_cast<std::size_t>(i)], static_cast<z_off_t>(std::min(block, Size - i * block))));
    CRC = crc;
  }
  return BinaryStreamsEqual;
}

// Reads exactly Count bytes; false when the stream ends before.
bool QcReadFull(TStream* Stream, std::uint8_t* Buffer, std::int64_t Count)
{
  while (Count > 0) {
    const std::int64_t n = Stream->Read(Buffer, Count);
    if (n <= 0) return false;
    Buffer += n;
    Count -= n;
  }
  return true;
}

// Any two streams of Size bytes, block by block on the calling thread.
int QcCompareStreams(TJob* Job, TStream* Stream1, TStream* Stream2, std::int64_t Size, bool WantCRC,
                     std::uint32_t& CRC, const TQcSides& Sides)
{
  Stream1->SetPosition(0);
  Stream2->SetPosition(0);
  std::int64_t block = QcBlockSize(Size);
  std::vector<std::uint8_t> buffer1(static_cast<std::size_t>(block)), buffer2(static_cast<std::size_t>(block));
  std::uint32_t crc = 0;
  TQcProgress progress(Job);
  for (std::int64_t remaining = Size; remaining > 0;) {
    block = std::min(block, remaining);
    if (!QcReadFull(Stream1, buffer1.data(), block)) Sides.RaiseChanged(1);
    if (!QcReadFull(Stream2, buffer2.data(), block)) Sides.RaiseChanged(2);
    if (std::memcmp(buffer1.data(), buffer2.data(), static_cast<std::size_t>(block)) != 0)
      return BinaryStreamsDifferent;
    if (WantCRC) crc = QcCRC(crc, buffer1.data(), block);
    progress.Add(block);
    remaining -= block;
    if (QcCancelled(Job)) return BinaryStreamsUnknown;
  }
  if (Stream1->Size() != Size) Sides.RaiseChanged(1);
  if (Stream2->Size() != Size) Sides.RaiseChanged(2);
  CRC = crc;
  return BinaryStreamsEqual;
}

constexpr std::int64_t QcWholeLimit = QuickCompareWholeLimit;

// Reads from the start until Count bytes are in or the file ends; the number
// read. Count is the listed size plus one: a read that stops short right at
// the listed size met the end, so the end is not asked for again.
std::int64_t QcPreadUpTo(int Fd, std::uint8_t* Buffer, std::int64_t Count)
{
  std::int64_t done = 0;
  while (done < Count) {
    const ssize_t n = ::pread(Fd, Buffer + done, static_cast<std::size_t>(Count - done), done);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseLastOSError(errno);
    }
    if (n == 0) break;
    done += n;
    if (done == Count - 1) break;
  }
  return done;
}

// The calling thread's buffer Index (0 or 1) of at least Size bytes.
std::vector<std::uint8_t>& QcWholeBuffer(int Index, std::int64_t Size)
{
  thread_local std::array<std::vector<std::uint8_t>, 2> buffers;
  std::vector<std::uint8_t>& buffer = buffers[static_cast<std::size_t>(Index)];
  if (static_cast<std::int64_t>(buffer.size()) < Size) buffer.resize(static_cast<std::size_t>(Size));
  return buffer;
}

// The CRC-32 of a local file of Size bytes (as listed) read whole, stored
// on Entry; false when the file is too large or no longer Size bytes long
// (the caller sums it as it is now).
bool QcSumWholeFile(TJob* Job, int Fd, std::int64_t Size, IVfsEntry* Entry, std::uint32_t& CRC)
{
  if (Size < 0 || Size > QcWholeLimit) return false;
  std::vector<std::uint8_t>& buffer = QcWholeBuffer(0, Size + 1);
  if (QcPreadUpTo(Fd, buffer.data(), Size + 1) != Size) return false;
  CRC = QcCRC(0, buffer.data(), Size);
  if (IVfsEntryEx* ex = AsTVfsEntry(Entry)) ex->SetCRC32(CRC);
  if (Job) Job->SetProgressPosition(Job->ProgressPosition() + Size);
  return true;
}

// Two local files of Size bytes (as listed) read whole: equal or
// different, or QcWholeFallBack when the general comparison must decide
// (too large, or both grew meanwhile). An equal pair's sum (KeptCRC, a
// valid one read before, else the one computed) is stored on the entries
// when the contents are the listed size. Read errors raise.
constexpr int QcWholeFallBack = -1;

int QcCompareWholeFiles(TJob* Job, int Fd1, int Fd2, std::int64_t Size, const std::uint32_t* KeptCRC,
                        IVfsEntry* Entry1, IVfsEntry* Entry2, TQuickCompareLocalSums* Sums = nullptr)
{
  if (Size < 0 || Size > QcWholeLimit) return QcWholeFallBack;
  // One byte more than listed: a file that grew is seen without asking for
  // its size.
  const std::int64_t want = Size + 1;
  std::vector<std::uint8_t>& buffer1 = QcWholeBuffer(0, want);
  std::vector<std::uint8_t>& buffer2 = QcWholeBuffer(1, want);
  const std::int64_t read1 = QcPreadUpTo(Fd1, buffer1.data(), want);
  const std::int64_t read2 = QcPreadUpTo(Fd2, buffer2.data(), want);
  if (read1 != read2 || std::memcmp(buffer1.data(), buffer2.data(), static_cast<std::size_t>(read1)) != 0)
    return BinaryStreamsDifferent;
  // Both grew past the listed size: the rest is still unread.
  if (read1 == want) return QcWholeFallBack;
  if (Job) Job->SetProgressPosition(Job->ProgressPosition() + read1);
  if (read1 == Size && (Entry1 || Entry2)) {
    const std::uint32_t value = KeptCRC ? *KeptCRC : QcCRC(0, buffer1.data(), read1);
    if (Sums) {
      Sums->Found = {Entry1 != nullptr, Entry2 != nullptr};
      Sums->Values = {value, value};
    } else {
      for (IVfsEntry* entry : {Entry1, Entry2})
        if (IVfsEntryEx* ex = AsTVfsEntry(entry)) ex->SetCRC32(value);
    }
  }
  return BinaryStreamsEqual;
}

std::string QcStreamName(TStream* Stream, IVfsEntry* Entry)
{
  if (Entry) return Entry->LogSpec();
  if (const auto* file = dynamic_cast<TVtFileStream*>(Stream)) return file->FileName();
  return {};
}

}  // namespace

namespace {

// CompareBinaryStreams without capturing: errors raise.
int QcCompareBinaryStreams(TJob* Job, TStream* Stream1, TStream* Stream2, IVfsEntry* Entry1, IVfsEntry* Entry2)
{
  const std::int64_t size = Stream1->Size();
  if (size != Stream2->Size()) return BinaryStreamsDifferent;
  if (size == 0) return BinaryStreamsEqual;
  // A valid sum of either entry is kept; without one the sum is computed
  // while reading, for both entries to store.
  std::uint32_t kept = 0;
  const bool haveEntries = Entry1 || Entry2;
  const bool keptValid = (Entry1 && Entry1->GetCRC32(kept) == gaValid) ||
                         (Entry2 && Entry2->GetCRC32(kept) == gaValid);
  const bool wantCRC = haveEntries && !keptValid;
  const TQcSides sides{Stream1, Entry1, Stream2, Entry2};
  std::uint32_t crc = 0;
  auto* handle1 = dynamic_cast<THandleStream*>(Stream1);
  auto* handle2 = dynamic_cast<THandleStream*>(Stream2);
  const int result = handle1 && handle2
                         ? QcCompareHandles(Job, handle1->Handle(), handle2->Handle(), size, wantCRC, crc, sides)
                         : QcCompareStreams(Job, Stream1, Stream2, size, wantCRC, crc, sides);
  if (result == BinaryStreamsEqual && haveEntries) {
    const std::uint32_t value = wantCRC ? crc : kept;
    for (IVfsEntry* entry : {Entry1, Entry2})
      if (IVfsEntryEx* ex = AsTVfsEntry(entry)) ex->SetCRC32(value);
  }
  return result;
}

}  // namespace

int CompareBinaryStreams(TJob* Job, TStream* Stream1, TStream* Stream2, IVfsEntry* Entry1, IVfsEntry* Entry2)
{
  try {
    return QcCompareBinaryStreams(Job, Stream1, Stream2, Entry1, Entry2);
  } catch (...) {
    if (Job) Job->CaptureError();
    return BinaryStreamsUnknown;
  }
}

int CompareBinaryStreams(TJobContext* Context, TStream* Stream1, TStream* Stream2, IVfsEntry* Entry1,
                         IVfsEntry* Entry2)
{
  std::int64_t size = 0;
  try {
    size = Stream1->Size();
    if (size != Stream2->Size()) return BinaryStreamsDifferent;
  } catch (...) {
    // Reported through the job below.
    size = -1;
  }
  if (size == 0) return BinaryStreamsEqual;
  auto* job = Context->MakeJob<TSimpleJob>();
  job->SetInfoString("CompareBinaryStreams");
  job->SetProgressMax(std::max<std::int64_t>(size, 0));
  const int result = CompareBinaryStreams(job, Stream1, Stream2, Entry1, Entry2);
  job->Completed();
  return result;
}

// ---------------------------------------------------------------------------
// Two local files at once

TFileCompareStatus QuickCompareLocalSettled(TQuickCompareKind Kind, std::int64_t Size1, std::int64_t Size2,
                                            const std::uint32_t* CRC1, const std::uint32_t* CRC2)
{
  if (Size1 != Size2) return fcsBinaryMod;
  if (Size1 == 0) return fcsBinaryNoMod;
  if (Kind != qcBinary && CRC1 && CRC2) return *CRC1 == *CRC2 ? fcsBinaryNoMod : fcsBinaryMod;
  return fcsUnknownMod;
}

std::string TQuickCompareLocalFile::Path() const
{
  std::string path(FolderPath);
  if (!path.empty() && path.back() != '/') path += '/';
  path += Name;
  return path;
}

namespace {

// Opens a local file for reading: no lock (it keeps no writer out on this
// system), no read-ahead advice, and without waiting for a writer should
// the file have become a FIFO since it was listed.
int QcOpenLocal(const TQuickCompareLocalFile& File)
{
  const bool relative = File.FolderFd >= 0;
  const std::string path = relative ? std::string(File.Name) : File.Path();
  int fd;
  do fd = ::openat(relative ? File.FolderFd : AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    throw EFOpenError("Unable to open file \"" + File.Path() + "\": " + SysErrorMessage(error));
  }
  return fd;
}

}  // namespace

TFileCompareStatus QuickCompareLocalFiles(TJob* Job, TQuickCompareKind Kind, const TQuickCompareLocalFile& File1,
                                          const TQuickCompareLocalFile& File2, std::int64_t Size,
                                          const std::uint32_t* CRC1, const std::uint32_t* CRC2,
                                          TQuickCompareLocalSums* Sums)
{
  if (Kind == qcBinaryOrCRC32) Kind = CRC1 || CRC2 ? qcCRC32 : qcBinary;
  TVtOwnedHandleStream stream1(QcOpenLocal(File1));
  if (Kind == qcCRC32) {
    std::array<std::uint32_t, 2> crc{CRC1 ? *CRC1 : 0, CRC2 ? *CRC2 : 0};
    const auto sum = [&](THandleStream& Stream, IVfsEntry* Entry, std::size_t Side) {
      if (QcSumWholeFile(Job, Stream.Handle(), Size, Sums ? nullptr : Entry, crc[Side])) {
        if (Sums && Entry) {
          Sums->Found[Side] = true;
          Sums->Values[Side] = crc[Side];
        }
      } else {
        crc[Side] = VfsCalcCRC32(Job, Entry, &Stream);
      }
      CheckForCancel(Job);
    };
    if (!CRC1) sum(stream1, File1.Entry, 0);
    if (!CRC2) {
      TVtOwnedHandleStream stream2(QcOpenLocal(File2));
      sum(stream2, File2.Entry, 1);
    }
    return crc[0] == crc[1] ? fcsBinaryNoMod : fcsBinaryMod;
  }
  TVtOwnedHandleStream stream2(QcOpenLocal(File2));
  const std::uint32_t* kept = CRC1 ? CRC1 : CRC2;
  int result =
      QcCompareWholeFiles(Job, stream1.Handle(), stream2.Handle(), Size, kept, File1.Entry, File2.Entry, Sums);
  if (result == QcWholeFallBack) result = QcCompareBinaryStreams(Job, &stream1, &stream2, File1.Entry, File2.Entry);
  CheckForCancel(Job);
  if (result == BinaryStreamsUnknown) throw EJobCancelled();
  return result == BinaryStreamsEqual ? fcsBinaryNoMod : fcsBinaryMod;
}

// ---------------------------------------------------------------------------
// TQuickCompareJob

namespace {

bool QcKnownSize(IVfsEntry* Entry) { return Entry && Entry->Size() >= 0; }

bool QcValidCRC(IVfsEntry* Entry, std::uint32_t& CRC) { return Entry && Entry->GetCRC32(CRC) == gaValid; }

bool QcOffers(IVfsEntry* Entry, TVfsResourceOperation Operation)
{
  return VfsStoreOperations(Entry).Contains(Operation);
}

bool QcIsDifference(TFileCompareStatus Status) { return Status > fcsBinaryNoMod; }

bool QcIsConflictStatus(TFileCompareStatus Status)
{
  return Status == fcsBinaryMod || Status == fcsInsigMod || Status == fcsSigMod;
}

}  // namespace

TQuickCompareJob::TQuickCompareJob(TJobContext* AContext, TDirBaseSession* ADir, const TFileInEntryArray& AEntries,
                                   bool AThreeWay, TQuickCompareKind AKind)
    : TThreadJob(AContext), FDir(ADir), FEntries(AEntries), FThreeWay(AThreeWay), FKind(AKind)
{
  if (!FThreeWay) FEntries[fsCenter] = nullptr;
}

TQuickCompareJob::~TQuickCompareJob() = default;

std::unique_ptr<TSession> TQuickCompareJob::CreateCompareSession(bool Merge)
{
  TFileSessionData data;
  data.Entries = FEntries;
  // A comparison of two sides is chosen for two files, even in a three-way
  // job (a center would make it a merge).
  if (!Merge) data.Entries[fsCenter] = nullptr;
  data.Merge = Merge;
  FileDataNew(data, FDir);
  return CreateViewlessFileSession(data.SessionClass, FDir, FileEntryToSpecArray(data.Entries));
}

void TQuickCompareJob::FillCacheCallback(void* /*Sender*/, IVfsEntry* /*Entry*/, TVfsCacheFillState /*State*/) {}

void TQuickCompareJob::FreeCompareSession(std::unique_ptr<TSession> Session) { Session.reset(); }

bool TQuickCompareJob::CanUseCRC(TFileSide Side) const
{
  IVfsEntry* entry = FEntries[Side].get();
  std::uint32_t crc = 0;
  return QcValidCRC(entry, crc) || QcOffers(entry, vroGetCRC32) || QcOffers(entry, vroGetFile) ||
         QcOffers(entry, vroGetStream);
}

bool TQuickCompareJob::IsCRCCompareFaster(TFileSide A, TFileSide B) const
{
  const auto cheap = [this](TFileSide side) {
    std::uint32_t crc = 0;
    return FCRCValid[side] || QcValidCRC(FEntries[side].get(), crc) || QcOffers(FEntries[side].get(), vroGetCRC32);
  };
  const bool cheapA = cheap(A), cheapB = cheap(B);
  IVfsEntry* a = FEntries[A].get();
  IVfsEntry* b = FEntries[B].get();
  if (cheapA && cheapB) return true;
  if (cheapA) return b->IsLocal() && !a->IsLocal();
  if (cheapB) return a->IsLocal() && !b->IsLocal();
  return false;
}

TQuickCompareKind TQuickCompareJob::PairKind(TFileSide A, TFileSide B) const
{
  IVfsEntry* a = FEntries[A].get();
  IVfsEntry* b = FEntries[B].get();
  if (!a || !b) return qcSize;
  if (QcKnownSize(a) && QcKnownSize(b) && a->Size() != b->Size()) return FKind == qcRulesBased ? qcRulesBased : qcSize;
  TQuickCompareKind kind = FKind;
  if (FKind != qcCRC32 && FKind != qcBinary) kind = IsCRCCompareFaster(A, B) ? qcCRC32 : qcBinary;
  if (a->IsContentAvailable() && b->IsContentAvailable()) return kind;
  return kind != qcRulesBased && CanUseCRC(A) && CanUseCRC(B) ? qcCRC32 : qcSize;
}

void TQuickCompareJob::StartCRCJob(TFileSide Side)
{
  if (FCRCValid[Side] || FCRCJobs[Side]) return;
  TJob* job = Context()->MakeJob<TVfsGetCRC32Job>(FEntries[Side].get());
  job->SetTag(Side);
  FCRCJobs[Side] = job;
  AddDependency(job, jdtStrong);
  job->Run();
}

void TQuickCompareJob::StartStreamJob(TFileSide Side)
{
  if (FStreamJobs[Side]) return;
  TJob* job = VfsManager()->GetReadStream(Context(), FEntries[Side].get(), sbSequentialScan,
                                          VtMethod<&TQuickCompareJob::FillCacheCallback>(this));
  job->SetTag(Side);
  FStreamJobs[Side] = job;
  AddDependency(job, jdtStrong);
  if (job->Status() == jsNew) job->Run();
}

void TQuickCompareJob::CompareEntries(TFileSide Slot, TFileSide A, TFileSide B)
{
  TFileCompareStatus& status = FCompareInfo.Status[Slot];
  const TQuickCompareKind kind = PairKind(A, B);
  FPairKinds[Slot] = kind;
  IVfsEntry* a = FEntries[A].get();
  IVfsEntry* b = FEntries[B].get();
  status = fcsUnknownMod;
  if (!a || !b) return;
  // Two empty files are the same without opening either.
  if (a->Size() == 0 && b->Size() == 0) {
    status = fcsBinaryNoMod;
    return;
  }
  switch (kind) {
    case qcSize: status = fcsBinaryMod; break;
    case qcCRC32:
      if (FCRCValid[A] && FCRCValid[B]) {
        status = FCRC[A] == FCRC[B] ? fcsBinaryNoMod : fcsBinaryMod;
      } else {
        StartCRCJob(A);
        StartCRCJob(B);
      }
      break;
    default:
      StartStreamJob(A);
      StartStreamJob(B);
      break;
  }
}

std::string TQuickCompareJob::ErrorStringPrefix() const
{
  std::string prefix = TThreadJob::ErrorStringPrefix();
  if (!prefix.empty() || !FPrefixFromEntries.load()) return prefix;
  IVfsEntry* left = FEntries[fsLeft].get();
  IVfsEntry* right = FEntries[fsRight].get();
  const std::string name = left ? left->LogSpec() : right ? right->LogSpec() : std::string();
  return Format(VtLoadResString(SQuickCompareUnableToCompare), {name});
}

void TQuickCompareJob::Init()
{
  TThreadJob::Init();
  SetThreadGroup(Context()->GetThreadGroup("TQuickCompareJob"));
  SetThreadPriority(DvFileComparePriority);
  for (int side = fsLeft; side <= fsCenter; ++side) {
    IVfsEntry* entry = FEntries[side].get();
    if (entry && !entry->IsFile()) {
      SetErrorStringPrefix(Format(VtLoadResString(SQuickCompareUnableToCompare), {entry->LogSpec()}));
      throw EJobError(VtLoadResString(SQuickCompareNotAFile));
    }
  }
  std::lock_guard lock(FLock);
  FCompareInfo = {};
  if (!FThreeWay && FEntries[fsLeft] && FEntries[fsLeft] == FEntries[fsRight]) {
    FCompareInfo.Status[fsCenter] = fcsBinaryNoMod;
    Completed();
    return;
  }
  // Files whose paths the maker gave are local: their stores are not asked
  // again (that walks their folders under the entry lock).
  std::array<bool, 3>& local = FLocal;
  for (int side = fsLeft; side <= fsCenter; ++side) {
    IVfsEntry* entry = FEntries[side].get();
    if (!entry) continue;
    local[side] = (side != fsCenter && !FLocalSpecs[side == fsLeft ? 0 : 1].empty()) || entry->IsLocal();
    if (!local[side]) VfsManager()->FileCache().AddRefCache(entry);
    FCRCValid[side] = QcValidCRC(entry, FCRC[side]);
  }
  FCacheFilled = true;
  IVfsEntry* left = FEntries[fsLeft].get();
  IVfsEntry* right = FEntries[fsRight].get();
  SetInfoString(left ? left->Name() : right ? right->Name() : std::string());
  FPrefixFromEntries = true;

  if (!FThreeWay && left && right && local[fsLeft] && local[fsRight] &&
      (FKind == qcCRC32 || FKind == qcBinary || FKind == qcBinaryOrCRC32)) {
    FOptimizedLocal = true;
    if (FKind == qcBinaryOrCRC32 && (FCRCValid[fsLeft] || FCRCValid[fsRight])) FKind = qcCRC32;
    TFileCompareStatus& status = FCompareInfo.Status[fsCenter];
    status = QuickCompareLocalSettled(FKind, left->Size(), right->Size(), FCRCValid[fsLeft] ? &FCRC[fsLeft] : nullptr,
                                      FCRCValid[fsRight] ? &FCRC[fsRight] : nullptr);
    if (status != fcsUnknownMod) {
      FCompareInfo.ConflictCount = QcIsDifference(status) ? 1 : 0;
      Completed();
      return;
    }
    const std::int64_t size = std::max<std::int64_t>(left->Size(), 0);
    FLocalSize = size;
    SetProgressMax(FKind == qcCRC32 && !FCRCValid[fsLeft] && !FCRCValid[fsRight] ? 2 * size : size);
    return;
  }

  CompareEntries(fsCenter, fsLeft, fsRight);
  if (FThreeWay) {
    CompareEntries(fsLeft, fsLeft, fsCenter);
    CompareEntries(fsRight, fsRight, fsCenter);
  }
  if ((FKind == qcBinary || FKind == qcBinaryOrCRC32 || FKind == qcRulesBased) &&
      FCompareInfo.Status[fsCenter] == fcsUnknownMod) {
    std::int64_t larger = 0;
    for (const TDvEntryRef& entry : FEntries)
      if (entry) larger = std::max(larger, entry->Size());
    SetProgressMax(larger);
  }
  UpdateStatusIfRunnable();
}

void TQuickCompareJob::DoDependencyComplete(TJob* ADependency)
{
  TThreadJob::DoDependencyComplete(ADependency);
  std::lock_guard lock(FLock);
  for (int side = fsLeft; side <= fsCenter; ++side)
    if (ADependency == FCRCJobs[side] && FEntries[side])
      FCRCValid[side] = QcValidCRC(FEntries[side].get(), FCRC[side]);
  UpdateStatusIfRunnable();
}

bool TQuickCompareJob::SettlePair(TFileSide Slot, TFileSide A, TFileSide B, bool& NeedsStreams)
{
  TFileCompareStatus& status = FCompareInfo.Status[Slot];
  switch (FPairKinds[Slot]) {
    case qcCRC32:
      if (status == fcsUnknownMod && FCRCValid[A] && FCRCValid[B])
        status = FCRC[A] == FCRC[B] ? fcsBinaryNoMod : fcsBinaryMod;
      // By the rules, sums that differ (or are missing) do not decide: the
      // contents are compared when both can be read.
      if (FKind == qcRulesBased && status != fcsBinaryNoMod && FEntries[A] && FEntries[B] &&
          FEntries[A]->IsContentAvailable() && FEntries[B]->IsContentAvailable()) {
        FPairKinds[Slot] = qcRulesBased;
        StartStreamJob(A);
        StartStreamJob(B);
        NeedsStreams = true;
        return false;
      }
      return true;
    case qcBinary: return status != fcsUnknownMod;
    // Only equal bytes spare the rules.
    case qcRulesBased: return status == fcsBinaryNoMod;
    default: return true;
  }
}

void TQuickCompareJob::UpdateStatusIfRunnable()
{
  if (IsBlocked() || Status() != jsPending) return;
  bool settled = true;
  bool needsStreams = false;
  settled &= SettlePair(fsCenter, fsLeft, fsRight, needsStreams);
  if (FThreeWay) {
    settled &= SettlePair(fsLeft, fsLeft, fsCenter, needsStreams);
    settled &= SettlePair(fsRight, fsRight, fsCenter, needsStreams);
  }
  if (!settled) return;
  FCompareInfo.ConflictCount = HasConflicts() ? 1 : 0;
  Completed();
}

bool TQuickCompareJob::HasConflicts() const
{
  const auto& s = FCompareInfo.Status;
  if (!FEntries[fsCenter]) return QcIsConflictStatus(s[fsCenter]);
  return QcIsConflictStatus(s[fsLeft]) && QcIsConflictStatus(s[fsRight]) && QcIsConflictStatus(s[fsCenter]);
}

void TQuickCompareJob::SetLocalSpecs(std::string Left, std::string Right)
{
  FLocalSpecs = {std::move(Left), std::move(Right)};
}

std::shared_ptr<TStream> TQuickCompareJob::OpenLocalStream(TFileSide Side)
{
  IVfsEntry* entry = FEntries[Side].get();
  if (entry->EntryType() == etLink) {
    auto text = std::make_shared<TMemoryStream>();
    const std::string path = entry->LinkPath();
    text->WriteBuffer(path.data(), static_cast<std::int64_t>(path.size()));
    text->SetPosition(0);
    return text;
  }
  // Read once from start to end: no lock (it keeps no writer out on this
  // system) and no read-ahead advice (the files are mostly small).
  const std::size_t given = Side == fsLeft ? 0 : Side == fsRight ? 1 : 2;
  const std::string spec = given < 2 && !FLocalSpecs[given].empty() ? FLocalSpecs[given] : entry->LocalSpec();
  return std::make_shared<TVtFileStream>(spec, fmOpenRead | fmNoLocking);
}

void TQuickCompareJob::ExecuteLocal()
{
  TFileCompareStatus& status = FCompareInfo.Status[fsCenter];
  if (FKind == qcCRC32) {
    for (TFileSide side : {fsLeft, fsRight}) {
      if (FCRCValid[side]) continue;
      const std::shared_ptr<TStream> stream = OpenLocalStream(side);
      auto* handle = dynamic_cast<THandleStream*>(stream.get());
      if (!handle || !QcSumWholeFile(this, handle->Handle(), FLocalSize, FEntries[side].get(), FCRC[side]))
        FCRC[side] = VfsCalcCRC32(this, FEntries[side].get(), stream.get());
      CheckForCancel(this);
      CheckForCancel(Context());
      FCRCValid[side] = true;
    }
    status = FCRC[fsLeft] == FCRC[fsRight] ? fcsBinaryNoMod : fcsBinaryMod;
  } else {
    const std::shared_ptr<TStream> left = OpenLocalStream(fsLeft);
    const std::shared_ptr<TStream> right = OpenLocalStream(fsRight);
    auto* handle1 = dynamic_cast<THandleStream*>(left.get());
    auto* handle2 = dynamic_cast<THandleStream*>(right.get());
    int result = QcWholeFallBack;
    if (handle1 && handle2) {
      // Init read the sums and the size: the entries are not asked again.
      const std::uint32_t* kept = FCRCValid[fsLeft] ? &FCRC[fsLeft] : FCRCValid[fsRight] ? &FCRC[fsRight] : nullptr;
      result = QcCompareWholeFiles(this, handle1->Handle(), handle2->Handle(), FLocalSize, kept,
                                   FEntries[fsLeft].get(), FEntries[fsRight].get());
    }
    if (result == QcWholeFallBack)
      result = CompareBinaryStreams(this, left.get(), right.get(), FEntries[fsLeft].get(), FEntries[fsRight].get());
    CheckForCancel(this);
    status = result == BinaryStreamsEqual       ? fcsBinaryNoMod
             : result == BinaryStreamsDifferent ? fcsBinaryMod
                                                : fcsUnknownMod;
  }
  FCompareInfo.ConflictCount = QcIsDifference(status) ? 1 : 0;
}

void TQuickCompareJob::UpdateCompareStatus(TFileSide Slot, TFileSide A, TFileSide B)
{
  TFileCompareStatus& status = FCompareInfo.Status[Slot];
  if (status != fcsUnknownMod) return;
  switch (FPairKinds[Slot]) {
    case qcBinary: {
      if (!FStreams[A] || !FStreams[B]) return;
      const int result = CompareBinaryStreams(Context(), FStreams[A].get(), FStreams[B].get(), FEntries[A].get(),
                                              FEntries[B].get());
      status = result == BinaryStreamsEqual       ? fcsBinaryNoMod
               : result == BinaryStreamsDifferent ? fcsBinaryMod
                                                  : fcsUnknownMod;
      break;
    }
    case qcRulesBased: status = fcsBinaryMod; break;
    default: break;
  }
}

TFileCompareStatus TQuickCompareJob::CompareByRules(TFileSide A, TFileSide B, TFileCompareStatus Known)
{
  std::unique_ptr<TSession> session = CreateCompareSession(false);
  auto* file = static_cast<TFileSession*>(session.get());
  file->SetEntry(fsLeft, FEntries[A].get());
  file->SetEntry(fsRight, FEntries[B].get());
  std::string error;
  const bool ok = file->Generate(Context(), genCompareInfo, error);
  const TFileCompareStatus status = ok ? file->GetCompareInfo()[false].Status[fsCenter] : file->GenerateFailedStatus(Known);
  FreeCompareSession(std::move(session));
  if (!ok) KeepBinaryResult(error);
  return status;
}

// A comparison by rules that failed (a side that is no text in its code
// page, say) leaves the answer its session kind gives for a failure, the
// bytes' in most; the reason is logged.
void TQuickCompareJob::KeepBinaryResult(const std::string& Error)
{
  CheckForCancel(this);
  CheckForCancel(Context());
  Context()->Log(ErrorStringPrefix() + " " + Error, lmtWarning);
}

void TQuickCompareJob::CompareMerge()
{
  auto& s = FCompareInfo.Status;
  const auto available = [this](TFileSide side) { return FEntries[side] && FEntries[side]->IsContentAvailable(); };
  if (s[fsLeft] == fcsBinaryMod) {
    if (s[fsRight] == fcsBinaryNoMod)
      s[fsLeft] = s[fsCenter];
    else if (available(fsLeft) && available(fsCenter))
      s[fsLeft] = CompareByRules(fsLeft, fsCenter, s[fsLeft]);
  }
  if (s[fsRight] == fcsBinaryMod) {
    if (s[fsCenter] == fcsBinaryNoMod)
      s[fsRight] = s[fsLeft];
    else if (s[fsLeft] == fcsBinaryNoMod || s[fsLeft] == fcsNoMod)
      s[fsRight] = s[fsCenter];
    else if (s[fsCenter] == fcsNoMod)
      s[fsRight] = s[fsLeft];
    else if (available(fsRight) && available(fsCenter))
      s[fsRight] = CompareByRules(fsRight, fsCenter, s[fsRight]);
  }
  if (!HasConflicts()) return;
  FCompareInfo.ConflictCount = 1;
  std::unique_ptr<TSession> session = CreateCompareSession(true);
  if (session->Verb() != verbMerge) {
    FreeCompareSession(std::move(session));
    return;
  }
  auto* file = static_cast<TFileSession*>(session.get());
  for (const TFileSide side : {fsLeft, fsRight, fsCenter})
    file->SetEntry(side, available(side) ? FEntries[side].get() : nullptr);
  std::string error;
  const bool ok = file->Generate(Context(), genCompareInfo, error);
  if (ok) FCompareInfo = file->GetCompareInfo()[false];
  FreeCompareSession(std::move(session));
  if (!ok) KeepBinaryResult(error);
}

void TQuickCompareJob::Execute()
{
  if (FOptimizedLocal) {
    ExecuteLocal();
    return;
  }
  if (FKind == qcBinary || FKind == qcBinaryOrCRC32) {
    SetProgressMax(0);
    SetProgressPosition(0);
  }
  for (int side = fsLeft; side <= fsCenter; ++side) {
    if (!FStreamJobs[side]) continue;
    FStreams[side] = std::static_pointer_cast<TStream>(FStreamJobs[side]->GetResult().Object);
  }
  CheckForCancel(this);
  auto& s = FCompareInfo.Status;
  if (FThreeWay) {
    UpdateCompareStatus(fsLeft, fsLeft, fsCenter);
    UpdateCompareStatus(fsRight, fsRight, fsCenter);
    if (s[fsLeft] == fcsBinaryNoMod && s[fsRight] == fcsBinaryNoMod) {
      s[fsCenter] = fcsBinaryNoMod;
    } else {
      UpdateCompareStatus(fsCenter, fsLeft, fsRight);
      if (FKind != qcRulesBased && HasConflicts()) FCompareInfo.ConflictCount = 1;
    }
  } else {
    UpdateCompareStatus(fsCenter, fsLeft, fsRight);
    FCompareInfo.ConflictCount = HasConflicts() ? 1 : 0;
  }
  for (auto& stream : FStreams) stream.reset();
  if (FKind != qcRulesBased || QcCancelled(this)) return;
  const auto available = [this](TFileSide side) { return FEntries[side] && FEntries[side]->IsContentAvailable(); };
  if (QcIsDifference(s[fsCenter]) && available(fsLeft) && available(fsRight))
    s[fsCenter] = CompareByRules(fsLeft, fsRight, s[fsCenter]);
  if (FThreeWay)
    CompareMerge();
  else
    FCompareInfo.ConflictCount = HasConflicts() ? 1 : 0;
}

void TQuickCompareJob::DoCompleted()
{
  if (FCacheFilled) {
    FCacheFilled = false;
    if (!VfsShutdown())
      for (int side = fsLeft; side <= fsCenter; ++side)
        if (FEntries[side] && !FLocal[side]) VfsManager()->FileCache().ReleaseCache(FEntries[side].get());
  }
  TThreadJob::DoCompleted();
}

// ---------------------------------------------------------------------------
// Comparing two specs

TQuickCompareFilesJob::TQuickCompareFilesJob(TJobContext* AContext, const std::string& ASpec1,
                                             const std::string& ASpec2, TQuickCompareKind AKind)
    : TJob(AContext), FKind(AKind), FSpecs{ASpec1, ASpec2}
{
}

void TQuickCompareFilesJob::Init()
{
  TJob::Init();
  FPending = 2;
  for (int i = 0; i < 2; ++i) {
    TVfsGetEntryJob* job = VfsManager()->GetEntry(Context(), FSpecs[i]);
    job->SetTag(i);
    AddDependency(job, jdtStrong);
    job->Run();
  }
}

void TQuickCompareFilesJob::DoDependencyComplete(TJob* ADependency)
{
  TJob::DoDependencyComplete(ADependency);
  if (auto* compare = dynamic_cast<TQuickCompareJob*>(ADependency)) {
    if (compare->Status() == jsSuccess) SetResult(std::int32_t(compare->CompareInfo().Status[fsCenter]));
    return;
  }
  auto* resolve = dynamic_cast<TVfsGetEntryJob*>(ADependency);
  if (!resolve) return;
  if (resolve->Status() == jsSuccess) FEntries[static_cast<std::size_t>(resolve->Tag())] = resolve->Entry();
  if (--FPending > 0 || resolve->Status() != jsSuccess) return;
  if (FEntries[0] && FEntries[1]) {
    auto* compare = Context()->MakeJob<TQuickCompareJob>(nullptr, TFileInEntryArray{FEntries[0], FEntries[1], nullptr},
                                                         false, FKind);
    AddDependency(compare, jdtStrong);
    compare->Run();
  } else {
    SetResult(std::int32_t(fcsUnknownMod));
  }
}

TFileCompareStatus TQuickCompareFilesJob::GetStatus()
{
  WaitFor();
  if (Status() != jsSuccess || ResultType() != jrtInteger) return fcsUnknownMod;
  return static_cast<TFileCompareStatus>(GetResult().Integer);
}

TFileCompareStatus QuickCompareFiles(TComponent* Owner, const std::string& Spec1, const std::string& Spec2,
                                     TQuickCompareKind Kind)
{
  try {
    const auto context = std::make_unique<TJobContext>(Owner);
    auto* job = context->MakeJob<TQuickCompareFilesJob>(Spec1, Spec2, Kind);
    context->Run();
    context->WaitFor();
    return job->GetStatus();
  } catch (...) {
    return fcsUnknownMod;
  }
}

bool QuickCompareKindFromOption(std::string_view Option, TQuickCompareKind& Kind)
{
  if (Option.empty() || VtAsciiSameText(Option, "rules"))
    Kind = qcRulesBased;
  else if (VtAsciiSameText(Option, "size"))
    Kind = qcSize;
  else if (VtAsciiSameText(Option, "crc"))
    Kind = qcCRC32;
  else if (VtAsciiSameText(Option, "binary"))
    Kind = qcBinary;
  else
    return false;
  return true;
}
