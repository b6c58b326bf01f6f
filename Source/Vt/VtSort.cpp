#include "VtSort.h"

#include "VtFileAPI.h"
#include "VtStreams.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The polyphase merge over five tapes: four inputs feed one output, runs are
// distributed in Fibonacci-like numbers padded with dummy runs, and the roles
// rotate after every merge pass. A run is a maximal ascending sequence, so
// input already in order is a single run.
//
// The input is taken in batches that are sorted in memory before they are
// distributed, so that a run is a batch at least: random input has runs of
// two items on average, and every halving of the runs' number saves about
// half a merge pass over all items. A batch is a sixteenth of the items read
// so far, at least FirstBatch and at most MaxBatch items: memory grows with
// the input up to a bound, and N random items make about 16 * ln(MaxBatch /
// FirstBatch) + N / MaxBatch runs instead of N / 2. The bound keeps a batch's
// items in the processor's caches: sorting 65,536 line items took more time
// than it saved, their comparisons waiting on memory.

class TVtSortList::TPolyphase {
public:
  explicit TPolyphase(TVtSortList& Owner);
  TPolyphase(const TPolyphase&) = delete;
  TPolyphase& operator=(const TPolyphase&) = delete;
  // Frees the streams, deletes the files and destroys the buffers, whatever
  // state the sort ended in.
  ~TPolyphase();

  void Run(const TVtSortItemProc& OnItem);

private:
  static constexpr int N = 5;  // tapes
  static constexpr int LastInput = N - 2;
  // Tapes are read and written sequentially, so a large buffer means few
  // system calls.
  static constexpr std::int32_t TapeBufferSize = 64 * 1024;
  static constexpr std::size_t FirstBatch = 1024;
  static constexpr std::size_t MaxBatch = 16384;

  struct TTape {
    std::string FileName;
    std::unique_ptr<TVtBufferedStream> Stream;
    void* Last = nullptr;  // the item written last
    void* Cur = nullptr;   // the item read ahead; meaningless at the end
    bool Eof = true;
    bool Eor = true;       // Cur starts a new run (or the tape ended)
  };

  // Creates the tapes and the item buffers.
  void Open();
  // The next input item in sorted batches (nullptr at the end); the caller
  // takes it by trading it for another buffer (TakeInput).
  void* NextInput();
  void TakeInput(void*& Into);
  void SelectTape();
  void CopyInputItem(TTape& Dest);
  void CopyInputRun(TTape& Dest);
  void CopyItem(TTape& Src, TTape& Dest, const TVtSortItemProc* Deliver);
  void ReadNext(TTape& Tape);
  void Rewind(TTape& Tape);
  void Distribute();
  int Smaller(const int* Inputs, int K, int A, int B);
  void MergeRun(int* Inputs, int K, TTape& Out, const TVtSortItemProc* Deliver);
  void Merge(const TVtSortItemProc& OnItem);

  TVtSortList& FOwner;
  TTape FTapes[N];
  void* FInput = nullptr;  // the next input item, in FBatch
  bool FInputEor = false;
  // The current batch, sorted: buffers of ours, owned by the sorter; FBatch's
  // items from FBatchNext on are still to be distributed.
  std::vector<void*> FBatch;
  std::size_t FBatchNext = 0;
  std::size_t FBatchSize = 0;  // the items of FBatch in use
  std::int64_t FRead = 0;       // items read from the subclass
  bool FInputDone = false;
  // Per tape role: ideal and dummy run counts; the distribution's current tape.
  int FA[N] = {};
  int FD[N] = {};
  int FJ = 0;
  int FLevel = 1;
  int FT[N];  // the tape that plays each role
};

TVtSortList::TPolyphase::TPolyphase(TVtSortList& Owner)
    : FOwner(Owner)
{
}

void TVtSortList::TPolyphase::Open()
{
  for (TTape& tape : FTapes) {
    tape.FileName = VtGetTempFilename("", "");
    tape.Stream = std::make_unique<TVtBufferedStream>(std::make_unique<TVtFileStream>(tape.FileName, fmCreate),
                                                      TapeBufferSize);
  }
  for (TTape& tape : FTapes) {
    tape.Last = FOwner.CreateItem();
    tape.Cur = FOwner.CreateItem();
  }
}

