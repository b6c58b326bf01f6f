// Conversion of version-3 sessions: the fixture sessions file against the
// current file written by hand, the session defaults folder, the numbering of
// filter items, the side groups, the rebuilt spec URLs, and a version-3
// sessions file loaded by a settings manager.
#include "DvUpgrade3.h"

#include "../TestFiles.h"
#include "DvSettingsTestSupport.h"
#include "DvUpgrade3TestSupport.h"
#include "DvVersion.h"
#include "VtXML.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#ifndef DV_UPGRADE3_FIXTURES
#error DV_UPGRADE3_FIXTURES must name the fixture folder
#endif

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

namespace {

// Feeds small version-3 session bodies to Dv3Upgrade and compares the outcome with text spelled
// out in the tests. The helpers share one route: a body is wrapped in a version-0 root, read as a
// tree and converted in place, then either saved and stripped of its root or walked for its filter
// items. Spec URLs go straight to Dv3UpgradeSpecText, without a tree. The last two tests write a
// file and take it through load and save of TDvSettingsManager, so they also see what lands in
// Problems. Expected texts fix element order and tabs as well as content.
const std::string SessionsFixtures = DV_UPGRADE3_FIXTURES;

// A version-3 sessions tree with Body inside its root, read as a file is read
// (attribute values percent-decoded).
std::unique_ptr<TDv3SettingsTree> SessionsV3Tree(const std::string& Body)
{
  return DvUpgrade3TestTree("VUDuzezuzo", DvUpgrade3TestVersion0("VUDuzezuzo", Body));
}

// Body converted by the version-3 converter alone; the saved lines inside the
// root, without the root's own indentation level.
std::string SessionsConverted(const std::string& Body)
{
  const auto tree = SessionsV3Tree(Body);
  Dv3Upgrade(*tree, skSessions);
  const std::string saved = DvUpgrade3TestSaved(*tree, skSessions);
  // The first ">\n" ends the root's opening tag. A slash just before it means that the root was
  // saved self-closing because nothing was converted; there would be no closing tag to cut at
  // below, so the answer is empty.
  const std::size_t open = saved.find(">\n");
  if (open == std::string::npos || saved[open - 1] == '/') return {};
  // Cuts up to the last "</", which belongs to the root itself. Closing tags of nested elements
  // stand earlier in the text, so searching from the end keeps them in the result.
  std::string inner = saved.substr(open + 2, saved.rfind("</") - open - 2);
  std::string result;
  // For "\t<A/>\n" at is 0 and end is 5, so five characters from index 1 are taken: "<A/>\n" with
  // its newline. Each line has to start with a tab, since the first character is dropped unseen,
  // and to end with a newline, since at moves on from the newline found.
  for (std::size_t at = 0; at < inner.size();) {
    const std::size_t end = inner.find('\n', at);
    result += inner.substr(at + 1, end - at);  // one tab less
    at = end + 1;
  }
  return result;
}

// The filter items of the first session of Body: "_N=Class" followed by
// " Key=Value" for each key below the item.
std::vector<std::string> SessionsFilterItems(const std::string& Body)
{
  const auto tree = SessionsV3Tree(Body);
  Dv3Upgrade(*tree, skSessions);
  std::vector<std::string> items;
  if (tree->ChildCount() == 0) return items;
  // Looks at the first child of the root alone, so a Body for this helper should hold a single
  // session.
  auto* session = static_cast<TVtXMLElement*>(tree->Child(0));
  TVtXMLElement* filters = session->ElementOf("Filters");
  TVtXMLElement* other = filters ? filters->ElementOf("OtherFilters") : nullptr;
  // A missing Filters, a missing OtherFilters and a root without sessions give the same empty
  // list. An expected {} in the cases below therefore says that no item came out, not which
  // element was absent.
  if (!other) return items;
  // Items and their keys are taken in tree order and the item's number is part of the text, so a
  // gap in the numbering or two swapped keys fail the comparison.
  for (int i = 0; i < other->ChildCount(); ++i) {
    auto* item = static_cast<TVtXMLElement*>(other->Child(i));
    std::string text = item->Id() + "=" + item->AttrStr("Value");
    for (int k = 0; k < item->ChildCount(); ++k) {
      auto* key = static_cast<TVtXMLElement*>(item->Child(k));
      text += " " + key->Id() + "=" + key->AttrStr("Value");
    }
    items.push_back(text);
  }
  return items;
}

}  // namespace

