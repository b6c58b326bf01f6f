/*
 * Runs the find and replace bar docked in the hex view. The fields are filled from the shared
 * THexFindState by Init and written back by Apply, which comes before each search request; the
 * view then gets the request through FOnProcess and can fetch the search values with AssignTo. It
 * reports the outcome through SetSuccess, which colours the find field and shows or hides the bar.
 * Enable tells the bar which side is current and which sides can be edited, and this decides
 * whether replace mode is possible and which sides are offered. Changes of mode end in
 * RepositionControls, which places everything and then updates the buttons.
 */
#include "FrameHexFind.h"

#include "DvImageNames.h"
#include "DvImages.h"
#include "LclInput.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiControls.h"
#include "UiImgList.h"
#include "UiMenus.h"
#include "UiSimpleHexEditor.h"
#include "VtBeep.h"
#include "VtCocoaVirtKeys.h"
#include "VtCodePage.h"
#include "VtFormat.h"
#include "VtGraphics.h"
#include "VtScopeGuard.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <initializer_list>

namespace {

// Used both for the shortcut hints and in IsShortcut, so the keys shown and the keys obeyed stay
// the same.
constexpr TShiftState OptionKeys{ssAlt, ssCtrl};
constexpr std::string_view FindMRUGroup = "FindMRU";
constexpr std::string_view ReplaceMRUGroup = "ReplaceMRU";
// Menu item tags: the history index, plus this bit for the replacements.
constexpr std::intptr_t ReplaceItemTag = 0x10000;

std::string SideName(TFile2Side Side) { return VtLoadResString(Side == fsRight ? SHexFindRight : SHexFindLeft); }

}  // namespace

