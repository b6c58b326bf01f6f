/*
 * Edits how the columns of each sheet pair are matched and compared, and which of them are keys.
 * Init copies the session's column names and rules into FSheets, one entry per sheet pair with its
 * rows, pairing kind and custom pairing; edits change that copy and Apply builds new rules from
 * it. The grid holds no data: its callbacks read the rows of the sheet that FCur selects. Activate
 * takes over changes made on the sheets page, which decides what sheets are paired.
 */
#include "FrameTableSessionColumns.h"

#include "DvImageNames.h"
#include "FrameTableSessionSheets.h"
#include "TableSession.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiForms.h"
#include "UiMenus.h"
#include "UiVirtualTableView.h"
#include "VtScopeGuard.h"
#include "VtStrProcsConvert.h"

#include <algorithm>

constinit const TSettingsFrameClassRec TTableSessionColumnsFrame::ClassRec =
    SettingsFrameClassRecOf<TTableSessionColumnsFrame>("TTableSessionColumnsFrame");

namespace {

constexpr TVtResourceString SColEdit{"frametablesessioncolumns.sedit", "Edit"};
constexpr TVtResourceString SColEditItem{"frametablesessioncolumns.sedititem", "Edit..."};
constexpr TVtResourceString SColEditDefault{"frametablesessioncolumns.seditdefault", "&Edit Default..."};

// Grid columns 0 and 1 are the left and right file and double as indexes into a row's Pair; the
// handling comes after them, so a column below this value means a side.
constexpr int ColHandling = 2;

}  // namespace

// Puts a row's handling into words, starting with one of three states: key wins over unimportant,
// and unimportant over important.
std::string TableHandlingText(const TTableHandlingEx& Value)
{
  const TTableHandling& h = Value.Handling;
  std::string s = VtLoadResString(Value.IsKey ? STableColIsKey : h.Insig ? STableColInsig : STableColSig);
  if (h.AsText) s += ", " + VtLoadResString(STableColAsText);
  const bool tolerance = h.DateTimeTolerance != 0 || h.NumTolerance != 0;
  const bool text = h.StrCaseInsig || h.StrWSInsig;
  // Tolerance is mentioned where it has an effect. Date and number tolerances need an important,
  // non-key column not compared as text, while the case and white space options count for
  // important and key columns alike. So a key column with NumTolerance alone gets no mention, but
  // gets one once StrCaseInsig is set.
  if ((tolerance && !h.Insig && !Value.IsKey && !h.AsText) || (text && (!h.Insig || Value.IsKey)))
    s += ", " + VtLoadResString(STableColTolerance);
  return s;
}

TTableSessionColumnsFrame::TTableSessionColumnsFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetCaption(VtLoadResString(STableColumnsCaption));
  SetHelpKeyword("SessionTableColumns");
  KindEdit = TablePairsKindEdit(this);
  KindEdit->OnChange = VtMethod<&TTableSessionColumnsFrame::KindEditChange>(this);
  TablePairsSheetEdit(this, SheetLbl, SheetEdit);
  SheetEdit->OnChange = VtMethod<&TTableSessionColumnsFrame::SheetEditChange>(this);
  Editor = TablePairsEditor(this);
  Editor->SetAlphaItemNum(true);
  Editor->OnChanged = VtMethod<&TTableSessionColumnsFrame::EditorChanged>(this);
  Editor->OnColDetectSize = VtMethod<&TTableSessionColumnsFrame::EditorColDetectSize>(this);
  Editor->OnDblClick = VtMethod<&TTableSessionColumnsFrame::EditClick>(this);
  Editor->OnDrawCellPrep = VtMethod<&TTableSessionColumnsFrame::EditorDrawCellPrep>(this);
  Editor->OnGetCellStr = VtMethod<&TTableSessionColumnsFrame::EditorGetCellStr>(this);
  Editor->OnGetColName = VtMethod<&TTableSessionColumnsFrame::EditorGetColName>(this);
  Editor->OnGetColWidth = VtMethod<&TTableSessionColumnsFrame::EditorGetColWidth>(this);
  Editor->OnGetGutterImageIndex = VtMethod<&TTableSessionColumnsFrame::EditorGetGutterImageIndex>(this);
  Editor->OnGetItemNum = VtMethod<&TTableSessionColumnsFrame::EditorGetItemNum>(this);
  Editor->OnKeyDown = VtMethod<&TTableSessionColumnsFrame::EditorKeyDown>(this);
  Editor->OnSetColWidth = VtMethod<&TTableSessionColumnsFrame::EditorSetColWidth>(this);
  Editor->ColCountChanged(0, 3);
  EditBtn = TablePairsButton(this, "EditBtn", VtLoadResString(SColEdit), "F2", imgListEdit);
  EditBtn->OnClick = VtMethod<&TTableSessionColumnsFrame::EditClick>(this);
  MoveUpBtn = TablePairsButton(this, "MoveUpBtn", VtLoadResString(STablePairsMoveUp), "Ctrl+Up", imgUp);
  MoveUpBtn->SetLeft(32);
  MoveUpBtn->OnClick = VtMethod<&TTableSessionColumnsFrame::MoveUpClick>(this);
  MoveDownBtn = TablePairsButton(this, "MoveDownBtn", VtLoadResString(STablePairsMoveDown), "Ctrl+Down", imgDown);
  MoveDownBtn->SetLeft(56);
  MoveDownBtn->OnClick = VtMethod<&TTableSessionColumnsFrame::MoveDownClick>(this);
  EditDefaultBtn = new TUiButton(this);
  EditDefaultBtn->SetName("EditDefaultBtn");
  EditDefaultBtn->SetBounds(230, 329, 104, 25);
  EditDefaultBtn->SetCaption(VtLoadResString(SColEditDefault));
  EditDefaultBtn->OnClick = VtMethod<&TTableSessionColumnsFrame::EditDefaultClick>(this);
  EditDefaultBtn->SetParent(this);
  TidyBtn = new TUiButton(this);
  TidyBtn->SetName("TidyBtn");
  TidyBtn->SetBounds(342, 329, 75, 25);
  TidyBtn->SetCaption(VtLoadResString(STablePairsTidy));
  TidyBtn->OnClick = VtMethod<&TTableSessionColumnsFrame::TidyClick>(this);
  TidyBtn->SetParent(this);
  Popup = new TUiPopupMenu(this);
  Popup->SetName("Popup");
  // The menu is refilled each time it opens, so its items fit the row the cursor is on at that
  // moment.
  Popup->OnPopup = VtMethod<&TTableSessionColumnsFrame::ListClick>(this);
  Editor->SetPopupMenu(Popup);
  TablePairsFitKindEdit(KindEdit);
}

