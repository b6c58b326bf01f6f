#include "VtLineList.h"

#include "VtFileAPI.h"
#include "VtThreads.h"

#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <new>
#include <string_view>

namespace {

// The per-line data area starts here, after the line record.
constexpr std::size_t DataOffset =
    (sizeof(TVtLine) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);

// A run owns its edited lines through a container that knows their list; it
// still takes six words, since a text can have about as many runs as lines.
static_assert(sizeof(void*) != 8 || sizeof(TVtLineListRange) == 48);

bool HasEnding(TVtLineEnding Ending) { return Ending != leNone && Ending != leFake; }

std::string SubStr(const std::string& S, std::int32_t From, std::int32_t Count)
{
  if (From >= static_cast<std::int32_t>(S.size()) || Count <= 0) return {};
  return S.substr(static_cast<std::size_t>(From), static_cast<std::size_t>(Count));
}

std::string Tail(const std::string& S, std::int32_t From)
{
  return From >= static_cast<std::int32_t>(S.size()) ? std::string() : S.substr(static_cast<std::size_t>(From));
}

std::int32_t Len(const std::string& S) { return static_cast<std::int32_t>(S.size()); }

[[noreturn]] void RaiseSourceChanged(TStream* Stream)
{
  if (auto* file = dynamic_cast<TVtFileStream*>(Stream))
    throw EVtLineListSourceChanged("The file \"" + file->FileName() +
                                   "\" was changed by another program after it was opened; open it again.");
  throw EVtLineListSourceChanged("The text was changed by another program after it was opened; open it again.");
}

}  // namespace

// ---------------------------------------------------------------------------
// Ranges

bool TVtInteger2RangeHelper::IsValid(const TVtInteger2Range& Range)
{
  const TVtInteger2Pos& s = Range.StartPos;
  const TVtInteger2Pos& e = Range.EndPos;
  return s.Line >= 0 && s.Col >= 1 && ((e.Line == s.Line && e.Col >= s.Col) || (e.Line > s.Line && e.Col >= 0));
}

TVtLineListChangeData TVtInteger2RangeHelper::Data(const TVtInteger2Range& Range, bool Negative)
{
  TVtLineListChangeData result;
  result.Line = Range.StartPos.Line;
  result.Delta = Range.EndPos.Line - Range.StartPos.Line;
  result.WholeLines = result.Delta != 0 && Range.StartPos.Col == 1 && Range.EndPos.Col == 0;
  if (Negative) result.Delta = -result.Delta;
  return result;
}

// ---------------------------------------------------------------------------
// Undo items

// Base of the list's items: counts the change before its own work.
class TVtLineListEditItem : public TVtEditItem {
public:
  explicit TVtLineListEditItem(TVtLineList& AList) : FList(AList) {}
  void Edit(TVtEditKind Kind) final
  {
    FList.EditStateInc(Kind == ekUndo ? -1 : 1);
    DoEdit(Kind);
  }

protected:
  virtual void DoEdit(TVtEditKind Kind) = 0;
  // Sets the style when the edit changes it: the new one when performed,
  // the old one when undone.
  void SetStyle(TVtEditKind Kind, TVtLineEndingStyle Old, TVtLineEndingStyle New)
  {
    if (Old != New) FList.EditModifyEndingStyle(Kind == ekUndo ? Old : New);
  }

  TVtLineList& FList;
};

class TVtLineListInsertItem final : public TVtLineListEditItem {
public:
  TVtLineListInsertItem(TVtLineList& AList, const TVtInteger2Pos& APos, TVtLineDynArray ALines)
      : TVtLineListEditItem(AList), FPos(APos), FLines(std::move(ALines))
  {
    const std::int32_t n = Count();
    FWhole = n > 0 && FPos.Col == 1 && FLines[static_cast<std::size_t>(n)].Text.empty();
    FOrigIndex = FWhole ? -1 : FList.GetOrigIndex(FPos.Line);
    // The inserted endings can give the text its first style or make it mixed.
    FOldStyle = FNewStyle = FList.FEndingStyle;
    for (std::int32_t k = 0; k < n; ++k) {
      TVtLineEnding e = FLines[static_cast<std::size_t>(k)].Ending;
      if (!HasEnding(e)) continue;
      if (FNewStyle == lesNone)
        FNewStyle = LineEndingToStyle[e];
      else if (LineEndingToStyle[e] != FNewStyle)
        FNewStyle = lesMixed;
    }
  }

protected:
  void DoEdit(TVtEditKind Kind) override
  {
    const std::int32_t n = Count();
    const std::int32_t line = FPos.Line;
    const std::int32_t head = FPos.Col - 1;
    std::string headText;
    if (Kind == ekUndo) {
      if (n > 0) {
        // The lines go with the pieces.
        const std::vector<TVtLineListDeleteRange> pieces = FList.RemoveLines(line, n);
        headText = SubStr(pieces[0].Lines[0].Line->Text, 0, head);
        for (const TVtLineListDeleteRange& piece : pieces)
          for (std::int32_t k = 0; k < piece.Lines.Count(); ++k) FList.FRemovedStates.Push(piece.Lines[k].SaveState - 1);
      }
      if (!FWhole) {
        if (FOrigIndex >= 0) {
          FList.RevertToSource(line, FOrigIndex);
        } else {
          TVtLineListEditedItem& item = FList.EditedItem(line);
          std::string& text = item.Line->Text;
          if (n == 0)
            text.erase(static_cast<std::size_t>(head), FLines[0].Text.size());
          else
            text = headText + Tail(text, Len(FLines[static_cast<std::size_t>(n)].Text));
          --item.SaveState;
          FList.ResetData(item.Line);
          FList.StrChanged(*item.Line);
        }
      }
    } else {
      if (!FWhole) {
        TVtLineListEditedItem& item = FList.MakeEditable(line);
        std::string& text = item.Line->Text;
        if (n == 0) {
          text.insert(static_cast<std::size_t>(head), FLines[0].Text);
        } else {
          headText = SubStr(text, 0, head);
          text = FLines[static_cast<std::size_t>(n)].Text + Tail(text, head);
        }
        FList.StrChanged(*item.Line);
      }
      if (n > 0) {
        TVtLineListDeleteRange piece;
        piece.Edited = true;
        piece.Count = n;
        piece.Lines.Reserve(n);
        // Last line first, as their states went on the stack.
        for (std::int32_t k = n - 1; k >= 0; --k) {
          const TVtLine& src = FLines[static_cast<std::size_t>(k)];
          std::int32_t state = 1;
          if (Kind == ekRedo && FList.FRemovedStates.Count() > 0) state = FList.FRemovedStates.Pop() + 1;
          piece.Lines.Insert(0, FList.NewLine(k == 0 ? headText + src.Text : src.Text, src.Ending), state);
        }
        std::vector<TVtLineListDeleteRange> pieces;
        pieces.push_back(std::move(piece));
        FList.InsertLines(line, std::move(pieces));
      }
    }
    TVtInteger2Range range;
    range.Init(line, FPos.Col, line + n, Len(FLines[static_cast<std::size_t>(n)].Text) + (n == 0 ? head : 0));
    TVtLineListChangeData data = TVtInteger2RangeHelper::Data(range, Kind == ekUndo);
    FList.Changed(ckRange, &data);
    SetStyle(Kind, FOldStyle, FNewStyle);
  }

private:
  std::int32_t Count() const { return static_cast<std::int32_t>(FLines.size()) - 1; }

  TVtInteger2Pos FPos;
  TVtLineDynArray FLines;   // N + 1 pieces; the last one's ending is not used
  std::int32_t FOrigIndex;  // the source index of the line at the position, or -1
  bool FWhole;              // whole lines are inserted before the position's line, which stays as it is
  TVtLineEndingStyle FOldStyle, FNewStyle;
};

class TVtLineListDeleteItem final : public TVtLineListEditItem {
public:
  TVtLineListDeleteItem(TVtLineList& AList, const TVtInteger2Range& ARange)
      : TVtLineListEditItem(AList), FRange(ARange)
  {
    FWhole = FRange.EndPos.Line > FRange.StartPos.Line && FRange.StartPos.Col == 1 && FRange.EndPos.Col == 0;
    FEndOrigIndex = FWhole ? -1 : FList.GetOrigIndex(FRange.EndPos.Line);
    FOldStyle = FNewStyle = FList.FEndingStyle;
  }
protected:
  void DoEdit(TVtEditKind Kind) override
  {
    const std::int32_t first = FRange.StartPos.Line, last = FRange.EndPos.Line;
    const std::int32_t head = FRange.StartPos.Col - 1;
    if (Kind == ekUndo) {
      if (last > first) {
        for (auto piece = FPieces.rbegin(); piece != FPieces.rend(); ++piece)
          for (std::int32_t k = piece->Lines.Count() - 1; k >= 0; --k)
            piece->Lines[k].SaveState = FList.FDeletedStates.Count() > 0 ? FList.FDeletedStates.Pop() - 1 : -1;
        FList.InsertLines(first, std::move(FPieces));
        FPieces.clear();
      }
      if (!FWhole) {
        if (FEndOrigIndex >= 0) {
          FList.RevertToSource(last, FEndOrigIndex);
        } else {
          TVtLineListEditedItem& item = FList.EditedItem(last);
          item.Line->Text = FEndPrefix + Tail(item.Line->Text, head);
          --item.SaveState;
          FList.ResetData(item.Line);
          FList.StrChanged(*item.Line);
        }
      }
    } else {
      if (!FWhole) {
        std::string headText = SubStr(FList.GetItems(first)->Text, 0, head);
        TVtLineListEditedItem& item = FList.MakeEditable(last);
        std::string& text = item.Line->Text;
        FEndPrefix = SubStr(text, 0, FRange.EndPos.Col);
        text = headText + Tail(text, FRange.EndPos.Col);
        FList.StrChanged(*item.Line);
      }
      if (last > first) {
        FPieces = FList.RemoveLines(first, last - first);
        for (const TVtLineListDeleteRange& piece : FPieces)
          for (std::int32_t k = 0; k < piece.Lines.Count(); ++k) FList.FDeletedStates.Push(piece.Lines[k].SaveState + 1);
      }
      // Deleting lines can make a mixed text uniform.
      if (Kind == ekAdd && FOldStyle == lesMixed) {
        const TVtLineEndingStyle style = FList.CalcEndingStyle();
        if (style != lesMixed) FNewStyle = style;
      }
    }
    TVtLineListChangeData data = TVtInteger2RangeHelper::Data(FRange, Kind != ekUndo);
    FList.Changed(ckRange, &data);
    SetStyle(Kind, FOldStyle, FNewStyle);
  }

private:
  TVtInteger2Range FRange;
  bool FWhole;                  // whole lines: the end line stays as it is
  std::int32_t FEndOrigIndex;   // the source index of the end line, or -1
  std::string FEndPrefix;       // the end line's text up to the end column, deleted
  std::vector<TVtLineListDeleteRange> FPieces;  // the lines removed while performed, owned
  TVtLineEndingStyle FOldStyle, FNewStyle;
};

