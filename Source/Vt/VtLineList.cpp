#include "VtLineList.h"

#include "VtFileAPI.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <new>

namespace {

// The per-line data area starts here, after the line record.
constexpr std::size_t DataOffset =
    (sizeof(TVtLine) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);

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
        std::vector<TVtLineListDeleteRange> pieces = FList.RemoveLines(line, n);
        headText = SubStr(pieces[0].Lines[0].Line->Text, 0, head);
        for (const TVtLineListDeleteRange& piece : pieces)
          for (const TVtLineListEditedItem& item : piece.Lines) {
            FList.FRemovedStates.Push(item.SaveState - 1);
            FList.FreeLine(item.Line);
          }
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
        piece.Lines.resize(static_cast<std::size_t>(n));
        for (std::int32_t k = n - 1; k >= 0; --k) {
          const TVtLine& src = FLines[static_cast<std::size_t>(k)];
          std::int32_t state = 1;
          if (Kind == ekRedo && FList.FRemovedStates.Count() > 0) state = FList.FRemovedStates.Pop() + 1;
          piece.Lines[static_cast<std::size_t>(k)] = {FList.NewLine(k == 0 ? headText + src.Text : src.Text, src.Ending),
                                                      state};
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
  ~TVtLineListDeleteItem() override
  {
    for (const TVtLineListDeleteRange& piece : FPieces)
      for (const TVtLineListEditedItem& item : piece.Lines) FList.FreeLine(item.Line);
  }

protected:
  void DoEdit(TVtEditKind Kind) override
  {
    const std::int32_t first = FRange.StartPos.Line, last = FRange.EndPos.Line;
    const std::int32_t head = FRange.StartPos.Col - 1;
    if (Kind == ekUndo) {
      if (last > first) {
        for (auto piece = FPieces.rbegin(); piece != FPieces.rend(); ++piece)
          for (auto item = piece->Lines.rbegin(); item != piece->Lines.rend(); ++item)
            item->SaveState = FList.FDeletedStates.Count() > 0 ? FList.FDeletedStates.Pop() - 1 : -1;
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
        for (TVtLineListDeleteRange& piece : FPieces)
          for (TVtLineListEditedItem& item : piece.Lines) FList.FDeletedStates.Push(item.SaveState + 1);
      }
      // Deleting lines can make a mixed text uniform.
      if (Kind == ekAdd && FOldStyle == lesMixed) {
        TVtLineEnding firstEnding;
        TVtLineEndingStyle style = FList.CalcEndingStyle(firstEnding);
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
  std::vector<TVtLineListDeleteRange> FPieces;  // the lines removed while performed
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
        FList.RevertToSource(FLine, FOrigIndex);
      } else {
        TVtLineListEditedItem& item = FList.EditedItem(FLine);
        --item.SaveState;
        FList.ResetData(item.Line);
        item.Line->Ending = FOld;
      }
    } else {
      FList.MakeEditable(FLine).Line->Ending = FNew;
      if (Kind == ekAdd && HasEnding(FNew)) {
        TVtLineEndingStyle style = LineEndingToStyle[FNew];
        if (FOldStyle == lesMixed) {
          TVtLineEnding firstEnding;
          FNewStyle = FList.CalcEndingStyle(firstEnding);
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
          FList.RevertToSource(e->Line, e->OrigIndex);
        } else {
          TVtLineListEditedItem& item = FList.EditedItem(e->Line);
          --item.SaveState;
          FList.ResetData(item.Line);
          item.Line->Ending = e->Old;
        }
        Notify(e->Line);
      }
    } else {
      for (const TVtLineListEnding& e : FEndings) {
        FList.MakeEditable(e.Line).Line->Ending = LineStyleToEnding[FStyle];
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

PVtLine TVtLineList::NewLine(std::string Text, TVtLineEnding Ending)
{
  void* block = ::operator new(DataOffset + static_cast<std::size_t>(FSizeOfData));
  PVtLine line = new (block) TVtLine{std::move(Text), Ending};
  if (FSizeOfData > 0) {
    std::memset(GetData(line), 0, static_cast<std::size_t>(FSizeOfData));
    DataCreate(GetData(line));
  }
  return line;
}

void TVtLineList::FreeLine(PVtLine Line)
{
  if (FSizeOfData > 0) DataDestroy(GetData(Line));
  Line->~TVtLine();
  ::operator delete(Line);
}

// The line changed: its cached data goes, and the area is left zeroed so that
// it is never destroyed twice.
void TVtLineList::ResetData(PVtLine Line)
{
  if (FSizeOfData <= 0) return;
  DataDestroy(GetData(Line));
  std::memset(GetData(Line), 0, static_cast<std::size_t>(FSizeOfData));
}

void* TVtLineList::GetData(const TVtLine* Line)
{
  if (Line == &NilLine) return nullptr;
  return reinterpret_cast<char*>(const_cast<TVtLine*>(Line)) + DataOffset;
}

void TVtLineList::FreeLines()
{
  for (TVtLineListOrigChunk& chunk : FChunks)
    for (PVtLine line : chunk.Lines) FreeLine(line);
  FChunks.clear();
  for (TVtLineListRange& run : FRanges)
    for (const TVtLineListEditedItem& item : run.Lines) FreeLine(item.Line);
  FRanges.clear();
  FMru.clear();
  FCacheChunk = -1;
  FCacheLow = 0;
  FCacheHigh = -1;
}

void TVtLineList::ClearData()
{
  for (TVtLineListOrigChunk& chunk : FChunks)
    for (PVtLine line : chunk.Lines) ResetData(line);
  for (TVtLineListRange& run : FRanges)
    for (const TVtLineListEditedItem& item : run.Lines) ResetData(item.Line);
}

// ---------------------------------------------------------------------------
// Loading

void TVtLineList::Load(TStream& Stream, TVtCodePage CodePage)
{
  if (FReader || !FChunks.empty() || !FRanges.empty()) Clear();
  FReader = std::make_unique<TVtLineParser>(Stream);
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
  FRanges.push_back(TVtLineListRange());
}

void TVtLineList::LoadAdd(std::string Text, TVtLineEnding Ending)
{
  if (FChunks.empty()) FChunks.emplace_back().Loaded = true;
  FChunks[0].Lines.push_back(NewLine(std::move(Text), Ending));
  ++FOrigCount;
  if (Ending == leNone) Loaded();
}

void TVtLineList::LoadRemoveEnding()
{
  if (!FChunks.empty() && !FChunks[0].Lines.empty()) FChunks[0].Lines.back()->Ending = leNone;
}

void TVtLineList::Loaded()
{
  if (FLoaded) return;
  FLoaded = true;
  if (FOrigCount == 0) {
    if (FChunks.empty()) FChunks.emplace_back();
    FChunks[0].Lines.push_back(NewLine({}, leNone));
    FChunks[0].Loaded = true;
    FOrigCount = 1;
  }
  if (FAllInMemory) {
    FReader.reset();
    FStream = nullptr;
    FMru.clear();
  }
  FCount = FOrigCount;
  if (FRanges.empty()) FRanges.push_back(TVtLineListRange());
  if (FAllInMemory) {
    FEndingStyle = CalcEndingStyle(FFirstEnding);
  } else {
    // Counting again would read every evicted chunk once more.
    FEndingStyle = FScanStyle;
    FFirstEnding = FScanFirst;
  }
}

void TVtLineList::Truncate()
{
  if (FReader) FReader->Copied();
  if (!FLoaded) Loaded();
}

void TVtLineList::SetSizeOfData(std::int32_t Size)
{
  if (Size == FSizeOfData) return;
  Clear();
  FSizeOfData = Size;
}

void TVtLineList::ReadAll()
{
  while (!FLoaded) LoadLine(static_cast<std::int32_t>(FChunks.size()));
}

void TVtLineList::CheckSource()
{
  // Once the reader switched to its copy, the source is no longer read.
  if (!FReader || !FReader->Stream()) return;
  bool same;
  if (FStamp.Handle >= 0) {
    struct stat st;
    same = VtGetFStat(FStamp.Handle, st) && st.st_size == FStamp.Size && st.st_mtim.tv_sec == FStamp.Time.tv_sec &&
           st.st_mtim.tv_nsec == FStamp.Time.tv_nsec;
  } else {
    same = FStream->Size() == FStamp.Size;
  }
  if (!same) RaiseSourceChanged(FStream);
}

void TVtLineList::ScanEnding(TVtLineEnding Ending)
{
  if (!HasEnding(Ending)) return;
  if (FScanFirst == leNone) {
    FScanFirst = Ending;
    FScanStyle = LineEndingToStyle[Ending];
  } else if (LineEndingToStyle[Ending] != LineEndingToStyle[FScanFirst]) {
    FScanStyle = lesMixed;
  }
}

void TVtLineList::EvictChunk()
{
  const std::int32_t k = FMru.back();
  FMru.pop_back();
  TVtLineListOrigChunk& chunk = FChunks[static_cast<std::size_t>(k)];
  for (PVtLine line : chunk.Lines) FreeLine(line);
  chunk.Lines.clear();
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

// Reads a new chunk (Chunk = chunk count) or an evicted one again.
void TVtLineList::LoadLine(std::int32_t Chunk)
{
  if (!FReader) {
    if (!FLoaded) Loaded();
    return;
  }
  CheckSource();
  const bool isNew = Chunk == static_cast<std::int32_t>(FChunks.size());
  if (static_cast<std::int32_t>(FMru.size()) >= MaxLoadedChunks) EvictChunk();
  const std::int32_t first = Chunk * ChunkLines;
  // An evicted chunk must come back with the lines it had.
  const std::int32_t expected = isNew ? ChunkLines : std::min(ChunkLines, FOrigCount - first);
  TVtLineParserPos pos;

  std::vector<PVtLine> lines;
  lines.reserve(static_cast<std::size_t>(expected));
  bool last = false;
  auto store = [&] {
    if (isNew) {
      TVtLineListOrigChunk& chunk = FChunks.emplace_back();
      chunk.Pos = pos;
      FOrigCount += static_cast<std::int32_t>(lines.size());
      for (PVtLine line : lines) ScanEnding(line->Ending);
    }
    TVtLineListOrigChunk& chunk = FChunks[static_cast<std::size_t>(Chunk)];
    chunk.Lines = std::move(lines);
    chunk.Loaded = true;
    FMru.push_front(Chunk);
    chunk.Mru = FMru.begin();
    if (FReader->CodePage != CP_DETECT) FCodePage = FReader->CodePage;
  };
  try {
    pos = !isNew ? FChunks[static_cast<std::size_t>(Chunk)].Pos : Chunk == 0 ? FReader->GetPos() : FNextPos;
    FReader->SetPos(pos);
    while (static_cast<std::int32_t>(lines.size()) < expected) {
      TVtLine line = FReader->NextLine();
      const TVtLineEnding ending = line.Ending;
      lines.push_back(NewLine(std::move(line.Text), ending));
      if (FEncodingErrorLine == 0 && FReader->CodePageError)
        FEncodingErrorLine = first + static_cast<std::int32_t>(lines.size());
      if (ending == leNone) {
        last = true;
        break;
      }
    }
  } catch (const Exception& E) {
    // A chunk read again gives back all of its lines or none: lines after
    // it were counted already.
    if (!isNew) {
      for (PVtLine line : lines) FreeLine(line);
      throw;
    }
    if (!lines.empty()) store();
    Truncate();
    if (NeedsRaise(E)) throw;
    return;
  } catch (...) {
    for (PVtLine line : lines) FreeLine(line);
    throw;
  }
  if (!isNew && static_cast<std::int32_t>(lines.size()) != expected) {
    for (PVtLine line : lines) FreeLine(line);
    RaiseSourceChanged(FStream);
  }
  if (isNew && !last) FNextPos = FReader->GetPos();
  store();
  if (isNew && last) Loaded();
}

bool TVtLineList::OrigExists(std::int32_t Index)
{
  if (Index < 0) return false;
  while (Index >= FOrigCount && !FLoaded) LoadLine(static_cast<std::int32_t>(FChunks.size()));
  return Index < FOrigCount;
}

const TVtLine* TVtLineList::GetOrigItems(std::int32_t Index)
{
  if (Index >= FCacheLow && Index <= FCacheHigh)
    return FChunks[static_cast<std::size_t>(FCacheChunk)].Lines[static_cast<std::size_t>(Index - FCacheLow)];
  if (!OrigExists(Index)) return &NilLine;
  const std::int32_t k = FChunks.size() == 1 ? 0 : Index / ChunkLines;
  if (FChunks[static_cast<std::size_t>(k)].Loaded)
    TouchChunk(k);
  else
    LoadLine(k);
  const TVtLineListOrigChunk& chunk = FChunks[static_cast<std::size_t>(k)];
  FCacheChunk = k;
  FCacheLow = k * ChunkLines;
  FCacheHigh = FCacheLow + static_cast<std::int32_t>(chunk.Lines.size()) - 1;
  return chunk.Lines[static_cast<std::size_t>(Index - FCacheLow)];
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

void TVtLineList::RangeFind(std::int32_t Index, std::int32_t& Run, std::int32_t& Offset) const
{
  auto it = std::upper_bound(FRanges.begin(), FRanges.end(), Index,
                             [](std::int32_t I, const TVtLineListRange& R) { return I < R.Start; });
  Run = static_cast<std::int32_t>(it - FRanges.begin()) - 1;
  Offset = Index - FRanges[static_cast<std::size_t>(Run)].Start;
}

std::int32_t TVtLineList::GetECount(std::int32_t Run) const
{
  const std::size_t next = static_cast<std::size_t>(Run) + 1;
  return (next < FRanges.size() ? FRanges[next].Start : FCount) - FRanges[static_cast<std::size_t>(Run)].Start;
}

const TVtLine* TVtLineList::GetELine(std::int32_t Run, std::int32_t Offset)
{
  const TVtLineListRange& run = FRanges[static_cast<std::size_t>(Run)];
  return run.Edited ? run.Lines[static_cast<std::size_t>(Offset)].Line : GetOrigItems(run.OrigIndex + Offset);
}

// Makes a run start at Index; answers that run (the run count at the end).
std::int32_t TVtLineList::SplitAt(std::int32_t Index)
{
  if (Index >= FCount) return static_cast<std::int32_t>(FRanges.size());
  std::int32_t r, off;
  RangeFind(Index, r, off);
  if (off == 0) return r;
  TVtLineListRange tail;
  TVtLineListRange& run = FRanges[static_cast<std::size_t>(r)];
  tail.Start = Index;
  tail.Edited = run.Edited;
  if (run.Edited) {
    tail.Lines.assign(run.Lines.begin() + off, run.Lines.end());
    run.Lines.resize(static_cast<std::size_t>(off));
  } else {
    tail.OrigIndex = run.OrigIndex + off;
  }
  FRanges.insert(FRanges.begin() + r + 1, std::move(tail));
  return r + 1;
}

// Merges each run from First to Last with the run before it where they
// continue each other.
void TVtLineList::MergeRuns(std::int32_t First, std::int32_t Last)
{
  First = std::max(First, 1);
  Last = std::min(Last, static_cast<std::int32_t>(FRanges.size()) - 1);
  for (std::int32_t i = Last; i >= First; --i) {
    TVtLineListRange& a = FRanges[static_cast<std::size_t>(i) - 1];
    TVtLineListRange& b = FRanges[static_cast<std::size_t>(i)];
    if (a.Edited != b.Edited) continue;
    if (a.Edited) {
      if (a.Lines.size() < b.Lines.size()) {
        b.Lines.insert(b.Lines.begin(), a.Lines.begin(), a.Lines.end());
        a.Lines = std::move(b.Lines);
      } else {
        a.Lines.insert(a.Lines.end(), b.Lines.begin(), b.Lines.end());
      }
    } else if (a.OrigIndex + (b.Start - a.Start) != b.OrigIndex) {
      continue;
    }
    FRanges.erase(FRanges.begin() + i);
  }
}

void TVtLineList::ShiftStarts(std::int32_t Run, std::int32_t Delta)
{
  for (std::size_t i = static_cast<std::size_t>(Run); i < FRanges.size(); ++i) FRanges[i].Start += Delta;
}

// Takes lines out of the list; edited lines are handed over with their states.
std::vector<TVtLineListDeleteRange> TVtLineList::RemoveLines(std::int32_t Index, std::int32_t Count)
{
  std::vector<TVtLineListDeleteRange> pieces;
  std::int32_t r, off;
  RangeFind(Index, r, off);
  if (FRanges[static_cast<std::size_t>(r)].Edited && off + Count <= GetECount(r)) {
    // Inside one edited run: no run changes but its size.
    auto& lines = FRanges[static_cast<std::size_t>(r)].Lines;
    TVtLineListDeleteRange& piece = pieces.emplace_back();
    piece.Edited = true;
    piece.Count = Count;
    piece.Lines.assign(lines.begin() + off, lines.begin() + off + Count);
    lines.erase(lines.begin() + off, lines.begin() + off + Count);
    FCount -= Count;
    ShiftStarts(r + 1, -Count);
    if (lines.empty()) {
      FRanges.erase(FRanges.begin() + r);
      MergeRuns(r, r);
    }
    return pieces;
  }
  const std::int32_t a = SplitAt(Index);
  const std::int32_t b = SplitAt(Index + Count);
  for (std::int32_t i = a; i < b; ++i) {
    TVtLineListRange& run = FRanges[static_cast<std::size_t>(i)];
    TVtLineListDeleteRange& piece = pieces.emplace_back();
    piece.Edited = run.Edited;
    piece.OrigIndex = run.OrigIndex;
    piece.Count = GetECount(i);
    piece.Lines = std::move(run.Lines);
  }
  FRanges.erase(FRanges.begin() + a, FRanges.begin() + b);
  FCount -= Count;
  ShiftStarts(a, -Count);
  MergeRuns(a, a);
  return pieces;
}

// Puts lines in before Index (or at the end).
void TVtLineList::InsertLines(std::int32_t Index, std::vector<TVtLineListDeleteRange> Pieces)
{
  std::int32_t total = 0;
  for (const TVtLineListDeleteRange& piece : Pieces) total += piece.Count;
  if (total == 0) return;
  if (Pieces.size() == 1 && Pieces[0].Edited && !FRanges.empty()) {
    // Into an edited run at or just before the index, when there is one.
    std::int32_t r = static_cast<std::int32_t>(FRanges.size()) - 1, off = GetECount(r);
    if (Index < FCount) RangeFind(Index, r, off);
    if (!FRanges[static_cast<std::size_t>(r)].Edited && off == 0 && r > 0) off = GetECount(--r);
    TVtLineListRange& run = FRanges[static_cast<std::size_t>(r)];
    if (run.Edited) {
      run.Lines.insert(run.Lines.begin() + off, Pieces[0].Lines.begin(), Pieces[0].Lines.end());
      FCount += total;
      ShiftStarts(r + 1, total);
      return;
    }
  }
  const std::int32_t a = SplitAt(Index);
  std::vector<TVtLineListRange> runs;
  std::int32_t start = Index;
  for (TVtLineListDeleteRange& piece : Pieces) {
    if (piece.Count == 0) continue;
    TVtLineListRange& run = runs.emplace_back();
    run.Start = start;
    run.Edited = piece.Edited;
    run.OrigIndex = piece.OrigIndex;
    run.Lines = std::move(piece.Lines);
    start += piece.Count;
  }
  const std::int32_t n = static_cast<std::int32_t>(runs.size());
  FRanges.insert(FRanges.begin() + a, std::make_move_iterator(runs.begin()), std::make_move_iterator(runs.end()));
  FCount += total;
  ShiftStarts(a + n, total);
  MergeRuns(a, a + n);
}

TVtLineListEditedItem& TVtLineList::EditedItem(std::int32_t Index)
{
  std::int32_t r, off;
  RangeFind(Index, r, off);
  return FRanges[static_cast<std::size_t>(r)].Lines[static_cast<std::size_t>(off)];
}

// Before a line changes: a source line gets an edited copy in its place; the
// change raises the line's save state.
TVtLineListEditedItem& TVtLineList::MakeEditable(std::int32_t Index)
{
  std::int32_t r, off;
  RangeFind(Index, r, off);
  TVtLineListRange& run = FRanges[static_cast<std::size_t>(r)];
  if (run.Edited) {
    TVtLineListEditedItem& item = run.Lines[static_cast<std::size_t>(off)];
    ++item.SaveState;
    ResetData(item.Line);
    return item;
  }
  const std::int32_t orig = run.OrigIndex + off;
  const TVtLine* source = GetOrigItems(orig);
  std::vector<TVtLineListDeleteRange> pieces(1);
  pieces[0].Edited = true;
  pieces[0].Count = 1;
  pieces[0].Lines.push_back({NewLine(source->Text, source->Ending), FSourceStates.Items(orig) + 1});
  FSourceStates.SetItems(orig, 0);
  RemoveLines(Index, 1);
  InsertLines(Index, std::move(pieces));
  return EditedItem(Index);
}

// Undoing the change that made a source line editable: the copy goes and the
// line refers to the source again; its lowered state is kept for the source line.
void TVtLineList::RevertToSource(std::int32_t Index, std::int32_t OrigIndex)
{
  std::vector<TVtLineListDeleteRange> removed = RemoveLines(Index, 1);
  const TVtLineListEditedItem& item = removed[0].Lines[0];
  FSourceStates.SetItems(OrigIndex, item.SaveState - 1);
  FreeLine(item.Line);
  std::vector<TVtLineListDeleteRange> pieces(1);
  pieces[0].OrigIndex = OrigIndex;
  pieces[0].Count = 1;
  InsertLines(Index, std::move(pieces));
}

// ---------------------------------------------------------------------------
// Access

bool TVtLineList::Exists(std::int32_t Index)
{
  if (Index < 0) return false;
  if (!FLoaded) return OrigExists(Index);
  return Index < FCount;
}

std::int32_t TVtLineList::GetCount()
{
  ReadAll();
  return FCount;
}

const TVtLine* TVtLineList::GetItems(std::int32_t Index)
{
  if (!FLoaded) return OrigExists(Index) ? GetOrigItems(Index) : &NilLine;
  if (Index < 0 || Index >= FCount) return &NilLine;
  std::int32_t r, off;
  RangeFind(Index, r, off);
  return GetELine(r, off);
}

bool TVtLineList::GetEdited(std::int32_t Index)
{
  if (!FLoaded || Index < 0 || Index >= FCount) return false;
  std::int32_t r, off;
  RangeFind(Index, r, off);
  return FRanges[static_cast<std::size_t>(r)].Edited;
}

bool TVtLineList::GetSaved(std::int32_t Index)
{
  return GetEdited(Index) && EditedItem(Index).SaveState == 0;
}

std::int32_t TVtLineList::GetOrigIndex(std::int32_t Index)
{
  if (!FLoaded) return OrigExists(Index) ? Index : -1;
  if (Index < 0 || Index >= FCount) return -1;
  std::int32_t r, off;
  RangeFind(Index, r, off);
  const TVtLineListRange& run = FRanges[static_cast<std::size_t>(r)];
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
  return FCount - (GetHasEmptyEOF() ? 1 : 0);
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

bool TVtLineList::GetIsEmptyEOF(std::int32_t Index)
{
  return GetIsEOF(Index) && GetItems(Index)->GetIsEmpty();
}

bool TVtLineList::GetMatchesStream()
{
  if (!FLoaded) return true;
  return FRanges.size() == 1 && !FRanges[0].Edited && FRanges[0].OrigIndex == 0 && FCount == FOrigCount;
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
  if (Line == FCount - 1 || Ending == leNone)
    throw EArgumentException("Only a line before the last can change its ending, and not to none");
  return std::make_unique<TVtLineListModifyEndingItem>(*this, Line, Ending);
}

TVtEditItemPtr TVtLineList::ModifyEndingStyleCreate(TVtLineEndingStyle Style)
{
  if (!VtIsValidLineEndingStyle(Style)) throw EArgumentException("Invalid line ending style");
  const TVtLineEnding ending = LineStyleToEnding[Style];
  std::vector<TVtLineListModifyEndingStyleItem::TVtLineListEnding> endings;
  const std::int32_t count = GetCount();
  for (std::int32_t i = 0; i < count; ++i) {
    const TVtLineEnding old = GetItems(i)->Ending;
    if (HasEnding(old) && old != ending) endings.push_back({old, i, GetOrigIndex(i)});
  }
  return std::make_unique<TVtLineListModifyEndingStyleItem>(*this, Style, std::move(endings));
}

TVtLineEndingStyle TVtLineList::CalcEndingStyle(TVtLineEnding& First)
{
  First = leNone;
  TVtLineEndingStyle style = lesNone;
  for (std::int32_t r = 0; r < static_cast<std::int32_t>(FRanges.size()); ++r) {
    const std::int32_t count = GetECount(r);
    for (std::int32_t off = 0; off < count; ++off) {
      const TVtLineEnding ending = GetELine(r, off)->Ending;
      if (!HasEnding(ending)) continue;
      if (First == leNone) {
        First = ending;
        style = LineEndingToStyle[ending];
      } else if (LineEndingToStyle[ending] != style) {
        return lesMixed;
      }
    }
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

bool TVtLineList::Save(TVtLineWriter& Writer, bool StopOnError)
{
  ReadAll();
  CheckSource();
  bool error = false;
  for (std::int32_t r = 0; r < static_cast<std::int32_t>(FRanges.size()); ++r) {
    const std::int32_t count = GetECount(r);
    for (std::int32_t off = 0; off < count; ++off) {
      Writer.NextLine(error, *GetELine(r, off));
      if (error && StopOnError) return false;
    }
  }
  return true;
}

void TVtLineList::SaveCompleted()
{
  FDeletedStates.Clear();
  FRemovedStates.Clear();
  FSourceStates.Clear();
  for (TVtLineListRange& run : FRanges)
    for (TVtLineListEditedItem& item : run.Lines) item.SaveState = 0;
  GetEditStack().GroupBreak();
  EditStateInc(0);
}

void TVtLineList::EditGroupsDeleted()
{
  FDeletedStates.Clear();
  FRemovedStates.Clear();
  FSourceStates.Clear();
  for (TVtLineListRange& run : FRanges)
    for (TVtLineListEditedItem& item : run.Lines) item.SaveState = std::max(item.SaveState, 0);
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
  FReader.reset();
  FStream = nullptr;
  FStamp = TSourceStamp();
  FOrigCount = 0;
  FNextPos = TVtLineParserPos();
  FAllInMemory = true;
  FLoaded = false;
  FScanFirst = leNone;
  FScanStyle = lesNone;
  FCount = 0;
  FEndingStyle = lesNone;
  FFirstEnding = leNone;
  FEncodingErrorLine = 0;
  FDeletedStates.Clear();
  FRemovedStates.Clear();
  FSourceStates.Clear();
  EditStateInc(0);
}
