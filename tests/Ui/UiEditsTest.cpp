// Fields load silently and fire once for the firing operations and per
// keystroke; clipped fields show their whole text as a hint; labels hide
// accelerator marks, colour, shorten paths and wrap at their designed width;
// group boxes move their children up after loading; bevels know when they
// are opaque.
#include "UiEdits.h"

#include "LclBitmaps.h"
#include "LclGraphics.h"
#include "LclMessages.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "UiHints.h"
#include "UiText.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace {

// GoogleTest builds a new fixture object for each test, so Fired starts at 0 and the window starts
// without the controls of the test before. Controls made in a test belong to that window, and a
// loop that reuses it has to delete them itself.
class UiEditsTest : public TLclWindowTest {
protected:
  UiEditsTest() : TLclWindowTest(420, 260) {}

public:
  // Count has to be public: a test body is a class derived from this one, and C++ does not let it
  // form &UiEditsTest::Count from a protected member.
  void Count(void* /*Sender*/) { ++Fired; }
  int Fired = 0;
};

// ---------------------------------------------------------------------------
// Fields

struct TFieldCase {
  // One row of the table. Act gets both pointers, but just the one chosen by Memo is set, the
  // other is null, so an action must use the pointer of its own kind.
  const char* Name;
  bool Memo;
  std::string Start;
  int SelStart;
  int SelLength;
  bool Focus;
  std::function<void(UiEditsTest&, TUiEdit*, TUiMemo*)> Act;
  // Counts the OnChange calls made by Act alone; the loop sets the counter to 0 right before it.
  int Fired;
  std::string Text;
  // When checked, the selection must be empty as well.
  int Caret;  // -1: not checked
};

