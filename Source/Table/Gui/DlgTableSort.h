// The sort dialog: which columns the selected rows are sorted by, in order
// of precedence, and in which direction. Each key is a TTableSortItemFrame
// stacked in a scroll box; New adds one proposing the next column (while
// there are fewer keys than columns), Delete removes the last (never the
// first). The completion gets (OK, "Includes column names", one key per
// frame in order; no keys when cancelled). Shown asynchronously and
// released after its session.
#pragma once

#include "DvDialogs.h"
#include "UiForms.h"
#include "ViewTableJobs.h"
#include "VtStrProcs.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TUiBevel;
class TUiBtnPanel;
class TUiCancelBtn;
class TUiCheckBox;
class TUiComboBox;
class TUiLabel;
class TUiOkBtn;
class TUiRadioButton;
class TUiScrollBox;
class TUiSpeedButton;

inline constexpr TVtResourceString STableSortCaption{"dlgtablesort.scaption", "Sort"};
inline constexpr TVtResourceString STableSortHasNames{"dlgtablesort.shasnames", "Includes column names"};
inline constexpr TVtResourceString STableSortNew{"dlgtablesort.snew", "New"};
inline constexpr TVtResourceString STableSortDelete{"dlgtablesort.sdelete", "Delete"};
inline constexpr TVtResourceString STableSortThenBy{"dlgtablesort.sthenby", "Then by:"};
inline constexpr TVtResourceString SFirstCol{"dlgtablesort.sfirstcol", "Sort by:"};
inline constexpr TVtResourceString SCol{"dlgtablesort.scol", "Column %s"};
inline constexpr TVtResourceString STableSortUp{"dlgtablesort.sup", "A --> Z"};
inline constexpr TVtResourceString STableSortDown{"dlgtablesort.sdown", "Z --> A"};

// A column to sort by: its text (the first selected row's cell) and index.
struct TTableSortChoice {
  std::string Text;
  std::int32_t Col = 0;
};
using TTableSortChoices = std::vector<TTableSortChoice>;

// (OK, the names check box, the keys).
using TTableSortModalDoneProc = std::function<void(bool, bool, TTableSortKeyDynArray)>;

class TTableSortItemFrame : public TUiFrame {
public:
  explicit TTableSortItemFrame(TComponent* AOwner);

  // The first key: no line above, "Sort by:".
  void First();
  // Refills the column list (names or "Column A"), keeping the chosen
  // column, else proposing the choice at Index (modulo their count), and
  // keeping the direction.
  void Init(const TTableSortChoices& Cols, bool HasNames, std::int32_t Index);
  TTableSortKey GetValue() const;

  TUiBevel* Bevel = nullptr;
  TUiLabel* ColLbl = nullptr;
  TUiComboBox* ColEdit = nullptr;
  TUiRadioButton* UpEdit = nullptr;
  TUiRadioButton* DownEdit = nullptr;

private:
  std::vector<std::int32_t> FCols;  // per ColEdit item its column
};

class TTableSortDialog : public TDvDialog {
public:
  explicit TTableSortDialog(TComponent* AOwner);

  static TTableSortDialog* ShowModalAsyncEx(TComponent* AOwner, TTableSortChoices Cols, bool HasNames,
                                            TTableSortModalDoneProc Done);

  void HasNamesClick(void* Sender);
  void NewClick(void* Sender);
  void DeleteClick(void* Sender);
  const std::vector<TTableSortItemFrame*>& Frames() const { return FFrames; }

  TUiCheckBox* HasNamesEdit = nullptr;
  TUiBevel* TopBevel = nullptr;
  TUiScrollBox* ScrollBox = nullptr;
  TUiBevel* BottomBevel = nullptr;
  TUiSpeedButton* NewBtn = nullptr;
  TUiSpeedButton* DeleteBtn = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

protected:
  void DoCreate() override;
  void DoShow() override;

private:
  void FrameAdd();
  void EnableControls();

  TTableSortChoices FCols;
  std::vector<TTableSortItemFrame*> FFrames;
};
