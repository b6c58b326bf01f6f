// Line sessions: alignment settings, row snapshots, and the loading and
// saving of line sides on real files.
#include "DvLineSession.h"
#include "VtSettingsFiler.h"
#include "VtSettingsTree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>

// ---------------------------------------------------------------------------
// Alignment settings

TEST(TLineAlignDefTest, FixUpRaisesSmallTolerancesToOneAndNeverAlignDiffsDropsCloseness)
{
  struct TCase {
    std::int32_t Skew;
    bool Never, Closeness;
    std::int32_t WantSkew;
    bool WantCloseness;
  };
  const TCase cases[] = {
      {0, false, true, 1, true},    {1, false, true, 1, true},   {2, false, true, 2, true},
      {-7, false, false, 1, false}, {2000, true, true, 2000, false}, {0, true, false, 1, false},
  };
  for (const TCase& c : cases) {
    TLineAlignDef def{alignQuick, c.Never, c.Skew, c.Closeness};
    def.FixUp();
    EXPECT_EQ(def.SkewTolerance, c.WantSkew) << c.Skew;
    EXPECT_EQ(def.UseCloseness, c.WantCloseness) << c.Skew << " " << c.Never;
    EXPECT_EQ(def.NeverAlignDiffs, c.Never);
    EXPECT_EQ(def.AlignKind, alignQuick);
  }
}

TEST(TLineAlignDefTest, ReadsItsStoredDefaultsAndTheShortKeyFixesUp)
{
  TVtSettingsTree tree("junk");
  TVtSettingsFiler empty(&tree);
  TLineAlignDef def;
  def.Read(empty, false);
  EXPECT_EQ(def, (TLineAlignDef{alignSmart, false, 2000, true}));

  // Long-key form written and read back unchanged (no fixing up on either way).
  const TLineAlignDef odd{alignPatience, true, 0, true};
  {
    TVtSettingsFiler filer(&tree);
    odd.Write(filer, false);
  }
  EXPECT_NE(tree.ElementOf("AlignKind"), nullptr);
  EXPECT_EQ(tree.ElementOf("Kind"), nullptr);
  TVtSettingsFiler longReader(&tree);
  TLineAlignDef back;
  back.Read(longReader, false);
  EXPECT_EQ(back, odd);

  // The short key names the kind "Kind" and fixes up what it read.
  TVtSettingsTree shortTree("junk");
  {
    TVtSettingsFiler filer(&shortTree);
    odd.Write(filer, true);
  }
  EXPECT_EQ(shortTree.ElementOf("AlignKind"), nullptr);
  TVtSettingsFiler shortReader(&shortTree);
  back.Read(shortReader, true);
  EXPECT_EQ(back, (TLineAlignDef{alignPatience, true, 1, false}));

  // The stored defaults are left out.
  TVtSettingsTree defaults("junk");
  {
    TVtSettingsFiler filer(&defaults);
    TLineAlignDef{alignSmart, false, 2000, true}.Write(filer, false);
  }
  EXPECT_EQ(defaults.ChildCount(), 0);
}

TEST(TLineRulesTest, StartsUnalignedAnnouncesOnlyRealChangesAndRoundTrips)
{
  TLineRules rules;
  EXPECT_EQ(rules.AlignDef(), (TLineAlignDef{alignNone, false, 1, false}));

  // A definition that fixes up to the current one is no change.
  rules.SetAlignDef({alignNone, false, 0, false});
  EXPECT_FALSE(rules.Modified());
  rules.SetAlignDef({alignQuick, true, 0, true});
  EXPECT_TRUE(rules.Modified());
  EXPECT_EQ(rules.AlignDef(), (TLineAlignDef{alignQuick, true, 1, false}));

  TVtSettingsTree tree("junk");
  rules.SaveEx(&tree, false);
  TLineRules reread;
  reread.LoadEx(&tree);
  EXPECT_EQ(reread.AlignDef(), rules.AlignDef());
  EXPECT_TRUE(reread.Equals(rules));
}

