/*
 * Checks the format classes piece by piece: the tables that turn names and descriptions into
 * marked codes and back, the class records, the rules of the properties, and the helper files that
 * command lines refer to. Property tests save a format into a settings tree with SaveEx, look at
 * the nodes written, and load them into a second object with LoadEx. The helper tests work in a
 * temporary settings folder and collect message dialogs in a list, so that refusals and missing
 * files can be checked by their text.
 */
#include "DvFileFormats.h"

#include "DvFormatTestSupport.h"
#include "DvMessageDlg.h"
#include "DvSettingsTestSupport.h"
#include "DvSyntaxElements.h"
#include "VtFileAPIShell.h"
#include "VtSettingsFiler.h"
#include "VtSettingsTree.h"
#include "VtStringLists.h"
#include "VtXML.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using testing::ElementsAre;

namespace {

// Copies the list into a vector, which the matchers can compare and print as a whole.
std::vector<std::string> FormatTestListItems(const TStringList& List)
{
  std::vector<std::string> items;
  for (int i = 0; i < List.Count(); ++i) items.push_back(List.Strings(i));
  return items;
}

// The "Value" of the element at Path below Node; "<none>" when absent.
std::string FormatTestValueAt(TVtXMLElement* Node, std::string_view Path)
{
  TVtXMLNode* node = Node ? Node->NodeOf(Path) : nullptr;
  return node ? node->AttrStr("Value") : "<none>";
}

}  // namespace

// ---------------------------------------------------------------------------
// Built-in tables

