/*
 * Edits one "other" filter of a list: by date or age, by size, by content or by Unix file type.
 * The radio buttons on the left choose which of four stacked panels is visible, and EnableControls
 * keeps the dependent controls and the OK button in step with every change. Load copies an
 * existing item into the controls; Store goes the other way, choosing an item class from the radio
 * buttons, putting a fresh item into the list and filling in its values. The list is changed only
 * when the dialog is confirmed. Dates are held in UTC and shown in local time.
 */
#include "DlgDirOtherFilterItem.h"

#include "DirFilters.h"
#include "DirPageControls.h"
#include "FrameFileFind.h"
#include "UiButtons.h"
#include "UiComCtrls.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "UiMenus.h"
#include "UiPanels.h"
#include "VtTime.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace {
inline constexpr TVtResourceString SOfiKind{"dlgdirotherfilteritem.skind", "Filter on:"};
inline constexpr TVtResourceString SOfiKindDate{"dlgdirotherfilteritem.skinddate", "Date &modified"};
inline constexpr TVtResourceString SOfiKindSize{"dlgdirotherfilteritem.skindsize", "&Size"};
inline constexpr TVtResourceString SOfiKindContent{"dlgdirotherfilteritem.skindcontent", "&Content"};
inline constexpr TVtResourceString SOfiKindUnix{"dlgdirotherfilteritem.skindunix", "&Unix file type"};
inline constexpr TVtResourceString SOfiExclude{"dlgdirotherfilteritem.sexclude", "Exclude files:"};
inline constexpr TVtResourceString SOfiExcludeUnix{"dlgdirotherfilteritem.sexcludeunix", "Exclude files if Unix file type:"};
inline constexpr TVtResourceString SOfiOlder{"dlgdirotherfilteritem.solder", "&Older than"};
inline constexpr TVtResourceString SOfiNewer{"dlgdirotherfilteritem.snewer", "&Newer than"};
inline constexpr TVtResourceString SOfiDaysAgo{"dlgdirotherfilteritem.sdaysago", "Da&y(s) ago"};
inline constexpr TVtResourceString SOfiSmaller{"dlgdirotherfilteritem.ssmaller", "Small&er than"};
inline constexpr TVtResourceString SOfiLarger{"dlgdirotherfilteritem.slarger", "&Larger than"};
inline constexpr TVtResourceString SOfiContaining{"dlgdirotherfilteritem.scontaining", "C&ontaining"};
inline constexpr TVtResourceString SOfiNotContaining{"dlgdirotherfilteritem.snotcontaining", "&Not containing"};
inline constexpr TVtResourceString SOfiInsertRE{"dlgdirotherfilteritem.sinsertre", "Insert Regular Expression Element"};
inline constexpr TVtResourceString SOfiCase{"dlgdirotherfilteritem.scase", "Match character cas&e"};
inline constexpr TVtResourceString SOfiWholeWords{"dlgdirotherfilteritem.swholewords", "&Whole words only"};
inline constexpr TVtResourceString SOfiIsRegExp{"dlgdirotherfilteritem.sisregexp", "Regular e&xpression"};
inline constexpr TVtResourceString SOfiREHelp{"dlgdirotherfilteritem.srehelp", "RE Exam&ples"};
inline constexpr TVtResourceString SOfiIs{"dlgdirotherfilteritem.sis", "&Is"};
inline constexpr TVtResourceString SOfiIsNot{"dlgdirotherfilteritem.sisnot", "Is &not"};
inline constexpr TVtResourceString SOfiUnixTypes[] = {
    {"dlgdirotherfilteritem.sblock", "Block special file (b)"},
    {"dlgdirotherfilteritem.schar", "Character special file (c)"},
    {"dlgdirotherfilteritem.sfifo", "FIFO (p)"},
    {"dlgdirotherfilteritem.slink", "Symbolic link (l)"},
    {"dlgdirotherfilteritem.sregular", "Regular file (-)"},
    {"dlgdirotherfilteritem.ssocket", "Socket (s)"},
};
// Component names for the six type buttons, in the same order as SOfiUnixTypes. The position is
// also the numeric TDirUnixFileType: Load indexes the buttons with it and Store casts it back, so
// both tables must follow the order of that enumeration.
const char* const OfiUnixTypeNames[] = {"BlockEdit", "CharEdit", "FIFOEdit", "LinkEdit", "RegularEdit", "SocketEdit"};
// The position is the power of 1024 that DirFilterSizeBytes multiplies by, so the order must stay
// as it is.
const char* const SOfiizeUnits[] = {"bytes", "KB", "MB", "GB"};
constexpr int OfiPanelLeft = 150, OfiPanelWidth = 300, OfiPanelHeight = 180;
}  // namespace