TVtSortList::TPolyphase::~TPolyphase()
{
  for (TTape& tape : FTapes) tape.Stream.reset();
  for (TTape& tape : FTapes)
    if (!tape.FileName.empty()) VtDeleteFile(tape.FileName);
  for (TTape& tape : FTapes) {
    if (tape.Last) FOwner.DestroyItem(tape.Last);
    if (tape.Cur) FOwner.DestroyItem(tape.Cur);
  }
  for (void* item : FBatch) FOwner.DestroyItem(item);
}

void* TVtSortList::TPolyphase::NextInput()
{
  if (FBatchNext < FBatchSize) return FBatch[FBatchNext];
  if (FInputDone) return nullptr;
  // A new batch: read, then sorted stably (equal items keep their order).
  const std::size_t size = std::clamp<std::size_t>(static_cast<std::size_t>(FRead / 16), FirstBatch, MaxBatch);
  FBatchSize = 0;
  FBatchNext = 0;
  while (FBatchSize < size) {
    void* const item = FOwner.GetNextItem();
    if (!item) {
      FInputDone = true;
      break;
    }
    FOwner.CheckForCancel();
    if (FBatchSize == FBatch.size()) {
      if (FBatch.size() == FBatch.capacity()) FBatch.reserve(std::max(2 * FBatch.size(), FirstBatch));
      FBatch.push_back(FOwner.CreateItem());  // cannot raise after the reserve
    }
    FOwner.AssignItem(FBatch[FBatchSize++], item);
    ++FRead;
  }
  std::stable_sort(FBatch.begin(), FBatch.begin() + static_cast<std::ptrdiff_t>(FBatchSize),
                   [this](void* A, void* B) { return FOwner.Bigger(B, A); });
  return FBatchSize > 0 ? FBatch[0] : nullptr;
}

void TVtSortList::TPolyphase::TakeInput(void*& Into)
{
  std::swap(FBatch[FBatchNext++], Into);
}

// Picks the tape for the next run. When every tape has its share of the
// current level, the level rises and the targets grow to the next
// distribution; the difference becomes dummy runs.
void TVtSortList::TPolyphase::SelectTape()
{
  if (FD[FJ] < FD[FJ + 1]) {
    ++FJ;
  } else {
    if (FD[FJ] == 0) {
      ++FLevel;
      const int z = FA[0];
      for (int i = 0; i < N - 1; ++i) {
        FD[i] = z + FA[i + 1] - FA[i];
        FA[i] = z + FA[i + 1];
      }
    }
    FJ = 0;
  }
  --FD[FJ];
}

// The input was checked for cancellation as its batch was read.
void TVtSortList::TPolyphase::CopyInputItem(TTape& Dest)
{
  TakeInput(Dest.Last);
  FOwner.SaveItem(Dest.Last, *Dest.Stream);
  FInput = NextInput();
  FInputEor = !FInput || FOwner.Bigger(Dest.Last, FInput);
}

void TVtSortList::TPolyphase::CopyInputRun(TTape& Dest)
{
  do CopyInputItem(Dest);
  while (!FInputEor);
}

// Moves Src's current item to Dest, or hands it to Deliver when given. The
// buffers trade places instead of being copied: Dest keeps the item as its
// last one, Src reads into Dest's old one.
void TVtSortList::TPolyphase::CopyItem(TTape& Src, TTape& Dest, const TVtSortItemProc* Deliver)
{
  FOwner.CheckForCancel();
  std::swap(Src.Cur, Dest.Last);
  if (Deliver)
    (*Deliver)(&FOwner, Dest.Last);
  else
    FOwner.SaveItem(Dest.Last, *Dest.Stream);
  ReadNext(Src);
  Src.Eor = Src.Eof || FOwner.Bigger(Dest.Last, Src.Cur);
}

void TVtSortList::TPolyphase::ReadNext(TTape& Tape)
{
  TVtBufferedStream& stream = *Tape.Stream;
  Tape.Eof = stream.Position() >= stream.Size();
  if (!Tape.Eof) FOwner.LoadItem(Tape.Cur, stream);
}

void TVtSortList::TPolyphase::Rewind(TTape& Tape)
{
  Tape.Stream->Seek(0, soBeginning);
  ReadNext(Tape);
  Tape.Eor = Tape.Eof;
}

