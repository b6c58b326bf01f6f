// The folder tree control on real folders, offscreen: cell texts and their
// edge cases, the colour conditions and spacer images of compare and merge
// trees, pixels of rows in both banks, column widths kept in the view state,
// swapping, CRC values read in the background for the visible rows only,
// late completions after the control is gone, renaming in place, and
// screenshots in light and dark.
#include "DirTreeView.h"

#include "DirColorImages.h"
#include "DirColors.h"
#include "DirFilters.h"
#include "DirLoadTestSupport.h"
#include "DvGuiStoresTestSupport.h"
#include "DirSession.h"
#include "DirTree.h"
#include "DvColors.h"
#include "DvDynImages.h"
#include "DvForms.h"
#include "DvImages.h"
#include "DvPrefs.h"
#include "DvRuntimeVars.h"
#include "DvState.h"
#include "LclControls.h"
#include "LclMessages.h"
#include "LclBitmaps.h"
#include "UiImgList.h"
#include "LclTestSupport.h"
#include "UiEdits.h"
#include "UiText.h"
#include "VtStrProcsConvert.h"
#include "VtTime.h"
#include "VfsMain.h"
#include "VfsResource.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <tuple>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The conditions as a sorted list of names, for readable failures.
std::string ConditionNames(TDirColorConditions C)
{
  static const char* const names[] = {"Conflict", "Filtered", "Focused", "FolderInfo", "LeftAdd", "LeftMod",
                                      "Merge",    "Mergeable", "Older", "Report", "RightAdd", "RightMod",
                                      "Same",     "Sel",       "Stripe", "Unknown"};
  // Focus is the body's; the tests look at it apart.
  C.Exclude(dcFocused);
  std::string result;
  for (int i = 0; i <= dcUnknown; ++i)
    if (C.Contains(static_cast<TDirColorCondition>(i))) result += std::string(result.empty() ? "" : " ") + names[i];
  return result;
}

TColor PixelAt(const QImage& Image, int X, int Y)
{
  const QRgb p = Image.pixel(X, Y);
  return RGBToColor(qRed(p), qGreen(p), qBlue(p));
}

// Sets an entry's time as a listing would.
void SetTime(IVfsEntry* Entry, TDateTime Time)
{
  auto* entry = dynamic_cast<IVfsEntryEx*>(Entry);
  ASSERT_NE(entry, nullptr);
  entry->SetLastModified(Time);
}

// The CRC-32 of each file below Folder as zlib computes it, by name, from
// one run of Python; empty when Python is missing.
std::map<std::string, std::string> ZlibCrcs(const std::string& Folder)
{
  const std::string command =
      "python3 -c 'import os, sys, zlib\n"
      "for n in sorted(os.listdir(sys.argv[1])):\n"
      "    p = os.path.join(sys.argv[1], n)\n"
      "    if os.path.isfile(p): print(\"%08X %s\" % (zlib.crc32(open(p, \"rb\").read()), n))' '" +
      Folder + "' 2>/dev/null";
  std::map<std::string, std::string> result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return result;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.size() > 9) result[text.substr(9)] = text.substr(0, 8);
  }
  ::pclose(pipe);
  return result;
}

// What an opened archive carries: a resource of its own, which makes its
// entry a container.
class TDirTreeViewTestArchive : public TVfsResource {
public:
  std::string GetSpec(IVfsEntry* /*AEntry*/) override { return "archive://tree"; }
  TVfsResourceFeatures Features() override { return {}; }
  TVfsResourceOperations Operations() override { return TVfsResourceOperations{vroGetStream}; }
};

// An empty zip archive: only the end-of-central-directory record.
const std::string EmptyZip = std::string("PK\x05\x06", 4) + std::string(18, '\0');

}  // namespace

// Counts the text paints of each cell (row, header, column).
class TDirTreeViewTestView : public TDirTreeView {
public:
  using TDirTreeView::TDirTreeView;
  void DrawColFG(const TRect& R, PVtNode ANode, int ARow, int AHdr, int ACol) override
  {
    ++Paints[{ARow, AHdr, ACol}];
    TDirTreeView::DrawColFG(R, ANode, ARow, AHdr, ACol);
  }
  std::map<std::tuple<int, int, int>, int> Paints;
};

class DirTreeViewTest : public TDirLoadTest {
protected:
  DirTreeViewTest()
  {
    // The folder images drawn too, as the windowed start-up has them.
    DirInstallColorImages();
    Stores.DrawImages();
    Window = std::make_unique<TCustomControl>(nullptr);
    Window->SetBounds(40, 40, 1100, 420);
    Window->Show();
  }
  ~DirTreeViewTest() override
  {
    SetDark(false);
    View = nullptr;
    Window.reset();
    Session.reset();
  }

