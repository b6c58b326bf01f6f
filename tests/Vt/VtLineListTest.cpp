#include "VtLineList.h"
#include "TestFiles.h"

#include "VtFileAPI.h"
#include "VtLineListEnds.h"
#include "VtThreads.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <limits>
#include <mutex>
#include <random>
#include <set>
#include <sstream>

namespace {

// An owner: its own edit stack, load errors raised, changes recorded.
class TTestLineList : public TVtLineList {
public:
  TTestLineList() { Stack.OnGroupsDeleted = VtMethod<&TTestLineList::GroupsDeleted>(this); }

  TVtEditStack& GetEditStack() override { return Stack; }
  using TVtLineList::GetReader;
  // Performs items as one undo group.
  void Do(std::vector<TVtEditItemPtr> Items)
  {
    Stack.BeginAdd(1, nullptr);
    for (TVtEditItemPtr& item : Items) Stack.Add(std::move(item), true);
    Stack.EndAdd(nullptr, 1);
  }
  void Do(TVtEditItemPtr Item)
  {
    std::vector<TVtEditItemPtr> items;
    items.push_back(std::move(Item));
    Do(std::move(items));
  }
  // Every line with its ending written out.
  std::string Text()
  {
    std::string result;
    for (std::int32_t i = 0; i < GetCount(); ++i) result += GetItems(i)->Text + std::string(SLineEnding[GetItems(i)->Ending]);
    return result;
  }

  TVtEditStack Stack;
  std::vector<TVtLineListChangeData> Ranges;
  int LinesMade = 0;  // lines read from the source or edited, with a data area
  int* DataDestroyed = nullptr;  // counts DataDestroy calls when set

protected:
  void Changed(TVtLineListChangeKind Kind, const TVtLineListChangeData* Data) override
  {
    if (Kind == ckRange) Ranges.push_back(*Data);
  }
  void DataCreate(void*) override { ++LinesMade; }
  void DataDestroy(void*) override
  {
    if (DataDestroyed) ++*DataDestroyed;
  }
  bool NeedsRaise(const Exception&) override { return true; }

private:
  void GroupsDeleted(void*) { EditGroupsDeleted(); }
};

TVtLineDynArray Pieces(std::string_view S) { return VtStrToLines(S); }

// Typed line data holding heap memory, so that the leak checker sees a line
// whose data was never destroyed; Live counts those in existence.
struct TLineCache {
  TLineCache() noexcept { ++Live; }
  ~TLineCache() { --Live; }
  TLineCache(const TLineCache&) = delete;
  TLineCache& operator=(const TLineCache&) = delete;

  std::string Text;
  static inline int Live = 0;
};

// An owner caching per-line results in typed data: DataCreate fills the
// cache, DataDestroy empties it.
class TCachingLineList : public TTestLineList {
public:
  TCachingLineList() { SetDataType<TLineCache>(); }
  static const std::string& Cached(const TVtLine* Line) { return DataAs<TLineCache>(Line).Text; }

protected:
  void DataCreate(void* Data) override
  {
    TTestLineList::DataCreate(Data);
    std::launder(static_cast<TLineCache*>(Data))->Text = std::string(40, 'c');
  }
  void DataDestroy(void* Data) override
  {
    TTestLineList::DataDestroy(Data);
    std::launder(static_cast<TLineCache*>(Data))->Text.clear();
  }
};

// A text in memory whose reads fail from a position on.
class TBreakingStream : public TMemoryStream {
public:
  std::int64_t FailFrom = std::numeric_limits<std::int64_t>::max();
  std::int64_t Read(void* Buffer, std::int64_t Count) override
  {
    if (Position() >= FailFrom) throw EReadError("The disk went away");
    return TMemoryStream::Read(Buffer, Count);
  }
};

// The lines a loaded list keeps in memory: those of its loaded chunks and
// its edited lines.
std::int32_t LinesHeld(TVtLineList& List)
{
  std::int32_t held = 0;
  for (std::int32_t i = 0; i < List.GetCount(); ++i) held += List.GetEdited(i) ? 1 : 0;
  for (std::int32_t c = 0; c < List.GetChunkCount(); ++c)
    if (List.GetChunkLoaded(c))
      held += std::min(TVtLineList::ChunkLines, List.GetOrigCount() - c * TVtLineList::ChunkLines);
  return held;
}

TVtInteger2Range Range(std::int32_t L1, std::int32_t C1, std::int32_t L2, std::int32_t C2)
{
  TVtInteger2Range r;
  r.Init(L1, C1, L2, C2);
  return r;
}

// Real files in a fresh folder per test.
class LineListTest : public ::testing::Test {
protected:
  void TearDown() override
  {
    List.reset();
    Stream.reset();
  }

  // A new list over the file.
  TTestLineList& Open(const std::string& Name, const std::string& Data, TVtCodePage CodePage = CP_DETECT,
                      std::int32_t SizeOfData = 0)
  {
    WriteTestFile(Dir + Name, Data);
    List.reset();
    Stream = std::make_unique<TVtFileStream>(Dir + Name, fmOpenRead | fmShareDenyNone);
    List = std::make_unique<TTestLineList>();
    List->SetSizeOfData(SizeOfData);
    List->Load(*Stream, CodePage);
    return *List;
  }
  // A new list holding Text in memory, as an owner builds one without a file.
  TTestLineList& Build(std::string_view Text)
  {
    List.reset();
    Stream.reset();
    List = std::make_unique<TTestLineList>();
    for (TVtLine& line : VtStrToLines(Text)) List->LoadAdd(std::move(line.Text), line.Ending);
    return *List;
  }
  // Saves as an application does: a new file put in place only when the
  // list was written completely.
  void SaveTo(const std::string& Name)
  {
    const std::string temp = Dir + Name + ".new";
    try {
      {
        TVtFileStream out(temp, fmCreate);
        TVtLineWriter writer(out, List->GetCodePage());
        List->Save(writer, false);
        writer.Flush();
      }
      if (std::filesystem::exists(Dir + Name))
        ASSERT_TRUE(VtReplaceFile(Dir + Name, temp, ""));
      else
        ASSERT_TRUE(VtRenameFile(temp, Dir + Name));
    } catch (...) {
      std::filesystem::remove(temp);
      throw;
    }
  }

  // Lines "line 1" .. "line N", each ended by Ending.
  static std::string Numbered(int N, const std::string& Ending = "\n")
  {
    std::string s;
    for (int i = 1; i <= N; ++i) s += "line " + std::to_string(i) + Ending;
    return s;
  }

  TTestFolder Folder;
  const std::string Dir = Folder.Path();
  std::unique_ptr<TVtFileStream> Stream;
  std::unique_ptr<TTestLineList> List;
};

TEST_F(LineListTest, TextsLoadWithTheirEndingsAndSaveUnchanged)
{
  struct TCase {
    const char* Data;
    std::int32_t Count, MaxNum;
    bool EmptyEOF;
    TVtLineEndingStyle Style;
    TVtLineEnding Default;
  };
  const std::vector<TCase> cases = {
      {"", 1, 0, true, lesNone, leLF},
      {"one", 1, 1, false, lesNone, leLF},
      {"a\n", 2, 1, true, lesUnix, leLF},
      {"a\r\nb", 2, 2, false, lesWindows, leCRLF},
      {"a\rb\r", 3, 2, true, lesMac, leCR},
      {"a\rb\nc\r\n", 4, 3, true, lesMixed, leCR},  // mixed: the first ending found
      {"a\r\r\nb", 2, 2, false, lesMixed, leCRCRLF},
      {"\n\n", 3, 2, true, lesUnix, leLF},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.Data)));
    TTestLineList& list = Open("t.txt", c.Data);
    EXPECT_EQ(list.GetCount(), c.Count);
    EXPECT_EQ(list.GetMaxNum(), c.MaxNum);
    EXPECT_EQ(list.GetHasEmptyEOF(), c.EmptyEOF);
    EXPECT_EQ(list.GetNum(c.Count - 1), c.EmptyEOF ? 0 : c.Count);
    EXPECT_EQ(list.GetNum(c.Count), -1);
    EXPECT_EQ(list.GetItems(c.Count), &NilLine);
    EXPECT_EQ(list.GetItems(c.Count - 1)->Ending, leNone);
    EXPECT_EQ(list.GetEndingStyle(), c.Style);
    EXPECT_EQ(list.GetEndingDefault(), c.Default);
    EXPECT_TRUE(list.GetMatchesStream());
    EXPECT_EQ(list.Text(), c.Data);
    SaveTo("t.txt");
    EXPECT_EQ(ReadTestFile(Dir + "t.txt"), c.Data);
  }
}

