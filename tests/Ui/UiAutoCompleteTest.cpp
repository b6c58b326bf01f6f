// Path completion over real folders: what the popup offers and preselects,
// when it lists and when it takes an entry, typed with QTest keys.
#include "UiAutoComplete.h"

#include "LclStdCtrls.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "TestFiles.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "VtStrProcsConvert.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

class UiAutoCompleteTest : public TLclWindowTest {
protected:
  UiAutoCompleteTest() : TLclWindowTest(400, 300) {}

  void SetUp() override
  {
    TLclWindowTest::SetUp();
    for (const char* dir : {"ABc", "abd", ".hidden", "zeta10", "zeta9"}) ::mkdir(Folder.File(dir).c_str(), 0700);
    for (const char* file : {"aBe.txt", "b.txt"}) WriteTestFile(Folder.File(file), "x");
    ASSERT_EQ(::symlink("b.txt", Folder.File("alink").c_str()), 0);
    Edit = Make<TUiEdit>(10, 10, 360, 24);
    Edit->SetFocus();
  }

  // The field's line edit with completion in AMode.
  QLineEdit* Field(TUiAutoComplete AMode = acAll)
  {
    UiSetAutoComplete(Edit, AMode);
    auto* line = qobject_cast<QLineEdit*>(Edit->Handle());
    line->setFocus();
    return line;
  }
  TUiCocoaAutoCompleteFieldEditor* Editor() { return UiFindAutoCompleteHandler(Edit)->Editor(); }
  // The folder without its trailing "/", set by code (no completion) with the caret at the end.
  void SetFolderText(QLineEdit* Line)
  {
    Edit->SetText(Folder.Path().substr(0, Folder.Path().size() - 1));
    Line->end(false);
  }
  bool WaitForListing() { return QTest::qWaitFor([&] { return Editor()->ListingHeld(); }, 10000); }
  bool PopupShown() { return Editor()->Completer()->popup()->isVisible(); }

  TTestFolder Folder;
  TUiEdit* Edit = nullptr;
};

TEST_F(UiAutoCompleteTest, OffersTheListedEntriesOnceTheyArrive)
{
  QLineEdit* line = Field();
  SetFolderText(line);
  QTest::keyClicks(line, "/ab");
  // The listing runs: nothing is offered yet.
  EXPECT_THAT(Editor()->Offered(), IsEmpty());
  EXPECT_FALSE(PopupShown());
  ASSERT_TRUE(WaitForListing());
  EXPECT_EQ(Editor()->dirListingPath(), Folder.Path());
  // Any case matches; the first of the same case is preselected.
  EXPECT_THAT(Editor()->Offered(), ElementsAre("ABc", "abd", "aBe.txt"));
  EXPECT_EQ(Editor()->OfferedIndex(), 1);
  EXPECT_TRUE(PopupShown());
  EXPECT_EQ(Editor()->Completer()->popup()->currentIndex().row(), 1);
  LclTestShot(*Window->Handle(), "AutoCompleteField");
  LclTestShot(*Editor()->Completer()->popup(), "AutoCompletePopup");
}

TEST_F(UiAutoCompleteTest, DotEntriesOnlyAfterADot)
{
  QLineEdit* line = Field();
  SetFolderText(line);
  QTest::keyClicks(line, "/");
  ASSERT_TRUE(WaitForListing());
  // Sorted with digit runs by value, case ignored; no dot entry.
  EXPECT_THAT(Editor()->Offered(), ElementsAre("ABc", "abd", "aBe.txt", "alink", "b.txt", "zeta9", "zeta10"));
  EXPECT_EQ(Editor()->OfferedIndex(), -1);
  QTest::keyClicks(line, ".");
  EXPECT_THAT(Editor()->Offered(), ElementsAre(".hidden"));
  // ".." is the beginning of a name here too, not the folder above.
  QTest::keyClicks(line, ".");
  EXPECT_EQ(Editor()->dirListingPath(), Folder.Path());
  EXPECT_THAT(Editor()->Offered(), IsEmpty());
}

TEST_F(UiAutoCompleteTest, FoldersOnlyOfferFoldersAndLinks)
{
  QLineEdit* line = Field(acDirs);
  SetFolderText(line);
  QTest::keyClicks(line, "/");
  ASSERT_TRUE(WaitForListing());
  EXPECT_THAT(Editor()->Offered(), ElementsAre("ABc", "abd", "alink", "zeta9", "zeta10"));
}

