// Folder reports of loaded comparisons: the rows the state builds (meta
// items), the four layouts against reference files, the summary and XML
// against diff -rq and rsync on generated trees, xmllint on every XML form,
// and the CRC and version columns.
#include "DirReportLayouts.h"
#include "DirReportTestSupport.h"
#include "DirSettingsTestSupport.h"
#include "DvRuntimeVars.h"
#include "DirState.h"
#include "DirTree.h"
#include "VfsMain.h"
#include "VtFileAPIRun.h"
#include "VtScopeGuard.h"
#include "VtSettingsTree.h"
#include "VtStreams.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <set>
#include <sstream>

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// The top-level row named Name, or nullptr.
PVtNode DirReportRow(TDirTree& Tree, PVtNode Parent, const std::string& Name)
{
  // Searches only the direct children of Parent. Either side's name may match, so a row with an
  // entry on one side is found too, and the first match wins.
  for (int i = 0; i < TDirTree::ChildCount(Parent); ++i) {
    PVtNode child = TDirTree::Child(Parent, i);
    for (const TDirSide side : {dsLeft, dsRight})
      if (IVfsEntry* entry = Tree.GetEntry(child, side); entry && entry->Name() == Name) return child;
  }
  return nullptr;
}

// xmllint's complaints about Text; empty when it is well-formed.
std::string DirXmllint(const std::string& Path)
{
  TMemoryStream err;
  TVtConsoleRunOptions options;
  options.StdErr = &err;
  // A malformed document is an expected answer here, so a failing status must come back instead of
  // raising.
  options.RaiseOnError = false;
  const TVtProcessExit exit = VtRunConsoleArgv({"xmllint", "--noout", Path}, options);
  std::string text(static_cast<const char*>(err.Memory()), static_cast<std::size_t>(err.Size()));
  // A failure without any message still gives a text, so a test that expects "" cannot pass by
  // mistake.
  if (exit.ExitCode != 0 && text.empty()) text = "xmllint failed with " + std::to_string(exit.ExitCode);
  return text;
}

// The name, prefix and show condition of a row, for tables.
std::string DirRowText(const TDirMetaItem& Item)
{
  // A right orphan has no left name, so the right one stands in.
  const std::string& name = Item.Text(0, dmsName).empty() ? Item.Text(1, dmsName) : Item.Text(0, dmsName);
  // Gives "[left prefix/right prefix]name": a left prefix "+" and a right prefix "|" on row b read
  // "[+/|]b".
  return "[" + Item.Sides[0].Prefix + "/" + Item.Sides[1].Prefix + "]" + name;
}

}  // namespace

// ---------------------------------------------------------------------------
// Meta items

TEST_F(TDirReportTest, RowsCarryTheirCuesAndCollapsedFoldersHideTheirContents)
{
  // top/         both
  //   a.txt      left only, right entries follow
  //   b/         left only, the last with a left entry
  //     x.txt
  //   c.txt      right only, the last
  // closed/      collapsed: its row, nothing below
  // z.txt
  File("A/top/a.txt", "a");
  File("A/top/b/x.txt", "x");
  File("B/top/c.txt", "c");
  File("A/closed/in.txt", "i");
  File("B/closed/in.txt", "i");
  File("A/z.txt", "z");
  File("B/z.txt", "z");
  Load();
  TDirTree& tree = Driver->Tree();
  // Collapsing happens after the load and before the report is built, which is why in.txt is
  // missing from the expected rows.
  tree.SetExpanded(DirReportRow(tree, tree.Root(), "closed"), false);
  std::unique_ptr<TDvReport> report = NewReport(layoutSideBySide, ofPlainText);
  Save(*report);
  // The prefixes draw each side's tree lines. On the left, b has a.txt after it and gets "+",
  // while a.txt is the last and gets a backslash. On the right both show "|" because c.txt is
  // still to come. Below b, x.txt repeats the "|" of its parent level and adds its own mark: a
  // backslash on the left and a blank on the right, where it has no entry.
  std::vector<std::string> rows;
  for (const TDirMetaItem* item : Items(*report)) rows.push_back(DirRowText(*item));
  // Folders sort first: b, then a.txt.
  EXPECT_THAT(rows, ElementsAre("[/]closed", "[/]top", "[+/|]b", "[|\\/| ]x.txt", "[\\/|]a.txt", "[ /\\]c.txt", "[/]z.txt"));
}