// A pass over every chunk reads the evicted ones again without caching
// them: the cache keeps the chunks it held, and every line is the source's.
TEST_F(LineListTest, ChunkLinesAreReadPastTheCache)
{
  TTestLineList& list = Open("big.txt", Numbered(40000));
  EXPECT_EQ(list.GetCount(), 40001);
  EXPECT_EQ(list.GetItems(0)->Text, "line 1");
  const std::int32_t loaded = list.GetLoadedChunkCount();
  const bool firstLoaded = list.GetChunkLoaded(0), lastLoaded = list.GetChunkLoaded(list.GetChunkCount() - 1);
  TVtLineDynArray lines;
  std::int32_t seen = 0;
  for (std::int32_t chunk = 0; chunk < list.GetChunkCount(); ++chunk) {
    list.ReadChunkLines(chunk, lines);
    for (const TVtLine& line : lines) {
      ++seen;
      ASSERT_EQ(line.Text, seen <= 40000 ? "line " + std::to_string(seen) : "") << seen;
      ASSERT_EQ(line.Ending, seen <= 40000 ? leLF : leNone) << seen;
    }
  }
  EXPECT_EQ(seen, 40001);
  EXPECT_EQ(list.GetLoadedChunkCount(), loaded);
  EXPECT_EQ(list.GetChunkLoaded(0), firstLoaded);
  EXPECT_EQ(list.GetChunkLoaded(list.GetChunkCount() - 1), lastLoaded);
  list.ReadChunkLines(list.GetChunkCount(), lines);
  EXPECT_TRUE(lines.empty());
}

// A source larger than the counting threshold is counted without keeping
// its lines; when they fit the cache after all (few long lines) they are
// read at the end and the source let go, as a small text's would be.
TEST_F(LineListTest, LargeSourceIsCountedAndHeldWholeWhenItFits)
{
  const std::string longLine(3000, 'x');
  std::string few;
  for (int i = 0; i < 1000; ++i) few += std::to_string(i) + longLine + "\n";
  ASSERT_GT(static_cast<std::int64_t>(few.size()), TVtLineList::CountOnlyBytes);
  TTestLineList& held = Open("few.txt", few);
  EXPECT_EQ(held.GetCount(), 1001);
  EXPECT_EQ(held.GetLoadedChunkCount(), held.GetChunkCount());
  EXPECT_EQ(held.GetStreamPosition(), 2147483647);  // the reader is gone
  EXPECT_EQ(held.GetItems(999)->Text, "999" + longLine);
  EXPECT_EQ(held.Text(), few);

  const std::string many = Numbered(200000);
  ASSERT_GT(static_cast<std::int64_t>(many.size()), TVtLineList::CountOnlyBytes);
  TTestLineList& counted = Open("many.txt", many);
  EXPECT_EQ(counted.GetCount(), 200001);
  EXPECT_EQ(counted.GetLoadedChunkCount(), 0);
  // Lines asked for apart are read alone; the line after the last one read
  // so reads its whole chunk.
  EXPECT_EQ(counted.GetItems(130)->Text, "line 131");
  EXPECT_EQ(counted.GetItems(150000)->Text, "line 150001");
  EXPECT_EQ(counted.GetItems(130)->Text, "line 131");
  EXPECT_EQ(counted.GetLoadedChunkCount(), 0);
  EXPECT_EQ(counted.GetItems(131)->Text, "line 132");
  EXPECT_EQ(counted.GetLoadedChunkCount(), 1);
  EXPECT_TRUE(counted.GetChunkLoaded(131 / TVtLineList::ChunkLines));
  for (std::int32_t i = 0; i < 200000; i += 37) ASSERT_EQ(counted.GetItems(i)->Text, "line " + std::to_string(i + 1));
  EXPECT_EQ(counted.Text(), many);
}

TEST_F(LineListTest, LargeFileReadsOnlyTheChunksItNeeds)
{
  TTestLineList& list = Open("big.txt", Numbered(100000));
  EXPECT_EQ(list.GetChunkCount(), 0);

  EXPECT_EQ(list.GetItems(49999)->Text, "line 50000");
  EXPECT_EQ(list.GetChunkCount(), 49999 / 128 + 1);
  EXPECT_EQ(list.GetOrigCount(), (49999 / 128 + 1) * 128);
  EXPECT_EQ(list.GetLoadedChunkCount(), TVtLineList::MaxLoadedChunks);
  EXPECT_FALSE(list.GetLoaded());
  EXPECT_LT(list.GetStreamPosition(), list.GetStreamSize());
  EXPECT_FALSE(list.GetChunkLoaded(0));

  // An evicted chunk is read again from its position.
  EXPECT_EQ(list.GetItems(0)->Text, "line 1");
  EXPECT_EQ(list.GetItems(127)->Text, "line 128");
  EXPECT_TRUE(list.GetChunkLoaded(0));
  EXPECT_EQ(list.GetLoadedChunkCount(), TVtLineList::MaxLoadedChunks);

  EXPECT_EQ(list.GetCount(), 100001);
  EXPECT_EQ(list.GetMaxNum(), 100000);
  EXPECT_EQ(list.GetItems(99999)->Text, "line 100000");
  EXPECT_EQ(list.GetItems(128)->Text, "line 129");
  EXPECT_EQ(list.GetEndingStyle(), lesUnix);
}

TEST_F(LineListTest, DeleteUndoSaveIsByteIdenticalAndRedoIsExact)
{
  const std::string original = Numbered(100000, "\r\n");
  TTestLineList& list = Open("big.txt", original);
  list.Do(list.DeleteCreate(Range(10, 1, 40010, 0)));      // whole lines
  list.Do(list.DeleteCreate(Range(20000, 3, 20002, 2)));   // across lines
  list.Do(list.InsertCreate({5, 3}, Pieces("X\r\nY")));
  const std::string edited = list.Text();
  EXPECT_EQ(list.GetCount(), 100001 - 40000 - 2 + 1);
  EXPECT_EQ(list.GetItems(20001)->Text, "line 60003");
  EXPECT_TRUE(list.GetNeedsSave());

  while (list.Stack.GetCan(ekUndo)) ASSERT_TRUE(list.Stack.GetSuccess(ekUndo));
  EXPECT_TRUE(list.GetMatchesStream());
  EXPECT_FALSE(list.GetNeedsSave());
  SaveTo("copy.txt");
  EXPECT_TRUE(ReadTestFile(Dir + "copy.txt") == original);

  while (list.Stack.GetCan(ekRedo)) ASSERT_TRUE(list.Stack.GetSuccess(ekRedo));
  EXPECT_TRUE(list.Text() == edited);
  SaveTo("copy.txt");
  EXPECT_TRUE(ReadTestFile(Dir + "copy.txt") == edited);
}

TEST_F(LineListTest, GroupedEditsUndoAsOne)
{
  TTestLineList& list = Open("t.txt", Numbered(10));
  std::vector<TVtEditItemPtr> items;
  items.push_back(list.DeleteCreate(Range(2, 1, 4, 0)));
  list.Do(std::move(items));
  list.Stack.BeginAdd(7, nullptr);
  list.Stack.Add(list.InsertCreate({0, 1}, Pieces("new\n")), true);
  list.Stack.Add(list.ModifyEndingCreate(1, leCRLF), true);
  list.Stack.Add(list.DeleteCreate(Range(3, 2, 3, 3)), true);
  list.Stack.EndAdd(nullptr, 7);
  EXPECT_EQ(list.Text(), "new\nline 1\r\nline 2\nle 5\nline 6\nline 7\nline 8\nline 9\nline 10\n");

  list.Stack.GetSuccess(ekUndo);
  EXPECT_EQ(list.Text(), "line 1\nline 2\nline 5\nline 6\nline 7\nline 8\nline 9\nline 10\n");
  EXPECT_EQ(list.GetEndingStyle(), lesUnix);
  for (std::int32_t i = 0; i < list.GetCount(); ++i) EXPECT_FALSE(list.GetEdited(i)) << i;
}