class TVtLineListModifyEndingItem final : public TVtLineListEditItem {
public:
  TVtLineListModifyEndingItem(TVtLineList& AList, std::int32_t ALine, TVtLineEnding AEnding)
      : TVtLineListEditItem(AList), FLine(ALine), FNew(AEnding)
  {
    FOrigIndex = FList.GetOrigIndex(FLine);
    FOld = FList.GetItems(FLine)->Ending;
    FOldStyle = FNewStyle = FList.FEndingStyle;
  }

protected:
  void DoEdit(TVtEditKind Kind) override
  {
    if (Kind == ekUndo) {
      if (FOrigIndex >= 0) {
        FList.RevertToSource(FLine, FOrigIndex, FOld);
      } else {
        TVtLineListEditedItem& item = FList.EditedItem(FLine);
        --item.SaveState;
        FList.ResetData(item.Line);
        FList.SetEnding(item, FOld);
      }
    } else {
      FList.SetEnding(FList.MakeEditable(FLine), FNew);
      if (Kind == ekAdd && HasEnding(FNew)) {
        TVtLineEndingStyle style = LineEndingToStyle[FNew];
        if (FOldStyle == lesMixed) {
          FNewStyle = FList.CalcEndingStyle();
        } else if (FOldStyle == lesNone) {
          FNewStyle = style;
        } else if (style != FOldStyle) {
          FNewStyle = lesMixed;
        }
      }
    }
    TVtLineListChangeData data{FLine, 0, false};
    FList.Changed(ckRange, &data);
    SetStyle(Kind, FOldStyle, FNewStyle);
  }

private:
  std::int32_t FLine;
  std::int32_t FOrigIndex;
  TVtLineEnding FOld, FNew;
  TVtLineEndingStyle FOldStyle, FNewStyle;
};

class TVtLineListModifyEndingStyleItem final : public TVtLineListEditItem {
public:
  // One changed line.
  struct TVtLineListEnding {
    TVtLineEnding Old;
    std::int32_t Line;
    std::int32_t OrigIndex;
  };

  TVtLineListModifyEndingStyleItem(TVtLineList& AList, TVtLineEndingStyle AStyle,
                                   std::vector<TVtLineListEnding> AEndings)
      : TVtLineListEditItem(AList), FStyle(AStyle), FOldStyle(AList.FEndingStyle), FEndings(std::move(AEndings))
  {
  }

protected:
  void DoEdit(TVtEditKind Kind) override
  {
    if (Kind == ekUndo) {
      // Last line first, so that each line leaves the end of its edited run.
      for (auto e = FEndings.rbegin(); e != FEndings.rend(); ++e) {
        if (e->OrigIndex >= 0) {
          FList.RevertToSource(e->Line, e->OrigIndex, e->Old);
        } else {
          TVtLineListEditedItem& item = FList.EditedItem(e->Line);
          --item.SaveState;
          FList.ResetData(item.Line);
          FList.SetEnding(item, e->Old);
        }
        Notify(e->Line);
      }
    } else {
      for (const TVtLineListEnding& e : FEndings) {
        FList.SetEnding(FList.MakeEditable(e.Line), LineStyleToEnding[FStyle]);
        Notify(e.Line);
      }
    }
    SetStyle(Kind, FOldStyle, FStyle);
  }

private:
  void Notify(std::int32_t Line)
  {
    TVtLineListChangeData data{Line, 0, false};
    FList.Changed(ckRange, &data);
  }

  TVtLineEndingStyle FStyle, FOldStyle;
  std::vector<TVtLineListEnding> FEndings;
};

// ---------------------------------------------------------------------------
// TVtLineList: lines

TVtLineList::TVtLineList() = default;

TVtLineList::~TVtLineList()
{
  FreeLines();
}

TVtLineListLinePtr TVtLineList::NewLine(std::string Text, TVtLineEnding Ending)
{
  void* block = ::operator new(DataOffset + static_cast<std::size_t>(FDataType.Size));
  TVtLineListLinePtr line(new (block) TVtLine{std::move(Text), Ending}, TVtLineListLineFree{this});
  if (FDataType.Size > 0) {
    MakeData(GetData(line.get()));
    DataCreate(GetData(line.get()));
  }
  return line;
}

TVtLineListLinePtr TVtLineList::ReadLine(const std::string_view* Text, TVtLineEnding Ending)
{
  PVtLine line;
  if (FSpares.empty()) {
    line = new (::operator new(DataOffset + static_cast<std::size_t>(FDataType.Size))) TVtLine();
  } else {
    line = FSpares.back();
    FSpares.pop_back();
  }
  try {
    if (Text) {
      line->Text.assign(*Text);
      line->Ending = Ending;
    } else {
      FReader->NextLine(*line);
    }
  } catch (...) {
    FSpares.push_back(line);
    throw;
  }
  // From here on the line is freed, not spared, when making its data fails.
  TVtLineListLinePtr result(line, TVtLineListLineFree{this});
  if (FDataType.Size > 0) {
    MakeData(GetData(line));
    DataCreate(GetData(line));
  }
  return result;
}

void TVtLineList::SpareLine(PVtLine Line)
{
  if (FDataType.Size > 0) DropData(GetData(Line));
  if (FSpares.size() < 2 * static_cast<std::size_t>(ChunkLines)) {
    FSpares.push_back(Line);
    return;
  }
  Line->~TVtLine();
  ::operator delete(Line);
}

void TVtLineList::FreeSpares()
{
  for (PVtLine line : FSpares) {
    line->~TVtLine();
    ::operator delete(line);
  }
  FSpares.clear();
}

void TVtLineList::FreeLine(PVtLine Line)
{
  if (FDataType.Size > 0) DropData(GetData(Line));
  Line->~TVtLine();
  ::operator delete(Line);
}

// A zero-filled area with its typed data.
void TVtLineList::MakeData(void* Data)
{
  std::memset(Data, 0, static_cast<std::size_t>(FDataType.Size));
  if (FDataType.Construct) FDataType.Construct(Data);
}

void TVtLineList::DropData(void* Data)
{
  DataDestroy(Data);
  if (FDataType.Destroy) FDataType.Destroy(Data);
}

// The line changed: its cached data goes, and the area is left as a new
// line's (without DataCreate), so that it is never destroyed twice.
void TVtLineList::ResetData(PVtLine Line)
{
  if (FDataType.Size <= 0) return;
  DropData(GetData(Line));
  MakeData(GetData(Line));
}

void* TVtLineList::GetData(const TVtLine* Line)
{
  if (Line == &NilLine) return nullptr;
  return reinterpret_cast<char*>(const_cast<TVtLine*>(Line)) + DataOffset;
}

// Chunk by chunk, then run by run.
void TVtLineList::FreeLines()
{
  for (TVtLineListOrigChunk& chunk : FChunks) chunk.Lines.Clear();
  FChunks.clear();
  FreeSingles();
  FreeSpares();
  for (std::int32_t r = 0; r < FRuns.Count(); ++r) FRuns[r].Lines.Clear();
  FRuns.Clear();
  FMru.clear();
  FCacheChunk = -1;
  FCacheLow = 0;
  FCacheHigh = -1;
}

void TVtLineList::ClearData()
{
  for (TVtLineListOrigChunk& chunk : FChunks)
    for (std::int32_t k = 0; k < chunk.Lines.Count(); ++k) ResetData(chunk.Lines[k]);
  for (const auto& [index, line] : FSingles) ResetData(line);
  for (std::int32_t r = 0; r < FRuns.Count(); ++r) {
    const TVtLineListLines<TVtLineListEditedItem>& lines = FRuns[r].Lines;
    for (std::int32_t k = 0; k < lines.Count(); ++k) ResetData(lines[k].Line);
  }
}

// ---------------------------------------------------------------------------
// Loading

void TVtLineList::TakeReaderCodePage()
{
  if (FReader->CodePage == CP_DETECT) return;
  FCodePage = FReader->CodePage;
  if (FCodePageSample.empty() && !FReader->CodePageSample.empty()) FCodePageSample = FReader->CodePageSample;
}

void TVtLineList::Load(TStream& Stream, TVtCodePage CodePage)
{
  if (FReader || !FChunks.empty() || FRuns.Count() > 0) Clear();
  FReader = std::make_unique<TVtLineParser>(Stream);
  FCodePageSample.clear();
  if (CodePage != CP_DETECT) {
    FCodePage = CodePage;
    FReader->CodePage = CodePage;
  }
  FStream = &Stream;
  FStamp = TSourceStamp();
  struct stat st;
  if (auto* handle = dynamic_cast<THandleStream*>(&Stream); handle && VtGetFStat(handle->Handle(), st)) {
    FStamp.Handle = handle->Handle();
    FStamp.Size = st.st_size;
    FStamp.Time = st.st_mtim;
  } else {
    FStamp.Size = Stream.Size();
  }
  FRuns.Insert(0, TVtLineListRange());
}

void TVtLineList::LoadAdd(std::string Text, TVtLineEnding Ending)
{
  if (FChunks.empty()) FChunks.emplace_back().Loaded = true;
  FChunks[0].Lines.Add(NewLine(std::move(Text), Ending));
  CountOrigLine(Ending);
  if (Ending == leNone) Loaded();
}

void TVtLineList::LoadRemoveEnding()
{
  if (FChunks.empty() || FChunks[0].Lines.Empty()) return;
  TVtLineEnding& ending = FChunks[0].Lines.Back()->Ending;
  SetOrigEnding(FChunks[0].Lines.Count() - 1, leNone);
  --FOrigEndings[ending];
  ++FOrigEndings[leNone];
  ending = leNone;
  // The last line's ending was the first only when there was no other.
  if (FOrigEndings[leCRLF] + FOrigEndings[leLF] + FOrigEndings[leCR] + FOrigEndings[leCRCRLF] == 0)
    FScanFirst = leNone;
  if (FLoaded && GetMatchesStream()) FEndings = FOrigEndings;
}

void TVtLineList::Loaded()
{
  if (FLoaded) return;
  FLoaded = true;
  if (FOrigCount == 0) {
    if (FChunks.empty()) FChunks.emplace_back();
    FChunks[0].Lines.Add(NewLine({}, leNone));
    FChunks[0].Loaded = true;
    CountOrigLine(leNone);
  }
  if (!FAllInMemory && FOrigCount <= MaxLoadedChunks * ChunkLines) LoadCountedChunks();
  if (FAllInMemory) {
    FRawSingles.reset();
    FReader.reset();
    FStream = nullptr;
    FMru.clear();
  }
  if (FRuns.Count() == 0) FRuns.Insert(0, TVtLineListRange());
  // The text is its source: one run over every source line.
  FRuns.Shift(FRuns.Count(), FOrigCount - FRuns.Lines());
  FEndings = FOrigEndings;
  FFirstEnding = FScanFirst;
  FEndingStyle = CalcEndingStyle();
}