// Null when the page's session is of another type; Init and Apply then return early, and CanAllow
// refuses the page.
TTableSession* TTableSessionColumnsFrame::TableSession() const { return dynamic_cast<TTableSession*>(GetSession()); }

bool TTableSessionColumnsFrame::CanAllow() { return TableSession() != nullptr; }

// Null when there is no page list or the list yields no sheets page. The callers then go on with
// an empty sheet list or leave things as they are.
TTableSessionSheetsFrame* TTableSessionColumnsFrame::SheetsPage() const
{
  return List() ? dynamic_cast<TTableSessionSheetsFrame*>(List()->ItemOf(&TTableSessionSheetsFrame::ClassRec))
                : nullptr;
}

// Translates a sheet pair into one side's own sheet index. It gives -1 for a pair out of range, a
// side without a sheet, or a sheet whose names were not loaded: a pair {2, -1} gives 2 on the left
// if at least three left sheets were loaded, and -1 on the right.
std::int32_t TTableSessionColumnsFrame::ConSheet(std::int32_t Sheet, TFile2Side Side) const
{
  if (Sheet < 0 || Sheet >= FSheetList.Count()) return -1;
  const std::int32_t index = FSheetList.Items[static_cast<std::size_t>(Sheet)][Side];
  return index >= 0 && static_cast<std::size_t>(index) < FNames[Side].size() ? index : -1;
}

const std::vector<std::string>& TTableSessionColumnsFrame::NamesOf(std::int32_t Sheet, TFile2Side Side) const
{
  // The static empty list lets the method return a reference even when there is no sheet. Other
  // results point into FNames, which Init replaces.
  static const std::vector<std::string> none;
  const std::int32_t con = ConSheet(Sheet, Side);
  return con < 0 ? none : FNames[Side][static_cast<std::size_t>(con)];
}

TFile2IntegerArray TTableSessionColumnsFrame::ConCount(std::int32_t Sheet) const
{
  return {static_cast<std::int32_t>(NamesOf(Sheet, fsLeft).size()),
          static_cast<std::int32_t>(NamesOf(Sheet, fsRight).size())};
}

// Works out the pairing that the sheet's kind asks for, without touching its rows. The detecting
// kinds start from the column names; custom starts from the stored pairing and the default kind
// from an empty list, and both are then grown with the names of the two sides.
TTableAlignList TTableSessionColumnsFrame::ListCalc(std::int32_t Sheet) const
{
  const TSheet& sheet = FSheets.at(static_cast<std::size_t>(Sheet));
  const std::vector<std::string> names[2] = {NamesOf(Sheet, fsLeft), NamesOf(Sheet, fsRight)};
  TTableAlignList list;
  if (sheet.Kind == alignExDetect || sheet.Kind == alignExDetectRight) {
    list.InitDetect(names, sheet.Kind == alignExDetectRight);
  } else {
    if (sheet.Kind == alignCustom) list.Assign(&sheet.Custom);
    list.Grow(names);
  }
  return list;
}

