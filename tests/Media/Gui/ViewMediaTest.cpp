// The media view offscreen on real files made with sox, lame, flac and
// eyeD3: the synchronised trees and their details, navigation, copy,
// opening values as comparisons, the players (under with-pulse's own
// PulseAudio daemon with a null sink), swap, find, the Importance page, the
// report and info dialogs, and screenshots.
#include "ViewFileTestSupport.h"
#include "ActnMedia.h"
#include "DlgMediaReport.h"
#include "FrameMediaSession.h"
#include "MediaPlayer.h"
#include "MediaReport.h"
#include "ViewMedia.h"

#include "DlgSession.h"
#include "DvGeneralPrefs.h"
#include "LclMenus.h"
#include "UiActions.h"
#include "UiButtons.h"
#include "UiComCtrls.h"
#include "UiEdits.h"
#include "UiListBox.h"
#include "UiPanels.h"
#include "UiSpeedBar.h"
#include "UiText.h"
#include "ViewFileSpecs.h"
#include "VtClipbrd.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

// The media comparison view, counting the ended runs of its jobs.
class TCountedMediaView : public TMediaCompareView {
public:
  // A record of its own, so that a form given this record makes the counting view and not the
  // plain one.
  static const TViewClassRec ClassRec;
  using TMediaCompareView::TMediaCompareView;
  void SessionJobStatusChanged(void* Sender) override
  {
    TMediaCompareView::SessionJobStatusChanged(Sender);
    // Counted after the base class has dealt with the change, so a test that sees the number go up
    // finds the view already brought up to date. Any status other than running counts as an end, a
    // failed run included.
    if (GetSession()->JobStatus() != jcsRunning) ++Finished;
  }
  // Callers compare it with the value from before their action, not with zero, because a view may
  // have ended runs earlier.
  int Finished = 0;
};

// Takes over the name and the session class of the media view's record and puts the counting class
// in as the view to make.
const TViewClassRec TCountedMediaView::ClassRec =
    ViewClassRecOf<TCountedMediaView>(TMediaCompareView::ClassRec.Name, TMediaCompareView::ClassRec.SessionClass);

namespace {

bool HaveTools()
{
  return !TestShellOutput("command -v sox && command -v lame && command -v eyeD3 2>/dev/null").empty() &&
         TestShellOutput("command -v eyeD3 2>/dev/null").find("eyeD3") != std::string::npos;
}

// Playing needs the backend and a sound server (with-pulse gives one).
bool CanPlay() { return std::getenv("DV_PULSE_TEST") && TMediaPlayer::Available(); }

// Wraps S in single quotes for the shell. A quote inside closes the string, adds an escaped quote
// and opens it again: it's becomes 'it'\''s'. Spaces and line breaks go through unchanged.
std::string Quote(const std::string& S)
{
  std::string q = "'";
  for (char c : S) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Reads the bytes as they are. A file that cannot be opened gives an empty string, so a comparison
// of two files should also make sure that the text is not empty.
std::string FileText(const std::string& Path)
{
  std::ifstream in(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads the whole stream from its start, wherever an earlier reader left it, and leaves the
// position at the end. An empty stream is not read at all.
std::string StreamText(TStream& Stream)
{
  std::string data(static_cast<std::size_t>(Stream.Size()), '\0');
  Stream.SetPosition(0);
  if (!data.empty()) Stream.ReadBuffer(data.data(), static_cast<std::int64_t>(data.size()));
  return data;
}

// The visible message box's words, answered OK; empty when none shows.
std::string TakeMessageBox()
{
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
      // The words are read before the click, since answering closes the box. Only the first
      // visible box is taken, so a second call tells whether another one is waiting.
      const std::string text = FvBoxText(*box);
      if (QAbstractButton* button = DvAlertButtonOf(*box, mrOK)) button->click();
      return text;
    }
  return {};
}

}  // namespace

class ViewMediaTest : public ViewFileTest {
protected:
  ViewMediaTest()
  {
    // The preferences are shared by the whole program, so both are set to a known value before
    // each test.
    GetDvPrefs().SetBools(TDvPrefs::ipFileUseLeftRatio, false);
    GetDvPrefs().SetBools(TDvPrefs::ipNextDiffLoadFirst, false);
    FvActionsClass() = MediaCompareSessionClass;
  }

  // A tone of Seconds as a WAV file.
  std::string Wav(const std::string& Name, const std::string& Seconds)
  {
    const std::string path = Files.File(Name);
    // sox makes the tone from no input at all, mono at 8000 samples a second, which keeps the
    // files small. Seconds goes into the command as text, so fractions such as "2.9" work.
    TestShellOutput("sox -n -r 8000 -c 1 " + Quote(path) + " synth " + Seconds + " sine 440 2>&1");
    return path;
  }
  // A tone encoded by lame, then tagged by eyeD3 with Args.
  std::string Mp3(const std::string& Name, const std::string& Args, const std::string& Seconds = "1.5")
  {
    // The WAV file stays beside the result, as "a.mp3.wav" for "a.mp3". Calling this again with
    // the same name writes over both files, which the reload test makes use of.
    const std::string wav = Wav(Name + ".wav", Seconds);
    const std::string path = Files.File(Name);
    TestShellOutput("lame --quiet " + Quote(wav) + " " + Quote(path) + " 2>&1");
    if (!Args.empty()) TestShellOutput("eyeD3 -Q " + Args + " " + Quote(path) + " 2>&1");
    return path;
  }
  // A picture eyeD3 takes as PNG: its signature, then zeros to Size bytes.
  std::string Png(const std::string& Name, std::size_t Size)
  {
    // The length is given because the literal has zero bytes in it, at which a plain conversion
    // would stop. The 16 bytes are the 8 of the signature, 4 for the length of the first chunk and
    // 4 for its type. A Size of 300 then adds 284 zeros.
    std::string data = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    data.resize(Size, '\0');
    const std::string path = Files.File(Name);
    std::ofstream(path, std::ios::binary) << data;
    return path;
  }

  TCountedMediaView* NewMediaView(int Width = 1000, int Height = 700)
  {
    auto* form = new TViewForm(&TCountedMediaView::ClassRec, false, 0);
    form->SetBounds(40, 40, Width, Height);
    BringWindowToFront(form);
    // Lets the form handle its pending events before its active view is asked for. The result is
    // null when that view is of another class, so callers check it.
    FvProcess();
    return dynamic_cast<TCountedMediaView*>(form->ActiveView);
  }

  // Types both paths, compares and waits for the jobs.
  TCountedMediaView* OpenPair(const std::string& Left, const std::string& Right, int Width = 1000, int Height = 700)
  {
    TCountedMediaView* view = NewMediaView(Width, Height);
    EXPECT_NE(view, nullptr);
    if (!view) return nullptr;
    // Taken before the comparison starts. The wait below then ends with a run that finished after
    // the click and not with one from before.
    const int finished = view->Finished;
    view->Specs().Edits[fsLeft]->SetText(Left);
    view->Specs().Edits[fsRight]->SetText(Right);
    view->AcceptClick(view->Specs().AcceptBtns[fsLeft]);
    EXPECT_TRUE(FvUntil([view, finished] { return view->Finished > finished; }));
    FvProcess(60);
    TMediaMapTree& map = view->GetSession()->GetMap();
    // With every group open, each value row can be reached by the cursor and by the steps to the
    // next row.
    map.ExpandAll(map.Root());
    FvProcess(40);
    return view;
  }

  static void WaitIdle(TCountedMediaView* View)
  {
    // Looks only at the present status. The action before it must already have set the session
    // running, otherwise this returns without having waited for anything.
    EXPECT_TRUE(FvUntil([View] { return View->GetSession()->JobStatus() != jcsRunning; }));
    FvProcess(60);
  }

  // The first value row whose name on Side starts with Name.
  static PVtNode Row(TMediaView& View, TFile2Side Side, const std::string& Name)
  {
    TMediaMapTree& map = View.GetSession()->GetMap();
    // Goes through the map from its first node and skips the group rows. rfind with position 0
    // matches only at the start of the name, so "Title" also finds a longer name that begins with
    // it; the first match wins.
    for (PVtNode node = map.Next(true, nullptr); node; node = map.Next(true, node))
      if (TVtMapTree::IsLeaf(node) && map.GetNames(node, Side).rfind(Name, 0) == 0) return node;
    return nullptr;
  }

  static std::string Message(TMediaView* View)
  {
    // The label's text counts only while the message shows, so an old caption is not taken for a
    // new message.
    return View->MessageShowing() ? View->MessageLbl->Caption() : std::string();
  }

  void Shoot(TFvShots& Shots, TWinControl& Control, const char* Name)
  {
    // Light first, then dark, giving for example "view-light.png" and "view-dark.png". Events run
    // after each switch so that the new colours are painted before the grab.
    for (const bool dark : {false, true}) {
      FvSetAppearance(*Shots.Images, dark);
      FvProcess(80);
      const QString path = Shots.Folder + "/" + Name + (dark ? "-dark.png" : "-light.png");
      EXPECT_TRUE(Control.Widget()->grab().toImage().save(path)) << path.toStdString();
    }
    // Back to light, so the rest of the test goes on in the appearance it began with.
    FvSetAppearance(*Shots.Images, false);
    FvProcess(40);
  }

  // Already in single quotes, as it goes into a shell command as it stands. Its seven lines are
  // more than the five the details list shows at once.
  const std::string SevenLines = "'one\ntwo\nthree\nfour\nfive\nsix\nseven'";
};

// ---------------------------------------------------------------------------
// Registration

TEST(MediaViewRegistration, ServesMediaCompareWithItsPages)
{
  EXPECT_EQ(GetSessionViewClass(MediaCompareSessionClass), &TMediaCompareView::ClassRec);
  // The pages come from a function pointer, so it is checked before it is called below.
  ASSERT_NE(TMediaCompareView::ClassRec.SessionFrameClasses, nullptr);
  const auto pages = TMediaCompareView::ClassRec.SessionFrameClasses();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0], &TMediaSessionSpecsFrame::ClassRec);
  EXPECT_EQ(pages[1], &TMediaSessionFrame::ClassRec);
  EXPECT_EQ(MediaCompareCommandsClass, &TMediaCompareCommands::ClassRec);
  // The ratio is in thousandths of the width: 750 gives the left side three quarters, 250 gives it
  // one quarter, and 500 splits the width evenly.
  EXPECT_EQ(MediaDefaultLeftRatio(true, false), 750);
  EXPECT_EQ(MediaDefaultLeftRatio(false, true), 250);
  EXPECT_EQ(MediaDefaultLeftRatio(false, false), 500);
}

