// Format objects on a real file-format store in the test's settings folder.
#include "DvFileFormatManager.h"
#include "DvFileFormats.h"
#include "DvFormatTestSupport.h"
#include "DvSettingsTestSupport.h"
#include "VtXML.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The "Value" of the element at Path below Node; "<none>" when absent.
std::string FormatObjectValueAt(TVtXMLElement* Node, std::string_view Path)
{
  TVtXMLNode* node = Node ? Node->NodeOf(Path) : nullptr;
  return node ? node->AttrStr("Value") : "<none>";
}

}  // namespace

class FileFormatStore : public TFormatStoreFixture {
protected:
  // The named format's node, as the store holds it.
  TVtXMLElement* NodeOf(std::string_view ClassName, const std::string& Name)
  {
    // The result may be null; callers that keep the pointer check it before use.
    return Store->NodeOf(ClassName, Name, false);
  }
};

TEST_F(FileFormatStore, NewFormatsAreNamedAfterTheirFreeExtensions)
{
  struct TCase {
    const char* Mask;
    const char* Expected;
  };
  // Each save takes the name the cases before it left free.
  const TCase cases[] = {
      {"*.abc;*.def", "Abc Files"},
      {"*.abc;*.def", "Def Files"},
      {"*.abc;*.def", "New Text Format"},
      {"*.abc;*.def", "New Text Format (2)"},
      {"readme;*.x*;*", "New Text Format (3)"},  // no extension masks
  };
  // The order of the cases matters. The first save takes the name from abc; the second finds it
  // taken and moves on to def. With both gone, the third falls back to the generic name, and the
  // later ones count up from (2).
  for (const TCase& c : cases) {
    TTextFormat fresh;
    fresh.New();
    fresh.SetMask(c.Mask);
    fresh.Save();
    EXPECT_EQ(fresh.Name(), c.Expected) << c.Mask;
    EXPECT_EQ(fresh.GetIndex(), 0) << "a new format goes to the top";
    EXPECT_FALSE(fresh.Modified());
  }
  TTableFormat table;
  table.New();
  table.SetMask("*.abc");
  table.Save();
  EXPECT_EQ(table.Name(), "Abc Files") << "names are per class";
}

// A built-in format saved unchanged stores nothing but its stub; its
// description, copied to a format of the user, is stored as the code and
// shows as the current text; an edited one is stored as text.
TEST_F(FileFormatStore, BuiltInDescriptionsAreStoredAsCodes)
{
  TTextFormat perl;
  perl.Open("Perl Scripts");
  EXPECT_EQ(perl.Mask(), "*.pl;*.pm");
  EXPECT_EQ(perl.Description().Text(), "- Compares Perl scripts.\n");
  EXPECT_EQ(perl.GetCode(), "\x02PERL");
  perl.Save();
  TVtXMLElement* node = NodeOf("TTextFormat", "Perl Scripts");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(FormatObjectValueAt(node, "Description"), "<none>");
  EXPECT_EQ(FormatObjectValueAt(node, "Mask"), "<none>");

  // No built-in definition stands behind "Mine", so the mask that was left out for "Perl Scripts"
  // must now be written in full.
  perl.Save("Mine");
  node = NodeOf("TTextFormat", "Mine");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(FormatObjectValueAt(node, "Description/_0"), "\x02PERL");
  EXPECT_EQ(FormatObjectValueAt(node, "Mask"), "*.pl;*.pm");
  TTextFormat mine;
  // Opened in lower case although saved as "Mine": the lookup ignores case.
  mine.Open("mine");
  EXPECT_EQ(mine.Description().Text(), "- Compares Perl scripts.\n");

  mine.Description().SetText("- Compares my scripts.\n");
  mine.Save();
  // The stored line has no line break; each line of the text gets its own numbered node, starting
  // at _0.
  EXPECT_EQ(FormatObjectValueAt(NodeOf("TTextFormat", "Mine"), "Description/_0"), "- Compares my scripts.");
}

