/*
 * Edits, per sheet, how rows are aligned and whether they are sorted first, on a working copy that
 * Apply writes to the session's rules. Init loads the copy, the control handlers change the entry
 * of the sheet selected in the sheet box, and Activate takes over what changed on the Sheets and
 * Columns pages. A sheet with key columns has its controls disabled and the key label shown, but
 * its settings are kept. FShowing is set while code fills the controls, so that their events are
 * not taken for user input.
 */
#include "FrameTableSessionRows.h"

#include "DlgTableAlignDef.h"
#include "FrameFileSession.h"
#include "FrameTableSessionColumns.h"
#include "FrameTableSessionPairs.h"
#include "FrameTableSessionSheets.h"
#include "TableSession.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "VtScopeGuard.h"

#include <algorithm>

constinit const TSettingsFrameClassRec TTableSessionRowsFrame::ClassRec =
    SettingsFrameClassRecOf<TTableSessionRowsFrame>("TTableSessionRowsFrame");

namespace {

constexpr TVtResourceString SRowsUseDefault{"frametablesessionrows.susedefault", "Use de&fault"};
constexpr TVtResourceString SRowsAlignSort{"frametablesessionrows.salignsort", "S&ort rows before alignment"};
constexpr TVtResourceString SRowsEditDefault{"frametablesessionrows.seditdefault", "&Edit Default..."};

}  // namespace

TTableSessionRowsFrame::TTableSessionRowsFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetCaption(VtLoadResString(STableRowsCaption));
  SetHelpKeyword("SessionTableRows");
  UseDefaultEdit = new TUiCheckBox(this);
  UseDefaultEdit->SetName("UseDefaultEdit");
  UseDefaultEdit->SetBounds(8, 8, 200, 19);
  UseDefaultEdit->SetCaption(VtLoadResString(SRowsUseDefault));
  UseDefaultEdit->OnClick = VtMethod<&TTableSessionRowsFrame::UseDefaultClick>(this);
  UseDefaultEdit->SetParent(this);
  TablePairsSheetEdit(this, SheetLbl, SheetEdit);
  SheetEdit->OnChange = VtMethod<&TTableSessionRowsFrame::SheetEditChange>(this);
  Frame = new TLineAlignDefFrame(this);
  Frame->SetName("Frame");
  Frame->SetBounds(8, 33, 409, TableAlignDefFrameHeight);
  Frame->OnSomethingChanged = VtMethod<&TTableSessionRowsFrame::FrameSomethingChangedClick>(this);
  Frame->SetParent(this);
  const int below = Frame->Top() + Frame->Height() + 4;
  AlignSortEdit = new TUiCheckBox(this);
  AlignSortEdit->SetName("AlignSortEdit");
  AlignSortEdit->SetBounds(8, below, 300, 19);
  AlignSortEdit->SetCaption(VtLoadResString(SRowsAlignSort));
  AlignSortEdit->OnClick = VtMethod<&TTableSessionRowsFrame::AlignSortClick>(this);
  AlignSortEdit->SetParent(this);
  KeyLbl = new TUiLabel(this);
  KeyLbl->SetName("KeyLbl");
  KeyLbl->SetBounds(8, below + 25, 409, 15);
  KeyLbl->SetCaption(VtLoadResString(STableRowsKeys));
  KeyLbl->Font().SetStyle({fsBold});
  KeyLbl->SetVisible(false);
  KeyLbl->SetParent(this);
  EditDefaultBtn = new TUiButton(this);
  EditDefaultBtn->SetName("EditDefaultBtn");
  EditDefaultBtn->SetBounds(313, 329, 104, 25);
  EditDefaultBtn->SetCaption(VtLoadResString(SRowsEditDefault));
  EditDefaultBtn->OnClick = VtMethod<&TTableSessionRowsFrame::EditDefaultClick>(this);
  EditDefaultBtn->SetParent(this);
}

// Null when the session is of another type. The page is then not allowed, Init leaves it without
// sheets and Apply writes nothing.
TTableSession* TTableSessionRowsFrame::TableSession() const { return dynamic_cast<TTableSession*>(GetSession()); }