void TVtLineList::Truncate()
{
  if (FReader) FReader->Copied();
  if (!FLoaded) Loaded();
}

void TVtLineList::SetSizeOfData(std::int32_t Size)
{
  if (FDataType.Destroy) throw EListError("The data size of a line list with typed line data is fixed");
  if (Size != FDataType.Size) SetData({Size});
}

void TVtLineList::SetData(const TDataType& Type)
{
  Clear();
  FDataType = Type;
}

void TVtLineList::ReadAll()
{
  if (!FLoaded) CountInParts(0, nullptr);
  while (!FLoaded) ReadNewChunk(-1);
}

// Reads the next new chunk; it is kept in memory while the cache has room or
// when it holds line Needed, else only counted (and read again when asked for).
void TVtLineList::ReadNewChunk(std::int32_t Needed)
{
  const auto chunk = static_cast<std::int32_t>(FChunks.size());
  const bool keep = (chunk < MaxLoadedChunks && !LargeSource()) ||
                    (Needed >= 0 && Needed / ChunkLines <= chunk);
  LoadLine(chunk, keep);
}

// A large source's lines were only counted; when they fit the cache after
// all, they are read now, so that the text is held whole (and its source
// let go) like any small one.
void TVtLineList::LoadCountedChunks()
{
  try {
    for (std::size_t k = 0; k < FChunks.size(); ++k)
      if (!FChunks[k].Loaded) LoadLine(static_cast<std::int32_t>(k), true);
  } catch (const Exception&) {
    return;  // the source changed: reading a chunk when it is asked for reports it
  }
  FAllInMemory = true;
}

void TVtLineList::CheckSource()
{
  // Once the reader switched to its copy, the source is no longer read.
  if (!FReader || !FReader->Stream()) return;
  if (FPendingReady && FPendingReady->load(std::memory_order_acquire)) {
    UseCopy(*FPendingCopy);
    return;
  }
  bool same;
  if (FStamp.Handle >= 0) {
    same = VtFStatHasStamp(FStamp.Handle, FStamp.Size, FStamp.Time);
  } else {
    same = FStream->Size() == FStamp.Size;
  }
  if (!same) RaiseSourceChanged(FStream);
}

namespace {

// The first odd ending at or after line Index (the odd endings are sorted by
// line).
template <typename TOddEndings>
auto LineListOddAt(TOddEndings& Odd, std::int32_t Index)
{
  return std::lower_bound(Odd.begin(), Odd.end(), Index, [](const auto& O, std::int32_t I) { return O.first < I; });
}

}  // namespace

TVtLineEnding TVtLineList::OddEnding(std::int32_t Index) const
{
  const auto odd = LineListOddAt(FOddEndings, Index);
  return odd != FOddEndings.end() && odd->first == Index ? odd->second : FUsualEnding;
}

std::int32_t TVtLineList::GetOrigEndingRun(std::int32_t Index, std::int32_t Max, bool Backward) const
{
  // The lines that can be in the run, Index included.
  Max = std::min(Max, Backward ? Index + 1 : FOrigCount - Index);
  if (Max <= 0) return 0;
  const TVtLineEnding ending = GetOrigEnding(Index);
  const int step = Backward ? -1 : 1;
  std::int32_t run = 1;
  if (FDenseEndings) {
    const TVtLineEnding* at = FOrigLineEndings.data() + Index;
    while (run < Max && at[run * step] == ending) ++run;
    return run;
  }
  auto odd = LineListOddAt(FOddEndings, Index);
  const bool isOdd = odd != FOddEndings.end() && odd->first == Index;
  if (!isOdd) {
    // Up to the nearest odd ending that way.
    if (Backward) return odd == FOddEndings.begin() ? Max : std::min(Max, Index - std::prev(odd)->first);
    return odd == FOddEndings.end() ? Max : std::min(Max, odd->first - Index);
  }
  // Odd endings on neighbouring lines, one by one.
  while (run < Max) {
    if (Backward ? odd == FOddEndings.begin() : std::next(odd) == FOddEndings.end()) break;
    const auto next = Backward ? std::prev(odd) : std::next(odd);
    if (next->first != Index + run * step || next->second != ending) break;
    odd = next;
    ++run;
  }
  return run;
}

// Changes the recorded ending of a counted source line (the counts are the
// caller's).
void TVtLineList::SetOrigEnding(std::int32_t Index, TVtLineEnding Ending)
{
  if (FDenseEndings) {
    FOrigLineEndings[static_cast<std::size_t>(Index)] = Ending;
    return;
  }
  const auto odd = LineListOddAt(FOddEndings, Index);
  if (odd != FOddEndings.end() && odd->first == Index) {
    if (Ending == FUsualEnding) FOddEndings.erase(odd);
    else odd->second = Ending;
  } else if (Ending != FUsualEnding) {
    FOddEndings.insert(odd, {Index, Ending});
  }
}

// From the odd endings to every line's, with the counts before every 128th
// line.
void TVtLineList::DenseEndings()
{
  FOrigLineEndings.assign(static_cast<std::size_t>(FOrigCount), FUsualEnding);
  for (const auto& [index, ending] : FOddEndings) FOrigLineEndings[static_cast<std::size_t>(index)] = ending;
  FOrigEndingsBefore.clear();
  TVtLineEndingCounts counts{};
  for (std::int32_t i = 0; i < FOrigCount; ++i) {
    if (i % ChunkLines == 0) FOrigEndingsBefore.push_back(counts);
    ++counts[FOrigLineEndings[static_cast<std::size_t>(i)]];
  }
  std::vector<std::pair<std::int32_t, TVtLineEnding>>().swap(FOddEndings);
  FDenseEndings = true;
}

// Counts a source line read for the first time.
void TVtLineList::CountOrigLine(TVtLineEnding Ending)
{
  if (!FDenseEndings) {
    if (FOrigCount == 0) {
      FUsualEnding = Ending;
    } else if (Ending != FUsualEnding) {
      if (FOddEndings.size() < OddEndingsLimit) FOddEndings.emplace_back(FOrigCount, Ending);
      else DenseEndings();
    }
  }
  if (FDenseEndings) {
    if (FOrigCount % ChunkLines == 0) FOrigEndingsBefore.push_back(FOrigEndings);
    FOrigLineEndings.push_back(Ending);
  }
  ++FOrigEndings[Ending];
  if (FScanFirst == leNone && HasEnding(Ending)) FScanFirst = Ending;
  ++FOrigCount;
}