TEST_F(UiEditsTest, FieldsFireOnlyForFiringOperationsAndTyping)
{
  // Sends the characters one key at a time, so "cde" counts as three changes while ChangeText with
  // a whole text counts as one. The captured pointer refers to a string literal, which outlives
  // the stored function.
  const auto type = [](const char* Keys) {
    return [Keys](UiEditsTest&, TUiEdit* E, TUiMemo* M) {
      QTest::keyClicks(E ? E->Handle() : M->Handle(), Keys);
    };
  };
  // In "abcd" a start of 1 and a length of 2 select "bc". "X" replaces it to give "aXd" with the
  // caret at 2. "()" would leave the caret at 3, and the offset -1 puts it back to 2, between the
  // brackets. Without the focus the selection is not used: the text is appended, giving "abcdX"
  // and caret 5.
  const std::vector<TFieldCase> cases = {
      {"SetText with another text", false, "abc", 0, 0, false,
       [](UiEditsTest&, TUiEdit* E, TUiMemo*) { E->SetText("other"); }, 0, "other", -1},
      {"ChangeText same text not forced", false, "abc", 0, 0, false,
       [](UiEditsTest&, TUiEdit* E, TUiMemo*) { E->ChangeText("abc", false); }, 0, "abc", -1},
      {"ChangeText same text forced", false, "abc", 0, 0, false,
       [](UiEditsTest&, TUiEdit* E, TUiMemo*) { E->ChangeText("abc", true); }, 1, "abc", -1},
      {"ChangeText another text", false, "abc", 0, 0, false,
       [](UiEditsTest&, TUiEdit* E, TUiMemo*) { E->ChangeText("xyz"); }, 1, "xyz", -1},
      {"typing", false, "ab", 2, 0, true, type("cde"), 3, "abcde", 5},
      {"ChangeSelText over a selection", false, "abcd", 1, 2, true,
       [](UiEditsTest&, TUiEdit* E, TUiMemo*) { E->ChangeSelText("X"); }, 1, "aXd", 2},
      {"ChangeSelText with an offset", false, "abcd", 1, 2, true,
       [](UiEditsTest&, TUiEdit* E, TUiMemo*) { E->ChangeSelText("()", -1); }, 1, "a()d", 2},
      {"ChangeSelText on an unfocused edit", false, "abcd", 1, 2, false,
       [](UiEditsTest&, TUiEdit* E, TUiMemo*) { E->ChangeSelText("X"); }, 1, "abcdX", 5},
      {"memo SetText", true, "abc", 0, 0, false,
       [](UiEditsTest&, TUiEdit*, TUiMemo* M) { M->SetText("one\ntwo"); }, 0, "one\ntwo", -1},
      {"memo ChangeText same text not forced", true, "abc", 0, 0, false,
       [](UiEditsTest&, TUiEdit*, TUiMemo* M) { M->ChangeText("abc"); }, 0, "abc", -1},
      {"memo ChangeText forced", true, "abc", 0, 0, false,
       [](UiEditsTest&, TUiEdit*, TUiMemo* M) { M->ChangeText("abc", true); }, 1, "abc", -1},
      {"memo typing", true, "ab", 2, 0, true, type("cd"), 2, "abcd", 4},
      {"memo ChangeSelText over a selection", true, "abcd", 1, 2, true,
       [](UiEditsTest&, TUiEdit*, TUiMemo* M) { M->ChangeSelText("X"); }, 1, "aXd", 2},
      {"memo ChangeSelText unfocused appends", true, "abcd", 1, 2, false,
       [](UiEditsTest&, TUiEdit*, TUiMemo* M) { M->ChangeSelText("X"); }, 1, "abcdX", 5},
  };
  // Each round builds its field anew and then deletes the window's controls, taking the first
  // until none is left, so no focus, selection or handler passes from one row to the next.
  for (const TFieldCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TUiEdit* edit = nullptr;
    TUiMemo* memo = nullptr;
    TWinControl* field = nullptr;
    Make<TEdit>(10, 200, 100, 24)->SetFocus();  // another control holds the focus
    if (c.Memo) {
      memo = Make<TUiMemo>(10, 10, 200, 80);
      // The start text goes in before the handler is attached, so preparing the field cannot count
      // as a change.
      memo->SetText(c.Start);
      memo->OnChange = VtMethod<&UiEditsTest::Count>(this);
      field = memo;
    } else {
      edit = Make<TUiEdit>(10, 10, 200, 24);
      edit->SetText(c.Start);
      edit->OnChange = VtMethod<&UiEditsTest::Count>(this);
      field = edit;
    }
    // Focus comes before the selection, so that anything focusing does to the selection is
    // overwritten by the values of the row.
    if (c.Focus) field->SetFocus();
    if (edit) {
      edit->SetSelStart(c.SelStart);
      edit->SetSelLength(c.SelLength);
    } else {
      memo->SetSelStart(c.SelStart);
      memo->SetSelLength(c.SelLength);
    }
    // Checks the precondition: the ChangeSelText rows depend on whether the field really has the
    // focus.
    EXPECT_EQ(field->Focused(), c.Focus);
    // Drops whatever focusing and selecting may have counted, leaving only the calls made by Act.
    Fired = 0;
    c.Act(*this, edit, memo);
    EXPECT_EQ(Fired, c.Fired);
    EXPECT_EQ(field->Text(), c.Text);
    if (c.Caret >= 0) {
      EXPECT_EQ(edit ? edit->SelStart() : memo->SelStart(), c.Caret);
      EXPECT_EQ(edit ? edit->SelLength() : memo->SelLength(), 0);
    }
    while (Window->ControlCount() > 0) delete Window->Controls(0);
  }
}

// SetText must give no call and ChangeText one, so a total of 1 shows both that the setter was
// silent and that it did not lose the handler. The comparison at the end shows it is the same
// method on the same object.
TEST_F(UiEditsTest, SilentSetterKeepsTheHandler)
{
  auto* edit = Make<TUiEdit>(10, 10, 200, 24);
  edit->OnChange = VtMethod<&UiEditsTest::Count>(this);
  edit->SetText("one");
  edit->ChangeText("two");
  EXPECT_EQ(Fired, 1);  // the handler came back after the silent set
  EXPECT_EQ(edit->OnChange, VtMethod<&UiEditsTest::Count>(this));
}

TEST_F(UiEditsTest, MemoCtrlASelectsAll)
{
  auto* memo = Make<TUiMemo>(10, 10, 200, 80);
  memo->SetText("one\ntwo");
  memo->SetFocus();
  // KeyDown takes the key by reference and sets it to 0 once it has used it, so the key must be
  // loaded again before the second call.
  std::uint16_t key = 'A';
  memo->KeyDown(key, TShiftState{ssCtrl});
  EXPECT_EQ(key, 0);
  // Three letters, one line break and three letters: the break counts as one character.
  EXPECT_EQ(memo->SelLength(), 7);
  key = 'A';
  // With Shift added the combination is not taken, which shows in the key keeping its value.
  memo->SetSelStart(0);
  memo->KeyDown(key, TShiftState{ssCtrl, ssShift});  // not exactly Ctrl
  EXPECT_EQ(key, 'A');
}