// ---------------------------------------------------------------------------
// Trees, details and navigation

TEST_F(ViewMediaTest, TreesStepTogetherAndDetailsShowUpToFiveLines)
{
  if (!HaveTools()) GTEST_SKIP() << "sox, lame or eyeD3 is missing";
  // The two files cover the possible kinds of row: a differing title, an equal artist, an album on
  // the left only, and a comment of seven lines against one.
  const std::string a = Mp3("a.mp3", "--title 'Left Song' --artist Same --album 'Only Left' --comment " + SevenLines);
  const std::string b = Mp3("b.mp3", "--title 'Right Song' --artist Same --comment single");
  TFvShots shots;
  TCountedMediaView* view = OpenPair(a, b);
  ASSERT_NE(view, nullptr);
  TMediaEditor& left = *view->Editors[fsLeft];
  TMediaEditor& right = *view->Editors[fsRight];
  // One node stands for the row on both sides. The node found by its left name therefore serves
  // for reading the right side too.
  PVtNode title = Row(*view, fsLeft, "Title");
  PVtNode comment = Row(*view, fsLeft, "Comment");
  PVtNode artist = Row(*view, fsLeft, "Artist");
  ASSERT_NE(title, nullptr);
  ASSERT_NE(comment, nullptr);
  ASSERT_NE(artist, nullptr);
  // The players get the sides' local read files.
  for (TFile2Side side : MediaSides)
    EXPECT_EQ(view->Players[side]->FileName(), view->GetSession()->GetCon(side)->LocalSpec());
  EXPECT_EQ(view->Players[fsLeft]->FileName(), a);
  EXPECT_EQ(left.GetColTextEx(title, 0, 0, 1, 200), "Left Song");
  EXPECT_EQ(right.GetColTextEx(title, 0, 0, 1, 200), "Right Song");
  // The differing value in the difference colours, the same one not.
  EXPECT_TRUE(view->GetConditions(fsLeft, title, -1).Contains(fcHasSigConflict));
  EXPECT_FALSE(view->GetConditions(fsLeft, artist, -1).Contains(fcHasSigConflict));
  EXPECT_FALSE(left.GetColSegs(title, 0, 0, 1).empty());
  // The cursor moves both trees.
  left.CmdMoveToNode(comment);
  // The right tree follows once events have run. Node and row are both compared, since equal nodes
  // on different rows would mean that the trees no longer line up.
  FvProcess(40);
  EXPECT_EQ(right.Cur().Node, comment);
  EXPECT_EQ(right.Cur().Row, left.Cur().Row);
  // Seven lines show five, with a scroll bar; one line shows one.
  TMediaDetailsEditor& leftDetails = *view->DetailsEditors[fsLeft];
  TMediaDetailsEditor& rightDetails = *view->DetailsEditors[fsRight];
  EXPECT_EQ(leftDetails.ItemCount(), 7);
  EXPECT_EQ(leftDetails.ItemsInPage(), 5);
  EXPECT_TRUE(leftDetails.VScrollBar().Visible());
  // Index 6 is the seventh line: the lines beyond the five visible ones are still in the list and
  // reached by scrolling.
  EXPECT_EQ(UiSegsText(leftDetails.GetSegs(6)), "seven");
  EXPECT_EQ(rightDetails.ItemCount(), 1);
  EXPECT_EQ(rightDetails.ItemsInPage(), 1);
  // The lists are as high as the lines they show, so one line takes less room than five.
  EXPECT_LT(rightDetails.Height(), leftDetails.Height());
  // A key row (no value) shows one empty line on both.
  left.CmdMoveToNode(TVtMapTree::Parent(comment));
  FvProcess(40);
  EXPECT_EQ(leftDetails.ItemCount(), 0);
  EXPECT_TRUE(view->DetailsLines[fsLeft].empty());
  // The page keeps one row although there are no items, so the list does not shrink to nothing.
  EXPECT_EQ(leftDetails.ItemsInPage(), 1);
  EXPECT_EQ(rightDetails.ItemsInPage(), 1);
  // Screenshots: the differences, the details and the players.
  left.CmdMoveToNode(comment);
  view->ActivateEditor(fsLeft, false);
  Shoot(shots, *view->GetForm(), "view");
}

