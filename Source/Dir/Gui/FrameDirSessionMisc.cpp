/*
 * Edits two things for a folder session: the alignment overrides and which file formats the
 * session enables. Overrides are edited in AlignWiths, a copy owned by the page, and reach the
 * session's rules only in Apply. Format ticks live in the list rows, whose index matches the index
 * in the shared file format manager; the page listens to that manager and rebuilds the rows when
 * it changes. A merge session shows no overrides and a default session shows no formats, so most
 * methods test both cases. FIgnoreChecks and IgnoreChanges are set while code, not the user,
 * changes ticks.
 */
#include "FrameDirSessionMisc.h"

#include "DirRules.h"
#include "DirSession.h"
#include "DlgDirAlignWithItem.h"
#include "DlgFileFormat.h"
#include "DirPageControls.h"
#include "DvFileFormatManager.h"
#include "DvFileFormats.h"
#include "DvImageNames.h"
#include "DvImages.h"
#include "FrameRuleTable.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiListBox.h"
#include "UiListTable.h"
#include "UiMenus.h"
#include "VtStrProcs.h"

#include <algorithm>
#include <map>
#include <string>

constinit const TSettingsFrameClassRec TDirSessionMiscFrame::ClassRec =
    SettingsFrameClassRecOf<TDirSessionMiscFrame>("TDirSessionMiscFrame");
constinit const TSettingsFrameClassRec TDirMergeSessionMiscFrame::ClassRec =
    SettingsFrameClassRecOf<TDirMergeSessionMiscFrame>("TDirMergeSessionMiscFrame");

namespace {
inline constexpr TVtResourceString SMiscAlignWiths{"framedirsessionmisc.salignwiths", "Ali&gnment overrides:"};
inline constexpr TVtResourceString SMiscLeft{"framedirsessionmisc.sleft", "Left"};
inline constexpr TVtResourceString SMiscRight{"framedirsessionmisc.sright", "Right"};
inline constexpr TVtResourceString SMiscFileFormats{"framedirsessionmisc.sfileformats", "Enabled &file formats:"};
inline constexpr TVtResourceString SMiscName{"framedirsessionmisc.sname", "Name"};
inline constexpr TVtResourceString SMiscMask{"framedirsessionmisc.smask", "Mask"};
inline constexpr TVtResourceString SMiscEdit{"framedirsessionmisc.sedit", "Edit..."};
inline constexpr TVtResourceString SMiscMarkAll{"framedirsessionmisc.smarkall", "Mark All"};
inline constexpr TVtResourceString SMiscUnmarkAll{"framedirsessionmisc.sunmarkall", "Unmark All"};

// Creates a temporary format just to ask for its image. A missing class or a standard exception
// during creation gives the warning image, so one bad format does not stop the list from being
// filled.
TImageIndex FormatClassImage(const TFileFormatClassRec* Class)
{
  if (!Class) return imgWarning;
  try {
    return Class->CreateFormat()->ImageIndex();
  } catch (const std::exception&) {
    return imgWarning;
  }
}
}  // namespace

