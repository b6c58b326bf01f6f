/*
 * Checks that the view and find states of text sessions keep their values, write the right keys to
 * the settings file and report their changes. Storage tests run on a fixture that points the
 * settings directory at a folder of its own; they change a state, save it, replace the global
 * store and compare what the new store loads with a snapshot taken earlier. StoredKeys reads the
 * file itself, so a key is checked apart from the code that loads it. The other tests build states
 * directly and need no store. Several loops and expected numbers rely on the property indexes
 * staying contiguous and in their present order.
 */
#include "TextViewStates.h"

#include "../TestFiles.h"
#include "DvVersion.h"
#include "VtGraphics.h"
#include "VtSettingsTree.h"
#include "VtSysUtils.h"
#include "VtXML.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// A settings folder of the test's own with a state store over it.
class TTextViewStatesTest : public testing::Test {
protected:
  // Folder is a member, so it exists before this body runs. The settings directory has to be set
  // before Reload, because the store loads its state file there.
  TTextViewStatesTest()
  {
    // The setting is global to the process, which is why the destructor has to undo it.
    DvSetSettingsDir(Folder.Path());
    Reload();
  }
  // Runs before Folder is destroyed, so the store is gone while its directory still exists and the
  // next test starts with neither.
  ~TTextViewStatesTest() override
  {
    StateManager.reset();
    DvSetSettingsDir({});
  }

  // A new store reads the state file, as at the next start.
  void Reload()
  {
    // Replaces the global store. Fetch states through Instance again after this call; a reference
    // taken earlier belongs to the previous store.
    StateManager = std::make_unique<TStateManager>();
    // ASSERT returns from the function it stands in, which needs a void function; a constructor
    // could not hold it. A failure here ends Reload but not its caller.
    ASSERT_EQ(StateManager->LoadGlobal(), "");
  }

  // The names of the elements the state file holds under the class's element.
  std::vector<std::string> StoredKeys(std::string_view ClassName) const
  {
    // The tree is built with the root id of the state settings and filled from the file on disk,
    // so changes that are only in memory do not show up.
    TVtSettingsTree tree(std::string(DvSettingsRootId(skState)));
    tree.LoadFromFile(StateManager->GetFileName());
    std::vector<std::string> keys;
    // GetNodes counts attributes first and child elements after them, so the loop starts past the
    // attributes: with 2 attributes and 3 children it visits 2, 3 and 4. A class without an
    // element gives an empty list.
    if (TVtXMLElement* node = tree.ElementOf(ClassName))
      for (int i = node->GetAttrCount(); i < node->GetAttrCount() + node->GetChildCount(); ++i)
        keys.push_back(node->GetNodes(i)->GetId());
    return keys;
  }

  TTestFolder Folder;
};

using TValues = std::map<std::string, std::string>;

// Every value a text view state has, by key.
TValues ValuesOf(const TTextViewState& S)
{
  // The map keys are spelled like the stored element names, which lets a test pick values by the
  // keys found in the file. A stored key missing here would make changed.at throw in
  // EachKindStoresItsOwnKeys.
  TValues v;
  const auto list = [](const TVtMRUStringList& L) { return L.Text(); };
  v["LeftMRUSpecs"] = list(S.GetFileMRUSpecs(fsLeft));
  v["RightMRUSpecs"] = list(S.GetFileMRUSpecs(fsRight));
  v["CenterMRUSpecs"] = list(S.GetFileMRUSpecs(fsCenter));
  v["OutputMRUSpecs"] = list(S.GetFileMRUSpecs(fsOutput));
  v["MRUFonts"] = list(S.MRUFonts());
  v["ShowToolbar"] = std::to_string(S.ShowToolbar());
  v["OverUnder"] = std::to_string(S.OverUnder());
  v["ShowSpecInfo"] = std::to_string(S.ShowSpecInfo());
  v["ShowWS"] = std::to_string(S.ShowWS());
  // Listed by hand: a flag without a row here is left out of every snapshot comparison.
  const std::pair<const char*, std::int32_t> flags[] = {
      {"AlignDetails", TTextViewState::ipAlignDetails},   {"HexDetails", TTextViewState::ipHexDetails},
      {"OutputWindow", TTextViewState::ipOutputWindow},   {"Overwriting", TTextViewState::ipOverwriting},
      {"ShowCenter", TTextViewState::ipShowCenter},       {"ShowDetails", TTextViewState::ipShowDetails},
      {"ShowDetailsWS", TTextViewState::ipShowDetailsWS}, {"ShowItemNum", TTextViewState::ipShowItemNum},
      {"ShowRuler", TTextViewState::ipShowRuler},         {"ShowSyntaxHighlighting", TTextViewState::ipShowSyntaxHighlighting},
      {"ShowThumbnail", TTextViewState::ipShowThumbnail}, {"WordWrap", TTextViewState::ipWordWrap}};
  for (const auto& [name, index] : flags) v[name] = std::to_string(S.Bools(index));
  v["LeftRatio"] = std::to_string(S.Ints(TTextViewState::ipLeftRatio));
  v["OutputRatio"] = std::to_string(S.Ints(TTextViewState::ipOutputRatio));
  v["WebBrowserRatio"] = std::to_string(S.Ints(TTextViewState::ipWebBrowserRatio));
  v["NavKind"] = std::to_string(S.NavKind());
  return v;
}

