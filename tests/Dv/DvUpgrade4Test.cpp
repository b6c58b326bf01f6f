/*
 * Checks the rules that turn version-4 settings trees into the current format. The small cases
 * pass a few lines of XML to Convert, which writes them to a file, loads it, calls Dv4Upgrade and
 * answers the tree as one line of text to compare. The fixture cases convert hand-written files
 * and compare the saved text with the files in the expected folder. The store test goes the way of
 * the running program, where a settings manager loads the old file, converts it and saves it.
 */
#include "DvUpgrade4.h"

#include "../TestFiles.h"
#include "DvPrefs.h"
#include "DvSettingsTestSupport.h"
#include "DvVersion.h"
#include "VtFileAPI.h"
#include "VtSettingsTree.h"
#include "VtXML.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#ifndef DV_UPGRADE4_FIXTURES
#error DV_UPGRADE4_FIXTURES must name the folder of the version-4 fixtures
#endif

namespace {

// Node as "Name=Value{child,child}": "=Value" only when it has a "Value",
// braces only when it has child elements.
std::string Upgrade4TestDump(const TVtXMLNode& Node)
{
  std::string result = Node.Id();
  // Presence decides, not content: an element with an empty Value attribute dumps as Name= and one
  // without the attribute as plain Name, so a case can tell a lost value from an empty one.
  if (Node.AttrOf("Value")) result += "=" + Node.AttrStr("Value");
  std::string children;
  for (int i = 0; i < Node.ChildCount(); ++i)
    if (const TVtXMLNode* child = Node.Child(i); child->Kind() == xmlElement)
      children += (children.empty() ? "" : ",") + Upgrade4TestDump(*child);
  if (!children.empty()) result += "{" + children + "}";
  return result;
}

}  // namespace

// Trees of format 1 read from text, as a store reads its file.
class DvUpgrade4Tree : public testing::Test {
protected:
  // Body (the lines inside the root) converted as a file of Kind; answers the
  // dump of the root's children.
  std::string Convert(TDvSettingsKind Kind, const std::string& Body)
  {
    const std::string root(DvSettingsRootId(Kind));
    const std::string fileName = Folder.File(root + ".xml");
    WriteTestFile(fileName, DvSettingsFileText(root, Body, 1, 1));
    TDv3SettingsTree tree(root);
    tree.LoadFromFile(fileName);
    // The converter is called directly, without the version check and the version-3 step of
    // DvUpgradeTree, so a failure here points at the version-4 rules.
    Dv4Upgrade(tree, Kind);
    const std::string dump = Upgrade4TestDump(tree);
    // Cuts off the root's name with its brace and the closing brace: R{A} has its brace at 1 and
    // length 4, so one character is taken from position 2, which is A. The cut counts on that
    // brace, so the conversion must leave at least one element under the root.
    return dump.substr(dump.find('{') + 1, dump.size() - dump.find('{') - 2);
  }

  TTestFolder Folder;
};

// ---------------------------------------------------------------------------
// The fixture folder: hand-written version-4 files and the current files they
// become.

struct TUpgrade4FixtureCase {
  const char* File;
  TDvSettingsKind Kind;
};

class DvUpgrade4Fixture : public testing::TestWithParam<TUpgrade4FixtureCase> {};

TEST_P(DvUpgrade4Fixture, ConvertsAndSavesToTheExpectedFile)
{
  const TUpgrade4FixtureCase& c = GetParam();
  const std::string fixtures = std::string(DV_UPGRADE4_FIXTURES) + "/";
  TDv3SettingsTree tree(std::string(DvSettingsRootId(c.Kind)));
  tree.LoadFromFile(fixtures + c.File);
  ASSERT_EQ(tree.MajorVersion(), 4);
  Dv4Upgrade(tree, c.Kind);
  // The tree is saved here without a settings manager, so the test itself gives the root the
  // current numbers. The expected files carry them too and have to be renewed when RootVersion or
  // RootMinVersion changes.
  tree.AttrSetInt("Version", TDvSettingsManager::RootVersion());
  tree.AttrSetInt("MinVersion", TDvSettingsManager::RootMinVersion());
  TTestFolder out;
  bool failed = false;
  tree.SaveToFile(out.File(c.File), failed);
  ASSERT_FALSE(failed);
  // Compares whole texts, so element order, indentation and line ends count as much as the values.
  // A change to the tree's writer can fail this test with the conversion unchanged.
  EXPECT_EQ(ReadTestFile(out.File(c.File)), ReadTestFile(fixtures + "expected/" + c.File));
}

