// The "Sheets" page of a table comparison's session settings: how the
// sheets of the two files pair up (the rules' sheet alignment kind and
// explicit sheet alignment). The page works on its own rows and writes the
// rules only in Apply. The Columns and Rows pages read the pairing shown
// here (GetList) and fill their sheet boxes from it (InitNames) before
// anything is applied. Sheet names are plain text.
// Main thread only.
#pragma once

#include "DlgSession.h"
#include "FrameTableSessionPairs.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TStrings;
class TTableSession;
class TUiButton;
class TUiComboBox;
class TUiSpeedButton;
class TUiVirtualTableView;

inline constexpr TVtResourceString STableSheetsCaption{"frametablesessionsheets.scaption", "Sheets"};

class TTableSessionSheetsFrame : public TSettingsFrameOf<TTableSessionSheetsFrame, TSessionFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TTableSessionSheetsFrame(TComponent* AOwner);
  bool SupportsDummy() override { return true; }

  TUiComboBox* KindEdit = nullptr;
  TUiVirtualTableView* Editor = nullptr;
  TUiSpeedButton* MoveUpBtn = nullptr;
  TUiSpeedButton* MoveDownBtn = nullptr;
  TUiButton* TidyBtn = nullptr;

  struct TRow {
    TFile2IntegerArray Pair{-1, -1};
    std::int32_t Number = -1;
  };

  bool CanAllow() override;
  void Init() override;
  // With "Custom alignment" the rules get kind alignDefault and the shown
  // pairing; otherwise the chosen kind and no explicit pairing.
  void Apply() override;
  void EnableControls() override;
  void Resize() override;

  // The shown pairing: the pairs of the rows that pair something, in order.
  TTableAlignList GetList() const;
  // One item per entry i of List: "i + 1: " and the left name, "/" and the
  // right name when the two differ ("-" for no sheet, the 1-based index for
  // a sheet without a name). Without names (no session) the sheet numbers.
  void InitNames(TStrings& Strings, const TTableAlignList& List) const;

  TTableAlignKindEx Kind() const { return FKind; }
  const std::vector<TRow>& Rows() const { return FRows; }
  // Moves the selected block one row up (-1) or down (+1).
  void Move(int Direction);

  void KindEditChange(void* Sender);
  void MoveUpClick(void* Sender);
  void MoveDownClick(void* Sender);
  void TidyClick(void* Sender);
  void EditorChanged(void* Sender);
  void EditorColDetectSize(void* Sender, int ACol);
  void EditorDrawCellPrep(void* Sender, const TVtInteger2Pos& ACell);
  void EditorGetCellStr(void* Sender, const TVtInteger2Pos& ACell, std::string& S);
  void EditorGetColName(void* Sender, int ACol, std::string& S);
  void EditorGetColWidth(void* Sender, int ACol, int& Width);
  void EditorGetItemNum(void* Sender, int AItem, int& Num);
  void EditorKeyDown(void* Sender, std::uint16_t& Key, TShiftState Shift);
  void EditorSetColWidth(void* Sender, int ACol, int Width);

private:
  TTableSession* TableSession() const;
  TTableAlignList ListCalc() const;
  void UpdateEx(const TTableAlignList& List);
  TFile2IntegerArray ConCount() const;

  std::array<std::vector<std::string>, 2> FNames;
  std::vector<TRow> FRows;
  TTableAlignKindEx FKind = alignExDefault;
  TTableAlignList FCustom;
  std::array<int, 2> FWidths{150, 150};
  bool FUserWidths = false;
};