  // L and R: same.txt, newer.txt (newer on the left), diff.txt (the same
  // time, different sizes), ronly.dat (right only), ro.txt (read-only), link and broken (links, left only), a.zip,
  // big.bin (123456 bytes), "line\nfeed" and "\xFFname" (left only), the
  // folder d with d/inner.txt and lonly/ (left only).
  void MakeCompareFolders()
  {
    for (const char* side : {"L", "R"}) {
      const std::string s = side;
      MakeFile(s + "/same.txt", "abc");
      MakeFile(s + "/ro.txt", "ro", 0, 0444);
      MakeFile(s + "/a.zip", EmptyZip);
      MakeFile(s + "/big.bin", std::string(123456, 'x'));
      MakeFile(s + "/d/inner.txt", "inner");
    }
    MakeFile("L/newer.txt", "new!", 100);
    MakeFile("R/newer.txt", "old", 0);
    MakeFile("R/ronly.dat", "r");
    MakeFile("L/diff.txt", "different");
    MakeFile("R/diff.txt", "not the same");
    MakeLink("L/link", "same.txt");
    MakeLink("L/broken", "nothere");
    MakeFile("L/line\nfeed", "lf");
    MakeFile("L/\xFFname", "ff");
    MakeFile("L/lonly/x", "x");
  }
  void LoadCompare()
  {
    MakeCompareFolders();
    Load<TDirCompareSession>({{"L", "R"}}, [](TDirSession& S) { S.GetRules().SetArchiveHandling(ahFolderAlways); });
  }
  // L, C (the common base) and R of a merge, with an output folder O when
  // Output: c.txt changed on the left, r.txt on the right, s.txt the same,
  // n.txt added on the left, both.txt changed on both sides.
  void LoadMerge(bool Output, const std::string& Prefix = "")
  {
    for (const char* side : {"L", "C", "R"}) {
      const std::string s = side, p = Prefix + side;
      MakeFile(p + "/s.txt", "same");
      MakeFile(p + "/c.txt", s == "L" ? "left" : "base", s == "L" ? 100 : 0);
      MakeFile(p + "/r.txt", s == "R" ? "right" : "base", s == "R" ? 100 : 0);
      MakeFile(p + "/both.txt", s == "C" ? "base" : "changed " + s, s == "C" ? 0 : 100);
      MakeFile(p + "/f/x.txt", "x");
    }
    MakeFile(Prefix + "L/n.txt", "new");
    MakeDir(Prefix + "O");
    Load<TDirMergeSession>({{Prefix + "L", Prefix + "R"}}, [this, Output, Prefix](TDirSession& S) {
      // Compared by bytes: the program's text kinds are not linked here.
      S.GetRules().SetContentCompareKind(ccBinary);
      S.SetBaseSpecs(0, dsCenter, Folder.File(Prefix + "C"));
      if (Output) S.SetBaseSpecs(0, dsOutput, Folder.File(Prefix + "O"));
      if (!Output) {
        S.SetMergeSide(msLeft);
        S.Tree().SetDataSizes();
      }
    });
  }
  // A new window for a second tree of the same test.
  void NewWindow(int Width)
  {
    View = nullptr;
    Window.reset();
    Session.reset();
    Window = std::make_unique<TCustomControl>(nullptr);
    Window->SetBounds(40, 40, Width, 420);
    Window->Show();
  }
  TDirTreeView* MakeView(int Width = 1000, int Height = 360)
  {
    View = new TDirTreeViewTestView(Window.get(), Tree());
    View->SetParent(Window.get());
    View->SetBounds(0, 0, Width, Height);
    if (Tree().HasCenter()) {
      View->SetHeaderCount(3);
      View->SetHeaderSide(0, dsLeft);
      View->SetHeaderSide(1, dsCenter);
      View->SetHeaderSide(2, dsRight);
    }
    View->UpdateCols();
    QApplication::processEvents();
    return View;
  }
  int Row(const std::string& Rel)
  {
    PVtNode node = Find(Rel);
    EXPECT_NE(node, nullptr) << Rel;
    return node ? Tree().VisibleIndex(node) : -1;
  }
  std::string Text(const std::string& Rel, int Hdr, TDirCol Kind, int Width = 100000)
  {
    PVtNode node = Find(Rel);
    if (!node) return "<no row " + Rel + ">";
    return View->GetColTextEx(node, Tree().VisibleIndex(node), Hdr, View->ColIndexOf(Kind), Width);
  }
  void SetDark(bool Dark)
  {
    Images->SetAliasTarget(DvGetImageManager(Dark));
    LclTestSetDark(Dark);
    UiDarkViews = Dark;
    // As the theme manager tells every window.
    if (Window) Window->Perform(CM_STYLECHANGED, 0, 0);
  }
  QImage Shot()
  {
    View->Body().Repaint();
    return View->Body().Handle()->grab().toImage();
  }
  QImage WindowShot()
  {
    View->Body().Repaint();
    return View->Handle()->grab().toImage();
  }
  void SaveShot(const QImage& Image, const std::string& Name)
  {
    const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(Image.save(folder + "/" + QString::fromStdString(Name) + ".png"));
  }
  // Processes events until Done or a timeout.
  static bool Until(const std::function<bool()>& Done)
  {
    return RunUntil([&] {
      QApplication::processEvents();
      return Done();
    });
  }

  TDvTestGuiStores Stores{Folder.File("settings")};
  std::unique_ptr<TDvImages>& Images = Stores.Images;
  std::unique_ptr<TCustomControl> Window;
  TDirTreeViewTestView* View = nullptr;  // owned by Window
};