// Every value away from its default.
void ChangeAll(TTextViewState& S)
{
  // The side's number is part of the path, so a list loaded into the wrong side shows up as a
  // difference.
  for (TFileSide side : {fsLeft, fsRight, fsCenter, fsOutput}) S.GetFileMRUSpecs(side).Add("/specs/" + std::to_string(side));
  S.MRUFonts().Add("Mono;11;;;F");
  S.SetShowToolbar(false);
  S.SetOverUnder(true);
  S.SetShowSpecInfo(false);
  S.SetShowWS(true);
  // Flips instead of setting a fixed value because the defaults differ: ipShowCenter starts true,
  // ipWordWrap false. The range must hold nothing but Booleans, or Bools throws.
  for (std::int32_t i = TTextViewState::ipAlignDetails; i <= TTextViewState::ipWordWrap; ++i) S.SetBools(i, !S.Bools(i));
  // Gives each ratio its own value, such as 272 for the left ratio at index 22 and 274 for the
  // browser ratio at 24, so mixed-up ratios are noticed.
  for (std::int32_t i = TTextViewState::ipLeftRatio; i <= TTextViewState::ipWebBrowserRatio; ++i) S.SetInts(i, 250 + i);
  S.SetNavKind(navEdit);
}

template <class T>
T& Instance()
{
  // StateManager is dereferenced on each call, so the result follows the store that Reload
  // installed last.
  return GetInstance<T>(*StateManager);
}