TEST_F(LineListTest, InsertSplitsALineAndUndoRestoresTheSourceLine)
{
  TTestLineList& list = Open("t.txt", Numbered(9));
  list.Do(list.InsertCreate({4, 3}, Pieces("A\nB\nC")));
  EXPECT_EQ(list.Ranges.back(), (TVtLineListChangeData{4, 2, false}));
  EXPECT_EQ(list.Fetch(Range(4, 1, 6, 7)), "liA\nB\nCne 5");
  EXPECT_TRUE(list.GetEdited(4) && list.GetEdited(6));
  EXPECT_EQ(list.GetOrigIndex(7), 5);

  list.Stack.GetSuccess(ekUndo);
  EXPECT_EQ(list.Ranges.back(), (TVtLineListChangeData{4, -2, false}));
  EXPECT_EQ(list.GetItems(4)->Text, "line 5");
  EXPECT_FALSE(list.GetEdited(4));
  EXPECT_TRUE(list.GetMatchesStream());

  // Whole lines leave the line at the position alone.
  list.Do(list.InsertCreate({4, 1}, Pieces("A\nB\n")));
  EXPECT_EQ(list.Ranges.back(), (TVtLineListChangeData{4, 2, true}));
  EXPECT_FALSE(list.GetEdited(6));
  EXPECT_EQ(list.GetOrigIndex(6), 4);

  EXPECT_THROW(list.InsertCreate({4, 9}, Pieces("x")), EArgumentException);
  EXPECT_THROW(list.InsertCreate({list.GetCount(), 1}, Pieces("x")), EArgumentException);
}

TEST_F(LineListTest, DeleteJoinsLinesAndUndoRedoAreExact)
{
  TTestLineList& list = Open("t.txt", Numbered(9));
  list.Do(list.DeleteCreate(Range(2, 3, 6, 4)));
  EXPECT_EQ(list.GetItems(2)->Text, "li 7");
  EXPECT_EQ(list.GetCount(), 6);
  EXPECT_EQ(list.Ranges.back(), (TVtLineListChangeData{2, -4, false}));

  list.Stack.GetSuccess(ekUndo);
  EXPECT_EQ(list.Text(), Numbered(9));
  EXPECT_TRUE(list.GetMatchesStream());
  list.Stack.GetSuccess(ekRedo);
  EXPECT_EQ(list.Fetch(Range(1, 1, 3, 0)), "line 2\nli 7\n");

  // Deleting edited lines keeps their copies for the undo.
  list.Do(list.InsertCreate({1, 1}, Pieces("x")));
  list.Do(list.DeleteCreate(Range(0, 3, 3, 1)));
  EXPECT_EQ(list.Text(), "liine 8\nline 9\n");
  list.Stack.GetSuccess(ekUndo);
  EXPECT_EQ(list.Text(), "line 1\nxline 2\nli 7\nline 8\nline 9\n");
}

TEST_F(LineListTest, EndingChangesSetTheStyle)
{
  TTestLineList& list = Open("t.txt", Numbered(20));
  list.Do(list.ModifyEndingCreate(9, leCRLF));
  EXPECT_EQ(list.GetEndingStyle(), lesMixed);
  list.Stack.GetSuccess(ekUndo);
  EXPECT_EQ(list.GetEndingStyle(), lesUnix);
  EXPECT_FALSE(list.GetEdited(9));
  EXPECT_TRUE(list.GetMatchesStream());
  EXPECT_THROW(list.ModifyEndingCreate(20, leLF), EArgumentException);

  TTestLineList& mixed = Open("m.txt", "a\nb\rc\r\r\nd\r\ne");
  mixed.Do(mixed.ModifyEndingStyleCreate(lesWindows));
  EXPECT_EQ(mixed.Text(), "a\r\nb\r\nc\r\nd\r\ne");
  EXPECT_EQ(mixed.GetEndingStyle(), lesWindows);
  EXPECT_EQ(mixed.GetEndingDefault(), leCRLF);
  EXPECT_TRUE(mixed.GetEdited(0));
  EXPECT_FALSE(mixed.GetEdited(3));  // already CR LF
  mixed.Stack.GetSuccess(ekUndo);
  EXPECT_EQ(mixed.Text(), "a\nb\rc\r\r\nd\r\ne");
  EXPECT_EQ(mixed.GetEndingStyle(), lesMixed);
  EXPECT_TRUE(mixed.GetMatchesStream());

  // Deleting the odd ending makes a mixed text uniform again.
  mixed.Do(mixed.DeleteCreate(Range(0, 1, 3, 0)));
  EXPECT_EQ(mixed.GetEndingStyle(), lesWindows);
  mixed.Stack.GetSuccess(ekUndo);
  EXPECT_EQ(mixed.GetEndingStyle(), lesMixed);

  // The first endings of a text without any.
  TTestLineList& none = Open("n.txt", "abc");
  none.Do(none.InsertCreate({0, 2}, Pieces("1\r\n2\r\n")));
  EXPECT_EQ(none.GetEndingStyle(), lesWindows);
  none.Stack.GetSuccess(ekUndo);
  EXPECT_EQ(none.GetEndingStyle(), lesNone);
  EXPECT_EQ(none.GetEndingDefault(), leLF);
}

TEST_F(LineListTest, SaveStateFollowsUndoAcrossSaves)
{
  TTestLineList& list = Open("t.txt", Numbered(5));
  list.Do(list.InsertCreate({1, 1}, Pieces("x")));
  EXPECT_TRUE(list.GetNeedsSave());
  list.Stack.GetSuccess(ekUndo);
  EXPECT_FALSE(list.GetNeedsSave());

  list.Stack.GetSuccess(ekRedo);
  list.SaveCompleted();
  EXPECT_FALSE(list.GetNeedsSave());
  EXPECT_TRUE(list.GetSaved(1));
  list.Do(list.InsertCreate({2, 1}, Pieces("y")));
  EXPECT_FALSE(list.GetSaved(2));
  list.Stack.GetSuccess(ekUndo);
  list.Stack.GetSuccess(ekUndo);
  EXPECT_TRUE(list.GetNeedsSave());
  EXPECT_FALSE(list.GetEdited(1));
  list.Stack.GetSuccess(ekRedo);
  EXPECT_TRUE(list.GetSaved(1));
  EXPECT_FALSE(list.GetNeedsSave());

  // A new edit after undoing past the save can never get back to it.
  list.Stack.GetSuccess(ekUndo);
  list.Do(list.InsertCreate({3, 1}, Pieces("z")));
  list.Stack.GetSuccess(ekUndo);
  EXPECT_TRUE(list.GetNeedsSave());
  list.Do(list.InsertCreate({1, 1}, Pieces("x")));
  EXPECT_TRUE(list.GetNeedsSave());
  EXPECT_FALSE(list.GetSaved(1));
}

// Random edits against a plain string doing the same; then everything undone
// and redone.
TEST_F(LineListTest, RandomEditsMatchAPlainStringAndUndoExactly)
{
  const std::string original = Numbered(300, "\r\n") + "tail";
  TTestLineList& list = Open("t.txt", original);
  std::string model = original;
  std::vector<std::string> states{model};
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t N) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % N;
  };
  // The offset of each line in the model.
  auto starts = [&model] {
    std::vector<std::size_t> result{0};
    for (const TVtLine& line : VtStrToLines(model))
      result.push_back(result.back() + line.Text.size() + SLineEnding[line.Ending].size());
    return result;
  };
  for (int step = 0; step < 300; ++step) {
    const std::int32_t count = list.GetCount();
    const std::int32_t line = static_cast<std::int32_t>(next(static_cast<std::uint32_t>(count)));
    const std::int32_t len = static_cast<std::int32_t>(list.GetItems(line)->Text.size());
    const std::vector<std::size_t> at = starts();
    switch (const std::uint32_t kind = next(10); kind < 9 ? kind / 3 : 3) {
    case 0: {
      static const char* texts[] = {"x", "ab\ncd", "\n", "1\n2\n3\n", "\n\n"};
      const std::string text = texts[next(5)];
      const std::int32_t col = static_cast<std::int32_t>(next(static_cast<std::uint32_t>(len + 1))) + 1;
      list.Do(list.InsertCreate({line, col}, Pieces(text)));
      model.insert(at[static_cast<std::size_t>(line)] + static_cast<std::size_t>(col - 1), text);
      break;
    }
    case 1: {
      const std::int32_t last = std::min(count - 1, line + static_cast<std::int32_t>(next(4)));
      const std::int32_t lastLen = static_cast<std::int32_t>(list.GetItems(last)->Text.size());
      std::int32_t sc = static_cast<std::int32_t>(next(static_cast<std::uint32_t>(len + 1))) + 1;
      std::int32_t ec = static_cast<std::int32_t>(next(static_cast<std::uint32_t>(lastLen + 1)));
      if (last == line) {
        if (len == 0) continue;
        sc = std::min(sc, len);
        ec = std::max(ec, sc);
      }
      list.Do(list.DeleteCreate(Range(line, sc, last, ec)));
      const std::size_t from = at[static_cast<std::size_t>(line)] + static_cast<std::size_t>(sc - 1);
      model.erase(from, at[static_cast<std::size_t>(last)] + static_cast<std::size_t>(ec) - from);
      break;
    }
    case 2: {
      if (line == count - 1 || list.GetItems(line)->Ending == leLF) continue;
      const std::size_t old = SLineEnding[list.GetItems(line)->Ending].size();
      list.Do(list.ModifyEndingCreate(line, leLF));
      model.replace(at[static_cast<std::size_t>(line)] + static_cast<std::size_t>(len), old, "\n");
      break;
    }
    default: {
      // A sweep over every few lines, front to back or back to front, as one step.
      const std::int32_t stride = static_cast<std::int32_t>(next(3)) + 1;
      const bool back = next(2) == 0;
      std::vector<TVtEditItemPtr> items;
      for (std::int32_t k = 0; k < count; k += stride)
        items.push_back(list.InsertCreate({back ? count - 1 - k : k, 1}, Pieces("z")));
      model.clear();
      for (std::int32_t i = 0; i < count; ++i) {
        const bool swept = (back ? count - 1 - i : i) % stride == 0;
        model += (swept ? "z" : "") + list.GetItems(i)->Text + std::string(SLineEnding[list.GetItems(i)->Ending]);
      }
      list.Do(std::move(items));
      break;
    }
    }
    ASSERT_EQ(list.Text(), model) << "step " << step;
    states.push_back(model);
  }
  for (auto state = states.rbegin() + 1; state != states.rend(); ++state) {
    ASSERT_TRUE(list.Stack.GetSuccess(ekUndo));
    ASSERT_EQ(list.Text(), *state);
  }
  EXPECT_TRUE(list.GetMatchesStream());
  EXPECT_FALSE(list.GetNeedsSave());
  for (auto state = states.begin() + 1; state != states.end(); ++state) {
    ASSERT_TRUE(list.Stack.GetSuccess(ekRedo));
    ASSERT_EQ(list.Text(), *state);
  }
}