TEST_F(TDirReportTest, RowsTakeTheirConditionTextsAndFlattenedPaths)
{
  File("A/same.txt", "s");
  File("B/same.txt", "s");
  File("A/deleted.txt", "d");
  File("B/deleted.txt", "d");
  File("A/samediff.txt", "q");
  File("B/samediff.txt", "q");
  File("A/sub/deep.txt", "p");
  File("B/sub/deep.txt", "P");
  // Flattening lists files from all depths in one level, each with its folder in the path column.
  Load([](TDirDriver& D) { D.Session().GetState().SetDirHandling(dirFlatten); });
  TDirTree& tree = Driver->Tree();
  // The files of both pairs are equal on disk, so these two statuses are put in by hand. Both are
  // expected to show as the same.
  tree.SetStatus(DirReportRow(tree, tree.Root(), "deleted.txt"), dcsLeftDeleted);
  tree.SetStatus(DirReportRow(tree, tree.Root(), "samediff.txt"), dcsSameDiff);
  auto* entry = dynamic_cast<IVfsEntryEx*>(tree.GetEntry(DirReportRow(tree, tree.Root(), "same.txt"), dsLeft));
  ASSERT_NE(entry, nullptr);
  // Only the left size becomes negative; the right one stays at 1 and shows that the empty text
  // belongs to one side.
  entry->SetSize(-1);
  std::unique_ptr<TDvReport> report = NewReport(layoutSideBySide, ofPlainText);
  auto& state = static_cast<TDirReportState&>(report->State());
  state.SetCols({colSize});
  state.SetDisplayFilter(DirMergeShowConditions);  // shows the deleted and same-change rows
  Save(*report);
  std::map<std::string, const TDirMetaItem*> byName;
  for (const TDirMetaItem* item : Items(*report)) byName[item->Text(0, dmsName)] = item;
  // Four files and no fifth row: the folder sub has none of its own when flattened.
  ASSERT_EQ(byName.size(), 4u);
  EXPECT_EQ(byName["deleted.txt"]->ShowCondition, TDirShowCondition::showSame);
  EXPECT_EQ(byName["samediff.txt"]->ShowCondition, TDirShowCondition::showSame);
  EXPECT_EQ(byName["deep.txt"]->ShowCondition, TDirShowCondition::showConflict);
  EXPECT_EQ(byName["deep.txt"]->Text(0, dmsPath), "./sub/");
  EXPECT_EQ(byName["same.txt"]->Text(0, dmsPath), "./");
  EXPECT_EQ(byName["same.txt"]->Text(0, DirMetaSlotOf(colSize)), "") << "a negative size has no text";
  EXPECT_EQ(byName["same.txt"]->Text(1, DirMetaSlotOf(colSize)), "1");
  EXPECT_EQ(byName["deep.txt"]->Text(0, dmsSpec), Folder.File("A/sub/deep.txt"));
  // The file lies one folder deep, yet flattened rows all sit at the top level.
  EXPECT_EQ(byName["deep.txt"]->Level, 0);
}

TEST(DirReportNames, DisplayFiltersAreNamedByFavouriteOrByTheirConditions)
{
  using enum TDirShowCondition;
  // A filter that equals a favourite takes that favourite's name; other filters list their
  // conditions in brackets.
  EXPECT_EQ(DirDisplayFilterName(DirCompareShowConditions), "All");
  EXPECT_EQ(DirDisplayFilterName({showSame, showRightChanged}), "[Same, Right Newer]");
  EXPECT_EQ(DirDisplayFilterName({showLeftChanged, showRightChanged, showConflict}), "Differences but No Orphans");
  // The mergeable condition adds no word to the name, and the words come in a fixed order, not in
  // the order given here.
  EXPECT_EQ(DirDisplayFilterName({showMergeable, showLeftAdded, showSame}), "[Same, Left Orphans]");
  EXPECT_EQ(DirDisplayFilterName({}), "None");
}

// The character after "&" is the access letter, and no two captions share one: Status has S, so
// Size uses z, and Result has R, so Revision uses i.
TEST(DirReportNames, EveryColumnHasItsCaptionWithAnAccessLetter)
{
  // The captions stand in the order of the column values. A new column needs its entry here, since
  // the loop below uses every value under DirColCount as an index.
  const std::vector<std::string> expected = {"&Name", "&Ext",       "&Path",     "&Status",    "Rev&ision",
                                             "&Version", "Si&ze",   "&CRC",      "&Modified",  "&Attributes",
                                             "&Owner", "&Group",    "&Result",   "Remaining Ac&tions"};
  for (int col = 0; col < DirColCount; ++col)
    EXPECT_EQ(DirColCaption(static_cast<TDirCol>(col)), expected[static_cast<std::size_t>(col)]) << col;
}

