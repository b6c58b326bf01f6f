// Conversion of version-3 settings: the fixture folder tests/Dv/upgrade3/v3
// against the current files written by hand in tests/Dv/upgrade3/expected,
// the edge cases of the converters, the helper listing, and the road of a
// version-3 file through the real stores.
#include "DvUpgrade3.h"

#include "../TestFiles.h"
#include "DvGeneralPrefs.h"
#include "DvPrefs.h"
#include "DvProfileSecrets.h"
#include "DvPrefsTestSupport.h"
#include "DvProfiles.h"
#include "DvWorkspaces.h"
#include "DvSettingsTestSupport.h"
#include "DvUpgrade3TestSupport.h"
#include "VtFileAPI.h"
#include "VtSettingsFiler.h"
#include "VtStrProcs.h"
#include "VtSysUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#ifndef DV_UPGRADE3_FIXTURES
#error DV_UPGRADE3_FIXTURES must name the fixture folder
#endif

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

namespace {

// Turns version-3 trees and folders into the current form and holds the outcome against literal
// text, fixture files or an earlier copy. Cases on preferences, colours and profile groups go
// through Upgrade3Body, which wraps a body in a version-0 root, converts it and returns what was
// saved between the root tags. The folder tests work on real directories with links, a pipe and
// file times. The store tests load old files through TPrefsManager and TProfileManager; these rest
// on global objects and registered classes, which the DvUpgrade3Stores fixture sets up and clears.
const std::string Upgrade3Fixtures = DV_UPGRADE3_FIXTURES;

std::string Upgrade3FixtureText(const std::string& Name)
{
  return ReadTestFile(Upgrade3Fixtures + "/" + Name);
}

// A version-3 tree read from Text as a settings file is read.
std::unique_ptr<TDv3SettingsTree> Upgrade3TreeOf(const std::string& Root, const std::string& Text)
{
  return DvUpgrade3TestTree(Root, Text);
}

// The tree as the settings file a manager of Kind saves, from the root
// element on (the comment line before it names the program).
std::string Upgrade3Saved(const TDv3SettingsTree& Tree, TDvSettingsKind Kind)
{
  return DvUpgrade3TestSaved(Tree, Kind);
}

// Converts a version-3 body of the root Root as Kind; answers the saved body.
std::string Upgrade3Body(const std::string& Root, TDvSettingsKind Kind, const std::string& Body)
{
  // Body goes in unchanged, so it has to be well-formed and carry its values in the encoded form
  // of the old files, such as "%03" for the character with code 3.
  const auto tree = Upgrade3TreeOf(
      Root, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + Root + " Version=\"0\">\n" + Body + "</" + Root + ">\n");
  Dv3Upgrade(*tree, Kind);
  const std::string saved = Upgrade3Saved(*tree, Kind);
  const std::size_t open = saved.find(">\n");
  if (open == std::string::npos || saved[open - 1] == '/') return {};  // an empty root
  const std::size_t close = saved.rfind("</");
  // Keeps the indentation, so expected texts start with one tab. The root's own tags are cut away,
  // which means that a renamed root goes unnoticed here; the profile names test checks that
  // separately.
  return saved.substr(open + 2, close - open - 2);
}

// The percent-encoded form in which version 3 stored attribute values.
std::string Upgrade3PercentEncode(const std::string& S)
{
  static const char Hex[] = "0123456789ABCDEF";
  std::string result;
  for (const char c : S) {
    // The value has to be unsigned before it is used: std::isalnum is undefined for negative
    // arguments, and a negative char shifted right would index in front of Hex.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte)) {
      result += c;
    } else {
      result += '%';
      // The high half of the byte comes first: "/" is 0x2F, so 2 and 15 pick "2" and "F" and give
      // "%2F".
      result += Hex[byte >> 4];
      result += Hex[byte & 15];
    }
  }
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// The fixture folder

TEST(DvUpgrade3, TheFixtureFolderConvertsToTheExpectedFilesByteForByte)
{
  struct TCase {
    const char* Source;
    const char* Root;
    TDvSettingsKind Kind;
    const char* Expected;
  };
  // DVPreferences.xml appears twice because version 3 kept colours among the preferences; one
  // source has to give both the preferences and the colours file. Each case loads a fresh tree, as
  // the conversion changes the tree in place.
  for (const TCase& c : {TCase{"DVPreferences.xml", "DVPreferences", skPrefs, "DVPreferences.xml"},
                         TCase{"DVPreferences.xml", "DVPreferences", skColors, "DVColors.xml"},
                         TCase{"DVFtpProfiles.xml", "DVFtpProfiles", skProfiles, "DVProfiles.xml"}}) {
    TDv3SettingsTree tree(c.Root);
    tree.LoadFromFile(Upgrade3Fixtures + "/v3/" + c.Source);
    // Stops the test if the source is not recognised as version 3, since the comparisons after it
    // would then say nothing about the conversion.
    ASSERT_EQ(tree.MajorVersion(), 3);
    DvUpgradeTree(tree, c.Kind);
    // The old version number has to leave the tree during conversion. The store tests further down
    // find version 2 in the files that are saved afterwards.
    EXPECT_FALSE(tree.AttrOf("Version")) << c.Expected;
    EXPECT_EQ(Upgrade3Saved(tree, c.Kind), Upgrade3FixtureText(std::string("expected/") + c.Expected)) << c.Expected;
  }
}

TEST(DvUpgrade3, TheStateTreeIsLeftAsRead)
{
  // Holds an attribute and an element that no converter knows, besides the version number. All
  // three have to survive, where the other kinds drop what they do not recognise.
  TDv3SettingsTree state("DVState");
  state.AttrSetStr("Version", "0");
  state.AttrSetStr("Other", "x");
  state.AddElement("Anything")->AttrSetStr("Value", "kept");
  TDv3SettingsTree copy;
  // The copy has to be made before the conversion, which works in place and would leave nothing to
  // compare with.
  copy.Assign(state);
  Dv3Upgrade(state, skState);
  EXPECT_TRUE(state.Equals(&copy));
}

// ---------------------------------------------------------------------------
// Edge cases

TEST(DvUpgrade3, FilterPresetLinesTakeTheNameAndTheMaskInParentheses)
{
  struct TCase {
    std::string Old, New;
  };
  // In the new form \x02 stands between name and mask and \x04 closes an entry. A line without
  // parentheses or a blank line still leaves its \x04, so "A", a blank line and "B" give three
  // entries, while a final newline adds none. A missing ")" lets the mask run to the end of the
  // line. Literals such as "Two\x02" "a\x04" are split because a hex escape takes in as many hex
  // digits as follow: "\x02a" would be the single character 0x2A.
  const TCase cases[] = {
      {"\x03", ""},
      {"", ""},
      {"Sources (*.c;*.h)", "Sources\x02*.c;*.h\x04"},
      {"  Padded\t( *.txt )  ", "Padded\x02*.txt\x04"},
      {"No parentheses", "\x04"},
      {"Open (*.log", "Open\x02*.log\x04"},
      {"Two (a) (b)", "Two\x02" "a\x04"},
      {"()", "\x02\x04"},
      {"Done\x02*.md", "Done\x02*.md\x04"},
      {"A (*.a)\r\n\r\nB (*.b)\n", "A\x02*.a\x04\x04" "B\x02*.b\x04"},
  };
  for (const TCase& c : cases) EXPECT_EQ(Dv3UpgradeFilterPresets(c.Old), c.New) << c.Old;

  // The key is written also when the result is empty.
  EXPECT_EQ(Upgrade3Body("DVPreferences", skPrefs, "<TDirPrefs><FilterPresets Value=\"%03\"/></TDirPrefs>\n"),
            "\t<TDvPrefs>\n\t\t<FilterPresets Value=\"\"/>\n\t</TDvPrefs>\n");
}

TEST(DvUpgrade3, ProfilesAreNamedAfterUserAndHostAndMadeUnique)
{
  struct TCase {
    // Pairs are host first, then user, the reverse of the "user@host" names they lead to.
    std::vector<std::pair<std::string, std::string>> HostUser;
    std::vector<std::string> Names;
  };
  // Without a host the name is "New FTP Profile", even if there is a user. Duplicates are found
  // regardless of case, so "H" after two "h" becomes "H (3)" and keeps its capital. The number is
  // the first one free: with "h (2)" and "h" taken, another "h" becomes "h (3)".
  const TCase cases[] = {
      {{{"h", ""}, {"h", ""}, {"H", ""}}, {"h", "h (2)", "H (3)"}},
      {{{"", ""}, {"", "u"}}, {"New FTP Profile", "New FTP Profile (2)"}},
      {{{"h", "u"}, {"", ""}, {"u@h", ""}}, {"u@h", "New FTP Profile", "u@h (2)"}},
      {{{"h (2)", ""}, {"h", ""}, {"h", ""}}, {"h (2)", "h", "h (3)"}},
  };
  for (const TCase& c : cases) {
    std::string items;
    // Empty strings leave the element out, so the cases test missing keys and not keys with an
    // empty value.
    for (std::size_t i = 0; i < c.HostUser.size(); ++i) {
      items += "<_" + std::to_string(i) + ">";
      if (!c.HostUser[i].first.empty()) items += "<Host Value=\"" + c.HostUser[i].first + "\"/>";
      if (!c.HostUser[i].second.empty()) items += "<Username Value=\"" + c.HostUser[i].second + "\"/>";
      items += "</_" + std::to_string(i) + ">";
    }
    TDv3SettingsTree tree("DVFtpProfiles");
    {
      const auto read = Upgrade3TreeOf("DVFtpProfiles", "<DVFtpProfiles Version=\"0\"><Items>" + items +
                                                            "</Items></DVFtpProfiles>");
      // The tree that was read ends with this block, so the conversion below runs on a copy that
      // has to stand on its own.
      tree.Assign(*read);
    }
    Dv3Upgrade(tree, skProfiles);
    // The conversion renames the root as well, from DVFtpProfiles to DVProfiles.
    EXPECT_EQ(tree.Id(), "DVProfiles");
    std::vector<std::string> names;
    for (int i = 0; i < tree.ChildCount(); ++i)
      if (tree.Child(i)->Id() == "TFtpProfile") names.push_back(tree.Child(i)->AttrStr("Value"));
    EXPECT_EQ(names, c.Names) << items;
  }
}

TEST(DvUpgrade3, ProfileGroupsFollowTheirUseDefaultsFlag)
{
  const std::string flat = "<ProxyHost Value=\"p\"/><CompressTransfers Value=\"True\"/><Passive Value=\"False\"/>";
  struct TCase {
    std::string Flags, Body;
  };
  // A flag set to False copies its flat keys into a group, as ProxyHost becomes Host inside Proxy.
  // With True the keys are dropped although they are present in the input. A flag that is present
  // is written back, so "no" comes out as an explicit True, while a missing flag stays missing.
  const TCase cases[] = {
      // Missing flags: defaults used, nothing copied, no flag written.
      {"", ""},
      {"<UseProxyDefaults Value=\"False\"/>",
       "\t\t<UseProxyDefaults Value=\"False\"/>\n\t\t<Proxy>\n\t\t\t<Host Value=\"p\"/>\n\t\t</Proxy>\n"},
      {"<UseProxyDefaults Value=\"True\"/><UseTransferDefaults Value=\"False\"/>",
       "\t\t<UseProxyDefaults Value=\"True\"/>\n\t\t<UseTransferDefaults Value=\"False\"/>\n"
       "\t\t<Transfer>\n\t\t\t<Compress Value=\"True\"/>\n\t\t</Transfer>\n"},
      // A flag that is no Boolean reads as its default, true.
      {"<UseConnectionDefaults Value=\"no\"/>", "\t\t<UseConnectionDefaults Value=\"True\"/>\n"},
  };
  for (const TCase& c : cases) {
    // The profiles have no host and so get the fallback name. One without flags has no content and
    // is saved self-closing.
    const std::string profile = c.Body.empty() ? "\t<TFtpProfile Value=\"New FTP Profile\"/>\n"
                                               : "\t<TFtpProfile Value=\"New FTP Profile\">\n" + c.Body +
                                                     "\t</TFtpProfile>\n";
    // The flags follow the flat keys in the text, so a converter that decided on each key while
    // reading along would fail here.
    EXPECT_EQ(Upgrade3Body("DVFtpProfiles", skProfiles, "<Items><_0>" + flat + c.Flags + "</_0></Items>\n"),
              profile)
        << c.Flags;
  }
}

TEST(DvUpgrade3, MissingEmptyAndValuelessKeysAndListItems)
{
  struct TCase {
    std::string Old, New;
  };
  // HintPause comes out before FileEscClose although EscClose is read first, so the order is that
  // of the converter. List items are not renumbered: when "_1" goes, "_0" and "_2" remain with a
  // gap between them. If no key of a group is left, the group is not written either, which is why
  // the first and the last case expect an empty body.
  const TCase cases[] = {
      // Missing: nothing written.
      {"<TDvPrefs><Unknown Value=\"1\"/></TDvPrefs>", ""},
      // Empty and without "Value": an empty text, also where the current
      // default is not empty.
      {"<TDvPrefs><EscClose Value=\"\"/><HintPause/></TDvPrefs>",
       "\t<TDvPrefs>\n\t\t<HintPause Value=\"\"/>\n\t\t<FileEscClose Value=\"\"/>\n\t</TDvPrefs>\n"},
      // An empty item without item keys goes; the others keep their names.
      {"<TDvPrefs><ArchiveMasks><_0 Value=\"a\"/><_1 Value=\"\"/><_2 Value=\"c\"/></ArchiveMasks></TDvPrefs>",
       "\t<TDvPrefs>\n\t\t<ArchiveMasks>\n\t\t\t<_0 Value=\"a\"/>\n\t\t\t<_2 Value=\"c\"/>\n"
       "\t\t</ArchiveMasks>\n\t</TDvPrefs>\n"},
      // An empty item with an item key stays, without a value of its own.
      {"<TDvPrefs><OpenWiths><_0><WaitFor/></_0><_1/></OpenWiths></TDvPrefs>",
       "\t<TDvPrefs>\n\t\t<OpenWiths>\n\t\t\t<_0>\n\t\t\t\t<WaitFor Value=\"\"/>\n\t\t\t</_0>\n"
       "\t\t</OpenWiths>\n\t</TDvPrefs>\n"},
      // An empty list element.
      {"<TDvPrefs><ArchiveMasks/></TDvPrefs>", ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(Upgrade3Body("DVPreferences", skPrefs, c.Old + "\n"), c.New) << c.Old;
}

TEST(DvUpgrade3, ColoursComeFromThePreferencesGroupsOnly)
{
  // BackupDir and ConfirmCopy are ordinary preferences and must not leak into the colours.
  // TOpPrefs holds no colour, so it leaves no empty group behind. The groups are renamed on the
  // way, TDvPrefs to TDirColors and TPixPrefs to TPixColors.
  const std::string body = Upgrade3Body("DVPreferences", skColors,
                                        "<TDvPrefs><LogColor Value=\"1\"/><BackupDir Value=\"b\"/></TDvPrefs>"
                                        "<TOpPrefs><ConfirmCopy Value=\"True\"/></TOpPrefs>"
                                        "<TPixPrefs><DiffColor Value=\"2\"/></TPixPrefs>\n");
  EXPECT_EQ(body, "\t<TDirColors>\n\t\t<LogColor Value=\"1\"/>\n\t</TDirColors>\n"
                  "\t<TPixColors>\n\t\t<DiffColor Value=\"2\"/>\n\t</TPixColors>\n");
}

// ---------------------------------------------------------------------------
// The old folder

TEST(DvUpgrade3, HelpersAreTheRegularFilesAndFoldersBesideTheSettingsFiles)
{
  TTestFolder outside;
  WriteTestFile(outside.File("secret.txt"), "outside");
  TTestFolder old;
  // DVColors.xml looks like a settings file but is expected among the helpers: version 3 had no
  // file of that name, since its colours sat in the preferences.
  for (const char* name : {"DVPreferences.xml", "DVCommands.xml", "DVState.xml", "VUDuzezuzo.xml",
                           "DVFileFormats.xml", "DVFtpProfiles.xml", "DVColors.xml", "readme.txt"})
    WriteTestFile(old.File(name), "x");
  ASSERT_TRUE(VtCreateDir(old.File("Helpers")));
  // Both links lead out of the old folder, one to a file and one to a folder. Neither may be
  // listed, or files from elsewhere would pass for helpers.
  ASSERT_EQ(symlink(outside.File("secret.txt").c_str(), old.File("link.txt").c_str()), 0);
  ASSERT_EQ(symlink(outside.Path().c_str(), old.File("linkdir").c_str()), 0);
  // A pipe is neither a regular file nor a folder. Were it listed, whoever opened it for reading
  // could block until a writer came along.
  ASSERT_EQ(mkfifo(old.File("pipe").c_str(), 0600), 0);

  TVtStringList list;
  // Cuts the last character, the closing slash, off the path. The next test passes the path whole,
  // so both spellings have to work.
  Dv3GetHelpers(old.Path().substr(0, old.Path().size() - 1), list);
  // Sorted first, because a directory is read in no particular order and ElementsAre compares by
  // position.
  list.Sort();
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i) names.push_back(list.Strings(i));
  EXPECT_THAT(names, ElementsAre("DVColors.xml", "Helpers", "readme.txt"));

  EXPECT_EQ(Dv3ExeDir(), VtExePath() + "duvessa");
}

TEST(DvUpgrade3, ConvertingTheOldFolderLeavesItsFilesAlone)
{
  TTestFolder old;
  std::filesystem::copy(Upgrade3Fixtures + "/v3", old.Path());
  std::vector<std::pair<std::string, std::string>> before;
  for (const std::string& name : TestFolderNames(old.Path())) {
    const std::string path = old.File(name);
    // Sets access and modification time to a fixed moment in the past, so that any later write
    // shows in the modification time, even one that puts the same bytes back.
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    before.emplace_back(name, ReadTestFile(path));
  }
  TVtStringList helpers;
  Dv3GetHelpers(old.Path(), helpers);
  // The fixture folder holds nothing but settings files, so there is nothing to list.
  EXPECT_EQ(helpers.Count(), 0);
  // Goes through the seven kinds, with DVPreferences read twice, for the preferences and for the
  // colours. Each file is loaded into its own tree and converted without being saved.
  for (const auto& [name, kind] : {std::pair{"DVPreferences", skPrefs}, std::pair{"DVPreferences", skColors},
                                   std::pair{"DVFtpProfiles", skProfiles}, std::pair{"DVState", skState},
                                   std::pair{"DVCommands", skCommands}, std::pair{"VUDuzezuzo", skSessions},
                                   std::pair{"DVFileFormats", skFileFormats}}) {
    TDv3SettingsTree tree(name);
    tree.LoadFromFile(old.File(std::string(name) + ".xml"));
    DvUpgradeTree(tree, kind);
  }
  std::vector<std::pair<std::string, std::string>> after;
  // The folder is listed anew instead of walking the old names, so a file that was added, such as
  // a backup, fails the final comparison just as a removed or changed one does.
  for (const std::string& name : TestFolderNames(old.Path())) {
    struct stat st {};
    ASSERT_EQ(stat(old.File(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000) << name;
    after.emplace_back(name, ReadTestFile(old.File(name)));
  }
  EXPECT_EQ(after, before);
}

// ---------------------------------------------------------------------------
// Through the real stores

// The FTP kinds as the profiles file names them, of the test's own: the login
// keys (the password in the legacy form of version 3) sit in "Login".
class TUpgrade3FtpDefaultProfile : public TVtPersistentOf<TUpgrade3FtpDefaultProfile, TProfile> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TUpgrade3FtpDefaultProfile(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(AOwner)
  {
    // Declares the password as a secret under the name it has in the file. GetSecrets is later
    // called with the same ipPassword number.
    PropAddSecret("Password", ipPassword, true);
  }
  enum : std::int32_t { ipPassword = 1 };
  std::string Host;
  std::string ClassTitle() const override { return "FTP"; }
  int ImageIndex() const override { return 1; }
  void PropsRead(TVtSettingsFiler& Filer) override
  {
    // The inherited keys are read one level down, inside "Login". Up has to match Down, or
    // whatever is read next from the filer would be looked for in "Login" too. PropsWrite takes
    // the same steps, so what is written there is found again.
    Filer.Find("Login");
    Filer.Down();
    TInherited::PropsRead(Filer);
    Filer.Up();
  }
  void PropsWrite(TVtSettingsFiler& Filer) const override
  {
    Filer.Find("Login");
    Filer.Down();
    TInherited::PropsWrite(Filer);
    Filer.Up();
  }
};

class TUpgrade3FtpProfile : public TVtPersistentOf<TUpgrade3FtpProfile, TUpgrade3FtpDefaultProfile> {
public:
  // Adds no property of its own, but the separate record gives the class its name in the file,
  // "TFtpProfile", by which the profile node is looked up below.
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};

// With constinit the record is ready before any code runs at start-up, so registering it does not
// depend on the order in which source files are initialised.
constinit const TVtPersistentClassRec TUpgrade3FtpDefaultProfile::ClassRec =
    VtClassRec<TUpgrade3FtpDefaultProfile>("TFtpDefaultProfile", [] {
      return VtProps(VtProp<&TUpgrade3FtpDefaultProfile::Host>("Host"));
    });
constinit const TVtPersistentClassRec TUpgrade3FtpProfile::ClassRec = VtClassRec<TUpgrade3FtpProfile>("TFtpProfile");

class DvUpgrade3Stores : public TDvSettingsFolderTest {
protected:
  DvUpgrade3Stores()
  {
    // Both the class list and the default class are global, so they have to be set before a
    // profile manager in a test meets a profile.
    GetProfileClasses().Add(&TUpgrade3FtpProfile::ClassRec);
    FTPDefaultProfileClass = &TUpgrade3FtpDefaultProfile::ClassRec;
  }
  ~DvUpgrade3Stores() override
  {
    // Undoes the registration and resets the preferences state that a test may have left in global
    // variables, so that later tests in the same program do not inherit it.
    FTPDefaultProfileClass = nullptr;
    GetProfileClasses().Remove(&TUpgrade3FtpProfile::ClassRec);
    PrefsManager.reset();
    DvSessionStoreLoaded = false;
    DvResetPrefsRuntimeVars();
  }

  static std::string Version0(const std::string& Root, const std::string& Body)
  {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + Root + " Version=\"0\">\n" + Body + "</" + Root + ">\n";
  }
};

TEST_F(DvUpgrade3Stores, AVersion3PreferencesFileLoadsIntoThePreferencesStore)
{
  const std::string fileName = File("DVPreferences.xml");
  // BackupDir is percent-encoded as in the old files and has to arrive as "/srv/bak".
  // CheckForChanges sits in a group of its own, TFilePrefs, and is expected in TDvPrefs after
  // loading.
  WriteTestFile(fileName, Version0("DVPreferences",
                                   "<TDvPrefs><BackupDir Value=\"%2Fsrv%2Fbak\"/><EscClose Value=\"False\"/>"
                                   "<Obsolete Value=\"1\"/></TDvPrefs>"
                                   "<TFilePrefs><CheckForChanges Value=\"False\"/></TFilePrefs>\n"));
  PrefsManager = std::make_unique<TPrefsManager>();
  EXPECT_EQ(PrefsManager->LoadGlobal(), "");
  const TDvPrefs& prefs = GetDvPrefs();
  EXPECT_EQ(prefs.Strs(TDvPrefs::ipBackupDir), "/srv/bak");
  EXPECT_FALSE(prefs.Bools(TDvPrefs::ipFileEscClose));
  EXPECT_FALSE(prefs.Bools(TDvPrefs::ipFileCheckForChanges));

  PrefsManager->Tree().Modified = true;
  PrefsManager->Save();
  // Reads the file back with the plain settings tree, so the version numbers checked are those in
  // the file and not those held by the manager.
  TVtSettingsTree saved("DVPreferences");
  saved.LoadFromFile(fileName);
  EXPECT_EQ(saved.AttrStr("Version"), "2");
  EXPECT_EQ(saved.AttrStr("MinVersion"), "2");
  const std::string text = ReadTestFile(fileName);
  EXPECT_THAT(text, HasSubstr("<FileEscClose Value=\"False\"/>"));
  EXPECT_THAT(text, Not(HasSubstr("Obsolete")));
  EXPECT_THAT(text, Not(HasSubstr("TFilePrefs")));
}

TEST_F(DvUpgrade3Stores, Version3ProfilePasswordsAreEncryptedBeforeTheFirstSave)
{
  TVtBytes scrambled(std::begin("old pass"), std::end("old pass") - 1);
  // Builds the stored form of an old password in layers: the bytes are scrambled in place, turned
  // into Base64 and, when the file text is put together, percent-encoded.
  ProfileManglePassword(scrambled, 0);
  const std::string legacy = VtBase64Encode(scrambled);
  // Version 3 kept profiles in a file of another name; a format-0 file under
  // the current name is read all the same.
  const std::string v3 = Version0("DVProfiles", "<Items><_0><Host Value=\"files.example\"/><Password Value=\"" +
                                                       Upgrade3PercentEncode(legacy) + "\"/></_0></Items>\n");
  const std::string fileName = File("DVProfiles.xml");
  // The backup and the temporary file get the old password too, since the text of all three names
  // is searched at the end.
  for (const std::string& name : {fileName, fileName + ".bak", fileName + ".tmp"}) WriteTestFile(name, v3);

  const std::string keyDir = Folder.File("keys");
  auto manager = std::make_unique<TProfileManager>();
  {
    auto store = std::make_unique<TProfileCryptoStore>();
    // Keeps the test away from the keyring of whoever runs it; the key goes into a folder that
    // belongs to the test.
    store->SetUseKeyring(false);
    store->SetKeyFileDir(keyDir);
    // The store has to be in place before LoadGlobal, because the password is encrypted with it
    // while the old file is taken over.
    manager->SetSecretStore(std::move(store));
  }
  EXPECT_EQ(manager->LoadGlobal(), "");

  TUpgrade3FtpProfile ftp;
  ftp.SetManager(manager.get());
  // The node is named after the host alone, as the old profile has no user name.
  ftp.Open(manager->NodeOf("TFtpProfile", "files.example", false));
  EXPECT_EQ(ftp.GetSecrets(TUpgrade3FtpProfile::ipPassword), "old pass");

  // No Save is called in this test, yet the file already has the current version and an encrypted
  // password: the old password does not wait on disk for the first save.
  TVtSettingsTree saved("DVProfiles");
  saved.LoadFromFile(fileName);
  EXPECT_EQ(saved.AttrStr("Version"), "2");
  EXPECT_EQ(saved.AttrStr("MinVersion"), "2");
  EXPECT_THAT(ReadTestFile(fileName), HasSubstr("Value=\"DVmp|1|"));
  // The backup and the temporary file may be gone by now, which is fine; those that exist may not
  // hold the password in any form. Base64 can contain "+", "/" and "=", which the old file writes
  // as percent escapes, so both spellings are searched besides the plain text.
  for (const std::string& name : {fileName, fileName + ".bak", fileName + ".tmp"})
    if (VtFileExists(name)) {
      const std::string text = ReadTestFile(name);
      EXPECT_THAT(text, Not(HasSubstr(legacy))) << name;
      EXPECT_THAT(text, Not(HasSubstr(Upgrade3PercentEncode(legacy)))) << name;
      EXPECT_THAT(text, Not(HasSubstr("old pass"))) << name;
    }
}