// Bulk edits over a text split into many runs cost time in proportion to its
// length. At these sizes an edit whose cost grows with the runs after it, or
// with the whole text, takes minutes; linear, each test takes a fraction of a
// second.
TEST_F(LineListTest, ReplacingInAlternateLinesStaysLinear)
{
  constexpr int N = 150000;
  TTestLineList& list = Build(Numbered(N));
  // "line" becomes "ine" in every other line, as one undo step.
  auto replaceAll = [&list](int First) {
    list.Stack.BeginAdd(1, nullptr);
    for (int i = First; i < N; i += 2) list.Stack.Add(list.DeleteCreate(Range(i, 1, i, 1)), true);
    list.Stack.EndAdd(nullptr, 1);
  };
  replaceAll(0);  // edited and source runs in turn
  replaceAll(1);  // each line joins the edited runs around it
  std::string replaced;
  for (int i = 1; i <= N; ++i) replaced += "ine " + std::to_string(i) + "\n";
  SaveTo("out.txt");
  EXPECT_TRUE(ReadTestFile(Dir + "out.txt") == replaced);

  ASSERT_TRUE(list.Stack.GetSuccess(ekUndo));
  EXPECT_EQ(list.GetItems(N - 1)->Text, "line " + std::to_string(N));
  EXPECT_EQ(list.GetOrigIndex(N - 1), N - 1);
  EXPECT_EQ(list.GetItems(N - 2)->Text, "ine " + std::to_string(N - 1));
  ASSERT_TRUE(list.Stack.GetSuccess(ekUndo));
  EXPECT_TRUE(list.GetMatchesStream());
  EXPECT_FALSE(list.GetNeedsSave());

  ASSERT_TRUE(list.Stack.GetSuccess(ekRedo));
  ASSERT_TRUE(list.Stack.GetSuccess(ekRedo));
  SaveTo("out.txt");
  EXPECT_TRUE(ReadTestFile(Dir + "out.txt") == replaced);
}

TEST_F(LineListTest, EndingConversionOfAnEditedTextStaysLinear)
{
  constexpr int N = 150000;
  static const char* const endings[] = {"\n", "\r\n", "\r"};
  std::string original, edited, converted;
  for (int i = 0; i < N; ++i) {
    const std::string text = "line " + std::to_string(i);
    const std::string ending = i == N - 1 ? "" : endings[i % 3];
    original += text + ending;
    edited += (i % 2 == 0 ? "x" : "") + text + ending;
    converted += (i % 2 == 0 ? "x" : "") + text + (i == N - 1 ? "" : "\r\n");
  }
  TTestLineList& list = Build(original);
  // Every other line edited and saved: edited runs alternate with source
  // runs, and the source lines get save states when the conversion is undone.
  list.Stack.BeginAdd(1, nullptr);
  for (int i = 0; i < N; i += 2) list.Stack.Add(list.InsertCreate({i, 1}, Pieces("x")), true);
  list.Stack.EndAdd(nullptr, 1);
  list.SaveCompleted();

  list.Do(list.ModifyEndingStyleCreate(lesWindows));
  EXPECT_EQ(list.GetEndingStyle(), lesWindows);
  SaveTo("out.txt");
  EXPECT_TRUE(ReadTestFile(Dir + "out.txt") == converted);

  ASSERT_TRUE(list.Stack.GetSuccess(ekUndo));
  EXPECT_EQ(list.GetEndingStyle(), lesMixed);
  EXPECT_FALSE(list.GetNeedsSave());
  EXPECT_EQ(list.GetOrigIndex(3), 3);  // converted and back
  SaveTo("out.txt");
  EXPECT_TRUE(ReadTestFile(Dir + "out.txt") == edited);

  ASSERT_TRUE(list.Stack.GetSuccess(ekRedo));
  EXPECT_TRUE(list.GetNeedsSave());
  SaveTo("out.txt");
  EXPECT_TRUE(ReadTestFile(Dir + "out.txt") == converted);

  ASSERT_TRUE(list.Stack.GetSuccess(ekUndo));
  ASSERT_TRUE(list.Stack.GetSuccess(ekUndo));
  EXPECT_TRUE(list.GetMatchesStream());
  EXPECT_TRUE(list.GetNeedsSave());  // the saved state had the edits
}

// The style of a mixed text is asked again after each deletion and ending
// change; here the only odd ending is at the very end of a text larger than
// the chunks kept in memory, whose lines are read again when needed.
TEST_F(LineListTest, StyleOfAMixedTextFollowsEditsWithoutRereading)
{
  constexpr int N = 40000;
  TTestLineList& list = Open("t.txt", Numbered(N - 1) + "last\r\n", CP_DETECT, 8);
  ASSERT_EQ(list.GetCount(), N + 1);
  ASSERT_EQ(list.GetEndingStyle(), lesMixed);
  // Twenty deletions read fewer lines than the text has.
  list.LinesMade = 0;
  list.Stack.BeginAdd(1, nullptr);
  for (int i = 0; i < 20; ++i) list.Stack.Add(list.DeleteCreate(Range(i * 500, 1, i * 500, 1)), true);
  list.Stack.EndAdd(nullptr, 1);
  EXPECT_LT(list.LinesMade, N);
  EXPECT_EQ(list.GetItems(500)->Text, "ine 501");
  EXPECT_EQ(list.GetEndingStyle(), lesMixed);

  struct TCase {
    const char* Name;
    std::function<TVtEditItemPtr()> Create;
    TVtLineEndingStyle Style;
  };
  const std::vector<TCase> cases = {
      {"join the last line", [&list] { return list.DeleteCreate(Range(N - 1, 5, N, 0)); }, lesUnix},
      {"delete many lines", [&list] { return list.DeleteCreate(Range(50, 1, N, 0)); }, lesUnix},
      {"delete a few lines", [&list] { return list.DeleteCreate(Range(N - 3, 1, N - 1, 0)); }, lesMixed},
      {"change the odd ending", [&list] { return list.ModifyEndingCreate(N - 1, leLF); }, lesUnix},
      {"change another ending", [&list] { return list.ModifyEndingCreate(7, leCRLF); }, lesMixed},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    list.Do(c.Create());
    EXPECT_EQ(list.GetEndingStyle(), c.Style);
    ASSERT_TRUE(list.Stack.GetSuccess(ekUndo));
    EXPECT_EQ(list.GetEndingStyle(), lesMixed);
  }
  // Only a mixed style is worked out again: a uniform text keeps its style
  // even when its last ending goes.
  list.Do(list.ModifyEndingCreate(N - 1, leLF));
  list.Do(list.DeleteCreate(Range(0, 1, N, 0)));
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetEndingStyle(), lesUnix);
}