INSTANTIATE_TEST_SUITE_P(Files, DvUpgrade4Fixture,
                         testing::Values(TUpgrade4FixtureCase{"DVPreferences.xml", skPrefs},
                                         TUpgrade4FixtureCase{"DVColors.xml", skColors},
                                         TUpgrade4FixtureCase{"DVCommands.xml", skCommands},
                                         TUpgrade4FixtureCase{"VUDuzezuzo.xml", skSessions},
                                         TUpgrade4FixtureCase{"DVFileFormats.xml", skFileFormats}),
                         [](const testing::TestParamInfo<TUpgrade4FixtureCase>& Info) {
                           // Test names may hold letters, digits and underscores, so the extension
                           // has to go with its dot: DVColors.xml runs as DVColors.
                           std::string name = Info.param.File;
                           return name.substr(0, name.find('.'));
                         });

// ---------------------------------------------------------------------------
// Edge cases

struct TUpgrade4Case {
  const char* Name;
  std::string Body;
  std::string Expected;
};

std::string Upgrade4CaseName(const testing::TestParamInfo<TUpgrade4Case>& Info)
{
  return Info.param.Name;
}

// WithParamInterface adds the parameter without a second testing::Test base, which TestWithParam
// would bring in beside the one from DvUpgrade4Tree.
class DvUpgrade4TableFormat : public DvUpgrade4Tree, public testing::WithParamInterface<TUpgrade4Case> {};

TEST_P(DvUpgrade4TableFormat, Converts)
{
  EXPECT_EQ(Convert(skFileFormats, "<TDataFormat>" + GetParam().Body + "</TDataFormat>\n"), GetParam().Expected);
}

// With fmtFixed, missing widths become 65536, present ones stay, and the delimiter keys are left
// alone. Otherwise a DlmDetect of False or 0 fills in delimiter 44 and qualifier 34 where none is
// given: a qualifier of 39 stays, but an empty DlmDelimiters counts as missing. HasNamesDetect of
// True wins over HasNames and leaves that key standing; if it is False or absent, HasNames picks
// firstNames or firstData. CodePageDetect of True becomes CodePage=-1, and False just vanishes.
INSTANTIATE_TEST_SUITE_P(
    Cases, DvUpgrade4TableFormat,
    testing::Values(
        TUpgrade4Case{"FixedWithoutWidths", R"(<FmtType Value="fmtFixed"/>)", "TTableFormat{FxdWidths=65536}"},
        TUpgrade4Case{"FixedKeepsWidths", R"(<FmtType Value="fmtFixed"/><FxdWidths Value="3;4"/>)",
                      "TTableFormat{FxdWidths=3;4}"},
        TUpgrade4Case{"FixedIgnoresDelimiterKeys", R"(<FmtType Value="fmtFixed"/><DlmDetect Value="False"/>)",
                      "TTableFormat{DlmDetect=False,FxdWidths=65536}"},
        TUpgrade4Case{"DelimitedNoDetectNoDelimiter", R"(<FmtType Value="fmtDelimited"/><DlmDetect Value="False"/>)",
                      "TTableFormat{DlmDelimiters=44,DlmQualifier=34}"},
        TUpgrade4Case{"DelimitedEmptyDelimiter", R"(<DlmDetect Value="0"/><DlmDelimiters/><DlmQualifier Value="39"/>)",
                      "TTableFormat{DlmDelimiters=44,DlmQualifier=39}"},
        TUpgrade4Case{"DetectTrue", R"(<DlmDetect Value="True"/>)", "TTableFormat"},
        TUpgrade4Case{"DetectMissing", R"(<FmtType Value="fmtDelimited"/>)", "TTableFormat"},
        TUpgrade4Case{"NamesDetectTrueKeepsHasNames", R"(<HasNames Value="False"/><HasNamesDetect Value="True"/>)",
                      "TTableFormat{HasNames=False,FirstKind=firstDetect}"},
        TUpgrade4Case{"NamesDetectFalseThenHasNames", R"(<HasNamesDetect Value="False"/><HasNames Value="True"/>)",
                      "TTableFormat{FirstKind=firstNames}"},
        TUpgrade4Case{"HasNamesFalse", R"(<HasNames Value="False"/>)", "TTableFormat{FirstKind=firstData}"},
        TUpgrade4Case{"CodePageDetectTrue", R"(<CodePageDetect Value="True"/>)", "TTableFormat{CodePage=-1}"},
        TUpgrade4Case{"CodePageDetectFalse", R"(<CodePageDetect Value="False"/>)", "TTableFormat"}),
    Upgrade4CaseName);