// ---------------------------------------------------------------------------
// Row snapshots

namespace {
// Rows of an aligned sheet: the line index of each input side, -1 for none.
using TLineMapRows = std::vector<TLineMapList::TIndices>;

// What Restore reported, by (side, sheet, row).
using TLineMapRestored = std::map<std::tuple<int, std::int32_t, std::int32_t>, std::int32_t>;

TLineMapRestored LineMapRestore(const TLineMapList& Map, std::int32_t Sheet, std::int32_t Start, bool Swap)
{
  TLineMapRestored result;
  Map.Restore([&](TFileInSide Side, std::int32_t S, std::int32_t Row,
                  std::int32_t Index) { result[{Side, S, Row}] = Index; },
              Sheet, Start, Swap);
  return result;
}
}  // namespace

TEST(TLineMapListTest, StoresAndRestoresRowsAndSwapsLeftAndRight)
{
  // Rows 10 to 15 of sheet 3; the left side starts at line 4, the right at
  // 7, the center only from row 12 on.
  const TLineMapRows rows = {
      {4, 7, -1}, {5, -1, -1}, {6, 8, 0}, {-1, 9, 1}, {7, 10, -1}, {-1, -1, 2},
  };
  TLineMapList map;
  map.Add({99, 99, 99});  // Store starts afresh
  map.Store([&](TFileInSide Side, std::int32_t Sheet, std::int32_t Index) {
    EXPECT_EQ(Sheet, 3);
    return rows[static_cast<std::size_t>(Index - 10)][Side];
  }, 3, 10, 15);
  ASSERT_EQ(map.Count(), 6);
  EXPECT_EQ(map.First(fsLeft), 4);
  EXPECT_EQ(map.First(fsRight), 7);
  EXPECT_EQ(map.First(fsCenter), 0);
  EXPECT_TRUE(map.GetExists(3, fsRight));
  EXPECT_FALSE(map.GetExists(3, fsLeft));

  for (bool swap : {false, true}) {
    const TLineMapRestored restored = LineMapRestore(map, 5, 20, swap);
    ASSERT_EQ(restored.size(), 18u);
    for (std::int32_t r = 0; r < 6; ++r) {
      const auto& row = rows[static_cast<std::size_t>(r)];
      const int left = swap ? fsRight : fsLeft, right = swap ? fsLeft : fsRight;
      EXPECT_EQ(restored.at({left, 5, 20 + r}), row[fsLeft]) << swap << " row " << r;
      EXPECT_EQ(restored.at({right, 5, 20 + r}), row[fsRight]) << swap << " row " << r;
      EXPECT_EQ(restored.at({fsCenter, 5, 20 + r}), row[fsCenter]) << swap << " row " << r;
    }
  }

  map.Clear();
  EXPECT_EQ(map.Count(), 0);
  EXPECT_EQ(map.First(fsLeft), -1);
  EXPECT_TRUE(LineMapRestore(map, 0, 0, false).empty());
}

TEST(TLineMapListTest, EndOfFileRowsJoinTheirSide)
{
  TLineMapList map;
  map.Add({0, -1, -1});
  map.Add({1, -1, -1});
  // The right side is empty but for its end-of-file line, shown in row 1.
  map.UpdateEOF(1, 0, fsRight);
  map.UpdateEOF(1, 1, fsLeft);  // the left side keeps its first index
  EXPECT_EQ(map.First(fsRight), 0);
  EXPECT_EQ(map.First(fsLeft), 0);
  const TLineMapRestored restored = LineMapRestore(map, 0, 0, false);
  EXPECT_EQ(restored.at({fsRight, 0, 0}), -1);
  EXPECT_EQ(restored.at({fsRight, 0, 1}), 0);
  EXPECT_EQ(restored.at({fsLeft, 0, 1}), 1);
}