// The endings of the source lines are kept as the lines that end otherwise
// than the first while they are few, and line by line past that: either way
// each line's ending, the counts a deletion takes away and the style agree
// with the text, for small texts and large counted ones.
TEST_F(LineListTest, SourceEndingsAgreeWithTheTextHoweverManyDiffer)
{
  struct TCase {
    const char* Name;
    int Lines;
    std::function<const char*(int)> Ending;  // of line I (0-based)
  };
  const std::vector<TCase> cases = {
      {"all alike", 200000, [](int) { return "\n"; }},
      {"a few differ", 200000, [](int I) { return I % 997 == 5 ? "\r\n" : "\n"; }},
      {"the first differs from every other", 200000, [](int I) { return I == 0 ? "\r\n" : "\n"; }},
      {"every 50th differs", 200000, [](int I) { return I % 50 == 49 ? "\r" : "\n"; }},
      {"mixed at the start only", 200000, [](int I) { return I < 3000 && I % 2 == 1 ? "\r\r\n" : "\r\n"; }},
      {"small, every 3rd differs", 5000, [](int I) { return I % 3 == 0 ? "\n" : "\r\n"; }},
  };
  const auto endingOf = [](std::string_view Chars) {
    for (std::size_t e = 0; e < SLineEnding.size(); ++e)
      if (e != leNone && e != leFake && SLineEnding[e] == Chars) return static_cast<TVtLineEnding>(e);
    return leNone;
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string text;
    std::vector<TVtLineEnding> endings;
    for (int i = 0; i < c.Lines; ++i) {
      text += "line " + std::to_string(i) + c.Ending(i);
      endings.push_back(endingOf(c.Ending(i)));
    }
    endings.push_back(leNone);  // the empty end-of-file line
    TTestLineList& list = Open("e.txt", text);
    ASSERT_EQ(list.GetCount(), c.Lines + 1);
    std::int32_t wrong = -1;
    for (std::int32_t i = c.Lines; i >= 0; --i)
      if (list.GetOrigEnding(i) != endings[static_cast<std::size_t>(i)]) wrong = i;
    EXPECT_EQ(wrong, -1);
    // Runs of one ending, both ways, against a walk over the endings.
    const auto count = static_cast<std::int32_t>(endings.size());
    for (const std::int32_t at : {0, 1, 2, 3, 5, 6, 48, 49, 50, 997, 1002, 2999, 3000, c.Lines / 2, c.Lines - 1, c.Lines}) {
      for (const bool backward : {false, true}) {
        for (const std::int32_t max : {1, 7, std::numeric_limits<std::int32_t>::max()}) {
          std::int32_t run = 1;
          const int step = backward ? -1 : 1;
          for (std::int32_t i = at + step; run < max && i >= 0 && i < count && endings[i] == endings[at]; i += step)
            ++run;
          EXPECT_EQ(list.GetOrigEndingRun(at, max, backward), run) << "line " << at << (backward ? " back" : "");
        }
      }
    }
    // Deleting whole lines takes their endings off the counts: the style of
    // what is left follows.
    const auto styleOf = [&](std::size_t From, std::size_t To) {
      std::set<TVtLineEnding> seen;
      for (std::size_t i = 0; i < endings.size(); ++i)
        if ((i < From || i >= To) && endings[i] != leNone) seen.insert(endings[i]);
      if (seen.empty()) return lesNone;
      if (seen.size() > 1 || *seen.begin() == leCRCRLF) return lesMixed;
      return LineEndingToStyle[*seen.begin()];
    };
    EXPECT_EQ(list.GetEndingStyle(), styleOf(0, 0));
    for (const auto& [from, to] : std::vector<std::pair<int, int>>{{0, 1}, {1, 4000}, {3, c.Lines / 2}, {2, c.Lines}}) {
      SCOPED_TRACE(std::to_string(from) + ".." + std::to_string(to));
      list.Do(list.DeleteCreate(Range(from, 1, to, 0)));
      EXPECT_EQ(list.GetEndingStyle(), styleOf(static_cast<std::size_t>(from), static_cast<std::size_t>(to)));
      ASSERT_TRUE(list.Stack.GetSuccess(ekUndo));
    }
    list.Do(list.ModifyEndingStyleCreate(lesUnix));
    std::string lf;
    for (int i = 0; i < c.Lines; ++i) lf += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(list.Text(), lf);
    ASSERT_TRUE(list.Stack.GetSuccess(ekUndo));
    EXPECT_EQ(list.Text(), text);
  }
}

