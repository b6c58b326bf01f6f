// The "Columns" page of a table comparison's session settings: per sheet,
// how the columns of the two files pair up (by number, by left or right
// name, or by hand), which are key columns and how each column's cells are
// judged, with the default handling. The page works on its own copy of
// every sheet's rows and writes all column settings at once in Apply
// (TTableRules::SetCols). Its sheets are those shown on the Sheets page,
// paired as shown there, also before that page is applied; the Rows page
// asks it which sheets have key columns (GetKeys). Column and sheet names
// are plain text.
// Main thread only.
#pragma once

#include "DlgSession.h"
#include "DlgTableColHandling.h"
#include "FrameTableSessionPairs.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TTableSession;
class TTableSessionSheetsFrame;
class TUiButton;
class TUiComboBox;
class TUiLabel;
class TUiPopupMenu;
class TUiSpeedButton;
class TUiVirtualTableView;

inline constexpr TVtResourceString STableColumnsCaption{"frametablesessioncolumns.scaption", "Columns"};
inline constexpr TVtResourceString STableColIsKey{"frametablesessioncolumns.siskey", "Key"};
inline constexpr TVtResourceString STableColInsig{"frametablesessioncolumns.sinsig", "Unimportant"};
inline constexpr TVtResourceString STableColSig{"frametablesessioncolumns.ssig", "Standard"};
inline constexpr TVtResourceString STableColAsText{"frametablesessioncolumns.sastext", "Text"};
inline constexpr TVtResourceString STableColTolerance{"frametablesessioncolumns.stolerance", "Tolerance"};
inline constexpr TVtResourceString SColHandlingTitle{"frametablesessioncolumns.scolname", "Handling"};

// The "Handling" cell of a column: its kind, ", Text" and ", Tolerance".
std::string TableHandlingText(const TTableHandlingEx& Value);

class TTableSessionColumnsFrame : public TSettingsFrameOf<TTableSessionColumnsFrame, TSessionFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TTableSessionColumnsFrame(TComponent* AOwner);
  bool SupportsDummy() override { return true; }

  TUiComboBox* KindEdit = nullptr;
  TUiLabel* SheetLbl = nullptr;
  TUiComboBox* SheetEdit = nullptr;
  TUiVirtualTableView* Editor = nullptr;
  TUiSpeedButton* EditBtn = nullptr;
  TUiSpeedButton* MoveUpBtn = nullptr;
  TUiSpeedButton* MoveDownBtn = nullptr;
  TUiButton* EditDefaultBtn = nullptr;
  TUiButton* TidyBtn = nullptr;
  TUiPopupMenu* Popup = nullptr;

  struct TRow {
    TFile2IntegerArray Pair{-1, -1};
    TTableHandlingEx Value;
    std::int32_t Number = -1;
  };
  struct TSheet {
    std::vector<TRow> Rows;
    TTableAlignKindEx Kind = alignExDefault;
    TTableAlignList Custom;
  };

  bool CanAllow() override;
  void Init() override;
  void Apply() override;
  // Takes a pairing changed on the Sheets page.
  void Activate() override;
  void EnableControls() override;
  void Resize() override;

  // Selects sheet Index in the sheet box and shows it.
  void SetSheetIndex(int Index);
  // Per sheet record: any row that pairs something is a key column.
  std::vector<bool> GetKeys() const;

  const std::vector<TSheet>& Sheets() const { return FSheets; }
  int CurSheet() const { return FCur; }
  const TTableHandling& DefaultHandling() const { return FDefault; }
  // Moves the selected block of cells one row up (-1) or down (+1).
  void Move(int Direction);

  void KindEditChange(void* Sender);
  void SheetEditChange(void* Sender);
  void EditClick(void* Sender);
  void MoveUpClick(void* Sender);
  void MoveDownClick(void* Sender);
  void EditDefaultClick(void* Sender);
  void TidyClick(void* Sender);
  void ListClick(void* Sender);
  void EditorChanged(void* Sender);
  void EditorColDetectSize(void* Sender, int ACol);
  void EditorDrawCellPrep(void* Sender, const TVtInteger2Pos& ACell);
  void EditorGetCellStr(void* Sender, const TVtInteger2Pos& ACell, std::string& S);
  void EditorGetColName(void* Sender, int ACol, std::string& S);
  void EditorGetColWidth(void* Sender, int ACol, int& Width);
  void EditorGetGutterImageIndex(void* Sender, int AItem, int& Index);
  void EditorGetItemNum(void* Sender, int AItem, int& Num);
  void EditorKeyDown(void* Sender, std::uint16_t& Key, TShiftState Shift);
  void EditorSetColWidth(void* Sender, int ACol, int Width);

private:
  TTableSession* TableSession() const;
  TTableSessionSheetsFrame* SheetsPage() const;
  // The content sheet map sheet Sheet shows on Side; -1 for none.
  std::int32_t ConSheet(std::int32_t Sheet, TFile2Side Side) const;
  const std::vector<std::string>& NamesOf(std::int32_t Sheet, TFile2Side Side) const;
  TFile2IntegerArray ConCount(std::int32_t Sheet) const;
  TTableAlignList ListCalc(std::int32_t Sheet) const;
  TTableAlignList GetLists(std::int32_t Sheet) const;
  void SheetUpdate(std::int32_t Sheet, const TTableAlignList& List);
  TRow FreshRow() const;
  // The sheet box from the sheet pairing, then "n:" items up to Count.
  void FillSheetEdit(std::size_t Count);
  std::vector<TRow>* CurRows();
  void ShowRows();
  std::vector<int> SelectedRows() const;

  // Per side, per content sheet: the column names (the first row's texts).
  std::array<std::vector<std::vector<std::string>>, 2> FNames;
  TTableAlignList FSheetList;
  TTableHandling FDefault;
  std::array<int, 3> FWidths{130, 130, 130};
  bool FUserWidths = false;
  std::vector<TSheet> FSheets;
  int FCur = -1;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