TEST_F(ViewMediaTest, GoNextAndPrevCycleTheControlsAndSkipHiddenDetails)
{
  if (!HaveTools()) GTEST_SKIP() << "sox, lame or eyeD3 is missing";
  const std::string a = Mp3("a.mp3", "--title A");
  const std::string b = Mp3("b.mp3", "--title B");
  TCountedMediaView* view = OpenPair(a, b);
  ASSERT_NE(view, nullptr);
  // The place of the focus as a pair: the side, and whether its details list rather than its tree
  // is active.
  const auto at = [view] { return std::pair{view->CurSide2(), view->DetailsActive}; };
  view->ActivateEditor(fsRight, false);
  view->GoNextExecute(nullptr);
  // After the right tree comes the left details list, and one step back leads to the right tree
  // again.
  EXPECT_EQ(at(), std::pair(fsLeft, true));
  view->GoPrevExecute(nullptr);
  EXPECT_EQ(at(), std::pair(fsRight, false));
  // Details hidden: right tree -> left tree, and back.
  view->FindAction("ShowDetails")->SetChecked(false);
  // The checked state is set by hand before the handler is called, as a click on the action would
  // do first.
  view->ShowDetailsExecute(nullptr);
  FvProcess(40);
  EXPECT_FALSE(view->DetailsPanel->Visible());
  EXPECT_FALSE(view->MediaViewState()->Bools(TMediaViewState::ipShowDetails));
  // With two trees left, either direction just changes the side: right to left, left to right, and
  // from the right to the left again.
  view->GoNextExecute(nullptr);
  EXPECT_EQ(at(), std::pair(fsLeft, false));
  view->GoPrevExecute(nullptr);
  EXPECT_EQ(at(), std::pair(fsRight, false));
  view->GoPrevExecute(nullptr);
  EXPECT_EQ(at(), std::pair(fsLeft, false));
  // The hide item of the details menu hides them too.
  view->FindAction("ShowDetails")->SetChecked(true);
  view->ShowDetailsExecute(nullptr);
  FvProcess(40);
  EXPECT_TRUE(view->DetailsPanel->Visible());
  ASSERT_NE(view->DetailsHideItem, nullptr);
  // The menu item hides the panel by itself; the action's checked state is not touched by the test
  // this time.
  view->DetailsHideClick(nullptr);
  FvProcess(40);
  EXPECT_FALSE(view->DetailsPanel->Visible());
}

TEST_F(ViewMediaTest, AMissingRightSideGivesTheLeftThreeQuarters)
{
  if (!HaveTools()) GTEST_SKIP() << "sox, lame or eyeD3 is missing";
  const std::string a = Mp3("a.mp3", "--title A");
  // An empty path stands for the missing side. The comparison still runs and ends, so the wait in
  // OpenPair holds here too.
  TCountedMediaView* view = OpenPair(a, "");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->LeftRatio, 750);
  // The panel's real width is checked as well as the ratio, with two pixels allowed for rounding.
  EXPECT_NEAR(view->LeftPanel->Width(), view->MainPanel->Width() * 3 / 4, 2);
}

TEST_F(ViewMediaTest, NextDifferenceAndExistingRowsMoveTheCursor)
{
  if (!HaveTools()) GTEST_SKIP() << "sox, lame or eyeD3 is missing";
  const std::string a = Mp3("a.mp3", "--title A --artist Same --album OnlyLeft");
  const std::string b = Mp3("b.mp3", "--title B --artist Same");
  TCountedMediaView* view = OpenPair(a, b);
  ASSERT_NE(view, nullptr);
  PVtNode album = Row(*view, fsLeft, "Album");
  ASSERT_NE(album, nullptr);
  TMediaMapTree& map = view->GetSession()->GetMap();
  // The album has a node in the shared map because the left side has it; on the right the row is
  // there but holds nothing.
  EXPECT_FALSE(map.GetExists2(album, fsRight));
  // Moving the left cursor moves the right one too, so the steps on the right begin at the group
  // row above the album.
  view->Editors[fsLeft]->CmdMoveToNode(TVtMapTree::Parent(album));
  view->ActivateEditor(fsRight, false);
  // From the key row the rows that exist on the right skip the album.
  for (int i = 0; i < 8; ++i) {
    view->ExistsNextExecute(nullptr);
      EXPECT_NE(view->Editors[fsRight]->Cur().Node, album);
  }
  view->Editors[fsLeft]->CmdMoveToNode(TVtMapTree::Parent(album));
  view->DiffItemNextExecute(nullptr);
  PVtNode first = view->CurEditor()->Cur().Node;
  ASSERT_NE(first, nullptr);
  // The row reached must be marked as changed in some way; which of the differing rows comes first
  // is left open.
  EXPECT_NE(map.GetMods2(first), TFileMods{modNo});
}