TEST_F(DirTreeViewTest, CellTexts)
{
  LoadCompare();
  MakeView();
  struct TCase {
    const char* Rel;
    int Hdr;
    TDirCol Kind;
    int Width;
    std::string Expected;
  };
  const TCase cases[] = {
      // A row missing on the left shows the right name under the left header.
      {"ronly.dat", 0, colName, 100000, "ronly.dat"},
      {"ronly.dat", 0, colExt, 100000, "dat"},
      {"ronly.dat", 0, colSize, 100000, ""},
      {"ronly.dat", 1, colSize, 100000, "1"},
      // Attributes are hidden by default: read-only names carry " (r)".
      {"ro.txt", 0, colName, 100000, "ro.txt (r)"},
      {"link", 0, colName, 100000, "link ( -> same.txt )"},
      // A broken link cannot be written through: it reads as read-only.
      {"broken", 0, colName, 100000, "broken (r) ( -> nothere )"},
      // One line, always: a line feed as its visible mark, byte FF escaped.
      {"line\nfeed", 0, colName, 100000, "line\u240Afeed"},
      {"\xFFname", 0, colName, 100000, "\\xFFname"},
      {"d", 0, colExt, 100000, ""},
      {"a.zip", 0, colExt, 100000, "zip"},
      {"big.bin", 0, colSize, 100000, VtIntToFormattedStr(123456)},
      {"big.bin", 0, colSize, 10, VtByteCountToStr(123456, false)},
      {"ro.txt", 0, colAttributes, 100000, "-r--r--r--"},
      {"lonly", 1, colName, 100000, "lonly"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Text(c.Rel, c.Hdr, c.Kind, c.Width), c.Expected) << c.Rel << " header " << c.Hdr << " kind " << c.Kind;

  // Showing Attributes drops the suffix.
  State().SetColVisible(colAttributes, true);
  View->UpdateCols();
  EXPECT_EQ(Text("ro.txt", 0, colName), "ro.txt");
  State().SetColVisible(colAttributes, false);
  View->UpdateCols();
  EXPECT_EQ(Text("ro.txt", 0, colName), "ro.txt (r)");

  // Under the rename editor the name and extension cells are empty.
  View->CmdMoveToNode(Find("same.txt"));
  View->Rename(0);
  EXPECT_EQ(Text("same.txt", 0, colName), "");
  EXPECT_EQ(Text("same.txt", 0, colExt), "");
  EXPECT_EQ(Text("same.txt", 1, colName), "same.txt");
  View->FloatCancel();
  EXPECT_EQ(Text("same.txt", 0, colName), "same.txt");

  // An unknown size.
  auto* big = dynamic_cast<IVfsEntryEx*>(Tree().GetEntry(Find("big.bin"), dsRight));
  ASSERT_NE(big, nullptr);
  big->SetSize(-1);
  EXPECT_EQ(Text("big.bin", 1, colSize), "--");

  // No time: an empty Modified cell.
  SetTime(Tree().GetEntry(Find("same.txt"), dsLeft), 0);
  EXPECT_EQ(Text("same.txt", 0, colModified), "");
}

TEST_F(DirTreeViewTest, OverlaysWhereTheyBelong)
{
  LoadCompare();
  if (::geteuid() != 0) {
    MakeDir("L/locked");
    MakeDir("R/locked");
  }
  MakeView();
  // The archive as opened; as root every folder opens, so the failure is
  // marked as the build job would.
  AsTVfsEntry(Tree().GetEntry(Find("a.zip"), dsLeft))->SetResource(std::make_unique<TDirTreeViewTestArchive>());
  Tree().SetOpenError(Find("d"), dsRight, true);
  struct TCase {
    const char* Rel;
    int Hdr;
    std::vector<int> Item, Spot;
  };
  const TCase cases[] = {
      {"a.zip", 0, {imgFolderZip}, {}},
      {"link", 0, {imgFolderLink}, {imgFolderLink}},
      {"broken", 0, {imgFolderLink}, {imgFolderLink, imgFolderOpenError}},
      {"d", 1, {imgFolderOpenError}, {}},
      {"d", 0, {}, {}},
      {"same.txt", 0, {}, {}},
      {"ronly.dat", 0, {}, {}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(View->ItemOverlays(Find(c.Rel), c.Hdr), c.Item) << c.Rel << " header " << c.Hdr;
    EXPECT_EQ(View->SpotOverlays(Find(c.Rel), c.Hdr), c.Spot) << c.Rel << " header " << c.Hdr;
  }
  EXPECT_EQ(imgFolderLink, 10);
  EXPECT_EQ(imgFolderOpenError, 11);
  EXPECT_EQ(imgFolderZip, 14);
}

TEST_F(DirTreeViewTest, ModifiedTodayYesterdayAndOlderByWidth)
{
  // Run again by ModifiedUnderGermanSettings with the German locale.
  if (const char* locale = std::getenv("LC_TIME"); locale && std::string(locale).starts_with("de_DE")) {
    ASSERT_EQ(DefaultFormatSettings().LongMonthNames[2], "M\xC3\xA4rz");
  }
  LoadCompare();
  MakeView();
  IVfsEntry* today = Tree().GetEntry(Find("same.txt"), dsLeft);
  IVfsEntry* yesterday = Tree().GetEntry(Find("ro.txt"), dsLeft);
  IVfsEntry* older = Tree().GetEntry(Find("big.bin"), dsLeft);
  SetTime(today, VtDate() + 10.0 / 24);
  SetTime(yesterday, VtDate() - 1 + 10.0 / 24);
  const TDateTime todayTime = today->LastModified(), yesterdayTime = yesterday->LastModified();
  const TDateTime olderTime = older->LastModified();
  const std::string separator = DefaultFormatSettings().ListSeparator + " ";
  const int wide = 100000;
  struct TCase {
    const char* Rel;
    int Width;
    std::string Expected;
  };
  const TCase cases[] = {
      {"same.txt", wide, "Today" + separator + VtDateToLocaleStr(todayTime, dsNoDate, tsMediumTime)},
      {"same.txt", View->TodayWidth() - 1, VtDateToLocaleStr(todayTime, dsNoDate, tsMediumTime)},
      {"ro.txt", wide, "Yesterday" + separator + VtDateToLocaleStr(yesterdayTime, dsNoDate, tsMediumTime)},
      {"ro.txt", View->YesterdayWidth() - 1, "Yesterday"},
      {"big.bin", wide, VtDateToLocaleStr(olderTime, dsReallyLongDate, tsMediumTime)},
      {"big.bin", View->DateWidth(dsLongDate), VtDateToLocaleStr(olderTime, dsLongDate, tsMediumTime)},
      {"big.bin", View->DateWidth(dsShortDate), VtDateToLocaleStr(olderTime, dsShortDate, tsMediumTime)},
      {"big.bin", View->DateWidth(dsShortDate) - 1, VtDateToLocaleStr(olderTime, dsShortDate, tsNoTime)},
  };
  for (const TCase& c : cases) EXPECT_EQ(Text(c.Rel, 0, colModified, c.Width), c.Expected) << c.Rel << " " << c.Width;
  // The widths grow with each style and come from the font.
  EXPECT_LT(View->DateWidth(dsShortDate), View->DateWidth(dsMediumDate));
  EXPECT_LE(View->DateWidth(dsMediumDate), View->DateWidth(dsLongDate));
  EXPECT_LE(View->DateWidth(dsLongDate), View->DateWidth(dsReallyLongDate));
  const int medium = View->DateWidth(dsMediumDate);
  View->Font().SetHeight(-24);
  QApplication::processEvents();
  EXPECT_GT(View->DateWidth(dsMediumDate), medium);
}

TEST_F(DirTreeViewTest, ColumnWidthsInTheViewState)
{
  LoadCompare();
  // Wide enough that no header narrows its fixed columns.
  MakeView(2400);
  const int size = View->ColIndexOf(colSize);
  ASSERT_GE(size, 0);
  EXPECT_EQ(View->ColIndexOf(colVersion), -1);
  EXPECT_EQ(View->ColKindOf(size), colSize);
  EXPECT_EQ(View->SortIndexOf(static_cast<int>(TDirSortCol::colCompareStatus)), View->ColCount());
  EXPECT_EQ(View->SortKindOf(View->ColCount()), static_cast<int>(TDirSortCol::colCompareStatus));
  EXPECT_EQ(View->ColText(size), "Size");
  EXPECT_EQ(View->GetColAlignment(nullptr, 0, 0, size), taRightJustify);
  EXPECT_EQ(View->GetColAlignment(nullptr, 0, 0, 0), taLeftJustify);

  // The default width is stored as 0 and follows a font change.
  const int defaultWidth = View->GetColWidthDefault(size);
  EXPECT_EQ(View->ColWidth(size), defaultWidth);
  // The session's changes from loading done first; a resized column then
  // only stores its width.
  Session->ProcessChanges();
  ASSERT_TRUE(WaitIdle());
  const int rebuilds = Tree().Work().ChangeCounts().Rebuilds;
  View->TrackEnd();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Tree().Work().ChangeCounts().Rebuilds, rebuilds);
  EXPECT_EQ(State().GetColWidth(colSize), 0);
  View->Font().SetHeight(-26);
  QApplication::processEvents();
  View->UpdateCols();
  EXPECT_GT(View->GetColWidthDefault(size), defaultWidth);
  EXPECT_EQ(View->ColWidth(size), View->GetColWidthDefault(size));

  // Another width is stored as it is, never below 7.
  View->SetColWidth(size, View->GetColWidthDefault(size) + 13);
  View->TrackEnd();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(State().GetColWidth(colSize), View->GetColWidthDefault(size) + 13);
  State().SetColWidth(colSize, 2);
  View->UpdateCols();
  EXPECT_EQ(View->ColWidth(size), 7);
}

// Three headers in 1,000 pixels: the fixed columns narrow so that the name
// keeps its share, the narrowed widths are not stored, and a wide view gives
// them their widths back.
TEST_F(DirTreeViewTest, NarrowHeadersKeepTheNameColumnsShare)
{
  LoadMerge(true);
  MakeView(1000);
  const int name = 0, size = View->ColIndexOf(colSize), modified = View->ColIndexOf(colModified);
  ASSERT_GE(size, 0);
  ASSERT_GE(modified, 0);
  const int header = View->HeaderWidth(0);
  EXPECT_GE(View->ColVisibleWidth(name) + 1, header * DirNameColShare / 100) << header;
  EXPECT_LT(View->ColWidth(modified), View->GetColWidthDefault(modified));
  View->TrackEnd();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(State().GetColWidth(colModified), 0);
  EXPECT_EQ(State().GetColWidth(colSize), 0);
  View->SetBounds(0, 0, 3000, 360);
  QApplication::processEvents();
  EXPECT_EQ(View->ColWidth(modified), View->GetColWidthDefault(modified));
  EXPECT_EQ(View->ColWidth(size), View->GetColWidthDefault(size));
}

TEST_F(DirTreeViewTest, SwapMovesALeftSelectionToTheRightHeader)
{
  LoadCompare();
  MakeView();
  TUiTreePos pos = View->Cur();
  pos.Range.Init(0, 0);
  pos.Row = Row("same.txt");
  pos.Node = nullptr;
  View->CmdMoveTo(pos, false, TScrollStyle::ssNone);
  ASSERT_EQ(View->Cur().Range.Low, 0);
  View->Swap();
  EXPECT_EQ(View->Cur().Range.Low, 1);
  EXPECT_EQ(View->Cur().Range.High, 1);
  EXPECT_EQ(View->Anchor().Range.Low, 1);
  EXPECT_EQ(View->Cur().Row, Row("same.txt"));
  // A range over both headers stays.
  pos.Range.Init(0, 1);
  View->CmdMoveTo(pos, false, TScrollStyle::ssNone);
  View->Swap();
  EXPECT_EQ(View->Cur().Range.Low, 0);
  EXPECT_EQ(View->Cur().Range.High, 1);
}

TEST_F(DirTreeViewTest, ColorConditionsOfCompareRows)
{
  LoadCompare();
  MakeView();
  PVtNode node = Find("same.txt");
  const int row = Tree().VisibleIndex(node);
  struct TCase {
    TDirCompareStatus Status;
    std::string Left, Right, RightSpacer;
  };
  const TCase cases[] = {
      {dcsUnknown, "Unknown", "Unknown", "Unknown"},
      {dcsSame, "Same", "Same", "Same"},
      {dcsLeftChanged, "LeftMod", "Older", ""},
      {dcsRightChanged, "Older", "RightMod", ""},
      {dcsLeftAdded, "LeftAdd", "", ""},
      {dcsRightAdded, "", "RightAdd", ""},
      {dcsConflict, "Conflict", "Conflict", "Conflict"},
  };
  const auto stripe = [row](std::string S) {
    return row % 2 ? (S.empty() ? "Stripe" : S.find("Same") == 0 || S < "Stripe" ? S + " Stripe" : "Stripe " + S) : S;
  };
  for (const TCase& c : cases) {
    Tree().SetStatus(node, c.Status);
    EXPECT_EQ(ConditionNames(View->GetColorConditions(node, row, dsLeft, colName, false, false, false)), stripe(c.Left))
        << DirCompareStatusNames[c.Status];
    EXPECT_EQ(ConditionNames(View->GetColorConditions(node, row, dsRight, colName, false, false, false)), stripe(c.Right))
        << DirCompareStatusNames[c.Status];
    EXPECT_EQ(ConditionNames(View->GetColorConditions(node, row, dsRight, colName, false, true, false)),
              stripe(c.RightSpacer))
        << DirCompareStatusNames[c.Status];
  }
  // Focus follows the body.
  EXPECT_EQ(View->GetColorConditions(node, row, dsLeft, colName, false, false, false).Contains(dcFocused),
            View->Body().Focused());
  // Row parity, selection, folder columns and file filters.
  Tree().SetStatus(node, dcsSame);
  EXPECT_EQ(ConditionNames(View->GetColorConditions(node, 1, dsLeft, colName, true, false, false)), "Same Sel Stripe");
  PVtNode d = Find("d");
  EXPECT_EQ(ConditionNames(View->GetColorConditions(d, 0, dsLeft, colSize, false, false, false)), "FolderInfo");
  EXPECT_EQ(ConditionNames(View->GetColorConditions(d, 0, dsLeft, colName, false, false, false)), "");
  Tree().SetFileFiltered(node, dsLeft, true);
  EXPECT_EQ(ConditionNames(View->GetColorConditions(node, 0, dsLeft, colName, false, false, false)), "Filtered Same");
  // The spot of a row filtered on one side only keeps its colour.
  EXPECT_EQ(ConditionNames(View->GetColorConditions(node, 0, dsLeft, colName, false, false, true)), "Same");
  Tree().SetFileFiltered(node, dsRight, true);
  EXPECT_EQ(ConditionNames(View->GetColorConditions(node, 0, dsLeft, colName, false, false, true)), "Filtered Same");
}

TEST_F(DirTreeViewTest, ColorConditionsOfMergeRows)
{
  LoadMerge(true);
  MakeView();
  PVtNode node = Find("s.txt");
  ASSERT_TRUE(Tree().HasCenter());
  struct TCase {
    TDirCompareStatus Status;
    bool Gradient;
    std::string Left, Center, Right, CenterSpacer, RightSpacer;
  };
  const TCase cases[] = {
      {dcsLeftChanged, true, "LeftMod", "Older", "Older", "LeftMod", ""},
      {dcsLeftDeleted, true, "LeftMod", "Older", "Older", "LeftMod", ""},
      {dcsRightChanged, true, "Older", "Older", "RightMod", "", "RightMod"},
      {dcsLeftAdded, true, "LeftAdd", "", "", "LeftAdd", ""},
      {dcsRightAdded, true, "", "", "RightAdd", "", "RightAdd"},
      {dcsSameDiff, true, "LeftMod", "LeftMod", "LeftMod", "LeftMod", "LeftMod"},
      {dcsSameDiff, false, "LeftMod", "", "LeftMod", "", ""},
      {dcsLeftChanged, false, "LeftMod", "Older", "Older", "", ""},
      {dcsMergeable, true, "Mergeable", "Mergeable", "Mergeable", "Mergeable", "Mergeable"},
      {dcsConflict, true, "Conflict", "Conflict", "Conflict", "Conflict", "Conflict"},
  };
  const auto merge = [](const std::string& S) { return S.empty() ? std::string("Merge") : S < "Merge" ? S + " Merge" : "Merge " + S; };
  for (const TCase& c : cases) {
    TDirTreeColorOptions options = Tree().ColorOptions();
    options.CenterGradient = c.Gradient;
    Tree().SetColorOptions(options);
    Tree().SetStatus(node, c.Status);
    const std::string label = std::string(DirCompareStatusNames[c.Status]) + (c.Gradient ? " gradient" : "");
    const auto at = [&](TDirSide Side, bool Spacer) {
      return ConditionNames(View->GetColorConditions(node, 0, Side, colName, false, Spacer, false));
    };
    EXPECT_EQ(at(dsLeft, false), merge(c.Left)) << label;
    EXPECT_EQ(at(dsCenter, false), merge(c.Center)) << label;
    EXPECT_EQ(at(dsRight, false), merge(c.Right)) << label;
    EXPECT_EQ(at(dsCenter, true), merge(c.CenterSpacer)) << label;
    EXPECT_EQ(at(dsRight, true), merge(c.RightSpacer)) << label;
    // The merge-action spacer in front of the left side takes no colour at all.
    EXPECT_EQ(ConditionNames(View->GetColorConditions(node, 1, dsLeft, colName, true, true, false)), "Stripe") << label;
  }
}

TEST_F(DirTreeViewTest, ColorConditionsOfMergeFolders)
{
  MakeFile("C/onlyC/x", "x");
  MakeFile("C/cr/x", "x");
  MakeFile("R/cr/x", "x");
  MakeFile("C/cl/x", "x");
  MakeFile("L/cl/x", "x");
  MakeFile("L/all/x", "x");
  MakeFile("C/all/x", "x");
  MakeFile("R/all/x", "x");
  Load<TDirMergeSession>({{"L", "R"}}, [this](TDirSession& S) { S.SetBaseSpecs(0, dsCenter, Folder.File("C")); });
  MakeView();
  struct TCase {
    const char* Rel;
    std::string Left, Right, CenterSpacer, RightSpacer;
  };
  const TCase cases[] = {
      {"cr", "LeftMod", "", "LeftMod", ""},
      {"cl", "", "RightMod", "", "RightMod"},
      {"onlyC", "LeftMod", "LeftMod", "LeftMod", "LeftMod"},
      {"all", "", "", "", ""},
  };
  const auto merge = [](const std::string& S) { return S.empty() ? std::string("Merge") : S < "Merge" ? S + " Merge" : "Merge " + S; };
  for (const TCase& c : cases) {
    PVtNode node = Find(c.Rel);
    ASSERT_NE(node, nullptr) << c.Rel;
    const auto at = [&](TDirSide Side, bool Spacer) {
      return ConditionNames(View->GetColorConditions(node, 0, Side, colName, false, Spacer, false));
    };
    EXPECT_EQ(at(dsLeft, false), merge(c.Left)) << c.Rel;
    EXPECT_EQ(at(dsRight, false), merge(c.Right)) << c.Rel;
    EXPECT_EQ(at(dsCenter, true), merge(c.CenterSpacer)) << c.Rel;
    EXPECT_EQ(at(dsRight, true), merge(c.RightSpacer)) << c.Rel;
  }
}

TEST_F(DirTreeViewTest, SpacerImagesOfMergeActionsAndFolderSets)
{
  for (const bool output : {true, false}) {
    SCOPED_TRACE(output ? "with output" : "merging into the left");
    LoadMerge(output, output ? "a" : "b");
    MakeView();
    ASSERT_EQ(Tree().HasOutput(), output);
    PVtNode file = Find("s.txt");
    struct TAction {
      TDirMergeAction Action;
      int WithOutput, WithoutOutput;
    };
    const TAction actions[] = {
        {dmaTakeLeft, 13, 12}, {dmaTakeCenter, 14, 14}, {dmaTakeRight, 15, 11}, {dmaManualMerge, 6, 6},
        {dmaAutoMerge, 18, 18}, {dmaNone, 8, 8},        {dmaDelete, 17, 16},
    };
    for (const TAction& a : actions) {
      Tree().SetMergeAction(file, a.Action);
      EXPECT_EQ(View->GetSpacerImageIndex(file, 0, 0), output ? a.WithOutput : a.WithoutOutput) << a.Action;
    }
    PVtNode folder = Find("f");
    struct TSet {
      std::vector<TDirCompareStatus> Statuses;
      int WithOutput, WithoutOutput;
    };
    const TSet sets[] = {
        {{dcsUnknown, dcsConflict}, -1, -1},
        {{dcsConflict, dcsLeftChanged}, 6, 6},
        {{dcsMergeable}, 18, 18},
        {{dcsLeftChanged, dcsRightAdded}, 18, 18},
        {{dcsLeftAdded}, 13, 12},
        {{dcsLeftUnbuiltAdded, dcsSame}, 13, 12},
        {{dcsRightChanged}, 15, 11},
        {{dcsSame}, -1, -1},
    };
    for (const TSet& s : sets) {
      TDirCompareStatusSet set;
      for (const TDirCompareStatus status : s.Statuses) set.Include(status);
      Tree().SetStatusSet(folder, set);
      EXPECT_EQ(View->GetSpacerImageIndex(folder, 0, 0), output ? s.WithOutput : s.WithoutOutput)
          << DirCompareStatusNames[s.Statuses[0]];
    }
    NewWindow(1100);
  }
}

TEST_F(DirTreeViewTest, SpacerImagesOfContentStatuses)
{
  LoadCompare();
  MakeView();
  PVtNode node = Find("same.txt");
  struct TCase {
    TFileCompareStatus Status;
    int Image;
  };
  const TCase cases[] = {{fcsUnknownMod, -1}, {fcsBinaryNoMod, 1}, {fcsBinaryMod, 5},
                         {fcsNoMod, 2},       {fcsInsigMod, 3},    {fcsSigMod, 4}};
  for (const TCase& c : cases) {
    Tree().SetContentCompareStatus(node, fsCenter, c.Status);
    EXPECT_EQ(View->GetSpacerImageIndex(node, 1, 0), c.Image) << c.Status;
  }
}

TEST_F(DirTreeViewTest, CrcColumnReadsVisibleRowsInTheBackground)
{
  // Enough rows that some lie below the page.
  for (int i = 0; i < 60; ++i) {
    const std::string name = "f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt";
    MakeFile("L/" + name, "content " + std::to_string(i * 7919));
    MakeFile("R/" + name, "content " + std::to_string(i * 7919));
  }
  MakeFile("L/gone.txt", "soon gone");
  Load<TDirCompareSession>({{"L", "R"}});
  // Gone from disk while its row stays: the folder's watch is let go first.
  Tree().Work().RemoveEntryWatch(Tree().GetEntry(Tree().Root(), dsLeft));
  ASSERT_EQ(::unlink(Folder.File("L/gone.txt").c_str()), 0);
  State().SetColVisible(colCRC, true);
  MakeView(1000, 200);
  ASSERT_LT(View->VisibleRows() + 2, 61);
  const int crc = View->ColIndexOf(colCRC);
  ASSERT_TRUE(View->ColVisible(crc));
  const std::map<std::string, std::string> expected = ZlibCrcs(Folder.File("L"));
  if (expected.empty()) GTEST_SKIP() << "python3 with zlib is needed";
  Shot();
  const auto visibleDone = [this, crc] {
    for (int row = View->TopRow(); row < View->TopRow() + View->VisibleRows() && row < View->ItemCount(); ++row)
      if (View->CellText(row, 0, crc).empty()) return false;
    return true;
  };
  ASSERT_TRUE(Until([&] { return visibleDone() && Tree().Work().GetIsBkgndIdle(); }));
  // Each visible value is zlib's, and the rows below the page were never read.
  for (int row = View->TopRow(); row < View->TopRow() + View->VisibleRows() && row < View->ItemCount(); ++row) {
    PVtNode node = Tree().NextVisibleEx(nullptr, row + 1);
    IVfsEntry* entry = Tree().GetEntry(node, dsLeft);
    ASSERT_NE(entry, nullptr);
    if (entry->Name() == "gone.txt") continue;
    ASSERT_TRUE(expected.count(entry->Name())) << entry->Name();
    EXPECT_EQ(View->CellText(row, 0, crc), expected.at(entry->Name())) << entry->Name();
  }
  PVtNode last = Find("f59.txt");
  ASSERT_GT(Tree().VisibleIndex(last), View->TopRow() + View->VisibleRows());
  std::uint32_t value = 0;
  EXPECT_EQ(Tree().GetEntry(last, dsLeft)->GetCRC32(value), gaNotAvailable);
  // A file that cannot be read shows "<invalid>", painted when the failure
  // is known.
  View->CmdMoveToNode(Find("gone.txt"));
  const int gone = Row("gone.txt");
  const auto paints = [&](int ARow) { return View->Paints[std::make_tuple(ARow, 0, crc)]; };
  ASSERT_TRUE(Until([&] { return paints(gone) > 0; }));
  const int paintsBefore = paints(gone);
  ASSERT_TRUE(Until([&] { return Tree().Work().GetIsBkgndIdle() && paints(gone) > paintsBefore; }));
  EXPECT_EQ(View->CellText(gone, 0, 0), "gone.txt");
  EXPECT_EQ(View->CellText(gone, 0, crc), "<invalid>");
}

TEST_F(DirTreeViewTest, CompletionsAfterTheControlIsGoneDoNothing)
{
  for (int i = 0; i < 40; ++i) {
    MakeFile("L/f" + std::to_string(i), std::string(20000 + i, 'a'));
    MakeFile("R/f" + std::to_string(i), std::string(20000 + i, 'b'));
  }
  Load<TDirCompareSession>({{"L", "R"}});
  State().SetColVisible(colCRC, true);
  MakeView(1000, 700);
  Shot();  // queues the visible rows' CRCs
  ASSERT_FALSE(Tree().Work().GetIsBkgndIdle());
  // The control goes with its jobs pending; their completions come later.
  delete View;
  View = nullptr;
  ASSERT_TRUE(Until([this] { return Tree().Work().GetIsBkgndIdle(); }));
  std::uint32_t value = 0;
  EXPECT_EQ(Tree().GetEntry(Find("f0"), dsLeft)->GetCRC32(value), gaValid);
  // A new control at the same place shows the values without asking again.
  MakeView(1000, 700);
  EXPECT_EQ(View->CellText(Row("f0"), 0, View->ColIndexOf(colCRC)).size(), 8u);
}

TEST_F(DirTreeViewTest, RenameStartsWithTheShownNameAndAnUnchangedCommitRenamesNothing)
{
  LoadCompare();
  MakeView();
  struct TApplied {
    std::vector<std::string> Texts;
    void Apply(void*, PVtNode, std::int32_t, const std::string& AText) { Texts.push_back(AText); }
  } applied;
  View->OnRenameApply = VtMethod<&TApplied::Apply>(&applied);
  for (const char* rel : {"line\nfeed", "\xFFname"}) {
    View->CmdMoveToNode(Find(rel));
    View->Rename(0);
    auto* edit = dynamic_cast<TUiFloatEdit*>(View->Float());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->Text(), DirTreeDisplayText(rel));
    EXPECT_EQ(View->RenameEntry(), Tree().GetEntry(Find(rel), dsLeft));
    edit->FloatHide(false);  // committed unchanged
    EXPECT_EQ(View->RenameEntry(), nullptr);
  }
  EXPECT_TRUE(applied.Texts.empty());
  // A changed name reaches the owner.
  View->CmdMoveToNode(Find("same.txt"));
  View->Rename(0);
  auto* edit = dynamic_cast<TUiFloatEdit*>(View->Float());
  ASSERT_NE(edit, nullptr);
  edit->SetText("renamed.txt");
  edit->FloatHide(false);
  EXPECT_EQ(applied.Texts, std::vector<std::string>{"renamed.txt"});
}

