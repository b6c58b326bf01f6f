// How a text comparison reads its two sides: two texts whose code page only
// statistics could tell read in one code page, a code page given for one
// side is that side's, a side that cannot be read stands beside the one that
// can, and two binary files get the bytes' verdict in the message bar.
#include "ViewTextTestSupport.h"

#include "DvLineSession.h"
#include "DvRuntimeVars.h"

#include <unistd.h>

namespace {

// One Latin-1 text, in lower and in upper case: the statistics alone take
// the first for ISO-8859-1 and the second for the DOS Central European code
// page, which reads "Ï" as "¤" and "É" as "+".
const std::string LatinLower = "The na\xEFve caf\xE9 on the Stra\xDF" "e\n";
const std::string LatinUpper = "THE NA\xCFVE CAF\xC9 ON THE STRA\xDF" "E\n";

}  // namespace

class ViewTextSidesTest : public ViewTextTest {
protected:
  // The lines of Side in the comparison's rows, as UTF-8.
  static std::vector<std::string> Lines(TTextView* View, TFileSide Side)
  {
    std::vector<std::string> lines;
    TTextViewSession& session = View->TextSession();
    for (int row = 0; row < session.Text().GetCount(Side); ++row)
      if (session.HasLine(Side, row) && !session.Text().GetDezedaEOF(Side, row))
        lines.push_back(Utf8(session.Text().GetStrW(Side, row)));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }

  static std::string Status(TTextView* View) { return View->StatusBar->Panels().Items(0)->Text(); }

  // The view's window in the light and the dark look, as Name-light.png and
  // Name-dark.png below Shots' folder (Shots made before the view, so that
  // the view draws with its images).
  static void Shoot(TFvShots& Shots, TTextView* View, const std::string& Name)
  {
    for (const bool dark : {false, true}) {
      FvSetAppearance(*Shots.Images, dark);
      for (TFileSide side : View->PresentSides())
        for (int index = 0; index < 2; ++index)
          if (TTextEditor* editor = View->GetEditor(side, index)) editor->InvalidateAll();
      FvProcess(80);
      const QImage shot = View->GetForm()->Widget()->grab().toImage();
      EXPECT_TRUE(shot.save(Shots.Folder + "/" + QString::fromStdString(Name) + (dark ? "-dark.png" : "-light.png")));
    }
    Shots.Images->SetAliasTarget(DvGetImageManager(false));
    LclTestSetDark(false);
    UiDarkViews = false;
  }

  // Panes that are not current are drawn dimmed: not here, for the pictures.
  ViewTextSidesTest() { GetDvPrefs().SetInts(TDvPrefs::ipDimPct, 0); }
};

TEST_F(ViewTextSidesTest, TwoLatinOneTextsFromOneEncoderReadAlike)
{
  TFvShots shots;
  const std::string left = Write("lower.txt", LatinLower);
  const std::string right = Write("upper.txt", LatinUpper);
  auto* view = NewTextView<TTextCompareView>();
  LoadText(view, {{fsLeft, left}, {fsRight, right}});
  EXPECT_THAT(Lines(view, fsLeft), testing::ElementsAre("The naïve café on the Straße"));
  EXPECT_THAT(Lines(view, fsRight), testing::ElementsAre("THE NAÏVE CAFÉ ON THE STRAßE"));
  const std::string codePage = view->Specs().InfoBars[fsLeft]->Text(siiCodePage);
  EXPECT_THAT(codePage, testing::HasSubstr("Western European"));
  EXPECT_EQ(view->Specs().InfoBars[fsRight]->Text(siiCodePage), codePage);
  EXPECT_EQ(view->Specs().InfoBars[fsRight]->UnderlineColor(siiCodePage), clNone);
  // Only the letters' case differs, which the rules do not count.
  EXPECT_EQ(Status(view), "Unimportant differences");
  Shoot(shots, view, "sides-latin1");

  // A code page given for one side is that side's; the other reads as its
  // own detection finds.
  const int finished = view->Finished;
  auto* con = static_cast<TLineContent*>(view->GetSession()->GetCon(fsRight));
  con->SetCodePageAlt(28592);
  view->GetSession()->ProcessChanges();
  ASSERT_TRUE(FvUntil([view, finished] { return view->Finished > finished; }));
  FvProcess();
  EXPECT_THAT(Lines(view, fsLeft), testing::ElementsAre("The naïve café on the Straße"));
  EXPECT_THAT(Lines(view, fsRight), testing::ElementsAre("THE NAĎVE CAFÉ ON THE STRAßE"));
  EXPECT_EQ(view->Specs().InfoBars[fsRight]->Text(siiCodePage), "Central European (ISO)");
  EXPECT_EQ(view->Specs().InfoBars[fsLeft]->Text(siiCodePage), codePage);
  EXPECT_EQ(Status(view), "1 difference section(s)");
  Shoot(shots, view, "sides-latin1-given");
}

