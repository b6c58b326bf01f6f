/*
 * Builds the find and replace bar at the top of a file view, together with the menus of regular
 * expression snippets that can also be inserted into plain edits and memos. Text and options
 * travel from a TFileFindState into the controls (Init), back into it and to storage when a search
 * starts (Apply), and from there into a TFileFind (AssignTo), so AssignTo sees what was last
 * applied, not what is being typed. The bar does not search itself: it hands the request to
 * FProcessHandler and learns the outcome through SetSuccess. The sides passed to Enable decide
 * whether replace mode is granted and which sides are listed.
 */
#include "FrameFileFind.h"

#include "DvImageNames.h"
#include "DvImages.h"
#include "DvMsgDlgs.h"
#include "LclInput.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiMenus.h"
#include "VtBeep.h"
#include "VtCocoaVirtKeys.h"
#include "VtFormat.h"
#include "VtGraphics.h"
#include "VtScopeGuard.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

// One string for all the frames in the process: typing in one bar's find box writes it, and Init
// puts it into the find box of whichever bar opens next.
std::string GSecondarySelection;

// One entry of a helper menu: the text it inserts and where the caret goes,
// counted back from the end of the text; the find menus that list it.
struct TFileFindREItem {
  const char* Name;
  TVtResourceString Caption;
  const char* Text;
  int CaretBack;
  // These two flags filter the find table alone; the replacement menu takes its whole table. With
  // the values below, "()" is left out of the grammar menu and "\xc" out of the find menu.
  bool InFind = true;
  bool InGrammar = true;
};

// An entry's position becomes its menu item tag, so a table must stay below 256 entries or its
// index would run into ReplaceItemTag. Filtered-out entries still use up their index. A CaretBack
// of 1 puts the caret inside the pair, as in "[]" or "()".
constexpr TFileFindREItem FindREItems[] = {
    {"FindTabItem", {"framefilefind.sfindtabitem", "Tab Character (\\t)"}, "\\t", 0},
    {"AnyItem", {"framefilefind.sanyitem", "Any Character (.)"}, ".", 0},
    {"AlphaItem", {"framefilefind.salphaitem", "Any Alphanumeric Character (\\w)"}, "\\w", 0},
    {"NonAlphaItem", {"framefilefind.snonalphaitem", "Any Non-alphanumeric Character (\\W)"}, "\\W", 0},
    {"NumItem", {"framefilefind.snumitem", "Any Numeric Character (\\d)"}, "\\d", 0},
    {"NonNumItem", {"framefilefind.snonnumitem", "Any Non-numeric Character (\\D)"}, "\\D", 0},
    {"WSItem", {"framefilefind.swsitem", "Any Whitespace Character (\\s)"}, "\\s", 0},
    {"CharSetItem", {"framefilefind.scharsetitem", "Character in Set ([])"}, "[]", 1},
    {"NotCharSetItem", {"framefilefind.snotcharsetitem", "Character Not in Set ([^])"}, "[^]", 1},
    {"BeginItem", {"framefilefind.sbeginitem", "Beginning of Line (^)"}, "^", 0},
    {"EndItem", {"framefilefind.senditem", "End of Line ($)"}, "$", 0},
    {"TaggedItem", {"framefilefind.staggeditem", "Tagged Expression (())"}, "()", 1, true, false},
    {"FormFeedItem", {"framefilefind.sformfeeditem", "Form Feed Character (\\xc)"}, "\\xc", 0, false, true},
    {"OrItem", {"framefilefind.soritem", "Or (|)"}, "|", 0},
    {"ZeroOrMoreItem", {"framefilefind.szeroormoreitem", "0 Or More Matches (*)"}, "*", 0},
    {"OneOrMoreItem", {"framefilefind.soneormoreitem", "1 Or More Matches (+)"}, "+", 0},
    {"ZeroOrOneItem", {"framefilefind.szerooroneitem", "0 Or 1 Matches (?)"}, "?", 0},
};

// Kept apart from the find table because its indexes start at 0 again; ReplaceItemTag tells the
// two ranges apart.
constexpr TFileFindREItem ReplaceREItems[] = {
    {"ReplaceTabItem", {"framefilefind.sreplacetabitem", "Tab Character (\\t)"}, "\\t", 0},
    {"FindStrItem", {"framefilefind.sfindstritem", "Find Expression ($0)"}, "$0", 0},
    {"Tagged1Item", {"framefilefind.stagged1item", "Tagged Expression 1 ($1)"}, "$1", 0},
    {"Tagged2Item", {"framefilefind.stagged2item", "Tagged Expression 2 ($2)"}, "$2", 0},
    {"Tagged3Item", {"framefilefind.stagged3item", "Tagged Expression 3 ($3)"}, "$3", 0},
    {"Tagged4Item", {"framefilefind.stagged4item", "Tagged Expression 4 ($4)"}, "$4", 0},
    {"Tagged5Item", {"framefilefind.stagged5item", "Tagged Expression 5 ($5)"}, "$5", 0},
    {"Tagged6Item", {"framefilefind.stagged6item", "Tagged Expression 6 ($6)"}, "$6", 0},
    {"Tagged7Item", {"framefilefind.stagged7item", "Tagged Expression 7 ($7)"}, "$7", 0},
    {"Tagged8Item", {"framefilefind.stagged8item", "Tagged Expression 8 ($8)"}, "$8", 0},
    {"Tagged9Item", {"framefilefind.stagged9item", "Tagged Expression 9 ($9)"}, "$9", 0},
};

// Menu item tags: the table index, plus this bit for the replacement menu.
constexpr std::intptr_t ReplaceItemTag = 0x100;

// IsShortcut compares the modifiers with this set for equality, so Ctrl+Alt+Shift+R is not taken
// for Ctrl+Alt+R.
constexpr TShiftState OptionKeys{ssAlt, ssCtrl};

// The colours of the find box's typing field, kept by a child of that field:
// after a failure the failure colour with dark text, in the light and the
// dark look alike (set again when the palette changes); otherwise the
// palette of the moment.
class TFindBoxColors : public QObject {
public:
  using QObject::QObject;
  // Set by UpdateFindStrEditColor just before it calls Apply; the event filter reads it later,
  // when a palette change arrives.
  bool Failed = false;