// Each kind writes exactly its keys, and a new store reads them back; the
// keys it does not write come back at their defaults.
TEST_F(TTextViewStatesTest, EachKindStoresItsOwnKeys)
{
  struct TCase {
    std::string_view ClassName;
    // A plain function pointer to a captureless lambda. Calling it anew each time, rather than
    // keeping a reference, is what makes the checks after Reload look at the new store.
    TTextViewState& (*Get)();
    std::vector<std::string> Keys;  // in the order of the file (sorted)
  };
  // Every kind holds all the values, but its list names just those it stores. The compare state,
  // for example, leaves out CenterMRUSpecs, OutputMRUSpecs, OutputRatio, OutputWindow and
  // ShowCenter.
  const TCase cases[] = {
      {"TTextCompareState", []() -> TTextViewState& { return Instance<TTextCompareState>(); },
       {"AlignDetails", "HexDetails", "LeftMRUSpecs", "LeftRatio", "MRUFonts", "NavKind", "OverUnder", "Overwriting",
        "RightMRUSpecs", "ShowDetails", "ShowDetailsWS", "ShowItemNum", "ShowRuler", "ShowSpecInfo",
        "ShowSyntaxHighlighting", "ShowThumbnail", "ShowToolbar", "ShowWS", "WebBrowserRatio", "WordWrap"}},
      {"TTextEditState", []() -> TTextViewState& { return Instance<TTextEditState>(); },
       {"LeftMRUSpecs", "MRUFonts", "Overwriting", "ShowItemNum", "ShowSpecInfo", "ShowSyntaxHighlighting",
        "ShowToolbar", "ShowWS", "WebBrowserRatio", "WordWrap"}},
      {"TTextMergeState", []() -> TTextViewState& { return Instance<TTextMergeState>(); },
       {"AlignDetails", "CenterMRUSpecs", "HexDetails", "LeftMRUSpecs", "MRUFonts", "NavKind", "OutputMRUSpecs",
        "OutputRatio", "OutputWindow", "OverUnder", "Overwriting", "RightMRUSpecs", "ShowCenter", "ShowDetails",
        "ShowDetailsWS", "ShowItemNum", "ShowRuler", "ShowSpecInfo", "ShowSyntaxHighlighting", "ShowThumbnail",
        "ShowToolbar", "ShowWS", "WebBrowserRatio", "WordWrap"}},
      {"TTextPatchState", []() -> TTextViewState& { return Instance<TTextPatchState>(); },
       {"AlignDetails", "HexDetails", "LeftRatio", "MRUFonts", "NavKind", "OverUnder", "Overwriting", "ShowDetails",
        "ShowDetailsWS", "ShowItemNum", "ShowRuler", "ShowSyntaxHighlighting", "ShowThumbnail", "ShowToolbar",
        "ShowWS", "WordWrap"}},
  };
  // Taken from the base class, so the test also requires all four kinds to share its defaults.
  const TValues defaults = ValuesOf(TTextViewState());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.ClassName);
    // Holds in later rounds too: the file then has elements of earlier kinds, but none yet for
    // this one.
    EXPECT_EQ(ValuesOf(c.Get()), defaults);
    c.Get().Save(true);
    EXPECT_TRUE(StoredKeys(c.ClassName).empty()) << "defaults are not written";

    ChangeAll(c.Get());
    // The snapshot must be taken before Reload, which drops the changed state.
    const TValues changed = ValuesOf(c.Get());
    c.Get().Save();
    EXPECT_EQ(StoredKeys(c.ClassName), c.Keys);

    Reload();
    // Starts from the defaults and overlays the stored keys. For the edit state ShowToolbar
    // becomes "0", while ShowDetails, changed as well but not stored, is expected back at "1".
    TValues expected = defaults;
    for (const std::string& key : c.Keys) expected[key] = changed.at(key);
    EXPECT_EQ(ValuesOf(c.Get()), expected);
  }
  // The kinds keep apart: the edit state's changes are not the merge state's.
  EXPECT_FALSE(Instance<TTextEditState>().ShowToolbar());
  // The store was last reloaded in the patch round, so these values come from the file and have
  // outlived the saves of the merge and patch states.
  EXPECT_TRUE(Instance<TTextEditState>().Bools(TTextViewState::ipShowDetails)) << "an edit view never stores it";
  EXPECT_EQ(Instance<TTextEditState>().NavKind(), navDiffSection);
  EXPECT_EQ(Instance<TTextEditState>().GetFileMRUSpecs(fsRight).Count(), 0);
}

TEST(TextViewStateTest, DetailsKindIsTheTwoFlags)
{
  struct TCase {
    bool Align, Hex;
    TTextDetailsKind Kind;
  };
  // The alignment flag wins: with both flags set the kind is detailsAlign, not detailsHex.
  for (const TCase& c : {TCase{false, false, detailsText}, TCase{false, true, detailsHex}, TCase{true, false, detailsAlign},
                         TCase{true, true, detailsAlign}}) {
    TTextCompareState state;
    state.SetBools(TTextViewState::ipAlignDetails, c.Align);
    state.SetBools(TTextViewState::ipHexDetails, c.Hex);
    EXPECT_EQ(state.GetDetailsKind(), c.Kind) << c.Align << c.Hex;
  }
  for (TTextDetailsKind kind : {detailsAlign, detailsHex, detailsText, detailsHex}) {
    TTextMergeState state;
    // Both flags start set, so the setter has to clear the ones that do not belong to the kind;
    // detailsText must clear both.
    state.SetBools(TTextViewState::ipAlignDetails, true);
    state.SetBools(TTextViewState::ipHexDetails, true);
    state.SetDetailsKind(kind);
    EXPECT_EQ(state.Bools(TTextViewState::ipAlignDetails), kind == detailsAlign);
    EXPECT_EQ(state.Bools(TTextViewState::ipHexDetails), kind == detailsHex);
    EXPECT_EQ(state.GetDetailsKind(), kind);
  }
}