void TVtSortList::TPolyphase::Distribute()
{
  for (int i = 0; i < N - 1; ++i) {
    FA[i] = 1;
    FD[i] = 1;
  }
  FInput = NextInput();
  // The first runs go to different tapes, so none can continue another.
  while (FInput && FJ < LastInput) {
    SelectTape();
    CopyInputRun(FTapes[FJ]);
  }
  while (FInput) {
    SelectTape();
    TTape& tape = FTapes[FJ];
    // A run that continues the tape's previous one merges with it on the
    // tape; one more run keeps the tape's run count exact, or at the end of
    // the input a dummy run stands in for it.
    const bool continues = !FOwner.Bigger(tape.Last, FInput);
    CopyInputRun(tape);
    if (continues) {
      if (FInput)
        CopyInputRun(tape);
      else
        ++FD[FJ];
    }
  }
}

// Of the input positions A < B, the one with the smaller current item; A on a
// tie or when B is not in use.
int TVtSortList::TPolyphase::Smaller(const int* Inputs, int K, int A, int B)
{
  if (B >= K) return A;
  return FOwner.Bigger(FTapes[Inputs[A]].Cur, FTapes[Inputs[B]].Cur) ? B : A;
}

// Merges one run from each of the K tapes in Inputs into Out. The next item
// is always the smallest current one, and of equal ones that of the earliest
// input position, as a scan over the inputs would find it. A two-level
// tournament finds it: the positions 0 and 1 and the positions 2 and 3 play
// pairs, their winners the final; after a move only the moved tape's pair and
// the final are played again. A tape whose run ended leaves, and the last
// input position takes its place.
void TVtSortList::TPolyphase::MergeRun(int* Inputs, int K, TTape& Out, const TVtSortItemProc* Deliver)
{
  static_assert(N - 1 <= 4, "the tournament has four places");
  int pair[2] = {Smaller(Inputs, K, 0, 1), Smaller(Inputs, K, 2, 3)};
  for (;;) {
    const int mx = K > 2 ? Smaller(Inputs, K, pair[0], pair[1]) : pair[0];
    TTape& src = FTapes[Inputs[mx]];
    CopyItem(src, Out, Deliver);
    if (src.Eor) {
      if (--K == 0) return;
      Inputs[mx] = Inputs[K];
      pair[0] = Smaller(Inputs, K, 0, 1);
      pair[1] = Smaller(Inputs, K, 2, 3);
    } else {
      const int h = mx / 2;
      pair[h] = Smaller(Inputs, K, 2 * h, 2 * h + 1);
    }
  }
}

// The last pass merges a single run from each tape, the sorted result; it
// goes to OnItem directly instead of through one more tape.
void TVtSortList::TPolyphase::Merge(const TVtSortItemProc& OnItem)
{
  for (int i = 0; i < N; ++i) FT[i] = i;
  for (int i = 0; i < N - 1; ++i) Rewind(FTapes[i]);
  int inputs[N - 1];  // tapes that give a real run to the run being merged
  for (;; --FLevel) {
    const TVtSortItemProc* deliver = FLevel == 1 ? &OnItem : nullptr;
    TTape& out = FTapes[FT[N - 1]];
    out.Stream->SetSize(0);
    FD[N - 1] = 0;
    for (int z = FA[N - 2]; z > 0; --z) {
      int k = 0;
      for (int i = 0; i < N - 1; ++i) {
        if (FD[i] > 0)
          --FD[i];
        else
          inputs[k++] = FT[i];
      }
      if (k == 0) {
        ++FD[N - 1];
        continue;
      }
      MergeRun(inputs, k, out, deliver);
    }
    if (deliver) break;
    Rewind(out);

    // The output becomes the first input, the last input the next output.
    const int tn = FT[N - 1], dn = FD[N - 1], z = FA[N - 2];
    for (int i = N - 1; i > 0; --i) {
      FT[i] = FT[i - 1];
      FD[i] = FD[i - 1];
      FA[i] = FA[i - 1] - z;
    }
    FT[0] = tn;
    FD[0] = dn;
    FA[0] = z;
  }
  OnItem(&FOwner, nullptr);
}

void TVtSortList::TPolyphase::Run(const TVtSortItemProc& OnItem)
{
  Open();
  Distribute();
  Merge(OnItem);
}

void TVtSortList::Run(const TVtSortItemProc& OnItem)
{
  TPolyphase(*this).Run(OnItem);
}