// AlignWiths is created in the initialiser list because the rule table built below is bound to
// that object. Init therefore refills it with Assign rather than replacing it.
TDirSessionMiscFrame::TDirSessionMiscFrame(TComponent* AOwner)
    : TSettingsFrameOf(AOwner), AlignWiths(std::make_unique<TDirAlignWithList>())
{
  SetCaption(VtLoadResString(SDirSessionMiscCaption));
  SetHelpKeyword("SessionDirMisc");
  AlignWithsLbl = DirPageMake<TUiLabel>(this, this, "AlignWithsLbl", 8, 8, 300, 16);
  AlignWithsLbl->SetCaption(VtLoadResString(SMiscAlignWiths));
  TRuleTable::TEvents events;
  // The outer columns show the left and right side, not source and target. With find text "a",
  // replacement "b" and LeftIsSrc false, the left cell shows "b", the right cell "a", and the
  // image points back. Cell 1 has no text.
  events.GetCells = [this](int Index, TVtStringDynArray& Cells) {
    const TDirAlignWithItem& item = *AlignWiths->Items(Index);
    Cells[0] = item.LeftIsSrc() ? item.FindText() : item.ReplaceText();
    Cells[2] = item.LeftIsSrc() ? item.ReplaceText() : item.FindText();
  };
  events.GetImageIndex = [this](int Index, int& ImageIndex) {
    ImageIndex = AlignWiths->Items(Index)->LeftIsSrc() ? imgSpecsForward : imgSpecsBack;
  };
  // The dialog returns at once and reports through Done later, so nothing after this call may
  // assume the edit is finished.
  events.RunDialog = [this](int Source, int Target, TVtModalDoneProc Done) {
    TDirAlignWithItemDialog::ShowModalAsyncEx(this, *AlignWiths, Source, Target, std::move(Done));
  };
  events.Changed = [this] { SomethingChanged(); };
  Overrides = new TRuleTable(this, "AlignWiths", *AlignWiths,
                             {VtFieldsToStr({VtLoadResString(SMiscLeft), ""}), VtFieldsToStr({"", "20"}),
                              VtFieldsToStr({VtLoadResString(SMiscRight), ""})},
                             1, true, std::move(events));
  AlignWithsTable = Overrides->Table;
  AlignWithsNewBtn = Overrides->NewBtn;
  AlignWithsDeleteBtn = Overrides->DeleteBtn;
  AlignWithsEditBtn = Overrides->EditBtn;
  AlignWithsCloneBtn = Overrides->CloneBtn;
  AlignWithsLbl->SetFocusControl(AlignWithsTable);

  FileFormatLbl = DirPageMake<TUiLabel>(this, this, "FileFormatLbl", 8, 184, 300, 16);
  FileFormatLbl->SetCaption(VtLoadResString(SMiscFileFormats));
  FileFormatListView = DirPageMake<TUiListView>(this, this, "FileFormatListView", 8, 204, 409, 148);
  FileFormatListView->SetCheckboxes(true);
  FileFormatListView->SetReadOnly(true);
  FileFormatListView->SetRowSelect(true);
  // Without an image manager the list still works, only without icons.
  if (ImageManager) FileFormatListView->SetSmallImages(ImageManager->MainImages);
  FileFormatListView->Columns().Add()->SetCaption(VtLoadResString(SMiscName));
  FileFormatListView->Columns().Items(0)->SetWidth(180);
  FileFormatListView->Columns().Add()->SetCaption(VtLoadResString(SMiscMask));
  FileFormatListView->Columns().Items(1)->SetWidth(200);
  FileFormatListView->OnChecked = VtMethod<&TDirSessionMiscFrame::FileFormatChecked>(this);
  FileFormatListView->OnSelectItem = VtMethod<&TDirSessionMiscFrame::FileFormatSelectItem>(this);
  FileFormatListView->OnCustomDrawItem = VtMethod<&TDirSessionMiscFrame::FileFormatCustomDrawItem>(this);
  FileFormatListView->OnDblClick = VtMethod<&TDirSessionMiscFrame::FileFormatEditClick>(this);
  FileFormatLbl->SetFocusControl(FileFormatListView);
  FileFormatPopup = new TUiPopupMenu(this);
  FileFormatPopup->SetName("FileFormatPopup");
  // Items appear in the menu in the order of these calls.
  const auto item = [this](const char* Name, const std::string& Caption, TNotifyEvent Click) {
    auto* menuItem = new TUiMenuItem(this);
    menuItem->SetName(Name);
    menuItem->SetCaption(Caption);
    menuItem->OnClick = std::move(Click);
    FileFormatPopup->Items()->Add(menuItem);
    return menuItem;
  };
  FileFormatEditItem = item("FileFormatEditItem", VtLoadResString(SMiscEdit), VtMethod<&TDirSessionMiscFrame::FileFormatEditClick>(this));
  item("FileFormatSepItem", "-", {});
  FileFormatAllItem = item("FileFormatAllItem", VtLoadResString(SMiscMarkAll), VtMethod<&TDirSessionMiscFrame::FileFormatAllClick>(this));
  FileFormatNoneItem =
      item("FileFormatNoneItem", VtLoadResString(SMiscUnmarkAll), VtMethod<&TDirSessionMiscFrame::FileFormatNoneClick>(this));
  FileFormatListView->SetPopupMenu(FileFormatPopup);
  // Registered last, when every control that the handler touches exists.
  FileFormatManager().ChangeListeners.Add(VtMethod<&TDirSessionMiscFrame::FileFormatManagerChanged>(this));
}