// Only the placeholder is asserted here. The filled field, the memo and the label are there for
// the picture, which shows them side by side.
TEST_F(UiEditsTest, PlaceholderAndShot)
{
  auto* empty = Make<TUiEdit>(10, 10, 200, 24);
  empty->SetEmptyText("Search");
  EXPECT_EQ(empty->TextHint(), "Search");
  auto* filled = Make<TUiEdit>(10, 44, 200, 24);
  filled->SetText("C:\\Projects\\Duvessa");
  auto* memo = Make<TUiMemo>(10, 78, 200, 70);
  memo->SetText("first line\nsecond line");
  auto* label = Make<TUiLabel>(220, 14, 180, 20);
  label->SetCaption("&File name:");
  LclTestShot(*Window->Handle(), "fields");
}

// Whether the field shows a pixel of the link colour (the pre title's).
bool ShowsLinkColour(TWinControl& Field)
{
  // Grabbing renders the widget into a pixmap, so the check sees what the field really paints and
  // not just the state it reports.
  const QImage shot = Field.Handle()->grab().toImage();
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      // The limits leave room for blended edges of letters. Pure blue (0, 0, 255) passes, white
      // fails on its red and green, and black fails on its blue.
      if (c.blue() > 150 && c.red() < 60 && c.green() < 110) return true;
    }
  return false;
}

// Follows one field through its states: a plain value needs no special drawing, a pre title brings
// it, focus hides it, typing ends it, and the next SetText brings it back.
TEST_F(UiEditsTest, PresentedValueStandsOverAnUnfocusedField)
{
  auto* other = Make<TEdit>(10, 200, 100, 24);
  auto* edit = Make<TUiEdit>(10, 10, 240, 24);
  edit->SetText("C:\\Left");
  EXPECT_FALSE(edit->NeedsDrawEditText());
  edit->SetPreTitle("Folder: ");
  EXPECT_TRUE(edit->NeedsDrawEditText());
  // The focus is moved away explicitly, because the presented value is painted only while the
  // field does not have it.
  other->SetFocus();
  EXPECT_TRUE(ShowsLinkColour(*edit));
  LclTestShot(*Window->Handle(), "field-pre-title");

  edit->SetFocus();  // while editing the plain text shows
  EXPECT_FALSE(ShowsLinkColour(*edit));
  QTest::keyClicks(edit->Handle(), "x");
  EXPECT_FALSE(edit->NeedsDrawEditText());  // a typed value is not the one code set
  other->SetFocus();
  EXPECT_FALSE(ShowsLinkColour(*edit));
  // The pre title was never cleared, so setting a text from code is enough to present the value
  // again.
  edit->SetText("C:\\Right");
  EXPECT_TRUE(ShowsLinkColour(*edit));
}

// ---------------------------------------------------------------------------
// Full-text hint

struct THintCase {
  // One row of inputs for a single edit that is reused. OwnHint is the hint set on the control
  // itself, and Title, when not empty, is measured and shown in place of Text.
  const char* Name;
  std::string PreTitle;
  std::string Text;
  std::string OwnHint;
  bool Images;
  bool Focused;
  std::string Shown;  // empty: no full-text hint
  std::string Title = "";
};

