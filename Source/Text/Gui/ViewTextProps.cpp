// The text view's settings pass: which change of the preferences, the file
// colours, the view state or the session's settings leaves which refresh
// work (TextNeeds), the pass that does it once (PropsChangedEx), what it
// sets on each editor and thumbnail, the pane toggles that store their state
// and ask for the pass, and the pop-ups of the details and center panes.
//
// A change only adds bits; a burst of changes (a settings dialog applying a
// hundred values) ends in one PropsChanged and so refreshes each editor
// once. Every step of the pass clears its own bit.
#include "ViewText.h"

#include "ActnImages.h"
#include "ActnText.h"
#include "DvColors.h"
#include "DvGeneralPrefs.h"
#include "DvImages.h"
#include "LclThemes.h"
#include "TextSessionState.h"
#include "UiImgList.h"
#include "UiMenus.h"
#include "UiPanels.h"
#include "UiStatusBar.h"
#include "VtGraphicsGui.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"

#include <string_view>

namespace {

// Tags for the items the pop-up handlers add. Each handler clears its own tag before it adds
// again, so opening a menu twice does not list its entries twice.
constexpr std::string_view DetailsGroup = "Details";
constexpr std::string_view CenterGroup = "Center";

// What a pass with a null Sender sets. A new need bit belongs here as well as in a step of
// PropsChangedEx, or the full pass leaves it out.
constexpr TTextViewNeeds AllTextNeeds{needViewDetailsPanel, needViewDisplayFilterActions, needViewEditors,
                                      needViewFavorSide,    needViewSessionState,        needViewThumbnail,
                                      needViewWebLayout};

// The details kinds' commands, in the order of TTextDetailsKind.
constexpr const char* DetailsActions[] = {"ShowTextDetails", "ShowHexDetails", "ShowAlignDetails"};

// A name without an action counts as unchecked, so callers need no test of their own.
bool ActionChecked(const TTextView& View, const char* Name)
{
  const TUiAction* action = View.FindAction(Name);
  return action && action->Checked();
}

void CheckAction(TTextView& View, const char* Name, bool Value)
{
  if (TUiAction* action = View.FindAction(Name)) action->SetChecked(Value);
}

// Saves the view state with a settings notice; without a state the view
// runs its settings pass itself.
void StoreViewState(TTextView& View)
{
  // Callers set their need bits first: in the else branch the pass runs inside this call, and bits
  // added later would wait for the next one.
  if (TTextViewState* state = View.TextViewState())
    state->Save(true);
  else
    View.PropsChanged(&View);
}

}  // namespace

// ---------------------------------------------------------------------------
// Which change needs what