// The rules go by the element's old name. TTextFormat gets the code page rule but keeps HasNames,
// and TMP3Format is renamed with its keys untouched. An element already called TTableFormat keeps
// even its FmtType, because the table rules apply to TDataFormat.
TEST_F(DvUpgrade4Tree, FormatKindsByElementName)
{
  EXPECT_EQ(Convert(skFileFormats, R"(<THexFormat><CodePageDetect Value="True"/></THexFormat>)"
                                   R"(<TTextFormat><CodePageDetect Value="True"/><HasNames Value="True"/></TTextFormat>)"
                                   R"(<TMP3Format><CodePageDetect Value="False"/></TMP3Format>)"
                                   R"(<TTableFormat><FmtType Value="fmtFixed"/></TTableFormat>)"),
            "THexFormat{CodePageDetect=True},TTextFormat{CodePage=-1,HasNames=True},"
            "TMediaFormat{CodePageDetect=False},TTableFormat{FmtType=fmtFixed}");
}

// Column rules: the session's "Rules" after conversion, without the seven
// default-handling keys unless a case is about them.
class DvUpgrade4Columns : public DvUpgrade4Tree, public testing::WithParamInterface<TUpgrade4Case> {};

// The converter writes these seven keys for a session that has a Cols element, even one without a
// Default. In the dumps ColAlign comes before them, ColHandling and ColKeys after them.
const std::string Upgrade4NoDefaults =
    "ColAsText=False,ColDateTimeTolerance=0,ColInsig=False,ColNumTolerance=0,ColNumToleranceRelative=False,"
    "ColStrCaseInsig=False,ColStrWSInsig=False";

// Spells out the handling of one column from seven values, parted by single blanks, in the order
// of the names below. True 0 False 1.5 True True True gives
// AsText=True,DateTimeTolerance=0,Insig=False,NumTolerance=1.5 and so on.
std::string Upgrade4Handling(const std::string& Values)
{
  std::string result;
  const char* names[] = {"AsText", "DateTimeTolerance", "Insig", "NumTolerance", "NumToleranceRelative",
                         "StrCaseInsig", "StrWSInsig"};
  std::size_t pos = 0;
  for (const char* name : names) {
    const std::size_t end = Values.find(' ', pos);
    result += (result.empty() ? "" : ",") + std::string(name) + "=" + Values.substr(pos, end - pos);
    // After the last value pos stays at npos, so a list of fewer than seven values makes the next
    // substr throw out_of_range instead of building a wrong expectation.
    pos = end == std::string::npos ? end : end + 1;
  }
  return result;
}

// A column that is both a key and listed in Custom takes Insig and the tolerances from Default:
// with a Default FloatTolerance of 1.5 and its own of 9, the result is 1.5. Its own case and
// white-space flags count when the resulting Insig is False. A ValType such as vt gives
// AsText=True.
TEST_P(DvUpgrade4Columns, Converts)
{
  // Cols disappears in the conversion: Default becomes the Col keys directly under Rules, Custom
  // becomes ColHandling, Keys becomes ColKeys and Align becomes ColAlign.
  const std::string dump =
      Convert(skSessions, "<TDataCompareSession><Rules><Cols>" + GetParam().Body + "</Cols></Rules></TDataCompareSession>");
  EXPECT_EQ(dump, "TTableCompareSession{Rules{" + GetParam().Expected + "}}");
}