// The whitespace flag is a field of the file view state, not in the text
// kinds' Booleans: reading it through the array fails with the class and the
// index (the field's table entry has no index), and the array's own entries
// still read as stored.
TEST(TextViewStateTest, AFlagOutsideTheBooleansFailsClearly)
{
  TTextCompareState state;
  state.SetShowWS(true);
  try {
    (void)state.Bools(TFileViewState::ipShowWS);
    ADD_FAILURE() << "no exception";
  } catch (const EListError& e) {
    // The message names the derived class, the index asked for and the valid range, so renumbering
    // the properties changes this text.
    EXPECT_EQ(e.Message(), "TTextCompareState: Bools index 9 out of range (10..21)");
  }
  // Tries the upper ends: ipLeftRatio is 22, just past the last Boolean at 21, and ipNavKind is
  // 25, just past the last ratio at 24.
  EXPECT_THROW((void)state.Bools(TTextViewState::ipLeftRatio), EListError);
  EXPECT_THROW((void)state.Ints(TTextViewState::ipNavKind), EListError);
  EXPECT_TRUE(state.Bools(TTextViewState::ipShowCenter));
  EXPECT_FALSE(state.Bools(TTextViewState::ipWordWrap));
  EXPECT_EQ(state.Ints(TTextViewState::ipWebBrowserRatio), 500);
}

// A compare state that records the index of every completed change.
class TNoticedTextState : public TTextCompareState {
public:
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override
  {
    // The notification carries a flag for whether the change is still under way. Skipping those
    // calls leaves one entry per change.
    if (!AChanging) Changes.push_back(Path);
    TTextCompareState::PropChangingEx(Path, AChanging);
  }
  // Each entry is a path of indexes; a change to a direct property of the state gives a path of
  // length one.
  std::vector<TVtIntegerDynArray> Changes;
};

TEST(TextViewStateTest, ChangesCarryTheirIndex)
{
  struct TCase {
    const char* What;
    void (*Change)(TTextViewState&);
    std::int32_t Index;
  };
  // The indexes are written as numbers on purpose of the check: taken from the constants, they
  // would follow a renumbering unnoticed.
  const TCase cases[] = {
      {"left specs", [](TTextViewState& S) { S.GetFileMRUSpecs(fsLeft).Add("a"); }, 1},
      {"output specs", [](TTextViewState& S) { S.GetFileMRUSpecs(fsOutput).Add("a"); }, 4},
      {"toolbar", [](TTextViewState& S) { S.SetShowToolbar(false); }, 5},
      {"fonts", [](TTextViewState& S) { S.MRUFonts().Add("Mono"); }, 6},
      {"over-under", [](TTextViewState& S) { S.SetOverUnder(true); }, 7},
      {"spec info", [](TTextViewState& S) { S.SetShowSpecInfo(false); }, 8},
      {"whitespace", [](TTextViewState& S) { S.SetShowWS(true); }, 9},
      {"align details", [](TTextViewState& S) { S.SetDetailsKind(detailsAlign); }, 10},
      {"word wrap", [](TTextViewState& S) { S.SetBools(TTextViewState::ipWordWrap, true); }, 21},
      {"left ratio", [](TTextViewState& S) { S.SetInts(TTextViewState::ipLeftRatio, 300); }, 22},
      {"browser ratio", [](TTextViewState& S) { S.SetInts(TTextViewState::ipWebBrowserRatio, 300); }, 24},
      {"navigation", [](TTextViewState& S) { S.SetNavKind(navFind); }, 25},
  };
  for (const TCase& c : cases) {
    TNoticedTextState state;
    c.Change(state);
    // Exactly one path with one index is expected. Adding to a list reports the list's index in
    // the state, such as 1 for the left specs, and SetDetailsKind reports only the flag that
    // really changes.
    EXPECT_EQ(state.Changes, (std::vector<TVtIntegerDynArray>{{c.Index}})) << c.What;
    EXPECT_TRUE(state.Modified()) << c.What;
    state.Changes.clear();
    c.Change(state);
    // Nothing is required of a repeat at indexes up to 6, which cover the lists used here and the
    // toolbar.
    if (c.Index > 6) {
      EXPECT_TRUE(state.Changes.empty()) << c.What << ": the same value again changes nothing";
    }
  }
}