// Finds the largest unit that shows the size without a remainder, so that nothing is lost on the
// way back through DirFilterSizeBytes. 3145728 divides twice and gives 3 MB; 1536 leaves 512 at
// the first test and stays 1536 bytes. GB is the last unit, so larger sizes keep a larger number.
TDirFilterSizeShown DirFilterSizeShown(std::int64_t Size)
{
  // Zero would divide evenly at each step and come out as 0 GB; it and negative sizes are shown as
  // 0 bytes.
  if (Size < 1) return {0, 0};
  int unit = 0;
  while (unit < 3 && Size % 1024 == 0) {
    Size /= 1024;
    ++unit;
  }
  return {Size, unit};
}

// The reverse of DirFilterSizeShown, for any input: negative numbers count as 0, and a unit
// outside 0 to 3, such as the -1 of a combo box without a selection, is moved to the nearest end.
std::int64_t DirFilterSizeBytes(std::int64_t Number, int Unit)
{
  const std::int64_t largest = std::numeric_limits<std::int64_t>::max();
  std::int64_t result = std::max<std::int64_t>(Number, 0);
  for (int i = 0; i < std::clamp(Unit, 0, 3); ++i) {
    // Tested before multiplying, because signed overflow is undefined. 8589934591 GB still fits;
    // 8589934592 GB reaches 9007199254740992 after two steps, more than the limit of
    // 9007199254740991, and returns the largest value.
    if (result > largest / 1024) return largest;
    result *= 1024;
  }
  return result;
}