TEST_F(ViewTextSidesTest, AMissingSideStandsBesideTheReadableOne)
{
  TFvShots shots;
  const std::string readable = Write("readable.txt", "first line\nUne id\xE9" "e na\xEFve\nlast line\n");
  const std::string missing = Files.File("missing.txt");
  for (const TFileSide lost : {fsRight, fsLeft}) {
    SCOPED_TRACE(lost == fsRight ? "right missing" : "left missing");
    const TFileSide kept = lost == fsRight ? fsLeft : fsRight;
    auto* view = NewTextView<TTextCompareView>();
    LoadText(view, {{kept, readable}, {lost, missing}});
    EXPECT_THAT(Lines(view, kept), testing::ElementsAre("first line", "Une idée naïve", "last line"));
    EXPECT_THAT(Lines(view, lost), testing::IsEmpty());
    EXPECT_EQ(view->Specs().InfoBars[kept]->Text(siiError), "");
    EXPECT_EQ(view->Specs().InfoBars[kept]->ImageIndex(siiError), -1);
    EXPECT_THAT(view->Specs().InfoBars[lost]->Text(siiError), testing::StartsWith("File Not Found"));
    EXPECT_EQ(view->Specs().InfoBars[lost]->ImageIndex(siiError), 3);
    EXPECT_EQ(view->GetEditor(kept, 0)->LineCount(), view->TextSession().Text().GetCount(kept));
    // No verdict without both sides.
    EXPECT_EQ(Status(view), "Error");
    EXPECT_EQ(view->GetSession()->GetCompareStatus2(), fcsUnknownMod);
    if (lost == fsRight) Shoot(shots, view, "sides-missing");
    view->GetForm()->Close();
    FvProcess();
  }
}

TEST_F(ViewTextSidesTest, ASideWithoutReadPermissionStandsBesideTheReadableOne)
{
  if (::geteuid() == 0) GTEST_SKIP() << "run as root: every file can be read, so none is denied";
  TFvShots shots;
  const std::string readable = Write("readable.txt", "one\ntwo\n");
  const std::string denied = Write("denied.txt", "secret\n");
  ASSERT_EQ(chmod(denied.c_str(), 0), 0);
  const auto restore = VtOnScopeExit([denied] { chmod(denied.c_str(), 0644); });
  auto* view = NewTextView<TTextCompareView>();
  LoadText(view, {{fsLeft, readable}, {fsRight, denied}});
  EXPECT_THAT(Lines(view, fsLeft), testing::ElementsAre("one", "two"));
  EXPECT_THAT(Lines(view, fsRight), testing::IsEmpty());
  EXPECT_EQ(view->Specs().InfoBars[fsLeft]->Text(siiError), "");
  EXPECT_FALSE(view->Specs().InfoBars[fsRight]->Text(siiError).empty());
  EXPECT_EQ(view->Specs().InfoBars[fsRight]->ImageIndex(siiError), 3);
  EXPECT_EQ(Status(view), "Error");
  Shoot(shots, view, "sides-denied");
}

TEST_F(ViewTextSidesTest, ABinaryPairShowsTheBytesVerdictInTheMessageBar)
{
  TFvShots shots;
  std::string bytes = "\x7F" "ELF\x02\x01\x01";
  for (int i = 0; i < 120; ++i) bytes += std::string("\0\xFF\x01\xFE", 4) + static_cast<char>(i);
  std::string changed = bytes;
  changed[200] = '\x05';
  const struct {
    const char* Name;
    std::string Right;
    const char* Message;
    const char* Status;
  } cases[] = {
      {"differ", changed, "Binary files differ", "Binary differences"},
      {"same", bytes, "Binary files are the same", "Binary same"},
  };
  const std::string left = Write("left.bin", bytes);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* view = NewTextView<TTextCompareView>();
    LoadText(view, {{fsLeft, left}, {fsRight, Write(std::string("right-") + c.Name + ".bin", c.Right)}});
    EXPECT_TRUE(view->MessageShowing());
    EXPECT_EQ(view->MessageLbl->Caption(), c.Message);
    EXPECT_EQ(Status(view), c.Status);
    for (TFileSide side : {fsLeft, fsRight}) {
      // Read as what bytes can be read as: every byte a character.
      EXPECT_EQ(view->Specs().InfoBars[side]->Text(siiError), "") << side;
      EXPECT_EQ(view->Specs().InfoBars[side]->Text(siiConvert), "Binary") << side;
      EXPECT_FALSE(Lines(view, side).empty()) << side;
    }
    Shoot(shots, view, std::string("sides-binary-") + c.Name);
    view->GetForm()->Close();
    FvProcess();
  }
  // A text beside a binary file is no binary pair: no such message.
  auto* mixed = NewTextView<TTextCompareView>();
  LoadText(mixed, {{fsLeft, left}, {fsRight, Write("text.txt", "one\ntwo\n")}});
  EXPECT_NE(mixed->MessageLbl->Caption(), "Binary files differ");
  EXPECT_FALSE(mixed->MessageShowing());
}