// ---------------------------------------------------------------------------
// Copy and opening values

TEST_F(ViewMediaTest, CopyingOnePictureRowGivesHexAndWithAnotherRowText)
{
  if (!HaveTools()) GTEST_SKIP() << "sox, lame or eyeD3 is missing";
  const std::string picture = Png("p.png", 300);
  // Path and picture type form one argument for eyeD3, so they are quoted together.
  const std::string a = Mp3("a.mp3", "--title A --add-image " + Quote(picture + ":FRONT_COVER"));
  TCountedMediaView* view = OpenPair(a, a);
  ASSERT_NE(view, nullptr);
  PVtNode pic = Row(*view, fsLeft, "Picture");
  PVtNode title = Row(*view, fsLeft, "Title");
  ASSERT_NE(pic, nullptr);
  ASSERT_NE(title, nullptr);
  TMediaMapTree& map = view->GetSession()->GetMap();
  view->ActivateEditor(fsLeft, false);
  view->Editors[fsLeft]->CmdMoveToNode(pic);
  FvProcess(20);
  // An empty set of sides clears the selection, so only the row marked next is copied.
  map.SelectAll({});
  map.SetSelected(pic, TVtSides{vtsLeft});
  view->CopyExecute(nullptr);
  const TVtBytes bytes = map.GetBytes(pic, fsLeft);
  // A single picture row goes to the clipboard as its bytes in hex. Read back, they must equal the
  // value in the map.
  EXPECT_EQ(VtGetClipboardHex(false), bytes);
  const std::string hexText = VtGetClipboardText();
  // Adds the title to the picture that is still selected. With two rows, the copy turns to text,
  // one row to a line.
  map.SetSelected(title, TVtSides{vtsLeft});
  view->CopyExecute(nullptr);
  const std::string text = VtGetClipboardText();
  EXPECT_NE(text, hexText);
  // In the text the picture appears as the words shown in its row and not as its bytes.
  EXPECT_NE(text.find(map.GetStr(pic, fsLeft)), std::string::npos) << text;
  EXPECT_NE(text.find('A'), std::string::npos) << text;
  EXPECT_NE(text.find('\n'), std::string::npos) << text;
  // From the details list: the cursor row alone.
  view->ActivateEditor(fsLeft, true);
  view->Editors[fsLeft]->CmdMoveToNode(title);
  view->CopyExecute(nullptr);
  EXPECT_EQ(VtGetClipboardText(), "A");
}

TEST_F(ViewMediaTest, TheAudioRowOpensAHexComparisonOfThePayloads)
{
  if (!HaveTools()) GTEST_SKIP() << "sox, lame or eyeD3 is missing";
  // Different lengths make the audio data of the two files differ. Both titles are one letter
  // long, so the tags are not what sets them apart in size.
  const std::string a = Mp3("a.mp3", "--title A", "1.0");
  const std::string b = Mp3("b.mp3", "--title B", "2.0");
  TCountedMediaView* view = OpenPair(a, b);
  ASSERT_NE(view, nullptr);
  TMediaCompareSession* session = view->GetSession();
  PVtNode data = Row(*view, fsLeft, "Data");
  ASSERT_NE(data, nullptr);
  // The number of tabs before the double-click is also the index of the tab it opens, as indices
  // start at 0.
  const std::size_t tabs = view->GetForm()->GetTabCount();
  view->Editors[fsLeft]->CmdMoveToNode(data);
  view->EditorDblClick(nullptr);
  ASSERT_EQ(view->GetForm()->GetTabCount(), tabs + 1);
  auto* hex = dynamic_cast<TFileView*>(view->GetForm()->GetViews(static_cast<int>(tabs)));
  ASSERT_NE(hex, nullptr);
  EXPECT_EQ(hex->GetSession()->SessionClass(), HexCompareSessionClass);
  EXPECT_TRUE(FvUntil([hex] { return hex->GetSession()->JobStatus() != jcsRunning; }));
  for (TFile2Side side : MediaSides) {
    const std::string payload = FileText(session->GetCon(side)->AudioFileName());
    ASSERT_FALSE(payload.empty());
    TFileContent* con = hex->GetSession()->GetCon(side);
    ASSERT_NE(con, nullptr);
    // The hex side's bytes are the payload file's, by cmp.
    const std::string copy = Files.File(side == fsLeft ? "left.bin" : "right.bin");
    // The stream behind the audio row is written out and compared with the payload file. The word
    // "same" is printed only when cmp finds no difference, so a failed command cannot pass for a
    // match.
    std::ofstream(copy, std::ios::binary) << StreamText(*session->GetCon(side)->NodeStream(
        session->GetMap().GetConNode(data, side)));
    EXPECT_EQ(TestShellOutput("cmp " + Quote(copy) + " " + Quote(session->GetCon(side)->AudioFileName()) +
                              " && echo same"),
              "same\n");
    // The hex side has a stream of its own, holding the payload.
    TStream* own = con->GetClipStream();
    ASSERT_NE(own, nullptr);
    // The hex side must hold a stream object of its own. With a shared one, a reload or the end of
    // either tab would take the data away from the other.
    EXPECT_NE(own, session->GetCon(side)->NodeStream(session->GetMap().GetConNode(data, side)));
    // This copy also keeps what the hex side was given first; the checks after the reload compare
    // against it.
    const std::string shown = Files.File(side == fsLeft ? "left-hex.bin" : "right-hex.bin");
    std::ofstream(shown, std::ios::binary) << StreamText(*own);
    EXPECT_EQ(TestShellOutput("cmp " + Quote(shown) + " " + Quote(session->GetCon(side)->AudioFileName()) +
                              " && echo same"),
              "same\n");
  }
  // The media side read again (its file changed): the hex side still shows
  // what it was given, the media side its new payload.
  const std::string oldPayload = session->GetCon(fsRight)->AudioFileName();
  // Writes over the right file with a longer tone, so the payload read by the reload differs from
  // the one in the hex tab.
  Mp3("b.mp3", "--title C", "3.0");
  view->ReloadExecute(nullptr);
  WaitIdle(view);
  // The hex session was not reloaded, so its stream must still give the bytes saved in
  // "right-hex.bin".
  TStream* kept = hex->GetSession()->GetCon(fsRight)->GetClipStream();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(StreamText(*kept), FileText(Files.File("right-hex.bin")));
  EXPECT_NE(FileText(session->GetCon(fsRight)->AudioFileName()), FileText(Files.File("right-hex.bin")));
  // The reload puts the new payload in a file with another name, so it does not write over one
  // that may still be in use.
  EXPECT_NE(session->GetCon(fsRight)->AudioFileName(), oldPayload);
  // The hex tab goes; the media sides keep their payload streams.
  hex->CloseTab();
  FvProcess(60);
  // The map was filled again by the reload, so the row is looked up anew instead of using the node
  // from before.
  data = Row(*view, fsLeft, "Data");
  ASSERT_NE(data, nullptr);
  for (TFile2Side side : MediaSides) {
    TStream* stream = session->GetCon(side)->NodeStream(session->GetMap().GetConNode(data, side));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(StreamText(*stream), FileText(session->GetCon(side)->AudioFileName()));
  }
}

