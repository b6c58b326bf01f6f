// The file view's display filters (favourites and per-kind toggles with
// their check marks), its display font (steps, the font panel and the
// recent-font menu) and its layout and view toggles.
#include "ViewFile.h"

#include "ActnFile.h"
#include "ActnImages.h"
#include "DvColors.h"
#include "DvGeneralPrefs.h"
#include "DvPrintGraphics.h"
#include "DvStdDialogs.h"
#include "LclGraphics.h"
#include "UiActions.h"
#include "UiMenus.h"
#include "UiPanels.h"
#include "UiToolbars.h"
#include "VtFormat.h"
#include "VtGraphics.h"
#include "VtGraphicsGui.h"
#include "VtStrProcs.h"
#include "VtStringLists.h"

#include <QFontInfo>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace {

// The font sizes the font commands keep to, in points.
inline constexpr int FontSizeMin = 2;
// Both ways of choosing a size stop here: a step of +5 from 198 makes 203 and is stored as 200,
// and a larger size from the font panel is clamped to 200.
inline constexpr int FontSizeMax = 200;
// The resolution the view's fonts are made at.
inline constexpr int FontPixelsPerInch = 96;

inline constexpr std::string_view DisplayFontGroup = "DisplayFont";

// The %s takes the text FileFontCaption makes, such as "Courier, 12, Bold".
inline constexpr TVtResourceString SFontSetsEditor{"viewfile.sfontsetseditor", "Sets editor font to \"%s\"."};
inline constexpr TVtResourceString SFontSetsHex{"viewfile.sfontsetshex", "Sets hex font to \"%s\"."};
inline constexpr TVtResourceString SFontSetsListing{"viewfile.sfontsetslisting", "Sets listing font to \"%s\"."};

// The favourite and toggle commands by name (without "Action") and what
// each sets: a compare favourite, a merge favourite or one condition.
enum TFilterCommandKind : std::uint8_t { fckCompareFav, fckMergeFav, fckToggle };
// Value holds an enumerator of one of three enums as a plain int, and Kind tells which one to cast
// it back to. Reading Value without looking at Kind first would mix up the favourites and the
// conditions.
struct TFilterCommand {
  std::string_view Name;
  TFilterCommandKind Kind;
  int Value;
};
// One row is enough for a command: handler registration, the lookup of a sender and the check
// marks all run off this table. Two names may share a condition: TogSame and TogNoMod both carry
// showNoMod, so their marks change together.
constexpr TFilterCommand FilterCommands[] = {
    {"FavCompareAll", fckCompareFav, favCompareAll},
    {"FavDiff", fckCompareFav, favDiff},
    {"FavSame", fckCompareFav, favSame},
    {"FavCompareNone", fckCompareFav, favCompareNone},
    {"FavMergeAll", fckMergeFav, favMergeAll},
    {"FavChanged", fckMergeFav, favChanged},
    {"FavConflict", fckMergeFav, favConflict},
    {"FavLeft", fckMergeFav, favLeft},
    {"FavRight", fckMergeFav, favRight},
    {"FavMergeable", fckMergeFav, favMergeable},
    {"FavUnchanged", fckMergeFav, favUnchanged},
    {"FavMergeNone", fckMergeFav, favMergeNone},
    {"TogSame", fckToggle, showNoMod},
    {"TogLeftOrphan", fckToggle, showLeftMod},
    {"TogRightOrphan", fckToggle, showRightMod},
    {"TogDiff", fckToggle, showDiffMod},
    {"TogNoMod", fckToggle, showNoMod},
    {"TogSameMod", fckToggle, showSameMod},
    {"TogLeftMod", fckToggle, showLeftMod},
    {"TogRightMod", fckToggle, showRightMod},
    {"TogDiffMod", fckToggle, showDiffMod},
    {"TogConflict", fckToggle, showConflict},
};
constexpr std::size_t FilterCommandCount = std::size(FilterCommands);

// These commands have handlers of their own, unlike the rows above, which share
// DisplayFilterExecute.
constexpr TDvViewHandler OtherHandlerItems[] = {
    DvHandler<&TFileView::ShowWSExecute>("ShowWS"),
    DvHandler<&TFileView::SideBySideExecute>("SideBySide"),
    DvHandler<&TFileView::OverUnderExecute>("OverUnder"),
    DvHandler<&TFileView::ShowSpecInfoExecute>("ShowSpecInfo"),
    DvHandler<&TFileView::DisplayFontExecute>("DisplayFont"),
    DvHandler<&TFileView::DisplayFontResetExecute>("DisplayFontReset"),
};