TEST_F(TTextViewStatesTest, FindStateKeysAndRoundTrip)
{
  TTextFindState& state = Instance<TTextFindState>();
  EXPECT_TRUE(state.Bools(TFileFindState::ipCurSideOnly));
  EXPECT_EQ(state.Sides(), (TFileSides{fsLeft, fsRight}));
  state.Save(true);
  EXPECT_TRUE(StoredKeys("TTextFindState").empty());

  // Flips every flag so that each differs from its default and must be written.
  for (std::int32_t i = TFileFindState::ipAdvanced; i <= TFileFindState::ipWrap; ++i) state.SetBools(i, !state.Bools(i));
  state.FindItems().Add("abc");
  state.FindItems().Add("ABC");  // case-sensitive: a second entry
  state.ReplaceItems().Add("x");
  state.SetSides({fsRight});
  state.Save();
  EXPECT_EQ(StoredKeys("TTextFindState"),
            (std::vector<std::string>{"Advanced", "All", "AutoClose", "CaseSensitive", "CurSideOnly", "FindItems",
                                      "IsRegExp", "OutputSideOnly", "Replace", "ReplaceItems", "Sides", "WholeWords",
                                      "Wrap"}));
  Reload();
  TTextFindState& loaded = Instance<TTextFindState>();
  // Only ipCurSideOnly started true, so after the flip it alone is false.
  for (std::int32_t i = TFileFindState::ipAdvanced; i <= TFileFindState::ipWrap; ++i)
    EXPECT_EQ(loaded.Bools(i), i != TFileFindState::ipCurSideOnly) << i;
  // The newest entry comes first, and the two spellings remain separate.
  EXPECT_EQ(loaded.FindItems().Text(), "ABC\nabc\n");
  EXPECT_EQ(loaded.ReplaceItems().Text(), "x\n");
  EXPECT_EQ(loaded.Sides(), TFileSides{fsRight});

  // An empty set of sides is kept as both.
  loaded.SetSides({});
  EXPECT_EQ(loaded.Sides(), (TFileSides{fsLeft, fsRight}));
}

TEST(TextFindStateTest, AssignTakesAHandedOverSearch)
{
  struct TCase {
    TVtFindDef Def;
    std::string Replace;
    std::string FindItems, ReplaceItems;
  };
  // In the first case the new texts go in front of the existing ones. In the second, "old" is
  // already listed and stays a single entry.
  const TCase cases[] = {
      {{true, "needle", true, false}, "pin", "needle\nold\n", "pin\nkept\n"},
      {{false, "old", false, true}, "", "old\n", "kept\n"},  // an empty replacement is not added
  };
  for (const TCase& c : cases) {
    TTextFindState state;
    state.FindItems().Add("old");
    state.ReplaceItems().Add("kept");
    // Preset to the opposite of the wanted value, so the check below passes only if Assign writes
    // the flag.
    state.SetBools(TFileFindState::ipWholeWords, !c.Def.WholeWords);
    state.Assign(c.Def, c.Replace);
    EXPECT_EQ(state.Bools(TFileFindState::ipCaseSensitive), c.Def.CaseSensitive);
    EXPECT_EQ(state.Bools(TFileFindState::ipIsRegExp), c.Def.IsRegExp);
    EXPECT_EQ(state.Bools(TFileFindState::ipWholeWords), c.Def.WholeWords);
    EXPECT_EQ(state.FindItems().Text(), c.FindItems);
    EXPECT_EQ(state.ReplaceItems().Text(), c.ReplaceItems);
  }
}

// The placeholder sample shows the stored form of the font list: the
// icon-title font written out in full.
TEST(TextViewStateTest, PlaceholdersWriteOneFont)
{
  TTextMergeState state;
  state.PropsDummy();
  // Stops the test before Strings(0) is read from an empty list.
  ASSERT_GE(state.MRUFonts().Count(), 1);
  EXPECT_EQ(state.MRUFonts().Strings(0), VtFontDefToStr(VtIconFontDef(), true));
  TVtSettingsTree tree("DVState");
  // The element lives in a tree in memory, so neither a settings folder nor a store is needed.
  state.SaveDummy(tree.AddElement("TTextMergeState"));
  TTextMergeState copy;
  // The copy starts at its defaults, so equality shows that LoadEx can read back what SaveDummy
  // wrote.
  copy.LoadEx(tree.ElementOf("TTextMergeState"));
  EXPECT_TRUE(copy.Equals(state));
}

}  // namespace