TEST(DirReportItems, StreamFormReadsBackAndNamesTheClass)
{
  // The fields set here get values that differ from a new item's, so one lost in the stream shows.
  // IsFolder and the left FolderImage stay as they are, to check that defaults also come back.
  TDirMetaItem item;
  item.ShowCondition = TDirShowCondition::showRightChanged;
  item.ContentImage = 9;
  item.Built = true;
  item.IsLeaf = true;
  item.Level = 3;
  item.Sides[0].Prefix = "|+";
  item.Sides[1].FolderImage = 7;
  // Each slot gets a text of its own, "t0", "t1" and so on, so swapped slots would be noticed as
  // well as lost ones.
  for (int slot = 0; slot < DirMetaSlotCount; ++slot) item.Sides[1].Texts[static_cast<std::size_t>(slot)] = "t" + std::to_string(slot);
  TMemoryStream stream;
  item.Save(stream);
  // Saving leaves the position at the end, so reading has to start over from 0.
  stream.SetPosition(0);
  TDirMetaItem read;
  read.Load(stream);
  EXPECT_EQ(read.ShowCondition, item.ShowCondition);
  EXPECT_EQ(read.ContentImage, 9);
  EXPECT_TRUE(read.Built);
  EXPECT_FALSE(read.IsFolder);
  EXPECT_TRUE(read.IsLeaf);
  EXPECT_EQ(read.Level, 3);
  EXPECT_EQ(read.Sides[0].Prefix, "|+");
  EXPECT_EQ(read.Sides[0].FolderImage, -1);
  EXPECT_EQ(read.Sides[1].FolderImage, 7);
  EXPECT_EQ(read.Sides[1].Texts, item.Sides[1].Texts);
  // Loading must use up exactly what saving wrote. Bytes left over would mean the two disagree
  // about the layout, and would shift whatever is read next from the stream.
  EXPECT_EQ(stream.Position(), stream.Size());
  // The class is looked up by its C++ type and must be registered under this name.
  EXPECT_EQ(GetMetaItemClasses().ByType(typeid(TDirMetaItem)).Name, "TDirMetaItem");
}

namespace {

// Pictures from a test image list: the image index and overlays as text.
class TDirTestImages : public IDirReportImages {
public:
  // Spells out the request instead of drawing it: index 5 with the container and link overlays
  // gives "main5zl", so a test can read which picture was asked for.
  std::string MainImage(std::int32_t Index, bool Container, bool Link, bool OpenError) override
  {
    return "main" + std::to_string(Index) + (Container ? "z" : "") + (Link ? "l" : "") + (OpenError ? "e" : "");
  }
  std::string ContentImage(std::int32_t Index) override { return "content" + std::to_string(Index); }
};

}  // namespace