TDirOtherFilterItemDialog::TDirOtherFilterItemDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("DirOtherFilterItemDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(OfiPanelLeft + OfiPanelWidth + 12);
    SetHelpKeyword("DlgDirOtherFilterItem");
    const TNotifyEvent changed = VtMethod<&TDirOtherFilterItemDialog::SomethingChangedClick>(this);
    // The click handler is a parameter because the kind buttons must switch panels
    // (KindEditChange), while the others only need EnableControls.
    const auto radio = [&](TWinControl* Parent, const char* Name, int Left, int Top, int Width,
                           const TVtResourceString& Text, TNotifyEvent Click) {
      auto* r = DirPageMake<TUiRadioButton>(Parent, this, Name, Left, Top, Width, 20);
      r->SetCaption(VtLoadResString(Text));
      r->OnClick = std::move(Click);
      return r;
    };
    const auto check = [&](TWinControl* Parent, const char* Name, int Left, int Top, int Width,
                           const TVtResourceString& Text) {
      auto* c = DirPageMake<TUiCheckBox>(Parent, this, Name, Left, Top, Width, 20);
      c->SetCaption(VtLoadResString(Text));
      c->OnClick = changed;
      return c;
    };
    const auto label = [&](TWinControl* Parent, const char* Name, const TVtResourceString& Text) {
      auto* l = DirPageMake<TUiLabel>(Parent, this, Name, 0, 0, OfiPanelWidth, 16);
      l->SetCaption(VtLoadResString(Text));
      return l;
    };
    const auto panel = [&](TWinControl* Parent, const char* Name, int Left, int Top, int Width, int Height) {
      auto* p = DirPageMake<TUiPanel>(Parent, this, Name, Left, Top, Width, Height);
      p->SetBevelOuter(bvNone);
      return p;
    };
    const TNotifyEvent kind = VtMethod<&TDirOtherFilterItemDialog::KindEditChange>(this);
    // The kind buttons have a panel of their own, which keeps them a separate group from the radio
    // buttons on the right.
    LeftPanel = panel(this, "LeftPanel", 12, 12, 124, OfiPanelHeight);
    KindLbl = label(LeftPanel, "KindLbl", SOfiKind);
    KindDateEdit = radio(LeftPanel, "KindDateEdit", 0, 22, 124, SOfiKindDate, kind);
    KindSizeEdit = radio(LeftPanel, "KindSizeEdit", 0, 44, 124, SOfiKindSize, kind);
    KindContentEdit = radio(LeftPanel, "KindContentEdit", 0, 66, 124, SOfiKindContent, kind);
    KindUnixFileTypeEdit = radio(LeftPanel, "KindUnixFileTypeEdit", 0, 88, 124, SOfiKindUnix, kind);
    LeftBevel = DirPageMake<TUiBevel>(this, this, "LeftBevel", 140, 12, 2, OfiPanelHeight);
    LeftBevel->SetShape(bsLeftLine);
    PanelView = panel(this, "PanelView", OfiPanelLeft, 12, OfiPanelWidth, OfiPanelHeight);

    // This panel and the three others lie at the same place and size inside PanelView;
    // KindEditChange leaves one of them visible.
    DatePanel = panel(PanelView, "DatePanel", 0, 0, OfiPanelWidth, OfiPanelHeight);
    label(DatePanel, "DateLbl", SOfiExclude);
    DateOlderEdit = radio(DatePanel, "DateOlderEdit", 8, 22, 110, SOfiOlder, changed);
    DateNewerEdit = radio(DatePanel, "DateNewerEdit", 124, 22, 110, SOfiNewer, changed);
    DateUseDaysEdit = check(DatePanel, "DateUseDaysEdit", 8, 50, 110, SOfiDaysAgo);
    DateDaysEdit = DirPageMake<TUiSpinEdit>(DatePanel, this, "DateDaysEdit", 124, 48, 70, 24);
    DateDaysEdit->SetMax(9999);
    DateDaysEdit->SetMaxLength(4);
    DateDaysEdit->OnChange = changed;
    // Date and time come from two pickers; Store takes the day from the first and the time of day
    // from the second.
    DateDateEdit = DirPageMake<TUiDateTimePicker>(DatePanel, this, "DateDateEdit", 8, 78, 130, 24);
    DateTimeEdit = DirPageMake<TUiDateTimePicker>(DatePanel, this, "DateTimeEdit", 144, 78, 110, 24);
    DateTimeEdit->SetKind(dtkTime);
    DateDateEdit->OnChange = changed;
    DateTimeEdit->OnChange = changed;

    SizePanel = panel(PanelView, "SizePanel", 0, 0, OfiPanelWidth, OfiPanelHeight);
    label(SizePanel, "SizeLbl", SOfiExclude);
    SizeSmallerEdit = radio(SizePanel, "SizeSmallerEdit", 8, 22, 110, SOfiSmaller, changed);
    SizeLargerEdit = radio(SizePanel, "SizeLargerEdit", 124, 22, 110, SOfiLarger, changed);
    SizeEdit = DirPageMake<TUiNumEdit>(SizePanel, this, "SizeEdit", 8, 50, 140, 24);
    // Sizes are 64-bit throughout, so the field must accept numbers beyond the 32-bit range.
    SizeEdit->SetKind(numInt64);
    SizeEdit->OnChange = changed;
    SizeUnitEdit = DirPageMake<TUiComboBox>(SizePanel, this, "SizeUnitEdit", 154, 50, 80, 24);
    // Only listed units can be chosen, so the item index can serve directly as the unit.
    SizeUnitEdit->SetStyle(csDropDownList);
    for (const char* unit : SOfiizeUnits) SizeUnitEdit->Items().Add(unit);
    SizeUnitEdit->OnChange = changed;

    ContentPanel = panel(PanelView, "ContentPanel", 0, 0, OfiPanelWidth, OfiPanelHeight);
    label(ContentPanel, "ContentLbl", SOfiExclude);
    ContentSubEdit = radio(ContentPanel, "ContentSubEdit", 8, 22, 110, SOfiContaining, changed);
    ContentSubNonEdit = radio(ContentPanel, "ContentSubNonEdit", 124, 22, 130, SOfiNotContaining, changed);
    ContentFindStrEdit = DirPageMake<TUiEdit>(ContentPanel, this, "ContentFindStrEdit", 8, 50, 232, 23);
    ContentFindStrEdit->OnChange = changed;
    // The menu is built by the file-find code; a chosen entry arrives in ContentFindREItemClick as
    // the sender, with its Tag naming the element to insert.
    ContentFindREPopup =
        FileFindCreateREPopup(this, "ContentFindREPopup", VtMethod<&TDirOtherFilterItemDialog::ContentFindREItemClick>(this));
    ContentFindREBtn = DirPageMake<TUiSpeedButton>(ContentPanel, this, "ContentFindREBtn", 244, 50, 36, 23);
    ContentFindREBtn->SetCaption("(.*)");
    ContentFindREBtn->SetShowCaption(true);
    ContentFindREBtn->SetDropDown(true);
    ContentFindREBtn->SetDropDownOnClick(true);
    ContentFindREBtn->SetPopupMenu(ContentFindREPopup);
    ContentFindREBtn->SetHint(VtLoadResString(SOfiInsertRE));
    ContentFindREBtn->SetShowHint(true);
    ContentCaseSensitiveEdit = check(ContentPanel, "ContentCaseSensitiveEdit", 8, 80, 280, SOfiCase);
    ContentWholeWordsEdit = check(ContentPanel, "ContentWholeWordsEdit", 8, 102, 280, SOfiWholeWords);
    ContentIsRegExpEdit = check(ContentPanel, "ContentIsRegExpEdit", 8, 124, 150, SOfiIsRegExp);
    ContentREHelpBtn = DirPageMake<TUiButton>(ContentPanel, this, "ContentREHelpBtn", 164, 121, 125, 25);
    ContentREHelpBtn->SetCaption(VtLoadResString(SOfiREHelp));
    ContentREHelpBtn->OnClick = VtMethod<&TDirOtherFilterItemDialog::ContentREHelpClick>(this);

    UnixFileTypePanel = panel(PanelView, "UnixFileTypePanel", 0, 0, OfiPanelWidth, OfiPanelHeight);
    label(UnixFileTypePanel, "UnixFileTypeLbl", SOfiExcludeUnix);
    UnixFileTypeSubEdit = radio(UnixFileTypePanel, "UnixFileTypeSubEdit", 8, 22, 110, SOfiIs, changed);
    UnixFileTypeSubNonEdit = radio(UnixFileTypePanel, "UnixFileTypeSubNonEdit", 124, 22, 110, SOfiIsNot, changed);
    // The type buttons get their own parent so that picking a type does not clear the choice
    // between Is and Is not above it.
    UnixFileTypeListPanel = panel(UnixFileTypePanel, "UnixFileTypeListPanel", 8, 48, 280, 6 * 21);
    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn, OfiPanelHeight + 20);
    SetClientHeight(OfiPanelHeight + 20 + BtnPanel->Height());
  });
  SetCaption(VtLoadResString(SDirOtherFilterItemCaption));
  // Creation: the defaults of a new filter.
  KindDateEdit->SetChecked2(true);
  DateOlderEdit->SetChecked2(true);
  DateUseDaysEdit->SetChecked2(true);
  // The clock is read once for both pickers, so the date and the time cannot fall on different
  // sides of midnight.
  const TDateTime now = VtTimeToDateTime(VtUTCToLocalTime(VtNow()));
  DateDateEdit->SetDate(now);
  DateTimeEdit->SetTime(now);
  SizeSmallerEdit->SetChecked2(true);
  SizeUnitEdit->SetItemIndex(0);
  SizeUnitEdit->DetectWidth(std::numeric_limits<int>::max());
  ContentSubNonEdit->SetChecked2(true);
  UnixFileTypeSubEdit->SetChecked2(true);
  // These buttons are made after Design has ended, so their positions are scaled here by hand. At
  // 96 pixels per inch the last one starts at 5 * 21 = 105 and ends at 125, inside the panel's 6 *
  // 21 = 126.
  for (int i = 0; i < 6; ++i) {
    auto* r = new TUiRadioButton(this);
    r->SetName(OfiUnixTypeNames[i]);
    r->SetParent(UnixFileTypeListPanel);
    r->SetBounds(0, i * ScaleValue(this, 21), UnixFileTypeListPanel->Width(), ScaleValue(this, 20));
    r->SetCaption(VtLoadResString(SOfiUnixTypes[i]));
    r->OnClick = VtMethod<&TDirOtherFilterItemDialog::SomethingChangedClick>(this);
    UnixFileTypeEdits[static_cast<std::size_t>(i)] = r;
  }
  UnixFileTypeEdits[0]->SetChecked2(true);
  // The button is hidden where the examples are not offered; it keeps its bounds, which
  // KindEditChange still uses for the divider.
  ContentREHelpBtn->SetVisible(DirREExamplesShown());
}

