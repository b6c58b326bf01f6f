/*
 * Edits a TVtCellFmt and its two parsing options through a set of linked controls. Init loads the
 * controls from a format, and GetValue and GetEx build the values back from them, so the controls
 * are the only store in between. User changes go through SomethingChangedClick, which refreshes
 * the enabled state and layout in EnableControls and then notifies the host through OnChange. Init
 * holds FIniting set to keep that path quiet while it loads. IsValid tells whether the
 * one-character edits in use can be stored, and the host should ask it before taking the value.
 */
#include "FrameTableFmt.h"

#include "DlgTableControls.h"
#include "TableFormat.h"
#include "UiButtons.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiPanels.h"
#include "VtScopeGuard.h"
#include "VtSysUtils.h"
#include "VtUtf8.h"

#include <algorithm>
#include <climits>
#include <cstdint>

// Callers tell three results apart: a usable character, true with Ch 0 for an empty text, and
// false for a refused one. "ab" gives 'a', as only the first character counts.
bool TableEditChar(const std::string& Text, char16_t& Ch)
{
  Ch = 0;
  if (Text.empty()) return true;
  const std::u16string wide = VtUtf8ToUtf16(Text);
  if (wide.empty()) return true;
  // Beyond U+FFFF, UTF-16 needs two units: U+1F600 becomes D83D DE00. The first unit lies in the
  // surrogate range, so the text is refused instead of storing D83D alone.
  if (wide[0] >= 0xD800 && wide[0] <= 0xDFFF) return false;
  Ch = wide[0];
  return true;
}

// The inverse of TableEditChar for one character: 0 becomes an empty text, which reads back as 0.
std::string TableCharText(char16_t Ch) { return Ch ? VtUtf16ToUtf8(std::u16string(1, Ch)) : std::string(); }

TUiLabel* TableMakeHintLabel(TComponent* AOwner, TWinControl* AParent, const char* AName)
{
  auto* label = new TUiLabel(AOwner);
  label->SetName(AName);
  label->SetParent(AParent);
  label->SetCaption(VtLoadResString(STableCharTooWide));
  // The colour is the label's own, not the style's.
  label->SetStyleElements({seClient, seBorder});
  label->SetFontColor(clRed);
  label->SetVisible(false);
  return label;
}

namespace {

constexpr int FmtWidth = 329;
// Left edge of the right-hand column: 329 / 2 + 4 = 168. Resize repeats this formula with the
// actual width.
constexpr int FmtRight = FmtWidth / 2 + 4;

// An empty edit counts as valid; GetValue decides what it means.
bool EditCharValid(const TUiEdit* Edit)
{
  char16_t ch;
  return TableEditChar(Edit->Text(), ch);
}

}  // namespace

