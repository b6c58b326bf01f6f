// The hex view's find and replace on real files, through the find bar's
// controls and its state: the order of sides and rows, case folding, hidden
// stretches, wrapping, Replace All in one undo step, the bar's Replace of a
// selected match and the prompt's answers; the bar's seeding, sides list,
// histories, colours and keys; a long search that paints and cancels.
#include "ViewHexTestSupport.h"

#include "DlgHexLayout.h"
#include "DlgJobsCancel.h"
#include "DvSessionAnswers.h"
#include "FrameHexFind.h"
#include "HexFind.h"
#include "LclTestSupport.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiSimpleHexEditor.h"
#include "ViewHexFind.h"
#include "VtCocoaVirtKeys.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace {

using TAddrRange = std::pair<std::int64_t, std::int64_t>;

TVtBytes Bytes(std::string_view Text) { return TVtBytes(Text.begin(), Text.end()); }

}  // namespace

class ViewHexFindTest : public ViewHexTest {
protected:
  // Both sides in rows of 16 bytes.
  TCountedHexView* Open16(const std::string& Left, const std::string& Right)
  {
    TCountedHexView* view = OpenPair(Left, Right, 1200);
    if (!view) return nullptr;
    view->LayoutApply({16, 8, 2, false});
    FvProcess(40);
    EXPECT_EQ(view->RowBytes, 16);
    return view;
  }

  static TJobsCancelDialog* JobsDialogOf(THexView* View)
  {
    for (int i = 0; i < View->ComponentCount(); ++i)
      if (auto* dialog = dynamic_cast<TJobsCancelDialog*>(View->Components(i))) return dialog;
    return nullptr;
  }

  // Waits until the searches have ended and every queued answer was taken.
  void Settle(THexView* View)
  {
    EXPECT_TRUE(FvUntil([&] { return Answers.Answers.empty() && JobsDialogOf(View) == nullptr; }));
    FvProcess();
    EXPECT_TRUE(FvUntil([&] { return Answers.Answers.empty() && JobsDialogOf(View) == nullptr; }));
  }

  // The bar's options as a search needs them.
  static void SetBar(THexView* View, const TVtBytes& Find, THexFindSides Sides, bool Case, bool Wrap,
                     const TVtBytes& Replace = {})
  {
    THexFindFrame* bar = View->FindFrame;
    bar->FindBytesEdit->SetBytes(Find);
    bar->ReplaceBytesEdit->SetBytes(Replace);
    if (!bar->AdvancedBtn->Checked()) bar->AdvancedBtn->Click();
    bar->SetFindSides(Sides);
    bar->CaseSensitiveBtn->SetChecked(Case);
    bar->WrapBtn->SetChecked(Wrap);
    bar->AutoCloseEdit->SetChecked2(false);
    bar->EnableControls();
  }

  void Request(THexView* View, bool Next, bool Replace = false, bool All = false)
  {
    View->FindFrame->ProcessEx(Next, Replace, All);
    Settle(View);
  }

  // Queues the answer Result to the replace question; its buttons go to
  // Asked.
  void Reply(TModalResult Result)
  {
    Answers.AddDialog({}, [this, Result](QDialog& Dialog) {
      auto* box = qobject_cast<QMessageBox*>(&Dialog);
      ASSERT_NE(box, nullptr) << "not a message box";
      std::string text = box->text().toStdString() + " [";
      for (const auto& [result, name] : {std::pair(mrYes, "Yes"), std::pair(mrNo, "No"), std::pair(mrCancel, "Cancel"),
                                         std::pair(mrAll, "All")})
        if (DvAlertButtonOf(*box, result)) text += std::string(text.back() == '[' ? "" : " ") + name;
      Asked.push_back(text + "]");
      QAbstractButton* button = DvAlertButtonOf(*box, Result);
      ASSERT_NE(button, nullptr) << text;
      button->click();
    });
  }

  static std::string Message(THexView* View) { return View->MessageShowing() ? View->MessageLbl->Caption() : ""; }

