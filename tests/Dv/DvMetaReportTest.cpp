/*
 * Checks TMetaReport, which keeps its items in a file and loads them on demand, TMetaMultiReport,
 * which creates and owns such reports, and the class and image lists. A record holds the item's
 * class name and then the bytes its Save writes; loading looks the name up and lets the new item
 * read itself. A report is filled with Add, closed when the multi-report takes it, and needs
 * StreamAddRef before it is read again. AddRef loads an item, and Release gives it back with a
 * flag for writing changes.
 */
#include "DvMetaReport.h"

#include "TestFiles.h"
#include "VtFileAPI.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

using testing::HasSubstr;
using testing::ThrowsMessage;

// Small item kinds as the comparison kinds write them: a text line with a
// number, and a gap that holds only a count.
class TMetaTestLineItem : public TMetaItem {
public:
  std::int32_t Line = 0;
  std::string Text;

  void Load(TStream& AStream) override
  {
    // The fields carry no names in the file, so Load must read them in the order Save wrote them,
    // the number before the text.
    Line = VtReadInt(AStream);
    Text = VtReadStrU(AStream);
  }
  void Save(TStream& AStream) override
  {
    VtWriteInt(AStream, Line);
    VtWriteStrU(AStream, Text);
  }
};

class TMetaTestGapItem : public TMetaItem {
public:
  std::int32_t Lines = 0;

  void Load(TStream& AStream) override { Lines = VtReadInt(AStream); }
  void Save(TStream& AStream) override { VtWriteInt(AStream, Lines); }
};

// A kind whose stored class name needs the two-word length form.
class TMetaTestLongNameItem : public TMetaTestGapItem {};
// 17 letters and 0x8000 more make 32785 characters, just past the 0x7FFF that the one-word length
// can hold.
const std::string MetaTestLongName = "TMetaTestLongName" + std::string(0x8000, 'x');

// Never registered.
class TMetaTestStrayItem : public TMetaTestGapItem {};

// Fails while writing itself.
class TMetaTestFailingItem : public TMetaItem {
public:
  void Save(TStream&) override { throw EWriteError("disk full"); }
};

namespace {
// These objects register the classes before the tests run. Without its entry a class can be
// neither added nor loaded.
const TMetaItemClassRegistration<TMetaTestLineItem> MetaTestLineReg;
const TMetaItemClassRegistration<TMetaTestGapItem> MetaTestGapReg;
// Takes the long name instead of the C++ class name. The name string must be defined above, since
// the objects of one source file are initialised in the order they are written.
const TMetaItemClassRegistration<TMetaTestLongNameItem> MetaTestLongNameReg(MetaTestLongName);
const TMetaItemClassRegistration<TMetaTestFailingItem> MetaTestFailingReg;

std::unique_ptr<TMetaItem> MetaTestLine(std::int32_t ALine, std::string AText)
{
  auto item = std::make_unique<TMetaTestLineItem>();
  item->Line = ALine;
  item->Text = std::move(AText);
  return item;
}

std::unique_ptr<TMetaItem> MetaTestGap(std::int32_t ALines)
{
  auto item = std::make_unique<TMetaTestGapItem>();
  item->Lines = ALines;
  return item;
}

unsigned MetaTestMode(const std::string& APath)
{
  struct stat st {};
  // A missing path is recorded as a failure; the mode is then 0, as st starts zeroed.
  EXPECT_EQ(lstat(APath.c_str(), &st), 0) << APath;
  return st.st_mode & 07777;
}
}  // namespace

class MetaReportTest : public testing::Test {
protected:
  // Builds a meta report in the multi-report and closes it, as the report
  // component does before rendering.
  TMetaReport& Build(const std::function<void(TMetaReport&)>& AFill)
  {
    auto meta = FMulti.NewReport();
    AFill(*meta);
    // The multi-report takes over the report and closes its file. meta is empty after the move, so
    // the result has to come from Items.
    const int index = FMulti.Add(std::move(meta));
    return FMulti.Items(index);
  }

  TMetaMultiReport FMulti;
};