TTableFmtFrame::TTableFmtFrame(TComponent* AOwner) : TUiFrame(AOwner)
{
  Design([this] {
    SetName("TableFmtFrame");
    SetBounds(0, 0, FmtWidth, 250);
    // One handler serves all controls except DetectEdit, whose handler first resets the kind and
    // then calls this one.
    const TNotifyEvent changed = VtMethod<&TTableFmtFrame::SomethingChangedClick>(this);
    DetectEdit = TableDlgMake<TUiCheckBox>(this, this, "DetectEdit", 8, 8, 150, 19);
    DetectEdit->OnClick = VtMethod<&TTableFmtFrame::DetectClick>(this);
    DelimitedEdit = TableDlgMake<TUiRadioButton>(this, this, "DelimitedEdit", 8, 32, 150, 19);
    DelimitedEdit->OnClick = changed;
    FixedEdit = TableDlgMake<TUiRadioButton>(this, this, "FixedEdit", FmtRight, 32, 150, 19);
    FixedEdit->OnClick = changed;
    KindPanelView = TableDlgMake<TUiActivePanelView>(this, this, "KindPanelView", 0, 56, FmtWidth, 126);
    KindPanelView->SetBevelOuter(bvNone);
    DlmPanel = TableDlgMake<TUiActivePanel>(this, KindPanelView, "DlmPanel", 0, 0, FmtWidth, 126);
    FxdPanel = TableDlgMake<TUiActivePanel>(this, KindPanelView, "FxdPanel", 0, 0, FmtWidth, 48);
    for (TUiActivePanel* panel : {DlmPanel, FxdPanel}) panel->SetBevelOuter(bvNone);

    DlmDelimitersLbl = TableDlgMake<TUiLabel>(this, DlmPanel, "DlmDelimitersLbl", 8, 0, 150, 15);
    const auto box = [&](const char* Name, int Left, int Top, int Width) {
      auto* b = TableDlgMake<TUiCheckBox>(this, DlmPanel, Name, Left, Top, Width, 19);
      b->OnClick = changed;
      return b;
    };
    const auto radio = [&](const char* Name, int Left, int Top, int Width) {
      auto* b = TableDlgMake<TUiRadioButton>(this, DlmPanel, Name, Left, Top, Width, 19);
      b->OnClick = changed;
      return b;
    };
    const auto charEdit = [&](const char* Name, int Left, int Top) {
      auto* e = TableDlgMake<TUiEdit>(this, DlmPanel, Name, Left, Top, 28, 22);
      e->OnChange = changed;
      return e;
    };
    DlmUseCommaEdit = box("DlmUseCommaEdit", 16, 18, 130);
    DlmUseSemicolonEdit = box("DlmUseSemicolonEdit", 16, 38, 130);
    DlmUseSpaceEdit = box("DlmUseSpaceEdit", 16, 58, 130);
    DlmUseTabEdit = box("DlmUseTabEdit", 16, 78, 130);
    DlmUseOtherDelimEdit = box("DlmUseOtherDelimEdit", 16, 98, 64);
    DlmOtherDelimEdit = charEdit("DlmOtherDelimEdit", 84, 96);
    DlmQualifierLbl = TableDlgMake<TUiLabel>(this, DlmPanel, "DlmQualifierLbl", FmtRight, 0, 150, 15);
    DlmUseQuoteEdit = radio("DlmUseQuoteEdit", FmtRight + 8, 18, 130);
    DlmUseApostropheEdit = radio("DlmUseApostropheEdit", FmtRight + 8, 38, 130);
    DlmUseNoneQualifierEdit = radio("DlmUseNoneQualifierEdit", FmtRight + 8, 58, 130);
    DlmUseOtherQualifierEdit = radio("DlmUseOtherQualifierEdit", FmtRight + 8, 78, 64);
    DlmOtherQualifierEdit = charEdit("DlmOtherQualifierEdit", FmtRight + 76, 76);

    FxdWidthsLbl = TableDlgMake<TUiLabel>(this, FxdPanel, "FxdWidthsLbl", 8, 0, FmtWidth - 16, 15);
    FxdWidthsEdit = TableDlgMake<TUiEdit>(this, FxdPanel, "FxdWidthsEdit", 8, 18, FmtWidth - 16, 22);
    FxdWidthsEdit->OnChange = changed;
    FxdWidthsLbl->SetFocusControl(FxdWidthsEdit);

    // The option boxes belong to the frame and not to a panel, so they stay visible for both
    // kinds. The tops given here are provisional; PlaceBelowPanel moves them under the active
    // panel.
    DlmIgnoreMultipleDelimsEdit =
        TableDlgMake<TUiCheckBox>(this, this, "DlmIgnoreMultipleDelimsEdit", 8, 182, FmtWidth - 16, 19);
    DlmIgnoreMultipleDelimsEdit->OnClick = changed;
    DlmTrimWSEdit = TableDlgMake<TUiCheckBox>(this, this, "DlmTrimWSEdit", 8, 204, FmtWidth - 16, 19);
    DlmTrimWSEdit->OnClick = changed;
    CharHintLbl = TableMakeHintLabel(this, this, "CharHintLbl");
    CharHintLbl->SetBounds(8, 228, FmtWidth - 16, 15);
  });
  DetectEdit->SetCaption(VtLoadResString(STableFmtDetect));
  DelimitedEdit->SetCaption(VtLoadResString(STableFmtDelimited));
  FixedEdit->SetCaption(VtLoadResString(STableFmtFixedKind));
  DlmDelimitersLbl->SetCaption(VtLoadResString(STableFmtDelimiters));
  DlmUseCommaEdit->SetCaption(VtLoadResString(STableFmtUseComma));
  DlmUseSemicolonEdit->SetCaption(VtLoadResString(STableFmtUseSemicolon));
  DlmUseSpaceEdit->SetCaption(VtLoadResString(STableFmtUseSpace));
  DlmUseTabEdit->SetCaption(VtLoadResString(STableFmtUseTab));
  DlmUseOtherDelimEdit->SetCaption(VtLoadResString(STableFmtUseOtherDelim));
  DlmQualifierLbl->SetCaption(VtLoadResString(STableFmtQualifier));
  DlmUseQuoteEdit->SetCaption(VtLoadResString(STableFmtUseQuote));
  DlmUseApostropheEdit->SetCaption(VtLoadResString(STableFmtUseApostrophe));
  DlmUseNoneQualifierEdit->SetCaption(VtLoadResString(STableFmtUseNoneQualifier));
  DlmUseOtherQualifierEdit->SetCaption(VtLoadResString(STableFmtUseOtherQualifier));
  DlmIgnoreMultipleDelimsEdit->SetCaption(VtLoadResString(STableFmtIgnoreMultiple));
  DlmTrimWSEdit->SetCaption(VtLoadResString(STableFmtTrimWS));
  FxdWidthsLbl->SetCaption(VtLoadResString(STableFmtWidths));
  // A usable state before any Init: delimited, with the quote as qualifier.
  DelimitedEdit->SetChecked2(true);
  DlmUseQuoteEdit->SetChecked2(true);
  // Must come last, as it touches nearly all the controls. FActive is still null, so this first
  // call also activates a panel and lays out the frame.
  EnableControls();
}