  // The selection of Side's editor as side addresses (first, last), or (-1, -1).
  static std::pair<std::int64_t, std::int64_t> SelAddr(THexView* View, TFile2Side Side)
  {
    THexEditor* editor = View->GetEditor(Side);
    if (!editor->SelExists()) return {-1, -1};
    THexSession* session = View->GetSession();
    return {session->GetConIndex(Side, editor->Sel().Low), session->GetConIndex(Side, editor->Sel().High)};
  }

  static std::string SideText(THexView* View, TFile2Side Side)
  {
    THexSession* session = View->GetSession();
    session->Lock();
    const TVtBytes bytes = session->Fetch(Side, 0, session->GetCount() - 1);
    session->Unlock();
    return std::string(bytes.begin(), bytes.end());
  }

  TDvSessionAnswers Answers;
  std::vector<std::string> Asked;
};

TEST(HexFind, HistoryEntriesAsHexText)
{
  THexMRUStringList list;
  list.Add(TVtBytes{0x0A, 0x1B});
  EXPECT_EQ(list.Strings(0), "0A1B");
  EXPECT_EQ(list.GetBytes(0), (TVtBytes{0x0A, 0x1B}));
  // Loading keeps whole hex pairs only.
  list.SetText("0a1b\n0A1\n0G\n\nFF\n");
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetBytes(0), (TVtBytes{0x0A, 0x1B}));
  EXPECT_EQ(list.GetBytes(1), (TVtBytes{0xFF}));
  EXPECT_EQ(HexTextToBytes("0G"), TVtBytes{});
  EXPECT_EQ(HexBytesToText({0x00, 0xF0, 0x3F}), "00F03F");
  // The settings sample's placeholder: the bytes of "Dummy".
  THexFindState state;
  state.PropsDummy();
  ASSERT_EQ(state.FindItems().Count(), 1);
  EXPECT_EQ(state.FindItems().Strings(0), "44756D6D79");
  EXPECT_EQ(state.ReplaceItems().Strings(0), "44756D6D79");
  // The visiting order of the sides.
  THexFind find;
  EXPECT_EQ(find.SideFirst(true), fsLeft);
  EXPECT_EQ(find.SideFirst(false), fsRight);
  TFile2Side side = fsLeft;
  EXPECT_TRUE(find.SideNext(side, true));
  EXPECT_EQ(side, fsRight);
  EXPECT_FALSE(find.SideNext(side, true));
  find.Sides = {};
  EXPECT_EQ(find.SideFirst(true), std::nullopt);
}