// Returns the position of the first checked button, or -1 when none is checked. A null entry is
// never the answer but still counts as a position, so later buttons keep their numbers.
int TDirOtherFilterItemDialog::GetSelected(std::initializer_list<TUiRadioButton*> Buttons)
{
  int i = 0;
  for (TUiRadioButton* b : Buttons) {
    if (b && b->Checked()) return i;
    ++i;
  }
  return -1;
}

// Sets only the controls of the item's own kind; the other panels keep the constructor's defaults,
// ready if the user switches the kind. The caller must have checked Index.
void TDirOtherFilterItemDialog::Load(TDirOtherFilterList& List, int Index)
{
  TDirOtherFilterItem* item = List.GetItems(Index);
  if (auto* date = dynamic_cast<TDirDateFilterItem*>(item)) {
    KindDateEdit->SetChecked2(true);
    (date->IsNewer() ? DateNewerEdit : DateOlderEdit)->SetChecked2(true);
    // A days filter comes through this branch too, as a kind of date filter; the second cast tells
    // the two apart and decides the check box.
    auto* days = dynamic_cast<TDirDaysFilterItem*>(item);
    DateUseDaysEdit->SetChecked2(days != nullptr);
    if (days) DateDaysEdit->SetPosition(days->Days());
    // With no date set, the pickers keep the current time given by the constructor.
    if (!IsNilTime(date->Date())) {
      // UTC to local time for display; Store applies the reverse, so an untouched date keeps its
      // meaning.
      const TDateTime local = VtTimeToDateTime(VtUTCToLocalTime(DateTimeToVtTime(date->Date())));
      DateDateEdit->SetDate(local);
      DateTimeEdit->SetTime(local);
    }
  } else if (auto* size = dynamic_cast<TDirSizeFilterItem*>(item)) {
    KindSizeEdit->SetChecked2(true);
    (size->IsLarger() ? SizeLargerEdit : SizeSmallerEdit)->SetChecked2(true);
    // A stored 2097152 is shown as 2 with the unit MB.
    const TDirFilterSizeShown shown = DirFilterSizeShown(size->Size());
    SizeEdit->SetInt64Value(shown.Number);
    SizeUnitEdit->SetItemIndex(shown.Unit);
  } else if (auto* content = dynamic_cast<TDirContentFilterItem*>(item)) {
    KindContentEdit->SetChecked2(true);
    (content->IsNon() ? ContentSubNonEdit : ContentSubEdit)->SetChecked2(true);
    ContentFindStrEdit->SetText(content->FindText());
    ContentCaseSensitiveEdit->SetChecked2(content->CaseSensitive());
    ContentWholeWordsEdit->SetChecked2(content->WholeWords());
    ContentIsRegExpEdit->SetChecked2(content->IsRegExp());
  } else if (auto* type = dynamic_cast<TDirUnixFileTypeFilterItem*>(item)) {
    KindUnixFileTypeEdit->SetChecked2(true);
    (type->IsNon() ? UnixFileTypeSubNonEdit : UnixFileTypeSubEdit)->SetChecked2(true);
    UnixFileTypeEdits[type->UnixFileType()]->SetChecked2(true);
  }
}