// Before a chunk of a large source is counted from source offset Read on:
// when the arrays of the counted lines are full, room for as many lines as
// the source holds at the lines' length so far, so that they are not copied
// time and again on the way.
void TVtLineList::ReserveCounts(std::int64_t Read)
{
  const auto lines = static_cast<std::size_t>(FOrigCount);
  const std::size_t capacity = FDenseEndings ? FOrigLineEndings.capacity() : FChunks.capacity() * ChunkLines;
  if (lines + ChunkLines <= capacity || lines < ChunkLines || Read <= 0 || FStamp.Size <= Read) return;
  const double perByte = static_cast<double>(lines) / static_cast<double>(Read);
  const auto estimate = static_cast<std::size_t>(perByte * static_cast<double>(FStamp.Size) * 1.0625) + ChunkLines;
  const std::size_t room = std::max(estimate, 2 * capacity);
  if (room > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return;
  if (FDenseEndings) {
    FOrigLineEndings.reserve(room);
    FOrigEndingsBefore.reserve(room / ChunkLines + 1);
  }
  FChunks.reserve(room / ChunkLines + 1);
}

// CountOrigLine for N lines in a row.
void TVtLineList::CountOrigLines(const TVtLineEnding* Endings, std::int32_t N)
{
  std::int32_t i = 0;
  // Runs of the usual ending are only counted.
  while (i < N && !FDenseEndings) {
    if (FOrigCount == 0) {
      CountOrigLine(Endings[i++]);
      continue;
    }
    std::int32_t k = i;
    while (k < N && Endings[k] == FUsualEnding) ++k;
    if (k > i) {
      FOrigEndings[FUsualEnding] += k - i;
      if (FScanFirst == leNone && HasEnding(FUsualEnding)) FScanFirst = FUsualEnding;
      FOrigCount += k - i;
      i = k;
    }
    if (i < N) CountOrigLine(Endings[i++]);
  }
  while (i < N) {
    if (FOrigCount % ChunkLines == 0) FOrigEndingsBefore.push_back(FOrigEndings);
    const std::int32_t n = std::min(N - i, ChunkLines - FOrigCount % ChunkLines);
    FOrigLineEndings.insert(FOrigLineEndings.end(), Endings + i, Endings + i + n);
    for (std::int32_t k = i; k < i + n; ++k) {
      ++FOrigEndings[Endings[k]];
      if (FScanFirst == leNone && HasEnding(Endings[k])) FScanFirst = Endings[k];
    }
    FOrigCount += n;
    i += n;
  }
}

// The endings of the source lines before Index.
TVtLineEndingCounts TVtLineList::OrigEndingsBefore(std::int32_t Index) const
{
  if (Index >= FOrigCount) return FOrigEndings;
  const std::int32_t block = Index / ChunkLines;
  if (!FDenseEndings) {
    TVtLineEndingCounts result{};
    result[FUsualEnding] = Index;
    for (const auto& [index, ending] : FOddEndings) {
      if (index >= Index) break;
      --result[FUsualEnding];
      ++result[ending];
    }
    return result;
  }
  TVtLineEndingCounts result = FOrigEndingsBefore[static_cast<std::size_t>(block)];
  for (std::int32_t i = block * ChunkLines; i < Index; ++i) ++result[FOrigLineEndings[static_cast<std::size_t>(i)]];
  return result;
}

// The endings of Count source lines from Index on: short runs line by line,
// long ones from the counts before their first and after their last line.
TVtLineEndingCounts TVtLineList::OrigEndings(std::int32_t Index, std::int32_t Count) const
{
  TVtLineEndingCounts result{};
  if (Count <= 2 * ChunkLines) {
    for (std::int32_t i = Index; i < Index + Count; ++i) ++result[GetOrigEnding(i)];
    return result;
  }
  const TVtLineEndingCounts before = OrigEndingsBefore(Index);
  result = OrigEndingsBefore(Index + Count);
  for (std::size_t k = 0; k < result.size(); ++k) result[k] -= before[k];
  return result;
}

// Adds (Sign 1) or takes away (Sign -1) the endings of the pieces.
void TVtLineList::CountPieces(const std::vector<TVtLineListDeleteRange>& Pieces, std::int32_t Sign)
{
  TVtLineEndingCounts counts{};
  for (const TVtLineListDeleteRange& piece : Pieces) {
    if (!piece.Edited) {
      const TVtLineEndingCounts orig = OrigEndings(piece.OrigIndex, piece.Count);
      for (std::size_t k = 0; k < counts.size(); ++k) counts[k] += orig[k];
    } else {
      for (std::int32_t k = 0; k < piece.Lines.Count(); ++k) ++counts[piece.Lines[k].Line->Ending];
    }
  }
  for (std::size_t k = 0; k < counts.size(); ++k) FEndings[k] += Sign * counts[k];
}

std::int32_t TVtLineList::GetSourceState(std::int32_t OrigIndex) const
{
  return static_cast<std::size_t>(OrigIndex) < FSourceStates.size() ? FSourceStates[static_cast<std::size_t>(OrigIndex)]
                                                                     : 0;
}

void TVtLineList::SetSourceState(std::int32_t OrigIndex, std::int32_t State)
{
  const auto index = static_cast<std::size_t>(OrigIndex);
  if (index >= FSourceStates.size()) {
    if (State == 0) return;
    FSourceStates.resize(std::max(index + 1, static_cast<std::size_t>(FOrigCount)), 0);
  }
  FSourceStates[index] = State;
}

void TVtLineList::EvictChunk()
{
  const std::int32_t k = FMru.back();
  FMru.pop_back();
  TVtLineListOrigChunk& chunk = FChunks[static_cast<std::size_t>(k)];
  chunk.Lines.ReleaseAll([this](PVtLine Line) { SpareLine(Line); });
  chunk.Loaded = false;
  if (FCacheChunk == k) {
    FCacheChunk = -1;
    FCacheLow = 0;
    FCacheHigh = -1;
  }
  FAllInMemory = false;
}

void TVtLineList::TouchChunk(std::int32_t Chunk)
{
  if (FReader) FMru.splice(FMru.begin(), FMru, FChunks[static_cast<std::size_t>(Chunk)].Mru);
}

// Reads a new chunk (Chunk = chunk count) or an evicted one again. A new
// chunk read without Keep is only counted: its lines pass through one
// scratch line and it starts out evicted.
void TVtLineList::LoadLine(std::int32_t Chunk, bool Keep)
{
  if (!FReader) {
    if (!FLoaded) Loaded();
    return;
  }
  const bool isNew = Chunk == static_cast<std::int32_t>(FChunks.size());
  // A chunk read again must give the lines counted: the source is checked
  // each time. The first pass checks it once for every block it reads on.
  if (!isNew || FChunks.empty()) {
    CheckSource();
  } else if (FNextPos.Offset != FCheckedOffset) {
    CheckSource();
    FCheckedOffset = FNextPos.Offset;
  }
  if (!isNew) Keep = true;
  if (!Keep) {
    CountNewChunk();
    return;
  }
  if (static_cast<std::int32_t>(FMru.size()) >= MaxLoadedChunks) EvictChunk();
  const std::int32_t first = Chunk * ChunkLines;
  // An evicted chunk must come back with the lines it had.
  const std::int32_t expected = isNew ? ChunkLines : std::min(ChunkLines, FOrigCount - first);
  TVtLineParserPos pos;

  TVtLineListLines<PVtLine> lines;
  lines.Reserve(expected);
  bool last = false;
  auto store = [&] {
    if (isNew) {
      TVtLineListOrigChunk& chunk = FChunks.emplace_back();
      chunk.Pos = pos;
      for (std::int32_t k = 0; k < lines.Count(); ++k) CountOrigLine(lines[k]->Ending);
    }
    TVtLineListOrigChunk& chunk = FChunks[static_cast<std::size_t>(Chunk)];
    chunk.Lines = std::move(lines);
    chunk.Loaded = true;
    FMru.push_front(Chunk);
    chunk.Mru = FMru.begin();
    TakeReaderCodePage();
  };
  try {
    pos = !isNew ? FChunks[static_cast<std::size_t>(Chunk)].Pos : Chunk == 0 ? FReader->GetPos() : FNextPos;
    FReader->SetPos(pos);
    while (lines.Count() < expected) {
      TVtLineListLinePtr line = ReadLine();
      const TVtLineEnding ending = line->Ending;
      lines.Add(std::move(line));
      if (FEncodingErrorLine == 0 && FReader->CodePageError) FEncodingErrorLine = first + lines.Count();
      if (ending == leNone) {
        last = true;
        break;
      }
    }
  } catch (const Exception& E) {
    // A chunk read again gives back all of its lines or none (those read go
    // with the batch): lines after it were counted already.
    if (!isNew) throw;
    if (!lines.Empty()) store();
    Truncate();
    if (NeedsRaise(E)) throw;
    return;
  }
  if (!isNew && lines.Count() != expected) RaiseSourceChanged(FStream);
  if (isNew && !last) FNextPos = FReader->GetPos();
  store();
  if (isNew && last) Loaded();
}

void TVtLineList::ReadChunkLines(std::int32_t Chunk, TVtLineDynArray& Lines)
{
  ReadAll();
  const std::int32_t first = Chunk * ChunkLines;
  const std::int32_t count = std::clamp(FOrigCount - first, 0, ChunkLines);
  if (Lines.size() < static_cast<std::size_t>(count)) Lines.resize(static_cast<std::size_t>(count));
  Lines.erase(Lines.begin() + count, Lines.end());
  if (count == 0) return;
  const TVtLineListOrigChunk& chunk = FChunks[static_cast<std::size_t>(FChunks.size() == 1 ? 0 : Chunk)];
  if (chunk.Loaded) {
    const std::int32_t offset = FChunks.size() == 1 ? first : 0;
    for (std::int32_t k = 0; k < count; ++k) {
      const TVtLine* line = chunk.Lines[offset + k];
      Lines[static_cast<std::size_t>(k)].Text.assign(line->Text);
      Lines[static_cast<std::size_t>(k)].Ending = line->Ending;
    }
    return;
  }
  CheckSource();
  FReader->SetPos(chunk.Pos);
  for (TVtLine& line : Lines) {
    FReader->NextLine(line);
    if (line.Ending == leNone && &line != &Lines.back()) RaiseSourceChanged(FStream);
  }
}

void TVtLineList::CountNewChunk()
{
  const std::int32_t first = FOrigCount;
  TVtLineParserPos pos;
  std::int32_t count = 0;
  bool last = false;
  bool stored = false;
  auto store = [&] {
    if (stored) return;
    stored = true;
    FChunks.emplace_back().Pos = pos;
    FAllInMemory = false;
    TakeReaderCodePage();
  };
  try {
    pos = FChunks.empty() ? FReader->GetPos() : FNextPos;
    FReader->SetPos(pos);
    ReserveCounts(pos.Offset + pos.Index);
    std::array<TVtLineEnding, ChunkLines> plain;
    while (count < ChunkLines) {
      // The plain lines of a mapped block in one go (none is the last line).
      if (const std::int32_t n = FReader->SkipMappedLines(ChunkLines - count, plain.data()); n > 0) {
        if (count == 0) store();
        CountOrigLines(plain.data(), n);
        count += n;
        continue;
      }
      const TVtLineEnding ending = FReader->SkipLine(FScratch);
      if (count == 0) store();
      CountOrigLine(ending);
      ++count;
      if (FEncodingErrorLine == 0 && FReader->CodePageError) FEncodingErrorLine = first + count;
      if (ending == leNone) {
        last = true;
        break;
      }
    }
  } catch (const Exception& E) {
    // The lines counted so far stay, as a kept chunk's would.
    Truncate();
    if (NeedsRaise(E)) throw;
    return;
  }
  store();
  if (!last) FNextPos = FReader->GetPos();
  else Loaded();
}

// ---------------------------------------------------------------------------
// The source's bytes

namespace {

// The stream a line reader reads now: its source, or its copy once the
// source was let go.
TStream* LineListRawStream(const TVtLineParser& Reader)
{
  return Reader.Stream() ? Reader.Stream() : Reader.CopyStream;
}

}  // namespace

bool TVtLineList::GetRawLines()
{
  if (!FLoaded || !FReader || !LineListRawStream(*FReader) || FReader->OnEndingIgnored || FReader->CtrlZIsEOF ||
      FReader->CodePageError || FEncodingErrorLine != 0 || FOrigEndings[leFake] != 0 || FChunks.size() < 2)
    return false;
  const TVtCodePage codePage = FReader->GetCodePage();
  return codePage == CP_UTF8 || codePage == CP_UTF8_BOM;
}

bool TVtLineList::GetSourceStamp(std::int64_t& Size, std::timespec& Time) const
{
  if (FStamp.Handle < 0) return false;
  Size = FStamp.Size;
  Time = FStamp.Time;
  return true;
}

void TVtLineList::UseCopy(TStream& Copy)
{
  FPendingCopy = nullptr;
  FPendingReady = nullptr;
  if (!FReader || !FReader->Stream()) return;
  FRawSingles.reset();
  FReader->CopyStream = &Copy;
  FReader->Copied();
}

std::int64_t TVtLineList::GetRawSize()
{
  TStream* stream = FReader ? LineListRawStream(*FReader) : nullptr;
  return stream ? stream->Size() : 0;
}

int TVtLineList::GetRawHandle()
{
  if (!FReader) return -1;
  CheckSource();
  TStream* stream = LineListRawStream(*FReader);
  return stream ? stream->PreadHandle() : -1;
}

std::int64_t TVtLineList::ReadRaw(std::int64_t Offset, char* Buffer, std::int64_t Count)
{
  if (!FReader || Offset < 0 || Count <= 0) return 0;
  CheckSource();
  TStream* stream = LineListRawStream(*FReader);
  if (!stream) return 0;
  std::int64_t done = 0;
  // Not through the stream's position, which the reader goes on from.
  if (const int handle = stream->PreadHandle(); handle >= 0) return VtPreadAll(handle, Buffer, Count, Offset);
  const std::int64_t position = stream->Position();
  stream->SetPosition(Offset);
  while (done < Count) {
    const std::int64_t n = stream->Read(Buffer + done, Count - done);
    if (n <= 0) break;
    done += n;
  }
  stream->SetPosition(position);
  return done;
}

std::int64_t TVtLineList::GetOrigLineOffset(std::int32_t Index)
{
  if (Index < 0 || Index > FOrigCount || FChunks.size() < 2) return -1;
  const std::int32_t chunk = Index / ChunkLines;
  const std::int32_t first = chunk * ChunkLines;
  // The last line (the end marker, or a line without an ending) runs to the
  // end of the source.
  if (Index == FOrigCount) return GetRawSize();
  const std::int64_t start = ChunkStart(chunk);
  if (Index == first) return start;
  if (FRawChunk != chunk) {
    FRawChunk = -1;
    const std::int64_t end = chunk + 1 < GetChunkCount() ? ChunkStart(chunk + 1) : GetRawSize();
    if (end < start) return -1;
    FRawBytes.resize(static_cast<std::size_t>(end - start));
    FRawBytes.resize(static_cast<std::size_t>(ReadRaw(start, FRawBytes.data(), end - start)));
    FRawChunk = chunk;
  }
  // Each line's text runs to its first CR or LF: no text holds either.
  const char* const data = FRawBytes.data();
  const std::size_t size = FRawBytes.size();
  std::size_t at = 0;
  for (std::int32_t line = first; line < Index; ++line) {
    const TVtLineEnding ending = GetOrigEnding(line);
    if (ending == leNone) {
      at = size;
      continue;
    }
    std::size_t stop = at;
    while (stop < size && data[stop] != '\n' && data[stop] != '\r') ++stop;
    const std::string_view chars = SLineEnding[ending];
    if (chars.empty() || std::string_view(data + stop, std::min(size - stop, chars.size())) != chars) return -1;
    at = stop + chars.size();
  }
  return start + static_cast<std::int64_t>(at);
}

// ---------------------------------------------------------------------------
// TVtRawLineReader

namespace {

// Appends the offset (from Base) of every CR and LF among P[0, N) to Out.
void LineListBreaks(const char* P, std::size_t N, std::int64_t Base, std::vector<std::int64_t>& Out)
{
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  for (; N - i >= 16; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + i));
    auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
    for (; mask != 0; mask &= mask - 1) Out.push_back(Base + static_cast<std::int64_t>(i) + __builtin_ctz(mask));
  }
#endif
  for (; i < N; ++i)
    if (P[i] == '\n' || P[i] == '\r') Out.push_back(Base + static_cast<std::int64_t>(i));
}