// The manager is shared beyond this page, so the listener has to go before the frame does;
// otherwise the next change would call into a destroyed object.
TDirSessionMiscFrame::~TDirSessionMiscFrame()
{
  FileFormatManager().ChangeListeners.Remove(VtMethod<&TDirSessionMiscFrame::FileFormatManagerChanged>(this));
}

TDirSession* TDirSessionMiscFrame::DirSession() const { return dynamic_cast<TDirSession*>(GetSession()); }

bool TDirSessionMiscFrame::IsMerge() const
{
  TSession* session = GetSession();
  return session && session->Verb() == verbMerge;
}

bool TDirSessionMiscFrame::EditingDefaults() const
{
  TSession* session = GetSession();
  return session && session->IsDefault();
}

// Loads the page from the session. The order matters: rows are built first, then ticked, then
// sections are shown or hidden, and the layout comes last.
void TDirSessionMiscFrame::Init()
{
  TDirSession* session = DirSession();
  if (!session) return;
  const bool merge = IsMerge(), defaults = EditingDefaults();
  if (!merge) {
    AlignWiths->Assign(session->GetRules().AlignWiths());
    Overrides->Reset();
  }
  // Emptying the list first makes the rebuild start from the global states, since it would
  // otherwise carry over the ticks of rows already there.
  FileFormatListView->GetItems().Clear();
  FileFormatManagerChanged(nullptr);
  if (!defaults) {
    TFileFormatManager& store = FileFormatManager();
    // Set only after the rebuild above, which clears both flags when it ends. They keep the
    // loading of ticks from being reported as a user's change.
    FIgnoreChecks = true;
    FileFormatListView->IgnoreChanges = true;
    for (int i = 0; i < FileFormatListView->GetItems().Count() && i < store.GetCount(); ++i) {
      // A session entry wins over the global state, and a disabled entry wins over an enabled one.
      // With neither, the row follows the manager.
      const bool check = session->GetFileFormatDisabledExists(i)  ? false
                         : session->GetFileFormatEnabledExists(i) ? true
                                                                  : store.GetEnabled(i);
      FileFormatListView->GetItems().GetItems(i)->SetChecked(check);
    }
    FileFormatListView->IgnoreChanges = false;
    FIgnoreChecks = false;
    FileFormatListView->Invalidate();
  }
  for (TControl* c : std::initializer_list<TControl*>{AlignWithsLbl, AlignWithsTable, AlignWithsNewBtn,
                                                     AlignWithsDeleteBtn, AlignWithsEditBtn, AlignWithsCloneBtn})
    c->SetVisible(!merge);
  FileFormatLbl->SetVisible(!defaults);
  FileFormatListView->SetVisible(!defaults);
  // Resize divides the page by which sections are visible, so it must follow the SetVisible calls.
  Resize();
}

void TDirSessionMiscFrame::Apply()
{
  TDirSession* session = DirSession();
  if (!session) return;
  // Assigns only on a real difference, leaving equal rules untouched.
  if (!IsMerge() && !session->GetRules().AlignWiths().Equals(*AlignWiths))
    session->GetRules().AlignWiths().Assign(*AlignWiths);
  // Default settings stop here: their format list is empty and holds nothing to store.
  if (EditingDefaults()) return;
  TFileFormatManager& store = FileFormatManager();
  for (int i = 0; i < store.GetCount() && i < FileFormatListView->GetItems().Count(); ++i) {
    if (!store.GetFormatClass(i)) continue;
    // Only deviations from the global state are stored. Globally on and ticked clears both
    // entries; globally on and unticked sets the disabled one; globally off and ticked sets the
    // enabled one. A format that agrees with the manager thus keeps following it when the global
    // state changes later.
    const bool global = store.GetEnabled(i);
    if (FormatChecked(i)) {
      session->SetFileFormatDisabledExists(i, false);
      session->SetFileFormatEnabledExists(i, !global);
    } else {
      session->SetFileFormatDisabledExists(i, global);
      session->SetFileFormatEnabledExists(i, false);
    }
  }
}