TEST_F(ViewMediaTest, APictureOf100BytesOrMoreOpensAComparisonAndASmallerOneNothing)
{
  if (!HaveTools()) GTEST_SKIP() << "sox, lame or eyeD3 is missing";
  const std::string big = Png("big.png", 300);
  // 99 bytes is one below the limit of 100, the largest picture that must open nothing.
  const std::string small = Png("small.png", 99);
  const std::string a = Mp3("a.mp3", "--add-image " + Quote(big + ":FRONT_COVER"));
  const std::string b = Mp3("b.mp3", "--add-image " + Quote(small + ":FRONT_COVER"));
  const std::string c = Mp3("c.mp3", "--add-image " + Quote(small + ":FRONT_COVER"));
  {
    TCountedMediaView* view = OpenPair(b, c);
    ASSERT_NE(view, nullptr);
    PVtNode pic = Row(*view, fsLeft, "Picture");
    ASSERT_NE(pic, nullptr);
    TVtBytes bytes;
    TStream* stream = nullptr;
    std::string caption;
    // The map itself refuses to hand out bytes for so small a value. The double-click below then
    // has nothing to open, and the number of tabs stays the same.
    EXPECT_FALSE(view->GetSession()->GetMap().GetHex(pic, fsRight, bytes, stream, caption));
    const std::size_t tabs = view->GetForm()->GetTabCount();
    view->Editors[fsLeft]->CmdMoveToNode(pic);
    view->EditorDblClick(nullptr);
    FvProcess(40);
    EXPECT_EQ(view->GetForm()->GetTabCount(), tabs);
  }
  // 300 bytes against 99: one side is worth a comparison.
  TCountedMediaView* view = OpenPair(a, b);
  ASSERT_NE(view, nullptr);
  PVtNode pic = Row(*view, fsLeft, "Picture");
  ASSERT_NE(pic, nullptr);
  const std::size_t tabs = view->GetForm()->GetTabCount();
  view->Editors[fsLeft]->CmdMoveToNode(pic);
  view->EditorDblClick(nullptr);
  ASSERT_EQ(view->GetForm()->GetTabCount(), tabs + 1);
  auto* opened = dynamic_cast<TFileView*>(view->GetForm()->GetViews(static_cast<int>(tabs)));
  ASSERT_NE(opened, nullptr);
  // Without the picture view in this program, the hex view takes it.
  const TSessionClass expected = PixCompareSessionClass && GetSessionViewClass(PixCompareSessionClass)
                                     ? PixCompareSessionClass
                                     : HexCompareSessionClass;
  EXPECT_EQ(opened->GetSession()->SessionClass(), expected);
  EXPECT_TRUE(FvUntil([opened] { return opened->GetSession()->JobStatus() != jcsRunning; }));
  TStream* shown = opened->GetSession()->GetCon(fsLeft)->GetClipStream();
  ASSERT_NE(shown, nullptr);
  // All 300 bytes of the left picture arrive in the opened view, the padding included.
  EXPECT_EQ(shown->Size(), 300);
}

// ---------------------------------------------------------------------------
// The players

TEST_F(ViewMediaTest, APlayerWithoutAFileStaysDisabledAndAnUnplayableFileSaysSo)
{
  TCountedMediaView* view = NewMediaView();
  ASSERT_NE(view, nullptr);
  TMediaPlayer player(view);
  player.SetFileName({});
  EXPECT_FALSE(player.Btn->Enabled());
  const std::string text = Files.File("notes.mp3");
  std::ofstream(text) << "This is not audio at all.\n";
  player.SetFileName(text);
  // The button depends on there being a file name, not on what the file holds. That the text
  // cannot be played comes out only when playing is tried.
  EXPECT_TRUE(player.Btn->Enabled());
  player.Invert();
  EXPECT_FALSE(player.GetOpened());
  EXPECT_FALSE(player.GetPlaying());
  EXPECT_EQ(player.Btn->ImageIndex(), imgMediaPlay);
  std::string message;
  // The box appears from the event loop, so it is waited for. TakeMessageBox also closes it, hence
  // its words are kept in message for the check that follows.
  EXPECT_TRUE(FvUntil([&message] { return !(message = TakeMessageBox()).empty(); }));
  EXPECT_EQ(message, "Unable to play " + text + ".");
  EXPECT_EQ(TakeMessageBox(), "");
}

TEST_F(ViewMediaTest, PlayBothReportsTheFilesItCannotPlayOnceAndStartsNothing)
{
  const std::string a = Files.File("a.mp3");
  const std::string b = Files.File("b.mp3");
  std::ofstream(a) << "not audio, left\n";
  std::ofstream(b) << "not audio, right\n";
  TCountedMediaView* view = OpenPair(a, b);
  ASSERT_NE(view, nullptr);
  // Brings the actions up to date, so the enabled state read next belongs to the pair just opened.
  view->EnableControls();
  ASSERT_TRUE(view->FindAction("Play2")->Enabled());
  view->Play2Execute(nullptr);
  std::string message;
  EXPECT_TRUE(FvUntil([&message] { return !(message = TakeMessageBox()).empty(); }));
  // One box names both files, the left one first, instead of one box for each.
  EXPECT_EQ(message, "Unable to play " + view->Players[fsLeft]->FileName() + ", " +
                         view->Players[fsRight]->FileName() + ".");
  // Gives a second box the time to appear before the next line makes sure there is none.
  FvProcess(60);
  EXPECT_EQ(TakeMessageBox(), "");
  for (TFile2Side side : MediaSides) {
    EXPECT_FALSE(view->Players[side]->GetPlaying());
    EXPECT_EQ(view->Players[side]->Btn->ImageIndex(), imgMediaPlay);
  }
}