// ---------------------------------------------------------------------------
// The fixture

TEST(DvUpgrade3Sessions, TheFixtureSessionsFileConvertsToTheExpectedFileByteForByte)
{
  // The whole text is compared, so indentation, element order and the final newline of the
  // expected file count too. A deliberate change of the saved layout has to be made in that file
  // as well.
  EXPECT_EQ(DvUpgrade3TestConvertFile(SessionsFixtures + "/v3/VUDuzezuzo.xml", "VUDuzezuzo", skSessions),
            ReadTestFile(SessionsFixtures + "/expected/VUDuzezuzo.xml"));
}

// ---------------------------------------------------------------------------
// Edge cases

TEST(DvUpgrade3Sessions, OnlyATopLevelFolderWithAnEmptyNameHoldsSessionDefaults)
{
  // Rules and State are the parts that session defaults keep; Locked, Description and Specs have
  // to vanish from them. Locked stands before Description here but after it in the full text
  // below, so the output does not follow the order of the input.
  const std::string session = "<TTextCompareSession Value=\"S\"><Rules><CaseSig Value=\"True\"/></Rules>"
                              "<State><ShowContext Value=\"True\"/></State><Locked Value=\"True\"/>"
                              "<Description><_0 Value=\"d\"/></Description>"
                              "<Specs><Left Value=\"a\"/></Specs></TTextCompareSession>";
  const std::string defaults = "<TTextCompareSession Value=\"S\">\n"
                               "\t<Rules>\n\t\t<CaseSig Value=\"True\"/>\n\t</Rules>\n"
                               "\t<State>\n\t\t<ShowContext Value=\"True\"/>\n\t</State>\n"
                               "</TTextCompareSession>\n";
  const std::string full = "<TTextCompareSession Value=\"S\">\n"
                           "\t<Rules>\n\t\t<CaseSig Value=\"True\"/>\n\t</Rules>\n"
                           "\t<State>\n\t\t<ShowContext Value=\"True\"/>\n\t</State>\n"
                           "\t<Description>\n\t\t<_0 Value=\"d\"/>\n\t</Description>\n"
                           "\t<Locked Value=\"True\"/>\n"
                           "\t<Specs>\n\t\t<Left Value=\"a\"/>\n\t</Specs>\n"
                           "</TTextCompareSession>\n";
  // Indents every line of Text by Depth tabs.
  const auto indent = [](const std::string& Text, int Depth) {
    // The count end - at + 1 takes the newline along, so each piece is a complete line: with Depth
    // 2, "<A>\n" becomes "\t\t<A>\n". Text has to end in a newline, as the expected texts here do.
    std::string result;
    for (std::size_t at = 0; at < Text.size();) {
      const std::size_t end = Text.find('\n', at);
      result += std::string(static_cast<std::size_t>(Depth), '\t') + Text.substr(at, end - at + 1);
      at = end + 1;
    }
    return result;
  };
  const auto folder = [](const std::string& Name, const std::string& Inside) {
    // An empty name leaves the Value attribute out instead of writing an empty one, so the
    // nameless cases below test a folder without that attribute.
    return "<TSessionFolder" + (Name.empty() ? std::string() : " Value=\"" + Name + "\"") + "><Items>" + Inside +
           "</Items></TSessionFolder>";
  };
  const auto folderOut = [&](const std::string& Name, const std::string& Inside) {
    // The content sits two levels down, below the folder and its Items, hence the depth of 2.
    // Nesting one call in another indents the inner folder by two more tabs.
    return "<TSessionFolder" + (Name.empty() ? std::string() : " Value=\"" + Name + "\"") + ">\n\t<Items>\n" +
           indent(Inside, 2) + "\t</Items>\n</TSessionFolder>\n";
  };
  struct TCase {
    std::string Old, New;
  };
  // A nameless folder reduces its session to defaults when it stands directly below the root. In
  // the fourth case one nameless folder holds another: the inner one is not at the top, so its
  // session stays full, and the same goes for a nameless folder inside "Named".
  const TCase cases[] = {
      {session, full},
      {folder("", session), folderOut("", defaults)},
      {folder("Named", session), folderOut("Named", full)},
      {folder("", folder("", session)), folderOut("", folderOut("", full))},
      {folder("Named", folder("", session)), folderOut("Named", folderOut("", full))},
  };
  for (const TCase& c : cases) EXPECT_EQ(SessionsConverted(c.Old + "\n"), c.New) << c.Old;
}