  // Brings the field in line with Failed. It changes the palette only when something differs,
  // because setPalette itself raises a PaletteChange event that comes back here through the
  // filter.
  void Apply(QLineEdit& Edit) const
  {
    const TColor fail = clFindFail;
    // A TColor holds red in its low byte, then green, then blue: 0x0000FF would give QColor(255,
    // 0, 0).
    const QColor failColor(fail & 0xFF, (fail >> 8) & 0xFF, (fail >> 16) & 0xFF);
    if (!Failed) {
      // An empty QPalette drops the field's own colours so that it inherits again. The test on the
      // Base brush skips this when no own background was set.
      if (Edit.palette().isBrushSet(QPalette::Active, QPalette::Base)) Edit.setPalette(QPalette());
      return;
    }
    // Ends the recursion: the PaletteChange raised by the setPalette below finds both colours
    // already in place and stops here.
    if (Edit.palette().color(QPalette::Base) == failColor && Edit.palette().color(QPalette::Text) == Qt::black) return;
    QPalette palette = Edit.palette();
    palette.setColor(QPalette::Base, failColor);
    palette.setColor(QPalette::Text, Qt::black);
    Edit.setPalette(palette);
  }

protected:
  // A theme change can overwrite the failure colour, so it is put back at once. The result is
  // false in either case, which leaves the field to handle the event as usual.
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    if (Failed && (Event->type() == QEvent::PaletteChange || Event->type() == QEvent::ApplicationPaletteChange))
      if (auto* edit = qobject_cast<QLineEdit*>(Watched)) Apply(*edit);
    return false;
  }
};

// The side's numeric value indexes the array, so the array must keep the enum's order: left,
// right, center, output. A new side needs its entry here, or the lookup runs past the end.
std::string SideName(TFileSide Side)
{
  static constexpr const TVtResourceString* names[] = {&SFileFindLeft, &SFileFindRight, &SFileFindCenter,
                                                      &SFileFindOutput};
  return VtLoadResString(*names[Side]);
}

}  // namespace

const std::string& FileFindSecondarySelection() { return GSecondarySelection; }
void FileFindSetSecondarySelection(const std::string& Value) { GSecondarySelection = Value; }

// ---------------------------------------------------------------------------
// Making