// Replaces the item at Position, or appends when Position equals the count. A new item is made
// even for an edit, because the direction (older or newer, is or is not) and the Unix type are
// part of the item's class and cannot be changed on an existing one.
void TDirOtherFilterItemDialog::Store(TDirOtherFilterList& List, int Position)
{
  TVtPersistentClass cls = nullptr;
  const bool days = DateUseDaysEdit->Checked(), older = DateOlderEdit->Checked();
  if (KindDateEdit->Checked()) {
    cls = days ? (older ? &TDirOlderThanDaysFilterItem::ClassRec : &TDirNewerThanDaysFilterItem::ClassRec)
               : (older ? &TDirOlderThanDateFilterItem::ClassRec : &TDirNewerThanDateFilterItem::ClassRec);
  } else if (KindSizeEdit->Checked()) {
    cls = SizeSmallerEdit->Checked() ? &TDirSmallerThanSizeFilterItem::ClassRec : &TDirLargerThanSizeFilterItem::ClassRec;
  } else if (KindContentEdit->Checked()) {
    cls = ContentSubEdit->Checked() ? &TDirContentFilterItem::ClassRec : &TDirNonContentFilterItem::ClassRec;
  } else {
    // With no type checked GetSelected gives -1, which is raised to 0, the first type.
    const int type = std::max(0, GetSelected({UnixFileTypeEdits[0], UnixFileTypeEdits[1], UnixFileTypeEdits[2],
                                              UnixFileTypeEdits[3], UnixFileTypeEdits[4], UnixFileTypeEdits[5]}));
    // The class holds both the type and the negation, so this kind needs no values filled in
    // below.
    cls = UnixFileTypeToFilterItemClass(static_cast<TDirUnixFileType>(type), UnixFileTypeSubNonEdit->Checked());
  }
  // Checked before the list is touched, so a position out of range leaves it as it was.
  if (Position < 0 || Position > List.Count()) return;
  // Deleting first and inserting at the same position keeps the order of the other items. With
  // Position equal to the count there is nothing to delete.
  if (Position < List.Count()) List.Delete(Position);
  List.Insert(Position, cls);
  TDirOtherFilterItem* item = List.GetItems(Position);
  // Days are tested before dates: a days filter also passes as a date filter, as Load relies on,
  // and in the other order its number of days would not be written.
  if (auto* daysItem = dynamic_cast<TDirDaysFilterItem*>(item)) {
    daysItem->SetDays(DateDaysEdit->Position());
  } else if (auto* date = dynamic_cast<TDirDateFilterItem*>(item)) {
    // A TDateTime has the day in its whole part and the time in its fraction. A date picker at
    // 45000.75 and a time picker at 36526.25 give 45000 + 0.25 = 45000.25, six in the morning of
    // the chosen day.
    const TDateTime local = std::floor(DateDateEdit->Date()) + (DateTimeEdit->Time() - std::floor(DateTimeEdit->Time()));
    date->SetDate(VtTimeToDateTime(VtLocalTimeToUTC(DateTimeToVtTime(local))));
  } else if (auto* size = dynamic_cast<TDirSizeFilterItem*>(item)) {
    // The number and unit are joined into bytes again: 2 with MB (index 2) is stored as 2097152.
    size->SetSize(DirFilterSizeBytes(SizeEdit->Int64Value(), SizeUnitEdit->ItemIndex()));
  } else if (auto* content = dynamic_cast<TDirContentFilterItem*>(item)) {
    content->SetFindText(ContentFindStrEdit->Text());
    content->SetCaseSensitive(ContentCaseSensitiveEdit->Checked());
    content->SetWholeWords(ContentWholeWordsEdit->Checked());
    content->SetIsRegExp(ContentIsRegExpEdit->Checked());
  }
}