void TTextView::PropChanged(void* Sender, std::int32_t Index)
{
  TFileView::PropChanged(Sender, Index);
  // Index has a meaning only within the sender's own list of properties, so the sender is
  // identified by address before any index is compared.
  if (PrefsManager && Sender == &GetDvPrefs()) {
    switch (Index) {
    case TDvPrefs::ipTextAutoIndent:
    case TDvPrefs::ipTextAutoUnindent:
    case TDvPrefs::ipTextCrosshatchDezedaEOF:
    case TDvPrefs::ipTextShowGapBars:
    case TDvPrefs::ipTextSyntaxDiffs:
    case TDvPrefs::ipTextUseInputFont:
    case TDvPrefs::ipDimPct:
    case TDvPrefs::ipTextRightMarginOffset:
    case TDvPrefs::ipTextInputFont: TextNeeds.Include(needViewEditors); break;
    case TDvPrefs::ipTextRightGutter:
      // This setting concerns the layout and not an editor's properties, so it goes to FileNeeds;
      // a merge view ignores it.
      if (!IsMerge()) FileNeeds.Include(needViewLayout);
      break;
    case TDvPrefs::ipTextUseOrphanColor:
      TextNeeds.Include(needViewEditors);
      TextNeeds.Include(needViewThumbnail);
      break;
    case TDvPrefs::ipThumbnailScroll: TextNeeds.Include(needViewThumbnail); break;
    // The step for this bit copies the preference into the session's state, since the number of
    // context lines is used from there.
    case TDvPrefs::ipTextContextLines: TextNeeds.Include(needViewSessionState); break;
    case TDvPrefs::ipTextItemSpacing:
      // DetailsPanelResize and the pane's height come after the editors' step in the pass, so they
      // work with the new spacing already set.
      TextNeeds.Include(needViewDetailsPanel);
      TextNeeds.Include(needViewEditors);
      break;
    default: break;
    }
  } else if (ColorsManager && Sender == &GetFileColors()) {
    // Both are only outputs that GetColorIndex asks for; the branch below uses nothing but its
    // result, whether the index is a colour.
    TFileColorIndex slot{};
    bool dark = false;
    if (Index == TFileColors::ipCurOverUnderOnly || Index == TFileColors::ipSelSystem ||
        Index == TFileColors::ipUseStripes) {
      TextNeeds.Include(needViewEditors);
    } else if (TFileColors::GetColorIndex(Index, slot, dark)) {
      TextNeeds.Include(needViewEditors);
      TextNeeds.Include(needViewThumbnail);
    } else if (Index == TFileColors::ipEditorFont || Index == TFileColors::ipHexFont) {
      TextNeeds.Include(needViewDetailsPanel);
      TextNeeds.Include(needViewEditors);
    } else if (Index == TFileColors::ipItemNumFont ||
               (Index >= TFileColors::ipInsigDiffFontStyle && Index <= TFileColors::ipElementPSs)) {
      // The range test relies on the order in which TFileColors declares its indexes: one inserted
      // between the two ends counts as an editor change too.
      TextNeeds.Include(needViewEditors);
    }
  } else if (Sender && Sender == ViewState()) {
    // The test for a null Sender matters when ViewState() is null as well: the two would compare
    // equal, and the index would be read as one of the view state's.
    switch (Index) {
    case TTextViewState::ipShowWS:
    case TTextViewState::ipOverwriting:
    case TTextViewState::ipShowDetailsWS:
    case TTextViewState::ipShowItemNum: TextNeeds.Include(needViewEditors); break;
    case TTextViewState::ipWordWrap: FileNeeds.Include(needViewLayout); break;
    default: break;
    }
  }
}

void TTextView::SessionPropChanged(void* Sender, const TVtIntegerDynArray& Path)
{
  // Path leads from the session down to the changed value: {ipState, ipDisplayFilter} asks for the
  // filter step, while {ipState} alone does not say which part changed and adds nothing.
  TFileView::SessionPropChanged(Sender, Path);
  if (Path.empty()) return;
  const std::int32_t index = Path[0];
  if (index == TSession::ipState) {
    if (Path.size() < 2) return;
    if (Path[1] == TFileSessionState::ipDisplayFilter || Path[1] == TTextSessionState::ipShowContext)
      TextNeeds.Include(needViewDisplayFilterActions);
    else if (Path[1] == TFileSessionState::ipMergeFavorSide)
      TextNeeds.Include(needViewFavorSide);
  } else if (index == TFileSession::ipEntries + fsCenter || index == TFileSession::ipSpecs + fsCenter) {
    // The center details editor is shown only with a center file.
    TextNeeds.Include(needViewDetailsPanel);
  } else if (index >= TFileSession::ipFormats && index <= TFileSession::ipFormats + fsOutput && Path.size() > 1 &&
             TTextViewSession::IsTabFormatProp(Path[1])) {
    // Formats are indexed by side, ipFormats plus the side, with fsOutput as the upper end. Only
    // tab properties count, because EnableEditor takes nothing but the tab format from them.
    TextNeeds.Include(needViewEditors);
  }
}

// ---------------------------------------------------------------------------
// The settings pass