TEST(DvUpgrade3Sessions, FilterItemsAreNumberedInOrderAndBadNumbersGiveNone)
{
  const auto dir = [](const std::string& Filters) {
    return "<TDirCompareSession><Filters>" + Filters + "</Filters></TDirCompareSession>";
  };
  // The two sets name the same four attributes in opposite order. The expected items run archive,
  // system, hidden, read-only for both, so the order inside the brackets has no say in the
  // numbering.
  const std::string allDOS = "<DOSAttrFilter><Excludes Value=\"[dosArchive, dosSystem, dosHidden, dosReadOnly]\"/>"
                             "<Includes Value=\"[dosReadOnly, dosHidden, dosSystem, dosArchive]\"/></DOSAttrFilter>";
  struct TCase {
    std::string Filters;
    // Lines in the form that SessionsFilterItems gives. The item names tell the two sets apart:
    // dosHidden under Excludes gives TDirDOSHiddenFilterItem, under Includes
    // TDirNonDOSHiddenFilterItem.
    std::vector<std::string> Items;
  };
  // The order of items is fixed by the converter: the size item comes before the VCS items
  // although the VCS filter is written first. The limits are chosen to expose wrapping and loose
  // parsing. 4294967297 is 2^32 + 1 and would turn into 1 day in 32 bits, 9223372036854775808 is
  // one more than a signed 64-bit number holds, and 2001-02-29 does not exist because 2001 is no
  // leap year. Zero is a valid limit and must not be taken for "not set".
  const TCase cases[] = {
      // No find text: no content item.
      {"<ContentFilter><FindText Value=\"\"/><CaseSensitive Value=\"True\"/></ContentFilter>", {}},
      {"<ContentFilter><WholeWords Value=\"False\"/><FindText Value=\"x\"/><IsRegExp Value=\"True\"/></ContentFilter>",
       {"_0=TDirNonContentFilterItem IsRegExp=True WholeWords=False FindText=x"}},
      // Relative (also when the flag is missing): days; -1 and numbers beyond
      // 32 bits give none.
      {"<DateFilter><NewerThan Value=\"-1\"/><OlderThan Value=\"0\"/></DateFilter>",
       {"_0=TDirOlderThanDaysFilterItem Days=0"}},
      {"<DateFilter><Relative Value=\"True\"/><NewerThan Value=\"4294967297\"/><OlderThan Value=\"x\"/></DateFilter>",
       {}},
      // Absolute: digit-string times; empty, unparsable and impossible dates give none.
      {"<DateFilter><Relative Value=\"False\"/><NewerThan Value=\"2001-02-03 04:05:06\"/>"
       "<OlderThan Value=\"2001-02-29 00:00:00\"/></DateFilter>",
       {"_0=TDirNewerThanDateFilterItem Date=2001-02-03 04:05:06"}},
      {"<DateFilter><Relative Value=\"False\"/><NewerThan Value=\"\"/><OlderThan Value=\"soon\"/></DateFilter>", {}},
      {"<DateFilter><Relative Value=\"False\"/><NewerThan Value=\"0000-01-01 00:00:00\"/>"
       "<OlderThan Value=\"2001-01-01 24:00:00\"/></DateFilter>",
       {}},
      // All four attributes both ways: eight items after the content and date items, excludes first.
      {"<ContentFilter><FindText Value=\"t\"/></ContentFilter><DateFilter><NewerThan Value=\"1\"/></DateFilter>" +
           allDOS,
       {"_0=TDirNonContentFilterItem FindText=t", "_1=TDirNewerThanDaysFilterItem Days=1",
        "_2=TDirDOSArchiveFilterItem", "_3=TDirDOSSystemFilterItem", "_4=TDirDOSHiddenFilterItem",
        "_5=TDirDOSReadOnlyFilterItem", "_6=TDirNonDOSArchiveFilterItem", "_7=TDirNonDOSSystemFilterItem",
        "_8=TDirNonDOSHiddenFilterItem", "_9=TDirNonDOSReadOnlyFilterItem"}},
      // A set with an unknown member reads as empty.
      {"<DOSAttrFilter><Excludes Value=\"[dosHidden, dosCompressed]\"/></DOSAttrFilter>", {}},
      // Members without a current item neither give one nor use a number.
      {"<VcsStatusFilter><Includes Value=\"[vcsShared, vcsPinned]\"/>"
       "<Excludes Value=\"[vcsOutOther, vcsLocked, vcsDeleted]\"/></VcsStatusFilter>"
       "<SizeFilter><SmallerThan Value=\"0\"/></SizeFilter>",
       {"_0=TDirSmallerThanSizeFilterItem Size=0", "_1=TDirVcsDeletedFilterItem", "_2=TDirVcsLockedFilterItem"}},
      // Sizes are 64-bit; beyond that, none.
      {"<SizeFilter><LargerThan Value=\"9223372036854775807\"/><SmallerThan Value=\"9223372036854775808\"/>"
       "</SizeFilter>",
       {"_0=TDirLargerThanSizeFilterItem Size=9223372036854775807"}},
  };
  for (const TCase& c : cases) EXPECT_EQ(SessionsFilterItems(dir(c.Filters)), c.Items) << c.Filters;

  // Folder-sync sessions have the same filters; other kinds have none.
  EXPECT_EQ(SessionsFilterItems("<TDirSyncSession><Filters><SizeFilter><LargerThan Value=\"1\"/></SizeFilter>"
                                "</Filters></TDirSyncSession>"),
            std::vector<std::string>{"_0=TDirLargerThanSizeFilterItem Size=1"});
  // Checks the saved text instead of the item list, because the Filters element itself has to go:
  // the session comes out self-closing, without an empty group left behind.
  EXPECT_EQ(SessionsConverted("<TTextCompareSession Value=\"t\"><Filters><NameFilter Value=\"*\"/></Filters>"
                              "</TTextCompareSession>\n"),
            "<TTextCompareSession Value=\"t\"/>\n");
}