TEST_F(DirTreeViewTest, DisplayTextIsOneLine)
{
  struct TCase {
    std::string In, Out;
  };
  const TCase cases[] = {
      {"plain.txt", "plain.txt"},
      {"a\nb", "a\u240Ab"},
      {"tab\there", "tab\u2409here"},
      {"del\x7F", "del\u2421"},
      {"\xFF\xFE", "\\xFF\\xFE"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
  };
  for (const TCase& c : cases) EXPECT_EQ(DirTreeDisplayText(c.In), c.Out) << c.In;
}

TEST_F(DirTreeViewTest, RowPixelsInBothBanks)
{
  LoadCompare();
  MakeView();
  TDirColors& colors = GetDirColors();
  // An odd and an even row among files on both sides whose colours are
  // the plain ones.
  int odd = -1, even = -1;
  for (const char* rel : {"a.zip", "big.bin", "ro.txt", "same.txt"}) {
    const int row = Row(rel);
    (row % 2 ? odd : even) = row;
  }
  ASSERT_GE(odd, 0);
  ASSERT_GE(even, 0);
  // A probe in the left inset of the left name cell, clear of text and spot.
  const int x = View->Headers(0).Left() - View->Body().Left() + 1;
  const auto probe = [&](const QImage& Image, int ARow) {
    return PixelAt(Image, x, (ARow - View->TopRow()) * View->RowHeight() + View->RowHeight() / 2);
  };
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    SetDark(dark);
    colors.SetBools(TDirColors::ipUseStripes, true);
    QImage image = Shot();
    EXPECT_EQ(probe(image, even), ColorToRGB(colors.GetColorsEx(diBG, dark)));
    EXPECT_EQ(probe(image, odd), ColorToRGB(colors.GetColorsEx(diStripeBG, dark)));
    colors.SetBools(TDirColors::ipUseStripes, false);
    image = Shot();
    EXPECT_EQ(probe(image, odd), ColorToRGB(colors.GetColorsEx(diBG, dark)));
    // A selected row, the body without focus.
    TUiTreePos pos = View->Cur();
    pos.Range.Init(0, 0);
    pos.Row = even;
    pos.Node = nullptr;
    View->CmdMoveTo(pos, false, TScrollStyle::ssNone);
    image = Shot();
    const bool focused = View->Body().Focused();
    EXPECT_EQ(probe(image, even), ColorToRGB(colors.GetColorsEx(focused ? diSelBG : diSelUnfocusedBG, dark)));
    colors.SetBools(TDirColors::ipSelSystem, true);
    image = Shot();
    EXPECT_EQ(probe(image, even), ColorToRGB(focused ? clHighlight : clInactiveCaption));
    colors.SetBools(TDirColors::ipSelSystem, false);
    colors.SetBools(TDirColors::ipUseStripes, true);
    View->CmdSelect(tskClear);
  }
}