// The pairing as the rows hold it now. Comparing it with ListCalc's result shows whether the rows
// have to be rebuilt.
TTableAlignList TTableSessionColumnsFrame::GetLists(std::int32_t Sheet) const
{
  return TablePairsList(FSheets.at(static_cast<std::size_t>(Sheet)).Rows);
}

// A row that follows the default still carries its own copy of the default handling, so the cell
// text can be made from the row alone. EditDefaultClick keeps those copies current.
TTableSessionColumnsFrame::TRow TTableSessionColumnsFrame::FreshRow() const
{
  TRow row;
  row.Value.UseDefault = true;
  row.Value.Handling = FDefault;
  return row;
}

void TTableSessionColumnsFrame::SheetUpdate(std::int32_t Sheet, const TTableAlignList& List)
{
  TablePairsUpdate(FSheets.at(static_cast<std::size_t>(Sheet)).Rows, List, ConCount(Sheet), FreshRow());
}

// Lists the sheet pairs by name, then pads the list to Count entries with bare numbers: two names
// and a Count of 4 add "3:" and "4:". Passing 0 adds no padding, which is how the callers learn
// the natural count before they settle on the final one.
void TTableSessionColumnsFrame::FillSheetEdit(std::size_t Count)
{
  if (TTableSessionSheetsFrame* sheets = SheetsPage()) sheets->InitNames(SheetEdit->Items(), FSheetList);
  else SheetEdit->Items().Clear();
  for (int i = SheetEdit->Items().Count(); static_cast<std::size_t>(i) < Count; ++i)
    SheetEdit->Items().Add(std::to_string(i + 1) + ":");
}

// The pointer leads into FSheets, so it must not be kept across anything that resizes that vector.
// Null means that no sheet is selected.
std::vector<TTableSessionColumnsFrame::TRow>* TTableSessionColumnsFrame::CurRows()
{
  return FCur >= 0 && static_cast<std::size_t>(FCur) < FSheets.size() ? &FSheets[static_cast<std::size_t>(FCur)].Rows
                                                                       : nullptr;
}

void TTableSessionColumnsFrame::Init()
{
  // The grid is emptied before the rows and names that its callbacks read are discarded.
  TablePairsSetRowCount(*Editor, 0);
  FNames = {};
  FSheets.clear();
  FCur = -1;
  TTableSession* session = TableSession();
  if (!session) return;
  // A default session's content is not read: the names stay empty, and the rows are built from the
  // rules alone.
  if (!session->IsDefault()) {
    session->Lock();
    // The lock covers just the reading of the content; it is released at the end of this block,
    // before the rest of the page is set up.
    const auto unlock = VtOnScopeExit([session] { session->Unlock(); });
    for (TFile2Side side : {fsLeft, fsRight})
      if (TTableContent* con = session->GetCon(side))
        for (std::int32_t i = 0; i < con->ListCount(); ++i) {
          TTableConLineList& list = con->GetLists(i);
          // Names are appended in content order, so the position in FNames is the side's sheet
          // index that ConSheet checks against.
          FNames[side].push_back(list.GetColNames());
        }
  }
  const int third = std::max(Editor->HeaderWidth() / 3, 15);
  FWidths = {third, third, third};
  const TTableRules& rules = session->GetRules();
  const TTableCols& cols = *rules.GetCols();
  FDefault = cols.Handling;
  TTableSessionSheetsFrame* sheets = SheetsPage();
  FSheetList = sheets ? sheets->GetList() : TTableAlignList{};
  FillSheetEdit(0);
  // Takes the largest of the listed pairs, the sheets the rules know and 1. With two pairs listed
  // and rules for three sheets the count is 3, so the third sheet's rules stay in the page and
  // come out again in Apply. The minimum of 1 leaves a sheet to select even without any content.
  const std::size_t count = std::max<std::size_t>(
      {static_cast<std::size_t>(SheetEdit->Items().Count()), static_cast<std::size_t>(std::max(cols.GetSheetCount(), 0)), 1});
  FillSheetEdit(count);
  FSheets.resize(count);
  for (std::size_t s = 0; s < count; ++s) {
    const auto sheet = static_cast<std::int32_t>(s);
    TSheet& rec = FSheets[s];
    rec.Rows.assign(static_cast<std::size_t>(std::max(cols.GetCount(sheet), 1)), FreshRow());
    rec.Custom.Assign(cols.GetAlignLists(sheet));
    rec.Kind = TableKindOf(rec.Custom, cols.GetAlignKinds(sheet));
    // Rows must be paired and numbered before handlings and keys are assigned, because the lookup
    // below finds a row by its number.
    SheetUpdate(sheet, ListCalc(sheet));
    TablePairsRenumber(rec.Rows, nullptr);
    // Rules count columns from 0 and rows are numbered from 1, so column 0 belongs to the row with
    // Number 1. A column without a row yields null and its entry is skipped.
    const auto rowOf = [&rec](std::int32_t Col) -> TRow* {
      for (TRow& row : rec.Rows)
        if (row.Number == Col + 1) return &row;
      return nullptr;
    };
    if (PTableHandlingList handlings = cols.GetHandlingLists(sheet))
      for (const auto& item : handlings->ItemList())
        if (TRow* row = rowOf(item.Index)) {
          // An entry in the rules means that the column has its own handling, even if that equals
          // the default.
          row->Value.UseDefault = false;
          row->Value.Handling = item.Data;
        }
    // Being a key is independent of UseDefault: a key column can still follow the default
    // handling.
    for (const std::int32_t key : cols.GetKeys(sheet))
      if (TRow* row = rowOf(key)) row->Value.IsKey = true;
  }
  SetSheetIndex(0);
  Editor->InvalidateHeader();
  Resize();
}