void TTextView::PropsChangedEx(void* Sender)
{
  // A null Sender asks for everything. Other senders leave the bits that PropChanged,
  // SessionPropChanged and the toggles have collected, and the steps below work these off in a
  // fixed order.
  if (!Sender)
    TextNeeds = AllTextNeeds;
  else if (Sender == &ThemeServices()) {
    TextNeeds.Include(needViewEditors);
    TextNeeds.Include(needViewThumbnail);
  }
  // Before the panes exist the work waits for the pass after them.
  if (!FParented || !FTextSession) {
    // No Exclude has been reached here, so TextNeeds keeps its bits and only the base class's part
    // runs.
    TFileView::PropsChangedEx(Sender);
    return;
  }
  const TDvPrefs& prefs = GetDvPrefs();
  TTextViewState* state = TextViewState();
  const bool edit = IsEdit();
  const bool merge = IsMerge();

  if (TextNeeds.Contains(needViewEditors)) {
    const bool overwriting = state && state->Bools(TTextViewState::ipOverwriting);
    // Taken from the command's mark and not from the view state, and before the editors are
    // refreshed below.
    FShowSyntax = ActionChecked(*this, "ShowSyntaxHighlighting");
    if (state) {
      // For these three the view state is the source and the commands' marks follow it; without a
      // state the marks stay as they are.
      CheckAction(*this, "ShowWS", state->ShowWS());
      CheckAction(*this, "ShowItemNum", state->Bools(TTextViewState::ipShowItemNum));
      CheckAction(*this, "Overwriting", overwriting);
    }
    if (!edit && GapShowBarsItem) GapShowBarsItem->SetChecked(prefs.Bools(TDvPrefs::ipTextShowGapBars));
    if (edit) {
      // The edit verb refreshes only its one main editor and gets no navigation commands.
      if (TTextEditor* left = GetEditor(fsLeft, 0)) EnableEditor(left);
    } else {
      for (TFileSide side : PresentSides())
        for (TTextEditor* editor : FEditors[side])
          if (editor) EnableEditor(editor);
      // NavClick only stores the kind and asks for this step; here it becomes commands. With
      // navEdit the buttons get EditNext and EditPrev.
      SetNav(TextNavCommand(NavKind, true), TextNavCommand(NavKind, false));
    }
    if (TTextEditor* cur = GetCurEditor()) cur->UnfocusedChanged();
    // Panel 2 is the third one, so it exists only from a count of three. Without a view state
    // overwriting is false and the panel shows the insert text.
    if (StatusBar->Panels().Count() > 2)
      StatusBar->Panels().Items(2)->SetText(VtLoadResString(overwriting ? SFileOverwrite : SFileInsert));
    TextNeeds.Exclude(needViewEditors);
  }

  if (TextNeeds.Contains(needViewDetailsPanel)) {
    const bool showCenter = GetShowCenter();
    if (TTextEditor* center = GetEditor(fsCenter, 1)) center->SetVisible(showCenter);
    if (DetailsPanel) {
      // The editors' places and heights, then the pane around them: one
      // pixel above, between and below them.
      DetailsPanelResize(nullptr);
      const auto height = [this](TFileSide Side) {
        const TTextEditor* e = GetEditor(Side, 1);
        return e ? e->Height() : 0;
      };
      // With left and right 20 pixels high this gives 20 + 20 + 3 = 43; a shown center editor of
      // 20 makes it 64, and a merge's output editor of 20 makes it 85. A missing editor has height
      // 0.
      int panel = height(fsRight) + height(fsLeft) + 3;
      if (showCenter && GetEditor(fsCenter, 1)) panel += height(fsCenter) + 1;
      if (merge) panel += height(fsOutput) + 1;
      if (DetailsPanel->Height() != panel) DetailsPanel->SetHeight(panel);
      const bool show = GetShowDetails();
      if (DetailsPanel->Visible() != show) {
        // Top 0 keeps the pane below the input panes as it appears.
        DetailsPanel->SetTop(0);
        DetailsPanel->SetVisible(show);
        // Keeps the splitter directly under the input panes once the details pane has come or
        // gone: with ComparePanel at top 100 and 400 high, its top becomes 500.
        if (merge && OutputSplitter && ComparePanel)
          OutputSplitter->SetTop(ComparePanel->Top() + ComparePanel->Height());
      }
    }
    TextNeeds.Exclude(needViewDetailsPanel);
  }

  if (TextNeeds.Contains(needViewDisplayFilterActions)) {
    // Added before TFileView::PropsChangedEx is called further down, so the commands' refresh is
    // already asked for when the base pass starts.
    Needs.Include(needViewCommands);
    DisplayFilterChecks();
    if (const auto* text = dynamic_cast<const TTextSessionState*>(&GetSession()->GetState()))
      CheckAction(*this, "ShowContext", text->ShowContext());
    TextNeeds.Exclude(needViewDisplayFilterActions);
  }

  if (TextNeeds.Contains(needViewFavorSide)) {
    if (merge) {
      // Both marks are derived from the one stored value, so they are never on together; a value
      // that is neither left nor right clears both.
      const TMergeFavorSide favor = GetSession()->GetState().MergeFavorSide();
      CheckAction(*this, "FavorLeft", favor == mfsLeft);
      CheckAction(*this, "FavorRight", favor == mfsRight);
      // Covers the output's main and details editors. They are only repainted, as no property of
      // theirs changes with the favored side.
      for (TTextEditor* editor : FEditors[fsOutput])
        if (editor) editor->InvalidateAll();
      if (OutThumbnail) OutThumbnail->InvalidateAll();
    }
    // Cleared outside a merge too, where the step has nothing to do; otherwise the bit would stay
    // set from pass to pass.
    TextNeeds.Exclude(needViewFavorSide);
  }

  if (TextNeeds.Contains(needViewSessionState)) {
    if (auto* text = dynamic_cast<TTextSessionState*>(&GetSession()->GetState())) {
      text->SetContextLines(prefs.Ints(TDvPrefs::ipTextContextLines));
      // This is how the center toggle reaches the session: ShowCenterChanged only sets the bit,
      // and the value is read here from the mark. Without the action the state keeps its value.
      if (const TUiAction* center = FindAction("ShowCenter")) text->SetShowCenter(center->Checked());
    }
    // Cleared before ProcessChangesEx, so a settings pass started from inside that call finds this
    // step done and does not repeat it.
    TextNeeds.Exclude(needViewSessionState);
    // Changes are processed here only if the pass came from somewhere else than the session; a
    // pass the session started, or a full pass with a null Sender, does not call back into it.
    if (Sender && Sender != static_cast<void*>(Session()) && Sender != static_cast<void*>(GetSession()))
      GetSession()->ProcessChangesEx();
  }

  if (TextNeeds.Contains(needViewThumbnail)) {
    if (ThumbnailScrollItem) ThumbnailScrollItem->SetChecked(prefs.Bools(TDvPrefs::ipThumbnailScroll));
    for (TUiThumbnail* strip : {InThumbnail, OutThumbnail})
      if (strip) EnableThumbnail(strip);
    TextNeeds.Exclude(needViewThumbnail);
  }

  TFileView::PropsChangedEx(Sender);

  // Placed after the base class's pass, unlike the other steps, so WebLayoutUpdate works on the
  // view as that pass leaves it.
  if (TextNeeds.Contains(needViewWebLayout)) {
    if (FindAction("WebBrowser")) WebLayoutUpdate();
    TextNeeds.Exclude(needViewWebLayout);
  }
}

