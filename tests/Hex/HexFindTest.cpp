// The hex search straight through each side's bytes: every occurrence of
// an exact pattern is found, in order and on its side, where it lies inside
// a read stretch, runs across the end of one, starts in the last bytes of
// the pair or overlaps another; bytes that only begin the pattern are not
// matches. Both with and without case folding, in rows of several widths.
#include "HexFind.h"
#include "HexTestSupport.h"

#include <random>
#include <utility>

namespace {

using THexFindHits = std::vector<std::pair<TFile2Side, std::int64_t>>;

THexFindHits FindAll(THexSession& Session, const std::string& Pattern, bool CaseSensitive, std::int64_t RowBytes)
{
  THexFind find;
  find.FindBytes.assign(Pattern.begin(), Pattern.end());
  find.CaseSensitive = CaseSensitive;
  THexSearch search(Session, find, true, 0, fsLeft, RowBytes);
  TFile2Side side = fsLeft;
  std::int64_t pos = 0;
  bool wrapped = false;
  THexFindHits hits;
  while (const std::int64_t len = search.Find(side, pos, wrapped)) {
    hits.emplace_back(side, pos);
    if (hits.size() > 100) break;
    pos += 1;
  }
  return hits;
}

}  // namespace

class HexFindTest : public THexTest {};

TEST_F(HexFindTest, ExactBytesFoundWhereverTheyLie)
{
  constexpr std::int64_t size = 5 * THexSearch::SliceSize + 123;
  std::string left(size, '\0'), right(size, '\0');
  std::mt19937 random(156);
  for (auto* text : {&left, &right})
    for (char& c : *text) c = static_cast<char>('a' + random() % 4);  // "abcd" only: many near misses
  const std::string pattern = "abcdQabcdQ";
  const auto plant = [&](std::string& Text, std::int64_t At) { Text.replace(At, pattern.size(), pattern); };
  // Across the end of the first stretch read (the search reads from its
  // start on), inside one, overlapping (the second copy starts at the
  // first's sixth byte).
  plant(left, THexSearch::SliceSize - 4);
  plant(left, 3 * THexSearch::SliceSize + 7);
  plant(right, 2 * THexSearch::SliceSize + 1000);
  plant(right, 2 * THexSearch::SliceSize + 1005);
  plant(right, size - static_cast<std::int64_t>(pattern.size()));
  // Bytes that begin the pattern at the very end: no match.
  left.replace(size - 6, 6, "abcdQa");
  auto session = Create(File("a.bin", left), File("b.bin", right), alignNone);
  ASSERT_EQ(Run(*session), jcsSuccess);
  const THexFindHits expected{{fsLeft, THexSearch::SliceSize - 4},
                              {fsRight, 2 * THexSearch::SliceSize + 1000},
                              {fsRight, 2 * THexSearch::SliceSize + 1005},
                              {fsLeft, 3 * THexSearch::SliceSize + 7},
                              {fsRight, size - static_cast<std::int64_t>(pattern.size())}};
  for (const std::int64_t rowBytes : {16, 7, 1})
    for (const bool caseSensitive : {true, false}) {
      SCOPED_TRACE(testing::Message() << "rows of " << rowBytes << (caseSensitive ? ", exact" : ", folded"));
      EXPECT_EQ(FindAll(*session, pattern, caseSensitive, rowBytes), expected);
    }
}