// Where the byte after the K-th LF of P[0, N) stands (0 for K = 0); -1 when
// there are fewer.
std::int64_t LineListAfterLFs(const char* P, std::size_t N, std::int32_t K)
{
  if (K <= 0) return 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  for (; N - i >= 16; i += 16) {
    auto mask = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(P + i)), lf)));
    const int found = __builtin_popcount(mask);
    if (found < K) {
      K -= found;
      continue;
    }
    for (; K > 1; --K) mask &= mask - 1;
    return static_cast<std::int64_t>(i) + __builtin_ctz(mask) + 1;
  }
#endif
  for (; i < N; ++i)
    if (P[i] == '\n' && --K == 0) return static_cast<std::int64_t>(i) + 1;
  return -1;
}

}  // namespace

TVtRawLineReader::TVtRawLineReader(TVtLineList& List, bool Apart)
{
  if (!List.GetRawLines()) return;
  // A copy that became ready is taken now, not by a reader's thread.
  const int handle = List.GetRawHandle();
  if (handle < 0) return;
  FList = &List;
  FStream = LineListRawStream(*List.FReader);
  FHandle = handle;
  FSize = List.GetRawSize();
  FBlock = Apart ? 65536 : 262144;
  FCount = List.FOrigCount;
  FCountLFs = Apart && List.FOrigEndings[leCR] == 0;
}

bool TVtRawLineReader::Hold(std::int64_t First, std::int64_t Last)
{
  if (Last > FSize) return false;
  if (First >= FBufferAt && Last <= FBufferAt + static_cast<std::int64_t>(FBuffer.size())) return true;
  // A block on from First going forward, one up to Last going back.
  const std::int64_t size = std::min(std::max(FBlock, Last - First), FSize);
  const std::int64_t start = First < FBufferAt ? std::max<std::int64_t>(Last - size, 0) : std::min(First, FSize - size);
  FBuffer.resize(static_cast<std::size_t>(size));
  FBufferAt = start;
  const std::int64_t done = VtPreadAll(FHandle, FBuffer.data(), size, start);
  FBuffer.resize(static_cast<std::size_t>(done));
  return Last <= start + done;
}

bool TVtRawLineReader::HoldChunk(std::int32_t Chunk, std::int64_t& Start, std::int64_t& End)
{
  Start = FList->ChunkStart(Chunk);
  End = Chunk + 1 < FList->GetChunkCount() ? FList->ChunkStart(Chunk + 1) : FSize;
  return End >= Start && Hold(Start, End);
}

bool TVtRawLineReader::CutChunk(std::int32_t Chunk)
{
  const std::int32_t first = Chunk * TVtLineList::ChunkLines;
  const std::int32_t lines = std::min(TVtLineList::ChunkLines, FCount - first);
  std::int64_t start = 0, end = 0;
  if (!HoldChunk(Chunk, start, end)) return false;
  // No text holds a CR or an LF: the breaks found are the endings' bytes,
  // in order, and each text ends at the next of them.
  FBreaks.clear();
  LineListBreaks(FBuffer.data() + (start - FBufferAt), static_cast<std::size_t>(end - start), start, FBreaks);
  const char* const bytes = FBuffer.data() - FBufferAt;  // indexed by source offset
  std::size_t next = 0;
  std::int64_t at = start;
  for (std::int32_t k = 0; k < lines; ++k) {
    FStarts[static_cast<std::size_t>(k)] = at;
    const TVtLineEnding ending = FList->GetOrigEnding(first + k);
    if (ending == leNone) {
      // The last line runs to the end.
      if (first + k + 1 != FCount || next != FBreaks.size()) return false;
      FTextEnds[static_cast<std::size_t>(k)] = at = end;
      continue;
    }
    const std::string_view chars = SLineEnding[ending];
    if (chars.empty() || next + chars.size() > FBreaks.size()) return false;
    const std::int64_t textEnd = FBreaks[next];
    if (FBreaks[next + chars.size() - 1] != textEnd + static_cast<std::int64_t>(chars.size()) - 1 ||
        std::string_view(bytes + textEnd, chars.size()) != chars)
      return false;
    FTextEnds[static_cast<std::size_t>(k)] = textEnd;
    next += chars.size();
    at = textEnd + static_cast<std::int64_t>(chars.size());
  }
  FStarts[static_cast<std::size_t>(lines)] = at;
  return at == end && next == FBreaks.size();
}

bool TVtRawLineReader::Line(std::int32_t Index, std::string_view& Text, TVtLineEnding& Ending)
{
  if (!Valid() || Index < 0 || Index >= FCount) return false;
  const std::int32_t chunk = Index / TVtLineList::ChunkLines;
  if (chunk != FChunk && FCountLFs) {
    // Every ending holds one LF, its last byte: the line starts after as
    // many LFs from its chunk's start as lines stand before it there.
    std::int64_t start = 0, end = 0;
    if (!HoldChunk(chunk, start, end)) return false;
    const char* const bytes = FBuffer.data() - FBufferAt;  // indexed by source offset
    const std::int64_t skip = LineListAfterLFs(bytes + start, static_cast<std::size_t>(end - start),
                                               Index - chunk * TVtLineList::ChunkLines);
    if (skip < 0) return false;
    const std::int64_t at = start + skip;
    Ending = FList->GetOrigEnding(Index);
    std::int64_t textEnd = end;
    if (Ending != leNone) {
      const std::string_view chars = SLineEnding[Ending];
      const void* found = std::memchr(bytes + at, '\n', static_cast<std::size_t>(end - at));
      if (chars.empty() || !found) return false;
      textEnd = static_cast<const char*>(found) - bytes + 1 - static_cast<std::int64_t>(chars.size());
      if (textEnd < at || std::string_view(bytes + textEnd, chars.size()) != chars) return false;
    } else if (Index + 1 != FCount) {
      return false;
    }
    Text = std::string_view(bytes + at, static_cast<std::size_t>(textEnd - at));
    return true;
  }
  if (chunk != FChunk) {
    FChunk = chunk;
    FChunkCut = CutChunk(chunk);
  }
  if (!FChunkCut) return false;
  const auto k = static_cast<std::size_t>(Index - chunk * TVtLineList::ChunkLines);
  Text = std::string_view(FBuffer.data() + (FStarts[k] - FBufferAt), static_cast<std::size_t>(FTextEnds[k] - FStarts[k]));
  Ending = FList->GetOrigEnding(Index);
  return true;
}

bool TVtLineList::OrigExists(std::int32_t Index)
{
  if (Index < 0) return false;
  while (Index >= FOrigCount && !FLoaded) ReadNewChunk(Index);
  return Index < FOrigCount;
}

const TVtLine* TVtLineList::GetOrigItems(std::int32_t Index)
{
  if (Index >= FCacheLow && Index <= FCacheHigh)
    return FChunks[static_cast<std::size_t>(FCacheChunk)].Lines[Index - FCacheLow];
  if (!OrigExists(Index)) return &NilLine;
  const std::int32_t k = FChunks.size() == 1 ? 0 : Index / ChunkLines;
  if (FChunks[static_cast<std::size_t>(k)].Loaded) {
    TouchChunk(k);
  } else if (FReader && LargeSource() && Index != FLastSingle + 1) {
    return ReadSingleLine(Index);
  } else {
    LoadLine(k);
  }
  const TVtLineListOrigChunk& chunk = FChunks[static_cast<std::size_t>(k)];
  FCacheChunk = k;
  FCacheLow = k * ChunkLines;
  FCacheHigh = FCacheLow + chunk.Lines.Count() - 1;
  return chunk.Lines[Index - FCacheLow];
}

// One line of a chunk that is not in memory: the lines before it in its
// chunk are skipped, it alone is made.
const TVtLine* TVtLineList::ReadSingleLine(std::int32_t Index)
{
  FLastSingle = Index;
  if (const auto found = FSingles.find(Index); found != FSingles.end()) return found->second;
  CheckSource();
  // A source of raw lines: the line is cut from its chunk's bytes, read a
  // block at a time around it (the lines a comparison reads lie near each
  // other, in either direction).
  if (FLoaded && (!FRawSingles || FRawSingles->Stream() != LineListRawStream(*FReader)))
    FRawSingles = std::make_unique<TVtRawLineReader>(*this, true);
  std::string_view text;
  TVtLineEnding ending = leNone;
  TVtLineListLinePtr line;
  if (FLoaded && FRawSingles->Valid() && FRawSingles->Line(Index, text, ending)) {
    line = ReadLine(&text, ending);
  } else {
    const std::int32_t chunk = Index / ChunkLines;
    FReader->SetPos(FChunks[static_cast<std::size_t>(chunk)].Pos);
    // The plain lines of a mapped block in one go, as the count pass takes them.
    std::array<TVtLineEnding, ChunkLines> plain;
    for (std::int32_t i = chunk * ChunkLines; i < Index;) {
      if (const std::int32_t n = FReader->SkipMappedLines(Index - i, plain.data()); n > 0) {
        i += n;
        continue;
      }
      if (FReader->SkipLine(FScratch) == leNone) RaiseSourceChanged(FStream);
      ++i;
    }
    line = ReadLine();
  }
  if (line->Ending == leNone && Index + 1 < FOrigCount) RaiseSourceChanged(FStream);
  if (FSingles.size() >= MaxSingleLines) {
    const auto oldest = FSingles.find(FSingleOrder.front());
    FSingleOrder.pop_front();
    SpareLine(oldest->second);
    FSingles.erase(oldest);
  }
  PVtLine result = line.release();
  FSingles.emplace(Index, result);
  FSingleOrder.push_back(Index);
  return result;
}