TEST_F(FileFormatStore, OpeningNamesTheStoreLacksGivesTheClassDefault)
{
  TTextFormat defaults;
  // An empty name opens the class default instead of a named format.
  defaults.Open("");
  defaults.SetCodePage(1252);
  defaults.SetMask("*.never");
  defaults.SaveAsDefault();
  TVtXMLElement* node = Store->DefaultNode("TTextFormat", false);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(FormatObjectValueAt(node, "CodePage"), "1252");
  EXPECT_EQ(FormatObjectValueAt(node, "Mask"), "<none>") << "a class default has no mask";

  TTextFormat missing;
  // The unknown name is kept, but the values come from the saved class default, hence the 1252
  // below. Index -1 and a null node show that opening added nothing to the store.
  missing.Open("Nowhere");
  EXPECT_EQ(missing.Name(), "Nowhere");
  EXPECT_FALSE(missing.IsDefault());
  EXPECT_EQ(missing.CodePage(), 1252u);
  EXPECT_EQ(missing.GetIndex(), -1);
  EXPECT_EQ(missing.GetNode(), nullptr);

  // The built-in definition alone, whatever the user changed.
  TTextFormat perl;
  perl.Open("Perl Scripts");
  perl.SetMask("*.perl");
  perl.Save();
  TTextFormat res;
  res.OpenRes("perl scripts");
  EXPECT_EQ(res.Mask(), "*.pl;*.pm");
  // The stored default still says 1252 here, so reading the automatic value shows that OpenRes
  // bypasses the store for the default too.
  res.OpenRes("");
  EXPECT_EQ(res.CodePage(), TLineFileFormat::CodePageAuto) << "programmed defaults";
  EXPECT_TRUE(res.IsDefault());

  // Back to the programmed defaults: the empty default node goes.
  defaults.SetCodePage(TLineFileFormat::CodePageAuto);
  // With the code page back at its programmed value nothing differs any more, so the save removes
  // the node instead of leaving an empty one.
  defaults.SaveAsDefault();
  EXPECT_EQ(Store->DefaultNode("TTextFormat", false), nullptr);
}

TEST_F(FileFormatStore, SavingTellsOtherOpenObjectsOfTheSameFormat)
{
  TTextFormat a, b, other, defaultA, defaultB;
  a.Open("Perl Scripts");
  // The other spelling checks that instances are matched to the saved name without regard to case.
  b.Open("perl scripts");
  other.Open("SQL");
  defaultA.Open("");
  defaultB.Open("");
  // Formats hear of saves by others once they are added to the store. These are locals, so the
  // loop at the end takes them out again before they are destroyed. The casts give the list one
  // element type.
  for (TFileFormat* f : {static_cast<TFileFormat*>(&a), static_cast<TFileFormat*>(&b),
                         static_cast<TFileFormat*>(&other), static_cast<TFileFormat*>(&defaultA),
                         static_cast<TFileFormat*>(&defaultB)})
    Store->InstanceAdd(f);
  a.SetMask("*.pl");
  a.Save();
  EXPECT_FALSE(a.NeedsReopen()) << "the saver is up to date";
  // This getter clears the flag as it reads it, which is why the next check sees false.
  EXPECT_TRUE(b.GetNeedsReopenReset());
  EXPECT_FALSE(b.NeedsReopen());
  EXPECT_FALSE(other.NeedsReopen());
  EXPECT_FALSE(defaultB.NeedsReopen());
  // Reopen loads the saved mask even though the flag was already cleared above.
  b.Reopen();
  EXPECT_EQ(b.Mask(), "*.pl");

  defaultA.SetCtrlZIsEOF(true);
  // Saving the default marks the other open default, but not named formats such as b.
  defaultA.SaveAsDefault();
  EXPECT_TRUE(defaultB.NeedsReopen());
  EXPECT_FALSE(b.NeedsReopen());
  defaultB.Reopen();
  EXPECT_TRUE(defaultB.CtrlZIsEOF());
  for (TFileFormat* f : {static_cast<TFileFormat*>(&a), static_cast<TFileFormat*>(&b),
                         static_cast<TFileFormat*>(&other), static_cast<TFileFormat*>(&defaultA),
                         static_cast<TFileFormat*>(&defaultB)})
    Store->InstanceRemove(f);
}

