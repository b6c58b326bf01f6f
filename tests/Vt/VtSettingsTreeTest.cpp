/*
 * Runs settings trees through saves and loads on real files in a temporary folder, then compares
 * the bytes, the names left in the folder and the tree read back. The fixture holds the folder,
 * the path of the settings file and the helpers; the tests differ in how they fill the tree and
 * what they put on disk first. SetValue fills a tree through a filer, other tests add elements
 * directly, and Save writes the result. Two global hooks replace the clock and inject errors into
 * a save, so backup age and failed saves need neither waiting nor a broken disk.
 */
#include "VtSettingsTree.h"
#include "TestFiles.h"

#include "VtFileAPI.h"
#include "VtFileAPIShell.h"
#include "VtPersistent.h"
#include "VtSettingsFiler.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A fresh folder per test, removed afterwards; the hooks are reset.
class SettingsTreeTest : public ::testing::Test {
protected:
  void TearDown() override
  {
    // The hooks outlive the test that sets them, and TearDown runs even after a fatal assertion,
    // so later tests start without them.
    VtSettingsTreeClockHook = nullptr;
    VtReplaceFileFaultHook = nullptr;
  }

  static bool Exists(const std::string& Path)
  {
    struct stat st;
    // lstat looks at a link itself, so a link counts as existing whatever its target is. The stale
    // file test needs this for its link case.
    return lstat(Path.c_str(), &st) == 0;
  }
  // Saves Tree to File and answers whether the save failed.
  bool Save(TVtSettingsTree& Tree) const
  {
    // SaveToFile leaves a flag that is already true as it is, so each call starts from a new
    // false.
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
    // The last argument is the default. A value equal to it leaves no element behind, so
    // SetValue(tree, "") also empties "Prefs"; the emptied tree test relies on this.
    filer.WriteStr("Name", Value, "");
    filer.Up();
  }

  // The names in the folder that begin with Prefix.
  std::set<std::string> NamesStartingWith(const std::string& Prefix) const
  {
    std::set<std::string> names;
    if (DIR* dir = opendir(Dir.c_str())) {
      while (const dirent* entry = readdir(dir))
        if (std::string(entry->d_name).starts_with(Prefix)) names.insert(entry->d_name);
      closedir(dir);
    }
    return names;
  }
  // Temporary files a save left beside the settings file.
  std::set<std::string> TempFiles() const { return NamesStartingWith("Prefs.xml.tmp"); }

  // Members are initialized in the order of declaration: Folder must stay before Dir, and Dir
  // before File. The names are appended without a separator, so the path has to end in a slash.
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
    // At the last byte compare sees one character and cannot match, so nothing is read past the
    // end. A match adds one byte and skips two: the five bytes of "caf\xC3\xA9" become four.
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
  // The "_0" value fixes the escaping rules: quotes, ampersands and "<" are escaped, ">" just
  // where it ends "]]>", and the control character 1 becomes "&#1;". The tab in "_2" stays a raw
  // byte.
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
  // The settings file is readable and writable by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(TempFiles().empty());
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
  // The body is the reference without the declaration and the title comment. It ends in
  // "</Settings>\n", 12 bytes, which one case cuts off to put a comment inside the root element.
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
    // The previous case left the same bytes in File; without deleting them, a save that wrote
    // nothing would pass.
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
  // The carriage returns go out as raw bytes, not as character references, so the reader treats
  // them as line ends and folds them to LF.
  EXPECT_EQ(ReadTestFile(File), Header() + "<R>\n\t<A Value=\"1\n2\r\n3\r4\"/>\n</R>\n");
  TVtSettingsTree back("R");
  back.LoadFromFile(File);
  EXPECT_EQ(back.ElementOf("A")->AttrStr("Value"), "1\n2\n3\n4");
}