void TTableFmtFrame::Init(const TVtCellFmt& Fmt, const TVtCellFmt& Shown, const TVtCellFmtEx* Ex)
{
  FIniting = true;
  // The flag is cleared on every way out, exceptions included; left set, it would silence all
  // later changes.
  const auto done = VtOnScopeExit([this] { FIniting = false; });
  const bool detect = Fmt.GetIsEmpty();
  // An empty format has nothing to show, so the controls take their state from Shown while Detect
  // stays checked.
  const TVtCellFmt& fmt = detect ? Shown : Fmt;
  // Set before the two kind buttons: if this raises DetectClick, which selects Delimited, the
  // lines below still decide.
  DetectEdit->SetChecked2(detect);
  // The widths alone tell the kind: a format that has any is a fixed one.
  const bool fixed = !fmt.Widths.empty();
  DelimitedEdit->SetChecked2(!fixed);
  FixedEdit->SetChecked2(fixed);
  for (TUiCheckBox* b : {DlmUseCommaEdit, DlmUseSemicolonEdit, DlmUseSpaceEdit, DlmUseTabEdit, DlmUseOtherDelimEdit})
    b->SetChecked2(false);
  // A suggestion for the unchecked case; the loop replaces it when the format has another
  // delimiter.
  DlmOtherDelimEdit->SetText("|");
  // The set is ordered: of several other characters the edit keeps the
  // highest; the rest are not shown (and a save drops them).
  for (const char16_t ch : fmt.Delimiters.Chars()) switch (ch) {
    case u'\t': DlmUseTabEdit->SetChecked2(true); break;
    case u' ': DlmUseSpaceEdit->SetChecked2(true); break;
    case u',': DlmUseCommaEdit->SetChecked2(true); break;
    case u';': DlmUseSemicolonEdit->SetChecked2(true); break;
    default:
      DlmOtherDelimEdit->SetText(TableCharText(ch));
      DlmUseOtherDelimEdit->SetChecked2(true);
      break;
    }
  DlmOtherQualifierEdit->SetText(":");
  DlmUseQuoteEdit->SetChecked2(fmt.Quote == u'"');
  DlmUseApostropheEdit->SetChecked2(fmt.Quote == u'\'');
  DlmUseNoneQualifierEdit->SetChecked2(fmt.Quote == 0);
  // Exactly one of the four qualifier buttons ends up checked, since this covers what the three
  // tests above leave.
  const bool other = fmt.Quote != 0 && fmt.Quote != u'"' && fmt.Quote != u'\'';
  DlmUseOtherQualifierEdit->SetChecked2(other);
  if (other) DlmOtherQualifierEdit->SetText(TableCharText(fmt.Quote));
  std::string widths;
  // Default widths are shown as an empty edit, which GetValue turns back into the defaults. Widths
  // 10 and 20 are shown as "10;20".
  if (fmt.Widths != TableDefaultWidths())
    for (const std::int32_t width : fmt.Widths) widths += (widths.empty() ? "" : ";") + std::to_string(width);
  FxdWidthsEdit->SetText(widths);
  // The boxes are null after RemoveOptions, so each use has to test them.
  if (Ex && DlmIgnoreMultipleDelimsEdit) DlmIgnoreMultipleDelimsEdit->SetChecked2(Ex->DlmIgnoreMultipleDelims);
  if (Ex && DlmTrimWSEdit) DlmTrimWSEdit->SetChecked2(Ex->DlmTrimWS());
  // Called directly, because the change handler returns early while FIniting is set.
  EnableControls();
}