TFileFindFrame::TFileFindFrame(TWinControl* AView, TSessionVerb AVerb, TFileFindProcessEvent AProcessHandler,
                               TFileFindTextEvent AFindTextHandler)
    : TUiFrame(AView), FVerb(AVerb), FProcessHandler(AProcessHandler), FFindTextHandler(AFindTextHandler)
{
  Design([this] {
    SetName("FileFindFrame");
    SetBounds(0, 0, 750, 82);
    TUiImageList* images = ImageManager ? ImageManager->MainImages : nullptr;
    // A negative Image gives a button without a picture; the two snippet buttons use this and show
    // their caption instead. Without an ImageManager the buttons are still made, just without
    // images.
    const auto button = [&](const char* Name, const std::string& Hint, int Image, bool Toggle) {
      auto* b = new TUiSpeedButton(this);
      b->SetName(Name);
      b->SetParent(this);
      b->SetCaption("");
      b->SetShowCaption(false);
      b->SetHint(Hint);
      b->SetShowHint(true);
      b->SetAutoCheck(Toggle);
      if (images && Image >= 0) {
        b->SetImages(images);
        b->SetImageIndex(Image);
      }
      return b;
    };
    const auto label = [&](const char* Name, const TVtResourceString& Caption) {
      auto* l = new TUiLabel(this);
      l->SetName(Name);
      l->SetParent(this);
      l->SetAutoSize(true);
      l->SetCaption(VtLoadResString(Caption));
      return l;
    };
    const auto combo = [&](const char* Name, TComboBoxStyle Style) {
      auto* c = new TUiComboBox(this);
      c->SetName(Name);
      c->SetParent(this);
      c->SetStyle(Style);
      // Entering and leaving matter because the default button depends on whether the focus is
      // inside the frame; EnableControls works it out again.
      c->OnEnter = VtMethod<&TFileFindFrame::ControlEnterExit>(this);
      c->OnExit = VtMethod<&TFileFindFrame::ControlEnterExit>(this);
      return c;
    };
    const auto push = [&](const char* Name, const TVtResourceString& Caption, TNotifyEvent OnClick) {
      auto* b = new TUiButton(this);
      b->SetName(Name);
      b->SetParent(this);
      b->SetCaption(VtLoadResString(Caption));
      b->OnClick = OnClick;
      b->OnEnter = VtMethod<&TFileFindFrame::ControlEnterExit>(this);
      b->OnExit = VtMethod<&TFileFindFrame::ControlEnterExit>(this);
      return b;
    };

    FindImage = button("FindImage", "", imgSearch, false);
    FindImage->SetShowHint(false);
    FindStrLbl = label("FindStrLbl", SFileFindStr);
    FindStrEdit = combo("FindStrEdit", csDropDown);
    FindStrEdit->SetIsMRU(true);
    FindStrEdit->OnChange = VtMethod<&TFileFindFrame::FindStrEditChange>(this);
    FindStrLbl->SetFocusControl(FindStrEdit);
    FindREBtn = button("FindREBtn", VtLoadResString(SFileFindInsertRE), -1, false);
    FindREBtn->SetCaption("(.*)");
    FindREBtn->SetShowCaption(true);
    FindREBtn->SetDropDown(true);
    FindREBtn->SetDropDownOnClick(true);
    IsRegExpBtn = button("IsRegExpBtn", VtLoadResString(SFileFindIsRegExp), imgFindIsRegExp, true);
    CaseSensitiveBtn = button("CaseSensitiveBtn", VtLoadResString(SFileFindCaseSensitive), imgFindCaseSensitive, true);
    WholeWordsBtn = button("WholeWordsBtn", VtLoadResString(SFileFindWholeWords), imgFindWholeWords, true);
    WrapBtn = button("WrapBtn", VtLoadResString(SFileFindWrap), imgFindWrap, true);
    // The four options share one handler because a click only affects which controls are enabled.
    // Their values reach the state later, in Apply.
    for (TUiSpeedButton* b : {IsRegExpBtn, CaseSensitiveBtn, WholeWordsBtn, WrapBtn})
      b->OnClick = VtMethod<&TFileFindFrame::OptionClick>(this);
    FindPrevBtn = push("FindPrevBtn", SFileFindPrev, VtMethod<&TFileFindFrame::FindPrevClick>(this));
    FindNextBtn = push("FindNextBtn", SFileFindNext, VtMethod<&TFileFindFrame::FindNextClick>(this));
    AdvancedBtn = new TUiShowMoreButton(this);
    AdvancedBtn->SetName("AdvancedBtn");
    AdvancedBtn->SetParent(this);
    AdvancedBtn->OnClick = VtMethod<&TFileFindFrame::AdvancedClick>(this);

    ReplaceStrLbl = label("ReplaceStrLbl", SFileFindReplaceStr);
    ReplaceStrEdit = combo("ReplaceStrEdit", csDropDown);
    ReplaceStrEdit->SetIsMRU(true);
    ReplaceStrLbl->SetFocusControl(ReplaceStrEdit);
    ReplaceREBtn = button("ReplaceREBtn", VtLoadResString(SFileFindInsertRE), -1, false);
    ReplaceREBtn->SetCaption("$1");
    ReplaceREBtn->SetShowCaption(true);
    ReplaceREBtn->SetDropDown(true);
    ReplaceREBtn->SetDropDownOnClick(true);
    ReplaceBtn = push("ReplaceBtn", SFileFindReplace, VtMethod<&TFileFindFrame::ReplaceClick>(this));
    ReplaceAllBtn = push("ReplaceAllBtn", SFileFindReplaceAll, VtMethod<&TFileFindFrame::ReplaceAllClick>(this));

    SidesLbl = label("SidesLbl", SFileFindSides);
    SidesEdit = combo("SidesEdit", csDropDownList);
    SidesEdit->OnChange = VtMethod<&TFileFindFrame::SidesEditChange>(this);
    SidesLbl->SetFocusControl(SidesEdit);
    SelectAllBtn = push("SelectAllBtn", SFileFindSelectAll, VtMethod<&TFileFindFrame::SelectAllClick>(this));
    AutoCloseEdit = new TUiCheckBox(this);
    AutoCloseEdit->SetName("AutoCloseEdit");
    AutoCloseEdit->SetParent(this);
    AutoCloseEdit->SetCaption(VtLoadResString(SFileFindAutoClose));
    AutoCloseEdit->OnClick = VtMethod<&TFileFindFrame::AutoCloseEditClick>(this);
    AutoCloseEdit->OnEnter = VtMethod<&TFileFindFrame::ControlEnterExit>(this);
    AutoCloseEdit->OnExit = VtMethod<&TFileFindFrame::ControlEnterExit>(this);

    // Both menus use the same click handler; REItemClick picks the target box from the tag, not
    // from the menu that was opened.
    FindREPopup = FileFindCreateREPopup(this, "FindREPopup", VtMethod<&TFileFindFrame::REItemClick>(this));
    FindREBtn->SetPopupMenu(FindREPopup);
    ReplaceREPopup = FileFindCreateREPopup(this, "ReplaceREPopup", VtMethod<&TFileFindFrame::REItemClick>(this),
                                           TFileFindREMenu::Replace);
    ReplaceREBtn->SetPopupMenu(ReplaceREPopup);
  });

  // These calls concern the hints; the keys themselves are handled in IsShortcut, so a letter
  // changed here must be changed there too. Replace All and Select All both show 'A', and the mode
  // decides which of them the key presses.
  IsRegExpBtn->HintShortcut('R', OptionKeys);
  CaseSensitiveBtn->HintShortcut('C', OptionKeys);
  WholeWordsBtn->HintShortcut('O', OptionKeys);
  WrapBtn->HintShortcut('P', OptionKeys);
  for (TUiButton* b : {ReplaceAllBtn, SelectAllBtn}) {
    b->SetHint(VtShortcutToText(ShortCut('A', OptionKeys)));
    b->SetShowHint(true);
  }

  // Below the view's other top-aligned controls.
  int top = 0;
  // Finds the lowest bottom edge among the top-aligned controls: one at 0 with height 30 and one
  // at 30 with height 24 give 54. The position is set before the frame is aligned and gets its
  // parent.
  for (int i = 0; i < AView->ControlCount(); ++i) {
    TControl* c = AView->Controls(i);
    if (c != this && c->Align() == alTop) top = std::max(top, c->Top() + c->Height());
  }
  // The frame starts hidden; ShowNew, Process or a failed search brings it up.
  SetVisible(false);
  SetTop(top);
  SetAlign(alTop);
  SetParent(AView);
  UiChangeScale(this);
  RepositionControls();
}

TFileFindFrame::~TFileFindFrame() = default;

// Makes one of the three snippet menus. AOwner owns the menu and its items, and the tag stored in
// an item is what FileFindREEntry later turns back into a table entry, so AOnClick must pass that
// tag on unchanged.
TUiPopupMenu* FileFindCreateREPopup(TComponent* AOwner, const char* AName, TNotifyEvent AOnClick,
                                    TFileFindREMenu AKind)
{
  auto* menu = new TUiPopupMenu(AOwner);
  menu->SetName(AName);
  const auto add = [&](const TFileFindREItem& Entry, std::intptr_t Tag) {
    auto* item = new TUiMenuItem(AOwner);
    item->SetName(Entry.Name);
    item->Init(VtLoadResString(Entry.Caption), "", AOnClick, Tag);
    menu->Items()->Add(item);
  };
  if (AKind == TFileFindREMenu::Replace) {
    // The index goes into the low bits and the table into the extra bit: Tagged1Item at index 2
    // gets the tag 0x102.
    for (std::size_t i = 0; i < std::size(ReplaceREItems); ++i)
      add(ReplaceREItems[i], static_cast<std::intptr_t>(i) | ReplaceItemTag);
    return menu;
  }
  // Tags come from the table index, not the position in the menu, so they stay right when an entry
  // is filtered out.
  for (std::size_t i = 0; i < std::size(FindREItems); ++i)
    if (AKind == TFileFindREMenu::Grammar ? FindREItems[i].InGrammar : FindREItems[i].InFind)
      add(FindREItems[i], static_cast<std::intptr_t>(i));
  return menu;
}