TEST_F(SettingsTreeTest, LoadingMissingAndForeignFiles)
{
  TVtSettingsTree tree("Settings");
  // With an element already in the tree, a node count of 0 shows that loading a missing file
  // empties the tree and keeps the root name, without throwing.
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
  // Static, because a lambda without captures can read it and the test can still move the time on
  // between saves.
  static TVtTime now;
  now = VtEncodeDateTime(2024, 5, 1, 10, 0, 0, 0);
  VtSettingsTreeClockHook = [] { return now; };
  TVtSettingsTree tree("R");

  SetValue(tree, "1");
  EXPECT_FALSE(Save(tree));  // no file yet: no backup
  EXPECT_FALSE(Exists(File + ".bak"));
  const std::string first = ReadTestFile(File);

  SetValue(tree, "2");
  // Times count in days, so 1.0 / 24 is one hour: the backup is made at 11:00 on 1 May.
  now += 1.0 / 24;
  EXPECT_FALSE(Save(tree));  // the previous file becomes the backup
  EXPECT_EQ(ReadTestFile(File + ".bak"), first);
  const std::string second = ReadTestFile(File);

  SetValue(tree, "3");
  // Now 07:00 on 2 May. The date has changed, but the backup is 20 hours old: the limit is 24
  // hours, not the calendar day.
  now += 20.0 / 24;
  EXPECT_FALSE(Save(tree));  // same day: the backup stays
  EXPECT_EQ(ReadTestFile(File + ".bak"), first);
  EXPECT_NE(ReadTestFile(File), second);
  const std::string third = ReadTestFile(File);

  SetValue(tree, "4");
  // 13:00 on 2 May, 26 hours after the backup was made. The new backup is the file as it stood
  // just before this save.
  now += 6.0 / 24;
  EXPECT_FALSE(Save(tree));  // a day after the backup was made: renewed
  EXPECT_EQ(ReadTestFile(File + ".bak"), third);
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(SettingsTreeTest, FailedSaveKeepsThePreviousFile)
{
  TVtSettingsTree tree("R");
  SetValue(tree, "old");
  EXPECT_FALSE(Save(tree));
  const std::string old = ReadTestFile(File);
  SetValue(tree, "new");

  // The hook is asked at each step and returns an error number, or 0 to let the step go on.
  // Failing at the rename means the new content is already written, so the save must also remove
  // its temporary file.
  VtReplaceFileFaultHook = [](TVtReplaceStep Step) { return Step == rsRename ? EIO : 0; };
  EXPECT_TRUE(Save(tree));
  EXPECT_EQ(ReadTestFile(File), old);
  EXPECT_TRUE(TempFiles().empty());
  VtReplaceFileFaultHook = nullptr;

  // The temporary file cannot be created: its name would be too long.
  const std::string longName = Dir + std::string(248, 'x') + ".xml";
  WriteTestFile(longName, old);
  bool failed = false;
  tree.SaveToFile(longName, failed);
  EXPECT_TRUE(failed);
  EXPECT_EQ(ReadTestFile(longName), old);

  // Success leaves an earlier failure reported.
  failed = true;
  tree.SaveToFile(File, failed);
  EXPECT_TRUE(failed);
  EXPECT_NE(ReadTestFile(File), old);
}

TEST_F(SettingsTreeTest, ConcurrentSavesNeverShowAPartialFile)
{
  // Two writers save different trees to the same file while a reader reads
  // it: every read is one whole file.
  auto makeTree = [](const std::string& Value) {
    auto tree = std::make_unique<TVtSettingsTree>("R");
    // Both trees use the same ids and differ in the values, so a file mixed from both writers
    // equals neither whole text.
    for (int i = 0; i < 400; ++i) tree->AddElement(VtIntToId(i))->AddAttr("Value", Value);
    return tree;
  };
  const std::unique_ptr<TVtSettingsTree> trees[] = {makeTree("first writer"), makeTree("second writer")};
  std::string whole[2];
  // Saving each tree alone first gives the two valid contents and makes sure the reader finds a
  // file from its first read.
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(Save(*trees[i]));
    whole[i] = ReadTestFile(File);
  }

  std::atomic<int> running = 2;
  std::atomic<int> failures = 0;
  auto writer = [&](const TVtSettingsTree& Tree) {
    const auto stop = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    // Each writer stops after 150 saves or one second, whichever comes first, which bounds the
    // test on slow disks.
    for (int i = 0; i < 150 && std::chrono::steady_clock::now() < stop; ++i) {
      bool failed = false;
      // The trees were not created const, so the cast is allowed; each thread saves its own tree,
      // and the file is all they share.
      const_cast<TVtSettingsTree&>(Tree).SaveToFile(File, failed);
      failures += failed;
    }
    --running;
  };
  std::thread first(writer, std::cref(*trees[0])), second(writer, std::cref(*trees[1]));
  int reads = 0, torn = 0;
  while (running > 0 && reads < 100000) {
    const std::string content = ReadTestFile(File);
    torn += content != whole[0] && content != whole[1];
    ++reads;
  }
  // The threads use locals of this test by reference, so both must have ended before it returns.
  first.join();
  second.join();
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(TempFiles().empty());
  TVtSettingsTree back("R");
  back.LoadFromFile(File);
  // Which writer replaces the file last is not fixed, so either tree is a correct result.
  EXPECT_TRUE(back.Equals(trees[0].get()) || back.Equals(trees[1].get()));
}