bool TTableSessionRowsFrame::CanAllow() { return TableSession() != nullptr; }

TTableSessionSheetsFrame* TTableSessionRowsFrame::SheetsPage() const
{
  // The page is looked up at each call and may be absent from the list, so callers must check for
  // null.
  return List() ? dynamic_cast<TTableSessionSheetsFrame*>(List()->ItemOf(&TTableSessionSheetsFrame::ClassRec))
                : nullptr;
}

TTableSessionColumnsFrame* TTableSessionRowsFrame::ColumnsPage() const
{
  return List() ? dynamic_cast<TTableSessionColumnsFrame*>(List()->ItemOf(&TTableSessionColumnsFrame::ClassRec))
                : nullptr;
}

// The pointer leads into FSheets, so do not keep it across anything that resizes the vector.
TTableSessionRowsFrame::TSheet* TTableSessionRowsFrame::Cur()
{
  return FCur >= 0 && static_cast<std::size_t>(FCur) < FSheets.size() ? &FSheets[static_cast<std::size_t>(FCur)]
                                                                       : nullptr;
}

void TTableSessionRowsFrame::FillSheetEdit(std::size_t Count)
{
  if (TTableSessionSheetsFrame* sheets = SheetsPage()) sheets->InitNames(SheetEdit->Items(), FSheetList);
  else SheetEdit->Items().Clear();
  // Sheets that have settings but no name still need an item, as the box's index is the index into
  // FSheets. With two names and Count 4 this adds "3:" and "4:".
  for (int i = SheetEdit->Items().Count(); static_cast<std::size_t>(i) < Count; ++i)
    SheetEdit->Items().Add(std::to_string(i + 1) + ":");
}

void TTableSessionRowsFrame::Init()
{
  // Cleared before the session check, so that without a table session Cur returns null and the
  // handlers do nothing.
  FSheets.clear();
  FCur = -1;
  TTableSession* session = TableSession();
  if (!session) return;
  const TTableRules& rules = session->GetRules();
  FDefault = rules.AlignDef();
  TTableSessionSheetsFrame* sheets = SheetsPage();
  FSheetList = sheets ? sheets->GetList() : TTableAlignList{};
  // The first fill only finds out how many names there are; the second, below, pads the box to the
  // final count.
  FillSheetEdit(0);
  const TVtIntegerDynArray& sorted = rules.GetAlignSortList();
  // The list holds sheet indexes and is not assumed to be ordered, hence the search for the
  // largest: {4, 0} needs 5 sheets.
  const std::int32_t lastSorted = sorted.empty() ? 0 : *std::max_element(sorted.begin(), sorted.end()) + 1;
  // The largest need wins: 3 names, 1 definition and a sorted sheet 4 give 5 entries. Clamping
  // lastSorted at 0 keeps a negative value from turning into a huge size, and the final 1
  // guarantees an entry to show.
  const std::size_t count = std::max<std::size_t>({static_cast<std::size_t>(SheetEdit->Items().Count()),
                                                   static_cast<std::size_t>(rules.GetAlignDefList().DataCount()),
                                                   static_cast<std::size_t>(std::max(lastSorted, 0)), 1});
  FillSheetEdit(count);
  // Every sheet starts on the default, unsorted and without keys; the rules' lists then mark the
  // exceptions.
  FSheets.assign(count, TSheet{FDefault, false, false, true});
  for (const auto& item : rules.GetAlignDefList().ItemList())
    if (item.Index >= 0 && static_cast<std::size_t>(item.Index) < count) {
      FSheets[static_cast<std::size_t>(item.Index)].Def = item.Data;
      FSheets[static_cast<std::size_t>(item.Index)].UseDefault = false;
    }
  for (const std::int32_t sheet : sorted)
    if (sheet >= 0 && static_cast<std::size_t>(sheet) < count) FSheets[static_cast<std::size_t>(sheet)].Sort = true;
  // The Columns page was loaded first: its keys count from the start.
  if (ColumnsPage()) {
    const std::vector<bool> keys = ColumnsPage()->GetKeys();
    // The Columns page may know fewer sheets than this one; those it lacks count as having no
    // keys.
    for (std::size_t s = 0; s < FSheets.size(); ++s) FSheets[s].HasKeys = s < keys.size() && keys[s];
  }
  // The sheet is shown only after the key flags are set, since they decide which controls are
  // enabled. Resize follows because the sheet box's width depends on its items.
  SetSheetIndex(0);
  Resize();
}

