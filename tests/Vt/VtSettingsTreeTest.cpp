#include "VtSettingsTree.h"
#include "TestFiles.h"

#include "VtFileAPI.h"
#include "VtFileAPIShell.h"
#include "VtSettingsFiler.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A fresh folder per test, removed afterwards; the hooks are reset.
class SettingsTreeTest : public ::testing::Test {
protected:
  void TearDown() override
  {
    VtSettingsTreeClockHook = nullptr;
    VtReplaceFileFaultHook = nullptr;
  }

  static bool Exists(const std::string& Path)
  {
    struct stat st;
    return lstat(Path.c_str(), &st) == 0;
  }
  // Saves Tree to File and answers whether the save failed.
  bool Save(TVtSettingsTree& Tree) const
  {
    bool failed = false;
    Tree.SaveToFile(File, failed);
    return failed;
  }
  // A tree with one value element at "Prefs/Name".
  static void SetValue(TVtSettingsTree& Tree, const std::string& Value)
  {
    TVtSettingsFiler filer(&Tree);
    filer.Find("Prefs");
    filer.Down();
    filer.WriteStr("Name", Value, "");
    filer.Up();
  }

  TTestFolder Folder;
  const std::string Dir = Folder.Path();
  const std::string File = Dir + "Prefs.xml";
};

std::string Header()
{
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- Produced by " + VtAppTitle() + " from Veltrano -->\n";
}

// Text with every "\xC3\xA9" (e acute in UTF-8) as the Latin-1 byte.
std::string Latin1(const std::string& Text)
{
  std::string result;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const bool eAcute = Text.compare(i, 2, "\xC3\xA9") == 0;
    result += eAcute ? '\xE9' : Text[i];
    i += eAcute;
  }
  return result;
}

// The reference file: attributes in node order, one element per line, tab
// indentation, empty elements closed with "/>", values escaped.
std::string Reference()
{
  return Header() +
         "<Settings Major=\"5\" Minor=\"2\">\n"
         "\t<Colors>\n"
         "\t\t<Back Value=\"$FFFFFF\"/>\n"
         "\t\t<Fore Value=\"-\"/>\n"
         "\t</Colors>\n"
         "\t<Lists>\n"
         "\t\t<_0 Value=\"a &quot;b&quot; &amp; &lt;c> ]]&gt; &#1;\"/>\n"
         "\t\t<_1/>\n"
         "\t\t<_2 Value=\"caf\xC3\xA9\ttab\"/>\n"
         "\t</Lists>\n"
         "\t<Name Value=\"x\"/>\n"
         "</Settings>\n";
}