TEST_F(DirTreeViewTest, MergeRowPixelsAndTheCenterGradient)
{
  LoadMerge(true);
  MakeView(1200, 300);
  TDirColors& colors = GetDirColors();
  PVtNode node = Find("n.txt");
  ASSERT_EQ(Tree().GetStatus(node), dcsLeftAdded);
  const int row = Tree().VisibleIndex(node);
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    SetDark(dark);
    const QImage image = Shot();
    const int y = (row - View->TopRow()) * View->RowHeight() + View->RowHeight() / 2;
    const int left0 = View->Headers(0).Left() - View->Body().Left();
    const TColor leftBG = ColorToRGB(colors.GetColorsEx(diLeftBG, dark));
    EXPECT_EQ(PixelAt(image, left0 + View->Headers(0).GetColWidth(0) - 3, y), leftBG);
    // The center cells run from the left colour to the right side's.
    const int center0 = View->Headers(1).Left() - View->Body().Left();
    const TColor rightBG = View->GetBGColor(node, row, dsRight, false);
    ASSERT_NE(leftBG, rightBG);
    const TColor first = PixelAt(image, center0 + 1, y);
    const TColor last = PixelAt(image, center0 + View->Headers(1).Width() - 2, y);
    const auto near = [](TColor A, TColor B) {
      for (int shift : {0, 8, 16})
        if (std::abs(((A >> shift) & 0xFF) - ((B >> shift) & 0xFF)) > 8) return false;
      return true;
    };
    EXPECT_TRUE(near(first, leftBG)) << std::hex << first << " " << leftBG;
    EXPECT_TRUE(near(last, rightBG)) << std::hex << last << " " << rightBG;
  }
}