TEST_F(ViewHexFindTest, FindCases)
{
  // Rows of 16: "abc" at 18 on both sides (row 1), "ABC" at 100 on the
  // left only, "abc" at 300 on the right only; the byte E0 at 400 on the
  // left and C0 there on the right (letters beyond ASCII: no folding).
  std::string left(512, '.');
  std::string right(512, '.');
  left.replace(18, 3, "abc");
  right.replace(18, 3, "abc");
  left.replace(100, 3, "ABC");
  right.replace(300, 3, "abc");
  left[400] = '\xE0';
  right[400] = '\xC0';
  TCountedHexView* view = Open16(left, right);
  ASSERT_NE(view, nullptr);
  THexEditor* l = view->GetEditor(fsLeft);
  THexEditor* r = view->GetEditor(fsRight);

  struct TCase {
    const char* Name;
    std::string Find;
    THexFindSides Sides;
    bool Case, Wrap, Next;
    TFile2Side StartSide;
    std::int64_t Caret;  // the caret before, no selection; -1 keeps the last match selected
    TFile2Side Side;     // where the match is selected
    std::int64_t First;  // its first byte address, -1 for none found
    const char* Message;
  };
  const TCase cases[] = {
      {"at the caret", "abc", hfsBoth, true, false, true, fsLeft, 18, fsLeft, 18, ""},
      {"after a selected match: the right side of the same row", "abc", hfsBoth, true, false, true, fsLeft, -1,
       fsRight, 18, ""},
      {"then the next row holding it", "abc", hfsBoth, true, false, true, fsLeft, -1, fsRight, 300, ""},
      {"backward: the right side first in a row", "abc", hfsBoth, true, false, false, fsLeft, 40, fsRight, 18, ""},
      {"backward after it: the left side", "abc", hfsBoth, true, false, false, fsLeft, -1, fsLeft, 18, ""},
      {"ASCII letters fold", "abc", hfsLeft, false, false, true, fsLeft, 40, fsLeft, 100, ""},
      {"case kept", "abc", hfsLeft, true, false, true, fsLeft, 40, fsLeft, -1, ""},
      {"no folding beyond ASCII", "\xE0", hfsRight, false, false, true, fsRight, 0, fsRight, -1, ""},
      {"the other side's byte", "\xC0", hfsRight, false, false, true, fsRight, 0, fsRight, 400, ""},
      {"wrapping", "abc", hfsCur, true, true, true, fsLeft, 200, fsLeft, 18, "Search passed end of file."},
      {"backward wrapping finds the part after the start", "abc", hfsCur, true, true, false, fsRight, 10, fsRight,
       300, "Search passed end of file."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Caret >= 0) {
      THexEditor* start = view->ActivateEditor(c.StartSide);
      MoveTo(start, c.Caret);
    }
    view->HideMessagePanel();
    SetBar(view, Bytes(c.Find), c.Sides, c.Case, c.Wrap);
    if (!view->FindFrame->Visible()) view->FindFrame->ShowNew(false);
    SetBar(view, Bytes(c.Find), c.Sides, c.Case, c.Wrap);
    Request(view, c.Next);
    if (c.First < 0) {
      EXPECT_FALSE(view->FindFrame->Success());
      EXPECT_FALSE(l->SelExists());
      EXPECT_FALSE(r->SelExists());
    } else {
      EXPECT_TRUE(view->FindFrame->Success());
      EXPECT_EQ(view->CurSide, c.Side);
      const std::int64_t last = c.First + static_cast<std::int64_t>(c.Find.size()) - 1;
      EXPECT_EQ(SelAddr(view, c.Side), std::pair(c.First, last));
    }
    EXPECT_EQ(Message(view), c.Message);
  }
  // With the bar hidden the failure is said in the message bar.
  view->FindFrame->SetVisible(false);
  MoveTo(view->ActivateEditor(fsLeft), 0);
  GetInstance<THexFindState>(*StateManager).FindItems().Add(Bytes("zzz"));
  view->FindFrame->Process(true);
  Settle(view);
  EXPECT_EQ(Message(view), "Text \"zzz\" not found.");
}

TEST_F(ViewHexFindTest, NoMatchAcrossAHiddenStretch)
{
  // The differing bytes X at 300 and Y at 365 with same bytes between them:
  // the pattern of bytes 300 to 365 is found with everything shown, not
  // with differences only (context 0), which hides the bytes between.
  std::string left(512, '.');
  std::string right = left;
  left[300] = 'X';
  right[300] = 'x';
  left[365] = 'Y';
  right[365] = 'y';
  const TVtBytes pattern = Bytes(std::string_view(left).substr(300, 66));
  TCountedHexView* view = Open16(left, right);
  ASSERT_NE(view, nullptr);
  view->ActivateEditor(fsLeft);
  view->FindFrame->ShowNew(false);
  SetBar(view, pattern, hfsLeft, true, false);
  MoveTo(view->GetEditor(fsLeft), 0);
  Request(view, true);
  EXPECT_EQ(SelAddr(view, fsLeft), TAddrRange(300, 365));
  view->LayoutApply({0, 8, 2, false});
  view->FavDiffExecute(nullptr);
  FvProcess(40);
  MoveTo(view->ActivateEditor(fsLeft), 0);
  SetBar(view, pattern, hfsLeft, true, false);
  Request(view, true);
  EXPECT_FALSE(view->FindFrame->Success());
  // A shown byte still is.
  SetBar(view, Bytes("X"), hfsLeft, true, false);
  MoveTo(view->ActivateEditor(fsLeft), 0);
  Request(view, true);
  EXPECT_EQ(SelAddr(view, fsLeft), TAddrRange(300, 300));
  view->FavCompareAllExecute(nullptr);
  FvProcess(40);
}