// Reverses the tagging. Tag 7 is the find entry "[]" with CaretBack 1; tag 0x102 clears to index 2
// of the replacement table, "$1" with CaretBack 0. A tag outside the tables returns false and
// leaves Text and CaretBack as they were.
bool FileFindREEntry(std::intptr_t Tag, std::string& Text, int& CaretBack)
{
  const bool replace = (Tag & ReplaceItemTag) != 0;
  const std::intptr_t index = Tag & ~ReplaceItemTag;
  const std::size_t count = replace ? std::size(ReplaceREItems) : std::size(FindREItems);
  if (index < 0 || static_cast<std::size_t>(index) >= count) return false;
  const TFileFindREItem& entry = (replace ? ReplaceREItems : FindREItems)[index];
  Text = entry.Text;
  CaretBack = entry.CaretBack;
  return true;
}

namespace {

// One body for the three field classes, which need only SetFocus and ChangeSelText. An unknown tag
// returns before the focus is moved.
template <class TField>
void FileFindInsertREInto(TField& Edit, std::intptr_t Tag)
{
  std::string text;
  int back = 0;
  if (!FileFindREEntry(Tag, text, back)) return;
  Edit.SetFocus();
  // The caret offset is negative because CaretBack counts from the end of the inserted text: "[^]"
  // is inserted with -1, so typing goes on before the closing bracket.
  Edit.ChangeSelText(text, -back);
}

}  // namespace

void FileFindInsertRE(TUiComboBox& Edit, std::intptr_t Tag) { FileFindInsertREInto(Edit, Tag); }
void FileFindInsertRE(TUiEdit& Edit, std::intptr_t Tag) { FileFindInsertREInto(Edit, Tag); }
void FileFindInsertRE(TUiMemo& Edit, std::intptr_t Tag) { FileFindInsertREInto(Edit, Tag); }

// ---------------------------------------------------------------------------
// Requests

void TFileFindFrame::ShowNew(bool Replace)
{
  // Replace is a wish that SetReplace may turn down when nothing is editable. The mode comes first
  // because Init lays the controls out and fills the side list for it.
  SetReplace(Replace, false);
  Init();
  if (FFindTextHandler) {
    std::string text;
    // The view may offer a text of its own, which replaces the one Init put in; an empty answer
    // keeps what Init chose.
    FFindTextHandler(this, text);
    if (!text.empty()) {
      FindStrEdit->SetItemIndex(-1);
      FindStrEdit->SetText2(text);
    }
  }
  EnableControls();
  SetVisible(true);
  FindStrEdit->SetFocus();
  // Repeated after SetFocus because the default button is chosen only while the focus is inside
  // the frame, which was not yet certain at the first call.
  EnableControls();
}

// Repeats a search, forwards or backwards. A visible bar goes through ProcessEx with what is in
// its controls; a hidden one is first loaded from the state and runs without being shown, unless
// its find text cannot be used.
void TFileFindFrame::Process(bool Next)
{
  if (Visible()) {
    ProcessEx(Next, FReplaceMode && AutoCloseEdit->Checked(), false);
    return;
  }
  TFileFindState& state = State();
  const bool replace = state.Bools(TFileFindState::ipReplace);
  // The stored mode is asked for again, since the sides may no longer be editable; FReplaceMode
  // then holds what was really granted.
  SetReplace(replace, false);
  Init();
  if (!CanApply()) {
    // The view is asked only when the box is empty. A find text that fails validation stays in
    // place, so the user sees and can correct it in the bar that now opens.
    if (FindStrEdit->Text().empty() && FFindTextHandler) {
      std::string text;
      FFindTextHandler(this, text);
      if (!text.empty()) FindStrEdit->SetText2(text);
    }
    EnableControls();
    SetVisible(true);
    FindStrEdit->SetFocus();
    EnableControls();
    return;
  }
  // Stores the granted mode instead of the one remembered, and does so before Apply because Apply
  // saves the state.
  state.SetBools(TFileFindState::ipReplace, FReplaceMode);
  Apply();
  // With automatic closing on, the last request is repeated in full, including its All and Replace
  // flags. Otherwise a plain find for the next or previous match is sent, even in replace mode.
  if (AutoCloseEdit->Checked()) {
    if (FProcessHandler) FProcessHandler(this, Next, false, state.Bools(TFileFindState::ipAll), FReplaceMode, true);
  } else if (FProcessHandler) {
    FProcessHandler(this, Next, false, false, false, false);
  }
}

// Runs a request from the controls: check, store, hide if wanted, then call the handler. Both
// early returns come before the state is touched, so an empty or invalid find text never enters
// the history.
void TFileFindFrame::ProcessEx(bool Next, bool Replace, bool All)
{
  if (FindStrEdit->Text().empty()) {
    FindStrEdit->SetFocus();
    return;
  }
  // The replacement is checked together with the find text, even for a plain find. An empty result
  // means there is no error.
  const std::string error = TVtFind::ValidateEx(GetFindDef(), ReplaceStrEdit->Text());
  if (!error.empty()) {
    DvMessageDlg(this, error, mtError, {mbOK});
    return;
  }
  TFileFindState& state = State();
  // Set before Apply, whose Save writes them along with the rest; Process reads both again when it
  // repeats the request with the bar hidden.
  state.SetBools(TFileFindState::ipAll, All);
  state.SetBools(TFileFindState::ipReplace, Replace);
  Apply();
  const bool autoClose = AutoCloseEdit->Checked();
  // The bar is hidden before the handler runs, and the local copy passes on the setting as it was
  // at that moment, whatever the handler changes.
  if (autoClose) SetVisible(false);
  if (FProcessHandler) FProcessHandler(this, Next, true, All, Replace, autoClose);
}

// The arguments of the five handlers are Next, Replace and All in that order; Select All is thus a
// forward request with All set but without Replace.
void TFileFindFrame::FindPrevClick(void*) { ProcessEx(false, false, false); }
void TFileFindFrame::FindNextClick(void*) { ProcessEx(true, false, false); }
void TFileFindFrame::ReplaceClick(void*) { ProcessEx(true, true, false); }
void TFileFindFrame::ReplaceAllClick(void*) { ProcessEx(true, true, true); }
void TFileFindFrame::SelectAllClick(void*) { ProcessEx(true, false, true); }