// Brings the page in line with the sheets page when the sheet pairing there has changed since it
// was last read; otherwise it returns without touching anything.
void TTableSessionColumnsFrame::Activate()
{
  TTableSessionSheetsFrame* sheets = SheetsPage();
  if (!sheets || FSheets.empty()) return;
  const TTableAlignList list = sheets->GetList();
  if (list.Items == FSheetList.Items) return;
  FSheetList = list;
  // Refilling the sheet box can lose its selection, so the current sheet is remembered here and
  // selected again at the end.
  const int previous = std::max(FCur, 0);
  FillSheetEdit(0);
  // The count can grow but not shrink. Sheets that are no longer listed keep their entry, shown
  // under a bare number, and with it their handlings and keys.
  const std::size_t count = std::max(FSheets.size(), static_cast<std::size_t>(SheetEdit->Items().Count()));
  FillSheetEdit(count);
  while (FSheets.size() < count) {
    TSheet sheet;
    sheet.Rows.assign(1, FreshRow());
    FSheets.push_back(std::move(sheet));
  }
  Resize();
  for (std::size_t s = 0; s < FSheets.size(); ++s) {
    const auto sheet = static_cast<std::int32_t>(s);
    const TTableAlignList calc = ListCalc(sheet);
    // New sheet pairs can bring other column names and so another pairing. Sheets whose pairing
    // comes out the same keep their rows untouched.
    if (!(calc.Items == GetLists(sheet).Items)) {
      SheetUpdate(sheet, calc);
      TablePairsRenumber(FSheets[s].Rows, nullptr);
    }
  }
  SetSheetIndex(std::min(previous, static_cast<int>(FSheets.size()) - 1));
}

// Calls the change handler itself, so FCur, the kind and the rows follow the new selection. An
// index outside the list changes nothing.
void TTableSessionColumnsFrame::SetSheetIndex(int Index)
{
  if (Index < 0 || Index >= SheetEdit->Items().Count()) return;
  SheetEdit->SetItemIndex(Index);
  SheetEditChange(SheetEdit);
}

void TTableSessionColumnsFrame::ShowRows()
{
  const std::vector<TRow>* rows = CurRows();
  TablePairsSetRowCount(*Editor, rows ? static_cast<int>(rows->size()) : 0);
}

void TTableSessionColumnsFrame::SheetEditChange(void* /*Sender*/)
{
  // The grid drops its rows before FCur moves, so it does not carry one sheet's row count over to
  // another. FCur must be set before ShowRows and EnableControls, as both find their rows through
  // it.
  TablePairsSetRowCount(*Editor, 0);
  const int index = SheetEdit->ItemIndex();
  FCur = index >= 0 && static_cast<std::size_t>(index) < FSheets.size() ? index : -1;
  if (FCur >= 0) KindEdit->SetItemIndex(FSheets[static_cast<std::size_t>(FCur)].Kind);
  ShowRows();
  EnableControls();
}

