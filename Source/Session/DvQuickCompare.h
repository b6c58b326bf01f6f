// Quick compare: whether two (or three) files differ, as cheaply as the kind
// asked for and the stores allow: sizes first, then cached or computed
// CRC-32 values, then the bytes, and last a full comparison by the rules of
// a view-less file session. The folder comparison runs one job per pair, the
// command line QuickCompareFiles (its automatic merge runs GenerateMergeOutput
// of DvFileSession.h).
// A comparison by rules that fails (a side that is no text in its code page,
// say) leaves the bytes' answer standing and logs the reason.
//
// The byte comparison of two streams lives here too (FileSameBinary and the
// merge output call it). Two local files are read with pread in
// blocks of DvBinaryCompareBufSize on a few threads at once, each block's
// CRC-32 joined with crc32_combine; a file that shrinks or grows meanwhile
// answers "unknown" with the error, never "equal". Other streams are read
// block by block on the calling thread.
#pragma once

#include "DvFileSession.h"
#include "DvFileSessionHelpers.h"
#include "DvJobs.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class TComponent;
class TDirBaseSession;
class TSession;
class TStream;

// How far a quick compare goes: sizes only (contents still compared when
// the sizes agree), CRC-32 values, bytes, bytes or CRC-32 (whatever is
// cheaper), or the rules of the files' comparison kind.
enum TQuickCompareKind : std::uint8_t { qcSize, qcCRC32, qcBinary, qcBinaryOrCRC32, qcRulesBased };
inline constexpr std::string_view QuickCompareKindNames[] = {"qcSize", "qcCRC32", "qcBinary", "qcBinaryOrCRC32",
                                                             "qcRulesBased"};
inline constexpr TVtEnumTypeInfo QuickCompareKindInfo{"TQuickCompareKind", QuickCompareKindNames};

inline constexpr TVtResourceString SQuickCompareUnableToCompare{"dvquickcompare.sunabletocompare",
                                                                "Unable to compare %s:"};
inline constexpr TVtResourceString SQuickCompareNotAFile{"dvquickcompare.snotafile", "Path is not a valid file."};
inline constexpr TVtResourceString SQuickCompareFileChanged{"dvquickcompare.sfilechanged",
                                                            "The file %s changed while it was compared."};

// The results of the byte comparison.
inline constexpr int BinaryStreamsUnknown = 0;  // cancelled or failed
inline constexpr int BinaryStreamsEqual = 1;
inline constexpr int BinaryStreamsDifferent = 2;

// Compares two streams byte for byte: 1 equal, 2 different, 0 cancelled or
// failed (the job captures the error). With entries (either may be nil),
// the CRC-32 of equal contents is stored on them: computed while reading
// when neither has a valid one, else the valid one kept. Progress is added
// to Job per block.
int CompareBinaryStreams(TJob* Job, TStream* Stream1, TStream* Stream2, IVfsEntry* Entry1, IVfsEntry* Entry2);
// The same in a job of its own in Context ("CompareBinaryStreams", the size
// as its total); different sizes and two empty streams answer at once.
int CompareBinaryStreams(TJobContext* Context, TStream* Stream1, TStream* Stream2, IVfsEntry* Entry1,
                         IVfsEntry* Entry2);

// Files up to this size (as listed) are compared whole on the comparing
// thread: one read of each, no helper threads.
inline constexpr std::int64_t QuickCompareWholeLimit = 1024 * 1024;

// What the listing of two local files answers by Kind without reading them:
// different sizes, two empty files, or (not for qcBinary) two valid sums
// (nullptr: none); fcsUnknownMod when the contents must be read.
TFileCompareStatus QuickCompareLocalSettled(TQuickCompareKind Kind, std::int64_t Size1, std::int64_t Size2,
                                            const std::uint32_t* CRC1, const std::uint32_t* CRC2);