TEST(DvUpgrade3Sessions, SideKeysBecomeGroupsByKind)
{
  // Every kind gets the same flat side keys and groups.
  const std::string sides = "<LeftCodePageOverride Value=\"1\"/><RightCodePageOverride Value=\"2\"/>"
                            "<CenterCodePageOverride Value=\"3\"/><LeftFlip Value=\"4\"/><RightRotate Value=\"5\"/>"
                            "<NoEdit><Left Value=\"True\"/></NoEdit><Formats Value=\"F\"><Right Value=\"R\"/></Formats>"
                            "<Rules><LeftOrphanSyncOp Value=\"6\"/><RightOrphanSyncOp Value=\"7\"/></Rules>";
  // The centre value 3 of the input is absent here. The two-sided kinds drop it, while TextMerge
  // below keeps all three sides.
  const std::string codePages = "\t<CodePageOverride>\n\t\t<Left Value=\"1\"/>\n\t\t<Right Value=\"2\"/>\n"
                                "\t</CodePageOverride>\n";
  const std::string noEdit = "\t<NoEdit>\n\t\t<Left Value=\"True\"/>\n\t</NoEdit>\n";
  // Formats loses its own value "F" in the kinds that keep its sides. TextMerge does the opposite
  // and keeps "F" without the Right key.
  const std::string formats = "\t<Formats>\n\t\t<Right Value=\"R\"/>\n\t</Formats>\n";
  struct TCase {
    std::string Kind, Inside;
  };
  // Since the input is the same for each kind, an expected text also states what that kind has to
  // drop. Flat keys move into a group named after the property: LeftFlip 4 becomes Left inside
  // Flip. DirSync also renames, from LeftOrphanSyncOp to LeftAddedSyncOp.
  const TCase cases[] = {
      {"DirCompare", noEdit},
      {"DirSync", "\t<Rules>\n\t\t<LeftAddedSyncOp Value=\"6\"/>\n\t\t<RightAddedSyncOp Value=\"7\"/>\n\t</Rules>\n"},
      {"TextCompare", codePages + formats + noEdit},
      {"TextMerge", "\t<CodePageOverride>\n\t\t<Center Value=\"3\"/>\n\t\t<Left Value=\"1\"/>\n\t\t<Right Value=\"2\"/>\n"
                    "\t</CodePageOverride>\n\t<Formats Value=\"F\"/>\n"},
      {"DataCompare", codePages + formats + noEdit},
      {"HexCompare", ""},
      {"PixCompare", "\t<Flip>\n\t\t<Left Value=\"4\"/>\n\t</Flip>\n\t<Rotate>\n\t\t<Right Value=\"5\"/>\n\t</Rotate>\n" +
                         formats},
      {"RegCompare", ""},
  };
  for (const TCase& c : cases) {
    const std::string id = "T" + c.Kind + "Session";
    // A kind that keeps nothing is saved as a self-closing element, so the expected text needs two
    // shapes.
    const std::string expected =
        c.Inside.empty() ? "<" + id + " Value=\"s\"/>\n" : "<" + id + " Value=\"s\">\n" + c.Inside + "</" + id + ">\n";
    EXPECT_EQ(SessionsConverted("<" + id + " Value=\"s\">" + sides + "</" + id + ">\n"), expected) << c.Kind;
  }
}