// Joins both tables into one at compile time. The array length is the sum of the two table sizes,
// so a new row in either needs no change here: the 22 filter rows fill places 0 to 21 and the 6
// others places 22 to 27.
constexpr auto DisplayHandlerItems = [] {
  std::array<TDvViewHandler, FilterCommandCount + std::size(OtherHandlerItems)> items{};
  std::size_t i = 0;
  for (const TFilterCommand& command : FilterCommands)
    items[i++] = DvHandler<&TFileView::DisplayFilterExecute>(command.Name);
  for (const TDvViewHandler& item : OtherHandlerItems) items[i++] = item;
  return items;
}();

// Takes an action's name with or without the suffix and compares it exactly, case included:
// "FavDiffAction" loses "Action" and finds the FavDiff row. The result points into the constant
// table, so it stays valid; an unknown name gives null.
const TFilterCommand* FindFilterCommand(std::string_view ActionName)
{
  constexpr std::string_view suffix = "Action";
  if (ActionName.ends_with(suffix)) ActionName.remove_suffix(suffix.size());
  for (const TFilterCommand& command : FilterCommands)
    if (command.Name == ActionName) return &command;
  return nullptr;
}

// The size in points a definition shows at: a size of 0 (the default size)
// is the one its font is realised at.
int FontDefPoints(const TVtFontDef& Def)
{
  // A definition may carry its size with a minus sign, and the sign is dropped for display: -12
  // shows as 12.
  if (Def.Size != 0) return std::abs(Def.Size);
  // The max keeps a negative point size from reaching the captions and the size steps.
  return std::max(QFontInfo(VtFontDefToFont(Def)).pointSize(), 0);
}

// Gives null for a value that is none of the three display fonts, the negative "no font" result of
// DisplayFontProp included. DisplayFontListClick then leaves the long hint empty.
const TVtResourceString* FontSetsHint(int Prop)
{
  switch (Prop) {
  case DvDisplayFontEditor: return &SFontSetsEditor;
  case DvDisplayFontHex: return &SFontSetsHex;
  case DvDisplayFontListing: return &SFontSetsListing;
  default: return nullptr;
  }
}

}  // namespace

const TDvViewHandlers TFileView::DisplayHandlers{&TSessionView::Handlers, DisplayHandlerItems};

// ---------------------------------------------------------------------------
// Display filters

void TFileView::DisplayFilterFav(TFileCompareFavDisplayFilter Fav)
{
  // Values from favCompareCustom up are turned away before they can index the table of conditions.
  // Without a session there is no filter to set.
  TFileSession* session = GetSession();
  if (!session || Fav >= favCompareCustom) return;
  // The favourite replaces the whole filter, so conditions switched on one by one before are lost.
  // It is stored before ProcessChangesEx runs, so that the processing sees the new set.
  session->GetState().SetDisplayFilter(FileCompareFavShowConditions[Fav]);
  session->ProcessChangesEx();
}

// The enum type of the argument picks between the two overloads, so the cast in
// DisplayFilterExecute decides which table of conditions is read.
void TFileView::DisplayFilterFav(TFileMergeFavDisplayFilter Fav)
{
  TFileSession* session = GetSession();
  if (!session || Fav >= favMergeCustom) return;
  session->GetState().SetDisplayFilter(FileMergeFavShowConditions[Fav]);
  session->ProcessChangesEx();
}

void TFileView::DisplayFilterTog(TFileShowCondition Condition)
{
  TFileSession* session = GetSession();
  if (!session) return;
  // Works on a copy and writes the whole set back, which leaves the other conditions as they were:
  // toggling showDiffMod in {showNoMod, showDiffMod} stores {showNoMod}.
  TFileShowConditions filter = session->GetState().DisplayFilter();
  if (filter.Contains(Condition)) filter.Exclude(Condition);
  else filter.Include(Condition);
  session->GetState().SetDisplayFilter(filter);
  session->ProcessChangesEx();
}

void TFileView::FavCheck(TUiAction* Action, TFileCompareFavDisplayFilter Fav)
{
  TFileSession* session = GetSession();
  if (!Action || !session) return;
  // The mark needs the exact set of the favourite, so one toggled condition takes it away. The
  // range test stands first because it keeps favCompareCustom from indexing the table.
  Action->SetChecked(Fav < favCompareCustom && session->GetState().DisplayFilter() == FileCompareFavShowConditions[Fav]);
}

