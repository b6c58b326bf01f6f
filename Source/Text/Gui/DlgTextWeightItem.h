// One line-weight rule of a text format: a search and the priority of the
// lines it matches.
#pragma once

#include "DlgTextFindItem.h"
#include "TextFormat.h"

class TUiComboBox;

inline constexpr TVtResourceString STextWeightItemCaption{"dlgtextweightitem.scaption", "Line Weight"};
inline constexpr TVtResourceString STextWeightItemFind{"dlgtextweightitem.sfind", "&Text matching:"};
inline constexpr TVtResourceString STextWeightItemPriority{"dlgtextweightitem.spriority", "&Priority:"};
inline constexpr TVtResourceString STextWeightItemLow{"dlgtextweightitem.slow", "Low"};
inline constexpr TVtResourceString STextWeightItemHigh{"dlgtextweightitem.shigh", "High"};

// "1 (Low)", "2", "3", "4", "5 (High)".
std::string PriorityStr(TTextWeightPriority Priority);

// Adds the priority to the inherited search fields. The controls themselves hold the edited
// values; the class keeps no copy of the item.
class TTextWeightItemDialog : public TTextFindItemDialog {
public:
  explicit TTextWeightItemDialog(TComponent* AOwner);

  // A SourceIndex outside the list starts a new rule with the default priority. The dialog is
  // returned to the caller, while the outcome is reported through Done.
  static TTextWeightItemDialog* ShowModalAsyncEx(TComponent* AOwner, TTextWeightList& List, int SourceIndex,
                                                 int TargetIndex, TVtModalDoneProc Done);

  TUiLabel* PriorityLbl = nullptr;
  TUiComboBox* PriorityEdit = nullptr;

  TTextWeightPriority Priority() const;
  // The value serves directly as the row index, so it must be one of wp1 to wp5.
  void SetPriority(TTextWeightPriority Value);
};