// Index names the item to show and Position the place to write to. Equal values edit an item; an
// Index outside the list starts from the defaults, and a Position equal to the count appends the
// result. An Index inside the list with that same Position adds a changed copy and leaves the
// first item alone.
TDirOtherFilterItemDialog* TDirOtherFilterItemDialog::ShowModalAsyncEx(TComponent* AOwner, TDirOtherFilterList& List,
                                                                       int Index, int Position, TVtModalDoneProc Done)
{
  auto* dialog = new TDirOtherFilterItemDialog(AOwner);
  dialog->Autorelease();
  if (Index >= 0 && Index < List.Count()) dialog->Load(List, Index);
  // The list outlives the dialog: its page waits for the answer.
  TDirOtherFilterList* list = &List;
  dialog->ShowModalAsync(TVtModalDoneProc([dialog, list, Position, Done = std::move(Done)](bool Ok) {
    // The list is updated before Done runs, so the callback can already read the new item.
    if (Ok) dialog->Store(*list, Position);
    if (Done) Done(Ok);
  }));
  return dialog;
}

void TDirOtherFilterItemDialog::DoShow()
{
  // Brings the panels, the divider and the OK button in line with whatever the constructor and
  // Load have set, before the window is seen.
  KindEditChange(nullptr);
  TDvDialog::DoShow();
}