void TTableSessionRowsFrame::TakeKeys()
{
  TTableSessionColumnsFrame* columns = ColumnsPage();
  if (!columns) return;
  // The Columns page must first take over a pairing changed on the Sheets page, otherwise its keys
  // could belong to the old pairing.
  columns->Activate();
  const std::vector<bool> keys = columns->GetKeys();
  bool curChanged = false;
  for (std::size_t s = 0; s < FSheets.size(); ++s) {
    const bool has = s < keys.size() && keys[s];
    if (has == FSheets[s].HasKeys) continue;
    FSheets[s].HasKeys = has;
    // The controls are refilled only if the shown sheet's flag changed; the other sheets get
    // theirs when selected.
    if (static_cast<int>(s) == FCur) curChanged = true;
  }
  if (curChanged) SheetEditChange(SheetEdit);
}

void TTableSessionRowsFrame::Activate()
{
  TTableSessionSheetsFrame* sheets = SheetsPage();
  if (sheets && !FSheets.empty()) {
    const TTableAlignList list = sheets->GetList();
    // An unchanged pairing skips the refill and leaves the selected sheet alone.
    if (!(list.Items == FSheetList.Items)) {
      FSheetList = list;
      const int previous = std::max(FCur, 0);
      FillSheetEdit(0);
      // The count never shrinks, so settings of sheets no longer shown survive: 5 entries and 3
      // names keep 5 entries, the last two listed as "4:" and "5:". Added sheets start on the
      // default.
      const std::size_t count = std::max(FSheets.size(), static_cast<std::size_t>(SheetEdit->Items().Count()));
      FillSheetEdit(count);
      FSheets.resize(count, TSheet{FDefault, false, false, true});
      Resize();
      SetSheetIndex(std::min(previous, static_cast<int>(FSheets.size()) - 1));
    }
  }
  // Needed even when the pairing is the same, since key columns can be changed on the Columns page
  // alone.
  TakeKeys();
}

void TTableSessionRowsFrame::SetSheetIndex(int Index)
{
  // An index outside the box is ignored and the current sheet stays.
  if (Index < 0 || Index >= SheetEdit->Items().Count()) return;
  SheetEdit->SetItemIndex(Index);
  // Called directly, so that FCur and the controls follow without relying on the box to raise its
  // change event.
  SheetEditChange(SheetEdit);
}

void TTableSessionRowsFrame::SheetEditChange(void* /*Sender*/)
{
  const int index = SheetEdit->ItemIndex();
  FCur = index >= 0 && static_cast<std::size_t>(index) < FSheets.size() ? index : -1;
  const TSheet* sheet = Cur();
  if (!sheet) return;
  // Filling the controls may raise their events; with the flag set the handlers return before they
  // write to the sheet or report a change. The scope guard clears it on every way out.
  FShowing = true;
  const auto done = VtOnScopeExit([this] { FShowing = false; });
  UseDefaultEdit->SetChecked2(sheet->UseDefault);
  UseDefaultEdit->SetEnabled(!sheet->HasKeys);
  Frame->SetUseDefault(sheet->UseDefault);
  // A sheet on the default shows FDefault itself, not its own copy.
  Frame->SetValue(sheet->UseDefault ? FDefault : sheet->Def);
  Frame->SetEnabled(!sheet->HasKeys);
  AlignSortEdit->SetChecked2(sheet->Sort);
  AlignSortEdit->SetEnabled(!sheet->HasKeys);
  KeyLbl->SetVisible(sheet->HasKeys);
}