TEST_F(ViewMediaTest, ATrackOf2Point9SecondsEndsBackOnPlayAtZero)
{
  if (!HaveTools()) GTEST_SKIP() << "sox is missing";
  if (!CanPlay()) GTEST_SKIP() << "no audio backend or sound server (run under with-pulse)";
  TCountedMediaView* view = NewMediaView();
  ASSERT_NE(view, nullptr);
  TMediaPlayer player(view);
  player.SetFileName(Wav("t.wav", "2.9"));
  ASSERT_TRUE(player.Open(-1));
  // The slider counts whole seconds and drops the fraction, so 2.9 seconds give a last position of
  // 2.
  EXPECT_EQ(player.TrackBar->Max(), 2);
  EXPECT_TRUE(player.TrackBar->Enabled());
  struct TCounter {
    int Changes = 0;
    void Changed(void* /*Sender*/) { ++Changes; }
  } counter;
  player.OnPlayingChanged = VtMethod<&TCounter::Changed>(&counter);
  player.Invert();
  EXPECT_TRUE(player.GetPlaying());
  EXPECT_EQ(player.Btn->ImageIndex(), imgMediaPause);
  // Nothing stops the player here: the button goes back to Play when the track reaches its end.
  EXPECT_TRUE(FvUntil([&player] { return player.Btn->ImageIndex() == imgMediaPlay; }));
  EXPECT_FALSE(player.GetPlaying());
  EXPECT_EQ(player.TrackBar->Position(), 0);
  // At least one change for the start and one for the end; more are accepted.
  EXPECT_GE(counter.Changes, 2);
  player.Close();
  EXPECT_FALSE(player.TrackBar->Enabled());
}

TEST_F(ViewMediaTest, MovingTheSliderKeepsPlayingOrOnlyMoves)
{
  if (!HaveTools()) GTEST_SKIP() << "sox is missing";
  if (!CanPlay()) GTEST_SKIP() << "no audio backend or sound server (run under with-pulse)";
  TCountedMediaView* view = NewMediaView();
  ASSERT_NE(view, nullptr);
  TMediaPlayer player(view);
  // Long enough that neither position used below, 7 or 12, comes near the end of the track.
  player.SetFileName(Wav("long.wav", "20"));
  ASSERT_TRUE(player.Open(-1));
  // Paused: only the position moves.
  player.TrackBar->ChangePosition(7);
  EXPECT_FALSE(player.GetPlaying());
  // The new position takes effect a little later, so it is waited for. Being paused, the player
  // then stays exactly on 7.
  EXPECT_TRUE(FvUntil([&player] { return player.GetPosition() == 7; }));
  player.Invert();
  ASSERT_TRUE(player.GetPlaying());
  player.TrackBar->ChangePosition(12);
  EXPECT_TRUE(player.GetPlaying());
  // The track plays on while the test waits, so the position may already be past 12. The limit of
  // 16 below shows that it went on from there and did not jump elsewhere.
  EXPECT_TRUE(FvUntil([&player] { return player.GetPosition() >= 12; }));
  EXPECT_LT(player.GetPosition(), 16);
  player.Close();
}

TEST_F(ViewMediaTest, SwappingKeepsTheLeftTrackPlayingOnTheRightFromTheSameSecond)
{
  if (!HaveTools()) GTEST_SKIP() << "sox, lame or eyeD3 is missing";
  if (!CanPlay()) GTEST_SKIP() << "no audio backend or sound server (run under with-pulse)";
  const std::string a = Wav("a.wav", "30");
  const std::string b = Wav("b.wav", "20");
  TCountedMediaView* view = OpenPair(a, b);
  ASSERT_NE(view, nullptr);
  // A copy of the name, since after the swap the left player holds the other file.
  const std::string leftFile = view->Players[fsLeft]->FileName();
  ASSERT_FALSE(leftFile.empty());
  view->ActivateEditor(fsLeft, false);
  view->PlayExecute(nullptr);
  ASSERT_TRUE(view->Players[fsLeft]->GetPlaying());
  view->Players[fsLeft]->TrackBar->ChangePosition(9);
  ASSERT_TRUE(FvUntil([view] { return view->Players[fsLeft]->GetPosition() >= 9; }));
  view->SwapExecute(nullptr);
  WaitIdle(view);
  EXPECT_EQ(view->Players[fsRight]->FileName(), leftFile);
  EXPECT_TRUE(view->Players[fsRight]->GetPlaying());
  EXPECT_FALSE(view->Players[fsLeft]->GetPlaying());
  // Not before second 9, where the left player was, and at most two seconds later, which allows
  // for the time the swap takes.
  EXPECT_GE(view->Players[fsRight]->GetPosition(), 9);
  EXPECT_LE(view->Players[fsRight]->GetPosition(), 11);
  // The active side moves along with the file, from left to right.
  EXPECT_EQ(view->CurSide2(), fsRight);
  // Play Both: the left joins; then both pause.
  view->Play2Execute(nullptr);
  EXPECT_TRUE(view->Players[fsLeft]->GetPlaying());
  EXPECT_TRUE(view->Players[fsRight]->GetPlaying());
  view->EnableControls();
  // The caption is renewed only by EnableControls and now offers the opposite action, as both
  // players are running.
  EXPECT_EQ(view->FindAction("Play2")->Caption(), "Pause &Both");
  view->Play2Execute(nullptr);
  EXPECT_FALSE(view->Players[fsLeft]->GetPlaying());
  EXPECT_FALSE(view->Players[fsRight]->GetPlaying());
  // A reload closes the players before the sides are read again.
  view->Players[fsLeft]->Invert();
  view->ReloadExecute(nullptr);
  WaitIdle(view);
  // Not just paused: the files are let go of, so that they can be read or replaced.
  EXPECT_FALSE(view->Players[fsLeft]->GetOpened());
  EXPECT_FALSE(view->Players[fsRight]->GetOpened());
}

// ---------------------------------------------------------------------------
// Find