// A local file to read: Name inside the folder at FolderPath, opened through
// the folder's descriptor FolderFd when that is open (>= 0), else by the
// whole path. Entry receives the sum of equal contents.
struct TQuickCompareLocalFile {
  IVfsEntry* Entry = nullptr;
  int FolderFd = -1;
  std::string_view FolderPath;
  std::string_view Name;
  // FolderPath and Name joined.
  std::string Path() const;
};

// Sums of local files' contents as listed, found by QuickCompareLocalFiles
// for the caller to store on the entries (file 1, file 2).
struct TQuickCompareLocalSums {
  std::array<bool, 2> Found{};
  std::array<std::uint32_t, 2> Values{};
};

// Compares two local files that were listed with Size bytes each, two-way,
// by bytes (qcBinary) or sums (qcCRC32; qcBinaryOrCRC32 compares sums when
// CRC1 or CRC2 gives one, else bytes) on the calling thread, as
// TQuickCompareJob's local path does: each file opened once, read whole up
// to QuickCompareWholeLimit; the answer is fcsBinaryNoMod or fcsBinaryMod.
// CRC1 and CRC2 are the entries' valid sums (nullptr: none). The sums the
// reads find are stored on the files' entries, or with Sums handed back
// there instead (only a file that changed size stores its own). Progress
// goes to Job. Raises on an open or read error, a file that changed while
// it was read, and EJobCancelled when Job is cancelled.
TFileCompareStatus QuickCompareLocalFiles(TJob* Job, TQuickCompareKind Kind, const TQuickCompareLocalFile& File1,
                                          const TQuickCompareLocalFile& File2, std::int64_t Size,
                                          const std::uint32_t* CRC1, const std::uint32_t* CRC2,
                                          TQuickCompareLocalSums* Sums = nullptr);

// Compares the files of Entries (two-way: left and right; three-way: each
// against the center and left against right) and leaves the answer in
// CompareInfo. Two-way, the pair's status is the fsCenter slot; three-way,
// fsLeft holds left against center, fsRight right against center and
// fsCenter left against right.
class TQuickCompareJob : public TThreadJob {
public:
  TQuickCompareJob(TJobContext* AContext, TDirBaseSession* ADir, const TFileInEntryArray& AEntries, bool AThreeWay,
                   TQuickCompareKind AKind);
  ~TQuickCompareJob() override;

  TQuickCompareKind Kind() const { return FKind; }
  bool ThreeWay() const { return FThreeWay; }
  TDirBaseSession* Dir() const { return FDir; }
  const TFileInEntryArray& Entries() const { return FEntries; }
  // Final once the job has completed.
  const TFileCompareInfo& CompareInfo() const { return FCompareInfo; }
  const TFileCompareInfo* GetCompareInfo() const { return &FCompareInfo; }
  // The local fast path (both files on the disk, two-way) was taken.
  bool OptimizedLocal() const { return FOptimizedLocal; }
  // "Unable to compare" and the first file's spec once Init ran (made when
  // asked: most comparisons never need it).
  std::string ErrorStringPrefix() const override;
  // The local paths of the left and right files, when the maker already
  // knows them (before the job runs): the worker then opens them without
  // asking the entries, whose paths are put together under the VFS entry
  // lock. They must be the entries' own LocalSpec.
  void SetLocalSpecs(std::string Left, std::string Right);

protected:
  // A view-less session of the files' comparison (Merge: their merge) kind,
  // with the folder session's per-pair settings when there are any.
  virtual std::unique_ptr<TSession> CreateCompareSession(bool Merge);
  // The content cache's progress notice; nothing here.
  virtual void FillCacheCallback(void* Sender, IVfsEntry* Entry, TVfsCacheFillState State);
  // Frees a session CreateCompareSession made.
  virtual void FreeCompareSession(std::unique_ptr<TSession> Session);