// Builds the same comparison into two reports, first without and then with an image list. Two
// plain folders and two links, all the same on both sides, show that the image code depends on the
// kind of folder and not on the single row.
TEST_F(TDirReportTest, FolderImagesAreAddedOncePerKindAndNeedAnImageList)
{
  for (const char* side : {"A", "B"}) {
    File(std::string(side) + "/t1/f.txt", "f");
    File(std::string(side) + "/t2/g.txt", "g");
    Dir(std::string(side) + "/links");
    // A relative link target counts from the link's own folder, so "../t1" in A/links leads to
    // A/t1.
    ASSERT_EQ(::symlink("../t1", Folder.File(std::string(side) + "/links/l1").c_str()), 0);
    ASSERT_EQ(::symlink("../t2", Folder.File(std::string(side) + "/links/l2").c_str()), 0);
  }
  // Followed links are loaded as folders with contents, which lets them count as expanded further
  // down.
  Load([](TDirDriver& D) { D.Rules().SetBools(TDirRules::ipFollowSymLinks, true); });

  // Headless: no images.
  std::unique_ptr<TDvReport> report = NewReport(layoutSideBySide, ofPlainText);
  Save(*report);
  for (const TDirMetaItem* item : Items(*report)) {
    // Without an image list rows keep -1, the value for no image.
    EXPECT_EQ(item->Sides[0].FolderImage, -1);
    EXPECT_EQ(item->ContentImage, -1);
  }

  TDirTestImages images;
  report = NewReport(layoutSideBySide, ofPlainText);
  // The image list must be set before Save, which builds the rows and asks for their pictures.
  static_cast<TDirReportState&>(report->State()).SetImages(&images);
  Save(*report);
  std::map<std::string, std::int32_t> codes;
  for (const TDirMetaItem* item : Items(*report))
    if (item->IsFolder) codes[item->Text(0, dmsName)] = item->Sides[0].FolderImage;
  // Checked first because the index operator would add a missing name with code 0, and two missing
  // links would then compare equal.
  ASSERT_TRUE(codes.contains("l1") && codes.contains("l2"));
  // Images added by the report are numbered from this base upwards.
  ASSERT_GE(codes["l1"], ReportImageUserBase);
  EXPECT_EQ(codes["l1"], codes["l2"]) << "two expanded same links share one image";
  EXPECT_NE(codes["l1"], codes["t1"]);
  // The name joins the status, the link mark and the open state, and so tells apart the kinds that
  // get their own image.
  EXPECT_EQ(report->GetImageNames(codes["l1"]), "DirSameLinkExpanded");
  EXPECT_EQ(report->GetImageNames(codes["t1"]), "DirSameExpanded");
  EXPECT_EQ(report->GetImageCues(codes["t1"]), "<DIR>");
  // A plain folder has none of the overlays, so the test picture's text ends after the index.
  EXPECT_EQ(*report->GetImageBitmaps(codes["t1"]), "main317");
}

// ---------------------------------------------------------------------------
// Layouts against reference files

class TDirReportLayoutTest : public TDirReportTest {
protected:
  // col/ (collapsed, on both sides) with in.txt; sub/ with a difference
  // and a right orphan; a left orphan, a read-only same file and a same
  // file, names with "&" and "<".
  void MakeTree()
  {
    File("A/col/in.txt", "in");
    File("B/col/in.txt", "in");
    File("A/sub/diff.txt", "one");
    File("B/sub/diff.txt", "two");
    File("B/sub/r<ight.txt", "r");
    File("A/left & only.txt", "l");
    File("A/same.txt", "same");
    File("B/same.txt", "same");
    File("A/ro.txt", "ro");
    File("B/ro.txt", "ro");
    // Only the left file loses its write permission, so the read-only mark has one side to appear
    // on.
    ASSERT_EQ(::chmod(Folder.File("A/ro.txt").c_str(), 0444), 0);
    Load();
    TDirTree& tree = Driver->Tree();
    // Collapsed after loading, so in.txt has been compared but gets no row of its own.
    tree.SetExpanded(DirReportRow(tree, tree.Root(), "col"), false);
  }
  // Each call builds a new report from the tree already loaded, so one test can try several
  // layouts and column sets. The CRC column is the default, and an empty set leaves just the
  // names.
  std::string Out(TDirLayout Layout, TOutputFormat Format, TDirCols Cols = {colCRC})
  {
    return Output(Layout, Format, [&](TDirReportState& S) { S.SetCols(Cols); });
  }
};

TEST_F(TDirReportLayoutTest, SideBySideText)
{
  MakeTree();
  // The whole output is compared with the stored file, so any intended change to this layout also
  // needs a new reference.
  EXPECT_EQ(Out(layoutSideBySide, ofPlainText), Reference("sidebyside.txt"));
  // With the Attributes column the read-only mark goes.
  EXPECT_THAT(Out(layoutSideBySide, ofPlainText, {colAttributes}), testing::Not(HasSubstr("(r)")));
}

TEST_F(TDirReportLayoutTest, SideBySideHTML)
{
  MakeTree();
  EXPECT_EQ(Out(layoutSideBySide, ofHTML), Reference("sidebyside.html"));
}

TEST_F(TDirReportLayoutTest, SummaryText)
{
  MakeTree();
  EXPECT_EQ(Out(layoutSummary, ofPlainText), Reference("summary.txt"));
  // Only the name column: one row per file, also for differences.
  const std::string names = Out(layoutSummary, ofPlainText, {});
  EXPECT_THAT(names, HasSubstr("Difference Files (1)\n"));
  // The rule of dashes right after the name shows that the pair takes a single row and ends the
  // section.
  EXPECT_THAT(names, HasSubstr("\nsub/diff.txt\n---"));
}