TEST_F(UiAutoCompleteTest, NoCompletionMidComponentOrOnRelativeText)
{
  QLineEdit* line = Field();
  // The caret before "d" of "abd": not at the end, not before "/".
  Edit->SetText(Folder.Path() + "abd");
  line->setCursorPosition(line->text().size() - 1);
  QTest::keyClicks(line, "x");
  EXPECT_FALSE(Editor()->ListingRunning());
  EXPECT_TRUE(Editor()->dirListingPath().empty());
  // Before a "/" it completes.
  Edit->SetText(Folder.Path() + "/");
  line->setCursorPosition(line->text().size() - 1);
  QTest::keyClicks(line, "a");
  EXPECT_EQ(Editor()->dirListingPath(), Folder.Path());
  // A URL is no local folder: no new listing.
  Edit->SetText("sftp://host/dir");
  line->end(false);
  QTest::keyClicks(line, "/");
  EXPECT_EQ(Editor()->dirListingPath(), Folder.Path());
}

TEST_F(UiAutoCompleteTest, TypingGoesOnAndSlashTakesTheEntry)
{
  QLineEdit* line = Field();
  SetFolderText(line);
  QTest::keyClicks(line, "/ab");
  ASSERT_TRUE(WaitForListing());
  ASSERT_TRUE(PopupShown());
  // The keyboard is the popup's while it shows.
  QWidget* popup = Editor()->Completer()->popup();
  QTest::keyClicks(popup, "d");
  EXPECT_EQ(line->text().toStdString(), Folder.Path() + "abd");
  EXPECT_THAT(Editor()->Offered(), ElementsAre("abd"));
  // "x" continues without taking the entry.
  QTest::keyClicks(popup, "x");
  EXPECT_EQ(line->text().toStdString(), Folder.Path() + "abdx");
  EXPECT_FALSE(PopupShown());
  for (int i = 0; i < 3; ++i) QTest::keyClick(line, Qt::Key_Backspace);
  EXPECT_FALSE(PopupShown());
  // "/" takes the preselected entry and lists it.
  QTest::keyClicks(line, "b");
  ASSERT_TRUE(PopupShown());
  ASSERT_EQ(Editor()->Completer()->popup()->currentIndex().row(), 1);
  QTest::keyClicks(popup, "/");
  EXPECT_EQ(line->text().toStdString(), Folder.Path() + "abd/");
  EXPECT_EQ(Editor()->dirListingPath(), Folder.Path() + "abd/");
  EXPECT_EQ(Edit->Text(), Folder.Path() + "abd/");
}

TEST_F(UiAutoCompleteTest, ReturnTakesTheEntryAndEscapeCloses)
{
  QLineEdit* line = Field();
  SetFolderText(line);
  QTest::keyClicks(line, "/ze");
  ASSERT_TRUE(WaitForListing());
  QWidget* popup = Editor()->Completer()->popup();
  ASSERT_TRUE(PopupShown());
  EXPECT_EQ(Editor()->OfferedIndex(), 0);
  QTest::keyClick(popup, Qt::Key_Down);
  QTest::keyClick(popup, Qt::Key_Return);
  EXPECT_EQ(line->text().toStdString(), Folder.Path() + "zeta10");
  EXPECT_EQ(Edit->Text(), Folder.Path() + "zeta10");
  EXPECT_FALSE(PopupShown());
  QTest::keyClick(line, Qt::Key_Backspace);
  QTest::keyClick(line, Qt::Key_Backspace);
  QTest::keyClicks(line, "1");
  ASSERT_TRUE(PopupShown());
  QTest::keyClick(popup, Qt::Key_Escape);
  EXPECT_FALSE(PopupShown());
  EXPECT_EQ(line->text().toStdString(), Folder.Path() + "zeta1");
}