// Switches the current sheet to another pairing kind and rebuilds its rows if that changes the
// pairing.
void TTableSessionColumnsFrame::KindEditChange(void* /*Sender*/)
{
  const int index = KindEdit->ItemIndex();
  if (FCur < 0 || index < alignExDefault || index > alignCustom) return;
  TSheet& sheet = FSheets[static_cast<std::size_t>(FCur)];
  const TTableAlignList shown = GetLists(FCur);
  // The pairing on display is saved when custom is left, so going from custom to a detecting kind
  // and back restores it.
  if (sheet.Kind == alignCustom) sheet.Custom = shown;
  // A first custom pairing starts from the one shown.
  else if (index == alignCustom && sheet.Custom.Count() == 0) sheet.Custom = shown;
  sheet.Kind = static_cast<TTableAlignKindEx>(index);
  const TTableAlignList calc = ListCalc(FCur);
  if (!(calc.Items == shown.Items)) {
    SheetUpdate(FCur, calc);
    ShowRows();
  }
  Editor->Invalidate();
  SomethingChanged();
}

void TTableSessionColumnsFrame::EnableControls()
{
  TSettingsFrameOf::EnableControls();
  std::vector<TRow>* rows = CurRows();
  // Numbering is refreshed here as well, ahead of the tests below that rely on Number. That is why
  // changes to rows or selection lead to this method.
  if (rows) TablePairsRenumber(*rows, Editor);
  const bool any = rows && !rows->empty();
  const int cur = Editor->CurPosC().Line;
  const bool curNumbered = any && cur >= 0 && static_cast<std::size_t>(cur) < rows->size() &&
                           (*rows)[static_cast<std::size_t>(cur)].Number > 0;
  EditBtn->SetEnabled(curNumbered);
  MoveUpBtn->SetEnabled(any && cur > 0);
  MoveDownBtn->SetEnabled(any);
  TidyBtn->SetEnabled(rows && TablePairsHaveNil(*rows));
}

// Collects the selected rows and trims those without a number from both ends, but not from the
// middle. If rows 0 to 4 are selected and only 1 and 3 are numbered, the result is 1, 2, 3. The
// first and last entries can therefore be used for the dialog title.
std::vector<int> TTableSessionColumnsFrame::SelectedRows() const
{
  std::vector<int> rows;
  const TSheet* sheet = FCur >= 0 ? &FSheets[static_cast<std::size_t>(FCur)] : nullptr;
  if (!sheet) return rows;
  for (const TVtIntegerRange& range : Editor->Sel().GetCurItemRanges())
    for (int r = range.Low; r <= range.High; ++r)
      if (r >= 0 && static_cast<std::size_t>(r) < sheet->Rows.size()) rows.push_back(r);
  const auto numbered = [sheet](int Row) { return sheet->Rows[static_cast<std::size_t>(Row)].Number > 0; };
  while (!rows.empty() && !numbered(rows.front())) rows.erase(rows.begin());
  while (!rows.empty() && !numbered(rows.back())) rows.pop_back();
  return rows;
}

void TTableSessionColumnsFrame::EditClick(void* /*Sender*/)
{
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) {
    if (Editor->CanFocus()) Editor->SetFocus();
    return;
  }
  const std::vector<TRow>& sheetRows = FSheets[static_cast<std::size_t>(FCur)].Rows;
  const TRow& first = sheetRows[static_cast<std::size_t>(rows.front())];
  // Names the range by its ends: numbers 2 and 4 appear in letter form joined by a colon, while a
  // single row gives one name.
  std::string title = VtNumToAlpha(first.Number);
  if (rows.size() > 1) title += ":" + VtNumToAlpha(sheetRows[static_cast<std::size_t>(rows.back())].Number);
  // The dialog starts from the first selected row's value, and its result goes to all numbered
  // rows of the selection. It returns later through the callback, so the rows and the sheet are
  // captured by value and do not follow a selection changed in the meantime.
  TTableColHandlingDialog::ShowModalAsyncEx(
      this, title, first.Value, FDefault,
      [this, alive = std::weak_ptr<bool>(FAlive), rows, sheet = FCur](bool Ok, const TTableHandlingEx& Value) {
        // The page may be gone by the time the dialog closes. FAlive's weak pointer tells, and it
        // has to be tested before any member is used.
        if (alive.expired()) return;
        if (Ok && static_cast<std::size_t>(sheet) < FSheets.size()) {
          std::vector<TRow>& target = FSheets[static_cast<std::size_t>(sheet)].Rows;
          // Sheet and row positions date from when the dialog opened, so they are checked against
          // the present sizes; unnumbered rows inside the range are skipped.
          for (const int r : rows)
            if (static_cast<std::size_t>(r) < target.size() && target[static_cast<std::size_t>(r)].Number > 0)
              target[static_cast<std::size_t>(r)].Value = Value;
          Editor->Invalidate();
          SomethingChanged();
        }
        if (Editor->CanFocus()) Editor->SetFocus();
      });
}