TEST_F(DirTreeViewTest, Screenshots)
{
  LoadCompare();
  Tree().SetExpanded(Find("d"), true);
  State().SetColVisible(colAttributes, true);
  MakeView(1000, 330);
  // A filtered row, as the name filter would leave it.
  Tree().SetFileFiltered(Find("big.bin"), dsLeft, true);
  Tree().SetFileFiltered(Find("big.bin"), dsRight, true);
  for (const bool dark : {false, true}) {
    SetDark(dark);
    SaveShot(WindowShot(), std::string("compare-") + (dark ? "dark" : "light"));
  }
  NewWindow(1300);
  LoadMerge(true, "m");
  Tree().SetExpanded(Find("f"), true);
  MakeView(1250, 260);
  for (const bool dark : {false, true}) {
    SetDark(dark);
    SaveShot(WindowShot(), std::string("merge-") + (dark ? "dark" : "light"));
  }
  View->CmdMoveToNode(Find("c.txt"));
  View->Rename(0);
  QApplication::processEvents();
  ASSERT_NE(View->Float(), nullptr);
  for (const bool dark : {false, true}) {
    SetDark(dark);
    SaveShot(WindowShot(), std::string("rename-") + (dark ? "dark" : "light"));
  }
  View->FloatCancel();
}