// Old column numbers start at 1 and new ones at 0, so keys 2;1;2 become 0;1 after sorting and
// dropping the repeat. Keys without a usable number fall back to column 0, while a dash means no
// keys. Numbered lists end at the first gap: in the case with duplicates, _4 is lost because _3 is
// missing. Date tolerances turn into seconds, so 2 with dtHours gives 7200; the unknown dtWeeks
// leaves 7 as it is, and a product beyond 32 bits gives 0. An Align number below 1 becomes -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, DvUpgrade4Columns,
    testing::Values(
        TUpgrade4Case{"KeysDash", R"(<Keys Value="-"/>)", Upgrade4NoDefaults},
        TUpgrade4Case{"KeysMissing", "", Upgrade4NoDefaults + ",ColKeys{_0=0}"},
        TUpgrade4Case{"KeysUnreadable", R"(<Keys Value="x;0"/>)", Upgrade4NoDefaults + ",ColKeys{_0=0}"},
        TUpgrade4Case{"KeysSortedZeroBased", R"(<Keys Value="2;1;2"/>)", Upgrade4NoDefaults + ",ColKeys{_0=0;1}"},
        TUpgrade4Case{"KeysHighestColumn", R"(<Keys Value="2147483647;-2147483648"/>)",
                      Upgrade4NoDefaults + ",ColKeys{_0=2147483646}"},
        TUpgrade4Case{"CustomNumZeroMissingLowestDropped",
                      R"(<Keys Value="-"/><Custom><_0><Num Value="0"/></_0><_1/><_2><Num Value="-2147483648"/></_2>)"
                      R"(<_3><Num Value="x"/></_3></Custom>)",
                      Upgrade4NoDefaults},
        TUpgrade4Case{"CustomSortedFirstOfDuplicatesKept",
                      R"(<Keys Value="-"/><Custom><_0><Num Value="3"/><ValType Value="v"/></_0>)"
                      R"(<_1><Num Value="1"/></_1><_2><Num Value="3"/><Insig Value="True"/></_2>)"
                      R"(<_4><Num Value="2"/></_4></Custom>)",
                      Upgrade4NoDefaults + ",ColHandling{_0{_0{" + Upgrade4Handling("False 0 False 0 False False False") +
                          "},_2{" + Upgrade4Handling("True 0 False 0 False False False") + "}}}"},
        TUpgrade4Case{"CustomHighestColumn", R"(<Keys Value="-"/><Custom><_0><Num Value="2147483647"/></_0></Custom>)",
                      Upgrade4NoDefaults + ",ColHandling{_0{_2147483646{" +
                          Upgrade4Handling("False 0 False 0 False False False") + "}}}"},
        TUpgrade4Case{"KeyColumnKeepsDefaultInsigAndTolerances",
                      R"(<Default><Insig Value="True"/><FloatTolerance Value="1.5"/><StrCaseInsig Value="True"/></Default>)"
                      R"(<Keys Value="1"/><Custom><_0><Num Value="1"/><Insig Value="False"/><ValType Value="vt"/>)"
                      R"(<FloatTolerance Value="9"/><DateTimeTolerance Value="4"/><StrCaseInsig Value="False"/></_0></Custom>)",
                      "ColAsText=False,ColDateTimeTolerance=0,ColInsig=True,ColNumTolerance=0,"
                      "ColNumToleranceRelative=False,ColStrCaseInsig=False,ColStrWSInsig=False,ColHandling{_0{_0{" +
                          Upgrade4Handling("True 0 True 0 False False False") + "}}},ColKeys{_0=0}"},
        TUpgrade4Case{"KeyColumnTakesCaseUnlessInsig",
                      R"(<Default><FloatTolerance Value="1.5"/><FloatToleranceKind Value="ftRelative"/></Default>)"
                      R"(<Keys Value="1"/><Custom><_0><Num Value="1"/><Insig Value="True"/><ValType Value="vt"/>)"
                      R"(<FloatTolerance Value="9"/><StrCaseInsig Value="True"/><StrWSInsig Value="True"/></_0></Custom>)",
                      "ColAsText=False,ColDateTimeTolerance=0,ColInsig=False,ColNumTolerance=1.5,"
                      "ColNumToleranceRelative=True,ColStrCaseInsig=False,ColStrWSInsig=False,ColHandling{_0{_0{" +
                          Upgrade4Handling("True 0 False 1.5 True True True") + "}}},ColKeys{_0=0}"},
        TUpgrade4Case{"ToleranceUnits",
                      R"(<Keys Value="-"/><Custom><_0><Num Value="1"/><DateTimeTolerance Value="2"/>)"
                      R"(<DateTimeToleranceKind Value="dtHours"/></_0><_1><Num Value="2"/><DateTimeTolerance Value="3"/>)"
                      R"(<DateTimeToleranceKind Value="dtMins"/></_1><_2><Num Value="3"/><DateTimeTolerance Value="1"/>)"
                      R"(<DateTimeToleranceKind Value="dtDays"/></_2><_3><Num Value="4"/><DateTimeTolerance Value="7"/>)"
                      R"(<DateTimeToleranceKind Value="dtWeeks"/></_3></Custom>)",
                      Upgrade4NoDefaults + ",ColHandling{_0{_0{" + Upgrade4Handling("False 7200 False 0 False False False") +
                          "},_1{" + Upgrade4Handling("False 180 False 0 False False False") + "},_2{" +
                          Upgrade4Handling("False 86400 False 0 False False False") + "},_3{" +
                          Upgrade4Handling("False 7 False 0 False False False") + "}}}"},
        TUpgrade4Case{"ToleranceBeyond32BitsUnreadable",
                      R"(<Keys Value="-"/><Default><DateTimeTolerance Value="2147483647"/>)"
                      R"(<DateTimeToleranceKind Value="dtDays"/></Default>)",
                      Upgrade4NoDefaults},
        TUpgrade4Case{"InsigSkipsTolerancesAndCase",
                      R"(<Keys Value="-"/><Default><Insig Value="True"/><FloatTolerance Value="2"/>)"
                      R"(<StrWSInsig Value="True"/><ValType Value="x"/></Default>)",
                      "ColAsText=True,ColDateTimeTolerance=0,ColInsig=True,ColNumTolerance=0,"
                      "ColNumToleranceRelative=False,ColStrCaseInsig=False,ColStrWSInsig=False"},
        TUpgrade4Case{"AlignPairs",
                      R"(<Keys Value="-"/><Align><_0><Item Value="1;2"/></_0><_1><Item Value="0;-5"/></_1>)"
                      R"(<_2/><_3><Item Value="x;2147483647"/></_3><_5><Item Value="9;9"/></_5></Align>)",
                      "ColAlign{_0{_0{Left=0,Right=1},_1{Left=-1,Right=-1},_2{Left=-1,Right=-1},"
                      "_3{Left=0,Right=2147483646}}}," +
                          Upgrade4NoDefaults},
        TUpgrade4Case{"AlignLastPairUnreadable", R"(<Keys Value="-"/><Align><_0><Item Value="x"/></_0></Align>)",
                      "ColAlign{_0{_0{Left=0,Right=0}}}," + Upgrade4NoDefaults}),
    Upgrade4CaseName);