TEST_F(TDirReportLayoutTest, XMLAndRaw)
{
  MakeTree();
  const std::string xml = Out(layoutXML, ofPlainText);
  EXPECT_EQ(xml, Reference("report.xml"));
  const std::string raw = Out(layoutRaw, ofPlainText);
  EXPECT_EQ(raw, Reference("raw.xml"));
  // xmllint reads from a path, so both texts are written out first.
  WriteTestFile(Folder.File("x.xml"), xml);
  WriteTestFile(Folder.File("r.xml"), raw);
  EXPECT_EQ(DirXmllint(Folder.File("x.xml")), "");
  EXPECT_EQ(DirXmllint(Folder.File("r.xml")), "");

  // A filter other than all is named, in words and in raw names.
  using enum TDirShowCondition;
  // Builds a report that differs from the default only in its display filter.
  const auto filtered = [&](TDirLayout Layout, TDirShowConditions Filter) {
    return Output(Layout, ofPlainText, [&](TDirReportState& S) { S.SetDisplayFilter(Filter); });
  };
  EXPECT_THAT(filtered(layoutXML, {showSame, showLeftAdded}), HasSubstr("\t\t<mode>[Same, Left Orphans]</mode>\n"));
  // The raw form writes names without spaces, "LeftOrphan", where the XML form writes the words
  // "Left Orphans" in brackets.
  EXPECT_THAT(filtered(layoutRaw, {showSame, showLeftAdded}),
              HasSubstr("\t\t<DisplayFilter Value=\"Same, LeftOrphan\"/>\n"));
  EXPECT_THAT(filtered(layoutRaw, {}), HasSubstr("\t\t<DisplayFilter Value=\"None\"/>\n"));
  // The report without a filter has no mode element at all, so readers must not count on finding
  // one.
  EXPECT_THAT(xml, testing::Not(HasSubstr("<mode>")));

  // An empty size: an empty element, and an empty Value attribute.
  TDirTree& tree = Driver->Tree();
  // This changes the loaded tree, so it has to come after the comparisons with the reference
  // files. The cast to a reference throws if the entry cannot be edited, which fails the test.
  dynamic_cast<IVfsEntryEx&>(*tree.GetEntry(DirReportRow(tree, tree.Root(), "same.txt"), dsLeft)).SetSize(-1);
  EXPECT_THAT(Out(layoutXML, ofPlainText, {colSize}), HasSubstr("\t\t\t\t<name>same.txt</name>\n\t\t\t\t<size/>\n"));
  EXPECT_THAT(Out(layoutRaw, ofPlainText, {colSize}),
              HasSubstr("\t\t\t\t<ColName Value=\"same.txt\"/>\n\t\t\t\t<ColSize Value=\"\"/>\n"));
}

TEST_F(TDirReportTest, UnscannedFoldersAreNamedAtTheEndOfTheSummary)
{
  File("A/only/deep/x.txt", "x");
  File("A/same.txt", "s");
  File("B/same.txt", "s");
  // With both switches off, the left-only folder is not read during the load, so the report has a
  // folder it cannot list and must name.
  Load([](TDirDriver& D) {
    D.Session().SetExpandAllOnLoad(false);
    D.Rules().SetBools(TDirRules::ipAutoBuildTopOrphans, false);
  });
  const std::string text = Output(layoutSummary, ofPlainText, [](TDirReportState& S) { S.SetCols({}); });
  // The two line breaks before the heading require an empty line that sets it apart from the
  // section above.
  EXPECT_THAT(text, HasSubstr("\n\nUnscanned Folders\n"));
}

// ---------------------------------------------------------------------------
// Names that are not UTF-8

TEST_F(TDirReportTest, NamesThatAreNotUtf8AppearEscapedInEveryLayout)
{
  // The bytes FF and FE cannot occur in valid UTF-8. The hex escape ends at "<" because that is no
  // hex digit. The "<&" after it also needs escaping in markup, so both kinds of escaping meet in
  // one name.
  const std::string bad = "bad\xFF<&.txt";
  File("A/" + bad, "l");
  File("B/" + bad, "r");
  File("A/sub\xFE/x.txt", "x");
  Load();
  struct TCase {
    TDirLayout Layout;
    TOutputFormat Format;
    bool Xml;
  };
  for (const TCase& c : {TCase{layoutSideBySide, ofPlainText, false}, TCase{layoutSideBySide, ofHTML, false},
                         TCase{layoutSummary, ofPlainText, false}, TCase{layoutSummary, ofHTML, false},
                         TCase{layoutXML, ofPlainText, true}, TCase{layoutRaw, ofPlainText, true}}) {
    // The expected text is a backslash, "x" and two hex digits, four plain characters in place of
    // the one bad byte.
    const std::string text = Output(c.Layout, c.Format);
    EXPECT_THAT(text, HasSubstr("bad\\xFF")) << c.Layout << " " << c.Format;
    EXPECT_THAT(text, HasSubstr("sub\\xFE")) << c.Layout << " " << c.Format;
    // A single raw byte that slipped through anywhere in the output would make the whole text
    // invalid.
    EXPECT_TRUE(VtUtf8Valid(text)) << c.Layout << " " << c.Format;
    if (c.Xml) {
      WriteTestFile(Folder.File("bad.xml"), text);
      EXPECT_EQ(DirXmllint(Folder.File("bad.xml")), "") << c.Layout;
    }
  }
}

