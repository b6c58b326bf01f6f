// Tag values, tag trees, the tag map tree and the tag session, through a small
// tag kind of the test's own: a side is a text file of lines
//   keyTag|keyDup|valTag|id|kind|value[|more]
// with the kinds str (value: the text), int, bytes (value: hex), strex
// (text|hex) and size (offset|length: a region of the file itself, served by
// NodeStream; a region past the end delivers less than its size), and fail (a
// stream that cannot be read). Its rules know key tags 0 to 3 with value tags
// 0 to 9.
#include "DvTagSession.h"

#include "Dv/DvFileSessionTestSupport.h"
#include "Dv/DvJobsTestSupport.h"
#include "TestFiles.h"
#include "DvFileFormats.h"
#include "VtException.h"
#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtMainThread.h"
#include "VtSettingsTree.h"
#include "VtStrProcs.h"
#include "VtXML.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Takes the digits in pairs, so "0102" gives the bytes 1 and 2. An empty string gives no bytes, a
// lone last digit is dropped by the loop's bound, and std::stoi throws on a pair that does not
// begin with a number.
TVtBytes TagTestHex(std::string_view Hex)
{
  TVtBytes bytes;
  for (std::size_t i = 0; i + 1 < Hex.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(Hex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

// Empty fields inside a line are kept, so the positions of later fields do not shift.
std::vector<std::string> TagTestSplit(const std::string& Line)
{
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(Line);
  while (std::getline(in, field, '|')) fields.push_back(field);
  // getline yields no field after a closing separator, so the empty one is added here.
  // "1|0|0||str|" would otherwise split into five fields, and ProcessItemsRun would skip a tag
  // whose value is an empty text.
  if (!Line.empty() && Line.back() == '|') fields.emplace_back();
  return fields;
}

// Bytes Offset to Offset + Length of a file, read with pread; Size is Length
// whatever the file holds.
class TTagTestRegionStream : public TStream {
public:
  // A failed open is not reported: FFd stays negative, pread then fails and Read returns 0, so the
  // stream looks as if it ended before its size.
  TTagTestRegionStream(const std::string& Path, std::int64_t Offset, std::int64_t Length, bool Fail)
      : FFd(::open(Path.c_str(), O_RDONLY | O_CLOEXEC)), FOffset(Offset), FLength(Length), FFail(Fail)
  {}
  ~TTagTestRegionStream() override
  {
    if (FFd >= 0) ::close(FFd);
  }
  std::int64_t Read(void* Buffer, std::int64_t Count) override
  {
    if (FFail) throw EVtException("The test stream cannot be read");
    // The declared length bounds the read first, the file second. For a region of 4000 bytes in a
    // short file, GetSize still says 4000 while Read runs dry at the end of the file, which is how
    // the tests make a stream that ends early.
    Count = std::min(Count, FLength - FPosition);
    if (Count <= 0) return 0;
    const ssize_t got = ::pread(FFd, Buffer, static_cast<std::size_t>(Count), FOffset + FPosition);
    if (got <= 0) return 0;
    FPosition += got;
    return got;
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override
  {
    // The position is not clamped. Past the declared length the remaining count in Read is zero or
    // less, and Read answers 0.
    FPosition = Origin == soBeginning ? Offset : Origin == soCurrent ? FPosition + Offset : FLength + Offset;
    return FPosition;
  }
  std::int64_t GetSize() override { return FLength; }
  void SetSize(std::int64_t) override {}

private:
  int FFd;
  std::int64_t FOffset, FLength, FPosition = 0;
  bool FFail;
};

}  // namespace

// Reads a side's lines into the tag tree and remembers, beside the tree, the file region of each
// stream tag. The content owns the streams; callers of NodeStream only borrow them.
class TTagTestContent : public TTagContent {
public:
  using TTagContent::TTagContent;

  // The stream is opened at the first request and kept, so later calls for the same node give the
  // same object with the position the last user left. A node without a region has no stream and
  // gives null.
  TStream* NodeStream(PTagConNode Node) override
  {
    const auto region = FRegions.find(Node);
    if (region == FRegions.end()) return nullptr;
    if (!region->second.Stream)
      region->second.Stream = std::make_unique<TTagTestRegionStream>(LocalSpec(), region->second.Offset,
                                                                     region->second.Length, region->second.Fail);
    return region->second.Stream.get();
  }

  void ProcessItemsRun(TJob* /*Job*/) override
  {
    // The keys are node addresses of the tree read before. Left in place, an old entry could be
    // taken for a new node that happens to get the same address. Clearing also closes the streams
    // opened so far.
    FRegions.clear();
    std::ifstream in(LocalSpec(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      const std::vector<std::string> f = TagTestSplit(line);
      // A line needs at least its six fields up to the value; blank and shorter lines are skipped
      // without an error.
      if (f.size() < 6) continue;
      TTagData data;
      TTagDataKind kind = dkNone;
      const std::string& k = f[4];
      // For the first four kinds the type of the assigned value sets the data's own kind, and
      // dkNone is passed on to Add. A strex line without its seventh field is assigned empty bytes
      // and so becomes a plain text.
      if (k == "str") data = f[5];
      else if (k == "int") data = static_cast<std::int32_t>(std::stol(f[5]));
      else if (k == "bytes") data = TagTestHex(f[5]);
      else if (k == "strex") data.Assign(TagTestHex(f.size() > 6 ? f[6] : ""), f[5]);
      else if (k == "size" || k == "fail") {
        // The tag's value is the region's length alone; the offset is kept only in FRegions. Two
        // sides may thus hold equal values at different offsets and still differ in their bytes.
        data = static_cast<std::uint64_t>(std::stoll(f.size() > 6 ? f[6] : "0"));
        kind = dkSize;
      }
      // The repeat number of the value is not passed: lines with the same key, value tag and
      // identifier are numbered by the tree in the order they are read.
      PTagConNode node = Root()->Add(static_cast<std::uint8_t>(std::stoi(f[0])),
                                     static_cast<std::uint8_t>(std::stoi(f[1])),
                                     static_cast<std::uint8_t>(std::stoi(f[2])), data, kind, f[3]);
      // The region can be stored only after Add, as the node it returns is the key. The stream
      // starts as null and is made by NodeStream.
      if (kind == dkSize)
        FRegions[node] = {std::stoll(f[5]), std::stoll(f.size() > 6 ? f[6] : "0"), k == "fail", nullptr};
    }
  }

private:
  // Where a stream tag's bytes lie in the side's file, whether reading them must throw, and the
  // stream once it has been asked for.
  struct TRegion {
    std::int64_t Offset, Length;
    bool Fail;
    std::unique_ptr<TStream> Stream;
  };
  std::map<PTagConNode, TRegion> FRegions;
};

// A table of four key tags with ten value tags each, forty entries in all, since the highest tags
// 3 and 9 are themselves included.
class TTagTestRules : public TVtPersistentOf<TTagTestRules, TTagRules> {
public:
  static const TVtPersistentClassRec ClassRec;
  // InitSigs is called from this class's constructor, where virtual calls already reach the
  // overrides below; from a base constructor they would not.
  explicit TTagTestRules(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(AOwner) { InitSigs(); }
  // These names become element names when the rules are saved: the entry of key 2, value 5 is
  // found in the settings tree as K2V5.
  std::string Ids(int KeyTag, int ValTag) const override
  {
    return "K" + std::to_string(KeyTag) + "V" + std::to_string(ValTag);
  }
  int KeyHigh() const override { return 3; }
  int ValHigh(int /*KeyTag*/) const override { return 9; }
  // A negative value tag asks for the name of the key itself, as for a key row.
  std::string NameStrs(int KeyTag, int ValTag) const override
  {
    return ValTag < 0 ? "Group " + std::to_string(KeyTag) : "Tag " + std::to_string(KeyTag) + "." + std::to_string(ValTag);
  }
};
constinit const TVtPersistentClassRec TTagTestRules::ClassRec = VtClassRec<TTagTestRules>("TTagTestRules");

// Adds no behaviour of its own. The class record handed to the base constructor is what binds the
// session to the test's rules, content and map.
class TTagTestSession : public TVtPersistentOf<TTagTestSession, TTagSession> {
public:
  static const TTagSessionClassRec ClassRec;
  explicit TTagTestSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};
// The same kind whose sides may be converted on load.
class TTagTestConvertSession : public TVtPersistentOf<TTagTestConvertSession, TTagSession> {
public:
  static const TTagSessionClassRec ClassRec;
  explicit TTagTestConvertSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};

// constinit makes the compiler reject the record unless it can be initialised statically, so it is
// ready before any dynamic initialisation that might use it.
constinit const TTagSessionClassRec TTagTestSession::ClassRec{
    VtClassRecInit<TTagTestSession>("TTagTestSession"),
    TagSessionKindInfo()
        .SetCaption({"dvtests.stagtest", "Test Tag Compare"})
        .SetTitleEn("Test Tag Compare")
        .SetRulesClass(&TTagTestRules::ClassRec)
        .SetContentClass(FileContentClass<TTagTestContent>()),
    TagMapClass<TTagMapTree>()};

// Differs from the record above by its format class: a side's format is then a TConvertFileFormat,
// which the conversion test casts to and configures. It has no caption or title.
constinit const TTagSessionClassRec TTagTestConvertSession::ClassRec{
    VtClassRecInit<TTagTestConvertSession>("TTagTestConvertSession"),
    TagSessionKindInfo()
        .SetRulesClass(&TTagTestRules::ClassRec)
        .SetFormatClass(&TConvertFileFormat::ClassRec)
        .SetContentClass(FileContentClass<TTagTestContent>()),
    TagMapClass<TTagMapTree>()};

namespace {

// The temporary folder belongs to the fixture, and gtest makes a new fixture for each test, so
// file names need to be unique only within one test.
class TTagSessionTest : public TJobsTest {
protected:
  TFileTestFormatStore Formats;
  TTestFolder Folder;

  std::string File(const std::string& Name, const std::string& Text)
  {
    WriteTestFile(Folder.File(Name), Text);
    return Folder.File(Name);
  }
  // A session comparing the two texts, run to its end.
  std::unique_ptr<TTagTestSession> Run(const std::string& Left, const std::string& Right)
  {
    // Files of their own: the file system keeps what it learnt of a name.
    const std::string n = std::to_string(FRuns++);
    auto session = std::make_unique<TTagTestSession>();
    session->SetSpecs(fsLeft, File("left" + n + ".tags", Left));
    session->SetSpecs(fsRight, File("right" + n + ".tags", Right));
    // A true result says that the run came to its end, not that the sides could be read or
    // compared: runs with a missing file or a failing stream return true as well. Tests must look
    // at the job status or the error message for that.
    EXPECT_TRUE(FileTestRun(*session));
    return session;
  }
  // Numbers the file pairs made by Run, so that a second call within one test gets new names.
  int FRuns = 0;
  // Lists key rows and value rows together in map order, each key row before its values. The root
  // is only the starting point and is not in the list, so index 0 is the first key row.
  static std::vector<PVtNode> Rows(const TTagMapTree& Map)
  {
    std::vector<PVtNode> rows;
    for (PVtNode node = Map.Next(true, Map.Root()); node; node = Map.Next(true, node)) rows.push_back(node);
    return rows;
  }
  // The first value row below the key rows.
  static PVtNode FirstVal(const TTagMapTree& Map)
  {
    for (PVtNode node : Rows(Map))
      if (TVtMapTree::IsLeaf(node)) return node;
    return nullptr;
  }
};

// ---------------------------------------------------------------------------
// Values

TEST(TagDataTest, NumbersKeepTheirBytesShortAndReadBack)
{
  struct TCase {
    const char* Name;
    TTagData Data;
    TTagDataKind Kind;
    std::string Hex;
    std::int64_t Value;
  };
  // Assigns instead of constructing, so that the static type of the argument picks the kind: the
  // same number gives dkInt or dkUInt depending on its type.
  const auto of = [](auto Value) {
    TTagData data;
    data = Value;
    return data;
  };
  // The stored form is little-endian with the zero bytes at its front left out, down to one byte.
  // 256 is 00 01 00 00 and is kept as 01 00 00; 16777216 shrinks to 01; 1 has no zero in front and
  // keeps four bytes. Reading has to put the zeros back in front by the kind's width, or 16777216
  // would read as 1.
  const TCase cases[] = {
      {"0", of(std::int32_t{0}), dkInt, "00", 0},
      {"1", of(std::int32_t{1}), dkInt, "01000000", 1},
      {"256", of(std::int32_t{256}), dkInt, "010000", 256},
      {"16777216", of(std::int32_t{16777216}), dkInt, "01", 16777216},
      {"-1", of(std::int32_t{-1}), dkInt, "FFFFFFFF", -1},
      {"uint 2^31", of(std::uint32_t{0x80000000u}), dkUInt, "80", 0x80000000LL},
      {"int64 2^40", of(std::int64_t{1} << 40), dkInt64, "010000", std::int64_t{1} << 40},
      {"int64 -2", of(std::int64_t{-2}), dkInt64, "FEFFFFFFFFFFFFFF", -2},
      {"uint64 2^56", of(std::uint64_t{1} << 56), dkUInt64, "01", std::int64_t{1} << 56},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(c.Data.Kind, c.Kind) << c.Name;
    EXPECT_EQ(c.Data.Bytes, TagTestHex(c.Hex)) << c.Name;
    // Each kind is read by its own accessor, because the kind's width decides how many zeros were
    // left out. The unsigned values in the table fit into a signed 64-bit number, so one column
    // can hold every expected value.
    const std::int64_t back = c.Kind == dkInt    ? c.Data.AsInt()
                              : c.Kind == dkUInt ? static_cast<std::int64_t>(c.Data.AsUInt())
                              : c.Kind == dkInt64 ? c.Data.AsInt64()
                                                  : static_cast<std::int64_t>(c.Data.AsUInt64());
    EXPECT_EQ(back, c.Value) << c.Name;
  }
  TTagData real;
  // Floating-point values are not shortened: 2.5 keeps eight bytes although six of them are zero.
  real = 2.5;
  EXPECT_EQ(real.Kind, dkFloat);
  EXPECT_EQ(real.Bytes.size(), 8u);
  EXPECT_EQ(real.AsFloat(), 2.5);
}

TEST(TagDataTest, BytesAndTextsAssignAndSplitBack)
{
  // Assign chooses the kind by which of its two arguments is empty. With both present the block is
  // a four-byte little-endian text length, the text, then the bytes: 01000000, 78, 0102 for "x"
  // with the bytes 01 02.
  struct TCase {
    const char* Name;
    std::string Bytes, Text;
    TTagDataKind Kind;
    std::string Stored;
  } cases[] = {
      {"bytes without text", "0102", "", dkNone, "0102"},
      {"text without bytes", "", "x", dkStr, "78"},
      {"bytes with text", "0102", "x", dkStrEx, "01000000780102"},
  };
  for (const TCase& c : cases) {
    TTagData data;
    data.Assign(TagTestHex(c.Bytes), c.Text);
    EXPECT_EQ(data.Kind, c.Kind) << c.Name;
    EXPECT_EQ(data.Bytes, TagTestHex(c.Stored)) << c.Name;
    TVtBytes bytes;
    // Starts with other content so that a case without a text shows that AssignTo empties the
    // string instead of leaving it alone.
    std::string text = "junk";
    data.AssignTo(bytes, text);
    EXPECT_EQ(bytes, TagTestHex(c.Bytes)) << c.Name;
    EXPECT_EQ(text, c.Text) << c.Name;
  }
  TTagData data;
  data.Assign(TagTestHex("0102"), "x");
  data.Clear();
  // Compared with a fresh value, so that no part that the comparison covers may survive Clear.
  EXPECT_EQ(data, TTagData());
}

// A reader's dkStrEx block whose stored length is larger than what follows
// it gives its bytes raw: nothing is read past the end.
TEST(TagDataTest, AShortStrExBlockGivesItsBytesRaw)
{
  // In turn: a length of 5 with three bytes behind it, the largest length, which would wrap if
  // four were added to it in 32 bits, a block too short to hold a length, and an empty one.
  for (const char* stored : {"05000000414243", "FFFFFFFF41", "0100", ""}) {
    TTagData data;
    // The members are set directly because Assign builds only blocks whose length is right.
    data.Bytes = TagTestHex(stored);
    data.Kind = dkStrEx;
    TVtBytes bytes;
    std::string text;
    data.AssignTo(bytes, text);
    EXPECT_EQ(bytes, data.Bytes) << stored;
    EXPECT_EQ(text, "") << stored;
  }
}

TEST(TagDataTest, DisplayTextsOfEveryKind)
{
  TTagConNodePtr root = TagConNodeCreate(nkRoot);
  // The display text is asked of a node, so each value is first added to the tree. Data is taken
  // by value, which leaves the caller's variable free for the next case. The values pile up as
  // repeats of one tag, which has no bearing on their texts.
  const auto str = [&](TTagData Data, TTagDataKind Kind = dkNone) {
    return root->Add(0, 0, 0, std::move(Data), Kind)->GetStr();
  };
  const TFormatSettings& settings = DefaultFormatSettings();
  TTagData data;
  data = std::int32_t{-5};
  EXPECT_EQ(str(data), "-5");
  data = std::uint32_t{4000000000u};
  EXPECT_EQ(str(data), "4000000000");
  data = std::int64_t{-1} << 40;
  EXPECT_EQ(str(data), "-1099511627776");
  data = std::uint64_t{18446744073709551615u};
  EXPECT_EQ(str(data), "18446744073709551615");
  data = 1.5;
  EXPECT_EQ(str(data), "1" + settings.DecimalSeparator + "5");
  data = "Canon";
  EXPECT_EQ(str(data), "Canon");
  // A text stored under dkEnum is shown as that text.
  EXPECT_EQ(str(data, dkEnum), "Canon");
  // 2024-03-09 07:05:30 as a day count; dates and times in the settings'
  // English patterns.
  const TDateTime when = EncodeDate(2024, 3, 9) + EncodeTime(7, 5, 30, 0);
  data.AssignDate(EncodeDate(2024, 3, 9));
  EXPECT_EQ(str(data), FormatDateTime("ddddd", EncodeDate(2024, 3, 9), settings));
  // The comparison above would also hold if both sides were empty; the 9 proves that a date was
  // written.
  EXPECT_NE(str(data).find('9'), std::string::npos);
  data.AssignDateTime(when);
  EXPECT_EQ(str(data), FormatDateTime("ddddd", when, settings) + " " + FormatDateTime("tt", when, settings));
  data.AssignTime(EncodeTime(7, 5, 30, 0));
  EXPECT_NE(str(data).find("05" + settings.TimeSeparator + "30"), std::string::npos);
  data = std::uint64_t{2048};
  // The same kind of number as above, but dkSize turns it into a byte count text instead of plain
  // digits.
  EXPECT_EQ(str(data, dkSize), VtByteCountToStr(2048, true));
  data.Assign(TagTestHex("0102"), "x");
  // The text stands in parentheses before the bytes, and each byte is followed by a space, the
  // last one included.
  EXPECT_EQ(str(data), "(x) 01 02 ");
  data = TagTestHex("00ABff");
  EXPECT_EQ(str(data), "00 AB FF ");
  // Only the first hundred bytes are shown, and the dots say that more follow. Exactly 100 bytes,
  // below, are shown whole and without dots, which fixes the limit on both sides.
  data = TVtBytes(150, 0x1f);
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "1F ";
  EXPECT_EQ(str(data), hundred + "...");
  data = TVtBytes(100, 0x1f);
  EXPECT_EQ(str(data), hundred);
}

// ---------------------------------------------------------------------------
// Tag trees

TEST(TagTreeTest, RepeatsAreNumberedInOrderPastAByte)
{
  // 300 repeats of one tag go past 255, so a repeat number held in a byte would start again at 0
  // for the 257th and both the order and the search by number would fail.
  TTagConNodePtr root = TagConNodeCreate(nkRoot);
  for (int i = 0; i < 300; ++i) {
    TTagData data;
    data = std::int32_t{i};
    root->Add(3, 0, 7, data);
  }
  ASSERT_EQ(root->GetKeyCount(), 1);
  PTagConNode key = root->GetKeys(0);
  ASSERT_EQ(key->GetValCount(), 300);
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(key->GetVals(i)->GetValDup(), i);
    EXPECT_EQ(key->GetVals(i)->GetData().AsInt(), i);
    int index = -1;
    // A value is identified by its tag, repeat number and identifier together; the index is
    // written through the last argument.
    EXPECT_TRUE(key->FindVal(7, i, "", index));
    EXPECT_EQ(index, i);
  }
}

TEST(TagTreeTest, KeysAndValuesStaySortedAndSearchesAnswerInsertionPlaces)
{
  TTagConNodePtr root = TagConNodeCreate(nkRoot);
  const struct {
    int KeyTag, KeyDup, ValTag;
    const char* Id;
  } adds[] = {{2, 0, 5, ""}, {1, 1, 3, "b"}, {1, 0, 9, ""}, {1, 1, 3, "a"}, {1, 1, 3, "B"},
              {1, 1, 2, "z"}, {2, 0, 5, ""},  {1, 1, 3, "a"}};
  for (const auto& a : adds)
    root->Add(static_cast<std::uint8_t>(a.KeyTag), static_cast<std::uint8_t>(a.KeyDup),
              static_cast<std::uint8_t>(a.ValTag), TTagData(), dkNone, a.Id);
  // The eight adds fall on three keys: one value under (1,0), five under (1,1) and two under
  // (2,0). Add creates a key at its first value and finds it again afterwards.
  ASSERT_EQ(root->GetKeyCount(), 3);
  std::vector<std::pair<int, int>> keys;
  for (int i = 0; i < root->GetKeyCount(); ++i) keys.emplace_back(root->GetKeys(i)->GetKeyTag(), root->GetKeys(i)->GetKeyDup());
  EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {2, 0}}));
  PTagConNode key = root->GetKeys(1);
  std::vector<std::string> vals;
  for (int i = 0; i < key->GetValCount(); ++i)
    vals.push_back(std::to_string(key->GetVals(i)->GetValTag()) + key->GetVals(i)->GetId() +
                   std::to_string(key->GetVals(i)->GetValDup()));
  // The root collator puts "a" before "b" before "B"... and case ties by bytes.
  ASSERT_EQ(vals.size(), 5u);
  // Each entry is value tag, identifier, repeat number. "a" was added twice under tag 3 and so
  // gets 0 and 1 although other values were added in between.
  EXPECT_EQ(vals[0], "2z0");
  EXPECT_EQ(vals[1], "3a0");
  EXPECT_EQ(vals[2], "3a1");
  // Compared as a set, which leaves the order of "b" and "B" open. That both carry repeat number 0
  // shows that identifiers differing only in case are different tags.
  EXPECT_EQ(std::set<std::string>(vals.begin() + 3, vals.end()), (std::set<std::string>{"3b0", "3B0"}));
  EXPECT_EQ(root->GetKeys(2)->GetVals(1)->GetValDup(), 1);

  // On a miss the index is the place where the key would have to go: (1,2) belongs between (1,1)
  // at 1 and (2,0) at 2, giving 2, and (9,0) goes behind the last of three keys, giving 3.
  int index = -1;
  EXPECT_FALSE(root->FindKey(1, 2, index));
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(root->FindKey(9, 0, index));
  EXPECT_EQ(index, 3);
  EXPECT_TRUE(root->FindKey(2, 0, index));
  EXPECT_EQ(index, 2);
  // Repeat 2 of "a" would follow the two present at 1 and 2, hence 3, where "b" and "B" begin.
  EXPECT_FALSE(key->FindVal(3, 2, "a", index));
  EXPECT_EQ(index, 3);
  EXPECT_FALSE(key->FindVal(0, 0, "", index));
  EXPECT_EQ(index, 0);
  // Accessors of the wrong kind.
  EXPECT_EQ(root->GetKeyTag(), -1);
  // Asking a node for what its level does not have is allowed: tags answer -1, counts 0 and texts
  // are empty, so callers need not check the level first.
  EXPECT_EQ(key->GetValTag(), -1);
  EXPECT_EQ(key->GetKeyCount(), 0);
  EXPECT_EQ(key->GetVals(0)->GetValCount(), 0);
  EXPECT_EQ(key->GetStr(), "");
  root->ClearKeys();
  EXPECT_EQ(root->GetKeyCount(), 0);
}

// ---------------------------------------------------------------------------
// Alignment and classification

TEST_F(TTagSessionTest, RowsAlignByKeyAndValueAndClassify)
{
  struct TRowCase {
    std::string Address;  // key row "k;d", value row "k;d;v;dup;id" on the side that has it
    bool Left, Right;
    // Not compared for key rows, whose entries in the table hold modNo as a filler.
    TFileMod Mod;  // value rows
  };
  struct TCase {
    const char* Name;
    std::string Left, Right;
    std::vector<TRowCase> Rows;
    TFileCompareStatus Status;
    // Key and value tags to be made unimportant before the run; the other tags keep the default,
    // which is important.
    std::vector<std::pair<int, int>> Unimportant;
  };
  // A size tag points into its own file, so the line is also the stream's data: offset 0 of
  // "1|0|5||size|0|4" reads "1|0|" and offset 1 of the other file reads "|0|5". fcsBinaryNoMod is
  // expected where the two files are byte for byte equal, and fcsNoMod where only their tags
  // agree, as with lines in another order or empty regions at different offsets.
  const TCase cases[] = {
      {"keys on one side and both",
       "1|0|0||str|a\n2|0|0||str|b\n",
       "2|0|0||str|b\n3|0|0||str|c\n",
       {{"1;0", true, false, modNo}, {"1;0;0;0;", true, false, modSigLeft},
        {"2;0", true, true, modNo}, {"2;0;0;0;", true, true, modNo},
        {"3;0", false, true, modNo}, {"3;0;0;0;", false, true, modSigRight}},
       fcsSigMod, {}},
      {"two repeats against one pair the first",
       "1|0|4|x|str|a\n1|0|4|x|str|a\n", "1|0|4|x|str|a\n",
       {{"1;0", true, true, modNo}, {"1;0;4;0;x", true, true, modNo}, {"1;0;4;1;x", true, false, modSigLeft}},
       fcsSigMod, {}},
      {"white space and case are unimportant",
       "1|0|1||str|Canon \n1|0|2||str|New York\n", "1|0|1||str|canon\n1|0|2||str|newyork\n",
       {{"1;0", true, true, modNo}, {"1;0;1;0;", true, true, modInsigDiff}, {"1;0;2;0;", true, true, modInsigDiff}},
       fcsInsigMod, {}},
      {"other texts are important", "1|0|1||str|Canon\n", "1|0|1||str|Nikon\n",
       {{"1;0", true, true, modNo}, {"1;0;1;0;", true, true, modSigDiff}}, fcsSigMod, {}},
      {"equal texts with other bytes are important", "1|0|1||strex|x|01\n", "1|0|1||strex|x|02\n",
       {{"1;0", true, true, modNo}, {"1;0;1;0;", true, true, modSigDiff}}, fcsSigMod, {}},
      {"an unimportant tag that differs or is on one side",
       "1|0|1||str|Canon\n1|0|2||int|5\n", "1|0|1||str|Nikon\n",
       {{"1;0", true, true, modNo}, {"1;0;1;0;", true, true, modInsigDiff}, {"1;0;2;0;", true, false, modInsigLeft}},
       fcsInsigMod, {{1, 1}, {1, 2}}},
      {"streams equal", "1|0|5||size|0|4\n", "1|0|5||size|0|4\n",
       {{"1;0", true, true, modNo}, {"1;0;5;0;", true, true, modNo}}, fcsBinaryNoMod, {}},
      {"streams different", "1|0|5||size|0|4\n", "1|0|5||size|1|4\n",
       {{"1;0", true, true, modNo}, {"1;0;5;0;", true, true, modSigDiff}}, fcsSigMod, {}},
      {"streams empty", "1|0|5||size|0|0\n", "1|0|5||size|3|0\n",
       {{"1;0", true, true, modNo}, {"1;0;5;0;", true, true, modNo}}, fcsNoMod, {}},
      {"the same tags", "0|0|0||int|7\n", "0|0|0||int|7\n",
       {{"0;0", true, true, modNo}, {"0;0;0;0;", true, true, modNo}}, fcsBinaryNoMod, {}},
      {"the same tags in other files", "0|0|0||int|7\n0|0|1|a|str|x\n", "0|0|1|a|str|x\n0|0|0||int|7\n",
       {{"0;0", true, true, modNo}, {"0;0;0;0;", true, true, modNo}, {"0;0;1;0;a", true, true, modNo}}, fcsNoMod, {}},
  };
  for (const TCase& c : cases) {
    auto session = std::make_unique<TTagTestSession>();
    // The rules are set before the first run, so the rows are classified by them at once; changing
    // them afterwards is covered by a test of its own.
    for (const auto& [k, v] : c.Unimportant) session->GetRules().SetSigs(k, v, false);
    // Files of their own: the file system keeps what it learnt of a name.
    const std::string n = std::to_string(&c - cases);
    session->SetSpecs(fsLeft, File("left" + n + ".tags", c.Left));
    session->SetSpecs(fsRight, File("right" + n + ".tags", c.Right));
    ASSERT_TRUE(FileTestRun(*session)) << c.Name;
    EXPECT_EQ(session->JobStatus(), jcsSuccess) << c.Name;
    TTagMapTree& map = session->Map();
    const std::vector<PVtNode> rows = Rows(map);
    ASSERT_EQ(rows.size(), c.Rows.size()) << c.Name;
    // Collects the states of the value rows, to be compared with what the map gathers for its
    // root.
    TFileMods keyMods;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const TRowCase& r = c.Rows[i];
      PVtNode row = rows[i];
      // A row present on both sides is addressed from the left one; a right-only row has a name on
      // the right side alone.
      const TFile2Side side = r.Left ? fsLeft : fsRight;
      std::string address = map.GetConLongNames(row, side);
      // A key row's long name carries -1 for the value tag and the repeat number, as in
      // "1;0;-1;-1;". Cutting at the first ";-1" leaves the "1;0" of the table.
      if (!TVtMapTree::IsLeaf(row)) address = address.substr(0, address.find(";-1"));
      EXPECT_EQ(address, r.Address) << c.Name << " row " << i;
      EXPECT_EQ(map.GetExists2(row, fsLeft), r.Left) << c.Name << " row " << i;
      EXPECT_EQ(map.GetExists2(row, fsRight), r.Right) << c.Name << " row " << i;
      if (TVtMapTree::IsLeaf(row)) {
        EXPECT_EQ(map.ValData(row).Mod, r.Mod) << c.Name << " row " << i;
        keyMods.Include(r.Mod);
      }
      EXPECT_TRUE(TVtMapTree::Visible(row)) << c.Name << " row " << i;
    }
    EXPECT_EQ(map.GetMods(map.Root(), false), keyMods) << c.Name;
    EXPECT_EQ(static_cast<int>(session->GetCompareStatus(false)), static_cast<int>(c.Status)) << c.Name;
  }
}

// A stream that ends before its size, or cannot be read, fails the map job
// with its error: the row never counts as equal.
TEST_F(TTagSessionTest, AStreamThatEndsEarlyOrFailsFailsTheMapJob)
{
  // Equal sizes force the bytes to be compared, and 4000 is far beyond the end of these files. Two
  // streams that stop early at the same place would look alike if the missing bytes were ignored,
  // so an error is expected. An empty Error stands for a case that must succeed.
  struct TCase {
    const char* Name;
    std::string Left, Right, Error;
  } cases[] = {
      {"past the end on both sides", "1|0|5||size|0|4000\n", "1|0|5||size|0|4000\n", "Stream read error"},
      {"past the end on one side", "1|0|5||size|0|20\n", "1|0|5||size|0|4000\n", ""},
      {"a failing stream", "1|0|5||fail|0|4\n", "1|0|5||size|0|4\n", "The test stream cannot be read"},
  };
  for (const TCase& c : cases) {
    auto session = Run(c.Left, c.Right);
    if (c.Error.empty()) {
      // Sizes that differ decide without reading.
      EXPECT_EQ(session->JobStatus(), jcsSuccess) << c.Name;
      EXPECT_EQ(session->GetCompareStatus(false), fcsSigMod) << c.Name;
      continue;
    }
    EXPECT_EQ(session->JobStatus(), jcsError) << c.Name;
    EXPECT_NE(session->ChangesMessage().find(c.Error), std::string::npos) << c.Name << ": " << session->ChangesMessage();
    EXPECT_NE(session->GetCompareStatus(false), fcsNoMod) << c.Name;
  }
}

// ---------------------------------------------------------------------------
// Needs and jobs

TEST_F(TTagSessionTest, JobsAreTheSidesThenTheMapWithStrongDependencies)
{
  TTagTestSession session;
  session.SetSpecs(fsLeft, File("l.tags", "1|0|0||str|a\n"));
  session.SetSpecs(fsRight, File("r.tags", "1|0|0||str|a\n"));
  TJobContext context(nullptr);
  // The needs have to be worked out first, as the jobs are made from them.
  session.NeedsChanged();
  session.JobsCreate(&context, {});
  std::vector<std::string> names;
  for (std::int32_t i = 0; i < context.JobCount(); ++i) names.push_back(context.Jobs(i)->InfoString());
  EXPECT_EQ(names, (std::vector<std::string>{"TTagTestSession.Con.ProcessChanges - 0",
                                             "TTagTestSession.Con.ProcessChanges - 1",
                                             "TTagTestSession.Map.ProcessNeeds"}));
  ASSERT_EQ(context.JobCount(), 3);
  // The map's job compares the tags of both sides, so it must stay blocked until their jobs have
  // ended.
  EXPECT_TRUE(context.Jobs(2)->IsBlocked());
  // Only the list of jobs matters here. The context is cancelled before it runs and waited for, so
  // no job is left when it and the session go out of scope.
  context.Cancel();
  context.Run();
  context.WaitFor();
}

TEST_F(TTagSessionTest, AFailingSideLeavesTheMapUnbuilt)
{
  TTagTestSession session;
  session.SetSpecs(fsLeft, Folder.File("missing.tags"));
  session.SetSpecs(fsRight, File("r.tags", "1|0|0||str|a\n"));
  ASSERT_TRUE(FileTestRun(session));
  EXPECT_EQ(session.GetAllJobStatus(), jcsError);
  // The need stays set when a side fails, so the map still counts as unbuilt and not as a finished
  // map without rows.
  EXPECT_TRUE(session.Map().Needs().Contains(TTagMapNeed::needMapItems));
  EXPECT_EQ(TVtMapTree::ChildCount(session.Map().Root()), 0);
  // Without a map there is no verdict: one missing side must not pass for a difference or for
  // equality.
  EXPECT_EQ(session.GetCompareStatus(false), fcsUnknownMod);
}

TEST_F(TTagSessionTest, TextPastedAsASideIsUnsupported)
{
  TTagTestSession session;
  // InitText and InitHex get the same characters in this test; what differs is whether the side
  // counts as text or as bytes.
  session.GetCon(fsLeft)->InitText("1|0|0||str|a\n", "pasted");
  session.SetSpecs(fsRight, File("r.tags", "1|0|0||str|a\n"));
  ASSERT_TRUE(FileTestRun(session));
  EXPECT_EQ(session.GetCon(fsLeft)->ErrorMsg(), "Unsupported Type");
  // Bytes pasted as a side are read.
  session.GetCon(fsLeft)->InitHex("1|0|0||str|a\n", nullptr, "pasted");
  ASSERT_TRUE(FileTestRun(session));
  EXPECT_EQ(session.GetCon(fsLeft)->ErrorMsg(), "");
  // The tags agree, but the verdict is fcsNoMod and not the fcsBinaryNoMod that two files of equal
  // bytes get.
  EXPECT_EQ(session.GetCompareStatus(false), fcsNoMod);
}

TEST_F(TTagSessionTest, RulesReclassifyInPlaceAndInsigIgnoredOnlyRepaints)
{
  // Gives six rows: key 1 at index 0, its values 1.1, 1.2 and 1.3 at 1 to 3, key 2 at 4 and its
  // value at 5. 1.1 differs in its text, 1.2 only in white space and case, and the others are
  // equal.
  auto session = Run("1|0|1||str|Canon\n1|0|2||str|a b\n1|0|3||str|x\n2|0|0||str|q\n",
                     "1|0|1||str|Nikon\n1|0|2||str|AB\n1|0|3||str|x\n2|0|0||str|q\n");
  TTagMapTree& map = session->Map();
  const std::vector<PVtNode> before = Rows(map);
  ASSERT_EQ(before.size(), 6u);
  int stored = 0;
  std::vector<std::pair<int, int>> ranges;
  // The handler is a function without captures, so the counter reaches it as the object pointer.
  session->OnStorePos = TNotifyEvent{[](void* Object, void*) { ++*static_cast<int*>(Object); }, &stored};
  // Keeps the row ranges reported as changed, in the order they arrive.
  struct TRecorder {
    std::vector<std::pair<int, int>>* Ranges;
    void Changed(void*, std::int32_t First, std::int32_t Last) { Ranges->emplace_back(First, Last); }
  } recorder{&ranges};
  map.OnRangeChanged.Add(VtMethod<&TRecorder::Changed>(&recorder));

  // The rows of 1.1 turn unimportant: no row goes or comes, no view position
  // is stored.
  const PVtNode canon = before[1];
  EXPECT_EQ(map.ValData(canon).Mod, modSigDiff);
  // Set through a row, but the change is one of the rules: it holds for tag 1.1 as a whole and
  // takes effect with the next run.
  map.SetIsSig(canon, false);
  ASSERT_TRUE(FileTestRun(*session));
  // The same node pointers in the same order prove that the rows were classified anew where they
  // are and not rebuilt.
  EXPECT_EQ(Rows(map), before);
  EXPECT_EQ(stored, 0);
  EXPECT_EQ(map.ValData(canon).Mod, modInsigDiff);
  EXPECT_EQ(map.ValData(before[2]).Mod, modInsigDiff);
  EXPECT_EQ(map.ValData(before[3]).Mod, modNo);
  EXPECT_EQ(session->GetCompareStatus(false), fcsInsigMod);
  // The changed row and its key row were repainted.
  EXPECT_NE(std::find(ranges.begin(), ranges.end(), std::pair(map.VisibleIndex(canon), map.VisibleIndex(canon))),
            ranges.end());

  // Ignoring unimportant differences repaints exactly the rows that show
  // only such differences (1.1, 1.2 and their key row), then every row.
  std::vector<TFileMod> mods;
  for (PVtNode row : before)
    if (TVtMapTree::IsLeaf(row)) mods.push_back(map.ValData(row).Mod);
  ranges.clear();
  session->GetState().SetInsigIgnored(true);
  ASSERT_TRUE(FileTestRun(*session));
  EXPECT_EQ(Rows(map), before);
  const int last = map.VisibleCount() - 1;
  std::set<int> single;
  // A range of one row is a repaint of that row; the range from 0 to the last row is the full
  // repaint and is kept out, so the set holds only the rows picked one by one.
  for (const auto& [first, lastRow] : ranges)
    if (first == lastRow && !(first == 0 && lastRow == last)) single.insert(first);
  EXPECT_EQ(single, (std::set<int>{map.VisibleIndex(before[0]), map.VisibleIndex(before[1]),
                                   map.VisibleIndex(before[2])}));
  EXPECT_NE(std::find(ranges.begin(), ranges.end(), std::pair(0, last)), ranges.end());
  std::vector<TFileMod> after;
  for (PVtNode row : before)
    if (TVtMapTree::IsLeaf(row)) after.push_back(map.ValData(row).Mod);
  // Ignoring a difference changes what is shown, not what is stored: the rows keep their
  // modInsigDiff, and turning the option off needs no new comparison of values.
  EXPECT_EQ(after, mods);
  // This status takes the ignored differences into account, whereas GetCompareStatus(false) gave
  // fcsInsigMod for the same rows before.
  EXPECT_EQ(session->GetCompareStatus2(), fcsNoMod);
  // Both handlers point to locals that are destroyed before the session, so they are detached
  // first. Remove needs the same method and object as Add.
  map.OnRangeChanged.Remove(VtMethod<&TRecorder::Changed>(&recorder));
  session->OnStorePos = {};
}

TEST_F(TTagSessionTest, AReloadRealignsAndSwapTwiceRestoresEveryRow)
{
  // Key 1 is on the left alone, key 2 on both sides with different values, and key 3 on the right
  // alone, so a swap has each kind of row to turn round.
  auto session = Run("1|0|0||str|a\n2|0|1||str|b\n", "2|0|1||str|c\n3|0|0||str|d\n");
  TTagMapTree& map = session->Map();
  std::vector<std::pair<PTagConNode, PTagConNode>> nodes;
  std::vector<TFileMods> mods;
  for (PVtNode row : Rows(map)) {
    nodes.emplace_back(map.GetConNode(row, fsLeft), map.GetConNode(row, fsRight));
    mods.push_back(map.GetMods(row, false));
  }
  session->Swap();
  // Checked without a run in between: Swap exchanges the sides of the existing rows at once, and
  // the tag nodes themselves stay the same objects.
  EXPECT_EQ(map.GetConNode(Rows(map)[0], fsRight), nodes[0].first);
  // The value row that was modSigLeft must change its state along with its side.
  EXPECT_EQ(map.GetMods(Rows(map)[1], false), TFileMods{modSigRight});
  session->Swap();
  std::size_t i = 0;
  for (PVtNode row : Rows(map)) {
    EXPECT_EQ(std::pair(map.GetConNode(row, fsLeft), map.GetConNode(row, fsRight)), nodes[i]) << i;
    EXPECT_EQ(map.GetMods(row, false), mods[i]) << i;
    ++i;
  }

  int stored = 0;
  session->OnStorePos = TNotifyEvent{[](void* Object, void*) { ++*static_cast<int*>(Object); }, &stored};
  // Makes the right file equal to the left one under the same name. The spec does not change, so
  // the reload has to be asked for.
  WriteTestFile(session->GetSpecs(fsRight), "1|0|0||str|a\n2|0|1||str|b\n");
  session->ConReload(fsRight);
  ASSERT_TRUE(FileTestRun(*session));
  // A rebuild replaces the rows, so the view position is stored, once for the whole reload; a
  // change of rules stores none.
  EXPECT_EQ(stored, 1);
  EXPECT_EQ(Rows(map).size(), 4u);
  EXPECT_EQ(session->GetCompareStatus(false), fcsBinaryNoMod);
  session->OnStorePos = {};
}

// Rules changed and sides reloaded while the content and map jobs run: each
// change waits for the jobs it cancels, and the last run gives the rows of the
// last files and rules (the thread checker watches the rest).
TEST_F(TTagSessionTest, ChangesWhileJobsRunEndInTheLastState)
{
  // 4 keys with 10 value tags and 20 identifiers each make 800 lines a side, so that jobs may
  // still be at work when the next change comes.
  std::string left, right;
  for (int k = 0; k < 4; ++k)
    for (int v = 0; v < 10; ++v)
      for (int d = 0; d < 20; ++d) {
        const std::string line = std::to_string(k) + "|0|" + std::to_string(v) + "|id" + std::to_string(d) + "|str|";
        left += line + "Value " + std::to_string(d) + "\n";
        // "Value 5" against "value5" differs only in case and white space, which is unimportant.
        // Under tag 3 the number is one higher, "Value 0" against "value1", so those rows alone
        // hold an important difference.
        right += line + "value" + std::to_string(d + (v == 3)) + "\n";
      }
  auto session = std::make_unique<TTagTestSession>();
  session->SetSpecs(fsLeft, File("big-left.tags", left));
  session->SetSpecs(fsRight, File("big-right.tags", right));
  for (int round = 0; round < 12; ++round) {
    session->ProcessChanges();
    // The condition is false at each call, so the loop runs until its time is up. The time changes
    // with the round, which lets the next change meet the jobs at different stages.
    VtRunMainLoopUntil([] { return false; }, round % 3);
    // Even rounds visit the keys 0, 1, 2, 3, 0, 1 and set tag 3 to unimportant for key 1 only.
    // Repeating a key sets the same value again, so the final rules do not depend on timing. Odd
    // rounds reload the left and the right side in turn.
    if (round % 2 == 0) session->GetRules().SetSigs(round / 2 % 4, 3, round / 2 % 4 != 1);
    else session->ConReload(round % 4 == 1 ? fsLeft : fsRight);
    // Happens in rounds 0, 5 and 10, an odd number of times, which is why the option is set
    // outright after the loop.
    if (round % 5 == 0) session->GetState().SetInsigIgnored(!session->GetState().InsigIgnored());
  }
  session->GetState().SetInsigIgnored(false);
  ASSERT_TRUE(FileTestRun(*session));
  ASSERT_EQ(session->JobStatus(), jcsSuccess);
  TTagMapTree& map = session->Map();
  // Four key rows and 800 value rows: no row is lost or doubled by the cancelled runs.
  EXPECT_EQ(Rows(map).size(), 4u + 4 * 10 * 20);
  // Tag 3 of key 1 stays unimportant, those of the others important.
  for (int k = 0; k < 4; ++k) {
    PVtNode row = map.NodeOfEx(fsLeft, k, 0, 3, 0, "id0");
    ASSERT_NE(row, nullptr) << k;
    EXPECT_EQ(map.ValData(row).Mod, k == 1 ? modInsigDiff : modSigDiff) << k;
  }
  EXPECT_EQ(session->GetCompareStatus(false), fcsSigMod);
}

// A run without a view: the verdict and its exit code, or the side that could
// not be read.
TEST_F(TTagSessionTest, AViewlessRunGivesTheVerdictOrTheSideError)
{
  TTagTestSession session;
  session.SetSpecs(fsLeft, File("g-left.tags", "1|0|0||str|a\n"));
  session.SetSpecs(fsRight, File("g-right.tags", "1|0|0||str|b\n"));
  // The context outlives the jobs that the reads make in it.
  TJobContext* context = NewContext();
  std::string error;
  // Does the whole comparison within the call: the verdict can be asked for at once, with no
  // separate run of the jobs.
  ASSERT_TRUE(session.Generate(context, genCompareFull, error)) << error;
  EXPECT_EQ(session.GetCompareStatus(false), fcsSigMod);
  EXPECT_EQ(session.ExitCode(), FileExitCode(fcsSigMod));

  // The same session is used again after a success, so the earlier verdict must not hide the new
  // failure. The error has to name the file.
  session.SetSpecs(fsRight, Folder.File("missing.tags"));
  EXPECT_FALSE(session.Generate(context, genCompareFull, error));
  EXPECT_NE(error.find("missing.tags"), std::string::npos) << error;
}

// Text pasted anew over a side that was read drops the rows that showed its
// tags before they go.
TEST_F(TTagSessionTest, ASideReadAgainDropsItsRowsFirst)
{
  auto session = Run("1|0|0||str|a\n", "1|0|0||str|a\n");
  TTagMapTree& map = session->Map();
  ASSERT_EQ(TVtMapTree::ChildCount(map.Root()), 1);
  TTagContent* left = session->GetCon(fsLeft);
  // Marks the side as having to be read again; NeedsChanged then acts on it.
  left->SetNeeds(1, true);
  left->NeedsChanged();
  // No job has run yet, so the tree and the rows are both emptied within NeedsChanged. Rows refer
  // to tag nodes of the side, and any row that outlived them would point to freed memory.
  EXPECT_EQ(left->Root()->GetKeyCount(), 0);
  EXPECT_EQ(TVtMapTree::ChildCount(map.Root()), 0);
  ASSERT_TRUE(FileTestRun(*session));
  EXPECT_EQ(TVtMapTree::ChildCount(map.Root()), 1);
}

// A side whose format converts on load is read from the converter's output
// in a temporary file of its own, from a file or from pasted bytes; the
// source stays as it was and the temporary file goes with the side.
TEST_F(TTagSessionTest, ALoadConversionIsReadFromItsTemporaryFile)
{
  TTagTestConvertSession session;
  const std::string left = File("conv-left.tags", "1|0|0||str|Nikon\n");
  session.SetSpecs(fsLeft, left);
  session.SetSpecs(fsRight, File("conv-right.tags", "1|0|0||str|Canon\n"));
  ASSERT_TRUE(FileTestRun(session));
  EXPECT_EQ(session.GetCompareStatus(false), fcsSigMod);
  // Until a conversion is set, the format leaves the side to be read straight from its file.
  EXPECT_FALSE(session.GetCon(fsLeft)->LocalIsTemp());

  // A new spec reopens the side's format: the conversion is set after it.
  const auto convert = [&session](const std::string& CmdLine) {
    // The cast gives null if the side's format is of another class. The assertion then leaves only
    // this lambda, and the test goes on with the failure recorded.
    auto* format = dynamic_cast<TConvertFileFormat*>(session.GetFormats(fsLeft));
    ASSERT_NE(format, nullptr);
    format->SetConvertKindInt(static_cast<std::int32_t>(TConvertKind::convertApp));
    format->SetConvertLoadApp(CmdLine);
  };
  // %s stands for the source file and %t for the output file. As sh -c takes the first argument
  // after the script as $0, the script reads from "$0" and writes to "$1".
  const std::string sed = "sh -c 'sed s/Nikon/Canon/ \"$0\" > \"$1\"' %s %t";
  convert(sed);
  ASSERT_TRUE(FileTestRun(session));
  TTagContent& con = *session.GetCon(fsLeft);
  EXPECT_EQ(con.ErrorMsg(), "");
  EXPECT_TRUE(con.LocalIsTemp());
  EXPECT_TRUE(con.Converted());
  EXPECT_NE(con.LocalSpec(), left);
  // The temporary file keeps the extension of the source.
  EXPECT_TRUE(con.LocalSpec().ends_with(".tags")) << con.LocalSpec();
  EXPECT_EQ(ReadTestFile(con.LocalSpec()), "1|0|0||str|Canon\n");
  // The converter's output differs from the source, so this would show a conversion written over
  // the user's file.
  EXPECT_EQ(ReadTestFile(left), "1|0|0||str|Nikon\n");
  EXPECT_EQ(session.GetCompareStatus(false), fcsNoMod);

  // Pasted bytes go to the converter through a temporary file.
  const std::string converted = con.LocalSpec();
  con.InitHex("1|0|0||str|Nikon\n", nullptr, "pasted");
  // Looked at before the next run: the old temporary file goes as soon as the side gets new
  // content, not when the new conversion is done.
  EXPECT_FALSE(VtFileExists(converted));
  convert(sed);
  ASSERT_TRUE(FileTestRun(session));
  EXPECT_EQ(con.ErrorMsg(), "");
  EXPECT_TRUE(con.LocalIsTemp());
  EXPECT_EQ(session.GetCompareStatus(false), fcsNoMod);
  const std::string pasted = con.LocalSpec();
  EXPECT_TRUE(VtFileExists(pasted));

  // A converter that fails fails the side.
  convert("false %s %t");
  ASSERT_TRUE(FileTestRun(session));
  EXPECT_EQ(con.ErrorMsg(), "Conversion Error");
  // The failed conversion leaves no output of the previous one behind, so old content cannot be
  // taken for the new.
  EXPECT_FALSE(VtFileExists(pasted));
}

// ---------------------------------------------------------------------------
// Row queries

TEST_F(TTagSessionTest, LongNamesFindTheirRowsOnBothSides)
{
  auto session = Run("1|0|0||str|a\n1|0|0||str|a\n1|2|3|id;x|str|b\n3|0|9|z|int|1\n",
                     "1|0|0||str|a\n1|2|3|id;x|str|c\n2|0|0||int|2\n");
  TTagMapTree& map = session->Map();
  // Counts the names that were looked up, so that the test cannot pass by skipping its rows. The
  // two files give eleven; the check below asks for at least ten.
  int found = 0;
  for (PVtNode row : Rows(map))
    for (TFile2Side side : {fsLeft, fsRight}) {
      if (!map.GetExists2(row, side)) continue;
      const std::string name = map.GetConLongNames(row, side);
      // An identifier holding ";" is cut there, so its row is not found.
      if (name.find("id;x") != std::string::npos) continue;
      EXPECT_EQ(map.NodeOf(side, name), row) << name;
      ++found;
    }
  EXPECT_GE(found, 10);
  // A key row has no value tag and no repeat number; both are written as -1, with an empty
  // identifier at the end.
  EXPECT_EQ(map.GetConLongNames(Rows(map)[0], fsLeft), "1;0;-1;-1;");
  // The first difference: the left-only repeat (expanded key rows and same
  // rows are passed over); after the last one nothing.
  PVtNode diff = map.NextDiffItem(true, nullptr);
  ASSERT_NE(diff, nullptr);
  EXPECT_EQ(map.GetConLongNames(diff, fsLeft), "1;0;0;1;");
  PVtNode last = nullptr;
  // Walks on from each difference to the next until none is left, which keeps the last one for the
  // check.
  for (PVtNode node = diff; node; node = map.NextDiffItem(true, node)) last = node;
  EXPECT_EQ(map.GetConLongNames(last, fsLeft), "3;0;9;0;z");
  // Going backwards from the first difference finds nothing: the search does not wrap round to the
  // end.
  EXPECT_EQ(map.NextDiffItem(false, diff), nullptr);
  // Without a view every tag of the rules' table.
  EXPECT_EQ(map.GetKeyTags().count(), 4u);
  // Key 2 has one value in the files, yet ten tags are given, since they come from the table's
  // highest tag 9 and not from the rows.
  EXPECT_EQ(map.GetValTags(2).count(), 10u);
  // Each name breaks one rule: missing fields or the last ";", signs, spaces or hex digits in a
  // number, tags above 255, a repeat number too large for an integer, or a repeat number without a
  // value tag. Such a name must find nothing; a tag cut down to a byte could hit some other row.
  for (const char* bad : {"", "1;0", "x;0;-1;-1;", "1;0;-1;-1", "256;0;-1;-1;", "1;0;0;99999999999;", "1;0;0;-1;",
                          "1;0;-1;0;", "1 ;0;-1;-1;", "1;0;0;0x1;", "-1;0;-1;-1;", "1;0;300;0;"})
    EXPECT_EQ(map.NodeOf(fsLeft, bad), nullptr) << bad;
}

TEST_F(TTagSessionTest, HexAndSegmentsOfValues)
{
  // Two digits make a byte, so these are 99 and 100 bytes, just below and exactly at the size from
  // which GetHex answers true.
  const std::string bytes99(198, 'A'), bytes100(200, 'B');
  auto session = Run("1|0|0||bytes|" + bytes99 + "\n1|0|1||bytes|" + bytes100 + "\n1|0|2||size|0|4\n" +
                         "1|0|3||strex|ab|0102\n1|0|4||int|5\n",
                     "1|0|3||strex|ac|0103\n1|0|4||int|6\n");
  TTagMapTree& map = session->Map();
  const auto row = [&](int ValTag) { return map.NodeOfEx(fsLeft, 1, 0, ValTag, 0, ""); };
  TVtBytes bytes;
  TStream* stream = nullptr;
  std::string caption;
  // A false answer for a short value still fills in its bytes.
  EXPECT_FALSE(map.GetHex(row(0), fsLeft, bytes, stream, caption));
  EXPECT_EQ(bytes.size(), 99u);
  EXPECT_TRUE(map.GetHex(row(1), fsLeft, bytes, stream, caption));
  EXPECT_EQ(bytes.size(), 100u);
  EXPECT_EQ(caption, session->GetSpecs(fsLeft) + "/Group 1/Tag 1.1");
  // A size tag is answered with the content's own stream and not with a copy of its bytes.
  EXPECT_TRUE(map.GetHex(row(2), fsLeft, bytes, stream, caption));
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->Size(), 4);
  // The tag is on the left side only, so the right side of the same row has nothing to show.
  EXPECT_FALSE(map.GetHex(row(2), fsRight, bytes, stream, caption));

  // A stream of its own for a new comparison: the content keeps its stream
  // and its position; a short value gives none.
  stream->SetPosition(3);
  std::unique_ptr<TStream> own = map.GetHexStream(row(2), fsLeft, caption);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own.get(), stream);
  EXPECT_EQ(own->Size(), 4);
  EXPECT_EQ(own->Position(), 0);
  EXPECT_EQ(stream->Position(), 3);
  // A value held in memory is given as a stream too, so the caller need not tell the two sources
  // apart.
  own = map.GetHexStream(row(1), fsLeft, caption);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->Size(), 100);
  EXPECT_EQ(map.GetHexStream(row(0), fsLeft, caption), nullptr);
  EXPECT_EQ(map.GetHexStream(row(2), fsRight, caption), nullptr);

  const TFileSegDynArray segs = map.GetSegs(row(3), fsLeft, false);
  std::string text;
  for (const TFileSeg& seg : segs) text += seg.Text;
  // The text's segments, then the raw bytes' hex segments; "!" marks a
  // difference.
  EXPECT_EQ(text, "(ab) 01 02 ");
  std::string marks;
  for (const TFileSeg& seg : segs) marks += seg.Text + (seg.Diff == diffSig ? "!" : "") + "|";
  // "(ab) 01 02 " is set against "(ac) 01 03 ": "b" and the byte 02 are marked, the parentheses
  // and 01 are not. The space after 02 is a segment of its own and shares the mark of the byte
  // before it.
  EXPECT_EQ(marks, "(a|b!|)| |01| |02!| !|");
  const TFileSegDynArray one = map.GetSegs(row(4), fsLeft, false);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].Text, "5");
  EXPECT_EQ(one[0].Diff, diffSig);
  // Here the text part is written as it is shown, but the bytes follow raw, without hex digits or
  // spaces.
  EXPECT_EQ(map.GetBytes(row(3), fsLeft), VtBytesConcat(VtBytesOf("(ab) "), TagTestHex("0102")));
  EXPECT_EQ(map.GetNames(row(3), fsLeft), "Tag 1.3");
}