void TTableSessionRowsFrame::UseDefaultClick(void* /*Sender*/)
{
  TSheet* sheet = Cur();
  if (!sheet || FShowing) return;
  sheet->UseDefault = UseDefaultEdit->Checked();
  // The sheet's own definition is overwritten, so unticking the box later starts from the default
  // and not from what was set before.
  if (sheet->UseDefault) sheet->Def = FDefault;
  Frame->SetUseDefault(sheet->UseDefault);
  if (Frame->UseDefault()) {
    FShowing = true;
    const auto done = VtOnScopeExit([this] { FShowing = false; });
    Frame->SetValue(FDefault);
  }
  SomethingChanged();
}

void TTableSessionRowsFrame::FrameSomethingChangedClick(void* /*Sender*/)
{
  TSheet* sheet = Cur();
  if (!sheet || FShowing) return;
  // The frame's whole value replaces the sheet's definition, whichever part of it was edited.
  sheet->Def = Frame->GetValue();
  SomethingChanged();
}

void TTableSessionRowsFrame::AlignSortClick(void* /*Sender*/)
{
  TSheet* sheet = Cur();
  if (!sheet || FShowing) return;
  // Sorting is independent of UseDefault: a sheet on the default can still be sorted.
  sheet->Sort = AlignSortEdit->Checked();
  SomethingChanged();
}

void TTableSessionRowsFrame::EditDefaultClick(void* /*Sender*/)
{
  // The dialog does not block, so the page may be gone when it closes. The weak pointer to FAlive
  // detects that before any member is touched.
  TTableDefaultAlignDefDialog::ShowModalAsyncEx(
      this, FDefault, [this, alive = std::weak_ptr<bool>(FAlive)](bool Ok, const TLineAlignDef& Def) {
        if (alive.expired() || !Ok) return;
        FDefault = Def;
        // Sheets on the default keep Def equal to it, so a sheet unticked later starts from the
        // new default. Sheets with their own definition are left alone.
        for (TSheet& sheet : FSheets)
          if (sheet.UseDefault) sheet.Def = Def;
        if (Frame->UseDefault()) {
          FShowing = true;
          const auto done = VtOnScopeExit([this] { FShowing = false; });
          Frame->SetValue(FDefault);
        }
        SomethingChanged();
      });
}

void TTableSessionRowsFrame::Apply()
{
  TTableSession* session = TableSession();
  if (!session) return;
  TTableAlignDefList defs;
  TVtIntegerDynArray sorted;
  for (std::size_t s = 0; s < FSheets.size(); ++s) {
    const auto index = static_cast<std::int32_t>(s);
    // Only sheets that depart from the default are listed, in rising order. With three sheets,
    // sheet 1 having its own definition and sheets 0 and 2 sorted, defs holds just index 1 and
    // sorted is {0, 2}. Sheets with key columns are written like the others.
    if (!FSheets[s].UseDefault) defs.Insert(defs.Count(), index, FSheets[s].Def);
    if (FSheets[s].Sort) sorted.push_back(index);
  }
  TTableRules& rules = session->GetRules();
  rules.SetAlignDef(FDefault);
  rules.SetAlignDefList(&defs);
  rules.SetAlignSortList(sorted);
}

void TTableSessionRowsFrame::Resize()
{
  TSettingsFrameOf::Resize();
  // This button is the last control the constructor creates, so once it is set the ones used below
  // exist too.
  if (!EditDefaultBtn) return;
  TablePairsPlaceSheetEdit(this, UseDefaultEdit, SheetLbl, SheetEdit);
  const int gap = ScaleValue(this, 8);
  // The button keeps its size and stays 8 from the bottom right corner: a client area of 425 x 362
  // puts a 104 x 25 button at 313, 329 when unscaled.
  EditDefaultBtn->SetBounds(ClientWidth() - gap - EditDefaultBtn->Width(), ClientHeight() - gap - EditDefaultBtn->Height(),
                            EditDefaultBtn->Width(), EditDefaultBtn->Height());
}