// Sets every property again, whichever one changed. A new editor setting therefore needs two
// places: its setter here and its index in PropChanged or SessionPropChanged, which ask for the
// pass. A missing view state counts as overwriting, line numbers and white space off.
void TTextView::EnableEditor(TTextEditor* Editor)
{
  if (!Editor) return;
  ++EnableEditorCount;
  const TDvPrefs& prefs = GetDvPrefs();
  const TFileColors& colors = GetFileColors();
  const TTextViewState* state = TextViewState();
  const TFileSide side = Editor->Side();
  const bool details = Editor->Details();
  Editor->BeginUpdate();
  {
    // The guard ends the update however the block is left, and the block closes before
    // InvalidateAll, so the repaint is asked for outside the update.
    auto end = VtOnScopeExit([Editor] { Editor->EndUpdate(); });
    if (details) {
      // Indexed by TTextDetailsKind, so the order must match it: text gives dkDefault, hex dkHex,
      // alignment dkAlign.
      static constexpr TUiTextDetailsKind Kinds[] = {dkDefault, dkHex, dkAlign};
      Editor->SetDetailsKind(Kinds[GetDetailsKind()]);
    }
    Editor->SetAutoIndent(prefs.Bools(TDvPrefs::ipTextAutoIndent));
    Editor->SetAutoUnindent(prefs.Bools(TDvPrefs::ipTextAutoUnindent));
    if (IsEdit()) Editor->SetBodyColor(colors.GetViewColors(fiBG));
    // A merge's input panes may show a font of their own.
    if (IsMerge() && side != fsOutput && !details && prefs.Bools(TDvPrefs::ipTextUseInputFont))
      VtFontDefToFont(prefs.TextInputFontDef(), Editor->BodyFont(), 0);
    else
      VtFontDefToFont(colors.GetFontDefs(Editor->GetIsFixed() ? TFileColors::ipHexFont : TFileColors::ipEditorFont),
                      Editor->BodyFont(), 0);
    // Depends on the side alone, so a side's main and details editors match: with a setting of 30
    // and the left side current, left editors get 0 and the others 30.
    Editor->SetDimPct(side == CurSide ? 0 : prefs.Ints(TDvPrefs::ipDimPct));
    Editor->SetGutterColor(colors.GetViewColors(fiGutterBG));
    VtFontDefToFont(colors.GetFontDefs(TFileColors::ipItemNumFont), Editor->LineNumFont(), 0);
    // Set after the font definition, so the gutter's own colour holds even where the definition
    // brings one.
    Editor->LineNumFont().SetColor(colors.GetViewColors(fiGutterFG));
    Editor->SetLineSpacing(prefs.Ints(TDvPrefs::ipTextItemSpacing));
    Editor->SetOverwriting(state && state->Bools(TTextViewState::ipOverwriting));
    Editor->SetRightMarginOffset(prefs.Ints(TDvPrefs::ipTextRightMarginOffset));
    if (!details) {
      Editor->SetShowGapBars(prefs.Bools(TDvPrefs::ipTextShowGapBars));
      Editor->SetShowLineNum(state && state->Bools(TTextViewState::ipShowItemNum));
    } else {
      // The ruler belongs to the details pane, over its first editor.
      Editor->SetShowRuler(side == fsLeft && ActionChecked(*this, "ShowRuler"));
    }
    // A main editor follows ShowWS alone; a details editor shows white space if either setting is
    // on. With ShowWS off and ipShowDetailsWS on, only the details pane shows it.
    Editor->SetShowWS(state && (state->ShowWS() || (details && state->Bools(TTextViewState::ipShowDetailsWS))));
    bool tabAsSpaces = false;
    std::int32_t tabSize = 0;
    // Where the session has no tab format for the side, the editor keeps the tab settings it has;
    // the two initial values are then not used.
    if (TextSession().GetTabFormat(side, tabAsSpaces, tabSize)) {
      Editor->SetTabAsSpaces(tabAsSpaces);
      Editor->SetTabSize(tabSize);
    }
  }
  Editor->InvalidateAll();
}