void TFileView::FavCheck(TUiAction* Action, TFileMergeFavDisplayFilter Fav, bool SetDropDown)
{
  TFileSession* session = GetSession();
  if (!Action || !session) return;
  Action->SetChecked(Fav < favMergeCustom && session->GetState().DisplayFilter() == FileMergeFavShowConditions[Fav]);
  // The drop-down button takes over the action of the marked favourite. When the filter matches
  // none of them, nothing is assigned and the button keeps the action it had.
  if (SetDropDown && Action->Checked())
    if (auto* button = dynamic_cast<TToolButton*>(DisplayFiltersDropDownBtn)) button->SetAction(Action);
}

void TFileView::TogCheck(TUiAction* Action, TFileShowCondition Condition)
{
  TFileSession* session = GetSession();
  if (!Action || !session) return;
  // A toggle's mark looks at its own condition alone, so several toggles can be marked at once,
  // also beside a marked favourite.
  Action->SetChecked(session->GetState().DisplayFilter().Contains(Condition));
}

void TFileView::DisplayFilterChecks()
{
  if (!GetSession()) return;
  // The merge favourites the display-filters drop-down offers.
  auto inDropDown = [this](const TUiAction* Action) {
    // The menu is looked up afresh for each merge favourite, and a missing button, menu or item
    // list counts as "not offered". The answer keeps a favourite that the menu doesn't hold from
    // becoming the button's action.
    auto* button = dynamic_cast<TToolButton*>(DisplayFiltersDropDownBtn);
    TMenuItem* items = button && button->DropdownMenu() ? button->DropdownMenu()->Items() : nullptr;
    if (items)
      for (int i = 0; i < items->Count(); ++i)
        if (items->Items(i)->Action() == Action) return true;
    return false;
  };
  for (const TFilterCommand& command : FilterCommands) {
    TUiAction* action = FindAction(command.Name);
    // A view kind may lack some of the commands in the table; those rows are passed over.
    if (!action) continue;
    switch (command.Kind) {
    case fckCompareFav: FavCheck(action, static_cast<TFileCompareFavDisplayFilter>(command.Value)); break;
    case fckMergeFav:
      FavCheck(action, static_cast<TFileMergeFavDisplayFilter>(command.Value), inDropDown(action));
      break;
    case fckToggle: TogCheck(action, static_cast<TFileShowCondition>(command.Value)); break;
    }
  }
}

void TFileView::DisplayFilterExecute(void* Sender)
{
  // The cast from void* is valid only when the sender was passed as a TComponent pointer; the
  // dynamic_cast then sorts out components that are not actions. The action's name is what tells
  // the commands sharing this handler apart.
  auto* action = dynamic_cast<TUiAction*>(static_cast<TComponent*>(Sender));
  const TFilterCommand* command = action ? FindFilterCommand(action->Name()) : nullptr;
  if (!command) return;
  switch (command->Kind) {
  case fckCompareFav: DisplayFilterFav(static_cast<TFileCompareFavDisplayFilter>(command->Value)); break;
  case fckMergeFav: DisplayFilterFav(static_cast<TFileMergeFavDisplayFilter>(command->Value)); break;
  case fckToggle: DisplayFilterTog(static_cast<TFileShowCondition>(command->Value)); break;
  }
  // An unchanged filter announces nothing: the marks are set again.
  DisplayFilterChecks();
}

void TFileView::DisplayInit()
{
  TFileViewState* state = GetFileViewState();
  // Without a view state the command is shown unmarked.
  if (TUiAction* action = FindAction("ShowWS")) action->SetChecked(state && state->ShowWS());
  // The recent-font menu is filled when it pops up, so nothing has to be added to it here or kept
  // up to date in between.
  if (auto* button = dynamic_cast<TUiSubmenuButton*>(DisplayFontDropDownBtn))
    button->Menu()->OnPopup = VtMethod<&TFileView::DisplayFontListClick>(this);
  DisplayFilterChecks();
}

// ---------------------------------------------------------------------------
// Layout and view toggles

bool TFileView::GetOverUnder() const
{
  // The command's check mark is itself the record of the current layout. A view without the
  // command counts as side by side.
  const TUiAction* action = FindAction("OverUnder");
  return action && action->Checked();
}