// ---------------------------------------------------------------------------
// CRC and version columns

TEST_F(TDirReportTest, CRCValuesAreReadOnceWhereAskedAndAnUnreadableOneIsLogged)
{
  File("A/a.txt", "abc");
  File("B/a.txt", "abc");
  File("A/gone.txt", "g");
  File("B/gone.txt", "g");
  // Comparing by size and time leaves file contents unread, so a CRC that appears later must come
  // from the report.
  Load([](TDirDriver& D) { DirSetPeerRules(D.Rules(), TDirPeerMode::SizeAndTime); });
  TDirTree& tree = Driver->Tree();
  IVfsEntry* a = tree.GetEntry(DirReportRow(tree, tree.Root(), "a.txt"), dsLeft);
  std::uint32_t crc;
  ASSERT_EQ(a->GetCRC32(crc), gaNotAvailable) << "a comparison by size and time reads no CRC";

  // Without the column nothing is read.
  Output(layoutSideBySide, ofPlainText, [](TDirReportState& S) { S.SetCols({colSize}); });
  EXPECT_EQ(a->GetCRC32(crc), gaNotAvailable);

  // The file goes after the load, so the tree still has its row and the report finds out only when
  // it tries to read the CRC.
  ASSERT_EQ(::unlink(Folder.File("A/gone.txt").c_str()), 0);
  std::unique_ptr<TDvReport> report = NewReport(layoutSideBySide, ofPlainText);
  static_cast<TDirReportState&>(report->State()).SetCols({colCRC, colVersion});
  const std::string text = Save(*report);
  // The report stored the value on the entry itself, where it was not available before.
  EXPECT_EQ(a->GetCRC32(crc), gaValid);
  EXPECT_EQ(crc, 0x352441C2u);
  std::map<std::string, const TDirMetaItem*> byName;
  for (const TDirMetaItem* item : Items(*report)) byName[item->Text(1, dmsName)] = item;
  EXPECT_EQ(byName["a.txt"]->Text(0, DirMetaSlotOf(colCRC)), "352441C2");
  EXPECT_EQ(byName["a.txt"]->Text(1, DirMetaSlotOf(colCRC)), "352441C2");
  EXPECT_EQ(byName["gone.txt"]->Text(0, DirMetaSlotOf(colCRC)), "") << "an unreadable file has an empty cell";
  // The left file's failure does not keep the right one from being read.
  EXPECT_EQ(byName["gone.txt"]->Text(1, DirMetaSlotOf(colCRC)), "01D41B76");
  const std::string log = Driver->LogText();
  const std::string line = "The CRC of " + Folder.File("A/gone.txt") + " could not be read";
  EXPECT_THAT(log, HasSubstr(line));
  // The first and the last occurrence are at the same place, so the message is there exactly once.
  EXPECT_EQ(log.find(line), log.rfind(line)) << "logged once\n" << log;
  EXPECT_THAT(log, testing::Not(HasSubstr("a.txt")));
}

// ---------------------------------------------------------------------------
// Generated trees against the peers