void TTextView::EnableThumbnail(TUiThumbnail* Thumbnail)
{
  if (!Thumbnail) return;
  Thumbnail->SetAllowScroll(GetDvPrefs().Bools(TDvPrefs::ipThumbnailScroll));
  Thumbnail->InvalidateAll();
  // Visibility comes from the command's mark, so ShowThumbnailChanged needs only to set the bit
  // for the strips to follow.
  Thumbnail->SetVisible(ActionChecked(*this, "ShowThumbnail"));
}

void TTextView::SetNav(const char* Next, const char* Prev)
{
  // Stored as names and looked up again at each click by NavNextClick and NavPrevClick. A null
  // command becomes an empty name, for which those handlers do nothing.
  NavNextCommand = Next ? Next : "";
  NavPrevCommand = Prev ? Prev : "";
  const auto hint = [this](const std::string& Name) {
    const TUiAction* action = Name.empty() ? nullptr : FindAction(Name);
    return action ? action->Hint() : std::string();
  };
  for (TFileSide side : PresentSides())
    if (TTextEditor* editor = GetEditor(side, 0)) {
      TUiTextNav* nav = editor->Nav();
      nav->TopClick = VtMethod<&TTextView::NavNextClick>(this);
      nav->BottomClick = VtMethod<&TTextView::NavPrevClick>(this);
      // The hint's text is read now, so a hint that an action changes later appears on the buttons
      // only after the next settings pass.
      nav->TopHint = hint(NavNextCommand);
      nav->BottomHint = hint(NavPrevCommand);
    }
}

// ---------------------------------------------------------------------------
// Pane toggles

void TTextView::ShowCenterChanged()
{
  // The wanted value is read from the ShowCenter mark, so the mark has to be set before this
  // method is called, as CenterHideClick does.
  FileNeeds.Include(needViewActivate);
  FileNeeds.Include(needViewLayout);
  TextNeeds.Include(needViewDetailsPanel);
  TextNeeds.Include(needViewSessionState);
  if (TTextViewState* state = TextViewState()) state->SetBools(TTextViewState::ipShowCenter, ActionChecked(*this, "ShowCenter"));
  StoreViewState(*this);
}

void TTextView::CenterHideClick(void* /*Sender*/)
{
  CheckAction(*this, "ShowCenter", false);
  ShowCenterChanged();
}