void TTableSessionColumnsFrame::EditDefaultClick(void* /*Sender*/)
{
  TTableDefaultColHandlingDialog::ShowModalAsyncEx(
      this, FDefault, [this, alive = std::weak_ptr<bool>(FAlive)](bool Ok, const TTableHandling& Value) {
        if (alive.expired()) return;
        if (Ok) {
          FDefault = Value;
          // Rows that follow the default hold a copy of it, so the new value is written to them on
          // every sheet, not just the one shown. Rows with their own handling stay as they are.
          for (TSheet& sheet : FSheets)
            for (TRow& row : sheet.Rows)
              if (row.Value.UseDefault) row.Value.Handling = Value;
          Editor->Invalidate();
          SomethingChanged();
        }
        if (Editor->CanFocus()) Editor->SetFocus();
      });
}

// Moves the selected cells one row up (-1) or down (1). The selected columns decide what travels:
// only the handling, one side's column, or the whole row. Moving a single side is how columns are
// paired by hand.
void TTableSessionColumnsFrame::Move(int Direction)
{
  std::vector<TRow>* rows = CurRows();
  if (!rows) return;
  const int low = Editor->Sel().GetCurItemLow(), high = Editor->Sel().GetCurItemHigh();
  const TVtIntegerRange cols = Editor->Sel().GetCurColRange();
  const int first = std::clamp(cols.Low, 0, ColHandling), last = std::clamp(cols.High, first, ColHandling);
  const bool moved = TablePairsMove(*rows, low, high, first, last, Direction, FreshRow(), [](TRow& A, TRow& B, int Col) {
    if (Col == ColHandling) std::swap(A.Value, B.Value);
    else std::swap(A.Pair[Col], B.Pair[Col]);
  });
  if (!moved) return;
  // Shifting a side changes the pairing, so the sheet becomes custom. Moving only the handling
  // leaves the kind alone.
  if (first < ColHandling) {
    FSheets[static_cast<std::size_t>(FCur)].Kind = alignCustom;
    KindEdit->SetItemIndex(alignCustom);
  }
  ShowRows();
  // The selection travels with the cells, so rows 3 to 4 moved up are selected as 2 to 3 and a
  // repeated command carries on with the same cells.
  TablePairsSelect(*Editor, low + Direction, high + Direction, first, last, Editor->CurPosC().Line + Direction,
                   Editor->CurPosC().Col);
  SomethingChanged();
}

void TTableSessionColumnsFrame::MoveUpClick(void* /*Sender*/)
{
  Move(-1);
  if (Editor->CanFocus()) Editor->SetFocus();
}

void TTableSessionColumnsFrame::MoveDownClick(void* /*Sender*/)
{
  Move(1);
  if (Editor->CanFocus()) Editor->SetFocus();
}

void TTableSessionColumnsFrame::TidyClick(void* /*Sender*/)
{
  std::vector<TRow>* rows = CurRows();
  if (!rows || !TablePairsTidy(*rows)) return;
  ShowRows();
  SomethingChanged();
}

// Rebuilds the context menu under the same conditions that EnableControls uses for the buttons; a
// command that does not apply is left out instead of disabled.
void TTableSessionColumnsFrame::ListClick(void* /*Sender*/)
{
  TMenuItem& menu = *Popup->Items();
  UiClearDyn(menu, "Col");
  const std::vector<TRow>* rows = CurRows();
  const int cur = Editor->CurPosC().Line;
  const bool any = rows && !rows->empty();
  if (any && cur >= 0 && static_cast<std::size_t>(cur) < rows->size() && (*rows)[static_cast<std::size_t>(cur)].Number > 0) {
    TUiMenuItem* edit = UiAddDyn(menu, "Col", VtLoadResString(SColEditItem), {},
                                 VtMethod<&TTableSessionColumnsFrame::EditClick>(this), 0);
    // VK_F1 + 1 is F2, the key that EditorKeyDown handles for the Edit button.
    edit->SetShortCut(ShortCut(VK_F1 + 1, {}));
    edit->SetDefault(true);
  }
  if (any && cur > 0) {
    TUiMenuItem* up = UiAddDyn(menu, "Col", VtLoadResString(STablePairsMoveUp), {},
                               VtMethod<&TTableSessionColumnsFrame::MoveUpClick>(this), 0);
    up->SetShortCut(ShortCut(VK_UP, {ssCtrl}));
  }
  if (any) {
    TUiMenuItem* down = UiAddDyn(menu, "Col", VtLoadResString(STablePairsMoveDown), {},
                                 VtMethod<&TTableSessionColumnsFrame::MoveDownClick>(this), 0);
    down->SetShortCut(ShortCut(VK_DOWN, {ssCtrl}));
  }
}