// ---------------------------------------------------------------------------
// State

TVtFindDef TFileFindFrame::GetFindDef() const
{
  // Reads the controls, not the state, so a text can be validated before Apply stores it.
  TVtFindDef def;
  def.CaseSensitive = CaseSensitiveBtn->Checked();
  def.FindStr = FindStrEdit->Text();
  def.IsRegExp = IsRegExpBtn->Checked();
  def.WholeWords = WholeWordsBtn->Checked();
  return def;
}

// Tests the find text and its options with an empty replacement in place of the one in the box.
// Process uses it to decide whether it can run without showing the bar.
bool TFileFindFrame::CanApply() const
{
  return !FindStrEdit->Text().empty() && TVtFind::ValidateEx(GetFindDef(), {}).empty();
}

// Loads the controls from the state. The mode must be settled before, because the side list offers
// different entries in replace mode.
void TFileFindFrame::Init()
{
  TFileFindState& state = State();
  FindStrEdit->Items().Assign(&state.FindItems());
  FindStrEdit->SetItemIndex(0);
  // Follows the selection of entry 0, so the text shared between the bars takes the place of the
  // newest history entry.
  FindStrEdit->SetText2(FileFindSecondarySelection());
  ReplaceStrEdit->Items().Assign(&state.ReplaceItems());
  ReplaceStrEdit->SetItemIndex(0);
  // The order is the priority: "current side only" wins over a stored set of sides, and a merge
  // has only input or output beyond that. A choice the list does not offer falls back to its first
  // entry in SetFindSides.
  if (state.Bools(TFileFindState::ipCurSideOnly)) SetFindSides(ffsCur);
  else if (FVerb == verbMerge) SetFindSides(state.Bools(TFileFindState::ipOutputSideOnly) ? ffsOutput : ffsInput);
  else if (state.Sides() == TFileSides{fsLeft}) SetFindSides(ffsLeft);
  else if (state.Sides() == TFileSides{fsRight}) SetFindSides(ffsRight);
  else SetFindSides(ffsBoth);
  IsRegExpBtn->SetChecked(state.Bools(TFileFindState::ipIsRegExp));
  CaseSensitiveBtn->SetChecked(state.Bools(TFileFindState::ipCaseSensitive));
  WholeWordsBtn->SetChecked(state.Bools(TFileFindState::ipWholeWords));
  WrapBtn->SetChecked(state.Bools(TFileFindState::ipWrap));
  AdvancedBtn->SetChecked(state.Bools(TFileFindState::ipAdvanced));
  AutoCloseEdit->SetChecked2(state.Bools(TFileFindState::ipAutoClose));
  RepositionControls();
}

// Stores the controls in the state, saves it and reloads both histories into the boxes. AssignTo
// reads the state, so its result reflects the bar only after this has run.
void TFileFindFrame::Apply()
{
  TFileFindState& state = State();
  // Both texts are copied first, because refilling the lists and selecting entry 0 below changes
  // what the boxes hold; the copies are put back at the end.
  const std::string findText = FindStrEdit->Text();
  const std::string replaceText = ReplaceStrEdit->Text();
  state.FindItems().Add(findText);
  // Outside replace mode an empty replacement is nothing to remember.
  if (FReplaceMode || !replaceText.empty()) state.ReplaceItems().Add(replaceText);
  const TFileFindSides sides = GetFindSides();
  state.SetBools(TFileFindState::ipCurSideOnly, sides == ffsCur);
  state.SetBools(TFileFindState::ipOutputSideOnly, sides == ffsOutput);
  // Choices other than left or right store both sides. For the current or output side the flags
  // set above carry the choice, and readers must test those first.
  state.SetSides(sides == ffsLeft ? TFileSides{fsLeft} : sides == ffsRight ? TFileSides{fsRight} : TFileSides{fsLeft, fsRight});
  state.SetBools(TFileFindState::ipIsRegExp, IsRegExpBtn->Checked());
  state.SetBools(TFileFindState::ipCaseSensitive, CaseSensitiveBtn->Checked());
  state.SetBools(TFileFindState::ipWholeWords, WholeWordsBtn->Checked());
  state.SetBools(TFileFindState::ipWrap, WrapBtn->Checked());
  state.SetBools(TFileFindState::ipAdvanced, AdvancedBtn->Checked());
  state.SetBools(TFileFindState::ipAutoClose, AutoCloseEdit->Checked());
  state.Save();
  FindStrEdit->Items().Assign(&state.FindItems());
  FindStrEdit->SetItemIndex(0);
  FindStrEdit->SetText2(findText);
  ReplaceStrEdit->Items().Assign(&state.ReplaceItems());
  ReplaceStrEdit->SetItemIndex(0);
  ReplaceStrEdit->SetText2(replaceText);
}

// Fills a search from the state and this view's own situation. The first entry of each history
// counts as the current text, and an empty history gives an empty string.
void TFileFindFrame::AssignTo(TFileFind& Find) const
{
  const TFileFindState& state = State();
  Find.SetCaseSensitive(state.Bools(TFileFindState::ipCaseSensitive));
  Find.SetFindStr(state.FindItems().Count() > 0 ? state.FindItems().Strings(0) : std::string());
  Find.SetIsRegExp(state.Bools(TFileFindState::ipIsRegExp));
  Find.SetReplaceStr(state.ReplaceItems().Count() > 0 ? state.ReplaceItems().Strings(0) : std::string());
  Find.SetWholeWords(state.Bools(TFileFindState::ipWholeWords));
  Find.Wrap = state.Bools(TFileFindState::ipWrap);
  const bool advanced = state.Bools(TFileFindState::ipAdvanced);
  const bool curOnly = state.Bools(TFileFindState::ipCurSideOnly);
  if (FVerb == verbMerge) {
    // In a merge only the output can be replaced in; when it is read-only the set is empty, so no
    // side is searched.
    if (FReplaceMode) Find.Sides = FOutputEditable ? TFileSides{fsOutput} : TFileSides{};
    else if (!advanced || curOnly) Find.Sides = TFileSides{FCurSide};
    else if (state.Bools(TFileFindState::ipOutputSideOnly)) Find.Sides = TFileSides{fsOutput};
    else Find.Sides = FCenterShown ? TFileSides{fsLeft, fsRight, fsCenter} : TFileSides{fsLeft, fsRight};
    return;
  }
  TFileSides sides = FVerb == verbEdit || !advanced || curOnly ? TFileSides{FCurSide} : state.Sides();
  // Restricts a replacement to what can be changed: stored sides left and right with only the
  // right editable leave the right. The result is empty when the two sets share no side.
  if (FReplaceMode) sides = TFileSides::FromBits(sides.Bits() & FEditableSides.Bits());
  Find.Sides = sides;
}