void TVtLineList::FreeSingles()
{
  for (const auto& [index, line] : FSingles) FreeLine(line);
  FSingles.clear();
  FSingleOrder.clear();
  FLastSingle = -1;
}

bool TVtLineList::GetChunkLoaded(std::int32_t Chunk) const
{
  return Chunk >= 0 && Chunk < GetChunkCount() && FChunks[static_cast<std::size_t>(Chunk)].Loaded;
}

std::int32_t TVtLineList::GetLoadedChunkCount() const
{
  return static_cast<std::int32_t>(
      std::count_if(FChunks.begin(), FChunks.end(), [](const TVtLineListOrigChunk& C) { return C.Loaded; }));
}

std::int64_t TVtLineList::GetStreamPosition() const
{
  if (!FReader) return 2147483647;
  TStream* stream = FReader->Stream() ? FReader->Stream() : FReader->CopyStream;
  return stream ? stream->Position() : 2147483647;
}

std::int64_t TVtLineList::GetStreamSize() const
{
  return FReader ? FStamp.Size : 0;
}

// ---------------------------------------------------------------------------
// Runs

void TVtLineListRuns::Find(std::int32_t Index, std::int32_t& Run, std::int32_t& Offset) const
{
  const std::int32_t count = Count();
  std::int32_t r = std::min(FLast, count - 1);
  // Edits and reads mostly go on at or next to the run used last.
  const auto holds = [this, count, Index](std::int32_t I) {
    return I >= 0 && I < count && Start(I) <= Index && (I + 1 == count || Index < Start(I + 1));
  };
  if (!holds(r)) {
    if (holds(r + 1)) {
      ++r;
    } else if (holds(r - 1)) {
      --r;
    } else {
      // The last run starting at or before Index.
      std::int32_t lo = 0, hi = count - 1;
      while (lo < hi) {
        const std::int32_t mid = lo + (hi - lo + 1) / 2;
        if (Start(mid) <= Index)
          lo = mid;
        else
          hi = mid - 1;
      }
      r = lo;
    }
  }
  FLast = r;
  Run = r;
  Offset = Index - Start(r);
}

void TVtLineListRuns::MoveGap(std::int32_t I)
{
  // Runs that leave the part after the gap get their start back; runs that
  // enter it count theirs from the end.
  for (std::int32_t k = FRuns.Gap(); k < I; ++k) FRuns[k].Start += FLines;
  for (std::int32_t k = I; k < FRuns.Gap(); ++k) FRuns[k].Start -= FLines;
  FRuns.MoveGap(I);
}

void TVtLineListRuns::Insert(std::int32_t I, TVtLineListRange Run)
{
  MoveGap(I);
  FRuns.Insert(I, std::move(Run));
}

void TVtLineListRuns::Erase(std::int32_t I, std::int32_t N)
{
  MoveGap(I);
  FRuns.Erase(I, N);
}

void TVtLineListRuns::Clear()
{
  FRuns.Clear();
  FLines = 0;
  FLast = 0;
}

const TVtLine* TVtLineList::GetELine(std::int32_t Run, std::int32_t Offset)
{
  const TVtLineListRange& run = FRuns[Run];
  return run.Edited ? run.Lines[Offset].Line : GetOrigItems(run.OrigIndex + Offset);
}

// Makes a run start at Index; answers that run (the run count at the end).
std::int32_t TVtLineList::SplitAt(std::int32_t Index)
{
  if (Index >= FRuns.Lines()) return FRuns.Count();
  std::int32_t r, off;
  RangeFind(Index, r, off);
  if (off == 0) return r;
  TVtLineListRange tail;
  TVtLineListRange& run = FRuns[r];
  tail.Start = Index;
  tail.Edited = run.Edited;
  if (run.Edited)
    tail.Lines = run.Lines.Extract(off, run.Lines.Count() - off);
  else
    tail.OrigIndex = run.OrigIndex + off;
  FRuns.Insert(r + 1, std::move(tail));
  return r + 1;
}

// Merges each run from First to Last with the run before it where they
// continue each other.
void TVtLineList::MergeRuns(std::int32_t First, std::int32_t Last)
{
  First = std::max(First, 1);
  Last = std::min(Last, FRuns.Count() - 1);
  for (std::int32_t i = Last; i >= First; --i) {
    TVtLineListRange& a = FRuns[i - 1];
    TVtLineListRange& b = FRuns[i];
    if (a.Edited != b.Edited) continue;
    if (a.Edited) {
      // The shorter run's lines move.
      if (a.Lines.Count() < b.Lines.Count()) {
        b.Lines.Insert(0, std::move(a.Lines));
        a.Lines = std::move(b.Lines);
      } else {
        a.Lines.Insert(a.Lines.Count(), std::move(b.Lines));
      }
    } else if (a.OrigIndex + (FRuns.Start(i) - FRuns.Start(i - 1)) != b.OrigIndex) {
      continue;
    }
    FRuns.Erase(i, 1);
  }
}

// The endings of Count lines of the text from Index on.
TVtLineEndingCounts TVtLineList::CountLines(std::int32_t Index, std::int32_t Count) const
{
  TVtLineEndingCounts result{};
  std::int32_t r, off;
  RangeFind(Index, r, off);
  for (std::int32_t left = Count; left > 0; ++r, off = 0) {
    const std::int32_t n = std::min(left, GetECount(r) - off);
    const TVtLineListRange& run = FRuns[r];
    if (run.Edited) {
      for (std::int32_t k = off; k < off + n; ++k) ++result[run.Lines[k].Line->Ending];
    } else {
      const TVtLineEndingCounts orig = OrigEndings(run.OrigIndex + off, n);
      for (std::size_t k = 0; k < result.size(); ++k) result[k] += orig[k];
    }
    left -= n;
  }
  return result;
}

// Takes lines out of the list; edited lines are handed over with their states.
std::vector<TVtLineListDeleteRange> TVtLineList::RemoveLines(std::int32_t Index, std::int32_t Count)
{
  const TVtLineEndingCounts removed = CountLines(Index, Count);
  std::vector<TVtLineListDeleteRange> pieces;
  std::int32_t r, off;
  RangeFind(Index, r, off);
  if (FRuns[r].Edited && off + Count <= GetECount(r)) {
    // Inside one edited run: no run changes but its size.
    TVtLineListDeleteRange& piece = pieces.emplace_back();
    piece.Edited = true;
    piece.Count = Count;
    piece.Lines = FRuns[r].Lines.Extract(off, Count);
    FRuns.Shift(r + 1, -Count);
    if (FRuns[r].Lines.Empty()) {
      FRuns.Erase(r, 1);
      MergeRuns(r, r);
    }
  } else {
    const std::int32_t a = SplitAt(Index);
    const std::int32_t b = SplitAt(Index + Count);
    for (std::int32_t i = a; i < b; ++i) {
      TVtLineListRange& run = FRuns[i];
      TVtLineListDeleteRange& piece = pieces.emplace_back();
      piece.Edited = run.Edited;
      piece.OrigIndex = run.OrigIndex;
      piece.Count = GetECount(i);
      piece.Lines = std::move(run.Lines);
    }
    FRuns.Erase(a, b - a);
    FRuns.Shift(a, -Count);
    MergeRuns(a, a);
  }
  for (std::size_t k = 0; k < FEndings.size(); ++k) FEndings[k] -= removed[k];
  return pieces;
}

// Puts lines in before Index (or at the end).
void TVtLineList::InsertLines(std::int32_t Index, std::vector<TVtLineListDeleteRange> Pieces)
{
  std::int32_t total = 0;
  for (const TVtLineListDeleteRange& piece : Pieces) total += piece.Count;
  if (total == 0) return;
  CountPieces(Pieces, 1);
  if (Pieces.size() == 1 && Pieces[0].Edited) {
    // Into an edited run at or just before the index, when there is one.
    std::int32_t r = FRuns.Count() - 1, off = GetECount(r);
    if (Index < FRuns.Lines()) RangeFind(Index, r, off);
    if (!FRuns[r].Edited && off == 0 && r > 0) off = GetECount(--r);
    if (FRuns[r].Edited) {
      FRuns[r].Lines.Insert(off, std::move(Pieces[0].Lines));
      FRuns.Shift(r + 1, total);
      return;
    }
  }
  const std::int32_t a = SplitAt(Index);
  std::int32_t n = 0;
  std::int32_t start = Index;
  for (TVtLineListDeleteRange& piece : Pieces) {
    if (piece.Count == 0) continue;
    TVtLineListRange run;
    run.Start = start;
    run.Edited = piece.Edited;
    run.OrigIndex = piece.OrigIndex;
    run.Lines = std::move(piece.Lines);
    FRuns.Insert(a + n++, std::move(run));
    start += piece.Count;
  }
  FRuns.Shift(a + n, total);
  MergeRuns(a, a + n);
}

TVtLineListEditedItem& TVtLineList::EditedItem(std::int32_t Index)
{
  std::int32_t r, off;
  RangeFind(Index, r, off);
  return FRuns[r].Lines[off];
}

// Before a line changes: a source line gets an edited copy in its place; the
// change raises the line's save state. The line count stays, so only the
// runs next to the line change.
TVtLineListEditedItem& TVtLineList::MakeEditable(std::int32_t Index)
{
  std::int32_t r, off;
  RangeFind(Index, r, off);
  if (FRuns[r].Edited) {
    TVtLineListEditedItem& item = FRuns[r].Lines[off];
    ++item.SaveState;
    ResetData(item.Line);
    return item;
  }
  const std::int32_t orig = FRuns[r].OrigIndex + off;
  const TVtLine* source = GetOrigItems(orig);
  TVtLineListLinePtr line = NewLine(source->Text, source->Ending);
  const std::int32_t state = GetSourceState(orig) + 1;
  SetSourceState(orig, 0);
  if (off > 0) r = SplitAt(Index);
  // The line leaves the front of its source run for the end of the edited
  // run before it, or of a new one.
  const bool alone = GetECount(r) == 1;
  if (r > 0 && FRuns[r - 1].Edited) {
    FRuns[r - 1].Lines.Add(std::move(line), state);
    if (alone) {
      FRuns.Erase(r, 1);
      MergeRuns(r, r);
    } else {
      ++FRuns[r].OrigIndex;
      FRuns.SetStart(r, Index + 1);
    }
  } else if (alone) {
    TVtLineListRange& run = FRuns[r];
    run.Edited = true;
    run.Lines.Add(std::move(line), state);
    MergeRuns(r + 1, r + 1);
  } else {
    TVtLineListRange run;
    run.Start = Index;
    run.Edited = true;
    run.Lines.Add(std::move(line), state);
    FRuns.Insert(r, std::move(run));
    ++FRuns[r + 1].OrigIndex;
    FRuns.SetStart(r + 1, Index + 1);
  }
  return EditedItem(Index);
}