TEST_F(ViewHexFindTest, ReplaceAllInOneUndoStep)
{
  // 1,000 occurrences of "QZ" on the left, every 8 bytes.
  std::string left;
  for (int i = 0; i < 1000; ++i) left += "QZ......";
  TCountedHexView* view = Open16(left, left);
  ASSERT_NE(view, nullptr);
  THexEditor* l = view->ActivateEditor(fsLeft);
  MoveTo(l, 0);
  view->FindFrame->ShowNew(true);
  ASSERT_TRUE(view->FindFrame->ReplaceMode());
  SetBar(view, Bytes("QZ"), hfsLeft, true, false, Bytes("abc"));
  Request(view, true, true, true);
  EXPECT_EQ(Message(view), "Replaced 1000 occurrences.");
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected += "abc......";
  EXPECT_EQ(view->GetSession()->GetCon(fsLeft)->Count(), 9000);
  EXPECT_EQ(SideText(view, fsLeft), expected);
  TVtEditStack& stack = view->GetSession()->EditStack();
  EXPECT_EQ(view->EditGroupToStr(stack.GetGrp(ekUndo)), "Replace");
  MoveTo(l, 5000);
  Undo(view);
  EXPECT_EQ(SideText(view, fsLeft), left);
  EXPECT_EQ(view->GetSession()->GetConIndex(fsLeft, l->CurPos().Byte), 0);

  // Both sides of identical files: each side's occurrences replaced, the
  // other side's edits moving no row of them.
  MoveTo(l, 0);
  SetBar(view, Bytes("QZ"), hfsBoth, true, false, Bytes("abc"));
  Request(view, true, true, true);
  EXPECT_EQ(Message(view), "Replaced 2000 occurrences.");
  EXPECT_EQ(SideText(view, fsLeft), expected);
  EXPECT_EQ(SideText(view, fsRight), expected);
  Undo(view);
  EXPECT_EQ(SideText(view, fsLeft), left);
  EXPECT_EQ(SideText(view, fsRight), left);

  // Without wrap only from the caret on; a shorter replacement.
  MoveTo(l, 0);
  l->CmdMoveToByte(view->GetSession()->GetMap().ConToIndex(fsLeft, 7992), {});
  FvProcess();
  SetBar(view, Bytes("QZ"), hfsLeft, true, false, Bytes("-"));
  Request(view, true, true, true);
  EXPECT_EQ(Message(view), "Replaced 1 occurrences.");
  EXPECT_EQ(SideText(view, fsLeft).substr(7992), "-......");
  EXPECT_EQ(SideText(view, fsLeft).substr(0, 8), "QZ......");
}

TEST_F(ViewHexFindTest, BarReplaceOfASelectedMatchAndThePrompt)
{
  std::string left = "a.b.a.b.a.b.a.b.";
  left += std::string(64, '.');
  TCountedHexView* view = Open16(left, left);
  ASSERT_NE(view, nullptr);
  THexEditor* l = view->ActivateEditor(fsLeft);
  view->FindFrame->ShowNew(true);
  // A selected one-byte match: Replace replaces it, then selects the next.
  MoveTo(l, 4);
  l->CmdMoveToByte(5, {TUiHexEditor::mfSelect});
  SetBar(view, Bytes("a"), hfsLeft, true, false, Bytes("Z"));
  Request(view, true, true, false);
  EXPECT_EQ(SideText(view, fsLeft).substr(0, 9), "a.b.Z.b.a");
  EXPECT_EQ(SelAddr(view, fsLeft), TAddrRange(8, 8));

  // Replace All with Close automatically asks for each: No, then Yes, then
  // Cancel.
  MoveTo(l, 0);
  view->FindFrame->ShowNew(true);
  SetBar(view, Bytes("b"), hfsLeft, true, false, Bytes("Y"));
  view->FindFrame->AutoCloseEdit->SetChecked2(true);
  Reply(mrNo);
  Reply(mrYes);
  Reply(mrCancel);
  view->FindFrame->ProcessEx(true, true, true);
  Settle(view);
  EXPECT_FALSE(view->FindFrame->Visible());
  ASSERT_EQ(Asked.size(), 3u);
  EXPECT_EQ(Asked[0], "Replace this occurrence? [Yes No Cancel All]");
  EXPECT_EQ(SideText(view, fsLeft).substr(0, 16), "a.b.Z.Y.a.b.a.b.");
  // All replaces the rest.
  Asked.clear();
  MoveTo(l, 0);
  Reply(mrAll);
  view->FindFrame->Process(true);
  Settle(view);
  EXPECT_EQ(SideText(view, fsLeft).substr(0, 16), "a.Y.Z.Y.a.Y.a.Y.");
  view->FindFrame->AutoCloseEdit->SetChecked2(false);
  GetInstance<THexFindState>(*StateManager).SetBools(THexFindState::ipAutoClose, false);
}