// UTF-16 code units as bytes.
std::string Utf16(std::u16string_view S, bool BigEndian)
{
  std::string result;
  for (char16_t u : S) {
    char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    result += BigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return result;
}

TEST_F(LineListTest, SavingKeepsCodePageMarkAndEndings)
{
  const std::u16string text = u"Gr\u00FC\u00DFe\r\nzwei\nend\rx";
  const std::u16string edited = u"Gr\u00FC\u00DFe\r\nzw\u00E9ei\nend\rx";
  const std::string u8 = "Gr\xC3\xBC\xC3\x9F" "e\r\nzwei\nend\rx";
  const std::string u8Edited = "Gr\xC3\xBC\xC3\x9F" "e\r\nzw\xC3\xA9" "ei\nend\rx";
  struct TCase {
    const char* Name;
    std::string Bytes, EditedBytes;
    TVtCodePage Given, Found;
  };
  const std::vector<TCase> cases = {
      {"UTF-8", u8, u8Edited, CP_DETECT, CP_UTF8},
      {"UTF-8 mark", "\xEF\xBB\xBF" + u8, "\xEF\xBB\xBF" + u8Edited, CP_DETECT, CP_UTF8_BOM},
      {"UTF-16 LE mark", "\xFF\xFE" + Utf16(text, false), "\xFF\xFE" + Utf16(edited, false), CP_DETECT,
       CP_UTF16LE_BOM},
      {"UTF-16 BE mark", "\xFE\xFF" + Utf16(text, true), "\xFE\xFF" + Utf16(edited, true), CP_DETECT, CP_UTF16BE_BOM},
      {"UTF-16 LE", Utf16(text, false), Utf16(edited, false), CP_UTF16LE, CP_UTF16LE},
      {"1252", "Gr\xFC\xDF" "e\r\nzwei\nend\rx", "Gr\xFC\xDF" "e\r\nzw\xE9" "ei\nend\rx", 1252, 1252},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestLineList& list = Open("t.txt", c.Bytes, c.Given);
    EXPECT_EQ(list.Text(), u8);
    EXPECT_EQ(list.GetCodePage(), c.Found);
    EXPECT_EQ(list.GetEncodingErrorLine(), 0);
    SaveTo("t.txt");
    EXPECT_EQ(ReadTestFile(Dir + "t.txt"), c.Bytes);
    list.Do(list.InsertCreate({1, 3}, Pieces("\xC3\xA9")));
    SaveTo("t.txt");
    EXPECT_EQ(ReadTestFile(Dir + "t.txt"), c.EditedBytes);
  }
}

// A large unedited UTF-8 text whose lines are its bytes is saved by copying
// them: the bytes are those a line-by-line save writes, in UTF-8 with or
// without a mark; a text whose lines are not its bytes (a mark, a byte that
// does not decode) or an edited one is saved line by line, as before.
TEST_F(LineListTest, LargeUneditedTextsSaveTheirOwnBytes)
{
  std::string mixed;
  for (int i = 0; mixed.size() <= static_cast<std::size_t>(TVtLineList::CountOnlyBytes); ++i)
    mixed += "z\xC3\xA9ile " + std::to_string(i) + (i % 4 == 0 ? "\r\n" : i % 4 == 1 ? "\r" : i % 4 == 2 ? "\r\r\n" : "\n");
  const std::string unix = Numbered(300000), windows = Numbered(300000, "\r\n");
  struct TCase {
    const char* Name;
    std::string Bytes;
    TVtCodePage Save;
    bool Raw;  // the lines are the bytes
    std::string Saved;
  };
  const std::vector<TCase> cases = {
      {"LF", unix, CP_UTF8, true, unix},
      {"CRLF without a last break", windows + "end", CP_UTF8, true, windows + "end"},
      {"mixed endings", mixed, CP_UTF8, true, mixed},
      {"saved with a mark", unix, CP_UTF8_BOM, true, "\xEF\xBB\xBF" + unix},
      {"read with a mark", "\xEF\xBB\xBF" + unix, CP_UTF8_BOM, true, "\xEF\xBB\xBF" + unix},
      {"a byte that does not decode", unix + "bad \xFF\n" + unix, CP_UTF8, false, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestLineList& list = Open("t.txt", c.Bytes, CP_UTF8);
    (void)list.GetCount();  // counted whole
    EXPECT_EQ(list.GetRawLines(), c.Raw);
    {
      TVtFileStream out(Dir + "saved.txt", fmCreate);
      TVtLineWriter writer(out, c.Save);
      ASSERT_TRUE(list.Save(writer, false));
      writer.Flush();
    }
    const std::string saved = ReadTestFile(Dir + "saved.txt");
    if (c.Raw) EXPECT_TRUE(saved == c.Saved);
    else EXPECT_TRUE(saved == list.Text());  // the undecodable byte as the list holds it
    // Edited, the text is saved line by line.
    list.Do(list.InsertCreate({1, 1}, Pieces("new ")));
    {
      TVtFileStream out(Dir + "saved.txt", fmCreate);
      TVtLineWriter writer(out, CP_UTF8);
      ASSERT_TRUE(list.Save(writer, false));
      writer.Flush();
    }
    EXPECT_TRUE(ReadTestFile(Dir + "saved.txt") == list.Text());
  }
}

// A raw reader gives every source line's text and ending, for a pass or for
// lines asked for apart, in whatever order the lines are asked for, and
// copies read apart; a text whose lines are not its bytes has no raw reader.
TEST_F(LineListTest, RawReadersGiveTheListsLines)
{
  std::string mixed;
  for (int i = 0; mixed.size() <= static_cast<std::size_t>(TVtLineList::CountOnlyBytes); ++i)
    mixed += "z\xC3\xA9ile " + std::to_string(i) + (i % 4 == 0 ? "\r\n" : i % 4 == 1 ? "\r" : i % 4 == 2 ? "\r\r\n" : "\n");
  const std::string unix = Numbered(300000);
  struct TCase {
    const char* Name;
    std::string Bytes;
    bool Valid;
  };
  const std::vector<TCase> cases = {
      {"LF with an empty end line", unix, true},
      {"CRLF without a last break", Numbered(300000, "\r\n") + "end", true},
      {"mixed endings", mixed, true},
      {"a long line", unix + std::string(700000, 'x') + "\n" + unix, true},
      {"read with a mark", "\xEF\xBB\xBF" + unix, true},
      {"a byte that does not decode", unix + "bad \xFF\n" + unix, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestLineList& list = Open("t.txt", c.Bytes, CP_UTF8);
    const std::int32_t count = list.GetCount();
    // The lines as split apart from the list (after the mark).
    const std::string_view bytes = c.Bytes;
    const TVtLineDynArray lines = VtStrToLines(bytes.substr(bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(count));
    for (const bool apart : {false, true}) {
      SCOPED_TRACE(apart);
      TVtRawLineReader reader(list, apart);
      ASSERT_EQ(reader.Valid(), c.Valid);
      if (!c.Valid) continue;
      TVtRawLineReader other = reader;
      std::mt19937 random(71);
      // In order, then at random (twice the same line now and then), then
      // the last lines back to front; the copy reads every third line
      // meanwhile.
      std::vector<std::int32_t> order(static_cast<std::size_t>(count));
      for (std::int32_t i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
      for (int k = 0; k < 1000; ++k) order.push_back(static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(count)));
      for (std::int32_t i = count; i-- > std::max(count - 2000, 0);) order.push_back(i);
      std::string_view text, otherText;
      TVtLineEnding ending = leNone, otherEnding = leNone;
      for (std::size_t k = 0; k < order.size(); ++k) {
        const std::int32_t i = order[k];
        const TVtLine& line = lines[static_cast<std::size_t>(i)];
        ASSERT_TRUE(reader.Line(i, text, ending)) << i;
        ASSERT_TRUE(text == line.Text && ending == line.Ending) << i;
        if (k % 3 == 0) {
          ASSERT_TRUE(other.Line(count - 1 - i, otherText, otherEnding));
          ASSERT_TRUE(reader.Line(i, text, ending));  // the same line again
          ASSERT_TRUE(text == line.Text && ending == line.Ending) << i;
        }
      }
      EXPECT_FALSE(reader.Line(count, text, ending));
      EXPECT_FALSE(reader.Line(-1, text, ending));
    }
    // The list reads its lines asked for apart the same way.
    for (std::int32_t i = count; i-- > std::max(count - 3000, 0);)
      ASSERT_TRUE(*list.GetItems(i) == lines[static_cast<std::size_t>(i)]) << i;
  }
}

// Random lines of 0 to 300 bytes (past a length byte now and then) with
// every kind of ending and Ctrl-Z bytes; Wide: two- to four-byte
// characters too.
std::string RandomLines(std::mt19937& Random, std::size_t Bytes, bool Wide)
{
  static const char* const endings[] = {"\n", "\n", "\n", "\r\n", "\r", "\r\r\n", "\r\r\r\n"};
  static const char* const wide[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
  std::string s;
  while (s.size() < Bytes) {
    const auto length = Random() % 301;
    for (std::uint32_t k = 0; k < length; ++k) {
      const auto pick = Random() % 40;
      if (pick == 0) s += '\x1A';
      else if (Wide && pick < 4) s += wide[pick - 1];
      else s += static_cast<char>('a' + pick % 26);
    }
    s += endings[Random() % 7];
  }
  return s;
}

TEST_F(LineListTest, CountingInStretchesGivesTheLineByLineCount)
{
  std::mt19937 random(5);
  const std::string plain = Numbered(250000);
  const std::string mixed = RandomLines(random, 2500000, false);
  const std::string wide = RandomLines(random, 2500000, true);
  struct TCase {
    const char* Name;
    std::string Bytes;
    TVtCodePage CodePage;
    std::int32_t CharPerLine;
    bool InParts;  // some lines are counted in stretches
  };
  const std::vector<TCase> cases = {
      {"LF", plain, CP_DETECT, 0, true},
      {"every ending and Ctrl-Z", mixed, CP_DETECT, 4096, true},
      {"CR at the end", mixed + "last\r", CP_DETECT, 0, true},
      {"UTF-8", wide, CP_UTF8, 4096, true},
      {"with a mark", "\xEF\xBB\xBF" + wide, CP_DETECT, 0, true},
      // The pass detects the code page on a block of its own.
      {"UTF-8 to detect after ASCII", plain + wide, CP_DETECT, 0, false},
      // The stretches before such a line count.
      {"a line the limit cuts", plain + std::string(5000, 'x') + "\n" + plain, CP_UTF8, 4096, true},
      {"a byte that does not decode", mixed + "bad \xFF\n" + mixed, CP_UTF8, 0, true},
      {"a long line with a character cut by blocks", plain + std::string(70001, 'y') + "\xE2\x82\xAC\n" + plain,
       CP_UTF8, 0, true},
  };
  const std::int64_t partBytes = TVtLineList::CountPartBytes.load(), maxParts = TVtLineList::CountMaxParts.load();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_GT(static_cast<std::int64_t>(c.Bytes.size()), TVtLineList::CountOnlyBytes);
    struct TCounted {
      std::int32_t Count;
      std::string Text;
      TVtCodePage CodePage;
      std::int32_t ErrorLine;
      TVtLineEndingStyle Style;
      std::vector<std::int32_t> Told;
      std::int32_t InParts;
    };
    const auto count = [&](std::int64_t Parts) {
      TVtLineList::CountPartBytes = 65536;
      TVtLineList::CountMaxParts = Parts;
      TTestLineList& list = Open("t.txt", c.Bytes, c.CodePage);
      list.GetReader()->CharPerLine = c.CharPerLine;
      TCounted counted;
      std::mutex told;
      counted.Count = list.CountAll(1000, [&](std::int32_t N) {
        std::lock_guard lock(told);
        counted.Told.push_back(N);
      });
      counted.InParts = list.GetPartsCounted();
      // The endings as counted, and the lines as read again.
      for (std::int32_t i = 0; i < counted.Count; ++i) counted.Text += static_cast<char>('0' + list.GetOrigEnding(i));
      TVtLineList::CountPartBytes = partBytes;
      TVtLineList::CountMaxParts = maxParts;
      // Lines asked for apart first: each is found from its chunk's position.
      for (std::int32_t i = counted.Count - 1; i >= 0; i -= 997) counted.Text += list.GetItems(i)->Text + "|";
      counted.Text += list.Text();
      counted.CodePage = list.GetCodePage();
      counted.ErrorLine = list.GetEncodingErrorLine();
      counted.Style = list.GetEndingStyle();
      return counted;
    };
    const TCounted byLine = count(1), byParts = count(6);
    EXPECT_EQ(byParts.Count, byLine.Count);
    EXPECT_TRUE(byParts.Text == byLine.Text);
    EXPECT_EQ(byParts.CodePage, byLine.CodePage);
    EXPECT_EQ(byParts.ErrorLine, byLine.ErrorLine);
    EXPECT_EQ(byParts.Style, byLine.Style);
    EXPECT_EQ(byLine.InParts, 0);
    if (VtHardwareThreads() >= 2) {
      EXPECT_EQ(byParts.InParts > 0, c.InParts);
    }
    // Lower bounds of the count, rising.
    EXPECT_FALSE(byParts.Told.empty());
    EXPECT_TRUE(std::is_sorted(byParts.Told.begin(), byParts.Told.end()));
    for (const std::int32_t n : byParts.Told) EXPECT_LE(n, byParts.Count);
  }
}

TEST_F(LineListTest, EncodingErrorLineIsTheFirstBadLine)
{
  TTestLineList& list = Open("t.txt", "ok\nok\nbad \xFF\nbad \xFE\n", CP_UTF8);
  EXPECT_EQ(list.GetCount(), 5);
  EXPECT_EQ(list.GetEncodingErrorLine(), 3);
}

// Saving names the first line the code page cannot hold, whether it stops
// there or writes on.
TEST_F(LineListTest, SavingReportsTheFirstLineTheCodePageCannotHold)
{
  TTestLineList& list = Build("plain\nGr\xC3\xBC\xC3\x9F" "e\n\xE2\x82\xAC one\n\xE2\x82\xAC two\n");
  for (bool stop : {true, false}) {
    SCOPED_TRACE(stop);
    TMemoryStream out;
    TVtLineWriter writer(out, 1252);  // holds every character; US-ASCII lacks those of line 1 on
    std::int32_t errorLine = 99;
    EXPECT_TRUE(list.Save(writer, stop, &errorLine));
    EXPECT_EQ(errorLine, -1);
    TVtLineWriter ascii(out, CP_US_ASCII);
    EXPECT_EQ(list.Save(ascii, stop, &errorLine), !stop);
    EXPECT_EQ(errorLine, 1);
  }
}

TEST_F(LineListTest, ChangedSourceRaisesInsteadOfMixingContents)
{
  struct TCase {
    const char* Name;
    bool SameSize;  // rewritten in place with the same size, only the time tells
  };
  for (const TCase c : {TCase{"same size", true}, TCase{"appended", false}}) {
    SCOPED_TRACE(c.Name);
    TTestLineList& list = Open("big.txt", Numbered(40000));
    list.Do(list.InsertCreate({5, 1}, Pieces("edit")));
    EXPECT_EQ(list.GetItems(39999)->Text, "line 40000");
    EXPECT_FALSE(list.GetChunkLoaded(1));

    const std::string path = Dir + "big.txt";
    int fd = open(path.c_str(), O_WRONLY | (c.SameSize ? 0 : O_APPEND));
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "LINE", 4), 4);
    if (c.SameSize) {
      struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 123456789}};
      ASSERT_EQ(futimens(fd, times), 0);
    }
    close(fd);
    const std::string changed = ReadTestFile(path);

    EXPECT_THROW(list.GetItems(200), EVtLineListSourceChanged);
    EXPECT_THAT([this] { SaveTo("big.txt"); },
                testing::ThrowsMessage<EVtLineListSourceChanged>(testing::HasSubstr("big.txt")));
    EXPECT_EQ(ReadTestFile(path), changed);
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    // Lines still in memory stay readable.
    EXPECT_EQ(list.GetItems(5)->Text, "editline 6");
  }
}