void TTextView::ShowDetailsChanged(bool Show, TTextDetailsKind Kind)
{
  // At most one of the three marks stays on: showing hex turns text and alignment off, and hiding
  // turns off all three. The loop relies on DetailsActions having the order of the kinds.
  for (int kind = detailsText; kind <= detailsAlign; ++kind)
    CheckAction(*this, DetailsActions[kind], Show && Kind == kind);
  SessionNeeds.Include(needViewEnableControls);
  TextNeeds.Include(needViewDetailsPanel);
  TextNeeds.Include(needViewEditors);
  if (TTextViewState* state = TextViewState()) {
    // The kind is stored even when the pane is being hidden, apart from whether it is shown.
    state->SetDetailsKind(Kind);
    state->SetBools(TTextViewState::ipShowDetails, Show);
  }
  // A details editor that was current gives the focus back to its main editor.
  if (!GetShowDetails() && CurDetails) SetCur(CurSide, false);
  // Comes last, as the settings pass it leads to can hide the pane; by then the state is up to
  // date and no editor in the pane is current.
  StoreViewState(*this);
}

void TTextView::ShowThumbnailChanged()
{
  TextNeeds.Include(needViewThumbnail);
  if (TTextViewState* state = TextViewState())
    state->SetBools(TTextViewState::ipShowThumbnail, ActionChecked(*this, "ShowThumbnail"));
  StoreViewState(*this);
}

// The Execute handlers take the command's mark as the value wanted and do not toggle it;
// ShowContextExecute differs and toggles the session's value.
void TTextView::ShowThumbnailExecute(void* /*Sender*/) { ShowThumbnailChanged(); }
void TTextView::ShowCenterExecute(void* /*Sender*/) { ShowCenterChanged(); }
void TTextView::ShowTextDetailsExecute(void* /*Sender*/)
{
  // Choosing text while hex is shown arrives with this mark on and clears the hex mark; choosing
  // it again arrives with the mark off and hides the pane.
  ShowDetailsChanged(ActionChecked(*this, "ShowTextDetails"), detailsText);
}
void TTextView::ShowHexDetailsExecute(void* /*Sender*/)
{
  ShowDetailsChanged(ActionChecked(*this, "ShowHexDetails"), detailsHex);
}
void TTextView::ShowAlignDetailsExecute(void* /*Sender*/)
{
  ShowDetailsChanged(ActionChecked(*this, "ShowAlignDetails"), detailsAlign);
}
void TTextView::ShowContextExecute(void* /*Sender*/)
{
  TFileSession* session = GetSession();
  auto* text = session ? dynamic_cast<TTextSessionState*>(&session->GetState()) : nullptr;
  if (!text) return;
  // The session's state is turned over, not the mark. A change reported for ipShowContext reaches
  // SessionPropChanged, which asks for the step that sets the mark.
  text->SetShowContext(!text->ShowContext());
  session->ProcessChangesEx();
  // An unchanged state announces nothing: the mark is set again.
  CheckAction(*this, "ShowContext", text->ShowContext());
}

// ---------------------------------------------------------------------------
// The pop-ups of the details and center panes

void TTextView::CreatePropsPopups()
{
  const auto make = [this](const char* Name, TNotifyEvent OnPopup) {
    auto* popup = new TUiPopupMenu(this);
    popup->SetName(Name);
    if (ImageManager) popup->SetImages(ImageManager->MainImages);
    popup->OnPopup = OnPopup;
    return popup;
  };
  const bool merge = IsMerge();
  if (!IsEdit()) {
    DetailsEditPopup = make("DetailsEditPopup", VtMethod<&TTextView::DetailsEditListClick>(this));
    // A merge has a second menu so that input and output details can hold different items of their
    // own. Both share one handler, which tells them apart by Sender.
    if (merge) InputDetailsEditPopup = make("InputDetailsEditPopup", VtMethod<&TTextView::DetailsEditListClick>(this));
    for (TFileSide side : PresentSides())
      if (TTextEditor* details = GetEditor(side, 1))
        details->SetPopupMenu(merge && side != fsOutput ? InputDetailsEditPopup : DetailsEditPopup);
  }
  if (TTextEditor* center = GetEditor(fsCenter, 0)) {
    CenterEditPopup = make("CenterEditPopup", VtMethod<&TTextView::CenterEditListClick>(this));
    center->SetPopupMenu(CenterEditPopup);
  }
}

void TTextView::CenterEditListClick(void* /*Sender*/)
{
  if (!CenterEditPopup) return;
  TMenuItem& menu = *CenterEditPopup->Items();
  // Has to come before the count below: what is left are the menu's own items, and only these call
  // for a separator.
  UiClearDyn(menu, CenterGroup);
  if (menu.Count() > 0) UiAddDynSeparator(menu, CenterGroup);
  const std::string caption = VtLoadResString(SCenterHide);
  UiAddDyn(menu, CenterGroup, caption, VtHint(caption, VtLoadResString(SCenterHideLongHint)),
           VtMethod<&TTextView::CenterHideClick>(this), 0);
}