TEST_F(MetaReportTest, ItemsComeBackInOrderAfterTheFileWasClosed)
{
  TMetaReport& meta = Build([](TMetaReport& M) {
    EXPECT_EQ(M.Add(MetaTestLine(1, "first")), 0);
    EXPECT_EQ(M.Add(MetaTestGap(12)), 1);
    // The text mixes two-byte UTF-8 characters with 0xFF, which is not valid UTF-8, and must come
    // back byte for byte.
    EXPECT_EQ(M.Add(MetaTestLine(14, "\xC3\xA9t\xC3\xA9 \xFF")), 2);
  });
  EXPECT_FALSE(meta.StreamOpen());
  // Adding it closed the file: rendering must open it first.
  EXPECT_THAT([&] { meta.AddRef(0); }, ThrowsMessage<EMetaReportError>(HasSubstr("closed")));

  meta.StreamAddRef();
  auto& first = meta.AddRefAs<TMetaTestLineItem>(0);
  EXPECT_EQ(first.Line, 1);
  EXPECT_EQ(first.Text, "first");
  // Gives the item back unchanged, so the reference first is not to be used after this.
  meta.Release(0, false);
  EXPECT_EQ(meta.AddRefAs<TMetaTestGapItem>(1).Lines, 12);
  meta.Release(1, false);
  EXPECT_EQ(meta.AddRefAs<TMetaTestLineItem>(2).Text, "\xC3\xA9t\xC3\xA9 \xFF");
  meta.Release(2, false);
  EXPECT_EQ(meta.LoadedCount(), 0);
  meta.StreamRelease();

  // The record: the class name with its 16-bit length, then the item's own bytes.
  const std::string file = ReadTestFile(meta.FileName());
  // "TMetaTestLineItem" has 17 characters, 0x11, stored low byte first. The explicit size 2 keeps
  // the zero byte, at which a plain C string would end.
  EXPECT_EQ(file.substr(0, 2 + 17), std::string("\x11\x00", 2) + "TMetaTestLineItem");
  EXPECT_EQ(static_cast<std::int64_t>(file.size()), meta.WritePos());
}

TEST_F(MetaReportTest, AnEmptyReportLeavesAnEmptyFile)
{
  TMetaReport& meta = Build([](TMetaReport&) {});
  EXPECT_EQ(meta.Count(), 0);
  EXPECT_EQ(ReadTestFile(meta.FileName()), "");
}