// Each list entry carries its TFileFindSides value in the object slot as an integer, not as a real
// pointer. The entries vary with mode and verb, so the index alone does not tell the side.
TFileFindSides TFileFindFrame::GetFindSides() const
{
  const int index = SidesEdit->ItemIndex();
  if (index < 0) return ffsCur;
  return static_cast<TFileFindSides>(reinterpret_cast<std::intptr_t>(SidesEdit->Items().Objects(index)));
}

// A value that is not listed selects the first entry, and an empty list gets -1.
void TFileFindFrame::SetFindSides(TFileFindSides Value)
{
  int found = 0;
  for (int i = 0; i < SidesEdit->Items().Count(); ++i)
    if (reinterpret_cast<std::intptr_t>(SidesEdit->Items().Objects(i)) == Value) found = i;
  SidesEdit->SetItemIndex(SidesEdit->Items().Count() > 0 ? found : -1);
}

void TFileFindFrame::FillSides()
{
  // Read before Clear, which would lose the selection.
  const TFileFindSides previous = GetFindSides();
  // An empty list makes GetFindSides report ffsCur, which nobody chose; the flag keeps that from
  // being restored as a choice on the first filling.
  const bool hadEntries = SidesEdit->Items().Count() > 0;
  TStrings& items = SidesEdit->Items();
  items.Clear();
  const auto add = [&](const std::string& Text, TFileFindSides Value) {
    items.AddObject(Text, reinterpret_cast<void*>(static_cast<std::intptr_t>(Value)));
  };
  const bool bothEditable = FEditableSides.Contains(fsLeft) && FEditableSides.Contains(fsRight);
  // In replace mode only editable targets are offered. A comparison with just the right side
  // editable lists Right alone, without Current or Both; a merge lists Output alone. A plain edit
  // has Current as its single entry in both modes.
  if (FVerb == verbEdit || !FReplaceMode || (FVerb != verbMerge && bothEditable))
    add(Format(VtLoadResString(SFileFindCurrent), {SideName(FCurSide)}), ffsCur);
  if (FVerb == verbMerge) {
    if (!FReplaceMode) add(VtLoadResString(SFileFindInputs), ffsInput);
    add(VtLoadResString(SFileFindOutput), ffsOutput);
  } else if (FVerb != verbEdit) {
    if (!FReplaceMode || bothEditable) add(VtLoadResString(SFileFindBoth), ffsBoth);
    if (!FReplaceMode || FEditableSides.Contains(fsLeft)) add(VtLoadResString(SFileFindLeft), ffsLeft);
    if (!FReplaceMode || FEditableSides.Contains(fsRight)) add(VtLoadResString(SFileFindRight), ffsRight);
  }
  if (hadEntries) SetFindSides(previous);
  else SidesEdit->SetItemIndex(items.Count() > 0 ? 0 : -1);
}

// ---------------------------------------------------------------------------
// Modes and controls

void TFileFindFrame::SetReplace(bool Replace, bool Force)
{
  // A side other than the current one can be enough: with the left current and only the right
  // editable, a comparison still gets replace mode. The test FCurSide <= fsRight relies on left
  // and right coming first in the enum and keeps center and output from being taken for one of the
  // pair.
  bool granted = false;
  if (Replace) {
    if (FVerb == verbMerge) granted = FOutputEditable;
    else
      granted = FEditableSides.Contains(FCurSide) ||
                (FVerb != verbEdit && FCurSide <= fsRight && FEditableSides.Contains(FCurSide == fsLeft ? fsRight : fsLeft));
  }
  // Force repeats the layout even when the mode stays the same.
  if (granted == FReplaceMode && !Force) return;
  FReplaceMode = granted;
  RepositionControls();
  EnableControls();
}

void TFileFindFrame::Enable(TFileSide ACurSide, bool ASelectAllSupported, TFileSides AEditableSides, bool ACenterShown)
{
  // Splits the set: {left, output} becomes {left} in FEditableSides and true in FOutputEditable.
  // FEditableSides thus holds left and right at most, which AssignTo and FillSides build on.
  const TFileSides editable = TFileSides::FromBits(AEditableSides.Bits() & TFileSides{fsLeft, fsRight}.Bits());
  const bool outputEditable = AEditableSides.Contains(fsOutput);
  // Compared before the fields are overwritten, so that the layout is redone only on a real
  // change; the enabled states are refreshed either way.
  const bool changed = ACurSide != FCurSide || ASelectAllSupported != FSelectAllSupported || editable != FEditableSides ||
                       outputEditable != FOutputEditable || ACenterShown != FCenterShown;
  FCurSide = ACurSide;
  FSelectAllSupported = ASelectAllSupported;
  FEditableSides = editable;
  FOutputEditable = outputEditable;
  FCenterShown = ACenterShown;
  if (changed) RepositionControls();
  EnableControls();
}

void TFileFindFrame::ActivateEx() { EnableControls(); }

// A frame without a handle counts as not focused. isAncestorOf is false for the widget itself, so
// the focus has to be on a control inside the frame.
bool TFileFindFrame::FocusInside() const
{
  const QWidget* focus = QApplication::focusWidget();
  const QWidget* own = HandleAllocated() ? Widget() : nullptr;
  return focus && own && own->isAncestorOf(focus);
}

// There is no default button while the focus is elsewhere. Replace is chosen only in replace mode
// with automatic closing on, the same condition under which Process replaces from a visible bar.
TUiButton* TFileFindFrame::DefaultButton() const
{
  if (!FocusInside()) return nullptr;
  return FReplaceMode && AutoCloseEdit->Checked() ? ReplaceBtn : FindNextBtn;
}