// HiddenCols 5;x;0;2;5;-3 becomes 1;4: the unreadable entry and those below 1 go, and the rest is
// sorted, freed of the repeat and counted from 0. UseCloseness moves into the first AlignDef
// entry. NoSort of False gives AlignSort=0, while the empty AlignKind beside a NoSort of True
// gives an AlignSort without a value. Rules without Cols get none of the default column keys.
TEST_F(DvUpgrade4Tree, TableSessionKeysOutsideTheColumns)
{
  EXPECT_EQ(Convert(skSessions, R"(<TDataCompareSession><HiddenCols Value="5;x;0;2;5;-3"/>)"
                                R"(<Rules><UseCloseness Value="False"/><NoSort Value="False"/></Rules></TDataCompareSession>)"
                                R"(<TDataCompareSession><HiddenCols/><Rules><AlignKind/><NoSort Value="True"/></Rules>)"
                                R"(</TDataCompareSession>)"),
            "TTableCompareSession{HiddenCols{_0=1;4},Rules{AlignSort=0,AlignDef{_0{UseCloseness=False}}}},"
            "TTableCompareSession{HiddenCols{_0},Rules{AlignSort}}");
}

class DvUpgrade4MediaTags : public DvUpgrade4Tree, public testing::WithParamInterface<TUpgrade4Case> {};

TEST_P(DvUpgrade4MediaTags, Converts)
{
  EXPECT_EQ(Convert(skSessions, "<TMP3CompareSession><Rules>" + GetParam().Body + "</Rules></TMP3CompareSession>"),
            "TMediaCompareSession{Rules{" + GetParam().Expected + "}}");
}