// Merge defaults would show neither section, so the page is not offered for them.
bool TDirSessionMiscFrame::CanAllow() { return !(IsMerge() && EditingDefaults()); }

// Only changed alignment overrides count here; changed format ticks do not. Like the test in
// Apply, it compares with the stored rules and so must run before they are updated.
bool TDirSessionMiscFrame::DirConfirmCancelOps()
{
  TDirSession* session = DirSession();
  return session && !IsMerge() && !session->GetRules().AlignWiths().Equals(*AlignWiths);
}

void TDirSessionMiscFrame::EnableControls()
{
  if (!IsMerge()) Overrides->EnableControls();
  if (EditingDefaults()) return;
  const int index = FileFormatListView->ItemIndex();
  // A format without a class cannot be edited. FileFormatEditClick repeats this test because a
  // double-click reaches it without passing through the menu item.
  const bool editable = index >= 0 && index < FileFormatManager().GetCount() && FileFormatManager().GetFormatClass(index);
  FileFormatEditItem->SetEnabled(editable);
  FileFormatEditItem->SetDefault(editable);
}

bool TDirSessionMiscFrame::FormatChecked(int Index) const
{
  TUiListItems& items = FileFormatListView->GetItems();
  return Index >= 0 && Index < items.Count() && items.GetItems(Index)->Checked();
}

// Bold marks a row whose tick differs from the global state, the same difference that Apply
// stores.
bool TDirSessionMiscFrame::FormatBold(int Index) const
{
  TFileFormatManager& store = FileFormatManager();
  return Index >= 0 && Index < store.GetCount() && FormatChecked(Index) != store.GetEnabled(Index);
}

// Brings the rows in line with the manager while keeping unsaved ticks and the selection. Init
// also calls it directly to fill the list.
void TDirSessionMiscFrame::FileFormatManagerChanged(void* /*Sender*/)
{
  TUiListItems& items = FileFormatListView->GetItems();
  if (EditingDefaults()) {
    items.Clear();
    return;
  }
  TFileFormatManager& store = FileFormatManager();
  FIgnoreChecks = true;
  FileFormatListView->IgnoreChanges = true;
  {
    const auto end = [this] {
      FileFormatListView->IgnoreChanges = false;
      FIgnoreChecks = false;
    };
    std::string selected;
    if (TUiListItem* s = FileFormatListView->GetSelected()) selected = s->Caption();
    // Ticks are remembered by caption, not by index, because formats may have moved. If A was
    // ticked and B not, and the manager now lists B, C, A, then A and B keep their ticks and C
    // takes its global state. Of rows with equal captions, the last one's tick is kept.
    std::map<std::string, bool> checks;
    for (int i = 0; i < items.Count(); ++i) checks[items.GetItems(i)->Caption()] = items.GetItems(i)->Checked();
    items.BeginUpdate();
    while (items.Count() > store.GetCount()) items.Delete(items.Count() - 1);
    while (items.Count() < store.GetCount()) items.Add();
    int select = -1;
    for (int i = 0; i < store.GetCount(); ++i) {
      TUiListItem* item = items.GetItems(i);
      const std::string caption = store.GetCaption(i);
      const auto known = checks.find(caption);
      item->SetChecked(known != checks.end() ? known->second : store.GetEnabled(i));
      item->SetImageIndex(FormatClassImage(store.GetFormatClass(i)));
      item->SetCaption(caption);
      item->SubItems().Clear();
      item->SubItems().Add(store.GetMask(i));
      if (select < 0 && caption == selected) select = i;
    }
    items.EndUpdate();
    // If the selected format is gone, the first row is selected; an empty list leaves -1.
    if (select < 0 && items.Count() > 0) select = 0;
    FileFormatListView->SetItemIndex(select);
    if (select >= 0) items.GetItems(select)->MakeVisible(false);
    end();
  }
  // The selected row may now stand for another format, so the edit item is checked again.
  EnableControls();
}