// ---------------------------------------------------------------------------
// Rules and state

TEST(TagRulesTest, OnlyUnimportantEntriesAreStoredAndReadBack)
{
  TTagTestRules rules;
  EXPECT_TRUE(rules.GetSigs(2, 5));
  rules.SetSigs(2, 5, false);
  rules.SetSigs(0, 9, false);
  // The entry is important already, so setting it again must not cause it to be stored.
  rules.SetSigs(3, 3, true);
  TVtSettingsTree tree("junk");
  rules.SaveEx(&tree, false);
  EXPECT_NE(tree.ElementOf("K2V5"), nullptr);
  EXPECT_NE(tree.ElementOf("K0V9"), nullptr);
  EXPECT_EQ(tree.ElementOf("K3V3"), nullptr);
  EXPECT_EQ(tree.ElementOf("K1V1"), nullptr);
  TTagTestRules reread;
  reread.LoadEx(&tree);
  // Goes through the whole table: an entry missing from the settings has to be read as important,
  // not only the two stored ones as unimportant.
  for (int k = 0; k <= 3; ++k)
    for (int v = 0; v <= 9; ++v)
      EXPECT_EQ(reread.GetSigs(k, v), !((k == 2 && v == 5) || (k == 0 && v == 9))) << k << "." << v;
  // An identifier is added in parentheses; without one, and with a value tag of -1, the plain name
  // of the group is given.
  EXPECT_EQ(rules.Names(1, 2, "x"), "Tag 1.2 (x)");
  EXPECT_EQ(rules.Names(1, -1), "Group 1");
}

TEST(TagSessionStateTest, NameColWidthDefaultsTo200AndStaysPositive)
{
  TTagSessionState state;
  EXPECT_EQ(state.NameColWidth(), 200);
  EXPECT_EQ(state.DisplayFilter(), (TFileShowConditions{showNoMod, showLeftMod, showRightMod, showDiffMod}));
  // A width of 0 is raised to 1, not refused or replaced by the default.
  state.SetNameColWidth(0);
  EXPECT_EQ(state.NameColWidth(), 1);
  // Other than the default of 200, so the value read back below must have come from the settings
  // tree.
  state.SetNameColWidth(350);
  TVtSettingsTree tree("junk");
  state.SaveEx(&tree, false);
  TTagSessionState reread;
  reread.LoadEx(&tree);
  EXPECT_EQ(reread.NameColWidth(), 350);
}

}  // namespace