// Fixed fills only the widths and Delimited never does, which is what lets Init recognise the kind
// again.
TVtCellFmt TTableFmtFrame::GetValue() const
{
  TVtCellFmt result;
  if (DetectEdit->Checked()) return result;
  if (FixedEdit->Checked()) {
    std::string text = FxdWidthsEdit->Text();
    std::size_t start = 0;
    // "10; 20;x" is cut at 2 and 6; the last find fails and is capped to the size 8. The next
    // start is 9, which ends the loop, so the result is 10 and 20. The test is <= so that an empty
    // text or a trailing semicolon yields one empty piece, which is dropped like "x".
    while (start <= text.size()) {
      const std::size_t end = std::min(text.find(';', start), text.size());
      std::int64_t width = 0;
      // Parsed in 64 bits so that 3000000000 is read and rejected by the range test, and the cast
      // below can't change a value. A rejected entry is skipped without leaving a gap, so later
      // widths move one column forward.
      if (TryStrToInt64(VtTrimWhitespace(text.substr(start, end - start)), width) && width >= 1 && width <= INT32_MAX)
        result.Widths.push_back(static_cast<std::int32_t>(width));
      start = end + 1;
    }
    if (result.Widths.empty()) result.Widths = TableDefaultWidths();
    return result;
  }
  if (DlmUseTabEdit->Checked()) result.Delimiters.Add(u'\t');
  if (DlmUseSpaceEdit->Checked()) result.Delimiters.Add(u' ');
  if (DlmUseCommaEdit->Checked()) result.Delimiters.Add(u',');
  if (DlmUseSemicolonEdit->Checked()) result.Delimiters.Add(u';');
  char16_t ch = 0;
  // An empty edit is valid but gives 0, which must not become a delimiter.
  if (DlmUseOtherDelimEdit->Checked() && TableEditChar(DlmOtherDelimEdit->Text(), ch) && ch != 0)
    result.Delimiters.Add(ch);
  // Keeps a delimited format from having no delimiter at all, for instance when Other is checked
  // with an empty edit.
  if (result.Delimiters.Count() == 0) result.Delimiters = TableDefaultDelimiters();
  // None assigns nothing, so Quote keeps its initial value. Other with an empty edit assigns 0,
  // which Init shows as None.
  if (DlmUseQuoteEdit->Checked()) result.Quote = u'"';
  else if (DlmUseApostropheEdit->Checked()) result.Quote = u'\'';
  else if (DlmUseOtherQualifierEdit->Checked() && TableEditChar(DlmOtherQualifierEdit->Text(), ch)) result.Quote = ch;
  return result;
}