void TTextView::DetailsEditListClick(void* Sender)
{
  // One handler serves two menus, so the one being opened comes from Sender. The void pointer is
  // first cast to TComponent, because dynamic_cast needs a class type.
  auto* popup = dynamic_cast<TPopupMenu*>(static_cast<TComponent*>(Sender));
  if (!popup) return;
  TMenuItem& menu = *popup->Items();
  UiClearDyn(menu, DetailsGroup);
  // The separator parts the pane's own items from these.
  if (menu.Count() > 0) UiAddDynSeparator(menu, DetailsGroup);
  const auto add = [&](const TVtResourceString& Caption, const TVtResourceString& Hint, TImageIndex Image,
                       TNotifyEvent OnClick) {
    const std::string caption = VtLoadResString(Caption);
    TUiMenuItem* item = UiAddDyn(menu, DetailsGroup, caption, VtHint(caption, VtLoadResString(Hint)), OnClick, 0);
    // A negative index stands for no image, as the item that hides the pane passes.
    if (Image >= 0) item->SetImageIndex(Image);
    return item;
  };
  // Never the kind shown; no alignment details in a merge.
  const TTextDetailsKind kind = GetDetailsKind();
  // With hex shown, a compare lists text and alignment, while a merge lists only text.
  if (kind != detailsText)
    add(SDetailsText, SDetailsTextLongHint, ActnImg::imgShowTextDetails, VtMethod<&TTextView::DetailsTextClick>(this));
  if (kind != detailsHex)
    add(SDetailsHex, SDetailsHexLongHint, ActnImg::imgShowHexDetails, VtMethod<&TTextView::DetailsHexClick>(this));
  if (kind != detailsAlign && !IsMerge())
    add(SDetailsAlign, SDetailsAlignLongHint, ActnImg::imgShowAlignDetails, VtMethod<&TTextView::DetailsAlignClick>(this));
  if (const TUiAction* ruler = FindAction("ShowRuler")) {
    TUiMenuItem* item = UiAddDyn(menu, DetailsGroup, ruler->Caption(), ruler->Hint(),
                                 VtMethod<&TTextView::DetailsShowRulerClick>(this), 0);
    item->SetChecked(ruler->Checked());
    item->SetImageIndex(ActnImg::imgShowRuler);
  }
  const TTextViewState* state = TextViewState();
  // Offered only while ShowWS is off: with it on, EnableEditor shows white space in the details
  // editors whatever this setting says.
  if (state && !state->ShowWS())
    add(SDetailsShowWS, SDetailsShowWSLongHint, ActnImg::imgShowWS, VtMethod<&TTextView::DetailsShowWSClick>(this))
        ->SetChecked(state->Bools(TTextViewState::ipShowDetailsWS));
  add(SDetailsHide, SDetailsHideLongHint, -1, VtMethod<&TTextView::DetailsHideClick>(this));
}

void TTextView::DetailsTextClick(void* /*Sender*/) { ShowDetailsChanged(true, detailsText); }
void TTextView::DetailsHexClick(void* /*Sender*/) { ShowDetailsChanged(true, detailsHex); }
void TTextView::DetailsAlignClick(void* /*Sender*/) { ShowDetailsChanged(true, detailsAlign); }

void TTextView::DetailsShowRulerClick(void* /*Sender*/)
{
  // Runs the command itself instead of only changing its mark, so the menu and the command take
  // the same path.
  if (TUiAction* ruler = FindAction("ShowRuler")) ruler->Execute();
}

void TTextView::DetailsShowWSClick(void* /*Sender*/)
{
  TTextViewState* state = TextViewState();
  if (!state) return;
  // PropChanged answers a change of this index with needViewEditors, through which EnableEditor
  // applies it to the details editors.
  state->SetBools(TTextViewState::ipShowDetailsWS, !state->Bools(TTextViewState::ipShowDetailsWS));
  state->Save(true);
}

// Passes the current kind along, so hiding does not change which kind the view state holds.
void TTextView::DetailsHideClick(void* /*Sender*/) { ShowDetailsChanged(false, GetDetailsKind()); }