TEST_F(DirTreeViewTest, StatusImagesFollowTheFolderColours)
{
  TDirColors& colors = GetDirColors();
  const auto picture = [](TUiImageList* List, int Index) {
    TBitmap bitmap;
    List->GetItems(0, Index, bitmap);
    return bitmap.Image().convertToFormat(QImage::Format_ARGB32);
  };
  // A contact sheet of the status images in the default colours: the
  // content images 9 to 18, then the main images 237 to 334.
  for (const bool dark : {false, true}) {
    TDvImages& set = *DvGetImageManager(dark);
    std::vector<std::pair<TUiImageList*, int>> items;
    for (int i = 9; i <= 18; ++i) items.emplace_back(set.ContentImages, i);
    for (int i = 237; i <= 334; ++i) items.emplace_back(set.MainImages, i);
    constexpr int cell = 40, perRow = 16;
    QImage sheet(perRow * cell, static_cast<int>((items.size() + perRow - 1) / perRow) * cell, QImage::Format_ARGB32);
    sheet.fill(dark ? QColor(0x1C, 0x1C, 0x1C) : QColor(Qt::white));
    QPainter painter(&sheet);
    painter.setPen(dark ? QColor(0xC0, 0xC0, 0xC0) : QColor(0x40, 0x40, 0x40));
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    for (std::size_t i = 0; i < items.size(); ++i) {
      const int x = static_cast<int>(i % perRow) * cell, y = static_cast<int>(i / perRow) * cell;
      const QImage image = picture(items[i].first, items[i].second);
      EXPECT_FALSE(image.isNull()) << items[i].second;
      painter.drawImage(QRect(x + 4, y + 2, 32, 32), image);
      painter.drawText(QRect(x, y + 30, cell, 10), Qt::AlignCenter, QString::number(items[i].second));
    }
    painter.end();
    SaveShot(sheet, std::string("status-icons-") + (dark ? "dark" : "light"));
  }

  // diFG recolours the images of diSame (whose own colours are "default")
  // in the main and the content images; diMergeable neither.
  TDvImages& light = *DvGetImageManager(false);
  const QImage sameFolder = picture(light.MainImages, 316), sameContent = picture(light.ContentImages, 14);
  colors.SetColorsEx2(diFG, false, 0x00A000);
  colors.PropsChanged();
  EXPECT_NE(picture(light.MainImages, 316), sameFolder);
  EXPECT_NE(picture(light.ContentImages, 14), sameContent);
  const QImage afterFG = picture(light.MainImages, 264), mergeableContent = picture(light.ContentImages, 18);
  colors.SetColorsEx2(diMergeableFG, false, 0xA000A0);
  colors.PropsChanged();
  EXPECT_EQ(picture(light.MainImages, 264), afterFG);
  EXPECT_EQ(picture(light.ContentImages, 18), mergeableContent);
  // Back to the defaults for the tests after.
  colors.SetColorsEx2(diFG, false, clDefault);
  colors.SetColorsEx2(diMergeableFG, false, clDefault);
  colors.PropsChanged();
}

