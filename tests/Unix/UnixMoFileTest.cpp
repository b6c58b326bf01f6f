/*
 * Builds small message catalogues in memory and reads them through TMOFile, to check lookups, the
 * refusal of damaged data and loading from disk. MakeCatalogue produces a valid image, and PutWord
 * overwrites single words of a copy, so that a damaged case differs from a good one in one field.
 * The word offsets used by the damaged cases follow from the layout MakeCatalogue writes and must
 * change with it.
 */
#include "UnixMoFile.h"

#include "TestFiles.h"
#include "VtFileAPI.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using TEntries = std::vector<std::pair<std::string, std::string>>;

// A catalogue as msgfmt lays it out: header, the two tables, then the
// strings, each followed by a NUL. BigEndian writes every word swapped.
std::string MakeCatalogue(const TEntries& Entries, bool BigEndian = false)
{
  std::string out;
  // Emits four bytes, lowest first by default: 0x950412DE becomes DE 12 04 95, or 95 04 12 DE when
  // BigEndian is set.
  const auto word = [&](std::uint32_t W) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(W >> (BigEndian ? 24 - 8 * i : 8 * i));
  };
  const auto n = static_cast<std::uint32_t>(Entries.size());
  // The header has seven words of four bytes, so the first table starts at 28. A table entry is a
  // length and an offset, eight bytes; with two entries the second table starts at 44 and the
  // strings at 60.
  const std::uint32_t originals = 28;
  const std::uint32_t translations = originals + 8 * n;
  word(0x950412DE);
  word(0);
  word(n);
  word(originals);
  word(translations);
  // A hash table of size zero, that is none; its offset, the next word, points at the strings.
  word(0);
  word(translations + 8 * n);
  std::string strings;
  std::uint32_t at = translations + 8 * n;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> table;
  // The first pass collects the keys and the second the translations, so the one list holds both
  // tables in file order.
  for (int side = 0; side < 2; ++side) {
    for (const auto& [key, text] : Entries) {
      const std::string& s = side == 0 ? key : text;
      // The length leaves out the closing NUL, but the next offset has to step over it, hence the
      // extra one below.
      table.emplace_back(static_cast<std::uint32_t>(s.size()), at);
      strings += s;
      strings += '\0';
      at += static_cast<std::uint32_t>(s.size() + 1);
    }
  }
  for (const auto& [length, offset] : table) {
    word(length);
    word(offset);
  }
  return out + strings;
}

// Writes little-endian in place, so it fits catalogues made without BigEndian. Offset + 3 must lie
// inside Data.
void PutWord(std::string& Data, std::size_t Offset, std::uint32_t W)
{
  for (int i = 0; i < 4; ++i) Data[Offset + i] = static_cast<char>(W >> (8 * i));
}

// The plural entry has NULs inside, so its strings need explicit lengths: 4 + 1 + 5 = 10 and 5 + 1
// + 7 = 13. A plain literal would end at the first NUL.
const TEntries DemoEntries = {
    {"", "Content-Type: text/plain; charset=UTF-8\n"},
    {"tdemodialog.okbtn.caption", "Weiter"},
    {"untranslated", ""},
    {std::string("file\0files", 10), std::string("Datei\0Dateien", 13)},
    {"latin1", "\xE9t\xE9"},
};

TEST(MOFile, ReadsEntriesInEitherByteOrder)
{
  for (const bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    const TMOFile mo(MakeCatalogue(DemoEntries, bigEndian));
    EXPECT_EQ(mo.Translate("tdemodialog.okbtn.caption"), "Weiter");
    EXPECT_EQ(mo.Translate("file"), "Datei");  // a plural entry by its singular, first form
    // The header, an empty translation, a text that is not UTF-8, a missing key.
    EXPECT_EQ(mo.Translate(""), "");
    EXPECT_EQ(mo.Translate("untranslated"), "");
    EXPECT_EQ(mo.Translate("latin1"), "");
    EXPECT_EQ(mo.Translate("TDemoDialog.OkBtn.Caption"), "");  // keys are exact
    // Two of the five entries count, the caption and the plural one.
    EXPECT_EQ(mo.Count(), 2u);
  }
}

TEST(MOFile, DamagedCataloguesAreRefused)
{
  // This image is 72 bytes long: tables at 28 and 44, strings from 60. The offsets patched below
  // are worked out from that.
  const std::string good = MakeCatalogue({{"a.b", "c"}, {"d.e", "f"}});
  struct TCase {
    const char* Name;
    std::string Data;
  };
  std::vector<TCase> cases = {
      {"empty", ""},
      {"header cut", good.substr(0, 27)},
      {"strings cut", good.substr(0, good.size() - 3)},
      {"garbage", std::string(200, 'x')},
  };
  const auto patched = [&](const char* Name, std::size_t Offset, std::uint32_t W) {
    std::string data = good;
    PutWord(data, Offset, W);
    cases.push_back({Name, std::move(data)});
  };
  patched("magic", 0, 0x950412DF);
  patched("revision 2", 4, 0x00020000);
  patched("count past the end", 8, 0x10000000);
  // Times eight and plus 28, this count wraps to 20 in 32 bits, which would look like a place
  // inside the file.
  patched("count overflowing", 8, 0xFFFFFFFF);
  // Adding the table's 16 bytes wraps to 0 in 32 bits, so an end check in that width would let it
  // through.
  patched("originals past the end", 12, 0xFFFFFFF0);
  patched("translations past the end", 16, static_cast<std::uint32_t>(good.size()) - 4);
  patched("string offset past the end", 28 + 4, 0xFFFFFFFF);
  patched("string length past the end", 28, 0x7FFFFFFF);
  // 28 + 16 + 8 = 52 is the length of the second translation, whose text starts near the end of
  // the file.
  patched("translation length past the end", 28 + 16 + 8, static_cast<std::uint32_t>(good.size()));
  for (const TCase& c : cases) {
    EXPECT_THROW(TMOFile{c.Data}, EMOFileError) << c.Name;
  }
  // The unpatched image still loads, so the refusals above come from the patches.
  EXPECT_EQ(TMOFile(good).Translate("d.e"), "f");
}

TEST(MOFile, LoadFromFileChecksTheFile)
{
  TTestFolder folder;
  WriteTestFile(folder.File("good.mo"), MakeCatalogue({{"a.b", "c"}}));
  EXPECT_EQ(TMOFile::LoadFromFile(folder.File("good.mo"))->Translate("a.b"), "c");
  EXPECT_THROW(TMOFile::LoadFromFile(folder.File("missing.mo")), EFOpenError);
  EXPECT_THROW(TMOFile::LoadFromFile(folder.Path()), EMOFileError);  // a folder
  // Refused by its size before anything is read (a sparse file).
  const std::string huge = folder.File("huge.mo");
  WriteTestFile(huge, MakeCatalogue({{"a.b", "c"}}));
  // Growing the file leaves the valid catalogue at its start, so its size is the one reason to
  // refuse it.
  ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(MOFileMaxSize + 1)), 0);
  EXPECT_THROW(TMOFile::LoadFromFile(huge), EMOFileError);
}

}  // namespace