// Keys for the two tag versions merge into one, and version 2 wins: V1GenreSig 1 with
// V2ContentTypeSig 2 gives GenreSig=2. Renamed keys keep their place, and a missing value stays
// missing. Names the converter does not know stay, even with a V1 or V2 prefix, such as V1YearSig
// and V2Album.
INSTANTIATE_TEST_SUITE_P(
    Cases, DvUpgrade4MediaTags,
    testing::Values(
        TUpgrade4Case{"BothVersionsTakeVersion2", R"(<V1GenreSig Value="1"/><V2ContentTypeSig Value="2"/>)",
                      "GenreSig=2"},
        TUpgrade4Case{"Version1Only", R"(<V1TrackSig Value="1"/><V1ArtistSig Value="3"/>)",
                      "TrackNumSig=1,ArtistSig=3"},
        TUpgrade4Case{"Version2Only", R"(<V2LeadArtistSig Value="2"/><V2TrackNumSig Value="4"/>)",
                      "ArtistSig=2,TrackNumSig=4"},
        TUpgrade4Case{"Version2RenamesKeepPlace",
                      R"(<V2PartOfSetSig Value="a"/><V2InvolvedPeople2Sig/><V2InvolvedPeopleSig/><V2PopularimeterSig/>)"
                      R"(<V2TimeSig/><V2DateSig/><V1YearSig/><V2SizeSig/>)",
                      "DiscNumSig=a,PerformerSig,InvolvedPeopleSig,RatingSig,RecordingDateSig,RecordingDayMonthSig,"
                      "V1YearSig,SizeSig"},
        TUpgrade4Case{"OtherKeysUnchanged", R"(<V2Album/><V2UnknownSig/><Other Value="x"/>)",
                      "V2Album,V2UnknownSig,Other=x"}),
    Upgrade4CaseName);

class DvUpgrade4DateFilters : public DvUpgrade4Tree, public testing::WithParamInterface<TUpgrade4Case> {};

TEST_P(DvUpgrade4DateFilters, Converts)
{
  // The opening tag breaks off inside the Value attribute, so each Body has to begin with the
  // class name of the filter, then close the quote and the tag before its own elements.
  EXPECT_EQ(Convert(skSessions, R"(<TDirSyncSession><Filters><OtherFilters><_0 Value=")" + GetParam().Body +
                                    "</_0></OtherFilters></Filters></TDirSyncSession>"),
            "TDirSyncSession{Filters{OtherFilters{_0=" + GetParam().Expected + "}}}");
}

// A whole number in a newer-than or older-than filter counts 100-nanosecond steps since 1601 in
// UTC. 116444736000000000 is the start of 1970, and 133000000000000000 lies 1655526400 seconds
// later, at 2022-06-18 04:26:40. A number that is negative, beyond 64 bits or past the range of
// dates stays as it is, and so do a date already written out and the Date of another filter class.
INSTANTIATE_TEST_SUITE_P(
    Cases, DvUpgrade4DateFilters,
    testing::Values(
        TUpgrade4Case{"NewerFileTime", R"(TDirNewerThanDateFilterItem"><Date Value="133000000000000000"/>)",
                      "TDirNewerThanDateFilterItem{Date=2022-06-18 04:26:40}"},
        TUpgrade4Case{"OlderFileTime", R"(TDirOlderThanDateFilterItem"><Date Value="116444736000000000"/>)",
                      "TDirOlderThanDateFilterItem{Date=1970-01-01 00:00:00}"},
        TUpgrade4Case{"DigitDateUnchanged", R"(TDirOlderThanDateFilterItem"><Date Value="2024-03-09 07:05:00"/>)",
                      "TDirOlderThanDateFilterItem{Date=2024-03-09 07:05:00}"},
        TUpgrade4Case{"NegativeUnchanged", R"(TDirOlderThanDateFilterItem"><Date Value="-1"/>)",
                      "TDirOlderThanDateFilterItem{Date=-1}"},
        TUpgrade4Case{"BeyondDateRangeUnchanged", R"(TDirNewerThanDateFilterItem"><Date Value="9223372036854775807"/>)",
                      "TDirNewerThanDateFilterItem{Date=9223372036854775807}"},
        TUpgrade4Case{"Beyond64BitsUnchanged", R"(TDirNewerThanDateFilterItem"><Date Value="99999999999999999999"/>)",
                      "TDirNewerThanDateFilterItem{Date=99999999999999999999}"},
        TUpgrade4Case{"NoDate", R"(TDirNewerThanDateFilterItem"><When Value="1"/>)",
                      "TDirNewerThanDateFilterItem{When=1}"},
        TUpgrade4Case{"OtherFilterUnchanged", R"(TDirNameFilterItem"><Date Value="133000000000000000"/>)",
                      "TDirNameFilterItem{Date=133000000000000000}"}),
    Upgrade4CaseName);