// Undoing the change that made a source line editable: the copy goes and the
// line refers to the source again; its lowered state is kept for the source
// line. The line count stays, so only the runs next to the line change.
void TVtLineList::RevertToSource(std::int32_t Index, std::int32_t OrigIndex, TVtLineEnding SourceEnding)
{
  std::int32_t r, off;
  RangeFind(Index, r, off);
  if (off + 1 < GetECount(r)) SplitAt(Index + 1);
  TVtLineListRange& run = FRuns[r];
  const TVtLineListEditedItem& item = run.Lines[off];
  SetSourceState(OrigIndex, item.SaveState - 1);
  --FEndings[item.Line->Ending];
  ++FEndings[SourceEnding];
  // The copy goes with its place in the run.
  if (off == 0) {
    run.Lines.Clear();
    run.Edited = false;
    run.OrigIndex = OrigIndex;
    MergeRuns(r, r + 1);
  } else {
    run.Lines.Erase(off, 1);
    TVtLineListRange source;
    source.Start = Index;
    source.OrigIndex = OrigIndex;
    FRuns.Insert(r + 1, std::move(source));
    MergeRuns(r + 2, r + 2);
  }
}

// The same for a change that kept the line's ending.
void TVtLineList::RevertToSource(std::int32_t Index, std::int32_t OrigIndex)
{
  RevertToSource(Index, OrigIndex, EditedItem(Index).Line->Ending);
}

void TVtLineList::SetEnding(TVtLineListEditedItem& Item, TVtLineEnding Ending)
{
  --FEndings[Item.Line->Ending];
  ++FEndings[Ending];
  Item.Line->Ending = Ending;
}

// ---------------------------------------------------------------------------
// Access

bool TVtLineList::Exists(std::int32_t Index)
{
  if (Index < 0) return false;
  if (!FLoaded) return OrigExists(Index);
  return Index < FRuns.Lines();
}

std::int32_t TVtLineList::GetCount()
{
  ReadAll();
  return FRuns.Lines();
}

bool TVtLineList::BeginCount(TVtLineCountParts& Parts, std::int32_t Every,
                             const std::function<void(std::int32_t)>& Counted)
{
  Parts.Told = Parts.Counted = FOrigCount;
  if (!FReader || FLoaded || !LargeSource() || FOrigCount % ChunkLines != 0) return false;
  TVtPlainScanOptions& options = Parts.Options;
  if (VtHardwareThreads() < 2 || !FReader->ScansPlain(options.AsciiOnly)) return false;
  options.CharPerLine = FReader->CharPerLine;
  CheckSource();
  TStream* stream = LineListRawStream(*FReader);
  // A reader that copies its source as it reads it must read every byte.
  if (!stream || (FReader->Stream() && FReader->CopyStream)) return false;
  Parts.Handle = stream->PreadHandle();
  Parts.Pos = FChunks.empty() ? FReader->GetPos() : FNextPos;
  Parts.From = Parts.Pos.Offset + Parts.Pos.Index;
  Parts.Size = stream->Size();
  if (Parts.Handle < 0) return false;
  const std::int32_t every = std::max(Every, 1);
  Parts.Next = Parts.Counted + every;
  if (Counted) options.Progress = [&Parts, every, Counted](std::int32_t Lines) {
    std::lock_guard lock(Parts.Tell);
    Parts.Counted += Lines;
    if (Parts.Counted < Parts.Next || Parts.Counted > std::numeric_limits<std::int32_t>::max()) return;
    Counted(static_cast<std::int32_t>(Parts.Counted));
    Parts.Told = Parts.Counted;
    Parts.Next = Parts.Counted + every;
  };
  return true;
}

void TVtLineList::EndCount(TVtLineCountParts& Parts, const std::vector<TVtPlainLineScan>& Scans, std::int64_t Cut)
{
  if (Cut < 0) return;
  // Read from the source: still the one counted.
  if (FReader->Stream() && FStamp.Handle >= 0 && !VtFStatHasStamp(FStamp.Handle, FStamp.Size, FStamp.Time)) return;

  // Every stretch before the cut was scanned whole, the cut one up to a line.
  const std::size_t used = std::min(static_cast<std::size_t>(Cut) + 1, Scans.size());
  std::int64_t lines = 0;
  for (std::size_t part = 0; part < used; ++part) lines += Scans[part].Count();
  // The chunk holding the last line is the pass's, which finishes the source.
  const std::int64_t whole = std::min<std::int64_t>(lines / ChunkLines * ChunkLines,
                                                    std::numeric_limits<std::int32_t>::max() - FOrigCount - ChunkLines);
  if (whole <= 0) return;
  FChunks.reserve(FChunks.size() + static_cast<std::size_t>(whole / ChunkLines));
  std::array<TVtLineEnding, ChunkLines> endings;
  std::int32_t inChunk = 0;
  std::int64_t done = 0, lineStart = Parts.From;
  for (std::size_t part = 0; part < used && done < whole; ++part) {
    const TVtPlainLineScan& scan = Scans[part];
    auto odd = scan.Odd.begin();
    auto longLine = scan.Long.begin();
    // A chunk's lines, or those of it in this stretch, at a time.
    for (std::int32_t i = 0; i < scan.Count() && done < whole;) {
      if (inChunk == 0) FChunks.emplace_back().Pos = done == 0 ? Parts.Pos : TVtLineParserPos{lineStart, 0};
      const auto n =
          static_cast<std::int32_t>(std::min<std::int64_t>({ChunkLines - inChunk, scan.Count() - i, whole - done}));
      std::fill_n(endings.begin() + inChunk, n, scan.Usual);
      for (; odd != scan.Odd.end() && odd->first < i + n; ++odd)
        endings[static_cast<std::size_t>(inChunk + odd->first - i)] = odd->second;
      std::int64_t bytes = 0;
      for (std::int32_t k = i; k < i + n; ++k) bytes += scan.Lengths[static_cast<std::size_t>(k)];
      for (; longLine != scan.Long.end() && longLine->first < i + n; ++longLine)
        bytes += longLine->second - TVtPlainLineScan::LongLength;
      lineStart += bytes;
      inChunk += n;
      i += n;
      done += n;
      if (inChunk == ChunkLines) {
        CountOrigLines(endings.data(), ChunkLines);
        inChunk = 0;
      }
    }
  }
  FNextPos = {lineStart, 0};
  FPartsCounted = static_cast<std::int32_t>(whole);
  FAllInMemory = false;
  TakeReaderCodePage();
}

// The count pass over a large source of plain lines (ScansPlain) in
// stretches, each scanned on a thread of its own: the whole chunks of the
// lines found plain, up to the chunk of the last line, get the counts the
// pass line by line would give them and a position at their first line's
// start (the same offset, read from there); that pass counts the rest.
// Nothing is counted when the source changed meanwhile, or a byte would
// decide its code page.
std::int64_t TVtLineList::CountInParts(std::int32_t Every, const std::function<void(std::int32_t)>& Counted)
{
  TVtLineCountParts count;
  if (!BeginCount(count, Every, Counted)) return count.Told;
  const std::int64_t from = count.From, size = count.Size;
  const std::int64_t partBytes = std::max<std::int64_t>(CountPartBytes.load(), 1);
  const std::int64_t parts =
      std::min({std::max<std::int64_t>(VtHardwareThreads() / 2, 2), CountMaxParts.load(), (size - from) / partBytes});
  if (parts < 2 || size - from > parts * TVtPlainLineScan::MaxBytes) return count.Told;
  std::vector<std::int64_t> bounds{from};
  for (std::int64_t k = 1; k < parts; ++k) {
    bounds.push_back(VtPlainLineStart(count.Handle, from + (size - from) / parts * k, size));
    if (bounds.back() < 0) return count.Told;
  }
  bounds.push_back(size);

  std::vector<TVtPlainLineScan> scans(static_cast<std::size_t>(parts));
  // The first stretch that stopped short: the stretches after it are not
  // needed. None are while the code page is to be detected: the pass
  // would decide it on a block of its own reading.
  std::atomic<std::int64_t> cut{parts};
  VtRunParts(scans.size(), [&](std::size_t Part) {
    const auto part = static_cast<std::int64_t>(Part);
    TVtPlainScanOptions own = count.Options;
    own.Stopped = [&cut, part] { return cut.load(std::memory_order_relaxed) < part; };
    if (VtScanPlainLines(count.Handle, bounds[Part], bounds[Part + 1], own, scans[Part])) return;
    count.StoppedAt(cut, part);
  });
  EndCount(count, scans, cut.load());
  return count.Told;
}

std::int32_t TVtLineList::CountAll(std::int32_t Every, const std::function<void(std::int32_t)>& Counted)
{
  std::int64_t next = std::max<std::int64_t>(CountInParts(Every, Counted), FOrigCount) + std::max(Every, 1);
  while (!FLoaded) {
    ReadNewChunk(-1);
    if (FOrigCount >= next && !FLoaded) {
      Counted(FOrigCount);
      next = std::int64_t{FOrigCount} + std::max(Every, 1);
    }
  }
  return GetCount();
}

const TVtLine* TVtLineList::GetItems(std::int32_t Index)
{
  if (!FLoaded) return OrigExists(Index) ? GetOrigItems(Index) : &NilLine;
  if (Index < 0 || Index >= FRuns.Lines()) return &NilLine;
  std::int32_t r, off;
  RangeFind(Index, r, off);
  return GetELine(r, off);
}

bool TVtLineList::GetEdited(std::int32_t Index)
{
  if (!FLoaded || Index < 0 || Index >= FRuns.Lines()) return false;
  std::int32_t r, off;
  RangeFind(Index, r, off);
  return FRuns[r].Edited;
}

bool TVtLineList::GetSaved(std::int32_t Index)
{
  return GetEdited(Index) && EditedItem(Index).SaveState == 0;
}

std::int32_t TVtLineList::GetOrigIndex(std::int32_t Index)
{
  if (!FLoaded) return OrigExists(Index) ? Index : -1;
  if (Index < 0 || Index >= FRuns.Lines()) return -1;
  std::int32_t r, off;
  RangeFind(Index, r, off);
  const TVtLineListRange& run = FRuns[r];
  return run.Edited ? -1 : run.OrigIndex + off;
}

std::int32_t TVtLineList::GetNum(std::int32_t Index)
{
  if (!Exists(Index)) return -1;
  return GetIsEmptyEOF(Index) ? 0 : Index + 1;
}

std::int32_t TVtLineList::GetMaxNum()
{
  if (!FLoaded) return FOrigCount;
  return FRuns.Lines() - (GetHasEmptyEOF() ? 1 : 0);
}

bool TVtLineList::GetIsEOF(std::int32_t Index)
{
  return Exists(Index) && !Exists(Index + 1);
}