void TFileView::LayoutChanged()
{
  // The need is noted before the save or the direct call below, so that an update started by
  // either one already finds it.
  FileNeeds.Include(needViewLayout);
  if (TFileViewState* state = GetFileViewState()) {
    state->SetOverUnder(GetOverUnder());
    state->Save(true);
  } else {
    // With no state to store the layout in, the view is told of the change directly.
    PropsChanged(this);
  }
}

// Both layout commands end in the same step. The new layout is read from the mark of OverUnder and
// not from the command that was chosen, so the marks must already be up to date when these
// handlers run.
void TFileView::SideBySideExecute(void* /*Sender*/) { LayoutChanged(); }
void TFileView::OverUnderExecute(void* /*Sender*/) { LayoutChanged(); }

void TFileView::ShowWSExecute(void* /*Sender*/)
{
  const TUiAction* action = FindAction("ShowWS");
  // Without a state or the command there is nothing to store, and the call does nothing.
  if (TFileViewState* state = GetFileViewState(); state && action) {
    state->SetShowWS(action->Checked());
    state->Save(true);
  }
}

void TFileView::ShowSpecInfoExecute(void* /*Sender*/)
{
  // Same pattern as LayoutChanged: the need comes first, then either the stored setting or,
  // without a state, the direct notice.
  FileNeeds.Include(needViewSpecInfo);
  const TUiAction* action = FindAction("ShowSpecInfo");
  if (TFileViewState* state = GetFileViewState(); state && action) {
    state->SetShowSpecInfo(action->Checked());
    state->Save(true);
  } else {
    PropsChanged(this);
  }
}

// ---------------------------------------------------------------------------
// Display font

void TFileView::DisplayFontInc(int Delta)
{
  // A negative result means the view has no display font, and the font commands then do nothing.
  const int prop = DisplayFontProp();
  if (Delta == 0 || prop < 0) return;
  // Starts from the size the font really shows at. A definition with size 0 that is realised at 13
  // points therefore steps to an explicit 14, not to 1.
  const int size = FontDefPoints(GetFileColors().GetFontDefs(prop));
  // A font at or past a limit can still be stepped back towards the range; only the outward
  // direction ends here.
  if ((Delta < 0 && size <= FontSizeMin) || (Delta > 0 && size >= FontSizeMax)) return;
  // Large steps end on the limits: 198 + 5 gives 200, and 3 - 4 gives -1, which the next line
  // raises to 2.
  int next = std::min(size + Delta, FontSizeMax);
  if (next < FontSizeMin + 1) next = FontSizeMin;
  DisplayFontSetSize(next);
}

void TFileView::DisplayFontSetSize(int Size)
{
  const int prop = DisplayFontProp();
  if (prop < 0) return;
  TFileColors& colors = GetFileColors();
  // A copy of the whole definition is changed and put back, so the font's name and style stay.
  TVtFontDef def = colors.GetFontDefs(prop);
  // The comparison is with the stored size, not the shown one: a definition of size 0 shown at 13
  // points does change when 13 is set. An equal size ends before anything is saved.
  if (def.Size == Size) return;
  def.Size = Size;
  colors.SetFontDefs(prop, def);
  colors.Save(true);
}

void TFileView::DisplayFontResetExecute(void* /*Sender*/)
{
  // Resets the size alone; the chosen font name and style are kept. The default's size is passed
  // on as it is, without the limits DisplayFontInc applies.
  const int prop = DisplayFontProp();
  if (prop >= 0) DisplayFontSetSize(TFileColors::GetFontDefsDefault(prop).Size);
}

void TFileView::DisplayFontExecute(void* /*Sender*/)
{
  const int prop = DisplayFontProp();
  if (prop < 0) return;
  TFont font;
  VtFontDefToFont(GetFileColors().GetFontDefs(prop), font, FontPixelsPerInch);
  // The height is in pixels at 96 per inch: so the font's size reads the
  // definition's points again, which the panel opens at.
  font.SetPixelsPerInch(FontPixelsPerInch);
  TDvCocoaFontPanel::Show(font);
}

void TFileView::FontPanelChanged(TFont* AFont)
{
  // The font kind is asked for at the time of the change, so the choice goes to the display font
  // the view uses at that moment.
  const int prop = DisplayFontProp();
  if (!AFont || prop < 0) return;
  // Traced through the clamp below: a size of -13 is stored as 13, 300 as 200 and 0 as 2. A font
  // from the panel is thus stored with an explicit size.
  TVtFontDef def = VtFontToFontDef(*AFont, FontPixelsPerInch);
  // The panel's font has its height in points (at 72 pixels per inch, either
  // sign); the entry keeps a size in points within the steps' limits.
  def.Size = std::clamp(std::abs(def.Size), FontSizeMin, FontSizeMax);
  TFileColors& colors = GetFileColors();
  colors.SetFontDefs(prop, def);
  colors.Save(true);
}