// One flag per sheet, telling whether it has a key column. Rows with a nil pair are passed over as
// in Apply, so a key mark on such a row does not count.
std::vector<bool> TTableSessionColumnsFrame::GetKeys() const
{
  std::vector<bool> keys;
  for (const TSheet& sheet : FSheets)
    keys.push_back(std::any_of(sheet.Rows.begin(), sheet.Rows.end(),
                               [](const TRow& Row) { return !ConIndexIsNil(Row.Pair) && Row.Value.IsKey; }));
  return keys;
}

// Builds a complete new set of column rules from the page. What matches the defaults gets no
// entry: Init reads a missing handling as UseDefault, and a sheet without handlings or keys adds
// no list for them.
void TTableSessionColumnsFrame::Apply()
{
  TTableSession* session = TableSession();
  if (!session) return;
  TTableCols cols;
  cols.Handling = FDefault;
  for (std::size_t s = 0; s < FSheets.size(); ++s) {
    const TSheet& sheet = FSheets[s];
    const auto index = static_cast<std::int32_t>(s);
    // Only the detecting kinds are stored as a kind. A custom sheet is represented by its pairing
    // list below, and a default one by having neither.
    if (sheet.Kind == alignExDetect || sheet.Kind == alignExDetectRight)
      cols.AlignKinds.Insert(cols.AlignKinds.Count(), index, static_cast<TTableAlignKind>(sheet.Kind));
    TTableAlignList list;
    TTableHandlingList handlings;
    TVtIntegerDynArray keys;
    std::int32_t k = 0;
    for (const TRow& row : sheet.Rows) {
      // Nil rows take up no column index. If the second of three rows is nil, a key on the third
      // is stored as 1, and Init finds it again as the row with Number 2.
      if (ConIndexIsNil(row.Pair)) continue;
      if (sheet.Kind == alignCustom) list.Add(row.Pair);
      if (!row.Value.UseDefault) handlings.Insert(handlings.Count(), k, row.Value.Handling);
      if (row.Value.IsKey) keys.push_back(k);
      ++k;
    }
    if (list.Count() > 0) cols.AlignLists.Insert(cols.AlignLists.Count(), index, std::move(list));
    if (handlings.Count() > 0) cols.HandlingLists.Insert(cols.HandlingLists.Count(), index, std::move(handlings));
    if (!keys.empty()) cols.Keys.Insert(cols.Keys.Count(), index, std::move(keys));
  }
  session->GetRules().SetCols(&cols);
}

void TTableSessionColumnsFrame::Resize()
{
  TSettingsFrameOf::Resize();
  // The base class can be resized while the constructor is still running. TidyBtn is the last of
  // the controls placed here to be created, so once it exists the others do too.
  if (!TidyBtn) return;
  TablePairsPlaceSheetEdit(this, KindEdit, SheetLbl, SheetEdit);
  const int gap = ScaleValue(this, 8);
  // The layout runs from the bottom right corner inwards, each step using the one before. With a
  // client width of 425 and a gap of 8, the 75 wide Tidy button lands at 342 and the 104 wide
  // default button at 230.
  const int buttonsTop = ClientHeight() - gap - TidyBtn->Height();
  TidyBtn->SetBounds(ClientWidth() - gap - TidyBtn->Width(), buttonsTop, TidyBtn->Width(), TidyBtn->Height());
  EditDefaultBtn->SetBounds(TidyBtn->Left() - gap - EditDefaultBtn->Width(), buttonsTop, EditDefaultBtn->Width(),
                            EditDefaultBtn->Height());
  for (TUiSpeedButton* b : {EditBtn, MoveUpBtn, MoveDownBtn})
    b->SetTop(buttonsTop + (TidyBtn->Height() - b->Height()) / 2);
  Editor->SetBounds(Editor->Left(), Editor->Top(), ClientWidth() - gap - Editor->Left(),
                    std::max(buttonsTop - gap - Editor->Top(), ScaleValue(this, 40)));
  // Until the user sizes a column the columns share the header's width.
  if (!FUserWidths) {
    // Read after the grid has its new bounds, so the share follows the new header width. Below 45
    // the minimum of 15 applies: a header of 30 gives 15 per column, not 10.
    const int share = std::max(Editor->HeaderWidth() / 3, 15);
    FWidths.fill(share);
    Editor->ColWidthsChanged(0);
  }
}

void TTableSessionColumnsFrame::EditorChanged(void* /*Sender*/) { EnableControls(); }

void TTableSessionColumnsFrame::EditorColDetectSize(void* /*Sender*/, int ACol)
{
  if (ACol < 0 || ACol > ColHandling) return;
  // From here on Resize leaves the column widths alone.
  FUserWidths = true;
  FWidths[static_cast<std::size_t>(ACol)] = TablePairsDetectWidth(*Editor, ACol);
  Editor->ColWidthsChanged(ACol);
}