bool TVtLineList::GetHasEmptyEOF()
{
  const std::int32_t count = GetCount();
  return count > 0 && GetItems(count - 1)->GetIsEmpty();
}

bool TVtLineList::IsEmptyEOFAt(std::int32_t Index)
{
  return GetIsEOF(Index) && GetItems(Index)->GetIsEmpty();
}

bool TVtLineList::GetMatchesStream()
{
  if (!FLoaded) return true;
  return FRuns.Count() == 1 && !FRuns[0].Edited && FRuns[0].OrigIndex == 0 && FRuns.Lines() == FOrigCount;
}

TVtLineEnding TVtLineList::GetEndingDefault() const
{
  if (VtIsValidLineEndingStyle(FEndingStyle)) return LineStyleToEnding[FEndingStyle];
  return FFirstEnding != leNone ? FFirstEnding : leLF;
}

std::string TVtLineList::Fetch(const TVtInteger2Range& Range)
{
  std::string result;
  const TVtInteger2Pos& s = Range.StartPos;
  const TVtInteger2Pos& e = Range.EndPos;
  for (std::int32_t i = std::max(s.Line, 0); i <= e.Line && Exists(i); ++i) {
    const TVtLine& line = *GetItems(i);
    const std::int32_t from = i == s.Line ? s.Col - 1 : 0;
    const std::int32_t to = i == e.Line ? std::min(e.Col, Len(line.Text)) : Len(line.Text);
    result += SubStr(line.Text, from, to - from);
    if (i < e.Line && line.Ending != leFake) result += '\n';
  }
  return result;
}

// ---------------------------------------------------------------------------
// Editing

void TVtLineList::CheckLine(std::int32_t Line)
{
  if (Line < 0 || Line >= GetCount()) throw EArgumentException("Line index out of bounds (" + std::to_string(Line) + ")");
}

TVtEditItemPtr TVtLineList::InsertCreate(const TVtInteger2Pos& Pos, const TVtLineDynArray& Lines)
{
  CheckLine(Pos.Line);
  if (Lines.empty()) throw EArgumentException("Nothing to insert");
  if (Pos.Col < 1 || Pos.Col > Len(GetItems(Pos.Line)->Text) + 1)
    throw EArgumentException("Column out of bounds (" + std::to_string(Pos.Col) + ")");
  return std::make_unique<TVtLineListInsertItem>(*this, Pos, Lines);
}

TVtEditItemPtr TVtLineList::DeleteCreate(const TVtInteger2Range& Range)
{
  if (!TVtInteger2RangeHelper::IsValid(Range)) throw EArgumentException("Invalid range");
  CheckLine(Range.EndPos.Line);
  // Columns past a line's end stop at it: a line break goes only with a range
  // that continues on a later line.
  TVtInteger2Range range = Range;
  range.StartPos.Col = std::min(range.StartPos.Col, Len(GetItems(range.StartPos.Line)->Text) + 1);
  range.EndPos.Col = std::min(range.EndPos.Col, Len(GetItems(range.EndPos.Line)->Text));
  return std::make_unique<TVtLineListDeleteItem>(*this, range);
}

TVtEditItemPtr TVtLineList::ModifyEndingCreate(std::int32_t Line, TVtLineEnding Ending)
{
  CheckLine(Line);
  if (Line == FRuns.Lines() - 1 || Ending == leNone)
    throw EArgumentException("Only a line before the last can change its ending, and not to none");
  return std::make_unique<TVtLineListModifyEndingItem>(*this, Line, Ending);
}

TVtEditItemPtr TVtLineList::ModifyEndingStyleCreate(TVtLineEndingStyle Style)
{
  if (!VtIsValidLineEndingStyle(Style)) throw EArgumentException("Invalid line ending style");
  const TVtLineEnding ending = LineStyleToEnding[Style];
  std::vector<TVtLineListModifyEndingStyleItem::TVtLineListEnding> endings;
  GetCount();
  for (std::int32_t r = 0; r < FRuns.Count(); ++r) {
    const std::int32_t start = FRuns.Start(r), count = GetECount(r);
    const TVtLineListRange& run = FRuns[r];
    for (std::int32_t off = 0; off < count; ++off) {
      const TVtLineEnding old =
          run.Edited ? run.Lines[off].Line->Ending : GetOrigEnding(run.OrigIndex + off);
      if (HasEnding(old) && old != ending) endings.push_back({old, start + off, run.Edited ? -1 : run.OrigIndex + off});
    }
  }
  return std::make_unique<TVtLineListModifyEndingStyleItem>(*this, Style, std::move(endings));
}

// From the counts of the endings: the one style of all of them, lesMixed for
// more than one, or for CR CR LF, which belongs to none.
TVtLineEndingStyle TVtLineList::CalcEndingStyle() const
{
  if (FEndings[leCRCRLF] > 0) return lesMixed;
  TVtLineEndingStyle style = lesNone;
  for (const TVtLineEnding ending : {leCRLF, leLF, leCR}) {
    if (FEndings[ending] == 0) continue;
    if (style != lesNone) return lesMixed;
    style = LineEndingToStyle[ending];
  }
  return style;
}

void TVtLineList::EditModifyEndingStyle(TVtLineEndingStyle Style)
{
  if (Style == lesNone)
    FFirstEnding = leNone;
  else if (VtIsValidLineEndingStyle(Style) && FEndingStyle == lesNone)
    FFirstEnding = LineStyleToEnding[Style];
  FEndingStyle = Style;
  Changed(ckEndingStyle, nullptr);
}

void TVtLineList::EditStateInc(std::int32_t Delta)
{
  const bool before = GetNeedsSave();
  if (Delta == 0) {
    FChangeCounter = 0;
    FForcedSave = false;
  } else {
    FChangeCounter += Delta;
  }
  if (GetNeedsSave() != before) Changed(ckNeedsSave, nullptr);
}

// ---------------------------------------------------------------------------
// Saving and history

bool TVtLineList::Save(TVtLineWriter& Writer, bool StopOnError, std::int32_t* ErrorLine)
{
  ReadAll();
  CheckSource();
  if (ErrorLine) *ErrorLine = -1;
  // An unedited text whose lines are their source's bytes, read as UTF-8
  // without a mark and saved as UTF-8 (a mark the writer wrote already) with
  // the lines' own endings: the lines' texts and endings are those bytes,
  // copied as they are.
  if (Writer.CodePage() == CP_UTF8 && Writer.Ending() == leNone && GetMatchesStream() && GetRawLines() &&
      FReader->GetCodePage() == CP_UTF8) {
    const std::int64_t size = GetRawSize();
    std::string block(static_cast<std::size_t>(std::min<std::int64_t>(size, 1 << 20)), '\0');
    for (std::int64_t done = 0; done < size;) {
      const std::int64_t n =
          ReadRaw(done, block.data(), std::min<std::int64_t>(static_cast<std::int64_t>(block.size()), size - done));
      if (n <= 0) RaiseSourceChanged(FStream);
      Writer.Write(block.data(), static_cast<std::int32_t>(n));
      done += n;
    }
    return true;
  }
  bool error = false;
  // A save passes every line once: source lines of chunks that are not in
  // memory are read chunk by chunk without caching them.
  TVtLineDynArray scratch;
  std::int32_t scratchChunk = -1;
  auto line = [&](std::int32_t Run, std::int32_t Offset) -> const TVtLine* {
    const TVtLineListRange& run = FRuns[Run];
    if (run.Edited) return run.Lines[Offset].Line;
    const std::int32_t orig = run.OrigIndex + Offset, chunk = orig / ChunkLines;
    if (FChunks[static_cast<std::size_t>(FChunks.size() == 1 ? 0 : chunk)].Loaded) return GetOrigItems(orig);
    if (chunk != scratchChunk) {
      ReadChunkLines(chunk, scratch);
      scratchChunk = chunk;
    }
    return &scratch[static_cast<std::size_t>(orig - chunk * ChunkLines)];
  };
  std::int32_t index = 0;
  for (std::int32_t r = 0; r < FRuns.Count(); ++r) {
    const std::int32_t count = GetECount(r);
    for (std::int32_t off = 0; off < count; ++off, ++index) {
      Writer.NextLine(error, *line(r, off));
      if (!error) continue;
      if (ErrorLine && *ErrorLine < 0) *ErrorLine = index;
      if (StopOnError) return false;
    }
  }
  return true;
}

void TVtLineList::SaveCompleted()
{
  FDeletedStates.Clear();
  FRemovedStates.Clear();
  std::vector<std::int32_t>().swap(FSourceStates);
  for (std::int32_t r = 0; r < FRuns.Count(); ++r) {
    TVtLineListLines<TVtLineListEditedItem>& lines = FRuns[r].Lines;
    for (std::int32_t k = 0; k < lines.Count(); ++k) lines[k].SaveState = 0;
  }
  GetEditStack().GroupBreak();
  EditStateInc(0);
}

void TVtLineList::EditGroupsDeleted()
{
  FDeletedStates.Clear();
  FRemovedStates.Clear();
  std::vector<std::int32_t>().swap(FSourceStates);
  for (std::int32_t r = 0; r < FRuns.Count(); ++r) {
    TVtLineListLines<TVtLineListEditedItem>& lines = FRuns[r].Lines;
    for (std::int32_t k = 0; k < lines.Count(); ++k) lines[k].SaveState = std::max(lines[k].SaveState, 0);
  }
  if (FChangeCounter < 0 && !FForcedSave) {
    const bool before = GetNeedsSave();
    FForcedSave = true;
    if (GetNeedsSave() != before) Changed(ckNeedsSave, nullptr);
  }
}

void TVtLineList::Clear()
{
  // The stack's items hold lines of this list.
  GetEditStack().Clear();
  FreeLines();
  FRawSingles.reset();
  FReader.reset();
  FStream = nullptr;
  FPendingCopy = nullptr;
  FPendingReady = nullptr;
  FStamp = TSourceStamp();
  FOrigCount = 0;
  FNextPos = TVtLineParserPos();
  FCheckedOffset = -1;
  FRawChunk = -1;
  std::string().swap(FRawBytes);
  FAllInMemory = true;
  FLoaded = false;
  FScanFirst = leNone;
  FUsualEnding = leNone;
  FDenseEndings = false;
  std::vector<std::pair<std::int32_t, TVtLineEnding>>().swap(FOddEndings);
  std::vector<TVtLineEnding>().swap(FOrigLineEndings);
  FOrigEndings = {};
  std::vector<TVtLineEndingCounts>().swap(FOrigEndingsBefore);
  FEndings = {};
  FEndingStyle = lesNone;
  FFirstEnding = leNone;
  FEncodingErrorLine = 0;
  FPartsCounted = 0;
  FDeletedStates.Clear();
  FRemovedStates.Clear();
  std::vector<std::int32_t>().swap(FSourceStates);
  EditStateInc(0);
}