void TFileView::DisplayFontListClick(void* /*Sender*/)
{
  auto* button = dynamic_cast<TUiSubmenuButton*>(DisplayFontDropDownBtn);
  TFileViewState* state = GetFileViewState();
  if (!button || !state) return;
  TMenuItem& menu = *button->Items();
  // The items of the last opening carry this group and are removed first; without this the list
  // would grow with each opening.
  UiClearDyn(menu, DisplayFontGroup);
  const TVtResourceString* hint = FontSetsHint(DisplayFontProp());
  const TVtMRUStringList& fonts = state->MRUFonts();
  for (int i = 0; i < fonts.Count(); ++i) {
    const std::string caption = FileFontCaption(VtStrToFontDef(fonts.Strings(i)));
    const std::string longHint = hint ? Format(VtLoadResString(*hint), {caption}) : std::string();
    // Only the menu text is escaped, so that an ampersand in a font name shows as such. The long
    // hint above is built from the plain caption.
    const std::string shown = VtAllowAmpersand(caption);
    // The last argument is the entry's place in the recent list; DisplayFontClick reads it back
    // from the item's tag.
    UiAddDyn(menu, DisplayFontGroup, shown, VtHint(shown, longHint),
             VtMethod<&TFileView::DisplayFontClick>(this), i);
  }
  UiAddDynSeparator(menu, DisplayFontGroup);
  if (const TUiAction* action = FindAction("DisplayFont")) {
    TUiMenuItem* item = UiAddDyn(menu, DisplayFontGroup, action->Caption(), action->Hint(),
                                 VtMethod<&TFileView::DisplayFontExecute>(this), 0);
    item->SetImageIndex(ActnImg::imgDisplayFont);
  }
}

void TFileView::DisplayFontClick(void* Sender)
{
  auto* item = static_cast<TComponent*>(Sender);
  TFileViewState* state = GetFileViewState();
  const int prop = DisplayFontProp();
  if (!item || !state || prop < 0) return;
  const auto index = item->Tag();
  // The index was taken when the menu was filled, so it is checked against the list as it is now.
  if (index < 0 || index >= state->MRUFonts().Count()) return;
  TFileColors& colors = GetFileColors();
  // The whole entry is applied: name, size and style together.
  colors.SetFontDefs(prop, VtStrToFontDef(state->MRUFonts().Strings(static_cast<int>(index))));
  colors.Save(true);
}

// ---------------------------------------------------------------------------

std::string FileFontCaption(const TVtFontDef& Def)
{
  // A bold definition of "Courier" with size -12 reads "Courier, 12, Bold". Size 0 shows the
  // realised size, and a style outside the three cases below adds nothing.
  std::string caption = Def.Name + ", " + std::to_string(FontDefPoints(Def));
  switch (Def.Style) {
  case fssBold: caption += ", Bold"; break;
  case fssItalic: caption += ", Italic"; break;
  case fssBoldItalic: caption += ", Bold Italic"; break;
  default: break;
  }
  return caption;
}

// ---------------------------------------------------------------------------
// The overview strip and the two input panes

void TFileView::ThumbnailCreateEx(TNotifyEvent HideClick)
{
  // The menu is built before the strip so that it can be attached to it at the end. The view
  // handles the scroll item itself, while the hide item runs the handler the caller passes in.
  ThumbnailPopup = new TUiPopupMenu(this);
  ThumbnailPopup->SetName("ThumbnailPopup");
  ThumbnailScrollItem = new TUiMenuItem(this);
  ThumbnailScrollItem->SetName("ThumbnailScrollItem");
  ThumbnailScrollItem->Init(VtLoadResString(SFileThumbnailScroll), VtLoadResString(SFileThumbnailScrollHint),
                            VtMethod<&TFileView::ThumbnailScrollClick>(this));
  ThumbnailPopup->Items()->Add(ThumbnailScrollItem);
  ThumbnailHideItem = new TUiMenuItem(this);
  ThumbnailHideItem->SetName("ThumbnailHideItem");
  ThumbnailHideItem->Init(VtLoadResString(SFileThumbnailHide), VtLoadResString(SFileThumbnailHideHint), HideClick);
  ThumbnailPopup->Items()->Add(ThumbnailHideItem);

  Thumbnail = new TUiThumbnail(this);
  Thumbnail->SetName("Thumbnail");
  Thumbnail->SetAlign(alLeft);
  Thumbnail->SetWidth(39);
  Thumbnail->SetParent(this);
  Thumbnail->SetPopupMenu(ThumbnailPopup);
}