TEST_F(ViewHexFindTest, TheBarsFieldsSidesAndKeys)
{
  // The right file has 4 more bytes at 16: the left side has gaps there.
  std::string left = Counting(64);
  std::string right = left;
  right.insert(16, "\x7E\x7E\x7E\x7E");
  TCountedHexView* view = Open16(left, right);
  ASSERT_NE(view, nullptr);
  THexFindFrame* bar = view->FindFrame;
  THexEditor* l = view->ActivateEditor(fsLeft);
  // Selected indexes 15 to 22 hold, on the left, bytes 15 and the gap of
  // four, then 16 to 18: the field takes 0F 10 11 12 (gaps left out), and
  // trimmed ends: 16..19 on the left give 10 11 12 13 minus nothing.
  MoveTo(l, 16);
  l->CmdMoveToByte(23, {TUiHexEditor::mfSelect});
  FvProcess();
  ASSERT_TRUE(l->SelExists());
  bar->ShowNew(false);
  FvProcess();
  EXPECT_EQ(bar->FindBytesEdit->GetBytes(), (TVtBytes{0x10, 0x11, 0x12}));
  EXPECT_TRUE(bar->FindBytesEdit->Focused());

  // The sides list by what may be edited.
  const auto entries = [bar] {
    std::vector<std::string> items;
    for (int i = 0; i < bar->SidesEdit->Items().Count(); ++i) items.push_back(bar->SidesEdit->Items().Strings(i));
    return items;
  };
  if (!bar->AdvancedBtn->Checked()) bar->AdvancedBtn->Click();
  bar->SetReplace(true, false);
  view->EnableControls();
  EXPECT_EQ(entries(), (std::vector<std::string>{"Current (Left)", "Both", "Left", "Right"}));
  view->GetSession()->SetNoEdit(fsRight, true);
  view->EnableControls();
  EXPECT_TRUE(bar->ReplaceMode());
  EXPECT_EQ(entries(), (std::vector<std::string>{"Left"}));
  view->GetSession()->SetNoEdit(fsLeft, true);
  view->EnableControls();
  EXPECT_FALSE(bar->ReplaceMode());
  bar->ShowNew(true);
  EXPECT_FALSE(bar->ReplaceMode());
  EXPECT_FALSE(bar->ReplaceBytesEdit->Visible());
  // Alt+Ctrl+A does nothing outside replace mode.
  EXPECT_FALSE(bar->IsShortcut(bar->FindBytesEdit, 'A', TShiftState{ssAlt, ssCtrl}));
  view->GetSession()->SetNoEdit(fsLeft, false);
  view->GetSession()->SetNoEdit(fsRight, false);
  view->EnableControls();

  // Alt+Ctrl+C and P toggle their buttons from inside the bar.
  const bool caseBefore = bar->CaseSensitiveBtn->Checked();
  EXPECT_TRUE(bar->IsShortcut(bar->FindBytesEdit, 'C', TShiftState{ssAlt, ssCtrl}));
  EXPECT_NE(bar->CaseSensitiveBtn->Checked(), caseBefore);
  bar->CaseSensitiveBtn->Click();

  // A failed search tints the field; an edit of it brings the colour back.
  SetBar(view, Bytes("\x01\x02\x03\x04\x05"), hfsLeft, true, false);
  Request(view, true);
  EXPECT_FALSE(bar->Success());
  EXPECT_EQ(bar->FindBytesEdit->Color(), clFindFail);
  LclTestShot(*bar->Widget(), "find-bar-failed");
  bar->FindBytesEdit->CmdInsert(TUiHexEditor::ikByte, u'A');
  FvProcess();
  EXPECT_NE(bar->FindBytesEdit->Color(), clFindFail);

  // The histories: the searched patterns on top, as hex text.
  EXPECT_EQ(GetInstance<THexFindState>(*StateManager).FindItems().Strings(0), "0102030405");

  // Escape hides the bar and puts the focus back into the current editor.
  bar->FindBytesEdit->SetFocus();
  FvProcess();
  EXPECT_TRUE(view->IsShortcut(VK_ESCAPE, {}));
  FvProcess();
  EXPECT_FALSE(bar->Visible());
  EXPECT_TRUE(view->GetEditor(view->CurSide)->Focused());
}

