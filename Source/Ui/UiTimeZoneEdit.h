// The time-zone field: a tree drop-down of the system's zones grouped by
// region ("America" > "Argentina" > "Buenos Aires", underscores shown as
// blanks) after a first entry for automatic detection. Its Value is a zone
// identifier, empty for the automatic entry; the leaves in tree order are
// the shared zone list's zones in order.
#pragma once

#include "UiDropCtrls.h"

#include <string>

inline constexpr const char* STimeZoneAutoDetect = "Automatically Detect / Use Server Time";

class TUiTimeZoneEdit : public TUiComboTree {
public:
  explicit TUiTimeZoneEdit(TComponent* AOwner);

  // The index among the leaves (0 the automatic entry); -1 for none.
  int GetItemIndex() const;
  // Selects the leaf at Index; nothing for an index out of range.
  void SetItemIndex(int Index);
  // Empty for the automatic entry and also before anything was chosen;
  // else the zone's identifier.
  std::string GetValue() const;
  // Empty, or an identifier the list does not hold: the automatic entry.
  void SetValue(const std::string& Id);
  int ItemHeight() const { return TreeView()->ItemHeight(); }

  // Group nodes cannot be chosen.
  bool CanAccept() override;

  // The same event as OnSelect.
  TNotifyEvent& OnChange = OnSelect;
};
