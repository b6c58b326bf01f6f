// Report states: stored options and their defaults, fonts, titles, which
// options discard the built meta report, the one-time move of the old global
// options, and the states of session reports.
#include "DvReportStates.h"

#include "DvFileContent.h"
#include "DvMetaReport.h"
#include "Dv/DvFileSessionTestSupport.h"
#include "Dv/DvJobsTestSupport.h"
#include "Dv/DvSessionTestSupport.h"
#include "DvSettingsTestSupport.h"
#include "TestFiles.h"
#include "VtException.h"
#include "VtSettingsTree.h"
#include "VtTime.h"
#include "VtXML.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// A session kind whose record names its report state, and that state.
class TReportTestSession : public TVtPersistentOf<TReportTestSession, TTestCompareSession> {
public:
  // The session record and the state record hold each other's address. Both are constinit, so the
  // cycle needs no particular order of definition or run-time initialisation.
  static const TSessionClassRec ClassRec;
  explicit TReportTestSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};

// Forms a matched pair with TReportTestSession: the session's record names this class, and this
// class's record names the session back. The lookup of a session's report state depends on both
// directions agreeing.
class TReportTestState : public TVtPersistentOf<TReportTestState, TSessionReportState> {
public:
  static const TSessionReportStateClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};

// Reports on file test sessions, but no session record names it.
class TReportTestFileState : public TVtPersistentOf<TReportTestFileState, TSessionReportState> {
public:
  static const TSessionReportStateClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};

// A session kind whose record names a state that reports on another kind.
class TReportTestStraySession : public TVtPersistentOf<TReportTestStraySession, TTestCompareSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TReportTestStraySession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};

// A mixed state whose default title the test changes.
class TReportTitleState : public TVtPersistentOf<TReportTitleState, TMixedReportState> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  // Reads the member on every call, so a test can change the default after a title was set and see
  // whether the state kept a copy of the old one.
  std::string GetTitleDefault() const override { return DefaultTitle; }
  std::string DefaultTitle = "Default Title";
};

// TitleEn is the text that comes back as the default report title, "Report Test"; the caption with
// its ampersand is not used for that.
constinit const TSessionClassRec TReportTestSession::ClassRec{
    VtClassRecInit<TReportTestSession>("TReportTestSession"),
    TSessionClassInfo()
        .SetCaption({"dvtests.sreporttest", "&Report Test"})
        .SetTitleEn("Report Test")
        .SetNoun(nounText)
        .SetRulesClass(&TTestSessionRules::ClassRec)
        .SetStateClass(&TSessionState::ClassRec)
        .SetFileSides({fsLeft, fsRight})
        .SetReportStateClass(&TReportTestState::ClassRec)};

// The second argument is the session class this state reports on. It must stay TReportTestSession,
// or the session's own lookup would give nullptr as it does for the stray session.
constinit const TSessionReportStateClassRec TReportTestState::ClassRec{
    VtClassRecInit<TReportTestState>("TReportTestState"), &TReportTestSession::ClassRec};

// TFileTestSession supplies the values the tests read through this state: the default title "Test
// Text Compare" and support for page breaks.
constinit const TSessionReportStateClassRec TReportTestFileState::ClassRec{
    VtClassRecInit<TReportTestFileState>("TReportTestFileState"), &TFileTestSession::ClassRec};

// The mismatch is deliberate: TReportTestState's record points back to TReportTestSession, not to
// this class, so the lookup for this record has to come out as nullptr.
constinit const TSessionClassRec TReportTestStraySession::ClassRec{
    VtClassRecInit<TReportTestStraySession>("TReportTestStraySession"),
    TSessionClassInfo()
        .SetCaption({"dvtests.sreportstray", "Report &Stray"})
        .SetStateClass(&TSessionState::ClassRec)
        .SetReportStateClass(&TReportTestState::ClassRec)};

constinit const TVtPersistentClassRec TReportTitleState::ClassRec = VtClassRec<TReportTitleState>("TReportTitleState");