// With the popup open but no entry chosen from it (none preselected, or
// only preselected, not picked with the arrows), the first Return closes it
// and reaches the field's own key handling at once, with the text as typed.
TEST_F(UiAutoCompleteTest, ReturnWithNothingChosenActsOnTheField)
{
  // The texts the field's key handler saw Return with.
  struct TReturns {
    TUiEdit* Edit;
    std::vector<std::string> Texts;
    void KeyDown(void*, std::uint16_t& Key, TShiftState)
    {
      if (Key == VK_RETURN) Texts.push_back(Edit->Text());
    }
  } seen{Edit, {}};
  Edit->OnKeyDown = VtMethod<&TReturns::KeyDown>(&seen);
  struct TCase {
    const char* Typed;
    int Preselected;
  };
  const TCase cases[] = {
      {"/Z", -1},     // no name starts with "Z" in its case
      {"/zeta9", 0},  // the whole name typed: preselected, not chosen
      {"/ze", 0},
  };
  QLineEdit* line = Field();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Typed);
    seen.Texts.clear();
    SetFolderText(line);
    QTest::keyClicks(line, c.Typed);
    ASSERT_TRUE(WaitForListing());
    ASSERT_TRUE(PopupShown());
    EXPECT_EQ(Editor()->OfferedIndex(), c.Preselected);
    QTest::keyClick(Editor()->Completer()->popup(), Qt::Key_Return);
    EXPECT_FALSE(PopupShown());
    const std::string typed = Folder.Path() + (c.Typed + 1);
    EXPECT_EQ(line->text().toStdString(), typed);
    EXPECT_THAT(seen.Texts, ElementsAre(typed));
    // Once closed, Return goes to the field as ever.
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(seen.Texts.size(), 2u);
  }
}

TEST_F(UiAutoCompleteTest, DeletingNeverPopsUp)
{
  QLineEdit* line = Field();
  Edit->SetText(Folder.Path() + "abdx");
  line->end(false);
  QTest::keyClick(line, Qt::Key_Backspace);
  QTest::keyClick(line, Qt::Key_Backspace);
  EXPECT_TRUE(Editor()->dirListingPath().empty());
  EXPECT_FALSE(PopupShown());
}

TEST_F(UiAutoCompleteTest, LeavingTheFieldForgetsTheListing)
{
  QLineEdit* line = Field();
  auto* other = Make<TEdit>(10, 50, 100, 24);
  SetFolderText(line);
  QTest::keyClicks(line, "/");
  ASSERT_TRUE(WaitForListing());
  other->SetFocus();
  EXPECT_FALSE(Editor()->ListingHeld());
  EXPECT_TRUE(Editor()->dirListingPath().empty());
  // Coming back lists anew.
  line->setFocus();
  line->end(false);
  QTest::keyClicks(line, "a");
  EXPECT_TRUE(Editor()->ListingRunning());
  ASSERT_TRUE(WaitForListing());
  EXPECT_THAT(Editor()->Offered(), ElementsAre("ABc", "abd", "aBe.txt", "alink"));
}

TEST_F(UiAutoCompleteTest, ClearedListingNeverDelivers)
{
  QLineEdit* line = Field();
  SetFolderText(line);
  QTest::keyClicks(line, "/");
  ASSERT_TRUE(Editor()->ListingRunning());
  // A mode change forgets the running listing; the old thread ends unheard.
  UiSetAutoComplete(Edit, acDirs);
  EXPECT_FALSE(Editor()->ListingRunning());
  QTest::qWait(200);
  EXPECT_FALSE(Editor()->ListingHeld());
  // The field going away with a listing running is safe too.
  QTest::keyClicks(line, "a");
  ASSERT_TRUE(Editor()->ListingRunning());
  delete Edit;
  Edit = nullptr;
  QTest::qWait(200);
}

TEST_F(UiAutoCompleteTest, HandlerByMode)
{
  auto* combo = Make<TComboBox>(10, 50, 200, 24);
  struct TCase {
    TComboBoxStyle Style;
    TUiAutoComplete Mode;
    bool Handler;
    bool DirsOnly;
  } cases[] = {
      {csDropDown, acAll, true, false},
      {csDropDown, acDirs, true, true},
      {csDropDown, acNone, false, false},
      {csDropDownList, acDirs, false, false},
      {csOwnerDrawFixed, acAll, false, false},
  };
  for (const TCase& c : cases) {
    combo->SetStyle(c.Style);
    UiSetAutoComplete(combo, acAll);  // a handler from before goes when the style has no edit part
    UiSetAutoComplete(combo, c.Mode);
    TUiAutoCompleteHandler* handler = UiFindAutoCompleteHandler(combo);
    EXPECT_EQ(handler != nullptr, c.Handler) << c.Style << " " << c.Mode;
    if (!handler) continue;
    EXPECT_EQ(handler->Name(), "UiAutoComplete");
    EXPECT_EQ(handler->DirsOnly(), c.DirsOnly);
  }
  // The program's combo box, also with a separator item.
  auto* box = Make<TUiComboBox>(10, 80, 200, 24);
  box->SetSeparatorIndex(0);
  box->Items().Add("/a");
  UiSetAutoComplete(box, acAll);
  EXPECT_NE(UiFindAutoCompleteHandler(box), nullptr);
  box->SetStyle(csDropDownList);
  UiSetAutoComplete(box, acAll);
  EXPECT_EQ(UiFindAutoCompleteHandler(box), nullptr);
  // One handler however often it is set.
  combo->SetStyle(csDropDown);
  UiSetAutoComplete(combo, acAll);
  UiSetAutoComplete(combo, acDirs);
  int handlers = 0;
  for (int i = 0; i < combo->ComponentCount(); ++i)
    handlers += dynamic_cast<TUiAutoCompleteHandler*>(combo->Components(i)) != nullptr;
  EXPECT_EQ(handlers, 1);
}