// An automatic format keeps what it shows and asks its owner to choose again.
TEST_F(FileFormatStore, AutomaticFormatAsksForRedetectionInsteadOfReloading)
{
  TTextFormat text;
  text.OpenCodeEx(true, "\x02PERL");
  EXPECT_TRUE(text.Automatic());
  EXPECT_FALSE(text.ReDetect());
  EXPECT_EQ(text.Name(), "Perl Scripts");
  EXPECT_EQ(text.Mask(), "*.pl;*.pm") << "an automatic open loads the format";
  EXPECT_TRUE(text.GetIsOpened("ttextformat", "PERL SCRIPTS"));
  // This edit is never saved, so it works as a probe: it survives Reopen when nothing is reloaded
  // and vanishes when the format is loaded again.
  text.SetMask("*.kept");
  text.SetNeedsReopen();
  text.Reopen();
  EXPECT_EQ(text.Mask(), "*.kept");
  EXPECT_TRUE(text.ReDetect());
  EXPECT_FALSE(text.NeedsReopen());
  EXPECT_FALSE(text.GetIsOpened("TTextFormat", "Perl Scripts")) << "waiting for detection";

  // Without the automatic mode, Reopen loads the format: the probe mask is replaced by the stored
  // one, and both the pending redetection and the deleted flag are cleared.
  text.SetAutomatic(false);
  text.SetNeedsDeleted();
  text.Reopen();
  EXPECT_EQ(text.Mask(), "*.pl;*.pm");
  EXPECT_FALSE(text.ReDetect());
  EXPECT_FALSE(text.NeedsDeleted());
}

TEST_F(FileFormatStore, NamesWithControlCharactersAreRefused)
{
  const int before = Store->GetCount();
  // The second name is split into two literals because b is a hexadecimal digit and would
  // otherwise be read as part of the \x03 escape.
  for (const std::string& name : {std::string("\x02PERL"), std::string("a\x03" "b"), std::string("two\nlines")}) {
    TTextFormat text;
    text.New();
    text.SetMask("*.zz");
    EXPECT_THAT([&] { text.Save(name); }, testing::Throws<EVtException>()) << name;
  }
  // The exception must come before the store is touched, so no half-saved format stays behind.
  EXPECT_EQ(Store->GetCount(), before);
}

// Job threads open formats while the main thread saves, renames and deletes:
// every read of the store's tree happens under its lock.
TEST_F(FileFormatStore, WorkersOpenFormatsWhileTheMainThreadChangesTheStore)
{
  // The workers hold references to these two locals, so they must be joined before the test
  // returns.
  std::atomic<bool> stop{false};
  std::atomic<int> opened{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w)
    workers.emplace_back([&stop, &opened] {
      while (!stop.load()) {
        TTextFormat text;
        text.Open("Perl Scripts");
        text.OpenCodeEx(true, "\x02SQL");
        (void)text.GetIndex();
        (void)text.GetAutoName();
        TTableFormat table;
        table.Open("Comma Separated Values");
        opened.fetch_add(1);
      }
    });
  // Each round adds, renames and perhaps deletes a format of its own, and also flips "Perl
  // Scripts" between present and absent, so the workers meet both states of the name they open.
  for (int i = 0; i < 40; ++i) {
    const std::string name = "Worker " + std::to_string(i);
    TTextFormat text;
    text.New();
    text.SetMask("*.w" + std::to_string(i));
    text.Save(name);
    EXPECT_TRUE(Store->Rename(Store->IndexOf("TTextFormat", name, false), "Renamed " + std::to_string(i)));
    // An index is good only until the store changes. It can be used here without holding a lock
    // because this thread alone makes changes.
    const int perl = Store->IndexOf("TTextFormat", "Perl Scripts", false);
    if (perl >= 0) {
      Store->Delete(perl);
    } else {
      TTextFormat again;
      // The store has just lost this name, so the format is taken from its built-in definition and
      // saved back for a later round to delete.
      again.OpenRes("Perl Scripts");
      again.Save();
    }
    if (i % 2 == 0) Store->Delete(Store->IndexOf("TTextFormat", "Renamed " + std::to_string(i), false));
  }
  while (opened.load() < 30) std::this_thread::yield();
  // Set before joining, since the workers loop until they see it. The wait above counts 30 rounds
  // over all workers together, so reads have really taken place.
  stop = true;
  for (std::thread& t : workers) t.join();
  // Even numbers were deleted after renaming and odd ones kept, so 20 of the 40 must remain.
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(Store->IndexOf("TTextFormat", "Renamed " + std::to_string(i), false) >= 0, i % 2 == 1) << i;
}