namespace {

// Runs before the tests start and puts the state into the shared list of state classes. The legacy
// move tests rely on it, since they expect a TReportTestState element that their input never
// contains. TReportTestFileState is not registered here.
const TPrefsClassRegistration<TReportTestState> ReportTestStateRegistration(GetStateClasses());

// Counts the meta reports a state tells its owner to discard.
struct TReportMetaCounter : IReportStateOwner {
  // Starts at zero for each counter object; the meta test makes a new one per case, so counts do
  // not add up across cases.
  int Clears = 0;
  void MetaClear() override { ++Clears; }
};

// The state written into a fresh tree; nullptr when nothing was written.
TVtXMLElement* ReportSaved(const TReportState& State, TVtSettingsTree& Tree)
{
  // The element bears the state's class name, the same name under which the legacy tests look up a
  // state's options in the tree.
  const std::string name(State.ClassName());
  State.SaveEx(Tree.AddElement(name), false);
  // The element is looked up again instead of keeping the pointer from AddElement, because after a
  // save that wrote nothing the element may no longer be in the tree.
  return Tree.ElementOf(name);
}

// The names of an element's children.
std::vector<std::string> ReportChildNames(const TVtXMLElement* Element)
{
  std::vector<std::string> names;
  // Element is tested before ChildCount, so a nullptr from ReportSaved gives an empty list. An
  // empty result therefore means either no element or one without children.
  for (int i = 0; Element && i < Element->ChildCount(); ++i) names.push_back(Element->Child(i)->Id());
  return names;
}

// Turns the whole tree into text by way of a file in a new temporary directory, so two states of a
// tree can be compared in full, including elements a test does not name.
std::string ReportTreeText(TVtSettingsTree& Tree)
{
  const std::string file = VtCreateTempDir() + "/tree.xml";
  bool failed = false;
  Tree.SaveToFile(file, failed);
  EXPECT_FALSE(failed);
  return ReadTestFile(file);
}

}  // namespace

// ---------------------------------------------------------------------------
// Stored options

TEST(DvReportStatesTest, DefaultsAreNotWrittenAndOnlyChangedOptionsAre)
{
  TMixedReportState state;
  EXPECT_TRUE(state.HTMLWrap());
  EXPECT_EQ(state.GetFloats(TReportState::ipMarginLeft), 0.5);
  EXPECT_EQ(state.WrapMode(), wrapChar);
  EXPECT_EQ(state.DisplayFilter(), showDiff);
  {
    // This tree has its own scope and is separate from the one used after the changes, so the two
    // saves cannot mix their elements.
    TVtSettingsTree tree("DVState");
    EXPECT_THAT(ReportChildNames(ReportSaved(state, tree)), testing::IsEmpty()) << "a state at its defaults writes nothing";
  }
  // The value must differ from the default to be written: 0.75 against the 0.5 that margins start
  // with.
  state.SetFloats(TReportState::ipMarginTop, 0.75);
  state.SetFontDefs(fBody, {0, "DejaVu Sans Mono", fpFixed, 10, fssBold});
  state.SetDisplayFilter(showAll);
  state.SetBools(TReportState::ipSelectionOnly, true);
  TVtSettingsTree tree("DVState");
  TVtXMLElement* node = ReportSaved(state, tree);
  // The matcher demands exactly these three names, so it also fails when an untouched option, such
  // as another margin or font, gets written.
  EXPECT_THAT(ReportChildNames(node), testing::UnorderedElementsAre("BodyFontStr", "DisplayFilter", "MarginTop"))
      << "SelectionOnly is never stored";
  // Enumerations are stored by the name of the value, not by its number, so renaming an enumerator
  // changes what existing state files mean.
  EXPECT_EQ(node->ElementOf("DisplayFilter")->AttrStr("Value"), "showAll");
}

// Reading and writing on a real state file: a changed option is written, the
// next run reads it back, and a file without font elements gives the default
// fonts.
using DvReportStatesFile = TDvSettingsFolderTest;