TEST(DvUpgrade3Sessions, UnknownElementsAndKindsAreSkippedWithWhatIsInside)
{
  // Several names are near misses, with a missing "Session", an extra "s" or a lower-case "t", so
  // names have to match exactly and in case. The session inside Folder would be valid by itself
  // but goes with its unknown parent. The registry session stands last to show that skipping does
  // not end the conversion.
  EXPECT_EQ(SessionsConverted("<TDirMergeSession Value=\"a\"><Locked Value=\"True\"/></TDirMergeSession>"
                              "<Session Value=\"b\"/><TSession/><TDirCompare Value=\"c\"/>"
                              "<TTextCompareSessions Value=\"d\"/><tTextCompareSession Value=\"e\"/>"
                              "<Folder><Items><TTextCompareSession Value=\"f\"/></Items></Folder>"
                              "<TRegCompareSession Value=\"kept\"/>\n"),
            "<TRegCompareSession Value=\"kept\"/>\n");
}

TEST(DvUpgrade3Sessions, SpecURLsAreRebuiltWithoutTheirPassword)
{
  struct TCase {
    std::string Old, New, Scheme, User, Password, Host;
    int Port;
  };
  const TCase cases[] = {
      {"ftp://anna:pw@files.example:2121/pub/a.txt", "ftp://anna@files.example:2121/pub/a.txt", "ftp", "anna", "pw",
       "files.example", 2121},
      {"ftp://files.example", "ftp://files.example/", "ftp", "", "", "files.example", -1},
      {"SFTP://Bob@Host.Example/Dir", "SFTP://Bob@Host.Example/Dir", "SFTP", "Bob", "", "Host.Example", -1},
      // The password runs to the last "@" that leaves a host.
      {"ftp://u:p@ss:w@h.example/x", "ftp://u@h.example/x", "ftp", "u", "p@ss:w", "h.example", -1},
      // Five digits at most; a port beyond 65535 is kept as written, never wrapped.
      {"ftp://h:99999/", "ftp://h:99999/", "ftp", "", "", "h", 99999},
      {"ftp://u:@h/", "ftp://u@h/", "ftp", "u", "", "h", -1},
      // The path is encoded anew: "%" and "?" as percent escapes.
      {"http://h.example/a b?q=100%", "http://h.example/a b%3Fq=100%25", "http", "", "", "h.example", -1},
  };
  for (const TCase& c : cases) {
    TDv3SpecLogin login;
    // One call gives two results: the text without the password, and the parts of the URL in
    // login. Both are checked, because a password cut from the text and absent from login would be
    // lost without a trace.
    EXPECT_EQ(Dv3UpgradeSpecText(c.Old, login), c.New) << c.Old;
    EXPECT_EQ(login.Scheme, c.Scheme) << c.Old;
    EXPECT_EQ(login.User, c.User) << c.Old;
    EXPECT_EQ(login.Password, c.Password) << c.Old;
    EXPECT_EQ(login.Host, c.Host) << c.Old;
    EXPECT_EQ(login.Port, c.Port) << c.Old;
  }
  // No URL, or no match of the pattern: unchanged, no parts.
  for (const std::string spec : {"/home/u/a.txt", "files.example/pub", "C:", "ftp:/x", "ftp://", "ftp://.h/",
                                 "1ftp://h/x"}) {
    TDv3SpecLogin login;
    // A leftover from an earlier use, to show that the call clears login even when the text is no
    // URL. Otherwise the host of one spec could pass for that of the next.
    login.Host = "stale";
    EXPECT_EQ(Dv3UpgradeSpecText(spec, login), spec) << spec;
    EXPECT_EQ(login.Host, "") << spec;
    EXPECT_EQ(login.Port, -1) << spec;
  }
  // Outside the pattern but with a password in the user part: the password
  // leaves the text, with no host to key it by.
  const struct {
    // There is no column for the host, as it has to come out empty in each case. In the second
    // case the first colon ends the empty user, so the password is "p:w"; in the third the later
    // "@" belongs to the path and stays.
    std::string Old, New, Password;
  } strip[] = {
      {"ftp://:pw@files.example/x", "ftp://@files.example/x", "pw"},
      {"sftp://:p:w@.h", "sftp://@.h", "p:w"},
      {"ftp://:@.h/a@b", "ftp://@.h/a@b", ""},
  };
  for (const auto& c : strip) {
    TDv3SpecLogin login;
    EXPECT_EQ(Dv3UpgradeSpecText(c.Old, login), c.New) << c.Old;
    EXPECT_EQ(login.Password, c.Password) << c.Old;
    EXPECT_EQ(login.Host, "") << c.Old;
  }
}