// Independent of Detect and of the kind. An option whose box was removed keeps its default.
TVtCellFmtEx TTableFmtFrame::GetEx() const
{
  TVtCellFmtEx result;
  if (DlmIgnoreMultipleDelimsEdit) result.DlmIgnoreMultipleDelims = DlmIgnoreMultipleDelimsEdit->Checked();
  if (DlmTrimWSEdit) result.SetDlmTrimWS(DlmTrimWSEdit->Checked());
  return result;
}

bool TTableFmtFrame::IsValid() const
{
  // Neither kind reads the character edits, so a refused character left in them doesn't matter.
  if (DetectEdit->Checked() || FixedEdit->Checked()) return true;
  // An edit counts only while its Other choice is checked; unchecking that choice also clears the
  // refusal.
  return !(DlmUseOtherDelimEdit->Checked() && !EditCharValid(DlmOtherDelimEdit)) &&
         !(DlmUseOtherQualifierEdit->Checked() && !EditCharValid(DlmOtherQualifierEdit));
}

// Derives panel, enabled states and hint from the checked boxes alone, so it may be called at any
// time and repeatedly.
void TTableFmtFrame::EnableControls()
{
  TUiActivePanel* active = FixedEdit->Checked() ? FxdPanel : DlmPanel;
  // Layout is redone only when the panel really changes, not on each keystroke in an edit.
  if (active != FActive) {
    KindPanelView->Activate(active);
    active->SetVisible(true);
    FActive = active;
    PlaceBelowPanel();
  }
  const bool manual = !DetectEdit->Checked();
  DelimitedEdit->SetEnabled(manual);
  FixedEdit->SetEnabled(manual);
  DlmPanel->SetEnabled(manual);
  FxdPanel->SetEnabled(manual);
  // The two character edits are missing from this list because they also depend on their Other
  // button, handled below.
  for (TControl* c : {static_cast<TControl*>(DlmDelimitersLbl), static_cast<TControl*>(DlmUseCommaEdit),
                      static_cast<TControl*>(DlmUseSemicolonEdit), static_cast<TControl*>(DlmUseSpaceEdit),
                      static_cast<TControl*>(DlmUseTabEdit), static_cast<TControl*>(DlmUseOtherDelimEdit),
                      static_cast<TControl*>(DlmQualifierLbl), static_cast<TControl*>(DlmUseQuoteEdit),
                      static_cast<TControl*>(DlmUseApostropheEdit), static_cast<TControl*>(DlmUseNoneQualifierEdit),
                      static_cast<TControl*>(DlmUseOtherQualifierEdit), static_cast<TControl*>(FxdWidthsLbl),
                      static_cast<TControl*>(FxdWidthsEdit)})
    c->SetEnabled(manual);
  DlmOtherDelimEdit->SetEnabled(manual && DlmUseOtherDelimEdit->Checked());
  DlmOtherQualifierEdit->SetEnabled(manual && DlmUseOtherQualifierEdit->Checked());
  // The parsing options stay available with Detect checked, since GetEx reports them in that case
  // too.
  if (DlmIgnoreMultipleDelimsEdit) DlmIgnoreMultipleDelimsEdit->SetEnabled(true);
  if (DlmTrimWSEdit) DlmTrimWSEdit->SetEnabled(true);
  CharHintLbl->SetVisible(!IsValid());
}