TEST_F(SettingsTreeTest, WritesTheSettingsFileForm)
{
  TVtSettingsTree tree("Settings");
  tree.AddAttr("Major", "5");
  tree.AddAttr("Minor", "2");
  TVtXMLElement* colors = tree.AddElement("Colors");
  colors->AddElement("Back")->AddAttr("Value", "$FFFFFF");
  colors->AddElement("Fore")->AddAttr("Value", "-");
  TVtXMLElement* lists = tree.AddElement("Lists");
  lists->AddElement("_0")->AddAttr("Value", "a \"b\" & <c> ]]> \x01");
  lists->AddElement("_1");
  lists->AddElement("_2")->AddAttr("Value", "caf\xC3\xA9\ttab");
  tree.AddElement("Name")->AddAttr("Value", "x");
  EXPECT_FALSE(Save(tree));
  EXPECT_EQ(ReadTestFile(File), Reference());
  struct stat st;
  ASSERT_EQ(stat(File.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(Exists(File + ".tmp"));
  EXPECT_FALSE(Exists(File + ".bak"));
}

TEST_F(SettingsTreeTest, ReadingAndSavingGivesTheReferenceBytes)
{
  const std::string reference = Reference();
  std::string crlf;
  for (char c : reference) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const std::string body = reference.substr(Header().size());
  struct TCase {
    const char* What;
    std::string Content;
  };
  const std::vector<TCase> cases = {
      {"the reference itself", reference},
      {"CR LF line endings", crlf},
      {"a byte order mark", "\xEF\xBB\xBF" + reference},
      {"another declaration and comments",
       "<?xml version='1.0' encoding='utf-8' standalone='yes'?>\n<!-- old -->\n" +
           body.substr(0, body.size() - 12) + "<!-- inside -->\n</Settings>\n<!-- after -->\n"},
      {"no header", "  " + body},
      {"a Latin-1 file", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + Latin1(body)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string source = Dir + "source.xml";
    WriteTestFile(source, c.Content);
    TVtSettingsTree tree("Settings");
    tree.LoadFromFile(source);
    EXPECT_FALSE(tree.Modified);
    VtDeleteFile(File);
    EXPECT_FALSE(Save(tree));
    EXPECT_EQ(ReadTestFile(File), reference);
  }
}

TEST_F(SettingsTreeTest, LineBreaksInValues)
{
  // LF survives; CR LF and a lone CR read back as LF.
  TVtSettingsTree tree("R");
  tree.AddElement("A")->AddAttr("Value", "1\n2\r\n3\r4");
  EXPECT_FALSE(Save(tree));
  EXPECT_EQ(ReadTestFile(File), Header() + "<R>\n\t<A Value=\"1\n2\r\n3\r4\"/>\n</R>\n");
  TVtSettingsTree back("R");
  back.LoadFromFile(File);
  EXPECT_EQ(back.ElementOf("A")->AttrStr("Value"), "1\n2\n3\n4");
}

TEST_F(SettingsTreeTest, LoadingMissingAndForeignFiles)
{
  TVtSettingsTree tree("Settings");
  tree.AddElement("Old");
  tree.LoadFromFile(Dir + "missing.xml");
  EXPECT_EQ(tree.NodeCount(), 0);
  EXPECT_EQ(tree.Id(), "Settings");
  EXPECT_EQ(tree.ResName(), "");

  WriteTestFile(File, "<?xml version=\"1.0\"?>\n<Other/>\n");
  try {
    tree.LoadFromFile(File);
    FAIL() << "a foreign root element must not load";
  } catch (const EVtXMLError& E) {
    EXPECT_EQ(E.Line, 2);
  }
}

TEST_F(SettingsTreeTest, BackupIsRenewedAtMostOnceADay)
{
  static TVtTime now;
  now = VtEncodeDateTime(2024, 5, 1, 10, 0, 0, 0);
  VtSettingsTreeClockHook = [] { return now; };
  TVtSettingsTree tree("R");

  SetValue(tree, "1");
  EXPECT_FALSE(Save(tree));  // no file yet: no backup
  EXPECT_FALSE(Exists(File + ".bak"));
  const std::string first = ReadTestFile(File);

  SetValue(tree, "2");
  now += 1.0 / 24;
  EXPECT_FALSE(Save(tree));  // the previous file becomes the backup
  EXPECT_EQ(ReadTestFile(File + ".bak"), first);
  const std::string second = ReadTestFile(File);

  SetValue(tree, "3");
  now += 20.0 / 24;
  EXPECT_FALSE(Save(tree));  // same day: the backup stays
  EXPECT_EQ(ReadTestFile(File + ".bak"), first);
  EXPECT_NE(ReadTestFile(File), second);
  const std::string third = ReadTestFile(File);

  SetValue(tree, "4");
  now += 6.0 / 24;
  EXPECT_FALSE(Save(tree));  // a day after the backup was made: renewed
  EXPECT_EQ(ReadTestFile(File + ".bak"), third);
  EXPECT_FALSE(Exists(File + ".tmp"));
}

TEST_F(SettingsTreeTest, FailedSaveKeepsThePreviousFile)
{
  TVtSettingsTree tree("R");
  SetValue(tree, "old");
  EXPECT_FALSE(Save(tree));
  const std::string old = ReadTestFile(File);
  SetValue(tree, "new");

  VtReplaceFileFaultHook = [](TVtReplaceStep Step) { return Step == rsRename ? EIO : 0; };
  EXPECT_TRUE(Save(tree));
  EXPECT_EQ(ReadTestFile(File), old);
  EXPECT_FALSE(Exists(File + ".tmp"));
  VtReplaceFileFaultHook = nullptr;

  // The temporary file cannot be created.
  ASSERT_TRUE(VtCreateDir(File + ".tmp"));
  EXPECT_TRUE(Save(tree));
  EXPECT_EQ(ReadTestFile(File), old);
  ASSERT_TRUE(VtRemoveDir(File + ".tmp"));

  // Success leaves an earlier failure reported.
  bool failed = true;
  tree.SaveToFile(File, failed);
  EXPECT_TRUE(failed);
  EXPECT_NE(ReadTestFile(File), old);
}

TEST_F(SettingsTreeTest, EmptiedTreeMovesTheFileToTheBackup)
{
  TVtSettingsTree tree("R");
  tree.AddAttr("Version", "5");  // attributes alone do not make a file
  SetValue(tree, "1");
  EXPECT_FALSE(Save(tree));
  const std::string content = ReadTestFile(File);
  WriteTestFile(File + ".bak", "older backup");

  SetValue(tree, "");
  ASSERT_EQ(tree.ChildCount(), 0);
  EXPECT_FALSE(Save(tree));
  EXPECT_FALSE(Exists(File));
  EXPECT_EQ(ReadTestFile(File + ".bak"), content);

  EXPECT_FALSE(Save(tree));  // no file: the backup goes too
  EXPECT_FALSE(Exists(File + ".bak"));
}

TEST_F(SettingsTreeTest, LoadsFromABundleResourceOrStaysEmpty)
{
  TVtSettingsTree tree("R");
  tree.AddElement("Old");
  tree.LoadFromResource("no-such-resource.xml");
  EXPECT_EQ(tree.ResName(), "no-such-resource.xml");
  EXPECT_EQ(tree.NodeCount(), 0);
  tree.LoadFromFile(Dir + "missing.xml");
  EXPECT_EQ(tree.ResName(), "");
}

}  // namespace