TEST_F(ViewMediaTest, FindSkipsExcludedSidesStopsWithoutWrapAndCountsEveryMatch)
{
  if (!HaveTools()) GTEST_SKIP() << "sox, lame or eyeD3 is missing";
  // "needle" occurs four times: in the left title, in both artists and in the right album. The
  // left album is "plain", so a search of the left side alone has to pass over it.
  const std::string a = Mp3("a.mp3", "--title 'needle one' --artist 'needle both' --album plain");
  const std::string b = Mp3("b.mp3", "--title 'other' --artist 'needle both' --album 'needle right'");
  TFvShots shots;
  TCountedMediaView* view = OpenPair(a, b);
  ASSERT_NE(view, nullptr);
  TMediaFindFrame& bar = *view->FindFrame;
  TFileFindState& state = bar.State();
  // One search from start to end: the options are stored first, then the bar is opened and takes
  // them up in Init. The side and the text are set after that, and Apply stores them before the
  // search starts.
  const auto find = [&](TFileSides Sides, bool Wrap, bool All, bool Next = true) {
    state.SetSides(Sides);
    state.SetBools(TFileFindState::ipWrap, Wrap);
    state.SetBools(TFileFindState::ipCurSideOnly, false);
    state.SetBools(TFileFindState::ipAdvanced, true);
    view->FindExecute(nullptr);
    FvProcess(20);
    bar.Init();
    bar.SetFindSides(Sides == TFileSides{fsLeft, fsRight} ? ffsBoth : Sides.Contains(fsLeft) ? ffsLeft : ffsRight);
    bar.FindStrEdit->SetText("needle");
    bar.Apply();
    view->FindFrameProcess(nullptr, Next, true, All, false, false);
    WaitIdle(view);
  };
  PVtNode album = Row(*view, fsLeft, "Album");
  PVtNode title = Row(*view, fsLeft, "Title");
  PVtNode artist = Row(*view, fsLeft, "Artist");
  ASSERT_NE(album, nullptr);
  TMediaMapTree& map = view->GetSession()->GetMap();
  // Left only, from the top: never the right side's album.
  view->Editors[fsLeft]->CmdMoveToNode(map.NextVisible(true, nullptr));
  map.SelectAll({});
  std::vector<PVtNode> found;
  // Four steps for two matches on the left, so the search has to wrap around and come to both of
  // them.
  for (int i = 0; i < 4; ++i) {
    find({fsLeft}, true, false);
    found.push_back(view->Editors[fsLeft]->Cur().Node);
    EXPECT_EQ(view->CurSide2(), fsLeft);
  }
  for (PVtNode node : found) EXPECT_NE(node, album);
  EXPECT_NE(std::find(found.begin(), found.end(), title), found.end());
  EXPECT_NE(std::find(found.begin(), found.end(), artist), found.end());
  // Without wrap, from the last matching row on the left nothing follows.
  PVtNode last = map.NextVisible(false, nullptr);
  view->Editors[fsLeft]->CmdMoveToNode(last);
  map.SelectAll({});
  view->FindFrame->Hide();
  find({fsLeft}, false, false);
  // With nothing found, the cursor stays where it was and the bar reports no success.
  EXPECT_EQ(view->Editors[fsLeft]->Cur().Node, last);
  EXPECT_FALSE(bar.Success());
  // Find All, both sides: title (left), artist (both) and album (right).
  view->Editors[fsLeft]->CmdMoveToNode(map.NextVisible(true, nullptr));
  map.SelectAll({});
  find({fsLeft, fsRight}, true, true);
  // Matches are counted for each side, not for each row: the artist row counts twice, so three
  // rows give 4.
  EXPECT_EQ(Message(view), "Selected 4 occurrences.");
  Shoot(shots, *view->GetForm(), "find-bar");
}

// ---------------------------------------------------------------------------
// The Importance page

class MediaImportanceTest : public ViewMediaTest {
protected:
  struct TPage {
    // The members are destroyed from the last to the first, so the list goes before the form that
    // owns the pages it was built on. Page is only borrowed from the list.
    std::unique_ptr<TUiForm> Host;
    std::unique_ptr<TSessionFrameList> List;
    TMediaSessionFrame* Page = nullptr;
  };
  TPage NewPage(TSession& Session)
  {
    TPage page;
    page.Host = std::make_unique<TUiForm>(nullptr);
    page.Host->SetBounds(0, 0, 460, 420);
    auto* pages = new TUiPageControl(page.Host.get());
    pages->SetParent(page.Host.get());
    pages->SetAlign(alClient);
    page.List = std::make_unique<TSessionFrameList>(pages);
    // The list keeps a pointer, so the session must outlive the page. It is set before the frames
    // are added and initialised, as they are filled from it.
    page.List->Session = &Session;
    page.List->AddEx(&TMediaSessionFrame::ClassRec);
    page.List->Init();
    page.Page = dynamic_cast<TMediaSessionFrame*>(page.List->Items(page.List->Count() - 1));
    return page;
  }
  static std::vector<std::string> Items(TMediaSessionFrame& Page)
  {
    std::vector<std::string> items;
    for (int i = 0; i < Page.SigsListBox->Items().Count(); ++i) items.push_back(Page.SigsListBox->Items().Strings(i));
    return items;
  }
};

TEST_F(MediaImportanceTest, ASessionWithoutAViewListsEveryTag)
{
  TMediaCompareSession session;
  TPage page = NewPage(session);
  ASSERT_NE(page.Page, nullptr);
  const std::vector<int>& tags = page.Page->ItemTags();
  // The tags come as one flat list: a negative entry opens a group and holds its key as ~key, and
  // the entries after it are that group's tags. Key 3, for example, is stored as -4. The
  // complement keeps key 0 apart too, as it becomes -1.
  int metadata = 0, audio = 0, key = -1;
  for (int tag : tags) {
    if (tag < 0) key = ~tag;
    else ++(key == keyTagVal ? metadata : audio);
  }
  EXPECT_EQ(metadata, 114);
  EXPECT_EQ(audio, 1);
  EXPECT_EQ(Items(*page.Page).front(), "Metadata");
  EXPECT_NE(std::find(Items(*page.Page).begin(), Items(*page.Page).end(), "Audio"), Items(*page.Page).end());
}