// ---------------------------------------------------------------------------
// Through a settings manager

class DvUpgrade3SessionsStore : public TDvSettingsFolderTest {};

TEST_F(DvUpgrade3SessionsStore, AVersion3SessionsFileLoadsAndSavesAsTheCurrentFormat)
{
  const std::string fileName = File("VUDuzezuzo.xml");
  // TMP3CompareSession and V2BandSig are old names that have to come out as TMediaCompareSession
  // and AlbumArtistSig, and Obsolete is a key without a successor.
  WriteTestFile(fileName, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VUDuzezuzo Version=\"0\">\n"
                          "<TSessionFolder Value=\"F\"><Items><TMP3CompareSession Value=\"m\">"
                          "<Rules><V2BandSig Value=\"True\"/></Rules><Obsolete Value=\"1\"/>"
                          "</TMP3CompareSession></Items></TSessionFolder></VUDuzezuzo>\n");
  TDvSettingsManager manager(skSessions);
  EXPECT_EQ(manager.LoadGlobal(), "");
  EXPECT_TRUE(manager.SaveAllowed());
  // Marked as changed by hand, so the checks on the saved file do not depend on whether loading an
  // old file marks the tree.
  manager.Tree().Modified = true;
  manager.Save();
  const std::string text = ReadTestFile(fileName);
  EXPECT_THAT(text, HasSubstr("<VUDuzezuzo Version=\"2\" MinVersion=\"2\">"));
  EXPECT_THAT(text, HasSubstr("<TMediaCompareSession Value=\"m\">"));
  EXPECT_THAT(text, HasSubstr("<AlbumArtistSig Value=\"True\"/>"));
  EXPECT_THAT(text, Not(HasSubstr("Obsolete")));
  // Dropping the Obsolete key is not reported; a message here would mean that an ordinary
  // conversion bothers the user.
  EXPECT_TRUE(Problems.empty());
}

TEST_F(DvUpgrade3SessionsStore, APasswordOutsideTheSpecPatternIsDroppedAndCounted)
{
  const std::string fileName = File("VUDuzezuzo.xml");
  // The user part before the colon is empty, so the spec yields a password but no host, like the
  // strip cases of the URL test.
  WriteTestFile(fileName, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VUDuzezuzo Version=\"0\">\n"
                          "<TSessionFolder Value=\"F\"><Items><TTextCompareSession Value=\"t\">"
                          "<Specs><Left Value=\"ftp://:hidden@files.example/a\"/></Specs>"
                          "</TTextCompareSession></Items></TSessionFolder></VUDuzezuzo>\n");
  TDvSettingsManager manager(skSessions);
  EXPECT_EQ(manager.LoadGlobal(), "");
  manager.Tree().Modified = true;
  manager.Save();
  const std::string text = ReadTestFile(fileName);
  EXPECT_THAT(text, HasSubstr("<Left Value=\"ftp://@files.example/a\"/>"));
  EXPECT_THAT(text, Not(HasSubstr("hidden")));
  // ElementsAre with one matcher also demands that there is exactly one message. Without a host
  // the password cannot be filed in the keyring, so it counts as dropped and not as moved.
  EXPECT_THAT(Problems, ElementsAre(HasSubstr(": 0 moved to the desktop keyring, 1 dropped")));
}