// Every line gets its typed data made and dropped exactly once, whichever
// way it goes: evicted with its chunk, replaced by an edited copy, removed by
// an undo, dropped with the undo items that hold deleted lines, cleared, or
// freed with the list.
TEST_F(LineListTest, TypedLineDataLivesExactlyAsLongAsItsLine)
{
  constexpr int N = 40000;
  WriteTestFile(Dir + "big.txt", Numbered(N));
  TVtFileStream stream(Dir + "big.txt", fmOpenRead | fmShareDenyNone);
  int destroyed = 0;
  {
    TCachingLineList list;
    list.DataDestroyed = &destroyed;
    EXPECT_THAT([&list] { list.SetSizeOfData(8); }, testing::Throws<EListError>());
    list.Load(stream, CP_UTF8);
    EXPECT_EQ(list.GetItems(N - 1)->Text, "line 40000");
    EXPECT_EQ(list.GetItems(0)->Text, "line 1");  // read again after its eviction
    EXPECT_GT(destroyed, 0);
    EXPECT_EQ(TLineCache::Live, LinesHeld(list));
    EXPECT_EQ(TCachingLineList::Cached(list.GetItems(0)), std::string(40, 'c'));

    list.Do(list.InsertCreate({5, 3}, Pieces("A\nB\nC")));
    list.Do(list.DeleteCreate(Range(100, 2, 3000, 4)));
    list.Do(list.ModifyEndingCreate(7, leCRLF));
    // A change to an edited line drops its data and leaves a fresh one.
    const int before = destroyed;
    list.Do(list.InsertCreate({7, 1}, Pieces("x")));
    EXPECT_EQ(destroyed, before + 1);
    EXPECT_EQ(TCachingLineList::Cached(list.GetItems(7)), "");
    list.Do(list.ModifyEndingStyleCreate(lesWindows));  // every line an edited copy
    list.Stack.GetSuccess(ekUndo);
    list.Stack.GetSuccess(ekUndo);
    list.Stack.GetSuccess(ekRedo);
    list.Stack.GetSuccess(ekRedo);
    EXPECT_EQ(TLineCache::Live, LinesHeld(list));
    // The deletion's undo item holds the deleted copies until the stack drops it.
    list.Do(list.DeleteCreate(Range(20000, 1, 30000, 0)));
    EXPECT_EQ(TLineCache::Live, LinesHeld(list) + 10000);
    list.Stack.GetSuccess(ekUndo);
    EXPECT_EQ(TLineCache::Live, LinesHeld(list));
    list.Stack.GetSuccess(ekRedo);
    list.Stack.Clear();
    EXPECT_EQ(TLineCache::Live, LinesHeld(list));

    EXPECT_EQ(TCachingLineList::Cached(list.GetItems(20000)), std::string(40, 'c'));
    list.ClearData();
    EXPECT_EQ(TCachingLineList::Cached(list.GetItems(20000)), "");
    EXPECT_EQ(TLineCache::Live, LinesHeld(list));
    list.Clear();
    EXPECT_EQ(TLineCache::Live, 0);

    list.Load(stream, CP_UTF8);
    EXPECT_EQ(list.GetCount(), N + 1);
    list.Do(list.DeleteCreate(Range(10, 1, 20, 0)));
    list.Stack.Clear();
    EXPECT_GT(TLineCache::Live, 0);
    destroyed = 0;
  }
  // The destructor frees the typed data but calls no DataDestroy.
  EXPECT_EQ(TLineCache::Live, 0);
  EXPECT_EQ(destroyed, 0);
}