TEST_F(DirTreeViewTest, MultiBaseTopRowsShowTheirSpecs)
{
  MakeFile("A/L/one.txt", "1");
  MakeFile("A/R/one.txt", "1");
  MakeFile("B/L/two.txt", "2");
  MakeFile("B/R/two.txt", "2");
  Load<TDirCompareSession>({{"A/L", "A/R"}, {"B/L", "B/R"}});
  ASSERT_TRUE(Tree().GetMultiBase());
  MakeView();
  ASSERT_EQ(TVtMapTree::ChildCount(Tree().Root()), 2);
  for (int i = 0; i < 2; ++i) {
    PVtNode top = TVtMapTree::Child(Tree().Root(), i);
    const int row = Tree().VisibleIndex(top);
    for (const TDirSide side : {dsLeft, dsRight}) {
      IVfsEntry* entry = Tree().GetEntry(top, side);
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(View->GetColTextEx(top, row, side, View->ColIndexOf(colName), 100000), entry->Spec());
      EXPECT_EQ(View->GetColTextEx(top, row, side, View->ColIndexOf(colExt), 100000), "");
    }
    // Rows below them show names.
    Tree().SetExpanded(top, true);
    PVtNode child = TVtMapTree::Child(top, 0);
    EXPECT_EQ(View->GetColTextEx(child, Tree().VisibleIndex(child), 0, View->ColIndexOf(colName), 100000),
              i == 0 ? "one.txt" : "two.txt");
  }
}

TEST_F(DirTreeViewTest, ModifiedUnderGermanSettings)
{
  // The format settings are the process's: the cases above run again in a
  // process of this program with the German locale.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  // A sharded run's shard variables would leave the one case out.
  const std::string command = "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX -u GTEST_OUTPUT LC_ALL=de_DE.UTF-8 "
                              "LC_TIME=de_DE.UTF-8 QT_QPA_PLATFORM=offscreen '" + self +
                              "' --gtest_filter=DirTreeViewTest.ModifiedTodayYesterdayAndOlderByWidth 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int status = ::pclose(pipe);
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

TEST_F(DirTreeViewTest, RenameIsCancelledWhenTheEntryGoes)
{
  LoadCompare();
  MakeView();
  // The tree's watch of the folder is let go, so the row stays and only the
  // rename editor's watch hears of the file going.
  Tree().Work().RemoveEntryWatch(Tree().GetEntry(Tree().Root(), dsLeft));
  View->CmdMoveToNode(Find("same.txt"));
  View->Rename(0);
  ASSERT_NE(View->RenameEntry(), nullptr);
  ASSERT_TRUE(View->Float() && View->Float()->Visible());
  ASSERT_EQ(::unlink(Folder.File("L/same.txt").c_str()), 0);
  // The folder read again, as a change notice would have it.
  TJobContext* refresh = NewContext();
  Tree().GetEntry(Tree().Root(), dsLeft)->Refresh(refresh, false, 0);
  refresh->Run();
  EXPECT_TRUE(Until([this] { return View->RenameEntry() == nullptr; }));
  EXPECT_FALSE(View->Float()->Visible());
  EXPECT_NE(Find("same.txt"), nullptr);
}