TEST_F(MediaImportanceTest, ListsOnlyTheComparisonsTagsAndUnmarkAllStoresThem)
{
  if (!HaveTools()) GTEST_SKIP() << "sox, lame or eyeD3 is missing";
  // A tag file without audio: no Audio group.
  const std::string tagOnly = Files.File("only.tag");
  const std::string mp3 = Mp3("a.mp3", "--title A --artist B");
  TestShellOutput("cp " + Quote(mp3) + " " + Quote(tagOnly) + " && eyeD3 -Q --title T " + Quote(tagOnly));
  {
    std::string data = FileText(tagOnly);
    // Only the ID3v2 tag stays: its size from the header.
    const std::size_t size = ((data[6] & 0x7F) << 21 | (data[7] & 0x7F) << 14 | (data[8] & 0x7F) << 7 |
                              (data[9] & 0x7F)) + 10;
    std::ofstream(tagOnly, std::ios::binary | std::ios::trunc) << data.substr(0, size);
  }
  {
    TCountedMediaView* view = OpenPair(tagOnly, tagOnly);
    ASSERT_NE(view, nullptr);
    TPage page = NewPage(*view->GetSession());
    const auto items = Items(*page.Page);
    // Without audio data in the file, the group is left out altogether and not shown empty.
    EXPECT_EQ(std::find(items.begin(), items.end(), "Audio"), items.end());
    EXPECT_NE(std::find(items.begin(), items.end(), "Title"), items.end());
  }
  TFvShots shots;
  TCountedMediaView* view = OpenPair(mp3, mp3);
  ASSERT_NE(view, nullptr);
  TMediaCompareSession& session = *view->GetSession();
  TPage page = NewPage(session);
  ASSERT_NE(page.Page, nullptr);
  const auto items = Items(*page.Page);
  ASSERT_GE(items.size(), 5u);
  EXPECT_EQ(items.front(), "Metadata");
  EXPECT_NE(std::find(items.begin(), items.end(), "Audio"), items.end());
  EXPECT_NE(std::find(items.begin(), items.end(), "Title"), items.end());
  // The file has no album, so its tag is not offered, though the list without a view would hold
  // it.
  EXPECT_EQ(std::find(items.begin(), items.end(), "Album"), items.end());
  TMediaRules& rules = session.GetMediaRules();
  // The title counts as important to begin with; otherwise the checks after unmarking would prove
  // nothing.
  ASSERT_TRUE(rules.GetSigs(keyTagVal, valTitle));
  page.Host->Show();
  FvProcess(40);
  Shoot(shots, *page.Host, "importance-page");
  page.Page->SigNoneClick(nullptr);
  // The click changes the marks on the page only; Apply writes them to the session's rules.
  page.Page->Apply();
  const std::vector<int>& tags = page.Page->ItemTags();
  int key = -1;
  for (int tag : tags) {
    // The list is read in order, because a tag has a meaning only under the key of the group entry
    // before it.
    if (tag < 0) key = ~tag;
    else EXPECT_FALSE(rules.GetSigs(key, tag)) << key << "/" << tag;
  }
  // Tags the comparison does not show stay as they were.
  EXPECT_TRUE(rules.GetSigs(keyTagVal, valAlbum));
  page.Page->SigAllClick(nullptr);
  page.Page->Apply();
  EXPECT_TRUE(rules.GetSigs(keyTagVal, valTitle));
}

// ---------------------------------------------------------------------------
// Importance from the view, Report and Info

TEST_F(ViewMediaTest, ItemIsImportantMarksTheTagAndTheComparisonFollows)
{
  if (!HaveTools()) GTEST_SKIP() << "sox, lame or eyeD3 is missing";
  const std::string a = Mp3("a.mp3", "--title A --artist Same");
  const std::string b = Mp3("b.mp3", "--title B --artist Same");
  TCountedMediaView* view = OpenPair(a, b);
  ASSERT_NE(view, nullptr);
  PVtNode title = Row(*view, fsLeft, "Title");
  ASSERT_NE(title, nullptr);
  TMediaMapTree& map = view->GetSession()->GetMap();
  view->ActivateEditor(fsLeft, false);
  view->Editors[fsLeft]->CmdMoveToNode(title);
  // With nothing selected, the action refers to the row under the cursor, whose tag then shows in
  // its caption.
  map.SelectAll({});
  view->EnableControls();
  TUiAction* isSig = view->FindAction("IsSig");
  ASSERT_NE(isSig, nullptr);
  EXPECT_TRUE(isSig->Visible());
  EXPECT_EQ(isSig->Caption(), "\"Title\" Is I&mportant");
  EXPECT_TRUE(isSig->Checked());
  // As with a click, the action's state changes first, and the handler then acts on the new one.
  isSig->SetChecked(false);
  view->IsSigExecute(nullptr);
  WaitIdle(view);
  EXPECT_FALSE(view->GetSession()->GetMediaRules().GetSigs(keyTagVal, valTitle));
  // The rule change ran the comparison again, so the row is looked up afresh before it is used.
  title = Row(*view, fsLeft, "Title");
  ASSERT_NE(title, nullptr);
  // The titles still differ, A against B, but the difference now counts as unimportant.
  EXPECT_EQ(map.GetStat2(title), statInsigDiff);
}

TEST_F(ViewMediaTest, ReportDialogOffersTwoLayoutsAndInfoCountsTheRows)
{
  if (!HaveTools()) GTEST_SKIP() << "sox, lame or eyeD3 is missing";
  const std::string a = Mp3("a.mp3", "--title A --artist Same");
  const std::string b = Mp3("b.mp3", "--title B --artist Same");
  TCountedMediaView* view = OpenPair(a, b);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->ReportDialogClass(), nullptr);
  view->ReportDialogClass()(view, *view->GetSession(), {});
  FvProcess(60);
  // The dialog opens without holding up the test and is found by its name among the view's
  // components. The test closes it itself further down.
  auto* dialog = dynamic_cast<TMediaReportDialog*>(view->FindComponent("MediaReportDialog"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->Caption(), "Media Compare Report");
  ASSERT_EQ(dialog->LayoutListBox->Items().Count(), 2);
  EXPECT_NE(dynamic_cast<TMediaReportState*>(&dialog->Report()->State()), nullptr);
  for (int layout : {0, 1}) {
    dialog->LayoutListBox->SetItemIndex(layout);
    // The controls follow the chosen layout only after this call, so it comes before each check.
    dialog->EnableControls();
    EXPECT_FALSE(dialog->IncludeNumsEdit->Visible());
  }
  dialog->Close();
  FvProcess(60);
  TMediaInfoDialog info(view);
  info.SetSession(*view->GetSession());
  const std::string text = info.Memo->Text();
  EXPECT_NE(text.find("same item(s)"), std::string::npos) << text;
  // Only the title differs in an important way: the artists are equal, and the two tones come from
  // the same command.
  EXPECT_NE(text.find("1 important difference item(s)"), std::string::npos) << text;
}