TEST_F(ViewHexFindTest, NothingToSearchBeepsWithoutAJob)
{
  TCountedHexView* view = Open16(Counting(64), Counting(64));
  ASSERT_NE(view, nullptr);
  view->ActivateEditor(fsLeft);
  view->FindFrame->ShowNew(true);
  // Replace mode limited to the current side, which may not be edited.
  SetBar(view, TVtBytes{0x01}, hfsCur, true, false, TVtBytes{0x02});
  view->GetSession()->SetNoEdit(fsLeft, true);
  view->FindFrame->Enable(fsLeft, {fsRight});
  THexFindState& state = GetInstance<THexFindState>(*StateManager);
  state.SetBools(THexFindState::ipCurSideOnly, true);
  view->FindFrameProcess(nullptr, true, true, true, true, false);
  EXPECT_EQ(JobsDialogOf(view), nullptr);
  EXPECT_TRUE(view->Find.Sides.Empty());
  view->GetSession()->SetNoEdit(fsLeft, false);
}

TEST_F(ViewHexFindTest, Screenshots)
{
  TFvShots shots;
  TCountedHexView* view = Open16(Counting(512), Counting(512));
  ASSERT_NE(view, nullptr);
  view->GetForm()->SetBounds(40, 40, 1000, 420);
  FvProcess();
  THexFindFrame* bar = view->FindFrame;
  view->ActivateEditor(fsLeft);
  bar->ShowNew(false);
  if (bar->AdvancedBtn->Checked()) bar->AdvancedBtn->Click();
  bar->FindBytesEdit->SetBytes({0x41, 0x42, 0x43});
  FvProcess(40);
  LclTestShot(*bar->Widget(), "find-bar-find");
  bar->ShowNew(true);
  bar->FindBytesEdit->SetBytes({0x41, 0x42, 0x43});
  bar->ReplaceBytesEdit->SetBytes({0x0D, 0x0A});
  FvProcess(40);
  LclTestShot(*bar->Widget(), "find-bar-replace");
  bar->AdvancedBtn->Click();
  FvProcess(40);
  LclTestShot(*bar->Widget(), "find-bar-advanced");
  for (const bool dark : {false, true}) {
    FvSetAppearance(*shots.Images, dark);
    FvProcess(60);
    const QString path = shots.Folder + (dark ? "/find-bar-in-view-dark.png" : "/find-bar-in-view-light.png");
    EXPECT_TRUE(view->GetForm()->Widget()->grab().toImage().save(path)) << path.toStdString();
  }
  FvSetAppearance(*shots.Images, false);
}