// Shows the panel of the checked kind and fits the divider to whichever side reaches lower. By the
// design sizes the kind buttons end at 88 + 20 = 108: the date panel ends at 48 + 24 = 72 and
// gives 108, the content panel ends at 121 + 25 = 146 and gives 146.
void TDirOtherFilterItemDialog::KindEditChange(void* /*Sender*/)
{
  DatePanel->SetVisible(KindDateEdit->Checked());
  SizePanel->SetVisible(KindSizeEdit->Checked());
  ContentPanel->SetVisible(KindContentEdit->Checked());
  UnixFileTypePanel->SetVisible(KindUnixFileTypeEdit->Checked());
  TControl* last = KindDateEdit->Checked()      ? static_cast<TControl*>(DateDaysEdit)
                   : KindSizeEdit->Checked()    ? static_cast<TControl*>(SizeEdit)
                   : KindContentEdit->Checked() ? static_cast<TControl*>(ContentREHelpBtn)
                                                : static_cast<TControl*>(UnixFileTypeEdits[5]);
  int lastBottom = last->Top() + last->Height();
  // A type button's Top counts from its list panel, so that panel's own Top is added to compare it
  // with the others: 105 + 20 + 48 = 173 at design size.
  if (last == UnixFileTypeEdits[5]) lastBottom += UnixFileTypeListPanel->Top();
  const int kindBottom = KindUnixFileTypeEdit->Top() + KindUnixFileTypeEdit->Height();
  LeftBevel->SetHeight(std::max(lastBottom, kindBottom));
  EnableControls();
}

void TDirOtherFilterItemDialog::SomethingChangedClick(void* /*Sender*/) { EnableControls(); }

// Derives every dependent state afresh from the controls, so it can be called at any time and in
// any order.
void TDirOtherFilterItemDialog::EnableControls()
{
  const bool days = DateUseDaysEdit->Checked();
  // The day count and the two pickers share the job of giving the limit; just one form is visible
  // at a time.
  DateDaysEdit->SetVisible(days);
  DateDateEdit->SetVisible(!days);
  DateTimeEdit->SetVisible(!days);
  const bool re = ContentIsRegExpEdit->Checked();
  ContentWholeWordsEdit->SetEnabled(!re);
  ContentREHelpBtn->SetEnabled(re);
  // No file is smaller than 0 bytes, so that choice needs at least 1; "larger than 0" is accepted.
  // Only the chosen kind is tested, so an empty field on a hidden panel does not block OK.
  const bool badSize = KindSizeEdit->Checked() && SizeSmallerEdit->Checked() && SizeEdit->Int64Value() < 1;
  const bool badContent = KindContentEdit->Checked() && ContentFindStrEdit->Text().empty();
  OkBtn->SetEnabled(!badSize && !badContent);
}

void TDirOtherFilterItemDialog::ContentFindREItemClick(void* Sender)
{
  // The sender must be an entry of the popup menu, since the cast is unchecked.
  FileFindInsertRE(*ContentFindStrEdit, static_cast<TComponent*>(Sender)->Tag());
  // An inserted element has its meaning only in a regular expression, so the option is switched on
  // with it; EnableControls then updates the whole-words box and the examples button.
  ContentIsRegExpEdit->SetChecked2(true);
  EnableControls();
}

void TDirOtherFilterItemDialog::ContentREHelpClick(void* /*Sender*/) { InvokeHelpTopic(DirREExamplesTopic); }