// Rendering walks every item and looks at the next one, as layouters do; only
// the item and its neighbour are ever in memory.
TEST_F(MetaReportTest, AMillionItemsRenderWithAtMostTwoLoaded)
{
#ifdef DV_SANITIZED_TESTS
  // Still a multiple of 1000, so the pattern of lines and gaps below is the same, with fewer
  // rounds.
  constexpr int N = 100'000;
#else
  constexpr int N = 1'000'000;
#endif
  TMetaReport& meta = Build([](TMetaReport& M) {
    // Items 999, 1999 and so on are gaps, the others lines. Each holds its own index, so an item
    // read from the wrong record gives itself away.
    for (int i = 0; i < N; ++i) M.Add(i % 1000 == 999 ? MetaTestGap(i) : MetaTestLine(i, {}));
    EXPECT_EQ(M.LoadedCount(), 0);
  });
  ASSERT_EQ(meta.Count(), N);
  meta.StreamAddRef();
  int maxLoaded = 0;
  int wrong = 0;
  for (int i = 0; i < N; ++i) {
    TMetaItem& item = meta.AddRef(i);
    if (i + 1 < N) {
      TMetaItem& next = meta.AddRef(i + 1);
      // Taken while both the item and its neighbour are loaded, the moment when the count is
      // highest.
      maxLoaded = std::max(maxLoaded, meta.LoadedCount());
      // The neighbour must be a gap exactly when i ends in 998: item 998 looks at 999.
      if ((dynamic_cast<TMetaTestGapItem*>(&next) != nullptr) != (i % 1000 == 998)) ++wrong;
      meta.Release(i + 1, false);
    }
    const auto* line = dynamic_cast<TMetaTestLineItem*>(&item);
    const auto* gap = dynamic_cast<TMetaTestGapItem*>(&item);
    // Mismatches are counted and checked once after the loop, which avoids a message per item.
    if (!(line ? line->Line == i : gap && gap->Lines == i)) ++wrong;
    meta.Release(i, false);
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(maxLoaded, 2);
  EXPECT_EQ(meta.LoadedCount(), 0);
}

TEST_F(MetaReportTest, AClassNameLongerThan0x7FFFUsesTheTwoWordLength)
{
  TMetaReport& meta = Build([](TMetaReport& M) {
    auto item = std::make_unique<TMetaTestLongNameItem>();
    item->Lines = 7;
    M.Add(std::move(item));
    M.Add(MetaTestGap(8));
  });
  const std::string file = ReadTestFile(meta.FileName());
  const std::size_t length = MetaTestLongName.size();
  ASSERT_GT(length, 0x7FFFu);
  // The first word holds the low 15 bits and a set top bit as the sign that a second word follows
  // with the rest. The length 32785 is 0x8011, so the bytes are 0x11, 0x80, 0x01 and 0x00.
  const std::string prefix{static_cast<char>(length & 0xFF), static_cast<char>(((length >> 8) & 0x7F) | 0x80),
                           static_cast<char>((length >> 15) & 0xFF), static_cast<char>(length >> 23)};
  EXPECT_EQ(file.substr(0, 4), prefix);
  EXPECT_EQ(file.substr(4, length), MetaTestLongName);

  meta.StreamAddRef();
  TMetaItem& item = meta.AddRef(0);
  // The class derives from the gap item, so only a cast to the derived type shows that the long
  // name was resolved to the right class.
  ASSERT_NE(dynamic_cast<TMetaTestLongNameItem*>(&item), nullptr);
  EXPECT_EQ(static_cast<TMetaTestLongNameItem&>(item).Lines, 7);
  EXPECT_EQ(meta.AddRefAs<TMetaTestGapItem>(1).Lines, 8);
}

// A builder revises an item it added: a change that fits stays in its record,
// one that grows moves to the end of the file, and neither touches the record
// after it.
TEST_F(MetaReportTest, ARevisedItemNeverOverwritesItsNeighbour)
{
  // Not made with Build, since that closes the file and the items are to be revised while it is
  // open.
  auto meta = FMulti.NewReport();
  meta->Add(MetaTestLine(1, "one"));
  meta->Add(MetaTestLine(2, "two"));
  meta->Add(MetaTestGap(3));
  const std::int64_t secondOffset = meta->ItemOffset(1);
  const std::int64_t end = meta->WritePos();

  // Same size: in place, seen by the next load.
  meta->AddRefAs<TMetaTestLineItem>(0).Line = 100;
  // The true flag writes the changed item back to the file.
  meta->Release(0, true);
  EXPECT_EQ(meta->ItemOffset(0), 0);
  EXPECT_EQ(meta->WritePos(), end);

  // Grown: appended, its offset moved there.
  meta->AddRefAs<TMetaTestLineItem>(0).Text = "one, now much longer than before";
  meta->Release(0, true);
  // The record now starts where the file used to end. The second item keeps its offset, as nothing
  // before it was moved.
  EXPECT_EQ(meta->ItemOffset(0), end);
  EXPECT_EQ(meta->ItemOffset(1), secondOffset);
  EXPECT_GT(meta->WritePos(), end);

  // Shrunk again: stays where it now lives.
  const std::int64_t grownEnd = meta->WritePos();
  meta->AddRefAs<TMetaTestLineItem>(0).Text = "1";
  meta->Release(0, true);
  EXPECT_EQ(meta->ItemOffset(0), end);
  // The shorter record does not pull the end back, so the write position still lies behind the
  // longer one.
  EXPECT_EQ(meta->WritePos(), grownEnd);

  // Items added after a grown one go behind it.
  EXPECT_EQ(meta->Add(MetaTestGap(4)), 3);
  // Goes to the write position, not right behind the shortened text.
  EXPECT_EQ(meta->ItemOffset(3), grownEnd);

  TMetaReport& closed = FMulti.Items(FMulti.Add(std::move(meta)));
  closed.StreamAddRef();
  const auto& first = closed.AddRefAs<TMetaTestLineItem>(0);
  // Line was set in the first revision and Text in the later ones; both hold because each revision
  // loads what the one before had written.
  EXPECT_EQ(first.Line, 100);
  EXPECT_EQ(first.Text, "1");
  const auto& second = closed.AddRefAs<TMetaTestLineItem>(1);
  EXPECT_EQ(second.Line, 2);
  EXPECT_EQ(second.Text, "two");
  EXPECT_EQ(closed.AddRefAs<TMetaTestGapItem>(2).Lines, 3);
  EXPECT_EQ(closed.AddRefAs<TMetaTestGapItem>(3).Lines, 4);
}

TEST_F(MetaReportTest, TwoLoadsOfOneIndexAreIndependent)
{
  auto meta = FMulti.NewReport();
  meta->Add(MetaTestLine(5, "a"));
  auto& older = meta->AddRefAs<TMetaTestLineItem>(0);
  auto& newer = meta->AddRefAs<TMetaTestLineItem>(0);
  ASSERT_NE(&older, &newer);
  EXPECT_EQ(meta->LoadedCount(), 2);
  // Each AddRef reads its own copy from the file, so a change in one is not seen in the other.
  newer.Line = 6;
  EXPECT_EQ(older.Line, 5);
  // Release gives back the one loaded last.
  meta->Release(0, true);
  EXPECT_EQ(meta->LoadedCount(), 1);
  EXPECT_EQ(older.Line, 5);
  // The older copy still holds 5. Releasing it with false keeps it from overwriting the 6 that was
  // just written.
  meta->Release(0, false);
  EXPECT_EQ(meta->AddRefAs<TMetaTestLineItem>(0).Line, 6);
}

TEST_F(MetaReportTest, CallerErrorsRaiseInsteadOfReadingGarbage)
{
  auto meta = FMulti.NewReport();
  meta->Add(MetaTestGap(1));
  // Tries a negative index, the one right after the only item, and one far off; the message must
  // name the index.
  for (const int index : {-1, 1, 1000})
    EXPECT_THAT([&] { meta->AddRef(index); }, ThrowsMessage<EListError>(HasSubstr(std::to_string(index))))
        << index;
  // The item exists but is not loaded, so there is nothing to give back.
  EXPECT_THAT([&] { meta->Release(0, false); }, testing::Throws<EListError>());

  // An unregistered class is refused before anything is written.
  const std::int64_t end = meta->WritePos();
  EXPECT_THAT([&] { meta->Add(std::make_unique<TMetaTestStrayItem>()); },
              ThrowsMessage<EMetaReportError>(HasSubstr("TMetaTestStrayItem")));
  EXPECT_EQ(meta->Count(), 1);
  EXPECT_EQ(meta->WritePos(), end);

  // An item's own failure passes out unchanged.
  EXPECT_THAT([&] { meta->Add(std::make_unique<TMetaTestFailingItem>()); },
              ThrowsMessage<EWriteError>("disk full"));
  // Its partial record is not counted, and the next item takes its place.
  EXPECT_EQ(meta->Count(), 1);
  EXPECT_EQ(meta->Add(MetaTestGap(2)), 1);
  EXPECT_EQ(meta->ItemOffset(1), end);
  EXPECT_EQ(meta->AddRefAs<TMetaTestGapItem>(1).Lines, 2);
}

TEST_F(MetaReportTest, ARecordOfAnUnknownClassRaisesOnLoad)
{
  TMetaReport& meta = Build([](TMetaReport& M) { M.Add(MetaTestGap(1)); });
  // Same length, another name.
  std::string file = ReadTestFile(meta.FileName());
  // "TMetaTestGapItem" has 16 characters and starts after the two length bytes. The record keeps
  // its layout, so only the class lookup can fail.
  file.replace(2, 16, "TMetaTestGapItex");
  WriteTestFile(meta.FileName(), file);
  meta.StreamAddRef();
  EXPECT_THAT([&] { meta.AddRef(0); }, ThrowsMessage<EMetaReportError>(HasSubstr("TMetaTestGapItex")));
  // A failed load must not leave an item counted as loaded.
  EXPECT_EQ(meta.LoadedCount(), 0);
}

TEST_F(MetaReportTest, ItemFilesArePrivateAndGoWithTheMultiReport)
{
  struct TCase {
    int Index;
    const char* Name;
  };
  // The index divided by 10000 names the folder and the remainder the file, so 123456 becomes
  // "12/3456".
  for (const TCase& c : {TCase{0, "0/0"}, TCase{9999, "0/9999"}, TCase{10000, "1/0"}, TCase{123456, "12/3456"}})
    EXPECT_EQ(TMetaMultiReport::ItemFileName(c.Index), c.Name) << c.Index;

  std::string dir;
  {
    TMetaMultiReport multi;
    // Adds 10001 reports, just enough for the last one to open the second folder.
    for (int i = 0; i <= 10000; ++i) multi.Add(multi.NewReport());
    dir = multi.TempDir();
    ASSERT_FALSE(dir.empty());
    // TempDir ends with a separator, so names can be appended to it directly.
    EXPECT_EQ(multi.Items(10000).FileName(), dir + "1/0");
    EXPECT_EQ(MetaTestMode(dir), 0700u);
    EXPECT_EQ(MetaTestMode(dir + "1"), 0700u);
    EXPECT_EQ(MetaTestMode(dir + "1/0"), 0600u);
    EXPECT_EQ(MetaTestMode(dir + "0/9999"), 0600u);
  }
  // The multi-report went out of scope above and took its folder with it.
  EXPECT_NE(access(dir.c_str(), F_OK), 0);
}

TEST(MetaReportFileTest, CreatingNeverReplacesOrFollowsWhatIsThere)
{
  TTestFolder folder;
  WriteTestFile(folder.File("taken"), "keep");
  // The link points to a file that does not exist, so a create that followed it would make that
  // file and show up in the last check.
  ASSERT_EQ(symlink(folder.File("target").c_str(), folder.File("link").c_str()), 0);
  EXPECT_THAT([&] { TMetaReport meta(folder.File("taken")); }, testing::Throws<EFCreateError>());
  EXPECT_THAT([&] { TMetaReport meta(folder.File("link")); }, testing::Throws<EFCreateError>());
  EXPECT_EQ(ReadTestFile(folder.File("taken")), "keep");
  EXPECT_NE(access(folder.File("target").c_str(), F_OK), 0);
}

TEST(MetaItemClassListTest, FindsEveryClassWhateverTheRegistrationOrder)
{
  // Out of order on purpose, with names that begin alike and two that differ only in case.
  const std::vector<std::string> names{"TB", "TA", "Ta", "TC", "T", "TAB"};
  TMetaItemClassList list;
  for (const std::string& name : names)
    list.Add({name, std::type_index(typeid(TMetaTestGapItem)),
              []() -> std::unique_ptr<TMetaItem> { return std::make_unique<TMetaTestGapItem>(); }});
  ASSERT_EQ(list.Count(), 6);
  // Compares by character code, so "Ta" comes last, after "TC".
  for (int i = 1; i < list.Count(); ++i) EXPECT_LT(list.Items(i - 1).Name, list.Items(i).Name);
  for (const std::string& name : names) {
    int index = -1;
    EXPECT_TRUE(list.Find(name, index)) << name;
    EXPECT_EQ(list.Items(index).Name, name);
  }
  int index = -1;
  // A miss still sets the index, to the place where the name would go.
  EXPECT_FALSE(list.Find("TAA", index));
  EXPECT_EQ(index, 2);  // after "TA", before "TAB"
  // A second registration keeps both entries.
  list.Add(list.Items(0));
  EXPECT_EQ(list.Count(), 7);
  // ByName raises for an unknown name, where Find just returns false.
  EXPECT_THAT([&] { list.ByName("TD"); }, testing::Throws<EMetaReportError>());
}

TEST(MetaImageListTest, KeepsPairsSortedByKey)
{
  TMetaImageList list;
  // Key 10 comes twice, and the second time Find succeeds, so image 3 is left out. The list ends
  // as 10 with 1, 20 with 2 and 30 with 0.
  for (const auto& [key, image] : {std::pair{30, 0}, std::pair{10, 1}, std::pair{20, 2}, std::pair{10, 3}}) {
    int index = -1;
    // Insert is given the place that Find worked out; another index would break the order.
    if (!list.Find(key, index)) list.Insert(index, key, image);
  }
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Key(0), 10);
  EXPECT_EQ(list.ImageIndex(0), 1);  // the first image for a key stays
  EXPECT_EQ(list.Key(1), 20);
  EXPECT_EQ(list.ImageIndex(2), 0);
  int index = -1;
  EXPECT_FALSE(list.Find(25, index));
  // 25 belongs between 20 at index 1 and 30 at index 2.
  EXPECT_EQ(index, 2);
}