void TDirSessionMiscFrame::FileFormatChecked(void* /*Sender*/, TUiListItem* Item, bool /*Checked*/)
{
  if (FIgnoreChecks || !Item) return;
  const int index = Item->Index();
  TFileFormatManager& store = FileFormatManager();
  if (index >= store.GetCount() || !store.GetFormatClass(index)) {
    // Only formats with a class can be switched.
    FileFormatListView->IgnoreChanges = true;
    // Puts the tick back to the global state, with changes ignored so that this correction is not
    // handled as another click.
    Item->SetChecked(index < store.GetCount() && store.GetEnabled(index));
    FileFormatListView->IgnoreChanges = false;
    return;
  }
  // The tick decides whether the row is bold, so the list has to be drawn again.
  FileFormatListView->Invalidate();
  SomethingChanged();
}

void TDirSessionMiscFrame::FileFormatSelectItem(void* /*Sender*/, TUiListItem* /*Item*/, bool /*Selected*/)
{
  EnableControls();
}

void TDirSessionMiscFrame::FileFormatCustomDrawItem(void* /*Sender*/, TUiListItem* Item, TCustomDrawState /*State*/,
                                                    bool& /*DefaultDraw*/)
{
  // Only the font is changed; DefaultDraw stays as it came, leaving the drawing itself to the
  // list.
  if (Item && FormatBold(Item->Index())) FileFormatListView->Canvas().Font().SetStyle({fsBold});
}

void TDirSessionMiscFrame::FileFormatEditClick(void* /*Sender*/)
{
  const int index = FileFormatListView->ItemIndex();
  TFileFormatManager& store = FileFormatManager();
  if (index < 0 || index >= store.GetCount() || !store.GetFormatClass(index)) return;
  TFileFormatDialog::ShowModalAsyncEx(this, store.GetFormatClass(index), store.GetNames(index));
}

// Ticks or unticks all rows whose format has a class and leaves the others as they are. The flags
// silence the single rows, so the page reports one change at the end instead of one for each row.
void TDirSessionMiscFrame::SetAllChecks(bool Value)
{
  TUiListItems& items = FileFormatListView->GetItems();
  TFileFormatManager& store = FileFormatManager();
  FIgnoreChecks = true;
  FileFormatListView->IgnoreChanges = true;
  for (int i = 0; i < items.Count() && i < store.GetCount(); ++i)
    if (store.GetFormatClass(i)) items.GetItems(i)->SetChecked(Value);
  FileFormatListView->IgnoreChanges = false;
  FIgnoreChecks = false;
  FileFormatListView->Invalidate();
  SomethingChanged();
}

void TDirSessionMiscFrame::FileFormatAllClick(void* /*Sender*/) { SetAllChecks(true); }
void TDirSessionMiscFrame::FileFormatNoneClick(void* /*Sender*/) { SetAllChecks(false); }

void TDirSessionMiscFrame::Resize()
{
  TSettingsFrameOf::Resize();
  // The list is created after the overrides table, so this one test also covers AlignWithsTable
  // and Overrides in a call made during construction.
  if (!FileFormatListView) return;
  const int m = ScaleValue(this, 8);
  const int width = ClientWidth() - 2 * m;
  const bool overrides = AlignWithsTable->Visible(), formats = FileFormatListView->Visible();
  const int bottom = ClientHeight() - m;
  // With both sections visible the page is split in half. At a scale of 1 and a client height of
  // 400, the formats start at 204 and the overrides end at 196, a gap of 8. A section shown alone
  // gets the whole height between the margins.
  const int formatsTop = overrides && formats ? ClientHeight() / 2 + ScaleValue(this, 4) : m;
  if (overrides) {
    AlignWithsLbl->SetTop(m);
    const int tableTop = AlignWithsLbl->Top() + AlignWithsLbl->Height() + ScaleValue(this, 4);
    Overrides->Place(m, tableTop, width, formats ? formatsTop - m : bottom);
  }
  if (formats) {
    FileFormatLbl->SetTop(formatsTop);
    const int listTop = FileFormatLbl->Top() + FileFormatLbl->Height() + ScaleValue(this, 4);
    // On a very low page the list keeps a height of 40, scaled, even if it then runs past the
    // bottom margin.
    FileFormatListView->SetBounds(m, listTop, width, std::max(ScaleValue(this, 40), bottom - listTop));
  }
}

TDirMergeSessionMiscFrame::TDirMergeSessionMiscFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  // Replaces the keyword that the base constructor has just set.
  SetHelpKeyword("SessionDirMergeMisc");
}
