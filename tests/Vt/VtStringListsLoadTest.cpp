/*
 * Checks how a string list reads text from streams and files: how bytes become lines, how a
 * byte-order mark selects the encoding, and what the list holds after a failed load. The stream
 * tests write bytes to memory and load them at once, while the file tests use a fixture whose
 * folder supplies the paths. Where old content matters, the list is filled first, so that an item
 * wrongly kept or lost shows up in the comparison.
 */
#include "VtStringLists.h"
#include "TestFiles.h"

#include "VtFileAPI.h"
#include "VtStreams.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

std::vector<std::string> Items(const TStringList& List)
{
  std::vector<std::string> items;
  for (int i = 0; i < List.Count(); ++i) items.push_back(List.Strings(i));
  return items;
}

void Fill(TStringList& List, const std::vector<std::string>& Items)
{
  for (const std::string& item : Items) List.Add(item);
}

struct TChangeCounter {
  int Changes = 0;
  void Changed(void*) { ++Changes; }
};

// UTF-16 little-endian with its byte-order mark.
std::string Utf16LE(std::u16string_view Text)
{
  std::string bytes{'\xFF', '\xFE'};
  for (char16_t unit : Text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

TEST(StringListsLoadStream, OneItemPerLineAfterTheLastEndingToo)
{
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::vector<std::string> Items;
  };
  // Literals are split before "e" because a hex escape takes in all hex digits that follow it.
  // Each line ending starts a further item, so "one\ntwo\n" gives three items and an empty stream
  // gives one.
  const std::vector<TCase> cases{
      {"two lines each ended by LF", "one\ntwo\n", {"one", "two", ""}},
      {"empty stream", "", {""}},
      {"last line without ending", "one\r\ntwo\rthree", {"one", "two", "three"}},
      {"empty lines kept", "\n\n", {"", "", ""}},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" "gr\xC3\xBC\xC3\x9F" "e\n", {"gr\xC3\xBC\xC3\x9F" "e", ""}},
      {"UTF-16 with its mark", Utf16LE(u"gr\u00FC\u00DFe\r\n\u65E5\u672C"), {"gr\xC3\xBC\xC3\x9F" "e", "\xE6\x97\xA5\xE6\x9C\xAC"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TVtStringList list;
    Fill(list, {"old", "content"});
    TChangeCounter counter;
    // Attached after Fill, so that the two Add calls are not counted.
    list.OnChange = VtMethod<&TChangeCounter::Changed>(&counter);
    TMemoryStream stream;
    stream.Write(c.Bytes.data(), static_cast<std::int64_t>(c.Bytes.size()));
    // Nothing rewinds the stream after Write, yet all bytes are expected, so the load must not
    // begin at the current position.
    list.LoadFromStream(stream);
    EXPECT_EQ(Items(list), c.Items);
    EXPECT_EQ(counter.Changes, 1);  // one update for the whole load
    EXPECT_EQ(list.UpdateCount(), 0);
  }
}

TEST(StringListsLoadStream, UndecodableLineRaisesAndKeepsTheLinesBefore)
{
  // Declared UTF-8 by its mark; the third line holds a byte that is no UTF-8.
  const std::string bytes = "\xEF\xBB\xBF" "one\ntwo\nth\xFF" "ree\nfour\n";
  TVtStringList list;
  Fill(list, {"old"});
  TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  EXPECT_THAT([&] { list.LoadFromStream(stream); }, ThrowsMessage<EVtException>(StrEq("")));
  // The old item is gone and the good lines are in: a decoding failure, unlike a failed open, does
  // not keep the previous content.
  EXPECT_EQ(Items(list), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(list.UpdateCount(), 0);
}

class StringListsLoadFile : public ::testing::Test {
protected:
  std::string WriteFile(const std::string& Name, const std::string& Bytes)
  {
    const std::string path = FFolder.File(Name);
    // Binary mode keeps the line endings as given. The temporary stream closes at the end of the
    // statement, so the file is complete before its path is returned.
    std::ofstream(path, std::ios::binary) << Bytes;
    return path;
  }

  TTestFolder FFolder;
};

TEST_F(StringListsLoadFile, LoadsTheLinesOfAFile)
{
  TVtStringList list;
  list.LoadFromFile(WriteFile("plain.txt", "alpha\nbeta\n"));
  EXPECT_EQ(Items(list), (std::vector<std::string>{"alpha", "beta", ""}));

  list.LoadFromFile(WriteFile("wide.txt", Utf16LE(u"caf\u00E9\n\u00C5sa")));
  EXPECT_EQ(Items(list), (std::vector<std::string>{"caf\xC3\xA9", "\xC3\x85sa"}));
}

TEST_F(StringListsLoadFile, MissingFileRaisesTheFileErrorAndKeepsTheContent)
{
  TVtStringList list;
  Fill(list, {"kept", "as it was"});
  EXPECT_THROW(list.LoadFromFile(FFolder.File("missing.txt")), EFOpenError);
  EXPECT_THROW(list.LoadFromFile(FFolder.Path()), EFOpenError);  // a folder
  EXPECT_EQ(Items(list), (std::vector<std::string>{"kept", "as it was"}));
}

TEST_F(StringListsLoadFile, ReadsBesideOtherReadersButNotBesideAnExclusiveHolder)
{
  const std::string path = WriteFile("shared.txt", "line");
  TVtStringList list;
  {
    TVtFileStream reader(path, fmOpenRead | fmShareDenyWrite);
    list.LoadFromFile(path);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"line"}));
  }
  // The reader must be closed by the end of its block, or its share mode would refuse this open
  // for writing.
  TVtFileStream holder(path, fmOpenReadWrite | fmShareExclusive);
  EXPECT_THROW(list.LoadFromFile(path), EFOpenError);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"line"}));
}

}  // namespace