// Derives the enabled states and the default button from the controls and the focus. It has to run
// after a change to either, which is why nearly all the event handlers end here.
void TFileFindFrame::EnableControls()
{
  // Whole words is offered only for plain text; the button keeps its check mark while disabled.
  WholeWordsBtn->SetEnabled(!IsRegExpBtn->Checked());
  const bool hasText = !FindStrEdit->Text().empty();
  for (TUiButton* b : {FindPrevBtn, FindNextBtn, ReplaceBtn, ReplaceAllBtn}) b->SetEnabled(hasText);
  const TFileFindSides sides = GetFindSides();
  // Select All works on a single side, so it is off for the two choices that cover several, Both
  // and Inputs.
  SelectAllBtn->SetEnabled(hasText && sides != ffsBoth && sides != ffsInput);
  TUiButton* def = DefaultButton();
  FindNextBtn->SetDefault(def == FindNextBtn);
  ReplaceBtn->SetDefault(def == ReplaceBtn);
}

void TFileFindFrame::UpdateFindStrEditColor()
{
  auto* box = FindStrEdit->HandleAllocated() ? qobject_cast<QComboBox*>(FindStrEdit->Widget()) : nullptr;
  QLineEdit* edit = box ? box->lineEdit() : nullptr;
  if (!edit) return;
  auto* colors = static_cast<TFindBoxColors*>(FFindBoxColors.data());
  // The filter object is a child of the line edit and goes away with it. If the box has since been
  // given another line edit, the parent no longer matches and a new filter is installed on that
  // one.
  if (!colors || colors->parent() != edit) {
    colors = new TFindBoxColors(edit);
    edit->installEventFilter(colors);
    FFindBoxColors = colors;
  }
  colors->Failed = !FSuccess;
  colors->Apply(*edit);
}

// Takes the outcome of a search. A miss colours the find box and then either hides the bar, when
// it closes automatically, or beeps and shows it; a hit leaves the visibility alone.
void TFileFindFrame::SetSuccess(bool Found)
{
  FSuccess = Found;
  UpdateFindStrEditColor();
  if (Found) return;
  if (AutoCloseEdit->Checked()) {
    SetVisible(false);
  } else {
    VtBeep();
    SetVisible(true);
  }
}

bool TFileFindFrame::IsShortcut(TControl* AControl, std::uint16_t Key, TShiftState Shift, bool& Handled)
{
  Handled = false;
  if (!Visible()) return false;
  // Escape is tested before the ownership check, so it closes a visible bar even when the key
  // comes from another control of the view.
  if (Key == VK_ESCAPE && Shift.Empty()) {
    SetVisible(false);
    Handled = true;
    return true;
  }
  const bool own = AControl && (AControl == this || ContainsControl(AControl));
  if (!own) return false;
  if (Key == VK_RETURN && Shift.Empty()) {
    // With no default button, or a disabled one because the find box is empty, Enter stays
    // unhandled and is left to the caller.
    if (TUiButton* def = DefaultButton(); def && def->Enabled()) {
      def->Click();
      Handled = true;
    }
    return Handled;
  }
  if (Shift != OptionKeys) return false;
  TControl* target = nullptr;
  switch (Key) {
    case 'R': target = IsRegExpBtn; break;
    case 'C': target = CaseSensitiveBtn; break;
    case 'O': target = WholeWordsBtn; break;
    case 'P': target = WrapBtn; break;
    case 'A':
      // In replace mode the key means Replace All, whether or not Select All is supported; outside
      // it, it does nothing unless the view supports Select All.
      if (FReplaceMode) target = ReplaceAllBtn;
      else if (FSelectAllSupported) target = SelectAllBtn;
      break;
    default: break;
  }
  if (!target || !target->Enabled()) return false;
  target->Click();
  Handled = true;
  return true;
}

// ---------------------------------------------------------------------------
// Control events

void TFileFindFrame::REItemClick(void* Sender)
{
  const std::intptr_t tag = static_cast<TUiMenuItem*>(Sender)->Tag();
  // The full tag is passed on, extra bit included, because FileFindREEntry needs it to choose the
  // table.
  FileFindInsertRE((tag & ReplaceItemTag) != 0 ? *ReplaceStrEdit : *FindStrEdit, tag);
  // The snippets have their meaning only in a regular expression, so the option is switched on.
  // EnableControls then disables Whole words.
  IsRegExpBtn->SetChecked(true);
  EnableControls();
}

void TFileFindFrame::FindStrEditChange(void*)
{
  FileFindSetSecondarySelection(FindStrEdit->Text());
  // An edited text has not been searched for yet, so the failure colour of the old one is removed.
  FSuccess = true;
  UpdateFindStrEditColor();
  EnableControls();
}

void TFileFindFrame::AutoCloseEditClick(void* Sender)
{
  // The setting helps to choose the default button, so that must be worked out again; going
  // through the text handler also clears a failure colour.
  FindStrEditChange(Sender);
}

void TFileFindFrame::OptionClick(void*) { EnableControls(); }

void TFileFindFrame::SidesEditChange(void*) { EnableControls(); }

void TFileFindFrame::ControlEnterExit(void*) { EnableControls(); }

void TFileFindFrame::AdvancedClick(void*)
{
  // Stored at once instead of waiting for the next Apply, so the opened or closed row is
  // remembered even if no search follows.
  TFileFindState& state = State();
  state.SetBools(TFileFindState::ipAdvanced, AdvancedBtn->Checked());
  state.Save();
  RepositionControls();
}

// ---------------------------------------------------------------------------
// Layout

void TFileFindFrame::DoResize()
{
  TUiFrame::DoResize();
  // While the component is loading the layout is left out.
  if (!ComponentState().Contains(csLoading)) RepositionControls();
}

void TFileFindFrame::Paint()
{
  // The background is filled before the inherited painting, which would otherwise be covered;
  // clDefault is replaced by the button face colour.
  Canvas().Brush().SetColor(Color() == clDefault ? clBtnFace : Color());
  Canvas().Brush().SetStyle(bsSolid);
  Canvas().FillRect(ClientRect());
  TUiFrame::Paint();
}