void TTableSessionColumnsFrame::EditorDrawCellPrep(void* /*Sender*/, const TVtInteger2Pos& ACell)
{
  const std::vector<TRow>* rows = CurRows();
  if (!rows || ACell.Line < 0 || static_cast<std::size_t>(ACell.Line) >= rows->size()) return;
  const TRow& row = (*rows)[static_cast<std::size_t>(ACell.Line)];
  if (ACell.Col == ColHandling) {
    // A negative Number marks a row without a usable column, drawn inactive and given no handling
    // text. A handling taken from the default is dimmed to set it apart from one made for the
    // column.
    if (row.Number < 0) TablePairsDrawInactive(*Editor);
    else if (row.Value.UseDefault) TablePairsDrawDimmed(*Editor);
  } else if (ACell.Col >= 0 && ACell.Col < ColHandling) {
    TablePairsDrawSide(*Editor, ACell, row.Pair[ACell.Col] < 0,
                       FSheets[static_cast<std::size_t>(FCur)].Kind == alignCustom);
  }
}

void TTableSessionColumnsFrame::EditorGetCellStr(void* /*Sender*/, const TVtInteger2Pos& ACell, std::string& S)
{
  const std::vector<TRow>* rows = CurRows();
  if (!rows || ACell.Line < 0 || static_cast<std::size_t>(ACell.Line) >= rows->size()) return;
  const TRow& row = (*rows)[static_cast<std::size_t>(ACell.Line)];
  if (ACell.Col == ColHandling) {
    if (row.Number >= 0) S = TableHandlingText(row.Value);
  } else if (ACell.Col >= 0 && ACell.Col < ColHandling) {
    const auto side = static_cast<TFile2Side>(ACell.Col);
    const std::int32_t index = row.Pair[side];
    // Pair indexes count from 0 and the letters from 1, hence the + 1. A side without a column
    // passes an empty string along with its negative index.
    S = TablePairsCellStr(index, index >= 0 ? VtNumToAlpha(index + 1) : std::string(), NamesOf(FCur, side));
  }
}

void TTableSessionColumnsFrame::EditorGetColName(void* /*Sender*/, int ACol, std::string& S)
{
  if (ACol == 0) S = VtLoadResString(SLeftFile);
  else if (ACol == 1) S = VtLoadResString(SRightFile);
  else if (ACol == ColHandling) S = VtLoadResString(SColHandlingTitle);
}

void TTableSessionColumnsFrame::EditorGetColWidth(void* /*Sender*/, int ACol, int& Width)
{
  // For a column outside the three, the caller's width is left as it came in.
  if (ACol >= 0 && ACol <= ColHandling) Width = FWidths[static_cast<std::size_t>(ACol)];
}

void TTableSessionColumnsFrame::EditorGetGutterImageIndex(void* /*Sender*/, int AItem, int& Index)
{
  const std::vector<TRow>* rows = CurRows();
  if (!rows || AItem < 0 || static_cast<std::size_t>(AItem) >= rows->size()) return;
  const TRow& row = (*rows)[static_cast<std::size_t>(AItem)];
  if (row.Value.IsKey && row.Number > 0) Index = imgHeaderKey;
}

void TTableSessionColumnsFrame::EditorGetItemNum(void* /*Sender*/, int AItem, int& Num)
{
  const std::vector<TRow>* rows = CurRows();
  if (rows && AItem >= 0 && static_cast<std::size_t>(AItem) < rows->size()) Num = (*rows)[static_cast<std::size_t>(AItem)].Number;
}

void TTableSessionColumnsFrame::EditorKeyDown(void* /*Sender*/, std::uint16_t& Key, TShiftState Shift)
{
  // Keeps just the modifier keys, so other flags in the shift state, such as mouse buttons, do not
  // stop a shortcut from matching.
  const TShiftState mods = Shift * TShiftState{ssShift, ssAlt, ssCtrl, ssMeta};
  TUiSpeedButton* button = nullptr;
  if (mods.Empty() && Key == VK_F1 + 1) button = EditBtn;
  else if (mods == TShiftState{ssCtrl} && Key == VK_UP) button = MoveUpBtn;
  else if (mods == TShiftState{ssCtrl} && Key == VK_DOWN) button = MoveDownBtn;
  if (!button) return;
  // Going through the button gives the shortcut the same enabled state as the click. The key is
  // consumed even when the button is disabled, so Ctrl+Up on the first row is not passed on for
  // other use.
  if (button->Enabled()) button->Click();
  Key = 0;
}

void TTableSessionColumnsFrame::EditorSetColWidth(void* /*Sender*/, int ACol, int Width)
{
  FUserWidths = true;
  if (ACol >= 0 && ACol <= ColHandling) FWidths[static_cast<std::size_t>(ACol)] = Width;
}