// The pointers must be cleared, because the other methods take null to mean that a box is gone.
// Placing again closes the space the boxes took.
void TTableFmtFrame::RemoveOptions()
{
  delete DlmIgnoreMultipleDelimsEdit;
  DlmIgnoreMultipleDelimsEdit = nullptr;
  delete DlmTrimWSEdit;
  DlmTrimWSEdit = nullptr;
  PlaceBelowPanel();
}

// Works from top to bottom, each position building on the one before. With the unscaled design
// sizes, the delimited controls end at 96 + 22 = 118, so the panel gets 126 and the options start
// at 56 + 126 = 182. They land at 182 and 204, the hint at 228, and the frame becomes 228 + 15 + 8
// = 251 high. With fixed widths the panel shrinks to 40 + 8 = 48 and everything moves up by 78.
void TTableFmtFrame::PlaceBelowPanel()
{
  if (!FActive) return;
  int last = 0;
  for (int i = 0; i < FActive->ControlCount(); ++i) {
    const TControl* c = FActive->Controls(i);
    last = std::max(last, c->Top() + c->Height());
  }
  const int gap = ScaleValue(this, 8);
  KindPanelView->SetHeight(last + gap);
  int y = KindPanelView->Top() + KindPanelView->Height();
  // A removed box takes no space, so the next control moves up into its place.
  for (TUiCheckBox* b : {DlmIgnoreMultipleDelimsEdit, DlmTrimWSEdit})
    if (b) {
      b->SetTop(y);
      y += b->Height() + ScaleValue(this, 3);
    }
  CharHintLbl->SetTop(y + ScaleValue(this, 2));
  SetHeight(CharHintLbl->Top() + CharHintLbl->Height() + gap);
}

void TTableFmtFrame::SomethingChangedClick(void* /*Sender*/)
{
  if (FIniting) return;
  EnableControls();
  // Comes after EnableControls so that the host sees the new height and validity;
  // TTableFormatTypeFrame positions its panel from that height.
  if (OnChange) OnChange(this);
}

void TTableFmtFrame::DetectClick(void* Sender)
{
  // Checking Detect returns to the delimited panel. Unchecking it keeps the current kind, so the
  // user continues from what is shown.
  if (DetectEdit->Checked()) {
    DelimitedEdit->SetChecked2(true);
    FixedEdit->SetChecked2(false);
  }
  SomethingChangedClick(Sender);
}

void TTableFmtFrame::Resize()
{
  TUiFrame::Resize();
  // The frame can be resized while the constructor sets its bounds, before any control exists.
  if (!FixedEdit) return;
  const int right = ClientWidth() / 2 + ScaleValue(this, 4);
  const int margin = ScaleValue(this, 8), gap = ScaleValue(this, 4);
  KindPanelView->SetWidth(ClientWidth());
  FixedEdit->SetLeft(right);
  DlmQualifierLbl->SetLeft(right);
  for (TUiRadioButton* b : {DlmUseQuoteEdit, DlmUseApostropheEdit, DlmUseNoneQualifierEdit, DlmUseOtherQualifierEdit})
    b->SetLeft(right + margin);
  // Placed from the actual width of the box beside it, so the edit stays next to it after scaling.
  DlmOtherDelimEdit->SetLeft(DlmUseOtherDelimEdit->Left() + DlmUseOtherDelimEdit->Width() + gap);
  DlmOtherQualifierEdit->SetLeft(DlmUseOtherQualifierEdit->Left() + DlmUseOtherQualifierEdit->Width() + gap);
  // Never below one margin: a client width of 10 would otherwise give 10 - 16 = -6.
  const int wide = std::max(margin, ClientWidth() - 2 * margin);
  FxdWidthsEdit->SetWidth(wide);
  FxdWidthsLbl->SetWidth(wide);
  for (TControl* c : {static_cast<TControl*>(DlmIgnoreMultipleDelimsEdit), static_cast<TControl*>(DlmTrimWSEdit),
                      static_cast<TControl*>(CharHintLbl)})
    if (c) c->SetWidth(wide);
}