void TFileFindFrame::RepositionControls()
{
  // Setting the height below can lead back here through DoResize, and FLayingOut stops that inner
  // call. The FindStrEdit test covers a resize during construction, before the controls exist.
  if (FLayingOut || !FindStrEdit) return;
  FLayingOut = true;
  const auto restore = VtOnScopeExit([this] { FLayingOut = false; });
  const auto s = [this](int V) { return ScaleValue(this, V); };
  const bool advanced = AdvancedBtn->Checked();
  const bool sidesRow = advanced && FVerb != verbEdit;
  // Refilled with the layout, since its entries depend on the mode, the editable sides and the
  // name of the current side.
  FillSides();

  const bool showImage = !FReplaceMode && !advanced;
  FindImage->SetVisible(showImage);
  FindStrLbl->SetVisible(!showImage);
  for (TControl* c : std::initializer_list<TControl*>{ReplaceStrLbl, ReplaceStrEdit, ReplaceREBtn, ReplaceBtn, ReplaceAllBtn})
    c->SetVisible(FReplaceMode);
  SidesLbl->SetVisible(sidesRow);
  SidesEdit->SetVisible(sidesRow);
  SelectAllBtn->SetVisible(advanced && FSelectAllSupported);
  AutoCloseEdit->SetVisible(advanced);

  const int rowHeight = FindStrEdit->Height();
  const int gap = s(4);
  const int margin = s(8);
  // The boxes of all rows share one left edge, set by the widest visible label. With the image
  // alone and no scaling it is 8 + 16 + 8 = 32.
  int labelWidth = showImage ? s(16) : 0;
  for (TUiLabel* l : {FindStrLbl, ReplaceStrLbl, SidesLbl})
    if (l->Visible()) labelWidth = std::max(labelWidth, l->Width());
  const int boxLeft = margin + labelWidth + margin;

  const int toggle = s(24);
  const int helper = s(40);
  const int pushWidth = s(72);
  const int showMore = s(20);
  const int buttonsWidth = helper + 4 * (toggle + margin) + margin + 2 * pushWidth + s(4) + margin + showMore + s(4);
  // Unscaled, the buttons take 356, so a frame 750 wide with boxLeft 32 leaves 750 - 32 - 356 - 32
  // = 330. The limits keep the box between 80 and 500 wide, even when a narrow frame makes the
  // difference negative.
  const int boxWidth = std::clamp(ClientWidth() - boxLeft - buttonsWidth - s(32), s(80), s(500));

  // Row 1: the find text, its helper, the options, Prev and Next.
  int top = gap;
  FindImage->SetBounds(margin, top + (rowHeight - s(16)) / 2, s(16), s(16));
  FindStrLbl->SetLeft(boxLeft - s(4) - FindStrLbl->Width());
  FindStrLbl->SetTop(top + (rowHeight - FindStrLbl->Height()) / 2);
  FindStrEdit->SetBounds(boxLeft, top, boxWidth, rowHeight);
  int x = boxLeft + boxWidth + s(2);
  FindREBtn->SetBounds(x, top, helper, rowHeight);
  x += helper + margin;
  for (TUiSpeedButton* b : {IsRegExpBtn, CaseSensitiveBtn, WholeWordsBtn, WrapBtn}) {
    b->SetBounds(x, top, toggle, rowHeight);
    x += toggle + s(2);
  }
  x += margin;
  const int pushTop = std::max(0, s(5) - s(2));
  FindPrevBtn->SetBounds(x, pushTop, pushWidth, rowHeight + s(2));
  x += pushWidth + s(4);
  FindNextBtn->SetBounds(x, pushTop, pushWidth, rowHeight + s(2));
  const int nextRight = x + pushWidth;
  // Normally at the right edge, at 726 for a width of 750. In a narrow frame it follows Next
  // instead of covering it, even if that takes it past the edge.
  const int showMoreLeft = std::max(nextRight + s(4), ClientWidth() - s(4) - showMore);
  AdvancedBtn->SetBounds(showMoreLeft, top + (rowHeight - showMore) / 2, showMore, showMore);
  top += rowHeight + gap;

  // Row 2: the replacement.
  if (FReplaceMode) {
    ReplaceStrLbl->SetLeft(boxLeft - s(4) - ReplaceStrLbl->Width());
    ReplaceStrLbl->SetTop(top + (rowHeight - ReplaceStrLbl->Height()) / 2);
    ReplaceStrEdit->SetBounds(boxLeft, top, boxWidth, rowHeight);
    ReplaceREBtn->SetBounds(boxLeft + boxWidth + s(2), top, helper, rowHeight);
    // Both buttons are placed from the right edge of Next leftwards, so a long translated caption
    // widens Replace All to the left and pushes Replace along. At the normal width of 72 they
    // stand exactly below Prev and Next.
    const int allWidth = std::max(pushWidth, ReplaceAllBtn->GetIdealWidth());
    ReplaceAllBtn->SetBounds(nextRight - allWidth, top, allWidth, rowHeight + s(2));
    ReplaceBtn->SetBounds(nextRight - allWidth - s(4) - pushWidth, top, pushWidth, rowHeight + s(2));
    top += rowHeight + gap;
  }

  // Row 3: the sides, Select All and Close automatically.
  if (advanced) {
    // Without the side list, as in a plain edit, the check box moves up to the left edge of the
    // boxes.
    int left = boxLeft;
    if (sidesRow) {
      SidesLbl->SetLeft(boxLeft - s(4) - SidesLbl->Width());
      SidesLbl->SetTop(top + (rowHeight - SidesLbl->Height()) / 2);
      SidesEdit->SetBounds(boxLeft, top, std::min(boxWidth, s(160)), rowHeight);
      left = boxLeft + SidesEdit->Width() + margin;
    }
    AutoCloseEdit->SetLeft(left);
    AutoCloseEdit->SetTop(top + (rowHeight - AutoCloseEdit->Height()) / 2);
    if (FSelectAllSupported) {
      const int width = std::max(pushWidth, SelectAllBtn->GetIdealWidth());
      SelectAllBtn->SetBounds(nextRight - width, top, width, rowHeight + s(2));
    }
    top += rowHeight + gap;
  }

  const int height = top + s(2);
  // Unscaled with boxes 24 high, one row gives 4 + 28 + 2 = 34 and three rows give 90. The parent
  // is realigned only on a real change, so that its other controls make room or close the gap.
  if (height != Height()) {
    SetHeight(height);
    if (Parent()) Parent()->ReAlign();
  }
}