namespace {

// Counts the paint events of a widget.
class TPaintCounter : public QObject {
public:
  using QObject::QObject;
  int Paints = 0;

protected:
  bool eventFilter(QObject* /*Watched*/, QEvent* Event) override
  {
    if (Event->type() == QEvent::Paint) ++Paints;
    return false;
  }
};

// A sparse file of Size zero bytes.
std::string SparseFile(const std::string& Path, std::int64_t Size)
{
  const int fd = ::open(Path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  EXPECT_GE(fd, 0) << Path;
  if (fd >= 0) {
    EXPECT_EQ(::ftruncate(fd, Size), 0);
    ::close(fd);
  }
  return Path;
}

}  // namespace

// A search over a 1 GiB pair holds the session lock a slice at a time: the
// editors paint while it runs (a timer asks them to), and Cancel in the busy
// dialog ends the job, which leaves the view enabled and the caret alone.
TEST_F(ViewHexFindTest, ALongSearchPaintsAndCancels)
{
  constexpr std::int64_t size = std::int64_t{1} << 30;
  TCountedHexView* view = NewHexView(1200);
  ASSERT_NE(view, nullptr);
  const auto loadStart = std::chrono::steady_clock::now();
  const std::string leftPath = SparseFile(Files.File("a.bin"), size);
  {
    // "ZQ" 100 bytes before the end of the left file.
    const int fd = ::open(leftPath.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, "ZQ", 2, size - 100), 2);
    ::close(fd);
  }
  LoadHex(view, {{fsLeft, leftPath}, {fsRight, SparseFile(Files.File("b.bin"), size)}});
  RecordProperty("LoadMs", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - loadStart)
                               .count()));
  ASSERT_EQ(view->GetSession()->GetCon(fsLeft)->Count(), size);
  THexEditor* l = view->ActivateEditor(fsLeft);
  MoveTo(l, 0);
  view->FindFrame->ShowNew(false);
  // Zeros then Z: every byte could start it, so every position is tried.
  TVtBytes pattern(16, 0x00);
  pattern.back() = 0x5A;
  SetBar(view, pattern, hfsBoth, true, false);

  auto* counter = new TPaintCounter(l->Body().Widget());
  l->Body().Widget()->installEventFilter(counter);
  TJobsCancelDialog* shown = nullptr;
  Answers.Add("TJobsCancelDialog", mrNone, [&](TCustomForm& W) { shown = dynamic_cast<TJobsCancelDialog*>(&W); });
  view->FindFrame->ProcessEx(true, false, false);
  ASSERT_NE(JobsDialogOf(view), nullptr);
  ASSERT_TRUE(FvUntil([&] { return shown != nullptr; }));
  // The editors repaint while the job runs.
  const int before = counter->Paints;
  for (int i = 0; i < 10; ++i) {
    l->InvalidateBody();
    FvProcess(30);
  }
  EXPECT_GT(counter->Paints, before);
  EXPECT_NE(JobsDialogOf(view), nullptr) << "the search ended before it was cancelled";
  const auto cancelled = std::chrono::steady_clock::now();
  shown->CancelBtn->Click();
  EXPECT_TRUE(FvUntil([&] { return JobsDialogOf(view) == nullptr; }));
  RecordProperty("CancelMs", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - cancelled)
                                 .count()));
  FvProcess();
  EXPECT_FALSE(view->GetSession()->Disabled());
  EXPECT_EQ(l->CurPos().Byte, 0);
  EXPECT_FALSE(l->SelExists());
  l->Body().Widget()->removeEventFilter(counter);
  delete counter;

  // The whole pair searched through: rows without a byte a match could
  // start with are passed over a block at a time, and the one match near
  // the end is found; a pattern that is nowhere is not.
  THexSession& session = *view->GetSession();
  THexFind find;
  find.FindBytes = Bytes("ZQ");
  const auto searchStart = std::chrono::steady_clock::now();
  THexSearch search(session, find, true, 0, fsLeft, view->RowBytes);
  TFile2Side side = fsLeft;
  std::int64_t pos = 0;
  bool wrapped = false;
  EXPECT_EQ(search.Find(side, pos, wrapped), 2);
  EXPECT_EQ(side, fsLeft);
  session.Lock();
  EXPECT_EQ(session.GetConIndex(fsLeft, pos), size - 100);
  session.Unlock();
  find.FindBytes = Bytes("ZZ");
  side = fsLeft;
  pos = 0;
  wrapped = false;
  EXPECT_EQ(search.Find(side, pos, wrapped), 0);
  // Going back from the last position: through every stretch to the start.
  const std::int64_t lastPos = session.GetCount() - 1;
  THexSearch back(session, find, false, lastPos, fsRight, view->RowBytes);
  side = fsRight;
  pos = lastPos;
  wrapped = false;
  EXPECT_EQ(back.Find(side, pos, wrapped), 0);
  find.FindBytes = Bytes("zq");
  side = fsRight;
  pos = lastPos;
  EXPECT_EQ(back.Find(side, pos, wrapped), 2);
  EXPECT_EQ(side, fsLeft);
  RecordProperty("SearchMs", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - searchStart)
                                 .count()));
}