// Calls CMHintShow directly with a hand-made THintInfo, so no mouse movement or hint delay is
// involved. The answer is read back from the fields that the edit changed in the record.
TEST_F(UiEditsTest, FullTextHint)
{
  auto* other = Make<TEdit>(10, 200, 100, 24);
  auto* edit = Make<TUiEdit>(10, 10, 160, 24);
  TCustomImageList images(nullptr);
  images.SetWidth(16);
  images.SetHeight(16);
  // A text just narrower than the client: fits alone, not beside an image.
  std::string tight = "m";
  while (UiTextWidth(edit->Font(), tight + "m") < edit->ClientWidth()) tight += "m";
  const std::string longText = "a rather long value that cannot fit the field";
  // The tight text is the row of "m" that stays under the client width while one more would not.
  // It needs no hint alone, but with the 16 pixel image beside it the same text is cut and must be
  // shown. In the last row the value "v" would fit; the long title in its place is what calls for
  // the hint.
  const std::vector<THintCase> cases = {
      {"fitting text", "", "short", "", false, false, ""},
      {"empty", "", "", "", false, false, ""},
      {"pre title and long text, unfocused", "Left: ", longText, "", false, false, "Left: " + longText},
      {"pre title and long text, focused", "Left: ", longText, "", false, true, "Left: " + longText},
      {"own hint wins", "", longText, "Mine", false, false, ""},
      {"tight text fits without the image", "", tight, "", false, false, ""},
      {"tight text beside the image", "", tight, "", true, false, tight},
      {"a short title stands for a long value", "", longText, "", false, false, "", "Title"},
      {"pre title and a long title", "Left: ", "v", "", false, false, "Left: " + longText, longText},
  };
  for (const THintCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Every property is set in each round, including the empty ones, since the edit still holds
    // the values of the row before.
    edit->SetPreTitle(c.PreTitle);
    edit->SetTitle(c.Title);
    edit->SetText(c.Text);
    edit->SetHint(c.OwnHint);
    edit->SetImages(c.Images ? &images : nullptr);
    (c.Focused ? static_cast<TWinControl*>(edit) : other)->SetFocus();
    THintInfo info;
    info.HintControl = edit;
    info.HintStr = c.OwnHint;
    TCMHintShow message;
    message.HintInfo = &info;
    edit->CMHintShow(message);
    // A hint of the control's own must come through unchanged, so the checks of place and window
    // below do not apply to it.
    if (!c.OwnHint.empty()) {
      EXPECT_EQ(info.HintStr, c.OwnHint);
      continue;
    }
    EXPECT_EQ(info.HintStr, c.Shown);
    if (c.Shown.empty()) continue;
    // While editing, the hint stands below the field, at (0, 24) for a height of 24, so it does
    // not cover the text being typed. Otherwise it lies over the field from its top left corner,
    // in the ellipsis window and with a timeout of 4000.
    if (c.Focused) {
      EXPECT_EQ(info.HintPos, edit->ClientToScreen(Point(0, edit->Height())));
      EXPECT_EQ(info.HideTimeout, 0);
      EXPECT_EQ(info.HintWindowClass, nullptr);
    } else {
      EXPECT_EQ(info.HintPos, edit->ClientToScreen(Point(0, 0)));
      EXPECT_EQ(info.HideTimeout, 4000);
      EXPECT_EQ(info.HintWindowClass, &UiNewEllipsisHintWindow);
    }
  }
  // The list is a local and dies at the end of this test, before the edit that the window keeps,
  // so the edit lets go of it first.
  edit->SetImages(nullptr);
}

// The list is deleted while the edit still refers to it. The edit must then answer null, and
// measuring a text must not reach for the old list.
TEST_F(UiEditsTest, FreedImageListLeavesTheEdit)
{
  auto* edit = Make<TUiEdit>(10, 10, 160, 24);
  auto* images = new TCustomImageList(nullptr);
  edit->SetImages(images);
  delete images;
  EXPECT_EQ(edit->Images(), nullptr);
  // Eighty letters in 160 pixels would have two pixels each, so the text is cut and a hint is due.
  edit->SetText(std::string(80, 'x'));
  THintInfo info;
  TCMHintShow message;
  message.HintInfo = &info;
  edit->CMHintShow(message);  // measures without the freed list
  EXPECT_FALSE(info.HintStr.empty());
}

// ---------------------------------------------------------------------------
// Labels

TEST_F(UiEditsTest, LabelCaptionsHaveNoAcceleratorMarks)
{
  // A single "&" is dropped and a pair becomes one real "&", so "Save &&Close" is stored as "Save
  // &Close".
  const struct {
    std::string Given, Shown;
  } cases[] = {{"&File", "File"}, {"Save &&Close", "Save &Close"}, {"&&", "&"}, {"plain", "plain"}};
  auto* label = Make<TUiLabel>(10, 10, 100, 20);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Given);
    label->SetCaption(c.Given);
    EXPECT_EQ(label->Caption(), c.Shown);
    EXPECT_EQ(label->GetLabelText(), c.Shown);
  }
  // A "&" left in the caption is drawn as a letter, not as a mark.
  EXPECT_FALSE(label->ShowAccelChar());
}