namespace {

// A path list from the XML report: "L", "R", "D" rows and one-sided folders.
std::vector<std::string> DirXMLDiffList(const std::string& Xml, std::vector<std::string>* Same = nullptr)
{
  // Reads the report line by line and not as XML, so it relies on one element per line and on tab
  // indents. A row is kept pending until the next row starts or its folder closes, because its
  // sides and name follow the opening tag.
  std::vector<std::string> list;
  std::vector<std::string> folders;  // the open folders' paths
  std::istringstream in(Xml);
  std::string line;
  std::string pendingStatus;
  bool folder = false;
  bool sides[2] = {};
  std::string name;
  const auto flush = [&] {
    // An empty name means that no row is pending, so flushing twice adds nothing.
    if (name.empty()) return;
    std::string path;
    for (const std::string& f : folders) path += f + "/";
    if (folder) {
      // A folder without a right side is left only, and the other way round; one with both sides
      // gets no row. The slash at its end lets DirCollapseList drop what lies beneath.
      if (!sides[1]) list.push_back("L " + path + name + "/");
      else if (!sides[0]) list.push_back("R " + path + name + "/");
    } else if (pendingStatus == "ltonly") {
      list.push_back("L " + path + name);
    } else if (pendingStatus == "rtonly") {
      list.push_back("R " + path + name);
    } else if (pendingStatus == "diff" || pendingStatus == "ltnewer" || pendingStatus == "rtnewer") {
      // A newer file counts as different, because the peers' lists have just one tag for a changed
      // pair.
      list.push_back("D " + path + name);
    } else if (Same) {
      Same->push_back(path + name);
    }
    // The folder joins the path only after its own row is written, so its name becomes part of its
    // children's paths and not of its own.
    if (folder) folders.push_back(name);
    name.clear();
  };
  while (std::getline(in, line)) {
    const std::string text = VtTrimWhitespace(line);
    const std::size_t indent = line.find_first_not_of('\t');
    // The folder element at an indent of one tab or less stands for the two roots and must not
    // become part of any path.
    if (text.starts_with("<foldercomp>") && indent > 1) {
      flush();
      folder = true;
      sides[0] = sides[1] = false;
      pendingStatus.clear();
    } else if (text.starts_with("<filecomp status=\"")) {
      flush();
      folder = false;
      sides[0] = sides[1] = false;
      // The text up to and including the opening quote has 18 characters, so a line with
      // status="ltonly" gives "ltonly".
      pendingStatus = text.substr(18, text.find('"', 18) - 18);
    } else if (text == "</foldercomp>" && indent > 1) {
      // Flushing first puts a folder without rows on the stack before the pop takes it off again.
      // In the other order the pop would remove its parent, and later paths would be wrong.
      flush();
      if (!folders.empty()) folders.pop_back();
    } else if (text == "<lt>") {
      sides[0] = true;
    } else if (text == "<rt>") {
      sides[1] = true;
    } else if (text.starts_with("<name>") && name.empty()) {
      // Cuts off "<name>" (6) and "</name>" (7): a line for a.txt has 18 characters and leaves 5.
      // Only the first name of a row is taken. Entities are not decoded, which the letters, digits
      // and dots of generated names do not need.
      name = text.substr(6, text.size() - 6 - 7);
    }
  }
  // The last row has no later row to push it out.
  flush();
  return DirCollapseList(list);
}

// The summary's sections as a path list ("Left Orphan Files" rows are "L",
// right orphans "R", newer and different files "D").
std::vector<std::string> DirSummaryDiffList(const std::string& Text)
{
  std::vector<std::string> list;
  std::istringstream in(Text);
  std::string line;
  // The tag of the section being read. An empty line ends a section, and lines outside one are
  // ignored, such as the report's head.
  std::string kind;
  while (std::getline(in, line)) {
    if (line.empty()) {
      kind.clear();
    } else if (line.starts_with("Left Orphan Files (")) {
      kind = "L ";
    } else if (line.starts_with("Right Orphan Files (")) {
      kind = "R ";
    } else if (line.starts_with("Left Newer Files (") || line.starts_with("Right Newer Files (") ||
               line.starts_with("Difference Files (")) {
      kind = "D ";
    } else if (line.starts_with("Same Files (")) {
      // Same files get a tag too, so that their rows are recognized and skipped.
      kind = "S ";
    } else if (!kind.empty() && kind != "S " && !line.starts_with("---")) {
      // The whole line is taken as the path, so the summary must be made without any extra
      // columns. The rows are neither sorted nor collapsed here.
      list.push_back(kind + line);
    }
  }
  return list;
}

}  // namespace