TEST_F(SettingsTreeTest, StaleTemporaryFilesAreRemovedSafely)
{
  // Only regular files named like a save's temporary file and old enough that
  // no running save can own them are removed; links are never followed.
  const std::time_t now = std::time(nullptr);
  const std::time_t old = now - 3 * 24 * 3600;
  auto setTime = [](const std::string& Path, std::time_t Time) {
    // Both the access and the modification time are set. Without AT_SYMLINK_NOFOLLOW the call
    // would date the victim and leave the link looking new.
    const timespec times[2] = {{Time, 0}, {Time, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << Path;
  };
  const std::string victim = Folder.File("victim");
  WriteTestFile(victim, "not ours");
  // The victim is old as well, so its age cannot be what saves it when the link to it is examined.
  setTime(victim, old);
  struct TCase {
    std::string Name;
    enum { File, Dir, Link } Kind;
    bool Old, Removed;
  };
  // After ".tmp" a removable name has nothing or six letters and digits. "Seven77" has seven
  // characters, "12345" five, and "-12345" six with a hyphen, so these stay despite their age.
  const std::vector<TCase> cases = {
      {"Prefs.xml.tmpA1b2C3", TCase::File, true, true},
      {"Prefs.xml.tmp", TCase::File, true, true},  // an interrupted save of older versions
      {"Prefs.xml.tmpZZZZZZ", TCase::File, false, false},
      {"Prefs.xml.tmpLnk123", TCase::Link, true, false},
      {"Prefs.xml.tmpDir123", TCase::Dir, true, false},
      {"Prefs.xml.tmpSeven77", TCase::File, true, false},
      {"Prefs.xml.tmp12345", TCase::File, true, false},
      {"Prefs.xml.tmp-12345", TCase::File, true, false},
      {"Other.xml.tmpA1b2C3", TCase::File, true, false},
      {"Prefs.xml.bak", TCase::File, true, false},
  };
  for (const TCase& c : cases) {
    const std::string path = Folder.File(c.Name);
    if (c.Kind == TCase::File) WriteTestFile(path, "partial");
    else if (c.Kind == TCase::Dir) ASSERT_TRUE(VtCreateDir(path));
    else ASSERT_TRUE(VtCreateSymlink(victim, path));
    setTime(path, c.Old ? old : now);
  }
  TVtSettingsTree tree("R");
  SetValue(tree, "1");
  EXPECT_FALSE(Save(tree));
  // The two values must differ: a file marked as removed must be gone, and one not marked must
  // still be there.
  for (const TCase& c : cases) EXPECT_NE(Exists(Folder.File(c.Name)), c.Removed) << c.Name;
  EXPECT_EQ(ReadTestFile(victim), "not ours");
}

// A recent-files store: the last file and the list of files, by name. Names
// of files are bytes and need not be UTF-8.
class TRecentFiles : public TVtPersistent {
public:
  std::string Last, Files;
  void PropsRead(TVtSettingsFiler& Filer) override
  {
    // Names and defaults must match those in PropsWrite: a value equal to its default is not
    // stored, and reading puts the default back.
    Last = Filer.ReadStr("Last", "");
    Files = Filer.ReadStrListText("Files", "");
  }
  void PropsWrite(TVtSettingsFiler& Filer) const override
  {
    Filer.WriteStr("Last", Last, "");
    Filer.WriteStrListText("Files", Files, "");
  }
};

TEST_F(SettingsTreeTest, TextsThatAreNoUtf8SurviveSaveAndLoad)
{
  TRecentFiles recent;
  recent.Last = "/home/u/caf\xE9.txt";
  // One name per line: lone Latin-1 bytes next to a valid pair, a plain name, a lead byte without
  // its second byte, and an encoded surrogate, which UTF-8 forbids.
  recent.Files = "/data/\xE9t\xE9 \xC3\xA9\n/data/plain\n/data/cut\xC3\n/data/\xED\xA0\x80\n";
  {
    // This tree ends with the block, so what is read back below can come from the file alone.
    TVtSettingsTree tree("R");
    TVtSettingsFiler filer(&tree);
    filer.WriteObj("Recent", recent);
    EXPECT_FALSE(Save(tree));
  }
  TVtSettingsTree tree("R");
  ASSERT_NO_THROW(tree.LoadFromFile(File));
  TVtSettingsFiler filer(&tree);
  TRecentFiles back;
  filer.ReadObj("Recent", back);
  EXPECT_EQ(back.Last, recent.Last);
  EXPECT_EQ(back.Files, recent.Files);
}

TEST_F(SettingsTreeTest, EmptiedTreeMovesTheFileToTheBackup)
{
  TVtSettingsTree tree("R");
  tree.AddAttr("Version", "5");  // attributes alone do not make a file
  SetValue(tree, "1");
  EXPECT_FALSE(Save(tree));
  const std::string content = ReadTestFile(File);
  // This backup is moments old, so an ordinary save would keep it. Emptying the tree replaces it
  // regardless of age, which keeps the last settings recoverable.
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
  // The resource name is recorded even when no such resource exists, and the old content is
  // dropped. Loading from a file clears the name again, even if that file is missing.
  EXPECT_EQ(tree.ResName(), "no-such-resource.xml");
  EXPECT_EQ(tree.NodeCount(), 0);
  tree.LoadFromFile(Dir + "missing.xml");
  EXPECT_EQ(tree.ResName(), "");
}

}  // namespace