// The body holds elements that are converted in files of other kinds, such as TDataCompareSession
// and TDataFormat, so the test shows that Kind decides and not just the element names.
TEST_F(DvUpgrade4Tree, KindsLeftUnchanged)
{
  const std::string body = R"(<TDvPrefs><ArchiveMasks><Lzma/></ArchiveMasks></TDvPrefs><TDataCompareSession/>)"
                           R"(<TDataCompareCommands/><TDataFormat/>)";
  const std::string same = "TDvPrefs{ArchiveMasks{Lzma}},TDataCompareSession,TDataCompareCommands,TDataFormat";
  for (TDvSettingsKind kind : {skColors, skState, skProfiles}) EXPECT_EQ(Convert(kind, body), same) << int(kind);
}

// Old and new names are paired by position, with prefix and suffix put around both: A to B turns
// pAs into pBs. No child is called pXs, so nothing is created for X, and the bare A does not
// match. The second call leaves prefix and suffix out and so renames A itself.
TEST(DvUpgrade4, UpgradeIdRenamesPresentChildrenInPlace)
{
  TVtXMLElement node("N");
  for (const char* name : {"pAs", "pCs", "A"}) node.AddElement(name);
  UpgradeId(node, {"A", "X", ""}, {"B", "Y", "E"}, "p", "s");
  EXPECT_EQ(Upgrade4TestDump(node), "N{pBs,pCs,A}");
  UpgradeId(node, {"A"}, {"Z"});
  EXPECT_EQ(Upgrade4TestDump(node), "N{pBs,pCs,Z}");
}

// ---------------------------------------------------------------------------
// Through a real store

using DvUpgrade4Store = TDvSettingsFolderTest;

TEST_F(DvUpgrade4Store, Format1PreferencesLoadConvertedAndSaveAsCurrent)
{
  const std::string fixture = ReadTestFile(std::string(DV_UPGRADE4_FIXTURES) + "/DVPreferences.xml");
  // Works on a copy in the test's own folder, because Save below writes over the file that was
  // loaded.
  WriteTestFile(File("DVPreferences.xml"), fixture);
  TPrefsManager manager;
  EXPECT_EQ(manager.LoadGlobal(), "");
  EXPECT_TRUE(manager.SaveAllowed());
  // The test changes nothing itself, so finding Version 2 in the file below also proves that the
  // conversion alone makes the manager write.
  manager.Save();
  EXPECT_TRUE(Problems.empty());

  const std::string saved = ReadTestFile(File("DVPreferences.xml"));
  // Read back with the plain tree of current files, not the one for old formats, since the saved
  // file has to be readable without a conversion.
  TVtSettingsTree tree("DVPreferences");
  tree.LoadFromFile(File("DVPreferences.xml"));
  EXPECT_EQ(tree.AttrStr("Version"), "2");
  EXPECT_EQ(tree.AttrStr("MinVersion"), "2");
  TVtXMLNode* prefs = tree.ElementOf("TDvPrefs");
  ASSERT_NE(prefs, nullptr);
  // Only the version-4 converter ran: a key no older version knew is kept.
  EXPECT_EQ(Upgrade4TestDump(*prefs->ElementOf("UnknownToVersion3")), "UnknownToVersion3=kept");
  EXPECT_EQ(Upgrade4TestDump(*prefs->ElementOf("ArchiveMasks")),
            "ArchiveMasks{_7zip=*.7z,MicrosoftCabinet=*.cab,Zip=*.zip,LZMA=*.lzma,LZMATar=*.tlz;*.tar.lzma,"
            "WindowsImagingFormat=*.wim}");
  EXPECT_NE(saved.find("<TTableCompareSession>"), std::string::npos);
  EXPECT_EQ(saved.find("TDataCompareSession"), std::string::npos);
}