TEST_F(TDirReportTest, SummaryAndXMLOfGeneratedTreesAgreeWithDiffAndRsync)
{
  for (const std::uint32_t seed : {3u, 11u}) {
    // New folders for each seed, because the generator expects trees that do not exist yet.
    TTestFolder trees;
    const std::string left = trees.File("A"), right = trees.File("B");
    TDirGenOptions options;
    options.Seed = seed;
    options.Folders = 12;
    options.FilesPerFolder = 6;
    DirGenerateTrees(left, right, options);
    Driver = std::make_unique<TDirDriver>();
    Driver->SetSpecs(left, right);
    // Content alone decides, as it does for diff -rq and rsync -c. A comparison by size and time
    // would miss the files changed at equal size and time.
    DirSetPeerRules(Driver->Rules(), TDirPeerMode::CRC32);
    Driver->Session().SetExpandAllOnLoad(true);
    ASSERT_TRUE(Driver->Run(30000));

    const std::vector<std::string> diff = DirDiffList(left, right);
    const std::vector<std::string> rsync = DirRsyncChecksumList(left, right);
    // The two peers are checked against each other first; if they disagree, the test stops before
    // judging the reports by either.
    ASSERT_EQ(DirListText(diff), DirListText(rsync)) << "the peers agree";

    const std::string xml = Output(layoutXML, ofPlainText, [](TDirReportState& S) { S.SetCols({}); });
    WriteTestFile(Folder.File("gen.xml"), xml);
    EXPECT_EQ(DirXmllint(Folder.File("gen.xml")), "");
    const std::vector<std::string> fromXml = DirXMLDiffList(xml);
    EXPECT_EQ(DirListText(fromXml), DirListText(diff)) << "seed " << seed;

    // The summary lists files only: its one-sided files collapse under the
    // one-sided folders the XML names.
    std::vector<std::string> fromSummary =
        DirSummaryDiffList(Output(layoutSummary, ofPlainText, [](TDirReportState& S) { S.SetCols({}); }));
    for (const std::string& row : fromXml)
      if (row.ends_with("/")) fromSummary.push_back(row);
    // The folder rows taken from the XML make the collapse drop the summary's files beneath them:
    // "L d0/leftonly0/a.dat" goes once "L d0/leftonly0/" is in the list.
    EXPECT_EQ(DirListText(DirCollapseList(fromSummary)), DirListText(rsync)) << "seed " << seed;
    EXPECT_EQ(Output(layoutRaw, ofPlainText).find("<File>") != std::string::npos, true);
    WriteTestFile(Folder.File("gen-raw.xml"), Output(layoutRaw, ofPlainText));
    EXPECT_EQ(DirXmllint(Folder.File("gen-raw.xml")), "");
  }
}

// ---------------------------------------------------------------------------
// The state

TEST(DirReportStateStore, LayoutAndCompoundAreStoredAndStylesComeFromTheReportPalette)
{
  {
    TDirReportState state;
    state.SetLayout(layoutRaw);
    state.SetCompound(true);
    state.SetCols({colCRC});  // taken from the session each time: never stored
    TVtSettingsTree again;
    TVtXMLElement* element = DirSettingsSaveAndReload(state, "TDirReportState", again);
    ASSERT_NE(element, nullptr);
    TDirReportState read;
    read.LoadEx(element);
    EXPECT_EQ(read.Layout(), layoutRaw);
    EXPECT_TRUE(read.Compound());
    // The columns set above must not come back, so a reloaded state has none until a session
    // supplies them.
    EXPECT_TRUE(read.Cols().Empty());
  }
  // Reports take the report palette; the folder-info text the views' one.
  const auto reset = VtOnScopeExit([] { UiDarkReports = false; });
  // The flag is global. The guard above puts it back even if a check throws, so tests that run
  // later still see light reports.
  UiDarkReports = true;
  TDirReportState dark;
  EXPECT_EQ(dark.RowStyle(TDirReportState::rsDefault).BkColor, 0x1C1C1C);
  EXPECT_EQ(dark.RowStyle(TDirReportState::rsDiff).TextColor, 0x5555FF);
  EXPECT_EQ(dark.RowStyle(TDirReportState::rsOrphan).TextColor, 0xFF86A7);
  EXPECT_EQ(dark.InfoTextColor(), 0x969696);
  UiDarkReports = false;
  // A second state is created after the switch, so each set of colours is read from a state made
  // under its own palette.
  TDirReportState light;
  EXPECT_EQ(light.RowStyle(TDirReportState::rsNewer).TextColor, 0x0000FF);
  EXPECT_EQ(light.RowStyle(TDirReportState::rsNewer).BkColor, 0xFFFFFF);
  // The registry must lead from the folder session's class to this state, which is how a report
  // for such a session finds its state class.
  EXPECT_EQ(GetSessionReportStateClass(&TDirCompareSession::ClassRec), &TDirReportState::ClassRec);
}