// A read error in the middle of a chunk: a new chunk keeps the lines read
// and ends the text there; a chunk read again after its eviction keeps none,
// and the list goes on with what it holds.
TEST_F(LineListTest, ReadErrorsInAChunkLeaveNoLineBehind)
{
  // 17 bytes a line: line FirstCut straddles the end of the first block; the
  // text is some ten blocks long.
  constexpr std::int32_t FirstCut = static_cast<std::int32_t>(TVtLineParser::BlockSize / 17);
  constexpr int N = 10 * FirstCut + 1450;
  std::string text;
  for (int i = 0; i < N; ++i) {
    const std::string number = std::to_string(i);
    text += std::string(16 - number.size(), '0') + number + "\n";
  }
  TBreakingStream stream;
  stream.Write(text.data(), static_cast<std::int64_t>(text.size()));

  {
    SCOPED_TRACE("new chunk");
    stream.FailFrom = TVtLineParser::BlockSize;
    TCachingLineList list;
    list.Load(stream, CP_UTF8);
    EXPECT_THAT([&list] { list.GetItems(N - 1); }, testing::Throws<EReadError>());
    EXPECT_TRUE(list.GetLoaded());
    EXPECT_EQ(list.GetCount(), FirstCut);
    EXPECT_EQ(list.GetItems(FirstCut - 1)->Text, text.substr(static_cast<std::size_t>(FirstCut - 1) * 17, 16));
    EXPECT_EQ(TLineCache::Live, FirstCut);
  }
  EXPECT_EQ(TLineCache::Live, 0);

  {
    SCOPED_TRACE("chunk read again");
    stream.FailFrom = std::numeric_limits<std::int64_t>::max();
    TCachingLineList list;
    list.Load(stream, CP_UTF8);
    ASSERT_EQ(list.GetCount(), N + 1);
    const std::int32_t chunk = FirstCut / TVtLineList::ChunkLines;
    // Chunks read from the end push the chunk out of the cache.
    for (std::int32_t i = N - 1; i >= 0 && list.GetChunkLoaded(chunk); i -= TVtLineList::ChunkLines) list.GetItems(i);
    ASSERT_FALSE(list.GetChunkLoaded(chunk));
    stream.FailFrom = TVtLineParser::BlockSize;
    const std::int32_t first = chunk * TVtLineList::ChunkLines;
    EXPECT_THAT([&] { list.GetItems(first); }, testing::Throws<EReadError>());
    EXPECT_FALSE(list.GetChunkLoaded(chunk));
    EXPECT_EQ(TLineCache::Live, LinesHeld(list));
    EXPECT_EQ(list.GetItems(N - 1)->Text, text.substr(static_cast<std::size_t>(N - 1) * 17, 16));
    stream.FailFrom = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(list.GetItems(FirstCut)->Text, text.substr(static_cast<std::size_t>(FirstCut) * 17, 16));
  }
  EXPECT_EQ(TLineCache::Live, 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// The equal ends of two lists (VtLineListEnds)

TEST(LineListEnds, EqualBytesStopAtTheFirstByteThatDiffersFromEitherEnd)
{
  // Around the 4096-byte blocks compared at once.
  for (const std::size_t length : {0, 1, 4095, 4096, 4097, 12289})
    for (const std::size_t at : {std::size_t{0}, std::size_t{1}, length / 2, std::size_t{4095}, std::size_t{4096},
                                 length - 1, length}) {
      if (at > length) continue;
      std::string a(length, 'x'), b = a;
      if (at < length) b[at] = 'y';
      const std::size_t fromEnd = at < length ? length - 1 - at : length;
      EXPECT_EQ(VtEqualBytes(a.data(), b.data(), length, false), at) << length << " bytes, differing at " << at;
      EXPECT_EQ(VtEqualBytes(a.data(), b.data(), length, true), fromEnd) << length << " bytes, differing at " << at;
    }
}

namespace {

// Two lists over files of their own, loaded in UTF-8 and counted whole.
class TListPair {
public:
  TListPair(const std::string& Dir, const std::string& A, const std::string& B)
  {
    for (int side : {0, 1}) {
      const std::string path = Dir + (side == 0 ? "a.txt" : "b.txt");
      WriteTestFile(path, side == 0 ? A : B);
      Streams[side] = std::make_unique<TVtFileStream>(path, fmOpenRead | fmShareDenyNone);
      Lists[side] = std::make_unique<TTestLineList>();
      Lists[side]->Load(*Streams[side], CP_UTF8);
    }
  }
  TTestLineList& operator[](int Side) { return *Lists[Side]; }

  std::array<std::unique_ptr<TVtFileStream>, 2> Streams;
  std::array<std::unique_ptr<TTestLineList>, 2> Lists;
  std::array<std::recursive_mutex, 2> Locks;
};

// The lines equal, text and ending, at the start (FromEnd: the end) of two
// lists, at most Max, compared one by one.
std::int32_t EqualLinesOneByOne(TVtLineList& A, TVtLineList& B, std::int32_t Max, bool FromEnd)
{
  std::int32_t k = 0;
  for (; k < Max; ++k) {
    const std::int32_t a = FromEnd ? A.GetCount() - 1 - k : k, b = FromEnd ? B.GetCount() - 1 - k : k;
    if (!(*A.GetItems(a) == *B.GetItems(b))) break;
  }
  return k;
}

}  // namespace

// The lines two sources' bytes tell equal are those a line-by-line
// comparison finds, whatever differs: a byte, an ending, a line cut short, a
// line more; never a line more than that.
TEST(LineListEnds, RawEqualLinesAreThoseComparedOneByOne)
{
  const TTestFolder folder;
  std::string base;
  // Large: a source read whole into memory is not read raw.
  for (int i = 0; base.size() <= static_cast<std::size_t>(TVtLineList::CountOnlyBytes); ++i)
    base += "line " + std::to_string(i) + (i % 7 == 0 ? "\r\n" : "\n");
  const auto replaced = [&](std::size_t At, std::size_t N, const std::string& With) {
    return std::string(base).replace(At, N, With);
  };
  struct TCase {
    const char* Name;
    std::string A, B;
  };
  const std::size_t middle = base.find("line 100000\n");
  const std::vector<TCase> cases{
      {"equal", base, base},
      {"a byte in the middle", base, replaced(middle + 5, 1, "X")},
      {"an ending in the middle", base, replaced(middle + 11, 1, "\r\n")},
      {"a line more", base, replaced(middle, 0, "new\n")},
      {"the last line without its break", base, base.substr(0, base.size() - 1)},
      {"the first byte", base, replaced(0, 1, "L")},
      {"one text a head of the other", base, base.substr(0, middle)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TListPair pair(folder.Path(), c.A, c.B);
    TVtLineList& a = pair[0];
    TVtLineList& b = pair[1];
    const std::int32_t countA = a.GetCount(), countB = b.GetCount();
    ASSERT_TRUE(a.GetRawLines() && b.GetRawLines());
    const std::int32_t common = std::min(countA, countB);
    const std::int32_t head = VtRawEqualLines(a, 0, countA - 1, b, 0, countB - 1, common, false, {});
    EXPECT_EQ(head, EqualLinesOneByOne(a, b, common, false));
    const std::int32_t tail = VtRawEqualLines(a, 0, countA - 1, b, 0, countB - 1, common - head, true, {});
    EXPECT_EQ(tail, EqualLinesOneByOne(a, b, common - head, true));
  }
}

// Two large sources counted at once have their whole ends compared on the
// way: the equal bytes from the start and from the end are those of the
// files, whether their sizes differ by less than a block read (compared
// while they are counted) or by more; each list counts all its lines.
TEST(LineListEnds, TwoSourcesCountedAtOnceTellTheirEqualEnds)
{
  if (VtHardwareThreads() < 2) GTEST_SKIP() << "the ends are compared on several threads only";
  const TTestFolder folder;
  std::string base;
  for (int i = 0; base.size() <= static_cast<std::size_t>(TVtLineList::CountOnlyBytes) * 2; ++i)
    base += "line " + std::to_string(i) + "\n";
  const std::size_t middle = base.size() / 2;
  struct TCase {
    const char* Name;
    std::string B;
  };
  const std::vector<TCase> cases{
      {"a byte changed", std::string(base).replace(middle, 1, "X")},
      {"a few bytes more", std::string(base).insert(middle, "new line\n")},
      {"more bytes than a block", std::string(base).insert(middle, std::string(300000, 'n') + "\n")},
      {"equal", base},
  };
  VtRawSamePartBytes = 131072;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TListPair pair(folder.Path(), base, c.B);
    TVtWholeSame whole;
    std::int32_t told = 0;
    VtCountAtOnce({pair[0], pair.Locks[0]}, {pair[1], pair.Locks[1]},
                  [&](std::int32_t Count) { told = std::max(told, Count); }, true, whole);
    const std::size_t limit = std::min(base.size(), c.B.size());
    ASSERT_EQ(whole.SizeA, static_cast<std::int64_t>(base.size()));
    ASSERT_EQ(whole.SizeB, static_cast<std::int64_t>(c.B.size()));
    EXPECT_EQ(whole.Head, static_cast<std::int64_t>(VtEqualBytes(base.data(), c.B.data(), limit, false)));
    EXPECT_EQ(whole.Tail, static_cast<std::int64_t>(VtEqualBytes(base.data() + base.size() - limit,
                                                                 c.B.data() + c.B.size() - limit, limit, true)));
    for (int side : {0, 1}) {
      const std::string& text = side == 0 ? base : c.B;
      EXPECT_EQ(pair[side].GetCount(), std::count(text.begin(), text.end(), '\n') + 1) << "side " << side;
    }
    EXPECT_GT(told, 0);
  }
  VtRawSamePartBytes = std::int64_t{4} << 20;
}