TEST_F(DvReportStatesFile, OptionsSurviveTheStateFile)
{
  StateManager = std::make_unique<TStateManager>();
  StateManager->LoadGlobal();
  {
    // The reference belongs to the manager and is confined to this block, because the manager is
    // replaced further down and the reference would then dangle.
    TReportTestState& state = GetInstance<TReportTestState>(*StateManager);
    state.SetLayout(layoutSummary);
    state.SetOrientation(poReverseLandscape);
    state.SetStrs(TReportState::ipStyleURL, "report <style>.css");
    state.Save();
  }
  // The first manager still exists at this point, so the text has to be on disk through Save()
  // alone and not through the manager's destruction.
  const std::string text = ReadTestFile(File("DVState.xml"));
  EXPECT_THAT(text, testing::HasSubstr("<Orientation Value=\"poReverseLandscape\"/>"));
  // The search text stops before the closing angle bracket, so the check covers the escaping of
  // the opening one and leaves the form of the other open. Reading the value back below covers the
  // whole string.
  EXPECT_THAT(text, testing::HasSubstr("<StyleURL Value=\"report &lt;style"));
  // One search covers BodyFontStr, HeaderFontStr and FooterFontStr, as all three names end in
  // FontStr.
  EXPECT_THAT(text, testing::Not(testing::HasSubstr("FontStr")));
  EXPECT_THAT(text, testing::Not(testing::HasSubstr("Margin")));

  // The assignment builds the new manager first and then destroys the old one; LoadGlobal follows
  // when just the new one is left, so the values below come from the file.
  StateManager = std::make_unique<TStateManager>();
  StateManager->LoadGlobal();
  const TReportTestState& state = GetInstance<TReportTestState>(*StateManager);
  EXPECT_EQ(state.GetLayout(), layoutSummary);
  EXPECT_EQ(state.Orientation(), poReverseLandscape);
  EXPECT_EQ(state.StyleURL(), "report <style>.css");
  for (TFontType type : {fHeader, fFooter, fBody}) EXPECT_EQ(state.GetFontDefs(type), state.GetFontDefsDefault(type));
  // The manager goes before Problems is checked, so that a problem reported while it shuts down
  // counts too.
  StateManager.reset();
  EXPECT_TRUE(Problems.empty());
}

// Fonts are written by the state itself; each comes back as it was, also
// where a field equals what a bare font text means (size 8, plain).
TEST(DvReportStatesTest, FontsRoundTrip)
{
  // Size 8 for the body is the telling case. The body's default size is 9, so if saving dropped
  // the 8 as implied, loading would fill in 9 and the font would come back changed.
  const std::vector<std::pair<TFontType, TVtFontDef>> cases = {
      {fBody, {0, "Liberation Sans", fpDefault, 8, fssPlain}},
      {fBody, {0, "DejaVu Sans Mono", fpFixed, 11, fssBoldItalic}},
      {fHeader, {0, "Arial", fpDefault, 9, fssBold}},
      {fHeader, {0, "Arial", fpVariable, 9, fssPlain}},
      {fFooter, {0, "Liberation Serif", fpDefault, 8, fssItalic}},
      {fFooter, {0, "Arial", fpDefault, 6, fssPlain}},  // the default itself
  };
  for (const auto& [type, font] : cases) {
    SCOPED_TRACE(font.Name + " " + std::to_string(font.Size));
    TMixedReportState state;
    state.SetFontDefs(type, font);
    TVtSettingsTree tree("DVState");
    TVtXMLElement* node = ReportSaved(state, tree);
    // A second state is needed because the first already holds the font. For the footer case that
    // equals the default, node may be nullptr, and LoadEx must then leave the default in place.
    TMixedReportState copy;
    copy.LoadEx(node);
    EXPECT_EQ(copy.GetFontDefs(type), font);
  }
}

// A font text that names only a face keeps the size and style of its role's
// default; an empty or missing one is the default.
TEST(DvReportStatesTest, FontTextsFillMissingFieldsFromTheDefault)
{
  TVtSettingsTree tree("DVState");
  TVtXMLElement* node = tree.AddElement("TMixedReportState");
  node->AddElement("BodyFontStr")->AttrSetStr("Value", "DejaVu Sans");
  // The fields are face, size and style, separated by semicolons. The size is left empty here, so
  // it comes from the header default, 9, while [B] gives bold.
  node->AddElement("HeaderFontStr")->AttrSetStr("Value", "Liberation Serif;;[B]");
  node->AddElement("FooterFontStr")->AttrSetStr("Value", "");
  TMixedReportState state;
  state.LoadEx(node);
  // Starts from the default and replaces just the name, so the expectation follows the default's
  // size, style and pitch without repeating them.
  TVtFontDef body = state.GetFontDefsDefault(fBody);
  body.Name = "DejaVu Sans";
  EXPECT_EQ(state.GetFontDefs(fBody), body);
  EXPECT_EQ(state.GetFontDefs(fHeader), (TVtFontDef{0, "Liberation Serif", fpDefault, 9, fssBold}));
  EXPECT_EQ(state.GetFontDefs(fFooter), (TVtFontDef{0, "Arial", fpDefault, 6, fssPlain}));
  // Pins the number behind the body check: the filled-in size is 9, not the 8 a bare font text
  // would otherwise mean. It also shows that loading left the default itself alone.
  EXPECT_EQ(state.GetFontDefsDefault(fBody).Size, 9);
}