// InitCanvasFont is run on the canvas of a scratch bitmap, so the font a label would draw with can
// be read without painting it.
TEST_F(UiEditsTest, LabelFontColourAndStyle)
{
  const struct {
    const char* Name;
    TStyleElements Elements;
    TColor Expected;
  } cases[] = {
      {"default elements keep the font colour", TStyleElements{seFont, seClient, seBorder}, clBlue},
      {"without seFont the override applies", TStyleElements{seClient, seBorder}, clRed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* label = Make<TUiLabel>(10, 10, 100, 20);
    label->Font().SetColor(clBlue);
    // Both colours are set in each round: blue on the font, red as the override. Only the style
    // elements decide which of them reaches the canvas.
    label->SetFontColor(clRed);
    label->SetStyleElements(c.Elements);
    TBitmap bitmap;
    label->InitCanvasFont(bitmap.Canvas());
    EXPECT_EQ(bitmap.Canvas().Font().Color(), c.Expected);
  }
  auto* title = Make<TUiLabel>(10, 40, 100, 20);
  title->SetCaption("Heading");
  // Taken before the title font is switched on, as the measure to compare the wider label with.
  const int plainWidth = title->Width();
  title->SetUseTitleFont(true);
  title->SetFontSize(4);
  title->SetFontStyle(TFontStyles{fsItalic});
  TBitmap bitmap;
  title->InitCanvasFont(bitmap.Canvas());
  EXPECT_TRUE(bitmap.Canvas().Font().Style().Contains(fsBold));
  // Italic is added to the bold of the title font and does not replace it.
  EXPECT_TRUE(bitmap.Canvas().Font().Style().Contains(fsItalic));
  EXPECT_GT(title->Width(), plainWidth);  // measured in the larger bold font

  // The labels from here to the path are not asserted; they show the colour, "&" and shortening
  // rules in the picture.
  auto* red = Make<TUiLabel>(10, 80, 200, 20);
  red->SetCaption("Red without seFont");
  red->SetFontColor(clRed);
  red->SetStyleElements(TStyleElements{seClient, seBorder});
  auto* own = Make<TUiLabel>(10, 110, 200, 20);
  own->SetCaption("Own colour with seFont");
  own->SetFontColor(clRed);
  auto* amp = Make<TUiLabel>(10, 140, 200, 20);
  amp->SetCaption("Save && &Close");
  auto* path = Make<TUiLabel>(10, 170, 160, 20);
  path->SetAutoSize(false);
  path->SetBounds(10, 170, 160, 20);
  path->MinimizeName("/home/someone/projects/duvessa/source/controls/UiEdits.cpp");
  // The toolbar look measures in the toolbar text style.
  auto* toolbar = Make<TUiLabel>(10, 200, 200, 20);
  toolbar->SetCaption("&Toolbar text");
  toolbar->SetUseToolbarFont(true);
  // The expected size is measured without the "&", because the caption drops the mark before the
  // label measures itself.
  const TSize extent = UiGetToolbarTextExtent("Toolbar text");
  EXPECT_EQ(toolbar->Width(), extent.cx);
  EXPECT_EQ(toolbar->Height(), extent.cy);
  LclTestShot(*Window->Handle(), "labels");
}

TEST_F(UiEditsTest, LabelMinimizeName)
{
  const std::string path = "/home/someone/projects/duvessa/source/controls/a rather long name.txt";
  auto* label = Make<TUiLabel>(10, 10, 120, 20);
  // With automatic sizing on, the width could follow the caption, and there would be no fixed
  // width to shorten the path to.
  label->SetAutoSize(false);
  label->SetBounds(10, 10, 120, 20);
  label->MinimizeName(path);
  const std::string narrow = label->Caption();
  EXPECT_NE(narrow, path);
  EXPECT_FALSE(narrow.empty());
  EXPECT_EQ(label->Hint(), path);

  // Widening from 120 to 300 must give a longer caption. That works only if the resize starts
  // again from the full path, as the characters cut from the narrow caption cannot be regained
  // from it.
  label->SetBounds(10, 10, 300, 20);
  label->MinimizeNameResize();
  EXPECT_GT(label->Caption().size(), narrow.size());
  EXPECT_EQ(label->Hint(), path);

  // A path that fits is shown whole, and the hint left by the longer path has to be cleared.
  label->MinimizeName("/tmp/a");
  EXPECT_EQ(label->Caption(), "/tmp/a");
  EXPECT_EQ(label->Hint(), "");

  label->MinimizeName("");
  EXPECT_EQ(label->Caption(), "");
  EXPECT_EQ(label->Hint(), "");
}

TEST_F(UiEditsTest, WordWrappedAutoSizeLabelWrapsAtItsDesignedWidth)
{
  // Made by hand because loading must begin before the parent and the properties are set. Loaded
  // then takes the width of 120 as the designed one.
  auto* label = new TUiLabel(Window.get());
  label->BeginLoading();
  label->SetParent(Window.get());
  label->SetWordWrap(true);
  label->SetAutoSize(true);
  label->SetBounds(10, 10, 120, 20);
  label->SetCaption("a caption of several words that needs more than one line at this width");
  label->Loaded();
  EXPECT_EQ(label->Constraints().MaxWidth(), 120);
  EXPECT_LE(label->Width(), 120);
  const int oneLine = UiTextHeight(label->Font());
  // More than two line heights shows that the text really wrapped, while the width stayed within
  // 120.
  EXPECT_GT(label->Height(), oneLine * 2);
  EXPECT_TRUE(label->IsWidthStored());

  // The wrapping width follows SetWidth while it still equals the old one.
  label->SetWidth(200);
  EXPECT_EQ(label->Constraints().MaxWidth(), 200);
}

// ---------------------------------------------------------------------------
// Group box and bevel

TEST_F(UiEditsTest, GroupBoxMovesItsChildrenUpAfterLoading)
{
  // The shift is 5 minus the smallest top, so the topmost child ends at 5: with 20, 44 and 70 it
  // is -15. A smallest top of -10 counts as 0, so the shift is +5 and gives -5 and 35.
  const struct {
    const char* Name;
    std::vector<int> Tops, Loaded;
  } cases[] = {
      {"designed tops", {20, 44, 70}, {5, 29, 55}},
      {"a negative top counts as 0", {-10, 30}, {-5, 35}},
      {"no children", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* box = Make<TUiGroupBox>(10, 10, 300, 200);
    // The children are added between BeginLoading and Loaded, as for a designed box; the move
    // happens in Loaded.
    box->BeginLoading();
    for (int top : c.Tops) LclTestAdd<TEdit>(*box, 10, top, 100, 20);
    box->Loaded();
    std::vector<int> tops;
    for (int i = 0; i < box->ControlCount(); ++i) tops.push_back(box->Controls(i)->Top());
    EXPECT_EQ(tops, c.Loaded);
    delete box;
  }
}

TEST_F(UiEditsTest, BevelOpacity)
{
  // The rows fit a line two pixels thick. A top or bottom line is opaque up to height 2, a side
  // line up to width 2. A box is opaque when one dimension is at most 2, a frame when it is at
  // most 4. The spacer draws nothing and is not opaque even at 1x1.
  const struct {
    TBevelShape Shape;
    int Width, Height;
    bool Opaque;
  } cases[] = {
      {bsTopLine, 100, 2, true},    {bsTopLine, 100, 3, false},  {bsBottomLine, 100, 2, true},
      {bsLeftLine, 2, 50, true},    {bsRightLine, 3, 50, false}, {bsBox, 100, 2, true},
      {bsBox, 100, 3, false},       {bsFrame, 4, 50, true},      {bsFrame, 5, 50, false},
      {bsSpacer, 1, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Shape) << " " << c.Width << "x" << c.Height);
    auto* bevel = Make<TUiBevel>(10, 10, 50, 50);
    bevel->SetShape(c.Shape);
    // The bevel was made at 50x50, so the style must follow the size given here and not the one it
    // started with.
    bevel->SetBounds(10, 10, c.Width, c.Height);
    EXPECT_EQ(bevel->ControlStyle().Contains(csOpaque), c.Opaque);
    delete bevel;
  }
}

}  // namespace
