#include "DvFileFormatManager.h"
#include "DvFileFormats.h"
#include "DvFormatTestSupport.h"
#include "DvSettingsTestSupport.h"
#include "VtSettingsFiler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

// A settings folder in a temporary folder (also HOME and XDG_CONFIG_HOME) and
// a format store installed as the process-wide one, so that format objects
// talk to it.
class TFileFormatStoreTest : public TDvSettingsFolderTest {
protected:
  TFileFormatStoreTest()
  {
    SaveEnv("HOME");
    SaveEnv("XDG_CONFIG_HOME");
    setenv("HOME", Folder.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", Folder.Path().c_str(), 1);
  }
  ~TFileFormatStoreTest() override
  {
    SetFileFormatManager(nullptr);
    for (const auto& [name, value] : FEnv)
      if (value.second) setenv(name.c_str(), value.first.c_str(), 1);
      else unsetenv(name.c_str());
  }

  // A new store loaded from the settings folder, installed process-wide.
  TFileFormatManager& Load()
  {
    auto manager = std::make_unique<TFileFormatManager>();
    Loaded = manager->LoadGlobal();
    Manager = manager.get();
    SetFileFormatManager(std::move(manager));
    return *Manager;
  }
  // The store loaded from a file holding Body.
  TFileFormatManager& LoadFile(const std::string& Body)
  {
    WriteTestFile(FileName(), DvSettingsFileText("DVFileFormats", Body));
    return Load();
  }

  std::string FileName() const { return File("DVFileFormats.xml"); }

  // The named formats as "Class:Name".
  std::vector<std::string> Names() const
  {
    std::vector<std::string> result;
    for (int i = 0; i < Manager->GetCount(); ++i)
      result.push_back(Manager->GetFormatClassNames(i) + ":" + Manager->GetNames(i));
    return result;
  }
  // Every child of the root as "Class Value [children]".
  std::vector<std::string> Children() const
  {
    std::vector<std::string> result;
    const TVtXMLElement& root = Manager->Tree();
    for (int i = 0; i < root.ChildCount(); ++i) {
      const TVtXMLNode* node = root.Child(i);
      std::string text = node->Id() + " " + Visible(node->AttrStr("Value"));
      for (int c = 0; c < node->ChildCount(); ++c) text += " " + node->Child(c)->Id();
      result.push_back(text);
    }
    return result;
  }
  // The registered format classes, in the class list's order or sorted.
  static std::vector<std::string> ClassNames(bool Sorted)
  {
    std::vector<std::string> result;
    const TFileFormatClassList& classes = GetFileFormatClasses();
    for (int i = 0; i < classes.Count(); ++i) result.emplace_back(classes.Items(i)->ClassName);
    if (Sorted) std::sort(result.begin(), result.end());
    return result;
  }
  // The element names of Tree's children From .. From + Count - 1.
  static std::vector<std::string> Ids(const TVtXMLElement& Tree, int From, int Count)
  {
    std::vector<std::string> result;
    for (int i = From; i < From + Count && i < Tree.ChildCount(); ++i) result.push_back(Tree.Child(i)->Id());
    return result;
  }
  int IndexOf(const std::string& ClassName, const std::string& Name) const
  {
    return Manager->IndexOf(ClassName, Name, false);
  }
  static std::string Visible(std::string Code)
  {
    if (!Code.empty() && Code[0] == '\x02') Code.replace(0, 1, "#");
    return Code;
  }

  TFileFormatManager* Manager = nullptr;
  std::string Loaded;

private:
  void SaveEnv(const std::string& Name)
  {
    const char* value = std::getenv(Name.c_str());
    FEnv.push_back({Name, {value ? value : "", value != nullptr}});
  }
  std::vector<std::pair<std::string, std::pair<std::string, bool>>> FEnv;
};

// An open format registered with the store.
struct TRegisteredFormat {
  explicit TRegisteredFormat(const std::string& Name, bool Default = false)
  {
    if (Default) Format.Open({});
    else Format.Open(Name);
    FileFormatManager().InstanceAdd(&Format);
  }
  ~TRegisteredFormat() { FileFormatManager().InstanceRemove(&Format); }
  TTextFormat Format;
};

const std::vector<std::string> BuiltInOrder = {
    "TTextFormat:Bash Scripts",       "TTextFormat:C,C++,C#,ObjC Source",  "TTextFormat:COBOL Source",
    "TTableFormat:Comma Separated Values", "TTextFormat:Delphi Forms",   "TTextFormat:Delphi Source",
    "TTextFormat:HTML",               "TTextFormat:Java Source",           "TTextFormat:JavaScript Source",
    "TMediaFormat:Media Files",       "TTableFormat:MS Excel Workbooks",   "TTextFormat:MS Word Documents",
    "TTextFormat:OpenOffice Documents", "TTextFormat:PDF Documents",       "TTextFormat:Perl Scripts",
    "TPixFormat:Picture Files",       "TTextFormat:Python Scripts",        "TTextFormat:RTF",
    "TTextFormat:Sorted",             "TTextFormat:SQL",                   "TTextFormat:Visual Basic Source",
    "TTextFormat:XML"};

// ---------------------------------------------------------------------------
// Loading

TEST_F(TFileFormatStoreTest, FirstStartHasEveryBuiltInAsAStubAndWritesNoFile)
{
  Load();
  EXPECT_EQ(Loaded, "");
  EXPECT_THAT(Names(), ElementsAreArray(BuiltInOrder));
  for (int i = 0; i < Manager->GetCount(); ++i) {
    const TVtXMLElement* node = Manager->GetItems(i);
    ASSERT_EQ(node->AttrCount(), 1) << i;
    ASSERT_EQ(node->ChildCount(), 1) << i;
    EXPECT_EQ(node->Child(0)->Id(), "UseRes");
    EXPECT_EQ(node->Child(0)->AttrStr("Value"), "True");
    EXPECT_NE(Manager->ResNodeOf(i), nullptr) << i;
  }
  EXPECT_EQ(Manager->GetMask(IndexOf("TTextFormat", "Perl Scripts")), "*.pl;*.pm");
  EXPECT_EQ(Manager->GetMask(IndexOf("TTextFormat", "Sorted")), "");
  EXPECT_FALSE(VtFileExists(FileName()));

  // An empty file of this version is left as it is, too.
  const std::string empty = DvSettingsFileText("DVFileFormats", "");
  WriteTestFile(FileName(), empty);
  Load();
  EXPECT_EQ(Manager->GetCount(), 22);
  EXPECT_EQ(ReadTestFile(FileName()), empty);
}

TEST_F(TFileFormatStoreTest, ValidationDropsWindowsProgramsBadCodesAndDuplicatesAndOrdersTheRegions)
{
  LoadFile("\t<TTextFormat Value=\"Exe\"><ConvertKind Value=\"convertApp\"/>"
           "<ConvertLoadApp Value=\"conv.exe %1\"/></TTextFormat>\n"
           "\t<TTextFormat Value=\"Quoted\"><ConvertKind Value=\"convertAppAnsi\"/>"
           "<ConvertLoadApp Value=\"&quot;C:/Program Files/Conv.EXE&quot; %1\"/></TTextFormat>\n"
           "\t<TTextFormat Value=\"Batch\"><ConvertKind Value=\"convertApp\"/>"
           "<ConvertLoadApp Value=\"run.BAT\"/></TTextFormat>\n"
           "\t<TTextFormat Value=\"Script\"><ConvertKind Value=\"convertApp\"/>"
           "<ConvertLoadApp Value=\"wscript x.vbs %1\"/></TTextFormat>\n"
           "\t<TTextFormat Value=\"Shell\"><ConvertKind Value=\"convertApp\"/>"
           "<ConvertLoadApp Value=\"convert.sh %1\"/></TTextFormat>\n"
           "\t<TTextFormat Value=\"Off\"><ConvertKind Value=\"convertNone\"/>"
           "<ConvertLoadApp Value=\"conv.exe\"/></TTextFormat>\n"
           "\t<TTextFormat Value=\"&#2;NOSUCH\"/>\n"
           "\t<TTableFormat><CodePage Value=\"1252\"/></TTableFormat>\n"
           "\t<TPixFormat Value=\"&#2;PIX\"><Deleted Value=\"True\"/></TPixFormat>\n"
           "\t<TTextFormat Value=\"shell\"/>\n"
           "\t<TTextFormat><CodePage Value=\"65001\"/></TTextFormat>\n"
           "\t<TTextFormat Value=\"&#2;PERL\"><Deleted Value=\"True\"/></TTextFormat>\n"
           "\t<TMediaFormat/>\n"
           "\t<TTableFormat><CodePage Value=\"437\"/></TTableFormat>\n");
  EXPECT_THAT(Children(),
              ElementsAre(
                  // Built-ins come back at the top in the definitions' order
                  // (Perl and the pictures were deleted).
                  "TTextFormat #BASH UseRes", "TTextFormat #CPP UseRes", "TTextFormat #COBOL UseRes",
                  "TTableFormat #CSV UseRes", "TTextFormat #DFM UseRes", "TTextFormat #PAS UseRes",
                  "TTextFormat #HTML UseRes", "TTextFormat #JAVA UseRes", "TTextFormat #JS UseRes",
                  "TMediaFormat #MEDIA UseRes", "TTableFormat #MSEXCEL UseRes", "TTextFormat #MSWORD UseRes",
                  "TTextFormat #OPENOFFICE UseRes", "TTextFormat #PDF UseRes", "TTextFormat #PYTHON UseRes",
                  "TTextFormat #RTF UseRes", "TTextFormat #SORT UseRes", "TTextFormat #SQL UseRes",
                  "TTextFormat #VB UseRes", "TTextFormat #XML UseRes",
                  "TTextFormat Shell ConvertKind ConvertLoadApp", "TTextFormat Off ConvertKind ConvertLoadApp",
                  // Class defaults, the first of each class, sorted.
                  "TMediaFormat ", "TTableFormat  CodePage", "TTextFormat  CodePage",
                  // Deleted markers last, sorted.
                  "TPixFormat #PIX Deleted", "TTextFormat #PERL Deleted"));
  int index = 0;
  ASSERT_TRUE(Manager->DefaultFind("TTableFormat", index));
  EXPECT_EQ(Manager->Tree().Child(index)->Child(0)->AttrStr("Value"), "1252");
}

TEST_F(TFileFormatStoreTest, AFormatOfAnUnregisteredClassKeepsItsPlaceAndData)
{
  const std::string hex = "<THexFormat Value=\"Firmware\"><Mask Value=\"*.bin\"/><Width Value=\"16\"/></THexFormat>";
  LoadFile("\t<TTextFormat Value=\"Mine\"><Mask Value=\"*.bin\"/></TTextFormat>\n\t" + hex +
           "\n\t<TTextFormat Value=\"Later\"/>\n");
  const int index = IndexOf("THexFormat", "Firmware");
  ASSERT_EQ(index, 23);
  EXPECT_EQ(Manager->GetNames(index - 1), "Mine");
  EXPECT_EQ(Manager->GetNames(index + 1), "Later");
  EXPECT_EQ(Manager->GetFormatClass(index), nullptr);
  EXPECT_EQ(Manager->GetCaption(index), "Unsupported file format (Firmware)");
  EXPECT_EQ(Manager->GetCaption(index - 1), "Mine");
  EXPECT_FALSE(Manager->GetEnabled(index));
  std::string mask;
  EXPECT_FALSE(Manager->GetEnabledMask(index, mask));

  // A later change and save writes the node back untouched.
  Manager->SetMask(index + 1, "*.later");
  Load();
  ASSERT_EQ(IndexOf("THexFormat", "Firmware"), 23);
  EXPECT_NE(ReadTestFile(FileName()).find("\t<THexFormat Value=\"Firmware\">\n\t\t<Mask Value=\"*.bin\"/>\n"
                                          "\t\t<Width Value=\"16\"/>\n\t</THexFormat>\n"),
            std::string::npos);
}

// ---------------------------------------------------------------------------
// Names

TEST_F(TFileFormatStoreTest, ADeletedBuiltInStaysDeletedUntilItsNameIsSavedAgain)
{
  Load();
  const int perl = IndexOf("TTextFormat", "Perl Scripts");
  Manager->Delete(perl);
  EXPECT_EQ(IndexOf("TTextFormat", "Perl Scripts"), -1);
  int marker = 0;
  EXPECT_TRUE(Manager->DeletedFind("TTextFormat", "perl scripts", marker));
  EXPECT_EQ(Children().back(), "TTextFormat #PERL Deleted");

  Load();  // the next start
  EXPECT_EQ(Manager->GetCount(), 21);
  EXPECT_EQ(IndexOf("TTextFormat", "Perl Scripts"), -1);

  // The user restores it from its definition.
  TTextFormat format;
  format.OpenRes("Perl Scripts");
  format.Save("Perl Scripts");
  EXPECT_EQ(IndexOf("TTextFormat", "Perl Scripts"), 0);
  EXPECT_FALSE(Manager->DeletedFind("TTextFormat", "Perl Scripts", marker));
  EXPECT_EQ(Children().front(), "TTextFormat #PERL UseRes");
  EXPECT_EQ(Manager->GetMask(0), "*.pl;*.pm");

  // Deleting a user format leaves no marker.
  TTextFormat mine;
  mine.SetMask("*.mine");
  mine.Save("Mine");
  Manager->Delete(IndexOf("TTextFormat", "Mine"));
  EXPECT_EQ(IndexOf("TTextFormat", "Mine"), -1);
  EXPECT_FALSE(Manager->DeletedFind("TTextFormat", "Mine", marker));
}

TEST_F(TFileFormatStoreTest, RenamingABuiltInKeepsItsSettingsAndRemembersItDeleted)
{
  Load();
  const int perl = IndexOf("TTextFormat", "Perl Scripts");
  ASSERT_TRUE(Manager->Rename(perl, "My Perl"));
  EXPECT_EQ(Manager->GetNames(perl), "My Perl");
  EXPECT_EQ(Manager->GetMask(perl), "*.pl;*.pm");
  EXPECT_EQ(Manager->ResNodeOf(perl), nullptr);
  EXPECT_EQ(Children()[static_cast<std::size_t>(perl)], "TTextFormat My Perl Description Mask");
  int marker = 0;
  EXPECT_TRUE(Manager->DeletedFind("TTextFormat", "Perl Scripts", marker));
  TTextFormat format;
  format.Open("My Perl");
  EXPECT_EQ(format.Description().Text(), "- Compares Perl scripts.\n");

  // And back: the node holds its differences from the definition again.
  ASSERT_TRUE(Manager->Rename(perl, "Perl Scripts"));
  EXPECT_EQ(Children()[static_cast<std::size_t>(perl)], "TTextFormat #PERL UseRes");
  EXPECT_NE(Manager->ResNodeOf(perl), nullptr);
  EXPECT_FALSE(Manager->DeletedFind("TTextFormat", "Perl Scripts", marker));
}

TEST_F(TFileFormatStoreTest, RenameRefusesEmptyTakenAndControlCharacterNames)
{
  Load();
  TTextFormat mine;
  mine.Save("Mine");
  const int index = IndexOf("TTextFormat", "Mine");
  const auto before = Children();
  for (const std::string name : {"", "Perl Scripts", "PERL SCRIPTS", "\x02PERL", "Two\nLines", "Shared\x03", "Tab\t"})
    EXPECT_FALSE(Manager->Rename(index, name)) << Visible(name);
  EXPECT_EQ(Children(), before);
  // No format of that name can be made either.
  EXPECT_EQ(Manager->NodeOf("TTextFormat", "\x02PERL2", true), nullptr);
  EXPECT_EQ(Manager->NodeOf("TTextFormat", "a\x01", true), nullptr);
  EXPECT_EQ(Manager->NodeOf("TTextFormat", "", true), nullptr);
  EXPECT_EQ(Children(), before);

  // A name of another class is free; a change of letter case only is taken
  // even though the format finds itself by that name.
  EXPECT_TRUE(Manager->Rename(index, "Comma Separated Values"));
  EXPECT_TRUE(Manager->Rename(index, "COMMA separated values"));
  EXPECT_EQ(Manager->GetNames(index), "COMMA separated values");
  EXPECT_EQ(Manager->GetCode(index), "COMMA separated values");
  const int perl = IndexOf("TTextFormat", "Perl Scripts");
  EXPECT_TRUE(Manager->Rename(perl, "PERL scripts"));
  EXPECT_EQ(Manager->GetNames(perl), "Perl Scripts");
}

TEST_F(TFileFormatStoreTest, NameUniqueNumbersTakenNamesPerClass)
{
  Load();
  EXPECT_EQ(Manager->NameUnique("TTextFormat", "Perl Scripts"), "Perl Scripts (2)");
  EXPECT_EQ(Manager->NameUnique("TTableFormat", "Perl Scripts"), "Perl Scripts");
  Manager->NodeOf("TTextFormat", "Perl Scripts (2)", true);
  EXPECT_EQ(Manager->NameUnique("TTextFormat", "perl scripts"), "perl scripts (3)");
}

// ---------------------------------------------------------------------------
// Order and detection

TEST_F(TFileFormatStoreTest, ANewFormatGoesOnTopAndHidesTheMasksItCovers)
{
  Load();
  const int sorted = IndexOf("TTextFormat", "Sorted");
  EXPECT_TRUE(Manager->GetUndetectable(sorted));  // no mask at all
  EXPECT_FALSE(Manager->GetUndetectable(IndexOf("TTextFormat", "Perl Scripts")));

  TTextFormat scripts;
  scripts.SetMask("*.pl");
  scripts.Save("Scripts");
  EXPECT_EQ(IndexOf("TTextFormat", "Scripts"), 0);
  EXPECT_FALSE(Manager->GetUndetectable(IndexOf("TTextFormat", "Perl Scripts")));  // *.pm still reaches it
  Manager->SetMask(0, "*.pm;*.pl;*.sh");
  EXPECT_TRUE(Manager->GetUndetectable(IndexOf("TTextFormat", "Perl Scripts")));
  EXPECT_TRUE(Manager->GetUndetectable(IndexOf("TTextFormat", "Bash Scripts")));
  EXPECT_FALSE(Manager->GetUndetectable(0));
  Manager->SetEnabled(0, false);
  EXPECT_FALSE(Manager->GetUndetectable(IndexOf("TTextFormat", "Perl Scripts")));
  // Order counts: below Perl and Bash, the format is the one never reached.
  Manager->SetEnabled(0, true);
  Manager->Move(0, IndexOf("TTextFormat", "Perl Scripts"));
  EXPECT_FALSE(Manager->GetUndetectable(IndexOf("TTextFormat", "Perl Scripts")));
  EXPECT_TRUE(Manager->GetUndetectable(IndexOf("TTextFormat", "Scripts")));
}

TEST_F(TFileFormatStoreTest, MaskAndEnabledStoreOnlyTheirDifferencesFromTheDefinition)
{
  Load();
  const int perl = IndexOf("TTextFormat", "Perl Scripts");
  Manager->SetMask(perl, "*.pl");
  Manager->SetEnabled(perl, false);
  EXPECT_EQ(Children()[static_cast<std::size_t>(perl)], "TTextFormat #PERL UseRes Enabled Mask");
  EXPECT_FALSE(Manager->GetEnabled(perl));
  std::string mask = "untouched";
  EXPECT_FALSE(Manager->GetEnabledMask(perl, mask));
  EXPECT_EQ(mask, "untouched");
  Manager->SetEnabled(perl, true);
  EXPECT_TRUE(Manager->GetEnabledMask(perl, mask));
  EXPECT_EQ(mask, "*.pl");
  Manager->SetMask(perl, "*.pl;*.pm");
  EXPECT_EQ(Children()[static_cast<std::size_t>(perl)], "TTextFormat #PERL UseRes");
  EXPECT_TRUE(Manager->GetEnabled(perl));
  EXPECT_EQ(Manager->GetMask(perl), "*.pl;*.pm");
  EXPECT_TRUE(Manager->GetEnabledMask(perl, mask));
  EXPECT_EQ(mask, "*.pl;*.pm");
}

TEST_F(TFileFormatStoreTest, DefinedElementsComeFromEveryStoredNodeButDeletedOnes)
{
  LoadFile("\t<TTextFormat Value=\"A\"><Element Value=\"20\"/><Element Value=\"12\"/></TTextFormat>\n"
           "\t<TTableFormat Value=\"B\"><Element Value=\"40\"/></TTableFormat>\n"
           "\t<TTextFormat><Element Value=\"22\"/></TTextFormat>\n"
           "\t<TTextFormat Value=\"&#2;PERL\"><Deleted Value=\"True\"/><Element Value=\"30\"/></TTextFormat>\n");
  EXPECT_THAT(Manager->GetDefinedElements().Items, ElementsAre(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 20, 22));
}

// ---------------------------------------------------------------------------
// Exchange

TEST_F(TFileFormatStoreTest, AnImportedFormatThatRunsAProgramArrivesDisabled)
{
  TDv3SettingsTree tree("DVFileFormats");
  tree.AttrSetInt("Version", 2);
  auto add = [&](const std::string& Name, const std::string& Kind) {
    TVtXMLElement* node = tree.AddElement("TTextFormat");
    node->AttrSetVal("Value", Name, false);
    node->AddElement("ConvertKind")->AttrSetVal("Value", Kind, false);
    node->AddElement("ConvertLoadApp")->AttrSetVal("Value", "Helpers/conv.sh %1", false);
  };
  add("Runs", "convertApp");
  add("Runs Ansi", "convertAppAnsi");
  add("Built In", "convertRTF");
  tree.AddElement("TTextFormat")->AttrSetVal("Value", "\x02PERL", false);
  tree.Child(3)->AddElement("UseRes")->AttrSetVal("Value", "True", false);
  // The class default cannot be disabled: its program conversion goes.
  TVtXMLElement* fallback = tree.AddElement("TTextFormat");
  fallback->AddElement("ConvertKind")->AttrSetVal("Value", "convertApp", false);
  fallback->AddElement("ConvertLoadApp")->AttrSetVal("Value", "Helpers/conv.sh %1", false);
  fallback->AddElement("CtrlZIsEOF")->AttrSetVal("Value", "True", false);
  std::vector<std::string> reported;
  DvSetSettingsProblemReporter([&](const std::string& Text) { reported.push_back(Text); });

  auto manager = std::make_unique<TFileFormatManager>();
  Manager = manager.get();
  SetFileFormatManager(std::move(manager));
  Manager->LoadImport(tree);
  EXPECT_FALSE(Manager->GetEnabled(IndexOf("TTextFormat", "Runs")));
  EXPECT_FALSE(Manager->GetEnabled(IndexOf("TTextFormat", "Runs Ansi")));
  EXPECT_TRUE(Manager->GetEnabled(IndexOf("TTextFormat", "Built In")));
  // The definitions were read for the built-in that refers to them.
  EXPECT_EQ(Manager->GetMask(IndexOf("TTextFormat", "Perl Scripts")), "*.pl;*.pm");
  EXPECT_TRUE(Manager->GetEnabled(IndexOf("TTextFormat", "Perl Scripts")));
  DvSetSettingsProblemReporter(nullptr);
  ASSERT_THAT(reported, ElementsAre(HasSubstr("TTextFormat")));
  const TVtXMLElement* defaults = Manager->DefaultNode("TTextFormat", false);
  ASSERT_NE(defaults, nullptr);
  int at = 0;
  EXPECT_FALSE(defaults->Find(xmlElement, "ConvertKind", at));
  EXPECT_FALSE(defaults->Find(xmlElement, "ConvertLoadApp", at));
  EXPECT_TRUE(defaults->Find(xmlElement, "CtrlZIsEOF", at));
  // The user enables it.
  const int runs = IndexOf("TTextFormat", "Runs");
  Manager->SetEnabled(runs, true);
  EXPECT_TRUE(Manager->GetEnabled(runs));
}

TEST_F(TFileFormatStoreTest, AnExportHoldsEveryValueAndNoReferenceToTheDefinitions)
{
  Load();
  Manager->Delete(IndexOf("TTextFormat", "Bash Scripts"));
  Manager->SetEnabled(IndexOf("TTextFormat", "Sorted"), false);
  TFileFormatManager exported;
  exported.LoadExport(*Manager);
  const TVtSettingsTree& tree = exported.Tree();
  EXPECT_EQ(tree.AttrInt("Version"), 2);
  const int classCount = GetFileFormatClasses().Count();
  ASSERT_EQ(tree.ChildCount(), 21 + classCount);
  const TVtXMLElement* perl = static_cast<TVtXMLElement*>(tree.Child(13));
  EXPECT_EQ(perl->AttrStr("Value"), "Perl Scripts");
  TVtSettingsFiler filer(const_cast<TVtXMLElement*>(perl));
  EXPECT_EQ(filer.ReadStr("Mask", "?"), "*.pl;*.pm");
  EXPECT_EQ(filer.ReadStr("ConvertKind", "?"), "convertNone");
  EXPECT_TRUE(filer.ReadBool("Enabled", false));
  TVtSettingsFiler sorted(static_cast<TVtXMLElement*>(tree.Child(17)));
  EXPECT_EQ(tree.Child(17)->AttrStr("Value"), "Sorted");
  EXPECT_FALSE(sorted.ReadBool("Enabled", true));
  const std::string text = [&] {
    std::string all;
    for (int i = 0; i < tree.ChildCount(); ++i) {
      const TVtXMLNode* node = tree.Child(i);
      all += node->Id() + "=" + node->AttrStr("Value") + ";";
      for (int c = 0; c < node->ChildCount(); ++c) all += node->Child(c)->Id() + ",";
    }
    return all;
  }();
  EXPECT_EQ(text.find("UseRes"), std::string::npos);
  EXPECT_EQ(text.find("Deleted"), std::string::npos);
  EXPECT_EQ(text.find('\x02'), std::string::npos);
  // A default per class closes the export, sorted by class.
  EXPECT_EQ(Ids(tree, 21, classCount), ClassNames(true));
  EXPECT_FALSE(tree.Child(21)->AttrOf("Value"));
}

TEST_F(TFileFormatStoreTest, TheDummyStoreShowsEveryKeyOfEveryClass)
{
  TFileFormatManager dummy;
  dummy.LoadDummy();
  const TVtSettingsTree& tree = dummy.Tree();
  // One placeholder format per class on top, in class-list order.
  const int classCount = GetFileFormatClasses().Count();
  EXPECT_EQ(Ids(tree, 0, classCount), ClassNames(false));
  const int text = dummy.IndexOf("TTextFormat", "Dummy", false);
  ASSERT_GE(text, 0);
  TVtSettingsFiler filer(static_cast<TVtXMLElement*>(tree.Child(text)));
  EXPECT_EQ(filer.ReadStr("ConvertKind", "?"), "convertApp");
  EXPECT_EQ(filer.ReadStrListText("Description", "?"), "Dummy\n");
  // Then the built-ins, with decoded names and all their values.
  EXPECT_EQ(tree.Child(classCount)->AttrStr("Value"), "Bash Scripts");
  TVtSettingsFiler bash(static_cast<TVtXMLElement*>(tree.Child(classCount)));
  EXPECT_EQ(bash.ReadStr("Mask", "?"), "*.sh");
  EXPECT_TRUE(bash.ReadBool("Enabled", false));
  // And a default node per class.
  int index = 0;
  EXPECT_TRUE(dummy.DefaultFind("TPixFormat", index));
  EXPECT_TRUE(dummy.DefaultFind("TTextFormat", index));
}

// ---------------------------------------------------------------------------
// Open objects

TEST_F(TFileFormatStoreTest, ChangesFlagExactlyTheOpenFormatsThatShowThem)
{
  Load();
  TTextFormat mine;
  mine.Save("Mine");
  TRegisteredFormat perl("Perl Scripts"), bash("Bash Scripts"), mineOpen("Mine"), other("Python Scripts");
  TRegisteredFormat textDefault({}, true);
  TTableFormat tableDefault;
  tableDefault.Open({});
  FileFormatManager().InstanceAdd(&tableDefault);

  auto flags = [&] {
    std::string result;
    for (TFileFormat* format : {static_cast<TFileFormat*>(&perl.Format), static_cast<TFileFormat*>(&bash.Format),
                                static_cast<TFileFormat*>(&mineOpen.Format), static_cast<TFileFormat*>(&other.Format),
                                static_cast<TFileFormat*>(&textDefault.Format),
                                static_cast<TFileFormat*>(&tableDefault)})
      result += format->GetNeedsDeletedReset() ? "D" : format->GetNeedsReopenReset() ? "R" : ".";
    return result;
  };
  ASSERT_EQ(flags(), "......");

  ASSERT_TRUE(Manager->Rename(IndexOf("TTextFormat", "Perl Scripts"), "Mine Too"));
  EXPECT_EQ(flags(), "D.....");
  ASSERT_TRUE(Manager->Rename(IndexOf("TTextFormat", "Mine Too"), "Perl Scripts"));
  EXPECT_EQ(flags(), "R.....");
  Manager->Delete(IndexOf("TTextFormat", "Mine"));
  EXPECT_EQ(flags(), "..D...");
  TTextFormat textDefaultEdit;
  textDefaultEdit.Open({});
  textDefaultEdit.SetCodePage(65001);
  textDefaultEdit.SaveAsDefault();
  EXPECT_EQ(flags(), "....R.");
  Manager->ClearDefault("TTextFormat");
  EXPECT_EQ(flags(), "....R.");
  Manager->ClearDefault("TTextFormat");  // nothing left to clear
  EXPECT_EQ(flags(), "......");

  // Another instance of the program changes the file: the store takes the
  // new tree and flags what differs.
  TFileFormatManager second;
  second.LoadGlobal();
  second.SetMask(second.IndexOf("TTextFormat", "Bash Scripts", false), "*.bash");
  second.Delete(second.IndexOf("TTextFormat", "Python Scripts", false));
  second.DefaultNode("TTableFormat", true)->AddElement("CodePage")->AttrSetVal("Value", "437", false);
  second.Save();
  Manager->AppActivate();
  EXPECT_EQ(Manager->GetMask(IndexOf("TTextFormat", "Bash Scripts")), "*.bash");
  EXPECT_EQ(flags(), ".R.D.R");
  FileFormatManager().InstanceRemove(&tableDefault);
}

// ---------------------------------------------------------------------------
// Threads

// Job threads read formats while the main thread renames, moves, deletes and
// adds them: each query takes the store's lock, so no reader walks a node
// the main thread frees.
TEST_F(TFileFormatStoreTest, WorkersReadWhileTheMainThreadChangesTheStore)
{
  Load();
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w)
    workers.emplace_back([&] {
      while (!stop.load()) {
        const int count = Manager->GetCount();
        for (int i = 0; i < count; ++i) {
          std::string name = Manager->GetNames(i);
          std::string mask = Manager->GetMask(i);
          (void)Manager->GetEnabled(i);
          (void)Manager->GetCaption(i);
          (void)Manager->GetUndetectable(i);
          (void)Manager->NodeOf("TTextFormat", name, false);
          (void)Manager->ResNodeOf("TTextFormat", "Perl Scripts");
        }
        {
          std::scoped_lock lock(*Manager);  // a consistent view across queries
          const int n = Manager->GetCount();
          if (n > 0) {
            EXPECT_NE(Manager->GetItems(n - 1), nullptr);
          }
        }
        (void)Manager->GetDefinedElements();
        ++reads;
      }
    });
  for (int round = 0; round < 40; ++round) {
    const std::string name = "Round " + std::to_string(round);
    ASSERT_NE(Manager->NodeOf("TTextFormat", name, true), nullptr);
    Manager->SetMask(0, "*.r" + std::to_string(round));
    ASSERT_TRUE(Manager->Rename(0, name + " renamed"));
    Manager->Move(0, Manager->GetCount() - 1);
    const int perl = IndexOf("TTextFormat", "Perl Scripts");
    if (perl >= 0) Manager->Delete(perl);
    else Manager->NodeOf("TTextFormat", "Perl Scripts", true);
    if (round % 2) Manager->Delete(IndexOf("TTextFormat", name + " renamed"));
  }
  while (reads.load() < 3) std::this_thread::yield();
  stop = true;
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(Manager->GetCount(), 22 + 20);
}