// ---------------------------------------------------------------------------
// Titles and derived values

TEST(DvReportStatesTest, SetUseTitleWithTheDefaultTitleStoresNone)
{
  TReportTitleState state;
  // A title equal to the current default is stored as an empty string. The state thereby follows
  // the default rather than freezing today's text.
  state.SetUseTitle("Default Title");
  EXPECT_EQ(state.Title(), "");
  EXPECT_EQ(state.GetUseTitle(), "Default Title");
  state.DefaultTitle = "Renamed";
  EXPECT_EQ(state.GetUseTitle(), "Renamed") << "a later default shows through";
  state.SetUseTitle("My <Report>");
  EXPECT_EQ(state.Title(), "My <Report>");
  EXPECT_EQ(state.GetUseTitle(), "My <Report>");
  // The comparison uses the default as it is now. "Renamed" matches it and clears the stored
  // title, although the default was a different text when the state was created.
  state.SetUseTitle("Renamed");
  EXPECT_EQ(state.Title(), "");

  TMixedReportState mixed;
  EXPECT_EQ(mixed.GetUseTitle(), "File Compare");
  EXPECT_EQ(mixed.GetDisplayFilterName(nullptr), "Differences");
  mixed.SetDisplayFilter(showSame);
  EXPECT_EQ(mixed.GetDisplayFilterName(nullptr), "Same");
}

// The stored option and the value in use are separate. The style kind stays set when the layout
// changes, but a summary is produced with the embedded mono style whatever was chosen.
TEST(DvReportStatesTest, UseValuesFollowTheLayout)
{
  TMixedReportState state;
  state.SetStyleKind(skExternalCustom);
  EXPECT_EQ(state.GetUseStyleKind(), skExternalCustom);
  EXPECT_TRUE(state.UsesIncludeNums(layoutSideBySide));
  EXPECT_TRUE(state.UsesDisplayFilter(layoutSideBySide));
  state.SetLayout(layoutSummary);
  EXPECT_EQ(state.GetUseStyleKind(), skEmbeddedMono);
  EXPECT_FALSE(state.UsesIncludeNums(layoutSummary));
  EXPECT_FALSE(state.UsesDisplayFilter(layoutSummary));
  // The layout is passed as an argument and need not be the state's own, which is still
  // layoutSummary here.
  EXPECT_TRUE(state.UsesDisplayFilter(2)) << "a kind's own layouts filter";

  // rfind with position 0 can match at the start alone, so this is a prefix test. The rest of the
  // default footer text is left open.
  EXPECT_EQ(state.GetUseFooterStr().rfind("Duvessa ", 0), 0U);
  state.SetFooterStr("Confidential");
  EXPECT_EQ(state.GetUseFooterStr(), "Confidential");
}

// ---------------------------------------------------------------------------
// Change notices and the meta report