  void Init() override;
  void DoDependencyComplete(TJob* ADependency) override;
  void DoCompleted() override;
  void Execute() override;

private:
  // Which comparison a pair of sides needs; qcSize: nothing to read.
  TQuickCompareKind PairKind(TFileSide A, TFileSide B) const;
  bool IsCRCCompareFaster(TFileSide A, TFileSide B) const;
  bool CanUseCRC(TFileSide Side) const;
  void CompareEntries(TFileSide Slot, TFileSide A, TFileSide B);
  void StartCRCJob(TFileSide Side);
  void StartStreamJob(TFileSide Side);
  void UpdateStatusIfRunnable();
  // The status of a pair whose answer needs no reading; false when it is
  // still open.
  bool SettlePair(TFileSide Slot, TFileSide A, TFileSide B, bool& NeedsStreams);
  void UpdateCompareStatus(TFileSide Slot, TFileSide A, TFileSide B);
  // The status of sides A and B by the rules of their comparison kind;
  // Known (what the bytes said) when the rules cannot compare them.
  TFileCompareStatus CompareByRules(TFileSide A, TFileSide B, TFileCompareStatus Known);
  // After a comparison by rules failed: the reason goes to the log (a
  // cancellation raises).
  void KeepBinaryResult(const std::string& Error);
  // Three-way by the rules: the pairs against the center, and a merge's
  // answer when all three differ.
  void CompareMerge();
  bool HasConflicts() const;
  void ExecuteLocal();
  std::shared_ptr<TStream> OpenLocalStream(TFileSide Side);

  TDirBaseSession* const FDir;
  TFileInEntryArray FEntries;
  std::atomic<bool> FPrefixFromEntries{false};
  const bool FThreeWay;
  TQuickCompareKind FKind;
  TFileCompareInfo FCompareInfo;
  std::array<std::uint32_t, 3> FCRC{};
  std::array<bool, 3> FCRCValid{};
  std::array<TJob*, 3> FCRCJobs{};
  std::array<TJob*, 3> FStreamJobs{};
  std::array<std::shared_ptr<TStream>, 3> FStreams;
  // Given by the maker (left, right), else empty.
  std::array<std::string, 2> FLocalSpecs;
  // The left file's size as Init read it (the local fast path).
  std::int64_t FLocalSize = 0;
  // The comparison each pair (by slot) needs.
  std::array<TQuickCompareKind, 3> FPairKinds{};
  bool FCacheFilled = false;
  // Which entries are on the local disk (the others were added to the
  // content cache), as Init found.
  std::array<bool, 3> FLocal{};
  bool FOptimizedLocal = false;
  // Dependencies may complete on several threads at once.
  std::recursive_mutex FLock;
};

// Resolves two specs and quick-compares them two-way; its result is a
// TFileCompareStatus.
class TQuickCompareFilesJob : public TJob {
public:
  TQuickCompareFilesJob(TJobContext* AContext, const std::string& ASpec1, const std::string& ASpec2,
                        TQuickCompareKind AKind);

  // Waits when the job has not completed; the status of a job that
  // succeeded, else fcsUnknownMod.
  TFileCompareStatus GetStatus();

protected:
  void Init() override;
  void DoDependencyComplete(TJob* ADependency) override;

private:
  TQuickCompareKind FKind;
  std::array<std::string, 2> FSpecs;
  std::array<TDvEntryRef, 2> FEntries;
  std::atomic<int> FPending{0};
};

// Quick-compares the files at two specs in a job context of its own (owned
// by Owner) and waits: fcsUnknownMod for every failure, a spec that does not
// resolve included.
TFileCompareStatus QuickCompareFiles(TComponent* Owner, const std::string& Spec1, const std::string& Spec2,
                                     TQuickCompareKind Kind);

// The kind the command line's quick-compare option names: "rules" or no
// value, "binary", "crc", "size" (letter case ignored); false, Kind left as
// it was, for any other value.
bool QuickCompareKindFromOption(std::string_view Option, TQuickCompareKind& Kind);