// AView is both the owner and the parent. The bar is built hidden and stays so until ShowNew,
// Process or a failed search shows it.
THexFindFrame::THexFindFrame(TWinControl* AView, THexFindProcessEvent AOnProcess, THexFindBytesEvent AOnShowNew)
    : TUiFrame(AView), FOnProcess(AOnProcess), FOnShowNew(AOnShowNew)
{
  Design([this] {
    SetName("HexFindFrame");
    SetBounds(0, 0, 750, 82);
    // Without an image manager the buttons are still made, just without pictures.
    TUiImageList* images = ImageManager ? ImageManager->MainImages : nullptr;
    const auto speed = [&](const char* Name, const std::string& Hint, int Image, bool Toggle) {
      auto* b = new TUiSpeedButton(this);
      b->SetName(Name);
      b->SetParent(this);
      b->SetCaption("");
      b->SetShowCaption(false);
      b->SetHint(Hint);
      b->SetShowHint(!Hint.empty());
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
    // Makes a one-row byte field. The caller passes the change handler because the find field must
    // also clear its failure colour, while the replace field need only refresh the buttons.
    const auto field = [&](const char* Name, TNotifyEvent OnChanged) {
      auto* e = new TUiSimpleHexEditor(this);
      e->SetName(Name);
      e->SetParent(this);
      e->SetGroupByteCount(1);
      e->SetGroupCountDetect(true);
      e->SetShowItemNum(false);
      e->SetScrollBars(ssVertical);
      e->SetHeight(21);
      e->SetColor(clWindow);
      e->Body().Font().SetColor(clWindowText);
      e->OnChanged = OnChanged;
      e->OnEnter = VtMethod<&THexFindFrame::ControlEnterExit>(this);
      e->OnExit = VtMethod<&THexFindFrame::ControlEnterExit>(this);
      return e;
    };
    const auto history = [&](const char* Name, const char* PopupName, TNotifyEvent OnPopup) {
      auto* menu = new TUiPopupMenu(this);
      menu->SetName(PopupName);
      menu->OnPopup = OnPopup;
      // An image index of -1 means no picture, so the button shows only its drop-down.
      TUiSpeedButton* b = speed(Name, VtLoadResString(SHexFindHistory), -1, false);
      b->SetDropDown(true);
      b->SetDropDownOnClick(true);
      b->SetPopupMenu(menu);
      return std::pair{b, menu};
    };
    const auto push = [&](const char* Name, const TVtResourceString& Caption, TNotifyEvent OnClick) {
      auto* b = new TUiButton(this);
      b->SetName(Name);
      b->SetParent(this);
      b->SetCaption(VtLoadResString(Caption));
      b->OnClick = OnClick;
      b->OnEnter = VtMethod<&THexFindFrame::ControlEnterExit>(this);
      b->OnExit = VtMethod<&THexFindFrame::ControlEnterExit>(this);
      return b;
    };

    FindImage = speed("FindImage", "", imgSearch, false);
    FindBytesLbl = label("FindBytesLbl", SHexFindBytes);
    FindBytesEdit = field("FindBytesEdit", VtMethod<&THexFindFrame::FindBytesEditChanged>(this));
    FindBytesLbl->SetFocusControl(FindBytesEdit);
    std::tie(FindMRUBtn, FindMRUPopup) =
        history("FindMRUBtn", "FindMRUPopup", VtMethod<&THexFindFrame::FindMRUPopupPopup>(this));
    ReplaceBytesLbl = label("ReplaceBytesLbl", SHexFindReplaceBytes);
    ReplaceBytesEdit = field("ReplaceBytesEdit", VtMethod<&THexFindFrame::SomethingChangedClick>(this));
    ReplaceBytesLbl->SetFocusControl(ReplaceBytesEdit);
    std::tie(ReplaceMRUBtn, ReplaceMRUPopup) =
        history("ReplaceMRUBtn", "ReplaceMRUPopup", VtMethod<&THexFindFrame::ReplaceMRUPopupPopup>(this));
    SidesLbl = label("SidesLbl", SHexFindSides);
    SidesEdit = new TUiComboBox(this);
    SidesEdit->SetName("SidesEdit");
    SidesEdit->SetParent(this);
    SidesEdit->SetStyle(csDropDownList);
    SidesEdit->SetWidth(106);
    SidesEdit->OnChange = VtMethod<&THexFindFrame::SomethingChangedClick>(this);
    SidesEdit->OnEnter = VtMethod<&THexFindFrame::ControlEnterExit>(this);
    SidesEdit->OnExit = VtMethod<&THexFindFrame::ControlEnterExit>(this);
    SidesLbl->SetFocusControl(SidesEdit);
    CaseSensitiveBtn = speed("CaseSensitiveBtn", VtLoadResString(SHexFindCaseSensitive), imgFindCaseSensitive, true);
    WrapBtn = speed("WrapBtn", VtLoadResString(SHexFindWrap), imgFindWrap, true);
    for (TUiSpeedButton* b : {CaseSensitiveBtn, WrapBtn}) b->OnClick = VtMethod<&THexFindFrame::SomethingChangedClick>(this);
    AdvancedBtn = new TUiShowMoreButton(this);
    AdvancedBtn->SetName("AdvancedBtn");
    AdvancedBtn->SetParent(this);
    AdvancedBtn->OnClick = VtMethod<&THexFindFrame::AdvancedClick>(this);
    FindPrevBtn = push("FindPrevBtn", SHexFindPrev, VtMethod<&THexFindFrame::FindPrevClick>(this));
    FindNextBtn = push("FindNextBtn", SHexFindNext, VtMethod<&THexFindFrame::FindNextClick>(this));
    ReplaceBtn = push("ReplaceBtn", SHexFindReplace, VtMethod<&THexFindFrame::ReplaceClick>(this));
    ReplaceAllBtn = push("ReplaceAllBtn", SHexFindReplaceAll, VtMethod<&THexFindFrame::ReplaceAllClick>(this));
    AutoCloseEdit = new TUiCheckBox(this);
    AutoCloseEdit->SetName("AutoCloseEdit");
    AutoCloseEdit->SetParent(this);
    AutoCloseEdit->SetCaption(VtLoadResString(SHexFindAutoClose));
    // Uses the find field's handler, so switching this box clears a failure colour as well as
    // choosing the default button again.
    AutoCloseEdit->OnClick = VtMethod<&THexFindFrame::FindBytesEditChanged>(this);
    AutoCloseEdit->OnEnter = VtMethod<&THexFindFrame::ControlEnterExit>(this);
    AutoCloseEdit->OnExit = VtMethod<&THexFindFrame::ControlEnterExit>(this);
  });

  CaseSensitiveBtn->HintShortcut('C', OptionKeys);
  WrapBtn->HintShortcut('P', OptionKeys);
  ReplaceAllBtn->SetHint(VtShortcutToText(ShortCut('A', OptionKeys)));
  ReplaceAllBtn->SetShowHint(true);

  // Finds the lower edge of the controls already docked at the top. The bar takes a Top at or
  // below that edge before it is aligned and parented, so that it docks under them and not between
  // them.
  int top = 0;
  for (int i = 0; i < AView->ControlCount(); ++i) {
    TControl* c = AView->Controls(i);
    if (c != this && c->Align() == alTop) top = std::max(top, c->Top() + c->Height());
  }
  SetVisible(false);
  SetTop(std::max(top, AView->Height()));
  SetAlign(alTop);
  SetParent(AView);
  SetTabOrder(0);
  UiChangeScale(this);
  RepositionControls();
}

THexFindFrame::~THexFindFrame() = default;

// The settings live in the state manager's instance and not in the frame, so what Apply stores is
// what AssignTo and the history menus read.
THexFindState& THexFindFrame::State() const { return GetInstance<THexFindState>(*StateManager); }

// ---------------------------------------------------------------------------
// Requests

void THexFindFrame::SeedFromView()
{
  // Asks the view for bytes to start with, through FOnShowNew. An empty answer leaves the find
  // field as Init filled it.
  if (!FOnShowNew) return;
  TVtBytes bytes;
  FOnShowNew(this, bytes);
  if (!bytes.empty()) FindBytesEdit->SetBytes(bytes);
}

void THexFindFrame::ShowNew(bool Replace)
{
  // The mode is set before Init, whose layout depends on it. Seeding follows Init because Init
  // would overwrite the seeded bytes with the last ones searched for.
  SetReplace(Replace, false);
  Init();
  SeedFromView();
  EnableControls();
  SetVisible(true);
  if (Parent()) Parent()->ReAlign();
  FindBytesEdit->SetFocus();
  // The default button depends on where the focus is, so it is worked out again after the focus
  // has moved.
  EnableControls();
}

// Repeats a search in either direction. With the bar open the fields count, as if a button had
// been pressed; with the bar hidden the stored settings are loaded and used without showing it.
void THexFindFrame::Process(bool Next)
{
  if (Visible()) {
    // Replaces only when Replace is the default button, the same condition as in EnableControls.
    ProcessEx(Next, FReplaceMode && AutoCloseEdit->Checked(), false);
    return;
  }
  THexFindState& state = State();
  SetReplace(state.Bools(THexFindState::ipReplace), false);
  Init();
  // There is nothing stored to search for, so the bar opens for input and no request is sent.
  if (!CanApply()) {
    SeedFromView();
    EnableControls();
    SetVisible(true);
    if (Parent()) Parent()->ReAlign();
    FindBytesEdit->SetFocus();
    return;
  }
  EnableControls();
  // SetReplace may have turned down the stored mode because no side can be edited; the mode really
  // in force is stored instead.
  state.SetBools(THexFindState::ipReplace, FReplaceMode);
  Apply();
  if (!FOnProcess) return;
  // With auto-close on, the last action is repeated in full, including replace and replace all.
  // With it off, a repeat from the hidden bar is a plain find.
  if (AutoCloseEdit->Checked())
    FOnProcess(this, Next, false, state.Bools(THexFindState::ipAll), FReplaceMode, true);
  else
    FOnProcess(this, Next, false, false, false, false);
}

void THexFindFrame::ProcessEx(bool Next, bool Replace, bool All)
{
  // Only the find bytes are required; an empty replacement does not stop the request.
  if (!CanApply()) {
    FindBytesEdit->SetFocus();
    return;
  }
  THexFindState& state = State();
  // Stored so that a later Process with the bar hidden can repeat the same action.
  state.SetBools(THexFindState::ipAll, All);
  state.SetBools(THexFindState::ipReplace, Replace);
  // Must come before FOnProcess, since AssignTo reads the stored state and not the fields.
  Apply();
  const bool autoClose = AutoCloseEdit->Checked();
  // The choice is read once, so the bar's hiding and the flag passed to the view agree.
  if (autoClose) {
    SetVisible(false);
    if (Parent()) Parent()->ReAlign();
  }
  if (FOnProcess) FOnProcess(this, Next, true, All, Replace, autoClose);
}

void THexFindFrame::FindNextClick(void*) { ProcessEx(true, false, false); }
void THexFindFrame::FindPrevClick(void*) { ProcessEx(false, false, false); }
void THexFindFrame::ReplaceClick(void*) { ProcessEx(true, true, false); }
void THexFindFrame::ReplaceAllClick(void*) { ProcessEx(true, true, true); }

// ---------------------------------------------------------------------------
// State

bool THexFindFrame::CanApply() const { return !FindBytesEdit->GetBytes().empty(); }

void THexFindFrame::Init()
{
  const THexFindState& state = State();
  FindBytesEdit->SetBytes(state.FindItems().GetBytes(0));
  ReplaceBytesEdit->SetBytes(state.ReplaceItems().GetBytes(0));
  const TFileSides sides = state.Sides();
  // The current-side flag is tested first because Apply stores both sides along with it; tested
  // later, it would be taken for a search of both.
  if (state.Bools(THexFindState::ipCurSideOnly)) SetFindSides(hfsCur);
  else if (sides == TFileSides{fsLeft}) SetFindSides(hfsLeft);
  else if (sides == TFileSides{fsRight}) SetFindSides(hfsRight);
  else SetFindSides(hfsBoth);
  CaseSensitiveBtn->SetChecked(state.Bools(THexFindState::ipCaseSensitive));
  WrapBtn->SetChecked(state.Bools(THexFindState::ipWrap));
  AdvancedBtn->SetChecked(state.Bools(THexFindState::ipAdvanced));
  AutoCloseEdit->SetChecked2(state.Bools(THexFindState::ipAutoClose));
  // The advanced button may have changed, and with it the rows that are visible.
  RepositionControls();
}

void THexFindFrame::Apply()
{
  THexFindState& state = State();
  // Init and AssignTo read entry 0 of each list as the bytes in use, so the order of entries
  // matters beyond the menus.
  state.FindItems().Add(FindBytesEdit->GetBytes());
  state.ReplaceItems().Add(ReplaceBytesEdit->GetBytes());
  const THexFindSides sides = GetFindSides();
  state.SetBools(THexFindState::ipCurSideOnly, sides == hfsCur);
  // The current side goes in as both sides; the flag set just above tells the two cases apart.
  state.SetSides(sides == hfsLeft    ? TFileSides{fsLeft}
                 : sides == hfsRight ? TFileSides{fsRight}
                                     : TFileSides{fsLeft, fsRight});
  state.SetBools(THexFindState::ipCaseSensitive, CaseSensitiveBtn->Checked());
  state.SetBools(THexFindState::ipWrap, WrapBtn->Checked());
  state.SetBools(THexFindState::ipAdvanced, AdvancedBtn->Checked());
  state.SetBools(THexFindState::ipAutoClose, AutoCloseEdit->Checked());
  state.Save(true);
}

// Fills Find from the stored state, so Apply must have run for edits in the fields to count. The
// side and the mode come from the frame itself.
void THexFindFrame::AssignTo(THexFind& Find) const
{
  const THexFindState& state = State();
  Find.CaseSensitive = state.Bools(THexFindState::ipCaseSensitive);
  Find.FindBytes = state.FindItems().GetBytes(0);
  Find.FindText = VtAnsiBytesToStr(Find.FindBytes);
  Find.ReplaceBytes = state.ReplaceItems().GetBytes(0);
  // With the advanced row closed its side choice cannot be seen, so it is ignored and the current
  // side is searched.
  TFileSides sides = !state.Bools(THexFindState::ipAdvanced) || state.Bools(THexFindState::ipCurSideOnly)
                         ? TFileSides{FCurSide}
                         : state.Sides();
  // A replacement keeps only sides that can be edited: both sides chosen with only the left
  // editable gives the left.
  if (FReplaceMode) sides = TFileSides::FromBits(sides.Bits() & FEditSides.Bits());
  Find.Sides = sides;
  Find.Wrap = state.Bools(THexFindState::ipWrap);
}

THexFindSides THexFindFrame::GetFindSides() const
{
  const int index = SidesEdit->ItemIndex();
  // No selection counts as the current side. FillSides must therefore check for itself whether the
  // list had entries.
  if (index < 0) return hfsCur;
  return static_cast<THexFindSides>(reinterpret_cast<std::intptr_t>(SidesEdit->Items().Objects(index)));
}

void THexFindFrame::SetFindSides(THexFindSides Value)
{
  // Starting at 0 makes the first entry the fallback for a value that is not offered. If only the
  // right side is editable in replace mode, asking for both selects the right, the sole entry.
  int found = 0;
  for (int i = 0; i < SidesEdit->Items().Count(); ++i)
    if (reinterpret_cast<std::intptr_t>(SidesEdit->Items().Objects(i)) == Value) found = i;
  SidesEdit->SetItemIndex(SidesEdit->Items().Count() > 0 ? found : -1);
}

// Rebuilds the list for the present mode, current side and editable sides. The choice is carried
// over by its value and not by its index, since entries come and go.
void THexFindFrame::FillSides()
{
  const THexFindSides previous = GetFindSides();
  const bool hadEntries = SidesEdit->Items().Count() > 0;
  TStrings& items = SidesEdit->Items();
  items.Clear();
  const auto add = [&](const std::string& Text, THexFindSides Value) {
    items.AddObject(Text, reinterpret_cast<void*>(static_cast<std::intptr_t>(Value)));
  };
  // In replace mode "current" and "both" are offered only if both sides can be edited; otherwise
  // just the editable side is listed.
  const bool bothEditable = FEditSides.Contains(fsLeft) && FEditSides.Contains(fsRight);
  if (!FReplaceMode || bothEditable) {
    add(Format(VtLoadResString(SHexFindCurrent), {SideName(FCurSide)}), hfsCur);
    add(VtLoadResString(SHexFindBoth), hfsBoth);
  }
  if (!FReplaceMode || FEditSides.Contains(fsLeft)) add(VtLoadResString(SHexFindLeft), hfsLeft);
  if (!FReplaceMode || FEditSides.Contains(fsRight)) add(VtLoadResString(SHexFindRight), hfsRight);
  bool kept = false;
  // On the first fill there is no earlier choice to keep, so the first entry is selected.
  if (hadEntries)
    for (int i = 0; i < items.Count(); ++i)
      if (reinterpret_cast<std::intptr_t>(items.Objects(i)) == previous) {
        SidesEdit->SetItemIndex(i);
        kept = true;
      }
  if (!kept) SidesEdit->SetItemIndex(items.Count() > 0 ? 0 : -1);
}

// ---------------------------------------------------------------------------
// Modes and controls

void THexFindFrame::SetReplace(bool Replace, bool Force)
{
  // One editable side is enough, whichever side is current. With none, a request for replace mode
  // ends in find mode.
  const bool possible = FEditSides.Contains(FCurSide) || FEditSides.Contains(FCurSide == fsLeft ? fsRight : fsLeft);
  const bool mode = Replace && possible;
  // Force is for Enable: the list of sides can be out of date although the mode is the same.
  if (mode == FReplaceMode && !Force) return;
  FReplaceMode = mode;
  RepositionControls();
}

void THexFindFrame::Enable(TFile2Side ACurSide, TFileSides AEditSides)
{
  // Bits other than left and right are dropped, so that the comparison below sees only changes
  // that matter here.
  AEditSides = TFileSides::FromBits(AEditSides.Bits() & TFileSides{fsLeft, fsRight}.Bits());
  const bool changed = ACurSide != FCurSide || AEditSides != FEditSides;
  FCurSide = ACurSide;
  FEditSides = AEditSides;
  // Passing the present mode again turns replace off if no side is editable any more, and renews
  // the side list, whose first entry can name the current side. It does not turn replace mode back
  // on later.
  if (changed) SetReplace(FReplaceMode, true);
  EnableControls();
}

bool THexFindFrame::FocusInside() const
{
  const QWidget* focus = QApplication::focusWidget();
  // The widget is asked for only once a handle exists; before that the focus cannot be inside.
  const QWidget* own = HandleAllocated() ? Widget() : nullptr;
  return focus && own && own->isAncestorOf(focus);
}

// Sets what depends on the find bytes, the focus and the auto-close box. It is cheap and changes
// no layout, so the control events call it freely.
void THexFindFrame::EnableControls()
{
  const bool can = CanApply();
  for (TUiButton* b : {FindPrevBtn, FindNextBtn, ReplaceBtn, ReplaceAllBtn}) b->SetEnabled(can);
  const bool inside = FocusInside();
  const bool replaceDefault = FReplaceMode && AutoCloseEdit->Checked();
  // A default button exists only while the focus is in the bar, so that Enter elsewhere is not
  // taken as a search. Replace has that role in replace mode with auto-close on, Find Next
  // otherwise.
  FindNextBtn->SetDefault(inside && !replaceDefault);
  ReplaceBtn->SetDefault(inside && replaceDefault);
}

void THexFindFrame::SetFindColor(bool Failed)
{
  // Dark text on the failure tint in the light and the dark look alike.
  FindBytesEdit->SetColor(Failed ? clFindFail : clWindow);
  FindBytesEdit->Body().Font().SetColor(Failed ? clBlack : clWindowText);
  FindBytesEdit->InvalidateBody();
}

// Takes the outcome of a search from the view. Success only clears the colour; failure also
// decides whether the bar is seen.
void THexFindFrame::SetSuccess(bool Found)
{
  FSuccess = Found;
  SetFindColor(!Found);
  if (Found) return;
  // With auto-close the bar stays away even on failure. Otherwise it beeps and comes up, which
  // matters when the search was started with the bar hidden.
  if (AutoCloseEdit->Checked()) {
    SetVisible(false);
  } else {
    VtBeep();
    SetVisible(true);
  }
  if (Parent()) Parent()->ReAlign();
}

// Returns true when the key was used. False leaves it to the caller, also when the button meant is
// disabled.
bool THexFindFrame::IsShortcut(TControl* AControl, std::uint16_t Key, TShiftState Shift)
{
  if (!Visible()) return false;
  // Tested before the ownership check below, so Escape closes a visible bar wherever the focus
  // control is.
  if (Key == VK_ESCAPE && Shift.Empty()) {
    SetVisible(false);
    if (Parent()) Parent()->ReAlign();
    return true;
  }
  const bool own = AControl && (AControl == this || ContainsControl(AControl));
  if (!own) return false;
  if (Key == VK_RETURN && Shift.Empty()) {
    // The same choice as in EnableControls; the two must change together.
    TUiButton* def = FReplaceMode && AutoCloseEdit->Checked() ? ReplaceBtn : FindNextBtn;
    if (!def->Enabled()) return false;
    def->Click();
    return true;
  }
  // The match is exact: Ctrl+Alt+C works, Ctrl+Alt+Shift+C does not.
  if (Shift != OptionKeys) return false;
  TControl* target = nullptr;
  switch (Key) {
  case 'C': target = CaseSensitiveBtn; break;
  case 'P': target = WrapBtn; break;
  case 'A':
    // Outside replace mode the button is hidden, so the key is left unused.
    if (FReplaceMode) target = ReplaceAllBtn;
    break;
  default: break;
  }
  if (!target || !target->Enabled()) return false;
  target->Click();
  return true;
}

// ---------------------------------------------------------------------------
// Control events

void THexFindFrame::SomethingChangedClick(void*) { EnableControls(); }

void THexFindFrame::FindBytesEditChanged(void*)
{
  // Once the bytes change, the last failure no longer says anything about them.
  FSuccess = true;
  SetFindColor(false);
  EnableControls();
}

void THexFindFrame::ControlEnterExit(void*) { EnableControls(); }

// This switch is stored at once, while the other options wait for Apply. Opening the row without
// searching is thus remembered.
void THexFindFrame::AdvancedClick(void*)
{
  THexFindState& state = State();
  state.SetBools(THexFindState::ipAdvanced, AdvancedBtn->Checked());
  state.Save(true);
  RepositionControls();
}

void THexFindFrame::FindMRUPopupPopup(void*)
{
  TMenuItem& items = *FindMRUPopup->Items();
  // The menu is rebuilt at each opening. The old entries go first or they would pile up, and the
  // indexes in the tags would no longer fit the list.
  UiClearDyn(items, FindMRUGroup);
  const THexMRUStringList& list = State().FindItems();
  for (int i = 0; i < list.Count(); ++i)
    UiAddDyn(items, FindMRUGroup, VtAnsiBytesToStr(list.GetBytes(i)), {}, VtMethod<&THexFindFrame::MRUItemClick>(this), i);
}

void THexFindFrame::ReplaceMRUPopupPopup(void*)
{
  TMenuItem& items = *ReplaceMRUPopup->Items();
  UiClearDyn(items, ReplaceMRUGroup);
  const THexMRUStringList& list = State().ReplaceItems();
  for (int i = 0; i < list.Count(); ++i)
    UiAddDyn(items, ReplaceMRUGroup, VtAnsiBytesToStr(list.GetBytes(i)), {},
             VtMethod<&THexFindFrame::MRUItemClick>(this), i | ReplaceItemTag);
}

// Serves both history menus; the tag tells the list and the entry. Replacement entry 3 has the tag
// 0x10003: the bit selects the replace field, and clearing it leaves 3.
void THexFindFrame::MRUItemClick(void* Sender)
{
  const std::intptr_t tag = static_cast<TComponent*>(Sender)->Tag();
  const bool replace = (tag & ReplaceItemTag) != 0;
  const int index = static_cast<int>(tag & ~ReplaceItemTag);
  const THexFindState& state = State();
  (replace ? ReplaceBytesEdit : FindBytesEdit)
      ->SetBytes((replace ? state.ReplaceItems() : state.FindItems()).GetBytes(index));
  EnableControls();
}

// ---------------------------------------------------------------------------
// Layout

void THexFindFrame::DoResize()
{
  TUiFrame::DoResize();
  // While the frame is being loaded its controls may not all exist yet.
  if (!ComponentState().Contains(csLoading)) RepositionControls();
}

void THexFindFrame::Paint()
{
  Canvas().Brush().SetColor(Color() == clDefault ? clBtnFace : Color());
  Canvas().Brush().SetStyle(bsSolid);
  Canvas().FillRect(ClientRect());
  TUiFrame::Paint();
}

// Lays out the whole bar from the mode, the advanced button and the client width, then sets the
// bar's own height. Distances are given unscaled and go through s().
void THexFindFrame::RepositionControls()
{
  // Setting the height below can lead back here through DoResize; the flag ends that at once. A
  // call before the find field exists has nothing to place.
  if (FLayingOut || !FindBytesEdit) return;
  FLayingOut = true;
  const auto restore = VtOnScopeExit([this] { FLayingOut = false; });
  const auto s = [this](int V) { return ScaleValue(this, V); };
  const bool advanced = AdvancedBtn->Checked();

  // 1. Visibility.
  const bool simple = !FReplaceMode && !advanced;
  FindImage->SetVisible(simple);
  FindBytesLbl->SetVisible(!simple);
  for (TControl* c : std::initializer_list<TControl*>{ReplaceBytesLbl, ReplaceBytesEdit, ReplaceMRUBtn, ReplaceBtn,
                                                       ReplaceAllBtn})
    c->SetVisible(FReplaceMode);
  for (TControl* c : std::initializer_list<TControl*>{SidesLbl, SidesEdit, AutoCloseEdit}) c->SetVisible(advanced);

  // 2. The sides, kept where still offered.
  FillSides();
  // The list is as wide as its longest text needs, but at least 106: a text 90 wide gives 122. It
  // is also the lower limit for the fields.
  int sidesWidth = s(106);
  for (int i = 0; i < SidesEdit->Items().Count(); ++i)
    sidesWidth = std::max(sidesWidth, SidesEdit->Canvas().TextWidth(SidesEdit->Items().Strings(i)) + s(32));
  SidesEdit->SetWidth(sidesWidth);

  // 3. The label column.
  const int fieldHeight = s(21);
  const int rowHeight = std::max(fieldHeight, SidesEdit->Height());
  int w = 0;
  if (simple) {
    FindImage->SetBounds(s(4), s(4) + (fieldHeight - s(16)) / 2, s(16), s(16));
    w = FindImage->Left() + FindImage->Width();
  } else {
    for (TUiLabel* l : {FindBytesLbl, ReplaceBytesLbl, SidesLbl})
      if (l->Visible()) w = std::max(w, l->Width());
  }
  w += s(8);
  // Labels are right-aligned, ending 4 before the fields.
  for (TUiLabel* l : {FindBytesLbl, ReplaceBytesLbl, SidesLbl}) l->SetLeft(w - s(4) - l->Width());

  // 4. The fields.
  const int toggle = s(24);
  const int historyWidth = s(24);
  const int pushWidth = std::max({s(64), FindPrevBtn->GetIdealWidth(), FindNextBtn->GetIdealWidth()});
  const int showMore = s(20);
  // The field takes what the fixed parts leave; the 32 is the sum of the gaps in row 1. Unscaled,
  // with a client width of 750, buttons 64 wide and w at 28, that is 750 - 220 - 32 - 28 = 470,
  // within the limits.
  const int fieldWidth = std::clamp(
      ClientWidth() - (historyWidth + 2 * toggle + 2 * pushWidth + showMore) - s(32) - w, sidesWidth, s(500));

  // 5. Row 1.
  int top = s(4);
  FindBytesLbl->SetTop(top + (fieldHeight - FindBytesLbl->Height()) / 2);
  FindBytesEdit->SetBounds(w, top, fieldWidth, fieldHeight);
  int x = w + fieldWidth + s(4);
  FindMRUBtn->SetBounds(x, top, historyWidth, fieldHeight);
  x += historyWidth + s(8);
  CaseSensitiveBtn->SetBounds(x, top, toggle, fieldHeight);
  x += toggle;
  WrapBtn->SetBounds(x, top, toggle, fieldHeight);
  x += toggle + s(8);
  FindPrevBtn->SetBounds(x, top - s(1), pushWidth, fieldHeight + s(2));
  x += pushWidth;
  FindNextBtn->SetBounds(x, top - s(1), pushWidth, fieldHeight + s(2));
  const int nextRight = x + pushWidth;
  // Sits at the right edge, but never over Find Next when the bar is too narrow for its row. In
  // the example above both terms give 726.
  AdvancedBtn->SetBounds(std::max(nextRight + s(8), ClientWidth() - s(4) - showMore),
                         top + (fieldHeight - showMore) / 2, showMore, showMore);
  top += fieldHeight;

  // 6. The replace row and the advanced row.
  if (FReplaceMode) {
    top += s(4);
    ReplaceBytesLbl->SetTop(top + s(4) - s(1) + (fieldHeight - ReplaceBytesLbl->Height()) / 2 - s(3));
    ReplaceBytesEdit->SetBounds(w, top + s(1), fieldWidth, fieldHeight);
    ReplaceMRUBtn->SetBounds(w + fieldWidth + s(4), top + s(1), historyWidth, fieldHeight);
    const int allWidth = std::max(pushWidth, ReplaceAllBtn->GetIdealWidth());
    const int replaceWidth = std::max(pushWidth, ReplaceBtn->GetIdealWidth());
    // Both replace buttons are placed from the right edge of Find Next. At equal widths they stand
    // exactly under the two find buttons; wider captions push them to the left.
    ReplaceAllBtn->SetBounds(nextRight - allWidth, top, allWidth, fieldHeight + s(2));
    ReplaceBtn->SetBounds(nextRight - allWidth - replaceWidth, top, replaceWidth, fieldHeight + s(2));
    top += fieldHeight + s(1);
  }
  if (advanced) {
    top += s(4);
    SidesLbl->SetTop(top + (rowHeight - SidesLbl->Height()) / 2);
    SidesEdit->SetBounds(w, top + s(1), sidesWidth, SidesEdit->Height());
    // Lines up with the case button of row 1, not with the side list, whose width varies.
    AutoCloseEdit->SetLeft(w + fieldWidth + s(4) + historyWidth + s(8));
    AutoCloseEdit->SetTop(top + (rowHeight - AutoCloseEdit->Height()) / 2 + s(1));
    top += s(1) + SidesEdit->Height();
  }
  const int height = top + s(5);
  // The parent is realigned only on a real change. A simple bar needs 4 + 21 + 5 = 30, and replace
  // mode adds 26 for its row.
  if (height != Height()) {
    SetHeight(height);
    if (Parent()) Parent()->ReAlign();
  }
  // The mode may have changed, and with it the default button.
  EnableControls();
}