// Only options that change what goes into the meta report discard it; an
// unchanged value raises no notice at all.
TEST(DvReportStatesTest, MetaIsDiscardedOnlyByContentOptions)
{
  struct TCase {
    // The name is also part of the expectation: a row containing "unchanged" must leave the state
    // unmodified, any other row must modify it. A new row that sets a default value needs that
    // word in its name.
    const char* Name;
    std::function<void(TMixedReportState&)> Change;
    int Clears;
  };
  const std::vector<TCase> cases = {
      {"Layout unchanged", [](TMixedReportState& s) { s.SetLayout(layoutSideBySide); }, 0},
      {"Layout", [](TMixedReportState& s) { s.SetLayout(layoutSummary); }, 1},
      {"InsigIgnored", [](TMixedReportState& s) { s.SetBools(TReportState::ipInsigIgnored, true); }, 1},
      {"SelectionOnly", [](TMixedReportState& s) { s.SetBools(TReportState::ipSelectionOnly, true); }, 1},
      {"DisplayFilter", [](TMixedReportState& s) { s.SetDisplayFilter(showSame); }, 1},
      {"DisplayFilter unchanged", [](TMixedReportState& s) { s.SetDisplayFilter(showDiff); }, 0},
      {"Title", [](TMixedReportState& s) { s.SetUseTitle("Other"); }, 0},
      {"Margin", [](TMixedReportState& s) { s.SetFloats(TReportState::ipMarginLeft, 1.0); }, 0},
      {"Font", [](TMixedReportState& s) { s.SetFontDefs(fHeader, {0, "Arial", fpDefault, 12, fssBold}); }, 0},
      {"OutputFormat", [](TMixedReportState& s) { s.SetOutputFormat(ofHTML); }, 0},
      {"StyleKind", [](TMixedReportState& s) { s.SetStyleKind(skEmbeddedMono); }, 0},
      {"WrapMode", [](TMixedReportState& s) { s.SetWrapMode(wrapWord); }, 0},
      {"Orientation", [](TMixedReportState& s) { s.SetOrientation(poLandscape); }, 0},
      {"HTMLWrap", [](TMixedReportState& s) { s.SetBools(TReportState::ipHTMLWrap, false); }, 0},
      {"PaperSize", [](TMixedReportState& s) { s.SetInts(TReportState::ipPaperSize, 3); }, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMixedReportState state;
    TReportMetaCounter owner;
    state.SetReport(&owner);
    // Cleared after the owner is attached, so that the flag checked below reflects the change
    // under test and nothing from the setup.
    state.SetModified(false);
    c.Change(state);
    EXPECT_EQ(owner.Clears, c.Clears);
    // Clears and Modified are independent. "Title" expects 0 clears but a modified state, "Layout"
    // expects 1 and modified, "Layout unchanged" expects 0 and unmodified.
    EXPECT_EQ(state.Modified(), std::string(c.Name).find("unchanged") == std::string::npos);
  }
}

TEST(DvReportStatesTest, MarginsChangeOnlyWithADifferentValue)
{
  TMixedReportState state;
  // 0.5 is already the value of this margin, so the setter must return without marking the state.
  state.SetFloats(TReportState::ipMarginRight, 0.5);
  EXPECT_FALSE(state.Modified());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  state.SetFloats(TReportState::ipMarginRight, nan);
  EXPECT_TRUE(state.Modified());
  state.SetModified(false);
  // The same NaN is set twice. As NaN compares unequal to itself, the second call counts as a
  // change and marks the state again after the flag was cleared.
  state.SetFloats(TReportState::ipMarginRight, nan);
  EXPECT_TRUE(state.Modified()) << "NaN never equals";
  // ipTitle does not identify a floating-point option, so the setter rejects it with an assertion
  // instead of storing the number somewhere.
  EXPECT_THAT([&] { state.SetFloats(TReportState::ipTitle, 1.0); }, testing::Throws<EVtAssertionFailed>());
}

// ---------------------------------------------------------------------------
// The one-time move of the old global options

namespace {

// A state tree with the old global options under TDvReportState and a report
// state that holds texts of its own.
std::unique_ptr<TVtSettingsTree> ReportLegacyTree(bool WithTexts)
{
  auto tree = std::make_unique<TVtSettingsTree>("DVState");
  TVtXMLElement* old = tree->AddElement("TDvReportState");
  // The footer text stays with TDvReportState and is not among the options that move, so it must
  // not show up in the report states.
  old->AddElement("FooterStr")->AttrSetStr("Value", "Page footer");
  if (WithTexts) {
    old->AddElement("HeaderFontStr")->AttrSetStr("Value", "Liberation Serif;10");
    old->AddElement("StyleURL")->AttrSetStr("Value", "file:///tmp/a b.css");
  }
  // False differs from the default True, which makes this option alone enough to trigger the move
  // when the texts are left out.
  old->AddElement("HTMLWrap")->AttrSetStr("Value", "False");
  // Both values of this state conflict with the old options, so the test can tell overwriting from
  // merging: HTMLWrap must turn from True to False, and the footer font must vanish.
  TVtXMLElement* mixed = tree->AddElement("TMixedReportState");
  mixed->AddElement("FooterFontStr")->AttrSetStr("Value", "Arial;7");
  mixed->AddElement("HTMLWrap")->AttrSetStr("Value", "True");
  return tree;
}

}  // namespace

TEST(DvReportStatesTest, LegacyOptionsMoveIntoEveryReportStateOnce)
{
  for (bool withTexts : {true, false}) {
    SCOPED_TRACE(withTexts ? "fonts, style sheet and wrap" : "only HTMLWrap False");
    std::unique_ptr<TVtSettingsTree> tree = ReportLegacyTree(withTexts);
    TDvReportState::ValidateAll(*tree);
    // TMixedReportState is in the input tree, TReportTestState is not. Finding both shows that the
    // move also creates elements for registered states that had none.
    for (const char* name : {"TMixedReportState", "TReportTestState"}) {
      SCOPED_TRACE(name);
      TVtXMLElement* node = tree->ElementOf(name);
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(SessionStoredValue(node, "HTMLWrap"), "False");
      EXPECT_EQ(SessionStoredValue(node, "FooterFontStr"), "<none>") << "an empty old text removes the child";
      EXPECT_EQ(SessionStoredValue(node, "HeaderFontStr"), withTexts ? "Liberation Serif;10" : "<none>");
      EXPECT_EQ(SessionStoredValue(node, "StyleURL"), withTexts ? "file:///tmp/a b.css" : "<none>");
    }
    // The element is tested first so that a missing one gives a failed comparison instead of a
    // null pointer being passed on.
    EXPECT_EQ(tree->ElementOf("TDvReportState") ? SessionStoredValue(tree->ElementOf("TDvReportState"), "Deprecated") : "",
              "True");
    EXPECT_EQ(tree->ElementOf("TDvState"), nullptr) << "only report states are touched";

    // A second validation finds the mark and changes nothing, even after the
    // user changed an option again.
    tree->ElementOf("TMixedReportState")->ElementOf("HTMLWrap")->Free();
    // The snapshot is taken after the edit. If the mark were ignored, the second run would put
    // HTMLWrap False back and the texts would differ.
    const std::string before = ReportTreeText(*tree);
    TDvReportState::ValidateAll(*tree);
    EXPECT_EQ(ReportTreeText(*tree), before);
  }
}

// A footer text alone is no reason to touch the report states: none gets an element, yet the old
// element is still marked so that it is not examined again.
TEST(DvReportStatesTest, LegacyMoveWithNothingToMoveOnlyMarks)
{
  TVtSettingsTree tree("DVState");
  tree.AddElement("TDvReportState")->AddElement("FooterStr")->AttrSetStr("Value", "x");
  TDvReportState::ValidateAll(tree);
  EXPECT_EQ(ReportChildNames(&tree), (std::vector<std::string>{"TDvReportState"}));
  EXPECT_EQ(SessionStoredValue(tree.ElementOf("TDvReportState"), "Deprecated"), "True");

  TVtSettingsTree empty("DVState");
  TDvReportState::ValidateAll(empty);
  EXPECT_EQ(empty.ChildCount(), 0) << "no old element, no mark";
}

// The move runs when the state file is loaded; the footer text is the
// process-wide state's.
TEST_F(DvReportStatesFile, LegacyMoveRunsOnLoad)
{
  // The file has to exist before the manager loads it. It holds no element for either report
  // state, so both False values below can come from the move alone.
  WriteTestFile(File("DVState.xml"),
                DvSettingsFileText("DVState", "<TDvReportState><FooterStr Value=\"Page footer\"/>"
                                              "<HTMLWrap Value=\"False\"/></TDvReportState>\n"));
  StateManager = std::make_unique<TStateManager>();
  StateManager->LoadGlobal();
  EXPECT_EQ(GetDvReportState().FooterStr(), "Page footer");
  EXPECT_FALSE(GetInstance<TMixedReportState>(*StateManager).HTMLWrap());
  EXPECT_FALSE(GetInstance<TReportTestState>(*StateManager).HTMLWrap());
  StateManager.reset();
  // Read after the manager is gone, so the check is that the mark has reached the file by the end
  // of its life, without any explicit Save() in this test.
  EXPECT_THAT(ReadTestFile(File("DVState.xml")), testing::HasSubstr("<Deprecated Value=\"True\"/>"));

  StateManager = std::make_unique<TStateManager>();
  StateManager->LoadGlobal();
  TMixedReportState& mixed = GetInstance<TMixedReportState>(*StateManager);
  // True is the default, so saving leaves no HTMLWrap for this state in the file. Were the move to
  // run again at the next load, the old False would return, which is what the last load checks.
  mixed.SetBools(TReportState::ipHTMLWrap, true);
  mixed.Save();
  StateManager = std::make_unique<TStateManager>();
  StateManager->LoadGlobal();
  EXPECT_TRUE(GetInstance<TMixedReportState>(*StateManager).HTMLWrap()) << "the move ran only once";
  StateManager.reset();
  EXPECT_TRUE(Problems.empty());
}

// ---------------------------------------------------------------------------
// Session report states

TEST(DvReportStatesTest, SessionReportStateClassIsTheOneTheRecordNames)
{
  // The class comes back because the link holds both ways: the session names the state and the
  // state names this session.
  EXPECT_EQ(GetSessionReportStateClass(&TReportTestSession::ClassRec), &TReportTestState::ClassRec);
  EXPECT_EQ(GetSessionReportStateClass(&TTestCompareSession::ClassRec), nullptr) << "names none";
  EXPECT_EQ(GetSessionReportStateClass(&TReportTestStraySession::ClassRec), nullptr)
      << "the named state reports on another class";
  EXPECT_EQ(GetSessionReportStateClass(nullptr), nullptr);
}

// A session report state takes its default title and its page break support from the session class
// in its own record, so no session object is needed here.
TEST(DvReportStatesTest, SessionReportStatesAnswerForTheirSessionClass)
{
  TReportTestState state;
  EXPECT_EQ(state.SessionClass(), &TReportTestSession::ClassRec);
  EXPECT_EQ(state.GetUseTitle(), "Report Test");
  EXPECT_FALSE(state.SupportsPageBreaks());
  TReportTestFileState fileState;
  EXPECT_EQ(fileState.GetTitleDefault(), "Test Text Compare");
  EXPECT_TRUE(fileState.SupportsPageBreaks());
  // The base class used by itself has no session class to take a title from, so asking for one is
  // an error and not an empty string.
  TSessionReportState bare;
  EXPECT_THAT([&] { (void)bare.GetTitleDefault(); }, testing::Throws<EVtAssertionFailed>());
}

// "Selection only" is offered again in the next report of the process only
// when that view has a selection; a view without one keeps the choice.
TEST(DvReportStatesTest, SelectionOnlyIsRememberedForViewsWithASelection)
{
  // The choice is process-wide and outlives each state, so the test sets it at the start and again
  // at the end to stay independent of the order in which tests run.
  DvSetReportSelOnly(false);
  TReportTestState first;
  first.SetBools(TReportState::ipSelectionOnly, true);
  EXPECT_TRUE(DvReportSelOnly());

  TReportTestState withoutSelection;
  // SelChanged is where a state takes over the remembered choice. With no selection set it stays
  // false and does not write that false back.
  withoutSelection.SelChanged();
  EXPECT_FALSE(withoutSelection.SelectionOnly());
  EXPECT_TRUE(DvReportSelOnly()) << "a view without a selection keeps the choice";

  TReportTestState withSelection;
  // The pointer merely has to be non-null; it does not point to a real selection. This works as
  // long as the state neither reads through it nor frees it, since it is the address of a local
  // object.
  withSelection.SetSelection(reinterpret_cast<TReportSelection*>(&first));
  withSelection.SelChanged();
  EXPECT_TRUE(withSelection.SelectionOnly());
  // Here the user switches the option off in a view that has a selection, and this does change the
  // remembered choice, unlike the false of the view without one.
  withSelection.SetBools(TReportState::ipSelectionOnly, false);
  EXPECT_FALSE(DvReportSelOnly());
  TReportTestState next;
  next.SetSelection(reinterpret_cast<TReportSelection*>(&first));
  next.SelChanged();
  EXPECT_FALSE(next.SelectionOnly());
  DvSetReportSelOnly(false);
}

// Values are chosen to differ from a new state's own, such as wrapNone against wrapChar and
// HTMLWrap false against true, so an option that was not copied is noticed.
TEST(DvReportStatesTest, AssignMixedCopiesTheSharedOptions)
{
  TMixedReportState mixed;
  mixed.SetBools(TReportState::ipHTMLWrap, false);
  mixed.SetBools(TReportState::ipInsigIgnored, true);
  mixed.SetBools(TReportState::ipPageBreaks, true);
  mixed.SetInts(TReportState::ipPaperSize, 2);
  mixed.SetLayout(layoutSummary);
  mixed.SetFloats(TReportState::ipMarginBottom, 1.25);
  mixed.SetFontDefs(fFooter, {0, "Liberation Sans", fpDefault, 7, fssItalic});
  mixed.SetOrientation(poLandscape);
  mixed.SetOutputFormat(ofPlainText);
  mixed.SetStrs(TReportState::ipStyleURL, "s.css");
  mixed.SetUseTitle("Mixed");
  mixed.SetStyleKind(skExternalCustom);
  mixed.SetWrapMode(wrapNone);
  mixed.SetDisplayFilter(showAll);

  TReportTestState state;
  state.AssignMixed(mixed);
  EXPECT_FALSE(state.HTMLWrap());
  EXPECT_TRUE(state.InsigIgnored());
  EXPECT_TRUE(state.PageBreaks());
  EXPECT_EQ(state.PaperSize(), 2);
  EXPECT_EQ(state.GetLayout(), layoutSummary);
  EXPECT_EQ(state.GetFloats(TReportState::ipMarginBottom), 1.25);
  EXPECT_EQ(state.GetFontDefs(fFooter), mixed.GetFontDefs(fFooter));
  EXPECT_EQ(state.Orientation(), poLandscape);
  EXPECT_EQ(state.OutputFormat(), ofPlainText);
  EXPECT_EQ(state.StyleURL(), "s.css");
  // The explicit title is copied and takes precedence over the target's own default, "Report
  // Test".
  EXPECT_EQ(state.GetUseTitle(), "Mixed");
  EXPECT_EQ(state.StyleKind(), skExternalCustom);
  EXPECT_EQ(state.WrapMode(), wrapNone);
}

TEST(DvReportStatesTest, SessionInitTakesInsigIgnoredFromTheSession)
{
  TReportTestSession session;
  session.State().SetInsigIgnored(true);
  TReportTestState state;
  state.SessionInit(session);
  EXPECT_TRUE(state.InsigIgnored());
  session.State().SetInsigIgnored(false);
  // Initialising the same state a second time shows that the session's value is assigned in both
  // directions, not merely switched on.
  state.SessionInit(session);
  EXPECT_FALSE(state.InsigIgnored());
}

// The meta report's header texts: a file session's content errors, and the
// time the report was produced for every session.
class TReportSessionTextsTest : public TJobsTest {
protected:
  // As a fixture member it exists before a test body creates its sessions and is destroyed after
  // them.
  TFileTestFormatStore Formats;
};

TEST_F(TReportSessionTextsTest, FileSessionErrorsAndProducedTime)
{
  TFileTestSession session;
  // The markup characters must come back as they are; the texts are plain strings and carry no
  // escaping at this stage.
  session.GetCon(fsLeft)->SetErrorMsg("left <broken> & gone");
  const TReportSessionTexts texts = ReportSessionTexts(session);
  EXPECT_EQ(texts.Error, "");
  EXPECT_EQ(texts.LeftError, "left <broken> & gone");
  EXPECT_EQ(texts.RightError, "");
  // The time depends on the clock, so the test asks only that the text parses to a date other than
  // zero. The text is printed if it does not.
  EXPECT_NE(StrToVtDateTime(texts.Produced), 0.0) << texts.Produced;

  TReportTestSession other;
  const TReportSessionTexts otherTexts = ReportSessionTexts(other);
  EXPECT_EQ(otherTexts.LeftError, "");
  EXPECT_FALSE(otherTexts.Produced.empty());
}

// The base part of building a meta report fills its header texts; a session
// that is no file session leaves the errors as they were.
TEST_F(TReportSessionTextsTest, BuildMetaReportStoresErrorsAndProducedTime)
{
  // Declared first and so destroyed last, after the meta reports whose paths lie inside it.
  TTestFolder folder;
  TFileTestSession session;
  session.GetCon(fsLeft)->SetErrorMsg("left failed");
  // The byte 0xFF cannot occur in valid UTF-8 and must pass through unaltered. The space after it
  // ends the hex escape; a letter f directly behind it would be read as another digit.
  session.GetCon(fsRight)->SetErrorMsg("right \xFF failed");
  TReportTestFileState state;
  TMetaReport meta(folder.File("items"));
  state.BuildMetaReport(nullptr, meta, session);
  EXPECT_EQ(meta.Error, "");
  EXPECT_EQ(meta.LeftError, "left failed");
  EXPECT_EQ(meta.RightError, "right \xFF failed");
  EXPECT_NE(StrToVtDateTime(meta.Produced), 0.0) << meta.Produced;

  TReportTestSession other;
  TReportTestState otherState;
  TMetaReport otherMeta(folder.File("other"));
  // The preset text reveals any write. ReportSessionTexts gives an empty LeftError for such a
  // session, so copying its result without regard to the session kind would erase "kept".
  otherMeta.LeftError = "kept";
  otherState.BuildMetaReport(nullptr, otherMeta, other);
  EXPECT_EQ(otherMeta.LeftError, "kept");
  EXPECT_FALSE(otherMeta.Produced.empty());
}