TEST(UiAutoCompleteLister, UnknownEntryTypesAreAskedWithoutFollowingLinks)
{
  TTestFolder folder;
  ::mkdir(folder.File("dir").c_str(), 0700);
  WriteTestFile(folder.File("file"), "x");
  ASSERT_EQ(::symlink("dir", folder.File("todir").c_str()), 0);
  ASSERT_EQ(::symlink("file", folder.File("tofile").c_str()), 0);
  const int fd = ::open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct TCase {
    const char* Name;
    unsigned char DType;
    bool DirsOnly;
    bool Kept;
  } cases[] = {
      {"dir", DT_UNKNOWN, true, true},     {"file", DT_UNKNOWN, true, false}, {"todir", DT_UNKNOWN, true, true},
      {"tofile", DT_UNKNOWN, true, true},  {"gone", DT_UNKNOWN, true, false}, {"file", DT_REG, true, false},
      {"dir", DT_DIR, true, true},         {"tofile", DT_LNK, true, true},    {"file", DT_UNKNOWN, false, true},
      {".", DT_DIR, false, false},         {"..", DT_DIR, true, false},       {"..x", DT_UNKNOWN, false, true},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(UiAutoCompleteKeepEntry(fd, c.Name, c.DType, c.DirsOnly), c.Kept) << c.Name << " " << int(c.DType);
  ::close(fd);
}

TEST(UiAutoCompleteLister, SortsLogically)
{
  // Latin names sort by quick keys, a folder with others by the collation's keys.
  for (const char* other : {"\xC3\xA9t\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC"}) {
    const std::vector<std::string> names = {"b10", "B9",      "a",     "A",      ".hidden", "_x", "10",
                                            "9",   other,     "ete2",  "Zeta",   "zeta2",   "x y", "xy",
                                            "a-b", "file010", "file2", "file02", "a b"};
    SCOPED_TRACE(other);
    TUiCocoaAutoCompleteDirListing listing;
    for (const std::string& name : names) listing.Add(name);
    listing.SortLogical();
    ASSERT_EQ(listing.Count(), static_cast<int>(names.size()));
    std::vector<std::string> sorted, expected = names;
    for (int i = 0; i < listing.Count(); ++i) sorted.push_back(listing.Strings(i));
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> same = sorted;
    std::sort(same.begin(), same.end());
    EXPECT_EQ(same, expected);  // every name once
    for (std::size_t i = 1; i < sorted.size(); ++i)
      EXPECT_LE(VtCompareLogicalText(sorted[i - 1], sorted[i]), 0) << sorted[i - 1] << " | " << sorted[i];
  }
}

TEST(UiAutoCompleteLister, ReadsUpToTheCapAndNothingOfAMissingFolder)
{
  TTestFolder folder;
  for (int i = 0; i < 30; ++i) WriteTestFile(folder.File("f" + std::to_string(i)), "");
  TStringList all;
  UiAutoCompleteReadFolder(folder.Path(), false, all, [] { return false; });
  EXPECT_EQ(all.Count(), 30);
  TStringList capped;
  UiAutoCompleteReadFolder(folder.Path(), false, capped, [] { return false; }, 10);
  EXPECT_EQ(capped.Count(), 10);
  TStringList none;
  UiAutoCompleteReadFolder(folder.File("missing"), false, none, [] { return false; });
  UiAutoCompleteReadFolder(folder.Path(), false, none, [] { return true; });
  EXPECT_EQ(none.Count(), 0);
}

}  // namespace