void TFileView::ThumbnailScrollClick(void* /*Sender*/)
{
  TDvPrefs& prefs = GetDvPrefs();
  // Only the preference is flipped here. The item's mark and the strip's behaviour are set from it
  // in ThumbnailSettingsChanged.
  prefs.SetBools(TDvPrefs::ipThumbnailScroll, !prefs.Bools(TDvPrefs::ipThumbnailScroll));
  prefs.Save(true);
}

void TFileView::ThumbnailSettingsChanged(bool Stored)
{
  const bool scroll = GetDvPrefs().Bools(TDvPrefs::ipThumbnailScroll);
  // The menu item is brought up to date even when there is no strip.
  if (ThumbnailScrollItem) ThumbnailScrollItem->SetChecked(scroll);
  if (!Thumbnail) return;
  Thumbnail->SetAllowScroll(scroll);
  Thumbnail->InvalidateAll();
  const TUiAction* show = FindAction("ShowThumbnail");
  // The mark of ShowThumbnail decides whether the strip shows; Stored counts only in a view
  // without that command.
  Thumbnail->SetVisible(show ? show->Checked() : Stored);
}

TUiPanel* TFileView::NewPanel(TComponent* Owner, TWinControl* Parent, const char* Name, TAlign Align)
{
  auto* panel = new TUiPanel(Owner);
  panel->SetName(Name);
  panel->SetCaption({});
  panel->SetBevelOuter(bvNone);
  panel->SetAlign(Align);
  panel->SetParent(Parent);
  return panel;
}

void TFileView::PanesCreate(TWinControl* Parent, int LeftWidth, TNotifyEvent Moved, TUiPanel*& Left,
                            TUiSplitter*& Splitter, TUiPanel*& Right)
{
  // The order of creation matters for the docking: the left panel first, then the splitter against
  // its right edge, then the right panel in the space that remains. The three references are
  // filled before Specs().Init runs, so code reached from there can use them.
  Left = NewPanel(this, Parent, "LeftPanel", alLeft);
  Left->SetWidth(LeftWidth);
  Left->SetTag(fsLeft);
  Splitter = new TUiSplitter(this);
  Splitter->SetName("Splitter");
  Splitter->SetAlign(alLeft);
  Splitter->SetWidth(3);
  Splitter->SetParent(Parent);
  Splitter->OnMoved = std::move(Moved);
  Right = NewPanel(this, Parent, "RightPanel", alClient);
  Right->SetTag(fsRight);
  Specs().Init(Left, fsLeft);
  Specs().Init(Right, fsRight);
}

void TFileView::PanesResize(const TControl& Whole, TControl& Part, std::int32_t Ratio) const
{
  // Ratio is in thousandths of the whole: 500 of a width of 801 gives 400, rounded down. The
  // product is made in 64 bits because a large ratio times a size could overflow 32.
  if (GetOverUnder())
    Part.SetHeight(static_cast<int>(static_cast<std::int64_t>(Ratio) * Whole.Height() / 1000));
  else
    Part.SetWidth(static_cast<int>(static_cast<std::int64_t>(Ratio) * Whole.Width() / 1000));
}

void TFileView::PanesMoved(const TControl& Whole, const TControl& Part, std::int32_t& Ratio, TFileViewState* State,
                           std::int32_t Index) const
{
  const bool overUnder = GetOverUnder();
  const int whole = overUnder ? Whole.Height() : Whole.Width();
  // A view that has no size yet would divide by zero below; the old ratio stays.
  if (whole <= 0) return;
  const int part = overUnder ? Part.Height() : Part.Width();
  // The reverse of PanesResize: 267 of 800 gives 333.
  Ratio = static_cast<std::int32_t>(static_cast<std::int64_t>(part) * 1000 / whole);
  // Ratio is updated in either case, but it is stored for later views only when the preference
  // asks for it and a state exists.
  if (State && GetDvPrefs().Bools(TDvPrefs::ipFileUseLeftRatio)) {
    State->SetRatios(Index, Ratio);
    State->Save(true);
  }
}