TEST(FileFormatTables, CodesNamesAndDescriptionsConvertPerClass)
{
  // The four conversions share one signature, so a function pointer lets a single table drive
  // them. They also share one rule: an argument without a match comes back unchanged, which the
  // rows with equal Arg and Expected check.
  struct TCase {
    const char* What;
    std::string (*Convert)(std::string_view, const std::string&);
    const char* ClassName;
    std::string Arg;
    std::string Expected;
  };
  const std::string excelDesc = "- Compares the text contents of Microsoft Excel workbooks.\n- Only converts first sheet.";
  const TCase cases[] = {
      {"code to name", CodeToName, "TTextFormat", "\x02PERL", "Perl Scripts"},
      {"code to name, ASCII case ignored", CodeToName, "ttextformat", "\x02perl", "Perl Scripts"},
      {"code of another class", CodeToName, "TTableFormat", "\x02PERL", "\x02PERL"},
      {"user name is its own code", CodeToName, "TTextFormat", "Perl Scripts", "Perl Scripts"},
      {"tag without its mark", CodeToName, "TTextFormat", "PERL", "PERL"},
      {"name to code", NameToCode, "TTextFormat", "perl SCRIPTS", "\x02PERL"},
      {"name to code, Unicode case folding", NameToCode, "TTextFormat", "PERL \u017FCRIPTS", "\x02PERL"},
      {"name to code, class case ignored", NameToCode, "TTEXTFORMAT", "Perl Scripts", "\x02PERL"},
      {"name of another class", NameToCode, "TPixFormat", "Perl Scripts", "Perl Scripts"},
      {"table row", NameToCode, "TTableFormat", "MS Excel Workbooks", "\x02MSEXCEL"},
      {"user name", NameToCode, "TTextFormat", "My Scripts", "My Scripts"},
      {"code to description", CodeToDesc, "TTableFormat", "\x02MSEXCEL", excelDesc},
      {"description of a user code", CodeToDesc, "TTableFormat", "typed text", "typed text"},
      {"description to code, case ignored", DescToCode, "TTextFormat", "- COMPARES PERL SCRIPTS.", "\x02PERL"},
      {"multi-line description", DescToCode, "TTableFormat", excelDesc, "\x02MSEXCEL"},
      {"edited description", DescToCode, "TTextFormat", "- Compares Perl scripts!", "- Compares Perl scripts!"},
      {"empty description", DescToCode, "TTextFormat", "", ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(c.Convert(c.ClassName, c.Arg), c.Expected) << c.What;
}

TEST(FileFormatTables, EveryRowRoundTripsAndCodesAreMarkedTags)
{
  for (int i = 0; i < BuiltInFormatCount; ++i) {
    const std::size_t row = static_cast<std::size_t>(i);
    const std::string cls(BuiltInFormatClassNames[row]);
    const std::string code(BuiltInFormatCodes[row]);
    // The mark plus at least one letter; a bare mark would be no code.
    ASSERT_GE(code.size(), 2u);
    EXPECT_EQ(code[0], '\x02');
    for (char c : code.substr(1)) EXPECT_TRUE(c >= 'A' && c <= 'Z') << code;
    const std::string name = CodeToName(cls, code);
    // A failed lookup returns the code itself, so a different result proves that the row was
    // found.
    EXPECT_NE(name, code);
    EXPECT_EQ(NameToCode(cls, name), code);
    // This also requires descriptions to be unique within a class: two rows sharing one would both
    // convert to a single code, and one of them would fail here. The same goes for the names
    // above.
    EXPECT_EQ(DescToCode(cls, CodeToDesc(cls, code)), code);
  }
  TStringList pdf;
  pdf.SetText(CodeToDesc("TTextFormat", "\x02PDF"));
  ASSERT_EQ(pdf.Count(), 5);
  // Twelve characters cover the indent of four spaces and the eight of the scheme, so the rest of
  // the link may change.
  EXPECT_EQ(pdf.Strings(2).substr(0, 12), "    https://");
}

TEST(FileFormatTables, ConversionKindsAndDefaultName)
{
  // Kinds 1 and 2 run a program; the values just outside them on both sides do not.
  const std::pair<std::int32_t, bool> kinds[] = {{-1, false}, {0, false}, {1, true}, {2, true}, {3, false}};
  for (auto [kind, app] : kinds) EXPECT_EQ(ConvertKindIsApp(kind), app) << kind;
  // The empty name is that of the class default, which needs a text of its own for display.
  EXPECT_EQ(FormatNameStr(""), "Everything Else");
  EXPECT_EQ(FormatNameStr("Mine"), "Mine");
}

// The shipped definitions: 25 nodes, of which the 22 rows of the table in
// order; the three others name a class or tag this build does not offer.
TEST(FileFormatTables, ShippedDefinitionsHoldTheRowsInOrder)
{
  TVtSettingsTree tree("DVFileFormats");
  LoadFileFormatDefinitions(tree);
  EXPECT_EQ(tree.Id(), "DVFileFormats");
  ASSERT_EQ(tree.ChildCount(), 25);
  int row = 0;
  int dropped = 0;
  for (int i = 0; i < tree.ChildCount(); ++i) {
    TVtXMLNode* node = tree.Child(i);
    const std::string code = node->AttrStr("Value");
    ASSERT_EQ(code.substr(0, 1), "\x02");
    // Getting the code back unchanged means that the table has no such row for this class. These
    // nodes are counted, and row stays put, so the known ones must still follow each other without
    // gaps.
    if (CodeToName(node->Id(), code) == code) {
      ++dropped;
      continue;
    }
    ASSERT_LT(row, BuiltInFormatCount);
    EXPECT_EQ(node->Id(), BuiltInFormatClassNames[static_cast<std::size_t>(row)]);
    EXPECT_EQ(code, BuiltInFormatCodes[static_cast<std::size_t>(row)]);
    // The description is stored as the code.
    EXPECT_EQ(FormatTestValueAt(static_cast<TVtXMLElement*>(node), "Description/_0"), code);
    ++row;
  }
  EXPECT_EQ(row, BuiltInFormatCount);
  EXPECT_EQ(dropped, 3);
  TVtXMLElement* sortNode = nullptr;
  for (int i = 0; i < tree.ChildCount(); ++i)
    if (tree.Child(i)->AttrStr("Value") == "\x02SORT") sortNode = static_cast<TVtXMLElement*>(tree.Child(i));
  EXPECT_EQ(FormatTestValueAt(sortNode, "Mask"), "<none>");
  EXPECT_EQ(FormatTestValueAt(sortNode, "ConvertKind"), "convertSort");
  EXPECT_EQ(FormatTestValueAt(static_cast<TVtXMLElement*>(tree.Child(0)), "Mask"), "*.sh");
}

// ---------------------------------------------------------------------------
// Class records and the class list

TEST(FileFormatClasses, ClassFunctionsAreInheritedAndTheListFindsTheLastByName)
{
  EXPECT_EQ(TTextFormat::ClassRec.ClassTitle(), "Text Format");
  EXPECT_EQ(TMediaFormat::ClassRec.ClassTitle(), "Media Format");
  // The common base of line formats has no title of its own, and asking for one throws.
  EXPECT_THAT([] { (void)TLineFileFormat::ClassRec.ClassTitle(); }, testing::Throws<EVtException>());
  EXPECT_EQ(TTableFormat::ClassRec.MatchLevel(".csv", nullptr), mlNo);
  EXPECT_EQ(TTextFormat::ClassRec.MatchLevel(".txt", nullptr), mlLow);
  TDefinedElementList none;
  TMediaFormat::ClassRec.DefinedElementsAdd(nullptr, none);
  EXPECT_EQ(none.Count(), 0);

  TFileFormatClassList& classes = GetFileFormatClasses();
  std::int32_t index = -1;
  ASSERT_TRUE(classes.Find("tpixformat", index));
  EXPECT_EQ(classes.Items(index), &TPixFormat::ClassRec);
  // A failed search resets the index to -1, overwriting the hit left by the search before.
  EXPECT_FALSE(classes.Find("THexFormat", index));
  EXPECT_EQ(index, -1);
  EXPECT_EQ(DefaultFileFormatClass(), &TTextFormat::ClassRec);
  const std::unique_ptr<TFileFormat> made = TTableFormat::ClassRec.CreateFormat();
  // The new object must lead back to the very record that made it, so the pointers are compared.
  EXPECT_EQ(made->FormatClass(), &TTableFormat::ClassRec);
}

// ---------------------------------------------------------------------------
// Properties

namespace {

// Records the change notices of a text format.
class TFormatTestRecordingText : public TTextFormat {
public:
  using TTextFormat::TTextFormat;
  std::vector<std::int32_t> Changed;
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override
  {
    // Only notices with AChanging false are recorded, so a property counts once per change. The
    // last path element is the property's number; an empty path has none, and calling back() on it
    // would be undefined.
    if (!AChanging && !Path.empty()) Changed.push_back(Path.back());
  }
};

}  // namespace

TEST(FileFormatProps, ConversionKindIsLimitedAndEmptiesCommandLinesOfOtherKinds)
{
  TFormatTestRecordingText text;
  text.SetConvertKindInt(2);
  EXPECT_EQ(text.ConvertKindInt(), 1) << "convertAppAnsi is stored as convertApp";
  text.SetConvertLoadApp("load %1");
  text.SetConvertSaveApp("save %1");
  EXPECT_THAT(text.Changed, ElementsAre(TFileFormat::ipConvertKind, TFileFormat::ipConvertLoadApp,
                                        TFileFormat::ipConvertSaveApp));
  text.SetConvertNoEdit(true);
  EXPECT_EQ(text.ConvertSaveApp(), "") << "no editing, nothing to convert back";
  // Filled again so that the next step really tests the change of kind: going to 0 must empty both
  // command lines and clear the no-edit flag.
  text.SetConvertSaveApp("save %1");
  text.SetConvertKindInt(0);
  EXPECT_EQ(text.ConvertLoadApp(), "");
  EXPECT_EQ(text.ConvertSaveApp(), "");
  EXPECT_FALSE(text.ConvertNoEdit());

  struct TCase {
    std::int32_t Set, Text, Pix;
  };
  // Values are limited to the range of each class, 0 to 12 for text and 0 to 1 for TPixFormat. So
  // 7 stays 7 for text but becomes 1 for the other, and 99 becomes 12 and 1.
  const TCase cases[] = {{-5, 0, 0}, {7, 7, 1}, {99, 12, 1}, {INT_MAX, 12, 1}};
  for (const TCase& c : cases) {
    TTextFormat t;
    TPixFormat p;
    t.SetConvertKindInt(c.Set);
    p.SetConvertKindInt(c.Set);
    EXPECT_EQ(t.ConvertKindInt(), c.Text) << c.Set;
    EXPECT_EQ(p.ConvertKindInt(), c.Pix) << c.Set;
  }
}

TEST(FileFormatProps, CodePageWithSignBitReadsBackAutomatic)
{
  for (std::uint32_t value : {0x80000000u, 0xFFFFFFFEu, static_cast<std::uint32_t>(-1252)}) {
    TTextFormat text;
    // A valid page is set first, so the automatic value read below must come from the second call
    // and not from a fresh object. The cast of -1252 gives 4294966044, which has the top bit set.
    text.SetCodePage(1252);
    text.SetCodePage(value);
    EXPECT_EQ(text.CodePage(), TLineFileFormat::CodePageAuto) << value;
  }
  TTextFormat text;
  text.SetCodePage(65001);
  TVtSettingsTree tree("T");
  text.SaveEx(&tree, false);
  TTextFormat back;
  back.LoadEx(&tree);
  EXPECT_EQ(back.CodePage(), 65001u);
}

// What a format writes: the conversion kind by name, command lines only for
// program kinds, a built-in description as its code, an edited one as text.
TEST(FileFormatProps, StoredFormAndDescriptionCodes)
{
  TTextFormat text;
  text.SetMask("*.pl;*.pm");
  // The added line break must not prevent the match with the built-in description, since list text
  // ends every line with one.
  text.Description().SetText(CodeToDesc("TTextFormat", "\x02PERL") + "\n");
  text.SetConvertKindInt(static_cast<std::int32_t>(TTextConvertKind::convertSort));
  // The sort kind runs no program, so this command line must not reach the tree.
  text.SetConvertLoadApp("never stored");
  TVtSettingsTree tree("T");
  text.SaveEx(&tree, false);
  EXPECT_EQ(FormatTestValueAt(&tree, "ConvertKind"), "convertSort");
  EXPECT_EQ(FormatTestValueAt(&tree, "ConvertLoadApp"), "<none>");
  EXPECT_EQ(FormatTestValueAt(&tree, "Description/_0"), "\x02PERL");
  EXPECT_EQ(FormatTestValueAt(&tree, "Description/_1"), "<none>");
  EXPECT_EQ(FormatTestValueAt(&tree, "Mask"), "*.pl;*.pm");

  TTextFormat back;
  back.LoadEx(&tree);
  EXPECT_EQ(back.Description().Text(), "- Compares Perl scripts.\n");
  EXPECT_EQ(back.Mask(), "*.pl;*.pm");

  text.SetConvertKindInt(1);
  text.SetConvertLoadApp("conv %1");
  text.SetConvertNoEdit(true);
  text.Description().SetText("Mine\nTwo lines\n");
  // Saved into the same tree on purpose: the code in Description/_0 must give way to the typed
  // lines, and the kind must change from convertSort to convertApp.
  text.SaveEx(&tree, false);
  EXPECT_EQ(FormatTestValueAt(&tree, "ConvertKind"), "convertApp");
  EXPECT_EQ(FormatTestValueAt(&tree, "ConvertLoadApp"), "conv %1");
  EXPECT_EQ(FormatTestValueAt(&tree, "ConvertNoEdit"), "True");
  EXPECT_EQ(FormatTestValueAt(&tree, "Description/_1"), "Two lines");
  // The object still holds the Perl description from its first load, so this also shows that
  // loading replaces lines instead of adding to them.
  back.LoadEx(&tree);
  EXPECT_EQ(back.Description().Text(), "Mine\nTwo lines\n");

  // The class default keeps mask and description out.
  text.SetStoredAsDefault(true);
  // A fresh tree, because mask and description nodes left from the saves above would blur the
  // check that none are written.
  TVtSettingsTree defaults("D");
  text.SaveEx(&defaults, false);
  EXPECT_EQ(FormatTestValueAt(&defaults, "Mask"), "<none>");
  EXPECT_EQ(FormatTestValueAt(&defaults, "Description"), "<none>");
  EXPECT_EQ(FormatTestValueAt(&defaults, "ConvertLoadApp"), "conv %1");
}

TEST(FileFormatProps, PlaceholdersFillDescriptionAndProgramKind)
{
  TTextFormat text;
  text.PropsDummy(0);
  EXPECT_EQ(text.Description().Text(), "Dummy\n");
  EXPECT_EQ(text.ConvertKindInt(), 1);
  TMediaFormat media;
  // Marked as the class default, the format gets no placeholder description, in line with the rule
  // that a default stores none.
  media.SetStoredAsDefault(true);
  media.PropsDummy(0);
  EXPECT_EQ(media.Description().Text(), "");
}

// ---------------------------------------------------------------------------
// Helper programs

class FileFormatHelpers : public TDvSettingsFolderTest {
protected:
  FileFormatHelpers()
  {
    // The receiver captures this fixture, so it must not outlive it; the destructor replaces it
    // with an empty one.
    DvSetMessageDlgReceiver([this](TComponent*, const std::string& Text, TDvMsgDlgType, std::uint32_t) {
      Messages.push_back(Text);
    });
    // Two shapes of helper are set up: a folder with two files, and a single file directly in
    // Helpers. The file secret.txt lies in the settings folder but outside Helpers, so it must
    // never be taken for a helper.
    VtForceDirs(File("Helpers/pdf"));
    WriteTestFile(File("Helpers/pdf/convert.sh"), "#!/bin/sh\n");
    WriteTestFile(File("Helpers/pdf/data.bin"), "data");
    WriteTestFile(File("Helpers/tool.sh"), "#!/bin/sh\necho tool\n");
    WriteTestFile(File("secret.txt"), "secret");
  }
  ~FileFormatHelpers() override { DvSetMessageDlgReceiver({}); }

  std::vector<std::string> HelpersOf(const std::string& CommandLine)
  {
    TStringList list;
    FormatHelpersAdd(list, CommandLine);
    return FormatTestListItems(list);
  }

  std::vector<std::string> Messages;
};

TEST_F(FileFormatHelpers, CommandLinesFindHelpersOfTheSettingsFolder)
{
  ASSERT_EQ(symlink("/bin/sh", File("Helpers/outside.sh").c_str()), 0);
  struct TCase {
    std::string CommandLine;
    std::vector<std::string> Expected;
  };
  // A file below a subfolder yields that subfolder, so its companions come along, while a file
  // directly in Helpers yields itself. Quotes, backslashes and absolute paths into the settings
  // folder all lead to the same relative names. The bare word Helpers and a path that climbs out
  // with .. yield nothing.
  const TCase cases[] = {
      {"", {}},
      {"Helpers/pdf/convert.sh %1 %2", {"Helpers/pdf"}},
      {"Helpers/tool.sh", {"Helpers/tool.sh"}},
      {"Helpers\\tool.sh \"Helpers/pdf/convert.sh\"", {"Helpers/tool.sh", "Helpers/pdf"}},
      {"sh -c 'exec \"$0\" \"$1\"' 'Helpers/tool.sh' %s", {"Helpers/tool.sh"}},  // a shell template's words
      {File("Helpers/tool.sh") + " -x", {"Helpers/tool.sh"}},
      {"/usr/bin/env python3 script.py", {}},
      {"Helpers/../secret.txt Helpers", {}},
      {"Helpers/outside.sh", {}},  // a link out of the folder resolves to where it points
  };
  for (const TCase& c : cases) EXPECT_EQ(HelpersOf(c.CommandLine), c.Expected) << c.CommandLine;
}

// The current folder is the process's: it stays, and relative parts are the
// settings folder's whatever it is.
TEST_F(FileFormatHelpers, CurrentFolderIsNeitherUsedNorChanged)
{
  // This folder has its own Helpers/tool.sh but no Helpers/pdf. Finding both names while the
  // process stands here proves that the settings folder was searched.
  TTestFolder other;
  VtForceDirs(other.File("Helpers"));
  WriteTestFile(other.File("Helpers/tool.sh"), "other");
  char saved[PATH_MAX];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(other.Path().c_str()), 0);
  const std::vector<std::string> found = HelpersOf("Helpers/tool.sh Helpers/pdf/convert.sh");
  char now[PATH_MAX];
  ASSERT_NE(getcwd(now, sizeof now), nullptr);
  const std::string after = now;
  // Restored before the checks and before the other folder goes out of scope, so later tests do
  // not start in a removed folder.
  ASSERT_EQ(chdir(saved), 0);
  EXPECT_EQ(found, (std::vector<std::string>{"Helpers/tool.sh", "Helpers/pdf"}));
  // getcwd gives a resolved path without a trailing delimiter, so the expected path is brought to
  // the same form.
  EXPECT_EQ(after, VtExcludeTrailingPathDelimiter(VtNormalizeFilename(other.Path(), true)));
}

TEST_F(FileFormatHelpers, FormatsListTheHelpersOfTheirCommandLines)
{
  TTextFormat text;
  text.SetConvertKindInt(1);
  text.SetConvertLoadApp("Helpers/pdf/convert.sh %1");
  text.SetConvertSaveApp("Helpers/tool.sh %1");
  TStringList list;
  text.GetHelpers(list);
  // Helpers of the load command come first, then those of the save command.
  EXPECT_THAT(FormatTestListItems(list), ElementsAre("Helpers/pdf", "Helpers/tool.sh"));
  TPixFormat pix;
  pix.SetConvertKindInt(1);
  pix.SetConvertLoadApp("Helpers/tool.sh");
  TStringList pixList;
  pix.GetHelpers(pixList);
  EXPECT_THAT(FormatTestListItems(pixList), ElementsAre("Helpers/tool.sh"));
}

TEST_F(FileFormatHelpers, CopyWithoutTrustCopiesNothingAndListsTheNames)
{
  TStringList list;
  list.Add("Helpers/pdf");
  list.Add("Helpers/tool.sh");
  const std::string target = File("export/");
  int asked = 0;
  const TFormatHelpersTrust no = [&asked](const std::vector<std::string>& Names) {
    ++asked;
    EXPECT_THAT(Names, ElementsAre("Helpers/pdf", "Helpers/tool.sh"));
    return false;
  };
  // The second run passes an empty function, which counts as a refusal and must not be called;
  // asked therefore ends at 1.
  for (const TFormatHelpersTrust& trust : {no, TFormatHelpersTrust()}) {
    Messages.clear();
    EXPECT_FALSE(FormatHelpersCopy(nullptr, Folder.Path(), target, list, trust));
    // A refusal must come before anything is written, so not even the empty target folder may
    // appear.
    EXPECT_FALSE(VtDirExists(target));
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_NE(Messages[0].find("\nHelpers/pdf\nHelpers/tool.sh"), std::string::npos) << Messages[0];
  }
  EXPECT_EQ(asked, 1);
}

TEST_F(FileFormatHelpers, TrustedCopyTakesFilesAndFoldersOnly)
{
  // A link out of the source, inside a copied folder and as a listed name;
  // set-id bits on a helper.
  ASSERT_EQ(symlink(File("secret.txt").c_str(), File("Helpers/pdf/secret-link").c_str()), 0);
  ASSERT_EQ(symlink(File("secret.txt").c_str(), File("Helpers/listed-link").c_str()), 0);
  // This link points back to an ancestor of its own folder; a copy that followed it would reach
  // Helpers/pdf again and again.
  ASSERT_EQ(symlink(Folder.Path().c_str(), File("Helpers/pdf/up").c_str()), 0);
  // 06755 is set-user-id (04000) plus set-group-id (02000) plus 0755; only the last part may
  // arrive in the copy. The 0750 below has no such bits and must arrive as it is.
  ASSERT_EQ(chmod(File("Helpers/tool.sh").c_str(), 06755), 0);
  ASSERT_EQ(chmod(File("Helpers/pdf/convert.sh").c_str(), 0750), 0);
  TStringList list;
  for (const char* name : {"Helpers/pdf", "Helpers/tool.sh", "Helpers/listed-link", "Helpers/none", "Helpers/../secret.txt"})
    list.Add(name);
  const std::string target = File("export");
  std::vector<std::string> offered;
  // The result is true although three of the five names cannot be copied: those are reported in a
  // message and do not stop the rest.
  EXPECT_TRUE(FormatHelpersCopy(nullptr, Folder.Path(), target, list, [&offered](const std::vector<std::string>& Names) {
    offered = Names;
    return true;
  }));
  // The question names just what would be copied; the link, the absent file and the path with ..
  // are sorted out before it is asked.
  EXPECT_THAT(offered, ElementsAre("Helpers/pdf", "Helpers/tool.sh"));
  EXPECT_EQ(ReadTestFile(target + "/Helpers/pdf/convert.sh"), "#!/bin/sh\n");
  EXPECT_EQ(ReadTestFile(target + "/Helpers/pdf/data.bin"), "data");
  EXPECT_EQ(ReadTestFile(target + "/Helpers/tool.sh"), "#!/bin/sh\necho tool\n");
  struct stat st;
  ASSERT_EQ(stat((target + "/Helpers/tool.sh").c_str(), &st), 0);
  // The mask keeps the permission and set-id bits and drops the file type that st_mode also holds.
  EXPECT_EQ(st.st_mode & 07777, 0755u) << "set-id bits dropped, permissions kept";
  ASSERT_EQ(stat((target + "/Helpers/pdf/convert.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  // lstat looks at the entry itself, so a link copied as a link would be noticed even if its
  // target did not exist.
  for (const char* absent : {"/Helpers/pdf/secret-link", "/Helpers/pdf/up", "/Helpers/listed-link", "/secret.txt"})
    EXPECT_NE(lstat((target + absent).c_str(), &st), 0) << absent;
  ASSERT_EQ(Messages.size(), 1u);
  // The rejected names share one message and keep the order of the list.
  EXPECT_EQ(Messages[0],
            "Unable to find file format helpers:\n\nHelpers/listed-link\nHelpers/none\nHelpers/../secret.txt");
}
